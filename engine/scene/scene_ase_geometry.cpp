// The ASE geometry table: geometry objects with their node transform and name tags,
// the mesh counts, vertices, faces, texture coordinates and normals, the material
// reference and the wireframe colour. Each object is built as the "pending" mesh and
// joins the scene's mesh list when the next object starts or the text ends.
#include "engine/math/quaternion.h"
#include "engine/math/scalar.h"
#include "engine/math/vector4.h"
#include "engine/platform/prefault.h"
#include "engine/render/halo.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/ase_loader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

using namespace ase;

// [SECTION] Objects and their names

void Scene::AseLoader::newMesh(Mesh* m)
{
    mesh = m;
    face = nullptr;
    vertexCounter = faceCounter = texCoordCounter = 0;
    vertexCountSeen = faceCountSeen = texCoordCountSeen = false;
    normalMatrixValid = false;
}

// The object being read joins the end of the mesh list once the next one starts
// or the text ends: a halo tag can then replace it without searching the list.
void Scene::AseLoader::flushMesh()
{
    if (pending)
        scene.meshes_.insert(pending.release());
}

bool Scene::AseLoader::keyGeometryObject()
{
    flushMesh();
    pending = std::make_unique<Mesh>();
    pending->setNormalsNeeded(true);
    pending->setOwnsGeometry(true);
    newMesh(pending.get());
    return true;
}

bool Scene::AseLoader::keyNodeName(const char* name)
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
        scene.nodeParents_.erase(mesh);
        if (pending.get() == mesh) {
            pending.reset();
        } else {
            scene.meshes_.remove(mesh);
            delete mesh;
        }
        auto halo = std::make_unique<Halo>();
        halo->setNormalsNeeded(true);
        halo->setOwnsGeometry(true);
        pending = std::move(halo);
        newMesh(pending.get());
    } else if (tag == "[bound]") {
        mesh->setType(Mesh::kBoundingVolume);
    }
    mesh->setName(name);
    // Halos and bounding volumes never draw a lightmap pass: their lightmap files
    // are not looked for.
    if (mesh->type() == Mesh::kSolid)
        mesh->lightmap().setup(scene.textureDirectory().c_str(), name, &lightmapFolder);
    return true;
}

// [SECTION] The table

bool Scene::AseLoader::keyGeometry(KeyId id, int n, const char* const* t)
{
    if (id == kGeomObject)
        return keyGeometryObject();
    if (!mesh)
        return scene.fail("geometry key outside a geometry object");
    switch (id) {
    case kGeomNodeName:
        return keyNodeName(t[0]);
    case kGeomNodeParent:
        scene.nodeParents_[mesh] = t[0];
        return true;
    case kGeomPos:
        mesh->setRestPosition(vec(t, 0));
        return true;
    case kGeomRotAxis:
        mesh->setRestAxis(vec(t, 0));
        normalMatrixValid = false;
        return true;
    case kGeomRotAngle:
        mesh->setRestAngle(toFloat(t[0]) * kmath::kDegreesPerRadian);
        normalMatrixValid = false;
        return true;
    case kNumVertex:
    case kNumTVertex:
    case kNumFaces:
        return keyCount(id, t);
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
        mesh->setMaterial(static_cast<Material*>(scene.materials_.at(toInt(t[0]))));
        return true;
    case kWireframeColor:
        return keyWireframeColour(t);
    case kGeomPosKey:
    case kGeomRotKey:
    case kGeomPosSample:
    case kGeomRotSample:
        return keyAnimation(mesh, id, t);
    default:
        return true;
    }
}

// [SECTION] Storage: counts, vertices, texture coordinates

