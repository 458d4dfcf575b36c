#include "engine/platform/image_decoder.h"

#include "engine/platform/bmp_image.h"
#include "engine/platform/image_bytes.h"
#include "engine/platform/tga_image.h"

#include <png.h>

#include <cstring>

using image_bytes::be32;
using image_bytes::le16;
using image_bytes::le32;

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kTgaHeaderSize = 18;
// Deflate gives at most about 1032 bytes for one: a PNG's compressed data are never
// shorter than its filtered rows divided by this.
constexpr uint64_t kDeflateMaxRatio = 1032;

// The BMP header sizes of the Windows and OS/2 variants.
bool knownBmpHeader(uint32_t size) { return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124; }

// TGA has no signature: every field of its 18-byte header must hold a value the
// format defines, which plain text, JPEG or garbage almost never do.
bool plausibleTga(const uint8_t* h, size_t size)
{
    if (size < kTgaHeaderSize)
        return false;
    const unsigned colourMapType = h[1], imageType = h[2], mapEntryBits = h[7], depth = h[16], descriptor = h[17];
    const bool indexed = imageType == 1 || imageType == 9;
    const bool trueColour = imageType == 2 || imageType == 10;
    const bool grey = imageType == 3 || imageType == 11;
    if (!indexed && !trueColour && !grey)
        return false;
    if (colourMapType > 1 || (indexed && colourMapType != 1))
        return false;
    if (colourMapType == 1 && mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32)
        return false;
    if (indexed && depth != 8)
        return false;
    if (trueColour && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return false;
    if (grey && depth != 8 && depth != 16)
        return false;
    if ((descriptor & 0xC0) != 0)     // interleaving bits: never written by anyone
        return false;
    return le16(h + 12) > 0 && le16(h + 14) > 0;
}

// The bytes of a PNG's filtered rows, from its IHDR (bit depth at 24, colour type at
// 25), without interlacing (which only adds to them).
uint64_t pngRowBytes(const uint8_t* bytes, int width, int height)
{
    static const unsigned kChannels[7] = {1, 0, 3, 1, 2, 0, 4};     // by colour type
    const unsigned depth = bytes[24], type = bytes[25];
    const unsigned channels = type < 7 && kChannels[type] ? kChannels[type] : 1;
    return uint64_t(height) * (1 + (uint64_t(width) * channels * (depth ? depth : 1) + 7) / 8);
}

// libpng's simplified reader: it converts every PNG to 8-bit BGRA and keeps its
// errors and warnings in the image's message instead of printing them.
bool decodePng(const uint8_t* bytes, size_t size, int width, int height, const ImageAllocator& allocate,
               std::string& why)
{
    if (size < 26 || pngRowBytes(bytes, width, height) / kDeflateMaxRatio > size) {
        why = "broken PNG header: it claims " + std::to_string(width) + "x" + std::to_string(height) +
              " pixels, more than a file of " + std::to_string(size) + " bytes can hold";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, size)) {
        why = std::string("cannot decode the PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height)) {
        png_image_free(&image);
        why = "broken PNG header";
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    uint8_t* out = allocate(width, height);
    if (!out) {
        png_image_free(&image);
        why = "out of memory";
        return false;
    }
    const bool read = png_image_finish_read(&image, nullptr, out, static_cast<png_int_32>(width) * 4, nullptr) != 0;
    if (!read)
        why = std::string("cannot decode the PNG: ") + image.message;
    png_image_free(&image);
    return read;
}

}  // namespace

ImageFormat detectImageFormat(const uint8_t* bytes, size_t size)
{
    if (!bytes)
        return ImageFormat::kUnknown;
    if (size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return ImageFormat::kPng;
    if (size >= 18 && bytes[0] == 'B' && bytes[1] == 'M' && knownBmpHeader(le32(bytes + 14)))
        return ImageFormat::kBmp;
    if (plausibleTga(bytes, size))
        return ImageFormat::kTga;
    return ImageFormat::kUnknown;
}

const char* imageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::kPng:
        return "PNG";
    case ImageFormat::kBmp:
        return "BMP";
    case ImageFormat::kTga:
        return "TGA";
    default:
        return "unknown";
    }
}

bool readImageSize(const uint8_t* bytes, size_t size, ImageFormat format, int& width, int& height)
{
    long w = 0, h = 0;
    switch (format) {
    case ImageFormat::kPng:
        // The first chunk must be IHDR: length 13, then the two sizes.
        if (size < 24 || be32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
            return false;
        w = be32(bytes + 16) > 0x7FFFFFFFu ? -1 : static_cast<long>(be32(bytes + 16));
        h = be32(bytes + 20) > 0x7FFFFFFFu ? -1 : static_cast<long>(be32(bytes + 20));
        break;
    case ImageFormat::kBmp: {
        if (size < 26)
            return false;
        if (le32(bytes + 14) == 12) {
            w = le16(bytes + 18);
            h = le16(bytes + 20);
        } else {
            w = static_cast<int32_t>(le32(bytes + 18));
            h = static_cast<int32_t>(le32(bytes + 22));
            if (h < 0)
                h = -h;     // rows stored top first
        }
        break;
    }
    case ImageFormat::kTga:
        if (size < kTgaHeaderSize)
            return false;
        w = le16(bytes + 12);
        h = le16(bytes + 14);
        break;
    default:
        return false;
    }
    if (w <= 0 || h <= 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool decodeImage(const uint8_t* bytes, size_t size, int maxSide, const ImageAllocator& allocate, std::string& why)
{
    const ImageFormat format = detectImageFormat(bytes, size);
    if (format == ImageFormat::kUnknown) {
        why = "not a PNG, BMP or TGA image";
        return false;
    }
    const std::string name = imageFormatName(format);
    int width = 0, height = 0;
    if (!readImageSize(bytes, size, format, width, height)) {
        why = "broken " + name + " header";
        return false;
    }
    if (width > maxSide || height > maxSide) {
        why = name + " image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")";
        return false;
    }
    // The decoders must make exactly the size checked here.
    const ImageAllocator checked = [&](int w, int h) -> uint8_t* {
        return w == width && h == height ? allocate(w, h) : nullptr;
    };
    switch (format) {
    case ImageFormat::kPng:
        return decodePng(bytes, size, width, height, checked, why);
    case ImageFormat::kBmp:
        return decodeBmp(bytes, size, checked, why);
    default:
        return decodeTga(bytes, size, checked, why);
    }
}
