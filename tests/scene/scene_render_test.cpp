// Scene::render on pixels: the two passes, bounding-volume culling, halos, the
// camera switch from another thread, and a compiled scene that renders the same.
#include "engine/core/time_source.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

using testing_support::HeadlessGl;
using testing_support::ScratchDir;
using testing_support::readFile;
using testing_support::sourcePath;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class SceneRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl_.ok());
        vfs_init(nullptr, VFS_PLAIN);
    }
    void TearDown() override { vfs_shutdown(); }

    RgbaImage draw(Scene& scene)
    {
        glViewport(0, 0, kWidth, kHeight);
        const Colour& bg = scene.background();
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render();
        return gl_.read();
    }

    HeadlessGl gl_{kWidth, kHeight};
};

// Pixel of a world point seen by the fixture's camera (eye on +z at 50, looking at
// the origin, 45 degrees, no viewport: aspect 1). Rows counted from the top.
void project(float x, float y, float z, int* px, int* py)
{
    const float half = (50.0f - z) * std::tan(22.5f * 3.1415927f / 180.0f);
    *px = static_cast<int>((x / half + 1.0f) * 0.5f * kWidth);
    *py = static_cast<int>((1.0f - y / half) * 0.5f * kHeight);
}

void expectPixel(const RgbaImage& image, float x, float y, float z, int r, int g, int b, const char* what)
{
    int px, py;
    project(x, y, z, &px, &py);
    const uint8_t* p = image.at(px, py);
    EXPECT_NEAR(p[0], r, 3) << what << " at " << px << "," << py;
    EXPECT_NEAR(p[1], g, 3) << what << " at " << px << "," << py;
    EXPECT_NEAR(p[2], b, 3) << what << " at " << px << "," << py;
}

const int kBg[3] = {26, 51, 77};      // background 0.1, 0.2, 0.3

TEST_F(SceneRender, PassesCullingAndHalos)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/render.ase").c_str())) << scene.lastError();
    const RgbaImage image = draw(scene);
    expectPixel(image, -15, 0, 0, 255, 0, 0, "opaque wall");
    // The transparent glass comes first in the file but is drawn in the second pass,
    // blended over the wall behind it.
    expectPixel(image, -5, 0, 5, 128, 0, 128, "glass over the wall");
    expectPixel(image, 5, 0, 5, 13, 26, 166, "glass over the background");
    // Box's bounding volume lies far off to the right: the box is culled.
    expectPixel(image, 16, 0, 0, kBg[0], kBg[1], kBg[2], "culled box");
    expectPixel(image, -16, 15, 0, 0, 255, 0, "post with its volume in view");
    // The halo: additive, after both passes.
    expectPixel(image, 6, 14, 10, 255, 255, 255, "halo");
    expectPixel(image, 30, -18, 0, kBg[0], kBg[1], kBg[2], "background");

    Mesh* box = scene.findMesh("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    box->setFlag(Mesh::kCullByBoundingVolume, false);
    const RgbaImage unculled = draw(scene);
    expectPixel(unculled, 16, 0, 0, 0, 255, 0, "box without culling");
    EXPECT_TRUE(box->isVisible());
}

// A halo without a bounding volume is drawn when any of it can be in view: left out
// only when the sphere that holds it however it turns lies wholly outside.
TEST_F(SceneRender, HalosWhollyOutOfViewAreLeftOut)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/render.ase").c_str())) << scene.lastError();
    ASSERT_EQ(scene.halos().count(), 1);
    Mesh& spark = *static_cast<Mesh*>(scene.halos().head());
    EXPECT_NEAR(spark.radius(), std::sqrt(8.0f), 1e-4f);       // a 4 x 4 quad about its centre
    const float edge = 40.0f * std::tan(22.5f * 3.1415927f / 180.0f);   // half the view at z 10

    struct Case {
        const char* name;
        float x, y;
        bool visible;
    };
    const Case cases[] = {
        {"in view", 6, 14, true},
        {"far to the right", 200, 0, false},
        {"above, past the top", 0, edge + 4.0f, false},
        {"centre just past the right edge, its glow inside", edge + 1.0f, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        spark.setPosition(Vector3(c.x, c.y, 10.0f));     // its pivot is its centre
        ASSERT_NEAR(spark.centre().x, c.x, 1e-4f);
        const RgbaImage image = draw(scene);
        EXPECT_EQ(spark.isVisible(), c.visible);
        if (c.visible) {
            int px, py;
            project(std::fmin(c.x, edge - 0.5f), c.y, 10.0f, &px, &py);
            EXPECT_GT(image.at(std::min(px, kWidth - 1), py)[0], 200);
        }
    }
}

