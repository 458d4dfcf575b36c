#include "engine/render/mesh.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/math/scalar.h"
#include "engine/platform/gl_extensions.h"
#include "engine/platform/reference_axes.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

#include <GL/gl.h>

#include <algorithm>
#include <new>
#include <vector>
#include <unordered_map>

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

bool complete(const Face* face)
{
    return face->vertex(0) && face->vertex(1) && face->vertex(2);
}

// Smallest number of bytes that holds every index 0 .. count - 1.
int widthCode(int count)
{
    if (count <= 256)
        return 1;
    if (count <= 65536)
        return 2;
    if (count <= Mesh::kMaxStorage)
        return 3;
    throw CError("Write error");
}

// Count from a record: 0 .. limit, else the file is broken.
int checkedCount(int count, int limit)
{
    if (count < 0 || count > limit)
        throw CError("Read error");
    return count;
}

}  // namespace

Mesh::Mesh() : blendSource_(GL_SRC_ALPHA), blendDestination_(GL_ONE_MINUS_SRC_ALPHA)
{
    setRotationKeyFlag(true);
    children_.setLinkSlot(kTreeSlot);
    faces_.setLinkSlot(kFacesSlot);
    opaqueFaces_.setLinkSlot(kOpaqueSlot);
    transparentFaces_.setLinkSlot(kTransparentSlot);
}

Mesh::~Mesh()
{
    for (unsigned& list : displayLists_) {
        if (list != 0)
            glDeleteLists(list, 1);
        list = 0;
    }
    if (ownsGeometry_)
        delete boundingVolume_;
    boundingVolume_ = nullptr;
}

// [SECTION] Node hooks

void Mesh::reset()
{
    rotationInUse_ = false;
    centre_ += initialTranslation_ - translation_;
    translation_ = initialTranslation_;
}

void Mesh::setRotation(const Matrix4& m)
{
    rotation_ = m;
    rotationInUse_ = true;
}

void Mesh::setPosition(const Vector3& p)
{
    // Called for every animated mesh and every falling flake each frame: plain floats,
    // no temporary vectors where there is no parent (each would be a list element with
    // its links).
    float x = p.x, y = p.y, z = p.z;
    if (const SceneNode* up = parent()) {
        Vector3 position(x, y, z);
        if (tracksInParentFrame()) {
            // p is the rest offset from the parent plus the track's movement, which
            // lies in the parent's frame: the parent's rest rotation turns it into
            // the world's axes, as the parent's drawing does with its rotation keys.
            const Vector3 offset = restPosition() - up->restPosition();
            Vector3 moved = p - offset;
            moved.rotateAround(Vector3(), up->restAxis(), -up->restAngle() * kmath::kRadiansPerDegree);
            position = offset + moved;
        } else {
            position.rotateAround(Vector3(), restAxis(), restAngle() * kmath::kRadiansPerDegree);
        }
        x = position.x;
        y = position.y;
        z = position.z;
    }
    centre_.x += x - translation_.x;
    centre_.y += y - translation_.y;
    centre_.z += z - translation_.z;
    translation_.x = x;
    translation_.y = y;
    translation_.z = z;
}

void Mesh::setName(const char* name)
{
    name_ = name ? name : "";
    if (name_.size() > static_cast<size_t>(kMaxNameLength))
        name_.resize(kMaxNameLength);
}

void Mesh::addChild(Mesh* child)
{
    if (!child || child == this)
        return;
    children_.insert(child);
    child->setParent(this);
}

// [SECTION] Storage

namespace {

void empty(ObjectList& list)
{
    while (CListObject* object = list.head())
        list.remove(object);
}

// Replaces a block with room for count entries (none for count <= 0); false when
// count is out of range or memory runs out.
template <class T>
bool reserveStorage(MeshStorage<T>& storage, int count, const std::shared_ptr<PageArena>& arena)
{
    if (count > Mesh::kMaxStorage) {
        storage.release();
        return false;
    }
    return storage.reserve(count, arena);
}

}  // namespace

bool Mesh::allocateVertices(int count)
{
    if (!reserveVertices(count))
        return false;
    vertexStorage_.reach(count - 1);
    return true;
}

bool Mesh::allocateTexCoords(int count)
{
    if (!reserveTexCoords(count))
        return false;
    texCoordStorage_.reach(count - 1);
    return true;
}

bool Mesh::allocateFaces(int count)
{
    if (!reserveFaces(count))
        return false;
    faceStorage_.reach(count - 1);
    return true;
}

bool Mesh::reserveVertices(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(vertices_);
    return reserveStorage(vertexStorage_, count, arena);
}

bool Mesh::reserveTexCoords(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(texCoords_);
    return reserveStorage(texCoordStorage_, count, arena);
}

