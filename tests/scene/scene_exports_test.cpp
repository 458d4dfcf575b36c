// What real exporter files need from the loader: bitmaps that do not load shown
// through a texture-miss handler, PNG, BMP and TGA bitmaps, the maps' UV transforms,
// UTF-16 texts, *NODE_PARENT hierarchies, cameras' sampled tracks and bitmap paths
// that resolve alike whichever way the scene is named. Fixtures are written by the
// tests.
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/platform/windows_1252.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/image_files.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing_support::HeadlessGl;
using testing_support::ScratchDir;

namespace {

// [SECTION] A small ASE text, piece by piece

const char* const kHead =
    "*3DSMAX_ASCIIEXPORT\t200\n"
    "*SCENE {\n"
    "\t*SCENE_FIRSTFRAME 0\n"
    "\t*SCENE_LASTFRAME 60\n"
    "\t*SCENE_FRAMESPEED 30\n"
    "\t*SCENE_TICKSPERFRAME 160\n"
    "\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000\n"
    "\t*SCENE_AMBIENT_STATIC 1.0000\t1.0000\t1.0000\n"
    "}\n";

// A material lit by the scene's ambient light alone: its texture shows as it is.
std::string material(int index, const std::string& name, const std::string& map = "")
{
    return "\t*MATERIAL " + std::to_string(index) + " {\n\t\t*MATERIAL_NAME \"" + name +
           "\"\n\t\t*MATERIAL_AMBIENT 1.0000\t1.0000\t1.0000\n\t\t*MATERIAL_DIFFUSE 0.0000\t0.0000\t0.0000\n"
           "\t\t*MATERIAL_SPECULAR 0.0000\t0.0000\t0.0000\n\t\t*MATERIAL_SELFILLUM 0.0000\n" +
           map + "\t}\n";
}

std::string materials(const std::vector<std::string>& blocks)
{
    std::string out = "*MATERIAL_LIST {\n\t*MATERIAL_COUNT " + std::to_string(blocks.size()) + "\n";
    for (const std::string& b : blocks)
        out += b;
    return out + "}\n";
}

std::string diffuseMap(const std::string& bitmap, const std::string& keys = "")
{
    return "\t\t*MAP_DIFFUSE {\n\t\t\t*MAP_CLASS \"Bitmap\"\n\t\t\t*BITMAP \"" + bitmap + "\"\n" + keys + "\t\t}\n";
}

std::string uvKeys(float offsetU, float offsetV, float tilingU, float tilingV, float angle)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "\t\t\t*UVW_U_OFFSET %.6f\n\t\t\t*UVW_V_OFFSET %.6f\n\t\t\t*UVW_U_TILING %.6f\n"
                  "\t\t\t*UVW_V_TILING %.6f\n\t\t\t*UVW_ANGLE %.6f\n\t\t\t*UVW_BLUR 1.0000\n",
                  offsetU, offsetV, tilingU, tilingV, angle);
    return text;
}

std::string number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

// A square in the z = 0 plane facing +z, centred at (x, y), half as wide as `half`,
// texture coordinates 0..1 with v up; `extra` goes into the object's block (parent,
// rest rotation, animation).
std::string quad(const std::string& name, int materialRef, float x, float y, float half, const std::string& extra = "",
                 const std::string& restRotation = "")
{
    std::string out = "*GEOMOBJECT {\n\t*NODE_NAME \"" + name + "\"\n" + extra +
                      "\t*NODE_TM {\n\t\t*NODE_NAME \"" + name + "\"\n\t\t*TM_POS " + number(x) + "\t" + number(y) +
                      "\t0.0000\n" + restRotation + "\t}\n\t*MESH {\n\t\t*MESH_NUMVERTEX 4\n\t\t*MESH_NUMFACES 2\n"
                      "\t\t*MESH_VERTEX_LIST {\n";
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; i++)
        out += "\t\t\t*MESH_VERTEX " + std::to_string(i) + "\t" + number(x + corners[i][0] * half) + "\t" +
               number(y + corners[i][1] * half) + "\t0.0000\n";
    out += "\t\t}\n\t\t*MESH_FACE_LIST {\n"
           "\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n"
           "\t\t\t*MESH_FACE 1: A: 0 B: 2 C: 3 AB: 0 BC: 1 CA: 1\t*MESH_SMOOTHING 1\t*MESH_MTLID 0\n\t\t}\n"
           "\t\t*MESH_NUMTVERTEX 4\n\t\t*MESH_TVERTLIST {\n";
    for (int i = 0; i < 4; i++)
        out += "\t\t\t*MESH_TVERT " + std::to_string(i) + "\t" + number((corners[i][0] + 1) / 2) + "\t" +
               number((corners[i][1] + 1) / 2) + "\t0.0000\n";
    out += "\t\t}\n\t\t*MESH_NUMTVFACES 2\n\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0\t0\t1\t2\n"
           "\t\t\t*MESH_TFACE 1\t0\t2\t3\n\t\t}\n\t}\n";
    if (materialRef >= 0)
        out += "\t*MATERIAL_REF " + std::to_string(materialRef) + "\n";
    return out + "}\n";
}

