// The AVIF adapter and its codec module: files made at test time by the build machine's avifenc
// from PNGs the tests write, decoded through the pipeline and compared with avifdec's output;
// the request fields and metadata; the deep conversion on images built in memory; the output
// guards; loading the module (and never a stand-in from the current folder or PATH); a sweep of
// damaged files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/buffer.h"
#include "common/path.h"
#include "image/errors.h"
#include "image/exif.h"
#include "image/framework.h"
#include "image/hdr_transform.h"
#include "image/load.h"
#include "image/xlibavif.h"
#include "tests/image/codec_test_util.h"
#include "tests/image/native_run.h"
#include "tests/support/test_files.h"

namespace {

// Paths of the encoder and decoder on the native side, run through RunNativeTool;
// REQUIRE_AVIF_TOOLS checks both before any test that needs them.
constexpr const char* kAvifEnc = "/usr/bin/avifenc";
constexpr const char* kAvifDec = "/usr/bin/avifdec";
// A fixed seed makes the damaged-file sweep produce the same damages on every run, so a failing
// case can be repeated.
constexpr uint32_t kSweepSeed = 20261214;

// Skips rather than fails when either tool is absent; the do/while(0) makes the macro act as one
// statement, and GTEST_SKIP returns from the calling test.
#define REQUIRE_AVIF_TOOLS()                                                       \
    do {                                                                           \
        if (!HasNativeTool(kAvifEnc) || !HasNativeTool(kAvifDec))                  \
            GTEST_SKIP() << "avifenc and avifdec (libavif-bin) are needed, under Wine"; \
    } while (0)

// Copies the characters byte for byte; used for file contents read back from disk and for the XMP
// text.
Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Writes the PNGs, runs avifenc with the options on them and returns the AVIF file.
Bytes EncodeAvif(const std::vector<Bytes>& pngs, const std::vector<std::string>& options,
                 const std::vector<std::pair<std::wstring, Bytes>>& extraFiles = {})
{
    // dir is local to this call, so the output is read into memory before the function returns.
    TestTempDir dir;
    // Speed 10 and a single job come first, ahead of the caller's options.
    std::vector<std::string> args = {"-s", "10", "-j", "1"};
    // Extra files are written before the options are translated, so an option such as "@e.bin" can
    // be turned into the native path of e.bin in the same folder.
    for (const auto& [name, bytes] : extraFiles)
        dir.WriteBytes(name.c_str(), bytes.data(), bytes.size());
    for (const std::string& o : options) {
        // "@name" stands for the Linux path of an extra file.
        args.push_back(o[0] == '@' ? NativePath(dir.Path(std::wstring(o.begin() + 1, o.end()).c_str())) : o);
    }
    // Inputs are named in0.png, in1.png and so on, in order; several inputs give avifenc a
    // sequence, which the three-frame test relies on.
    for (size_t i = 0; i < pngs.size(); ++i) {
        const std::wstring name = L"in" + std::to_wstring(i) + L".png";
        dir.WriteBytes(name.c_str(), pngs[i].data(), pngs[i].size());
        args.push_back(NativePath(dir.Path(name.c_str())));
    }
    // The output path goes last, after every input.
    args.push_back(NativePath(dir.Path(L"out.avif")));
    // A nonzero exit status yields empty Bytes, which every caller checks with
    // ASSERT_FALSE(empty()).
    if (RunNativeTool(kAvifEnc, args) != 0)
        return {};
    return ToBytes(ReadFileBytes(dir.Path(L"out.avif")));
}

// Declared ahead of DecodeWithAvifdec, which calls it.
Bytes AvifdecPng(const Bytes& avif, const char* upsampling);

// avifdec's 8-bit PNG of an AVIF file, loaded as 32 bits. Chroma upsampling "best" is the
// module's own (bilinear); "nearest" is the deep conversion's.
void DecodeWithAvifdec(const Bytes& avif, XBitmap& out, const char* upsampling = "best")
{
    // An empty result means avifdec failed; the ASSERT returns only from this helper, but the test
    // is already marked as failed.
    const Bytes png = AvifdecPng(avif, upsampling);
    ASSERT_FALSE(png.empty());
    XBitmapLoadInfo r;
    // Asking for 32 bits gives four bytes per pixel, the layout MaxDifference walks.
    r.bitsPerPixel = 32;
    ASSERT_TRUE(LoadBytes(png, r, out));
}

Bytes AvifdecPng(const Bytes& avif, const char* upsampling)
{
    TestTempDir dir;
    dir.WriteBytes(L"in.avif", avif.data(), avif.size());
    // "-d 8" forces 8-bit PNG output; "-u" picks the chroma upsampling filter passed in.
    if (RunNativeTool(kAvifDec, {"-d", "8", "-u", upsampling, NativePath(dir.Path(L"in.avif")),
                                 NativePath(dir.Path(L"out.png"))}) != 0)
        return {};
    return ToBytes(ReadFileBytes(dir.Path(L"out.png")));
}

// A picture with 16-bit samples: the 8-bit picture's values spread over 0..65535.
RawImage Deepen(const RawImage& im)
{
    // The copy keeps width, height and channels; only the samples are replaced.
    RawImage out = im;
    // Each sample becomes two bytes, high byte first, which is how PNG stores 16-bit samples.
    out.samples.resize(im.samples.size() * 2);
    for (size_t i = 0; i < im.samples.size(); ++i) {
        // Multiplying by 257 maps 0..255 exactly onto 0..65535: 255 becomes 65535, and 128 becomes
        // 32896, stored as the bytes 0x80, 0x80.
        const uint16_t v = uint16_t(im.samples[i] * 257);
        out.samples[2 * i] = uint8_t(v >> 8);
        out.samples[2 * i + 1] = uint8_t(v);
    }
    return out;
}

Bytes Png(const RawImage& im, int bitDepth = 8)
{
    // Indexed by channel count, using PNG colour types: 1 is grey (0), 2 is grey with alpha (4), 3
    // is RGB (2) and 4 is RGBA (6); index 0 is not used.
    static const int kColorTypes[5] = {0, 0, 4, 2, 6};
    PngOptions o;
    o.colorType = kColorTypes[im.channels];
    o.bitDepth = bitDepth;
    // For 16 bits the samples are widened first, so the data matches the depth the PNG declares.
    return MakePng(bitDepth == 16 ? Deepen(im) : im, o);
}

// A uniform picture of one 16-bit grey level.
Bytes UniformGreyPng16(int w, int h, uint16_t level)
{
    RawImage im;
    im.width = w;
    im.height = h;
    im.channels = 1;
    // Each sample is pushed high byte first; for example, level 1000 (0x03E8) gives the bytes 0x03
    // and 0xE8.
    for (int i = 0; i < w * h; ++i) {
        im.samples.push_back(uint8_t(level >> 8));
        im.samples.push_back(uint8_t(level));
    }
    PngOptions o;
    o.colorType = 0;
    o.bitDepth = 16;
    return MakePng(im, o);
}

Bytes SolidPng(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    RawImage im;
    im.width = w;
    im.height = h;
    im.channels = 3;
    for (int i = 0; i < w * h; ++i)
        im.samples.insert(im.samples.end(), {r, g, b});
    return MakePng(im, PngOptions{});
}

// The largest difference of any channel between two 32-bit bitmaps of the same size.
int MaxDifference(const XBitmap& a, const XBitmap& b)
{
    // Only width*4 bytes of each row are compared, so row padding is ignored; b must be at least
    // as large as a.
    int worst = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width * 4; ++x)
            worst = std::max(worst, std::abs(int(a.pixels[int64_t(y) * a.stride + x]) -
                                             int(b.pixels[int64_t(y) * b.stride + x])));
    return worst;
}

