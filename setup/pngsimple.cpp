/*
 * Decodes non-interlaced 8-bit PNG images of colour types 2, 3 and 6 into caller-supplied rows of
 * BGR or BGRA bytes. Open reads the signature and the IHDR chunk and reports the image size and
 * bit count in the request. Decode checks the output layout, then ReadChunks walks the chunks: it
 * keeps PLTE and tRNS, and streams each IDAT through ReadImageData, which checks the chunk CRC,
 * drops the zlib header and feeds the inflater. ConsumeRows unfilters the inflated bytes into the
 * rows, keeping its position in State from one call to the next. The call order is Open, then a
 * single Decode; Close frees the state, and every failure goes through Fail or sets error
 * directly.
 */
#include "setup/pngsimple.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/stream.h"
#include "image/errors.h"
#include "setup/crc32.h"
#include "setup/inflate.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kHeaderLength = 13;
// 256 palette entries of three bytes each.
constexpr uint32_t kMaxPalette = 768;
// One alpha byte per palette index.
constexpr uint32_t kMaxAlpha = 256;
constexpr size_t kRowStart = SIZE_MAX;   // the next byte of the data is a row's filter type
// The IDAT stream starts with this many header bytes, which are dropped before inflating.
constexpr int kZlibHeader = 2;

// Packs the four letters big-endian, so the result compares directly with GetBE32 of a chunk's
// type field.
constexpr uint32_t ChunkType(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
}

uint32_t GetBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Error code reported for a failure number; its detail is the number.
uint32_t FailureCode(int failure)
{
    // Signature and header faults are parse errors, an unsupported format is a bit-depth error,
    // failed allocations count as too large, and everything else is a decode error.
    switch (failure) {
    case XPNG_FAIL_SIGNATURE:
    case XPNG_FAIL_HEADER:
        return XBMP_ERR_PARSE;
    case XPNG_FAIL_UNSUPPORTED:
        return XBMP_ERR_UNSUPPORTED_BPP;
    case XPNG_FAIL_PRIOR_ROW:
    case XPNG_FAIL_MEMORY:
        return XBMP_ERR_TOO_LARGE;
    default:
        return XBMP_ERR_DECODE;
    }
}

uint8_t Paeth(int a, int b, int c)
{
    // Ties prefer a, then b: a=10, b=20, c=15 give p=15, pa=5, pb=5 and pc=0, so c is returned.
    const int p = a + b - c;
    const int pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Output offset of each PNG channel within a pixel: R and B change places.
constexpr int kSwap[4] = {2, 1, 0, 3};

// Unfilters `count` whole pixels that are not the first of their row: src holds the filtered
// PNG bytes, dst the output pixels, up the same pixels of the prior row.
template <int Bpp, int Filter>
void UnfilterPixels(const uint8_t* src, uint8_t* dst, const uint8_t* up, size_t count)
{
    for (size_t i = 0; i < count; ++i, src += Bpp, dst += Bpp, up += Bpp) {
        for (int c = 0; c < Bpp; ++c) {
            const int o = kSwap[c];
            uint8_t v = src[c];
            // Filter is a template argument, so each instantiation applies one fixed formula to
            // every pixel.
            if (Filter == 1)
                v = uint8_t(v + dst[o - Bpp]);
            else if (Filter == 2)
                v = uint8_t(v + up[o]);
            else if (Filter == 3)
                v = uint8_t(v + ((dst[o - Bpp] + up[o]) >> 1));
            else if (Filter == 4)
                v = uint8_t(v + Paeth(dst[o - Bpp], up[o], up[o - Bpp]));
            dst[o] = v;
        }
    }
}

template <int Bpp>
void UnfilterRun(int filter, const uint8_t* src, uint8_t* dst, const uint8_t* up, size_t count)
{
    // ConsumeRows lets through only filters 0 to 4, so the default case stands for 4 (Paeth).
    switch (filter) {
    case 0: UnfilterPixels<Bpp, 0>(src, dst, up, count); break;
    case 1: UnfilterPixels<Bpp, 1>(src, dst, up, count); break;
    case 2: UnfilterPixels<Bpp, 2>(src, dst, up, count); break;
    case 3: UnfilterPixels<Bpp, 3>(src, dst, up, count); break;
    default: UnfilterPixels<Bpp, 4>(src, dst, up, count); break;
    }
}

}  // namespace

