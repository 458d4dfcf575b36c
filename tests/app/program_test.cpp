// The demo program run end to end, headless, as people and CI run it.
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

// A small data folder holding every name the Demo loads.
std::string fixtureData() { return "--data " + testing_support::sourcePath("tests/fixtures/show/data") + " "; }

// The starting -1000 lies outside what an exit status can be, so a run that a signal ended fails
// any check of its exit code.
struct ProgramRun {
    int exitCode = -1000;       // the process's exit status, 0..255
    std::string err;
};

// Runs a program of the build with a hard time limit; stderr is captured.
ProgramRun run(const std::string& program, const std::string& arguments, const std::string& environment = "")
{
    ScratchDir scratch;
    const std::string errFile = scratch.file("stderr.txt");
    // env applies assignments from left to right, so environment, placed after the defaults, can
    // replace them: SDL_VIDEODRIVER=no-such-driver wins over offscreen. A run killed at the 120
    // second limit matches none of the exit codes expected here. The shell splits arguments into
    // words, so paths in it must not hold spaces.
    const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + environment +
                                " timeout -s KILL 120 " + binaryPath(program) + " " + arguments + " </dev/null >/dev/null 2>" +
                                errFile;
    const int status = std::system(command.c_str());
    ProgramRun r;
    // std::system gives a wait status, not the exit code. Only the low 8 bits of a code come
    // through, so a program that exits with -1 reads as 255.
    if (WIFEXITED(status))
        r.exitCode = WEXITSTATUS(status);
    r.err = readFile(errFile);
    return r;
}

// Counts near-white pixels, those with all three colours above 200. The right and bottom edges are
// left out, so boxes 200 to 320 and 320 to 440 share no column. Nothing clips the box here, so it
// must lie within the image.
int brightPixels(const RgbaImage& image, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (image.at(x, y)[0] > 200 && image.at(x, y)[1] > 200 && image.at(x, y)[2] > 200)
                n++;
    return n;
}

}  // namespace

