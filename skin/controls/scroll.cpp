/*
 * Shows a scrolling container: XStatic draws the content, and a vertical bar of barWidth columns
 * is drawn at the right edge. The bar has a track background, up and down buttons and a thumb,
 * each button or thumb image a strip of four state frames. The scroll position, content height and
 * step all live in the layout node's spec. The control changes the offset there and asks the skin
 * to redo the layout (InvalidateAlign) so that the children move. A press on a button, the thumb
 * or the track captures the mouse and starts a repeat timer, which OnTimer and OnLButtonUp later
 * serve and stop. DrawParts lays out the part rectangles, and UpdateThumb derives the thumb from
 * the content and view heights.
 */
#include "skin/controls/scroll.h"

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"
#include "skin/controls/static.h"

#if !TOVIK_REDUCED

#include <algorithm>
#include <cmath>

#include "common/dpi.h"
#include "common/xml.h"
#include "image/draw.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/idtable.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"

namespace {

// The lowest system colour value: -n stands for the COLOR_ index n.
constexpr int32_t kLowestSystemColour = -255;

// The attribute of each bar part, by XScrollPart.
const wchar_t* const kPartAttributes[XSCROLL_PART_COUNT] = {
    L"ScrollBarBkgnd", L"ScrollBarThumb", L"ScrollBarBtnUp", L"ScrollBarBtnDn",
};

// A layout float truncated toward zero into the int range (NaN counts as 0).
int TruncToInt(float value) {
    if (std::isnan(value)) return 0;
    // 2147483520 is the largest float below 2^31; from there on the int conversion could overflow,
    // so the limit is returned instead.
    if (value >= 2147483520.0f) return INT32_MAX;
    if (value <= -2147483520.0f) return INT32_MIN;
    return int(value);
}

// Saturates instead of wrapping: 3000000000 gives 2147483647.
int ClampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool Contains(const RECT& r, POINT p) { return PtInRect(&r, p) != FALSE; }

RECT Offset(RECT r, int dx, int dy) {
    OffsetRect(&r, dx, dy);
    return r;
}

// 0xAABBGGRR of the fill colour that repaints a hidden bar: the static's colour with full
// alpha, a system colour for -n, nothing (0) for no colour.
uint32_t BarFillColour(int32_t colour) {
    // Transparent gives 0, with no alpha at all. A colour such as 0x00336699 becomes 0xFF336699,
    // and -5 uses GetSysColor(5). A value below the system range gives opaque black.
    if (colour == XSKIN_COLOR_TRANSPARENT) return 0;
    uint32_t rgb = uint32_t(colour);
    if (colour < 0) rgb = colour >= kLowestSystemColour ? uint32_t(GetSysColor(-colour)) : 0;
    return 0xFF000000u | (rgb & 0x00FFFFFFu);
}

// Draws frame (0-3) of a four-frame part image into target of the control bitmap.
void DrawStatePart(const XBitmap* image, XBitmap* bitmap, int frame, const RECT& target) {
    // Each frame is a quarter of the strip's width, so frame 2 of a 64-pixel-wide strip takes
    // columns 32..48. The control uses state 0 for idle, 1 for hover and 2 for pressed.
    if (!image || image->IsEmpty() || IsRectEmpty(&target)) return;
    const int w = image->width / 4;
    const RECT source{frame * w, 0, (frame + 1) * w, image->height};
    XBitmap::DrawNineGrid(image, bitmap, source, target, true, true);
}

uint64_t SystemTicks() { return GetTickCount64(); }

}  // namespace

// The clock used to pace redraws while dragging; it can be replaced, and it starts as
// GetTickCount64.
uint64_t (*XScroll::tickSource)() = SystemTicks;

XScroll::XScroll(XSkinSettings* skinSettings) : XStatic(skinSettings) {}

// Reset keeps the part names, so they are cleared here as a separate step.
XScroll::~XScroll() {
    bitmap.Destroy();
    layer.Destroy();
    XScroll::Reset();
    backgroundImage.reset();
    thumbImage.reset();
    upImage.reset();
    downImage.reset();
    for (XString& partName : partNames) partName.Empty();
}

