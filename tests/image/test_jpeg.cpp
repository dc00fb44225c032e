// The JPEG adapter: header fields, scaled decoding, CMYK, colour management, metadata markers,
// damaged files, the buffer-size check, the access-fault trap and the encoder.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/buffer.h"
#include "image/exif.h"
#include "image/icc.h"
#include "image/load.h"
#include "image/xlibjpeg.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"

namespace {

// The offset of the nth marker FF code in a JPEG file, or npos.
size_t FindMarker(const Bytes& f, uint8_t code, int nth = 0)
{
    // The bound i + 1 < size keeps f[i + 1] in range. nth is only decremented when both bytes
    // match, because && stops at the first false test. With nth = 1, the first match turns it to 0
    // and the second match is returned.
    for (size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == 0xFF && f[i + 1] == code && nth-- == 0)
            return i;
    return std::string::npos;
}

// Largest difference between the bitmap's B, G, R and the picture's samples.
int MaxError(const XBitmap& bmp, const RawImage& im)
{
    int worst = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            // Bitmap bytes are B, G, R, so component c is compared with sample 2 − c of the RGB
            // picture. A grey picture compares all three components with its one sample.
            const uint8_t* p = bmp.pixels + int64_t(y) * bmp.stride + int64_t(x) * bmp.bytesPerPixel;
            const uint8_t* s = &im.samples[(size_t(y) * im.width + x) * im.channels];
            for (int c = 0; c < 3; ++c) {
                const int want = im.channels == 1 ? s[0] : s[2 - c];
                worst = std::max(worst, std::abs(int(p[c]) - want));
            }
        }
    return worst;
}

// An XMP APP1 payload: the 28-character namespace identifier, its zero byte, then the packet.
Bytes XmpPayload(const std::string& packet)
{
    // The count of 29 takes the literal's terminating zero into the string; constructing from the
    // literal alone would drop it.
    const std::string all = std::string("http://ns.adobe.com/xap/1.0/", 29) + packet;
    return Bytes(all.begin(), all.end());
}

// A uniform CMYK picture of two 8 x 8 blocks: samples a on the left, b on the right.
RawImage CmykBlocks(const uint8_t a[4], const uint8_t b[4])
{
    // Samples are row-major, four per pixel: columns 0 to 7 take a and columns 8 to 15 take b.
    RawImage im;
    im.width = 16;
    im.height = 8;
    im.channels = 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                im.samples.push_back(x < 8 ? a[c] : b[c]);
    return im;
}

// The variable is volatile so the store in Fault cannot be removed or folded away. The address
// lies in the lowest page, which a Windows process does not map, so the write raises an access
// fault.
volatile uintptr_t g_badAddress = 0x10;

void Fault()
{
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

// A stream whose reads touch memory that is not there.
class FaultingStream : public XMemoryReadStream {
public:
    // Every read faults before it returns, so the adapter's first read from this stream has to
    // happen inside its fault trap.
    bool Read(void*, int64_t, DWORD*) override
    {
        Fault();
        return false;
    }
    int64_t GetSize() override { return 1000; }
};

class FaultingProgress : public IXBitmapProgress {
public:
    // This faults on the first progress report of a decode. OnError still records, so the test
    // sees which code the trap reports.
    void OnProgress(int, int, uint8_t*, int) override { Fault(); }
    void OnError(uint32_t code) override { errors.push_back(code); }
    std::vector<uint32_t> errors;
};

}  // namespace

