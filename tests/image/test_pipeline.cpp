// The loading pipeline with a decoder whose behaviour the test chooses: type errors, limits,
// the choice of scale, size and depth, the intermediate depth conversion and colour management
// of untagged images.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstring>
#include <memory>

#include "image/load.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"

namespace {

// Puts a fake decoder into the request as OpenDecoder would, and opens it.
std::shared_ptr<FakeDecoder> Attach(XBitmapLoadInfo& r, XImageType type, const FakeDecoder::Config& cfg,
                                    std::shared_ptr<FakeDecoder::Counts> counts = nullptr)
{
    // Counts is shared with the fake so a test can still read its counters after the request has
    // let the decoder go.
    if (!counts)
        counts = std::make_shared<FakeDecoder::Counts>();
    auto d = std::make_shared<FakeDecoder>(counts, cfg);
    // The type is set by hand because DecodeImage's checks, such as refusing scaled decoding for a
    // PNG, read it from the request.
    r.imageType = type;
    r.decoder = d;
    XMemoryReadStream none;
    EXPECT_TRUE(d->Open(none, r));
    return d;
}

// A stream whose reads fail with a Win32 error.
class FailingStream : public XMemoryReadStream {
public:
    // Every read fails, and GetLastError reports ERROR_ACCESS_DENIED, which OpenDecoder is
    // expected to copy into errorDetail.
    bool Read(void*, int64_t, DWORD*) override { return false; }
    DWORD GetLastError() override { return ERROR_ACCESS_DENIED; }
};

// An allocator whose blocks start filled with 0xCD, as memory that was used before would be.
class DirtyAlloc : public IXBitmapAlloc {
public:
    void* Alloc(uint64_t size) override
    {
        // Filling with 0xCD makes any pixel the loader never writes visible to the test.
        void* p = malloc(size_t(size));
        if (p)
            memset(p, 0xCD, size_t(size));
        return p;
    }
    void Free(void* block) override { free(block); }
    // Flush reports success without doing anything.
    bool Flush(void*) override { return true; }
};

Bytes Text(const char* s)
{
    // The bytes of s without its terminating NUL, so the recorded stream size matches the visible
    // text.
    return Bytes(s, s + strlen(s));
}

XMemoryReadStream& NoStream()
{
    // One empty stream for the DecodeImage calls, which work from the decoder already held in the
    // request.
    static XMemoryReadStream s;
    return s;
}

}  // namespace

