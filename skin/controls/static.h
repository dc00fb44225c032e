// XStatic: the skin control of the tag "Static". A panel that shows a background colour, one of
// up to nine images, an optional tiled image, a one-pixel border and the control's text (the
// painter draws the text over the content). It is also the base of the group box, the splitter,
// the scroll bar and the launcher's own list and tab controls, which use its attribute loading,
// image slots and content drawing. A script switches the visible image with SetImageNum.
//
// The uninstaller's reduced build fills a static without image and Color with its ClearColor or,
// without one, with the settings' staticFillColor instead of leaving it transparent.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/align.h"
#include "skin/attrparse.h"
#include "skin/control.h"
#include "skin/skintypes.h"

class XXmlElement;

// Image slots of a static: Image (or ImageRTL), Image2 ... Image9.
constexpr int XSTATIC_IMAGE_SLOTS = 9;
// Width and height at 96 DPI a static gets in a direction its layout leaves unset.
constexpr float XSTATIC_DEFAULT_SIZE = 30.0f;
// The built-in panel image that the Image value "default" names.
constexpr const wchar_t* XSTATIC_DEFAULT_IMAGE = L"static_default";

class XStatic : public AControlBase {
public:
    explicit XStatic(XSkinSettings* settings);
    ~XStatic() override;

    int SetRect(const RECT& rect) override;
    // Reads the common attributes, then Color, ImageType, the images and NcHitTest, loads the
    // images and gives an unsized layout direction the default size. False after recording an
    // error (0x0BADB303 for ImageType, 0x0BADB302 for an image that cannot be loaded).
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The control base's Reset; no colour, no images, image type 0.
    void Reset() override;
    // Rebuilds the text part, loads the images again at the new DPI (showing the image that was
    // chosen before) and draws the content again.
    void ApplyDPI() override;
    // Draws colour, image, tile image and border into the content bitmap; computes opaque.
    int DrawContent(bool force) override;
    // Shows image n (0-8) when that slot is loaded: true; false and nothing changes otherwise.
    int SetImageNum(int n) override;
    int GetImageNum() override { return currentImageNum; }
    int GetImageCount() override { return imageCount; }

    // Every image name, the tile name, their positions and both follow flags back to defaults.
    void ClearImageNames();
    // Names slot index with the element's position; slot 0 with a layout spec lets an unset
    // width or height follow the image. Always true.
    bool SetImageSlot(int index, const XString& imageName, XAlignSpec* layoutSpec,
                      const XXmlElement* element);
    // Loads every named slot and the tile image; the first image becomes the current one and
    // sets the followed layout sizes. False after recording the error of an image that cannot
    // be loaded.
    bool LoadImages(XAlignSpec* layoutSpec);

    // Fields of the static, added to the control base's.
    int32_t color = XSKIN_COLOR_TRANSPARENT;          // background; -1 none; -n system colour n
    std::shared_ptr<XBitmap> currentImage;            // the image shown (one of images)
    std::shared_ptr<XBitmap> tileImage;               // TileImage, drawn tiled over the content
    int32_t imageType = 0;                            // image align mode of the images
    XString imageNames[XSTATIC_IMAGE_SLOTS];
    int32_t imageLines[XSTATIC_IMAGE_SLOTS];
    int32_t imageColumns[XSTATIC_IMAGE_SLOTS];
    uint8_t widthFollowsImage = 0;
    uint8_t heightFollowsImage = 0;
    XString tileImageName;
    int32_t tileImageLine = -1;
    int32_t tileImageColumn = -1;
    int32_t currentImageNum = 0;
    int32_t imageCount = 0;                           // one more than the highest named slot
    std::shared_ptr<XBitmap> images[XSTATIC_IMAGE_SLOTS];
#if TOVIK_REDUCED
    bool hasClearColor = false;                       // the element named a ClearColor
    int32_t clearColor = XSKIN_COLOR_TRANSPARENT;     // ClearColor as a skin colour value
#endif

private:
    // Releases the images and the current image.
    void ReleaseImages();
    // Whether the background is filled with a colour when no image is shown.
    bool HasBackgroundFill() const;
};

// Loads the image name for control with the frame layout of alignMode (scaled with the DPI
// unless the mode is cover or the control says otherwise). Empty after recording 0x0BADB302
// with attribute "Image", the name and line and column.
std::shared_ptr<XBitmap> LoadControlImage(AControlBase* control, int line, int column,
                                          const XString& name, int alignMode);
