// The JPEG adapter.
#include "image/xlibjpeg.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/buffer.h"
#include "common/stream.h"
#include "common/strconv.h"
#include "common/textdecode.h"
#include "image/exif.h"
#include "image/fault_trap.h"
#include "image/icc.h"

// The decompressor with the request that the marker processors fill.
struct XJpegDecompressor {
    // Container relies on this being the first member: a j_decompress_ptr handed to a callback is
    // cast straight back to the whole struct.
    jpeg_decompress_struct cinfo;
    // Set in ReadHeader and set again in Decode, so COM and APP1 markers met during either call
    // fill the request of that call; marker processors skip their work when it is null.
    XBitmapLoadInfo* request;
    // While true, JpegFillInput reports the end of the data as FALSE instead of inserting an EOI
    // marker, so jpeg_read_header suspends and Open fails with XBMP_ERR_PARSE.
    bool readingHeader;   // jpeg_read_header has not finished
};

namespace {

// Bytes the source manager reads from the stream at a time.
constexpr size_t kSourceBufferSize = 65536;
// Bytes the destination manager collects before it writes.
constexpr size_t kDestinationBufferSize = 4096;
// Extra bytes behind a CMYK row buffer.
constexpr JDIMENSION kRowBufferSlack = 28;
// Progress: BGR rows every max(kProgressMinRows, height / 100), CMYK rows every
// kCmykProgressRows.
constexpr JDIMENSION kProgressMinRows = 10;
// Unlike the BGR path, the CMYK path does not scale this interval with the image height.
constexpr JDIMENSION kCmykProgressRows = 16;
// Encoder defaults: below this quality the automatic subsampling is 4:2:0, else 4:4:4.
constexpr int kSubsamplingQuality = 75;
// The XMP namespace identifier that opens an XMP APP1 segment, with its zero byte.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
// JpegReadApp1 compares all 29 bytes, the zero among them, and then expects '<' as the first byte
// after them.
constexpr size_t kXmpSignatureSize = sizeof(kXmpSignature);   // 29, the zero included

// pub must stay first, because cinfo->src is cast to this type. ReadHeader allocates it with
// calloc and JpegTermSource frees it.
struct XJpegSource {
    jpeg_source_mgr pub;
    XReadStream* stream;
    JOCTET buffer[kSourceBufferSize];
    // Set when JpegFillInput hands out its two-byte EOI. A second end of data then fails, and
    // DecodeRows reports XBMP_ERR_DECODE when it is still set after the last row.
    boolean eoiInserted;
    // JpegFillInput refuses to fill while this is null.
    j_decompress_ptr cinfo;
};

// pub must stay first for the same cast as the source. Compress allocates this struct from the
// library's permanent pool, and buffer comes from the image pool in JpegInitDestination.
struct XJpegDestination {
    jpeg_destination_mgr pub;
    XWriteStream* stream;
    JOCTET* buffer;
};

// Valid only for the cinfo member of an XJpegDecompressor, which is the only decompressor this
// file creates.
XJpegDecompressor* Container(j_decompress_ptr cinfo)
{
    return reinterpret_cast<XJpegDecompressor*>(cinfo);
}

// Throws the library's message code as an int instead of returning. Open, Decode and Compress
// catch it and tear the library state down themselves.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    throw int(cinfo->err->msg_code);
}

// Library messages are dropped rather than printed.
void JpegOutputNothing(j_common_ptr) {}

// Warnings are counted as the library does; running out of entropy-coded data is remembered.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    // Non-negative levels are trace messages. Only warnings, which have negative levels, are
    // counted.
    if (level >= 0)
        return;
    // client_data is the XLibJpeg that ReadHeader and Compress set. A hit marker means the
    // entropy-coded data ended early, and DecodeRows turns that into XBMP_ERR_DECODE.
    if (cinfo->err->msg_code == JWRN_HIT_MARKER && cinfo->client_data)
        static_cast<XLibJpeg*>(cinfo->client_data)->insufficientData = true;
    cinfo->err->num_warnings++;
}

void JpegInitSource(j_decompress_ptr cinfo)
{
    // Header reading always starts at byte 0 of the stream, whatever position the caller left it
    // at.
    auto* src = reinterpret_cast<XJpegSource*>(cinfo->src);
    if (src && src->stream)
        src->stream->Seek(0);
}

