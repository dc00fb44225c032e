// Scaling: the clipping of scaled copies, bilinear resampling (values from the formulas in
// single precision, evaluated in the order written), the worker split, the stretch and frame
// helpers and the 2x enlargement.
#include <gtest/gtest.h>

#include <vector>

#include "image/draw.h"
#include "image/scale.h"
#include "tests/image/pool_test_util.h"
#include "tests/image/bitmap_test_util.h"

namespace {

std::vector<int> Clipped(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    return {dx, dy, dw, dh, sx, sy, sw, sh};
}

std::vector<uint32_t> Repeat(uint32_t v, size_t n) { return std::vector<uint32_t>(n, v); }

// Pixels of varied values for comparisons between two ways of scaling.
void MakeVaried(XBitmap& b, int w, int h, int bpp)
{
    std::vector<uint32_t> px;
    uint32_t v = 0x12345678;
    for (int i = 0; i < w * h; ++i) {
        v = v * 1664525u + 1013904223u;
        px.push_back(bpp == 32 ? v : v & 0xFFFFFF);
    }
    MakeBitmap(b, w, h, bpp, px);
}

}  // namespace

TEST(ClipScaledRect, Cases)
{
    XBitmap src;
    MakeBitmap(src, 100, 100, 32);
    struct Case {
        int dx, dy, dw, dh, sx, sy, sw, sh;
        bool ok;
        std::vector<int> after;
    } cases[] = {
        // fx = 0.5: the destination becomes (0, 0, 100, 100) and the source (25, 0, 50, 50).
        {-50, 0, 200, 200, 0, 0, -1, -1, true, Clipped(0, 0, 100, 100, 25, 0, 50, 50)},
        {10, 20, 50, 40, 0, 0, -1, -1, true, Clipped(10, 20, 50, 40, 0, 0, 100, 100)},
        // A source block past the source's edge moves the destination edge by what was cut.
        {0, 0, 100, 100, 50, 0, 100, 100, true, Clipped(0, 0, 50, 100, 50, 0, 50, 100)},
        // Wholly beside the destination: values written back, false.
        {150, 0, 40, 40, 0, 0, -1, -1, false, Clipped(100, 0, 0, 40, 0, 0, 0, 100)},
    };
    for (const Case& c : cases) {
        int dx = c.dx, dy = c.dy, dw = c.dw, dh = c.dh, sx = c.sx, sy = c.sy, sw = c.sw, sh = c.sh;
        EXPECT_EQ(XBitmap::ClipScaledRect(&src, 100, 100, dx, dy, dw, dh, sx, sy, sw, sh), c.ok)
            << c.dx << "," << c.dy;
        EXPECT_EQ(Clipped(dx, dy, dw, dh, sx, sy, sw, sh), c.after) << c.dx << "," << c.dy;
    }
    int dx = 0, dy = 0, dw = 0, dh = 5, sx = 0, sy = 0, sw = -1, sh = -1;
    EXPECT_FALSE(XBitmap::ClipScaledRect(&src, 100, 100, dx, dy, dw, dh, sx, sy, sw, sh));
    EXPECT_EQ(sw, -1);   // refused before anything was computed
}

TEST(ScaleBilinear, TwoByTwoToThreeByThree)
{
    XBitmap src, dst;
    MakeBitmap(src, 2, 2, 32, {0xFF000000, 0xFF000064, 0xFF0000C8, 0xFF000032});
    MakeBitmap(dst, 3, 3, 32);
    ASSERT_TRUE(ScaleBitmapRect(&src, &dst, 0, 0, 3, 3, 0, 0, 2, 2));
    // Steps of 0.5: (0 + 100) / 2 = 50; the centre (0 + 100 + 200 + 50) / 4 = 87.5 -> 87.
    EXPECT_TRUE(PixelsEqual(dst, {0xFF000000, 0xFF000032, 0xFF000064,
                                  0xFF000064, 0xFF000057, 0xFF00004B,
                                  0xFF0000C8, 0xFF00007D, 0xFF000032}, L"scale-2-3"));
}

TEST(ScaleBilinear, DownscaleAllChannels)
{
    XBitmap src, dst;
    MakeBitmap(src, 4, 3, 32, {0xFF102030, 0x80405060, 0x00FF0000, 0xFF0000FF,
                               0x40302010, 0xFFFFFFFF, 0x20806040, 0xC0102030,
                               0xFF000000, 0x10203040, 0xFFF0E0D0, 0x80808080});
    MakeBitmap(dst, 3, 2, 32);
    ASSERT_TRUE(ScaleBitmapRect(&src, &dst, 0, 0, 3, 2, 0, 0, 4, 3));
    EXPECT_TRUE(PixelsEqual(dst, {0xFF102030, 0x409F2830, 0xFF0000FF,
                                  0xFF000000, 0x87888888, 0x80808080}, L"scale-down"));
}

