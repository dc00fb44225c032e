// XSlider: the skin's slider, the control of the tag "Slider".
//
// A slider shows a track image, a fill image that covers the track from its start up to the
// thumb's centre, and a thumb image of four state frames side by side (normal, hover, pressed,
// disabled). It maps the integer range minValue..maxValue onto the track, horizontally or
// vertically. The user drags or clicks the thumb, or turns the mouse wheel; the slider posts
// WM_XSKINNOTIFY_SLIDER_CHANGING (and tells its notifier) while the value changes, and
// WM_XSKINNOTIFY_SLIDER_CHANGED once per press and release. It has no keyboard handling and
// never takes the focus.
//
// The list box uses a slider child as its scroll bar: it sets minValue, maxValue, pos,
// pageSize, notifier and (full build only) wheelOff directly and reads thumbFit. The selection
// slider derives from it. Range arithmetic runs in 64 bits, so extreme bounds stay on the
// track.
//
// The uninstaller's reduced build reads the disabled images from "ImageD" and "ImageFillD"
// (instead of "ImageDis" and "ImageFillDis") and has no wheel-off switch: the wheelOff field
// does not exist there. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/align.h"
#include "skin/control.h"
#include "skin/skintypes.h"

class XXmlElement;

// The thumb frames of a slider image and the values of XSlider::state.
enum XSliderState : int32_t {
    XSLIDER_STATE_NORMAL = 0,
    XSLIDER_STATE_HOVER = 1,
    XSLIDER_STATE_PRESSED = 2,
    XSLIDER_STATE_DISABLED = 3,
};
// Frames side by side in a thumb image.
constexpr int XSLIDER_THUMB_FRAMES = 4;
// Wheel delta of one slider step: a notch of 120 moves four steps.
constexpr int XSLIDER_WHEEL_STEP = 30;
// Range a new slider has.
constexpr int32_t XSLIDER_DEFAULT_MIN = 0;
constexpr int32_t XSLIDER_DEFAULT_MAX = 10;

// Told by a slider while its value changes (the list box implements it).
class XSliderNotifier {
public:
    virtual ~XSliderNotifier() = default;
    // The slider with control ID controlId changed (or re-announced) its value.
    virtual void OnSliderChange(int32_t controlId) = 0;
};

// The Windows MulDiv over 64-bit operands: a * b / c with the quotient rounded half away from
// zero; -1 when c is 0 or the quotient does not fit in 64 bits.
int64_t SliderMulDiv(int64_t a, int64_t b, int64_t c);

class XSlider : public AControlBase {
public:
    explicit XSlider(XSkinSettings* settings);
    ~XSlider() override;

    // --- Control operations ------------------------------------------------------------------
    // The base's SetRect; the content is drawn again when the shown control changed to another
    // non-empty size (unless it draws nothing).
    int SetRect(const RECT& rect) override;
    // Reads the common attributes and the slider's own, loads the images and clamps Pos into
    // Min..Max. False after recording the error: 0x0BADB303 for ThumbImageType, ImageType or
    // Direction, 0x0BADB302 for an image that cannot be loaded.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The base's Reset; drops the images and restores the defaults. The paths stay.
    void Reset() override;
    // Reloads every named image at the new DPI (stopping at the first failure), then draws.
    void ApplyDPI() override;
    // Hover, or a drag of the thumb while the mouse is captured. 0 when the slider takes no
    // input (disabled, draws nothing, empty or hidden), else 1.
    int OnMouseMove(POINT point, int keys) override;
    // Back to the normal frame when enabled.
    void OnMouseLeave() override;
    // Moves Pos by |delta / 30| (one with Ctrl), flipped by ReverseWheel. 0 with the wheel off.
    int OnMouseWheel(UINT keyState, UINT delta, POINT point) override;
    // Captures the mouse and jumps the thumb's centre to the point. 0 when disabled or pressed.
    int OnLButtonDown(POINT point, int nonClient) override;
    // Releases the capture and posts WM_XSKINNOTIFY_SLIDER_CHANGED after a captured press.
    int OnLButtonUp(POINT point, int nonClient) override;
    // Draws track, fill and thumb into the content bitmap. Always 1.
    int DrawContent(bool force) override;
    // Switches between the normal and the disabled look. Always 1.
    int SetEnable(bool enable) override;

