// The document's merged image: the fast route that scales while it reads, and the plane
// readers of the merged route (raw and RLE, cropped to an artboard, reduced for the preview).
#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/buffer.h"
#include "image/errors.h"
#include "image/icc.h"
#include "image/psd/psd_channel.h"
#include "image/psd/psd_render.h"
#include "image/resampler.h"

namespace {

// The part of the document that is read: the artboard, or everything.
struct Region {
    int64_t left = 0, top = 0, width = 0, height = 0;
};

// Picks the area to read: the artboard's bounds when one is present, otherwise the whole document
// from 0,0. Every plane reader crops or reduces against this area.
Region SourceRegion(const XLibPsd& d)
{
    if (d.artboardBounds.IsPresent())
        return {d.artboardBounds.left, d.artboardBounds.top, d.artboardBounds.Width(),
                d.artboardBounds.Height()};
    return {0, 0, int64_t(d.header.width), int64_t(d.header.height)};
}

// Maps depth 16 to 2 bytes and depth 32 to 4 bytes; every other depth, including 1 and 8, gives 1.
int BytesPerSample(int depth)
{
    return depth == 16 ? 2 : depth == 32 ? 4 : 1;
}


// Collects source rows of one plane and emits a reduced row for every 8 of them.
class PreviewRows {
public:
    // Holds kPsdPreviewScale source rows of width * bps bytes each. The output width truncates: a
    // 100-pixel row with a scale of 8 gives 12 reduced samples, and the last 4 columns are
    // dropped.
    PreviewRows(int64_t width, int bps, uint8_t* plane)
        : srcWidth(width), bytesPerSample(bps), outWidth(width / kPsdPreviewScale), out(plane)
    {
        rowBytes = width * bps;
        rows.resize(size_t(rowBytes) * kPsdPreviewScale);
    }
    // Returns the slot for the next source row. The caller writes a full row of rowBytes there and
    // then calls RowDone.
    uint8_t* NextRow() { return rows.data() + size_t(filled) * size_t(rowBytes); }
    // Once a full group of rows is buffered, writes one reduced row to out, advances out by one
    // output row and starts a new group. A group that is never completed is never written, so
    // callers round their row count down to a multiple of the scale.
    void RowDone()
    {
        if (++filled < kPsdPreviewScale)
            return;
        PsdDownscale8x8(rows.data(), rowBytes, srcWidth, bytesPerSample, out, outWidth);
        out += outWidth * bytesPerSample;
        filled = 0;
    }

private:
    int64_t srcWidth;
    int bytesPerSample;
    int64_t outWidth;
    // Write cursor into a plane the caller owns; it moves forward one reduced row at a time.
    uint8_t* out;
    int64_t rowBytes = 0;
    int filled = 0;
    std::vector<uint8_t> rows;
};

// The transform of the fast route and the RGB conversion: the embedded profile to the target.
bool CreateRgbTransform(XLibPsd& d, XBitmapLoadInfo& r, int bytesPerPixel, XIccTransform& t)
{
    // No transform is made when the output is already colour-managed, when management is off, when
    // there is no or an empty embedded profile, or for 16 bytes per pixel. A false result means
    // the pixels are left unconverted.
    if (r.colorManaged || r.colorManagement == 0 || !r.embeddedProfile ||
        r.embeddedProfile->size == 0 || bytesPerPixel == 16)
        return false;
    const uint32_t format = bytesPerPixel == 3 ? TYPE_BGR_8 : TYPE_BGRA_8;
    XIccProfileData srgb = BuiltinSrgbProfile();
    const void* target = srgb.data;
    uint64_t targetSize = srgb.size;
    // The target is the built-in sRGB profile unless mode 2 supplies a non-empty target profile.
    // Input and output use the same BGR or BGRA byte layout.
    if (r.colorManagement == 2 && !r.targetProfile.empty()) {
        target = r.targetProfile.data();
        targetSize = r.targetProfile.size();
    }
    return t.Create(r.embeddedProfile->data, uint64_t(r.embeddedProfile->size), format, target,
                    targetSize, format, false);
}

}  // namespace