TEST(JpegDecode, HeaderFieldsAndSubsampling)
{
    struct Case {
        const char* what;
        int channels, colorSpace, h, v, format;
    } cases[] = {
        {"4:2:0", 3, JCS_RGB, 2, 2, 40},
        {"4:2:2", 3, JCS_RGB, 2, 1, 39},
        {"4:4:4", 3, JCS_RGB, 1, 1, 38},
        {"4:1:1", 3, JCS_RGB, 4, 1, 52},
        {"grey", 1, JCS_GRAYSCALE, 1, 1, 65},
    };
    for (const Case& c : cases) {
        // At 61 × 35, neither side is a multiple of any block size used (8, 16, or 32 wide for
        // 4:1:1), so partial blocks at the right and bottom edges are decoded too.
        const RawImage im = MakePicture(61, 35, c.channels);
        JpegOptions o;
        o.quality = 95;
        o.colorSpace = c.colorSpace;
        o.hSamp = c.h;
        o.vSamp = c.v;
        // JFIF density unit 1 means dots per inch, so 96 and 72 come back as dpiX and dpiY
        // unchanged.
        o.densityUnit = 1;
        o.xDensity = 96;
        o.yDensity = 72;
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(MakeJpeg(im, o), r, bmp)) << c.what << std::hex << bmp.errorCode;
        EXPECT_EQ(r.imageType, XIMAGE_TYPE_JPEG);
        EXPECT_EQ(r.sourceFormat, c.format) << c.what;
        EXPECT_EQ(r.naturalBitsPerPixel, 24);
        EXPECT_TRUE(r.canDecodeScaled && r.convertsDepth);
        EXPECT_EQ(bmp.width, 61);
        EXPECT_EQ(bmp.height, 35);
        EXPECT_EQ(r.dpiX, 96);
        EXPECT_EQ(r.dpiY, 72);
        // Subsampled chroma (h × v above 1, as in 4:2:0, 4:2:2 and 4:1:1) loses colour detail
        // along the picture's edges, which is why the allowed error is 40 rather than 12.
        EXPECT_LE(MaxError(bmp, im), c.h * c.v > 1 ? 40 : 12) << c.what;
        EXPECT_FALSE(r.colorManaged);
    }
}

TEST(JpegDecode, DotsPerCentimetre)
{
    JpegOptions o;
    // Unit 2 is dots per centimetre, converted by 2.54 and rounded: 118 × 2.54 = 299.72 gives 300,
    // and 40 × 2.54 = 101.6 gives 102.
    o.densityUnit = 2;
    o.xDensity = 118;
    o.yDensity = 40;
    XBitmap bmp;
    XBitmapLoadInfo r;
    ASSERT_TRUE(LoadBytes(MakeJpeg(MakePicture(8, 8, 3), o), r, bmp));
    EXPECT_EQ(r.dpiX, 300);
    EXPECT_EQ(r.dpiY, 102);
}

TEST(JpegDecode, ThirtyTwoBitsAndScaledDecoding)
{
    const RawImage im = MakePicture(1001, 601, 3);
    const Bytes file = MakeJpeg(im, {});
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        // At 1/8, 1001 / 8 = 125.125 and 601 / 8 = 75.125, both rounded up, giving 126 × 76.
        r.scaleDenominator = 8;
        r.bitsPerPixel = 32;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(bmp.width, 126);
        EXPECT_EQ(bmp.height, 76);
        EXPECT_EQ(bmp.bitsPerPixel, 32);
        EXPECT_EQ(r.appliedScale, 8);
        EXPECT_TRUE(r.resized);
        // The top byte of the bottom-right pixel is its alpha, which must be opaque.
        EXPECT_EQ(PixelAt(bmp, 125, 75) >> 24, 0xFFu);
    }
    {   // The pipeline picks 1/4 for a request just above 1/8 of the size.
        XBitmap bmp;
        XBitmapLoadInfo r;
        // 1/8 would give 126 × 76, below 200 × 100 on both sides. At 1/4 the size is 250.25 ×
        // 150.25, rounded up to 251 × 151.
        r.requestedWidth = 200;
        r.requestedHeight = 100;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        EXPECT_EQ(r.scaleDenominator, 4);
        EXPECT_EQ(bmp.width, 251);
        EXPECT_EQ(bmp.height, 151);
        EXPECT_EQ(r.decodedWidth, 251);
    }
}

TEST(JpegDecode, ProgressiveDecodesLikeBaseline)
{
    const RawImage im = MakePicture(50, 40, 3);
    JpegOptions o;
    const Bytes baseline = MakeJpeg(im, o);
    o.progressive = true;
    // This uses the same picture and options; only the progressive flag differs.
    const Bytes progressive = MakeJpeg(im, o);
    XBitmap a, b;
    XBitmapLoadInfo ra, rb;
    ASSERT_TRUE(LoadBytes(baseline, ra, a));
    ASSERT_TRUE(LoadBytes(progressive, rb, b));
    EXPECT_EQ(PixelsOf(a), PixelsOf(b));
}

