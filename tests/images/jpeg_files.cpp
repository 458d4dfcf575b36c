/*
 * Splits JPEG bytes into back-to-back marker segments, and jpegScans filters that list. The walk
 * ends at the first byte that is not FF where a marker is due, so padding between segments hides
 * what follows.
 */
#include "jpeg_files.h"

namespace image_test {

std::vector<JpegSegment> jpegSegments(const std::string& bytes)
{
    const auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    std::vector<JpegSegment> segments;
    size_t i = 0;
    while (i + 1 < bytes.size() && at(i) == 0xFF) {
        const uint8_t marker = at(i + 1);
        size_t end = i + 2;
        // SOI and EOI carry no length. Elsewhere the big-endian length counts its own two bytes:
        // FF DB 00 43 spans 2 + 67 = 69.
        if (marker != 0xD8 && marker != 0xD9 && end + 1 < bytes.size())
            end += static_cast<size_t>(at(end) << 8 | at(end + 1));
        if (marker == 0xDA) {
            // Entropy-coded data: up to a marker other than a stuffed zero or a restart.
            while (end + 1 < bytes.size() &&
                   !(at(end) == 0xFF && at(end + 1) != 0x00 && !(at(end + 1) >= 0xD0 && at(end + 1) <= 0xD7)))
                end++;
        }
        // A length past the end is clamped to the file.
        end = end < bytes.size() ? end : bytes.size();
        segments.push_back({marker, i, end - i});
        i = end;
    }
    return segments;
}

std::vector<JpegSegment> jpegScans(const std::string& bytes)
{
    std::vector<JpegSegment> scans;
    for (const JpegSegment& segment : jpegSegments(bytes))
        if (segment.marker == 0xDA)
            scans.push_back(segment);
    return scans;
}

}  // namespace image_test
