// XBitmap: the one pixel buffer of the framework, and where its memory comes from.
//
// Pixel layout, followed by every operation of the image library:
// - Row y starts at pixels + y * stride; row 0 is the "top" row (in a bottom-up DIB section it is
//   the row GDI shows at the bottom). Pixels run left to right, bytesPerPixel bytes each.
// - 24 bits: blue, green, red. 32 bits: blue, green, red, straight alpha. 64 and 128 bits hold
//   what a decoder writes; they are only allocated, copied and freed, never drawn.
// - Colours are 0x00BBGGRR (red in the low byte); where alpha is taken it is bits 24-31.
// - stride = ((bitsPerPixel * width + 31) / 32) * 4, so rows are padded to 4 bytes.
// - Heap memory (kinds 2, 3, 5, 6) is (height + 1) * stride bytes: one spare row behind the
//   image. A DIB section holds exactly height * stride bytes.
// Every size is computed in 64 bits. A bitmap belongs to one thread at a time.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>

#include "image/errors.h"

class XBuffer;

// Allocation kinds (XBitmap::allocKind, XBitmapAllocInfo::kind).
constexpr int32_t XBITMAP_ALLOC_DIB = 0;            // top-down DIB section
constexpr int32_t XBITMAP_ALLOC_DIB_BOTTOMUP = 1;   // bottom-up DIB section
constexpr int32_t XBITMAP_ALLOC_HEAP = 2;           // framework allocate callback, not cleared
constexpr int32_t XBITMAP_ALLOC_HEAP_ZERO = 3;      // framework allocate callback, cleared
constexpr int32_t XBITMAP_ALLOC_EXTERNAL = 4;       // the caller's memory, never freed here
constexpr int32_t XBITMAP_ALLOC_CUSTOM = 5;         // the request's IXBitmapAlloc
constexpr int32_t XBITMAP_ALLOC_MMF = 6;            // a private XBitmapAllocMMF (paging-file mapping)

// Default limits of an allocation request.
constexpr int32_t XBITMAP_DEFAULT_MAX_SIZE = 1000000;
// The largest row a bitmap may have, in bytes.
constexpr int64_t XBITMAP_MAX_STRIDE = 0x7FFFFFFF;
// ConvertTo32Bit refuses heap bitmaps this wide or wider.
constexpr int32_t XBITMAP_MAX_CONVERT_WIDTH = 0x20000000;

// A source of pixel memory for kind-5 and kind-6 bitmaps.
class IXBitmapAlloc {
public:
    // Writable memory of size bytes, null on failure.
    virtual void* Alloc(uint64_t size) = 0;
    // Returns a block that Alloc gave.
    virtual void Free(void* block) = 0;
    // Writes the block's pages back to their store; the system's answer.
    virtual bool Flush(void* block) = 0;
    virtual ~IXBitmapAlloc() = default;
};

// Blocks as anonymous file mappings backed by the paging file, one mapping per block.
// Not synchronised: one allocator serves one bitmap.
class XBitmapAllocMMF : public IXBitmapAlloc {
public:
    XBitmapAllocMMF() = default;
    // Frees the map only: blocks still mapped stay mapped.
    ~XBitmapAllocMMF() override = default;
    XBitmapAllocMMF(const XBitmapAllocMMF&) = delete;
    XBitmapAllocMMF& operator=(const XBitmapAllocMMF&) = delete;

    // A new read-write mapping of size bytes, mapped whole; null when it cannot be created or
    // mapped.
    void* Alloc(uint64_t size) override;
    // Unmaps a view this allocator returned and closes its mapping; other addresses do nothing.
    void Free(void* view) override;
    // Flushes the whole view to its backing store.
    bool Flush(void* view) override;

    std::map<void*, HANDLE> views;   // view base address -> mapping handle
};

// An allocation request. Copying it takes a reference on allocatorHolder.
struct XBitmapAllocInfo {
    int32_t kind = XBITMAP_ALLOC_DIB;
    IXBitmapAlloc* allocator = nullptr;                   // kind 5
    std::shared_ptr<IXBitmapAlloc> allocatorHolder;       // shared owner of allocator, may be empty
    void* externalPixels = nullptr;                       // kind 4
    int32_t maxWidth = XBITMAP_DEFAULT_MAX_SIZE;
    int32_t maxHeight = XBITMAP_DEFAULT_MAX_SIZE;
};

