// Baking an ASE scene: its geometry as the loader reads it, the bake description,
// the names the lightmaps get, and the engine drawing the result.
#include "engine/platform/gl_extensions.h"
#include "engine/platform/vfs.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"
#include "tools/lightbake/ase_geometry.h"
#include "tools/lightbake/bake_config.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/scene_bake.h"
#include "tools/lightbake/tone_map.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <string>

using namespace lightbake;
using testing_support::HeadlessGl;
using testing_support::ScratchDir;
using testing_support::readFile;
using testing_support::sourcePath;

namespace {

// A 20 x 20 ground named "Suelo" (texture coordinates as the modeller writes them:
// u = (x + 10) / 20, v = (y + 10) / 20), a 4 x 4 x 4 box "Caja" on its centre, a
// white material and a camera 50 above looking down.
std::string yardAse()
{
    return "*3DSMAX_ASCIIEXPORT 200\n"
           "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME \"Nieve\"\n"
           "*MAP_DIFFUSE {\n*BITMAP \"white.jpeg\"\n}\n}\n}\n"
           "*GEOMOBJECT {\n*NODE_NAME \"Suelo\"\n*MESH {\n*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
           "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 -10 -10 0\n*MESH_VERTEX 1 10 -10 0\n*MESH_VERTEX 2 10 10 0\n"
           "*MESH_VERTEX 3 -10 10 0\n}\n"
           "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n"
           "*MESH_FACE 1: A: 0 B: 2 C: 3 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n"
           "*MESH_NUMTVERTEX 4\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 1 0 0\n"
           "*MESH_TVERT 2 1 1 0\n*MESH_TVERT 3 0 1 0\n}\n"
           "*MESH_NUMTVFACES 2\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 2\n*MESH_TFACE 1 0 2 3\n}\n"
           "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 1 0 0 1\n"
           "*MESH_VERTEXNORMAL 2 0 0 1\n*MESH_FACENORMAL 1 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 1\n"
           "*MESH_VERTEXNORMAL 2 0 0 1\n*MESH_VERTEXNORMAL 3 0 0 1\n}\n}\n*MATERIAL_REF 0\n}\n"
           "*GEOMOBJECT {\n*NODE_NAME \"Caja\"\n*MESH {\n*MESH_NUMVERTEX 8\n*MESH_NUMFACES 10\n"
           "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 -2 -2 0\n*MESH_VERTEX 1 2 -2 0\n*MESH_VERTEX 2 2 2 0\n"
           "*MESH_VERTEX 3 -2 2 0\n*MESH_VERTEX 4 -2 -2 4\n*MESH_VERTEX 5 2 -2 4\n*MESH_VERTEX 6 2 2 4\n"
           "*MESH_VERTEX 7 -2 2 4\n}\n"
           "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 4 B: 5 C: 6\n*MESH_FACE 1: A: 4 B: 6 C: 7\n"
           "*MESH_FACE 2: A: 0 B: 1 C: 5\n*MESH_FACE 3: A: 0 B: 5 C: 4\n*MESH_FACE 4: A: 1 B: 2 C: 6\n"
           "*MESH_FACE 5: A: 1 B: 6 C: 5\n*MESH_FACE 6: A: 2 B: 3 C: 7\n*MESH_FACE 7: A: 2 B: 7 C: 6\n"
           "*MESH_FACE 8: A: 3 B: 0 C: 4\n*MESH_FACE 9: A: 3 B: 4 C: 7\n}\n}\n*MATERIAL_REF 0\n}\n"
           "*GEOMOBJECT {\n*NODE_NAME \"Brillo [halo]\"\n*MESH {\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
           "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 -60 -60 1\n*MESH_VERTEX 1 -59 -60 1\n*MESH_VERTEX 2 -60 -59 1\n}\n"
           "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n}\n}\n"
           "*CAMERAOBJECT {\n*NODE_NAME \"Camera01\"\n*NODE_TM {\n*NODE_NAME \"Camera01\"\n*TM_POS 0 0 50\n}\n}\n";
}

// A hard lamp low over the -x, -y corner: the box's shadow falls toward +x, +y, so
// a lightmap mirrored in either direction would put it elsewhere.
const char* kYardBake =
    "# the fixture yard\n"
    "lightmap suelo 64\n"
    "lamp position -8 -5 6 radius 0 irradiance 1 1 1 reference 16 range 60 samples 4\n"
    "sky irradiance 0.1 0.1 0.1 bounce 0.5 samples 32   # a faint sky\n"
    "tone exposure 1 knee 0.9 gamma 1\n";

bool prepare(const std::string& ase, const std::string& description, SceneBake& bake, std::string& error)
{
    std::vector<AseGeometry> objects;
    BakeConfig config;
    return readAseGeometry(ase, objects, error) && parseBakeConfig(description, config, error) &&
           prepareSceneBake(objects, config, bake, error);
}

}  // namespace

