#include "engine/platform/font.h"

#include "engine/platform/font_match.h"
#include "engine/platform/gl_check.h"
#include "engine/platform/glyph_bitmap.h"
#include "engine/platform/glyph_outline.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/windows_1252.h"

#include <GL/gl.h>
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr FT_Fixed kObliqueShear = 0x0366A;   // tan 12°, 16.16: the slant of a synthetic italic

// [SECTION] FreeType faces and code maps

// A FreeType library with one face open, closed with it.
class FaceHandle {
public:
    FaceHandle() = default;
    ~FaceHandle()
    {
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    FaceHandle(const FaceHandle&) = delete;
    FaceHandle& operator=(const FaceHandle&) = delete;

    bool open(const std::string& file, int index)
    {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            return false;
        }
        if (FT_New_Face(library_, file.c_str(), index, &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        return FT_IS_SCALABLE(face_) && face_->units_per_EM > 0;
    }
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

bool isControl(uint32_t codePoint) { return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0); }

// Glyph indices of the codes; -1 marks a control character the font has no glyph
// for (drawn as nothing, zero width). Printable characters the font lacks take its
// missing-glyph shape (index 0), as GDI shows its default character.
struct CodeMap {
    long glyph[Font::kGlyphCount];

    explicit CodeMap(FT_Face face)
    {
        bool symbol = false;
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
            symbol = FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0;
            if (!symbol && face->num_charmaps > 0)
                FT_Set_Charmap(face, face->charmaps[0]);
        }
        const bool unicode = !symbol && face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE;
        for (int c = 0; c < Font::kGlyphCount; c++) {
            const uint32_t codePoint = windows1252ToUnicode(static_cast<uint8_t>(c));
            FT_UInt index = 0;
            if (unicode) {
                index = FT_Get_Char_Index(face, codePoint);
            } else if (symbol) {
                index = FT_Get_Char_Index(face, 0xF000 + c);
                if (!index)
                    index = FT_Get_Char_Index(face, c);
            } else if (face->charmap) {
                index = FT_Get_Char_Index(face, c);
            }
            glyph[c] = (index == 0 && isControl(codePoint)) ? -1 : static_cast<long>(index);
        }
    }
};

// Underline and strike-out bars in font units: bottom edge and thickness.
struct Bars {
    double underlineBottom = 0, underlineThickness = 0;
    double strikeBottom = 0, strikeThickness = 0;

    explicit Bars(FT_Face face)
    {
        const double em = face->units_per_EM;
        underlineThickness = face->underline_thickness > 0 ? face->underline_thickness : em / 20.0;
        const double underlineCentre = face->underline_position != 0 ? face->underline_position : -em / 10.0;
        underlineBottom = underlineCentre - underlineThickness / 2.0;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        strikeThickness = (os2 && os2->yStrikeoutSize > 0) ? os2->yStrikeoutSize : underlineThickness;
        const double strikeTop = (os2 && os2->yStrikeoutPosition > 0) ? os2->yStrikeoutPosition : em * 0.3;
        strikeBottom = strikeTop - strikeThickness;
    }
};

// [SECTION] Glyph outlines and bitmaps

void shear(FT_Outline& outline)
{
    FT_Matrix matrix = {0x10000, kObliqueShear, 0, 0x10000};
    FT_Outline_Transform(&outline, &matrix);
}

// Grows the strokes by x and y (26.6 units), keeping the left side and the baseline
// where they were.
void embolden(FT_Outline& outline, FT_Pos x, FT_Pos y)
{
    FT_Outline_EmboldenXY(&outline, x, y);
    FT_Outline_Translate(&outline, x / 2, y / 2);
}

GlyphOutline& pathOf(void* user) { return *static_cast<GlyphOutline*>(user); }

// The outline's path, in the units and tolerance the GlyphOutline was made with.
void flatten(FT_Outline& source, GlyphOutline& outline)
{
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
        pathOf(user).moveTo(to->x, to->y);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
        pathOf(user).lineTo(to->x, to->y);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
        pathOf(user).conicTo(control->x, control->y, to->x, to->y);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        pathOf(user).cubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
        return 0;
    };
    if (source.n_contours > 0 && FT_Outline_Decompose(&source, &funcs, &outline) == 0)
        outline.finish();
    else
        outline = GlyphOutline();
}

void compileBitmap(unsigned int list, const GlyphBitmap& bitmap, int advance)
{
    GL_CALL(glNewList(list, GL_COMPILE));
    if (bitmap.empty()) {
        static const GLubyte none = 0;   // a display list will not take a null bitmap
        glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(advance), 0.0f, &none);
    } else {
        const std::vector<uint8_t> bits = bitmap.packed();
        glBitmap(bitmap.width(), bitmap.height(), static_cast<GLfloat>(-bitmap.left()),
                 static_cast<GLfloat>(-bitmap.bottom()), static_cast<GLfloat>(advance), 0.0f, bits.data());
    }
    GL_CALL(glEndList());
}

