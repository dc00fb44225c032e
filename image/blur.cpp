#include "image/blur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "image/pixel_kernels.h"
#include "image/scale.h"
#include "image/worker_pool.h"

namespace {

// Columns of one vertical-pass strip: the running sums live on the stack.
constexpr int kVerticalStrip = 2048;
// A vertical pass's column blocks start at multiples of this many bytes (the vector width, and
// a whole number of 32-bit pixels, so alpha bytes keep their place in every vector).
constexpr int64_t kColumnAlign = 16;

// The radius a pass uses for a line of n samples.
int64_t PassRadius(int radius, int64_t n)
{
    if (radius <= 0 || n <= 0)
        return 0;
#if TOVIK_REDUCED
    return radius;
#else
    return std::min<int64_t>(radius, (n - 1) / 2);
#endif
}

// nearest(acc) = trunc(acc * scale + 0.5): the product in single precision, the addition in
// double precision.
template <class Acc>
inline int Nearest(Acc acc, float scale)
{
    return int(double(float(acc) * scale) + 0.5);
}

// The running sums of one row of a horizontal pass, one per byte of a pixel (alpha is summed
// but not written), advanced one pixel at a time.
template <class Acc, int bpp>
struct ScalarSums {
    static constexpr bool kFourAtOnce = false;
    Acc acc[bpp];
    float scale;

    void Step(const uint8_t* add, const uint8_t* sub, uint8_t* out)
    {
        int v[bpp];
        for (int c = 0; c < bpp; ++c) {
            acc[c] += Acc(add[c]) - Acc(sub[c]);
            v[c] = Nearest(acc[c], scale);
        }
        for (int c = 0; c < 3; ++c)
            out[c] = uint8_t(v[c]);
    }
};

#ifdef __SSE2__
// The same with a pixel's sums in the four lanes of a vector (32-bit sums only).
template <int bpp>
struct VectorSums {
    static constexpr bool kFourAtOnce = bpp == 4;
    __m128i acc;
    __m128 scale;

    static __m128i Widen(const uint8_t* p)
    {
        uint32_t v;
        if constexpr (bpp == 4)
            v = LoadPixel32(p);
        else
            v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        const __m128i zero = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero), zero);
    }

    void Step(const uint8_t* add, const uint8_t* sub, uint8_t* out)
    {
        acc = _mm_add_epi32(acc, _mm_sub_epi32(Widen(add), Widen(sub)));
        const __m128i v = NearestOfSums4(acc, scale);
        const __m128i packed = _mm_packs_epi32(v, v);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(packed, packed)));
        if constexpr (bpp == 4) {
            StorePixel32(out, (bytes & 0x00FFFFFFu) | (LoadPixel32(out) & 0xFF000000u));
        } else {
            out[0] = uint8_t(bytes);
            out[1] = uint8_t(bytes >> 8);
            out[2] = uint8_t(bytes >> 16);
        }
    }

    // Four Steps of 32-bit pixels whose added and subtracted pixels lie side by side: the
    // differences are summed up in 16-bit lanes (four of them stay within -1020 .. 1020), then
    // added to the running sums.
    void StepFour(const uint8_t* add, const uint8_t* sub, uint8_t* out)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub));
        __m128i d01 = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
        __m128i d23 = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
        d01 = _mm_add_epi16(d01, _mm_slli_si128(d01, 8));         // d0, d0 + d1
        d23 = _mm_add_epi16(d23, _mm_slli_si128(d23, 8));         // d2, d2 + d3
        d23 = _mm_add_epi16(d23, _mm_unpackhi_epi64(d01, d01));   // d0 + .. + d2, d0 + .. + d3
        const __m128i sums[4] = {
            _mm_add_epi32(acc, _mm_srai_epi32(_mm_unpacklo_epi16(d01, d01), 16)),
            _mm_add_epi32(acc, _mm_srai_epi32(_mm_unpackhi_epi16(d01, d01), 16)),
            _mm_add_epi32(acc, _mm_srai_epi32(_mm_unpacklo_epi16(d23, d23), 16)),
            _mm_add_epi32(acc, _mm_srai_epi32(_mm_unpackhi_epi16(d23, d23), 16))};
        acc = sums[3];
        const __m128i lo = _mm_packs_epi32(NearestOfSums4(sums[0], scale), NearestOfSums4(sums[1], scale));
        const __m128i hi = _mm_packs_epi32(NearestOfSums4(sums[2], scale), NearestOfSums4(sums[3], scale));
        const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        const __m128i bytes = _mm_packus_epi16(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_and_si128(bytes, colour), _mm_andnot_si128(colour, old)));
    }
};
#endif

