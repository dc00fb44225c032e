/*
 * Manages XBitmap pixel storage of 24, 32, 64 or 128 bits per pixel. The storage can come from the
 * framework heap, a custom or page-file allocator, caller memory, or a GDI DIB section, and the
 * file also holds the fill and pixel operations on it. Allocate checks the request, records the
 * geometry and the allocation kind, and then gets the memory; FreePixelsByKind releases it the
 * same way it was obtained. Destroy, Reset and TakeImageFrom keep the handle, pixel and DC fields
 * consistent. GetDC turns suitable memory into a DIB section when first needed and counts its
 * users, and ReleaseDC and DeleteDC undo that.
 */
#include "image/bitmap.h"

#include <cstring>
#include <new>

#include "common/buffer.h"
#include "common/trace.h"
#include "common/xbase.h"
#include "image/framework.h"

namespace {

// The largest image a DIB section can describe: its header holds the size in 32 bits.
constexpr uint64_t kMaxDibImageSize = 0xFFFFFFFFull;

// Rows are padded to 4 bytes. Example: 24 bits at width 5 gives (120 + 31) / 32 * 4 = 16 bytes,
// one of them padding.
int64_t StrideFor(int bitsPerPixel, int width)
{
    return (int64_t(bitsPerPixel) * width + 31) / 32 * 4;
}

// A DIB section of the given geometry; null (with *bits null) when it cannot be made.
// bottomUp selects a positive height in the header.
HBITMAP CreateDib(int width, int height, int bitsPerPixel, int64_t stride, bool bottomUp,
                  void** bits)
{
    *bits = nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(uint64_t(height) * uint64_t(stride));
    HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    // A handle without bits counts as a failure: the handle is deleted and both results come back
    // null.
    if (!handle || !*bits) {
        DWORD error = GetLastError();
        XTrace(L"@@rMemory \uBD80\uC871??? - err:%u", unsigned(error));
        if (handle)
            DeleteObject(handle);
        *bits = nullptr;
        return nullptr;
    }
    return handle;
}

// Writes bits 16-23, 8-15 and 0-7 of colour in that order, and bits 24-31 fourth when withAlpha is
// set. Example: 0x11223344 gives bytes 22 33 44, then 11.
void WriteColour(uint8_t* p, uint32_t colour, bool withAlpha)
{
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
    if (withAlpha)
        p[3] = uint8_t(colour >> 24);
}

// Copies rows of 24-bit pixels into 32-bit rows with alpha 255.
void Expand24To32(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride,
                  int width, int height)
{
    // Each row starts from its own stride, so source and destination padding may differ; the three
    // bytes are copied unchanged and the fourth is set to 255.
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + y * srcStride;
        uint8_t* d = dst + y * dstStride;
        for (int x = 0; x < width; ++x) {
            d[4 * x + 0] = s[3 * x + 0];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
}

}  // namespace

// ---- XBitmapAllocMMF ------------------------------------------------------------------------

void* XBitmapAllocMMF::Alloc(uint64_t size)
{
    // The size is split into high and low DWORDs for a page-file-backed mapping, and the whole
    // mapping is mapped as one view.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        DWORD(size >> 32), DWORD(size), nullptr);
    if (!mapping)
        return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    // Each view keeps its mapping handle so Free can close it. If storing it throws, the view and
    // the mapping are released and null is returned.
    try {
        views[view] = mapping;
    } catch (const std::bad_alloc&) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return nullptr;
    }
    return view;
}

// A pointer this allocator did not hand out is ignored.
void XBitmapAllocMMF::Free(void* view)
{
    auto it = views.find(view);
    if (it == views.end())
        return;
    HANDLE mapping = it->second;
    views.erase(it);
    UnmapViewOfFile(view);
    CloseHandle(mapping);
}

bool XBitmapAllocMMF::Flush(void* view)
{
    return FlushViewOfFile(view, 0) != FALSE;
}

// ---- XBitmap: allocation and lifetime --------------------------------------------------------

