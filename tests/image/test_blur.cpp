// Blur: the box passes, the Gaussian of three pass pairs, and the bitmap and rectangle blurs.
// Expected values come from the box formulas (window sums, the product in single precision,
// + 0.5 in double precision, edges repeating the first and last pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "image/blur.h"
#include "image/pixel_kernels.h"
#include "tests/image/pool_test_util.h"
#include "tests/image/bitmap_test_util.h"

namespace {

// 6 x 6 pixels of 24 bits with varied colours.
const std::vector<uint32_t> kSix = {
    0xFF0000, 0x0A0028, 0x0A0050, 0xFF0078, 0x0A00A0, 0x0A00C8,
    0x0A0007, 0x0A0D2F, 0xFF1A57, 0x0A277F, 0x0A34A7, 0xFF41CF,
    0x0A000E, 0xFF1A36, 0x0A345E, 0x0A4E86, 0xFF68AE, 0x0A82D6,
    0xFF0015, 0x0A273D, 0x0A4E65, 0xFF758D, 0x0A9CB5, 0x0AC3DD,
    0x0A001C, 0x0A3444, 0xFF686C, 0x0A9C94, 0x0AD0BC, 0xFF04E4,
    0x0A0023, 0xFF414B, 0x0A8273, 0x0AC39B, 0xFF04C3, 0x0A45EB};

// kSix blurred with radius 2 (sigma 2: boxes 3, 3, 5).
const std::vector<uint32_t> kSixBlurred = {
    0x620C2D, 0x601241, 0x5D1A5B, 0x5A237B, 0x582B95, 0x5630A9,
    0x601230, 0x5F1B44, 0x5D255E, 0x5B317E, 0x593A98, 0x5840AC,
    0x5E1A35, 0x5D2549, 0x5C3263, 0x5B4083, 0x5B4A9D, 0x5A50B1,
    0x5A233A, 0x5B314E, 0x5C3F68, 0x5C4E88, 0x5D58A2, 0x5E5DB6,
    0x582A3F, 0x593A53, 0x5B4A6D, 0x5D588D, 0x5F61A7, 0x6064BB,
    0x563042, 0x584156, 0x5B5070, 0x5D5D90, 0x6064AA, 0x6264BE};

// 4 x 4 pixels of 32 bits; the diagonal has alpha 0x40.
const std::vector<uint32_t> kFour = {
    0x40000000, 0xFF3C0055, 0xFF7800AA, 0xFFB400FF,
    0xFF3C5500, 0x40005555, 0xFFB455AA, 0xFF7855FF,
    0xFF78AA00, 0xFFB4AA55, 0x4000AAAA, 0xFF3CAAFF,
    0xFFB4FF00, 0xFF78FF55, 0xFF3CFFAA, 0x4000FFFF};

// kFour blurred with radius 5 where large radii are allowed: sigma limited to 2, each pass's
// radius to (4 - 1) / 2 = 1.
const std::vector<uint32_t> kFourBlurred = {
    0x40403F3F, 0xFF4F3F65, 0xFF653F9A, 0xFF743FC0,
    0xFF4F653F, 0x40566565, 0xFF5E659A, 0xFF6565C0,
    0xFF659A3F, 0xFF5E9A65, 0x40569A9A, 0xFF4F9AC0,
    0xFF74C03F, 0xFF65C065, 0xFF4FC09A, 0x4040C0C0};

// One box pass as written, byte by byte: r = min(radius, (n - 1) / 2), the window's sum with
// the edges repeated, nearest(acc) = trunc(double(float(acc) * (1 / (2r + 1))) + 0.5). Only
// the colour bytes of dst change.
void ReferencePass(bool vertical, const std::vector<uint8_t>& src, std::vector<uint8_t>& dst,
                   int width, int height, int radius, int bpp, int stride)
{
    const int n = vertical ? height : width, lines = vertical ? width : height;
    const int64_t r = radius <= 0 ? 0 : std::min<int64_t>(radius, (n - 1) / 2);
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        for (int c = 0; c < 3; ++c) {
            auto at = [&](int64_t i) -> size_t {
                return vertical ? size_t(i * stride + line * bpp + c)
                                : size_t(int64_t(line) * stride + i * bpp + c);
            };
            int64_t acc = (r + 1) * src[at(0)];
            for (int64_t j = 0; j < r; ++j)
                acc += src[at(j)];
            for (int64_t x = 0; x < n; ++x) {
                acc += src[at(std::min<int64_t>(x + r, n - 1))] - src[at(std::max<int64_t>(x - r - 1, 0))];
                dst[at(x)] = uint8_t(int(double(float(acc) * scale) + 0.5));
            }
        }
    }
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    uint32_t v = seed;
    for (uint8_t& b : out) {
        v = v * 1664525u + 1013904223u;
        b = uint8_t(v >> 24);
    }
    return out;
}

}  // namespace

