#include "engine/platform/frame_capture.h"

#include "engine/platform/frame_gl.h"
#include "engine/platform/native_window.h"

#include <algorithm>
#include <chrono>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FrameCapture::~FrameCapture()
{
    stop();
}

// [SECTION] The drawing thread

bool FrameCapture::start(NativeWindow& window, int width, int height, int samples, Sink& sink, std::string& error)
{
    stop();
    const FrameGl& gl = loadFrameGl();
    if (!gl.framebuffers || !gl.fences) {
        error = "the OpenGL driver has no framebuffer objects or fences";
        return false;
    }
    width_ = width;
    height_ = height;
    samples_ = samples;
    sink_ = &sink;
    stats_ = Stats();
    if (!makeTargets(error) || !readerContext_.create(window, error)) {
        freeTargets();
        return false;
    }
    // The pictures exist for the second context once this one has finished making them.
    glFinish();
    ending_ = readerReady_ = readerFailed_ = false;
    reader_ = std::thread([this] { run(); });
    {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return readerReady_ || readerFailed_; });
    }
    if (readerFailed_) {
        error = readerError_;
        reader_.join();
        readerContext_.destroy();
        freeTargets();
        return false;
    }
    current_ = -1;
    beginFrame();
    return true;
}

bool FrameCapture::makeTargets(std::string& error)
{
    for (Target& target : targets_) {
        if (!target.picture.create(width_, height_, samples_, error))
            return false;
        target.busy = false;
    }
    samples_ = targets_[0].picture.samples();
    return true;
}

void FrameCapture::freeTargets()
{
    for (Target& target : targets_)
        target.picture.destroy();
    current_ = -1;
}

void FrameCapture::beginFrame()
{
    if (!isRunning())
        return;
    const int next = (current_ + 1) % kTargets;
    {
        const double start = now();
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return !targets_[next].busy; });
        stats_.drawWaitSeconds += now() - start;
    }
    current_ = next;
    targets_[current_].picture.bind();
}

void FrameCapture::endFrame(bool deliver)
{
    if (!isRunning() || current_ < 0)
        return;
    const FrameGl& gl = frameGl();
    Job job;
    job.target = current_;
    job.fence = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The frame goes to the rasterisers now, not when the next one fills the queue.
    glFlush();
    job.deliver = deliver;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_[current_].busy = true;
        jobs_.push_back(job);
    }
    wake_.notify_one();
}

void FrameCapture::stop()
{
    if (!isRunning())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    reader_.join();
    readerContext_.destroy();
    freeTargets();
    sink_ = nullptr;
}

FrameCapture::Stats FrameCapture::stats() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

RgbaImage FrameCapture::readCurrent()
{
    if (!isRunning() || current_ < 0)
        return RgbaImage();
    return targets_[current_].picture.read();
}

// [SECTION] The reader

bool FrameCapture::prepareReader(std::string& error)
{
    if (!readerContext_.makeCurrent()) {
        error = "the second OpenGL context cannot be made current";
        return false;
    }
    for (Target& target : targets_) {
        target.readFramebuffer = makeFramebuffer(target.picture.colour(), 0);
        if (!target.readFramebuffer) {
            error = "the second OpenGL context cannot read the pictures";
            return false;
        }
    }
    if (samples_) {
        resolveColour_ = makeRenderbuffer(0, GL_RGB8, width_, height_);
        resolveFramebuffer_ = makeFramebuffer(resolveColour_, 0);
        if (!resolveFramebuffer_) {
            error = "the second OpenGL context cannot resolve the samples";
            return false;
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return true;
}

void FrameCapture::run()
{
    std::string error;
    const bool ready = prepareReader(error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        readerReady_ = ready;
        readerFailed_ = !ready;
        readerError_ = error;
    }
    wake_.notify_all();
    for (bool running = ready; running;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty() || ending_; });
            if (jobs_.empty()) {
                running = false;
                continue;
            }
            job = jobs_.front();
            jobs_.pop_front();
        }
        readTarget(job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            targets_[job.target].busy = false;
        }
        freed_.notify_one();
    }
    for (Target& target : targets_)
        deleteFramebuffer(target.readFramebuffer);
    deleteFramebuffer(resolveFramebuffer_);
    deleteRenderbuffer(resolveColour_);
    readerContext_.release();
}

void FrameCapture::readTarget(const Job& job)
{
    const FrameGl& gl = frameGl();
    double start = now();
    gl.clientWaitSync(job.fence, 0, GL_TIMEOUT_IGNORED);
    gl.deleteSync(job.fence);
    double mark = now();
    const double rendered = mark - start;
    uint8_t* pixels = job.deliver ? sink_->frameBuffer() : nullptr;
    const double sinkReady = now();
    if (pixels) {
        const Target& target = targets_[job.target];
        if (samples_) {
            gl.bindFramebuffer(GL_READ_FRAMEBUFFER, target.readFramebuffer);
            gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
            gl.blitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl.bindFramebuffer(GL_READ_FRAMEBUFFER, resolveFramebuffer_);
        } else {
            gl.bindFramebuffer(GL_READ_FRAMEBUFFER, target.readFramebuffer);
        }
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        sink_->frameRead();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.renderWaitSeconds += rendered;
    stats_.sinkWaitSeconds += sinkReady - mark;
    stats_.readSeconds += now() - sinkReady;
    if (pixels)
        stats_.frames++;
}
