// The image loading pipeline.
#include "image/load.h"

#include <lcms2.h>

#include <algorithm>
#include <new>

#include "common/buffer.h"
#include "common/stream.h"
#include "common/xbase.h"
#include "image/exif.h"
#include "image/imagetype.h"
#include "image/xlibavif.h"
#include "image/xlibjpeg.h"
#include "image/xlibjxr.h"
#include "image/xlibpng.h"
#include "image/xlibpsd.h"
#include "image/xlibsvg.h"
#include "image/xlibwebp.h"

namespace {

// Reductions the pipeline chooses from.
constexpr int kMaxJpegScale = 8;
// The minimum-size search may step to 1/16, but the result is then clamped to kMaxScale.
constexpr int kMaxMinSizeScale = 16;
constexpr int kMaxScale = 8;
// A preview is taken of images at least this large on both sides, at 1/kPreviewScale.
constexpr int kPreviewMinSide = 2048;
constexpr int kPreviewScale = 8;
// Fewer bytes than this at the start of a stream are not examined.
constexpr DWORD kMinDetectBytes = 17;

// Records the pair on the bitmap and returns false, so that callers can write `return Fail(...)`.
bool Fail(XBitmap* bitmap, uint32_t code, uint32_t detail = 0)
{
    bitmap->errorCode = code;
    bitmap->errorDetail = detail;
    return false;
}

bool FailWithDecoder(XBitmap* bitmap, XBitmapDecoder& decoder)
{
    XBitmapError e;
    decoder.GetError(&e);
    return Fail(bitmap, e.code, e.detail);
}

// Rounds up for a >= 0 and b > 0; for example CeilDiv(1001, 2) is 501.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Runs a pipeline step; the allocation and string failures that escape it become
// XBMP_ERR_TOO_LARGE on the bitmap.
template <class F>
bool Guarded(XBitmap* bitmap, F&& step)
{
    // Only std::bad_alloc and XException are turned into XBMP_ERR_TOO_LARGE; any other exception
    // leaves the step uncaught.
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return Fail(bitmap, XBMP_ERR_TOO_LARGE);
    } catch (const XException&) {
        return Fail(bitmap, XBMP_ERR_TOO_LARGE);
    }
}

bool OpenDecoderImpl(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& r)
{
    // The bitmap is emptied first, so a failed open leaves no earlier pixels behind. A request
    // that already holds a decoder has served a load and is refused.
    bitmap->Destroy();
    if (r.decoder)
        return Fail(bitmap, XBMP_ERR_INVALID_STATE);

    // The sample is zero-filled, so any bytes that detection looks at beyond those read are zero.
    uint8_t sample[XIMAGE_DETECT_SAMPLE_SIZE] = {};
    const int64_t position = stream.GetPosition();
    DWORD got = 0;
    XImageType type = XIMAGE_TYPE_UNKNOWN;
    // A failed read marks the type as READ_FAILED. Fewer than kMinDetectBytes leave it UNKNOWN,
    // and the stream is not rewound in that case.
    if (!stream.Read(sample, XIMAGE_DETECT_SAMPLE_SIZE, &got)) {
        type = XIMAGE_TYPE_READ_FAILED;
    } else if (got >= kMinDetectBytes) {
        stream.Seek(position);
        // Detection always gets at least XIMAGE_DETECT_MIN_SAMPLE bytes; when the read was
        // shorter, the tail is the zero padding.
        const int count = std::max(int(got), XIMAGE_DETECT_MIN_SAMPLE);
        type = DetectImageType(sample, count, r.fileName.GetString());
    }
    r.imageType = type;
    r.streamSize = stream.GetSize();
    // GetSize is the whole stream's size, so a zero size is reported as an empty stream rather
    // than an unknown format.
    if (type == XIMAGE_TYPE_UNKNOWN)
        return Fail(bitmap, r.streamSize != 0 ? XBMP_ERR_UNKNOWN_FORMAT : XBMP_ERR_EMPTY_STREAM);
    if (type == XIMAGE_TYPE_READ_FAILED)
        return Fail(bitmap, XSTREAM_ERR_READ, stream.GetLastError());
    r.sourceFormat = 0;
    r.openedFileName = r.fileName;

    if (!HasImageDecoder(type))
        return Fail(bitmap, XBMP_ERR_UNSUPPORTED_FORMAT);
    std::shared_ptr<XBitmapDecoder> decoder = CreateImageDecoder(type);
    if (!decoder)
        return Fail(bitmap, XBMP_ERR_INVALID_SIZE);
    // The decoder is stored before Open, so on failure the request still owns it, and its
    // destructor or ResetDecodeState closes it.
    r.decoder = decoder;
    if (!decoder->Open(stream, r))
        return FailWithDecoder(bitmap, *decoder);
    // This is asked only after Open, because only the header tells the decoder whether a CMYK
    // profile will be needed.
    if (decoder->NeedsCmykProfile(r))
        r.FetchCmykProfile();
    // Kept apart from width and height, which callers may change after Open.
    r.openedWidth = r.width;
    r.openedHeight = r.height;
    return true;
}

