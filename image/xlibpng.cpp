// The PNG adapter.
#include "image/xlibpng.h"

#include <png.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "common/buffer.h"
#include "common/stream.h"
#include "common/strconv.h"
#include "image/exif.h"
#include "image/resampler.h"

namespace {

// Progress is reported every this many rows while decoding.
constexpr int kProgressRows = 16;
// Encoder progress: every max(kEncodeProgressMinRows, height / 100) rows.
constexpr int kEncodeProgressMinRows = 10;
// The smallest eXIf chunk that can hold a TIFF header.
constexpr png_uint_32 kMinExifChunk = 8;

// libpng's error function: straight to the trap of the running operation, printing nothing.
void PngErrorTrap(png_structp png, png_const_charp)
{
    // The jump lands at the setjmp of whichever operation is running. Every caller that lets
    // libpng raise errors sets png_jmpbuf first, and the message text is dropped.
    png_longjmp(png, 1);
}

void PngWarningIgnore(png_structp, png_const_charp) {}

void PngReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<XReadStream*>(png_get_io_ptr(png));
    DWORD got = 0;
    // A missing stream or a short read raises a libpng error and lands in that operation's trap.
    // For example, Open reports it as XBMP_ERR_PARSE and a decode as XBMP_ERR_DECODE.
    if (!stream || !stream->Read(data, int64_t(length), &got) || got != length)
        png_error(png, "err");
}

void PngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<XWriteStream*>(png_get_io_ptr(png));
    // A refused write becomes a libpng error, and WritePng's trap turns it into XBMP_ERR_ENCODE.
    if (!stream || !stream->Write(data, int64_t(uint32_t(length))))
        png_error(png, "err");
}

// The write callback passes every chunk straight to the stream, so libpng's flush requests need no
// action.
void PngFlushNothing(png_structp) {}

uint32_t PngFormat(int bytesPerPixel)
{
    // Maps 3 and 4 bytes per pixel to Little CMS's 8-bit BGR and BGRA types; any other size gives
    // 0.
    return bytesPerPixel == 3 ? TYPE_BGR_8 : bytesPerPixel == 4 ? TYPE_BGRA_8 : 0;
}

void PngColorManage(XBitmapLoadInfo& r, uint8_t* pixels, int width, int height, int stride,
                    int bytesPerPixel)
{
    const uint32_t format = PngFormat(bytesPerPixel);
    // The transform runs in place, with the same format on both sides.
    r.ColorManage(pixels, width, height, stride, format, format);
}

int32_t SourceFormat(int colorType, int bitDepth, int paletteEntries)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        switch (bitDepth) {
        case 1: return XSOURCE_FORMAT_GRAY1;
        case 2: return XSOURCE_FORMAT_GRAY2;
        case 4: return XSOURCE_FORMAT_GRAY4;
        case 8: return XSOURCE_FORMAT_GRAY8;
        default: return XSOURCE_FORMAT_GRAY16;
        }
    case PNG_COLOR_TYPE_RGB:
        return bitDepth == 16 ? XSOURCE_FORMAT_RGB48 : XSOURCE_FORMAT_RGB24;
    case PNG_COLOR_TYPE_PALETTE: {
        int code = XSOURCE_FORMAT_PALETTE2;
        for (int limit = 2; limit < paletteEntries && code < XSOURCE_FORMAT_PALETTE256; limit *= 2)
            ++code;
        return code;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return bitDepth == 16 ? XSOURCE_FORMAT_GRAY_ALPHA32 : XSOURCE_FORMAT_GRAY_ALPHA16;
    default:
        return bitDepth == 16 ? XSOURCE_FORMAT_RGBA64 : XSOURCE_FORMAT_RGBA32;
    }
}

// The width of an image whose pixels are y / x times as high as wide, in single precision;
// 0 when there is no usable ratio or the product is not a valid width.
int AspectWidth(png_uint_32 width, png_uint_32 resX, png_uint_32 resY)
{
    // For example, width 100 with resX 2000 and resY 4000 gives a ratio of 2 and a width of 200. A
    // ratio of exactly 0 or 1 means no correction, and callers keep the file's width.
    const float ratio = float(resY) / float(resX);
    if (ratio == 0.0f || ratio == 1.0f)
        return 0;
    const float w = float(width) * ratio;
    if (!std::isfinite(w) || w < 1.0f || w > 2147483647.0f)
        return 0;
    return int(std::trunc(double(w)));
}