bool Scene::AseLoader::keyCount(KeyId id, const char* const* t)
{
    const int count = toInt(t[0]);
    bool& seen = id == kNumVertex ? vertexCountSeen : id == kNumTVertex ? texCoordCountSeen : faceCountSeen;
    const char* key = id == kNumVertex ? "*MESH_NUMVERTEX" : id == kNumTVertex ? "*MESH_NUMTVERTEX" : "*MESH_NUMFACES";
    if (seen)
        return scene.fail("%s given twice for one mesh", key);
    seen = true;
    // Every entry needs a line of at least 16 characters: a larger count cannot be
    // honest, and the storage is allocated from it.
    if (count < 0 || static_cast<size_t>(count) > textSize / 16 || count > Mesh::kMaxStorage)
        return scene.fail("%s %d is out of range", key, count);
    if (count == 0)
        return true;
    // Room for the declared count; each object is made when its line is read.
    const bool ok = id == kNumVertex ? mesh->reserveVertices(count, storageArena)
                    : id == kNumTVertex ? mesh->reserveTexCoords(count, storageArena)
                                        : mesh->reserveFaces(count, storageArena);
    if (!ok)
        return scene.fail("cannot allocate %d entries for %s", count, key);
    // The lines fill all of it: its pages are taken in one go rather than one fault
    // at a time.
    const Mesh::StorageBlock block = id == kNumVertex ? mesh->vertexBlock()
                                     : id == kNumTVertex ? mesh->texCoordBlock()
                                                         : mesh->faceBlock();
    prefaultForWriting(block.data, block.bytes);
    return true;
}

bool Scene::AseLoader::vertexLine(int number, const Vector3& position)
{
    Vertex* v = mesh->addVertex(position);
    if (!v)
        return scene.fail("*MESH_VERTEX beyond the %d vertices declared", mesh->vertexStorageSize());
    mesh->vertices().insert(v, number);
    vertexCounter++;
    return true;
}

bool Scene::AseLoader::texCoordLine(int number, float u, float v, float w)
{
    // The file's v runs up the image, the textures' rows run down.
    Vertex* coordinate = mesh->addTexCoord(Vector3(u, -v, w));
    if (!coordinate)
        return scene.fail("*MESH_TVERT beyond the %d texture coordinates declared", mesh->texCoordStorageSize());
    mesh->texCoords().insert(coordinate, number);
    texCoordCounter++;
    return true;
}

// [SECTION] Faces

bool Scene::AseLoader::keyFace(const char* const* t)
{
    if (!mesh)
        return scene.fail("*MESH_FACE outside a geometry object");
    // The face number as "%d:" reads it: white space, a sign, at least one digit.
    const char* p = t[0];
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    p += *p == '+' || *p == '-';
    if (*p < '0' || *p > '9')
        return scene.fail("*MESH_FACE without its face number");
    const int corners[3] = {toInt(t[2]), toInt(t[4]), toInt(t[6])};
    return faceLine(toInt(t[0]), corners);
}

bool Scene::AseLoader::faceLine(int number, const int corners[3])
{
    Vertex* v[3];
    for (int i = 0; i < 3; i++) {
        const int k = corners[i];
        if (k < 0 || k >= mesh->vertexStorageSize())
            return scene.fail("*MESH_FACE %d: vertex %d out of range (%d declared)", number, k, mesh->vertexStorageSize());
        // Slots fill in file order: a slot no vertex line has filled holds no vertex.
        v[i] = mesh->vertexAt(k);
        if (!v[i])
            return scene.fail("*MESH_FACE %d: vertex %d not given (%d read)", number, k, vertexCounter);
    }
    // A texture face or a normal that named this face before it was given made it
    // already (with its defaults); otherwise it is made now.
    Face* next = mesh->faceAt(faceCounter);
    if (next)
        next->set(v[0], v[1], v[2]);
    else
        next = mesh->addFace(v[0], v[1], v[2]);
    if (!next)
        return scene.fail("*MESH_FACE %d beyond the %d faces declared", number, mesh->faceStorageSize());
    faceCounter++;
    face = next;
    if (mesh->normalsNeeded()) {
        face->computeNormal();
        face->addNormalToVertices();
    }
    mesh->faces().insert(face, number);
    return true;
}

bool Scene::AseLoader::materialIdLine(int id)
{
    if (!face)
        return scene.fail("*MESH_MTLID before any face");
    face->setMaterialId(id);
    return true;
}

