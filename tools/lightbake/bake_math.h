// Small vector helpers and the deterministic sample patterns of the light baker.
//
// Every random-looking choice comes from a hash of (seed, mesh, texel, light), never
// from a shared generator, so a texel's value does not depend on which thread baked
// it or in which order.
#pragma once

#include "tools/lightbake/bake_scene.h"

#include <cmath>
#include <cstdint>

namespace lightbake {

inline Float3 operator+(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 operator-(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 operator*(const Float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Float3 multiply(const Float3& a, const Float3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float3 cross(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Float3& a) { return std::sqrt(dot(a, a)); }
// Zero stays zero.
inline Float3 normalize(const Float3& a)
{
    const float l = length(a);
    return l > 0.0f ? a * (1.0f / l) : Float3();
}
inline bool finite(const Float3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Two unit vectors that make a right-handed frame with the unit vector n.
inline void frameAround(const Float3& n, Float3& t1, Float3& t2)
{
    // Branch-free frame (Duff et al. 2017): continuous except at n.z = -1 exactly.
    const float sign = std::copysign(1.0f, n.z);
    const float a = -1.0f / (sign + n.z);
    const float b = n.x * n.y * a;
    t1 = Float3(1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x);
    t2 = Float3(b, sign + n.y * n.y * a, -n.y);
}

// A 32-bit integer hash with good avalanche (the "lowbias32" finaliser).
inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline uint32_t hashCombine(uint32_t seed, uint32_t value) { return hash32(seed ^ (value + 0x9e3779b9U + (seed << 6) + (seed >> 2))); }

// [0, 1) from the top 24 bits.
inline float unitFloat(uint32_t bits) { return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f); }

// Sample j of a progressive 2D pattern (Roberts' R2 sequence) shifted by an offset:
// every prefix of the pattern covers the square evenly, so a few samples already
// spread well.
inline Float2 patternPoint(uint32_t j, const Float2& offset)
{
    const double a1 = 0.7548776662466927;   // 1 / g, g the plastic number
    const double a2 = 0.5698402909980532;   // 1 / g^2
    double u = offset.x + a1 * j;
    double v = offset.y + a2 * j;
    u -= std::floor(u);
    v -= std::floor(v);
    return {static_cast<float>(u), static_cast<float>(v)};
}

// Shirley-Chiu concentric map of the unit square onto the unit disc.
inline Float2 squareToDisc(const Float2& s)
{
    const float a = 2.0f * s.x - 1.0f;
    const float b = 2.0f * s.y - 1.0f;
    if (a == 0.0f && b == 0.0f)
        return {};
    const float quarterPi = 0.78539816339f;
    float r, phi;
    if (std::fabs(a) > std::fabs(b)) {
        r = a;
        phi = quarterPi * (b / a);
    } else {
        r = b;
        phi = 2.0f * quarterPi - quarterPi * (a / b);
    }
    return {r * std::cos(phi), r * std::sin(phi)};
}

}  // namespace lightbake
