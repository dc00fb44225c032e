// Decoding: every colour mode's conversion on small documents worked out by hand, the fast
// route with progress and cancel, the 1/8 preview, the artboard crop, the fallback rules, the
// output layouts and the sizes that must not wrap.
#include "tests/image/psd/psd_test_util.h"

#include <lcms2.h>

#include <cmath>

#include "common/buffer.h"
#include "image/icc.h"
#include "image/psd/psd_render.h"

using namespace psdw;

namespace {

// Packs four channel values into one word, alpha in the top byte and blue in the bottom, so
// Argb(255, 1, 2, 3) is 0xFF010203. Nothing masks the inputs, so a value above 255 would spill
// into the next channel up.
uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// The default setup in ColorModes when a case gives none: it changes only the requested output
// depth and leaves every other request field as it was.
std::function<void(XBitmapLoadInfo&)> Bits(int bits)
{
    return [bits](XBitmapLoadInfo& r) { r.bitsPerPixel = bits; };
}

// A document whose planes hold one value each.
Document Solid(uint16_t mode, uint16_t depth, const std::vector<uint32_t>& values, uint32_t w = 4, uint32_t h = 4)
{
    // The channel count is the number of values. Each sample is depth / 8 bytes wide, so a 16-bit
    // value is passed as, for example, 0x80FF and a 32-bit one as the float's bits.
    Document d = MakeDoc(mode, uint16_t(values.size()), depth, w, h);
    const int bps = depth / 8;
    for (size_t c = 0; c < values.size(); ++c)
        d.planes[c] = SolidPlane(int(w), int(h), bps, values[c]);
    return d;
}

std::shared_ptr<XRowBuffers> NaiveConverter()
{
    // The result is used as a cmykProfileProvider. It converts from the naive CMYK profile to
    // built-in sRGB. The _REV input format makes Little CMS read the samples inverted, so a stored
    // 0 is full ink, which matches how the CMYK cases store colour.
    const Bytes profile = NaiveCmykProfile();
    auto rb = std::make_shared<XRowBuffers>();
    rb->transform = std::make_unique<XIccTransform>();
    const XIccProfileData srgb = BuiltinSrgbProfile();
    // EXPECT_TRUE only records a failure, so the row buffers are returned even if the transform
    // could not be created.
    EXPECT_TRUE(rb->transform->Create(profile.data(), profile.size(), TYPE_CMYK_8_REV, srgb.data, srgb.size,
                                      TYPE_BGR_8, false));
    return rb;
}

TEST(PsdDecode, ColorModes)
{
    // The single ink used by the first duotone case. Its colour 0, 0, 0 makes the result a neutral
    // grey.
    const uint16_t black[1][3] = {{0, 0, 0}};
    struct Case {
        const char* name;
        std::function<Document()> make;
        uint32_t pixel;
        int tolerance;
        std::function<void(XBitmapLoadInfo&)> setup;
    };
    // Mode numbers follow the case names: 0 bitmap, 1 grayscale, 2 indexed, 3 RGB, 4 CMYK, 7
    // multichannel, 8 duotone, 9 Lab. The expected 16-bit results match value / 257 rounded:
    // 0x00FF gives 1 and 0x80FF gives 128. Float 0.5 gives 127 (127.5 truncated) and NaN gives 0.
    // The CMYK formula cases match c x k / 256, where 255 x 255 / 256 is 254 and 128 x 255 / 256
    // is 127. An RGB fifth channel leaves alpha opaque, but CMYK's fifth is alpha.
    const Case cases[] = {
        {"bitmap set bit", [] { Document d = MakeDoc(0, 1, 1, 8, 1); d.planes[0] = {0xA0}; return d; }, Argb(255, 0, 0, 0), 0, {}},
        {"grayscale with alpha", [] { return Solid(1, 8, {100, 50}); }, Argb(50, 100, 100, 100), 0, {}},
        {"grayscale 16-bit high byte", [] { return Solid(1, 16, {0x80FF}); }, Argb(255, 128, 128, 128), 0, {}},
        {"indexed", [] { Document d = MakeDoc(2, 1, 8); d.planes[0] = SolidPlane(4, 4, 1, 10); return d; }, Argb(255, 10, 245, 5), 0, {}},
        {"rgb", [] { return Solid(3, 8, {0x40, 0x60, 0x80}); }, Argb(255, 0x40, 0x60, 0x80), 0, {}},
        {"rgb with alpha", [] { return Solid(3, 8, {0x40, 0x60, 0x80, 0x20}); }, Argb(0x20, 0x40, 0x60, 0x80), 0, {}},
        {"rgb with alpha and a spot channel", [] { return Solid(3, 8, {0x40, 0x60, 0x80, 0x20, 0x10}); }, Argb(255, 0x40, 0x60, 0x80), 0, {}},
        {"rgb 16-bit", [] { return Solid(3, 16, {0x8080, 0x00FF, 0xFFFF}); }, Argb(255, 128, 1, 255), 0, {}},
        {"rgb 32-bit clamped", [] { return Solid(3, 32, {FloatBits(1.5f), FloatBits(-0.25f), FloatBits(0.5f)}); }, Argb(255, 255, 0, 127), 0, {}},
        {"rgb 32-bit NaN sample", [] { return Solid(3, 32, {FloatBits(std::nanf("")), FloatBits(-std::nanf("")), FloatBits(1.0f)}); }, Argb(255, 0, 0, 255), 0, {}},
        {"cmyk by formula", [] { return Solid(4, 8, {255, 128, 0, 255}); }, Argb(255, 254, 127, 0), 0, {}},
        {"cmyk 16-bit by formula", [] { return Solid(4, 16, {0xFFFF, 0x80FF, 0x00FF, 0xFFFF}); }, Argb(255, 254, 127, 0), 0, {}},
        {"cmyk with alpha", [] { return Solid(4, 8, {255, 255, 255, 255, 0x80}); }, Argb(0x80, 254, 254, 254), 0, {}},
        {"cmyk embedded profile", [] {
             // Zero cyan with the other three at 255 is full cyan and no other ink in inverted
             // storage, so the expected pixel is 0, 255, 255.
             Document d = Solid(4, 8, {0, 255, 255, 255});
             // Resource 1039 carries the document's own ICC profile. The colour then goes through
             // a real transform, which is why this case allows a tolerance of 25 per byte.
             d.resources = {Resource(1039, NaiveCmykProfile())};
             return d;
         }, Argb(255, 0, 255, 255), 25, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; r.colorManagement = 1; }},
        {"cmyk request profile", [] { return Solid(4, 8, {0, 255, 255, 255}); }, Argb(255, 0, 255, 255), 25,
         [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; r.cmykProfileProvider = NaiveConverter; }},
        {"multichannel first ink", [] { return Solid(7, 8, {0, 255}); }, Argb(255, 255, 0, 0), 0, {}},
        {"multichannel second ink", [] { return Solid(7, 8, {255, 0}); }, Argb(255, 0, 255, 0), 0, {}},
        {"multichannel no ink", [] { return Solid(7, 8, {255, 255}); }, Argb(255, 255, 255, 255), 0, {}},
        {"multichannel both inks: the last one shows", [] { return Solid(7, 8, {0, 0}); }, Argb(255, 0, 255, 0), 0, {}},
        {"duotone black ink at 128", [&] {
             // The 128 sample goes through the duotone ink curve rather than straight to grey, so
             // the expected value is 160 and not 128.
             Document d = Solid(8, 8, {128});
             d.colorModeData = DuotoneData(1, black, nullptr);
             return d;
         }, Argb(255, 160, 160, 160), 0, {}},
        {"duotone full ink", [] { return Solid(8, 8, {0}); }, Argb(255, 0, 0, 0), 0, {}},
        {"duotone red and blue inks at 128", [] {
             // c = 23098 / 65535, d = 1 - c: R and B (1 x c x d + c x c) = c, sRGB 160; G c x c, sRGB 99.
             const uint16_t inks[2][3] = {{65535, 0, 0}, {0, 0, 65535}};
             // All-zero overprint colours, passed alongside the two inks.
             const uint16_t overprint[3] = {0, 0, 0};
             Document d = Solid(8, 8, {128});
             d.colorModeData = DuotoneData(2, inks, overprint);
             return d;
         }, Argb(255, 160, 99, 160), 0, {}},
        {"duotone no ink", [] { return Solid(8, 8, {255}); }, Argb(255, 255, 255, 255), 0, {}},
        {"lab white", [] { return Solid(9, 8, {255, 128, 128}); }, Argb(255, 253, 253, 253), 0, {}},
        {"lab black", [] { return Solid(9, 8, {0, 128, 128}); }, Argb(255, 0, 0, 0), 0, {}},
        {"lab with alpha", [] { return Solid(9, 16, {0, 0x8000, 0x8000, 0x4000}); }, Argb(0x40, 0, 0, 0), 0, {}},
    };
    // Each case is checked byte by byte so that a failure names the byte: byte 0 is blue and byte
    // 3 is alpha. The tolerance applies to each byte separately.
    for (const Case& c : cases) {
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(c.make().Build(), bmp, c.setup ? c.setup : Bits(32)), 0u) << c.name;
        const uint32_t p = PixelAt(bmp, 0, 0);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((p >> shift) & 0xFF), int((c.pixel >> shift) & 0xFF), c.tolerance)
                << c.name << " byte " << shift / 8 << " of " << std::hex << p;
    }
    // The bitmap's bits, most significant first: 1 is black.
    XBitmap bits;
    // One row of 8 pixels packs into the single byte 0xA0, which is 10100000 in binary.
    Document d = MakeDoc(0, 1, 1, 8, 1);
    d.planes[0] = {0xA0};
    ASSERT_EQ(LoadPsd(d.Build(), bits, Bits(32)), 0u);
    // Bit 1 is clear, so pixel 1 is white; bit 2 is set, so pixel 2 is black.
    EXPECT_EQ(PixelAt(bits, 1, 0), Argb(255, 255, 255, 255));
    EXPECT_EQ(PixelAt(bits, 2, 0), Argb(255, 0, 0, 0));
}

