/*
 * Checks how prepareTracks turns animation keys timed in ticks into segments timed in seconds, and
 * what the node then plays back. Each test adds keys to a ProbeNode, calls prepareTracks with the
 * time base and the scene length in frames, and then reads the segments, the played result or
 * both. Position keys hold absolute values, while rotation keys hold turns relative to the key
 * before. Parent, rotation key flag and keys have to be in place before prepareTracks, and start()
 * comes before the first animate(), which takes seconds.
 */
#include "probe_node.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// A quarter of a full turn, so 90 degrees and not pi / 4.
constexpr float kQuarter = kPi / 2;
const Vector3 kZ(0, 0, 1);

// 30 frames per second, 160 ticks per frame: 4800 ticks per second.
constexpr int kFps = 30;
constexpr int kTicksPerFrame = 160;
constexpr int kTicksPerSecond = kFps * kTicksPerFrame;

void expectVectorNear(const Vector3& v, const Vector3& e, float tolerance = 1e-4f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// q and -q are the same rotation, so the sign of the dot product is dropped. Its size reaches the
// product of the lengths when the two quaternions are parallel.
void expectSameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(std::fabs(a.dot(b)), a.length() * b.length(), tolerance);
}

// Compares component by component, so q and -q differ here. A tolerance of 0 demands equal values.
void expectQuaternionEq(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}

// The index must name an existing segment: the result of at() is cast and dereferenced without a
// check.
const PositionSegment& positionAt(const SceneNode& node, int i)
{
    return *static_cast<const PositionSegment*>(node.positionSegments().at(i));
}

const RotationSegment& rotationAt(const SceneNode& node, int i)
{
    return *static_cast<const RotationSegment*>(node.rotationSegments().at(i));
}

// The angle about z of a rotation matrix (turning x towards y is positive).
float angleAboutZ(const Matrix4& m)
{
    // atan2 yields angles from -pi to pi, so a turn of 225 degrees reads as -135. Tests that pass
    // half a turn must compare modulo 2 pi.
    return std::atan2(m.at(1, 0), m.at(0, 0));
}

}  // namespace

// The first key's own value drops out of the motion: (20, 4, 2) - (10, 0, 2) leaves (10, 4, 0),
// which is added to the rest position. At 1 s that gives x = 100 + 10 = 110, not 120.
TEST(PrepareTracks, TwoPositionKeysBecomeOneSegmentInSeconds)
{
    ProbeNode node;
    node.setRestPosition(Vector3(100, 0, 0));
    node.addPositionSegment(positionKey(0, Vector3(10, 0, 2)));
    node.addPositionSegment(positionKey(4800, Vector3(20, 4, 2)));
    node.prepareTracks(kFps, kTicksPerFrame, 100);

    ASSERT_EQ(node.positionSegments().count(), 1);
    const PositionSegment& s = positionAt(node, 0);
    EXPECT_EQ(s.start(), 0.0f);
    EXPECT_EQ(s.end(), 1.0f);
    // Values relative to the first key.
    EXPECT_EQ(s.curve().slot(HermiteCurve::kStartValue), Vector3(0, 0, 0));
    EXPECT_EQ(s.curve().slot(HermiteCurve::kEndValue), Vector3(10, 4, 0));

    node.start();
    node.animate(0.5f);
    expectVectorNear(node.position, Vector3(105, 2, 0));     // the midpoint, plus the rest position
    node.animate(1.0f);
    expectVectorNear(node.position, Vector3(110, 4, 0));
}

