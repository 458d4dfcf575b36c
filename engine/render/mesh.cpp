#include "engine/render/mesh.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/math/scalar.h"
#include "engine/render/material.h"

#include <GL/gl.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Smallest number of bytes that holds every index 0 .. count - 1.
int widthCode(int count)
{
    if (count <= 256)
        return 1;
    if (count <= 65536)
        return 2;
    if (count <= Mesh::kMaxStorage)
        return 3;
    throw CError("Write error");
}

// Count from a record: 0 .. limit, else the file is broken.
int checkedCount(int count, int limit)
{
    if (count < 0 || count > limit)
        throw CError("Read error");
    return count;
}

}  // namespace

Mesh::Mesh() : blendSource_(GL_SRC_ALPHA), blendDestination_(GL_ONE_MINUS_SRC_ALPHA)
{
    setRotationKeyFlag(true);
    children_.setLinkSlot(kTreeSlot);
    faces_.setLinkSlot(kFacesSlot);
    opaqueFaces_.setLinkSlot(kOpaqueSlot);
    transparentFaces_.setLinkSlot(kTransparentSlot);
}

Mesh::~Mesh()
{
    for (unsigned& list : displayLists_) {
        if (list != 0)
            glDeleteLists(list, 1);
        list = 0;
    }
    if (ownsGeometry_)
        delete boundingVolume_;
    boundingVolume_ = nullptr;
}

// [SECTION] Node hooks

void Mesh::reset()
{
    rotationInUse_ = false;
    centre_ += initialTranslation_ - translation_;
    translation_ = initialTranslation_;
}

void Mesh::setRotation(const Matrix4& m)
{
    rotation_ = m;
    rotationInUse_ = true;
}

void Mesh::setPosition(const Vector3& p)
{
    // Called for every animated mesh and every falling flake each frame: plain floats,
    // no temporary vectors where there is no parent (each would be a list element with
    // its links).
    float x = p.x, y = p.y, z = p.z;
    if (const SceneNode* up = parent()) {
        Vector3 position(x, y, z);
        if (tracksInParentFrame()) {
            // p is the rest offset from the parent plus the track's movement, which
            // lies in the parent's frame: the parent's rest rotation turns it into
            // the world's axes, as the parent's drawing does with its rotation keys.
            const Vector3 offset = restPosition() - up->restPosition();
            Vector3 moved = p - offset;
            moved.rotateAround(Vector3(), up->restAxis(), -up->restAngle() * kmath::kRadiansPerDegree);
            position = offset + moved;
        } else {
            position.rotateAround(Vector3(), restAxis(), restAngle() * kmath::kRadiansPerDegree);
        }
        x = position.x;
        y = position.y;
        z = position.z;
    }
    centre_.x += x - translation_.x;
    centre_.y += y - translation_.y;
    centre_.z += z - translation_.z;
    translation_.x = x;
    translation_.y = y;
    translation_.z = z;
}

void Mesh::setName(const char* name)
{
    name_ = name ? name : "";
    if (name_.size() > static_cast<size_t>(kMaxNameLength))
        name_.resize(kMaxNameLength);
}

void Mesh::addChild(Mesh* child)
{
    if (!child || child == this)
        return;
    children_.insert(child);
    child->setParent(this);
}

// [SECTION] Record

void Mesh::save(FileStream& stream, int mode) const
{
    const bool normalsByte = (mode == 0 || mode == 1) ? mode != 0 : normalsNeeded_;
    stream.writeBool(normalsByte);
    SceneNode::save(stream, mode);

    std::unordered_map<const Vertex*, uint32_t> vertexIndex;
    std::unordered_map<const Vertex*, uint32_t> texCoordIndex;
    stream.writeInt(vertices_.count());
    for (const CListObject* v = vertices_.head(); v; v = vertices_.nextOf(v)) {
        const Vertex* vertex = static_cast<const Vertex*>(v);
        vertexIndex.emplace(vertex, static_cast<uint32_t>(vertexIndex.size()));
        stream.writeFloat(vertex->x);
        stream.writeFloat(vertex->y);
        stream.writeFloat(vertex->z);
    }
    stream.writeInt(texCoords_.count());
    for (const CListObject* t = texCoords_.head(); t; t = texCoords_.nextOf(t)) {
        const Vertex* coordinate = static_cast<const Vertex*>(t);
        texCoordIndex.emplace(coordinate, static_cast<uint32_t>(texCoordIndex.size()));
        stream.writeFloat(coordinate->x);
        stream.writeFloat(coordinate->y);
        stream.writeFloat(coordinate->z);
    }
    const int vertexWidth = widthCode(vertices_.count());
    const int texCoordWidth = widthCode(texCoords_.count());
    stream.writeByte(vertexWidth);
    stream.writeByte(texCoordWidth);

    // A face must refer to listed vertices: an index is a list position.
    const auto indexOf = [](const std::unordered_map<const Vertex*, uint32_t>& map, const Vertex* v) {
        const auto found = map.find(v);
        if (found == map.end())
            throw CError("Write error");
        return found->second;
    };
    stream.writeInt(faces_.count());
    for (const CListObject* f = faces_.head(); f; f = faces_.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        for (int i = 0; i < 3; i++)
            stream.writeIndex(indexOf(vertexIndex, face->vertex(i)), vertexWidth);
        const bool textured = (face->material() || material_) && face->hasTexCoords();
        stream.writeBool(textured);
        if (textured)
            for (int i = 0; i < 3; i++)
                stream.writeIndex(indexOf(texCoordIndex, face->texCoord(i)), texCoordWidth);
        if (!normalsByte)
            for (int i = 0; i < 3; i++)
                face->cornerNormal(i).save(stream, mode);
    }

    if (children_.count() > 0xFFFF)
        throw CError("Write error");
    stream.writeShort(children_.count());
    for (const CListObject* c = children_.head(); c; c = children_.nextOf(c))
        static_cast<const Mesh*>(c)->save(stream, mode);
}