bool Mesh::reserveFaces(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(faces_);
    empty(opaqueFaces_);
    empty(transparentFaces_);
    return reserveStorage(faceStorage_, count, arena);
}

Vertex* Mesh::addVertex(const Vector3& position)
{
    return vertexStorage_.add(position);
}

Vertex* Mesh::addTexCoord(const Vector3& coordinate)
{
    return texCoordStorage_.add(coordinate);
}

Face* Mesh::addFace(Vertex* a, Vertex* b, Vertex* c)
{
    return faceStorage_.add(a, b, c);
}

void Mesh::sortFacesByOpacity()
{
    clearPassFaces();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f))
        placeByOpacity(*static_cast<Face*>(f));
}

void Mesh::clearPassFaces()
{
    empty(opaqueFaces_);
    empty(transparentFaces_);
}

void Mesh::placeByOpacity(Face& face)
{
    const Material* deciding = face.material() ? face.material() : material_;
    if (deciding && !deciding->isOpaque())
        transparentFaces_.insert(&face);
    else
        opaqueFaces_.insert(&face);
}

void Mesh::clearGeometry()
{
    allocateFaces(0);
    allocateVertices(0);
    allocateTexCoords(0);
    empty(children_);
    loadedChildren_.clear();
}

// [SECTION] Geometry helpers

void Mesh::computeNormals()
{
    // Rewritten every frame for the snow figures' bodies: no temporary vectors.
    for (CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        static_cast<Vertex*>(v)->clearNormal();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        Face* face = static_cast<Face*>(f);
        if (!complete(face))
            continue;
        face->computeNormal();
        face->addNormalToVertices();
    }
    for (CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        static_cast<Vertex*>(v)->normalizeNormal();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        Face* face = static_cast<Face*>(f);
        if (complete(face))
            face->takeVertexNormals();
    }
}

void Mesh::computeCentre()
{
    Vector3 sum;
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        sum += *static_cast<const Vertex*>(v);
    const int count = vertices_.count();
    const Vector3 mean = count > 0 ? sum * (1.0f / static_cast<float>(count)) : Vector3();
    centre_ = mean + translation_;
    float farthest = 0.0f;
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        farthest = std::max(farthest, (*static_cast<const Vertex*>(v) - mean).length());
    radius_ = farthest;
}

void Mesh::drawBoundingVolume() const
{
    if (!boundingVolume_)
        return;
    const ObjectList& faces = boundingVolume_->faces();
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!complete(face))
            continue;
        for (int i = 0; i < 3; i++)
            glVertex3f(face->vertex(i)->x, face->vertex(i)->y, face->vertex(i)->z);
    }
    glEnd();
}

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
        glNewList(displayLists_[pass], GL_COMPILE);
        draw(pass);
        glEndList();
    }

    rotationInUse_ = rotationInUse;
    translation_ = translation;
    flags_ = flags;
    drawChildren_ = drawChildren;
    shown_ = shown;
    visible_ = visible;
    compiled_ = true;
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
        const bool textured = hasTexture(material_);
        enableTexturing(textured);
        const bool front = faceBits & kFrontFaces;
        const bool back = faceBits & kBackFaces;
        if (!front && !back)
            return;
        if (front && back) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(front ? GL_BACK : GL_FRONT);
        }
        const bool lightmapped =
            (flags_ & kLightmapping) && lightmap_.hasImage() && multitextureReady() && lightmap_.upload();
        if ((flags_ & kDynamicLighting) && lightmapped && pass == kOpaquePass && combinedPassAvailable()) {
            drawCombinedPass(faces, textured, uvMatrix);
        } else {
            if (flags_ & kDynamicLighting)
                drawLitPass(faces, textured, uvMatrix);
            if (lightmapped)
                drawLightmapPass(faces, textured, uvMatrix);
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

void Mesh::drawLitPass(const ObjectList& faces, bool textured, UvMatrix& uvMatrix)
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
    const Material* current = material_;
    bool cornerTextures = textured;
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!complete(face))
            continue;
        if (face->material() && face->material() != current) {
            glEnd();
            current = face->material();
            cornerTextures = hasTexture(current);
            enableTexturing(cornerTextures);
            current->apply();
            uvMatrix.follow(current);
            glBegin(GL_TRIANGLES);
        } else if (!face->material() && cornerTextures && current != material_) {
            glEnd();
            if (textured) {
                current = material_;
                glEnable(GL_TEXTURE_2D);
            } else {
                current = nullptr;
                cornerTextures = false;
                glDisable(GL_TEXTURE_2D);
            }
            if (material_)
                material_->apply();
            uvMatrix.follow(material_);
            glBegin(GL_TRIANGLES);
        }
        for (int i = 0; i < 3; i++)
            face->emitCorner(i, cornerTextures);
    }
    glEnd();
}

