// Scene::load on small fixtures, on the real modeller exports in shared/ase-samples
// and on broken input.
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/halo.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/rotation_segment.h"
#include "engine/scene/ase_importer.h"
#include "engine/scene/ase_keys.h"
#include "engine/scene/scene.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using testing_support::ScratchDir;
using testing_support::sharedPath;
using testing_support::sourcePath;

namespace {

// Every test in the fixture runs between vfs_init and vfs_shutdown. The Scene objects are locals
// of the test bodies, so they are destroyed before TearDown closes the file layer. A Scene kept as
// a fixture member would outlive that shutdown.
class SceneLoad : public ::testing::Test {
protected:
    void SetUp() override { vfs_init(nullptr, VFS_PLAIN); }
    void TearDown() override { vfs_shutdown(); }
};

// The cast is unchecked: T must be the type the list really holds, and the index must be valid
// before the result is dereferenced. That is why many tests assert a list's count before they take
// items from it.
template <typename T>
T* item(const ObjectList& list, int index)
{
    return static_cast<T*>(list.at(index));
}

// A float's bits, so that readings compare exactly (0 and -0 apart).
uint32_t bits(float f)
{
    uint32_t b;
    // Copying the bytes is the defined way to see a float as an integer; reading through a cast
    // pointer would break the aliasing rules. It relies on float having 32 bits, the size of b.
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Each channel may differ by 4 units in the last place, the slack of EXPECT_FLOAT_EQ. The checks
// don't stop the test, so one wrong colour reports all its wrong channels, with `what` naming the
// colour.
void expectColour(const Colour& c, float r, float g, float b, float a, const char* what)
{
    EXPECT_FLOAT_EQ(c.r, r) << what;
    EXPECT_FLOAT_EQ(c.g, g) << what;
    EXPECT_FLOAT_EQ(c.b, b) << what;
    EXPECT_FLOAT_EQ(c.a, a) << what;
}

// The tolerance is absolute, unlike the relative one in expectColour, because many expected
// components are 0, where a result such as 1e-8 would fail a comparison by last places. Poses
// evaluated from animation curves pass a wider 1e-3.
void expectVector(const Vector3& v, float x, float y, float z, const char* what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

// Rotation angle of a rotation matrix, degrees.
float angleOf(const Matrix4& m)
{
    // The trace of a rotation matrix is 1 + 2 cos(angle). A quarter turn has trace 1, so c = 0 and
    // the result is 90; a half turn has trace -1, so c = -1 and the result is 180.
    const float c = (m.at(0, 0) + m.at(1, 1) + m.at(2, 2) - 1.0f) / 2.0f;
    // Rounding can push c slightly past 1 or -1, where acos returns NaN, hence the clamp. The
    // result lies in 0..180, so the axis and the sense of the turn are not checked by it.
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 180.0f / 3.1415927f;
}

// Materials are read back by their position in the scene's list: the file's own materials first,
// in file order, then the one made from a wireframe colour. The geometry test below relies on the
// same fixture and on the same material names.
TEST_F(SceneLoad, SceneSettingsMaterialsAndSubmaterials)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/small.ase").c_str())) << scene.lastError();
    expectColour(scene.ambient(), 0.25f, 0.25f, 0.25f, 1.0f, "ambient");
    expectColour(scene.background(), 0.1f, 0.2f, 0.3f, 1.0f, "background");
    EXPECT_EQ(scene.lastFrame(), 60);
    EXPECT_EQ(scene.framesPerSecond(), 30);
    EXPECT_EQ(scene.ticksPerFrame(), 160);
    EXPECT_EQ(std::string(scene.fileName()), sourcePath("tests/fixtures/scene/small.ase"));
    // The directory keeps its closing slash, so a file name can be appended to it directly.
    EXPECT_EQ(scene.directory(), sourcePath("tests/fixtures/scene/"));

    ASSERT_EQ(scene.materials().count(), 3);       // two from the list, one wireframe colour
    const Material& multi = *item<Material>(scene.materials(), 0);
    EXPECT_STREQ(multi.name(), "Multi");
    EXPECT_EQ(multi.faceSelection(), 0);
    ASSERT_EQ(multi.submaterialCount(), 2);
    EXPECT_STREQ(multi.submaterial(0)->name(), "Red");
    expectColour(multi.submaterial(0)->diffuse(), 1, 0, 0, 1, "red diffuse");
    const Material& glass = *multi.submaterial(1);
    // The transparency shows up as alpha in both the general colour and the diffuse colour, and
    // isOpaque follows from it. The next test depends on this: the face with this material must
    // land in the transparent pass.
    EXPECT_FLOAT_EQ(glass.colour().a, 0.75f);
    EXPECT_FLOAT_EQ(glass.diffuse().a, 0.75f);
    EXPECT_FALSE(glass.isOpaque());

    const Material& plain = *item<Material>(scene.materials(), 1);
    expectColour(plain.ambient(), 0.1f, 0.2f, 0.3f, 1.0f, "ambient");
    expectColour(plain.diffuse(), 0.4f, 0.5f, 0.6f, 1.0f, "diffuse");
    expectColour(plain.specular(), 0.7f, 0.8f, 0.9f, 1.0f, "specular");
    expectColour(plain.emission(), 0.2f, 0.2f, 0.2f, 1.0f, "emission");
    EXPECT_FLOAT_EQ(plain.shininess(), 0.5f);

    const Material& wire = *item<Material>(scene.materials(), 2);
    EXPECT_STREQ(wire.name(), "Wireframe color");
    expectColour(wire.colour(), 0.5f, 0.6f, 0.7f, 1.0f, "wire colour");
    // All four components are 0 here, alpha included, while the other colours of the wireframe
    // material carry alpha 1.
    expectColour(wire.emission(), 0, 0, 0, 0, "wire emission");
    expectColour(wire.specular(), 0.8f, 0.8f, 0.8f, 1, "wire specular");
    expectColour(wire.ambient(), 0.2f, 0.2f, 0.2f, 1, "wire ambient");
    // The lookup returns the object in the list itself, not a copy, and compares names with their
    // letter case: "plain" finds nothing.
    EXPECT_EQ(scene.findMaterial("Plain"), &plain);
    EXPECT_EQ(scene.findMaterial("plain"), nullptr);
}

// One load of small.ase covers what happens to objects after parsing: faces are sorted into
// drawing passes, tagged objects leave the mesh list, and children have their translations rebased
// on their parents.
TEST_F(SceneLoad, GeometryFacesPassesAndTags)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/small.ase").c_str())) << scene.lastError();
    ASSERT_EQ(scene.meshes().count(), 4);      // Panel, Leaf, Branch, Trunk
    ASSERT_EQ(scene.halos().count(), 1);

    Mesh& panel = *scene.findMesh("Panel");
    EXPECT_EQ(&panel, item<Mesh>(scene.meshes(), 0));
    EXPECT_TRUE(panel.ownsGeometry());
    expectVector(panel.translation(), 10, 0, 0, "translation");
    // The pivot lies at x = 10 and the vertex is stored as x = 1, relative to it. Had the scene
    // position been stored, applying the mesh translation would count the offset twice.
    expectVector(*item<Vertex>(panel.vertices(), 1), 1, 0, 0, "vertex relative to the pivot");
    expectVector(item<Vertex>(panel.vertices(), 1)->restPosition(), 1, 0, 0, "rest copy");
    ASSERT_EQ(panel.faces().count(), 3);
    const Face& red = *item<Face>(panel.faces(), 0);
    const Face& glass = *item<Face>(panel.faces(), 1);
    const Face& beyond = *item<Face>(panel.faces(), 2);
    EXPECT_STREQ(red.material()->name(), "Red");
    EXPECT_STREQ(glass.material()->name(), "Glass");
    EXPECT_EQ(beyond.material(), nullptr);     // id 5: no such submaterial, drawn with the mesh material
    // Red and the face without a material of its own make up the opaque pass, Glass the
    // transparent one: 2 + 1 covers the three faces, each in exactly one pass. A null face
    // material must therefore not be dereferenced when the faces are sorted.
    EXPECT_EQ(panel.opaqueFaces().count(), 2);
    EXPECT_EQ(panel.transparentFaces().count(), 1);
    EXPECT_EQ(panel.transparentFaces().head(), &glass);
    // Texture coordinates: v turned upside down, assigned by the texture face.
    ASSERT_TRUE(red.hasTexCoords());
    // Flipping v is a plain change of sign, not 1 - v: 0.25 becomes -0.25.
    // ListLinesReadAsTheirTokensInEveryForm checks the same rule with 0.75.
    expectVector(*red.texCoord(0), 0.0f, -0.25f, 0.0f, "tvert");
    // Texture coordinates belong to the single face, so one mesh can hold faces with and without
    // them.
    EXPECT_FALSE(glass.hasTexCoords());
    // Smooth normals from the face normals (no normals in the file).
    expectVector(red.cornerNormal(0), 0, 0, 1, "smooth normal");

    // Bounding volume: out of the mesh list, attached to its target, culling on.
    ASSERT_NE(panel.boundingVolume(), nullptr);
    EXPECT_EQ(panel.boundingVolume()->type(), Mesh::kBoundingVolume);
    EXPECT_TRUE(panel.hasFlags(Mesh::kCullByBoundingVolume));

    // Halo: by its tag in any letter case; centre = mean vertex + translation.
    Mesh& halo = *item<Mesh>(scene.halos(), 0);
    EXPECT_EQ(halo.type(), Mesh::kHalo);
    // The object must really be constructed as a Halo. A plain Mesh whose type was merely set to
    // kHalo would pass the check above but fail this cast.
    EXPECT_NE(dynamic_cast<Halo*>(&halo), nullptr);
    expectVector(halo.centre(), 0.0f, -1.0f / 3.0f, 5.0f, "halo centre");
    EXPECT_EQ(scene.findMesh("Glow"), nullptr);

    // Parent chain Leaf -> Branch -> Trunk, translations relative to the parent.
    ASSERT_EQ(scene.renderList().count(), 2);
    Mesh& trunk = *scene.findMesh("Trunk");
    Mesh& branch = *scene.findMesh("Branch");
    Mesh& leaf = *scene.findMesh("Leaf");
    // Branch and Leaf have parents, so of the four meshes two remain in the render list, with
    // Trunk second. The children are reached through their parents.
    EXPECT_EQ(scene.renderList().at(1), &trunk);
    EXPECT_EQ(branch.parent(), &trunk);
    EXPECT_EQ(leaf.parent(), &branch);
    // With no turns in the chain, relative steps of 1 mean absolute places of 1, 2 and 3 for
    // Trunk, Branch and Leaf. Each child needs its parent's absolute translation: if Branch had
    // already been reduced to 1, Leaf would come out as 3 - 1 = 2.
    expectVector(branch.translation(), 1, 1, 1, "branch");
    expectVector(leaf.translation(), 1, 1, 1, "leaf");
    expectVector(trunk.translation(), 1, 1, 1, "trunk stays absolute");
    // The wireframe material stands in for a mesh that has no entry of the material list.
    EXPECT_STREQ(leaf.material()->name(), "Wireframe color");
}

TEST_F(SceneLoad, CamerasAndLights)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/small.ase").c_str())) << scene.lastError();
    // A new Scene starts with one default camera, as ObjectOperations shows. The count of 2 means
    // that loading a file with cameras leaves no default one beside them.
    ASSERT_EQ(scene.cameras().count(), 2);
    Camera& first = *scene.findCamera("Camera01");
    // With several cameras in the file, the first one becomes the active camera.
    EXPECT_EQ(scene.activeCamera(), &first);
    EXPECT_TRUE(first.isActive());
    EXPECT_FLOAT_EQ(first.nearClip(), 7.0f);
    EXPECT_FLOAT_EQ(first.farClip(), 500.0f);
    EXPECT_NEAR(first.fieldOfView(), 45.0f, 1e-3f);
    expectVector(first.eye(), 0, -50, 0, "eye");
    expectVector(first.target(), 0, 0, 0, "target from the target transform");
    expectVector(first.initialTarget(), 0, 0, 0, "stored initial pose");
    Camera& second = *scene.findCamera("Camera02");
    EXPECT_FLOAT_EQ(second.nearClip(), 12.5f);
    expectVector(second.up(), 0, 1, 0, "angle 0 keeps up");
    expectVector(second.target(), 1, 2, 2, "looks along -z");
    EXPECT_EQ(scene.findCamera("camera01"), nullptr);

