#include "engine/platform/vfs.h"

#include "engine/core/file_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Mode bits kept in a VFILE.
enum {
    MODE_BINARY = 1,
    MODE_READ_ONLY = 2,
    MODE_UPDATE = 4,
    MODE_APPEND = 8,
};

}  // namespace

struct VFILE {
    FILE* plain = nullptr;          // plain mode: the C library's file; null in archive mode
    unsigned generation = 0;        // the vfs_init that opened it
    int mode = 0;                   // MODE_* bits
    uint64_t position = 0;          // absolute archive offset of the next byte
    uint64_t dataOffset = 0;        // first data byte, absolute
    uint64_t dataEnd = 0;           // one past the last data byte, absolute; inside the archive
    std::string name;               // the entry's name as stored
};

namespace {

constexpr uint64_t kUnknownCursor = ~uint64_t(0);
const char* const kFolderText = "a folder, not a file";
const char* const kNotRegularText = "not a regular file";
constexpr size_t kDirectRead = 4096;    // bytes; reads this large bypass the stdio buffer

struct EntryHeader {
    uint32_t previous = VFS_NONE;
    uint32_t next = VFS_NONE;
    uint32_t parent = VFS_NONE;
    uint32_t child = VFS_NONE;      // first child (directory) or first data byte (file)
    uint32_t size = VFS_NONE;       // VFS_NONE for a directory
    uint32_t nameLength = 0;
    bool isDirectory() const { return size == VFS_NONE; }
};

struct Entry {
    uint32_t offset = VFS_NONE;
    EntryHeader header;
    std::string name;
};

struct State {
    bool started = false;
    bool plain = false;
    bool haveTrailer = false;       // false after a VFS_APPEND start
    int flags = 0;
    FILE* archive = nullptr;
    uint64_t archiveEnd = 0;        // first byte of the trailer: entries and data lie below
    uint64_t cursor = kUnknownCursor;   // archive file position when known, saves seeks
    uint32_t root = VFS_NONE;
    uint32_t home = VFS_NONE;
    unsigned generation = 0;        // bumped by every successful vfs_init
    std::string plainBase;          // plain mode: directory of relative paths, empty for cwd
};

State state;
int lastError = VFS_OK;
std::string lastDetail;         // the last failure in words where the code says too little

void setError(int code, std::string detail = std::string())
{
    lastError = code;
    lastDetail = std::move(detail);
}

// Folder: the path names a directory, which never opens as a file.
enum class Lookup { Found, NotFound, Folder, Broken };

// [SECTION] Reading the archive: entries, chains, paths

uint32_t readLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void closeArchiveFile()
{
    if (state.archive)
        std::fclose(state.archive);
    state.archive = nullptr;
    state.cursor = kUnknownCursor;
}

// Reads bytes at an absolute offset of the archive file; the caller checks bounds.
bool readAt(uint64_t offset, void* buffer, size_t bytes)
{
    if (state.cursor != offset) {
        if (fseeko(state.archive, static_cast<off_t>(offset), SEEK_SET) != 0) {
            state.cursor = kUnknownCursor;
            return false;
        }
    }
    if (std::fread(buffer, 1, bytes, state.archive) != bytes) {
        std::clearerr(state.archive);
        state.cursor = kUnknownCursor;
        return false;
    }
    state.cursor = offset + bytes;
    return true;
}

// An entry header is accepted only when the entry, its name and (for a file) its data
// all lie inside the archive, below the trailer.
bool readHeader(uint32_t offset, EntryHeader& header)
{
    if (offset == VFS_NONE || uint64_t(offset) + VFS_ENTRY_HEADER_SIZE > state.archiveEnd)
        return false;
    uint8_t raw[VFS_ENTRY_HEADER_SIZE];
    if (!readAt(offset, raw, sizeof raw))
        return false;
    header.previous = readLe32(raw);
    header.next = readLe32(raw + 4);
    header.parent = readLe32(raw + 8);
    header.child = readLe32(raw + 12);
    header.size = readLe32(raw + 16);
    header.nameLength = readLe32(raw + 20);
    if (header.nameLength == 0 || header.nameLength > VFS_MAX_NAME)
        return false;
    if (uint64_t(offset) + VFS_ENTRY_HEADER_SIZE + header.nameLength > state.archiveEnd)
        return false;
    if (!header.isDirectory() &&
        (header.child == VFS_NONE || uint64_t(header.child) + header.size > state.archiveEnd))
        return false;
    return true;
}

bool readEntry(uint32_t offset, Entry& entry)
{
    if (!readHeader(offset, entry.header))
        return false;
    entry.offset = offset;
    entry.name.resize(entry.header.nameLength);
    return readAt(uint64_t(offset) + VFS_ENTRY_HEADER_SIZE, &entry.name[0], entry.name.size());
}

// Walks a sibling chain for a name (already upper-cased). Brent's cycle detection
// keeps a looping chain from hanging the lookup without any allocation.
Lookup findInChain(uint32_t first, const std::string& upperName, Entry& found)
{
    uint32_t saved = VFS_NONE;
    size_t power = 1;
    size_t steps = 0;
    std::string name;
    for (uint32_t offset = first; offset != VFS_NONE;) {
        if (offset == saved)
            return Lookup::Broken;
        EntryHeader header;
        if (!readHeader(offset, header))
            return Lookup::Broken;
        if (header.nameLength == upperName.size()) {
            name.resize(header.nameLength);
            if (!readAt(uint64_t(offset) + VFS_ENTRY_HEADER_SIZE, &name[0], name.size()))
                return Lookup::Broken;
            if (vfs_foldName(name) == upperName) {
                found.offset = offset;
                found.header = header;
                found.name = name;
                return Lookup::Found;
            }
        }
        if (++steps == power) {
            saved = offset;
            power *= 2;
            steps = 0;
        }
        offset = header.next;
    }
    return Lookup::NotFound;
}

// Splits an upper-cased path at backslashes after dropping one trailing backslash.
// Empty components are kept: they match nothing.
std::vector<std::string> splitPath(const char* path)
{
    std::string text = vfs_foldName(path);
    if (!text.empty() && text.back() == '\\')
        text.pop_back();
    std::vector<std::string> components;
    if (text.empty())
        return components;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\\', start);
        components.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return components;
}

// Resolves path components from a directory (null: the level of the root entry).
// Every step consumes a component, so parent or child loops cannot hang it. A path
// that ends on a directory gives Folder, so that the caller can say so.
Lookup resolve(const std::vector<std::string>& components, const Entry* start, Entry& result)
{
    bool atTop = start == nullptr;
    Entry directory;
    uint32_t chain = state.root;
    if (start) {
        directory = *start;
        chain = directory.header.child;
    }
    bool haveFile = false;
    bool atFolder = false;          // the components so far name a directory
    for (size_t i = 0; i < components.size(); i++) {
        const std::string& component = components[i];
        if (haveFile || component.empty())
            return Lookup::NotFound;
        if (component == ".")
            continue;
        if (component == "..") {
            if (atTop)
                return Lookup::NotFound;
            if (directory.header.parent == VFS_NONE) {
                atTop = true;
                atFolder = false;
                chain = state.root;
                continue;
            }
            Entry parent;
            if (!readEntry(directory.header.parent, parent) || !parent.header.isDirectory())
                return Lookup::Broken;
            directory = parent;
            atFolder = true;
            chain = directory.header.child;
            continue;
        }
        Entry found;
        const Lookup lookup = findInChain(chain, component, found);
        if (lookup != Lookup::Found)
            return lookup;
        if (found.header.isDirectory()) {
            if (found.header.child == VFS_NONE) {
                // An empty directory ends the lookup; named last, it is still a folder.
                while (++i < components.size() && components[i] == ".") {
                }
                return i == components.size() ? Lookup::Folder : Lookup::NotFound;
            }
            directory = found;
            atTop = false;
            atFolder = true;
            chain = directory.header.child;
        } else {
            result = found;
            haveFile = true;
        }
    }
    if (haveFile)
        return Lookup::Found;
    return atFolder ? Lookup::Folder : Lookup::NotFound;
}

int parseMode(const char* mode)
{
    int bits = 0;
    for (const char* c = mode; *c; ++c) {
        if (*c == 'b')
            bits |= MODE_BINARY;
        else if (*c == '+')
            bits |= MODE_UPDATE;
        else if (*c == 'a')
            bits |= MODE_APPEND;
    }
    if (!(bits & MODE_UPDATE))
        bits |= MODE_READ_ONLY;
    return bits;
}

// [SECTION] Plain file-system mode

bool isDirectory(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string joinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

bool equalIgnoringAsciiCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (vfs_foldChar(a[i]) != vfs_foldChar(b[i]))
            return false;
    return a[i] == 0 && i == b.size();
}

// The existing path that matches each component ignoring ASCII case (the first match
// in byte order when several do). creating: the last component may be missing.
// Empty when nothing matches.
std::string matchIgnoringCase(const std::string& path, bool creating)
{
    std::vector<std::string> components;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    std::string current = (!path.empty() && path[0] == '/') ? "/" : "";
    for (size_t i = 0; i < components.size(); ++i) {
        const std::string& component = components[i];
        const std::string exact = joinPath(current, component);
        if (component == "." || component == ".." || exists(exact)) {
            current = exact;
            continue;
        }
        std::string best;
        if (DIR* directory = opendir(current.empty() ? "." : current.c_str())) {
            while (const dirent* item = readdir(directory)) {
                if (equalIgnoringAsciiCase(item->d_name, component) &&
                    (best.empty() || std::strcmp(item->d_name, best.c_str()) < 0))
                    best = item->d_name;
            }
            closedir(directory);
        }
        if (!best.empty())
            current = joinPath(current, best);
        else if (creating && i + 1 == components.size())
            current = exact;
        else
            return std::string();
    }
    return current;
}

// A path as the host names it: forward slashes, a relative one below the base folder.
std::string nativePath(const char* path)
{
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    if (!state.plainBase.empty() && (native.empty() || native[0] != '/'))
        native = joinPath(state.plainBase, native);
    return native;
}

// What became of opening a host file.
enum class HostOpen { kOpened, kMissing, kFolder, kNotRegular, kFailed };

// What a host file that is no regular file is, in the words of the failure.
struct Refusal {
    HostOpen outcome = HostOpen::kFailed;
    const char* text = kNotRegularText;
};

Refusal refusal(mode_t type)
{
    if (S_ISDIR(type))
        return {HostOpen::kFolder, kFolderText};
    if (S_ISFIFO(type))
        return {HostOpen::kNotRegular, "a FIFO, not a regular file"};
    if (S_ISCHR(type) || S_ISBLK(type))
        return {HostOpen::kNotRegular, "a device, not a regular file"};
    if (S_ISSOCK(type))
        return {HostOpen::kNotRegular, "a socket, not a regular file"};
    return {HostOpen::kNotRegular, kNotRegularText};
}

// fopen without its traps: opening a FIFO blocks until a writer comes (forever, for a
// data file), a device may block on its first read, and a folder opens for reading.
// Only regular files open. stat refuses the others before they are opened; the open
// itself does not block, and what it opened is checked again (the path may have
// changed in between). *error is errno for kFailed.
FILE* openRegular(const std::string& native, const char* mode, Refusal& result, int* error)
{
    result = Refusal();
    HostOpen& outcome = result.outcome;
    const bool update = std::strchr(mode, '+') != nullptr;
    int access = update ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
    case 'r': access = update ? O_RDWR : O_RDONLY; break;
    case 'w': access |= O_CREAT; break;
    case 'a': access |= O_CREAT | O_APPEND; break;
    default:
        outcome = HostOpen::kFailed;
        *error = EINVAL;
        return nullptr;
    }
    if (std::strchr(mode, 'x'))
        access |= O_EXCL;
    struct stat info;
    if (::stat(native.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        result = refusal(info.st_mode);
        return nullptr;
    }
    const int fd = ::open(native.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        if (errno == ENOENT || errno == ENOTDIR)
            outcome = HostOpen::kMissing;
        else if (errno == EISDIR)
            result = refusal(S_IFDIR);
        else if (errno == ENXIO)
            outcome = HostOpen::kNotRegular;   // a FIFO without a reader, a device without its unit
        return nullptr;
    }
    outcome = HostOpen::kFailed;
    if (::fstat(fd, &info) != 0)
        *error = errno;
    else if (!S_ISREG(info.st_mode))
        result = refusal(info.st_mode);
    else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
             (mode[0] == 'w' && ::ftruncate(fd, 0) != 0))
        *error = errno;
    else if (FILE* file = ::fdopen(fd, mode)) {
        outcome = HostOpen::kOpened;
        return file;
    } else
        *error = errno;
    ::close(fd);
    return nullptr;
}

