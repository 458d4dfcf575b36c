#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testing_support {

std::string sourcePath(const std::string& relative) { return std::string(KELVANE_SOURCE_DIR) + "/" + relative; }
std::string sharedPath(const std::string& relative) { return std::string(KELVANE_SHARED_DIR) + "/" + relative; }

bool haveAseSamples()
{
    std::error_code error;
    return fs::is_directory(sharedPath("ase-samples"), error);
}

std::string aseSamplesMissing() { return "no ASE samples: expected in " + sharedPath("ase-samples"); }
std::string binaryPath(const std::string& relative) { return std::string(KELVANE_BINARY_DIR) + "/" + relative; }

ScratchDir::ScratchDir()
{
    std::string pattern = (fs::temp_directory_path() / "kelvane-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        path_ = made;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    if (!path_.empty())
        fs::remove_all(path_, ignored);
}

std::string ScratchDir::write(const std::string& relative, const std::string& bytes) const
{
    fs::path target = fs::path(path_) / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return target.string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace testing_support