TEST(Program, RunsHeadlessAndSavesShots)
{
    ScratchDir out;
    // The shot at 0 catches the loading screen and the one at 0.5 a later frame; both come before
    // --quit-at 1, which ends the run.
    const ProgramRun r = run("kelvane", fixtureData() + "--mode 640x480 --windowed --frame-step 0.02 --shot 0=" + out.file("loading.png") +
                                     " --shot 0.5=" + out.file("frame.png") + " --quit-at 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;

    RgbaImage loading, frame;
    ASSERT_TRUE(readPng(out.file("loading.png"), loading));
    ASSERT_TRUE(readPng(out.file("frame.png"), frame));
    EXPECT_EQ(loading.width, 640);
    EXPECT_EQ(loading.height, 480);

    // "Loading..." in white glyphs, centred: as much ink left of the middle as right.
    const int left = brightPixels(loading, 200, 200, 320, 280);
    const int right = brightPixels(loading, 320, 200, 440, 280);
    EXPECT_GT(left, 40);
    EXPECT_GT(right, 40);
    // The allowed difference is a quarter of all the ink, as the glyphs differ in shape: 150 and
    // 90 make 240, so their difference of 60 just passes, while 160 and 80 fail.
    EXPECT_NEAR(left, right, (left + right) / 4);
    // No white at all above y 200 or from 280 down. The strips beside the text, left of 200 and
    // from 440 on, are not looked at.
    EXPECT_EQ(brightPixels(loading, 0, 0, 640, 200), 0);
    EXPECT_EQ(brightPixels(loading, 0, 280, 640, 480), 0);
    EXPECT_EQ(frame.width, 640);
}

TEST(Program, HighResolutionMode)
{
    ScratchDir out;
    const ProgramRun r = run("kelvane", fixtureData() + "--mode 800x600 --windowed --frame-step 0.05 --shot 0.1=" + out.file("hi.png") +
                                     " --quit-at 0.2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RgbaImage image;
    ASSERT_TRUE(readPng(out.file("hi.png"), image));
    // The size of the saved picture shows that the mode reached the rendering, not just the parsed
    // options.
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
}

TEST(Program, FailuresAndUsage)
{
    // Nothing names a display or picks a video driver: SDL would draw offscreen.
    const std::string kNoDisplay = "SDL_VIDEODRIVER= DISPLAY= WAYLAND_DISPLAY= XDG_RUNTIME_DIR=";
    // An empty err is found in any text, so such a row checks the exit code alone.
    struct Case {
        const char* name;
        std::string program, arguments, environment;
        int exitCode;
        const char* err;        // expected in stderr
    };
    // The exit code tells the kind of end: 2 for a refused command line, 255 for a start that
    // failed on the data or the window, 1 for no display to show on or a shot that cannot be
    // written, 0 for a normal end. Having no display is an error only for a run without --quit-at,
    // which would go on unseen.
    const Case cases[] = {
        {"no archive in the executable", "kelvane-bare", "--mode 640x480 --windowed --quit-at 0", "", 255,
         "Error starting virtual fat system"},
        {"missing data folder", "kelvane", "--mode 640x480 --windowed --data /nonexistent/kelvane --quit-at 0", "", 255,
         "Error starting virtual fat system"},
        {"no archive: why", "kelvane-bare", "--mode 640x480 --windowed --quit-at 0", "", 255, "no archive trailer"},
        {"no window can open", "kelvane", "--mode 640x480 --windowed --quit-at 0", "SDL_VIDEODRIVER=no-such-driver", 255,
         "Unable to start viewport"},
        {"unknown option", "kelvane", "--bogus", "", 2, "unknown option --bogus"},
        {"bad mode", "kelvane", "--mode 1024by768", "", 2, "unknown mode"},
        {"mode out of range", "kelvane", "--mode 4000x3000", "", 2, "out of range"},
        {"missing value", "kelvane", "--shot", "", 2, "needs a value"},
        {"bad shot", "kelvane", "--shot 1", "", 2, "bad shot"},
        {"frame step that rounds to zero", "kelvane", "--frame-step 1e-300", "", 2, "bad frame step"},
        {"frame step not a number", "kelvane", "--frame-step nan", "", 2, "bad frame step"},
        {"infinite quit time", "kelvane", "--quit-at inf", "", 2, "bad quit time"},
        {"quit time beyond a float", "kelvane", "--quit-at 1e39", "", 2, "bad quit time"},
        {"infinite shot time", "kelvane", "--shot inf=x.png", "", 2, "bad shot"},
        {"one line and where to look after a bad value", "kelvane", "--quit-at -1", "", 2,
         "kelvane: bad quit time '-1' (demo seconds, 0 or more)\nTry 'kelvane --help' for more information.\n"},
        {"a usage error is no usage text", "kelvane", "--bogus", "", 2, "kelvane: unknown option --bogus\nTry"},
        {"help", "kelvane", "--help", "", 0, ""},
        {"no display and nothing to end the run", "kelvane", "--mode 640x480 --windowed", kNoDisplay, 1,
         "kelvane: no display to show on"},
        {"no display, a run that ends by itself", "kelvane", fixtureData() + "--mode 640x480 --windowed --quit-at 0",
         kNoDisplay, 0, ""},
        {"a shot that cannot be written", "kelvane",
         fixtureData() + "--mode 320x240 --windowed --frame-step 0.1 --shot 0=/no/such/folder/x.png --quit-at 0.2", "", 1,
         "cannot write /no/such/folder/x.png"},
        {"samples not a power of two", "kelvane", "--msaa 3", "", 2, "bad --msaa '3'"},
        {"too many samples", "kelvane", "--msaa 16", "", 2, "bad --msaa '16'"},
        {"unknown preset", "kelvane", "--record x.mp4 --preset quick", "", 2, "unknown --preset 'quick'"},
        {"quality without a recording", "kelvane", "--crf 20", "", 2, "--crf is about the video"},
        {"quality beyond H.264's", "kelvane", "--record x.mp4 --crf 60", "", 2, "out of range for MP4"},
        {"a preset for VP9", "kelvane", "--record x.webm --preset fast", "", 2, "a preset is H.264's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun r = run(c.program, c.arguments, c.environment);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// The demo with an archive of a complete data folder (the tests' stand-in show and the
// built music), cut inside the music's data and the trailer put back: the archive
// starts, but the camera script, packed after the music, is lost with the rest of the
// cut; the show cannot run without it, and stderr names the file that failed.
TEST(Program, NamesADamagedDataFile)
{
    ScratchDir packed;
    std::filesystem::copy(testing_support::sourcePath("tests/fixtures/show/data"), packed.file("data"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(packed.file("data/sound"));
    std::filesystem::copy_file(binaryPath("data/sound/yvo.it"), packed.file("data/sound/yvo.it"));
    // A copy is packed, so the bare program in the build, which other tests run, stays without an
    // archive.
    std::filesystem::copy_file(binaryPath("kelvane-bare"), packed.file("kelvane"));
    const std::string pack = binaryPath("tools/vfspack/vfspack") + " --quiet append " + packed.file("kelvane") + " " +
                             packed.file("data");
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const std::string program = readFile(packed.file("kelvane"));
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(vfs_init(packed.file("kelvane").c_str(), 0));
    uint32_t dataOffset = 0, size = 0;
    // Returning true goes on to the next entry and false ends the walk, here at the music. Its
    // place is copied out because it is needed after vfs_shutdown().
    vfs_walk([&](const VfsEntryInfo& entry) {
        if (std::string(entry.name) != "yvo.it")
            return true;
        dataOffset = entry.dataOffset;
        size = entry.size;
        return false;
    });
    vfs_shutdown();
    // size is still 0 if the walk met no music, so this check covers that too.
    ASSERT_GT(size, 2u) << "no sound\\yvo.it in the archive";
    // Keeps the file up to half the music, then its last VFS_TRAILER_SIZE bytes. With dataOffset
    // 1000 and size 600, bytes 0 to 1299 stay and the trailer follows directly.
    const std::string cut = program.substr(0, dataOffset + size / 2) + program.substr(program.size() - VFS_TRAILER_SIZE);
    ScratchDir scratch;
    const std::string path = scratch.write("kelvane-cut", cut);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);

    // Leak checking stays on: the program carries the third-party suppressions.
    const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "timeout -s KILL 120 " + path +
                                " --mode 640x480 --windowed --frame-step 0.05 --quit-at 0.1 </dev/null >/dev/null 2>" +
                                scratch.file("stderr.txt");
    // run() would look for the program in the build folder, so the command is put together here.
    // It has no --data, which leaves the program to read the archive cut above.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string err = readFile(scratch.file("stderr.txt"));
    EXPECT_NE(err.find("kelvane: yvo.script: cannot be read (an archive entry cannot be read or is broken)"),
              std::string::npos) << err;
    EXPECT_NE(err.find("Error loading yvo.script"), std::string::npos) << err;
}
