// The WebP adapter.
#include "image/xlibwebp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/buffer.h"
#include "common/stream.h"
#include "image/errors.h"
#include "image/exif.h"

namespace {

// WebPGetFeatures' bitstream formats.
constexpr int kFormatMixed = 0;
// WebPGetFeatures reports the bitstream format with these codes. SourceFormatOf reads them to pick
// a source-format code, and Decode and DecodePayload read them to recognise mixed files.
constexpr int kFormatLossy = 1;
constexpr int kFormatLossless = 2;
// Source-format codes: lossy 55 (+1 with alpha), lossless 8 (+1), mixed/animated 10 (+1).
constexpr int32_t kSourceLossy = 55;
constexpr int32_t kSourceLossless = 8;
constexpr int32_t kSourceAnimated = 10;
// The demultiplexer's feature flags.
constexpr uint32_t kFlagAnimation = 0x02;
constexpr uint32_t kFlagExif = 0x08;
constexpr uint32_t kFlagAlpha = 0x10;
constexpr uint32_t kFlagIcc = 0x20;
// "Exif" 00 00 in front of the TIFF data of a stored EXIF block.
constexpr size_t kExifHeader = 6;

// Maps a bitstream format and its alpha to the request's source-format code. For example, lossless
// with alpha gives 8 + 1 = 9, and an unknown format gives 0 whatever the alpha.
int32_t SourceFormatOf(int format, bool alpha)
{
    const int32_t a = alpha ? 1 : 0;
    switch (format) {
    case kFormatLossy: return kSourceLossy + a;
    case kFormatLossless: return kSourceLossless + a;
    case kFormatMixed: return kSourceAnimated + a;
    default: return 0;
    }
}

int CeilDiv(int a, int b)
{
    // Divides and rounds up, with the sum held in 64 bits so that an `a` near INT_MAX cannot
    // overflow. CeilDiv(750, 4) = (750 + 3) / 4 = 188. Decode calls it only with denominators
    // above 1.
    return int((int64_t(a) + b - 1) / b);
}

}  // namespace

XLibWebP::~XLibWebP()
{
    Close();
}

// Records the code with a zero detail and returns false, so each error path can end in one `return
// Fail(...)`.
bool XLibWebP::Fail(uint32_t code)
{
    error.code = code;
    error.detail = 0;
    return false;
}

XBitmapError* XLibWebP::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

void XLibWebP::Close()
{
    // The demultiplexer reads from `file`, so it is deleted before the bytes it points into are
    // freed.
    if (demux)
        WebPDemuxDelete(demux);
    demux = nullptr;
    free(file);
    file = nullptr;
    fileSize = 0;
    delete config;
    config = nullptr;
}

bool XLibWebP::Open(XReadStream& stream, XBitmapLoadInfo& r)
{
    // Closing first means a second Open on the same adapter releases the previous file,
    // demultiplexer and configuration.
    Close();
    error = {};
    const int64_t n = stream.GetSize();
    if (n < 1)
        return Fail(XBMP_ERR_CORRUPT);
    // Files above 0x7FFFFFFF bytes are refused as too large, even where size_t could hold them.
    if (uint64_t(n) > SIZE_MAX || n > 0x7FFFFFFF)
        return Fail(XBMP_ERR_TOO_LARGE);
    file = static_cast<uint8_t*>(malloc(size_t(n)));
    if (!file)
        return Fail(XBMP_ERR_TOO_LARGE);
    fileSize = size_t(n);
    if (!XReadStream::ReadExact(stream, file, n))
        return Fail(XBMP_ERR_DECODE);

    config = new (std::nothrow) WebPDecoderConfig;
    if (!config || !WebPInitDecoderConfig(config))
        return Fail(XBMP_ERR_TOO_LARGE);
    config->options.use_threads = 1;
    // This fills config->input. Decode later reads the format from it, and DecodePayload
    // overwrites it for each payload.
    if (WebPGetFeatures(file, fileSize, &config->input) != VP8_STATUS_OK)
        return Fail(XBMP_ERR_DECODE);

    WebPData data{file, fileSize};
    // A null result is allowed. ReadMetadata then adds nothing, and Decode treats the whole file
    // as one bitstream.
    demux = WebPDemux(&data);

    const WebPBitstreamFeatures& f = config->input;
    r.width = f.width;
    r.height = f.height;
    r.convertsDepth = true;
    r.canDecodeScaled = true;
    r.naturalBitsPerPixel = f.has_alpha ? 32 : 24;
    r.sourceFormat = SourceFormatOf(f.format, f.has_alpha != 0);
    ReadMetadata(r);
    return true;
}

