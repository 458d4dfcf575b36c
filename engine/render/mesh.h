// Mesh: a triangle mesh placed in the scene as a SceneNode.
//
// Geometry lives in three storage arrays the mesh allocates and owns (vertices,
// texture coordinates, faces); ordered lists refer into them: every face, and each
// face again in exactly one of the opaque (pass 0) and transparent (pass 1) lists.
// draw(pass) applies the mesh's translation and rotation, draws its children inside
// that transform, then its own faces of the pass: the lit pass (flag 2) with the
// materials, the lightmap pass (flag 1) with the lightmap on texture unit 1 (the two
// in one pass for opaque faces where the driver combines textures), then the debug
// overlays (normals 16, bounding volume 32 with 64, pivot axes 128).
// compile() records each pass into a display list (state and geometry in the mesh's
// own coordinates; transform, children, visibility and overlays stay live).
//
// The caller of draw() has made GL_MODELVIEW current and pushed the matrix. Display
// lists are generated on the first compile, so meshes can be built without a GL
// context (loaders, tests); compile, draw and the destructor's list deletion run on
// the GL thread.
#pragma once

#include "engine/core/object_list.h"
#include "engine/math/matrix4.h"
#include "engine/math/vector3.h"
#include "engine/render/face.h"
#include "engine/render/lightmap.h"
#include "engine/render/mesh_storage.h"
#include "engine/render/scene_node.h"
#include "engine/render/vertex.h"

#include <memory>
#include <string>
#include <vector>

class Material;

class Mesh : public SceneNode {
public:
    // Flag bits.
    static constexpr int kLightmapping = 1;
    static constexpr int kDynamicLighting = 2;
    static constexpr int kFrontFaces = 4;
    static constexpr int kBackFaces = 8;
    static constexpr int kShowNormals = 16;
    static constexpr int kShowBoundingVolume = 32;
    static constexpr int kCullByBoundingVolume = 64;
    static constexpr int kShowPivot = 128;
    static constexpr int kDefaultFlags = kLightmapping | kDynamicLighting | kFrontFaces;
    // Types.
    static constexpr int kSolid = 0;
    static constexpr int kHalo = 1;
    static constexpr int kBoundingVolume = 2;
    // Drawing passes: every opaque face first, then, without depth writes, the
    // transparent ones.
    enum Pass { kOpaquePass = 0, kTransparentPass = 1, kPassCount = 2 };
    // The link slots of a mesh: the scene's mesh and halo lists use slot 0; the
    // scene's render list and a parent's children slot 1 (a mesh is in one of them);
    // a walk over one mesh tree slot 2.
    static constexpr int kSceneListSlot = 0;
    static constexpr int kTreeSlot = 1;
    static constexpr int kWalkSlot = 2;
    // The link slots of a face in its mesh's lists.
    static constexpr int kFacesSlot = 0;
    static constexpr int kOpaqueSlot = 1;
    static constexpr int kTransparentSlot = 2;

    static constexpr int kMaxNameLength = 1023;
    static constexpr int kMaxStorage = 16777216;        // entries a face index can address
    static constexpr float kNormalLength = 5.0f;        // overlay line length, scene units
    static constexpr float kPivotLength = 20.0f;

    Mesh();
    ~Mesh() override;

    // SceneNode hooks: rest pose, rotation track, position track.
    void reset() override;
    void setRotation(const Matrix4& m) override;
    // With a parent, p is first turned by the mesh's rest rotation; the centre moves along.
    void setPosition(const Vector3& p) override;

    virtual void draw(int pass);            // a Pass; any other value draws the transparent one
    void compile();
    void invalidate() { compiled_ = false; }
    bool isCompiled() const { return compiled_; }
    // Sets or clears bits; recompiles a compiled mesh when their state changes.
    void setFlag(int bits, bool on);
    int flags() const { return flags_; }
    bool hasFlags(int bits) const { return (flags_ & bits) != 0; }

    // Where the driver can combine textures (GL_ARB_texture_env_combine with
    // GL_ATI_texture_env_combine3's MODULATE_ADD and GL_ARB_texture_env_crossbar), the
    // opaque faces of a mesh with both passes are drawn in one: the lit colour times
    // the base texture plus the base texture times the lightmap, the picture of the
    // lightmap pass added over the lit pass, at half the fill. Process-wide; allowed
    // by default; off, every driver draws the two passes (meshes compiled before the
    // change keep what they recorded).
    static void allowCombinedPass(bool allowed);
    // True when the current context offers the combination and it is allowed.
    static bool combinedPassAvailable();