TEST(PrepareTracks, PositionTangentsAreScaledByTheKeyDistanceInTicks)
{
    ProbeNode node;
    // The vectors after the value are the in-tangent and the out-tangent. The (9, 9, 9) here and
    // the (7, 7, 7) of the last key face away from the segments and must not turn up in any of
    // them.
    node.addPositionSegment(positionKey(480, Vector3(1, 1, 1), Vector3(9, 9, 9), Vector3(1, 0, 0)));
    node.addPositionSegment(positionKey(1440, Vector3(2, 2, 2), Vector3(0, 2, 0), Vector3(5, 5, 5)));
    node.addPositionSegment(positionKey(4800, Vector3(3, 3, 3), Vector3(0, 0, 3), Vector3(7, 7, 7)));
    node.prepareTracks(kFps, kTicksPerFrame, 0);

    ASSERT_EQ(node.positionSegments().count(), 2);
    const HermiteCurve& first = positionAt(node, 0).curve();
    // The key distance is 1440 - 480 = 960 ticks, and it scales both tangents of the segment. The
    // second segment uses 4800 - 1440 = 3360.
    EXPECT_EQ(first.slot(HermiteCurve::kStartTangent), Vector3(960, 0, 0));          // delta * own out-tangent
    EXPECT_EQ(first.slot(HermiteCurve::kEndTangent), Vector3(0, -1920, 0));          // -delta * next in-tangent
    EXPECT_EQ(first.slot(HermiteCurve::kEndValue), Vector3(1, 1, 1));                // next value - first value
    const HermiteCurve& second = positionAt(node, 1).curve();
    EXPECT_EQ(second.slot(HermiteCurve::kStartValue), Vector3(1, 1, 1));
    EXPECT_EQ(second.slot(HermiteCurve::kEndValue), Vector3(2, 2, 2));
    EXPECT_EQ(second.slot(HermiteCurve::kStartTangent), Vector3(5, 5, 5) * 3360.0f);
    EXPECT_EQ(second.slot(HermiteCurve::kEndTangent), Vector3(0, 0, -3) * 3360.0f);
    // Times are divided by 4800 ticks per second: 480 gives 0.1 and 1440 gives 0.3. Neighbouring
    // segments share their boundary time.
    EXPECT_EQ(positionAt(node, 0).start(), 0.1f);
    EXPECT_EQ(positionAt(node, 0).end(), 0.3f);
    EXPECT_EQ(positionAt(node, 1).start(), 0.3f);
    EXPECT_EQ(positionAt(node, 1).end(), 1.0f);
}

// A position segment needs two keys. A lone key is dropped, so its value (50, 50, 50) neither
// moves the node nor replaces the rest position.
TEST(PrepareTracks, OnePositionKeyGivesNoPositionAnimation)
{
    ProbeNode node;
    node.setRestPosition(Vector3(1, 2, 3));
    node.addPositionSegment(positionKey(0, Vector3(50, 50, 50)));
    node.prepareTracks(kFps, kTicksPerFrame, 100);
    EXPECT_EQ(node.positionSegments().count(), 0);
    node.start();
    node.animate(0.5f);
    EXPECT_EQ(node.positions, 0);
    EXPECT_EQ(node.restPosition(), Vector3(1, 2, 3));
}

// Unlike a lone position key, a lone rotation key is kept. It becomes one segment from 0 to 100
// frames / 30 fps, about 3.33 s, with all four quaternions equal, so interpolating between them
// cannot turn anything.
TEST(PrepareTracks, OneRotationKeyHoldsForTheWholeScene)
{
    ProbeNode node;
    node.addRotationSegment(rotationKey(0, kZ, 0.7f));
    node.prepareTracks(kFps, kTicksPerFrame, 100);

    ASSERT_EQ(node.rotationSegments().count(), 1);
    const RotationSegment& s = rotationAt(node, 0);
    EXPECT_EQ(s.start(), 0.0f);
    EXPECT_EQ(s.end(), 100.0f / 30.0f);
    const Quaternion key = Quaternion::fromAxisAngle(kZ, 0.7f);
    for (const Quaternion* q : {&s.q0(), &s.a(), &s.b(), &s.q1()})
        expectQuaternionEq(*q, key, 0);

    node.start();
    // 3.3 lies just before the end of the segment and 50 far beyond it; the pose has to hold in
    // both cases.
    for (float t : {0.0f, 1.0f, 3.3f, 50.0f}) {
        node.animate(t);
        EXPECT_NEAR(angleAboutZ(node.rotation), 0.7f, 1e-5f) << t;
    }
}

