// The streaming area-average row resampler.
#include "image/resampler.h"

#include <algorithm>
#include <cmath>
#include <new>

// Builds every table in locals and moves them into the members only after all allocations succeed,
// so a failed Init leaves an earlier setup usable; resetting rowsIn and rowsOut lets Init restart
// a stream.
bool XRowResampler::Init(int sw, int sh, int dw, int dh, int bpp, uint8_t* pixels, int stride)
{
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || (bpp != 3 && bpp != 4) || !pixels || stride < 1 ||
        int64_t(stride) < int64_t(dw) * bpp)
        return false;
    std::vector<Column> cols;
    std::vector<uint8_t> source;
    std::vector<double> h, acc;
    try {
        cols.resize(size_t(dw));
        source.resize(size_t(sw) * size_t(bpp));
        h.assign(size_t(dw) * 4, 0.0);
        acc.assign(size_t(dw) * 4, 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Output column i covers [S*i, S*(i+1)) in units of 1/D of a source column.
    const int64_t S = sw, D = dw;
    for (int64_t i = 0; i < D; ++i) {
        Column& c = cols[size_t(i)];
        // Example with sw 5, dw 2: column 0 spans source 0 to 2.5, so first 0, last 2, firstWeight
        // 2/5, lastWeight 1/5, and middle column 1 gets x = 2/5, summing to 1.
        c.first = int32_t(S * i / D);
        c.last = int32_t((S * (i + 1) - 1) / D);
        c.firstWeight = double(std::min(S * (i + 1), D * (c.first + 1)) - S * i) / double(S);
        // When first equals last, as when enlarging, firstWeight alone carries the whole share
        // (with sw 1, dw 2, both columns get first 0 and weight 1).
        c.lastWeight = c.first == c.last ? 0.0 : double(S * (i + 1) - D * c.last) / double(S);
    }
    srcWidth = sw;
    srcHeight = sh;
    dstWidth = dw;
    dstHeight = dh;
    bytesPerPixel = bpp;
    dstPixels = pixels;
    dstStride = stride;
    rowsIn = rowsOut = 0;
    columns = std::move(cols);
    row = std::move(source);
    items = std::move(h);
    accumulators = std::move(acc);
    return true;
}

// Turns the source row into alpha-weighted averages per output column: items holds each channel
// times alpha over 255, and alpha itself, so EmitRow can divide the alpha back out.
void XRowResampler::Horizontal()
{
    const int bpp = bytesPerPixel;
    // x is each whole source column's share of one output column, dstWidth / srcWidth.
    const double x = double(dstWidth) / double(srcWidth);
    const uint8_t* src = row.data();
    double* out = items.data();
    // Never taken when enlarging, since srcWidth % dstWidth is then srcWidth.
    if (srcWidth % dstWidth == 0) {
        // Whole source pixels only: k of them per output column.
        const int k = srcWidth / dstWidth;
        for (int i = 0; i < dstWidth; ++i, out += 4) {
            const uint8_t* p = src + size_t(i) * size_t(k) * size_t(bpp);
            double b = 0, g = 0, r = 0, a = 0;
            if (bpp == 4) {
                for (int j = 0; j < k; ++j, p += 4) {
                    const double alpha = p[3];
                    b += p[0] * alpha;
                    g += p[1] * alpha;
                    r += p[2] * alpha;
                    a += alpha;
                }
            } else {
                for (int j = 0; j < k; ++j, p += 3) {
                    b += p[0] * 255.0;
                    g += p[1] * 255.0;
                    r += p[2] * 255.0;
                    a += 255.0;
                }
            }
            out[0] = b * x / 255.0;
            out[1] = g * x / 255.0;
            out[2] = r * x / 255.0;
            out[3] = a * x;
        }
        return;
    }
    // Edge weights are already fractions of the output column; middle columns are summed at weight
    // 1 and scaled by x once.
    for (int i = 0; i < dstWidth; ++i, out += 4) {
        const Column& c = columns[size_t(i)];
        auto pixel = [&](int column, double w, double* sum) {
            const uint8_t* p = src + size_t(column) * size_t(bpp);
            const double alpha = bpp == 4 ? p[3] : 255.0;
            sum[0] += p[0] * alpha * w;
            sum[1] += p[1] * alpha * w;
            sum[2] += p[2] * alpha * w;
            sum[3] += alpha * w;
        };
        double edge[4] = {0, 0, 0, 0};
        pixel(c.first, c.firstWeight, edge);
        if (c.last != c.first)
            pixel(c.last, c.lastWeight, edge);
        double middle[4] = {0, 0, 0, 0};
        for (int j = c.first + 1; j < c.last; ++j)
            pixel(j, 1.0, middle);
        out[0] = (edge[0] + middle[0] * x) / 255.0;
        out[1] = (edge[1] + middle[1] * x) / 255.0;
        out[2] = (edge[2] + middle[2] * x) / 255.0;
        out[3] = edge[3] + middle[3] * x;
    }
}

// Divides premultiplied colour by alpha to recover plain colour; fully transparent pixels become
// black with alpha 0. Clears the accumulators for the next output row.
void XRowResampler::EmitRow(int y)
{
    uint8_t* out = dstPixels + int64_t(y) * dstStride;
    double* acc = accumulators.data();
    for (int i = 0; i < dstWidth; ++i, acc += 4, out += bytesPerPixel) {
        const double a = std::clamp(acc[3], 0.0, 255.0);
        for (int ch = 0; ch < 3; ++ch) {
            double v = 0;
            if (a > 0)
                v = std::clamp(std::nearbyint(acc[ch] * 255.0 / a), 0.0, 255.0);
            out[ch] = uint8_t(v);
        }
        if (bytesPerPixel == 4)
            out[3] = uint8_t(std::nearbyint(a));
        acc[0] = acc[1] = acc[2] = acc[3] = 0;
    }
}

// Source row r covers [DH*r, DH*(r+1)) and output row y covers [SH*y, SH*(y+1)) in shared units.
// With SH 3, DH 2, row 0 adds weight 2/3 to output 0, row 1 adds 1/3 to output 0, emits it, then
// adds 1/3 to output 1.
bool XRowResampler::ProcessRows()
{
    if (!dstPixels || rowsIn >= srcHeight)
        return false;
    Horizontal();
    const int64_t SH = srcHeight, DH = dstHeight, r = rowsIn;
    const size_t n = size_t(dstWidth) * 4;
    while (rowsOut < dstHeight) {
        const int64_t y = rowsOut;
        if (SH * y >= DH * (r + 1))
            break;   // the source row ends before output row y begins
        // Overlap of the two spans divided by SH, so the weights each output row receives sum to
        // 1.
        const double w =
            double(std::min(SH * (y + 1), DH * (r + 1)) - std::max(DH * r, SH * y)) / double(SH);
        for (size_t k = 0; k < n; ++k)
            accumulators[k] += w * items[k];
        if (DH * (r + 1) < SH * (y + 1))
            break;   // output row y goes on in the next source row
        EmitRow(int(y));
        ++rowsOut;
    }
    // Counted even when no output row was finished, so the call after the last source row returns
    // false.
    ++rowsIn;
    return true;
}
