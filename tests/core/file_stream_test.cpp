// FileStream over the vfs_ API: modes, encodings, and failure by CError.
#include "engine/core/error.h"
#include "engine/core/file_stream.h"
#include "engine/platform/archive_writer.h"
#include "engine/platform/vfs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

// Mounts the scratch folder itself, so the names given to open are relative to it. The folder is a
// member and therefore outlives TearDown, which shuts the file system down before the folder goes.
class PlainStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(vfs_init(dir.path().c_str(), VFS_PLAIN)); }
    void TearDown() override { vfs_shutdown(); }
    ScratchDir dir;
};

}  // namespace

TEST_F(PlainStream, BinaryStreamForcesBinaryMode)
{
    // Observable through the file: "w" writes, "r" reads back the same bytes.
    BinaryFileStream out;
    ASSERT_NE(out.open("a.bin", "w"), nullptr);
    out.writeByte(0x1FF);                        // low 8 bits
    out.writeBool(true);
    out.writeShort(0x12345);                     // low 16 bits
    out.writeInt(-2);
    out.writeFloat(1.5f);
    // The second argument is the number of bytes, low byte first: 300 is 0x012C and goes out as 2C
    // 01.
    out.writeIndex(300, 2);
    out.writeIndex(0xABCDEF, 3);
    out.writeString("Box01");
    out.writeString("");
    EXPECT_EQ(out.close(), 0);

    const std::string bytes = readFile(dir.file("a.bin"));
    // Numbers lie low byte first, so 1.5f (0x3FC00000) ends in C0 3F. A string is a 16-bit length
    // and its characters without a terminator; the empty one is just two zero bytes. The length 26
    // is given because the text holds zeros: 17 bytes of numbers, 7 for "Box01", 2 for "". The
    // literal is split before "Box01" because B would otherwise be read as part of the hex escape.
    const std::string expected("\xFF\x01\x45\x23\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F\x2C\x01\xEF\xCD\xAB"
                               "\x05\x00"
                               "Box01"
                               "\x00\x00",
                               26);
    EXPECT_EQ(bytes, expected);

    BinaryFileStream in;
    ASSERT_NE(in.open("a.bin", "r"), nullptr);
    EXPECT_EQ(in.readByte(), 255);
    EXPECT_TRUE(in.readBool());
    EXPECT_EQ(in.readShort(), 0x2345);
    EXPECT_EQ(in.readInt(), -2);
    EXPECT_EQ(in.readFloat(), 1.5f);
    EXPECT_EQ(in.readIndex(2), 300u);
    EXPECT_EQ(in.readIndex(3), 0xABCDEFu);
    EXPECT_EQ(in.readString(), "Box01");
    EXPECT_EQ(in.readString(), "");
    EXPECT_THROW(in.readByte(), CError);         // end of file
    in.close();
}

TEST_F(PlainStream, ReadsAreUnsignedAndBoolIsNonZero)
{
    // Four bytes for three reads: one for the bool, one for the index, two for the short.
    dir.write("b.bin", std::string("\x02\xFF\xFF\xFF", 4));
    BinaryFileStream in;
    ASSERT_NE(in.open("b.bin", "rb"), nullptr);
    EXPECT_TRUE(in.readBool());                  // byte 2
    EXPECT_EQ(in.readIndex(1), 255u);            // not -1
    EXPECT_EQ(in.readShort(), 0xFFFF);
    in.close();
}

TEST_F(PlainStream, ShortTransfersThrowWithTheirMessages)
{
    dir.write("short.bin", std::string("\x05\x00" "ab", 4));   // string claims 5 bytes, has 2
    BinaryFileStream in;
    ASSERT_NE(in.open("short.bin", "rb"), nullptr);
    try {
        in.readString();
        // FAIL returns from the test instead of throwing, so the catch below sees only what
        // readString throws.
        FAIL() << "no exception";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Read error");
    }
    in.close();

    BinaryFileStream missing;
    EXPECT_EQ(missing.open("no-such-file.bin", "rb"), nullptr);   // open never throws

    BinaryFileStream quiet;
    ASSERT_NE(quiet.open("short.bin", "rb"), nullptr);
    quiet.setThrowOnShortTransfer(false);
    char buffer[16];
    // With throwing switched off, a short read returns the count it got: all 4 bytes of the file
    // out of 16 asked for.
    EXPECT_EQ(quiet.read(buffer, 16), 4);
    quiet.close();

    BinaryFileStream out;
    ASSERT_NE(out.open("long.bin", "wb"), nullptr);
    // The length field holds at most 65535, so a string of 70000 must be refused, not written with
    // a cut length.
    EXPECT_THROW(out.writeString(std::string(70000, 'x').c_str()), CError);   // does not fit 16 bits
    out.close();
}

TEST(ArchiveStream, WritingIntoTheArchiveThrowsWriteError)
{
    ScratchDir dir;
    dir.write("data/gfx/scene.bin", "0123456789");
    ArchiveWriter writer;
    ASSERT_TRUE(writer.scan(dir.file("data")));
    FILE* out = std::fopen(dir.file("archive.vfs").c_str(), "wb");
    ASSERT_TRUE(out);
    ASSERT_TRUE(writer.write(out, 0));
    // Closing flushes the archive to disk; it has to come before vfs_init opens the same file.
    std::fclose(out);
    ASSERT_TRUE(vfs_init(dir.file("archive.vfs").c_str(), 0));

    BinaryFileStream refused;
    EXPECT_EQ(refused.open("gfx\\scene.bin", "w"), nullptr);      // no writing inside an archive

    BinaryFileStream in;
    // The entry was scanned as gfx/scene.bin, so finding it this way needs a lookup that ignores
    // case and takes backslashes for slashes.
    ASSERT_NE(in.open("GFX\\SCENE.BIN", ""), nullptr);             // "" becomes "b"
    try {
        in.writeInt(1);
        FAIL() << "no exception";
    } catch (const CError& e) {
        EXPECT_STREQ(e.message(), "Write error");
    }
    char ten[10];
    // The refused write must not move the read position: all ten bytes still come, from the first.
    EXPECT_EQ(in.read(ten, 10), 10);
    EXPECT_EQ(std::string(ten, 10), "0123456789");
    in.close();
    vfs_shutdown();
}