    // Asks the processor for what the per-frame passes read of this mesh (its list
    // links, visibility, distance, position, centre) ahead of use. A hint only.
    void prefetch() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(&distance_);
        __builtin_prefetch(&translation_.x);
        __builtin_prefetch(&centre_.x);
    }
    // Narrower hints for passes that read less: the state (visibility, distance, type,
    // material) alone, and the position with the centre.
    void prefetchState() const { __builtin_prefetch(&distance_); }
    void prefetchCentre() const { __builtin_prefetch(&centre_.x); }
    void prefetchPosition() const
    {
        __builtin_prefetch(&translation_.x);
        __builtin_prefetch(&centre_.x);
    }

    void computeNormals();      // smooth vertex normals, copied into the corner normals
    // centre := mean vertex position + translation; radius := the farthest vertex
    // from that mean (a sphere that holds the mesh however it turns about its centre).
    void computeCentre();
    void drawBoundingVolume() const;

    // Storage: one block each for the vertices, the texture coordinates and the
    // faces. allocate* replaces the block with count default objects and empties the
    // matching list(s); count <= 0 frees it. reserve* does the same but makes none of
    // the objects: add* then makes them one by one, in storage order, with their
    // values (null once count are made), so a loader writes each object once; a
    // loader that makes many meshes may have their blocks taken from an arena.
    // The *At accessors return null outside the objects made (0..made-1); the
    // storage sizes are the counts allocated or reserved.
    bool allocateVertices(int count);
    bool allocateTexCoords(int count);
    bool allocateFaces(int count);          // also empties the opaque and transparent lists
    bool reserveVertices(int count, const std::shared_ptr<PageArena>& arena = nullptr);
    bool reserveTexCoords(int count, const std::shared_ptr<PageArena>& arena = nullptr);
    // reserveFaces also empties the opaque and transparent lists.
    bool reserveFaces(int count, const std::shared_ptr<PageArena>& arena = nullptr);
    Vertex* addVertex(const Vector3& position);       // rest position too; normal (0, 0, 0)
    Vertex* addTexCoord(const Vector3& coordinate);   // u, v, w
    Face* addFace(Vertex* a, Vertex* b, Vertex* c);   // material id -1, no texture coordinates
    // The face at index of the storage; faces before it that were not made yet are
    // made with their defaults (a file that names a face before giving it). Null
    // outside the storage.
    Face* reachFace(int index) { return faceStorage_.reach(index); }
    Vertex* vertexAt(int index) const { return vertexStorage_.at(index); }
    Vertex* texCoordAt(int index) const { return texCoordStorage_.at(index); }
    Face* faceAt(int index) const { return faceStorage_.at(index); }
    // The memory of each storage block, made or not (for having it paged in ahead).
    struct StorageBlock {
        void* data;
        size_t bytes;
    };
    StorageBlock vertexBlock() const { return {vertexStorage_.block(), vertexStorage_.blockBytes()}; }
    StorageBlock texCoordBlock() const { return {texCoordStorage_.block(), texCoordStorage_.blockBytes()}; }
    StorageBlock faceBlock() const { return {faceStorage_.block(), faceStorage_.blockBytes()}; }
    int vertexStorageSize() const { return vertexStorage_.capacity(); }
    int texCoordStorageSize() const { return texCoordStorage_.capacity(); }
    int faceStorageSize() const { return faceStorage_.capacity(); }

    ObjectList& vertices() { return vertices_; }
    const ObjectList& vertices() const { return vertices_; }
    ObjectList& texCoords() { return texCoords_; }
    const ObjectList& texCoords() const { return texCoords_; }
    ObjectList& faces() { return faces_; }
    const ObjectList& faces() const { return faces_; }
    ObjectList& opaqueFaces() { return opaqueFaces_; }
    const ObjectList& opaqueFaces() const { return opaqueFaces_; }
    ObjectList& transparentFaces() { return transparentFaces_; }
    const ObjectList& transparentFaces() const { return transparentFaces_; }
    ObjectList& passFaces(int pass) { return pass == kOpaquePass ? opaqueFaces_ : transparentFaces_; }
    // Empties the opaque and transparent lists and puts every face back into one: the
    // transparent list when the face's material (else the mesh's) is not opaque.
    void sortFacesByOpacity();
    // The same in steps, for a caller that visits every face in order anyway: empty
    // the lists, then place each face.
    void clearPassFaces();
    void placeByOpacity(Face& face);
    // Children use link slot 1, like the scene's render list: a mesh is in one of them.
    ObjectList& children() { return children_; }
    const ObjectList& children() const { return children_; }
    // Appends child to the children and makes this mesh its parent (not owned).
    void addChild(Mesh* child);

    const char* name() const { return name_.c_str(); }
    void setName(const char* name);         // at most 1023 characters, tags kept

    Material* material() const { return material_; }
    void setMaterial(Material* m) { material_ = m; }      // not owned
    Lightmap& lightmap() { return lightmap_; }
    const Lightmap& lightmap() const { return lightmap_; }

    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    bool ownsGeometry() const { return ownsGeometry_; }
    // When set, the scene may destroy the mesh and the mesh destroys its bounding volume.
    void setOwnsGeometry(bool on) { ownsGeometry_ = on; }
    bool normalsNeeded() const { return normalsNeeded_; }
    void setNormalsNeeded(bool on) { normalsNeeded_ = on; }

    Mesh* boundingVolume() const { return boundingVolume_; }
    void setBoundingVolume(Mesh* volume) { boundingVolume_ = volume; }

    const Vector3& translation() const { return translation_; }
    void setTranslation(const Vector3& t) { translation_ = t; }
    const Vector3& initialTranslation() const { return initialTranslation_; }
    void setInitialTranslation(const Vector3& t) { initialTranslation_ = t; }
    const Vector3& centre() const { return centre_; }
    float radius() const { return radius_; }        // 0 until computeCentre()
    void setCentre(const Vector3& c) { centre_ = c; }
    const Matrix4& rotation() const { return rotation_; }
    bool rotationInUse() const { return rotationInUse_; }
    void setRotationInUse(bool on) { rotationInUse_ = on; }

    bool isVisible() const { return visible_; }
    void setVisible(bool on) { visible_ = on; }
    bool isShown() const { return shown_; }
    void setShown(bool on) { shown_ = on; }
    bool drawsChildren() const { return drawChildren_; }
    void setDrawChildren(bool on) { drawChildren_ = on; }
    float distance() const { return distance_; }          // from the camera eye
    void setDistance(float d) { distance_ = d; }

    unsigned blendSource() const { return blendSource_; }              // GL enums, halos only
    unsigned blendDestination() const { return blendDestination_; }
    void setBlend(unsigned source, unsigned destination)
    {
        blendSource_ = source;
        blendDestination_ = destination;
    }

    // GL display list names of the two passes; 0 until the first compile. Another list
    // name may be swapped in (effects with alternative recordings): compile records
    // into the names held then, and the destructor deletes the names held then.
    unsigned displayList(int pass) const { return displayLists_[pass]; }
    void setDisplayList(int pass, unsigned list) { displayLists_[pass] = list; }

    // The compiled scene file's record of a mesh is MeshRecord's (engine/scene).