// With a parent or with the rotation key flag set, the first key's angle is replaced by 0 while
// its axis stays. Later keys then accumulate from the identity, so the second key ends at 90
// degrees.
TEST(PrepareTracks, FirstRotationKeyOfAMeshOrChildTurnsNothing)
{
    for (bool viaParent : {false, true}) {
        ProbeNode parent;
        ProbeNode node;
        if (viaParent)
            node.setParent(&parent);
        else
            node.setRotationKeyFlag(true);
        node.addRotationSegment(rotationKey(0, kZ, kQuarter, 0.5f, 0, 0, 0.25f, 0));
        node.addRotationSegment(rotationKey(4800, kZ, kQuarter));
        node.prepareTracks(kFps, kTicksPerFrame, 100);

        ASSERT_EQ(node.rotationSegments().count(), 1);
        const RotationSegment& s = rotationAt(node, 0);
        expectQuaternionEq(s.q0(), Quaternion(0, 0, 0, 1));
        expectSameRotation(s.q1(), Quaternion::fromAxisAngle(kZ, kQuarter));
        EXPECT_EQ(s.tension(), 0.5f);       // the rebuilt key keeps its values
        EXPECT_EQ(s.easeIn(), 0.25f);
        EXPECT_EQ(s.keyAxisAngle().w, 0.0f);
        EXPECT_EQ(s.keyAxisAngle().z, 1.0f);
    }

    // With neither parent nor flag the first key counts: it starts at 90 degrees, and the second
    // adds 90 to reach 180.
    ProbeNode free;
    free.addRotationSegment(rotationKey(0, kZ, kQuarter));
    free.addRotationSegment(rotationKey(4800, kZ, kQuarter));
    free.prepareTracks(kFps, kTicksPerFrame, 100);
    expectSameRotation(rotationAt(free, 0).q0(), Quaternion::fromAxisAngle(kZ, kQuarter));
    expectSameRotation(rotationAt(free, 0).q1(), Quaternion::fromAxisAngle(kZ, kPi));
}

TEST(PrepareTracks, RelativeRotationKeysAccumulateAndTakeTheShortArc)
{
    // Four quarter turns about z, one per second: absolute 90, 180, 270 and 360 degrees.
    ProbeNode node;
    for (int i = 0; i < 4; i++)
        node.addRotationSegment(rotationKey(i * kTicksPerSecond, kZ, kQuarter));
    node.prepareTracks(kFps, kTicksPerFrame, 150);

    ASSERT_EQ(node.rotationSegments().count(), 3);
    for (int i = 0; i < 3; i++) {
        const RotationSegment& s = rotationAt(node, i);
        EXPECT_EQ(s.start(), static_cast<float>(i));
        EXPECT_EQ(s.end(), static_cast<float>(i + 1));
        // A dot product of zero or more means the two quaternions, signs included, are joined by a
        // turn of at most 180 degrees.
        EXPECT_GE(s.q0().dot(s.q1()), 0.0f) << "segment " << i << " takes the long way";
        expectSameRotation(s.q0(), Quaternion::fromAxisAngle(kZ, kQuarter * (i + 1)));
        expectSameRotation(s.q1(), Quaternion::fromAxisAngle(kZ, kQuarter * (i + 2)));
    }
    // The 270-degree key comes out of the matrix conversion with w > 0, opposite in
    // sign to the 180-degree key before it, and is negated.
    EXPECT_LT(rotationAt(node, 1).q1().w, 0.0f);

    // Evenly spaced turns about one axis interpolate evenly.
    node.start();
    for (float t : {0.25f, 0.5f, 1.5f, 2.75f}) {
        node.animate(t);
        const float expected = kQuarter * (1 + t);
        // The remainder removes whole turns. At t = 1.5 the expected angle is 2.5 * 90 = 225
        // degrees while the matrix reads -135; the difference of -360 reduces to 0.
        EXPECT_NEAR(std::remainder(angleAboutZ(node.rotation) - expected, 2 * kPi), 0.0f, 1e-4f) << t;
    }
}

