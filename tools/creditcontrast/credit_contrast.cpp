#include "credit_contrast.h"

#include "engine/platform/viewport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace credit_contrast {

namespace {

double linear(uint8_t value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Frame {
    int width = 0, height = 0;
    std::vector<double> luminance;      // of the frame with the text
    std::vector<uint8_t> changed;       // 1 where the text drew
    std::vector<uint8_t> glyph;         // 1 on the glyphs
};

bool differs(const uint8_t* a, const uint8_t* b)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(a[c] - b[c]) > 1)
            return true;
    return false;
}

// Whether the text's pixel is the blanked frame's only darkened: a shadow or a rim
// scales a pixel's colour, where a glyph, blended with white, moves it toward grey.
bool onlyDarkened(const uint8_t* a, const uint8_t* b)
{
    double ab = 0.0, bb = 0.0;
    for (int c = 0; c < 3; c++) {
        if (a[c] > b[c] + 1)
            return false;
        ab += a[c] * b[c];
        bb += b[c] * b[c];
    }
    if (bb == 0.0)
        return true;
    const double k = ab / bb;
    double off = 0.0;
    for (int c = 0; c < 3; c++)
        off += (a[c] - k * b[c]) * (a[c] - k * b[c]);
    return off <= 3.0 * 3.0;
}

// Otsu's threshold on the changed pixels of rows [top, bottom), in 256 steps of
// luminance: the level that best splits them into a dark and a bright class.
double brightThreshold(const Frame& f, int top, int bottom)
{
    std::array<double, 256> histogram{};
    double count = 0.0, sum = 0.0;
    for (int y = top; y < bottom; y++) {
        for (int x = 0; x < f.width; x++) {
            const size_t i = static_cast<size_t>(y) * f.width + x;
            if (!f.changed[i])
                continue;
            const int level = std::clamp(static_cast<int>(f.luminance[i] * 255.0), 0, 255);
            histogram[level] += 1.0;
            count += 1.0;
            sum += level;
        }
    }
    double best = -1.0, dark = 0.0, darkSum = 0.0;
    int split = 255;
    for (int t = 0; t < 255; t++) {
        dark += histogram[t];
        darkSum += t * histogram[t];
        const double bright = count - dark;
        if (dark == 0.0 || bright == 0.0)
            continue;
        const double meanDark = darkSum / dark, meanBright = (sum - darkSum) / bright;
        const double between = dark * bright * (meanDark - meanBright) * (meanDark - meanBright);
        if (between > best)
            best = between, split = t;
    }
    return (split + 1) / 255.0;
}

// The mean luminance of the pixels within the radius of the line's glyphs that are
// no glyph themselves.
double aroundLuminance(const Frame& f, const Line& line, int radius)
{
    const int x0 = std::max(0, line.left - radius), x1 = std::min(f.width, line.right + radius);
    const int y0 = std::max(0, line.top - radius), y1 = std::min(f.height, line.bottom + radius);
    const int w = x1 - x0, h = y1 - y0;
    // Glyphs of this line, then grown by the radius across and down (a square).
    std::vector<uint8_t> near(static_cast<size_t>(w) * h, 0), across(near.size(), 0);
    for (int y = std::max(y0, line.top); y < std::min(y1, line.bottom); y++)
        for (int x = x0; x < x1; x++)
            near[static_cast<size_t>(y - y0) * w + (x - x0)] = f.glyph[static_cast<size_t>(y) * f.width + x];
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int d = -radius; d <= radius && !across[static_cast<size_t>(y) * w + x]; d++)
                across[static_cast<size_t>(y) * w + x] = (x + d >= 0 && x + d < w) && near[static_cast<size_t>(y) * w + x + d];
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            bool within = false;
            for (int d = -radius; d <= radius && !within; d++)
                within = y + d >= 0 && y + d < h && across[static_cast<size_t>(y + d) * w + x];
            const size_t i = static_cast<size_t>(y + y0) * f.width + (x + x0);
            if (within && !f.glyph[i]) {
                sum += f.luminance[i];
                count++;
            }
        }
    }
    return count ? sum / count : 0.0;
}