    ASSERT_EQ(scene.lights().count(), 2);
    const Light& omni = *item<Light>(scene.lights(), 0);
    EXPECT_STREQ(omni.name(), "Omni01");
    // The products are not clamped to 1, and alpha stays out of the multiplication.
    expectColour(omni.diffuse(), 8, 8, 8, 1, "intensity multiplies the colour");
    // The cutoff is measured from the axis of the cone, so 180 degrees opens it to the full sphere
    // and the light shines in every direction. The spot light below has a real cone of 20 degrees.
    EXPECT_FLOAT_EQ(omni.spotCutoff(), 180.0f);
    expectVector(omni.position(), 0, -20, 10, "position");
    const Light& spot = *item<Light>(scene.lights(), 1);
    EXPECT_FLOAT_EQ(spot.spotCutoff(), 20.0f);
    expectVector(spot.spotDirection(), 0, 0, -1, "towards the target");
}

// The loader turns key times from ticks into seconds and joins neighbouring keys into segments;
// animate(t) then sets the object's pose from the segment at t. The test checks the segments first
// and the poses afterwards, for a mesh, two cameras and a light.
TEST_F(SceneLoad, AnimationKeysBecomePreparedSegments)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/anim.ase").c_str())) << scene.lastError();
    Mesh& mover = *item<Mesh>(scene.meshes(), 0);
    // Keys at 0 and 4800 ticks (the key at -160 is ignored): one segment 0..1 s.
    ASSERT_EQ(mover.positionSegments().count(), 1);
    const AnimationSegment& position = *static_cast<AnimationSegment*>(mover.positionSegments().head());
    EXPECT_FLOAT_EQ(position.start(), 0.0f);
    // At 30 frames per second and 160 ticks per frame a second has 4800 ticks, so the key at 4800
    // ends the segment at 1.0.
    EXPECT_FLOAT_EQ(position.end(), 1.0f);
    // Three TCB keys (the 9-token line is ignored): two segments, weights 0.5.
    ASSERT_EQ(mover.rotationSegments().count(), 2);
    const RotationSegment& first = *static_cast<RotationSegment*>(mover.rotationSegments().head());
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(first.weight(i), 0.5f);

    scene.play();
    struct Sample {
        float time;
        Vector3 translation;
        float angle;
    };
    // The position runs from (1, 2, 3) to (11, 22, 33) in the first second, so halfway it is (1 +
    // 11) / 2 = 6, then 12 and 18. The rotation goes on for a second segment, 90 degrees in each,
    // which is why the last row has a new angle but an old position.
    const Sample samples[] = {
        {0.0f, Vector3(1, 2, 3), 0.0f},
        {0.5f, Vector3(6, 12, 18), 45.0f},     // midpoint of the zero-tangent curve
        {1.0f, Vector3(11, 22, 33), 90.0f},
        {2.0f, Vector3(11, 22, 33), 180.0f},   // past the last position key: its value
    };
    for (const Sample& s : samples) {
        mover.animate(s.time);
        expectVector(mover.translation(), s.translation.x, s.translation.y, s.translation.z, "position", 1e-3f);
        // The angle needs a wide tolerance because acos is steep near 180 degrees: an error of
        // 1e-6 in the cosine already moves the angle by about 0.0014 radians, or 0.08 degrees.
        EXPECT_NEAR(angleOf(mover.rotation()), s.angle, 0.5f) << "t = " << s.time;
    }

    // Camera: its Bezier keys count, its sampled track does not.
    Camera& camera = *scene.findCamera("Cam");
    ASSERT_EQ(camera.positionSegments().count(), 1);
    camera.animate(0.5f);
    expectVector(camera.eye(), 0, 0, 15, "camera eye", 1e-3f);

    // One position key: no position track. One rotation key: held for the whole
    // scene (60 frames at 30 per second), a quarter turn about y.
    Camera& fixed = *scene.findCamera("Fixed");
    EXPECT_EQ(fixed.positionSegments().count(), 0);
    ASSERT_EQ(fixed.rotationSegments().count(), 1);
    EXPECT_FLOAT_EQ(static_cast<AnimationSegment*>(fixed.rotationSegments().head())->end(), 2.0f);
    // The start, the middle and the end of the held segment must all give the same pose.
    for (float t : {0.0f, 1.0f, 2.0f}) {
        fixed.animate(t);
        expectVector(fixed.eye(), 0, 0, 0, "eye stays");
        const Vector3 view = fixed.target() - fixed.eye();
        // A view along -z, turned a quarter about y, lies along the x axis. The absolute value
        // leaves open whether it points to +x or -x; a length of 1 along x and nothing along z is
        // what counts.
        EXPECT_NEAR(std::fabs(view.x), 1.0f, 1e-4f) << "t = " << t;
        EXPECT_NEAR(view.z, 0.0f, 1e-4f) << "t = " << t;
    }

    // Light: a half turn about x takes the spot direction from -z to +z.
    Light& lamp = *item<Light>(scene.lights(), 0);
    lamp.animate(1.0f);
    expectVector(lamp.spotDirection(), 0, 0, 1, "spot direction", 1e-3f);
}