// The part names and their element positions survive, so that LoadPartImages can reload the images
// after a DPI change. All press, hover and drag state is cleared.
void XScroll::Reset() {
    XStatic::Reset();
    barWidth = upHeight = downHeight = 0;
    backgroundImage.reset();
    thumbImage.reset();
    upImage.reset();
    downImage.reset();
    barRect = thumbRect = upRect = downRect = RECT{};
    dragStart = POINT{};
    dragStartOffset = 0;
    upState = downState = thumbState = 0;
    upHeld = downHeld = dragging = 0;
    active = 0;
    autoHide = 0;
}

int XScroll::Dpi() const {
    // A missing settings object or a DPI of 0 falls back to the system DPI.
    const int dpi = settings ? settings->dpi : 0;
    return dpi != 0 ? dpi : XDpi::Instance().systemDpi;
}

int XScroll::ViewHeight() const {
    if (!alignNode) return 0;
    const XAlignSpec& spec = alignNode->spec;
    // The node's height inside its padding, never negative: a rect from 0 to 300 with padding 10
    // and 10 gives 280.
    const int64_t top = int64_t(alignNode->rect.top) + TruncToInt(spec.padding.top);
    const int64_t bottom = int64_t(alignNode->rect.bottom) - TruncToInt(spec.padding.bottom);
    return ClampToInt(std::max<int64_t>(0, bottom - top));
}

int XScroll::ContentHeight() const { return alignNode ? TruncToInt(alignNode->spec.scrollHeight) : 0; }

int XScroll::ScrollOffset() const { return alignNode ? alignNode->spec.scrollOffset : 0; }

int XScroll::StepPixels() const { return alignNode ? TruncToInt(alignNode->spec.scrollStep) : 0; }

// The sum saturates to the int range; the limit to 0..range is applied later, when UpdateThumb
// runs from Apply.
void XScroll::MoveOffset(int64_t delta) {
    if (!alignNode) return;
    alignNode->spec.scrollOffset = ClampToInt(int64_t(alignNode->spec.scrollOffset) + delta);
}

std::shared_ptr<XBitmap> XScroll::LoadBackgroundImage(int errorLine, int errorColumn,
                                                      const XString& imageName) {
    return LoadControlImage(this, errorLine, errorColumn, imageName, imageType);
}

bool XScroll::LoadPartImages() {
    // Everything is cleared first, so a failed load leaves no image from a previous load. Parts
    // after the failing one stay empty.
    backgroundImage.reset();
    thumbImage.reset();
    upImage.reset();
    downImage.reset();
    barWidth = upHeight = downHeight = 0;
    std::shared_ptr<XBitmap>* slots[XSCROLL_PART_COUNT] = {&backgroundImage, &thumbImage, &upImage,
                                                          &downImage};
    for (int part = 0; part < XSCROLL_PART_COUNT; ++part) {
        const XString& partName = partNames[part];
        if (partName.IsEmpty()) continue;
        std::shared_ptr<XBitmap> image;
        if (part == XSCROLL_PART_BACKGROUND) {
            image = LoadBackgroundImage(partLines[part], partColumns[part], partName);
        } else {
            // Four state frames side by side; the file manager refuses a width that is no
            // multiple of 4.
            if (const std::shared_ptr<XSkinFileMan> files = GetFileMan())
                image = files->LoadImage(partName, 0, XSKIN_FRAMES_STATES4, resizeImageWithDPI,
                                         MakeSkinImageRequest());
            if (!image)
                SetError(XSKINERR_IMAGE_OPEN, L"Image", partName, partLines[part], partColumns[part]);
        }
        if (!image) return false;
        *slots[part] = image;
    }
    // The bar is as wide as one thumb frame, so a 48-pixel strip gives 12. Without a thumb image
    // the bar has no width.
    if (thumbImage) barWidth = thumbImage->width / 4;
    if (upImage) upHeight = upImage->height;
    if (downImage) downHeight = downImage->height;
    return true;
}

