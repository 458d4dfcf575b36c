// 2D overlays give back every piece of GL state they change: the overlay scope on its
// own and nested, a line of text, the console opening, open, closing and with its
// reference axes.
#include "engine/core/time_source.h"
#include "engine/platform/console.h"
#include "engine/platform/font.h"
#include "engine/platform/overlay_scope.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "support/gl_state.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing_support::glStateChangedBy;
using testing_support::setUnusualGlState;

namespace {

// Gives each test a new 320 by 240 viewport, and with it a GL context, closed again in TearDown.
class OverlayState : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(viewport_.create(320, 240, 32, false, true));
        // A fixed step keeps the console's opening and closing independent of the speed of the
        // machine: 30 frames of 0.05 come to 1.5.
        TimeSource::setFixedStep(0.05);
    }
    void TearDown() override
    {
        // The step is set through a static call and would outlast the fixture, so it goes back to
        // 0.0 for whatever test runs next.
        TimeSource::setFixedStep(0.0);
        viewport_.close();
    }

    Viewport viewport_{"overlay state test"};
};

// Draws one triangle, the lower right half of the -1 to 1 square under identity matrices, so that
// the scopes are tried with real drawing as well as state changes.
void quad()
{
    glBegin(GL_TRIANGLES);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glEnd();
}

}  // namespace

TEST_F(OverlayState, ScopesRestoreWhatTheySetUp)
{
    const struct {
        const char* name;
        unsigned setup;
    } cases[] = {
        {"panel", OverlayScope::kPanel},
        {"text", OverlayScope::kText},
        {"blended, untextured", OverlayScope::kNoTexture | OverlayScope::kBlend},
        {"nothing", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty string means that no difference was found; otherwise the text shows up in the
        // failure message.
        EXPECT_EQ(glStateChangedBy([&] {
                      // What every scope saves (the enables, the colour, the raster
                      // position) and what the setup says it saves.
                      const OverlayScope scope(c.setup);
                      glColor4f(1, 0, 0, 1);
                      glRasterPos2f(0, 0);
                      glEnable(GL_FOG);
                      // The list base is touched just when the setup asks for it to be saved.
                      // Changing it under another setup would leak out of the scope and fail the
                      // case.
                      if (c.setup & OverlayScope::kListBase)
                          glListBase(5);
                      // The same condition for the blend function: a scope without kBlend makes no
                      // promise to restore it.
                      if (c.setup & OverlayScope::kBlend)
                          glBlendFunc(GL_ONE, GL_ZERO);
                      quad();
                  }),
                  "");
    }
    // Nested, as the console's panel holds its lines of text.
    EXPECT_EQ(glStateChangedBy([] {
                  // The two scopes end in reverse order: text first gives back the panel's state,
                  // then panel gives back the caller's. Both live to the end of the lambda, so the
                  // second triangle is drawn with the two in force.
                  const OverlayScope panel(OverlayScope::kPanel);
                  quad();
                  const OverlayScope text(OverlayScope::kText);
                  quad();
              }),
              "");
}

TEST_F(OverlayState, SetsUpWhatItPromises)
{
    // Starting from GL's defaults would prove little, since lighting, culling and the depth test
    // are off there anyway.
    setUnusualGlState();
    {
        const OverlayScope scope(OverlayScope::kPanel);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        GLint source = 0, destination = 0;
        glGetIntegerv(GL_BLEND_SRC, &source);
        glGetIntegerv(GL_BLEND_DST, &destination);
        EXPECT_EQ(source, GL_SRC_ALPHA);
        EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
        float modelview[16], projection[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        for (int i = 0; i < 16; i++) {
            // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so this compares with
            // the identity.
            EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f);
            EXPECT_EQ(projection[i], i % 5 == 0 ? 1.0f : 0.0f);
        }
    }
    {
        const OverlayScope scope(OverlayScope::kText);
        // Texturing and the depth test are on from the unusual state set at the start, so this
        // also shows that the panel scope above gave them back.
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));    // text leaves texturing to its callers
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        float projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        // Element 14 is the z translation of a column-major matrix: a point at z = 0 comes out at
        // -1, the near end of clip space.
        EXPECT_EQ(projection[14], -1.0f);           // z = 0 at the front of the depth range
    }
}

TEST_F(OverlayState, TextAndConsoleLeaveTheStateAsTheyFoundIt)
{
    Font font;
    ASSERT_TRUE(font.create(nullptr, "Arial", 14, 0, 0.0f));
    const float white[4] = {1, 1, 1, 1};
    EXPECT_EQ(glStateChangedBy([&] { font.drawText(-0.9f, 0.5f, white, "Kelvane"); }), "");
    // The pen starts right of and below the visible -1 to 1 range. Nothing can be seen, but the
    // state must come back all the same.
    EXPECT_EQ(glStateChangedBy([&] { font.drawText(1.5f, -2.0f, white, "off the screen"); }), "");

    Console& console = viewport_.console();
    console.print("a line of output");
    // The stages run in this order on one console, each starting from where the last one left it:
    // the first Tab opens it and the second closes it. Moving a row changes what the later ones
    // test.
    const struct {
        const char* name;
        std::function<void()> before;
    } stages[] = {
        {"opening", [&] { viewport_.handleMessage(WM_KEYDOWN, VK_TAB, 0); }},
        {"open", [&] {
             for (int i = 0; i < 30; i++)
                 console.frame();
         }},
        {"closing", [&] { viewport_.handleMessage(WM_KEYDOWN, VK_TAB, 0); }},
        {"closed", [&] {
             for (int i = 0; i < 30; i++)
                 console.frame();
         }},
        {"closed, with the reference axes", [&] { console.setShowAxes(true); }},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.name);
        // Runs outside the measured call, so the comparison covers a single console frame in the
        // state this step has reached.
        stage.before();
        EXPECT_EQ(glStateChangedBy([&] { console.frame(); }), "");
    }
    console.setShowAxes(false);
}