TEST_F(SceneLoad, LookupsByNodeName)
{
    // The node names carry blanks and bracketed tags on purpose. A stored name is cut before its
    // first tag and trimmed at both ends, so the second object becomes "Box02". These objects have
    // no *MESH block and still count as meshes.
    const std::string text = std::string("*3DSMAX_ASCIIEXPORT 200\n") +
                             "*GEOMOBJECT {\n *NODE_NAME \"Box01 [x:y]\"\n}\n"
                             "*GEOMOBJECT {\n *NODE_NAME \"  Box02  [halo] [tag]\"\n}\n"
                             "*GEOMOBJECT {\n *NODE_NAME \"   \"\n}\n";
    ScratchDir dir;
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("names.ase", text).c_str())) << scene.lastError();
    ASSERT_EQ(scene.meshes().count(), 3);
    EXPECT_EQ(scene.findMesh("Box01"), scene.meshes().at(0));
    EXPECT_EQ(scene.findMesh("Box02"), scene.meshes().at(1));      // [halo] is not the last tag
    // A name made of blanks is trimmed to nothing, and the empty string then finds that object.
    EXPECT_EQ(scene.findMesh(""), scene.meshes().at(2));
    // Only the stored name is trimmed, not the one searched for: a blank at either end, another
    // letter case or an extra letter makes the lookup fail.
    for (const char* name : {"Box01x", "box01", "Box01 ", " Box01"})
        EXPECT_EQ(scene.findMesh(name), nullptr) << name;
    // A lookup leaves an iteration where it was.
    scene.meshes().seek(1);
    // The cursor stands at index 1 and the mesh looked up is at index 0, so a search that walked
    // the list with the shared cursor would leave it on the wrong element and break a caller's
    // loop.
    scene.findMesh("Box01");
    EXPECT_EQ(scene.meshes().current(), scene.meshes().at(1));
}

// Every real export: what it holds, or why it fails.
TEST_F(SceneLoad, RealExports)
{
    // The counts have a meaning only for a file that loads and `error` only for one that doesn't:
    // the loop below reads one group or the other, so the unused fields are 0 or null.
    struct Case {
        const char* file;
        bool loads;
        int materials, meshes, cameras, lights, vertices, faces;
        const char* error;      // part of the message when it fails
    };
    // Vertices and faces are totals over all the meshes of a file. The small files fit boxes of 8
    // vertices and 12 triangles: three meshes give 24 and 36, two give 16 and 24, one gives 8 and
    // 12.
    const Case cases[] = {
        {"ThreeCubesGreen.ASE", true, 3, 3, 1, 0, 24, 36, nullptr},
        {"MotionCaptureROM.ase", true, 26, 26, 1, 0, 1057, 2016, nullptr},
        {"anim2.ASE", true, 2, 2, 1, 3, 16, 24, nullptr},
        {"TargetCameraAnim.ase", true, 1, 1, 1, 0, 8, 12, nullptr},
        {"CameraRollAnimWithChildObject.ase", true, 2, 2, 1, 0, 16, 24, nullptr},
        {"UVTransform_Normal.ASE", false, 0, 0, 0, 0, 0, 0, ":34: cannot load the bitmap"},
        {"InvalidUVIndex.ase", false, 0, 0, 0, 0, 0, 0, ":35: *MESH_TFACE 0: texture coordinate 7 out of range"},
    };
    // The samples may be absent from a checkout, so the test is then skipped, with a message,
    // rather than failed. GTEST_SKIP also returns from the test body.
    if (!testing_support::haveAseSamples())
        GTEST_SKIP() << testing_support::aseSamplesMissing();
    for (const Case& c : cases) {
        const std::string path = sharedPath(std::string("ase-samples/") + c.file);
        Scene scene;
        const bool loaded = scene.load(path.c_str());
        ASSERT_EQ(loaded, c.loads) << c.file << ": " << scene.lastError();
        if (!c.loads) {
            // rfind with start position 0 can match only at the very beginning, so a result of 0
            // means that the message starts with the path.
            EXPECT_EQ(scene.lastError().rfind(path, 0), 0u) << scene.lastError();
            EXPECT_NE(scene.lastError().find(c.error), std::string::npos) << scene.lastError();
            // A failed load has no counts to compare, and for files that load c.error is null,
            // which must not reach find() above.
            continue;
        }
        int vertices = 0, faces = 0;
        for (CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o)) {
            vertices += static_cast<Mesh*>(o)->vertices().count();
            faces += static_cast<Mesh*>(o)->faces().count();
        }
        EXPECT_EQ(scene.materials().count(), c.materials) << c.file;
        EXPECT_EQ(scene.meshes().count(), c.meshes) << c.file;
        EXPECT_EQ(scene.cameras().count(), c.cameras) << c.file;
        EXPECT_EQ(scene.lights().count(), c.lights) << c.file;
        EXPECT_EQ(vertices, c.vertices) << c.file;
        EXPECT_EQ(faces, c.faces) << c.file;
        EXPECT_NE(scene.activeCamera(), nullptr) << c.file;
    }
}

