#include "engine/math/vector3.h"

#include "engine/core/object_list.h"
#include "engine/math/colour.h"
#include "engine/math/vector4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace {

constexpr float kHalfPi = 1.5707964f;

void expectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(Vector3, ComponentsAreContiguousForGl)
{
    Vector3 v(1, 2, 3);
    const float* p = &v.x;
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    EXPECT_EQ(reinterpret_cast<const char*>(&v.z) - reinterpret_cast<const char*>(&v.x), 8);
}

TEST(Vector3, DefaultIsZero)
{
    Vector3 v;
    EXPECT_EQ(v, Vector3(0, 0, 0));
}

TEST(Vector3, ArithmeticIsComponentWise)
{
    Vector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vector3(5, -3, 9));
    EXPECT_EQ(a - b, Vector3(-3, 7, -3));
    EXPECT_EQ(a * 2.0f, Vector3(2, 4, 6));
    a += b;
    EXPECT_EQ(a, Vector3(5, -3, 9));
    a -= b;
    EXPECT_EQ(a, Vector3(1, 2, 3));
}

TEST(Vector3, EqualityIsExact)
{
    const Vector3 a(1.0f, 2.0f, 3.0f);
    const Vector3 b(1.0f, std::nextafter(2.0f, 3.0f), 3.0f);     // one unit in the last place
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == Vector3(1.0f, 2.0f, 3.0f));
}

TEST(Vector3, DotSumsZThenYThenX)
{
    // 1e8 + 1 rounds back to 1e8 in float, so the order of the sum shows.
    const Vector3 ones(1, 1, 1);
    EXPECT_EQ(Vector3(1.0f, 1e8f, -1e8f).dot(ones), 1.0f);     // (z + y) + x
    EXPECT_EQ(Vector3(-1e8f, 1e8f, 1.0f).dot(ones), 0.0f);
    EXPECT_EQ(Vector3(1, 2, 3).dot(Vector3(4, -5, 6)), 12.0f);
}

TEST(Vector3, CrossIsRightHanded)
{
    EXPECT_EQ(Vector3(1, 0, 0).cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(0, 1, 0).cross(Vector3(1, 0, 0)), Vector3(0, 0, -1));
    EXPECT_EQ(Vector3(1, 2, 3).cross(Vector3(4, 5, 6)), Vector3(-3, 6, -3));
}

TEST(Vector3, LengthAndNormalize)
{
    EXPECT_EQ(Vector3(3, 0, 4).length(), 5.0f);
    Vector3 v(3, 0, 4);
    Vector3& same = v.normalize();
    EXPECT_EQ(&same, &v);
    expectNear(v, 0.6f, 0.0f, 0.8f, 1e-7f);
    Vector3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vector3(0, 0, 0));
}

