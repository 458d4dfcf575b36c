// Finishing a loaded scene: what runs after the last key of an ASE text (geometry
// relative to each pivot, normals, face materials and passes, centres, halos and
// bounding volumes sorted out, parents linked, tracks prepared) and the last steps
// every load shares, ASE or compiled (a current camera, the initial poses, compiled
// meshes, the clock rewound).
#include "engine/scene/scene.h"

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/ase_loader.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The mesh a bounding volume's name points at: the text before its tag, from the
// first non-space up to the last space before the tag (the whole text when it has
// none), trimmed. Empty when the name starts with the tag.
std::string volumeTargetName(const char* name)
{
    const char* open = std::strchr(name, '[');
    if (!open || open == name)
        return std::string();
    const char* begin = name;
    while (begin < open && *begin == ' ')
        begin++;
    const char* end = open;
    while (end > begin && end[-1] != ' ')
        end--;
    if (end > begin)
        end--;
    else
        end = open;
    while (end > begin && end[-1] == ' ')
        end--;
    return std::string(begin, end);
}

}  // namespace

bool Scene::finish()
{
    finishGeometry();
    ensureCamera();
    sortOutTaggedMeshes();
    linkParents();
    if (!prepareAnimation())
        return false;
    settle();
    return true;
}

// [SECTION] Geometry

namespace {

// A mesh's geometry relative to its pivot, its vertex and corner normals, each face's
// material and pass, and its centre (a bounding volume needs none).
void finishMeshGeometry(Mesh& mesh)
{
    mesh.setOwnsGeometry(true);
    const Vector3 rest = mesh.restPosition();
    mesh.setTranslation(rest);
    mesh.setInitialTranslation(rest);
    for (CListObject* v = mesh.vertices().head(); v; v = mesh.vertices().nextOf(v)) {
        Vertex& vertex = *static_cast<Vertex*>(v);
        vertex -= rest;
        vertex.setRestPosition(vertex.restPosition() - rest);
        vertex.normalizeNormal();
    }
    // Corner normals: the smooth vertex normals summed while reading, or the file's
    // own (made unit length as their lines were read; a corner no line named keeps
    // its zero normal). A face's material id picks a submaterial of the mesh's
    // material, which then places the face in the opaque or the transparent pass (in
    // the same visit: a large mesh's faces are read from memory once).
    Material* material = mesh.material();
    mesh.clearPassFaces();
    const bool vertexNormals = mesh.normalsNeeded();
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f)) {
        Face& face = *static_cast<Face*>(f);
        if (vertexNormals)
            face.takeVertexNormals();
        Material* faceMaterial = nullptr;
        if (material && face.materialId() != -1 && material->submaterialCount() > 0)
            faceMaterial = material->submaterial(face.materialId());
        face.setMaterial(faceMaterial);
        mesh.placeByOpacity(face);
    }
    if (mesh.type() != Mesh::kBoundingVolume)
        mesh.computeCentre();
}

}  // namespace

// Each mesh is finished on its own (it shares no vertex, face or list with another),
// so that a large scene's meshes are finished on two threads: the loader's helper,
// when it has one, has read the text and waits for work. (On the 16,500-face file
// the two finish in about 0.7 ms less than this thread alone.)
void Scene::finishGeometry()
{
    std::vector<Mesh*> meshes;
    meshes.reserve(static_cast<size_t>(meshes_.count()));
    for (CListObject* o = meshes_.head(); o; o = meshes_.nextOf(o))
        meshes.push_back(static_cast<Mesh*>(o));
    std::atomic<size_t> next{0};
    const std::function<void()> finishSome = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < meshes.size();)
            finishMeshGeometry(*meshes[i]);
    };
    if (ase_ && ase_->helper) {
        ase_->helper->together(finishSome);
        ase_->helper->dismiss();        // the last work it shares
    } else {
        finishSome();
    }
}

// [SECTION] Halos and bounding volumes

