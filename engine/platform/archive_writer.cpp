#include "engine/platform/archive_writer.h"

#include "engine/platform/vfs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kMaxArchiveEnd = VFS_NONE;   // every offset must stay below "none"

void putLe32(uint8_t* p, uint64_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

std::string systemError(const std::string& path)
{
    return path + ": " + std::strerror(errno);
}

}  // namespace

// [SECTION] Scanning the tree

ArchiveWriter::ArchiveWriter(std::string rootName) : rootName_(std::move(rootName)) {}

const std::string& ArchiveWriter::homeName() const
{
    static const std::string none;
    return nodes_.size() > 1 ? nodes_[1].name : none;
}

bool ArchiveWriter::fail(std::string message)
{
    error_ = std::move(message);
    return false;
}

bool ArchiveWriter::scan(const std::string& directory)
{
    nodes_.clear();
    scanned_ = false;
    size_ = 0;
    fileCount_ = 0;
    directoryCount_ = 0;
    dataBytes_ = 0;
    error_.clear();

    if (rootName_.empty() || rootName_.size() > VFS_MAX_NAME || rootName_.find('\\') != std::string::npos)
        return fail("invalid root name \"" + rootName_ + "\"");
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0)
        return fail(systemError(directory));
    if (!S_ISDIR(info.st_mode))
        return fail(directory + ": not a directory");
    char* resolved = ::realpath(directory.c_str(), nullptr);
    if (!resolved)
        return fail(systemError(directory));
    std::string canonical(resolved);
    std::free(resolved);
    const std::string homeName = canonical.substr(canonical.find_last_of('/') + 1);
    if (homeName.empty())
        return fail(directory + ": the file-system root has no name to give the home directory");
    if (homeName.find('\\') != std::string::npos)
        return fail(directory + ": the directory name holds a backslash");

    Node root;
    root.name = rootName_;
    root.directory = true;
    root.children.push_back(1);
    Node home;
    home.name = homeName;
    home.source = directory;
    home.directory = true;
    nodes_.push_back(root);
    nodes_.push_back(home);
    directoryCount_ = 2;

    std::vector<std::pair<dev_t, ino_t>> ancestors{{info.st_dev, info.st_ino}};
    if (!scanDirectory(1, 0, ancestors))
        return false;

    const uint64_t end = layout(0, 0) + VFS_TRAILER_SIZE;
    if (end > kMaxArchiveEnd)
        return fail(directory + ": the archive would exceed 4 GiB");
    size_ = end;
    scanned_ = true;
    return true;
}

bool ArchiveWriter::scanDirectory(size_t index, size_t relativeLength,
                                  std::vector<std::pair<dev_t, ino_t>>& ancestors)
{
    const std::string path = nodes_[index].source;
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return fail(systemError(path));
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0)
            names.emplace_back(item->d_name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errno = readError;
        return fail(systemError(path));
    }
    std::sort(names.begin(), names.end());

    std::vector<std::pair<std::string, std::string>> folded;
    for (const std::string& name : names)
        folded.emplace_back(vfs_foldName(name), name);
    std::sort(folded.begin(), folded.end());
    for (size_t i = 1; i < folded.size(); ++i) {
        if (folded[i].first == folded[i - 1].first)
            return fail(path + ": \"" + folded[i - 1].second + "\" and \"" + folded[i].second +
                        "\" differ only in letter case; the archive cannot tell them apart");
    }

    for (const std::string& name : names) {
        const std::string childPath = path + "/" + name;
        if (name.find('\\') != std::string::npos)
            return fail(childPath + ": a name holding a backslash cannot be looked up in the archive");
        const size_t childLength = relativeLength + (relativeLength ? 1 : 0) + name.size();
        if (childLength > size_t(VFS_MAX_PATH))
            return fail(childPath + ": path longer than " + std::to_string(VFS_MAX_PATH) +
                        " characters below the packed directory");
        struct stat info;
        if (::stat(childPath.c_str(), &info) != 0)
            return fail(systemError(childPath));

        Node child;
        child.name = name;
        child.source = childPath;
        if (S_ISDIR(info.st_mode)) {
            const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end())
                return fail(childPath + ": directory loop through a link");
            child.directory = true;
            const size_t childIndex = nodes_.size();
            nodes_.push_back(std::move(child));
            nodes_[index].children.push_back(childIndex);
            ++directoryCount_;
            ancestors.push_back(id);
            if (!scanDirectory(childIndex, childLength, ancestors))
                return false;
            ancestors.pop_back();
        } else if (S_ISREG(info.st_mode)) {
            if (uint64_t(info.st_size) >= kMaxArchiveEnd)
                return fail(childPath + ": file larger than 4 GiB");
            child.size = uint64_t(info.st_size);
            nodes_[index].children.push_back(nodes_.size());
            nodes_.push_back(std::move(child));
            ++fileCount_;
            dataBytes_ += uint64_t(info.st_size);
        } else {
            return fail(childPath + ": not a regular file or directory");
        }
    }
    return true;
}