struct XPngSimple::State {
    ~State() { Free(); }
    // Frees the zero row, the read buffer and the inflater's memory.
    void Free()
    {
        // Freed pointers are set to null, so a second Free, such as the one in the destructor,
        // frees nothing twice.
        free(zeroRow);
        zeroRow = nullptr;
        free(piece);
        piece = nullptr;
        inflater.Free();
    }

    XReadStream* stream = nullptr;
    // Non-zero once a failure is recorded; Decode then refuses to continue.
    int failure = 0;
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 0, colourType = 0, compression = 0, filterMethod = 0, interlace = 0;
    // A running CRC over the current chunk's type and data.
    uint32_t chunkCrc = 0;
    XInflate inflater;
    // Set when IEND has been reached with every row complete.
    bool finished = false;
    // Set on the first Decode call; after that, further Decode calls on this state are refused.
    bool decoding = false;
    uint8_t* pixels = nullptr;
    ptrdiff_t stride = 0;
    int outBpp = 0;
    size_t rowBytes = 0;      // PNG bytes of a row after its filter byte
    int padding = 0;
    uint32_t row = 0;         // rows completed
    size_t rowPosition = kRowStart;   // PNG bytes of the current row taken
    int headerLeft = kZlibHeader;     // zlib header bytes still to drop
    int pngBpp = 0;
    // Output row being written, at pixels + row * stride.
    uint8_t* currentRow = nullptr;
    // The previous output row, or zeroRow for row 0, which the up-based filters read.
    const uint8_t* previousRow = nullptr;
    int filter = 0;
    // An all-zero prior row for the first row, width * outBpp bytes long.
    uint8_t* zeroRow = nullptr;
    bool palette = false;
    bool hasPalette = false;
    uint8_t paletteColours[kMaxPalette] = {};
    // Filled with 255 in Open, so palette entries without a tRNS value are opaque.
    uint8_t alpha[kMaxAlpha];
    // Read buffer of XPNG_INFLATE_PIECE bytes for IDAT data.
    uint8_t* piece = nullptr;
};

XPngSimple::~XPngSimple()
{
    delete state;
}

void XPngSimple::Close()
{
    delete state;
    state = nullptr;
    // Clears the error as well, so the object can be opened again.
    error = XBitmapError();
}

XBitmapError* XPngSimple::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

bool XPngSimple::Fail(int failure)
{
    // state is null when its own allocation failed.
    if (state)
        state->failure = failure;
    error.code = FailureCode(failure);
    error.detail = uint32_t(failure);
    return false;
}

