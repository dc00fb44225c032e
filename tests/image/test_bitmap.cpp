// Bitmaps: geometry, the allocation kinds and their failures, pixel operations, device
// contexts, the 24-to-32-bit conversion and copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/buffer.h"
#include "common/xbase.h"
#include "image/bitmap.h"
#include "image/framework.h"
#include "tests/image/bitmap_test_util.h"

namespace {

// An allocator that records its calls; it serves blocks from the run-time heap until it is
// told to refuse.
class RecordingAlloc : public IXBitmapAlloc {
public:
    // Records every requested size before deciding, so a test can read the exact byte count even
    // of a refused request. Sizes above 2^32 bytes are refused without calling malloc; for example
    // the 4,000,004,000,000-byte request in LargeSizesAreComputedIn64Bits is logged and then
    // answered with null.
    void* Alloc(uint64_t size) override
    {
        sizes.push_back(size);
        if (refuse || size > (uint64_t(1) << 32))
            return nullptr;
        return malloc(size_t(size));
    }
    // Counts each release so a test can check that Destroy hands the block back exactly once.
    void Free(void* block) override
    {
        ++frees;
        free(block);
    }
    // Reports success for any address.
    bool Flush(void*) override { return true; }

    // One entry per Alloc call, in call order, refused calls included.
    std::vector<uint64_t> sizes;
    // Number of Free calls, counted whatever block is passed.
    int frees = 0;
    // When set, every later Alloc returns null; blocks already handed out stay valid.
    bool refuse = false;
};

// Counts the framework's heap callbacks while installed (it delegates to the defaults).
struct FrameworkHeapCounter {
    // Static, so the counts are shared by all instances; the constructor resets both to zero when
    // it installs the hooks.
    static inline int allocs = 0, frees = 0;
    // Counts, then forwards to DefaultAlloc so bitmaps still get real memory.
    static void* Alloc(uint64_t size) { ++allocs; return DefaultAlloc(size); }
    static void Free(void* p) { ++frees; DefaultFree(p); }

    // Swaps the counting functions into the framework settings and saves the previous ones; it
    // must be constructed before the bitmap it watches, or that bitmap's allocation goes
    // uncounted.
    FrameworkHeapCounter()
    {
        auto& s = XFrameworkConfig::Get().settings;
        savedAlloc = s.allocate;
        savedFree = s.free;
        s.allocate = Alloc;
        s.free = Free;
        allocs = frees = 0;
    }
    // Restores the saved functions. A bitmap that outlives the counter would release its block
    // through the restored function, uncounted, so the tests keep such bitmaps in an inner scope
    // or declare them after the counter.
    ~FrameworkHeapCounter()
    {
        auto& s = XFrameworkConfig::Get().settings;
        s.allocate = savedAlloc;
        s.free = savedFree;
    }
    // The functions installed before this counter, put back by the destructor.
    XAllocateFunc savedAlloc;
    XFreeFunc savedFree;
};

// Builds a default request and sets only the allocation kind; every other field keeps the value
// the XBitmapAllocInfo constructor gives it.
XBitmapAllocInfo Request(int kind)
{
    XBitmapAllocInfo r;
    r.kind = kind;
    return r;
}

}  // namespace

// Stride is width times bytes per pixel rounded up to a multiple of 4, and rowPadding is the
// rounding: 3 pixels at 24 bits make 9 bytes, rounded to 12 with 3 bytes of padding, while 1 pixel
// makes 3 bytes, rounded to 4 with 1. The 64- and 128-bit cases use the heap kind, since a DIB
// section refuses 64 bits.
TEST(BitmapGeometry, StrideAndPaddingFollowTheDepth)
{
    struct Case {
        int w, bpp, kind, stride, padding;
    } cases[] = {
        {1, 24, XBITMAP_ALLOC_DIB, 4, 1},     {3, 24, XBITMAP_ALLOC_DIB, 12, 3},
        {4, 24, XBITMAP_ALLOC_DIB, 12, 0},    {5, 32, XBITMAP_ALLOC_DIB, 20, 0},
        {1, 64, XBITMAP_ALLOC_HEAP, 8, 0},    {3, 128, XBITMAP_ALLOC_HEAP, 48, 0},
    };
    for (const Case& c : cases) {
        XBitmap b;
        ASSERT_TRUE(b.CreateEx(c.w, 2, c.bpp, Request(c.kind))) << c.w << "x" << c.bpp;
        EXPECT_EQ(b.stride, c.stride) << c.w << "x" << c.bpp;
        EXPECT_EQ(b.rowPadding, c.padding) << c.w << "x" << c.bpp;
        EXPECT_EQ(b.bytesPerPixel, c.bpp / 8);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, 2);
    }
}

