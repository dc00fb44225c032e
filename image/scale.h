// Resampling bitmaps to another size: bilinear scaling on the caller's thread or split over up
// to eight blocks on the library's worker threads (image/worker_pool.h), the whole-bitmap
// stretch used by the align modes, the band scaling of four-state picture strips, and the
// exact 2x enlargement.
//
// Source and destination are different bitmaps of the same depth, 24 or 32 bits. Every sample
// is read from inside the source bitmap; every write stays inside the destination block.
// Temporary tables live only during one call; the worker threads are the library's pool.
#pragma once
#include <windows.h>

#include <cstdint>

#include "image/bitmap.h"

// The most blocks a scaling call splits its rows into, and the fewest destination rows split.
constexpr int XSCALE_MAX_WORKERS = 8;
constexpr int XSCALE_MIN_PARALLEL_ROWS = 32;

// A byte block of width x height bytes from the run-time heap (a mask, for example).
struct TempPixelBuffer {
    TempPixelBuffer() = default;
    ~TempPixelBuffer() { Free(); }
    TempPixelBuffer(const TempPixelBuffer&) = delete;
    TempPixelBuffer& operator=(const TempPixelBuffer&) = delete;

    // Reallocates the block to width * height bytes; false when either is below 1, the product
    // exceeds 0x7FFFFFFF or the memory cannot be had (the block is freed then).
    bool Alloc(int width, int height);
    void Free();

    int32_t width = 0;
    int32_t height = 0;
    uint8_t* data = nullptr;
};

// Everything the bilinear row routine needs for one range of destination rows.
struct XScaleRowsBlock {
    int first = 0;                  // destination rows [first, last) of the block
    int last = 0;
    const uint8_t* srcPixels = nullptr;
    const uint8_t* srcEnd = nullptr;   // srcPixels + source height * stride
    int64_t srcStride = 0;
    int srcWidth = 0;
    int srcHeight = 0;
    int bytesPerPixel = 0;
    int bitsPerPixel = 0;
    XBitmap* dst = nullptr;
    float stepY = 0;
    int sy = 0;
    int sh = 0;
    int dx = 0;
    int dy = 0;
    int dw = 0;
    const int32_t* srcIndex = nullptr;     // per destination column: source column
    const float* weightRight = nullptr;    // per destination column: weight of the right sample
    const float* weightLeft = nullptr;     // per destination column: 1 - weightRight
    const float* channelRight = nullptr;   // weightRight repeated per channel (dw * bytesPerPixel)
    const float* channelLeft = nullptr;    // weightLeft repeated per channel
    uint8_t* scratch = nullptr;            // 4 * dw * bytesPerPixel bytes of this worker's own
    bool ok = true;                        // false when the routine stopped early
};

// One range of worker rows: [first, last).
struct XRowSpan {
    int first;
    int last;
};

// How the bilinear scaler splits dh destination rows for a worker count (limited to 1..8):
// one span unless there are 2 or more workers and at least 32 rows; then rows / n each and the
// remainder to the last. Returns the number of spans written to spans.
int SplitScaleRows(int count, int rows, XRowSpan spans[XSCALE_MAX_WORKERS]);

// Clipped copy of the source block (sx, sy, sw, sh) into the destination block (dx, dy, dw, dh)
// by bilinear resampling on the calling thread. False when dw or dh is below 1, the depths are
// not both 24 or both 32, the destination block leaves dst, sx or sy is negative, a table
// cannot be allocated, or the source block runs below the source's last row (the rows up to
// there are written).
bool ScaleBitmapRect(const XBitmap* src, XBitmap* dst, int dx, int dy, int dw, int dh, int sx,
                     int sy, int sw, int sh);
// The same with the rows split into blocks (SplitScaleRows) run on the worker pool when the
// destination block has XPoolMinPixels() pixels or more, else on the calling thread. False as above,
// also when any block stopped early.
bool ScaleBitmapBilinearParallel(int count, const XBitmap* src, XBitmap* dst, int dx, int dy,
                                 int dw, int dh, int sx, int sy, int sw, int sh);
// The row routine of both: destination rows [first, last) of the block. False when it stopped
// because a row lies below the source.
bool ScaleRowsBilinear(int first, int last, XScaleRowsBlock* block);
// Runs ScaleRowsBilinear over the block's rows (a thread entry); its result goes to block->ok.
DWORD WINAPI ScaleRowsThreadProc(LPVOID block);

// The whole source into the block (dx, dy, dw, dh) of dst (dw or dh < 0: dst's size), clipped;
// equal sizes are copied, others scaled with count workers. False unless the depths are equal,
// the source is at least 2 x 2 and something is left after clipping.
bool DrawBitmapStretched(int count, const XBitmap* src, XBitmap* dst, int dx, int dy, int dw,
                         int dh);
// The column band (sx, 0, sw, sh) of src into the band (dx, 0, dw, dh) of dst on the calling
// thread; negative sizes mean the whole bitmap's. As DrawBitmapStretched otherwise.
bool ScaleBitmapFrame(const XBitmap* src, XBitmap* dst, int dx, int dw, int dh, int sx, int sw,
                      int sh);
// Enlarges src to twice its size into dst from (0, 0), each pixel a 2 x 2 block; an odd clipped
// size leaves the destination's last column or row. Equal depths of 24 or 32 bits only.
bool DrawBitmapScaled(const XBitmap* src, XBitmap* dst);
