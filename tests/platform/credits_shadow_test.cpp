// The credits' soft shadow: the text's mask is the very pixels the font's bitmap
// lists light, and the shadow drawn under a line leaves those pixels as they were,
// darkens the ones right round them and fades out further away, wherever the line
// starts (the credits rise by fractions of a pixel).
#include "text_canvas.h"

#include "demo/credits_halo.h"
#include "engine/platform/text_mask.h"

using text_testing::kOpenSans;
using text_testing::lit;

namespace {

class CreditsShadow : public text_testing::TextCanvas {
protected:
    void SetUp() override
    {
        TextCanvas::SetUp();
        ASSERT_TRUE(font_.create(kOpenSans, "Open Sans", 32, 0, 0.0f));
    }

    // Window pixel of a mask pixel, the pen starting at window pixel (penX, penY),
    // rows from the bottom.
    static bool maskLitAt(const TextMask& mask, int penX, int penY, int x, int y)
    {
        return mask.lit(x - penX + mask.penX, y - penY + mask.penY);
    }

    Font font_;
};

TEST_F(CreditsShadow, TheMaskIsThePixelsTheFontLights)
{
    for (const char* text : {"the Kelvane team", "libjpeg-turbo - libpng", "Happy New Year!", "i j ,.;"}) {
        TextMask mask;
        ASSERT_TRUE(makeTextMask(font_, text, mask)) << text;
        const RgbaImage image = render(font_, text, 10.0f, 80.0f);
        // Pixel (10, 80) from the top is window pixel (10, kHeight - 80) from the bottom.
        int differ = 0, inked = 0;
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                const bool drawn = lit(image, x, kHeight - 1 - y);
                inked += drawn;
                differ += drawn != maskLitAt(mask, 10, kHeight - 80, x, y);
            }
        }
        EXPECT_GT(inked, 50) << text;
        EXPECT_EQ(differ, 0) << text << ": of " << inked << " lit pixels";
    }
    TextMask empty;
    EXPECT_TRUE(makeTextMask(font_, "  ", empty));
    EXPECT_TRUE(empty.pixels.empty());
    Font none;
    EXPECT_FALSE(makeTextMask(none, "x", empty));
}

TEST_F(CreditsShadow, LeavesTheLettersClearAndDarkensRoundThem)
{
    const char* text = "Kelvane";
    CreditsHalo halo;
    ASSERT_TRUE(halo.build(font_, &text, 1, 1.0f));
    TextMask mask;
    ASSERT_TRUE(makeTextMask(font_, text, mask));
    for (const float offset : {0.0f, 0.3f, 0.5f, 0.75f}) {
        // A grey canvas, the shadow, then the letters in white.
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const float x = ndcX(20.0f + offset), y = ndcY(80.0f + offset);
        halo.draw(0, x, y, 1.0f, kWidth, kHeight);
        font_.drawText(x, y, kWhite, text);
        const RgbaImage image = read();
        int dimmedLetters = 0, letters = 0, dark = 0, near = 0, grey = 0;
        for (int row = 0; row < kHeight; row++) {
            for (int col = 0; col < kWidth; col++) {
                const uint8_t* p = image.at(col, row);
                if (p[0] == 255) {
                    letters++;
                    continue;
                }
                dimmedLetters += p[0] > 140 && p[0] < 255;
                grey += p[0] >= 126 && p[0] <= 129;
                // Right beside a letter: a lit pixel among the eight neighbours.
                bool beside = false;
                for (int dy = -1; dy <= 1 && !beside; dy++)
                    for (int dx = -1; dx <= 1 && !beside; dx++)
                        beside = col + dx >= 0 && col + dx < kWidth && row + dy >= 0 && row + dy < kHeight &&
                                 image.at(col + dx, row + dy)[0] == 255;
                near += beside;
                dark += beside && p[0] < 8;
            }
        }
        EXPECT_GT(letters, 100) << "offset " << offset;
        EXPECT_EQ(dimmedLetters, 0) << "offset " << offset << ": letter pixels under their shadow";
        EXPECT_EQ(dark, near) << "offset " << offset << ": pixels beside the letters not darkened";
        EXPECT_GT(grey, kWidth * kHeight / 2) << "offset " << offset << ": the shadow reaches too far";
    }
}

TEST_F(CreditsShadow, NothingToDrawForAnEmptyLineOrWithoutAFont)
{
    const char* lines[] = {"", "x"};
    CreditsHalo halo;
    ASSERT_TRUE(halo.build(font_, lines, 2, 1.0f));
    EXPECT_TRUE(halo.ready());
    clear();
    halo.draw(0, 0.0f, 0.0f, 1.0f, kWidth, kHeight);       // the empty line
    halo.draw(5, 0.0f, 0.0f, 1.0f, kWidth, kHeight);       // no such line
    EXPECT_EQ(text_testing::inkOf(read()).count, 0);
    Font none;
    EXPECT_FALSE(halo.build(none, lines, 2, 1.0f));
    EXPECT_FALSE(halo.ready());
}

}  // namespace
