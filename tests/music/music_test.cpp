// Music: loading through the archive API, playing on the audio device (the dummy
// driver, the disk driver that captures what the device receives, and no driver at
// all), and the order in which it lets go.
#include "music_fixtures.h"

#include "engine/platform/audio_device.h"
#include "engine/platform/archive_writer.h"
#include "engine/platform/music.h"
#include "engine/platform/vfs.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace music_fixtures;
using testing_support::ScratchDir;

namespace {

// Switches the audio driver for one test: the device is closed before and after, so
// the next initialise() opens it with the driver asked for.
class AudioDriver {
public:
    explicit AudioDriver(const char* driver, const std::string& diskFile = std::string())
    {
        save("SDL_AUDIODRIVER");
        save("SDL_DISKAUDIOFILE");
        save("SDL_DISKAUDIODELAY");
        AudioDevice::shutdown();
        setenv("SDL_AUDIODRIVER", driver, 1);
        if (!diskFile.empty()) {
            setenv("SDL_DISKAUDIOFILE", diskFile.c_str(), 1);
            setenv("SDL_DISKAUDIODELAY", "0", 1);
        }
    }
    ~AudioDriver()
    {
        AudioDevice::shutdown();
        for (const auto& saved : saved_)
            if (saved.second.first)
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            else
                unsetenv(saved.first.c_str());
    }

private:
    void save(const char* name)
    {
        const char* value = std::getenv(name);
        saved_.push_back({name, {value != nullptr, value ? value : ""}});
    }

    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN)); }
    void TearDown() override { vfs_shutdown(); }

    std::string file(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        return scratch_.write(name, std::string(bytes.begin(), bytes.end()));
    }

    // Polls `done` every 5 ms for up to `seconds`.
    template <typename Condition>
    static bool waitFor(Condition done, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    ScratchDir scratch_;
};

}  // namespace

TEST_F(MusicTest, PlayAndStopBeforeLoadReportFalse)
{
    AudioDriver driver("dummy");
    Music music;
    EXPECT_FALSE(music.play());
    EXPECT_FALSE(music.stop());
    EXPECT_FALSE(music.isPlaying());
    EXPECT_EQ(music.position(), 0.0);
    EXPECT_EQ(music.duration(), 0.0);
    EXPECT_EQ(music.image(), nullptr);
}

TEST_F(MusicTest, PlaysTheBuiltPieceAsASong)
{
    AudioDriver driver("dummy");
    Music music;
    ASSERT_TRUE(music.load(builtModulePath().c_str()));
    EXPECT_TRUE(music.isSong());
    EXPECT_FALSE(music.isStream());
    ASSERT_NE(music.image(), nullptr);
    EXPECT_EQ(music.imageSize(), std::filesystem::file_size(builtModulePath()));
    EXPECT_NEAR(music.duration(), 170.9, 0.5);
    ASSERT_TRUE(AudioDevice::isOpen());
    EXPECT_EQ(AudioDevice::driverName(), "dummy");

    ASSERT_TRUE(music.play());
    EXPECT_TRUE(music.isPlaying());
    EXPECT_TRUE(waitFor([&] { return music.position() > 0.1; }, 5.0)) << "the device takes no samples";
    EXPECT_TRUE(music.stop());
    EXPECT_FALSE(music.isPlaying());
    const double stoppedAt = music.position();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(music.position(), stoppedAt);

    ASSERT_TRUE(music.play());                               // again from the start
    EXPECT_LT(music.position(), stoppedAt);
}

TEST_F(MusicTest, PlaysAWaveFileAsAStream)
{
    AudioDriver driver("dummy");
    Music music;
    ASSERT_TRUE(music.load(file("tone.wav", makeWav(22050, {440.0}, 2.0, false)).c_str()));
    EXPECT_TRUE(music.isStream());
    EXPECT_FALSE(music.isSong());
    EXPECT_NEAR(music.duration(), 2.0, 1e-6);
    ASSERT_TRUE(music.play());
    EXPECT_TRUE(waitFor([&] { return music.position() > 0.1; }, 5.0));
    EXPECT_TRUE(music.stop());
}

