// scenegen: builds a production's scene from its readable sources. Reads a source
// folder (materials, textures, world, cameras; content/scene/ for the demo) and
// writes the scene file world.txt names ("bola7_copito.ase" by default) and its JPEG
// textures into the output directory. Exit status: 0 done, 1 a source or an output
// failed, 2 bad usage.
#include "tools/scenegen/scene_generator.h"

#include <getopt.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: scenegen [options] SOURCES OUTPUT\n"
                 "Builds a scene file and its textures from the sources in SOURCES (materials.txt,\n"
                 "textures.txt, world.txt, cameras.txt) into OUTPUT. The scene statement of\n"
                 "world.txt names the file (file \"NAME.ase\"; default \"bola7_copito.ase\").\n"
                 "\n"
                 "  -q, --quiet   print nothing but errors\n"
                 "  -h, --help    show this text\n");
}

}  // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    bool quiet = false;
    int c;
    while ((c = getopt_long(argc, argv, "qh", options, nullptr)) != -1) {
        switch (c) {
        case 'q':
            quiet = true;
            break;
        case 'h':
            usage(stdout);
            return 0;
        default:
            usage(stderr);
            return 2;
        }
    }
    if (argc - optind != 2) {
        usage(stderr);
        return 2;
    }
    const std::string sources = argv[optind], output = argv[optind + 1];
    struct stat info {};
    if (stat(output.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "scenegen: %s: not a directory\n", output.c_str());
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    scenegen::GeneratedScene scene;
    try {
        scene = scenegen::buildWorld(sources);
    } catch (const scenegen::SourceError& e) {
        std::fprintf(stderr, "scenegen: %s\n", e.what());
        return 1;
    }
    std::string error;
    if (!scenegen::writeScene(scene, output, error)) {
        std::fprintf(stderr, "scenegen: %s\n", error.c_str());
        return 1;
    }
    if (!quiet) {
        const scenegen::SceneModel& m = scene.world->model;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("scenegen: %zu meshes, %zu triangles, %zu materials, %zu textures, %zu cameras, %zu lights (%.2f s)\n",
                    m.meshes.size(), m.triangleCount(), m.materials.size(), scene.world->textures.size(),
                    m.cameras.size(), m.lights.size(), seconds);
    }
    return 0;
}