bool PsdReportProgress(XLibPsd& d, int row, int rows)
{
    // Without a progress callback the work always continues. Otherwise any nonzero cancel flag set
    // by the callback stops it.
    if (!d.progress)
        return true;
    uint8_t cancel = 0;
    d.progress->OnProgress(row, rows, &cancel, 0);
    return cancel == 0;
}

void PsdDownscale8x8(const uint8_t* rows, int64_t rowBytes, int64_t srcWidth, int bps, uint8_t* out,
                     int64_t outWidth)
{
    // Only whole 8-pixel blocks are reduced, and never more than outWidth of them. Each output
    // sample is the truncated mean of an 8x8 block; for example, a byte sum of 130 gives 2.
    const int64_t n = std::min(outWidth, srcWidth / kPsdPreviewScale);
    for (int64_t i = 0; i < n; ++i) {
        const int64_t x0 = i * kPsdPreviewScale;
        if (bps == 1) {
            uint32_t sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += rows[y * rowBytes + x0 + x];
            out[i] = uint8_t(sum / 64);
        } else if (bps == 2) {
            uint32_t sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += PsdLoadU16(rows + y * rowBytes + (x0 + x) * 2);
            // At most 64 * 65535 = 4194240, so the sum fits in 32 bits. The mean is stored high
            // byte first.
            const uint16_t v = uint16_t(sum / 64);
            out[i * 2] = uint8_t(v >> 8);
            out[i * 2 + 1] = uint8_t(v);
        } else {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint32_t bits = PsdLoadU32(rows + y * rowBytes + (x0 + x) * 4);
                    float f;
                    memcpy(&f, &bits, 4);
                    sum += f;
                }
            // Multiplying by 0.125 twice divides by 64. The float's bits are stored high byte
            // first, as 16-bit samples are.
            const float mean = float(sum * 0.125 * 0.125);
            uint32_t bits;
            memcpy(&bits, &mean, 4);
            uint8_t* o = out + i * 4;
            o[0] = uint8_t(bits >> 24);
            o[1] = uint8_t(bits >> 16);
            o[2] = uint8_t(bits >> 8);
            o[3] = uint8_t(bits);
        }
    }
}