XBitmap::~XBitmap()
{
    Destroy();
}

bool XBitmap::Allocate(XBitmap* bitmap, int width, int height, int bitsPerPixel,
                       const XBitmapAllocInfo& request)
{
    if (!bitmap)
        return false;
    XBitmap& b = *bitmap;
    // Checks run in this order: size, limits, depth, custom allocator, then stride. Each check
    // before the stride one sets its error and changes no other field.
    if (width < 1 || height < 1) {
        b.SetError(XBMP_ERR_INVALID_SIZE);
        return false;
    }
    if (width > request.maxWidth || height > request.maxHeight) {
        b.SetError(XBMP_ERR_EXCEEDS_LIMIT);
        return false;
    }
    if (bitsPerPixel != 24 && bitsPerPixel != 32 && bitsPerPixel != 64 && bitsPerPixel != 128) {
        b.SetError(XBMP_ERR_UNSUPPORTED_BPP);
        return false;
    }
    if (request.kind == XBITMAP_ALLOC_CUSTOM && !request.allocator) {
        b.SetError(XBMP_ERR_INVALID_STATE);
        return false;
    }
    const int64_t stride = StrideFor(bitsPerPixel, width);
    const int bytesPerPixel = bitsPerPixel / 8;
    if (stride > XBITMAP_MAX_STRIDE) {
        b.stride = 0;
        b.rowPadding = 0;
        b.SetError(XBMP_ERR_EXCEEDS_LIMIT);
        return false;
    }
    // Geometry and the request are stored before memory is sought. Later failures either call
    // Reset or, for 64- and 128-bit DIB requests, keep these fields.
    b.stride = int32_t(stride);
    b.rowPadding = int32_t(stride - int64_t(width) * bytesPerPixel);
    b.bytesPerPixel = bytesPerPixel;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = bitsPerPixel;
    b.allocKind = request.kind;
    b.allocator = request.allocator;
    b.externalPixels = request.externalPixels;
    b.maxWidth = request.maxWidth;
    b.maxHeight = request.maxHeight;
    b.allocatorHolder = request.allocatorHolder;

    // Heap kinds hold one spare row behind the image.
    const uint64_t heapSize = (uint64_t(height) + 1) * uint64_t(stride);
    void* memory = nullptr;
    switch (request.kind) {
    case XBITMAP_ALLOC_CUSTOM:
        memory = b.allocator->Alloc(heapSize);
        break;
    case XBITMAP_ALLOC_MMF: {
        // A failed make_shared leaves mmf null, so allocator stays null, no memory is obtained,
        // and the bitmap fails with XBMP_ERR_TOO_LARGE. The holder keeps the allocator alive while
        // the bitmap uses it.
        std::shared_ptr<XBitmapAllocMMF> mmf;
        try {
            mmf = std::make_shared<XBitmapAllocMMF>();
        } catch (const std::bad_alloc&) {
        }
        b.allocator = mmf.get();
        b.allocatorHolder = std::move(mmf);
        if (b.allocator)
            memory = b.allocator->Alloc(heapSize);
        break;
    }
    case XBITMAP_ALLOC_HEAP:
    case XBITMAP_ALLOC_HEAP_ZERO:
        memory = XFrameworkConfig::Get().Allocator()(heapSize);
        if (memory && request.kind == XBITMAP_ALLOC_HEAP_ZERO)
            memset(memory, 0, size_t(heapSize));
        break;
    case XBITMAP_ALLOC_EXTERNAL:
        // Caller memory is used as it is, with no size check, and the bitmap never frees it.
        if (!request.externalPixels) {
            b.Reset();
            b.SetError(XBMP_ERR_INVALID_STATE);
            return false;
        }
        memory = request.externalPixels;
        break;
    case XBITMAP_ALLOC_DIB:
    case XBITMAP_ALLOC_DIB_BOTTOMUP: {
        // A DIB header holds the image size in 32 bits; a larger image leaves the switch with no
        // memory and fails as too large.
        if (uint64_t(height) * uint64_t(stride) > kMaxDibImageSize)
            break;   // memory not obtained
        if (bitsPerPixel == 64 || bitsPerPixel == 128) {
            b.SetError(XBMP_ERR_UNSUPPORTED_BPP);   // geometry stays, no pixels
            return false;
        }
        HBITMAP handle = CreateDib(width, height, bitsPerPixel, stride,
                                   request.kind == XBITMAP_ALLOC_DIB_BOTTOMUP, &memory);
        b.hbitmap = handle;
        break;
    }
    default:
        return false;   // unknown kind: the error pair stays as it was
    }
    if (!memory) {
        // Reset drops the geometry and the allocator, so a failed Allocate leaves an empty bitmap
        // that carries only the error.
        b.Reset();
        b.SetError(XBMP_ERR_TOO_LARGE);
        return false;
    }
    b.pixels = static_cast<uint8_t*>(memory);
    return true;
}

