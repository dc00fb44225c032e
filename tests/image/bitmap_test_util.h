// Small helpers for pixel tests: bitmaps made from pixel lists, pixel access in memory order,
// and comparisons that save both pictures as PNG files when they fail.
//
// Pixel values in tests are written as they lie in memory, read as a little-endian number:
// 0xAARRGGBB (blue in the low byte). GetPixel's 0xAABBGGRR colour layout is only used where a
// test is about GetPixel or a colour argument.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "tests/support/png_dump.h"

inline uint32_t PixelAt(const XBitmap& b, int x, int y)
{
    const uint8_t* p = b.pixels + int64_t(y) * b.stride + int64_t(x) * b.bytesPerPixel;
    uint32_t v = 0;
    memcpy(&v, p, size_t(b.bytesPerPixel < 4 ? b.bytesPerPixel : 4));
    return v;
}

inline void PutPixel(XBitmap& b, int x, int y, uint32_t v)
{
    uint8_t* p = b.pixels + int64_t(y) * b.stride + int64_t(x) * b.bytesPerPixel;
    memcpy(p, &v, size_t(b.bytesPerPixel < 4 ? b.bytesPerPixel : 4));
}

// A bitmap of the given kind (default: heap, not cleared) filled row by row from pixels
// (memory order, see above); missing values are 0.
inline void MakeBitmap(XBitmap& b, int width, int height, int bitsPerPixel,
                       const std::vector<uint32_t>& pixels = {},
                       int kind = XBITMAP_ALLOC_HEAP_ZERO)
{
    XBitmapAllocInfo request;
    request.kind = kind;
    ASSERT_TRUE(b.CreateEx(width, height, bitsPerPixel, request))
        << std::hex << b.errorCode;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            PutPixel(b, x, y, i < pixels.size() ? pixels[i] : 0);
        }
}

// Every pixel of a bitmap, row by row (memory order values).
inline std::vector<uint32_t> PixelsOf(const XBitmap& b)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            out.push_back(PixelAt(b, x, y));
    return out;
}

// Compares all pixels with expected; on a mismatch lists the first few differences and writes
// <name>-actual.png (and <name>-expected.png) into the test artifacts folder.
inline ::testing::AssertionResult PixelsEqual(const XBitmap& actual,
                                              const std::vector<uint32_t>& expected,
                                              const wchar_t* name)
{
    if (expected.size() != size_t(actual.width) * actual.height)
        return ::testing::AssertionFailure() << "size mismatch: " << actual.width << "x"
                                             << actual.height << " vs " << expected.size();
    std::string diffs;
    int count = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const uint32_t a = PixelAt(actual, x, y), e = expected[size_t(y) * actual.width + x];
            if (a != e && ++count <= 8) {
                char line[96];
                snprintf(line, sizeof line, "\n  (%d,%d): actual %08X expected %08X", x, y, a, e);
                diffs += line;
            }
        }
    if (count == 0)
        return ::testing::AssertionSuccess();
    std::wstring base(name);
    WritePng(TestArtifactPath((base + L"-actual.png").c_str()), actual.pixels, actual.width,
             actual.height, actual.stride, actual.bitsPerPixel);
    XBitmap e;
    XBitmapAllocInfo request;
    request.kind = XBITMAP_ALLOC_HEAP_ZERO;
    if (e.CreateEx(actual.width, actual.height, actual.bitsPerPixel, request)) {
        for (int y = 0; y < actual.height; ++y)
            for (int x = 0; x < actual.width; ++x)
                PutPixel(e, x, y, expected[size_t(y) * actual.width + x]);
        WritePng(TestArtifactPath((base + L"-expected.png").c_str()), e.pixels, e.width, e.height,
                 e.stride, e.bitsPerPixel);
    }
    return ::testing::AssertionFailure() << count << " pixels differ" << diffs;
}