// Each case must fail with its own code: a non-positive side gives INVALID_SIZE even when the
// other side also breaks the limit, a side above the default limit gives EXCEEDS_LIMIT, a depth
// the kind cannot hold gives UNSUPPORTED_BPP, and a kind missing the pointer it needs gives
// INVALID_STATE.
TEST(BitmapAllocate, RefusedRequestsReportTheirCode)
{
    XBitmapAllocInfo external = Request(XBITMAP_ALLOC_EXTERNAL);   // no pointer
    XBitmapAllocInfo custom = Request(XBITMAP_ALLOC_CUSTOM);       // no allocator
    struct Case {
        int w, h, bpp;
        const XBitmapAllocInfo* request;
        uint32_t code;
    } cases[] = {
        {0, 1, 32, nullptr, XBMP_ERR_INVALID_SIZE},
        {-3, 5, 32, nullptr, XBMP_ERR_INVALID_SIZE},
        {0, 2000000, 32, nullptr, XBMP_ERR_INVALID_SIZE},   // before the limits
        {1000001, 1, 32, nullptr, XBMP_ERR_EXCEEDS_LIMIT},
        {1, 1000001, 24, nullptr, XBMP_ERR_EXCEEDS_LIMIT},
        {4, 4, 16, nullptr, XBMP_ERR_UNSUPPORTED_BPP},
        {4, 4, 64, nullptr, XBMP_ERR_UNSUPPORTED_BPP},     // no 64 bits in a DIB section
        {4, 4, 32, &external, XBMP_ERR_INVALID_STATE},
        {4, 4, 32, &custom, XBMP_ERR_INVALID_STATE},
    };
    // Every refusal must leave errorDetail at zero and no pixel memory behind.
    for (const Case& c : cases) {
        XBitmap b;
        // A null request pointer means a default XBitmapAllocInfo is passed, which the 64-bit case
        // treats as a DIB section request.
        const XBitmapAllocInfo request = c.request ? *c.request : XBitmapAllocInfo();
        EXPECT_FALSE(XBitmap::Allocate(&b, c.w, c.h, c.bpp, request)) << c.w << "x" << c.h;
        EXPECT_EQ(b.errorCode, c.code) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(b.errorDetail, 0u);
        EXPECT_EQ(b.pixels, nullptr);
    }
}

// The DIB refusal of 64 bits happens after the geometry is stored: width 3 at 8 bytes per pixel
// leaves stride 24, yet no pixels or handle exist, and Destroy then clears the geometry.
TEST(BitmapAllocate, DibSectionRefusesHighDepthButKeepsTheGeometry)
{
    XBitmap b;
    EXPECT_FALSE(XBitmap::Allocate(&b, 3, 2, 64, XBitmapAllocInfo()));
    EXPECT_EQ(b.errorCode, XBMP_ERR_UNSUPPORTED_BPP);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.stride, 24);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.hbitmap, nullptr);
    b.Destroy();
    EXPECT_EQ(b.width, 0);
}

// Unlike the depth refusal, a missing external pointer fails before any geometry is written, so
// width, stride and allocKind stay zero.
TEST(BitmapAllocate, ExternalWithoutPointerLeavesTheBitmapEmpty)
{
    XBitmap b;
    EXPECT_FALSE(XBitmap::Allocate(&b, 3, 2, 32, Request(XBITMAP_ALLOC_EXTERNAL)));
    EXPECT_EQ(b.errorCode, XBMP_ERR_INVALID_STATE);
    EXPECT_EQ(b.width, 0);
    EXPECT_EQ(b.stride, 0);
    EXPECT_EQ(b.allocKind, 0);
}

// A kind outside the known set fails without touching errorCode or errorDetail, so values planted
// beforehand survive.
TEST(BitmapAllocate, UnknownKindKeepsTheErrorPair)
{
    XBitmap b;
    b.errorCode = 0x1234;
    b.errorDetail = 7;
    EXPECT_FALSE(XBitmap::Allocate(&b, 3, 2, 32, Request(9)));
    EXPECT_EQ(b.errorCode, 0x1234u);
    EXPECT_EQ(b.errorDetail, 7u);
    EXPECT_EQ(b.pixels, nullptr);
}

// maxWidth is raised so the width itself passes; 200000000 pixels at 16 bytes give a
// 3,200,000,000-byte row, which must be refused before stride or rowPadding are stored.
TEST(BitmapAllocate, RowAboveTheLimitFails)
{
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_HEAP);
    request.maxWidth = 0x7FFFFFFF;
    XBitmap b;
    // 200000000 pixels of 16 bytes: a row of 3.2 GB.
    EXPECT_FALSE(XBitmap::Allocate(&b, 200000000, 1, 128, request));
    EXPECT_EQ(b.errorCode, XBMP_ERR_EXCEEDS_LIMIT);
    EXPECT_EQ(b.stride, 0);
    EXPECT_EQ(b.rowPadding, 0);
}

