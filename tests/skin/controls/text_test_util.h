// Helpers of the skin text tests: the faces the tests draw with, pixel scans of bitmaps and
// PNG dumps of failed pictures.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "image/bitmap.h"

// A proportional face that both GDI and DirectWrite draw under Wine (a fontconfig font).
constexpr const wchar_t* kTestFace = L"DejaVu Sans";
// A fixed-width face: every character has the same advance.
constexpr const wchar_t* kMonoFace = L"DejaVu Sans Mono";

// The bounding box of the pixels of a 32-bit bitmap whose colour (alpha ignored) differs from
// background; an empty rectangle (all 0) when there is none. With opaqueOnly, pixels of alpha 0
// do not count (Wine's Direct2D DC render target leaves its bound rectangle transparent black
// where it drew nothing).
RECT InkBox(const XBitmap& bitmap, uint32_t background, bool opaqueOnly = false);
// The same restricted to the pixels whose colour differs from background inside area.
int CountInk(const XBitmap& bitmap, uint32_t background, const RECT& area);
// The bitmap's pixels as a PNG in the test artifacts folder; returns the path written.
std::wstring DumpBitmap(const XBitmap& bitmap, const wchar_t* name);
// A 32-bit DIB-section bitmap filled with colour (0xAABBGGRR).
bool MakeFilledBitmap(XBitmap& bitmap, int width, int height, uint32_t colour);

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const SIZE& s, std::ostream* os) { *os << "(" << s.cx << " x " << s.cy << ")"; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
