// The small data files of the show: the camera script, the snow's start, the
// credits' settings and text.
#include "engine/platform/font_match.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::sourcePath;

namespace {

// Splits at line feeds and drops them. A final feed adds no empty entry, so "a\nb\n" and "a\nb"
// both give two lines, while blank lines in between are kept.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

TEST(DataFiles, CameraScriptCutsAtTheShowsTimes)
{
    const std::string text = readFile(sourcePath("content/data/yvo.script"));
    ASSERT_FALSE(text.empty());
    std::vector<std::string> expected = {"setCamera(\"Camera01\");"};
    // Kept as text because the script is compared literally: "47" must not become "47.0". These
    // are the starts of the second to ninth camera slots.
    const char* times[] = {"17.8", "47", "60", "70", "83", "100", "117", "132"};
    for (int i = 0; i < 8; i++) {
        expected.push_back(std::string("wait(") + times[i] + ");");
        // The first round gives wait(17.8) and Camera02, the last wait(132) and Camera09, making
        // 18 lines with the opening and closing statements.
        expected.push_back("setCamera(\"Camera0" + std::to_string(i + 2) + "\");");
    }
    expected.push_back("waitStart();");
    EXPECT_EQ(lines(text), expected);
    // Checked on the raw text, since lines() gives the same result with or without the final feed.
    EXPECT_EQ(text.back(), '\n') << "the last statement ends its line";
}

TEST(DataFiles, SnowStartsAtNineteenAndAHalf)
{
    const std::string text = readFile(sourcePath("content/data/snow.cfg"));
    float start = 0.0f;
    ASSERT_EQ(std::sscanf(text.c_str(), "%f", &start), 1);
    EXPECT_FLOAT_EQ(start, 19.5f);
}

TEST(DataFiles, ScrollerSettingsNameTheShippedFont)
{
    const std::vector<std::string> l = lines(readFile(sourcePath("content/data/scroller.cfg")));
    // Must stop the test on failure, because the checks below index all four lines.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(std::atoi(l[1].c_str()), 32);
    EXPECT_FLOAT_EQ(std::strtof(l[2].c_str(), nullptr), 0.16f);
    EXPECT_FLOAT_EQ(std::strtof(l[3].c_str(), nullptr), 114.5f);
    // The face must be the family of the credits font the build ships beside the demo.
    const std::string font = binaryPath("scroller_font.ttf");
    // An empty read is taken as a font not yet there and skips only the font check; the settings
    // above have been tested by then.
    if (readFile(font).empty())
        GTEST_SKIP() << "no scroller_font.ttf beside the demo yet";
    FontMatch match;
    ASSERT_TRUE(matchFontInFile(font, l[0], false, false, match));
    EXPECT_EQ(match.family, l[0]);
}

TEST(DataFiles, CreditsHaveThirtyThreeLineFeeds)
{
    const std::string text = readFile(sourcePath("content/data/message.txt"));
    int feeds = 0;
    for (char c : text) {
        feeds += c == '\n';
        EXPECT_NE(c, '\r') << "a carriage return would be drawn as a character";
        // The cast matters where char is signed: a byte above 127 would be negative there and pass
        // the comparison.
        EXPECT_TRUE(static_cast<unsigned char>(c) < 128) << "plain ASCII";
    }
    EXPECT_EQ(feeds, 33);
    const std::vector<std::string> l = lines(text);
    ASSERT_FALSE(l.empty());
    EXPECT_FALSE(l[0].empty()) << "a heading first";
    // Forty characters across 640 pixels leave 16 pixels for each.
    for (const std::string& line : l)
        EXPECT_LE(line.size(), 40u) << "\"" << line << "\" is too wide for 640 pixels";
}

}  // namespace