TEST(JpegDecode, TruncatedFiles)
{
    const RawImage im = MakePicture(64, 64, 3);
    const Bytes file = MakeJpeg(im, {});
    const size_t sos = FindMarker(file, 0xDA);
    ASSERT_NE(sos, std::string::npos);
    {   // Cut inside the scan: decodes with the rest filled, and says so.
        // The cut keeps the header and the first half of the bytes that follow SOS.
        Bytes cut(file.begin(), file.begin() + long(sos + (file.size() - sos) / 2));
        auto progress = std::make_shared<RecordingProgress>();
        XBitmap bmp;
        XBitmapLoadInfo r;
        // The load still succeeds. The error stays readable from r.decoder afterwards and is
        // reported once through progress.
        r.progress = progress;
        ASSERT_TRUE(LoadBytes(cut, r, bmp));
        XBitmapError e;
        EXPECT_EQ(r.decoder->GetError(&e)->code, XBMP_ERR_DECODE);
        EXPECT_EQ(progress->errors, std::vector<uint32_t>({XBMP_ERR_DECODE}));
        EXPECT_EQ(bmp.width, 64);
    }
    {   // Cut inside the header.
        // Half-way to SOS is before any scan begins, so opening fails.
        Bytes cut(file.begin(), file.begin() + long(sos / 2));
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(LoadBytes(cut, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_PARSE);
    }
    {   // A whole file reports nothing.
        XBitmap bmp;
        XBitmapLoadInfo r;
        ASSERT_TRUE(LoadBytes(file, r, bmp));
        XBitmapError e;
        EXPECT_EQ(r.decoder->GetError(&e)->code, 0u);
    }
    {   // No image at all: SOI and EOI.
        // The file is SOI, then one COM segment whose length 18 counts its own two length bytes
        // plus 16 text bytes, then EOI. There is no frame header, and the error is unknown.
        const Bytes empty = {0xFF, 0xD8, 0xFF, 0xFE, 0, 18, 'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e', ' ',
                             'h', 'e', 'r', 'e', ' ', '.', '.', 0xFF, 0xD9};
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(LoadBytes(empty, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_UNKNOWN);
    }
}

// A marker the library does not know, between the scans of a progressive file: the decode
// ends with the rows it has, and every row it does not have is zero, not old memory.
TEST(JpegDecode, UnsupportedMarkerLeavesNoUndefinedRows)
{
    const RawImage im = MakePicture(32, 24, 3);
    JpegOptions o;
    o.progressive = true;
    Bytes file = MakeJpeg(im, o);
    // This is the second SOS of the progressive file, so the inserted marker sits between the
    // first and second scans.
    const size_t second = FindMarker(file, 0xDA, 1);
    ASSERT_NE(second, std::string::npos);
    file.insert(file.begin() + long(second), {0xFF, 0x02});
    struct Dirty : IXBitmapAlloc {
        void* Alloc(uint64_t n) override
        {
            void* p = malloc(size_t(n));
            // Every allocated byte starts as 0xCD, so a row the decoder never wrote would read
            // back nonzero. The loop demands zero from every pixel.
            memset(p, 0xCD, size_t(n));
            return p;
        }
        void Free(void* p) override { free(p); }
        bool Flush(void*) override { return true; }
    } dirty;
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.kind = XBITMAP_ALLOC_CUSTOM;
    r.allocator = &dirty;
    ASSERT_TRUE(LoadBytes(file, r, bmp));
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            ASSERT_EQ(PixelAt(bmp, x, y), 0u) << x << "," << y;
}

// A caller may change the request's size between opening and decoding; the rows the library
// would deliver then no longer fit the buffer the pipeline allocates, and nothing is written.
TEST(JpegDecode, OutputMustMatchTheRequestedBuffer)
{
    const Bytes file = MakeJpeg(MakePicture(80, 60, 3), {});
    struct Case {
        const char* what;
        int dw, dh, scale;
        uint32_t code;
    } cases[] = {
        {"fewer rows", 0, -30, 0, XBMP_ERR_INVALID_OUTPUT},
        {"more rows", 0, 30, 0, XBMP_ERR_INVALID_OUTPUT},
        {"wider", 8, 0, 0, XBMP_ERR_INVALID_OUTPUT},
        // Rows wider than the buffer's stride are refused by the stride check.
        {"narrower", -40, 0, 0, XBMP_ERR_INVALID_SIZE},
        {"a scale the library rounds up", 0, 0, 3, XBMP_ERR_INVALID_SIZE},
        {"a scale below the library's", 0, 0, 16, XBMP_ERR_INVALID_SIZE},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        BytesStream s(file);
        // OpenDecoder fills r.width and r.height from the header. Each case then changes them
        // before DecodeImage, while the file still holds 80 × 60 rows.
        ASSERT_TRUE(XBitmapLoader::OpenDecoder(&bmp, s, r));
        r.width += c.dw;
        r.height += c.dh;
        // A scale of 0 leaves the first four cases at full size. 3 and 16 replace whatever scale
        // opening set.
        r.scaleDenominator = c.scale;
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, s, r)) << c.what;
        EXPECT_EQ(bmp.errorCode, c.code) << c.what;
    }
}

