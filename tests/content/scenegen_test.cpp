// The scene generator: its source statements, its refusals with file and line, the
// same bytes from the same sources, and camera keys that the engine plays as posed.
#include "built_scene.h"

#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/face.h"
#include "engine/render/mesh.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"
#include "tools/scenegen/ase_writer.h"
#include "tools/scenegen/camera_track.h"
#include "tools/scenegen/scene_generator.h"
#include "tools/scenegen/statements.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>

#include <cmath>
#include <fstream>
#include <string>

using testing_support::readFile;
using testing_support::ScratchDir;
using testing_support::sourcePath;
using namespace content_test;

namespace {

// Names only, without those that start with a dot, which also drops "." and "..". A directory that
// does not open gives an empty list.
std::vector<std::string> filesOf(const std::string& directory)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorted, the lists of two directories can be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Statements, NamePositionalValuesAndProperties)
{
    const auto s = scenegen::parseStatements(
        "# a comment\n"
        "lamp farol1 at 90 -250 -145 height 200 material \"Hierro viejo\"  # trailing comment\n"
        "key 17.8 eye 1 2 3 \\\n"
        "    look 4 5 6 hold\n",
        "w.txt");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].keyword, "lamp");
    EXPECT_EQ(s[0].name, "farol1");
    EXPECT_EQ(s[0].line, 2);
    EXPECT_EQ(s[0].vec3("at").y, -250.0);
    EXPECT_EQ(s[0].number("height"), 200.0);
    EXPECT_EQ(s[0].text("material"), "Hierro viejo");
    // Called after at, height and material have been read. In the refusals test below, a property
    // nobody read makes check() throw.
    EXPECT_NO_THROW(s[0].check());
    // A number straight after the keyword is no name: the name stays empty and 17.8 becomes the
    // first positional value.
    EXPECT_EQ(s[1].name, "");
    EXPECT_EQ(s[1].position(0), 17.8);
    EXPECT_EQ(s[1].vec3("look").z, 6.0);
    EXPECT_TRUE(s[1].flag("hold"));
    EXPECT_FALSE(s[1].has("roll"));
    // With a second argument an absent property gives that default; without one it throws, as the
    // refusals test shows.
    EXPECT_EQ(s[1].number("roll", 5.0), 5.0);
}

