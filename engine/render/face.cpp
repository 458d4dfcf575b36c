#include "engine/render/face.h"

#include "engine/render/vertex.h"

#include <GL/gl.h>

bool Face::greater(const CListObject* other) const
{
    return static_cast<intptr_t>(material_) > static_cast<intptr_t>(static_cast<const Face*>(other)->material_);
}

bool Face::less(const CListObject* other) const
{
    return static_cast<intptr_t>(material_) < static_cast<intptr_t>(static_cast<const Face*>(other)->material_);
}

void Face::set(Vertex* a, Vertex* b, Vertex* c)
{
    vertices_[0] = a;
    vertices_[1] = b;
    vertices_[2] = c;
    texCoords_[0] = texCoords_[1] = texCoords_[2] = nullptr;
    material_ = idField(-1);
}

void Face::setTexCoords(Vertex* a, Vertex* b, Vertex* c)
{
    texCoords_[0] = a;
    texCoords_[1] = b;
    texCoords_[2] = c;
}

void Face::computeNormal()
{
    if (!vertices_[0] || !vertices_[1] || !vertices_[2])
        return;
    const Vector3& p0 = *vertices_[0];
    const Vector3& p1 = *vertices_[1];
    const Vector3& p2 = *vertices_[2];
    // (p1 - p0) x (p2 - p0), as Vector3::cross forms it, without temporaries.
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    normal_ = PackedVector3(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
    normal_.normalize();
}

void Face::addNormalToVertices() const
{
    for (Vertex* v : vertices_) {
        if (v)
            v->addToNormal(normal_);
    }
}

void Face::takeVertexNormals()
{
    for (int i = 0; i < 3; i++) {
        if (vertices_[i])
            cornerNormals_[i] = vertices_[i]->packedNormal();
    }
}

void Face::emitCorner(int i, bool withTexCoord) const
{
    const Vertex* t = texCoords_[i];
    if (withTexCoord && t)
        glTexCoord2f(t->x, t->y);
    const PackedVector3& n = cornerNormals_[i];
    glNormal3f(n.x, n.y, n.z);
    const Vertex* v = vertices_[i];
    glVertex3f(v->x, v->y, v->z);
}
