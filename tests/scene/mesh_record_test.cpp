// MeshRecord: a mesh's record in the compiled scene file, written and read back, its
// layout, and the broken records it refuses.
#include "engine/core/error.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/position_segment.h"
#include "engine/scene/mesh_record.h"
#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>

using testing_support::MemoryStream;

namespace {

// Quad `quad` of `quads` in the mesh's storage: four vertices and texture coordinates
// (u, v from the corners), two faces with the quad's normal at every corner.
void addQuad(Mesh& mesh, const Vector3& origin, const Vector3& u, const Vector3& v, int quad = 0, int quads = 1)
{
    // Storage is sized for all quads when the first one is added. Later calls must pass the same
    // quads value, or the mesh would be allocated again under the earlier faces. With quads = 2,
    // quad 1 uses vertices 4 to 7 and faces 2 and 3.
    if (mesh.vertexStorageSize() != 4 * quads) {
        mesh.allocateVertices(4 * quads);
        mesh.allocateTexCoords(4 * quads);
        mesh.allocateFaces(2 * quads);
    }
    const Vector3 corners[4] = {origin, origin + u, origin + u + v, origin + v};
    const Vector3 uvs[4] = {Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0)};
    Vertex* points[4];
    Vertex* coordinates[4];
    for (int i = 0; i < 4; i++) {
        points[i] = mesh.vertexAt(4 * quad + i);
        points[i]->reset(corners[i]);
        // Having a storage slot is not enough: a vertex also has to be in the mesh's list, since
        // saving a face with an unlisted vertex throws.
        mesh.vertices().insert(points[i]);
        coordinates[i] = mesh.texCoordAt(4 * quad + i);
        coordinates[i]->reset(uvs[i]);
        mesh.texCoords().insert(coordinates[i]);
    }
    const Vector3 normal = u.cross(v).normalized();
    for (int f = 0; f < 2; f++) {
        // The two faces form a fan around corner 0: corners 0, 1, 2 and then 0, 2, 3. FaceLayout
        // expects these same numbers in the saved bytes.
        const int a = 0, b = f + 1, c = f + 2;
        Face* face = mesh.faceAt(2 * quad + f);
        face->set(points[a], points[b], points[c]);
        face->setTexCoords(coordinates[a], coordinates[b], coordinates[c]);
        face->computeNormal();
        for (int i = 0; i < 3; i++)
            face->setCornerNormal(i, normal);
        mesh.faces().insert(face);
    }
}

using Children = std::vector<std::unique_ptr<Mesh>>;

// Index of a vertex in a mesh's storage.
int storageIndex(const Mesh& mesh, const Vertex* v)
{
    for (int i = 0; i < mesh.vertexStorageSize(); i++)
        if (mesh.vertexAt(i) == v)
            return i;
    // Reached for a null pointer as well as for a vertex held outside this mesh's storage.
    return -1;
}

int texCoordIndex(const Mesh& mesh, const Vertex* t)
{
    for (int i = 0; i < mesh.texCoordStorageSize(); i++)
        if (mesh.texCoordAt(i) == t)
            return i;
    return -1;
}

