// Vector masks and shape coverage: the block reader, flattening, offsets, scan conversion, the
// subpath operations, the stroke band with dashes, the work budgets, and shapes, strokes and
// vector masks composed end to end from documents of the tests' writer.
#include "tests/image/psd/psd_test_util.h"

#include <cmath>

#include "image/psd/psd_fill_render.h"
#include "image/psd/psd_vector.h"

using namespace psdw;
using namespace psdblocks;

namespace {

struct ReadMask {
    bool ok = false;
    PsdLayerRecord rec;
};
ReadMask Read(const Bytes& data, uint8_t maskFlags = 2)
{
    ReadMask r;
    r.rec.maskFlags = maskFlags;
    BytesStream s(data);
    r.ok = PsdReadVectorMask(s, r.rec);
    return r;
}

// A path record other than a knot: selector and two u16 fields.
Bytes Record(uint16_t selector, uint16_t a = 0, uint16_t b = 0)
{
    return Out().U16(selector).U16(a).U16(b).Zeros(20).b;
}

// Knots in fractions of the document (a document of 1 x 1).
Bytes Mask(const std::vector<Subpath>& subpaths, uint32_t flags = 0)
{
    return VectorMaskData(subpaths, 1, 1, flags);
}

// A subpath of n corners along a zig-zag.
Subpath Corners(int n, uint16_t operation = 1)
{
    Subpath s{operation, {}};
    for (int i = 0; i < n; ++i)
        s.knots.push_back(Corner(double(i) / 8192, (i % 2) * 0.5));
    return s;
}

TEST(PsdVectorMask, Reader)
{
    const Subpath rect = RectanglePath(0.25, 0.125, 0.75, 0.5);
    Subpath handle = rect;
    handle.knots[1].outX = 0.875;
    struct Case {
        const char* name;
        Bytes data;
        uint8_t maskFlags;
        bool ok;
        size_t knots;
        bool inverted, rectangle;
    };
    const Bytes empty = Mask({}), rectMask = Mask({rect});
    const Case cases[] = {
        {"a rectangle", Mask({rect}), 2, true, 4, false, true},
        {"a handle off its anchor", Mask({handle}), 2, true, 4, false, false},
        {"two subpaths", Mask({rect, rect}), 2, true, 8, false, false},
        {"a single subtract subpath", Mask({RectanglePath(0.25, 0.125, 0.75, 0.5, 2)}), 2, true, 4, true, true},
        {"subtract with the invert flag", Mask({RectanglePath(0.25, 0.125, 0.75, 0.5, 2)}, 1), 2, true, 4, false, true},
        {"the invert flag", Mask({rect}, 1), 2, true, 4, true, true},
        {"disabled", Mask({rect}, 4), 2, true, 0, false, false},
        {"held rendered by the user mask", Mask({rect}), 0x08, true, 0, false, false},
        {"a fill rule record", Out().Raw(Mask({rect})).Raw(Record(6)).b, 2, true, 4, false, true},
        {"a trailing short record", Out().Raw(Mask({rect})).Zeros(25).b, 2, true, 4, false, true},
        {"all pixels, no subpaths", Out().Raw(empty).Raw(Record(8, 1)).b, 2, true, 0, false, false},
        {"4096 knots", Mask({Corners(2048), Corners(2048)}), 2, true, 4096, false, false},
        {"version 2", Out().U32(2).U32(0).Raw(Record(0, 4, 1)).b, 2, false, 0, false, false},
        {"no subpaths", empty, 2, false, 0, false, false},
        {"all pixels, inverted, no subpaths", Out().Raw(Mask({}, 1)).Raw(Record(8, 1)).b, 2, false, 0, false, false},
        {"all pixels with subpaths", Out().Raw(Mask({rect})).Raw(Record(8, 1)).b, 2, false, 0, false, false},
        {"an open subpath", Out().Raw(empty).Raw(Record(3, 2)).b, 2, false, 0, false, false},
        {"an open subpath knot", Out().Raw(Mask({rect})).Raw(Record(4)).b, 2, false, 0, false, false},
        {"a clipboard record", Out().Raw(Mask({rect})).Raw(Record(7)).b, 2, false, 0, false, false},
        {"selector 9", Out().Raw(Mask({rect})).Raw(Record(9)).b, 2, false, 0, false, false},
        {"operation 4", Mask({RectanglePath(0, 0, 1, 1, 4)}), 2, false, 0, false, false},
        {"one knot", Mask({Corners(1)}), 2, false, 0, false, false},
        {"4097 knots", Mask({Corners(2048), Corners(2049)}), 2, false, 0, false, false},
        {"a knot beyond its subpath", Out().Raw(empty).Raw(Record(0, 2, 1)).Raw(Mask({rect})).b, 2, false, 0, false,
         false},
        {"a knot before any subpath", Out().Raw(empty).Raw(Bytes(rectMask.end() - 4 * 26, rectMask.end())).b, 2,
         false, 0, false, false},
        {"knots missing at the end", Out().Raw(empty).Raw(Record(0, 3, 1)).b, 2, false, 0, false, false},
    };
    for (const Case& c : cases) {
        const ReadMask r = Read(c.data, c.maskFlags);
        EXPECT_EQ(r.ok, c.ok) << c.name;
        if (!r.ok || !c.ok)
            continue;
        const PsdVectorMask& m = r.rec.vectorMask;
        EXPECT_EQ(m.knots.size(), c.knots) << c.name;
        EXPECT_EQ(m.inverted, c.inverted) << c.name;
        EXPECT_EQ(m.isRectangle, c.rectangle) << c.name;
    }
    const PsdVectorMask m = Read(Mask({rect})).rec.vectorMask;
    EXPECT_EQ(m.rectMinX, 0.25);
    EXPECT_EQ(m.rectMinY, 0.125);
    EXPECT_EQ(m.rectMaxX, 0.75);
    EXPECT_EQ(m.rectMaxY, 0.5);
    ASSERT_EQ(m.subpaths.size(), 1u);
    EXPECT_EQ(m.subpaths[0].endKnot, 4u);
    EXPECT_EQ(m.knots[2].v[3], 0.75);   // the third anchor's horizontal value
    // A block that fails marks the layer unsupported; a good one leaves it reproducible.
    for (const char* key : {"vmsk", "vsms"}) {
        Layer l;
        l.blocks = {Block(key, Mask({Corners(1)}), false)};
        Document d = MakeDoc(3, 3, 8, 4, 4);
        d.layers = {l};
        std::unique_ptr<OpenResult> o = OpenPsd(d.Build());
        EXPECT_EQ(o->code, 0u) << key;
    }
}

// The vector mask of a document w x h read from subpaths given in pixels.
PsdVectorMask MaskOf(const std::vector<Subpath>& subpaths, uint32_t w, uint32_t h, uint32_t flags = 0)
{
    const ReadMask r = Read(VectorMaskData(subpaths, w, h, flags));
    EXPECT_TRUE(r.ok);
    return r.rec.vectorMask;
}

TEST(PsdVectorMask, Flattening)
{
    // One curve of flatness |P0 - 2 P1 + P2| = 32 sqrt 2 (16 x 45.3 lies between 16^2 and 32^2) is
    // cut into 32 pieces; the straight closing edge adds only its anchor.
    Subpath s{1, {Corner(0, 0), Corner(32, 32)}};
    s.knots[0].outX = 32;
    const PsdVectorMask m = MaskOf({s}, 64, 64);
    const PsdPolygon p = PsdFlattenPath(m, RgbHeader(64, 64), 0, m.knots.size());
    ASSERT_EQ(p.size(), 33u);
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[32].x, 32);
    EXPECT_EQ(p[32].y, 32);
    EXPECT_EQ(p[16].x, 32 * (1 - 0.125));   // t = 0.5: 32 (1 - (1 - t)^3)
    // The points lie on the curve: y = 32 (3 t^2 (1 - t) + t^3) at t = k / 32.
    for (int k = 1; k < 32; ++k) {
        const double t = k / 32.0;
        EXPECT_NEAR(p[size_t(k)].y, 32 * (3 * t * t * (1 - t) + t * t * t), 1e-9) << k;
    }
    // 4096 knots whose curves need 512 pieces each would pass 262144 points: nothing.
    Subpath wild{1, {}};
    for (int i = 0; i < 4096; ++i) {
        PathKnot k = Corner(i % 2, 0);
        k.outY = 100;
        k.inY = -100;
        wild.knots.push_back(k);
    }
    const PsdVectorMask big = MaskOf({wild}, 1, 1);
    EXPECT_TRUE(PsdFlattenPath(big, RgbHeader(30000, 30000), 0, big.knots.size()).empty());
}