TEST(LoadPipeline, OpenDecoderFailuresByType)
{
    // A recognised but unsupported format keeps its type; a PNG signature cut to sixteen bytes and
    // a short SVG are not recognised and stay UNKNOWN.
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t code;
        XImageType type;
    } cases[] = {
        {"empty stream", {}, XBMP_ERR_EMPTY_STREAM, XIMAGE_TYPE_UNKNOWN},
        {"ten arbitrary bytes", Bytes(10, 'a'), XBMP_ERR_UNKNOWN_FORMAT, XIMAGE_TYPE_UNKNOWN},
        {"sixteen bytes of a PNG", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'}),
         XBMP_ERR_UNKNOWN_FORMAT, XIMAGE_TYPE_UNKNOWN},
        {"unrecognised bytes", Bytes(200, 'z'), XBMP_ERR_UNKNOWN_FORMAT, XIMAGE_TYPE_UNKNOWN},
        {"gif", Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         XBMP_ERR_UNSUPPORTED_FORMAT, XIMAGE_TYPE_GIF},
        {"cgbi png", Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 4, 'C', 'g', 'B', 'I', 0, 0, 0, 0, 0}),
         XBMP_ERR_UNSUPPORTED_FORMAT, XIMAGE_TYPE_CGBI_PNG},
        {"tiff", Bytes({'I', 'I', 0x2A, 0x00, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         XBMP_ERR_UNSUPPORTED_FORMAT, XIMAGE_TYPE_TIFF},
        {"svg shorter than 26 bytes", Text("<svg width=\"1\"/>  "), XBMP_ERR_UNKNOWN_FORMAT,
         XIMAGE_TYPE_UNKNOWN},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        BytesStream s(c.bytes);
        EXPECT_FALSE(XBitmapLoader::OpenDecoder(&bmp, s, r)) << c.what;
        EXPECT_EQ(bmp.errorCode, c.code) << c.what;
        EXPECT_EQ(r.imageType, c.type) << c.what;
        // The stream size is recorded even when opening fails, and no decoder is ever left in the
        // request.
        EXPECT_EQ(r.streamSize, int64_t(c.bytes.size())) << c.what;
        EXPECT_FALSE(r.decoder) << c.what;
    }

    XBitmap bmp;
    XBitmapLoadInfo r;
    FailingStream failing;
    EXPECT_FALSE(XBitmapLoader::OpenDecoder(&bmp, failing, r));
    // A read failure becomes a stream error with the Win32 code as detail, and the type records
    // the failed read rather than UNKNOWN.
    EXPECT_EQ(bmp.errorCode, XSTREAM_ERR_READ);
    EXPECT_EQ(bmp.errorDetail, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(r.imageType, XIMAGE_TYPE_READ_FAILED);
}

TEST(LoadPipeline, OpenDecoderRefusesARequestThatHoldsADecoder)
{
    XBitmapLoadInfo r;
    Attach(r, XIMAGE_TYPE_PNG, {});
    XBitmap bmp;
    BytesStream s(Bytes(100, 0));
    // The request already holds an opened decoder, so a second OpenDecoder is refused with
    // INVALID_STATE instead of replacing it.
    EXPECT_FALSE(XBitmapLoader::OpenDecoder(&bmp, s, r));
    EXPECT_EQ(bmp.errorCode, XBMP_ERR_INVALID_STATE);
}

TEST(LoadPipeline, DecodeImageChecksBeforeAllocating)
{
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_NOT_OPENED);
    }
    // Config gives width, height, natural depth, then whether the decoder converts depth and
    // whether it decodes scaled; every case must fail with no pixel memory and no decode call.
    struct Case {
        const char* what;
        XImageType type;
        FakeDecoder::Config cfg;
        uint32_t code;
    } cases[] = {
        {"no natural depth", XIMAGE_TYPE_PNG, {4, 3, 0}, XBMP_ERR_UNSUPPORTED_BPP},
        {"scaled decoding claimed by a PNG", XIMAGE_TYPE_PNG, {4, 3, 24, false, true}, XBMP_ERR_INVALID_SIZE},
        {"width above the limit", XIMAGE_TYPE_PNG, {1000001, 1, 24}, XBMP_ERR_EXCEEDS_LIMIT},
        {"height above the limit", XIMAGE_TYPE_JPEG, {1, 1000001, 24, true, true}, XBMP_ERR_EXCEEDS_LIMIT},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        Attach(r, c.type, c.cfg, counts);
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r)) << c.what;
        EXPECT_EQ(bmp.errorCode, c.code) << c.what;
        EXPECT_EQ(bmp.pixels, nullptr) << c.what;
        EXPECT_EQ(counts->decodes, 0) << c.what;
    }
}

TEST(LoadPipeline, JpegScaleFromTheRequestedSize)
{
    struct Case {
        // The largest of 1/2, 1/4 and 1/8 that still covers both requested sides wins: 500×375 of
        // 4000×3000 allows 1/8; 501 wide does not (4000/8 = 500), so 1/4 gives 1000×750; a height
        // of 1 still needs the full width 4000.
        int rw, rh, scale, w, h;
    } cases[] = {
        {500, 375, 8, 500, 375},
        {501, 375, 4, 1000, 750},
        {2000, 1500, 2, 2000, 1500},
        {4000, 1, 1, 4000, 3000},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        Attach(r, XIMAGE_TYPE_JPEG, {4000, 3000, 24, true, true});
        r.requestedWidth = c.rw;
        r.requestedHeight = c.rh;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r)) << c.rw;
        EXPECT_EQ(r.scaleDenominator, c.scale);
        EXPECT_EQ(r.appliedScale, c.scale);
        EXPECT_EQ(bmp.width, c.w);
        EXPECT_EQ(bmp.height, c.h);
        // resized and the decoded size are set only when a scale above 1 was applied.
        EXPECT_EQ(r.resized, c.scale > 1);
        if (c.scale > 1) {
            EXPECT_EQ(r.decodedWidth, c.w);
            EXPECT_EQ(r.decodedHeight, c.h);
        }
    }
    // A caller's own scale is kept; the target is rounded up.
    XBitmap bmp;
    XBitmapLoadInfo r;
    Attach(r, XIMAGE_TYPE_JPEG, {1001, 601, 24, true, true});
    // With 1001×601 at the caller's 1/8, 1001/8 = 125.125 rounds up to 126 and 601/8 = 75.125 to
    // 76.
    r.scaleDenominator = 8;
    ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
    EXPECT_EQ(bmp.width, 126);
    EXPECT_EQ(bmp.height, 76);
}