boolean JpegFillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<XJpegSource*>(cinfo->src);
    if (!src || !src->cinfo || !src->stream)
        return FALSE;
    XReadStream& s = *src->stream;
    // Reads at most 65536 bytes per call. A 100000-byte file gives 65536, then 34464, and the
    // third call reaches the end.
    const int64_t remaining = s.GetSize() - s.GetPosition();
    if (remaining > 0) {
        const DWORD want = DWORD(std::min<int64_t>(remaining, int64_t(kSourceBufferSize)));
        DWORD got = 0;
        // A short read counts as a failure; a partial buffer is never handed to the library.
        if (!s.Read(src->buffer, want, &got) || got != want)
            return FALSE;
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = want;
        // Real data clears the flag, so the fake EOI can only follow an empty read.
        src->eoiInserted = FALSE;
        return TRUE;
    }
    // The data has ended: inside the header that is an incomplete file; inside the image an EOI
    // marker lets the library finish the rows it has.
    if (src->eoiInserted || Container(cinfo)->readingHeader)
        return FALSE;
    // The fake EOI is handed out once; a second end of data returns FALSE at the check above.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = 2;
    src->eoiInserted = TRUE;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long n)
{
    auto* src = reinterpret_cast<XJpegSource*>(cinfo->src);
    if (!src || n <= 0)
        return;
    const int64_t skip = int32_t(n);
    const int64_t left = int64_t(src->pub.bytes_in_buffer);
    // A skip past the buffered bytes empties the buffer and seeks over the rest. With 10 bytes
    // buffered and n = 50, the stream moves forward 40 bytes.
    if (skip >= left) {
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = 0;
        src->stream->Seek(src->stream->GetPosition() + (skip - left));
    } else {
        src->pub.next_input_byte += skip;
        src->pub.bytes_in_buffer -= size_t(skip);
    }
}

void JpegTermSource(j_decompress_ptr cinfo)
{
    // Freed with free to match the calloc in ReadHeader. The pointer is nulled so that the error
    // paths, which call term_source only when src is set, cannot free it twice.
    free(cinfo->src);
    cinfo->src = nullptr;
}

// Copies n bytes of marker data through the source manager; false when the data ends.
bool ReadMarkerBytes(j_decompress_ptr cinfo, uint8_t* dst, size_t n)
{
    // Reads through the library's own source manager, so marker bytes come from the same buffer
    // the library is consuming. A null dst skips the bytes.
    jpeg_source_mgr* s = cinfo->src;
    while (n > 0) {
        // Refills only when the buffer is empty. A FALSE from fill_input_buffer, meaning the data
        // ended, makes the read fail.
        if (s->bytes_in_buffer == 0 && !s->fill_input_buffer(cinfo))
            return false;
        const size_t k = std::min(n, s->bytes_in_buffer);
        if (dst) {
            memcpy(dst, s->next_input_byte, k);
            dst += k;
        }
        s->next_input_byte += k;
        s->bytes_in_buffer -= k;
        n -= k;
    }
    return true;
}

// The big-endian marker length counts its own two bytes, so the payload is length - 2 bytes.
bool ReadMarkerLength(j_decompress_ptr cinfo, unsigned* length)
{
    uint8_t b[2];
    if (!ReadMarkerBytes(cinfo, b, 2))
        return false;
    *length = (unsigned(b[0]) << 8) | b[1];
    return true;
}

// APP1: EXIF (the first one wins) and XMP (the last one wins).
boolean JpegReadApp1(j_decompress_ptr cinfo)
{
    unsigned length = 0;
    // Below 2 the length is malformed; exactly 2 means an empty segment, which is accepted.
    if (!ReadMarkerLength(cinfo, &length) || length < 2)
        return FALSE;
    if (length == 2)
        return TRUE;
    const size_t payloadSize = length - 2;
    // Sized length - 1 so one zero byte follows the payload. For example, a length of 100 gives a
    // 98-byte payload in a 99-byte vector.
    auto payload = std::make_shared<XByteVector>(length - 1);   // a zero byte behind the payload
    if (!ReadMarkerBytes(cinfo, payload->data(), payloadSize))
        return FALSE;
    XBitmapLoadInfo* r = Container(cinfo)->request;
    // The payload is read even when nothing is examined, so the source stays in step. Only
    // payloads of 5 bytes or more are examined.
    if (length <= 6 || !r)
        return TRUE;
    const uint8_t* p = payload->data();
    if (memcmp(p, "Exif", 4) == 0) {
        // The !r->exif check keeps the first parsed EXIF, so later APP1 EXIF segments are ignored.
        if (r->readExif && !r->exif) {
            std::shared_ptr<IExif> exif = MakeSharedXExif();
            if (exif && exif->Parse(p, payloadSize))
                r->exif = std::move(exif);
        }
        // Drops the trailing zero before handing over the vector. Later XMP handling sits in the
        // else branch and never touches the moved payload.
        if (r->keepRawExif && !r->rawExif) {
            payload->resize(payloadSize);
            r->rawExif = std::move(payload);
        }
    } else if (r->readXmp && length > 31 && memcmp(p, kXmpSignature, kXmpSignatureSize) == 0 &&
               p[kXmpSignatureSize] == '<') {
        const uint8_t* text = p + kXmpSignatureSize;
        // Bounded by the rest of the payload and stopping at the first zero; the extra zero byte
        // behind the payload also limits it.
        const size_t n = strnlen(reinterpret_cast<const char*>(text), payloadSize - kXmpSignatureSize);
        r->xmp = std::make_shared<XByteString>(reinterpret_cast<const char*>(text), n);
    }
    return TRUE;
}