TEST(ScaleBilinear, TwentyFourBits)
{
    XBitmap src, dst;
    MakeBitmap(src, 3, 2, 24, {0x102030, 0x405060, 0xFF0000, 0x0000FF, 0xFFFFFF, 0x806040});
    MakeBitmap(dst, 5, 3, 24);
    ASSERT_TRUE(ScaleBitmapRect(&src, &dst, 0, 0, 5, 3, 0, 0, 3, 2));
    EXPECT_TRUE(PixelsEqual(dst, {0x102030, 0x283848, 0x405060, 0x9F2830, 0xFF0000,
                                  0x081097, 0x535BA3, 0x9FA7AF, 0xAF6B67, 0xBF3020,
                                  0x0000FF, 0x7F7FFF, 0xFFFFFF, 0xBFAF9F, 0x806040},
                            L"scale-24"));
}

TEST(ScaleBilinear, BlocksInsideBiggerBitmaps)
{
    std::vector<uint32_t> px;
    for (uint32_t i = 0; i < 16; ++i)
        px.push_back(0x01010101u * i);
    XBitmap src, dst;
    MakeBitmap(src, 4, 4, 32, px);
    MakeBitmap(dst, 5, 4, 32, Repeat(0xEEEEEEEE, 20));
    ASSERT_TRUE(ScaleBitmapRect(&src, &dst, 1, 1, 3, 2, 1, 1, 2, 2));
    const uint32_t E = 0xEEEEEEEE;
    EXPECT_TRUE(PixelsEqual(dst, {E, E, E, E, E,
                                  E, 0x05050505, 0x05050505, 0x06060606, E,
                                  E, 0x09090909, 0x09090909, 0x0A0A0A0A, E,
                                  E, E, E, E, E}, L"scale-block"));
}

TEST(ScaleBilinear, EqualSizeIsAnExactCopyAndOneColumnTakesTheFirst)
{
    XBitmap src, same;
    MakeVaried(src, 7, 5, 32);
    MakeBitmap(same, 7, 5, 32);
    ASSERT_TRUE(ScaleBitmapBilinearParallel(4, &src, &same, 0, 0, 7, 5, 0, 0, 7, 5));
    EXPECT_TRUE(PixelsEqual(same, PixelsOf(src), L"scale-same"));

    XBitmap column;
    MakeBitmap(column, 1, 5, 32);
    ASSERT_TRUE(ScaleBitmapBilinearParallel(4, &src, &column, 0, 0, 1, 5, 2, 0, 3, 5));
    std::vector<uint32_t> want;
    for (int y = 0; y < 5; ++y)
        want.push_back(PixelAt(src, 2, y));
    EXPECT_TRUE(PixelsEqual(column, want, L"scale-one-column"));
}

// The right neighbour of the last source column used to be read from behind the row; in a
// 24-bit caller-memory bitmap whose last row ends at an inaccessible page that read faulted.
TEST(ScaleBilinear, SamplesStayInsideTheSource)
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    auto* block = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_NOACCESS, &old));
    // 2 x 2 pixels of 24 bits: rows of 8 bytes (6 used, 2 padding), ending at the guard page.
    uint8_t* pixels = block + page - 16;
    const uint8_t rows[16] = {0, 0, 0, 100, 100, 100, 0xFF, 0xFF,
                              200, 200, 200, 50, 50, 50, 0xFF, 0xFF};
    memcpy(pixels, rows, 16);
    {
        XBitmapAllocInfo request;
        request.kind = XBITMAP_ALLOC_EXTERNAL;
        request.externalPixels = pixels;
        XBitmap src, dst;
        ASSERT_TRUE(src.CreateEx(2, 2, 24, request));
        MakeBitmap(dst, 3, 3, 24);
        ASSERT_TRUE(ScaleBitmapRect(&src, &dst, 0, 0, 3, 3, 0, 0, 2, 2));
        EXPECT_TRUE(PixelsEqual(dst, {0x000000, 0x323232, 0x646464,
                                      0x646464, 0x575757, 0x4B4B4B,
                                      0xC8C8C8, 0x7D7D7D, 0x323232}, L"scale-guard"));
        XBitmap parallel;
        MakeBitmap(parallel, 3, 40, 24);
        EXPECT_TRUE(ScaleBitmapBilinearParallel(4, &src, &parallel, 0, 0, 3, 40, 0, 0, 2, 2));
    }
    VirtualFree(block, 0, MEM_RELEASE);
}

