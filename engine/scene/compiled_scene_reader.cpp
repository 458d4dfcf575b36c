/*
 * Loads a compiled scene in one forward pass, then prepares what it read and passes it on. The
 * header, materials, lights and cameras go to the builder as they are read, while meshes and halos
 * wait in meshes_ and halos_, because the extension still has to complete them by position. Broken
 * input is raised as a CError anywhere below read(), which turns it into an error text using
 * section_, the part last entered. Only after the whole file has been read are the waiting objects
 * finished and handed to the builder.
 */
#include "engine/scene/compiled_scene_reader.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/platform/vfs_folder.h"
#include "engine/render/camera.h"
#include "engine/render/halo.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/compiled_scene_format.h"
#include "engine/scene/mesh_record.h"
#include "engine/scene/scene_builder.h"

#include <cstring>

using namespace compiled_scene;

namespace {

// A count of at most limit, or an index below it.
size_t readBounded(FileStream& stream, size_t limit, bool index)
{
    // The sign is tested before the cast, which would turn a negative number into a huge one. With
    // a limit of 3, the value 3 passes as a count but is refused as an index.
    const int n = stream.readInt();
    if (n < 0 || static_cast<size_t>(n) > limit || (index && static_cast<size_t>(n) == limit))
        throw CError("Read error");
    return static_cast<size_t>(n);
}

// The next block's magic; empty when the file ends there. A file that ends inside a
// magic is cut short.
std::string nextTag(FileStream& stream)
{
    // Ending before a magic is legal, so short reads must not throw during this one call. 0 bytes
    // give an empty tag and 7 a full one; 3 bytes mean the file was cut.
    char magic[kMagicBytes];
    stream.setThrowOnShortTransfer(false);
    const int got = stream.read(magic, kMagicBytes);
    stream.setThrowOnShortTransfer(true);
    if (got != 0 && got != kMagicBytes)
        throw CError("Read error");
    // The length is passed because the 7 bytes carry no terminator.
    return std::string(magic, static_cast<size_t>(got));
}

// Every material and submaterial of the scene so far, depth first.
std::vector<Material*> allMaterials(const SceneBuilder& builder)
{
    // The order must match collectMaterials() as the writer uses it, since the blocks name
    // materials by position. If the first material has two submaterials they take 0, 1 and 2, and
    // the second material is 3.
    std::vector<Material*> all;
    for (int k = 0; k < builder.materialCount(); k++) {
        all.push_back(builder.material(k));
        collectMaterials(all.back()->submaterials(), all);
    }
    return all;
}

}  // namespace

CompiledSceneReader::CompiledSceneReader(SceneBuilder& builder, std::string textureDirectory)
    : builder_(builder), textureDirectory_(std::move(textureDirectory))
{
}

// Defined here because the header only forward-declares Mesh, and destroying the unique_ptr
// members needs the complete type.
CompiledSceneReader::~CompiledSceneReader() = default;

bool CompiledSceneReader::read(const char* path)
{
    BinaryFileStream stream;
    if (!stream.open(path, "rb"))
        return error_.fail("%s: cannot open the file", path);
    try {
        readHeader(stream);
        readRecords(stream);
        readExtension(stream);
    } catch (const CError&) {
        stream.close();
        return error_.fail("%s: the compiled scene is truncated or broken in its %s", path, section_);
    }
    stream.close();
    // finish() must come first: handOver() moves the meshes out of the vectors that finish()
    // walks.
    finish();
    handOver();
    return true;
}

// [SECTION] The standard records

void CompiledSceneReader::readHeader(FileStream& stream)
{
    // Each stage sets section_ before its first read, so a throw from any depth is reported
    // against the right part.
    section_ = "header";
    char magic[kMagicBytes];
    stream.read(magic, kMagicBytes);
    FrameSettings frames;
    frames.first = stream.readInt();
    frames.last = stream.readInt();
    frames.framesPerSecond = stream.readByte();
    frames.ticksPerFrame = stream.readShort();
    builder_.setFrameSettings(frames);
    Colour ambient, background;
    ambient.load(stream, 0);
    background.load(stream, 0);
    builder_.setAmbient(ambient);
    builder_.setBackground(background);
}

