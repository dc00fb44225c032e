// The PNG adapter through the pipeline: colour types and depths, transparency, interlacing,
// animation, pixel aspect, direct decoding to a size, metadata, colour management, damaged
// files, and the encoder.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <memory>

#include "common/buffer.h"
#include "image/exif.h"
#include "image/load.h"
#include "image/resampler.h"
#include "image/xlibpng.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"

namespace {

// The sample of channel c of pixel (x, y), 8-bit (16-bit fixtures: the high byte).
uint8_t Sample(const RawImage& im, int x, int y, int c, int bytesPerSample = 1)
{
    // Offset is ((y * width + x) * channels + c) * bytesPerSample; with bytesPerSample 2 it lands
    // on the first byte of each sample, which Widen16 makes the 8-bit value. For example, 4
    // channels, width 9, pixel (1, 2), channel 3 gives ((18 + 1) * 4 + 3) * 2 = 158.
    return im.samples[((size_t(y) * im.width + x) * im.channels + c) * bytesPerSample];
}

// Every pixel of an 8-bit RGB or RGBA picture, compared with the bitmap's B, G, R (, A).
void ExpectSamePicture(const XBitmap& bmp, const RawImage& im, int bytesPerSample = 1)
{
    // ASSERT_EQ returns from this void helper on a size mismatch, so the loops below never index
    // past either picture.
    ASSERT_EQ(bmp.width, im.width);
    ASSERT_EQ(bmp.height, im.height);
    int wrong = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // Row and column offsets are widened to 64 bits before multiplying, and stride is in
            // bytes, so row padding in the bitmap is skipped.
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + int64_t(x) * bmp.bytesPerPixel;
            // One- and two-channel pictures are grey: the single sample stands for all three
            // colours.
            const bool grey = im.channels < 3;
            const uint8_t r = Sample(im, x, y, 0, bytesPerSample);
            const uint8_t g = grey ? r : Sample(im, x, y, 1, bytesPerSample);
            const uint8_t b = grey ? r : Sample(im, x, y, 2, bytesPerSample);
            // Pictures without an alpha channel are expected to come out opaque.
            uint8_t a = 255;
            if (im.channels == 2 || im.channels == 4)
                a = Sample(im, x, y, im.channels - 1, bytesPerSample);
            // The bitmap holds B, G, R in that order; a 3-byte pixel has no alpha to check.
            const bool ok = p[0] == b && p[1] == g && p[2] == r && (bmp.bytesPerPixel == 3 || p[3] == a);
            // Only the first four mismatches are reported by position, but every one is counted,
            // so the final check still fails on any difference.
            if (!ok && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

// A 16-bit picture whose high bytes are those of the 8-bit one and whose low bytes differ.
RawImage Widen16(const RawImage& im)
{
    // The copy keeps width, height and channels; only the samples are rebuilt at two bytes each.
    RawImage w = im;
    w.samples.clear();
    for (uint8_t v : im.samples) {
        w.samples.push_back(v);
        // XOR with a non-zero constant changes every low byte, so a decoder that kept the low byte
        // instead of the high one would fail the comparison.
        w.samples.push_back(uint8_t(v ^ 0x5A));
    }
    return w;
}

}  // namespace

TEST(PngDecode, ColourTypesAndDepths)
{
    // Per case: channels and PNG colour type of the file, expected delivered depth and the
    // sourceFormat code the loader reports. Grey is expected at 24 and grey with alpha at 32, so
    // both are expanded to colour.
    struct Case {
        const char* what;
        int channels, colorType, natural, format;
    } cases[] = {
        {"rgb", 3, PNG_COLOR_TYPE_RGB, 24, 4},
        {"rgba", 4, PNG_COLOR_TYPE_RGB_ALPHA, 32, 6},
        {"grey", 1, PNG_COLOR_TYPE_GRAY, 24, 65},
        {"grey alpha", 2, PNG_COLOR_TYPE_GRAY_ALPHA, 32, 72},
    };
    for (const Case& c : cases) {
        const RawImage im = MakePicture(37, 11, c.channels);
        PngOptions o;
        o.colorType = c.colorType;
        XBitmap bmp;
        XBitmapLoadInfo r;
        // On failure the loader's error code is printed in hex beside the case name.
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp)) << c.what << std::hex << bmp.errorCode;
        EXPECT_EQ(r.imageType, XIMAGE_TYPE_PNG);
        EXPECT_EQ(r.naturalBitsPerPixel, c.natural) << c.what;
        EXPECT_EQ(bmp.bitsPerPixel, c.natural) << c.what;
        EXPECT_EQ(r.sourceFormat, c.format) << c.what;
        EXPECT_TRUE(r.convertsDepth);
        EXPECT_FALSE(r.animated);
        ExpectSamePicture(bmp, im);
    }
}

