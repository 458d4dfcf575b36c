/*
 * Turns a mesh tree into bytes and back, depth first: a mesh's own data comes before its
 * children's. Saving numbers each listed point by its address while writing it, then looks up face
 * corners in that numbering, so the points have to go out before the faces. Loading reads one
 * mesh's points and faces into plain vectors, checking every index, and builds the mesh from them
 * before it goes on to the children. No field carries a tag, so both directions must call the
 * stream in the same order.
 */
#include "engine/scene/mesh_record.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/render/mesh.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace {

// Smallest number of bytes that holds every index 0 .. count - 1.
int widthCode(int count)
{
    // The limits are on the count, not on the largest index: 256 points end at index 255 and take
    // one byte, 257 take two. An empty list still gets 1, since load() refuses a width of 0.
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

using IndexMap = std::unordered_map<const Vertex*, uint32_t>;

// The points of a list, three floats each; each point's list position in index.
void writePoints(FileStream& stream, const ObjectList& points, IndexMap& index)
{
    stream.writeInt(points.count());
    for (const CListObject* p = points.head(); p; p = points.nextOf(p)) {
        const Vertex* point = static_cast<const Vertex*>(p);
        // The map's size before the insertion is the point's position: 0 for the first, 1 for the
        // second. This relies on each point being listed once, as emplace ignores a repeated key.
        index.emplace(point, static_cast<uint32_t>(index.size()));
        stream.writeFloat(point->x);
        stream.writeFloat(point->y);
        stream.writeFloat(point->z);
    }
}

// A face must refer to listed vertices: an index is a list position.
uint32_t indexOf(const IndexMap& map, const Vertex* v)
{
    // A null pointer is never in the map, so a face with a missing corner ends in the throw too.
    const auto found = map.find(v);
    if (found == map.end())
        throw CError("Write error");
    return found->second;
}

// Everything is read before anything is allocated from a count: a broken count ends
// in a short read, not in a huge allocation.
std::vector<float> readPoints(FileStream& stream, int count)
{
    std::vector<float> values;
    // At most 4096 points (12288 floats) are reserved, whatever the count says; past that the
    // vector grows only as floats arrive.
    values.reserve(static_cast<size_t>(std::min(count, 4096)) * 3);
    for (int i = 0; i < 3 * count; i++)
        values.push_back(stream.readFloat());
    return values;
}

// A face as read, its corners still list positions because no vertex has been made yet. The
// texCoords count only when textured is set, and the normals (x, y, z of corner 0, then 1, then 2)
// only when the record stores them.
struct FaceRecord {
    uint32_t vertices[3];
    uint32_t texCoords[3];
    bool textured;
    float normals[9];
};

// Faces vary in length and can only be read in sequence: with widths 2 and 1, a textured face has
// 6 bytes of vertex indices, the flag, 3 bytes of texture indices, then nine floats if normals are
// stored.
std::vector<FaceRecord> readFaces(FileStream& stream, bool withNormals, int vertexCount, int vertexWidth,
                                  int texCoordCount, int texCoordWidth)
{
    const int faceCount = checkedCount(stream.readInt(), Mesh::kMaxStorage);
    std::vector<FaceRecord> records;
    records.reserve(static_cast<size_t>(std::min(faceCount, 4096)));
    for (int f = 0; f < faceCount; f++) {
        FaceRecord record = {};
        for (uint32_t& index : record.vertices) {
            index = stream.readIndex(vertexWidth);
            // With a vertex count of 0 every index fails here, so a record without vertices can
            // have no faces.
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
        if (withNormals)
            for (float& n : record.normals)
                n = stream.readFloat();
        records.push_back(record);
    }
    return records;
}

}  // namespace

void MeshRecord::save(const Mesh& mesh, FileStream& stream, int mode, Coordinates coordinates)
{
    // Mode 0 writes false, and corner normals follow with each face; mode 1 writes true and leaves
    // them out, whatever the mesh's own setting.
    const bool normalsByte = (mode == 0 || mode == 1) ? mode != 0 : mesh.normalsNeeded();
    stream.writeBool(normalsByte);
    mesh.SceneNode::save(stream, mode);

    IndexMap vertexIndex;
    IndexMap texCoordIndex;
    writePoints(stream, mesh.vertices(), vertexIndex);
    writePoints(stream, mesh.texCoords(), texCoordIndex);
    const int vertexWidth = widthCode(mesh.vertices().count());
    const int texCoordWidth = widthCode(mesh.texCoords().count());
    stream.writeByte(vertexWidth);
    stream.writeByte(texCoordWidth);

    const ObjectList& faces = mesh.faces();
    stream.writeInt(faces.count());
    for (const CListObject* f = faces.head(); f; f = faces.nextOf(f)) {
        const Face* face = static_cast<const Face*>(f);
        for (int i = 0; i < 3; i++)
            stream.writeIndex(indexOf(vertexIndex, face->vertex(i)), vertexWidth);
        // A face with a material but no coordinates is written as untextured, so that none are
        // looked up for it.
        const bool textured = (coordinates == Coordinates::kWhereGiven || face->material() || mesh.material()) &&
                              face->hasTexCoords();
        stream.writeBool(textured);
        if (textured)
            for (int i = 0; i < 3; i++)
                stream.writeIndex(indexOf(texCoordIndex, face->texCoord(i)), texCoordWidth);
        if (!normalsByte)
            for (int i = 0; i < 3; i++)
                face->cornerNormal(i).save(stream, mode);
    }

    const ObjectList& children = mesh.children();
    // By now the mesh's own data is in the stream, so this throw leaves a partial record behind.
    if (children.count() > 0xFFFF)
        throw CError("Write error");
    stream.writeShort(children.count());
    for (const CListObject* c = children.head(); c; c = children.nextOf(c))
        save(*static_cast<const Mesh*>(c), stream, mode, coordinates);
}

void MeshRecord::load(Mesh& mesh, FileStream& stream, int mode, std::vector<std::unique_ptr<Mesh>>* children)
{
    load(mesh, stream, mode, children, 0);
}

void MeshRecord::load(Mesh& mesh, FileStream& stream, int mode, std::vector<std::unique_ptr<Mesh>>* children,
                      int depth)
{
    // The outermost mesh has depth 0, so a chain of 65 nested meshes loads and the 66th is refused
    // before any of it is read.
    if (depth > kMaxDepth)
        throw CError("Read error");
    mesh.setNormalsNeeded(stream.readBool());
    mesh.SceneNode::load(stream, mode);

    const int vertexCount = checkedCount(stream.readInt(), Mesh::kMaxStorage);
    const std::vector<float> positions = readPoints(stream, vertexCount);
    const int texCoordCount = checkedCount(stream.readInt(), Mesh::kMaxStorage);
    const std::vector<float> coordinates = readPoints(stream, texCoordCount);
    const int vertexWidth = stream.readByte();
    const int texCoordWidth = stream.readByte();
    if (vertexWidth < 1 || vertexWidth > 3 || texCoordWidth < 1 || texCoordWidth > 3)
        throw CError("Read error");
    const bool withNormals = !mesh.normalsNeeded();
    const std::vector<FaceRecord> records =
        readFaces(stream, withNormals, vertexCount, vertexWidth, texCoordCount, texCoordWidth);
    const int faceCount = static_cast<int>(records.size());

    // Each count has been matched by data read in full by now. A refused reservation is reported
    // like a broken file.
    if (!mesh.reserveVertices(vertexCount) || !mesh.reserveTexCoords(texCoordCount) || !mesh.reserveFaces(faceCount))
        throw CError("Read error");
    // Faces find their corners through vertexAt(), so vertices have to be added in the record's
    // order with none skipped.
    for (int i = 0; i < vertexCount; i++)
        mesh.vertices().insert(mesh.addVertex(Vector3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2])));
    for (int i = 0; i < texCoordCount; i++)
        mesh.texCoords().insert(
            mesh.addTexCoord(Vector3(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2])));
    for (const FaceRecord& record : records) {
        Face* face = mesh.addFace(mesh.vertexAt(static_cast<int>(record.vertices[0])),
                                  mesh.vertexAt(static_cast<int>(record.vertices[1])),
                                  mesh.vertexAt(static_cast<int>(record.vertices[2])));
        if (record.textured)
            face->setTexCoords(mesh.texCoordAt(static_cast<int>(record.texCoords[0])),
                               mesh.texCoordAt(static_cast<int>(record.texCoords[1])),
                               mesh.texCoordAt(static_cast<int>(record.texCoords[2])));
        // The face normal is not in the record and is worked out from the corners; stored corner
        // normals are set after it.
        face->computeNormal();
        if (withNormals)
            for (int i = 0; i < 3; i++)
                face->setCornerNormal(i, Vector3(record.normals[3 * i], record.normals[3 * i + 1],
                                                 record.normals[3 * i + 2]));
        mesh.faces().insert(face);
        mesh.opaqueFaces().insert(face);
    }
    if (!withNormals)
        mesh.computeNormals();

    const int childCount = stream.readShort();
    if (childCount > 0 && !children)
        throw CError("Read error");
    for (int i = 0; i < childCount; i++) {
        auto child = std::make_unique<Mesh>();
        Mesh* made = child.get();
        // The raw pointer is kept because the move empties child. The children vector owns the
        // mesh, and its growth during the recursion moves only the owning pointers, so made stays
        // valid. After a throw further down, the meshes made so far remain in the vector.
        mesh.addChild(made);
        children->push_back(std::move(child));
        load(*made, stream, mode, children, depth + 1);
    }
}