VFILE* plainOpen(const char* path, const char* mode)
{
    const std::string native = nativePath(path);
    Refusal result;
    result.outcome = HostOpen::kMissing;
    int error = ENOENT;
    FILE* file = path[0] ? openRegular(native, mode, result, &error) : nullptr;
    if (result.outcome == HostOpen::kMissing && path[0]) {
        const bool creating = std::strchr(mode, 'w') || std::strchr(mode, 'a');
        const std::string matched = matchIgnoringCase(native, creating);
        if (!matched.empty() && matched != native)
            file = openRegular(matched, mode, result, &error);
    }
    if (!file) {
        const bool writing = std::strpbrk(mode, "wa+") != nullptr;
        if (result.outcome == HostOpen::kFolder)
            setError(VFS_ERR_FOLDER, result.text);
        else if (result.outcome == HostOpen::kNotRegular)
            setError(VFS_ERR_NOT_REGULAR, result.text);
        else if (result.outcome == HostOpen::kMissing)
            setError(VFS_ERR_NOT_FOUND);
        else if (writing && (error == EACCES || error == EROFS || error == EPERM))
            setError(VFS_ERR_WRITE, std::strerror(error));
        else
            setError(VFS_ERR_NOT_FOUND, std::strerror(error));
        return nullptr;
    }
    VFILE* handle = new (std::nothrow) VFILE;
    if (!handle) {
        std::fclose(file);
        return nullptr;
    }
    handle->plain = file;
    handle->generation = state.generation;
    handle->mode = parseMode(mode);
    return handle;
}