TEST(PngDecode, SixteenBitSamplesKeepTheirHighByte)
{
    const RawImage im = MakePicture(9, 7, 4);
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    o.bitDepth = 16;
    XBitmap bmp;
    XBitmapLoadInfo r;
    // Because Widen16 keeps im as the high bytes, the 8-bit bitmap must match im exactly.
    ASSERT_TRUE(LoadBytes(MakePng(Widen16(im), o), r, bmp));
    EXPECT_EQ(r.sourceBitsPerSample, 16);
    EXPECT_EQ(r.sourceFormat, 13);
    EXPECT_EQ(bmp.bitsPerPixel, 32);
    ExpectSamePicture(bmp, im);

    // 16-bit RGB asked for at 32 bits: the filler is added after the samples are 8 bits.
    const RawImage rgb = MakePicture(9, 7, 3);
    PngOptions o3;
    o3.bitDepth = 16;
    XBitmap b3;
    XBitmapLoadInfo r3;
    // The caller asks for 32 bits from a file without alpha.
    r3.bitsPerPixel = 32;
    ASSERT_TRUE(LoadBytes(MakePng(Widen16(rgb), o3), r3, b3));
    EXPECT_EQ(r3.sourceFormat, 12);
    // Compared with the 3-channel picture, so every alpha byte must be 255.
    ExpectSamePicture(b3, rgb);
}

TEST(PngDecode, OneBitGreyBecomesBlackAndWhite)
{
    RawImage im;
    im.width = 10;
    im.height = 2;
    im.channels = 1;
    // Sample values are 0 or 1, with 1 at every third index (0, 3, 6, ...).
    for (int i = 0; i < 20; ++i)
        im.samples.push_back(uint8_t(i % 3 == 0));
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_GRAY;
    o.bitDepth = 1;
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
    EXPECT_EQ(r.sourceFormat, 60);
    EXPECT_EQ(bmp.bitsPerPixel, 24);
    // Index i is pixel (i % 10, i / 10); i = 12 gives (2, 1), and 12 % 3 == 0, so that pixel must
    // be white 0xFFFFFF.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(PixelAt(bmp, i % 10, i / 10), i % 3 == 0 ? 0xFFFFFFu : 0u) << i;
}

TEST(PngDecode, PaletteWithTransparency)
{
    RawImage im;
    im.width = 4;
    im.height = 1;
    im.channels = 1;
    im.samples = {0, 1, 2, 1};
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_PALETTE;
    // Three entries: red, green, blue; tRNS gives them alpha 255, 128 and 0.
    o.palette = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    o.trns = {255, 128, 0};
    const Bytes file = MakePng(im, o);
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(r.naturalBitsPerPixel, 32);
        EXPECT_EQ(r.sourceFormat, 106) << "three entries: a palette of at most 4";
        // Packed as 0xAARRGGBB: index 1 is green at alpha 128 (0x8000FF00), and fully transparent
        // blue still keeps its colour bytes (0x000000FF), so colours are not premultiplied.
        EXPECT_EQ(PixelsOf(bmp), std::vector<uint32_t>({0xFFFF0000, 0x8000FF00, 0x000000FF, 0x8000FF00}));
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        // Asking for opaque output lowers the natural depth to 24 and leaves green without its
        // alpha.
        r.dropAlpha = true;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(r.naturalBitsPerPixel, 24);
        EXPECT_EQ(PixelAt(bmp, 1, 0), 0x00FF00u);
    }
}

