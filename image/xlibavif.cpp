/*
 * Adapts an AVIF decoder module, loaded through the framework, to the library's bitmap decoder.
 * Open creates a module decoder, hands it an I/O record that reads the caller's stream, parses the
 * header and fills the load request with size, format, colour and metadata. Decode then takes the
 * next image from the module. Eight-bit images bound for 4-byte pixels use the module's own
 * YUV-to-BGRA conversion; deeper images or 8- and 16-byte outputs go through ConvertAvifImage,
 * which maps YUV through an HDR transform in bands of rows on several threads. Open must come
 * before Decode, and the decoder is destroyed before the module is released.
 */
#include "image/xlibavif.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "common/buffer.h"
#include "common/stream.h"
#include "image/bitmap.h"
#include "image/errors.h"
#include "image/framework.h"
#include "image/hdr_transform.h"

// Checked at compile time: the module header and the framework must agree on the interface
// version.
static_assert(AVIF_MODULE_INTERFACE_VERSION == XFRAMEWORK_MODULE_INTERFACE_VERSION,
              "the framework hands the module the version it speaks");

namespace {

// libavif's result codes that the I/O callbacks return.
constexpr avifResult kIoOk = AVIF_RESULT_OK;
// Returned when a buffer cannot be grown or the stream delivers fewer bytes than asked.
constexpr avifResult kIoFailed = AVIF_RESULT_UNKNOWN_ERROR;
// Returned for read flags the adapter does not serve, an unknown stream size, an offset past the
// end or a seek that misses.
constexpr avifResult kIoError = AVIF_RESULT_IO_ERROR;
// The module's YUV-to-RGB and the deep conversion use at most this many threads (and never
// more than half the processors).
constexpr int kMaxConvertThreads = 4;

// The I/O record handed to the module: libavif's avifIO first, then the adapter's fields. The
// module owns it after SetIO and frees it through io.destroy, which runs on this side.
struct AvifStreamIO {
    // Kept as the first member so that the avifIO pointer the module passes back can be cast to
    // the whole record.
    avifIO io;
    XReadStream* stream;
    // Only ever grown, never shrunk, so one allocation serves every later read of the same size or
    // smaller.
    XBuffer scratch;   // the bytes of the last read; valid until the next one
};

// Serves size bytes at offset from the stream into the scratch buffer.
avifResult AvifStreamRead(avifIO* io, uint32_t readFlags, uint64_t offset, size_t size, avifROData* out)
{
    out->data = nullptr;
    out->size = 0;
    auto* self = reinterpret_cast<AvifStreamIO*>(io);
    XReadStream& stream = *self->stream;
    const int64_t n = stream.GetSize();
    if (readFlags != 0 || n < 0 || offset > uint64_t(n))
        return kIoError;
    // A read at exactly the end, or of zero bytes, succeeds with no data.
    if (offset == uint64_t(n) || size == 0)
        return kIoOk;
    // Seeks only when the stream is not already at the offset, so sequential reads need no seek.
    if (stream.GetPosition() != int64_t(offset) && stream.Seek(int64_t(offset)) != int64_t(offset))
        return kIoError;
    // A read that runs past the end is served short: with 100 bytes in the stream, offset 90 and
    // size 20 give 10 bytes.
    const int64_t m = int64_t(std::min<uint64_t>(uint64_t(n) - offset, size));
    if (self->scratch.capacity < m && !self->scratch.Alloc(m))
        return kIoFailed;
    if (!XReadStream::ReadExact(stream, self->scratch.data, m))
        return kIoFailed;
    out->data = self->scratch.data;
    out->size = size_t(m);
    return kIoOk;
}

void AvifStreamDestroy(avifIO* io)
{
    // Runs when the module is done with the record; this also frees its scratch buffer.
    delete reinterpret_cast<AvifStreamIO*>(io);
}

int ConvertThreads()
{
    // Half the configured processors, from 1 to 4: 2 processors give 1 thread, 6 give 3, 16 give
    // 4.
    return std::clamp(XFrameworkConfig::Get().processorCount / 2, 1, kMaxConvertThreads);
}

// The source-format code of a YUV layout, with or without alpha; 0 for others.
int32_t SourceFormatOf(avifPixelFormat format, bool alpha)
{
    switch (format) {
    case AVIF_PIXEL_FORMAT_YUV444: return alpha ? 42 : XSOURCE_FORMAT_YCBCR_444;
    case AVIF_PIXEL_FORMAT_YUV422: return alpha ? 43 : XSOURCE_FORMAT_YCBCR_422;
    case AVIF_PIXEL_FORMAT_YUV420: return alpha ? 44 : XSOURCE_FORMAT_YCBCR_420;
    case AVIF_PIXEL_FORMAT_YUV400: return alpha ? 45 : 41;
    default: return 0;
    }
}

// The request's primaries code of the image's CICP primaries; 0 for others.
int32_t ColorPrimariesOf(avifColorPrimaries p)
{
    switch (p) {
    case AVIF_COLOR_PRIMARIES_BT709: return 2;
    case AVIF_COLOR_PRIMARIES_BT2020: return 5;
    case AVIF_COLOR_PRIMARIES_SMPTE432: return 7;
    default: return 0;
    }
}

// The EXIF orientation of a counter-clockwise rotation by quarter turns; 0 for none.
int32_t OrientationOf(uint8_t quarterTurns)
{
    switch (quarterTurns) {
    case 1: return 8;
    case 2: return 3;
    case 3: return 6;
    default: return 0;
    }
}

// --- the deep conversion -------------------------------------------------------------------

// Linear light in [0, 1] to an sRGB byte: 0 up to 0, 255 from 1 up, v * 255 * 12.92 + 0.5 up
// to 0.0031308, else (1.055 v^(1/2.4) - 0.055) * 255 + 0.5, truncated.
uint8_t SrgbByteByFormula(float v)
{
    if (!(v > 0))
        return 0;
    if (v <= 0.0031308f)
        return uint8_t(int(v * 255 * 12.92f + 0.5f));
    if (v >= 1)
        return 255;
    // Curved segment: v = 0.5 gives (1.055 * 0.7492 - 0.055) * 255 + 0.5 = 188.0, so byte 188.
    return uint8_t(int((1.055f * std::pow(v, 1 / 2.4f) - 0.055f) * 255 + 0.5f));
}

// The same by a search of the 255 smallest inputs that give each byte from 1 up (found once by
// bisection over the float values): the formula's pow per channel was most of the 4-byte
// output's time.
class SrgbByteTable {
public:
    SrgbByteTable()
    {
        for (int k = 1; k <= 255; ++k) {
            // The floats of [0, 1] are ordered like their bits.
            uint32_t lo = 0, hi = 0x3F800000;   // 0 and 1.0f
            // Finds the smallest bit pattern whose float already gives at least byte k; positive
            // floats compare like their unsigned bits.
            while (lo < hi) {
                const uint32_t mid = lo + (hi - lo) / 2;
                float v;
                std::memcpy(&v, &mid, 4);
                if (SrgbByteByFormula(v) >= k)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            std::memcpy(&firstOf[k - 1], &lo, 4);
        }
    }
    uint8_t operator()(float v) const
    {
        if (!(v > 0))
            return 0;
        // The count of thresholds at or below v is the byte: a v equal to firstOf[0] gives 1, and
        // 1.0 or more passes all 255 thresholds and gives 255.
        return uint8_t(std::upper_bound(firstOf, firstOf + 255, v) - firstOf);
    }

private:
    float firstOf[255];
};

uint8_t SrgbByte(float v)
{
    // Built once, on first use, by a function-local static.
    static const SrgbByteTable table;
    return table(v);
}

uint8_t AlphaByte(float a)
{
    if (!(a > 0))
        return 0;
    if (a >= 1)
        return 255;
    // Alpha is stored linear, rounded to the nearest byte.
    return uint8_t(int(a * 255 + 0.5f));
}

// Writes one pixel of linear R, G, B and alpha a.
struct BgraWriter {   // 4 bytes: sRGB bytes B, G, R and alpha, straight
    static constexpr int kBytes = 4;
    static void Put(uint8_t* p, const float* rgb, float a)
    {
        // The transform gives R, G, B; the bytes are written in B, G, R order.
        p[0] = SrgbByte(rgb[2]);
        p[1] = SrgbByte(rgb[1]);
        p[2] = SrgbByte(rgb[0]);
        p[3] = AlphaByte(a);
    }
};
struct HalfWriter {   // 8 bytes: halves R, G, B, A, colour premultiplied
    static constexpr int kBytes = 8;
    static void Put(uint8_t* p, const float* rgb, float a)
    {
        // Colour is multiplied by alpha; alpha itself stays linear.
        const float k = a == 1 ? 1 : a;
        const uint16_t h[4] = {FloatToHalf(rgb[0] * k), FloatToHalf(rgb[1] * k),
                               FloatToHalf(rgb[2] * k), FloatToHalf(a)};
        std::memcpy(p, h, sizeof h);
    }
};
struct FloatWriter {  // 16 bytes: floats R, G, B, A, colour premultiplied
    static constexpr int kBytes = 16;
    static void Put(uint8_t* p, const float* rgb, float a)
    {
        const float k = a == 1 ? 1 : a;
        const float f[4] = {rgb[0] * k, rgb[1] * k, rgb[2] * k, a};
        std::memcpy(p, f, sizeof f);
    }
};

// Rows [y0, y1) of the image through the transform: Sample is uint8_t or uint16_t.
template <class Sample, class Writer>
void ConvertRows(const avifImage& image, const avifPixelFormatInfo& format, const XHdrTransform& t,
                 uint8_t* pixels, int stride, uint32_t y0, uint32_t y1)
{
    // The full-scale code of the image's depth: 1023 for 10 bits, so a sample of 512 reads as
    // 0.5005.
    const float max = float((1u << image.depth) - 1);
    const float scale = 1 / max;
    // Missing chroma planes are treated like a monochrome image: luma alone goes through the gray
    // transform.
    const bool gray = format.monochrome || !image.yuvPlanes[AVIF_CHAN_U] || !image.yuvPlanes[AVIF_CHAN_V];
    const bool alpha = image.alphaPlane != nullptr;
    for (uint32_t y = y0; y < y1; ++y) {
        const auto* rowY = reinterpret_cast<const Sample*>(image.yuvPlanes[AVIF_CHAN_Y] +
                                                           size_t(y) * image.yuvRowBytes[AVIF_CHAN_Y]);
        const Sample* rowU = nullptr;
        const Sample* rowV = nullptr;
        if (!gray) {
            // Chroma rows and columns are shared by shifting: with a vertical shift of 1, rows 4
            // and 5 both read chroma row 2.
            const size_t cy = y >> format.chromaShiftY;
            rowU = reinterpret_cast<const Sample*>(image.yuvPlanes[AVIF_CHAN_U] + cy * image.yuvRowBytes[AVIF_CHAN_U]);
            rowV = reinterpret_cast<const Sample*>(image.yuvPlanes[AVIF_CHAN_V] + cy * image.yuvRowBytes[AVIF_CHAN_V]);
        }
        const Sample* rowA =
            alpha ? reinterpret_cast<const Sample*>(image.alphaPlane + size_t(y) * image.alphaRowBytes) : nullptr;
        uint8_t* out = pixels + int64_t(y) * stride;
        for (uint32_t x = 0; x < image.width; ++x, out += Writer::kBytes) {
            float rgb[3];
            if (gray) {
                rgb[0] = rgb[1] = rgb[2] = t.TransformGray(float(rowY[x]) * scale);
            } else {
                const uint32_t cx = x >> format.chromaShiftX;
                t.Transform(float(rowY[x]) * scale, float(rowU[cx]) * scale, float(rowV[cx]) * scale, rgb);
            }
            // Alpha is read with the same sample type and scale as luma; without an alpha plane
            // every pixel is opaque.
            const float a = alpha ? float(rowA[x]) * scale : 1.0f;
            Writer::Put(out, rgb, a);
        }
    }
}

template <class Writer>
void ConvertBand(const avifImage& image, const avifPixelFormatInfo& format, const XHdrTransform& t,
                 uint8_t* pixels, int stride, uint32_t y0, uint32_t y1)
{
    // Samples above 8 bits are stored in 16-bit words, 8-bit samples in bytes.
    if (image.depth > 8)
        ConvertRows<uint16_t, Writer>(image, format, t, pixels, stride, y0, y1);
    else
        ConvertRows<uint8_t, Writer>(image, format, t, pixels, stride, y0, y1);
}

}  // namespace

XColorSpace AvifColorSpaceFromCicp(const avifImage& image)
{
    // The last argument is true only for full-range YUV; other ranges pass false.
    return XColorSpaceFromCicp(int(image.colorPrimaries), int(image.transferCharacteristics),
                               int(image.matrixCoefficients), image.yuvRange == AVIF_RANGE_FULL);
}

void ConvertAvifImage(const avifImage& image, const avifPixelFormatInfo& format,
                      const XBitmapLoadInfo& r, const XAvifConvertSetup& setup, uint8_t* pixels,
                      int stride)
{
    // The output setup depends on the output depth, the image depth, the requested SDR white and
    // peak levels and the image's content light levels.
    const XHdrOutputSetup s = HdrOutputSetup(setup.bytesPerPixel, int(image.depth), r.sdrWhiteNits, r.peakNits,
                                             image.clli.maxCLL, image.clli.maxPALL);
    const XHdrTransform transform(AvifColorSpaceFromCicp(image), s.destination, s.options, s.runtime);

    // Each band writes only its own rows, so bands on different threads touch disjoint memory.
    auto band = [&](uint32_t y0, uint32_t y1) {
        switch (setup.bytesPerPixel) {
        case 4: ConvertBand<BgraWriter>(image, format, transform, pixels, stride, y0, y1); break;
        case 8: ConvertBand<HalfWriter>(image, format, transform, pixels, stride, y0, y1); break;
        default: ConvertBand<FloatWriter>(image, format, transform, pixels, stride, y0, y1); break;
        }
    };
    // Bands of rows: the first on this thread, the others on workers (a worker that cannot
    // start has its band run here).
    const uint64_t rows = image.height;
    // At least one band and never more bands than rows: a zero-height image gives one empty band.
    const uint64_t bands = uint64_t(std::clamp<int64_t>(setup.threads, 1, std::max<int64_t>(int64_t(rows), 1)));
    std::vector<std::thread> workers;
    for (uint64_t i = 1; i < bands; ++i) {
        // Row bounds by integer division: 10 rows in 4 bands give [0,2), [2,5), [5,7) and [7,10).
        const uint32_t y0 = uint32_t(rows * i / bands), y1 = uint32_t(rows * (i + 1) / bands);
        try {
            // A thread that fails to start throws; that band is then run on this thread before the
            // next is started.
            workers.emplace_back(band, y0, y1);
        } catch (const std::exception&) {
            band(y0, y1);
        }
    }
    // The first band runs here while the workers run theirs; joining all of them before returning
    // keeps the captured locals alive.
    band(0, uint32_t(rows / bands));
    for (std::thread& w : workers)
        w.join();
}

std::shared_ptr<XBitmapDecoder> CreateAvifDecoder()
{
    return std::make_shared<XLibAvif>();
}

XLibAvif::XLibAvif()
{
    FARPROC proc = XFrameworkConfig::Get().GetModuleProc(XFRAMEWORK_MODULE_AVIF, AVIF_MODULE_FACTORY);
    auto factory = reinterpret_cast<AvifModuleFactory>(reinterpret_cast<void*>(proc));
    // Without the module's factory, module stays null and every Open fails with
    // XBMP_ERR_NO_MODULE.
    if (factory)
        module = factory(XFrameworkConfig::Get().settings.moduleInterfaceVersion);
}

XLibAvif::~XLibAvif()
{
    // The decoder is destroyed through the module, so it must go before the module is released.
    Close();
    if (module)
        module->Release();
}

bool XLibAvif::Fail(uint32_t code)
{
    error.code = code;
    error.detail = 0;
    return false;
}

void XLibAvif::Close()
{
    // A decoder exists only when module was set, so the module call here always has a module.
    if (decoder) {
        module->DestroyDecoder(decoder);
        decoder = nullptr;
    }
}

XBitmapError* XLibAvif::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

bool XLibAvif::Open(XReadStream& stream, XBitmapLoadInfo& r)
{
    if (!module)
        return Fail(XBMP_ERR_NO_MODULE);
    // Opening again discards the previous decoder and the previous error.
    Close();
    error = {};
    decoder = module->CreateDecoder();
    if (!decoder)
        return Fail(XBMP_ERR_INVALID_SIZE);

    // EXIF is kept by the module when it is to be parsed or kept raw.
    decoder->ignoreExif = (r.readExif || r.keepRawExif) ? AVIF_FALSE : AVIF_TRUE;
    decoder->ignoreXMP = r.readXmp ? AVIF_FALSE : AVIF_TRUE;
    // The dav1d codec is chosen when the module can decode with it; otherwise the module's default
    // stays.
    if (module->CodecName(AVIF_CODEC_CHOICE_DAV1D, AVIF_CODEC_FLAG_CAN_DECODE))
        decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;

    auto* io = new (std::nothrow) AvifStreamIO{};
    if (!io)
        return Fail(XSTREAM_ERR_NO_MEMORY);
    io->io.destroy = AvifStreamDestroy;
    io->io.read = AvifStreamRead;
    io->io.write = nullptr;
    const int64_t size = stream.GetSize();
    // An unknown or empty stream size gives a hint of 0.
    io->io.sizeHint = size > 0 ? uint64_t(size) : 0;
    io->io.persistent = AVIF_FALSE;
    io->io.data = nullptr;
    io->stream = &stream;
    // From here the module owns the record and frees it through AvifStreamDestroy.
    module->SetIO(decoder, &io->io);
    // On a failed parse the decoder stays allocated until the next Open, Close or destruction.
    if (module->Parse(decoder) != AVIF_RESULT_OK)
        return Fail(XBMP_ERR_PARSE);

    const avifImage& image = *decoder->image;
    // Sizes beyond INT32_MAX are clamped; Decode then rejects the image because its size no longer
    // matches the request.
    r.width = int32_t(std::min<uint32_t>(image.width, INT32_MAX));
    r.height = int32_t(std::min<uint32_t>(image.height, INT32_MAX));
    r.naturalBitsPerPixel = 32;
    if (const int32_t f = SourceFormatOf(image.yuvFormat, decoder->alphaPresent))
        r.sourceFormat = f;
    // Other depths leave sourceBitDepth as the request had it; likewise format, primaries and
    // orientation are set only for codes the helpers know.
    if (image.depth == 8 || image.depth == 10 || image.depth == 12)
        r.sourceBitDepth = int32_t(image.depth);
    if (const int32_t p = ColorPrimariesOf(image.colorPrimaries))
        r.colorPrimaries = p;
    r.highPrecisionSource = image.depth > 8;
    r.animated = decoder->imageCount > 1;
    r.convertsDepth = false;
    r.canDecodeScaled = false;

    // EXIF: parsed as a block with the "Exif" 00 00 header; the raw bytes are kept bare.
    if (image.exif.size > 0) {
        if (r.readExif) {
            const bool keep = r.keepRawExif;
            // keepRawExif reads false while ParseExif runs and is restored afterwards; the raw
            // copy is made below from the same bytes.
            r.keepRawExif = false;
            r.ParseExif(image.exif.data, image.exif.size);
            r.keepRawExif = keep;
        }
        if (r.keepRawExif)
            r.rawExif = std::make_shared<XByteVector>(image.exif.data, image.exif.data + image.exif.size);
    }
    if (image.xmp.size > 0 && r.readXmp)
        r.xmp = std::make_shared<XByteString>(reinterpret_cast<const char*>(image.xmp.data), image.xmp.size);
    if (image.icc.size > 0 && r.readIccProfile) {
        auto profile = std::make_shared<XBuffer>();
        // A profile that cannot be copied is dropped without failing the open.
        if (profile->Assign(image.icc.data, int64_t(image.icc.size)))
            r.embeddedProfile = std::move(profile);
    }
    if (image.transformFlags & AVIF_TRANSFORM_IROT) {
        if (const int32_t o = OrientationOf(image.irot.angle))
            r.orientation = o;
    }
    return true;
}

bool XLibAvif::Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                      int bytesPerPixel)
{
    if (!decoder)
        return Fail(XBMP_ERR_NOT_OPENED);
    if (bytesPerPixel != 4 && bytesPerPixel != 8 && bytesPerPixel != 16)
        return Fail(XBMP_ERR_BYTES_PER_PIXEL);
    // Each call advances to the module's next image; the first call after Open gets the first.
    if (module->NextImage(decoder) != AVIF_RESULT_OK)
        return Fail(XBMP_ERR_INVALID_SIZE);
    const avifImage& image = *decoder->image;
    // Only 8-bit images bound for 4-byte pixels take the module's conversion; the deep path uses
    // the image's CICP colour space and does not apply the embedded profile.
    if (image.depth > 8 || bytesPerPixel != 4) {
        if (!ConvertDeep(r, int(image.depth), pixels, stride, bytesPerPixel))
            return false;
    } else {
        // Both paths write the image's whole size: it must be the size the buffer was made for.
        if (int64_t(image.width) != r.width || int64_t(image.height) != r.height ||
            int64_t(stride) < int64_t(image.width) * 4)
            return Fail(XBMP_ERR_INVALID_OUTPUT);
        avifRGBImage rgb{};
        module->RGBImageSetDefaults(&rgb, &image);
        rgb.format = AVIF_RGB_FORMAT_BGRA;
        // The module's conversion may use up to ConvertThreads threads.
        rgb.maxThreads = ConvertThreads();
        rgb.pixels = pixels;
        rgb.rowBytes = uint32_t(stride);
        if (module->YUVToRGB(&image, &rgb) != AVIF_RESULT_OK)
            return Fail(XBMP_ERR_INVALID_SIZE);
        // Converts the BGRA bytes in place through the embedded profile, only when colour
        // management is on and the profile is not empty.
        if (r.colorManagement != 0 && r.embeddedProfile && r.embeddedProfile->size > 0)
            r.ColorManage(pixels, r.width, r.height, stride, TYPE_BGRA_8, TYPE_BGRA_8);
    }
    // Only 4-byte output has its alpha forced opaque.
    if (bytesPerPixel == 4 && r.dropAlpha)
        SetAlphaOpaque(r.width, r.height, pixels, stride, 4);
    return true;
}

bool XLibAvif::ConvertDeep(XBitmapLoadInfo& r, int depth, uint8_t* pixels, int stride,
                           int bytesPerPixel)
{
    if (!decoder || !decoder->image)
        return Fail(XBMP_ERR_NOT_OPENED);
    const avifImage& image = *decoder->image;
    // The depth argument must match the decoded image, and the output must hold a full row of the
    // image's width.
    if (int64_t(image.width) != r.width || int64_t(image.height) != r.height ||
        int64_t(stride) < int64_t(image.width) * bytesPerPixel || int(image.depth) != depth)
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    avifPixelFormatInfo format{};
    // Supplies the chroma shifts and the monochrome flag that ConvertRows uses.
    module->GetPixelFormatInfo(image.yuvFormat, &format);
    XAvifConvertSetup setup;
    setup.bytesPerPixel = bytesPerPixel;
    setup.threads = ConvertThreads();
    ConvertAvifImage(image, format, r, setup, pixels, stride);
    return true;
}
