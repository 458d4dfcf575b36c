// Mesh storage and geometry: the blocks of vertices, texture coordinates and faces,
// the lists that refer into them, the faces' placement in the two passes, normals
// and the centre. Nothing here needs a GL context.
#include "engine/render/mesh.h"

#include "engine/render/material.h"

#include <algorithm>

// [SECTION] Storage

namespace {

void empty(ObjectList& list)
{
    while (CListObject* object = list.head())
        list.remove(object);
}

// Replaces a block with room for count entries (none for count <= 0); false when
// count is out of range or memory runs out.
template <class T>
bool reserveStorage(MeshStorage<T>& storage, int count, const std::shared_ptr<PageArena>& arena)
{
    if (count > Mesh::kMaxStorage) {
        storage.release();
        return false;
    }
    return storage.reserve(count, arena);
}

}  // namespace

bool Mesh::allocateVertices(int count)
{
    if (!reserveVertices(count))
        return false;
    vertexStorage_.reach(count - 1);
    return true;
}

bool Mesh::allocateTexCoords(int count)
{
    if (!reserveTexCoords(count))
        return false;
    texCoordStorage_.reach(count - 1);
    return true;
}

bool Mesh::allocateFaces(int count)
{
    if (!reserveFaces(count))
        return false;
    faceStorage_.reach(count - 1);
    return true;
}

bool Mesh::reserveVertices(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(vertices_);
    return reserveStorage(vertexStorage_, count, arena);
}

bool Mesh::reserveTexCoords(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(texCoords_);
    return reserveStorage(texCoordStorage_, count, arena);
}

bool Mesh::reserveFaces(int count, const std::shared_ptr<PageArena>& arena)
{
    empty(faces_);
    empty(opaqueFaces_);
    empty(transparentFaces_);
    return reserveStorage(faceStorage_, count, arena);
}

Vertex* Mesh::addVertex(const Vector3& position)
{
    return vertexStorage_.add(position);
}

Vertex* Mesh::addTexCoord(const Vector3& coordinate)
{
    return texCoordStorage_.add(coordinate);
}

Face* Mesh::addFace(Vertex* a, Vertex* b, Vertex* c)
{
    return faceStorage_.add(a, b, c);
}

void Mesh::sortFacesByOpacity()
{
    clearPassFaces();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f))
        placeByOpacity(*static_cast<Face*>(f));
}

void Mesh::clearPassFaces()
{
    empty(opaqueFaces_);
    empty(transparentFaces_);
}

void Mesh::placeByOpacity(Face& face)
{
    const Material* deciding = face.material() ? face.material() : material_;
    if (deciding && !deciding->isOpaque())
        transparentFaces_.insert(&face);
    else
        opaqueFaces_.insert(&face);
}

// [SECTION] Geometry helpers

void Mesh::computeNormals()
{
    // Rewritten every frame for the snow figures' bodies: no temporary vectors.
    for (CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        static_cast<Vertex*>(v)->clearNormal();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        Face* face = static_cast<Face*>(f);
        if (!face->isComplete())
            continue;
        face->computeNormal();
        face->addNormalToVertices();
    }
    for (CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        static_cast<Vertex*>(v)->normalizeNormal();
    for (CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        Face* face = static_cast<Face*>(f);
        if (face->isComplete())
            face->takeVertexNormals();
    }
}

void Mesh::computeCentre()
{
    Vector3 sum;
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        sum += *static_cast<const Vertex*>(v);
    const int count = vertices_.count();
    const Vector3 mean = count > 0 ? sum * (1.0f / static_cast<float>(count)) : Vector3();
    centre_ = mean + translation_;
    float farthest = 0.0f;
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v))
        farthest = std::max(farthest, (*static_cast<const Vertex*>(v) - mean).length());
    radius_ = farthest;
}
