// The list readers on their own: ParallelListReader hands a sink the very lines
// AseListReader does, block by block, where it stops and where a sink refuses.
#include "engine/scene/ase_list_reader.h"
#include "engine/scene/parallel_list_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A flat copy of one line handed to the sink. Values that a line's kind does not carry are stored
// as zero, so records can be compared field by field.
struct Recorded {
    ase::KeyId id;
    int number, a, b, c;
    float x, y, z;
    // Floats are compared exactly on purpose: both readers have to produce identical values, not
    // merely close ones.
    bool operator==(const Recorded& o) const
    {
        return id == o.id && number == o.number && a == o.a && b == o.b && c == o.c && x == o.x && y == o.y &&
               z == o.z;
    }
};

class Recorder : public AseListSink {
public:
    // Only what a line of its kind carries: the rest of a line's values is not set.
    bool takeLine(ase::KeyId id, const AseListLine& l) override
    {
        // These two flags decide which values may be read. Face kinds carry three corners, a
        // material id carries just its number, and other kinds carry a point. Copying unset values
        // would make equal lines compare as different.
        const bool corners = id == ase::kFace || id == ase::kTFace;
        const bool point = !corners && id != ase::kMtlId;
        lines.push_back({id, l.number, corners ? l.corners[0] : 0, corners ? l.corners[1] : 0,
                         corners ? l.corners[2] : 0, point ? l.x : 0.0f, point ? l.y : 0.0f, point ? l.z : 0.0f});
        // The line is stored before the answer is given, so the refused line is part of the
        // recording: with refuseAt 1, one line is kept and the answer is false.
        return refuseAt < 0 || static_cast<int>(lines.size()) < refuseAt;
    }
    std::vector<Recorded> lines;
    int refuseAt = -1;          // the line (1-based) answered false; -1: none
};

// Meshes whose vertex and face lists span many slices of the parallel reader; the
// last face list ends at a line left to the key-by-key reader.
std::string meshes(int count, int vertices)
{
    std::string text = "*3DSMAX_ASCIIEXPORT 200\n";
    for (int m = 0; m < count; m++) {
        text += "*GEOMOBJECT {\n*MESH {\n*MESH_VERTEX_LIST {\n";
        for (int v = 0; v < vertices; v++)
            text += "\t*MESH_VERTEX " + std::to_string(v) + "\t" + std::to_string(v % 97) + ".2500\t-" +
                    std::to_string(m) + ".5000\t0.0001\n";
        text += "}\n*MESH_FACE_LIST {\n";
        // Each face joins three consecutive vertices, which gives two faces fewer than vertices: 3
        // vertices make 1 face, 5000 make 4998.
        for (int f = 0; f + 2 < vertices; f++)
            text += "\t*MESH_FACE " + std::to_string(f) + ": A: " + std::to_string(f) + " B: " +
                    std::to_string(f + 1) + " C: " + std::to_string(f + 2) + " AB: 1 *MESH_SMOOTHING 1 *MESH_MTLID " +
                    std::to_string(f % 3) + "\n";
        if (m == count - 1)
            text += "\t*MESH_FACE \"quoted\": A: 0 B: 1 C: 2\n";
        text += "}\n}\n}\n";
    }
    return text;
}

// Both members point into memory held elsewhere, the start into the generated text, so that text
// must outlive its blocks.
struct Block {
    const char* start;          // after its "{"
    std::string_view path;
};

std::vector<Block> listBlocks(const std::string& text)
{
    std::vector<Block> blocks;
    for (const char* key : {"*MESH_VERTEX_LIST {", "*MESH_FACE_LIST {"}) {
        // Character 6 is the first one after "*MESH_", V for the vertex list and F for the face
        // list.
        const std::string_view path = key[6] == 'V' ? "*GEOMOBJECT*MESH*MESH_VERTEX_LIST"
                                                    : "*GEOMOBJECT*MESH*MESH_FACE_LIST";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            blocks.push_back({text.data() + at + std::strlen(key), path});
    }
    // The search collects all vertex lists before any face list. Sorting by address restores text
    // order, so blocks[0] is the first vertex list and the last block is the last face list.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.start < b.start; });
    return blocks;
}

}  // namespace

TEST(ListReaders, TwoThreadsHandTheSinkWhatOneDoes)
{
    for (const int vertices : {3, 700, 5000}) {
        SCOPED_TRACE(vertices);
        const std::string text = meshes(4, vertices);
        const std::vector<Block> blocks = listBlocks(text);
        // One recorder serves all blocks of a reader, so the order of lines across blocks is
        // compared too.
        Recorder one, two;
        std::vector<const char*> restOne, restTwo, lastOne, lastTwo;
        for (const Block& block : blocks) {
            const char* last = nullptr;
            restOne.push_back(AseListReader(block.path.data(), static_cast<int>(block.path.size()))
                                  .read(block.start, one, &last));
            lastOne.push_back(last);
        }
        {
            ParallelListReader parallel(text.c_str(), text.size());
            for (const Block& block : blocks) {
                const char* last = nullptr;
                restTwo.push_back(parallel.read(block.start, block.path, two, &last));
                lastTwo.push_back(last);
            }
            parallel.leaveText();
        }
        EXPECT_EQ(one.lines.size(), two.lines.size());
        EXPECT_TRUE(one.lines == two.lines);
        // Both readers worked on the same buffer, so the returned positions can be compared as
        // plain pointers.
        EXPECT_EQ(restOne, restTwo);
        EXPECT_EQ(lastOne, lastTwo);
        // The quoted face number is left to the key-by-key reader, right where it is.
        EXPECT_EQ(std::string(restOne.back(), 11), "*MESH_FACE ");
    }
}

TEST(ListReaders, BothStopWhereTheSinkRefuses)
{
    const std::string text = meshes(2, 5000);
    const std::vector<Block> blocks = listBlocks(text);
    // The first block holds 5000 vertex lines, so the refusal falls on its first line, in its
    // middle or on its last but one.
    for (const int refuseAt : {1, 2500, 4999}) {
        SCOPED_TRACE(refuseAt);
        Recorder one, two;
        one.refuseAt = two.refuseAt = refuseAt;
        const char* lastOne = nullptr;
        const char* lastTwo = nullptr;
        // A refusal is reported by a null result, whereas a list that ends normally returns the
        // position to go on from.
        EXPECT_EQ(AseListReader(blocks[0].path.data(), static_cast<int>(blocks[0].path.size()))
                      .read(blocks[0].start, one, &lastOne),
                  nullptr);
        ParallelListReader parallel(text.c_str(), text.size());
        EXPECT_EQ(parallel.read(blocks[0].start, blocks[0].path, two, &lastTwo), nullptr);
        parallel.leaveText();
        // Nothing may reach the sink after it has refused, even if a reader has already worked
        // further ahead in the text.
        EXPECT_EQ(one.lines.size(), static_cast<size_t>(refuseAt));
        EXPECT_TRUE(one.lines == two.lines);
        EXPECT_EQ(lastOne, lastTwo);
    }
}
