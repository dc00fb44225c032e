// The JPEG XR codec session over the codec library's glue interface. No <windows.h> here.
#include "image/jxr_codec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <JXRGlue.h>
// The library's headers define min and max as macros.
#undef min
#undef max

// The codec library reports some damaged files with printf ("Unrecognized WMPTag ..."). The
// build links copies of its archives whose formatted-output calls are renamed to this function
// (image/codecs_webp_jxr_svg.cmake), which sends what was meant for standard output to standard
// error, so that it never mixes with a program's own output. Other streams are written as asked.
extern "C" int tovik_jxr_vfprintf(FILE* stream, const char* format, va_list args)
{
    // Only stdout is redirected. The result is vfprintf's own count of characters written, or a
    // negative value on error.
    return vfprintf(stream == stdout ? stderr : stream, format, args);
}

namespace {

// The library's results.
constexpr ERR kOk = WMP_errSuccess;
// Every adapter below returns the library's own ERR codes, so the library can test them like its
// own results.
constexpr ERR kFail = WMP_errFail;
// Sides above this are refused.
constexpr int kMaxSide = 65535;
// Scale denominators accepted by Decode.
constexpr int kMaxScale = 8;
// Colour formats and bit depths as the codestream names them.
constexpr int kBitDepthUnsupported = 11;   // BD_* values from here up are not decoded
// Pixel-format table flags.
constexpr WMP_GRBIT kPremultiplied = PK_pixfmtPreMul;
// These are flag bits of PKPixelInfo.grBit. Premultiplied formats are refused, and the BGR bit
// decides bRGB for the chosen output format.
constexpr WMP_GRBIT kBgrOrder = PK_pixfmtBGR;

// The value of an enumeration field the codec filled from the file: read as an integer, as the
// file may hold a value outside the enumeration.
template <class E>
int Raw(const E& field)
{
    // memcpy copies the stored bits without going through the enumeration type, so an out-of-range
    // value from the file arrives unchanged and can be range-checked as an int.
    static_assert(sizeof(E) == sizeof(int), "an int-sized enumeration");
    int v;
    memcpy(&v, &field, sizeof v);
    return v;
}

// Maps each JxrFormat to the library's pixel-format GUID; a value outside the enumeration falls
// back to 24-bit BGR.
const PKPixelFormatGUID* GuidOf(JxrFormat f)
{
    switch (f) {
    case JxrFormat::Bgr24: return &GUID_PKPixelFormat24bppBGR;
    case JxrFormat::Bgra32: return &GUID_PKPixelFormat32bppBGRA;
    case JxrFormat::Gray8: return &GUID_PKPixelFormat8bppGray;
    case JxrFormat::RgbFixed48: return &GUID_PKPixelFormat48bppRGBFixedPoint;
    case JxrFormat::RgbaFloat128: return &GUID_PKPixelFormat128bppRGBAFloat;
    case JxrFormat::Rgb101010: return &GUID_PKPixelFormat32bppRGB101010;
    case JxrFormat::RgbaHalf64: return &GUID_PKPixelFormat64bppRGBAHalf;
    }
    return &GUID_PKPixelFormat24bppBGR;
}

// Fills info from the library's format table. It returns true only when the lookup succeeds and
// the entry found carries the GUID that was asked for.
bool Lookup(const PKPixelFormatGUID* guid, PKPixelInfo* info)
{
    memset(info, 0, sizeof *info);
    info->pGUIDPixFmt = guid;
    return PixelFormatLookup(info, LOOKUP_FORWARD) == kOk && info->pGUIDPixFmt &&
           memcmp(info->pGUIDPixFmt, guid, sizeof *guid) == 0;
}

// pvObj holds the JxrByteSource or JxrByteSink set by the stream makers below, so each adapter
// must be installed only on a stream of the matching kind.
JxrByteSource* SourceOf(WMPStream* s)
{
    return static_cast<JxrByteSource*>(s->state.pvObj);
}
JxrByteSink* SinkOf(WMPStream* s)
{
    return static_cast<JxrByteSink*>(s->state.pvObj);
}

// What the sink writes into: carried by the sink encoder's memory stream.
struct SinkContext {
    JxrFormat format;
    int depth;
    uint8_t* pixels;
    int stride;
    int bytesPerPixel;
    bool failed;
};

// The sink: the decoded rows go into the caller's buffer in the caller's depth.
ERR JxrWritePixels(PKImageEncode* encoder, U32 lines, U8* source, U32 sourceStride)
{
    // The sink stream is made from memory with &sink as its buffer, so pbBuf carries the
    // SinkContext. Rows land at the encoder's current line: after a first call with 16 lines, the
    // next call writes from row 16, stride bytes apart.
    auto* c = static_cast<SinkContext*>(static_cast<void*>(encoder->pStream->state.buf.pbBuf));
    const U32 first = encoder->idxCurrentLine;
    if (!c || !c->pixels)
        return kFail;
    uint8_t* out = c->pixels + int64_t(first) * c->stride;
    // JxrWriteRows converts from the codec's layout to the caller's depth and bytes per pixel. A
    // failure is also recorded in failed, so DecodeAt reports Decode whatever the library passes
    // up.
    if (!JxrWriteRows(c->format, c->depth, source, sourceStride, int(lines), int(encoder->uWidth), out,
                      size_t(c->stride), c->bytesPerPixel)) {
        c->failed = true;
        return kFail;
    }
    // The line counter advances only after a successful write, so after a failure it still points
    // at the first unwritten row.
    encoder->idxCurrentLine += lines;
    return kOk;
}

// The encoder's source: copies the bitmap's rows.
struct BitmapSource {
    const uint8_t* pixels;
    int width, height, stride, rowBytes;
};

ERR JxrBitmapSourceCopy(PKImageDecode* source, const PKRect* rect, U8* dest, U32 destStride)
{
    // Accepts only a request for the whole bitmap into a destination stride of at least rowBytes.
    // It copies rowBytes from each row, leaving out any padding in the source stride.
    auto* b = static_cast<BitmapSource*>(static_cast<void*>(source->pStream->state.buf.pbBuf));
    if (!b || rect->X != 0 || rect->Y != 0 || rect->Width != b->width || rect->Height != b->height ||
        destStride < U32(b->rowBytes))
        return kFail;
    for (int y = 0; y < b->height; ++y)
        memcpy(dest + size_t(y) * destStride, b->pixels + int64_t(y) * b->stride, size_t(b->rowBytes));
    return kOk;
}

}  // namespace

