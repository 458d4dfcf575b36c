// Any bytes as an image: decoded from memory as PNG, BMP or TGA, and loaded as a
// texture file (JPEG included). Either gives an image or a reason, never a crash, a
// hang, a read past the data or a line on stderr.
#include "engine/platform/image_decoder.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A folder of this process in $TMPDIR (else /tmp), the plain data folder of the
// texture loads; it and its one file go at a normal exit (the handler reads plain
// arrays: static strings are gone by then).
char gDirectory[4096];
char gImageFile[4200];

std::string workDirectory()
{
    if (!gDirectory[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(gDirectory, sizeof gDirectory, "%s/kelvane-fuzz-image-%d", tmp && *tmp ? tmp : "/tmp",
                      static_cast<int>(getpid()));
        std::snprintf(gImageFile, sizeof gImageFile, "%s/image", gDirectory);
        mkdir(gDirectory, 0700);
        vfs_init(gDirectory, VFS_PLAIN);
        // A JPEG that ends early loads with a warning: said, it would flood the log.
        Texture::setWarningHandler([](const char*, const char*) {});
        std::atexit([] {
            std::remove(gImageFile);
            rmdir(gDirectory);
        });
    }
    return gDirectory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = workDirectory();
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
