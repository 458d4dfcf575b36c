// Recorder: the show into a video file with its music (--record).
//
// The program runs headless at a fixed step of 1/fps seconds a frame. After each
// frame of the show the main loop calls frameDone(); the frame's picture is read back
// in the next present (the viewport's present hook calls capture()) and handed to the
// encoder with the sound that belongs to it, pulled from the capture audio device:
// after picture k the file holds every sample n below (k + 1) * 44100 / fps counted
// from the start time, so sample n is heard at start + n / 44100 s of the show
// whatever the speed of rendering.
//
//     Recorder recorder(settings);
//     if (!recorder.open(error)) ...;            // the file, before the show loads
//     viewport.setPresentHook([&](Viewport& v) { recorder.capture(v); });
//     loop.onFrame = [&](Application& app) { recorder.frameDone(app.clock()); };
//     ...
//     recorder.finish(error);                      // or abort()
//
// A progress line goes to stderr (unless quiet): the show's time reached, the frames
// encoded, the speed against real time and the time left.
#pragma once

#include "engine/platform/video_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

class Viewport;

class Recorder {
public:
    struct Settings {
        std::string path;               // the video file; its extension picks the container
        int width = 640, height = 480;  // pixels
        int fps = 30;
        float startAt = 0.0f;           // show seconds of the first picture
        float endAt = 0.0f;             // show seconds the recording is expected to reach (progress); 0: unknown
        bool quiet = false;             // no progress line, no summary
    };

    // Seconds spent, for the summary and the benchmark.
    struct Timing {
        double loadSeconds = 0.0;       // from open() to the first frame of the show (loading, seeking)
        double wallSeconds = 0.0;       // from the first frame of the show to finish()
        double drawSeconds = 0.0;       // the show's frames, until the picture is finished
        double readSeconds = 0.0;       // reading the picture back
        double soundSeconds = 0.0;      // mixing the music
        VideoEncoder::Stats encoder;    // waiting for it, and its worker's share
    };

    explicit Recorder(const Settings& settings);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool open(std::string& error);
    void frameDone(float showTime);     // the next present shows the frame drawn at showTime
    void capture(Viewport& viewport);   // from the present hook
    bool finish(std::string& error);    // completes the file under its name
    void abort();                       // removes what was written

    bool failed() const;                // the encoder failed: the run should end
    std::string error() const;
    int64_t frames() const { return frames_; }
    Timing timing() const;
    std::string summary() const;        // two lines: what was written, where the time went

private:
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
    double lastCapture_ = 0.0;
    double lastProgress_ = 0.0;
    bool progressShown_ = false;
    bool terminal_ = false;             // stderr is a terminal: redraw one line
    Timing timing_;
};