TEST(PsdDecode, FloatOutput)
{
    // With 3 channels there is no alpha plane, and the output must fill alpha with 1.0. With 4
    // channels the fourth value, 0.75, passes through as alpha.
    for (int channels : {3, 4}) {
        std::vector<uint32_t> values = {FloatBits(1.5f), FloatBits(-0.25f), FloatBits(0.5f)};
        if (channels == 4)
            values.push_back(FloatBits(0.75f));
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(Solid(3, 32, values).Build(), bmp, [](XBitmapLoadInfo& r) {
                      // 128 bits is four 32-bit floats per pixel. The checks below show the
                      // samples are kept as stored: 1.5 and -0.25 survive here, whereas the 32-bit
                      // output in ColorModes clamps them to 255 and 0.
                      r.bitsPerPixel = 128;
                      r.kind = XBITMAP_ALLOC_HEAP;   // DIB sections hold no floats
                  }),
                  0u);
        ASSERT_EQ(bmp.bytesPerPixel, 16);
        float px[4];
        memcpy(px, bmp.pixels, 16);
        EXPECT_EQ(px[0], 1.5f);
        EXPECT_EQ(px[1], -0.25f);
        EXPECT_EQ(px[2], 0.5f);
        EXPECT_EQ(px[3], channels == 4 ? 0.75f : 1.0f);
    }
    // An 8-bit document cannot give floats: the pipeline goes through its natural depth.
    XBitmapLoadInfo r;
    r.bitsPerPixel = 128;
    r.kind = XBITMAP_ALLOC_HEAP;
    XBitmap bmp;
    LoadBytes(Solid(3, 8, {1, 2, 3}).Build(), r, bmp);
    // Either outcome is accepted: the load reports that it changed the depth, or it fails with an
    // error code.
    EXPECT_TRUE(r.depthConverted || bmp.errorCode != 0);
}

