#include "support/image_files.h"

#include <png.h>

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

Rgba quadrantColour(int x, int y, int width, int height)
{
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom)
        return right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255};
    return right ? Rgba{255, 255, 0, 255} : Rgba{0, 0, 255, 255};
}

}  // namespace testing_support