// The passes against the reference, byte for byte: pictures below and above the worker pool's
// threshold (whose passes run in row and column blocks), both depths, rows with padding,
// small, large and limited radii. Smooth pictures (a gradient) and noise both.
TEST(BoxBlur, PassesMatchTheFormulasByteForByte)
{
    LowPoolThreshold low;
    const int bigHeight = int(kTestPoolPixels / 700) + 5;
    struct Case {
        int width, height, bpp, padding;
        std::vector<int> radii;
    } cases[] = {
        {37, 23, 4, 0, {0, 1, 2, 5, 11, 18, 40}},
        {37, 23, 3, 5, {1, 3, 17}},
        {700, bigHeight, 4, 0, {1, 8, 40, 349, 5000}},
        {700, bigHeight, 3, 3, {2, 40}},
        {5, 9000, 4, 4, {1, 7}},   // tall and thin: columns fewer than the pool's threads
    };
    for (const Case& c : cases) {
        const int stride = c.width * c.bpp + c.padding;
        const size_t bytes = size_t(stride) * c.height;
        std::vector<uint8_t> src = Noise(bytes, uint32_t(c.width + c.bpp));
        for (int y = 0; y < c.height / 2; ++y)   // the upper half a smooth gradient
            for (int x = 0; x < c.width * c.bpp; ++x)
                src[size_t(y) * stride + x] = uint8_t((x / c.bpp + 2 * y) & 0xFF);
        for (bool vertical : {false, true}) {
            for (int radius : c.radii) {
                std::vector<uint8_t> want = Noise(bytes, 99), got = want;
                ReferencePass(vertical, src, want, c.width, c.height, radius, c.bpp, stride);
                (vertical ? BoxBlurVertical : BoxBlurHorizontal)(src.data(), got.data(), c.width,
                                                                  c.height, radius, c.bpp, stride);
                EXPECT_TRUE(got == want) << c.width << "x" << c.height << "x" << c.bpp
                                         << (vertical ? " vertical" : " horizontal") << ", radius "
                                         << radius;
            }
        }
    }
}

// The Gaussian of a picture above the pool's threshold: three pass pairs of the reference.
TEST(GaussianBoxBlur, PoolMatchesThreeReferencePassPairs)
{
    LowPoolThreshold low;
    const int width = 640, height = int(kTestPoolPixels / 640) + 9, bpp = 4, stride = width * bpp;
    const size_t bytes = size_t(stride) * height;
    std::vector<uint8_t> data = Noise(bytes, 5), buffer(bytes);
    std::vector<uint8_t> a = data, b(bytes);
    // Sigma 8: wIdeal = sqrt(257) = 16.03, wl = 15, wu = 17, m = trunc(1.5 + 0.5) = 2: boxes
    // 15, 15, 17, radii 7, 7, 8.
    GaussianBoxBlur(data.data(), buffer.data(), width, height, 8, bpp, stride);
    for (int radius : {7, 7, 8}) {
        b = a;   // the pair's copy, then its horizontal and vertical pass
        ReferencePass(false, b, a, width, height, radius, bpp, stride);
        ReferencePass(true, a, b, width, height, radius, bpp, stride);
        std::swap(a, b);
    }
    EXPECT_TRUE(buffer == a);
}

#ifdef __SSE2__
// The vector rounding of the passes against the scalar formula: every sum a window of up to 601
// bytes can have, and the sums next to each half-way value for a few longer windows.
TEST(BoxBlur, VectorRoundingIsTheScalarRounding)
{
    auto check = [](int64_t r, int64_t acc) {
        const float scale = 1.0f / float(2 * r + 1);
        const int want = int(double(float(acc) * scale) + 0.5);
        const __m128i got = NearestOfSums4(_mm_set1_epi32(int(acc)), _mm_set1_ps(scale));
        return _mm_cvtsi128_si32(got) == want;
    };
    int wrong = 0;
    for (int64_t r = 0; r <= 300; ++r)
        for (int64_t acc = 0; acc <= 255 * (2 * r + 1); ++acc)
            wrong += !check(r, acc);
    const int64_t longRadius = (INT_MAX / 255 - 1) / 2;
    for (int64_t r : {1000, 4095, 65535, 1 << 20, int(longRadius)})
        for (int64_t k = 0; k < 256; ++k)
            for (int64_t d = -3; d <= 3; ++d) {
                const int64_t acc = k * (2 * r + 1) + r + d;
                if (acc >= 0 && acc <= 255 * (2 * r + 1))
                    wrong += !check(r, acc);
            }
    EXPECT_EQ(wrong, 0);
}
#endif