// The list lines of a mesh read as their tokens read, however the numbers are written:
// plain decimals, other notations, quoted tokens (a quoted token ends where its
// closing quote opens the next), tokens on the next line, extra tokens, texture
// faces out of order.
TEST_F(SceneLoad, ListLinesReadAsTheirTokensInEveryForm)
{
    // The counts come before the lists because a list line beyond the declared count is refused.
    // The three braces at the end close the normals, the mesh and the object.
    const std::string text =
        "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n"
        "*MESH_NUMVERTEX 5\n*MESH_NUMFACES 3\n*MESH_VERTEX_LIST {\n"
        "*MESH_VERTEX 0 1.5 -2.25 0.125\n"
        "*MESH_VERTEX 1 1e1 +2 .5\n"                         // an exponent, a sign, no integer part
        "*MESH_VERTEX 2 4x 0.12345678901234567 \"3.5\"\n"  // trailing letters, 17 digits, quoted
        "*MESH_VERTEX 3 1 2\n\t\t3\n"                       // the last token on the next line
        "*MESH_VERTEX\t4\t-0\t7\t8 extra tokens\n}\n"
        "*MESH_FACE_LIST {\n"
        "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 3\n"
        "*MESH_FACE \v1: A: 2 B: 3 C: 4 *MESH_MTLID +1\n"      // white space before the number
        "*MESH_FACE 2: A: 4 B: 3 C: 1\n}\n"
        "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0.5 0.25 0\n*MESH_TVERT 1 2e-1 \"0.75\" 0\n}\n"
        "*MESH_TFACELIST {\n*MESH_TFACE 1 1 0 1\n*MESH_TFACE 0 0 1 0\n}\n"
        "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 0 0 0 2\n"
        "*MESH_VERTEXNORMAL 1 3e0 0 4\n*MESH_VERTEXNORMAL 2 0 \"-5\" 0\n}\n}\n}\n";
    ScratchDir dir;
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("forms.ase", text).c_str())) << scene.lastError();
    const Mesh& mesh = *scene.findMesh("M");
    ASSERT_EQ(mesh.vertices().count(), 5);
    // 1e1 reads as 10, "4x" as the 4 before the letter, and the words after the 8 of the last
    // vertex are ignored. The values are compared exactly, without a tolerance, since each
    // spelling has to give the same float as the literal here.
    const float expected[5][3] = {{1.5f, -2.25f, 0.125f}, {10, 2, 0.5f}, {4, 0.12345678901234567f, 3.5f}, {1, 2, 3},
                                  {-0.0f, 7, 8}};
    for (int i = 0; i < 5; i++) {
        const Vertex& v = *mesh.vertexAt(i);
        EXPECT_EQ(v.x, expected[i][0]) << i;
        EXPECT_EQ(v.y, expected[i][1]) << i;
        EXPECT_EQ(v.z, expected[i][2]) << i;
    }
    // -0 == 0 holds, so the loop above can't see a lost minus sign; the sign bit can.
    EXPECT_TRUE(std::signbit(mesh.vertexAt(4)->x));
    ASSERT_EQ(mesh.faces().count(), 3);
    const Face& first = *mesh.faceAt(0);
    const Face& second = *mesh.faceAt(1);
    // Corners point at the mesh's own vertices, so addresses are compared, not coordinates. Face 1
    // was written as A: 2 B: 3 C: 4, which makes its corner 0 vertex 2 and its corner 2 vertex 4.
    EXPECT_EQ(second.vertex(0), mesh.vertexAt(2));
    EXPECT_EQ(second.vertex(2), mesh.vertexAt(4));
    EXPECT_EQ(mesh.faceAt(2)->vertex(2), mesh.vertexAt(1));
    // The texture faces came after their faces; the file's v is turned upside down.
    ASSERT_TRUE(second.hasTexCoords());
    // *MESH_TFACE 1 stands first in the list, yet its indices 1 0 1 must go to face 1: the number
    // on the line decides, not the line's place.
    EXPECT_EQ(second.texCoord(0), mesh.texCoordAt(1));
    EXPECT_EQ(mesh.texCoordAt(1)->x, 0.2f);
    EXPECT_EQ(mesh.texCoordAt(1)->y, -0.75f);
    // File normals, normalised when the scene is finished.
    expectVector(first.cornerNormal(0), 0, 0, 1, "plain normal");
    // The normal in the file is (3, 0, 4) with length 5, so normalising gives (0.6, 0, 0.8). The
    // one for vertex 0 shrinks from length 2 and the one for vertex 2 from length 5 in the same
    // way.
    expectVector(first.cornerNormal(1), 0.6f, 0, 0.8f, "normal with an exponent");
    expectVector(first.cornerNormal(2), 0, -1, 0, "quoted normal");
}