TEST(JpegDecode, CmykWithoutAProfileUsesTheFixedFormula)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t ink[4] = {200, 100, 50, 128};
    JpegOptions o;
    o.quality = 100;
    o.colorSpace = JCS_CMYK;
    // Quality 100 keeps each 8 × 8 block close to its uniform CMYK value.
    const Bytes file = MakeJpeg(CmykBlocks(white, ink), o);
    for (int bits : {24, 32}) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = bits;
        BytesStream s(file);
        ASSERT_TRUE(XBitmapLoader::OpenDecoder(&bmp, s, r));
        EXPECT_EQ(r.sourceFormat, 31);
        // No profile is embedded, so the adapter reports that a CMYK profile is needed.
        EXPECT_TRUE(r.decoder->NeedsCmykProfile(r));
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, s, r));
        // 24-bit pixels have no alpha byte, so the expected value's top byte is 0 there.
        const uint32_t alpha = bits == 32 ? 0xFF000000u : 0;
        EXPECT_EQ(PixelAt(bmp, 0, 0), alpha | 0xFEFEFEu) << "255 x 255 >> 8 is 254";
        // B = Y x K >> 8 = 25, G = M x K >> 8 = 50, R = C x K >> 8 = 100.
        EXPECT_EQ(PixelAt(bmp, 12, 3), alpha | 0x643219u);
        // The fixed formula still counts as colour-managed.
        EXPECT_TRUE(r.colorManaged);
    }
}

