// Layer effects: the distance map, the box pass and the stroke dilation on small masks, which
// layers qualify, every effect kind composed end to end with pixels worked out by hand from the
// formulas, the refusals, and the working buffers held to the memory budget.
#include "tests/image/psd/psd_test_util.h"

#include <cmath>

#include "image/psd/psd_effects.h"

using namespace psdw;
using namespace psdblocks;

namespace {

constexpr uint32_t kTransparent = 0;   // only the alpha byte is compared

// A mask from rows of text: '#' is 255, anything else 0.
std::vector<uint8_t> Mask(const std::vector<const char*>& rows)
{
    std::vector<uint8_t> m;
    for (const char* r : rows)
        for (const char* c = r; *c; ++c)
            m.push_back(*c == '#' ? 255 : 0);
    return m;
}

TEST(PsdEffects, DistanceMapIsExact)
{
    const std::vector<const char*> rows = {"..#......##..", ".###.......#.", "..#..........", ".........#...",
                                           "####.....##..", "#..#.........", "####......###", ".............",
                                           "......#......"};
    const int64_t w = 13, h = 9;
    const std::vector<uint8_t> m = Mask(rows);
    for (const bool outer : {true, false}) {
        const std::vector<double> Q = PsdDistanceMap(m.data(), w, h, outer);
        ASSERT_EQ(Q.size(), size_t(w * h));
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // Brute force over the bordered grid: the ring counts as outside the layer.
                double best = kPsdDistanceFar;
                for (int64_t ty = -1; ty <= h; ++ty)
                    for (int64_t tx = -1; tx <= w; ++tx) {
                        const bool inside = tx >= 0 && ty >= 0 && tx < w && ty < h && m[size_t(ty * w + tx)] != 0;
                        if (inside == outer)
                            best = std::min(best, double((tx - x) * (tx - x) + (ty - y) * (ty - y)));
                    }
                EXPECT_EQ(Q[size_t(y * w + x)], best) << "outer " << outer << " at " << x << ", " << y;
            }
    }
    // The ring is outside: the middle of a fully covered 3 x 3 mask lies 2 pixels from it.
    const std::vector<uint8_t> full(9, 255);
    EXPECT_EQ(PsdDistanceMap(full.data(), 3, 3, false)[4], 4);
    // No target at all.
    const std::vector<uint8_t> empty(6, 0);
    for (const double q : PsdDistanceMap(empty.data(), 3, 2, true))
        EXPECT_EQ(q, kPsdDistanceFar);
}

TEST(PsdEffects, BoxPass)
{
    struct Case {
        bool alongRows, forward;
        std::vector<double> expected;
    };
    // Windows of 2: forward j..j+1, backward j-1..j, beyond the line 0.
    const Case cases[] = {
        {true, true, {1.5, 2.5, 3.5, 2}},
        {true, false, {0.5, 1.5, 2.5, 3.5}},
        {false, true, {1.5, 2.5, 3.5, 2}},
        {false, false, {0.5, 1.5, 2.5, 3.5}},
    };
    for (const Case& c : cases) {
        std::vector<double> g = {1, 2, 3, 4};
        PsdBoxPass(g.data(), c.alongRows ? 4 : 1, c.alongRows ? 1 : 4, 2, c.alongRows, c.forward);
        EXPECT_EQ(g, c.expected) << c.alongRows << c.forward;
    }
}

