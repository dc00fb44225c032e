#include "image/scale.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/pixel_kernels.h"
#include "image/worker_pool.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
template <class T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;

// n elements of T from the run-time heap; null when the size overflows or memory is short.
template <class T>
HeapArray<T> AllocArray(int64_t n)
{
    if (n <= 0 || uint64_t(n) > SIZE_MAX / sizeof(T))
        return nullptr;
    return HeapArray<T>(static_cast<T*>(malloc(size_t(n) * sizeof(T))));
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Conversion toward zero of a double whose magnitude is bounded first.
int64_t Trunc64(double v)
{
    constexpr double kLimit = 4.0e18;
    if (v > kLimit)
        v = kLimit;
    if (v < -kLimit)
        v = -kLimit;
    return int64_t(v);
}

// The checks shared by both bilinear scalers: non-empty bitmaps of one depth, 24 or 32 bits, a
// non-empty source block starting inside the source and a destination block inside dst.
bool ScaleArgumentsValid(const XBitmap* src, const XBitmap* dst, int dx, int dy, int dw, int dh,
                         int sx, int sy, int sw, int sh)
{
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty())
        return false;
    if ((src->bitsPerPixel != 24 && src->bitsPerPixel != 32) ||
        src->bitsPerPixel != dst->bitsPerPixel)
        return false;
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || sx < 0 || sy < 0 || dx < 0 || dy < 0)
        return false;
    return int64_t(dx) + dw <= dst->width && int64_t(dy) + dh <= dst->height;
}

// The per-call tables and each worker's scratch rows, allocated before any row is done.
struct ScaleSetup {
    HeapArray<int32_t> srcIndex;
    HeapArray<float> weightRight, weightLeft, channelRight, channelLeft;
    HeapArray<uint8_t> scratch;
    int64_t scratchPerWorker = 0;

    bool Allocate(int dw, int bytesPerPixel, int workers)
    {
        const int64_t channels = int64_t(dw) * bytesPerPixel;
        scratchPerWorker = 4 * channels;
        srcIndex = AllocArray<int32_t>(dw);
        weightRight = AllocArray<float>(dw);
        weightLeft = AllocArray<float>(dw);
        channelRight = AllocArray<float>(channels);
        channelLeft = AllocArray<float>(channels);
        scratch = AllocArray<uint8_t>(scratchPerWorker * workers);
        return srcIndex && weightRight && weightLeft && channelRight && channelLeft && scratch;
    }

    // srcIndex i = sx + trunc(i * stepX), weightRight i = (i * stepX + sx) - srcIndex i,
    // weightLeft = 1 - weightRight, in single precision; stepX = (sw - 1) / (dw - 1), or sw for
    // one column. The channel tables repeat each weight per channel.
    void Fill(int dw, int sx, int sw, int bytesPerPixel)
    {
        const float stepX = dw == 1 ? float(sw) : float(sw - 1) / float(dw - 1);
        for (int i = 0; i < dw; ++i) {
            const float p = float(i) * stepX;
            const int64_t index = int64_t(sx) + int64_t(p);
            srcIndex[i] = int32_t(std::min<int64_t>(index, INT_MAX));
            weightRight[i] = (p + float(sx)) - float(srcIndex[i]);
            weightLeft[i] = 1.0f - weightRight[i];
        }
        for (int i = 0; i < dw; ++i) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                channelRight[int64_t(i) * bytesPerPixel + c] = weightRight[i];
                channelLeft[int64_t(i) * bytesPerPixel + c] = weightLeft[i];
            }
        }
    }

    void InitBlock(XScaleRowsBlock& b, const XBitmap* src, XBitmap* dst, int dx, int dy, int dw,
                   int dh, int sy, int sh, int worker)
    {
        b.srcPixels = src->pixels;
        b.srcEnd = src->pixels + int64_t(src->height) * src->stride;
        b.srcStride = src->stride;
        b.srcWidth = src->width;
        b.srcHeight = src->height;
        b.bytesPerPixel = src->bytesPerPixel;
        b.bitsPerPixel = src->bitsPerPixel;
        b.dst = dst;
        b.stepY = dh == 1 ? float(sh) : float(sh - 1) / float(dh - 1);
        b.sy = sy;
        b.sh = sh;
        b.dx = dx;
        b.dy = dy;
        b.dw = dw;
        b.srcIndex = srcIndex.get();
        b.weightRight = weightRight.get();
        b.weightLeft = weightLeft.get();
        b.channelRight = channelRight.get();
        b.channelLeft = channelLeft.get();
        b.scratch = scratch.get() + scratchPerWorker * worker;
        b.ok = true;
    }
};

