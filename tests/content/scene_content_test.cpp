// The scene the build made: it loads through the engine, holds every name the demo
// looks up, its door swings on a rotation track, every camera moves through its
// whole slot, and it keeps to the production's budgets.
#include "built_scene.h"

#include "engine/math/matrix4.h"
#include "engine/render/animation_segment.h"
#include "engine/render/camera.h"
#include "engine/render/face.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/vertex.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <string>

using namespace content_test;

namespace {

// A macro and not a function, because ASSERT_NE returns from the function it stands in: that has
// to be the test body, or the lines after it would use a null scene. It declares `scene` in the
// caller's scope, so it fits once in each test.
#define REQUIRE_SCENE()                                                  \
    Scene* scene = builtScene();                                          \
    ASSERT_NE(scene, nullptr) << "the built scene does not load: " << builtSceneError()

// Gives -1 when stat() fails, so a missing file differs from an empty one; the budget test refuses
// both by asking for more than 0.
long fileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Returns bare names, in whatever order readdir gives them. A directory that does not open yields
// an empty list, so a caller has to check the count if its loop must not pass on nothing.
std::vector<std::string> filesIn(const std::string& directory, const std::string& suffix)
{
    std::vector<std::string> files;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The length test comes first: for a shorter name the unsigned subtraction would wrap
            // and compare() would throw. A name that is nothing but the suffix is left out.
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                files.push_back(name);
        }
        closedir(d);
    }
    return files;
}

// Where the engine draws a point of a mesh turned by its rotation: OpenGL takes the
// stored row-major matrix as column-major, that is, transposed.
Vector3 turned(const Matrix4& m, const Vector3& v)
{
    // Each component takes a column of m, not a row. For a rotation the transpose is the inverse,
    // so reading rows would turn points the other way. With at(0,1) = 1, at(1,0) = -1 and at(2,2)
    // = 1, the point (0, 100, 0) goes to (-100, 0, 0).
    return Vector3(m.at(0, 0) * v.x + m.at(1, 0) * v.y + m.at(2, 0) * v.z,
                   m.at(0, 1) * v.x + m.at(1, 1) * v.y + m.at(2, 1) * v.z,
                   m.at(0, 2) * v.x + m.at(1, 2) * v.y + m.at(2, 2) * v.z);
}

TEST(BuiltScene, HoldsEveryNameTheDemoLooksUp)
{
    REQUIRE_SCENE();
    for (const std::string& name : kDemoMeshes)
        EXPECT_NE(scene->findMesh(name.c_str()), nullptr) << "mesh " << name;
    for (const std::string& name : kOrnamentMaterials)
        EXPECT_NE(scene->findMaterial(name.c_str()), nullptr) << "material " << name;
    for (const std::string& name : kCameras)
        EXPECT_NE(scene->findCamera(name.c_str()), nullptr) << "camera " << name;
    // The ornaments wear their group's material; the star has a material of its own.
    const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
        {"AdornoRojo", {"bolas_arbo", "bolas_arb7", "bolas_ar10", "bolas_ar11", "bolas_ar12", "bolas_ar14", "bolas_ar15", "bolas_ar16"}},
        {"AdornoVerde", {"bolas_arb2", "bolas_arb4", "bolas_arb6", "bolas_arb8"}},
        {"AdornoAzul", {"bolas_arb1", "bolas_arb3", "bolas_arb5", "bolas_arb9", "bolas_ar13"}},
    };
    for (const auto& [material, meshes] : groups) {
        for (const std::string& name : meshes) {
            const Mesh* m = scene->findMesh(name.c_str());
            ASSERT_NE(m, nullptr);
            ASSERT_NE(m->material(), nullptr) << name;
            EXPECT_STREQ(m->material()->name(), material.c_str()) << name;
            // A mesh found by name but holding no faces would pass the lookups and draw nothing.
            EXPECT_GT(m->faces().count(), 0) << name;
        }
    }
    const Mesh* star = scene->findMesh("estrella");
    ASSERT_NE(star, nullptr);
    ASSERT_NE(star->material(), nullptr);
    // Pointers are compared here. The material was asserted non-null above, since a null one would
    // also differ from these and let the test pass.
    for (const std::string& name : kOrnamentMaterials)
        EXPECT_NE(star->material(), scene->findMaterial(name.c_str()));
}

