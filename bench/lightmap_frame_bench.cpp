// What the lightmap pass costs a frame: the production's scene (or SCENE) drawn at
// 800 x 600 through each of its cameras, with the meshes' lightmapping on and off,
// on whatever OpenGL the machine has (llvmpipe here). The frame ends with glFinish,
// so the time is the whole frame's.
//
//     build/bench/lightmap_frame_bench [--scene=SCENE]     (default: build/data/gfx/bola7_copito.ase)
#include "engine/platform/gl_extensions.h"
#include "engine/platform/offscreen_gl.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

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

void BM_Frame(benchmark::State& state)
{
    Stage& s = stage();
    if (!s.gl || !s.gl->ok() || !s.scene || s.cameras.empty()) {
        state.SkipWithError(("cannot load " + scenePath).c_str());
        return;
    }
    const bool lightmaps = state.range(0) != 0;
    s.scene->setFlags(Mesh::kLightmapping, lightmaps);
    s.scene->setFlags(Mesh::kDynamicLighting, true);
    if (state.range(0) == 2) {
        for (CListObject* o = s.scene->meshes().head(); o; o = s.scene->meshes().nextOf(o)) {
            Mesh* m = static_cast<Mesh*>(o);
            if (m->lightmap().hasImage())
                m->setFlag(Mesh::kDynamicLighting, false);
        }
    }
    glViewport(0, 0, kWidth, kHeight);
    size_t frame = 0;
    for (auto _ : state) {
        // A different camera every frame: the time is the mean over the shots.
        s.scene->setActiveCamera(s.cameras[frame++ % s.cameras.size()]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s.scene->render();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lightmapped meshes"] = s.lightmapped;
    state.SetLabel(lightmaps ? "lightmaps on" : "lightmaps off");
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; i++) {
        if (std::strncmp(argv[i], "--scene=", 8) == 0)
            scenePath = argv[i] + 8;
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
