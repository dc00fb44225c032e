// The JPEG XR adapter.
#include "image/xlibjxr.h"

#include <algorithm>
#include <new>

#include "common/stream.h"
#include "image/errors.h"
#include "image/fault_trap.h"
#include "image/jxr_codec.h"

namespace {

// Source-format codes and natural depths of the decoded layouts.
struct LayoutFacts {
    int32_t sourceFormat;
    int32_t naturalBitsPerPixel;
    bool hdr;
};
// Maps a decoded layout to its source-format code, natural depth and HDR flag. Grey and the
// three-channel layouts report 24 bits and the layouts with alpha report 32. A layout not listed
// gives all zeros.
LayoutFacts FactsOf(JxrFormat f)
{
    switch (f) {
    case JxrFormat::Bgr24: return {4, 24, false};
    case JxrFormat::Bgra32: return {6, 32, false};
    case JxrFormat::Gray8: return {65, 24, false};
    case JxrFormat::RgbFixed48: return {12, 24, true};
    case JxrFormat::RgbaFloat128: return {16, 32, true};
    case JxrFormat::Rgb101010: return {7, 24, true};
    case JxrFormat::RgbaHalf64: return {15, 32, true};
    }
    return {0, 0, false};
}
// Colour primaries reported for HDR (scRGB) content: BT.709 primaries, linear.
constexpr int32_t kHdrPrimaries = 8;

// Translates a codec status into the adapter's error codes, and any status not listed becomes
// XBMP_ERR_UNKNOWN. Decode does not use this: it reports every failed status as XBMP_ERR_DECODE.
uint32_t CodeOf(JxrStatus s)
{
    switch (s) {
    case JxrStatus::Ok: return 0;
    case JxrStatus::NoMemory: return XBMP_ERR_INVALID_SIZE;
    case JxrStatus::Codec: return XBMP_ERR_CODEC;
    case JxrStatus::BitDepth: return XBMP_ERR_UNSUPPORTED_BPP;
    case JxrStatus::PixelFormat: return XBMP_ERR_PIXEL_FORMAT;
    case JxrStatus::Decode: return XBMP_ERR_DECODE;
    case JxrStatus::Dimension: return XBMP_ERR_DIMENSION;
    case JxrStatus::Encode: return XBMP_ERR_ENCODE;
    }
    return XBMP_ERR_UNKNOWN;
}

// Forwards the codec's byte-source calls to the caller's read stream, held by reference, so that
// stream must stay alive as long as this record.
class ReadSource : public JxrByteSource {
public:
    explicit ReadSource(XReadStream& s) : stream(s) {}
    int64_t Size() override { return stream.GetSize(); }
    int64_t Position() override { return stream.GetPosition(); }
    int64_t Seek(int64_t position) override { return stream.Seek(position); }
    bool ReadExact(void* dest, int64_t n) override { return XReadStream::ReadExact(stream, dest, n); }

private:
    XReadStream& stream;
};

// Does the same forwarding for writing; Encode builds one on its stack around the caller's stream
// for the length of a single call.
class WriteSink : public JxrByteSink {
public:
    explicit WriteSink(XWriteStream& s) : stream(s) {}
    bool Write(const void* data, int64_t n) override { return stream.Write(data, n); }
    int64_t Seek(int64_t position) override { return stream.Seek(position); }
    int64_t Position() override { return stream.GetPosition(); }

private:
    XWriteStream& stream;
};

}  // namespace

XLibJxr::XLibJxr() : codec(new JxrCodec) {}

XLibJxr::~XLibJxr()
{
    Close();
}

bool XLibJxr::Fail(uint32_t code)
{
    error = {code, 0};
    return false;
}

XBitmapError* XLibJxr::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

// RunTrappingAccessFaults returns true when an access fault cut the call short. The codec's
// objects are then given up through Abandon instead of being closed. Open, the destructor and
// callers all reach this.
void XLibJxr::Close()
{
    JxrCodec* c = codec.get();
    if (RunTrappingAccessFaults([c]() noexcept { c->Close(); }))
        c->Abandon();
}

