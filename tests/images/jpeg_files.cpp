#include "jpeg_files.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace image_test {

std::string encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)>& pixel, const JpegShape& shape)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = shape.components;
    info.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, shape.quality, TRUE);
    info.restart_in_rows = shape.restartRows;
    jpeg_scan_info scans[1 + 3];
    if (shape.twoScans) {
        scans[0] = {shape.components, {0, 1, 2, 0}, 0, 0, 0, 0};
        for (int c = 0; c < shape.components; c++)
            scans[1 + c] = {1, {c, 0, 0, 0}, 1, 63, 0, 0};
        info.scan_info = scans;
        info.num_scans = 1 + shape.components;
    } else if (shape.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::string row(static_cast<size_t>(width) * shape.components, '\0');
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; x++) {
            const Rgb c = pixel(x, y);
            char* out = &row[static_cast<size_t>(x) * shape.components];
            out[0] = static_cast<char>(c.r);
            if (shape.components == 3) {
                out[1] = static_cast<char>(c.g);
                out[2] = static_cast<char>(c.b);
            }
        }
        JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(&row[0])};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::vector<JpegSegment> jpegSegments(const std::string& bytes)
{
    const auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    std::vector<JpegSegment> segments;
    size_t i = 0;
    while (i + 1 < bytes.size() && at(i) == 0xFF) {
        const uint8_t marker = at(i + 1);
        size_t end = i + 2;
        if (marker != 0xD8 && marker != 0xD9 && end + 1 < bytes.size())
            end += static_cast<size_t>(at(end) << 8 | at(end + 1));
        if (marker == 0xDA) {
            // Entropy-coded data: up to a marker other than a stuffed zero or a restart.
            while (end + 1 < bytes.size() &&
                   !(at(end) == 0xFF && at(end + 1) != 0x00 && !(at(end + 1) >= 0xD0 && at(end + 1) <= 0xD7)))
                end++;
        }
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
