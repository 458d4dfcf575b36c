#include "engine/math/matrix4.h"
#include "engine/render/halo.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

void expectNear(const Vector3& v, const Vector3& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// A closed cube of 12 triangles over 8 shared corners at (+-1, +-1, +-1), outward
// faces. Every face is split along the diagonal joining the two corners of the
// tetrahedron (-1,-1,-1), (1,1,-1), (1,-1,1), (-1,1,1) it holds, so each corner
// meets its three faces equally often.
void buildCube(Mesh& mesh)
{
    mesh.allocateVertices(8);
    mesh.allocateFaces(12);
    for (int i = 0; i < 8; i++) {
        Vertex* v = mesh.vertexAt(i);
        v->reset(Vector3(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f));
        mesh.vertices().insert(v);
    }
    // Corner indices: bit 0 x, bit 1 y, bit 2 z. Tetrahedron corners: 0, 3, 5, 6.
    const int triangles[12][3] = {
        {0, 2, 3}, {0, 3, 1},   // z = -1, diagonal 0-3, seen from -z
        {5, 7, 6}, {5, 6, 4},   // z = +1, diagonal 5-6
        {0, 1, 5}, {0, 5, 4},   // y = -1, diagonal 0-5
        {3, 2, 6}, {3, 6, 7},   // y = +1, diagonal 3-6
        {0, 4, 6}, {0, 6, 2},   // x = -1, diagonal 0-6
        {3, 7, 5}, {3, 5, 1},   // x = +1, diagonal 3-5
    };
    for (int f = 0; f < 12; f++) {
        Face* face = mesh.faceAt(f);
        face->set(mesh.vertexAt(triangles[f][0]), mesh.vertexAt(triangles[f][1]), mesh.vertexAt(triangles[f][2]));
        mesh.faces().insert(face);
    }
}

}  // namespace

TEST(MeshGeometry, Defaults)
{
    Mesh mesh;
    EXPECT_EQ(mesh.flags(), 7);
    EXPECT_EQ(mesh.type(), Mesh::kSolid);
    EXPECT_TRUE(mesh.isShown());
    EXPECT_TRUE(mesh.isVisible());
    EXPECT_TRUE(mesh.drawsChildren());
    EXPECT_FALSE(mesh.isCompiled());
    EXPECT_FALSE(mesh.ownsGeometry());
    EXPECT_FALSE(mesh.rotationInUse());
    EXPECT_TRUE(mesh.rotationKeyFlag());
    EXPECT_EQ(mesh.blendSource(), 0x0302u);          // GL_SRC_ALPHA
    EXPECT_EQ(mesh.blendDestination(), 0x0303u);     // GL_ONE_MINUS_SRC_ALPHA
    EXPECT_EQ(mesh.material(), nullptr);
    EXPECT_EQ(mesh.boundingVolume(), nullptr);
    EXPECT_EQ(mesh.children().linkSlot(), 1);
    EXPECT_EQ(mesh.faces().linkSlot(), 0);
    EXPECT_EQ(mesh.opaqueFaces().linkSlot(), 1);
    EXPECT_EQ(mesh.transparentFaces().linkSlot(), 2);
    EXPECT_STREQ(mesh.lightmap().fileName(), "no file");

    Halo halo;
    EXPECT_EQ(halo.type(), Mesh::kHalo);
    EXPECT_EQ(halo.blendSource(), 1u);              // GL_ONE
    EXPECT_EQ(halo.blendDestination(), 1u);
}

TEST(MeshGeometry, ComputeNormalsOnAClosedCube)
{
    Mesh mesh;
    buildCube(mesh);
    Vertex lonely(5, 5, 5);     // in the list, in no face: stays zero
    lonely.setNormal(Vector3(3, 0, 0));
    mesh.vertices().insert(&lonely);
    mesh.computeNormals();
    const float k = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 8; i++) {
        const Vertex* v = mesh.vertexAt(i);
        expectNear(v->normal(), Vector3(v->x * k, v->y * k, v->z * k));
    }
    expectNear(lonely.normal(), Vector3());
    for (int f = 0; f < 12; f++) {
        const Face* face = mesh.faceAt(f);
        EXPECT_NEAR(face->normal().length(), 1.0f, 1e-6f);
        // Outward: the face normal points the same way as the face's corners.
        EXPECT_GT(face->normal().dot(*face->vertex(0) + *face->vertex(1) + *face->vertex(2)), 0.0f);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(face->cornerNormal(i), face->vertex(i)->normal());
    }
    mesh.vertices().remove(&lonely);
}

