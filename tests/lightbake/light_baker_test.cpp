// The light baker on its fixture (a plane with a box on it): shadows, falloff, sky
// occlusion, soft edges, seams, filling, determinism and bad input.
#include "bake_fixture.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/tone_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace lightbake;
using namespace bakefixture;

namespace {

std::string describe(const Float3& v)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.4f, %.4f, %.4f)", v.x, v.y, v.z);
    return text;
}

BakeScene planeAndBox()
{
    BakeScene scene;
    scene.meshes.push_back(plane());
    scene.meshes.push_back(box());
    return scene;
}

std::vector<IrradianceMap> bake(const BakeScene& scene, const BakeSettings& settings = {})
{
    std::vector<IrradianceMap> maps;
    std::string error;
    EXPECT_TRUE(bakeLightmaps(scene, settings, maps, error)) << error;
    return maps;
}

// A hard point light over the plane, off to the -x side of the box.
PointLight lamp()
{
    PointLight light;
    light.position = Float3(-8.0f, 0.0f, 6.0f);
    light.radius = 0.0f;
    light.irradiance = Float3(1.0f, 0.8f, 0.5f);
    light.reference = 10.0f;
    light.range = 100.0f;
    return light;
}

// What the lamp gives an open point of the plane: inverse square, windowed, cosine.
float expectedLamp(const PointLight& light, float x, float y)
{
    const Float3 d(light.position.x - x, light.position.y - y, light.position.z);
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float r = distance / light.range;
    const float window = (1 - r * r * r * r) * (1 - r * r * r * r);
    return light.reference * light.reference / (distance * distance) * window * (d.z / distance);
}

}  // namespace

// [SECTION] The fixture's numbers

TEST(LightBaker, PointLightShadowsAndFalloff)
{
    BakeScene scene = planeAndBox();
    const PointLight light = lamp();
    scene.pointLights.push_back(light);
    const std::vector<IrradianceMap> maps = bake(scene);
    ASSERT_EQ(maps.size(), 2u);
    const IrradianceMap& ground = maps[0];

    // Under the box and in the shadow it casts away from the lamp: no light at all.
    for (const auto& p : {std::pair{0.0f, 0.0f}, {1.0f, 1.0f}, {3.0f, 0.0f}, {5.0f, 0.5f}})
        EXPECT_EQ(planeValue(ground, p.first, p.second).x, 0.0f) << p.first << ", " << p.second;

    // In the open: the lamp's cosine and distance, in every channel's proportion.
    struct Open { float x, y; };
    for (const Open& p : {Open{-8.0f, 0.0f}, Open{-6.0f, 6.0f}, Open{0.0f, 8.0f}, Open{7.0f, -8.0f}, Open{-3.0f, -3.0f}}) {
        int tx, ty;
        planeTexel(p.x, p.y, tx, ty);
        // The texel's centre, where the expected value is taken.
        const float cx = (tx + 0.5f) / kPlaneSize * 2 * kPlaneHalf - kPlaneHalf;
        const float cy = kPlaneHalf - (ty + 0.5f) / kPlaneSize * 2 * kPlaneHalf;
        const float expected = expectedLamp(light, cx, cy);
        const Float3 value = ground.at(tx, ty);
        EXPECT_NEAR(value.x, expected, expected * 0.02f) << p.x << ", " << p.y << " " << describe(value);
        EXPECT_NEAR(value.y, expected * 0.8f, expected * 0.02f);
        EXPECT_NEAR(value.z, expected * 0.5f, expected * 0.02f);
    }

    // The box's face toward the lamp is lit, the far one is not.
    const IrradianceMap& boxMap = maps[1];
    float u0, v0, u1, v1;
    boxCell(2, u0, v0, u1, v1);                 // -x faces the lamp
    EXPECT_GT(bilinear(boxMap, (u0 + u1) / 2, (v0 + v1) / 2).x, 0.5f);
    boxCell(1, u0, v0, u1, v1);
    EXPECT_EQ(bilinear(boxMap, (u0 + u1) / 2, (v0 + v1) / 2).x, 0.0f);
}