// One row of a horizontal pass: n pixels of bpp bytes into out (colour bytes only).
template <class Acc, int bpp>
void HorizontalRow(const uint8_t* __restrict p, uint8_t* __restrict out, int64_t n, int64_t r,
                   float scale)
{
    const uint8_t* first = p;
    const uint8_t* last = p + (n - 1) * bpp;
    const int64_t inside = std::min(r, n);
    Acc acc[bpp];
    for (int c = 0; c < bpp; ++c) {
        Acc sum = Acc(r + 1) * first[c];
        for (int64_t j = 0; j < inside; ++j)
            sum += p[j * bpp + c];
        sum += Acc(r - inside) * last[c];   // window cells past the end repeat the last pixel
        acc[c] = sum;
    }
    auto walk = [&](auto& sums) {
        // x = 0 .. r: the window's left end lies before the row and repeats the first pixel.
        const int64_t endA = std::min(r, n - 1);
        for (int64_t x = 0; x <= endA; ++x)
            sums.Step(p + std::min(x + r, n - 1) * bpp, first, out + x * bpp);
        // x = r + 1 .. n - r - 1: the whole window lies inside the row.
        int64_t x = r + 1;
        if constexpr (std::remove_reference_t<decltype(sums)>::kFourAtOnce) {
            for (; x + 3 <= n - r - 1; x += 4)
                sums.StepFour(p + (x + r) * bpp, p + (x - r - 1) * bpp, out + x * bpp);
        }
        for (; x <= n - r - 1; ++x)
            sums.Step(p + (x + r) * bpp, p + (x - r - 1) * bpp, out + x * bpp);
        // x = n - r .. n - 1: the window's right end lies behind the row and repeats the last.
        for (int64_t x = std::max(r + 1, n - r); x < n; ++x)
            sums.Step(last, p + (x - r - 1) * bpp, out + x * bpp);
    };
#ifdef __SSE2__
    if constexpr (std::is_same_v<Acc, int32_t>) {
        VectorSums<bpp> sums{_mm_setr_epi32(acc[0], acc[1], acc[2], bpp == 4 ? acc[3 % bpp] : 0),
                             _mm_set1_ps(scale)};
        walk(sums);
        return;
    }
#endif
    ScalarSums<Acc, bpp> sums;
    std::copy(acc, acc + bpp, sums.acc);
    sums.scale = scale;
    walk(sums);
}

// A strip of bytes [k0, k0 + count) of every row, walked down the rows with one running sum
// per byte. Alpha bytes (every fourth at 4 bytes per pixel) are summed but not written; k0 is
// a multiple of 4 at 4 bytes per pixel.
template <class Acc, int bpp>
void VerticalStrip(const uint8_t* src, uint8_t* dst, int height, int64_t r, int64_t stride,
                   int64_t k0, int count, float scale)
{
    alignas(16) Acc acc[kVerticalStrip];
    const int64_t n = height;
    const uint8_t* firstRow = src + k0;
    const uint8_t* lastRow = src + (n - 1) * stride + k0;
    const int64_t inside = std::min(r, n);
    for (int k = 0; k < count; ++k)
        acc[k] = Acc(r + 1) * firstRow[k] + Acc(r - inside) * lastRow[k];
    for (int64_t j = 0; j < inside; ++j) {
        const uint8_t* row = src + j * stride + k0;
        for (int k = 0; k < count; ++k)
            acc[k] += row[k];
    }
    int vectorBytes = 0;
#ifdef __SSE2__
    if constexpr (std::is_same_v<Acc, int32_t>)
        vectorBytes = count & ~15;
    const __m128 scale4 = _mm_set1_ps(scale);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_set1_epi32(bpp == 4 ? 0x00FFFFFF : -1);
#endif
    for (int64_t y = 0; y < n; ++y) {
        const uint8_t* __restrict add = src + std::min(y + r, n - 1) * stride + k0;
        const uint8_t* __restrict sub = src + std::max<int64_t>(y - r - 1, 0) * stride + k0;
        uint8_t* __restrict out = dst + y * stride + k0;
#ifdef __SSE2__
        if constexpr (std::is_same_v<Acc, int32_t>) {
            for (int k = 0; k < vectorBytes; k += 16) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + k));
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + k));
                const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(s, zero));
                const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(s, zero));
                // The 16-bit differences (-255 .. 255) sign-extended to 32 bits.
                const __m128i d[4] = {_mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16),
                                      _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16),
                                      _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16),
                                      _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)};
                __m128i v[4];
                for (int i = 0; i < 4; ++i) {
                    __m128i* cell = reinterpret_cast<__m128i*>(acc + k + 4 * i);
                    const __m128i sum = _mm_add_epi32(_mm_load_si128(cell), d[i]);
                    _mm_store_si128(cell, sum);
                    v[i] = NearestOfSums4(sum, scale4);
                }
                __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
                if constexpr (bpp == 4) {
                    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
                    bytes = _mm_or_si128(_mm_and_si128(bytes, colour), _mm_andnot_si128(colour, old));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bytes);
            }
        }