// One small broken file per fault: each is refused with a message naming the file
// and the line, never read out of bounds.
TEST_F(SceneLoad, RefusesBrokenInput)
{
    const std::string head = "*3DSMAX_ASCIIEXPORT 200\n";
    const std::string mesh = "*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n";       // lines 2-4
    const std::string counts = "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n";          // lines 5-6
    const std::string vertices =
        "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n";   // 7-11
    const std::string close = "}\n}\n";
    const std::string good = head + mesh + counts + vertices;
    struct Case {
        const char* name;
        std::string text;
        const char* error;          // ":line: message" part
    };
    const Case cases[] = {
        {"face vertex index beyond the storage", good + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 3\n}\n" + close,
         ":13: *MESH_FACE 0: vertex 3 out of range"},
        {"face using a vertex no line gave",
         head + mesh + "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 1\n" + vertices.substr(0, vertices.size() - 2) +
             "}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 3\n}\n" + close,
         ":13: *MESH_FACE 0: vertex 3 not given (3 read)"},
        {"negative face vertex index", good + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: -1 B: 1 C: 2\n}\n" + close,
         ":13: *MESH_FACE 0: vertex -1 out of range"},
        {"more faces than declared",
         good + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n*MESH_FACE 1: A: 0 B: 1 C: 2\n}\n" + close,
         ":14: *MESH_FACE 1 beyond the 1 faces declared"},
        {"face line without its number", good + "*MESH_FACE_LIST {\n*MESH_FACE A: 0 B: 1 C: 2 D: 3\n}\n" + close,
         ":13: *MESH_FACE without its face number"},
        {"face line with too few values", good + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1\n}\n" + close,
         ":13: *MESH_FACE needs 7 values, has 5"},
        {"vertex line beyond the declared count",
         head + mesh + "*MESH_NUMVERTEX 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n}\n" + close,
         ":8: *MESH_VERTEX beyond the 1 vertices declared"},
        {"vertex line before its count", head + mesh + "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n}\n" + close,
         ":6: *MESH_VERTEX beyond the 0 vertices declared"},
        {"face line before its count",
         head + mesh + "*MESH_NUMVERTEX 3\n" + vertices + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n" + close,
         ":12: *MESH_FACE 0 beyond the 0 faces declared"},
        {"texture coordinate beyond the declared count",
         good + "*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 0 0 0\n}\n" + close,
         ":15: *MESH_TVERT beyond the 1 texture coordinates declared"},
        {"texture face of a face that does not exist",
         good + "*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n}\n*MESH_TFACELIST {\n*MESH_TFACE 4 0 0 0\n}\n" +
             close,
         ":17: *MESH_TFACE 4: no such face"},
        {"negative count", head + mesh + "*MESH_NUMVERTEX -5\n" + close, ":5: *MESH_NUMVERTEX -5 is out of range"},
        {"huge count", head + mesh + "*MESH_NUMFACES 2000000000\n" + close,
         ":5: *MESH_NUMFACES 2000000000 is out of range"},
        {"count given twice", good + "*MESH_NUMVERTEX 3\n" + close, ":12: *MESH_NUMVERTEX given twice"},
        {"material id before any face", good + "*MESH_FACE_LIST {\n*MESH_MTLID 1\n}\n" + close,
         ":13: *MESH_MTLID before any face"},
        {"face normal of a face that does not exist", good + "*MESH_NORMALS {\n*MESH_FACENORMAL 7 0 0 1\n}\n" + close,
         ":13: *MESH_FACENORMAL 7: no such face"},
        {"material without its number", head + "*MATERIAL_LIST {\n*MATERIAL {\n}\n}\n",
         ":3: *MATERIAL needs 1 values, has 0"},
        {"missing bitmap",
         head + "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MAP_DIFFUSE {\n*BITMAP \"nothere.jpg\"\n}\n}\n}\n",
         ":5: cannot load the bitmap \"nothere.jpg\""},
        {"truncated in a line", head + mesh + counts + "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0",
         ":8: *MESH_VERTEX needs 4 values, has 3"},
        {"key over 127 characters", head + "*" + std::string(200, 'A') + " 1\n", ":2: key longer than 127"},
        // A number that is no finite float would draw nothing: refused at its line.
        {"vertex at NaN", head + mesh + counts + "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 nan 0\n}\n" + close,
         ":8: *MESH_VERTEX: \"nan\" is not a finite number"},
        {"pivot at infinity", head + "*GEOMOBJECT {\n*NODE_TM {\n*TM_POS 0 inf 0\n}\n}\n",
         ":4: *TM_POS: \"inf\" is not a finite number"},
        {"far plane beyond a float", head + "*CAMERAOBJECT {\n*CAMERA_SETTINGS {\n*CAMERA_FAR 1e39\n}\n}\n",
         ":4: *CAMERA_FAR: \"1e39\" is not a finite number"},
        {"light colour NaN", head + "*LIGHTOBJECT {\n*LIGHT_SETTINGS {\n*LIGHT_COLOR 1 NAN 1\n}\n}\n",
         ":4: *LIGHT_COLOR: \"NAN\" is not a finite number"},
        {"rotation key NaN",
         head + mesh + "}\n*TM_ANIMATION {\n*CONTROL_ROT_TCB {\n*CONTROL_TCB_ROT_KEY 0 0 0 1 nan 0 0 0 0 0\n}\n}\n}\n",
         ":8: *CONTROL_TCB_ROT_KEY: \"nan\" is not a finite number"},
        {"animation without a frame speed",
         head + "*GEOMOBJECT {\n*TM_ANIMATION {\n*CONTROL_POS_TRACK {\n*CONTROL_POS_SAMPLE 0 1 2 3\n}\n}\n}\n",
         ": animation keys need a positive *SCENE_FRAMESPEED"},
        {"not a scene file", "hello\n", ": not a scene file"},
        {"18 characters of the magic", "*3DSMAX_ASCIIEXPOR", ": not a scene file"},
        {"empty file", "", ": not a scene file"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write("broken.ase", c.text);
        Scene scene;
        EXPECT_FALSE(scene.load(path.c_str())) << c.name;
        EXPECT_EQ(scene.lastError(), path + scene.lastError().substr(path.size())) << c.name;
        EXPECT_NE(scene.lastError().find(c.error), std::string::npos) << c.name << ": " << scene.lastError();
    }
    Scene scene;
    EXPECT_FALSE(scene.load(dir.file("missing.ase").c_str()));
    EXPECT_NE(scene.lastError().find("cannot open"), std::string::npos) << scene.lastError();
}

// The counterpart to RefusesBrokenInput: oddities that must not be turned into errors. Only the
// success of the load is checked here, not the values read.
TEST_F(SceneLoad, AcceptsWhatTheFormatAllows)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // A mesh may declare 4 vertices and give 1 as long as no face uses a missing one; the test
    // above refuses a face that does. A normal for a vertex that is no corner is ignored, and a
    // closing brace outside any block does not stop the blocks after it. The long numbers exceed
    // the 20 digits of the largest 64-bit integer, so digits can't simply be gathered in one.
    const Case cases[] = {
        {"magic followed by a tab", "*3DSMAX_ASCIIEXPORT\t200"},
        {"stray closing brace", "*3DSMAX_ASCIIEXPORT 200\n}\n*SCENE {\n*SCENE_FRAMESPEED 25\n}\n"},
        {"fewer list lines than declared",
         "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 4\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n}\n}\n}\n"},
        {"a vertex normal of no corner", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*MESH {\n*MESH_NORMALS {\n*MESH_VERTEXNORMAL 9 0 0 1\n}\n}\n}\n"},
        {"numbers with more digits than 64 bits hold",
         "*3DSMAX_ASCIIEXPORT 200\n*SCENE {\n*SCENE_BACKGROUND_STATIC 33333333333333333333333.5 0.12345678901234567890123 "
         "-99999999999999999999999\n}\n"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        Scene scene;
        EXPECT_TRUE(scene.load(dir.write("ok.ase", c.text).c_str())) << c.name << ": " << scene.lastError();
    }
}

