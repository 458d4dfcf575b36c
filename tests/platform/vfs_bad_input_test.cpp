// The archive is outside input: broken trailers, lying entries, looping chains and
// truncated files give a failure with a code, never a crash, a hang or a read outside
// the file's data.
#include "vfs_test_base.h"

#include <functional>
#include <map>
#include <random>

using namespace vfs_fixture;

namespace {

// Mixes relative and absolute paths, both kinds of slash, steps through "..", a name outside ASCII
// and paths that lead nowhere. Ten of the twelve open in the undamaged archive, which the
// truncation test asserts, so a change here must keep that count in step.
const char* const kSamplePaths[] = {
    "readme.txt", "gfx\\snow.jpg", "gfx\\tree.jpg", "six.bin", "a/b.txt", "zero.dat",
    "..\\Other\\only.txt", "K:\\Other\\only.txt", "K:\\Data\\gfx\\..\\six.bin", "missing.txt",
    "gfx\\missing\\..\\x", "\xE9t\xE9.txt",
};

// Builds a new archive on each call, with junk ahead of it, so the archive does not begin at the
// first byte of the file.
Laid sample()
{
    return layArchive(sampleTree(), kData, junkPrefix());
}

TEST_F(VfsTest, BrokenTrailersFailTheStart)
{
    const Laid good = sample();
    // The trailer is 20 bytes long, four of magic and 16 more. The last 19 bytes of the file are
    // therefore too few to hold one, while the file less its final byte is long enough but has the
    // magic one place off. 0x00010000 is 256 with its four bytes reversed.
    struct Case {
        const char* what;
        std::function<std::string()> bytes;
        int code;
    } cases[] = {
        {"empty file", [] { return std::string(); }, VFS_ERR_NOT_STARTED},
        {"shorter than a trailer", [&] { return good.bytes.substr(good.bytes.size() - 19); }, VFS_ERR_NOT_STARTED},
        {"last byte cut", [&] { return good.bytes.substr(0, good.bytes.size() - 1); }, VFS_ERR_MAGIC},
        {"junk only", [] { return junkPrefix(); }, VFS_ERR_MAGIC},
        {"magic VFQ8", [&] { Laid l = good; l.bytes[l.trailer + 3] = '8'; return l.bytes; }, VFS_ERR_MAGIC},
        {"magic lower case", [&] { Laid l = good; l.bytes.replace(l.trailer, 4, "vfq7"); return l.bytes; }, VFS_ERR_MAGIC},
        {"version 257", [&] { Laid l = good; l.put32(l.trailer + kVersion, 257); return l.bytes; }, VFS_ERR_VERSION},
        {"version 256 big-endian", [&] { Laid l = good; l.put32(l.trailer + kVersion, 0x00010000); return l.bytes; }, VFS_ERR_VERSION},
        {"trailer alone, version 0", [] { return std::string("VFQ7") + std::string(16, '\0'); }, VFS_ERR_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(start(c.bytes()));
        // Read straight after the failed start, before the open below can put a code of its own in
        // its place.
        EXPECT_EQ(vfs_lastError(), c.code);
        EXPECT_FALSE(vfs_isStarted());
        EXPECT_EQ(vfs_fopen("readme.txt", "rb"), nullptr);
    }
}

TEST_F(VfsTest, LyingEntriesFailTheOpenWithCode1)
{
    const Laid good = sample();
    const uint32_t end = good.trailer;      // entries and data must end here
    // Several cases sit one byte either side of a limit. A name begins 24 bytes into its entry, so
    // a length of end - entry - 24 stops exactly at the trailer and is accepted, while - 23
    // reaches one byte into it. Likewise the six bytes of six.bin may start at end - 6. The
    // wrapping range, 0xFFFFFFF0 + 0x20, is 0x10 in 32 bits and would slip past a check that added
    // them without widening.
    struct Case {
        const char* what;
        std::function<void(Laid&)> spoil;
        // Chosen so that the search has to meet the damage. A bad name length in the readme entry
        // is tried with six.bin, whose search passes that entry; a bad root does no harm to a
        // relative path, which starts from home; and a looping sibling does none to a name found
        // before the loop.
        const char* path;
        int code;           // 0: the path still opens with its true bytes
    } cases[] = {
        {"home offset past the end", [](Laid& l) { l.put32(l.trailer + kHome, 0xFFFFFF00u); }, "readme.txt", VFS_ERR_READ},
        {"home offset none", [](Laid& l) { l.put32(l.trailer + kHome, kNone); }, "readme.txt", VFS_ERR_READ},
        {"home inside the trailer", [](Laid& l) { l.put32(l.trailer + kHome, l.trailer); }, "readme.txt", VFS_ERR_READ},
        {"home header across the trailer", [](Laid& l) { l.put32(l.trailer + kHome, l.trailer - 10); }, "readme.txt", VFS_ERR_READ},
        {"home is a file", [](Laid& l) { l.put32(l.trailer + kHome, l.entry[kReadme]); }, "readme.txt", VFS_ERR_READ},
        {"root past the end, relative path", [](Laid& l) { l.put32(l.trailer + kRoot, 0x7FFFFFFF); }, "readme.txt", 0},
        {"root past the end, absolute path", [](Laid& l) { l.put32(l.trailer + kRoot, 0x7FFFFFFF); }, "K:\\Other\\only.txt", VFS_ERR_READ},
        {"name length 0", [](Laid& l) { l.field(kReadme, kNameLength, 0); }, "six.bin", VFS_ERR_READ},
        {"name length huge", [](Laid& l) { l.field(kReadme, kNameLength, 0x7FFFFFFF); }, "six.bin", VFS_ERR_READ},
        {"name runs into the trailer", [end](Laid& l) { l.field(kReadme, kNameLength, end - l.entry[kReadme] - 23); }, "six.bin", VFS_ERR_READ},
        {"name ends at the trailer", [end](Laid& l) { l.field(kOnly, kNameLength, end - l.entry[kOnly] - 24); }, "K:\\Other\\x", VFS_ERR_NOT_FOUND},
        {"size past the end", [](Laid& l) { l.field(kSix, kSize, 0x7FFFFFFF); }, "six.bin", VFS_ERR_READ},
        {"size one into the trailer", [end](Laid& l) { l.field(kSix, kSize, end - l.data[kSix] + 1); }, "six.bin", VFS_ERR_READ},
        {"data offset none", [](Laid& l) { l.field(kSix, kChild, kNone); }, "six.bin", VFS_ERR_READ},
        {"data offset past the end", [](Laid& l) { l.field(kSix, kChild, 0x10000000); }, "six.bin", VFS_ERR_READ},
        {"data range wraps 32 bits", [](Laid& l) { l.field(kSix, kChild, 0xFFFFFFF0u); l.field(kSix, kSize, 0x20); }, "six.bin", VFS_ERR_READ},
        {"sibling past the end", [](Laid& l) { l.field(kZero, kNext, 0x40000000); }, "missing.txt", VFS_ERR_READ},
        {"sibling inside the trailer", [](Laid& l) { l.field(kZero, kNext, l.trailer + 4); }, "missing.txt", VFS_ERR_READ},
        {"sibling loops on itself", [](Laid& l) { l.field(kReadme, kNext, l.entry[kReadme]); }, "missing.txt", VFS_ERR_READ},
        {"sibling loop, name before it", [](Laid& l) { l.field(kReadme, kNext, l.entry[kReadme]); }, "readme.txt", 0},
        {"sibling loops back", [](Laid& l) { l.field(kLatin, kNext, l.entry[kGfx]); }, "missing.txt", VFS_ERR_READ},
        {"first child past the end", [](Laid& l) { l.field(kGfx, kChild, 0x7FFFFFF0); }, "gfx\\snow.jpg", VFS_ERR_READ},
        {"directory contains itself", [](Laid& l) { l.field(kGfx, kChild, l.entry[kGfx]); }, "gfx\\gfx\\gfx\\gfx\\snow.jpg", VFS_ERR_NOT_FOUND},
        {"parent is itself", [](Laid& l) { l.field(kGfx, kParent, l.entry[kGfx]); }, "gfx\\..\\..\\..\\..\\tree.jpg", 0},
        {"parent is a file", [](Laid& l) { l.field(kGfx, kParent, l.entry[kReadme]); }, "gfx\\..\\readme.txt", VFS_ERR_READ},
        {"parent past the end", [](Laid& l) { l.field(kGfx, kParent, 0x50000000); }, "gfx\\..\\readme.txt", VFS_ERR_READ},
        {"data ends at the trailer", [end](Laid& l) { l.field(kSix, kChild, end - 6); }, "six.bin", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laid laid = good;
        c.spoil(laid);
        // Starting has to succeed even with lying offsets, because they are found out when a path
        // is opened and not before.
        ASSERT_TRUE(start(laid.bytes));
        std::string text;
        int code = 0;
        const bool opened = readWhole(c.path, text, &code);
        if (c.code == 0) {
            EXPECT_TRUE(opened) << "code " << code;
            // This case moves the data of six.bin, so the right answer is the six bytes just ahead
            // of the trailer and not the file's usual content.
            if (std::string(c.what) == "data ends at the trailer") {
                EXPECT_EQ(text, laid.bytes.substr(end - 6, 6));
            } else {
                EXPECT_FALSE(text.empty());
            }
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST_F(VfsTest, WalkStopsAtLoopsAndLies)
{
    const Laid good = sample();
    // Not every case is an endless loop. Two directories sharing children would come to an end,
    // yet it must fail too, because the same entries are reached twice.
    struct Case {
        const char* what;
        std::function<void(Laid&)> spoil;
    } cases[] = {
        {"sibling loops on itself", [](Laid& l) { l.field(kSnow, kNext, l.entry[kSnow]); }},
        {"sibling loops back", [](Laid& l) { l.field(kLatin, kNext, l.entry[kReadme]); }},
        {"child is an ancestor", [](Laid& l) { l.field(kGfx, kChild, l.entry[kData]); }},
        {"child is its own directory", [](Laid& l) { l.field(kEmpty, kChild, l.entry[kEmpty]); }},
        {"two directories share children", [](Laid& l) { l.field(kEmpty, kChild, l.entry[kSnow]); }},
        {"root's sibling is the root", [](Laid& l) { l.field(kRootNode, kNext, l.entry[kRootNode]); }},
        {"entry past the end", [](Laid& l) { l.field(kSix, kNext, 0x7FFFFFFF); }},
        {"root past the end", [](Laid& l) { l.put32(l.trailer + kRoot, 0x7FFFFFFF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laid laid = good;
        c.spoil(laid);
        ASSERT_TRUE(start(laid.bytes));
        int visits = 0;
        // The limit of 1000 ends the test if the walk would otherwise go round for ever. Stopping
        // that way may also give false, so the code and the visit count below are what show that
        // the walk noticed the damage itself.
        EXPECT_FALSE(vfs_walk([&](const VfsEntryInfo&) { return ++visits < 1000; }));
        EXPECT_EQ(vfs_lastError(), VFS_ERR_READ);
        // A walk that visits no entry twice cannot make more visits than the sample has entries.
        EXPECT_LE(visits, int(kSampleCount));
    }
}

// Every prefix of the archive with the trailer put back: offsets point past the end
// in every possible place. Each file opens with its true bytes or fails with a code.
TEST_F(VfsTest, TruncatedArchivesNeverReadPastTheirEnd)
{
    const Laid good = sample();
    const std::string trailer = good.bytes.substr(good.trailer);
    const std::vector<Node> nodes = sampleTree();
    // What each path reads from the undamaged archive, to compare with whatever still opens after
    // a cut.
    std::map<std::string, std::string> truth;
    ASSERT_TRUE(start(good.bytes));
    for (const char* path : kSamplePaths) {
        std::string text;
        // Goes by the result and not by the text, so a file of no bytes counts as opened too.
        if (readWhole(path, text))
            truth[path] = text;
    }
    vfs_shutdown();
    ASSERT_EQ(truth.size(), 10u);

    ASSERT_FALSE(start(trailer.substr(1)));
    // Runs from an archive with nothing between junk and trailer up to one that lacks its last
    // byte before the trailer. The offsets keep their old values, so those at or beyond the cut
    // now point into the trailer or past the end of the file.
    for (uint32_t cut = uint32_t(junkPrefix().size()); cut < good.trailer; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        ASSERT_TRUE(start(good.bytes.substr(0, cut) + trailer));
        for (const char* path : kSamplePaths) {
            std::string text;
            int code = 0;
            if (readWhole(path, text, &code)) {
                EXPECT_EQ(text, truth[path]) << path;
            } else {
                // Not found is a fair answer here as well as a read error: the bytes an offset now
                // meets may still pass for an entry, just not the one looked for.
                EXPECT_TRUE(code == VFS_ERR_READ || code == VFS_ERR_NOT_FOUND) << path << " code " << code;
            }
        }
        // The result is left unchecked, since a cut may or may not spoil the walk; what matters is
        // that it returns.
        vfs_walk([](const VfsEntryInfo&) { return true; });
        // The same prefix without the trailer must be refused, as its last 20 bytes do not begin
        // with the magic.
        ASSERT_FALSE(start(good.bytes.substr(0, cut)));
    }
}

// Random damage to the entries: whatever opens reads no more than its size says.
TEST_F(VfsTest, RandomDamageNeverBreaksTheReader)
{
    const Laid good = sample();
    // Damage begins here so that it falls on the links, lengths and trailer that the reader
    // follows, and not on file contents, where a changed byte would test nothing.
    const uint32_t first = good.entry[kLatin];       // lowest entry: entries and trailer follow
    // The seed is fixed and the generator's sequence is laid down by the standard, so a failing
    // round comes back on the next run.
    std::mt19937 random(20240101);
    for (int round = 0; round < 400; ++round) {
        Laid laid = good;
        const int hits = 1 + int(random() % 4);
        for (int i = 0; i < hits; ++i) {
            // The remainder is below the number of bytes from first to the end, so the index stays
            // inside the file.
            const uint32_t at = first + random() % (uint32_t(laid.bytes.size()) - first);
            // About one hit in four writes 0xFF, which in the top byte of a 32-bit offset or
            // length gives at least 0xFF000000, far past the end. The others write any byte value,
            // often a small and more plausible lie.
            laid.bytes[at] = char(random() % 4 == 0 ? 0xFF : random());
        }
        // A hit on the magic or the version can make the start fail, and then there is nothing to
        // open in this round.
        if (!start(laid.bytes))
            continue;
        for (const char* path : kSamplePaths) {
            VFILE* file = vfs_fopen(path, "rb");
            if (!file) {
                const int code = vfs_lastError();
                EXPECT_TRUE(code == VFS_ERR_READ || code == VFS_ERR_NOT_FOUND) << "code " << code;
                continue;
            }
            // The size is taken by seeking to the end, and the position must go back to 0 or the
            // read below would find nothing left.
            ASSERT_EQ(vfs_fseek(file, 0, SEEK_END), 0);
            const long size = vfs_ftell(file);
            ASSERT_EQ(vfs_fseek(file, 0, SEEK_SET), 0);
            // At most the size, not exactly: the damage may have changed the size or the data
            // offset, so there are no true bytes to compare with.
            EXPECT_LE(long(readRest(file).size()), size);
            vfs_fclose(file);
        }
        vfs_walk([](const VfsEntryInfo&) { return true; });
    }
}

}  // namespace