// The eXIf chunk of an EXIF block longer than 6 bytes: a leading "Exif" 00 00 is dropped.
struct ExifChunk {
    const uint8_t* data = nullptr;
    png_uint_32 size = 0;
};
ExifChunk ExifChunkOf(const std::vector<uint8_t>* block)
{
    ExifChunk c;
    // Blocks of 6 bytes or fewer give an empty chunk, so WritePng writes no eXIf. The size is
    // capped at 32 bits because libpng's chunk length is a png_uint_32.
    if (!block || block->size() <= 6)
        return c;
    c.data = block->data();
    c.size = png_uint_32(std::min<size_t>(block->size(), 0xFFFFFFFFu));
    if (memcmp(c.data, "Exif\0\0", 6) == 0) {
        c.data += 6;
        c.size -= 6;
    }
    return c;
}

}  // namespace

XLibPng::~XLibPng()
{
    DestroyPng();
}

bool XLibPng::Fail(uint32_t code)
{
    error.code = code;
    error.detail = 0;
    return false;
}

XBitmapError* XLibPng::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

// With no progress sink, rows are never cancelled. Otherwise any nonzero cancel flag set by the
// sink stops the operation.
bool XLibPng::ReportProgress(int row, int rows)
{
    if (!progress)
        return true;
    uint8_t cancel = 0;
    progress->OnProgress(row, rows, &cancel, 0);
    return cancel == 0;
}

bool XLibPng::CreatePng(XReadStream& stream)
{
    // A false return from here becomes XBMP_ERR_TOO_LARGE in Open, because only allocation can
    // fail at this point.
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorTrap, PngWarningIgnore);
    if (!png)
        return false;
    info = png_create_info_struct(png);
    endInfo = png_create_info_struct(png);
    if (!info || !endInfo) {
        // DestroyPng also frees whichever info struct was created, since it checks each pointer.
        DestroyPng();
        return false;
    }
    // libpng keeps the stream's address, so the stream must outlive the read struct until
    // DestroyPng.
    png_set_read_fn(png, &stream, PngReadData);
    png_set_error_fn(png, nullptr, PngErrorTrap, PngWarningIgnore);
    png_set_read_status_fn(png, nullptr);
    // Expansion turns palette, low-depth grey and tRNS into 8- or 16-bit samples with alpha, and
    // grey-to-RGB follows. The decoded rows therefore always have three or four channels.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    if (bgrOrder)
        png_set_bgr(png);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_IF_SAFE, nullptr, 0);
    return true;
}

void XLibPng::DestroyPng()
{
    // Nulling the pointers makes repeated calls harmless, and Open, Close, Decode and the
    // destructor all call this.
    if (png)
        png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    png = nullptr;
    info = nullptr;
    endInfo = nullptr;
}

void XLibPng::Close()
{
    DestroyPng();
    error = {};
    progress.reset();
    openedBitsPerPixel = 0;
    endRead = 0;
    transformsUpdated = 0;
    passes = 1;
}

// Every per-image flag is reset, because a reused decoder would otherwise skip
// png_read_update_info or png_read_end for the new file.
bool XLibPng::Open(XReadStream& stream, XBitmapLoadInfo& r)
{
    DestroyPng();
    error = {};
    progress = r.progress;
    endRead = 0;
    transformsUpdated = 0;
    openedBitsPerPixel = 0;
    passes = 1;
    if (!CreatePng(stream))
        return Fail(XBMP_ERR_TOO_LARGE);
    // The trap stays valid through ReadHeader, because Open's frame is still live while it runs. A
    // libpng error in the header therefore destroys the struct and reports XBMP_ERR_PARSE.
    if (setjmp(png_jmpbuf(png))) {
        DestroyPng();
        return Fail(XBMP_ERR_PARSE);
    }
    png_read_info(png, info);
    return ReadHeader(r);
}