// COM: the comment, decoded in the request's code page (or as UTF-8/UTF-16 when it says so).
boolean JpegReadComment(j_decompress_ptr cinfo)
{
    unsigned length = 0;
    if (!ReadMarkerLength(cinfo, &length))
        return FALSE;
    if (length <= 2)
        return TRUE;
    // calloc zeroes the one byte beyond the payload as well.
    std::unique_ptr<uint8_t, decltype(&free)> bytes(static_cast<uint8_t*>(calloc(length - 1, 1)), &free);
    if (!bytes)
        return FALSE;
    if (!ReadMarkerBytes(cinfo, bytes.get(), length - 2))
        return FALSE;
    if (XBitmapLoadInfo* r = Container(cinfo)->request) {
        XTextDecoder decoder;
        // The comment is replaced only when decoding succeeds, so a later COM marker overwrites an
        // earlier one.
        if (decoder.Decode(bytes.get(), length - 2, XTextOptionsForCodePage(r->textCodePage)))
            r->comment = decoder.text ? decoder.text : L"";
        decoder.Reset();
    }
    return TRUE;
}

void JpegInitDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<XJpegDestination*>(cinfo->dest);
    // Taken from the image pool, which the library releases when compression ends or is destroyed.
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kDestinationBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBufferSize;
}

// error_exit is JpegErrorExit and throws. The throw below keeps the function noreturn even if a
// different error_exit returned.
[[noreturn]] void WriteFailed(j_compress_ptr cinfo)
{
    cinfo->err->msg_code = JERR_FILE_WRITE;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    throw int(JERR_FILE_WRITE);
}

boolean JpegEmptyOutput(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<XJpegDestination*>(cinfo->dest);
    // The library calls this only when the buffer is full, so the whole buffer is written.
    if (!dest->stream->Write(dest->buffer, int64_t(kDestinationBufferSize)))
        WriteFailed(cinfo);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBufferSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<XJpegDestination*>(cinfo->dest);
    // Writes what is left: with 1000 bytes still free, 3096 bytes go out.
    const size_t n = kDestinationBufferSize - dest->pub.free_in_buffer;
    if (n > 0 && !dest->stream->Write(dest->buffer, int64_t(n)))
        WriteFailed(cinfo);
}

void SetUpErrorManager(jpeg_error_mgr* err)
{
    // jpeg_std_error fills in all defaults first; only the three handlers below are replaced.
    jpeg_std_error(err);
    err->error_exit = JpegErrorExit;
    err->output_message = JpegOutputNothing;
    err->emit_message = JpegEmitMessage;
}

// Only the first component's sampling factors are consulted. For example, Y at 2x2 gives 4:2:0,
// and any unlisted pair gives plain YCbCr.
int32_t SourceFormat(const jpeg_decompress_struct& c)
{
    switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE:
        return XSOURCE_FORMAT_GRAY8;
    case JCS_RGB:
        return XSOURCE_FORMAT_RGB24;
    case JCS_YCbCr: {
        const int h = c.num_components > 0 ? c.comp_info[0].h_samp_factor : 0;
        const int v = c.num_components > 0 ? c.comp_info[0].v_samp_factor : 0;
        if (h == 1 && v == 1) return XSOURCE_FORMAT_YCBCR_444;
        if (h == 2 && v == 1) return XSOURCE_FORMAT_YCBCR_422;
        if (h == 2 && v == 2) return XSOURCE_FORMAT_YCBCR_420;
        if (h == 4 && v == 1) return XSOURCE_FORMAT_YCBCR_411;
        if (h == 4 && v == 2) return XSOURCE_FORMAT_YCBCR_410;
        return XSOURCE_FORMAT_YCBCR;
    }
    case JCS_CMYK:
        return XSOURCE_FORMAT_CMYK;
    case JCS_YCCK:
        return XSOURCE_FORMAT_YCCK;
    default:
        return XSOURCE_FORMAT_NONE;
    }
}

