// FileWatcher over a scratch folder, by the kernel's notices and by polling: a file
// written, replaced by a rename, deleted, one in a folder made after the watch began,
// each told once by its name relative to the folder; nothing told for a quiet folder.
#include "engine/platform/file_watcher.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testing_support::ScratchDir;

namespace {

// Polls until something is told or the time is up; the names told.
std::vector<std::string> changesWithin(FileWatcher& watcher, std::chrono::milliseconds limit)
{
    std::vector<std::string> changed;
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (watcher.poll(changed)) {
            // What settles together comes out together: wait a moment for the rest.
            std::this_thread::sleep_for(FileWatcher::kSettleTime * 2);
            watcher.poll(changed);
            return changed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return changed;
}

class Watching : public ::testing::TestWithParam<FileWatcher::Method> {};

}  // namespace

TEST_P(Watching, TellsEachChangedFileOnceByItsName)
{
    ScratchDir folder;
    folder.write("snow.cfg", "19.5\n");
    folder.write("gfx/casa.jpg", "old");
    FileWatcher watcher(GetParam());
    std::string error;
    ASSERT_TRUE(watcher.watch(folder.path(), error)) << error;
    const auto patience = GetParam() == FileWatcher::kKernel ? std::chrono::milliseconds(2000)
                                                             : std::chrono::milliseconds(4000);
    // Polling compares times: let the clock move past the files' first stamps.
    if (GetParam() == FileWatcher::kPolling)
        std::this_thread::sleep_for(FileWatcher::kPollInterval * 2);

    EXPECT_TRUE(changesWithin(watcher, std::chrono::milliseconds(300)).empty());

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> told;
    };
    const Step steps[] = {
        {"written", [&] { folder.write("snow.cfg", "5\n"); }, {"snow.cfg"}},
        {"in a folder below", [&] { folder.write("gfx/casa.jpg", "new bytes"); }, {"gfx/casa.jpg"}},
        {"replaced by a rename",
         [&] {
             folder.write("tmp.part", "7\n");
             std::filesystem::rename(folder.file("tmp.part"), folder.file("snow.cfg"));
         },
         {"snow.cfg"}},
        {"deleted", [&] { std::filesystem::remove(folder.file("snow.cfg")); }, {"snow.cfg"}},
        {"in a folder made later", [&] { folder.write("sound/yvo.it", "music"); }, {"sound/yvo.it"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        std::vector<std::string> told = changesWithin(watcher, patience);
        // A rename through a temporary file may tell the temporary's name too.
        told.erase(std::remove(told.begin(), told.end(), std::string("tmp.part")), told.end());
        EXPECT_EQ(told, step.told);
    }
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
}

INSTANTIATE_TEST_SUITE_P(FileWatcher, Watching, ::testing::Values(FileWatcher::kKernel, FileWatcher::kPolling),
                         [](const auto& info) { return info.param == FileWatcher::kKernel ? "Kernel" : "Polling"; });

TEST(FileWatcher, AFolderThatIsNoneCannotBeWatched)
{
    ScratchDir folder;
    const std::string file = folder.write("plain.txt", "x");
    for (const std::string& path : {folder.file("missing"), file}) {
        FileWatcher watcher;
        std::string error;
        EXPECT_FALSE(watcher.watch(path, error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        std::vector<std::string> changed;
        EXPECT_FALSE(watcher.poll(changed));
    }
}