// A camera on +z at `distance`, looking at the origin with a 45-degree view.
std::string camera(float distance)
{
    return "*CAMERAOBJECT {\n\t*NODE_NAME \"Front\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"Front\"\n\t\t*TM_POS 0.0000\t0.0000\t" +
           number(distance) +
           "\n\t\t*TM_ROTAXIS 0.0000\t0.0000\t1.0000\n\t\t*TM_ROTANGLE 0.0000\n\t}\n\t*CAMERA_SETTINGS {\n"
           "\t\t*CAMERA_NEAR 1.0000\n\t\t*CAMERA_FAR 500.0000\n\t\t*CAMERA_FOV 0.7854\n\t}\n}\n";
}

// 1-based line of the first occurrence of `needle`.
int lineOf(const std::string& text, const std::string& needle)
{
    const size_t at = text.find(needle);
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); i++)
        line += text[i] == '\n';
    return line;
}

// The two byte orders of a text with its mark, each character one code unit.
std::string utf16(const std::string& text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text) {
        const uint32_t unit = windows1252ToUnicode(static_cast<uint8_t>(c));
        const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

template <typename T>
T* item(const ObjectList& list, int index)
{
    return static_cast<T*>(list.at(index));
}

std::string quadrantPng(int size = 8)
{
    return testing_support::encodePng(size, size, [size](int x, int y) {
        return testing_support::quadrantColour(x, y, size, size);
    });
}

constexpr int kSize = 256;

// Relative paths start in a scratch directory of the test's own; a GL context takes
// the textures and draws the pictures.
class SceneExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl_.ok());
        vfs_init(dir.path().c_str(), VFS_PLAIN);
    }
    void TearDown() override { vfs_shutdown(); }

    RgbaImage draw(Scene& scene, float time)
    {
        scene.play();
        scene.pause(true);
        scene.setClock(time);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render();
        return gl_.read();
    }

    HeadlessGl gl_{kSize, kSize};
    ScratchDir dir;
};

// One call of a texture-miss handler, as it saw it.
struct Miss {
    std::string scenePath, name, path, reason;
    int line;
    bool fileFound;
};

TextureMissHandler recordingHandler(std::vector<Miss>& misses)
{
    return [&misses](const TextureMiss& miss) {
        misses.push_back({miss.scenePath, miss.name, miss.path, miss.reason, miss.line, miss.fileFound});
        auto texture = std::make_unique<Texture>();
        texture->createCheckerboard(16, 4, 0xFFFF00FFu, 0xFF000000u);
        return texture;
    };
}

}  // namespace

// [SECTION] Bitmaps that do not load

// A missing, an absolute and an undecodable bitmap: with a handler each is asked for
// once, with its file and line, and the scene loads as it would with the bitmaps
// there; without one the load fails at the first, as the engine always does.
TEST_F(SceneExports, BitmapsThatDoNotLoadGoToTheHandler)
{
    dir.write("broken.tga", std::string(40, 'x'));
    const std::string text = std::string(kHead) +
                             materials({material(0, "Missing", diffuseMap("nothere.png")),
                                        material(1, "Absolute", diffuseMap("C:\\maps\\wood.jpg")),
                                        material(2, "Undecodable", diffuseMap("broken.tga")),
                                        material(3, "MissingAgain", diffuseMap("nothere.png"))}) +
                             quad("A", 0, -5, 0, 4) + quad("B", 1, 5, 0, 4) + quad("C", 2, 0, 5, 2) + camera(40);
    dir.write("scene.ase", text);

    std::vector<Miss> misses;
    Scene scene;
    scene.setTextureMissHandler(recordingHandler(misses));
    ASSERT_TRUE(scene.load("scene.ase")) << scene.lastError();
    ASSERT_EQ(misses.size(), 3u);       // the second "nothere.png" is not asked for again
    struct Expected {
        const char* name;
        const char* path;
        bool fileFound;
        const char* reason;
    };
    const Expected expected[] = {
        {"nothere.png", "nothere.png", false, "file not found"},
        {"C:\\maps\\wood.jpg", "C:\\maps\\wood.jpg", false, "file not found"},
        {"broken.tga", "broken.tga", true, "not a JPEG (JFIF), PNG, BMP or TGA image"},
    };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(misses[i].scenePath, "scene.ase");
        EXPECT_EQ(misses[i].line, lineOf(text, std::string("*BITMAP \"") + expected[i].name));
        EXPECT_EQ(misses[i].name, expected[i].name);
        EXPECT_EQ(misses[i].path, expected[i].path);
        EXPECT_EQ(misses[i].fileFound, expected[i].fileFound);
        EXPECT_EQ(misses[i].reason, expected[i].reason);
    }
    // Every material shows its stand-in, named after the bitmap it stands for; the
    // two that name one bitmap share one.
    for (int i = 0; i < 4; i++) {
        const Material* m = item<Material>(scene.materials(), i);
        ASSERT_NE(m->texture(), nullptr) << m->name();
        EXPECT_EQ(m->texture()->width(), 16);
    }
    EXPECT_EQ(item<Material>(scene.materials(), 0)->texture(), item<Material>(scene.materials(), 3)->texture());
    EXPECT_STREQ(item<Material>(scene.materials(), 2)->texture()->path(), "broken.tga");

    // The same scene with every bitmap there holds the same objects. (The texture
    // cache knows files by name: the twin goes before the same names are loaded again.)
    {
    ScratchDir other;
    vfs_init(other.path().c_str(), VFS_PLAIN);
    other.write("nothere.png", quadrantPng());
    other.write("broken.tga", testing_support::encodeTga(4, 4, [](int, int) { return testing_support::Rgba{1, 2, 3, 255}; }));
    std::string whole = text;
    whole.replace(whole.find("C:\\maps\\wood.jpg"), 16, "nothere.png");
    other.write("scene.ase", whole);
    Scene twin;
    ASSERT_TRUE(twin.load("scene.ase")) << twin.lastError();
    EXPECT_EQ(twin.materials().count(), scene.materials().count());
    EXPECT_EQ(twin.meshes().count(), scene.meshes().count());
    EXPECT_EQ(twin.cameras().count(), scene.cameras().count());
    }
    vfs_init(dir.path().c_str(), VFS_PLAIN);

    // Without a handler, or with one that gives nothing, the load fails at the first.
    Scene strict;
    EXPECT_FALSE(strict.load("scene.ase"));
    const std::string first = "scene.ase:" + std::to_string(lineOf(text, "*BITMAP \"nothere.png")) +
                              ": cannot load the bitmap \"nothere.png\" (nothere.png: file not found)";
    EXPECT_EQ(strict.lastError(), first);
    Scene refused;
    refused.setTextureMissHandler([](const TextureMiss&) { return std::unique_ptr<Texture>(); });
    EXPECT_FALSE(refused.load("scene.ase"));
    EXPECT_EQ(refused.lastError(), first);
}