// A handle is usable when the API runs and the handle comes from this very start.
bool usable(const VFILE* file)
{
    if (!state.started || !file || file->generation != state.generation) {
        setError(VFS_ERR_NOT_STARTED);
        return false;
    }
    return true;
}

// The last step of every successful start; handles of an earlier start go stale.
bool markStarted(bool plain, int flags)
{
    setError(VFS_OK);
    state.started = true;
    state.plain = plain;
    state.flags = flags;
    ++state.generation;
    return true;
}

// Opens the file that carries the archive (a FIFO or a folder would block or fail
// later); a failure leaves the code of a failed start and says why.
bool openArchive(const char* path, int flags)
{
    setError(VFS_ERR_READ);
    Refusal result;
    int error = 0;
    state.archive = openRegular(path, (flags & VFS_APPEND) ? "a+b" : "rb", result, &error);
    state.cursor = kUnknownCursor;
    if (state.archive)
        return true;
    vfs_shutdown();
    const char* why = result.outcome == HostOpen::kMissing  ? "file not found"
                      : result.outcome == HostOpen::kFailed ? std::strerror(error)
                                                            : result.text;
    setError(VFS_ERR_NOT_STARTED, why);
    return false;
}

// The 20 bytes at the very end: magic, version, root and home offsets.
bool readTrailer()
{
    uint8_t trailer[VFS_TRAILER_SIZE];
    off_t fileSize = -1;
    if (fseeko(state.archive, -VFS_TRAILER_SIZE, SEEK_END) == 0 &&
        std::fread(trailer, 1, sizeof trailer, state.archive) == sizeof trailer)
        fileSize = ftello(state.archive);
    if (fileSize < VFS_TRAILER_SIZE) {
        closeArchiveFile();
        vfs_shutdown();
        setError(VFS_ERR_NOT_STARTED, "too short to carry an archive");
        return false;
    }
    if (std::memcmp(trailer, "VFQ7", 4) != 0) {
        closeArchiveFile();
        setError(VFS_ERR_MAGIC);
        return false;
    }
    if (readLe32(trailer + 4) != VFS_VERSION) {
        closeArchiveFile();
        setError(VFS_ERR_VERSION);
        return false;
    }
    state.archiveEnd = uint64_t(fileSize) - VFS_TRAILER_SIZE;
    state.cursor = uint64_t(fileSize);
    state.root = readLe32(trailer + 8);
    state.home = readLe32(trailer + 12);
    return true;
}

}  // namespace

