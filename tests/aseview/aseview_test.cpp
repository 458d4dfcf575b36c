// aseview on the files people point it at: bitmaps that cannot be found or decoded
// are shown as a checkerboard and named once on stderr with file and line, --strict
// refuses them as the engine does; cameras follow their sampled tracks. Each run is
// bounded by timeout.
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"
#include "support/image_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using testing_support::ScratchDir;

namespace {

struct ViewerRun {
    int status;
    std::string out, err;
};

// aseview with `arguments` (already quoted), in `directory`.
ViewerRun aseview(const ScratchDir& dir, const std::string& arguments)
{
    const std::string command = "cd \"" + dir.path() + "\" && SDL_VIDEODRIVER=offscreen timeout -s KILL 60 \"" +
                                testing_support::binaryPath("tools/aseview/aseview") + "\" " + arguments +
                                " > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    ViewerRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = testing_support::readFile(dir.file("out.txt"));
    run.err = testing_support::readFile(dir.file("err.txt"));
    return run;
}

const char* const kScene =
    "*3DSMAX_ASCIIEXPORT\t200\n"
    "*MATERIAL_LIST {\n"
    "\t*MATERIAL_COUNT 4\n"
    "\t*MATERIAL 0 {\n"
    "\t\t*MAP_DIFFUSE {\n"
    "\t\t\t*BITMAP \"nothere.png\"\n"             // line 6
    "\t\t}\n"
    "\t}\n"
    "\t*MATERIAL 1 {\n"
    "\t\t*MAP_DIFFUSE {\n"
    "\t\t\t*BITMAP \"C:\\maps\\wood.jpg\"\n"      // line 11
    "\t\t}\n"
    "\t}\n"
    "\t*MATERIAL 2 {\n"
    "\t\t*MAP_DIFFUSE {\n"
    "\t\t\t*BITMAP \"broken.bmp\"\n"              // line 16
    "\t\t}\n"
    "\t}\n"
    "\t*MATERIAL 3 {\n"
    "\t\t*MAP_DIFFUSE {\n"
    "\t\t\t*BITMAP \"nothere.png\"\n"             // the same bitmap again
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "*GEOMOBJECT {\n"
    "\t*NODE_NAME \"Box\"\n"
    "\t*MESH {\n"
    "\t\t*MESH_NUMVERTEX 3\n"
    "\t\t*MESH_NUMFACES 1\n"
    "\t\t*MESH_VERTEX_LIST {\n"
    "\t\t\t*MESH_VERTEX 0 0 0 0\n"
    "\t\t\t*MESH_VERTEX 1 1 0 0\n"
    "\t\t\t*MESH_VERTEX 2 0 1 0\n"
    "\t\t}\n"
    "\t\t*MESH_FACE_LIST {\n"
    "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2\n"
    "\t\t}\n"
    "\t}\n"
    "\t*MATERIAL_REF 0\n"
    "}\n";

}  // namespace

TEST(Aseview, MissingBitmapsAreShownAsACheckerboardAndNamedOnce)
{
    ScratchDir dir;
    dir.write("scene.ase", kScene);
    dir.write("broken.bmp", "BM" + std::string(60, '\0'));     // a BMP header that names no image
    const ViewerRun run = aseview(dir, "scene.ase --info");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "scene.ase:6: bitmap nothere.png not found, shown as a checkerboard\n"
              "scene.ase:11: bitmap C:\\maps\\wood.jpg not found, shown as a checkerboard\n"
              "scene.ase:16: bitmap broken.bmp not found, shown as a checkerboard (broken.bmp: not a JPEG (JFIF), PNG, "
              "BMP or TGA image)\n");
    EXPECT_EQ(run.out.rfind("materials: 4\nsubmaterials: 0\nmeshes: 1\n", 0), 0u) << run.out;

    // "./scene.ase" is the same scene with the same bitmaps.
    const ViewerRun dotted = aseview(dir, "./scene.ase --info");
    EXPECT_EQ(dotted.status, 0);
    EXPECT_NE(dotted.err.find("./scene.ase:6: bitmap nothere.png not found"), std::string::npos) << dotted.err;
    EXPECT_EQ(dotted.out, run.out);

    // --strict: the engine's own behaviour, the load fails at the first.
    const ViewerRun strict = aseview(dir, "scene.ase --strict --info");
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "aseview: scene.ase:6: cannot load the bitmap \"nothere.png\" (nothere.png: file not found)\n");
    EXPECT_EQ(strict.out, "");

    // With the bitmaps there, they load and nothing is said.
    const auto colours = [](int x, int y) { return testing_support::quadrantColour(x, y, 8, 8); };
    dir.write("nothere.png", testing_support::encodePng(8, 8, colours));
    dir.write("broken.bmp", testing_support::encodeBmp(8, 8, colours));
    std::string scene = kScene;
    scene.replace(scene.find("C:\\maps\\wood.jpg"), 16, "nothere.png");
    dir.write("scene.ase", scene);
    const ViewerRun found = aseview(dir, "scene.ase --strict --info");
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err, "");
    EXPECT_EQ(found.out, run.out);
}

