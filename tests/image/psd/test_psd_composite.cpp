// Compositing row loops and the mask feather: small rasters and canvases built here, expected
// samples worked out by hand from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "image/psd/psd_blend.h"
#include "image/psd/psd_composite.h"

namespace {

using Plane = std::vector<uint8_t>;
// The 8-bit maximum. Byte values are divided by it to give the 0..1 reals that the sample helpers
// take and that the expected values are written in.
constexpr double k255 = 255.0;

// Packs the first four characters big-endian, the first in the top byte, so that "norm" compares
// equal to a blend key read from a file. Each character goes through uint8_t first, so a byte
// above 127 cannot sign-extend into the higher bytes. k must hold at least four characters.
uint32_t Key(const char* k)
{
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) | (uint32_t(uint8_t(k[2])) << 8) |
           uint32_t(uint8_t(k[3]));
}

// Edges are given in the order top, left, bottom, right. Bottom and right lie one past the last
// row and column, so Rect(0, 0, 1, 1) covers one pixel and Rect(0, 0, 1, 2) a row of two.
PsdRect Rect(int top, int left, int bottom, int right)
{
    PsdRect r;
    r.top = top;
    r.left = left;
    r.bottom = bottom;
    r.right = right;
    return r;
}

// A plane of n samples of the real v at bps bytes.
Plane Fill(int n, int bps, double v)
{
    Plane p;
    // The plane's length is passed in bytes, n samples times bps, and the product is widened to 64
    // bits first.
    PsdFillPlane(p, int64_t(n) * bps, bps, v);
    return p;
}

Plane Bytes8(std::initializer_list<int> v)
{
    // Each value is cut to its low byte, so callers pass 0..255, or the two bytes of a 16-bit
    // sample with the high byte first.
    Plane p;
    for (int x : v)
        p.push_back(uint8_t(x));
    return p;
}

double At(const Plane& p, int i, int bps)
{
    // Sample i starts i * bps bytes into the plane, and PsdFetchSample turns those bytes back into
    // a real; this is the reverse of what Fill stores.
    return PsdFetchSample(p.data() + i * bps, bps);
}

// A one-pixel RGB raster at (0, 0) with the given bytes; alpha < 0 leaves the alpha plane out.
PsdLayerRaster Pixel8(int r, int g, int b, int alpha)
{
    PsdLayerRaster raster;
    raster.bounds = Rect(0, 0, 1, 1);
    // The set always has four entries: R, G, B and alpha. With alpha < 0 the fourth entry is an
    // empty plane, not a missing one, and the fast-path cases of CompositeRaster expect such a
    // layer to come out with alpha 255.
    raster.planes = {Bytes8({r}), Bytes8({g}), Bytes8({b}), alpha < 0 ? Plane{} : Bytes8({alpha})};
    return raster;
}

PsdPlaneSet Canvas8(int r, int g, int b, int alpha)
{
    // Always four one-sample planes with the alpha last, which is what PsdCompositeRaster is
    // handed as its target when it is told of 3 colour planes.
    return {Bytes8({r}), Bytes8({g}), Bytes8({b}), Bytes8({alpha})};
}

PsdLayerRecord Record(const char* key, int opacity = 255, int fill = 255)
{
    // Opacity and fill both default to 255, so only a case that passes them sees any fading; each
    // value is cut to a byte.
    PsdLayerRecord rec;
    rec.blendMode = Key(key);
    rec.opacity = uint8_t(opacity);
    rec.fillOpacity = uint8_t(fill);
    return rec;
}