TEST(MeshGeometry, FaceNormalOfADegenerateFaceIsZero)
{
    Vertex a(0, 0, 0), b(1, 1, 1), c(2, 2, 2);
    Face face;
    face.set(&a, &b, &c);
    face.computeNormal();
    EXPECT_EQ(face.normal(), Vector3());
    Vertex d(0, 2, 0);
    face.setVertex(2, &d);
    face.computeNormal();
    const float h = std::sqrt(0.5f);
    expectNear(face.normal(), Vector3(-h, 0, h));   // (1,1,1) x (0,2,0) = (-2, 0, 2)
}

TEST(MeshGeometry, FacesSortByMaterialId)
{
    Face faces[4];
    const int ids[4] = {3, -1, 2, 0};
    ObjectList list;
    for (int i = 0; i < 4; i++) {
        faces[i].setMaterialId(ids[i]);
        list.insert(&faces[i]);
    }
    list.sort();
    int previous = -2;
    for (CListObject* f = list.head(); f; f = list.nextOf(f)) {
        EXPECT_GE(static_cast<Face*>(f)->materialId(), previous);
        previous = static_cast<Face*>(f)->materialId();
    }
}

TEST(MeshGeometry, CentreIsTheMeanVertexPlusTranslation)
{
    Mesh mesh;
    mesh.computeCentre();
    EXPECT_EQ(mesh.centre(), Vector3());        // no vertices: no division by zero
    render_test::addQuad(mesh, Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 2, 0));
    mesh.setTranslation(Vector3(10, 0, 0));
    mesh.computeCentre();
    expectNear(mesh.centre(), Vector3(12, 1, 0));
}

TEST(MeshGeometry, NodeHooksMoveTheMeshAndItsCentre)
{
    Mesh mesh;
    mesh.setInitialTranslation(Vector3(1, 2, 3));
    mesh.setTranslation(Vector3(1, 2, 3));
    mesh.setCentre(Vector3(1, 2, 4));
    mesh.setPosition(Vector3(5, 5, 5));
    EXPECT_EQ(mesh.translation(), Vector3(5, 5, 5));
    EXPECT_EQ(mesh.centre(), Vector3(5, 5, 6));
    Matrix4 m;
    m.at(0, 0) = -1;
    mesh.setRotation(m);
    EXPECT_TRUE(mesh.rotationInUse());
    EXPECT_EQ(mesh.rotation().at(0, 0), -1.0f);
    mesh.rewind();      // reset through the node
    EXPECT_FALSE(mesh.rotationInUse());
    EXPECT_EQ(mesh.translation(), Vector3(1, 2, 3));
    EXPECT_EQ(mesh.centre(), Vector3(1, 2, 4));

    // With a parent the position is turned by the mesh's own rest rotation.
    Mesh parent;
    parent.addChild(&mesh);
    mesh.setRestAxis(Vector3(0, 0, 1));
    mesh.setRestAngle(90);
    mesh.setPosition(Vector3(1, 0, 0));
    expectNear(mesh.translation(), Vector3(0, 1, 0));
    expectNear(mesh.centre(), Vector3(1 - 1, 2 + 1 - 2, 4 - 3));    // moved by (0,1,0) - (1,2,3)
}

