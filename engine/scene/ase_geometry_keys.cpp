#include "engine/scene/ase_geometry_keys.h"

#include "engine/math/quaternion.h"
#include "engine/math/scalar.h"
#include "engine/math/vector4.h"
#include "engine/platform/page_arena.h"
#include "engine/platform/prefault.h"
#include "engine/render/halo.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/ase_animation_keys.h"
#include "engine/scene/ase_reader.h"
#include "engine/scene/load_error.h"
#include "engine/scene/parallel_list_reader.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_builder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

using namespace ase;

AseGeometryKeys::AseGeometryKeys(SceneBuilder& builder, LoadError& error, const AseImportOptions& options,
                                 const AseReader& reader, size_t textSize, std::shared_ptr<PageArena> arena)
    : builder_(builder), error_(error), options_(options), reader_(reader), textSize_(textSize),
      arena_(std::move(arena)), lightmapFolder_(options.textureDirectory)
{
}

AseGeometryKeys::~AseGeometryKeys() = default;

void AseGeometryKeys::noteNormals()
{
    if (mesh_)
        mesh_->setNormalsNeeded(false);
}

// [SECTION] Objects and their names

void AseGeometryKeys::beginMesh(std::unique_ptr<Mesh> m)
{
    m->setNormalsNeeded(true);
    m->setOwnsGeometry(true);
    mesh_ = m.get();
    meshes_.push_back(std::move(m));
    face_ = nullptr;
    vertexCounter_ = faceCounter_ = texCoordCounter_ = 0;
    vertexCountSeen_ = faceCountSeen_ = texCoordCountSeen_ = false;
    normalMatrixValid_ = false;
}

bool AseGeometryKeys::geometryObject()
{
    beginMesh(std::make_unique<Mesh>());
    return true;
}

