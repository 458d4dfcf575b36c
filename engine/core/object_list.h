// ObjectList: the engine's one container.
//
// Intrusive and doubly linked over one of the four link slots of CListObject, with a
// built-in cursor and an in-place sort. The list never owns its elements: owners
// remove and delete what they inserted. Visit all elements with
//
//     list.seek(0);
//     for (int i = 0; i < list.count(); i++, list.next()) use(list.current());
//
// remove() on the element under the cursor moves the cursor to its successor, so a
// visit may remove what it is looking at.
#pragma once

#include "engine/core/list_object.h"

class ObjectList : public CListObject {
public:
    ObjectList() = default;
    ~ObjectList() override;
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    void setLinkSlot(int slot);                 // 0..3; only while the list is empty
    int linkSlot() const { return slot_; }

    // index < 0 or >= count appends; the object's key becomes its insert position.
    CListObject* insert(CListObject* object, int index = -1);
    bool remove(CListObject* object);           // false when null or not in the list
    bool contains(const CListObject* object) const;

    int count() const { return count_; }
    CListObject* at(int index) const;           // null outside 0..count-1
    CListObject* head() const { return head_; }
    CListObject* tail() const { return tail_; }

    bool seek(int index);                       // cursor = at(index); true when not null
    CListObject* current() const { return cursor_; }
    bool next();                                // false (cursor unchanged) at the end
    bool previous();

    // Orders the elements so that none is greater() than its successor (not stable).
    // The scratch buffer is kept between sorts and grows with kSortSpare spare entries.
    static constexpr int kSortSpare = 512;
    void sort();
    int sortCapacity() const { return sortCapacity_; }
    // The elements as the last sort() ordered them (count() of them), for visiting a
    // large list by index and fetching ahead of use; null once insert() or remove() has
    // changed the list since. (Another list relinking the same elements in the same
    // slot is not seen.)
    CListObject* const* sortedOrder() const { return sortedValid_ ? sortBuffer_ : nullptr; }

    // Links of an element in this list's slot.
    CListObject* nextOf(const CListObject* object) const { return object->next[slot_]; }
    CListObject* previousOf(const CListObject* object) const { return object->previous[slot_]; }

private:
    void quicksort(int low, int high);

    int sortCapacity_ = 0;
    CListObject** sortBuffer_ = nullptr;        // owned
    CListObject* head_ = nullptr;
    CListObject* tail_ = nullptr;
    int count_ = 0;
    CListObject* cursor_ = nullptr;
    int slot_ = 0;
    bool sortedValid_ = false;                  // sortBuffer_ holds the list's order
};
