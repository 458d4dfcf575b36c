#include "engine/platform/gl_extensions.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_cache.h"
#include "render_fixtures.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

using namespace render_test;
using testing_support::HeadlessGl;

namespace {

constexpr int kSize = 64;

// A material that shows its emission colour exactly, whatever the lights.
std::unique_ptr<Material> flatMaterial(float r, float g, float b, float alpha = 1.0f)
{
    auto m = std::make_unique<Material>();
    m->setEmission(Colour(r, g, b, 1));
    m->setAmbient(Colour(0, 0, 0, 1));
    m->setDiffuse(Colour(0, 0, 0, alpha));
    m->setSpecular(Colour(0, 0, 0, 1));
    m->setColour(Colour(1, 1, 1, alpha));
    return m;
}

class MeshDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.ok());
        loadMultitexture();
        glViewport(0, 0, kSize, kSize);
        clear();
        sceneState();
        lookAt(Vector3(0, 0, 10), Vector3(0, 0, 0));
    }

    // A square of side `side` centred on centre in the z = centre.z plane, facing +z
    // (towards the camera) or -z.
    static void square(Mesh& mesh, const Vector3& centre, float side, bool facingCamera = true, int pass = 0)
    {
        const float h = side / 2;
        if (facingCamera)
            addQuad(mesh, centre + Vector3(-h, -h, 0), Vector3(side, 0, 0), Vector3(0, side, 0));
        else
            addQuad(mesh, centre + Vector3(-h, -h, 0), Vector3(0, side, 0), Vector3(side, 0, 0));
        assignPass(mesh, pass);
    }

    // Pixel at a world point of the z = 0 plane: x, y in -4.14 .. 4.14 at this camera.
    const uint8_t* at(const RgbaImage& image, float x, float y) const
    {
        const float half = 10.0f * 0.41421356f;
        const int px = static_cast<int>((x / half + 1) * 0.5f * kSize);
        const int py = static_cast<int>((1 - y / half) * 0.5f * kSize);
        return image.at(px, py);
    }

    HeadlessGl gl{kSize, kSize};
};

}  // namespace

TEST_F(MeshDraw, LitMaterialWhereTheMeshIsAndBackFacesCulledByMaterial)
{
    glEnable(GL_LIGHT0);
    const GLfloat position[4] = {0, 0, 50, 1}, white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1);
    auto red = flatMaterial(0, 0, 0);
    red->setDiffuse(Colour(0.8f, 0.2f, 0.2f, 1));
    Material away;          // emission keeps the back face visible when drawn
    away.setEmission(Colour(0, 1, 0, 1));

    Mesh front, back;
    front.setMaterial(red.get());
    back.setMaterial(&away);
    square(front, Vector3(-2, 0, 0), 3);
    square(back, Vector3(2, 0, 0), 3, false);

    clear(0, 0, 1);
    drawMesh(front, 0);
    drawMesh(back, 0);
    RgbaImage image = gl.read();
    // Lit by a light straight ahead at distance 50: N.L is almost exactly 1.
    EXPECT_TRUE(near(at(image, -2, 0), 204, 51, 51, 3)) << describe(at(image, -2, 0));
    EXPECT_TRUE(near(at(image, 2, 0), 0, 0, 255, 0)) << describe(at(image, 2, 0));    // culled
    EXPECT_TRUE(near(at(image, 0, 3.5f), 0, 0, 255, 0));                               // nothing there

    // The cull tag of the material adds the back faces.
    away.setName("Away [cull:none]");
    clear(0, 0, 1);
    drawMesh(front, 0);
    drawMesh(back, 0);
    image = gl.read();
    EXPECT_TRUE(near(at(image, 2, 0), 0, 255, 0, 2)) << describe(at(image, 2, 0));
    savePicture(image, "mesh_lit_and_culled.png");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDraw, FaceBitsChooseTheCulledSide)
{
    Mesh mesh;
    auto m = flatMaterial(1, 1, 1);
    mesh.setMaterial(m.get());
    square(mesh, Vector3(), 2);
    struct Case {
        int meshFaces;
        int materialFaces;
        bool culling;
        GLint mode;
    };
    const Case cases[] = {
        {Mesh::kFrontFaces, 4, true, GL_BACK},
        {0, Material::kBackFaces, true, GL_FRONT},
        {Mesh::kFrontFaces, Material::kBackFaces, false, 0},
        {Mesh::kBackFaces, 0, true, GL_FRONT},
    };
    for (const Case& c : cases) {
        mesh.setFlag(Mesh::kFrontFaces | Mesh::kBackFaces, false);
        mesh.setFlag(c.meshFaces, true);
        m->setFaceSelection(c.materialFaces);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        drawMesh(mesh, 0);
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE) == GL_TRUE, c.culling) << c.meshFaces << "/" << c.materialFaces;
        if (c.culling) {
            GLint mode = 0;
            glGetIntegerv(GL_CULL_FACE_MODE, &mode);
            EXPECT_EQ(mode, c.mode) << c.meshFaces << "/" << c.materialFaces;
        }
    }
}

