// The compiled scene file: Scene::save, Scene::isCompiledScene and the reader that
// turns a compiled file back into a finished scene.
//
// Layout (little-endian): "Q7X[3d]", first frame (int), last frame (int), frames per
// second (byte), ticks per frame (short), ambient and background colours, the
// material records (short count), the render list's mesh records with their children
// inside (int count, mode 2), the light records (short count) and the camera records
// (short count).
//
// The mesh record carries no name, material or flags and halos are not stored, so a
// scene read back from those records alone draws its meshes unlit by their
// materials. After the camera records this engine therefore appends an extension
// that older readers never reach: "Q7X[ex]", then for every mesh record in file
// order (parents before their children) its name, material position, flags, shown
// byte, the submaterial position of each face and its bounding volume, and then the
// halos (mesh record plus the same extras and the blend factors). Optional blocks
// may follow, each only when it has something to hold:
//   "Q7X[uv]"  materials that place their texture with a UV transform: the count,
//              then for each its position among all materials and submaterials
//              (depth first) and offset u, offset v, tiling u, tiling v and angle;
//   "Q7X[pf]"  meshes whose position keys lie in their parent's frame (the
//              modeller's hierarchy): the count, then each one's record position.
// A file without the extension, or without the blocks, loads too.
#include "engine/scene/scene.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/platform/vfs.h"
#include "engine/platform/vfs_folder.h"
#include "engine/render/camera.h"
#include "engine/render/halo.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char* kExtensionMagic = "Q7X[ex]";     // 7 bytes
constexpr const char* kUvMagic = "Q7X[uv]";            // 7 bytes
constexpr const char* kParentFrameMagic = "Q7X[pf]";   // 7 bytes
constexpr int kNone = 0xFFFF;
constexpr int kMaxShort = 0xFFFF;

void writeShortCount(FileStream& stream, int count)
{
    if (count > kMaxShort)
        throw CError("Write error");
    stream.writeShort(count);
}

// Mesh records in file order: each parent before its children.
void collectRecords(const ObjectList& list, std::vector<Mesh*>& out)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        Mesh* mesh = static_cast<Mesh*>(o);
        out.push_back(mesh);
        collectRecords(mesh->children(), out);
    }
}

// Every material and submaterial, depth first.
void collectMaterials(const ObjectList& list, std::vector<Material*>& out)
{
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        Material* material = static_cast<Material*>(o);
        out.push_back(material);
        collectMaterials(material->submaterials(), out);
    }
}

void writeUvTransforms(FileStream& stream, const ObjectList& materials)
{
    std::vector<Material*> all;
    collectMaterials(materials, all);
    std::vector<int> placed;
    for (size_t k = 0; k < all.size(); k++) {
        if (!all[k]->uvTransform().isIdentity())
            placed.push_back(static_cast<int>(k));
    }
    if (placed.empty())
        return;
    stream.write(kUvMagic, 7);
    stream.writeInt(static_cast<int>(placed.size()));
    for (int k : placed) {
        const UvTransform& uv = all[static_cast<size_t>(k)]->uvTransform();
        stream.writeInt(k);
        for (float value : {uv.offsetU, uv.offsetV, uv.tilingU, uv.tilingV, uv.angle})
            stream.writeFloat(value);
    }
}

void writeParentFrames(FileStream& stream, const std::vector<Mesh*>& records)
{
    std::vector<int> marked;
    for (size_t k = 0; k < records.size(); k++) {
        if (records[k]->tracksInParentFrame())
            marked.push_back(static_cast<int>(k));
    }
    if (marked.empty())
        return;
    stream.write(kParentFrameMagic, 7);
    stream.writeInt(static_cast<int>(marked.size()));
    for (int k : marked)
        stream.writeInt(k);
}

int positionOf(const ObjectList& list, const CListObject* object)
{
    int k = 0;
    for (CListObject* o = list.head(); o; o = list.nextOf(o), k++) {
        if (o == object)
            return k;
    }
    return -1;
}

