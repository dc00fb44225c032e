// Damaged JPEG XR, WebP and SVG files: truncated, bit-flipped and overwritten copies of files
// made by the reference tools (and SVG text), from a fixed seed. Every case must end in a
// result, never in a crash, a hang or an undefined-behaviour trap.
#include <gtest/gtest.h>

#include <random>

#include "image/jxr_pixels.h"
#include "image/load.h"
#include "image/xlibsvg.h"
#include "tests/image/codec_test_util.h"
#include "tests/image/native_tools.h"

namespace {

constexpr uint32_t kSeed = 20261214;
// Images larger than this are refused before their pixels are allocated.
constexpr int kSweepMaxSide = 256;

// Decodes through the pipeline with random options; true when it succeeded.
bool Decode(const Bytes& file, std::mt19937& rng)
{
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.kind = XBITMAP_ALLOC_HEAP;
    r.maxWidth = kSweepMaxSide;
    r.maxHeight = kSweepMaxSide;
    r.readExif = true;
    r.keepRawExif = true;
    r.readIccProfile = true;
    r.colorManagement = int(rng() % 3);
    static const int kDepths[] = {0, 24, 32, 64, 128};
    // Depths of 64 and 128 bits are among the choices, alongside 0, 24 and 32.
    r.bitsPerPixel = kDepths[rng() % 5];
    r.scaleDenominator = int(rng() % 10);
    r.dropAlpha = (rng() & 1) != 0;
    r.peakNits = float(rng() % 3) * 400.0f;
    // The second draw happens only in the one case in four that picks an SVG size (1 to 64);
    // otherwise the size stays 0.
    r.svgWidth = r.svgHeight = (rng() % 4 == 0) ? 1 + int(rng() % 64) : 0;
    if (LoadBytes(file, r, bmp)) {
        EXPECT_GT(bmp.width, 0);
        EXPECT_GT(bmp.height, 0);
        EXPECT_NE(bmp.pixels, nullptr);
        return true;
    }
    EXPECT_NE(bmp.errorCode, 0u);
    return false;
}

// Runs the damaged copies of the bases; returns how many decoded.
int Sweep(const std::vector<Bytes>& bases, int cases, size_t prefix, std::mt19937& rng)
{
    int decoded = 0;
    for (int i = 0; i < cases; ++i) {
        // The bases take turns; every fifth case passes 0 instead of the prefix as MutateBytes's
        // third argument.
        const Bytes& base = bases[size_t(i) % bases.size()];
        decoded += Decode(MutateBytes(base, rng, i % 5 == 0 ? 0 : prefix), rng);
    }
    return decoded;
}

// Writes the picture as a PNG (colour type 6 for four channels, 2 otherwise), encodes it with
// cwebp keeping all metadata and returns the bytes of the output file; args is a copy, so
// appending to it leaves the caller's list unchanged.
Bytes Cwebp(const NativeWorkDir& dir, const RawImage& im, std::vector<std::string> args, const std::string& out)
{
    PngOptions po;
    po.colorType = im.channels == 4 ? 6 : 2;
    dir.Write("in.png", MakePng(im, po));
    args.insert(args.end(), {"-quiet", "-metadata", "all", dir.UnixPath("in.png"), "-o", dir.UnixPath(out)});
    return RunNativeForFile(dir, "/usr/bin/cwebp", args, out);
}

TEST(CodecSweep, DamagedWebPFiles)
{
    REQUIRE_TOOLS("/usr/bin/cwebp", "/usr/bin/webpmux");
    NativeWorkDir dir;
    // The first base is lossless with alpha, the second lossy with alpha, and the third lossy
    // without alpha using sharp YUV conversion.
    std::vector<Bytes> bases = {
        Cwebp(dir, MakePicture(24, 20, 4), {"-lossless"}, "a.webp"),
        Cwebp(dir, MakePicture(33, 17, 4), {"-q", "60"}, "b.webp"),
        Cwebp(dir, MakePicture(16, 16, 3), {"-q", "80", "-sharp_yuv"}, "c.webp"),
    };
    dir.Write("icc.bin", GammaRgbProfile(2.2));
    // Tag 0x112 is Orientation, set to 3 in a single IFD; Build gives the bare TIFF that webpmux
    // attaches as the EXIF chunk.
    TiffWriter t(false);
    t.Short(t.AddIfd(), 0x112, 3);
    dir.Write("exif.bin", t.Build());
    bases.push_back(RunNativeForFile(dir, "/usr/bin/webpmux",
                                     {"-set", "icc", dir.UnixPath("icc.bin"), dir.UnixPath("a.webp"), "-o",
                                      dir.UnixPath("icc.webp")},
                                     "icc.webp"));
    bases.push_back(RunNativeForFile(dir, "/usr/bin/webpmux",
                                     {"-set", "exif", dir.UnixPath("exif.bin"), dir.UnixPath("b.webp"), "-o",
                                      dir.UnixPath("exif.webp")},
                                     "exif.webp"));
    // An animation of two frames of 50 ms each, the 16 x 16 frame placed at offset 8, 4.
    bases.push_back(RunNativeForFile(dir, "/usr/bin/webpmux",
                                     {"-frame", dir.UnixPath("a.webp"), "+50+0+0", "-frame", dir.UnixPath("c.webp"),
                                      "+50+8+4", "-o", dir.UnixPath("anim.webp")},
                                     "anim.webp"));
    for (const Bytes& b : bases)
        ASSERT_FALSE(b.empty());
    std::mt19937 rng(kSeed);
    // A prefix of 12 is the size of the RIFF header.
    const int decoded = Sweep(bases, 1200, 12, rng);
    // The bounds leave room on both sides of the 1200 cases.
    EXPECT_GT(decoded, 100);
    EXPECT_LT(decoded, 1100);
}

TEST(CodecSweep, DamagedJpegXrFiles)
{
    REQUIRE_TOOLS("/usr/bin/JxrEncApp");
    NativeWorkDir dir;
    // Writes the input under a name with the given extension, encodes it with JxrEncApp using -c
    // format and the extra arguments, and returns the .jxr bytes.
    auto enc = [&](const Bytes& input, const char* ext, int format, std::vector<std::string> extra = {}) {
        const std::string in = std::string("in") + ext;
        dir.Write(in, input);
        std::vector<std::string> args = {"-i", dir.UnixPath(in), "-o", dir.UnixPath("out.jxr"), "-c",
                                         std::to_string(format)};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunNativeForFile(dir, "/usr/bin/JxrEncApp", args, "out.jxr");
    };
    // Packs w x h x channels 16-bit values from f in row order, each as two bytes with the low
    // byte first.
    auto samples16 = [](int w, int h, int channels, uint16_t (*f)(int, int, int)) {
        Bytes b;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < channels; ++c) {
                    const uint16_t v = f(x, y, c);
                    b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
                }
        return b;
    };
    // The same RGBA samples go into two encodings that differ only in the extra arguments.
    const RawImage rgba = MakePicture(40, 24, 4);
    std::vector<Bytes> bases = {
        enc(MakePnm(MakePicture(40, 24, 3)), ".pnm", 9, {"-q", "0.8"}),
        enc(MakePnm(MakePicture(23, 19, 1)), ".pnm", 2),
        enc(MakeTiff(40, 24, 4, 8, 1, true, rgba.samples), ".tif", 22),
        enc(MakeTiff(40, 24, 4, 8, 1, true, rgba.samples), ".tif", 22, {"-a", "3", "-q", "0.7"}),
        enc(MakeTiff(20, 20, 4, 16, 3, true,
                     samples16(20, 20, 4, [](int x, int y, int c) { return FloatToHalf(float(x + c) / (y + 1)); })),
            ".tif", 25),
        enc(MakeTiff(20, 20, 3, 16, 2, false,
                     samples16(20, 20, 3, [](int x, int y, int c) { return uint16_t(x * 500 + y * 90 + c); })),
            ".tif", 11),
        enc(MakeTiff(20, 20, 3, 16, 1, false,
                     samples16(20, 20, 3, [](int x, int y, int c) { return uint16_t(x * 3000 + y * 7 * c); })),
            ".tif", 31),
    };
    for (const Bytes& b : bases)
        ASSERT_FALSE(b.empty());
    std::mt19937 rng(kSeed + 1);
    const int decoded = Sweep(bases, 1500, 8, rng);
    EXPECT_GT(decoded, 100);
    EXPECT_LT(decoded, 1400);
}

