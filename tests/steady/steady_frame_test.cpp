// Once loading is over, a frame allocates nothing: scene rendering (animation,
// culling, halo sorting, both passes) and the Demo's whole frame (figures, 1004
// falling flakes, ornaments, credits, fades, greeting) are counted here with a
// global operator new that this test executable alone replaces. Only the thread that
// counts is counted: the camera script's own thread is not a frame's work, and
// neither is the GL driver's (Mesa allocates inside glBitmap and while it draws): an
// allocation made below a driver function is left out.
#include "demo/demo.h"
#include "engine/core/time_source.h"
#include "engine/platform/viewport.h"
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <cstdlib>
#include <new>

// The replacement pairs malloc with free on purpose; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAllocations{0};

// Whether a GL driver library is on the calling stack.
bool calledByDriver()
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int i = 1; i < n; i++) {
        Dl_info info;
        if (!dladdr(frames[i], &info) || !info.dli_fname)
            continue;
        const char* name = std::strrchr(info.dli_fname, '/');
        name = name ? name + 1 : info.dli_fname;
        if (std::strstr(name, "_dri.so") || std::strncmp(name, "libGL", 5) == 0 || std::strncmp(name, "libEGL", 6) == 0 ||
            std::strncmp(name, "libgallium", 10) == 0 || std::strncmp(name, "libLLVM", 7) == 0 ||
            std::strncmp(name, "libglapi", 8) == 0)
            return true;
    }
    return false;
}

}  // namespace

void* operator new(std::size_t size)
{
    if (tCounting) {
        tCounting = false;      // the stack walk may allocate itself
        if (!calledByDriver())
            gAllocations.fetch_add(1, std::memory_order_relaxed);
        tCounting = true;
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }   // pairs with the malloc above
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Counting {
public:
    Counting()
    {
        void* warm[4];
        backtrace(warm, 4);     // the unwinder loads on first use
        gAllocations = 0;
        tCounting = true;
    }
    ~Counting() { tCounting = false; }
    long count() const { return gAllocations.load(); }
};

}  // namespace

TEST(SteadyFrame, SceneRenderAndTextAllocateNothing)
{
    testing_support::HeadlessGl gl(160, 120);
    ASSERT_TRUE(gl.ok());
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    TimeSource::setFixedStep(0.02);

    struct Case { const char* fixture; };
    const Case cases[] = {{"tests/fixtures/scene/render.ase"}, {"tests/fixtures/scene/anim.ase"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Scene scene;
        ASSERT_TRUE(scene.load(testing_support::sourcePath(c.fixture).c_str())) << scene.lastError();
        scene.setLoop(true);
        scene.play();
        for (int i = 0; i < 5; i++)                 // warm-up: sort buffers reach their size
            scene.render();
        Counting counting;
        for (int i = 0; i < 200; i++) {             // 4 s of scene time, through a loop
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            scene.render();
        }
        EXPECT_EQ(counting.count(), 0);
    }

    TimeSource::setFixedStep(0);
    vfs_shutdown();
}

TEST(SteadyFrame, WholeDemoFrameAllocatesNothing)
{
    ASSERT_TRUE(vfs_init(testing_support::sourcePath("tests/fixtures/show/data").c_str(), VFS_PLAIN));
    TimeSource::setFixedStep(0.25);
    quitFlag = false;
    fullscreenChoice = false;
    highResolutionChoice = false;
    {
        Demo demo;
        ASSERT_TRUE(demo.loadStep(0));
        ASSERT_FALSE(demo.hasError()) << demo.errorText();
        demo.start();
        for (int i = 0; i < 8; i++) {           // warm-up: the first 2 s
            demo.frame();
            demo.viewport->present();
        }
        int flakes = 0;
        for (const Snowfall& snow : demo.snowfalls)
            flakes += snow.flakeCount();
        ASSERT_EQ(flakes, 1004);

        // The rest of the show: the snow from 19.5 s, the credits from 114.5 s, the
        // fade-out from 160 s, the greeting, until the Demo ends the program.
        Counting counting;
        int frames = 0;
        while (!quitFlag && frames < 1000) {
            demo.frame();
            demo.viewport->present();
            frames++;
        }
        const long allocations = counting.count();
        EXPECT_TRUE(quitFlag);
        EXPECT_GT(frames, 600);
        EXPECT_TRUE(demo.snowfallActive);
        EXPECT_TRUE(demo.scrollerActive);
        EXPECT_EQ(allocations, 0);
        demo.stop();
    }
    quitFlag = false;
    TimeSource::setFixedStep(0);
    vfs_shutdown();
}

// The same show explored: the timeline and its line drawn every frame, the data
// folder watched, frames played, paused, slower and faster, held at the end.
TEST(SteadyFrame, ExploredFramesAllocateNothing)
{
    const std::string data = testing_support::sourcePath("tests/fixtures/show/data");
    ASSERT_TRUE(vfs_init(data.c_str(), VFS_PLAIN));
    TimeSource::setFixedStep(0.25);
    quitFlag = false;
    fullscreenChoice = false;
    highResolutionChoice = false;
    exploreChoice = true;
    dataFolderChoice = data;
    {
        Demo demo;
        ASSERT_TRUE(demo.loadStep(0));
        ASSERT_FALSE(demo.hasError()) << demo.errorText();
        demo.start();
        ASSERT_TRUE(demo.isExploring());
        ASSERT_TRUE(demo.isOverlayShown());
        const auto frames = [&](int count) {
            for (int i = 0; i < count; i++) {
                demo.frame();
                demo.viewport->present();
            }
        };
        const auto counted = [&](int count) {
            Counting counting;
            frames(count);
            return counting.count();
        };
        frames(8);                              // warm-up: the first 2 s

        long allocations = counted(300);        // to 77 s, the snow falling
        demo.setPaused(true);
        allocations += counted(10);
        // Played on with a fixed step, the show seeks to its clock first (a seek is
        // no ordinary frame: it starts the camera script's thread again).
        demo.setPaused(false);
        frames(1);
        demo.setSpeedIndex(Demo::kNormalSpeed + 1);
        allocations += counted(80);             // 40 s at 2x: past the credits' start
        demo.setSpeedIndex(0);
        allocations += counted(20);
        demo.setSpeedIndex(Demo::kNormalSpeed);
        allocations += counted(260);            // to the end, and held there
        EXPECT_FALSE(quitFlag);
        EXPECT_TRUE(demo.scrollerActive);
        EXPECT_GT(demo.demoTime, 170.0f);
        EXPECT_EQ(allocations, 0);
        demo.stop();
    }
    exploreChoice = false;
    dataFolderChoice.clear();
    quitFlag = false;
    TimeSource::setFixedStep(0);
    vfs_shutdown();
}
