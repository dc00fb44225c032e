// The SVG adapter: the reported size (the document's, the 1024 default, svgWidth/svgHeight,
// sizes out of range), stretched rendering, straight alpha, failures, and the rendering of the
// features skins and icons use compared with the reference renderer (rsvg-convert).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "image/errors.h"
#include "image/load.h"
#include "image/xlibsvg.h"
#include "tests/image/codec_test_util.h"
#include "tests/image/native_tools.h"

namespace {

// Executable of the reference renderer; the two comparison tests below run it and stop early
// through REQUIRE_TOOLS when it is not there.
const std::string kRsvg = "/usr/bin/rsvg-convert";

// The bytes hold exactly the characters of the string with no terminating zero, so the loader sees
// the document text and nothing after it.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Both the SVG and the xlink namespace are declared on the root so that the "use" feature can
// reference its group through xlink:href as well as href; the attributes follow the declarations
// and the body becomes the root's content.
std::string Svg(const std::string& attributes, const std::string& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           attributes + ">" + body + "</svg>";
}

// Goes through the general LoadBytes path, so format detection and any bit-depth conversion happen
// as for any other file; r carries the requested svgWidth/svgHeight in and sourceFormat and
// naturalBitsPerPixel out.
bool LoadSvg(const std::string& text, XBitmapLoadInfo& r, XBitmap& bmp)
{
    return LoadBytes(Text(text), r, bmp);
}

// Reads four bytes at column x of row y, so it only fits 32-bit bitmaps; the int64_t keeps y *
// stride from overflowing int on tall bitmaps.
uint32_t Pixel(const XBitmap& bmp, int x, int y)
{
    uint32_t v;
    memcpy(&v, bmp.pixels + int64_t(y) * bmp.stride + x * 4, 4);
    return v;   // 0xAARRGGBB
}

// The cases show the conversion truncating toward zero (100.7 gives 100, 0.99 gives 0), mapping
// zero, negatives, NaN and both infinities to 0, and saturating at 2147483647; 2147483520 is the
// largest float below 2^31, so it passes unchanged.
TEST(Svg, SideConversion)
{
    struct Case {
        float side;
        int32_t want;
    } cases[] = {
        {100.7f, 100},
        {1.0f, 1},
        {0.99f, 0},
        {0.0f, 0},
        {-5.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {1e12f, 2147483647},
        {2147483520.0f, 2147483520},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SvgSideOf(c.side), c.want) << c.side;
}

// The cases show the document's width and height winning, a viewBox alone giving its own size,
// missing, zero or negative sizes falling back to 1024 square, and svgWidth/svgHeight taking
// effect only as a pair.
TEST(Svg, ReportedSize)
{
    struct Case {
        const char* name;
        std::string text;
        int svgWidth, svgHeight;
        int w, h;
    } cases[] = {
        {"width and height", Svg("width=\"100\" height=\"50\"", ""), 0, 0, 100, 50},
        {"view box only", Svg("viewBox=\"0 0 30 20\"", ""), 0, 0, 30, 20},
        {"no size at all", Svg("", "<rect width=\"10\" height=\"10\"/>"), 0, 0, 1024, 1024},
        {"zero size", Svg("width=\"0\" height=\"0\"", "<rect width=\"10\" height=\"10\"/>"), 0, 0, 1024, 1024},
        {"negative width", Svg("width=\"-5\" height=\"40\"", ""), 0, 0, 1024, 1024},
        {"svgWidth and svgHeight", Svg("width=\"100\" height=\"50\"", ""), 64, 32, 64, 32},
        {"svgWidth alone is ignored", Svg("width=\"100\" height=\"50\"", ""), 64, 0, 100, 50},
    };
    for (const Case& c : cases) {
        // The loop shares its assertions, so the trace names the case that failed.
        SCOPED_TRACE(c.name);
        XBitmapLoadInfo r;
        r.svgWidth = c.svgWidth;
        r.svgHeight = c.svgHeight;
        XBitmap bmp;
        ASSERT_TRUE(LoadSvg(c.text, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        // Every case expects the same sourceFormat and 32 natural bits, whatever size was
        // reported.
        EXPECT_EQ(r.sourceFormat, 6);
        EXPECT_EQ(r.naturalBitsPerPixel, 32);
    }
}

// A width of 1e12 saturates to 2147483647 in the side conversion and is then refused, with the
// error code set on the bitmap rather than an image being made.
TEST(Svg, HugeDocumentIsRefusedByTheSizeLimit)
{
    XBitmapLoadInfo r;
    XBitmap bmp;
    EXPECT_FALSE(LoadSvg(Svg("width=\"1e12\" height=\"10\"", ""), r, bmp));
    EXPECT_EQ(bmp.errorCode, XBMP_ERR_EXCEEDS_LIMIT);
}

TEST(Svg, DocumentsWithoutSizeRenderAtTheReportedSize)
{
    // Drawn in user units of a 1024 x 1024 page: the left half.
    XBitmapLoadInfo r;
    // With no size in the document the drawing is in units of the 1024 page, so at 64 x 64 the
    // 512-wide rectangle covers x below 32: x = 10 is opaque blue and x = 50 stays zero.
    r.svgWidth = 64;
    r.svgHeight = 64;
    XBitmap bmp;
    ASSERT_TRUE(LoadSvg(Svg("", "<rect width=\"512\" height=\"1024\" fill=\"#00f\"/>"), r, bmp));
    EXPECT_EQ(Pixel(bmp, 10, 30), 0xFF0000FFu);
    EXPECT_EQ(Pixel(bmp, 50, 30), 0u);
    // A size of 0 turns drawing off, without dividing by it.
    XBitmapLoadInfo r0;
    XBitmap zero;
    ASSERT_TRUE(LoadSvg(Svg("width=\"0\" height=\"0\"", "<rect width=\"512\" height=\"1024\" fill=\"#00f\"/>"), r0,
                        zero));
    EXPECT_EQ(zero.width, 1024);
    EXPECT_EQ(Pixel(zero, 10, 30), 0u);
}

TEST(Svg, StretchedToTheRequestedSize)
{
    XBitmapLoadInfo r;
    // A 100 x 100 document into 64 x 32 scales x by 0.64 and y by 0.32: the red rectangle ends at
    // x = 32 (so 30 is red and 34 empty), and the green one starts at x = 32 and is 20 * 0.32 =
    // 6.4 rows tall.
    r.svgWidth = 64;
    r.svgHeight = 32;
    XBitmap bmp;
    ASSERT_TRUE(LoadSvg(Svg("width=\"100\" height=\"100\"",
                            "<rect width=\"50\" height=\"100\" fill=\"#f00\"/>"
                            "<rect x=\"50\" width=\"50\" height=\"20\" fill=\"#0f0\"/>"),
                        r, bmp));
    ASSERT_EQ(bmp.width, 64);
    ASSERT_EQ(bmp.height, 32);
    EXPECT_EQ(Pixel(bmp, 5, 30), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bmp, 30, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(bmp, 34, 16), 0u);
    EXPECT_EQ(Pixel(bmp, 40, 4), 0xFF00FF00u);   // the green band ends at y = 6.4
    EXPECT_EQ(Pixel(bmp, 40, 8), 0u);
}

// The cases show straight colour as channel * 255 / alpha rounded down (0x40 at alpha 0x80 gives
// 127, 0x7F), alpha 0 clearing the pixel, alpha 0xFF leaving it as it is, and alpha 1 with channel
// 1 reaching 0xFF.
TEST(Svg, StraightAlpha)
{
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0x80404040u, 0x807F7F7Fu},
        {0x00102030u, 0u},
        {0xFF102030u, 0xFF102030u},
        {0x01010101u, 0x01FFFFFFu},
    };
    for (const Case& c : cases) {
        uint32_t px[2] = {c.in, c.in};
        SvgUnpremultiplyRows(reinterpret_cast<uint8_t*>(px), 1, 2, 4);
        EXPECT_EQ(px[0], c.out) << std::hex << c.in;
    }
    // Rendered: half-transparent red comes out straight.
    XBitmapLoadInfo r;
    XBitmap bmp;
    ASSERT_TRUE(LoadSvg(Svg("width=\"8\" height=\"8\"", "<rect width=\"8\" height=\"8\" fill=\"#f00\" "
                                                         "fill-opacity=\"0.5\"/>"),
                        r, bmp));
    // After unpremultiplying, the colour comes back as full red; the alpha of 0.5 * 255 is allowed
    // to land on 127, 128 or 129.
    const uint32_t p = Pixel(bmp, 4, 4);
    EXPECT_EQ(p & 0x00FFFFFF, 0x00FF0000u);
    EXPECT_NEAR(int(p >> 24), 128, 1);
}

TEST(Svg, Failures)
{
    {
        XLibLunaSvg svg;
        // The text mentions "<svg" without being a document, and Open must reject it as an
        // unsupported format.
        const Bytes junk = Text("this is no <svg document, just text that mentions it");
        BytesStream s(junk);
        XBitmapLoadInfo r;
        XBitmapError e;
        EXPECT_FALSE(svg.Open(s, r));
        EXPECT_EQ(svg.GetError(&e)->code, XBMP_ERR_UNSUPPORTED_FORMAT);
    }
    {
        XLibLunaSvg svg;
        const Bytes doc = Text(Svg("width=\"4\" height=\"4\"", ""));
        BytesStream s(doc);
        XBitmapLoadInfo r;
        XBitmapError e;
        uint8_t px[4 * 4 * 3];
        // Decode is refused before Open; after Open, decoding the 4 x 4 document into this 48-byte
        // buffer with 12-byte rows is refused with XBMP_ERR_INVALID_SIZE.
        EXPECT_FALSE(svg.Decode(s, r, px, 12, 0, 3));
        ASSERT_TRUE(svg.Open(s, r));
        EXPECT_FALSE(svg.Decode(s, r, px, 12, 0, 3));
        EXPECT_EQ(svg.GetError(&e)->code, XBMP_ERR_INVALID_SIZE);
    }
    // 24-bit output goes through the pipeline's conversion.
    XBitmapLoadInfo r;
    // Asking for 24 bits: the fill #08f is #0088FF, so the first pixel's bytes start with blue
    // 0xFF and then green 0x88.
    r.bitsPerPixel = 24;
    XBitmap bmp;
    ASSERT_TRUE(LoadSvg(Svg("width=\"4\" height=\"4\"", "<rect width=\"4\" height=\"4\" fill=\"#08f\"/>"), r, bmp));
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    EXPECT_EQ(bmp.pixels[0], 0xFF);
    EXPECT_EQ(bmp.pixels[1], 0x88);
}

// The documents of the comparison: what skins and icons draw. Each is 100 x 100.
struct Feature {
    // The attributes default to a 100 x 100 document, so most features give only a body; the view
    // box features replace them.
    const char* name;
    std::string body;
    std::string attributes = "width=\"100\" height=\"100\"";
};

// Each document is rendered at two sizes in the comparison; the view box cases cover meet, slice
// and none for preserveAspectRatio.
std::vector<Feature> Features()
{
    return {
        {"paths and basic shapes",
         "<path d=\"M10 10 L90 15 Q70 50 90 90 C50 70 40 95 10 90 Z\" fill=\"#c33\"/>"
         "<circle cx=\"30\" cy=\"30\" r=\"15\" fill=\"#3c3\"/><ellipse cx=\"70\" cy=\"70\" rx=\"20\" ry=\"10\" fill=\"#33c\"/>"
         "<polygon points=\"50,5 60,25 40,25\" fill=\"#cc3\"/><rect x=\"5\" y=\"60\" width=\"20\" height=\"30\" rx=\"5\" fill=\"#3cc\"/>"},
        {"fill and stroke",
         "<rect x=\"15\" y=\"15\" width=\"70\" height=\"70\" fill=\"#fc0\" stroke=\"#036\" stroke-width=\"8\"/>"
         "<polyline points=\"10,90 50,50 90,90\" fill=\"none\" stroke=\"#900\" stroke-width=\"5\" "
         "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>"},
        {"dashes",
         "<line x1=\"10\" y1=\"20\" x2=\"90\" y2=\"20\" stroke=\"#000\" stroke-width=\"6\" stroke-dasharray=\"10 5\"/>"
         "<circle cx=\"50\" cy=\"60\" r=\"30\" fill=\"none\" stroke=\"#06c\" stroke-width=\"4\" "
         "stroke-dasharray=\"8 4 2 4\" stroke-dashoffset=\"3\"/>"},
        {"opacity and group opacity",
         "<rect x=\"10\" y=\"10\" width=\"50\" height=\"50\" fill=\"#f00\" opacity=\"0.6\"/>"
         "<g opacity=\"0.5\"><rect x=\"30\" y=\"30\" width=\"50\" height=\"50\" fill=\"#00f\"/>"
         "<rect x=\"45\" y=\"45\" width=\"45\" height=\"45\" fill=\"#0a0\"/></g>"},
        {"transforms",
         "<g transform=\"translate(50 50) rotate(30) scale(1.2 0.8)\"><rect x=\"-25\" y=\"-15\" width=\"50\" "
         "height=\"30\" fill=\"#639\"/></g>"
         "<rect x=\"10\" y=\"70\" width=\"30\" height=\"20\" fill=\"#963\" transform=\"skewX(20)\"/>"
         "<circle r=\"10\" fill=\"#369\" transform=\"matrix(1 0 0 1.5 80 20)\"/>"},
        {"linear gradients, both unit systems",
         "<defs><linearGradient id=\"a\" x2=\"1\"><stop offset=\"0\" stop-color=\"#f00\"/>"
         "<stop offset=\"1\" stop-color=\"#00f\"/></linearGradient>"
         "<linearGradient id=\"b\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"55\" x2=\"0\" y2=\"95\">"
         "<stop offset=\"0\" stop-color=\"#0f0\"/><stop offset=\"1\" stop-color=\"#000\" stop-opacity=\"0.3\"/>"
         "</linearGradient></defs>"
         "<rect x=\"5\" y=\"5\" width=\"90\" height=\"40\" fill=\"url(#a)\"/>"
         "<rect x=\"5\" y=\"55\" width=\"90\" height=\"40\" fill=\"url(#b)\"/>"},
        {"radial gradients, both unit systems",
         "<defs><radialGradient id=\"a\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"#ff0\"/>"
         "<stop offset=\"1\" stop-color=\"#f00\"/></radialGradient>"
         "<radialGradient id=\"b\" gradientUnits=\"userSpaceOnUse\" cx=\"70\" cy=\"70\" r=\"25\">"
         "<stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"0.5\" stop-color=\"#0cf\" stop-opacity=\"0.7\"/>"
         "<stop offset=\"1\" stop-color=\"#006\"/></radialGradient></defs>"
         "<rect x=\"5\" y=\"5\" width=\"50\" height=\"50\" fill=\"url(#a)\"/>"
         "<circle cx=\"70\" cy=\"70\" r=\"25\" fill=\"url(#b)\"/>"},
        {"clip path",
         "<defs><clipPath id=\"c\"><circle cx=\"50\" cy=\"50\" r=\"35\"/></clipPath></defs>"
         "<g clip-path=\"url(#c)\"><rect width=\"100\" height=\"50\" fill=\"#c60\"/>"
         "<rect y=\"50\" width=\"100\" height=\"50\" fill=\"#06c\"/></g>"},
        {"use",
         "<defs><g id=\"g\"><rect width=\"20\" height=\"20\"/><circle cx=\"30\" cy=\"10\" r=\"8\"/></g></defs>"
         "<use href=\"#g\" x=\"5\" y=\"5\" fill=\"#a0a\"/><use xlink:href=\"#g\" x=\"40\" y=\"60\" fill=\"#0a0\"/>"},
        {"CSS style attribute",
         "<rect x=\"15\" y=\"15\" width=\"70\" height=\"70\" style=\"fill:#39c;stroke:#024;stroke-width:6;opacity:.8\"/>"},
        {"view box, xMidYMid meet", "<rect width=\"50\" height=\"25\" fill=\"#c39\"/>",
         "width=\"100\" height=\"100\" viewBox=\"0 0 50 25\""},
        {"view box, xMaxYMax slice", "<rect width=\"50\" height=\"25\" fill=\"#9c3\"/><circle cx=\"40\" cy=\"12\" r=\"8\"/>",
         "width=\"100\" height=\"100\" viewBox=\"0 0 50 25\" preserveAspectRatio=\"xMaxYMax slice\""},
        {"view box, none", "<circle cx=\"25\" cy=\"12\" r=\"10\" fill=\"#39c\"/>",
         "width=\"100\" height=\"100\" viewBox=\"0 0 50 25\" preserveAspectRatio=\"none\""},
    };
}

// max is the worst per-pixel difference seen and share the fraction of distant pixels; 999 and 1
// stand for mismatched sizes.
struct Difference {
    int max = 0;
    double share = 0;   // of pixels with a premultiplied channel more than 32 apart
};

// Compares premultiplied colours of the bitmap (straight B, G, R, A) with the reference.
Difference Compare(const XBitmap& bmp, const RefImage& ref)
{
    Difference d;
    // On a size mismatch the worst values are returned, so the share of 1 fails the caller's
    // limit.
    if (bmp.width != ref.width || bmp.height != ref.height) {
        d.max = 999;
        d.share = 1;
        return d;
    }
    int distant = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            // The bitmap is addressed through its stride, while the reference rows are packed at
            // width * 4 bytes.
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + x * 4;
            const uint8_t* q = &ref.pixels[(size_t(y) * ref.width + x) * 4];
            // Alpha is compared directly and colour after multiplying by its own alpha, so
            // transparent pixels match whatever colour they hold; for example 200 at alpha 128
            // counts as 200 * 128 / 255 = 100.
            int worst = std::abs(p[3] - q[3]);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(p[c] * p[3] / 255 - q[c] * q[3] / 255));
            d.max = std::max(d.max, worst);
            // The comparison adds 1 for each pixel whose worst channel is more than 32 apart.
            distant += worst > 32;
        }
    // For a 100 x 100 image, 250 distant pixels give a share of 0.025, exactly the allowed
    // kEdgeShare.
    d.share = double(distant) / (ref.width * ref.height);
    return d;
}