bool XBitmap::Create(int width, int height, int bitsPerPixel)
{
    Destroy();
    return Allocate(this, width, height, bitsPerPixel, XBitmapAllocInfo());
}

bool XBitmap::CreateEx(int width, int height, int bitsPerPixel, const XBitmapAllocInfo& request)
{
    // The request is copied before Destroy, so a request that refers to this bitmap's own members,
    // such as its allocatorHolder, outlives Destroy's Reset.
    XBitmapAllocInfo copy = request;
    Destroy();
    return Allocate(this, width, height, bitsPerPixel, copy);
}

void XBitmap::FreePixelsByKind()
{
    if (!pixels)
        return;
    switch (allocKind) {
    case XBITMAP_ALLOC_HEAP:
    case XBITMAP_ALLOC_HEAP_ZERO:
        XFrameworkConfig::Get().Freer()(pixels);
        break;
    case XBITMAP_ALLOC_CUSTOM:
    case XBITMAP_ALLOC_MMF:
        if (allocator)
            allocator->Free(pixels);
        break;
    default:   // DIB sections go with their handle; caller memory is the caller's
        break;
    }
}

void XBitmap::Destroy()
{
    // The DC goes first so the bitmap is no longer selected into it when DeleteObject runs, since
    // GDI does not delete a selected bitmap.
    DeleteDC();
    if (hbitmap)
        DeleteObject(hbitmap);
    hbitmap = nullptr;
    FreePixelsByKind();
    pixels = nullptr;
    Reset();
}

void XBitmap::Reset()
{
    // Only forgets: nothing is freed, and externalPixels, maxWidth, maxHeight and the error pair
    // keep their values.
    hbitmap = nullptr;
    allocKind = 0;
    allocator = nullptr;
    allocatorHolder.reset();
    stride = 0;
    rowPadding = 0;
    width = 0;
    height = 0;
    bitsPerPixel = 0;
    bytesPerPixel = 0;
    pixels = nullptr;
    hdc = nullptr;
    oldObject = nullptr;
    dcUseCount = 0;
}

void XBitmap::TakeImageFrom(XBitmap& other)
{
    // Moves every field, the DC included, then resets other so it no longer frees what it handed
    // over. This bitmap's own resources are overwritten without being released, so the caller
    // destroys them first.
    hbitmap = other.hbitmap;
    allocKind = other.allocKind;
    allocator = other.allocator;
    allocatorHolder = std::move(other.allocatorHolder);
    externalPixels = other.externalPixels;
    maxWidth = other.maxWidth;
    maxHeight = other.maxHeight;
    stride = other.stride;
    rowPadding = other.rowPadding;
    width = other.width;
    height = other.height;
    bitsPerPixel = other.bitsPerPixel;
    bytesPerPixel = other.bytesPerPixel;
    pixels = other.pixels;
    hdc = other.hdc;
    oldObject = other.oldObject;
    dcUseCount = other.dcUseCount;
    other.Reset();
}

