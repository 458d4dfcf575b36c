// Vector4: four floats x, y, z, w for homogeneous coordinates, rotation keys and
// rest rotations (axis x, y, z with an angle in w). Base of Quaternion.
//
// Saved as the four floats x, y, z, w.
#pragma once

#include "engine/core/serializable.h"
#include "engine/math/vector3.h"

class Matrix4;

class Vector4 : public virtual Serializable {
public:
    Vector4() = default;                          // (0, 0, 0, 0)
    Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    explicit Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    Vector4(const Vector4& other) = default;
    Vector4& operator=(const Vector4& other)
    {
        x = other.x;
        y = other.y;
        z = other.z;
        w = other.w;
        return *this;
    }
    ~Vector4() override = default;

    float dot(const Vector4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
    // Row vector times matrix: r[j] = sum over i of v[i] * m[i][j].
    Vector4 timesMatrix(const Matrix4& m) const;
    Vector3 xyz() const { return Vector3(x, y, z); }

    float operator[](int i) const { return (&x)[i]; }
    float& operator[](int i) { return (&x)[i]; }

    void save(FileStream& stream, int mode) const override;
    void load(FileStream& stream, int mode) override;

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