void writeExtras(FileStream& stream, const Mesh& mesh, const std::unordered_map<const Material*, int>& materials)
{
    stream.writeString(mesh.name());
    const auto found = materials.find(mesh.material());
    stream.writeInt(found == materials.end() ? -1 : found->second);
    stream.writeInt(mesh.flags());
    stream.writeBool(mesh.isShown());
    stream.writeInt(mesh.faces().count());
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f)) {
        const Face& face = *static_cast<Face*>(f);
        int sub = -1;
        if (face.material() && mesh.material())
            sub = positionOf(mesh.material()->submaterials(), face.material());
        stream.writeShort(sub < 0 || sub >= kNone ? kNone : sub);
    }
    const Mesh* volume = mesh.boundingVolume();
    stream.writeBool(volume != nullptr);
    if (volume) {
        volume->save(stream, 2);
        stream.writeString(volume->name());
    }
}

}  // namespace

// [SECTION] Writing

bool Scene::isCompiledScene(const char* path)
{
    VFILE* file = vfs_fopen(path, "rb");
    if (!file)
        return false;
    char magic[7];
    bool ok = vfs_fseek(file, 0, SEEK_SET) == 0 && vfs_fread(magic, 7, 1, file) == 1;
    vfs_fclose(file);
    return ok && std::memcmp(magic, kCompiledMagic, 7) == 0;
}

bool Scene::save(const char* path) const
{
    BinaryFileStream stream;
    if (!stream.open(path, "w"))
        return false;
    try {
        stream.write(kCompiledMagic, 7);
        stream.writeInt(firstFrame_);
        stream.writeInt(lastFrame_);
        stream.writeByte(framesPerSecond_);
        stream.writeShort(ticksPerFrame_);
        ambient_.save(stream, 0);
        background_.save(stream, 0);

        std::unordered_map<const Material*, int> materialIndex;
        writeShortCount(stream, materials_.count());
        for (CListObject* o = materials_.head(); o; o = materials_.nextOf(o)) {
            materialIndex.emplace(static_cast<Material*>(o), static_cast<int>(materialIndex.size()));
            static_cast<Material*>(o)->save(stream, 0);
        }
        stream.writeInt(renderList_.count());
        for (CListObject* o = renderList_.head(); o; o = renderList_.nextOf(o))
            static_cast<Mesh*>(o)->save(stream, 2);
        writeShortCount(stream, lightSet_.lights().count());
        for (CListObject* o = lightSet_.lights().head(); o; o = lightSet_.lights().nextOf(o))
            static_cast<Light*>(o)->save(stream, 0);
        writeShortCount(stream, cameras_.count());
        for (CListObject* o = cameras_.head(); o; o = cameras_.nextOf(o))
            static_cast<Camera*>(o)->save(stream, 0);

        stream.write(kExtensionMagic, 7);
        std::vector<Mesh*> records;
        collectRecords(renderList_, records);
        stream.writeInt(static_cast<int>(records.size()));
        for (const Mesh* mesh : records)
            writeExtras(stream, *mesh, materialIndex);
        std::vector<const Mesh*> halos;
        for (CListObject* o = halos_.head(); o; o = halos_.nextOf(o)) {
            const Mesh* halo = static_cast<Mesh*>(o);
            if (halo->type() == Mesh::kHalo && halo->ownsGeometry())
                halos.push_back(halo);
        }
        stream.writeInt(static_cast<int>(halos.size()));
        for (const Mesh* halo : halos) {
            halo->save(stream, 2);
            writeExtras(stream, *halo, materialIndex);
            stream.writeInt(static_cast<int>(halo->blendSource()));
            stream.writeInt(static_cast<int>(halo->blendDestination()));
        }
        writeUvTransforms(stream, materials_);
        writeParentFrames(stream, records);
    } catch (const CError&) {
        stream.close();
        return false;
    }
    return stream.close() == 0;
}

// [SECTION] Reading

