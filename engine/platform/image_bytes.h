// Integers read from the bytes of an image file, for the decoders of image_decoder.h.
// The caller has checked that the bytes are there.
#pragma once

#include <cstdint>

namespace image_bytes {

inline unsigned le16(const uint8_t* p) { return static_cast<unsigned>(p[1]) << 8 | p[0]; }

inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

inline uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A pixel word as the textures hold it: blue in the low byte, then green, red, alpha.
inline uint32_t bgra(unsigned red, unsigned green, unsigned blue, unsigned alpha)
{
    return (alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

inline void store(uint8_t* out, uint32_t word)
{
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word >> 16);
    out[3] = static_cast<uint8_t>(word >> 24);
}

}  // namespace image_bytes