TEST(PsdDecode, ColorManagement)
{
    // A gamma 1.0 profile makes the stored samples linear light. Tables shows LinearToSrgb8(0.5)
    // is 188, which is the value expected below for 128.
    const Bytes linear = GammaRgbProfile(1.0);
    for (bool sized : {false, true}) {
        Document d = Solid(3, 8, {128, 128, 128}, 8, 8);
        // Compression 1 is RLE and 0 is raw, as the route cases name them.
        d.mergedCompression = 1;
        d.resources = {Resource(1039, linear)};
        XBitmapLoadInfo r;
        r.bitsPerPixel = 32;
        r.colorManagement = 1;
        // The second pass checks that colour management also applies when the image is scaled down
        // from 8 to 4.
        if (sized)
            r.requestedWidth = r.requestedHeight = 4;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(d.Build(), r, bmp));
        EXPECT_TRUE(r.colorManaged);
        EXPECT_EQ(bmp.width, sized ? 4 : 8);
        // Linear 128 is sRGB 188.
        EXPECT_NEAR(int(PixelAt(bmp, 0, 0) & 0xFF), 188, 2);
    }
}

TEST(PsdDecode, FastRouteWithProgress)
{
    for (int depth : {8, 16})
        for (uint16_t compression : {0, 1}) {
            // 16-bit RLE is skipped because WhenTheFastRouteApplies expects it not to take the
            // fast route.
            if (depth == 16 && compression == 1)
                continue;
            SCOPED_TRACE(testing::Message() << "depth " << depth << " compression " << compression);
            Document d = MakeDoc(3, 4, uint16_t(depth), 40, 40);
            d.mergedCompression = compression;
            // Multiplying by 257 turns an 8-bit value into the 16-bit value that maps back to it,
            // so both depths expect the same pixels.
            const uint32_t scale = depth == 16 ? 257 : 1;
            d.planes = {MakePlane(40, 40, depth / 8, [&](int x, int) { return uint32_t(x < 20 ? 10 : 30) * scale; }),
                        SolidPlane(40, 40, depth / 8, 100 * scale), SolidPlane(40, 40, depth / 8, 200 * scale),
                        SolidPlane(40, 40, depth / 8, 255 * scale)};
            auto progress = std::make_shared<RecordingProgress>();
            XBitmapLoadInfo r;
            r.bitsPerPixel = 32;
            r.requestedWidth = 20;
            r.requestedHeight = 10;
            r.progress = progress;
            XBitmap bmp;
            ASSERT_TRUE(LoadBytes(d.Build(), r, bmp));
            EXPECT_TRUE(r.resized);
            EXPECT_EQ(bmp.width, 20);
            EXPECT_EQ(bmp.height, 10);
            // Progress is reported at row 0, then every 16 source rows, then at the full height of
            // 40. The cancel steps below hook into these calls.
            EXPECT_EQ(progress->rows, (std::vector<int>{0, 16, 32, 40}));
            // The left 20 source columns hold 10 and the right 20 hold 30, so after halving the
            // width, column 0 reads 10 and column 19 reads 30.
            EXPECT_EQ(PixelAt(bmp, 0, 0), Argb(255, 10, 100, 200));
            EXPECT_EQ(PixelAt(bmp, 19, 9), Argb(255, 30, 100, 200));

            progress->rows.clear();
            // Cancelling at row 16 stops the decode partway through. The next check shows the load
            // fails with XBMP_ERR_CANCELLED rather than returning a partial image.
            progress->cancelAt = 16;
            XBitmapLoadInfo c;
            c.requestedWidth = 20;
            c.requestedHeight = 10;
            c.progress = progress;
            XBitmap cancelled;
            EXPECT_FALSE(LoadBytes(d.Build(), c, cancelled));
            EXPECT_EQ(cancelled.errorCode, XBMP_ERR_CANCELLED);
            // The final call may cancel too.
            progress->cancelAt = 40;
            XBitmapLoadInfo last;
            last.requestedWidth = 20;
            last.requestedHeight = 10;
            last.progress = progress;
            EXPECT_FALSE(LoadBytes(d.Build(), last, cancelled));
            EXPECT_EQ(cancelled.errorCode, XBMP_ERR_CANCELLED);
        }
}

