/*
 * Implements the range slider on top of XSlider. Reset sets selectionMode, so the base
 * LoadAttributes skips its own thumb attributes; this class then loads the side thumbs and the
 * optional middle thumb and records their frame sizes. DrawContent places each thumb with
 * PlaceThumb from its value over the span that Travel gives, and stores the drawn hit rectangles.
 * The mouse handlers test against those rectangles, pick a thumb with ChooseThumb and turn the
 * cursor back into a value with PosFromPoint, so hit tests follow the last draw. While dragged,
 * the left and right thumbs stay at least minimumSelectionLength apart.
 */
#include "skin/controls/selslider.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"

#if !TOVIK_REDUCED
#include <algorithm>
#include <cmath>

#include "common/xml.h"
#include "image/draw.h"
#include "skin/attrparse.h"
#include "skin/errors.h"
#include "skin/idtable.h"
#include "skin/skin.h"

namespace {

// Clamps into the int32 range instead of wrapping, so far-off positions pin at the limits.
int32_t Saturate32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A layout padding in whole pixels, truncated.
int32_t Truncate(float value) {
    // NaN is the only value unequal to itself and gives 0. The clamp bound is the largest float
    // below 2^31, so the conversion cannot overflow.
    if (!(value == value)) return 0;
    return int32_t(std::clamp(value, -2147483520.0f, 2147483520.0f));
}

// Midpoint of the rectangle, summed in 64 bits so large coordinates do not overflow; the division
// truncates toward zero.
POINT Centre(const RECT& r) {
    return POINT{LONG((int64_t(r.left) + r.right) / 2), LONG((int64_t(r.top) + r.bottom) / 2)};
}

// The square of the distance between two points; orders and ties like the distance itself.
int64_t DistanceSquared(POINT a, POINT b) {
    // The differences are taken in 64 bits, so coordinates at opposite extremes do not overflow
    // before squaring.
    const int64_t dx = int64_t(a.x) - b.x, dy = int64_t(a.y) - b.y;
    return dx * dx + dy * dy;
}

// The rectangle of a width by height frame at the placed top-left; the far edges saturate instead
// of wrapping.
RECT PlacedRect(const XThumbPlace& place, int width, int height) {
    return RECT{place.topLeft.x, place.topLeft.y, Saturate32(int64_t(place.topLeft.x) + width),
                Saturate32(int64_t(place.topLeft.y) + height)};
}

}  // namespace

// Reset is called qualified so the selection defaults, selectionMode included, hold from
// construction.
XSelectionSlider::XSelectionSlider(XSkinSettings* skinSettings) : XSlider(skinSettings) {
    XSelectionSlider::Reset();
}

XSelectionSlider::~XSelectionSlider() {
    XSelectionSlider::Reset();
    leftImage.reset();
    rightImage.reset();
}

void XSelectionSlider::Reset() {
    XSlider::Reset();
    // Selection mode makes XSlider::LoadAttributes skip ThumbImage, ThumbImageType and PageSize;
    // this class reads the middle thumb itself, and PageSize stays 0.
    selectionMode = 1;
    leftImage.reset();
    rightImage.reset();
    // The selection spans the whole default range until LoadAttributes reads Min and Max. The side
    // paths and their element position are not cleared here.
    selectionStart = minValue;
    selectionEnd = maxValue;
    pressPoint = POINT{};
    leftRect = rightRect = middleRect = RECT{};
    movedThumb = XSELTHUMB_MIDDLE;
    minimumSelectionLength = 0;
    centerThumbTop = true;
    leftState = rightState = XSLIDER_STATE_NORMAL;
    edgeLeft = 0;
    leftFrameWidth = leftFrameHeight = 0;
    rightFrameWidth = rightFrameHeight = 0;
    middleFrameWidth = middleFrameHeight = 0;
}

// Each thumb image holds XSLIDER_THUMB_FRAMES state frames side by side, so a frame is the image
// width divided by that count, at full height. A missing image gives 0 by 0, which Travel and the
// hit rectangles treat as a thumb of no size.
void XSelectionSlider::TakeFrameSizes() {
    const auto take = [](const std::shared_ptr<XBitmap>& image, int32_t& width, int32_t& height) {
        width = image ? image->width / XSLIDER_THUMB_FRAMES : 0;
        height = image ? image->height : 0;
    };
    take(leftImage, leftFrameWidth, leftFrameHeight);
    take(rightImage, rightFrameWidth, rightFrameHeight);
    take(thumbImage, middleFrameWidth, middleFrameHeight);
}

