#include "engine/math/colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Colour, DefaultIsOpaqueWhiteAndContiguous)
{
    Colour c;
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_EQ(c.a, 1.0f);
    Colour d(0.1f, 0.2f, 0.3f, 0.4f);
    const float* p = d.data();
    EXPECT_EQ(p[0], 0.1f);
    EXPECT_EQ(p[3], 0.4f);
    EXPECT_EQ(reinterpret_cast<const char*>(&d.a) - reinterpret_cast<const char*>(&d.r), 12);
}

TEST(Colour, AssignmentCopiesTheFourComponents)
{
    Colour c;
    c = Colour(0.5f, 0.25f, 0.125f, 0.0f);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.g, 0.25f);
    EXPECT_EQ(c.b, 0.125f);
    EXPECT_EQ(c.a, 0.0f);
}

struct ClampCase {
    const char* name;
    Colour start, delta;
    bool add;
    Colour expected;
};

// A case prints as its name (test listings show it instead of the struct's bytes).
void PrintTo(const ClampCase& c, std::ostream* out)
{
    *out << c.name;
}

class ColourClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ColourClamp, ClampsEachComponentIntoZeroToOne)
{
    const ClampCase& c = GetParam();
    Colour colour = c.start;
    Colour& result = c.add ? colour.addClamped(c.delta) : colour.subtractClamped(c.delta);
    EXPECT_EQ(&result, &colour);
    EXPECT_FLOAT_EQ(colour.r, c.expected.r);
    EXPECT_FLOAT_EQ(colour.g, c.expected.g);
    EXPECT_FLOAT_EQ(colour.b, c.expected.b);
    EXPECT_FLOAT_EQ(colour.a, c.expected.a);
}

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourClamp,
    ::testing::Values(
        ClampCase{"AddOverflowsToOne", Colour(0.995f, 0.5f, 0.005f, 1), Colour(0.01f, 0.01f, 0.01f, 1), true,
                  Colour(1, 0.51f, 0.015f, 1)},
        ClampCase{"SubtractUnderflowsToZeroAlphaIncluded", Colour(0.995f, 0.5f, 0.005f, 1),
                  Colour(0.01f, 0.01f, 0.01f, 1), false, Colour(0.985f, 0.49f, 0, 0)},
        ClampCase{"NaNBecomesZero", Colour(0.5f, 0.5f, 0.5f, 0.5f), Colour(kNaN, 0, kNaN, 0), true,
                  Colour(0, 0.5f, 0, 0.5f)},
        ClampCase{"InfinityMinusInfinityIsNaNThenZero", Colour(kInf, 0.2f, 0.2f, 0.2f), Colour(kInf, 0, 0, 0), false,
                  Colour(0, 0.2f, 0.2f, 0.2f)},
        ClampCase{"ExactBoundsStay", Colour(0.5f, 0.5f, 0, 1), Colour(0.5f, -0.5f, 0, 0), true, Colour(1, 0, 0, 1)}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });
