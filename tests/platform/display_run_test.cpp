// The demo on a display without a window manager (Xvfb), as a kiosk or a bare X
// session runs it: full screen fills the display it ends up on. Skipped where Xvfb is
// not installed (Debian: xvfb).
#include "engine/platform/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using testing_support::binaryPath;
using testing_support::ScratchDir;

namespace {

// An X server of its own on a free display number, for the life of the object.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height)
    {
        for (int n = 60 + getpid() % 200; n < 400 && pid_ <= 0; n++) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            display_ = ":" + std::to_string(n);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            pid_ = fork();
            if (pid_ == 0) {
                execl("/usr/bin/Xvfb", "Xvfb", display_.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
        }
        // Ready once its socket is there.
        for (int i = 0; i < 100 && pid_ > 0; i++) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + display_.substr(1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        display_.clear();
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& name() const { return display_; }   // empty: no server

private:
    pid_t pid_ = -1;
    std::string display_;
};

double meanBrightness(const RgbaImage& image, int x0, int y0, int x1, int y1)
{
    double sum = 0.0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            sum += (image.at(x, y)[0] + image.at(x, y)[1] + image.at(x, y)[2]) / 3.0;
    return sum / ((x1 - x0) * (y1 - y0));
}

}  // namespace

// Asked for 640x480 on a 1024x768 display that cannot change its mode and has no
// window manager to carry out the request: the window covers the display and the
// picture fills it (the night sky of the opening, dark in every corner), instead of
// a 640x480 picture in one corner of an otherwise undrawn screen.
TEST(DisplayRun, FullScreenFillsTheDisplayItGets)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    VirtualDisplay display(1024, 768);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ScratchDir out;
    const std::string shot = out.file("full.png");
    const std::string command = "env -u WAYLAND_DISPLAY DISPLAY=" + display.name() +
                                " SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy timeout -s KILL 120 " +
                                binaryPath("kelvane") + " --mode 640x480 --frame-step 0.04 --shot 1=" + shot +
                                " --quit-at 1.1 </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    RgbaImage image;
    ASSERT_TRUE(readPng(shot, image));
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 768);
    const int w = image.width, h = image.height;
    const struct {
        const char* corner;
        int x0, y0;
    } corners[] = {{"top left", 0, 0}, {"top right", w - 64, 0}, {"bottom right", w - 64, h - 64}, {"bottom left", 0, h - 64}};
    for (const auto& c : corners)
        EXPECT_LT(meanBrightness(image, c.x0, c.y0, c.x0 + 64, c.y0 + 64), 80.0) << c.corner;
}
