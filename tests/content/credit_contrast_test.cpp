// The credits' contrast measure on small drawn frames: which pixels it takes for the
// glyphs and which for round them, what it counts, and the ratio it gives.
#include "credit_contrast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

RgbaImage filled(Rgb colour, int width = 160, int height = 120)
{
    RgbaImage image;
    image.width = width, image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = colour.r, image.pixels[i + 1] = colour.g, image.pixels[i + 2] = colour.b;
        image.pixels[i + 3] = 255;
    }
    return image;
}

// Fills columns x0 to x1 - 1 and rows y0 to y1 - 1 and leaves alpha as it was. Nothing is clipped,
// so the rectangle must lie within the image.
void paint(RgbaImage& image, int x0, int y0, int x1, int y1, Rgb colour)
{
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b;
        }
    }
}

// "Letters": three bars of a line from row top, glyph colour over a ground, each in a
// dark rim `rim` pixels wide.
RgbaImage withLine(Rgb ground, Rgb glyph, Rgb rimColour, int rim, int top, int height = 12)
{
    RgbaImage image = filled(ground);
    for (int x : {40, 60, 80}) {
        // The rim goes down first as one solid block and the glyph then covers its middle. Bars
        // are 6 wide and 20 apart, so rims of 4 still leave 6 columns of ground between
        // neighbours.
        if (rim > 0)
            paint(image, x - rim, top - rim, x + 6 + rim, top + height + rim, rimColour);
        paint(image, x, top, x + 6, top + height, glyph);
    }
    return image;
}

// Uses the measure's own luminance and ratio functions, so cases built on it check which pixels
// were picked; the written-out 21 for white on black, (1 + 0.05) / (0 + 0.05), is what pins the
// formula.
double expectedRatio(Rgb glyph, Rgb around)
{
    const uint8_t g[3] = {glyph.r, glyph.g, glyph.b}, a[3] = {around.r, around.g, around.b};
    return credit_contrast::contrastRatio(credit_contrast::relativeLuminance(g), credit_contrast::relativeLuminance(a));
}

// Lowers the pixel minimum to suit these tiny frames: three bars of 6 by 12 make 216 glyph pixels,
// well over 10, while a 2 by 2 speck makes 4.
credit_contrast::Options small()
{
    credit_contrast::Options options;
    options.minimumGlyphPixels = 10;
    return options;
}

TEST(CreditContrastMeasure, RatiosOfGlyphsAgainstWhatIsRoundThem)
{
    const Rgb black{0, 0, 0}, night{20, 30, 70}, snow{205, 215, 240};
    struct Case {
        const char* what;
        Rgb ground, glyph;
        int rim;
        double ratio;
    } cases[] = {
        {"white on black", black, Rgb{255, 255, 255}, 0, 21.0},
        {"faded white over the night sky, no rim", night, Rgb{150, 155, 175}, 0, expectedRatio({150, 155, 175}, night)},
        {"the same in a black rim wider than the ring measured", night, Rgb{150, 155, 175}, 4, expectedRatio({150, 155, 175}, black)},
        {"grey letters over bright snow in a dark rim (darker than the snow beneath)", snow, Rgb{150, 150, 150}, 4,
         expectedRatio({150, 150, 150}, black)},
        {"white at 0.7 over the snow without a rim", snow, Rgb{240, 243, 250}, 0, expectedRatio({240, 243, 250}, snow)},
    };
    for (const Case& c : cases) {
        // The same ground without letters or rim. Rim pixels differ from it just as glyph pixels
        // do, so a difference between the frames is not enough to tell a glyph.
        const RgbaImage blanked = filled(c.ground);
        const RgbaImage shown = withLine(c.ground, c.glyph, black, c.rim, 55);
        std::vector<credit_contrast::Line> lines;
        std::string error;
        ASSERT_TRUE(credit_contrast::measure(shown, blanked, small(), lines, error)) << error;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(lines[0].counted) << c.what;
        EXPECT_EQ(lines[0].top, 55) << c.what;
        // The bottom is one past the last glyph row: 55 + 12 = 67. A rim of 4 covers rows 51 to 70
        // and must not stretch the line.
        EXPECT_EQ(lines[0].bottom, 67) << c.what;
        // The tolerance is 2 percent of the expected ratio, so 0.42 at 21.
        EXPECT_NEAR(lines[0].ratio, c.ratio, c.ratio * 0.02) << c.what;
    }
}

// A thin rim in a ring of three pixels: the ground beyond it counts too.
TEST(CreditContrastMeasure, AThinRimLeavesTheGroundInTheRing)
{
    const Rgb snow{205, 215, 240}, glyph{150, 150, 150}, black{0, 0, 0};
    std::vector<credit_contrast::Line> lines;
    std::string error;
    ASSERT_TRUE(credit_contrast::measure(withLine(snow, glyph, black, 1, 55), filled(snow), small(), lines, error));
    ASSERT_EQ(lines.size(), 1u);
    // Against the black rim alone this grey would reach about 7, so a result under 2 shows that
    // the bright snow was weighed in.
    EXPECT_LT(lines[0].ratio, 2.0);
}

TEST(CreditContrastMeasure, LinesOutsideTheMiddleHalfAndSliversAreNotCounted)
{
    const Rgb night{20, 30, 70}, white{255, 255, 255};
    // Rows 8 to 19 of 120, above the middle half, which begins at row 30.
    RgbaImage shown = withLine(night, white, night, 0, 8);       // near the top
    paint(shown, 40, 100, 42, 102, white);                       // a sliver low down
    std::vector<credit_contrast::Line> lines;
    std::string error;
    ASSERT_TRUE(credit_contrast::measure(shown, filled(night), small(), lines, error));
    // Lines that do not count are still returned, the upper one first, with counted left false.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].counted);
    EXPECT_FALSE(lines[1].counted);
}

TEST(CreditContrastMeasure, AnIsDotJoinsItsLine)
{
    const Rgb night{20, 30, 70}, white{255, 255, 255};
    RgbaImage shown = withLine(night, white, night, 0, 58);
    // The dot fills rows 52 to 54 and the bars start at 58, so three empty rows must be bridged;
    // the line's top then moves up to the dot.
    paint(shown, 100, 52, 104, 55, white);      // three rows above the line
    std::vector<credit_contrast::Line> lines;
    std::string error;
    ASSERT_TRUE(credit_contrast::measure(shown, filled(night), small(), lines, error));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].top, 52);
}

TEST(CreditContrastMeasure, FramesOfDifferentSizesAreRefused)
{
    std::vector<credit_contrast::Line> lines;
    std::string error;
    // Both frames hold 19200 pixels, so comparing buffer lengths would not tell them apart; width
    // and height have to be compared, and the message has to give the size.
    EXPECT_FALSE(credit_contrast::measure(filled({0, 0, 0}, 160, 120), filled({0, 0, 0}, 120, 160), small(), lines, error));
    EXPECT_NE(error.find("160x120"), std::string::npos) << error;
    // Two empty frames agree in size, so they must be refused for having no pixels.
    EXPECT_FALSE(credit_contrast::measure(RgbaImage(), RgbaImage(), small(), lines, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