TEST(JpegDecode, CmykThroughAnEmbeddedProfileOrAProvidedConverter)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t ink[4] = {200, 100, 50, 128};
    const Bytes profile = NaiveCmykProfile();
    JpegOptions o;
    o.quality = 100;
    o.colorSpace = JCS_CMYK;
    o.iccProfile = profile;
    const Bytes tagged = MakeJpeg(CmykBlocks(white, ink), o);
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        // With colour management on and the ICC profile read, the embedded profile converts the
        // CMYK, and no profile is asked for.
        r.colorManagement = 1;
        r.readIccProfile = true;
        r.bitsPerPixel = 32;
        BytesStream s(tagged);
        ASSERT_TRUE(XBitmapLoader::OpenDecoder(&bmp, s, r));
        EXPECT_FALSE(r.decoder->NeedsCmykProfile(r));
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, s, r));
        const uint32_t p = PixelAt(bmp, 12, 3);
        // The profile's result lies near the fixed formula's 25, 50 and 100 rather than on them,
        // hence the tolerance of 5.
        EXPECT_NEAR(int(p & 0xFF), 25, 5);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 50, 5);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 100, 5);
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(int(PixelAt(bmp, 0, 0) & 0xFF), 255, 3);
    }
    // Without colour management the profile is not used: the provider's converter is.
    o.iccProfile.clear();
    const Bytes untagged = MakeJpeg(CmykBlocks(white, ink), o);
    for (int bits : {24, 32}) {
        int calls = 0;
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = bits;
        // The provider is counted to check it is called exactly once per load. It returns row
        // buffers owning a transform from the CMYK profile to sRGB in BGR byte order, the order of
        // the bitmap's pixels.
        r.cmykProfileProvider = [&]() {
            ++calls;
            auto rb = std::make_shared<XRowBuffers>();
            rb->transform = std::make_unique<XIccTransform>();
            const XIccProfileData srgb = BuiltinSrgbProfile();
            EXPECT_TRUE(rb->transform->Create(profile.data(), profile.size(), TYPE_CMYK_8_REV,
                                              srgb.data, srgb.size, TYPE_BGR_8, false));
            return rb;
        };
        ASSERT_TRUE(LoadBytes(untagged, r, bmp));
        EXPECT_EQ(calls, 1);
        const uint32_t p = PixelAt(bmp, 12, 3);
        EXPECT_NEAR(int(p & 0xFF), 25, 5);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 100, 5);
        if (bits == 32) {
            EXPECT_EQ(p >> 24, 0xFFu);
        }
    }
    {   // A converter without a transform writes defined (zero) rows.
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.bitsPerPixel = 32;
        // The provider returns row buffers that hold no transform.
        r.cmykProfileProvider = [] { return std::make_shared<XRowBuffers>(); };
        ASSERT_TRUE(LoadBytes(untagged, r, bmp));
        EXPECT_EQ(PixelAt(bmp, 3, 3), 0u);
    }
}

TEST(JpegDecode, ColourManagement)
{
    RawImage im;
    im.width = 16;
    im.height = 8;
    im.channels = 3;
    // i % 16 is the column: columns 0 to 7 are grey 128, columns 8 to 15 are (20, 200, 20).
    for (int i = 0; i < 16 * 8; ++i) {
        const bool left = (i % 16) < 8;
        im.samples.insert(im.samples.end(), {uint8_t(left ? 128 : 20), uint8_t(left ? 128 : 200), uint8_t(left ? 128 : 20)});
    }
    JpegOptions o;
    o.quality = 100;
    // 1 × 1 sampling keeps chroma from blending across the two halves.
    o.hSamp = o.vSamp = 1;
    const Bytes plainFile = MakeJpeg(im, o);
    XBitmap plain;
    XBitmapLoadInfo pr;
    ASSERT_TRUE(LoadBytes(plainFile, pr, plain));
    {   // A linear embedded profile is applied.
        // With a gamma 1.0 profile, 128 / 255 ≈ 0.502 is read as linear light. sRGB-encoded that
        // is about 0.737, and × 255 gives about 188.
        o.iccProfile = GammaRgbProfile(1.0);
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.jpegReadProfile = true;
        ASSERT_TRUE(LoadBytes(MakeJpeg(im, o), r, bmp));
        EXPECT_TRUE(r.colorManaged);
        ASSERT_TRUE(r.embeddedProfile);
        EXPECT_NEAR(int(bmp.pixels[0]), 188, 3);
    }
    {   // An sRGB-equivalent one is skipped.
        // A profile equal to sRGB is skipped, yet colorManaged is still reported true and the
        // pixels equal the plain decode.
        o.iccProfile = LcmsSrgbProfile();
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.readIccProfile = true;
        ASSERT_TRUE(LoadBytes(MakeJpeg(im, o), r, bmp));
        EXPECT_TRUE(r.colorManaged);
        EXPECT_EQ(PixelsOf(bmp), PixelsOf(plain));
    }
    {   // No profile, but EXIF says Adobe RGB: its colours are brought into sRGB.
        o.iccProfile.clear();
        TiffWriter w(false);
        w.Short(w.AddIfd(), 40961, 2);
        o.app1 = {w.BuildExif()};
        const Bytes adobe = MakeJpeg(im, o);
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.readExif = true;
        ASSERT_TRUE(LoadBytes(adobe, r, bmp));
        EXPECT_TRUE(r.colorManaged);
        // (12, 4) lies in the green half, and red is bits 16 to 23 of the pixel.
        const uint32_t green = PixelAt(bmp, 12, 4), plainGreen = PixelAt(plain, 12, 4);
        EXPECT_LT(int((green >> 16) & 0xFF) - int((plainGreen >> 16) & 0xFF), -5)
            << "Adobe RGB green lies outside sRGB: its red falls";
        XBitmap off;
        XBitmapLoadInfo ro;
        // Here EXIF is read but colorManagement keeps its default, and the pixels equal the plain
        // decode.
        ro.readExif = true;
        ASSERT_TRUE(LoadBytes(adobe, ro, off));
        EXPECT_EQ(PixelsOf(off), PixelsOf(plain)) << "colour management off";
    }
}