TEST(PngDecode, RequestedDepth)
{
    const RawImage rgb = MakePicture(6, 5, 3);
    const RawImage rgba = MakePicture(6, 5, 4);
    PngOptions o;
    const Bytes rgbFile = MakePng(rgb, o);
    o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes rgbaFile = MakePng(rgba, o);
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = 32;
        ASSERT_TRUE(LoadBytes(rgbFile, r, bmp));
        EXPECT_EQ(bmp.bitsPerPixel, 32);
        // depthConverted stays false when libpng supplies the filler byte itself.
        EXPECT_FALSE(r.depthConverted) << "libpng adds the alpha itself";
        ExpectSamePicture(bmp, rgb);
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = 24;
        ASSERT_TRUE(LoadBytes(rgbaFile, r, bmp));
        EXPECT_EQ(bmp.bitsPerPixel, 24);
        ExpectSamePicture(bmp, rgb);   // the colours stay, the alpha goes
    }
    {   // Opaque delivery of an RGBA file at the natural depth: 24 bits of the right colours.
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.dropAlpha = true;
        ASSERT_TRUE(LoadBytes(rgbaFile, r, bmp));
        EXPECT_EQ(r.naturalBitsPerPixel, 24);
        ExpectSamePicture(bmp, rgb);
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.dropAlpha = true;
        r.bitsPerPixel = 32;
        ASSERT_TRUE(LoadBytes(rgbaFile, r, bmp));
        // With alpha dropped but 32 bits requested, the fourth byte must be fully opaque.
        EXPECT_EQ(PixelAt(bmp, 5, 0) >> 24, 0xFFu);
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = 16;
        // 16 bits per pixel is not offered for PNG: the load fails with an output error.
        EXPECT_FALSE(LoadBytes(rgbFile, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_INVALID_OUTPUT);
    }
}

TEST(PngDecode, InterlacedAndAnimated)
{
    const RawImage im = MakePicture(33, 17, 4);
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    o.interlaced = true;
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.requestedWidth = 10;   // not honoured directly: interlaced
        r.requestedHeight = 5;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        EXPECT_FALSE(r.resized);
        // The full 33 x 17 picture comes back despite the requested size.
        ExpectSamePicture(bmp, im);
    }
    o.interlaced = false;
    // A three-frame and a one-frame file: only the former is reported animated, and neither is
    // decoded to the requested size.
    for (int frames : {3, 1}) {
        o.frames = frames;
        XBitmap bmp;
        XBitmapLoadInfo r;
        // Text and Exif reading are switched on so the metadata paths run alongside.
        r.readText = true;
        r.readExif = true;
        r.requestedWidth = 10;
        r.requestedHeight = 5;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp)) << frames;
        EXPECT_EQ(r.animated, frames > 1);
        EXPECT_FALSE(r.resized) << "files with acTL are not decoded to a size";
        ExpectSamePicture(bmp, im);
    }
}

TEST(PngDecode, DirectDecodeToTheRequestedSize)
{
    const RawImage im = MakePicture(40, 30, 4);
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.requestedWidth = 15;
    r.requestedHeight = 7;
    ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(bmp.width, 15);
    EXPECT_EQ(bmp.height, 7);
    // openedWidth keeps the source width while the bitmap has the requested one.
    EXPECT_EQ(r.openedWidth, 40);

    // The same as the row resampler makes of the B,G,R,A rows.
    std::vector<uint8_t> expected(15 * 7 * 4);
    // The expected rows come from the same resampler, so the test pins exact bytes rather than an
    // approximation.
    XRowResampler rs;
    // Source 40 x 30, target 15 x 7, 4 channels, output rows of 15 * 4 = 60 bytes.
    ASSERT_TRUE(rs.Init(40, 30, 15, 7, 4, expected.data(), 15 * 4));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // row is the resampler's input line, refilled for each source row before ProcessRows
            // consumes it.
            uint8_t* p = &rs.row[size_t(x) * 4];
            p[0] = Sample(im, x, y, 2);
            p[1] = Sample(im, x, y, 1);
            p[2] = Sample(im, x, y, 0);
            p[3] = Sample(im, x, y, 3);
        }
        ASSERT_TRUE(rs.ProcessRows());
    }
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(memcmp(bmp.pixels + y * bmp.stride, &expected[size_t(y) * 60], 60), 0) << y;
}