bool Scene::AseLoader::texFaceLine(int index, int a, int b, int c)
{
    Face* target = mesh->reachFace(index);
    if (!target)
        return scene.fail("*MESH_TFACE %d: no such face (%d declared)", index, mesh->faceStorageSize());
    const int corners[3] = {a, b, c};
    Vertex* coordinates[3];
    for (int i = 0; i < 3; i++) {
        const int k = corners[i];
        coordinates[i] = mesh->texCoordAt(k);
        if (!coordinates[i])
            return scene.fail("*MESH_TFACE %d: texture coordinate %d out of range (%d declared)", index, k,
                              mesh->texCoordStorageSize());
        if (k >= texCoordCounter)
            return scene.fail("*MESH_TFACE %d: texture coordinate %d not given (%d read)", index, k, texCoordCounter);
    }
    target->setTexCoords(coordinates[0], coordinates[1], coordinates[2]);
    return true;
}

// File normals are in the modeller's world axes: they are turned back by the node's
// rest rotation into the node's frame. A vertex normal belongs to the corner of the
// last face named by a face normal.
bool Scene::AseLoader::normalLine(KeyId id, int index, float x, float y, float z)
{
    mesh->setNormalsNeeded(false);
    if (!normalMatrixValid) {
        const float angle = -(mesh->restAngle() * kmath::kPi / 180.0f);
        normalMatrix = Quaternion::fromAxisAngle(mesh->restAxis(), angle).toMatrix();
        normalMatrixValid = true;
    }
    // The matrix applied to (x, y, z, 0), term for term as Matrix4::transform does it.
    const Matrix4& m = normalMatrix;
    const float w = 0.0f;
    const PackedVector3 normal(m.at(0, 0) * x + m.at(0, 1) * y + m.at(0, 2) * z + m.at(0, 3) * w,
                               m.at(1, 0) * x + m.at(1, 1) * y + m.at(1, 2) * z + m.at(1, 3) * w,
                               m.at(2, 0) * x + m.at(2, 1) * y + m.at(2, 2) * z + m.at(2, 3) * w);
    if (id == kFaceNormal) {
        Face* target = mesh->reachFace(index);
        if (!target)
            return scene.fail("*MESH_FACENORMAL %d: no such face (%d declared)", index, mesh->faceStorageSize());
        face = target;
        face->setNormal(normal);
        return true;
    }
    if (!face)
        return true;
    const Vertex* v = mesh->vertexAt(index);
    for (int corner = 0; corner < 3 && v; corner++) {
        if (face->vertex(corner) == v) {
            // Made unit length here, while the line's values are at hand: the finish
            // of the geometry leaves the corner normals as they are.
            PackedVector3 unit = normal;
            unit.normalize();
            face->setCornerNormal(corner, unit);
            break;
        }
    }
    return true;
}

// [SECTION] The list lines read straight from the text

namespace {

#if defined(__GNUC__)
#define LIST_READER_INLINE __attribute__((always_inline)) inline
#else
#define LIST_READER_INLINE inline
#endif

// The tokens of one key read straight from the text, for list lines of plain
// numbers: a token that is not what it should be (a quoted token, a number in
// another notation, a missing token) makes the line go the usual way, through its
// tokens, so that the shortcut never reads a value differently.
class LineReader {
public:
    explicit LineReader(const char* p) : p_(p) {}

