#include "skin/controls/static.h"

#include <algorithm>

#include "common/dpi.h"
#include "common/xml.h"
#include "image/draw.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skinbitmap.h"

namespace {

// The attribute names of the image slots.
const wchar_t* const kSlotAttributes[XSTATIC_IMAGE_SLOTS] = {
    L"Image", L"Image2", L"Image3", L"Image4", L"Image5",
    L"Image6", L"Image7", L"Image8", L"Image9",
};

// The align mode the ImageType value "default" of the Image attribute implies.
constexpr int kDefaultImageAlign = XIMAGE_ALIGN_FILLFRAME;

// The lowest system colour value: -n stands for the COLOR_ index n.
constexpr int32_t kLowestSystemColour = -255;

// 0xAABBGGRR of a skin colour value (-n is system colour n) with full alpha.
uint32_t OpaqueColour(int32_t colour) {
    uint32_t rgb = uint32_t(colour);
    if (colour < 0) rgb = colour >= kLowestSystemColour ? uint32_t(GetSysColor(-colour)) : 0;
    return 0xFF000000u | (rgb & 0x00FFFFFFu);
}

// Whether a layout spec's align mode leaves the width (not docked top or bottom) or the height
// (not docked left or right) to the control.
bool WidthIsFree(const XAlignSpec& spec) {
    return spec.mode != XALIGN_TOP && spec.mode != XALIGN_BOTTOM;
}
bool HeightIsFree(const XAlignSpec& spec) {
    return spec.mode != XALIGN_LEFT && spec.mode != XALIGN_RIGHT;
}

// True when every pixel of the width x height block at (0, 0) of a 32-bit bitmap has alpha 255.
// The block must lie inside the bitmap.
bool BlockIsOpaque(const XBitmap& bitmap, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bitmap.pixels + size_t(y) * size_t(bitmap.stride);
        for (int x = 0; x < width; ++x)
            if (row[size_t(x) * 4 + 3] != 0xFF) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<XBitmap> LoadControlImage(AControlBase* control, int line, int column,
                                          const XString& name, int alignMode) {
    if (!control) return {};
    const SkinImageRequest request = MakeSkinImageRequest();
    const int scaleWithDpi = alignMode == XIMAGE_ALIGN_COVER ? 0 : control->resizeImageWithDPI;
    int frames = XSKIN_FRAMES_NONE;
    switch (alignMode) {
    case XIMAGE_ALIGN_FRAME:
    case XIMAGE_ALIGN_FILLFRAME:
        frames = XSKIN_FRAMES_GRID3X3;
        break;
    case XIMAGE_ALIGN_HFRAME:
        frames = XSKIN_FRAMES_HORZ3;
        break;
    case XIMAGE_ALIGN_VFRAME:
        frames = XSKIN_FRAMES_VERT3;
        break;
    default:
        break;
    }
    std::shared_ptr<XBitmap> image;
    if (const std::shared_ptr<XSkinFileMan> files = control->GetFileMan())
        image = files->LoadImage(name, 0, frames, scaleWithDpi, request);
    if (!image) control->SetError(XSKINERR_IMAGE_OPEN, L"Image", name, line, column);
    return image;
}

XStatic::XStatic(XSkinSettings* skinSettings) : AControlBase(skinSettings) {
    ClearImageNames();
    XStatic::Reset();
}

XStatic::~XStatic() {
    ReleaseImages();
    tileImage.reset();
    bitmap.Destroy();
    layer.Destroy();
    XStatic::Reset();
}

void XStatic::ReleaseImages() {
    currentImage.reset();
    for (std::shared_ptr<XBitmap>& image : images) image.reset();
}

void XStatic::Reset() {
    AControlBase::Reset();
    color = XSKIN_COLOR_TRANSPARENT;
    ReleaseImages();
    imageType = 0;
#if TOVIK_REDUCED
    hasClearColor = false;
    clearColor = XSKIN_COLOR_TRANSPARENT;
#endif
}

void XStatic::ClearImageNames() {
    for (int slot = 0; slot < XSTATIC_IMAGE_SLOTS; ++slot) {
        imageNames[slot].Empty();
        imageLines[slot] = -1;
        imageColumns[slot] = -1;
    }
    tileImageName.Empty();
    tileImageLine = -1;
    tileImageColumn = -1;
    widthFollowsImage = 0;
    heightFollowsImage = 0;
}

bool XStatic::SetImageSlot(int index, const XString& imageName, XAlignSpec* layoutSpec,
                           const XXmlElement* element) {
    if (index < 0 || index >= XSTATIC_IMAGE_SLOTS) return true;
    imageNames[index] = imageName;
    imageLines[index] = element ? element->line : 0;
    imageColumns[index] = element ? element->column : 0;
    if (index == 0 && layoutSpec) {
        if (WidthIsFree(*layoutSpec) && layoutSpec->width == XALIGN_UNSET) widthFollowsImage = 1;
        if (HeightIsFree(*layoutSpec) && layoutSpec->height == XALIGN_UNSET) heightFollowsImage = 1;
    }
    drawsNothing = false;
    imageCount = index + 1;
    return true;
}

bool XStatic::LoadImages(XAlignSpec* layoutSpec) {
    ReleaseImages();
    for (int slot = 0; slot < XSTATIC_IMAGE_SLOTS; ++slot) {
        if (imageNames[slot].IsEmpty()) continue;
        images[slot] = LoadControlImage(this, imageLines[slot], imageColumns[slot],
                                        imageNames[slot], imageType);
        if (!images[slot]) return false;
    }
    currentImage = images[0];
    if (currentImage && layoutSpec) {
        if (widthFollowsImage) layoutSpec->width = float(currentImage->width);
        if (heightFollowsImage) layoutSpec->height = float(currentImage->height);
    }
    tileImage.reset();
    if (tileImageName.IsEmpty()) return true;
    tileImage = LoadControlImage(this, tileImageLine, tileImageColumn, tileImageName,
                                 XIMAGE_ALIGN_TILE);
    return tileImage != nullptr;
}

bool XStatic::HasBackgroundFill() const {
    if (color != XSKIN_COLOR_TRANSPARENT) return true;
#if TOVIK_REDUCED
    if (hasClearColor) return clearColor != XSKIN_COLOR_TRANSPARENT;
    return settings && (settings->staticFillColor >> 24) != 0;
#else
    return false;
#endif
}

bool XStatic::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    const bool rightToLeft = settings && settings->rightToLeft;
    XString value;

    currentImageNum = 0;
    imageCount = 0;
    drawsNothing = true;
    // A static takes no mouse input unless NcHitTest gives it a hit-test value.
    enabled = 0;

    if (GetAttr(element, L"Color", value)) {
        color = ParseColorAttr(value);
        drawsNothing = false;
        opaque = true;
    }
#if TOVIK_REDUCED
    if (GetAttr(element, L"ClearColor", value)) {
        hasClearColor = true;
        clearColor = ParseColorAttr(value);
    }
#endif

    ClearImageNames();

    if (GetAttr(element, L"ImageType", value) && !ParseImageAlign(value, imageType)) {
        SetError(XSKINERR_INVALID_VALUE, L"ImageType", value, row, col);
        return false;
    }

    if (rightToLeft && GetAttr(element, L"ImageRTL", value)) {
        SetImageSlot(0, value, &alignSpec, element);
    } else if (GetAttr(element, L"Image", value)) {
        if (value == L"default") {
            value = XSTATIC_DEFAULT_IMAGE;
            imageType = kDefaultImageAlign;
        }
        SetImageSlot(0, value, &alignSpec, element);
    }
    for (int slot = 1; slot < XSTATIC_IMAGE_SLOTS; ++slot) {
        if (!GetAttr(element, kSlotAttributes[slot], value)) continue;
        imageNames[slot] = value;
        imageLines[slot] = row;
        imageColumns[slot] = col;
        drawsNothing = false;
        imageCount = slot + 1;
    }
    if (GetAttr(element, L"TileImage", value)) {
        tileImageName = value;
        tileImageLine = row;
        tileImageColumn = col;
    }

    if (!LoadImages(&alignSpec)) return false;

    const int dpi = settings ? settings->dpi : 0;
    if (WidthIsFree(alignSpec) && alignSpec.width == XALIGN_UNSET)
        alignSpec.width = DpiScaleF(XSTATIC_DEFAULT_SIZE, dpi);
    if (HeightIsFree(alignSpec) && alignSpec.height == XALIGN_UNSET)
        alignSpec.height = DpiScaleF(XSTATIC_DEFAULT_SIZE, dpi);

    if (GetAttr(element, L"NcHitTest", value)) {
        ncHitTest = ParseNcHitTest(value, rightToLeft);
        enabled = 1;
    }

    if (alpha != 255 || blur != 0 || borderWidth != 0 || text) drawsNothing = false;
#if TOVIK_REDUCED
    // The reduced build fills a static without image and Color instead of leaving it clear.
    if (!currentImage && color == XSKIN_COLOR_TRANSPARENT && HasBackgroundFill()) {
        drawsNothing = false;
        opaque = true;
    }
#endif
    if (!currentImage && !HasBackgroundFill() && borderWidth == 0) textOnly = true;
    return true;
}

int XStatic::DrawContent(bool) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (bitmap.IsEmpty() || width <= 0 || height <= 0) return 1;
    // Only the part of the control that the bitmap holds is drawn.
    const int cx = std::min(width, bitmap.width);
    const int cy = std::min(height, bitmap.height);
    const bool rightToLeft = settings && settings->rightToLeft;