// [SECTION] The API: names, start and shutdown, errors

char vfs_foldChar(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string vfs_foldName(std::string name)
{
    for (char& c : name)
        c = vfs_foldChar(c);
    return name;
}

bool vfs_init(const char* path, int flags)
{
    // The binary stream of the layer below works over this API.
    static const FileApi kFileApi = {&vfs_fopen, &vfs_fread, &vfs_fwrite, &vfs_fclose};
    FileStream::setFileApi(&kFileApi);
    vfs_shutdown();
    state.plainBase.clear();

    if (flags & VFS_PLAIN) {
        if (path && !isDirectory(path)) {
            struct stat info;
            const bool there = ::stat(path, &info) == 0;
            vfs_shutdown();
            setError(VFS_ERR_NOT_STARTED, there ? "not a folder" : std::strerror(ENOENT));
            return false;
        }
        if (path)
            state.plainBase = path;
        return markStarted(true, flags);
    }

    if (!path)
        path = "/proc/self/exe";
    if (!openArchive(path, flags))
        return false;
    if (!(flags & VFS_APPEND) && !readTrailer())
        return false;
    state.haveTrailer = !(flags & VFS_APPEND);
    return markStarted(false, flags);
}

void vfs_shutdown()
{
    if (!state.started) {
        closeArchiveFile();
        setError(VFS_ERR_NOT_STARTED);
        return;
    }
    closeArchiveFile();
    state.started = false;
    state.plain = false;
    state.haveTrailer = false;
    state.flags = 0;
    state.root = state.home = VFS_NONE;
    state.archiveEnd = 0;
}

bool vfs_isStarted() { return state.started; }
bool vfs_isPlain() { return state.started && state.plain; }
int vfs_lastError() { return lastError; }

const char* vfs_lastErrorText()
{
    return lastDetail.empty() ? vfs_errorText(lastError) : lastDetail.c_str();
}

const char* vfs_errorText(int code)
{
    switch (code) {
    case VFS_OK: return "no error";
    case VFS_ERR_READ: return "an archive entry cannot be read or is broken";
    case VFS_ERR_VERSION: return "unsupported archive version";
    case VFS_ERR_NOT_STARTED: return "the archive is not started";
    case VFS_ERR_MAGIC: return "no archive trailer (magic \"VFQ7\" missing)";
    case VFS_ERR_NOT_FOUND: return "file not found";
    case VFS_ERR_EXISTS: return "file exists (archive files cannot be appended to)";
    case VFS_ERR_WRITE: return "write access refused";
    case VFS_ERR_SEEK: return "seek outside the file";
    case VFS_ERR_PATH: return "path too long";
    case VFS_ERR_FOLDER: return kFolderText;
    case VFS_ERR_NOT_REGULAR: return kNotRegularText;
    default: return "unknown error";
    }
}

// [SECTION] The API: files

bool vfs_listDirectory(const char* directory, std::vector<std::string>* foldedNames)
{
    foldedNames->clear();
    if (!state.started || !state.plain || !directory)
        return false;
    std::string native = nativePath(directory);
    if (native.empty())
        native = ".";
    DIR* listing = opendir(native.c_str());
    if (!listing && (errno == ENOENT || errno == ENOTDIR)) {
        const std::string matched = matchIgnoringCase(native, false);
        if (!matched.empty() && matched != native)
            listing = opendir(matched.c_str());
    }
    if (!listing)
        return false;
    while (const dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            foldedNames->push_back(vfs_foldName(item->d_name));
    }
    closedir(listing);
    return true;
}

VFILE* vfs_fopen(const char* path, const char* mode)
{
    if (!state.started) {
        setError(VFS_ERR_NOT_STARTED);
        return nullptr;
    }
    if (!path || !mode) {
        setError(VFS_ERR_NOT_FOUND);
        return nullptr;
    }
    if (state.plain)
        return plainOpen(path, mode);

    const int bits = parseMode(mode);
    if (std::strchr(mode, 'w') || ((bits & MODE_UPDATE) && !(bits & MODE_APPEND))) {
        setError(VFS_ERR_WRITE);
        return nullptr;
    }
    if (strnlen(path, VFS_MAX_PATH + 1) > size_t(VFS_MAX_PATH)) {
        setError(VFS_ERR_PATH);
        return nullptr;
    }
    Entry home;
    if (!state.haveTrailer || !readEntry(state.home, home) || !home.header.isDirectory()) {
        setError(VFS_ERR_READ);
        return nullptr;
    }
    if (home.header.child == VFS_NONE) {
        setError(VFS_ERR_NOT_FOUND);
        return nullptr;
    }

    const std::vector<std::string> components = splitPath(path);
    Entry found;
    Lookup fromHome = resolve(components, &home, found);
    Lookup fromRoot = Lookup::NotFound;
    if (fromHome != Lookup::Found)
        fromRoot = resolve(components, nullptr, found);
    if (fromHome != Lookup::Found && fromRoot != Lookup::Found) {
        if (fromHome == Lookup::Broken || fromRoot == Lookup::Broken)
            setError(VFS_ERR_READ);
        else if (bits & MODE_APPEND)
            setError(VFS_ERR_WRITE);
        else if (fromHome == Lookup::Folder || fromRoot == Lookup::Folder)
            setError(VFS_ERR_NOT_FOUND, kFolderText);       // the code a missing file gets
        else
            setError(VFS_ERR_NOT_FOUND);
        return nullptr;
    }
    if (bits & MODE_APPEND) {
        setError(VFS_ERR_EXISTS);
        return nullptr;
    }

    VFILE* file = new (std::nothrow) VFILE;
    if (!file)
        return nullptr;
    file->generation = state.generation;
    file->mode = bits;
    file->dataOffset = found.header.child;
    file->dataEnd = uint64_t(found.header.child) + found.header.size;
    file->position = file->dataOffset;
    file->name = found.name;
    return file;
}

size_t vfs_fread(void* buffer, size_t size, size_t count, VFILE* file)
{
    if (!usable(file))
        return 0;
    if (file->plain)
        return std::fread(buffer, size, count, file->plain);
    if (size == 0 || count == 0)
        return 0;
    const uint64_t remaining = file->dataEnd - file->position;
    if (count > remaining / size)
        count = static_cast<size_t>(remaining / size);
    if (count == 0)
        return 0;

    const size_t bytes = count * size;
    if (bytes >= kDirectRead) {
        // Large reads go from the file straight into the caller's buffer: the same bytes
        // and position as a seek and fread, without stdio's copy or a seek of the stream.
        char* out = static_cast<char*>(buffer);
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = ::pread(::fileno(state.archive), out + done, bytes - done,
                                      static_cast<off_t>(file->position + done));
            if (n > 0)
                done += size_t(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        file->position += done;
        return done / size;
    }

    if (state.cursor != file->position) {
        if (fseeko(state.archive, static_cast<off_t>(file->position), SEEK_SET) != 0) {
            state.cursor = kUnknownCursor;
            setError(VFS_ERR_NOT_STARTED);
            return 0;
        }
        state.cursor = file->position;
    }
    const size_t got = std::fread(buffer, size, count, state.archive);
    if (got == count) {
        file->position += uint64_t(got) * size;
        state.cursor = file->position;
    } else {
        const off_t now = ftello(state.archive);
        std::clearerr(state.archive);
        file->position = now >= 0 ? uint64_t(now) : file->position;
        if (file->position < file->dataOffset || file->position > file->dataEnd)
            file->position = file->dataEnd;
        state.cursor = kUnknownCursor;
    }
    return got;
}

size_t vfs_fwrite(const void* data, size_t size, size_t count, VFILE* file)
{
    if (!usable(file))
        return 0;
    if (file->plain)
        return std::fwrite(data, size, count, file->plain);
    setError(VFS_ERR_WRITE);
    return 0;
}

int vfs_fseek(VFILE* file, long offset, int whence)
{
    if (!usable(file))
        return -1;
    if (file->plain)
        return std::fseek(file->plain, offset, whence);
    // Offsets this far out can only miss the data; the bound keeps the sums exact.
    constexpr long kReach = 0x200000000L;
    if (offset < -kReach || offset > kReach) {
        setError(VFS_ERR_SEEK);
        return -1;
    }
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = int64_t(file->dataOffset) + offset; break;
    case SEEK_CUR: target = int64_t(file->position) + offset; break;
    case SEEK_END: target = int64_t(file->dataEnd) + offset; break;
    default: target = offset; break;       // an absolute archive position
    }
    if (target < int64_t(file->dataOffset) || target > int64_t(file->dataEnd)) {
        setError(VFS_ERR_SEEK);
        return -1;
    }
    file->position = uint64_t(target);
    return 0;
}

long vfs_ftell(VFILE* file)
{
    if (!usable(file))
        return -1;
    if (file->plain)
        return std::ftell(file->plain);
    return long(file->position - file->dataOffset);
}

bool vfs_hostRange(VFILE* file, int* descriptor, uint64_t* offset, uint64_t* size)
{
    if (!usable(file))
        return false;
    if (file->plain) {
        struct stat info;
        const int fd = ::fileno(file->plain);
        if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            setError(VFS_ERR_READ);
            return false;
        }
        *descriptor = fd;
        *offset = 0;
        *size = uint64_t(info.st_size);
        return true;
    }
    *descriptor = ::fileno(state.archive);
    *offset = file->dataOffset;
    *size = file->dataEnd - file->dataOffset;
    return true;
}

