// Mesh drawing: the transform and children, the state of the faces' sides, the three
// passes over the faces (lit, lightmap, and the two combined on one texture unit
// pair) and their recording into display lists.
#include "engine/render/mesh.h"

#include "engine/platform/gl_check.h"
#include "engine/platform/gl_extensions.h"
#include "engine/render/face_walker.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

#include <GL/gl.h>

namespace {

constexpr int kRecordedFlags = Mesh::kLightmapping | Mesh::kDynamicLighting | Mesh::kFrontFaces |
                               Mesh::kBackFaces | Mesh::kCullByBoundingVolume;

// Texture unit selection; without GL_ARB_multitexture only unit 0 exists.
void selectUnit(GLenum unit)
{
    if (glActiveTextureARB)
        glActiveTextureARB(unit);
}

bool multitextureReady()
{
    return glActiveTextureARB && glMultiTexCoord2fARB;
}

bool combinedPassAllowed = true;

// Whether the context's texture environment can add the lightmap's product to the lit
// colour on unit 1 (asked once a process: the extension string is kept for it).
bool driverCombines()
{
    static int offered = -1;
    if (offered == -1) {
        const char* extensions = glExtensions();
        if (!extensions)
            return false;
        offered = textureUnitCount() >= 2 && extensionPresent(extensions, "GL_ARB_texture_env_combine") &&
                  extensionPresent(extensions, "GL_ATI_texture_env_combine3") &&
                  extensionPresent(extensions, "GL_ARB_texture_env_crossbar");
    }
    return offered == 1;
}

void enableTexturing(bool on)
{
    if (on)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
}

bool hasTexture(const Material* material)
{
    return material && material->texture();
}

// [SECTION] Material steps: what each pass sets up when the faces' material changes

// Lit pass: texturing as the material has it, then its colours (none for no material).
void applyLit(const Material* material)
{
    enableTexturing(hasTexture(material));
    if (material)
        material->apply();
}

// Lightmap pass: unit 0 takes the material's texture (or none) and its colour.
void applyLightmapBase(const Material* material)
{
    selectUnit(GL_TEXTURE0_ARB);
    enableTexturing(hasTexture(material));
    if (!material)
        return;
    if (hasTexture(material))
        material->texture()->bind();
    const Colour& c = material->colour();
    glColor4f(c.r, c.g, c.b, c.a);
}

// Combined pass: unit 0 modulates the lit colour with the material's texture (or
// passes the lit colour on without one); unit 1 adds the base times the lightmap: the
// base is unit 0's texture, or the material's colour without one, times its alpha, as
// the lightmap pass's blend weighs it. Leaves unit 0 selected.
void applyCombinedBase(const Material* material)
{
    selectUnit(GL_TEXTURE1_ARB);
    if (hasTexture(material)) {
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE0_ARB);
    } else {
        const Colour c = material ? material->colour() : Colour(1, 1, 1, 1);
        const GLfloat base[4] = {c.r * c.a, c.g * c.a, c.b * c.a, 1.0f};
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, base);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_CONSTANT_ARB);
    }
    selectUnit(GL_TEXTURE0_ARB);
    enableTexturing(hasTexture(material));
    if (material)
        material->apply();
}

// [SECTION] Corner steps

// Lit pass: unit 0's coordinate where the material is textured, the normal, the vertex.
void emitLitCorner(const Face& face, int corner, bool cornerTextures)
{
    face.emitCorner(corner, cornerTextures);
}

// Lightmap passes: unit 0's coordinate where the material is textured, always unit
// 1's (the same), the normal where the pass is lit, the vertex.
template <bool kWithNormal>
void emitTwoUnitCorner(const Face& face, int corner, bool cornerTextures)
{
    if (const Vertex* t = face.texCoord(corner)) {
        if (cornerTextures)
            glMultiTexCoord2fARB(GL_TEXTURE0_ARB, t->x, t->y);
        glMultiTexCoord2fARB(GL_TEXTURE1_ARB, t->x, t->y);
    }
    if (kWithNormal) {
        const Vector3& n = face.cornerNormal(corner);
        glNormal3f(n.x, n.y, n.z);
    }
    const Vertex* v = face.vertex(corner);
    glVertex3f(v->x, v->y, v->z);
}

}  // namespace

// [SECTION] Flags and compilation

void Mesh::setFlag(int bits, bool on)
{
    const int old = flags_;
    if (on)
        flags_ |= bits;
    else
        flags_ &= ~bits;
    if (compiled_ && flags_ != old)
        compile();
}

void Mesh::compile()
{
    compiled_ = false;
    for (unsigned& list : displayLists_) {
        if (list == 0)
            list = glGenLists(1);
        if (list == 0)
            return;     // no GL context: stay in immediate mode
    }
    const bool rotationInUse = rotationInUse_;
    const Vector3 translation = translation_;
    const int flags = flags_;
    const bool drawChildren = drawChildren_;
    const bool shown = shown_;
    const bool visible = visible_;
    rotationInUse_ = false;
    translation_ = Vector3();
    drawChildren_ = false;
    flags_ &= kRecordedFlags;
    // The recording holds the geometry whatever this frame's visibility was.
    shown_ = true;
    visible_ = true;

    for (int pass = kOpaquePass; pass < kPassCount; pass++) {
        GL_CALL(glNewList(displayLists_[pass], GL_COMPILE));
        draw(pass);
        GL_CALL(glEndList());
    }

    rotationInUse_ = rotationInUse;
    translation_ = translation;
    flags_ = flags;
    drawChildren_ = drawChildren;
    shown_ = shown;
    visible_ = visible;
    compiled_ = true;
}

