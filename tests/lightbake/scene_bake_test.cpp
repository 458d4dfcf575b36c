// Baking an ASE scene: its geometry as the loader reads it, the bake description,
// the names the lightmaps get, and the engine drawing the result.
#include "engine/platform/gl_extensions.h"
#include "engine/platform/vfs.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"
#include "tools/lightbake/bake_config.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/scene_bake.h"
#include "tools/lightbake/tone_map.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>

using namespace lightbake;
using testing_support::HeadlessGl;
using testing_support::ScratchDir;
using testing_support::readFile;
using testing_support::sourcePath;

namespace {

// The lighting keys of a material: self-illumination, ambient and diffuse grey.
std::string lighting(float selfIllumination, float ambient, float diffuse)
{
    char text[160];
    std::snprintf(text, sizeof(text), "*MATERIAL_SELFILLUM %g\n*MATERIAL_AMBIENT %g %g %g\n*MATERIAL_DIFFUSE %g %g %g\n",
                  selfIllumination, ambient, ambient, ambient, diffuse, diffuse, diffuse);
    return text;
}

// A 20 x 20 ground named "Suelo" (texture coordinates as the modeller writes them:
// u = (x + 10) / 20, v = (y + 10) / 20), a 4 x 4 x 4 box "Caja" on its centre, a
// white material (lit as `material` says, by default as the loader leaves it: fully
// self-lit) and a camera 50 above looking down.
std::string yardAse(const std::string& material = "")
{
    return "*3DSMAX_ASCIIEXPORT 200\n"
           "*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n*MATERIAL_NAME \"Nieve\"\n" + material +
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

// Loads scene text with the engine (from a scratch directory, with a white bitmap
// beside it) while a GL context lives.
class EngineScene {
public:
    explicit EngineScene(const std::string& ase)
    {
        RgbaImage white;
        white.width = white.height = 8;
        white.pixels.assign(8 * 8 * 4, 255);
        dir_.write("gfx/placeholder", "");
        writeJpeg(dir_.file("gfx/white.jpeg"), white);
        path_ = dir_.write("gfx/yard.ase", ase);
        vfs_init(nullptr, VFS_PLAIN);
        loadMultitexture();
    }
    ~EngineScene() { vfs_shutdown(); }

    // Loads (again, so that lightmaps written since are found).
    Scene& load()
    {
        scene_ = std::make_unique<Scene>();
        EXPECT_TRUE(scene_->load(path_.c_str())) << scene_->lastError();
        return *scene_;
    }
    std::string file(const std::string& name) const { return dir_.file("gfx/" + name); }

private:
    HeadlessGl gl_{128, 128};
    ScratchDir dir_;
    std::string path_;
    std::unique_ptr<Scene> scene_;
};

std::string replaceOnce(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

bool prepare(const std::string& ase, const std::string& description, SceneBake& bake, std::string& error)
{
    EngineScene engine(ase);
    BakeConfig config;
    return parseBakeConfig(description, config, error) && prepareSceneBake(engine.load(), config, bake, error);
}

}  // namespace

// [SECTION] Geometry and description

TEST(SceneBake, TakesTheSceneAsTheEngineLoadedIt)
{
    SceneBake bake;
    std::string error;
    ASSERT_TRUE(prepare(yardAse(), kYardBake, bake, error)) << error;
    // The halo is left out; the ground receives, the box only casts.
    ASSERT_EQ(bake.scene.meshes.size(), 2u);
    const BakeMesh& ground = bake.scene.meshes[0];
    EXPECT_EQ(ground.name, "Suelo");
    EXPECT_EQ(ground.width, 64);
    ASSERT_EQ(ground.positions.size(), 6u);
    EXPECT_EQ(bake.scene.meshes[1].name, "Caja");
    EXPECT_FALSE(bake.scene.meshes[1].receives());
    EXPECT_EQ(bake.scene.meshes[1].indices.size(), 30u);

    // World positions, and lightmap coordinates running down the image: the file's
    // v = 1 (y = 10 here) is the top row.
    for (size_t i = 0; i < ground.positions.size(); i++) {
        EXPECT_FLOAT_EQ(ground.uvs[i].x, (ground.positions[i].x + 10) / 20) << i;
        EXPECT_FLOAT_EQ(ground.uvs[i].y, (10 - ground.positions[i].y) / 20) << i;
        EXPECT_FLOAT_EQ(ground.positions[i].z, 0.0f);
        EXPECT_FLOAT_EQ(ground.normals[i].z, 1.0f);
    }
    // The material is fully self-lit (the loader's default): the lit pass already
    // shows it at full strength everywhere.
    ASSERT_EQ(ground.underlay.size(), 6u);
    EXPECT_FLOAT_EQ(ground.underlay[3].x, 1.0f);

    // Drawn without its lit pass, the lightmap holds everything.
    ASSERT_TRUE(prepare(yardAse(), std::string(kYardBake) + "litpass off\n", bake, error)) << error;
    EXPECT_FLOAT_EQ(bake.scene.meshes[0].underlay[3].x, 0.0f);

    // A mesh lifted by its pivot and a child of it: both at their world places.
    std::string ase = replaceOnce(yardAse(), "*NODE_NAME \"Caja\"\n",
                                  "*NODE_NAME \"Caja [parent:Suelo]\"\n*NODE_TM {\n*TM_POS 0 0 2\n}\n");
    ase = replaceOnce(ase, "*NODE_NAME \"Suelo\"\n", "*NODE_NAME \"Suelo\"\n*NODE_TM {\n*TM_POS 5 5 0\n}\n");
    ASSERT_TRUE(prepare(ase, kYardBake, bake, error)) << error;
    ASSERT_EQ(bake.scene.meshes.size(), 2u);
    float top = -1;
    for (const Float3& p : bake.scene.meshes[1].positions)
        top = std::max(top, p.z);
    EXPECT_FLOAT_EQ(top, 4.0f);
    EXPECT_FLOAT_EQ(bake.scene.meshes[0].positions[0].x, -10.0f);

    // Without texture coordinates a mesh can cast, not receive.
    EXPECT_FALSE(prepare(yardAse(), std::string(kYardBake) + "lightmap caja 32\n", bake, error));
    EXPECT_NE(error.find("\"Caja\": face 0 has no texture coordinates"), std::string::npos) << error;
}

TEST(SceneBake, DescriptionStatementsAndTheirMistakes)
{
    BakeConfig config;
    std::string error;
    ASSERT_TRUE(parseBakeConfig("lightmap suelo 1024\nlightmap tejado 512 256\nignore pSphere* tabla_puer\n"
                                "noshadow farol*\n"
                                "moon direction -1 0 1 angle 2 irradiance 0.6 0.7 0.8 samples 20\n"
                                "lamp position 1 2 3 axis 1 0 0 lobe 2 clearance 5\n\n  # comment only\n"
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
    EXPECT_FLOAT_EQ(config.lamps[0].clearance, 5.0f);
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
        {"litpass maybe", "litpass: \"on\" or \"off\""},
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
    EXPECT_EQ(bake.imageFiles[0], "suel_lightmap.jpeg");
    EXPECT_TRUE(bake.imageFiles[1].empty());
    EXPECT_TRUE(bake.scene.meshes[1].castsShadows);
    EXPECT_EQ(bake.scene.pointLights.size(), 1u);
    EXPECT_EQ(bake.scene.skies.size(), 1u);

    // Renamed through the name's own tag; ignored; kept from casting.
    ASSERT_TRUE(prepare(replaceOnce(yardAse(), "\"Suelo\"", "\"Suelo lightmap=Ground.jpeg\""), kYardBake, bake, error))
        << error;
    EXPECT_EQ(bake.imageFiles[0], "ground.jpeg");
    ASSERT_TRUE(prepare(yardAse(), std::string(kYardBake) + "ignore caja\n", bake, error)) << error;
    EXPECT_EQ(bake.scene.meshes.size(), 1u);
    ASSERT_TRUE(prepare(yardAse(), std::string(kYardBake) + "noshadow caja\n", bake, error)) << error;
    EXPECT_FALSE(bake.scene.meshes[1].castsShadows);

    // A mesh the description names that the scene lacks; two meshes that would
    // write one file; a tag that reaches out of the output directory.
    EXPECT_FALSE(prepare(yardAse(), std::string(kYardBake) + "lightmap tejado 32\n", bake, error));
    EXPECT_NE(error.find("line 6: lightmap tejado: no mesh"), std::string::npos) << error;

    std::string ase = yardAse();
    const size_t ground = ase.find("*GEOMOBJECT {\n*NODE_NAME \"Suelo\"");
    const std::string copy = ase.substr(ground, ase.find("*GEOMOBJECT", ground + 1) - ground);
    ase.insert(ground, replaceOnce(copy, "\"Suelo\"", "\"Suela\""));
    EXPECT_FALSE(prepare(ase, std::string(kYardBake) + "lightmap suela 32\n", bake, error));
    EXPECT_NE(error.find("share the lightmap \"suel_lightmap.jpeg\""), std::string::npos) << error;

    EXPECT_FALSE(prepare(replaceOnce(yardAse(), "\"Suelo\"", "\"Suelo lightmap=../../x.jpeg\""), kYardBake, bake,
                         error));
    EXPECT_NE(error.find("not a plain file name"), std::string::npos) << error;
}

// [SECTION] Through the engine

namespace {

// Ground point (x, y) on the 128 x 128 picture of the yard's camera (50 above, 45 degrees).
int groundPixel(const RgbaImage& image, float x, float y, int channel = 0)
{
    const float half = 50.0f * std::tan(22.5f * 3.1415927f / 180.0f);
    const int px = static_cast<int>((x / half + 1.0f) * 0.5f * 128);
    const int py = static_cast<int>((1.0f - y / half) * 0.5f * 128);
    return static_cast<int>(image.at(px, py)[channel]);
}

RgbaImage renderScene(Scene& scene, const char* picture)
{
    glViewport(0, 0, 128, 128);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.render();
    glFinish();
    RgbaImage image = readFramebuffer(128, 128);
    const std::string pictures = testing_support::binaryPath("test-output");
    std::filesystem::create_directories(pictures);
    writePng(pictures + "/" + picture, image);
    return image;
}

// Bakes the yard's ground into the engine scene's directory.
void bakeYard(EngineScene& engine, const std::string& description, std::vector<IrradianceMap>& maps, ToneMapping& tone)
{
    BakeConfig config;
    SceneBake bake;
    std::string error;
    ASSERT_TRUE(parseBakeConfig(description, config, error)) << error;
    ASSERT_TRUE(prepareSceneBake(engine.load(), config, bake, error)) << error;
    ASSERT_TRUE(bakeLightmaps(bake.scene, bake.settings, maps, error)) << error;
    tone = config.tone;
    ASSERT_TRUE(writeLightmap(engine.file(bake.imageFiles[0]), maps[0], tone));
}

}  // namespace

TEST(SceneBake, TheEngineDrawsTheBakedShadowWhereTheBoxCastsIt)
{
    // A material the lit pass leaves black: the lightmap pass alone shows the light.
    EngineScene engine(yardAse(lighting(0, 0, 0)));
    std::vector<IrradianceMap> maps;
    ToneMapping tone;
    bakeYard(engine, kYardBake, maps, tone);
    Scene& scene = engine.load();
    Mesh* ground = scene.findMesh("Suelo");
    ASSERT_NE(ground, nullptr);
    ASSERT_TRUE(ground->lightmap().hasImage());
    const RgbaImage image = renderScene(scene, "lightbake_yard.png");

    const int shadow = groundPixel(image, 4.0f, 2.5f);
    for (const auto& lit : {std::pair{4.0f, -2.5f}, {-4.0f, 2.5f}, {-4.0f, -6.0f}, {7.0f, -6.0f}}) {
        EXPECT_GT(groundPixel(image, lit.first, lit.second), shadow + 60)
            << lit.first << ", " << lit.second << " against " << shadow;
    }
    // The shadow keeps the sky's light: dark, not black.
    EXPECT_GT(shadow, 5);
    EXPECT_LT(shadow, 60);
    // Near the lamp the snow shows nearly its full colour.
    EXPECT_GT(groundPixel(image, -7.0f, -4.5f), 200);
}

TEST(SceneBake, LitPassAndLightmapAddUpToTheBakedLight)
{
    // The show's way: both passes. The snow's material gives the lit pass a third
    // of its colour (ambient light); the lightmap adds the rest where it is lighter.
    EngineScene engine(yardAse(lighting(0, 0.33f, 0)));
    std::vector<IrradianceMap> maps;
    ToneMapping tone;
    bakeYard(engine, kYardBake, maps, tone);
    Scene& scene = engine.load();
    const RgbaImage both = renderScene(scene, "lightbake_yard_lit.png");
    scene.setFlags(Mesh::kLightmapping, false);
    const RgbaImage litOnly = renderScene(scene, "lightbake_yard_unlightmapped.png");

    for (const auto& p : {std::pair{4.0f, 2.5f}, {4.0f, -2.5f}, {-4.0f, 2.5f}, {-4.0f, -6.0f}, {7.0f, -6.0f},
                          {0.0f, 8.0f}}) {
        // What the bake asked for at that texel, or the lit pass where that is brighter.
        int tx = static_cast<int>((p.first + 10) / 20 * 64);
        int ty = static_cast<int>((10 - p.second) / 20 * 64);
        const float wanted = std::max(toneCurve(maps[0].at(tx, ty).x, tone), 0.33f);
        EXPECT_NEAR(groundPixel(both, p.first, p.second), wanted * 255, 10) << p.first << ", " << p.second;
        EXPECT_NEAR(groundPixel(litOnly, p.first, p.second), 0.33f * 255, 3) << p.first << ", " << p.second;
    }
    EXPECT_LT(groundPixel(both, 4.0f, 2.5f) + 60, groundPixel(both, 4.0f, -2.5f));
}

TEST(SceneBake, LitPassColourIsWhatOpenGLDraws)
{
    // Small squares spread under an omni light and a spot, in materials that take
    // light differently; each square's centre as drawn against the computed colour.
    struct Square {
        float x, y;
        int material;
    };
    const Square squares[] = {{-25, -25, 0}, {0, -25, 0}, {25, -25, 0}, {-25, 0, 1}, {0, 0, 1},
                              {25, 0, 1},    {-25, 25, 2}, {0, 25, 2}, {25, 25, 2}, {12, 12, 0}};
    std::string ase = "*3DSMAX_ASCIIEXPORT 200\n*SCENE {\n*SCENE_AMBIENT_STATIC 0.2 0.25 0.3\n}\n"
                      "*MATERIAL_LIST {\n*MATERIAL_COUNT 3\n"
                      "*MATERIAL 0 {\n" + lighting(0, 0.5f, 0.8f) + "}\n"
                      "*MATERIAL 1 {\n" + lighting(0.1f, 0.2f, 0.4f) + "}\n"
                      "*MATERIAL 2 {\n*MATERIAL_SELFILLUM 0\n*MATERIAL_AMBIENT 0.3 0.1 0.1\n"
                      "*MATERIAL_DIFFUSE 0.2 0.9 0.5\n}\n}\n";
    for (const Square& s : squares) {
        char text[900];
        std::snprintf(text, sizeof(text),
                      "*GEOMOBJECT {\n*NODE_NAME \"Square\"\n*MESH {\n*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
                      "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 %g %g 0\n*MESH_VERTEX 1 %g %g 0\n*MESH_VERTEX 2 %g %g 0\n"
                      "*MESH_VERTEX 3 %g %g 0\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n"
                      "*MESH_FACE 1: A: 0 B: 2 C: 3\n}\n}\n*MATERIAL_REF %d\n}\n",
                      s.x - 1, s.y - 1, s.x + 1, s.y - 1, s.x + 1, s.y + 1, s.x - 1, s.y + 1, s.material);
        ase += text;
    }
    ase += "*LIGHTOBJECT {\n*NODE_NAME \"Omni\"\n*LIGHT_TYPE Omni\n*NODE_TM {\n*NODE_NAME \"Omni\"\n"
           "*TM_POS 150 -40 90\n}\n*LIGHT_SETTINGS {\n*LIGHT_COLOR 1 0.8 0.6\n*LIGHT_INTENS 0.9\n}\n}\n"
           "*LIGHTOBJECT {\n*NODE_NAME \"Spot\"\n*LIGHT_TYPE Target\n*NODE_TM {\n*NODE_NAME \"Spot\"\n"
           "*TM_POS -20 20 60\n}\n*NODE_TM {\n*NODE_NAME \"Spot.Target\"\n*TM_POS 5 5 0\n}\n"
           "*LIGHT_SETTINGS {\n*LIGHT_COLOR 0.3 0.5 1\n*LIGHT_INTENS 1\n*LIGHT_HOTSPOT 50\n}\n}\n"
           "*CAMERAOBJECT {\n*NODE_NAME \"Camera01\"\n*NODE_TM {\n*NODE_NAME \"Camera01\"\n*TM_POS 0 0 100\n}\n}\n";
    EngineScene engine(ase);
    Scene& scene = engine.load();
    const RgbaImage image = renderScene(scene, "lightbake_lit_pass.png");
    const float half = 100.0f * std::tan(22.5f * 3.1415927f / 180.0f);
    int index = 0;
    for (const CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o), index++) {
        const Mesh& mesh = *static_cast<const Mesh*>(o);
        const Square& s = squares[index];
        const Float3 expected = litPassColour(scene, mesh.material(), Float3(s.x, s.y, 0), Float3(0, 0, 1));
        const int px = static_cast<int>((s.x / half + 1.0f) * 0.5f * 128);
        const int py = static_cast<int>((1.0f - s.y / half) * 0.5f * 128);
        const uint8_t* pixel = image.at(px, py);
        EXPECT_NEAR(pixel[0], expected.x * 255, 4) << "square " << index;
        EXPECT_NEAR(pixel[1], expected.y * 255, 4) << "square " << index;
        EXPECT_NEAR(pixel[2], expected.z * 255, 4) << "square " << index;
    }
    EXPECT_EQ(index, 10);
}