TEST(ScaleBilinear, RefusedArguments)
{
    XBitmap s32, d32, d24, s64, d64;
    MakeBitmap(s32, 4, 4, 32);
    MakeBitmap(d32, 4, 4, 32);
    MakeBitmap(d24, 4, 4, 24);
    MakeBitmap(s64, 4, 4, 64);
    MakeBitmap(d64, 4, 4, 64);
    EXPECT_FALSE(ScaleBitmapRect(&s32, &d32, 0, 0, 0, 4, 0, 0, 4, 4));    // no width
    EXPECT_FALSE(ScaleBitmapRect(&s32, &d24, 0, 0, 4, 4, 0, 0, 4, 4));    // depths differ
    EXPECT_FALSE(ScaleBitmapRect(&s64, &d64, 0, 0, 4, 4, 0, 0, 4, 4));    // not 24 or 32
    EXPECT_FALSE(ScaleBitmapRect(&s32, &d32, 1, 0, 4, 4, 0, 0, 4, 4));    // leaves dst
    EXPECT_FALSE(ScaleBitmapRect(&s32, &d32, 0, 0, 4, 4, -1, 0, 4, 4));   // before the source
    EXPECT_FALSE(ScaleBitmapBilinearParallel(4, &s32, &d32, 0, -1, 4, 4, 0, 0, 4, 4));
}

TEST(ScaleWorkers, RowSplit)
{
    struct Case {
        int count, rows;
        std::vector<int> sizes;
    } cases[] = {
        {4, 31, {31}},            // fewer than 32 rows stay on one thread
        {4, 32, {8, 8, 8, 8}},
        {4, 33, {8, 8, 8, 9}},
        {2, 32, {16, 16}},
        {1, 500, {500}},
        {0, 500, {500}},
        {12, 100, {12, 12, 12, 12, 12, 12, 12, 16}},   // never more than 8
    };
    for (const Case& c : cases) {
        XRowSpan spans[XSCALE_MAX_WORKERS];
        const int n = SplitScaleRows(c.count, c.rows, spans);
        std::vector<int> sizes;
        int next = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(spans[i].first, next);
            next = spans[i].last;
            sizes.push_back(spans[i].last - spans[i].first);
        }
        EXPECT_EQ(next, c.rows);
        EXPECT_EQ(sizes, c.sizes) << c.count << " workers, " << c.rows << " rows";
    }
}

// The worker pool gives the calling thread's rows, for shrinking and enlarging factors at both
// depths (destination blocks above the pool's threshold, split into 8 blocks; the source block
// starts inside a bigger source).
TEST(ScaleWorkers, ThreadsGiveTheSameRowsAsTheCallingThread)
{
    LowPoolThreshold low;
    const int dw = 240, dh = 180;
    static_assert(240 * 180 >= kTestPoolPixels);
    // Source block sizes: 1/2, 2/3, about 0.9, 1 (an exact copy), 3/2, 2 and 5.
    const int sizes[][2] = {{2 * dw, 2 * dh}, {dw * 3 / 2, dh * 3 / 2}, {dw * 10 / 9, dh * 10 / 9},
                            {dw, dh}, {dw * 2 / 3, dh * 2 / 3}, {dw / 2, dh / 2}, {dw / 5, dh / 5}};
    for (int bpp : {24, 32}) {
        XBitmap src;
        MakeVaried(src, 2 * dw + 9, 2 * dh + 7, bpp);
        for (const auto& size : sizes) {
            XBitmap serial, parallel;
            MakeBitmap(serial, dw + 3, dh + 2, bpp);
            MakeBitmap(parallel, dw + 3, dh + 2, bpp);
            ASSERT_TRUE(ScaleBitmapRect(&src, &serial, 3, 2, dw, dh, 5, 4, size[0], size[1]));
            ASSERT_TRUE(ScaleBitmapBilinearParallel(8, &src, &parallel, 3, 2, dw, dh, 5, 4, size[0],
                                                    size[1]));
            EXPECT_TRUE(PixelsEqual(parallel, PixelsOf(serial), L"scale-workers"))
                << bpp << " bits, from " << size[0] << "x" << size[1];
        }
    }
}

// A source block that runs below the source stops the rows there. The scaler used to answer
// true after a worker had stopped; the failure must be reported, by both scalers.
TEST(ScaleWorkers, StoppedWorkerIsAFailure)
{
    XBitmap src;
    MakeVaried(src, 4, 4, 32);
    for (int count : {1, 4}) {
        XBitmap dst;
        MakeBitmap(dst, 4, 64, 32, Repeat(0xEEEEEEEE, 256));
        // stepY = 7 / 63: row 36 needs source row 4 of 4.
        EXPECT_FALSE(ScaleBitmapBilinearParallel(count, &src, &dst, 0, 0, 4, 64, 0, 0, 4, 8))
            << count;
        for (int y = 0; y < 64; ++y)
            EXPECT_EQ(PixelAt(dst, 0, y) == 0xEEEEEEEE, y >= 36) << "row " << y << ", " << count;
    }
    XBitmap dst;
    MakeBitmap(dst, 4, 64, 32, Repeat(0xEEEEEEEE, 256));
    EXPECT_FALSE(ScaleBitmapRect(&src, &dst, 0, 0, 4, 64, 0, 0, 4, 8));
    EXPECT_NE(PixelAt(dst, 3, 35), 0xEEEEEEEEu);
    EXPECT_EQ(PixelAt(dst, 3, 36), 0xEEEEEEEEu);
}