    if (!currentImage && color != XSKIN_COLOR_TRANSPARENT) {
        bitmap.Fill(OpaqueColour(color));
#if TOVIK_REDUCED
    } else if (!currentImage && hasClearColor) {
        if (clearColor == XSKIN_COLOR_TRANSPARENT)
            bitmap.Fill(0);
        else
            bitmap.Fill(OpaqueColour(clearColor));
    } else if (!currentImage) {
        bitmap.Fill(settings ? settings->staticFillColor : 0);
#endif
    } else {
        bitmap.Fill(0);
    }

    if (currentImage) {
        const XSkinBitmap* skinImage = XSkinBitmap::FromBitmap(currentImage.get());
        if (skinImage->isVector && skinImage->vectorSource && imageType == XIMAGE_ALIGN_STRETCH) {
            // Rendered again at the control's size; a failed render leaves the area clear and
            // the content bitmap as it is.
            XBitmap rendered;
            if (DecodeVectorImage(*skinImage->vectorSource, &rendered, width, height) &&
                (rendered.bitsPerPixel == 32 || XBitmap::ConvertTo32Bit(&rendered)))
                XBitmap::Draw(&rendered, &bitmap, 0, 0, 0, 0, cx, cy, false);
        } else {
            DrawBitmapAligned(imageType, currentImage.get(), &bitmap, cx, cy, rightToLeft, false);
        }
    }

