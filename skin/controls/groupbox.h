// XGroupBox and XRegion: a framed group with a caption, and a window-region shape.
//
// A group box (tag "GroupBox") is a static that draws a frame image, by default the built-in
// "groupbox" nine-part frame, and clears the frame behind its caption, which the painter then
// draws over it. A region control (tag "Region") draws nothing: the transparent pixels of its
// Image, or else its own rectangle, are its part of the skin window's region. After every
// layout pass in which a region control took its rectangle, the window region is built afresh
// from every shown region control, combined by exclusive or (an area covered by two of them
// drops out), and given to the host window when it changed. The reduced build has no Region
// tag. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"
#include "skin/control.h"
#include "skin/controls/static.h"

class XXSkin;

// The built-in frame of a group box without Image.
constexpr const wchar_t* XGROUPBOX_DEFAULT_IMAGE = L"groupbox";

class XGroupBox : public XStatic {
public:
    explicit XGroupBox(XSkinSettings* settings);
    ~XGroupBox() override;

    // The static's attributes; the built-in frame when no Image is given; a caption without
    // TextFormat is drawn from the top-left over several lines and starts captionOffset pixels
    // from the left edge. False after the static's errors.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    void Reset() override { XStatic::Reset(); }
    // Rebuilds the text, loads the images (or the built-in frame) at the new DPI and draws.
    void ApplyDPI() override;
    // The static's content with the caption area made fully transparent. Always 1.
    int DrawContent(bool force) override;
    // Measures the text: captionSize, captionOffset = 2 * cy / 3 and captionRect.
    void MeasureCaption();

    SIZE captionSize{};
    RECT captionRect{};
    int32_t captionOffset = 0;

private:
    // The built-in frame as the current image (not in an image slot).
    void LoadDefaultFrame();
};

class XRegion : public AControlBase {
public:
    explicit XRegion(XSkinSettings* settings);
    ~XRegion() override;

    // Places the region at the new rectangle and marks the skin's window region for
    // rebuilding after this layout pass.
    int SetRect(const RECT& rect) override;
    // Image absent: the rectangle is the region. Image present: the region of its fully
    // transparent pixels (none for an image below 32 bits), the layout size the image's, and
    // the rectangle handed over on every pass. The control takes no mouse input. False after
    // recording 0x0BADB302 for an Image that cannot be loaded.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The base's Reset; region deleted, origin (0, 0), not rectangular.
    void Reset() override;
    // An image region is made again from its image at the new DPI, with the image's new size
    // as the layout size.
    void ApplyDPI() override;

    HRGN region = nullptr;          // skin coordinates, at regionOrigin
    POINT regionOrigin{};
    int32_t rectangular = 0;
    XString imageName;              // Image, kept for DPI changes

private:
    // The region of imageName at the skin's DPI, placed at (0, 0), and its size; false when the
    // image cannot be loaded. region is null for an image below 32 bits.
    bool MakeImageRegion(HRGN& made, SIZE& size);
};

// The window-region step after a layout pass of skin (any skin of a tree): when a region
// control took its rectangle in the pass, builds the root skin's window region afresh from every
// shown region control and applies it to the host window when it differs from the window's
// region (moved from client to window coordinates). Without any region to combine, a region
// the skin applied before is removed.
void ApplySkinWindowRegion(XXSkin* skin);
