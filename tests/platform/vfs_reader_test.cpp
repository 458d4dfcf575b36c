// The vfs_ API on well-formed archives: starting, path lookup, reading, seeking, modes,
// error codes, the tree walk and plain file-system mode.
#include "vfs_test_base.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

using namespace vfs_fixture;

namespace {

// Each test gets a freshly laid and started archive. Tests that have to control the start
// themselves, or need a tree of their own, derive from VfsTest instead, because a start has
// already happened here by the time the body runs.
class VfsReader : public VfsTest {
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        laid_ = layArchive(sampleTree(), kData, junkPrefix());
        // A failed assertion in SetUp makes the framework skip the test body, so the tests may
        // take a running archive for granted. The check for VFS_OK that follows fixes the state
        // from which they look for later error codes.
        ASSERT_TRUE(start(laid_.bytes));
        ASSERT_EQ(vfs_lastError(), VFS_OK);
    }
    // Builds the sample tree anew on each call and returns a copy of one node's bytes. The index
    // is used unchecked, so a node of -1, as in the failing rows of PathCase, must be ruled out by
    // the caller.
    std::string content(int node) const { return sampleTree()[node].data; }

    // Kept beyond the start because its data member, indexed by node, tells where a file's bytes
    // begin in the archive. The seek test needs that for absolute positions and the walk test
    // compares it with dataOffset.
    Laid laid_;
};

TEST_F(VfsTest, EveryCallFailsWithCode3BeforeStartAndAfterShutdown)
{
    // A handle from an archive start that has ended stands in for "any handle".
    ASSERT_TRUE(start(layArchive(sampleTree(), kData, "").bytes));
    // The handle has to be opened while the archive still runs, since no open succeeds after the
    // shutdown. It stays valid as an argument until vfs_fclose releases it, but its reads, writes,
    // seeks and tells are refused.
    VFILE* stale = vfs_fopen("six.bin", "rb");
    ASSERT_NE(stale, nullptr);
    vfs_shutdown();
    EXPECT_FALSE(vfs_isStarted());

    char buffer[8];
    EXPECT_EQ(vfs_fopen("six.bin", "rb"), nullptr);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_EQ(vfs_fread(buffer, 1, 1, stale), 0u);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_EQ(vfs_fwrite(buffer, 1, 1, stale), 0u);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_EQ(vfs_fseek(stale, 0, SEEK_SET), -1);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_EQ(vfs_ftell(stale), -1);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_FALSE(vfs_walk([](const VfsEntryInfo&) { return true; }));
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    // Closing a null handle just has to return; its result is not checked.
    vfs_fclose(nullptr);
    EXPECT_EQ(vfs_fclose(stale), VFS_ERR_NOT_STARTED);     // and the handle is released
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
}

TEST_F(VfsTest, ShutdownWhenNotStartedRecordsCode3)
{
    ASSERT_TRUE(start(layArchive(sampleTree(), kData, "").bytes));
    // The same call ends differently by state: the first shutdown finds a running archive and
    // leaves VFS_OK, the second finds nothing to end and records the error.
    vfs_shutdown();
    EXPECT_EQ(vfs_lastError(), VFS_OK);     // a shutdown of a running archive is no failure
    vfs_shutdown();
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
}

TEST_F(VfsTest, InitReportsWhyAFileCarriesNoArchive)
{
    EXPECT_FALSE(vfs_init(scratch_.file("missing.bin").c_str(), 0));
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);      // the open fails, then the shutdown
    EXPECT_FALSE(vfs_isStarted());

    // The test program itself carries no archive: it is opened and has no trailer.
    EXPECT_FALSE(vfs_init(nullptr, 0));
    // The code separates two failures. A file that cannot be opened leaves VFS_ERR_NOT_STARTED,
    // while one that opens without carrying an archive leaves VFS_ERR_MAGIC. A null path with
    // flags 0 selects the running program as the file.
    EXPECT_EQ(vfs_lastError(), VFS_ERR_MAGIC);
    EXPECT_FALSE(vfs_isStarted());
}

