// vfspack: makes, appends, lists and extracts the data archive that the engine reads
// through the vfs_ API. Reading goes through that same API, so what `list` and `cat`
// show is exactly what the demo sees.
#include "engine/platform/archive_writer.h"
#include "engine/platform/vfs.h"
#include "tools/support/tool_command_line.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Command-line front end: parses options, checks the command and its argument count, then hands
// over to one function per command, whose return value becomes the exit status. The two writing
// commands scan the directory into an ArchiveWriter before they touch any output file, then have
// it write the archive at offset 0 of a new file or at the current end of an existing one. The two
// reading commands share the vfs_ library's global state: openArchive starts it, and each command
// shuts it down on every path after a successful open. Errors go to stderr, so stdout carries only
// results.
const char* const kUsage =
    "Usage: vfspack [OPTIONS] COMMAND ARGUMENTS\n"
    "Makes, inspects and extracts the archive the Kelvane engine reads its data from.\n"
    "\n"
    "Commands:\n"
    "  create OUT DIR    write a new archive OUT holding the tree of DIR\n"
    "  append FILE DIR   append an archive of DIR to the end of FILE (an executable)\n"
    "  list FILE         print the archive tree that FILE carries, with file sizes\n"
    "  cat FILE PATH     write the archive file PATH to standard output; PATH is looked\n"
    "                    up as the engine does: backslashes, any letter case, below the\n"
    "                    home directory first, then from the root (\"K:\\DATA\\A.TXT\")\n"
    "\n"
    "Options:\n"
    "  -r, --root NAME   name of the root entry (create, append; default \"K:\")\n"
    "  -q, --quiet       print nothing when create or append succeeds\n"
    "      --version     print the program's version and exit\n"
    "  -h, --help        print this help and exit\n"
    "\n"
    "The directory DIR becomes the home directory, under its own name below the root.\n"
    "list prints one entry a line: the size (\"<dir>\" for a directory), a \"*\" on the\n"
    "home directory, then the name indented two spaces a level, directories ending in\n"
    "a backslash; a summary line follows. Exit status: 0 success, 1 failure, 2 bad usage.\n";

// Takes the message without a newline, since prefix and line end are added here. The attribute
// makes the compiler check the arguments against the format, counting from 1: format is parameter
// 1, the variadic ones start at 2.
__attribute__((format(printf, 1, 2))) void complain(const char* format, ...)
{
    std::fputs("vfspack: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// [SECTION] Messages and archive access

// Why vfs_init refused a file, in words.
std::string initFailure(const std::string& path)
{
    // Read before anything else, because the code describes the last vfs_ call; openArchive
    // therefore calls this straight after vfs_init fails.
    const int code = vfs_lastError();
    // This code alone doesn't say what is wrong with the file, so the file is examined again, from
    // the most basic cause to the least: missing or unreachable, a directory, too short. The
    // directory test precedes the size test because st_size of a directory says nothing about
    // archive content.
    if (code == VFS_ERR_NOT_STARTED) {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            return std::strerror(errno);
        if (S_ISDIR(info.st_mode))
            return "is a directory";
        if (info.st_size < VFS_TRAILER_SIZE)
            return "too short to carry an archive (" + std::to_string(info.st_size) + " bytes)";
        return "cannot be read";
    }
    if (code == VFS_ERR_MAGIC)
        return "carries no archive (no \"VFQ7\" trailer at its end)";
    return vfs_errorText(code);
}

// On true the archive stays open in the library's global state, and the caller must end with
// vfs_shutdown. On false the reason has already been printed, so callers just return 1.
bool openArchive(const std::string& path)
{
    if (vfs_init(path.c_str(), 0))
        return true;
    complain("%s: %s", path.c_str(), initFailure(path).c_str());
    return false;
}

// Entry names as printed: control bytes become \xNN so that a line stays a line.
std::string printable(const char* name)
{
    std::string out;
    // Read as unsigned char: with a signed char, bytes from 0x80 up would be negative, pass the <
    // 0x20 test and be escaped. As it stands they go out unchanged, while a newline (0x0A) becomes
    // the four characters \x0A.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p < 0x20 || *p == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", *p);
            out += escaped;
        } else {
            out += char(*p);
        }
    }
    return out;
}

// [SECTION] The commands