class XBitmap {
public:
    XBitmap() = default;
    // Destroys the bitmap and releases its allocator.
    virtual ~XBitmap();
    // Makes this bitmap a copy of other (pixels, size, depth and allocation; caller-owned
    // memory is copied to the heap). Reuses this bitmap's memory when size, depth, kind and
    // allocator match. A null or empty other empties this bitmap. Throws XException
    // (E_OUTOFMEMORY) when the copy cannot be made.
    virtual XBitmap* Assign(const XBitmap* other);

    XBitmap(const XBitmap&) = delete;
    XBitmap& operator=(const XBitmap&) = delete;

    bool IsEmpty() const { return !pixels || width == 0 || height == 0; }

    // --- Allocation and lifetime --------------------------------------------------------------
    // Sets up geometry and pixel memory of bitmap as the request says. Does not free what the
    // bitmap held: callers pass an empty bitmap. Failures set the error pair (detail 0):
    // INVALID_SIZE (w or h < 1), EXCEEDS_LIMIT (above the request's limits or a row above
    // 0x7FFFFFFF bytes), UNSUPPORTED_BPP (not 24/32/64/128, or 64/128 for a DIB section),
    // INVALID_STATE (kind 5 without allocator, kind 4 without pointer), TOO_LARGE (memory not
    // obtained). An unknown kind fails with the error pair untouched.
    static bool Allocate(XBitmap* bitmap, int width, int height, int bitsPerPixel,
                         const XBitmapAllocInfo& request);
    // Destroy, then Allocate a top-down DIB section with the default limits.
    bool Create(int width, int height, int bitsPerPixel);
    // Destroy, then Allocate with a copy of request (the request may refer to this bitmap).
    bool CreateEx(int width, int height, int bitsPerPixel, const XBitmapAllocInfo& request);
    // Deletes the memory DC and the DIB section, frees the pixel memory by kind, then Reset.
    // The error pair survives.
    void Destroy();
    // Clears handle, kind, allocator (releasing the holder), geometry, pixels and the DC fields
    // without freeing anything. The error pair, externalPixels and the limits stay.
    void Reset();

    // --- Device context -------------------------------------------------------------------------
    // A memory DC with the bitmap selected, created on first use; each successful call counts
    // one use. Heap and caller memory is first moved into a top-down DIB section (the old
    // block freed by its kind); null when no DIB section can be had.
    HDC GetDC();
    // One use less (not below 0); at 0 the DC is deleted.
    void ReleaseDC();
    // Deletes the DC whatever the count.
    void DeleteDC();

    // --- Pixel operations ------------------------------------------------------------------------
    // Colour 0 clears every byte (padding too); otherwise every pixel gets blue, green, red
    // and, at 32 bits, alpha. False when there are no pixels.
    bool Fill(uint32_t colour);
    // Fills the part of rect inside the bitmap (24 and 32 bits; other depths are left alone).
    // False when that part is empty.
    bool FillRect(const RECT& rect, uint32_t colour);
    // One pixel at 24 or 32 bits (alpha from bits 24-31); false outside or at other depths.
    bool SetPixel(int x, int y, uint32_t colour);
    // 0xAABBGGRR of a 32-bit pixel; 0 for other depths; 0xFFFFFFFF outside the bitmap.
    uint32_t GetPixel(int x, int y) const;
    // Turns a 24-bit bitmap into a 32-bit one with alpha 255; true at once at 32 bits. When
    // the new memory cannot be had the bitmap keeps its old image and false is returned (with
    // TOO_LARGE for DIB sections and for widths of 0x20000000 or more). Other depths:
    // UNSUPPORTED_BPP.
    static bool ConvertTo32Bit(XBitmap* bitmap);

    // --- Drawing (image/draw.cpp) ---------------------------------------------------------------
    // Clips a copy of the w x h block at (sx, sy) of src to (dx, dy) of dst; w or h = -1 means
    // src's width or height. On success the six values become the clipped ones; on failure
    // (nothing left) they are unchanged.
    static bool ClipBlitRect(const XBitmap* src, const XBitmap* dst, int& dx, int& dy, int& sx,
                             int& sy, int& w, int& h);
    // Clipped copy by depths: 32 onto 24 composites by source alpha; 24 onto 32 sets alpha 255;
    // 32 onto 32 with blend is AlphaBlendBitmap; equal depths of 24, 32 or 128 copy rows.
    // False for other pairs and when nothing is left after clipping.
    static bool Draw(const XBitmap* src, XBitmap* dst, int dx, int dy, int sx, int sy, int w,
                     int h, bool blend);
    // The whole 32-bit source at (dx, dy) of a 32-bit dst, weighted by source alpha only; the
    // destination alpha stays.
    static bool DrawAlpha(const XBitmap* src, XBitmap* dst, int dx, int dy);
    // Repeats the block (sx, sy, w, h) of src over rect of dst, columns first; -1 for w or h
    // means src's size, -1 for sx or sy means 0. w or h <= 0 draws nothing. Always true.
    static bool DrawTiled(const XBitmap* src, XBitmap* dst, const RECT& rect, int sx, int sy,
                          int w, int h, bool blend);
    // Picture index (0-3) of a strip of four side by side, blended at (x, y).
    static bool DrawStateFrame(const XBitmap* src, XBitmap* dst, int x, int y, int index);
    // BitBlt of a whole DIB-section bitmap to (0, 0) of target.
    static bool BitBltTo(XBitmap* bitmap, HDC target);

