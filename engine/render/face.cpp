#include "engine/render/face.h"

#include "engine/render/vertex.h"

#include <GL/gl.h>

bool Face::greater(const CListObject* other) const
{
    return materialId_ > static_cast<const Face*>(other)->materialId_;
}

bool Face::less(const CListObject* other) const
{
    return materialId_ < static_cast<const Face*>(other)->materialId_;
}

void Face::set(Vertex* a, Vertex* b, Vertex* c)
{
    vertices_[0] = a;
    vertices_[1] = b;
    vertices_[2] = c;
    texCoords_[0] = texCoords_[1] = texCoords_[2] = nullptr;
    material_ = nullptr;
    materialId_ = -1;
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
    // (v1 - v0) x (v2 - v0), normalised; in plain floats (a temporary vector is a
    // list element with its links, and this runs for every face of a deforming body).
    const Vector3& p0 = *vertices_[0];
    const Vector3& p1 = *vertices_[1];
    const Vector3& p2 = *vertices_[2];
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    normal_.x = ay * bz - az * by;
    normal_.y = az * bx - ax * bz;
    normal_.z = ax * by - ay * bx;
    normal_.normalize();
}

void Face::emitCorner(int i, bool withTexCoord) const
{
    const Vertex* t = texCoord(i);
    if (withTexCoord && t)
        glTexCoord2f(t->x, t->y);
    const Vector3& n = cornerNormal(i);
    glNormal3f(n.x, n.y, n.z);
    const Vertex* v = vertex(i);
    glVertex3f(v->x, v->y, v->z);
}