namespace {

// The scene settings at the head of the file, after the magic.
void readSettings(Scene& scene, FileStream& stream)
{
    const int first = stream.readInt();
    const int last = stream.readInt();
    const int framesPerSecond = stream.readByte();
    const int ticksPerFrame = stream.readShort();
    scene.setFrameSettings(first, last, framesPerSecond, ticksPerFrame);
    Colour ambient, background;
    ambient.load(stream, 0);
    background.load(stream, 0);
    scene.setAmbient(ambient);
    scene.setBackground(background);
}

// The records of one list, each read into a fresh object; count read as a short.
template <typename T, typename Add>
void readShortCountedRecords(FileStream& stream, Add&& add)
{
    const int count = stream.readShort();
    for (int i = 0; i < count; i++) {
        auto object = std::make_unique<T>();
        object->load(stream, 0);
        add(std::move(object));
    }
}

// The meshes enter the scene: the render list holds the records, the mesh list every
// mesh, parents before children. Children belong to their parent; translations
// become relative to the parent's rest position.
void adoptMeshTrees(Scene& scene, std::vector<std::unique_ptr<Mesh>>& roots)
{
    for (auto& root : roots) {
        scene.renderList().insert(root.get());
        std::vector<Mesh*> tree;
        ObjectList single;
        single.setLinkSlot(Mesh::kWalkSlot);
        single.insert(root.get());
        collectRecords(single, tree);
        single.remove(root.get());
        for (Mesh* mesh : tree) {
            scene.meshes().insert(mesh);
            const Mesh* parent = static_cast<const Mesh*>(mesh->parent());
            mesh->setOwnsGeometry(parent == nullptr);
            const Vector3 translation = mesh->restPosition() - (parent ? parent->restPosition() : Vector3());
            mesh->setTranslation(translation);
            mesh->setInitialTranslation(translation);
        }
        root.release();
    }
    roots.clear();
}

}  // namespace

// Reads the body of a compiled file into the (cleared) scene and finishes it: the
// records hold prepared tracks and geometry already relative to each pivot.
bool Scene::readCompiled(const char* path)
{
    BinaryFileStream stream;
    if (!stream.open(path, "rb"))
        return fail("%s: cannot open the file", path);
    try {
        char magic[7];
        stream.read(magic, 7);
        readSettings(*this, stream);
        readShortCountedRecords<Material>(stream, [this](std::unique_ptr<Material> m) { materials_.insert(m.release()); });
        // Meshes read from the file before they are handed to the scene's lists.
        std::vector<std::unique_ptr<Mesh>> roots;
        const int meshCount = stream.readInt();
        if (meshCount < 0)
            throw CError("Read error");
        for (int i = 0; i < meshCount; i++) {
            auto mesh = std::make_unique<Mesh>();
            mesh->load(stream, 2);
            roots.push_back(std::move(mesh));
        }
        readShortCountedRecords<Light>(stream, [this](std::unique_ptr<Light> l) { lightSet_.add(std::move(l)); });
        readShortCountedRecords<Camera>(stream, [this](std::unique_ptr<Camera> c) { cameras_.insert(c.release()); });
        adoptMeshTrees(*this, roots);
        readCompiledExtension(stream);
    } catch (const CError&) {
        stream.close();
        return fail("%s: the compiled scene is truncated or broken", path);
    }
    stream.close();
    finishCompiled();
    return true;
}

