// vfspack end to end: create, append, list and cat as a user runs them.
#include "engine/platform/vfs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Runs the vfspack program as a separate process and checks its exit status, its two output
// streams and the archives it writes. The fixture builds a small content tree, and the same table
// that fills the tree later serves as the expected result of list and cat. A test passes its
// arguments through a spawn helper that sends both streams to scratch files and returns them as
// strings. The last test leaves the tool's own reader aside and opens an appended archive through
// the vfs_ calls, inside a child process.
extern char** environ;

using testing_support::readFile;
using testing_support::ScratchDir;

namespace {

// What one run leaves behind. The status stays -1 when the program could not be spawned or ended
// by a signal, so it matches neither 0 nor the expected error codes 1 and 2.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

class Vfspack : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string binary;
        // Three rounds of all 256 byte values and four line-end bytes make 3 * 256 + 4 = 772
        // bytes, the size kListing expects. NUL, CR and LF are among them, so a cut at NUL or a
        // line-end conversion would show in the cat output.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 256; ++i)
                binary += char(i);
        binary += "\r\n\n\r";
        // Names use '/' here because they are written to disk; the tests turn it into '\\' before
        // asking the archive. Notes.TXT and docs/notes.txt differ only in case but lie in
        // different directories, so they don't clash. Any change here must be carried over to
        // kListing and the "8 files" check.
        files_ = {
            {"Notes.TXT", "upper"},
            {"bin/all.bin", binary},
            {"bin/crlf.txt", "a\r\nb\rc\n"},
            {"docs/notes.txt", "lower"},
            {"empty.bin", ""},
            {"nested/a/b/c/leaf.dat", "leaf"},
            {"readme.txt", "text\n"},
            {"with space.txt", "spaced"},
        };
        for (const auto& f : files_)
            tree_.write("Content/" + f.first, f.second);
        // A directory without files gets no entry in files_, so only the comparison with kListing
        // notices if it is lost.
        std::filesystem::create_directories(tree_.file("Content/emptydir"));
        home_ = tree_.file("Content");
    }

    ToolRun run(const std::vector<std::string>& args) { return runProgram(testing_support::binaryPath("tools/vfspack/vfspack"), args); }

    // Runs a program with its output captured; extraEnvironment adds NAME=value entries.
    ToolRun runProgram(std::string tool, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnvironment = {})
    {
        // Every run reuses these two names and truncates them, so the output is copied into the
        // result before returning. Files need no reader while the child runs, whereas a full pipe
        // would block it.
        const std::string outPath = work_.file("stdout"), errPath = work_.file("stderr");
        std::vector<std::string> storage{tool};
        storage.insert(storage.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv holds pointers into the strings of storage, so storage must be complete before this
        // loop and stay unchanged until the spawn.
        for (std::string& s : storage)
            argv.push_back(&s[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ToolRun result;
        pid_t pid = 0;
        std::vector<std::string> environment(extraEnvironment);
        std::vector<char*> envp;
        // The extra entries go ahead of the inherited ones, so a lookup that takes the first match
        // finds them even if the name is already set.
        for (std::string& e : environment)
            envp.push_back(&e[0]);
        for (char** e = environ; *e; ++e)
            envp.push_back(*e);
        envp.push_back(nullptr);
        if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = readFile(outPath);
        result.err = readFile(errPath);
        return result;
    }

    // Files named by a listing, as home-relative archive paths, with their sizes.
    static std::map<std::string, long> filesOf(const std::string& listing)
    {
        std::map<std::string, long> files;
        std::vector<std::string> trail;
        std::istringstream lines(listing);
        std::string line;
        int homeDepth = -1;
        while (std::getline(lines, line)) {
            // A node line has its size in columns 0 to 9, the home marker in column 11 and the
            // indented name from column 13. In "8 files, 9 directories" column 10 happens to be a
            // space too, so it is the 'i' in column 12 that rules the line out.
            if (line.size() < 14 || line[10] != ' ' || line[12] != ' ')
                continue;       // the summary line
            const std::string size = line.substr(line.find_first_not_of(' '), 10 - line.find_first_not_of(' '));
            const std::string rest = line.substr(13);
            const size_t indent = rest.find_first_not_of(' ');
            const int depth = int(indent / 2);
            std::string name = rest.substr(indent);
            if (line[11] == '*')
                homeDepth = depth;
            // Drops the directories of deeper or finished branches, leaving just the parents of
            // this line. For leaf.dat, indented by 12, the depth is 6 and the trail is K:,
            // Content, nested, a, b, c.
            trail.resize(size_t(depth));
            if (size == "<dir>") {
                name.pop_back();
                trail.push_back(name);
                continue;
            }
            std::string path;
            for (size_t i = size_t(homeDepth + 1); i < trail.size(); ++i)
                path += trail[i] + "\\";
            files[path + name] = std::stol(size);
        }
        return files;
    }

    std::vector<std::pair<std::string, std::string>> files_;   // below the home, with their bytes
    // Kept apart from work_, so that archives and captured output never land in the tree being
    // packed.
    ScratchDir tree_;
    ScratchDir work_;
    std::string home_;
};

// Expected listing of the SetUp tree. Names stand in byte order, which puts Notes.TXT before bin.
// The 9 directories include the root and the home, and 804 is 5 + 772 + 7 + 5 + 0 + 4 + 5 + 6.
const char* const kListing =
    "     <dir>   K:\\\n"
    "     <dir> *   Content\\\n"
    "         5       Notes.TXT\n"
    "     <dir>       bin\\\n"
    "       772         all.bin\n"
    "         7         crlf.txt\n"
    "     <dir>       docs\\\n"
    "         5         notes.txt\n"
    "         0       empty.bin\n"
    "     <dir>       emptydir\\\n"
    "     <dir>       nested\\\n"
    "     <dir>         a\\\n"
    "     <dir>           b\\\n"
    "     <dir>             c\\\n"
    "         4               leaf.dat\n"
    "         5       readme.txt\n"
    "         6       with space.txt\n"
    "8 files, 9 directories, 804 data bytes; home K:\\Content\\\n";

// Upper-cases every other letter: the tool must look paths up as the engine does.
std::string mixedCase(std::string path)
{
    // The flag flips on lower-case letters alone, since the range tests come first in the
    // condition: bin\all.bin becomes BiN\aLl.BiN.
    bool flip = false;
    for (char& c : path)
        if (c >= 'a' && c <= 'z' && (flip = !flip))
            c = char(c - 'a' + 'A');
    return path;
}

TEST_F(Vfspack, CreateListAndCatGiveBackEveryFile)
{
    const std::string archive = work_.file("data.vfs");
    const ToolRun created = run({"create", archive, home_});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_NE(created.out.find("8 files"), std::string::npos) << created.out;

    const ToolRun listed = run({"list", archive});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, kListing);

    const std::map<std::string, long> listedFiles = filesOf(listed.out);
    // Equal counts here and a match for each name below together rule out both missing and surplus
    // files.
    ASSERT_EQ(listedFiles.size(), files_.size());
    for (const auto& f : files_) {
        std::string path = f.first;
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        SCOPED_TRACE(path);
        ASSERT_EQ(listedFiles.count(path), 1u);
        EXPECT_EQ(listedFiles.at(path), long(f.second.size()));
        const ToolRun cat = run({"cat", archive, mixedCase(path)});
        EXPECT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(cat.out, f.second);
        // The same file by its full path, with root and home in lower case although the listing
        // shows K:\Content.
        const ToolRun absolute = run({"cat", archive, "k:\\content\\" + path});
        EXPECT_EQ(absolute.out, f.second);
    }

    // The same tree packs to the same bytes.
    ASSERT_EQ(run({"create", "--quiet", work_.file("again.vfs"), home_}).status, 0);
    EXPECT_EQ(readFile(work_.file("again.vfs")), readFile(archive));
}

TEST_F(Vfspack, AppendKeepsTheProgramAndAddsTheSameTree)
{
    // The literal is split because a hex escape takes all hex digits that follow, and the E of ELF
    // is one.
    std::string program = "\x7f" "ELF";
    for (int i = 0; i < 5000; ++i)
        program += char(i * 13);
    const std::string exe = work_.write("program", program);
    const ToolRun appended = run({"append", exe, home_});
    ASSERT_EQ(appended.status, 0) << appended.err;
    // The archive starts right behind the program: 4 + 5000 = 5004 bytes.
    EXPECT_NE(appended.out.find("offset 5004"), std::string::npos) << appended.out;
    EXPECT_EQ(readFile(exe).substr(0, program.size()), program);

    const ToolRun listed = run({"list", exe});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, kListing);
    for (const auto& f : files_) {
        std::string path = f.first;
        for (char& c : path)
            c = c == '/' ? '\\' : c;
        const ToolRun cat = run({"cat", exe, path});
        EXPECT_EQ(cat.out, f.second) << path;
    }
}

