#include "image/blur.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "image/scale.h"

namespace {

// Columns of one vertical-pass strip: the running sums live on the stack.
constexpr int kVerticalStrip = 2048;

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

// One row of a horizontal pass: n pixels of bpp bytes. Every byte of a pixel is summed (so that
// the channels go through the vector unit side by side); blue, green and red are written.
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
    auto step = [&](int64_t x, const uint8_t* add, const uint8_t* sub) {
        int v[bpp];
        for (int c = 0; c < bpp; ++c) {
            acc[c] += Acc(add[c]) - Acc(sub[c]);
            v[c] = Nearest(acc[c], scale);
        }
        for (int c = 0; c < 3; ++c)
            out[x * bpp + c] = uint8_t(v[c]);
    };
    // x = 0 .. r: the window's left end lies before the row and repeats the first pixel.
    const int64_t endA = std::min(r, n - 1);
    for (int64_t x = 0; x <= endA; ++x)
        step(x, p + std::min(x + r, n - 1) * bpp, first);
    // x = r + 1 .. n - r - 1: the whole window lies inside the row.
    for (int64_t x = r + 1; x <= n - r - 1; ++x)
        step(x, p + (x + r) * bpp, p + (x - r - 1) * bpp);
    // x = n - r .. n - 1: the window's right end lies behind the row and repeats the last pixel.
    for (int64_t x = std::max(r + 1, n - r); x < n; ++x)
        step(x, last, p + (x - r - 1) * bpp);
}

template <class Acc, int bpp>
void HorizontalPass(const uint8_t* src, uint8_t* dst, int width, int height, int64_t r,
                    int64_t stride)
{
    const float scale = 1.0f / float(2 * r + 1);
    for (int y = 0; y < height; ++y)
        HorizontalRow<Acc, bpp>(src + y * stride, dst + y * stride, width, r, scale);
}

// A strip of bytes [k0, k0 + count) of every row, walked down the rows with one running sum
// per byte. Alpha bytes (every fourth at 4 bytes per pixel) are summed but not written.
template <class Acc, int bpp>
void VerticalStrip(const uint8_t* src, uint8_t* dst, int height, int64_t r, int64_t stride,
                   int64_t k0, int count, float scale)
{
    Acc acc[kVerticalStrip];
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
    for (int64_t y = 0; y < n; ++y) {
        const uint8_t* __restrict add = src + std::min(y + r, n - 1) * stride + k0;
        const uint8_t* __restrict sub = src + std::max<int64_t>(y - r - 1, 0) * stride + k0;
        uint8_t* __restrict out = dst + y * stride + k0;
        for (int k = 0; k < count; ++k) {
            acc[k] += Acc(add[k]) - Acc(sub[k]);
            const uint8_t v = uint8_t(Nearest(acc[k], scale));
            if constexpr (bpp == 4)
                out[k] = ((k0 + k) & 3) == 3 ? out[k] : v;
            else
                out[k] = v;
        }
    }
}

template <class Acc, int bpp>
void VerticalPass(const uint8_t* src, uint8_t* dst, int width, int height, int64_t r,
                  int64_t stride)
{
    const float scale = 1.0f / float(2 * r + 1);
    const int64_t rowBytes = int64_t(width) * bpp;
    for (int64_t k0 = 0; k0 < rowBytes; k0 += kVerticalStrip) {
        const int count = int(std::min<int64_t>(kVerticalStrip, rowBytes - k0));
        VerticalStrip<Acc, bpp>(src, dst, height, r, stride, k0, count, scale);
    }
}

// Running sums of 2r + 1 bytes fit in 32 bits up to this radius.
constexpr int64_t kMaxInt32Radius = (INT_MAX / 255 - 1) / 2;

template <int bpp>
void BoxPass(bool vertical, const uint8_t* src, uint8_t* dst, int width, int height, int64_t r,
             int64_t stride)
{
    if (vertical) {
        if (r <= kMaxInt32Radius)
            VerticalPass<int32_t, bpp>(src, dst, width, height, r, stride);
        else
            VerticalPass<int64_t, bpp>(src, dst, width, height, r, stride);
    } else {
        if (r <= kMaxInt32Radius)
            HorizontalPass<int32_t, bpp>(src, dst, width, height, r, stride);
        else
            HorizontalPass<int64_t, bpp>(src, dst, width, height, r, stride);
    }
}

void BoxBlur(bool vertical, const uint8_t* src, uint8_t* dst, int width, int height, int radius,
             int bytesPerPixel, int stride)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    if (bytesPerPixel != 3 && bytesPerPixel != 4)
        return;
    if (stride < int64_t(width) * bytesPerPixel)
        return;
    const int64_t r = PassRadius(radius, vertical ? height : width);
    if (bytesPerPixel == 4)
        BoxPass<4>(vertical, src, dst, width, height, r, stride);
    else
        BoxPass<3>(vertical, src, dst, width, height, r, stride);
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
    memcpy(buffer, data, size_t(int64_t(height) * stride));
    BoxBlurHorizontal(buffer, data, width, height, radius, bytesPerPixel, stride);
    BoxBlurVertical(data, buffer, width, height, radius, bytesPerPixel, stride);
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