TEST_F(MusicTest, FilesThatAreNoMusicFailAndLeaveNothing)
{
    AudioDriver driver("dummy");
    std::vector<uint8_t> cutWav = makeWav(22050, {440.0}, 0.1, false);
    cutWav.resize(20);
    const std::vector<uint8_t> module = makeModule(8);
    struct Case {
        const char* name;
        std::string path;
        const char* why;        // in error()
    };
    const Case files[] = {
        {"text", file("notes.txt", std::vector<uint8_t>{'H', 'o', ' ', 'h', 'o', ' ', 'h', 'o', '!', '\n'}),
         "not music"},
        {"empty file", file("empty.it", {}), "the file is empty"},
        {"cut WAV header", file("cut.wav", cutWav), "not music"},
        {"missing file", scratch_.file("no-such-file.it"), "cannot open the file (file not found)"},
        {"directory", scratch_.path(), "cannot open the file (a folder, not a file)"},
        {"module cut short", file("cut.it", std::vector<uint8_t>(module.begin(), module.end() - 100)),
         "the module is cut short: sample 1 needs bytes up to "},
    };
    for (const Case& entry : files) {
        SCOPED_TRACE(entry.name);
        Music music;
        EXPECT_FALSE(music.load(entry.path.c_str()));
        EXPECT_NE(music.error().find(entry.why), std::string::npos) << music.error();
        EXPECT_EQ(music.image(), nullptr);
        EXPECT_EQ(music.imageSize(), 0u);
        EXPECT_FALSE(music.isSong());
        EXPECT_FALSE(music.isStream());
        EXPECT_FALSE(music.play());
    }
    Music music;
    EXPECT_FALSE(music.load(nullptr));
}

// An archive cut inside the music's data, with its trailer put back, still starts;
// the music then fails, and says the file is damaged.
TEST_F(MusicTest, ADamagedArchiveFileIsNamedAsSuch)
{
    AudioDriver driver("dummy");
    ScratchDir data;
    data.write("sound/yvo.it", std::string(4096, 'x'));
    ArchiveWriter writer;
    std::vector<uint8_t> archive;
    ASSERT_TRUE(writer.scan(data.path()) && writer.build(archive, 0)) << writer.error();
    const std::vector<uint8_t> trailer(archive.end() - VFS_TRAILER_SIZE, archive.end());
    archive.resize(archive.size() - VFS_TRAILER_SIZE - 2048);      // half the file's data
    archive.insert(archive.end(), trailer.begin(), trailer.end());
    const std::string path = file("cut.vfs", archive);
    ASSERT_TRUE(vfs_init(path.c_str(), 0));
    Music music;
    EXPECT_FALSE(music.load("sound\\yvo.it"));
    EXPECT_EQ(music.error().rfind("the file is damaged", 0), 0u) << music.error();
    EXPECT_TRUE(music.load(nullptr) == false && music.error() == "no file named");
}

// No driver: the music still decodes, playing reports false; the next load tries
// the device again.
TEST_F(MusicTest, RunsOnWithoutAnAudioDevice)
{
    const std::string path = builtModulePath();
    {
        AudioDriver driver("kelvane-no-such-driver");
        Music music;
        ASSERT_TRUE(music.load(path.c_str()));
        EXPECT_TRUE(music.isSong());
        EXPECT_FALSE(AudioDevice::isOpen());
        EXPECT_FALSE(music.play());
        EXPECT_FALSE(music.stop());
        EXPECT_FALSE(music.isPlaying());

        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Music later;
        ASSERT_TRUE(later.load(path.c_str()));
        EXPECT_TRUE(AudioDevice::isOpen());
        EXPECT_TRUE(later.play());
        EXPECT_TRUE(music.play());                           // the first one may play now too
    }
}

// The disk driver writes what the device receives: it must be the piece itself, sample
// for sample, from the moment it was started.
TEST_F(MusicTest, RealSamplesReachTheDevice)
{
    const std::string capture = scratch_.file("capture.raw");
    const size_t frames = 2 * AudioSource::kSampleRate;
    {
        AudioDriver driver("disk", capture);
        Music music;
        ASSERT_TRUE(music.load(builtModulePath().c_str()));
        ASSERT_TRUE(AudioDevice::isOpen());
        ASSERT_EQ(AudioDevice::driverName(), "disk");
        ASSERT_TRUE(music.play());
        // The device has mixed (and so written) what the music has rendered.
        const double wanted = static_cast<double>(frames) / AudioSource::kSampleRate + 0.1;
        ASSERT_TRUE(waitFor([&] { return music.position() > wanted; }, 20.0)) << "the device takes no samples";
        EXPECT_TRUE(music.stop());
    }

    const std::string raw = testing_support::readFile(capture);
    std::vector<float> device(raw.size() / sizeof(float));
    std::memcpy(device.data(), raw.data(), device.size() * sizeof(float));

    const std::vector<uint8_t> bytes = readBytes(builtModulePath());
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.load(bytes.data(), bytes.size()));
    std::vector<float> expected(2 * frames);
    ASSERT_EQ(decoder.read(expected.data(), frames), frames);

    // The device played silence until the music started: align on the first sound.
    auto firstSound = [](const std::vector<float>& samples) {
        for (size_t i = 0; i < samples.size(); i++)
            if (samples[i] != 0.0f)
                return i / 2;
        return samples.size();
    };
    const size_t musicStart = firstSound(expected), deviceStart = firstSound(device);
    ASSERT_LT(musicStart, frames);
    ASSERT_GE(deviceStart, musicStart);
    const size_t offset = deviceStart - musicStart;
    ASSERT_LE((offset + frames) * 2, device.size());
    double largest = 0, energy = 0;
    for (size_t i = 0; i < 2 * frames; i++) {
        largest = std::max(largest, static_cast<double>(std::fabs(device[2 * offset + i] - expected[i])));
        energy += device[2 * offset + i] * device[2 * offset + i];
    }
    EXPECT_LT(largest, 1e-6) << "the device received something else than the piece";
    EXPECT_GT(energy / (2 * frames), 1e-5) << "the device received next to silence";
}