TEST_F(VfsTest, InitAgainRestartsAndRetiresOldHandles)
{
    // Both starts use the same bytes, so six.bin lies at the same place in the second archive. The
    // old handle is therefore refused because of the restart, not because its data has gone.
    const Laid laid = layArchive(sampleTree(), kData, "");
    ASSERT_TRUE(start(laid.bytes));
    VFILE* old = vfs_fopen("six.bin", "rb");
    ASSERT_NE(old, nullptr);
    // There is no shutdown in between: a start on a running archive ends the earlier one itself
    // and still reports VFS_OK.
    ASSERT_TRUE(start(laid.bytes));
    EXPECT_EQ(vfs_lastError(), VFS_OK);
    char buffer[6];
    EXPECT_EQ(vfs_fread(buffer, 1, 6, old), 0u);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    // The close returns the error code instead of 0 and releases the old handle, which must not be
    // used afterwards.
    EXPECT_EQ(vfs_fclose(old), VFS_ERR_NOT_STARTED);
    std::string text;
    EXPECT_TRUE(readWhole("six.bin", text));
    EXPECT_EQ(text, "ABCDEF");
}

TEST_F(VfsReader, StartsWithCode0InArchiveMode)
{
    EXPECT_TRUE(vfs_isStarted());
    EXPECT_FALSE(vfs_isPlain());
    std::vector<std::string> names;
    EXPECT_FALSE(vfs_listDirectory("", &names));   // only plain folders are listed
}

// One row of the lookup table. A node of 0 or more is an index for content() and the code is then
// ignored; with -1 the open must fail with that code.
struct PathCase {
    const char* path;
    int node;           // file expected, or -1
    int code;           // error expected when node is -1
};