#endif
        for (int k = vectorBytes; k < count; ++k) {
            acc[k] += Acc(add[k]) - Acc(sub[k]);
            const uint8_t v = uint8_t(Nearest(acc[k], scale));
            if constexpr (bpp == 4)
                out[k] = ((k0 + k) & 3) == 3 ? out[k] : v;
            else
                out[k] = v;
        }
    }
}

// Running sums of 2r + 1 bytes fit in 32 bits up to this radius.
constexpr int64_t kMaxInt32Radius = (INT_MAX / 255 - 1) / 2;

// One box pass over a whole picture, in blocks: row blocks for a horizontal pass, column
// blocks for a vertical one. A horizontal pass given copyFrom first copies each row of it
// (stride bytes) into src, then blurs that row from src into copyFrom's row (dst).
struct BoxPass {
    bool vertical;
    const uint8_t* src;
    uint8_t* dst;
    const uint8_t* copyFrom;
    int width, height, bytesPerPixel;
    int64_t r, stride;
    int blocks;

    template <class Acc, int bpp>
    void RunBlock(int block) const
    {
        const float scale = 1.0f / float(2 * r + 1);
        if (!vertical) {
            const int first = int(int64_t(height) * block / blocks);
            const int last = int(int64_t(height) * (block + 1) / blocks);
            for (int y = first; y < last; ++y) {
                const int64_t offset = y * stride;
                if (copyFrom)
                    memcpy(const_cast<uint8_t*>(src) + offset, copyFrom + offset, size_t(stride));
                HorizontalRow<Acc, bpp>(src + offset, dst + offset, width, r, scale);
            }
            return;
        }
        const int64_t rowBytes = int64_t(width) * bpp;
        auto edge = [&](int b) {
            return b == blocks ? rowBytes : rowBytes * b / blocks / kColumnAlign * kColumnAlign;
        };
        const int64_t end = edge(block + 1);
        for (int64_t k0 = edge(block); k0 < end; k0 += kVerticalStrip) {
            const int count = int(std::min<int64_t>(kVerticalStrip, end - k0));
            VerticalStrip<Acc, bpp>(src, dst, height, r, stride, k0, count, scale);
        }
    }

    void RunBlock(int block) const
    {
        const bool narrow = r <= kMaxInt32Radius;
        if (bytesPerPixel == 4)
            narrow ? RunBlock<int32_t, 4>(block) : RunBlock<int64_t, 4>(block);
        else
            narrow ? RunBlock<int32_t, 3>(block) : RunBlock<int64_t, 3>(block);
    }

    // Splits the picture for the worker pool (one block when it is small) and runs every block.
    void Run()
    {
        blocks = 1;
        if (XPoolWorthIt(2, int64_t(width) * height)) {
            const int64_t units = vertical ? (int64_t(width) * bytesPerPixel + kColumnAlign - 1) / kColumnAlign
                                           : height;
            blocks = int(std::min<int64_t>(XPoolThreads(), units));
        }
        XRunBlocksOf(blocks, [this](int block) { RunBlock(block); });
    }
};

