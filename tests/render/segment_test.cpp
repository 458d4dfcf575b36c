/*
 * Checks the animation segments one at a time, from the curve mathematics up to what a node
 * receives. Position segments evaluate a Hermite curve and rotation segments blend four control
 * quaternions; apply turns the time into a place within the segment and hands the result to a
 * ProbeNode, which records it. Most segments are built directly from start, end and curve values,
 * so no track preparation is involved. The two kinds differ at their limits, and the tests pin
 * those differences.
 */
#include "probe_node.h"

#include "engine/render/hermite_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

void expectVectorNear(const Vector3& v, const Vector3& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// A prepared position segment from start to end seconds along a straight line.
std::unique_ptr<PositionSegment> line(float start, float end, const Vector3& from, const Vector3& to)
{
    // The constructor's value and tangents are placeholders, as all four slots are set below. With
    // both tangents equal to to - from, the end value and tangent weights add up to u, so the
    // curve is from + u * (to - from) at constant speed.
    auto s = std::make_unique<PositionSegment>(start, Vector3(), Vector3(), Vector3());
    s->setEnd(end);
    s->curve().setSlot(HermiteCurve::kStartValue, from);
    s->curve().setSlot(HermiteCurve::kEndValue, to);
    s->curve().setSlot(HermiteCurve::kStartTangent, to - from);
    s->curve().setSlot(HermiteCurve::kEndTangent, to - from);
    return s;
}

}  // namespace

TEST(AnimationSegment, SortsByStartTimeAsFloats)
{
    ApplyLog log;
    // All three start times truncate to 0, so a comparison made in integers could not order them.
    LoggingPositionSegment a("a", 0.75f, 1, &log), b("b", 0.25f, 1, &log), c("c", 0.5f, 1, &log);
    ObjectList list;
    list.insert(&a);
    list.insert(&b);
    list.insert(&c);
    EXPECT_TRUE(a.greater(&b));         // keys say 0 < 1, start times say 0.75 > 0.25
    EXPECT_TRUE(b.less(&c));
    EXPECT_FALSE(b.greater(&b));
    list.sort();
    EXPECT_EQ(list.at(0), &b);
    EXPECT_EQ(list.at(1), &c);
    EXPECT_EQ(list.at(2), &a);
    // The segments are locals, so the list is emptied by hand before its destructor runs.
    while (list.count())
        list.remove(list.at(0));
}

TEST(HermiteCurve, BasisWeights)
{
    const Matrix4& basis = HermiteCurve::basis();
    // Rows stand for the powers u^3, u^2, u and 1, columns for the slots. Thus (0, 0) is the 2 in
    // h0 = 2u^3 - 3u^2 + 1, and (1, 3) is the -1 in h3 = u^3 - u^2.
    EXPECT_EQ(basis.at(0, 0), 2.0f);
    EXPECT_EQ(basis.at(1, 3), -1.0f);
    EXPECT_EQ(basis.at(3, 0), 1.0f);

    HermiteCurve curve;
    curve.setSlot(HermiteCurve::kStartValue, Vector3(1, 10, 100));
    curve.setSlot(HermiteCurve::kEndValue, Vector3(2, 20, 200));
    curve.setSlot(HermiteCurve::kStartTangent, Vector3(0, 0, 0));
    curve.setSlot(HermiteCurve::kEndTangent, Vector3(0, 0, 0));
    // With zero tangents the ends must come out exactly. At u = 0.5 both values weigh 0.5, which
    // gives the midpoint.
    EXPECT_EQ(curve.at(0), Vector3(1, 10, 100));
    EXPECT_EQ(curve.at(1), Vector3(2, 20, 200));
    expectVectorNear(curve.at(0.5f), Vector3(1.5f, 15, 150));
    // h0 = 2u^3 - 3u^2 + 1 at u = 0.25 is 0.84375.
    expectVectorNear(curve.at(0.25f), Vector3(1 + 0.15625f, 10 + 1.5625f, 100 + 15.625f), 1e-4f);

    // Tangents alone: h2 = u^3 - 2u^2 + u, h3 = u^3 - u^2.
    HermiteCurve tangents;
    // The value slots are not set, so this also relies on a new curve being zero. At u = 0.5, h2
    // is 0.125 and h3 is -0.125.
    tangents.setSlot(HermiteCurve::kStartTangent, Vector3(1, 0, 0));
    tangents.setSlot(HermiteCurve::kEndTangent, Vector3(0, 1, 0));
    expectVectorNear(tangents.at(0.5f), Vector3(0.125f, -0.125f, 0));
    EXPECT_EQ(tangents.slot(HermiteCurve::kEndTangent), Vector3(0, 1, 0));
    EXPECT_EQ(tangents.y.w, 1.0f);      // geometry per coordinate: (P0, P1, T0, T1)
}

