// Face matching and the pieces glyphs are made of: Windows-1252 codes, one-bit
// glyph images and tessellated outlines. None needs a GL context.
#include "engine/platform/font_match.h"
#include "engine/platform/glyph_bitmap.h"
#include "engine/platform/glyph_outline.h"
#include "engine/platform/windows_1252.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr const char* kLeckerliOne = "/usr/share/fonts/truetype/leckerli-one/LeckerliOne-Regular.ttf";

bool endsWith(const std::string& s, const std::string& tail)
{
    // The length check must come first: with a shorter s the unsigned subtraction would wrap and
    // compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FontMatch, FaceNamesResolveToInstalledFacesWithRealStylesFirst)
{
    struct Case {
        const char* face;
        bool bold, italic;
        const char* file;   // expected file name
        bool syntheticBold, syntheticItalic;
    };
    // Arial has a file for each style, so nothing is synthesized, and the lower-case name matches
    // too. Leckerli One yields its regular file even when bold and italic are asked for, so both
    // flags tell the caller to imitate them.
    const Case cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf", false, false},
        {"Arial", true, false, "LiberationSans-Bold.ttf", false, false},
        {"Arial", false, true, "LiberationSans-Italic.ttf", false, false},
        {"Arial", true, true, "LiberationSans-BoldItalic.ttf", false, false},
        {"arial", false, false, "LiberationSans-Regular.ttf", false, false},
        {"Leckerli One", true, true, "LeckerliOne-Regular.ttf", true, true},
    };
    for (const Case& c : cases) {
        FontMatch match;
        ASSERT_TRUE(matchFontFace(c.face, c.bold, c.italic, match)) << c.face;
        EXPECT_TRUE(endsWith(match.file, c.file)) << c.face << " -> " << match.file;
        EXPECT_EQ(match.syntheticBold, c.syntheticBold) << c.face;
        EXPECT_EQ(match.syntheticItalic, c.syntheticItalic) << c.face;
    }
}

TEST(FontMatch, UnknownAndEmptyNamesGetASubstitute)
{
    // A name that matches nothing is no failure: the call still succeeds with some installed file.
    for (const char* face : {"No Such Face Anywhere", ""}) {
        FontMatch match;
        ASSERT_TRUE(matchFontFace(face, false, false, match)) << face;
        EXPECT_FALSE(match.file.empty());
    }
}

TEST(FontMatch, AFileGivesItsOwnFaceWhateverTheName)
{
    FontMatch match;
    // The name asked for is ignored and the family comes from the file. Bold is requested from a
    // face that is not bold, so only that flag is set.
    ASSERT_TRUE(matchFontInFile(kLeckerliOne, "Evita Regular", true, false, match));
    EXPECT_EQ(match.file, kLeckerliOne);
    EXPECT_EQ(match.index, 0);
    EXPECT_EQ(match.family, "Leckerli One");
    EXPECT_TRUE(match.syntheticBold);
    EXPECT_FALSE(match.syntheticItalic);
    // A file that exists but holds no font fails just like a missing one.
    EXPECT_FALSE(matchFontInFile("/etc/hostname", "Arial", false, false, match));
    EXPECT_FALSE(matchFontInFile("/nonexistent.ttf", "Arial", false, false, match));
}

TEST(Windows1252, MapsToUnicodeAndBack)
{
    struct Case {
        int code;
        uint32_t unicode;
    };
    // Outside 0x80 to 0x9F a code equals its Unicode value; the cases inside that range need the
    // table.
    const Case cases[] = {
        {0x00, 0x0000}, {0x0D, 0x000D}, {0x41, 0x0041}, {0x7F, 0x007F},
        {0x80, 0x20AC},   // euro sign
        {0x81, 0x0081},   // no character: the C1 control
        {0x85, 0x2026}, {0x8A, 0x0160}, {0x91, 0x2018}, {0x96, 0x2013}, {0x99, 0x2122},
        {0x9F, 0x0178},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows1252ToUnicode(static_cast<uint8_t>(c.code)), c.unicode) << std::hex << c.code;
    // The round trip over all 256 codes shows that no two share a Unicode value; codes without a
    // character survive because they map to their control code.
    for (int code = 0; code < 256; code++)
        EXPECT_EQ(unicodeToWindows1252(windows1252ToUnicode(static_cast<uint8_t>(code))), code);
    EXPECT_EQ(unicodeToWindows1252(0x263A), -1);
    // 0x0100 is the first value past the directly mapped range; cutting it to its low byte would
    // wrongly give 0.
    EXPECT_EQ(unicodeToWindows1252(0x0100), -1);
}

