/*
 * Turns irradiance into opaque image bytes: toneCurve() shapes one channel, toneMap() applies it
 * and subtracts the underlay, and writeLightmap() saves the result.
 */
#include "tools/lightbake/tone_map.h"

#include <algorithm>
#include <cmath>

namespace lightbake {

float toneCurve(float value, const ToneMapping& tone)
{
    float x = value * tone.exposure;
    // Written as a negation so that NaN also gives 0.
    if (!(x > 0.0f))
        return 0.0f;
    // Kept below 1 so that room is never zero in the division.
    const float knee = std::clamp(tone.knee, 0.0f, 0.999f);
    if (x > knee) {
        // Slope 1 at the knee, approaching 1 without reaching it.
        const float room = 1.0f - knee;
        // With knee 0.8, x = 1 gives 0.8 + 0.2 * (1 - 1/e), about 0.926.
        x = knee + room * (1.0f - std::exp(-(x - knee) / room));
    }
    return tone.gamma > 0.0f ? std::pow(x, 1.0f / tone.gamma) : x;
}

RgbaImage toneMap(const IrradianceMap& map, const ToneMapping& tone)
{
    RgbaImage image;
    image.width = map.width;
    image.height = map.height;
    image.pixels.resize(static_cast<size_t>(map.width) * map.height * 4);
    auto toByte = [&](float v, float under) {
        // The underlay is subtracted after the curve, as a display value.
        return static_cast<uint8_t>(std::lround(std::clamp(toneCurve(v, tone) - under, 0.0f, 1.0f) * 255.0f));
    };
    // An underlay of another size counts as black.
    const bool withUnderlay = map.underlay.size() == map.texels.size();
    for (size_t i = 0; i < map.texels.size(); i++) {
        const Float3& e = map.texels[i];
        const Float3 u = withUnderlay ? map.underlay[i] : Float3();
        uint8_t* p = &image.pixels[i * 4];
        p[0] = toByte(e.x, u.x);
        p[1] = toByte(e.y, u.y);
        p[2] = toByte(e.z, u.z);
        p[3] = 255;
    }
    return image;
}

bool writeLightmap(const std::string& path, const IrradianceMap& map, const ToneMapping& tone,
                   const JpegWriteOptions& options)
{
    if (map.width <= 0 || map.height <= 0)
        return false;
    return writeJpeg(path, toneMap(map, tone), options);
}

}  // namespace lightbake