bool XLibJxr::Open(XReadStream& stream, XBitmapLoadInfo& r)
{
    // Closing first drops any decoder from an earlier Open before the source record it reads
    // through is replaced below.
    Close();
    error = {};
    // The stream record must outlive the decoder, which reads through it until Close.
    source = std::make_unique<ReadSource>(stream);
    JxrImageInfo info;
    // The status starts as a failure, so a lambda that never assigns it is not taken for success.
    JxrStatus status = JxrStatus::Codec;
    JxrCodec* c = codec.get();
    JxrByteSource* s = source.get();
    if (RunTrappingAccessFaults([&]() noexcept { status = c->Open(*s, &info); })) {
        c->Abandon();
        return Fail(XBMP_ERR_EXCEPTION);
    }
    if (status != JxrStatus::Ok)
        return Fail(CodeOf(status));
    const LayoutFacts facts = FactsOf(info.format);
    r.width = info.width;
    r.height = info.height;
    r.naturalBitsPerPixel = facts.naturalBitsPerPixel;
    r.sourceFormat = facts.sourceFormat;
    r.convertsDepth = true;
    r.canDecodeScaled = true;
    if (facts.hdr) {
        r.colorPrimaries = kHdrPrimaries;
        r.highPrecisionSource = true;
    }
    // An orientation of 0 leaves whatever orientation the request already holds.
    if (info.orientation != 0)
        r.orientation = info.orientation;
    return true;
}

// The stream and padding arguments are unused, because the codec reads through the source record
// kept since Open.
bool XLibJxr::Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                     int bytesPerPixel)
{
    JxrCodec* c = codec.get();
    if (!c->IsOpen())
        return Fail(XBMP_ERR_INVALID_SIZE);
    JxrStatus status = JxrStatus::Decode;
    // tw and th receive the size actually decoded, which at a reduced scale is smaller than the
    // request's width and height.
    int tw = 0, th = 0;
    const int scale = r.scaleDenominator, depth = r.bitsPerPixel;
    if (RunTrappingAccessFaults([&]() noexcept {
            status = c->Decode(scale, pixels, stride, bytesPerPixel, depth, &tw, &th);
        })) {
        c->Abandon();
        return Fail(XBMP_ERR_EXCEPTION);
    }
    if (status != JxrStatus::Ok)
        return Fail(XBMP_ERR_DECODE);
    // Only Open sets highPrecisionSource, and only for HDR layouts, so 8-bit layouts skip tone
    // mapping.
    if (r.highPrecisionSource)
        ToneMapHdrRows(tw, th, pixels, stride, r.bitsPerPixel, r.peakNits);
    // The buffer holds the decoded (possibly reduced) size, not the image's.
    if (bytesPerPixel == 4 && r.dropAlpha)
        SetAlphaOpaque(tw, th, pixels, stride, bytesPerPixel);
    return true;
}

// Runs through the free JxrEncode with a local sink and uses no member codec, so a trapped access
// fault leaves nothing to abandon.
bool XLibJxr::Encode(const XBitmap* bitmap, XWriteStream* stream, const XBitmapEncodeOptions* options)
{
    // Clearing the error first keeps a successful encode from reporting a code left by an earlier
    // call.
    error = {};
    if (!bitmap || !stream || !options)
        return Fail(XSTREAM_ERR_INVALID_ARG);
    const int bpp = bitmap->bitsPerPixel;
    if (bpp != 32 && bpp != 64 && bpp != 128)
        return Fail(XBMP_ERR_PIXEL_FORMAT);
    WriteSink sink(*stream);
    JxrStatus status = JxrStatus::Encode;
    const uint8_t quality = options->jxrQuality;
    if (RunTrappingAccessFaults([&]() noexcept {
            status = JxrEncode(sink, bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride, bpp,
                               quality);
        }))
        return Fail(XBMP_ERR_EXCEPTION);
    if (status != JxrStatus::Ok)
        return Fail(CodeOf(status));
    return true;
}
