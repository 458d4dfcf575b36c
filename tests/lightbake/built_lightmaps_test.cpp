// The production's lightmaps as the build baked them (build/data/gfx/): the ground,
// the cottage's walls and its roof carry them, within their sizes, and seen from
// above the yard the cottage's moon shadow shows on the snow with them and not
// without them.
#include "engine/platform/gl_extensions.h"
#include "engine/platform/png_image.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

using testing_support::HeadlessGl;

namespace {

constexpr int kSize = 160;
constexpr float kHeight = 1500.0f;      // the camera's height over the yard's centre

class BuiltLightmaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string data = testing_support::binaryPath("data");
        if (!std::filesystem::exists(data + "/gfx/bola7_copito.ase"))
            GTEST_SKIP() << "no built scene in " << data;
        ASSERT_TRUE(gl_.ok());
        loadMultitexture();
        ASSERT_TRUE(vfs_init(data.c_str(), VFS_PLAIN));
        scene_ = std::make_unique<Scene>();
        ASSERT_TRUE(scene_->load("gfx\\bola7_copito.ase")) << scene_->lastError();
    }
    void TearDown() override
    {
        scene_.reset();
        if (vfs_isStarted())
            vfs_shutdown();
    }

    // The yard seen straight from above: x to the right, y up the picture.
    RgbaImage drawFromAbove(const char* picture)
    {
        camera_.setViewport(nullptr);
        camera_.setFieldOfView(45.0f);
        camera_.setNearClip(100.0f);
        camera_.setFarClip(5000.0f);
        camera_.setEye(Vector3(kCentreX, kCentreY, -145.0f + kHeight));
        camera_.setTarget(Vector3(kCentreX, kCentreY, -145.0f));
        camera_.setUp(Vector3(0.0f, 1.0f, 0.0f));
        scene_->setActiveCamera(&camera_);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_->render();
        glFinish();
        RgbaImage image = readFramebuffer(kSize, kSize);
        const std::string folder = testing_support::binaryPath("test-output");
        std::filesystem::create_directories(folder);
        writePng(folder + "/" + picture, image);
        scene_->setActiveCamera(nullptr);
        return image;
    }

    // Mean brightness of the snow around ground point (x, y) (5 x 5 pixels).
    static float snowAt(const RgbaImage& image, float x, float y)
    {
        const float half = kHeight * std::tan(22.5f * 3.1415927f / 180.0f);
        const int px = static_cast<int>(((x - kCentreX) / half + 1.0f) * 0.5f * kSize);
        const int py = static_cast<int>((1.0f - (y - kCentreY) / half) * 0.5f * kSize);
        float sum = 0.0f;
        for (int dy = -2; dy <= 2; dy++) {
            for (int dx = -2; dx <= 2; dx++) {
                const uint8_t* p = image.at(px + dx, py + dy);
                sum += (p[0] + p[1] + p[2]) / 3.0f;
            }
        }
        return sum / 25.0f;
    }

    static constexpr float kCentreX = 250.0f;
    static constexpr float kCentreY = 120.0f;

    HeadlessGl gl_{kSize, kSize};
    std::unique_ptr<Scene> scene_;
    Camera camera_;
};

}  // namespace

TEST_F(BuiltLightmaps, GroundAndCottageCarryTheirLightmaps)
{
    const struct {
        const char* mesh;
        int size;
    } expected[] = {{"suelo", 1024}, {"casa", 512}, {"tejado", 512}};
    for (const auto& e : expected) {
        const Mesh* mesh = scene_->findMesh(e.mesh);
        ASSERT_NE(mesh, nullptr) << e.mesh;
        EXPECT_TRUE(mesh->lightmap().hasImage()) << e.mesh << ": " << mesh->lightmap().imagePath();
        EXPECT_EQ(mesh->lightmap().width(), e.size) << e.mesh;
        EXPECT_EQ(mesh->lightmap().height(), e.size) << e.mesh;
    }
    // Moving things carry none.
    for (const char* name : {"tabla_puer", "pSphere1", "pSphere03"}) {
        const Mesh* mesh = scene_->findMesh(name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_FALSE(mesh->lightmap().hasImage()) << name;
    }
}

TEST_F(BuiltLightmaps, TheCottagesMoonShadowShowsOnTheSnow)
{
    const RgbaImage with = drawFromAbove("lightbake_built_yard.png");
    scene_->setFlags(Mesh::kLightmapping, false);
    const RgbaImage without = drawFromAbove("lightbake_built_yard_unlightmapped.png");

    // In front of the door, in the cottage's moon shadow, and out in the open yard.
    const float shadow = snowAt(with, 45.0f, 230.0f);
    const float open = snowAt(with, 420.0f, -160.0f);
    EXPECT_GT(open, shadow + 40.0f) << "open " << open << ", shadow " << shadow;
    // Lit, the open snow keeps most of its colour; the shadow is dark, not black.
    EXPECT_GT(open, 170.0f);
    EXPECT_GT(shadow, 40.0f);
    // Without the lightmaps the two look alike, and dimmer.
    EXPECT_NEAR(snowAt(without, 45.0f, 230.0f), snowAt(without, 420.0f, -160.0f), 20.0f);
    EXPECT_LT(snowAt(without, 420.0f, -160.0f), open - 40.0f);
}
