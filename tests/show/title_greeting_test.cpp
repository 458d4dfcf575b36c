// The closing greeting: two centred lines where they belong, at the opacity of the
// phase they are in, then finished.
#include "demo/title_greeting.h"
#include "show_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

using show_test::FixedStep;
using show_test::Ink;
using show_test::inkIn;
using show_test::Screen;

TEST(TitleGreeting, TwoCentredLinesOnTheMiddleOfTheScreen)
{
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{800, 600}, Case{640, 480}}) {
        SCOPED_TRACE(c.width);
        Screen screen(c.width, c.height);
        ASSERT_TRUE(screen.ok());
        FixedStep step(0.5);
        TitleGreeting title;
        title.load();
        const Font& font = title.font();
        ASSERT_GT(font.textWidth(TitleGreeting::kFirstLine), 100) << "Evita.ttf was not found";
        const int lineHeight = font.lineHeight();
        EXPECT_EQ(lineHeight, 41);      // 30 pixels a character cell

        // Positions in normalised device coordinates.
        const float w1 = static_cast<float>(font.textWidth(TitleGreeting::kFirstLine));
        const float w2 = static_cast<float>(font.textWidth(TitleGreeting::kSecondLine));
        EXPECT_FLOAT_EQ(title.firstLinePosition().x, (c.width - w1) * 0.5f / c.width * 2.0f - 1.0f);
        EXPECT_FLOAT_EQ(title.firstLinePosition().y, 0.0f);
        EXPECT_FLOAT_EQ(title.secondLinePosition().x, (c.width - w2) * 0.5f / c.width * 2.0f - 1.0f);
        EXPECT_NEAR(title.secondLinePosition().y, -2.0f * lineHeight / c.height, 1e-6f);

        // Drawn at full opacity: the ink of each line sits on its baseline, centred.
        for (int i = 0; i < 7; i++)
            title.frame();
        ASSERT_EQ(title.alpha(), 1.0f);
        screen.clear(0, 0, 0);
        title.frame();
        const RgbaImage image = screen.read();
        const int baseline1 = c.height / 2, baseline2 = c.height / 2 + lineHeight;
        const Ink first = inkIn(image, 0, baseline1 - lineHeight, c.width, baseline1 + lineHeight / 3);
        const Ink second = inkIn(image, 0, baseline2 - lineHeight + lineHeight / 3, c.width, baseline2 + lineHeight / 3);
        EXPECT_NEAR(first.centreX(), c.width / 2.0, 4.0);
        EXPECT_NEAR(second.centreX(), c.width / 2.0, 4.0);
        EXPECT_NEAR(first.right - first.left, w1, 6.0);
        EXPECT_NEAR(second.right - second.left, w2, 6.0);
        EXPECT_LE(first.bottom, baseline1 + 10);      // descenders only below the baseline
        EXPECT_GE(first.bottom, baseline1 - 1);
        EXPECT_GT(first.top, baseline1 - lineHeight);
        EXPECT_GE(second.bottom, baseline2 - 1);
        EXPECT_EQ(first.brightest, 255);
        // Nothing above the first line nor below the second.
        EXPECT_EQ(inkIn(image, 0, 0, c.width, baseline1 - lineHeight).count, 0);
        EXPECT_EQ(inkIn(image, 0, baseline2 + lineHeight / 2, c.width, c.height).count, 0);
    }
}

TEST(TitleGreeting, FadesInHoldsFadesOutThenFinishes)
{
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);
    TitleGreeting title;
    title.load();

    // The opacity each frame draws with, and the brightest ink it leaves.
    std::vector<float> drawn;
    std::vector<int> brightest;
    int frames = 0;
    while (!title.isFinished() && frames < 100) {
        drawn.push_back(title.alpha());
        screen.clear(0, 0, 0);
        title.frame();
        // The upper part of the first line: the lines' script letters overlap.
        brightest.push_back(inkIn(screen.read(), 0, 120 - 41, 320, 114, 0).brightest);
        frames++;
    }
    ASSERT_TRUE(title.isFinished());

    // 0.4 a second up (reaching 1 with the frame at 2.5 s), held for 2 s from the
    // last frame below 1, 0.4 a second down, and finished one frame after alpha 0.
    const float expected[] = {0.0f, 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f,
                              1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    const int fadeSteps = static_cast<int>(sizeof expected / sizeof expected[0]);
    ASSERT_GE(static_cast<int>(drawn.size()), fadeSteps + 1);
    for (int i = 0; i < fadeSteps; i++)
        EXPECT_NEAR(drawn[i], expected[i], 1e-5f) << "frame " << i;
    for (size_t i = fadeSteps; i < drawn.size(); i++)
        EXPECT_LE(drawn[i], 1e-5f) << "frame " << i;
    EXPECT_LE(drawn.size(), static_cast<size_t>(fadeSteps + 2));

    // The ink follows the opacity the frame drew with.
    for (size_t i = 0; i < drawn.size(); i++) {
        const float a = drawn[i] < 0.0f ? 0.0f : drawn[i];
        if (a <= 0.0f)
            EXPECT_EQ(brightest[i], 0) << "frame " << i;
        else
            EXPECT_NEAR(brightest[i], a * 255.0f, 2.0f) << "frame " << i;
    }

    // Finished: nothing more is drawn.
    screen.clear(0, 0, 0);
    title.frame();
    EXPECT_EQ(inkIn(screen.read(), 0).count, 0);
}

TEST(TitleGreeting, FadesOverAdditiveBlendingLeftBehind)
{
    // The halo pass may leave additive factors; the greeting still fades.
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);
    TitleGreeting title;
    title.load();
    for (int i = 0; i < 3; i++)
        title.frame();
    const float alpha = title.alpha();
    ASSERT_GT(alpha, 0.0f);
    ASSERT_LT(alpha, 1.0f);
    screen.clear(0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    title.frame();
    EXPECT_NEAR(inkIn(screen.read(), 0, 120 - 41, 320, 114, 0).brightest, alpha * 255.0f, 2.0f);
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_ONE);
}

TEST(TitleGreeting, WithoutItsFileAnInstalledFaceReads)
{
    // Neither the working directory nor the test program's folder holds "Evita.ttf".
    testing_support::ScratchDir elsewhere;
    show_test::WorkingDirectory cd(elsewhere.path());
    Screen screen(320, 240);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);
    TitleGreeting title;
    title.load();
    EXPECT_TRUE(title.font().fontFile().empty());
    EXPECT_GT(title.font().textWidth(TitleGreeting::kFirstLine), 100);
    for (int i = 0; i < 7; i++)
        title.frame();
    screen.clear(0, 0, 0);
    title.frame();
    const Ink ink = inkIn(screen.read(), 100);
    EXPECT_GT(ink.count, 200);
    EXPECT_NEAR(ink.centreX(), 160.0, 4.0);
}
