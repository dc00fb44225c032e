// Blurring 24- and 32-bit pixels: box passes with running sums (the cost does not depend on the
// radius), three pass pairs approximating a Gaussian, and the whole-bitmap, rectangle and
// rounded-rectangle blurs. Only blue, green and red change; alpha bytes keep their values.
//
// The edges repeat the first and last pixel of each row or column. The full build limits a
// pass's radius to (length - 1) / 2 and a Gaussian's sigma to max(width, height) / 2; the
// uninstaller's reduced build does neither, and a window reaching past an edge then keeps
// repeating the edge pixel.
//
// A pass over XPoolMinPixels() pixels or more runs on the library's worker pool (image/worker_pool.h):
// a horizontal pass in blocks of rows, a vertical one in blocks of columns; the result is the
// same as on one thread.
#pragma once
#include <cstdint>

#include "image/bitmap.h"

// One box pass from src into dst along the rows (Horizontal) or the columns (Vertical):
// out = nearest(sum of the 2r + 1 window / (2r + 1)), the division as a single-precision product
// rounded by adding 0.5 in double precision. Only dst's colour bytes are written.
void BoxBlurHorizontal(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                       int bytesPerPixel, int stride);
void BoxBlurVertical(const uint8_t* src, uint8_t* dst, int width, int height, int radius,
                     int bytesPerPixel, int stride);
// Copies data into buffer (height * stride bytes), blurs horizontally from buffer into data
// and vertically from data into buffer: the result is in buffer.
void BoxBlurPassPair(uint8_t* data, uint8_t* buffer, int width, int height, int radius,
                     int bytesPerPixel, int stride);
// Three pass pairs approximating a Gaussian of sigma; the result is in buffer and data is
// overwritten. Sigma 0 changes nothing.
void GaussianBoxBlur(uint8_t* data, uint8_t* buffer, int width, int height, int sigma,
                     int bytesPerPixel, int stride);

// Blurs one rectangle of the bitmap in place. False unless 24 or 32 bits, the rectangle lies
// inside the bitmap, radius >= 0 and, unless allowLargeRadius, radius < w / 2 and < h / 2.
// Radius 0: true, nothing changes.
bool BlurBitmapRect(XBitmap* bitmap, int radius, int x, int y, int w, int h,
                    bool allowLargeRadius);
// Blurs one rectangle (any radius) and writes the blur back inside a rounded rectangle of
// corner radius corner only, at 32 bits; the corners keep their unblurred pixels.
bool BlurBitmapRectEx(XBitmap* bitmap, int radius, int corner, int x, int y, int w, int h);