TEST_F(Vfspack, RootNameAndQuietOptions)
{
    const std::string archive = work_.file("d.vfs");
    const ToolRun created = run({"create", "-q", "--root=D:", archive, home_});
    ASSERT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "");
    const ToolRun listed = run({"list", archive});
    EXPECT_EQ(listed.out.substr(0, 16), "     <dir>   D:\\");
    EXPECT_EQ(run({"cat", archive, "D:\\Content\\readme.txt"}).out, "text\n");
}

TEST_F(Vfspack, BadUsageExits2AndFailuresExit1WithAMessage)
{
    const std::string archive = work_.file("data.vfs");
    ASSERT_EQ(run({"create", archive, home_}).status, 0);
    const std::string plain = work_.write("plain.txt", "no archive here, just text of some length");
    std::string broken = readFile(archive);
    // With the next line, bytes 12 to 15 read 0x7FFFFFFF, low byte first.
    broken[12] = broken[13] = broken[14] = char(0xFF);      // the root's first child points nowhere
    broken[15] = 0x7F;
    const std::string brokenPath = work_.write("broken.vfs", broken);
    // Lies beside Content, so home_ still packs. The two names need a case-sensitive file system
    // to exist side by side.
    tree_.write("clash/a.txt", "1");
    tree_.write("clash/A.TXT", "2");

    // Status 2 stands for a command line that is wrong in itself, 1 for a well-formed command that
    // fails. Among the latter, "bin" names a directory, and "bin/all.bin" is not found because
    // archive paths are separated by '\\'.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;    // expected on stderr (stdout for --help)
    } cases[] = {
        {{}, 2, "no command"},
        {{"frob"}, 2, "unknown command"},
        {{"list"}, 2, "list takes 1 argument"},
        {{"cat", archive}, 2, "cat takes 2 arguments"},
        {{"create", archive, home_, "extra"}, 2, "create takes 2 arguments"},
        {{"--bogus", "list", archive}, 2, "unknown option: --bogus"},
        {{"-x", "list", archive}, 2, "unknown option: -x"},
        {{"list", archive, "-r"}, 2, "needs a value"},
        {{"--root", "X:", "list", archive}, 2, "--root applies to create and append"},
        {{"-h"}, 0, "Usage: vfspack"},
        {{"list", "--help"}, 0, "Usage: vfspack"},
        {{"list", work_.file("absent.vfs")}, 1, "No such file or directory"},
        {{"list", plain}, 1, "carries no archive"},
        {{"list", work_.path()}, 1, "is a directory"},
        {{"list", brokenPath}, 1, "broken archive"},
        {{"cat", archive, "nothere.txt"}, 1, "nothere.txt: file not found"},
        {{"cat", archive, "bin"}, 1, "file not found"},
        {{"cat", archive, "bin/all.bin"}, 1, "file not found"},
        {{"cat", archive, std::string(600, 'x')}, 1, "path too long"},
        {{"create", work_.file("new.vfs"), tree_.file("absent")}, 1, "No such file or directory"},
        {{"create", work_.file("new.vfs"), tree_.file("clash")}, 1, "differ only in letter case"},
        {{"create", work_.file("no/such/dir.vfs"), home_}, 1, "No such file or directory"},
        {{"append", work_.file("absent.exe"), home_}, 1, "No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += " " + a.substr(0, 40);
        // Arguments are cut to 40 characters to keep the 600-character path out of failure
        // messages.
        SCOPED_TRACE(joined);
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status);
        const std::string& text = c.status == 0 ? result.out : result.err;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        if (c.status != 0) {
            EXPECT_NE(result.err.find("vfspack: "), std::string::npos);
        }
    }
    // A refused create leaves nothing behind, not even its temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(work_.path()))
        EXPECT_EQ(entry.path().filename().string().find("new.vfs"), std::string::npos) << entry.path();
}

