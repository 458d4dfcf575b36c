// Start-up: from process start to the first frame of the running demo, and its parts.
//
// BM_StartToFirstFrame runs `kelvane --mode WxH --windowed --quit-at 0` as a whole
// process (setup skipped, archive opened, window and GL context created, fonts built,
// "Loading..." presented, content loaded, started, first frame presented, torn down)
// with present_clock.so preloaded, which notes the clock at every frame presented:
// its time is the process's start to the show's first frame (the last presented in
// that run). The counters give the whole run beside it (wall_ms, with the tear-down:
// closing the audio device waits out the buffer its thread is playing), the
// processor time of the whole run (cpu_ms), its peak memory (peak_MiB) and the frames
// presented (the loading screen's among them). The parts repeat, one at a time, what
// the start does, on the same data (the archive appended to build/kelvane):
//   BM_LibraryLoading   `kelvane --help` as a whole process: the dynamic loader maps and
//                       binds the libraries and the program starts and ends at once
//                       (cpu_ms: that process's processor time)
//   BM_GlContext        the window and its GL context: Viewport::create, which makes the
//                       console font too (BM_Fonts: that font alone)
//   BM_Fonts            the console font, made as Viewport::create makes it
//   BM_SceneRead        Scene::load of the production's scene with no GL work: the text
//                       read and finished, the textures decoded
//   BM_SceneDisplayLists  recording the scene's meshes into display lists
//   BM_SceneTextures    uploading the scene's textures and lightmaps (mipmaps built)
//   BM_Music            loading the tracker module
// The scene parts are skipped, with a note, while the archive holds no scene. Run
// from anywhere: the programs are found beside this one.
#include "process_timing.h"

#include "demo/demo.h"
#include "engine/platform/font.h"
#include "engine/platform/music.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_cache.h"
#include "engine/scene/scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kSceneFile = "gfx\\bola7_copito.ase";

std::string programPath() { return bench::executableDirectory() + "../kelvane"; }

void headless()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

// The archive appended to the demo, as the demo opens it.
bool openArchive(benchmark::State& state)
{
    if (vfs_init(programPath().c_str(), 0))
        return true;
    state.SkipWithError(("no data archive in " + programPath()).c_str());
    return false;
}

// The number of frames presented and the clock of the last one, in ms, as
// present_clock.so left them in path; false when it wrote nothing.
bool readPresentClock(const std::string& path, long* presented, double* lastMs)
{
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return false;
    long long ns = 0;
    const bool read = std::fscanf(file, "%ld %lld", presented, &ns) == 2;
    std::fclose(file);
    *lastMs = static_cast<double>(ns) / 1e6;
    return read && *presented > 0;
}

void BM_StartToFirstFrame(benchmark::State& state)
{
    headless();
    const std::string mode = state.range(0) == 800 ? "800x600" : "640x480";
    const std::string clockFile = "/tmp/kelvane-present-" + std::to_string(getpid());
    const std::vector<std::string> environment = {"LD_PRELOAD=" + bench::executableDirectory() + "present_clock.so",
                                                  "KELVANE_PRESENT_CLOCK=" + clockFile};
    std::vector<bench::ProcessRun> runs;
    long presented = 0;
    for (auto _ : state) {
        double startMs = 0.0, lastMs = 0.0;
        const bench::ProcessRun run = bench::runProcess(
            {programPath(), "--mode", mode, "--windowed", "--quit-at", "0"}, environment, &startMs);
        if (!run.ok || !readPresentClock(clockFile, &presented, &lastMs)) {
            state.SkipWithError("the demo failed, or presented no frame");
            break;
        }
        state.SetIterationTime((lastMs - startMs) / 1e3);
        runs.push_back(run);
    }
    std::remove(clockFile.c_str());
    const bench::ProcessFigures whole = bench::ProcessFigures::of(runs);
    state.counters["wall_ms"] = whole.wallMs;
    state.counters["cpu_ms"] = whole.cpuMs;
    state.counters["peak_MiB"] = whole.peakKb / 1024.0;
    state.counters["frames"] = static_cast<double>(presented);
}
BENCHMARK(BM_StartToFirstFrame)->Arg(640)->Arg(800)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_LibraryLoading(benchmark::State& state)
{
    std::vector<bench::ProcessRun> runs;
    for (auto _ : state) {
        const bench::ProcessRun run = bench::runProcess({programPath(), "--help"});
        if (!run.ok) {
            state.SkipWithError("kelvane --help failed");
            return;
        }
        runs.push_back(run);
    }
    // The child's own processor time (this process only waits).
    state.counters["cpu_ms"] = bench::ProcessFigures::of(runs).cpuMs;
}
BENCHMARK(BM_LibraryLoading)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window and context as the demo opens them, made once for the parts that need one.
class WithContext {
public:
    WithContext() : viewport_(Demo::kTitle)
    {
        headless();
        ready_ = viewport_.create(640, 480, 32, false, true);
    }
    ~WithContext() { viewport_.close(); }
    bool ready() const { return ready_; }

private:
    Viewport viewport_;
    bool ready_ = false;
};