TEST(BuiltScene, FiguresShareOnePivotWithTheirParts)
{
    REQUIRE_SCENE();
    // The demo turns the body about its pivot and every part about its own: they
    // must coincide, on the ground under the figure, or the parts drift off.
    const std::vector<std::pair<std::string, std::vector<std::string>>> figures = {
        {"pSphere1", {"pCylinder1", "pSphere11_", "pSphere2", "boton1", "boton2", "boton3", "pSphere4", "pSphere5", "pSphere6"}},
        {"pSphere03", {"pSphere12_", "boton4", "boton5", "boton6", "pSphere110", "pSphere09", "pSphere12", "pSphere11"}},
    };
    for (const auto& [body, parts] : figures) {
        const Mesh* b = scene->findMesh(body.c_str());
        ASSERT_NE(b, nullptr);
        const Box box = worldBox(*b);
        // The lowest point must be at z = -145, give or take 0.5. With the height limits below, a
        // figure standing exactly there has its top between -45 and -15.
        EXPECT_NEAR(box.low.z, -145.0f, 0.5f) << body << " stands on the yard";
        EXPECT_GT(box.high.z - box.low.z, 100.0f) << body;
        EXPECT_LT(box.high.z - box.low.z, 130.0f) << body;
        for (const std::string& part : parts) {
            const Mesh* p = scene->findMesh(part.c_str());
            ASSERT_NE(p, nullptr) << part;
            // The translation serves as the pivot, so the distance between the two translations is
            // how far a part's pivot lies from the body's.
            EXPECT_NEAR((p->translation() - b->translation()).length(), 0.0f, 0.01f) << part << " and " << body;
        }
    }
}

TEST(BuiltScene, DoorSwingsIntoTheRoomOnItsRotationTrack)
{
    REQUIRE_SCENE();
    Mesh* door = scene->findMesh("tabla_puer");
    ASSERT_NE(door, nullptr);
    ASSERT_GE(door->rotationSegments().count(), 1);
    const float end = door->rotationEnd();
    EXPECT_GT(end, 0.5f);
    EXPECT_LT(end, 3.0f);
    // The free edge of the door (farthest from the hinge) at rest and fully open.
    Vector3 edge;
    // Vertices are relative to the pivot, here the hinge, and the leaf lies along +y at rest, so
    // the greatest y finds the free edge. The check for more than 90 below confirms that layout.
    for (const CListObject* o = door->vertices().head(); o; o = door->vertices().nextOf(o)) {
        const Vector3& v = *static_cast<const Vertex*>(o);
        if (v.y > edge.y)
            edge = v;
    }
    EXPECT_GT(edge.y, 90.0f);
    door->animate(0.0f);
    const Vector3 shut = turned(door->rotation(), edge);
    // Only x is compared: for an edge along y a small turn shows in x long before it shows in y.
    // At 90 units from the hinge, 0.5 allows about 0.3 degrees.
    EXPECT_NEAR(shut.x, edge.x, 0.5f);
    door->animate(end);
    const Vector3 open = turned(door->rotation(), edge);
    float degrees = (std::atan2(open.y, open.x) - std::atan2(edge.y, edge.x)) * 180.0f / 3.1415927f;
    // Brings the difference of two atan2 angles into -180 to 180. From 90 to -172 degrees the raw
    // difference is -262; adding 540 gives 278, and taking off 180 leaves 98. The 540 also keeps
    // fmod's argument positive.
    degrees = std::fmod(degrees + 540.0f, 360.0f) - 180.0f;
    EXPECT_NEAR(degrees, 98.0f, 6.0f) << "the door opens about 100 degrees";
    // Checks the side as well as the angle: an edge 90 units out, turned 98 degrees from +y, ends
    // at about x = -89.
    EXPECT_LT(open.x, -80.0f) << "into the room (the front wall faces +x)";
    // Puts the track back, so that the next user of the scene does not find the door open.
    door->rewind();
}

