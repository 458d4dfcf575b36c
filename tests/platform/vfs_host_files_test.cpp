// What the host file system may put where a data file should be: a FIFO, a device, a
// socket, a folder. Nothing of it opens, nothing blocks, and the failure says which
// it is, in plain mode as for the file that carries the archive.
#include "vfs_test_base.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vfs_fixture;

namespace {

// Runs an open that must not block. Should it block on a FIFO after all, the test
// fails and the FIFO is opened from this side, so that the open returns and the
// process can end.
bool returnsAtOnce(const std::function<void()>& open, const std::string& fifo)
{
    std::atomic<bool> done{false};
    std::thread opener([&] {
        open();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool returned = done;
    if (!returned && !fifo.empty()) {
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        opener.join();
        if (fd >= 0)
            ::close(fd);
    } else {
        opener.join();
    }
    return returned;
}

class VfsHostFiles : public VfsTest {
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        scratch_.write("data/Gfx/Snow.jpg", "snow");
        fifo_ = scratch_.file("data/Music.it");
        ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
        ASSERT_EQ(symlink(fifo_.c_str(), scratch_.file("data/linked.it").c_str()), 0);
        ASSERT_EQ(mkdir(scratch_.file("data/scene.ase").c_str(), 0700), 0);
        socket_ = scratch_.file("data/socket");
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(socket_.size(), sizeof address.sun_path);
        std::copy(socket_.begin(), socket_.end(), address.sun_path);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override
    {
        ::close(listener_);
        VfsTest::TearDown();
    }

    std::string fifo_, socket_;
    int listener_ = -1;
};

TEST_F(VfsHostFiles, PlainModeOpensOnlyRegularFiles)
{
    ASSERT_TRUE(vfs_init(scratch_.file("data").c_str(), VFS_PLAIN));
    struct Case {
        const char* path;
        const char* mode;
        int code;
        const char* text;       // vfs_lastErrorText()
    } cases[] = {
        {"Music.it", "rb", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},
        {"music.IT", "rb", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},     // found ignoring case
        {"Music.it", "rt", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},
        {"Music.it", "wb", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},
        {"Music.it", "a", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},
        {"linked.it", "rb", VFS_ERR_NOT_REGULAR, "a FIFO, not a regular file"},
        {"socket", "rb", VFS_ERR_NOT_REGULAR, "a socket, not a regular file"},
        {"/dev/null", "rb", VFS_ERR_NOT_REGULAR, "a device, not a regular file"},
        {"scene.ase", "rb", VFS_ERR_FOLDER, "a folder, not a file"},
        {"SCENE.ASE", "rb", VFS_ERR_FOLDER, "a folder, not a file"},
        {"scene.ase", "wb", VFS_ERR_FOLDER, "a folder, not a file"},
        {"gfx", "rb", VFS_ERR_FOLDER, "a folder, not a file"},
        {"Gfx\\", "rb", VFS_ERR_FOLDER, "a folder, not a file"},
        {"gfx\\missing.jpg", "rb", VFS_ERR_NOT_FOUND, "file not found"},
        {"", "rb", VFS_ERR_NOT_FOUND, "file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.mode);
        VFILE* file = nullptr;
        ASSERT_TRUE(returnsAtOnce([&] { file = vfs_fopen(c.path, c.mode); }, fifo_)) << "the open blocked";
        EXPECT_EQ(file, nullptr);
        if (file)
            vfs_fclose(file);
        EXPECT_EQ(vfs_lastError(), c.code);
        EXPECT_STREQ(vfs_lastErrorText(), c.text);
    }
    // The files that are there still open, and "w" still truncates.
    std::string text;
    EXPECT_TRUE(readWhole("gfx\\snow.jpg", text));
    EXPECT_EQ(text, "snow");
    VFILE* file = vfs_fopen("gfx\\snow.jpg", "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(vfs_fwrite("ab", 1, 2, file), 2u);
    vfs_fclose(file);
    EXPECT_EQ(testing_support::readFile(scratch_.file("data/Gfx/Snow.jpg")), "ab");
}

TEST_F(VfsHostFiles, TheArchiveMustBeARegularFile)
{
    struct Case {
        std::string path;
        int flags;
        const char* text;
    } cases[] = {
        {fifo_, 0, "a FIFO, not a regular file"},
        {fifo_, VFS_APPEND, "a FIFO, not a regular file"},
        {scratch_.file("data/linked.it"), 0, "a FIFO, not a regular file"},
        {"/dev/zero", 0, "a device, not a regular file"},
        {scratch_.file("data/scene.ase"), 0, "a folder, not a file"},
        {scratch_.file("data/nothing"), 0, "file not found"},
        {scratch_.write("short.bin", "VFQ7"), 0, "too short to carry an archive"},
        {fifo_, VFS_PLAIN, "not a folder"},
        {scratch_.file("data/nothing"), VFS_PLAIN, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        bool started = true;
        ASSERT_TRUE(returnsAtOnce([&] { started = vfs_init(c.path.c_str(), c.flags); }, fifo_)) << "the start blocked";
        EXPECT_FALSE(started);
        EXPECT_FALSE(vfs_isStarted());
        EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_STARTED);     // the code of a start that cannot open
        EXPECT_STREQ(vfs_lastErrorText(), c.text);
    }
}

// In an archive a folder fails with the code of a missing file; the text tells them apart.
TEST_F(VfsTest, AnArchivePathNamingAFolderSaysSo)
{
    ASSERT_TRUE(start(layArchive(sampleTree(), kData, junkPrefix()).bytes));
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"gfx", "a folder, not a file"},
        {"GFX\\", "a folder, not a file"},
        {"gfx\\.", "a folder, not a file"},
        {"gfx\\..", "a folder, not a file"},
        {"empty", "a folder, not a file"},
        {"empty\\.", "a folder, not a file"},
        {"K:\\Other", "a folder, not a file"},
        {"gfx\\snow", "file not found"},
        {"empty\\x", "file not found"},
        {".", "file not found"},
        {"", "file not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(vfs_fopen(c.path, "rb"), nullptr);
        EXPECT_EQ(vfs_lastError(), VFS_ERR_NOT_FOUND);
        EXPECT_STREQ(vfs_lastErrorText(), c.text);
    }
    std::string text;
    EXPECT_TRUE(readWhole("six.bin", text));
    EXPECT_STREQ(vfs_lastErrorText(), "file not found");    // the last failure, until the next
    EXPECT_EQ(vfs_fopen("six.bin", "r+"), nullptr);
    EXPECT_STREQ(vfs_lastErrorText(), "write access refused");
}

}  // namespace