bool XScroll::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XStatic::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    XString value;

    for (int part = 0; part < XSCROLL_PART_COUNT; ++part) {
        if (!GetAttr(element, kPartAttributes[part], value)) continue;
        // The element's position is stored with the name, so that a later reload can report an
        // error against this element.
        partNames[part] = value;
        partLines[part] = row;
        partColumns[part] = col;
        drawsNothing = false;
        textOnly = false;
    }
    if (GetAttr(element, L"ScrollAutoHide", value)) autoHide = ParseIntText(value);
    if (!LoadPartImages()) return false;

    const int settingsDpi = settings ? settings->dpi : 0;
    // "fit2child" only sets the flag; any other value is read as a size at the skin's DPI.
    if (GetAttr(element, L"ScrollHeight", value)) {
        if (value == L"fit2child")
            alignSpec.scrollHeightFitChild = 1;
        else
            alignSpec.scrollHeight = ParseDpiFloat(value, settingsDpi);
    }
    if (GetAttr(element, L"ScrollWidth", value)) {
        if (value == L"fit2child")
            alignSpec.scrollWidthFitChild = 1;
        else
            alignSpec.scrollWidth = ParseDpiFloat(value, settingsDpi);
    }

    // The wheel and button step is XSCROLL_STEP scaled from XDPI_BASE to the current DPI, so twice
    // the base DPI gives twice the pixels.
    alignSpec.scrollStep = float(Dpi()) * XSCROLL_STEP / float(XDPI_BASE);
    // The children keep clear of the bar.
    alignSpec.padding.right += float(barWidth);
    alignSpec.alwaysApply = 1;
    // The control is enabled whatever the element said.
    enabled = 1;
    return true;
}

