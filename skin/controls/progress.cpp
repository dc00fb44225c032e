/*
 * Draws a progress indicator from two images. LoadAttributes reads the back and front images,
 * their shared alignment type, the style and the Min, Max and Pos values from the element.
 * DrawContent clears the control bitmap and lays the back image over it. It then lays the front
 * image out into the work bitmap at the same size and copies part of work onto the bitmap. That
 * part is either a run of columns from the left edge, sized by BarWidth, or a clockwise wedge
 * clipped by DrawWedge.
 */
#include "skin/controls/progress.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/xml.h"
#include "image/draw.h"
#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/idtable.h"
#include "skin/imageload.h"

namespace {

// The index of a name here is the value stored in imageType; "tile", for example, gives 2.
const wchar_t* const kImageTypeNames[] = {
    L"default", L"center", L"tile", L"stretch", L"frame", L"hframe",
    L"vframe", L"fillframe", L"left_center", L"follow", L"cover",
};

// A full turn, in degrees; the wedge starts at twelve o'clock.
constexpr float kFullTurn = 360.0f;
// AngleArc measures angles counterclockwise from the positive x axis, so 90 degrees points
// straight up.
constexpr float kTwelveOClock = 90.0f;

}  // namespace

// Only the base's Reset runs here; the progress fields already start at their defaults from the
// member initialisers.
XProgress::XProgress(XSkinSettings* skinSettings) : AControlBase(skinSettings) {
    AControlBase::Reset();
}

// The two bitmaps are destroyed first; Reset then releases the images and clears the values, and
// work goes last.
XProgress::~XProgress() {
    bitmap.Destroy();
    layer.Destroy();
    XProgress::Reset();
    work.Destroy();
}

void XProgress::Reset() {
    AControlBase::Reset();
    backImage.reset();
    frontImage.reset();
    style = XPROGRESS_BAR;
    min = max = pos = 0;
}

bool XProgress::LoadImageAttr(const XXmlElement* element, const wchar_t* attribute,
                              std::shared_ptr<XBitmap>& image) {
    XString value;
    if (!GetAttr(element, attribute, value)) return true;
    // Without a file manager nothing is loaded, and the check below decides the result.
    if (const std::shared_ptr<XSkinFileMan> files = GetFileMan())
        image = files->LoadImage(value, 0, XSKIN_FRAMES_NONE, 1, MakeSkinImageRequest());
    if (image) return true;
    SetError(XSKINERR_IMAGE_OPEN, L"Image", value, element ? element->line : 0,
             element ? element->column : 0);
    return false;
}

bool XProgress::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    // A progress indicator always has pixels.
    drawsNothing = false;
    // The element's position is kept for the error records below.
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    XString value;

    if (!LoadImageAttr(element, L"BackImage", backImage)) return false;
    if (!LoadImageAttr(element, L"FrontImage", frontImage)) return false;

    if (GetAttr(element, L"ImageType", value)) {
        int found = -1;
        for (int i = 0; i < int(std::size(kImageTypeNames)); ++i)
            if (value == kImageTypeNames[i]) {
                found = i;
                break;
            }
        // An unknown name records the error at the element's position and stops loading.
        if (found < 0) {
            SetError(XSKINERR_INVALID_VALUE, L"ImageType", value, row, col);
            return false;
        }
        imageType = found;
    }
#if !TOVIK_REDUCED
    if (GetAttr(element, L"Style", value)) {
        if (value == L"bar") {
            style = XPROGRESS_BAR;
        } else if (value == L"circular") {
            style = XPROGRESS_CIRCULAR;
        } else {
            SetError(XSKINERR_INVALID_VALUE, L"Style", value, row, col);
            return false;
        }
    }
#endif

    // Each dimension takes the larger of the two images: a back image of 100x10 and a front image
    // of 80x12 give 100x12. Top and bottom alignments leave the width alone, and left and right
    // alignments leave the height alone. A value the element already set is never replaced.
    const int imageWidth = std::max(backImage ? backImage->width : 0, frontImage ? frontImage->width : 0);
    const int imageHeight =
        std::max(backImage ? backImage->height : 0, frontImage ? frontImage->height : 0);
    if (alignSpec.mode != XALIGN_TOP && alignSpec.mode != XALIGN_BOTTOM &&
        alignSpec.width == XALIGN_UNSET)
        alignSpec.width = float(imageWidth);
    if (alignSpec.mode != XALIGN_LEFT && alignSpec.mode != XALIGN_RIGHT &&
        alignSpec.height == XALIGN_UNSET)
        alignSpec.height = float(imageHeight);

    // No range check is made here. A Pos outside Min..Max is limited by BarWidth, and by the
    // fraction tests in DrawContent.
    if (GetAttr(element, L"Min", value)) min = ParseIntText(value);
    if (GetAttr(element, L"Max", value)) max = ParseIntText(value);
    if (GetAttr(element, L"Pos", value)) pos = ParseIntText(value);
    return true;
}

