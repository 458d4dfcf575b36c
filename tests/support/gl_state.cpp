#include "support/gl_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

namespace testing_support {

namespace {

void addEnable(GlStateSnapshot& s, const char* name, GLenum cap)
{
    s.items.push_back({name, {glIsEnabled(cap) ? 1.0f : 0.0f}});
}

void addFloats(GlStateSnapshot& s, const char* name, GLenum what, int count)
{
    std::vector<float> values(16, 0.0f);
    glGetFloatv(what, values.data());
    values.resize(count);
    s.items.push_back({name, values});
}

void addInts(GlStateSnapshot& s, const char* name, GLenum what, int count)
{
    std::vector<GLint> values(16, 0);
    glGetIntegerv(what, values.data());
    std::vector<float> asFloats(values.begin(), values.begin() + count);
    s.items.push_back({name, asFloats});
}

std::string text(const std::vector<float>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); i++) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%g", i ? " " : "", values[i]);
        out += number;
    }
    return out;
}

}  // namespace

GlStateSnapshot GlStateSnapshot::read()
{
    GlStateSnapshot s;
#define KELVANE_ENABLE(cap) addEnable(s, #cap, cap)
    KELVANE_ENABLE(GL_TEXTURE_2D);
    KELVANE_ENABLE(GL_DEPTH_TEST);
    KELVANE_ENABLE(GL_CULL_FACE);
    KELVANE_ENABLE(GL_LIGHTING);
    KELVANE_ENABLE(GL_LIGHT0);
    KELVANE_ENABLE(GL_BLEND);
    KELVANE_ENABLE(GL_ALPHA_TEST);
    KELVANE_ENABLE(GL_FOG);
    KELVANE_ENABLE(GL_COLOR_MATERIAL);
    KELVANE_ENABLE(GL_NORMALIZE);
    KELVANE_ENABLE(GL_SCISSOR_TEST);
#undef KELVANE_ENABLE
    addInts(s, "GL_MATRIX_MODE", GL_MATRIX_MODE, 1);
    addInts(s, "GL_MODELVIEW_STACK_DEPTH", GL_MODELVIEW_STACK_DEPTH, 1);
    addInts(s, "GL_PROJECTION_STACK_DEPTH", GL_PROJECTION_STACK_DEPTH, 1);
    addInts(s, "GL_ATTRIB_STACK_DEPTH", GL_ATTRIB_STACK_DEPTH, 1);
    addFloats(s, "GL_MODELVIEW_MATRIX", GL_MODELVIEW_MATRIX, 16);
    addFloats(s, "GL_PROJECTION_MATRIX", GL_PROJECTION_MATRIX, 16);
    addInts(s, "GL_BLEND_SRC", GL_BLEND_SRC, 1);
    addInts(s, "GL_BLEND_DST", GL_BLEND_DST, 1);
    addInts(s, "GL_DEPTH_FUNC", GL_DEPTH_FUNC, 1);
    addInts(s, "GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK, 1);
    addInts(s, "GL_CULL_FACE_MODE", GL_CULL_FACE_MODE, 1);
    addInts(s, "GL_POLYGON_MODE", GL_POLYGON_MODE, 2);
    addInts(s, "GL_LIST_BASE", GL_LIST_BASE, 1);
    addInts(s, "GL_ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE, 1);
    addInts(s, "GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D, 1);
    addFloats(s, "GL_CURRENT_COLOR", GL_CURRENT_COLOR, 4);
    addFloats(s, "GL_CURRENT_RASTER_POSITION", GL_CURRENT_RASTER_POSITION, 4);
    addFloats(s, "GL_LINE_WIDTH", GL_LINE_WIDTH, 1);
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    s.items.push_back({"GL_TEXTURE_ENV_MODE", {static_cast<float>(envMode)}});
    s.items.push_back({"glGetError", {static_cast<float>(glGetError())}});
    return s;
}

std::vector<std::string> GlStateSnapshot::differences(const GlStateSnapshot& after) const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < items.size() && i < after.items.size(); i++)
        if (items[i].values != after.items[i].values)
            out.push_back(std::string(items[i].name) + ": " + text(items[i].values) + " -> " +
                          text(after.items[i].values));
    return out;
}

void setUnusualGlState()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -0.75, 0.75, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.0f, -2.0f, -40.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_LEQUAL);
    glListBase(77);
    glColor4f(0.25f, 0.5f, 0.75f, 0.125f);
    glRasterPos3f(0.5f, 0.25f, -2.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

std::string glStateChangedBy(const std::function<void()>& draw)
{
    setUnusualGlState();
    const GlStateSnapshot before = GlStateSnapshot::read();
    draw();
    std::string out;
    for (const std::string& line : before.differences(GlStateSnapshot::read()))
        out += line + "\n";
    return out;
}

}  // namespace testing_support