int vfs_fclose(VFILE* file)
{
    if (!file)
        return EOF;
    if (!usable(file)) {
        if (file->plain)
            std::fclose(file->plain);
        delete file;
        return VFS_ERR_NOT_STARTED;
    }
    int result = 0;
    if (file->plain)
        result = std::fclose(file->plain);
    delete file;
    return result;
}

// [SECTION] The API: walking the tree

bool vfs_walk(const std::function<bool(const VfsEntryInfo&)>& visit)
{
    if (!state.started || state.plain) {
        setError(VFS_ERR_NOT_STARTED);
        return false;
    }
    if (!state.haveTrailer) {
        setError(VFS_ERR_READ);
        return false;
    }
    struct Level {
        uint32_t next;      // next entry of this level's chain
        int depth;
    };
    std::vector<Level> levels{{state.root, 0}};
    std::unordered_set<uint32_t> seen;
    Entry entry;
    while (!levels.empty()) {
        const uint32_t offset = levels.back().next;
        const int depth = levels.back().depth;
        if (offset == VFS_NONE) {
            levels.pop_back();
            continue;
        }
        if (!seen.insert(offset).second || !readEntry(offset, entry)) {
            setError(VFS_ERR_READ);
            return false;
        }
        levels.back().next = entry.header.next;

        VfsEntryInfo info;
        info.name = entry.name.c_str();
        info.depth = depth;
        info.isDirectory = entry.header.isDirectory();
        info.isHome = offset == state.home;
        info.offset = offset;
        info.dataOffset = info.isDirectory ? VFS_NONE : entry.header.child;
        info.size = info.isDirectory ? 0 : entry.header.size;
        if (!visit(info))
            return true;
        if (info.isDirectory && entry.header.child != VFS_NONE)
            levels.push_back({entry.header.child, depth + 1});
    }
    return true;
}