int XScroll::SetRect(const RECT& newRect) {
    const int oldWidth = rect.right - rect.left;
    const int oldHeight = rect.bottom - rect.top;
    const int result = AControlBase::SetRect(newRect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Content is drawn again for a new size only while the control is shown, has area and draws
    // something.
    const bool sizeChanged = width != oldWidth || height != oldHeight;
    const bool drawable =
        width > 0 && height > 0 && alignNode && alignNode->spec.show && !drawsNothing;
    if (sizeChanged && drawable) DrawContent(false);

    const int scrollWidth = alignNode ? TruncToInt(alignNode->spec.scrollWidth) : 0;
    const int scrollHeight = ContentHeight();
    // The node's scroll sizes are compared with the values seen on the previous call. A change
    // while the size stays the same still needs a redraw, because the thumb's size and place
    // depend on them.
    if (scrollWidth != lastScrollWidth || scrollHeight != lastScrollHeight) {
        lastScrollWidth = scrollWidth;
        lastScrollHeight = scrollHeight;
        // The content grew or shrank under the same bar.
        if (!sizeChanged && drawable) {
            DrawContent(false);
            Invalidate();
        }
    }
    return result;
}

void XScroll::ApplyDPI() {
    AControlBase::ApplyDPI();
    // The static's images are reloaded before the part images, and the final draw uses the new
    // part sizes and barWidth.
    XStatic::LoadImages(alignNode ? &alignNode->spec : nullptr);
    DrawContent(false);
    LoadPartImages();
    if (!bitmap.IsEmpty() && XStatic::DrawContent(false)) DrawParts();
}

int XScroll::DrawContent(bool force) {
    if (bitmap.IsEmpty() || rect.right - rect.left <= 0 || rect.bottom - rect.top <= 0) return 1;
    // The parts are drawn only when the static's drawing reports success.
    if (XStatic::DrawContent(force)) DrawParts();
    return 1;
}

void XScroll::DrawParts() {
    const int W = rect.right - rect.left;
    const int H = rect.bottom - rect.top;
    // The bar first spans the full height of the rightmost barWidth columns, in the control's own
    // coordinates.
    barRect = RECT{W - barWidth, 0, W, H};

    if (autoHide) {
        // The bar area is repainted in the background colour (as far as the background image's
        // source rectangle reaches into a c x c block). Without a background image the area
        // stays as the static content painted it.
        const int c = std::min(barRect.right - barRect.left, barRect.bottom - barRect.top);
        if (c > 0 && backgroundImage && !bitmap.IsEmpty()) {
            XBitmap block;
            if (block.Create(c, c, bitmap.bitsPerPixel)) {
                block.Fill(BarFillColour(color));
                const RECT source{0, 0, backgroundImage->width, backgroundImage->height};
                XBitmap::DrawNineGrid(&block, &bitmap, source, barRect, true, false);
            }
        }
    } else if (backgroundImage) {
        const RECT source{0, 0, backgroundImage->width, backgroundImage->height};
        XBitmap::DrawNineGrid(backgroundImage.get(), &bitmap, source, barRect, true, true);
    } else if (color == XSKIN_COLOR_TRANSPARENT && !bitmap.IsEmpty()) {
        bitmap.Fill(0);
    }

    // The buttons take the ends of the column and the track keeps the rest: with H 200 and both
    // buttons 16 high, up is 0..16, the track 16..184 and down 184..200.
    upRect = RECT{barRect.left, barRect.top, barRect.right, barRect.top + upHeight};
    barRect.top += upHeight;
    barRect.bottom -= downHeight;
    downRect = RECT{barRect.left, barRect.bottom, barRect.right, barRect.bottom + downHeight};

    // This sets active and the thumb before anything is drawn, and it also limits the offset to
    // the current range.
    UpdateThumb(0);

    // An auto-hidden bar with nothing to scroll leaves only the repainted column. Otherwise the
    // parts are drawn even when inactive; an empty thumb rectangle is then skipped.
    if (autoHide && !active) return;
    if (backgroundImage && !IsRectEmpty(&barRect)) {
        const RECT source{0, 0, backgroundImage->width, backgroundImage->height};
        XBitmap::DrawNineGrid(backgroundImage.get(), &bitmap, source, barRect, true, true);
    }
    DrawUpButton();
    DrawDownButton();
    DrawThumb();
}

void XScroll::DrawUpButton() { DrawStatePart(upImage.get(), &bitmap, upState, upRect); }
void XScroll::DrawDownButton() { DrawStatePart(downImage.get(), &bitmap, downState, downRect); }
void XScroll::DrawThumb() { DrawStatePart(thumbImage.get(), &bitmap, thumbState, thumbRect); }

void XScroll::UpdateThumb(int delta) {
    // The bar is inactive without a node or content, when the content is shorter than the view, or
    // when auto-hide is on and the content exceeds the view by less than XSCROLL_AUTOHIDE_SLACK.
    // An inactive bar resets the offset to 0.
    const int64_t content = ContentHeight();
    const int64_t view = ViewHeight();
    const bool inactive = !alignNode || content <= 0 || content < view ||
                          (autoHide && content - XSCROLL_AUTOHIDE_SLACK < view);
    if (inactive) {
        if (alignNode) alignNode->spec.scrollOffset = 0;
        thumbRect = RECT{};
        active = 0;
        return;
    }
    active = 1;
    const int64_t range = content - view;
    const int64_t track = int64_t(barRect.bottom) - barRect.top;
    const int64_t minimum = int64_t(XSCROLL_MIN_THUMB) * Dpi() / XDPI_BASE;
    // Example with content 1000, view 250 and track 200, assuming the DPI-scaled minimum is no
    // larger than the result: length is 50, room 150 and range 750. A drag of 30 pixels adds
    // 30*750/150 = 150 to the offset, and an offset of 375 puts the thumb 150*375/750 = 75 pixels
    // down the track.
    const int64_t length = std::max(track * view / content, minimum);
    // A track shorter than the shortest thumb leaves the thumb no room to move.
    const int64_t room = track - length;
    int64_t offset = alignNode->spec.scrollOffset;
    if (delta != 0 && room > 0) offset += int64_t(delta) * range / room;
    offset = std::clamp<int64_t>(offset, 0, range);
    alignNode->spec.scrollOffset = ClampToInt(offset);
    const int64_t u = range != 0 && room > 0 ? room * offset / range : 0;
    thumbRect = RECT{barRect.left, ClampToInt(barRect.top + u), barRect.right,
                     ClampToInt(barRect.top + u + length)};
}

// After the offset has changed: limit it and place the thumb, let the layout move the children,
// then draw and queue the whole control.
void XScroll::Apply() {
    UpdateThumb(0);
    if (skin) skin->InvalidateAlign(this);
    DrawContent(false);
    Invalidate();
}

int XScroll::OnMouseWheel(UINT, UINT delta, POINT) {
    // Only the low 16 bits count, as a signed wheel delta. Whole units only: if XSCROLL_WHEEL_UNIT
    // is 120, -240 gives two steps down, and -60 gives none.
    const int d = int16_t(uint16_t(delta));
    const int64_t notches = std::abs(d / XSCROLL_WHEEL_UNIT);
    const int64_t pixels = int64_t(double(notches) * double(alignNode ? alignNode->spec.scrollStep : 0.0f));
    if (d < 0)
        MoveOffset(pixels);
    else if (d > 0)
        MoveOffset(-pixels);
    Apply();
    return 1;
}

int XScroll::OnLButtonDown(POINT point, int) {
    // An inactive bar ignores presses and takes no capture.
    if (!active) return 1;
    if (Contains(upRect, point)) {
        upState = 2;
        upHeld = 1;
        DrawUpButton();
        MoveOffset(-StepPixels());
        Apply();
    } else if (Contains(downRect, point)) {
        downState = 2;
        downHeld = 1;
        DrawDownButton();
        MoveOffset(StepPixels());
        Apply();
    } else if (Contains(thumbRect, point)) {
        thumbState = 2;
        dragging = 1;
        DrawThumb();
        dragStart = point;
        // The drag keeps the press point and the offset at that moment; each later move is
        // measured from these.
        dragStartOffset = ScrollOffset();
    } else if (Contains(barRect, point)) {
        // The thumb centres on the click point, as far as the range allows.
        const int thumbHeight = thumbRect.bottom - thumbRect.top;
        // The thumb's centre goes to the click point. With a track from 16 to 184, a thumb 50 high
        // and a click at y 116, y is 75 and the offset becomes MulDiv(75, 1000, 168) = 446, which
        // Apply then limits to the range.
        const int y = ClampToInt(int64_t(point.y) - thumbHeight / 2 - barRect.top);
        if (alignNode)
            alignNode->spec.scrollOffset =
                MulDiv(y, ContentHeight(), barRect.bottom - barRect.top);
        Apply();
    } else {
        return 1;
    }
    Invalidate();
    // A second press before the release keeps one repeat timer.
    if (captured) KillTimer();
    SetCapture();
    // A track or thumb press also starts the timer; OnTimer then only applies again, because no
    // button is held.
    if (skin) skin->timeMan.StartControlTimer(this, XSCROLL_REPEAT_MS);
    return 1;
}

POINT XScroll::CursorPoint() const {
    POINT cursor{};
    // The sentinel point lies outside every part, so a timer tick without a cursor makes no step.
    if (!skin || !GetCursorPos(&cursor)) return POINT{INT32_MIN, INT32_MIN};
    XXSkin* top = skin->GetRootSkin();
    if (!top->hostWindow || !ScreenToClient(top->hostWindow, &cursor))
        return POINT{INT32_MIN, INT32_MIN};
    // In a right-to-left skin, x is mirrored across the root skin's width before being made
    // relative to this control.
    if (top->skinSettings.rightToLeft) cursor.x = (top->rect.right - top->rect.left) - cursor.x;
    return POINT{cursor.x - rect.left, cursor.y - rect.top};
}

void XScroll::OnTimer(UINT_PTR) {
    const POINT point = CursorPoint();
    // A held button repeats only while the cursor stays over it; moving off it pauses the steps
    // without releasing the button.
    if (upHeld && Contains(upRect, point))
        MoveOffset(-StepPixels());
    else if (downHeld && Contains(downRect, point))
        MoveOffset(StepPixels());
    Apply();
}

void XScroll::RefreshStates(int oldUp, int oldDown, int oldThumb) {
    // Every changed part is redrawn and its area queued, so that no part keeps a stale frame.
    const int dx = rect.left, dy = rect.top;
    if (upState != oldUp) {
        DrawUpButton();
        if (skin) skin->InvalidateRect(Offset(upRect, dx, dy));
    }
    if (downState != oldDown) {
        DrawDownButton();
        if (skin) skin->InvalidateRect(Offset(downRect, dx, dy));
    }
    if (thumbState != oldThumb) {
        DrawThumb();
        // A changed thumb state queues the whole track, not just the thumb.
        if (skin) skin->InvalidateRect(Offset(barRect, dx, dy));
    }
}

int XScroll::OnMouseMove(POINT point, int keys) {
    AControlBase::OnMouseMove(point, keys);
    if (!active) return 1;
    if (dragging) {
        const int before = ScrollOffset();
        // Each move restarts from the offset at the press and applies the whole displacement, so
        // rounding in UpdateThumb does not build up across moves.
        if (alignNode) alignNode->spec.scrollOffset = dragStartOffset;
        UpdateThumb(ClampToInt(int64_t(point.y) - dragStart.y));
        if (skin) {
            if (ScrollOffset() != before) skin->InvalidateAlign(this);
            const uint64_t now = tickSource();
            // Queued areas are painted at most once per XSCROLL_DRAG_REDRAW_MS after the skin's
            // first queued time. A child skin is updated through its parent skin.
            if (now >= skin->firstQueueTime &&
                now - skin->firstQueueTime >= XSCROLL_DRAG_REDRAW_MS) {
                if (skin->childFlag && skin->parentSkin)
                    skin->parentSkin->Update();
                else
                    skin->ProcessInvalidate();
            }
        }
        // Without a background image nothing else paints over the thumb's old place.
        if (!backgroundImage && !bitmap.IsEmpty()) XStatic::DrawContent(false);
        DrawParts();
        return 1;
    }
    const int oldUp = upState, oldDown = downState, oldThumb = thumbState;
    // Hover gives frame 1; a part still held or dragged shows frame 2 while under the cursor.
    upState = Contains(upRect, point) ? (upHeld ? 2 : 1) : 0;
    downState = Contains(downRect, point) ? (downHeld ? 2 : 1) : 0;
    thumbState = Contains(thumbRect, point) ? (dragging ? 2 : 1) : 0;
    RefreshStates(oldUp, oldDown, oldThumb);
    return 1;
}

void XScroll::OnMouseLeave() {
    AControlBase::OnMouseLeave();
    const int oldUp = upState, oldDown = downState, oldThumb = thumbState;
    // Only the shown states are cleared; a held button or a drag keeps its flag and the capture
    // until the button is released.
    upState = downState = thumbState = 0;
    RefreshStates(oldUp, oldDown, oldThumb);
}

int XScroll::OnLButtonUp(POINT point, int) {
    // Only a press that took the capture is ended here, so a release without an earlier press does
    // nothing.
    if (!captured) return 1;
    ReleaseCapture();
    KillTimer();
    if (upHeld) {
        upHeld = 0;
        // The released part shows hover when the cursor is still over it, otherwise idle.
        upState = Contains(upRect, point) ? 1 : 0;
        DrawUpButton();
    } else if (downHeld) {
        downHeld = 0;
        downState = Contains(downRect, point) ? 1 : 0;
        DrawDownButton();
    } else if (dragging) {
        dragging = 0;
        thumbState = Contains(thumbRect, point) ? 1 : 0;
        DrawThumb();
    }
    Invalidate();
    return 1;
}

// Factory for the scroll container; the caller receives the new control.
AControlBase* CreateScrollControl(void*, XSkinSettings* settings) { return new XScroll(settings); }

#endif  // !TOVIK_REDUCED