TEST(PsdDecode, WhenTheFastRouteApplies)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        std::function<void(XBitmapLoadInfo&)> setup;
        bool fast;
    };
    // Each case starts from a 16 x 16 RGB 8-bit RLE document requested at 8 x 8. The fast route
    // needs that shape. Layer rendering, grayscale, 16-bit RLE, five channels or float output each
    // rule it out.
    const Case cases[] = {
        {"rgb rle", [](Document&) {}, {}, true},
        {"rgb raw", [](Document& d) { d.mergedCompression = 0; }, {}, true},
        {"prefer layers", [](Document&) {}, [](XBitmapLoadInfo& r) { r.renderLayers = true; }, false},
        {"grayscale", [](Document& d) { d = Solid(1, 8, {5}, 16, 16); d.mergedCompression = 1; }, {}, false},
        {"16-bit rle", [](Document& d) { d = Solid(3, 16, {5, 5, 5}, 16, 16); d.mergedCompression = 1; }, {}, false},
        {"5 channels", [](Document& d) { d = Solid(3, 8, {5, 5, 5, 5, 5}, 16, 16); d.mergedCompression = 1; }, {}, false},
        {"float output", [](Document&) {}, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 128; }, false},
    };
    for (const Case& c : cases) {
        Document d = Solid(3, 8, {5, 6, 7}, 16, 16);
        d.mergedCompression = 1;
        // Some changes replace the whole document. They set RLE again because Solid does not.
        c.change(d);
        auto o = OpenPsd(d.Build(), [&](XBitmapLoadInfo& r) {
            r.requestedWidth = 8;
            r.requestedHeight = 8;
            if (c.setup)
                c.setup(r);
        });
        ASSERT_EQ(o->code, 0u) << c.name;
        // Only the route decision is tested here; nothing is decoded.
        EXPECT_EQ(o->psd.CanDecodeToSize(o->r), c.fast) << c.name;
    }
}

