// The two decoders behind Music: tracker modules through libopenmpt, sampled streams
// through libsndfile, both at 44100 Hz stereo.
#include "music_fixtures.h"

#include "engine/platform/sound_stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace music_fixtures;

namespace {

// Everything the stream gives, split into its two channels.
void readAll(SoundStream& stream, std::vector<float>& left, std::vector<float>& right)
{
    std::vector<float> block(2 * 1000);
    for (;;) {
        const size_t frames = stream.read(block.data(), 1000);
        for (size_t i = 0; i < frames; i++) {
            left.push_back(block[2 * i]);
            right.push_back(block[2 * i + 1]);
        }
        if (frames < 1000)
            break;
    }
}

}  // namespace

TEST(ModuleDecoder, RefusesWhatIsNoModule)
{
    ModuleDecoder decoder;
    const std::string text = "Sleigh bells ring, are you listening? This is text, not a module.";
    EXPECT_FALSE(decoder.load(text.data(), text.size()));
    EXPECT_FALSE(decoder.error().empty());
    EXPECT_FALSE(decoder.isLoaded());
    EXPECT_FALSE(decoder.load(nullptr, 0));
    float block[4];
    EXPECT_EQ(decoder.read(block, 2), 0u);
    EXPECT_EQ(decoder.duration(), 0.0);
}

// A module cut inside its sample data still plays what is there, and damage() says
// what is missing; one cut inside its headers is refused with the reason kept.
TEST(ModuleDecoder, CopesWithTruncatedModules)
{
    const std::vector<uint8_t> bytes = readBytes(builtModulePath());
    ASSERT_GT(bytes.size(), 200000u);
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.load(bytes.data(), bytes.size()));
    EXPECT_EQ(decoder.damage(), "");
    ASSERT_TRUE(decoder.load(bytes.data(), bytes.size() / 2));
    EXPECT_EQ(decoder.damage().rfind("the module is cut short: sample ", 0), 0u) << decoder.damage();
    EXPECT_NE(decoder.damage().find(", the file has " + std::to_string(bytes.size() / 2)), std::string::npos);
    std::vector<float> block(2 * 44100);
    decoder.seek(100.0);
    EXPECT_EQ(decoder.read(block.data(), 44100), 44100u);

    EXPECT_FALSE(decoder.load(bytes.data(), 200));
    EXPECT_FALSE(decoder.error().empty()) << "libopenmpt's account of the failure is lost";
}

// Wherever a module is cut, the part it lacks is named: the last byte of a sample,
// a pattern (with the sample after it).
TEST(ModuleDecoder, NamesWhatACutModuleLacks)
{
    const std::vector<uint8_t> whole = makeModule(8);
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.load(whole.data(), whole.size()));
    ASSERT_EQ(decoder.damage(), "");
    // The layout, from the module's own tables.
    const auto word = [&](size_t at) { return static_cast<size_t>(whole[at] | whole[at + 1] << 8); };
    const auto offset = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    const size_t orders = word(32), instruments = word(34), samples = word(36);
    const size_t tables = 192 + orders;
    const size_t pattern = offset(tables + 4 * (instruments + samples));
    ASSERT_GT(pattern, 0u);
    struct Case {
        const char* what;
        size_t size;
        const char* lacking;
    } cases[] = {
        {"the last byte", whole.size() - 1, "sample 1 needs bytes up to " },
        {"inside the pattern", pattern + 10, "pattern 0 needs bytes up to "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!decoder.load(whole.data(), c.size)) {
            ADD_FAILURE() << "libopenmpt refused it: " << decoder.error();
            continue;
        }
        EXPECT_NE(decoder.damage().find(c.lacking), std::string::npos) << decoder.damage();
    }
}

