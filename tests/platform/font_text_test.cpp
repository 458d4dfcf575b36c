// Bitmap text: glyph shapes, placement, widths and styles, read back as pixels.
#include "text_canvas.h"

#include <cstring>

using text_testing::firstLit;
using text_testing::Ink;
using text_testing::inkOf;
using text_testing::kLeckerliOne;
using text_testing::kOpenSans;
using text_testing::lit;

namespace {

class FontText : public text_testing::TextCanvas {
protected:
    void SetUp() override
    {
        TextCanvas::SetUp();
        ASSERT_TRUE(arial40_.create(nullptr, "Arial", 40, 0, 0.0f));
    }
    Font arial40_;
};

TEST_F(FontText, ArialResolvesToARealSansFace)
{
    EXPECT_NE(arial40_.matchedFile().find("LiberationSans-Regular"), std::string::npos) << arial40_.matchedFile();
}

TEST_F(FontText, CapitalIIsANarrowSolidBar)
{
    const RgbaImage image = render(arial40_, "I");
    const Ink ink = inkOf(image);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.height(), 26);            // cap height of a 40-pixel em
    EXPECT_LE(ink.width(), 7);
    EXPECT_EQ(ink.count, ink.width() * ink.height()) << "a sans-serif I is one filled rectangle";
}

TEST_F(FontText, CapitalOHasAHole)
{
    const RgbaImage image = render(arial40_, "O");
    const Ink ink = inkOf(image);
    ASSERT_GE(ink.width(), 20);
    const int midX = (ink.left + ink.right) / 2, midY = (ink.top + ink.bottom) / 2;
    EXPECT_FALSE(lit(image, midX, midY));
    EXPECT_TRUE(lit(image, ink.left + 1, midY));
    EXPECT_TRUE(lit(image, ink.right - 1, midY));
    EXPECT_TRUE(lit(image, midX, ink.top + 1));
    EXPECT_TRUE(lit(image, midX, ink.bottom - 1));
}

TEST_F(FontText, DifferentLettersDifferAndTheSameLetterRepeats)
{
    const RgbaImage a = render(arial40_, "A");
    const RgbaImage b = render(arial40_, "B");
    const RgbaImage again = render(arial40_, "A");
    EXPECT_FALSE(inkOf(a).empty());
    EXPECT_FALSE(inkOf(b).empty());
    EXPECT_NE(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels, again.pixels);
}

