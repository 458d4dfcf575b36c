// VideoEncoder: pictures and sound into a video file, read back as a player would.
#include "engine/platform/video_encoder.h"

#include "support/test_support.h"
#include "support/video_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

using testing_support::ScratchDir;

namespace {

constexpr int kWidth = 320, kHeight = 240, kFps = 30;
constexpr int kSamplesPerFrame = VideoEncoder::kSampleRate / kFps;     // 1470

// Picture k as the encoder takes it: RGBA, bottom row first. A red band along the
// top, a blue one along the bottom, a grey ramp between them with a white square
// that moves one step a frame; `flash` makes the whole picture white.
std::vector<uint8_t> makePicture(int k, bool flash)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int row = 0; row < kHeight; row++) {
        const int y = kHeight - 1 - row;    // from the top
        for (int x = 0; x < kWidth; x++) {
            uint8_t r, g, b;
            if (flash) {
                r = g = b = 255;
            } else if (y < 30) {
                r = 220, g = 30, b = 30;
            } else if (y >= kHeight - 30) {
                r = 30, g = 30, b = 220;
            } else {
                const bool square = x >= 20 + 4 * k && x < 60 + 4 * k && y >= 90 && y < 130;
                r = g = b = square ? 250 : static_cast<uint8_t>(40 + x * 150 / kWidth);
            }
            uint8_t* p = &rgba[(static_cast<size_t>(row) * kWidth + x) * 4];
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    }
    return rgba;
}

// The same picture as a reader returns it: RGBA, top row first.
RgbaImage asImage(const std::vector<uint8_t>& rgba)
{
    RgbaImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(rgba.size());
    for (int row = 0; row < kHeight; row++)
        for (int x = 0; x < kWidth; x++) {
            const uint8_t* s = &rgba[(static_cast<size_t>(kHeight - 1 - row) * kWidth + x) * 4];
            uint8_t* d = &image.pixels[(static_cast<size_t>(row) * kWidth + x) * 4];
            d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        }
    return image;
}

// The sound of frame k: silence, or with `beep` 20 ms of 1 kHz from the frame's
// first sample.
std::vector<float> makeSound(bool beep)
{
    std::vector<float> samples(kSamplesPerFrame * 2, 0.0f);
    if (beep)
        for (int i = 0; i < 882; i++)
            samples[2 * i] = samples[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
    return samples;
}

// Writes `frames` pictures with their sound; frames in `flashes` flash and beep.
bool writeVideo(const std::string& path, int frames, const std::vector<int>& flashes, std::string& error)
{
    VideoEncoder video;
    VideoEncoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fps = kFps;
    if (!video.open(path, settings)) {
        error = video.error();
        return false;
    }
    for (int k = 0; k < frames; k++) {
        const bool flash = std::find(flashes.begin(), flashes.end(), k) != flashes.end();
        uint8_t* pixels = video.beginFrame();
        if (!pixels)
            break;
        const std::vector<uint8_t> picture = makePicture(k, flash);
        std::memcpy(pixels, picture.data(), picture.size());
        video.endFrame();
        const std::vector<float> sound = makeSound(flash);
        video.writeAudio(sound.data(), kSamplesPerFrame);
    }
    if (!video.finish()) {
        error = video.error();
        return false;
    }
    return true;
}

// The first sample of the sound louder than `level`, searched from `from`.
int64_t firstLoudSample(const std::vector<float>& samples, int64_t from, float level)
{
    for (size_t i = static_cast<size_t>(from) * 2; i < samples.size(); i += 2)
        if (std::fabs(samples[i]) > level)
            return static_cast<int64_t>(i / 2);
    return -1;
}

bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

}  // namespace