// Bands of rows holding glyph pixels, with their glyphs' extent and mean luminance.
std::vector<Line> findLines(const Frame& f, int joinGap)
{
    std::vector<Line> lines;
    Line current;
    bool open = false;
    double glyphSum = 0.0;
    for (int y = 0; y <= f.height; y++) {
        int inRow = 0;
        for (int x = 0; y < f.height && x < f.width; x++) {
            const size_t i = static_cast<size_t>(y) * f.width + x;
            if (!f.glyph[i])
                continue;
            if (!open) {
                current = Line();
                current.top = y, current.left = x, current.right = x + 1;
                glyphSum = 0.0;
                open = true;
            }
            inRow++;
            current.left = std::min(current.left, x);
            current.right = std::max(current.right, x + 1);
            current.glyphPixels++;
            glyphSum += f.luminance[i];
        }
        if (open && inRow == 0) {
            current.bottom = y;
            current.glyph = glyphSum / current.glyphPixels;
            open = false;
            Line* last = lines.empty() ? nullptr : &lines.back();
            if (last && current.top - last->bottom <= joinGap) {
                const int pixels = last->glyphPixels + current.glyphPixels;
                last->glyph = (last->glyph * last->glyphPixels + current.glyph * current.glyphPixels) / pixels;
                last->glyphPixels = pixels;
                last->bottom = current.bottom;
                last->left = std::min(last->left, current.left);
                last->right = std::max(last->right, current.right);
            } else {
                lines.push_back(current);
            }
        }
    }
    return lines;
}

}  // namespace

Options Options::forHeight(int height)
{
    Options options;
    const double scale = Viewport::textScaleFor(height);
    options.radius = std::max(1, static_cast<int>(std::lround(options.radius * scale)));
    options.joinGap = std::max(1, static_cast<int>(std::lround(options.joinGap * scale)));
    options.minimumGlyphPixels = std::max(1, static_cast<int>(std::lround(options.minimumGlyphPixels * scale * scale)));
    return options;
}

double relativeLuminance(const uint8_t* rgb)
{
    return 0.2126 * linear(rgb[0]) + 0.7152 * linear(rgb[1]) + 0.0722 * linear(rgb[2]);
}

double contrastRatio(double lighter, double darker)
{
    if (lighter < darker)
        std::swap(lighter, darker);
    return (lighter + 0.05) / (darker + 0.05);
}

bool measure(const RgbaImage& withText, const RgbaImage& blanked, const Options& options, std::vector<Line>& lines,
             std::string& error)
{
    lines.clear();
    if (withText.width <= 0 || withText.height <= 0 || withText.pixels.empty()) {
        error = "the frame with the text is empty";
        return false;
    }
    if (withText.width != blanked.width || withText.height != blanked.height) {
        error = "the frames differ in size (" + std::to_string(withText.width) + "x" + std::to_string(withText.height) +
                " against " + std::to_string(blanked.width) + "x" + std::to_string(blanked.height) + ")";
        return false;
    }
    Frame f;
    f.width = withText.width, f.height = withText.height;
    const size_t n = static_cast<size_t>(f.width) * f.height;
    f.luminance.resize(n), f.changed.resize(n), f.glyph.assign(n, 0);
    for (size_t i = 0; i < n; i++) {
        const uint8_t* a = &withText.pixels[i * 4];
        f.luminance[i] = relativeLuminance(a);
        f.changed[i] = differs(a, &blanked.pixels[i * 4]);
    }
    // The threshold comes from the counted band and a margin round it, where the
    // text is near its full strength; fading lines at the edges would blur it.
    const int top = std::max(0, static_cast<int>(f.height * (options.bandTop - 0.1)));
    const int bottom = std::min(f.height, static_cast<int>(f.height * (options.bandBottom + 0.1)));
    const double threshold = brightThreshold(f, top, bottom);
    // A glyph is what the text lit: brighter than the blanked frame, or (over a bright
    // ground under a dark shadow) among the bright pixels and greyer than it.
    for (size_t i = 0; i < n; i++) {
        const uint8_t* a = &withText.pixels[i * 4];
        const uint8_t* b = &blanked.pixels[i * 4];
        const bool brighter = a[0] > b[0] + 1 || a[1] > b[1] + 1 || a[2] > b[2] + 1;
        f.glyph[i] = f.changed[i] && (brighter || (f.luminance[i] >= threshold && !onlyDarkened(a, b)));
    }

    lines = findLines(f, options.joinGap);
    for (Line& line : lines) {
        const double middle = (line.top + line.bottom) * 0.5;
        line.counted = line.glyphPixels >= options.minimumGlyphPixels && middle >= f.height * options.bandTop &&
                       middle <= f.height * options.bandBottom;
        line.around = aroundLuminance(f, line, options.radius);
        line.ratio = contrastRatio(line.glyph, line.around);
    }
    return true;
}

}  // namespace credit_contrast
