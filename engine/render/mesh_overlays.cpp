// Mesh overlays: the drawing aids the console switches on (normals, the bounding
// volume, the pivot axes), drawn after the faces without lighting or texturing.
#include "engine/render/mesh.h"

#include "engine/platform/reference_axes.h"

#include <GL/gl.h>

void Mesh::drawBoundingVolume() const
{
    if (!boundingVolume_)
        return;
    const ObjectList& faces = boundingVolume_->faces();
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!face->isComplete())
            continue;
        for (int i = 0; i < 3; i++)
            glVertex3f(face->vertex(i)->x, face->vertex(i)->y, face->vertex(i)->z);
    }
    glEnd();
}

void Mesh::drawOverlays(const ObjectList& faces)
{
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    if (flags_ & kShowNormals) {
        glBegin(GL_LINES);
        for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
            const Face* face = static_cast<const Face*>(f);
            if (!face->isComplete())
                continue;
            for (int i = 0; i < 3; i++) {
                const Vector3& n = face->cornerNormal(i);
                if ((i >= 1 && n == face->cornerNormal(0)) || (i == 2 && n == face->cornerNormal(1)))
                    continue;
                const Vertex& v = *face->vertex(i);
                const Vector3 tip = v + n * kNormalLength;
                glColor4f(0, 0, 0, 1);
                glVertex3f(v.x, v.y, v.z);
                glColor4f(1, 1, 1, 1);
                glVertex3f(tip.x, tip.y, tip.z);
            }
        }
        glEnd();
    }
    if ((flags_ & kShowBoundingVolume) && (flags_ & kCullByBoundingVolume) && boundingVolume_) {
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 0.65f);
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(GL_FRONT, GL_LINE);
        drawBoundingVolume();
        glPopAttrib();
        glEnable(GL_LIGHTING);
        glEnable(GL_TEXTURE_2D);
    }
    if (flags_ & kShowPivot) {
        const Vector3 axis = restAxis();
        glRotatef(-restAngle(), axis.x, axis.y, axis.z);
        drawReferenceAxes(kPivotLength);
    }
    glPopAttrib();
}