TEST(PsdDecode, EighthPreview)
{
    const int side = 2048;
    // Within each 8 x 8 block, x % 8 runs from 0 to 7 and averages 3.5. The rest is constant per
    // block and equals the output pixel's (x + y) % 200. The largest value is 199 + 7 = 206, which
    // still fits in 8 bits.
    const auto value = [](int x, int y) { return uint32_t((x / 8 + y / 8) % 200 + x % 8); };
    for (uint16_t compression : {0, 1})
        for (int depth : {8, 16}) {
            if (compression == 1 && depth == 16)
                continue;
            SCOPED_TRACE(testing::Message() << "compression " << compression << " depth " << depth);
            Document d = MakeDoc(3, 3, uint16_t(depth), side, side);
            const uint32_t scale = depth == 16 ? 257 : 1;
            d.planes = {MakePlane(side, side, depth / 8, [&](int x, int y) { return value(x, y) * scale; }),
                        SolidPlane(side, side, depth / 8, 7 * scale), SolidPlane(side, side, depth / 8, 9 * scale)};
            d.mergedCompression = compression;
            XBitmapLoadInfo r;
            r.bitsPerPixel = 32;
            r.allowPreview = true;
            XBitmap bmp;
            ASSERT_TRUE(LoadBytes(d.Build(), r, bmp));
            // The document has no size request; allowPreview alone makes the load return a 256 x
            // 256 image, 2048 / 8 on each side.
            EXPECT_TRUE(r.previewUsed);
            ASSERT_EQ(bmp.width, side / 8);
            ASSERT_EQ(bmp.height, side / 8);
            // Each output pixel is the mean of its 8 x 8 block, truncated: base + 3.5 gives base + 3.
            for (int y : {0, 1, 100, 255})
                for (int x : {0, 3, 200, 255}) {
                    const int base = (x + y) % 200;
                    EXPECT_EQ(int((PixelAt(bmp, x, y) >> 16) & 0xFF), base + 3) << x << "," << y;
                    // The mask clears the red byte, which is checked above, and leaves alpha,
                    // green and blue, which must be 255, 7 and 9.
                    EXPECT_EQ(PixelAt(bmp, x, y) & 0xFF00FFFF, Argb(255, 0, 7, 9));
                }
        }
}

TEST(PsdDecode, ArtboardCrop)
{
    for (uint16_t compression : {0, 1}) {
        Document d = MakeDoc(3, 3, 8, 40, 30);
        // Red holds the column and green the row, so a cropped pixel reveals its source position.
        d.planes = {MakePlane(40, 30, 1, [](int x, int) { return uint32_t(x); }),
                    MakePlane(40, 30, 1, [](int, int y) { return uint32_t(y); }), SolidPlane(40, 30, 1, 7)};
        d.mergedCompression = compression;
        // The artboard spans 10, 5 to 30, 25, so the crop is 20 x 20. Its pixel 0, 0 is source 10,
        // 5, and its pixel 19, 19 is source 29, 24.
        d.layers = ArtboardLayers(10, 5, 30, 25, false);
        // An artboard group the compositor does not reproduce: the merged image shows, cropped.
        d.layers.back().opacity = 128;
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(d.Build(), r, bmp)) << bmp.errorCode;
        EXPECT_EQ(bmp.width, 20);
        EXPECT_EQ(bmp.height, 20);
        EXPECT_EQ(r.naturalBitsPerPixel, 32);
        EXPECT_EQ(PixelAt(bmp, 0, 0), Argb(255, 10, 5, 7));
        EXPECT_EQ(PixelAt(bmp, 19, 19), Argb(255, 29, 24, 7));
        // Layers only: no fall-back to the merged image.
        XBitmap layers;
        // When only layers are requested, the group that cannot be composited makes the load fail
        // instead of showing the merged image.
        EXPECT_EQ(LoadPsd(d.Build(), layers, [](XBitmapLoadInfo& q) { q.renderLayers = true; }), XBMP_ERR_UNSUPPORTED_FORMAT);
        // The artboard as the compositor reproduces it: its layer, then its transparent background.
        d.layers.back().opacity = 255;
        XBitmap composed;
        ASSERT_EQ(LoadPsd(d.Build(), composed), 0u);
        EXPECT_EQ(composed.width, 20);
        // At full opacity the compositor draws the artboard: its layer colour at the corner, with
        // transparent background elsewhere, as the alpha check at 19, 19 shows.
        EXPECT_EQ(PixelAt(composed, 0, 0), Argb(255, 200, 100, 50));
        EXPECT_EQ(PixelAt(composed, 19, 19) >> 24, 0u);
    }
}

