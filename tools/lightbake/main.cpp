// lightbake: bakes the lightmaps of a scene. Loads the scene as the demo does (in a
// hidden OpenGL context, since the loader makes textures and display lists) and
// reads a bake description (which meshes receive lightmaps, the lights, the tone
// mapping; see bake_config.h), ray traces every texel and writes one JPEG per
// receiving mesh under the name the engine's loader derives from the mesh's name.
// The same scene and description give the same bytes.
#include "engine/platform/offscreen_gl.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"
#include "tools/lightbake/bake_config.h"
#include "tools/lightbake/light_baker.h"
#include "tools/lightbake/scene_bake.h"
#include "tools/lightbake/tone_map.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace lightbake;

namespace {

void usage(FILE* out)
{
    std::fprintf(out,
                 "Usage: lightbake [options] SCENE BAKE\n"
                 "Bakes lightmaps for SCENE (an ASE text or a compiled scene) as the bake\n"
                 "description BAKE says and\n"
                 "writes <base>_lightmap.jpeg for each receiving mesh, the name the scene's loader\n"
                 "looks for.\n"
                 "  -o, --output DIR   where the images go (default: the scene's directory; made\n"
                 "                     when missing)\n"
                 "  -j, --threads N    tracing threads (default: the cores this process may use)\n"
                 "      --png DIR      also write each map as PNG into DIR\n"
                 "  -q, --quiet        print errors only\n"
                 "      --version      the program's version\n"
                 "  -h, --help         this text\n"
                 "Prints one line per image and the time the bake took. Exit status: 0 done,\n"
                 "1 bad input or an image not written, 2 bad usage.\n");
}

// The whole of a regular file (a folder or a FIFO is refused before it is opened:
// reading a FIFO could wait forever). False with the reason in why.
bool readText(const std::string& path, std::string& text, std::string& why)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = S_ISDIR(info.st_mode) ? "a folder, not a bake description" : "not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    if (in.bad()) {
        why = "cannot be read";
        return false;
    }
    return true;
}

// The cores this process may run on (its affinity mask, which taskset and container
// limits narrow), not every core of the machine.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