TEST_F(FontText, LitPixelsTakeTheGivenColour)
{
    struct Case {
        float rgba[4];
        uint8_t expected[3];
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, {255, 255, 255}},
        {{1.0f, 0.0f, 0.0f, 1.0f}, {255, 0, 0}},
        {{0.0f, 1.0f, 0.0f, 1.0f}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        // Lighting on must not darken the text: drawText switches it off.
        glEnable(GL_LIGHTING);
        const RgbaImage image = render(arial40_, "Kelvane", 10.0f, 80.0f, c.rgba);
        glDisable(GL_LIGHTING);
        int wrong = 0, count = 0;
        for (int y = 0; y < image.height; y++) {
            for (int x = 0; x < image.width; x++) {
                if (!lit(image, x, y))
                    continue;
                count++;
                wrong += std::memcmp(image.at(x, y), c.expected, 3) != 0;
            }
        }
        EXPECT_GT(count, 100);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(FontText, PenStartsAtThePositionOnTheBaseline)
{
    // Window pixel (px, py) from the top: the first row above the baseline is image row py - 1.
    const RgbaImage first = render(arial40_, "I", 100.0f, 80.0f);
    const Ink ink = inkOf(first);
    EXPECT_EQ(ink.bottom, 79);
    EXPECT_GE(ink.left, 100);
    EXPECT_LE(ink.left, 106);               // the left side bearing of I
    const Ink moved = inkOf(render(arial40_, "I", 150.0f, 60.0f));
    EXPECT_EQ(moved.left - ink.left, 50);
    EXPECT_EQ(moved.bottom - ink.bottom, -20);
}

TEST_F(FontText, PenAdvancesByTheTextWidth)
{
    // drawText gives the raster position back afterwards: the glyph lists are called
    // here as drawText calls them, at the same place.
    const char* text = "Hello, World";
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(ndcX(20.0f), ndcY(80.0f));
    glListBase(arial40_.bitmapLists());
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
    glListBase(0);
    GLfloat raster[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    EXPECT_FLOAT_EQ(raster[0], 20.0f + arial40_.textWidth(text));
    EXPECT_FLOAT_EQ(raster[1], kHeight - 80.0f);
}

TEST_F(FontText, WidthsAddUpByUnsignedCode)
{
    EXPECT_EQ(arial40_.textWidth(""), 0);
    EXPECT_EQ(arial40_.textWidth(nullptr), 0);
    EXPECT_GT(arial40_.charWidth('w'), 0);
    EXPECT_EQ(arial40_.textWidth("www"), 3 * arial40_.charWidth('w'));
    EXPECT_LT(arial40_.charWidth('i'), arial40_.charWidth('W'));
    EXPECT_EQ(arial40_.textWidth("Wi"), arial40_.charWidth('W') + arial40_.charWidth('i'));
    // Codes above 127 count as unsigned, whether passed as char or as int.
    const char eAcute = static_cast<char>(0xE9);
    EXPECT_GT(arial40_.charWidth(0xE9), 0);
    EXPECT_EQ(arial40_.charWidth(eAcute), arial40_.charWidth(0xE9));
    EXPECT_EQ(arial40_.textWidth("\xE9\xE9"), 2 * arial40_.charWidth(0xE9));
    EXPECT_EQ(arial40_.charWidth(0xE9), arial40_.charWidth('e'));
    EXPECT_GT(arial40_.charWidth(0x80), 0);
}

TEST_F(FontText, Windows1252CharactersHaveTheirGlyphs)
{
    // é is an e with an accent above it; € (0x80) and Ÿ (0x9F) come from the 0x80..0x9F table.
    const Ink e = inkOf(render(arial40_, "e"));
    const Ink eAcute = inkOf(render(arial40_, "\xE9"));
    EXPECT_EQ(eAcute.bottom, e.bottom);
    EXPECT_LT(eAcute.top, e.top - 4);
    EXPECT_GT(eAcute.count, e.count);
    const RgbaImage euro = render(arial40_, "\x80");
    const RgbaImage c = render(arial40_, "C");
    EXPECT_GT(inkOf(euro).count, 50);
    EXPECT_NE(euro.pixels, c.pixels);
    const Ink yDiaeresis = inkOf(render(arial40_, "\x9F"));
    const Ink y = inkOf(render(arial40_, "Y"));
    EXPECT_LT(yDiaeresis.top, y.top);
}

TEST_F(FontText, ControlCodesWithoutGlyphsAreEmpty)
{
    // A carriage return at the end of a text line is measured and drawn: as nothing.
    EXPECT_EQ(arial40_.charWidth('\r'), 0);
    EXPECT_EQ(arial40_.textWidth("ab\r"), arial40_.textWidth("ab"));
    EXPECT_TRUE(inkOf(render(arial40_, "\r\x81\x7F")).empty());
}

TEST_F(FontText, TextStartingOutsideTheViewShowsItsVisiblePart)
{
    // Left of the left edge: the tail of the text still shows, moved as far as the pen says.
    const Ink inside = inkOf(render(arial40_, "IIIIII", 10.0f, 80.0f));
    const Ink outside = inkOf(render(arial40_, "IIIIII", -20.0f, 80.0f));
    ASSERT_FALSE(outside.empty());
    EXPECT_EQ(outside.right, inside.right - 30);
    EXPECT_EQ(outside.bottom, inside.bottom);
    // Baseline below the bottom edge: the top of a tall letter shows.
    const Ink low = inkOf(render(arial40_, "I", 10.0f, kHeight + 10.0f));
    ASSERT_FALSE(low.empty());
    EXPECT_EQ(low.bottom, kHeight - 1);
    EXPECT_EQ(low.top, inside.top + (kHeight + 10 - 80));
}

struct StyleCase {
    const char* file;
    const char* face;
};

void PrintTo(const StyleCase& c, std::ostream* out) { *out << c.face << (c.file ? " (file)" : ""); }

std::string styleCaseName(const ::testing::TestParamInfo<StyleCase>& info)
{
    const char* names[] = {"ArialFaces", "OpenSansFile", "LeckerliOneFile"};
    return names[info.index];
}

class FontStyle : public text_testing::TextCanvas, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(FontStyle, BoldIsWiderAndHeavier)
{
    Font plain, bold;
    ASSERT_TRUE(plain.create(GetParam().file, GetParam().face, 24, 0, 0.0f));
    ASSERT_TRUE(bold.create(GetParam().file, GetParam().face, 24, Font::kBold, 0.0f));
    const char* text = "Kelvane";
    EXPECT_GT(bold.textWidth(text), plain.textWidth(text));
    EXPECT_GT(inkOf(render(bold, text)).count, inkOf(render(plain, text)).count * 11 / 10);
}

TEST_P(FontStyle, ItalicLeansRight)
{
    Font upright, italic;
    ASSERT_TRUE(upright.create(GetParam().file, GetParam().face, 40, 0, 0.0f));
    ASSERT_TRUE(italic.create(GetParam().file, GetParam().face, 40, Font::kItalic, 0.0f));
    // How far the top of an l stands right of its foot.
    auto lean = [this](const Font& font) {
        const RgbaImage image = render(font, "l", 40.0f, 80.0f);
        const Ink ink = inkOf(image);
        EXPECT_GE(ink.height(), 20);
        return firstLit(image, ink.top + 1) - firstLit(image, ink.bottom - 1);
    };
    EXPECT_GE(lean(italic) - lean(upright), 4);
}

TEST_P(FontStyle, UnderlineAndStrikeOutAreBarsAcrossTheAdvance)
{
    Font underlined, struck, plain;
    ASSERT_TRUE(underlined.create(GetParam().file, GetParam().face, 32, Font::kUnderline, 0.0f));
    ASSERT_TRUE(struck.create(GetParam().file, GetParam().face, 32, Font::kStrikeOut, 0.0f));
    ASSERT_TRUE(plain.create(GetParam().file, GetParam().face, 32, 0, 0.0f));
    const float px = 20.0f, py = 80.0f;
    EXPECT_TRUE(inkOf(render(plain, "   ", px, py)).empty());

    const Ink under = inkOf(render(underlined, "   ", px, py));
    ASSERT_FALSE(under.empty());
    EXPECT_EQ(under.left, 20);
    EXPECT_EQ(under.width(), underlined.textWidth("   "));
    EXPECT_EQ(under.count, under.width() * under.height());
    EXPECT_GE(under.top, py);               // below the baseline
    EXPECT_LE(under.height(), 4);

    const Ink strike = inkOf(render(struck, "   ", px, py));
    ASSERT_FALSE(strike.empty());
    EXPECT_EQ(strike.width(), struck.textWidth("   "));
    EXPECT_EQ(strike.count, strike.width() * strike.height());
    EXPECT_LT(strike.bottom, py - 4);       // above the baseline, below the x-height
    EXPECT_GT(strike.top, py - 32 * 0.55f);
}

INSTANTIATE_TEST_SUITE_P(FacesAndFiles, FontStyle,
                         ::testing::Values(StyleCase{nullptr, "Arial"},          // real bold and italic faces
                                           StyleCase{kOpenSans, "Open Sans"},    // a file: synthetic styles
                                           StyleCase{kLeckerliOne, "Leckerli One"}),
                         styleCaseName);

TEST(FontLineHeight, IsTheSizeOver72Times100Truncated)
{
    struct Case {
        int size, expected;
    };
    const Case cases[] = {{14, 19}, {13, 18}, {30, 41}, {32, 44}, {36, 50}, {72, 100}, {1, 1}};
    for (const Case& c : cases) {
        Font font;
        font.create(nullptr, "Arial", c.size, 0, 0.0f);   // the height needs no context
        EXPECT_EQ(font.lineHeight(), c.expected) << "size " << c.size;
    }
}

}  // namespace