TEST_F(MeshDraw, TransparentPassBlendsOverTheOpaquePass)
{
    auto red = flatMaterial(1, 0, 0);
    auto glass = flatMaterial(0, 0, 1, 0.5f);
    ASSERT_FALSE(glass->isOpaque());
    Mesh wall, pane;
    wall.setMaterial(red.get());
    pane.setMaterial(glass.get());
    square(wall, Vector3(0, 0, 0), 3);
    square(pane, Vector3(0, 0, 1), 6, true, 1);

    clear();
    // Pane first, as list order may have it: the passes still put it on top.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            glDepthMask(GL_FALSE);
        drawMesh(pane, pass);
        drawMesh(wall, pass);
        if (pass == 1)
            glDepthMask(GL_TRUE);
    }
    const RgbaImage image = gl.read();
    EXPECT_TRUE(near(at(image, 0, 0), 128, 0, 128, 2)) << describe(at(image, 0, 0));
    EXPECT_TRUE(near(at(image, -2.2f, 0), 0, 0, 128, 2)) << describe(at(image, -2.2f, 0));
    EXPECT_TRUE(near(at(image, -3.9f, 0), 0, 0, 0, 0));
    savePicture(image, "mesh_transparent_pass.png");

    // Pass 0 of the pane alone draws nothing: its faces are all transparent.
    clear();
    drawMesh(pane, 0);
    EXPECT_TRUE(near(at(gl.read(), 0, 0), 0, 0, 0, 0));
}