// Kinds 0 to 6 are all tried. The request carries both an external buffer and an allocator, so
// whichever one a kind reads is present. Fill(0x80112233) stores the bytes 0x11, 0x22, 0x33, 0x80
// in that order, so PixelAt, which reads the word in memory order, gives 0x80332211, while
// GetPixel swaps back to the order Fill was given.
TEST(BitmapAllocate, EveryKindGivesWritablePixels)
{
    // 3 pixels of 4 bytes in 2 rows need 24 bytes; the buffer holds 16 more.
    std::vector<uint8_t> external(size_t(3) * 4 * 2 + 16);
    RecordingAlloc custom;
    for (int kind = 0; kind <= 6; ++kind) {
        XBitmapAllocInfo request = Request(kind);
        request.externalPixels = external.data();
        request.allocator = &custom;
        XBitmap b;
        ASSERT_TRUE(b.CreateEx(3, 2, 32, request)) << "kind " << kind;
        EXPECT_EQ(b.allocKind, kind);
        // Only kinds 0 and 1 carry an HBITMAP.
        EXPECT_EQ(b.hbitmap != nullptr, kind <= 1) << "kind " << kind;
        // A request that leaves maxWidth alone yields the default limit.
        EXPECT_EQ(b.maxWidth, XBITMAP_DEFAULT_MAX_SIZE);
        if (kind == XBITMAP_ALLOC_EXTERNAL) {
            EXPECT_EQ(b.pixels, external.data());
        }
        if (kind == XBITMAP_ALLOC_CUSTOM) {
            EXPECT_EQ(b.allocator, &custom);
        }
        // The MMF kind makes its own allocator and keeps it alive through allocatorHolder, which
        // must hold the same object as allocator.
        if (kind == XBITMAP_ALLOC_MMF) {
            EXPECT_NE(b.allocator, nullptr);
            EXPECT_EQ(b.allocatorHolder.get(), b.allocator);
        }
        ASSERT_TRUE(b.Fill(0x80112233));
        EXPECT_EQ(PixelAt(b, 2, 1), 0x80332211u) << "kind " << kind;
        EXPECT_EQ(b.GetPixel(2, 1), 0x80112233u);
    }
}

// 5 pixels at 24 bits give stride 16. The DIB kinds are checked over their 3 rows, the cleared
// heap kind over 4, because heap kinds allocate height + 1 rows and the spare row must be zero
// too.
TEST(BitmapAllocate, DibSectionsAndClearedHeapStartAtZero)
{
    for (int kind : {XBITMAP_ALLOC_DIB, XBITMAP_ALLOC_DIB_BOTTOMUP, XBITMAP_ALLOC_HEAP_ZERO}) {
        XBitmap b;
        ASSERT_TRUE(b.CreateEx(5, 3, 24, Request(kind)));
        const int64_t bytes = int64_t(kind == XBITMAP_ALLOC_HEAP_ZERO ? 4 : 3) * b.stride;
        for (int64_t i = 0; i < bytes; ++i)
            ASSERT_EQ(b.pixels[i], 0) << "kind " << kind << " byte " << i;
    }
}

// 3 pixels at 24 bits round 9 bytes up to a stride of 12, so the single request is 36 bytes;
// Destroy must return it through the same allocator exactly once.
TEST(BitmapAllocate, HeapKindsHoldOneSpareRow)
{
    RecordingAlloc custom;
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_CUSTOM);
    request.allocator = &custom;
    XBitmap b;
    ASSERT_TRUE(b.CreateEx(3, 2, 24, request));
    ASSERT_EQ(custom.sizes.size(), 1u);
    EXPECT_EQ(custom.sizes[0], 3u * 12u);   // (height + 1) x stride
    b.Destroy();
    EXPECT_EQ(custom.frees, 1);
}

// The HEAP kind allocates and releases through the framework settings; the inner scope destroys
// the bitmap while the counter is still installed, so the release is counted.
TEST(BitmapAllocate, HeapKindsUseTheFrameworkCallbacks)
{
    FrameworkHeapCounter counter;
    {
        XBitmap b;
        ASSERT_TRUE(b.CreateEx(3, 2, 32, Request(XBITMAP_ALLOC_HEAP)));
        EXPECT_EQ(FrameworkHeapCounter::allocs, 1);
    }
    EXPECT_EQ(FrameworkHeapCounter::frees, 1);
}

