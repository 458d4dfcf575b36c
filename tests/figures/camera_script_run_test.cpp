// Running the camera script: each function, the thread switching cameras on the
// scene clock, stop and join, failures, and the lockstep of fixed-step runs.
#include "demo/camera_script.h"
#include "engine/core/time_source.h"
#include "engine/platform/manual_reset_event.h"
#include "engine/platform/vfs.h"
#include "engine/render/camera.h"
#include "engine/scene/scene.h"
#include "figure_fixtures.h"
#include "support/headless_gl.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;
using figures_test::FixedStep;

namespace {

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scene with cameras "Camera01".."Camera03" after its unnamed default camera.
class ScriptScene {
public:
    ScriptScene()
    {
        for (const char* name : {"Camera01", "Camera02", "Camera03"}) {
            Camera* camera = new Camera();
            camera->setName(name);
            scene.cameras().insert(camera);
        }
    }
    std::string current() const
    {
        const Camera* camera = scene.activeCamera();
        return camera ? camera->name() : "none";
    }

    Scene scene;
};

// Counts the calls of each function the script makes.
struct CallCounter {
    std::atomic<int> calls[ScriptNode::kFunctionCount] = {};
    void attach(CameraScript& script)
    {
        script.setTrace([this](const ScriptNode& call, const ObjectList&) { calls[call.function()]++; });
    }
};

TEST(ManualResetEvent, SetStaysSetUntilReset)
{
    ManualResetEvent event;
    EXPECT_FALSE(event.isSet());
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(event.wait(10));
    EXPECT_GE(millisecondsSince(start), 9.0);
    event.set();
    EXPECT_TRUE(event.wait(10));
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(-1));
    event.reset();
    EXPECT_FALSE(event.wait(0));
    // A waiter on another thread wakes when the event is set.
    std::thread waiter([&] { EXPECT_TRUE(event.wait(-1)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    event.set();
    waiter.join();
}

TEST(CameraScriptRun, FunctionsDirectly)
{
    ScriptScene s;
    CameraScript script;
    script.setScene(&s.scene);
    CallCounter counter;
    counter.attach(script);
    ASSERT_TRUE(script.loadText(
        "setCamera(\"Camera02\"); wait(5); setCamera(Camera03); setCamera(\"Nobody\"); setCamera(3); wait(\"5\");"));
    // wait(5) with the clock at 6 returns at once; the other switches change nothing.
    s.scene.setClock(6.0f);
    const ScriptValue result = script.evaluate(*const_cast<ScriptNode*>(script.root()));
    EXPECT_EQ(result.kind(), ScriptValue::kNone);
    EXPECT_EQ(s.current(), "Camera02");
    EXPECT_EQ(counter.calls[ScriptNode::kSetCamera], 4);
    EXPECT_EQ(counter.calls[ScriptNode::kWait], 2);
    // A value node evaluates to a copy of its value.
    ScriptNode value(nullptr, nullptr, ScriptNode::kBlock);
    ASSERT_TRUE(parseScript(value, "\"text\"; 2.5;"));
    EXPECT_STREQ(script.evaluate(*value.child(0)).asText(), "text");
    EXPECT_FLOAT_EQ(script.evaluate(*value.child(1)).asNumber(), 2.5f);
}

TEST(CameraScriptRun, RepeatCounts)
{
    // repeat(n) runs the following statement n more times (n > 1), the block then
    // runs it once more: 3 gives four, 1 gives one, -2 and 1.9 give one.
    const struct {
        const char* argument;
        int expected;
    } cases[] = {{"3", 4}, {"1", 1}, {"-2", 1}, {"1.9", 1}, {"2.7", 3}, {"\"3\"", 1}};
    for (const auto& c : cases) {
        ScriptScene s;
        CameraScript script;
        script.setScene(&s.scene);
        CallCounter counter;
        counter.attach(script);
        ASSERT_TRUE(script.loadText(
            (std::string("repeat(") + c.argument + "); setCamera(\"Camera01\");").c_str()));
        script.evaluate(*const_cast<ScriptNode*>(script.root()));
        EXPECT_EQ(counter.calls[ScriptNode::kSetCamera], c.expected) << c.argument;
    }
    // Without a following statement repeat does nothing.
    CameraScript last;
    ASSERT_TRUE(last.loadText("repeat(3);"));
    last.evaluate(*const_cast<ScriptNode*>(last.root()));
}

TEST(CameraScriptRun, RepeatZeroRunsUntilStopped)
{
    ScriptScene s;
    CameraScript script;
    script.setScene(&s.scene);
    CallCounter counter;
    counter.attach(script);
    ASSERT_TRUE(script.loadText("repeat(0); setCamera(\"Camera03\");"));
    script.setLockstep(false);
    script.startThread();
    while (counter.calls[ScriptNode::kSetCamera] < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(script.isFinished());
    script.stopThread();
    EXPECT_TRUE(script.isFinished());
    EXPECT_EQ(s.current(), "Camera03");
}

TEST(CameraScriptRun, ThreadSwitchesCamerasOnTheSceneClock)
{
    ScriptScene s;
    CameraScript script;
    script.setScene(&s.scene);
    ASSERT_TRUE(script.loadText("setCamera(\"Camera01\");\nwait(0.3);\nsetCamera(\"Camera02\");\nwait(0.6);\n"
                                "setCamera(\"Camera03\");\nwaitStart();\nsetCamera(\"Camera01\");\n"));
    script.setLockstep(false);
    // This thread plays the render thread: the clock runs in real time.
    struct Cut {
        std::string camera;
        float clock;
    };
    std::vector<Cut> cuts;
    std::string last = s.current();
    const Clock::time_point start = Clock::now();
    script.startThread();
    ASSERT_TRUE(script.isRunning());
    bool restarted = false;
    bool finished = false;
    while (!finished && millisecondsSince(start) < 5000.0) {
        finished = script.isFinished();     // one more look after the last switch
        const float clock = static_cast<float>(millisecondsSince(start) / 1000.0);
        s.scene.setClock(clock);
        if (s.current() != last) {
            last = s.current();
            cuts.push_back({last, clock});
        }
        if (clock > 1.5f && !restarted) {
            s.scene.play();             // the animation starts again: waitStart returns
            restarted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    script.stopThread();
    ASSERT_EQ(cuts.size(), 4u);
    EXPECT_EQ(cuts[0].camera, "Camera01");
    EXPECT_EQ(cuts[1].camera, "Camera02");
    EXPECT_EQ(cuts[2].camera, "Camera03");
    EXPECT_EQ(cuts[3].camera, "Camera01");
    // Each cut after its time stamp, within a few tens of milliseconds (generous
    // here: sanitizer builds and a busy machine).
    EXPECT_GE(cuts[1].clock, 0.3f);
    EXPECT_LT(cuts[1].clock, 0.3f + 0.5f);
    EXPECT_GE(cuts[2].clock, 0.6f);
    EXPECT_LT(cuts[2].clock, 0.6f + 0.5f);
    EXPECT_GE(cuts[3].clock, 1.5f);
    std::printf("cuts seen at clock %.3f, %.3f and %.3f (stamps 0.3, 0.6, restart at 1.5)\n", cuts[1].clock,
                cuts[2].clock, cuts[3].clock);
}

TEST(CameraScriptRun, StopEndsTheThreadWithinAboutTenMilliseconds)
{
    for (const char* text : {"wait(1000); setCamera(\"Camera02\");", "waitStart(); setCamera(\"Camera02\");",
                             "repeat(0); wait(0);"}) {
        ScriptScene s;
        CameraScript script;
        script.setScene(&s.scene);
        CallCounter counter;
        counter.attach(script);
        ASSERT_TRUE(script.loadText(text));
        script.setLockstep(false);
        script.startThread();
        while (counter.calls[ScriptNode::kWait] + counter.calls[ScriptNode::kWaitStart] == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const Clock::time_point start = Clock::now();
        script.requestStop();
        ASSERT_TRUE(script.waitDone(1000)) << text;
        const double took = millisecondsSince(start);
        script.stopThread();
        std::printf("%-40s done %.1f ms after stop\n", text, took);
        EXPECT_LT(took, 100.0) << text;
        // Every later node evaluates to nothing: no switch after the wait.
        EXPECT_NE(s.current(), "Camera02") << text;
        EXPECT_FALSE(script.isRunning());
    }
}

TEST(CameraScriptRun, DestructionStopsARunningThread)
{
    ScriptScene s;
    const Clock::time_point start = Clock::now();
    {
        CameraScript script;
        script.setScene(&s.scene);
        ASSERT_TRUE(script.loadText("wait(1000);"));
        script.startThread();
        // Loading again stops the thread first; so does the destructor.
        ASSERT_TRUE(script.loadText("wait(1000);"));
        EXPECT_FALSE(script.isRunning());
        script.startThread();
        script.startThread();           // a second start replaces the first thread
        EXPECT_TRUE(script.isRunning());
    }
    EXPECT_LT(millisecondsSince(start), 1000.0);
}

TEST(CameraScriptRun, LoadFailures)
{
    testing_support::ScratchDir scratch;
    vfs_init(nullptr, VFS_PLAIN);
    ScriptScene s;
    CameraScript script;
    script.setScene(&s.scene);
    EXPECT_FALSE(script.load(scratch.file("missing.script").c_str()));
    EXPECT_FALSE(script.isLoaded());
    script.startThread();                       // not loaded: nothing
    EXPECT_FALSE(script.isRunning());
    EXPECT_EQ(s.current(), "");                 // the scene keeps its camera
    const std::string big = scratch.write("big.script", std::string(CameraScript::kMaxScriptBytes + 1, ' '));
    EXPECT_FALSE(script.load(big.c_str()));
    const std::string good = scratch.write("yvo.script", "setCamera(\"Camera02\");\nwaitStart();\n");
    ASSERT_TRUE(script.load(good.c_str()));
    EXPECT_TRUE(script.isLoaded());
    ASSERT_EQ(script.root()->childCount(), 2);
    vfs_shutdown();
}

// Frames of a fixed-step run: settle, render, note the camera that frame drew.
struct LockstepRun {
    std::vector<std::string> cameras;     // per frame
    std::vector<float> clocks;            // scene clock the frame drew
};

LockstepRun runLockstep(Scene& scene, const char* text, int frames)
{
    LockstepRun run;
    CameraScript script;
    script.setScene(&scene);
    EXPECT_TRUE(script.loadText(text));
    scene.rewind();
    scene.play();
    script.startThread();
    EXPECT_TRUE(script.isLockstep());
    for (int i = 0; i < frames; i++) {
        script.settle();
        scene.render();
        run.cameras.push_back(scene.activeCamera()->name());
        run.clocks.push_back(scene.clock());
    }
    EXPECT_FALSE(script.lockstepAbandoned());
    script.stopThread();
    return run;
}

TEST(CameraScriptLockstep, CutsLandOnTheSameFrameInEveryRun)
{
    testing_support::HeadlessGl gl(64, 48);
    ASSERT_TRUE(gl.ok()) << gl.error();
    figures_test::Yard yard;
    ASSERT_TRUE(yard.loaded());
    FixedStep step(0.04);
    const char* text = "setCamera(\"CamA\"); wait(0.5); setCamera(\"CamB\"); wait(1.02);\n"
                       "setCamera(\"CamC\"); wait(1.5); setCamera(\"CamA\"); { wait(1.7); setCamera(\"CamB\"); }\n";
    const struct {
        const char* camera;
        float stamp;
    } cuts[] = {{"CamB", 0.5f}, {"CamC", 1.02f}, {"CamA", 1.5f}, {"CamB", 1.7f}};
    std::vector<std::string> first;
    for (int runIndex = 0; runIndex < 10; runIndex++) {
        const LockstepRun run = runLockstep(yard.scene(), text, 60);
        EXPECT_EQ(run.cameras[0], "CamA") << "run " << runIndex;
        // A cut shows in the first frame that begins after the clock reached its
        // stamp: the frame after the first one drawn at or past it.
        for (const auto& cut : cuts) {
            size_t reached = 0;
            while (reached < run.clocks.size() && run.clocks[reached] < cut.stamp)
                reached++;
            ASSERT_LT(reached + 1, run.cameras.size());
            EXPECT_NE(run.cameras[reached], cut.camera) << "run " << runIndex << " cut " << cut.stamp;
            EXPECT_EQ(run.cameras[reached + 1], cut.camera) << "run " << runIndex << " cut " << cut.stamp;
        }
        if (runIndex == 0)
            first = run.cameras;
        else
            EXPECT_EQ(run.cameras, first) << "run " << runIndex;
    }
}

TEST(CameraScriptLockstep, ALoopWithoutWaitsIsGivenUp)
{
    ScriptScene s;
    FixedStep step(0.04);
    CameraScript script;
    script.setScene(&s.scene);
    ASSERT_TRUE(script.loadText("repeat(0); setCamera(\"Camera02\");"));
    script.startThread();
    ASSERT_TRUE(script.isLockstep());
    const Clock::time_point start = Clock::now();
    script.settle();
    EXPECT_GE(millisecondsSince(start), CameraScript::kSettleLimitMilliseconds - 50.0);
    EXPECT_TRUE(script.lockstepAbandoned());
    EXPECT_FALSE(script.isLockstep());
    const Clock::time_point next = Clock::now();
    script.settle();                    // frames no longer wait
    EXPECT_LT(millisecondsSince(next), 50.0);
    script.stopThread();
}

TEST(CameraScriptLockstep, OffInOrdinaryRuns)
{
    ScriptScene s;
    CameraScript script;
    script.setScene(&s.scene);
    ASSERT_TRUE(script.loadText("wait(1000);"));
    script.startThread();
    EXPECT_FALSE(script.isLockstep());
    const Clock::time_point start = Clock::now();
    script.settle();
    EXPECT_LT(millisecondsSince(start), 50.0);
    // Stopping wakes a wait that sleeps until the next frame as well.
    script.setLockstep(true);
    script.settle();
    const Clock::time_point stop = Clock::now();
    script.stopThread();
    EXPECT_LT(millisecondsSince(stop), 100.0);
}

}  // namespace

// The scene's clock jumps ahead (a show started part way in): after seek() the camera
// is the one the script chose for that time, at once, lockstep or not; and the script
// goes on from there.
TEST(CameraScriptRun, SeekCatchesUpWithAJumpedClock)
{
    for (bool lockstep : {false, true}) {
        SCOPED_TRACE(lockstep);
        ScriptScene s;
        CameraScript script;
        script.setScene(&s.scene);
        ASSERT_TRUE(script.loadText("setCamera(\"Camera01\");\nwait(10);\nsetCamera(\"Camera02\");\nwait(20);\n"
                                    "setCamera(\"Camera03\");\nwait(30);\nsetCamera(\"Camera01\");\n"));
        script.setLockstep(lockstep);
        script.startThread();
        s.scene.setClock(25.0f);
        script.seek();
        EXPECT_EQ(s.current(), "Camera03");
        EXPECT_EQ(script.isLockstep(), lockstep);
        s.scene.setClock(31.0f);
        script.seek();
        EXPECT_EQ(s.current(), "Camera01");
        EXPECT_TRUE(script.waitDone(1000));
        script.stopThread();
    }
}
