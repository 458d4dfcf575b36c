/*
 * Checks the binary record of a scene node: the rest pose, then a count and the records of the
 * position segments, then the same for the rotation segments. Nodes are filled with keys, prepared
 * and saved to memory or to a file, and the record is compared byte by byte or loaded into a
 * second node. A loaded node must animate exactly like its source, and a damaged record must end
 * in a CError.
 */
#include "probe_node.h"

#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/platform/vfs.h"
#include "support/memory_stream.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using testing_support::floatBytes;
using testing_support::intBytes;
using testing_support::MemoryStream;

namespace {

// A prepared node: rest pose, two position segments, two rotation segments.
void fill(SceneNode& node)
{
    node.setRestPosition(Vector3(1, 2, 3));
    node.setRestAxis(Vector3(0, 0, 1));
    node.setRestAngle(45);
    // Three keys go into each track, and prepareTracks leaves two segments, one for each gap
    // between neighbouring keys. The tangents, the tension and the change of axis keep the
    // segments from being alike, so records loaded in the wrong order would show.
    node.addPositionSegment(positionKey(0, Vector3(0, 0, 0), Vector3(), Vector3(1, 0, 0)));
    node.addPositionSegment(positionKey(2400, Vector3(4, 0, 0), Vector3(0, 1, 0), Vector3()));
    node.addPositionSegment(positionKey(4800, Vector3(4, 4, 0)));
    node.addRotationSegment(rotationKey(0, Vector3(0, 1, 0), 0.5f));
    node.addRotationSegment(rotationKey(2400, Vector3(0, 1, 0), 0.5f, 0.3f));
    node.addRotationSegment(rotationKey(4800, Vector3(1, 0, 0), 0.5f));
    node.prepareTracks(30, 160, 100);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

void expectSameAnimation(ProbeNode& a, ProbeNode& b)
{
    // Both nodes are started and then taken through the same times in the same order, so state
    // kept between calls develops alike. Values are compared exactly, since the record holds the
    // floats themselves and loading must not round them.
    a.start();
    b.start();
    for (float t : {0.0f, 0.2f, 0.5f, 0.75f, 1.0f, 3.0f}) {
        a.animate(t);
        b.animate(t);
        EXPECT_EQ(a.position, b.position) << t;
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(a.rotation.m[i], b.rotation.m[i]) << t;
    }
}

}  // namespace

TEST(SceneNodeRecord, LayoutOfAnEmptyNode)
{
    ProbeNode node;
    node.setRestPosition(Vector3(1, 2, 3));
    node.setRestAxis(Vector3(0, 1, 0));
    node.setRestAngle(90);
    MemoryStream out;
    node.save(out, 0);
    // Seven floats for position, axis and angle, then the two segment counts: 36 bytes. The angle
    // is stored as it was set.
    EXPECT_EQ(out.bytes(), concat({floatBytes({1, 2, 3, 0, 1, 0, 90}), intBytes(0), intBytes(0)}));
}

TEST(SceneNodeRecord, SegmentRecordsHaveTheirSizes)
{
    PositionSegment p(0.5f, Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9));
    p.setEnd(1.5f);
    MemoryStream position;
    p.save(position, 0);
    // After start and end come four floats per coordinate: start value, end value and the two
    // tangents. For x that is 1, 0, 4, 7; the end value is 0 because a lone key has not been given
    // one.
    EXPECT_EQ(position.bytes(), floatBytes({0.5f, 1.5f, 1, 0, 4, 7, 2, 0, 5, 8, 3, 0, 6, 9}));    // 56 bytes