TEST(PngDecode, PixelAspectWidensTheRows)
{
    RawImage im;
    im.width = 3;
    im.height = 2;
    im.channels = 3;
    im.samples = {0, 0, 0, 100, 100, 100, 250, 250, 250, 10, 20, 30, 10, 20, 30, 10, 20, 30};
    PngOptions o;
    // Twice as many pixels per metre vertically as horizontally: each pixel is twice as wide as
    // tall, so a 3-wide row becomes 6.
    o.physX = 2835;
    o.physY = 5670;
    const Bytes file = MakePng(im, o);
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.applyAspectRatio = true;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(r.width, 6);
        ASSERT_EQ(bmp.width, 6);
        // f = 2 / 5: columns at 0, 0.4, 0.8, 1.2, 1.6, 2.0 of the source.
        const uint8_t expect[6] = {0, 40, 80, 130, 190, 250};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(bmp.pixels[i * 3], expect[i]) << i;
        // Row 1 is uniform (R 10, G 20, B 30), so widening must leave it unchanged.
        EXPECT_EQ(PixelAt(bmp, 4, 1), 0x0A141Eu);
    }
    {   // The caller's own memory as the target: the widening must not read what it writes.
        // Filled with a marker value so bytes the decoder never wrote stand out.
        std::vector<uint8_t> memory(6 * 3 * 3 + 64, 0xCD);
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.applyAspectRatio = true;
        r.kind = XBITMAP_ALLOC_EXTERNAL;
        r.externalPixels = memory.data();
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        // The result lives in the caller's buffer, so the widening is done in place.
        EXPECT_EQ(bmp.pixels, memory.data());
        const uint8_t expect[6] = {0, 40, 80, 130, 190, 250};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(memory[size_t(i) * 3], expect[i]) << i;
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        // Without applyAspectRatio the file's stored width is kept.
        EXPECT_EQ(bmp.width, 3);
    }
}

