// PageArena: room for many blocks that are made once and live about as long as one
// another (a loaded scene's mesh storage), taken from one range of address space
// that the system may back with large pages. Backing a block with 4 KB pages costs
// a fault and a page's clearing for every 4 KB written, and as much again to give
// them back; a large page is one fault for 2 MB. Blocks are taken in order and are
// given back all together, when the arena goes: holders keep it alive with a
// shared_ptr.
//
// An arena of less than two large pages keeps small pages. The range is only
// reserved: a page is backed when it is first written, so the
// arena takes memory for what is written, rounded up to the page. take() returns
// null once the range is used up (or where the system gives no such range); the
// caller then allocates as usual. One thread takes at a time.
//
//     auto arena = PageArena::reserve(text.size() * 2);
//     Vertex* block = static_cast<Vertex*>(arena->take(n * sizeof(Vertex), alignof(Vertex)));
#pragma once

#include <cstddef>
#include <memory>

class PageArena {
public:
    // An arena of at least bytes (null when the address space cannot be had).
    static std::shared_ptr<PageArena> reserve(size_t bytes);
    ~PageArena();
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;

    // The next bytes of the range, aligned to alignment (a power of two, at most
    // 4096); null when they do not fit.
    void* take(size_t bytes, size_t alignment);

    size_t capacity() const { return static_cast<size_t>(end_ - begin_); }
    size_t used() const { return static_cast<size_t>(next_ - begin_); }
    bool holds(const void* p) const { return p >= begin_ && p < end_; }

private:
    PageArena(char* mapping, size_t mappingBytes, char* begin, char* end);

    char* mapping_;
    size_t mappingBytes_;
    char* begin_;
    char* next_;
    char* end_;
};
