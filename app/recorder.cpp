/*
 * Turns presented frames and their sound into encoder input on the drawing thread, and keeps the
 * counts and times that the progress line and summary are built from. frameDone() arms a single
 * capture, and the next capture() consumes it, so a present with no new show frame adds nothing.
 * Picture and sound advance together: frames_ fixes how far samples_ must reach. The first error
 * ends the recording, and later captures return at once. detach() has to come before finish(),
 * because it delivers pictures still in flight to the encoder.
 */
#include "app/recorder.h"

#include "engine/platform/audio_device.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The encoder yields to the drawing and the renderer: the show's frames are the
// critical path, and the encoder's work fits in the time they leave.
constexpr int kEncoderNiceness = 10;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

Recorder::Recorder(const Settings& settings) : settings_(settings)
{
}

Recorder::~Recorder()
{
    // The viewport holds a bare pointer to this object, so it is withdrawn before the encoder goes
    // away. After detach() viewport_ is null and nothing is left to undo.
    if (viewport_)
        viewport_->setCaptureSink(nullptr);
    // An encoder still open here was never finished, so its partial output is dropped.
    if (encoder_.isOpen())
        abort();
}

bool Recorder::open(std::string& error)
{
    VideoEncoder::Settings video;
    video.width = settings_.width;
    video.height = settings_.height;
    video.fps = settings_.fps;
    video.preset = settings_.preset;
    video.quality = settings_.quality;
    video.niceness = kEncoderNiceness;
    if (!encoder_.open(settings_.path, video)) {
        error = error_ = encoder_.error();
        return false;
    }
    // Starting lastProgress_ here makes the first progress line wait a full interval instead of
    // appearing at once.
    opened_ = lastProgress_ = now();
    started_ = 0.0;
    terminal_ = isatty(STDERR_FILENO) != 0;
    return true;
}

void Recorder::attach(Viewport& viewport)
{
    viewport_ = &viewport;
    viewport.setSamples(settings_.samples);
    viewport.setCaptureSink(this);
}

void Recorder::detach(Viewport& viewport)
{
    // Closing the window delivers the frames still being read.
    viewport.close();
    // The sink is cleared only after close(), which still needs it for the last frames.
    viewport.setCaptureSink(nullptr);
    // Once viewport_ is null, timing() can no longer ask the viewport, so its final figures are
    // copied now.
    if (viewport_ == &viewport)
        timing_.capture = viewport.captureStats();
    viewport_ = nullptr;
}

void Recorder::frameDone(float showTime)
{
    if (started_ == 0.0) {
        // The first frame's drawing counts from the end of loading: from its start.
        started_ = now();
        timing_.loadSeconds = started_ - opened_;
    }
    armed_ = true;
    frameTime_ = showTime;
}

void Recorder::capture(Viewport& viewport)
{
    if (!armed_ || !encoder_.isOpen() || encoder_.failed())
        return;
    // Disarmed before the size check and the read, so a second present of the same picture is not
    // recorded twice.
    armed_ = false;
    // The encoder was opened for one fixed picture size. A window of another size ends the
    // recording, and setting error_ makes failed() report it.
    if (viewport.width() != settings_.width || viewport.height() != settings_.height) {
        error_ = "the picture is " + std::to_string(viewport.width()) + "x" + std::to_string(viewport.height()) +
                 ", not the " + std::to_string(settings_.width) + "x" + std::to_string(settings_.height) + " recorded";
        encoder_.abort();
        return;
    }
    if (viewport.isCapturing()) {
        viewport.keepFrame();
        timing_.capture = viewport.captureStats();
    } else {
        readInStep();
    }
    // Counted before writeSound(), which takes the end of this frame's sound from the new total.
    frames_++;
    writeSound();
    progress(false);
}

// Without the viewport's capture: the frame is finished and read here, before the next
// one is drawn.
void Recorder::readInStep()
{
    const double start = now();
    // Waiting for the renderer here puts its remaining work into readInStepSeconds as well as the
    // copy itself.
    glFinish();
    uint8_t* pixels = encoder_.beginFrame();
    if (!pixels)
        return;
    // RGBA rows are a multiple of 4 bytes long, so this alignment adds no padding between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, settings_.width, settings_.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    encoder_.endFrame();
    timing_.readInStepSeconds += now() - start;
}

// The sound of the frame just kept: up to the sample that starts the next one.
void Recorder::writeSound()
{
    const double start = now();
    // Computed from the running total so that rounding never accumulates. At 44100 Hz and 24 fps a
    // frame lasts 1837.5 samples: until is 1837, then 3675, so the counts alternate between 1837
    // and 1838.
    const int64_t until = frames_ * VideoEncoder::kSampleRate / settings_.fps;
    const size_t count = static_cast<size_t>(until - samples_);
    sound_.resize(count * VideoEncoder::kChannels);
    // A short render silences the whole block, including any part already filled, and the full
    // count is still written to keep sound and picture aligned.
    if (AudioDevice::render(sound_.data(), count) != count)
        std::fill(sound_.begin(), sound_.end(), 0.0f);      // no capture device: silence
    encoder_.writeAudio(sound_.data(), count);
    samples_ = until;
    timing_.soundSeconds += now() - start;
}

