// Shared by the archive tests: a fixture that leaves the vfs_ API shut down before and
// after each test, a scratch directory for archive files, and whole-file reading.
#pragma once

#include "archive_fixture.h"
#include "engine/platform/vfs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

class VfsTest : public ::testing::Test {
protected:
    void SetUp() override { vfs_shutdown(); }
    void TearDown() override { vfs_shutdown(); }

    // Writes bytes to a new file of the scratch directory and starts the archive on it.
    // (A fresh name each time: rewriting a file in place makes ext4 flush it on close.)
    bool start(const std::string& bytes)
    {
        const std::string name = "archive-" + std::to_string(++archives_) + ".bin";
        return vfs_init(scratch_.write(name, bytes).c_str(), 0);
    }

    testing_support::ScratchDir scratch_;
    int archives_ = 0;
};

// Everything left in an open file, read in odd-sized chunks.
inline std::string readRest(VFILE* file)
{
    std::string out;
    char chunk[37];
    for (;;) {
        const size_t got = vfs_fread(chunk, 1, sizeof chunk, file);
        if (got == 0)
            return out;
        out.append(chunk, got);
    }
}

// Opens, reads and closes; sets *code to vfs_lastError() when the open fails.
inline bool readWhole(const std::string& path, std::string& out, int* code = nullptr, const char* mode = "rb")
{
    VFILE* file = vfs_fopen(path.c_str(), mode);
    if (!file) {
        if (code)
            *code = vfs_lastError();
        return false;
    }
    out = readRest(file);
    vfs_fclose(file);
    return true;
}