// Decodes at natural depth into a separate bitmap and copies it into the target, which has the
// wanted depth: 32 onto 24 bits composites by alpha over black, 24 onto 32 sets alpha 255.
bool DecodeThroughIntermediate(XBitmap* target, XReadStream& stream, XBitmapLoadInfo& r, int tw,
                               int th)
{
    XBitmap temp;
    if (!temp.Create(tw, th, r.naturalBitsPerPixel))
        return Fail(target, temp.errorCode, temp.errorDetail);
    if (!r.decoder->Decode(stream, r, temp.pixels, temp.stride, temp.rowPadding, temp.bytesPerPixel))
        return FailWithDecoder(target, *r.decoder);
    // The copy leaves fully transparent pixels alone: the target must not show whatever its
    // memory held before.
    target->Fill(0);
    if (!XBitmap::Draw(&temp, target, 0, 0, 0, 0, -1, -1, false))
        return Fail(target, XBMP_ERR_PIXEL_FORMAT);
    r.depthConverted = true;
    temp.Destroy();
    return true;
}

bool DecodeImageImpl(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& r)
{
    if (!r.decoder)
        return Fail(bitmap, XBMP_ERR_NOT_OPENED);
    XBitmapDecoder& decoder = *r.decoder;
    // The sizes are widened to 64 bits so that the rounding and the limit comparisons cannot
    // overflow.
    const int64_t w = r.width, h = r.height;
    int64_t s = r.scaleDenominator;
    const bool sized = r.requestedWidth > 0 && r.requestedHeight > 0;
    const bool direct = sized && decoder.CanDecodeToSize(r);

    if (r.naturalBitsPerPixel == 0)
        return Fail(bitmap, XBMP_ERR_UNSUPPORTED_BPP);
    const XImageType t = r.imageType;
    // A decoder of any other type that reports scaled decoding is refused instead of being trusted
    // to scale.
    if (r.canDecodeScaled && t != XIMAGE_TYPE_JPEG && t != XIMAGE_TYPE_JXR && t != XIMAGE_TYPE_WEBP &&
        t != XIMAGE_TYPE_CSF)
        return Fail(bitmap, XBMP_ERR_INVALID_SIZE);
    // The limits apply to the source size, before any reduction.
    if (w > r.maxWidth || h > r.maxHeight)
        return Fail(bitmap, XBMP_ERR_EXCEEDS_LIMIT);

    // The reduction, when the decoder can decode scaled and the caller left it open.
    if (r.canDecodeScaled && s == 0) {
        bool chosen = false;
        // JPEG with a requested size takes the largest power of two up to 8 that still covers the
        // request. For example, 4000x3000 with a request of 800x600: 1/2 gives 2000x1500, 1/4
        // gives 1000x750, 1/8 gives 500x375 and stops, so s is 4.
        if (t == XIMAGE_TYPE_JPEG && sized) {
            s = 1;
            for (int64_t d = 2; d <= kMaxJpegScale; d *= 2) {
                if (CeilDiv(w, d) < r.requestedWidth || CeilDiv(h, d) < r.requestedHeight)
                    break;
                s = d;
            }
            chosen = true;
        } else if (r.minScaledWidth != 0 || r.minScaledHeight != 0) {
            s = 1;
            for (int64_t d = 2; d <= kMaxMinSizeScale; d *= 2)
                if ((r.minScaledWidth > 0 && w / d >= r.minScaledWidth) ||
                    (r.minScaledHeight > 0 && h / d >= r.minScaledHeight))
                    s = d;
            s = std::min<int64_t>(s, kMaxScale);
            chosen = true;
        }
        // When nothing was chosen, s stays 0 and the decode is at full size, unless the preview
        // branch applies.
        if (chosen)
            r.scaleDenominator = int32_t(s);
    }

    // The target size.
    int64_t tw = w, th = h;
    // A size the decoder can hit exactly wins over any reduction, but it must itself fit the
    // limits.
    if (direct) {
        if (r.requestedWidth > r.maxWidth || r.requestedHeight > r.maxHeight)
            return Fail(bitmap, XBMP_ERR_EXCEEDS_LIMIT);
        tw = r.requestedWidth;
        th = r.requestedHeight;
        r.appliedScale = 0;
    } else if (s != 0 && r.canDecodeScaled) {
        tw = CeilDiv(w, s);
        th = CeilDiv(h, s);
        r.appliedScale = int32_t(s);
    } else if (r.allowPreview && r.previewAvailable) {
        if (w >= kPreviewMinSide && h >= kPreviewMinSide) {
            tw = w / kPreviewScale;
            th = h / kPreviewScale;
            r.previewUsed = true;
        }
    } else {
        r.appliedScale = 0;
    }
    // The 64-bit sizes are saturated into the int range that the allocator takes.
    const int targetWidth = ClampToInt(tw), targetHeight = ClampToInt(th);

    // The depth, and the decode.
    const int b = r.bitsPerPixel;
    bitmap->Destroy();
    // An explicit 24 or 32 bits that differs from the natural depth, from a decoder that cannot
    // convert, is decoded at natural depth into a temporary bitmap and then drawn into the target.
    // Other depths, 64 and 128 among them, go straight to the decoder.
    if ((b == 24 || b == 32) && !r.convertsDepth && b != r.naturalBitsPerPixel) {
        if (!XBitmap::Allocate(bitmap, targetWidth, targetHeight, b, r))
            return false;
        r.outputBitsPerPixel = b;
        if (!DecodeThroughIntermediate(bitmap, stream, r, targetWidth, targetHeight))
            return false;
    } else {
        // A request of 0 bits means the natural depth.
        const int depth = b != 0 ? b : r.naturalBitsPerPixel;
        if (!XBitmap::Allocate(bitmap, targetWidth, targetHeight, depth, r))
            return false;
        r.outputBitsPerPixel = depth;
        if (!decoder.Decode(stream, r, bitmap->pixels, bitmap->stride, bitmap->rowPadding,
                            bitmap->bytesPerPixel)) {
            XBitmapError e;
            decoder.GetError(&e);
            // The intermediate route is a fallback only for a non-natural depth that the decoder
            // rejected as a pixel format; every other error ends the load.
            if (depth == r.naturalBitsPerPixel || e.code != XBMP_ERR_PIXEL_FORMAT)
                return Fail(bitmap, e.code, e.detail);
            if (!DecodeThroughIntermediate(bitmap, stream, r, targetWidth, targetHeight))
                return false;
        }
    }
    // After this, a further Decode would need a new Open.
    decoder.Close();

    // Untagged images go to the target profile; tagged ones were converted by their decoder.
    const bool tagged = r.embeddedProfile && r.embeddedProfile->size > 0;
    // Only mode 2 is applied here, and only to 8-bit BGR or BGRA; ColorManage's result does not
    // change the load's result.
    if (r.colorManagement == 2 && !r.targetProfile.empty() && !r.colorManaged && !tagged &&
        (bitmap->bitsPerPixel == 24 || bitmap->bitsPerPixel == 32)) {
        const uint32_t format = bitmap->bitsPerPixel == 24 ? TYPE_BGR_8 : TYPE_BGRA_8;
        r.ColorManage(bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride, format, format);
    }

    // Only an exact-size decode or a reduction of more than 1 marks the result as resized; a
    // preview does not set these fields.
    if (direct || (s > 1 && r.canDecodeScaled)) {
        r.resized = true;
        r.decodedWidth = targetWidth;
        r.decodedHeight = targetHeight;
    }
    return true;
}

