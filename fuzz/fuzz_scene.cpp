// Any bytes as a scene file, read as ASE text (the bytes after an ASE header, in 8
// bits and as UTF-16 in both byte orders, with the viewer's options: stand-ins for
// bitmaps, UV transforms) and once as they are (a compiled scene or anything else):
// the load succeeds or fails cleanly, never crashes or hangs.
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

void writeFile(const std::string& path, const char* prefix, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fputs(prefix, f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        std::string d = "/tmp/kelvane-fuzz-scene-" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        vfs_init(d.c_str(), VFS_PLAIN);
        return d;
    }();
    writeFile(dir + "/text.ase", "*3DSMAX_ASCIIEXPORT 200\n", data, size);
    writeFile(dir + "/raw.bin", "", data, size);
    // The magic in UTF-16, then the bytes as they come: code units of either order.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (const char c : std::string("*3DSMAX_ASCIIEXPORT 200\n")) {
        le += std::string{c, '\0'};
        be += std::string{'\0', c};
    }
    {
        FILE* f = std::fopen((dir + "/le.ase").c_str(), "wb");
        FILE* g = std::fopen((dir + "/be.ase").c_str(), "wb");
        if (f && g) {
            std::fwrite(le.data(), 1, le.size(), f);
            std::fwrite(data, 1, size, f);
            std::fwrite(be.data(), 1, be.size(), g);
            std::fwrite(data, 1, size, g);
        }
        if (f)
            std::fclose(f);
        if (g)
            std::fclose(g);
    }
    {
        Scene scene;
        scene.load("text.ase");
    }
    for (const char* file : {"text.ase", "le.ase", "be.ase"}) {
        Scene scene;
        scene.setUvTransforms(true);
        scene.setTextureMissHandler([](const TextureMiss&) {
            auto texture = std::make_unique<Texture>();
            texture->createCheckerboard(8, 2, 0xFFFF00FFu, 0xFF000000u);
            return texture;
        });
        scene.load(file);
    }
    {
        Scene scene;
        scene.load("raw.bin");
    }
    return 0;
}
