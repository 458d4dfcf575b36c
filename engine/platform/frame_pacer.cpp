#include "engine/platform/frame_pacer.h"

#include "engine/platform/frame_gl.h"

#include <chrono>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void FramePacer::framePresented()
{
    const FrameGl& gl = frameGl();
    const double start = now();
    if (!gl.fences) {
        glFinish();
        waited_ += now() - start;
        return;
    }
    GLsync fence = gl.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The frame goes to the rasterisers now, not when the next one fills the queue.
    glFlush();
    waited_ += now() - start;
    waitForPrevious();
    previous_ = fence;
}

void FramePacer::waitForPrevious()
{
    if (!previous_)
        return;
    const double start = now();
    const FrameGl& gl = frameGl();
    gl.clientWaitSync(previous_, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
    gl.deleteSync(previous_);
    previous_ = nullptr;
    waited_ += now() - start;
}

void FramePacer::reset()
{
    if (previous_ && frameGl().fences)
        frameGl().deleteSync(previous_);
    previous_ = nullptr;
}
