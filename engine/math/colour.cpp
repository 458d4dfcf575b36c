#include "engine/math/colour.h"

#include "engine/core/file_stream.h"

#include <cstdint>
#include <cstring>

namespace {

float clampUnit(float v)
{
    if (v > 1.0f)
        return 1.0f;
    if (!(v >= 0.0f))           // below 0 or NaN
        return 0.0f;
    return v;
}

}  // namespace

Colour& Colour::addClamped(const Colour& c)
{
    r = clampUnit(r + c.r);
    g = clampUnit(g + c.g);
    b = clampUnit(b + c.b);
    a = clampUnit(a + c.a);
    return *this;
}

Colour& Colour::subtractClamped(const Colour& c)
{
    r = clampUnit(r - c.r);
    g = clampUnit(g - c.g);
    b = clampUnit(b - c.b);
    a = clampUnit(a - c.a);
    return *this;
}

void Colour::save(FileStream& stream, int mode) const
{
    const float values[4] = {r, g, b, a};
    uint8_t block[16];
    for (int i = 0; i < 4; i++) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        for (int k = 0; k < 4; k++)
            block[4 * i + k] = static_cast<uint8_t>(bits >> (8 * k));
    }
    stream.write(block, 16);
}

void Colour::load(FileStream& stream, int mode)
{
    uint8_t block[16] = {};
    stream.read(block, 16);
    float values[4];
    for (int i = 0; i < 4; i++) {
        uint32_t bits = 0;
        for (int k = 0; k < 4; k++)
            bits |= static_cast<uint32_t>(block[4 * i + k]) << (8 * k);
        std::memcpy(&values[i], &bits, 4);
    }
    r = values[0];
    g = values[1];
    b = values[2];
    a = values[3];
}