bool XLibPng::ReadHeader(XBitmapLoadInfo& r)
{
    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    int paletteEntries = 0;
    png_get_PLTE(png, info, &palette, &paletteEntries);

    if (bitDepth == 16)
        r.sourceBitsPerSample = 16;
    r.sourceFormat = SourceFormat(colorType, bitDepth, paletteEntries);
    // A depth of 0 keeps the file's channels. 24 strips alpha, and 32 adds an opaque filler byte
    // after each pixel. These transforms are set before png_read_update_info, which is why Decode
    // insists on the same depth.
    switch (r.bitsPerPixel) {
    case 0:
        break;
    case 24:
        png_set_strip_alpha(png);
        break;
    case 32:
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
        break;
    default:
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    }
    if (r.dropAlpha)
        png_set_strip_alpha(png);

    if (r.readIccProfile && png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length >= 4) {
            // libpng checked that the profile's own size field equals the chunk's length.
            const uint32_t declared = (uint32_t(profile[0]) << 24) | (uint32_t(profile[1]) << 16) |
                                      (uint32_t(profile[2]) << 8) | profile[3];
            if (declared != 0 && declared <= length)
                r.embeddedProfile = MakeSharedXBuffer(profile, declared);
        }
    }

    r.width = int32_t(w);
    r.height = int32_t(h);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Only a metre unit gives a ratio worth applying. A zero resX is excluded before the division
    // in AspectWidth.
    if (r.applyAspectRatio && png_get_pHYs(png, info, &resX, &resY, &unit) &&
        unit == PNG_RESOLUTION_METER && resX != 0) {
        if (int corrected = AspectWidth(w, resX, resY))
            r.width = corrected;
    }
    r.convertsDepth = true;
    r.imageType = XIMAGE_TYPE_PNG;
    // Alpha comes from the colour type or a tRNS chunk; asking for opaque pixels removes it.
    const bool alpha = colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA ||
                       png_get_valid(png, info, PNG_INFO_tRNS);
    // A file with alpha but dropAlpha set reports 24 bits, matching the strip transform set above.
    r.naturalBitsPerPixel = alpha && !r.dropAlpha ? 32 : 24;
    png_uint_32 frames = 0, plays = 0;
    if (png_get_valid(png, info, PNG_INFO_acTL) && png_get_acTL(png, info, &frames, &plays) && frames > 1)
        r.animated = true;
    // Decode and CanDecodeToSize compare the request's depth against this, because the transforms
    // chosen here are already fixed in the read struct.
    openedBitsPerPixel = uint32_t(r.bitsPerPixel);
    return true;
}

void XLibPng::UpdateInfo()
{
    // libpng takes png_read_update_info only once per read, so the flag keeps the later decode
    // paths from calling it again. passes becomes the interlace pass count, which is 7 for Adam7
    // and 1 otherwise.
    if (transformsUpdated)
        return;
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    transformsUpdated = 1;
}

bool XLibPng::CanDecodeToSize(XBitmapLoadInfo& r)
{
    // Direct scaling is allowed only for a single-pass, unanimated image whose request keeps the
    // opened depth and the file's height. The width may be the file's own or its aspect-corrected
    // width, because the resampler takes each source row exactly once, in order.
    if (!png || !info || r.imageType != XIMAGE_TYPE_PNG)
        return false;
    if ((r.bitsPerPixel != 0 && r.bitsPerPixel != 24 && r.bitsPerPixel != 32) ||
        uint32_t(r.bitsPerPixel) != openedBitsPerPixel || r.highPrecisionSource)
        return false;
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || png_get_valid(png, info, PNG_INFO_acTL))
        return false;
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (r.height != int64_t(h) || r.width <= 0 || r.height <= 0)
        return false;
    if (r.width == int64_t(w))
        return true;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (r.applyAspectRatio && png_get_pHYs(png, info, &resX, &resY, &unit) &&
        unit == PNG_RESOLUTION_METER && resX != 0) {
        const int corrected = AspectWidth(w, resX, resY);
        return corrected != 0 && r.width == corrected;
    }
    return false;
}

