// XPngSimple: the uninstaller's only image decoder. Reads non-interlaced PNG files of bit depth
// 8 with colour types 2 (RGB), 3 (palette) and 6 (RGBA), checks chunk CRCs, inflates the image
// data with XInflate in bounded pieces and unfilters the rows straight into the caller's
// bitmap (B, G, R and straight alpha), the prior row read back from it. Other chunks than IHDR,
// PLTE, tRNS, IDAT and IEND are skipped unchecked.
//
// Use: Open once (size and depth into the load request), Decode once, Close before deleting.
// A failure keeps a failure number (below) and reports it through GetError as {code, number}.
#pragma once
#include <cstdint>

#include "image/loadinfo.h"

// Failure numbers, the detail of the error pair.
constexpr int XPNG_FAIL_SIGNATURE = 1;    // not a PNG signature
constexpr int XPNG_FAIL_HEADER = 2;       // IHDR missing or damaged, sides above the limits,
                                          // PLTE over 768 or tRNS over 256 bytes
constexpr int XPNG_FAIL_UNSUPPORTED = 3;  // depth, colour type, interlacing, no PLTE before IDAT
constexpr int XPNG_FAIL_DATA = 4;         // read or seek failure, damaged deflate data, rows or
                                          // IEND missing
constexpr int XPNG_FAIL_CRC = 5;          // CRC mismatch of PLTE, tRNS or IDAT
constexpr int XPNG_FAIL_PRIOR_ROW = 6;    // the zero row could not be allocated
constexpr int XPNG_FAIL_MEMORY = 7;       // out of memory

// Largest width and height accepted: the bitmap limits.
constexpr uint32_t XPNG_MAX_SIDE = XBITMAP_DEFAULT_MAX_SIZE;
// Image data given to the inflater per call.
constexpr int64_t XPNG_INFLATE_PIECE = 32768;

class XPngSimple : public XBitmapDecoder {
public:
    struct State;

    XPngSimple() noexcept = default;
    // Frees a state left open.
    ~XPngSimple() override;

    // Reads the signature and IHDR from the stream's position; sets the request's width,
    // height and bits per pixel (24 for RGB, 32 for palette and RGBA). False when a state
    // exists already or the header is refused.
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Reads the chunks up to IEND into the caller's rows (bytesPerPixel 3 for RGB, 4 for RGBA,
    // 3 or 4 for palette images). False without an opened state, on a second call, or on any
    // failure; rows already written stay.
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    // Frees the state and clears the error pair.
    void Close() override;
    XBitmapError* GetError(XBitmapError* out) override;

private:
    bool Fail(int failure);
    bool ReadChunks();
    bool ReadImageData(uint32_t length);
    bool ConsumeRows(const uint8_t* data, size_t n);

    XBitmapError error;
    State* state = nullptr;
};
