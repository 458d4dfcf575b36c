// How well lines of light text read over a picture: the contrast ratio between a
// line's glyphs and the pixels just around them, from relative luminance as WCAG
// computes it, (L1 + 0.05) / (L2 + 0.05).
//
// Two frames of one moment are compared, one with the text and one with its lines
// blanked. The pixels that differ are the text's: its glyphs and what it draws round
// them (a rim, a shadow). The glyphs are the bright part of them (split where the
// two parts separate best, by Otsu's threshold), a line is a band of rows holding
// glyph pixels, and "around" is every other pixel within `radius` of its glyphs, as
// the frame with the text shows it.
//
//     std::vector<credit_contrast::Line> lines;
//     if (!credit_contrast::measure(withText, blanked, {}, lines, error)) …
//     for (const auto& line : lines) if (line.counted && line.ratio < 4.5) …
#pragma once

#include "engine/platform/png_image.h"

#include <string>
#include <vector>

namespace credit_contrast {

// The defaults suit the classic pictures (480 to 600 rows high); forHeight() scales
// the distances to another as the demo scales its letters.
struct Options {
    int radius = 3;                 // pixels round the glyphs that are "around" them
    int joinGap = 4;                // bands of glyphs this close (an i's dot) are one line
    int minimumGlyphPixels = 24;    // smaller bands (a fading sliver at an edge) are left out
    double bandTop = 0.25;          // lines whose middle row lies in this part of the height
    double bandBottom = 0.75;       // (fractions from the top) are counted

    static Options forHeight(int height);
};

struct Line {
    int top = 0, bottom = 0;        // rows, bottom exclusive
    int left = 0, right = 0;        // columns of its glyphs, right exclusive
    int glyphPixels = 0;
    double glyph = 0.0;             // mean relative luminance of the glyphs
    double around = 0.0;            // mean relative luminance of the pixels round them
    double ratio = 0.0;             // (glyph + 0.05) / (around + 0.05)
    bool counted = false;           // in the band, and large enough
};

double relativeLuminance(const uint8_t* rgb);
double contrastRatio(double lighter, double darker);

// Every line of text found, top first. False, with the reason, when the frames cannot
// be compared (their sizes differ, or one is empty).
bool measure(const RgbaImage& withText, const RgbaImage& blanked, const Options& options, std::vector<Line>& lines,
             std::string& error);

}  // namespace credit_contrast
