// ArchiveWriter: the layout it promises, stable bytes, what it refuses, and that the
// reader gives back every file it packed.
#include "engine/platform/archive_writer.h"

#include "vfs_test_base.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using testing_support::ScratchDir;

namespace {

uint32_t get32(const std::vector<uint8_t>& b, uint64_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Walks the bytes of a subtree, checking the promised layout on the way, and describes
// it one entry a line. Returns the offset that follows the subtree.
uint32_t describe(const std::vector<uint8_t>& b, uint32_t base, uint32_t at, uint32_t parent,
                  uint32_t previous, int depth, std::string& out)
{
    const uint32_t local = at - base;
    const uint32_t nameLength = get32(b, local + 20);
    const std::string name(b.begin() + local + 24, b.begin() + local + 24 + nameLength);
    const uint32_t child = get32(b, local + 12);
    const uint32_t size = get32(b, local + 16);
    const uint32_t after = at + 24 + nameLength;
    EXPECT_EQ(get32(b, local), previous) << name;
    EXPECT_EQ(get32(b, local + 8), parent) << name;
    out += std::string(size_t(depth) * 2, ' ') + name;
    if (size != VFS_NONE) {
        EXPECT_EQ(child, after) << name << ": data follows the entry";
        out += " " + std::to_string(size) + " [" + std::string(b.begin() + (child - base), b.begin() + (child - base) + size) + "]\n";
        return after + size;
    }
    out += "\\\n";
    if (child == VFS_NONE)
        return after;
    EXPECT_EQ(child, after) << name << ": the first child follows the entry";
    uint32_t cursor = after, previousChild = VFS_NONE, entry = child;
    std::string previousName;
    while (entry != VFS_NONE) {
        EXPECT_EQ(entry, cursor) << name << ": a sibling follows the whole subtree before it";
        const uint32_t nameAt = entry - base + 24;
        const std::string childName(b.begin() + nameAt, b.begin() + nameAt + get32(b, entry - base + 20));
        EXPECT_LT(previousName, childName) << "children sorted by name bytes";
        previousName = childName;
        cursor = describe(b, base, entry, at, previousChild, depth + 1, out);
        previousChild = entry;
        entry = get32(b, entry - base + 4);
    }
    return cursor;
}

void makeTree(const ScratchDir& dir, bool reverse)
{
    const std::pair<const char*, const char*> files[] = {
        {"pack/b.txt", "bb"},   {"pack/A.txt", "a"},   {"pack/sub/z.bin", "zzz"},
        {"pack/empty.txt", ""}, {"pack/sub/Y.bin", "y"},
    };
    if (reverse) {
        for (int i = int(std::size(files)) - 1; i >= 0; --i)
            dir.write(files[i].first, files[i].second);
        mkdir(dir.file("pack/sub/deeper").c_str(), 0755);
    } else {
        mkdir(dir.file("pack").c_str(), 0755);
        mkdir(dir.file("pack/sub").c_str(), 0755);
        mkdir(dir.file("pack/sub/deeper").c_str(), 0755);
        for (const auto& f : files)
            dir.write(f.first, f.second);
    }
}

TEST(ArchiveWriter, LaysEachEntryBeforeItsChildrenOrDataWithAbsoluteOffsets)
{
    ScratchDir dir;
    makeTree(dir, false);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.scan(dir.file("pack"))) << writer.error();
    EXPECT_EQ(writer.homeName(), "pack");
    EXPECT_EQ(writer.fileCount(), 5);
    EXPECT_EQ(writer.directoryCount(), 4);     // K:, pack, sub, deeper
    EXPECT_EQ(writer.dataBytes(), 7u);

    for (uint32_t base : {0u, 1000u, 123457u}) {
        SCOPED_TRACE(base);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.build(bytes, base)) << writer.error();
        ASSERT_EQ(bytes.size(), writer.size());
        const size_t trailer = bytes.size() - 20;
        EXPECT_EQ(std::string(bytes.begin() + trailer, bytes.begin() + trailer + 4), "VFQ7");
        EXPECT_EQ(get32(bytes, trailer + 4), 256u);
        EXPECT_EQ(get32(bytes, trailer + 8), base);                 // the root comes first
        EXPECT_EQ(get32(bytes, trailer + 12), base + 24 + 2);       // then the home below it
        EXPECT_EQ(get32(bytes, trailer + 16), 5u);
        EXPECT_EQ(get32(bytes, 4), VFS_NONE);                       // the root has no sibling

        std::string tree;
        EXPECT_EQ(describe(bytes, base, base, VFS_NONE, VFS_NONE, 0, tree), base + trailer);
        EXPECT_EQ(tree,
                  "K:\\\n"
                  "  pack\\\n"
                  "    A.txt 1 [a]\n"
                  "    b.txt 2 [bb]\n"
                  "    empty.txt 0 []\n"
                  "    sub\\\n"
                  "      Y.bin 1 [y]\n"
                  "      deeper\\\n"
                  "      z.bin 3 [zzz]\n");
    }
}

