// scenegen: builds a production's scene from its readable sources. Reads a source
// folder (materials, textures, world, cameras; content/scene/ for the demo) and
// writes the scene file world.txt names ("bola7_copito.ase" by default) and its JPEG
// textures into the output directory. Exit status: 0 done, 1 a source or an output
// failed, 2 bad usage.
#include "tools/scenegen/scene_generator.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: scenegen [options] SOURCES OUTPUT\n"
                 "Builds a scene file and its textures from the sources in SOURCES (materials.txt,\n"
                 "textures.txt, world.txt, cameras.txt) into OUTPUT (a folder, made when missing).\n"
                 "The scene statement of world.txt names the file (file \"NAME.ase\"; default\n"
                 "\"bola7_copito.ase\").\n"
                 "\n"
                 "  -q, --quiet   print nothing but errors\n"
                 "  --version     the program's version\n"
                 "  -h, --help    show this text\n");
}

}  // namespace

int main(int argc, char** argv)
{
    static const option options[] = {
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    tool::setProgramName(argv, "scenegen");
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
        case tool::kVersionOption:
            return tool::printVersion();
        default:
            return tool::usageError();
        }
    }
    if (argc - optind != 2)
        return tool::usageError(argc - optind < 2 ? "a SOURCES and an OUTPUT folder, please"
                                                  : "one SOURCES and one OUTPUT folder only");
    const std::string sources = argv[optind], output = argv[optind + 1];
    // Made before the work, so that a folder that cannot be is said at once.
    std::string why;
    if (!tool::makeFolder(output, why)) {
        std::fprintf(stderr, "scenegen: cannot make the output folder %s\n", why.c_str());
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
