/*
 * Copies, composites and lays out pixels between bitmaps and draws simple outlines into them.
 * XBitmap::Draw clips a source block against both bitmaps with ClipBlitRect, builds a Rows view of
 * first-pixel pointers and strides, and picks a row kernel by the two bit depths. Tiling
 * (TileBlock) and the skin layouts (nine-grid, three-slice, side cap) cut the source into pieces
 * and send each piece back through Draw, so every piece is clipped on its own. Layout arithmetic
 * runs in 64 bits and is clamped to int before it reaches Draw. DrawBitmapAligned chooses one of
 * these paths, or a stretch, by align mode.
 */
#include "image/draw.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "image/pixel_kernels.h"
#include "image/scale.h"

namespace {

// Saturates instead of wrapping, so a 64-bit layout sum past the int range becomes INT_MIN or
// INT_MAX (INT_MAX + 10 gives INT_MAX), and Draw then clips it away.
int ClampToInt(int64_t v)
{
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
}

// The processor count that stretching draws pass as their worker count, read once.
int ProcessorCount()
{
    // A function-local static is initialised once, and C++ makes that first call thread-safe; a
    // reported count of 0 falls back to 1.
    static const int count = [] {
        SYSTEM_INFO info{};
        GetSystemInfo(&info);
        return info.dwNumberOfProcessors > 0 ? int(info.dwNumberOfProcessors) : 1;
    }();
    return count;
}

// One direction of ClipBlitRect: destination start d, source start s, length n.
bool ClipAxis(int64_t& d, int64_t& s, int64_t& n, int64_t srcSize, int64_t dstSize)
{
    // A negative destination start moves the source start forward by the same amount and shortens
    // the run: d = -3, s = 0, n = 10 gives d = 0, s = 3, n = 7. The source check below mirrors
    // this.
    if (d < 0) {
        s -= d;
        n += d;
        d = 0;
    }
    if (s < 0) {
        n += s;
        d -= s;
        s = 0;
    }
    // Then the run is cut to what is left of each bitmap: srcSize 8 with s = 3 limits n to 5. A
    // start past either edge drives n to zero or below, which returns false.
    n = std::min(n, srcSize - s);
    n = std::min(n, dstSize - d);
    return n > 0;
}

// A block of rows of both bitmaps after clipping.
struct Rows {
    const uint8_t* src;
    int64_t srcStride;
    uint8_t* dst;
    int64_t dstStride;
    int w;
    int h;
};

// Expects coordinates already clipped by ClipBlitRect; offsets are formed in 64 bits so row times
// stride cannot overflow int.
Rows RowsOf(const XBitmap* src, XBitmap* dst, int dx, int dy, int sx, int sy, int w, int h)
{
    return Rows{src->pixels + int64_t(sy) * src->stride + int64_t(sx) * src->bytesPerPixel,
                src->stride,
                dst->pixels + int64_t(dy) * dst->stride + int64_t(dx) * dst->bytesPerPixel,
                dst->stride, w, h};
}

// 32-bit source over a 24-bit destination by source alpha: a = 0 leaves the pixel, 255 copies,
// otherwise (d * 256 + a * (s - d)) >> 8, which is the same weight with 256 taken for 255.
void Composite32On24(const Rows& r)
{
    for (int y = 0; y < r.h; ++y) {
        // The y * stride product is 64-bit because srcStride is int64_t. __restrict promises the
        // compiler that source and destination rows never overlap, so the two blocks must not
        // share memory.
        const uint8_t* __restrict s = r.src + y * r.srcStride;
        uint8_t* __restrict d = r.dst + y * r.dstStride;
        for (int x = 0; x < r.w; ++x) {
            const int a = s[4 * x + 3];
            // Taking 256 for 255 makes full alpha give the source byte exactly by the formula
            // above: d = 0, s = 200 gives (0 + 256 * 200) >> 8 = 200. Alpha 0 gives weight 0 and
            // leaves d.
            const int w = a == 255 ? 256 : a;
            for (int c = 0; c < 3; ++c)
                d[3 * x + c] = uint8_t(MixChannel(d[3 * x + c], s[4 * x + c], w));
        }
    }
}

// Copies blue, green and red and makes every written pixel opaque.
void Expand24To32(const Rows& r)
{
    for (int y = 0; y < r.h; ++y) {
        const uint8_t* __restrict s = r.src + y * r.srcStride;
        uint8_t* __restrict d = r.dst + y * r.dstStride;
        for (int x = 0; x < r.w; ++x) {
            d[4 * x + 0] = s[3 * x + 0];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
}

void CopyRows(const Rows& r, int bytesPerPixel)
{
    // One memcpy per row, because the two strides can differ; the row length is formed in 64 bits.
    const size_t rowBytes = size_t(int64_t(r.w) * bytesPerPixel);
    for (int y = 0; y < r.h; ++y)
        memcpy(r.dst + y * r.dstStride, r.src + y * r.srcStride, rowBytes);
}

// Over-compositing of 32-bit rows with the effective alpha of the given kind.
template <XEffectiveAlpha kind>
void OverRows(const Rows& r, int opacity)
{
    // Hands each clipped row to OverRow with the same opacity; the template kind chooses how
    // opacity and source alpha combine.
    for (int y = 0; y < r.h; ++y)
        OverRow<true, kind>(r.src + y * r.srcStride, r.dst + y * r.dstStride, r.w, opacity);
}

// Source alpha only, destination alpha kept: a = 0 leaves, 255 copies blue, green, red,
// otherwise (s * a + d * (255 - a)) >> 8.
void DrawAlphaRows(const Rows& r)
{
    for (int y = 0; y < r.h; ++y) {
        const uint8_t* __restrict s = r.src + y * r.srcStride;
        uint8_t* __restrict d = r.dst + y * r.dstStride;
        for (int x = 0; x < r.w; ++x) {
            const uint32_t sp = LoadPixel32(s + 4 * x);
            const uint32_t dp = LoadPixel32(d + 4 * x);
            const uint32_t a = sp >> 24;
            // Starting from the destination's alpha byte keeps it unchanged; only the three colour
            // bytes are replaced.
            uint32_t out = dp & 0xFF000000u;
            for (int c = 0; c < 24; c += 8) {
                const uint32_t sc = (sp >> c) & 0xFF, dc = (dp >> c) & 0xFF;
                // The >> 8 divides by 256, not 255, so the ends are forced below: sc = 255, a =
                // 255 would give 65025 >> 8 = 254, and the override returns 255 instead.
                uint32_t v = (sc * a + dc * (255 - a)) >> 8;
                v = a == 255 ? sc : v;
                v = a == 0 ? dc : v;
                out |= v << c;
            }
            StorePixel32(d + 4 * x, out);
        }
    }
}

// Tiles the block (sx, sy, tw, th) of src over the region [left, right) x [top, bottom) of dst,
// columns first, each tile cut at the region's right and bottom edges. Tiles that lie wholly
// outside dst would draw nothing, so the walk starts at the first one reaching the bitmap and
// stops at its edge.
void TileBlock(const XBitmap* src, XBitmap* dst, int64_t left, int64_t top, int64_t right,
               int64_t bottom, int sx, int sy, int tw, int th, bool blend)
{
    if (!src || !dst || tw <= 0 || th <= 0 || src->IsEmpty() || dst->IsEmpty())
        return;
    // Rows and columns stop at whichever comes first, the region's edge or the bitmap's.
    const int64_t xEnd = std::min<int64_t>(right, dst->width);
    const int64_t yEnd = std::min<int64_t>(bottom, dst->height);
    // Skips whole tiles left of column 0 while keeping the tile phase: left = -25, tw = 10 gives
    // -25 + 2 * 10 = -5, the first tile still reaching column 0; Draw clips its first 5 columns.
    // Left = -20 starts at exactly 0.
    const int64_t x0 = left < 0 ? left + (-left) / tw * tw : left;
    const int64_t y0 = top < 0 ? top + (-top) / th * th : top;
    for (int64_t x = x0; x < xEnd; x += tw) {
        // The last tile is cut only at the region's right edge; any part past the bitmap is left
        // for Draw to clip.
        const int w = int(std::min<int64_t>(tw, right - x));
        for (int64_t y = y0; y < yEnd; y += th) {
            const int h = int(std::min<int64_t>(th, bottom - y));
            // Every tile reads the same source block (sx, sy); x and y fit in int because they lie
            // between -tw and the bitmap's size.
            XBitmap::Draw(src, dst, int(x), int(y), sx, sy, w, h, blend);
        }
    }
}

// Draw of a w x h piece; sizes below 1 draw nothing (never the "whole source" of -1).
void DrawPiece(const XBitmap* src, XBitmap* dst, int64_t dx, int64_t dy, int64_t sx, int64_t sy,
               int64_t w, int64_t h, bool blend)
{
    if (w <= 0 || h <= 0)
        return;
    // Clamping each value to int makes overflowing layout arithmetic saturate, and Draw's clipping
    // then discards what falls outside.
    XBitmap::Draw(src, dst, ClampToInt(dx), ClampToInt(dy), ClampToInt(sx), ClampToInt(sy),
                  ClampToInt(w), ClampToInt(h), blend);
}

RECT MakeRect(int64_t l, int64_t t, int64_t r, int64_t b)
{
    return RECT{ClampToInt(l), ClampToInt(t), ClampToInt(r), ClampToInt(b)};
}

// Splits a length into three parts: middle n / 3, second (n - middle) / 2, first the rest
// (the largest).
struct Thirds {
    int64_t first, middle, second;
};
// The first part gets the remainder: n = 10 gives 4, 3, 3; n = 11 gives 4, 3, 4; n = 1 gives 1, 0,
// 0. Zero or negative n gives a first part below 1.
Thirds SplitThirds(int64_t n)
{
    Thirds t;
    t.middle = n / 3;
    t.second = (n - t.middle) / 2;
    t.first = n - t.second - t.middle;
    return t;
}

// Small signed offsets of a corner pixel, measured inward from a rectangle's edges and mirrored
// into each corner.
struct Offset {
    int8_t x, y;
};

// Corner pixels of DrawRoundRect by style.
constexpr Offset kRoundStyle2[] = {{1, 1}};
constexpr Offset kRoundStyle3[] = {{1, 2}, {2, 1}};
constexpr Offset kRoundStyle4[] = {{1, 2}, {2, 1}, {1, 3}, {3, 1}};
constexpr Offset kRoundStyle8[] = {{5, 0}, {6, 0}, {7, 0}, {0, 5}, {0, 6}, {0, 7},
                                   {4, 1}, {1, 4}, {3, 2}, {2, 3}, {2, 2}};
// Corner pixels of ClearCorners: the first n entries for style 1 (1), 2 (3), 3 (5), 4 (8),
// 8 and 10 (14).
constexpr Offset kClearOffsets[] = {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {2, 0}, {0, 3}, {3, 0},
                                    {1, 1}, {0, 4}, {4, 0}, {1, 2}, {2, 1}, {1, 3}, {3, 1}};

}  // namespace

// ---- Copies between bitmaps ----------------------------------------------------------------

bool XBitmap::ClipBlitRect(const XBitmap* src, const XBitmap* dst, int& dx, int& dy, int& sx,
                           int& sy, int& w, int& h)
{
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty())
        return false;
    int64_t x = dx, y = dy, u = sx, v = sy;
    // -1 stands for the source's full size; any other negative size leaves nothing and ClipAxis
    // returns false.
    int64_t cw = w == -1 ? src->width : w;
    int64_t ch = h == -1 ? src->height : h;
    if (!ClipAxis(x, u, cw, src->width, dst->width) || !ClipAxis(y, v, ch, src->height, dst->height))
        return false;
    // The arguments are written back only on success; the clipped values lie within the bitmaps'
    // sizes, so each fits in int.
    dx = int(x);
    dy = int(y);
    sx = int(u);
    sy = int(v);
    w = int(cw);
    h = int(ch);
    return true;
}

bool XBitmap::Draw(const XBitmap* src, XBitmap* dst, int dx, int dy, int sx, int sy, int w, int h,
                   bool blend)
{
    if (!ClipBlitRect(src, dst, dx, dy, sx, sy, w, h))
        return false;
    const int sb = src->bitsPerPixel, db = dst->bitsPerPixel;
    // 32 on 32 with blend goes to AlphaBlendBitmap, which clips the already clipped block again
    // without change.
    if (sb == 32 && db == 32 && blend)
        return AlphaBlendBitmap(src, dst, dx, dy, sx, sy, w, h);
    const Rows rows = RowsOf(src, dst, dx, dy, sx, sy, w, h);
    // A 32-bit source over a 24-bit destination is always composited by its alpha, whatever blend
    // says; a 24-bit source on 32 bits is expanded as opaque; equal depths copy bytes. Any other
    // pair returns false with nothing written.
    if (sb == 32 && db == 24)
        Composite32On24(rows);
    else if (sb == 24 && db == 32)
        Expand24To32(rows);
    else if (sb == db && (sb == 24 || sb == 32 || sb == 128))
        CopyRows(rows, src->bytesPerPixel);
    else
        return false;
    return true;
}

bool XBitmap::DrawAlpha(const XBitmap* src, XBitmap* dst, int dx, int dy)
{
    if (!src || !dst || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32)
        return false;
    // The whole source is placed at (dx, dy); sizes of -1 mean the source's size.
    int sx = 0, sy = 0, w = -1, h = -1;
    if (!ClipBlitRect(src, dst, dx, dy, sx, sy, w, h))
        return false;
    DrawAlphaRows(RowsOf(src, dst, dx, dy, sx, sy, w, h));
    return true;
}

bool AlphaBlendBitmap(const XBitmap* src, XBitmap* dst, int dx, int dy, int sx, int sy, int w,
                      int h)
{
    if (!src || !dst || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32)
        return false;
    // Unlike Draw, a block that clips to nothing still returns true.
    if (!XBitmap::ClipBlitRect(src, dst, dx, dy, sx, sy, w, h))
        return true;
    OverRows<XEffectiveAlpha::Plain>(RowsOf(src, dst, dx, dy, sx, sy, w, h), 255);
    return true;
}

bool AlphaBlendBitmapOpacity(const XBitmap* src, int opacity, XBitmap* dst, int dx, int dy,
                             int sx, int sy, int w, int h)
{
    // A skin's control alpha is not bounded: clamp once, so factors and alphas stay in a byte.
    const int o = std::clamp(opacity, 0, 255);
    // Full opacity takes the plain kernel through AlphaBlendBitmap, which does its own checks.
    if (o == 255)
        return AlphaBlendBitmap(src, dst, dx, dy, sx, sy, w, h);
    if (!src || !dst || src->bitsPerPixel != 32 || dst->bitsPerPixel != 32)
        return false;
    // Zero opacity would draw nothing, so it returns true once the arguments have been checked and
    // clipped.
    if (!XBitmap::ClipBlitRect(src, dst, dx, dy, sx, sy, w, h) || o == 0)
        return true;
    // p = o * a; p < 256 leaves the pixel (t = 0), otherwise weight t = p >> 8.
    OverRows<XEffectiveAlpha::Opacity256>(RowsOf(src, dst, dx, dy, sx, sy, w, h), o);
    return true;
}

bool XBitmap::DrawTiled(const XBitmap* src, XBitmap* dst, const RECT& rect, int sx, int sy, int w,
                        int h, bool blend)
{
    // A null source returns true with nothing drawn; a null or empty destination is dropped
    // silently inside TileBlock, so this always returns true.
    if (!src)
        return true;
    if (w == -1)
        w = src->width;
    if (h == -1)
        h = src->height;
    if (w <= 0 || h <= 0)
        return true;
    TileBlock(src, dst, rect.left, rect.top, rect.right, rect.bottom, sx == -1 ? 0 : sx,
              sy == -1 ? 0 : sy, w, h, blend);
    return true;
}

bool XBitmap::DrawStateFrame(const XBitmap* src, XBitmap* dst, int x, int y, int index)
{
    if (!src)
        return false;
    // The source holds four frames side by side, each width / 4 wide, truncated: width 103 gives
    // 25, and index 2 starts at column 50. The index product is formed in 64 bits so it can be
    // rejected when it leaves the int range; Draw clips what remains.
    const int frameWidth = src->width / 4;
    const int64_t frameX = int64_t(index) * frameWidth;
    if (frameX < INT_MIN || frameX > INT_MAX)
        return false;
    return Draw(src, dst, x, y, int(frameX), 0, frameWidth, src->height, true);
}

bool XBitmap::BitBltTo(XBitmap* bitmap, HDC target)
{
    // Only bitmaps that own a GDI handle and were allocated as a DIB, top-down or bottom-up, can
    // be blitted.
    if (!bitmap || !bitmap->hbitmap || bitmap->width <= 0 || bitmap->height <= 0 ||
        (bitmap->allocKind != XBITMAP_ALLOC_DIB && bitmap->allocKind != XBITMAP_ALLOC_DIB_BOTTOMUP))
        return false;
    // A bitmap with its own DC blits from it directly; otherwise a temporary memory DC is used.
    if (bitmap->hdc)
        return BitBlt(target, 0, 0, bitmap->width, bitmap->height, bitmap->hdc, 0, 0, SRCCOPY) != FALSE;
    HDC dc = CreateCompatibleDC(target);
    if (!dc)
        return false;
    HGDIOBJ old = SelectObject(dc, bitmap->hbitmap);
    const BOOL ok = BitBlt(target, 0, 0, bitmap->width, bitmap->height, dc, 0, 0, SRCCOPY);
    // Selecting the old object back frees the bitmap from the temporary DC before DeleteDC
    // destroys it.
    SelectObject(dc, old);
    ::DeleteDC(dc);
    return ok != FALSE;
}

// ---- Lines and rectangles --------------------------------------------------------------------

void XBitmap::DrawHLine(int x1, int y, int x2, uint32_t colour)
{
    // Both ends are inclusive, and x1 > x2 draws nothing. Ends are clamped to the bitmap: x1 = -5,
    // x2 = 3 on a width of 10 draws columns 0 to 3.
    if (IsEmpty() || (bitsPerPixel != 24 && bitsPerPixel != 32) || y < 0 || y >= height)
        return;
    // A line wholly beside the bitmap draws nothing; the rest is clamped to it.
    if (x2 < 0 || x1 >= width)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    for (int x = x1; x <= x2; ++x)
        SetPixel(x, y, colour);
}

// The column form of DrawHLine: inclusive ends, clamped to the bitmap's height.
void XBitmap::DrawVLine(int x, int y1, int y2, uint32_t colour)
{
    if (IsEmpty() || (bitsPerPixel != 24 && bitsPerPixel != 32) || x < 0 || x >= width)
        return;
    if (y2 < 0 || y1 >= height)
        return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, height - 1);
    for (int y = y1; y <= y2; ++y)
        SetPixel(x, y, colour);
}