// Bitmap glyphs at size pixels, hinted for one-bit rendering; fills the widths.
// False when the face cannot take the size.
bool buildBitmaps(FT_Face face, const CodeMap& codes, const FontMatch& match, int size, int style,
                  unsigned int base, int widths[Font::kGlyphCount])
{
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0)
        return false;
    const int boldX = match.syntheticBold ? std::max(1, static_cast<int>(std::lround(size / 24.0))) : 0;
    const int boldY = boldX / 2;
    const double toPixels = static_cast<double>(size) / face->units_per_EM;
    const Bars bars(face);
    const int underlineThickness = std::max(1, static_cast<int>(std::lround(bars.underlineThickness * toPixels)));
    const int underlineBottom = static_cast<int>(std::lround(
        (bars.underlineBottom + bars.underlineThickness / 2.0) * toPixels - underlineThickness / 2.0));
    const int strikeThickness = std::max(1, static_cast<int>(std::lround(bars.strikeThickness * toPixels)));
    const int strikeBottom = static_cast<int>(std::lround(
        (bars.strikeBottom + bars.strikeThickness / 2.0) * toPixels - strikeThickness / 2.0));

    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
    for (int c = 0; c < Font::kGlyphCount; c++) {
        GlyphBitmap bitmap;
        int advance = 0;
        if (codes.glyph[c] >= 0 &&
            FT_Load_Glyph(face, static_cast<FT_UInt>(codes.glyph[c]), FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_GlyphSlot slot = face->glyph;
            if (match.syntheticItalic)
                shear(slot->outline);
            if (boldX > 0)
                embolden(slot->outline, boldX * 64, boldY * 64);
            advance = static_cast<int>((slot->advance.x + 32) >> 6);
            if (advance > 0)
                advance += boldX;
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) == 0 && slot->bitmap.buffer)
                bitmap.setMono(slot->bitmap.buffer, static_cast<int>(slot->bitmap.width),
                               static_cast<int>(slot->bitmap.rows), slot->bitmap.pitch, slot->bitmap_left,
                               slot->bitmap_top);
        }
        if (advance > 0 && (style & Font::kUnderline))
            bitmap.addBar(0, advance, underlineBottom, underlineThickness);
        if (advance > 0 && (style & Font::kStrikeOut))
            bitmap.addBar(0, advance, strikeBottom, strikeThickness);
        widths[c] = advance;
        compileBitmap(base + c, bitmap, advance);
    }
    glPopClientAttrib();
    return true;
}

// Outline glyphs in em units, flattened to one design unit; fills the metrics.
bool buildOutlines(FT_Face face, const CodeMap& codes, const FontMatch& match, int style, float extrusion,
                   unsigned int polygonBase, unsigned int lineBase, Font::OutlineMetrics metrics[Font::kGlyphCount])
{
    // One pixel per design unit: outline coordinates are design units in 26.6.
    const int unitsPerEm = face->units_per_EM;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(unitsPerEm)) != 0)
        return false;
    const double scale = 1.0 / (64.0 * unitsPerEm);
    const FT_Pos boldX = match.syntheticBold ? unitsPerEm * 64 / 24 : 0;
    const FT_Pos boldY = boldX / 2;
    const Bars bars(face);
    const double depth = (extrusion > 0.0f && std::isfinite(extrusion)) ? extrusion : 0.0;
    for (int c = 0; c < Font::kGlyphCount; c++) {
        GlyphOutline outline(scale, 64.0);
        double advance = 0.0;   // 26.6 design units
        if (codes.glyph[c] >= 0 &&
            FT_Load_Glyph(face, static_cast<FT_UInt>(codes.glyph[c]), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_GlyphSlot slot = face->glyph;
            if (match.syntheticItalic)
                shear(slot->outline);
            if (boldX > 0)
                embolden(slot->outline, boldX, boldY);
            advance = static_cast<double>(slot->advance.x);
            if (advance > 0.0)
                advance += boldX;
            flatten(slot->outline, outline);
        }
        const double advanceEm = advance * scale;
        const double em = unitsPerEm;
        if (advance > 0.0 && (style & Font::kUnderline))
            outline.addBar(0.0, bars.underlineBottom / em, advanceEm,
                           (bars.underlineBottom + bars.underlineThickness) / em);
        if (advance > 0.0 && (style & Font::kStrikeOut))
            outline.addBar(0.0, bars.strikeBottom / em, advanceEm, (bars.strikeBottom + bars.strikeThickness) / em);

        const GlyphOutline::Box box = outline.bounds();
        Font::OutlineMetrics& m = metrics[c];
        m.blackBoxX = static_cast<float>(box.maxX - box.minX);
        m.blackBoxY = static_cast<float>(box.maxY - box.minY);
        m.originX = static_cast<float>(box.minX);
        m.originY = static_cast<float>(box.maxY);
        m.cellIncX = static_cast<float>(advanceEm);
        m.cellIncY = 0.0f;

        GL_CALL(glNewList(polygonBase + c, GL_COMPILE));
        outline.emitPolygons(depth);
        if (advanceEm != 0.0)
            glTranslatef(m.cellIncX, 0.0f, 0.0f);
        GL_CALL(glEndList());
        GL_CALL(glNewList(lineBase + c, GL_COMPILE));
        outline.emitLines(depth);
        if (advanceEm != 0.0)
            glTranslatef(m.cellIncX, 0.0f, 0.0f);
        GL_CALL(glEndList());
    }
    return true;
}

}  // namespace