TEST(LightBaker, SkyDarkensTheFootOfTheBox)
{
    BakeScene scene = planeAndBox();
    SkyLight sky;
    sky.irradiance = Float3(0.2f, 0.3f, 0.5f);
    sky.bounce = 0.25f;
    sky.samples = 256;
    scene.skies.push_back(sky);
    const std::vector<IrradianceMap> maps = bake(scene);
    const IrradianceMap& ground = maps[0];

    const Float3 far = planeValue(ground, 8.5f, 8.5f);
    const Float3 foot = planeValue(ground, 2.2f, 0.0f);
    const Float3 near = planeValue(ground, 4.0f, 0.0f);
    EXPECT_GT(far.z, 0.95f * sky.irradiance.z) << describe(far);
    EXPECT_LE(far.z, sky.irradiance.z * 1.0001f);
    EXPECT_LT(foot.z, 0.8f * far.z) << describe(foot) << " against " << describe(far);
    EXPECT_LT(foot.z, near.z);
    EXPECT_LT(near.z, far.z);
    // Under the box every direction is blocked: only the bounce is left.
    EXPECT_NEAR(planeValue(ground, 0.0f, 0.0f).z, sky.bounce * sky.irradiance.z, 1e-5f);
    // A wall of the box sees half the sky and the ground's bounce below the horizon.
    float u0, v0, u1, v1;
    boxCell(1, u0, v0, u1, v1);
    const float wall = bilinear(maps[1], (u0 + u1) / 2, v0 + (v1 - v0) * 0.2f).z;  // high on the +x wall
    EXPECT_NEAR(wall, sky.irradiance.z * (0.5f + 0.5f * sky.bounce), 0.06f * sky.irradiance.z);
}

TEST(LightBaker, DiscLightCastsASoftEdgedShadow)
{
    BakeScene scene = planeAndBox();
    DiscLight moon;
    moon.direction = Float3(-1.0f, 0.0f, 1.0f);        // 45 degrees up, toward -x
    moon.angularRadius = 0.12f;
    moon.samples = 64;
    scene.discLights.push_back(moon);
    const std::vector<IrradianceMap> maps = bake(scene);
    const IrradianceMap& ground = maps[0];

    const float open = std::sqrt(0.5f);                 // the cosine of 45 degrees
    EXPECT_NEAR(planeValue(ground, -6.0f, 0.0f).x, open, 0.01f);
    EXPECT_NEAR(planeValue(ground, 0.0f, 7.0f).x, open, 0.01f);
    // The shadow runs from the box to x = 6 (the box's height at 45 degrees).
    EXPECT_EQ(planeValue(ground, 3.0f, 0.0f).x, 0.0f);
    // Its far end is blurred: partly lit at the geometric edge, darkening inward.
    const float edge = planeValue(ground, 6.0f, 0.0f).x;
    EXPECT_GT(edge, 0.2f * open);
    EXPECT_LT(edge, 0.8f * open);
    float previous = 0.0f;
    for (float x = 4.0f; x <= 9.0f; x += 0.3125f) {
        const float value = planeValue(ground, x, 0.0f).x;
        EXPECT_GE(value, previous - 0.03f) << "at x = " << x;
        previous = value;
    }
    EXPECT_NEAR(previous, open, 0.01f);
}

TEST(LightBaker, EveryTexelIsSetAndSeamsAreNotDark)
{
    BakeScene scene = planeAndBox();
    SkyLight sky;
    sky.irradiance = Float3(0.3f, 0.3f, 0.3f);
    scene.skies.push_back(sky);
    DiscLight moon;
    moon.direction = Float3(0.3f, 0.2f, 1.0f);
    scene.discLights.push_back(moon);
    const std::vector<IrradianceMap> maps = bake(scene);
    const IrradianceMap& boxMap = maps[1];

    // The gutters between the box's cells were filled: nothing is left at zero.
    int covered = 0;
    for (int y = 0; y < boxMap.height; y++) {
        for (int x = 0; x < boxMap.width; x++) {
            covered += boxMap.isCovered(x, y);
            ASSERT_GT(boxMap.at(x, y).x, 0.0f) << x << ", " << y;
        }
    }
    EXPECT_LT(covered, boxMap.width * boxMap.height);

    // The top face is open and evenly lit: the filter reads its own light right up
    // to its edges and corners, at a quarter texel inside them.
    float u0, v0, u1, v1;
    boxCell(0, u0, v0, u1, v1);
    const float inset = 0.25f / kBoxSize;
    const Float3 centre = bilinear(boxMap, (u0 + u1) / 2, (v0 + v1) / 2);
    const float um = (u0 + u1) / 2;
    const float vm = (v0 + v1) / 2;
    const float edges[8][2] = {{u0 + inset, vm}, {u1 - inset, vm}, {um, v0 + inset}, {um, v1 - inset},
                               {u0 + inset, v0 + inset}, {u1 - inset, v0 + inset},
                               {u0 + inset, v1 - inset}, {u1 - inset, v1 - inset}};
    for (const auto& e : edges) {
        const Float3 value = bilinear(boxMap, e[0], e[1]);
        EXPECT_GT(value.x, 0.9f * centre.x) << e[0] << ", " << e[1] << " " << describe(value) << " centre "
                                            << describe(centre);
    }
    // A wall's upper edge, next to the lit top, is not darkened by the seam either.
    boxCell(3, u0, v0, u1, v1);
    const Float3 wallMiddle = bilinear(boxMap, (u0 + u1) / 2, v0 + (v1 - v0) * 0.3f);
    const Float3 wallTop = bilinear(boxMap, (u0 + u1) / 2, v0 + inset);
    EXPECT_GT(wallTop.x, 0.9f * wallMiddle.x) << describe(wallTop) << " " << describe(wallMiddle);
}