// Faces are compared by the storage index of their corners, because the two meshes have separate
// storage and their pointers can never be equal. The two flags say whether corner normals are
// compared, and whether texture coordinates should have survived or come back null.
void expectSameGeometry(const Mesh& loaded, const Mesh& saved, bool normals, bool textured)
{
    ASSERT_EQ(loaded.vertices().count(), saved.vertices().count());
    ASSERT_EQ(loaded.texCoords().count(), saved.texCoords().count());
    ASSERT_EQ(loaded.faces().count(), saved.faces().count());
    EXPECT_EQ(loaded.opaqueFaces().count(), loaded.faces().count());
    for (int i = 0; i < saved.vertexStorageSize(); i++) {
        EXPECT_EQ(*loaded.vertexAt(i), *saved.vertexAt(i));
        // After loading, the rest position equals the saved position.
        EXPECT_EQ(loaded.vertexAt(i)->restPosition(), *saved.vertexAt(i));
    }
    for (int i = 0; i < saved.texCoordStorageSize(); i++)
        EXPECT_EQ(*loaded.texCoordAt(i), *saved.texCoordAt(i));
    for (int f = 0; f < saved.faceStorageSize(); f++) {
        const Face* a = loaded.faceAt(f);
        const Face* b = saved.faceAt(f);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(storageIndex(loaded, a->vertex(i)), storageIndex(saved, b->vertex(i)));
            if (textured) {
                EXPECT_EQ(texCoordIndex(loaded, a->texCoord(i)), texCoordIndex(saved, b->texCoord(i)));
            } else {
                EXPECT_EQ(a->texCoord(i), nullptr);
            }
            if (normals) {
                EXPECT_EQ(a->cornerNormal(i), b->cornerNormal(i));
            }
        }
    }
}

}  // namespace

TEST(MeshRecord, RoundTripWithNormalsTextureCoordinatesAndChildren)
{
    Material material;
    Mesh mesh;
    mesh.setMaterial(&material);
    mesh.setRestPosition(Vector3(1, 2, 3));
    mesh.setRestAxis(Vector3(0, 0, 1));
    mesh.setRestAngle(30);
    mesh.addPositionSegment(std::make_unique<PositionSegment>(0.0f, Vector3(1, 1, 1), Vector3(), Vector3()));
    addQuad(mesh, Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 3, 0), 0, 2);
    addQuad(mesh, Vector3(0, 0, 1), Vector3(0, 2, 0), Vector3(1, 0, 0), 1, 2);
    // This corner's normal differs from its quad's, so a loader that recomputed normals instead of
    // reading them would fail the comparison.
    mesh.faceAt(3)->setCornerNormal(1, Vector3(0.25f, 0.5f, 0.75f));
    // In mode 2 the mesh's own setting decides about the normals. With false, the corner normals
    // go into the record.
    mesh.setNormalsNeeded(false);
    Mesh child;
    addQuad(child, Vector3(5, 5, 5), Vector3(1, 0, 0), Vector3(0, 1, 0));
    Mesh grandchild;
    addQuad(grandchild, Vector3(7, 7, 7), Vector3(1, 0, 0), Vector3(0, 0, 1));
    child.addChild(&grandchild);
    mesh.addChild(&child);

    MemoryStream stream;
    MeshRecord::save(mesh, stream, 2);
    // Declared before the loaded mesh and so destroyed after it. The vector owns the child meshes
    // that the loaded mesh refers to.
    Children children;
    Mesh loaded;
    MeshRecord::load(loaded, stream, 2, &children);
    // Nothing may be left over: the reader has to consume exactly what the writer produced,
    // children included.
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_FALSE(loaded.normalsNeeded());
    EXPECT_EQ(loaded.restPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(loaded.restAngle(), 30.0f);
    EXPECT_EQ(loaded.positionSegments().count(), 1);
    expectSameGeometry(loaded, mesh, true, true);
    ASSERT_EQ(loaded.children().count(), 1);
    const Mesh* loadedChild = static_cast<const Mesh*>(loaded.children().head());
    EXPECT_EQ(loadedChild->parent(), &loaded);
    // The child has no material of its own: its faces lose their coordinates.
    expectSameGeometry(*loadedChild, child, true, false);
    ASSERT_EQ(loadedChild->children().count(), 1);
    expectSameGeometry(*static_cast<const Mesh*>(loadedChild->children().head()), grandchild, true, false);
}