protected:
    void drawOwnFaces(int pass);

private:
    class UvMatrix;     // texture unit 0's matrix during one drawing of the faces (mesh_draw.cpp)
    // Culling for the sides the face bits ask for; false when they ask for none.
    static bool cullSides(int faceBits);
    void drawLitPass(const ObjectList& faces, UvMatrix& uvMatrix);
    void drawLightmapPass(const ObjectList& faces, UvMatrix& uvMatrix);
    void drawCombinedPass(const ObjectList& faces, UvMatrix& uvMatrix);
    void drawOverlays(const ObjectList& faces);     // mesh_overlays.cpp

    // What the per-frame passes read of every mesh and halo (visibility, distance,
    // drawing), kept together: a scene may hold a thousand halos.
    float distance_ = 0.0f;
    float radius_ = 0.0f;
    bool visible_ = true;
    bool shown_ = true;
    bool compiled_ = false;
    bool rotationInUse_ = false;
    int type_ = kSolid;
    int flags_ = kDefaultFlags;
    unsigned blendSource_;
    unsigned blendDestination_;
    Mesh* boundingVolume_ = nullptr;
    Material* material_ = nullptr;
    Vector3 translation_;
    Vector3 centre_;
    Vector3 initialTranslation_;
    ObjectList vertices_;
    ObjectList faces_;                  // kFacesSlot

    MeshStorage<Face> faceStorage_;
    MeshStorage<Vertex> vertexStorage_;
    MeshStorage<Vertex> texCoordStorage_;
    bool normalsNeeded_ = false;
    bool ownsGeometry_ = false;
    bool drawChildren_ = true;
    ObjectList children_;               // kTreeSlot, not owned
    Matrix4 rotation_;
    Lightmap lightmap_;
    ObjectList texCoords_;
    std::string name_;
    ObjectList transparentFaces_;       // kTransparentSlot
    ObjectList opaqueFaces_;            // kOpaqueSlot
    unsigned displayLists_[kPassCount] = {0, 0};
};
