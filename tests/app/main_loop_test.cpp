/*
 * Runs runMainLoop against a scripted application that records each callback as a string, then
 * compares that record, the return code and the text handed to showError. The fake moves its own
 * clock half a second per frame, so times are exact and no test depends on real time. A run ends
 * through the shared quitFlag, a load error or the quitNow predicate. The fixture clears quitFlag
 * before and after each test because it lives outside the application object.
 */
#include "app/main_loop.h"
#include "demo/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct FakeApp : Application {
    bool loadStep(int step) override
    {
        calls.push_back("load " + std::to_string(step));
        if (step == errorAtLoadStep)
            setError("boom");
        // Steps count from zero: with loadSteps 3, steps 0 and 1 return false and step 2 reports
        // the end of loading.
        return step >= loadSteps - 1;
    }
    void start() override { calls.push_back("start"); }
    void frame() override
    {
        calls.push_back("frame");
        clockValue += 0.5f;
        // The counter is raised before the comparison, so the default of -1 is never reached and
        // such a run must end by an error or by quitNow.
        if (++frames == quitAfterFrames)
            quitFlag = true;
    }
    void stop() override { calls.push_back("stop"); }
    void unload() override { calls.push_back("unload"); }
    Viewport* mainViewport() const override { return nullptr; }
    float clock() const override { return clockValue; }
    void seek(float seconds) override
    {
        calls.push_back("seek " + std::to_string(seconds));
        clockValue = seconds;
    }

    int loadSteps = 1;
    int errorAtLoadStep = -1;
    int quitAfterFrames = -1;
    int frames = 0;
    float clockValue = 0;
    std::vector<std::string> calls;
};

LoopOptions quietOptions(std::string* shown)
{
    LoopOptions o;
    o.pumpMessages = [] {};
    // Writes through the caller's pointer, so that string must outlive the run.
    o.showError = [shown](const char* text) { *shown = text; };
    o.sleep = false;
    return o;
}

class MainLoop : public ::testing::Test {
protected:
    void SetUp() override { quitFlag = false; }
    void TearDown() override { quitFlag = false; }
};

}  // namespace

TEST_F(MainLoop, LoadsInStepsThenStartsOnceThenFrames)
{
    FakeApp app;
    app.loadSteps = 3;
    app.quitAfterFrames = 2;
    std::string shown;
    EXPECT_EQ(runMainLoop(app, quietOptions(&shown)), 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"load 0", "load 1", "load 2", "start", "frame", "frame", "stop",
                                                   "unload"}));
    EXPECT_TRUE(shown.empty());
}

TEST_F(MainLoop, AnErrorEndsWithMinusOneAndTheText)
{
    FakeApp app;
    app.loadSteps = 3;
    app.errorAtLoadStep = 1;
    std::string shown;
    EXPECT_EQ(runMainLoop(app, quietOptions(&shown)), -1);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"load 0", "load 1", "stop", "unload"}));
    EXPECT_EQ(shown, "boom");
}

TEST_F(MainLoop, QuitAtEndsAfterTheFrameThatReachesTheTime)
{
    FakeApp app;
    std::string shown;
    LoopOptions o = quietOptions(&shown);
    // The clock reads 0.5 after the first frame and 1.0 after the second, so the predicate first
    // holds after two frames.
    o.quitNow = [](Application& a) { return a.clock() >= 1.0f; };
    EXPECT_EQ(runMainLoop(app, o), 0);
    EXPECT_EQ(app.frames, 2);
}

// --start-at seeks once, right after start and before the first frame; a recording
// hears of each frame before it is presented.
TEST_F(MainLoop, StartAtSeeksBeforeTheFirstFrame)
{
    FakeApp app;
    app.quitAfterFrames = 2;
    std::string shown;
    LoopOptions o = quietOptions(&shown);
    o.startAt = 12.5f;
    std::vector<float> framed;
    // The hook writes into the same list as the application, which puts its place between the
    // frames under test too.
    o.onFrame = [&framed, &app](Application& a) {
        framed.push_back(a.clock());
        app.calls.push_back("framed");
    };
    EXPECT_EQ(runMainLoop(app, o), 0);
    EXPECT_EQ(app.calls, (std::vector<std::string>{"load 0", "start", "seek 12.500000", "frame", "framed", "frame",
                                                   "framed", "stop", "unload"}));
    EXPECT_EQ(framed, (std::vector<float>{13.0f, 13.5f}));

    FakeApp fromZero;
    fromZero.quitAfterFrames = 1;
    EXPECT_EQ(runMainLoop(fromZero, quietOptions(&shown)), 0);
    EXPECT_EQ(std::count(fromZero.calls.begin(), fromZero.calls.end(), "seek 0.000000"), 0) << "no seek without a start time";
}