TEST(PositionSegment, KeyFillsGeometryWithValueAndTangents)
{
    // A fresh key holds only its own data: the start is still the time it was given, and the end
    // value stays zero until a following key supplies one.
    const PositionSegment s(480.0f, Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    EXPECT_EQ(s.start(), 480.0f);
    EXPECT_EQ(s.curve().slot(HermiteCurve::kStartValue), Vector3(1, 2, 3));
    EXPECT_EQ(s.curve().slot(HermiteCurve::kEndValue), Vector3(0, 0, 0));
    EXPECT_EQ(s.curve().slot(HermiteCurve::kStartTangent), Vector3(4, 5, 6));     // in-tangent
    EXPECT_EQ(s.curve().slot(HermiteCurve::kEndTangent), Vector3(7, 8, 9));       // out-tangent
}

TEST(PositionSegment, ApplyPlacesNodeRelativeToRest)
{
    // The segment lasts 2 seconds, so time 2 is u = 0.5 and adds 2 to the rest x of 10. Time 0 is
    // u = -0.5 and adds -2, giving 8.
    const auto s = line(1, 3, Vector3(0, 0, 0), Vector3(4, 0, 0));
    ProbeNode node;
    node.setRestPosition(Vector3(10, 20, 30));
    s->apply(node, 2);
    expectVectorNear(node.position, Vector3(12, 20, 30));
    s->apply(node, 7);       // clamped to the end
    expectVectorNear(node.position, Vector3(14, 20, 30));
    s->apply(node, 0);       // no lower limit: the line extrapolates
    expectVectorNear(node.position, Vector3(8, 20, 30));

    // With a parent, the parent's rest position is taken off the result, so the node's position
    // becomes relative to it.
    ProbeNode parent;
    parent.setRestPosition(Vector3(1, 2, 3));
    node.setParent(&parent);
    s->apply(node, 3);
    expectVectorNear(node.position, Vector3(14 - 1, 20 - 2, 30 - 3));
}

TEST(PositionSegment, ZeroLengthSegmentJumpsInsteadOfDividingByZero)
{
    // Start and end are both 2, so there is no length to divide by: from that time on the end
    // value holds, before it the start value.
    const auto s = line(2, 2, Vector3(0, 0, 0), Vector3(5, 5, 5));
    ProbeNode node;
    s->apply(node, 2);
    EXPECT_EQ(node.position, Vector3(5, 5, 5));
    s->apply(node, 1);
    EXPECT_EQ(node.position, Vector3(0, 0, 0));
}

TEST(RotationSegment, ZeroTcbGivesEqualWeights)
{
    const RotationSegment s(0, Vector3(0, 0, 1), 1.0f, 0, 0, 0, 0, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(s.weight(i), 0.5f) << i;
}

TEST(RotationSegment, KochanekBartelsWeights)
{
    // Three different non-zero parameters, one of them negative, give four different weights, so a
    // swapped weight or a wrong sign cannot pass.
    const float t = 0.5f, c = 0.25f, b = -0.5f;
    const RotationSegment s(160, Vector3(1, 0, 0), 0.5f, t, c, b, 0.1f, 0.2f);
    EXPECT_FLOAT_EQ(s.weight(0), (1 + b) * (1 - c) * (1 - t) / 2);     // 0.09375
    EXPECT_FLOAT_EQ(s.weight(1), (1 - t) * (1 + c) * (1 - b) / 2);     // 0.46875
    EXPECT_FLOAT_EQ(s.weight(2), (1 - t) * (1 + b) * (1 + c) / 2);     // 0.15625
    EXPECT_FLOAT_EQ(s.weight(3), (1 - c) * (1 - t) * (1 - b) / 2);     // 0.28125
    EXPECT_FLOAT_EQ(s.weight(0), 0.09375f);
    EXPECT_FLOAT_EQ(s.weight(3), 0.28125f);
    EXPECT_EQ(s.start(), 160.0f);
    EXPECT_EQ(s.easeIn(), 0.1f);
    EXPECT_EQ(s.easeOut(), 0.2f);
    EXPECT_EQ(s.keyAxisAngle().w, 0.5f);
    // The key's angle is in radians, and a quaternion holds the sine and cosine of half of it,
    // here 0.25.
    EXPECT_NEAR(s.keyRotation().x, std::sin(0.25f), 1e-7f);
    EXPECT_NEAR(s.keyRotation().w, std::cos(0.25f), 1e-7f);
}

TEST(RotationSegment, OutsideItsTimeItGivesExactlyItsEnds)
{
    // Unlike a position segment, a rotation segment is limited at both ends. The comparisons are
    // exact, so no rounding from the blend may show there.
    RotationSegment s;
    s.setStart(1);
    s.setEnd(2);
    const Quaternion q0 = Quaternion::fromAxisAngle(Vector3(0, 0, 1), 0.3f);
    const Quaternion q1 = Quaternion::fromAxisAngle(Vector3(0, 0, 1), 1.3f);
    const Quaternion a = Quaternion::fromAxisAngle(Vector3(0, 0, 1), 0.6f);
    const Quaternion b = Quaternion::fromAxisAngle(Vector3(0, 0, 1), 1.0f);
    s.setControlPoints(q0, a, b, q1);
    for (float t : {2.0f, 2.5f, 100.0f}) {
        const Quaternion q = s.rotationAt(t);
        EXPECT_EQ(q.x, q1.x);
        EXPECT_EQ(q.y, q1.y);
        EXPECT_EQ(q.z, q1.z);
        EXPECT_EQ(q.w, q1.w);
    }
    for (float t : {1.0f, 0.5f, -100.0f}) {
        const Quaternion q = s.rotationAt(t);
        EXPECT_EQ(q.z, q0.z);
        EXPECT_EQ(q.w, q0.w);
    }
    // In between: turning about z from 0.3 to 1.3 radians.
    const float angle = 2 * std::atan2(s.rotationAt(1.5f).z, s.rotationAt(1.5f).w);
    // The control points only pull the curve, so the test asks for an angle between the ends, not
    // a particular one.
    EXPECT_GT(angle, 0.3f);
    EXPECT_LT(angle, 1.3f);
}

TEST(RotationSegment, ZeroLengthSegmentGivesStartRotation)
{
    RotationSegment s;
    s.setStart(1);
    s.setEnd(1);
    // At its own time a rotation segment without length gives its start, where a position segment
    // gives its end. The end rotation differs, so the two cannot be confused.
    const Quaternion q0 = Quaternion::fromAxisAngle(Vector3(0, 1, 0), 0.5f);
    s.setControlPoints(q0, q0, q0, Quaternion::fromAxisAngle(Vector3(0, 1, 0), 1.5f));
    const Quaternion q = s.rotationAt(1);       // 0 / 0 counts as the start
    EXPECT_EQ(q.y, q0.y);
    EXPECT_EQ(q.w, q0.w);
}

TEST(RotationSegment, ApplyHandsTheNodeTheRotationMatrix)
{
    RotationSegment s;
    s.setStart(0);
    s.setEnd(1);
    // Four equal control points make the rotation constant, which leaves only the conversion to a
    // matrix under test.
    const Quaternion q = Quaternion::fromAxisAngle(Vector3(0, 0, 1), kPi / 2);
    s.setControlPoints(q, q, q, q);
    ProbeNode node;
    s.apply(node, 0.5f);
    EXPECT_EQ(node.rotations, 1);
    // A quarter turn about z takes the x axis to the y axis. With w = 0 the vector is a direction,
    // so a translation would have no effect.
    const Vector4 x = node.rotation.transform(Vector4(1, 0, 0, 0));
    EXPECT_NEAR(x.x, 0, 1e-6f);
    EXPECT_NEAR(x.y, 1, 1e-6f);
}
