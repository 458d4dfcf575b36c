// lightbake: bakes the lightmaps of an ASE scene. Reads the scene's static geometry
// and a bake description (which meshes receive lightmaps, the lights, the tone
// mapping; see bake_config.h), ray traces every texel and writes one JPEG per
// receiving mesh under the name the engine's loader derives from the mesh's name.
// The same scene and description give the same bytes.
#include "engine/platform/png_image.h"
#include "tools/lightbake/ase_geometry.h"
#include "tools/lightbake/bake_config.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/scene_bake.h"
#include "tools/lightbake/tone_map.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

using namespace lightbake;

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "usage: lightbake [options] SCENE BAKE\n"
                 "Bakes lightmaps for the ASE scene SCENE as the bake description BAKE says and\n"
                 "writes <base>_lightmap.jpeg for each receiving mesh, the name the scene's loader\n"
                 "looks for.\n"
                 "  -o, --output DIR   where the images go (default: the scene's directory)\n"
                 "  -j, --threads N    tracing threads (default: the machine's cores)\n"
                 "      --png DIR      also write each map as PNG into DIR\n"
                 "  -q, --quiet        print errors only\n"
                 "  -h, --help         this text\n"
                 "Prints one line per image and the time the bake took. Exit status: 0 done,\n"
                 "1 bad input or an image not written, 2 bad usage.\n");
}

bool readText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

long fileSize(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string output, pngDirectory;
    int threads = static_cast<int>(std::thread::hardware_concurrency());
    bool quiet = false;
    const option options[] = {{"output", required_argument, nullptr, 'o'},
                              {"threads", required_argument, nullptr, 'j'},
                              {"png", required_argument, nullptr, 'p'},
                              {"quiet", no_argument, nullptr, 'q'},
                              {"help", no_argument, nullptr, 'h'},
                              {nullptr, 0, nullptr, 0}};
    int c;
    while ((c = getopt_long(argc, argv, "o:j:qh", options, nullptr)) != -1) {
        switch (c) {
        case 'o': output = optarg; break;
        case 'j': {
            char* end = nullptr;
            threads = static_cast<int>(std::strtol(optarg, &end, 10));
            if (!end || *end != '\0' || threads < 1 || threads > 64) {
                std::fprintf(stderr, "lightbake: --threads takes 1 to 64\n");
                return 2;
            }
            break;
        }
        case 'p': pngDirectory = optarg; break;
        case 'q': quiet = true; break;
        case 'h': usage(stdout); return 0;
        default: usage(stderr); return 2;
        }
    }
    if (argc - optind != 2) {
        usage(stderr);
        return 2;
    }
    const std::string scenePath = argv[optind];
    const std::string bakePath = argv[optind + 1];
    if (output.empty())
        output = directoryOf(scenePath);

    std::string sceneText, bakeText, error;
    if (!readText(scenePath, sceneText)) {
        std::fprintf(stderr, "lightbake: cannot read %s\n", scenePath.c_str());
        return 1;
    }
    if (!readText(bakePath, bakeText)) {
        std::fprintf(stderr, "lightbake: cannot read %s\n", bakePath.c_str());
        return 1;
    }
    std::vector<AseGeometry> objects;
    if (!readAseGeometry(sceneText, objects, error)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    BakeConfig config;
    if (!parseBakeConfig(bakeText, config, error)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", bakePath.c_str(), error.c_str());
        return 1;
    }
    SceneBake bake;
    if (!prepareSceneBake(objects, config, bake, error)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", bakePath.c_str(), error.c_str());
        return 1;
    }
    bake.settings.threads = threads;

    std::vector<IrradianceMap> maps;
    BakeStats stats;
    if (!bakeLightmaps(bake.scene, bake.settings, maps, error, &stats)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    long totalBytes = 0;
    for (size_t m = 0; m < maps.size(); m++) {
        if (bake.imageFiles[m].empty())
            continue;
        const std::string path = output + "/" + bake.imageFiles[m];
        if (!writeLightmap(path, maps[m], config.tone, {config.jpegQuality, false})) {
            std::fprintf(stderr, "lightbake: cannot write %s\n", path.c_str());
            return 1;
        }
        if (!pngDirectory.empty()) {
            const std::string png = pngDirectory + "/" + bake.imageFiles[m] + ".png";
            if (!writePng(png, toneMap(maps[m], config.tone))) {
                std::fprintf(stderr, "lightbake: cannot write %s\n", png.c_str());
                return 1;
            }
        }
        const long bytes = fileSize(path);
        totalBytes += bytes;
        if (!quiet) {
            long covered = 0;
            for (uint8_t k : maps[m].covered)
                covered += k;
            std::printf("%s: %dx%d, %.0f%% covered, %ld bytes (%s)\n", bake.imageFiles[m].c_str(), maps[m].width,
                        maps[m].height, 100.0 * covered / maps[m].covered.size(), bytes,
                        bake.scene.meshes[m].name.c_str());
        }
    }
    if (!quiet)
        std::printf("baked %lld texels with %.1f million rays in %.1f s on %d threads; %ld bytes of lightmaps\n",
                    stats.texels, stats.rays * 1e-6, stats.seconds, threads, totalBytes);
    return 0;
}