// The text ends at its end or at its first NUL: a block still open there counts as
// closed and what came before loads, on one thread or two; the scene notes where.
TEST_F(SceneLoad, TextEndsInsideABlockOrAtANul)
{
    const std::string head = "*3DSMAX_ASCIIEXPORT 200\n*SCENE {\n*SCENE_FRAMESPEED 25\n}\n";      // lines 1-4
    const std::string mesh = "*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MESH {\n*MESH_NUMVERTEX 2\n*MESH_VERTEX_LIST {\n"
                             "*MESH_VERTEX 0 1 2 3\n";                                                  // lines 5-10
    const std::string nul(1, '\0');
    const char* const openList = "the text ends inside the block of *GEOMOBJECT*MESH*MESH_VERTEX_LIST, read as if";
    struct Case {
        const char* name;
        std::string text;
        int vertices;                       // of mesh M; -1: no such mesh
        std::vector<std::string> notes;     // ":line: what" parts, in order
    };
    const Case cases[] = {
        {"inside a list block", head + mesh, 1, {std::string(":11: ") + openList}},
        {"inside a list line", head + mesh + "*MESH_VERTEX 1 4 5 6", 2, {std::string(":11: ") + openList}},
        {"at a NUL in a comment", head + "*COMMENT \"a" + nul + "\"\n*SCENE {\n*SCENE_FRAMESPEED 30\n}\n", -1,
         {":5: the text ends at a NUL byte; the 35 bytes from there are not read"}},
        {"at a NUL in a list block", head + mesh + nul + "*MESH_VERTEX 1 4 5 6\n}\n}\n}\n", 1,
         {std::string(":11: ") + openList, ":11: the text ends at a NUL byte"}},
    };
    ScratchDir dir;
    for (const bool parallel : {false, true}) {
        AseImporter::setParallelLoadingFrom(parallel ? 0 : AseImporter::kParallelTextBytes);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (parallel ? ", two threads" : ", one thread"));
            const std::string path = dir.write("cut.ase", c.text);
            Scene scene;
            ASSERT_TRUE(scene.load(path.c_str())) << scene.lastError();
            EXPECT_EQ(scene.framesPerSecond(), 25);
            const Mesh* m = scene.findMesh("M");
            EXPECT_EQ(m ? m->vertices().count() : -1, c.vertices);
            ASSERT_EQ(scene.warnings().size(), c.notes.size());
            for (size_t k = 0; k < c.notes.size(); k++)
                EXPECT_EQ(scene.warnings()[k].find(path + c.notes[k]), 0u) << scene.warnings()[k];
        }
    }
    AseImporter::setParallelLoadingFrom(AseImporter::kParallelTextBytes);
}

// Where the format gives a value for doubtful input, the loader takes it: a material
// reference beyond the list leaves the mesh without material (noted), a near plane
// that is no number becomes the viewport's own.
TEST_F(SceneLoad, FallbacksTheFormatStates)
{
    const std::string text = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n*MATERIAL 0 {\n}\n}\n"
                             "*GEOMOBJECT {\n*NODE_NAME \"M\"\n*MATERIAL_REF 3\n}\n"
                             "*CAMERAOBJECT {\n*CAMERA_SETTINGS {\n*CAMERA_NEAR nan\n}\n}\n";
    ScratchDir dir;
    const std::string path = dir.write("fallbacks.ase", text);
    Scene scene;
    ASSERT_TRUE(scene.load(path.c_str())) << scene.lastError();
    ASSERT_NE(scene.findMesh("M"), nullptr);
    EXPECT_EQ(scene.findMesh("M")->material(), nullptr);
    ASSERT_EQ(scene.warnings().size(), 1u);
    EXPECT_EQ(scene.warnings()[0],
              path + ":8: *MATERIAL_REF 3: no such material (1 in the list); the mesh has none");
    EXPECT_FLOAT_EQ(item<Camera>(scene.cameras(), 0)->nearClip(), 7.0f);
}

// List lines are read straight from the text: every spelling of a number must come
// out as the key's tokens read it (plain decimals of any length, signs, saturating
// integers, other notations that leave the line to the token reader).
TEST_F(SceneLoad, ListNumbersReadAsTheirTokens)
{
    // The expected value is whatever ase::toFloat makes of the same spelling, so the table holds
    // no results. That also covers "-" and ".", which have no digits at all.
    const char* const decimals[] = {"0",     "-0",    "7",        "-12.5",  "0.0001",          "1.2345",
                                    "-280.0000", "12345678.1234", "0.12345", "1.234", "5.", ".5",
                                    "-.5",   "123456789012345", "1234567890123456.5", "1e3", "+2.5", "1.5e-3",
                                    "00000000000000001.5", "3.40282e38", "-", "."};
    const int count = static_cast<int>(std::size(decimals));
    // Leaves three blocks open: the vertex list, the mesh and the object. The callers add the
    // vertex lines and close them.
    const auto head = [](int vertices) {
        return "*3DSMAX_ASCIIEXPORT\t200\n*GEOMOBJECT {\n\t*NODE_NAME \"Numbers\"\n\t*MESH {\n\t\t*MESH_NUMVERTEX " +
               std::to_string(vertices) + "\n\t\t*MESH_NUMFACES 1\n\t\t*MESH_VERTEX_LIST {\n";
    };
    std::string text = head(count);
    // Each spelling stands once in the middle of a line, followed by a tab, and once at its end,
    // followed by the line break, because a reader working on the raw text has to stop correctly
    // at both. The plain 0.5000 between them separates the two.
    for (int i = 0; i < count; i++)
        text += "\t\t\t*MESH_VERTEX " + std::to_string(i) + "\t" + decimals[i] + "\t0.5000\t" + decimals[i] + "\n";
    text += "\t\t}\n\t}\n}\n";
    ScratchDir dir;
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("decimals.ase", text).c_str())) << scene.lastError();
    const Mesh* mesh = scene.findMesh("Numbers");
    ASSERT_NE(mesh, nullptr);
    for (int i = 0; i < count; i++) {
        const Vertex* v = mesh->vertexAt(i);
        ASSERT_NE(v, nullptr) << decimals[i];
        // Comparing bits keeps -0 and 0 apart and lets no difference in the last place through.
        EXPECT_EQ(bits(v->x), bits(ase::toFloat(decimals[i]))) << decimals[i];
        EXPECT_EQ(bits(v->z), bits(ase::toFloat(decimals[i]))) << decimals[i];
    }

    // A face's first corner: a vertex of the ten, or the error names the number read.
    const char* const integers[] = {"7",          "+7",          "-7",          "0007",        "999999999",
                                    "1000000000", "2147483647",  "2147483648",  "-2147483648", "-2147483649",
                                    "99999999999999999999", "3abc", "12abc", "3.9", "-0"};
    for (const char* corner : integers) {
        // Ten vertices, numbered 0 to 9, are all given, and corners B and C are valid. The
        // spelling put in for A is then the only thing that can make the load fail.
        std::string faceText = head(10);
        for (int i = 0; i < 10; i++)
            faceText += "\t\t\t*MESH_VERTEX " + std::to_string(i) + "\t" + std::to_string(i) + ".0000\t0.0000\t0.0000\n";
        faceText += std::string("\t\t}\n\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE    0:    A: ") + corner +
                    " B:    1 C:    2 AB:    1 BC:    1 CA:    0\t *MESH_SMOOTHING 1 \t*MESH_MTLID 0\n\t\t}\n\t}\n}\n";
        Scene faced;
        // The integer reader decides what the spelling means, and the load has to agree with it.
        // For "12abc" read as 12 the face must be refused, for "0007" read as 7 it must use vertex
        // 7.
        const int k = ase::toInt(corner);
        const bool loaded = faced.load(dir.write("face.ase", faceText).c_str());
        if (k < 0 || k >= 10) {
            EXPECT_FALSE(loaded) << corner;
            // The message names the number as read, not as spelled. If 2147483648 is cut down to
            // the largest int, the text must say vertex 2147483647.
            EXPECT_NE(faced.lastError().find("vertex " + std::to_string(k) + " out of range"), std::string::npos)
                << corner << ": " << faced.lastError();
            continue;
        }
        ASSERT_TRUE(loaded) << corner << ": " << faced.lastError();
        const Mesh* m = faced.findMesh("Numbers");
        ASSERT_TRUE(m && m->faceAt(0)) << corner;
        EXPECT_EQ(m->faceAt(0)->vertex(0), m->vertexAt(k)) << corner;
    }
}