TEST(LightBaker, ThinFacesAreNotMissed)
{
    // A sliver far thinner than a texel across the map, and a face that covers
    // less than one texel: both get light.
    BakeScene scene;
    BakeMesh mesh;
    mesh.name = "slivers";
    mesh.width = 32;
    mesh.height = 32;
    mesh.positions = {{0, 0, 0}, {10, 0, 0}, {10, 0.05f, 0}, {20, 0, 0}, {20.2f, 0, 0}, {20, 0.2f, 0}};
    mesh.normals.assign(6, Float3(0, 0, 1));
    mesh.uvs = {{0.1f, 0.5f}, {0.9f, 0.5f}, {0.9f, 0.503f}, {0.40f, 0.20f}, {0.41f, 0.20f}, {0.40f, 0.21f}};
    mesh.indices = {0, 1, 2, 3, 4, 5};
    scene.meshes.push_back(mesh);
    SkyLight sky;
    sky.irradiance = Float3(1, 1, 1);
    scene.skies.push_back(sky);
    const std::vector<IrradianceMap> maps = bake(scene);
    const IrradianceMap& map = maps[0];
    for (int x = 4; x <= 28; x++) {
        EXPECT_TRUE(map.isCovered(x, 16) || map.isCovered(x, 15)) << x;
        EXPECT_NEAR(map.at(x, 16).x, 1.0f, 1e-4f) << x;
    }
    EXPECT_TRUE(map.isCovered(12, 6));
    EXPECT_NEAR(map.at(12, 6).x, 1.0f, 1e-4f);
}

// [SECTION] Determinism

TEST(LightBaker, TheSameSceneGivesTheSameBytesOnAnyNumberOfThreads)
{
    BakeScene scene = planeAndBox();
    scene.pointLights.push_back(lamp());
    scene.pointLights.back().radius = 0.5f;
    scene.skies.push_back(SkyLight());
    scene.discLights.push_back(DiscLight());
    scene.discLights.back().direction = Float3(-0.5f, 0.3f, 1.0f);
    scene.discLights.back().angularRadius = 0.1f;

    BakeSettings one;
    one.threads = 1;
    BakeSettings two;
    two.threads = 2;
    BakeSettings many;
    many.threads = 7;
    const std::vector<IrradianceMap> a = bake(scene, one);
    const std::vector<IrradianceMap> b = bake(scene, two);
    const std::vector<IrradianceMap> c = bake(scene, many);
    ASSERT_EQ(a.size(), 2u);
    for (size_t m = 0; m < a.size(); m++) {
        ASSERT_EQ(a[m].texels.size(), b[m].texels.size());
        EXPECT_EQ(0, std::memcmp(a[m].texels.data(), b[m].texels.data(), a[m].texels.size() * sizeof(Float3)));
        EXPECT_EQ(0, std::memcmp(a[m].texels.data(), c[m].texels.data(), a[m].texels.size() * sizeof(Float3)));
    }

    // The JPEG files too.
    const std::string first = ::testing::TempDir() + "lightbake_a.jpeg";
    const std::string second = ::testing::TempDir() + "lightbake_b.jpeg";
    ASSERT_TRUE(writeLightmap(first, a[0], ToneMapping()));
    ASSERT_TRUE(writeLightmap(second, b[0], ToneMapping()));
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::vector<char> bytes = read(first);
    EXPECT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes, read(second));
    std::remove(first.c_str());
    std::remove(second.c_str());

    // Another seed moves the noise, not the light.
    BakeSettings reseeded;
    reseeded.seed = 99;
    const std::vector<IrradianceMap> d = bake(scene, reseeded);
    EXPECT_NE(0, std::memcmp(a[0].texels.data(), d[0].texels.data(), a[0].texels.size() * sizeof(Float3)));
    EXPECT_NEAR(planeValue(a[0], -7, 7).x, planeValue(d[0], -7, 7).x, 0.05f);
}

// [SECTION] Bad input

