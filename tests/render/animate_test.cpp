/*
 * Plays a node's position and rotation tracks through animate() and checks which segments get
 * applied, where each cursor comes to rest and what previousTime() reports. The logging segments
 * write into an ApplyLog whose address they were given, which the tests compare with the expected
 * names and times. Cursor and previous time carry over from one animate() to the next, so the
 * order of calls within a test matters. The SceneNode tests build their own nodes for empty
 * tracks, the start, stop and rewind calls and the track ends.
 */
#include "probe_node.h"

#include <gtest/gtest.h>

namespace {

// A node with position segments named after their spans: a [0,1], b [1,2], c [2,3],
// d [5,6] (a gap from 3 to 5), e [6,7], and rotation segments r [0,4], s [4,12].
class AnimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const struct {
            const char* name;
            float start, end;
        } positions[] = {{"a", 0, 1}, {"b", 1, 2}, {"c", 2, 3}, {"d", 5, 6}, {"e", 6, 7}};
        for (const auto& p : positions)
            node.addPositionSegment(std::make_unique<LoggingPositionSegment>(p.name, p.start, p.end, &log));
        // Rotation ends at 12 and position at 7, so a time such as 11 is past one track and still
        // inside the other.
        node.addRotationSegment(std::make_unique<LoggingRotationSegment>("r", 0, 4, &log));
        node.addRotationSegment(std::make_unique<LoggingRotationSegment>("s", 4, 12, &log));
        // rewind() leaves the node not animated, so start() has to come after it.
        node.rewind();
        node.start();
    }

    // Animates at time and returns what was applied.
    ApplyLog step(float time)
    {
        // Without this the returned copy would also hold the entries of earlier steps.
        log.clear();
        node.animate(time);
        return log;
    }

    const char* positionCursor() const
    {
        return cursorName(node.positionCursor(), node.positionSegments());
    }

    static const char* cursorName(const AnimationSegment* cursor, const ObjectList& list)
    {
        // Paired with the list by index: the names must keep the order in which SetUp adds the
        // position segments, and the list may hold at most five.
        static const char* const names[] = {"a", "b", "c", "d", "e"};
        for (int i = 0; i < list.count(); i++)
            if (list.at(i) == cursor)
                return names[i];
        return "none";
    }

    ProbeNode node;
    ApplyLog log;
};

// A bare braced list cannot be an operand of EXPECT_EQ, so this gives it the log's type.
ApplyLog applied(std::initializer_list<std::pair<std::string, float>> entries)
{
    return ApplyLog(entries);
}

}  // namespace

TEST_F(AnimateTest, InsideSegmentsAppliesEachTrack)
{
    EXPECT_EQ(step(0.5f), applied({{"a", 0.5f}, {"r", 0.5f}}));
    EXPECT_EQ(step(1.5f), applied({{"b", 1.5f}, {"r", 1.5f}}));
    EXPECT_STREQ(positionCursor(), "b");
    EXPECT_EQ(node.previousTime(), 1.5f);
}

// Both ends of a segment count as inside, so 1.0 belongs to a and to b; the cursor stays put while
// its own segment still contains the time.
TEST_F(AnimateTest, SharedBoundaryAppliesTheSegmentAtTheCursor)
{
    EXPECT_EQ(step(1.0f), applied({{"a", 1.0f}, {"r", 1.0f}}));     // arriving forwards from a
    EXPECT_STREQ(positionCursor(), "a");
    step(1.5f);
    EXPECT_EQ(step(1.0f), applied({{"b", 1.0f}, {"r", 1.0f}}));     // going back, the cursor is on b
}

TEST_F(AnimateTest, JumpForwardWalksOverSegmentsAndAppliesOnlyTheTarget)
{
    EXPECT_EQ(step(6.5f), applied({{"e", 6.5f}, {"s", 6.5f}}));
    EXPECT_STREQ(positionCursor(), "e");
}

TEST_F(AnimateTest, TimeInAGapAppliesNothingForThatTrack)
{
    EXPECT_EQ(step(4.0f), applied({{"r", 4.0f}}));
    EXPECT_STREQ(positionCursor(), "d");        // forwards: waits at the segment after the gap
    // Moves the previous time past 3.5, so that the next step runs backwards.
    step(5.5f);
    EXPECT_EQ(step(3.5f), applied({{"r", 3.5f}}));
    EXPECT_STREQ(positionCursor(), "c");        // backwards: waits at the segment before the gap
}

// The time is handed on unclamped: e ends at 7 but is applied at 20.
TEST_F(AnimateTest, PastTheEndAppliesTheLastSegmentAndWrapsTheCursor)
{
    EXPECT_EQ(step(20.0f), applied({{"e", 20.0f}, {"s", 20.0f}}));
    EXPECT_STREQ(positionCursor(), "a");
    EXPECT_EQ(node.rotationCursor(), node.rotationSegments().at(0));
    // A restarted clock finds the first segment at once.
    EXPECT_EQ(step(0.25f), applied({{"a", 0.25f}, {"r", 0.25f}}));
}