// [SECTION] Bitmap paths

// "x.ase" and "./x.ase" look their bitmaps up alike; a name with two leading
// separators is relative to the scene's directory, a rooted one is used as it is.
TEST_F(SceneExports, BitmapPathsResolveAlikeHoweverTheSceneIsNamed)
{
    dir.write("maps/tex.png", quadrantPng());
    dir.write("sub/maps/tex.png", quadrantPng());
    const std::string absolute = dir.file("maps/tex.png");
    struct Case {
        const char* scene;
        std::string bitmap;
        std::string path;       // where the texture was found
    };
    const Case cases[] = {
        {"cube.ase", "//maps/tex.png", "maps/tex.png"},
        {"./cube.ase", "//maps/tex.png", "maps/tex.png"},
        {".\\cube.ase", "\\\\maps\\tex.png", "maps\\tex.png"},
        {"./cube.ase", "maps/tex.png", "maps/tex.png"},
        {"sub/./cube.ase", "//maps/tex.png", "sub/maps/tex.png"},
        {"sub/cube.ase", absolute, absolute},
        {"./sub/cube.ase", absolute, absolute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " naming " + c.bitmap);
        std::string file = c.scene;
        if (file.rfind(".\\", 0) == 0)
            file = file.substr(2);
        dir.write(file, std::string(kHead) + materials({material(0, "M", diffuseMap(c.bitmap))}) + quad("Q", 0, 0, 0, 1));
        Scene scene;
        ASSERT_TRUE(scene.load(c.scene)) << scene.lastError();
        const Texture* texture = item<Material>(scene.materials(), 0)->texture();
        ASSERT_NE(texture, nullptr);
        EXPECT_STREQ(texture->path(), c.path.c_str());
    }
    // A texture directory of "." is the working directory, not the scene's.
    Scene scene;
    scene.setTextureDirectory(".");
    dir.write("sub/cube.ase", std::string(kHead) + materials({material(0, "M", diffuseMap("maps/tex.png"))}));
    ASSERT_TRUE(scene.load("sub/cube.ase")) << scene.lastError();
    EXPECT_STREQ(item<Material>(scene.materials(), 0)->texture()->path(), "maps/tex.png");
}

// [SECTION] UV transforms

TEST_F(SceneExports, UvTransformKeysAreReadWhenAsked)
{
    dir.write("tex.png", quadrantPng());
    const std::string text = std::string(kHead) + "*MATERIAL_LIST {\n\t*MATERIAL 0 {\n" +
                             diffuseMap("tex.png", uvKeys(0.25f, -0.5f, 2.0f, 3.0f, 0.7854f)) +
                             "\t\t*SUBMATERIAL 0 {\n" + diffuseMap("tex.png", uvKeys(0, 0, 1, 4, 0)) +
                             "\t\t}\n\t}\n\t*MATERIAL 1 {\n" +
                             diffuseMap("tex.png", "\t\t\t*UVW_U_TILING nan\n\t\t\t*UVW_V_TILING\n") + "\t}\n}\n";
    dir.write("uv.ase", text);
    Scene plain;
    ASSERT_TRUE(plain.load("uv.ase")) << plain.lastError();
    EXPECT_TRUE(item<Material>(plain.materials(), 0)->uvTransform().isIdentity());      // off by default

    Scene scene;
    scene.setUvTransforms(true);
    ASSERT_TRUE(scene.load("uv.ase")) << scene.lastError();
    const UvTransform& uv = item<Material>(scene.materials(), 0)->uvTransform();
    EXPECT_FLOAT_EQ(uv.offsetU, 0.25f);
    EXPECT_FLOAT_EQ(uv.offsetV, -0.5f);
    EXPECT_FLOAT_EQ(uv.tilingU, 2.0f);
    EXPECT_FLOAT_EQ(uv.tilingV, 3.0f);
    EXPECT_FLOAT_EQ(uv.angle, 0.7854f);
    EXPECT_FLOAT_EQ(item<Material>(scene.materials(), 0)->submaterial(0)->uvTransform().tilingV, 4.0f);
    // A value that is no number, or none at all, leaves the default.
    EXPECT_TRUE(item<Material>(scene.materials(), 1)->uvTransform().isIdentity());

    // The compiled scene keeps them.
    ASSERT_TRUE(scene.save(dir.file("uv.q7x").c_str()));
    Scene compiled;
    ASSERT_TRUE(compiled.load("uv.q7x")) << compiled.lastError();
    EXPECT_FLOAT_EQ(item<Material>(compiled.materials(), 0)->uvTransform().angle, 0.7854f);
    EXPECT_FLOAT_EQ(item<Material>(compiled.materials(), 0)->submaterial(0)->uvTransform().tilingV, 4.0f);
    EXPECT_TRUE(item<Material>(compiled.materials(), 1)->uvTransform().isIdentity());
}