TEST(JpegDecode, MetadataMarkers)
{
    TiffWriter first(false);
    first.Short(first.AddIfd(), 274, 6);
    TiffWriter second(false);
    second.Short(second.AddIfd(), 274, 3);
    JpegOptions o;
    // The file holds two EXIF payloads, then three XMP payloads, written in this order.
    o.app1 = {first.BuildExif(), second.BuildExif(), XmpPayload("<one/>"),
              XmpPayload(std::string("<two/>\0tail", 11)), XmpPayload("no packet")};
    // The first three bytes are the UTF-8 byte order mark. The expected L"caf\xE9" shows the mark
    // dropped and the two-byte sequence read as one character.
    const std::string utf8 = "\xEF\xBB\xBF" "caf\xC3\xA9";
    o.comments = {Bytes(utf8.begin(), utf8.end())};
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.readExif = true;
    r.keepRawExif = true;
    r.readXmp = true;
    ASSERT_TRUE(LoadBytes(MakeJpeg(MakePicture(8, 8, 3), o), r, bmp));
    ASSERT_TRUE(r.exif);
    // The first EXIF says 6 and the second says 3.
    EXPECT_EQ(r.exif->GetOrientation(), 6) << "the first EXIF segment wins";
    ASSERT_TRUE(r.rawExif);
    EXPECT_EQ(*r.rawExif, first.BuildExif());
    ASSERT_TRUE(r.xmp);
    // The fifth payload comes last yet is not the result, so it does not count as a packet.
    EXPECT_EQ(*r.xmp, "<two/>") << "the last XMP packet wins, up to its zero byte";
    EXPECT_EQ(std::wstring(r.comment.GetString()), L"caf\xE9");

    XBitmap plain;
    XBitmapLoadInfo none;
    // With every read flag left at its default, nothing is kept.
    ASSERT_TRUE(LoadBytes(MakeJpeg(MakePicture(8, 8, 3), o), none, plain));
    EXPECT_FALSE(none.exif || none.rawExif || none.xmp);
}

TEST(JpegDecode, AdapterStates)
{
    const Bytes file = MakeJpeg(MakePicture(16, 16, 3), {});
    XLibJpeg j;
    XBitmapLoadInfo r;
    std::vector<uint8_t> out(16 * 16 * 4);
    // The stream is a temporary made by make_unique, alive until the end of this statement. Decode
    // before Open fails with NOT_OPENED.
    EXPECT_FALSE(j.Decode(*std::make_unique<BytesStream>(file), r, out.data(), 64, 0, 4));
    XBitmapError e;
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_NOT_OPENED);
    BytesStream s(file);
    ASSERT_TRUE(j.Open(s, r));
    // A last argument of 2 is refused with PIXEL_FORMAT. Open is called again before the next try.
    EXPECT_FALSE(j.Decode(s, r, out.data(), 64, 0, 2));
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_PIXEL_FORMAT);
    ASSERT_TRUE(j.Open(s, r));
    // highPrecisionSource makes Decode refuse with CODEC. The next Decode succeeds without
    // reopening, so that refusal leaves the opened state usable.
    r.highPrecisionSource = true;
    EXPECT_FALSE(j.Decode(s, r, out.data(), 64, 0, 16));
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_CODEC);
    r.highPrecisionSource = false;
    ASSERT_TRUE(j.Decode(s, r, out.data(), 64, 0, 4));
    EXPECT_FALSE(j.Decode(s, r, out.data(), 64, 0, 4)) << "a finished decompression";
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_UNKNOWN);
    // Close must be harmless when called a second time.
    j.Close();
    j.Close();
}

