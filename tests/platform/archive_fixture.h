// Archives laid out byte by byte, independently of ArchiveWriter, so that the reader
// is proven against any writer that follows the format. layArchive puts the file data
// first (last node first), then the entries in reverse order with the root entry last,
// then the trailer: the opposite of the order ArchiveWriter uses.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vfs_fixture {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// Entry field offsets.
constexpr uint32_t kPrevious = 0, kNext = 4, kParent = 8, kChild = 12, kSize = 16, kNameLength = 20;
// Trailer field offsets, from the trailer start.
constexpr uint32_t kMagic = 0, kVersion = 4, kRoot = 8, kHome = 12, kFileCount = 16;

struct Node {
    std::string name;
    int parent;             // index in the node list; -1 for the root (node 0)
    bool directory;
    std::string data;       // files only
};

struct Laid {
    std::string bytes;
    std::vector<uint32_t> entry;    // entry offset of each node
    std::vector<uint32_t> data;     // data offset of each file node
    uint32_t trailer = 0;           // trailer offset

    void put32(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (8 * i));
    }
    uint32_t get32(uint32_t at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return v;
    }
    // Sets a field of node n's entry.
    void field(int n, uint32_t which, uint32_t value) { put32(entry[n] + which, value); }
};

inline Laid layArchive(const std::vector<Node>& nodes, int home, const std::string& prefix)
{
    Laid laid;
    laid.bytes = prefix;
    laid.entry.assign(nodes.size(), kNone);
    laid.data.assign(nodes.size(), kNone);
    for (int n = int(nodes.size()) - 1; n >= 0; --n) {
        if (!nodes[n].directory) {
            laid.data[n] = uint32_t(laid.bytes.size());
            laid.bytes += nodes[n].data;
        }
    }
    for (int n = int(nodes.size()) - 1; n >= 0; --n) {
        laid.entry[n] = uint32_t(laid.bytes.size());
        laid.bytes += std::string(24, '\0');
        laid.bytes += nodes[n].name;
    }
    for (size_t n = 0; n < nodes.size(); ++n) {
        // Siblings in the order of the node list.
        uint32_t previous = kNone, next = kNone, child = kNone;
        for (int m = int(n) - 1; m >= 0 && previous == kNone; --m)
            if (nodes[m].parent == nodes[n].parent && n != 0)
                previous = laid.entry[m];
        for (size_t m = n + 1; m < nodes.size() && next == kNone; ++m)
            if (nodes[m].parent == nodes[n].parent && n != 0)
                next = laid.entry[m];
        for (size_t m = n + 1; m < nodes.size() && child == kNone; ++m)
            if (nodes[m].parent == int(n))
                child = laid.entry[m];
        const int n32 = int(n);
        laid.field(n32, kPrevious, previous);
        laid.field(n32, kNext, next);
        laid.field(n32, kParent, nodes[n].parent < 0 ? kNone : laid.entry[nodes[n].parent]);
        laid.field(n32, kChild, nodes[n].directory ? child : laid.data[n]);
        laid.field(n32, kSize, nodes[n].directory ? kNone : uint32_t(nodes[n].data.size()));
        laid.field(n32, kNameLength, uint32_t(nodes[n].name.size()));
    }
    int files = 0;
    for (const Node& node : nodes)
        files += node.directory ? 0 : 1;
    laid.trailer = uint32_t(laid.bytes.size());
    laid.bytes += "VFQ7";
    laid.bytes += std::string(16, '\0');
    laid.put32(laid.trailer + kVersion, 256);
    laid.put32(laid.trailer + kRoot, laid.entry[0]);
    laid.put32(laid.trailer + kHome, laid.entry[home]);
    laid.put32(laid.trailer + kFileCount, uint32_t(files));
    return laid;
}

// The tree most reader tests use. Node indices are named below.
enum SampleNode {
    kRootNode, kData, kReadme, kGfx, kSnow, kTree, kEmpty, kSix, kSlash, kZero,
    kOther, kOnly, kLatin, kSampleCount
};

inline std::vector<Node> sampleTree()
{
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += char(i);
    return {
        {"K:", -1, true, ""},
        {"Data", kRootNode, true, ""},
        {"readme.txt", kData, false, "line one\r\nline two\n"},
        {"gfx", kData, true, ""},
        {"snow.jpg", kGfx, false, binary},
        {"Tree.JPG", kGfx, false, "TREE"},
        {"empty", kData, true, ""},
        {"six.bin", kData, false, "ABCDEF"},
        {"a/b.txt", kData, false, "forward slash"},
        {"zero.dat", kData, false, ""},
        {"Other", kRootNode, true, ""},
        {"only.txt", kOther, false, "outside home"},
        {"\xE9t\xE9.txt", kData, false, "latin-1 name"},
    };
}

// A stand-in for an executable image in front of an appended archive.
inline std::string junkPrefix()
{
    std::string junk = "\x7f" "ELF\x02\x01\x01";
    for (int i = 0; i < 300; ++i)
        junk += char((i * 37 + 11) & 0xFF);
    return junk;
}

}  // namespace vfs_fixture
