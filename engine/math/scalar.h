// Scalar helpers shared by the math types.
//
// Values are stored as float; square roots, sines, cosines and arc cosines are
// evaluated in double precision and rounded to float, so results do not depend on
// the float variants of the C library.
#pragma once

#include <cmath>

namespace kmath {

// The one value of pi, and the angle conversions made from it.
constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerRadian = 180.0f / kPi;      // 57.295776
constexpr float kRadiansPerDegree = kPi / 180.0f;      // 0.0174532924
// A quarter turn in radians, in the rounding the show's motions were made with (the
// figures' side direction, the flakes' sway, the credits' fade, the ornaments' blink).
constexpr float kQuarterTurn = 1.570795f;

// Two older roundings kept where results must stay as the modeller's files and the
// halo facing have always given them: the exporter's five-decimal pi (a field of view
// of 0.7854 radians reads as 45.00001 degrees) and the halo turn's degrees factor.
constexpr float kExporterPi = 3.141592f;
constexpr float kHaloDegreesPerRadian = 57.2958260f;

inline float sqrtF(float v) { return static_cast<float>(std::sqrt(static_cast<double>(v))); }
inline float sinF(float v) { return static_cast<float>(std::sin(static_cast<double>(v))); }
inline float cosF(float v) { return static_cast<float>(std::cos(static_cast<double>(v))); }
// Divides (x, y, z) by its length; a zero vector stays unchanged.
inline void normalize3(float& x, float& y, float& z)
{
    const float l = sqrtF(x * x + y * y + z * z);
    if (l != 0.0f) {
        x /= l;
        y /= l;
        z /= l;
    }
}

inline float acosF(float v) { return static_cast<float>(std::acos(static_cast<double>(v))); }   // NaN outside -1..1

}  // namespace kmath
