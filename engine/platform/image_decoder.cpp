#include "engine/platform/image_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace {

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kTgaHeaderSize = 18;

uint32_t bigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t littleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

unsigned littleEndian16(const uint8_t* p) { return static_cast<unsigned>(p[1]) << 8 | p[0]; }

// The BMP header sizes of the Windows and OS/2 variants SDL reads.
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
    return littleEndian16(h + 12) > 0 && littleEndian16(h + 14) > 0;
}

// SDL2_image reads TGA pixel data without checking for its end: a file cut short
// would come out with whatever the buffer held. The data are measured here first,
// walking the packets of a run-length image.
bool tgaDataComplete(const uint8_t* h, size_t size)
{
    const size_t pixelBytes = (static_cast<size_t>(h[16]) + 7) / 8;
    const size_t mapBytes = h[1] ? littleEndian16(h + 5) * ((static_cast<size_t>(h[7]) + 7) / 8) : 0;
    size_t at = kTgaHeaderSize + h[0] + mapBytes;
    const size_t pixels = static_cast<size_t>(littleEndian16(h + 12)) * littleEndian16(h + 14);
    if (h[2] < 9)
        return at <= size && pixels * pixelBytes <= size - at;
    for (size_t done = 0; done < pixels;) {
        if (at >= size)
            return false;
        const uint8_t packet = h[at++];
        const size_t count = (packet & 0x7F) + 1u;
        const size_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes > size - at)
            return false;
        at += bytes;
        done += count;
    }
    return true;
}

SDL_Surface* loadSurface(SDL_RWops* rw, ImageFormat format)
{
    switch (format) {
    case ImageFormat::kPng:
        return IMG_LoadPNG_RW(rw);
    case ImageFormat::kBmp:
        return IMG_LoadBMP_RW(rw);
    case ImageFormat::kTga:
        return IMG_LoadTGA_RW(rw);
    default:
        return nullptr;
    }
}

std::string sdlReason(const char* fallback)
{
    const char* text = SDL_GetError();
    return text && text[0] ? std::string(text) : std::string(fallback);
}

}  // namespace

ImageFormat detectImageFormat(const uint8_t* bytes, size_t size)
{
    if (!bytes)
        return ImageFormat::kUnknown;
    if (size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0)
        return ImageFormat::kPng;
    if (size >= 18 && bytes[0] == 'B' && bytes[1] == 'M' && knownBmpHeader(littleEndian32(bytes + 14)))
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
        if (size < 24 || bigEndian32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
            return false;
        w = bigEndian32(bytes + 16) > 0x7FFFFFFFu ? -1 : static_cast<long>(bigEndian32(bytes + 16));
        h = bigEndian32(bytes + 20) > 0x7FFFFFFFu ? -1 : static_cast<long>(bigEndian32(bytes + 20));
        break;
    case ImageFormat::kBmp: {
        if (size < 26)
            return false;
        if (littleEndian32(bytes + 14) == 12) {
            w = littleEndian16(bytes + 18);
            h = littleEndian16(bytes + 20);
        } else {
            w = static_cast<int32_t>(littleEndian32(bytes + 18));
            h = static_cast<int32_t>(littleEndian32(bytes + 22));
            if (h < 0)
                h = -h;     // rows stored top first
        }
        break;
    }
    case ImageFormat::kTga:
        if (size < kTgaHeaderSize)
            return false;
        w = littleEndian16(bytes + 12);
        h = littleEndian16(bytes + 14);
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
    if (format == ImageFormat::kTga && !tgaDataComplete(bytes, size)) {
        why = "the TGA ends before its pixels do";
        return false;
    }
    if (size > static_cast<size_t>(0x7FFFFFFF)) {
        why = name + " file too large";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    if (!rw) {
        why = sdlReason("cannot read the image from memory");
        return false;
    }
    SDL_ClearError();
    SDL_Surface* decoded = loadSurface(rw, format);
    SDL_RWclose(rw);
    if (!decoded) {
        why = "cannot decode the " + name + ": " + sdlReason("broken data");
        return false;
    }
    // The decoders read the size from the same header, but trust only what they made.
    if (decoded->w != width || decoded->h != height) {
        SDL_FreeSurface(decoded);
        why = "the " + name + " decoded to a size its header does not give";
        return false;
    }
    SDL_Surface* bgra = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_BGRA32, 0);
    SDL_FreeSurface(decoded);
    if (!bgra) {
        why = "cannot convert the " + name + ": " + sdlReason("unsupported pixel format");
        return false;
    }
    uint8_t* out = allocate(width, height);
    if (!out) {
        SDL_FreeSurface(bgra);
        why = "out of memory";
        return false;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    const bool locked = SDL_MUSTLOCK(bgra) ? SDL_LockSurface(bgra) == 0 : true;
    if (locked) {
        const uint8_t* in = static_cast<const uint8_t*>(bgra->pixels);
        for (int y = 0; y < height; y++)
            std::memcpy(out + row * static_cast<size_t>(y), in + static_cast<size_t>(bgra->pitch) * static_cast<size_t>(y), row);
        if (SDL_MUSTLOCK(bgra))
            SDL_UnlockSurface(bgra);
    }
    SDL_FreeSurface(bgra);
    if (!locked) {
        why = "cannot read the decoded " + name;
        return false;
    }
    return true;
}