// A textured quad filling the middle of the view; the bitmap is named as given.
std::string texturedScene(const std::string& bitmap)
{
    return "*3DSMAX_ASCIIEXPORT 200\n"
           "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_SELFILLUM 1.0\n*MAP_DIFFUSE {\n*BITMAP \"" + bitmap + "\"\n}\n}\n}\n"
           "*GEOMOBJECT {\n*NODE_NAME \"Quad\"\n*MESH {\n*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
           "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 -10 -10 0\n*MESH_VERTEX 1 10 -10 0\n*MESH_VERTEX 2 10 10 0\n"
           "*MESH_VERTEX 3 -10 10 0\n}\n"
           "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n*MESH_FACE 1: A: 0 B: 2 C: 3\n}\n"
           "*MESH_NUMTVERTEX 4\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n*MESH_TVERT 2 1 1 0\n"
           "*MESH_TVERT 3 0 1 0\n}\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n*MESH_TFACE 1 0 2 3\n}\n}\n"
           "*MATERIAL_REF 0\n}\n"
           "*CAMERAOBJECT {\n*NODE_NAME \"C\"\n*NODE_TM {\n*NODE_NAME \"C\"\n*TM_POS 0 0 50\n}\n}\n";
}

TEST_F(SceneRender, BitmapsFromTheSceneDirectoryOrTheDataDirectory)
{
    ScratchDir dir;
    const std::string jpeg = readFile(sourcePath("tests/fixtures/scene/tex.jpg"));
    dir.write("scenes/maps/tex.jpg", jpeg);
    dir.write("data/tex.jpg", jpeg);

    // Relative to the scene file's directory, with the modeller's backslash.
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("scenes/a.ase", texturedScene("maps\\tex.jpg")).c_str())) << scene.lastError();
    const RgbaImage image = draw(scene);
    expectPixel(image, 0, 0, 0, 255, 128, 0, "textured quad");

    // A bare name is looked up in the data directory when one is set.
    const std::string bare = dir.write("scenes/b.ase", texturedScene("tex.jpg"));
    Scene missing;
    EXPECT_FALSE(missing.load(bare.c_str()));
    EXPECT_NE(missing.lastError().find("cannot load the bitmap \"tex.jpg\""), std::string::npos) << missing.lastError();
    Scene withData;
    withData.setTextureDirectory((dir.path() + "/data/").c_str());
    EXPECT_TRUE(withData.load(bare.c_str())) << withData.lastError();
}

TEST_F(SceneRender, CompiledSceneRendersTheSamePixels)
{
    ScratchDir dir;
    const std::string compiled = dir.file("render.q7x");
    RgbaImage original;
    {
        Scene scene;
        ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/render.ase").c_str())) << scene.lastError();
        original = draw(scene);
        ASSERT_TRUE(scene.save(compiled.c_str()));
    }
    ASSERT_TRUE(Scene::isCompiledScene(compiled.c_str()));
    Scene scene;
    ASSERT_TRUE(scene.load(compiled.c_str())) << scene.lastError();
    EXPECT_EQ(scene.meshes().count(), 4);
    EXPECT_EQ(scene.halos().count(), 1);
    EXPECT_NE(scene.findMesh("Box"), nullptr);
    const RgbaImage reloaded = draw(scene);
    ASSERT_EQ(reloaded.pixels.size(), original.pixels.size());
    size_t different = 0;
    for (size_t i = 0; i < original.pixels.size(); i++)
        different += original.pixels[i] != reloaded.pixels[i];
    EXPECT_EQ(different, 0u);

    // Saving the reloaded scene gives the same bytes again.
    const std::string again = dir.file("again.q7x");
    ASSERT_TRUE(scene.save(again.c_str()));
    EXPECT_EQ(readFile(again), readFile(compiled));
}