TEST(LightBaker, BadInputIsRefusedWithTheMeshNamed)
{
    struct Case {
        const char* what;
        void (*spoil)(BakeMesh&);
        const char* message;
    };
    const Case cases[] = {
        {"index past the positions", [](BakeMesh& m) { m.indices[4] = 99; }, "index 99"},
        {"indices not in threes", [](BakeMesh& m) { m.indices.pop_back(); }, "whole number of triangles"},
        {"missing coordinates", [](BakeMesh& m) { m.uvs.pop_back(); }, "lightmap coordinates for"},
        {"coordinates outside", [](BakeMesh& m) { m.uvs[1].x = 1.5f; }, "outside [0, 1]"},
        {"coordinates not a number", [](BakeMesh& m) { m.uvs[1].y = NAN; }, "outside [0, 1]"},
        {"position not a number", [](BakeMesh& m) { m.positions[2].z = INFINITY; }, "not a finite number"},
        {"normals miscounted", [](BakeMesh& m) { m.normals.resize(2); }, "normals for"},
        {"size too large", [](BakeMesh& m) { m.width = 100000; }, "too large"},
        {"negative size", [](BakeMesh& m) { m.width = -4; m.height = 0; }, "lightmap size"},
        {"coordinates on one point", [](BakeMesh& m) { for (Float2& uv : m.uvs) uv = {0.5f, 0.5f}; }, "cover no texel"},
    };
    for (const Case& c : cases) {
        BakeScene scene = planeAndBox();
        c.spoil(scene.meshes[1]);
        std::vector<IrradianceMap> maps;
        std::string error;
        EXPECT_FALSE(bakeLightmaps(scene, {}, maps, error)) << c.what;
        EXPECT_NE(error.find("\"box\""), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(maps.empty()) << c.what;
    }

    BakeScene scene = planeAndBox();
    scene.discLights.push_back(DiscLight());
    scene.discLights.back().direction = Float3();
    std::vector<IrradianceMap> maps;
    std::string error;
    EXPECT_FALSE(bakeLightmaps(scene, {}, maps, error));
    EXPECT_NE(error.find("disc light"), std::string::npos) << error;
}

TEST(LightBaker, MeshesThatOnlyCastShadowsGetNoMap)
{
    BakeScene scene = planeAndBox();
    scene.meshes[1].width = 0;
    scene.meshes[1].height = 0;
    scene.meshes[1].uvs.clear();
    scene.pointLights.push_back(lamp());
    const std::vector<IrradianceMap> maps = bake(scene);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_TRUE(maps[1].texels.empty());
    EXPECT_EQ(planeValue(maps[0], 3.0f, 0.0f).x, 0.0f);        // its shadow is still there

    // A mesh that casts no shadow lets the light through.
    scene.meshes[1].castsShadows = false;
    EXPECT_GT(planeValue(bake(scene)[0], 3.0f, 0.0f).x, 0.1f);
}

TEST(LightBaker, ALampShinesOutOfItsOwnHousing)
{
    // A lamp inside a closed box (its lantern) above the plane: shut in, it lights
    // nothing; with the box within its clearance, the plane is lit as if the box were
    // not there (but for the rays' start, which follows the scene's size).
    BakeScene scene;
    scene.meshes.push_back(plane());
    BakeMesh lantern = box(8);
    const uint32_t base = static_cast<uint32_t>(lantern.positions.size());
    for (const Float3& p : {Float3(-2, -2, 0), Float3(-2, 2, 0), Float3(2, 2, 0), Float3(2, -2, 0)}) {
        lantern.positions.push_back(p);         // the bottom that closes it
        lantern.normals.push_back(Float3(0, 0, -1));
        lantern.uvs.push_back({0, 0});
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        lantern.indices.push_back(base + i);
    for (Float3& p : lantern.positions)
        p = Float3(p.x * 0.25f - 6.0f, p.y * 0.25f, p.z * 0.25f + 5.0f);     // 1 x 1 x 1 around (-6, 0, 5.5)
    lantern.width = lantern.height = 0;
    lantern.uvs.clear();
    scene.meshes.push_back(lantern);
    PointLight light = lamp();
    light.position = Float3(-6.0f, 0.0f, 5.5f);
    light.radius = 0.2f;
    scene.pointLights.push_back(light);
    EXPECT_EQ(planeValue(bake(scene)[0], -3.0f, 2.0f).x, 0.0f);

    scene.pointLights[0].clearance = 1.0f;
    scene.meshes[1].castsShadows = true;
    const std::vector<IrradianceMap> maps = bake(scene);
    scene.meshes.pop_back();
    const std::vector<IrradianceMap> open = bake(scene);
    for (const auto& p : {std::pair{-3.0f, 2.0f}, {0.0f, -5.0f}, {-9.0f, 7.0f}})
        EXPECT_NEAR(planeValue(maps[0], p.first, p.second).x, planeValue(open[0], p.first, p.second).x, 1e-3f);
}