// [SECTION] Geometry and description

TEST(SceneBake, ReadsTheStaticGeometryAsTheLoaderDoes)
{
    std::vector<AseGeometry> objects;
    std::string error;
    ASSERT_TRUE(readAseGeometry(yardAse(), objects, error)) << error;
    ASSERT_EQ(objects.size(), 3u);
    const AseGeometry& ground = objects[0];
    EXPECT_EQ(ground.name, "Suelo");
    EXPECT_EQ(ground.faces.size(), 2u);
    EXPECT_EQ(ground.faces[1][2], 3);
    EXPECT_EQ(ground.texFaces[1][1], 2);
    EXPECT_FLOAT_EQ(ground.texCoords[2].y, 1.0f);
    EXPECT_FLOAT_EQ(ground.cornerNormals[1][2].z, 1.0f);
    EXPECT_FALSE(objects[1].halo);
    EXPECT_TRUE(objects[2].halo);

    // The lightmap coordinates run down the image: the file's v = 1 is the top row.
    BakeMesh mesh;
    ASSERT_TRUE(toBakeMesh(ground, 64, 64, mesh, error)) << error;
    ASSERT_EQ(mesh.uvs.size(), 6u);
    EXPECT_FLOAT_EQ(mesh.uvs[2].x, 1.0f);
    EXPECT_FLOAT_EQ(mesh.uvs[2].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh.positions[2].y, 10.0f);

    // The box has no texture coordinates: it can cast, not receive.
    EXPECT_TRUE(toBakeMesh(objects[1], 0, 0, mesh, error));
    EXPECT_FALSE(toBakeMesh(objects[1], 32, 32, mesh, error));
    EXPECT_NE(error.find("\"Caja\""), std::string::npos) << error;
}