    // --- Slider operations -------------------------------------------------------------------
    // A four-frame image (thumbs), or empty after recording 0x0BADB302 with attribute "Image".
    std::shared_ptr<XBitmap> LoadThumbImage(int line, int column, const XString& path);
    // A track or fill image with the frame layout of the image fit, or empty after recording
    // 0x0BADB302 with attribute "Image".
    std::shared_ptr<XBitmap> LoadTrackImage(int line, int column, const XString& path);
    // Posts WM_XSKINNOTIFY_SLIDER_CHANGING (id, 0), then tells the notifier when there is one.
    void NotifyChanging();
    // Sets value from a control-relative point, between low and high; true when it changed.
    bool PosFromPoint(const XBitmap* thumb, POINT point, int32_t low, int32_t high,
                      int32_t& value);
    // Copies the part of the fill bitmap that starts at (x, y) and runs length pixels along the
    // track (and to the far edge across it) onto the same place of the content bitmap, without
    // blending.
    void DrawFill(int x, int y, int length);
    // The thumb's length along the track for thumb (0 without one) and the page size.
    int ThumbLength(const XBitmap* thumb) const;
    // Length of the track: the width, or the height of a vertical slider.
    int TrackLength() const;
    // Prepares the fill bitmap at the control's size with image drawn by the image fit; false
    // when it cannot be made.
    bool PrepareFill(const XBitmap* image);

    // --- Fields ------------------------------------------------------------------------------
    XString thumbPath;                  // "ThumbImage"
    int32_t thumbLine = -1, thumbColumn = -1;
    XString trackPath;                  // "Image"
    int32_t trackLine = -1, trackColumn = -1;
    XString fillPath;                   // "ImageFill"
    int32_t fillLine = -1, fillColumn = -1;
    XString disabledTrackPath;          // "ImageDis" ("ImageD" in the reduced build)
    int32_t disabledTrackLine = -1, disabledTrackColumn = -1;
    XString disabledFillPath;           // "ImageFillDis" ("ImageFillD" in the reduced build)
    int32_t disabledFillLine = -1, disabledFillColumn = -1;
    int32_t imageFit = 0;               // "ImageType", an XImageAlign value
    int32_t thumbFit = 0;               // "ThumbImageType", an XImageAlign value
    int32_t minValue = XSLIDER_DEFAULT_MIN;
    int32_t maxValue = XSLIDER_DEFAULT_MAX;
    int32_t pos = 0;
    std::shared_ptr<XBitmap> thumbImage;
    std::shared_ptr<XBitmap> trackImage;
    std::shared_ptr<XBitmap> fillImage;
    std::shared_ptr<XBitmap> disabledTrackImage;
    std::shared_ptr<XBitmap> disabledFillImage;
    int32_t state = XSLIDER_STATE_NORMAL;
    int32_t pageSize = 0;               // "PageSize": visible share of the range
    int32_t edgeLeft = 0;               // "EdgeLeft", used by the selection slider
    int32_t edgeRight = 0;              // "EdgeRight", used by the selection slider
    XBitmap fillBitmap;                 // scratch, 32 bpp, the control's size
    int32_t vertical = 0;               // "Direction" = "vertical"
    int32_t selectionMode = 0;          // set by the selection slider
    XSliderNotifier* notifier = nullptr;   // not owned
    bool reverseWheel = false;          // "ReverseWheel"
#if !TOVIK_REDUCED
    bool wheelOff = false;              // the wheel goes on to the parent control
#endif
    bool neverPositioned = true;        // cleared by a wheel step and the list box's first scroll

protected:
    // Whether the slider takes mouse moves: enabled, drawing, non-empty and shown.
    bool TakesMouse() const;
    // The five images dropped.
    void DropImages();
};
