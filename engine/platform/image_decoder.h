// PNG, BMP and TGA images decoded from memory: the bitmap formats a modeller's
// materials name besides JPEG (which the textures decode with libjpeg themselves).
//
//     ImageFormat format = detectImageFormat(bytes, size);
//     std::string why;
//     if (!decodeImage(bytes, size, maxSide, [&](int w, int h) { return texture.make(w, h); }, why)) ...
//
// PNG goes through libpng's simplified reader (which prints nothing), BMP and TGA
// through decoders of this engine (bmp_image.h, tga_image.h) that check every offset,
// index and run the file gives. The header is checked first, so an image larger than
// maxSide on either side, or larger than its file could hold, is refused before
// anything is allocated for it.
// Output pixels are 4 bytes each in the order blue, green, red, alpha, rows top first;
// images without alpha come out opaque.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

enum class ImageFormat {
    kUnknown,
    kPng,       // by its 8-byte signature
    kBmp,       // "BM" and a known header size
    kTga,       // no signature: a header whose fields are all plausible
};

ImageFormat detectImageFormat(const uint8_t* bytes, size_t size);
const char* imageFormatName(ImageFormat format);      // "PNG", "BMP", "TGA", "unknown"

// Width and height from the header of a detected format; false when the header is
// cut short or names an empty image.
bool readImageSize(const uint8_t* bytes, size_t size, ImageFormat format, int& width, int& height);

// Returns the buffer for width x height pixels (width * 4 bytes a row, no padding),
// or null to refuse them.
using ImageAllocator = std::function<uint8_t*(int width, int height)>;

// Decodes a PNG, BMP or TGA image. False, with why set, when the format is unknown,
// the image is larger than maxSide, the data are broken or the allocator refuses.
bool decodeImage(const uint8_t* bytes, size_t size, int maxSide, const ImageAllocator& allocate, std::string& why);
