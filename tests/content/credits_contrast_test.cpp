// The credits read at every moment: the demo is run twice over the credits, headless,
// once with the shipped message and once with its lines blanked (a data folder like
// the build's with an empty message.txt of as many lines), and every line in the
// middle half of each frame holds at least 4.5:1 against the pixels round its glyphs:
// at 640x480 every 0.75 s, and at 1920x1080 (the text is laid out anew for the size
// and the wide picture shows more of the scene round it) every 1.35 s.
// scripts/credits-contrast.sh makes the same measurement at full frame rate and at
// any size.
#include "built_scene.h"

#include "credit_contrast.h"
#include "engine/platform/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

constexpr float kFrom = 114.5f;      // the credits start
constexpr float kUntil = 160.0f;     // the fade to black starts
// A line rises one line's height in 1.15 s: moments 0.75 s or 1.35 s apart fall at
// every phase of it.
struct Sweep {
    const char* mode;
    float every;
};
constexpr double kLeast = 4.5;       // WCAG AA for text

// A data folder of links to the build's files, with message.txt as given.
std::string dataWithMessage(const ScratchDir& scratch, const std::string& name, const std::string& message)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(scratch.path()) / name;
    fs::create_directories(folder);
    for (const fs::directory_entry& entry : fs::directory_iterator(binaryPath("data"))) {
        if (entry.path().filename() != "message.txt")
            fs::create_symlink(entry.path(), folder / entry.path().filename());
    }
    scratch.write(name + "/message.txt", message);
    return folder.string();
}

std::string shotName(const std::string& folder, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "/%03d.png", index);
    return folder + name;
}

// Runs the demo over the credits, saving a frame every sweep.every seconds into
// folder; the exit status, or -1 when it did not exit.
int runCredits(const Sweep& sweep, const std::string& data, const std::string& folder, int shots)
{
    std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL 240 " +
                          binaryPath("kelvane") + " --data " + data +
                           " --mode " + sweep.mode + " --windowed --frame-step " + std::to_string(sweep.every / 3.0f) + " --start-at " + std::to_string(kFrom - 0.5f);
    for (int i = 0; i < shots; i++)
        command += " --shot " + std::to_string(kFrom + i * sweep.every) + "=" + shotName(folder, i);
    command += " --quit-at " + std::to_string(kUntil + 0.1f) + " </dev/null >/dev/null 2>" + folder + "/stderr.txt";
    std::filesystem::create_directories(folder);
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void expectEveryLineReads(const Sweep& sweep)
{
    const std::string message = readFile(binaryPath("data/message.txt"));
    ASSERT_FALSE(message.empty()) << "no message.txt in the build's data";
    ScratchDir scratch;
    const std::string shown = dataWithMessage(scratch, "shown", message);
    const std::string blanked =
        dataWithMessage(scratch, "blanked", std::string(static_cast<size_t>(std::count(message.begin(), message.end(), '\n')), '\n'));
    const int shots = static_cast<int>((kUntil - kFrom) / sweep.every);
    int shownStatus = -1, blankedStatus = -1;
    std::thread other([&] { blankedStatus = runCredits(sweep, blanked, scratch.file("blanked-frames"), shots); });
    shownStatus = runCredits(sweep, shown, scratch.file("shown-frames"), shots);
    other.join();
    ASSERT_EQ(shownStatus, 0) << readFile(scratch.file("shown-frames/stderr.txt"));
    ASSERT_EQ(blankedStatus, 0) << readFile(scratch.file("blanked-frames/stderr.txt"));

    double lowest = 1e9;
    float lowestAt = 0.0f;
    int counted = 0;
    for (int i = 0; i < shots; i++) {
        const float at = kFrom + i * sweep.every;
        RgbaImage withText, without;
        ASSERT_TRUE(readPng(shotName(scratch.file("shown-frames"), i), withText)) << "no frame at " << at << " s";
        ASSERT_TRUE(readPng(shotName(scratch.file("blanked-frames"), i), without)) << "no frame at " << at << " s";
        std::vector<credit_contrast::Line> lines;
        std::string error;
        ASSERT_TRUE(credit_contrast::measure(withText, without, credit_contrast::Options::forHeight(withText.height),
                                             lines, error))
            << error;
        for (const credit_contrast::Line& line : lines) {
            if (!line.counted)
                continue;
            counted++;
            EXPECT_GE(line.ratio, kLeast) << "at " << at << " s the line on rows " << line.top << "-" << line.bottom
                                          << " reads " << line.ratio << ":1 (glyphs " << line.glyph << ", round them "
                                          << line.around << ")";
            if (line.ratio < lowest)
                lowest = line.ratio, lowestAt = at;
        }
    }
    // The lines were found at all: about three in the middle half, most of the time.
    EXPECT_GT(counted, shots) << "hardly any credits line found in the middle of the picture";
    std::printf("%s: lowest contrast %.2f:1 at %.1f s over %d lines\n", sweep.mode, lowest, lowestAt, counted);
}

TEST(CreditsContrast, EveryLineInTheMiddleReadsAtEveryMomentAt640x480)
{
    expectEveryLineReads({"640x480", 0.75f});
}

TEST(CreditsContrast, EveryLineInTheMiddleReadsAtEveryMomentAt1920x1080)
{
    expectEveryLineReads({"1920x1080", 1.35f});
}

}  // namespace