// Copies the left and right samples of every destination column from one source row. Columns
// are bounded to the row: the right neighbour of the last column is the last column itself
// (its weight is 0 when the steps divide exactly).
template <int bpp>
void GatherRow(const uint8_t* row, const int32_t* srcIndex, int dw, int srcWidth,
               uint8_t* __restrict left, uint8_t* __restrict right)
{
    const int64_t lastColumn = srcWidth - 1;
    for (int i = 0; i < dw; ++i) {
        const int64_t l = std::min<int64_t>(srcIndex[i], lastColumn);
        const int64_t r = std::min<int64_t>(int64_t(srcIndex[i]) + 1, lastColumn);
        if constexpr (bpp == 4) {
            StorePixel32(left + 4 * i, LoadPixel32(row + 4 * l));
            StorePixel32(right + 4 * i, LoadPixel32(row + 4 * r));
        } else {
            for (int c = 0; c < bpp; ++c) {
                left[bpp * i + c] = row[bpp * l + c];
                right[bpp * i + c] = row[bpp * r + c];
            }
        }
    }
}

// One destination row from the gathered samples: per channel,
// trunc(TR * kr * (1 - wy) + TL * kl * (1 - wy) + BR * kr * wy + BL * kl * wy) in single
// precision, evaluated in that order.
void BlendGatheredRow(const uint8_t* __restrict tl, const uint8_t* __restrict tr,
                      const uint8_t* __restrict bl, const uint8_t* __restrict br,
                      const float* __restrict kr, const float* __restrict kl, float wy,
                      int64_t n, uint8_t* __restrict out)
{
    const float omw = 1.0f - wy;
    for (int64_t k = 0; k < n; ++k) {
        const float v = float(tr[k]) * kr[k] * omw + float(tl[k]) * kl[k] * omw +
                        float(br[k]) * kr[k] * wy + float(bl[k]) * kl[k] * wy;
        out[k] = uint8_t(int(v));
    }
}

template <int bpp>
bool ScaleRows(int first, int last, XScaleRowsBlock& b)
{
    const int64_t n = int64_t(b.dw) * bpp;
    uint8_t* samples[4] = {b.scratch, b.scratch + n, b.scratch + 2 * n, b.scratch + 3 * n};
    // samples[0..1]: left and right of the top row; [2..3]: of the bottom row. A row gathered
    // for one destination row is reused by the next when the source row is the same, and the
    // bottom pair becomes the top pair when the source moves down by one row.
    int64_t gatheredTop = -1, gatheredBottom = -1;
    for (int r = first; r < last; ++r) {
        const float y = float(r) * b.stepY;
        const int64_t t = int64_t(b.sy) + std::min<int64_t>(b.sh - 1, int64_t(y));
        if (t >= b.srcHeight)
            return false;   // the block runs below the source: stop here
        const float wy = (y + float(b.sy)) - float(t);
        const uint8_t* rowTop = b.srcPixels + t * b.srcStride;
        const bool hasBottom = t + 1 < b.srcHeight;

        if (t != gatheredTop) {
            if (t == gatheredBottom) {
                std::swap(samples[0], samples[2]);
                std::swap(samples[1], samples[3]);
            } else {
                GatherRow<bpp>(rowTop, b.srcIndex, b.dw, b.srcWidth, samples[0], samples[1]);
            }
            gatheredTop = t;
            gatheredBottom = -1;
            if (hasBottom) {
                GatherRow<bpp>(rowTop + b.srcStride, b.srcIndex, b.dw, b.srcWidth, samples[2],
                               samples[3]);
                gatheredBottom = t + 1;
            }
        }
        // Without a row below, both bottom samples are the top-left one.
        const uint8_t* bl = hasBottom ? samples[2] : samples[0];
        const uint8_t* br = hasBottom ? samples[3] : samples[0];
        uint8_t* out = b.dst->pixels + int64_t(b.dy + r) * b.dst->stride + int64_t(b.dx) * bpp;
        BlendGatheredRow(samples[0], samples[1], bl, br, b.channelRight, b.channelLeft, wy, n, out);
    }
    return true;
}

}  // namespace

// ---- TempPixelBuffer -----------------------------------------------------------------------------

bool TempPixelBuffer::Alloc(int w, int h)
{
    if (w < 1 || h < 1 || int64_t(w) * h > 0x7FFFFFFF)
        return false;
    void* block = realloc(data, size_t(int64_t(w) * h));
    if (!block) {
        Free();
        return false;
    }
    data = static_cast<uint8_t*>(block);
    width = w;
    height = h;
    return true;
}

void TempPixelBuffer::Free()
{
    free(data);
    data = nullptr;
    width = 0;
    height = 0;
}

// ---- Clipping ----------------------------------------------------------------------------------

