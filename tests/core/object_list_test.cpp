/*
 * Exercises ObjectList, a doubly linked list whose links live in the elements, so the tests own
 * the objects and the list only chains them. The helpers walk and expectConsistent read the chain
 * in both directions, and the tests call them after inserts, removals and sorts to show that no
 * link was left behind. Alongside the chain the list keeps a cursor, moved by seek, next, previous
 * and remove, and a sort buffer. The order held from a sort can be read through sortedOrder until
 * an insert or removal ends it.
 */
#include "engine/core/object_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Item : CListObject {
    explicit Item(int v = 0) : value(v) {}
    int value;
};

// Orders by value instead of key, as halos do with their distance.
struct ByValue : CListObject {
    explicit ByValue(int v) : value(v) {}
    // The unchecked cast holds only while the list contains nothing but ByValue objects. Both
    // comparisons are overridden so that they agree whichever one the sort calls.
    bool greater(const CListObject* o) const override { return value > static_cast<const ByValue*>(o)->value; }
    bool less(const CListObject* o) const override { return value < static_cast<const ByValue*>(o)->value; }
    int value;
};

std::vector<CListObject*> walk(const ObjectList& list)
{
    std::vector<CListObject*> out;
    for (CListObject* o = list.head(); o; o = list.nextOf(o))
        out.push_back(o);
    return out;
}

// Checks the link invariants: count elements from head to tail, both ways.
void expectConsistent(const ObjectList& list)
{
    std::vector<CListObject*> forward = walk(list);
    // A fatal failure here leaves only this helper; the calling test carries on.
    ASSERT_EQ(static_cast<int>(forward.size()), list.count());
    if (forward.empty()) {
        EXPECT_EQ(list.head(), nullptr);
        EXPECT_EQ(list.tail(), nullptr);
        return;
    }
    EXPECT_EQ(list.tail(), forward.back());
    EXPECT_EQ(list.previousOf(list.head()), nullptr);
    std::vector<CListObject*> backward;
    for (CListObject* o = list.tail(); o; o = list.previousOf(o))
        backward.push_back(o);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, backward);
}

}  // namespace

TEST(ObjectList, InsertSetsKeysToInsertPosition)
{
    // A key records the position at the moment of insertion and is not renumbered later: d goes in
    // at 1 and pushes b to third place, yet b keeps key 1. An index of -1 appends.
    Item a, b, c, d;
    ObjectList list;
    list.insert(&a);
    list.insert(&b, -1);
    list.insert(&c, 2);          // index == count appends
    list.insert(&d, 1);
    EXPECT_EQ(a.key, 0);
    EXPECT_EQ(b.key, 1);
    EXPECT_EQ(c.key, 2);
    EXPECT_EQ(d.key, 1);
    EXPECT_EQ(walk(list), (std::vector<CListObject*>{&a, &d, &b, &c}));
    expectConsistent(list);

    Item e;
    list.insert(&e, 0);
    EXPECT_EQ(e.key, 0);
    EXPECT_EQ(list.head(), &e);
    expectConsistent(list);

    // Default comparators order by key; a and e tie at 0, b and d at 1.
    list.sort();
    expectConsistent(list);
    std::vector<CListObject*> sorted = walk(list);
    // Neighbours may be equal, since the order among tied keys is left open. Only c holds key 2,
    // so it alone has a certain place, the last.
    for (size_t i = 1; i < sorted.size(); i++)
        EXPECT_LE(sorted[i - 1]->key, sorted[i]->key);
    EXPECT_EQ(sorted.back(), &c);
}

