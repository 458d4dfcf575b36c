#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/math/colour.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "engine/platform/vfs.h"
#include "support/memory_stream.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::floatBytes;
using testing_support::MemoryStream;

TEST(MathRecords, Vector3IsThreeFloats)
{
    MemoryStream out;
    Vector3(1.5f, -2.0f, 1e-30f).save(out, 0);
    EXPECT_EQ(out.bytes(), floatBytes({1.5f, -2.0f, 1e-30f}));

    MemoryStream in(out.bytes());
    Vector3 v;
    v.load(in, 0);
    EXPECT_EQ(v, Vector3(1.5f, -2.0f, 1e-30f));
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(MathRecords, ColourIsOneSixteenByteBlock)
{
    MemoryStream out;
    Colour(0.25f, 0.5f, 0.75f, 1.0f).save(out, 0);
    EXPECT_EQ(out.bytes(), floatBytes({0.25f, 0.5f, 0.75f, 1.0f}));

    MemoryStream in(out.bytes());
    Colour c(0, 0, 0, 0);
    c.load(in, 0);
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(MathRecords, ColourIsWrittenInOneTransfer)
{
    MemoryStream out;
    out.setWriteLimit(10);          // not all of the 16 bytes fit
    try {
        Colour().save(out, 0);
        FAIL() << "no CError";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Write error");
    }
}

TEST(MathRecords, Vector4AndQuaternionAreXyzw)
{
    MemoryStream out;
    Vector4(1, 2, 3, 4).save(out, 0);
    Quaternion(0.5f, -0.5f, 0.25f, 0.125f).save(out, 0);
    EXPECT_EQ(out.bytes(), floatBytes({1, 2, 3, 4, 0.5f, -0.5f, 0.25f, 0.125f}));

    MemoryStream in(out.bytes());
    Vector4 v;
    Quaternion q;
    v.load(in, 0);
    q.load(in, 0);
    EXPECT_EQ(v.w, 4.0f);
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.w, 0.125f);
}

TEST(MathRecords, SpecialFloatsSurviveBitForBit)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    MemoryStream out;
    Vector3(-0.0f, std::numeric_limits<float>::infinity(), nan).save(out, 0);
    MemoryStream in(out.bytes());
    Vector3 v(1, 1, 1);
    v.load(in, 0);
    EXPECT_TRUE(std::signbit(v.x));
    EXPECT_TRUE(std::isinf(v.y));
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(MathRecords, ShortRecordThrowsReadError)
{
    MemoryStream in(floatBytes({1.0f, 2.0f}));
    Vector3 v;
    try {
        v.load(in, 0);
        FAIL() << "no CError";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Read error");
    }
}

TEST(MathRecords, RoundTripThroughABinaryFile)
{
    testing_support::ScratchDir dir;
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    const std::string path = dir.file("values.bin");
    {
        BinaryFileStream stream;
        ASSERT_NE(stream.open(path.c_str(), "w"), nullptr);
        Vector3(1, 2, 3).save(stream, 0);
        Colour(0.1f, 0.2f, 0.3f, 0.4f).save(stream, 0);
        Quaternion(0, 0, 1, 0).save(stream, 0);
        EXPECT_EQ(stream.close(), 0);
    }
    EXPECT_EQ(testing_support::readFile(path).size(), 12u + 16u + 16u);
    {
        BinaryFileStream stream;
        ASSERT_NE(stream.open(path.c_str(), "r"), nullptr);
        Vector3 v;
        Colour c;
        Quaternion q;
        v.load(stream, 0);
        c.load(stream, 0);
        q.load(stream, 0);
        stream.close();
        EXPECT_EQ(v, Vector3(1, 2, 3));
        EXPECT_EQ(c.g, 0.2f);
        EXPECT_EQ(c.a, 0.4f);
        EXPECT_EQ(q.z, 1.0f);
        EXPECT_EQ(q.w, 0.0f);
    }
    vfs_shutdown();
}
