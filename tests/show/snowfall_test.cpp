// Falling snow: the generated flake texture, the flakes in the scene's halo list, the
// fall, the sway, the wrap to the top of the box and the alpha ramp, "snow.cfg", and
// flakes freed without dangling entries in either destruction order.
#include "demo/snowfall.h"
#include "engine/platform/vfs.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"
#include "show_fixtures.h"
#include "support/headless_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using show_test::DataFolder;
using show_test::FixedStep;
using testing_support::HeadlessGl;
using testing_support::ScratchDir;

namespace {

constexpr float kDensity = 6.0000002e-06f;

struct Box {
    Vector3 lower, upper;
};
const Box kBoxes[4] = {
    {{0, -180, -100}, {410, 315, 350}},
    {{-200, -330, -100}, {340, -180, 280}},
    {{-200, 320, -100}, {340, 420, 280}},
    {{-200, -180, 150}, {0, 320, 400}},
};

bool inside(const Vector3& p, const Vector3& lo, const Vector3& hi)
{
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

}  // namespace

TEST(Snowfall, TextureAlphaProfile)
{
    // The profile itself: opaque in the middle, falling as 1 - sin², clear from 16 on.
    EXPECT_EQ(Snowfall::textureAlpha(16, 16), 255);
    EXPECT_EQ(Snowfall::textureAlpha(0, 16), 0);
    EXPECT_EQ(Snowfall::textureAlpha(16, 0), 0);
    EXPECT_EQ(Snowfall::textureAlpha(0, 0), 0);
    EXPECT_EQ(Snowfall::textureAlpha(24, 16), 127);        // half way: 1 - sin²(π/4) = 0.5
    for (int r = 0; r < 32; r++) {
        for (int c = 0; c < 32; c++) {
            const double d = std::sqrt((r - 16) * (r - 16) + (c - 16) * (c - 16));
            const int alpha = Snowfall::textureAlpha(c, r);
            if (d >= 16.0) {
                ASSERT_EQ(alpha, 0) << c << "," << r;
            } else {
                const double s = std::sin(d / 16.0 * 1.570795);
                ASSERT_NEAR(alpha, (1.0 - s * s) * 255.0, 1.0) << c << "," << r;
            }
        }
    }

    // The texture the flakes draw with: white, the profile in its alpha; and drawn
    // one texel a pixel, a flake shows that profile on the screen.
    HeadlessGl gl(32, 32);
    ASSERT_TRUE(gl.ok());
    Snowfall snow;
    snow.setup(nullptr, Vector3(0, 0, 0), Vector3(4, 4, 4), 0.02f);     // one flake
    ASSERT_EQ(snow.flakeCount(), 1);
    for (int r = 0; r < 32; r++)
        for (int c = 0; c < 32; c++)
            ASSERT_EQ(snow.texture().pixel(c, r), static_cast<uint32_t>(Snowfall::textureAlpha(c, r)) << 24 | 0xFFFFFFu);

    SnowFlake& flake = *snow.flake(0);
    const Vector3 centre = flake.centre();
    glViewport(0, 0, 32, 32);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3.5, 3.5, -3.5, 3.5, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Looking along +y at the flake's quad (it lies in the x-z plane, normal +y).
    const Vector3 eye = centre - Vector3(0, 10, 0);
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0, 0, 1);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    flake.drawFacing(eye, centre);
    const RgbaImage image = gl.read();
    // Which way up the texture lands is the quad's business: take the better fit.
    int worst[2] = {0, 0};
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            const int value = image.at(x, y)[0];
            worst[0] = std::max(worst[0], std::abs(value - Snowfall::textureAlpha(x, y)));
            worst[1] = std::max(worst[1], std::abs(value - Snowfall::textureAlpha(x, 31 - y)));
        }
    }
    EXPECT_LE(std::min(worst[0], worst[1]), 2);
    EXPECT_GE(image.at(16, 16)[0], 250);
}

