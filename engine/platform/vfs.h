// The virtual FAT archive: every data file of a production is read through this API.
//
// The archive is a tree of linked directory and file entries appended to a file (the
// demo's own executable), found through a 20-byte trailer at its very end:
//
//   trailer  "VFQ7", version 256, root entry offset, home entry offset, file count
//   entry    previous sibling, next sibling, parent, first child or data offset,
//            size (-1 for a directory), name length, name bytes
//
// All integers are 32-bit little-endian and all offsets absolute; -1 means none.
// ArchiveWriter (archive_writer.h) produces the format.
//
// Paths use backslashes only (a forward slash is an ordinary character), are compared
// in ASCII upper case, may hold "." and "..", and are looked up below the home
// directory first, then as an absolute path whose first component is the root entry's
// name ("K:\DATA\GFX\SNOW.JPG"). An empty component matches nothing, one trailing
// backslash is ignored, and a path names a file or nothing: directories do not open.
// ".." climbs to the directory that holds the current one, up to the level of the
// root entry itself; a directory without children ends the lookup.
//
// vfs_init(path, VFS_PLAIN) switches the API to plain file-system mode, where every
// call passes to the C library: backslashes become slashes, relative paths are taken
// from the directory `path` (the working directory when null; anything but a directory
// fails the start), a name that does not exist as written is matched ignoring ASCII
// case and directories do not open, as on a Windows file system. Only regular files
// open, in either mode and for the archive itself: a FIFO or a device in place of a
// data file would block the open or the first read for ever, so it is refused.
//
// The API is not thread-safe: all open files share the archive's one stdio file.
// Every failure records a code that vfs_lastError() returns until the next failure,
// and vfs_lastErrorText() says it in words, more precisely where the code is shared
// (an archive path that names a folder fails as a missing file does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct VFILE;

enum VfsFlags {
    VFS_APPEND = 1,        // open the archive file "a+b" and skip the trailer: no file opens
    VFS_PLAIN = 4,         // plain file-system mode
};

// Where the table leaves a case open: a lying or unreadable entry anywhere, a loop in
// a chain and an append-mode start without a trailer give VFS_ERR_READ; "a" on a
// missing file gives VFS_ERR_WRITE; an empty home directory gives VFS_ERR_NOT_FOUND;
// a handle from an earlier vfs_init gives VFS_ERR_NOT_STARTED.
enum VfsError {
    VFS_OK = 0,
    VFS_ERR_READ = 1,          // reading an entry failed or it lies; provisional code while vfs_init opens
    VFS_ERR_VERSION = 2,       // trailer version is not 256
    VFS_ERR_NOT_STARTED = 3,   // API not started (also after a failed open or short trailer); a failed seek inside vfs_fread
    VFS_ERR_MAGIC = 4,         // trailer magic is not "VFQ7"
    VFS_ERR_NOT_FOUND = 5,     // vfs_fopen: the path does not resolve to a file
    VFS_ERR_EXISTS = 6,        // vfs_fopen: append mode on a file that exists
    VFS_ERR_WRITE = 7,         // write access refused
    VFS_ERR_SEEK = 8,          // vfs_fseek: target outside the file's data
    VFS_ERR_PATH = 9,          // vfs_fopen: path longer than VFS_MAX_PATH
    VFS_ERR_FOLDER = 10,       // vfs_fopen, plain mode: the path names a folder
    VFS_ERR_NOT_REGULAR = 11,  // vfs_fopen, plain mode: a FIFO, a device or a socket
};

constexpr int VFS_MAX_PATH = 511;           // characters
constexpr uint32_t VFS_VERSION = 256;
constexpr int VFS_TRAILER_SIZE = 20;
constexpr int VFS_ENTRY_HEADER_SIZE = 24;
constexpr uint32_t VFS_NONE = 0xFFFFFFFFu;  // "none" in offset fields, "directory" in size
constexpr uint32_t VFS_MAX_NAME = 65535;    // longer entry names are refused as broken

// Names compare in ASCII upper case and byte for byte otherwise: the reader's lookups
// and the writer's check for names that would collide fold alike through these.
char vfs_foldChar(char c);
std::string vfs_foldName(std::string name);

// path null: the running executable (/proc/self/exe). Always shuts down first.
bool vfs_init(const char* path, int flags);
void vfs_shutdown();
bool vfs_isStarted();
bool vfs_isPlain();
int vfs_lastError();
const char* vfs_errorText(int code);        // short English description, never null
// The last failure in words: vfs_errorText(vfs_lastError()), or what the host said
// ("Permission denied"), or that the path names a folder or no regular file. Valid
// until the next call of the API.
const char* vfs_lastErrorText();

// mode as for fopen; only w, a, + and b are looked at. Archive files are read-only.
VFILE* vfs_fopen(const char* path, const char* mode);
size_t vfs_fread(void* buffer, size_t size, size_t count, VFILE* file);
size_t vfs_fwrite(const void* data, size_t size, size_t count, VFILE* file);
int vfs_fseek(VFILE* file, long offset, int whence);
long vfs_ftell(VFILE* file);
int vfs_fclose(VFILE* file);                // also releases a handle left open past shutdown

// The names in one directory of the plain file system, folded (vfs_foldName) the way
// plain lookups match them, "." and ".." left out: for answering many lookups of files
// that are mostly missing without a failed open each. The directory is found as
// vfs_fopen finds one (backslashes, the base folder, case). False, listing nothing,
// in an archive, before start-up, or when the directory cannot be read.
bool vfs_listDirectory(const char* directory, std::vector<std::string>* foldedNames);

// Where an open file's data lies on the host file system, for mapping it (VfsView):
// the descriptor of the host file that holds it (the plain file, or the archive),
// the offset of its first data byte there and its size in bytes. False for a handle
// that is not usable.
bool vfs_hostRange(VFILE* file, int* descriptor, uint64_t* offset, uint64_t* size);

// One entry as vfs_walk reports it.
struct VfsEntryInfo {
    const char* name;      // as stored, terminated; valid during the call only
    int depth;             // 0 for the root entry
    bool isDirectory;
    bool isHome;           // the directory relative paths start from
    uint32_t offset;       // of the entry itself
    uint32_t dataOffset;   // files: first data byte; directories: VFS_NONE
    uint32_t size;         // files: data bytes; directories: 0
};

// Read-only walk of the whole archive tree from the root entry: depth first, each
// directory before its children, siblings in chain order. visit returns false to stop
// early (the walk then returns true). Returns false with VFS_ERR_READ when an entry
// is unreadable or lies, or a chain loops or is shared (the entries before it have been
// visited) or there is no trailer (VFS_APPEND), and with VFS_ERR_NOT_STARTED when no
// archive is open (plain mode included).
bool vfs_walk(const std::function<bool(const VfsEntryInfo&)>& visit);