// Reads the merged image row by row. For each row it gathers one row of every copied plane into
// the resampler's input row in BGR(A) order, reducing 16-bit samples to 8 bits, and hands the row
// to the resampler. Colour conversion and alpha handling follow once every row is done.
bool PsdDecodeMerged(XLibPsd& d, XReadStream& s, XBitmapLoadInfo& r, uint8_t* pixels, int stride,
                     int bpp)
{
    const int64_t W = d.header.width, H = d.header.height;
    const int channels = d.header.channels;
    const int bps = BytesPerSample(d.header.depth);
    XRowResampler resampler;
    if (!resampler.Init(int(W), int(H), r.requestedWidth, r.requestedHeight, bpp, pixels, stride))
        return d.Fail(XBMP_ERR_INVALID_OUTPUT);
    // The image data is taken to begin two bytes past the end of the layer section. The size check
    // comes before the seek.
    const int64_t dataStart = d.layerSectionEnd + 2;
    if (s.GetSize() < dataStart || !PsdSeekTo(s, dataStart))
        return d.Fail(XBMP_ERR_DECODE);
    const int64_t left = PsdBytesLeft(s);
    const int64_t rowBytes = W * bps;
    // Planes are stored one after another, each H rows long, so row y of plane c is plane row c *
    // H + y.
    const int64_t planeRows = int64_t(channels) * H;

    std::vector<int64_t> offsets;
    std::vector<uint32_t> counts;
    std::vector<uint8_t> packed;
    if (d.mergedCompression == PSD_COMPRESSION_RAW) {
        int64_t need;
        if (!PsdMulChecked(planeRows, rowBytes, &need) || need > left)
            return d.Fail(XBMP_ERR_DECODE);
    } else {
        // For RLE, a table of per-row byte counts comes first: 2 bytes per entry, or 4 in PSB,
        // with one entry per plane row.
        const int entry = d.isPsb ? 4 : 2;
        if (planeRows * entry > left)
            return d.Fail(XBMP_ERR_DECODE);
        counts.resize(size_t(planeRows));
        offsets.resize(size_t(planeRows));
        // Packed rows follow the table in order, so each offset is the running sum of the counts.
        // For example, 3 channels of 10 rows in PSD give a 60-byte table, and the first row starts
        // at dataStart + 60.
        int64_t at = dataStart + planeRows * entry;
        const int64_t end = dataStart + left;
        uint32_t largest = 0;
        for (int64_t i = 0; i < planeRows; ++i) {
            uint32_t c;
            uint16_t c16;
            if (d.isPsb ? !PsdReadU32(s, &c) : !PsdReadU16(s, &c16))
                return d.Fail(XBMP_ERR_DECODE);
            if (!d.isPsb)
                c = c16;
            // An empty row, or one that would run past the data, rejects the image before any
            // pixel is read.
            if (c == 0 || c > end - at)
                return d.Fail(XBMP_ERR_DECODE);
            counts[size_t(i)] = c;
            offsets[size_t(i)] = at;
            at += c;
            largest = std::max(largest, c);
        }
        // Sized to the largest row, so any packed row fits in the buffer.
        packed.resize(largest);
    }

    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    // With 3 bytes per pixel only the first three planes are read; otherwise every channel is.
    const int copied = bpp == 3 ? 3 : channels;
    // Plane 0 goes to byte 2, plane 1 to byte 1, plane 2 to byte 0 and plane 3 to byte 3, which
    // gives the BGR(A) order the transform formats use.
    static constexpr int kByteOfChannel[4] = {2, 1, 0, 3};
    for (int64_t y = 0; y < H; ++y) {
        if (y % kPsdProgressRows == 0 && !PsdReportProgress(d, int(y), int(H)))
            return d.Fail(XBMP_ERR_CANCELLED);
        uint8_t* in = resampler.row.data();
        // Pre-filling with 255 leaves alpha opaque when the document has fewer than four planes.
        if (bpp == 4)
            memset(in, 255, resampler.row.size());
        for (int c = 0; c < copied; ++c) {
            const int64_t planeRow = c * H + y;
            if (d.mergedCompression == PSD_COMPRESSION_RAW) {
                // Every plane row needs its own seek, because one output row takes one row from
                // each of several planes.
                if (!PsdSeekTo(s, dataStart + planeRow * rowBytes) ||
                    !XReadStream::ReadExact(s, row.data(), rowBytes))
                    return d.Fail(XBMP_ERR_DECODE);
            } else {
                const uint32_t n = counts[size_t(planeRow)];
                if (!PsdSeekTo(s, offsets[size_t(planeRow)]) || !XReadStream::ReadExact(s, packed.data(), n))
                    return d.Fail(XBMP_ERR_DECODE);
                if (const uint32_t code = PsdUnpackBits(packed.data(), n, row.data(), row.size()))
                    return d.Fail(code);
            }
            uint8_t* o = in + kByteOfChannel[c];
            if (bps == 1) {
                for (int64_t x = 0; x < W; ++x, o += bpp)
                    *o = row[size_t(x)];
            } else {
                for (int64_t x = 0; x < W; ++x, o += bpp)
                    *o = uint8_t((PsdLoadU16(&row[size_t(x) * 2]) + 128) / 257);
            }
        }
        if (!resampler.ProcessRows())
            return d.Fail(XBMP_ERR_INVALID_SIZE);
    }
    // A final report with row equal to rows marks completion and gives one last chance to cancel.
    if (!PsdReportProgress(d, int(H), int(H)))
        return d.Fail(XBMP_ERR_CANCELLED);

    XIccTransform transform;
    // The conversion runs only on 24- or 32-bit output. Setting colorManaged afterwards makes any
    // later CreateRgbTransform call decline a second conversion.
    if (CreateRgbTransform(d, r, bpp, transform) && (r.bitsPerPixel == 24 || r.bitsPerPixel == 32)) {
        transform.Apply(pixels, r.requestedWidth, r.requestedHeight, stride);
        r.colorManaged = true;
    }
    if (r.dropAlpha && bpp == 4)
        SetAlphaOpaque(r.requestedWidth, r.requestedHeight, pixels, stride, 4);
    return true;
}