TEST(Snowfall, FlakesFillTheScaledBoxAndJoinTheHaloList)
{
    HeadlessGl gl(32, 32);
    ASSERT_TRUE(gl.ok());
    Scene scene;
    const int counts[4] = {547, 184, 123, 150};
    std::unique_ptr<Snowfall> snow[4];
    int total = 0;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        snow[i] = std::make_unique<Snowfall>();
        snow[i]->setup(&scene, kBoxes[i].lower, kBoxes[i].upper, kDensity);
        EXPECT_EQ(snow[i]->flakeCount(), counts[i]);
        total += snow[i]->flakeCount();
        const Vector3 lo = kBoxes[i].lower * 1.75f, hi = kBoxes[i].upper * 1.75f;
        EXPECT_EQ(snow[i]->boxMinimum(), lo);
        EXPECT_EQ(snow[i]->boxMaximum(), hi);
        for (int k = 0; k < snow[i]->flakeCount(); k++) {
            const SnowFlake& flake = *snow[i]->flake(k);
            ASSERT_TRUE(inside(flake.translation(), lo, hi)) << k;
            ASSERT_EQ(flake.translation(), flake.initialTranslation());
            ASSERT_EQ(flake.type(), Mesh::kHalo);
            ASSERT_EQ(flake.material(), &flake.flakeMaterial);
            ASSERT_EQ(flake.flakeMaterial.texture(), &snow[i]->texture());
            ASSERT_EQ(flake.vertices().count(), 4);
            ASSERT_EQ(flake.faces().count(), 2);
            ASSERT_EQ(flake.blendSource(), static_cast<unsigned>(GL_SRC_ALPHA));
            ASSERT_EQ(flake.blendDestination(), static_cast<unsigned>(GL_ONE_MINUS_SRC_ALPHA));
            // The centre of its 7 x 7 quad, which the scene sorts by.
            const Vector3 c = flake.centre() - flake.translation();
            ASSERT_NEAR(c.x, 3.5f, 1e-4f);
            ASSERT_NEAR(c.y, 0.0f, 1e-4f);
            ASSERT_NEAR(c.z, 3.5f, 1e-4f);
            ASSERT_GE(flake.swayAmplitudeX, 0.0f);
            ASSERT_LE(flake.swayAmplitudeX, 0.175f);
            ASSERT_GE(flake.swayFrequencyX, 3.14159f);
            ASSERT_LE(flake.swayFrequencyX, 12.5664f);
        }
    }
    EXPECT_EQ(total, 1004);
    EXPECT_EQ(scene.halos().count(), 1004);

    // Every flake links the same four corners in the same order.
    const SnowFlake& a = *snow[0]->flake(0);
    const SnowFlake& b = *snow[0]->flake(300);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(a.vertices().at(k), b.vertices().at(k));
    EXPECT_EQ(a.vertices().at(3)->next[a.vertices().linkSlot()], nullptr);
}

TEST(Snowfall, FallSwayWrapAndFade)
{
    FixedStep step(0.04);
    Snowfall snow;
    const Vector3 lower(0, 0, 0), upper(40, 40, 40);     // scaled: 70 units a side
    snow.setup(nullptr, lower, upper, 0.00101f);          // 64 flakes
    ASSERT_EQ(snow.flakeCount(), 64);
    const Vector3 lo = snow.boxMinimum(), hi = snow.boxMaximum();
    const float quarter = (hi.z - lo.z) * 0.25f;

    int wraps = 0;
    for (int frame = 1; frame <= 80; frame++) {
        Vector3 before[64];
        for (int k = 0; k < 64; k++)
            before[k] = snow.flake(k)->translation();
        snow.frame();
        EXPECT_NEAR(snow.swayTime(), frame * 0.04f, 1e-4f);
        for (int k = 0; k < 64; k++) {
            const SnowFlake& flake = *snow.flake(k);
            const Vector3& p = flake.translation();
            const float alpha = flake.flakeMaterial.colour().a;
            if (before[k].z - 3.5f < lo.z) {
                // Passed the floor: back at the top above its home point, clear.
                wraps++;
                ASSERT_EQ(p.z, hi.z);
                ASSERT_EQ(p.x, flake.initialTranslation().x);
                ASSERT_EQ(p.y, flake.initialTranslation().y);
                ASSERT_EQ(alpha, 0.0f);
            } else {
                ASSERT_NEAR(p.z, before[k].z - 3.5f, 1e-3f);
                // Sideways no more than frequency × amplitude a frame.
                ASSERT_LE(std::fabs(p.x - before[k].x), 12.5664f * 0.175f + 1e-4f);
                ASSERT_LE(std::fabs(p.y - before[k].y), 12.5664f * 0.175f + 1e-4f);
                // Fading in over the top quarter of the box.
                const float expected = std::fmin(1.0f, (hi.z - p.z) / quarter);
                ASSERT_NEAR(alpha, expected, 1e-4f);
            }
            // The centre follows the flake.
            ASSERT_NEAR((flake.centre() - p).x, 3.5f, 1e-3f);
        }
    }
    // 80 frames of 3.5 units cross the 70-unit box four times.
    EXPECT_GE(wraps, 64 * 3);
}

