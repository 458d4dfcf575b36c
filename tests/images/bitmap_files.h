// BMP and TGA files built field by field, for the decoder tests: every header field,
// the palette or colour map and the pixel bytes are the test's to choose, so that a
// case can hold exactly the one lie it is about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace image_test {

// Little-endian bytes.
std::string le16(unsigned value);
std::string le32(uint32_t value);

struct BmpFile {
    uint32_t headerSize = 40;       // 12 (OS/2), 40, 108, 124
    int32_t width = 4;
    int32_t height = 2;             // negative: rows top first
    int bits = 8;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;    // bit fields: after a 40-byte header, inside a larger one
    std::vector<uint32_t> palette;  // 0x00RRGGBB each
    uint32_t declaredColours = 0;
    int64_t pixelOffset = -1;       // -1: just after the palette
    std::string pixels;             // as stored: rows bottom first unless height < 0

    std::string bytes() const;
};

struct TgaFile {
    int type = 2;                   // 1 mapped, 2 true colour, 3 grey; +8 run-length
    unsigned mapFirst = 0;
    std::vector<uint32_t> map;      // 0x00RRGGBB each, written as 24-bit entries
    int width = 4;
    int height = 2;
    int depth = 24;
    unsigned descriptor = 0;        // alpha bits, 0x10 right to left, 0x20 top first
    std::string id;
    std::string pixels;             // as stored

    std::string bytes() const;
};

}  // namespace image_test
