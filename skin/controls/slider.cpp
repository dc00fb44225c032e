/*
 * Implements the skinned single-thumb slider and the helpers the selection slider shares.
 * LoadAttributes reads image paths with their element positions and parses the fit modes. It then
 * loads the thumb (state frames), track, fill and disabled variants, so ApplyDPI can drop and
 * reload them from the same paths. DrawContent maps pos in minValue..maxValue to a thumb offset
 * along the track and draws the track, the fill up to the thumb's centre and the thumb frame in
 * its fit mode; PosFromPoint maps a cursor back to pos. Presses and drags capture the mouse and
 * post changing messages, release posts changed, and the wheel steps pos.
 */
#include "skin/controls/slider.h"

#include <algorithm>
#include <cstdlib>

#include "common/xml.h"
#include "image/draw.h"
#include "skin/attrparse.h"
#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"
#include "skin/controls/static.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/idtable.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"

namespace {

// The attributes of the disabled images.
#if TOVIK_REDUCED
constexpr const wchar_t* kDisabledTrackAttribute = L"ImageD";
constexpr const wchar_t* kDisabledFillAttribute = L"ImageFillD";
#else
constexpr const wchar_t* kDisabledTrackAttribute = L"ImageDis";
constexpr const wchar_t* kDisabledFillAttribute = L"ImageFillDis";
#endif

// A 64-bit value saturated into 32 bits.
int32_t Saturate32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// MulDiv as the Windows one answers it: -1 when the quotient does not fit in 32 bits.
int32_t MulDiv32(int64_t a, int64_t b, int64_t c) {
    const int64_t q = SliderMulDiv(a, b, c);
    // A failure of SliderMulDiv also comes back as -1, so -1 covers both a zero divisor and any
    // quotient outside int32.
    return q < INT32_MIN || q > INT32_MAX ? -1 : int32_t(q);
}

}  // namespace

int64_t SliderMulDiv(int64_t a, int64_t b, int64_t c) {
    // A zero divisor answers -1, as does a quotient beyond INT64_MAX.
    if (c == 0) return -1;
    // The product of two int64 values always fits in 128 bits, so nothing is lost before the
    // division.
    const __int128 product = __int128(a) * b;
    const bool negative = (product < 0) != (c < 0);
    // Magnitudes are formed as unsigned 128-bit values, so negating even the most negative divisor
    // stays defined.
    const unsigned __int128 n = product < 0 ? -(unsigned __int128)product : (unsigned __int128)product;
    const unsigned __int128 d = c < 0 ? -(unsigned __int128)(__int128)c : (unsigned __int128)c;
    // Adding half the divisor rounds half away from zero: 7 * 1 / 2 gives 4, and -7 * 1 / 2 gives
    // -4.
    const unsigned __int128 q = (n + d / 2) / d;
    if (q > (unsigned __int128)INT64_MAX) return -1;
    return negative ? -int64_t(q) : int64_t(q);
}

XSlider::XSlider(XSkinSettings* skinSettings) : AControlBase(skinSettings) { XSlider::Reset(); }

XSlider::~XSlider() {
    XSlider::Reset();
    fillBitmap.Destroy();
    DropImages();
    thumbPath.Empty();
    trackPath.Empty();
    fillPath.Empty();
    disabledTrackPath.Empty();
    disabledFillPath.Empty();
    bitmap.Destroy();
    layer.Destroy();
}

void XSlider::DropImages() {
    thumbImage.reset();
    trackImage.reset();
    fillImage.reset();
    disabledTrackImage.reset();
    disabledFillImage.reset();
}

// Back to the defaults: range XSLIDER_DEFAULT_MIN..XSLIDER_DEFAULT_MAX, pos 0, horizontal, not in
// selection mode, no images. Paths and their element positions are left as they are.
void XSlider::Reset() {
    AControlBase::Reset();
    DropImages();
    minValue = XSLIDER_DEFAULT_MIN;
    maxValue = XSLIDER_DEFAULT_MAX;
    pos = 0;
    imageFit = 0;
    thumbFit = 0;
    pageSize = 0;
    edgeLeft = edgeRight = 0;
    state = XSLIDER_STATE_NORMAL;
    vertical = 0;
    selectionMode = 0;
    reverseWheel = false;
#if !TOVIK_REDUCED
    wheelOff = false;
#endif
}

