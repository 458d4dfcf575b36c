// Helpers shared by the tests: fixture paths and scratch directories.
#pragma once

#include <string>

namespace testing_support {

std::string sourcePath(const std::string& relative);     // below the source tree
std::string sharedPath(const std::string& relative);     // below ../shared
// The real modeller exports (../shared/ase-samples), absent from a bare clone: a
// test that reads them starts with
//     if (!haveAseSamples()) GTEST_SKIP() << aseSamplesMissing();
bool haveAseSamples();
std::string aseSamplesMissing();     // one line saying where they are expected
std::string binaryPath(const std::string& relative);     // below the build tree

// A fresh, empty directory that is removed (with its contents) when it goes away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    // Writes bytes to a file below the directory, creating parent folders.
    std::string write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

std::string readFile(const std::string& path);   // whole file; empty when missing

}  // namespace testing_support