// A relative path starts among the children of the home folder, Data, and ".." climbs one level.
// So "Other\only.txt" fails, "..\Other\only.txt" opens, and a second ".." reaches the level where
// "K:" itself is a name. A third has nowhere to go and fails. Leaving a folder by ".." works from
// gfx but not from empty, which has no children.
TEST_F(VfsReader, ResolvesPathsByTheLookupRules)
{
    const PathCase cases[] = {
        // case-insensitive ASCII, "." components
        {"readme.txt", kReadme, 0},
        {"README.TXT", kReadme, 0},
        {"ReadMe.Txt", kReadme, 0},
        {"gfx\\snow.jpg", kSnow, 0},
        {"GFX\\SNOW.JPG", kSnow, 0},
        {"Gfx\\Snow.Jpg", kSnow, 0},
        {".\\gfx\\snow.jpg", kSnow, 0},
        {"gfx\\.\\snow.jpg", kSnow, 0},
        {".\\.\\GFX\\.\\SNOW.jpg", kSnow, 0},
        {"gfx\\tree.jpg", kTree, 0},
        {"zero.dat", kZero, 0},
        // only ASCII letters fold: 0xE9 and 0xC9 stay different
        {"\xE9T\xE9.TXT", kLatin, 0},
        {"\xC9t\xC9.txt", -1, VFS_ERR_NOT_FOUND},
        // backslashes only: a forward slash is part of a name
        {"gfx/snow.jpg", -1, VFS_ERR_NOT_FOUND},
        {"a/b.txt", kSlash, 0},
        {"A/B.TXT", kSlash, 0},
        {"a\\b.txt", -1, VFS_ERR_NOT_FOUND},
        // empty components match nothing; one trailing backslash is ignored
        {"gfx\\snow.jpg\\", kSnow, 0},
        {"gfx\\snow.jpg\\\\", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\\\snow.jpg", -1, VFS_ERR_NOT_FOUND},
        {"\\gfx\\snow.jpg", -1, VFS_ERR_NOT_FOUND},
        {"\\readme.txt", -1, VFS_ERR_NOT_FOUND},
        {"", -1, VFS_ERR_NOT_FOUND},
        {"\\", -1, VFS_ERR_NOT_FOUND},
        {".", -1, VFS_ERR_NOT_FOUND},
        {".\\.", -1, VFS_ERR_NOT_FOUND},
        // directories do not open; nothing follows a file; names match whole
        {"gfx", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\.", -1, VFS_ERR_NOT_FOUND},
        {"empty", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\snow.jpg\\x", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\snow.jpg\\.", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\snow.jpg\\..", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\snow", -1, VFS_ERR_NOT_FOUND},
        {"gfx\\snow.jpgx", -1, VFS_ERR_NOT_FOUND},
        {"snow.jpg", -1, VFS_ERR_NOT_FOUND},
        // ".." and directories without children
        {"gfx\\..\\gfx\\tree.jpg", kTree, 0},
        {"gfx\\..\\readme.txt", kReadme, 0},
        {"empty\\..\\readme.txt", -1, VFS_ERR_NOT_FOUND},
        {"..\\Other\\only.txt", kOnly, 0},
        {"..\\..\\K:\\Other\\only.txt", kOnly, 0},
        {"..\\..\\..\\K:\\Other\\only.txt", -1, VFS_ERR_NOT_FOUND},
        {"..\\K:\\Data\\readme.txt", -1, VFS_ERR_NOT_FOUND},
        // absolute paths of the build machine, through the root entry
        {"K:\\Data\\readme.txt", kReadme, 0},
        {"k:\\data\\gfx\\snow.jpg", kSnow, 0},
        {"K:\\Other\\only.txt", kOnly, 0},
        {"K:\\.\\Other\\..\\Data\\six.bin", kSix, 0},
        {"K:\\..\\K:\\Data\\readme.txt", kReadme, 0},
        {"K:\\Data\\..\\..\\K:\\Other\\only.txt", kOnly, 0},
        {"K:\\", -1, VFS_ERR_NOT_FOUND},
        {"K:", -1, VFS_ERR_NOT_FOUND},
        {"D:\\Data\\readme.txt", -1, VFS_ERR_NOT_FOUND},
        {"only.txt", -1, VFS_ERR_NOT_FOUND},
        {"Other\\only.txt", -1, VFS_ERR_NOT_FOUND},
        {"\\K:\\Data\\readme.txt", -1, VFS_ERR_NOT_FOUND},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::string text;
        int code = 0;
        const bool opened = readWhole(c.path, text, &code);
        if (c.node >= 0) {
            // The assertion leaves the whole test, not just this row, so the rows after a wrong
            // result are not tried. The same holds for the failing branch below.
            ASSERT_TRUE(opened) << "code " << code;
            EXPECT_EQ(text, content(c.node));
        } else {
            ASSERT_FALSE(opened);
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST_F(VfsTest, TheFirstOfEqualNamesInAChainWins)
{
    // A node is given as name, index of its parent, folder flag and data; the 1 after the list
    // makes "home" the home folder. The two files differ only in case.
    const Laid laid = layArchive({{"K:", -1, true, ""},
                                  {"home", 0, true, ""},
                                  {"dup.txt", 1, false, "first"},
                                  {"DUP.TXT", 1, false, "second"}},
                                 1, "");
    ASSERT_TRUE(start(laid.bytes));
    std::string text;
    // This spelling equals neither stored name exactly, so both match only by folding and the
    // order in the chain decides, not the closer spelling.
    ASSERT_TRUE(readWhole("Dup.Txt", text));
    EXPECT_EQ(text, "first");
}

TEST_F(VfsReader, PathLengthIsLimitedTo511Characters)
{
    std::string dots;
    // 252 times two characters make 504. With the 7 of "six.bin" the path has 511 and passes; a
    // tail of 8 makes 512 and fails.
    for (int i = 0; i < 252; ++i)
        dots += ".\\";
    const std::string longest = dots + "six.bin";
    ASSERT_EQ(longest.size(), 511u);
    std::string text;
    EXPECT_TRUE(readWhole(longest, text));
    EXPECT_EQ(text, "ABCDEF");

    // Both tails name a file that exists, so length alone can be the reason for the failure. The
    // second shows that a trailing backslash counts towards the limit although the lookup ignores
    // it.
    const char* tooLong[] = {"zero.dat", "six.bin\\"};
    for (const char* tail : tooLong) {
        const std::string path = dots + tail;
        ASSERT_EQ(path.size(), 512u);
        EXPECT_EQ(vfs_fopen(path.c_str(), "rb"), nullptr);
        EXPECT_EQ(vfs_lastError(), VFS_ERR_PATH);
    }
    EXPECT_EQ(vfs_fopen(std::string(100000, 'a').c_str(), "rb"), nullptr);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_PATH);
}

TEST_F(VfsReader, ReadsShortenToWholeElementsAtTheEndOfTheData)
{
    VFILE* file = vfs_fopen("six.bin", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[64] = {};
    // Six bytes hold one whole element of 4, so the result is 1 and the position moves to 4, not
    // to 6. The two bytes left over remain readable, which the read with size 1 below shows.
    EXPECT_EQ(vfs_fread(buffer, 4, 10, file), 1u);
    EXPECT_EQ(std::string(buffer, 4), "ABCD");
    EXPECT_EQ(vfs_ftell(file), 4);
    EXPECT_EQ(vfs_fread(buffer, 4, 10, file), 0u);      // two bytes left, no whole element
    EXPECT_EQ(vfs_ftell(file), 4);
    EXPECT_EQ(vfs_fread(buffer, 1, 10, file), 2u);
    EXPECT_EQ(std::string(buffer, 2), "EF");
    EXPECT_EQ(vfs_fread(buffer, 1, 10, file), 0u);
    EXPECT_EQ(vfs_ftell(file), 6);

    ASSERT_EQ(vfs_fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(vfs_fread(buffer, 4, 2, file), 1u);        // 8 bytes asked, 6 there
    EXPECT_EQ(vfs_ftell(file), 4);
    ASSERT_EQ(vfs_fseek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(vfs_fread(buffer, 3, 2, file), 2u);        // exactly to the end
    EXPECT_EQ(vfs_ftell(file), 6);
    ASSERT_EQ(vfs_fseek(file, 0, SEEK_SET), 0);
    // A size or count of zero reads nothing and leaves the position at 0, which is why the next
    // read still gets six bytes without another seek.
    EXPECT_EQ(vfs_fread(buffer, 0, 10, file), 0u);
    EXPECT_EQ(vfs_fread(buffer, 10, 0, file), 0u);
    // The request is cut to the six bytes the file holds, so far less than the requested amount is
    // written to the 64-byte buffer.
    EXPECT_EQ(vfs_fread(buffer, 1, SIZE_MAX, file), 6u);  // size x count overflows
    ASSERT_EQ(vfs_fseek(file, 0, SEEK_SET), 0);
    // Here the product of size and count exceeds what size_t can hold. A single element is already
    // larger than the file, so the count of whole elements must come out as 0.
    EXPECT_EQ(vfs_fread(buffer, SIZE_MAX / 2, 3, file), 0u);
    EXPECT_EQ(vfs_fclose(file), 0);
}

TEST_F(VfsReader, EveryFileReadsExactlyItsOwnBytes)
{
    // The data blocks lie back to back: a read never runs into the neighbour's bytes.
    const char* paths[] = {"readme.txt", "gfx\\snow.jpg", "gfx\\tree.jpg", "six.bin", "a/b.txt",
                           "zero.dat", "..\\Other\\only.txt"};
    // Runs parallel to paths: entry i names the node whose bytes paths[i] must deliver. A new file
    // needs an entry in both arrays at the same index.
    const int nodes[] = {kReadme, kSnow, kTree, kSix, kSlash, kZero, kOnly};
    for (size_t i = 0; i < sizeof nodes / sizeof nodes[0]; ++i) {
        SCOPED_TRACE(paths[i]);
        VFILE* file = vfs_fopen(paths[i], "rb");
        ASSERT_NE(file, nullptr);
        // The request has to be longer than the file, or a read running into the next block would
        // go unnoticed.
        std::vector<char> big(1000, '\0');
        const size_t got = vfs_fread(big.data(), 1, big.size(), file);
        EXPECT_EQ(std::string(big.data(), got), content(nodes[i]));
        ASSERT_EQ(vfs_fseek(file, 0, SEEK_END), 0);
        // The position is counted from the start of the file's own data, so at the end it equals
        // the file's size, wherever the data lies in the archive.
        EXPECT_EQ(vfs_ftell(file), long(content(nodes[i]).size()));
        vfs_fclose(file);
    }
}

TEST_F(VfsReader, OpenFilesShareTheArchiveWithoutDisturbingEachOther)
{
    VFILE* a = vfs_fopen("gfx\\snow.jpg", "rb");
    VFILE* b = vfs_fopen("readme.txt", "rb");
    VFILE* c = vfs_fopen("gfx\\snow.jpg", "rb");
    ASSERT_TRUE(a && b && c);
    std::string textA, textB, textC;
    char chunk[5];
    // Goes round until a round in which none of the three handles delivers a byte. Files that end
    // earlier just add nothing in the remaining rounds.
    for (bool more = true; more;) {
        more = false;
        for (auto [file, text] : {std::pair<VFILE*, std::string*>{a, &textA}, {b, &textB}, {c, &textC}}) {
            // Handles a and c read the same file in steps of 5 and 3 bytes, so their positions
            // drift apart. A position kept per file instead of per handle would garble both texts.
            const size_t got = vfs_fread(chunk, 1, text == &textC ? 3 : 5, file);
            text->append(chunk, got);
            more = more || got > 0;
        }
        // A path lookup between reads moves the shared file too.
        VFILE* d = vfs_fopen("K:\\Other\\only.txt", "rb");
        ASSERT_NE(d, nullptr);
        vfs_fclose(d);
    }
    EXPECT_EQ(textA, content(kSnow));
    EXPECT_EQ(textB, content(kReadme));
    EXPECT_EQ(textC, content(kSnow));
    // After everything has been read to the end, one handle can still go back on its own. The byte
    // at offset 10 of this file has the value 10.
    ASSERT_EQ(vfs_fseek(a, 10, SEEK_SET), 0);
    EXPECT_EQ(vfs_fread(chunk, 1, 1, a), 1u);
    EXPECT_EQ(chunk[0], char(10));
    vfs_fclose(a);
    vfs_fclose(b);
    vfs_fclose(c);
}

TEST_F(VfsReader, SeeksStayInsideTheFileData)
{
    // Where the bytes of six.bin begin in the archive, the base for the rows with whence 7. There
    // data + 3 means position 3 in the file, while a plain 0 lies before the data and fails.
    const long data = long(laid_.data[kSix]);     // "ABCDEF"
    // Positions 0 to 6 are allowed, the end included. From position 2, SEEK_CUR with 4 lands on 6
    // and passes, while 5 would give 7 and fails. The LONG_MAX and LONG_MIN rows must be refused
    // too, even where adding the offset to the base would overflow.
    struct SeekCase {
        long offset;
        int whence;
        long tell;       // -1: the seek fails with code 8 and the position stays at 2
    } cases[] = {
        {0, SEEK_SET, 0},   {6, SEEK_SET, 6},    {7, SEEK_SET, -1},   {-1, SEEK_SET, -1},
        {4, SEEK_CUR, 6},   {5, SEEK_CUR, -1},   {-2, SEEK_CUR, 0},   {-3, SEEK_CUR, -1},
        {0, SEEK_END, 6},   {1, SEEK_END, -1},   {-6, SEEK_END, 0},   {-7, SEEK_END, -1},
        {LONG_MAX, SEEK_SET, -1}, {LONG_MIN, SEEK_CUR, -1}, {LONG_MAX, SEEK_END, -1},
        // any other whence takes an absolute archive position
        {data + 3, 7, 3},   {data + 6, 7, 6},    {data + 7, 7, -1},   {data - 1, 7, -1},
        {0, 7, -1},
    };
    VFILE* file = vfs_fopen("six.bin", "rb");
    ASSERT_NE(file, nullptr);
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " whence " << c.whence);
        // Every row starts from position 2, so the SEEK_CUR rows do not depend on the row before,
        // and a failed seek can be told from one that went to 0.
        ASSERT_EQ(vfs_fseek(file, 2, SEEK_SET), 0);
        // A seek without a file must return and leave the position just set alone; its result is
        // not checked.
        vfs_fseek(nullptr, 0, SEEK_SET);
        if (c.tell < 0) {
            EXPECT_EQ(vfs_fseek(file, c.offset, c.whence), -1);
            EXPECT_EQ(vfs_lastError(), VFS_ERR_SEEK);
            EXPECT_EQ(vfs_ftell(file), 2);
        } else {
            EXPECT_EQ(vfs_fseek(file, c.offset, c.whence), 0);
            EXPECT_EQ(vfs_ftell(file), c.tell);
            char next = 0;
            // A seek to the end succeeds but leaves nothing to read, so position 6 gives 0
            // elements. Position 3, for instance, gives one byte, 'D'.
            EXPECT_EQ(vfs_fread(&next, 1, 1, file), c.tell < 6 ? 1u : 0u);
            if (c.tell < 6) {
                EXPECT_EQ(next, "ABCDEF"[c.tell]);
            }
        }
    }
    vfs_fclose(file);
}

TEST_F(VfsReader, ModesAreReadOnly)
{
    // What decides is the request to write, not the first letter. "w", or "+" without "a", is
    // refused with VFS_ERR_WRITE even for a missing file. "a" gives VFS_ERR_EXISTS for a file that
    // is there and VFS_ERR_WRITE for one that is not, but "aw" counts as writing. Unknown letters
    // and an empty mode open for reading.
    struct ModeCase {
        const char* path;
        const char* mode;
        int code;       // 0: opens
    } cases[] = {
        {"readme.txt", "r", 0},    {"readme.txt", "rb", 0},   {"readme.txt", "rt", 0},
        {"readme.txt", "", 0},     {"readme.txt", "rqz", 0},
        {"readme.txt", "w", VFS_ERR_WRITE},   {"readme.txt", "wb", VFS_ERR_WRITE},
        {"readme.txt", "w+", VFS_ERR_WRITE},  {"readme.txt", "r+", VFS_ERR_WRITE},
        {"readme.txt", "rb+", VFS_ERR_WRITE}, {"readme.txt", "aw", VFS_ERR_WRITE},
        {"missing.txt", "w", VFS_ERR_WRITE},
        {"readme.txt", "a", VFS_ERR_EXISTS},  {"readme.txt", "a+", VFS_ERR_EXISTS},
        {"readme.txt", "ab", VFS_ERR_EXISTS},
        {"missing.txt", "a", VFS_ERR_WRITE},  {"missing.txt", "a+b", VFS_ERR_WRITE},
        {"missing.txt", "r", VFS_ERR_NOT_FOUND},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " \"" << c.mode << "\"");
        VFILE* file = vfs_fopen(c.path, c.mode);
        if (c.code == 0) {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(readRest(file), content(kReadme));    // no line-end translation
            vfs_fclose(file);
        } else {
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(vfs_lastError(), c.code);
        }
    }
    VFILE* file = vfs_fopen("readme.txt", "rt");
    ASSERT_NE(file, nullptr);
    // The refused write must not move the position: readRest below still gets the content from its
    // first byte.
    EXPECT_EQ(vfs_fwrite("x", 1, 1, file), 0u);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_WRITE);
    EXPECT_EQ(readRest(file), content(kReadme));
    vfs_fclose(file);
}

TEST_F(VfsReader, WalkVisitsTheTreeInChainOrder)
{
    struct Seen {
        std::string name;
        int depth;
        bool directory, home;
        uint32_t dataOffset, size;
    };
    std::vector<Seen> seen;
    // The callback returns true to go on. Results are collected first and compared after the walk,
    // so that the number of entries can be checked before the expected arrays are indexed.
    ASSERT_TRUE(vfs_walk([&](const VfsEntryInfo& e) {
        seen.push_back({e.name, e.depth, e.isDirectory, e.isHome, e.dataOffset, e.size});
        return true;
    }));
    // A folder is followed at once by its children and only then by its next sibling: gfx, snow,
    // tree, then empty. The depth array runs parallel to this one, with the root entry at 0.
    const int order[] = {kRootNode, kData, kReadme, kGfx, kSnow, kTree, kEmpty, kSix, kSlash, kZero,
                         kLatin, kOther, kOnly};
    const int depth[] = {0, 1, 2, 2, 3, 3, 2, 2, 2, 2, 2, 1, 2};
    const std::vector<Node> nodes = sampleTree();
    // Must stay a fatal assertion: with more entries than expected, the loop would read past the
    // ends of order and depth.
    ASSERT_EQ(seen.size(), std::size(order));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(seen[i].name);
        const Node& node = nodes[order[i]];
        EXPECT_EQ(seen[i].name, node.name);
        EXPECT_EQ(seen[i].depth, depth[i]);
        EXPECT_EQ(seen[i].directory, node.directory);
        EXPECT_EQ(seen[i].home, order[i] == kData);
        EXPECT_EQ(seen[i].size, node.directory ? 0u : uint32_t(node.data.size()));
        // A folder has no data, so it reports VFS_NONE as its offset and 0 as its size.
        EXPECT_EQ(seen[i].dataOffset, node.directory ? VFS_NONE : laid_.data[order[i]]);
    }

    int visits = 0;
    // Returning false on the third entry ends the walk there, yet the walk itself still counts as
    // successful.
    EXPECT_TRUE(vfs_walk([&](const VfsEntryInfo&) { return ++visits < 3; }));
    EXPECT_EQ(visits, 3);
}

TEST_F(VfsTest, AnEmptyHomeOpensNothing)
{
    // The home folder has no children here, and x.txt lies beside it under "K:". Absolute paths of
    // this form open in the sample tree, but with an empty home even they find nothing.
    const Laid laid = layArchive({{"K:", -1, true, ""}, {"home", 0, true, ""}, {"x.txt", 0, false, "x"}}, 1, "");
    ASSERT_TRUE(start(laid.bytes));
    EXPECT_EQ(vfs_fopen("K:\\x.txt", "rb"), nullptr);
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_FOUND);
}

TEST_F(VfsTest, AppendStartOpensTheFileButNoEntries)
{
    const std::string path = scratch_.file("new.bin");
    ASSERT_TRUE(vfs_init(path.c_str(), VFS_APPEND));
    EXPECT_TRUE(vfs_isStarted());
    EXPECT_EQ(testing_support::readFile(path), "");    // created, untouched
    EXPECT_EQ(vfs_fopen("x", "rb"), nullptr);
    // The start succeeded, so the code is neither VFS_ERR_NOT_STARTED nor VFS_ERR_NOT_FOUND: there
    // are no entries to search, and the walk fails the same way.
    EXPECT_EQ(vfs_lastError(), VFS_ERR_READ);
    EXPECT_FALSE(vfs_walk([](const VfsEntryInfo&) { return true; }));
    EXPECT_EQ(vfs_lastError(), VFS_ERR_READ);
}

// ---- plain file-system mode ----

class VfsPlain : public VfsTest {
protected:
    // Lays out files but starts nothing, since the tests differ in the directory they pass and
    // some check a start that fails or a call made before it. The line end in Snow.jpg would
    // reveal any translation in text mode.
    void SetUp() override
    {
        VfsTest::SetUp();
        scratch_.write("Gfx/Snow.jpg", "snow\r\n");
        scratch_.write("top.txt", "top");
    }
};

TEST_F(VfsPlain, OpensFilesBelowTheGivenDirectoryWithWindowsPathRules)
{
    ASSERT_TRUE(vfs_init(scratch_.path().c_str(), VFS_PLAIN));
    EXPECT_EQ(vfs_lastError(), VFS_OK);
    EXPECT_TRUE(vfs_isPlain());
    const char* same[] = {"Gfx\\Snow.jpg", "Gfx/Snow.jpg", "gfx\\snow.JPG", "GFX\\SNOW.JPG",
                          ".\\gfx\\..\\Gfx\\snow.jpg"};
    for (const char* path : same) {
        SCOPED_TRACE(path);
        std::string text;
        EXPECT_TRUE(readWhole(path, text, nullptr, "rt"));
        EXPECT_EQ(text, "snow\r\n");
    }
    std::string text;
    int code = 0;
    for (const char* missing : {"Gfx\\missing.jpg", ""}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(readWhole(missing, text, &code));
        EXPECT_EQ(code, VFS_ERR_NOT_FOUND);
    }
    // In plain mode a folder has a code of its own, unlike in an archive, where opening one gives
    // VFS_ERR_NOT_FOUND.
    for (const char* folder : {"Gfx", "gfx\\"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(readWhole(folder, text, &code));
        EXPECT_EQ(code, VFS_ERR_FOLDER);
    }
    EXPECT_TRUE(readWhole(scratch_.file("top.txt"), text));    // absolute paths stay absolute
    EXPECT_EQ(text, "top");
    // The walk needs an archive's entries. In plain mode it fails with VFS_ERR_NOT_STARTED
    // although the system is running.
    EXPECT_FALSE(vfs_walk([](const VfsEntryInfo&) { return true; }));
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
}

TEST_F(VfsPlain, WritesSeeksAndTellsThroughTheCLibrary)
{
    ASSERT_TRUE(vfs_init(scratch_.path().c_str(), VFS_PLAIN));
    VFILE* file = vfs_fopen("GFX\\new.bin", "wb");      // existing folder, any case
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(vfs_fwrite("12345", 1, 5, file), 5u);
    EXPECT_EQ(vfs_fclose(file), 0);
    // Reading back under the exact host name shows that "GFX" was resolved to the existing folder
    // Gfx.
    EXPECT_EQ(testing_support::readFile(scratch_.file("Gfx/new.bin")), "12345");

    file = vfs_fopen("gfx\\NEW.BIN", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(vfs_fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(vfs_ftell(file), 5);
    EXPECT_EQ(vfs_fseek(file, 1, SEEK_SET), 0);
    char buffer[8];
    // From position 1 four bytes are left, which make two elements of 2 out of the 8 asked for.
    EXPECT_EQ(vfs_fread(buffer, 2, 8, file), 2u);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    EXPECT_EQ(vfs_fclose(file), 0);

    // Writing creates a missing file but not a missing folder.
    EXPECT_EQ(vfs_fopen("nofolder\\x.bin", "wb"), nullptr);
}

TEST_F(VfsPlain, WithoutADirectoryUsesTheWorkingDirectory)
{
    // With a null buffer getcwd allocates the string, which is why it is freed below.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(scratch_.path().c_str()), 0);
    // The working directory belongs to the whole process. Results are therefore kept in variables
    // and checked after the way back, since a fatal assertion in between would leave later tests
    // running in the scratch folder.
    const bool started = vfs_init(nullptr, VFS_PLAIN);
    std::string text;
    const bool opened = readWhole("gfx\\snow.jpg", text);
    vfs_shutdown();
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
    EXPECT_TRUE(started);
    EXPECT_TRUE(opened);
    EXPECT_EQ(text, "snow\r\n");
}

// A directory is found as files are found (backslashes, the base folder, any case)
// and its names come folded, so that a lookup that would match ignoring case is
// found in the listing.
TEST_F(VfsPlain, ListsADirectoryFoundTheWayFilesAreFound)
{
    std::vector<std::string> names;
    EXPECT_FALSE(vfs_listDirectory("Gfx", &names));        // not started
    ASSERT_TRUE(vfs_init(scratch_.path().c_str(), VFS_PLAIN));
    // The subfolder is made after the start, so the listing has to show the disk as it is at the
    // time of the call.
    scratch_.write("Gfx/Sub/deep.txt", "deep");
    for (const char* directory : {"Gfx", "gfx\\", "GFX/", ".\\Gfx"}) {
        SCOPED_TRACE(directory);
        // The old entry must be gone afterwards: a listing replaces the contents of the vector and
        // does not add to them.
        names = {"stale"};
        ASSERT_TRUE(vfs_listDirectory(directory, &names));
        // The listing promises no order, so the names are sorted before the comparison. Subfolders
        // are listed by name, but what lies in them is not.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"SNOW.JPG", "SUB"}));
    }
    ASSERT_TRUE(vfs_listDirectory((scratch_.path() + "/gfx/sub").c_str(), &names));   // absolute
    EXPECT_EQ(names, std::vector<std::string>{"DEEP.TXT"});
    ASSERT_TRUE(vfs_listDirectory("", &names));                 // the base folder itself
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GFX", "TOP.TXT"}));
    for (const char* missing : {"Nothing", "top.txt", "Gfx\\snow.jpg"}) {
        SCOPED_TRACE(missing);
        // A failed listing must empty the vector as well, so a caller that ignores the result does
        // not go on with old names. A file counts as a failure just like a missing folder.
        names = {"stale"};
        EXPECT_FALSE(vfs_listDirectory(missing, &names));
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(VfsPlain, ADataDirectoryThatIsNoDirectoryFails)
{
    // The directory is checked at the start, not at the first open: an existing file and a missing
    // path both make the start fail.
    EXPECT_FALSE(vfs_init(scratch_.file("top.txt").c_str(), VFS_PLAIN));
    EXPECT_FALSE(vfs_isStarted());
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_FALSE(vfs_init(scratch_.file("nothing").c_str(), VFS_PLAIN));
}

}  // namespace
