// Scene loading: the importer chosen by the file's magic, the SceneBuilder it fills
// the scene through, the reader's forwarded steps, saving, and the steps every load
// ends with.
#include "engine/scene/scene.h"

#include "engine/platform/vfs.h"
#include "engine/platform/viewport.h"
#include "engine/platform/windows_1252.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/scene/ase_importer.h"
#include "engine/scene/compiled_scene_reader.h"
#include "engine/scene/compiled_scene_writer.h"
#include "engine/scene/scene_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

// [SECTION] The builder

class Scene::Builder final : public SceneBuilder {
public:
    explicit Builder(Scene& scene) : scene_(scene) {}

    // The caller hands the object over: release() empties the unique_ptr, the scene's list holds
    // the raw pointer, and the same pointer comes back so that an importer can go on filling or
    // referring to it. The other add functions follow the same pattern; the position given here is
    // passed on to the list's insert.
    Material* addMaterial(std::unique_ptr<Material> material, int position) override
    {
        Material* added = material.release();
        scene_.materials_.insert(added, position);
        return added;
    }
    Material* material(int position) const override { return static_cast<Material*>(scene_.materials_.at(position)); }
    int materialCount() const override { return scene_.materials_.count(); }
    Mesh* addMesh(std::unique_ptr<Mesh> mesh) override
    {
        Mesh* added = mesh.release();
        scene_.meshes_.insert(added);
        return added;
    }
    Mesh* addHalo(std::unique_ptr<Mesh> halo) override
    {
        Mesh* added = halo.release();
        scene_.halos_.insert(added);
        return added;
    }
    Camera* addCamera(std::unique_ptr<Camera> camera) override
    {
        Camera* added = camera.release();
        scene_.cameras_.insert(added);
        return added;
    }
    Light* addLight(std::unique_ptr<Light> light) override { return scene_.lightSet_.add(std::move(light)); }
    // Stores just the parent's name under the child's address; a second call for the same child
    // replaces the first name. load() calls linkParents() after the whole text is read, so a child
    // may name a parent that comes later in the file.
    void linkParent(Mesh& child, const std::string& parentName) override { scene_.nodeParents_[&child] = parentName; }

    FrameSettings frameSettings() const override
    {
        return {scene_.firstFrame_, scene_.lastFrame_, scene_.framesPerSecond_, scene_.ticksPerFrame_};
    }
    void setFrameSettings(const FrameSettings& s) override
    {
        scene_.setFrameSettings(s.first, s.last, s.framesPerSecond, s.ticksPerFrame);
    }
    void setAmbient(const Colour& colour) override { scene_.ambient_ = colour; }
    void setBackground(const Colour& colour) override { scene_.background_ = colour; }
    Texture* keepTexture(std::unique_ptr<Texture> texture) override
    {
        scene_.standIns_.push_back(std::move(texture));
        // The address returned is that of the texture itself, not of its slot in the container, so
        // later additions do not change it.
        return scene_.standIns_.back().get();
    }
    // A file may repeat one fault many times: the first notes say enough.
    void warn(const std::string& note) override
    {
        constexpr size_t kMaxNotes = 20;
        // The list's own size is the state: calls 1 to 20 store their notes, call 21 finds 20
        // entries and adds the closing line, and from then on the size is 21, which matches
        // neither branch, so later notes are dropped.
        std::vector<std::string>& notes = scene_.warnings_;
        if (notes.size() < kMaxNotes)
            notes.push_back(note);
        else if (notes.size() == kMaxNotes)
            notes.push_back(scene_.filePath_ + ": further notes left out");
    }

private:
    Scene& scene_;
};

// [SECTION] Loading

bool Scene::load(const char* path)
{
    renderThread_.store(std::this_thread::get_id(), std::memory_order_release);
    // The old contents go before the path is even checked, so a load that fails does not bring the
    // previous scene back.
    clear();
    error_.clear();
    warnings_.clear();
    loop_ = false;
    reverse_ = false;
    playCount_.store(0, std::memory_order_release);
    // A viewport set earlier is kept; the current one is taken when there is none.
    if (!viewport_)
        viewport_ = Viewport::current();
    lightSet_.clear();

    if (!path)
        return error_.fail("no scene file named");
    filePath_ = path;
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    // Both separators are accepted and the later one wins. For "data\maps/x.ase" that is the slash
    // at index 9, and the + 1 below keeps it, giving the ten characters "data\maps/". A bare file
    // name gives an empty directory.
    const char* last = slash > backslash ? slash : backslash;
    directory_ = withoutDotComponents(last ? std::string(path, static_cast<size_t>(last - path + 1)) : std::string());

    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return error_.fail("%s: cannot open the file (%s)", path, vfs_lastErrorText());
    // Room for the longer magic in either encoding: 19 characters of UTF-16 take 38 bytes plus 2
    // for the mark. The buffer is not zero-terminated, so each comparison below checks n first.
    char head[128];
    size_t n = 0;
    if (vfs_fseek(file, 0, SEEK_SET) == 0)
        n = vfs_fread(head, 1, sizeof head, file);
    else {
        vfs_fclose(file);
        return error_.fail("%s: cannot read the file", path);
    }
    vfs_fclose(file);
    // A UTF-16 text (with its byte-order mark) is read as the same 8-bit text.
    const Utf16Order order = utf16ByteOrder(head, n);
    // Converts in place, skipping the two mark bytes. Windows-1252 needs one byte where UTF-16
    // needs at least two, so 126 source bytes give at most 63 and the output stays behind the
    // input. From here n counts converted characters.
    if (order != Utf16Order::kNone)
        n = utf16ToWindows1252(head + 2, n - 2, order, head);

    if (n >= 7 && std::memcmp(head, kCompiledMagic, 7) == 0) {
        // Checks the file's raw bytes again, since head may have been converted: a UTF-16 text
        // that merely spells the magic passes the comparison above but is turned away here.
        if (!isCompiledScene(path))
            return error_.fail("%s: cannot read the file", path);
        Builder builder(*this);
        CompiledSceneReader reader(builder, textureDirectory());
        if (!reader.read(path)) {
            error_.set(reader.error());
            return false;
        }
        // The records come as trees already: their roots are the render list.
        for (CListObject* o = meshes_.head(); o; o = meshes_.nextOf(o))
            if (!static_cast<Mesh*>(o)->parent())
                renderList_.insert(o);
        // The camera must exist before settle(), which stores the initial state of every camera in
        // the list.
        ensureCamera();
        settle();
        return true;
    }
    if (n < 19 || std::memcmp(head, kAseMagic, 19) != 0)
        return error_.fail("%s: not a scene file (neither an ASE text nor a compiled scene)", path);
    if (!readAse(path)) {
        // Keeps the importer's own message when there is one.
        if (error_.empty())
            error_.fail("%s: cannot read the scene", path);
        return false;
    }
    ensureCamera();
    // Parent names can be resolved now that all nodes are in the scene. settle() stays last
    // because it records the finished scene and rewinds it.
    linkParents();
    if (!prepareAnimation()) {
        // prepareAnimation() does not know the path, so it is put in front of the message here.
        error_.set(std::string(path) + ": " + error_.text());
        return false;
    }
    settle();
    return true;
}