bool XSelectionSlider::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XSlider::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    // The base has parsed Min and Max by now, so the selection starts as the full range; Pos does
    // not affect it.
    selectionStart = minValue;
    selectionEnd = maxValue;

    XString value;
    // The element's position is kept for reloading the side thumbs in ApplyDPI.
    sideLine = row;
    sideColumn = col;
    // Both side thumbs are required, and the same error is recorded whichever one is missing.
    if (!GetAttr(element, L"ThumbImageLeft", value)) {
        SetError(XSKINERR_NO_THUMB_IMAGE_LEFT_RIGHT, L"", L"", row, col);
        return false;
    }
    leftPath = value;
    // LoadThumbImage has already recorded the image error when it returns null.
    if (!(leftImage = LoadThumbImage(row, col, leftPath))) return false;
    if (!GetAttr(element, L"ThumbImageRight", value)) {
        SetError(XSKINERR_NO_THUMB_IMAGE_LEFT_RIGHT, L"", L"", row, col);
        return false;
    }
    rightPath = value;
    if (!(rightImage = LoadThumbImage(row, col, rightPath))) return false;
    // The middle thumb is optional. Without it, ChooseThumb never picks the middle by distance and
    // DrawContent draws no middle thumb.
    if (GetAttr(element, L"ThumbImage", value)) {
        // Kept in the slider's thumb path, so that a DPI change reloads it as well.
        thumbPath = value;
        thumbLine = row;
        thumbColumn = col;
        if (!(thumbImage = LoadThumbImage(row, col, thumbPath))) return false;
    }
    // The value is not checked against the range. If it exceeds max - min, the bounds given to
    // PosFromPoint cross and the lower bound wins.
    if (GetAttr(element, L"MinimumSelectionLength", value))
        minimumSelectionLength = ParseIntText(value);
    if (GetAttr(element, L"CenterThumbTop", value)) centerThumbTop = ParseBoolAttr(value);
    // Frame sizes are taken only after every image has loaded; an early return above leaves them
    // as they were.
    TakeFrameSizes();
    return true;
}

void XSelectionSlider::ApplyDPI() {
    // The base reloads the middle thumb through thumbPath and redraws, still with the old side
    // images and frame sizes; the side images are replaced right after.
    XSlider::ApplyDPI();
    leftImage.reset();
    rightImage.reset();
    if (!leftPath.IsEmpty()) leftImage = LoadThumbImage(sideLine, sideColumn, leftPath);
    // The right thumb is only tried when the left one loaded, so a failure leaves both null and
    // DrawContent clears both hit rectangles.
    if (leftImage && !rightPath.IsEmpty())
        rightImage = LoadThumbImage(sideLine, sideColumn, rightPath);
    TakeFrameSizes();
    DrawContent(false);
}

// --- Geometry ------------------------------------------------------------------------------------

void XSelectionSlider::Travel(int64_t& start, int64_t& length) const {
    // a and b are the largest thumb extents at each end along the axis. Half of each is kept off
    // the track, so a thumb centred at either end stays inside. Example: horizontal, width 200, no
    // edges, frames of 20 (left), 10 (middle) and 16 (right) give a = 20, b = 16, start 10 and
    // length 200 - 10 - 8 = 182.
    const int64_t a = vertical ? std::max(leftFrameHeight, middleFrameHeight)
                               : std::max(leftFrameWidth, middleFrameWidth);
    const int64_t b = vertical ? std::max(middleFrameHeight, rightFrameHeight)
                               : std::max(middleFrameWidth, rightFrameWidth);
    // Vertical travel ignores edgeLeft and edgeRight.
    if (vertical) {
        start = a / 2;
        length = int64_t(rect.bottom - rect.top) - a / 2 - b / 2;
    } else {
        start = int64_t(edgeLeft) + a / 2;
        length = int64_t(rect.right - rect.left) - edgeLeft - edgeRight - a / 2 - b / 2;
    }
}