TEST(PrepareTracks, UnevenKeyTimesStillPassThroughEveryKey)
{
    ProbeNode node;
    node.addRotationSegment(rotationKey(0, kZ, 0.2f));
    node.addRotationSegment(rotationKey(1200, kZ, 0.4f));
    node.addRotationSegment(rotationKey(9600, kZ, 0.8f));
    node.addRotationSegment(rotationKey(10800, kZ, 0.3f));
    node.prepareTracks(kFps, kTicksPerFrame, 150);

    node.start();
    const float keys[] = {0.0f, 0.25f, 2.0f, 2.25f};
    // Running sums of the relative key angles: 0.2, 0.2 + 0.4, 0.6 + 0.8 and 1.4 + 0.3. They stay
    // below pi, so the angles can be compared without wrapping.
    const float angles[] = {0.2f, 0.6f, 1.4f, 1.7f};
    for (int i = 0; i < 4; i++) {
        node.animate(keys[i]);
        EXPECT_NEAR(angleAboutZ(node.rotation), angles[i], 1e-4f) << keys[i];
    }
    // Between keys the turn keeps going one way.
    float previous = 0.2f;
    // The segments last 0.25, 1.75 and 0.25 s. Uneven lengths like these are where badly scaled
    // tangents would make the turn overshoot and run backwards.
    for (float t = 0.05f; t < 2.25f; t += 0.05f) {
        node.animate(t);
        const float angle = angleAboutZ(node.rotation);
        EXPECT_GE(angle, previous - 1e-5f) << t;
        previous = angle;
    }
}

TEST(PrepareTracks, FullTensionControlPointsSitHalfwayBack)
{
    // Tension 1 zeroes every tangent: a = S * exp(-d/2), b = N * exp(d/2), with d the
    // logarithm of the turn from S to N (half its angle).
    ProbeNode node;
    node.addRotationSegment(rotationKey(0, kZ, 0.0f, 1));
    node.addRotationSegment(rotationKey(4800, kZ, 1.0f, 1));
    node.prepareTracks(kFps, kTicksPerFrame, 100);
    const RotationSegment& s = rotationAt(node, 0);
    // The turn from S to N is 1 radian, and half of it is taken off S and added to N: 0 - 0.5 =
    // -0.5 and 1 + 0.5 = 1.5. Both control points lie outside the arc between the keys.
    expectQuaternionEq(s.a(), Quaternion::fromAxisAngle(kZ, -0.5f));
    expectQuaternionEq(s.b(), Quaternion::fromAxisAngle(kZ, 1.5f));
}

// The two nodes differ in the last two key arguments, the ease values. The control points must
// match exactly, hence the tolerance of 0.
TEST(PrepareTracks, EaseValuesChangeNothing)
{
    ProbeNode plain, eased;
    const Vector3 axis = Vector3(1, 2, 2).normalized();
    for (int i = 0; i < 3; i++) {
        plain.addRotationSegment(rotationKey(i * 2400, axis, 0.5f * (i + 1), 0.2f, -0.1f, 0.3f));
        eased.addRotationSegment(rotationKey(i * 2400, axis, 0.5f * (i + 1), 0.2f, -0.1f, 0.3f, 0.9f, 0.7f));
    }
    plain.prepareTracks(kFps, kTicksPerFrame, 100);
    eased.prepareTracks(kFps, kTicksPerFrame, 100);
    for (int i = 0; i < 2; i++) {
        expectQuaternionEq(rotationAt(plain, i).a(), rotationAt(eased, i).a(), 0);
        expectQuaternionEq(rotationAt(plain, i).b(), rotationAt(eased, i).b(), 0);
    }
}

TEST(PrepareTracks, MissingTimeBaseFallsBackToThirtyFramesOf160Ticks)
{
    ProbeNode node;
    node.addPositionSegment(positionKey(0, Vector3(0, 0, 0)));
    node.addPositionSegment(positionKey(4800, Vector3(2, 0, 0)));
    node.addRotationSegment(rotationKey(0, kZ, 0.5f));
    // Zero fps and zero ticks per frame would make the key at tick 0 compute 0 / 0. With 30 and
    // 160 in their place, 4800 ticks last 1 s and 60 frames last 2 s.
    node.prepareTracks(0, 0, 60);
    EXPECT_EQ(positionAt(node, 0).end(), 1.0f);
    EXPECT_EQ(rotationAt(node, 0).end(), 2.0f);
    node.start();
    node.animate(0.5f);
    expectVectorNear(node.position, Vector3(1, 0, 0));
    EXPECT_FALSE(std::isnan(node.rotation.at(0, 0)));
}