    // The next token as toInt reads it; it must start with a digit, or a sign and one.
    LIST_READER_INLINE bool integer(int* value)
    {
        const char* p = skipBlanks(p_);
        const bool negative = *p == '-';
        p += negative || *p == '+';
        unsigned d = digit(*p);
        if (d >= 10u)
            return false;
        // Nine digits cannot overflow; a longer number saturates past the int range,
        // as toInt reads it.
        const char* first = p;
        unsigned n = d;
        while ((d = digit(*++p)) < 10u && p - first < 9)
            n = n * 10u + d;
        if (d < 10u) {
            constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
            long long wide = n;
            do {
                wide = std::min(wide * 10 + d, kLimit);
            } while ((d = digit(*++p)) < 10u);
            *value = negative ? static_cast<int>(-wide) : static_cast<int>(std::min(wide, static_cast<long long>(INT_MAX)));
        } else {
            *value = negative ? -static_cast<int>(n) : static_cast<int>(n);
        }
        p_ = AseReader::endsToken(*p) ? p : skipToken(p);
        return true;
    }
    // The next token as toFloat reads it; it must be a plain decimal ("-12.3456").
    LIST_READER_INLINE bool decimal(float* value)
    {
        const char* end;
        if (!readPlainDecimal(skipBlanks(p_), value, &end) || !AseReader::endsToken(*end))
            return false;
        p_ = end;
        return true;
    }
    // The next token, whatever it holds (not a quoted one).
    bool skip()
    {
        const char* p = skipBlanks(p_);
        if (AseReader::endsTokens(*p) || *p == '"')
            return false;
        p_ = skipToken(p);
        return true;
    }
    // Where the key's tokens end (a quoted token ends at the same characters).
    const char* end()
    {
        const char* p = p_;
        while (!AseReader::endsTokens(*p))
            p++;
        return p;
    }

private:
    static unsigned digit(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }
    static const char* skipBlanks(const char* p)
    {
        while (AseReader::isBlank(*p))
            p++;
        return p;
    }
    static const char* skipToken(const char* p)
    {
        while (!AseReader::endsToken(*p))
            p++;
        return p;
    }

    const char* p_;
};

}  // namespace

bool Scene::AseLoader::readListLine(KeyId id, const char* tokens, ListLine* out, const char** end)
{
    LineReader line(tokens);
    ListLine& l = *out;
    bool read;
    switch (id) {
    case kVertex:
    case kTVert:
    case kFaceNormal:
    case kVertexNormal:
    case kGeomPosSample:        // time, position
        read = line.integer(&l.number) && line.decimal(&l.x) && line.decimal(&l.y) && line.decimal(&l.z);
        break;
    case kFace:         // "0:", "A:", a, "B:", b, "C:", c, ...
        read = line.integer(&l.number) && line.skip() && line.integer(&l.corners[0]) && line.skip() &&
               line.integer(&l.corners[1]) && line.skip() && line.integer(&l.corners[2]);
        break;
    case kMtlId:
        read = line.integer(&l.number);
        break;
    case kTFace:
        read = line.integer(&l.number) && line.integer(&l.corners[0]) && line.integer(&l.corners[1]) &&
               line.integer(&l.corners[2]);
        break;
    case kGeomRotSample:        // time, axis, angle
        read = line.integer(&l.number) && line.decimal(&l.x) && line.decimal(&l.y) && line.decimal(&l.z) &&
               line.decimal(&l.angle);
        break;
    default:
        read = false;
        break;
    }
    if (read)
        *end = line.end();
    return read;
}

bool Scene::AseLoader::applyListLine(KeyId id, const ListLine& l)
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
        addSample(mesh, id, l.number, Vector3(l.x, l.y, l.z), l.angle);
        return true;
    default:
        return normalLine(id, l.number, l.x, l.y, l.z);
    }
}

bool Scene::AseLoader::shortcut(const KeyRow* row, const char* tokens, const char** end)
{
    ListLine line;
    const char* after = nullptr;
    if (!mesh || !readListLine(row->id, tokens, &line, &after))
        return false;
    *end = applyListLine(row->id, line) ? after : nullptr;
    return true;
}

// [SECTION] Materials of an object

// The wireframe colour becomes a material of the object's own, appended to the
// scene's list (a material reference after it replaces it on the object).
bool Scene::AseLoader::keyWireframeColour(const char* const* t)
{
    auto created = std::make_unique<Material>();
    Material* m = created.get();
    scene.materials_.insert(created.release());
    m->setName("Wireframe color");
    const Colour c = colour3(t);
    m->setColour(c);
    m->setDiffuse(c);
    m->setEmission(Colour(0.0f, 0.0f, 0.0f, 0.0f));
    m->setSpecular(Colour(0.8f, 0.8f, 0.8f, 1.0f));
    m->setAmbient(Colour(0.2f, 0.2f, 0.2f, 1.0f));
    m->setShininess(0.0f);
    mesh->setMaterial(m);
    return true;
}
