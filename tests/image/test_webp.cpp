// The WebP adapter, on files made by the reference tools (cwebp, img2webp, webpmux) and compared
// with the reference decoder (dwebp): lossy and lossless, alpha, scaling, truncated files,
// animation, EXIF and ICC chunks, and the adapter's failure codes.
#include <gtest/gtest.h>

#include <cstring>

#include "common/buffer.h"
#include "image/errors.h"
#include "image/exif.h"
#include "image/load.h"
#include "image/xlibwebp.h"
#include "tests/image/codec_test_util.h"
#include "tests/image/native_tools.h"

namespace {

// Each test names the tools it runs in REQUIRE_TOOLS before using them.
const std::string kCwebp = "/usr/bin/cwebp";
const std::string kDwebp = "/usr/bin/dwebp";
const std::string kImg2webp = "/usr/bin/img2webp";
const std::string kWebpmux = "/usr/bin/webpmux";

// cwebp of a PNG of the picture with extra arguments.
Bytes Cwebp(const NativeWorkDir& dir, const RawImage& im, std::vector<std::string> args,
            const std::string& name = "out.webp")
{
    PngOptions po;
    // PNG colour type 6 is RGB with alpha and 2 is RGB, so the PNG carries exactly the picture's
    // channels.
    po.colorType = im.channels == 4 ? 6 : 2;
    dir.Write("in.png", MakePng(im, po));
    // The caller's options come first, then the input, then the output, which is named so that
    // several outputs can share one work folder.
    args.insert(args.end(), {"-quiet", dir.UnixPath("in.png"), "-o", dir.UnixPath(name)});
    return RunNativeForFile(dir, kCwebp, args, name);
}

// dwebp's decode as B, G, R, A (PAM), with extra arguments.
RefImage Dwebp(const NativeWorkDir& dir, const Bytes& webp, std::vector<std::string> args = {})
{
    // Each call overwrites ref.webp and ref.pam in the folder.
    dir.Write("ref.webp", webp);
    args.insert(args.end(), {"-quiet", "-pam", dir.UnixPath("ref.webp"), "-o", dir.UnixPath("ref.pam")});
    return ReadRefImage(RunNativeForFile(dir, kDwebp, args, "ref.pam"));
}

// args go to cwebp; sourceFormat and natural are the values the adapter must report in
// r.sourceFormat and r.naturalBitsPerPixel.
struct FormatCase {
    const char* name;
    int channels;
    std::vector<std::string> args;
    int32_t sourceFormat;
    int32_t natural;
};

TEST(WebP, DecodesAsTheReferenceDecoderDoes)
{
    REQUIRE_TOOLS(kCwebp, kDwebp);
    const FormatCase cases[] = {
        {"lossless", 3, {"-lossless"}, 8, 24},
        {"lossless alpha", 4, {"-lossless", "-exact"}, 9, 32},
        {"lossy", 3, {"-q", "80"}, 55, 24},
        {"lossy alpha", 4, {"-q", "80"}, 56, 32},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        NativeWorkDir dir;
        const RawImage im = MakePicture(37, 23, c.channels);
        const Bytes file = Cwebp(dir, im, c.args);
        ASSERT_FALSE(file.empty());
        XBitmapLoadInfo r;
        // Asks for 32-bit output even from three-channel files, which puts every case in the same
        // pixel form as the four-sample reference.
        r.bitsPerPixel = 32;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(file, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(r.sourceFormat, c.sourceFormat);
        EXPECT_EQ(r.naturalBitsPerPixel, c.natural);
        // Zero differing pixels: the adapter must match the reference decoder exactly, for lossy
        // files as well.
        EXPECT_EQ(CountDifferentPixels(bmp, Dwebp(dir, file)), 0);
    }
}

TEST(WebP, LosslessKeepsEveryPixel)
{
    REQUIRE_TOOLS(kCwebp);
    NativeWorkDir dir;
    const RawImage im = MakePicture(40, 30, 4);
    // -exact keeps the colour under fully transparent pixels; without it cwebp may change that
    // colour and the colour comparison below would fail.
    const Bytes file = Cwebp(dir, im, {"-lossless", "-exact"});
    XBitmapLoadInfo r;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    ASSERT_EQ(bmp.bytesPerPixel, 4);
    int wrong = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // The source holds R, G, B, A, four bytes per pixel, while the bitmap holds B, G, R,
            // A; rows go by stride, since a bitmap row may be longer than width times four.
            const uint8_t* s = &im.samples[(size_t(y) * im.width + x) * 4];
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + x * 4;
            // A pixel counts once, however many of its channels differ.
            wrong += p[0] != s[2] || p[1] != s[1] || p[2] != s[0] || p[3] != s[3];
        }
    EXPECT_EQ(wrong, 0);
}

TEST(WebP, ScaledDecodeRoundsSizesUpAndMatchesTheReference)
{
    REQUIRE_TOOLS(kCwebp, kDwebp);
    NativeWorkDir dir;
    const Bytes file = Cwebp(dir, MakePicture(100, 50, 3), {"-lossless"});
    struct Case {
        int scale, w, h;
    } cases[] = {{3, 34, 17}, {4, 25, 13}, {2, 50, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        XBitmapLoadInfo r;
        r.scaleDenominator = c.scale;
        r.bitsPerPixel = 32;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        // dwebp is made to scale to the size the adapter gave, so both decoders produce the same
        // dimensions.
        const RefImage ref = Dwebp(dir, file, {"-scale", std::to_string(c.w), std::to_string(c.h)});
        EXPECT_EQ(CountDifferentPixels(bmp, ref), 0);
    }
}

TEST(WebP, TruncatedFileKeepsTheReceivedRowsAndZeroesTheRest)
{
    REQUIRE_TOOLS(kCwebp);
    NativeWorkDir dir;
    const Bytes file = Cwebp(dir, MakePicture(64, 96, 4), {"-q", "90"});
    XBitmapLoadInfo full;
    XBitmap whole;
    // The full decode is the baseline for the rows the cut file still holds.
    ASSERT_TRUE(LoadBytes(file, full, whole));
    // Keeps three fifths of the bytes; for a 1000-byte file that is 600.
    Bytes cut(file.begin(), file.begin() + file.size() * 3 / 5);
    XBitmapLoadInfo r;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(cut, r, bmp)) << std::hex << bmp.errorCode;
    // The height comes from the header, so the bitmap keeps all 96 rows even though the data for
    // the lower ones is missing.
    ASSERT_EQ(bmp.height, 96);
    // The first row came in whole; the last one is transparent black.
    EXPECT_EQ(memcmp(bmp.pixels, whole.pixels, 64 * 4), 0);
    const uint8_t* last = bmp.pixels + int64_t(95) * bmp.stride;
    EXPECT_TRUE(std::all_of(last, last + 64 * 4, [](uint8_t v) { return v == 0; }));
    // A file cut inside its header does not decode.
    Bytes header(file.begin(), file.begin() + 40);
    XBitmapLoadInfo r2;
    XBitmap none;
    EXPECT_FALSE(LoadBytes(header, r2, none));
}

// An animated file whose first frame covers the top-left quarter of a 40 x 40 canvas.
Bytes AnimatedQuarterFrame(const NativeWorkDir& dir)
{
    // The first frame is lossless with alpha and the second lossy without it, so the two frames
    // report different formats.
    const Bytes a = Cwebp(dir, MakePicture(20, 20, 4), {"-lossless"}, "a.webp");
    const Bytes b = Cwebp(dir, MakePicture(20, 20, 3), {"-q", "70"}, "b.webp");
    // An empty result lets the calling test stop on its own empty check.
    if (a.empty() || b.empty())
        return {};
    // In +100+0+0 the first number is the frame duration and the next two its x and y offsets, so
    // the second frame fills the bottom-right quarter; -loop 0 repeats forever.
    return RunNativeForFile(dir, kWebpmux,
                            {"-frame", dir.UnixPath("a.webp"), "+100+0+0", "-frame", dir.UnixPath("b.webp"),
                             "+100+20+20", "-loop", "0", "-o", dir.UnixPath("anim.webp")},
                            "anim.webp");
}

TEST(WebP, AnimatedFileGivesItsFirstFrameOnATransparentCanvas)
{
    REQUIRE_TOOLS(kCwebp, kWebpmux);
    NativeWorkDir dir;
    const Bytes file = AnimatedQuarterFrame(dir);
    ASSERT_FALSE(file.empty());
    XLibWebP webp;
    BytesStream s(file);
    XBitmapLoadInfo r;
    // Open reads only the headers: the canvas size, the animated flag and a format code that
    // Decode later replaces with the first frame's.
    ASSERT_TRUE(webp.Open(s, r));
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 40);
    EXPECT_TRUE(r.animated);
    EXPECT_EQ(r.sourceFormat, 11);
    // The buffer is handed over full of leftovers.
    std::vector<uint8_t> buffer(40 * 40 * 4, 0xAB);
    ASSERT_TRUE(webp.Decode(s, r, buffer.data(), 40 * 4, 0, 4));
    EXPECT_EQ(r.sourceFormat, 9);   // the first frame: lossless with alpha
    const RawImage first = MakePicture(20, 20, 4);
    int outside = 0, wrongInside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t* p = &buffer[(size_t(y) * 40 + x) * 4];
            if (x < 20 && y < 20) {
                const uint8_t* q = &first.samples[(size_t(y) * 20 + x) * 4];
                // Colour is compared only where alpha is non-zero, since the first frame was
                // encoded without -exact; p[2] is red in B, G, R, A and q[0] is red in R, G, B, A.
                wrongInside += p[3] != q[3] || (q[3] != 0 && p[2] != q[0]);
            } else {
                // The sum stays zero only if every byte outside the first frame is zero, the
                // second frame's area included.
                outside += p[0] | p[1] | p[2] | p[3];
            }
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(wrongInside, 0);
}