bool PsdReadRawPlanes(XLibPsd& d, const PsdRenderRequest& q, XReadStream& s, std::vector<PsdPlane>& planes,
                      int64_t full)
{
    const int64_t count = int64_t(planes.size());
    // With neither an artboard nor a preview, each plane is read whole and in sequence, full bytes
    // at a time.
    if (!d.artboardBounds.IsPresent() && !q.preview) {
        for (PsdPlane& p : planes)
            if (!XReadStream::ReadExact(s, p.get(), full))
                return d.Fail(XBMP_ERR_DECODE);
        return true;
    }
    const int bps = BytesPerSample(d.header.depth);
    const Region g = SourceRegion(d);
    const int64_t dataStart = s.GetPosition();
    int64_t need;
    if (!PsdMulChecked(count, full, &need) || need > PsdBytesLeft(s))
        return d.Fail(XBMP_ERR_DECODE);
    const int64_t rowBytes = g.width * bps;
    std::vector<uint8_t> row;
    for (int64_t p = 0; p < count; ++p) {
        PreviewRows preview(g.width, bps, planes[size_t(p)].get());
        // A preview uses only whole groups of rows; a height of 100 with a scale of 8 uses 96.
        const int64_t rows = q.preview ? g.height / kPsdPreviewScale * kPsdPreviewScale : g.height;
        for (int64_t y = 0; y < rows; ++y) {
            // The offset is the plane's start plus the document row and column times bps. For
            // example, with width 1000, an artboard at left 100 and top 50, and bps 2, row 0 of
            // plane 1 sits at dataStart + full + 100200.
            const int64_t at = dataStart + p * full + (int64_t(d.header.width) * (g.top + y) + g.left) * bps;
            uint8_t* dest = q.preview ? preview.NextRow() : planes[size_t(p)].get() + y * rowBytes;
            if (!PsdSeekTo(s, at) || !XReadStream::ReadExact(s, dest, rowBytes))
                return d.Fail(XBMP_ERR_DECODE);
            if (q.preview)
                preview.RowDone();
        }
    }
    return true;
}

// Handles only 8-bit and 1-bit data. The whole count table is read first; rows outside the region
// are then skipped by their counts, so the stream stays aligned with the table.
bool PsdReadRlePlanes(XLibPsd& d, const PsdRenderRequest& q, XReadStream& s, std::vector<PsdPlane>& planes)
{
    const int depth = d.header.depth;
    if (depth != 8 && depth != 1)
        return d.Fail(XBMP_ERR_UNSUPPORTED_BPP);
    const int64_t W = d.header.width, H = d.header.height;
    const int64_t entries = H * d.header.channels;
    const int entry = d.isPsb ? 4 : 2;
    if (entries * entry > PsdBytesLeft(s))
        return d.Fail(XBMP_ERR_DECODE);
    std::vector<uint32_t> counts(static_cast<size_t>(entries));
    int64_t sum = 0;
    uint32_t largest = 0;
    for (uint32_t& c : counts) {
        uint16_t c16;
        if (d.isPsb ? !PsdReadU32(s, &c) : !PsdReadU16(s, &c16))
            return d.Fail(XBMP_ERR_DECODE);
        if (!d.isPsb)
            c = c16;
        sum += c;
        largest = std::max(largest, c);
    }
    // The counts must fit in the remaining data, and at least one row must be non-empty.
    if (sum > PsdBytesLeft(s) || largest == 0)
        return d.Fail(XBMP_ERR_DECODE);
    // Counts are indexed as p * H + y, so there may not be more planes than channels.
    if (int64_t(d.header.channels) < int64_t(planes.size()))
        return d.Fail(XBMP_ERR_CORRUPT);

    const Region g = SourceRegion(d);
    // 1-bit rows are packed 8 pixels per byte; a width of 10 takes 2 bytes.
    const int64_t rowBytes = depth == 1 ? (W + 7) / 8 : W;
    const int64_t outRowBytes = depth == 1 ? (g.width + 7) / 8 : g.width;
    const int64_t usedRows = q.preview ? g.height / kPsdPreviewScale * kPsdPreviewScale : g.height;
    std::vector<uint8_t> packed(largest), row(static_cast<size_t>(rowBytes));
    for (size_t p = 0; p < planes.size(); ++p) {
        PreviewRows preview(g.width, 1, planes[p].get());
        for (int64_t y = 0; y < H; ++y) {
            const uint32_t n = counts[p * size_t(H) + size_t(y)];
            const int64_t ry = y - g.top;
            // Rows above the region, or beyond the rows in use, are still consumed so that the
            // next row's data comes next in the stream.
            if (ry < 0 || ry >= usedRows) {
                if (!PsdSkip(s, n))
                    return d.Fail(XBMP_ERR_DECODE);
                continue;
            }
            if (n == 0 || !XReadStream::ReadExact(s, packed.data(), n))
                return d.Fail(XBMP_ERR_DECODE);
            if (const uint32_t code = PsdUnpackBits(packed.data(), n, row.data(), row.size()))
                return d.Fail(code);
            if (q.preview) {
                memcpy(preview.NextRow(), row.data() + g.left, size_t(g.width));
                preview.RowDone();
            } else {
                memcpy(planes[p].get() + ry * outRowBytes, row.data() + (depth == 1 ? 0 : g.left),
                       size_t(outRowBytes));
            }
        }
    }
    return true;
}

