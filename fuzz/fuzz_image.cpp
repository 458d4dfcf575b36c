// Any bytes as an image: decoded from memory as PNG, BMP or TGA, and loaded as a
// texture file (JPEG included). Either gives an image or a reason, never a crash, a
// hang or a read past the data.
#include "engine/platform/image_decoder.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        std::string d = "/tmp/kelvane-fuzz-image-" + std::to_string(getpid());
        mkdir(d.c_str(), 0700);
        vfs_init(d.c_str(), VFS_PLAIN);
        return d;
    }();
    // A copy of exactly the input: the decoders must not read beyond it.
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> pixels;
    std::string why;
    decodeImage(bytes.data(), bytes.size(), 2048, [&pixels](int width, int height) {
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        return pixels.data();
    }, why);

    if (FILE* f = std::fopen((dir + "/image").c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Texture texture;
    texture.load("image");
    return 0;
}
