// Deterministic randomness for the generator: a small PCG generator for placement
// and hashed lattice noise (value noise, fractal sums, cellular distances) for the
// textures. Everything is integer hashing and double arithmetic, so a seed gives
// the same numbers on every machine.
#pragma once

#include "tools/scenegen/geometry.h"

#include <cstdint>

namespace scenegen {

// PCG32 (O'Neill): 64-bit state, 32-bit output.
class Random {
public:
    explicit Random(uint64_t seed) { reseed(seed); }
    void reseed(uint64_t seed)
    {
        state_ = 0;
        next();
        state_ += seed;
        next();
    }
    uint32_t next()
    {
        const uint64_t old = state_;
        state_ = old * 6364136223846793005ULL + 1442695040888963407ULL;
        const uint32_t shifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        const uint32_t rotation = static_cast<uint32_t>(old >> 59u);
        return (shifted >> rotation) | (shifted << ((32u - rotation) & 31u));
    }
    double unit() { return next() * (1.0 / 4294967296.0); }               // [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    int below(int n) { return static_cast<int>(unit() * n); }               // [0, n)

private:
    uint64_t state_ = 0;
};

inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline uint32_t hashCell(int x, int y, int z, uint32_t seed)
{
    uint32_t h = hash32(seed ^ 0x9e3779b9U);
    h = hash32(h ^ static_cast<uint32_t>(x) * 0x85ebca6bU);
    h = hash32(h ^ static_cast<uint32_t>(y) * 0xc2b2ae35U);
    h = hash32(h ^ static_cast<uint32_t>(z) * 0x27d4eb2fU);
    return h;
}

inline double hashUnit(int x, int y, int z, uint32_t seed) { return hashCell(x, y, z, seed) * (1.0 / 4294967296.0); }

inline int floorInt(double v) { return static_cast<int>(std::floor(v)); }
inline int wrap(int v, int period) { return period > 0 ? ((v % period) + period) % period : v; }

// Value noise in [0, 1] on an integer lattice, smoothly interpolated. A period > 0
// makes it tile along x (and along y with periodY > 0).
inline double valueNoise(double x, double y, uint32_t seed, int periodX = 0, int periodY = 0)
{
    const int x0 = floorInt(x), y0 = floorInt(y);
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3.0 - 2.0 * fx), sy = fy * fy * (3.0 - 2.0 * fy);
    auto at = [&](int i, int j) { return hashUnit(wrap(i, periodX), wrap(j, periodY), 0, seed); };
    const double a = lerp(at(x0, y0), at(x0 + 1, y0), sx);
    const double b = lerp(at(x0, y0 + 1), at(x0 + 1, y0 + 1), sx);
    return lerp(a, b, sy);
}

inline double valueNoise3(double x, double y, double z, uint32_t seed)
{
    const int x0 = floorInt(x), y0 = floorInt(y), z0 = floorInt(z);
    const double fx = x - x0, fy = y - y0, fz = z - z0;
    const double sx = fx * fx * (3.0 - 2.0 * fx), sy = fy * fy * (3.0 - 2.0 * fy), sz = fz * fz * (3.0 - 2.0 * fz);
    auto at = [&](int i, int j, int k) { return hashUnit(i, j, k, seed); };
    const double a = lerp(lerp(at(x0, y0, z0), at(x0 + 1, y0, z0), sx), lerp(at(x0, y0 + 1, z0), at(x0 + 1, y0 + 1, z0), sx), sy);
    const double b = lerp(lerp(at(x0, y0, z0 + 1), at(x0 + 1, y0, z0 + 1), sx),
                          lerp(at(x0, y0 + 1, z0 + 1), at(x0 + 1, y0 + 1, z0 + 1), sx), sy);
    return lerp(a, b, sz);
}

// Fractal sum of octaves, normalised to [0, 1]. Periods double with each octave.
inline double fbm(double x, double y, uint32_t seed, int octaves, int periodX = 0, int periodY = 0)
{
    double sum = 0.0, amplitude = 1.0, total = 0.0, frequency = 1.0;
    for (int i = 0; i < octaves; i++) {
        sum += amplitude * valueNoise(x * frequency, y * frequency, seed + 101u * i, periodX ? periodX << i : 0,
                                      periodY ? periodY << i : 0);
        total += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

inline double fbm3(const Vec3& p, uint32_t seed, int octaves)
{
    double sum = 0.0, amplitude = 1.0, total = 0.0, frequency = 1.0;
    for (int i = 0; i < octaves; i++) {
        sum += amplitude * valueNoise3(p.x * frequency, p.y * frequency, p.z * frequency, seed + 101u * i);
        total += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / total;
}

// Cellular noise: distance to the nearest and second nearest jittered feature point
// of a unit grid, and the id of the nearest cell.
struct Cells {
    double nearest = 0.0;
    double second = 0.0;
    uint32_t id = 0;
};

inline Cells cellular(double x, double y, uint32_t seed, int periodX = 0, int periodY = 0)
{
    const int x0 = floorInt(x), y0 = floorInt(y);
    Cells c;
    c.nearest = c.second = 1e9;
    for (int j = -1; j <= 1; j++) {
        for (int i = -1; i <= 1; i++) {
            const int cx = x0 + i, cy = y0 + j;
            const int wx = wrap(cx, periodX), wy = wrap(cy, periodY);
            const double px = cx + hashUnit(wx, wy, 1, seed) * 0.8 + 0.1;
            const double py = cy + hashUnit(wx, wy, 2, seed) * 0.8 + 0.1;
            const double d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < c.nearest) {
                c.second = c.nearest;
                c.nearest = d;
                c.id = hashCell(wx, wy, 3, seed);
            } else if (d < c.second) {
                c.second = d;
            }
        }
    }
    return c;
}

}  // namespace scenegen