XThumbPlace XSelectionSlider::PlaceThumb(const XBitmap* image, int thumb, int32_t value) const {
    const int64_t w = image ? image->width / XSLIDER_THUMB_FRAMES : 0;
    const int64_t h = image ? image->height : 0;
    const int64_t width = rect.right - rect.left;
    const int64_t height = rect.bottom - rect.top;
    XAlignInsets padding;
    // Without a layout node the padding keeps its default.
    if (alignNode) padding = alignNode->spec.padding;
    const int64_t padLeft = Truncate(padding.left), padTop = Truncate(padding.top);
    const int64_t padRight = Truncate(padding.right), padBottom = Truncate(padding.bottom);

    int64_t start = 0, travel = 0;
    Travel(start, travel);
    const int64_t along = vertical ? h : w;
    const int64_t range = int64_t(maxValue) - minValue;
    // SliderMulDiv rounds the value's share of the travel to the nearest pixel; an empty range
    // puts the centre half a thumb in. With the travel above, value 50 of 0..100 gives offset 91
    // and centre 101, so a 20-pixel left thumb starts at x 91.
    const int64_t offset =
        range != 0 ? SliderMulDiv(travel, int64_t(value) - minValue, range) : along / 2;
    const int64_t centre = start + offset;
    const int64_t leading = centre - along / 2;

    XThumbPlace place;
    place.centre = Saturate32(centre);
    // Vertically every thumb is centred across the padded width.
    if (vertical) {
        place.topLeft.x = Saturate32(padLeft + (width - padRight - padLeft - w) / 2);
        place.topLeft.y = Saturate32(leading);
    } else {
        place.topLeft.x = Saturate32(leading);
        // Horizontally the middle thumb is centred in the padded height, while the side thumbs sit
        // low with their top at height - padTop - h.
        place.topLeft.y = thumb == XSELTHUMB_MIDDLE
                              ? Saturate32(padTop + (height - padTop - padBottom - h) / 2)
                              : Saturate32(height - padTop - h);
    }
    return place;
}

bool XSelectionSlider::PosFromPoint(POINT point, int64_t low, int64_t high,
                                    int32_t& value) const {
    int64_t start = 0, travel = 0;
    Travel(start, travel);
    // The point is moved into track coordinates and clamped to 0..travel before scaling, so a
    // cursor beyond either end gives that end's value. Example: start 10, travel 182 and x 101
    // give p 91, and on 0..100 a value of 91 * 100 / 182 = 50.
    int64_t p = int64_t(vertical ? point.y : point.x) - start;
    p = std::max<int64_t>(std::min(p, travel), 0);
    const int64_t v = int64_t(minValue) + SliderMulDiv(p, int64_t(maxValue) - minValue, travel);
    const int32_t old = value;
    // The upper bound applies first, then the lower, so low wins when the bounds cross.
    value = Saturate32(std::max(std::min(v, high), low));
    return value != old;
}

int XSelectionSlider::ChooseThumb(POINT point) const {
    // The centres come from the hit rectangles of the last DrawContent; an empty rectangle's
    // centre is 0,0.
    const POINT left = Centre(leftRect), right = Centre(rightRect), middle = Centre(middleRect);
    const int64_t dL = DistanceSquared(point, left);
    const int64_t dR = DistanceSquared(point, right);
    // Without a middle thumb its distance is the maximum, so it never wins by distance.
    const int64_t dM = thumbImage ? DistanceSquared(point, middle) : INT64_MAX;
    const LONG at = vertical ? point.y : point.x;
    const LONG middleAt = vertical ? middle.y : middle.x;
    // The middle thumb wins only when it is strictly nearer than both sides.
    if (dL > dM && dR > dM) return XSELTHUMB_MIDDLE;
    // Middle and left tie with the point past the middle along the axis: the right thumb takes the
    // point when it lies on it, otherwise CenterThumbTop decides between middle and left.
    if (dM == dL && at > middleAt) {
        if (PtInRect(&rightRect, point)) return XSELTHUMB_RIGHT;
        return centerThumbTop ? XSELTHUMB_MIDDLE : XSELTHUMB_LEFT;
    }
    // The mirror case: middle and right tie with the point before the middle.
    if (dM == dR && at < middleAt) {
        if (PtInRect(&leftRect, point)) return XSELTHUMB_LEFT;
        return centerThumbTop ? XSELTHUMB_MIDDLE : XSELTHUMB_RIGHT;
    }
    // Equal side distances, as when the side thumbs overlap: the left thumb takes points before
    // its centre and the right thumb takes the rest.
    if (dL == dR) {
        const bool leftBeyond = vertical ? left.y > point.y : left.x > point.x;
        return leftBeyond ? XSELTHUMB_LEFT : XSELTHUMB_RIGHT;
    }
    return dL < dR ? XSELTHUMB_LEFT : XSELTHUMB_RIGHT;
}

// --- Drawing -------------------------------------------------------------------------------------

