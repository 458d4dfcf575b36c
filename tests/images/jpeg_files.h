// JPEG files for the decoder tests, written with libjpeg in the shapes the texture
// loader must tell apart (sequential or progressive, restart markers, an own scan
// script: see testing_support::JpegOptions), and a walk over their markers, to cut,
// repeat or spoil one part.
#pragma once

#include "support/image_files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace image_test {

// The files themselves come from the tests' shared writer.
using testing_support::encodeJpeg;
using testing_support::Rgb;
using JpegShape = testing_support::JpegOptions;

// One marker segment; for a start of scan, the entropy-coded data after it belongs to it.
struct JpegSegment {
    uint8_t marker;                 // 0xD8 for SOI, 0xDA for SOS, ...
    size_t offset;                  // of its FF byte
    size_t size;                    // up to the next marker that is not a restart marker
};
std::vector<JpegSegment> jpegSegments(const std::string& bytes);
std::vector<JpegSegment> jpegScans(const std::string& bytes);     // the SOS segments only

}  // namespace image_test