// An opened adapter over the file; fails the test when it does not open.
struct OpenedAvif {
    // Members are initialised in declaration order, so bytes is filled before stream is built over
    // it; declaring stream first would hand it an empty vector.
    explicit OpenedAvif(const Bytes& file) : bytes(file), stream(bytes) {}
    // Open fills request with what the file declares; tests then pass the same stream and request
    // to Decode.
    bool Open() { return decoder.Open(stream, request); }
    Bytes bytes;
    BytesStream stream;
    XBitmapLoadInfo request;
    XLibAvif decoder;
};

// --- files through the pipeline -------------------------------------------------------------

TEST(Avif, EightBitDecodesMatchAvifdecAndKeepStraightAlpha)
{
    REQUIRE_AVIF_TOOLS();
    // Each subsampling is tried without and with alpha; sourceFormat is the value the adapter
    // reports for that pair.
    struct Case {
        const char* yuv;
        int channels;
        int32_t sourceFormat;
    } cases[] = {{"444", 3, 38}, {"422", 3, 39}, {"420", 3, 40}, {"400", 3, 41},
                 {"444", 4, 42}, {"422", 4, 43}, {"420", 4, 44}, {"400", 4, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yuv << " with " << c.channels << " channels");
        // Quantisers fixed at 0 keep the coding loss small, so the tolerances below can stay
        // tight.
        const Bytes avif = EncodeAvif({Png(MakePicture(24, 16, c.channels))}, {"-y", c.yuv, "--min", "0", "--max", "0"});
        ASSERT_FALSE(avif.empty());
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(avif, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(r.imageType, XIMAGE_TYPE_AVIF);
        EXPECT_EQ(bmp.width, 24);
        EXPECT_EQ(bmp.height, 16);
        EXPECT_EQ(bmp.bitsPerPixel, 32);
        EXPECT_EQ(r.sourceFormat, c.sourceFormat);
        EXPECT_EQ(r.sourceBitDepth, 8);
        EXPECT_FALSE(r.highPrecisionSource);
        EXPECT_FALSE(r.animated);
        EXPECT_EQ(r.orientation, 0);

        // avifdec here is libavif 0.11, whose bilinear chroma filter rounds differently from
        // the module's libavif 1.x: subsampled images differ by up to 2 (measured).
        XBitmap ref;
        DecodeWithAvifdec(avif, ref, "bilinear");
        // The tolerance is 2 for 4:2:2 and 4:2:0, where the chroma filters differ, and 1
        // otherwise.
        const bool subsampled = std::string(c.yuv) == "422" || std::string(c.yuv) == "420";
        EXPECT_LE(MaxDifference(bmp, ref), subsampled ? 2 : 1);
        // Straight alpha: avifdec's output is straight, and this pixel is half transparent.
        if (c.channels == 4) {
            // Byte 12*4+3 is the alpha of pixel 12 in the first row; a range rather than an exact
            // value leaves room for coding loss.
            const uint8_t alpha = bmp.pixels[12 * 4 + 3];
            EXPECT_GT(alpha, 100);
            EXPECT_LT(alpha, 200);
        }
    }
}

TEST(Avif, DeepImagesDecodeToFourBytesWithStraightAlphaNearAvifdec)
{
    REQUIRE_AVIF_TOOLS();
    for (const char* depth : {"10", "12"})
        for (const char* yuv : {"444", "420"}) {
            SCOPED_TRACE(testing::Message() << depth << "-bit " << yuv);
            // The 16-bit PNG gives the 10- and 12-bit encodes real extra precision; the odd 23x15
            // size leaves a last column and row that have no chroma pair of their own under 4:2:0.
            const Bytes avif = EncodeAvif({Png(MakePicture(23, 15, 4), 16)},
                                          {"-d", depth, "-y", yuv, "--min", "0", "--max", "0"});
            ASSERT_FALSE(avif.empty());
            XBitmapLoadInfo r;
            XBitmap bmp;
            ASSERT_TRUE(LoadBytes(avif, r, bmp)) << std::hex << bmp.errorCode;
            // sourceBitDepth reports the coded depth, 10 or 12, not the 8-bit output.
            EXPECT_EQ(r.sourceBitDepth, std::atoi(depth));
            EXPECT_TRUE(r.highPrecisionSource);
            // Both encodes here carry alpha, so the expected value is one of the two four-channel
            // values from the eight-bit test.
            EXPECT_EQ(r.sourceFormat, std::string(yuv) == "444" ? 42 : 44);
            XBitmap ref;
            DecodeWithAvifdec(avif, ref, "nearest");
            // avifdec rounds the deep samples to 8 bits itself; both are straight alpha.
            EXPECT_LE(MaxDifference(bmp, ref), 2);
        }
}

TEST(Avif, PrimariesRotationAndSequenceReachTheRequest)
{
    REQUIRE_AVIF_TOOLS();
    // One PNG is shared by every case; only the avifenc options change.
    const Bytes png = Png(MakePicture(12, 8, 3));
    struct Case {
        std::vector<std::string> options;
        int32_t primaries, orientation;
    } cases[] = {
        {{"--cicp", "1/13/6"}, 2, 0},
        {{"--cicp", "9/13/9"}, 5, 0},
        {{"--cicp", "12/13/6"}, 7, 0},
        {{"--cicp", "5/13/6"}, 0, 0},
        {{"--irot", "1"}, 2, 8},   // avifenc's default primaries are BT.709
        {{"--irot", "2"}, 2, 3},
        {{"--irot", "3"}, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options[0] << " " << c.options[1]);
        // Each case passes a single option with its value, which the trace prints.
        const Bytes avif = EncodeAvif({png}, c.options);
        ASSERT_FALSE(avif.empty());
        XBitmapLoadInfo r;
        XBitmap bmp;
        ASSERT_TRUE(LoadBytes(avif, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_EQ(r.colorPrimaries, c.primaries);
        EXPECT_EQ(r.orientation, c.orientation);
        // Rotation is reported, not applied.
        EXPECT_EQ(bmp.width, 12);
        EXPECT_EQ(bmp.height, 8);
    }

    // A three-frame sequence: animated, and the first frame is decoded.
    const Bytes seq = EncodeAvif({SolidPng(8, 8, 255, 0, 0), SolidPng(8, 8, 0, 255, 0), SolidPng(8, 8, 0, 0, 255)},
                                 {"--min", "0", "--max", "0"});
    // The three frames are solid red, green and blue, so a single pixel shows which frame was
    // decoded.
    ASSERT_FALSE(seq.empty());
    XBitmapLoadInfo r;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(seq, r, bmp)) << std::hex << bmp.errorCode;
    EXPECT_TRUE(r.animated);
    // Red in byte 2 and green in byte 1 means the bytes run blue, green, red, alpha; a red first
    // pixel shows the first frame was decoded, not a later one.
    EXPECT_GT(bmp.pixels[2], 240);   // red
    EXPECT_LT(bmp.pixels[1], 16);
}

TEST(Avif, MetadataIsReadWhenAskedFor)
{
    REQUIRE_AVIF_TOOLS();
    // A one-IFD TIFF holding only orientation 6 serves as the Exif payload.
    TiffWriter tiff(false);
    const int ifd = tiff.AddIfd();
    tiff.Short(ifd, XEXIF_TAG_ORIENTATION, 6);
    const Bytes exif = tiff.Build();
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    const Bytes icc = GammaRgbProfile(1.0);
    // The "@" names point at the extra files, which EncodeAvif writes before it runs avifenc.
    const Bytes avif = EncodeAvif({Png(MakePicture(16, 16, 3))}, {"--exif", "@e.bin", "--xmp", "@x.xml", "--icc", "@i.icc"},
                                  {{L"e.bin", exif}, {L"x.xml", ToBytes(xmp)}, {L"i.icc", icc}});
    ASSERT_FALSE(avif.empty());

    XBitmapLoadInfo all;
    // All four metadata switches are set in one request.
    all.readExif = all.keepRawExif = all.readXmp = all.readIccProfile = true;
    XBitmap bmp;
    ASSERT_TRUE(LoadBytes(avif, all, bmp)) << std::hex << bmp.errorCode;
    ASSERT_TRUE(all.exif);
    EXPECT_EQ(all.exif->GetOrientation(), 6);
    ASSERT_TRUE(all.rawExif);
    EXPECT_EQ(*all.rawExif, exif);   // the bare TIFF bytes, without an "Exif" header
    ASSERT_TRUE(all.xmp);
    EXPECT_EQ(*all.xmp, xmp);
    ASSERT_TRUE(all.embeddedProfile);
    EXPECT_EQ(Bytes(all.embeddedProfile->data, all.embeddedProfile->data + all.embeddedProfile->size), icc);
    // Reading the profile does not apply it: colorManaged stays false until colorManagement is
    // set, as the third load shows.
    EXPECT_FALSE(all.colorManaged);

    // A default request reads no metadata at all.
    XBitmapLoadInfo none;
    XBitmap plain;
    ASSERT_TRUE(LoadBytes(avif, none, plain));
    EXPECT_FALSE(none.exif);
    EXPECT_FALSE(none.rawExif);
    EXPECT_FALSE(none.xmp);
    EXPECT_FALSE(none.embeddedProfile);

    // Colour management by the embedded (linear) profile brightens the mid-tones.
    XBitmapLoadInfo managed;
    managed.readIccProfile = true;
    managed.colorManagement = 1;
    XBitmap cm;
    ASSERT_TRUE(LoadBytes(avif, managed, cm));
    EXPECT_TRUE(managed.colorManaged);
    // Pixel (8, 8), near the centre of the 16x16 picture, addressed as row*stride + x*4 in each
    // bitmap.
    const uint8_t* p0 = plain.pixels + 8 * plain.stride + 8 * 4;
    const uint8_t* p1 = cm.pixels + 8 * cm.stride + 8 * 4;
    // Byte 1 is green in this layout; the managed value must exceed the plain one by more than 10.
    EXPECT_GT(p1[1], p0[1] + 10);
}

TEST(Avif, PqAndHlgReferenceWhiteReachScRgb)
{
    REQUIRE_AVIF_TOOLS();
    // Full-range grey at the 10-bit codes of 203 cd/m2 in PQ and of 75 % in HLG.
    const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128;
    const double c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32, c3 = 2392.0 / 4096 * 32;
    const double pq = std::pow((c1 + c2 * std::pow(0.0203, m1)) / (1 + c3 * std::pow(0.0203, m1)), m2);
    struct Case {
        const char* cicp;
        double signal;
    } cases[] = {{"9/16/9", pq}, {"9/18/9", 0.75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cicp);
        // The signal is rounded to a 10-bit code first and then spread over 16 bits, so avifenc's
        // reduction to 10 bits lands on that code. For HLG: 0.75*1023 = 767.25 rounds to 767, and
        // 767/1023*65535 gives 49135.
        const uint16_t level = uint16_t(std::lround(std::round(c.signal * 1023) / 1023 * 65535));
        const Bytes avif = EncodeAvif({UniformGreyPng16(16, 16, level)},
                                      {"-d", "10", "-y", "444", "--cicp", c.cicp, "-r", "full", "--min", "0", "--max", "0"});
        ASSERT_FALSE(avif.empty());
        OpenedAvif a(avif);
        ASSERT_TRUE(a.Open());
        // Both cases share the primaries code 9 in their cicp strings, and it is reported as 5.
        EXPECT_EQ(a.request.colorPrimaries, 5);
        EXPECT_EQ(a.request.sourceBitDepth, 10);
        std::vector<float> out(16 * 16 * 4);
        // 16 bytes per pixel gives four floats each; the row stride is 16 pixels * 16 bytes, with
        // no padding.
        ASSERT_TRUE(a.decoder.Decode(a.stream, a.request, reinterpret_cast<uint8_t*>(out.data()), 16 * 16, 0, 16));
        // One 10-bit code is about 1 % of luminance here.
        EXPECT_NEAR(out[0], 2.5375, 0.05);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(out[0], out[2]);
        // The grey PNG has one channel, so the image has no alpha, and the output alpha is 1.
        EXPECT_EQ(out[3], 1.0f);
    }
}

// --- guards ---------------------------------------------------------------------------------

TEST(Avif, OutputGuards)
{
    REQUIRE_AVIF_TOOLS();
    // An odd 9x5 size at the default depth, and again at 10 bits from a 16-bit PNG.
    const Bytes eight = EncodeAvif({Png(MakePicture(9, 5, 4))}, {});
    const Bytes ten = EncodeAvif({Png(MakePicture(9, 5, 4), 16)}, {"-d", "10"});
    ASSERT_FALSE(eight.empty());
    ASSERT_FALSE(ten.empty());
    // Bytes still holding the sentinel after Decode were never written.
    constexpr uint8_t kSentinel = 0xA5;
    for (const Bytes* file : {&eight, &ten}) {
        SCOPED_TRACE(file == &eight ? "8-bit" : "10-bit");
        // Bytes per pixel other than 4, 8 and 16.
        for (int bpp : {3, 12}) {
            OpenedAvif a(*file);
            ASSERT_TRUE(a.Open());
            std::vector<uint8_t> buffer(9 * 5 * 16);
            // The stride fits the odd bytes-per-pixel value; the call must still fail with the
            // bytes-per-pixel error.
            EXPECT_FALSE(a.decoder.Decode(a.stream, a.request, buffer.data(), 9 * bpp, 0, bpp));
            XBitmapError e;
            EXPECT_EQ(a.decoder.GetError(&e)->code, XBMP_ERR_BYTES_PER_PIXEL);
        }
        // A padded stride: every row at the stride, the padding untouched.
        for (int bpp : {4, 8, 16}) {
            OpenedAvif a(*file);
            ASSERT_TRUE(a.Open());
            // Twelve bytes of padding per row, also passed as Decode's fifth argument; for 4 bytes
            // per pixel the stride is 48, the pixels take 36 bytes, and bytes 36..47 must keep the
            // sentinel.
            const int stride = 9 * bpp + 12;
            std::vector<uint8_t> buffer(size_t(stride) * 5, kSentinel);
            ASSERT_TRUE(a.decoder.Decode(a.stream, a.request, buffer.data(), stride, 12, bpp)) << bpp;
            for (int y = 0; y < 5; ++y) {
                for (int i = 9 * bpp; i < stride; ++i) {
                    ASSERT_EQ(buffer[size_t(y) * stride + i], kSentinel) << "row " << y;
                }
                // Alpha ramps from 255 at the left: the first pixel of every row is opaque.
                if (bpp == 4) {
                    // Only the 4-byte layout is checked here, because there byte 3 is the 8-bit
                    // alpha.
                    EXPECT_EQ(buffer[size_t(y) * stride + 3], 255) << "row " << y;
                }
            }
        }
        // A request whose size changed after Open: nothing is written.
        for (int bpp : {4, 16}) {
            for (int shrink : {0, 1}) {
                OpenedAvif a(*file);
                ASSERT_TRUE(a.Open());
                // A shrink of 0 lowers the height by one and a shrink of 1 lowers the width by
                // one; either way the request no longer matches what Open found.
                a.request.width -= shrink;
                a.request.height -= 1 - shrink;
                // The buffer is sized for the full 9x5 image, so any write at all would show
                // against the sentinel.
                std::vector<uint8_t> buffer(size_t(9) * 5 * bpp, kSentinel);
                EXPECT_FALSE(a.decoder.Decode(a.stream, a.request, buffer.data(), a.request.width * bpp, 0, bpp));
                XBitmapError e;
                EXPECT_EQ(a.decoder.GetError(&e)->code, XBMP_ERR_INVALID_OUTPUT);
                for (uint8_t b : buffer)
                    ASSERT_EQ(b, kSentinel);
            }
        }
    }
}

// --- the deep conversion on images built in memory ------------------------------------------

// A 10-bit image of planes the test fills.
struct DeepImage {
    // All four planes get w*h 16-bit samples whatever the format, so subsampled chroma uses only
    // part of them; each row is w*2 bytes.
    DeepImage(uint32_t w, uint32_t h, avifPixelFormat f, bool withAlpha) : y(w * h), u(w * h), v(w * h), a(w * h)
    {
        image.width = w;
        image.height = h;
        // Full-range 10-bit samples, so codes run from 0 to 1023.
        image.depth = 10;
        image.yuvFormat = f;
        image.yuvRange = AVIF_RANGE_FULL;
        image.colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        image.transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
        image.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
        image.yuvPlanes[0] = reinterpret_cast<uint8_t*>(y.data());
        image.yuvRowBytes[0] = w * 2;
        // Monochrome leaves the U and V plane pointers zero, as image is value-initialised;
        // without alpha, alphaPlane stays zero as well.
        if (f != AVIF_PIXEL_FORMAT_YUV400) {
            image.yuvPlanes[1] = reinterpret_cast<uint8_t*>(u.data());
            image.yuvPlanes[2] = reinterpret_cast<uint8_t*>(v.data());
            image.yuvRowBytes[1] = image.yuvRowBytes[2] = w * 2;
        }
        if (withAlpha) {
            image.alphaPlane = reinterpret_cast<uint8_t*>(a.data());
            image.alphaRowBytes = w * 2;
        }
        format.monochrome = f == AVIF_PIXEL_FORMAT_YUV400;
        // 512 is the middle of the 10-bit range, a neutral chroma that adds no colour; 1023 is
        // opaque alpha.
        std::fill(u.begin(), u.end(), 512);
        std::fill(v.begin(), v.end(), 512);
        std::fill(a.begin(), a.end(), 1023);
    }
    // The output is tightly packed, with a stride of width*bytes, and is converted on three
    // threads.
    std::vector<uint8_t> Convert(int bytes, const XBitmapLoadInfo& r = XBitmapLoadInfo())
    {
        std::vector<uint8_t> out(size_t(image.width) * image.height * bytes);
        XAvifConvertSetup setup;
        setup.bytesPerPixel = bytes;
        setup.threads = 3;
        ConvertAvifImage(image, format, r, setup, out.data(), int(image.width) * bytes);
        return out;
    }
    // Value-initialisation keeps every field the constructor does not set at zero.
    avifImage image{};
    avifPixelFormatInfo format{};
    std::vector<uint16_t> y, u, v, a;
};

TEST(AvifConvert, GreyImagesGiveEqualChannelsPremultipliedInHalvesAndFloats)
{
    // A monochrome 64x3 image with alpha, tagged BT.2020 primaries with PQ transfer.
    DeepImage d(64, 3, AVIF_PIXEL_FORMAT_YUV400, true);
    d.image.colorPrimaries = AVIF_COLOR_PRIMARIES_BT2020;
    d.image.transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_PQ;
    for (size_t i = 0; i < d.y.size(); ++i) {
        // i*16 % 1024 steps the luma through 0..1008 in steps of 16, repeating every 64 pixels, so
        // each row holds the same ramp.
        d.y[i] = uint16_t(i * 16 % 1024);
        // Alpha cycles through opaque, 512 (about half) and fully transparent.
        d.a[i] = uint16_t(i % 3 == 0 ? 1023 : i % 3 == 1 ? 512 : 0);
    }
    const std::vector<uint8_t> floats = d.Convert(16);
    const std::vector<uint8_t> halves = d.Convert(8);
    // The test builds its own transform with the same output setup and compares the conversion
    // against it, instead of against fixed numbers.
    const XHdrOutputSetup s = HdrOutputSetup(16, 10, 0, 0, 0, 0);
    const XHdrTransform t(XColorSpace{9, 16, 9, true}, s.destination, s.options, s.runtime);
    for (size_t i = 0; i < d.y.size(); ++i) {
        float f[4];
        uint16_t h[4];
        std::memcpy(f, &floats[i * 16], 16);
        std::memcpy(h, &halves[i * 8], 8);
        EXPECT_EQ(f[0], f[1]) << i;
        EXPECT_EQ(f[0], f[2]) << i;
        // For example, 512/1023 is about 0.5005.
        const float a = float(d.a[i]) / 1023;
        EXPECT_EQ(f[3], a);
        const float straight = t.TransformGray(float(d.y[i]) * (1.0f / 1023));
        // Float output is premultiplied: opaque pixels keep the straight value, and the others are
        // scaled by alpha, so transparent pixels become 0.
        EXPECT_FLOAT_EQ(f[0], a == 1 ? straight : straight * a) << i;
        // Each half is exactly the half rounding of the float result.
        EXPECT_EQ(h[0], FloatToHalf(f[0])) << i;
        EXPECT_EQ(h[1], h[0]);
        EXPECT_EQ(h[3], FloatToHalf(a));
    }
}

TEST(AvifConvert, FourBytesKeepStraightAlphaAndSdrWhiteAt255)
{
    struct Case {
        const char* name;
        avifTransferCharacteristics transfer;
        avifColorPrimaries primaries;
        uint16_t code;
        int expected;   // the colour byte of a white-ish grey
    } cases[] = {
        {"sRGB white", AVIF_TRANSFER_CHARACTERISTICS_SRGB, AVIF_COLOR_PRIMARIES_BT709, 1023, 255},
        {"BT.709 white", AVIF_TRANSFER_CHARACTERISTICS_BT709, AVIF_COLOR_PRIMARIES_BT709, 1023, 255},
        {"PQ peak", AVIF_TRANSFER_CHARACTERISTICS_PQ, AVIF_COLOR_PRIMARIES_BT2020, 1023, 255},
        // HDR reference white (203 cd/m2) is compressed with everything above the tone curve's
        // knee, which lies below the SDR white: it ends below 255.
        {"PQ 203 cd/m2", AVIF_TRANSFER_CHARACTERISTICS_PQ, AVIF_COLOR_PRIMARIES_BT2020, 592, 194},
        {"HLG 75 %", AVIF_TRANSFER_CHARACTERISTICS_HLG, AVIF_COLOR_PRIMARIES_BT2020, 767, 229},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeepImage d(4, 1, AVIF_PIXEL_FORMAT_YUV444, true);
        d.image.transferCharacteristics = c.transfer;
        d.image.colorPrimaries = c.primaries;
        d.image.matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT709;
        std::fill(d.y.begin(), d.y.end(), c.code);
        // Alpha codes 1023, 512, 1 and 0 become 255, 128, 0 and 0: 512/1023*255 is 127.6, rounded
        // to 128, and 1/1023*255 is 0.25, rounded to 0.
        d.a = {1023, 512, 1, 0};
        const std::vector<uint8_t> out = d.Convert(4);
        const uint8_t alphas[4] = {255, 128, 0, 0};
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out[x * 4 + 3], alphas[x]);
            // Straight: the colour bytes do not depend on alpha.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(out[x * 4 + ch], c.expected, 1) << "x " << x << " channel " << ch;
        }
    }
}

