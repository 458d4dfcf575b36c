// The maker's loop, what it costs: the production (the archive appended to
// build/kelvane, or --data=DIR) explored at 640 x 480 on the software renderer.
//
//   SeekTo150/real          a seek to 150 s in real time (the nominal 1/60 s steps
//                           a window replays), from the show at 30 s: ms a seek
//   SeekTo150/step40ms      the same at the fixed step of a 25 fps capture
//   ReloadSceneAtStart      the scene, its textures and lightmaps read again and
//                           everything bound to it again, at the show's start (the
//                           seek back there costs nothing)
//   CreditsFrame/shipped    one credits frame at 120 s with the shipped text
//   CreditsFrame/wideLine   the same with a line of 65,536 letters in the text
//   WideLineWhole           that line drawn whole five times (rim and letters), as
//                           the credits drew it before they kept to what reaches
//                           the screen
//
// Run from the build directory (the fonts are there): build/bench/loop_bench.
#include "bench/bench_options.h"
#include "demo/demo.h"
#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::string gDataFolder;

bool startData(const std::string& folder)
{
    if (!folder.empty())
        return vfs_init(folder.c_str(), VFS_PLAIN);
    return vfs_init(KELVANE_BINARY_DIR "/kelvane", 0);
}

// An explored Demo on the data, loaded and started; null when it does not load.
std::unique_ptr<Demo> exploredDemo(const std::string& folder)
{
    if (!startData(folder))
        return nullptr;
    fullscreenChoice = false;
    highResolutionChoice = false;
    exploreChoice = true;
    quitFlag = false;
    auto demo = std::make_unique<Demo>();
    if (!demo->loadStep(0) || demo->hasError()) {
        std::fprintf(stderr, "loop_bench: the data does not load: %s\n", demo->errorText() ? demo->errorText() : "");
        demo->stop();
        vfs_shutdown();
        return nullptr;
    }
    demo->start();
    demo->setOverlayShown(false);
    return demo;
}

void finish(std::unique_ptr<Demo>& demo)
{
    demo->stop();
    demo.reset();
    exploreChoice = false;
    vfs_shutdown();
    TimeSource::setFixedStep(0.0);
}

void seekTo150(benchmark::State& state, double fixedStep)
{
    TimeSource::setFixedStep(fixedStep);
    std::unique_ptr<Demo> demo = exploredDemo(gDataFolder);
    if (!demo) {
        state.SkipWithError("no data");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        demo->seekTo(30.0f);
        demo->frame();
        demo->viewport->present();
        state.ResumeTiming();
        demo->seekTo(150.0f);
    }
    state.counters["demo_s"] = demo->demoTime;
    finish(demo);
}

void SeekTo150Real(benchmark::State& state) { seekTo150(state, 0.0); }
void SeekTo150Step40ms(benchmark::State& state) { seekTo150(state, 0.04); }

void ReloadSceneAtStart(benchmark::State& state)
{
    TimeSource::setFixedStep(0.04);
    std::unique_ptr<Demo> demo = exploredDemo(gDataFolder);
    if (!demo) {
        state.SkipWithError("no data");
        return;
    }
    demo->seekTo(0.0f);
    demo->setPaused(true);
    for (auto _ : state) {
        if (!demo->reload({Demo::kSceneFeed}))
            state.SkipWithError(demo->problem(Demo::kSceneFeed).c_str());
        glFinish();
    }
    finish(demo);
}

// A copy of the data folder (or of the archive's files) whose message.txt gets a line
// of 65,536 letters.
std::string wideLineFolder()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    folder = (std::filesystem::temp_directory_path() / "kelvane-loop-bench").string();
    std::filesystem::remove_all(folder);
    const std::string source = gDataFolder.empty() ? std::string(KELVANE_BINARY_DIR "/data") : gDataFolder;
    std::filesystem::copy(source, folder, std::filesystem::copy_options::recursive);
    std::ofstream text(folder + "/message.txt", std::ios::binary | std::ios::app);
    text << std::string(65536, 'W') << "\r\n";
    return folder;
}

void creditsFrame(benchmark::State& state, bool wide)
{
    TimeSource::setFixedStep(0.04);
    std::unique_ptr<Demo> demo = exploredDemo(wide ? wideLineFolder() : gDataFolder);
    if (!demo) {
        state.SkipWithError("no data");
        return;
    }
    demo->seekTo(118.0f);
    demo->setPaused(true);      // the credits drawn where they stand, frame after frame
    for (auto _ : state) {
        demo->frame();
        glFinish();
        demo->viewport->present();
    }
    finish(demo);
}

void CreditsFrameShipped(benchmark::State& state) { creditsFrame(state, false); }
void CreditsFrameWideLine(benchmark::State& state) { creditsFrame(state, true); }

void WideLineWhole(benchmark::State& state)
{
    TimeSource::setFixedStep(0.04);
    std::unique_ptr<Demo> demo = exploredDemo(gDataFolder);
    if (!demo) {
        state.SkipWithError("no data");
        return;
    }
    const std::string line(65536, 'W');
    const Font& font = demo->scroller.font();
    const float x = 1.0f - static_cast<float>(font.textWidth(line.c_str())) / 640.0f;
    const float white[4] = {1.0f, 1.0f, 1.0f, 0.7f};
    for (auto _ : state) {
        demo->viewport->clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_TEXTURE_2D);
        for (int i = 0; i < 5; i++)
            font.drawText(x, 0.0f, white, line.c_str());
        glFinish();
        demo->viewport->present();
    }
    finish(demo);
}

}  // namespace

BENCHMARK(SeekTo150Real)->Name("SeekTo150/real")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SeekTo150Step40ms)->Name("SeekTo150/step40ms")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ReloadSceneAtStart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CreditsFrameShipped)->Name("CreditsFrame/shipped")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(CreditsFrameWideLine)->Name("CreditsFrame/wideLine")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(WideLineWhole)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, {{"--data=", &gDataFolder}});
}