XBitmap* XBitmap::Assign(const XBitmap* other)
{
    if (other == this)
        return this;
    if (!other || other->IsEmpty()) {
        Destroy();
        return this;
    }
    XBitmapAllocInfo request;
    request.kind = other->allocKind;
    request.allocator = other->allocator;
    request.allocatorHolder = other->allocatorHolder;
    request.externalPixels = other->externalPixels;
    request.maxWidth = other->maxWidth;
    request.maxHeight = other->maxHeight;
    if (request.kind == XBITMAP_ALLOC_EXTERNAL) {
        // A copy of caller-owned memory goes to the heap.
        request.kind = XBITMAP_ALLOC_HEAP;
        request.externalPixels = nullptr;
    }
    // Existing storage is reused only when size, depth, kind and allocator all match. An MMF
    // source never matches, because Allocate gives each MMF bitmap its own allocator, so that kind
    // is allocated again on every Assign.
    if (width != other->width || height != other->height ||
        bitsPerPixel != other->bitsPerPixel || allocKind != request.kind ||
        allocator != request.allocator || IsEmpty()) {
        Destroy();
        if (!Allocate(this, other->width, other->height, other->bitsPerPixel, request))
            XThrow(E_OUTOFMEMORY);
    }
    if (!CopyBitmapPixels(this, other))
        XThrow(E_OUTOFMEMORY);
    return this;
}

bool CopyBitmapPixels(XBitmap* dst, const XBitmap* src)
{
    if (!dst || !src || dst->IsEmpty() || src->IsEmpty())
        return false;
    if (dst->width != src->width || dst->height != src->height ||
        dst->bitsPerPixel != src->bitsPerPixel)
        return false;
    if (dst == src)
        return true;
    // Equal strides allow one copy of height * stride bytes, padding included. Otherwise each row
    // copies only width * bytesPerPixel bytes; for example, 5 pixels at 24 bits copy 15 bytes of
    // each 16-byte row.
    if (dst->stride == src->stride) {
        memcpy(dst->pixels, src->pixels, size_t(int64_t(src->height) * src->stride));
        return true;
    }
    const size_t rowBytes = size_t(int64_t(src->width) * src->bytesPerPixel);
    for (int y = 0; y < src->height; ++y)
        memcpy(dst->pixels + int64_t(y) * dst->stride, src->pixels + int64_t(y) * src->stride,
               rowBytes);
    return true;
}

// ---- Device context ---------------------------------------------------------------------------

HDC XBitmap::GetDC()
{
    // Memory of kinds ordered after XBITMAP_ALLOC_DIB_BOTTOMUP, at 24 or 32 bits, is moved into a
    // new top-down DIB section so that it can be selected into a DC. A 64- or 128-bit image
    // without a handle gets no DC.
    if (!hbitmap && allocKind > XBITMAP_ALLOC_DIB_BOTTOMUP && pixels &&
        (bitsPerPixel == 24 || bitsPerPixel == 32)) {
        const int64_t dibStride = StrideFor(bitsPerPixel, width);
        if (uint64_t(height) * uint64_t(dibStride) <= kMaxDibImageSize) {
            void* bits = nullptr;
            HBITMAP handle = CreateDib(width, height, bitsPerPixel, dibStride, false, &bits);
            if (handle) {
                auto* dst = static_cast<uint8_t*>(bits);
                if (dibStride == stride) {
                    memcpy(dst, pixels, size_t(int64_t(height) * stride));
                } else {
                    const size_t rowBytes = size_t(int64_t(width) * bytesPerPixel);
                    for (int y = 0; y < height; ++y)
                        memcpy(dst + y * dibStride, pixels + int64_t(y) * stride, rowBytes);
                }
                // After the copy, the old memory is freed by its old kind (caller memory is left
                // to the caller), and the bitmap becomes an XBITMAP_ALLOC_DIB with no allocator.
                FreePixelsByKind();
                pixels = dst;
                hbitmap = handle;
                stride = int32_t(dibStride);
                rowPadding = int32_t(dibStride - int64_t(width) * bytesPerPixel);
                allocKind = XBITMAP_ALLOC_DIB;
                allocator = nullptr;
                allocatorHolder.reset();
            }
        }
    }
    if (!hbitmap)
        return nullptr;
    // Each bitmap has one DC, made on first use. The object it replaced is kept so DeleteDC can
    // select it back.
    if (!hdc) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (!dc)
            return nullptr;
        hdc = dc;
        oldObject = SelectObject(dc, hbitmap);
    }
    ++dcUseCount;
    return hdc;
}

