/*
 * Sizes skin images for a DPI, rescales them into a destination bitmap, and builds a window region
 * from their transparent pixels. GetDpiScaledImageSize gives the target size. ScaleForDpi either
 * renders a vector source again at that size or creates the destination and draws the pixels by
 * one of several scaling paths. CreateRegionFromAlpha collects runs of alpha-0 pixels as one-row
 * rectangles, in batches, and ORs each batch into a single region.
 */
#include "skin/skinbitmap.h"

#include <climits>
#include <vector>

#include "image/scale.h"
#include "skin/attrparse.h"
#include "skin/imageload.h"

// Releases only this bitmap's share of the SVG bytes; bitmaps that ScaleForDpi produced from it
// hold the same shared pointer.
XSkinBitmap::~XSkinBitmap() { vectorSource.reset(); }

std::shared_ptr<XBitmap> XSkinBitmap::MakeShared() {
    std::shared_ptr<XSkinBitmap> bitmap = std::make_shared<XSkinBitmap>();
    // The aliasing constructor shares the XSkinBitmap's control block, so the returned XBitmap
    // pointer keeps the whole object alive and FromBitmap can cast it back.
    return std::shared_ptr<XBitmap>(bitmap, bitmap.get());
}

namespace {

// Saturates the 64-bit products of GetDpiScaledImageSize so a huge size times a DPI cannot wrap
// around.
int ClampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

}  // namespace

SIZE GetDpiScaledImageSize(int width, int height, int frames, int dpi) {
    const int effective = EffectiveDpi(dpi);
    // Scales in 64 bits and truncates: width 30 at 120 DPI gives 3600 / 96 = 37.
    int w = ClampToInt(int64_t(width) * effective / 96);
    int h = ClampToInt(int64_t(height) * effective / 96);
    switch (frames) {
    case XSKIN_FRAMES_STATES4:
        // Rounds down to whole frames only when the original holds whole frames: width 100 at 120
        // DPI gives 125, cut to 124, four frames of 31.
        if (width % 4 == 0) w -= w % 4;
        break;
    case XSKIN_FRAMES_GRID3X3:
        // The grid is rounded only when both sides divide by 3; otherwise neither side is rounded.
        if (width % 3 == 0 && height % 3 == 0) {
            w -= w % 3;
            h -= h % 3;
        }
        break;
    case XSKIN_FRAMES_HORZ3:
        if (width % 3 == 0) w -= w % 3;
        break;
    case XSKIN_FRAMES_VERT3:
        if (height % 3 == 0) h -= h % 3;
        break;
    default:
        break;
    }
    return SIZE{w, h};
}

bool XSkinBitmap::ScaleForDpi(XSkinBitmap& destination, int frames, int dpi) const {
    const SIZE size = GetDpiScaledImageSize(width, height, frames, dpi);
    // The destination shares the same SVG bytes, so it can be rendered again at yet another size.
    if (isVector && vectorSource) {
        if (!DecodeVectorImage(*vectorSource, &destination, size.cx, size.cy)) return false;
        destination.isVector = true;
        destination.vectorSource = vectorSource;
        return true;
    }
    // The destination takes this bitmap's depth.
    if (!destination.Create(size.cx, size.cy, bitsPerPixel)) return false;

    // At exactly XSKIN_DOUBLE_DPI the whole image goes through DrawBitmapScaled, whatever its
    // frames.
    if (dpi == XSKIN_DOUBLE_DPI) {
        DrawBitmapScaled(this, &destination);
        return true;
    }
    // Each target quarter is scaled from its own source quarter: with source 100 and target 124,
    // frames of 25 pixels become frames of 31.
    if (frames == XSKIN_FRAMES_STATES4) {
        const int sourceFrame = width / 4;
        const int targetFrame = size.cx / 4;
        for (int i = 0; i < 4; ++i)
            ScaleBitmapFrame(this, &destination, i * targetFrame, targetFrame, size.cy,
                             i * sourceFrame, sourceFrame, height);
        return true;
    }
    // Draws only when the depths match and the source is at least 2 x 2. Otherwise the created
    // destination is left undrawn, and the call still returns true.
    if (bitsPerPixel == destination.bitsPerPixel && width >= 2 && height >= 2 &&
        destination.width >= 1 && destination.height >= 1) {
        if (width == destination.width && height == destination.height)
            XBitmap::Draw(this, &destination, 0, 0, 0, 0, -1, -1, false);
        else
            ScaleBitmapRect(this, &destination, 0, 0, destination.width, destination.height, 0, 0,
                            width, height);
    }
    return true;
}

HRGN CreateRegionFromAlpha(const XBitmap& bitmap) {
    // A bitmap that is not 32-bit, or has no pixels, gives null.
    if (bitmap.bitsPerPixel != 32 || !bitmap.pixels) return nullptr;
    HRGN result = CreateRectRgn(0, 0, 0, 0);
    if (!result) return nullptr;

    std::vector<RECT> pending;
    // A row adds at most about width / 2 runs, so a batch below the block size plus one row fits
    // without reallocating.
    pending.reserve(XSKIN_REGION_BLOCK + size_t(bitmap.width));
    // Builds an RGNDATA header followed by the pending rectangles and ORs that region into result.
    // A batch that ExtCreateRegion rejects is dropped, and scanning goes on. Only a failed
    // CombineRgn returns false.
    auto flush = [&]() -> bool {
        if (pending.empty()) return true;
        const size_t bytes = sizeof(RGNDATAHEADER) + pending.size() * sizeof(RECT);
        std::vector<uint8_t> block(bytes + 2 * sizeof(RECT));
        auto* data = reinterpret_cast<RGNDATA*>(block.data());
        data->rdh.dwSize = sizeof(RGNDATAHEADER);
        data->rdh.iType = RDH_RECTANGLES;
        data->rdh.nCount = DWORD(pending.size());
        data->rdh.nRgnSize = DWORD((pending.size() + 2) * sizeof(RECT));
        data->rdh.rcBound = RECT{0, 0, bitmap.width, bitmap.height};
        memcpy(data->Buffer, pending.data(), pending.size() * sizeof(RECT));
        pending.clear();
        HRGN part = ExtCreateRegion(nullptr, DWORD(bytes), data);
        if (!part) return true;
        const int combined = CombineRgn(result, result, part, RGN_OR);
        DeleteObject(part);
        return combined != ERROR;
    };

    // Each maximal run of alpha-0 pixels in row y becomes one rectangle. Alphas 0,0,255,0 in a row
    // 4 wide give {0,y,2,y+1} and {3,y,4,y+1}. A height of 0 skips the loop and returns the empty
    // region.
    for (int y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.pixels + int64_t(y) * bitmap.stride;
        int x = 0;
        while (x < bitmap.width) {
            if (row[int64_t(x) * 4 + 3] != 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < bitmap.width && row[int64_t(x) * 4 + 3] == 0) ++x;
            pending.push_back(RECT{start, y, x, y + 1});
        }
        // Flushes only after a whole row, once the batch reaches the block size or the last row is
        // done.
        if (pending.size() >= XSKIN_REGION_BLOCK || y == bitmap.height - 1) {
            if (!flush()) {
                DeleteObject(result);
                return nullptr;
            }
        }
    }
    return result;
}
