// Image files made by the tests: PNG and JPEG (libpng and libjpeg, in memory), BMP
// and TGA (written byte by byte here, so that the decoder under test reads what the
// format says and not what another decoder wrote).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace testing_support {

struct Rgba {
    uint8_t r, g, b, a;
};
// The colour of pixel (x, y), top row first.
using PixelFunction = std::function<Rgba(int x, int y)>;

std::string encodePng(int width, int height, const PixelFunction& pixel);
// Uncompressed, rows bottom first as BMP stores them; bits 24 (padded rows) or 32.
std::string encodeBmp(int width, int height, const PixelFunction& pixel, int bits = 24);
struct TgaOptions {
    int bits = 24;              // 24 or 32 (with alpha)
    bool topDown = false;       // rows top first (descriptor bit 5) instead of bottom first
    bool runLength = false;     // image type 10 (RLE) instead of 2
};
std::string encodeTga(int width, int height, const PixelFunction& pixel, const TgaOptions& options = {});

struct Rgb {
    uint8_t r, g, b;
};
struct JpegOptions {
    int components = 3;         // 1 grey, 3 colour (4:2:0), 4 CMYK (no Adobe marker)
    int quality = 90;
    bool jfif = true;           // write the JFIF APP0 header
    bool progressive = false;   // libjpeg's own progression
    bool twoScans = false;      // progressive in two full-precision scans: DC, then all AC
    int restartRows = 0;        // a restart marker after every this many MCU rows
};
// pixel(x, y), top row first, gives the colour (for CMYK, C M Y from r g b, K 0).
std::string encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)>& pixel,
                       const JpegOptions& options = {});

// Two by two: red top left, green top right, blue bottom left, yellow bottom right.
Rgba quadrantColour(int x, int y, int width, int height);

}  // namespace testing_support