// --- Stream adapters --------------------------------------------------------------------------

WMPStream* JxrMakeReadStream(JxrByteSource* source)
{
    // calloc zeroes every member, so the handlers not set here (Write on a read stream; Read and
    // EOS on a write stream) are null.
    auto* s = static_cast<WMPStream*>(calloc(1, sizeof(WMPStream)));
    if (!s)
        return nullptr;
    // The stream keeps only a pointer to the source, which must outlive it.
    s->state.pvObj = source;
    s->Close = JxrStreamClose;
    s->EOS = JxrStreamEos;
    s->Read = JxrStreamRead;
    s->SetPos = JxrStreamSetPos;
    s->GetPos = JxrStreamGetPos;
    return s;
}

WMPStream* JxrMakeWriteStream(JxrByteSink* sink)
{
    auto* s = static_cast<WMPStream*>(calloc(1, sizeof(WMPStream)));
    if (!s)
        return nullptr;
    s->state.pvObj = sink;
    s->Close = JxrStreamClose;
    s->Write = JxrWriteStreamWrite;
    s->SetPos = JxrWriteStreamSetPos;
    s->GetPos = JxrWriteStreamGetPos;
    return s;
}

// Frees only the WMPStream wrapper, never the source or sink it points at, and nulls the caller's
// pointer.
long JxrStreamClose(WMPStream** stream)
{
    if (stream) {
        free(*stream);
        *stream = nullptr;
    }
    return kOk;
}

// A negative position or size never counts as the end of the stream.
int JxrStreamEos(WMPStream* stream)
{
    JxrByteSource* s = SourceOf(stream);
    const int64_t position = s->Position(), size = s->Size();
    return position >= 0 && size >= 0 && position >= size;
}

