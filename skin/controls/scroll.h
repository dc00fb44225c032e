// XScroll: the skin control of the tag "Scroll". A static panel that scrolls its own child
// controls vertically. Its element names the content height (ScrollHeight, a number or
// "fit2child"); the layout lays the children out in a virtual area of that height moved up by
// the scroll offset, and the control draws a skinned vertical bar along its right edge: a
// background, an up and a down button and a thumb, the last three as four state frames side by
// side (normal, hover, pressed, disabled). The offset follows the buttons (repeating every
// XSCROLL_REPEAT_MS while held), clicks on the track, thumb drags and the wheel.
//
// The uninstaller's reduced build has no scroll container.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "skin/controls/static.h"

#if !TOVIK_REDUCED

// Period of the repeat timer of a held scroll button.
constexpr UINT XSCROLL_REPEAT_MS = 30;
// Shortest thumb at 96 DPI.
constexpr int XSCROLL_MIN_THUMB = 20;
// Pixels per scroll step at 96 DPI.
constexpr float XSCROLL_STEP = 5.0f;
// Wheel delta units per scroll step.
constexpr int XSCROLL_WHEEL_UNIT = 10;
// A thumb drag lays the children out at once when a repaint has waited this long.
constexpr uint64_t XSCROLL_DRAG_REDRAW_MS = 10;
// With ScrollAutoHide the content must be at least this much taller than the view to scroll.
constexpr int XSCROLL_AUTOHIDE_SLACK = 2;

// The bar's parts, indexes of partNames and friends.
enum XScrollPart : int {
    XSCROLL_PART_BACKGROUND = 0,
    XSCROLL_PART_THUMB = 1,
    XSCROLL_PART_UP = 2,
    XSCROLL_PART_DOWN = 3,
    XSCROLL_PART_COUNT = 4,
};

class XScroll : public XStatic {
public:
    explicit XScroll(XSkinSettings* settings);
    ~XScroll() override;

    // The base's SetRect; draws the content again when the size or the content height changed.
    int SetRect(const RECT& rect) override;
    // The static's attributes, then the bar's part images, ScrollAutoHide, ScrollHeight and
    // ScrollWidth; the scroll step, the padding for the bar and the always-apply layout flag.
    // False after recording an error.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The static's Reset; bar sizes, images, rectangles and states back to 0. Part names stay.
    void Reset() override;
    // Reloads the static images and the part images at the new DPI and draws again.
    void ApplyDPI() override;
    int OnMouseMove(POINT point, int keys) override;
    void OnMouseLeave() override;
    int OnMouseWheel(UINT keyState, UINT delta, POINT point) override;
    int OnLButtonDown(POINT point, int nonClient) override;
    int OnLButtonUp(POINT point, int nonClient) override;
    // The static content, then the bar.
    int DrawContent(bool force) override;
    // A tick of the repeat timer: a held button under the cursor steps again.
    void OnTimer(UINT_PTR timer) override;

    // Loads the named part images; barWidth, upHeight and downHeight follow them. False after
    // recording the error of an image that cannot be loaded.
    bool LoadPartImages();
    // The background image with the frame layout of the static's ImageType; empty after
    // recording 0x0BADB302.
    std::shared_ptr<XBitmap> LoadBackgroundImage(int line, int column, const XString& name);
    // Draws the bar into the content bitmap and lays out its parts.
    void DrawParts();
    // Recomputes whether the bar scrolls, moves the offset by a thumb drag of delta pixels,
    // clamps it and places the thumb.
    void UpdateThumb(int delta);
    void DrawUpButton();
    void DrawDownButton();
    void DrawThumb();

    // The visible height: the layout rectangle less the vertical padding (never negative).
    int ViewHeight() const;
    // ScrollHeight truncated; 0 without a layout node.
    int ContentHeight() const;
    // The current offset; 0 without a layout node.
    int ScrollOffset() const;

    // The clock of the drag redraw rule (milliseconds); tests replace it.
    static uint64_t (*tickSource)();

    int32_t lastScrollWidth = 0;
    int32_t lastScrollHeight = 0;
    int32_t partLines[XSCROLL_PART_COUNT]{};
    int32_t partColumns[XSCROLL_PART_COUNT]{};
    XString partNames[XSCROLL_PART_COUNT];
    std::shared_ptr<XBitmap> backgroundImage;
    std::shared_ptr<XBitmap> thumbImage;
    std::shared_ptr<XBitmap> upImage;
    std::shared_ptr<XBitmap> downImage;
    int32_t barWidth = 0;
    int32_t upHeight = 0;
    int32_t downHeight = 0;
    RECT barRect{};     // the bar; after DrawParts the track between the buttons
    RECT thumbRect{};
    RECT upRect{};
    RECT downRect{};
    int32_t upState = 0;      // 0 normal, 1 hover, 2 pressed
    int32_t downState = 0;
    int32_t thumbState = 0;
    int32_t upHeld = 0;
    int32_t downHeld = 0;
    int32_t dragging = 0;
    POINT dragStart{};
    int32_t dragStartOffset = 0;
    int32_t active = 0;       // the content is taller than the view
    int32_t autoHide = 0;     // ScrollAutoHide

private:
    // The DPI of the skin settings, or the system DPI when they give none.
    int Dpi() const;
    // scrollStep truncated to whole pixels.
    int StepPixels() const;
    // Adds delta to the offset (no clamp; UpdateThumb clamps).
    void MoveOffset(int64_t delta);
    // Thumb placement, a re-layout of the children, the content and a repaint.
    void Apply();
    // Redraws the parts whose state changed and queues the last one's area.
    void RefreshStates(int oldUp, int oldDown, int oldThumb);
    // The cursor in control coordinates.
    POINT CursorPoint() const;
};

#endif  // !TOVIK_REDUCED