// --- Loading -------------------------------------------------------------------------------------

std::shared_ptr<XBitmap> XSlider::LoadThumbImage(int imageLine, int imageColumn,
                                                 const XString& path) {
    std::shared_ptr<XBitmap> image;
    // The image is loaded with the four-state frame layout and scaled with the DPI as
    // resizeImageWithDPI asks; with no file manager the load counts as failed.
    if (const std::shared_ptr<XSkinFileMan> files = GetFileMan())
        image = files->LoadImage(path, 0, XSKIN_FRAMES_STATES4, resizeImageWithDPI,
                                 MakeSkinImageRequest());
    // The error carries the path and the element's position; callers only test for null.
    if (!image) SetError(XSKINERR_IMAGE_OPEN, L"Image", path, imageLine, imageColumn);
    return image;
}

std::shared_ptr<XBitmap> XSlider::LoadTrackImage(int imageLine, int imageColumn,
                                                 const XString& path) {
    // Track, fill and both disabled images all load here with the ImageType fit.
    return LoadControlImage(this, imageLine, imageColumn, path, imageFit);
}

bool XSlider::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    drawsNothing = false;
    enabled = 1;
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    XString value;

    // readPath keeps an attribute's path together with the element's line and column, for errors
    // and the DPI reload; an absent attribute leaves the previous path.
    const auto readPath = [&](const wchar_t* attribute, XString& path, int32_t& pathLine,
                              int32_t& pathColumn) {
        if (!GetAttr(element, attribute, value)) return;
        path = value;
        pathLine = row;
        pathColumn = col;
    };
    // readFit leaves the fit unchanged when the attribute is absent, and records an invalid value
    // under its attribute name.
    const auto readFit = [&](const wchar_t* attribute, int32_t& fit) {
        if (!GetAttr(element, attribute, value)) return true;
        int mode = 0;
        if (!ParseImageAlign(value, mode)) {
            SetError(XSKINERR_INVALID_VALUE, attribute, value, row, col);
            return false;
        }
        fit = mode;
        return true;
    };

    // In selection mode the derived class reads the thumb itself and PageSize stays 0, so
    // ThumbLength keeps the natural thumb length.
    if (!selectionMode) {
        readPath(L"ThumbImage", thumbPath, thumbLine, thumbColumn);
        if (!readFit(L"ThumbImageType", thumbFit)) return false;
        if (GetAttr(element, L"PageSize", value)) pageSize = ParseIntText(value);
    }
    // This is read before the images below load, because LoadTrackImage passes imageFit on.
    if (!readFit(L"ImageType", imageFit)) return false;
    readPath(L"Image", trackPath, trackLine, trackColumn);
    readPath(kDisabledTrackAttribute, disabledTrackPath, disabledTrackLine, disabledTrackColumn);
    readPath(L"ImageFill", fillPath, fillLine, fillColumn);
    readPath(kDisabledFillAttribute, disabledFillPath, disabledFillLine, disabledFillColumn);

    // All paths are read first; then every image is dropped and loaded again. The first failure
    // returns false and keeps the images loaded before it.
    DropImages();
    if (!thumbPath.IsEmpty()) {
        thumbImage = LoadThumbImage(thumbLine, thumbColumn, thumbPath);
        if (!thumbImage) return false;
    }
    if (!trackPath.IsEmpty()) {
        trackImage = LoadTrackImage(trackLine, trackColumn, trackPath);
        if (!trackImage) return false;
        // An unset layout size follows the track image across a docked side, else both.
        const bool dockedTopBottom = alignSpec.mode == XALIGN_TOP || alignSpec.mode == XALIGN_BOTTOM;
        const bool dockedLeftRight = alignSpec.mode == XALIGN_LEFT || alignSpec.mode == XALIGN_RIGHT;
        // Example: docked left, an unset width becomes the image width while the height is left to
        // the layout.
        if (!dockedTopBottom && alignSpec.width == XALIGN_UNSET)
            alignSpec.width = float(trackImage->width);
        if (!dockedLeftRight && alignSpec.height == XALIGN_UNSET)
            alignSpec.height = float(trackImage->height);
    }
    if (!disabledTrackPath.IsEmpty()) {
        disabledTrackImage =
            LoadTrackImage(disabledTrackLine, disabledTrackColumn, disabledTrackPath);
        if (!disabledTrackImage) return false;
    }
    if (!fillPath.IsEmpty()) {
        fillImage = LoadTrackImage(fillLine, fillColumn, fillPath);
        if (!fillImage) return false;
    }
    if (!disabledFillPath.IsEmpty()) {
        disabledFillImage = LoadTrackImage(disabledFillLine, disabledFillColumn, disabledFillPath);
        if (!disabledFillImage) return false;
    }

    if (GetAttr(element, L"Direction", value)) {
        // Only the exact words vertical and horizontal are accepted; anything else records an
        // error and fails.
        if (value == L"vertical") {
            vertical = 1;
        } else if (value == L"horizontal") {
            vertical = 0;
        } else {
            SetError(XSKINERR_INVALID_VALUE, L"Direction", value, row, col);
            return false;
        }
    }
    if (GetAttr(element, L"Min", value)) minValue = ParseIntText(value);
    if (GetAttr(element, L"Max", value)) maxValue = ParseIntText(value);
    // Min and Max themselves are not reordered. With Min 10, Max 5 and Pos 7, the clamp below
    // raises pos to 10 and then lowers it to 5.
    if (GetAttr(element, L"Pos", value)) pos = ParseIntText(value);
    // Max wins when Min > Max.
    pos = std::min(std::max(pos, minValue), maxValue);
    if (GetAttr(element, L"EdgeLeft", value)) edgeLeft = ParseIntText(value);
    if (GetAttr(element, L"EdgeRight", value)) edgeRight = ParseIntText(value);
    if (GetAttr(element, L"ReverseWheel", value)) reverseWheel = ParseBoolAttr(value);
    return true;
}

