/*
 * Checks XBuffer, a byte block that the buffer owns, through its public data, size and capacity
 * fields. Assign copies the bytes and sets both size and capacity to the count. Alloc resizes to
 * exactly the count asked and keeps the bytes the old and new blocks share; it resets size to zero
 * unless the capacity is unchanged, and Alloc(0) frees the block. Negative or too large counts are
 * refused without touching the buffer. A move hands the block over and leaves the source empty.
 */
#include "common/buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

TEST(XBuffer, AssignCopiesAndSetsSize) {
    XBuffer b;
    ASSERT_TRUE(b.Assign("hello", 5));
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.size, 5);
    EXPECT_EQ(b.capacity, 5);
    EXPECT_EQ(memcmp(b.data, "hello", 5), 0);
}

TEST(XBuffer, AllocZeroFreesTheBlock) {
    XBuffer b;
    ASSERT_TRUE(b.Assign("hello", 5));
    ASSERT_TRUE(b.Alloc(0));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.size, 0);
}

TEST(XBuffer, AllocOfTheCurrentCapacityKeepsContentsAndSize) {
    XBuffer b;
    ASSERT_TRUE(b.Assign("hello", 5));
    uint8_t* block = b.data;
    ASSERT_TRUE(b.Alloc(5));
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.size, 5);
    EXPECT_EQ(b.capacity, 5);
    EXPECT_EQ(memcmp(b.data, "hello", 5), 0);
}

// Going from capacity 5 to 3 keeps "hel". Growing to 100 keeps those same 3 bytes, and size stays
// 0 both times.
TEST(XBuffer, AllocOfAnotherSizeKeepsTheCommonPrefixAndEmptiesTheUsedSize) {
    XBuffer b;
    ASSERT_TRUE(b.Assign("hello", 5));
    ASSERT_TRUE(b.Alloc(3));
    EXPECT_EQ(b.capacity, 3);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(memcmp(b.data, "hel", 3), 0);
    ASSERT_TRUE(b.Alloc(100));   // exactly what was asked, no growth factor
    EXPECT_EQ(b.capacity, 100);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(memcmp(b.data, "hel", 3), 0);
}

TEST(XBuffer, RefusedAllocationLeavesTheBufferAsItWas) {
    XBuffer b;
    ASSERT_TRUE(b.Assign("hello", 5));
    uint8_t* block = b.data;
    // Both -1 and INT64_MAX must fail for Alloc and for Assign alike. The block pointer, size,
    // capacity and bytes must stay those of "hello".
    for (int64_t n : {int64_t{-1}, INT64_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(b.Alloc(n));
        EXPECT_FALSE(b.Assign("x", n));
        EXPECT_EQ(b.data, block);
        EXPECT_EQ(b.size, 5);
        EXPECT_EQ(b.capacity, 5);
        EXPECT_EQ(memcmp(b.data, "hello", 5), 0);
    }
}

TEST(XBuffer, AssignRejectsANullSourceWithBytes) {
    XBuffer b;
    EXPECT_FALSE(b.Assign(nullptr, 4));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_TRUE(b.Assign(nullptr, 0));
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.size, 0);
}

TEST(XBuffer, MoveHandsTheBlockOver) {
    XBuffer a;
    ASSERT_TRUE(a.Assign("abc", 3));
    uint8_t* block = a.data;
    XBuffer b(std::move(a));
    EXPECT_EQ(b.data, block);
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.capacity, 0);

    XBuffer c;
    ASSERT_TRUE(c.Assign("zz", 2));
    c = std::move(b);
    EXPECT_EQ(c.data, block);
    EXPECT_EQ(c.capacity, 3);
    EXPECT_EQ(b.data, nullptr);
}

}  // namespace
