/*
 * Checks the dynamic array's capacity growth, the element order after inserts and removals, and
 * that a copy has storage of its own.
 */
#include "utilities/array.h"

#include <gtest/gtest.h>

TEST(Array, GrowsToEightThenDoubles) {
    Array<int> a;
    EXPECT_EQ(a.getCapacity(), 0u);
    const struct { unsigned int count, capacity; } steps[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}};
    unsigned int added = 0;
    for (const auto &s : steps) {
        while (added < s.count) a.add(int(added++));
        EXPECT_EQ(a.getCount(), s.count);
        EXPECT_EQ(a.getCapacity(), s.capacity) << "after " << s.count << " insertions";
    }
    for (unsigned int i = 0; i < added; i++) EXPECT_EQ(a[i], int(i));
}

TEST(Array, InsertRemoveKeepOrder) {
    Array<int> a;
    for (int i = 0; i < 5; i++) a.add(i);
    a.insert(0, 10);
    // Index 6 equals the count here, so this insert appends.
    a.insert(6, 11);
    a.insert(3, 12);
    a.remove(1);
    // The last element fills the hole instead of the rest shifting down: 10 1 12 2 3 4 11 becomes
    // 11 1 12 2 3 4.
    a.fastRemove(0);
    const int want[] = {11, 1, 12, 2, 3, 4};
    ASSERT_EQ(a.getCount(), 6u);
    for (unsigned int i = 0; i < 6; i++) EXPECT_EQ(a[i], want[i]);
    a.remove(6);  // past the end: ignored
    EXPECT_EQ(a.getCount(), 6u);
}

TEST(Array, CopyIsIndependent) {
    Array<int> a;
    a.add(1);
    Array<int> b = a;
    b[0] = 2;
    b.add(3);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a.getCount(), 1u);
    EXPECT_EQ(b.getCount(), 2u);
    a.reset();
    EXPECT_EQ(a.getCapacity(), 0u);
}
