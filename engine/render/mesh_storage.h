// MeshStorage<T>: one block of vertices, texture coordinates or faces that a mesh
// owns, its entries made in index order.
//
// reserve(n) takes room for n entries in one allocation and makes none of them: a
// loader then makes each entry with its values as the file gives it (add), so no
// entry is written twice and no page of the block is touched before it is filled.
// reach(i) makes the entries up to i with their defaults (for a file that refers to
// an entry before giving it). Entries never move: lists and faces point into the
// block. at() sees only the entries made so far. A block may be taken from a
// PageArena, which it then keeps alive.
#pragma once

#include "engine/platform/page_arena.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

template <class T>
class MeshStorage {
public:
    MeshStorage() = default;
    ~MeshStorage() { release(); }
    MeshStorage(const MeshStorage&) = delete;
    MeshStorage& operator=(const MeshStorage&) = delete;

    // Frees the block, then takes room for capacity entries (none for capacity <= 0),
    // from arena while it has room; false, with no room, when memory runs out.
    bool reserve(int capacity, const std::shared_ptr<PageArena>& arena = nullptr)
    {
        release();
        if (capacity <= 0)
            return true;
        const size_t bytes = sizeof(T) * static_cast<size_t>(capacity);
        if (arena && (data_ = static_cast<T*>(arena->take(bytes, alignof(T)))))
            arena_ = arena;
        else
            data_ = static_cast<T*>(::operator new(bytes, std::nothrow));
        if (!data_)
            return false;
        capacity_ = capacity;
        return true;
    }

    // Frees the block (an arena's block goes with its arena). Vertices and faces own
    // nothing, so the entries' (empty) destructors are not run: that would touch the
    // whole block once more.
    void release()
    {
        if (arena_)
            arena_.reset();
        else
            ::operator delete(data_);
        data_ = nullptr;
        capacity_ = size_ = 0;
    }

    // Makes the next entry from args; null when the room is used up.
    template <class... Args>
    T* add(Args&&... args)
    {
        if (size_ >= capacity_)
            return nullptr;
        return new (data_ + size_++) T(std::forward<Args>(args)...);
    }

    // The entry at index, making the entries up to it with their defaults; null
    // outside the room.
    T* reach(int index)
    {
        if (index < 0 || index >= capacity_)
            return nullptr;
        while (size_ <= index)
            new (data_ + size_++) T();
        return data_ + index;
    }

    T* at(int index) const { return index >= 0 && index < size_ ? data_ + index : nullptr; }
    void* block() const { return data_; }           // the room, made or not
    size_t blockBytes() const { return sizeof(T) * static_cast<size_t>(capacity_); }
    int size() const { return size_; }              // entries made
    int capacity() const { return capacity_; }

private:
    T* data_ = nullptr;
    std::shared_ptr<PageArena> arena_;      // the block's, when it was taken from one
    int capacity_ = 0;
    int size_ = 0;
};