void Mesh::allowCombinedPass(bool allowed)
{
    combinedPassAllowed = allowed;
}

bool Mesh::combinedPassAvailable()
{
    return combinedPassAllowed && multitextureReady() && driverCombines();
}

// [SECTION] Drawing

// Texture unit 0's matrix follows the materials a drawing applies: a material's UV
// transform is loaded with it, and identity comes back with the next material
// without one and when the mesh's faces are done. Materials without transform
// (every material unless a loader gave it one) issue no call. Unit 0 must be the
// active unit at each call.
class Mesh::UvMatrix {
public:
    void follow(const Material* material)
    {
        if (material && material->texture() && !material->uvTransform().isIdentity()) {
            float m[16];
            material->uvTransform().textureMatrix(m);
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(m);
            glMatrixMode(GL_MODELVIEW);
            loaded_ = true;
        } else {
            reset();
        }
    }
    void reset()
    {
        if (!loaded_)
            return;
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        loaded_ = false;
    }

private:
    bool loaded_ = false;
};

void Mesh::draw(int pass)
{
    pass = pass == kOpaquePass ? kOpaquePass : kTransparentPass;
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(translation_.x, translation_.y, translation_.z);
    if (rotationInUse_) {
        const SceneNode* up = parent();
        if (up)
            glRotatef(-up->restAngle(), up->restAxis().x, up->restAxis().y, up->restAxis().z);
        glMultMatrixf(rotation_.m);
        if (up)
            glRotatef(up->restAngle(), up->restAxis().x, up->restAxis().y, up->restAxis().z);
    }
    if (drawChildren_) {
        for (CListObject* c = children_.head(); c; c = children_.nextOf(c)) {
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            static_cast<Mesh*>(c)->draw(pass);
            glMatrixMode(GL_MODELVIEW);
            glPopMatrix();
        }
    }
    if (!shown_ || !visible_)
        return;
    drawOwnFaces(pass);
}

void Mesh::drawOwnFaces(int pass)
{
    const ObjectList& faces = passFaces(pass);
    const int faceBits = flags_ | (material_ ? material_->faceSelection() : 0);
    UvMatrix uvMatrix;
    if (compiled_) {
        glCallList(displayLists_[pass]);
        if (!(faceBits & (kFrontFaces | kBackFaces)))
            return;
    } else {
        enableTexturing(hasTexture(material_));
        if (!cullSides(faceBits))
            return;
        const bool lightmapped =
            (flags_ & kLightmapping) && lightmap_.hasImage() && multitextureReady() && lightmap_.upload();
        if ((flags_ & kDynamicLighting) && lightmapped && pass == kOpaquePass && combinedPassAvailable()) {
            drawCombinedPass(faces, uvMatrix);
        } else {
            if (flags_ & kDynamicLighting)
                drawLitPass(faces, uvMatrix);
            if (lightmapped)
                drawLightmapPass(faces, uvMatrix);
        }
    }
    selectUnit(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    selectUnit(GL_TEXTURE0_ARB);
    uvMatrix.reset();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    drawOverlays(faces);
}

bool Mesh::cullSides(int faceBits)
{
    const bool front = faceBits & kFrontFaces;
    const bool back = faceBits & kBackFaces;
    if (!front && !back)
        return false;
    if (front && back) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(front ? GL_BACK : GL_FRONT);
    }
    return true;
}

// [SECTION] The passes: each its set-up and one walk over the faces with its steps

void Mesh::drawLitPass(const ObjectList& faces, UvMatrix& uvMatrix)
{
    glEnable(GL_LIGHTING);
    if (material_) {
        selectUnit(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        selectUnit(GL_TEXTURE0_ARB);
        enableTexturing(hasTexture(material_));
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        material_->apply();
        uvMatrix.follow(material_);
    }
    walkPassFaces(
        faces, material_,
        [&uvMatrix](const Material* m) {
            applyLit(m);
            uvMatrix.follow(m);
        },
        emitLitCorner);
}

void Mesh::drawLightmapPass(const ObjectList& faces, UvMatrix& uvMatrix)
{
    glDisable(GL_LIGHTING);
    if (flags_ & kDynamicLighting)
        glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (material_) {
        // A material without a texture shows its colour: unit 0 off, or it would
        // replace the colour with whatever texture was bound last.
        const bool textured = hasTexture(material_);
        selectUnit(GL_TEXTURE0_ARB);
        enableTexturing(textured);
        if (textured)
            material_->texture()->bind();
        uvMatrix.follow(material_);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const Colour& c = material_->colour();
        glColor4f(c.r, c.g, c.b, c.a);
    }
    selectUnit(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    lightmap_.bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    walkPassFaces(
        faces, material_,
        [&uvMatrix](const Material* m) {
            applyLightmapBase(m);
            uvMatrix.follow(m);
        },
        emitTwoUnitCorner<false>);
}

void Mesh::drawCombinedPass(const ObjectList& faces, UvMatrix& uvMatrix)
{
    glEnable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    selectUnit(GL_TEXTURE1_ARB);
    glEnable(GL_TEXTURE_2D);
    lightmap_.bind();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE_ADD_ATI);    // source 0 x source 2 + source 1
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
    selectUnit(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    applyCombinedBase(material_);
    uvMatrix.follow(material_);

    walkPassFaces(
        faces, material_,
        [&uvMatrix](const Material* m) {
            applyCombinedBase(m);
            uvMatrix.follow(m);
        },
        emitTwoUnitCorner<true>);
}