// Meant for positive operands: 1001 rows at 1/8 scale gives (1001 + 7) / 8 = 126.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return (a + b - 1) / b;
}

}  // namespace

// calloc zeroes both blocks, so global_state starts at 0 and Live is false. Open reports
// XBMP_ERR_TOO_LARGE if either allocation returned null.
XLibJpeg::XLibJpeg()
{
    decompressor = static_cast<XJpegDecompressor*>(calloc(1, sizeof(XJpegDecompressor)));
    errorManager = static_cast<jpeg_error_mgr*>(calloc(1, sizeof(jpeg_error_mgr)));
}

XLibJpeg::~XLibJpeg()
{
    EndDecompression();
    free(decompressor);
    free(errorManager);
}

bool XLibJpeg::Live() const
{
    // global_state becomes nonzero at jpeg_create_decompress and returns to 0 after jpeg_destroy
    // or the memsets in Reset, ReadHeader and EndDecompression.
    return decompressor && decompressor->cinfo.global_state != 0;
}

// Always returns false, so callers can write return Fail(code).
bool XLibJpeg::Fail(uint32_t code)
{
    error.code = code;
    error.detail = 0;
    return false;
}

XBitmapError* XLibJpeg::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

// A progress callback that sets cancel to nonzero stops the operation; without a callback the
// operation never stops here.
bool XLibJpeg::ReportProgress(int row, int rows)
{
    if (!progress)
        return true;
    uint8_t cancel = 0;
    progress->OnProgress(row, rows, &cancel, 0);
    return cancel == 0;
}

void XLibJpeg::EndDecompression()
{
    if (!Live())
        return;
    j_decompress_ptr cinfo = &decompressor->cinfo;
    // After an access fault the library's state may be broken; if ending it faults again, the
    // state is abandoned rather than taking the process down.
    const DWORD fault = RunTrappingAccessFaults([cinfo]() noexcept {
        if (cinfo->src)
            (*cinfo->src->term_source)(cinfo);
        jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
    });
    // Zeroing the struct makes Live false, so the abandoned state is never destroyed again.
    if (fault)
        memset(cinfo, 0, sizeof *cinfo);
}

void XLibJpeg::Close()
{
    EndDecompression();
}

void XLibJpeg::Reset()
{
    error = {};
    if (decompressor)
        memset(decompressor, 0, sizeof *decompressor);
    stream = nullptr;
    progress.reset();
}

bool XLibJpeg::Open(XReadStream& s, XBitmapLoadInfo& r)
{
    // This must come before Reset: Reset zeroes cinfo, and afterwards Live would report false,
    // leaving the previous decompressor undestroyed.
    EndDecompression();
    Reset();
    if (!decompressor || !errorManager)
        return Fail(XBMP_ERR_TOO_LARGE);
    progress = r.progress;
    stream = &s;
    insufficientData = false;
    bool ok = false;
    j_decompress_ptr cinfo = &decompressor->cinfo;
    // Library errors arrive as int exceptions from JpegErrorExit, allocation failures as other
    // exceptions, and access faults as a nonzero fault.
    const DWORD fault = RunTrappingAccessFaults([&]() noexcept {
        try {
            ok = ReadHeader(r);
        } catch (int code) {
            // Frees the source and nulls cinfo->src, so a later EndDecompression does not free it
            // again.
            if (cinfo->src)
                (*cinfo->src->term_source)(cinfo);
            // Unsupported frame types and empty images count as codec limits; every other library
            // error is XBMP_ERR_UNKNOWN.
            ok = Fail(code == JERR_SOF_UNSUPPORTED || code == JERR_EMPTY_IMAGE ? XBMP_ERR_CODEC
                                                                             : XBMP_ERR_UNKNOWN);
        } catch (...) {
            if (cinfo->src)
                (*cinfo->src->term_source)(cinfo);
            ok = Fail(XBMP_ERR_TOO_LARGE);
        }
    });
    // Cleared here as well because an exception inside jpeg_read_header skips the reset in
    // ReadHeader.
    decompressor->readingHeader = false;
    if (fault) {
        Fail(XBMP_ERR_EXCEPTION);
        if (progress)
            progress->OnError(XBMP_ERR_EXCEPTION);
        return false;
    }
    if (!ok)
        return false;
    r.canDecodeScaled = true;
    r.convertsDepth = true;
    r.naturalBitsPerPixel = 24;
    // Library dimensions are unsigned and are clamped to INT32_MAX.
    r.width = int32_t(std::min<JDIMENSION>(cinfo->image_width, INT32_MAX));
    r.height = int32_t(std::min<JDIMENSION>(cinfo->image_height, INT32_MAX));
    r.sourceFormat = SourceFormat(*cinfo);
    // Unit 1 is dots per inch and unit 2 is dots per centimetre, rounded to dpi. For example, 118
    // gives (29972 + 50) / 100 = 300. Unit 0 leaves dpi unchanged.
    if (cinfo->density_unit == 1) {
        r.dpiX = cinfo->X_density;
        r.dpiY = cinfo->Y_density;
    } else if (cinfo->density_unit == 2) {
        r.dpiX = (cinfo->X_density * 254 + 50) / 100;
        r.dpiY = (cinfo->Y_density * 254 + 50) / 100;
    }
    return true;
}

