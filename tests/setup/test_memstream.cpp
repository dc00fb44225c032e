// The memory write stream, the large-piece file routines and the blur mask.
#include <gtest/gtest.h>

#include <windows.h>

#include "setup/memstream.h"
#include "tests/setup/fixtures.h"
#include "tests/support/test_files.h"

namespace {

bool AllZero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

TEST(SetupMemoryWriteStream, Growth)
{
    XMemoryWriteStream empty;
    EXPECT_TRUE(empty.Write("", 0));   // nothing to place: no block yet
    EXPECT_EQ(empty.capacity, 0u);

    struct Case {
        size_t write;
        uint64_t capacity;
    };
    const Case cases[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {5000, 8192}, {70000, 131072}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        XMemoryWriteStream s;
        const Bytes data(c.write, 0xAB);
        ASSERT_TRUE(s.Write(data.data(), int64_t(data.size())));
        EXPECT_EQ(s.capacity, c.capacity);
        EXPECT_EQ(s.size, c.write);
        EXPECT_EQ(s.GetPosition(), int64_t(c.write));
        EXPECT_TRUE(s.ownsData);
        EXPECT_TRUE(AllZero(s.data + c.write, size_t(s.capacity - c.write)));
    }
}

TEST(SetupMemoryWriteStream, SeekingPastTheEnd)
{
    XMemoryWriteStream s;
    EXPECT_EQ(s.Seek(10), 10);
    ASSERT_TRUE(s.Write("x", 1));
    EXPECT_EQ(s.size, 11u);
    EXPECT_TRUE(AllZero(s.data, 10));
    EXPECT_EQ(s.data[10], 'x');
    EXPECT_EQ(s.Seek(-5), 0);
    EXPECT_EQ(s.GetPosition(), 11);
    // Past the capacity: the block grows, the gap reads as zeros.
    EXPECT_EQ(s.Seek(10000), 10000);
    ASSERT_TRUE(s.Write("abcde", 5));
    EXPECT_EQ(s.size, 10005u);
    EXPECT_EQ(s.capacity, 16384u);
    EXPECT_TRUE(AllZero(s.data + 11, 10000 - 11));
    EXPECT_EQ(memcmp(s.data + 10000, "abcde", 5), 0);
    // Back inside: an overwrite does not move the size.
    EXPECT_EQ(s.Seek(2), 2);
    ASSERT_TRUE(s.Write("yz", 2));
    EXPECT_EQ(s.size, 10005u);
    EXPECT_EQ(s.data[3], 'z');
    // A position far beyond the cap is refused.
    EXPECT_EQ(s.Seek(INT64_MAX), INT64_MAX);
    EXPECT_FALSE(s.Write("abcdef", 6));
    EXPECT_EQ(s.size, 10005u);
}

TEST(SetupMemoryWriteStream, TheCapStopsGrowth)
{
    XMemoryWriteStream s;
    EXPECT_EQ(s.sizeCap, 104857600u);
    ASSERT_TRUE(s.Write("keep", 4));
    // More than 100 MiB in one write: refused before any allocation.
    EXPECT_FALSE(s.Write(s.data, 104857601));
    EXPECT_EQ(s.size, 4u);
    EXPECT_EQ(s.capacity, 4096u);
    EXPECT_EQ(memcmp(s.data, "keep", 4), 0);

    // A small cap: doubling from 4096 may not pass it.
    XMemoryWriteStream small;
    small.sizeCap = 10000;
    const Bytes data(9000, 1);
    ASSERT_TRUE(small.Write(data.data(), 5000));
    EXPECT_EQ(small.capacity, 8192u);
    EXPECT_FALSE(small.Write(data.data(), 4000));
    EXPECT_EQ(small.size, 5000u);
    EXPECT_EQ(small.GetPosition(), 5000);
    // The first block is not held to the cap.
    XMemoryWriteStream tiny;
    tiny.sizeCap = 100;
    EXPECT_TRUE(tiny.Write(data.data(), 200));
    EXPECT_FALSE(tiny.Write(data.data(), 4000));
}

TEST(SetupFileRoutines, ReadAndWriteInPieces)
{
    TestTempDir dir;
    const Bytes data = SampleRandom(100000, 7);
    const std::wstring path = dir.Path(L"data.bin");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteFileAll(file, data.data(), int64_t(data.size())));
    CloseHandle(file);
    file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    Bytes back(data.size() + 50);
    int64_t read = 0;
    EXPECT_TRUE(ReadFileAll(file, back.data(), int64_t(back.size()), &read));
    EXPECT_EQ(read, int64_t(data.size()));   // a short piece ends the loop with true
    back.resize(data.size());
    EXPECT_EQ(back, data);
    // Writing through a handle opened for reading fails.
    EXPECT_FALSE(WriteFileAll(file, data.data(), 10));
    CloseHandle(file);
    int64_t none = 0;
    EXPECT_FALSE(ReadFileAll(INVALID_HANDLE_VALUE, back.data(), 10, &none));
}

TEST(SetupAlphaMask, Resize)
{
    AlphaMask mask;
    EXPECT_FALSE(mask.Resize(0, 5));
    EXPECT_EQ(mask.data, nullptr);
    ASSERT_TRUE(mask.Resize(30, 20));
    EXPECT_EQ(mask.width, 30);
    EXPECT_EQ(mask.height, 20);
    EXPECT_EQ(mask.extent[0], -1);
    mask.extent[0] = 4;
    EXPECT_FALSE(mask.Resize(5, 0));   // changes nothing
    EXPECT_EQ(mask.width, 30);
    EXPECT_EQ(mask.extent[0], 4);
    EXPECT_FALSE(mask.Resize(100000, 100000));   // beyond a signed 32-bit product: freed
    EXPECT_EQ(mask.data, nullptr);
    EXPECT_EQ(mask.width, 0);
    EXPECT_EQ(mask.extent[1], -1);
}

}  // namespace