// [SECTION] UTF-16

TEST_F(SceneExports, Utf16TextsLoadAsTheir8BitTwin)
{
    dir.write("tex.png", quadrantPng());
    const std::string text = std::string(kHead) + "*COMMENT \"Gr\xFC\xDF" "e \x80\"\r\n" +
                             materials({material(0, "Ma\xDF", diffuseMap("tex.png")), material(1, "Zwei")}) +
                             quad("K\xF6rper", 0, 0, 0, 2) + quad("Arm", 1, 3, 0, 1, "\t*NODE_PARENT \"K\xF6rper\"\n") +
                             camera(30);
    dir.write("eight.ase", text);
    dir.write("le.ase", utf16(text, false));
    dir.write("be.ase", utf16(text, true));
    Scene twin;
    ASSERT_TRUE(twin.load("eight.ase")) << twin.lastError();
    for (const char* file : {"le.ase", "be.ase"}) {
        SCOPED_TRACE(file);
        Scene scene;
        ASSERT_TRUE(scene.load(file)) << scene.lastError();
        EXPECT_EQ(scene.materials().count(), twin.materials().count());
        EXPECT_EQ(scene.meshes().count(), twin.meshes().count());
        EXPECT_EQ(scene.renderList().count(), twin.renderList().count());
        EXPECT_EQ(scene.cameras().count(), twin.cameras().count());
        EXPECT_STREQ(item<Material>(scene.materials(), 0)->name(), "Ma\xDF");
        EXPECT_STREQ(item<Mesh>(scene.meshes(), 0)->name(), "K\xF6rper");
        EXPECT_NE(scene.findMesh("K\xF6rper"), nullptr);
        EXPECT_NE(item<Material>(scene.materials(), 0)->texture(), nullptr);
    }
    // UTF-16 text ends where 8-bit text does: at a NUL, or with a block still open,
    // each noted with its line.
    const std::string nul(1, '\0');
    dir.write("nul.ase", utf16(std::string(kHead) + "*COMMENT \"a" + nul + "\"\n*SCENE {\n}\n", false));
    Scene cut;
    ASSERT_TRUE(cut.load("nul.ase")) << cut.lastError();
    ASSERT_EQ(cut.warnings().size(), 1u);
    EXPECT_NE(cut.warnings()[0].find("nul.ase:10: the text ends at a NUL byte"), std::string::npos)
        << cut.warnings()[0];
    dir.write("odd.ase", utf16(std::string(kHead) + "*SCENE {\n", true) + "x");
    ASSERT_TRUE(cut.load("odd.ase")) << cut.lastError();
    ASSERT_EQ(cut.warnings().size(), 1u);
    EXPECT_NE(cut.warnings()[0].find("odd.ase:11: the text ends inside the block of *SCENE"), std::string::npos)
        << cut.warnings()[0];
    Scene broken;
    dir.write("mark.ase", "\xFF\xFE");
    EXPECT_FALSE(broken.load("mark.ase"));
    EXPECT_NE(broken.lastError().find("not a scene file"), std::string::npos) << broken.lastError();
}

// [SECTION] Parents