TEST(PsdEffects, DilateMask)
{
    struct Case {
        const char* name;
        std::vector<const char*> rows;
        int n;
        int x, y, expected;
    };
    const Case cases[] = {
        // A line one pixel wide: d = 1 on its own row gives 255.
        {"single-pixel line", {"..#..", "..#..", "..#..", "..#.."}, 1, 2, 1, 255},
        {"middle of a 3 x 3 block", {".....", ".###.", ".###.", ".###.", "....."}, 1, 2, 2, 0},
        {"edge of a 3 x 3 block", {".....", ".###.", ".###.", ".###.", "....."}, 1, 2, 1, 255},
        // The row above ends one pixel from a zero: T[1][1][1].
        {"lone pixel above", {".........", "....#....", "#########", "#########", "........."}, 1, 4, 2, 150},
        // Rows beyond the canvas count as zero: T[2][2][0] two rows from the top.
        {"two rows from the top edge", {"#########", "#########", "#########", "#########"}, 2, 4, 1, 255},
        {"three rows from the top edge", {"#########", "#########", "#########", "#########", "#########",
                                          "#########", "#########"}, 2, 4, 3, 0},
        // Two pixels from a zero on its own row and on the rows around: T[2][1][2] = 195 loses to
        // T[2][0][2] = 255.
        {"second column", {"#########", "#########", "#########", "#########", "#########"}, 2, 1, 2, 255},
        {"zero pixels stay 0", {"#.#"}, 8, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> m = Mask(c.rows);
        const int64_t w = int64_t(strlen(c.rows[0])), h = int64_t(c.rows.size());
        EXPECT_EQ(PsdDilateMask(m.data(), w, h, c.n)[size_t(c.y * w + c.x)], c.expected) << c.name;
    }
}

// A plain normal layer over (1, 1)-(3, 3) with one drop shadow.
PsdLayerRecord ShadowedRecord()
{
    PsdLayerRecord r;
    r.bounds = {1, 1, 3, 3};
    r.blendMode = PsdKey("norm");
    r.hasEffects = true;
    PsdEffectRecord e;
    e.kind = PsdKey("DrSh");
    r.effects = {e};
    return r;
}

TEST(PsdEffects, WhichLayersQualify)
{
    struct Case {
        const char* name;
        std::function<void(PsdLayerRecord&, PsdFileHeader&)> change;
        bool ok;
    };
    const Case cases[] = {
        {"plain layer", [](PsdLayerRecord&, PsdFileHeader&) {}, true},
        {"depth 16", [](PsdLayerRecord&, PsdFileHeader& h) { h.depth = 16; }, false},
        {"grayscale", [](PsdLayerRecord&, PsdFileHeader& h) { h.mode = PSD_MODE_GRAYSCALE; }, false},
        {"two effects", [](PsdLayerRecord& r, PsdFileHeader&) { r.effects.push_back(r.effects[0]); }, false},
        {"opacity 254", [](PsdLayerRecord& r, PsdFileHeader&) { r.opacity = 254; }, false},
        {"fill 254", [](PsdLayerRecord& r, PsdFileHeader&) { r.fillOpacity = 254; }, false},
        {"multiply", [](PsdLayerRecord& r, PsdFileHeader&) { r.blendMode = PsdKey("mul "); }, false},
        {"colour overlay", [](PsdLayerRecord& r, PsdFileHeader&) { r.colorOverlay.opacity = 1; }, false},
        {"blend-if", [](PsdLayerRecord& r, PsdFileHeader&) { r.hasBlendingRanges = true; }, false},
        {"user mask enabled", [](PsdLayerRecord& r, PsdFileHeader&) { r.maskFlags = 0; }, false},
        {"group header", [](PsdLayerRecord& r, PsdFileHeader&) { r.sectionType = 1; }, false},
        {"clipped", [](PsdLayerRecord& r, PsdFileHeader&) { r.clipped = true; }, false},
        {"text", [](PsdLayerRecord& r, PsdFileHeader&) { r.isText = true; }, false},
        {"invert adjustment", [](PsdLayerRecord& r, PsdFileHeader&) { r.invert = true; }, false},
        {"gradient map", [](PsdLayerRecord& r, PsdFileHeader&) { r.hasGradientMap = true; }, false},
        {"identity adjustment", [](PsdLayerRecord& r, PsdFileHeader&) { r.identityAdjustment = true; }, false},
        {"solid colour fill", [](PsdLayerRecord& r, PsdFileHeader&) { r.solidColor[0] = 0; }, false},
        {"gradient fill", [](PsdLayerRecord& r, PsdFileHeader&) { r.fill.colorStops.resize(2); }, false},
        {"pattern fill", [](PsdLayerRecord& r, PsdFileHeader&) { r.fill.patternId = "p"; }, false},
        {"bounds past the right", [](PsdLayerRecord& r, PsdFileHeader&) { r.bounds.right = 5; }, false},
        {"bounds above the top", [](PsdLayerRecord& r, PsdFileHeader&) { r.bounds.top = -1; }, false},
        {"bounds on the rectangle's edges", [](PsdLayerRecord& r, PsdFileHeader&) { r.bounds = {0, 0, 4, 4}; }, true},
    };
    for (const Case& c : cases) {
        PsdLayerRecord r = ShadowedRecord();
        PsdFileHeader h = RgbHeader(4, 4);
        c.change(r, h);
        EXPECT_EQ(PsdCanRenderEffects(r, h, {0, 0, 4, 4}), c.ok) << c.name;
    }
}

TEST(PsdEffects, BuffersWithinTheBudget)
{
    // Named fixture: a PSB canvas of 65536 x 65536, whose pixel count a 32-bit product wraps to
    // 0; its mask and effect planes (5 x 2^32 bytes) pass the memory budget.
    constexpr int32_t kHugeSide = 65536;
    EXPECT_EQ(uint32_t(uint64_t(kHugeSide) * uint64_t(kHugeSide)), 0u);
    const PsdRect huge{0, 0, kHugeSide, kHugeSide};
    PsdLayerRecord r = ShadowedRecord();
    PsdLayerRaster raster;
    raster.bounds = r.bounds;
    raster.planes.assign(4, std::vector<uint8_t>(4, 255));
    PsdPlaneSet none;
    PsdBudget budget;
    EXPECT_EQ(PsdApplyLayerEffects(r, raster, RgbHeader(kHugeSide, kHugeSide), {huge, &none}, &budget), XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(budget.used, 0);

    // A small canvas when the composite has used up its budget: refused, canvas untouched.
    PsdPlaneSet canvas(4, std::vector<uint8_t>(16, 7));
    const PsdPlaneSet before = canvas;
    budget.used = kPsdMemoryBudget - 64;
    EXPECT_EQ(PsdApplyLayerEffects(r, raster, RgbHeader(4, 4), {{0, 0, 4, 4}, &canvas}, &budget), XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(canvas, before);
    // With room it draws and gives its share back.
    budget.used = 1000;
    EXPECT_EQ(PsdApplyLayerEffects(r, raster, RgbHeader(4, 4), {{0, 0, 4, 4}, &canvas}, &budget), 0u);
    EXPECT_EQ(budget.used, 1000);
    EXPECT_NE(canvas, before);
}

TEST(PsdEffects, SoftEdgesDrawNothing)
{
    PsdLayerRecord r = ShadowedRecord();
    PsdLayerRaster raster;
    raster.bounds = r.bounds;
    raster.planes.assign(4, std::vector<uint8_t>(4, 255));
    raster.planes[3][2] = 128;
    PsdPlaneSet canvas(4, std::vector<uint8_t>(16, 7));
    const PsdPlaneSet before = canvas;
    EXPECT_EQ(PsdApplyLayerEffects(r, raster, RgbHeader(4, 4), {{0, 0, 4, 4}, &canvas}, nullptr),
              XBMP_ERR_UNSUPPORTED_FORMAT);
    EXPECT_EQ(canvas, before);
}

// An opaque layer of one colour over the rectangle, or with the alpha given.
Layer Solid(int top, int left, int bottom, int right, std::array<uint8_t, 3> c,
            const std::function<uint32_t(int, int)>& alpha = {})
{
    Layer l = LayerOver(top, left, bottom, right);
    const int w = right - left, h = bottom - top;
    for (int k = 0; k < 3; ++k)
        l.channels.push_back({int16_t(k), ChannelData(RAW, SolidPlane(w, h, 1, c[size_t(k)]), w, h, 1, false)});
    if (alpha)
        l.channels.push_back({-1, ChannelData(RAW, MakePlane(w, h, 1, alpha), w, h, 1, false)});
    return l;
}

struct Expected {
    int x, y;
    uint32_t argb;   // kTransparent: alpha 0, colours not compared
};

uint32_t Compose(const std::vector<Layer>& layers, int w, int h, XBitmap& bmp, const std::vector<Bytes>& tail = {})
{
    Document d = MakeDoc(3, 3, 8, uint32_t(w), uint32_t(h));
    d.layers = layers;
    d.tailBlocks = tail;
    d.noImageData = true;
    return LoadPsd(d.Build(), bmp, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; });
}

TEST(PsdEffects, EffectsComposed)
{
    constexpr std::array<uint8_t, 3> kRed = {255, 0, 0}, kGrey = {128, 128, 128};
    constexpr std::array<double, 3> kBlue = {0, 0, 255}, kGreen = {0, 255, 0}, kWhite = {255, 255, 255};
    constexpr uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    const auto withEffects = [](Layer l, std::vector<Bytes> effects) {
        l.blocks.push_back(EffectsBlock(effects));
        return l;
    };
    const Layer square = Solid(2, 2, 4, 4, kRed);
    struct Case {
        const char* name;
        Layer layer;
        int w, h;
        std::vector<Expected> expected;
        std::vector<Bytes> tail;
    };
    const Case cases[] = {
        // Angle 90 puts the shadow below, only where the layer is transparent; 50 % gives
        // round(127.5) = 128.
        {"drop shadow at 90 degrees", withEffects(square, {ShadowEffect("DrSh", 90, 1, kBlue, 50)}), 8, 6,
         {{2, 3, red}, {2, 4, 0x800000FFu}, {3, 4, 0x800000FFu}, {2, 5, kTransparent}, {4, 3, kTransparent}}},
        {"drop shadow at 0 degrees", withEffects(square, {ShadowEffect("DrSh", 0, 2, kBlue, 100)}), 8, 6,
         {{0, 2, blue}, {1, 3, blue}, {2, 2, red}, {4, 2, kTransparent}}},
        {"drop shadow at 180 degrees", withEffects(square, {ShadowEffect("DrSh", 180, 2, kBlue, 100)}), 8, 6,
         {{4, 2, blue}, {5, 3, blue}, {1, 2, kTransparent}}},
        {"a disabled second effect", withEffects(square, {ShadowEffect("DrSh", 90, 1, kBlue, 100),
                                                          ShadowEffect("IrSh", 90, 1, kGreen, 100, false, false)}), 8, 6,
         {{2, 2, red}, {2, 4, blue}}},
        // The top row's source lies above the canvas: v = o.
        {"inner shadow at the canvas edge", withEffects(Solid(0, 2, 3, 4, kRed), {ShadowEffect("IrSh", 90, 1, kBlue, 100)}),
         8, 6, {{2, 0, blue}, {3, 0, blue}, {2, 1, red}, {2, 2, red}}},
        {"inner shadow inside", withEffects(square, {ShadowEffect("IrSh", 90, 1, kBlue, 100)}), 8, 6,
         {{2, 2, blue}, {2, 3, red}, {2, 4, kTransparent}}},
        // r = 10: (10 - d) / 20 at distance d: 0.45 -> 115, 0.4 -> 102, (10 - sqrt 2) / 20 -> 109.
        {"outer glow of size 9", withEffects(Solid(10, 10, 11, 11, kRed), {GlowEffect("OrGl", 9, kGreen)}), 21, 21,
         {{10, 10, red}, {11, 10, 0x7300FF00u}, {10, 12, 0x6600FF00u}, {11, 11, 0x6D00FF00u}, {20, 10, kTransparent},
          {10, 0, kTransparent}}},
        // r = 2: the edge is 1 from outside, 0.25 -> 64 of white over red; the middle is 2 away.
        {"inner glow of size 1", withEffects(Solid(2, 2, 5, 5, kRed), {GlowEffect("IrGl", 1, kWhite)}), 8, 8,
         {{2, 3, 0xFFFF4040u}, {2, 2, 0xFFFF4040u}, {3, 3, red}}},
        {"satin at distance 0", withEffects(square, {ShadowEffect("ChFX", 0, 0, kBlue, 100)}), 8, 6, {{2, 2, red}, {3, 3, red}}},
        {"inverted satin at distance 0", withEffects(square, {ShadowEffect("ChFX", 0, 0, kBlue, 100, true)}), 8, 6,
         {{2, 2, blue}, {3, 3, blue}, {1, 1, kTransparent}}},
        // |M(x + 1) - M(x - 1)| along a row three wide: 1, 0, 1.
        {"satin at distance 1", withEffects(Solid(2, 2, 3, 5, kRed), {ShadowEffect("ChFX", 0, 1, kBlue, 100)}), 8, 6,
         {{2, 2, blue}, {3, 2, red}, {4, 2, blue}}},
        {"1-pixel stroke on a line", withEffects(Solid(1, 3, 5, 4, kRed), {StrokeEffect(1, kBlue, 100)}), 8, 6,
         {{3, 1, blue}, {3, 3, blue}, {3, 4, blue}}},
        {"1-pixel stroke on a block", withEffects(Solid(2, 2, 5, 5, kRed), {StrokeEffect(1, kBlue, 100)}), 8, 8,
         {{2, 2, blue}, {3, 2, blue}, {4, 3, blue}, {3, 3, red}, {1, 1, kTransparent}}},
        // T[1][1][1] = 150 below a lone pixel: red 105, blue 150.
        {"stroke coverage 150", withEffects(Solid(1, 0, 4, 9, kRed, [](int x, int y) { return y > 0 || x == 4 ? 255u : 0u; }),
                                            {StrokeEffect(1, kBlue, 100)}), 9, 5,
         {{4, 1, blue}, {4, 2, 0xFF690096u}, {3, 1, kTransparent}}},
        // Half a stroke mixes over the layer: q = s = 0.5 on the edge, half red and half blue,
        // still opaque (the layer is not thinned under a stroke below full opacity).
        {"stroke at 50 %", withEffects(Solid(2, 2, 5, 5, kRed), {StrokeEffect(1, kBlue, 50)}), 8, 8,
         {{2, 2, 0xFF800080u}, {3, 3, red}}},
        // Left edge: gx = 0.5, L = 0.0599, shadow t = 0.880 -> alpha 168, black over 128 -> 44;
        // right edge: L = 0.8345, highlight t = 0.669 -> alpha 128, white over 128 -> 192.
        {"inner bevel", withEffects(Solid(0, 2, 5, 6, kGrey), {BevelEffect(1, "In  ")}), 8, 5,
         {{2, 2, 0xFF2C2C2Cu}, {5, 2, 0xFFC0C0C0u}, {3, 2, 0xFF808080u}, {4, 2, 0xFF808080u}, {1, 2, kTransparent}}},
        {"inner bevel pointing out", withEffects(Solid(0, 2, 5, 6, kGrey), {BevelEffect(1, "Out ")}), 8, 5,
         {{2, 2, 0xFFC0C0C0u}, {5, 2, 0xFF2C2C2Cu}}},
        // The box is the layer's: t = (x - 4) / 4 + 0.5 over columns 2 to 5.
        {"gradient overlay", withEffects(Solid(0, 2, 1, 6, kRed), {GradientOverlayEffect(100)}), 8, 1,
         {{2, 0, 0xFF000000u}, {3, 0, 0xFF404040u}, {4, 0, 0xFF808080u}, {5, 0, 0xFFBFBFBFu}, {1, 0, kTransparent},
          {6, 0, kTransparent}}},
        {"gradient overlay at 50 %", withEffects(Solid(0, 2, 1, 6, kRed), {GradientOverlayEffect(50)}), 8, 1,
         {{2, 0, 0xFF7F0000u}}},
        // (10, 20, 30) at alpha 200 over red: 63, 16, 24.
        {"pattern overlay", withEffects(Solid(0, 1, 1, 3, kRed), {PatternOverlayEffect("p1")}), 4, 1,
         {{1, 0, 0xFF3F1018u}, {2, 0, 0xFF3F1018u}, {0, 0, kTransparent}}, {PatternBlock("p1", 10, 20, 30, 200)}},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        ASSERT_EQ(Compose({c.layer}, c.w, c.h, bmp, c.tail), 0u) << c.name;
        for (const Expected& e : c.expected) {
            const uint32_t got = PixelAt(bmp, e.x, e.y);
            if (e.argb == kTransparent)
                EXPECT_EQ(got >> 24, 0u) << c.name << " at " << e.x << ", " << e.y;
            else
                EXPECT_EQ(got, e.argb) << c.name << " at " << e.x << ", " << e.y << std::hex << " got " << got;
        }
    }
}

TEST(PsdEffects, RefusedLayers)
{
    const Bytes shadow = EffectsBlock({ShadowEffect("DrSh", 90, 1, {0, 0, 255}, 100)});
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        uint32_t code;
    };
    const Case cases[] = {
        {"a 128 alpha sample", [](Layer& l) {
             l.channels.push_back({-1, ChannelData(RAW, MakePlane(2, 2, 1, [](int x, int y) { return x + y == 2 ? 128u : 255u; }),
                                                   2, 2, 1, false)});
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"opacity 200", [](Layer& l) { l.opacity = 200; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"user mask enabled", [](Layer& l) {
             l.mask = MaskData(2, 2, 4, 4, 0, 0);
             l.channels.push_back(RawChannel(-2, 2, 2, 1, 255));
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"reaching past the canvas", [](Layer& l) {
             l.right = 10;
             for (Channel& c : l.channels)
                 c.data = ChannelData(RAW, SolidPlane(8, 2, 1, 9), 8, 2, 1, false);
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"hidden", [](Layer& l) { l.flags = 0x02; }, 0},
    };
    for (const Case& c : cases) {
        Layer l = Solid(2, 2, 4, 4, {255, 0, 0});
        l.blocks.push_back(shadow);
        c.change(l);
        XBitmap bmp;
        EXPECT_EQ(Compose({l}, 8, 6, bmp), c.code) << c.name;
    }
}

}  // namespace