// [SECTION] Font

Font::Font()
{
    std::fill(std::begin(advanceWidths_), std::end(advanceWidths_), 0);
}

Font::~Font()
{
    release();
}

bool Font::create(const char* fontFile, const char* faceName, int size, int style, float extrusion)
{
    size_ = size;
    release();
    fontFile_ = fontFile ? fontFile : "";
    faceName_ = faceName ? faceName : "";

    if (fontFile && !registerFontFile(fontFile_, registeredFile_))
        return false;
    if (size <= 0 || size > kMaxSize) {
        discard();
        return false;
    }
    const bool bold = (style & kBold) != 0, italic = (style & kItalic) != 0;
    FontMatch match;
    const bool found = fontFile ? matchFontInFile(registeredFile_, faceName_, bold, italic, match)
                                : matchFontFace(faceName_, bold, italic, match);
    FaceHandle face;
    if (!found || !face.open(match.file, match.index)) {
        discard();
        return false;
    }
    void* context = SDL_GL_GetCurrentContext();
    if (!context) {
        discard();
        return false;
    }
    context_ = context;
    bitmapLists_ = glGenLists(kGlyphCount);
    polygonLists_ = glGenLists(kGlyphCount);
    lineLists_ = glGenLists(kGlyphCount);
    if (!bitmapLists_ || !polygonLists_ || !lineLists_) {
        discard();
        return false;
    }
    matchedFile_ = match.file;
    const CodeMap codes(face.face());
    if (!buildBitmaps(face.face(), codes, match, size, style, bitmapLists_, advanceWidths_) ||
        !buildOutlines(face.face(), codes, match, style, extrusion, polygonLists_, lineLists_, outlineMetrics_)) {
        discard();
        return false;
    }
    return true;
}

void Font::drawText(float x, float y, const float rgba[4], const char* text) const
{
    if (!text || !*text || !bitmapLists_ || SDL_GL_GetCurrentContext() != context_)
        return;
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const OverlayScope overlay(OverlayScope::kText);
    glColor4fv(rgba);
    // A raster position outside the view would drop the whole text: start from the
    // nearest point inside and move the pen out to where the text begins.
    const float insideX = std::clamp(x, -1.0f, 1.0f), insideY = std::clamp(y, -1.0f, 1.0f);
    glRasterPos2f(insideX, insideY);
    if (insideX != x || insideY != y) {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        static const GLubyte none = 0;
        glBitmap(0, 0, 0.0f, 0.0f, (x - insideX) * 0.5f * viewport[2], (y - insideY) * 0.5f * viewport[3], &none);
    }
    glListBase(bitmapLists_);
    glCallLists(static_cast<GLsizei>(std::strlen(text)), GL_UNSIGNED_BYTE, text);
}

int Font::textWidth(const char* text) const
{
    int width = 0;
    for (const char* p = text; p && *p; p++)
        width += charWidth(static_cast<unsigned char>(*p));
    return width;
}

int Font::lineHeight() const
{
    return static_cast<int>(size_ / 72.0 * 100.0);
}

void Font::release()
{
    discard();
    faceName_.clear();
    fontFile_.clear();
}

void Font::discard()
{
    // Lists of another (or no) context are gone with it or not ours to delete.
    if (context_ && SDL_GL_GetCurrentContext() == context_) {
        for (unsigned int base : {bitmapLists_, polygonLists_, lineLists_}) {
            if (base)
                glDeleteLists(base, kGlyphCount);
        }
    }
    bitmapLists_ = polygonLists_ = lineLists_ = 0;
    context_ = nullptr;
    if (!registeredFile_.empty()) {
        unregisterFontFile(registeredFile_);
        registeredFile_.clear();
    }
    matchedFile_.clear();
    std::fill(std::begin(advanceWidths_), std::end(advanceWidths_), 0);
    std::fill(std::begin(outlineMetrics_), std::end(outlineMetrics_), OutlineMetrics());
}