TEST(PsdDecode, RouteChoice)
{
    // The second entry of ArtboardLayers is a layer whose colour at 0, 0 is 200, 100, 50.
    const std::vector<Layer> one = {ArtboardLayers(0, 0, 1, 1, false)[1]};
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        bool layers;
        uint32_t code;
        uint32_t pixel;   // at (0, 0): the merged image's (1, 2, 3) or the layer's (200, 100, 50)
    };
    // The merged image is Solid's 1, 2, 3, so each case's expected pixel shows which route the
    // load took.
    const uint32_t merged = Argb(255, 1, 2, 3), layer = Argb(255, 200, 100, 50);
    const Case cases[] = {
        {"flat", [](Document&) {}, false, 0, merged},
        {"layers and merged image", [&](Document& d) { d.layers = one; }, false, 0, merged},
        {"layers, no merged image", [&](Document& d) { d.layers = one; d.noImageData = true; }, false, 0, layer},
        {"merged data marked absent", [&](Document& d) { d.layers = one; d.resources = {Resource(1057, {0, 0, 0, 1, 0})}; }, false, 0, layer},
        {"layers preferred", [&](Document& d) { d.layers = one; }, true, 0, layer},
        {"layers preferred, refused", [&](Document& d) { d.layers = one; d.layers[0].blendKey = "diss"; }, true,
         XBMP_ERR_UNSUPPORTED_FORMAT, 0},
        {"layers preferred, no layer info", [](Document& d) {
             // The raw section holds zero-length layer and mask fields and then only a "Patt"
             // block. The result shows no layers to draw: the case falls back to the merged image
             // even though layers were preferred.
             d.rawLayerSection = true;
             d.layerSection = Out().U32(0).U32(0).Raw(Block("Patt", {1, 2, 3, 4}, false, true)).b;
         }, true, 0, merged},
        {"layers preferred, empty section", [](Document&) {}, true, XBMP_ERR_UNSUPPORTED_FORMAT, 0},
    };
    for (const Case& c : cases) {
        Document d = Solid(3, 8, {1, 2, 3});
        c.change(d);
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(d.Build(), bmp, [&](XBitmapLoadInfo& r) {
                      r.renderLayers = c.layers;
                      r.bitsPerPixel = 32;
                  }),
                  c.code)
            << c.name;
        // A failing case has no pixel to compare, so its pixel field is left 0.
        if (c.code == 0) {
            EXPECT_EQ(PixelAt(bmp, 0, 0), c.pixel) << c.name;
        }
    }
}

TEST(PsdDecode, OpaqueOutput)
{
    XBitmap bmp;
    // The alpha of 0x10 is replaced by 255 and the colour is unchanged. The second load repeats
    // the check through the scaled 2 x 2 path.
    ASSERT_EQ(LoadPsd(Solid(3, 8, {1, 2, 3, 0x10}).Build(), bmp, [](XBitmapLoadInfo& r) {
                  r.bitsPerPixel = 32;
                  r.dropAlpha = true;
              }),
              0u);
    EXPECT_EQ(PixelAt(bmp, 3, 3), Argb(255, 1, 2, 3));
    XBitmap sized;
    ASSERT_EQ(LoadPsd(Solid(3, 8, {1, 2, 3, 0x10}).Build(), sized, [](XBitmapLoadInfo& r) {
                  r.bitsPerPixel = 32;
                  r.dropAlpha = true;
                  r.requestedWidth = r.requestedHeight = 2;
              }),
              0u);
    EXPECT_EQ(PixelAt(sized, 1, 1), Argb(255, 1, 2, 3));
}