// The checks shared by the passes; false when there is nothing a pass may do.
bool PassArgumentsValid(const uint8_t* src, const uint8_t* dst, int width, int height,
                        int bytesPerPixel, int64_t stride)
{
    return src && dst && width > 0 && height > 0 && (bytesPerPixel == 3 || bytesPerPixel == 4) &&
           stride >= int64_t(width) * bytesPerPixel;
}

void BoxBlur(bool vertical, const uint8_t* src, uint8_t* dst, int width, int height, int radius,
             int bytesPerPixel, int stride, const uint8_t* copyFrom = nullptr)
{
    if (!PassArgumentsValid(src, dst, width, height, bytesPerPixel, stride))
        return;
    BoxPass pass{vertical, src, dst, copyFrom, width, height, bytesPerPixel,
                 PassRadius(radius, vertical ? height : width), stride, 1};
    pass.Run();
}

// The checks of XBitmap::Blur step 1.
bool BlurrableBitmap(const XBitmap* b, int radius)
{
    return b && (b->bitsPerPixel == 24 || b->bitsPerPixel == 32) && b->pixels && b->width > 0 &&
           b->height > 0 && b->stride > 0 &&
           int64_t(b->stride) >= int64_t(b->width) * b->bytesPerPixel && radius >= 0;
}

bool RectInside(const XBitmap* b, int x, int y, int w, int h)
{
    return x >= 0 && y >= 0 && w > 0 && h > 0 && int64_t(x) + w <= b->width &&
           int64_t(y) + h <= b->height;
}

// A heap bitmap of the given size and depth for a blur's working copies.
bool CreateWorkBitmap(XBitmap& b, int width, int height, int bitsPerPixel)
{
    XBitmapAllocInfo request;
    request.kind = XBITMAP_ALLOC_HEAP;
    request.maxWidth = INT_MAX;
    request.maxHeight = INT_MAX;
    return b.CreateEx(width, height, bitsPerPixel, request);
}

// Copies the rectangle into A and blurs it into B.
bool BlurRectInto(XBitmap* bitmap, int radius, int x, int y, int w, int h, XBitmap& a,
                  XBitmap& b)
{
    if (!CreateWorkBitmap(a, w, h, bitmap->bitsPerPixel) ||
        !CreateWorkBitmap(b, w, h, bitmap->bitsPerPixel))
        return false;
    XBitmap::Draw(bitmap, &a, 0, 0, x, y, w, h, false);
    GaussianBoxBlur(a.pixels, b.pixels, w, h, radius, a.bytesPerPixel, a.stride);
    return true;
}

}  // namespace

void BoxBlurHorizontal(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                       int bytesPerPixel, int stride)
{
    BoxBlur(false, src, dst, width, height, radius, bytesPerPixel, stride);
}

void BoxBlurVertical(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                     int bytesPerPixel, int stride)
{
    BoxBlur(true, src, dst, width, height, radius, bytesPerPixel, stride);
}

void BoxBlurPassPair(uint8_t* data, uint8_t* buffer, int width, int height, int radius,
                     int bytesPerPixel, int stride)
{
    if (!data || !buffer || width <= 0 || height <= 0 || stride <= 0)
        return;
    if (!PassArgumentsValid(data, buffer, width, height, bytesPerPixel, stride)) {
        memcpy(buffer, data, size_t(int64_t(height) * stride));
        return;
    }
    // The copy into buffer is made row by row inside the horizontal pass, while the row is hot.
    BoxBlur(false, buffer, data, width, height, radius, bytesPerPixel, stride, data);
    BoxBlur(true, data, buffer, width, height, radius, bytesPerPixel, stride);
}