// The share of pixels allowed to differ by more than 32 (of 255, premultiplied): antialiased
// edges, and the dash and gradient ends of stretched drawings, which the two place up to a
// pixel apart.
constexpr double kEdgeShare = 0.025;

TEST(Svg, DrawsAsTheReferenceRenderer)
{
    // Runs only when the reference renderer is present at kRsvg.
    REQUIRE_TOOLS(kRsvg);
    NativeWorkDir dir;
    struct Size {
        int w, h;
    } sizes[] = {{100, 100}, {150, 60}};
    for (const Feature& f : Features()) {
        const std::string text = Svg(f.attributes, f.body);
        // The same in.svg file is overwritten for each feature, and both sizes then read it.
        dir.Write("in.svg", Text(text));
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h));
            // The reference renderer draws the same text at the exact width and height as PNG; the
            // loader gets the same size through svgWidth/svgHeight.
            const RefImage ref = ReadPngRgba(RunNativeForFile(
                dir, kRsvg,
                {"-w", std::to_string(s.w), "-h", std::to_string(s.h), "-f", "png", "-o", dir.UnixPath("ref.png"),
                 dir.UnixPath("in.svg")},
                "ref.png"));
            // Guards that the reference renderer honoured -w before any pixels are compared.
            ASSERT_EQ(ref.width, s.w);
            XBitmapLoadInfo r;
            r.svgWidth = s.w;
            r.svgHeight = s.h;
            XBitmap bmp;
            ASSERT_TRUE(LoadSvg(text, r, bmp));
            const Difference d = Compare(bmp, ref);
            EXPECT_LE(d.share, kEdgeShare) << "max " << d.max;
        }
    }
}

