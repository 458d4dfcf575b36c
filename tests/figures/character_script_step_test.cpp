// The script step: commands at their figure time, file order over time order, the
// catch-up of a slow frame in 25 ms steps, and a whole script under frame times
// that vary from 5 ms to 250 ms.
#include "figure_fixtures.h"

#include "demo/character_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using figures_test::FixedStep;
using figures_test::Yard;
using figures_test::allFinite;
using figures_test::runUntil;

namespace {

struct CommandRun {
    float commandTime;
    float at;           // figure time it ran at
    int index;          // position in the script
};

class ScriptStep : public ::testing::Test {
protected:
    void load(const char* text)
    {
        yard_.loadFigure(figure_, text);
        figure_.setCommandListener([this](const CharacterCommand& c, float t) {
            int index = 0;
            for (CListObject* o = figure_.commands().head(); o && o != &c; o = figure_.commands().nextOf(o))
                index++;
            runs_.push_back({c.time, t, index});
        });
    }

    // Frames of step seconds until the clock reaches t.
    void runTo(float t, double step)
    {
        step_.set(step);
        runUntil(figure_, t);
    }

    FixedStep step_{0.02};
    Yard yard_;
    Character figure_;
    std::vector<CommandRun> runs_;
};

TEST_F(ScriptStep, FileOrderNotTimeOrder)
{
    // Commands at 10, 5 and 20 in that order: the first two run together at t >= 10.
    load("10 walking on\n5 door_open\n20 door_close");
    runTo(9.9f, 0.02);
    EXPECT_TRUE(runs_.empty());
    EXPECT_FALSE(figure_.isDoorActive());
    const size_t before = runs_.size();
    runUntil(figure_, 10.0f);
    ASSERT_EQ(runs_.size(), before + 2);
    EXPECT_GE(runs_[0].at, 10.0f);
    EXPECT_GE(runs_[1].at, 10.0f);
    EXPECT_EQ(runs_[1].commandTime, 5.0f);
    EXPECT_TRUE(figure_.isDoorActive());
    runTo(19.9f, 0.02);
    EXPECT_EQ(runs_.size(), 2u);
    runUntil(figure_, 20.0f);
    ASSERT_EQ(runs_.size(), 3u);
    EXPECT_GE(runs_[2].at, 20.0f);
    EXPECT_TRUE(figure_.isScriptFinished());
    EXPECT_EQ(figure_.nextCommand(), nullptr);
}

TEST_F(ScriptStep, SlowFrameIsCaughtUpInFixedSteps)
{
    // A frame from 9.95 to 10.2 with a command at 10: re-simulated from 9.95 in 25 ms
    // steps, the command at the first step that reaches 10, then on to 10.2.
    load("0 start\n10 jumping on");
    runTo(9.94f, 0.05);
    const float from = figure_.time();
    ASSERT_NEAR(from, 9.95f, 1e-3f);
    ASSERT_EQ(runs_.size(), 1u);
    float expected = from;
    while (expected < 10.0f)
        expected += Character::kCatchUpStep;
    step_.set(0.25);
    figure_.update();
    const float target = from + 0.25f;
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_FLOAT_EQ(runs_[1].at, expected);
    // The motion step after the command anchored the hop at that step's time.
    EXPECT_FLOAT_EQ(figure_.hopPhaseOrigin(), expected - Character::kHopPhaseLead);
    // With a fixed step the catch-up takes no time: the clock stands at 10.2.
    EXPECT_FLOAT_EQ(figure_.time(), target);
    EXPECT_FLOAT_EQ(figure_.previousTime(), target);
    EXPECT_FLOAT_EQ(figure_.lastScriptTime(), target);
    EXPECT_TRUE(figure_.isScriptStepping());
}

TEST_F(ScriptStep, SlightlyLateCommandRunsDirectly)
{
    // To 10.05 with a command at 10: late by 0.05 <= 0.09, so no catch-up.
    load("0 start\n10 jumping on");
    runTo(9.94f, 0.05);
    const float from = figure_.time();
    step_.set(0.1);
    figure_.update();
    ASSERT_EQ(runs_.size(), 2u);
    EXPECT_FLOAT_EQ(runs_[1].at, from + 0.1f);
    figure_.update();       // the next motion step anchors the hop at its own time
    EXPECT_FLOAT_EQ(figure_.hopPhaseOrigin(), from + 0.1f - Character::kHopPhaseLead);
}

TEST_F(ScriptStep, CommandsSharingAStepAreCaughtUpOnePerPass)
{
    load("0 start\n10.19 walking on\n10.19 backward on\n10.19 door_open");
    runTo(9.94f, 0.05);
    step_.set(0.25);
    figure_.update();
    ASSERT_EQ(runs_.size(), 4u);
    for (int i = 1; i < 4; i++)
        EXPECT_GE(runs_[i].at, 10.19f) << i;
    // Commands are absolute: "backward on" stores the word read so far (walking and
    // backward), which replaces the jumping that "walking on" had added.
    EXPECT_EQ(figure_.flags(), Character::kWalking | Character::kBackward);
    EXPECT_TRUE(figure_.isDoorActive());
    EXPECT_NEAR(figure_.time(), 10.2f, 1e-3f);
    EXPECT_TRUE(allFinite(figure_));
}

TEST_F(ScriptStep, WalkingOnAddsJumping)
{
    load("0 start\n1 walking on\n2 jumping off\n3 walking off\n4 walking on");
    const int expected[] = {3, 2, 0, 3};
    for (int i = 0; i < 4; i++) {
        runTo(1.05f + i, 0.02);
        EXPECT_EQ(figure_.flags(), expected[i]) << "after " << i + 1 << " s";
    }
}

TEST_F(ScriptStep, ACommandListedAfterALaterOneRunsRightAfterIt)
{
    load("0 start\n1 walking on\n3 walking off\n2 door_open");
    runTo(2.5f, 0.02);
    EXPECT_FALSE(figure_.isDoorActive());
    runTo(2.99f, 0.02);
    ASSERT_EQ(runs_.size(), 2u);
    figure_.update();
    // In the same frame as the 3 s command (late by a second, caught up one step on).
    ASSERT_EQ(runs_.size(), 4u);
    EXPECT_TRUE(figure_.isDoorActive());
    EXPECT_GE(runs_[2].at, 3.0f);
    EXPECT_GE(runs_[3].at, runs_[2].at);
}

TEST_F(ScriptStep, EmptyOrMissingScriptsNeverStart)
{
    load("start 1");
    EXPECT_EQ(figure_.commands().count(), 0);
    runTo(5.0f, 0.1);
    EXPECT_FALSE(figure_.isStarted());
    EXPECT_FALSE(figure_.readScript(yard_.script("x").append(".missing").c_str()));
    EXPECT_EQ(figure_.commands().count(), 0);
    runTo(6.0f, 0.1);
    EXPECT_FALSE(figure_.isStarted());
    EXPECT_TRUE(allFinite(figure_));
}

// A production-sized script in the shipped skeleton's rhythm, some lines out of
// time order, driven with frame times between 5 ms and 250 ms.
const char* const kLongScript =
    "27 start\n27.1 walk_speed 200\n27.2 turn right 22\n28 walking on\n36 walking off\n37 jumping on\n"
    "37.5 turn right 126\n47 walk_speed 100\n47.5 walking on\n52 turn left 45\n55 turn left 45\n"
    "59.6 walking off\n61 walk_speed 250\n61.5 backward on\n61.5 walking on\n63.2 walking off\n"
    "63.2 backward off\n61.6 turn right 75\n61.7 door_open\n62 jumping off\n66 walk_speed 150\n"
    "66.5 walking on\n70 turn left 180\n72 turn right 30\n74 walking off\n76 door_close\n80 walking on\n"
    "84 turn left 90\n88 turn left 90\n92 turn left 90\n96 turn left 90\n100 walk_speed 0\n101 walk_speed 120\n"
    "104 jumping off\n110 jumping on\n118 backward on\n122 backward off\n130 turn right 200\n140 walking off\n"
    "147 door_open\n150 walking on\n154 walking off\n156 door_close\n158 walking off\n";

TEST_F(ScriptStep, VaryingFrameTimesKeepTheFigureSoundAndRunEveryCommand)
{
    load(kLongScript);
    const int total = figure_.commands().count();
    ASSERT_EQ(total, 44);
    uint32_t seed = 12345;
    int frames = 0;
    while (figure_.time() < 170.0f && frames < 100000) {
        seed = seed * 1664525u + 1013904223u;
        step_.set(0.005 + 0.245 * static_cast<double>(seed >> 8) / 16777216.0);
        figure_.update();
        frames++;
        ASSERT_TRUE(allFinite(figure_)) << "frame " << frames << " at " << figure_.time();
    }
    EXPECT_TRUE(figure_.isScriptFinished());
    ASSERT_EQ(static_cast<int>(runs_.size()), total);
    for (int i = 0; i < total; i++) {
        EXPECT_EQ(runs_[i].index, i) << "commands run in file order";
        EXPECT_GE(runs_[i].at, runs_[i].commandTime) << "command " << i;
    }
}

}  // namespace

