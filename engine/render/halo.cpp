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

    // A thousand falling flakes come through here each frame: the turn that makes the
    // quad's normal face the view is worked out in plain floats, without temporary
    // vectors (each would be a list element with its links).
    float axisX = 0.0f, axisY = 0.0f, axisZ = 0.0f;
    float angle = 0.0f;
    if (Vertex* first = static_cast<Vertex*>(vertices().head())) {
        float vx = target.x - eye.x, vy = target.y - eye.y, vz = target.z - eye.z;
        const float viewLength = kmath::sqrtF(vx * vx + vy * vy + vz * vz);
        if (viewLength != 0.0f) {
            vx /= viewLength;
            vy /= viewLength;
            vz /= viewLength;
        }
        const Vector3 n = first->normal().normalized();
        axisX = n.y * vz - n.z * vy;
        axisY = n.z * vx - n.x * vz;
        axisZ = n.x * vy - n.y * vx;
        const float dot = n.z * vz + n.y * vy + n.x * vx;
        const float cosine = std::fmax(-1.0f, std::fmin(1.0f, dot));
        angle = std::acos(cosine) * kmath::kHaloDegreesPerRadian;
        if (kmath::sqrtF(axisX * axisX + axisY * axisY + axisZ * axisZ) < 1e-6f && cosine < 0.0f) {
            // Facing exactly away: half a turn about any axis across the normal.
            const Vector3 across = n.cross(std::fabs(n.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 1, 0));
            axisX = across.x;
            axisY = across.y;
            axisZ = across.z;
        }
    }
    const Vector3& t = translation();
    const Vector3& c = centre();
    const float pivotX = c.x - t.x, pivotY = c.y - t.y, pivotZ = c.z - t.z;
    glTranslatef(t.x, t.y, t.z);
    glTranslatef(pivotX, pivotY, pivotZ);
    if (angle != 0.0f && kmath::sqrtF(axisX * axisX + axisY * axisY + axisZ * axisZ) > 0.0f)
        glRotatef(angle, axisX, axisY, axisZ);
    glTranslatef(-pivotX, -pivotY, -pivotZ);
    drawQuad();
    glPopMatrix();
}

void Halo::drawFacing(const Camera& camera)
{
    drawFacing(camera.eye(), camera.target());
}
