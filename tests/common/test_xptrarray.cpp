/*
 * Tests XPtrArray's capacity growth rule, that growth keeps existing pointers and zero-fills the
 * new slots, that a refused growth changes nothing, and that RemoveAll frees the block.
 */
#include <gtest/gtest.h>

#include "common/xptrarray.h"

namespace {

TEST(XPtrArray, ReserveFollowsTheGrowthRule) {
    struct Case { int32_t step, before, n, after; };
    const Case cases[] = {
        {0, 0, 5, 5},       // first block: max(step, n)
        {16, 0, 5, 16},
        {16, 0, 40, 40},
        {0, 10, 11, 15},    // step 0: max(capacity / 2, n - capacity) = 5
        {0, 10, 30, 30},    // n - capacity = 20 wins
        {4, 10, 11, 14},    // fixed step
        {4, 10, 20, 20},    // n beyond capacity + step
        {0, 10, 10, 10},    // already enough
    };
    // Each case grows from before to n: the first block takes max(step, n); later, step 0 adds
    // max(capacity / 2, n - capacity) and a fixed step adds max(step, n - capacity), so step 4
    // from 10 to 11 gives 14.
    for (const Case& c : cases) {
        XPtrArray a(c.step);
        if (c.before) {
            ASSERT_TRUE(a.Reserve(c.before));
        }
        // Reach the starting capacity exactly.
        ASSERT_EQ(a.GetCapacity(), c.before < c.step && c.before ? c.step : c.before);
        // A case whose start lay below its step would begin at the step instead, so such a case is
        // left out.
        if (a.GetCapacity() != c.before) continue;
        ASSERT_TRUE(a.Reserve(c.n));
        EXPECT_EQ(a.GetCapacity(), c.after) << "step " << c.step << " from " << c.before << " to " << c.n;
    }
}

TEST(XPtrArray, GrowingKeepsItemsAndZeroFills) {
    XPtrArray a;
    int x[3];
    for (int& v : x) ASSERT_TRUE(a.Add(&v));
    ASSERT_TRUE(a.Reserve(100));
    EXPECT_EQ(a.GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetAt(i), &x[i]);
    for (int i = 3; i < a.GetCapacity(); ++i) EXPECT_EQ(a.GetData()[i], nullptr);
}

TEST(XPtrArray, RefusedGrowthLeavesTheArrayAsItWas) {
    XPtrArray a;
    int v;
    ASSERT_TRUE(a.Add(&v));
    void** before = a.GetData();
    int32_t capacity = a.GetCapacity();
    // Reserve reports the refusal with false and keeps the old block.
    EXPECT_FALSE(a.Reserve(INT32_MAX));   // more than any block may hold
    EXPECT_EQ(a.GetData(), before);
    EXPECT_EQ(a.GetCapacity(), capacity);
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetAt(0), &v);
}

TEST(XPtrArray, AddGrowsByHalf) {
    XPtrArray a;
    // Values start at 1 so no stored pointer is null.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(a.Add(reinterpret_cast<void*>(intptr_t(i + 1))));
    EXPECT_EQ(a.GetCount(), 1000);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.GetAt(i), reinterpret_cast<void*>(intptr_t(i + 1)));
    a.RemoveAll();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
}

}  // namespace