TEST(ScaleStretched, CopiesEqualSizesAndRefusesThinSources)
{
    XBitmap src, dst;
    MakeVaried(src, 4, 3, 32);
    MakeBitmap(dst, 6, 5, 32);
    ASSERT_TRUE(DrawBitmapStretched(4, &src, &dst, 1, 1, 4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(dst, x + 1, y + 1), PixelAt(src, x, y));   // no blending

    XBitmap thin, d24;
    MakeBitmap(thin, 1, 5, 32);
    MakeBitmap(d24, 6, 5, 24);
    EXPECT_FALSE(DrawBitmapStretched(4, &thin, &dst, 0, 0, 6, 5));
    EXPECT_FALSE(DrawBitmapStretched(4, &src, &d24, 0, 0, 6, 5));
    EXPECT_FALSE(DrawBitmapStretched(4, &src, &dst, 0, 0, 0, 5));
    EXPECT_FALSE(DrawBitmapStretched(4, &src, &dst, 10, 0, 5, 5));   // clipped to nothing

    XBitmap whole, direct;
    MakeBitmap(whole, 6, 5, 32);
    MakeBitmap(direct, 6, 5, 32);
    ASSERT_TRUE(DrawBitmapStretched(4, &src, &whole, 0, 0, -1, -1));   // dst's size
    ASSERT_TRUE(ScaleBitmapRect(&src, &direct, 0, 0, 6, 5, 0, 0, 4, 3));
    EXPECT_TRUE(PixelsEqual(whole, PixelsOf(direct), L"stretched-whole"));
}

// Picture i of a four-picture strip goes from column i * (W / 4) into column i * (W' / 4).
TEST(ScaleFrame, ScalesOneBandOfAStrip)
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            px.push_back(x / 2 == 2 ? 0xFF0000C8 : 0);
    XBitmap strip, dst;
    MakeBitmap(strip, 8, 2, 32, px);
    MakeBitmap(dst, 16, 4, 32, Repeat(0xEEEEEEEE, 64));
    ASSERT_TRUE(ScaleBitmapFrame(&strip, &dst, 2 * 4, 4, 4, 2 * 2, 2, 2));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = PixelAt(dst, x, y);
            if (x >= 8 && x < 12)
                EXPECT_GE(p & 0xFF, 199u) << x << "," << y;   // 200 less float rounding
            else
                EXPECT_EQ(p, 0xEEEEEEEEu) << x << "," << y;
        }
    EXPECT_FALSE(ScaleBitmapFrame(&strip, &dst, 0, 4, 4, 0, 1, 2));   // under 2 x 2
    XBitmap copy;
    MakeBitmap(copy, 8, 2, 32);
    ASSERT_TRUE(ScaleBitmapFrame(&strip, &copy, 0, -1, -1, 0, -1, -1));   // equal sizes
    EXPECT_TRUE(PixelsEqual(copy, px, L"frame-copy"));
}

TEST(ScaleDoubled, EachPixelBecomesATwoByTwoBlock)
{
    XBitmap src, dst;
    MakeBitmap(src, 2, 2, 24, {1, 2, 3, 4});
    MakeBitmap(dst, 4, 4, 24);
    ASSERT_TRUE(DrawBitmapScaled(&src, &dst));
    EXPECT_TRUE(PixelsEqual(dst, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}, L"doubled"));
}

TEST(ScaleDoubled, OddClippedSizeLeavesTheLastRowAndColumn)
{
    XBitmap src, dst;
    MakeBitmap(src, 3, 3, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    MakeBitmap(dst, 5, 5, 32, Repeat(0xEE, 25));
    ASSERT_TRUE(DrawBitmapScaled(&src, &dst));
    EXPECT_TRUE(PixelsEqual(dst, {1, 1, 2, 2, 0xEE,
                                  1, 1, 2, 2, 0xEE,
                                  4, 4, 5, 5, 0xEE,
                                  4, 4, 5, 5, 0xEE,
                                  0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, L"doubled-odd"));
    XBitmap d24;
    MakeBitmap(d24, 6, 6, 24);
    EXPECT_FALSE(DrawBitmapScaled(&src, &d24));
}