int create(const std::string& out, const std::string& dir, const std::string& root, bool quiet)
{
    ArchiveWriter writer(root);
    // Scanning comes first, so an unreadable DIR ends the command before any temporary file
    // exists.
    if (!writer.scan(dir)) {
        complain("%s", writer.error().c_str());
        return 1;
    }
    // Written beside the target and renamed over it, so a failure leaves no half archive.
    std::string temporary = out + ".XXXXXX";
    // mkstemp replaces the XXXXXX in place, so temporary holds the real name afterwards. Sharing
    // OUT's directory keeps both names on one file system, which rename needs.
    const int fd = ::mkstemp(&temporary[0]);
    if (fd < 0) {
        complain("%s: %s", out.c_str(), std::strerror(errno));
        return 1;
    }
    // The umask can only be read by setting it, hence the set and immediate restore. mkstemp
    // creates the file with mode 0600; fchmod gives it the mode an ordinary new file would get,
    // for example 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // From here the stream owns fd and fclose closes it; only if fdopen fails does fd have to be
    // closed by hand below.
    FILE* file = ::fdopen(fd, "wb");
    if (file)
        std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    bool ok = file && writer.write(file, 0);
    std::string failure = file ? writer.error() : std::strerror(errno);
    // With a 1 MiB buffer the last bytes may reach the disk only in fclose, so a full disk can
    // first show up here. The test on ok comes last so that the file is closed in any case and an
    // earlier error message is kept.
    if (file && std::fclose(file) != 0 && ok) {
        ok = false;
        failure = std::strerror(errno);
    }
    if (!file)
        ::close(fd);
    // Rename only after a successful close, so that OUT is replaced by a complete file or not at
    // all.
    if (ok && std::rename(temporary.c_str(), out.c_str()) != 0) {
        ok = false;
        failure = std::strerror(errno);
    }
    if (!ok) {
        std::remove(temporary.c_str());
        complain("%s: %s", out.c_str(), failure.c_str());
        return 1;
    }
    if (!quiet)
        std::printf("%s: %d files, %d directories, %llu data bytes, %llu bytes (home %s\\%s\\)\n",
                    out.c_str(), writer.fileCount(), writer.directoryCount(),
                    static_cast<unsigned long long>(writer.dataBytes()),
                    static_cast<unsigned long long>(writer.size()), root.c_str(),
                    writer.homeName().c_str());
    return 0;
}

// Adds the archive in place, without a temporary copy, so the target keeps its inode and its
// permissions, such as the execute bits.
int append(const std::string& target, const std::string& dir, const std::string& root, bool quiet)
{
    ArchiveWriter writer(root);
    if (!writer.scan(dir)) {
        complain("%s", writer.error().c_str());
        return 1;
    }
    // "r+b" needs an existing file and doesn't truncate it; "wb" would wipe the executable.
    FILE* file = std::fopen(target.c_str(), "r+b");
    if (!file) {
        complain("%s: %s", target.c_str(), std::strerror(errno));
        return 1;
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 20);
    // Stays -1 if the seek fails, and ftello returns -1 on failure too, so one test covers both.
    off_t base = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
        base = ftello(file);
    if (base < 0) {
        complain("%s: %s", target.c_str(), std::strerror(errno));
        std::fclose(file);
        return 1;
    }
    // base is the old size of the file and so the offset of the archive's first byte: after a
    // 1000-byte executable the archive starts at 1000.
    bool ok = writer.write(file, uint64_t(base));
    std::string failure = writer.error();
    if (!ok) {
        // Leave the file as it was rather than with half an archive at its end.
        std::fflush(file);
        // The flush has to come before this cut: bytes still in the buffer would otherwise be
        // written by fclose and lengthen the file again.
        if (::ftruncate(::fileno(file), base) != 0)
            failure += std::string("; could not restore the original size: ") + std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        failure = std::strerror(errno);
    }
    if (!ok) {
        complain("%s: %s", target.c_str(), failure.c_str());
        return 1;
    }
    if (!quiet)
        std::printf("%s: appended at offset %lld: %d files, %d directories, %llu data bytes, "
                    "%llu bytes (home %s\\%s\\)\n",
                    target.c_str(), static_cast<long long>(base), writer.fileCount(),
                    writer.directoryCount(), static_cast<unsigned long long>(writer.dataBytes()),
                    static_cast<unsigned long long>(writer.size()), root.c_str(),
                    writer.homeName().c_str());
    return 0;
}