// [SECTION] Layout and writing

uint64_t ArchiveWriter::layout(size_t index, uint64_t cursor)
{
    Node& node = nodes_[index];
    node.offset = cursor;
    cursor += VFS_ENTRY_HEADER_SIZE + node.name.size();
    if (!node.directory)
        return cursor + node.size;
    for (size_t child : node.children)
        cursor = layout(child, cursor);
    return cursor;
}

bool ArchiveWriter::copyData(const Sink& sink, const Node& node)
{
    FILE* in = std::fopen(node.source.c_str(), "rb");
    if (!in)
        return fail(systemError(node.source));
    std::vector<uint8_t> buffer(1 << 20);     // large writes keep the page cache in large folios
    uint64_t left = node.size;
    bool ok = true;
    while (ok && left > 0) {
        const size_t want = size_t(std::min<uint64_t>(left, buffer.size()));
        const size_t got = std::fread(buffer.data(), 1, want, in);
        if (got > 0 && !sink(buffer.data(), got))
            ok = false;
        else if (got < want)
            ok = fail(node.source + (std::ferror(in) ? ": read error" : ": file shrank while packing"));
        left -= got;
    }
    if (ok && std::fgetc(in) != EOF)
        ok = fail(node.source + ": file grew while packing");
    std::fclose(in);
    return ok;
}

bool ArchiveWriter::emit(const Sink& sink, size_t index, uint64_t parent, uint64_t previous, uint64_t next)
{
    const Node& node = nodes_[index];
    uint8_t header[VFS_ENTRY_HEADER_SIZE];
    putLe32(header, previous);
    putLe32(header + 4, next);
    putLe32(header + 8, parent);
    if (node.directory) {
        putLe32(header + 12, node.children.empty() ? VFS_NONE : nodes_[node.children.front()].offset);
        putLe32(header + 16, VFS_NONE);
    } else {
        putLe32(header + 12, node.offset + VFS_ENTRY_HEADER_SIZE + node.name.size());
        putLe32(header + 16, node.size);
    }
    putLe32(header + 20, node.name.size());
    if (!sink(header, sizeof header) || !sink(node.name.data(), node.name.size()))
        return false;
    if (!node.directory)
        return copyData(sink, node);
    for (size_t i = 0; i < node.children.size(); ++i) {
        const uint64_t before = i > 0 ? nodes_[node.children[i - 1]].offset : VFS_NONE;
        const uint64_t after = i + 1 < node.children.size() ? nodes_[node.children[i + 1]].offset : VFS_NONE;
        if (!emit(sink, node.children[i], node.offset, before, after))
            return false;
    }
    return true;
}

bool ArchiveWriter::writeTo(const Sink& sink, uint64_t baseOffset)
{
    if (!scanned_)
        return fail("no directory scanned");
    if (baseOffset + size_ > kMaxArchiveEnd)
        return fail("the archive would end past 4 GiB into the file");
    layout(0, baseOffset);
    if (!emit(sink, 0, VFS_NONE, VFS_NONE, VFS_NONE))
        return false;
    uint8_t trailer[VFS_TRAILER_SIZE];
    std::memcpy(trailer, "VFQ7", 4);
    putLe32(trailer + 4, VFS_VERSION);
    putLe32(trailer + 8, nodes_[0].offset);
    putLe32(trailer + 12, nodes_[1].offset);
    putLe32(trailer + 16, uint64_t(fileCount_));
    return sink(trailer, sizeof trailer);
}

bool ArchiveWriter::write(FILE* out, uint64_t baseOffset)
{
    error_.clear();
    uint64_t written = 0;
    const Sink sink = [&](const void* data, size_t bytes) {
        if (std::fwrite(data, 1, bytes, out) != bytes)
            return fail(std::string("write error: ") + std::strerror(errno));
        written += bytes;
        return true;
    };
    if (!writeTo(sink, baseOffset))
        return false;
    if (std::fflush(out) != 0)
        return fail(std::string("write error: ") + std::strerror(errno));
    return written == size_ || fail("archive size changed while writing");
}

bool ArchiveWriter::build(std::vector<uint8_t>& out, uint64_t baseOffset)
{
    error_.clear();
    out.clear();
    out.reserve(size_t(size_));
    const Sink sink = [&](const void* data, size_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + bytes);
        return true;
    };
    return writeTo(sink, baseOffset);
}