// *NODE_PARENT links as the parent tag does, when the name has no tag of its own.
TEST_F(SceneExports, NodeParentLinksLikeTheTag)
{
    const std::string text = std::string(kHead) + quad("Body", -1, 0, 0, 2) +
                             quad("Arm", -1, 4, 0, 1, "\t*NODE_PARENT \"Body\"\n") +
                             quad("Hand", -1, 6, 0, 1, "\t*NODE_PARENT \"Arm\"\n") +
                             quad("Tagged [parent:Body]", -1, 0, 4, 1, "\t*NODE_PARENT \"Arm\"\n") +
                             quad("Orphan", -1, 0, -4, 1, "\t*NODE_PARENT \"Bip01 Nub\"\n") +
                             quad("Halo [halo]", -1, 0, 8, 1, "\t*NODE_PARENT \"Body\"\n");
    dir.write("tree.ase", text);
    Scene scene;
    ASSERT_TRUE(scene.load("tree.ase")) << scene.lastError();
    Mesh* body = scene.findMesh("Body");
    Mesh* arm = scene.findMesh("Arm");
    Mesh* hand = scene.findMesh("Hand");
    Mesh* tagged = scene.findMesh("Tagged");
    Mesh* orphan = scene.findMesh("Orphan");
    ASSERT_TRUE(body && arm && hand && tagged && orphan);
    EXPECT_EQ(scene.renderList().count(), 2);       // Body and Orphan
    EXPECT_EQ(arm->parent(), body);
    EXPECT_EQ(hand->parent(), arm);
    EXPECT_EQ(tagged->parent(), body);              // the tag wins
    EXPECT_EQ(orphan->parent(), nullptr);           // a parent that is no mesh
    EXPECT_TRUE(arm->tracksInParentFrame());
    EXPECT_TRUE(hand->tracksInParentFrame());
    EXPECT_FALSE(tagged->tracksInParentFrame());
    EXPECT_EQ(scene.halos().count(), 1);
    // Translations relative to the parent, as the tag gives them.
    EXPECT_NEAR(arm->translation().x, 4.0f, 1e-5f);
    EXPECT_NEAR(hand->translation().x, 2.0f, 1e-5f);

    ASSERT_TRUE(scene.save(dir.file("tree.q7x").c_str()));
    Scene compiled;
    ASSERT_TRUE(compiled.load("tree.q7x")) << compiled.lastError();
    ASSERT_NE(compiled.findMesh("Hand"), nullptr);
    EXPECT_TRUE(compiled.findMesh("Hand")->tracksInParentFrame());
    EXPECT_FALSE(compiled.findMesh("Tagged")->tracksInParentFrame());
}

// [SECTION] Sampled camera tracks

// A camera's sampled tracks, as the modeller writes them: the first rotation sample
// is the rest rotation, each later one a turn of the world on top of the ones
// before. The camera stands at (0, -50, 0) looking along +y with z up, rises by 20
// and turns a quarter to its left (towards -x) within the first second. Its
// target's own track must not move the camera.
TEST_F(SceneExports, SampledCameraTracksWhenAsked)
{
    const std::string own =
        "\t*TM_ANIMATION {\n\t\t*NODE_NAME \"Eye\"\n\t\t*CONTROL_POS_TRACK {\n"
        "\t\t\t*CONTROL_POS_SAMPLE 0\t0.0000\t-50.0000\t0.0000\n"
        "\t\t\t*CONTROL_POS_SAMPLE 4800\t0.0000\t-50.0000\t20.0000\n\t\t}\n"
        "\t\t*CONTROL_ROT_TRACK {\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 0\t1.0000\t0.0000\t0.0000\t-1.5708\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 4800\t0.0000\t0.0000\t1.0000\t-1.5708\n\t\t}\n\t}\n";
    const std::string target =
        "\t*TM_ANIMATION {\n\t\t*NODE_NAME \"Eye.Target\"\n\t\t*CONTROL_POS_TRACK {\n"
        "\t\t\t*CONTROL_POS_SAMPLE 0\t0.0000\t0.0000\t0.0000\n"
        "\t\t\t*CONTROL_POS_SAMPLE 4800\t300.0000\t300.0000\t300.0000\n\t\t}\n"
        "\t\t*CONTROL_POS_BEZIER {\n"
        "\t\t\t*CONTROL_BEZIER_POS_KEY 0\t0.0000\t0.0000\t0.0000\t0\t0\t0\t0\t0\t0\t0\n"
        "\t\t\t*CONTROL_BEZIER_POS_KEY 4800\t300.0000\t300.0000\t0.0000\t0\t0\t0\t0\t0\t0\t0\n\t\t}\n\t}\n";
    const std::string text =
        std::string(kHead) + quad("Floor", -1, 0, 0, 5) +
        "*CAMERAOBJECT {\n\t*NODE_NAME \"Eye\"\n\t*CAMERA_TYPE Target\n"
        "\t*NODE_TM {\n\t\t*NODE_NAME \"Eye\"\n\t\t*TM_POS 0.0000\t-50.0000\t0.0000\n"
        "\t\t*TM_ROTAXIS 1.0000\t0.0000\t0.0000\n\t\t*TM_ROTANGLE -1.5708\n\t}\n"
        "\t*NODE_TM {\n\t\t*NODE_NAME \"Eye.Target\"\n\t\t*TM_POS 0.0000\t0.0000\t0.0000\n\t}\n"
        "\t*CAMERA_SETTINGS {\n\t\t*CAMERA_NEAR 1.0000\n\t\t*CAMERA_FAR 500.0000\n\t\t*CAMERA_FOV 0.7854\n\t}\n" +
        own + target + "}\n";
    dir.write("eye.ase", text);

    const auto expectPose = [](const Camera& c, const Vector3& eye, const Vector3& forward, const Vector3& up) {
        const Vector3 seen = (c.target() - c.eye()).normalized();
        EXPECT_NEAR(c.eye().x, eye.x, 1e-3f);
        EXPECT_NEAR(c.eye().y, eye.y, 1e-3f);
        EXPECT_NEAR(c.eye().z, eye.z, 1e-3f);
        EXPECT_NEAR(seen.x, forward.x, 1e-3f);
        EXPECT_NEAR(seen.y, forward.y, 1e-3f);
        EXPECT_NEAR(seen.z, forward.z, 1e-3f);
        EXPECT_NEAR(c.up().x, up.x, 1e-3f);
        EXPECT_NEAR(c.up().y, up.y, 1e-3f);
        EXPECT_NEAR(c.up().z, up.z, 1e-3f);
    };
    const Vector3 zUp(0, 0, 1);

    // By default (the engine's behaviour) samples are ignored: the camera stays put.
    Scene still;
    ASSERT_TRUE(still.load("eye.ase")) << still.lastError();
    ASSERT_NE(still.findCamera("Eye"), nullptr);
    draw(still, 1.0f);
    EXPECT_NEAR(still.findCamera("Eye")->eye().z, 0.0f, 1e-4f);

    Scene scene;
    scene.setCameraSamples(true);
    ASSERT_TRUE(scene.load("eye.ase")) << scene.lastError();
    Camera* eye = scene.findCamera("Eye");
    ASSERT_NE(eye, nullptr);
    const float h = std::sqrt(0.5f);
    const struct {
        float time;
        Vector3 eye, forward;
    } poses[] = {
        {0.0f, {0, -50, 0}, {0, 1, 0}},
        {0.5f, {0, -50, 10}, {-h, h, 0}},
        {1.0f, {0, -50, 20}, {-1, 0, 0}},
        {2.0f, {0, -50, 20}, {-1, 0, 0}},
    };
    for (const auto& p : poses) {
        SCOPED_TRACE("at " + std::to_string(p.time) + " s");
        draw(scene, p.time);
        expectPose(*eye, p.eye, p.forward, zUp);
    }

    // The compiled scene keeps the tracks.
    ASSERT_TRUE(scene.save(dir.file("eye.q7x").c_str()));
    Scene compiled;
    ASSERT_TRUE(compiled.load("eye.q7x")) << compiled.lastError();
    ASSERT_NE(compiled.findCamera("Eye"), nullptr);
    draw(compiled, 1.0f);
    expectPose(*compiled.findCamera("Eye"), Vector3(0, -50, 20), Vector3(-1, 0, 0), zUp);
}