TEST(BoxBlur, HorizontalPassOfOneRow)
{
    XBitmap src, dst;
    MakeBitmap(src, 5, 1, 32, {0x09000000, 0x09000000, 0x090000FF, 0x09000000, 0x09000000});
    MakeBitmap(dst, 5, 1, 32, std::vector<uint32_t>(5, 0x07000000));
    BoxBlurHorizontal(src.pixels, dst.pixels, 5, 1, 1, 4, src.stride);
    // 0, 0, 255, 0, 0 with radius 1 gives 0, 85, 85, 85, 0; dst keeps its own alpha.
    EXPECT_TRUE(PixelsEqual(dst, {0x07000000, 0x07000055, 0x07000055, 0x07000055, 0x07000000},
                            L"box-h"));
}

TEST(BoxBlur, VerticalPassOfOneColumn)
{
    XBitmap src, dst;
    MakeBitmap(src, 1, 5, 24, {0, 0, 0xFF00FF, 0, 0});
    MakeBitmap(dst, 1, 5, 24);
    BoxBlurVertical(src.pixels, dst.pixels, 1, 5, 1, 3, src.stride);
    EXPECT_TRUE(PixelsEqual(dst, {0, 0x550055, 0x550055, 0x550055, 0}, L"box-v"));
}

TEST(BoxBlur, RadiusIsLimitedToTheLine)
{
    XBitmap src, dst;
    MakeBitmap(src, 1, 3, 24, {7, 8, 9});
    MakeBitmap(dst, 1, 3, 24);
    // A row of width 1: radius limited to 0, nothing changes.
    BoxBlurHorizontal(src.pixels, dst.pixels, 1, 3, 5, 3, src.stride);
    EXPECT_TRUE(PixelsEqual(dst, {7, 8, 9}, L"box-width1"));
    XBitmap row, out;
    MakeBitmap(row, 3, 1, 24, {0, 0, 255});
    MakeBitmap(out, 3, 1, 24);
    // Radius 2 over 3 pixels acts as 1: windows (0,0,0), (0,0,255), (0,255,255).
    BoxBlurHorizontal(row.pixels, out.pixels, 3, 1, 2, 3, row.stride);
    EXPECT_TRUE(PixelsEqual(out, {0, 85, 170}, L"box-limited"));
}

TEST(GaussianBoxBlur, SigmaOneIsOnePassPairOfRadiusOne)
{
    XBitmap a, bufferA, b, bufferB;
    MakeBitmap(a, 6, 6, 24, kSix);
    MakeBitmap(bufferA, 6, 6, 24);
    MakeBitmap(b, 6, 6, 24, kSix);
    MakeBitmap(bufferB, 6, 6, 24);
    // wIdeal = sqrt(5): boxes 1, 1, 3, radii 0, 0, 1.
    GaussianBoxBlur(a.pixels, bufferA.pixels, 6, 6, 1, 3, a.stride);
    BoxBlurPassPair(b.pixels, bufferB.pixels, 6, 6, 1, 3, b.stride);
    EXPECT_TRUE(PixelsEqual(bufferA, PixelsOf(bufferB), L"gauss-sigma1"));

    XBitmap c, bufferC;
    MakeBitmap(c, 6, 6, 24, kSix);
    MakeBitmap(bufferC, 6, 6, 24);
    GaussianBoxBlur(c.pixels, bufferC.pixels, 6, 6, 0, 3, c.stride);
    EXPECT_TRUE(PixelsEqual(bufferC, kSix, L"gauss-sigma0"));
}

TEST(BitmapBlur, WholeBitmap)
{
    XBitmap b;
    MakeBitmap(b, 6, 6, 24, kSix);
    ASSERT_TRUE(b.Blur(2));
    EXPECT_TRUE(PixelsEqual(b, kSixBlurred, L"blur-bitmap"));
}

TEST(BitmapBlur, RadiusLimitsAndDepths)
{
    XBitmap b;
    MakeBitmap(b, 6, 6, 24, kSix);
    EXPECT_FALSE(b.Blur(3));   // not below 6 / 2
    EXPECT_FALSE(b.Blur(-1));
    EXPECT_TRUE(b.Blur(0));
    EXPECT_TRUE(PixelsEqual(b, kSix, L"blur-unchanged"));
    XBitmap b64, empty;
    MakeBitmap(b64, 6, 6, 64);
    EXPECT_FALSE(b64.Blur(1));
    EXPECT_FALSE(empty.Blur(1));
}