TEST(AvifConvert, StrideIsHonouredAndRowsStayInTheirPlace)
{
    // An odd 5x4 image in 4:2:0 without alpha.
    DeepImage d(5, 4, AVIF_PIXEL_FORMAT_YUV420, false);
    // DeepImage leaves the chroma shifts at zero, so the test sets them to match 4:2:0.
    d.format.chromaShiftX = d.format.chromaShiftY = 1;
    for (size_t i = 0; i < d.y.size(); ++i)
        d.y[i] = uint16_t(200 * (i / 5));   // rows get brighter
    for (int bytes : {4, 8, 16}) {
        // Seven extra bytes is not a multiple of any pixel size, so writing at width*bytes instead
        // of the stride would visibly shift later rows.
        const int stride = 5 * bytes + 7;
        std::vector<uint8_t> out(size_t(stride) * 4, 0xEE);
        XAvifConvertSetup setup;
        setup.bytesPerPixel = bytes;
        setup.threads = 4;
        ConvertAvifImage(d.image, d.format, XBitmapLoadInfo(), setup, out.data(), stride);
        for (int y = 0; y < 4; ++y) {
            for (int i = 5 * bytes; i < stride; ++i) {
                ASSERT_EQ(out[size_t(y) * stride + i], 0xEE) << bytes << " row " << y;
            }
            // Only the float layout is compared: the first float of each row is the first pixel's
            // red, which must rise from row to row, showing rows are neither swapped nor
            // overlapped.
            if (y > 0 && bytes == 16) {
                float above, here;
                std::memcpy(&above, &out[size_t(y - 1) * stride], 4);
                std::memcpy(&here, &out[size_t(y) * stride], 4);
                EXPECT_LT(above, here);
            }
        }
    }
}

