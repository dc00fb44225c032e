// Compositing a 32-bit bitmap onto another with a named blend mode and an opacity, split over
// the library's worker threads (image/worker_pool.h) for large areas. Plain alpha compositing
// without a mode is AlphaBlendBitmap (image/draw.h).
#pragma once
#include <cstdint>

#include "image/bitmap.h"
#include "image/scale.h"   // XRowSpan

// Blend modes, with the names skin files use. Values 27-29, 31-35 and 37 and above change no
// colour (the alpha still changes); 37 is what the skin parser gives an unknown name.
enum XBlendMode : int {
    XBLEND_DEFAULT = 0,        // "default"
    XBLEND_DARKEN = 1,         // "darken"
    XBLEND_MULTIPLY = 2,       // "multiply"
    XBLEND_COLORBURN = 3,      // "colorburn"
    XBLEND_LINEARBURN = 4,     // "linearburn"
    XBLEND_SUBTRACT = 5,       // "subtract"
    XBLEND_DARKERCOLOR = 6,    // "darkercolor"
    XBLEND_LIGHTEN = 7,        // "lighten"
    XBLEND_SCREEN = 8,         // "screen"
    XBLEND_COLORDODGE = 9,     // "colordodge"
    XBLEND_GLOWDODGE = 10,     // "glowdodge"
    XBLEND_ADD = 11,           // "add"
    XBLEND_ADDGLOW = 12,       // "addglow"
    XBLEND_LIGHTERCOLOR = 13,  // "lightercolor"
    XBLEND_OVERLAY = 14,       // "overlay"
    XBLEND_SOFTLIGHT = 15,     // "softlight"
    XBLEND_HARDLIGHT = 16,     // "hardlight"
    XBLEND_VIVIDLIGHT = 17,    // "vividlight"
    XBLEND_LINEARLIGHT = 18,   // "linearlight"
    XBLEND_PINLIGHT = 19,      // "pinlight"
    XBLEND_HARDMIX = 20,       // "hardmix"
    XBLEND_DIFFERENCE = 21,    // "difference"
    XBLEND_EXCLUSION = 22,     // "exclusion"
    XBLEND_HUE = 23,           // "hue"
    XBLEND_SATURATION = 24,    // "saturation"
    XBLEND_COLOR = 25,         // "color"
    XBLEND_BRIGHTNESS = 26,    // "brightness"
    XBLEND_PASSTHROUGH = 30,   // "passthrough"
    XBLEND_DIVIDE = 36,        // "divide"
    XBLEND_UNKNOWN = 37,       // any other name
};

// The most blocks the compositor splits an overlap into; both sides of the overlap must exceed
// this many pixels for a split.
constexpr int XBLEND_MAX_WORKERS = 8;
constexpr int XBLEND_MIN_PARALLEL_SIDE = 127;

// How the compositor splits an overlap of width x height pixels for a worker count: one span
// unless min(count, 8) >= 2 and both sides exceed 127; then height / n rows each and the
// remainder to the last. Returns the number of spans.
int SplitBlendRows(int count, int width, int height, XRowSpan spans[XBLEND_MAX_WORKERS]);

// Composites the whole src over dst with its top-left corner at (x, y) of dst, by mode and
// opacity (clamped to 0..255). False unless both bitmaps have 32 bits per pixel; true
// otherwise, also when they do not overlap. The split's blocks go to the worker pool when the
// overlap has XPoolMinPixels() pixels or more; smaller ones are done on the calling thread.
bool AlphaBlendBitmapParallel(int mode, int count, const XBitmap* src, XBitmap* dst, int opacity,
                              int x, int y);
// Composites the w x h block at (sx, sy) of src over dst at (dx, dy), by mode and opacity,
// split like AlphaBlendBitmapParallel. The block is clipped to both
// bitmaps (a negative origin cuts the block). False unless both bitmaps have 32 bits per pixel.
bool AlphaBlendBitmapRectParallel(int mode, int count, const XBitmap* src, int sx, int sy, int w,
                                  int h, XBitmap* dst, int opacity, int dx, int dy);
// The row routine: width x rows pixels from the given first rows of source and destination.
void BlendRowsWithMode(int mode, int opacity, const uint8_t* srcRow, uint8_t* dstRow, int width,
                       int rows, int64_t srcStride, int64_t dstStride);