bool XBitmap::ClipScaledRect(const XBitmap* src, int dstWidth, int dstHeight, int& dx, int& dy,
                             int& dw, int& dh, int& sx, int& sy, int& sw, int& sh)
{
    if (!src)
        return false;
    const int64_t SW = std::max(src->width, 0), SH = std::max(src->height, 0);
    const int64_t DW = std::max(dstWidth, 0), DH = std::max(dstHeight, 0);
    const int64_t w = sw == -1 ? SW : sw, h = sh == -1 ? SH : sh;
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return false;
    const double fx = double(w) / dw, fy = double(h) / dh;   // source pixels per destination pixel
    const int64_t X = dx, Y = dy, right = X + dw, bottom = Y + dh;
    int64_t x1 = Clamp64(X, 0, DW), y1 = Clamp64(Y, 0, DH);
    int64_t x2 = Clamp64(right, 0, DW), y2 = Clamp64(bottom, 0, DH);
    // Move the source block by what was cut off the destination block.
    const int64_t sxa = sx + Trunc64(double(x1 - X) * fx);
    const int64_t sya = sy + Trunc64(double(y1 - Y) * fy);
    const int64_t sxb = sx + w + Trunc64(double(x2 - right) * fx);
    const int64_t syb = sy + h + Trunc64(double(y2 - bottom) * fy);
    const int64_t sxa2 = Clamp64(sxa, 0, SW), sya2 = Clamp64(sya, 0, SH);
    const int64_t sxb2 = Clamp64(sxb, 0, SW), syb2 = Clamp64(syb, 0, SH);
    // Move the destination block by what that cut off the source block.
    x1 = Clamp64(x1 + Trunc64(double(sxa2 - sxa) / fx), 0, DW);
    y1 = Clamp64(y1 + Trunc64(double(sya2 - sya) / fy), 0, DH);
    x2 = Clamp64(x2 + Trunc64(double(sxb2 - sxb) / fx), 0, DW);
    y2 = Clamp64(y2 + Trunc64(double(syb2 - syb) / fy), 0, DH);
    dx = int(x1);
    dy = int(y1);
    dw = int(x2 - x1);
    dh = int(y2 - y1);
    sx = int(sxa2);
    sy = int(sya2);
    sw = int(sxb2 - sxa2);
    sh = int(syb2 - sya2);
    return dw > 0 && dh > 0 && sw > 0 && sh > 0 && dx >= 0 && dy >= 0 &&
           int64_t(dx) + dw <= DW && int64_t(dy) + dh <= DH;
}

// ---- Bilinear scaling ----------------------------------------------------------------------------

int SplitScaleRows(int count, int rows, XRowSpan spans[XSCALE_MAX_WORKERS])
{
    const int n = std::clamp(count, 1, XSCALE_MAX_WORKERS);
    if (n < 2 || rows < XSCALE_MIN_PARALLEL_ROWS) {
        spans[0] = XRowSpan{0, rows};
        return 1;
    }
    const int q = rows / n;
    for (int i = 0; i < n; ++i)
        spans[i] = XRowSpan{i * q, i == n - 1 ? rows : (i + 1) * q};
    return n;
}

bool ScaleRowsBilinear(int first, int last, XScaleRowsBlock* block)
{
    if (!block)
        return false;
    return block->bytesPerPixel == 4 ? ScaleRows<4>(first, last, *block)
                                     : ScaleRows<3>(first, last, *block);
}

DWORD WINAPI ScaleRowsThreadProc(LPVOID param)
{
    auto* block = static_cast<XScaleRowsBlock*>(param);
    block->ok = ScaleRowsBilinear(block->first, block->last, block);
    return 0;
}

