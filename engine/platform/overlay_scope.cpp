#include "engine/platform/overlay_scope.h"

#include <GL/gl.h>

OverlayScope::OverlayScope(unsigned setup) : setup_(setup)
{
    GLbitfield saved = GL_ENABLE_BIT | GL_CURRENT_BIT;
    if (setup & kBlend)
        saved |= GL_COLOR_BUFFER_BIT;
    if (setup & kListBase)
        saved |= GL_LIST_BIT;
    if (setup & kFilled)
        saved |= GL_POLYGON_BIT;
    if (setup & kScreenMatrices) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        if (setup & kFrontDepth)
            glTranslatef(0.0f, 0.0f, -1.0f);
    }
    glPushAttrib(saved);
    if (setup & kNoTexture)
        glDisable(GL_TEXTURE_2D);
    if (setup & kNoDepthTest)
        glDisable(GL_DEPTH_TEST);
    if (setup & kNoCulling)
        glDisable(GL_CULL_FACE);
    if (setup & kNoLighting)
        glDisable(GL_LIGHTING);
    if (setup & kNoFog)
        glDisable(GL_FOG);
    if (setup & kFilled)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (setup & kBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

OverlayScope::~OverlayScope()
{
    glPopAttrib();
    if (setup_ & kScreenMatrices) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}