TEST_F(MusicTest, ASongEndsByItself)
{
    AudioDriver driver("disk", scratch_.file("short.raw"));
    Music music;
    ASSERT_TRUE(music.load(file("short.it", makeModule(4)).c_str()));   // 0.48 s
    ASSERT_TRUE(music.play());
    EXPECT_TRUE(waitFor([&] { return !music.isPlaying(); }, 10.0)) << "the song never ended";
    EXPECT_GE(music.position(), 0.48);
    EXPECT_LT(music.position(), 0.7);                       // libopenmpt lets the last notes ring briefly
    EXPECT_TRUE(music.play());                              // and it plays again from the start
}

TEST_F(MusicTest, DestroyingStopsTheMusicBeforeReleasingIt)
{
    AudioDriver driver("dummy");
    {
        Music music;
        ASSERT_TRUE(music.load(builtModulePath().c_str()));
        ASSERT_TRUE(music.play());
        EXPECT_EQ(AudioDevice::playingCount(), 1);
    }
    EXPECT_EQ(AudioDevice::playingCount(), 0);
}

TEST_F(MusicTest, ASecondLoadReplacesTheFirst)
{
    AudioDriver driver("dummy");
    Music music;
    ASSERT_TRUE(music.load(builtModulePath().c_str()));
    ASSERT_TRUE(music.play());
    ASSERT_TRUE(music.load(file("tone.wav", makeWav(44100, {440.0, 440.0}, 1.0, false)).c_str()));
    EXPECT_TRUE(music.isStream());
    EXPECT_FALSE(music.isSong());
    EXPECT_EQ(AudioDevice::playingCount(), 0);
    EXPECT_FALSE(music.load(scratch_.file("missing.it").c_str()));
    EXPECT_FALSE(music.isStream());
    EXPECT_EQ(music.image(), nullptr);
}

// A capture device plays nothing by itself: the caller pulls the mix, sample for
// sample the piece, from wherever the music was moved to.
TEST_F(MusicTest, ACaptureDeviceGivesTheMixOnRequest)
{
    AudioDriver driver("kelvane-no-such-driver");      // no sound card needed
    ASSERT_TRUE(AudioDevice::openCapture());
    EXPECT_TRUE(AudioDevice::isCapture());
    EXPECT_EQ(AudioDevice::driverName(), "capture");
    Music music;
    ASSERT_TRUE(music.load(builtModulePath().c_str()));
    ASSERT_TRUE(music.play());
    EXPECT_NEAR(music.seek(20.0), 20.0, 1e-4);

    const size_t frames = AudioSource::kSampleRate / 4;
    std::vector<float> mixed(2 * frames, 1.0f);
    EXPECT_EQ(AudioDevice::render(mixed.data(), frames), frames);
    EXPECT_NEAR(music.position(), 20.25, 1e-4) << "the mix does not advance by what was pulled";

    const std::vector<uint8_t> bytes = readBytes(builtModulePath());
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.load(bytes.data(), bytes.size()));
    decoder.seek(20.0);
    std::vector<float> expected(2 * frames);
    ASSERT_EQ(decoder.read(expected.data(), frames), frames);
    double largest = 0.0;
    for (size_t i = 0; i < 2 * frames; i++)
        largest = std::max(largest, static_cast<double>(std::fabs(mixed[i] - std::clamp(expected[i], -1.0f, 1.0f))));
    EXPECT_LT(largest, 1e-6);

    // Stopped, the mix is silence, and still as long as asked.
    EXPECT_TRUE(music.stop());
    EXPECT_EQ(AudioDevice::render(mixed.data(), frames), frames);
    EXPECT_TRUE(std::all_of(mixed.begin(), mixed.end(), [](float x) { return x == 0.0f; }));
    AudioDevice::shutdown();
    EXPECT_FALSE(AudioDevice::isOpen());
    EXPECT_EQ(AudioDevice::render(mixed.data(), frames), 0u);
}