// The real export whose PNG is not shipped opens with a magenta checkerboard.
TEST(Aseview, UvTransformSampleOpensWithACheckerboard)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    ScratchDir dir;
    const std::string sample = testing_support::sharedPath("ase-samples/UVTransform_Normal.ASE");
    const ViewerRun run = aseview(dir, "\"" + sample + "\" --size 320x240 --png shot.png");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, sample + ":34: bitmap ..\\..\\3DS\\UVTransformTest\\UVTransformTestImg.png not found, shown as a "
                                "checkerboard\n");
    RgbaImage image;
    ASSERT_TRUE(readPng(dir.file("shot.png"), image));
    int magenta = 0, dark = 0;
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const uint8_t* p = image.at(x, y);
            magenta += p[0] > 60 && p[2] > 60 && p[1] < p[0] / 3;
            dark += p[0] > 8 && p[0] < 40 && p[1] > 8 && std::abs(p[0] - p[1]) < 6;
        }
    }
    EXPECT_GT(magenta, 1000);       // the light squares
    EXPECT_GT(dark, 1000);          // and the dark ones between them
    const ViewerRun strict = aseview(dir, "\"" + sample + "\" --strict --info");
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find(":34: cannot load the bitmap"), std::string::npos) << strict.err;
}

// The real export of a target camera that rises and pitches down towards its box in
// the first second: the viewer follows the camera's sampled tracks, so the box sinks
// from the top of the picture towards its middle.
TEST(Aseview, CameraFollowsItsSampledTracks)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    ScratchDir dir;
    const std::string sample = testing_support::sharedPath("ase-samples/TargetCameraAnim.ase");
    // Height of the lit pixels' centre, as a fraction of the picture from its top.
    const auto boxHeight = [&](const char* time) {
        const ViewerRun run =
            aseview(dir, "\"" + sample + "\" --time " + time + " --size 240x180 --png shot.png");
        EXPECT_EQ(run.status, 0) << run.err;
        RgbaImage image;
        if (!readPng(dir.file("shot.png"), image))
            return -1.0;
        double sum = 0;
        int lit = 0;
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                const uint8_t* p = image.at(x, y);
                if (p[0] + p[1] + p[2] > 40) {
                    sum += y;
                    lit++;
                }
            }
        }
        return lit > 500 ? sum / lit / image.height : -1.0;
    };
    const double start = boxHeight("0"), later = boxHeight("1");
    ASSERT_GT(start, 0.0);
    ASSERT_GT(later, 0.0);
    EXPECT_LT(start, 0.35);
    EXPECT_GT(later - start, 0.15) << "at 0 s " << start << ", at 1 s " << later;
}

// --strict is the engine's load: it saves the bytes the engine saves (where the
// viewer's own load keeps the sampled tracks), and shows the scene without the
// viewer's headlight (this one has no light of its own and no ambient light: black).
TEST(Aseview, StrictSavesAndShowsWhatTheEngineLoads)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    ScratchDir dir;
    const std::string sample = testing_support::sharedPath("ase-samples/TargetCameraAnim.ase");
    vfs_init(nullptr, VFS_PLAIN);
    {
        Scene engine;
        ASSERT_TRUE(engine.load(sample.c_str())) << engine.lastError();
        ASSERT_TRUE(engine.save(dir.file("engine.q7x").c_str()));
    }
    vfs_shutdown();
    for (const char* options : {"--strict --save strict.q7x", "--save viewer.q7x"}) {
        const ViewerRun run = aseview(dir, "\"" + sample + "\" " + options);
        EXPECT_EQ(run.status, 0) << options << ": " << run.err;
    }
    const std::string engine = testing_support::readFile(dir.file("engine.q7x"));
    EXPECT_EQ(testing_support::readFile(dir.file("strict.q7x")), engine);
    EXPECT_NE(testing_support::readFile(dir.file("viewer.q7x")), engine);

    const auto litPixels = [&](const char* options) {
        const ViewerRun run = aseview(dir, "\"" + sample + "\" " + options + " --size 160x120 --png shot.png");
        EXPECT_EQ(run.status, 0) << run.err;
        RgbaImage image;
        if (!readPng(dir.file("shot.png"), image))
            return -1;
        int lit = 0;
        for (size_t i = 0; i + 3 < image.pixels.size(); i += 4)
            lit += image.pixels[i] + image.pixels[i + 1] + image.pixels[i + 2] > 30;
        return lit;
    };
    EXPECT_EQ(litPixels("--strict"), 0);
    EXPECT_GT(litPixels(""), 1000);
}

// --msaa: the same picture with four samples a pixel differs along the edges of the
// geometry (and only a little elsewhere); a count that is not 0, 2, 4 or 8 is refused.
TEST(Aseview, MultisampledPictures)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    ScratchDir dir;
    const std::string sample = "\"" + testing_support::sharedPath("ase-samples/UVTransform_Normal.ASE") + "\"";
    RgbaImage pictures[2];
    for (int i = 0; i < 2; i++) {
        const std::string png = "msaa" + std::to_string(i) + ".png";
        const ViewerRun run = aseview(dir, sample + " --size 160x120 --msaa " + (i ? "4" : "0") + " --png " + png);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(readPng(dir.file(png), pictures[i]));
    }
    ASSERT_EQ(pictures[0].pixels.size(), pictures[1].pixels.size());
    int differing = 0;
    for (size_t i = 0; i < pictures[0].pixels.size(); i += 4)
        differing += pictures[0].pixels[i] != pictures[1].pixels[i] || pictures[0].pixels[i + 1] != pictures[1].pixels[i + 1];
    EXPECT_GT(differing, 20);
    EXPECT_LT(differing, 160 * 120 / 4);
    EXPECT_EQ(aseview(dir, sample + " --msaa 3 --png x.png").status, 2);
}
