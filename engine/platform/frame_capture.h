// FrameCapture: every presented frame read back on a thread of its own, one frame
// behind the drawing, for a recording.
//
// The frames are drawn into pictures of our own (framebuffer objects, multisampled
// when asked) in a ring of kTargets. At each present the drawing context fences the
// frame and hands it over; a reader thread, in a second context sharing the pictures,
// waits for that fence, resolves the samples into one picture where there are
// several, reads it into the sink's buffer and gives the picture back. So frame N is
// drawn while frame N-1 is rasterised and read, and the drawing thread waits only
// when every picture of the ring is still in use.
//
//     FrameCapture capture;
//     if (!capture.start(window, width, height, samples, sink, error)) ...;
//     capture.beginFrame();                  // binds the picture the next frame draws into
//     ... draw ...
//     capture.endFrame(true);                // at present: the reader delivers it to the sink
//     capture.beginFrame();
//     ...
//     capture.stop();                        // the frames handed over reach the sink first
//
// The sink is called on the reader thread, frames in the order they were presented.
// start() needs the window's context current on the calling thread, and fails (with
// the reason) without framebuffer objects and fences or without a second context.
#pragma once

#include "engine/platform/draw_target.h"
#include "engine/platform/png_image.h"
#include "engine/platform/shared_gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class NativeWindow;

class FrameCapture {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // The buffer for the next frame: width * height * 4 bytes, RGBA, bottom row
        // first (GL's order); null skips the frame.
        virtual uint8_t* frameBuffer() = 0;
        virtual void frameRead() = 0;       // the buffer now holds the frame
    };

    // Where the time went, in seconds.
    struct Stats {
        double drawWaitSeconds = 0.0;       // drawing thread: no free picture (the renderer behind)
        double renderWaitSeconds = 0.0;     // reader: the frame not yet rasterised
        double sinkWaitSeconds = 0.0;       // reader: the sink had no buffer ready
        double readSeconds = 0.0;           // reader: resolving and reading
        int64_t frames = 0;                 // delivered to the sink
    };

    static constexpr int kTargets = 3;      // pictures in the ring

    FrameCapture() = default;
    ~FrameCapture();                        // stop()
    FrameCapture(const FrameCapture&) = delete;
    FrameCapture& operator=(const FrameCapture&) = delete;

    // samples: 0 or 1 for one sample a pixel, else at most frameGl().maxSamples.
    bool start(NativeWindow& window, int width, int height, int samples, Sink& sink, std::string& error);
    void beginFrame();
    void endFrame(bool deliver);
    void stop();
    bool isRunning() const { return reader_.joinable(); }
    int samples() const { return samples_; }
    Stats stats() const;

    // The frame being drawn, finished and read now on the drawing thread (a screenshot
    // taken during a recording), top row first.
    RgbaImage readCurrent();

private:
    struct Target {
        DrawTarget picture;                 // the drawing context's; its colour shared with the reader
        GLuint readFramebuffer = 0;         // the reader context's, on the same colour
        bool busy = false;                  // handed to the reader, not yet given back
    };
    struct Job {
        int target = 0;
        GLsync fence = nullptr;
        bool deliver = false;
    };

    bool makeTargets(std::string& error);
    void freeTargets();
    bool prepareReader(std::string& error);     // on the reader thread
    void run();                                 // the reader
    void readTarget(const Job& job);

    int width_ = 0, height_ = 0, samples_ = 0;
    Sink* sink_ = nullptr;
    SharedGlContext readerContext_;
    Target targets_[kTargets];
    int current_ = -1;                          // the target being drawn into
    GLuint resolveFramebuffer_ = 0, resolveColour_ = 0;     // the reader's, when multisampled

    mutable std::mutex mutex_;
    std::condition_variable wake_;              // a job for the reader, or the end
    std::condition_variable freed_;             // a target came back
    std::deque<Job> jobs_;
    bool ending_ = false;
    bool readerReady_ = false, readerFailed_ = false;
    std::string readerError_;
    Stats stats_;
    std::thread reader_;
};