// --- the module -----------------------------------------------------------------------------

// Saves and restores the module settings, the current folder and PATH around a test, and
// unloads whatever the test loaded.
class ModuleSettings {
public:
    ModuleSettings()
    {
        XFrameworkConfig& c = XFrameworkConfig::Get();
        c.Release();
        name = c.settings.moduleNames[XFRAMEWORK_MODULE_AVIF];
        loadModule = c.settings.loadModule;
        // The current folder is assumed to fit in MAX_PATH characters.
        wchar_t buffer[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, buffer);
        folder = buffer;
        // Called with no buffer, the function returns the size the value needs, including the
        // terminator; the second call fills it, and the resize drops the terminator. When PATH is
        // unset, n is 0 and path stays empty.
        const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
        path.resize(n);
        GetEnvironmentVariableW(L"PATH", path.data(), n);
        path.resize(n ? n - 1 : 0);
    }
    ~ModuleSettings()
    {
        XFrameworkConfig& c = XFrameworkConfig::Get();
        c.Release();
        c.settings.moduleNames[XFRAMEWORK_MODULE_AVIF] = name;
        c.settings.loadModule = loadModule;
        SetCurrentDirectoryW(folder.c_str());
        SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    XString name;
    XLoadModuleFunc loadModule;
    std::wstring folder, path;
};

std::vector<std::wstring> g_loadCalls;
// Installed as the framework's load callback; it records each call as "name|flags" and returns
// true.
bool RecordLoad(const wchar_t* name, int32_t flags)
{
    g_loadCalls.push_back(std::wstring(name) + L"|" + std::to_wstring(flags));
    return true;
}

TEST(AvifModule, MissingModuleFailsUntilTheFileIsBackAndStandInsAreNeverLoaded)
{
    REQUIRE_AVIF_TOOLS();
    const Bytes avif = EncodeAvif({Png(MakePicture(8, 8, 3))}, {});
    ASSERT_FALSE(avif.empty());
    // The real module, which the build copies next to the test program.
    const std::wstring real = std::wstring(GetExeFolder().GetString()) + L"TovikAvif.dll";
    ASSERT_NE(GetFileAttributesW(real.c_str()), INVALID_FILE_ATTRIBUTES) << "the build copies the module here";

    ModuleSettings saved;
    wchar_t name[64];
    // The process id in the name keeps test runs from sharing a file; _snwprintf does not
    // terminate a truncated result, hence the explicit terminator.
    _snwprintf(name, 64, L"TovikAvifTest%lu.dll", GetCurrentProcessId());
    name[63] = 0;
    const std::wstring beside = std::wstring(GetExeFolder().GetString()) + name;
    // Removes any copy left from an earlier run, so the first loads find nothing beside the
    // program.
    DeleteFileW(beside.c_str());
    // The AVIF slot now names a file that exists only in the current folder and in the folder on
    // PATH.
    XFrameworkConfig::Get().settings.moduleNames[XFRAMEWORK_MODULE_AVIF] = name;
    XFrameworkConfig::Get().settings.loadModule = RecordLoad;
    g_loadCalls.clear();

    // Stand-ins of the module's name in the current folder and in a folder on PATH.
    TestTempDir cwd, onPath;
    ASSERT_TRUE(CopyFileW(real.c_str(), cwd.Path(name).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(real.c_str(), onPath.Path(name).c_str(), FALSE));
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.Folder().c_str()));
    // The copy's folder goes first on PATH, ahead of the saved value.
    SetEnvironmentVariableW(L"PATH", (onPath.Folder() + L";" + saved.path).c_str());