TEST(JpegDecode, AccessFaultsInsideTheCodecAreTrapped)
{
    {
        auto progress = std::make_shared<RecordingProgress>();
        XLibJpeg j;
        XBitmapLoadInfo r;
        r.progress = progress;
        FaultingStream s;
        // Open's first read faults inside the trap, and the code reaches progress once.
        EXPECT_FALSE(j.Open(s, r));
        XBitmapError e;
        EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_EXCEPTION);
        EXPECT_EQ(progress->errors, std::vector<uint32_t>({XBMP_ERR_EXCEPTION}));
    }
    {
        auto progress = std::make_shared<FaultingProgress>();
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.progress = progress;
        // This time the fault comes from OnProgress during a full load, not from the stream.
        EXPECT_FALSE(LoadBytes(MakeJpeg(MakePicture(16, 16, 3), {}), r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_EXCEPTION);
        EXPECT_EQ(progress->errors, std::vector<uint32_t>({XBMP_ERR_EXCEPTION}));
    }
    // Outside a trap nothing is caught: the process still works after the trapped faults.
    XBitmap bmp;
    XBitmapLoadInfo r;
    // A normal load still works after both trapped faults.
    EXPECT_TRUE(LoadBytes(MakeJpeg(MakePicture(16, 16, 3), {}), r, bmp));
}

TEST(JpegEncode, RoundTripAndMarkers)
{
    for (int bpp : {24, 32}) {
        XBitmap src;
        std::vector<uint32_t> px;
        for (int i = 0; i < 24 * 16; ++i)
            px.push_back(0x40000000u | uint32_t((i % 24) * 10) | (uint32_t(i / 24) * 15) << 8 | 0x600000u);
        MakeBitmap(src, 24, 16, bpp, px);
        TiffWriter w(true);
        w.Short(w.AddIfd(), 274, 8);
        const Bytes exif = w.BuildExif();
        XBitmapEncodeOptions opt;
        opt.quality = 100;
        opt.exifBlock = &exif;
        // The literal is split so the 'e' after \xDF is not read as another hex digit, which would
        // make the single character \xDFe.
        opt.comment = L"Stra\xDF" L"e";
        XLibJpeg j;
        BytesWriter out;
        ASSERT_TRUE(j.Encode(&src, &out, &opt));
        const size_t sof = FindMarker(out.bytes, 0xC0);
        ASSERT_NE(sof, std::string::npos) << "baseline";
        // In SOF0 the marker (2 bytes), length (2), precision (1), height (2) and width (2) put
        // the component count at offset 9. The first component's id is at offset 10 and its
        // sampling byte at 11.
        EXPECT_EQ(out.bytes[sof + 9], 3) << "three components, the alpha is lost";
        EXPECT_EQ(out.bytes[sof + 11], 0x11) << "quality 75 and up: 4:4:4";

        XBitmap back;
        XBitmapLoadInfo r;
        r.readExif = true;
        r.keepRawExif = true;
        ASSERT_TRUE(LoadBytes(out.bytes, r, back));
        EXPECT_EQ(back.width, 24);
        int worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(int((PixelAt(back, x, y) >> (8 * c)) & 0xFF) -
                                                     int((PixelAt(src, x, y) >> (8 * c)) & 0xFF)));
        // A tolerance of 3 holds for quality 100 at 4:4:4.
        EXPECT_LE(worst, 3);
        ASSERT_TRUE(r.exif);
        EXPECT_EQ(r.exif->GetOrientation(), 8);
        EXPECT_EQ(*r.rawExif, exif);
        EXPECT_EQ(std::wstring(r.comment.GetString()), L"Stra\xDF" L"e");
    }
}