TEST(MeshGeometry, FlagsSetAndClearWithoutAContext)
{
    Mesh mesh;
    mesh.setFlag(Mesh::kShowNormals | Mesh::kShowPivot, true);
    EXPECT_EQ(mesh.flags(), 7 | 16 | 128);
    EXPECT_TRUE(mesh.hasFlags(Mesh::kShowPivot));
    mesh.setFlag(Mesh::kLightmapping | Mesh::kShowPivot, false);
    EXPECT_EQ(mesh.flags(), 6 | 16);
    mesh.compile();     // no GL context: no display lists, still immediate mode
    EXPECT_FALSE(mesh.isCompiled());
    EXPECT_EQ(mesh.displayList(0), 0u);
}

TEST(MeshGeometry, StorageIsBoundsChecked)
{
    Mesh mesh;
    EXPECT_TRUE(mesh.allocateVertices(3));
    EXPECT_EQ(mesh.vertexStorageSize(), 3);
    EXPECT_NE(mesh.vertexAt(2), nullptr);
    EXPECT_EQ(mesh.vertexAt(3), nullptr);
    EXPECT_EQ(mesh.vertexAt(-1), nullptr);
    EXPECT_EQ(mesh.faceAt(0), nullptr);
    EXPECT_FALSE(mesh.allocateFaces(Mesh::kMaxStorage + 1));
    EXPECT_EQ(mesh.faceStorageSize(), 0);
    mesh.vertices().insert(mesh.vertexAt(0));
    EXPECT_TRUE(mesh.allocateVertices(0));      // frees and empties the list
    EXPECT_EQ(mesh.vertices().count(), 0);
    EXPECT_EQ(mesh.vertexAt(0), nullptr);
}

