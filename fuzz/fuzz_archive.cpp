// Any bytes as an archive: starting, walking, opening, reading and seeking must fail
// cleanly or work, never crash, hang or read outside the file.
#include "engine/platform/vfs.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The archive file of this process, in $TMPDIR (else /tmp), removed at a normal exit.
// The exit handler reads a plain array: static strings are gone by the time it runs.
char gArchivePath[4096];

const char* archivePath()
{
    if (!gArchivePath[0]) {
        const char* tmp = std::getenv("TMPDIR");
        std::snprintf(gArchivePath, sizeof gArchivePath, "%s/kelvane-fuzz-archive-%d", tmp && *tmp ? tmp : "/tmp",
                      static_cast<int>(getpid()));
        std::atexit([] { std::remove(gArchivePath); });
    }
    return gArchivePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = archivePath();
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!vfs_init(path, 0))
        return 0;

    std::vector<std::string> files;
    vfs_walk([&files](const VfsEntryInfo& entry) {
        if (!entry.isDirectory && files.size() < 32)
            files.push_back(entry.name);
        return true;
    });
    files.push_back("a\\..\\b\\.\\c.txt");
    files.push_back("K:\\data\\x");
    char buffer[512];
    for (const std::string& name : files) {
        VFILE* file = vfs_fopen(name.c_str(), "rb");
        if (!file)
            continue;
        while (vfs_fread(buffer, 1, sizeof buffer, file) > 0) {
        }
        vfs_fseek(file, -1, SEEK_END);
        vfs_fread(buffer, 3, 2, file);
        vfs_ftell(file);
        vfs_fclose(file);
    }
    vfs_shutdown();
    return 0;
}
