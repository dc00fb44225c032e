// XSkinBitmap: a cached, shared skin image. It is an XBitmap that may also keep the SVG document
// it was rendered from, so that it can be rendered again at another size; and the functions
// that size skin images for a DPI and turn transparent pixels into a window region.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/bitmap.h"

// How the frames of a skin image are laid out; decides how a DPI-scaled size is rounded and
// takes part in the image cache key.
enum XSkinFrames : int {
    XSKIN_FRAMES_NONE = 0,      // one picture
    XSKIN_FRAMES_STATES4 = 1,   // four equal state frames side by side
    XSKIN_FRAMES_GRID3X3 = 2,   // nine parts, a 3 x 3 grid
    XSKIN_FRAMES_HORZ3 = 3,     // three parts side by side
    XSKIN_FRAMES_VERT3 = 4,     // three parts stacked
};

// The exact doubling DPI: images are enlarged as one picture there, whatever their frames.
constexpr int XSKIN_DOUBLE_DPI = 192;
// The most rectangles CreateRegionFromAlpha hands to the system in one block.
constexpr size_t XSKIN_REGION_BLOCK = 1000;

class XSkinBitmap : public XBitmap {
public:
    XSkinBitmap() = default;
    ~XSkinBitmap() override;

    // A new empty skin bitmap in one allocation with its control block, as a pointer to its
    // XBitmap part that owns the whole object.
    static std::shared_ptr<XBitmap> MakeShared();
    // The XSkinBitmap behind a pointer that MakeShared returned.
    static XSkinBitmap* FromBitmap(XBitmap* bitmap) { return static_cast<XSkinBitmap*>(bitmap); }

    // Fills destination with this image scaled from 96 DPI to dpi for its frame layout: a
    // vector image is rendered again at the new size; at XSKIN_DOUBLE_DPI the whole image is
    // enlarged; four-state images are scaled frame by frame; others as one picture. False when
    // the destination cannot be created or the vector image cannot be rendered (the
    // destination's error pair tells why); true otherwise, also when there was nothing to draw.
    bool ScaleForDpi(XSkinBitmap& destination, int frames, int dpi) const;

    bool isVector = false;
    std::shared_ptr<std::vector<uint8_t>> vectorSource;   // the whole SVG file, or empty
};

// The size of a width x height image at dpi, rounded down to whole frames where the original
// holds whole frames.
SIZE GetDpiScaledImageSize(int width, int height, int frames, int dpi);
// The region of the fully transparent (alpha 0) pixels of a 32-bit bitmap, owned by the
// caller; an empty region when there are none; null for other depths or on failure.
HRGN CreateRegionFromAlpha(const XBitmap& bitmap);
