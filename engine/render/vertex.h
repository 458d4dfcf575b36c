// Vertex: a mesh corner position (x, y, z of its Vector3 base) with a rest copy of
// that position and a normal.
//
// Deforming effects write the position and read the rest position; the normal is
// the smoothing accumulator of Mesh::computeNormals. Texture coordinates are
// Vertex objects too, with x = u, y = v, z = w (w is not drawn).
//
// A mesh holds thousands of vertices, so the rest position and the normal are kept
// as three floats each (128 bytes a vertex on a 64-bit system, its list element
// included). They are read as Vector3 copies, const so that changing a copy is a
// compile error rather than a change that goes nowhere, and written through the
// setters.
#pragma once

#include "engine/math/vector3.h"

class Vertex : public Vector3 {
public:
    Vertex() = default;                     // position, rest position and normal (0, 0, 0)
    Vertex(float x, float y, float z) : Vector3(x, y, z), rest_(x, y, z) {}
    explicit Vertex(const Vector3& p) : Vertex(p.x, p.y, p.z) {}
    Vertex(const Vertex& other) = default;
    Vertex& operator=(const Vertex& other)       // value only, like Vector3
    {
        Vector3::operator=(other);
        rest_ = other.rest_;
        normal_ = other.normal_;
        return *this;
    }
    ~Vertex() override = default;

    // Position and rest position both become p; the normal is kept.
    void reset(const Vector3& p)
    {
        Vector3::operator=(p);
        rest_ = PackedVector3(p);
    }

    const Vector3 restPosition() const { return rest_.value(); }
    void setRestPosition(const Vector3& p) { rest_ = PackedVector3(p); }
    const Vector3 normal() const { return normal_.value(); }
    void setNormal(const Vector3& n) { normal_ = PackedVector3(n); }
    const PackedVector3& packedNormal() const { return normal_; }
    // The smoothing sum: adds n to the normal, then normalizeNormal() divides it by
    // its length (a zero sum stays zero).
    void addToNormal(const PackedVector3& n) { normal_ += n; }
    void normalizeNormal() { normal_.normalize(); }

private:
    PackedVector3 rest_;
    PackedVector3 normal_;
};