TEST(BuiltScene, DoorCarriesItsWreathThroughAParentChain)
{
    REQUIRE_SCENE();
    Mesh* door = scene->findMesh("tabla_puer");
    Mesh* wreath = scene->findMesh("corona");
    Mesh* bow = scene->findMesh("lazo");
    // All three must exist before the comparisons: a null door would equal the parent of a wreath
    // that has none.
    ASSERT_TRUE(door && wreath && bow);
    EXPECT_EQ(wreath->parent(), door);
    EXPECT_EQ(bow->parent(), wreath);
}

TEST(BuiltScene, EveryCameraMovesThroughItsWholeSlot)
{
    REQUIRE_SCENE();
    for (const Slot& slot : kSlots) {
        Camera* camera = scene->findCamera(slot.camera.c_str());
        ASSERT_NE(camera, nullptr) << slot.camera;
        // Both tracks need a segment, because the loop below dereferences the first and the last
        // one.
        ASSERT_GE(camera->positionSegments().count(), 1) << slot.camera;
        ASSERT_GE(camera->rotationSegments().count(), 1) << slot.camera;
        for (const ObjectList* track : {&camera->positionSegments(), &camera->rotationSegments()}) {
            // The track is taken to be in time order, so its first start and last end bound it. It
            // may reach beyond the slot on either side.
            const float first = static_cast<const AnimationSegment*>(track->head())->start();
            const float last = static_cast<const AnimationSegment*>(track->at(track->count() - 1))->end();
            EXPECT_LE(first, slot.start + 0.01f) << slot.camera;
            EXPECT_GE(last, slot.end - 0.01f) << slot.camera;
        }
        // The camera really moves during its slot (a shot, not a still).
        camera->animate(slot.start);
        // Copies, not references: the next animate() changes the camera they are compared with.
        const Vector3 eye0 = camera->eye(), target0 = camera->target();
        camera->animate(slot.end);
        // The target's shift counts a hundredfold, so a camera that only turns passes too: 0.25 of
        // target movement gives 25, while the eye alone has to travel more than 20.
        const float moved = (camera->eye() - eye0).length() + (camera->target() - target0).length() * 100.0f;
        EXPECT_GT(moved, 20.0f) << slot.camera;
        camera->rewind();
    }
}

TEST(BuiltScene, KeepsToTheBudgets)
{
    REQUIRE_SCENE();
    int triangles = 0;
    for (const ObjectList* list : {&scene->meshes(), &scene->halos()}) {
        for (const CListObject* o = list->head(); o; o = list->nextOf(o))
            triangles += static_cast<const Mesh*>(o)->faces().count();
    }
    EXPECT_LE(triangles, 40000);
    // The lower bound catches a scene that loads nearly empty and would meet the upper one easily.
    EXPECT_GT(triangles, 5000);

    // Textures at most 512 x 512; a lightmap of the ground at most 1024 x 1024.
    const std::vector<std::string> images = filesIn(dataPath("gfx"), ".jpg");
    // Without a minimum, an unreadable directory would give no names and the loop would check
    // nothing. Lightmaps end in ".jpeg", so they are not in this list.
    EXPECT_GE(images.size(), 10u);
    for (const std::string& name : images) {
        Texture t;
        ASSERT_TRUE(t.load(("gfx\\" + name).c_str())) << name;
        EXPECT_LE(t.width(), 512) << name;
        EXPECT_LE(t.height(), 512) << name;
    }
    for (const std::string& name : filesIn(dataPath("gfx"), "_lightmap.jpeg")) {
        Texture t;
        ASSERT_TRUE(t.load(("gfx\\" + name).c_str())) << name;
        // rfind from position 0 can match only at the start, which makes this a prefix test:
        // "suelo_lightmap.jpeg" may be 1024, "casa_lightmap.jpeg" 512.
        const int limit = name.rfind("suel", 0) == 0 ? 1024 : 512;
        EXPECT_LE(t.width(), limit) << name;
        EXPECT_LE(t.height(), limit) << name;
    }
    // The archive appended to the demo: its size is the executable's growth.
    const long withData = fileSize(testing_support::binaryPath("kelvane"));
    const long bare = fileSize(testing_support::binaryPath("kelvane-bare"));
    // Both sizes must be real before they are subtracted: a missing first file would give -1, and
    // the negative difference would pass the limit.
    ASSERT_GT(withData, 0);
    ASSERT_GT(bare, 0);
    EXPECT_LT(withData - bare, 8L * 1024 * 1024);
}