TEST(LoadPipeline, ScaleFromTheMinimumSize)
{
    struct Case {
        // A zero minimum leaves that side free. For 1000×800, minimum width 200 rules out 1/8
        // (125) and keeps 1/4 (250); minimum height 150 rules out 1/8 (100); 2000 cannot be met,
        // so the image decodes at full size.
        int minW, minH, scale, w, h;
    } cases[] = {
        {200, 0, 4, 250, 200},
        {0, 150, 4, 250, 200},
        {1, 1, 8, 125, 100},   // 1/16 would qualify; at most 1/8
        {2000, 0, 1, 1000, 800},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        Attach(r, XIMAGE_TYPE_WEBP, {1000, 800, 24, true, true});
        r.minScaledWidth = c.minW;
        r.minScaledHeight = c.minH;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(r.scaleDenominator, c.scale) << c.minW;
        EXPECT_EQ(bmp.width, c.w) << c.minW;
        EXPECT_EQ(bmp.height, c.h) << c.minW;
    }
}

TEST(LoadPipeline, DirectSizeAndPreview)
{
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        // A decoder that decodes to size gets exactly the requested 40×20, with the aspect ratio
        // not kept, and appliedScale stays 0 because no denominator was used.
        FakeDecoder::Config cfg{400, 300, 32};
        cfg.canDecodeToSize = true;
        Attach(r, XIMAGE_TYPE_PNG, cfg);
        r.requestedWidth = 40;
        r.requestedHeight = 20;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.width, 40);
        EXPECT_EQ(bmp.height, 20);
        EXPECT_TRUE(r.resized);
        EXPECT_EQ(r.decodedWidth, 40);
        EXPECT_EQ(r.appliedScale, 0);
    }
    {
        XBitmap bmp;
        XBitmapLoadInfo r;
        FakeDecoder::Config cfg{400, 300, 32};
        cfg.canDecodeToSize = true;
        Attach(r, XIMAGE_TYPE_PNG, cfg);
        r.requestedWidth = 10;
        r.requestedHeight = 10;
        // The limit also covers the requested output size: 10 wide exceeds maxWidth 9 although the
        // decoder could produce it.
        r.maxWidth = 9;
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_EXCEEDS_LIMIT);
    }
    // With height 2048 in both, the 4096-wide PSD takes the 512-wide preview while the 2047-wide
    // one decodes at full size.
    for (int side : {4096, 2047}) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        FakeDecoder::Config cfg{side, 2048, 24};
        cfg.preview = true;
        Attach(r, XIMAGE_TYPE_PSD, cfg);
        r.allowPreview = true;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(r.previewUsed, side == 4096);
        EXPECT_EQ(bmp.width, side == 4096 ? 512 : 2047);
        EXPECT_FALSE(r.resized) << "a preview is marked by previewUsed alone";
    }
}

TEST(LoadPipeline, DepthFromTheDecoderOrTheRequest)
{
    {   // Natural depth; the decoder is closed after a successful decode.
        XBitmap bmp;
        XBitmapLoadInfo r;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        Attach(r, XIMAGE_TYPE_PNG, {5, 2, 24}, counts);
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.bitsPerPixel, 24);
        EXPECT_EQ(r.outputBitsPerPixel, 24);
        // With no depth requested the natural 24 bits is kept, so the decoder is asked for 3 bytes
        // per pixel.
        EXPECT_EQ(counts->lastBytesPerPixel, 3);
        EXPECT_EQ(counts->closes, 1);
        EXPECT_TRUE(r.decoder) << "the decoder stays in the request";
        EXPECT_FALSE(r.depthConverted);
        EXPECT_EQ(PixelAt(bmp, 4, 1), 0x800104u);
    }
    {   // A decoder that converts depth writes 32 bits itself.
        XBitmap bmp;
        XBitmapLoadInfo r;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        Attach(r, XIMAGE_TYPE_PNG, {5, 2, 24, true}, counts);
        r.bitsPerPixel = 32;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(counts->lastBytesPerPixel, 4);
        EXPECT_FALSE(r.depthConverted);
    }
    {   // 24 to 32 bits through the intermediate bitmap: alpha 255.
        XBitmap bmp;
        XBitmapLoadInfo r;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        Attach(r, XIMAGE_TYPE_PNG, {5, 2, 24}, counts);
        r.bitsPerPixel = 32;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.bitsPerPixel, 32);
        // The decoder still writes 3 bytes per pixel; the loader widens them to 32 bits afterwards
        // with an alpha byte of 0xFF.
        EXPECT_EQ(counts->lastBytesPerPixel, 3);
        EXPECT_TRUE(r.depthConverted);
        EXPECT_EQ(PixelAt(bmp, 3, 1), 0xFF800103u);
    }
    {   // A converting decoder that still refuses the depth falls back to the intermediate.
        XBitmap bmp;
        XBitmapLoadInfo r;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        FakeDecoder::Config cfg{5, 2, 24, true};
        cfg.onlyBytesPerPixel = 3;
        Attach(r, XIMAGE_TYPE_PNG, cfg, counts);
        r.bitsPerPixel = 32;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        // The first decode at 4 bytes per pixel is refused, so a second one runs at the decoder's
        // 3 bytes and is then converted.
        EXPECT_EQ(counts->decodes, 2);
        EXPECT_TRUE(r.depthConverted);
        EXPECT_EQ(PixelAt(bmp, 0, 0), 0xFF800000u);
    }
    {   // Other decode failures are the decoder's.
        XBitmap bmp;
        XBitmapLoadInfo r;
        FakeDecoder::Config cfg{5, 2, 24};
        cfg.decodeError = XBMP_ERR_DECODE;
        auto counts = std::make_shared<FakeDecoder::Counts>();
        Attach(r, XIMAGE_TYPE_PNG, cfg, counts);
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_DECODE);
        EXPECT_EQ(counts->closes, 0) << "a failed decode leaves the decoder open";
    }
    {   // An unusable depth fails in the allocation.
        XBitmap bmp;
        XBitmapLoadInfo r;
        Attach(r, XIMAGE_TYPE_PNG, {5, 2, 24, true});
        r.bitsPerPixel = 16;
        EXPECT_FALSE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_UNSUPPORTED_BPP);
    }
}

