/*
 * Textures are drawn and filtered in linear colour on one row-major pixel array, then encoded to
 * bytes by toRgba. Sampling and spots both put pixel centres at half coordinates, so positions
 * agree between them. Values may leave 0..1 along the way, because clamping happens only in the
 * final conversion.
 */
#include "tools/scenegen/image.h"

#include "engine/platform/png_image.h"
#include "tools/scenegen/noise.h"

namespace scenegen {

Image::Image(int width, int height, const Colour& fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill)
{
}

Colour Image::sample(double x, double y) const
{
    // Shifts to pixel centres: (0.5, 0.5) returns pixel (0, 0) exactly, while (0, 0) blends it
    // with the last column and row.
    x -= 0.5;
    y -= 0.5;
    const int x0 = floorInt(x), y0 = floorInt(y);
    const double fx = x - x0, fy = y - y0;
    auto px = [&](int i, int j) -> const Colour& {
        // The remainder keeps the sign in C++, so at width 8 index -1 gives -1, and adding 8 makes
        // it 7.
        return at(((i % width_) + width_) % width_, ((j % height_) + height_) % height_);
    };
    const Colour a = mix(px(x0, y0), px(x0 + 1, y0), fx);
    const Colour b = mix(px(x0, y0 + 1), px(x0 + 1, y0 + 1), fx);
    return mix(a, b, fy);
}

void Image::addSpot(double cx, double cy, double radius, const Colour& colour, bool wrapAround)
{
    const int x0 = floorInt(cx - radius - 1), x1 = floorInt(cx + radius + 1);
    const int y0 = floorInt(cy - radius - 1), y1 = floorInt(cy + radius + 1);
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            int px = x, py = y;
            if (wrapAround) {
                px = ((x % width_) + width_) % width_;
                py = ((y % height_) + height_) % height_;
            } else if (x < 0 || y < 0 || x >= width_ || y >= height_) {
                continue;
            }
            // Distance uses the unwrapped x and y, so a spot crossing an edge continues smoothly
            // on the opposite side.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double d = std::sqrt(dx * dx + dy * dy) / radius;
            if (d >= 1.0)
                continue;
            // Weight is 1 at the centre, 0.5625 at half the radius, and reaches 0 with no visible
            // rim.
            const double k = (1.0 - d * d) * (1.0 - d * d);
            at(px, py) += colour * k;
        }
    }
}

void Image::blur(int passes, bool wrapAround)
{
    // Each pass reads the old pixels and writes here, so blurred neighbours never feed into the
    // same pass.
    std::vector<Colour> next(pixels_.size());
    for (int pass = 0; pass < passes; pass++) {
        for (int y = 0; y < height_; y++) {
            for (int x = 0; x < width_; x++) {
                Colour sum;
                int n = 0;
                for (int j = -1; j <= 1; j++) {
                    for (int i = -1; i <= 1; i++) {
                        int px = x + i, py = y + j;
                        if (wrapAround) {
                            px = (px + width_) % width_;
                            py = (py + height_) % height_;
                        } else if (px < 0 || py < 0 || px >= width_ || py >= height_) {
                            continue;
                        }
                        sum += at(px, py);
                        n++;
                    }
                }
                // Dividing by the pixels actually summed keeps unwrapped borders from darkening.
                next[static_cast<size_t>(y) * width_ + x] = sum * (1.0 / n);
            }
        }
        pixels_.swap(next);
    }
}

RgbaImage Image::toRgba() const
{
    RgbaImage out;
    out.width = width_;
    out.height = height_;
    out.pixels.resize(static_cast<size_t>(width_) * height_ * 4);
    auto encode = [](double v) {
        // Clamping must come first: a negative base would make pow return NaN. A linear 0.5
        // encodes to 186.
        v = clamp(v, 0.0, 1.0);
        return static_cast<uint8_t>(std::lround(std::pow(v, 1.0 / 2.2) * 255.0));
    };
    for (size_t i = 0; i < pixels_.size(); i++) {
        out.pixels[i * 4 + 0] = encode(pixels_[i].r);
        out.pixels[i * 4 + 1] = encode(pixels_[i].g);
        out.pixels[i * 4 + 2] = encode(pixels_[i].b);
        out.pixels[i * 4 + 3] = 255;
    }
    return out;
}


}  // namespace scenegen
