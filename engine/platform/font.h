// Font: TrueType text as OpenGL display lists, one list per character code 0..255.
//
// create() takes a font file or an installed face name and builds three ranges of
// 256 lists: bitmap glyphs, which drawText() draws screen-aligned at a position in
// normalised device coordinates, and filled (polygon) and outline (line) glyphs in
// em units (1.0 = em, z = 0 facing +z, extruded towards -z) for 3D text. Every list
// moves the pen by the glyph's advance: bitmap lists the raster position, outline
// lists the modelview matrix along x. Character codes are Windows-1252; widths are in
// pixels so that callers can measure and centre text. The lists belong to the GL
// context current at create(); release() and the destructor delete them while that
// context is still current.
//
//     Font font;
//     font.create(nullptr, "Arial", 14, Font::kBold, 0.0f);
//     glDisable(GL_TEXTURE_2D);                  // bitmap text takes the texture too
//     font.drawText(position, white, "Loading...");
#pragma once

#include "engine/core/list_object.h"

#include <string>

class Font : public CListObject {
public:
    enum Style {
        kBold = 1,
        kItalic = 2,
        kUnderline = 4,
        kStrikeOut = 8,
    };
    static constexpr int kMaxSize = 1024;   // pixels; larger sizes fail to create
    static constexpr int kGlyphCount = 256; // character codes 0..255, one display list each in every range

    // Metrics of one outline glyph, in em units.
    struct OutlineMetrics {
        float blackBoxX = 0, blackBoxY = 0;   // extent of the drawn shape
        float originX = 0, originY = 0;       // its upper-left corner, from the pen on the baseline
        float cellIncX = 0, cellIncY = 0;     // pen advance
    };

    Font();
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // fontFile: a file-system path registered for the life of the font (a relative
    // one from the working directory, else from the program's own directory), or null
    // to match faceName among the installed fonts (a missing name gives a substitute).
    // size: character height in pixels (the em). style: Style bits. extrusion: depth
    // of the polygon glyphs in em units, 0 for flat. False when the file is missing or
    // no font, no GL context is current, or the size is outside 1..kMaxSize; a font
    // that failed holds nothing and draws nothing.
    bool create(const char* fontFile, const char* faceName, int size, int style, float extrusion);

    // Draws text with the bitmap lists, the first pen position at (x, y) in normalised
    // device coordinates (y up) on the baseline, in rgba (four floats). Lighting is
    // off while drawing; texturing is the caller's. Matrices and the list base are
    // restored; the matrix mode is GL_MODELVIEW afterwards. The current colour and
    // raster position stay as drawing left them. An empty text changes nothing.
    void drawText(float x, float y, const float rgba[4], const char* text) const;

    // The same with a position (x, y used; a Vector3) and a colour with r, g, b, a.
    template <class Position, class Rgba>
    void drawText(const Position& position, const Rgba& colour, const char* text) const
    {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        drawText(position.x, position.y, rgba, text);
    }

    int charWidth(int c) const { return advanceWidths_[c & 0xFF]; }   // c as unsigned 8-bit; pixels
    int textWidth(const char* text) const;                            // pixels
    int lineHeight() const;                                           // pixels: trunc(size / 72 × 100)

    // Deletes the lists, unregisters the font file and forgets the names.
    void release();

    unsigned int bitmapLists() const { return bitmapLists_; }     // first of kGlyphCount; 0 when none
    unsigned int polygonLists() const { return polygonLists_; }
    unsigned int lineLists() const { return lineLists_; }
    const OutlineMetrics& outlineMetrics(int c) const { return outlineMetrics_[c & 0xFF]; }

    int size() const { return size_; }
    const std::string& faceName() const { return faceName_; }
    const std::string& fontFile() const { return fontFile_; }        // as given; empty when none
    const std::string& matchedFile() const { return matchedFile_; }  // the file the glyphs came from

private:
    void discard();

    std::string faceName_;
    int size_ = 0;
    int advanceWidths_[kGlyphCount];
    OutlineMetrics outlineMetrics_[kGlyphCount];
    unsigned int bitmapLists_ = 0;
    unsigned int polygonLists_ = 0;
    unsigned int lineLists_ = 0;
    std::string fontFile_;
    std::string registeredFile_;   // canonical path while registered
    std::string matchedFile_;
    void* context_ = nullptr;      // SDL_GLContext the lists live in; not owned
};
