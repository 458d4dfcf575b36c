// The ASE geometry table: geometry objects with their node transform and name tags,
// the mesh counts, vertices, faces, texture coordinates and normals, the material
// reference and the wireframe colour. Each object is built as the "pending" mesh and
// joins the scene's mesh list when the next object starts or the text ends.
#include "engine/math/quaternion.h"
#include "engine/math/scalar.h"
#include "engine/math/vector4.h"
#include "engine/render/halo.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/ase_loader.h"

#include <cctype>
#include <cstring>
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
        mesh->lightmap().setup(scene.textureDirectory().c_str(), name);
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
        return keyVertex(t);
    case kMtlId:
        if (!face)
            return scene.fail("*MESH_MTLID before any face");
        face->setMaterialId(toInt(t[0]));
        return true;
    case kTVert:
        return keyTexCoord(t);
    case kTFace:
        return keyTexFace(t);
    case kFaceNormal:
    case kVertexNormal:
        return keyNormal(id, t);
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
    const bool ok = id == kNumVertex ? mesh->allocateVertices(count)
                    : id == kNumTVertex ? mesh->allocateTexCoords(count)
                                        : mesh->allocateFaces(count);
    return ok ? true : scene.fail("cannot allocate %d entries for %s", count, key);
}

bool Scene::AseLoader::keyVertex(const char* const* t)
{
    Vertex* v = mesh->vertexAt(vertexCounter);
    if (!v)
        return scene.fail("*MESH_VERTEX beyond the %d vertices declared", mesh->vertexStorageSize());
    v->reset(vec(t, 1));
    v->setNormal(Vector3());
    mesh->vertices().insert(v, toInt(t[0]));
    vertexCounter++;
    return true;
}

bool Scene::AseLoader::keyTexCoord(const char* const* t)
{
    Vertex* v = mesh->texCoordAt(texCoordCounter);
    if (!v)
        return scene.fail("*MESH_TVERT beyond the %d texture coordinates declared", mesh->texCoordStorageSize());
    // The file's v runs up the image, the textures' rows run down.
    v->reset(Vector3(toFloat(t[1]), -toFloat(t[2]), toFloat(t[3])));
    mesh->texCoords().insert(v, toInt(t[0]));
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
    const int number = toInt(t[0]);
    Vertex* v[3];
    for (int i = 0; i < 3; i++) {
        const int k = toInt(t[2 + 2 * i]);
        v[i] = mesh->vertexAt(k);
        if (!v[i])
            return scene.fail("*MESH_FACE %d: vertex %d out of range (%d declared)", number, k, mesh->vertexStorageSize());
        // Slots fill in file order: a slot no vertex line has filled holds no vertex.
        if (k >= vertexCounter)
            return scene.fail("*MESH_FACE %d: vertex %d not given (%d read)", number, k, vertexCounter);
    }
    Face* next = mesh->faceAt(faceCounter);
    if (!next)
        return scene.fail("*MESH_FACE %d beyond the %d faces declared", number, mesh->faceStorageSize());
    faceCounter++;
    face = next;
    face->set(v[0], v[1], v[2]);
    if (mesh->normalsNeeded()) {
        face->computeNormal();
        for (Vertex* corner : v)
            corner->normal() += face->normal();
    }
    mesh->faces().insert(face, number);
    return true;
}

bool Scene::AseLoader::keyTexFace(const char* const* t)
{
    const int index = toInt(t[0]);
    Face* target = mesh->faceAt(index);
    if (!target)
        return scene.fail("*MESH_TFACE %d: no such face (%d declared)", index, mesh->faceStorageSize());
    Vertex* c[3];
    for (int i = 0; i < 3; i++) {
        const int k = toInt(t[1 + i]);
        c[i] = mesh->texCoordAt(k);
        if (!c[i])
            return scene.fail("*MESH_TFACE %d: texture coordinate %d out of range (%d declared)", index, k,
                              mesh->texCoordStorageSize());
        if (k >= texCoordCounter)
            return scene.fail("*MESH_TFACE %d: texture coordinate %d not given (%d read)", index, k, texCoordCounter);
    }
    target->setTexCoords(c[0], c[1], c[2]);
    return true;
}

// File normals are in the modeller's world axes: they are turned back by the node's
// rest rotation into the node's frame. A vertex normal belongs to the corner of the
// last face named by a face normal.
bool Scene::AseLoader::keyNormal(KeyId id, const char* const* t)
{
    mesh->setNormalsNeeded(false);
    if (!normalMatrixValid) {
        const float angle = -(mesh->restAngle() * kmath::kPi / 180.0f);
        normalMatrix = Quaternion::fromAxisAngle(mesh->restAxis(), angle).toMatrix();
        normalMatrixValid = true;
    }
    const Vector4& r = normalMatrix.transform(Vector4(toFloat(t[1]), toFloat(t[2]), toFloat(t[3]), 0.0f));
    const Vector3 normal(r.x, r.y, r.z);
    const int index = toInt(t[0]);
    if (id == kFaceNormal) {
        Face* target = mesh->faceAt(index);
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
            face->setCornerNormal(corner, normal);
            break;
        }
    }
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
