/*
 * Keeps elements chained through one link slot, and orders them by copying their pointers to an
 * array, sorting that and relinking the chain from it. insert() and remove() clear sortedValid_,
 * which makes the next sort() gather the pointers afresh and sortedOrder() return null until then.
 * The walks rely on count_ matching the chain, so links in this slot must not be changed by
 * another list while an element is held here.
 */
#include "engine/core/object_list.h"

#include <cassert>
#include <utility>

ObjectList::~ObjectList()
{
    delete[] sortBuffer_;
}

void ObjectList::setLinkSlot(int slot)
{
    assert(slot >= 0 && slot < kLinkSlots && "link slot out of range");
    assert(count_ == 0 && "link slot changed on a list that holds elements");
    // With asserts compiled out a bad call is ignored. Switching slots on a filled list would make
    // the walks follow links this list never wrote.
    if (slot >= 0 && slot < kLinkSlots && count_ == 0)
        slot_ = slot;
}

CListObject* ObjectList::insert(CListObject* object, int index)
{
    // The object's old links in this slot are overwritten, so it must not be in a list using the
    // same slot. Keys of later elements are not renumbered: append A, then insert B at 0, and both
    // have key 0.
    const int s = slot_;
    if (count_ == 0) {
        object->previous[s] = nullptr;
        object->next[s] = nullptr;
        head_ = tail_ = object;
        object->key = (index < 0 || index >= count_) ? count_ : index;
    } else if (index < 0 || index >= count_) {
        object->previous[s] = tail_;
        object->next[s] = nullptr;
        tail_->next[s] = object;
        tail_ = object;
        object->key = count_;
    } else if (index == 0) {
        object->previous[s] = nullptr;
        object->next[s] = head_;
        head_->previous[s] = object;
        head_ = object;
        object->key = 0;
    } else {
        CListObject* at = head_;
        for (int i = 0; i < index; i++)
            at = at->next[s];
        CListObject* before = at->previous[s];
        object->previous[s] = before;
        object->next[s] = at;
        before->next[s] = object;
        at->previous[s] = object;
        object->key = index;
    }
    count_++;
    sortedValid_ = false;
    return object;
}

bool ObjectList::remove(CListObject* object)
{
    if (!object)
        return false;
    const int s = slot_;
    // Done while the object's links still lead onward. Removing the tail under the cursor leaves
    // the cursor null.
    if (cursor_ == object)
        cursor_ = object->next[s];

    // Membership is confirmed by walking, because the object's links may belong to another list
    // using this slot, and unlinking it here would damage both.
    CListObject* walk = head_;
    for (int i = 0; i < count_ && walk != object; i++)
        walk = walk->next[s];
    if (walk != object)
        return false;

    CListObject* before = object->previous[s];
    CListObject* after = object->next[s];
    if (before)
        before->next[s] = after;
    else
        head_ = after;
    if (after)
        after->previous[s] = before;
    else
        tail_ = before;
    count_--;
    sortedValid_ = false;
    return true;
}

bool ObjectList::contains(const CListObject* object) const
{
    const CListObject* walk = head_;
    for (int i = 0; i < count_; i++, walk = walk->next[slot_]) {
        if (walk == object)
            return true;
    }
    return false;
}

CListObject* ObjectList::at(int index) const
{
    if (index < 0 || index >= count_)
        return nullptr;
    CListObject* walk;
    // Walks from the nearer end: with 10 elements, index 7 takes two steps back from the tail.
    if (index > count_ / 2) {
        walk = tail_;
        for (int i = count_ - 1; i > index; i--)
            walk = walk->previous[slot_];
    } else {
        walk = head_;
        for (int i = 0; i < index; i++)
            walk = walk->next[slot_];
    }
    return walk;
}

bool ObjectList::seek(int index)
{
    cursor_ = at(index);
    return cursor_ != nullptr;
}

bool ObjectList::next()
{
    if (!cursor_ || !cursor_->next[slot_])
        return false;
    cursor_ = cursor_->next[slot_];
    return true;
}

bool ObjectList::previous()
{
    if (!cursor_ || !cursor_->previous[slot_])
        return false;
    cursor_ = cursor_->previous[slot_];
    return true;
}

void ObjectList::quicksort(int low, int high)
{
    CListObject** b = sortBuffer_;
    // Runs of five or fewer elements are left unsorted for the insertion pass in sort().
    while (high - low > 4) {
        const int mid = (low + high) / 2;
        if (b[low]->greater(b[mid]))
            std::swap(b[low], b[mid]);
        if (b[low]->greater(b[high]))
            std::swap(b[low], b[high]);
        if (b[mid]->greater(b[high]))
            std::swap(b[mid], b[high]);

        CListObject* pivot = b[mid];
        // The three swaps above put the median in the middle; parked at high - 1 it stops the
        // upward scan, and b[low] stops the downward one. The scans therefore need no bounds
        // checks, provided less() and greater() are false for equal elements.
        std::swap(b[mid], b[high - 1]);
        int i = low;
        int j = high - 1;
        for (;;) {
            while (b[++i]->less(pivot)) {
            }
            while (b[--j]->greater(pivot)) {
            }
            if (j < i)
                break;
            std::swap(b[i], b[j]);
        }
        std::swap(b[i], b[high - 1]);
        // Recurses into the left part and loops on the right; the pivot at i is already in its
        // final place.
        quicksort(low, j);
        low = i + 1;
    }
}

void ObjectList::sort()
{
    if (count_ == 0)
        return;
    // The buffer was made for (capacity - 512) elements; it shrinks only when the list
    // falls under half of that, so a list of steady size sorts without allocating.
    const int s = slot_;
    // Sorting 1000 elements sets the capacity to 1512; the buffer is then replaced only above 1512
    // or below 500 elements.
    if (!sortBuffer_ || count_ > sortCapacity_ || count_ < (sortCapacity_ - kSortSpare) / 2) {
        delete[] sortBuffer_;
        sortCapacity_ = count_ + kSortSpare;
        sortBuffer_ = new CListObject*[sortCapacity_];
        sortedValid_ = false;
    }
    // Unchanged since the last sort, the buffer already holds the list in order: no
    // walk along the links (a list sorted every frame is nearly sorted already).
    if (!sortedValid_) {
        CListObject* walk = head_;
        for (int i = 0; i < count_; i++, walk = walk->next[s])
            sortBuffer_[i] = walk;
    }

    // Runs even when the buffer was kept, since the values compared may have changed without an
    // insert or remove.
    quicksort(0, count_ - 1);

    CListObject** b = sortBuffer_;
    for (int k = 1; k < count_; k++) {
        CListObject* x = b[k];
        int gap = k;
        // Larger elements shift up one place until x fits: for keys 2, 5, 3 the 5 moves up and 3
        // takes its place.
        while (gap > 0 && b[gap - 1]->greater(x)) {
            b[gap] = b[gap - 1];
            gap--;
        }
        b[gap] = x;
    }

    // Only the links follow the new order; keys keep their values, and the cursor stays on its
    // element, wherever that now stands.
    head_ = b[0];
    tail_ = b[count_ - 1];
    for (int i = 0; i < count_; i++) {
        b[i]->previous[s] = i > 0 ? b[i - 1] : nullptr;
        b[i]->next[s] = i + 1 < count_ ? b[i + 1] : nullptr;
    }
    sortedValid_ = true;
}