// Edges are inclusive, so the rect.right column and rect.bottom row are drawn too; each corner
// pixel is set twice.
void XBitmap::DrawRect(const RECT& rect, uint32_t colour)
{
    DrawHLine(rect.left, rect.top, rect.right, colour);
    DrawHLine(rect.left, rect.bottom, rect.right, colour);
    DrawVLine(rect.left, rect.top, rect.bottom, colour);
    DrawVLine(rect.right, rect.top, rect.bottom, colour);
}

void XBitmap::DrawRoundRect(const RECT& rect, uint32_t colour, int style)
{
    // t is both the inset of the straight edges and the table choice; styles 5 to 7 act as 4.
    // Style 1 only shortens each edge by one pixel at both ends and sets no corner pixels.
    int64_t t = style;
    if (t >= 5 && t <= 7)
        t = 4;
    const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    // A zero or negative style, or a rectangle smaller than 2t in either direction, gets square
    // corners.
    if (t <= 0 || R - L < 2 * t || B - T < 2 * t) {
        DrawRect(rect, colour);
        return;
    }
    DrawHLine(ClampToInt(L + t), int(T), ClampToInt(R - t), colour);
    DrawHLine(ClampToInt(L + t), int(B), ClampToInt(R - t), colour);
    DrawVLine(int(L), ClampToInt(T + t), ClampToInt(B - t), colour);
    DrawVLine(int(R), ClampToInt(T + t), ClampToInt(B - t), colour);

    const Offset* offsets = nullptr;
    size_t count = 0;
    // Any style of 8 or above uses the table of style 8 but keeps its own inset t.
    if (t == 2) {
        offsets = kRoundStyle2;
        count = std::size(kRoundStyle2);
    } else if (t == 3) {
        offsets = kRoundStyle3;
        count = std::size(kRoundStyle3);
    } else if (t == 4) {
        offsets = kRoundStyle4;
        count = std::size(kRoundStyle4);
    } else if (t >= 8) {
        offsets = kRoundStyle8;
        count = std::size(kRoundStyle8);
    }
    for (size_t i = 0; i < count; ++i) {
        const int ox = offsets[i].x, oy = offsets[i].y;
        // Each offset is mirrored into the four corners by adding from left/top and subtracting
        // from right/bottom.
        SetPixel(int(L + ox), int(T + oy), colour);
        SetPixel(int(R - ox), int(T + oy), colour);
        SetPixel(int(L + ox), int(B - oy), colour);
        SetPixel(int(R - ox), int(B - oy), colour);
    }
}