// An MP4 as the recording makes it: the size, the rate, every picture as sent (right
// way up), and each beep heard with the flash of its frame.
TEST(VideoEncoder, PicturesAndSoundStayInStep)
{
    ScratchDir out;
    const std::string path = out.file("step.mp4");
    std::string error;
    ASSERT_TRUE(writeVideo(path, 45, {10, 30}, error)) << error;
    EXPECT_EQ(std::filesystem::directory_iterator(out.path())->path().filename(), "step.mp4") << "a temporary file is left";

    testing_support::VideoInfo info;
    ASSERT_TRUE(testing_support::probeVideo(path, info, error)) << error;
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.audioCodec, "aac");
    EXPECT_EQ(info.width, kWidth);
    EXPECT_EQ(info.height, kHeight);
    EXPECT_DOUBLE_EQ(info.fps, kFps);
    EXPECT_EQ(info.frames, 45);
    EXPECT_NEAR(info.audioSeconds, 1.5, 1.0 / kFps);

    int64_t brightest = -1;
    double worst = 99.0;
    ASSERT_TRUE(testing_support::readPictures(
        path,
        [&](int64_t k, const RgbaImage& picture) {
            const bool flash = k == 10 || k == 30;
            worst = std::min(worst, testing_support::psnr(picture, asImage(makePicture(static_cast<int>(k), flash))));
            if (k < 20 && picture.at(160, 120)[1] > 240 && picture.at(160, 10)[1] > 240 && brightest < 0)
                brightest = k;
            if (k == 0) {
                EXPECT_GT(picture.at(160, 10)[0], 180) << "the top band should be red: upside down?";
                EXPECT_GT(picture.at(160, 230)[2], 180) << "the bottom band should be blue";
            }
            return true;
        },
        error))
        << error;
    EXPECT_GE(worst, 35.0);
    EXPECT_EQ(brightest, 10);

    std::vector<float> sound;
    ASSERT_TRUE(testing_support::readSound(path, sound, error)) << error;
    // Each beep starts on its frame's first sample: within a millisecond.
    EXPECT_NEAR(static_cast<double>(firstLoudSample(sound, 0, 0.1f)), 10.0 * kSamplesPerFrame, 44.0);
    EXPECT_NEAR(static_cast<double>(firstLoudSample(sound, 20 * kSamplesPerFrame, 0.1f)), 30.0 * kSamplesPerFrame, 44.0);
}

TEST(VideoEncoder, TheNameChoosesContainerAndCodecs)
{
    struct Case {
        const char* name;
        const char* container;      // a word of FFmpeg's demuxer name
        const char* video;
        const char* audio;
    };
    const Case cases[] = {
        {"clip.mp4", "mp4", "h264", "aac"},
        {"clip.MOV", "mov", "h264", "aac"},
        {"clip.mkv", "matroska", "h264", "opus"},
        {"clip.webm", "webm", "vp9", "opus"},
    };
    ScratchDir out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = out.file(c.name);
        std::string error;
        ASSERT_TRUE(writeVideo(path, 12, {3}, error)) << error;
        testing_support::VideoInfo info;
        ASSERT_TRUE(testing_support::probeVideo(path, info, error)) << error;
        EXPECT_NE(info.container.find(c.container), std::string::npos) << info.container;
        EXPECT_EQ(info.videoCodec, c.video);
        EXPECT_EQ(info.audioCodec, c.audio);
        EXPECT_EQ(info.frames, 12);
        EXPECT_NEAR(info.audioSeconds, 12.0 / kFps, 1.0 / kFps);
    }
}

TEST(VideoEncoder, SamePicturesSameBytes)
{
    ScratchDir out;
    std::string error;
    ASSERT_TRUE(writeVideo(out.file("a.mp4"), 20, {5}, error)) << error;
    ASSERT_TRUE(writeVideo(out.file("b.mp4"), 20, {5}, error)) << error;
    const std::string a = testing_support::readFile(out.file("a.mp4"));
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == testing_support::readFile(out.file("b.mp4")));
}

