// The demo's icon: a snowflake that reads as one at every size a desktop asks for.
#include "snowflake.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The pixel at polar position (radius as a fraction of the half size, angle from the
// top, clockwise) of an icon.
const uint8_t* polar(const RgbaImage& icon, double radius, double degrees)
{
    const double half = icon.width * 0.5;
    const double a = degrees * kPi / 180.0;
    const int x = static_cast<int>(std::floor(half + radius * half * std::sin(a)));
    const int y = static_cast<int>(std::floor(half - radius * half * std::cos(a)));
    return icon.at(x, y);
}

bool whitish(const uint8_t* p)
{
    return p[0] > 200 && p[1] > 200 && p[2] > 220 && p[3] == 255;
}

// Some pixel of the 3 x 3 around a polar position is flake white (an arm one or two
// pixels wide need not cover the one pixel a position falls on).
bool whiteNear(const RgbaImage& icon, double radius, double degrees)
{
    const double half = icon.width * 0.5;
    const double a = degrees * kPi / 180.0;
    const int x = static_cast<int>(std::floor(half + radius * half * std::sin(a)));
    const int y = static_cast<int>(std::floor(half - radius * half * std::cos(a)));
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (whitish(icon.at(x + dx, y + dy)))
                return true;
    return false;
}

bool nightBlue(const uint8_t* p)
{
    return p[2] > p[0] + 40 && p[2] > 60 && p[3] == 255 && !whitish(p);
}

}  // namespace

TEST(SnowflakeIcon, AWhiteFlakeOnNightBlueAtEverySize)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const RgbaImage icon = drawSnowflakeIcon(size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        // Rounded corners: transparent (but for the antialiased edge).
        EXPECT_LT(icon.at(0, 0)[3], 16);
        EXPECT_LT(icon.at(size - 1, size - 1)[3], 16);
        // Six arms, every 60 degrees, and sky between them.
        for (int arm = 0; arm < 6; arm++) {
            EXPECT_TRUE(whiteNear(icon, 0.5, arm * 60.0)) << "arm " << arm;
            if (size >= 32)
                EXPECT_TRUE(nightBlue(polar(icon, 0.8, arm * 60.0 + 30.0))) << "between arms " << arm;
        }
        // Inside the square, off the flake: opaque sky.
        EXPECT_TRUE(nightBlue(icon.at(size / 10 + 1, size / 2)));
    }
}

TEST(SnowflakeIcon, SixFoldAndMirrorSymmetric)
{
    const RgbaImage icon = drawSnowflakeIcon(256);
    int differing = 0, compared = 0;
    for (double radius = 0.1; radius < 0.8; radius += 0.05)
        for (double angle = 0.0; angle < 60.0; angle += 2.5) {
            const uint8_t* a = polar(icon, radius, angle);
            const uint8_t* turned = polar(icon, radius, angle + 120.0);
            const uint8_t* mirrored = polar(icon, radius, -angle);
            compared++;
            // The sky's gradient runs top to bottom, so compare the flake only.
            if (whitish(a) != whitish(turned) || whitish(a) != whitish(mirrored))
                differing++;
        }
    EXPECT_LT(differing, compared / 20) << "the flake is not symmetric";
}

TEST(SnowflakeIcon, SameSizeSameFile)
{
    testing_support::ScratchDir out;
    const std::string tool = testing_support::binaryPath("tools/snowicon/snowicon");
    for (const char* name : {"a.png", "b.png"})
        ASSERT_EQ(std::system((tool + " --size 48 " + out.file(name)).c_str()), 0);
    const std::string a = testing_support::readFile(out.file("a.png"));
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, testing_support::readFile(out.file("b.png")));
    RgbaImage read;
    ASSERT_TRUE(readPng(out.file("a.png"), read));
    EXPECT_EQ(read.pixels, drawSnowflakeIcon(48).pixels);

    // Bad usage: 2; a file that cannot be written: 1.
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " --size 4 x.png 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((tool + " " + out.file("no/such/folder/x.png") + " 2>/dev/null").c_str())), 1);
}
