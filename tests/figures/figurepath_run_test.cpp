// figurepath run end to end: its refusals (what is a usage error, what a failure),
// the script lines it names, and what its plot frames.
#include "engine/platform/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using testing_support::binaryPath;
using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::sourcePath;

namespace {

// A status of -1 matches none of the exit statuses the tests expect, so a run that did not end by
// exiting cannot pass for a refusal.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool through the shell, so the arguments are split at spaces and any quoting is up to
// the caller. Input comes from /dev/null and a minute is the limit, so a tool that waits or hangs
// cannot stall the suite. Both streams go to files and are read back once the tool has ended.
ToolRun figurepath(const std::string& arguments)
{
    ScratchDir scratch;
    const std::string command = "timeout -s KILL 60 " +
                                binaryPath("tools/figurepath/figurepath") + " " + arguments + " </dev/null >" +
                                scratch.file("out") + " 2>" + scratch.file("err");
    const int status = std::system(command.c_str());
    ToolRun run;
    // The exit status means something only after a normal exit; after a signal the -1 stays.
    if (WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFile(scratch.file("out"));
    run.err = readFile(scratch.file("err"));
    return run;
}

const std::string kYard = sourcePath("tests/fixtures/figures/yard.ase");
const std::string kWalk = sourcePath("tests/fixtures/figures/walk.script");

}  // namespace

TEST(Figurepath, RefusesWithAReason)
{
    ScratchDir scratch;
    // Writing a file below it makes folder.script a directory, which one case then passes as its
    // script.
    scratch.write("folder.script/x", "");
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* err;
    };
    // Status 2 is for a command line that cannot be used, 1 for files that cannot be read. The two
    // cases without --body fix the order of the checks: a script that does not exist fails with 1
    // as missing, and only one that is there leads to the request for --body with 2.
    const Case cases[] = {
        {"missing script", "--body Body " + kYard + " missing.script", 1, "missing.script: cannot open the script"},
        {"missing script, no --body", kYard + " missing.script", 1, "cannot open the script: No such file"},
        {"a folder as script", "--body Body " + kYard + " " + scratch.file("folder.script"), 1, "a folder, not a script"},
        {"missing scene", "--body Body missing.ase " + kWalk, 1, "missing.ase"},
        {"custom script without --body", kYard + " " + kWalk, 2, "not a demo figure's script: give --body"},
        {"no time step", "--step 0 --body Body " + kYard + " " + kWalk, 2, "--step: \"0\" is not a number"},
        {"span backwards", "--from 10 --to 5 --body Body " + kYard + " " + kWalk, 2, "--from 10 is after --to 5"},
        {"nothing", "", 2, "no scene given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = figurepath(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // The reason has to stand alone, without the usage text around it, even when the status is
        // 2.
        EXPECT_EQ(run.err.find("Usage:"), std::string::npos) << run.err;
    }
}

// A script that goes wrong halfway runs what it read, and says where reading went
// wrong: FILE:LINE on stderr.
TEST(Figurepath, NamesTheScriptLineReadingStopsAt)
{
    ScratchDir scratch;
    const std::string script = scratch.write("typo.script", "1 start\n1.5 walking on\n3 turn lft 90\n4 walk_speed 100\n");
    const ToolRun run = figurepath("--body Body --parts Hat,Nose --door Door " + kYard + " " + script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(script + ":3: "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("walking"), std::string::npos);

    // The same options with a sound script leave stderr empty, so the message above comes from the
    // typo and not from the scene or the options.
    const ToolRun clean = figurepath("--body Body --parts Hat,Nose --door Door " + kYard + " " + kWalk);
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
}

// The plot frames the figure's path and the yard about it: a mesh far out (hills,
// a sky) neither shrinks the path to a dot nor covers it.
TEST(Figurepath, PlotFramesThePaths)
{
    ScratchDir scratch;
    std::string scene = readFile(kYard);
    ASSERT_FALSE(scene.empty());
    const std::string hills =
        "*GEOMOBJECT {\n\t*NODE_NAME \"Hills\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"Hills\"\n\t\t*TM_POS 0 0 0\n\t}\n"
        "\t*MESH {\n\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 4\n\t\t*MESH_NUMFACES 2\n\t\t*MESH_VERTEX_LIST {\n"
        "\t\t\t*MESH_VERTEX 0 15000 -20000 -100\n\t\t\t*MESH_VERTEX 1 20000 -20000 300\n"
        "\t\t\t*MESH_VERTEX 2 20000 20000 300\n\t\t\t*MESH_VERTEX 3 15000 20000 -100\n\t\t}\n"
        "\t\t*MESH_FACE_LIST {\n"
        "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
        "\t\t\t*MESH_FACE 1: A: 2 B: 3 C: 0 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n\t\t}\n\t}\n}\n";
    // The hills go in ahead of the first camera, at the top level of the scene. If the yard had no
    // camera, find would give npos and insert would throw.
    scene.insert(scene.find("*CAMERAOBJECT"), hills);
    const std::string scenePath = scratch.write("hills.ase", scene);
    const std::string png = scratch.file("plot.png");
    const ToolRun run = figurepath("--plot " + png + " --body Body --parts Hat,Nose --door Door " + scenePath + " " + kWalk);
    ASSERT_EQ(run.status, 0) << run.err;

    RgbaImage image;
    ASSERT_TRUE(readPng(png, image));
    // The first figure's path is drawn in orange (255, 150, 40).
    int xMin = image.width, xMax = -1, yMin = image.height, yMax = -1;
    // The box starts inside out, so the first orange pixel sets all four bounds, and an xMax still
    // at -1 means that none was found.
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            if (p[0] == 255 && p[1] == 150 && p[2] == 40) {
                xMin = std::min(xMin, x), xMax = std::max(xMax, x);
                yMin = std::min(yMin, y), yMax = std::max(yMax, y);
            }
        }
    ASSERT_GE(xMax, 0) << "no path in the picture";
    // Only the longer side of the path's box counts, as a path may run mostly along one axis. On a
    // picture 900 pixels wide it must span more than 300. The hills stretch over 40000 units in y,
    // so a frame that took them in would leave a path of 1000 units a fortieth of that.
    EXPECT_GT(std::max(xMax - xMin, yMax - yMin), std::max(image.width, image.height) / 3);
}