// The byte count (height + 1) x stride passes 32 bits well inside the default limits; it must
// reach the allocator whole and a refusal must end as TOO_LARGE with an empty bitmap.
TEST(BitmapAllocate, LargeSizesAreComputedIn64Bits)
{
    RecordingAlloc custom;
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_CUSTOM);
    request.allocator = &custom;
    XBitmap b;
    // A stride of 4,000,000 bytes times 1,000,001 rows is 4,000,004,000,000 bytes; the allocator
    // logs the full value and refuses it for being above 2^32.
    EXPECT_FALSE(b.CreateEx(1000000, 1000000, 32, request));
    ASSERT_EQ(custom.sizes.size(), 1u);
    EXPECT_EQ(custom.sizes[0], 1000001ull * 4000000ull);
    EXPECT_EQ(b.errorCode, XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_EQ(b.width, 0);

    // Through the framework's allocator: 0x1FFFFFFF x 100000 pixels are 200 TB, more than the
    // address space (a size that the heap refuses at once).
    XBitmapAllocInfo heapRequest = Request(XBITMAP_ALLOC_HEAP);
    // Without the raised maxWidth, width 0x1FFFFFFF would fail as EXCEEDS_LIMIT, since the width
    // 1000001 already does, instead of reaching the heap.
    heapRequest.maxWidth = 0x7FFFFFFF;
    XBitmap heap;
    EXPECT_FALSE(heap.CreateEx(0x1FFFFFFF, 100000, 32, heapRequest));
    EXPECT_EQ(heap.errorCode, XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(heap.pixels, nullptr);

    XBitmap dib;   // 4 TB do not fit the 32-bit image size of a DIB header
    EXPECT_FALSE(dib.Create(1000000, 1000000, 32));
    EXPECT_EQ(dib.errorCode, XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(dib.hbitmap, nullptr);
}

// The weak_ptr observes the allocator without owning it. One bitmap means one mapped view, and
// Destroy must release the last owner.
TEST(BitmapAllocate, MappedMemoryKindOwnsItsAllocator)
{
    XBitmap b;
    ASSERT_TRUE(b.CreateEx(4, 4, 32, Request(XBITMAP_ALLOC_MMF)));
    std::weak_ptr<IXBitmapAlloc> owner = b.allocatorHolder;
    auto* mmf = static_cast<XBitmapAllocMMF*>(b.allocator);
    EXPECT_EQ(mmf->views.size(), 1u);
    EXPECT_TRUE(mmf->Flush(b.pixels));
    b.Destroy();
    EXPECT_TRUE(owner.expired());
}

// An address that is not one of its views is ignored: a stack address leaves the view and its byte
// 99 in place, while freeing the real view empties the list.
TEST(BitmapAllocMMF, FreeOfAnUnknownAddressDoesNothing)
{
    XBitmapAllocMMF mmf;
    void* view = mmf.Alloc(100);
    ASSERT_NE(view, nullptr);
    static_cast<uint8_t*>(view)[99] = 7;
    int local = 0;
    mmf.Free(&local);
    EXPECT_EQ(mmf.views.size(), 1u);
    EXPECT_EQ(static_cast<uint8_t*>(view)[99], 7);
    mmf.Free(view);
    EXPECT_TRUE(mmf.views.empty());
    EXPECT_EQ(mmf.Alloc(0), nullptr);   // a mapping of no size cannot be made
}

// The failed Create sets INVALID_SIZE. The later successful Allocate does not reset it, and
// Destroy keeps both it and maxWidth while clearing the pixels.
TEST(BitmapLifetime, DestroyKeepsTheErrorPairAndTheLimits)
{
    XBitmap b;
    EXPECT_FALSE(b.Create(0, 1, 32));
    ASSERT_TRUE(XBitmap::Allocate(&b, 2, 2, 32, XBitmapAllocInfo()));
    b.Destroy();
    EXPECT_EQ(b.errorCode, XBMP_ERR_INVALID_SIZE);
    EXPECT_EQ(b.maxWidth, XBITMAP_DEFAULT_MAX_SIZE);
    EXPECT_EQ(b.pixels, nullptr);
    EXPECT_TRUE(b.IsEmpty());
}

// 3 pixels at 24 bits leave 9 colour bytes and 3 padding bytes per 12-byte row; after every byte
// is set to 0xEE, Fill(0) must clear all 24 bytes, padding included.
TEST(BitmapPixels, FillZeroClearsPaddingToo)
{
    XBitmap b;
    ASSERT_TRUE(b.Create(3, 2, 24));
    memset(b.pixels, 0xEE, size_t(2 * b.stride));
    ASSERT_TRUE(b.Fill(0));
    for (int i = 0; i < 2 * b.stride; ++i)
        ASSERT_EQ(b.pixels[i], 0) << i;
}

// At 24 bits only the three colour bytes are written, so the alpha 0x80 is dropped. 2 pixels give
// 6 bytes in an 8-byte row, and byte 6 is the first padding byte, which a non-zero fill leaves at
// its starting zero. An empty bitmap refuses to fill.
TEST(BitmapPixels, FillWritesColourBytesAndAlphaOnlyAt32Bits)
{
    XBitmap b32, b24;
    ASSERT_TRUE(b32.Create(2, 2, 32));
    ASSERT_TRUE(b24.Create(2, 2, 24));
    ASSERT_TRUE(b32.Fill(0x80112233));
    ASSERT_TRUE(b24.Fill(0x80112233));
    const uint8_t want32[] = {0x11, 0x22, 0x33, 0x80};
    EXPECT_EQ(memcmp(b32.pixels + b32.stride + 4, want32, 4), 0);
    EXPECT_EQ(PixelAt(b24, 1, 1), 0x332211u);
    EXPECT_EQ(b24.pixels[6], 0);   // row padding stays
    XBitmap empty;
    EXPECT_FALSE(empty.Fill(0x123));
}

// The rectangle from left -2 to 2 and top 1 to 9 is clipped to columns 0 and 1 of rows 1 and 2,
// and 0xFF0000FF lands as the memory word 0xFFFF0000. A rectangle starting at the right edge, or
// with right below left, covers nothing and returns false.
TEST(BitmapPixels, FillRectClipsToTheBitmap)
{
    XBitmap b;
    MakeBitmap(b, 4, 3, 32);
    EXPECT_TRUE(b.FillRect(RECT{-2, 1, 2, 9}, 0xFF0000FF));
    EXPECT_TRUE(PixelsEqual(b, {0, 0, 0, 0,
                                0xFFFF0000, 0xFFFF0000, 0, 0,
                                0xFFFF0000, 0xFFFF0000, 0, 0}, L"fillrect"));
    EXPECT_FALSE(b.FillRect(RECT{4, 0, 8, 3}, 0xFFFFFFFF));
    EXPECT_FALSE(b.FillRect(RECT{2, 2, 1, 3}, 0xFFFFFFFF));

    XBitmap b24;
    MakeBitmap(b24, 2, 1, 24);
    // At 24 bits only the colour bytes are written: 0xFF010203 becomes the memory value 0x030201
    // and the neighbour stays zero.
    EXPECT_TRUE(b24.FillRect(RECT{1, 0, 2, 1}, 0xFF010203));
    EXPECT_EQ(PixelAt(b24, 1, 0), 0x030201u);
    EXPECT_EQ(PixelAt(b24, 0, 0), 0u);
}

// SetPixel stores in the same order as Fill, so 0x7F123456 becomes the memory word 0x7F563412, and
// GetPixel reverses it. Reads outside the bitmap give 0xFFFFFFFF at 32 bits but 0 at 24 bits,
// writes outside fail, and a 64-bit bitmap refuses SetPixel.
TEST(BitmapPixels, SetAndGetPixel)
{
    XBitmap b;
    MakeBitmap(b, 2, 2, 32);
    EXPECT_TRUE(b.SetPixel(1, 0, 0x7F123456));
    EXPECT_EQ(PixelAt(b, 1, 0), 0x7F563412u);
    EXPECT_EQ(b.GetPixel(1, 0), 0x7F123456u);
    EXPECT_EQ(b.GetPixel(2, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.GetPixel(0, -1), 0xFFFFFFFFu);
    EXPECT_FALSE(b.SetPixel(-1, 0, 1));
    EXPECT_FALSE(b.SetPixel(0, 2, 1));

    XBitmap b24;
    MakeBitmap(b24, 2, 2, 24);
    EXPECT_TRUE(b24.SetPixel(0, 1, 0xFF123456));
    EXPECT_EQ(PixelAt(b24, 0, 1), 0x563412u);
    EXPECT_EQ(b24.GetPixel(0, 1), 0u);   // only 32-bit pixels are read
    EXPECT_EQ(b24.GetPixel(5, 5), 0u);

    XBitmap b64;
    MakeBitmap(b64, 2, 2, 64);
    EXPECT_FALSE(b64.SetPixel(0, 0, 1));
}

// GetDC returns the same handle and adds a use each time. ReleaseDC drops a use and frees the
// handle only when the count reaches zero, and a release at zero keeps the count at zero. DeleteDC
// drops the handle at once, whatever the count.
TEST(BitmapDC, UsesAreCounted)
{
    XBitmap b;
    ASSERT_TRUE(b.Create(4, 4, 32));
    HDC first = b.GetDC();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(b.GetDC(), first);
    EXPECT_EQ(b.dcUseCount, 2);
    b.ReleaseDC();
    EXPECT_EQ(b.hdc, first);
    b.ReleaseDC();
    EXPECT_EQ(b.hdc, nullptr);
    EXPECT_EQ(b.dcUseCount, 0);
    b.ReleaseDC();
    EXPECT_EQ(b.dcUseCount, 0);
    ASSERT_NE(b.GetDC(), nullptr);
    ASSERT_NE(b.GetDC(), nullptr);
    b.DeleteDC();
    EXPECT_EQ(b.hdc, nullptr);
    EXPECT_EQ(b.dcUseCount, 0);
}

// GDI writes 32-bit pixels as blue, green, red bytes, so RGB(10, 20, 30) reads back as 0x0A141E in
// the low 24 bits. GdiFlush makes batched GDI drawing reach memory before it is read, and pixels
// outside the rectangle stay zero.
TEST(BitmapDC, GdiDrawsIntoTheBitmap)
{
    XBitmap b;
    ASSERT_TRUE(b.Create(4, 4, 32));
    HDC dc = b.GetDC();
    ASSERT_NE(dc, nullptr);
    RECT r{1, 1, 3, 3};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    ::FillRect(dc, &r, brush);
    DeleteObject(brush);
    GdiFlush();
    EXPECT_EQ(PixelAt(b, 1, 1) & 0xFFFFFF, 0x0A141Eu);
    EXPECT_EQ(PixelAt(b, 0, 0), 0u);
    b.ReleaseDC();
}

// In a bottom-up DIB section, memory row 0 is GDI's last row, y = 2 for 3 rows. The memory word
// 0xFF0000FF has blue in its low byte, so GDI reads RGB(0, 0, 255) there and black at y = 0.
TEST(BitmapDC, BottomUpRowZeroIsTheBottomForGdi)
{
    XBitmap b;
    ASSERT_TRUE(b.CreateEx(2, 3, 32, Request(XBITMAP_ALLOC_DIB_BOTTOMUP)));
    PutPixel(b, 0, 0, 0xFF0000FF);   // row 0 in memory
    HDC dc = b.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(::GetPixel(dc, 0, 2), RGB(0, 0, 255));
    EXPECT_EQ(::GetPixel(dc, 0, 0), RGB(0, 0, 0));
    b.ReleaseDC();
}

// GetDC on a heap bitmap moves the pixels into a new DIB section. It switches allocKind to DIB,
// clears the allocator and releases the old block once through the framework callback, with every
// pixel kept.
TEST(BitmapDC, HeapMemoryMovesIntoADibSection)
{
    FrameworkHeapCounter counter;
    XBitmap b;
    MakeBitmap(b, 3, 2, 24, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112},
               XBITMAP_ALLOC_HEAP_ZERO);
    ASSERT_NE(b.GetDC(), nullptr);
    EXPECT_EQ(b.allocKind, XBITMAP_ALLOC_DIB);
    EXPECT_NE(b.hbitmap, nullptr);
    EXPECT_EQ(b.allocator, nullptr);
    EXPECT_EQ(FrameworkHeapCounter::frees, 1);
    EXPECT_TRUE(PixelsEqual(b, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112},
                            L"getdc-move"));
    b.ReleaseDC();
}

// Caller memory is copied into the DIB section and not written afterwards: clearing pixel (0, 0)
// in the bitmap leaves memory[0] as it was, and the copy still holds the last value 0xFF000004.
TEST(BitmapDC, CallerMemoryIsCopiedAndLeftAlone)
{
    uint32_t memory[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_EXTERNAL);
    request.externalPixels = memory;
    XBitmap b;
    ASSERT_TRUE(b.CreateEx(2, 2, 32, request));
    ASSERT_NE(b.GetDC(), nullptr);
    EXPECT_EQ(b.allocKind, XBITMAP_ALLOC_DIB);
    EXPECT_NE(b.pixels, reinterpret_cast<uint8_t*>(memory));
    PutPixel(b, 0, 0, 0);
    EXPECT_EQ(memory[0], 0xFF000001u);
    EXPECT_EQ(PixelAt(b, 1, 1), 0xFF000004u);
    b.ReleaseDC();
}

// At 64 bits GetDC gives no handle, keeps the same pixel memory and does not count a use.
TEST(BitmapDC, HighDepthHasNoDC)
{
    XBitmap b;
    MakeBitmap(b, 2, 2, 64);
    uint8_t* before = b.pixels;
    EXPECT_EQ(b.GetDC(), nullptr);
    EXPECT_EQ(b.pixels, before);
    EXPECT_EQ(b.dcUseCount, 0);
}

// Both DIB kinds convert into XBITMAP_ALLOC_DIB, even from the bottom-up kind, with a live handle.
// Each 24-bit pixel gains alpha 255, so unwritten pixels become 0xFF000000.
TEST(BitmapConvert, DibSectionGetsAlpha255)
{
    for (int kind : {XBITMAP_ALLOC_DIB, XBITMAP_ALLOC_DIB_BOTTOMUP}) {
        XBitmap b;
        ASSERT_TRUE(b.CreateEx(3, 2, 24, Request(kind)));
        PutPixel(b, 0, 0, 0x112233);
        PutPixel(b, 2, 1, 0x445566);
        ASSERT_TRUE(XBitmap::ConvertTo32Bit(&b));
        EXPECT_EQ(b.bitsPerPixel, 32);
        EXPECT_EQ(b.allocKind, XBITMAP_ALLOC_DIB);
        EXPECT_NE(b.hbitmap, nullptr);
        EXPECT_TRUE(PixelsEqual(b, {0xFF112233, 0xFF000000, 0xFF000000,
                                    0xFF000000, 0xFF000000, 0xFF445566}, L"convert-dib"));
    }
}

// One pixel at 24 bits has a stride of 4, so the caller's 8 bytes hold two rows. The conversion
// writes into new heap memory with stride 4 and no padding, drops the external pointer and leaves
// the caller's bytes unchanged; bytes 1, 2, 3 become the memory word 0xFF030201.
TEST(BitmapConvert, CallerMemoryBecomesHeapAndStaysUntouched)
{
    uint8_t memory[8] = {1, 2, 3, 0, 4, 5, 6, 0};   // 1 x 2 pixels, stride 4
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_EXTERNAL);
    request.externalPixels = memory;
    XBitmap b;
    ASSERT_TRUE(b.CreateEx(1, 2, 24, request));
    ASSERT_TRUE(XBitmap::ConvertTo32Bit(&b));
    EXPECT_EQ(b.allocKind, XBITMAP_ALLOC_HEAP);
    EXPECT_EQ(b.externalPixels, nullptr);
    EXPECT_EQ(b.stride, 4);
    EXPECT_EQ(b.rowPadding, 0);
    EXPECT_TRUE(PixelsEqual(b, {0xFF030201, 0xFF060504}, L"convert-external"));
    const uint8_t original[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(memcmp(memory, original, 8), 0);
}

// A 32-bit bitmap converts as a success that keeps the same memory. 64 bits fail with
// UNSUPPORTED_BPP, and an empty bitmap or a null pointer fails too.
TEST(BitmapConvert, OtherDepths)
{
    XBitmap b32;
    MakeBitmap(b32, 2, 2, 32, {0x01020304});
    uint8_t* pixels = b32.pixels;
    EXPECT_TRUE(XBitmap::ConvertTo32Bit(&b32));
    EXPECT_EQ(b32.pixels, pixels);
    XBitmap b64;
    MakeBitmap(b64, 2, 2, 64);
    EXPECT_FALSE(XBitmap::ConvertTo32Bit(&b64));
    EXPECT_EQ(b64.errorCode, XBMP_ERR_UNSUPPORTED_BPP);
    XBitmap empty;
    EXPECT_FALSE(XBitmap::ConvertTo32Bit(&empty));
    EXPECT_FALSE(XBitmap::ConvertTo32Bit(nullptr));
}

// The converted block of a heap bitmap passes 32 bits: its size must reach the allocator whole,
// and a refusal must leave the 24-bit picture as it was.
TEST(BitmapConvert, LargeConvertedSizeIsComputedIn64Bits)
{
    // The 24-bit bitmap's own block is reserved address space only: nothing reads it here.
    class ReservingAlloc : public IXBitmapAlloc {
    public:
        // The first request, the 24-bit block, only reserves address space; every later request,
        // the converted block included, is refused.
        void* Alloc(uint64_t size) override
        {
            sizes.push_back(size);
            if (sizes.size() > 1)
                return nullptr;
            return VirtualAlloc(nullptr, size_t(size), MEM_RESERVE, PAGE_NOACCESS);
        }
        void Free(void* block) override { VirtualFree(block, 0, MEM_RELEASE); }
        bool Flush(void*) override { return true; }
        std::vector<uint64_t> sizes;
    } alloc;
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_CUSTOM);
    request.allocator = &alloc;
    XBitmap b;
    // 40000 pixels at 24 bits give a stride of 120000, so the first request is 40001 x 120000 =
    // 4,800,120,000 bytes.
    ASSERT_TRUE(b.CreateEx(40000, 40000, 24, request));
    uint8_t* pixels = b.pixels;
    EXPECT_FALSE(XBitmap::ConvertTo32Bit(&b));
    ASSERT_EQ(alloc.sizes.size(), 2u);
    // The converted block is 40000 x 40000 x 4 = 6,400,000,000 bytes, with no spare row, and must
    // arrive whole.
    EXPECT_EQ(alloc.sizes[1], 40000ull * 40000ull * 4ull);
    // The refusal leaves the depth and the pixel pointer as they were.
    EXPECT_EQ(b.bitsPerPixel, 24);
    EXPECT_EQ(b.pixels, pixels);
}

