// Multisampling seen in the pictures: along a high-contrast edge (the dark fence rail
// against the lit snow behind it) a shot with four samples a pixel has values between
// the two sides, where one sample a pixel has only the two.
#include "engine/platform/png_image.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using testing_support::binaryPath;
using testing_support::ScratchDir;

namespace {

int brightness(const RgbaImage& image, int x, int y)
{
    const uint8_t* p = image.at(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

// Pixels of rows [y0, y1) that lie on an edge between dark and light (a dark and a
// light pixel among their four neighbours) and are themselves neither: one sample a
// pixel leaves almost none, as each pixel is either the rail or the snow.
int betweenPixels(const RgbaImage& image, int y0, int y1)
{
    constexpr int kDark = 70, kLight = 160;
    int between = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 1; x + 1 < image.width; x++) {
            const int b = brightness(image, x, y);
            if (b <= kDark + 15 || b >= kLight - 15)
                continue;
            const int around[4] = {brightness(image, x - 1, y), brightness(image, x + 1, y), brightness(image, x, y - 1),
                                   brightness(image, x, y + 1)};
            bool dark = false, light = false;
            for (int n : around) {
                dark = dark || n < kDark;
                light = light || n > kLight;
            }
            if (dark && light)
                between++;
        }
    return between;
}

}  // namespace

TEST(MultisampleShot, EdgesGainIntermediateValues)
{
    ScratchDir out;
    int between[2] = {0, 0};
    const int samples[2] = {0, 4};
    for (int i = 0; i < 2; i++) {
        const std::string shot = out.file("msaa" + std::to_string(samples[i]) + ".png");
        const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout -s KILL 120 " +
                                    binaryPath("kelvane") + " --mode 320x240 --windowed --msaa " +
                                    std::to_string(samples[i]) + " --frame-step 0.1 --start-at 113 --shot 113=" + shot +
                                    " --quit-at 113.05 </dev/null >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        RgbaImage image;
        ASSERT_TRUE(readPng(shot, image));
        ASSERT_EQ(image.height, 240);
        // The front fence: its posts and rails against the snow, the bottom sixth.
        between[i] = betweenPixels(image, 200, 238);
    }
    std::printf("pixels between the rail and the snow: %d with one sample, %d with four\n", between[0], between[1]);
    EXPECT_GT(between[1], 3 * between[0] + 20);
}