TEST(WebP, Img2webpAnimationReportsTheFirstFramesFormat)
{
    REQUIRE_TOOLS(kImg2webp);
    NativeWorkDir dir;
    PngOptions po;
    dir.Write("f1.png", MakePng(MakePicture(16, 12, 3), po));
    RawImage second = MakePicture(16, 12, 3);
    // Inverts the first sample of each pixel so that the second frame differs from the first.
    for (size_t i = 0; i < second.samples.size(); i += 3)
        second.samples[i] = uint8_t(255 - second.samples[i]);
    dir.Write("f2.png", MakePng(second, po));
    const Bytes file = RunNativeForFile(dir, kImg2webp,
                                        {"-lossy", "-q", "70", dir.UnixPath("f1.png"), dir.UnixPath("f2.png"),
                                         "-o", dir.UnixPath("anim.webp")},
                                        "anim.webp");
    ASSERT_FALSE(file.empty());
    XBitmapLoadInfo r;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    EXPECT_TRUE(r.animated);
    // The same code the single-frame lossy case in DecodesAsTheReferenceDecoderDoes expects.
    EXPECT_EQ(r.sourceFormat, 55);
    EXPECT_EQ(bmp.width, 16);
}

// A little-endian EXIF TIFF with orientation 6 (no "Exif" prefix).
Bytes OrientationTiff()
{
    TiffWriter t(false);
    const int ifd = t.AddIfd();
    // 0x112 is the TIFF Orientation tag.
    t.Short(ifd, 0x112, 6);
    return t.Build();
}

