// Any bytes as a scene file, read as ASE text (the bytes after an ASE header, in 8
// bits, on one thread and with the helper thread, and as UTF-16 in both byte orders,
// with the viewer's options: stand-ins for bitmaps, UV transforms) and once as they
// are (a compiled scene or anything else): the load succeeds or fails cleanly, never
// crashes or hangs; and a text that loads saves a compiled scene that loads back to
// the same bytes (a mismatch aborts, for the fuzzer to keep).
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "engine/scene/ase_importer.h"
#include "engine/scene/scene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A folder of this process in $TMPDIR (else /tmp), the plain data folder of the
// loads; it and the files written there go at a normal exit. The exit handler
// reads plain arrays: static strings are gone by the time it runs.
char gDirectory[4096];
char gTextFile[4200];
char gRawFile[4200];
char gLittleEndianFile[4200];
char gBigEndianFile[4200];
char gCompiledFile[4200];
char gAgainFile[4200];

std::string workDirectory()
{
    if (!gDirectory[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(gDirectory, sizeof gDirectory, "%s/kelvane-fuzz-scene-%d", tmp && *tmp ? tmp : "/tmp",
                      static_cast<int>(getpid()));
        std::snprintf(gTextFile, sizeof gTextFile, "%s/text.ase", gDirectory);
        std::snprintf(gRawFile, sizeof gRawFile, "%s/raw.bin", gDirectory);
        std::snprintf(gLittleEndianFile, sizeof gLittleEndianFile, "%s/le.ase", gDirectory);
        std::snprintf(gBigEndianFile, sizeof gBigEndianFile, "%s/be.ase", gDirectory);
        std::snprintf(gCompiledFile, sizeof gCompiledFile, "%s/compiled.q7x", gDirectory);
        std::snprintf(gAgainFile, sizeof gAgainFile, "%s/again.q7x", gDirectory);
        mkdir(gDirectory, 0700);
        vfs_init(gDirectory, VFS_PLAIN);
        std::atexit([] {
            std::remove(gTextFile);
            std::remove(gRawFile);
            std::remove(gLittleEndianFile);
            std::remove(gBigEndianFile);
            std::remove(gCompiledFile);
            std::remove(gAgainFile);
            rmdir(gDirectory);
        });
    }
    return gDirectory;
}

void writeFile(const std::string& path, const std::string& prefix, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(prefix.data(), 1, prefix.size(), f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

std::string readBack(const char* path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// The ASE magic line as UTF-16 with its byte-order mark.
std::string utf16Magic(bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : std::string("*3DSMAX_ASCIIEXPORT 200\n"))
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

std::unique_ptr<Texture> checkerboard(const TextureMiss&)
{
    auto texture = std::make_unique<Texture>();
    texture->createCheckerboard(8, 2, 0xFFFF00FFu, 0xFF000000u);
    return texture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = workDirectory();
    writeFile(dir + "/text.ase", "*3DSMAX_ASCIIEXPORT 200\n", data, size);
    writeFile(dir + "/raw.bin", "", data, size);
    writeFile(dir + "/le.ase", utf16Magic(false), data, size);
    writeFile(dir + "/be.ase", utf16Magic(true), data, size);
    {
        // A text that loads saves a compiled scene that loads back to the same bytes.
        Scene scene;
        if (scene.load("text.ase") && scene.save("compiled.q7x")) {
            Scene compiled;
            if (!compiled.load("compiled.q7x") || !compiled.save("again.q7x") ||
                readBack(gCompiledFile) != readBack(gAgainFile))
                std::abort();
        }
    }
    {
        // Again with the helper thread that reads list blocks ahead (as for a text of
        // a megabyte or more).
        AseImporter::setParallelLoadingFrom(0);
        Scene scene;
        scene.load("text.ase");
        AseImporter::setParallelLoadingFrom(AseImporter::kParallelTextBytes);
    }
    for (const char* file : {"text.ase", "le.ase", "be.ase"}) {
        Scene scene;
        scene.setUvTransforms(true);
        scene.setCameraSamples(true);
        scene.setTextureMissHandler(checkerboard);
        scene.load(file);
    }
    {
        Scene scene;
        scene.load("raw.bin");
    }
    return 0;
}