// Converting a DIB section whose 32-bit form cannot be made must keep the picture.
TEST(BitmapConvert, FailedDibConversionKeepsTheImage)
{
    // 30000 x 40000 at 24 bits is 3.6 GB (a valid DIB size); at 32 bits 4.8 GB is not.
    XBitmap b;
    // Skips rather than fails when the system cannot provide a 3.6 GB DIB section.
    if (!b.Create(30000, 40000, 24))
        GTEST_SKIP() << "no address space for a 3.6 GB DIB section here";
    HBITMAP handle = b.hbitmap;
    PutPixel(b, 0, 0, 0x123456);
    PutPixel(b, 29999, 0, 0x654321);
    // At 32 bits each row is 120000 bytes, 4,800,000,000 in all, which is beyond the 32-bit image
    // size of a DIB header, hence TOO_LARGE. The handle, the depth and both marked pixels must
    // survive.
    EXPECT_FALSE(XBitmap::ConvertTo32Bit(&b));
    EXPECT_EQ(b.errorCode, XBMP_ERR_TOO_LARGE);
    EXPECT_EQ(b.hbitmap, handle);
    EXPECT_EQ(b.bitsPerPixel, 24);
    EXPECT_EQ(PixelAt(b, 0, 0), 0x123456u);
    EXPECT_EQ(PixelAt(b, 29999, 0), 0x654321u);
    BITMAP info{};
    EXPECT_EQ(GetObjectW(handle, sizeof info, &info), int(sizeof info));   // still a live bitmap
}