// Lightmapped meshes use their first texture coordinates for the lightmap: every
// face must own its texels, inside [0, 1].
TEST(BuiltScene, GroundAndCottageMapOnceIntoTheUnitSquare)
{
    REQUIRE_SCENE();
    for (const char* name : {"suelo", "casa", "tejado", "habitacion"}) {
        const Mesh* mesh = scene->findMesh(name);
        ASSERT_NE(mesh, nullptr) << name;
        // Rasterise every face at texel centres of a fine grid; no texel twice.
        const int size = 1024;
        // One entry per texel, holding the index of the last face that covered it, or -1. The grid
        // is new for each mesh, so different meshes may use the same coordinates.
        std::vector<int> owner(static_cast<size_t>(size) * size, -1);
        int face = 0, clashes = 0, outside = 0;
        for (const CListObject* o = mesh->faces().head(); o; o = mesh->faces().nextOf(o), face++) {
            const Face* f = static_cast<const Face*>(o);
            ASSERT_TRUE(f->hasTexCoords()) << name;
            float u[3], v[3];
            for (int i = 0; i < 3; i++) {
                u[i] = f->texCoord(i)->x * size;
                // Undoes the loader's sign and flips the axis: v = 0.25 is stored as -0.25 and
                // lands at 768 of 1024. Stored values from -1 to 0 cover the grid.
                v[i] = (1.0f + f->texCoord(i)->y) * size;       // the loader stored -v
                outside += u[i] < -0.01f || u[i] > size + 0.01f || v[i] < -0.01f || v[i] > size + 0.01f;
            }
            // Twice the signed area; its sign follows the winding. Dividing by it below makes the
            // weights positive inside the face for either winding.
            const float area = (u[1] - u[0]) * (v[2] - v[0]) - (v[1] - v[0]) * (u[2] - u[0]);
            // A face without area covers no texel centre and would make the weights divide by
            // zero. Its corners have already been checked for range.
            if (std::fabs(area) < 1e-6f)
                continue;
            // The box around the face is clamped to the grid, so a face outside the square is
            // counted above but cannot index past `owner`.
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min({u[0], u[1], u[2]}))));
            const int x1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({u[0], u[1], u[2]}))));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min({v[0], v[1], v[2]}))));
            const int y1 = std::min(size - 1, static_cast<int>(std::ceil(std::max({v[0], v[1], v[2]}))));
            for (int y = y0; y <= y1; y++) {
                for (int x = x0; x <= x1; x++) {
                    const float px = x + 0.5f, py = y + 0.5f;
                    // Barycentric weights of the texel centre. For corners (0,0), (4,0), (0,4) the
                    // area is 16, and the centre (1.5, 0.5) gets 0.5, 0.375 and 0.125: all
                    // positive, so it is inside.
                    const float w0 = ((u[1] - px) * (v[2] - py) - (v[1] - py) * (u[2] - px)) / area;
                    const float w1 = ((u[2] - px) * (v[0] - py) - (v[2] - py) * (u[0] - px)) / area;
                    const float w2 = 1.0f - w0 - w1;
                    // Strictly inside: texels on a shared edge belong to both faces.
                    if (w0 <= 1e-4f || w1 <= 1e-4f || w2 <= 1e-4f)
                        continue;
                    int& o2 = owner[static_cast<size_t>(y) * size + x];
                    // The later face takes the texel over, so three faces on one texel count as
                    // two clashes.
                    if (o2 >= 0 && o2 != face)
                        clashes++;
                    o2 = face;
                }
            }
        }
        EXPECT_EQ(outside, 0) << name << ": texture coordinates outside [0, 1]";
        EXPECT_EQ(clashes, 0) << name << ": faces share texels";
    }
}

}  // namespace