// The extension, when the file has one: the extras of every mesh record in file
// order, then the halos.
void Scene::readCompiledExtension(FileStream& stream)
{
    char magic[7];
    stream.setThrowOnShortTransfer(false);
    const bool extended = stream.read(magic, 7) == 7 && std::memcmp(magic, kExtensionMagic, 7) == 0;
    stream.setThrowOnShortTransfer(true);
    if (!extended)
        return;
    std::vector<Mesh*> records;
    collectRecords(renderList_, records);
    const int count = stream.readInt();
    if (count != static_cast<int>(records.size()))
        throw CError("Read error");
    for (Mesh* mesh : records)
        readExtras(stream, *mesh);
    const int haloCount = stream.readInt();
    if (haloCount < 0)
        throw CError("Read error");
    std::vector<std::unique_ptr<Mesh>> halos;       // until the last one is read whole
    for (int i = 0; i < haloCount; i++) {
        auto halo = std::make_unique<Halo>();
        halo->load(stream, 2);
        halo->setOwnsGeometry(true);
        halo->setTranslation(halo->restPosition());
        halo->setInitialTranslation(halo->restPosition());
        readExtras(stream, *halo);
        const unsigned source = static_cast<unsigned>(stream.readInt());
        const unsigned destination = static_cast<unsigned>(stream.readInt());
        halo->setBlend(source, destination);
        halos.push_back(std::move(halo));
    }
    for (auto& halo : halos)
        halos_.insert(halo.release());

    // The optional blocks, in the order they are written; the file may end before any.
    const auto nextTag = [&] {
        stream.setThrowOnShortTransfer(false);
        const size_t got = stream.read(magic, 7);
        stream.setThrowOnShortTransfer(true);
        return got == 7 ? std::string(magic, 7) : std::string();
    };
    // A count of at most `limit`, or an index below it.
    auto readBounded = [&stream](size_t limit, bool index) {
        const int n = stream.readInt();
        if (n < 0 || static_cast<size_t>(n) > limit || (index && static_cast<size_t>(n) == limit))
            throw CError("Read error");
        return static_cast<size_t>(n);
    };
    std::string tag = nextTag();
    if (tag == kUvMagic) {
        std::vector<Material*> all;
        collectMaterials(materials_, all);
        const size_t placedCount = readBounded(all.size(), false);
        for (size_t i = 0; i < placedCount; i++) {
            const size_t k = readBounded(all.size(), true);
            UvTransform uv;
            uv.offsetU = stream.readFloat();
            uv.offsetV = stream.readFloat();
            uv.tilingU = stream.readFloat();
            uv.tilingV = stream.readFloat();
            uv.angle = stream.readFloat();
            all[k]->setUvTransform(uv);
        }
        tag = nextTag();
    }
    if (tag == kParentFrameMagic) {
        const size_t markedCount = readBounded(records.size(), false);
        for (size_t i = 0; i < markedCount; i++)
            records[readBounded(records.size(), true)]->setTracksInParentFrame(true);
    }
}

// A mesh's extras: name, material, flags, shown byte, the submaterial of each face,
// the bounding volume.
void Scene::readExtras(FileStream& stream, Mesh& mesh)
{
    mesh.setName(stream.readString().c_str());
    mesh.setMaterial(static_cast<Material*>(materials_.at(stream.readInt())));
    const int flags = stream.readInt();
    mesh.setFlag(~0, false);
    mesh.setFlag(flags, true);
    mesh.setShown(stream.readBool());
    const int faceCount = stream.readInt();
    if (faceCount != mesh.faces().count())
        throw CError("Read error");
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f)) {
        const int sub = stream.readShort();
        Face& face = *static_cast<Face*>(f);
        face.setMaterial(mesh.material() && sub != kNone ? mesh.material()->submaterial(sub) : nullptr);
    }
    if (!stream.readBool())
        return;
    auto volume = std::make_unique<Mesh>();
    volume->load(stream, 2);
    volume->setName(stream.readString().c_str());
    volume->setType(Mesh::kBoundingVolume);
    volume->setOwnsGeometry(true);
    // A mesh that is not the scene's to destroy leaves its volume to the scene.
    if (mesh.ownsGeometry())
        mesh.setBoundingVolume(volume.release());
    else
        mesh.setBoundingVolume(adoptVolume(std::move(volume)));
}

// Passes by material, lightmaps, centres, then the steps every load ends with.
void Scene::finishCompiled()
{
    VfsFolder lightmapFolder(textureDirectory());
    for (CListObject* o = meshes_.head(); o; o = meshes_.nextOf(o)) {
        Mesh& mesh = *static_cast<Mesh*>(o);
        if (mesh.boundingVolume())
            mesh.setFlag(Mesh::kCullByBoundingVolume, true);
    }
    for (ObjectList* list : {&meshes_, &halos_}) {
        for (CListObject* o = list->head(); o; o = list->nextOf(o)) {
            Mesh& mesh = *static_cast<Mesh*>(o);
            mesh.sortFacesByOpacity();
            if (mesh.name()[0])
                mesh.lightmap().setup(textureDirectory().c_str(), mesh.name(), &lightmapFolder);
            mesh.computeCentre();
        }
    }
    ensureCamera();
    settle();
}