// UTF-16 in either byte order becomes the same 8-bit text, also in place.
TEST(Windows1252, FromUtf16InEitherByteOrder)
{
    // "Ä€ x" then a smiley (no 1252 code), a pair outside the BMP, a lone surrogate.
    const std::vector<uint16_t> units = {0x00C4, 0x20AC, 0x0020, 0x0078, 0x263A, 0xD83D, 0xDE00, 0xDC00, 0x000A};
    // Nine units give eight characters: the surrogate pair becomes one question mark, the smiley
    // and the lone surrogate one each.
    const std::string expected = "\xC4\x80 x???\n";
    for (const Utf16Order order : {Utf16Order::kLittleEndian, Utf16Order::kBigEndian}) {
        std::string bytes = order == Utf16Order::kLittleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (uint16_t u : units) {
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            // Built from two characters, not from a C string, because one half is often zero:
            // 0x0020 is the bytes 20 00.
            bytes += order == Utf16Order::kLittleEndian ? std::string{lo, hi} : std::string{hi, lo};
        }
        EXPECT_EQ(utf16ByteOrder(bytes.data(), bytes.size()), order);
        std::string out(bytes.size() / 2 + 1, '\0');
        // The two bytes of the order mark are skipped. The buffer has 11 bytes for 20 of input,
        // and the returned count cuts it to the 8 written.
        out.resize(utf16ToWindows1252(bytes.data() + 2, bytes.size() - 2, order, out.data()));
        EXPECT_EQ(out, expected);
        // In place, with a dangling last byte.
        bytes += 'z';
        // Output starts two bytes before the input and takes at most one byte for each unit of
        // two, so writing cannot overtake reading. The odd byte at the end becomes one more
        // question mark.
        const size_t n = utf16ToWindows1252(bytes.data() + 2, bytes.size() - 2, order, bytes.data());
        EXPECT_EQ(bytes.substr(0, n), expected + "?");
    }
    EXPECT_EQ(utf16ByteOrder("*3DSMAX", 7), Utf16Order::kNone);
    // One byte is too short for an order mark, even if it could begin one.
    EXPECT_EQ(utf16ByteOrder("\xFF", 1), Utf16Order::kNone);
}

TEST(GlyphBitmap, PacksRowsBottomFirstAndGrowsForBars)
{
    // Two rows, top first: 1 0 1 / 0 1 0, box from column 1, upper edge 2 above the baseline.
    const uint8_t bits[] = {0xA0, 0x00, 0x40, 0x00};
    GlyphBitmap bitmap;
    // Three columns, two rows, two bytes from row to row. With the upper edge at 2 and a height of
    // 2 the bottom is 0, so lit(1, 1) asks for the left pixel of the upper row.
    bitmap.setMono(bits, 3, 2, 2, 1, 2);
    EXPECT_EQ(bitmap.left(), 1);
    EXPECT_EQ(bitmap.bottom(), 0);
    EXPECT_TRUE(bitmap.lit(1, 1));
    EXPECT_FALSE(bitmap.lit(2, 1));
    EXPECT_TRUE(bitmap.lit(2, 0));
    // Three columns fit in one byte a row, and the lower row comes first: 0 1 0 is 0x40, then 1 0
    // 1 is 0xA0.
    EXPECT_EQ(bitmap.packed(), (std::vector<uint8_t>{0x40, 0xA0}));
    // An underline row below the baseline across an advance of 10 grows the box.
    bitmap.addBar(0, 10, -2, 1);
    EXPECT_EQ(bitmap.left(), 0);
    EXPECT_EQ(bitmap.bottom(), -2);
    EXPECT_EQ(bitmap.width(), 10);
    EXPECT_EQ(bitmap.height(), 4);
    EXPECT_TRUE(bitmap.lit(1, 1));
    EXPECT_TRUE(bitmap.lit(9, -2));
    EXPECT_FALSE(bitmap.lit(5, -1));
    // Ten columns take two bytes a row. From the bottom: the bar FF C0, the empty row -1, then the
    // glyph. Its pixels moved one bit right because the box now starts at column 0, so 0xA0 became
    // 0x50.
    EXPECT_EQ(bitmap.packed(), (std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x00, 0x20, 0x00, 0x50, 0x00}));
    GlyphBitmap space;
    space.addBar(0, 4, 3, 2);
    // On an empty bitmap the box is the bar alone: four columns in each of two rows.
    EXPECT_EQ(space.packed(), (std::vector<uint8_t>{0xF0, 0xF0}));
}

double area(const std::vector<GlyphOutline::Point>& triangles, bool* allCounterClockwise)
{
    double total = 0.0;
    *allCounterClockwise = true;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const auto& a = triangles[i];
        const auto& b = triangles[i + 1];
        const auto& c = triangles[i + 2];
        // The cross product is twice the signed area, positive for counter-clockwise corners:
        // (0,0), (1,0), (0,1) gives 1, an area of 0.5. A triangle without area also clears the
        // flag.
        const double twice = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        *allCounterClockwise = *allCounterClockwise && twice > 0.0;
        total += twice / 2.0;
    }
    return total;
}

