// The fade overlay: black at its opacity over whatever was drawn, the opacity moving
// 0.2 a second, drawn with the value the previous frame reached.
#include "demo/fade_overlay.h"
#include "show_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>

using show_test::FixedStep;
using show_test::Screen;

namespace {

// The picture under the overlay: a known colour.
constexpr float kR = 0.8f, kG = 0.6f, kB = 0.4f;

void expectDarkened(const RgbaImage& image, float alpha)
{
    const uint8_t* p = image.at(image.width / 2, image.height / 2);
    const uint8_t* corner = image.at(0, 0);
    const float keep = 1.0f - alpha;
    for (const uint8_t* q : {p, corner}) {
        EXPECT_NEAR(q[0], kR * keep * 255.0f, 1.5f) << "alpha " << alpha;
        EXPECT_NEAR(q[1], kG * keep * 255.0f, 1.5f) << "alpha " << alpha;
        EXPECT_NEAR(q[2], kB * keep * 255.0f, 1.5f) << "alpha " << alpha;
    }
}

}  // namespace

TEST(FadeOverlay, BlackAtItsOpacityOverThePicture)
{
    Screen screen(160, 120);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);

    struct Case {
        const char* name;
        bool fadeIn;
        float drawn[4];             // opacities of the first four frames
    };
    const Case cases[] = {
        {"fade in", true, {1.0f, 0.9f, 0.8f, 0.7f}},
        {"fade out", false, {0.0f, 0.1f, 0.2f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FadeOverlay fade;
        if (c.fadeIn)
            fade.setFadeIn();
        else
            fade.setFadeOut();
        fade.start();
        for (float alpha : c.drawn) {
            screen.clear(kR, kG, kB);
            fade.frame();
            expectDarkened(screen.read(), alpha);
        }
    }
}

TEST(FadeOverlay, FinishesAtItsEndValueAndKeepsDrawingIt)
{
    Screen screen(64, 48);
    ASSERT_TRUE(screen.ok());
    FixedStep step(0.5);

    FadeOverlay in, out;
    in.setFadeIn();
    out.setFadeOut();
    in.start();
    out.start();
    int frames = 0;
    while (!in.isFinished() && frames < 100) {
        in.frame();
        out.frame();
        frames++;
        EXPECT_EQ(out.isFinished(), in.isFinished()) << "frame " << frames;
    }
    EXPECT_EQ(frames, 10);          // 5 s of 0.5 s frames
    EXPECT_EQ(in.alpha(), 0.0f);
    EXPECT_EQ(out.alpha(), 1.0f);

    // Finished, the fade-out still covers the picture every time it is drawn.
    for (int i = 0; i < 3; i++) {
        screen.clear(kR, kG, kB);
        out.frame();
        expectDarkened(screen.read(), 1.0f);
    }
}

TEST(FadeOverlay, RestoresTheStateItChanges)
{
    Screen screen(64, 48);
    ASSERT_TRUE(screen.ok());
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3.0f, 0.0f, 0.0f);

    FadeOverlay fade;
    fade.start();
    fade.frame();

    GLint source = 0, destination = 0, mode = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float modelview[16], projection[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glMatrixMode(GL_PROJECTION);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    EXPECT_FLOAT_EQ(modelview[12], 3.0f);
    EXPECT_FLOAT_EQ(projection[0], 2.0f);
}