TEST_F(MeshDraw, TextureColoursWhereTheTextureIsMapped)
{
    PlainFiles files;
    const int n = 32;
    const std::string path = files.write("gfx\\quadrants.jpeg", encodeJpeg(n, n, [n](int x, int y) {
        const bool right = x >= n / 2, bottom = y >= n / 2;
        if (!bottom)
            return right ? Rgb{0, 255, 0} : Rgb{255, 0, 0};
        return right ? Rgb{255, 255, 255} : Rgb{0, 0, 255};
    }));
    {
        auto m = flatMaterial(1, 1, 1);
        ASSERT_TRUE(m->setTexture(files.path("gfx\\").c_str(), "quadrants.jpeg"));
        Mesh mesh;
        mesh.setMaterial(m.get());
        square(mesh, Vector3(), 6);
        drawMesh(mesh, 0);
        const RgbaImage image = gl.read();
        savePicture(image, "mesh_textured.png");
        EXPECT_TRUE(near(at(image, -1.5f, 1.5f), 255, 0, 0, 12)) << describe(at(image, -1.5f, 1.5f));
        EXPECT_TRUE(near(at(image, 1.5f, 1.5f), 0, 255, 0, 12)) << describe(at(image, 1.5f, 1.5f));
        EXPECT_TRUE(near(at(image, -1.5f, -1.5f), 0, 0, 255, 12)) << describe(at(image, -1.5f, -1.5f));
        EXPECT_TRUE(near(at(image, 1.5f, -1.5f), 255, 255, 255, 12)) << describe(at(image, 1.5f, -1.5f));
        EXPECT_TRUE(near(at(image, 3.7f, 3.7f), 0, 0, 0, 0));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    EXPECT_EQ(TextureCache::global().count(), 0);
}

TEST_F(MeshDraw, LightmapModulatesTheSecondUnit)
{
    ASSERT_GE(textureUnitCount(), 2);
    PlainFiles files;
    files.write("gfx\\base.jpeg", solidJpeg(16, 16, {200, 200, 200}));
    files.write("gfx\\box0_lightmap.jpeg",
                encodeJpeg(16, 16, [](int x, int) { return x < 8 ? Rgb{255, 255, 255} : Rgb{128, 64, 32}; }));
    const std::string directory = files.path("gfx\\");
    auto m = flatMaterial(1, 1, 1);
    ASSERT_TRUE(m->setTexture(directory.c_str(), "base.jpeg"));
    Mesh mesh;
    mesh.setName("Box01");
    mesh.setMaterial(m.get());
    ASSERT_TRUE(mesh.lightmap().setup(directory.c_str(), mesh.name()));
    square(mesh, Vector3(), 6);

    mesh.setFlag(Mesh::kDynamicLighting, false);        // the lightmap pass alone
    drawMesh(mesh, 0);
    RgbaImage image = gl.read();
    savePicture(image, "mesh_lightmap.png");
    EXPECT_TRUE(near(at(image, -1.5f, 0), 200, 200, 200, 6)) << describe(at(image, -1.5f, 0));
    EXPECT_TRUE(near(at(image, 1.5f, 0), 100, 50, 25, 6)) << describe(at(image, 1.5f, 0));

    // The pass leaves unit 1 off, unit 0 selected and modulating.
    GLint unit = 0, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0_ARB);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTextureARB(GL_TEXTURE0_ARB);

    // With lighting as well, the lightmap's product is added to the lit picture: in one
    // combined pass where the driver offers it, else by a second pass blending with
    // the alpha of the lit one. Both give the same picture.
    m->setEmission(Colour(0.25f, 0.25f, 0.25f, 1));
    mesh.setFlag(Mesh::kDynamicLighting, true);
    for (const bool combined : {true, false}) {
        SCOPED_TRACE(combined ? "combined" : "two passes");
        Mesh::allowCombinedPass(combined);
        if (combined && !Mesh::combinedPassAvailable())
            continue;
        clear();
        drawMesh(mesh, 0);
        const RgbaImage both = gl.read();
        if (combined)
            savePicture(both, "mesh_lightmap_lit.png");
        EXPECT_TRUE(near(at(both, -1.5f, 0), 250, 250, 250, 6)) << describe(at(both, -1.5f, 0));    // 50 + 200
        EXPECT_TRUE(near(at(both, 1.5f, 0), 150, 100, 75, 6)) << describe(at(both, 1.5f, 0));       // 50 + 200 x lightmap
        GLint source = 0, destination = 0, mode = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, combined ? GL_ONE_MINUS_SRC_ALPHA : GL_DST_ALPHA);
        glActiveTextureARB(GL_TEXTURE1_ARB);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, GL_MODULATE);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    Mesh::allowCombinedPass(true);
    // The transparent pass always draws the lightmap as a pass of its own.
    GLint destination = 0;
    assignPass(mesh, 1);        // the faces now in both lists
    drawMesh(mesh, 1);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(destination, GL_DST_ALPHA);
    mesh.setFlag(Mesh::kDynamicLighting, false);
    drawMesh(mesh, 0);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    // Without the lightmapping bit nothing of the mesh is drawn at all now.
    mesh.setFlag(Mesh::kLightmapping, false);
    clear();
    drawMesh(mesh, 0);
    EXPECT_TRUE(near(at(gl.read(), 0, 0), 0, 0, 0, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A material without a texture lays its own colour under the lightmap, whatever
// texture an earlier mesh left bound, in the lightmap pass and in the combined pass.
TEST_F(MeshDraw, UntexturedMaterialUnderALightmapShowsItsColour)
{
    ASSERT_GE(textureUnitCount(), 2);
    PlainFiles files;
    files.write("gfx\\base.jpeg", solidJpeg(16, 16, {0, 0, 255}));
    files.write("gfx\\box0_lightmap.jpeg", solidJpeg(16, 16, {128, 128, 128}));
    const std::string directory = files.path("gfx\\");
    auto textured = flatMaterial(1, 1, 1);
    ASSERT_TRUE(textured->setTexture(directory.c_str(), "base.jpeg"));
    auto plain = flatMaterial(0, 0, 0);
    plain->setColour(Colour(1, 0.5f, 0, 1));
    Mesh before, mesh;
    before.setMaterial(textured.get());
    square(before, Vector3(0, 0, -1), 1);
    mesh.setName("Box01");
    mesh.setMaterial(plain.get());
    ASSERT_TRUE(mesh.lightmap().setup(directory.c_str(), mesh.name()));
    square(mesh, Vector3(), 6);

    const struct {
        const char* name;
        bool lit;
        bool combined;
    } cases[] = {{"lightmap pass alone", false, false}, {"both, two passes", true, false}, {"both, combined", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh::allowCombinedPass(c.combined);
        mesh.setFlag(Mesh::kDynamicLighting, c.lit);
        clear();
        drawMesh(before, 0);        // leaves the blue texture bound on unit 0
        drawMesh(mesh, 0);
        const RgbaImage image = gl.read();
        EXPECT_TRUE(near(at(image, 1.5f, 1.5f), 128, 64, 0, 6)) << describe(at(image, 1.5f, 1.5f));
    }
    Mesh::allowCombinedPass(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDraw, DisplayListsAreRecordedAndRecompiledOnFlagChanges)
{
    auto m = flatMaterial(1, 0, 0);
    Mesh mesh;
    mesh.setMaterial(m.get());
    square(mesh, Vector3(), 2);
    EXPECT_EQ(mesh.displayList(0), 0u);
    mesh.compile();
    ASSERT_TRUE(mesh.isCompiled());
    EXPECT_TRUE(glIsList(mesh.displayList(0)));
    EXPECT_TRUE(glIsList(mesh.displayList(1)));
    const auto centre = [&] {
        clear();
        drawMesh(mesh, 0);
        return gl.read();
    };
    EXPECT_TRUE(near(at(centre(), 0, 0), 255, 0, 0, 0));

    m->setEmission(Colour(0, 1, 0, 1));     // the recording keeps the old colour
    EXPECT_TRUE(near(at(centre(), 0, 0), 255, 0, 0, 0));
    mesh.setFlag(Mesh::kShowNormals, true); // a flag change records anew
    EXPECT_TRUE(near(at(centre(), 0, 0), 0, 255, 0, 0));
    m->setEmission(Colour(0, 0, 1, 1));
    mesh.setFlag(Mesh::kShowNormals, true); // no change, no recording
    EXPECT_TRUE(near(at(centre(), 0, 0), 0, 255, 0, 0));
    mesh.setFlag(Mesh::kShowNormals, false);
    EXPECT_TRUE(near(at(centre(), 0, 0), 0, 0, 255, 0));

    // Transform stays live: a compiled mesh moves without recording.
    m->setEmission(Colour(1, 1, 1, 1));
    mesh.setTranslation(Vector3(2.5f, 0, 0));
    const RgbaImage moved = centre();
    EXPECT_TRUE(near(at(moved, 2.5f, 0), 0, 0, 255, 0));
    EXPECT_TRUE(near(at(moved, 0, 0), 0, 0, 0, 0));

    // A mesh compiled while it was culled still holds its geometry (probed off the
    // pivot axes).
    mesh.setVisible(false);
    mesh.setFlag(Mesh::kShowPivot, true);
    mesh.setVisible(true);
    const RgbaImage recorded = centre();
    EXPECT_TRUE(near(at(recorded, 2.0f, 0.5f), 255, 255, 255, 0)) << describe(at(recorded, 2.0f, 0.5f));

    // invalidate() falls back to immediate mode.
    mesh.invalidate();
    EXPECT_FALSE(mesh.isCompiled());
    m->setEmission(Colour(1, 1, 0, 1));
    EXPECT_TRUE(near(at(centre(), 2.0f, 0.5f), 255, 255, 0, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MeshDraw, ChildrenAreDrawnInsideTheirParentsTransform)
{
    auto red = flatMaterial(1, 0, 0);
    auto green = flatMaterial(0, 1, 0);
    Mesh parent, child;
    parent.setMaterial(red.get());
    child.setMaterial(green.get());
    square(parent, Vector3(), 1);
    square(child, Vector3(), 1);
    parent.setTranslation(Vector3(-2, 0, 0));
    child.setTranslation(Vector3(2, 1, 0));     // relative to the parent
    parent.addChild(&child);
    EXPECT_EQ(child.parent(), &parent);

    drawMesh(parent, 0);
    RgbaImage image = gl.read();
    EXPECT_TRUE(near(at(image, -2, 0), 255, 0, 0, 0));
    EXPECT_TRUE(near(at(image, 0, 1), 0, 255, 0, 0));

    // A hidden parent still draws its children; one that draws no children does not.
    parent.setShown(false);
    clear();
    drawMesh(parent, 0);
    image = gl.read();
    EXPECT_TRUE(near(at(image, -2, 0), 0, 0, 0, 0));
    EXPECT_TRUE(near(at(image, 0, 1), 0, 255, 0, 0));
    parent.setShown(true);
    parent.setDrawChildren(false);
    clear();
    drawMesh(parent, 0);
    EXPECT_TRUE(near(at(gl.read(), 0, 1), 0, 0, 0, 0));

    // The parent's rotation turns the child about the parent's origin.
    parent.setDrawChildren(true);
    Matrix4 quarter;        // 90 degrees about z (row vectors): x -> y, y -> -x
    quarter.at(0, 0) = 0;
    quarter.at(0, 1) = 1;
    quarter.at(1, 0) = -1;
    quarter.at(1, 1) = 0;
    parent.setRotation(quarter);
    clear();
    drawMesh(parent, 0);
    image = gl.read();
    EXPECT_TRUE(near(at(image, -3, 2), 0, 255, 0, 0)) << describe(at(image, -3, 2));     // (2, 1) -> (-1, 2)
    EXPECT_TRUE(near(at(image, -2, 0), 255, 0, 0, 0));
}

TEST_F(MeshDraw, NoFaceBitsDrawNothingOfTheMeshButItsChildren)
{
    auto red = flatMaterial(1, 0, 0);
    red->setFaceSelection(0);
    auto green = flatMaterial(0, 1, 0);
    Mesh parent, child;
    parent.setMaterial(red.get());
    child.setMaterial(green.get());
    square(parent, Vector3(), 2);
    square(child, Vector3(), 1);
    child.setTranslation(Vector3(2.5f, 0, 0));
    parent.addChild(&child);
    parent.setFlag(Mesh::kFrontFaces | Mesh::kBackFaces, false);
    parent.setFlag(Mesh::kShowPivot, true);
    for (bool compiled : {false, true}) {
        if (compiled)
            parent.compile();
        clear();
        drawMesh(parent, 0);
        const RgbaImage image = gl.read();
        EXPECT_TRUE(near(at(image, 2.5f, 0), 0, 255, 0, 0)) << compiled;
        EXPECT_EQ(countPixels(image, [](const uint8_t* p) { return p[0] > 0; }), 0) << compiled;
    }
}

TEST_F(MeshDraw, OverlaysShowNormalsPivotAndBoundingVolume)
{
    const auto countLit = [&] { return countPixels(gl.read(), [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; }); };
    // A quad lying in the x-z plane is seen edge-on: only its overlays show.
    Mesh mesh;
    addQuad(mesh, Vector3(-2, 0, -2), Vector3(0, 0, 4), Vector3(4, 0, 0));
    assignPass(mesh, 0);
    drawMesh(mesh, 0);
    const int edgeOn = countLit();
    EXPECT_LT(edgeOn, 2 * kSize);

    mesh.setFlag(Mesh::kShowNormals, true);     // vertical lines of length 5
    clear();
    drawMesh(mesh, 0);
    EXPECT_GT(countLit(), edgeOn + 20);
    mesh.setFlag(Mesh::kShowNormals, false);

    mesh.setFlag(Mesh::kShowPivot, true);
    clear();
    drawMesh(mesh, 0);
    const RgbaImage pivot = gl.read();
    EXPECT_GT(countPixels(pivot, [](const uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 0; }), 20);
    EXPECT_GT(countPixels(pivot, [](const uint8_t* p) { return p[0] == 0 && p[1] == 255 && p[2] == 0; }), 20);
    mesh.setFlag(Mesh::kShowPivot, false);

    auto volume = std::make_unique<Mesh>();
    addQuad(*volume, Vector3(-3, -3, 0), Vector3(6, 0, 0), Vector3(0, 6, 0));
    mesh.setBoundingVolume(volume.get());
    mesh.setFlag(Mesh::kShowBoundingVolume, true);      // shown only while it culls too
    clear();
    drawMesh(mesh, 0);
    EXPECT_LT(countLit(), 2 * kSize);
    mesh.setFlag(Mesh::kCullByBoundingVolume, true);
    clear();
    drawMesh(mesh, 0);
    const RgbaImage outline = gl.read();
    savePicture(outline, "mesh_bounding_volume.png");
    EXPECT_GT(countPixels(outline, [](const uint8_t* p) { return p[0] > 100 && p[0] == p[1] && p[1] == p[2]; }), 80);
    EXPECT_TRUE(near(at(outline, -1, 1), 0, 0, 0, 0));         // an outline, not a filled square
    mesh.setBoundingVolume(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Faces of several materials in one pass list, drawn by each of the three passes:
// every change of material sets up that material's texture and colour, a face
// without material after a textured one goes back to the mesh's material, and one
// after an untextured one keeps the state it finds (the textures stay off).
TEST_F(MeshDraw, FaceMaterialsSwitchInEveryPass)
{
    ASSERT_GE(textureUnitCount(), 2);
    PlainFiles files;
    files.write("gfx\\red.jpeg", solidJpeg(16, 16, {200, 0, 0}));
    files.write("gfx\\blue.jpeg", solidJpeg(16, 16, {0, 0, 200}));
    files.write("gfx\\box0_lightmap.jpeg", solidJpeg(16, 16, {128, 128, 128}));
    const std::string directory = files.path("gfx\\");
    auto meshMaterial = flatMaterial(0.25f, 0.25f, 0.25f);
    ASSERT_TRUE(meshMaterial->setTexture(directory.c_str(), "blue.jpeg"));
    auto red = flatMaterial(0.25f, 0.25f, 0.25f);
    ASSERT_TRUE(red->setTexture(directory.c_str(), "red.jpeg"));
    auto green = flatMaterial(0, 0.25f, 0);
    green->setColour(Colour(0, 1, 0, 1));
    Mesh mesh;
    mesh.setName("Box01");
    mesh.setMaterial(meshMaterial.get());
    ASSERT_TRUE(mesh.lightmap().setup(directory.c_str(), mesh.name()));
    Material* const faceMaterials[4] = {red.get(), nullptr, green.get(), nullptr};
    for (int q = 0; q < 4; q++)
        addQuad(mesh, Vector3(-4.0f + 2.0f * q, -1, 0), Vector3(2, 0, 0), Vector3(0, 2, 0), q, 4);
    assignPass(mesh, 0);
    int index = 0;
    for (CListObject* f = mesh.faces().head(); f; f = mesh.faces().nextOf(f), index++)
        static_cast<Face*>(f)->setMaterial(faceMaterials[index / 2]);

    // Expected colour of each quad: lit alone, the lightmap alone, and both.
    const struct {
        const char* name;
        bool lit, lightmapped, combined;
        Rgb quads[4];
    } cases[] = {
        {"lit", true, false, false, {{50, 0, 0}, {0, 0, 50}, {0, 64, 0}, {0, 64, 0}}},
        {"lightmap", false, true, false, {{100, 0, 0}, {0, 0, 100}, {0, 128, 0}, {0, 128, 0}}},
        {"lit_then_lightmap", true, true, false, {{150, 0, 0}, {0, 0, 150}, {0, 192, 0}, {0, 192, 0}}},
        {"combined", true, true, true, {{150, 0, 0}, {0, 0, 150}, {0, 192, 0}, {0, 192, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh::allowCombinedPass(c.combined);
        if (c.combined && !Mesh::combinedPassAvailable())
            continue;
        mesh.setFlag(Mesh::kDynamicLighting, c.lit);
        mesh.setFlag(Mesh::kLightmapping, c.lightmapped);
        for (const bool compiled : {false, true}) {
            SCOPED_TRACE(compiled ? "display list" : "immediate");
            if (compiled)
                mesh.compile();
            else
                mesh.invalidate();
            clear();
            drawMesh(mesh, 0);
            const RgbaImage image = gl.read();
            savePicture(image, std::string("mesh_materials_") + c.name + (compiled ? "_list" : "") + ".png");
            for (int q = 0; q < 4; q++) {
                const uint8_t* pixel = at(image, -3.0f + 2.0f * q, 0);
                const Rgb& want = c.quads[q];
                EXPECT_TRUE(near(pixel, want.r, want.g, want.b, 6)) << "quad " << q << ": " << describe(pixel);
            }
        }
    }
    Mesh::allowCombinedPass(true);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
