// Scene: construction, lookups, the current camera, flags, playback, clearing,
// listeners and parent linking. Loading is in scene_load.cpp, drawing in
// scene_render.cpp.
#include "engine/scene/scene.h"

#include "engine/platform/viewport.h"
#include "engine/render/camera.h"
#include "engine/render/halo.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/name_tags.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_listener.h"

#include <algorithm>
#include <cstring>

namespace {

// The effective node name: cut before the first "[", without surrounding spaces.
void effectiveName(const char* stored, const char** begin, size_t* length)
{
    // A stored name such as "  Box01 [parent:Root]" comes out as "Box01", five characters. The
    // result points into the stored string and has no terminator of its own, so it must be used
    // with its length and only while that string lives.
    const char* end = std::strchr(stored, '[');
    if (!end)
        end = stored + std::strlen(stored);
    const char* start = stored;
    while (start < end && *start == ' ')
        start++;
    while (end > start && end[-1] == ' ')
        end--;
    *begin = start;
    *length = static_cast<size_t>(end - start);
}

// Walks a list without touching its cursor.
template <typename T, typename F>
void forEach(const ObjectList& list, F&& visit)
{
    // The next object is looked up after visit() returns, so a visitor must not unlink or destroy
    // the object it is given.
    for (CListObject* o = list.head(); o; o = list.nextOf(o))
        visit(*static_cast<T*>(o));
}

}  // namespace

// [SECTION] Construction and lookups

Scene::Scene()
{
    // Set before anything is inserted: meshes sit in the mesh list and the render list at the same
    // time, which works only because each list links through a slot of its own.
    renderList_.setLinkSlot(Mesh::kTreeSlot);
    nodeLists_.insert(&meshes_);
    nodeLists_.insert(&cameras_);
    nodeLists_.insert(&lightSet_.lights());
    nodeLists_.insert(&halos_);
    viewport_ = Viewport::current();
    // The constructing thread counts as the render thread from here on. This and the viewport come
    // before the first camera, because setActiveCamera() compares the thread id and applyCamera()
    // hands out viewport_.
    renderThread_.store(std::this_thread::get_id(), std::memory_order_release);
    ensureCamera();
}

Scene::~Scene()
{
    // The listeners are told from here, while all the scene's members still exist.
    clear();
    // The node lists hold the scene's own lists: unlink them before they go.
    while (nodeLists_.count() > 0)
        nodeLists_.remove(nodeLists_.at(0));
}

bool Scene::onRenderThread() const
{
    return std::this_thread::get_id() == renderThread_.load(std::memory_order_acquire);
}

bool Scene::nodeNameMatches(const char* storedName, const char* name)
{
    const char* begin;
    size_t length;
    effectiveName(storedName, &begin, &length);
    // The asked name is compared as given, without trimming: "Box01 " or "Box01[x]" matches no
    // node. The lengths are compared first because begin is not terminated where the effective
    // name ends.
    return std::strlen(name) == length && std::memcmp(begin, name, length) == 0;
}

Mesh* Scene::findMesh(const char* name) const
{
    for (CListObject* o = meshes_.head(); o; o = meshes_.nextOf(o)) {
        Mesh* mesh = static_cast<Mesh*>(o);
        // With duplicate names the first mesh in list order wins.
        if (nodeNameMatches(mesh->name(), name))
            return mesh;
    }
    return nullptr;
}

Camera* Scene::findCamera(const char* name) const
{
    for (CListObject* o = cameras_.head(); o; o = cameras_.nextOf(o)) {
        Camera* camera = static_cast<Camera*>(o);
        if (std::strcmp(camera->name(), name) == 0)
            return camera;
    }
    return nullptr;
}

Material* Scene::findMaterial(const char* name) const
{
    for (CListObject* o = materials_.head(); o; o = materials_.nextOf(o)) {
        Material* material = static_cast<Material*>(o);
        if (std::strcmp(material->name(), name) == 0)
            return material;
    }
    return nullptr;
}

void Scene::setTextureDirectory(const char* directory)
{
    textureDirectory_ = directory ? directory : "";
    hasTextureDirectory_ = !textureDirectory_.empty();
    if (hasTextureDirectory_ && textureDirectory_.back() != '/' && textureDirectory_.back() != '\\')
        textureDirectory_ += '/';
    // The flag was set before the dots go, so "." becomes "./" and then "" with the flag still on:
    // bitmaps are then looked up in the working directory, not in the scene file's.
    textureDirectory_ = withoutDotComponents(textureDirectory_);
}