// Reserved storage makes its objects one by one, in order, with their values; a face
// named before it is given is made with its defaults, and so are those before it.
TEST(MeshGeometry, ReservedStorageIsMadeInOrder)
{
    Mesh mesh;
    ASSERT_TRUE(mesh.reserveVertices(2));
    ASSERT_TRUE(mesh.reserveFaces(3));
    EXPECT_EQ(mesh.vertexStorageSize(), 2);
    EXPECT_EQ(mesh.vertexAt(0), nullptr);           // none made yet
    Vertex* a = mesh.addVertex(Vector3(1, 2, 3));
    Vertex* b = mesh.addVertex(Vector3(4, 5, 6));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(mesh.addVertex(Vector3()), nullptr);  // the room is used up
    EXPECT_EQ(mesh.vertexAt(0), a);
    EXPECT_EQ(a->restPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(a->normal(), Vector3());

    Face* second = mesh.reachFace(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(mesh.faceAt(0)->vertex(0), nullptr);  // made before it, with its defaults
    EXPECT_EQ(second->materialId(), -1);
    EXPECT_EQ(mesh.faceAt(2), nullptr);
    Face* third = mesh.addFace(a, b, a);
    EXPECT_EQ(third, mesh.faceAt(2));
    EXPECT_EQ(third->vertex(1), b);
    EXPECT_FALSE(third->hasTexCoords());
    EXPECT_EQ(mesh.reachFace(3), nullptr);
    EXPECT_EQ(mesh.addFace(a, b, a), nullptr);
}

// Storage taken from an arena: blocks follow one another, aligned for their
// objects; a block that no longer fits is allocated as usual; the arena lives as
// long as a block of it, after its maker has let it go.
TEST(MeshGeometry, StorageFromAnArena)
{
    std::shared_ptr<PageArena> arena = PageArena::reserve(1);
    if (!arena)
        GTEST_SKIP() << "no arena on this system";
    std::weak_ptr<PageArena> watch = arena;
    auto mesh = std::make_unique<Mesh>();
    ASSERT_TRUE(mesh->reserveVertices(3, arena));
    ASSERT_TRUE(mesh->reserveFaces(2, arena));
    Vertex* a = mesh->addVertex(Vector3(1, 2, 3));
    Vertex* b = mesh->addVertex(Vector3(4, 5, 6));
    Vertex* c = mesh->addVertex(Vector3(7, 8, 9));
    Face* face = mesh->addFace(a, b, c);
    EXPECT_TRUE(arena->holds(a));
    EXPECT_TRUE(arena->holds(face));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(Vertex), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(face) % alignof(Face), 0u);
    EXPECT_GE(reinterpret_cast<const char*>(face), reinterpret_cast<const char*>(a) + 3 * sizeof(Vertex));
    EXPECT_EQ(c->restPosition(), Vector3(7, 8, 9));
    EXPECT_EQ(face->vertex(2), c);

    // Larger than what is left: from the heap, and still whole.
    const int tooMany = static_cast<int>(arena->capacity() / sizeof(Vertex)) + 1;
    ASSERT_TRUE(mesh->reserveTexCoords(tooMany, arena));
    for (int i = 0; i < tooMany; i++)
        ASSERT_NE(mesh->addTexCoord(Vector3(float(i), 0, 0)), nullptr);
    EXPECT_FALSE(arena->holds(mesh->texCoordAt(0)));
    EXPECT_EQ(mesh->texCoordAt(tooMany - 1)->x, float(tooMany - 1));

    arena.reset();
    EXPECT_FALSE(watch.expired());                  // the mesh's blocks hold it
    EXPECT_EQ(face->vertex(0)->restPosition(), Vector3(1, 2, 3));
    ASSERT_TRUE(mesh->reserveVertices(0));
    ASSERT_TRUE(mesh->reserveFaces(0));
    EXPECT_TRUE(watch.expired());
}

TEST(MeshGeometry, ArenaTakesWhatFits)
{
    std::shared_ptr<PageArena> arena = PageArena::reserve(100);
    if (!arena)
        GTEST_SKIP() << "no arena on this system";
    EXPECT_GE(arena->capacity(), 100u);
    EXPECT_EQ(arena->take(1, 3), nullptr);          // not a power of two
    EXPECT_EQ(arena->take(1, 8192), nullptr);
    char* first = static_cast<char*>(arena->take(1, 1));
    ASSERT_NE(first, nullptr);
    char* second = static_cast<char*>(arena->take(8, 64));
    EXPECT_EQ(second, first + 64);
    EXPECT_EQ(arena->used(), 72u);
    EXPECT_EQ(arena->take(arena->capacity(), 1), nullptr);
    EXPECT_EQ(arena->take(SIZE_MAX, 1), nullptr);
    EXPECT_NE(arena->take(arena->capacity() - arena->used(), 1), nullptr);
    EXPECT_EQ(arena->take(1, 1), nullptr);
    EXPECT_NE(arena->take(0, 1), nullptr);
    second[7] = 1;                                  // written and read back
    EXPECT_EQ(second[7], 1);
}

// The material field holds the modeller's id until a material replaces it.
TEST(MeshGeometry, TheMaterialFieldHoldsAnIdOrAMaterial)
{
    Face face;
    EXPECT_EQ(face.materialId(), -1);
    EXPECT_EQ(face.material(), nullptr);
    for (int id : {0, 5, -7, 2147483647, -2147483647 - 1}) {
        face.setMaterialId(id);
        EXPECT_EQ(face.materialId(), id);
        EXPECT_EQ(face.material(), nullptr) << id;
    }
    Material material;
    face.setMaterial(&material);
    EXPECT_EQ(face.material(), &material);
    EXPECT_EQ(face.materialId(), -1);
    face.setMaterial(nullptr);
    EXPECT_EQ(face.material(), nullptr);
}

TEST(MeshGeometry, NamesKeep1023Characters)
{
    Mesh mesh;
    mesh.setName((std::string(1500, 'm') + " [halo]").c_str());
    EXPECT_EQ(std::string(mesh.name()).size(), 1023u);
    mesh.setName("Box01 [halo]");
    EXPECT_STREQ(mesh.name(), "Box01 [halo]");  // tags are kept
}

TEST(MeshGeometry, OwningMeshDestroysItsBoundingVolume)
{
    // Checked by the sanitizer build: neither a leak nor a double delete.
    auto owner = std::make_unique<Mesh>();
    owner->setOwnsGeometry(true);
    owner->setBoundingVolume(new Mesh);
    owner.reset();
    Mesh volume;
    {
        Mesh borrower;
        borrower.setBoundingVolume(&volume);
    }
    EXPECT_EQ(volume.type(), Mesh::kSolid);
}