void XBitmap::ReleaseDC()
{
    // Extra ReleaseDC calls keep the count at 0 and delete nothing more; the DC goes when its last
    // user releases it.
    if (dcUseCount > 0)
        --dcUseCount;
    if (dcUseCount == 0)
        DeleteDC();
}

void XBitmap::DeleteDC()
{
    dcUseCount = 0;
    if (hdc) {
        // The original object is selected back before the DC is deleted, so the bitmap is no
        // longer selected into it.
        SelectObject(hdc, oldObject);
        ::DeleteDC(hdc);
    }
    hdc = nullptr;
    oldObject = nullptr;
}

// ---- Pixel operations ---------------------------------------------------------------------------

bool XBitmap::Fill(uint32_t colour)
{
    if (!pixels)
        return false;
    // Colour 0 clears every byte, padding included, at any depth.
    if (colour == 0) {
        memset(pixels, 0, size_t(int64_t(height) * stride));
        return true;
    }
    if (width <= 0 || height <= 0 || bytesPerPixel < 3)
        return true;
    const bool withAlpha = bitsPerPixel == 32;
    // The first row is built pixel by pixel and then copied into each of the other rows.
    for (int x = 0; x < width; ++x)
        WriteColour(pixels + int64_t(x) * bytesPerPixel, colour, withAlpha);
    const size_t rowBytes = size_t(int64_t(width) * bytesPerPixel);
    for (int y = 1; y < height; ++y)
        memcpy(pixels + int64_t(y) * stride, pixels, rowBytes);
    return true;
}

bool XBitmap::FillRect(const RECT& rect, uint32_t colour)
{
    if (IsEmpty())
        return false;
    // The rectangle is clipped to the image, with right and bottom exclusive; an empty result
    // returns false.
    const int left = rect.left > 0 ? int(rect.left) : 0;
    const int top = rect.top > 0 ? int(rect.top) : 0;
    const int right = rect.right < width ? int(rect.right) : width;
    const int bottom = rect.bottom < height ? int(rect.bottom) : height;
    if (left >= right || top >= bottom)
        return false;
    if (bitsPerPixel == 32) {
        // Swaps bits 16-23 with bits 0-7, so a single 4-byte store lays out the bytes as
        // WriteColour does on little-endian Windows. Example: 0x11223344 becomes 0x11443322,
        // stored as 22 33 44 11.
        const uint32_t value = (colour & 0xFF00FF00u) | ((colour >> 16) & 0xFF) |
                               ((colour & 0xFF) << 16);
        for (int y = top; y < bottom; ++y) {
            uint8_t* row = pixels + int64_t(y) * stride + int64_t(left) * 4;
            for (int x = 0; x < right - left; ++x)
                memcpy(row + 4 * x, &value, 4);
        }
    } else if (bitsPerPixel == 24) {
        for (int y = top; y < bottom; ++y) {
            uint8_t* row = pixels + int64_t(y) * stride + int64_t(left) * 3;
            for (int x = 0; x < right - left; ++x)
                WriteColour(row + 3 * x, colour, false);
        }
    }
    return true;
}

bool XBitmap::SetPixel(int x, int y, uint32_t colour)
{
    if (IsEmpty() || x < 0 || y < 0 || x >= width || y >= height)
        return false;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return false;
    WriteColour(pixels + int64_t(y) * stride + int64_t(x) * bytesPerPixel, colour,
                bitsPerPixel == 32);
    return true;
}

