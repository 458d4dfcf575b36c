// Face: one triangle of a mesh: three vertices and three texture coordinates (both
// pointing into the mesh's storage, not owned), a normal per corner, the face
// normal and a material.
//
// Corners are in file order; OpenGL's counter-clockwise rule makes the front. Until
// the scene is finished the face carries the modeller's material id (-1: none); the
// finished face points at a submaterial of its mesh's material, or at none. Sorting
// a face list orders by material id, grouping faces of one material.
#pragma once

#include "engine/core/list_object.h"
#include "engine/core/serializable.h"
#include "engine/math/vector3.h"

class Material;
class Vertex;

class Face : public CListObject, public virtual Serializable {
public:
    Face() = default;
    Face(const Face& other) = default;      // copies references, vectors, key and links
    Face& operator=(const Face& other) = default;
    ~Face() override = default;

    bool greater(const CListObject* other) const override;
    bool less(const CListObject* other) const override;

    // Vertices a, b, c; material id -1, no material, no texture coordinates.
    void set(Vertex* a, Vertex* b, Vertex* c);
    // Face normal := normalise((p1 - p0) x (p2 - p0)); zero for a degenerate face.
    void computeNormal();

    Vertex* vertex(int corner) const { return vertices_[corner]; }
    void setVertex(int corner, Vertex* v) { vertices_[corner] = v; }
    Vertex* texCoord(int corner) const { return texCoords_[corner]; }
    void setTexCoord(int corner, Vertex* t) { texCoords_[corner] = t; }
    void setTexCoords(Vertex* a, Vertex* b, Vertex* c);
    bool hasTexCoords() const { return texCoords_[0] && texCoords_[1] && texCoords_[2]; }
    const Vector3& cornerNormal(int corner) const { return cornerNormals_[corner]; }
    Vector3& cornerNormal(int corner) { return cornerNormals_[corner]; }
    void setCornerNormal(int corner, const Vector3& n) { cornerNormals_[corner] = n; }
    // Sends corner i to GL inside glBegin/glEnd: its texture coordinate (when asked
    // for and present), its normal and its vertex.
    void emitCorner(int i, bool withTexCoord) const;
    const Vector3& normal() const { return normal_; }
    void setNormal(const Vector3& n) { normal_ = n; }

    Material* material() const { return material_; }
    void setMaterial(Material* m) { material_ = m; }
    int materialId() const { return materialId_; }          // -1 when the file gave none
    void setMaterialId(int id) { materialId_ = id; }

private:
    Material* material_ = nullptr;      // not owned
    int materialId_ = -1;
    Vector3 normal_;
    Vector3 cornerNormals_[3];
    Vertex* vertices_[3] = {};
    Vertex* texCoords_[3] = {};
};
