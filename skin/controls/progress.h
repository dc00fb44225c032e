// XProgress: the control of the tag "Progress". It draws its back image over the whole control
// and reveals its front image in proportion to Pos between Min and Max: from the left edge as a
// bar, or as a clockwise wedge from twelve o'clock in the circular style. The values come from
// the element and do not change afterwards. The reduced build has no Style: always bars.
// UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "image/bitmap.h"
#include "skin/control.h"

enum XProgressStyle : int {
    XPROGRESS_BAR = 0,
    XPROGRESS_CIRCULAR = 1,
};
// The circular wedge's radius reaches this many pixels past the control's half diagonal, so
// that a nearly full wedge covers the corners.
constexpr int XPROGRESS_RADIUS_EXTRA = 2;

class XProgress : public AControlBase {
public:
    explicit XProgress(XSkinSettings* settings);
    ~XProgress() override;

    // The base's SetRect; the content is drawn again when the shown control changed to another
    // non-empty size.
    int SetRect(const RECT& rect) override;
    // Reads the common attributes, BackImage, FrontImage, ImageType, Style, Min, Max and Pos,
    // and gives an unset layout width or height the larger image size. False after recording
    // the error: 0x0BADB302 for an image that cannot be loaded, 0x0BADB303 for ImageType or
    // Style.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The base's Reset; images released; style, min, max and pos 0.
    void Reset() override;
    // The back image, then the front image's share: a bar of columns from the left, or the
    // wedge. Always 1.
    int DrawContent(bool force) override;

    // Columns of the front image a bar of width shows: 0 when max = min, else
    // width * (pos - min) / (max - min) truncated and limited to 0..width.
    static int BarWidth(int width, int64_t min, int64_t max, int64_t pos);

    std::shared_ptr<XBitmap> backImage;
    std::shared_ptr<XBitmap> frontImage;
    XBitmap work;                          // the front image laid out at the control's size
    int32_t imageType = 0;                 // XImageAlign of both images
    int32_t style = XPROGRESS_BAR;
    int64_t min = 0;
    int64_t max = 0;
    int64_t pos = 0;

private:
    // Loads one image of attribute (scaled with the DPI always); false after recording
    // 0x0BADB302. An absent attribute leaves image empty and gives true.
    bool LoadImageAttr(const XXmlElement* element, const wchar_t* attribute,
                       std::shared_ptr<XBitmap>& image);
#if !TOVIK_REDUCED
    // Copies work through the clockwise wedge of share fraction (0 < fraction < 1).
    void DrawWedge(int width, int height, double fraction);
#endif
};
