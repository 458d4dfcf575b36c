// Vector3: the engine's three-float value type for positions, directions, normals,
// texture coordinates and screen positions.
//
// A Vector3 is also a list element (CListObject), so vertices and texture
// coordinates can sit in object lists, and it saves itself as three floats.
// Copy construction copies the list key and links with the value; assignment copies
// only x, y and z, so an element keeps its place in its lists when a value is
// assigned to it. x, y, z are contiguous, ready for glVertex3fv and friends.
#pragma once

#include "engine/core/list_object.h"
#include "engine/core/serializable.h"
#include "engine/math/matrix3.h"
#include "engine/math/scalar.h"

class Colour;
class Vector4;

class Vector3 : public CListObject, public virtual Serializable {
public:
    Vector3() = default;
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    Vector3(const Vector3& other) = default;            // key and links too
    Vector3& operator=(const Vector3& other)             // value only
    {
        x = other.x;
        y = other.y;
        z = other.z;
        return *this;
    }
    ~Vector3() override = default;

    Vector3 operator+(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 operator-(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3& operator+=(const Vector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    // Exact float comparison, no tolerance.
    bool operator==(const Vector3& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const Vector3& b) const { return !(*this == b); }

    // Summed z, y, x in that order.
    float dot(const Vector3& b) const { return z * b.z + y * b.y + x * b.x; }
    // Right-handed this x b.
    Vector3 cross(const Vector3& b) const
    {
        return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    float length() const { return kmath::sqrtF(x * x + y * y + z * z); }
    // Divides by the length; a zero vector stays unchanged.
    Vector3& normalize()
    {
        kmath::normalize3(x, y, z);
        return *this;
    }
    Vector3 normalized() const { return Vector3(*this).normalize(); }

    // x*a + y*b + z*c for the matrix built from a, b, c.
    Vector3 transform(const Matrix3& m) const
    {
        return Vector3(m.m[0] * x + m.m[3] * y + m.m[6] * z, m.m[1] * x + m.m[4] * y + m.m[7] * z,
                       m.m[2] * x + m.m[5] * y + m.m[8] * z);
    }

    void assignFirstThree(const Colour& c);      // r, g, b
    void assignFirstThree(const Vector4& v);     // x, y, z

    // Turns the point about the line through origin with direction axis by angle
    // radians, counter-clockwise looking from the tip of axis towards origin.
    // A point on the axis stays where it is, and so does any point for a zero axis.
    Vector3& rotateAround(const Vector3& origin, const Vector3& axis, float angle);

    void save(FileStream& stream, int mode) const override;    // x, y, z floats
    void load(FileStream& stream, int mode) override;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The value of a Vector3 held inside an object that is never listed itself (a
// vertex's rest position and normal, a face's normals): three floats, without the
// list element's key and links, which would take 92 of a Vector3's 104 bytes.
struct PackedVector3 {
    PackedVector3() = default;
    PackedVector3(float x, float y, float z) : x(x), y(y), z(z) {}
    explicit PackedVector3(const Vector3& v) : x(v.x), y(v.y), z(v.z) {}

    Vector3 value() const { return Vector3(x, y, z); }
    PackedVector3& operator+=(const PackedVector3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    // As Vector3::normalize: a zero vector stays unchanged.
    void normalize() { kmath::normalize3(x, y, z); }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Matrix3::Matrix3(const Vector3& a, const Vector3& b, const Vector3& c)
    : m{a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z}
{
}