TEST_F(AnimateTest, BackwardsBeforeTheFirstAppliesItAndWrapsToTheLast)
{
    // A track starting at 1 s: x [1,2], y [2,3].
    ProbeNode late;
    ApplyLog lateLog;
    late.addPositionSegment(std::make_unique<LoggingPositionSegment>("x", 1, 2, &lateLog));
    late.addPositionSegment(std::make_unique<LoggingPositionSegment>("y", 2, 3, &lateLog));
    late.start();
    // Sets the previous time to 2.5, which makes 0.5 a step backwards; on the fresh node below,
    // start() leaves it at 0 and the same 0.5 is a step forwards.
    late.animate(2.5f);
    lateLog.clear();
    late.animate(0.5f);
    EXPECT_EQ(lateLog, applied({{"x", 0.5f}}));
    EXPECT_EQ(late.positionCursor(), late.positionSegments().at(1));

    // Forwards before the first segment: nothing yet.
    ProbeNode fresh;
    ApplyLog freshLog;
    fresh.addPositionSegment(std::make_unique<LoggingPositionSegment>("x", 1, 2, &freshLog));
    fresh.start();
    fresh.animate(0.5f);
    EXPECT_TRUE(freshLog.empty());
}

TEST_F(AnimateTest, NegativeTimeCountsBackFromTheLongerTrack)
{
    // Position track ends at 7, rotation track at 12: -1 is 11.
    EXPECT_EQ(step(-1.0f), applied({{"e", 11.0f}, {"s", 11.0f}}));
    EXPECT_EQ(node.previousTime(), 11.0f);

    // The mirror case, with position the longer track: 10 - 1 = 9, which is past the end of q at
    // 8, so q is applied as the last segment.
    ProbeNode shortRotation;
    ApplyLog shortLog;
    shortRotation.addPositionSegment(std::make_unique<LoggingPositionSegment>("p", 0, 10, &shortLog));
    shortRotation.addRotationSegment(std::make_unique<LoggingRotationSegment>("q", 0, 8, &shortLog));
    shortRotation.start();
    shortRotation.animate(-1.0f);
    EXPECT_EQ(shortLog, applied({{"p", 9.0f}, {"q", 9.0f}}));
}

// From 6.5 to 2.5 the cursor passes d without applying it, while rotation returns from s to r.
TEST_F(AnimateTest, WalkingBackwardsStepByStep)
{
    step(6.5f);
    EXPECT_EQ(step(2.5f), applied({{"c", 2.5f}, {"r", 2.5f}}));
    EXPECT_EQ(step(0.5f), applied({{"a", 0.5f}, {"r", 0.5f}}));
    EXPECT_STREQ(positionCursor(), "a");
}

TEST(SceneNode, EmptyTracksChangeOnlyThePreviousTime)
{
    ProbeNode node;
    node.start();
    node.animate(3.0f);
    EXPECT_EQ(node.previousTime(), 3.0f);
    EXPECT_EQ(node.positions, 0);
    EXPECT_EQ(node.rotations, 0);
    node.animate(-2.0f);            // counts back from an end of 0
    EXPECT_EQ(node.previousTime(), -2.0f);
}

TEST(SceneNode, LifecycleFlagsAndRewind)
{
    ProbeNode node;
    EXPECT_FALSE(node.isAnimated());
    EXPECT_EQ(node.resets, 0);      // the constructor's rewind reaches only the base reset

    ApplyLog log;
    node.addPositionSegment(std::make_unique<LoggingPositionSegment>("a", 0, 1, &log));
    node.addPositionSegment(std::make_unique<LoggingPositionSegment>("b", 1, 2, &log));
    // Adding the first segment already sets the cursor, with no rewind needed, and adding b leaves
    // it there.
    EXPECT_EQ(node.positionCursor(), node.positionSegments().at(0));

    node.start();
    EXPECT_TRUE(node.isAnimated());
    node.animate(1.5f);
    EXPECT_EQ(node.positionCursor(), node.positionSegments().at(1));
    node.stop();
    EXPECT_FALSE(node.isAnimated());
    EXPECT_EQ(node.previousTime(), 1.5f);

    // Resets the time but not the cursor, so the two can disagree until rewind() puts both back.
    node.start();
    EXPECT_EQ(node.previousTime(), 0.0f);
    EXPECT_EQ(node.positionCursor(), node.positionSegments().at(1));    // start keeps the cursor

    node.rewind();
    EXPECT_EQ(node.resets, 1);
    EXPECT_FALSE(node.isAnimated());
    EXPECT_EQ(node.previousTime(), 0.0f);
    EXPECT_EQ(node.positionCursor(), node.positionSegments().at(0));
}

TEST(SceneNode, EndTimesOfTheTracks)
{
    ProbeNode node;
    EXPECT_EQ(node.rotationEnd(), 0.0f);
    EXPECT_EQ(node.positionEnd(), 0.0f);
    ApplyLog log;
    node.addRotationSegment(std::make_unique<LoggingRotationSegment>("r", 0, 2.5f, &log));
    node.addRotationSegment(std::make_unique<LoggingRotationSegment>("s", 2.5f, 4.25f, &log));
    EXPECT_EQ(node.rotationEnd(), 4.25f);
    // The cursor has to become null along with the list, or it would point at a removed segment.
    node.clearSegments();
    EXPECT_EQ(node.rotationSegments().count(), 0);
    EXPECT_EQ(node.rotationCursor(), nullptr);
}