bool XPngSimple::Open(XReadStream& stream, XBitmapLoadInfo& request)
{
    // Only one Open per object until Close is called.
    if (state)
        return false;
    state = new (std::nothrow) State;
    if (!state)
        return Fail(XPNG_FAIL_MEMORY);
    State& s = *state;
    s.stream = &stream;
    // Holds the signature first, and later a chunk head followed by the IHDR data and its CRC.
    uint8_t bytes[8 + kHeaderLength + 4];
    if (!XReadStream::ReadExact(stream, bytes, 8) || memcmp(bytes, kSignature, 8) != 0)
        return Fail(XPNG_FAIL_SIGNATURE);
    // The first chunk's length and type.
    if (!XReadStream::ReadExact(stream, bytes, 8))
        return Fail(XPNG_FAIL_HEADER);
    // A leading CgBI chunk of four data bytes is skipped together with its CRC, and the next chunk
    // head is read in its place.
    if (GetBE32(bytes + 4) == ChunkType("CgBI") && GetBE32(bytes) == 4) {
        if (!XReadStream::ReadExact(stream, bytes, 8) || !XReadStream::ReadExact(stream, bytes, 8))
            return Fail(XPNG_FAIL_HEADER);
    }
    if (GetBE32(bytes + 4) != ChunkType("IHDR") || GetBE32(bytes) != kHeaderLength ||
        !XReadStream::ReadExact(stream, bytes + 8, kHeaderLength + 4))
        return Fail(XPNG_FAIL_HEADER);
    const uint8_t* h = bytes + 8;
    // The type and the 13 data bytes lie next to each other in bytes, so a single CRC covers both.
    if (Crc32Update(0, bytes + 4, 4 + kHeaderLength) != GetBE32(h + kHeaderLength))
        return Fail(XPNG_FAIL_HEADER);
    s.width = GetBE32(h);
    s.height = GetBE32(h + 4);
    s.bitDepth = h[8];
    s.colourType = h[9];
    s.compression = h[10];
    s.filterMethod = h[11];
    s.interlace = h[12];
    const uint8_t depth = s.bitDepth;
    // Depths that are invalid give a header error; valid depths other than 8 and unknown colour
    // types are reported as unsupported below.
    if (s.width == 0 || s.height == 0 || s.width > XPNG_MAX_SIDE || s.height > XPNG_MAX_SIDE ||
        !(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16))
        return Fail(XPNG_FAIL_HEADER);
    if ((s.colourType != 2 && s.colourType != 3 && s.colourType != 6) || depth != 8)
        return Fail(XPNG_FAIL_UNSUPPORTED);
    if (s.compression != 0 || s.filterMethod != 0)
        return Fail(XPNG_FAIL_HEADER);
    if (s.interlace != 0)
        return Fail(XPNG_FAIL_UNSUPPORTED);
    if (!s.inflater.Init())
        return Fail(XPNG_FAIL_MEMORY);
    s.palette = s.colourType == 3;
    // Bytes per PNG pixel: 4 for RGBA, 1 for a palette index, 3 for RGB.
    s.pngBpp = s.colourType == 6 ? 4 : s.palette ? 1 : 3;
    // At one index byte per pixel, a palette row takes width bytes.
    s.rowBytes = size_t(s.width) * size_t(s.pngBpp);
    memset(s.alpha, 255, sizeof s.alpha);
    request.width = int32_t(s.width);
    request.height = int32_t(s.height);
    // Palette images report 32 bits even without a tRNS chunk.
    request.naturalBitsPerPixel = s.colourType == 2 ? 24 : 32;
    request.outputBitsPerPixel = request.naturalBitsPerPixel;
    return true;
}

bool XPngSimple::Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                        int padding, int bytesPerPixel)
{
    // Refused when there has been no Open, after IEND, or on a second call.
    if (!state || state->finished || state->decoding) {
        error.code = XBMP_ERR_NOT_OPENED;
        error.detail = 0;
        return false;
    }
    State& s = *state;
    if (s.failure)
        return false;
    s.decoding = true;
    const int wanted = s.colourType == 2 ? 3 : 4;
    // RGB output needs 3 bytes per pixel and RGBA needs 4; palette images may use 3 or 4.
    const bool layoutOk = bytesPerPixel == wanted || (s.palette && bytesPerPixel == 3);
    // Each row must fit in stride: a width of 100 at 3 bytes per pixel needs a stride of at least
    // 300.
    if (!pixels || !layoutOk || stride < 0 || int64_t(s.width) * bytesPerPixel > stride) {
        error.code = XBMP_ERR_INVALID_OUTPUT;
        error.detail = 0;
        return false;
    }
    // The stream given here takes over from the one kept by Open and must continue from where Open
    // stopped.
    s.stream = &stream;
    s.pixels = pixels;
    s.stride = stride;
    s.padding = padding;
    s.outBpp = bytesPerPixel;
    return ReadChunks();
}

