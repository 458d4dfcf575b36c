// The demo program end to end over data folders: the whole show running to its end
// by itself, every failure of the loading step with its text and exit code, broken
// configuration files that never crash it, and the fonts found beside the program.
#include "engine/platform/png_image.h"
#include "show_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using show_test::DataCopy;
using show_test::Ink;
using show_test::inkIn;
using show_test::ProgramRun;
using show_test::runProgram;
using testing_support::binaryPath;
using testing_support::ScratchDir;

namespace {

const std::string kQuick = "--mode 640x480 --windowed --frame-step 0.25 --quit-at 1 ";

std::string demo() { return binaryPath("kelvane"); }

}  // namespace

TEST(DemoProgram, RunsToTheEndByItself)
{
    ScratchDir out;
    const ProgramRun r = runProgram(demo(), "--mode 640x480 --windowed --frame-step 0.25 --data " +
                                                show_test::fixtureData() + " --shot 10=" + out.file("a.png") +
                                                " --shot 120=" + out.file("b.png") + " --shot 165=" + out.file("c.png"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RgbaImage a, b, c;
    ASSERT_TRUE(readPng(out.file("a.png"), a));
    ASSERT_TRUE(readPng(out.file("b.png"), b));
    ASSERT_TRUE(readPng(out.file("c.png"), c));

    // 10 s: the scene, lit. 120 s: the credits rising in the middle band, in grey
    // (white at most 0.7 opaque). 165 s: black but for the greeting in the middle.
    EXPECT_GT(inkIn(a, 40).count, 640 * 480 / 4);
    const Ink top = inkIn(c, 0, 0, 640, 180, 0), bottom = inkIn(c, 0, 300, 640, 480, 0);
    EXPECT_EQ(top.count + bottom.count, 0);
    const Ink greeting = inkIn(c, 0, 180, 640, 300, 100);
    EXPECT_GT(greeting.count, 500);
    EXPECT_NEAR(greeting.centreX(), 320.0, 6.0);
    EXPECT_GT(inkIn(b, 0, 0, 640, 480, 100).count, inkIn(a, 0, 0, 640, 480, 100).count);
}

// A shot at the very time the show starts from is the show's first picture, not the
// loading screen presented while it got there.
TEST(DemoProgram, AShotAtTheStartTimeIsOfTheShow)
{
    ScratchDir out;
    const ProgramRun r = runProgram(demo(), "--mode 640x480 --windowed --frame-step 0.25 --data " +
                                                show_test::fixtureData() + " --start-at 10 --shot 10=" +
                                                out.file("start.png") + " --quit-at 10.5");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    RgbaImage start;
    ASSERT_TRUE(readPng(out.file("start.png"), start));
    EXPECT_GT(inkIn(start, 40).count, 640 * 480 / 4);
}

TEST(DemoProgram, LoadingFailures)
{
    // A file the show cannot do without fails the program (-1: status 255) with the
    // message box's text and, on stderr, the file, the line and why; one it can do
    // without is said on stderr and the show runs.
    struct Case {
        const char* name;
        const char* remove;         // data file taken away
        const char* replace;        // data file replaced...
        std::string bytes;          // ...by these
        int exitCode;
        const char* box;            // the message box's text; "" for none (nothing with "Error" then)
        const char* why;            // on stderr too; "" for nothing to say
    };
    const Case cases[] = {
        {"no scene", "gfx/bola7_copito.ase", nullptr, "", 255, "Error loading bola7_copito.ase", "cannot open the file"},
        {"broken scene", nullptr, "gfx/bola7_copito.ase", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX -4",
         255, "Error loading bola7_copito.ase", "bola7_copito.ase:4"},
        {"scene that is not one", nullptr, "gfx/bola7_copito.ase", "\x89PNG\r\n\x1a\n", 255,
         "Error loading bola7_copito.ase", "bola7_copito.ase"},
        {"scene whose bitmap is missing", nullptr, "gfx/bola7_copito.ase",
         "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"nieve.jpg\"\n}\n}\n}\n", 255,
         "Error loading bola7_copito.ase",
         "kelvane: gfx\\bola7_copito.ase:5: cannot load the bitmap \"nieve.jpg\" (gfx\\nieve.jpg: file not found)"},
        {"no camera script", "yvo.script", nullptr, "", 255, "Error loading yvo.script", "kelvane: yvo.script: cannot be read"},
        {"no scroller.cfg", "scroller.cfg", nullptr, "", 255, "Error loading scroller", "kelvane: scroller.cfg: cannot be read"},
        {"no message.txt", "message.txt", nullptr, "", 255, "Error loading scroller", "kelvane: message.txt: cannot be read"},
        {"empty scroller.cfg", nullptr, "scroller.cfg", "", 255, "Error loading scroller", "scroller.cfg: is empty"},
        {"truncated scroller.cfg", nullptr, "scroller.cfg", "Open Sans\r\n3", 255, "Error loading scroller",
         "scroller.cfg:2: the speed and the start time are missing"},
        {"scroller.cfg without line ends", nullptr, "scroller.cfg", "Open Sans 32 0.16 114.5", 255,
         "Error loading scroller", "scroller.cfg:1: the face name has no line end"},
        {"scroller.cfg size not a number", nullptr, "scroller.cfg", "Open Sans\r\nbig\r\n0.16\r\n114.5\r\n", 255,
         "Error loading scroller", "scroller.cfg:2: the font size 'big' is not a whole number"},
        {"scroller.cfg over-long", nullptr, "scroller.cfg", std::string(5000, 'x'), 255, "Error loading scroller",
         "scroller.cfg:1"},
        {"scroller.cfg speed and time not numbers", nullptr, "scroller.cfg", "Open Sans\r\n32\r\nfast\r\nlater\r\n", 255,
         "Error loading scroller", "scroller.cfg:3: the speed 'fast' is not a number"},
        {"scroller.cfg speed NaN: frozen credits", nullptr, "scroller.cfg", "Open Sans\r\n32\r\nnan\r\n114.5\r\n", 255,
         "Error loading scroller", "scroller.cfg:3: the speed 'nan' is not above 0"},
        {"scroller.cfg binary", nullptr, "scroller.cfg", std::string("\0\1\2\3\r\n\r\n", 8), 255, "Error loading scroller",
         "scroller.cfg"},
        {"empty message.txt", nullptr, "message.txt", "", 0, "", ""},
        {"message.txt without line ends, over-long", nullptr, "message.txt", std::string(100000, 'W'), 0, "", ""},
        {"message.txt of line feeds only", nullptr, "message.txt", std::string(5000, '\n'), 0, "", ""},
        {"message.txt binary", nullptr, "message.txt", std::string("\xff\0\x80\n\x01\x02\r\n\x7f", 10), 0, "", ""},
        {"no snow.cfg", "snow.cfg", nullptr, "", 0, "", "snow.cfg: cannot be read (file not found); the snow starts at 19.5 s"},
        {"empty snow.cfg", nullptr, "snow.cfg", "", 0, "", "snow.cfg:1: holds no time in seconds; the snow starts at 19.5 s"},
        {"snow.cfg not a number", nullptr, "snow.cfg", "soon", 0, "", "snow.cfg:1: 'soon' is not a time in seconds"},
        {"snow.cfg NaN", nullptr, "snow.cfg", "nan\n", 0, "", "snow.cfg:1: 'nan' is not a time from 0 to 3600 seconds"},
        {"snow.cfg over-long", nullptr, "snow.cfg", std::string(10000, '9'), 0, "", "is not a time from 0 to 3600"},
        {"camera script with a typo", nullptr, "yvo.script", "setCamera(\"Camera01\");\nwiat(100);\n", 0, "",
         "kelvane: yvo.script:2: unknown function 'wiat'"},
        {"camera script naming no camera of the scene", nullptr, "yvo.script", "setCamera(\"Camera10\");\n", 0, "",
         "kelvane: yvo.script:1: the scene has no camera 'Camera10'"},
        {"no figure script", "snowman.script", nullptr, "", 0, "", "kelvane: snowman.script: cannot be read"},
        {"figure script with a typo", nullptr, "snowwoman.script", "1 start\n2 wlak_speed 100\n", 0, "",
         "kelvane: snowwoman.script:2: unknown keyword 'wlak_speed', skipped without arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataCopy data;
        if (c.remove)
            data.remove(c.remove);
        if (c.replace)
            data.replace(c.replace, c.bytes);
        const ProgramRun r = runProgram(demo(), kQuick + "--data " + data.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (*c.box)
            EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
        if (*c.why)
            EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
}

TEST(DemoProgram, FontsFromTheWorkingDirectoryOrBesideTheProgram)
{
    // Started elsewhere, the program finds its fonts beside itself.
    ScratchDir elsewhere;
    ProgramRun r = runProgram(demo(), kQuick + "--data " + show_test::fixtureData(), elsewhere.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;

    // A copy of the program without fonts beside it, started where there are none:
    // the credits cannot load their font, and the program fails with the message.
    ScratchDir alone;
    std::filesystem::copy_file(demo(), alone.file("kelvane"));
    r = runProgram(alone.file("kelvane"), kQuick + "--data " + show_test::fixtureData(), alone.path());
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_NE(r.err.find("Error loading scroller"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("scroller_font.ttf: the font 'Open Sans' cannot be made from it"), std::string::npos) << r.err;

    // The same copy started from a folder that holds the fonts runs.
    std::filesystem::copy_file(binaryPath("Evita.ttf"), elsewhere.file("Evita.ttf"));
    std::filesystem::copy_file(binaryPath("scroller_font.ttf"), elsewhere.file("scroller_font.ttf"));
    r = runProgram(alone.file("kelvane"), kQuick + "--data " + show_test::fixtureData(), elsewhere.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}