bool XLibPng::Decode(XReadStream& stream, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                     int bytesPerPixel)
{
    // The requested-size path comes first and checks for an open struct itself. On failure it
    // returns without destroying the struct, which Close or the next Open does instead.
    if (r.requestedWidth > 0 && r.requestedHeight > 0 && CanDecodeToSize(r))
        return DecodeToSize(r, pixels, stride, bytesPerPixel);
    if (!png)
        return Fail(XBMP_ERR_NOT_OPENED);
    if (uint32_t(r.bitsPerPixel) != openedBitsPerPixel ||
        (r.bitsPerPixel != 0 && r.bitsPerPixel != 24 && r.bitsPerPixel != 32))
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    // DecodeRows chooses between a straight decode and a stretched one from the request's width,
    // which ReadHeader may have aspect-corrected.
    const bool ok = DecodeRows(r, r.width, r.height, pixels, stride, bytesPerPixel);
    // Metadata is read even after a failed decode, and the struct is destroyed either way, so
    // another Decode needs another Open.
    ReadMetadata(r);
    DestroyPng();
    return ok;
}

void XLibPng::ReadMetadata(XBitmapLoadInfo& r)
{
    // Text chunks are read before EXIF. Both go through ReadEnd, so the chunks after the image
    // data are read only once.
    if (r.readXmp || r.readText)
        ReadTextChunks(r);
    if (r.readExif || r.keepRawExif)
        ReadExifChunk(r);
}