// Assigning a bitmap that uses caller memory gives the copy its own heap block with the same
// pixels.
TEST(BitmapAssign, CallerMemoryIsCopiedToTheHeap)
{
    uint32_t memory[2] = {0x80010203, 0xFF040506};
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_EXTERNAL);
    request.externalPixels = memory;
    XBitmap source;
    ASSERT_TRUE(source.CreateEx(2, 1, 32, request));
    XBitmap copy;
    copy.Assign(&source);
    EXPECT_EQ(copy.allocKind, XBITMAP_ALLOC_HEAP);
    EXPECT_NE(copy.pixels, reinterpret_cast<uint8_t*>(memory));
    EXPECT_TRUE(PixelsEqual(copy, {0x80010203, 0xFF040506}, L"assign-external"));
}

// When geometry and depth match, Assign copies into b's existing memory and returns b.
TEST(BitmapAssign, MatchingBitmapKeepsItsMemory)
{
    XBitmap a, b;
    ASSERT_TRUE(a.Create(3, 3, 32));
    ASSERT_TRUE(b.Create(3, 3, 32));
    a.Fill(0xFF445566);
    uint8_t* memory = b.pixels;
    EXPECT_EQ(b.Assign(&a), &b);
    EXPECT_EQ(b.pixels, memory);
    EXPECT_EQ(b.GetPixel(2, 2), 0xFF445566u);

    XBitmap c;   // another size: new memory of the same kind
    ASSERT_TRUE(c.Create(2, 2, 24));
    c.Assign(&a);
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.bitsPerPixel, 32);
    EXPECT_EQ(c.GetPixel(1, 1), 0xFF445566u);
}