TEST(SceneBake, BrokenGeometryIsRefusedWithItsLine)
{
    struct Case {
        const char* what;
        const char* from;
        const char* to;
        const char* message;
    };
    const Case cases[] = {
        {"face vertex past the list", "*MESH_FACE 1: A: 0 B: 2 C: 3", "*MESH_FACE 1: A: 0 B: 2 C: 9", "vertex 9 not given"},
        {"texture face of no face", "*MESH_TFACE 1 0 2 3", "*MESH_TFACE 7 0 2 3", "no such face"},
        {"texture corner past the list", "*MESH_TFACE 1 0 2 3", "*MESH_TFACE 1 0 2 4", "coordinate 4"},
        {"more vertices than declared", "*MESH_NUMVERTEX 4", "*MESH_NUMVERTEX 3", "beyond the 3 declared"},
        {"a count beyond reason", "*MESH_NUMVERTEX 4", "*MESH_NUMVERTEX 99999999999", "not a count"},
        {"a position that is no number", "*MESH_VERTEX 1 10 -10 0", "*MESH_VERTEX 1 10 nan 0", "not a position"},
        {"an unclosed block", "*CAMERAOBJECT {", "*CAMERAOBJECT {\n*NODE_TM {", "line"},
    };
    for (const Case& c : cases) {
        std::string text = yardAse();
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what;
        text.replace(at, std::strlen(c.from), c.to);
        std::vector<AseGeometry> objects;
        std::string error;
        EXPECT_FALSE(readAseGeometry(text, objects, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(objects.empty()) << c.what;
    }
}

TEST(SceneBake, DescriptionStatementsAndTheirMistakes)
{
    BakeConfig config;
    std::string error;
    ASSERT_TRUE(parseBakeConfig("lightmap suelo 1024\nlightmap tejado 512 256\nignore pSphere* tabla_puer\n"
                                "noshadow farol*\n"
                                "moon direction -1 0 1 angle 2 irradiance 0.6 0.7 0.8 samples 20\n"
                                "lamp position 1 2 3 axis 1 0 0 lobe 2\n\n  # comment only\n"
                                "sky irradiance 0.2 0.2 0.3 distance 500\n"
                                "tone exposure 1.5 gamma 2\nquality texel 3 seed 7 jpeg 80\n",
                                config, error))
        << error;
    ASSERT_EQ(config.lightmaps.size(), 2u);
    EXPECT_EQ(config.lightmaps[1].width, 512);
    EXPECT_EQ(config.lightmaps[1].height, 256);
    EXPECT_EQ(config.lightmaps[1].line, 2);
    EXPECT_EQ(config.ignored.size(), 2u);
    EXPECT_NEAR(config.moons[0].angularRadius, 0.0349f, 1e-4f);
    EXPECT_EQ(config.moons[0].samples, 20);
    EXPECT_FLOAT_EQ(config.lamps[0].lobeExponent, 2.0f);
    EXPECT_FLOAT_EQ(config.lamps[0].range, PointLight().range);     // left out: the default
    EXPECT_FLOAT_EQ(config.skies[0].distance, 500.0f);
    EXPECT_FLOAT_EQ(config.tone.exposure, 1.5f);
    EXPECT_FLOAT_EQ(config.tone.knee, ToneMapping().knee);
    EXPECT_EQ(config.texelSamples, 3);
    EXPECT_EQ(config.seed, 7u);
    EXPECT_EQ(config.jpegQuality, 80);

    const struct {
        const char* text;
        const char* message;
    } mistakes[] = {
        {"lightmap suelo", "line 1: lightmap suelo: no size"},
        {"lightmap suelo 0", "no size"},
        {"lightmap suelo 99999", "no size"},
        {"lightmap suelo 64 64 64", "more than a size"},
        {"\nlamp position 1 2", "line 2: lamp: bad or unknown \"position\""},
        {"lamp colour 1 1 1", "unknown \"colour\""},
        {"moon angle 90", "moon: bad or unknown \"angle\""},
        {"sky samples 0", "sky: bad or unknown \"samples\""},
        {"sky bounce 2", "\"bounce\""},
        {"tone gamma -1", "tone: bad or unknown \"gamma\""},
        {"quality texel 20", "\"texel\""},
        {"lamp position 1 2 inf", "\"position\""},
        {"sunlight", "unknown statement \"sunlight\""},
        {"ignore", "ignore: no mesh name"},
    };
    for (const auto& m : mistakes) {
        EXPECT_FALSE(parseBakeConfig(m.text, config, error)) << m.text;
        EXPECT_NE(error.find(m.message), std::string::npos) << m.text << ": " << error;
    }

    EXPECT_TRUE(nameMatches("suelo", "SUELO lmsize=1024"));
    EXPECT_TRUE(nameMatches("pSphere*", "psphere11_"));
    EXPECT_FALSE(nameMatches("suelo", "suelo2"));
    EXPECT_FALSE(nameMatches("pSphere*", "pCylinder1"));
}

TEST(SceneBake, ImagesGetTheNamesTheLoaderLooksFor)
{
    SceneBake bake;
    std::string error;
    ASSERT_TRUE(prepare(yardAse(), kYardBake, bake, error)) << error;
    // The halo is left out; the ground receives, the box only casts.
    ASSERT_EQ(bake.scene.meshes.size(), 2u);
    EXPECT_EQ(bake.imageFiles[0], "suel_lightmap.jpeg");
    EXPECT_TRUE(bake.imageFiles[1].empty());
    EXPECT_TRUE(bake.scene.meshes[1].castsShadows);
    EXPECT_EQ(bake.scene.pointLights.size(), 1u);

    // Renamed through the name's own tag; ignored; a mesh the description names
    // that the scene lacks; two meshes that would write one file; a tag that
    // reaches out of the output directory.
    std::string ase = yardAse();
    ase.replace(ase.find("\"Suelo\""), 7, "\"Suelo lightmap=ground.jpeg\"");
    ASSERT_TRUE(prepare(ase, kYardBake, bake, error)) << error;
    EXPECT_EQ(bake.imageFiles[0], "ground.jpeg");

    ASSERT_TRUE(prepare(yardAse(), std::string(kYardBake) + "ignore caja\n", bake, error)) << error;
    EXPECT_EQ(bake.scene.meshes.size(), 1u);

    EXPECT_FALSE(prepare(yardAse(), std::string(kYardBake) + "lightmap tejado 32\n", bake, error));
    EXPECT_NE(error.find("line 6: lightmap tejado: no static mesh"), std::string::npos) << error;

    ase = yardAse();
    const size_t ground = ase.find("*GEOMOBJECT {\n*NODE_NAME \"Suelo\"");
    std::string copy = ase.substr(ground, ase.find("*GEOMOBJECT", ground + 1) - ground);
    copy.replace(copy.find("\"Suelo\""), 7, "\"Suela\"");
    ase.insert(ground, copy);
    EXPECT_FALSE(prepare(ase, std::string(kYardBake) + "lightmap suela 32\n", bake, error));
    EXPECT_NE(error.find("share the lightmap \"suel_lightmap.jpeg\""), std::string::npos) << error;

    ase = yardAse();
    ase.replace(ase.find("\"Suelo\""), 7, "\"Suelo lightmap=../../x.jpeg\"");
    EXPECT_FALSE(prepare(ase, kYardBake, bake, error));
    EXPECT_NE(error.find("not a plain file name"), std::string::npos) << error;
}

// [SECTION] Through the engine

TEST(SceneBake, TheEngineDrawsTheBakedShadowWhereTheBoxCastsIt)
{
    ScratchDir dir;
    const std::string scenePath = dir.write("gfx/yard.ase", yardAse());
    RgbaImage white;
    white.width = white.height = 8;
    white.pixels.assign(8 * 8 * 4, 255);
    ASSERT_TRUE(writeJpeg(dir.file("gfx/white.jpeg"), white));

    SceneBake bake;
    std::string error;
    ASSERT_TRUE(prepare(yardAse(), kYardBake, bake, error)) << error;
    std::vector<IrradianceMap> maps;
    ASSERT_TRUE(bakeLightmaps(bake.scene, bake.settings, maps, error)) << error;
    ToneMapping tone;
    tone.gamma = 1.0f;
    tone.knee = 0.9f;
    ASSERT_TRUE(writeLightmap(dir.file("gfx/" + bake.imageFiles[0]), maps[0], tone));

    HeadlessGl gl(128, 128);
    ASSERT_TRUE(gl.ok());
    loadMultitexture();
    vfs_init(nullptr, VFS_PLAIN);
    RgbaImage image;
    {
        Scene scene;
        ASSERT_TRUE(scene.load(scenePath.c_str())) << scene.lastError();
        Mesh* ground = scene.findMesh("Suelo");
        ASSERT_NE(ground, nullptr);
        ASSERT_TRUE(ground->lightmap().hasImage());
        scene.setFlags(Mesh::kDynamicLighting, false);      // the lightmap pass alone: texture x lightmap
        glViewport(0, 0, 128, 128);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene.render();
        image = gl.read();
    }
    vfs_shutdown();
    const std::string pictures = testing_support::binaryPath("test-output");
    std::filesystem::create_directories(pictures);
    writePng(pictures + "/lightbake_yard.png", image);

    // Ground point (x, y) on screen: the camera 50 above, 45 degrees.
    auto pixel = [&](float x, float y) {
        const float half = 50.0f * std::tan(22.5f * 3.1415927f / 180.0f);
        const int px = static_cast<int>((x / half + 1.0f) * 0.5f * 128);
        const int py = static_cast<int>((1.0f - y / half) * 0.5f * 128);
        return static_cast<int>(image.at(px, py)[0]);
    };
    const int shadow = pixel(4.0f, 2.5f);
    for (const auto& lit : {std::pair{4.0f, -2.5f}, {-4.0f, 2.5f}, {-4.0f, -6.0f}, {7.0f, -6.0f}}) {
        EXPECT_GT(pixel(lit.first, lit.second), shadow + 60) << lit.first << ", " << lit.second << " against "
                                                              << shadow;
    }
    // The shadow keeps the sky's light: dark, not black.
    EXPECT_GT(shadow, 5);
    EXPECT_LT(shadow, 60);
    // Near the lamp the snow shows nearly its full colour.
    EXPECT_GT(pixel(-7.0f, -4.5f), 200);
}