bool XLibPng::DecodeToSize(XBitmapLoadInfo& r, uint8_t* pixels, int stride, int bytesPerPixel)
{
    if (r.requestedWidth <= 0 || r.requestedHeight <= 0 || !pixels ||
        (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        int64_t(stride) < int64_t(r.requestedWidth) * bytesPerPixel)
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    XRowResampler resampler;
    if (!resampler.Init(int(w), int(h), r.requestedWidth, r.requestedHeight, bytesPerPixel, pixels,
                        stride))
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    // The resampler owns a buffer for one source row. Each png_read_row fills it, and ProcessRows
    // folds it into the target pixels.
    uint8_t* row = resampler.row.data();
    // The trap is set after the resampler exists, so a libpng error during the rows returns
    // XBMP_ERR_DECODE from this frame.
    if (setjmp(png_jmpbuf(png)))
        return Fail(XBMP_ERR_DECODE);
    png_set_strip_16(png);
    if (bytesPerPixel == 3)
        png_set_strip_alpha(png);
    UpdateInfo();
    // The row width after the transforms must equal w times bytesPerPixel. Otherwise png_read_row
    // would write a different width than the row buffer and the resampler expect.
    if (png_get_rowbytes(png, info) != size_t(w) * size_t(bytesPerPixel))
        return Fail(XBMP_ERR_PIXEL_FORMAT);
    for (png_uint_32 i = 0; i < h; ++i) {
        png_read_row(png, row, nullptr);
        // Progress is checked on rows 0, 16, 32 and so on, with each counted against the file's
        // height.
        if (i % kProgressRows == 0 && !ReportProgress(int(i), int(h)))
            return Fail(XBMP_ERR_CANCELLED);
        if (!resampler.ProcessRows())
            return Fail(XBMP_ERR_INVALID_SIZE);
    }
    PngColorManage(r, pixels, r.requestedWidth, r.requestedHeight, stride, bytesPerPixel);
    ReadMetadata(r);
    DestroyPng();
    return true;
}

bool XLibPng::DecodeRows(XBitmapLoadInfo& r, int width, int height, uint8_t* pixels, int stride,
                         int bytesPerPixel)
{
    if (!pixels || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    // A target width other than the file's means aspect correction. DecodeStretched decodes at the
    // native width into a temporary bitmap and calls back here with that width.
    if (width != int64_t(png_get_image_width(png, info)))
        return DecodeStretched(r, width, height, pixels, stride, bytesPerPixel);
    if (int64_t(stride) < int64_t(width) * bytesPerPixel)
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    std::vector<uint8_t*> rows;
    try {
        // Only the table of row pointers is allocated here. Its failure reports XBMP_ERR_TOO_LARGE
        // rather than an exception.
        rows.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        return Fail(XBMP_ERR_TOO_LARGE);
    }
    for (int i = 0; i < height; ++i)
        rows[size_t(i)] = pixels + int64_t(i) * stride;
    if (!DecodeRowsTrapped(r, rows.data(), height, bytesPerPixel))
        return false;
    PngColorManage(r, pixels, width, height, stride, bytesPerPixel);
    return true;
}

bool XLibPng::DecodeRowsTrapped(XBitmapLoadInfo& r, uint8_t** rows, int height, int bytesPerPixel)
{
    // The trap sits in this frame so that a libpng error while reading rows returns
    // XBMP_ERR_DECODE. It covers the call to ReadImage, which runs while this frame is live.
    if (setjmp(png_jmpbuf(png)))
        return Fail(XBMP_ERR_DECODE);
    // The 8-bit and alpha transforms may be set only before png_read_update_info. After the first
    // update they are already part of the struct.
    if (!transformsUpdated) {
        png_set_strip_16(png);
        if (bytesPerPixel == 3)
            png_set_strip_alpha(png);
    }
    UpdateInfo();
    // libpng writes rowbytes into every row: they must be exactly the caller's pixels.
    const png_uint_32 w = png_get_image_width(png, info);
    if (png_get_rowbytes(png, info) != size_t(w) * size_t(bytesPerPixel))
        return Fail(XBMP_ERR_PIXEL_FORMAT);
    return ReadImage(r, rows, height);
}

bool XLibPng::ReadImage(XBitmapLoadInfo& r, uint8_t** rows, int height)
{
    // The flush interval is measured in 4-byte pixels whatever the real depth. For example, a
    // flushInterval of 4194304 bytes and a width of 1000 gives 4000-byte rows and a flush every
    // 1048 rows.
    const uint64_t rowBytes = uint64_t(png_get_image_width(png, info)) * 4;
    const uint64_t interval = rowBytes ? r.flushInterval / rowBytes : 0;
    // For an interlaced file each of the 7 passes reads every row pointer again, and libpng merges
    // the pass into the same rows. Progress restarts from row 0 on each pass.
    for (int pass = 0; pass < passes; ++pass) {
        for (int j = 0; j < height; ++j) {
            png_read_row(png, rows[j], nullptr);
            if (j > 0 && interval != 0 && uint64_t(j) % interval == 0 && r.allocator)
                r.allocator->Flush(rows[0]);
            if (j % kProgressRows == 0 && !ReportProgress(j, height))
                return Fail(XBMP_ERR_CANCELLED);
        }
    }
    return true;
}

bool XLibPng::DecodeStretched(XBitmapLoadInfo& r, int width, int height, uint8_t* pixels,
                              int stride, int bytesPerPixel)
{
    const int W = int(png_get_image_width(png, info));
    const int N = width;
    if (N <= 0 || int64_t(stride) < int64_t(N) * bytesPerPixel)
        return Fail(XBMP_ERR_INVALID_OUTPUT);
    // The temporary rows use the request's allocation, except the caller's own pixel memory,
    // which is the target itself: those go to the heap.
    XBitmapAllocInfo alloc = r;
    if (alloc.kind == XBITMAP_ALLOC_EXTERNAL) {
        alloc.kind = XBITMAP_ALLOC_HEAP;
        alloc.externalPixels = nullptr;
    }
    XBitmap temp;
    if (!temp.CreateEx(W, height, bytesPerPixel * 8, alloc) ||
        !DecodeRows(r, W, height, temp.pixels, temp.stride, bytesPerPixel)) {
        // A cancel is passed on unchanged. Any other failure, including a failed CreateEx, is
        // reported to the progress sink and returned as XBMP_ERR_DECODE.
        if (error.code == XBMP_ERR_CANCELLED)
            return false;
        if (progress)
            progress->OnError(XBMP_ERR_DECODE);
        return Fail(XBMP_ERR_DECODE);
    }
    // The step maps the first and last target columns onto the first and last source columns. For
    // example, with W of 100 and N of 200 the step is 99/199, so target column 3 lands near 1.49
    // and blends source columns 1 and 2 about half and half. A single target column uses W as the
    // step and reads column 0.
    const float f = N == 1 ? float(W) : float(W - 1) / float(N - 1);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = temp.pixels + int64_t(y) * temp.stride;
        uint8_t* dst = pixels + int64_t(y) * stride;
        for (int i = 0; i < N; ++i) {
            const float x = float(i) * f;
            const int m = int(x);
            const float t = x - float(m);
            const int left = std::min(m, W - 1);
            // The right neighbour is clamped to the last column, so the final target pixels never
            // read past the source row.
            const int right = m + 1 >= W - 1 ? W - 1 : m + 1;
            const uint8_t* a = src + int64_t(left) * bytesPerPixel;
            const uint8_t* b = src + int64_t(right) * bytesPerPixel;
            for (int c = 0; c < bytesPerPixel; ++c) {
                const float v = float(a[c]) * (1.0f - t) + float(b[c]) * t;
                // Blended values are truncated toward zero and capped at 255 before being stored
                // as bytes.
                dst[int64_t(i) * bytesPerPixel + c] = uint8_t(std::min(255.0f, std::trunc(v)));
            }
        }
    }
    temp.Destroy();
    return true;
}

bool XLibPng::ReadEnd()
{
    // png_read_end reads the chunks after the image data into the main info struct, where
    // png_get_text and png_get_eXIf_1 look. The flag keeps a second metadata read from running it
    // twice.
    if (!endRead) {
        png_read_end(png, info);
        endRead = 1;
    }
    return true;
}

bool XLibPng::ReadExifChunk(XBitmapLoadInfo& r)
{
    if (!png)
        return false;
    if (setjmp(png_jmpbuf(png)))
        return Fail(XBMP_ERR_DECODE);
    ReadEnd();
    png_uint_32 n = 0;
    png_bytep data = nullptr;
    if (!png_get_eXIf_1(png, info, &n, &data) || !data || n == 0)
        return false;
    // Fewer than 8 bytes, or a byte-order mark other than II or MM, means no usable TIFF header,
    // and the chunk is ignored.
    if (n < kMinExifChunk || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return false;
    // The chunk holds bare TIFF data: the request prefixes "Exif" 00 00, parses it when asked
    // and keeps the raw block when asked; a refused parse stores nothing.
    return r.ParseExif(data, n);
}

bool XLibPng::ReadTextChunks(XBitmapLoadInfo& r)
{
    if (!png)
        return false;
    // A libpng error while reading the trailing chunks only ends the text scan: it returns false
    // and leaves the error pair untouched.
    if (setjmp(png_jmpbuf(png)))
        return false;
    ReadEnd();
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        if (!t.key || !*t.key)
            continue;
        const std::string key = t.key;
        // The Raw profile keys are skipped, so their contents do not land in textEntries.
        if (key == "Raw profile type exif" || key == "Raw profile type xmp" ||
            key == "Raw profile type 8bim")
            continue;
        // For iTXt entries the length comes from itxt_length, and for tEXt and zTXt from
        // text_length. Keys of either spelling of comment fill the request's comment.
        const size_t length = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
        if (key == "comment" || key == "Comment") {
            if (t.text && length > 0)
                r.comment = Utf8ToUtf16(std::string_view(t.text, length));
        } else if (key == "XML:com.adobe.xmp") {
            // Only the first XMP packet is kept, along with any the request already holds. Other
            // keys are stored with their text up to its first NUL.
            if (!r.xmp)
                r.xmp = std::make_shared<XByteString>(t.text ? t.text : "");
        } else {
            r.textEntries.emplace_back(key, t.text ? std::string(t.text) : std::string());
        }
    }
    return true;
}

bool XLibPng::Encode(const XBitmap* bitmap, XWriteStream* stream, const XBitmapEncodeOptions* options)
{
    // Missing arguments or an empty bitmap return false without setting a code, so GetError still
    // shows the previous one.
    if (!bitmap || !bitmap->pixels || bitmap->width == 0 || bitmap->height == 0 || !stream || !options)
        return false;
    if (bitmap->bitsPerPixel != 24 && bitmap->bitsPerPixel != 32)
        return Fail(XBMP_ERR_UNSUPPORTED_BPP);
    // The row pointers use the bitmap's stride, so padded rows are skipped. Progress is taken from
    // the options only for the length of this write.
    uint8_t** rows = static_cast<uint8_t**>(malloc(sizeof(uint8_t*) * size_t(bitmap->height)));
    if (!rows)
        return Fail(XBMP_ERR_TOO_LARGE);
    for (int i = 0; i < bitmap->height; ++i)
        rows[i] = bitmap->pixels + int64_t(i) * bitmap->stride;
    progress = options->progress;
    const bool ok = WritePng(*bitmap, *stream, *options,
                             bitmap->bitsPerPixel == 32 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                             rows);
    progress.reset();
    free(rows);
    return ok;
}

bool XLibPng::WritePng(const XBitmap& bitmap, XWriteStream& stream, const XBitmapEncodeOptions& o,
                       int colorType, uint8_t** rows)
{
    png_structp w = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorTrap, PngWarningIgnore);
    if (!w)
        return Fail(XBMP_ERR_ENCODE);
    png_infop wi = png_create_info_struct(w);
    if (!wi) {
        png_destroy_write_struct(&w, nullptr);
        return Fail(XBMP_ERR_ENCODE);
    }
    // The comment as UTF-8, owned here so that no allocation happens inside the trap.
    std::string comment;
    // The comment is converted to UTF-8 before the trap is set, because the string's buffer must
    // stay valid until png_write_info copies it.
    if (!o.comment.IsEmpty())
        Utf16ToUtf8(o.comment.GetString(), o.comment.GetLength(), comment);
    const ExifChunk exif = ExifChunkOf(o.exifBlock);
    // The trap covers the whole write, the info chunks included: a failing allocation there
    // must not reach libpng's default handler.
    if (setjmp(png_jmpbuf(w))) {
        // Any libpng error from this point, including a refused stream write, frees both structs,
        // tells the progress sink and reports XBMP_ERR_ENCODE.
        png_destroy_write_struct(&w, &wi);
        if (progress)
            progress->OnError(XBMP_ERR_ENCODE);
        return Fail(XBMP_ERR_ENCODE);
    }
    png_set_error_fn(w, nullptr, PngErrorTrap, PngWarningIgnore);
    png_set_compression_level(w, o.compressionLevel);
    png_set_write_fn(w, &stream, PngWriteData, PngFlushNothing);
    png_set_write_status_fn(w, nullptr);
    png_set_IHDR(w, wi, png_uint_32(bitmap.width), png_uint_32(bitmap.height), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text{};
    if (!comment.empty()) {
        // Writing with PNG_ITXT_COMPRESSION_NONE produces an uncompressed iTXt chunk, which can
        // carry UTF-8 text.
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = comment.data();
        text.itxt_length = comment.size();
        png_set_text(w, wi, &text, 1);
    }
    if (exif.data && exif.size > 0)
        png_set_eXIf_1(w, wi, exif.size, const_cast<png_bytep>(exif.data));
    png_write_info(w, wi);
    // The bitmap rows are in BGR or BGRA order in memory, and libpng swaps them to RGB as it
    // writes. This follows the header chunks written just before it.
    png_set_bgr(w);
    const int passCount = png_set_interlace_handling(w);
    const int height = bitmap.height;
    // Progress runs every hundredth of the height, but at least every 10 rows. For example, a
    // height of 5000 reports every 50 rows and a height of 300 every 10.
    const int step = std::max(kEncodeProgressMinRows, height / 100);
    for (int pass = 0; pass < passCount; ++pass) {
        for (int j = 0; j < height; ++j) {
            png_write_row(w, rows[j]);
            if (j % step == 0 && !ReportProgress(j, height)) {
                png_destroy_write_struct(&w, &wi);
                return Fail(XBMP_ERR_CANCELLED);
            }
        }
    }
    // No info struct is passed, so no chunks are written after the image data.
    png_write_end(w, nullptr);
    png_destroy_write_struct(&w, &wi);
    return true;
}
