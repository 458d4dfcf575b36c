// Loading generated ASE scenes (ase_scene_generator.h) with the engine's loader and
// with assimp's ASE importer, measured two ways; both figures are printed every run.
//
// Warm, in one process: the 16,500-face scene loaded again and again (our loader as
// it is, on one thread and with its helper thread forced; the reader alone; assimp's
// importer without post-processing and with its real-time preset, where libassimp
// was found at build time). Our load runs without a GL context: it measures reading
// and finishing, not display lists.
//
// Cold, as people meet it: whole processes, `aseview FILE --info` against
// `assimp info FILE -r` (when the assimp command is installed), on scenes of about
// 1,000, 16,500 and 100,000 faces, each program's start-up taken off by the median
// of its runs on a tiny file of the same generator; medians of the runs, in turn.
// The table gives wall and processor time, their ratios (assimp / ours: above 1 is
// faster) and the peak resident memory above the tiny file's, beside the file size.
//
// The whole processes run first. Options (beside Google Benchmark's own):
// --process-runs=N (default 9) runs of each command, --process-only to skip the warm
// part, --file=PATH (repeatable) a real scene to compare as a whole process too, after
// the generated ones (its start-up taken off by the same tiny file).
#include "ase_scene_generator.h"
#include "process_timing.h"

#include "engine/platform/vfs.h"
#include "engine/render/face.h"
#include "engine/render/vertex.h"
#include "engine/scene/ase_reader.h"
#include "engine/scene/ase_importer.h"
#include "engine/scene/scene.h"

#if defined(KELVANE_HAVE_ASSIMP)
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string& scenePath()
{
    static std::string path;
    return path;
}

// [SECTION] Warm: one process

void BM_LoadAseOurs(benchmark::State& state)
{
    for (auto _ : state) {
        Scene scene;
        if (!scene.load(scenePath().c_str())) {
            state.SkipWithError(scene.lastError().c_str());
            break;
        }
        benchmark::DoNotOptimize(scene.meshes().count());
    }
}
BENCHMARK(BM_LoadAseOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with the long lists read on this thread alone (no helper thread).
void BM_LoadAseOursOneThread(benchmark::State& state)
{
    AseImporter::setParallelLoading(false);
    BM_LoadAseOurs(state);
    AseImporter::setParallelLoading(true);
}
BENCHMARK(BM_LoadAseOursOneThread)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same with a helper thread whatever the text's size (by default only texts of
// AseImporter::kParallelTextBytes or more get one).
void BM_LoadAseOursTwoThreads(benchmark::State& state)
{
    AseImporter::setParallelLoadingFrom(0);
    BM_LoadAseOurs(state);
    AseImporter::setParallelLoadingFrom(AseImporter::kParallelTextBytes);
}
BENCHMARK(BM_LoadAseOursTwoThreads)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The reader alone: every key and its tokens handed to a handler that only counts.
void BM_ReadAseKeysOnly(benchmark::State& state)
{
    std::ifstream in(scenePath(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long keys = 0;
    AseReader reader(
        [](void* context, const AseReader::Key& key) {
            *static_cast<long*>(context) += key.tokenCount;
            return true;
        },
        &keys);
    for (auto _ : state) {
        if (!reader.read(text.data())) {
            state.SkipWithError(reader.error().c_str());
            break;
        }
    }
    benchmark::DoNotOptimize(keys);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadAseKeysOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

#if defined(KELVANE_HAVE_ASSIMP)
void BM_LoadAseAssimp(benchmark::State& state)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(scenePath(), 0);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mNumMeshes);
    }
}
BENCHMARK(BM_LoadAseAssimp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// With assimp's usual preset for real-time use (the data a renderer draws from).
void BM_LoadAseAssimpRealtime(benchmark::State& state)
{
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(scenePath(), aiProcessPreset_TargetRealtime_Fast);
        if (!scene) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene->mNumMeshes);
    }
}
BENCHMARK(BM_LoadAseAssimpRealtime)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

// Remembers each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void runWarm(int* argc, char** argv)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("BM_LoadAseOurs");
    for (const char* name : {"BM_LoadAseAssimp", "BM_LoadAseAssimpRealtime"}) {
        const auto theirs = reporter.times.find(name);
        if (ours != reporter.times.end() && theirs != reporter.times.end() && ours->second > 0.0)
            std::printf("warm, CPU time per load, %s / ours: %.2f\n", name + 3, theirs->second / ours->second);
    }
    if (reporter.times.count("BM_LoadAseAssimp") == 0)
        std::printf("warm: libassimp was not found at build time; the in-process assimp figures are missing\n");
    benchmark::Shutdown();
}

// [SECTION] Cold: whole processes

struct SceneFile {
    std::string label;
    bench::AseSceneShape shape;
    std::string path;
    size_t bytes = 0;
    bool generated = true;
};

// Size of a file in bytes, 0 when it cannot be read.
size_t fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