long JxrStreamRead(WMPStream* stream, void* buffer, size_t count)
{
    // Reads the part of the request that lies before the end of the source and zero-fills the rest
    // of the buffer. For example, position 90, size 100 and count 16 read 10 bytes and zero 6. At
    // or past the end nothing is read, the whole buffer is zeroed and kFail is returned.
    if (count == 0)
        return kOk;
    JxrByteSource* s = SourceOf(stream);
    const int64_t position = s->Position(), size = s->Size();
    int64_t n = 0;
    if (position >= 0 && size > position)
        n = int64_t(std::min<uint64_t>(count, uint64_t(size - position)));
    // A failed ReadExact zeroes the whole buffer, not just the unread tail.
    const bool read = n > 0 && s->ReadExact(buffer, n);
    if (!read)
        n = 0;
    memset(static_cast<uint8_t*>(buffer) + n, 0, count - size_t(n));
    return read ? kOk : kFail;
}

long JxrStreamSetPos(WMPStream* stream, size_t position)
{
    // A size_t position above INT64_MAX cannot be passed to Seek and fails; so does a Seek that
    // lands anywhere but the requested position.
    if (position > size_t(INT64_MAX))
        return kFail;
    return SourceOf(stream)->Seek(int64_t(position)) == int64_t(position) ? kOk : kFail;
}

long JxrStreamGetPos(WMPStream* stream, size_t* position)
{
    // A negative position is reported as 0, and the call always returns kOk.
    const int64_t p = SourceOf(stream)->Position();
    *position = p < 0 ? 0 : size_t(p);
    return kOk;
}

long JxrWriteStreamWrite(WMPStream* stream, const void* buffer, size_t count)
{
    return SinkOf(stream)->Write(buffer, int64_t(count)) ? kOk : kFail;
}

long JxrWriteStreamSetPos(WMPStream* stream, size_t position)
{
    if (position > size_t(INT64_MAX))
        return kFail;
    return SinkOf(stream)->Seek(int64_t(position)) == int64_t(position) ? kOk : kFail;
}

long JxrWriteStreamGetPos(WMPStream* stream, size_t* position)
{
    const int64_t p = SinkOf(stream)->Position();
    *position = p < 0 ? 0 : size_t(p);
    return kOk;
}

// --- Decoding ---------------------------------------------------------------------------------

JxrCodec::~JxrCodec()
{
    Close();
}

// Releases the factory, codec factory and decoder, each only if held, then clears all three. Close
// runs at the start of Open, at the end of every DecodeAt and on Decode's allocation failure, so
// one Open serves a single decode.
void JxrCodec::Close()
{
    if (factory) {
        auto* f = static_cast<PKFactory*>(factory);
        f->Release(&f);
    }
    if (codecFactory) {
        auto* f = static_cast<PKCodecFactory*>(codecFactory);
        f->Release(&f);
    }
    if (decoder) {
        auto* d = static_cast<PKImageDecode*>(decoder);
        d->Release(&d);
    }
    factory = codecFactory = decoder = nullptr;
}

// Forgets the three objects without releasing them; after this, Close and the destructor release
// nothing.
void JxrCodec::Abandon()
{
    factory = codecFactory = decoder = nullptr;
}