std::string Scene::withoutDotComponents(const std::string& directory)
{
    std::string out;
    size_t start = 0;
    while (start < directory.size()) {
        size_t end = directory.find_first_of("/\\", start);
        const size_t next = end == std::string::npos ? directory.size() : end + 1;
        // "a/./b/" is cut into "a/", "./" and "b/", and the middle piece is dropped, leaving
        // "a/b/". A piece of "../" is three characters long and stays.
        const bool dot = next - start == 2 && directory[start] == '.' && end != std::string::npos;
        const bool lastDot = end == std::string::npos && directory.compare(start, std::string::npos, ".") == 0;
        // A leading separator (a rooted path) is kept; "." and empty components go.
        const bool empty = end == start && start > 0;
        if (!dot && !lastDot && !empty)
            out.append(directory, start, next - start);
        start = next;
    }
    return out;
}

// [SECTION] Camera, viewport, flags

void Scene::setActiveCamera(Camera* camera)
{
    // Stored before the thread is checked: on another thread nothing more happens here, and the
    // next render() picks the camera up through applyCamera().
    currentCamera_.store(camera, std::memory_order_release);
    if (onRenderThread())
        applyCamera();
}

bool Scene::applyCamera()
{
    Camera* camera = currentCamera_.load(std::memory_order_acquire);
    // The handover runs only when the current camera has changed; the matrices below are loaded on
    // every call. appliedCamera_ remembers whose active byte to take back, since currentCamera_
    // may already have moved on.
    if (camera != appliedCamera_) {
        if (appliedCamera_)
            appliedCamera_->setActive(false);
        appliedCamera_ = camera;
        if (camera) {
            camera->setViewport(viewport_);
            camera->setActive(true);
        }
    }
    return camera && camera->apply();
}

void Scene::setViewport(Viewport* viewport)
{
    // applyCamera() gives a camera the viewport only when it becomes the applied one, so a camera
    // already in use has to be told here.
    if (Camera* camera = activeCamera())
        camera->setViewport(viewport);
    viewport_ = viewport;
}

void Scene::setFlags(int bits, bool on)
{
    // With flags 7, switching bits 2 off leaves 5. The same bits then go to the meshes in the mesh
    // list; halos are in another list and are not reached.
    flags_ = on ? (flags_ | bits) : (flags_ & ~bits);
    forEach<Mesh>(meshes_, [&](Mesh& mesh) { mesh.setFlag(bits, on); });
}

void Scene::compileMeshes()
{
    forEach<Mesh>(meshes_, [](Mesh& mesh) { mesh.compile(); });
}

void Scene::setFrameSettings(int first, int last, int framesPerSecond, int ticksPerFrame)
{
    firstFrame_ = first;
    lastFrame_ = last;
    framesPerSecond_ = framesPerSecond;
    ticksPerFrame_ = ticksPerFrame;
}

// [SECTION] Playback

void Scene::visitNodes(void (*visit)(SceneNode&))
{
    for (CListObject* l = nodeLists_.head(); l; l = nodeLists_.nextOf(l)) {
        // The elements of nodeLists_ are lists themselves, and whatever is in them is cast to
        // SceneNode, so only lists of nodes may be inserted there.
        const ObjectList& list = *static_cast<ObjectList*>(l);
        forEach<SceneNode>(list, [&](SceneNode& node) { visit(node); });
    }
}

void Scene::play()
{
    visitNodes([](SceneNode& node) { node.start(); });
    // Time that passed before play() must not count as played. The clock itself is left alone, so
    // playback goes on from where it stands.
    timer_.reset();
    playCount_.fetch_add(1, std::memory_order_acq_rel);
    playing_ = true;
}

void Scene::pause(bool on)
{
    // Only a real resume restarts the measuring; pause(false) on a playing scene would otherwise
    // lose the time since the last frame.
    if (!on && !playing_)
        timer_.reset();
    playing_ = !on;
}

void Scene::stop()
{
    visitNodes([](SceneNode& node) { node.stop(); });
    playing_ = false;
}

void Scene::rewind()
{
    visitNodes([](SceneNode& node) { node.rewind(); });
    // A scene without frame rate has no end to run back from.
    if (reverse_ && framesPerSecond_ > 0)
        setClock(static_cast<float>(lastFrame_) / static_cast<float>(framesPerSecond_));
    else
        setClock(0.0f);
    playing_ = false;
}

// [SECTION] Clearing