    for (int attempt = 0; attempt < 2; ++attempt) {
        XBitmapLoadInfo r;
        XBitmap bmp;
        EXPECT_FALSE(LoadBytes(avif, r, bmp));
        EXPECT_EQ(bmp.errorCode, XBMP_ERR_NO_MODULE);
        // A null handle means no module of that name was mapped into the process, so neither copy
        // was loaded.
        EXPECT_EQ(GetModuleHandleW(name), nullptr);
        EXPECT_EQ(XFrameworkConfig::Get().moduleHandles[XFRAMEWORK_MODULE_AVIF], nullptr);
    }
    // Every load asked the callback first, with the slot's name and 0.
    ASSERT_EQ(g_loadCalls.size(), 2u);
    EXPECT_EQ(g_loadCalls[0], std::wstring(name) + L"|0");

    // Once the file is beside the program, the next load succeeds and the handle is kept.
    ASSERT_TRUE(CopyFileW(real.c_str(), beside.c_str(), FALSE));
    {
        XBitmapLoadInfo r;
        XBitmap bmp;
        EXPECT_TRUE(LoadBytes(avif, r, bmp)) << std::hex << bmp.errorCode;
        EXPECT_NE(XFrameworkConfig::Get().moduleHandles[XFRAMEWORK_MODULE_AVIF], nullptr);
        wchar_t loaded[MAX_PATH] = {};
        GetModuleFileNameW(XFrameworkConfig::Get().moduleHandles[XFRAMEWORK_MODULE_AVIF], loaded, MAX_PATH);
        // Compared without case, as Windows paths ignore case.
        EXPECT_EQ(_wcsicmp(loaded, beside.c_str()), 0);
    }
    // Released before the file is deleted, because Windows cannot delete a module file while it is
    // still loaded.
    XFrameworkConfig::Get().Release();
    SetCurrentDirectoryW(saved.folder.c_str());
    DeleteFileW(beside.c_str());
}