JxrStatus JxrCodec::Open(JxrByteSource& source, JxrImageInfo* info)
{
    // Close runs first, so reopening drops the previous session. chosen goes back to Bgr24 until
    // SelectOutputFormat picks a format again.
    Close();
    chosen = JxrFormat::Bgr24;
    PKFactory* f = nullptr;
    PKCodecFactory* cf = nullptr;
    // Each object is stored in its member as soon as it exists, so an early return still leaves it
    // for Close to release.
    if (PKCreateFactory(&f, PK_SDK_VERSION) != kOk || !f)
        return JxrStatus::NoMemory;
    factory = f;
    if (PKCreateCodecFactory(&cf, WMP_SDK_VERSION) != kOk || !cf)
        return JxrStatus::NoMemory;
    codecFactory = cf;

    WMPStream* stream = JxrMakeReadStream(&source);
    if (!stream)
        return JxrStatus::Codec;
    PKImageDecode* d = nullptr;
    // Until Initialize succeeds the stream belongs to this function, so each failure here closes
    // it itself.
    if (cf->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&d)) != kOk || !d) {
        JxrStreamClose(&stream);
        return JxrStatus::Codec;
    }
    decoder = d;
    // The alpha mode is set before Initialize reads the header.
    d->WMP.wmiSCP.uAlphaMode = 2;
    if (d->Initialize(d, stream) != kOk) {
        // The decoder's stream pointer is cleared before the stream is closed, so the decoder
        // keeps no pointer to the freed stream. Only after a successful Initialize does
        // fStreamOwner hand the stream to the decoder.
        d->pStream = nullptr;
        stream->Close(&stream);
        return JxrStatus::Codec;
    }
    d->fStreamOwner = TRUE;

    PKPixelFormatGUID container;
    if (d->GetPixelFormat(d, &container) != kOk)
        return JxrStatus::PixelFormat;
    // SelectOutputFormat also rewrites the decoder's output fields, so it must run after
    // Initialize and before any decode.
    const JxrStatus chosenStatus = SelectOutputFormat(&container);
    if (chosenStatus != JxrStatus::Ok)
        return chosenStatus;

    // A side above 65535 reports Dimension; a side of zero reports Decode.
    if (d->WMP.wmiI.cWidth > size_t(kMaxSide) || d->WMP.wmiI.cHeight > size_t(kMaxSide))
        return JxrStatus::Dimension;
    if (d->WMP.wmiI.cWidth < 1 || d->WMP.wmiI.cHeight < 1)
        return JxrStatus::Decode;
    width = int(d->WMP.wmiI.cWidth);
    height = int(d->WMP.wmiI.cHeight);
    info->width = width;
    info->height = height;
    info->format = chosen;
    // The container's orientation is reported, and the codec told not to apply it.
    info->orientation = 0;
    // Raw reads the stored orientation as an int. The three listed values map to 3, 6 and 8, and
    // any other value reports 0.
    switch (Raw(d->WMP.wmiI.oOrientation)) {
    case O_FLIPVH: info->orientation = 3; break;
    case O_RCW: info->orientation = 6; break;
    case O_RCW_FLIPVH: info->orientation = 8; break;
    default: break;
    }
    d->WMP.wmiI.oOrientation = O_NONE;
    return JxrStatus::Ok;
}