void GaussianBoxBlur(uint8_t* data, uint8_t* buffer, int width, int height, int sigma,
                     int bytesPerPixel, int stride)
{
    double s = std::max(sigma, 0);
#if !TOVIK_REDUCED
    s = std::min(s, double(std::max(width, height) / 2));
#endif
    const double wIdeal = std::sqrt(12.0 * s * s / 3.0 + 1.0);
    int64_t wl = int64_t(std::floor(wIdeal));
    if (wl % 2 == 0)
        --wl;
    const int64_t wu = wl + 2;
    const double mIdeal =
        (12.0 * s * s - 3.0 * double(wl) * double(wl) - 12.0 * double(wl) - 9.0) /
            (-4.0 * double(wl) - 4.0) + 0.5;
    const int64_t m = int64_t(std::trunc(std::clamp(mIdeal, -1.0e9, 1.0e9)));
    int radii[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t size = i < m ? wl : wu;
        radii[i] = int(std::min<int64_t>((size - 1) / 2, INT_MAX));
    }
    BoxBlurPassPair(data, buffer, width, height, radii[0], bytesPerPixel, stride);
    BoxBlurPassPair(buffer, data, width, height, radii[1], bytesPerPixel, stride);
    BoxBlurPassPair(data, buffer, width, height, radii[2], bytesPerPixel, stride);
}

bool XBitmap::Blur(int radius)
{
    if (!BlurrableBitmap(this, radius))
        return false;
    if (radius == 0)
        return true;
    if (radius >= width / 2 || radius >= height / 2)
        return false;
    XBitmap temp;
    if (!CreateWorkBitmap(temp, width, height, bitsPerPixel))
        return false;
    if (temp.stride != stride) {
        temp.Destroy();
        return BlurBitmapRect(this, radius, 0, 0, width, height, false);
    }
    GaussianBoxBlur(pixels, temp.pixels, width, height, radius, bytesPerPixel, stride);
    Draw(&temp, this, 0, 0, 0, 0, -1, -1, false);
    return true;
}

bool BlurBitmapRect(XBitmap* bitmap, int radius, int x, int y, int w, int h,
                    bool allowLargeRadius)
{
    if (!BlurrableBitmap(bitmap, radius) || !RectInside(bitmap, x, y, w, h))
        return false;
    if (radius == 0)
        return true;
    if (!allowLargeRadius && (radius >= w / 2 || radius >= h / 2))
        return false;
    XBitmap a, b;
    if (!BlurRectInto(bitmap, radius, x, y, w, h, a, b))
        return false;
    XBitmap::Draw(&b, bitmap, x, y, 0, 0, -1, -1, false);
    return true;
}

bool BlurBitmapRectEx(XBitmap* bitmap, int radius, int corner, int x, int y, int w, int h)
{
    if (!BlurrableBitmap(bitmap, radius) || !RectInside(bitmap, x, y, w, h) || corner < 0)
        return false;
    if (radius == 0)
        return true;
    if (corner == 0)
        return BlurBitmapRect(bitmap, radius, x, y, w, h, true);
    XBitmap a, b;
    if (!BlurRectInto(bitmap, radius, x, y, w, h, a, b))
        return false;
    // The mask is 0 outside the rounded rectangle: (c - i)^2 + (c - j)^2 >= c^2 in each corner.
    TempPixelBuffer mask;
    bool masked = false;
    if (mask.Alloc(w, h)) {
        memset(mask.data, 255, size_t(int64_t(w) * h));
        if (corner <= w / 2 && corner <= h / 2) {
            masked = true;
            const int64_t c = corner;
            for (int64_t i = 0; i < c; ++i) {
                for (int64_t j = 0; j < c && (c - i) * (c - i) + (c - j) * (c - j) >= c * c; ++j) {
                    mask.data[i * w + j] = 0;
                    mask.data[i * w + (w - 1 - j)] = 0;
                    mask.data[(h - 1 - i) * w + j] = 0;
                    mask.data[(h - 1 - i) * w + (w - 1 - j)] = 0;
                }
            }
        }
    }
    if (masked && b.bitsPerPixel == 32 && bitmap->bitsPerPixel == 32 && b.width == w &&
        b.height == h) {
        for (int row = 0; row < h; ++row) {
            const uint8_t* m = mask.data + int64_t(row) * w;
            const uint8_t* s = b.pixels + int64_t(row) * b.stride;
            uint8_t* d = bitmap->pixels + int64_t(y + row) * bitmap->stride + int64_t(x) * 4;
            for (int col = 0; col < w; ++col) {
                if (m[col])
                    memcpy(d + 4 * col, s + 4 * col, 4);
            }
        }
    } else {
        XBitmap::Draw(&b, bitmap, x, y, 0, 0, -1, -1, false);
    }
    return true;
}
