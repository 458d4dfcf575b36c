#include "engine/platform/vfs_view.h"

#include "engine/platform/vfs.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <new>

namespace {

size_t pageSize()
{
    static const size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : size_t(4096);
    }();
    return size;
}

size_t roundUp(size_t n, size_t page) { return (n + page - 1) / page * page; }

}  // namespace

bool VfsView::open(VFILE* file)
{
    close();
    int descriptor = -1;
    uint64_t offset = 0;
    uint64_t size = 0;
    if (!vfs_hostRange(file, &descriptor, &offset, &size))
        return false;
    if (size > SIZE_MAX / 2)
        return false;
    return map(descriptor, offset, static_cast<size_t>(size)) || copy(file, static_cast<size_t>(size));
}

// The data is mapped from the page that holds its first byte, into a private
// anonymous region one byte longer than the data: the byte after the data is then
// either anonymous (zero) or the file's next byte on the data's last page, which is
// overwritten with a NUL (a copy of that one page).
bool VfsView::map(int descriptor, unsigned long long offset, size_t size)
{
    const size_t page = pageSize();
    const unsigned long long start = offset / page * page;
    const size_t lead = static_cast<size_t>(offset - start);
    const size_t length = roundUp(lead + size + 1, page);
    void* region = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED)
        return false;
    char* base = static_cast<char*>(region);
    if (size > 0) {
        const size_t fileLength = roundUp(lead + size, page);
        void* mapped = ::mmap(base, fileLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, descriptor,
                              static_cast<off_t>(start));
        if (mapped == MAP_FAILED) {
            ::munmap(base, length);
            return false;
        }
    }
    char* data = base + lead;
    if (data[size] != '\0')
        data[size] = '\0';
    mapping_ = base;
    mappingLength_ = length;
    released_ = base;
    data_ = data;
    size_ = size;
    return true;
}

bool VfsView::copy(VFILE* file, size_t size)
{
    copy_.reset(new (std::nothrow) char[size + 1]);
    if (!copy_)
        return false;
    if (vfs_fseek(file, 0, SEEK_SET) != 0 || vfs_fread(copy_.get(), 1, size, file) != size) {
        copy_.reset();
        return false;
    }
    copy_[size] = '\0';
    data_ = copy_.get();
    size_ = size;
    return true;
}

void VfsView::close()
{
    if (mapping_)
        ::munmap(mapping_, mappingLength_);
    mapping_ = nullptr;
    mappingLength_ = 0;
    released_ = nullptr;
    copy_.reset();
    data_ = nullptr;
    size_ = 0;
}

void VfsView::release(const char* passed)
{
#ifdef MADV_DONTNEED
    if (!mapping_ || passed < data_ || passed > data_ + size_)
        return;
    const size_t page = pageSize();
    char* end = mapping_ + static_cast<size_t>(passed - mapping_) / page * page;
    // In steps of a megabyte: each release costs the other cores running this process
    // a flush of their address translations.
    constexpr size_t kStep = 1 << 20;
    if (end < released_ + kStep)
        return;
    // Unchanged pages of a private file mapping are dropped from the process and read
    // from the file again if they are touched.
    ::madvise(released_, static_cast<size_t>(end - released_), MADV_DONTNEED);
    released_ = end;
#else
    (void)passed;
#endif
}