std::vector<Bytes> SvgBases()
{
    const char* docs[] = {
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\" viewBox=\"0 0 80 60\">"
        "<defs><linearGradient id=\"a\" x2=\"1\"><stop offset=\"0\" stop-color=\"#f00\"/><stop offset=\"1\" "
        "stop-color=\"#00f\" stop-opacity=\".5\"/></linearGradient><clipPath id=\"c\"><circle cx=\"40\" cy=\"30\" "
        "r=\"25\"/></clipPath></defs><g clip-path=\"url(#c)\" opacity=\".8\"><rect width=\"80\" height=\"60\" "
        "fill=\"url(#a)\"/></g><path d=\"M5 5 C20 40 60 -20 75 55\" stroke=\"#000\" stroke-width=\"3\" "
        "stroke-dasharray=\"4 2\" fill=\"none\"/></svg>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 50 50\">"
        "<style>.k{fill:#0a0}</style><defs><radialGradient id=\"r\" gradientUnits=\"userSpaceOnUse\" cx=\"25\" "
        "cy=\"25\" r=\"20\"><stop offset=\"0\" stop-color=\"#fff\"/><stop offset=\"1\" stop-color=\"#000\"/>"
        "</radialGradient><g id=\"u\"><rect class=\"k\" width=\"10\" height=\"10\"/></g></defs>"
        "<circle cx=\"25\" cy=\"25\" r=\"20\" fill=\"url(#r)\" style=\"stroke:#c00;stroke-width:2\"/>"
        "<use xlink:href=\"#u\" x=\"3\" y=\"3\" transform=\"rotate(20 25 25) scale(1.5)\"/>"
        "<text x=\"5\" y=\"45\">t</text><polygon points=\"0,0 50,0 25,10\" fill-rule=\"evenodd\"/></svg>",
    };
    std::vector<Bytes> bases;
    for (const char* d : docs)
        bases.emplace_back(d, d + strlen(d));
    return bases;
}

