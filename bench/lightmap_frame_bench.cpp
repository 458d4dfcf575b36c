// What the lightmap pass costs a frame: the production's scene (or SCENE) drawn at
// 800 x 600 through each of its cameras with and without its lightmaps, on whatever
// OpenGL the machine has (llvmpipe here). Each frame ends with glFinish, so its time
// is the whole frame's. The counters give the frame rate from wall time and, as "cpu
// cost %", the cost from the main thread's CPU time: with LP_NUM_THREADS=0 llvmpipe
// draws on that thread, and the figure is the frame's whole work, steady on a busy
// machine where wall times wander.
//
//     build/bench/lightmap_frame_bench [--scene=SCENE]     (default: build/data/gfx/bola7_copito.ase)
#include "bench/bench_options.h"
#include "engine/platform/gl_extensions.h"
#include "engine/platform/offscreen_gl.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

std::string scenePath = "data/gfx/bola7_copito.ase";

struct Stage {
    std::unique_ptr<OffscreenGl> gl;
    std::unique_ptr<Scene> scene;
    std::vector<Camera*> cameras;
    int lightmapped = 0;                // meshes that hold a lightmap image
};

Stage& stage()
{
    static Stage s;
    if (s.scene)
        return s;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    s.gl = std::make_unique<OffscreenGl>(kWidth, kHeight);
    if (!s.gl->ok())
        return s;
    loadMultitexture();
    vfs_init(nullptr, VFS_PLAIN);
    s.scene = std::make_unique<Scene>();
    if (!s.scene->load(scenePath.c_str()))
        return s;
    for (CListObject* o = s.scene->cameras().head(); o; o = s.scene->cameras().nextOf(o))
        s.cameras.push_back(static_cast<Camera*>(o));
    for (CListObject* o = s.scene->meshes().head(); o; o = s.scene->meshes().nextOf(o))
        s.lightmapped += static_cast<Mesh*>(o)->lightmap().hasImage();
    return s;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void drawFrame(Stage& s, size_t frame)
{
    // A different camera every frame: the time is the mean over the shots.
    s.scene->setActiveCamera(s.cameras[frame % s.cameras.size()]);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.scene->render();
    glFinish();
}

// The frame's three ways, in turn, so that a machine whose load changes during the
// run weighs on all alike: without lightmaps (the lit pass alone), with them as the
// engine draws them (one combined pass where the driver allows, else the lit pass
// and the lightmap pass added), and with the lightmapped meshes drawn by their
// lightmap pass alone (what a production gets by turning their dynamic lighting off
// and baking all of their light; see "litpass off" in tools/lightbake/bake_config.h). The iteration time is all three frames'.
enum Way { kWithout, kWith, kLightmapAlone, kWays };

void setWay(Stage& s, Way way)
{
    s.scene->setFlags(Mesh::kLightmapping, way != kWithout);
    s.scene->setFlags(Mesh::kDynamicLighting, true);
    if (way != kLightmapAlone)
        return;
    for (CListObject* o = s.scene->meshes().head(); o; o = s.scene->meshes().nextOf(o)) {
        Mesh* m = static_cast<Mesh*>(o);
        if (m->lightmap().hasImage())
            m->setFlag(Mesh::kDynamicLighting, false);
    }
}

void BM_FrameWays(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.gl || !s.gl->ok() || !s.scene || s.cameras.empty()) {
        state.SkipWithError(("cannot load " + scenePath).c_str());
        return;
    }
    glViewport(0, 0, kWidth, kHeight);
    double seconds[kWays] = {};
    double cpuSeconds[kWays] = {};
    size_t frame = 0;
    for (auto _ : state) {
        for (int way = 0; way < kWays; way++, frame++) {
            setWay(s, static_cast<Way>(way));
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuSeconds();
            drawFrame(s, frame / kWays);
            cpuSeconds[way] += threadCpuSeconds() - cpuStart;
            seconds[way] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["fps without"] = frames / seconds[kWithout];
    state.counters["fps with"] = frames / seconds[kWith];
    state.counters["fps lightmap alone"] = frames / seconds[kLightmapAlone];
    state.counters["cost %"] = 100.0 * (seconds[kWith] / seconds[kWithout] - 1.0);
    state.counters["alone cost %"] = 100.0 * (seconds[kLightmapAlone] / seconds[kWithout] - 1.0);
    state.counters["cpu cost %"] = 100.0 * (cpuSeconds[kWith] / cpuSeconds[kWithout] - 1.0);
    state.counters["cpu alone cost %"] = 100.0 * (cpuSeconds[kLightmapAlone] / cpuSeconds[kWithout] - 1.0);
    state.counters["lightmapped meshes"] = s.lightmapped;
}
BENCHMARK(BM_FrameWays)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(15.0);

}  // namespace

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, {{"--scene=", &scenePath}});
}