void Scene::destroyMeshes(ObjectList& list)
{
    // Unlink everything first: destroying a mesh may destroy children it owns that
    // are still in the list.
    std::vector<Mesh*> owned;
    while (list.count() > 0) {
        Mesh* mesh = static_cast<Mesh*>(list.head());
        list.remove(mesh);
        if (mesh->ownsGeometry())
            owned.push_back(mesh);
    }
    for (Mesh* mesh : owned)
        delete mesh;
}

void Scene::clear()
{
    while (materials_.count() > 0) {
        Material* material = static_cast<Material*>(materials_.at(0));
        materials_.remove(material);
        delete material;
    }
    standIns_.clear();          // no material shows them any more
    nodeParents_.clear();
    // Emptied before the meshes are destroyed, so that the render list never links a destroyed
    // one.
    while (renderList_.count() > 0)
        renderList_.remove(renderList_.at(0));
    destroyMeshes(meshes_);
    destroyMeshes(halos_);
    // Both camera pointers are dropped before the cameras are deleted; otherwise applyCamera()
    // would later call setActive(false) on a deleted camera.
    currentCamera_.store(nullptr, std::memory_order_release);
    appliedCamera_ = nullptr;
    while (cameras_.count() > 0) {
        Camera* camera = static_cast<Camera*>(cameras_.at(0));
        cameras_.remove(camera);
        delete camera;
    }
    directory_.clear();
    filePath_.clear();
    lightSet_.clear();
    playCount_.store(0, std::memory_order_release);
    viewport_ = Viewport::current();
    ambient_ = Colour(1.0f, 1.0f, 1.0f, 1.0f);
    flags_ = kDefaultFlags;

    // The listeners are swapped out first, so a listener may call addListener() or
    // removeListener() from sceneCleared() without disturbing this loop. One that adds itself
    // again is kept for the next clear().
    std::vector<SceneListener*> listeners;
    listeners.swap(listeners_);
    for (SceneListener* listener : listeners)
        listener->sceneCleared(*this);
}

void Scene::addListener(SceneListener* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void Scene::removeListener(SceneListener* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// [SECTION] Parents

void Scene::linkParents()
{
    // Every mesh starts as top-level; the loop below takes out those that find a parent.
    forEach<Mesh>(meshes_, [&](Mesh& mesh) { renderList_.insert(&mesh); });

    const int count = renderList_.count();
    CListObject* o = renderList_.head();
    for (int k = 0; k < count && o; k++) {
        Mesh* mesh = static_cast<Mesh*>(o);
        // Moved on before the mesh can be taken out of the list, as the walk follows the very link
        // that remove() undoes.
        o = renderList_.nextOf(o);

        // The last "[parent:NAME]" tag of the name counts.
        const char* name = mesh->name();
        std::string parentName;
        bool found = false;
        forEachNameTag(name, [&](const NameTag& tag) {
            if (tag.key == "parent") {
                parentName.assign(tag.value);
                found = true;
            }
        });
        bool modellerHierarchy = false;
        if (!found) {
            // Without a tag, the parent the modeller's own hierarchy gives.
            const auto named = nodeParents_.find(mesh);
            if (named == nodeParents_.end())
                continue;
            parentName = named->second;
            modellerHierarchy = true;
        }
        Mesh* parent = findMesh(parentName.c_str());
        if (!parent)
            continue;
        // A link that would close a parent cycle is refused: the mesh stays top-level.
        bool cycle = false;
        // The walk starts at the parent itself, so a mesh naming itself is refused too. If A is
        // already under B and B names A, the walk goes A, B and stops: B stays top-level.
        for (SceneNode* p = parent; p; p = p->parent()) {
            if (p == mesh) {
                cycle = true;
                break;
            }
        }
        if (cycle)
            continue;
        renderList_.remove(mesh);
        parent->addChild(mesh);
        mesh->setParent(parent);
        // True only for links taken from nodeParents_; a parent given by a name tag leaves it
        // false.
        mesh->setTracksInParentFrame(modellerHierarchy);
    }

    // Children's translations become relative to their parent's absolute one.
    struct Relative {
        static void apply(Mesh& node)
        {
            forEach<Mesh>(node.children(), [&](Mesh& child) {
                // Deepest first, while the child's translation is still absolute. With x at 10, 15
                // and 18 down a chain, the grandchild becomes 3 and then the child 5; the other
                // way round the grandchild would become 13.
                apply(child);
                child.setTranslation(child.translation() - node.translation());
                child.setInitialTranslation(child.translation());
            });
        }
    };
    forEach<Mesh>(renderList_, [](Mesh& root) { Relative::apply(root); });
    // The keys are mesh pointers, of use only for this linking; they must not outlive the meshes.
    nodeParents_.clear();
}
