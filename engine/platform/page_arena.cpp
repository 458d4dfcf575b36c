#include "engine/platform/page_arena.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The large page the system backs a range with where it is told to (x86-64 and
// most 64-bit ARM systems): the range is aligned to it so that every whole large
// page of it can be one.
constexpr size_t kLargePage = size_t(2) << 20;

char* alignUp(char* p, size_t alignment)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return reinterpret_cast<char*>((a + alignment - 1) & ~uintptr_t(alignment - 1));
}

}  // namespace

std::shared_ptr<PageArena> PageArena::reserve(size_t bytes)
{
#if defined(__linux__)
    if (bytes == 0 || bytes > SIZE_MAX / 4)
        return nullptr;
    const size_t capacity = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    const size_t mappingBytes = capacity + kLargePage;
    void* mapping = ::mmap(nullptr, mappingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    char* begin = alignUp(static_cast<char*>(mapping), kLargePage);
#ifdef MADV_HUGEPAGE
    // Only advice: where large pages are off, or none is free, 4 KB pages back it.
    // A small arena keeps 4 KB pages: its last large page would be mostly cleared
    // for nothing.
    if (capacity >= 2 * kLargePage)
        ::madvise(begin, capacity, MADV_HUGEPAGE);
#endif
    std::shared_ptr<PageArena> arena(new (std::nothrow)
                                         PageArena(static_cast<char*>(mapping), mappingBytes, begin, begin + capacity));
    if (!arena)
        ::munmap(mapping, mappingBytes);
    return arena;
#else
    (void)bytes;
    return nullptr;
#endif
}

PageArena::PageArena(char* mapping, size_t mappingBytes, char* begin, char* end)
    : mapping_(mapping), mappingBytes_(mappingBytes), begin_(begin), next_(begin), end_(end)
{
}

PageArena::~PageArena()
{
#if defined(__linux__)
    ::munmap(mapping_, mappingBytes_);
#endif
}

void* PageArena::take(size_t bytes, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 4096)
        return nullptr;
    char* block = alignUp(next_, alignment);
    if (block > end_ || bytes > static_cast<size_t>(end_ - block))
        return nullptr;
    next_ = block + bytes;
    return block;
}