TEST(PsdRowLoops, FillPlaneAndInitCanvas)
{
    // At 16 bits 0.5 comes out as 0x8000, stored high byte first; 1 at 8 bits is 255.
    EXPECT_EQ(Fill(2, 2, 0.5), Bytes8({0x80, 0x00, 0x80, 0x00}));
    EXPECT_EQ(Fill(2, 1, 1), Bytes8({255, 255}));
    struct Case {
        const char* name;
        int type;           // 0: no artboard
        bool white;
        int bps;
        double color, alpha;   // of plane 0 and the alpha plane
    };
    // The artboard colour shows only with background type 4: as 0.2 in plane 0 and as 0.6 x 255 =
    // 153 in plane 2.
    PsdArtboardInfo art;
    art.color[0] = 0.2;
    art.color[1] = 0.4;
    art.color[2] = 0.6;
    // Each row gives the expected plane-0 colour and alpha. With no artboard, white asks for a
    // white, transparent start. Types 1 and 2 give white, transparent and opaque respectively, and
    // type 3 gives transparent black. Type 4 gives the opaque artboard colour. An unknown type 7
    // falls back to transparent black even when white is asked for.
    const Case cases[] = {
        {"8-bit white start", 0, true, 1, 1, 0},
        {"no white", 0, false, 2, 0, 0},
        {"background type 1", 1, true, 1, 1, 0},
        {"background type 2", 2, false, 2, 1, 1},
        {"background type 3", 3, true, 1, 0, 0},
        {"background type 4", 4, true, 1, 0.2, 1},
        {"unknown type", 7, true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        art.backgroundType = c.type;
        PsdPlaneSet canvas;
        // Each plane holds two samples (2 * bps bytes) and three colour planes are asked for, so
        // four planes come back with the alpha last. The artboard is passed only when a type is
        // set, and the checks read the second sample.
        PsdInitCanvas(canvas, 2 * c.bps, 3, c.bps, c.type ? &art : nullptr, c.white);
        ASSERT_EQ(canvas.size(), 4u) << c.name;
        // Half an 8-bit step of slack covers 0.2 being rounded to 51/255 in a byte; the alpha
        // check allows none.
        EXPECT_NEAR(At(canvas[0], 1, c.bps), c.color, 0.5 / 255) << c.name;
        EXPECT_NEAR(At(canvas[3], 1, c.bps), c.alpha, 0) << c.name;
        if (c.type == 4) {
            EXPECT_EQ(canvas[2][0], 153) << c.name;
        }
    }
}

TEST(PsdRowLoops, LayerCoverage)
{
    struct Case {
        const char* name;
        int alpha;           // -1: no alpha plane
        uint8_t flags;       // mask flags: 2 disabled, 4 inverted
        uint8_t density, defaultColor;
        bool inside;         // the pixel lies inside the mask rectangle (mask sample 51)
        double expected;
    };
    // The factor these rows work out is 1 - density/255 x (1 - m), times the alpha 102/255 = 0.4.
    // Here m is the mask sample 51/255 = 0.2 inside the mask rectangle and the default colour
    // outside it, taken as 1 - m when the mask is inverted. Density 128 gives 0.4 x (1 - 0.502 x
    // 0.8) = 0.239, and a disabled mask (flag 2) leaves 0.4.
    const Case cases[] = {
        {"no alpha plane, no mask", -1, 2, 255, 255, true, 1},
        {"alpha only", 102, 2, 255, 255, true, 0.4},
        {"mask sample", 102, 0, 255, 255, true, 0.4 * 0.2},
        {"inverted mask", 102, 4, 255, 255, true, 0.4 * 0.8},
        {"density 128", 102, 0, 128, 255, true, 0.4 * (1 - 128 / k255 * 0.8)},
        {"outside, default white", 102, 0, 255, 255, false, 0.4},
        {"outside, default black", 102, 0, 255, 0, false, 0},
        {"outside, default black, density 51", 102, 0, 51, 0, false, 0.4 * 0.8},
    };
    for (const Case& c : cases) {
        PsdLayerRecord rec;
        rec.maskFlags = c.flags;
        rec.maskDensity = c.density;
        rec.maskDefaultColor = c.defaultColor;
        PsdLayerRaster r;
        // The raster is two pixels wide. The inside rectangle covers only the second pixel, whose
        // alpha is sample 1 and which the call asks for; the outside rectangle misses the raster
        // entirely.
        r.bounds = Rect(0, 0, 1, 2);
        r.mask = Bytes8({51});
        r.maskBounds = c.inside ? Rect(0, 1, 1, 2) : Rect(5, 5, 6, 6);
        // Sample 0 is padding and sample 1 is the alpha under test. With no alpha plane a null
        // pointer is passed, and that row's flags disable the mask, so coverage is 1.
        const Plane alpha = Bytes8({0, c.alpha < 0 ? 0 : c.alpha});
        EXPECT_NEAR(PsdLayerCoverage(rec, r, c.alpha < 0 ? nullptr : alpha.data(), 1, 1, 0, 1), c.expected, 1e-9)
            << c.name;
    }
    // Float alpha: above 1 counts as 1, not a number as 0.
    PsdLayerRecord rec;
    // A default record and raster carry no mask, so the result is the float alpha alone, read at 4
    // bytes per sample.
    PsdLayerRaster r;
    Plane f(8);
    PsdStoreSample(f.data(), 4, 1.5);
    PsdStoreSample(f.data() + 4, 4, std::nan(""));
    // Sample 0 holds 1.5 and is clamped to 1; sample 1 holds a NaN and gives 0.
    EXPECT_EQ(PsdLayerCoverage(rec, r, f.data(), 0, 0, 0, 4), 1);
    EXPECT_EQ(PsdLayerCoverage(rec, r, f.data(), 1, 1, 0, 4), 0);
}

TEST(PsdRowLoops, BlendIfWeights)
{
    struct Case {
        const char* name;
        PsdBlendRange range;
        double v;
        int bps;
        double expected;
    };
    // A range is four 0..255 levels. The weight is 0 below the first, rises to 1 at the second,
    // stays 1 up to the third and falls to 0 after the fourth. At 8 bits the value is rounded to a
    // level first, and a slope is (v - lo + 1) / (hi - lo + 1): 75 gives 26/51 on the rise and 175
    // gives (200 - 175 + 1) / 51 on the fall. At 16 bits the +1 becomes 255/32768, and an all-zero
    // range passes only an exact 0.
    const Case cases[] = {
        {"full range", {0, 0, 255, 255}, 0.3, 1, 1},
        {"full range 16-bit", {0, 0, 255, 255}, 0.7, 2, 1},
        {"all zero at zero", {0, 0, 0, 0}, 0, 1, 1},
        {"all zero at 1/255", {0, 0, 0, 0}, 1 / k255, 1, 0},
        {"all zero, 16-bit just above zero", {0, 0, 0, 0}, 1 / 65535.0, 2, 0},
        {"rising", {50, 100, 150, 200}, 75 / k255, 1, 26 / 51.0},
        {"rising, rounded first", {50, 100, 150, 200}, 74.6 / k255, 1, 26 / 51.0},
        {"falling", {50, 100, 150, 200}, 175 / k255, 1, 26 / 51.0},
        {"below", {50, 100, 150, 200}, 40 / k255, 1, 0},
        {"flat top", {50, 100, 150, 200}, 120 / k255, 1, 1},
        {"rising 16-bit", {50, 100, 150, 200}, 0.3, 2, (76.5 - 50 + 255 / 32768.0) / (50 + 255 / 32768.0)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PsdBlendIfRangeWeight(c.range, c.v, c.bps), c.expected, 1e-9) << c.name;

    // RGB: range 0 weighs the lumas, range 1 the red channel.
    PsdLayerRecord rgb;
    // Four pairs for RGB. A default pair leaves the weight at 1 for these inputs, so only the pair
    // that is set counts in the first check.
    rgb.blendingRanges.assign(4, PsdBlendRangePair{});
    rgb.blendingRanges[1].source = {0, 0, 100, 200};
    // Red 150 lies on the falling edge of 100..200 and weighs (200 - 150 + 1) / (200 - 100 + 1) =
    // 51/101; the black destination has luma 0.
    const double src[3] = {150 / k255, 1, 1}, dst[3] = {0, 0, 0};
    EXPECT_NEAR(PsdBlendIfWeight(rgb, src, dst, 3, 1), 51 / 101.0, 1e-9);
    // An all-zero destination on the luma pair still passes the black backdrop. The lit green
    // backdrop has a luma above 0, so it drops the weight to 0.
    rgb.blendingRanges[0].destination = {0, 0, 0, 0};
    EXPECT_NEAR(PsdBlendIfWeight(rgb, src, dst, 3, 1), 51 / 101.0, 1e-9);
    const double lit[3] = {0, 1, 0};
    EXPECT_EQ(PsdBlendIfWeight(rgb, src, lit, 3, 1), 0);
    // One channel: both ranges weigh that channel.
    PsdLayerRecord gray;
    // With two pairs and one channel, the source range comes from pair 0 and the destination range
    // from pair 1. Both apply to channel 0, so the two weights of 51/101 multiply.
    gray.blendingRanges.assign(2, PsdBlendRangePair{});
    gray.blendingRanges[0].source = {0, 0, 100, 200};
    gray.blendingRanges[1].destination = {0, 0, 100, 200};
    const double g[1] = {150 / k255};
    EXPECT_NEAR(PsdBlendIfWeight(gray, g, g, 1, 1), (51 / 101.0) * (51 / 101.0), 1e-9);
}

TEST(PsdRowLoops, BlendFillPixel)
{
    struct Case {
        const char* name;
        double backdropAlpha;
        bool opaque;
        double coverage;
        double color, alpha;
    };
    // "lbrn" of 0.5 over 0.6 at fill 255 is 0.1.
    const Case cases[] = {
        {"opaque backdrop", 1, false, 0.5, 0.1 * 0.5 + 0.5 * 0.6, 1},
        {"clipped: alpha left alone", 0.3, true, 0.5, 0.1 * 0.5 + 0.5 * 0.6, -1},
        // t = 1, u = 0.5, (v, w) = (0.75, 2/3): (1/3) 0.6 + (2/3)(0.1 x 0.5 + 0.5 x 0.5).
        {"half transparent backdrop", 0.5, false, 0.5, 0.4, 0.75},
    };
    for (const Case& c : cases) {
        PsdLayerRecord rec = Record("lbrn");
        const double s[1] = {0.5}, g[1] = {0.6};
        // alpha starts at -1 so that the clipped case, which must leave the alpha alone, can show
        // that it was never written.
        double out[1], alpha = -1;
        // Over an opaque backdrop the blended 0.1 is mixed into 0.6 by the coverage 0.5, giving
        // 0.05 + 0.3 = 0.35 with alpha 1. The clipped flag gives the same colour but stores no
        // alpha.
        PsdBlendFillPixel(rec, s, g, c.backdropAlpha, c.coverage, c.opaque, 1, 2, out, &alpha);
        EXPECT_NEAR(out[0], c.color, 1e-9) << c.name;
        EXPECT_NEAR(alpha, c.alpha, 1e-9) << c.name;
    }
}

TEST(PsdRowLoops, CompositeRaster)
{
    struct Case {
        const char* name;
        PsdLayerRecord rec;
        PsdLayerRaster raster;
        PsdPlaneSet canvas;
        int expected[4];   // R, G, B, alpha bytes
    };
    // Copies the record, lets the lambda change one field and returns the copy, so that a case can
    // be built inline in the const table.
    auto with = [](PsdLayerRecord r, auto f) {
        f(r);
        return r;
    };
    // Fast-path rows are normal layers at full opacity with no alpha plane: they replace the pixel
    // and set alpha to 255, except when clipped, where the canvas alpha 100 stays. Mask 2 keeps
    // the canvas's green at 255. Multiply 128 over 200 is 128 x 200 / 255 = 100.4, and linear burn
    // is 100 + 200 - 255 = 45. Colour keeps the backdrop's luminosity: 0.3 x 255 + 0.59 x 74 +
    // 0.11 x 74 = 128.3.
    const Case cases[] = {
        {"fast path", Record("norm"), Pixel8(10, 20, 30, -1), Canvas8(255, 255, 255, 0), {10, 20, 30, 255}},
        {"fast path, clipped", with(Record("norm"), [](PsdLayerRecord& r) { r.clipped = true; }),
         Pixel8(10, 20, 30, -1), Canvas8(255, 255, 255, 100), {10, 20, 30, 100}},
        {"fast path, green restricted", with(Record("norm"), [](PsdLayerRecord& r) { r.blendChannelMask = 2; }),
         Pixel8(10, 20, 30, -1), Canvas8(255, 255, 255, 0), {10, 255, 30, 255}},
        {"transparent backdrop: copied", Record("norm"), Pixel8(10, 20, 30, 128), Canvas8(255, 255, 255, 0),
         {10, 20, 30, 128}},
        // w = 128/255 over an opaque 100: 100 x 127/255 + 200 x 128/255 = 150.2.
        {"half opacity", Record("norm", 128), Pixel8(200, 200, 200, -1), Canvas8(100, 100, 100, 255),
         {150, 150, 150, 255}},
        {"multiply", Record("mul "), Pixel8(128, 128, 128, -1), Canvas8(200, 200, 200, 255), {100, 100, 100, 255}},
        // b = 128/255: b x 100.39 + (1 - b) x 128 = 114.1.
        {"multiply over half alpha", Record("mul "), Pixel8(128, 128, 128, -1), Canvas8(200, 200, 200, 128),
         {114, 114, 114, 255}},
        {"clipped multiply keeps alpha", with(Record("mul "), [](PsdLayerRecord& r) { r.clipped = true; }),
         Pixel8(128, 128, 128, -1), Canvas8(200, 200, 200, 90), {100, 100, 100, 90}},
        {"linear burn, fill-sensitive", Record("lbrn"), Pixel8(100, 100, 100, -1), Canvas8(200, 200, 200, 255),
         {45, 45, 45, 255}},
        {"zero coverage leaves the canvas", Record("mul "), Pixel8(0, 0, 0, 0), Canvas8(1, 2, 3, 4), {1, 2, 3, 4}},
        {"colour, non-separable", Record("colr"), Pixel8(255, 0, 0, -1), Canvas8(128, 128, 128, 255),
         {255, 74, 74, 255}},
        // Text layers mix through the perceptual curve: 200 towards 100 by 128/255 of the way.
        {"text layer", with(Record("norm", 128), [](PsdLayerRecord& r) { r.isText = true; }),
         Pixel8(100, 100, 100, -1), Canvas8(200, 200, 200, 255), {155, 155, 155, 255}},
    };
    for (const Case& c : cases) {
        // The table is const, so each case composites into its own copy of the canvas.
        PsdPlaneSet canvas = c.canvas;
        // The target pairs the canvas rectangle with its planes; there are 3 colour planes at 1
        // byte per sample.
        PsdCompositeRaster(c.rec, c.raster, {Rect(0, 0, 1, 1), &canvas}, 3, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(canvas[size_t(i)][0]), c.expected[i]) << c.name << " plane " << i;
    }
}

TEST(PsdRowLoops, CompositeRasterOnlyTouchesItsRectangle)
{
    PsdLayerRaster r;
    // The raster is row 1, columns 1 and 2, of a 3 x 3 canvas, which are samples 3 + 1 = 4 and 5.
    // Its empty second plane makes the layer opaque, so those two alpha bytes become 255 and every
    // other byte of both planes keeps its value.
    r.bounds = Rect(1, 1, 2, 3);
    r.planes = {Bytes8({7, 8}), Plane{}};
    PsdPlaneSet canvas = {Plane(9, 50), Plane(9, 0)};
    PsdCompositeRaster(Record("norm"), r, {Rect(0, 0, 3, 3), &canvas}, 1, 1);
    EXPECT_EQ(canvas[0], Bytes8({50, 50, 50, 50, 7, 8, 50, 50, 50}));
    EXPECT_EQ(canvas[1], Bytes8({0, 0, 0, 0, 255, 255, 0, 0, 0}));
}

TEST(PsdRowLoops, CompositeRasterFillFirst)
{
    struct Case {
        const char* name;
        PsdLayerRecord rec;
        PsdLayerRaster raster;
        PsdPlaneSet canvas;
        bool intoCanvas;   // clipped: the result is in the canvas, else in the raster
        int expected[4];
    };
    auto clipped = [](PsdLayerRecord r) {
        r.clipped = true;
        return r;
    };
    // Base rows leave their result in the raster, and at fill 0 the raster takes the canvas bytes,
    // alpha 77 included. Clipped rows draw onto the canvas as their base: multiply 128 x 200 / 255
    // = 100.4 is stored as 100, linear burn gives 100 + 200 - 255 = 45, and over a fully
    // transparent base the layer's 90 is kept with alpha 255.
    const Case cases[] = {
        // E = 128/255, t = 1: (O, N) = (1, 128/255); 200 x N + 100 x (1 - N) = 150.2.
        {"base, fill 128", Record("norm", 255, 128), Pixel8(200, 200, 200, 0), Canvas8(100, 100, 100, 255), false,
         {150, 150, 150, 255}},
        {"base, fill 0: the canvas copied", Record("norm", 255, 0), Pixel8(200, 200, 200, 0),
         Canvas8(100, 110, 120, 77), false, {100, 110, 120, 77}},
        // f = 0, e = 1: W = 200, X = |50 - 200| = 150.
        {"base difference", Record("diff"), Pixel8(200, 200, 200, 0), Canvas8(50, 50, 50, 255), false,
         {150, 150, 150, 255}},
        // G = 128 x 200 / 255 rounded = 100; l = 100; f = 0.
        {"clipped multiply into the base", clipped(Record("mul ")), Pixel8(128, 128, 128, -1),
         Canvas8(200, 200, 200, 255), true, {100, 100, 100, 255}},
        {"clipped over a transparent base", clipped(Record("norm")), Pixel8(90, 90, 90, -1), Canvas8(0, 0, 0, 0), true,
         {90, 90, 90, 255}},
        {"clipped, linear burn", clipped(Record("lbrn")), Pixel8(100, 100, 100, -1), Canvas8(200, 200, 200, 255), true,
         {45, 45, 45, 255}},
    };
    for (const Case& c : cases) {
        // Both the raster and the canvas are copied: a base case writes into raster.planes and a
        // clipped one into the canvas, while the table stays const.
        PsdLayerRaster raster = c.raster;
        PsdPlaneSet canvas = c.canvas;
        // The last argument is the base's saved alpha. None is passed here; the check after the
        // loop passes one.
        PsdCompositeRasterFillFirst(c.rec, raster, {Rect(0, 0, 1, 1), &canvas}, 3, 1, nullptr);
        const PsdPlaneSet& out = c.intoCanvas ? canvas : raster.planes;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(int(out[size_t(i)][0]), c.expected[i]) << c.name << " plane " << i;
    }
    // Blend-if weights of the base multiply its saved alpha.
    PsdLayerRecord rec = Record("norm");
    rec.hasBlendingRanges = true;
    rec.blendingRanges.assign(4, PsdBlendRangePair{});
    rec.blendingRanges[0].destination = {0, 0, 100, 200};   // backdrop luma 150: 51/101
    PsdLayerRaster raster = Pixel8(0, 0, 0, 0);
    PsdPlaneSet canvas = Canvas8(150, 150, 150, 255);
    Plane saved = Bytes8({255});
    // saved holds the base's alpha 255. It comes back multiplied by the blend-if weight of the
    // luma-150 backdrop.
    PsdCompositeRasterFillFirst(rec, raster, {Rect(0, 0, 1, 1), &canvas}, 3, 1, &saved);
    EXPECT_EQ(int(saved[0]), 129);   // round(255 x 51/101)
}

TEST(PsdRowLoops, ColorOverlay)
{
    struct Case {
        const char* name;
        const char* key;
        double color[3];
        int opacity;
        int pixel[3];
        int expected[3];
    };
    // A normal red overlay at 128/255 over blue gives 255 x 128/255 = 128 in red and 255 x 127/255
    // = 127 in blue. A multiply overlay of 0.5 at full opacity halves 200 to 100.
    const Case cases[] = {
        {"opacity 0 leaves the raster", "norm", {1, 0, 0}, 0, {0, 0, 255}, {0, 0, 255}},
        {"normal at 128", "norm", {1, 0, 0}, 128, {0, 0, 255}, {128, 0, 127}},
        {"multiply", "mul ", {0.5, 0.5, 0.5}, 255, {200, 200, 200}, {100, 100, 100}},
        // u = round(102 x 128/255) = 51.
        {"difference", "diff", {0.4, 0.4, 0.4}, 128, {200, 200, 200}, {149, 149, 149}},
        // The overlay byte is the fill: 128/255 x 0.2 + 100/255.
        {"linear dodge, fill-sensitive", "lddg", {0.2, 0.2, 0.2}, 128, {100, 100, 100}, {126, 126, 126}},
        {"colour, non-separable", "colr", {1, 0, 0}, 255, {128, 128, 128}, {255, 74, 74}},
    };
    for (const Case& c : cases) {
        PsdLayerRecord rec;
        rec.colorOverlay.blendMode = Key(c.key);
        rec.colorOverlay.opacity = uint8_t(c.opacity);
        std::copy(c.color, c.color + 3, rec.colorOverlay.color);
        // An alpha of 200 is given so the check below can show that the overlay leaves a layer's
        // alpha plane as it was.
        PsdLayerRaster r = Pixel8(c.pixel[0], c.pixel[1], c.pixel[2], 200);
        // The last flag is false here and true for the group below, where the alpha changes as
        // well.
        PsdApplyColorOverlay(rec, r, 3, 1, false);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(int(r.planes[size_t(i)][0]), c.expected[i]) << c.name << " plane " << i;
        EXPECT_EQ(int(r.planes[3][0]), 200) << c.name;
    }
    // A group with fill below 255 and a normal overlay: l = 128/255, o = 128/255 x (1 - l).
    PsdLayerRecord group;
    // With fill below 255 the group's opaque black pixel does not keep its alpha: it ends at 170
    // in red and 192 in alpha.
    group.fillOpacity = 128;
    group.colorOverlay = {{1, 1, 1}, 128, Key("norm")};
    PsdLayerRaster r = Pixel8(0, 0, 0, 255);
    PsdApplyColorOverlay(group, r, 3, 1, true);
    EXPECT_EQ(int(r.planes[0][0]), 170);
    EXPECT_EQ(int(r.planes[3][0]), 192);
    // Without an alpha plane the group's content gets one.
    PsdLayerRaster opaque = Pixel8(0, 0, 0, -1);
    // This raster has no alpha plane. The call adds one, holding the same 192 that an opaque pixel
    // gets.
    PsdApplyColorOverlay(group, opaque, 3, 1, true);
    EXPECT_EQ(int(opaque.planes[3][0]), 192);
}

TEST(PsdRowLoops, ColorOverlayFill)
{
    // Fill 0 and a full overlay: the content becomes the overlay blended over what lies beneath.
    struct Case {
        const char* name;
        double backdrop, backdropAlpha;
        double expected;
    };
    const Case cases[] = {
        {"over an opaque backdrop", 0.6, 1, 0.3},
        {"over a transparent backdrop", 0.6, 0, 0.5},
    };
    for (const Case& c : cases) {
        PsdLayerRecord rec;
        rec.fillOpacity = 0;
        rec.colorOverlay = {{0.5, 0.5, 0.5}, 255, Key("mul ")};
        PsdLayerRaster r;
        r.bounds = Rect(0, 0, 1, 1);
        // The content colour 0.9 plays no part in either result. Over opaque 0.6 the multiply
        // overlay gives 0.5 x 0.6 = 0.3; over a transparent backdrop it gives the overlay's own
        // 0.5. The alpha stays 1.
        r.planes = {Fill(1, 2, 0.9), Fill(1, 2, 1)};
        const PsdPlaneSet backdrop = {Fill(1, 2, c.backdrop), Fill(1, 2, c.backdropAlpha)};
        // One colour plane at 2 bytes per sample; the backdrop is const and only read.
        PsdApplyColorOverlayFill(rec, r, backdrop, 1, 2);
        EXPECT_NEAR(At(r.planes[0], 0, 2), c.expected, 1 / 65535.0) << c.name;
        EXPECT_NEAR(At(r.planes[1], 0, 2), 1, 0) << c.name;
    }
}

TEST(PsdRowLoops, BakeMask)
{
    PsdLayerRecord rec;
    rec.maskFlags = 0x04;   // an inverted mask: its default 255 reads as 0
    rec.maskDefaultColor = 0;
    PsdLayerRaster r;
    r.bounds = Rect(0, 0, 1, 2);
    // The raster's alpha {255, 102} becomes row 0 of a 2 x 2 mask, and row 1, outside the raster,
    // takes the default 0. The disabled and inverted bits (0x02, 0x04) are then cleared and the
    // density set to 255, so the baked mask reads as stored.
    r.planes = {Bytes8({1, 2}), Bytes8({255, 102})};
    PsdBakeMask(rec, r, Rect(0, 0, 2, 2), 1);
    EXPECT_EQ(r.mask, Bytes8({255, 102, 0, 0}));
    EXPECT_EQ(r.maskBounds.bottom, 2);
    EXPECT_EQ(rec.maskFlags & 0x06, 0);
    EXPECT_EQ(rec.maskDefaultColor, 0);
    EXPECT_EQ(rec.maskDensity, 255);
}

TEST(PsdRowLoops, CrossfadeRaster)
{
    struct Case {
        const char* name;
        int opacity;
        int content, contentAlpha, target, targetAlpha;
        int expected, expectedAlpha;
    };
    const Case cases[] = {
        {"full opacity", 255, 200, 255, 100, 255, 200, 255},
        {"half opacity", 128, 200, 255, 100, 255, 150, 255},
        {"transparent on both sides", 255, 0, 0, 0, 0, 0, 0},
        {"transparent content fades the target", 128, 0, 0, 100, 255, 100, 127},
    };
    for (const Case& c : cases) {
        // Content is mixed over the target by opacity: at 128 that is 200 x 128/255 + 100 x
        // 127/255 = 150.2. Transparent content keeps the target colour 100 and scales its alpha to
        // 255 x 127/255 = 127.
        PsdLayerRecord rec = Record("pass", c.opacity);
        PsdLayerRaster r;
        r.bounds = Rect(0, 0, 1, 1);
        r.planes = {Bytes8({c.content}), Bytes8({c.contentAlpha})};
        PsdPlaneSet target = {Bytes8({c.target}), Bytes8({c.targetAlpha})};
        // The target rectangle coincides with the raster's one pixel; there is one colour plane at
        // 1 byte.
        PsdCrossfadeRaster(rec, r, {Rect(0, 0, 1, 1), &target}, 1, 1);
        EXPECT_EQ(int(target[0][0]), c.expected) << c.name;
        EXPECT_EQ(int(target[1][0]), c.expectedAlpha) << c.name;
    }
}

// The content-alone recovery divides by e and by 2 - e, so a colour can come out far above 1:
// every 8- and 16-bit store saturates (it used to wrap to a dark value); floats stay as computed.
TEST(PsdRowLoops, MergeGroupContentSaturatesItsStores)
{
    // d = 1, e = 0.2, f = 0, a = b = 1: (0.8 + 1 / 0.2) / 1.8 = 3.22.
    for (int bps : {1, 2, 4}) {
        PsdLayerRaster r;
        r.bounds = Rect(0, 0, 1, 1);
        // The raster's colour 1 and alpha 1 are overwritten by the recovered content, whose alpha
        // comes out as the content's 0.2 to within an 8-bit step.
        r.planes = {Fill(1, bps, 1), Fill(1, bps, 1)};
        const PsdPlaneSet content = {Fill(1, bps, 1), Fill(1, bps, 0.2)};
        const PsdPlaneSet backdrop = {Fill(1, bps, 0), Fill(1, bps, 0)};
        // The arguments are the raster, the backdrop, the content, the count of colour planes and
        // the bytes per sample.
        PsdMergeGroupContent(r, backdrop, content, 1, bps);
        // A float plane holds 0.2 as 0.2f, so the expected value is worked from that, (0.8 +
        // 1/0.2f) / (2 - 0.2f), about 3.22. The 8- and 16-bit stores clamp to 1.
        const double expected = bps == 4 ? (0.8 + 1 / double(0.2f)) / (2 - double(0.2f)) : 1;
        EXPECT_NEAR(At(r.planes[0], 0, bps), expected, 1e-6) << "bps " << bps;
        EXPECT_NEAR(At(r.planes[1], 0, bps), 0.2, 0.5 / 255) << "bps " << bps;
    }
    // An ordinary case: e = 1 gives the raster's colour back.
    PsdLayerRaster r;
    r.bounds = Rect(0, 0, 1, 1);
    r.planes = {Fill(1, 2, 0.6), Fill(1, 2, 1)};
    // Backdrop 0.2 and content 0.4 leave no trace here: e = 1 returns the raster's 0.6.
    PsdMergeGroupContent(r, {Fill(1, 2, 0.2), Fill(1, 2, 1)}, {Fill(1, 2, 0.4), Fill(1, 2, 1)}, 1, 2);
    EXPECT_NEAR(At(r.planes[0], 0, 2), 0.6, 1 / 65535.0);
}

// A mask of one opaque sample in the middle of a 3 x 3 output rectangle.
Plane Feather(double feather, int bps, uint8_t defaultColor, const Plane& mask, PsdRect maskRect, PsdRect out)
{
    PsdLayerRecord rec;
    rec.maskFeather = feather;
    rec.maskDefaultColor = defaultColor;
    // The mask is copied so that callers can pass a const plane. PsdFeatherMask can grow it to the
    // output rectangle and moves maskRect with it, and the right edge of maskRect is then checked
    // against the output's.
    Plane m = mask;
    PsdFeatherMask(rec, out, m, &maskRect, bps);
    EXPECT_EQ(maskRect.right, out.right);
    return m;
}

TEST(PsdRowLoops, FeatherKernels)
{
    struct Case {
        const char* name;
        double feather;
        int bps;
        int centre, edge, corner;   // samples of the 3 x 3 result (for bps 2 in 16-bit units)
    };
    // A 3-tap kernel (L, M, L) runs along rows and then columns, so each result is a product of
    // taps. At 0.25 that is 0.824² x 255 = 173.1, 0.824 x 0.088 x 255 = 18.5 and 0.088² x 255 =
    // 1.97. At 0.5 it is 0.568² x 255 = 82.3, 0.568 x 0.216 x 255 = 31.3 and 0.216² x 255 = 11.9.
    const Case cases[] = {
        // L = 0.036 + (0.14 - 0.036) x 0.5 = 0.088, M = 0.824.
        {"0.25", 0.25, 1, 173, 18, 2},
        // L = 0.216, M = 0.568.
        {"0.5", 0.5, 1, 82, 31, 12},
        {"0.25 at 16 bits", 0.25, 2, 44497, 4752, 508},
        {"0 copies", 0, 1, 255, 0, 0},
    };
    for (const Case& c : cases) {
        const Plane one = c.bps == 1 ? Bytes8({255}) : Bytes8({0xFF, 0xFF});
        const Plane m = Feather(c.feather, c.bps, 0, one, Rect(1, 1, 2, 2), Rect(0, 0, 3, 3));
        // Indices 4, 1 and 0 are the centre, the top edge and the top-left corner of the 3 x 3
        // result; a 16-bit sample is joined high byte first.
        auto sample = [&](int i) { return c.bps == 1 ? int(m[size_t(i)]) : (m[size_t(2 * i)] << 8) | m[size_t(2 * i + 1)]; };
        EXPECT_EQ(sample(4), c.centre) << c.name;
        EXPECT_EQ(sample(1), c.edge) << c.name;
        EXPECT_EQ(sample(0), c.corner) << c.name;
    }
    // 32-bit samples stay floats: M x M.
    Plane f(4);
    // The 4 bytes hold the float 1, and the centre is read back as a float at sample 4.
    PsdStoreSample(f.data(), 4, 1);
    const Plane m = Feather(0.25, 4, 0, f, Rect(1, 1, 2, 2), Rect(0, 0, 3, 3));
    EXPECT_NEAR(At(m, 4, 4), 0.824 * 0.824, 1e-6);
    // Edges blur towards the default colour: white around a black sample.
    const Plane white = Feather(0.5, 1, 255, Bytes8({0}), Rect(0, 0, 1, 1), Rect(0, 0, 1, 1));
    EXPECT_EQ(int(white[0]), 173);   // 1 - 0.568 x 0.568
}

TEST(PsdRowLoops, FeatherTwoPasses)
{
    // 0.75: 9, 60, 117, 60, 9; the horizontal pass stores the kernel bytes themselves.
    const Plane m = Feather(0.75, 1, 0, Bytes8({255}), Rect(2, 2, 3, 3), Rect(0, 0, 5, 5));
    // In the 5 x 5 result, index 12 is the centre (row 2, column 2), index 7 is row 1 of column 2
    // and index 0 is the top-left corner; each is a product of two kernel bytes divided by 255.
    EXPECT_EQ(int(m[12]), 54);   // 117 x 117 / 255
    EXPECT_EQ(int(m[7]), 28);    // 60 x 117 / 255
    EXPECT_EQ(int(m[0]), 0);     // 9 x 9 / 255
    // 16-bit: the intermediate plane is rounded to 16 bits between the passes (30069).
    const Plane m16 = Feather(0.75, 2, 0, Bytes8({0xFF, 0xFF}), Rect(2, 2, 3, 3), Rect(0, 0, 5, 5));
    // Bytes 24 and 25 form sample 12, the centre: 30069 x 30069 / 65535 = 13796.4.
    EXPECT_EQ((m16[24] << 8) | m16[25], 13796);
    // Each kernel sums to 255: a constant mask stays constant.
    for (double feather : {0.75, 1.0, 2.0}) {
        // A 3 x 3 mask of 153 with default 153 has 153 under every tap, so any kernel that sums to
        // 255 returns 153 everywhere.
        const Plane c = Feather(feather, 1, 153, Plane(9, 153), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3));
        EXPECT_EQ(c, Plane(9, 153)) << feather;
    }
}

}  // namespace