int XSelectionSlider::DrawContent(bool) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Returns 1 without drawing when there is no content bitmap or the control is empty.
    if (bitmap.IsEmpty() || bitmap.width == 0 || bitmap.height == 0 || width <= 0 || height <= 0)
        return 1;

    // The side thumbs are placed from the selection; the middle one is placed from pos further
    // down.
    const XThumbPlace left = PlaceThumb(leftImage.get(), XSELTHUMB_LEFT, selectionStart);
    const XThumbPlace right = PlaceThumb(rightImage.get(), XSELTHUMB_RIGHT, selectionEnd);
    bitmap.Fill(0);

    const XBitmap* track = trackImage.get();
    if (!enabled && disabledTrackImage) track = disabledTrackImage.get();
    if (track) DrawBitmapAligned(imageFit, track, &bitmap, width, height, false, false);

    // The fill runs only between the side thumbs' centres and only while enabled; this control
    // draws no disabled fill image.
    if (enabled && fillImage && PrepareFill(fillImage.get())) {
        const int64_t length = int64_t(right.centre) - left.centre;
        // A crossed or touching selection draws no fill.
        if (length > 0) {
            if (vertical)
                DrawFill(0, left.centre, Saturate32(length));
            else
                DrawFill(left.centre, 0, Saturate32(length));
        }
    }

    // drawSide draws a side thumb's state frame and stores its hit rectangle; a missing image
    // clears the rectangle so hit tests pass over it.
    const auto drawSide = [&](const std::shared_ptr<XBitmap>& image, const XThumbPlace& place,
                              int frame, int frameWidth, int frameHeight, RECT& hit) {
        if (!image) {
            hit = RECT{};
            return;
        }
        // States beyond the frame count are clamped to the last frame.
        frame = std::clamp(frame, 0, XSLIDER_THUMB_FRAMES - 1);
        XBitmap::Draw(image.get(), &bitmap, place.topLeft.x, place.topLeft.y, frame * frameWidth,
                      0, frameWidth, frameHeight, true);
        hit = PlacedRect(place, frameWidth, frameHeight);
    };
    drawSide(leftImage, left, leftState, leftFrameWidth, leftFrameHeight, leftRect);
    drawSide(rightImage, right, rightState, rightFrameWidth, rightFrameHeight, rightRect);

    // The middle thumb is drawn after the sides, so it lies on top where they overlap.
    if (thumbImage) {
        const XThumbPlace middle = PlaceThumb(thumbImage.get(), XSELTHUMB_MIDDLE, pos);
        XBitmap::DrawStateFrame(thumbImage.get(), &bitmap, middle.topLeft.x, middle.topLeft.y,
                                std::clamp<int>(state, 0, XSLIDER_THUMB_FRAMES - 1));
        middleRect = PlacedRect(middle, middleFrameWidth, middleFrameHeight);
    } else {
        middleRect = RECT{};
    }
    return 1;
}

int XSelectionSlider::SetEnable(bool enable) {
    // An unchanged state returns at once without drawing.
    if (bool(enabled) == enable) return 1;
    enabled = enable ? 1 : 0;
    Invalidate();
    // Every thumb takes the disabled or the normal frame, dropping any press or hover.
    state = leftState = rightState = enable ? XSLIDER_STATE_NORMAL : XSLIDER_STATE_DISABLED;
    DrawContent(false);
    Invalidate();
    return 1;
}

// --- Input ---------------------------------------------------------------------------------------

int XSelectionSlider::OnMouseWheel(UINT, UINT, POINT) { return 0; }

int XSelectionSlider::OnLButtonDown(POINT point, int) {
    // Capture is taken before the enabled check, so a disabled slider captures too; OnLButtonUp
    // releases it.
    SetCapture();
    if (!enabled) return 0;
    const bool onThumb = PtInRect(&leftRect, point) || PtInRect(&rightRect, point) ||
                         PtInRect(&middleRect, point);
    // A press off every thumb counts as a press on the middle position, even without a middle
    // thumb image.
    const int chosen = onThumb ? ChooseThumb(point) : XSELTHUMB_MIDDLE;
    if (chosen == XSELTHUMB_MIDDLE) {
        movedThumb = XSELTHUMB_MIDDLE;
        const int old = state;
        state = XSLIDER_STATE_PRESSED;
        // A second press while already pressed changes nothing.
        if (old == XSLIDER_STATE_PRESSED) return 0;
        // The middle position jumps to the point over the full range; no message is posted on the
        // press.
        PosFromPoint(point, minValue, maxValue, pos);
        DrawContent(false);
        Invalidate();
        return 1;
    }
    // A side thumb only becomes pressed here; its value moves on a later mouse move away from
    // pressPoint.
    int32_t& sideState = chosen == XSELTHUMB_LEFT ? leftState : rightState;
    const int old = sideState;
    sideState = XSLIDER_STATE_PRESSED;
    movedThumb = chosen;
    if (old == XSLIDER_STATE_PRESSED) return 0;
    pressPoint = point;
    return 1;
}