namespace {

// Unit 0 takes the material's texture (or none) and its colour, for the lightmap pass.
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

}  // namespace

void Mesh::drawLightmapPass(const ObjectList& faces, bool textured, UvMatrix& uvMatrix)
{
    glDisable(GL_LIGHTING);
    if (flags_ & kDynamicLighting)
        glBlendFunc(GL_SRC_ALPHA, GL_DST_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (material_) {
        // A material without a texture shows its colour: unit 0 off, or it would
        // replace the colour with whatever texture was bound last.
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

    drawTwoUnitFaces(faces, textured, uvMatrix, applyLightmapBase, false);
}

namespace {

// Unit 0 modulates the lit colour with the material's texture (or passes the lit
// colour on without one); unit 1 adds the base times the lightmap: the base is unit
// 0's texture, or the material's colour without one, times its alpha, as the lightmap
// pass's blend weighs it. Leaves unit 0 selected.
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

}  // namespace

void Mesh::drawCombinedPass(const ObjectList& faces, bool textured, UvMatrix& uvMatrix)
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

    drawTwoUnitFaces(faces, textured, uvMatrix, applyCombinedBase, true);
}

// The faces on two texture units: unit 0 takes a textured material's coordinates, unit
// 1 the lightmap's; applyBase sets unit 0 up for a material (or for none) whenever the
// faces' material changes.
void Mesh::drawTwoUnitFaces(const ObjectList& faces, bool textured, UvMatrix& uvMatrix,
                            void (*applyBase)(const Material*), bool withNormals)
{
    const Material* current = material_;
    bool cornerTextures = textured;
    glBegin(GL_TRIANGLES);
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        if (!complete(face))
            continue;
        if (face->material() && face->material() != current) {
            glEnd();
            current = face->material();
            cornerTextures = hasTexture(current);
            applyBase(current);
            uvMatrix.follow(current);
            glBegin(GL_TRIANGLES);
        } else if (!face->material() && cornerTextures && current != material_) {
            glEnd();
            if (textured) {
                current = material_;
            } else {
                current = nullptr;
                cornerTextures = false;
            }
            applyBase(material_);
            uvMatrix.follow(material_);
            glBegin(GL_TRIANGLES);
        }
        for (int i = 0; i < 3; i++) {
            const Vertex* t = face->texCoord(i);
            if (t) {
                if (cornerTextures)
                    glMultiTexCoord2fARB(GL_TEXTURE0_ARB, t->x, t->y);
                glMultiTexCoord2fARB(GL_TEXTURE1_ARB, t->x, t->y);
            }
            if (withNormals) {
                const Vector3& n = face->cornerNormal(i);
                glNormal3f(n.x, n.y, n.z);
            }
            const Vertex* v = face->vertex(i);
            glVertex3f(v->x, v->y, v->z);
        }
    }
    glEnd();
}

void Mesh::allowCombinedPass(bool allowed)
{
    combinedPassAllowed = allowed;
}

bool Mesh::combinedPassAvailable()
{
    return combinedPassAllowed && multitextureReady() && driverCombines();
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
            if (!complete(face))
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

// [SECTION] Record

void Mesh::save(FileStream& stream, int mode) const
{
    const bool normalsByte = (mode == 0 || mode == 1) ? mode != 0 : normalsNeeded_;
    stream.writeBool(normalsByte);
    SceneNode::save(stream, mode);

    std::unordered_map<const Vertex*, uint32_t> vertexIndex;
    std::unordered_map<const Vertex*, uint32_t> texCoordIndex;
    stream.writeInt(vertices_.count());
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v)) {
        const Vertex* vertex = static_cast<const Vertex*>(v);
        vertexIndex.emplace(vertex, static_cast<uint32_t>(vertexIndex.size()));
        stream.writeFloat(vertex->x);
        stream.writeFloat(vertex->y);
        stream.writeFloat(vertex->z);
    }
    stream.writeInt(texCoords_.count());
    for (const CListObject* t = texCoords_.head(); t; t = texCoords_.nextOf(t)) {
        const Vertex* coordinate = static_cast<const Vertex*>(t);
        texCoordIndex.emplace(coordinate, static_cast<uint32_t>(texCoordIndex.size()));
        stream.writeFloat(coordinate->x);
        stream.writeFloat(coordinate->y);
        stream.writeFloat(coordinate->z);
    }
    const int vertexWidth = widthCode(vertices_.count());
    const int texCoordWidth = widthCode(texCoords_.count());
    stream.writeByte(vertexWidth);
    stream.writeByte(texCoordWidth);

    // A face must refer to listed vertices: an index is a list position.
    const auto indexOf = [](const std::unordered_map<const Vertex*, uint32_t>& map, const Vertex* v) {
        const auto found = map.find(v);
        if (found == map.end())
            throw CError("Write error");
        return found->second;
    };
    stream.writeInt(faces_.count());
    for (const CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        for (int i = 0; i < 3; i++)
            stream.writeIndex(indexOf(vertexIndex, face->vertex(i)), vertexWidth);
        const bool textured = (face->material() || material_) && face->hasTexCoords();
        stream.writeBool(textured);
        if (textured)
            for (int i = 0; i < 3; i++)
                stream.writeIndex(indexOf(texCoordIndex, face->texCoord(i)), texCoordWidth);
        if (!normalsByte)
            for (int i = 0; i < 3; i++)
                face->cornerNormal(i).save(stream, mode);
    }

    if (children_.count() > 0xFFFF)
        throw CError("Write error");
    stream.writeShort(children_.count());
    for (const CListObject* c = children_.head(); c; c = children_.nextOf(c))
        static_cast<const Mesh*>(c)->save(stream, mode);
}

