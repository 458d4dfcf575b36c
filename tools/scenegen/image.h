// Linear RGB float images for the generated textures, and their conversion to the
// 8-bit sRGB-like pixels written as JPEG (a plain gamma of 2.2: the engine does no
// colour management, so what is written is what is shown).
#pragma once

#include "tools/scenegen/geometry.h"

#include <string>
#include <vector>

struct RgbaImage;

namespace scenegen {

struct Colour {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;

    Colour() = default;
    Colour(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
    Colour operator+(const Colour& o) const { return {r + o.r, g + o.g, b + o.b}; }
    Colour operator-(const Colour& o) const { return {r - o.r, g - o.g, b - o.b}; }
    Colour operator*(double k) const { return {r * k, g * k, b * k}; }
    Colour operator*(const Colour& o) const { return {r * o.r, g * o.g, b * o.b}; }
    Colour& operator+=(const Colour& o) { r += o.r; g += o.g; b += o.b; return *this; }
};

inline Colour mix(const Colour& a, const Colour& b, double t) { return a + (b - a) * t; }
// A colour given as 8-bit display values (as picked in a paint program).
inline Colour display(int r, int g, int b)
{
    auto lin = [](int v) { return std::pow(v / 255.0, 2.2); };
    return {lin(r), lin(g), lin(b)};
}

class Image {
public:
    Image() = default;
    Image(int width, int height, const Colour& fill = {});

    int width() const { return width_; }
    int height() const { return height_; }
    Colour& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Colour& at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Bilinear sample with wrap-around; x, y in pixels.
    Colour sample(double x, double y) const;

    // Adds a soft round spot (additive), alpha falling off as a smooth bump.
    void addSpot(double cx, double cy, double radius, const Colour& colour, bool wrapAround = false);
    // 3 x 3 box blur, `passes` times, wrapping at the edges when asked.
    void blur(int passes, bool wrapAround);

    // 8-bit display pixels (gamma 2.2, clamped); alpha 255.
    RgbaImage toRgba() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Colour> pixels_;
};

}  // namespace scenegen