// [SECTION] Pictures

namespace {

// Pixel of a point of the z = 0 plane seen by camera(distance) (square view).
void project(float distance, float x, float y, int* px, int* py)
{
    const float half = distance * std::tan(22.5f * 3.1415927f / 180.0f);
    *px = static_cast<int>((x / half + 1.0f) * 0.5f * kSize);
    *py = static_cast<int>((1.0f - y / half) * 0.5f * kSize);
}

testing_support::Rgba pixelAt(const RgbaImage& image, float distance, float x, float y)
{
    int px, py;
    project(distance, x, y, &px, &py);
    const uint8_t* p = image.at(px, py);
    return {p[0], p[1], p[2], p[3]};
}

bool near(const testing_support::Rgba& a, const testing_support::Rgba& b, int tolerance = 12)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(const testing_support::Rgba& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace

// A PNG, a BMP and a TGA bitmap each show their four quadrants.
TEST_F(SceneExports, BitmapFormatsShowTheirColours)
{
    const auto quadrants = [](int x, int y) { return testing_support::quadrantColour(x, y, 8, 8); };
    dir.write("q.png", testing_support::encodePng(8, 8, quadrants));
    dir.write("q.bmp", testing_support::encodeBmp(8, 8, quadrants));
    dir.write("q.tga", testing_support::encodeTga(8, 8, quadrants));
    const std::string text = std::string(kHead) +
                             materials({material(0, "Png", diffuseMap("q.png")), material(1, "Bmp", diffuseMap("q.bmp")),
                                        material(2, "Tga", diffuseMap("q.tga"))}) +
                             quad("P", 0, -12, 0, 5) + quad("B", 1, 0, 0, 5) + quad("T", 2, 12, 0, 5) + camera(60);
    dir.write("formats.ase", text);
    Scene scene;
    ASSERT_TRUE(scene.load("formats.ase")) << scene.lastError();
    const RgbaImage image = draw(scene, 0.0f);
    writePng(dir.file("formats.png"), image);
    const testing_support::Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
        yellow{255, 255, 0, 255};
    for (float x : {-12.0f, 0.0f, 12.0f}) {
        SCOPED_TRACE(x);
        const struct {
            float dx, dy;
            testing_support::Rgba colour;
        } probes[] = {{-2.5f, 2.5f, red}, {2.5f, 2.5f, green}, {-2.5f, -2.5f, blue}, {2.5f, -2.5f, yellow}};
        for (const auto& p : probes) {
            const testing_support::Rgba seen = pixelAt(image, 60, x + p.dx, p.dy);
            EXPECT_TRUE(near(seen, p.colour)) << show(seen) << " where " << show(p.colour) << " belongs";
        }
    }
}

// Four UV transforms on four squares of one picture, and a fifth square without one
// drawn after them: every texel lands where its transform puts it.
TEST_F(SceneExports, FourUvTransformsPutTheTexelsWhereTheyBelong)
{
    dir.write("q.png", quadrantPng(8));
    struct Placement {
        float offsetU, offsetV, tilingU, tilingV, angle;
        float x, y;             // the square's centre
    };
    const float quarter = 1.5707964f;
    const Placement placements[] = {
        {0.5f, 0.0f, 1.0f, 1.0f, 0.0f, -18, 9},             // moved half a map to the right
        {0.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0, 9},               // tiled twice about the centre
        {0.0f, 0.0f, 1.0f, 1.0f, quarter, 18, 9},           // a quarter turn counter-clockwise
        {0.25f, -0.25f, 1.5f, 0.5f, -0.6f, -18, -9},        // all at once
        {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0, -9},              // none
    };
    std::vector<std::string> blocks;
    std::string objects;
    for (int i = 0; i < 5; i++) {
        const Placement& p = placements[i];
        blocks.push_back(material(i, "M" + std::to_string(i),
                                  diffuseMap("q.png", uvKeys(p.offsetU, p.offsetV, p.tilingU, p.tilingV, p.angle))));
        objects += quad("Q" + std::to_string(i), i, p.x, p.y, 7);
    }
    dir.write("uv.ase", std::string(kHead) + materials(blocks) + objects + camera(80));
    Scene scene;
    scene.setUvTransforms(true);
    ASSERT_TRUE(scene.load("uv.ase")) << scene.lastError();
    const RgbaImage image = draw(scene, 0.0f);
    writePng(dir.file("uv.png"), image);

    // Every surface point on a 1/32 grid whose map point lies well inside a quadrant
    // of the map (clear of the texels the filter blends) is probed: the map point is
    // S R(-angle) (p - c) + c - offset.
    for (int i = 0; i < 5; i++) {
        const Placement& p = placements[i];
        SCOPED_TRACE("square " + std::to_string(i));
        int probed = 0;
        for (int a = 1; a < 32; a++) {
            for (int b = 1; b < 32; b++) {
                const float u = a / 32.0f, v = b / 32.0f;
                const float du = u - 0.5f, dv = v - 0.5f;
                const float c = std::cos(p.angle), s = std::sin(p.angle);
                float mu = p.tilingU * (c * du + s * dv) + 0.5f - p.offsetU;
                float mv = p.tilingV * (-s * du + c * dv) + 0.5f - p.offsetV;
                mu -= std::floor(mu);
                mv -= std::floor(mv);
                const auto inside = [](float m) { return std::fabs(m - 0.25f) < 0.12f || std::fabs(m - 0.75f) < 0.12f; };
                if (!inside(mu) || !inside(mv))
                    continue;
                // Map rows run down from the top: mv above one half is the top row.
                const testing_support::Rgba expected =
                    testing_support::quadrantColour(mu < 0.5f ? 0 : 1, mv > 0.5f ? 0 : 1, 2, 2);
                const testing_support::Rgba seen = pixelAt(image, 80, p.x - 7 + 14 * u, p.y - 7 + 14 * v);
                EXPECT_TRUE(near(seen, expected)) << "at u " << u << ", v " << v << ": " << show(seen) << " where "
                                                  << show(expected) << " belongs";
                probed++;
            }
        }
        EXPECT_GE(probed, 16);
    }
}

// A child linked by *NODE_PARENT moves in its parent's frame and with its parent:
// the parent stands turned a quarter about z, the child's own keys move it along
// the parent's x (the world's y), and then the parent turns another quarter.
TEST_F(SceneExports, ChildFollowsItsParentsAnimation)
{
    // Rest rotations and rotation keys as the modeller writes them: a turn of +90
    // degrees about z appears as the angle -1.5708.
    const std::string turned = "\t\t*TM_ROTAXIS 0.0000\t0.0000\t1.0000\n\t\t*TM_ROTANGLE -1.5708\n";
    const std::string bodyKeys =
        "\t*TM_ANIMATION {\n\t\t*CONTROL_ROT_TRACK {\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 0\t0.0000\t0.0000\t1.0000\t-1.5708\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 4800\t0.0000\t0.0000\t1.0000\t0.0000\n"
        "\t\t\t*CONTROL_ROT_SAMPLE 9600\t0.0000\t0.0000\t1.0000\t-1.5708\n\t\t}\n\t}\n";
    const std::string armKeys =
        "\t*NODE_PARENT \"Body\"\n\t*TM_ANIMATION {\n\t\t*CONTROL_POS_TRACK {\n"
        "\t\t\t*CONTROL_POS_SAMPLE 0\t10.0000\t0.0000\t0.0000\n"
        "\t\t\t*CONTROL_POS_SAMPLE 4800\t20.0000\t0.0000\t0.0000\n"
        "\t\t\t*CONTROL_POS_SAMPLE 9600\t20.0000\t0.0000\t0.0000\n\t\t}\n\t}\n";
    const std::string text = std::string(kHead) +
                             materials({material(0, "Red", ""), material(1, "Green", "")}) +
                             quad("Body", 0, 0, 0, 3, bodyKeys, turned) + quad("Arm", 1, 0, 10, 2, armKeys, turned) +
                             camera(60);
    // Flat colours: the ambient colour of each material.
    std::string coloured = text;
    coloured.replace(coloured.find("*MATERIAL_AMBIENT 1.0000\t1.0000\t1.0000"), 38, "*MATERIAL_AMBIENT 1.0000\t0.0000\t0.0000");
    coloured.replace(coloured.find("*MATERIAL_AMBIENT 1.0000\t1.0000\t1.0000"), 38, "*MATERIAL_AMBIENT 0.0000\t1.0000\t0.0000");
    dir.write("chain.ase", coloured);
    Scene scene;
    ASSERT_TRUE(scene.load("chain.ase")) << scene.lastError();
    ASSERT_EQ(scene.findMesh("Arm")->parent(), scene.findMesh("Body"));
    const testing_support::Rgba green{0, 255, 0, 255}, black{0, 0, 0, 255};
    const struct {
        float time;
        float x, y;         // where the arm's centre is
    } frames[] = {{0.0f, 0, 10}, {0.5f, 0, 15}, {1.0f, 0, 20}, {2.0f, -20, 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE("at " + std::to_string(f.time) + " s");
        const RgbaImage image = draw(scene, f.time);
        writePng(dir.file("chain.png"), image);
        const testing_support::Rgba seen = pixelAt(image, 60, f.x, f.y);
        EXPECT_TRUE(near(seen, green)) << show(seen) << " at " << f.x << ", " << f.y;
        // Nowhere else on the circle it could have swung to.
        for (const auto& other : {std::pair<float, float>{f.y, -f.x}, {-f.x, -f.y}}) {
            if (std::fabs(other.first - f.x) + std::fabs(other.second - f.y) < 3)
                continue;
            const testing_support::Rgba elsewhere = pixelAt(image, 60, other.first, other.second);
            EXPECT_TRUE(near(elsewhere, black)) << show(elsewhere) << " at " << other.first << ", " << other.second;
        }
    }
}

// The real motion-capture export: a figure of 26 limbs linked by *NODE_PARENT. At
// every time the limbs hang together: nearly every lit pixel of the picture lies
// in one connected shape (the footprint marker on the floor may stand apart).
TEST_F(SceneExports, MotionCaptureFigureStaysWhole)
{
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    Scene scene;
    const std::string path = testing_support::sharedPath("ase-samples/MotionCaptureROM.ase");
    ASSERT_TRUE(scene.load(path.c_str())) << scene.lastError();
    EXPECT_EQ(scene.renderList().count(), 1);       // Bip01 carries the whole figure
    scene.setAmbient(Colour(1, 1, 1, 1));
    // Framed from the front (z is up) on the figure's rest pose, with room to move.
    Vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o)) {
        const Mesh& mesh = *static_cast<Mesh*>(o);
        for (CListObject* v = mesh.vertices().head(); v; v = mesh.vertices().nextOf(v)) {
            const Vector3 p = *static_cast<Vector3*>(v) + mesh.restPosition();
            low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
            high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        }
    }
    const Vector3 centre = (low + high) * 0.5f;
    const float radius = (high - low).length() * 0.5f;
    Camera* camera = scene.activeCamera();
    ASSERT_NE(camera, nullptr);
    camera->setNearClip(radius * 0.2f);
    camera->setFarClip(radius * 8.0f);
    camera->setView(centre + Vector3(0.3f, -1.0f, 0.3f).normalized() * (radius * 3.0f), centre, Vector3(0, 0, 1));
    camera->storeInitial();
    for (float time : {0.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 40.0f}) {
        SCOPED_TRACE("at " + std::to_string(time) + " s");
        const RgbaImage image = draw(scene, time);
        // Connected shapes of lit pixels, each pixel widened by one.
        std::vector<int> label(static_cast<size_t>(kSize) * kSize, -1);
        const auto lit = [&](int x, int y) {
            for (int dy = -1; dy <= 1; dy++) {
                for (int dx = -1; dx <= 1; dx++) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
                        continue;
                    const uint8_t* p = image.at(nx, ny);
                    if (p[0] + p[1] + p[2] > 40)
                        return true;
                }
            }
            return false;
        };
        std::vector<int> sizes;
        int total = 0;
        for (int y = 0; y < kSize; y++) {
            for (int x = 0; x < kSize; x++) {
                if (label[static_cast<size_t>(y) * kSize + x] >= 0 || !lit(x, y))
                    continue;
                std::vector<std::pair<int, int>> stack{{x, y}};
                label[static_cast<size_t>(y) * kSize + x] = static_cast<int>(sizes.size());
                int size = 0;
                while (!stack.empty()) {
                    const auto [cx, cy] = stack.back();
                    stack.pop_back();
                    size++;
                    const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                    for (const auto& n : next) {
                        if (n[0] < 0 || n[1] < 0 || n[0] >= kSize || n[1] >= kSize)
                            continue;
                        int& l = label[static_cast<size_t>(n[1]) * kSize + n[0]];
                        if (l < 0 && lit(n[0], n[1])) {
                            l = static_cast<int>(sizes.size());
                            stack.push_back({n[0], n[1]});
                        }
                    }
                }
                sizes.push_back(size);
                total += size;
            }
        }
        ASSERT_FALSE(sizes.empty());
        const int largest = *std::max_element(sizes.begin(), sizes.end());
        EXPECT_GT(total, 500);
        EXPECT_GE(largest, total * 95 / 100) << sizes.size() << " shapes";
        if (time == 10.0f)
            writePng(dir.file("figure.png"), image);
    }
}
