// The uninstaller's reduced build: the blur uses its radius and sigma without limiting them;
// windows that reach past an edge keep repeating the edge pixel.
#include <gtest/gtest.h>

#include <vector>

#include "image/blur.h"
#include "tests/image/bitmap_test_util.h"

TEST(ReducedBlur, PassRadiusIsNotLimited)
{
    XBitmap row, out;
    MakeBitmap(row, 3, 1, 24, {0, 0, 255});
    MakeBitmap(out, 3, 1, 24);
    // Radius 2 over 3 pixels: windows of 5 with the edges repeated: 255/5, 510/5, 765/5.
    BoxBlurHorizontal(row.pixels, out.pixels, 3, 1, 2, 3, row.stride);
    EXPECT_TRUE(PixelsEqual(out, {51, 102, 153}, L"reduced-box"));
}

TEST(ReducedBlur, SigmaIsNotLimited)
{
    XBitmap b;
    MakeBitmap(b, 4, 4, 32, {
        0x40000000, 0xFF3C0055, 0xFF7800AA, 0xFFB400FF,
        0xFF3C5500, 0x40005555, 0xFFB455AA, 0xFF7855FF,
        0xFF78AA00, 0xFFB4AA55, 0x4000AAAA, 0xFF3CAAFF,
        0xFFB4FF00, 0xFF78FF55, 0xFF3CFFAA, 0x4000FFFF});
    // Sigma 5: boxes 9, 9, 11 (radii 4, 4, 5) over a 4 x 4 rectangle.
    ASSERT_TRUE(BlurBitmapRect(&b, 5, 0, 0, 4, 4, true));
    EXPECT_TRUE(PixelsEqual(b, {
        0x405A7C7C, 0xFF5A7C7E, 0xFF5A7C81, 0xFF5A7C83,
        0xFF5A7E7C, 0x405A7E7E, 0xFF5A7E81, 0xFF5A7E83,
        0xFF5A817C, 0xFF5A817E, 0x405A8181, 0xFF5A8183,
        0xFF5A837C, 0xFF5A837E, 0xFF5A8381, 0x405A8383}, L"reduced-sigma"));
}
