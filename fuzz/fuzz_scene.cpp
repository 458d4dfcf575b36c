// Any bytes as a scene file, read once as ASE text (the bytes after an ASE header)
// and once as they are (a compiled scene or anything else): the load succeeds or
// fails cleanly, never crashes or hangs.
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A folder of this process in $TMPDIR (else /tmp), the plain data folder of the
// loads; it and the two files written there go at a normal exit. The exit handler
// reads plain arrays: static strings are gone by the time it runs.
char gDirectory[4096];
char gTextFile[4200];
char gRawFile[4200];

std::string workDirectory()
{
    if (!gDirectory[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(gDirectory, sizeof gDirectory, "%s/kelvane-fuzz-scene-%d", tmp && *tmp ? tmp : "/tmp",
                      static_cast<int>(getpid()));
        std::snprintf(gTextFile, sizeof gTextFile, "%s/text.ase", gDirectory);
        std::snprintf(gRawFile, sizeof gRawFile, "%s/raw.bin", gDirectory);
        mkdir(gDirectory, 0700);
        vfs_init(gDirectory, VFS_PLAIN);
        std::atexit([] {
            std::remove(gTextFile);
            std::remove(gRawFile);
            rmdir(gDirectory);
        });
    }
    return gDirectory;
}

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
    const std::string dir = workDirectory();
    writeFile(dir + "/text.ase", "*3DSMAX_ASCIIEXPORT 200\n", data, size);
    writeFile(dir + "/raw.bin", "", data, size);
    {
        Scene scene;
        scene.load("text.ase");
    }
    {
        Scene scene;
        scene.load("raw.bin");
    }
    return 0;
}