void XSlider::ApplyDPI() {
    AControlBase::ApplyDPI();
    // Every image is dropped first, so the image whose reload fails and all the images after it
    // stay null.
    DropImages();
    // A failed reload stops the rest; the slider draws what it has.
    [&] {
        if (!thumbPath.IsEmpty() &&
            !(thumbImage = LoadThumbImage(thumbLine, thumbColumn, thumbPath)))
            return;
        if (!trackPath.IsEmpty() &&
            !(trackImage = LoadTrackImage(trackLine, trackColumn, trackPath)))
            return;
        if (!disabledTrackPath.IsEmpty() &&
            !(disabledTrackImage =
                  LoadTrackImage(disabledTrackLine, disabledTrackColumn, disabledTrackPath)))
            return;
        if (!fillPath.IsEmpty() && !(fillImage = LoadTrackImage(fillLine, fillColumn, fillPath)))
            return;
        if (!disabledFillPath.IsEmpty())
            disabledFillImage =
                LoadTrackImage(disabledFillLine, disabledFillColumn, disabledFillPath);
    }();
    DrawContent(false);
}

// --- Geometry ------------------------------------------------------------------------------------

int XSlider::TrackLength() const {
    // The control's length along the slider's axis.
    return vertical ? int(rect.bottom - rect.top) : int(rect.right - rect.left);
}

