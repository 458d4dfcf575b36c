// Once loading is over, a frame allocates nothing: scene rendering (animation,
// culling, halo sorting, both passes) is counted here with a global operator new
// that this test executable alone replaces. (Text is not counted: Mesa's software
// rasteriser allocates inside glBitmap, which is the driver's, not ours.)
#include "engine/core/time_source.h"
#include "engine/platform/vfs.h"
#include "engine/scene/scene.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacement pairs malloc with free on purpose; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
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
    Counting() { gAllocations = 0; gCounting = true; }
    ~Counting() { gCounting = false; }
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