TEST(ArchiveWriter, TheSameTreeAlwaysGivesTheSameBytes)
{
    ScratchDir first, second;
    makeTree(first, false);
    makeTree(second, true);
    std::vector<uint8_t> a, b, again;
    ArchiveWriter writerA, writerB;
    ASSERT_TRUE(writerA.scan(first.file("pack")));
    ASSERT_TRUE(writerB.scan(second.file("pack")));
    ASSERT_TRUE(writerA.build(a, 0));
    ASSERT_TRUE(writerB.build(b, 0));
    ASSERT_TRUE(writerA.build(again, 0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, again);

    ArchiveWriter named("D:");
    std::vector<uint8_t> c;
    ASSERT_TRUE(named.scan(first.file("pack")));
    ASSERT_TRUE(named.build(c, 0));
    EXPECT_EQ(std::string(c.begin() + 24, c.begin() + 26), "D:");
}

TEST_F(VfsTest, WhatTheWriterPacksTheReaderGivesBack)
{
    ScratchDir tree;
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += char((i * 7919) >> 3);
    const std::pair<std::string, std::string> files[] = {
        {"data/gfx/snow.jpg", binary},
        {"data/readme.txt", "one\r\ntwo\n\r"},
        {"data/Empty.dat", ""},
        {"data/music/song.it", std::string(70000, 'm') + "end"},
        {"data/a/b/c/d/deep.txt", "deep"},
    };
    for (const auto& f : files)
        tree.write(f.first, f.second);

    ArchiveWriter writer;
    ASSERT_TRUE(writer.scan(tree.file("data")));
    const std::string prefix = vfs_fixture::junkPrefix();
    const std::string path = scratch_.write("program", prefix);
    FILE* out = std::fopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(writer.write(out, prefix.size())) << writer.error();
    std::fclose(out);

    ASSERT_TRUE(vfs_init(path.c_str(), 0));
    for (const auto& f : files) {
        std::string relative = f.first.substr(5);
        for (char& c : relative)
            c = c == '/' ? '\\' : c;
        std::string text;
        SCOPED_TRACE(relative);
        EXPECT_TRUE(readWhole(relative, text));
        EXPECT_EQ(text, f.second);
        EXPECT_TRUE(readWhole("K:\\DATA\\" + relative, text));
        EXPECT_EQ(text, f.second);
    }
    const std::string all = testing_support::readFile(path);
    EXPECT_EQ(all.substr(0, prefix.size()), prefix);
    EXPECT_EQ(all.size(), prefix.size() + writer.size());
}

TEST_F(VfsTest, AnEmptyDirectoryPacksToAnArchiveWithoutFiles)
{
    ScratchDir tree;
    mkdir(tree.file("nothing").c_str(), 0755);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.scan(tree.file("nothing")));
    EXPECT_EQ(writer.fileCount(), 0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writer.build(bytes, 0));
    ASSERT_TRUE(start(std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(vfs_fopen("x", "rb"), nullptr);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_FOUND);
    int entries = 0;
    EXPECT_TRUE(vfs_walk([&](const VfsEntryInfo& e) { return ++entries, true; }));
    EXPECT_EQ(entries, 2);
}

TEST(ArchiveWriter, RefusesTreesTheReaderCouldNotGiveBack)
{
    const std::string longName(200, 'd');
    struct Case {
        const char* what;
        std::function<std::string(const ScratchDir&)> make;   // returns the directory to scan
        const char* root;
        const char* message;   // part of the error
    } cases[] = {
        {"names differ in case only", [](const ScratchDir& d) { d.write("t/a.txt", "1"); d.write("t/A.TXT", "2"); return d.file("t"); },
         "K:", "differ only in letter case"},
        {"directory and file differ in case", [](const ScratchDir& d) { d.write("t/gfx/x", "1"); d.write("t/GFX", "2"); return d.file("t"); },
         "K:", "differ only in letter case"},
        {"backslash in a name", [](const ScratchDir& d) { d.write("t/a\\b.txt", "1"); return d.file("t"); },
         "K:", "backslash"},
        {"path too long", [&](const ScratchDir& d) { d.write("t/" + longName + "/" + longName + "/" + longName + "/f", "1"); return d.file("t"); },
         "K:", "longer than 511"},
        {"fifo", [](const ScratchDir& d) { d.write("t/ok", "1"); mkfifo(d.file("t/pipe").c_str(), 0644); return d.file("t"); },
         "K:", "not a regular file or directory"},
        {"directory loop", [](const ScratchDir& d) { d.write("t/sub/x", "1"); symlink("..", d.file("t/sub/up").c_str()); return d.file("t"); },
         "K:", "directory loop"},
        {"missing directory", [](const ScratchDir& d) { return d.file("absent"); }, "K:", "No such file"},
        {"a file, not a directory", [](const ScratchDir& d) { return d.write("file", "1"); }, "K:", "not a directory"},
        {"empty root name", [](const ScratchDir& d) { d.write("t/x", "1"); return d.file("t"); }, "", "root name"},
        {"backslash in the root name", [](const ScratchDir& d) { d.write("t/x", "1"); return d.file("t"); }, "K:\\", "root name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string target = c.make(dir);
        ArchiveWriter writer(c.root);
        EXPECT_FALSE(writer.scan(target));
        EXPECT_NE(writer.error().find(c.message), std::string::npos) << writer.error();
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(writer.build(bytes, 0));
    }
}

TEST(ArchiveWriter, AFileThatChangesAfterTheScanFailsTheWrite)
{
    for (const char* change : {"grown", "shrunk"}) {
        SCOPED_TRACE(change);
        ScratchDir dir;
        dir.write("t/f.bin", "12345");
        ArchiveWriter writer;
        ASSERT_TRUE(writer.scan(dir.file("t")));
        dir.write("t/f.bin", std::string(change) == "grown" ? "123456" : "1234");
        std::vector<uint8_t> bytes;
        EXPECT_FALSE(writer.build(bytes, 0));
        EXPECT_NE(writer.error().find("f.bin"), std::string::npos) << writer.error();
    }
}

}  // namespace