int XSlider::ThumbLength(const XBitmap* thumb) const {
    int t = 0;
    // The natural thumb length is the image height when vertical, and one frame's width otherwise.
    if (thumb) t = vertical ? thumb->height : thumb->width / XSLIDER_THUMB_FRAMES;
    // Without a page size the thumb keeps its natural length.
    if (pageSize == 0) return t;
    const int length = TrackLength();
    const int64_t range = int64_t(maxValue) - minValue;
    // An empty range makes the thumb span the whole track.
    if (range == 0) return length;
    // The thumb takes the page's share of the track, at most the whole track and at least its
    // natural length. Example: track 200, PageSize 10 and range 90 give 200 * 10 / 100 = 20. A
    // MulDiv32 failure yields -1 and so falls back to the natural length.
    return std::max(t, std::min(length, MulDiv32(length, pageSize, int64_t(pageSize) + range)));
}

bool XSlider::PosFromPoint(const XBitmap* thumb, POINT point, int32_t low, int32_t high,
                           int32_t& value) {
    const int64_t range = int64_t(maxValue) - minValue;
    // An empty range, or a thumb as long as the track, leaves value unchanged and reports no
    // change.
    if (range == 0) return false;
    const int length = ThumbLength(thumb);
    const int64_t travel = int64_t(TrackLength()) - length;
    if (travel == 0) return false;
    // The point is taken at the thumb's centre and floored at 0; the upper end is bounded by high
    // below.
    const int64_t p = std::max<int64_t>(0, int64_t(vertical ? point.y : point.x) - length / 2);
    // Rounds by half a value's share of the travel; 128 bits keep the product exact.
    const __int128 scaled = (__int128(p) + (travel / range) / 2) * range / travel;
    // The result is raised to low and capped at high. Example: track 200, thumb 20 (travel 180),
    // range 90 and minValue 0: x 100 gives p 90, and (90 + 1) * 90 / 180 = 45.
    const __int128 v = std::max<__int128>(__int128(minValue) + scaled, low);
    const int32_t old = value;
    value = v >= high ? high : int32_t(v);
    return value != old;
}

// --- Drawing -------------------------------------------------------------------------------------

bool XSlider::PrepareFill(const XBitmap* image) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // No fill without a positive control size or an image.
    if (width <= 0 || height <= 0 || !image) return false;
    // The fill bitmap is recreated only when its size or format no longer matches the control;
    // otherwise it is reused and cleared.
    if (fillBitmap.width != width || fillBitmap.height != height ||
        fillBitmap.bitsPerPixel != 32 || !fillBitmap.pixels) {
        if (!fillBitmap.Create(width, height, 32)) return false;
    }
    fillBitmap.Fill(0);
    // The whole fill image is laid out once at control size, so DrawFill can copy any strip at
    // matching coordinates.
    DrawBitmapAligned(imageFit, image, &fillBitmap, width, height, false, false);
    return true;
}

void XSlider::DrawFill(int x, int y, int length) {
    // A length of zero or less, or no prepared fill, draws nothing.
    if (length <= 0 || fillBitmap.IsEmpty()) return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The strip starts at x,y in both bitmaps. A vertical strip is length tall and reaches the
    // right edge; a horizontal one is length wide and reaches the bottom.
    if (vertical)
        XBitmap::Draw(&fillBitmap, &bitmap, x, y, x, y, width - x, length, false);
    else
        XBitmap::Draw(&fillBitmap, &bitmap, x, y, x, y, length, height - y, false);
}