void CompiledSceneReader::readRecords(FileStream& stream)
{
    section_ = "material records";
    for (int i = 0, count = stream.readShort(); i < count; i++) {
        auto material = std::make_unique<Material>();
        material->load(stream, 0);
        builder_.addMaterial(std::move(material));
    }
    section_ = "mesh records";
    const int meshCount = stream.readInt();
    if (meshCount < 0)
        throw CError("Read error");
    for (int i = 0; i < meshCount; i++) {
        meshes_.push_back(std::make_unique<Mesh>());
        // This refers to the mesh itself and not to the vector's slot, so it stays valid when
        // meshes_ grows below.
        Mesh& root = *meshes_.back();
        root.setOwnsGeometry(true);
        std::vector<std::unique_ptr<Mesh>> children;
        MeshRecord::load(root, stream, 2, &children);
        // Children are placed right after their root, because the extras and the parent frame
        // block find a mesh by its position in meshes_.
        for (auto& child : children) {
            child->setOwnsGeometry(true);
            meshes_.push_back(std::move(child));
        }
    }
    section_ = "light records";
    for (int i = 0, count = stream.readShort(); i < count; i++) {
        auto light = std::make_unique<Light>();
        light->load(stream, 0);
        builder_.addLight(std::move(light));
    }
    section_ = "camera records";
    for (int i = 0, count = stream.readShort(); i < count; i++) {
        auto camera = std::make_unique<Camera>();
        camera->load(stream, 0);
        builder_.addCamera(std::move(camera));
    }
}

// [SECTION] The extension

// The extension, when the file has one: the extras of every mesh record in file
// order, then the halos, then the optional blocks.
void CompiledSceneReader::readExtension(FileStream& stream)
{
    section_ = "extension (names, materials, flags and halos of the meshes)";
    const std::string tag = nextTag(stream);
    // Ending right after the camera records is a complete file: the meshes then keep what the
    // standard records gave them.
    if (tag.empty())
        return;
    if (tag != kExtensionMagic)
        throw CError("Read error");
    const int count = stream.readInt();
    // The extras carry no mesh position of their own and are matched purely by order, so a
    // differing count would shift every later field.
    if (count != static_cast<int>(meshes_.size()))
        throw CError("Read error");
    for (auto& mesh : meshes_)
        readExtras(stream, *mesh);
    readHalos(stream);
    readOptionalBlocks(stream);
}

void CompiledSceneReader::readHalos(FileStream& stream)
{
    const int count = stream.readInt();
    if (count < 0)
        throw CError("Read error");
    for (int i = 0; i < count; i++) {
        halos_.push_back(std::make_unique<Halo>());
        Mesh& halo = *halos_.back();
        halo.setOwnsGeometry(true);
        MeshRecord::load(halo, stream, 2, nullptr);
        // A halo is placed directly at its rest position, without subtracting a parent's. finish()
        // computes translations for meshes_ only, so it has to happen here.
        halo.setTranslation(halo.restPosition());
        halo.setInitialTranslation(halo.restPosition());
        readExtras(stream, halo);
        const unsigned source = static_cast<unsigned>(stream.readInt());
        const unsigned destination = static_cast<unsigned>(stream.readInt());
        halo.setBlend(source, destination);
    }
}

// The optional blocks, in the order they are written; the file may end before any,
// and ends after the last.
void CompiledSceneReader::readOptionalBlocks(FileStream& stream)
{
    // One tag is carried through the three tests, and a matching block replaces it with the next.
    // A file holding only "Q7X[fs]" skips the first two tests; a "Q7X[uv]" after "Q7X[pf]" matches
    // none of the remaining ones and ends in the throw at the bottom.
    std::string tag = nextTag(stream);
    if (tag == kUvMagic) {
        section_ = "UV transform block";
        // Rebuilt from the builder, which already holds all the materials, so that positions count
        // submaterials too.
        const std::vector<Material*> all = allMaterials(builder_);
        const size_t placedCount = readBounded(stream, all.size(), false);
        for (size_t i = 0; i < placedCount; i++) {
            const size_t k = readBounded(stream, all.size(), true);
            UvTransform uv;
            uv.offsetU = stream.readFloat();
            uv.offsetV = stream.readFloat();
            uv.tilingU = stream.readFloat();
            uv.tilingV = stream.readFloat();
            uv.angle = stream.readFloat();
            all[k]->setUvTransform(uv);
        }
        tag = nextTag(stream);
    }
    if (tag == kParentFrameMagic) {
        section_ = "parent frame block";
        const size_t markedCount = readBounded(stream, meshes_.size(), false);
        for (size_t i = 0; i < markedCount; i++)
            meshes_[readBounded(stream, meshes_.size(), true)]->setTracksInParentFrame(true);
        tag = nextTag(stream);
    }
    if (tag == kFaceSelectionMagic) {
        section_ = "face selection block";
        const std::vector<Material*> all = allMaterials(builder_);
        const size_t chosenCount = readBounded(stream, all.size(), false);
        for (size_t i = 0; i < chosenCount; i++) {
            const size_t k = readBounded(stream, all.size(), true);
            // The mask drops any bits other than the two face selections.
            all[k]->setFaceSelection(stream.readInt() & (Material::kFrontFaces | Material::kBackFaces));
        }
        tag = nextTag(stream);
    }
    if (!tag.empty()) {
        section_ = "extension (an unknown block, or bytes after the last)";
        throw CError("Read error");
    }
}

