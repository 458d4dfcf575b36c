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

TEST(DemoProgram, LoadingFailures)
{
    struct Case {
        const char* name;
        const char* remove;         // data file taken away
        const char* replace;        // data file replaced...
        std::string bytes;          // ...by these
        int exitCode;
        const char* message;        // on stderr (the message box's text); "" for none
    };
    const Case cases[] = {
        {"no scene", "gfx/bola7_copito.ase", nullptr, "", 255, "Error loading bola7_copito.ase"},
        {"broken scene", nullptr, "gfx/bola7_copito.ase", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX -4",
         255, "Error loading bola7_copito.ase"},
        {"scene that is not one", nullptr, "gfx/bola7_copito.ase", "\x89PNG\r\n\x1a\n", 255,
         "Error loading bola7_copito.ase"},
        {"no scroller.cfg", "scroller.cfg", nullptr, "", 0, "Error loading scroller"},
        {"no message.txt", "message.txt", nullptr, "", 0, "Error loading scroller"},
        {"empty scroller.cfg", nullptr, "scroller.cfg", "", 0, "Error loading scroller"},
        {"truncated scroller.cfg", nullptr, "scroller.cfg", "Open Sans\r\n3", 0, "Error loading scroller"},
        {"scroller.cfg without line ends", nullptr, "scroller.cfg", "Open Sans 32 0.16 114.5", 0,
         "Error loading scroller"},
        {"scroller.cfg size not a number", nullptr, "scroller.cfg", "Open Sans\r\nbig\r\n0.16\r\n114.5\r\n", 0,
         "Error loading scroller"},
        {"scroller.cfg over-long", nullptr, "scroller.cfg", std::string(5000, 'x'), 0, "Error loading scroller"},
        {"scroller.cfg speed and time not numbers", nullptr, "scroller.cfg", "Open Sans\r\n32\r\nfast\r\nlater\r\n", 0,
         ""},
        {"scroller.cfg binary", nullptr, "scroller.cfg", std::string("\0\1\2\3\r\n\r\n", 8), 0, "Error loading scroller"},
        {"empty message.txt", nullptr, "message.txt", "", 0, ""},
        {"message.txt without line ends, over-long", nullptr, "message.txt", std::string(100000, 'W'), 0, ""},
        {"message.txt of line feeds only", nullptr, "message.txt", std::string(5000, '\n'), 0, ""},
        {"message.txt binary", nullptr, "message.txt", std::string("\xff\0\x80\n\x01\x02\r\n\x7f", 10), 0, ""},
        {"no snow.cfg", "snow.cfg", nullptr, "", 0, ""},
        {"empty snow.cfg", nullptr, "snow.cfg", "", 0, ""},
        {"snow.cfg not a number", nullptr, "snow.cfg", "soon", 0, ""},
        {"snow.cfg over-long", nullptr, "snow.cfg", std::string(10000, '9'), 0, ""},
        {"no camera script", "yvo.script", nullptr, "", 0, ""},
        {"no figure scripts", "snowman.script", nullptr, "", 0, ""},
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
        if (*c.message)
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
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
    // the credits cannot load their font, and the program ends with the message.
    ScratchDir alone;
    std::filesystem::copy_file(demo(), alone.file("kelvane"));
    r = runProgram(alone.file("kelvane"), kQuick + "--data " + show_test::fixtureData(), alone.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("Error loading scroller"), std::string::npos) << r.err;

    // The same copy started from a folder that holds the fonts runs.
    std::filesystem::copy_file(binaryPath("Evita.ttf"), elsewhere.file("Evita.ttf"));
    std::filesystem::copy_file(binaryPath("scroller_font.ttf"), elsewhere.file("scroller_font.ttf"));
    r = runProgram(alone.file("kelvane"), kQuick + "--data " + show_test::fixtureData(), elsewhere.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
}