int XSelectionSlider::OnMouseMove(POINT point, int keys) {
    AControlBase::OnMouseMove(point, keys);
    if (!enabled) return 0;
    // pressPoint is only set by a side-thumb press, so a pressed side thumb does not jump to the
    // cursor until the cursor leaves the press point.
    const bool moved = point.x != pressPoint.x || point.y != pressPoint.y;
    if (captured) {
        bool changed = false;
        // Each side is bounded by the other side less the minimum length. Example: selectionEnd 60
        // and MinimumSelectionLength 10 keep the left thumb at 50 or below.
        if (leftState == XSLIDER_STATE_PRESSED && moved)
            changed = PosFromPoint(point, minValue,
                                   int64_t(selectionEnd) - minimumSelectionLength,
                                   selectionStart) || changed;
        if (rightState == XSLIDER_STATE_PRESSED && moved)
            changed = PosFromPoint(point, int64_t(selectionStart) + minimumSelectionLength,
                                   maxValue, selectionEnd) || changed;
        if (state == XSLIDER_STATE_PRESSED)
            changed = PosFromPoint(point, minValue, maxValue, pos) || changed;
        // One CHANGING message goes out per move that changed any value, tagged with the thumb
        // chosen at the last press.
        if (changed) {
            DrawContent(false);
            Invalidate();
            PostNotify(WM_XSKINNOTIFY_SLIDER_CHANGING, WPARAM(id), LPARAM(movedThumb));
        }
        return 1;
    }
    // On hover, at most one thumb shows hover: the one ChooseThumb gives when the point is on any
    // hit rectangle. The control redraws only when a state changed.
    const int oldStates[3] = {state, leftState, rightState};
    const bool inside = PtInRect(&leftRect, point) || PtInRect(&rightRect, point) ||
                        PtInRect(&middleRect, point);
    const int chosen = inside ? ChooseThumb(point) : -1;
    state = chosen == XSELTHUMB_MIDDLE ? XSLIDER_STATE_HOVER : XSLIDER_STATE_NORMAL;
    leftState = chosen == XSELTHUMB_LEFT ? XSLIDER_STATE_HOVER : XSLIDER_STATE_NORMAL;
    rightState = chosen == XSELTHUMB_RIGHT ? XSLIDER_STATE_HOVER : XSLIDER_STATE_NORMAL;
    if (oldStates[0] != state || oldStates[1] != leftState || oldStates[2] != rightState) {
        DrawContent(false);
        Invalidate();
    }
    return 1;
}

int XSelectionSlider::OnLButtonUp(POINT, int) {
    // The capture is read before ReleaseCapture, which ends it.
    const bool wasCaptured = captured != 0;
    ReleaseCapture();
    if (!enabled) return 0;
    bool changed = false;
    // Every pressed thumb falls back to hover.
    for (int32_t* s : {&state, &leftState, &rightState}) {
        if (*s != XSLIDER_STATE_PRESSED) continue;
        *s = XSLIDER_STATE_HOVER;
        changed = true;
    }
    if (!changed) return 0;
    DrawContent(false);
    Invalidate();
    // CHANGED is posted only for a press that held the capture.
    if (wasCaptured) PostNotify(WM_XSKINNOTIFY_SLIDER_CHANGED, WPARAM(id), LPARAM(movedThumb));
    return 1;
}

void XSelectionSlider::OnMouseLeave() {
    AControlBase::OnMouseLeave();
    if (!enabled) return;
    // Redraws only when some thumb was out of the normal state.
    const bool wasNormal = state == XSLIDER_STATE_NORMAL && leftState == XSLIDER_STATE_NORMAL &&
                           rightState == XSLIDER_STATE_NORMAL;
    state = leftState = rightState = XSLIDER_STATE_NORMAL;
    if (wasNormal) return;
    DrawContent(false);
    Invalidate();
}

AControlBase* CreateSelectionSliderControl(void*, XSkinSettings* settings) {
    return new XSelectionSlider(settings);
}

#endif  // !TOVIK_REDUCED