// A token's value is the C library's reading narrowed to float, whatever way the
// reader takes to it (plain decimals of up to 15 digits are read without the library,
// and most of them without a division): plain decimals on either side of those ways'
// bounds, and a seeded sweep of mantissas and decimal counts.
TEST_F(SceneLoad, DecimalsReadAsTheLibraryReadsThem)
{
    // The pairs straddle limits: 1073741823 and 1073741824 are 2^30 - 1 and 2^30, also with 4
    // decimals, and 0.000000001 has 9 decimals where the next has 10. The last two need rounding
    // to float: at 16777217.5 floats are 2 apart, at 8388608.25 they are 1 apart.
    std::vector<std::string> spellings = {"0.0",         "-0.0000",     "1073741823",   "1073741824",
                                          "107374.1823", "107374.1824", "-1.073741823", "0.000000001",
                                          "0.0000000001", "9.87654321",  "999999999999999", "99999999999.9999",
                                          "0.123456789012345", "16777217.5", "-8388608.25"};
    // An xorshift generator with a fixed start, so every run tests the same numbers and a failure
    // can be repeated. The start must not be 0, since shifts and XORs of 0 give 0 for good.
    uint64_t state = 0x2545f4914f6cdd1dull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int decimals = 0; decimals <= 10; decimals++) {
        for (int i = 0; i < 4000; i++) {
            // Mantissas of up to 34 bits: most below 2^30, some beyond.
            const uint64_t mantissa = next() >> (30 + next() % 28);
            std::string digits = std::to_string(mantissa);
            // Pads with zeros so that a digit remains before the point. Mantissa 42 with 4
            // decimals gets 4 + 1 - 2 = 3 zeros and becomes "00042"; the point then goes in 4
            // places from the end, giving "0.0042".
            if (static_cast<int>(digits.size()) <= decimals)
                digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
            if (decimals > 0)
                digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
            spellings.push_back((i % 2 ? "-" : "") + digits);
        }
    }
    // The reference reads to double and then narrows, as the reader is meant to. strtof rounds
    // only once and can differ in the last bit. The assertion stops at the first mismatch, since a
    // general fault would otherwise be reported for up to 44015 spellings.
    for (const std::string& s : spellings)
        ASSERT_EQ(bits(ase::toFloat(s.c_str())), bits(static_cast<float>(std::strtod(s.c_str(), nullptr)))) << s;
}

// Sampled tracks (motion capture exports hold thousands of samples) are read
// straight from the text like list lines; whatever the spelling, a sample must read
// as its tokens do, and a line that is not all plain numbers as it did before.
TEST_F(SceneLoad, SampledTracksReadAsTheirTokens)
{
    struct Sample {
        const char* tokens;         // time, axis x, y, z, angle
        bool kept;                  // false: ignored (a negative time, too few values)
    };
    // Times are in ticks, 160 to a frame, and rise from row to row except for the ignored negative
    // one. Each row is written to both the position and the rotation track; `kept` describes the
    // rotation track, for which a row needs all five values.
    const Sample samples[] = {
        {"0\t1.0000\t0.0000\t0.0000\t-1.5708", true},
        {"160\t-.5\t0.25\t12345678.1234\t3.1416", true},
        {"+320 0.0001 -0 7 0.5", true},
        {"480\t1e-3\t0.5000\t0.5000\t0.0000", true},           // another notation
        {"640\t0.5000\t0.5000\t0.5000\t1.0000\t9", true},       // a value too many
        {"800\t0.5000\t\"0.25\"\t0.5000\t1.0000", true},        // a quoted value
        {"-160\t1.0000\t0.0000\t0.0000\t1.0000", false},        // before the start
        {"960\t1.0000\t0.0000\t0.0000", false},                 // no angle
        {"1120 1.5 2.5 3.5 -2.25", true},
    };
    // The frame speed has to be there: animation keys without a positive one are refused, as
    // RefusesBrokenInput shows.
    std::string text = "*3DSMAX_ASCIIEXPORT\t200\n*SCENE {\n\t*SCENE_FRAMESPEED 30\n\t*SCENE_TICKSPERFRAME 160\n}\n"
                       "*GEOMOBJECT {\n\t*NODE_NAME \"Bone\"\n\t*TM_ANIMATION {\n\t\t*NODE_NAME \"Bone\"\n"
                       "\t\t*CONTROL_POS_TRACK {\n";
    for (const Sample& s : samples)
        text += std::string("\t\t\t*CONTROL_POS_SAMPLE ") + s.tokens + "\n";
    text += "\t\t}\n\t\t*CONTROL_ROT_TRACK {\n";
    for (const Sample& s : samples)
        text += std::string("\t\t\t*CONTROL_ROT_SAMPLE ") + s.tokens + "\n";
    text += "\t\t}\n\t}\n}\n";
    ScratchDir dir;
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("samples.ase", text).c_str())) << scene.lastError();
    const Mesh* bone = scene.findMesh("Bone");
    ASSERT_NE(bone, nullptr);
    int kept = 0;
    for (const Sample& s : samples)
        kept += s.kept;
    // A position needs only a time and three coordinates, so the row at 960 ticks, which lacks the
    // angle, counts here. That makes 8 position keys with 7 segments between them, and 7 is also
    // the number of rows kept for the rotation.
    EXPECT_EQ(bone->positionSegments().count(), kept);
    // A prepared rotation track keeps a segment from each key to the next.
    ASSERT_EQ(bone->rotationSegments().count(), kept - 1);
    // The list is walked in step with the table: o is the segment that starts at the current kept
    // row.
    const CListObject* o = bone->rotationSegments().head();
    for (const Sample& s : samples) {
        // Ignored rows have no segment, so o must not move for them. Seven kept rows have six
        // segments between them, so o is null at the last one, at 1120 ticks, and that row is
        // passed over.
        if (!s.kept || !o)
            continue;
        SCOPED_TRACE(s.tokens);
        // The tokens as the token reader splits them: at blanks, quotes taken off.
        std::vector<std::string> tokens;
        std::string token;
        // The loop has no end condition because the closing NUL must first complete the last
        // token, as a blank would, and only then stop. The check for an empty token keeps runs of
        // blanks from adding empty entries.
        for (const char* c = s.tokens;; c++) {
            if (*c == ' ' || *c == '\t' || *c == '\0') {
                if (!token.empty())
                    tokens.push_back(token);
                token.clear();
                if (*c == '\0')
                    break;
            } else if (*c != '"') {
                token += *c;
            }
        }
        // tokens[0] is the time, so the axis starts at index 1 and the angle is at 4. A kept row
        // has at least five tokens, which keeps these indices valid; a sixth is not looked at.
        const Vector4& read = static_cast<const RotationSegment*>(o)->keyAxisAngle();
        EXPECT_EQ(bits(read.x), bits(ase::toFloat(tokens[1].c_str())));
        EXPECT_EQ(bits(read.y), bits(ase::toFloat(tokens[2].c_str())));
        EXPECT_EQ(bits(read.z), bits(ase::toFloat(tokens[3].c_str())));
        // A mesh's rest orientation is in its geometry: its track starts from no turn.
        const bool first = o == bone->rotationSegments().head();
        // The first row's angle of -1.5708 must therefore read as 0, while its axis is kept as
        // written. The later rows keep their own angles.
        EXPECT_EQ(bits(read.w), first ? bits(0.0f) : bits(ase::toFloat(tokens[4].c_str())));
        o = bone->rotationSegments().nextOf(o);
    }
}