int XSlider::DrawContent(bool) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Returns 1 without drawing when there is no content bitmap or the control is empty.
    if (bitmap.IsEmpty() || bitmap.width == 0 || bitmap.height == 0 || width <= 0 || height <= 0)
        return 1;

    // 1. Where the thumb goes.
    const int length = ThumbLength(thumbImage.get());
    const int64_t range = int64_t(maxValue) - minValue;
    const int frameWidth = thumbImage ? thumbImage->width / XSLIDER_THUMB_FRAMES : 0;
    const int imageHeight = thumbImage ? thumbImage->height : 0;
    // offset is the thumb's leading edge: the travel (track minus thumb) times pos's share of the
    // range, rounded. An empty range puts it half a thumb in. Example: track 200, thumb 20 and pos
    // 45 on 0..90 give offset 180 * 45 / 90 = 90 and fillEnd 100.
    const int64_t offset = range != 0
        ? SliderMulDiv(int64_t(TrackLength()) - length, int64_t(pos) - minValue, range)
        : length / 2;
    int left = 0, top = 0;
    // Across the axis the thumb frame is centred.
    if (vertical) {
        left = (width - frameWidth) / 2;
        top = Saturate32(offset);
    } else {
        top = (height - imageHeight) / 2;
        left = Saturate32(offset);
    }
    // The fill stops at the thumb's centre.
    const int fillEnd = Saturate32(offset + length / 2);

    // 2. Clear; 3. the track.
    bitmap.Fill(0);
    const XBitmap* track = trackImage.get();
    // A disabled variant is used only when it exists; otherwise the normal track and fill are
    // drawn while disabled.
    if (!enabled && disabledTrackImage) track = disabledTrackImage.get();
    if (track) DrawBitmapAligned(imageFit, track, &bitmap, width, height, false, false);

    // 4. The fill up to the thumb's centre.
    const XBitmap* fill = fillImage.get();
    if (!enabled && disabledFillImage) fill = disabledFillImage.get();
    if (fill && PrepareFill(fill)) DrawFill(0, 0, fillEnd);

    // 5. The thumb.
    if (thumbImage && minValue < maxValue && frameWidth > 0) {
        // A disabled slider always takes the disabled frame; otherwise the state is clamped to the
        // available frames.
        const int frame = enabled ? std::clamp<int>(state, 0, XSLIDER_THUMB_FRAMES - 1)
                                  : XSLIDER_STATE_DISABLED;
        const RECT source{frame * frameWidth, 0, (frame + 1) * frameWidth, imageHeight};
        const RECT target = vertical ? RECT{left, top, left + frameWidth, top + length}
                                     : RECT{left, top, left + length, top + imageHeight};
        // The fit mode decides how the frame fills target, whose length along the axis is
        // ThumbLength. The default draws the frame at natural size from the top-left, the slice
        // modes stretch it, and any other mode draws no thumb.
        switch (thumbFit) {
        case XIMAGE_ALIGN_DEFAULT:
            XBitmap::Draw(thumbImage.get(), &bitmap, left, top, source.left, 0, frameWidth,
                          imageHeight, true);
            break;
        case XIMAGE_ALIGN_HFRAME:
            XBitmap::DrawThreeSliceH(thumbImage.get(), &bitmap, source, target, true);
            break;
        case XIMAGE_ALIGN_VFRAME:
            XBitmap::DrawThreeSliceV(thumbImage.get(), &bitmap, source, target, true);
            break;
        case XIMAGE_ALIGN_FILLFRAME:
            XBitmap::DrawNineGrid(thumbImage.get(), &bitmap, source, target, true, true);
            break;
        default:
            break;
        }
    }
    return 1;
}

int XSlider::SetRect(const RECT& newRect) { return SetRectRedrawing(newRect); }

int XSlider::SetEnable(bool enable) {
    // An unchanged state returns 1 without drawing.
    if (bool(enabled) == enable) return 1;
    enabled = enable ? 1 : 0;
    Invalidate();
    // Enabling resets the state to normal and disabling sets it to disabled; while disabled,
    // DrawContent uses the disabled frame regardless.
    state = enable ? XSLIDER_STATE_NORMAL : XSLIDER_STATE_DISABLED;
    DrawContent(false);
    Invalidate();
    return 1;
}

// --- Input ---------------------------------------------------------------------------------------

void XSlider::NotifyChanging() {
    // Posts with lParam 0 and also calls the notifier directly when one is set.
    PostNotify(WM_XSKINNOTIFY_SLIDER_CHANGING, WPARAM(id), 0);
    if (notifier) notifier->OnSliderChange(id);
}

bool XSlider::TakesMouse() const {
    // The slider takes mouse moves only when it is enabled, draws, has an area and its layout node
    // is shown.
    return enabled && !drawsNothing && !IsRectEmpty(&rect) && alignNode && alignNode->spec.show;
}