void XBitmap::ClearCorners(const RECT& rect, int style)
{
    int64_t t = style;
    if (t >= 5 && t <= 7)
        t = 4;
    // Only styles 1, 2, 3, 4, 8 and 10 (with 5 to 7 as 4) clear anything; style 10 uses the 14
    // offsets of style 8 but needs a rectangle at least 20 wide and high.
    size_t count = 0;
    switch (t) {
    case 1: count = 1; break;
    case 2: count = 3; break;
    case 3: count = 5; break;
    case 4: count = 8; break;
    case 8:
    case 10: count = 14; break;
    default: return;
    }
    const int64_t L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    if (R - L < 2 * t || B - T < 2 * t || IsEmpty() || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return;
    // Each pixel is bounds-checked on its own, so a rectangle partly outside clears only the
    // pixels inside the bitmap; memset zeroes every byte, alpha included at 32 bits.
    auto clear = [this](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        memset(pixels + y * stride + x * bytesPerPixel, 0, size_t(bytesPerPixel));
    };
    for (size_t i = 0; i < count; ++i) {
        const int ox = kClearOffsets[i].x, oy = kClearOffsets[i].y;
        clear(L + ox, T + oy);
        clear(R - ox, T + oy);
        clear(L + ox, B - oy);
        clear(R - ox, B - oy);
    }
}

bool SetBitmapAlpha(XBitmap* bitmap, const RECT& rect, int alpha)
{
    if (!bitmap || bitmap->IsEmpty() || bitmap->bitsPerPixel != 32)
        return false;
    // Right and bottom are exclusive here, unlike DrawRect.
    const int left = std::max<int>(rect.left, 0), top = std::max<int>(rect.top, 0);
    const int right = std::min<int>(rect.right, bitmap->width);
    const int bottom = std::min<int>(rect.bottom, bitmap->height);
    if (left >= right || top >= bottom)
        return false;
    const uint8_t value = uint8_t(std::clamp(alpha, 0, 255));
    for (int y = top; y < bottom; ++y) {
        uint8_t* row = bitmap->pixels + int64_t(y) * bitmap->stride;
        for (int x = left; x < right; ++x)
            row[4 * x + 3] = value;
    }
    return true;
}

// ---- Layouts of skin pictures ------------------------------------------------------------------

void XBitmap::DrawNineGrid(const XBitmap* src, XBitmap* dst, const RECT& S, const RECT& D,
                           bool drawCentre, bool blend)
{
    const int64_t sw = int64_t(S.right) - S.left, sh = int64_t(S.bottom) - S.top;
    const int64_t dw = int64_t(D.right) - D.left, dh = int64_t(D.bottom) - D.top;
    // Equal heights with the centre drawn become a horizontal three-slice.
    if (sh == dh && drawCentre) {
        DrawThreeSliceH(src, dst, S, D, blend);
        return;
    }
    const Thirds sX = SplitThirds(sw), sY = SplitThirds(sh);
    // The destination split uses the smaller of each size, so no band is wider than the source's.
    // Source width 30 into a destination of 20: source thirds 10, 10, 10, destination 7, 6, 7, so
    // L = 7, M = 6, Rw = 7.
    const Thirds dX = SplitThirds(std::min(dw, sw)), dY = SplitThirds(std::min(dh, sh));
    // Returns when either rectangle has a side of zero or less.
    if (sX.first < 1 || sY.first < 1 || dX.first < 1 || dY.first < 1)
        return;
    const int64_t L = std::min(sX.first, dX.first), M = std::min(sX.middle, dX.middle);
    const int64_t Rw = std::min(sX.second, dX.second);
    const int64_t T = std::min(sY.first, dY.first), Mh = std::min(sY.middle, dY.middle);
    const int64_t Bh = std::min(sY.second, dY.second);
    const int64_t dl = dX.first, dr = dX.second, dt = dY.first, db = dY.second;

    // Skips empty source blocks, such as a middle third of 0 when a side is 1 or 2 pixels, and
    // tiles each block over its destination band.
    auto piece = [&](int64_t l, int64_t t, int64_t r, int64_t b, int64_t sx, int64_t sy,
                     int64_t tw, int64_t th) {
        if (tw <= 0 || th <= 0)
            return;
        TileBlock(src, dst, l, t, r, b, ClampToInt(sx), ClampToInt(sy), ClampToInt(tw),
                  ClampToInt(th), blend);
    };
    // Edges.
    piece(D.left + dl, D.top, D.right - dr, D.top + dt, S.left + L, S.top, M, T);
    piece(D.left + dl, D.bottom - db, D.right - dr, D.bottom, S.left + L, S.bottom - Bh, M, Bh);
    piece(D.left, D.top + dt, D.left + dl, D.bottom - db, S.left, S.top + T, L, Mh);
    piece(D.right - dr, D.top + dt, D.right, D.bottom - db, S.right - Rw, S.top + T, Rw, Mh);
    // Corners.
    piece(D.left, D.top, D.left + dl, D.top + dt, S.left, S.top, L, T);
    piece(D.left, D.bottom - db, D.left + dl, D.bottom, S.left, S.bottom - Bh, L, Bh);
    piece(D.right - dr, D.top, D.right, D.top + dt, S.right - Rw, S.top, Rw, T);
    piece(D.right - dr, D.bottom - db, D.right, D.bottom, S.right - Rw, S.bottom - Bh, Rw, Bh);
    if (drawCentre)
        piece(D.left + dl, D.top + dt, D.right - dr, D.bottom - db, S.left + L, S.top + T, M, Mh);
}

void XBitmap::DrawThreeSliceH(const XBitmap* src, XBitmap* dst, const RECT& S, const RECT& D,
                              bool blend)
{
    const int64_t sw = int64_t(S.right) - S.left, sh = int64_t(S.bottom) - S.top;
    const int64_t dw = int64_t(D.right) - D.left;
    if (sw <= 0 || sh <= 0)
        return;
    // A destination wider than half the source gets end caps of a third, rounded up ((10 + 1) / 3
    // = 3), with the middle tiled from the source column after the left cap. A narrower one gets
    // two pieces of dw / 2 + 1: dw = 10 draws columns 0 to 5 and then 4 to 9, the right piece
    // overwriting the overlap.
    if (sw / 2 < dw) {
        const int64_t o = (sw + 1) / 3;
        DrawPiece(src, dst, D.left, D.top, S.left, S.top, o, sh, blend);
        DrawPiece(src, dst, D.right - o, D.top, S.right - o, S.top, o, sh, blend);
        if (o > 0)
            TileBlock(src, dst, D.left + o, D.top, D.right - o, std::min<int64_t>(D.top + sh, D.bottom),
                      ClampToInt(S.left + o), int(S.top), int(o), int(sh), blend);
    } else {
        const int64_t m = dw / 2 + 1;
        DrawPiece(src, dst, D.left, D.top, S.left, S.top, m, sh, blend);
        DrawPiece(src, dst, D.right - m, D.top, S.right - m, S.top, m, sh, blend);
    }
}

void XBitmap::DrawThreeSliceV(const XBitmap* src, XBitmap* dst, const RECT& S, const RECT& D,
                              bool blend)
{
    const int64_t sw = int64_t(S.right) - S.left, sh = int64_t(S.bottom) - S.top;
    const int64_t dh = int64_t(D.bottom) - D.top;
    if (sw <= 0 || sh <= 0)
        return;
    // Same split as DrawThreeSliceH, but the thirds round down, and all three bands are tiled
    // across the destination's width through DrawTiled.
    if (sh / 2 >= dh) {
        const int64_t l = dh / 2 + 1;
        DrawPiece(src, dst, D.left, D.top, S.left, S.top, sw, l, blend);
        DrawPiece(src, dst, D.left, D.bottom - l, S.left, S.bottom - l, sw, l, blend);
    } else {
        const int l = int(sh / 3);
        if (l <= 0)
            return;
        DrawTiled(src, dst, MakeRect(D.left, D.top, D.right, D.top + int64_t(l)), S.left, S.top,
                  int(sw), l, blend);
        DrawTiled(src, dst, MakeRect(D.left, int64_t(D.bottom) - l, D.right, D.bottom), S.left,
                  ClampToInt(int64_t(S.bottom) - l), int(sw), l, blend);
        DrawTiled(src, dst, MakeRect(D.left, int64_t(D.top) + l, D.right, int64_t(D.bottom) - l),
                  S.left, ClampToInt(int64_t(S.top) + l), int(sw), l, blend);
    }
}

void XBitmap::DrawSideCap(const XBitmap* src, XBitmap* dst, const RECT& S, RECT& D, bool blend,
                          bool atRightEnd)
{
    const int64_t sw = int64_t(S.right) - S.left, sh = int64_t(S.bottom) - S.top;
    if (sw <= 0 || sh <= 0)
        return;
    const int64_t half = sw / 2;
    const int64_t dw = int64_t(D.right) - D.left;
    // D is in and out: after the cap it holds the area still to fill. The right cap takes up to
    // half the source, read from its left columns, and D.right moves in by the width drawn.
    if (atRightEnd) {
        const int64_t w = std::min(dw, half);
        DrawPiece(src, dst, D.right - w, D.top, S.left, S.top, w, sh, blend);
        D.right = ClampToInt(D.right - w);
    } else {
        const int64_t w = std::min(dw, sw);
        DrawPiece(src, dst, D.left, D.top, S.left, S.top, w, sh, blend);
        // D.left moves by the full source width, even when the cap drawn was narrower.
        D.left = ClampToInt(D.left + sw);
    }
    // The rest of D is tiled with the source's right part: sw = 11 gives half 5, so a tile 6 wide
    // starting at source column S.left + 5.
    if (sw - half > 0)
        DrawTiled(src, dst, D, ClampToInt(S.left + half), S.top, int(sw - half), int(sh), blend);
}

bool DrawBitmapAligned(int mode, const XBitmap* src, XBitmap* dst, int cx, int cy,
                       bool followRight, bool blend)
{
    // The mode is checked first, so a bad mode returns false even with null bitmaps; every other
    // case returns true.
    if (mode < 0 || mode > XIMAGE_ALIGN_LAST)
        return false;
    // An area of no size (or a negative one) gets nothing.
    if (!src || !dst || src->IsEmpty() || dst->IsEmpty() || cx <= 0 || cy <= 0)
        return true;
    const int srcW = src->width, srcH = src->height;
    switch (mode) {
    case XIMAGE_ALIGN_DEFAULT:
        XBitmap::Draw(src, dst, 0, 0, 0, 0, cx, cy, blend);
        break;
    case XIMAGE_ALIGN_CENTER:
        // A larger source gives a negative offset that Draw's clipping turns into a source start:
        // cx 100, srcW 140 gives dx -20, so source column 20 lands at column 0.
        XBitmap::Draw(src, dst, (cx - srcW) / 2, (cy - srcH) / 2, 0, 0, cx, cy, blend);
        break;
    case XIMAGE_ALIGN_TILE:
        TileBlock(src, dst, 0, 0, cx, cy, 0, 0, srcW, srcH, blend);
        break;
    case XIMAGE_ALIGN_STRETCH:
        DrawBitmapStretched(ProcessorCount(), src, dst, 0, 0, cx, cy);
        break;
    case XIMAGE_ALIGN_FRAME:
    case XIMAGE_ALIGN_FILLFRAME:
        XBitmap::DrawNineGrid(src, dst, RECT{0, 0, srcW, srcH}, RECT{0, 0, cx, cy},
                              mode == XIMAGE_ALIGN_FILLFRAME, blend);
        break;
    case XIMAGE_ALIGN_HFRAME: {
        const int h = std::min(srcH, cy);
        XBitmap::DrawThreeSliceH(src, dst, RECT{0, 0, srcW, h}, RECT{0, 0, cx, h}, blend);
        break;
    }
    case XIMAGE_ALIGN_VFRAME: {
        const int w = std::min(srcW, cx);
        XBitmap::DrawThreeSliceV(src, dst, RECT{0, 0, w, srcH}, RECT{0, 0, w, cy}, blend);
        break;
    }
    case XIMAGE_ALIGN_LEFT_CENTER:
        XBitmap::Draw(src, dst, 0, (cy - srcH) / 2, 0, 0, cx, cy, blend);
        break;
    case XIMAGE_ALIGN_FOLLOW: {
        const int half = srcW / 2;
        // The cap and tiles cover at most the source's height and the destination's height.
        const int rows = std::min(srcH, dst->height);
        RECT rest;
        if (followRight) {
            const int w = std::min(cx, half);
            DrawPiece(src, dst, cx - w, 0, 0, 0, w, rows, blend);
            rest = RECT{0, 0, cx - w, cy};
        } else {
            DrawPiece(src, dst, 0, 0, 0, 0, std::min(cx, srcW), rows, blend);
            // The tiled rest begins at srcW, so an area narrower than the source gets the cap
            // only.
            rest = RECT{srcW, 0, cx, cy};
        }
        XBitmap::DrawTiled(src, dst, rest, half, 0, srcW - half, rows, blend);
        break;
    }
    case XIMAGE_ALIGN_COVER: {
        // Single precision throughout: scale by height when the source is at least as wide
        // (relative to its height) as the area, else by width.
        const float f = float(srcW) / float(srcH) >= float(cx) / float(cy)
                            ? float(cy) / float(srcH)
                            : float(cx) / float(srcW);
        const float wf = f * float(srcW) + 0.5f, hf = f * float(srcH) + 0.5f;
        // The negated test also fails for NaN, since every comparison with NaN is false; it keeps
        // the int conversions below within range.
        if (!(wf < 2147483520.0f && hf < 2147483520.0f))
            break;
        const int w = int(wf), h = int(hf);
        // The centring difference is taken in 64 bits before halving, so cx - w cannot overflow.
        DrawBitmapStretched(ProcessorCount(), src, dst, int((int64_t(cx) - w) / 2),
                            int((int64_t(cy) - h) / 2), w, h);
        break;
    }
    }
    return true;
}