// The way the demo ships: a program with the archive appended, started with
// vfs_init(nullptr, 0). A copy of this test program plays the part and runs this very
// test, which in the copy reads the archive from its own executable.
TEST_F(Vfspack, AProgramReadsTheArchiveAppendedToItself)
{
    // Taken only in the child. The return at its end keeps the child from copying and starting
    // itself again.
    if (std::getenv("KELVANE_VFS_SELF_TEST")) {
        ASSERT_TRUE(vfs_init(nullptr, 0)) << "code " << vfs_lastError();
        VFILE* file = vfs_fopen("BIN\\CRLF.TXT", "rt");
        ASSERT_NE(file, nullptr);
        char text[16] = {};
        // All 7 bytes arrive, carriage returns included, although the mode is "rt". The zeroed
        // buffer supplies the NUL that the string comparison needs.
        EXPECT_EQ(vfs_fread(text, 1, sizeof text, file), 7u);
        EXPECT_STREQ(text, "a\r\nb\rc\n");
        vfs_fclose(file);
        vfs_shutdown();
        return;
    }
    // readlink writes no terminator, so the buffer is zeroed and its last byte held back.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string copy = work_.file("program");
    // The archive goes onto a copy because Linux refuses to open a running executable for writing.
    std::filesystem::copy_file(self, copy);
    ASSERT_EQ(run({"append", "-q", copy, home_}).status, 0);
    const ToolRun child = runProgram(copy, {"--gtest_filter=Vfspack.AProgramReadsTheArchiveAppendedToItself"},
                                     {"KELVANE_VFS_SELF_TEST=1"});
    EXPECT_EQ(child.status, 0) << child.out << child.err;
    // A filter that matches no test also exits with 0, so the output must show that one ran.
    // Renaming this test means changing the filter too.
    EXPECT_NE(child.out.find("1 test"), std::string::npos) << child.out;
}

}  // namespace