TEST(PsdDecode, LayoutCodes)
{
    struct Case {
        const char* name;
        std::function<Document()> make;
        int bpp, stride;
        bool nullPixels, preview;
        uint32_t code;
    };
    // Strides are for 4-pixel-wide documents, so 3 bytes per pixel needs 12 and 4 needs 16, and 15
    // is one byte short. The case named "16 bytes of 32-bit grayscale" builds a 16-bit document,
    // which 16-byte output refuses. The preview cases show that a 4 x 4 document is refused, and
    // so is a grayscale one, while a 16 x 16 RGB document succeeds.
    const Case cases[] = {
        {"3 bytes", [] { return Solid(3, 8, {1, 2, 3}); }, 3, 12, false, false, 0},
        {"16 bytes of an 8-bit document", [] { return Solid(3, 8, {1, 2, 3}); }, 16, 64, false, false, XBMP_ERR_PIXEL_FORMAT},
        {"16 bytes of a 32-bit document", [] { return Solid(3, 32, {1, 2, 3}); }, 16, 64, false, false, 0},
        {"16 bytes of 32-bit grayscale", [] { return Solid(1, 16, {1}); }, 16, 64, false, false, XBMP_ERR_PIXEL_FORMAT},
        {"2 bytes", [] { return Solid(3, 8, {1, 2, 3}); }, 2, 8, false, false, XBMP_ERR_PIXEL_FORMAT},
        {"no pixels", [] { return Solid(3, 8, {1, 2, 3}); }, 4, 16, true, false, XBMP_ERR_INVALID_OUTPUT},
        {"stride too small", [] { return Solid(3, 8, {1, 2, 3}); }, 4, 15, false, false, XBMP_ERR_INVALID_OUTPUT},
        {"zero stride", [] { return Solid(3, 8, {1, 2, 3}); }, 4, 0, false, false, XBMP_ERR_INVALID_OUTPUT},
        {"preview of 4 pixels", [] { return Solid(3, 8, {1, 2, 3}); }, 4, 16, false, true, XBMP_ERR_INVALID_OUTPUT},
        {"preview of grayscale", [] { return Solid(1, 8, {1}, 16, 16); }, 4, 64, false, true, XBMP_ERR_INVALID_OUTPUT},
        {"preview of rgb", [] { return Solid(3, 8, {1, 2, 3}, 16, 16); }, 4, 64, false, true, 0},
    };
    for (const Case& c : cases) {
        const Bytes file = c.make().Build();
        auto o = OpenPsd(file);
        ASSERT_EQ(o->code, 0u) << c.name;
        // Decode is called directly after opening. The preview flags are set by hand, since a load
        // would otherwise set them.
        o->r.allowPreview = o->r.previewUsed = c.preview;
        // 4096 bytes is room for 16 rows at the largest stride of 64.
        std::vector<uint8_t> pixels(16 * 16 * 16);
        BytesStream s(file);
        const bool ok = o->psd.Decode(s, o->r, c.nullPixels ? nullptr : pixels.data(), c.stride, 0, c.bpp);
        XBitmapError e;
        EXPECT_EQ(ok ? 0u : o->psd.GetError(&e)->code, c.code) << c.name;
    }
}

TEST(PsdDecode, DamagedMergedImage)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        std::function<void(XBitmapLoadInfo&)> setup;
        uint32_t code;
    };
    const auto sized = [](XBitmapLoadInfo& r) { r.requestedWidth = r.requestedHeight = 2; };
    const Case cases[] = {
        {"raw short", [](Document& d) { d.planes[2].pop_back(); }, {}, XBMP_ERR_DECODE},
        {"raw short, fast route", [](Document& d) { d.planes[2].pop_back(); }, sized, XBMP_ERR_DECODE},
        {"rle count 0", [](Document& d) {
             d.rawImageData = true;
             // The merged data starts with a 2-byte compression field and then one 2-byte count
             // per row. Bytes 2 and 3 are therefore the first row's count, set to zero here.
             d.imageData = MergedImage(1, d.planes, 4, 4, 1, false);
             d.imageData[2] = d.imageData[3] = 0;
         }, {}, XBMP_ERR_DECODE},
        {"rle count 0, fast route", [](Document& d) {
             d.rawImageData = true;
             d.imageData = MergedImage(1, d.planes, 4, 4, 1, false);
             d.imageData[2] = d.imageData[3] = 0;
         }, sized, XBMP_ERR_DECODE},
        {"rle row overfilled", [](Document& d) {
             d.rawImageData = true;
             // 12 counts cover 4 rows of each of 3 channels, every row 2 bytes long. In PackBits,
             // 253 is -3 and repeats the next byte 4 times, which fills a 4-pixel row exactly. The
             // first row's 250 is -6 and asks for 7 bytes, overfilling the row, so the result is
             // XBMP_ERR_CORRUPT.
             d.imageData = Out().U16(1).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2).U16(2)
                               .Raw({250, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1, 253, 1}).b;
         }, {}, XBMP_ERR_CORRUPT},
        {"rle table beyond", [](Document& d) { d.rawImageData = true; d.imageData = Out().U16(1).U16(2).U16(2).b; }, {}, XBMP_ERR_DECODE},
        {"rle 16-bit", [](Document& d) { d = Solid(3, 16, {1, 2, 3}); d.mergedCompression = 1; }, {}, XBMP_ERR_UNSUPPORTED_BPP},
        {"zip merged image", [](Document& d) { d.mergedCompression = 2; }, {}, XBMP_ERR_UNSUPPORTED_FORMAT},
    };
    for (const Case& c : cases) {
        Document d = Solid(3, 8, {1, 2, 3});
        c.change(d);
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(d.Build(), bmp, c.setup), c.code) << c.name;
    }
}