TEST(PrepareTracks, RepeatedKeyTimesGiveNoNaN)
{
    ProbeNode node;
    // The doubled key at 4800 produces a middle segment that starts and ends at 1.0 s.
    for (int ticks : {0, 4800, 4800, 9600}) {
        node.addPositionSegment(positionKey(ticks, Vector3(static_cast<float>(ticks), 0, 0)));
        node.addRotationSegment(rotationKey(ticks, kZ, 0.3f));
    }
    node.prepareTracks(kFps, kTicksPerFrame, 100);
    node.start();
    for (float t : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f}) {
        node.animate(t);
        EXPECT_FALSE(std::isnan(node.position.x)) << t;
        for (float v : node.rotation.m)
            EXPECT_FALSE(std::isnan(v)) << t;
    }
    // The walk never lands on the zero-length segment, but evaluating it is safe too.
    ASSERT_EQ(rotationAt(node, 1).start(), rotationAt(node, 1).end());
    // Before, at and after the segment's single instant: dividing by its zero length would give 0
    // / 0 at 1.0 and infinities on either side.
    for (float t : {0.5f, 1.0f, 1.5f}) {
        const Quaternion q = rotationAt(node, 1).rotationAt(t);
        EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.w)) << t;
    }
}

// Keys turning 0.2, then 0.4 and 0.8 more radians about z, one second apart. With
// full bias one way or the other the tangents take only the chord before or after a
// key, which puts the control points at these angles.
TEST(PrepareTracks, BiasPicksTheChordBeforeOrAfterAKey)
{
    // The keys stand at 0.2, 0.6 and 1.4. The values follow a = start + (tangent - turn) / 2 and b
    // = end + (turn - tangent) / 2. With bias 1 the middle key's tangent is the turn before it,
    // 0.4, so b0 = 0.6 + (0.4 - 0.4) / 2 = 0.6 and a1 = 0.6 + (0.4 - 0.8) / 2 = 0.4. An end key
    // has one chord, weighted by 1 - bias at the first key and 1 + bias at the last: b1 = 1.4 +
    // (0.8 - 1.6) / 2 = 1.0.
    const struct {
        float bias;
        float a0, b0, a1, b1;       // absolute angles of the control points
    } cases[] = {
        {1.0f, 0.0f, 0.6f, 0.4f, 1.0f},
        {-1.0f, 0.4f, 0.4f, 0.6f, 1.8f},
        {0.0f, 0.2f, 0.5f, 0.5f, 1.4f},
    };
    for (const auto& c : cases) {
        ProbeNode node;
        node.addRotationSegment(rotationKey(0, kZ, 0.2f, 0, 0, c.bias));
        node.addRotationSegment(rotationKey(4800, kZ, 0.4f, 0, 0, c.bias));
        node.addRotationSegment(rotationKey(9600, kZ, 0.8f, 0, 0, c.bias));
        node.prepareTracks(kFps, kTicksPerFrame, 100);
        ASSERT_EQ(node.rotationSegments().count(), 2);
        // Gives the full angle of a turn about z from its half-angle parts. It depends on the
        // quaternion's sign: -q would read 2 pi away.
        auto angle = [](const Quaternion& q) { return 2 * std::atan2(q.z, q.w); };
        EXPECT_NEAR(angle(rotationAt(node, 0).a()), c.a0, 1e-5f) << "bias " << c.bias;
        EXPECT_NEAR(angle(rotationAt(node, 0).b()), c.b0, 1e-5f) << "bias " << c.bias;
        EXPECT_NEAR(angle(rotationAt(node, 1).a()), c.a1, 1e-5f) << "bias " << c.bias;
        EXPECT_NEAR(angle(rotationAt(node, 1).b()), c.b1, 1e-5f) << "bias " << c.bias;
    }
}
