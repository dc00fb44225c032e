// Fill rendering: gradients of each kind, the colour between stops, patterns, the coverage
// budget, and gradient and pattern fill layers composed end to end, with and without a shape.
#include "tests/image/psd/psd_test_util.h"

#include <cmath>

#include "image/psd/psd_fill_render.h"
#include "image/psd/psd_read.h"
#include "image/srgb.h"

using namespace psdw;

namespace {

// Black at 0 to white at 4096, midpoints 0.5, smoothness 0 unless changed.
PsdLayerRecord GradientLayer(uint32_t type, double angle)
{
    PsdLayerRecord rec;
    rec.hasGradientFill = true;
    PsdFillSettings& f = rec.fill;
    f.gradientType = type;
    f.angle = angle;
    f.smoothness = 0;
    f.colorStops = {{0, {0, 0, 0}, 0.5}, {4096, {255, 255, 255}, 0.5}};
    return rec;
}

// The red sample and the alpha at (x, y) of a fill rendered over the whole document.
struct Rendered {
    std::vector<std::vector<uint8_t>> planes = std::vector<std::vector<uint8_t>>(4);
    int32_t width = 0;
    int Red(int x, int y) const { return planes[0][size_t(y * width + x)]; }
    int Alpha(int x, int y) const { return planes[3][size_t(y * width + x)]; }
};
Rendered Render(const PsdLayerRecord& rec, uint32_t w, uint32_t h)
{
    Rendered r;
    r.width = int32_t(w);
    EXPECT_TRUE(PsdRenderFill(rec, RgbHeader(w, h), {0, 0, int32_t(h), int32_t(w)}, r.planes, 1));
    return r;
}

TEST(PsdFillRender, GradientKinds)
{
    struct Probe {
        int x, y, red;
    };
    struct Case {
        const char* name;
        PsdLayerRecord rec;
        std::vector<Probe> probes;   // over a 100 x 50 document
    };
    PsdLayerRecord reversed = GradientLayer(PsdKey("Lnr "), 0);
    reversed.fill.reverse = true;
    const Case cases[] = {
        // L = 100, centre (50, 25): t = x / 100.
        {"linear at 0 degrees", GradientLayer(PsdKey("Lnr "), 0), {{0, 0, 0}, {99, 7, 252}, {25, 49, 64}}},
        // cos 90 degrees is below 1e-9: L = 50 and t = 0.5 - (y - 25) / 50.
        {"linear at 90 degrees", GradientLayer(PsdKey("Lnr "), 90), {{0, 0, 255}, {70, 49, 5}, {3, 10, 204}}},
        // t = 2 |x - 50| / 100: 1 at both ends, 0 on the centre line.
        {"reflected", GradientLayer(PsdKey("Rflc"), 0), {{0, 3, 255}, {50, 3, 0}, {80, 3, 153}}},
        // 0.75 straight above the centre, 0.25 straight below.
        {"angle", GradientLayer(PsdKey("Angl"), 0), {{50, 10, 191}, {50, 40, 64}}},
        // t = hypot / R with R = floor(L / 2) = 50 (L = 100 at 0 degrees).
        {"radial", GradientLayer(PsdKey("Rdl "), 0), {{50, 25, 0}, {80, 25, 153}, {0, 25, 255}}},
        // t = 0.2 at column 20 reversed to 0.8.
        {"reversed", reversed, {{20, 0, 204}}},
    };
    for (const Case& c : cases) {
        const Rendered r = Render(c.rec, 100, 50);
        for (const Probe& p : c.probes)
            EXPECT_EQ(r.Red(p.x, p.y), p.red) << c.name << " at " << p.x << ", " << p.y;
        EXPECT_EQ(r.Alpha(10, 10), 255) << c.name;
    }
}

TEST(PsdFillRender, ColorBetweenStops)
{
    PsdFillSettings f = GradientLayer(PsdKey("Lnr "), 0).fill;
    f.colorStops[0].midpoint = 0.25;
    double c[3];
    PsdGradientColorAt(f, 0.25, c);   // at the midpoint: halfway
    EXPECT_DOUBLE_EQ(c[0], 127.5);
    PsdGradientColorAt(f, -1, c);
    EXPECT_EQ(c[1], 0);
    PsdGradientColorAt(f, 2, c);
    EXPECT_EQ(c[2], 255);
    EXPECT_DOUBLE_EQ(PsdMidpointRemap(0.625, 0.25), 0.75);
    // Smoothness 1: h = g + 0.5 (3g^2 - 2g^3 - g); at g = 0.25 that is 0.203125.
    f.colorStops[0].midpoint = 0.5;
    f.smoothness = 1;
    PsdGradientColorAt(f, 0.25, c);
    EXPECT_DOUBLE_EQ(c[0], 255 * 0.203125);
    // Linear light halfway between black and white: 0.5 encoded, in single precision.
    f.smoothness = 0;
    f.linearInterpolation = true;
    PsdGradientColorAt(f, 0.5, c);
    EXPECT_NEAR(c[0], 255 * (1.055 * std::pow(0.5, 1 / 2.4) - 0.055), 1e-4);
    EXPECT_EQ(c[0], double(LinearToSrgb(0.5f) * 255));
    // Perceptual: grey stays grey, the ends stay put.
    f.linearInterpolation = false;
    f.perceptualInterpolation = true;
    PsdGradientColorAt(f, 0.5, c);
    EXPECT_NEAR(c[0], c[1], 1e-6);
    EXPECT_NEAR(c[1], c[2], 1e-6);
    PsdGradientColorAt(f, 1, c);
    EXPECT_NEAR(c[0], 255, 1e-6);
}

TEST(PsdFillRender, TransparencyStops)
{
    PsdLayerRecord rec = GradientLayer(PsdKey("Lnr "), 0);
    rec.fill.transparencyStops = {{0, 1, 0.5}, {4096, 0, 0.5}};
    const Rendered r = Render(rec, 100, 1);
    EXPECT_EQ(r.Alpha(0, 0), 255);
    EXPECT_EQ(r.Alpha(25, 0), 191);   // 0.75
    EXPECT_EQ(r.Alpha(99, 0), 3);     // 0.01
}

TEST(PsdFillRender, Patterns)
{
    auto tile = std::make_shared<PsdLayersPrivate::PatternTile>();
    tile->width = 2;
    tile->height = 1;
    tile->planes[0] = {0, 200};
    tile->planes[1] = {0, 0};
    tile->planes[2] = {0, 0};
    tile->planes[3] = {255, 255};
    PsdLayerRecord rec;
    rec.hasPattern = true;
    rec.fill.patternTile = tile;
    rec.fill.patternScale = 2;
    // Every 2 x 2 columns; odd columns blend the neighbouring samples half and half.
    const Rendered r = Render(rec, 5, 1);
    const int expected[] = {0, 100, 200, 100, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(r.Red(x, 0), expected[x]) << x;
    // A transparent neighbour weighs nothing in the colour, half in the alpha.
    tile->planes[3] = {255, 0};
    double c[3], a;
    PsdSamplePattern(rec.fill, 1, 0, c, &a);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(a, 127.5);
    rec.fill.phaseX = 1;   // shifts by one column: x = 1 reads sample 0
    rec.fill.patternScale = 1;
    PsdSamplePattern(rec.fill, 1, 0, c, &a);
    EXPECT_EQ(a, 255);
    PsdSamplePattern(rec.fill, -4, 0, c, &a);   // wraps on the left
    EXPECT_EQ(a, 0);
}

TEST(PsdFillRender, OutsideTheOutputAndStrokes)
{
    PsdLayerRecord rec = GradientLayer(PsdKey("Lnr "), 0);
    std::vector<std::vector<uint8_t>> planes(4, std::vector<uint8_t>(7, 9));
    ASSERT_TRUE(PsdRenderFill(rec, RgbHeader(10, 10), {0, 20, 2, 22}, planes, 1));
    for (const auto& p : planes)
        EXPECT_EQ(p, std::vector<uint8_t>(4, 0));
    // A stroke follows one outline: not an inverted shape, not several subpaths.
    rec.fill.strokeWidth = 3;
    rec.vectorMask.knots.resize(8);
    rec.vectorMask.subpaths = {{4, 1}, {8, 1}};
    EXPECT_FALSE(PsdRenderFill(rec, RgbHeader(10, 10), {0, 0, 10, 10}, planes, 1));
    rec.vectorMask.knots.resize(4);
    rec.vectorMask.subpaths = {{4, 1}};
    rec.vectorMask.inverted = true;
    EXPECT_FALSE(PsdRenderFill(rec, RgbHeader(10, 10), {0, 0, 10, 10}, planes, 1));
}

TEST(PsdFillRender, GradientAlongAShape)
{
    // A linear gradient aligned with the rectangle from x 4 to 12 of a 16 x 1 document: the box is
    // the path's, the centre x = 0.5 x 8 + 4 - 0.5 = 7.5 and the length 8 - 1 = 7, so the gradient
    // runs from the first pixel's centre to the last one's: t = (x - 7.5) / 7 + 0.5.
    PsdLayerRecord rec = GradientLayer(PsdKey("Lnr "), 0);
    PsdVectorMask& m = rec.vectorMask;
    for (double x : {4, 12, 12, 4}) {
        const double y = m.knots.size() >= 2 ? 1 : 0;
        m.knots.push_back({{y, x / 16, y, x / 16, y, x / 16}});
    }
    m.subpaths = {{4, 1}};
    const Rendered r = Render(rec, 16, 1);
    const int expected[][2] = {{2, 0}, {3, 0}, {4, 0}, {5, 36}, {7, 109}, {11, 255}, {12, 0}};
    for (const auto& [x, red] : expected)
        EXPECT_EQ(r.Red(x, 0), red) << x;
    EXPECT_EQ(r.Alpha(3, 0), 0);
    EXPECT_EQ(r.Alpha(4, 0), 255);
    EXPECT_EQ(r.Alpha(11, 0), 255);
    EXPECT_EQ(r.Alpha(12, 0), 0);
}

TEST(PsdFillRender, CoverageBudgetIn64Bits)
{
    // 262144 points x 278528 rows is 17 x 2^32: a 32-bit product wraps to 0, below the budget.
    constexpr int64_t kHostilePoints = 262144, kHostileRows = 278528;
    EXPECT_FALSE(PsdCoverageWithinBudget(kHostilePoints, kHostileRows));
    EXPECT_EQ(uint32_t(uint64_t(kHostilePoints) * uint64_t(kHostileRows)), 0u);
    EXPECT_TRUE(PsdCoverageWithinBudget(4, 300000));
    EXPECT_TRUE(PsdCoverageWithinBudget(1000, 100000));
    EXPECT_FALSE(PsdCoverageWithinBudget(1001, 100000));
}

// A gradient fill layer's block: black to white, smoothness 0.
Bytes GradientFill(const char* type, double angle, bool reverse = false)
{
    const auto stop = [](int location, double v) {
        return DescEntry("Objc", DescObjectBody("Clrt", {DescRgb("Clr ", v, v, v), DescLong("Lctn", location),
                                                         DescLong("Mdpn", 50)}));
    };
    return Block("GdFl", Descriptor("null", {DescUnitFloat("Angl", "#Ang", angle), DescEnum("Type", "GrdT", type),
                                             DescBool("Rvrs", reverse),
                                             DescObject("Grad", "Grdn", {DescDouble("Intr", 0),
                                                                         DescList("Clrs", {stop(0, 0), stop(4096, 255)})})}),
                 false);
}

Bytes PatternFill(const char* id)
{
    return Block("PtFl", Descriptor("null", {DescObject("Ptrn", "Ptrn", {DescText("Idnt", std::u16string(id, id + strlen(id)))})}),
                 false);
}

uint32_t Grey(int v)
{
    return 0xFF000000u | uint32_t(v) << 16 | uint32_t(v) << 8 | uint32_t(v);
}

TEST(PsdFillRender, FillLayersComposed)
{
    struct Case {
        const char* name;
        Bytes block;
        std::vector<Bytes> tail;
        std::vector<uint32_t> expected;   // the 4 x 1 result
    };
    const Case cases[] = {
        // t = x / 4: 0, 63.75, 127.5, 191.25.
        {"linear", GradientFill("Lnr ", 0), {}, {Grey(0), Grey(64), Grey(128), Grey(191)}},
        {"reversed", GradientFill("Lnr ", 0, true), {}, {Grey(255), Grey(191), Grey(128), Grey(64)}},
        // t = 2 |x - 2| / 4: 1, 0.5, 0, 0.5.
        {"reflected", GradientFill("Rflc", 0), {}, {Grey(255), Grey(128), Grey(0), Grey(128)}},
        // (10, 20, 30) at alpha 200 on the transparent canvas.
        {"pattern", PatternFill("p1"), {PatternBlock("p1", 10, 20, 30, 200)},
         {0xC80A141Eu, 0xC80A141Eu, 0xC80A141Eu, 0xC80A141Eu}},
    };
    for (const Case& c : cases) {
        Layer l;
        l.blocks = {c.block};
        Document d = MakeDoc(3, 3, 8, 4, 1);
        d.layers = {l};
        d.tailBlocks = c.tail;
        d.noImageData = true;
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(d.Build(), bmp, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; }), 0u) << c.name;
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(bmp, x, 0), c.expected[size_t(x)]) << c.name << " pixel " << x << std::hex << " got "
                                                                  << PixelAt(bmp, x, 0);
    }
    // A pattern fill whose pattern no block holds still answers 0xBAD2000B.
    const std::vector<Bytes> refused[] = {
        {PatternFill("p1")},
    };
    for (const std::vector<Bytes>& blocks : refused) {
        Layer l;
        l.blocks = blocks;
        Document d = MakeDoc(3, 3, 8, 4, 1);
        d.layers = {l};
        d.tailBlocks = {PatternBlock("other", 1, 2, 3, 4)};
        d.noImageData = true;
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(d.Build(), bmp), XBMP_ERR_UNSUPPORTED_FORMAT);
    }
}

}  // namespace