TEST(ObjectList, AtSeekAndCursor)
{
    // Sized once and never grown, so the addresses that the list links stay valid.
    std::vector<Item> items(7);
    ObjectList list;
    for (Item& item : items)
        list.insert(&item);

    struct Case { int index; CListObject* expected; };
    const Case cases[] = {
        {-1, nullptr}, {0, &items[0]}, {3, &items[3]}, {4, &items[4]},   // 4 > 7/2 walks from the tail
        {6, &items[6]}, {7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(list.at(c.index), c.expected);
        // A seek outside the list returns false and also clears the cursor, as the check on
        // current shows.
        EXPECT_EQ(list.seek(c.index), c.expected != nullptr);
        EXPECT_EQ(list.current(), c.expected);
    }

    EXPECT_FALSE(list.seek(7));
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_FALSE(list.next());
    EXPECT_FALSE(list.previous());

    ASSERT_TRUE(list.seek(6));
    EXPECT_FALSE(list.next());               // stays on the last element
    EXPECT_EQ(list.current(), &items[6]);
    EXPECT_TRUE(list.previous());
    EXPECT_EQ(list.current(), &items[5]);
    ASSERT_TRUE(list.seek(0));
    EXPECT_FALSE(list.previous());
    EXPECT_EQ(list.current(), &items[0]);

    int visited = 0;
    list.seek(0);
    // The loop counts because next refuses to leave the last element: waiting for current to
    // become null would never end.
    for (int i = 0; i < list.count(); i++, list.next()) {
        EXPECT_EQ(list.current(), &items[i]);
        visited++;
    }
    EXPECT_EQ(visited, 7);
}

TEST(ObjectList, RemoveMovesCursorAndKeepsLinks)
{
    Item a(1), b(2), c(3), stranger(4);
    ObjectList list;
    list.insert(&a);
    list.insert(&b);
    list.insert(&c);

    EXPECT_FALSE(list.remove(nullptr));
    EXPECT_FALSE(list.remove(&stranger));
    EXPECT_EQ(list.count(), 3);

    list.seek(1);
    EXPECT_TRUE(list.remove(&b));            // cursor on b moves to c
    EXPECT_EQ(list.current(), &c);
    expectConsistent(list);

    // The cursor has been on c since b was removed. With nothing after c it becomes null and does
    // not fall back to a.
    EXPECT_TRUE(list.remove(&c));            // the last element: cursor becomes null
    EXPECT_EQ(list.current(), nullptr);
    EXPECT_EQ(list.tail(), &a);
    expectConsistent(list);

    EXPECT_FALSE(list.remove(&c));           // already gone
    EXPECT_TRUE(list.remove(&a));
    expectConsistent(list);
    EXPECT_EQ(list.count(), 0);

    // Removing while visiting: the idiom relies on the cursor moving on.
    std::vector<Item> many(6);
    for (Item& item : many)
        list.insert(&item);
    list.seek(0);
    // The count is taken beforehand because it shrinks in the loop. Step 0 removes many[0] and
    // leaves the cursor on many[1]; step 1 moves on to many[2]; step 2 removes that. Calling next
    // after a removal as well would skip an element.
    int n = list.count();
    for (int i = 0; i < n; i++) {
        CListObject* at = list.current();
        if (i % 2 == 0)
            list.remove(at);
        else
            list.next();
    }
    EXPECT_EQ(walk(list), (std::vector<CListObject*>{&many[1], &many[3], &many[5]}));
    expectConsistent(list);
}

TEST(ObjectList, TwoListsWithDifferentSlotsShareObjects)
{
    Item a, b, c;
    ObjectList all, some;
    // Each slot is a separate pair of links in the object, so this list can chain a and c in its
    // own order without disturbing the other. It is chosen before the first insert.
    some.setLinkSlot(1);
    all.insert(&a);
    all.insert(&b);
    all.insert(&c);
    some.insert(&c);
    some.insert(&a);

    EXPECT_TRUE(some.remove(&c));
    EXPECT_EQ(walk(all), (std::vector<CListObject*>{&a, &b, &c}));
    EXPECT_EQ(walk(some), (std::vector<CListObject*>{&a}));
    expectConsistent(all);
    expectConsistent(some);
    EXPECT_TRUE(all.contains(&c));
    EXPECT_FALSE(some.contains(&c));
}

TEST(ObjectList, SortBufferGrowsAndShrinks)
{
    ObjectList list;
    list.sort();                             // empty: nothing, no buffer
    EXPECT_EQ(list.sortCapacity(), 0);

    Item single;
    list.insert(&single);
    list.sort();
    EXPECT_EQ(list.head(), &single);
    EXPECT_EQ(list.nextOf(&single), nullptr);
    EXPECT_EQ(list.previousOf(&single), nullptr);
    // The buffer gets room for the count and 512 more: 1 gives 513, 600 gives 1112, and after the
    // removals down to 100 the next sort cuts it to 612.
    EXPECT_EQ(list.sortCapacity(), 513);
    list.remove(&single);

    std::vector<Item> items(600);
    for (Item& item : items)
        list.insert(&item);
    list.sort();
    EXPECT_EQ(list.sortCapacity(), 1112);
    list.sort();                             // same size: buffer kept
    EXPECT_EQ(list.sortCapacity(), 1112);

    while (list.count() > 100)
        list.remove(list.at(0));
    list.sort();
    EXPECT_EQ(list.sortCapacity(), 612);
}

TEST(ObjectList, SortOrdersAnyInput)
{
    struct Case { const char* name; std::vector<int> values; };
    std::vector<Case> cases = {
        {"two", {2, 1}},
        {"five", {5, 4, 3, 2, 1}},
        {"six reversed", {6, 5, 4, 3, 2, 1}},
        {"all equal", std::vector<int>(40, 7)},
        {"sorted", {}},
        {"reversed", {}},
        {"random", {}},
        {"few distinct", {}},
    };
    for (int i = 0; i < 1000; i++) {
        // The loops fill the cases by index, so the four empty entries above must keep their
        // places: sorted, reversed, random, few distinct.
        cases[4].values.push_back(i);
        cases[5].values.push_back(1000 - i);
    }
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; i++) {
        cases[6].values.push_back(static_cast<int>(rng() % 100000) - 50000);
        cases[7].values.push_back(static_cast<int>(rng() % 3));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list holds plain pointers; with each object allocated on its own, growth of this
        // vector does not move it.
        std::vector<std::unique_ptr<ByValue>> owned;
        ObjectList list;
        for (int v : c.values) {
            owned.push_back(std::make_unique<ByValue>(v));
            list.insert(owned.back().get());
        }
        list.sort();
        expectConsistent(list);
        std::vector<int> got;
        for (CListObject* o : walk(list))
            got.push_back(static_cast<ByValue*>(o)->value);
        std::vector<int> want = c.values;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST(ObjectList, SortedOrderUntilTheListChanges)
{
    std::vector<std::unique_ptr<ByValue>> owned;
    ObjectList list;
    EXPECT_EQ(list.sortedOrder(), nullptr);
    for (int v : {5, 3, 9, 1, 7, 3}) {
        owned.push_back(std::make_unique<ByValue>(v));
        list.insert(owned.back().get());
    }
    EXPECT_EQ(list.sortedOrder(), nullptr);
    list.sort();
    // Compares the array from the last sort with the links, element by element; it has count()
    // entries.
    auto expectOrderIsTheList = [&] {
        CListObject* const* order = list.sortedOrder();
        ASSERT_NE(order, nullptr);
        const std::vector<CListObject*> linked = walk(list);
        ASSERT_EQ(std::vector<CListObject*>(order, order + list.count()), linked);
    };
    expectOrderIsTheList();

    // The values change between sorts (distances from a moving camera): the next sort
    // starts from the order it left and still orders everything.
    static_cast<ByValue*>(list.head())->value = 100;
    // The first sort left 1 3 3 5 7 9. Its ends now read 100 and -100, so the next sort has to
    // carry each across the whole list. A plain assignment tells the list nothing: the caller must
    // sort again.
    static_cast<ByValue*>(list.tail())->value = -100;
    list.sort();
    expectConsistent(list);
    expectOrderIsTheList();
    EXPECT_EQ(static_cast<ByValue*>(list.head())->value, -100);
    EXPECT_EQ(static_cast<ByValue*>(list.tail())->value, 100);

    // Inserting or removing ends it; the next sort walks the links again.
    ByValue extra(4);
    list.insert(&extra);
    EXPECT_EQ(list.sortedOrder(), nullptr);
    list.sort();
    expectOrderIsTheList();
    EXPECT_EQ(list.count(), 7);
    list.remove(&extra);
    EXPECT_EQ(list.sortedOrder(), nullptr);
    list.sort();
    expectConsistent(list);
    expectOrderIsTheList();
}