TEST_F(SceneRender, EmptySceneFileLayout)
{
    ScratchDir dir;
    Scene scene;
    scene.setFrameSettings(0, 100, 300, 160);
    const std::string path = dir.file("empty.q7x");
    ASSERT_TRUE(scene.save(path.c_str()));
    const std::string bytes = readFile(path);
    ASSERT_GE(bytes.size(), 60u);
    EXPECT_EQ(bytes.substr(0, 7), "Q7X[3d]");
    EXPECT_EQ(static_cast<uint8_t>(bytes[15]), 44);        // 300: only the low byte
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 160);
    EXPECT_EQ(static_cast<uint8_t>(bytes[17]), 0);
    // Material count 0, render-list count 0, light count 0, camera count 1.
    EXPECT_EQ(bytes.substr(50, 2), std::string("\0\0", 2));
    EXPECT_EQ(bytes.substr(52, 4), std::string("\0\0\0\0", 4));
    EXPECT_EQ(bytes.substr(56, 2), std::string("\0\0", 2));
    EXPECT_EQ(bytes.substr(58, 2), std::string("\1\0", 2));
}

TEST_F(SceneRender, BrokenCompiledFilesAreRefused)
{
    ScratchDir dir;
    std::string bytes;
    {
        Scene scene;
        ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/render.ase").c_str())) << scene.lastError();
        ASSERT_TRUE(scene.save(dir.file("good.q7x").c_str()));
        bytes = readFile(dir.file("good.q7x"));
    }
    // Every truncation inside the standard records fails cleanly.
    int refused = 0, cuts = 0;
    for (size_t cut = 7; cut < bytes.size(); cut += 1 + bytes.size() / 97) {
        const std::string path = dir.write("cut.q7x", bytes.substr(0, cut));
        Scene scene;
        cuts++;
        if (!scene.load(path.c_str())) {
            refused++;
            EXPECT_NE(scene.lastError().find("truncated or broken"), std::string::npos) << scene.lastError();
        }
    }
    EXPECT_EQ(refused, cuts);
    // Cut anywhere inside this engine's extension (names, materials, halos) it is
    // refused too, naming the file; cut where the extension starts it is a file of
    // the standard records alone, which loads.
    const size_t extension = bytes.find("Q7X[ex]");
    ASSERT_NE(extension, std::string::npos);
    for (size_t cut = extension; cut < bytes.size(); cut++) {
        const std::string path = dir.write("cut.q7x", bytes.substr(0, cut));
        Scene scene;
        if (cut == extension) {
            EXPECT_TRUE(scene.load(path.c_str())) << scene.lastError();
            continue;
        }
        EXPECT_FALSE(scene.load(path.c_str())) << cut;
        EXPECT_EQ(scene.lastError().find(path + ": the compiled scene is truncated or broken in its extension"), 0u)
            << scene.lastError();
    }
    {
        Scene scene;
        EXPECT_FALSE(scene.load(dir.write("trailing.q7x", bytes + "Q7X[zz]").c_str()));
        EXPECT_NE(scene.lastError().find("an unknown block"), std::string::npos) << scene.lastError();
    }
    // A lying count.
    std::string lying = bytes;
    lying[50] = '\xff';
    lying[51] = '\xff';
    Scene scene;
    EXPECT_FALSE(scene.load(dir.write("lying.q7x", lying).c_str()));
}

// The cull tag is read from the name, which the material record keeps without it:
// the compiled file keeps what each tag chose, for materials and submaterials.
TEST_F(SceneRender, CullTagsSurviveTheCompiledFile)
{
    ScratchDir dir;
    const std::string text = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n"
                             "*MATERIAL 0 {\n*MATERIAL_NAME \"Lazo[cull:none]\"\n"
                             "*SUBMATERIAL 0 {\n*MATERIAL_NAME \"Back[cull:front]\"\n}\n}\n"
                             "*MATERIAL 1 {\n*MATERIAL_NAME \"Plain\"\n}\n}\n";
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("cull.ase", text).c_str())) << scene.lastError();
    ASSERT_TRUE(scene.save(dir.file("cull.q7x").c_str()));
    Scene compiled;
    ASSERT_TRUE(compiled.load(dir.file("cull.q7x").c_str())) << compiled.lastError();
    for (const Scene* s : {&scene, &compiled}) {
        ASSERT_NE(s->findMaterial("Lazo"), nullptr);
        EXPECT_EQ(s->findMaterial("Lazo")->faceSelection(), Material::kFrontFaces | Material::kBackFaces);
        EXPECT_EQ(s->findMaterial("Lazo")->submaterial(0)->faceSelection(), Material::kBackFaces);
        EXPECT_EQ(s->findMaterial("Plain")->faceSelection(), Material::kFrontFaces);
    }
}

