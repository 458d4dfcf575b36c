/*
 * Rebuilds the lit pixels of a line of text as one bitmap, using FreeType on the file the font was
 * matched to. Glyphs are first rendered one by one and noted with their pen positions; the box
 * round them then fixes the mask's size and origin, and a last pass copies the lit pixels in.
 * Glyph coordinates are relative to the pen with y upwards, and the mask's penX and penY shift
 * them to start at zero.
 */
#include "engine/platform/text_mask.h"

#include "engine/platform/font.h"
#include "engine/platform/font_match.h"
#include "engine/platform/glyph_bitmap.h"
#include "engine/platform/windows_1252.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

namespace {

struct LibraryCloser {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryCloser>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceCloser>;

// Covers 0x00 to 0x1F and 0x7F to 0x9F, the two control ranges of Unicode's first 256 code points.
bool isControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

struct PlacedGlyph {
    GlyphBitmap bitmap;
    int penX = 0;
};

// Each character's one-bit glyph, as the font's bitmap lists were built (hinted
// for monochrome), with the pen where the font's advance widths put it.
bool placeGlyphs(const Font& font, FT_Face face, const char* text, std::vector<PlacedGlyph>& glyphs)
{
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font.size())) != 0)
        return false;
    // Without a Unicode charmap, the lookup below passes the raw byte instead of the converted
    // code point.
    const bool unicode = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
    int pen = 0;
    for (const char* p = text; *p; p++) {
        const uint8_t code = static_cast<uint8_t>(*p);
        const uint32_t codePoint = windows1252ToUnicode(code);
        const FT_UInt index = FT_Get_Char_Index(face, unicode ? codePoint : code);
        // Index 0 is the font's missing-glyph shape: it is dropped for control characters but
        // still drawn for other characters the font lacks. Embedded bitmaps are ignored, so that
        // the pixels come from the hinted outline.
        if (!(index == 0 && isControl(codePoint)) &&
            FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) == 0 && face->glyph->bitmap.buffer) {
            const FT_Bitmap& b = face->glyph->bitmap;
            PlacedGlyph glyph;
            glyph.bitmap.setMono(b.buffer, static_cast<int>(b.width), static_cast<int>(b.rows), b.pitch,
                                 face->glyph->bitmap_left, face->glyph->bitmap_top);
            glyph.penX = pen;
            // An empty bitmap must stay out of the list, or it would stretch the box that
            // makeTextMask computes.
            if (!glyph.bitmap.empty())
                glyphs.push_back(std::move(glyph));
        }
        // The pen moves even when no glyph was kept, so a space or a failed glyph still takes up
        // its width.
        pen += font.charWidth(code);
    }
    return true;
}

}  // namespace

bool makeTextMask(const Font& font, const char* text, TextMask& mask)
{
    mask = TextMask();
    if (font.matchedFile().empty() || font.size() <= 0)
        return false;
    FontMatch match;
    if (!matchFontInFile(font.matchedFile(), font.faceName(), false, false, match))
        return false;
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0)
        return false;
    // Declared before the face so that it is destroyed after it: FT_Done_FreeType also discards
    // the library's faces, and closing the face later would touch freed memory.
    const Library library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, match.file.c_str(), match.index, &rawFace) != 0)
        return false;
    const Face face(rawFace);
    std::vector<PlacedGlyph> glyphs;
    if (!text || !placeGlyphs(font, rawFace, text, glyphs))
        return !!text;
    if (glyphs.empty())
        return true;

    // Right and top are exclusive. A glyph at pen 0 with left -1 and width 5, and one at pen 6
    // with left 1 and width 4, give left -1 and right 11: a mask 12 wide with penX 1.
    int left = INT_MAX, bottom = INT_MAX, right = INT_MIN, top = INT_MIN;
    for (const PlacedGlyph& g : glyphs) {
        left = std::min(left, g.penX + g.bitmap.left());
        bottom = std::min(bottom, g.bitmap.bottom());
        right = std::max(right, g.penX + g.bitmap.left() + g.bitmap.width());
        top = std::max(top, g.bitmap.bottom() + g.bitmap.height());
    }
    mask.width = right - left;
    mask.height = top - bottom;
    mask.penX = -left;
    mask.penY = -bottom;
    mask.pixels.assign(static_cast<size_t>(mask.width) * mask.height, 0);
    // Pixels are only ever set, so overlapping glyphs merge and a later glyph's unlit pixels do
    // not erase an earlier one's.
    for (const PlacedGlyph& g : glyphs) {
        const GlyphBitmap& b = g.bitmap;
        for (int y = b.bottom(); y < b.bottom() + b.height(); y++)
            for (int x = b.left(); x < b.left() + b.width(); x++)
                if (b.lit(x, y))
                    mask.pixels[static_cast<size_t>(y + mask.penY) * mask.width + (g.penX + x + mask.penX)] = 1;
    }
    // Blank glyphs (a space may come with a box of unlit pixels) make no mask.
    if (std::find(mask.pixels.begin(), mask.pixels.end(), 1) == mask.pixels.end())
        mask = TextMask();
    return true;
}
