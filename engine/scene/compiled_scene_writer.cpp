/*
 * Writes a scene as one forward stream: the header, the standard records, then the extension with
 * its halos and optional blocks. Objects refer to each other by position, so the order in which
 * lists are walked is part of the format and has to agree with CompiledSceneReader. writeRecords()
 * fills the material index that writeExtras() later looks up, which fixes the order of those two
 * steps. The helpers signal failure by throwing CError, and write() turns that into false.
 */
#include "engine/scene/compiled_scene_writer.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/compiled_scene_format.h"
#include "engine/scene/mesh_record.h"
#include "engine/scene/scene.h"

#include <unordered_map>
#include <vector>

using namespace compiled_scene;

namespace {

using MaterialIndex = std::unordered_map<const Material*, int>;

// Counts up to 65535 fit the field. 65536 would wrap to 0 in two bytes, so it throws and the whole
// write fails.
void writeShortCount(FileStream& stream, int count)
{
    if (count > kMaxShort)
        throw CError("Write error");
    stream.writeShort(count);
}

// Compares addresses, not contents, and answers -1 when the object is not in the list. Nested
// lists are not searched.
int positionOf(const ObjectList& list, const CListObject* object)
{
    int k = 0;
    for (CListObject* o = list.head(); o; o = list.nextOf(o), k++) {
        if (o == object)
            return k;
    }
    return -1;
}

// [SECTION] The standard records

void writeHeader(FileStream& stream, const Scene& scene)
{
    stream.write(kMagic, kMagicBytes);
    stream.writeInt(scene.firstFrame());
    stream.writeInt(scene.lastFrame());
    stream.writeByte(scene.framesPerSecond());
    stream.writeShort(scene.ticksPerFrame());
    scene.ambient().save(stream, 0);
    scene.background().save(stream, 0);
}

// The records of the materials, the render list, the lights and the cameras; each
// material's position in index.
void writeRecords(FileStream& stream, const Scene& scene, MaterialIndex& index)
{
    const ObjectList& materials = scene.materials();
    writeShortCount(stream, materials.count());
    for (CListObject* o = materials.head(); o; o = materials.nextOf(o)) {
        // The size is taken before the insertion, so the first material gets 0. Only top-level
        // materials enter the index; submaterials are numbered elsewhere.
        index.emplace(static_cast<Material*>(o), static_cast<int>(index.size()));
        static_cast<Material*>(o)->save(stream, 0);
    }
    const ObjectList& meshes = scene.renderList();
    stream.writeInt(meshes.count());
    // The count above covers the list's own meshes only, as children are stored inside their
    // parent's record.
    for (CListObject* o = meshes.head(); o; o = meshes.nextOf(o))
        MeshRecord::save(*static_cast<Mesh*>(o), stream, 2);
    const ObjectList& lights = scene.lights();
    writeShortCount(stream, lights.count());
    for (CListObject* o = lights.head(); o; o = lights.nextOf(o))
        static_cast<Light*>(o)->save(stream, 0);
    const ObjectList& cameras = scene.cameras();
    writeShortCount(stream, cameras.count());
    for (CListObject* o = cameras.head(); o; o = cameras.nextOf(o))
        static_cast<Camera*>(o)->save(stream, 0);
}

// [SECTION] The extension

void writeExtras(FileStream& stream, const Mesh& mesh, const MaterialIndex& materials)
{
    // The fields and their order mirror readExtras() in the reader; a change to one needs the same
    // change in the other.
    stream.writeString(mesh.name());
    const auto found = materials.find(mesh.material());
    // A mesh without a material, or with one outside the scene's top-level list, gets -1.
    stream.writeInt(found == materials.end() ? -1 : found->second);
    stream.writeInt(mesh.flags());
    stream.writeBool(mesh.isShown());
    stream.writeInt(mesh.faces().count());
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f)) {
        const Face& face = *static_cast<Face*>(f);
        int sub = -1;
        if (face.material() && mesh.material())
            sub = positionOf(mesh.material()->submaterials(), face.material());
        // Position 2 is stored as 2, while -1 becomes 0xFFFF. Positions from 0xFFFF up are also
        // stored as none, because that value is already taken as the marker.
        stream.writeShort(sub < 0 || sub >= kNoSubmaterial ? kNoSubmaterial : sub);
    }
    const Mesh* volume = mesh.boundingVolume();
    stream.writeBool(volume != nullptr);
    if (volume) {
        // The volume's name follows its record, since mesh records hold no names.
        MeshRecord::save(*volume, stream, 2, MeshRecord::Coordinates::kWhereGiven);
        stream.writeString(volume->name());
    }
}