void runCold(const std::string& directory, int runs, const std::vector<std::string>& realFiles)
{
    const std::string aseview = bench::executableDirectory() + "../tools/aseview/aseview";
    if (access(aseview.c_str(), X_OK) != 0) {
        std::printf("cold: no viewer at %s; build the aseview target\n", aseview.c_str());
        return;
    }
    const bool haveAssimp = bench::onPath("assimp");
    std::vector<SceneFile> files = {{"tiny", bench::AseSceneShape::tiny(), "", 0},
                                    {"1k", bench::AseSceneShape::withColumns(7), "", 0},
                                    {"16.5k", bench::AseSceneShape(), "", 0},
                                    {"100k", bench::AseSceneShape::withColumns(670), "", 0}};
    for (SceneFile& file : files) {
        file.path = directory + "/" + file.label + ".ase";
        const std::string text = bench::generateAseScene(file.shape);
        std::ofstream(file.path, std::ios::binary) << text;
        file.bytes = text.size();
    }
    for (const std::string& path : realFiles) {
        SceneFile file;
        file.label = path.substr(path.rfind('/') + 1);
        file.path = path;
        file.bytes = fileBytes(path);
        file.generated = false;
        files.push_back(file);
    }

    // In turn, so that a drift of the machine's speed touches both programs alike.
    std::vector<std::vector<bench::ProcessRun>> ours(files.size()), theirs(files.size());
    for (int r = 0; r < runs + 1; r++) {
        for (size_t f = 0; f < files.size(); f++) {
            const bench::ProcessRun a = bench::runProcess({aseview, files[f].path, "--info"});
            const bench::ProcessRun b =
                haveAssimp ? bench::runProcess({"assimp", "info", files[f].path, "-r"}) : bench::ProcessRun();
            if (r == 0)
                continue;       // the first round warms the page cache and the programs
            ours[f].push_back(a);
            theirs[f].push_back(b);
        }
    }

    std::printf("\ncold, whole processes (aseview FILE --info, assimp info FILE -r), medians of %d runs,\n"
                "start-up taken off (the tiny file's medians); ratio = assimp / ours\n",
                runs);
    std::printf("%-6s %9s %8s | %9s %9s %6s | %9s %9s %6s | %10s %10s\n", "scene", "bytes", "faces", "ours ms",
                "assimp ms", "ratio", "ours cpu", "assimp", "ratio", "ours +MiB", "assimp +MiB");
    const bench::ProcessFigures oursTiny = bench::ProcessFigures::of(ours[0]);
    const bench::ProcessFigures theirsTiny = bench::ProcessFigures::of(theirs[0]);
    std::printf("%-6s %9zu %8d | %9.1f %9.1f %6s | %9.1f %9.1f %6s | %10.1f %10.1f   (start-up, whole)\n", "tiny",
                files[0].bytes, files[0].shape.stripFaces(), oursTiny.wallMs, theirsTiny.wallMs, "", oursTiny.cpuMs,
                theirsTiny.cpuMs, "", oursTiny.peakKb / 1024.0, theirsTiny.peakKb / 1024.0);
    for (size_t f = 1; f < files.size(); f++) {
        const bench::ProcessFigures a = bench::ProcessFigures::of(ours[f]);
        const bench::ProcessFigures b = bench::ProcessFigures::of(theirs[f]);
        if (a.runs == 0) {
            std::printf("%-6s aseview failed on %s\n", files[f].label.c_str(), files[f].path.c_str());
            continue;
        }
        if (!files[f].generated)
            std::printf("%s\n", files[f].label.c_str());
        const double wall = a.wallMs - oursTiny.wallMs, cpu = a.cpuMs - oursTiny.cpuMs;
        const double theirWall = b.wallMs - theirsTiny.wallMs, theirCpu = b.cpuMs - theirsTiny.cpuMs;
        const auto ratio = [](double theirs, double ours, bool have) {
            char text[16] = "-";
            if (have && ours > 0.0)
                std::snprintf(text, sizeof text, "%.2f", theirs / ours);
            return std::string(text);
        };
        std::printf("%-6s %9zu %8s | %9.1f %9.1f %6s | %9.1f %9.1f %6s | %10.1f %10.1f\n",
                    files[f].generated ? files[f].label.c_str() : "", files[f].bytes,
                    files[f].generated ? std::to_string(files[f].shape.stripFaces()).c_str() : "-", wall, theirWall,
                    ratio(theirWall, wall, b.runs > 0).c_str(), cpu, theirCpu, ratio(theirCpu, cpu, b.runs > 0).c_str(),
                    (a.peakKb - oursTiny.peakKb) / 1024.0, (b.peakKb - theirsTiny.peakKb) / 1024.0);
    }
    if (!haveAssimp)
        std::printf("cold: the assimp command is not installed (Debian: assimp-utils); ours only\n");

    std::printf("memory of the geometry: %zu bytes a vertex (texture coordinates alike), %zu bytes a face\n",
                sizeof(Vertex), sizeof(Face));
    for (SceneFile& file : files)
        if (file.generated)
            std::remove(file.path.c_str());
}

// Takes our options out of argv; Google Benchmark refuses flags it does not know.
void takeOptions(int* argc, char** argv, int* runs, bool* coldOnly, std::vector<std::string>* realFiles)
{
    int kept = 1;
    for (int i = 1; i < *argc; i++) {
        if (std::strncmp(argv[i], "--process-runs=", 15) == 0)
            *runs = std::max(1, std::atoi(argv[i] + 15));
        else if (std::strcmp(argv[i], "--process-only") == 0)
            *coldOnly = true;
        else if (std::strncmp(argv[i], "--file=", 7) == 0)
            realFiles->push_back(argv[i] + 7);
        else
            argv[kept++] = argv[i];
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    bool coldOnly = false;
    std::vector<std::string> realFiles;
    takeOptions(&argc, argv, &runs, &coldOnly, &realFiles);
    char directory[] = "/tmp/kelvane-bench-XXXXXX";
    if (!mkdtemp(directory))
        return 1;
    runCold(directory, runs, realFiles);
    if (!coldOnly) {
        scenePath() = std::string(directory) + "/generated.ase";
        const std::string text = bench::generateAseScene();
        std::ofstream(scenePath(), std::ios::binary) << text;
        std::printf("generated scene: %s, %zu bytes\n", scenePath().c_str(), text.size());
        vfs_init(nullptr, VFS_PLAIN);
        runWarm(&argc, argv);
        vfs_shutdown();
        std::remove(scenePath().c_str());
    }
    rmdir(directory);
    return 0;
}