void Recorder::progress(bool last)
{
    if (settings_.quiet)
        return;
    const double t = now();
    // A terminal line is redrawn up to four times a second, while a log gets a new line at most
    // every ten seconds. The last line ignores the interval.
    if (!last && t - lastProgress_ < (terminal_ ? 0.25 : 10.0))
        return;
    lastProgress_ = t;
    // The floor keeps the speed division finite when no time has passed or no frame has started.
    const double elapsed = std::max(started_ > 0.0 ? t - started_ : 0.0, 1e-6);
    const double recorded = static_cast<double>(frames_) / settings_.fps;
    const double speed = recorded / elapsed;
    const double reached = settings_.startAt + recorded;
    char line[256];
    int n = std::snprintf(line, sizeof line, "recording %s: %.1f", settings_.path.c_str(), reached);
    if (settings_.endAt > 0.0f)
        n += std::snprintf(line + n, sizeof line - n, " of %.1f", static_cast<double>(settings_.endAt));
    n += std::snprintf(line + n, sizeof line - n, " s, %lld frames, %.2fx real time", static_cast<long long>(frames_), speed);
    if (settings_.endAt > 0.0f && !last && speed > 0.0) {
        // Show time still to come divided by the speed: with endAt 60, reached 30 and speed 2, 15
        // s are left. Running past endAt gives 0.
        const double left = std::max(0.0, (settings_.endAt - reached) / speed);
        std::snprintf(line + n, sizeof line - n, ", %.0f s left", left);
    }
    // Padding to 100 columns covers the tail of a longer earlier line, since the carriage return
    // erases nothing.
    if (terminal_)
        std::fprintf(stderr, "\r%-100s%s", line, last ? "\n" : "");
    else
        std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    progressShown_ = true;
}

bool Recorder::finish(std::string& error)
{
    // The recorder's own error comes first, as it is the more specific cause when a size mismatch
    // has aborted the encoder.
    if (!error_.empty() || encoder_.failed()) {
        error = error_.empty() ? encoder_.error() : error_;
        abort();
        return false;
    }
    const bool ok = encoder_.finish();
    // Taken after the encoder has finished, so the time spent completing the file counts towards
    // the speed.
    timing_.wallSeconds = started_ > 0.0 ? now() - started_ : 0.0;
    timing_.encoder = encoder_.stats();
    if (!ok) {
        error = error_ = encoder_.error();
        return false;
    }
    progress(true);
    return true;
}

void Recorder::abort()
{
    encoder_.abort();
    // The redrawn line has no newline yet; this keeps the next message from starting on it.
    if (progressShown_ && terminal_)
        std::fputc('\n', stderr);
    progressShown_ = false;
}

bool Recorder::failed() const
{
    return !error_.empty() || encoder_.failed();
}

std::string Recorder::error() const
{
    return error_.empty() ? encoder_.error() : error_;
}

Recorder::Timing Recorder::timing() const
{
    Timing t = timing_;
    // Zero means finish() has not stored the total yet, so a caller asking during the recording
    // gets the time so far.
    if (t.wallSeconds == 0.0 && started_ > 0.0)
        t.wallSeconds = now() - started_;
    if (viewport_)
        t.capture = viewport_->captureStats();
    t.encoder = encoder_.stats();
    return t;
}

std::string Recorder::summary() const
{
    const Timing t = timing();
    const double recorded = static_cast<double>(frames_) / settings_.fps;
    char text[1024];
    std::snprintf(text, sizeof text,
                  "wrote %s (%s): %lld frames, %.2f s, %.1f MB in %.1f s, %.2fx real time (loading %.1f s)\n"
                  "  drawing thread: waiting for the renderer %s, music %s, reading back in step %s; "
                  "reader thread: waiting for the renderer %s, reading back %s, waiting for the encoder %s; "
                  "encoder thread: colour conversion %s, video %s, sound %s, writing %s",
                  settings_.path.c_str(), encoder_.description().c_str(), static_cast<long long>(frames_), recorded,
                  static_cast<double>(t.encoder.bytes) / 1e6, t.wallSeconds, recorded / std::max(t.wallSeconds, 1e-6),
                  t.loadSeconds, seconds(t.capture.drawWaitSeconds).c_str(), seconds(t.soundSeconds).c_str(),
                  seconds(t.readInStepSeconds).c_str(), seconds(t.capture.renderWaitSeconds).c_str(),
                  seconds(t.capture.readSeconds).c_str(), seconds(t.capture.sinkWaitSeconds).c_str(),
                  seconds(t.encoder.conversionSeconds).c_str(), seconds(t.encoder.videoSeconds).c_str(),
                  seconds(t.encoder.audioSeconds).c_str(), seconds(t.encoder.writeSeconds).c_str());
    return text;
}