TEST(PsdDecode, MultichannelColoursMustMatchPlanes)
{
    auto o = OpenPsd(Solid(7, 8, {1, 2, 3}).Build());
    ASSERT_EQ(o->code, 0u);
    std::vector<uint8_t> pixels(64), a(16), b(16);
    PsdRenderRequest q;
    // The document has three planes but the request says two. The conversion must refuse the
    // mismatch as corrupt rather than read past the plane list.
    q.planeCount = 2;
    q.pixels = pixels.data();
    q.stride = 16;
    EXPECT_FALSE(PsdConvertToOutput(o->psd, q, o->r, {a.data(), b.data()}, 4));
    XBitmapError e;
    EXPECT_EQ(o->psd.GetError(&e)->code, XBMP_ERR_CORRUPT);
}

// 65536 x 16385 x 4 bytes is 2^32 + 262144: in 32 bits a plane of 262144 bytes that the row
// copies would overrun. In 64 bits three such planes exceed the memory budget.
TEST(PsdDecode, PsbPlaneSizeDoesNotWrap)
{
    Document d = MakeDoc(3, 3, 32, 1, 1);
    // Version 2 is the large-document format, whose dimensions allow the overflow. The stream
    // holds only the compression field and 262144 zero bytes.
    d.version = 2;
    d.width = 65536;
    d.height = 16385;
    d.rawImageData = true;
    d.imageData = Out().U16(0).Zeros(262144).b;
    auto o = OpenPsd(d.Build());
    ASSERT_EQ(o->code, 0u);
    PsdRenderRequest q;
    q.planeCount = 3;
    uint8_t pixel[16];
    q.pixels = pixel;
    q.stride = 16;
    BytesStream s(d.Build());
    // The extra 2 bytes skip the merged image's compression field, so reading starts at the first
    // plane's data.
    s.Seek(o->psd.layerSectionEnd + 2);
    EXPECT_FALSE(PsdReadMergedPlanes(o->psd, q, o->r, s, 0, 16));
    XBitmapError e;
    EXPECT_EQ(o->psd.GetError(&e)->code, XBMP_ERR_TOO_LARGE);
}

TEST(PsdDecode, Tables)
{
    const uint16_t* tint = PsdTintCurve();
    const std::pair<int, int> known[] = {{0, 0}, {32, 2831}, {64, 8080}, {96, 14905}, {128, 23098},
                                         {160, 32324}, {192, 42605}, {224, 53889}, {255, 65535}};
    for (const auto& k : known)
        EXPECT_EQ(tint[k.first], k.second);
    // The tint curve must rise strictly and never exceed the straight line i x 65535 / 255. This
    // keeps tints at or below proportional ink.
    for (int i = 1; i < 256; ++i) {
        EXPECT_GT(tint[i], tint[i - 1]) << i;
        EXPECT_LE(tint[i], i * 65535 / 255) << i;
    }
    // Negative and NaN inputs both give 0, and anything above 1 gives 255.
    EXPECT_EQ(LinearToSrgb8(-1), 0);
    EXPECT_EQ(LinearToSrgb8(std::nan("")), 0);
    EXPECT_EQ(LinearToSrgb8(2), 255);
    EXPECT_EQ(LinearToSrgb8(0.5), 188);
    uint8_t r, g, b;
    LabToRgb(50, 0, 0, &r, &g, &b);
    EXPECT_EQ(r, 119);   // L 50 is Y 0.1842, sRGB 0.4663 x 256
    EXPECT_EQ(g, 119);
    EXPECT_EQ(b, 119);
}

}  // namespace
