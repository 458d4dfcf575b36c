// JPEG files for the decoder tests, written with libjpeg in the shapes the texture
// loader must tell apart (sequential or progressive, restart markers, an own scan
// script), and a walk over their markers, to cut, repeat or spoil one part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace image_test {

struct Rgb {
    uint8_t r, g, b;
};

struct JpegShape {
    int components = 3;             // 1 grey or 3 colour (4:2:0)
    bool progressive = false;       // libjpeg's own progression
    bool twoScans = false;          // progressive in two full-precision scans: DC, then all AC
    int restartRows = 0;            // a restart marker after every this many MCU rows
    int quality = 90;
};

std::string encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)>& pixel,
                       const JpegShape& shape = {});

// One marker segment; for a start of scan, the entropy-coded data after it belongs to it.
struct JpegSegment {
    uint8_t marker;                 // 0xD8 for SOI, 0xDA for SOS, ...
    size_t offset;                  // of its FF byte
    size_t size;                    // up to the next marker that is not a restart marker
};
std::vector<JpegSegment> jpegSegments(const std::string& bytes);
std::vector<JpegSegment> jpegScans(const std::string& bytes);     // the SOS segments only

}  // namespace image_test