uint32_t XBitmap::GetPixel(int x, int y) const
{
    if (bitsPerPixel != 32 || !pixels)
        return 0;
    // Coordinates outside the image give 0xFFFFFFFF, and a bitmap that is not 32-bit or has no
    // pixels gives 0; a real pixel can hold either value.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0xFFFFFFFFu;
    const uint8_t* p = pixels + int64_t(y) * stride + int64_t(x) * 4;
    // Reads the bytes back in WriteColour's order, so a 32-bit GetPixel returns the value SetPixel
    // stored.
    return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool XBitmap::ConvertTo32Bit(XBitmap* bitmap)
{
    if (!bitmap || bitmap->IsEmpty())
        return false;
    XBitmap& b = *bitmap;
    if (b.bitsPerPixel == 32)
        return true;
    if (b.bitsPerPixel != 24) {
        b.SetError(XBMP_ERR_UNSUPPORTED_BPP);
        return false;
    }
    if (b.allocKind == XBITMAP_ALLOC_DIB || b.allocKind == XBITMAP_ALLOC_DIB_BOTTOMUP) {
        // The new DIB section is made before the old one goes: a failure keeps the picture.
        XBitmap converted;
        if (!converted.Create(b.width, b.height, 32)) {
            b.errorCode = converted.errorCode;
            b.errorDetail = converted.errorDetail;
            return false;
        }
        Expand24To32(b.pixels, b.stride, converted.pixels, converted.stride, b.width, b.height);
        b.Destroy();
        b.TakeImageFrom(converted);
        return true;
    }
    if (b.width >= XBITMAP_MAX_CONVERT_WIDTH) {
        b.SetError(XBMP_ERR_TOO_LARGE);
        return false;
    }
    // Rows of width * 4 bytes are already 4-byte aligned, so there is no padding and no spare row.
    // Example: width 5 goes from a stride of 16 to 20.
    const int64_t newStride = int64_t(b.width) * 4;
    const uint64_t size = uint64_t(b.height) * uint64_t(newStride);   // no spare row
    void* block = nullptr;
    // The new memory comes from the same source as the old: the bitmap's allocator for the custom
    // and MMF kinds, and the framework allocator otherwise.
    if (b.allocKind == XBITMAP_ALLOC_CUSTOM || b.allocKind == XBITMAP_ALLOC_MMF)
        block = b.allocator ? b.allocator->Alloc(size) : nullptr;
    else
        block = XFrameworkConfig::Get().Allocator()(size);
    // A failed allocation returns false without setting an error and leaves the 24-bit image as it
    // was.
    if (!block)
        return false;
    auto* dst = static_cast<uint8_t*>(block);
    Expand24To32(b.pixels, b.stride, dst, newStride, b.width, b.height);
    b.FreePixelsByKind();
    b.pixels = dst;
    b.stride = int32_t(newStride);
    b.rowPadding = 0;
    b.bytesPerPixel = 4;
    b.bitsPerPixel = 32;
    // Caller memory was not freed above, and the new block came from the framework allocator, so
    // the kind changes to the heap kind that FreePixelsByKind will release.
    if (b.allocKind == XBITMAP_ALLOC_EXTERNAL) {
        b.allocKind = XBITMAP_ALLOC_HEAP;
        b.externalPixels = nullptr;
    }
    return true;
}

bool SetAlphaOpaque(int width, int height, uint8_t* pixels, int stride, int bytesPerPixel)
{
    // Only 4-byte pixels are handled: the fourth byte of each pixel across width columns is set to
    // 255, and the padding is untouched.
    if (bytesPerPixel != 4 || !pixels)
        return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + int64_t(y) * stride;
        for (int x = 0; x < width; ++x)
            row[4 * x + 3] = 255;
    }
    return true;
}

std::shared_ptr<XBuffer> MakeSharedXBuffer(const void* data, int64_t size)
{
    std::shared_ptr<XBuffer> buffer;
    try {
        // A failed make_shared returns null instead of throwing. Assign runs only for a positive
        // size with data, so otherwise the buffer stays as it was constructed.
        buffer = std::make_shared<XBuffer>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (size > 0 && data)
        buffer->Assign(data, size);
    return buffer;
}
