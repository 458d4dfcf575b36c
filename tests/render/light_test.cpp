/*
 * Checks the light node: its defaults, how rotation becomes a spot direction, and the byte layout
 * of its record. The accessor tests set values and read them straight back; the direction tests
 * turn the light by a matrix or by a rotation track that animate plays. The record tests save into
 * a MemoryStream, compare the bytes, then load them into a fresh light, so save and load must
 * agree on field order.
 */
#include "engine/core/error.h"
#include "engine/math/quaternion.h"
#include "engine/render/light.h"
#include "engine/render/rotation_segment.h"
#include "support/memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing_support::floatBytes;
using testing_support::intBytes;
using testing_support::MemoryStream;

namespace {

void expectColour(const Colour& c, float r, float g, float b, float a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// Turns computed from an angle carry float rounding, for example cos(1.5707964f) is not quite 0,
// so directions are compared within a tolerance instead of exactly.
void expectVectorNear(const Vector3& v, const Vector3& e, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

}  // namespace

TEST(Light, Defaults)
{
    Light light;
    EXPECT_EQ(light.attenuation(), Vector3(0.0f, 0.008f, 0.000001f));
    expectColour(light.ambient(), 0, 0, 0, 1);
    expectColour(light.diffuse(), 1, 1, 1, 1);
    expectColour(light.specular(), 0, 0, 0, 1);
    EXPECT_EQ(light.spotExponent(), 1.0f);
    // 180 degrees is OpenGL's value for a light that shines in all directions rather than in a
    // cone.
    EXPECT_EQ(light.spotCutoff(), 180.0f);
    EXPECT_EQ(light.spotDirection(), Vector3(0, 0, 0));
    EXPECT_EQ(light.position(), Vector3(0, 0, 0));
    EXPECT_STREQ(light.name(), "");
}

TEST(Light, NameKeepsAtMost1023Characters)
{
    Light light;
    light.setName(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::strlen(light.name()), 1023u);
    light.setName("Omni01");
    EXPECT_STREQ(light.name(), "Omni01");
    light.setName(nullptr);
    EXPECT_STREQ(light.name(), "");
}

TEST(Light, NodeHooksMoveAndTurnTheLight)
{
    Light light;
    light.setPosition(Vector3(1, 2, 3));
    EXPECT_EQ(light.position(), Vector3(1, 2, 3));
    light.setRotation(Matrix4());
    expectVectorNear(light.spotDirection(), Vector3(0, 0, -1));
    // Row vector (0, 0, -1, 0) times the matrix: minus row 2.
    light.setRotation(Quaternion::fromAxisAngle(Vector3(0, 1, 0), 1.5707964f).toMatrix());
    // The expected +x fixes the sense of the turn: row 2 of this matrix must be (-1, 0, 0), and a
    // turn the other way would give (-1, 0, 0) here.
    expectVectorNear(light.spotDirection(), Vector3(1, 0, 0));
    light.reset();
    EXPECT_EQ(light.position(), Vector3(1, 2, 3));      // the base reset changes nothing
}

TEST(Light, OmniLightKeepsItsDirectionUntilARotationTrackTurnsIt)
{
    Light light;
    light.start();
    light.animate(1.0f);
    EXPECT_EQ(light.spotDirection(), Vector3(0, 0, 0));
    EXPECT_EQ(light.spotCutoff(), 180.0f);

    // A turn by angle 0 still counts: playing it puts the direction at (0, 0, -1) in place of the
    // zero vector, which shows that the track has reached the light.
    light.addRotationSegment(std::make_unique<RotationSegment>(0, Vector3(1, 0, 0), 0.0f, 0, 0, 0, 0, 0));
    light.prepareTracks(30, 160, 60);
    light.rewind();
    light.start();
    light.animate(1.0f);
    expectVectorNear(light.spotDirection(), Vector3(0, 0, -1));
}

TEST(LightRecord, LayoutAndRoundTrip)
{
    Light light;
    light.setName("Omni01");
    light.setPosition(Vector3(10, 20, 30));
    light.setSpotDirection(Vector3(0, -1, 0));
    light.setAmbient(Colour(0.1f, 0.2f, 0.3f, 1));
    light.setDiffuse(Colour(8, 8, 8, 1));
    light.setSpecular(Colour(0.5f, 0.5f, 0.5f, 0.5f));
    light.setAttenuation(Vector3(1, 0.5f, 0.25f));
    light.setSpotExponent(2);
    light.setSpotCutoff(22.5f);
    light.setRestPosition(Vector3(10, 20, 30));

    MemoryStream out;
    light.save(out, 0);
    std::vector<uint8_t> expected = {6, 0, 'O', 'm', 'n', 'i', '0', '1'};
    // The first block is 23 floats: position, spot direction, ambient, diffuse, specular,
    // attenuation, exponent and cutoff. Seven floats follow, the rest position and four zeros,
    // then two zero ints.
    for (const auto& part : {floatBytes({10, 20, 30, 0, -1, 0, 0.1f, 0.2f, 0.3f, 1, 8, 8, 8, 1, 0.5f, 0.5f, 0.5f, 0.5f,
                                         1, 0.5f, 0.25f, 2, 22.5f}),
                             floatBytes({10, 20, 30, 0, 0, 0, 0}), intBytes(0), intBytes(0)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(out.bytes(), expected);

    Light copy;
    MemoryStream in(out.bytes());
    copy.load(in, 0);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_STREQ(copy.name(), "Omni01");
    EXPECT_EQ(copy.position(), Vector3(10, 20, 30));
    EXPECT_EQ(copy.spotDirection(), Vector3(0, -1, 0));
    expectColour(copy.ambient(), 0.1f, 0.2f, 0.3f, 1);
    expectColour(copy.diffuse(), 8, 8, 8, 1);
    expectColour(copy.specular(), 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(copy.attenuation(), Vector3(1, 0.5f, 0.25f));
    EXPECT_EQ(copy.spotExponent(), 2.0f);
    EXPECT_EQ(copy.spotCutoff(), 22.5f);
    EXPECT_EQ(copy.restPosition(), Vector3(10, 20, 30));
}

TEST(LightRecord, LongStoredNameIsCutAndTruncatedRecordThrows)
{
    // A long name followed by the rest of a light record (an empty-named record
    // without its 2-byte name).
    MemoryStream longName;
    // load must consume all 1500 stored characters while keeping 1023; stopping early would make
    // the leftover 477 bytes read as position and colours.
    longName.writeString(std::string(1500, 'n').c_str());
    MemoryStream record;
    Light().save(record, 0);
    std::vector<uint8_t> bytes = longName.bytes();
    bytes.insert(bytes.end(), record.bytes().begin() + 2, record.bytes().end());

    Light copy;
    MemoryStream in(bytes);
    copy.load(in, 0);
    EXPECT_EQ(std::strlen(copy.name()), 1023u);
    EXPECT_EQ(in.remaining(), 0u);

    // One byte short, so the failure comes in the last field, after the others have been read.
    MemoryStream truncated(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    Light broken;
    EXPECT_THROW(broken.load(truncated, 0), CError);
}