bool XPngSimple::ReadChunks()
{
    State& s = *state;
    XReadStream& stream = *s.stream;
    for (;;) {
        uint8_t head[8];
        if (!XReadStream::ReadExact(stream, head, 8))
            return Fail(XPNG_FAIL_DATA);
        const uint32_t length = GetBE32(head);
        const uint32_t type = GetBE32(head + 4);
        // The chunk CRC starts over the type bytes, before any data.
        s.chunkCrc = Crc32Update(0, head + 4, 4);
        uint8_t crc[4];
        if (type == ChunkType("IEND")) {
            // An IEND that comes before all rows are complete is an error; the IEND CRC itself is
            // not read.
            if (s.row < s.height)
                return Fail(XPNG_FAIL_DATA);
            s.finished = true;
            return true;
        }
        if (type == ChunkType("PLTE") || type == ChunkType("tRNS")) {
            const bool isPalette = type == ChunkType("PLTE");
            // PLTE may hold up to 768 bytes and tRNS up to 256; anything longer is refused before
            // it is read into the fixed arrays.
            if (length > (isPalette ? kMaxPalette : kMaxAlpha))
                return Fail(XPNG_FAIL_HEADER);
            uint8_t* target = isPalette ? s.paletteColours : s.alpha;
            // Resetting first keeps the indices past a short tRNS opaque.
            if (!isPalette)
                memset(s.alpha, 255, sizeof s.alpha);
            if (!XReadStream::ReadExact(stream, target, length) || !XReadStream::ReadExact(stream, crc, 4))
                return Fail(XPNG_FAIL_DATA);
            if (Crc32Update(s.chunkCrc, target, length) != GetBE32(crc))
                return Fail(XPNG_FAIL_CRC);
            if (isPalette)
                s.hasPalette = true;
            continue;
        }
        if (type == ChunkType("IDAT")) {
            if (!ReadImageData(length))
                return false;
            continue;
        }
        // Other chunks are skipped with their CRC and are not checked.
        const int64_t next = stream.GetPosition() + int64_t(length) + 4;
        if (stream.Seek(next) != next)
            return Fail(XPNG_FAIL_DATA);
    }
}

bool XPngSimple::ReadImageData(uint32_t length)
{
    State& s = *state;
    XReadStream& stream = *s.stream;
    // A palette image needs a PLTE chunk before its first IDAT.
    if (s.palette && !s.hasPalette)
        return Fail(XPNG_FAIL_UNSUPPORTED);
    // Allocated once and kept across IDAT chunks.
    if (!s.zeroRow) {
        s.zeroRow = static_cast<uint8_t*>(calloc(1, size_t(s.width) * size_t(s.outBpp)));
        if (!s.zeroRow)
            return Fail(XPNG_FAIL_PRIOR_ROW);
    }
    if (!s.piece) {
        s.piece = static_cast<uint8_t*>(malloc(XPNG_INFLATE_PIECE));
        if (!s.piece)
            return Fail(XPNG_FAIL_MEMORY);
    }
    uint32_t left = length;
    while (left > 0) {
        const uint32_t n = uint32_t(std::min<int64_t>(left, XPNG_INFLATE_PIECE));
        if (!XReadStream::ReadExact(stream, s.piece, n))
            return Fail(XPNG_FAIL_DATA);
        // The CRC covers every byte read, the zlib header and checksum included.
        s.chunkCrc = Crc32Update(s.chunkCrc, s.piece, n);
        left -= n;
        const uint8_t* data = s.piece;
        size_t size = n;
        // The header may be split across chunks, so the count still to drop is carried in
        // headerLeft.
        if (s.headerLeft > 0) {
            const size_t skip = std::min<size_t>(size_t(s.headerLeft), size);
            data += skip;
            size -= skip;
            s.headerLeft -= int(skip);
        }
        // Data after the end of the deflate stream (its checksum) are not inflated.
        if (size == 0 || s.inflater.finished)
            continue;
        // A non-zero result from Inflate is a data error.
        if (s.inflater.Inflate(data, size))
            return Fail(XPNG_FAIL_DATA);
        // Only this call's output is passed on; ConsumeRows keeps the row position for the next
        // call.
        if (!ConsumeRows(s.inflater.output, s.inflater.outputCount))
            return false;
    }
    uint8_t crc[4];
    if (!XReadStream::ReadExact(stream, crc, 4))
        return Fail(XPNG_FAIL_DATA);
    // The stored CRC follows the data and is compared only after the whole chunk has been read.
    if (s.chunkCrc != GetBE32(crc))
        return Fail(XPNG_FAIL_CRC);
    return true;
}

