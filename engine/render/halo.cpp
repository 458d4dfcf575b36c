#include "engine/render/halo.h"

#include "engine/math/scalar.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

#include <GL/gl.h>

#include <cmath>

Halo::Halo()
{
    setType(kHalo);
    setBlend(GL_ONE, GL_ONE);
}

bool Halo::greater(const CListObject* other) const
{
    return distance() < static_cast<const Halo*>(other)->distance();
}

bool Halo::less(const CListObject* other) const
{
    return distance() > static_cast<const Halo*>(other)->distance();
}

void Halo::drawQuad()
{
    const Material* m = material();
    Texture* texture = m ? m->texture() : nullptr;
    if (m) {
        const Colour& c = m->colour();
        glColor4f(c.r, c.g, c.b, c.a);
        if (texture && !texture->bind())
            texture = nullptr;
    }
    // A halo without texture must not pick up whatever texture is bound.
    const bool texturing = glIsEnabled(GL_TEXTURE_2D);
    if (!texture && texturing)
        glDisable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces().head(); f; f = faces().nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!face->vertex(0) || !face->vertex(1) || !face->vertex(2))
            continue;
        if (texture) {
            const Colour& c = m->colour();
            glColor4f(c.r, c.g, c.b, c.a);
        }
        for (int i = 0; i < 3; i++)
            face->emitCorner(i, texture != nullptr);
    }
    glEnd();
    if (!texture && texturing)
        glEnable(GL_TEXTURE_2D);
}

void Halo::drawFacing(const Vector3& eye, const Vector3& target)
{
    glBlendFunc(blendSource(), blendDestination());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    Vector3 axis;
    float angle = 0.0f;
    if (Vertex* first = static_cast<Vertex*>(vertices().head())) {
        const Vector3 view = (target - eye).normalize();
        const Vector3 n = first->normal().normalized();
        axis = n.cross(view);
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, n.dot(view)));
        angle = std::acos(cosine) * kmath::kHaloDegreesPerRadian;
        if (axis.length() < 1e-6f && cosine < 0.0f) {
            // Facing exactly away: half a turn about any axis across the normal.
            axis = n.cross(std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
        }
    }
    const Vector3& t = translation();
    const Vector3 pivot = centre() - t;
    glTranslatef(t.x, t.y, t.z);
    glTranslatef(pivot.x, pivot.y, pivot.z);
    if (angle != 0.0f && axis.length() > 0.0f)
        glRotatef(angle, axis.x, axis.y, axis.z);
    glTranslatef(-pivot.x, -pivot.y, -pivot.z);
    drawQuad();
    glPopMatrix();
}

void Halo::drawFacing(const Camera& camera)
{
    drawFacing(camera.eye(), camera.target());
}