JxrStatus JxrCodec::SelectOutputFormat(const void* containerFormat)
{
    auto* d = static_cast<PKImageDecode*>(decoder);
    const auto* container = static_cast<const PKPixelFormatGUID*>(containerFormat);
    // Depth values of 11 and above are refused before any table lookup.
    const int depth = Raw(d->WMP.wmiI.bdBitDepth);
    if (depth >= kBitDepthUnsupported)
        return JxrStatus::BitDepth;
    PKPixelInfo containerInfo;
    if (!Lookup(container, &containerInfo))
        return JxrStatus::PixelFormat;

    // A separate alpha plane: its header must describe a plain one-channel plane of the image.
    const WmpDEMisc& misc = d->WMP.wmiDEMisc;
    // The alpha offset and byte count must be both zero or both non-zero; a header with only one
    // of them set is refused.
    if ((misc.uAlphaOffset == 0) != (misc.uAlphaByteCount == 0))
        return JxrStatus::PixelFormat;
    const bool planarAlpha = misc.uAlphaOffset != 0;
    if (planarAlpha) {
        // When a separate alpha plane is present, the main codestream's uAlphaMode must be 0.
        if (d->WMP.wmiSCP.uAlphaMode != 0)
            return JxrStatus::PixelFormat;
        CWMImageInfo alphaInfo;
        CWMIStrCodecParam alphaParam;
        memset(&alphaInfo, 0, sizeof alphaInfo);
        memset(&alphaParam, 0, sizeof alphaParam);
        alphaParam.pWStream = d->WMP.wmiSCP.pWStream;
        alphaParam.uAlphaMode = 2;
        WMPStream* ws = d->WMP.wmiSCP.pWStream;
        size_t saved = 0;
        // The alpha header is read by seeking the shared stream to uAlphaOffset and back. The
        // saved position is restored before the header result is checked, so the stream is back in
        // place even when the header fails.
        if (!ws || ws->GetPos(ws, &saved) != kOk || ws->SetPos(ws, misc.uAlphaOffset) != kOk)
            return JxrStatus::Decode;
        const bool header = ImageStrDecGetInfo(&alphaInfo, &alphaParam) == ICERR_OK;
        if (ws->SetPos(ws, saved) != kOk || !header)
            return JxrStatus::Decode;
        // The alpha plane must match the image's size and depth and be a single Y_ONLY channel
        // with no alpha of its own.
        if (alphaInfo.cWidth != d->WMP.wmiI.cWidth || alphaInfo.cHeight != d->WMP.wmiI.cHeight ||
            Raw(alphaInfo.bdBitDepth) != depth || Raw(alphaInfo.cfColorFormat) != Y_ONLY ||
            alphaParam.cChannel != 1 || alphaParam.uAlphaMode != 0)
            return JxrStatus::PixelFormat;
    }

    const CWMIStrCodecParam& scp = d->WMP.wmiSCP;
    const int codestreamColour = Raw(scp.cfColorFormat), imageColour = Raw(d->WMP.wmiI.cfColorFormat);
    // Only a one-channel Y_ONLY codestream or a three-channel YUV 4:2:0, 4:2:2 or 4:4:4 codestream
    // is decoded. The container and image colour formats must also be grey or RGB and not
    // premultiplied.
    const bool gray = codestreamColour == Y_ONLY && scp.cChannel == 1;
    const bool colour = (codestreamColour == YUV_420 || codestreamColour == YUV_422 ||
                         codestreamColour == YUV_444) && scp.cChannel == 3;
    if (!gray && !colour)
        return JxrStatus::PixelFormat;
    if ((containerInfo.cfColorFormat != Y_ONLY && containerInfo.cfColorFormat != CF_RGB) ||
        (containerInfo.grBit & kPremultiplied) ||
        (imageColour != Y_ONLY && imageColour != CF_RGB))
        return JxrStatus::PixelFormat;
    // Alpha comes either from the separate plane or from the codestream's own alpha mode.
    const bool alpha = planarAlpha || scp.uAlphaMode != 0;

    JxrFormat f;
    // Each depth maps to one output format, tied to alpha. At 8 bits the output is BGRA with
    // alpha, grey when both codestream and container are grey, else BGR. 16-bit fixed and 10-bit
    // are allowed only without alpha; half and single float only with alpha.
    switch (depth) {
    case BD_8:
        f = alpha ? JxrFormat::Bgra32
            : gray && containerInfo.cfColorFormat == Y_ONLY ? JxrFormat::Gray8 : JxrFormat::Bgr24;
        break;
    case BD_16S:
        if (alpha)
            return JxrStatus::PixelFormat;
        f = JxrFormat::RgbFixed48;
        break;
    case BD_16F:
        if (!alpha)
            return JxrStatus::PixelFormat;
        f = JxrFormat::RgbaHalf64;
        break;
    case BD_32F:
        if (!alpha)
            return JxrStatus::PixelFormat;
        f = JxrFormat::RgbaFloat128;
        break;
    case BD_10:
        if (alpha)
            return JxrStatus::PixelFormat;
        f = JxrFormat::Rgb101010;
        break;
    default:
        return JxrStatus::BitDepth;
    }

    PKPixelInfo out;
    if (!Lookup(GuidOf(f), &out))
        return JxrStatus::PixelFormat;
    // The output format's own table entry must be RGB, or grey in the grey no-alpha case, before
    // the decoder is changed.
    const bool grayOut = gray && !alpha && out.cfColorFormat == Y_ONLY;
    if (!grayOut && out.cfColorFormat != CF_RGB)
        return JxrStatus::PixelFormat;
    // These fields tell the decoder what to produce. bRGB is set when the output lacks the BGR
    // flag, and bHasAlpha only when there is a separate alpha plane.
    d->guidPixFormat = *GuidOf(f);
    d->WMP.wmiI.cfColorFormat = out.cfColorFormat;
    d->WMP.wmiI.cBitsPerUnit = out.cbitUnit;
    d->WMP.wmiI.bRGB = !(out.grBit & kBgrOrder);
    d->WMP.bHasAlpha = planarAlpha;
    chosen = f;
    return JxrStatus::Ok;
}