Bytes WithChunk(const NativeWorkDir& dir, const Bytes& file, const char* kind, const Bytes& payload)
{
    // The same three file names are reused, so each call overwrites the previous one's files.
    dir.Write("plain.webp", file);
    dir.Write("chunk.bin", payload);
    return RunNativeForFile(dir, kWebpmux,
                            {"-set", kind, dir.UnixPath("chunk.bin"), dir.UnixPath("plain.webp"), "-o",
                             dir.UnixPath("meta.webp")},
                            "meta.webp");
}

TEST(WebP, ExifPayloadRules)
{
    REQUIRE_TOOLS(kCwebp, kWebpmux);
    NativeWorkDir dir;
    const Bytes plain = Cwebp(dir, MakePicture(8, 8, 3), {"-lossless"});
    const Bytes tiff = OrientationTiff();
    Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
    // Begins with the little-endian TIFF byte order and magic number, yet must not parse.
    const Bytes garbage = {'I', 'I', 0x2A, 0, 0xFF, 0xFF, 0xFF, 0x7F};
    struct Case {
        const char* name;
        Bytes payload;
        bool readExif, keepRaw;
        bool expectExif, expectRaw;
    } cases[] = {
        {"TIFF payload", tiff, true, true, true, true},
        {"TIFF payload, raw only", tiff, false, true, false, true},
        {"payload starting with Exif is ignored", prefixed, true, true, false, false},
        {"unparsable payload stores nothing", garbage, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = WithChunk(dir, plain, "exif", c.payload);
        ASSERT_FALSE(file.empty());
        XBitmapLoadInfo r;
        r.readExif = c.readExif;
        r.keepRawExif = c.keepRaw;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        // The cases show that raw bytes are kept even with readExif off, but never for a payload
        // that is prefixed or does not parse.
        EXPECT_EQ(bool(r.exif), c.expectExif);
        ASSERT_EQ(bool(r.rawExif), c.expectRaw);
        if (c.expectExif) {
            EXPECT_EQ(r.exif->GetOrientation(), 6);
        }
        if (c.expectRaw) {
            // The stored raw EXIF is the chunk with six bytes in front, so an n-byte TIFF gives n
            // + 6 bytes.
            Bytes want = {'E', 'x', 'i', 'f', 0, 0};
            want.insert(want.end(), c.payload.begin(), c.payload.end());
            EXPECT_EQ(*r.rawExif, want);
        }
    }
}

TEST(WebP, IccChunkBecomesTheEmbeddedProfile)
{
    REQUIRE_TOOLS(kCwebp, kWebpmux);
    NativeWorkDir dir;
    const Bytes profile = GammaRgbProfile(1.0);
    const Bytes file = WithChunk(dir, Cwebp(dir, MakePicture(8, 8, 3), {"-lossless"}), "icc", profile);
    ASSERT_FALSE(file.empty());
    XBitmapLoadInfo r;
    r.readIccProfile = true;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    ASSERT_TRUE(r.embeddedProfile);
    // The profile must come back byte for byte as it was written.
    EXPECT_EQ(Bytes(r.embeddedProfile->data, r.embeddedProfile->data + r.embeddedProfile->size), profile);
    // Without readIccProfile nothing is kept.
    XBitmapLoadInfo r2;
    XBitmap bmp2;
    ASSERT_TRUE(LoadBytes(file, r2, bmp2));
    EXPECT_FALSE(r2.embeddedProfile);
}

TEST(WebP, FailureCodes)
{
    REQUIRE_TOOLS(kCwebp);
    NativeWorkDir dir;
    const Bytes file = Cwebp(dir, MakePicture(8, 8, 3), {"-lossless"});
    {
        XLibWebP webp;
        // An empty stream fails in Open.
        BytesStream s(Bytes{});
        XBitmapLoadInfo r;
        XBitmapError e;
        EXPECT_FALSE(webp.Open(s, r));
        EXPECT_EQ(webp.GetError(&e)->code, 0xBAD20007u);
    }
    {
        XLibWebP webp;
        const Bytes junk(64, 'x');
        BytesStream s(junk);
        XBitmapLoadInfo r;
        XBitmapError e;
        EXPECT_FALSE(webp.Open(s, r));
        EXPECT_EQ(webp.GetError(&e)->code, 0xBAD20011u);
    }
    {
        XLibWebP webp;
        BytesStream s(file);
        XBitmapLoadInfo r;
        XBitmapError e;
        uint8_t buffer[8 * 8 * 4];
        // Decode before a successful Open fails with its own code.
        EXPECT_FALSE(webp.Decode(s, r, buffer, 32, 0, 4));
        EXPECT_EQ(webp.GetError(&e)->code, 0xBAD2000Cu);
        // After that failure the same adapter and stream still open.
        ASSERT_TRUE(webp.Open(s, r));
        EXPECT_FALSE(webp.Decode(s, r, buffer, 16, 0, 2));
        EXPECT_EQ(webp.GetError(&e)->code, 0xBAD20012u);
        // Eight pixels of four bytes need 32 bytes per row; 8 is less.
        EXPECT_FALSE(webp.Decode(s, r, buffer, 8, 0, 4));   // stride below a row
        EXPECT_EQ(webp.GetError(&e)->code, 0xBAD20017u);
        // Earlier failed Decode calls leave the adapter able to decode with valid arguments.
        EXPECT_TRUE(webp.Decode(s, r, buffer, 32, 0, 4));
    }
}

}  // namespace
