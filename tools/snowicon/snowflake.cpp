#include "snowflake.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A stroke from a to b with a half width, in units of the icon's half size.
struct Stroke {
    double ax, ay, bx, by, halfWidth;
};

double distanceToSegment(double px, double py, const Stroke& s)
{
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0.0 ? ((px - s.ax) * dx + (py - s.ay) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = s.ax + t * dx - px, ey = s.ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// The flake's arms: for each of the six the arm itself and pairs of branches leaning
// outward at 60 degrees: three pairs when there is room for them, else one bolder
// pair (`pixel` is one pixel in units of the flake's radius).
std::vector<Stroke> flakeStrokes(double pixel)
{
    struct Branch {
        double at, length;
    };
    const Branch detailed[] = {{0.36, 0.27}, {0.56, 0.21}, {0.74, 0.12}};
    const Branch bold[] = {{0.55, 0.3}};
    const bool small = pixel > 0.08;            // under some 28 pixels
    const double arm = std::max(small ? 0.08 : 0.055, 0.6 * pixel);
    const double branch = std::max(small ? 0.06 : 0.04, 0.5 * pixel);
    std::vector<Stroke> strokes;
    for (int i = 0; i < 6; i++) {
        const double a = kPi / 2.0 + i * kPi / 3.0;     // the first arm points straight up
        const double cx = std::cos(a), cy = std::sin(a);
        strokes.push_back({0.2 * cx, 0.2 * cy, 0.9 * cx, 0.9 * cy, arm});
        for (const Branch& b : small ? std::vector<Branch>(std::begin(bold), std::end(bold))
                                     : std::vector<Branch>(std::begin(detailed), std::end(detailed)))
            for (double side : {-1.0, 1.0}) {
                const double ba = a + side * kPi / 3.0;
                const double x = b.at * cx, y = b.at * cy;
                strokes.push_back({x, y, x + b.length * std::cos(ba), y + b.length * std::sin(ba), branch});
            }
    }
    return strokes;
}

// Signed distance to a regular hexagon round the centre with corners on the arms
// (radius to a corner), negative inside.
double hexagon(double px, double py, double radius)
{
    double d = -1e9;
    for (int k = 0; k < 6; k++) {
        const double a = k * kPi / 3.0;                 // edge normals lie between the arms
        d = std::max(d, px * std::cos(a) + py * std::sin(a));
    }
    return d - radius * std::cos(kPi / 6.0);
}

// Coverage of a shape edge at signed distance d (negative inside), one pixel wide.
double coverage(double d, double pixel)
{
    return std::clamp(0.5 - d / pixel, 0.0, 1.0);
}

}  // namespace

RgbaImage drawSnowflakeIcon(int size)
{
    size = std::clamp(size, kMinIconSize, kMaxIconSize);
    RgbaImage image;
    image.width = image.height = size;
    image.pixels.assign(static_cast<size_t>(size) * size * 4, 0);

    const double half = size * 0.5;
    const double pixel = 1.0 / half;                    // one pixel in icon units
    const double flakeRadius = 0.86;                     // of the icon's half size
    const std::vector<Stroke> strokes = flakeStrokes(pixel / flakeRadius);
    const double corner = 0.36;                          // rounding of the square

    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Icon units: -1..1, y up.
            const double px = (x + 0.5) / half - 1.0;
            const double py = 1.0 - (y + 0.5) / half;

            // The rounded square: a signed distance, negative inside.
            const double qx = std::fabs(px) - (1.0 - corner), qy = std::fabs(py) - (1.0 - corner);
            const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
            const double square = std::min(std::max(qx, qy), 0.0) + outside - corner;
            const double squareAlpha = coverage(square, pixel);
            if (squareAlpha <= 0.0)
                continue;

            // Night sky: deep navy at the top to a clearer blue below, with a soft glow
            // behind the flake.
            const double t = (1.0 - py) * 0.5;
            const double glow = std::exp(-(px * px + py * py) * 2.2) * 0.35;
            double r = 0.04 + 0.08 * t + glow * 0.45;
            double g = 0.08 + 0.20 * t + glow * 0.60;
            double b = 0.22 + 0.38 * t + glow * 0.80;

            // The arms and a hexagonal ring at the heart.
            const double fx = px / flakeRadius, fy = py / flakeRadius;
            double distance = std::max(hexagon(fx, fy, 0.24), -hexagon(fx, fy, 0.11));
            for (const Stroke& s : strokes)
                distance = std::min(distance, distanceToSegment(fx, fy, s) - s.halfWidth);
            const double flake = coverage(distance * flakeRadius, pixel);
            // Ice white, a touch of blue toward the tips.
            const double radius = std::sqrt(px * px + py * py);
            const double fr = 1.0 - 0.12 * radius, fg = 1.0 - 0.05 * radius, fb = 1.0;
            r += (fr - r) * flake;
            g += (fg - g) * flake;
            b += (fb - b) * flake;

            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = static_cast<uint8_t>(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
            p[1] = static_cast<uint8_t>(std::lround(std::clamp(g, 0.0, 1.0) * 255.0));
            p[2] = static_cast<uint8_t>(std::lround(std::clamp(b, 0.0, 1.0) * 255.0));
            p[3] = static_cast<uint8_t>(std::lround(squareAlpha * 255.0));
        }
    return image;
}
