// The light baker on a stand-in yard of the production's size: a ground of 1024 x
// 1024 texels, a cottage's walls and roof at 512 x 512, a tree, fences, lamp posts
// and pines casting shadows, the moon, six warm lights and the sky.
//
//     build/bench/lightbake_bench [--images=DIR]    (DIR: write the maps as JPEG and PNG)
#include "bench/bench_options.h"
#include "tools/lightbake/bake_math.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/tone_map.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace lightbake;

namespace {

// Adds a quad (corners counter-clockwise from the front) mapped onto the lightmap
// rectangle [u0, u1] x [v0, v1], its first corner at the rectangle's bottom left.
void addQuad(BakeMesh& mesh, const Float3 (&c)[4], float u0, float v0, float u1, float v1)
{
    const Float3 normal = normalize(cross(c[1] - c[0], c[2] - c[0]));
    const Float2 uvs[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    const uint32_t first = static_cast<uint32_t>(mesh.positions.size());
    for (int i = 0; i < 4; i++) {
        mesh.positions.push_back(c[i]);
        mesh.normals.push_back(normal);
        mesh.uvs.push_back(uvs[i]);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        mesh.indices.push_back(first + i);
}

// A closed prism standing on the ground: `sides` around, from radius r0 at z0 to r1 at
// z1 (r1 = 0: a cone). Casts shadows only.
void addPrism(BakeMesh& mesh, float x, float y, float z0, float z1, float r0, float r1, int sides)
{
    const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
    for (int i = 0; i < sides; i++) {
        const float a = 6.2831853f * i / sides;
        mesh.positions.push_back({x + r0 * std::cos(a), y + r0 * std::sin(a), z0});
        mesh.positions.push_back({x + r1 * std::cos(a), y + r1 * std::sin(a), z1});
    }
    for (int i = 0; i < sides; i++) {
        const uint32_t a0 = base + 2 * i, a1 = a0 + 1;
        const uint32_t b0 = base + 2 * ((i + 1) % sides), b1 = b0 + 1;
        for (uint32_t v : {a0, b0, b1, a0, b1, a1})
            mesh.indices.push_back(v);
    }
}

// An axis-aligned box, shadows only.
void addBox(BakeMesh& mesh, Float3 low, Float3 high)
{
    const Float3 c[8] = {{low.x, low.y, low.z},  {high.x, low.y, low.z},  {high.x, high.y, low.z},  {low.x, high.y, low.z},
                         {low.x, low.y, high.z}, {high.x, low.y, high.z}, {high.x, high.y, high.z}, {low.x, high.y, high.z}};
    const uint32_t base = static_cast<uint32_t>(mesh.positions.size());
    for (const Float3& p : c)
        mesh.positions.push_back(p);
    const uint32_t faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        for (uint32_t i : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(base + f[i]);
    }
}

constexpr float kGround = -145.0f;

BakeScene standInYard()
{
    BakeScene scene;

    BakeMesh ground;
    ground.name = "suelo";
    ground.width = ground.height = 1024;
    addQuad(ground, {{-700, -900, kGround}, {1300, -900, kGround}, {1300, 1100, kGround}, {-700, 1100, kGround}},
            0.002f, 0.002f, 0.998f, 0.998f);
    scene.meshes.push_back(ground);

    // The cottage: four walls in a 2 x 2 atlas, and a gable roof with its two slopes
    // and two gable ends.
    const float x0 = -350, x1 = 0, y0 = -315, y1 = 560, eaves = 100, peak = 250;
    BakeMesh walls;
    walls.name = "paredes";
    walls.width = walls.height = 512;
    const float g = 4.0f / 512;
    addQuad(walls, {{x1, y0, kGround}, {x1, y1, kGround}, {x1, y1, eaves}, {x1, y0, eaves}}, g, g, 0.5f - g, 0.5f - g);
    addQuad(walls, {{x0, y1, kGround}, {x0, y0, kGround}, {x0, y0, eaves}, {x0, y1, eaves}}, 0.5f + g, g, 1 - g, 0.5f - g);
    addQuad(walls, {{x1, y1, kGround}, {x0, y1, kGround}, {x0, y1, eaves}, {x1, y1, eaves}}, g, 0.5f + g, 0.5f - g, 1 - g);
    addQuad(walls, {{x0, y0, kGround}, {x1, y0, kGround}, {x1, y0, eaves}, {x0, y0, eaves}}, 0.5f + g, 0.5f + g, 1 - g, 1 - g);
    scene.meshes.push_back(walls);

    BakeMesh roof;
    roof.name = "tejado";
    roof.width = roof.height = 512;
    const float o = 40;     // overhang
    const float xm = (x0 + x1) / 2;
    const float drop = (peak - eaves) * o / (xm - x0);
    addQuad(roof, {{x1 + o, y0 - o, eaves - drop}, {x1 + o, y1 + o, eaves - drop}, {xm, y1 + o, peak}, {xm, y0 - o, peak}},
            g, g, 0.5f - g, 1 - g);
    addQuad(roof, {{x0 - o, y1 + o, eaves - drop}, {x0 - o, y0 - o, eaves - drop}, {xm, y0 - o, peak}, {xm, y1 + o, peak}},
            0.5f + g, g, 1 - g, 1 - g);
    scene.meshes.push_back(roof);

    BakeMesh gables;        // the gable ends and the roof's underside cast shadows only
    gables.name = "frontones";
    for (float y : {y0, y1}) {
        const uint32_t base = static_cast<uint32_t>(gables.positions.size());
        gables.positions.push_back({x0, y, eaves});
        gables.positions.push_back({x1, y, eaves});
        gables.positions.push_back({xm, y, peak});
        for (uint32_t v : {0u, 1u, 2u})
            gables.indices.push_back(base + v);
    }
    scene.meshes.push_back(gables);

    // Shadow casters: the tree, the fences, the lamp posts and the pines.
    BakeMesh casters;
    casters.name = "objetos";
    addPrism(casters, 460, 130, kGround, -100, 12, 12, 8);
    for (int i = 0; i < 4; i++)
        addPrism(casters, 460, 130, -100 + i * 80, 20 + i * 80, 150 - i * 32, 0, 12);
    for (float y = -300; y <= 540; y += 60)
        addBox(casters, {695, y - 4, kGround}, {705, y + 4, -75});
    addBox(casters, {697, -300, -95}, {703, 540, -88});
    addBox(casters, {697, -300, -120}, {703, 540, -113});
    for (float x = 20; x <= 695; x += 60) {
        for (float y : {-300.0f, 540.0f})
            addBox(casters, {x - 4, y - 4, kGround}, {x + 4, y + 4, -75});
    }
    for (float y : {-300.0f, 540.0f}) {
        addBox(casters, {0, y - 3, -95}, {700, y + 3, -88});
        addBox(casters, {0, y - 3, -120}, {700, y + 3, -113});
    }
    for (float y : {-250.0f, 500.0f}) {
        addPrism(casters, 90, y, kGround, 38, 4, 4, 8);
        addBox(casters, {80, y - 10, 60}, {100, y + 10, 62});
    }
    const float pines[][2] = {{850, -200}, {900, 150}, {820, 420}, {1000, -500}, {-500, 800}, {300, -700}};
    for (const auto& p : pines) {
        addPrism(casters, p[0], p[1], kGround, -110, 10, 10, 6);
        for (int i = 0; i < 3; i++)
            addPrism(casters, p[0], p[1], -120 + i * 70, -20 + i * 70, 90 - i * 22, 0, 10);
    }
    scene.meshes.push_back(casters);

    DiscLight moon;
    moon.direction = Float3(-0.55f, 0.2f, 0.8f);
    moon.angularRadius = 0.04f;
    moon.irradiance = Float3(0.62f, 0.68f, 0.80f);
    moon.samples = 24;
    scene.discLights.push_back(moon);

    // The lamps (just under their caps) and the windows of the front wall.
    for (float y : {-250.0f, 500.0f}) {
        PointLight lamp;
        lamp.position = Float3(90, y, 50);
        lamp.radius = 6;
        lamp.irradiance = Float3(1.0f, 0.62f, 0.28f);
        lamp.reference = 150;
        lamp.range = 420;
        lamp.samples = 32;
        scene.pointLights.push_back(lamp);
    }
    for (float y : {-150.0f, 350.0f}) {
        PointLight window;
        window.position = Float3(8, y, -40);
        window.radius = 20;
        window.irradiance = Float3(1.0f, 0.55f, 0.2f);
        window.reference = 120;
        window.range = 380;
        window.axis = Float3(1, 0, -0.3f);
        window.lobeExponent = 1.5f;
        window.samples = 32;
        scene.pointLights.push_back(window);
    }

    SkyLight sky;
    sky.irradiance = Float3(0.22f, 0.27f, 0.42f);
    sky.bounce = 0.35f;
    sky.samples = 64;
    scene.skies.push_back(sky);
    return scene;
}

std::string imageDirectory;

void BM_BakeStandInYard(benchmark::State& state)
{
    const BakeScene scene = standInYard();
    BakeSettings settings;
    settings.threads = static_cast<int>(state.range(0));
    BakeStats stats;
    std::vector<IrradianceMap> maps;
    for (auto _ : state) {
        std::string error;
        if (!bakeLightmaps(scene, settings, maps, error, &stats)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["texels"] = static_cast<double>(stats.texels);
    state.counters["Mrays"] = static_cast<double>(stats.rays) * 1e-6;
    state.counters["Mrays/s"] = static_cast<double>(stats.rays) * 1e-6 / stats.seconds;
    if (!imageDirectory.empty()) {
        ToneMapping tone;
        for (size_t m = 0; m < maps.size(); m++) {
            if (maps[m].texels.empty())
                continue;
            const std::string base = imageDirectory + "/" + scene.meshes[m].name + "_lightmap";
            writeLightmap(base + ".jpeg", maps[m], tone);
            writePng(base + ".png", toneMap(maps[m], tone));
        }
    }
}
BENCHMARK(BM_BakeStandInYard)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, {{"--images=", &imageDirectory}});
}
