/*
 * Checks the COM task allocator at its edges: blocks of zero bytes, freeing null, and growing a
 * block.
 */
#include <objbase.h>

#include <gtest/gtest.h>

namespace {

TEST(TaskAllocatorTest, ZeroBytesStillGiveDistinctBlocks) {
    void* first = CoTaskMemAlloc(0);
    void* second = CoTaskMemAlloc(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    CoTaskMemFree(first);
    CoTaskMemFree(second);
    CoTaskMemFree(nullptr);
}

TEST(TaskAllocatorTest, ReallocKeepsTheContent) {
    auto* bytes = static_cast<BYTE*>(CoTaskMemAlloc(2));
    ASSERT_NE(bytes, nullptr);
    bytes[0] = 7;
    bytes[1] = 9;
    // The block may move, so the result replaces the old pointer, which must not be used again.
    bytes = static_cast<BYTE*>(CoTaskMemRealloc(bytes, 4096));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 9);
    CoTaskMemFree(bytes);
}

}  // namespace