void BM_GlContext(benchmark::State& state)
{
    headless();
    for (auto _ : state) {
        Viewport viewport(Demo::kTitle);
        if (!viewport.create(640, 480, 32, false, true)) {
            state.SkipWithError("no GL context");
            return;
        }
        state.PauseTiming();
        viewport.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GlContext)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fonts(benchmark::State& state)
{
    WithContext context;
    if (!context.ready()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        Font font;
        if (!font.create(nullptr, "Arial", 14, 1, 0.0f)) {
            state.SkipWithError("no console font");
            return;
        }
    }
}
BENCHMARK(BM_Fonts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The production's scene, loaded with or without a current GL context.
bool sceneInArchive(benchmark::State& state)
{
    VFILE* file = vfs_fopen(kSceneFile, "rb");
    if (!file) {
        state.SkipWithError("the archive holds no gfx\\bola7_copito.ase yet");
        return false;
    }
    vfs_fclose(file);
    return true;
}

void BM_SceneRead(benchmark::State& state)
{
    if (!openArchive(state) || !sceneInArchive(state))
        return;
    for (auto _ : state) {
        Scene scene;
        if (!scene.load(kSceneFile)) {
            state.SkipWithError(scene.lastError().c_str());
            break;
        }
    }
    vfs_shutdown();
}
BENCHMARK(BM_SceneRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The archive opened and the production's scene loaded into a current GL context;
// false, with the reason, when either fails.
bool loadSceneInContext(benchmark::State& state, const WithContext& context, Scene& scene)
{
    if (!context.ready() || !openArchive(state) || !sceneInArchive(state))
        return false;
    if (scene.load(kSceneFile))
        return true;
    state.SkipWithError(scene.lastError().c_str());
    vfs_shutdown();
    return false;
}

void BM_SceneDisplayLists(benchmark::State& state)
{
    WithContext context;
    Scene scene;
    if (!loadSceneInContext(state, context, scene))
        return;
    for (auto _ : state)
        scene.compileMeshes();      // records both passes of every mesh again
    vfs_shutdown();
}
BENCHMARK(BM_SceneDisplayLists)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneTextures(benchmark::State& state)
{
    WithContext context;
    Scene scene;
    if (!loadSceneInContext(state, context, scene))
        return;
    int textures = 0;
    for (auto _ : state) {
        textures = 0;
        const ObjectList& cached = TextureCache::global().textures();
        for (CListObject* t = cached.head(); t; t = cached.nextOf(t), textures++) {
            Texture& texture = *static_cast<Texture*>(t);
            texture.releaseGL();
            texture.upload();
        }
        for (const ObjectList* list : {&scene.meshes(), &scene.halos()}) {
            for (CListObject* m = list->head(); m; m = list->nextOf(m)) {
                Lightmap& lightmap = static_cast<Mesh*>(m)->lightmap();
                if (!lightmap.hasImage())
                    continue;
                lightmap.releaseGL();
                lightmap.upload();
                textures++;
            }
        }
    }
    state.counters["textures"] = textures;
    vfs_shutdown();
}
BENCHMARK(BM_SceneTextures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Music(benchmark::State& state)
{
    headless();
    if (!openArchive(state))
        return;
    for (auto _ : state) {
        Music music;
        if (!music.load(Demo::kMusicFile)) {
            state.SkipWithError(music.error().c_str());
            break;
        }
    }
    vfs_shutdown();
}
BENCHMARK(BM_Music)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
