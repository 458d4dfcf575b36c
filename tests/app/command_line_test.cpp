// The demo's command line: the options people and tests use, how they fill the
// options, and the message of everything refused (the program then exits with 2).
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool parse(std::vector<std::string> words, CommandLine& out, std::string& error)
{
    words.insert(words.begin(), "kelvane");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(words.size()), argv.data(), out, error);
}

// Parses a command line given as one string of words.
bool parseLine(const std::string& line, CommandLine& options, std::string& error)
{
    std::vector<std::string> words{"kelvane"};
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    error.clear();
    return parseCommandLine(static_cast<int>(words.size()), argv.data(), options, error);
}

}  // namespace

TEST(CommandLine, Options)
{
    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({}, options, error)) << error;
    EXPECT_FALSE(options.explore);
    EXPECT_EQ(options.width, 0);

    ASSERT_TRUE(parse({"--explore", "--mode", "800x600", "--windowed", "--frame-step=0.04", "--shot", "2.5=a.png"}, options,
                      error))
        << error;
    EXPECT_TRUE(options.explore);
    EXPECT_EQ(options.width, 800);
    EXPECT_TRUE(options.windowed);
    EXPECT_FLOAT_EQ(static_cast<float>(options.frameStep), 0.04f);
    ASSERT_EQ(options.shots.size(), 1u);
    EXPECT_FLOAT_EQ(options.shots[0].time, 2.5f);

    EXPECT_FALSE(parse({"--explore=yes"}, options, error));
    EXPECT_NE(std::strstr(usageText(), "--explore"), nullptr);
}

TEST(CommandLine, ModesRecordingAndStartTimes)
{
    struct Case {
        const char* line;
        int width, height;
        std::string record;
        int fps;
        float startAt;
        bool quiet;
    };
    const Case cases[] = {
        {"", 0, 0, "", 30, 0.0f, false},
        {"--mode 640x480", 640, 480, "", 30, 0.0f, false},
        {"--mode 1280x720", 1280, 720, "", 30, 0.0f, false},
        {"--mode=1920x1080", 1920, 1080, "", 30, 0.0f, false},
        {"--mode 320x240", 320, 240, "", 30, 0.0f, false},                    // the smallest
        {"--mode 3840x2160", 3840, 2160, "", 30, 0.0f, false},                // the largest
        {"--mode 321x241", 321, 241, "", 30, 0.0f, false},                    // odd is fine in a window
        {"--record show.mp4", 640, 480, "show.mp4", 30, 0.0f, false},         // 640x480 unless told
        {"--record out/Show.WEBM --fps 60 --mode 1920x1080 --quiet", 1920, 1080, "out/Show.WEBM", 60, 0.0f, true},
        {"--record a.mkv --fps 1", 640, 480, "a.mkv", 1, 0.0f, false},
        {"--record a.mov --fps 240 --start-at 120", 640, 480, "a.mov", 240, 120.0f, false},
        {"--start-at 0", 0, 0, "", 30, 0.0f, false},
        {"--start-at 62.25 --windowed", 0, 0, "", 30, 62.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine options;
        std::string error;
        ASSERT_TRUE(parseLine(c.line, options, error)) << error;
        EXPECT_EQ(options.width, c.width);
        EXPECT_EQ(options.height, c.height);
        EXPECT_EQ(options.record, c.record);
        EXPECT_EQ(options.fps, c.fps);
        EXPECT_EQ(options.startAt, c.startAt);
        EXPECT_EQ(options.quiet, c.quiet);
    }
}

TEST(CommandLine, RefusesWithAReason)
{
    struct Case {
        const char* line;
        const char* error;      // part of the message
    };
    const Case cases[] = {
        {"--mode 319x240", "out of range: from 320x240 up to 3840x2160"},
        {"--mode 320x239", "out of range"},
        {"--mode 3841x2160", "out of range"},
        {"--mode 3840x2161", "out of range"},
        {"--mode 99999999999x480", "unknown mode"},
        {"--mode 1280x", "unknown mode"},
        {"--mode x720", "unknown mode"},
        {"--mode 1280X720", "unknown mode"},
        {"--mode -640x480", "unknown mode"},
        {"--mode 640x480x2", "unknown mode"},
        {"--mode 640.5x480", "unknown mode"},
        {"--record show.avi", "the name must end in .mp4, .mov, .mkv, .webm"},
        {"--record show", "unknown kind of video file 'show'"},
        {"--record .mp4/show", "unknown kind of video file"},
        {"--record a.mp4 --fps 0", "bad frame rate '0' (whole frames a second, 1 to 240)"},
        {"--record a.mp4 --fps -30", "bad frame rate"},
        {"--record a.mp4 --fps 241", "bad frame rate"},
        {"--record a.mp4 --fps 29.97", "bad frame rate"},
        {"--record a.mp4 --fps 1e9", "bad frame rate"},
        {"--record a.mp4 --fps thirty", "bad frame rate"},
        {"--fps 30", "give --record FILE too"},
        {"--record a.mp4 --frame-step 0.02", "leave --frame-step out"},
        {"--record a.mp4 --mode 641x480", "even width and height"},
        {"--record a.mp4 --mode 640x481", "even width and height"},
        {"--start-at -1", "bad start time '-1'"},
        {"--start-at nan", "bad start time"},
        {"--start-at inf", "bad start time"},
        {"--start-at 1e39", "bad start time"},
        {"--start-at soon", "bad start time"},
        {"--record", "needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        CommandLine options;
        std::string error;
        EXPECT_FALSE(parseLine(c.line, options, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The usage is made from the option table: every option once, its text in one column
// (a long name or value must not push it), --version and --help answered by the parse.
TEST(CommandLine, UsageAndVersion)
{
    const std::string usage = usageText();
    EXPECT_EQ(usage.rfind("Usage: kelvane [options]\n", 0), 0u);
    for (const char* name : {"--mode WxH", "--windowed", "--data DIR", "--frame-step S", "--shot T=FILE.png",
                             "--quit-at T", "--start-at T", "--record FILE", "--fps N", "--quiet", "--explore",
                             "--version", "-h, --help"}) {
        SCOPED_TRACE(name);
        const size_t at = usage.find(std::string("\n  ") + name + " ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(usage.find(std::string("\n  ") + name + " ", at + 1), std::string::npos);
    }
    std::istringstream lines(usage);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        ASSERT_GT(line.size(), 22u);
        EXPECT_EQ(line[21], ' ');
        EXPECT_NE(line[22], ' ');
    }

    CommandLine options;
    std::string error;
    ASSERT_TRUE(parse({"--version"}, options, error)) << error;
    EXPECT_TRUE(options.version);
    EXPECT_FALSE(options.help);
    ASSERT_TRUE(parse({"-h"}, options, error)) << error;
    EXPECT_TRUE(options.help);
    EXPECT_EQ(std::string(versionText()).rfind("kelvane ", 0), 0u);
    EXPECT_FALSE(parse({"--version=2"}, options, error));
}