// 32 to 24 bits composites by alpha. Fully transparent pixels leave the target as it is, so the
// target must be cleared first, not show what its memory held.
TEST(LoadPipeline, IntermediateDepthConversionNeverShowsOldMemory)
{
    DirtyAlloc dirty;
    // For alpha 0, 128 and 255 the expected red is 0x80·alpha/255 with integer division, giving 0,
    // 64 and 0x80, the decoded red over black; an uncleared target would show 0xCD where alpha is
    // 0.
    for (uint8_t alpha : {uint8_t(0), uint8_t(128), uint8_t(255)}) {
        XBitmap bmp;
        XBitmapLoadInfo r;
        r.kind = XBITMAP_ALLOC_CUSTOM;
        r.allocator = &dirty;
        FakeDecoder::Config cfg{6, 3, 32};
        cfg.alpha = alpha;
        Attach(r, XIMAGE_TYPE_PNG, cfg);
        r.bitsPerPixel = 24;
        ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
        ASSERT_EQ(bmp.bitsPerPixel, 24);
        EXPECT_TRUE(r.depthConverted);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint32_t p = PixelAt(bmp, x, y);
                const uint32_t red = (p >> 16) & 0xFF;
                EXPECT_EQ(red, 0x80u * alpha / 255) << int(alpha) << " at " << x << "," << y;
            }
    }
}

TEST(LoadPipeline, UntaggedImagesGoToTheTargetProfile)
{
    XBitmap bmp;
    XBitmapLoadInfo r;
    Attach(r, XIMAGE_TYPE_PNG, {2, 1, 24});
    // Mode 2 converts an untagged image from sRGB to the target, here a gamma 1.0 profile: 128/255
    // ≈ 0.502 in sRGB is ≈ 0.216 linear, times 255 ≈ 55, which allows 2 of rounding slack.
    r.colorManagement = 2;
    r.targetProfile = GammaRgbProfile(1.0);
    ASSERT_TRUE(XBitmapLoader::DecodeImage(&bmp, NoStream(), r));
    EXPECT_TRUE(r.colorManaged);
    // Red 0x80 in sRGB is about 0x37 in linear light.
    EXPECT_NEAR(int((PixelAt(bmp, 0, 0) >> 16) & 0xFF), 0x37, 2);

    XBitmap same;
    XBitmapLoadInfo r1;
    Attach(r1, XIMAGE_TYPE_PNG, {2, 1, 24});
    r1.colorManagement = 1;
    r1.targetProfile = GammaRgbProfile(1.0);
    ASSERT_TRUE(XBitmapLoader::DecodeImage(&same, NoStream(), r1));
    EXPECT_FALSE(r1.colorManaged) << "mode 1 leaves untagged images alone";
    EXPECT_EQ((PixelAt(same, 0, 0) >> 16) & 0xFF, 0x80u);
}