bool XLibJpeg::ReadHeader(XBitmapLoadInfo& r)
{
    j_decompress_ptr cinfo = &decompressor->cinfo;
    // Both blocks are zeroed before jpeg_create_decompress, so the request pointer and
    // readingHeader must be set after this.
    memset(decompressor, 0, sizeof *decompressor);
    memset(errorManager, 0, sizeof *errorManager);
    decompressor->request = &r;
    cinfo->err = errorManager;
    SetUpErrorManager(errorManager);
    jpeg_create_decompress(cinfo);
    // Set after creation so JpegEmitMessage can reach insufficientData.
    cinfo->client_data = this;

    auto* src = static_cast<XJpegSource*>(calloc(1, sizeof(XJpegSource)));
    if (!src)
        return Fail(XBMP_ERR_TOO_LARGE);
    src->pub.init_source = JpegInitSource;
    src->pub.fill_input_buffer = JpegFillInput;
    src->pub.skip_input_data = JpegSkipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->stream = stream;
    src->cinfo = cinfo;
    cinfo->src = &src->pub;

    // COM and APP1 go to the custom readers above. APP2 is saved, up to 0xFFFF bytes, so
    // jpeg_read_icc_profile can assemble the ICC chunks afterwards.
    jpeg_set_marker_processor(cinfo, JPEG_COM, JpegReadComment);
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, JpegReadApp1);
    jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);

    decompressor->readingHeader = true;
    // With require_image TRUE, running out of data makes JpegFillInput return FALSE, and the
    // library then returns JPEG_SUSPENDED.
    const int result = jpeg_read_header(cinfo, TRUE);
    decompressor->readingHeader = false;
    if (result == JPEG_SUSPENDED)
        return Fail(XBMP_ERR_PARSE);
    if (r.readIccProfile || r.jpegReadProfile) {
        // Releasing first means a file without ICC data leaves the request with no profile.
        r.ReleaseEmbeddedProfile();
        JOCTET* icc = nullptr;
        unsigned int length = 0;
        // The library allocates icc with malloc, and it is freed here whether or not a buffer was
        // made.
        if (jpeg_read_icc_profile(cinfo, &icc, &length) && icc && length > 0)
            r.embeddedProfile = MakeSharedXBuffer(icc, length);
        free(icc);
    }
    return true;
}

// True for CMYK output when no embedded profile will be used, either because colour management is
// off or because the profile is absent or empty.
bool XLibJpeg::NeedsCmykProfile(XBitmapLoadInfo& r)
{
    if (!Live() || decompressor->cinfo.out_color_space != JCS_CMYK)
        return false;
    return r.colorManagement == 0 || !r.embeddedProfile || r.embeddedProfile->size == 0;
}

bool XLibJpeg::Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                      int bytesPerPixel)
{
    // 16-byte output is refused when the request marks the source as high precision.
    if (bytesPerPixel == 16 && r.highPrecisionSource)
        return Fail(XBMP_ERR_CODEC);
    if (!Live())
        return Fail(XBMP_ERR_NOT_OPENED);
    // ClearRowsLeft starts at rowsDone, so it must count from zero for this decode.
    rowsDone = 0;
    insufficientData = false;
    // Markers read during decoding fill this call's request.
    decompressor->request = &r;
    j_decompress_ptr cinfo = &decompressor->cinfo;
    bool ok = false;
    const DWORD fault = RunTrappingAccessFaults([&]() noexcept {
        try {
            ok = DecodeRows(r, pixels, stride, bytesPerPixel);
        } catch (int code) {
            if (cinfo->src)
                (*cinfo->src->term_source)(cinfo);
            // Rows decoded before the unknown marker are kept, and the call succeeds.
            if (code == JERR_UNKNOWN_MARKER) {
                // The rows decoded so far are the result; the others must not show old memory.
                ClearRowsLeft(r, pixels, stride, bytesPerPixel);
                ok = true;
            } else if (code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED) {
                ok = Fail(XBMP_ERR_CODEC);
                if (progress)
                    progress->OnError(XBMP_ERR_CODEC);
            } else {
                ok = Fail(XBMP_ERR_UNKNOWN);
            }
        } catch (...) {
            if (cinfo->src)
                (*cinfo->src->term_source)(cinfo);
            ok = Fail(XBMP_ERR_TOO_LARGE);
        }
    });
    // After a fault the source is still freed, but the decompressor itself is left for
    // EndDecompression.
    if (fault) {
        if (cinfo->src)
            (*cinfo->src->term_source)(cinfo);
        Fail(XBMP_ERR_EXCEPTION);
        if (progress)
            progress->OnError(XBMP_ERR_EXCEPTION);
        return false;
    }
    return ok;
}

