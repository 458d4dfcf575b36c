// VfsView: the whole data of a file opened with vfs_fopen as one read-only block of
// memory followed by a NUL byte, for readers that parse a text in place.
//
// Where the host allows it, the block maps the file (a plain file, or the file's range
// of the archive): its pages come from the page cache as they are first read, with no
// copy and no fresh memory, and release() gives back the pages a reader has passed
// (read again, they come back from the file). Otherwise the block is a copy read with
// vfs_fread, and release() keeps it. A mapped file must not shrink while it is viewed.
//
//     VfsView view;
//     if (view.open(file)) parse(view.data(), view.size());
//
// The view does not need the file once open() returns. Main thread only, like the
// rest of the archive API.
#pragma once

#include <cstddef>
#include <memory>

struct VFILE;

class VfsView {
public:
    VfsView() = default;
    ~VfsView() { close(); }
    VfsView(const VfsView&) = delete;
    VfsView& operator=(const VfsView&) = delete;

    // Views file's data from its first byte; false when it cannot be read (a short
    // read, no memory, a handle that is not usable).
    bool open(VFILE* file);
    void close();

    const char* data() const { return data_; }         // null until open() succeeds
    size_t size() const { return size_; }               // bytes before the NUL
    bool isMapped() const { return mapping_ != nullptr; }

    // Gives back the memory of the whole pages before `passed` (a position in the
    // data), once a reader is done with them.
    void release(const char* passed);

private:
    bool map(int descriptor, unsigned long long offset, size_t size);
    bool copy(VFILE* file, size_t size);

    const char* data_ = nullptr;
    size_t size_ = 0;
    char* mapping_ = nullptr;           // the whole mapping, page aligned
    size_t mappingLength_ = 0;
    char* released_ = nullptr;          // pages below this were given back
    std::unique_ptr<char[]> copy_;      // the data when it is not mapped
};