// The folder made (with the folders above it) and writable; false with the reason
// on stderr, before any work is done.
bool outputFolderReady(const std::string& folder)
{
    std::string why;
    if (!tool::makeFolder(folder, why)) {
        std::fprintf(stderr, "lightbake: cannot make the output folder %s\n", why.c_str());
        return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "lightbake: %s: cannot write there: %s\n", folder.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Returns -1 when stat fails.
long fileSize(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? static_cast<long>(s.st_size) : -1;
}

// The share of covered texels whose lit pass is brighter than their baked light.
double underlitShare(const IrradianceMap& map, const ToneMapping& tone)
{
    long covered = 0, lost = 0;
    for (size_t i = 0; i < map.texels.size(); i++) {
        if (!map.covered[i])
            continue;
        covered++;
        // Two steps of an 8-bit channel, about 0.008, so that rounding does not count as a loss.
        // With the baked light toned to 0.500, an underlay of 0.505 passes and one of 0.510 is
        // counted.
        const float margin = 2.0f / 255.0f;
        // The comparison yields 0 or 1, so a texel counts once even when several channels are
        // over.
        lost += map.underlay[i].x > toneCurve(map.texels[i].x, tone) + margin ||
                map.underlay[i].y > toneCurve(map.texels[i].y, tone) + margin ||
                map.underlay[i].z > toneCurve(map.texels[i].z, tone) + margin;
    }
    // A map with no covered texel gives 0 instead of a division by zero.
    return covered ? static_cast<double>(lost) / covered : 0.0;
}

// "maps/a.ase" gives "maps" and "a.ase" gives ".". "/a.ase" gives an empty string, which still
// works because main puts a "/" between directory and file name.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Each receiving mesh's map as a JPEG into output (and a PNG into pngDirectory when
// given), a line on each unless quiet. False when one cannot be written (said).
bool writeMaps(const std::vector<IrradianceMap>& maps, const SceneBake& bake, const BakeConfig& config,
               const std::string& output, const std::string& pngDirectory, bool quiet, long& totalBytes)
{
    for (size_t m = 0; m < maps.size(); m++) {
        if (bake.imageFiles[m].empty())
            continue;
        const std::string path = output + "/" + bake.imageFiles[m];
        if (!writeLightmap(path, maps[m], config.tone, {config.jpegQuality, false})) {
            std::fprintf(stderr, "lightbake: cannot write %s\n", path.c_str());
            return false;
        }
        if (!pngDirectory.empty()) {
            const std::string png = pngDirectory + "/" + bake.imageFiles[m] + ".png";
            if (!writePng(png, toneMap(maps[m], config.tone))) {
                std::fprintf(stderr, "lightbake: cannot write %s\n", png.c_str());
                return false;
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
            // Where the lit pass alone is brighter than the baked light, no shadow shows.
            const double lost = underlitShare(maps[m], config.tone);
            if (lost > 0.02)
                std::printf("  the lit pass outshines the baked light on %.0f%% of it: its shadows fade there "
                            "(darken the material's self-illumination, ambient or diffuse)\n",
                            100.0 * lost);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    tool::setProgramName(argv, "lightbake");
    std::string output, pngDirectory;
    int threads = usableCores();
    bool quiet = false;
    const option options[] = {{"output", required_argument, nullptr, 'o'},
                              {"threads", required_argument, nullptr, 'j'},
                              {"png", required_argument, nullptr, 'p'},
                              {"quiet", no_argument, nullptr, 'q'},
                              {"help", no_argument, nullptr, 'h'},
                              tool::kVersionEntry,
                              {nullptr, 0, nullptr, 0}};
    int c;
    while ((c = getopt_long(argc, argv, "o:j:qh", options, nullptr)) != -1) {
        switch (c) {
        case 'o': output = optarg; break;
        case 'j': {
            char* end = nullptr;
            threads = static_cast<int>(std::strtol(optarg, &end, 10));
            if (!end || end == optarg || *end != '\0' || threads < 1 || threads > 64)
                return tool::usageError("--threads takes 1 to 64, not \"%s\"", optarg);
            break;
        }
        case 'p': pngDirectory = optarg; break;
        case 'q': quiet = true; break;
        case 'h': usage(stdout); return 0;
        case tool::kVersionOption: return tool::printVersion();
        default: return tool::usageError();
        }
    }
    if (argc - optind != 2)
        return tool::usageError(argc - optind < 2 ? "a SCENE and a BAKE description, please" : "one SCENE and one BAKE only");
    const std::string scenePath = argv[optind];
    const std::string bakePath = argv[optind + 1];
    if (output.empty())
        output = directoryOf(scenePath);

    std::string bakeText, error;
    if (!readText(bakePath, bakeText, error)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", bakePath.c_str(), error.c_str());
        return 1;
    }
    BakeConfig config;
    if (!parseBakeConfig(bakeText, config, error)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", bakePath.c_str(), error.c_str());
        return 1;
    }
    // An empty description would bake nothing and say it was done.
    if (config.lightmaps.empty()) {
        std::fprintf(stderr, "lightbake: %s: names no mesh to receive a lightmap (\"lightmap NAME SIZE\")\n",
                     bakePath.c_str());
        return 1;
    }
    if (!outputFolderReady(output) || (!pngDirectory.empty() && !outputFolderReady(pngDirectory)))
        return 1;

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    OffscreenGl gl(64, 64);
    if (!gl.ok()) {
        std::fprintf(stderr, "lightbake: no OpenGL context to load the scene in: %s\n", gl.error().c_str());
        return 1;
    }
    vfs_init(nullptr, VFS_PLAIN);
    SceneBake bake;
    {
        Scene scene;
        const bool loaded = scene.load(scenePath.c_str());
        if (!loaded)
            error = scene.lastError();
        else if (!prepareSceneBake(scene, config, bake, error))
            error = bakePath + ": " + error;
        if (!error.empty()) {
            vfs_shutdown();
            std::fprintf(stderr, "lightbake: %s\n", error.c_str());
            return 1;
        }
    }
    vfs_shutdown();
    bake.settings.threads = threads;

    std::vector<IrradianceMap> maps;
    BakeStats stats;
    if (!bakeLightmaps(bake.scene, bake.settings, maps, error, &stats)) {
        std::fprintf(stderr, "lightbake: %s: %s\n", scenePath.c_str(), error.c_str());
        return 1;
    }
    long totalBytes = 0;
    if (!writeMaps(maps, bake, config, output, pngDirectory, quiet, totalBytes))
        return 1;
    if (!quiet)
        std::printf("baked %lld texels with %.1f million rays in %.1f s on %d threads; %ld bytes of lightmaps\n",
                    stats.texels, stats.rays * 1e-6, stats.seconds, threads, totalBytes);
    return 0;
}