TEST(JpegEncode, QualityAndSubsampling)
{
    XBitmap src;
    MakeBitmap(src, 16, 16, 24);
    struct Case {
        int quality, subsampling;
        uint8_t sampling, firstQuant;
    } cases[] = {
        {0, 0, 0x22, 255},     // quality 1: every entry of the table saturates
        {150, 0, 0x11, 1},     // quality 100: ones
        {74, 0, 0x22, 0},
        {75, 0, 0x11, 0},
        {90, 2, 0x21, 0},
        {90, 3, 0x22, 0},
        {30, 1, 0x11, 0},
    };
    // Quality is clamped: 0 acts as 1, so every table entry saturates at 255, and 150 acts as 100,
    // giving all ones. With subsampling 0, 74 gives 4:2:0 and 75 gives 4:4:4. Subsampling 2, 3 and
    // 1 pick 0x21, 0x22 and 0x11 whatever the quality.
    for (const Case& c : cases) {
        XBitmapEncodeOptions opt;
        opt.quality = c.quality;
        opt.subsampling = c.subsampling;
        XLibJpeg j;
        BytesWriter out;
        ASSERT_TRUE(j.Encode(&src, &out, &opt));
        const size_t sof = FindMarker(out.bytes, 0xC0);
        ASSERT_NE(sof, std::string::npos);
        EXPECT_EQ(out.bytes[sof + 11], c.sampling) << c.quality << "/" << c.subsampling;
        if (c.firstQuant) {
            const size_t dqt = FindMarker(out.bytes, 0xDB);
            // The DQT marker (2 bytes), length (2) and precision/table byte (1) put the table's
            // first entry at offset 5. A firstQuant of 0 skips this check.
            EXPECT_EQ(out.bytes[dqt + 5], c.firstQuant) << c.quality;
        }
    }
}

TEST(JpegEncode, Failures)
{
    XBitmap src;
    MakeBitmap(src, 64, 64, 24);
    XBitmapEncodeOptions opt;
    XLibJpeg j;
    XBitmapError e;
    BytesWriter out;
    // A null writer and a never-created bitmap are both refused as invalid arguments.
    EXPECT_FALSE(j.Encode(&src, nullptr, &opt));
    EXPECT_EQ(j.GetError(&e)->code, XSTREAM_ERR_INVALID_ARG);
    XBitmap empty;
    EXPECT_FALSE(j.Encode(&empty, &out, &opt));
    EXPECT_EQ(j.GetError(&e)->code, XSTREAM_ERR_INVALID_ARG);
    XBitmap deep;
    XBitmapAllocInfo heap;
    heap.kind = XBITMAP_ALLOC_HEAP_ZERO;
    // 128 bits per pixel cannot be encoded as JPEG.
    ASSERT_TRUE(deep.CreateEx(4, 4, 128, heap));
    EXPECT_FALSE(j.Encode(&deep, &out, &opt));
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_UNSUPPORTED_BPP);

    BytesWriter refusing;
    // The writer set to fail after 100 makes the encode end with ENCODE.
    refusing.failAfter = 100;
    EXPECT_FALSE(j.Encode(&src, &refusing, &opt));
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_ENCODE);

    // A fresh encoder carries no earlier error code. A COM segment's 16-bit length, which counts
    // itself, cannot hold 70000 characters; the encode fails yet reports code 0.
    XLibJpeg fresh;
    opt.comment = XString(L'x', 70000);
    EXPECT_FALSE(fresh.Encode(&src, &out, &opt)) << "a comment longer than a segment";
    EXPECT_EQ(fresh.GetError(&e)->code, 0u);

    opt.comment = L"";
    auto progress = std::make_shared<RecordingProgress>();
    // Progress arrives every 10 rows, so rows 10 and 20 are recorded before the cancel at 20 takes
    // effect.
    progress->cancelAt = 20;
    opt.progress = progress;
    EXPECT_FALSE(j.Encode(&src, &out, &opt));
    EXPECT_EQ(j.GetError(&e)->code, XBMP_ERR_CANCELLED);
    EXPECT_EQ(progress->rows, std::vector<int>({10, 20}));
}