// Assigning a bitmap to itself keeps its pixels; an empty source or a null pointer empties the
// target.
TEST(BitmapAssign, EmptyOtherEmptiesAndSelfIsKept)
{
    XBitmap a;
    ASSERT_TRUE(a.Create(2, 2, 32));
    a.Fill(0x01020304);
    a.Assign(&a);
    EXPECT_EQ(a.GetPixel(0, 0), 0x01020304u);
    XBitmap empty;
    a.Assign(&empty);
    EXPECT_TRUE(a.IsEmpty());
    ASSERT_TRUE(a.Create(2, 2, 32));
    a.Assign(nullptr);
    EXPECT_TRUE(a.IsEmpty());
}

// Copying a mapped bitmap gives the copy a separate MMF allocator rather than the source's.
TEST(BitmapAssign, MappedCopyGetsItsOwnAllocator)
{
    XBitmap a;
    MakeBitmap(a, 2, 2, 32, {1, 2, 3, 4}, XBITMAP_ALLOC_MMF);
    XBitmap b;
    b.Assign(&a);
    EXPECT_EQ(b.allocKind, XBITMAP_ALLOC_MMF);
    EXPECT_NE(b.allocator, a.allocator);
    EXPECT_TRUE(PixelsEqual(b, {1, 2, 3, 4}, L"assign-mmf"));
}