    RotationSegment r;
    r.setStart(1);
    r.setEnd(2);
    // Each quaternion has its 1 in a different component, so swapped quaternions or components
    // change the bytes.
    r.setControlPoints(Quaternion(1, 0, 0, 0), Quaternion(0, 1, 0, 0), Quaternion(0, 0, 1, 0), Quaternion(0, 0, 0, 1));
    MemoryStream rotation;
    r.save(rotation, 0);
    // start, end, then q0, a, b, q1.
    EXPECT_EQ(rotation.bytes(), floatBytes({1, 2, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));   // 72 bytes
}

TEST(SceneNodeRecord, PreparedNodeRoundTrips)
{
    ProbeNode original;
    fill(original);
    MemoryStream out;
    original.save(out, 0);
    // Position, axis with angle, then each count followed by its two segments: 292 bytes.
    EXPECT_EQ(out.bytes().size(), 12u + 16 + 4 + 2 * 56 + 4 + 2 * 72);

    ProbeNode copy;
    MemoryStream in(out.bytes());
    copy.load(in, 0);
    // Nothing may be left over, or whatever follows a node in a stream would be read from the
    // wrong place.
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(copy.restPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(copy.restAxis(), Vector3(0, 0, 1));
    EXPECT_EQ(copy.restAngle(), 45.0f);
    ASSERT_EQ(copy.positionSegments().count(), 2);
    ASSERT_EQ(copy.rotationSegments().count(), 2);
    EXPECT_NE(dynamic_cast<const PositionSegment*>(copy.positionSegments().at(1)), nullptr);
    EXPECT_NE(dynamic_cast<const RotationSegment*>(copy.rotationSegments().at(1)), nullptr);
    expectSameAnimation(original, copy);

    // Saving the copy again also catches fields that the sampled times do not reveal.
    MemoryStream again;
    copy.save(again, 0);
    EXPECT_EQ(again.bytes(), out.bytes());
}

TEST(SceneNodeRecord, LoadReplacesSegmentsAlreadyThere)
{
    // The record of an empty node has zero counts, so loading it must drop the two segments of
    // each kind in the filled node rather than add to them.
    ProbeNode empty;
    MemoryStream out;
    empty.save(out, 0);
    ProbeNode node;
    fill(node);
    MemoryStream in(out.bytes());
    node.load(in, 0);
    EXPECT_EQ(node.positionSegments().count(), 0);
    EXPECT_EQ(node.rotationSegments().count(), 0);
}

TEST(SceneNodeRecord, BrokenRecordsThrowReadError)
{
    ProbeNode original;
    fill(original);
    MemoryStream out;
    original.save(out, 0);

    // A negative count, a count of 2147483647 with no bytes behind it, and a good record cut
    // inside its last rotation segment.
    const std::vector<uint8_t> negative = concat({floatBytes({0, 0, 0, 0, 0, 0, 0}), intBytes(-1), intBytes(0)});
    const std::vector<uint8_t> huge = concat({floatBytes({0, 0, 0, 0, 0, 0, 0}), intBytes(0x7fffffff)});
    const std::vector<uint8_t> truncated(out.bytes().begin(), out.bytes().end() - 5);

    for (const auto* bytes : {&negative, &huge, &truncated}) {
        ProbeNode node;
        MemoryStream in(*bytes);
        try {
            node.load(in, 0);
            // Reached only if load returns normally, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no CError";
        } catch (const CError& e) {
            EXPECT_STREQ(e.message(), "Read error");
        }
    }
}

TEST(SceneNodeRecord, RoundTripThroughABinaryFile)
{
    testing_support::ScratchDir dir;
    ASSERT_TRUE(vfs_init(nullptr, VFS_PLAIN));
    const std::string path = dir.file("node.bin");
    ProbeNode original;
    fill(original);
    {
        // The writer is closed before the file is opened for reading, so that all its bytes have
        // reached the file.
        BinaryFileStream stream;
        ASSERT_NE(stream.open(path.c_str(), "w"), nullptr);
        original.save(stream, 0);
        stream.close();
    }
    ProbeNode copy;
    {
        BinaryFileStream stream;
        ASSERT_NE(stream.open(path.c_str(), "r"), nullptr);
        copy.load(stream, 0);
        stream.close();
    }
    // Both streams are closed by now; the remaining checks need only memory.
    vfs_shutdown();
    EXPECT_EQ(copy.rotationSegments().count(), 2);
    expectSameAnimation(original, copy);
}