JxrStatus JxrCodec::Decode(int scale, uint8_t* pixels, int stride, int bytesPerPixel, int depth,
                           int* decodedWidth, int* decodedHeight)
{
    // The codec reduces by powers of two only (other factors make it loop forever): other
    // factors decode at the next smaller power of two and are reduced from there.
    const int s = std::clamp(scale, 1, kMaxScale);
    // p is the largest power of two not above s. For example, scale 3 gives p = 2, so a 100 x 60
    // image decodes at 50 x 30 and is then sampled down to 34 x 20.
    int p = 1;
    while (p * 2 <= s)
        p *= 2;
    // The reported size is set before decoding, so the caller sees it even when decoding fails.
    const int tw = (width + s - 1) / s, th = (height + s - 1) / s;
    *decodedWidth = tw;
    *decodedHeight = th;
    // A scale of 1, 2, 4 or 8 decodes straight into the caller's buffer.
    if (p == s)
        return DecodeAt(p, pixels, stride, bytesPerPixel, depth);
    const int pw = (width + p - 1) / p, ph = (height + p - 1) / p;
    const size_t row = size_t(pw) * size_t(bytesPerPixel);
    // The temporary buffer is tightly packed, pw x bytesPerPixel per row. If it cannot be
    // allocated, the session is closed just as a finished decode would close it.
    uint8_t* temp = bytesPerPixel > 0 ? static_cast<uint8_t*>(malloc(row * size_t(ph))) : nullptr;
    if (!temp) {
        Close();
        return JxrStatus::Decode;
    }
    const JxrStatus status = DecodeAt(p, temp, int(row), bytesPerPixel, depth);
    if (status == JxrStatus::Ok)
        for (int y = 0; y < th; ++y) {
            // Nearest-neighbour sampling at the centre of each target cell picks source row (2y +
            // 1) x ph / (2 x th). With ph 30 and th 20, y 0 picks row 0 and y 19 picks 39 x 30 /
            // 40 = 29, the last row; columns follow the same rule.
            const uint8_t* src = temp + size_t((int64_t(y) * 2 + 1) * ph / (2 * th)) * row;
            uint8_t* dst = pixels + int64_t(y) * stride;
            for (int x = 0; x < tw; ++x) {
                const size_t from = size_t((int64_t(x) * 2 + 1) * pw / (2 * tw));
                memcpy(dst + size_t(x) * bytesPerPixel, src + from * bytesPerPixel, size_t(bytesPerPixel));
            }
        }
    free(temp);
    return status;
}

