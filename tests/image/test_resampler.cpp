// The streaming row resampler.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/resampler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds all source rows (srcW x srcH, bpp bytes per pixel) and returns the output rows.
Bytes Resample(const Bytes& src, int sw, int sh, int dw, int dh, int bpp)
{
    Bytes out(size_t(dw) * dh * bpp, 0xEE);
    XRowResampler r;
    EXPECT_TRUE(r.Init(sw, sh, dw, dh, bpp, out.data(), dw * bpp));
    for (int y = 0; y < sh; ++y) {
        memcpy(r.row.data(), &src[size_t(y) * sw * bpp], size_t(sw) * bpp);
        EXPECT_TRUE(r.ProcessRows());
    }
    EXPECT_EQ(r.rowsOut, dh);
    return out;
}

}  // namespace

TEST(RowResampler, TransparentPixelsLendNoColour)
{
    const Bytes src = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255};
    EXPECT_EQ(Resample(src, 3, 1, 1, 1, 4), Bytes({128, 128, 0, 170}));
}

TEST(RowResampler, SameSizeReproducesOpaquePixels)
{
    std::mt19937 rng(12);
    for (int bpp : {3, 4}) {
        Bytes src(size_t(7) * 5 * bpp);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(rng());
        if (bpp == 4)
            for (size_t i = 3; i < src.size(); i += 4)
                src[i] = 255;
        EXPECT_EQ(Resample(src, 7, 5, 7, 5, bpp), src) << bpp;
    }
}

TEST(RowResampler, AreaWeightsAcrossRowsAndColumns)
{
    // Three grey rows 0, 90, 180 into two: (2/3 * 0 + 1/3 * 90) and (1/3 * 90 + 2/3 * 180).
    const Bytes rows = {0, 0, 0, 90, 90, 90, 180, 180, 180};
    EXPECT_EQ(Resample(rows, 1, 3, 1, 2, 3), Bytes({30, 30, 30, 150, 150, 150}));
    // Columns 0, 90, 180 into two, by the same weights.
    EXPECT_EQ(Resample(rows, 3, 1, 2, 1, 3), Bytes({30, 30, 30, 150, 150, 150}));
    // Two columns into three: the middle output column takes half of each.
    const Bytes two = {0, 0, 0, 200, 200, 200};
    EXPECT_EQ(Resample(two, 2, 1, 3, 1, 3), Bytes({0, 0, 0, 100, 100, 100, 200, 200, 200}));
    // A 4 x 4 block into 2 x 2 averages each quarter.
    Bytes block(4 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                block[size_t((y * 4 + x) * 3 + c)] = uint8_t((x < 2 ? 10 : 50) + (y < 2 ? 0 : 100) + x % 2 * 2);
    EXPECT_EQ(Resample(block, 4, 4, 2, 2, 3),
              Bytes({11, 11, 11, 51, 51, 51, 111, 111, 111, 151, 151, 151}));
}

TEST(RowResampler, RefusesBadGeometryAndExtraRows)
{
    Bytes out(64);
    XRowResampler r;
    EXPECT_FALSE(r.ProcessRows()) << "not initialised";
    EXPECT_FALSE(r.Init(0, 1, 1, 1, 4, out.data(), 4));
    EXPECT_FALSE(r.Init(1, 1, 1, 1, 2, out.data(), 4));
    EXPECT_FALSE(r.Init(1, 1, 1, 1, 4, nullptr, 4));
    EXPECT_FALSE(r.Init(1, 1, 2, 1, 4, out.data(), 7));
    EXPECT_EQ(r.srcWidth, 0) << "a refusal changes nothing";

    ASSERT_TRUE(r.Init(2, 1, 1, 1, 4, out.data(), 4));
    memset(r.row.data(), 200, r.row.size());
    ASSERT_TRUE(r.ProcessRows());
    Bytes before = out;
    EXPECT_FALSE(r.ProcessRows());
    EXPECT_EQ(out, before);
}