bool ScaleBitmapRect(const XBitmap* src, XBitmap* dst, int dx, int dy, int dw, int dh, int sx,
                     int sy, int sw, int sh)
{
    if (!ScaleArgumentsValid(src, dst, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    ScaleSetup setup;
    if (!setup.Allocate(dw, src->bytesPerPixel, 1))
        return false;
    setup.Fill(dw, sx, sw, src->bytesPerPixel);
    XScaleRowsBlock block;
    setup.InitBlock(block, src, dst, dx, dy, dw, dh, sy, sh, 0);
    block.first = 0;
    block.last = dh;
    return ScaleRowsBilinear(0, dh, &block);
}

bool ScaleBitmapBilinearParallel(int count, const XBitmap* src, XBitmap* dst, int dx, int dy,
                                 int dw, int dh, int sx, int sy, int sw, int sh)
{
    if (!ScaleArgumentsValid(src, dst, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    XRowSpan spans[XSCALE_MAX_WORKERS];
    int workers = SplitScaleRows(count, dh, spans);
    if (!XPoolWorthIt(workers, int64_t(dw) * dh)) {
        workers = 1;   // too little work to share: all rows here
        spans[0] = XRowSpan{0, dh};
    }
    ScaleSetup setup;
    if (!setup.Allocate(dw, src->bytesPerPixel, workers))
        return false;
    setup.Fill(dw, sx, sw, src->bytesPerPixel);

    XScaleRowsBlock blocks[XSCALE_MAX_WORKERS];
    for (int i = 0; i < workers; ++i) {
        setup.InitBlock(blocks[i], src, dst, dx, dy, dw, dh, sy, sh, i);
        blocks[i].first = spans[i].first;
        blocks[i].last = spans[i].last;
    }
    XRunBlocksOf(workers, [&blocks](int i) { ScaleRowsThreadProc(&blocks[i]); });
    // A block that stopped early left rows undone: that is a failure.
    bool ok = true;
    for (int i = 0; i < workers; ++i)
        ok = ok && blocks[i].ok;
    return ok;
}

bool DrawBitmapStretched(int count, const XBitmap* src, XBitmap* dst, int dx, int dy, int dw,
                         int dh)
{
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty() ||
        src->bitsPerPixel != dst->bitsPerPixel)
        return false;
    if (dw < 0)
        dw = dst->width;
    if (dh < 0)
        dh = dst->height;
    if (src->width <= 1 || src->height <= 1 || dw <= 0 || dh <= 0)
        return false;
    int sx = 0, sy = 0, sw = -1, sh = -1;
    if (!XBitmap::ClipScaledRect(src, dst->width, dst->height, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    if (sw == dw && sh == dh)
        return XBitmap::Draw(src, dst, dx, dy, sx, sy, sw, sh, false);
    return ScaleBitmapBilinearParallel(count, src, dst, dx, dy, dw, dh, sx, sy, sw, sh);
}

bool ScaleBitmapFrame(const XBitmap* src, XBitmap* dst, int dx, int dw, int dh, int sx, int sw,
                      int sh)
{
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty() ||
        src->bitsPerPixel != dst->bitsPerPixel)
        return false;
    if (dw < 0)
        dw = dst->width;
    if (dh < 0)
        dh = dst->height;
    if (sw < 0)
        sw = src->width;
    if (sh < 0)
        sh = src->height;
    if (sw <= 1 || sh <= 1 || dw <= 0 || dh <= 0)
        return false;
    int dy = 0, sy = 0;
    if (!XBitmap::ClipScaledRect(src, dst->width, dst->height, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    if (sw == dw && sh == dh)
        return XBitmap::Draw(src, dst, dx, dy, sx, sy, sw, sh, false);
    return ScaleBitmapRect(src, dst, dx, dy, dw, dh, sx, sy, sw, sh);
}

bool DrawBitmapScaled(const XBitmap* src, XBitmap* dst)
{
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty() ||
        src->bitsPerPixel != dst->bitsPerPixel ||
        (src->bitsPerPixel != 24 && src->bitsPerPixel != 32))
        return false;
    int dx = 0, dy = 0, sx = 0, sy = 0, sw = src->width, sh = src->height;
    int dw = int(std::min<int64_t>(2 * int64_t(src->width), INT_MAX));
    int dh = int(std::min<int64_t>(2 * int64_t(src->height), INT_MAX));
    if (!XBitmap::ClipScaledRect(src, dst->width, dst->height, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    // The source block is half the clipped destination block: an odd size leaves the last
    // destination column or row as it was.
    sw = dw / 2;
    sh = dh / 2;
    if (!XBitmap::ClipScaledRect(src, dst->width, dst->height, dx, dy, dw, dh, sx, sy, sw, sh))
        return false;
    const int bpp = src->bytesPerPixel;
    const int cols = int(std::min<int64_t>({int64_t(sw), (int64_t(dst->width) - dx) / 2,
                                            int64_t(src->width) - sx}));
    const int rows = int(std::min<int64_t>({int64_t(sh), (int64_t(dst->height) - dy) / 2,
                                            int64_t(src->height) - sy}));
    for (int y = 0; y < rows; ++y) {
        const uint8_t* s = src->pixels + int64_t(sy + y) * src->stride + int64_t(sx) * bpp;
        uint8_t* d0 = dst->pixels + int64_t(dy + 2 * y) * dst->stride + int64_t(dx) * bpp;
        uint8_t* d1 = d0 + dst->stride;
        if (bpp == 4) {
            for (int x = 0; x < cols; ++x) {
                const uint32_t p = LoadPixel32(s + 4 * x);
                StorePixel32(d0 + 8 * x, p);
                StorePixel32(d0 + 8 * x + 4, p);
            }
        } else {
            for (int x = 0; x < cols; ++x) {
                for (int c = 0; c < 3; ++c) {
                    d0[6 * x + c] = s[3 * x + c];
                    d0[6 * x + 3 + c] = s[3 * x + c];
                }
            }
        }
        memcpy(d1, d0, size_t(int64_t(cols) * 2 * bpp));
    }
    return true;
}