bool DecodeOpenedImpl(XBitmap* bitmap, XReadStream& stream, int64_t position, XBitmapLoadInfo& r)
{
    // The main image's size is saved because the nested load overwrites width and height.
    const int32_t mainWidth = r.width, mainHeight = r.height;
    if (r.preferEmbeddedImage && r.exif && r.exif->HasThumbnail()) {
        // The option is cleared before the nested load, so that neither it nor the fallback looks
        // for an embedded image again.
        r.preferEmbeddedImage = false;
        const int32_t size = r.exif->GetThumbnailSize();
        const uint8_t* data = r.exif->GetThumbnailData();
        // The thumbnail bytes live in this IExif, so holding it keeps data valid even if the
        // nested load replaces r.exif.
        std::shared_ptr<IExif> keep = r.exif;   // the bytes live in it
        r.ResetDecodeState();
        // On success, the decoded fields describe the thumbnail while width and height report the
        // main image again.
        if (data && size > 0 && XBitmapLoader::LoadFromMemory(bitmap, data, size, r)) {
            r.decodedWidth = r.width;
            r.decodedHeight = r.height;
            r.resized = true;
            r.width = mainWidth;
            r.height = mainHeight;
            return true;
        }
        // Fallback path: the request is reset first, because OpenDecoder refuses a request that
        // already holds a decoder; the stream is rewound to where the main image began.
        stream.Seek(position);
        r.ResetDecodeState();
        if (!XBitmapLoader::OpenDecoder(bitmap, stream, r))
            return false;
        return XBitmapLoader::DecodeImage(bitmap, stream, r);
    }
    return XBitmapLoader::DecodeImage(bitmap, stream, r);
}

}  // namespace