JxrStatus JxrCodec::DecodeAt(int s, uint8_t* pixels, int stride, int bytesPerPixel, int depth)
{
    auto* d = static_cast<PKImageDecode*>(decoder);
    // A session that was never opened or is already closed has no decoder, and this reports
    // NoMemory.
    if (!d)
        return JxrStatus::NoMemory;
    if (d->WMP.wmiSCP.cChannel < 1 || d->WMP.wmiSCP.cChannel > 4)
        return JxrStatus::Decode;
    PKPixelInfo info;
    if (!Lookup(GuidOf(chosen), &info))
        return JxrStatus::Decode;
    // The decoder is told to produce the chosen format at its table depth, decoding the full
    // spatial image with all subbands.
    d->WMP.wmiI.cfColorFormat = info.cfColorFormat;
    d->WMP.wmiI.bdBitDepth = info.bdBitDepth;
    d->WMP.wmiI.cBitsPerUnit = info.cbitUnit;
    d->WMP.wmiSCP.bfBitstreamFormat = SPATIAL;
    d->WMP.wmiSCP.uAlphaMode = 2;
    d->WMP.wmiSCP.sbSubband = SB_ALL;

    // Setting the thumbnail size and a region of interest that covers all of it makes the codec
    // reduce by s. s must be a power of two, which Decode ensures.
    const int tw = (width + s - 1) / s, th = (height + s - 1) / s;
    d->WMP.wmiI.cThumbnailWidth = size_t(tw);
    d->WMP.wmiI.cThumbnailHeight = size_t(th);
    d->WMP.wmiI.bSkipFlexbits = FALSE;
    d->WMP.wmiI.cROILeftX = 0;
    d->WMP.wmiI.cROITopY = 0;
    d->WMP.wmiI.cROIWidth = size_t(tw);
    d->WMP.wmiI.cROIHeight = size_t(th);

    auto* cf = static_cast<PKCodecFactory*>(codecFactory);
    auto* f = static_cast<PKFactory*>(factory);
    // The sink context lives in this stack frame and is reached through each frame's sink stream;
    // it must outlive every WriteSource call in the loop.
    SinkContext sink{chosen, depth, pixels, stride, bytesPerPixel, false};
    U32 frames = 0;
    ERR err = d->GetFrameCount(d, &frames);
    // Each frame builds its own converter, sink stream and encoder. WriteSource then pulls the
    // decoded rows through the converter into JxrWritePixels, and every frame writes into the same
    // caller buffer.
    for (U32 i = 0; err == kOk && i < frames; ++i) {
        PKFormatConverter* converter = nullptr;
        PKImageEncode* encoder = nullptr;
        WMPStream* sinkStream = nullptr;
        err = cf->CreateFormatConverter(&converter);
        if (err == kOk)
            err = converter->Initialize(converter, d, nullptr, *GuidOf(chosen));
        if (err == kOk)
            err = f->CreateStreamFromMemory(&sinkStream, &sink, 0);
        if (err == kOk)
            err = PKImageEncode_Create(&encoder);
        if (err == kOk) {
            encoder->WritePixels = JxrWritePixels;
            err = encoder->Initialize(encoder, sinkStream, nullptr, 0);
            if (err == kOk)
                sinkStream = nullptr;   // the encoder owns it now
        }
        if (err == kOk)
            err = encoder->SetPixelFormat(encoder, *GuidOf(chosen));
        if (err == kOk)
            err = encoder->SetSize(encoder, tw, th);
        Float rx = 0, ry = 0;
        if (err == kOk)
            err = d->GetResolution(d, &rx, &ry);
        PKRect rect{0, 0, tw, th};
        if (err == kOk)
            err = PKImageEncode_WriteSource(encoder, converter, &rect);
        if (err != kOk) {
            // Stopped inside the frame: end the codec's decoding contexts that are still open.
            if (d->WMP.DecoderCurrMBRow == 0 && d->WMP.ctxSC) {
                ImageStrDecTerm(d->WMP.ctxSC);
                d->WMP.ctxSC = nullptr;
            }
            if (d->WMP.bHasAlpha && d->WMP.DecoderCurrAlphaMBRow == 0 && d->WMP.ctxSC_Alpha) {
                ImageStrDecTerm(d->WMP.ctxSC_Alpha);
                d->WMP.ctxSC_Alpha = nullptr;
            }
        }
        // An encoder that never took the sink stream is given it now, so that Release closes it.
        // An encoder left without any stream is freed with PKFree instead of Release.
        if (encoder) {
            if (!encoder->pStream)
                encoder->pStream = sinkStream, sinkStream = nullptr;
            if (encoder->pStream)
                encoder->Release(&encoder);
            else
                PKFree(reinterpret_cast<void**>(&encoder));
        }
        if (sinkStream)
            sinkStream->Close(&sinkStream);
        if (converter)
            converter->Release(&converter);
        if (err != kOk)
            break;
        // The next frame is selected only after the current one is fully torn down, and a failed
        // selection ends the loop with an error.
        if (i + 1 < frames)
            err = d->SelectFrame(d, i + 1);
    }
    // The session closes after every decode, successful or not, so a second decode needs a new
    // Open.
    Close();
    // Success needs both a clean library result and no failed row conversion in the sink.
    return err == kOk && !sink.failed ? JxrStatus::Ok : JxrStatus::Decode;
}

// --- Encoding ---------------------------------------------------------------------------------

