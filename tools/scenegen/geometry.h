// Double-precision vectors, a quaternion and a 3 x 3 rotation for the scene
// generator. The generator works in doubles and rounds only when it writes the
// scene text, so the same sources give the same bytes.
#pragma once

#include <cmath>

namespace scenegen {

constexpr double kPi = 3.14159265358979323846;

inline double radians(double degrees) { return degrees * kPi / 180.0; }
inline double degrees(double radians) { return radians * 180.0 / kPi; }
// Needs lo <= hi. A NaN passes through unchanged, since both comparisons are false.
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
// t is not limited to 0..1, so values outside that range extrapolate beyond a or b.
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
// Gives 0 at e0 and 1 at e1, with zero slope at both ends, so ramps join flat areas without a
// crease. For edges 0 and 10, x = 2.5 gives t = 0.25 and a result of 0.15625. The edges must
// differ because their difference is the divisor; e0 > e1 gives a falling ramp.
inline double smoothstep(double e0, double e1, double x)
{
    const double t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    Vec2() = default;
    Vec2(double x_, double y_) : x(x_), y(y_) {}
    Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
    Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
    Vec2 operator*(double k) const { return {x * k, y * k}; }
    double length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vec3() = default;
    Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(double k) const { return {x * k, y * k, z * k}; }
    Vec3 operator/(double k) const { return {x / k, y / k, z / k}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    // A zero vector comes back as zero rather than NaN, so the result has unit length only when
    // the input was not zero.
    Vec3 normalized() const
    {
        const double l = length();
        return l > 0.0 ? Vec3(x / l, y / l, z / l) : Vec3();
    }
    Vec2 xy() const { return {x, y}; }
};

inline double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. Swapping the arguments flips the sign, and parallel vectors
// give zero, which normalized() leaves at zero.
inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline Vec3 mix(const Vec3& a, const Vec3& b, double t) { return a + (b - a) * t; }
inline Vec3 mul(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Rotation of v about the Z axis by an angle in radians (counter-clockwise seen from above).
inline Vec3 rotateZ(const Vec3& v, double angle)
{
    // A quarter turn has c = 0 and s = 1, so (1, 0, 0) goes to (0, 1, 0); z is never touched.
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Rotation of v about a unit axis through the origin (Rodrigues).
inline Vec3 rotateAxis(const Vec3& v, const Vec3& axis, double angle)
{
    // For v along the axis the cross term vanishes and v * c + v * (1 - c) restores v. That holds
    // only for a unit axis; another length would distort the result.
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1.0 - c));
}

// Columns are the images of the local x, y and z axes.
struct Mat3 {
    Vec3 c0{1, 0, 0};
    Vec3 c1{0, 1, 0};
    Vec3 c2{0, 0, 1};

    Vec3 apply(const Vec3& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
    double at(int row, int column) const
    {
        // There is no range check: any column other than 0 or 1 reads c2, and any row other than 0
        // or 1 reads z.
        const Vec3& c = column == 0 ? c0 : column == 1 ? c1 : c2;
        return row == 0 ? c.x : row == 1 ? c.y : c.z;
    }
};

// x, y, z hold the axis times the sine of half the angle and w the cosine; the default is no
// rotation.
struct Quat {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;

    // Equals the inverse only while the quaternion has unit length.
    Quat conjugate() const { return {-x, -y, -z, w}; }
    // Order matters: a * b turns by b first and then by a, as with matrices acting on column
    // vectors.
    Quat operator*(const Quat& b) const
    {
        return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
                w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
    }
    static Quat fromAxisAngle(const Vec3& axis, double angle)
    {
        // The axis may have any length except zero. A quarter turn about z gives (0, 0, 0.7071,
        // 0.7071).
        const Vec3 a = axis.normalized();
        const double s = std::sin(angle * 0.5);
        return {a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5)};
    }
    // The rotation whose matrix is m (a proper rotation).
    static Quat fromMatrix(const Mat3& m)
    {
        Quat q;
        const double trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2);
        // The trace equals 4w² - 1, so a positive one means w is above 0.5 and s, which is 4w, is
        // a safe size to divide by. A quarter turn about z has trace 1, s = 2.828, and w = z =
        // 0.7071.
        if (trace > 0.0) {
            const double s = std::sqrt(trace + 1.0) * 2.0;
            q.w = 0.25 * s;
            q.x = (m.at(2, 1) - m.at(1, 2)) / s;
            q.y = (m.at(0, 2) - m.at(2, 0)) / s;
            q.z = (m.at(1, 0) - m.at(0, 1)) / s;
        } else if (m.at(0, 0) > m.at(1, 1) && m.at(0, 0) > m.at(2, 2)) {
            // Near a half turn w approaches zero, so the largest diagonal element picks the
            // largest of x, y and z as the divisor instead. A half turn about x has diagonal (1,
            // -1, -1), giving s = 4 and x = 1.
            const double s = std::sqrt(1.0 + m.at(0, 0) - m.at(1, 1) - m.at(2, 2)) * 2.0;
            q.w = (m.at(2, 1) - m.at(1, 2)) / s;
            q.x = 0.25 * s;
            q.y = (m.at(0, 1) + m.at(1, 0)) / s;
            q.z = (m.at(0, 2) + m.at(2, 0)) / s;
        } else if (m.at(1, 1) > m.at(2, 2)) {
            const double s = std::sqrt(1.0 + m.at(1, 1) - m.at(0, 0) - m.at(2, 2)) * 2.0;
            q.w = (m.at(0, 2) - m.at(2, 0)) / s;
            q.x = (m.at(0, 1) + m.at(1, 0)) / s;
            q.y = 0.25 * s;
            q.z = (m.at(1, 2) + m.at(2, 1)) / s;
        } else {
            const double s = std::sqrt(1.0 + m.at(2, 2) - m.at(0, 0) - m.at(1, 1)) * 2.0;
            q.w = (m.at(1, 0) - m.at(0, 1)) / s;
            q.x = (m.at(0, 2) + m.at(2, 0)) / s;
            q.y = (m.at(1, 2) + m.at(2, 1)) / s;
            q.z = 0.25 * s;
        }
        // Takes out the small length error left by rounding in the matrix.
        const double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        return {q.x / l, q.y / l, q.z / l, q.w / l};
    }
    // Axis (unit) and angle in radians, the angle in [0, pi]; (0, 0, 1) and 0 for no rotation.
    void toAxisAngle(Vec3& axis, double& angle) const
    {
        Quat q = *this;
        // q and -q are the same rotation; taking the one with w >= 0 keeps the angle at or below
        // pi. A 270 degree turn about z comes out as 90 degrees about -z.
        if (q.w < 0.0)
            q = {-q.x, -q.y, -q.z, -q.w};
        const double s = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        if (s < 1e-12) {
            axis = {0.0, 0.0, 1.0};
            angle = 0.0;
            return;
        }
        axis = {q.x / s, q.y / s, q.z / s};
        // atan2 depends only on the ratio of s to w, and stays accurate for small angles, where an
        // arccosine of w would lose digits.
        angle = 2.0 * std::atan2(s, q.w);
    }
};

}  // namespace scenegen