TEST(VideoEncoder, RefusesWhatItCannotWrite)
{
    ScratchDir out;
    std::filesystem::create_directories(out.file("folder.mp4"));
    struct Case {
        const char* what;
        std::string path;
        int width, height;
        const char* error;
    };
    const Case cases[] = {
        {"unknown extension", out.file("clip.avi"), 320, 240, ".mp4, .mov, .mkv, .webm"},
        {"no extension", out.file("clip"), 320, 240, "unknown kind of video file"},
        {"odd width", out.file("odd.mp4"), 321, 240, "even width and height"},
        {"too small", out.file("small.mp4"), 8, 8, "between 16 and 8192"},
        {"missing folder", out.file("no/such/folder/clip.mp4"), 320, 240, "No such file or directory"},
        {"a folder", out.file("folder.mp4"), 320, 240, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoEncoder video;
        VideoEncoder::Settings settings;
        settings.width = c.width;
        settings.height = c.height;
        EXPECT_FALSE(video.open(c.path, settings));
        EXPECT_TRUE(video.failed());
        EXPECT_NE(video.error().find(c.error), std::string::npos) << video.error();
        EXPECT_EQ(video.beginFrame(), nullptr);
        EXPECT_FALSE(video.finish());
    }
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        entries += entry.path().filename() != "folder.mp4";
    EXPECT_EQ(entries, 0u) << "a refused file left something behind";
}

// While a recording runs, and after it was stopped, the final name keeps what it held
// before; only a completed file replaces it.
TEST(VideoEncoder, TheFinalNameOnlyEverHoldsACompleteFile)
{
    ScratchDir out;
    const std::string path = out.write("show.mp4", "an older recording");
    VideoEncoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    {
        VideoEncoder video;
        ASSERT_TRUE(video.open(path, settings)) << video.error();
        const std::string temporary = video.temporaryPath();
        EXPECT_NE(temporary, path);
        EXPECT_TRUE(exists(temporary));
        for (int k = 0; k < 5; k++) {
            const std::vector<uint8_t> picture = makePicture(k, false);
            std::memcpy(video.beginFrame(), picture.data(), picture.size());
            video.endFrame();
        }
        EXPECT_EQ(testing_support::readFile(path), "an older recording");
        video.abort();
        EXPECT_FALSE(exists(temporary));
        EXPECT_EQ(testing_support::readFile(path), "an older recording");
    }
    {
        VideoEncoder video;         // destroyed unfinished: as abort()
        ASSERT_TRUE(video.open(path, settings)) << video.error();
        std::memset(video.beginFrame(), 0, static_cast<size_t>(kWidth) * kHeight * 4);
        video.endFrame();
    }
    EXPECT_EQ(testing_support::readFile(path), "an older recording");
    std::string error;
    ASSERT_TRUE(writeVideo(path, 3, {}, error)) << error;
    EXPECT_NE(testing_support::readFile(path), "an older recording");
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        entries += entry.path() != path;
    EXPECT_EQ(entries, 0u) << "a temporary file is left";
}

// A disk that fills up (here: a file size limit) is reported, and nothing is left.
TEST(VideoEncoder, ReportsAFullDisk)
{
    ScratchDir out;
    const std::string path = out.file("full.mp4");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, SIG_IGN);       // a write past the limit fails instead of killing us
    rlimit limit = saved;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    VideoEncoder video;
    VideoEncoder::Settings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    bool opened = video.open(path, settings);
    std::mt19937 noise(7);          // noise does not compress: the limit comes soon
    for (int k = 0; opened && k < 60; k++) {
        uint8_t* pixels = video.beginFrame();
        if (!pixels)
            break;
        for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight * 4; i++)
            pixels[i] = static_cast<uint8_t>(noise());
        video.endFrame();
    }
    const bool finished = opened && video.finish();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_DFL);

    ASSERT_TRUE(opened) << video.error();
    EXPECT_FALSE(finished);
    EXPECT_NE(video.error().find("File too large"), std::string::npos) << video.error();
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "the temporary file is left";
}