// A figure sought to a time of its clock (a show started part way in) is the figure a
// run from its first frame reaches there at the same fixed step: the same commands at
// the same times, the same motion, door and pose; and it goes on from there alike.
TEST(FigureSeek, ReplaysTheFramesItMissed)
{
    const char* script = "0.5 start\n0.6 walking on\n1.2 turn right 40\n1.5 door_open\n2.6 backward on\n"
                         "3.1 backward off\n3.3 door_close\n4.0 walking off\n";
    for (double step : {1.0 / 30.0, 0.1}) {
        SCOPED_TRACE(step);
        FixedStep fixed(step);
        Yard played, sought;
        Character a, b;
        played.loadFigure(a, script);
        sought.loadFigure(b, script);
        std::vector<float> ranA, ranB;
        a.setCommandListener([&](const CharacterCommand& c, float t) { ranA.push_back(t); });
        b.setCommandListener([&](const CharacterCommand& c, float t) { ranB.push_back(t); });
        // The frame that starts at 3.4 s of the figure's clock.
        float at = 0.0f;
        int frames = 0;
        while (at + static_cast<float>(step) * 0.5f < 3.4f) {
            a.update();
            at = a.time();
            frames++;
        }
        b.seek(3.4f);
        EXPECT_EQ(b.time(), a.time());
        EXPECT_EQ(ranB, ranA);
        for (int more = 0; more < 20; more++) {     // and on, frame by frame
            a.update();
            b.update();
        }
        EXPECT_EQ(b.time(), a.time());
        EXPECT_EQ(b.flags(), a.flags());
        EXPECT_EQ(b.offset().x, a.offset().x);
        EXPECT_EQ(b.offset().y, a.offset().y);
        EXPECT_EQ(b.doorTime(), a.doorTime());
        EXPECT_EQ(b.hopHeight(), a.hopHeight());
        EXPECT_EQ(b.heading(), a.heading());
        const Mesh& bodyA = played.mesh("Body");
        const Mesh& bodyB = sought.mesh("Body");
        ASSERT_EQ(bodyA.vertexStorageSize(), bodyB.vertexStorageSize());
        for (int i = 0; i < bodyA.vertexStorageSize(); i++) {
            EXPECT_EQ(bodyA.vertexAt(i)->x, bodyB.vertexAt(i)->x) << "vertex " << i;
            EXPECT_EQ(bodyA.vertexAt(i)->z, bodyB.vertexAt(i)->z) << "vertex " << i;
        }
        EXPECT_GT(frames, 10);
    }
}