TEST(CodecSweep, DamagedSvgDocuments)
{
    std::mt19937 rng(kSeed + 2);
    const std::vector<Bytes> bases = SvgBases();
    int decoded = 0;
    // SVG syntax characters and digits; sizeof - 1 leaves out the array's own NUL when one is
    // picked.
    static const char kPieces[] = "<>/=\"' -.0123456789eE#%()";
    for (int i = 0; i < 1200; ++i) {
        Bytes damaged = MutateBytes(bases[size_t(i) % bases.size()], rng, 0);
        // Half of the cases stay text, so that they reach the parser past type detection.
        if (i % 2 == 0)
            for (uint8_t& b : damaged)
                if (b < 9)
                    b = uint8_t(kPieces[rng() % (sizeof kPieces - 1)]);
        // The SVG reader is called directly as well; Open fills r.width and r.height, which size
        // the 4-byte-per-pixel buffer and its row stride.
        XLibLunaSvg svg;
        BytesStream s(damaged);
        XBitmapLoadInfo r;
        r.svgWidth = 1 + int(rng() % 48);
        r.svgHeight = 1 + int(rng() % 48);
        if (svg.Open(s, r)) {
            std::vector<uint8_t> pixels(size_t(r.width) * r.height * 4);
            decoded += svg.Decode(s, r, pixels.data(), r.width * 4, 0, 4);
        }
        // The same damaged text also goes through the pipeline; its result is not counted, but it
        // draws from the same generator as the damage.
        Decode(damaged, rng);
    }
    // Only a lower bound: most damaged SVG text can still render.
    EXPECT_GT(decoded, 100);
}

}  // namespace
