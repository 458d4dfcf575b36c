// Face: one triangle of a mesh: three vertices and three texture coordinates (both
// pointing into the mesh's storage, not owned), a normal per corner, the face
// normal and a material.
//
// Corners are in file order; OpenGL's counter-clockwise rule makes the front. Until
// the scene is finished the material field carries the modeller's material id (-1:
// none); the finished face points at a submaterial of its mesh's material, or at
// none. Sorting a face list orders by that field as an integer, grouping faces of
// one material.
//
// A mesh holds thousands of faces, so a face is laid out small (192 bytes on a
// 64-bit system, its list element included): the normals are three floats each, read
// as Vector3 copies (const, so that changing a copy does not compile) and written
// through the setters, and the material and the material id share one field.
#pragma once

#include "engine/core/list_object.h"
#include "engine/core/serializable.h"
#include "engine/math/vector3.h"

#include <cstdint>

class Material;
class Vertex;

class Face : public CListObject, public virtual Serializable {
public:
    Face() = default;                       // no vertices, no texture coordinates, material id -1
    Face(Vertex* a, Vertex* b, Vertex* c) : vertices_{a, b, c} {}     // as set(a, b, c)
    Face(const Face& other) = default;      // copies references, normals, key and links
    Face& operator=(const Face& other) = default;
    ~Face() override = default;

    bool greater(const CListObject* other) const override;
    bool less(const CListObject* other) const override;

    // Vertices a, b, c; material id -1, no material, no texture coordinates.
    void set(Vertex* a, Vertex* b, Vertex* c);
    // Face normal := normalise((p1 - p0) x (p2 - p0)); zero for a degenerate face.
    void computeNormal();
    // Adds the face normal to the normal of each of the three vertices (smoothing).
    void addNormalToVertices() const;
    // Corner normal i := the normal of vertex i, for the three corners.
    void takeVertexNormals();

    Vertex* vertex(int corner) const { return vertices_[corner]; }
    void setVertex(int corner, Vertex* v) { vertices_[corner] = v; }
    Vertex* texCoord(int corner) const { return texCoords_[corner]; }
    void setTexCoords(Vertex* a, Vertex* b, Vertex* c);
    bool isComplete() const { return vertices_[0] && vertices_[1] && vertices_[2]; }     // all three vertices set
    bool hasTexCoords() const { return texCoords_[0] && texCoords_[1] && texCoords_[2]; }
    const Vector3 cornerNormal(int corner) const { return cornerNormals_[corner].value(); }
    void setCornerNormal(int corner, const Vector3& n) { cornerNormals_[corner] = PackedVector3(n); }
    void setCornerNormal(int corner, const PackedVector3& n) { cornerNormals_[corner] = n; }
    // Sends corner i to GL inside glBegin/glEnd: its texture coordinate (when asked
    // for and present), its normal and its vertex.
    void emitCorner(int i, bool withTexCoord) const;
    const Vector3 normal() const { return normal_.value(); }
    void setNormal(const Vector3& n) { normal_ = PackedVector3(n); }
    void setNormal(const PackedVector3& n) { normal_ = n; }

    Material* material() const { return holdsId() ? nullptr : reinterpret_cast<Material*>(material_); }
    void setMaterial(Material* m) { material_ = reinterpret_cast<uintptr_t>(m); }
    int materialId() const { return holdsId() ? static_cast<int>(static_cast<intptr_t>(material_) >> 1) : -1; }
    void setMaterialId(int id) { material_ = idField(id); }

private:
    // An id is kept as 2 id + 1: odd, so never a material's (aligned) address, and
    // ordered like the ids.
    static uintptr_t idField(int id) { return static_cast<uintptr_t>(2 * static_cast<intptr_t>(id) + 1); }
    bool holdsId() const { return (material_ & 1u) != 0; }

    uintptr_t material_ = idField(-1);      // a Material* (not owned) or a material id
    Vertex* vertices_[3] = {};
    Vertex* texCoords_[3] = {};
    PackedVector3 normal_;
    PackedVector3 cornerNormals_[3];
};