TEST(PngDecode, DamagedFiles)
{
    const RawImage im = MakePicture(64, 64, 3);
    PngOptions o;
    o.compression = 0;   // stored: the image data is most of the file
    const Bytes file = MakePng(im, o);
    {   // Cut inside IDAT.
        // With stored data the middle of the file falls inside the image data, so the header
        // parses and decoding fails.
        Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(LoadBytes(cut, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_DECODE);
    }
    {   // Cut before IDAT: the header is incomplete.
        // The signature (8 bytes) and IHDR (25 bytes) end at 33, so 40 bytes stops inside the next
        // chunk's header.
        Bytes cut(file.begin(), file.begin() + 40);
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(LoadBytes(cut, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_PARSE);
        // The request still holds its decoder after a parse failure.
        EXPECT_FALSE(r.decoder == nullptr) << "the decoder stays in the request";
    }
    {   // A corrupted IHDR fails its CRC.
        Bytes bad = file;
        // Byte 17 lies in IHDR's width field (signature 8, length 4, type 4); flipping a bit there
        // leaves the stored CRC wrong.
        bad[17] ^= 0x40;
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(LoadBytes(bad, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_PARSE);
    }
}

TEST(PngDecode, TextChunks)
{
    const RawImage im = MakePicture(4, 4, 3);
    PngOptions o;
    // Keys differ only in case: the test expects the comment from the lowercase "comment" entry,
    // "COMMENT" kept as an ordinary entry, and neither XMP key nor the raw Exif profile key among
    // the entries.
    o.texts = {{"Comment", "first"}, {"Title", "A title"}, {"comment", "caf\xE9 \xFF"},
               {"COMMENT", "upper"}, {"XML:com.adobe.xmp", "<x:xmpmeta/>"},
               {"Raw profile type exif", "ignored"}};
    o.itxts = {{"XML:com.adobe.xmp", "<second/>"}, {"Author", "Someone"}};
    const Bytes file = MakePng(im, o);
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.readText = true;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    // The bytes E9 and FF are not valid UTF-8, so each decodes as U+FFFD.
    EXPECT_EQ(std::wstring(r.comment.GetString()), L"caf\xFFFD \xFFFD") << "Latin-1 is not UTF-8";
    ASSERT_TRUE(r.xmp);
    EXPECT_EQ(*r.xmp, "<x:xmpmeta/>") << "the first XMP packet wins";
    ASSERT_EQ(r.textEntries.size(), 3u);
    EXPECT_EQ(r.textEntries[0], std::make_pair(std::string("Title"), std::string("A title")));
    EXPECT_EQ(r.textEntries[1].first, "COMMENT");
    EXPECT_EQ(r.textEntries[2].first, "Author");

    XBitmap plain;
    // Without readText no comment or entries are gathered.
    XBitmapLoadInfo none;
    ASSERT_TRUE(LoadBytes(file, none, plain));
    EXPECT_TRUE(none.comment.IsEmpty());
    EXPECT_TRUE(none.textEntries.empty());
}

TEST(PngDecode, ExifChunk)
{
    TiffWriter w(true);
    int ifd0 = w.AddIfd();
    // Tag 274 is the Exif orientation; value 6 must come back through GetOrientation.
    w.Short(ifd0, 274, 6);
    const Bytes tiff = w.Build();
    const RawImage im = MakePicture(5, 3, 3);
    PngOptions o;
    o.exif = tiff;
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.readExif = true;
        r.keepRawExif = true;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        ASSERT_TRUE(r.exif);
        EXPECT_EQ(r.exif->GetOrientation(), 6);
        ASSERT_TRUE(r.rawExif);
        // The raw block is returned with the six-byte "Exif\0\0" header in front of the chunk's
        // TIFF bytes.
        EXPECT_EQ(memcmp(r.rawExif->data(), "Exif\0\0", 6), 0);
        EXPECT_EQ(Bytes(r.rawExif->begin() + 6, r.rawExif->end()), tiff);
    }
    {   // An eXIf chunk that is not TIFF data stores nothing.
        // Twelve bytes with no TIFF header: neither parsed nor raw Exif is kept, even with
        // keepRawExif.
        o.exif = Bytes(12, 'x');
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.readExif = true;
        r.keepRawExif = true;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        EXPECT_FALSE(r.exif);
        EXPECT_FALSE(r.rawExif);
    }
}

TEST(PngDecode, EmbeddedProfiles)
{
    RawImage im;
    im.width = 2;
    im.height = 1;
    im.channels = 3;
    im.samples = {128, 128, 128, 255, 0, 0};
    PngOptions o;
    o.iccProfile = GammaRgbProfile(1.0);
    {   // A linear profile is applied: linear grey 128 becomes about sRGB 188.
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.readIccProfile = true;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        EXPECT_TRUE(r.colorManaged);
        EXPECT_NEAR(int(bmp.pixels[0]), 188, 2);
        // Byte 5 is the red byte of the second pixel; full red stays 255.
        EXPECT_EQ(bmp.pixels[5], 255);
    }
    {   // The profile is only known when it is read.
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        // Colour management is asked for but the profile is not read.
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        EXPECT_FALSE(r.colorManaged);
        EXPECT_FALSE(r.embeddedProfile);
    }
    {   // Kept, not applied.
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.readIccProfile = true;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        ASSERT_TRUE(r.embeddedProfile);
        EXPECT_EQ(Bytes(r.embeddedProfile->data, r.embeddedProfile->data + r.embeddedProfile->size),
                  o.iccProfile);
        // Without colour management the grey sample is left at 128.
        EXPECT_EQ(bmp.pixels[0], 128);
        EXPECT_FALSE(r.colorManaged);
    }
    {   // An sRGB-equivalent profile is skipped: pixels untouched, marked managed.
        o.iccProfile = LcmsSrgbProfile();
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.readIccProfile = true;
        ASSERT_TRUE(LoadBytes(MakePng(im, o), r, bmp));
        EXPECT_TRUE(r.colorManaged);
        EXPECT_EQ(bmp.pixels[0], 128);
        EXPECT_EQ(bmp.pixels[5], 255);
    }
}

TEST(PngDecode, OneRequestServesOneLoad)
{
    const Bytes file = MakePng(MakePicture(3, 3, 3), {});
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    // A second load with the same request fails with a state error until ResetDecodeState is
    // called.
    EXPECT_FALSE(LoadBytes(file, r, bmp));
    EXPECT_EQ(bmp.errorCode, XBMP_ERR_INVALID_STATE);
    r.ResetDecodeState();
    EXPECT_TRUE(LoadBytes(file, r, bmp));
}

TEST(PngDecode, ProgressCancelAndFlush)
{
    const RawImage im = MakePicture(8, 40, 4);
    PngOptions o;
    o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const Bytes file = MakePng(im, o);
    {
        auto progress = std::make_shared<RecordingProgress>();
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.progress = progress;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        // Progress is reported every 16 rows of the 40, starting at row 0.
        EXPECT_EQ(progress->rows, std::vector<int>({0, 16, 32}));
        EXPECT_EQ(progress->total, 40);
    }
    {
        auto progress = std::make_shared<RecordingProgress>();
        // Cancelling at row 16 fails the load with the cancellation error.
        progress->cancelAt = 16;
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.progress = progress;
        EXPECT_FALSE(LoadBytes(file, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_CANCELLED);
    }
    {   // Flush every 2 rows of 8 pixels x 4 bytes.
        // Counts Flush calls and records the pointer passed, the last call overwriting earlier
        // ones.
        struct FlushCounter : IXBitmapAlloc {
            void* Alloc(uint64_t size) override { return malloc(size_t(size)); }
            void Free(void* p) override { free(p); }
            bool Flush(void* p) override
            {
                ++flushes;
                first = p;
                return true;
            }
            int flushes = 0;
            void* first = nullptr;
        } alloc;
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.kind = XBITMAP_ALLOC_CUSTOM;
        r.allocator = &alloc;
        // Two rows of 8 pixels at 4 bytes are 64 bytes; the test pins 19 flushes for the 40 rows.
        r.flushInterval = 8 * 4 * 2;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(alloc.flushes, 19);
        // The pointer from the last Flush call is the start of the bitmap's pixels.
        EXPECT_EQ(alloc.first, bmp.pixels);
    }
}

TEST(PngEncode, RoundTrips)
{
    for (int bpp : {24, 32}) {
        XBitmap src;
        std::vector<uint32_t> pixels;
        for (int i = 0; i < 7 * 5; ++i)
            pixels.push_back(uint32_t(0x01000000u * uint32_t(i * 7) + 0x00010203u * uint32_t(i)));
        MakeBitmap(src, 7, 5, bpp, pixels);
        XLibPng png;
        BytesWriter out;
        XBitmapEncodeOptions opt;
        opt.compressionLevel = 9;
        // Non-ASCII text checks that the comment survives the round trip intact.
        opt.comment = L"Grüße";
        const Bytes exif = [] {
            TiffWriter w(false);
            w.Short(w.AddIfd(), 274, 3);
            return w.BuildExif();
        }();
        opt.exifBlock = &exif;
        ASSERT_TRUE(png.Encode(&src, &out, &opt)) << bpp;
        // Byte 25 is IHDR's colour type (signature 8, length 4, type 4, width 4, height 4, depth
        // 1): 6 for RGBA, 2 for RGB.
        EXPECT_EQ(out.bytes[25], bpp == 32 ? 6 : 2) << "IHDR colour type";

        XBitmap back;
        XBitmapLoadInfo r;
        r.readText = true;
        r.keepRawExif = true;
        ASSERT_TRUE(LoadBytes(out.bytes, r, back));
        EXPECT_EQ(back.bitsPerPixel, bpp);
        EXPECT_EQ(PixelsOf(back), PixelsOf(src));
        EXPECT_EQ(std::wstring(r.comment.GetString()), L"Grüße");
        ASSERT_TRUE(r.rawExif);
        EXPECT_EQ(*r.rawExif, exif) << "written without its Exif prefix, read back with it";
    }
}

TEST(PngEncode, RefusalsAndFailures)
{
    XLibPng png;
    BytesWriter out;
    XBitmapEncodeOptions opt;
    XBitmap empty;
    // A bitmap never created is refused.
    EXPECT_FALSE(png.Encode(&empty, &out, &opt));
    XBitmap wide;
    XBitmapAllocInfo heap;
    heap.kind = XBITMAP_ALLOC_HEAP_ZERO;
    // A 64-bit bitmap is created and zero-filled, then refused as an unsupported depth.
    ASSERT_TRUE(wide.CreateEx(2, 2, 64, heap));
    EXPECT_FALSE(png.Encode(&wide, &out, &opt));
    XBitmapError e;
    EXPECT_EQ(png.GetError(&e)->code, XBMP_ERR_UNSUPPORTED_BPP);

    XBitmap src;
    MakeBitmap(src, 30, 30, 24);
    // A null writer or null options are refused.
    EXPECT_FALSE(png.Encode(&src, nullptr, &opt));
    EXPECT_FALSE(png.Encode(&src, &out, nullptr));
    BytesWriter refusing;
    // The writer fails after 20 bytes, so the encode fails partway and the error reaches the
    // progress sink exactly once.
    refusing.failAfter = 20;
    auto progress = std::make_shared<RecordingProgress>();
    opt.progress = progress;
    EXPECT_FALSE(png.Encode(&src, &refusing, &opt));
    EXPECT_EQ(png.GetError(&e)->code, XBMP_ERR_ENCODE);
    EXPECT_EQ(progress->errors, std::vector<uint32_t>({XBMP_ERR_ENCODE}));
    // zlib levels run from 0 to 9, so 42 makes the encoder fail.
    opt.compressionLevel = 42;   // zlib refuses the level
    opt.progress.reset();
    EXPECT_FALSE(png.Encode(&src, &out, &opt));
    EXPECT_EQ(png.GetError(&e)->code, XBMP_ERR_ENCODE);
}

TEST(PngEncode, ProgressAndCancel)
{
    for (int rows : {50, 3000}) {
        XBitmap src;
        MakeBitmap(src, 2, rows, 32);
        auto progress = std::make_shared<RecordingProgress>();
        XBitmapEncodeOptions opt;
        opt.progress = progress;
        XLibPng png;
        BytesWriter out;
        ASSERT_TRUE(png.Encode(&src, &out, &opt));
        // 50 rows are reported every 10 and 3000 rows every 30, starting at 0: 5 and 100 reports.
        const int step = rows == 50 ? 10 : 30;
        ASSERT_EQ(progress->rows.size(), size_t(rows / step));
        for (size_t i = 0; i < progress->rows.size(); ++i)
            EXPECT_EQ(progress->rows[i], int(i) * step);
    }
    XBitmap src;
    MakeBitmap(src, 2, 50, 32);
    auto progress = std::make_shared<RecordingProgress>();
    progress->cancelAt = 20;
    XBitmapEncodeOptions opt;
    opt.progress = progress;
    XLibPng png;
    BytesWriter out;
    EXPECT_FALSE(png.Encode(&src, &out, &opt));
    XBitmapError e;
    EXPECT_EQ(png.GetError(&e)->code, XBMP_ERR_CANCELLED);
    // Cancelling at row 20 fails the encode, and row 20 is the last progress report.
    EXPECT_EQ(progress->rows.back(), 20);
}
