// VideoEncoder: a video file with a picture track and a sound track, written with
// FFmpeg's libraries (libavformat, libavcodec, libswscale, libswresample), which the
// first open() loads (FfmpegLibrary).
//
//     VideoEncoder video;
//     VideoEncoder::Settings settings;            // 640 x 480, 30 frames a second
//     if (!video.open("show.mp4", settings)) fail(video.error());
//     for (each frame) {
//         uint8_t* pixels = video.beginFrame();    // RGBA, bottom row first (GL's order)
//         glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
//         video.endFrame();
//         video.writeAudio(samples, count);        // the sound that belongs to it
//     }
//     if (!video.finish()) fail(video.error());
//
// The name's extension chooses the container and its codecs (containerFor): .mp4 and
// .mov hold H.264 (libx264) with AAC, .mkv H.264 with Opus, .webm VP9 with Opus.
// Pictures are numbered: picture k is shown at k / fps seconds. Sound comes as
// 44100 Hz interleaved stereo float; sample n is heard at n / 44100 seconds, so a
// caller that hands over exactly the samples of each picture keeps both in step
// whatever the speed of rendering.
//
// The file is written under a temporary name beside the final one ("NAME.partial-PID")
// and renamed by finish(); a failure, abort() or destruction before finish() removes
// it, so a truncated file never carries the final name and an older file of that name
// stays as it was until the new one is complete.
//
// Colour conversion, encoding and writing run on a worker thread, a few pictures
// behind: beginFrame() waits only while every picture buffer is still queued. A
// failure on the worker (a full disk, an encoder error) is kept: failed() turns true,
// later calls do nothing and finish() reports it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct AVAudioFifo;
struct SwsContext;
struct SwrContext;
struct FfmpegLibrary;

class VideoEncoder {
public:
    static constexpr int kSampleRate = 44100;      // Hz, the sound handed in
    static constexpr int kChannels = 2;            // interleaved left, right
    static constexpr int kQueuedFrames = 8;        // pictures between the caller and the worker
    static constexpr int kMinSize = 16;            // pixels, either side
    static constexpr int kMaxSize = 8192;
    // Constant quality (CRF): lower is better and larger. H.264 takes 0 to 51, VP9 0 to 63.
    static constexpr int kH264Quality = 16, kVp9Quality = 24;
    static constexpr int kMaxH264Quality = 51, kMaxQuality = 63;
    static constexpr const char* kDefaultPreset = "veryfast";

    // What a file name's extension asks for.
    struct Container {
        const char* extension;      // ".mp4"
        const char* muxer;          // FFmpeg's name: "mp4"
        const char* videoCodec;     // FFmpeg encoder names: "libx264"
        const char* audioCodec;     // "aac"
        const char* description;    // "MP4, H.264 + AAC"
    };
    // The container for a file name (extension compared without case); null when the
    // extension is none of the known ones.
    static const Container* containerFor(const std::string& path);
    static std::string knownExtensions();   // ".mp4, .mov, .mkv, .webm"
    // x264's speed presets ("ultrafast" ... "veryslow"): a slower one spends more time
    // on each picture for a smaller file of the same quality.
    static bool isPreset(const std::string& name);
    static std::string presetNames();       // "ultrafast, superfast, ..."
    // Whether the file named `path` can be written with that preset (empty: the
    // default) and constant quality (negative: the default); false with `error` set.
    static bool checkQuality(const std::string& path, const std::string& preset, int quality, std::string& error);

    struct Settings {
        int width = 640, height = 480;      // pixels, even (4:2:0 chroma)
        int fps = 30;                       // pictures a second
        int threads = 0;                    // encoder threads; 0: as many as fit the machine
        bool sound = true;                  // false: a picture track only
        std::string preset;                 // H.264 only; empty: kDefaultPreset
        int quality = -1;                   // constant quality; negative: kH264Quality or kVp9Quality
        // Nice value of the worker and of the encoder's own threads (0: the caller's):
        // above 0 they take the processor time the drawing leaves, and catch up while
        // it waits for the renderer, instead of taking turns with it.
        int niceness = 0;
    };

    // Where the time went, in seconds. The caller's thread: waiting for a free picture
    // buffer. The worker: colour conversion, video and audio encoding, writing the file.
    struct Stats {
        double waitSeconds = 0.0;
        double conversionSeconds = 0.0;
        double videoSeconds = 0.0;
        double audioSeconds = 0.0;
        double writeSeconds = 0.0;
        int64_t frames = 0;                 // pictures handed in
        int64_t samples = 0;                // sound frames handed in (per channel)
        int64_t bytes = 0;                  // file size so far
    };

    VideoEncoder();
    ~VideoEncoder();                        // abort() unless finished
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Creates the temporary file, the encoders and the worker. False with error() set
    // when the name has no known extension, the size is odd or out of range, an
    // encoder is missing or the file cannot be created.
    bool open(const std::string& path, const Settings& settings);

    // The next picture's buffer: width * height * 4 bytes, RGBA, bottom row first.
    // Null after a failure.
    uint8_t* beginFrame();
    void endFrame();                        // hands the picture to the worker

    // Sound for the file: `frames` interleaved stereo samples at 44100 Hz.
    void writeAudio(const float* interleaved, size_t frames);

    // Flushes the encoders, completes the file and renames it to its final name.
    bool finish();
    // Stops at once and removes the temporary file.
    void abort();

    bool isOpen() const { return worker_.joinable(); }
    bool failed() const;
    std::string error() const;
    Stats stats() const;
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporaryPath_; }
    std::string description() const;       // "MP4, H.264 (libx264) + AAC, 640x480 at 30 fps"

private:
    struct Job {
        enum Kind { kPicture, kSound, kEnd } kind = kPicture;
        int buffer = -1;                    // kPicture: index into pictures_
        std::vector<float> samples;         // kSound
    };

    bool fail(const std::string& why);      // caller's thread, before the worker runs
    void failOnWorker(const std::string& why);
    bool openVideo(const Container& container);
    bool openAudio(const Container& container);
    void run();                             // the worker
    bool encodePicture(int buffer);
    bool encodeSound(const std::vector<float>& samples);
    bool drainAudioFifo(bool final);
    bool sendFrame(AVCodecContext* codec, AVStream* stream, AVFrame* frame, double& seconds);
    bool completeFile();
    void closeAll();
    void push(Job job);

    Settings settings_;
    const FfmpegLibrary* av_ = nullptr;     // loaded by the first open()
    const Container* container_ = nullptr;
    std::string path_, temporaryPath_;

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;            // the encoder's input picture
    AVFrame* soundFrame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;           // converted sound waiting for a whole codec frame
    int64_t nextPicture_ = 0;               // pts of the next picture
    int64_t nextSample_ = 0;                // pts of the next sound frame, encoder rate
    bool fileOpen_ = false;                 // header written

    std::vector<std::vector<uint8_t>> pictures_;    // kQueuedFrames buffers
    std::vector<int> freePictures_;
    int current_ = -1;                      // buffer handed out by beginFrame

    mutable std::mutex mutex_;
    std::condition_variable wake_;          // the worker has jobs
    std::condition_variable freed_;         // a picture buffer came back
    std::deque<Job> jobs_;
    bool failed_ = false;
    bool finished_ = false;
    std::string error_;
    Stats stats_;
    std::thread worker_;
};