int XSlider::OnMouseMove(POINT point, int keys) {
    // The check comes before the base handler, so an ignored move never reaches it.
    if (!TakesMouse()) return 0;
    AControlBase::OnMouseMove(point, keys);
    // While captured a move drags pos; when pos does not change, the handler returns without a
    // redraw or a message.
    if (captured) {
        if (!PosFromPoint(thumbImage.get(), point, minValue, maxValue, pos)) return 1;
        DrawContent(false);
        Invalidate();
        NotifyChanging();
        return 1;
    }
    const int old = state;
    // Without capture every move sets hover, replacing a pressed state; it redraws only when the
    // state was not already hover.
    state = XSLIDER_STATE_HOVER;
    if (old == XSLIDER_STATE_HOVER) return 1;
    DrawContent(false);
    Invalidate();
    return 1;
}

void XSlider::OnMouseLeave() {
    AControlBase::OnMouseLeave();
    if (!enabled) return;
    const int old = state;
    state = XSLIDER_STATE_NORMAL;
    // Redraws only when the state was not already normal.
    if (old == XSLIDER_STATE_NORMAL) return;
    DrawContent(false);
    Invalidate();
}

int XSlider::OnLButtonDown(POINT point, int) {
    // Capture is taken even when disabled or already pressed; OnLButtonUp releases it.
    SetCapture();
    if (!enabled || state == XSLIDER_STATE_PRESSED) return 0;
    state = XSLIDER_STATE_PRESSED;
    // The press jumps pos to the point at once; CHANGING is sent only when pos moved.
    const bool changed = PosFromPoint(thumbImage.get(), point, minValue, maxValue, pos);
    DrawContent(false);
    Invalidate();
    if (changed) NotifyChanging();
    return 1;
}

int XSlider::OnLButtonUp(POINT, int) {
    // The capture is read before ReleaseCapture, which ends it.
    const bool wasCaptured = captured != 0;
    ReleaseCapture();
    // Hover means there is no press to end. Any other state, normal included, goes to hover and
    // redraws.
    if (!enabled || state == XSLIDER_STATE_HOVER) return 0;
    state = XSLIDER_STATE_HOVER;
    DrawContent(false);
    Invalidate();
    if (wasCaptured) PostNotify(WM_XSKINNOTIFY_SLIDER_CHANGED, WPARAM(id), 0);
    return 1;
}

int XSlider::OnMouseWheel(UINT, UINT delta, POINT) {
#if !TOVIK_REDUCED
    if (wheelOff) return 0;
#endif
    // Only the low 16 bits of delta count, read as a signed wheel delta.
    int d = int16_t(uint16_t(delta));
    if (reverseWheel) d = -d;
    // The division truncates: a delta smaller than one XSLIDER_WHEEL_STEP moves nothing but still
    // reports the wheel as handled. Example: 3 * XSLIDER_WHEEL_STEP + 1 gives 3 steps.
    int steps = std::abs(d / XSLIDER_WHEEL_STEP);
    if (steps == 0) return 1;
    // Holding Ctrl limits any wheel turn to a single step.
    if (GetKeyState(VK_CONTROL) < 0) steps = 1;
    neverPositioned = false;
    // While the thumb is pressed the wheel leaves pos alone and only repeats the changing
    // notification.
    if (state == XSLIDER_STATE_PRESSED) {
        NotifyChanging();
        return 1;
    }
    // Each step moves pos by one value, computed in 64 bits and clamped to the range, with
    // maxValue winning when Min > Max.
    const int64_t moved = d > 0 ? int64_t(pos) + steps : int64_t(pos) - steps;
    pos = int32_t(std::min<int64_t>(std::max<int64_t>(moved, minValue), maxValue));
    DrawContent(false);
    Invalidate();
    NotifyChanging();
    return 1;
}

AControlBase* CreateSliderControl(void*, XSkinSettings* settings) { return new XSlider(settings); }