TEST(AvifModule, FactoryRefusesOtherInterfaceVersions)
{
    const std::wstring real = std::wstring(GetExeFolder().GetString()) + L"TovikAvif.dll";
    // The search is limited to the DLL's own folder and System32.
    HMODULE m = LoadLibraryExW(real.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(m, nullptr);
    // The cast goes through void* to turn the FARPROC into the factory's function type.
    auto factory = reinterpret_cast<AvifModuleFactory>(reinterpret_cast<void*>(GetProcAddress(m, AVIF_MODULE_FACTORY)));
    ASSERT_NE(factory, nullptr);
    // Both a newer version and version 0 must yield no module.
    EXPECT_EQ(factory(AVIF_MODULE_INTERFACE_VERSION + 1), nullptr);
    EXPECT_EQ(factory(0), nullptr);
    IAvifModule* module = factory(AVIF_MODULE_INTERFACE_VERSION);
    ASSERT_NE(module, nullptr);
    // Asking for dav1d with the decode flag must return a codec name.
    EXPECT_NE(module->CodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE), nullptr);
    avifPixelFormatInfo info{};
    module->GetPixelFormatInfo(AVIF_PIXEL_FORMAT_YUV420, &info);
    // 4:2:0 halves chroma in both directions, a shift of 1 each way.
    EXPECT_EQ(info.chromaShiftX, 1);
    EXPECT_EQ(info.chromaShiftY, 1);
    // The module is released before FreeLibrary, since its code lives in the library.
    module->Release();
    FreeLibrary(m);
}