void XLibWebP::ReadMetadata(XBitmapLoadInfo& r)
{
    if (!demux)
        return;
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    // Either the animation flag or more than one frame marks the request animated.
    if ((flags & kFlagAnimation) || WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT) > 1)
        r.animated = true;
    if (flags & kFlagAlpha)
        r.hasAlpha = true;
    if (!r.readExif && !r.keepRawExif && !r.readIccProfile)
        return;
    WebPChunkIterator it;
    // Chunk number 1 is the first chunk of that name. Each iterator that is found is released once
    // its bytes have been handed on.
    if ((flags & kFlagExif) && (r.readExif || r.keepRawExif) && WebPDemuxGetChunk(demux, "EXIF", 1, &it)) {
        StoreExif(r, it.chunk.bytes, it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
    if ((flags & kFlagIcc) && r.readIccProfile && WebPDemuxGetChunk(demux, "ICCP", 1, &it)) {
        r.embeddedProfile = MakeSharedXBuffer(it.chunk.bytes, int64_t(it.chunk.size));
        WebPDemuxReleaseChunkIterator(&it);
    }
}

void XLibWebP::StoreExif(XBitmapLoadInfo& r, const uint8_t* payload, size_t size)
{
    // A payload under 4 bytes, or one that already begins with "Exif", is not stored. What remains
    // must start with a TIFF byte-order mark.
    if (!payload || size < 4 || memcmp(payload, "Exif", 4) == 0)
        return;
    if (memcmp(payload, "MM", 2) != 0 && memcmp(payload, "II", 2) != 0)
        return;
    auto block = std::make_shared<XByteVector>();
    // Reserving size + 6 lets the prefix and the payload fit one allocation. The parser and
    // rawExif then see the same prefixed block.
    block->reserve(size + kExifHeader);
    block->insert(block->end(), {'E', 'x', 'i', 'f', 0, 0});
    block->insert(block->end(), payload, payload + size);
    if (r.readExif) {
        std::shared_ptr<IExif> exif = MakeSharedXExif();
        if (!exif || !exif->Parse(block->data(), block->size()))
            return;
        r.exif = exif;
    }
    if (r.keepRawExif)
        r.rawExif = block;
}

bool XLibWebP::Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                      int bytesPerPixel)
{
    const uint8_t* payload = file;
    size_t payloadSize = fileSize;
    WebPIterator frame;
    bool haveFrame = false;
    // With a demultiplexer only the first frame's bitstream is decoded; without one the whole file
    // is the payload.
    if (demux) {
        if (WebPDemuxGetI(demux, WEBP_FF_FRAME_COUNT) < 1 || !WebPDemuxGetFrame(demux, 1, &frame))
            return Fail(XBMP_ERR_PARSE);
        haveFrame = true;
        payload = frame.fragment.bytes;
        payloadSize = frame.fragment.size;
        if (!payload || payloadSize == 0) {
            WebPDemuxReleaseIterator(&frame);
            return Fail(XBMP_ERR_PARSE);
        }
    }
    // The guard releases the frame iterator, when one was taken, on every later return. The two
    // returns above release it themselves because they come before the guard exists.
    struct Release {
        WebPIterator* it;
        ~Release() { if (it) WebPDemuxReleaseIterator(it); }
    } release{haveFrame ? &frame : nullptr};

    if (!config)
        return Fail(XBMP_ERR_NOT_OPENED);
    if (r.width <= 0 || r.height <= 0 || r.scaleDenominator < 0)
        return Fail(XBMP_ERR_INVALID_OUTPUT);

    // A denominator of 0 or 1 decodes at full size. Above 1, both sides round up: a 1000 x 750
    // request with denominator 4 decodes into 250 x 188.
    scaling = r.scaleDenominator > 1;
    int tw = r.width, th = r.height;
    if (scaling) {
        scaledWidth = tw = CeilDiv(r.width, r.scaleDenominator);
        scaledHeight = th = CeilDiv(r.height, r.scaleDenominator);
    }
    // The first frame of an animated file may cover only part of the canvas: the rest is
    // transparent black, not whatever the allocation held.
    if (config->input.format == kFormatMixed && pixels && stride > 0 &&
        (bytesPerPixel == 3 || bytesPerPixel == 4) && int64_t(stride) >= int64_t(tw) * bytesPerPixel)
        for (int y = 0; y < th; ++y)
            memset(pixels + int64_t(y) * stride, 0, size_t(tw) * size_t(bytesPerPixel));

    // Passing the request's sourceFormat lets an animated file report its first frame's format.
    if (!DecodePayload(tw, th, pixels, stride, bytesPerPixel, payload, payloadSize, &r.sourceFormat))
        return false;
    if (bytesPerPixel == 4 && r.dropAlpha)
        SetAlphaOpaque(tw, th, pixels, stride, bytesPerPixel);
    // The colour transform runs in place, with the same lcms2 layout for input and output.
    const uint32_t format = bytesPerPixel == 3 ? TYPE_BGR_8 : TYPE_BGRA_8;
    r.ColorManage(pixels, tw, th, stride, format, format);
    return true;
}