// Bounding volumes that find no mesh are destroyed, and a second volume of one mesh
// replaces the first; later volumes are still matched after both.
TEST_F(SceneLoad, BoundingVolumesWithoutTargetOrReplaced)
{
    // Builds an object whose vertex count serves as its mark. Two volumes with the same node name
    // can then be told apart by how many vertices they hold.
    const auto object = [](const char* name, int vertices) {
        std::string text = std::string("*GEOMOBJECT {\n*NODE_NAME \"") + name + "\"\n*MESH {\n*MESH_NUMVERTEX " +
                           std::to_string(vertices) + "\n*MESH_VERTEX_LIST {\n";
        for (int i = 0; i < vertices; i++)
            text += "*MESH_VERTEX " + std::to_string(i) + " " + std::to_string(i) + " 0 0\n";
        return text + "}\n}\n}\n";
    };
    // The order matters: the volume without a mesh comes first, Box gets two volumes in a row, and
    // Ball follows. Removing entries while the list is being matched must not make the search miss
    // Ball's volume.
    const std::string text = std::string("*3DSMAX_ASCIIEXPORT 200\n") + object("Nothing [bound]", 1) +
                             object("Box", 3) + object("Box [bound]", 2) + object("Box [bound]", 4) +
                             object("Ball", 3) + object("Ball [bound]", 5);
    ScratchDir dir;
    Scene scene;
    ASSERT_TRUE(scene.load(dir.write("volumes.ase", text).c_str())) << scene.lastError();
    // Box and Ball remain; all four volumes have left the mesh list.
    ASSERT_EQ(scene.meshes().count(), 2);
    const Mesh* box = scene.findMesh("Box");
    const Mesh* ball = scene.findMesh("Ball");
    ASSERT_TRUE(box && ball);
    ASSERT_NE(box->boundingVolume(), nullptr);
    // 4 vertices mark the second volume of Box; the first one had 2.
    EXPECT_EQ(box->boundingVolume()->vertices().count(), 4);
    ASSERT_NE(ball->boundingVolume(), nullptr);
    EXPECT_EQ(ball->boundingVolume()->vertices().count(), 5);
    EXPECT_TRUE(ball->hasFlags(Mesh::kCullByBoundingVolume));
}

// Works on a Scene that has loaded nothing, so the states checked come from the constructor and
// from the calls made here.
TEST_F(SceneLoad, ObjectOperations)
{
    Scene scene;
    EXPECT_STREQ(scene.fileName(), "no file");
    ASSERT_EQ(scene.cameras().count(), 1);     // the default camera, current
    EXPECT_EQ(scene.activeCamera(), scene.cameras().head());

    // Rewinding in reverse puts the clock at the end.
    scene.setFrameSettings(0, 4950, 30, 160);
    scene.setReverse(true);
    scene.rewind();
    // Last frame 4950 at 30 frames per second is 165 seconds. The direction has to be set before
    // rewind(), which picks the end or the start by it.
    EXPECT_FLOAT_EQ(scene.clock(), 165.0f);
    scene.setReverse(false);
    scene.rewind();
    EXPECT_FLOAT_EQ(scene.clock(), 0.0f);
    scene.play();
    scene.play();
    // Calls to play() are counted even when the scene is already playing.
    EXPECT_EQ(scene.playCount(), 2);

    // Clear destroys owned halos and only unlinks the others.
    Halo kept;
    Halo* owned = new Halo();
    // This flag decides the halo's fate in clear(). The scene destroys the object, so the test has
    // no delete for it and must not touch the pointer afterwards.
    owned->setOwnsGeometry(true);
    scene.halos().insert(&kept);
    scene.halos().insert(owned);
    // `kept` was declared after the scene and is destroyed before it. It has to be unlinked by
    // then, or the scene's own cleanup would find a dead object in its list.
    scene.clear();
    EXPECT_EQ(scene.halos().count(), 0);
    // The default camera goes as well, so a cleared scene has no camera, unlike a new one, and
    // activeCamera() must not keep pointing at it.
    EXPECT_EQ(scene.cameras().count(), 0);
    EXPECT_EQ(scene.activeCamera(), nullptr);
    EXPECT_EQ(scene.playCount(), 0);
    // Writing to the halo and reading it back shows that it was only unlinked, not destroyed.
    kept.setName("still alive");
    EXPECT_STREQ(kept.name(), "still alive");
}

// The flag is cleared on the scene and passed on to the meshes in its list. Halos are kept in a
// list of their own, which the call leaves alone.
TEST_F(SceneLoad, SetFlagsReachesMeshesNotHalos)
{
    Scene scene;
    ASSERT_TRUE(scene.load(sourcePath("tests/fixtures/scene/small.ase").c_str())) << scene.lastError();
    scene.setFlags(2, false);
    EXPECT_FALSE(scene.hasFlags(2));
    for (CListObject* o = scene.meshes().head(); o; o = scene.meshes().nextOf(o))
        EXPECT_FALSE(static_cast<Mesh*>(o)->hasFlags(2));
    // The halo still has the bit, so it was set before the call. Without that, the checks on the
    // meshes could pass because nothing ever had the flag.
    EXPECT_TRUE(static_cast<Mesh*>(scene.halos().head())->hasFlags(2));
}

}  // namespace
