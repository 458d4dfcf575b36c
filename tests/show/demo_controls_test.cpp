// The Demo's debug controls: keys and mouse reach it only with --explore, never while
// the console is open, and each does what its row of the table says.
#include "demo/demo.h"
#include "engine/platform/viewport.h"
#include "engine/platform/virtual_keys.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "show_fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using show_test::DataFolder;
using show_test::FixedStep;

namespace {

class DemoControls : public ::testing::Test {
protected:
    void start(bool explore)
    {
        exploreChoice = explore;
        fullscreenChoice = false;
        highResolutionChoice = false;
        quitFlag = false;
        demo = std::make_unique<Demo>();
        ASSERT_TRUE(demo->loadStep(0));
        ASSERT_FALSE(demo->hasError()) << demo->errorText();
        demo->start();
        demo->frame();
    }
    void TearDown() override
    {
        if (demo) {
            demo->stop();
            demo.reset();
        }
        exploreChoice = false;
        quitFlag = false;
    }
    void key(uint32_t code)
    {
        demo->viewport->handleMessage(WM_KEYDOWN, code, 1);
        demo->viewport->handleMessage(WM_KEYUP, code, kKeyWasDown | kKeyReleased | 1);
    }

    DataFolder data{show_test::fixtureData()};
    FixedStep step{0.04};
    std::unique_ptr<Demo> demo;
};

}  // namespace

TEST_F(DemoControls, KeysToggleTheAids)
{
    start(true);
    Demo& d = *demo;
    struct Case {
        const char* name;
        uint32_t key;
        std::function<bool()> state;    // the state the key toggles
    };
    const Case cases[] = {
        {"C snowfall", 'C', [&] { return d.snowfallActive && d.snowfalls[2].flake(0)->isShown(); }},
        {"G time display", 'G', [&] { return d.showTime; }},
        {"F frame rate", 'F', [&] { return d.viewport->showFps(); }},
        {"T credits", 'T', [&] { return d.scrollerActive; }},
        {"K dynamic lighting", 'K', [&] { return d.scene->hasFlags(Mesh::kDynamicLighting); }},
        {"L lightmapping", 'L', [&] { return d.scene->hasFlags(Mesh::kLightmapping); }},
        {"P scene playing", 'P', [&] { return d.scene->isPlaying(); }},
        {"M wireframe", 'M', [&] {
             GLint mode[2] = {};
             glGetIntegerv(GL_POLYGON_MODE, mode);
             return d.wireframe && mode[0] == GL_LINE;
         }},
        {"N fog", 'N', [&] { return glIsEnabled(GL_FOG) == GL_TRUE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool before = c.state();
        key(c.key);
        EXPECT_NE(c.state(), before);
        d.frame();
        key(c.key);
        EXPECT_EQ(c.state(), before);
        d.frame();
    }

    // The auto-repeat of a held key toggles nothing more.
    const bool snow = d.snowfallActive;
    d.viewport->handleMessage(WM_KEYDOWN, 'C', 1);
    d.viewport->handleMessage(WM_KEYDOWN, 'C', kKeyWasDown | 1);
    EXPECT_NE(d.snowfallActive, snow);

    // B and D brighten and darken the scene's ambient light, within 0 … 1.
    const float ambient = d.scene->ambient().r;
    key('B');
    EXPECT_NEAR(d.scene->ambient().r, std::fmin(1.0f, ambient + 0.01f), 1e-6f);
    for (int i = 0; i < 200; i++)
        key('D');
    EXPECT_EQ(d.scene->ambient().r, 0.0f);

    // A and Q dolly while held; S levels the camera over the following frames.
    Camera* camera = d.scene->activeCamera();
    ASSERT_NE(camera, nullptr);
    d.viewport->handleMessage(WM_KEYDOWN, 'Q', 1);
    EXPECT_EQ(d.dollySpeed, 5.0f);
    const Vector3 eye = camera->eye();
    d.frame();
    EXPECT_NEAR((camera->eye() - eye).length(), 5.0f, 1e-3f);
    d.viewport->handleMessage(WM_KEYUP, 'A', kKeyWasDown | kKeyReleased | 1);
    EXPECT_EQ(d.dollySpeed, 5.0f);          // A let go: not A's speed, so it stays
    d.viewport->handleMessage(WM_KEYUP, 'Q', kKeyWasDown | kKeyReleased | 1);
    EXPECT_EQ(d.dollySpeed, 0.0f);

    camera->setUp(Vector3(0.3f, 0.0f, 1.0f));
    key('S');
    EXPECT_TRUE(d.levelCamera);
    int frames = 0;
    while (d.levelCamera && frames < 200) {
        d.frame();
        frames++;
    }
    EXPECT_FALSE(d.levelCamera);
    const Vector3 up = camera->up();
    EXPECT_LT(std::acos(up.z / up.length()), 0.01f);
    EXPECT_GT(frames, 10);
}

TEST_F(DemoControls, MouseDragTurnsTheCamera)
{
    start(true);
    Demo& d = *demo;
    Camera* camera = d.scene->activeCamera();
    ASSERT_NE(camera, nullptr);
    const Vector3 target = camera->target();
    d.viewport->handleMessage(WM_MOUSEMOVE, 0, makeLParam(100, 100));
    d.viewport->handleMessage(WM_MOUSEMOVE, 0, makeLParam(140, 100));
    EXPECT_EQ(camera->target(), target);            // not dragging: nothing
    d.viewport->handleMessage(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(140, 100));
    EXPECT_TRUE(d.mouseDrag);
    EXPECT_EQ(d.savedCameraPosition, camera->eye());
    d.viewport->handleMessage(WM_MOUSEMOVE, MK_RBUTTON, makeLParam(180, 100));
    EXPECT_NE(camera->target(), target);
    d.viewport->handleMessage(WM_RBUTTONUP, 0, makeLParam(180, 100));
    EXPECT_FALSE(d.mouseDrag);
}

TEST_F(DemoControls, OnlyWithExploreAndNotWhileTheConsoleIsOpen)
{
    start(false);
    key('C');
    key('G');
    EXPECT_FALSE(demo->snowfallActive);
    EXPECT_FALSE(demo->showTime);
    demo->stop();
    demo.reset();

    start(true);
    key(VK_TAB);                            // the console opens and takes the keyboard
    ASSERT_TRUE(demo->viewport->console().isVisible());
    key('C');
    EXPECT_FALSE(demo->snowfallActive);
    key(VK_TAB);
    key('C');
    EXPECT_TRUE(demo->snowfallActive);
    // Escape still ends the program with the console closed.
    key(VK_ESCAPE);
    NativeWindow::pumpMessages();
    EXPECT_TRUE(demo->viewport->isQuitRequested());
}