int list(const std::string& path)
{
    if (!openArchive(path))
        return 1;
    std::vector<std::string> trail;     // names from the root down to the current entry
    std::string home;
    int files = 0;
    int directories = 0;
    unsigned long long bytes = 0;
    // Relies on a parent being visited before its children, with the root at depth 0.
    const bool ok = vfs_walk([&](const VfsEntryInfo& entry) {
        // Drops the names left from the previous entry at this level and below. With K:, DATA,
        // A.TXT in trail, a following B.TXT at depth 2 cuts it to K:, DATA before being pushed.
        trail.resize(size_t(entry.depth));
        trail.push_back(printable(entry.name));
        std::string size = entry.isDirectory ? "<dir>" : std::to_string(entry.size);
        // The empty string printed with width depth * 2 makes the indent: 4 spaces at depth 2,
        // none for the root.
        std::printf("%10s %c %*s%s%s\n", size.c_str(), entry.isHome ? '*' : ' ', entry.depth * 2, "",
                    trail.back().c_str(), entry.isDirectory ? "\\" : "");
        if (entry.isDirectory) {
            ++directories;
        } else {
            ++files;
            bytes += entry.size;
        }
        // trail already ends with the current entry here, so the joined path includes the home
        // directory itself, as in K:\DATA\.
        if (entry.isHome) {
            home.clear();
            for (const std::string& name : trail)
                home += name + "\\";
        }
        return true;
    });
    if (!ok) {
        // stdout may be buffered while stderr is not; flushing first puts the entries listed so
        // far ahead of the error message.
        std::fflush(stdout);
        complain("%s: broken archive: %s", path.c_str(), vfs_errorText(vfs_lastError()));
        vfs_shutdown();
        return 1;
    }
    std::printf("%d files, %d directories, %llu data bytes; home %s\n", files, directories, bytes,
                home.empty() ? "not in the tree" : home.c_str());
    vfs_shutdown();
    return 0;
}

int cat(const std::string& path, const std::string& name)
{
    if (!openArchive(path))
        return 1;
    VFILE* file = vfs_fopen(name.c_str(), "rb");
    if (!file) {
        complain("%s: %s: %s", path.c_str(), name.c_str(), vfs_errorText(vfs_lastError()));
        vfs_shutdown();
        return 1;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        // With an element size of 1 the result counts bytes, so a short last block is written at
        // its exact length.
        const size_t got = vfs_fread(buffer.data(), 1, buffer.size(), file);
        if (got == 0)
            break;
        if (std::fwrite(buffer.data(), 1, got, stdout) != got) {
            ok = false;
            break;
        }
    }
    vfs_fclose(file);
    vfs_shutdown();
    // fwrite may only have filled the stdout buffer; a full disk or closed pipe can surface first
    // at this flush, which is why success is decided after it.
    if (std::fflush(stdout) != 0)
        ok = false;
    if (!ok) {
        complain("standard output: %s", std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    static const option kOptions[] = {
        {"root", required_argument, nullptr, 'r'},
        {"quiet", no_argument, nullptr, 'q'},
        {"help", no_argument, nullptr, 'h'},
        tool::kVersionEntry,
        {nullptr, 0, nullptr, 0},
    };
    tool::setProgramName(argv, "vfspack");
    std::string root = "K:";
    bool rootGiven = false;
    bool quiet = false;
    // Silences getopt's own messages. The leading ':' in the option string makes a missing value
    // come back as ':' instead of '?', so the two mistakes get separate messages.
    opterr = 0;
    for (;;) {
        const int option = getopt_long(argc, argv, ":r:qh", kOptions, nullptr);
        if (option == -1)
            break;
        switch (option) {
        case 'r':
            root = optarg;
            rootGiven = true;
            break;
        case 'q':
            quiet = true;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case tool::kVersionOption:
            return tool::printVersion();
        case ':':
            return tool::usageError("option needs a value: %s", argv[optind - 1]);
        default:
            // optopt holds the letter of an unknown short option and is 0 for an unknown long one,
            // in which case the word just consumed is shown instead.
            return tool::usageError("unknown option: %s", optopt ? (std::string("-") + char(optopt)).c_str()
                                                                 : argv[optind - 1]);
        }
    }
    // GNU getopt_long by default moves the non-option words to the end of argv, so options may
    // also follow the command: "create OUT DIR -q" still leaves three words here.
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty())
        return tool::usageError("no command given");
    const std::string command = args[0];
    args.erase(args.begin());
    const bool writes = command == "create" || command == "append";
    // Also 2 for an unknown command, which is harmless because the next test rejects it before the
    // count is compared.
    const size_t wanted = command == "list" ? 1 : 2;
    if (!writes && command != "list" && command != "cat")
        return tool::usageError("unknown command: %s", command.c_str());
    if (args.size() != wanted)
        return tool::usageError("%s takes %zu argument%s", command.c_str(), wanted, wanted == 1 ? "" : "s");
    // rootGiven is kept apart from the value so that an explicit "--root K:" with list is refused
    // too, though it equals the default.
    if (rootGiven && !writes)
        return tool::usageError("--root applies to create and append only");
    // A backslash separates the names in archive paths, so a root name containing one would read
    // as two levels.
    if (root.empty() || root.size() > VFS_MAX_NAME || root.find('\\') != std::string::npos)
        return tool::usageError("--root wants a name of 1 to %d characters without a backslash, not \"%s\"",
                                VFS_MAX_NAME, root.c_str());

    if (command == "create")
        return create(args[0], args[1], root, quiet);
    if (command == "append")
        return append(args[0], args[1], root, quiet);
    if (command == "list")
        return list(args[0]);
    return cat(args[0], args[1]);
}