void Mesh::load(FileStream& stream, int mode)
{
    loadRecord(stream, mode, 0);
}

void Mesh::loadRecord(FileStream& stream, int mode, int depth)
{
    if (depth > kMaxLoadDepth)
        throw CError("Read error");
    clearGeometry();
    normalsNeeded_ = stream.readBool();
    SceneNode::load(stream, mode);

    // Everything is read before anything is allocated from a count: a broken count
    // ends in a short read, not in a huge allocation.
    const auto readPoints = [&stream](int count) {
        std::vector<float> values;
        values.reserve(static_cast<size_t>(std::min(count, 4096)) * 3);
        for (int i = 0; i < 3 * count; i++)
            values.push_back(stream.readFloat());
        return values;
    };
    const int vertexCount = checkedCount(stream.readInt(), kMaxStorage);
    const std::vector<float> positions = readPoints(vertexCount);
    const int texCoordCount = checkedCount(stream.readInt(), kMaxStorage);
    const std::vector<float> coordinates = readPoints(texCoordCount);
    const int vertexWidth = stream.readByte();
    const int texCoordWidth = stream.readByte();
    if (vertexWidth < 1 || vertexWidth > 3 || texCoordWidth < 1 || texCoordWidth > 3)
        throw CError("Read error");

    struct FaceRecord {
        uint32_t vertices[3];
        uint32_t texCoords[3];
        bool textured;
        float normals[9];
    };
    const int faceCount = checkedCount(stream.readInt(), kMaxStorage);
    std::vector<FaceRecord> records;
    records.reserve(static_cast<size_t>(std::min(faceCount, 4096)));
    for (int f = 0; f < faceCount; f++) {
        FaceRecord record = {};
        for (uint32_t& index : record.vertices) {
            index = stream.readIndex(vertexWidth);
            if (index >= static_cast<uint32_t>(vertexCount))
                throw CError("Read error");
        }
        record.textured = stream.readBool();
        if (record.textured) {
            for (uint32_t& index : record.texCoords) {
                index = stream.readIndex(texCoordWidth);
                if (index >= static_cast<uint32_t>(texCoordCount))
                    throw CError("Read error");
            }
        }
        if (!normalsNeeded_)
            for (float& n : record.normals)
                n = stream.readFloat();
        records.push_back(record);
    }

    if (!reserveVertices(vertexCount) || !reserveTexCoords(texCoordCount) || !reserveFaces(faceCount))
        throw CError("Read error");
    for (int i = 0; i < vertexCount; i++)
        vertices_.insert(addVertex(Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2])));
    for (int i = 0; i < texCoordCount; i++)
        texCoords_.insert(addTexCoord(Vector3(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2])));
    for (int f = 0; f < faceCount; f++) {
        const FaceRecord& record = records[f];
        Face* face = addFace(vertexAt(static_cast<int>(record.vertices[0])), vertexAt(static_cast<int>(record.vertices[1])),
                             vertexAt(static_cast<int>(record.vertices[2])));
        if (record.textured)
            face->setTexCoords(texCoordAt(static_cast<int>(record.texCoords[0])),
                               texCoordAt(static_cast<int>(record.texCoords[1])),
                               texCoordAt(static_cast<int>(record.texCoords[2])));
        face->computeNormal();
        if (!normalsNeeded_)
            for (int i = 0; i < 3; i++)
                face->setCornerNormal(i, Vector3(record.normals[3 * i], record.normals[3 * i + 1],
                                                 record.normals[3 * i + 2]));
        faces_.insert(face);
        opaqueFaces_.insert(face);
    }
    if (normalsNeeded_)
        computeNormals();

    const int childCount = stream.readShort();
    for (int i = 0; i < childCount; i++) {
        auto child = std::make_unique<Mesh>();
        child->loadRecord(stream, mode, depth + 1);
        addChild(child.get());
        loadedChildren_.push_back(std::move(child));
    }
}