bool XBitmapLoader::OpenDecoder(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request)
{
    return Guarded(bitmap, [&] { return OpenDecoderImpl(bitmap, stream, request); });
}

bool XBitmapLoader::DecodeImage(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request)
{
    return Guarded(bitmap, [&] { return DecodeImageImpl(bitmap, stream, request); });
}

bool XBitmapLoader::DecodeOpened(XBitmap* bitmap, XReadStream& stream, int64_t position,
                                 XBitmapLoadInfo& request)
{
    return Guarded(bitmap, [&] { return DecodeOpenedImpl(bitmap, stream, position, request); });
}

bool XBitmapLoader::Load(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request)
{
    // The position is taken before the header is read, so that DecodeOpened can rewind here when
    // the embedded image fails.
    const int64_t position = stream.GetPosition();
    if (!OpenDecoder(bitmap, stream, request))
        return false;
    return DecodeOpened(bitmap, stream, position, request);
}

bool XBitmapLoader::LoadFromMemory(XBitmap* bitmap, const void* data, int64_t size,
                                   XBitmapLoadInfo& request)
{
    // An empty block is an empty stream, also when it has no address.
    static const uint8_t kNothing = 0;
    XMemoryReadStream stream;
    stream.Attach(data || size != 0 ? data : &kNothing, size);
    if (!OpenDecoder(bitmap, stream, request))
        return false;
    return DecodeOpened(bitmap, stream, 0, request);
}

bool LoadBitmapFromBuffer(const std::vector<uint8_t>& bytes, XBitmap* bitmap, int svgWidth,
                          int svgHeight)
{
    // The request's construction is guarded too, not only the load.
    return Guarded(bitmap, [&] {
        XBitmapLoadInfo request;
        request.svgWidth = svgWidth;
        request.svgHeight = svgHeight;
        return XBitmapLoader::LoadFromMemory(bitmap, bytes.data(), int64_t(bytes.size()), request);
    });
}

bool HasImageDecoder(XImageType type)
{
    // This must list the same types that CreateImageDecoder builds; OpenDecoderImpl checks it
    // before creating a decoder.
    return type == XIMAGE_TYPE_PNG || type == XIMAGE_TYPE_JPEG || type == XIMAGE_TYPE_JXR ||
           type == XIMAGE_TYPE_WEBP || type == XIMAGE_TYPE_SVG || type == XIMAGE_TYPE_AVIF ||
           type == XIMAGE_TYPE_PSD;
}

std::shared_ptr<XBitmapDecoder> CreateImageDecoder(XImageType type)
{
    // An allocation failure becomes null, which OpenDecoderImpl reports as XBMP_ERR_INVALID_SIZE.
    try {
        switch (type) {
        case XIMAGE_TYPE_JPEG:
            return std::make_shared<XLibJpeg>();
        case XIMAGE_TYPE_PNG:
            return std::make_shared<XLibPng>();
        case XIMAGE_TYPE_AVIF:
            return CreateAvifDecoder();
        case XIMAGE_TYPE_PSD:
            return std::make_shared<XLibPsd>();
        case XIMAGE_TYPE_JXR:
            return std::make_shared<XLibJxr>();
        case XIMAGE_TYPE_WEBP:
            return std::make_shared<XLibWebP>();
        case XIMAGE_TYPE_SVG:
            return std::make_shared<XLibLunaSvg>();
        default:
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
