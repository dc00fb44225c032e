// Drawing operations on bitmaps that are not members of XBitmap: alpha compositing of 32-bit
// bitmaps, setting alpha in a rectangle, and drawing a picture into an area by an align mode.
// All work on pixel memory directly, clip to both bitmaps, never allocate and set no error code.
#pragma once
#include <windows.h>

#include "image/bitmap.h"

// Align modes of DrawBitmapAligned, named in skin files.
enum XImageAlign : int {
    XIMAGE_ALIGN_DEFAULT = 0,       // "default": copied at (0, 0)
    XIMAGE_ALIGN_CENTER = 1,        // "center"
    XIMAGE_ALIGN_TILE = 2,          // "tile"
    XIMAGE_ALIGN_STRETCH = 3,       // "stretch"
    XIMAGE_ALIGN_FRAME = 4,         // "frame": nine-grid without the centre
    XIMAGE_ALIGN_HFRAME = 5,        // "hframe": three slices side by side
    XIMAGE_ALIGN_VFRAME = 6,        // "vframe": three slices one above the other
    XIMAGE_ALIGN_FILLFRAME = 7,     // "fillframe": nine-grid with the centre
    XIMAGE_ALIGN_LEFT_CENTER = 8,   // "left_center"
    XIMAGE_ALIGN_FOLLOW = 9,        // "follow": a cap at one end, the rest tiled
    XIMAGE_ALIGN_COVER = 10,        // "cover": scaled to cover the area, centred, cropped
};
constexpr int XIMAGE_ALIGN_LAST = XIMAGE_ALIGN_COVER;

// Over-compositing of the block (sx, sy, w, h) of a 32-bit src at (dx, dy) of a 32-bit dst with
// both alphas (w or h = -1: the source's size). False unless both are 32 bits; true when the
// block clips to nothing.
bool AlphaBlendBitmap(const XBitmap* src, XBitmap* dst, int dx, int dy, int sx, int sy, int w,
                      int h);
// The same with the source alpha scaled by an opacity, taken as 0 to 255 (values outside are
// clamped); 255 is AlphaBlendBitmap.
bool AlphaBlendBitmapOpacity(const XBitmap* src, int opacity, XBitmap* dst, int dx, int dy,
                             int sx, int sy, int w, int h);
// Sets the alpha of every pixel of a 32-bit bitmap inside rect to alpha clamped to 0..255;
// colours stay. False for other depths and when rect misses the bitmap.
bool SetBitmapAlpha(XBitmap* bitmap, const RECT& rect, int alpha);
// Draws the whole src into the area (0, 0, cx, cy) of dst by align mode; followRight puts the
// cap of mode 9 at the right end. False for modes outside 0..10, true otherwise.
bool DrawBitmapAligned(int mode, const XBitmap* src, XBitmap* dst, int cx, int cy,
                       bool followRight, bool blend);