TEST(Statements, RefusalsNameTheFileAndLine)
{
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"lamp a\nlamp b material \"open\n", "w.txt:2: unterminated quoted text"},
        {"lamp a at 1 2 3 at 4 5 6\n", "w.txt:1: \"at\" given twice"},
        {"lamp a 1 2 \"loose\"\n", "w.txt:1: \"loose\" belongs to no property"},
        {"\n\n\"quoted\" keyword\n", "w.txt:3: a statement starts with a keyword"},
    };
    for (const Case& c : cases) {
        try {
            scenegen::parseStatements(c.text, "w.txt");
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // cases still run; an exception of another type would escape the catch and fail the
            // test.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const scenegen::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
    // What a builder asks for and does not get.
    const auto s = scenegen::parseStatements("lamp a at 1 2 height x2 colour 1 2\nlamp b hieght 3\n", "w.txt");
    EXPECT_THROW(s[0].vec3("colour"), scenegen::SourceError);     // two numbers, three wanted
    EXPECT_THROW(s[0].number("missing"), scenegen::SourceError);
    EXPECT_THROW(s[0].text("at"), scenegen::SourceError);         // numbers, not a quoted text
    try {
        s[1].check();
        ADD_FAILURE() << "a misspelt property was taken";
    } catch (const scenegen::SourceError& e) {
        EXPECT_NE(std::string(e.what()).find("w.txt:2: lamp b: unknown property \"hieght\""), std::string::npos) << e.what();
    }
}

// A copy of the production's sources with one line replaced.
std::string brokenSources(const ScratchDir& dir, const std::string& file, const std::string& from, const std::string& to)
{
    // All four files are copied and only the named one is changed, so a refusal comes from that
    // edit and not from an absent source.
    for (const char* name : {"materials.txt", "textures.txt", "world.txt", "cameras.txt"}) {
        std::string text = readFile(sourcePath(std::string("content/scene/") + name));
        if (file == name) {
            const size_t at = text.find(from);
            // If the production text has changed and `from` is gone, the case fails here instead
            // of running on unbroken sources. The check below is still needed, as replace() at
            // npos would throw.
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        dir.write(std::string("src/") + name, text);
    }
    return dir.file("src");
}

TEST(SceneGenerator, BrokenSourcesAreRefusedWithTheirPlace)
{
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* why;
    };
    // Each edit breaks one rule: a point with two numbers, a name defined nowhere, a value out of
    // range, or a key moved from 17.8 to 1.5 so that it falls behind the one before it.
    const Case cases[] = {
        {"world.txt", "lamp farol1 at 90 -250 -145", "lamp farol1 at 90 -250", "world.txt:"},
        {"world.txt", "material \"Hierro\" glass", "material \"Hierro oxidado\" glass", "no material \"Hierro oxidado\""},
        {"world.txt", "window ventana_c wall \"south\"", "window ventana_c wall \"east\"", "wall \"east\""},
        {"materials.txt", "bitmap \"cielo.jpg\"", "bitmap \"cielos.jpg\"", "cielos.jpg"},
        {"textures.txt", "texture \"cielo.jpg\"       size 512 512", "texture \"cielo.jpg\"       size 1024 512", "powers of two up to 512"},
        {"cameras.txt", "key 17.8  eye 990 -330 100", "key 1.5  eye 990 -330 100", "keys go forward in time"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const std::string sources = brokenSources(dir, c.file, c.from, c.to);
        try {
            // The refusal has to come while the world is being built, before writeScene() could
            // leave files behind.
            scenegen::buildWorld(sources);
            ADD_FAILURE() << c.file << ": " << c.to << " was taken";
        } catch (const scenegen::SourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

TEST(SceneGenerator, SameSourcesGiveTheSameBytesAsTheBuild)
{
    const std::string sources = sourcePath("content/scene");
    ScratchDir a, b;
    std::string error;
    // Two complete builds into separate directories, so anything that varies from one run to the
    // next shows up as a difference in the bytes.
    for (const ScratchDir* dir : {&a, &b}) {
        const scenegen::GeneratedScene scene = scenegen::buildWorld(sources);
        ASSERT_TRUE(scenegen::writeScene(scene, dir->path(), error)) << error;
    }
    const std::vector<std::string> files = filesOf(a.path());
    // The lists must agree before the loop, which reads every name of the first directory from the
    // second as well.
    ASSERT_EQ(files, filesOf(b.path()));
    EXPECT_NE(std::find(files.begin(), files.end(), scenegen::kSceneFileName), files.end());
    for (const std::string& f : files) {
        const std::string bytes = readFile(a.file(f));
        // Two empty reads would compare equal, so emptiness is ruled out first.
        EXPECT_FALSE(bytes.empty()) << f;
        EXPECT_EQ(bytes, readFile(b.file(f))) << f << " differs between two runs";
        EXPECT_EQ(bytes, readFile(dataPath("gfx/" + f))) << f << " differs from the build's";
    }
}

// The engine turns a camera by the inverse of its file rotation and plays relative
// rotation keys; the generator's poses must come out as posed.
TEST(SceneGenerator, CameraKeysPlayAsPosed)
{
    ASSERT_NE(builtScene(), nullptr) << builtSceneError();     // a GL context and the archive's directory
    scenegen::SceneModel model;
    model.lastFrame = 30 * 12;
    scenegen::CameraDef camera;
    camera.name = "Probe";
    // The rotation keys are relative, so an error in one carries into the poses after it. The
    // poses turn widely between keys, and the last adds a roll of 12 and a distant look point.
    const std::vector<scenegen::CameraPose> poses = {
        {1.0, {500, -300, 100}, {0, 0, 0}, 0.0, false},
        {4.0, {300, 400, -50}, {-100, 50, 200}, 0.0, false},
        {8.0, {-200, 100, 600}, {0, 0, -145}, 0.0, true},
        {11.0, {-250, 150, 620}, {-5000, 2000, 3000}, 12.0, false},
    };
    scenegen::buildCameraTrack(camera, poses);
    model.cameras.push_back(camera);
    ScratchDir dir;
    dir.write("probe.ase", scenegen::writeAse(model, "probe"));
    // The file system is global state: it points at the scratch directory for this one load only.
    vfs_init(dir.path().c_str(), VFS_PLAIN);
    Scene scene;
    const bool loaded = scene.load("probe.ase");
    // Restored before the assertion, which would leave the test on a failed load and keep later
    // tests reading from the scratch directory.
    vfs_init(dataPath("").c_str(), VFS_PLAIN);
    ASSERT_TRUE(loaded) << scene.lastError();
    Camera* c = scene.findCamera("Probe");
    ASSERT_NE(c, nullptr);
    for (const scenegen::CameraPose& p : poses) {
        c->animate(static_cast<float>(p.time));
        const scenegen::Mat3 want = scenegen::cameraOrientation(p.eye, p.look, p.roll);
        const Vector3 forward = (c->target() - c->eye()).normalize();
        const Vector3 up = Vector3(c->up()).normalize();
        EXPECT_NEAR((c->eye() - Vector3(p.eye.x, p.eye.y, p.eye.z)).length(), 0.0f, 0.1f) << "eye at " << p.time;
        // A camera looks along its own negative z axis, so the view is the third column negated;
        // the second column is up. A dot product within 1e-4 of 1 allows about 0.8 degrees.
        EXPECT_NEAR(forward.dot(Vector3(-want.c2.x, -want.c2.y, -want.c2.z)), 1.0f, 1e-4f) << "view at " << p.time;
        EXPECT_NEAR(up.dot(Vector3(want.c1.x, want.c1.y, want.c1.z)), 1.0f, 1e-4f) << "up at " << p.time;
    }
    // Before its first pose the camera waits in it.
    c->animate(0.5f);
    EXPECT_NEAR((c->eye() - Vector3(500, -300, 100)).length(), 0.0f, 0.1f);
}

TEST(SceneGenerator, NumbersAreWrittenShortAndStable)
{
    // The second argument is the most decimals kept. Values are rounded, not cut (0.123456 gives
    // 0.1235), trailing zeros go, and a negative that rounds to zero loses its sign.
    EXPECT_EQ(scenegen::formatNumber(12.5, 4), "12.5");
    EXPECT_EQ(scenegen::formatNumber(-0.00001, 4), "0");
    EXPECT_EQ(scenegen::formatNumber(3.0, 2), "3");
    EXPECT_EQ(scenegen::formatNumber(-145.0, 3), "-145");
    EXPECT_EQ(scenegen::formatNumber(0.123456, 4), "0.1235");
}

}  // namespace

namespace {

// A light baker reads the generator's meshes: their world triangles, texture
// coordinates and normals must be the ones the engine draws.
TEST(SceneGenerator, MeshesAreTheEnginesTriangles)
{
    Scene* scene = builtScene();
    ASSERT_NE(scene, nullptr) << builtSceneError();
    // Kept in a variable because `def` below points into its model.
    const scenegen::GeneratedScene generated = scenegen::buildWorld(sourcePath("content/scene"));
    for (const char* name : {"suelo", "casa", "tejado"}) {
        const scenegen::MeshDef* def = generated.world->model.findMesh(name);
        const Mesh* mesh = scene->findMesh(name);
        ASSERT_TRUE(def && mesh) << name;
        // Has to stop the test on a mismatch: k runs over the engine's faces and indexes the
        // generator's triangles.
        ASSERT_EQ(static_cast<int>(def->triangles.size()), mesh->faces().count()) << name;
        const std::vector<scenegen::Vec3> normals = def->smoothNormals();
        int k = 0, off = 0;
        for (const CListObject* o = mesh->faces().head(); o; o = mesh->faces().nextOf(o), k++) {
            const Face& face = *static_cast<const Face*>(o);
            // Pairs the two by position, so the engine must hold the faces in the generator's
            // order.
            const scenegen::Triangle& t = def->triangles[k];
            for (int i = 0; i < 3; i++) {
                const scenegen::Vec3& p = def->positions[t.v[i]];
                // The engine's vertices are relative to the mesh's pivot; adding the translation
                // gives the world position the generator stores.
                const Vector3 q = *face.vertex(i) + mesh->translation();
                const scenegen::Vec3& n = normals[t.v[i]];
                const Vector3& m = face.cornerNormal(i);
                const scenegen::Vec2& uv = def->uvs[t.t[i]];
                // Adds at most one per corner, however many values differ. A normal may be off by
                // about 2.5 degrees (0.999). The engine holds -v, so the two v values are added:
                // 0.25 and -0.25 give 0.
                off += std::fabs(p.x - q.x) > 0.01 || std::fabs(p.y - q.y) > 0.01 || std::fabs(p.z - q.z) > 0.01 ||
                       n.x * m.x + n.y * m.y + n.z * m.z < 0.999 || std::fabs(uv.x - face.texCoord(i)->x) > 1e-4 ||
                       std::fabs(uv.y + face.texCoord(i)->y) > 1e-4;
            }
        }
        EXPECT_EQ(off, 0) << name << ": corners that differ from the engine's";
    }
}

}  // namespace