void square(GlyphOutline& outline, double x0, double y0, double x1, double y1, bool clockwise)
{
    // Clockwise from the top left; the other direction reads the same corners backwards from the
    // last. No line is drawn back to the start, so the outline has to close the contour itself.
    const GlyphOutline::Point cw[] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
    outline.moveTo(cw[clockwise ? 0 : 3].x, cw[clockwise ? 0 : 3].y);
    for (int i = 1; i < 4; i++)
        outline.lineTo(cw[clockwise ? i : 3 - i].x, cw[clockwise ? i : 3 - i].y);
}

// A circle of radius r from eight quadratic arcs, control points on the outer octagon.
void circle(GlyphOutline& outline, double r)
{
    // At this distance the tangents at both ends of an arc meet, so neighbouring arcs join without
    // a corner.
    const double d = r / std::cos(M_PI / 8.0);
    outline.moveTo(r, 0.0);
    for (int i = 0; i < 8; i++) {
        const double control = (i + 0.5) * M_PI / 4.0, end = (i + 1) * M_PI / 4.0;
        outline.conicTo(d * std::cos(control), d * std::sin(control), r * std::cos(end), r * std::sin(end));
    }
}

TEST(GlyphOutline, HolesStayOpenInEitherOrientationConvention)
{
    for (bool trueType : {true, false}) {
        // The scale of 0.01 turns 100 units into 1.0, so the square has area 1 and the hole 0.5 *
        // 0.5 = 0.25.
        GlyphOutline outline(0.01, 1.0);
        square(outline, 0, 0, 100, 100, trueType);     // outer
        square(outline, 25, 25, 75, 75, !trueType);    // hole
        outline.finish();
        ASSERT_EQ(outline.contours().size(), 2u);
        bool ccw = false;
        EXPECT_NEAR(area(outline.triangulate(), &ccw), 1.0 - 0.25, 1e-9) << trueType;
        EXPECT_TRUE(ccw);
        const GlyphOutline::Box box = outline.bounds();
        EXPECT_DOUBLE_EQ(box.minX, 0.0);
        EXPECT_DOUBLE_EQ(box.maxY, 1.0);
    }
}

TEST(GlyphOutline, OverlapsAndBarsMerge)
{
    GlyphOutline outline(0.01, 1.0);
    square(outline, 0, 0, 100, 100, true);
    // Scaled, the squares cover 0 to 1 and 0.5 to 1.5, together 1.5. If overlaps cancelled out
    // instead of merging, only 1.0 would remain.
    square(outline, 50, 0, 150, 100, true);     // overlaps the first by half
    outline.finish();
    // Bars are given in scaled units, after the contours. This one adds 1.5 * 0.1 = 0.15; the
    // strike-out lies inside the squares and adds nothing.
    outline.addBar(0.0, -0.2, 1.5, -0.1);       // an underline below, apart
    outline.addBar(0.0, 0.4, 1.5, 0.5);         // a strike-out through both squares
    bool ccw = false;
    EXPECT_NEAR(area(outline.triangulate(), &ccw), 1.5 + 0.15, 1e-9);
    EXPECT_TRUE(ccw);
}

TEST(GlyphOutline, CurvesAreFlattenedWithinTheTolerance)
{
    for (double tolerance : {1.0, 20.0}) {
        GlyphOutline outline(0.001, tolerance);
        circle(outline, 1000.0);
        outline.finish();
        ASSERT_EQ(outline.contours().size(), 1u);
        // Every flattened point lies on the quadratic arcs, so close to the circle.
        double worst = 0.0;
        for (const auto& p : outline.contours()[0])
            worst = std::max(worst, std::fabs(std::hypot(p.x, p.y) - 1.0));
        EXPECT_LT(worst, 0.02);
        bool ccw = false;
        const double filled = area(outline.triangulate(), &ccw);
        EXPECT_TRUE(ccw);
        // Chords cut inside the curve and lose area, so the coarse tolerance gets a wider margin.
        EXPECT_NEAR(filled, M_PI, tolerance == 1.0 ? 0.02 : 0.1) << tolerance;
    }
    GlyphOutline fine(0.001, 1.0), coarse(0.001, 20.0);
    circle(fine, 1000.0);
    circle(coarse, 1000.0);
    // The same circle needs more points at the finer tolerance, which shows that the setting has
    // an effect.
    EXPECT_GT(fine.contours()[0].size(), coarse.contours()[0].size());
}

TEST(GlyphOutline, EmptyOutlinesGiveNothing)
{
    GlyphOutline outline;
    outline.moveTo(5.0, 5.0);
    outline.lineTo(6.0, 6.0);                   // a contour without area
    outline.finish();
    // The two-point contour is dropped, so the bounds are zero and not the 5 and 6 of its points.
    EXPECT_TRUE(outline.empty());
    EXPECT_TRUE(outline.triangulate().empty());
    EXPECT_DOUBLE_EQ(outline.bounds().maxX, 0.0);
}

}  // namespace
