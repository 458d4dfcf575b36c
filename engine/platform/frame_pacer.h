// FramePacer: keeps at most one presented frame ahead of the renderer.
//
// A software renderer (llvmpipe) queues a frame's drawing for its rasteriser threads
// and returns at once; a window with nothing to show it to (the offscreen driver)
// never waits at its buffer swap, so the drawing thread would run ever further ahead,
// each queued frame holding its own copy of the scene's commands. After each swap the
// viewport calls framePresented(): it marks the frame with a fence and waits for the
// fence of the frame before, so frame N is drawn while frame N-1 is still being
// rasterised, and never more than that. Without fences (GL_ARB_sync) it finishes each
// frame instead.
//
// Uses the current GL context; reset() forgets the pending fence and must run before
// that context is destroyed.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

class FramePacer {
public:
    FramePacer() = default;
    ~FramePacer() = default;        // the context is gone by then: reset() came first
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    void framePresented();
    void reset();                   // deletes the pending fence (context still current)
    double waitedSeconds() const { return waited_; }   // time spent waiting, in all

private:
    void waitForPrevious();

    GLsync previous_ = nullptr;     // the fence after the frame before
    double waited_ = 0.0;
};
