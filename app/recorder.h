// Recorder: the show into a video file with its music (--record).
//
// The program runs headless at a fixed step of 1/fps seconds a frame. After each
// frame of the show the main loop calls frameDone(); the frame's present (the
// viewport's present hook calls capture()) keeps it for the viewport's capture, which
// reads it back on its own thread one frame behind and hands it to the encoder (this
// recorder is the capture's sink). The sound that belongs to the frame is pulled from
// the capture audio device at once: after picture k the file holds every sample n
// below (k + 1) * 44100 / fps counted from the start time, so sample n is heard at
// start + n / 44100 s of the show whatever the speed of rendering. Where the viewport
// cannot capture, the picture is read in step, in the present.
//
//     Recorder recorder(settings);
//     if (!recorder.open(error)) ...;            // the file, before the show loads
//     recorder.attach(viewport);                   // before the viewport's window is made
//     viewport.setPresentHook([&](Viewport& v) { recorder.capture(v); });
//     loop.onFrame = [&](Application& app) { recorder.frameDone(app.clock()); };
//     ...
//     recorder.finish(error);                      // or abort()
//
// A progress line goes to stderr (unless quiet): the show's time reached, the frames
// encoded, the speed against real time and the time left.
#pragma once

#include "engine/platform/frame_capture.h"
#include "engine/platform/video_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

class Viewport;

class Recorder : public FrameCapture::Sink {
public:
    struct Settings {
        std::string path;               // the video file; its extension picks the container
        int width = 640, height = 480;  // pixels
        int fps = 30;
        int samples = 0;                // multisampling of the pictures (0: none)
        std::string preset;             // the video encoder's speed preset; empty: its default
        int quality = -1;               // the encoder's constant quality (CRF); negative: its default
        float startAt = 0.0f;           // show seconds of the first picture
        float endAt = 0.0f;             // show seconds the recording is expected to reach (progress); 0: unknown
        bool quiet = false;             // no progress line, no summary
    };

    // Seconds spent, for the summary and the benchmark.
    struct Timing {
        double loadSeconds = 0.0;       // from open() to the first frame of the show (loading, seeking)
        double wallSeconds = 0.0;       // from the first frame of the show to finish()
        double soundSeconds = 0.0;      // drawing thread: mixing the music
        double readInStepSeconds = 0.0; // drawing thread: reading pictures back where it must
        FrameCapture::Stats capture;    // the viewport's capture: its waits and its reading
        VideoEncoder::Stats encoder;    // the encoder's worker
    };

    explicit Recorder(const Settings& settings);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool open(std::string& error);
    void attach(Viewport& viewport);    // the viewport's frames are captured for this recording
    void frameDone(float showTime);     // the next present shows the frame drawn at showTime
    void capture(Viewport& viewport);   // from the present hook
    void detach(Viewport& viewport);    // the frames in flight are written first
    bool finish(std::string& error);    // completes the file under its name
    void abort();                       // removes what was written

    bool failed() const;                // the encoder failed: the run should end
    std::string error() const;
    int64_t frames() const { return frames_; }
    Timing timing() const;
    std::string summary() const;        // two lines: what was written, where the time went

    // FrameCapture::Sink, on the capture's reader thread.
    uint8_t* frameBuffer() override { return encoder_.beginFrame(); }
    void frameRead() override { encoder_.endFrame(); }

private:
    void readInStep();
    void writeSound();
    void progress(bool last);

    Settings settings_;
    VideoEncoder encoder_;
    bool armed_ = false;                // a frame of the show waits for its present
    float frameTime_ = 0.0f;            // show seconds of that frame
    int64_t frames_ = 0;
    int64_t samples_ = 0;               // sound frames written
    std::vector<float> sound_;          // one frame's samples
    std::string error_;
    double opened_ = 0.0;               // steady clock, seconds
    double started_ = 0.0;              // the first frame of the show; 0 before
    double lastProgress_ = 0.0;
    Viewport* viewport_ = nullptr;      // attached; not owned
    bool progressShown_ = false;
    bool terminal_ = false;             // stderr is a terminal: redraw one line
    Timing timing_;
};