TEST(Vector3, TransformIsWeightedSumOfTheThreeVectors)
{
    const Matrix3 m(Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_EQ(m.m[5], 6.0f);
    EXPECT_EQ(m.m[8], 9.0f);
    // x*a + y*b + z*c
    EXPECT_EQ(Vector3(1, 0, 0).transform(m), Vector3(1, 2, 3));
    EXPECT_EQ(Vector3(0, 1, 0).transform(m), Vector3(4, 5, 6));
    EXPECT_EQ(Vector3(1, 1, 2).transform(m), Vector3(19, 23, 27));
}

TEST(Vector3, AssignFirstThree)
{
    Vector3 v(9, 9, 9);
    v.assignFirstThree(Colour(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(v, Vector3(0.1f, 0.2f, 0.3f));
    v.assignFirstThree(Vector4(4, 5, 6, 7));
    EXPECT_EQ(v, Vector3(4, 5, 6));
}

TEST(Vector3, CopyKeepsListPlaceAssignmentKeepsOwnPlace)
{
    ObjectList list;
    Vector3 a(1, 1, 1), b(2, 2, 2), c(3, 3, 3);
    list.insert(&a);
    list.insert(&b);
    list.insert(&c);

    // Assigning a value to a listed vector leaves its key and links alone.
    b = Vector3(7, 8, 9);
    EXPECT_EQ(b, Vector3(7, 8, 9));
    EXPECT_EQ(b.key, 1);
    EXPECT_EQ(list.nextOf(&a), &b);
    EXPECT_EQ(list.nextOf(&b), &c);
    EXPECT_EQ(list.previousOf(&b), &a);

    // A copy carries the key and the links of its original.
    const Vector3 copy(b);
    EXPECT_EQ(copy.key, 1);
    EXPECT_EQ(copy.next[0], &c);
    EXPECT_EQ(copy.previous[0], &a);
    EXPECT_EQ(copy, Vector3(7, 8, 9));

    Vector3 loose(5, 5, 5);
    loose.key = 42;
    loose = a;
    EXPECT_EQ(loose.key, 42);
    EXPECT_EQ(loose, Vector3(1, 1, 1));
    EXPECT_EQ(list.count(), 3);
}

// Cases: point, origin, axis, angle -> expected point.
struct RotateCase {
    const char* name;
    Vector3 point, origin, axis;
    float angle;
    Vector3 expected;
};

// A case prints as its name (test listings show it instead of the struct's bytes).
void PrintTo(const RotateCase& c, std::ostream* out)
{
    *out << c.name;
}

class RotateAround : public ::testing::TestWithParam<RotateCase> {};

TEST_P(RotateAround, GivesExpectedPoint)
{
    const RotateCase& c = GetParam();
    Vector3 p = c.point;
    Vector3& result = p.rotateAround(c.origin, c.axis, c.angle);
    EXPECT_EQ(&result, &p);
    expectNear(p, c.expected.x, c.expected.y, c.expected.z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotateAround,
    ::testing::Values(
        RotateCase{"QuarterTurnAboutZ", Vector3(1, 0, 0), Vector3(), Vector3(0, 0, 1), kHalfPi, Vector3(0, 1, 0)},
        RotateCase{"NegativeAngleTurnsClockwise", Vector3(1, 0, 0), Vector3(), Vector3(0, 0, 1), -0.6532937f,
                   Vector3(std::cos(0.6532937f), -std::sin(0.6532937f), 0)},
        RotateCase{"AxisLengthDoesNotMatter", Vector3(1, 0, 0), Vector3(), Vector3(0, 0, 5), kHalfPi,
                   Vector3(0, 1, 0)},
        RotateCase{"QuarterTurnAboutX", Vector3(0, 1, 0), Vector3(), Vector3(1, 0, 0), kHalfPi, Vector3(0, 0, 1)},
        RotateCase{"QuarterTurnAboutY", Vector3(0, 0, 1), Vector3(), Vector3(0, 1, 0), kHalfPi, Vector3(1, 0, 0)},
        RotateCase{"HalfTurnAboutOffsetAxis", Vector3(3, 1, 7), Vector3(1, 1, 0), Vector3(0, 0, 1), 3.1415927f,
                   Vector3(-1, 1, 7)},
        RotateCase{"PointOnAxisStays", Vector3(2, 2, 2), Vector3(), Vector3(1, 1, 1), 1.0f, Vector3(2, 2, 2)},
        RotateCase{"ZeroAngleKeepsPoint", Vector3(4, -3, 2), Vector3(1, 2, 3), Vector3(0.3f, 0.4f, 0.5f), 0.0f,
                   Vector3(4, -3, 2)},
        RotateCase{"ZeroAxisKeepsPoint", Vector3(4, -3, 2), Vector3(1, 2, 3), Vector3(0, 0, 0),
                   1.0f, Vector3(4, -3, 2)}),
    [](const ::testing::TestParamInfo<RotateCase>& info) { return std::string(info.param.name); });

TEST(Vector3, RotateAroundOffsetAxisKeepsDistanceAndHeight)
{
    const Vector3 origin(1, -2, 3);
    const Vector3 axis = Vector3(1, 2, 2).normalized();
    const Vector3 point(4, 5, -1);
    const float height = (point - origin).dot(axis);
    const float distance = ((point - origin) - axis * height).length();
    for (float angle : {0.3f, 1.7f, -2.5f, 3.0f}) {
        Vector3 p = point;
        p.rotateAround(origin, axis, angle);
        const float h = (p - origin).dot(axis);
        EXPECT_NEAR(h, height, 1e-4f) << angle;
        EXPECT_NEAR(((p - origin) - axis * h).length(), distance, 1e-4f) << angle;
        // The turn is counter-clockwise about the axis: (r0 x r1) points along it.
        const Vector3 r0 = (point - origin) - axis * height;
        const Vector3 r1 = (p - origin) - axis * h;
        EXPECT_NEAR(r0.cross(r1).dot(axis), distance * distance * std::sin(angle), 1e-3f) << angle;
    }
}