void writeHalos(FileStream& stream, const ObjectList& list, const MaterialIndex& materials)
{
    // Only the scene's own: halos that effects add themselves are theirs to make.
    std::vector<const Mesh*> halos;
    for (CListObject* o = list.head(); o; o = list.nextOf(o)) {
        const Mesh* halo = static_cast<Mesh*>(o);
        // The matches are gathered first because the count has to precede the records, and the
        // list's own count would include halos left out here.
        if (halo->type() == Mesh::kHalo && halo->ownsGeometry())
            halos.push_back(halo);
    }
    stream.writeInt(static_cast<int>(halos.size()));
    for (const Mesh* halo : halos) {
        MeshRecord::save(*halo, stream, 2);
        writeExtras(stream, *halo, materials);
        stream.writeInt(static_cast<int>(halo->blendSource()));
        stream.writeInt(static_cast<int>(halo->blendDestination()));
    }
}

void writeUvTransforms(FileStream& stream, const ObjectList& materials)
{
    // These positions count submaterials as well, unlike the index used for meshes: after a
    // material with two submaterials, the next top-level material is 3 here but 1 there.
    std::vector<Material*> all;
    collectMaterials(materials, all);
    std::vector<int> placed;
    for (size_t k = 0; k < all.size(); k++) {
        if (!all[k]->uvTransform().isIdentity())
            placed.push_back(static_cast<int>(k));
    }
    // Nothing is written for an empty block, not even its magic; the reader then finds the next
    // tag, or the end of the file, in its place.
    if (placed.empty())
        return;
    stream.write(kUvMagic, kMagicBytes);
    stream.writeInt(static_cast<int>(placed.size()));
    for (int k : placed) {
        const UvTransform& uv = all[static_cast<size_t>(k)]->uvTransform();
        stream.writeInt(k);
        // The reader takes these five floats in exactly this order.
        for (float value : {uv.offsetU, uv.offsetV, uv.tilingU, uv.tilingV, uv.angle})
            stream.writeFloat(value);
    }
}

void writeParentFrames(FileStream& stream, const std::vector<Mesh*>& records)
{
    // Positions index the same vector that ordered the extras, so k names the mesh whose extras
    // came k-th, counting from 0.
    std::vector<int> marked;
    for (size_t k = 0; k < records.size(); k++) {
        if (records[k]->tracksInParentFrame())
            marked.push_back(static_cast<int>(k));
    }
    if (marked.empty())
        return;
    stream.write(kParentFrameMagic, kMagicBytes);
    stream.writeInt(static_cast<int>(marked.size()));
    for (int k : marked)
        stream.writeInt(k);
}

// The material's name keeps no cull tag: what the tag chose is kept here.
void writeFaceSelections(FileStream& stream, const ObjectList& materials)
{
    std::vector<Material*> all;
    collectMaterials(materials, all);
    std::vector<int> chosen;
    for (size_t k = 0; k < all.size(); k++) {
        // Front faces are the default, so only materials that differ are listed.
        if (all[k]->faceSelection() != Material::kFrontFaces)
            chosen.push_back(static_cast<int>(k));
    }
    if (chosen.empty())
        return;
    stream.write(kFaceSelectionMagic, kMagicBytes);
    stream.writeInt(static_cast<int>(chosen.size()));
    for (int k : chosen) {
        stream.writeInt(k);
        stream.writeInt(all[static_cast<size_t>(k)]->faceSelection());
    }
}

void writeExtension(FileStream& stream, const Scene& scene, const MaterialIndex& materials)
{
    stream.write(kExtensionMagic, kMagicBytes);
    std::vector<Mesh*> records;
    // Collected once and used for both the extras and the parent frames, so that the two agree on
    // positions. Children are included, hence this count can exceed the one before the mesh
    // records.
    collectRecords(scene.renderList(), records);
    stream.writeInt(static_cast<int>(records.size()));
    for (const Mesh* mesh : records)
        writeExtras(stream, *mesh, materials);
    writeHalos(stream, scene.halos(), materials);
    // The order of these three calls is fixed: the reader tests for each magic once, in this
    // sequence.
    writeUvTransforms(stream, scene.materials());
    writeParentFrames(stream, records);
    writeFaceSelections(stream, scene.materials());
}

}  // namespace

bool CompiledSceneWriter::write(const Scene& scene, const char* path)
{
    BinaryFileStream stream;
    if (!stream.open(path, "w"))
        return false;
    try {
        writeHeader(stream, scene);
        MaterialIndex materials;
        writeRecords(stream, scene, materials);
        writeExtension(stream, scene, materials);
    } catch (const CError&) {
        stream.close();
        return false;
    }
    // A failure reported only on closing still makes the write fail.
    return stream.close() == 0;
}