// The mesh list is taken apart from its head and rebuilt, so that no removal has to
// search it. While object k is sorted out, a volume's target is looked up among the
// plain meshes and the halos that follow k: a halo already moved to the halo list is
// no longer a candidate. A volume without a target is destroyed, and so is one that
// a later volume of the same target replaces.
void Scene::sortOutTaggedMeshes()
{
    std::vector<Mesh*> all;                        // in file order; null once destroyed
    std::vector<std::unique_ptr<Mesh>> owned;      // until each finds its place
    all.reserve(static_cast<size_t>(meshes_.count()));
    owned.reserve(all.capacity());
    while (meshes_.count() > 0) {
        Mesh* mesh = static_cast<Mesh*>(meshes_.head());
        meshes_.remove(mesh);
        all.push_back(mesh);
        owned.emplace_back(mesh);
    }
    // Destroys a volume and takes it out of the lookups (a replaced one was given to
    // its target already and is no longer held here).
    const auto destroy = [&](Mesh* mesh) {
        nodeParents_.erase(mesh);
        for (size_t i = 0; i < all.size(); i++) {
            if (all[i] == mesh)
                all[i] = nullptr;
        }
        for (std::unique_ptr<Mesh>& held : owned) {
            if (held.get() == mesh) {
                held.reset();
                return;
            }
        }
        delete mesh;
    };
    for (size_t k = 0; k < all.size(); k++) {
        Mesh* mesh = all[k];
        if (mesh->type() == Mesh::kHalo) {
            halos_.insert(owned[k].release());
            continue;
        }
        if (mesh->type() != Mesh::kBoundingVolume) {
            meshes_.insert(owned[k].release());
            continue;
        }
        const std::string targetName = volumeTargetName(mesh->name());
        Mesh* target = nullptr;
        for (size_t c = 0; c < all.size() && !targetName.empty(); c++) {
            Mesh* candidate = all[c];
            const bool listed = candidate && (candidate->type() == Mesh::kSolid ||
                                              (candidate->type() == Mesh::kHalo && c > k));
            if (listed && nodeNameMatches(candidate->name(), targetName.c_str())) {
                target = candidate;
                break;
            }
        }
        if (!target) {
            destroy(mesh);
            continue;
        }
        if (Mesh* old = target->boundingVolume())
            destroy(old);
        // The target owns its volume from now on (Mesh deletes it with itself).
        target->setBoundingVolume(owned[k].release());
        target->setFlag(Mesh::kCullByBoundingVolume, true);
    }
}

// [SECTION] Parents and animation

// Every node with keys gets its tracks in seconds; that needs the file's rates.
bool Scene::prepareAnimation()
{
    bool animated = false;
    for (CListObject* l = nodeLists_.head(); l; l = nodeLists_.nextOf(l)) {
        const ObjectList& list = *static_cast<ObjectList*>(l);
        for (CListObject* n = list.head(); n; n = list.nextOf(n)) {
            const SceneNode& node = *static_cast<SceneNode*>(n);
            animated = animated || node.positionSegments().count() > 0 || node.rotationSegments().count() > 0;
        }
    }
    if (animated && (framesPerSecond_ <= 0 || ticksPerFrame_ <= 0))
        return fail("animation keys need a positive *SCENE_FRAMESPEED and *SCENE_TICKSPERFRAME");
    for (CListObject* l = nodeLists_.head(); l; l = nodeLists_.nextOf(l)) {
        const ObjectList& list = *static_cast<ObjectList*>(l);
        for (CListObject* n = list.head(); n; n = list.nextOf(n))
            static_cast<SceneNode*>(n)->prepareTracks(framesPerSecond_, ticksPerFrame_, lastFrame_);
    }
    return true;
}

// [SECTION] The steps every load ends with

void Scene::ensureCamera()
{
    if (cameras_.count() == 0)
        cameras_.insert(std::make_unique<Camera>().release());
    setActiveCamera(static_cast<Camera*>(cameras_.head()));
}

// The rest pose is what rewind() and every play() return to: it is taken from the
// finished scene, then the meshes are recorded and the clock set to the start.
void Scene::settle()
{
    for (CListObject* c = cameras_.head(); c; c = cameras_.nextOf(c))
        static_cast<Camera*>(c)->storeInitial();
    compileMeshes();
    rewind();
}