// Once the recording allocator refuses, Assign reports the failed copy by throwing XException and
// leaves b empty.
TEST(BitmapAssign, FailureThrows)
{
    RecordingAlloc custom;
    XBitmapAllocInfo request = Request(XBITMAP_ALLOC_CUSTOM);
    request.allocator = &custom;
    XBitmap a;
    ASSERT_TRUE(a.CreateEx(2, 2, 32, request));
    custom.refuse = true;
    XBitmap b;
    EXPECT_THROW(b.Assign(&a), XException);
    EXPECT_TRUE(b.IsEmpty());
}

// Copying succeeds between bitmaps of the same size, a bitmap onto itself included; a different
// height or an empty target fails.
TEST(BitmapCopy, CopyBitmapPixelsNeedsEqualGeometry)
{
    XBitmap a, b, c;
    MakeBitmap(a, 2, 2, 32, {1, 2, 3, 4});
    MakeBitmap(b, 2, 2, 32);
    MakeBitmap(c, 2, 3, 32);
    EXPECT_TRUE(CopyBitmapPixels(&b, &a));
    EXPECT_TRUE(PixelsEqual(b, {1, 2, 3, 4}, L"copy"));
    EXPECT_FALSE(CopyBitmapPixels(&c, &a));
    EXPECT_TRUE(CopyBitmapPixels(&a, &a));
    XBitmap empty;
    EXPECT_FALSE(CopyBitmapPixels(&empty, &a));
}

// With 3 bytes per pixel nothing is written and false is returned. With width 1, height 2, stride
// 8 and 4 bytes per pixel, only the first pixel of each row gets alpha 255, at bytes 3 and 11.
TEST(BitmapRaw, SetAlphaOpaqueOnlyForFourBytesPerPixel)
{
    uint8_t pixels[16] = {};
    EXPECT_FALSE(SetAlphaOpaque(2, 2, pixels, 8, 3));
    for (uint8_t p : pixels)
        EXPECT_EQ(p, 0);
    EXPECT_TRUE(SetAlphaOpaque(1, 2, pixels, 8, 4));   // one pixel of each 2-pixel row
    const uint8_t want[16] = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(pixels, want, 16), 0);
}

// The buffer holds a copy of the 7 bytes, without the terminating zero; a null pointer with size 0
// still gives a buffer, of size 0.
TEST(BitmapRaw, MakeSharedXBufferCopies)
{
    const char text[] = "profile";
    auto buffer = MakeSharedXBuffer(text, 7);
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->size, 7);
    EXPECT_EQ(memcmp(buffer->data, text, 7), 0);
    auto empty = MakeSharedXBuffer(nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 0);
}