// A bounding volume's record keeps no material: its texture coordinates are kept
// whether or not it had one, so that the file loads back to the same bytes.
TEST_F(SceneRender, BoundingVolumeWithCoordinatesLoadsBackToTheSameBytes)
{
    const auto triangle = [](const std::string& name, const std::string& more) {
        return "*GEOMOBJECT {\n*NODE_NAME \"" + name +
               "\"\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n"
               "*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n"
               "*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n}\n*MESH_TFACELIST {\n"
               "*MESH_TFACE 0 0 0 0\n}\n}\n" +
               more + "}\n";
    };
    ScratchDir dir;
    const std::string text = "*3DSMAX_ASCIIEXPORT 200\n" + triangle("Panel", "") +
                             triangle("Panel [bound]", "*WIREFRAME_COLOR 1 0 0\n");
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("volume.ase", text).c_str())) << scene.lastError();
    ASSERT_NE(scene.findMesh("Panel")->boundingVolume(), nullptr);
    ASSERT_TRUE(scene.save(dir.file("first.q7x").c_str()));
    Scene compiled;
    ASSERT_TRUE(compiled.load(dir.file("first.q7x").c_str())) << compiled.lastError();
    ASSERT_TRUE(compiled.save(dir.file("second.q7x").c_str()));
    EXPECT_EQ(readFile(dir.file("second.q7x")), readFile(dir.file("first.q7x")));
}

TEST_F(SceneRender, CameraSwitchFromAnotherThread)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/render.ase").c_str())) << scene.lastError();
    Camera* front = scene.findCamera("Front");
    ASSERT_NE(front, nullptr);
    const RgbaImage before = draw(scene);

    // A second camera looking away from everything.
    Camera* away = new Camera();
    away->setName("Away");
    away->setEye(Vector3(0, 0, 50));
    away->setTarget(Vector3(0, 0, 100));
    scene.cameras().insert(away);

    std::thread script([&] { scene.setActiveCamera(scene.findCamera("Away")); });
    script.join();
    EXPECT_EQ(scene.activeCamera(), away);
    EXPECT_TRUE(front->isActive());        // the switch lands with the next frame
    const RgbaImage after = draw(scene);
    EXPECT_FALSE(front->isActive());
    EXPECT_TRUE(away->isActive());
    expectPixel(after, -15, 0, 0, kBg[0], kBg[1], kBg[2], "nothing in view");

    // Switching back and forth while frames are drawn.
    std::atomic<bool> done{false};
    std::thread toggler([&] {
        for (int i = 0; i < 2000 && !done.load(); i++)
            scene.setActiveCamera(scene.findCamera(i % 2 ? "Away" : "Front"));
        scene.setActiveCamera(scene.findCamera("Front"));
    });
    for (int i = 0; i < 20; i++)
        draw(scene);
    done = true;
    toggler.join();
    const RgbaImage last = draw(scene);
    EXPECT_EQ(last.pixels, before.pixels);
}

}  // namespace

// A scene sought part way into its animation (a show started late) has the clock, the
// play count and the poses a play from the start reaches at the same fixed step, also
// across the wraps of a looping scene.
TEST_F(SceneRender, SeekingPlaysTheFramesItMissed)
{
    TimeSource::setFixedStep(1.0 / 30.0);
    for (bool loop : {false, true}) {
        SCOPED_TRACE(loop);
        Scene played, sought;
        ASSERT_TRUE(played.load(sourcePath("tests/fixtures/scene/anim.ase").c_str())) << played.lastError();
        ASSERT_TRUE(sought.load(sourcePath("tests/fixtures/scene/anim.ase").c_str())) << sought.lastError();
        played.setLoop(loop);
        sought.setLoop(loop);
        played.play();
        sought.play();
        // 4.5 s: past the animation's two seconds, twice round when looping.
        constexpr int kFrames = 135;
        for (int i = 0; i < kFrames; i++)
            draw(played);
        sought.seek(4.5f);
        draw(sought);
        draw(played);
        EXPECT_EQ(sought.clock(), played.clock());
        EXPECT_EQ(sought.playCount(), played.playCount());
        const Mesh* a = played.findMesh("Mover");
        const Mesh* b = sought.findMesh("Mover");
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->translation().x, b->translation().x);
        EXPECT_EQ(a->translation().y, b->translation().y);
    }
    Scene stopped;
    ASSERT_TRUE(stopped.load(sourcePath("tests/fixtures/scene/anim.ase").c_str()));
    stopped.seek(3.0f);
    EXPECT_EQ(stopped.clock(), 0.0f) << "a scene that is not playing keeps its clock";
    TimeSource::setFixedStep(0.0);
}
