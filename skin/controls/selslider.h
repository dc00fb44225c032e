// XSelectionSlider: a range slider, the control of the tag "SelectionSlider".
//
// On one track a left and a right thumb mark the start and the end of a selection within
// minValue..maxValue, and an optional middle thumb (the slider's "ThumbImage") shows and sets
// the slider's pos. The fill image shows between the two side thumbs. The user drags the
// thumbs; a press away from the side thumbs moves the middle position. It posts
// WM_XSKINNOTIFY_SLIDER_CHANGING while a drag changes a value and WM_XSKINNOTIFY_SLIDER_CHANGED
// on release, both with the moved thumb as lParam (0 middle, 1 left, 2 right). No wheel, no
// keyboard. A DPI change reloads all three thumbs at the new scale.
//
// The uninstaller's reduced build has no selection slider. UI thread only.
#pragma once
#if !TOVIK_REDUCED
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/align.h"
#include "skin/controls/slider.h"
#include "skin/skintypes.h"

class XXmlElement;

// The thumbs of a selection slider, also the lParam of its messages.
enum XSelectionThumb : int32_t {
    XSELTHUMB_MIDDLE = 0,
    XSELTHUMB_LEFT = 1,
    XSELTHUMB_RIGHT = 2,
};

// Where PlaceThumb puts a thumb: its top-left corner and its centre along the track.
struct XThumbPlace {
    POINT topLeft{};
    int32_t centre = 0;
};

class XSelectionSlider : public XSlider {
public:
    explicit XSelectionSlider(XSkinSettings* settings);
    ~XSelectionSlider() override;

    // The slider's attributes (without ThumbImage, ThumbImageType and PageSize), then the side
    // thumbs, the optional middle thumb, MinimumSelectionLength and CenterThumbTop. False
    // after recording the error: 0x0BADB205 when a side thumb is missing, the image errors of
    // LoadThumbImage.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The slider's Reset in selection mode; side images released, selection Min..Max, no hit
    // rectangles, the defaults of the selection fields.
    void Reset() override;
    // The slider's reload, then both side thumbs at the new scale; draws again.
    void ApplyDPI() override;
    // A drag of the pressed thumb while captured, else hover of the chosen thumb. 0 when
    // disabled, else 1.
    int OnMouseMove(POINT point, int keys) override;
    // Every thumb back to normal when enabled.
    void OnMouseLeave() override;
    // A selection slider has no wheel.
    int OnMouseWheel(UINT keyState, UINT delta, POINT point) override;
    // Presses a side thumb, or moves the middle position to the point. 0 when disabled or
    // already pressed.
    int OnLButtonDown(POINT point, int nonClient) override;
    // Releases the pressed thumb and posts WM_XSKINNOTIFY_SLIDER_CHANGED after a captured
    // press. 0 when disabled or nothing was pressed.
    int OnLButtonUp(POINT point, int nonClient) override;
    // Track, the fill between the side thumbs, the side thumbs and the middle thumb. Always 1.
    int DrawContent(bool force) override;
    // Every thumb in the normal or the disabled frame. Always 1.
    int SetEnable(bool enable) override;

    // Where thumb (an XSelectionThumb) of image stands for value.
    XThumbPlace PlaceThumb(const XBitmap* image, int thumb, int32_t value) const;
    // Sets value from a control-relative point, between low and high (low wins when low >
    // high); true when it changed.
    bool PosFromPoint(POINT point, int64_t low, int64_t high, int32_t& value) const;
    // The thumb (an XSelectionThumb) a point of the control belongs to, by distance.
    int ChooseThumb(POINT point) const;
    // The start of the thumbs' travel along the track and its length.
    void Travel(int64_t& start, int64_t& length) const;

    // --- Fields ------------------------------------------------------------------------------
    std::shared_ptr<XBitmap> leftImage;     // "ThumbImageLeft"
    std::shared_ptr<XBitmap> rightImage;    // "ThumbImageRight"
    int32_t selectionStart = XSLIDER_DEFAULT_MIN;
    int32_t selectionEnd = XSLIDER_DEFAULT_MAX;
    POINT pressPoint{};
    int32_t leftState = XSLIDER_STATE_NORMAL;
    int32_t rightState = XSLIDER_STATE_NORMAL;
    RECT leftRect{};
    RECT rightRect{};
    RECT middleRect{};
    int32_t leftFrameWidth = 0, leftFrameHeight = 0;
    int32_t rightFrameWidth = 0, rightFrameHeight = 0;
    int32_t middleFrameWidth = 0, middleFrameHeight = 0;
    int32_t movedThumb = XSELTHUMB_MIDDLE;
    int32_t minimumSelectionLength = 0;     // "MinimumSelectionLength"
    bool centerThumbTop = true;             // "CenterThumbTop"
    // The side thumbs' paths and the element's place, for the reload at a new DPI.
    XString leftPath;
    XString rightPath;
    int32_t sideLine = -1, sideColumn = -1;

private:
    // Takes the frame sizes of the three thumb images.
    void TakeFrameSizes();
};

#endif  // !TOVIK_REDUCED