TEST(BitmapBlur, AlphaStays)
{
    XBitmap b;
    MakeBitmap(b, 4, 4, 32, kFour);
    ASSERT_TRUE(BlurBitmapRect(&b, 5, 0, 0, 4, 4, true));
    EXPECT_TRUE(PixelsEqual(b, kFourBlurred, L"blur-alpha"));
}

TEST(BlurRect, OnlyTheRectangleChanges)
{
    XBitmap b;
    std::vector<uint32_t> px(8 * 8, 0x11223344);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            px[size_t(y + 1) * 8 + x + 2] = kSix[size_t(y) * 6 + x];
    MakeBitmap(b, 8, 8, 24, px);
    ASSERT_TRUE(BlurBitmapRect(&b, 2, 2, 1, 6, 6, false));
    std::vector<uint32_t> want(px);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            want[size_t(y + 1) * 8 + x + 2] = kSixBlurred[size_t(y) * 6 + x];
    for (uint32_t& v : want)
        v &= 0xFFFFFF;
    EXPECT_TRUE(PixelsEqual(b, want, L"blur-rect"));
}

TEST(BlurRect, Refusals)
{
    XBitmap b;
    MakeBitmap(b, 8, 8, 32);
    EXPECT_FALSE(BlurBitmapRect(&b, 2, 0, 0, 4, 4, false));   // radius not below 4 / 2
    EXPECT_TRUE(BlurBitmapRect(&b, 2, 0, 0, 4, 4, true));
    EXPECT_FALSE(BlurBitmapRect(&b, 1, 5, 0, 4, 4, true));    // past the right edge
    EXPECT_FALSE(BlurBitmapRect(&b, 1, -1, 0, 4, 4, true));
    EXPECT_FALSE(BlurBitmapRect(&b, 1, 0, 0, 0, 4, true));
    EXPECT_TRUE(BlurBitmapRect(&b, 0, 0, 0, 4, 4, false));
    EXPECT_FALSE(BlurBitmapRectEx(&b, 1, -1, 0, 0, 4, 4));
}

// Corner 3 leaves, at the top-left, row 0 columns 0-2, row 1 column 0 and row 2 column 0
// unblurred (and the mirrored pixels at the other corners); pixel (1, 1) is blurred.
TEST(BlurRectEx, RoundedCornersKeepTheirPixels)
{
    std::vector<uint32_t> px;
    for (int i = 0; i < 100; ++i)
        px.push_back(((i * 37) % 7 == 0 ? 0xFFFFFFFF : 0xFF000000) | uint32_t(i * 11 % 256));
    XBitmap rounded, plain;
    MakeBitmap(rounded, 10, 10, 32, px);
    MakeBitmap(plain, 10, 10, 32, px);
    ASSERT_TRUE(BlurBitmapRectEx(&rounded, 2, 3, 1, 1, 8, 8));
    ASSERT_TRUE(BlurBitmapRect(&plain, 2, 1, 1, 8, 8, true));
    auto corner = [](int x, int y) {   // inside the 8 x 8 rectangle, mirrored to top-left
        const int i = y < 4 ? y : 7 - y, j = x < 4 ? x : 7 - x;
        return (i == 0 && j <= 2) || (j == 0 && i <= 2);
    };
    std::vector<uint32_t> want;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 1 && x < 9 && y >= 1 && y < 9;
            want.push_back(inside && !corner(x - 1, y - 1) ? PixelAt(plain, x, y)
                                                           : px[size_t(y) * 10 + x]);
        }
    EXPECT_TRUE(PixelsEqual(rounded, want, L"blur-rounded"));
    EXPECT_NE(PixelAt(rounded, 2, 2), px[22]);   // (1, 1) of the rectangle is blurred
}

TEST(BlurRectEx, CornerZeroAndTwentyFourBitsBlurTheWholeRectangle)
{
    std::vector<uint32_t> px;
    for (int i = 0; i < 64; ++i)
        px.push_back(uint32_t(i * 53 % 256) * 0x010101u);
    for (int bpp : {24, 32}) {
        for (int corner : {0, 2}) {
            if (bpp == 32 && corner == 2)
                continue;
            XBitmap a, b;
            MakeBitmap(a, 8, 8, bpp, px);
            MakeBitmap(b, 8, 8, bpp, px);
            ASSERT_TRUE(BlurBitmapRectEx(&a, 3, corner, 0, 0, 8, 8));
            ASSERT_TRUE(BlurBitmapRect(&b, 3, 0, 0, 8, 8, true));
            EXPECT_TRUE(PixelsEqual(a, PixelsOf(b), L"blur-ex-whole")) << bpp << " " << corner;
        }
    }
}