int XProgress::SetRect(const RECT& newRect) { return SetRectRedrawing(newRect); }

// Worked example with width 200, min 0 and max 50: pos 20 gives 200*20/50 = 80 columns, pos 60
// gives 240 and is limited to 200, and a pos below min gives a negative count and so 0.
int XProgress::BarWidth(int width, int64_t minValue, int64_t maxValue, int64_t position) {
    if (maxValue == minValue || width <= 0) return 0;
    // Min, Max and Pos are 32-bit values: the product stays far inside 64 bits.
    const int64_t columns = int64_t(width) * (position - minValue) / (maxValue - minValue);
    return int(std::clamp<int64_t>(columns, 0, width));
}

int XProgress::DrawContent(bool) {
    // The bitmap is cleared first, so the front share of an earlier frame does not stay visible
    // when pos is lower.
    if (!bitmap.IsEmpty()) bitmap.Fill(0);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || bitmap.IsEmpty()) return 1;
    // Only what the bitmap holds is drawn.
    const int w = std::min(width, bitmap.width);
    const int h = std::min(height, bitmap.height);

    if (backImage) DrawBitmapAligned(imageType, backImage.get(), &bitmap, w, h, false, false);
    if (!frontImage) return 1;

    // Work is created again only when its size or depth no longer matches. If creation fails, only
    // the back image is shown.
    if (work.width != w || work.height != h || work.bitsPerPixel != 32 || work.IsEmpty()) {
        if (!work.Create(w, h, 32)) return 1;
    }
    // Work is cleared so that the front image's transparent pixels copy nothing left from an
    // earlier layout.
    work.Fill(0);
    DrawBitmapAligned(imageType, frontImage.get(), &work, w, h, false, false);

#if !TOVIK_REDUCED
    if (style == XPROGRESS_CIRCULAR) {
        if (max == min) return 1;
        // With min 0, max 200 and pos 50 the fraction is 0.25: a quarter wedge from twelve to
        // three o'clock. At 1 or more, the whole of work is copied without any clipping.
        const double fraction = double(pos - min) / double(max - min);
        if (fraction <= 0.0) return 1;
        if (fraction >= 1.0) {
            XBitmap::Draw(&work, &bitmap, 0, 0, 0, 0, w, h, false);
            return 1;
        }
        DrawWedge(w, h, fraction);
        return 1;
    }
#endif
    // The bar copies columns 0..columns-1 of work to the same position in the bitmap.
    const int columns = BarWidth(w, min, max, pos);
    if (columns > 0) XBitmap::Draw(&work, &bitmap, 0, 0, 0, 0, columns, h, false);
    return 1;
}

#if !TOVIK_REDUCED
// Builds a closed path from the centre along an arc, makes it the clip region of the bitmap's DC
// and blits work through it. For a 100x60 control the centre is (50, 30) and the radius is
// int(sqrt(2500 + 900)) + 2 = 60. The clip region is removed and GDI flushed before the DC is
// released.
void XProgress::DrawWedge(int width, int height, double fraction) {
    HDC dc = bitmap.GetDC();
    if (!dc) return;
    const int cx = width / 2, cy = height / 2;
    const DWORD radius =
        DWORD(std::sqrt(double(cx) * cx + double(cy) * cy)) + XPROGRESS_RADIUS_EXTRA;
    BeginPath(dc);
    MoveToEx(dc, cx, cy, nullptr);
    // A negative sweep runs clockwise.
    AngleArc(dc, cx, cy, radius, kTwelveOClock, -float(fraction * kFullTurn));
    CloseFigure(dc);
    EndPath(dc);
    SelectClipPath(dc, RGN_COPY);
    XBitmap::BitBltTo(&work, dc);
    SelectClipRgn(dc, nullptr);
    GdiFlush();
    bitmap.ReleaseDC();
}
#endif

// Factory for the "Progress" tag; the caller receives the new control.
AControlBase* CreateProgressControl(void*, XSkinSettings* settings) { return new XProgress(settings); }