bool AseGeometryKeys::nodeName(const char* name)
{
    // Only the last bracketed tag of the name counts.
    const char* open = std::strrchr(name, '[');
    std::string tag;
    if (open) {
        if (const char* close = std::strchr(open, ']')) {
            tag.assign(open, close + 1);
            for (char& c : tag)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (tag == "[halo]") {
        // The object read so far becomes a halo: a fresh one replaces it.
        parents_.erase(mesh_);
        meshes_.pop_back();
        beginMesh(std::make_unique<Halo>());
    } else if (tag == "[bound]") {
        mesh_->setType(Mesh::kBoundingVolume);
    }
    mesh_->setName(name);
    // Halos and bounding volumes never draw a lightmap pass: their lightmap files
    // are not looked for.
    if (mesh_->type() == Mesh::kSolid)
        mesh_->lightmap().setup(options_.textureDirectory.c_str(), name, &lightmapFolder_);
    return true;
}

// [SECTION] The table

bool AseGeometryKeys::key(KeyId id, int tokenCount, const char* const* t)
{
    if (id == kGeomObject)
        return geometryObject();
    if (id == kFace)
        return face(t);
    if (!mesh_)
        return error_.fail("geometry key outside a geometry object");
    switch (id) {
    case kGeomNodeName:
        return nodeName(t[0]);
    case kGeomNodeParent:
        parents_[mesh_] = t[0];
        return true;
    case kGeomPos:
        mesh_->setRestPosition(vec(t, 0));
        return true;
    case kGeomRotAxis:
        mesh_->setRestAxis(vec(t, 0));
        normalMatrixValid_ = false;
        return true;
    case kGeomRotAngle:
        mesh_->setRestAngle(toFloat(t[0]) * kmath::kDegreesPerRadian);
        normalMatrixValid_ = false;
        return true;
    case kNumVertex:
    case kNumTVertex:
    case kNumFaces:
        return count(id, t);
    case kVertex:
        return vertexLine(toInt(t[0]), vec(t, 1));
    case kMtlId:
        return materialIdLine(toInt(t[0]));
    case kTVert:
        return texCoordLine(toInt(t[0]), toFloat(t[1]), toFloat(t[2]), toFloat(t[3]));
    case kTFace:
        return texFaceLine(toInt(t[0]), toInt(t[1]), toInt(t[2]), toInt(t[3]));
    case kFaceNormal:
    case kVertexNormal:
        return normalLine(id, toInt(t[0]), toFloat(t[1]), toFloat(t[2]), toFloat(t[3]));
    case kMaterialRef:
        return materialReference(toInt(t[0]));
        return true;
    case kWireframeColor:
        return wireframeColour(t);
    case kGeomPosKey:
    case kGeomRotKey:
    case kGeomPosSample:
    case kGeomRotSample:
        addAnimationKey(*mesh_, id, t);
        return true;
    default:
        return true;
    }
}

// The modeller's material number; a number the list does not hold leaves the mesh
// without material, as the format has it, and says so.
bool AseGeometryKeys::materialReference(int position)
{
    Material* material = builder_.material(position);
    if (!material)
        builder_.warn(options_.scenePath + ":" + std::to_string(reader_.errorLine()) + ": *MATERIAL_REF " +
                      std::to_string(position) + ": no such material (" + std::to_string(builder_.materialCount()) +
                      " in the list); the mesh has none");
    mesh_->setMaterial(material);
    return true;
}

// [SECTION] Storage: counts, vertices, texture coordinates

bool AseGeometryKeys::count(KeyId id, const char* const* t)
{
    const int count = toInt(t[0]);
    bool& seen = id == kNumVertex ? vertexCountSeen_ : id == kNumTVertex ? texCoordCountSeen_ : faceCountSeen_;
    const char* key = id == kNumVertex ? "*MESH_NUMVERTEX" : id == kNumTVertex ? "*MESH_NUMTVERTEX" : "*MESH_NUMFACES";
    if (seen)
        return error_.fail("%s given twice for one mesh", key);
    seen = true;
    // Every entry needs a line of at least 16 characters: a larger count cannot be
    // honest, and the storage is allocated from it.
    if (count < 0 || static_cast<size_t>(count) > textSize_ / 16 || count > Mesh::kMaxStorage)
        return error_.fail("%s %d is out of range", key, count);
    if (count == 0)
        return true;
    // Room for the declared count; each object is made when its line is read.
    const bool ok = id == kNumVertex ? mesh_->reserveVertices(count, arena_)
                    : id == kNumTVertex ? mesh_->reserveTexCoords(count, arena_)
                                        : mesh_->reserveFaces(count, arena_);
    if (!ok)
        return error_.fail("cannot allocate %d entries for %s", count, key);
    // The lines fill all of it: its pages are taken in one go rather than one fault
    // at a time.
    const Mesh::StorageBlock block = id == kNumVertex ? mesh_->vertexBlock()
                                     : id == kNumTVertex ? mesh_->texCoordBlock()
                                                         : mesh_->faceBlock();
    prefaultForWriting(block.data, block.bytes);
    return true;
}

bool AseGeometryKeys::vertexLine(int number, const Vector3& position)
{
    Vertex* v = mesh_->addVertex(position);
    if (!v)
        return error_.fail("*MESH_VERTEX beyond the %d vertices declared", mesh_->vertexStorageSize());
    mesh_->vertices().insert(v, number);
    vertexCounter_++;
    return true;
}

bool AseGeometryKeys::texCoordLine(int number, float u, float v, float w)
{
    // The file's v runs up the image, the textures' rows run down.
    Vertex* coordinate = mesh_->addTexCoord(Vector3(u, -v, w));
    if (!coordinate)
        return error_.fail("*MESH_TVERT beyond the %d texture coordinates declared", mesh_->texCoordStorageSize());
    mesh_->texCoords().insert(coordinate, number);
    texCoordCounter_++;
    return true;
}

// [SECTION] Faces

bool AseGeometryKeys::face(const char* const* t)
{
    if (!mesh_)
        return error_.fail("*MESH_FACE outside a geometry object");
    // The face number as "%d:" reads it: white space, a sign, at least one digit.
    const char* p = t[0];
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    p += *p == '+' || *p == '-';
    if (*p < '0' || *p > '9')
        return error_.fail("*MESH_FACE without its face number");
    const int corners[3] = {toInt(t[2]), toInt(t[4]), toInt(t[6])};
    return faceLine(toInt(t[0]), corners);
}

bool AseGeometryKeys::faceLine(int number, const int corners[3])
{
    Vertex* v[3];
    for (int i = 0; i < 3; i++) {
        const int k = corners[i];
        if (k < 0 || k >= mesh_->vertexStorageSize())
            return error_.fail("*MESH_FACE %d: vertex %d out of range (%d declared)", number, k, mesh_->vertexStorageSize());
        // Slots fill in file order: a slot no vertex line has filled holds no vertex.
        v[i] = mesh_->vertexAt(k);
        if (!v[i])
            return error_.fail("*MESH_FACE %d: vertex %d not given (%d read)", number, k, vertexCounter_);
    }
    // A texture face or a normal that named this face before it was given made it
    // already (with its defaults); otherwise it is made now.
    Face* next = mesh_->faceAt(faceCounter_);
    if (next)
        next->set(v[0], v[1], v[2]);
    else
        next = mesh_->addFace(v[0], v[1], v[2]);
    if (!next)
        return error_.fail("*MESH_FACE %d beyond the %d faces declared", number, mesh_->faceStorageSize());
    faceCounter_++;
    face_ = next;
    if (mesh_->normalsNeeded()) {
        face_->computeNormal();
        face_->addNormalToVertices();
    }
    mesh_->faces().insert(face_, number);
    return true;
}

bool AseGeometryKeys::materialIdLine(int id)
{
    if (!face_)
        return error_.fail("*MESH_MTLID before any face_");
    face_->setMaterialId(id);
    return true;
}

bool AseGeometryKeys::texFaceLine(int index, int a, int b, int c)
{
    Face* target = mesh_->reachFace(index);
    if (!target)
        return error_.fail("*MESH_TFACE %d: no such face (%d declared)", index, mesh_->faceStorageSize());
    const int corners[3] = {a, b, c};
    Vertex* coordinates[3];
    for (int i = 0; i < 3; i++) {
        const int k = corners[i];
        coordinates[i] = mesh_->texCoordAt(k);
        if (!coordinates[i])
            return error_.fail("*MESH_TFACE %d: texture coordinate %d out of range (%d declared)", index, k,
                              mesh_->texCoordStorageSize());
        if (k >= texCoordCounter_)
            return error_.fail("*MESH_TFACE %d: texture coordinate %d not given (%d read)", index, k, texCoordCounter_);
    }
    target->setTexCoords(coordinates[0], coordinates[1], coordinates[2]);
    return true;
}

// File normals are in the modeller's world axes: they are turned back by the node's
// rest rotation into the node's frame. A vertex normal belongs to the corner of the
// last face named by a face normal.
bool AseGeometryKeys::normalLine(KeyId id, int index, float x, float y, float z)
{
    mesh_->setNormalsNeeded(false);
    if (!normalMatrixValid_) {
        const float angle = -(mesh_->restAngle() * kmath::kPi / 180.0f);
        normalMatrix_ = Quaternion::fromAxisAngle(mesh_->restAxis(), angle).toMatrix();
        normalMatrixValid_ = true;
    }
    // The matrix applied to (x, y, z, 0), term for term as Matrix4::transform does it.
    const Matrix4& m = normalMatrix_;
    const float w = 0.0f;
    const PackedVector3 normal(m.at(0, 0) * x + m.at(0, 1) * y + m.at(0, 2) * z + m.at(0, 3) * w,
                               m.at(1, 0) * x + m.at(1, 1) * y + m.at(1, 2) * z + m.at(1, 3) * w,
                               m.at(2, 0) * x + m.at(2, 1) * y + m.at(2, 2) * z + m.at(2, 3) * w);
    if (id == kFaceNormal) {
        Face* target = mesh_->reachFace(index);
        if (!target)
            return error_.fail("*MESH_FACENORMAL %d: no such face (%d declared)", index, mesh_->faceStorageSize());
        face_ = target;
        face_->setNormal(normal);
        return true;
    }
    if (!face_)
        return true;
    const Vertex* v = mesh_->vertexAt(index);
    for (int corner = 0; corner < 3 && v; corner++) {
        if (face_->vertex(corner) == v) {
            // Made unit length here, while the line's values are at hand: the finish
            // of the geometry leaves the corner normals as they are.
            PackedVector3 unit = normal;
            unit.normalize();
            face_->setCornerNormal(corner, unit);
            break;
        }
    }
    return true;
}

bool AseGeometryKeys::takeLine(KeyId id, const AseListLine& l)
{
    switch (id) {
    case kVertex:
        return vertexLine(l.number, Vector3(l.x, l.y, l.z));
    case kTVert:
        return texCoordLine(l.number, l.x, l.y, l.z);
    case kFace:
        return faceLine(l.number, l.corners);
    case kMtlId:
        return materialIdLine(l.number);
    case kTFace:
        return texFaceLine(l.number, l.corners[0], l.corners[1], l.corners[2]);
    case kGeomPosSample:
    case kGeomRotSample:
        addSample(*mesh_, id, l.number, Vector3(l.x, l.y, l.z), l.angle);
        return true;
    default:
        return normalLine(id, l.number, l.x, l.y, l.z);
    }
}

bool AseGeometryKeys::shortcut(const KeyRow* row, const char* tokens, const char** end)
{
    AseListLine line;
    const char* after = nullptr;
    if (!mesh_ || !AseListReader::readLine(row->id, tokens, &line, &after))
        return false;
    *end = takeLine(row->id, line) ? after : nullptr;
    return true;
}

// [SECTION] Materials of an object

// The wireframe colour becomes a material of the object's own, appended to the
// scene's list (a material reference after it replaces it on the object).
bool AseGeometryKeys::wireframeColour(const char* const* t)
{
    Material* m = builder_.addMaterial(std::make_unique<Material>());
    m->setName("Wireframe color");
    const Colour c = colour3(t);
    m->setColour(c);
    m->setDiffuse(c);
    m->setEmission(Colour(0.0f, 0.0f, 0.0f, 0.0f));
    m->setSpecular(Colour(0.8f, 0.8f, 0.8f, 1.0f));
    m->setAmbient(Colour(0.2f, 0.2f, 0.2f, 1.0f));
    m->setShininess(0.0f);
    mesh_->setMaterial(m);
    return true;
}

// [SECTION] Finishing and handing over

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

// Each mesh is finished on its own (it shares no vertex, face or list with another),
// so that a large scene's meshes are finished on two threads when the helper that
// read the lists waits for work.
void AseGeometryKeys::finish(ParallelListReader* helper)
{
    std::atomic<size_t> next{0};
    const std::function<void()> finishSome = [&] {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < meshes_.size();)
            finishMeshGeometry(*meshes_[i]);
    };
    if (helper) {
        helper->together(finishSome);
        helper->dismiss();      // the last work it shares
    } else {
        finishSome();
    }
    handOver();
}

void AseGeometryKeys::handOverUnfinished()
{
    for (std::unique_ptr<Mesh>& mesh : meshes_)
        builder_.addMesh(std::move(mesh));
    meshes_.clear();
    mesh_ = nullptr;
}

// Halos go to the halo list, plain meshes to the mesh list, bounding volumes to their
// targets. While object k is sorted out, a volume's target is looked up among the
// plain meshes and the halos that follow k (a halo already handed over is no longer a
// candidate). A volume without a target is destroyed, and so is one that a later
// volume of the same target replaces.
void AseGeometryKeys::handOver()
{
    std::vector<Mesh*> all;         // in file order; null once destroyed
    all.reserve(meshes_.size());
    for (const std::unique_ptr<Mesh>& mesh : meshes_)
        all.push_back(mesh.get());
    const auto forget = [&](const Mesh* mesh) {
        std::replace(all.begin(), all.end(), const_cast<Mesh*>(mesh), static_cast<Mesh*>(nullptr));
    };
    for (size_t k = 0; k < all.size(); k++) {
        Mesh* mesh = all[k];
        if (!mesh)
            continue;
        if (mesh->type() == Mesh::kHalo) {
            builder_.addHalo(std::move(meshes_[k]));
            continue;
        }
        if (mesh->type() != Mesh::kBoundingVolume) {
            builder_.addMesh(std::move(meshes_[k]));
            const auto named = parents_.find(mesh);
            if (named != parents_.end())
                builder_.linkParent(*mesh, named->second);
            continue;
        }
        const std::string targetName = volumeTargetName(mesh->name());
        Mesh* target = nullptr;
        for (size_t c = 0; c < all.size() && !targetName.empty(); c++) {
            Mesh* candidate = all[c];
            const bool listed = candidate && (candidate->type() == Mesh::kSolid ||
                                              (candidate->type() == Mesh::kHalo && c > k));
            if (listed && Scene::nodeNameMatches(candidate->name(), targetName.c_str())) {
                target = candidate;
                break;
            }
        }
        forget(mesh);
        if (!target) {
            meshes_[k].reset();
            continue;
        }
        // The target owns its volume from now on (Mesh deletes it with itself); the
        // one it replaces is destroyed.
        delete target->boundingVolume();
        target->setBoundingVolume(meshes_[k].release());
        target->setFlag(Mesh::kCullByBoundingVolume, true);
    }
    meshes_.clear();
    parents_.clear();
    mesh_ = nullptr;
}