// A seek lands on the sample asked for, and what follows is what a play from the
// start gives there (the notes already sounding go on); a row seek lands on the row.
TEST(ModuleDecoder, SeeksToTheSample)
{
    const std::vector<uint8_t> bytes = readBytes(builtModulePath());
    ModuleDecoder decoder;
    ASSERT_TRUE(decoder.load(bytes.data(), bytes.size()));
    const double at = 30.0 + 123.0 / AudioSource::kSampleRate;     // between two rows
    const size_t first = static_cast<size_t>(std::llround(at * AudioSource::kSampleRate));
    const size_t span = AudioSource::kSampleRate / 2;
    std::vector<float> played(2 * (first + span));
    ASSERT_EQ(decoder.read(played.data(), first + span), first + span);

    EXPECT_NEAR(decoder.seek(at), at, 0.5 / AudioSource::kSampleRate);
    std::vector<float> sought(2 * span);
    ASSERT_EQ(decoder.read(sought.data(), span), span);
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < 2 * span; i++) {
        const double d = sought[i] - played[2 * first + i];
        difference += d * d;
        energy += static_cast<double>(played[2 * first + i]) * played[2 * first + i];
    }
    ASSERT_GT(energy, 1.0) << "the piece is silent there: choose another moment";
    EXPECT_LT(difference, 0.03 * energy) << "the music after the seek is not the music of that moment";

    // Past the end: the end, and nothing more to read.
    EXPECT_NEAR(decoder.seek(decoder.duration() + 60.0), decoder.duration(), 0.5);
    EXPECT_EQ(decoder.read(sought.data(), 10), 0u);

    const double row = decoder.seekOrderRow(2, 0);
    EXPECT_GT(row, 0.0);
    EXPECT_EQ(decoder.currentOrder(), 2);
    decoder.rewind();
    EXPECT_EQ(decoder.currentOrder(), 0);
    EXPECT_GT(decoder.orderCount(), 10);
}

TEST(SoundStream, SeeksToTheSample)
{
    const std::vector<uint8_t> wav = makeWav(22050, {440.0}, 2.0, false);
    SoundStream stream;
    ASSERT_TRUE(stream.open(wav.data(), wav.size()));
    EXPECT_NEAR(stream.seek(1.5), 1.5, 1e-4);
    std::vector<float> left, right;
    readAll(stream, left, right);
    EXPECT_NEAR(static_cast<double>(left.size()), 22050.0, 64.0);
    EXPECT_GT(tonePower(left, 440.0, 44100), 20.0 * tonePower(left, 466.0, 44100));
    EXPECT_NEAR(stream.position(), 2.0, 0.002);
}

TEST(SoundStream, ConvertsMonoToStereoAt44100)
{
    const std::vector<uint8_t> wav = makeWav(22050, {440.0}, 1.0, false);
    SoundStream stream;
    ASSERT_TRUE(stream.open(wav.data(), wav.size()));
    EXPECT_EQ(stream.fileRate(), 22050);
    EXPECT_EQ(stream.fileChannels(), 1);
    EXPECT_NEAR(stream.duration(), 1.0, 1e-9);
    std::vector<float> left, right;
    readAll(stream, left, right);
    EXPECT_NEAR(static_cast<double>(left.size()), 44100.0, 64.0);
    EXPECT_EQ(left, right);
    EXPECT_GT(tonePower(left, 440.0, 44100), 20.0 * tonePower(left, 466.0, 44100));
    EXPECT_NEAR(stream.position(), 1.0, 0.002);
}

TEST(SoundStream, KeepsStereoChannelsAndResamplesFloat48k)
{
    const std::vector<uint8_t> wav = makeWav(48000, {440.0, 660.0}, 0.5, true);
    SoundStream stream;
    ASSERT_TRUE(stream.open(wav.data(), wav.size()));
    EXPECT_EQ(stream.fileRate(), 48000);
    std::vector<float> left, right;
    readAll(stream, left, right);
    EXPECT_NEAR(static_cast<double>(left.size()), 22050.0, 64.0);
    EXPECT_GT(tonePower(left, 440.0, 44100), 20.0 * tonePower(left, 660.0, 44100));
    EXPECT_GT(tonePower(right, 660.0, 44100), 20.0 * tonePower(right, 440.0, 44100));

    stream.rewind();
    EXPECT_EQ(stream.position(), 0.0);
    std::vector<float> again(2 * 100);
    ASSERT_EQ(stream.read(again.data(), 100), 100u);
    EXPECT_FLOAT_EQ(again[20], left[10]);
}

TEST(SoundStream, RefusesWhatIsNoSoundFile)
{
    const std::string text = "RIFF, but only in words.";
    std::vector<uint8_t> header = makeWav(22050, {440.0}, 0.1, false);
    header.resize(30);                                          // cut inside the format chunk
    SoundStream stream;
    EXPECT_FALSE(stream.open(text.data(), text.size()));
    EXPECT_FALSE(stream.open(header.data(), header.size()));
    EXPECT_FALSE(stream.open(nullptr, 0));
    EXPECT_FALSE(stream.isOpen());
    float block[4];
    EXPECT_EQ(stream.read(block, 2), 0u);
}
