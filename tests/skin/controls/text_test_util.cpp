/*
 * Scans 32-bit test bitmaps for ink, meaning pixels whose colour without alpha differs from a
 * background, and reports it as a bounding box or as a count inside a rectangle; it also dumps
 * bitmaps as PNG and creates filled ones. Each reader first calls GdiFlush so drawing that GDI has
 * batched is in the bitmap's memory before pixels are read or written out.
 */
#include "tests/skin/controls/text_test_util.h"

#include "tests/support/png_dump.h"

RECT InkBox(const XBitmap& bitmap, uint32_t background, bool opaqueOnly) {
    RECT box{0, 0, 0, 0};
    bool any = false;
    GdiFlush();
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            const uint32_t pixel = bitmap.GetPixel(x, y);
            // Only the low 24 bits are compared, so a pixel that differs from the background in
            // alpha alone is not ink.
            if ((pixel & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            if (opaqueOnly && (pixel >> 24) == 0) continue;
            // The first ink pixel seeds a one-pixel box, and later pixels only widen it; right and
            // bottom are exclusive, so a lone ink pixel at (3, 5) gives {3, 5, 4, 6}.
            if (!any) {
                box = RECT{x, y, x + 1, y + 1};
                any = true;
            } else {
                if (x < box.left) box.left = x;
                if (x + 1 > box.right) box.right = x + 1;
                if (y < box.top) box.top = y;
                if (y + 1 > box.bottom) box.bottom = y + 1;
            }
        }
    }
    return box;
}

int CountInk(const XBitmap& bitmap, uint32_t background, const RECT& area) {
    GdiFlush();
    int count = 0;
    // Coordinates of area outside the bitmap are skipped pixel by pixel, so an area larger than
    // the bitmap counts only its overlap.
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (x >= 0 && y >= 0 && x < bitmap.width && y < bitmap.height &&
                (bitmap.GetPixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF))
                ++count;
    return count;
}

std::wstring DumpBitmap(const XBitmap& bitmap, const wchar_t* name) {
    GdiFlush();
    const std::wstring path = TestArtifactPath(name);
    WritePng(path, bitmap.pixels, bitmap.width, bitmap.height, bitmap.stride, bitmap.bitsPerPixel);
    return path;
}

bool MakeFilledBitmap(XBitmap& bitmap, int width, int height, uint32_t colour) {
    if (!bitmap.Create(width, height, 32)) return false;
    if (colour) bitmap.Fill(colour);
    return true;
}