// Unfilters inflated bytes into the rows, carrying the position from call to call; bytes after
// the last row are dropped.
bool XPngSimple::ConsumeRows(const uint8_t* data, size_t n)
{
    State& s = *state;
    // Bytes that arrive after the last row are dropped.
    while (n > 0 && s.row < s.height) {
        // At a row start, the next byte is the filter type.
        if (s.rowPosition == kRowStart) {
            s.filter = *data++;
            --n;
            // Palette rows are expanded into colours on output, where the filters cannot run.
            if (s.filter > 4 || (s.palette && s.filter != 0)) {
                error.code = XBMP_ERR_DECODE;
                error.detail = 0;
                s.failure = -1;
                return false;
            }
            s.currentRow = s.pixels + ptrdiff_t(s.row) * s.stride;
            // Row 0 reads the zero row, so the up, average and Paeth filters see zeros above it.
            s.previousRow = s.row == 0 ? s.zeroRow : s.currentRow - s.stride;
            s.rowPosition = 0;
            continue;
        }
        // Takes whatever remains of the row or of the data, whichever is shorter.
        const size_t take = std::min(n, s.rowBytes - s.rowPosition);
        if (s.palette) {
            // Byte i of a palette row is pixel rowPosition + i.
            uint8_t* dst = s.currentRow + s.rowPosition * size_t(s.outBpp);
            for (size_t i = 0; i < take; ++i, dst += s.outBpp) {
                const uint8_t index = data[i];
                // Entries beyond the stored PLTE bytes read as zero.
                const uint8_t* colour = s.paletteColours + index * 3;
                // PNG's R, G, B order is written as B, G, R.
                dst[0] = colour[2];
                dst[1] = colour[1];
                dst[2] = colour[0];
                if (s.outBpp == 4)
                    dst[3] = s.alpha[index];
            }
        } else {
            const int bpp = s.pngBpp;
            size_t i = 0;
            // Byte by byte up to a pixel boundary past the row's first pixel, then whole pixels.
            while (i < take) {
                const size_t p = s.rowPosition + i;
                const size_t x = p / size_t(bpp);
                const int c = int(p % size_t(bpp));
                // Whole pixels are handed over only from a pixel boundary past the first pixel. In
                // an 8-byte RGBA row starting at position 0, bytes 0 to 3 go one at a time and
                // byte 4 starts a run of one pixel.
                if (c == 0 && x > 0 && take - i >= size_t(bpp)) {
                    const size_t count = (take - i) / size_t(bpp);
                    const size_t offset = x * size_t(bpp);
                    if (bpp == 3)
                        UnfilterRun<3>(s.filter, data + i, s.currentRow + offset, s.previousRow + offset, count);
                    else
                        UnfilterRun<4>(s.filter, data + i, s.currentRow + offset, s.previousRow + offset, count);
                    i += count * size_t(bpp);
                    continue;
                }
                // The output offset of this channel, with R and B swapped through kSwap.
                const size_t o = x * size_t(bpp) + size_t(kSwap[c]);
                // The first pixel of a row has no left or upper-left neighbour, so those count as
                // 0.
                const int left = x > 0 ? s.currentRow[o - size_t(bpp)] : 0;
                const int up = s.previousRow[o];
                const int upperLeft = x > 0 ? s.previousRow[o - size_t(bpp)] : 0;
                int v = data[i];
                switch (s.filter) {
                case 1: v += left; break;
                case 2: v += up; break;
                case 3: v += (left + up) >> 1; break;
                case 4: v += Paeth(left, up, upperLeft); break;
                default: break;
                }
                s.currentRow[o] = uint8_t(v);
                ++i;
            }
        }
        s.rowPosition += take;
        data += take;
        n -= take;
        // A full row advances to the next one and waits for its filter byte.
        if (s.rowPosition == s.rowBytes) {
            ++s.row;
            s.rowPosition = kRowStart;
        }
    }
    return true;
}