    if (tileImage)
        DrawBitmapAligned(XIMAGE_ALIGN_TILE, tileImage.get(), &bitmap, cx, cy, rightToLeft, true);

    if (borderWidth != 0) {
        // One pixel wide, whatever the border width; corners cut or rounded by borderRound.
        const RECT frame{0, 0, width - 1, height - 1};
        bitmap.DrawRoundRect(frame, borderColor, borderRound);
        bitmap.ClearCorners(frame, borderRound);
    }

    // Computed over the finished content, so that corners cleared by the border count.
    opaque = alpha == 255 && !drawsNothing && bitmap.bitsPerPixel == 32 && width <= bitmap.width &&
             height <= bitmap.height && BlockIsOpaque(bitmap, width, height);
    return 1;
}

int XStatic::SetImageNum(int n) {
    if (n < 0 || n >= XSTATIC_IMAGE_SLOTS || !images[n]) return 0;
    currentImageNum = n;
    currentImage = images[n];
    // The content now holds an image to blit.
    textOnly = false;
    DrawContent(false);
    Invalidate();
    return 1;
}

int XStatic::SetRect(const RECT& newRect) { return SetRectRedrawing(newRect); }

void XStatic::ApplyDPI() {
    AControlBase::ApplyDPI();
    XAlignSpec* layoutSpec = alignNode ? &alignNode->spec : nullptr;
    // A reload that fails keeps the images the control had, so that it does not go blank.
    std::shared_ptr<XBitmap> oldImages[XSTATIC_IMAGE_SLOTS];
    for (int slot = 0; slot < XSTATIC_IMAGE_SLOTS; ++slot) oldImages[slot] = images[slot];
    std::shared_ptr<XBitmap> oldCurrent = currentImage, oldTile = tileImage;
    if (LoadImages(layoutSpec)) {
        // The image chosen before the DPI change is shown again.
        if (currentImageNum >= 0 && currentImageNum < XSTATIC_IMAGE_SLOTS &&
            images[currentImageNum])
            currentImage = images[currentImageNum];
        else
            currentImageNum = 0;
    } else {
        for (int slot = 0; slot < XSTATIC_IMAGE_SLOTS; ++slot) images[slot] = oldImages[slot];
        currentImage = oldCurrent;
        tileImage = oldTile;
    }
    DrawContent(false);
}
