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
const std::string& archivePath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvane-fuzz-archive-" + std::to_string(getpid());
        std::atexit([] { std::remove(archivePath().c_str()); });
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = archivePath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (!vfs_init(path.c_str(), 0))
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