void XLibJpeg::ClearRowsLeft(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel)
{
    // The caller's buffer holds the request's size at the chosen scale.
    const int d = r.scaleDenominator > 0 ? r.scaleDenominator : 1;
    // Only the 3- and 4-byte layouts that DecodeRows writes are cleared; anything else is left
    // untouched.
    if (!pixels || stride <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) || r.width <= 0 ||
        r.height <= 0)
        return;
    // Example: a height of 1001 at d = 8 gives 126 rows, and the cleared width never exceeds what
    // the stride holds.
    const int64_t rows = CeilDiv(r.height, d);
    const int64_t width = std::min<int64_t>(CeilDiv(r.width, d), stride / bytesPerPixel);
    for (int64_t y = rowsDone; y < rows; ++y)
        memset(pixels + y * stride, 0, size_t(width * bytesPerPixel));
}

bool XLibJpeg::DecodeRows(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel)
{
    j_decompress_ptr cinfo = &decompressor->cinfo;
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return Fail(XBMP_ERR_PIXEL_FORMAT);
    if (r.scaleDenominator < 0 || !pixels)
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    // A denominator of 0 means full size.
    const int d = r.scaleDenominator == 0 ? 1 : r.scaleDenominator;
    // Multiplies the scale_denom left by jpeg_read_header. The library may pick a nearby scale,
    // and the size check below catches that.
    cinfo->scale_denom *= unsigned(d);
    const bool cmyk = cinfo->out_color_space == JCS_CMYK;
    // CMYK output stays CMYK for the conversions below; every other colour space is decoded
    // straight into BGR or BGRA.
    if (!cmyk)
        cinfo->out_color_space = bytesPerPixel == 3 ? JCS_EXT_BGR : JCS_EXT_BGRA;
    cinfo->quantize_colors = FALSE;
    if (!jpeg_start_decompress(cinfo))
        return Fail(XBMP_ERR_INVALID_SIZE);
    const JDIMENSION w = cinfo->output_width, h = cinfo->output_height;
    if (stride / bytesPerPixel < int64_t(w))
        return Fail(XBMP_ERR_INVALID_SIZE);
    // The caller's buffer holds the request's size at this scale, and no more: a request whose
    // size was changed after Open, or a scale the library rounds, gets no rows written.
    if (r.width <= 0 || r.height <= 0 || int64_t(w) != CeilDiv(r.width, d) ||
        int64_t(h) != CeilDiv(r.height, d))
        return Fail(XBMP_ERR_INVALID_OUTPUT);

    // Rows of 4 bytes per pixel plus slack, taken from the image pool. Only the CMYK path reads
    // into this buffer.
    JSAMPARRAY rowBuffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                       JPOOL_IMAGE, w * 4 + kRowBufferSlack, 1);
    if (!rowBuffer)
        return Fail(XBMP_ERR_TOO_LARGE);

    // The colour transform of this decode.
    XIccTransform transform;
    const uint32_t outFormat = bytesPerPixel == 3 ? TYPE_BGR_8 : TYPE_BGRA_8;
    // colorManagement 0 is off. 2 with a target profile converts to that profile; otherwise the
    // built-in sRGB is the target.
    if (r.colorManagement != 0) {
        const XIccProfileData srgb = BuiltinSrgbProfile();
        const void* dst = srgb.data;
        uint64_t dstSize = srgb.size;
        if (r.colorManagement == 2 && !r.targetProfile.empty()) {
            dst = r.targetProfile.data();
            dstSize = r.targetProfile.size();
        }
        // An embedded profile takes precedence. CMYK rows are described to the transform as
        // TYPE_CMYK_8_REV.
        if (r.embeddedProfile && r.embeddedProfile->size > 0) {
            transform.Create(r.embeddedProfile->data, uint64_t(r.embeddedProfile->size),
                             cmyk ? TYPE_CMYK_8_REV : outFormat, dst, dstSize, outFormat, false);
        } else if (!cmyk && r.exif && r.exif->GetColorSpace() == XEXIF_COLORSPACE_ADOBE_RGB) {
            const XIccProfileData adobe = BuiltinAdobeRgbProfile();
            transform.Create(adobe.data, adobe.size, outFormat, dst, dstSize, outFormat, false);
        }
    }
    // When CMYK has no ICC transform, the request fetches a CMYK profile, which becomes the
    // converter below.
    if (cmyk && transform.IsEmpty())
        r.FetchCmykProfile();

    if (!cmyk) {
        // Example: 3000 rows report every 30 rows, and 500 rows every 10.
        const JDIMENSION step = std::max(kProgressMinRows, h / 100);
        for (JDIMENSION y = 0; cinfo->output_scanline < h; ++y) {
            JSAMPROW row = pixels + int64_t(y) * stride;
            // Decodes straight into the caller's row, which the transform then converts in place.
            if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
                return false;
            if (transform.HasTransform())
                transform.Convert(row, row, int(w));
            rowsDone = int(y) + 1;
            if (y % step == 0 && !ReportProgress(int(y), int(h)))
                return Fail(XBMP_ERR_CANCELLED);
        }
        // colorManaged is set only when a transform was actually made.
        if (!transform.IsEmpty())
            r.colorManaged = true;
    } else {
        // The fetched converter is used only when no ICC transform exists.
        XRowBuffers* converter = transform.IsEmpty() ? r.cmykProfile.get() : nullptr;
        const size_t rowBytes = size_t(w) * size_t(bytesPerPixel);
        for (JDIMENSION y = 0; cinfo->output_scanline < h; ++y) {
            if (jpeg_read_scanlines(cinfo, rowBuffer, 1) != 1)
                return false;
            const uint8_t* s = rowBuffer[0];
            uint8_t* out = pixels + int64_t(y) * stride;
            if (!transform.IsEmpty()) {
                // Pre-filled so the fourth byte of each pixel is 0xFF unless the transform writes
                // it.
                if (bytesPerPixel == 4)
                    memset(out, 0xFF, rowBytes);
                transform.Convert(s, out, int(w));
            } else if (converter) {
                const bool usable = converter->transform && !converter->transform->IsEmpty();
                if (bytesPerPixel == 4) {
                    // The converter writes 3-byte rows into rowB, and these are spread to 4 bytes
                    // with opaque alpha.
                    if (usable && converter->Reserve(int(w))) {
                        converter->transform->Convert(s, converter->rowB, int(w));
                        for (JDIMENSION x = 0; x < w; ++x) {
                            out[x * 4 + 0] = converter->rowB[x * 3 + 0];
                            out[x * 4 + 1] = converter->rowB[x * 3 + 1];
                            out[x * 4 + 2] = converter->rowB[x * 3 + 2];
                            out[x * 4 + 3] = 0xFF;
                        }
                    } else {
                        memset(out, 0, rowBytes);   // nothing to convert with: a defined row
                    }
                } else if (usable) {
                    converter->transform->Convert(s, out, int(w));
                } else {
                    memset(out, 0, rowBytes);
                }
            } else {
                // Fallback without any profile: each of the first three samples is scaled by the
                // fourth. For example, s[2] = 200 with s[3] = 128 gives out[0] = 100. The output
                // order is s[2], s[1], s[0].
                for (JDIMENSION x = 0; x < w; ++x, s += 4, out += bytesPerPixel) {
                    out[0] = uint8_t((s[2] * s[3]) >> 8);
                    out[1] = uint8_t((s[1] * s[3]) >> 8);
                    out[2] = uint8_t((s[0] * s[3]) >> 8);
                    if (bytesPerPixel == 4)
                        out[3] = 0xFF;
                }
            }
            rowsDone = int(y) + 1;
            if (y % kCmykProgressRows == 0 && !ReportProgress(int(y), int(h)))
                return Fail(XBMP_ERR_CANCELLED);
        }
        // Set in every CMYK case, including the plain fallback and rows zeroed for lack of a
        // converter.
        r.colorManaged = true;
    }

    // Truncated data records XBMP_ERR_DECODE, yet the call still returns true, so the caller gets
    // the rows with the error set.
    if (insufficientData || (cinfo->src && reinterpret_cast<XJpegSource*>(cinfo->src)->eoiInserted)) {
        Fail(XBMP_ERR_DECODE);
        if (progress)
            progress->OnError(XBMP_ERR_DECODE);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool XLibJpeg::Encode(const XBitmap* bitmap, XWriteStream* s, const XBitmapEncodeOptions* options)
{
    // A null or empty bitmap, stream or options is rejected before any library call.
    if (!bitmap || !bitmap->pixels || bitmap->width == 0 || bitmap->height == 0 || !s || !options)
        return Fail(XSTREAM_ERR_INVALID_ARG);
    if (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32)
        return Fail(XBMP_ERR_UNSUPPORTED_BPP);
    progress = options->progress;
    // The encode progress callback is held only for the duration of Compress.
    const bool ok = Compress(*bitmap, *s, *options);
    progress.reset();
    return ok;
}

bool XLibJpeg::Compress(const XBitmap& bitmap, XWriteStream& s, const XBitmapEncodeOptions& o)
{
    // Compressor and error manager live on the stack, so every path inside the try must destroy
    // the compressor before returning.
    jpeg_compress_struct c;
    memset(&c, 0, sizeof c);
    jpeg_error_mgr err;
    memset(&err, 0, sizeof err);
    c.err = &err;
    SetUpErrorManager(&err);
    std::string comment;
    // The comment is converted to UTF-8 before the try, outside the library's error handling.
    if (!o.comment.IsEmpty())
        Utf16ToUtf8(o.comment.GetString(), o.comment.GetLength(), comment);
    try {
        jpeg_create_compress(&c);
        c.client_data = this;
        // The permanent pool keeps the destination alive until jpeg_destroy_compress.
        auto* dest = static_cast<XJpegDestination*>((*c.mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(&c), JPOOL_PERMANENT, sizeof(XJpegDestination)));
        dest->pub.init_destination = JpegInitDestination;
        dest->pub.empty_output_buffer = JpegEmptyOutput;
        dest->pub.term_destination = JpegTermDestination;
        dest->stream = &s;
        dest->buffer = nullptr;
        c.dest = &dest->pub;

        c.image_width = JDIMENSION(bitmap.width);
        c.image_height = JDIMENSION(bitmap.height);
        c.input_components = bitmap.bytesPerPixel;
        c.in_color_space = bitmap.bitsPerPixel == 24 ? JCS_EXT_BGR : JCS_EXT_BGRA;
        // jpeg_set_defaults reads in_color_space, so it must come after the fields above, and the
        // quality after it.
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, std::clamp(o.quality, 1, 100), TRUE);
        // 1 is 4:4:4, 2 is 4:2:2 and 3 is 4:2:0. When unset, quality 60 picks 3 and quality 90
        // picks 1. Values outside 1-3 keep the library's defaults.
        const int subsampling = o.subsampling != 0 ? o.subsampling : o.quality < kSubsamplingQuality ? 3 : 1;
        if (subsampling >= 1 && subsampling <= 3 && c.num_components >= 3) {
            // Only the luma factors change; both chroma components stay at 1x1.
            c.comp_info[0].h_samp_factor = subsampling == 1 ? 1 : 2;
            c.comp_info[0].v_samp_factor = subsampling == 3 ? 2 : 1;
            for (int i = 1; i < 3; ++i)
                c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        }
        // Markers must be written after jpeg_start_compress and before the first scanline.
        jpeg_start_compress(&c, TRUE);
        if (o.exifBlock)
            jpeg_write_marker(&c, JPEG_APP0 + 1, o.exifBlock->data(), unsigned(o.exifBlock->size()));
        if (!comment.empty())
            jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                              unsigned(comment.size()));
        const int height = bitmap.height;
        // Progress is reported after every step rows, counted from 1.
        const int step = std::max(int(kProgressMinRows), height / 100);
        for (int row = 0; row < height; ++row) {
            JSAMPROW line = bitmap.pixels + int64_t(row) * bitmap.stride;
            jpeg_write_scanlines(&c, &line, 1);
            const int n = row + 1;
            if (n % step == 0 && !ReportProgress(n, height)) {
                // On cancel, the partial output is abandoned and the compressor destroyed.
                jpeg_abort_compress(&c);
                jpeg_destroy_compress(&c);
                return Fail(XBMP_ERR_CANCELLED);
            }
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        return true;
    } catch (int code) {
        jpeg_destroy_compress(&c);
        if (code == JERR_FILE_WRITE)
            return Fail(XBMP_ERR_ENCODE);
        return false;
    } catch (const std::bad_alloc&) {
        jpeg_destroy_compress(&c);
        return Fail(XBMP_ERR_TOO_LARGE);
    }
}
