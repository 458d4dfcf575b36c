// CListObject: the base of every engine object that can sit in an ObjectList.
//
// An element carries an integer key, two comparators a list sorts by, and four
// independent pairs of intrusive links, so one object can be in up to four lists
// at once as long as each list uses its own link slot (see ObjectList).
#pragma once

class CListObject {
public:
    static constexpr int kLinkSlots = 4;

    CListObject() = default;
    CListObject(const CListObject&) = default;            // copies key and links as they are
    CListObject& operator=(const CListObject&) = default;
    virtual ~CListObject() = default;

    // Ordering used by ObjectList::sort; the defaults compare keys (signed).
    virtual bool greater(const CListObject* other) const { return key > other->key; }
    virtual bool less(const CListObject* other) const { return key < other->key; }

    int key = 0;                                  // set by ObjectList::insert to the insert position
    CListObject* previous[kLinkSlots] = {};       // one link pair per slot, written on insert
    CListObject* next[kLinkSlots] = {};
};