TEST(MeshRecord, NormalsByteFollowsTheMode)
{
    Mesh mesh;
    addQuad(mesh, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    mesh.setNormalsNeeded(true);
    for (int mode : {0, 1, 2}) {
        MemoryStream stream;
        MeshRecord::save(mesh, stream, mode);
        const int byte = stream.bytes()[0];
        // Modes 0 and 1 are written as they are, whatever the mesh says. Mode 2 takes the mesh's
        // setting, which is true here and gives 1.
        EXPECT_EQ(byte, mode == 2 ? 1 : mode) << mode;
        Children children;
        Mesh loaded;
        MeshRecord::load(loaded, stream, mode, &children);
        EXPECT_EQ(stream.remaining(), 0u) << mode;
        // Without stored normals the loaded mesh gets smooth ones.
        for (int f = 0; f < 2; f++)
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(loaded.faceAt(f)->cornerNormal(i), Vector3(0, 0, 1)) << mode;
    }
}

TEST(MeshRecord, IndexWidthFitsTheListSize)
{
    // Vertex count n: the record's width byte after the header part.
    for (int n : {0, 1, 256, 257, 65536, 65537}) {
        Mesh mesh;
        mesh.allocateVertices(n);
        // The slots are inserted too, because the widths follow the listed vertices.
        for (int i = 0; i < n; i++)
            mesh.vertices().insert(mesh.vertexAt(i));
        MemoryStream stream;
        MeshRecord::save(mesh, stream, 2);
        // bool + node (7 floats, 2 counts) + vertex count + 12 n + tex count
        const size_t at = 1 + 36 + 4 + 12 * static_cast<size_t>(n) + 4;
        // Indices start at 0, so 256 vertices end at index 255 and still fit one byte, while 257
        // need two. In the same way 65536 fit two bytes and 65537 need three.
        const int expected = n <= 256 ? 1 : n <= 65536 ? 2 : 3;
        EXPECT_EQ(stream.bytes()[at], expected) << n;
        // The next byte is the width for texture coordinates. With none in the mesh it stays at 1.
        EXPECT_EQ(stream.bytes()[at + 1], 1) << n;
    }
}

TEST(MeshRecord, FaceLayout)
{
    Mesh mesh;
    addQuad(mesh, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    mesh.setNormalsNeeded(true);
    MemoryStream plain;
    MeshRecord::save(mesh, plain, 1);        // no material anywhere: no texture indices, no normals
    const std::vector<uint8_t>& b = plain.bytes();
    // Offset of the face count: normals byte, node, vertex count, 4 vertices of 12 bytes,
    // coordinate count, 4 coordinates of 12 bytes and the two width bytes, 143 in all.
    const size_t faces = 1 + 36 + 4 + 48 + 4 + 48 + 2;
    EXPECT_EQ(b[faces], 2);     // face count
    // A face without texture and stored normals takes 4 bytes: three one-byte vertex indices and a
    // zero flag meaning that no texture indices follow.
    const std::vector<uint8_t> face0(b.begin() + faces + 4, b.begin() + faces + 8);
    EXPECT_EQ(face0, (std::vector<uint8_t>{0, 1, 2, 0}));
    // Face count, two faces of 4 bytes and the two-byte child count bring the record to 157 bytes.
    EXPECT_EQ(b.size(), faces + 4 + 2 * 4 + 2);

    Material material;
    mesh.faceAt(1)->setMaterial(&material);     // a face with a material writes its coordinates
    MemoryStream textured;
    MeshRecord::save(mesh, textured, 0);     // mode 0: normals byte 0, corner normals stored
    const std::vector<uint8_t>& t = textured.bytes();
    EXPECT_EQ(t[0], 0);
    // The texture flag is set per face. Face 0 has no material and takes 4 + 36 bytes, where 36 is
    // three normals of three floats. Face 1 adds three texture indices and takes 43, for a total
    // of 232.
    EXPECT_EQ(t.size(), faces + 4 + (4 + 36) + (4 + 3 + 36) + 2);
    // Face 1 starts behind the 40 bytes of face 0. Its first seven bytes are the vertex indices,
    // the flag and the texture indices.
    const std::vector<uint8_t> face1(t.begin() + faces + 4 + 40, t.begin() + faces + 4 + 47);
    EXPECT_EQ(face1, (std::vector<uint8_t>{0, 2, 3, 1, 0, 2, 3}));
}

TEST(MeshRecord, FacesIndexListedVerticesOnly)
{
    Mesh mesh;
    addQuad(mesh, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    // It belongs to no mesh, so there is no index that could be written for it.
    Vertex stray(9, 9, 9);
    mesh.faceAt(0)->setVertex(1, &stray);
    MemoryStream stream;
    EXPECT_THROW(MeshRecord::save(mesh, stream, 2), CError);
}

// --- broken records ----------------------------------------------------------------

namespace {

// The defaults describe a valid record with one triangle, so a test changes just the field it
// wants to break. Announced counts and written amounts are separate for vertices and faces, which
// lets a record promise more than it holds.
struct Record {
    bool normals = true;
    int vertexCount = 3;
    int writtenVertices = 3;
    int texCoordCount = 0;
    int vertexWidth = 1;
    int texCoordWidth = 1;
    int faceCount = 1;
    int writtenFaces = 1;
    uint32_t index[3] = {0, 1, 2};
    bool textured = false;
    uint32_t texIndex[3] = {0, 0, 0};
    int children = 0;
};

// Writes the same layout as MeshRecord, but without checking anything. Child records are not
// written here: the caller appends them after the announced child count.
void writeRecord(MemoryStream& s, const Record& r)
{
    s.writeBool(r.normals);
    // Seven floats and two zero counts stand for the node part, so no animation segments follow.
    for (int i = 0; i < 7; i++)
        s.writeFloat(0);
    s.writeInt(0);
    s.writeInt(0);
    s.writeInt(r.vertexCount);
    for (int i = 0; i < 3 * r.writtenVertices; i++)
        s.writeFloat(static_cast<float>(i));
    s.writeInt(r.texCoordCount);
    for (int i = 0; i < 3 * r.texCoordCount; i++)
        s.writeFloat(0.5f);
    s.writeByte(r.vertexWidth);
    s.writeByte(r.texCoordWidth);
    s.writeInt(r.faceCount);
    for (int f = 0; f < r.writtenFaces; f++) {
        // An invalid width is still written in the width byte above, but the indices themselves
        // then use one byte, so that the test record can be built at all.
        for (uint32_t i : r.index)
            s.writeIndex(i, r.vertexWidth < 1 || r.vertexWidth > 3 ? 1 : r.vertexWidth);
        s.writeBool(r.textured);
        if (r.textured)
            for (uint32_t i : r.texIndex)
                s.writeIndex(i, 1);
        // The normals byte works in reverse: true means that the loader computes them, false that
        // nine floats per face follow.
        if (!r.normals)
            for (int i = 0; i < 9; i++)
                s.writeFloat(0);
    }
    s.writeShort(r.children);
}

}  // namespace

TEST(MeshRecord, BrokenCountsWidthsAndIndicesAreReadErrors)
{
    // The unchanged record has to load first. Otherwise the cases below could fail for a reason
    // other than the field they change.
    MemoryStream good;
    writeRecord(good, Record());
    Children children;
    Mesh sound;
    ASSERT_NO_THROW(MeshRecord::load(sound, good, 2, &children));
    EXPECT_EQ(sound.faces().count(), 1);

    struct Case {
        const char* what;
        Record record;
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char* what, auto change) {
        Record r;
        change(r);
        cases.push_back({what, r});
    };
    // The count is 3, so 2 is the last valid index and 3 the first one out of range.
    add("vertex index equal to the count", [](Record& r) { r.index[2] = 3; });
    add("vertex index far out", [](Record& r) { r.index[0] = 255; });
    // With no coordinates in the record, even index 0 is out of range.
    add("texture index without coordinates", [](Record& r) { r.textured = true; });
    add("texture index equal to the count", [](Record& r) {
        r.textured = true;
        r.texCoordCount = 2;
        r.texIndex[1] = 2;
    });
    add("negative vertex count", [](Record& r) { r.vertexCount = -1; });
    add("vertex count beyond any index", [](Record& r) { r.vertexCount = Mesh::kMaxStorage + 1; });
    // Announces 16777215 vertices, about 200 MB at 12 bytes each, while three are written.
    add("vertex count larger than the data", [](Record& r) { r.vertexCount = 0x00FFFFFF; });
    add("negative face count", [](Record& r) { r.faceCount = -5; });
    add("face count larger than the data", [](Record& r) { r.faceCount = 1 << 23; });
    add("face count beyond any index", [](Record& r) { r.faceCount = 0x7FFFFFFF; });
    add("vertex width 0", [](Record& r) { r.vertexWidth = 0; });
    add("vertex width 4", [](Record& r) { r.vertexWidth = 4; });
    add("texture width 9", [](Record& r) { r.texCoordWidth = 9; });
    add("children announced but missing", [](Record& r) { r.children = 3; });
    for (const Case& c : cases) {
        MemoryStream stream;
        writeRecord(stream, c.record);
        Children children;
        Mesh mesh;
        try {
            MeshRecord::load(mesh, stream, 2, &children);
            // Reached when load() returns normally. An exception of another type, such as a failed
            // allocation, is not caught below and also fails the test.
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const CError& e) {
            EXPECT_STREQ(e.message(), "Read error") << c.what;
        }
    }
}

TEST(MeshRecord, EveryTruncationIsAReadError)
{
    Material material;
    Mesh mesh, child;
    mesh.setMaterial(&material);
    addQuad(mesh, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    addQuad(child, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    mesh.addChild(&child);
    MemoryStream full;
    // Mode 0 stores the corner normals, the material adds texture indices and the child adds a
    // nested record, so the cuts fall in all of these parts.
    MeshRecord::save(mesh, full, 0);
    // Runs from the empty stream to one byte short of the full record. The complete record is left
    // out because it loads.
    for (size_t n = 0; n < full.bytes().size(); n++) {
        MemoryStream cut(std::vector<uint8_t>(full.bytes().begin(), full.bytes().begin() + n));
        Children children;
        Mesh loaded;
        EXPECT_THROW(MeshRecord::load(loaded, cut, 0, &children), CError) << n << " bytes";
    }
}

TEST(MeshRecord, ChildrenNestedTooDeepAreAReadError)
{
    // The limit itself must still load and one level more must not. The last depth checks that the
    // nesting is refused early instead of recursing until the stack runs out.
    for (int depth : {MeshRecord::kMaxDepth, MeshRecord::kMaxDepth + 1, 100000}) {
        MemoryStream stream;
        Record r;
        // Empty meshes keep each level at 53 bytes, so even the deepest chain stays near 5 MB.
        r.vertexCount = r.writtenVertices = r.faceCount = r.writtenFaces = 0;
        r.children = 1;
        for (int i = 0; i < depth; i++)
            writeRecord(stream, r);
        // The innermost record announces no children and closes the chain, so the depth is the
        // sole thing wrong with the refused streams.
        r.children = 0;
        writeRecord(stream, r);
        Children children;
        Mesh mesh;
        if (depth <= MeshRecord::kMaxDepth)
            EXPECT_NO_THROW(MeshRecord::load(mesh, stream, 2, &children)) << depth;
        else
            EXPECT_THROW(MeshRecord::load(mesh, stream, 2, &children), CError) << depth;
    }
}

TEST(MeshRecord, ShortWriteIsAWriteError)
{
    Mesh mesh;
    addQuad(mesh, Vector3(), Vector3(1, 0, 0), Vector3(0, 1, 0));
    MemoryStream stream;
    // The vertex data starts at byte 41, so a limit of 60 bytes cuts the record inside the second
    // vertex.
    stream.setWriteLimit(60);
    try {
        MeshRecord::save(mesh, stream, 2);
        ADD_FAILURE() << "no error";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Write error");
    }
}