// --- damaged files --------------------------------------------------------------------------

TEST(Avif, DamagedFilesEndInAResult)
{
    REQUIRE_AVIF_TOOLS();
    // Three originals: 8-bit 4:2:0 with alpha, 10-bit 4:4:4 tagged PQ, and a two-frame sequence.
    const std::vector<Bytes> originals = {
        EncodeAvif({Png(MakePicture(21, 13, 4))}, {"-y", "420"}),
        EncodeAvif({Png(MakePicture(16, 9, 3), 16)}, {"-d", "10", "-y", "444", "--cicp", "9/16/9"}),
        EncodeAvif({SolidPng(8, 8, 255, 0, 0), SolidPng(8, 8, 0, 0, 255)}, {}),
    };
    std::mt19937 rng(kSweepSeed);
    int decoded = 0, failed = 0;
    for (const Bytes& original : originals) {
        // More than 64 bytes leaves room for 16 + rng() % (size - 16); damage never touches the
        // first 16 bytes.
        ASSERT_GT(original.size(), 64u);
        for (int i = 0; i < 150; ++i) {
            Bytes b = original;
            // Three kinds of damage: truncation, one to eight flipped bits, or a run of 1 to 16
            // random bytes.
            switch (rng() % 3) {
            case 0:
                // The new size lies between 16 and the original size minus one.
                b.resize(16 + rng() % (b.size() - 16));
                break;
            case 1:
                for (int f = 1 + int(rng() % 8); f > 0; --f)
                    b[16 + rng() % (b.size() - 16)] ^= uint8_t(1u << (rng() % 8));
                break;
            default: {
                const size_t at = 16 + rng() % (b.size() - 16);
                // The run stops at the end of the file.
                for (size_t k = at; k < std::min(b.size(), at + 1 + rng() % 16); ++k)
                    b[k] = uint8_t(rng());
                break;
            }
            }
            // Each damaged file is loaded twice: with bitsPerPixel 0, and with 128 and heap
            // allocation.
            for (int bits : {0, 128}) {
                XBitmapLoadInfo r;
                r.bitsPerPixel = bits;
                if (bits == 128)
                    r.kind = XBITMAP_ALLOC_HEAP;
                XBitmap bmp;
                if (LoadBytes(b, r, bmp)) {
                    ++decoded;
                    // Whenever a load succeeds, the bitmap's size must match the size the request
                    // reports.
                    EXPECT_EQ(bmp.width, r.width);
                    EXPECT_EQ(bmp.height, r.height);
                } else {
                    ++failed;
                }
            }
        }
    }
    // Both counts must be above zero, showing the sweep produced files that still decode as well
    // as files that fail.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(failed, 0);
}

}  // namespace
