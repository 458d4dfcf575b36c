// Image files made by the tests: PNG (libpng, in memory), BMP and TGA (written
// byte by byte here, so that the decoder under test reads what the format says and
// not what another decoder wrote).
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

// Two by two: red top left, green top right, blue bottom left, yellow bottom right.
Rgba quadrantColour(int x, int y, int width, int height);

}  // namespace testing_support