// A mesh's extras: name, material, flags, shown byte, the submaterial of each face,
// the bounding volume.
void CompiledSceneReader::readExtras(FileStream& stream, Mesh& mesh)
{
    mesh.setName(stream.readString().c_str());
    mesh.setMaterial(builder_.material(stream.readInt()));
    const int flags = stream.readInt();
    // Clearing every bit first makes the flags exactly those stored; otherwise flags set by the
    // constructor or the record load would remain.
    mesh.setFlag(~0, false);
    mesh.setFlag(flags, true);
    mesh.setShown(stream.readBool());
    const int faceCount = stream.readInt();
    // One submaterial position follows per face, so the count has to agree with the faces the mesh
    // record created.
    if (faceCount != mesh.faces().count())
        throw CError("Read error");
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f)) {
        const int sub = stream.readShort();
        Face& face = *static_cast<Face*>(f);
        // A face keeps no material of its own when the mesh has none or the stored position is
        // kNoSubmaterial. The mesh's material must therefore be set before this loop.
        face.setMaterial(mesh.material() && sub != kNoSubmaterial ? mesh.material()->submaterial(sub) : nullptr);
    }
    // A false byte ends the extras here; the volume's record and name follow only after a true
    // one.
    if (!stream.readBool())
        return;
    auto volume = std::make_unique<Mesh>();
    MeshRecord::load(*volume, stream, 2, nullptr);
    volume->setName(stream.readString().c_str());
    volume->setType(Mesh::kBoundingVolume);
    volume->setOwnsGeometry(true);
    mesh.setBoundingVolume(volume.release());      // the mesh owns it
}

// [SECTION] Finishing

// Translations relative to the parent's rest position, passes by material,
// lightmaps, centres.
void CompiledSceneReader::finish()
{
    // With a parent resting at (10, 0, 0) and a child at (12, 0, 0), the child's translation
    // becomes (2, 0, 0); a root keeps its full rest position. Rest positions are only read here,
    // so the order of the meshes does not matter.
    for (auto& mesh : meshes_) {
        const Mesh* parent = static_cast<const Mesh*>(mesh->parent());
        const Vector3 translation = mesh->restPosition() - (parent ? parent->restPosition() : Vector3());
        mesh->setTranslation(translation);
        mesh->setInitialTranslation(translation);
        if (mesh->boundingVolume())
            mesh->setFlag(Mesh::kCullByBoundingVolume, true);
    }
    VfsFolder lightmapFolder(textureDirectory_);
    for (auto* list : {&meshes_, &halos_}) {
        for (auto& mesh : *list) {
            // Sorting has to wait until now, since readExtras() assigns the materials after the
            // faces are loaded.
            mesh->sortFacesByOpacity();
            // The lightmap is looked up by mesh name, so a nameless mesh, such as one without
            // extras, is skipped.
            if (mesh->name()[0])
                mesh->lightmap().setup(textureDirectory_.c_str(), mesh->name(), &lightmapFolder);
            mesh->computeCentre();
        }
    }
}

void CompiledSceneReader::handOver()
{
    for (auto& mesh : meshes_)
        builder_.addMesh(std::move(mesh));
    for (auto& halo : halos_)
        builder_.addHalo(std::move(halo));
    // The moves leave null pointers behind; clearing drops them, so a later read starts its
    // positions at 0.
    meshes_.clear();
    halos_.clear();
}