PsdPolygon Box(double left, double top, double right, double bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

// Coverage of one pixel of a polygon rasterised over rect.
int CoverageAt(const PsdPolygon& p, const PsdRect& rect, int x, int y)
{
    std::vector<uint8_t> c;
    EXPECT_TRUE(PsdRasterizePolygon(p, rect, c));
    return c[size_t((y - rect.top) * rect.Width() + (x - rect.left))];
}

TEST(PsdShapeCoverage, EdgeThroughAPixel)
{
    // A vertical edge at x = 10.5 crosses sub-column round(10.5 x 17) = 179, the tenth of pixel 10
    // (170 to 186): 8 sub-columns to its right, 9 to its left, on each of 15 sub-rows.
    const PsdRect rect{0, 0, 4, 16};
    EXPECT_EQ(CoverageAt(Box(10.5, 0, 16, 4), rect, 10, 1), 120);
    EXPECT_EQ(CoverageAt(Box(0, 0, 10.5, 4), rect, 10, 1), 135);
    EXPECT_EQ(CoverageAt(Box(0, 0, 10.5, 4), rect, 9, 1), 255);
    EXPECT_EQ(CoverageAt(Box(0, 0, 10.5, 4), rect, 11, 1), 0);
    // The winding does not matter, and the rectangle may start anywhere in the document.
    PsdPolygon reversed = Box(10.5, 0, 16, 4);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(CoverageAt(reversed, {1, 8, 3, 12}, 10, 2), 120);
    // A horizontal edge at y = 2.5: sub-rows 0 to 6 of row 2 lie above it (y = 2 + 7.5 / 15 sits
    // just below 2.5 after the step towards minus infinity, so 8 are inside).
    EXPECT_EQ(CoverageAt(Box(0, 0, 16, 2.5), rect, 3, 2), 8 * 17);
}

TEST(PsdShapeCoverage, SubpathOperations)
{
    // Square A (2, 2)-(8, 8) combined, then square B (5, 5)-(11, 11) with each operation; probes in
    // A alone, in both, in B alone and in neither.
    struct Case {
        uint16_t op;
        int aOnly, both, bOnly;
    };
    const Case cases[] = {{1, 255, 255, 255}, {0, 255, 0, 255}, {2, 255, 0, 0}, {3, 0, 255, 0}};
    const PsdRect rect{0, 0, 16, 16};
    for (const Case& c : cases) {
        const PsdVectorMask m = MaskOf({RectanglePath(2, 2, 8, 8), RectanglePath(5, 5, 11, 11, c.op)}, 16, 16);
        std::vector<uint8_t> cov;
        ASSERT_TRUE(PsdRasterizeSubpaths(m, RgbHeader(16, 16), rect, cov)) << c.op;
        EXPECT_EQ(cov[3 * 16 + 3], c.aOnly) << c.op;
        EXPECT_EQ(cov[6 * 16 + 6], c.both) << c.op;
        EXPECT_EQ(cov[9 * 16 + 9], c.bOnly) << c.op;
        EXPECT_EQ(cov[14 * 16 + 1], 0) << c.op;
    }
    // A first subtraction starts from everything.
    const PsdVectorMask cut = MaskOf({RectanglePath(2, 2, 8, 8, 2), RectanglePath(5, 5, 11, 11, 1)}, 16, 16);
    std::vector<uint8_t> cov;
    ASSERT_TRUE(PsdRasterizeSubpaths(cut, RgbHeader(16, 16), rect, cov));
    EXPECT_EQ(cov[3 * 16 + 3], 0);
    EXPECT_EQ(cov[14 * 16 + 1], 255);
    EXPECT_EQ(cov[9 * 16 + 9], 255);
    // A subpath of two corners has fewer than 3 points.
    const PsdVectorMask thin = MaskOf({RectanglePath(2, 2, 8, 8), Subpath{1, {Corner(1, 1), Corner(4, 4)}}}, 16, 16);
    EXPECT_FALSE(PsdRasterizeSubpaths(thin, RgbHeader(16, 16), rect, cov));
}

// A spike: along x, then back at (180 - turn) degrees from the way it came.
PsdPolygon Spike(double turnDegrees)
{
    const double a = (180 - turnDegrees) * 3.14159265358979323846 / 180;
    return {{0, 0}, {100, 0}, {100 - 100 * std::cos(a), 100 * std::sin(a)}};
}

TEST(PsdShapeCoverage, Offsets)
{
    // Inwards for a positive distance whichever way the polygon winds.
    const PsdPolygon in = PsdOffsetPolygon(Box(0, 0, 10, 10), 1);
    ASSERT_EQ(in.size(), 4u);
    EXPECT_NEAR(in[0].x, 1, 1e-12);
    EXPECT_NEAR(in[0].y, 1, 1e-12);
    EXPECT_NEAR(in[2].x, 9, 1e-12);
    PsdPolygon reversed = Box(0, 0, 10, 10);
    std::reverse(reversed.begin(), reversed.end());
    const PsdPolygon out = PsdOffsetPolygon(reversed, -2);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NEAR(out[0].x, -2, 1e-12);   // (0, 10) after reversing, moved outwards
    EXPECT_NEAR(out[0].y, 12, 1e-12);
    // A turn back by 179 degrees still has a miter (1 + cos = 0.000152); 179.5 degrees has none.
    EXPECT_EQ(PsdOffsetPolygon(Spike(179), 0.5).size(), 3u);
    EXPECT_TRUE(PsdOffsetPolygon(Spike(179.5), 0.5).empty());
    // A zero-length edge.
    EXPECT_TRUE(PsdOffsetPolygon({{0, 0}, {4, 0}, {4, 0}, {0, 4}}, 1).empty());
}

TEST(PsdShapeCoverage, StrokeBand)
{
    const PsdRect rect{0, 0, 24, 64};
    const PsdPolygon outer = Box(0, 0, 60, 20);
    std::vector<uint8_t> cov, band;
    ASSERT_TRUE(PsdRasterizePolygon(outer, rect, cov));
    PsdFillSettings f;
    f.strokeWidth = 3;
    // Without dashes: the ring 3 pixels wide inside the outline.
    ASSERT_TRUE(PsdRenderStroke(f, outer, rect, cov, band));
    const auto at = [&](int x, int y) { return int(band[size_t(y * 64 + x)]); };
    EXPECT_EQ(at(1, 10), 255);
    EXPECT_EQ(at(2, 10), 255);
    EXPECT_EQ(at(3, 10), 0);
    EXPECT_EQ(at(30, 19), 255);
    EXPECT_EQ(at(30, 16), 0);
    EXPECT_EQ(at(61, 10), 0);
    // Dashes {2, 1} at width 3: 6 pixels drawn, 3 left out. The walk starts on the closing edge
    // (upwards along x = 0: dashes over y 20-14 and 11-5, the third dash's first 2 pixels over
    // 2-0), and goes on along the top with the 4 pixels left of that dash.
    f.dashes = {2, 1};
    ASSERT_TRUE(PsdRenderStroke(f, outer, rect, cov, band));
    std::string top, left;
    for (int x = 0; x < 34; ++x)
        top += at(x, 1) == 255 ? '#' : at(x, 1) == 0 ? '.' : '?';
    for (int y = 0; y < 20; ++y)
        left += at(1, y) == 255 ? '#' : at(1, y) == 0 ? '.' : '?';
    EXPECT_EQ(top, "####...######...######...######...");
    EXPECT_EQ(left, "##...######...######");
    EXPECT_EQ(at(30, 10), 0);
    // The inner outline cannot be formed, or an edge has no length.
    f.strokeWidth = 30;
    EXPECT_FALSE(PsdRenderStroke(f, Spike(179.5), rect, cov, band));
    f.strokeWidth = 3;
    EXPECT_FALSE(PsdRenderStroke(f, {{0, 0}, {4, 0}, {4, 0}, {0, 4}}, rect, cov, band));
}

TEST(PsdShapeCoverage, BudgetsIn64Bits)
{
    // A hostile shape: 4096 knots whose curves flatten to 64 pieces each, 262144 points, over a
    // PSB document 278528 rows high. Points x rows is 17 x 2^32, which a 32-bit product wraps to
    // exactly 0; in 64 bits both budgets refuse it before any row is scanned.
    constexpr uint32_t kHostileRows = 278528;
    constexpr int kHostileKnots = 4096;
    // Each segment runs the whole height with its handles a third of the way along it and 40
    // pixels aside: flatness 120, and 32^2 < 16 x 120 <= 64^2 gives 64 pieces.
    Subpath zigzag{1, {}};
    for (int i = 0; i < kHostileKnots; ++i) {
        const double y = i % 2 ? double(kHostileRows) : 0, towardsNext = i % 2 ? -1 : 1;
        PathKnot k = Corner(0.5, y);
        k.outX = 0.5 + 40;
        k.inX = 0.5 - 40;
        k.outY = k.inY = y + towardsNext * kHostileRows / 3;
        zigzag.knots.push_back(k);
    }
    const PsdFileHeader h = RgbHeader(1, kHostileRows, 2);
    const PsdVectorMask m = MaskOf({zigzag}, 1, kHostileRows);
    const PsdPolygon points = PsdFlattenPath(m, h, 0, m.knots.size());
    ASSERT_EQ(points.size(), 262144u);
    EXPECT_EQ(uint32_t(uint64_t(points.size()) * kHostileRows), 0u);
    PsdLayerRecord rec;
    rec.solidColor[0] = rec.solidColor[1] = rec.solidColor[2] = 0;
    rec.vectorMask = m;
    std::vector<std::vector<uint8_t>> planes(4);
    EXPECT_FALSE(PsdRenderFill(rec, h, {0, 0, int32_t(kHostileRows), 1}, planes, 1));
    // Two such subpaths of 131072 points each: the subpath budget refuses the first.
    Subpath half = zigzag;
    half.knots.resize(kHostileKnots / 2);
    const PsdVectorMask two = MaskOf({half, half}, 1, kHostileRows);
    std::vector<uint8_t> cov;
    EXPECT_FALSE(PsdRasterizeSubpaths(two, h, {0, 0, int32_t(kHostileRows), 1}, cov));
}

TEST(PsdShapeCoverage, CombineAndDashWorkBounded)
{
    // 1024 subpaths of 4 points over a 4000 x 4000 document: rows x points adds only 16 million
    // to the area, yet combining each subpath's coverage visits 16 million pixels: 16 billion in
    // all. The combined pixels count in the budget, so the shape is refused at once.
    constexpr int kWholeSubpaths = 1024;
    constexpr uint32_t kSide = 4000;
    std::vector<Subpath> many(kWholeSubpaths, RectanglePath(0, 0, kSide, kSide));
    const PsdVectorMask m = MaskOf(many, kSide, kSide);
    std::vector<uint8_t> cov;
    EXPECT_FALSE(PsdRasterizeSubpaths(m, RgbHeader(kSide, kSide), {0, 0, int32_t(kSide), int32_t(kSide)}, cov));
    // A stroke 5000 pixels wide with dashes of half a pixel: 30000 dash pieces per long edge, each
    // scanned over 5000 rows. The rows the pieces span count in the budget too.
    PsdFillSettings f;
    f.strokeWidth = 5000;
    f.dashes = {0.0001, 0.0001};
    std::vector<uint8_t> band;
    EXPECT_FALSE(PsdRenderStroke(f, Box(0, 0, 30000, 10000), {0, 0, 10000, 30000}, {}, band));
}

uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// A fill layer of colour (200, 100, 50) shaped by the subpaths (pixels of a w x h document).
Layer Shape(const std::vector<Subpath>& paths, uint32_t w, uint32_t h, uint32_t flags = 0, const Bytes& stroke = {})
{
    Layer l;
    l.blocks = {SolidColor(200, 100, 50), Block("vmsk", VectorMaskData(paths, w, h, flags), false)};
    if (!stroke.empty())
        l.blocks.push_back(Block("vstk", stroke, false));
    return l;
}

// An opaque layer of grey v over w x h pixels at bps bytes, with a transparency channel of value
// alpha when alpha >= 0, and a vector mask when paths are given.
Layer Pixels(uint32_t v, int w, int h, int alpha = -1, const std::vector<Subpath>& paths = {}, int bps = 1)
{
    Layer l;
    l.right = w;
    l.bottom = h;
    for (int16_t c = 0; c < 3; ++c)
        l.channels.push_back(RawChannel(c, w, h, bps, v));
    if (alpha >= 0)
        l.channels.push_back(RawChannel(-1, w, h, bps, uint32_t(alpha)));
    if (!paths.empty())
        l.blocks.push_back(Block("vsms", VectorMaskData(paths, uint32_t(w), uint32_t(h)), false));
    return l;
}

Subpath Triangle()
{
    return {1, {Corner(0, 0), Corner(16, 0), Corner(0, 16)}};
}

const char* const kInside = "strokeStyleAlignInside";

TEST(PsdShapeCoverage, ShapesComposed)
{
    const uint32_t fill = Argb(255, 200, 100, 50), blue = Argb(255, 0, 0, 255), white = Argb(255, 255, 255, 255);
    const uint32_t none = Argb(0, 255, 255, 255);   // the transparent canvas
    struct Probe {
        int x, y;
        uint32_t pixel;
    };
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        uint32_t width;
        std::vector<Probe> probes;
    };
    Layer group = Pixels(255, 16, 16);
    Layer end, header, passHeader;
    end.blocks = {SectionDivider(3, false)};
    const Bytes leftHalf = Block("vmsk", VectorMaskData({RectanglePath(0, 0, 8, 16)}, 16, 16), false);
    header.blocks = {SectionDivider(1, false, "norm"), leftHalf};
    passHeader.blocks = {SectionDivider(1, false, "pass"), leftHalf};
    Layer invert;
    invert.blocks = {Block("nvrt", {}, false), leftHalf};
    const Case cases[] = {
        // The rectangle from x 10.5 to 20.25 by its exact area: 0.5 of column 10, 0.25 of column 20.
        {"a rectangle", {Shape({RectanglePath(10.5, 0, 20.25, 4)}, 32, 4)}, 32,
         {{9, 1, none}, {10, 1, Argb(128, 200, 100, 50)}, {15, 3, fill}, {20, 1, Argb(64, 200, 100, 50)},
          {21, 1, none}}},
        // The pixel at (0, 15) is cut in half by the long edge.
        {"a triangle", {Shape({Triangle()}, 16, 16)}, 16,
         {{2, 2, fill}, {13, 1, fill}, {12, 12, none}, {0, 15, Argb(128, 200, 100, 50)}}},
        {"an inverted triangle", {Shape({Triangle()}, 16, 16, 1)}, 16, {{2, 2, none}, {12, 12, fill}, {15, 15, fill}}},
        {"a square with a square cut out", {Shape({RectanglePath(2, 2, 8, 8), RectanglePath(5, 5, 11, 11, 2)}, 16, 16)},
         16, {{3, 3, fill}, {6, 6, none}, {9, 9, none}, {7, 3, fill}}},
        {"a stroke inside", {Shape({RectanglePath(2, 2, 14, 14)}, 16, 16, 0, VectorStrokeData(1, kInside, 0, 0, 255))},
         16, {{2, 2, blue}, {8, 2, blue}, {13, 13, blue}, {3, 3, fill}, {8, 8, fill}, {1, 1, none}, {14, 14, none}}},
        {"a stroke outside",
         {Shape({RectanglePath(2, 2, 14, 14)}, 16, 16, 0, VectorStrokeData(2, "strokeStyleAlignOutside", 0, 0, 255))},
         16, {{0, 0, blue}, {1, 8, blue}, {15, 15, blue}, {2, 2, fill}, {8, 8, fill}}},
        {"a stroke on the outline",
         {Shape({RectanglePath(2, 2, 14, 14)}, 16, 16, 0, VectorStrokeData(2, "strokeStyleAlignCenter", 0, 0, 255))},
         16, {{0, 0, none}, {1, 1, blue}, {2, 2, blue}, {3, 3, fill}, {14, 8, blue}, {15, 8, none}}},
        {"a stroke without fill",
         {Shape({RectanglePath(2, 2, 14, 14)}, 16, 16, 0, VectorStrokeData(1, kInside, 0, 0, 255, false))}, 16,
         {{2, 2, blue}, {8, 8, none}}},
        {"a pixel layer with a triangle", {Pixels(255, 16, 16, -1, {Triangle()})}, 16,
         {{2, 2, white}, {12, 12, none}}},
        // The vector mask multiplies the layer's own transparency.
        {"a half-transparent pixel layer with a rectangle",
         {Pixels(255, 16, 16, 128, {RectanglePath(0, 0, 8, 16)})}, 16,
         {{3, 3, Argb(128, 255, 255, 255)}, {12, 3, none}}},
        {"an adjustment with a vector mask", {Pixels(255, 16, 16), invert}, 16,
         {{3, 3, Argb(255, 0, 0, 0)}, {12, 3, white}}},
        {"a group with a vector mask", {end, group, header}, 16, {{3, 3, white}, {12, 3, none}}},
        // Not a plain pass-through group: its content crossfades in through the mask (transparent
        // black outside).
        {"a pass-through group with a vector mask", {end, group, passHeader}, 16, {{3, 3, white}, {12, 3, 0}}},
    };
    for (const Case& c : cases) {
        Document d = MakeDoc(3, 3, 8, c.width, 16);
        if (c.width == 32)
            d.height = 4;
        d.layers = c.layers;
        d.noImageData = true;
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(d.Build(), bmp, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; }), 0u) << c.name;
        for (const Probe& p : c.probes)
            EXPECT_EQ(PixelAt(bmp, p.x, p.y), p.pixel)
                << c.name << " at " << p.x << ", " << p.y << std::hex << " got " << PixelAt(bmp, p.x, p.y);
    }
    // What the shapes cannot reproduce still falls back: a stroke on an inverted shape, an open
    // subpath, a vector mask in a 32-bit document.
    struct Refused {
        const char* name;
        Layer layer;
        uint16_t depth;
    };
    Layer open;
    open.blocks = {SolidColor(1, 2, 3), Block("vmsk", Out().U32(3).U32(0).U16(3).U16(2).Zeros(22).b, false)};
    const Refused refused[] = {
        {"a stroke on an inverted shape", Shape({Triangle()}, 16, 16, 1, VectorStrokeData(1, kInside, 0, 0, 255)), 8},
        {"an open subpath", open, 8},
        {"a 32-bit vector mask", Pixels(FloatBits(1), 16, 16, -1, {Triangle()}, 4), 32},
    };
    for (const Refused& r : refused) {
        Document d = MakeDoc(3, 3, r.depth, 16, 16);
        d.layers = {r.layer};
        d.noImageData = true;
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(d.Build(), bmp), XBMP_ERR_UNSUPPORTED_FORMAT) << r.name;
    }
}

}  // namespace