JxrStatus JxrEncode(JxrByteSink& sinkOut, const uint8_t* pixels, int width, int height, int stride,
                    int bitsPerPixel, uint8_t quality)
{
    const PKPixelFormatGUID* guid;
    // Only 32-bit BGRA, 64-bit half-float RGBA and 128-bit float RGBA are accepted; any other
    // bitsPerPixel is refused before any library object is made.
    switch (bitsPerPixel) {
    case 32: guid = &GUID_PKPixelFormat32bppBGRA; break;
    case 64: guid = &GUID_PKPixelFormat64bppRGBAHalf; break;
    case 128: guid = &GUID_PKPixelFormat128bppRGBAFloat; break;
    default: return JxrStatus::PixelFormat;
    }
    // stride must cover a packed row. For example, width 100 at 64 bits needs at least 800 bytes.
    if (!pixels || width < 1 || height < 1 || stride < width * (bitsPerPixel / 8))
        return JxrStatus::Encode;

    CWMIStrCodecParam param;
    memset(&param, 0, sizeof param);
    // The encoder is set to 4:4:4 with four channels and alpha mode 2, and quality goes straight
    // to the default QP index.
    param.cfColorFormat = YUV_444;
    param.bdBitDepth = BD_LONG;
    param.olOverlap = OL_ONE;
    param.bfBitstreamFormat = FREQUENCY;
    param.cChannel = 4;
    param.uAlphaMode = 2;
    param.sbSubband = SB_ALL;
    param.uiTrimFlexBits = 0;
    param.cNumOfSliceMinus1V = 0;
    param.cNumOfSliceMinus1H = 0;
    param.uiDefaultQPIndex = quality;

    PKFactory* f = nullptr;
    PKCodecFactory* cf = nullptr;
    PKImageEncode* encoder = nullptr;
    PKImageDecode* source = nullptr;
    PKFormatConverter* converter = nullptr;
    WMPStream* out = nullptr;
    WMPStream* sourceStream = nullptr;
    BitmapSource bitmap{pixels, width, height, stride, width * (bitsPerPixel / 8)};

    // Each step runs only while err is still kOk, so the first failure skips the rest and falls
    // through to the shared cleanup.
    ERR err = PKCreateFactory(&f, PK_SDK_VERSION);
    if (err == kOk) {
        out = JxrMakeWriteStream(&sinkOut);
        err = out ? kOk : WMP_errOutOfMemory;
    }
    if (err == kOk)
        err = PKCreateCodecFactory(&cf, WMP_SDK_VERSION);
    if (err == kOk)
        err = cf->CreateCodec(&IID_PKImageWmpEncode, reinterpret_cast<void**>(&encoder));
    if (err == kOk) {
        // On success the encoder owns out, which is nulled so the cleanup does not close it a
        // second time.
        err = encoder->Initialize(encoder, out, &param, sizeof param);
        if (err == kOk)
            out = nullptr;   // the encoder owns it
    }
    if (err == kOk)
        err = PKImageDecode_Create(&source);
    // The source stream carries &bitmap in memory, so the BitmapSource on this stack frame must
    // outlive WriteSource, which it does within this function.
    if (err == kOk)
        err = f->CreateStreamFromMemory(&sourceStream, &bitmap, 0);
    // A bare decoder becomes the bitmap's source. It owns the memory stream, reports the bitmap's
    // format and size with a resolution of 1, and uses JxrBitmapSourceCopy as its Copy.
    if (err == kOk) {
        source->pStream = sourceStream;
        source->fStreamOwner = TRUE;
        sourceStream = nullptr;
        source->guidPixFormat = *guid;
        source->uWidth = U32(width);
        source->uHeight = U32(height);
        source->fResX = 1.0f;
        source->fResY = 1.0f;
        source->Copy = JxrBitmapSourceCopy;
        err = cf->CreateFormatConverter(&converter);
    }
    // The converter runs from the bitmap's format to that same format.
    if (err == kOk)
        err = converter->Initialize(converter, source, nullptr, *guid);
    if (err == kOk)
        err = encoder->SetPixelFormat(encoder, *guid);
    if (err == kOk)
        err = encoder->SetSize(encoder, width, height);
    Float rx = 0, ry = 0;
    // The encoder receives the source's resolution, which is the 1.0 set above.
    if (err == kOk)
        err = source->GetResolution(source, &rx, &ry);
    if (err == kOk)
        err = encoder->SetResolution(encoder, rx, ry);
    PKRect rect{0, 0, width, height};
    // WriteSource requests the full width x height rectangle, the only one JxrBitmapSourceCopy
    // accepts.
    if (err == kOk)
        err = PKImageEncode_WriteSource(encoder, converter, &rect);

    // Cleanup runs whatever err is, and each object is released only if it exists. The encoder is
    // released with Release while it holds a stream, else freed with PKFree.
    if (converter)
        converter->Release(&converter);
    if (source)
        source->Release(&source);
    if (sourceStream)
        sourceStream->Close(&sourceStream);
    if (out)
        JxrStreamClose(&out);
    if (f)
        f->Release(&f);
    if (cf)
        cf->Release(&cf);
    if (encoder) {
        if (encoder->pStream)
            encoder->Release(&encoder);
        else
            PKFree(reinterpret_cast<void**>(&encoder));
    }
    // Any failure after the format switch, from the input checks or from the library, reports
    // Encode.
    return err == kOk ? JxrStatus::Ok : JxrStatus::Encode;
}