void Mesh::load(FileStream& stream, int mode)
{
    loadRecord(stream, mode, 0);
}

void Mesh::loadRecord(FileStream& stream, int mode, int depth)
{
    if (depth > kMaxLoadDepth)
        throw CError("Read error");
    clearGeometry();
    normalsNeeded_ = stream.readBool();
    SceneNode::load(stream, mode);

    // Everything is read before anything is allocated from a count: a broken count
    // ends in a short read, not in a huge allocation.
    const auto readPoints = [&stream](int count) {
        std::vector<float> values;
        values.reserve(static_cast<size_t>(std::min(count, 4096)) * 3);
        for (int i = 0; i < 3 * count; i++)
            values.push_back(stream.readFloat());
        return values;
    };
    const int vertexCount = checkedCount(stream.readInt(), kMaxStorage);
    const std::vector<float> positions = readPoints(vertexCount);
    const int texCoordCount = checkedCount(stream.readInt(), kMaxStorage);
    const std::vector<float> coordinates = readPoints(texCoordCount);
    const int vertexWidth = stream.readByte();
    const int texCoordWidth = stream.readByte();
    if (vertexWidth < 1 || vertexWidth > 3 || texCoordWidth < 1 || texCoordWidth > 3)
        throw CError("Read error");

    struct FaceRecord {
        uint32_t vertices[3];
        uint32_t texCoords[3];
        bool textured;
        float normals[9];
    };
    const int faceCount = checkedCount(stream.readInt(), kMaxStorage);
    std::vector<FaceRecord> records;
    records.reserve(static_cast<size_t>(std::min(faceCount, 4096)));
    for (int f = 0; f < faceCount; f++) {
        FaceRecord record = {};
        for (uint32_t& index : record.vertices) {
            index = stream.readIndex(vertexWidth);
            if (index >= static_cast<uint32_t>(vertexCount))
                throw CError("Read error");
        }
        record.textured = stream.readBool();
        if (record.textured) {
            for (uint32_t& index : record.texCoords) {
                index = stream.readIndex(texCoordWidth);
                if (index >= static_cast<uint32_t>(texCoordCount))
                    throw CError("Read error");
            }
        }
        if (!normalsNeeded_)
            for (float& n : record.normals)
                n = stream.readFloat();
        records.push_back(record);
    }

    if (!reserveVertices(vertexCount) || !reserveTexCoords(texCoordCount) || !reserveFaces(faceCount))
        throw CError("Read error");
    for (int i = 0; i < vertexCount; i++)
        vertices_.insert(addVertex(Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2])));
    for (int i = 0; i < texCoordCount; i++)
        texCoords_.insert(addTexCoord(Vector3(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2])));
    for (int f = 0; f < faceCount; f++) {
        const FaceRecord& record = records[f];
        Face* face = addFace(vertexAt(static_cast<int>(record.vertices[0])), vertexAt(static_cast<int>(record.vertices[1])),
                             vertexAt(static_cast<int>(record.vertices[2])));
        if (record.textured)
            face->setTexCoords(texCoordAt(static_cast<int>(record.texCoords[0])),
                               texCoordAt(static_cast<int>(record.texCoords[1])),
                               texCoordAt(static_cast<int>(record.texCoords[2])));
        face->computeNormal();
        if (!normalsNeeded_)
            for (int i = 0; i < 3; i++)
                face->setCornerNormal(i, Vector3(record.normals[3 * i], record.normals[3 * i + 1],
                                                 record.normals[3 * i + 2]));
        faces_.insert(face);
        opaqueFaces_.insert(face);
    }
    if (normalsNeeded_)
        computeNormals();

    const int childCount = stream.readShort();
    for (int i = 0; i < childCount; i++) {
        auto child = std::make_unique<Mesh>();
        child->loadRecord(stream, mode, depth + 1);
        addChild(child.get());
        loadedChildren_.push_back(std::move(child));
    }
}
