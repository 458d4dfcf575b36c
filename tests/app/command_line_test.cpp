// The demo's command line: the options people and tests use.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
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