// Checks the depth, sizes one full plane with overflow checks, and allocates each plane at the
// size it will really hold. That is the reduced preview, the artboard crop or the full plane. It
// then reads the planes with the raw or RLE reader and passes them to PsdConvertToOutput.
bool PsdReadMergedPlanes(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, XReadStream& s,
                         int compression, int bytesPerPixel)
{
    const int depth = d.header.depth;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        return d.Fail(XBMP_ERR_UNSUPPORTED_BPP);
    const int bps = BytesPerSample(depth);
    const int64_t W = d.header.width, H = d.header.height;
    int64_t full;
    // For 1-bit data a plane is (W + 7) / 8 bytes per row; for example, W 10 and H 4 give 8 bytes.
    if (!PsdMul3Checked(depth == 1 ? (W + 7) / 8 : W, H, depth == 1 ? 1 : bps, &full))
        return d.Fail(XBMP_ERR_TOO_LARGE);
    const Region g = SourceRegion(d);
    int64_t allocated = full;
    if (q.preview)
        allocated = int64_t(bps) * (g.height / kPsdPreviewScale) * (g.width / kPsdPreviewScale);
    else if (d.artboardBounds.IsPresent())
        allocated = g.width * g.height * bps;
    const int count = std::min(q.planeCount, kPsdMaxPlanes);
    int64_t total;
    // The total for all planes must not overflow and must stay within the memory budget.
    if (count <= 0 || !PsdMulChecked(allocated, count, &total) || !PsdWithinBudget(total))
        return d.Fail(XBMP_ERR_TOO_LARGE);
    std::vector<PsdPlane> planes(static_cast<size_t>(count));
    for (PsdPlane& p : planes) {
        // At least one byte is allocated, so a zero-sized plane still gets a valid pointer.
        p.reset(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(allocated, 1))]);
        if (!p)
            return d.Fail(XBMP_ERR_TOO_LARGE);
    }
    bool ok;
    if (compression == PSD_COMPRESSION_RAW)
        ok = PsdReadRawPlanes(d, q, s, planes, full);
    else if (compression == PSD_COMPRESSION_RLE)
        ok = PsdReadRlePlanes(d, q, s, planes);
    else
        ok = d.Fail(XBMP_ERR_UNSUPPORTED_FORMAT);
    if (!ok)
        return false;
    std::vector<const uint8_t*> pointers;
    for (const PsdPlane& p : planes)
        pointers.push_back(p.get());
    return PsdConvertToOutput(d, q, r, pointers, bytesPerPixel);
}
