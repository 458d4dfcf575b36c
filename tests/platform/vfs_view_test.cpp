// VfsView: a whole file's data as one block followed by a NUL byte, mapped from an
// archive's range or a plain file, at every size around a page, given back page by
// page while it stays readable.
#include "vfs_test_base.h"

#include "engine/platform/vfs_view.h"

#include <unistd.h>

#include <string>
#include <vector>

using namespace vfs_fixture;

namespace {

std::string viewed(const VfsView& view) { return std::string(view.data(), view.size()); }

// Every byte but NUL, so that a terminator can only come from the view.
std::string pattern(size_t size)
{
    std::string bytes(size, 'x');
    for (size_t i = 0; i < size; i++)
        bytes[i] = static_cast<char>('A' + i % 26);
    return bytes;
}

TEST_F(VfsTest, ViewsEachArchiveFileWithANulAfterItsData)
{
    // After every file's data come other bytes of the archive: the NUL is the view's.
    const std::vector<Node> tree = sampleTree();
    ASSERT_TRUE(start(layArchive(tree, kData, junkPrefix()).bytes));
    for (int node : {kReadme, kSnow, kTree, kSix, kSlash, kZero, kLatin}) {
        const Node& n = tree[node];
        const std::string path = n.parent == kGfx ? "gfx\\" + n.name : n.name;
        VFILE* file = vfs_fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr) << n.name;
        char skip[2];
        vfs_fread(skip, 1, 2, file);        // the view starts at the data's start all the same
        VfsView view;
        ASSERT_TRUE(view.open(file)) << n.name;
        vfs_fclose(file);                   // the view outlives the handle
        EXPECT_EQ(viewed(view), n.data) << n.name;
        EXPECT_EQ(view.data()[view.size()], '\0') << n.name;
        EXPECT_TRUE(view.isMapped()) << n.name;
    }
}

TEST_F(VfsTest, ViewsPlainFilesOfEverySizeAroundAPage)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    ASSERT_TRUE(vfs_init(scratch_.path().c_str(), VFS_PLAIN));
    for (size_t size : {size_t(0), size_t(1), page - 1, page, page + 1, 2 * page, 3 * page + 17}) {
        const std::string name = "view-" + std::to_string(size) + ".txt";
        scratch_.write(name, pattern(size));
        VFILE* file = vfs_fopen(name.c_str(), "rb");
        ASSERT_NE(file, nullptr) << size;
        VfsView view;
        ASSERT_TRUE(view.open(file)) << size;
        vfs_fclose(file);
        EXPECT_EQ(view.size(), size);
        EXPECT_EQ(viewed(view), pattern(size)) << size;
        EXPECT_EQ(view.data()[size], '\0') << size;
    }
}

TEST_F(VfsTest, GivenBackPagesReadTheSameAgain)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string bytes = pattern(5 * page + 100);
    ASSERT_TRUE(start(layArchive({{"root", -1, true, ""}, {"big.ase", 0, false, bytes}}, 0, junkPrefix()).bytes));
    VFILE* file = vfs_fopen("big.ase", "rb");
    ASSERT_NE(file, nullptr);
    VfsView view;
    ASSERT_TRUE(view.open(file));
    vfs_fclose(file);
    view.release(view.data() + 2 * page + 5);
    view.release(view.data() + page);                     // behind what is given back already
    view.release(view.data() + view.size());
    view.release(view.data() + view.size() + page);       // outside the data: nothing
    view.release(view.data() - 1);
    EXPECT_EQ(viewed(view), bytes);
    EXPECT_EQ(view.data()[view.size()], '\0');
    view.close();
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_EQ(view.size(), 0u);
}

TEST_F(VfsTest, AHandleThatIsNotUsableGivesNoView)
{
    ASSERT_TRUE(start(layArchive(sampleTree(), kData, "").bytes));
    VFILE* stale = vfs_fopen("six.bin", "rb");
    ASSERT_NE(stale, nullptr);
    vfs_shutdown();
    VfsView view;
    EXPECT_FALSE(view.open(stale));
    EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);
    EXPECT_EQ(view.data(), nullptr);
    vfs_fclose(stale);
}

}  // namespace