TEST(Snowfall, StartTimeFromSnowCfg)
{
    // A time the show cannot use falls back to 19.5, and the report says why with the
    // file and the line of the value.
    struct Case {
        const char* name;
        const char* text;       // null: no file
        float startTime;
        const char* report;     // "" for none
    };
    const Case cases[] = {
        {"as shipped", "19.5\r\n", 19.5f, ""},
        {"other time", "12.25", 12.25f, ""},
        {"spaces and line ends first", "\r\n  7\n", 7.0f, ""},
        {"byte-order mark", "\xEF\xBB\xBF" "42\n", 42.0f, ""},
        {"missing", nullptr, 19.5f, "snow.cfg: cannot be read"},
        {"empty", "", 19.5f, "snow.cfg:1: holds no time in seconds"},
        {"not a number", "soon\n", 19.5f, "snow.cfg:1: 'soon' is not a time in seconds"},
        {"not a number on line 3", "\n\nsoon\n", 19.5f, "snow.cfg:3: 'soon'"},
        {"NaN", "nan\n", 19.5f, "snow.cfg:1: 'nan' is not a time from 0 to 3600 seconds"},
        {"infinite", "inf", 19.5f, "'inf' is not a time from 0 to 3600"},
        {"negative", "-4", 19.5f, "'-4' is not a time from 0 to 3600"},
        {"longer than 32 bytes", "123456789012345678901234567890123456789", 19.5f, "is not a time from 0 to 3600"},
        {"binary", "\xff\xfe\x00\x01", 19.5f, "is not a time in seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        if (c.text)
            folder.write("snow.cfg", c.text);
        DataFolder data(folder.path());
        Snowfall snow;
        snow.setup(nullptr, Vector3(0, 0, 0), Vector3(1, 1, 1), 0.0f);
        EXPECT_FLOAT_EQ(snow.startTime(), c.startTime);
        EXPECT_EQ(snow.flakeCount(), 0);
        const std::string report = snow.settingsReport().empty() ? "" : snow.settingsReport().text();
        if (*c.report) {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
            EXPECT_NE(report.find("the snow starts at 19.5 s"), std::string::npos) << report;
        } else {
            EXPECT_EQ(report, "");
        }
    }
}

TEST(Snowfall, FixedStepRunsRepeatTheirFlakes)
{
    FixedStep step(0.04);
    Snowfall a, b;
    a.setup(nullptr, kBoxes[1].lower, kBoxes[1].upper, kDensity);
    b.setup(nullptr, kBoxes[1].lower, kBoxes[1].upper, kDensity);
    ASSERT_EQ(a.flakeCount(), b.flakeCount());
    for (int i = 0; i < 5; i++) {
        a.frame();
        b.frame();
    }
    for (int k = 0; k < a.flakeCount(); k++) {
        ASSERT_EQ(a.flake(k)->translation(), b.flake(k)->translation()) << k;
        ASSERT_EQ(a.flake(k)->swayFrequencyY, b.flake(k)->swayFrequencyY) << k;
    }
}

TEST(Snowfall, VisibilityAndTheSwayClock)
{
    FixedStep step(0.5);
    Snowfall snow;
    snow.setup(nullptr, kBoxes[3].lower, kBoxes[3].upper, kDensity);
    snow.setVisible(false);
    for (int k = 0; k < snow.flakeCount(); k++)
        ASSERT_FALSE(snow.flake(k)->isShown());
    snow.frame();
    snow.frame();
    EXPECT_FLOAT_EQ(snow.swayTime(), 1.0f);
    // Shown again, the sway starts from zero.
    snow.setVisible(true);
    EXPECT_FLOAT_EQ(snow.swayTime(), 0.0f);
    for (int k = 0; k < snow.flakeCount(); k++)
        ASSERT_TRUE(snow.flake(k)->isShown());
    snow.frame();
    EXPECT_FLOAT_EQ(snow.swayTime(), 0.5f);
}

TEST(Snowfall, FreedInEitherOrderWithoutDanglingHalos)
{
    HeadlessGl gl(32, 32);
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    const std::string scenePath = testing_support::sourcePath("tests/fixtures/scene/render.ase");

    // The snowfall goes first: its flakes leave the scene, the scene's own halo stays
    // and the scene still renders.
    {
        Scene scene;
        ASSERT_TRUE(scene.load(scenePath.c_str())) << scene.lastError();
        const int own = scene.halos().count();
        {
            Snowfall snow;
            snow.setup(&scene, kBoxes[2].lower, kBoxes[2].upper, kDensity);
            EXPECT_EQ(scene.halos().count(), own + 123);
            scene.play();
            scene.render();
        }
        EXPECT_EQ(scene.halos().count(), own);
        scene.render();
    }
    // The scene goes first: the snowfall lets go of it and frees its flakes alone.
    {
        auto snow = std::make_unique<Snowfall>();
        {
            Scene scene;
            ASSERT_TRUE(scene.load(scenePath.c_str())) << scene.lastError();
            snow->setup(&scene, kBoxes[2].lower, kBoxes[2].upper, kDensity);
            scene.play();
            scene.render();
        }
        snow->frame();
        snow.reset();
    }
    // Unloaded, then set up again in another scene.
    {
        Scene first, second;
        ASSERT_TRUE(first.load(scenePath.c_str()));
        ASSERT_TRUE(second.load(scenePath.c_str()));
        const int own = first.halos().count();
        Snowfall snow;
        snow.setup(&first, kBoxes[2].lower, kBoxes[2].upper, kDensity);
        snow.setup(&second, kBoxes[2].lower, kBoxes[2].upper, kDensity);
        EXPECT_EQ(first.halos().count(), own);
        EXPECT_EQ(second.halos().count(), own + 123);
        snow.unload();
        EXPECT_EQ(second.halos().count(), own);
        EXPECT_EQ(snow.flakeCount(), 0);
    }
    vfs_shutdown();
}