// Sides in physical units that are a whole number of pixels (96 to the inch) come out as that
// number, as the reference renderer gives them; the conversion must not lose a pixel.
TEST(Svg, PhysicalUnitsKeepExactSizes)
{
    // At 96 px to the inch, 1pt is 4/3 px, so 450pt gives 600; 1pc is 16 px, so 37pc gives 592;
    // 2.54cm and 25.4mm are one inch, 96 px. The last cases add exponents, surrounding spaces and
    // trailing zeros.
    REQUIRE_TOOLS(kRsvg);
    NativeWorkDir dir;
    struct Case {
        const char* width;
        const char* height;
        int w, h;
    } cases[] = {
        {"450pt", "450pt", 600, 600},    {"0.75pt", "7.5pt", 1, 10},   {"37pc", "0.5pc", 592, 8},
        {"2.5in", "0.3125in", 240, 30},  {"7.62cm", "2.54cm", 288, 96}, {"12.7mm", "254mm", 48, 960},
        {"4.5e2pt", "2.54E1mm", 600, 96},  {" 450pt ", "450.000pt", 600, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        const std::string text = Svg(std::string("width=\"") + c.width + "\" height=\"" + c.height + "\"",
                                     "<rect width=\"10\" height=\"10\"/>");
        dir.Write("in.svg", Text(text));
        // No -w or -h is passed, so the reference renderer also takes its size from the document.
        const RefImage ref = ReadPngRgba(
            RunNativeForFile(dir, kRsvg, {"-f", "png", "-o", dir.UnixPath("ref.png"), dir.UnixPath("in.svg")},
                             "ref.png"));
        XBitmapLoadInfo r;
        XBitmap bmp;
        // r is left at its defaults, so the size comes only from the document's width and height.
        ASSERT_TRUE(LoadSvg(text, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        EXPECT_EQ(ref.width, c.w);
        EXPECT_EQ(ref.height, c.h);
    }
}

TEST(Svg, WhatIsNotDrawnDoesNoHarm)
{
    // Text without a font and a gradient-filled mask draw nothing; neither fails.
    const std::string docs[] = {
        Svg("width=\"40\" height=\"20\"", "<text x=\"2\" y=\"15\" font-size=\"12\">Tovik</text>"),
        Svg("width=\"40\" height=\"40\"",
            "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" "
            "stop-color=\"#000\"/></linearGradient><mask id=\"m\"><rect width=\"40\" height=\"40\" "
            "fill=\"url(#g)\"/></mask></defs><rect width=\"40\" height=\"40\" fill=\"#f00\" mask=\"url(#m)\"/>"),
    };
    for (const std::string& d : docs) {
        XBitmapLoadInfo r;
        XBitmap bmp;
        // Only the return value is checked, not the pixels.
        EXPECT_TRUE(LoadSvg(d, r, bmp));
    }
}

}  // namespace