bool Scene::readAse(const char* path)
{
    AseImportOptions options;
    options.scenePath = filePath_.empty() ? path : filePath_;
    options.textureDirectory = textureDirectory();
    options.textureMiss = textureMiss_;
    options.uvTransforms = uvTransforms_;
    options.cameraSamples = cameraSamples_;
    Builder builder(*this);
    AseImporter importer(options, builder);
    // Clears reading_ on every way out, exceptions included, because the importer is a local. The
    // assignment in the initializer yields reading_ itself, so one expression sets the pointer and
    // binds slot to it. Being declared after the importer, the guard is destroyed first.
    struct Reading {
        AseImporter*& slot;
        ~Reading() { slot = nullptr; }
    } reading{reading_ = &importer};
    if (importer.read(path))
        return true;
    error_.set(importer.error());
    return false;
}

bool Scene::parseBlock(const char* text, int pathLength, const char** rest)
{
    // Blocks can be parsed just while readAse() is running; at other times the caller gets a null
    // rest and an error.
    if (!reading_) {
        *rest = nullptr;
        return error_.fail("no ASE text is being read");
    }
    return reading_->parseBlock(text, pathLength, rest);
}

bool Scene::handleKey(const char* path, int tokenCount, const char* const* tokens)
{
    // Outside a read, a temporary importer with default options handles the key. What it adds
    // through the builder stays in the scene, but state held in the importer itself does not carry
    // over to the next call. Its error is copied before it goes away.
    if (!reading_) {
        AseImportOptions options;
        Builder builder(*this);
        AseImporter idle(options, builder);
        const bool ok = idle.handleKey(path, tokenCount, tokens);
        if (!ok)
            error_.set(idle.error());
        return ok;
    }
    return reading_->handleKey(path, tokenCount, tokens);
}

// [SECTION] The compiled form

bool Scene::isCompiledScene(const char* path)
{
    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return false;
    char magic[7];
    // Reading one item of 7 bytes returns 1 only when all seven arrive, so a shorter file yields
    // false and magic is not compared.
    bool ok = vfs_fseek(file, 0, SEEK_SET) == 0 && vfs_fread(magic, 7, 1, file) == 1;
    vfs_fclose(file);
    return ok && std::memcmp(magic, kCompiledMagic, 7) == 0;
}

bool Scene::save(const char* path) const { return CompiledSceneWriter::write(*this, path); }

// [SECTION] The steps every load ends with

// Every node with keys gets its tracks in seconds; that needs the file's rates.
bool Scene::prepareAnimation()
{
    // The first pass only looks for keys, so a bad rate is reported before any track is touched. A
    // scene without keys passes even with rates of 0, and prepareTracks() is then still called on
    // its nodes with those values.
    bool animated = false;
    for (CListObject* l = nodeLists_.head(); l; l = nodeLists_.nextOf(l)) {
        const ObjectList& list = *static_cast<ObjectList*>(l);
        for (CListObject* n = list.head(); n; n = list.nextOf(n)) {
            const SceneNode& node = *static_cast<SceneNode*>(n);
            animated = animated || node.positionSegments().count() > 0 || node.rotationSegments().count() > 0;
        }
    }
    if (animated && (framesPerSecond_ <= 0 || ticksPerFrame_ <= 0))
        return error_.fail("animation keys need a positive *SCENE_FRAMESPEED and *SCENE_TICKSPERFRAME");
    for (CListObject* l = nodeLists_.head(); l; l = nodeLists_.nextOf(l)) {
        const ObjectList& list = *static_cast<ObjectList*>(l);
        for (CListObject* n = list.head(); n; n = list.nextOf(n))
            static_cast<SceneNode*>(n)->prepareTracks(framesPerSecond_, ticksPerFrame_, lastFrame_);
    }
    return true;
}

void Scene::ensureCamera()
{
    if (cameras_.count() == 0)
        cameras_.insert(std::make_unique<Camera>().release());
    // The first camera in the list becomes the active one, whether it was loaded or just made.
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
