// The maker's loop tried as a new user would, in a real window on an X server of its
// own (Xvfb) driven by synthetic keys (xdotool): Tab, "seek 120", Return shows the
// credits at once, and the timeline along the bottom has a mark at every cut of the
// camera script. Skips when Xvfb or xdotool is not installed.
#include "engine/platform/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using testing_support::binaryPath;
using testing_support::ScratchDir;

namespace {

bool installed(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program started in the background, killed when the object goes.
class Background {
public:
    explicit Background(const std::vector<std::string>& arguments, const std::string& out = "")
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!out.empty())
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, out.empty() ? "/dev/null" : (out + ".err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it ends within the time, else -1.
    int wait(std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

bool waitForFile(const std::string& path, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code error;
        if (std::filesystem::file_size(path, error) > 0 && !error)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int xdotool(const std::string& display, const std::string& arguments)
{
    return std::system(("DISPLAY=" + display + " timeout -s KILL 20 xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

bool yellowColumn(const RgbaImage& image, int x, int row)
{
    for (int dx = -1; dx <= 2; dx++) {
        const uint8_t* p = image.at(std::min(image.width - 1, std::max(0, x + dx)), row);
        if (p[0] > 200 && p[1] > 170 && p[2] < 120)
            return true;
    }
    return false;
}

}  // namespace

TEST(ExploreWindow, SeekFromTheConsoleShowsTheCreditsAndTheTimelineItsCuts)
{
    if (!installed("Xvfb") || !installed("xdotool"))
        GTEST_SKIP() << "Xvfb and xdotool are needed (Debian: xvfb, xdotool)";
    ScratchDir out;
    Background server({"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                      out.file("display.txt"));
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(waitForFile(out.file("display.txt"), std::chrono::seconds(20))) << "Xvfb did not start";
    const std::string x = ":" + std::to_string(std::atoi(testing_support::readFile(out.file("display.txt")).c_str()));

    const std::string shot = out.file("credits.png");
    setenv("DISPLAY", x.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Background show({binaryPath("kelvane"), "--mode", "640x480", "--windowed", "--explore", "--data",
                     binaryPath("data"), "--shot", "120.2=" + shot, "--quit-at", "121"},
                    out.file("kelvane.txt"));
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    ASSERT_TRUE(show.started());
    ASSERT_EQ(xdotool(x, "search --sync --onlyvisible --name Kelvane"), 0) << "no window";
    std::this_thread::sleep_for(std::chrono::seconds(3));         // loaded and playing
    // Without a window manager the keys go to the window under the pointer.
    xdotool(x, "search --onlyvisible --name Kelvane mousemove --window %1 320 200");
    ASSERT_EQ(xdotool(x, "key Tab"), 0);
    ASSERT_EQ(xdotool(x, "type --delay 30 'seek 120'"), 0);
    const auto pressed = std::chrono::steady_clock::now();
    ASSERT_EQ(xdotool(x, "key Return"), 0);

    // At once: the show would need two minutes to get there by itself.
    ASSERT_TRUE(waitForFile(shot, std::chrono::seconds(20))) << testing_support::readFile(out.file("kelvane.txt.err"));
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(15));
    EXPECT_EQ(show.wait(std::chrono::seconds(30)), 0) << testing_support::readFile(out.file("kelvane.txt.err"));
    if (const char* keep = std::getenv("KELVANE_TEST_PICTURES"))
        std::filesystem::copy_file(shot, std::string(keep) + "/explore-window.png",
                                   std::filesystem::copy_options::overwrite_existing);
    RgbaImage picture;
    ASSERT_TRUE(readPng(shot, picture));
    ASSERT_EQ(picture.width, 640);

    // The credits rise in the lower middle (the console covers the upper half):
    // grey letters, the whites at most 0.7 opaque.
    int grey = 0;
    for (int y = 250; y < 420; y++)
        for (int px = 160; px < 480; px++) {
            const uint8_t* p = picture.at(px, y);
            grey += p[0] > 120 && std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
        }
    EXPECT_GT(grey, 300);

    // The timeline: a tall yellow mark at every cut of yvo.script, none between them.
    const float length = 170.5f;
    const float cuts[] = {0.0f, 17.8f, 47.0f, 60.0f, 70.0f, 83.0f, 100.0f, 117.0f, 132.0f};
    const int row = picture.height - 10;
    for (const float t : cuts)
        EXPECT_TRUE(yellowColumn(picture, static_cast<int>(t / length * 639.0f + 0.5f), row)) << t;
    for (const float t : {8.0f, 30.0f, 90.0f, 150.0f})
        EXPECT_FALSE(yellowColumn(picture, static_cast<int>(t / length * 639.0f + 0.5f), row)) << t;
}
