// Tree ornaments: each group and the star drawn with its lit emission colour exactly
// when its phase says, one frame after the choice; missing names skipped.
#include "demo/tree_ornaments.h"
#include "engine/platform/vfs.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/scene/scene.h"
#include "show_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

using show_test::FixedStep;
using show_test::Screen;

TEST(TreeOrnaments, PhasesOfTheTwoSecondCycle)
{
    struct Case {
        float t;
        bool red, green, blue, star;
    };
    const Case cases[] = {
        {0.25f, true, false, true, true},
        {0.5f, true, false, true, true},        // blue: sin(π) rounds slightly positive
        {0.8f, true, false, false, false},
        {1.25f, false, true, false, false},
        {1.6f, false, true, true, false},
        {1.9f, false, true, true, true},
        {2.25f, true, false, true, true},
        {2.6f, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(TreeOrnaments::isGroupLit(TreeOrnaments::kRed, c.t), c.red);
        EXPECT_EQ(TreeOrnaments::isGroupLit(TreeOrnaments::kGreen, c.t), c.green);
        EXPECT_EQ(TreeOrnaments::isGroupLit(TreeOrnaments::kBlue, c.t), c.blue);
        EXPECT_EQ(TreeOrnaments::isStarLit(c.t), c.star);
    }
}

TEST(TreeOrnaments, GroupsGlowWithTheirEmissionColourWhenLit)
{
    const int width = 160, height = 120;
    Screen screen(width, height);
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    {
        Scene scene;
        ASSERT_TRUE(scene.load(show_test::fixture("ornaments.ase").c_str())) << scene.lastError();
        scene.setViewport(&screen.viewport());

        TreeOrnaments ornaments;
        ornaments.setup(&scene);
        EXPECT_EQ(ornaments.groupSize(TreeOrnaments::kRed), 1);     // the others are not in this scene
        EXPECT_EQ(ornaments.groupSize(TreeOrnaments::kGreen), 1);
        EXPECT_EQ(ornaments.groupSize(TreeOrnaments::kBlue), 1);
        ASSERT_NE(ornaments.star(), nullptr);
        EXPECT_NE(ornaments.litList(TreeOrnaments::kRed, 0), ornaments.unlitList(TreeOrnaments::kRed, 0));

        // The quads in a row, left to right: red, green, blue, star; screen columns
        // of their centres for a 45-degree view from 100 units.
        const float halfWidth = std::tan(22.5f * 3.14159265f / 180.0f) * 100.0f * width / height;
        auto column = [&](float x) { return static_cast<int>(std::lround(width * 0.5f * (1.0f + x / halfWidth))); };
        const int columns[4] = {column(-30), column(-10), column(10), column(30)};
        struct Look {
            uint8_t r, g, b;
        };
        const Look lit[4] = {{255, 89, 89}, {89, 255, 89}, {64, 64, 255}, {255, 255, 0}};

        FixedStep step(0.25);
        scene.play();
        ornaments.start();
        for (int frame = 1; frame <= 12; frame++) {
            ornaments.frame();                  // chooses for t = 0.25 × frame
            const float t = ornaments.blinkTime();
            ASSERT_NEAR(t, 0.25f * frame, 1e-5f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.render();                     // and this frame shows the choice
            const RgbaImage image = screen.read();
            const bool on[4] = {TreeOrnaments::isGroupLit(TreeOrnaments::kRed, t),
                                TreeOrnaments::isGroupLit(TreeOrnaments::kGreen, t),
                                TreeOrnaments::isGroupLit(TreeOrnaments::kBlue, t), TreeOrnaments::isStarLit(t)};
            for (int i = 0; i < 4; i++) {
                SCOPED_TRACE(testing::Message() << "t " << t << " quad " << i);
                const uint8_t* p = image.at(columns[i], height / 2);
                if (on[i]) {
                    EXPECT_NEAR(p[0], lit[i].r, 1);
                    EXPECT_NEAR(p[1], lit[i].g, 1);
                    EXPECT_NEAR(p[2], lit[i].b, 1);
                } else {
                    EXPECT_LE(p[0] + p[1] + p[2], 3);     // no light, no ambient: black
                }
            }
        }
        // The emission colours stay in the materials.
        const Colour& red = scene.findMaterial("AdornoRojo")->emission();
        EXPECT_FLOAT_EQ(red.g, 0.35f);
    }
    vfs_shutdown();
}

TEST(TreeOrnaments, SceneWithoutOrnamentsIsSkipped)
{
    Screen screen(64, 48);
    ASSERT_TRUE(screen.ok());
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    {
        Scene scene;
        ASSERT_TRUE(scene.load(testing_support::sourcePath("tests/fixtures/scene/render.ase").c_str()));
        TreeOrnaments ornaments;
        ornaments.setup(&scene);
        ornaments.setup(nullptr);
        for (int g = 0; g < TreeOrnaments::kGroups; g++)
            EXPECT_EQ(ornaments.groupSize(g), 0);
        EXPECT_EQ(ornaments.star(), nullptr);
        ornaments.start();
        ornaments.frame();
        scene.play();
        scene.render();
    }
    vfs_shutdown();
}