bool XLibWebP::DecodePayload(int targetWidth, int targetHeight, uint8_t* pixels, int stride,
                             int bytesPerPixel, const uint8_t* payload, size_t size,
                             int32_t* sourceFormat)
{
    if (!config)
        return Fail(XBMP_ERR_NOT_OPENED);
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return Fail(XBMP_ERR_PIXEL_FORMAT);
    // The opened format is saved before WebPGetFeatures replaces config->input with this payload's
    // features. For an animated file those are the first frame's features.
    const int openedFormat = config->input.format;
    if (!payload || WebPGetFeatures(payload, size, &config->input) != VP8_STATUS_OK)
        return Fail(XBMP_ERR_DECODE);

    // The decoded size is either the scaled size or the payload's own size. It may be smaller than
    // the buffer, as with a frame smaller than the canvas, but never larger.
    const int dw = scaling ? scaledWidth : config->input.width;
    const int dh = scaling ? scaledHeight : config->input.height;
    if (!pixels || dw < 1 || dh < 1 || targetWidth < dw || targetHeight < dh || stride < 1 ||
        int64_t(stride) < int64_t(bytesPerPixel) * dw)
        return Fail(XBMP_ERR_INVALID_OUTPUT);

    config->options.use_scaling = scaling ? 1 : 0;
    config->options.scaled_width = scaling ? scaledWidth : 0;
    config->options.scaled_height = scaling ? scaledHeight : 0;
    WebPDecBuffer& out = config->output;
    out.colorspace = bytesPerPixel == 3 ? MODE_BGR : MODE_BGRA;
    out.is_external_memory = 1;
    out.u.RGBA.rgba = pixels;
    out.u.RGBA.stride = stride;
    // libwebp is told the buffer holds stride x dh bytes, which is exactly the rows the decoded
    // picture needs.
    out.u.RGBA.size = size_t(stride) * size_t(dh);
    const VP8StatusCode status = WebPDecode(payload, size, config);
    // NOT_ENOUGH_DATA sends a truncated file through the incremental decoder. That decoder reuses
    // config's output buffer and options.
    if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
        // A truncated file: keep the rows that decode, clear the rest.
        WebPIDecoder* idec = WebPIDecode(nullptr, 0, config);   // same output and options
        if (!idec)
            return Fail(XBMP_ERR_DECODE);
        const VP8StatusCode s = WebPIUpdate(idec, payload, size);
        int lastRow = 0;
        // The loop below clears from lastRow onward, treating it as the first row not decoded.
        // With dh = 100 and lastRow = 60, rows 60 to 99 become zero.
        WebPIDecGetRGB(idec, &lastRow, nullptr, nullptr, nullptr);
        WebPIDelete(idec);
        // SUSPENDED means the decoder stopped for lack of data, which is what a truncated file
        // gives. Having no decoded row, or a count beyond dh, fails.
        if ((s != VP8_STATUS_OK && s != VP8_STATUS_SUSPENDED) || lastRow < 1 || lastRow > dh)
            return Fail(XBMP_ERR_DECODE);
        for (int y = lastRow; y < dh; ++y)
            memset(pixels + int64_t(y) * stride, 0, size_t(bytesPerPixel) * size_t(dw));
    } else if (status != VP8_STATUS_OK) {
        return Fail(XBMP_ERR_DECODE);
    }

    // Only a file opened as mixed has its source format replaced, using the first frame's lossy or
    // lossless code. A frame of any other format gives 0.
    if (openedFormat == kFormatMixed && sourceFormat) {
        const int f = config->input.format;
        *sourceFormat = f == kFormatLossy || f == kFormatLossless
                            ? SourceFormatOf(f, config->input.has_alpha != 0) : 0;
    }
    return true;
}
