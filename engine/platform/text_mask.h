// The pixels a Font's bitmap text lights, for effects drawn round the letters (the
// credits' soft shadow): the same font file, size and hinting as the font's glyphs,
// placed at the pen positions of its own advance widths.
//
//     TextMask mask;
//     if (makeTextMask(font, "the Kelvane team", mask))
//         … mask.lit(x, y), with the pen's start at (mask.penX, mask.penY)
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Font;

struct TextMask {
    int width = 0, height = 0;
    int penX = 0, penY = 0;         // the first pen position on the baseline, from the bottom-left pixel
    std::vector<uint8_t> pixels;    // 1 where a glyph lights the pixel; bottom row first

    bool lit(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && pixels[static_cast<size_t>(y) * width + x];
    }
};

// False when the font holds nothing or its file cannot be read again; a text that
// lights no pixel (empty, spaces) gives an empty mask and true.
bool makeTextMask(const Font& font, const char* text, TextMask& mask);