    // Lines and outlines at 24 or 32 bits (alpha from bits 24-31 at 32 bits), clipped to the
    // bitmap. Rectangles here have inclusive right and bottom edges.
    void DrawHLine(int x1, int y, int x2, uint32_t colour);
    void DrawVLine(int x, int y1, int y2, uint32_t colour);
    void DrawRect(const RECT& rect, uint32_t colour);
    // Outline with cut corners of a style: 0 plain, 1-4 (5-7 as 4) cut by 1 to 4 pixels, 8 and
    // above a larger rounded corner with lines inset by the style.
    void DrawRoundRect(const RECT& rect, uint32_t colour, int style);
    // Sets the pixels outside the rounded outline of that style to 0.
    void ClearCorners(const RECT& rect, int style);

    // Skin picture layouts; rectangles with exclusive right and bottom.
    static void DrawNineGrid(const XBitmap* src, XBitmap* dst, const RECT& srcRect,
                             const RECT& dstRect, bool drawCentre, bool blend);
    static void DrawThreeSliceH(const XBitmap* src, XBitmap* dst, const RECT& srcRect,
                                const RECT& dstRect, bool blend);
    static void DrawThreeSliceV(const XBitmap* src, XBitmap* dst, const RECT& srcRect,
                                const RECT& dstRect, bool blend);
    // Draws a cap at one end of dstRect, shrinks dstRect by it, and tiles the rest.
    static void DrawSideCap(const XBitmap* src, XBitmap* dst, const RECT& srcRect,
                            RECT& dstRect, bool blend, bool atRightEnd);

    // --- Scaling and blur (image/scale.cpp, image/blur.cpp) -----------------------------------
    // Clips a scaled copy of the source block (sx, sy, sw, sh) into the destination block
    // (dx, dy, dw, dh) of a dstWidth x dstHeight bitmap; sw or sh = -1 means the source's size.
    // Always writes the values back; true when a non-empty block inside both is left.
    static bool ClipScaledRect(const XBitmap* src, int dstWidth, int dstHeight, int& dx, int& dy,
                               int& dw, int& dh, int& sx, int& sy, int& sw, int& sh);
    // Gaussian approximation by box blurs over the whole bitmap; blue, green and red change,
    // alpha stays. False unless 24 or 32 bits and radius < width / 2 and < height / 2.
    bool Blur(int radius);

    // Fields, in this order.
    HBITMAP hbitmap = nullptr;                        // the DIB section, kinds 0 and 1
    int32_t allocKind = 0;
    IXBitmapAlloc* allocator = nullptr;               // kinds 5 and 6
    std::shared_ptr<IXBitmapAlloc> allocatorHolder;   // one reference while allocator is held
    void* externalPixels = nullptr;                   // kind 4
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    int32_t stride = 0;
    int32_t rowPadding = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t bytesPerPixel = 0;
    uint8_t* pixels = nullptr;
    uint32_t errorCode = 0;
    uint32_t errorDetail = 0;
    HDC hdc = nullptr;
    HGDIOBJ oldObject = nullptr;
    int32_t dcUseCount = 0;

private:
    void SetError(uint32_t code) { errorCode = code; errorDetail = 0; }
    void FreePixelsByKind();
    void TakeImageFrom(XBitmap& other);
};

// Copies the pixels of src into dst; false unless both are non-empty with equal width, height
// and depth. True at once when they are the same object.
bool CopyBitmapPixels(XBitmap* dst, const XBitmap* src);
// Sets the alpha byte of every pixel of a raw buffer of 4 bytes per pixel to 255; false,
// changing nothing, for other bytes per pixel or no pixels.
bool SetAlphaOpaque(int width, int height, uint8_t* pixels, int stride, int bytesPerPixel);
// A new shared buffer holding a copy of size bytes; it stays empty when it cannot be sized.
// Null only when the buffer object itself cannot be made.
std::shared_ptr<XBuffer> MakeSharedXBuffer(const void* data, int64_t size);
