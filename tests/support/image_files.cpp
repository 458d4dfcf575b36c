#include "support/image_files.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <cstring>
#include <vector>

namespace testing_support {

namespace {

void put16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void put32(std::string& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putPixel(std::string& out, const Rgba& c, int bits)
{
    out += static_cast<char>(c.b);
    out += static_cast<char>(c.g);
    out += static_cast<char>(c.r);
    if (bits == 32)
        out += static_cast<char>(c.a);
}

}  // namespace

std::string encodePng(int width, int height, const PixelFunction& pixel)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const Rgba c = pixel(x, y);
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
        return std::string();
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr))
        return std::string();
    out.resize(size);
    return out;
}

std::string encodeBmp(int width, int height, const PixelFunction& pixel, int bits)
{
    const int rowBytes = ((width * bits / 8) + 3) / 4 * 4;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * height);
    std::string out = "BM";
    put32(out, 14 + 40 + dataSize);     // file size
    put32(out, 0);                      // reserved
    put32(out, 14 + 40);                // pixel data offset
    put32(out, 40);                     // BITMAPINFOHEADER
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));     // positive: bottom row first
    put16(out, 1);                      // planes
    put16(out, static_cast<unsigned>(bits));
    put32(out, 0);                      // BI_RGB
    put32(out, dataSize);
    put32(out, 2835);                   // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; y--) {
        const size_t start = out.size();
        for (int x = 0; x < width; x++)
            putPixel(out, pixel(x, y), bits);
        while (out.size() - start < static_cast<size_t>(rowBytes))
            out += '\0';
    }
    return out;
}

std::string encodeTga(int width, int height, const PixelFunction& pixel, const TgaOptions& options)
{
    std::string out;
    out += '\0';                                    // no image id
    out += '\0';                                    // no colour map
    out += static_cast<char>(options.runLength ? 10 : 2);
    out.append(5, '\0');                            // colour map: first entry, length, entry size
    put16(out, 0);                                  // origin
    put16(out, 0);
    put16(out, static_cast<unsigned>(width));
    put16(out, static_cast<unsigned>(height));
    out += static_cast<char>(options.bits);
    out += static_cast<char>((options.bits == 32 ? 8 : 0) | (options.topDown ? 0x20 : 0));
    for (int row = 0; row < height; row++) {
        const int y = options.topDown ? row : height - 1 - row;
        if (!options.runLength) {
            for (int x = 0; x < width; x++)
                putPixel(out, pixel(x, y), options.bits);
            continue;
        }
        // Runs of equal pixels as repeat packets, within the row.
        for (int x = 0; x < width;) {
            const Rgba c = pixel(x, y);
            int run = 1;
            const auto same = [&c](const Rgba& d) { return c.r == d.r && c.g == d.g && c.b == d.b && c.a == d.a; };
            while (x + run < width && run < 128 && same(pixel(x + run, y)))
                run++;
            out += static_cast<char>(0x80 | (run - 1));
            putPixel(out, c, options.bits);
            x += run;
        }
    }
    return out;
}

std::string encodeJpeg(int width, int height, const std::function<Rgb(int x, int y)>& pixel, const JpegOptions& options)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    const int components = options.components;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.write_JFIF_header = options.jfif ? TRUE : FALSE;
    info.write_Adobe_marker = FALSE;
    info.restart_in_rows = options.restartRows;
    jpeg_scan_info scans[1 + 4];
    if (options.twoScans) {
        scans[0] = {components, {0, 1, 2, 3}, 0, 0, 0, 0};
        for (int c = 0; c < components; c++)
            scans[1 + c] = {1, {c, 0, 0, 0}, 1, 63, 0, 0};
        info.scan_info = scans;
        info.num_scans = 1 + components;
    } else if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < width; x++) {
            const Rgb c = pixel(x, y);
            const JSAMPLE all[4] = {c.r, c.g, c.b, 0};
            std::memcpy(&row[static_cast<size_t>(x) * components], all, static_cast<size_t>(components));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

Rgba quadrantColour(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
    return right ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 255, 255};
}

}  // namespace testing_support
