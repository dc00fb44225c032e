#include "skin/controls/groupbox.h"

#include <vector>

#include "common/xml.h"
#include "image/draw.h"
#include "skin/builtin_controls.h"
#include "skin/controls/controltext.h"
#include "skin/controls/factories.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/imageload.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"

namespace {

// The caption starts this share of its height from the left edge: 2 * height / 3.
constexpr int kCaptionOffsetNumerator = 2;
constexpr int kCaptionOffsetDenominator = 3;

}  // namespace

// --- Group box -----------------------------------------------------------------------------------

XGroupBox::XGroupBox(XSkinSettings* skinSettings) : XStatic(skinSettings) {}

XGroupBox::~XGroupBox() {
    bitmap.Destroy();
    layer.Destroy();
}

void XGroupBox::LoadDefaultFrame() {
    imageType = XIMAGE_ALIGN_FRAME;
    // A frame that cannot be made is reported and leaves the box without frame.
    currentImage = LoadControlImage(this, 0, 0, XGROUPBOX_DEFAULT_IMAGE, XIMAGE_ALIGN_FRAME);
}

bool XGroupBox::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XStatic::LoadAttributes(element, alignSpec)) return false;
    // The group box always composes its content.
    drawsNothing = false;
    textOnly = false;
    if (!currentImage) LoadDefaultFrame();
    if (text) {
        XString value;
        if (!GetAttr(element, L"TextFormat", value)) text->attrs.format = 0;
        MeasureCaption();
    }
    alignSpec.textMargin.left = float(captionOffset);
    return true;
}

void XGroupBox::MeasureCaption() {
    if (!text) return;
    SIZE size{};
    if (text->attrs.htmlText) {
        if (text->htmlText) size = text->htmlText->SetWidth(XTEXT_MEASURE_EXTENT);
    } else if (text->font) {
        const XString& caption = text->GetText();
        size = text->font->MeasureText(text->GetMeasureDC(), caption.GetString(), -1,
                                       text->attrs.format);
    }
    captionSize = size;
    captionOffset = kCaptionOffsetNumerator * size.cy / kCaptionOffsetDenominator;
    captionRect = RECT{captionOffset, 0, captionOffset + size.cx, size.cy};
}

int XGroupBox::DrawContent(bool force) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (bitmap.IsEmpty() || width <= 0 || height <= 0) return 1;
    XStatic::DrawContent(force);
    if (text) MeasureCaption();
    // The frame line does not run through the caption.
    bitmap.FillRect(captionRect, 0);
    // The cleared caption area keeps the content from being opaque.
    if (!IsRectEmpty(&captionRect)) opaque = false;
    return 1;
}

void XGroupBox::ApplyDPI() {
    AControlBase::ApplyDPI();
    XStatic::LoadImages(alignNode ? &alignNode->spec : nullptr);
    if (!currentImage) LoadDefaultFrame();
    DrawContent(false);
}

// --- Region --------------------------------------------------------------------------------------

XRegion::XRegion(XSkinSettings* skinSettings) : AControlBase(skinSettings) {}

XRegion::~XRegion() {
    XRegion::Reset();
}

void XRegion::Reset() {
    AControlBase::Reset();
    if (region) DeleteObject(region);
    region = nullptr;
    regionOrigin = POINT{};
    rectangular = 0;
    imageName.Empty();
}

bool XRegion::MakeImageRegion(HRGN& made, SIZE& size) {
    made = nullptr;
    size = SIZE{};
    std::shared_ptr<XBitmap> image;
    if (const std::shared_ptr<XSkinFileMan> files = GetFileMan())
        // A fresh request: the image keeps the depth it was decoded at.
        image = files->LoadImage(imageName, 1, XSKIN_FRAMES_NONE, 1, SkinImageRequest());
    if (!image) return false;
    if (image->bitsPerPixel == 32 && !image->IsEmpty()) made = CreateRegionFromAlpha(*image);
    size = SIZE{image->width, image->height};
    return true;
}

bool XRegion::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    drawsNothing = true;
    XString value;
    if (!GetAttr(element, L"Image", value)) {
        rectangular = 1;
    } else {
        imageName = value;
        HRGN made = nullptr;
        SIZE size{};
        if (!MakeImageRegion(made, size)) {
            SetError(XSKINERR_IMAGE_OPEN, L"Image", value, element ? element->line : 0,
                     element ? element->column : 0);
            return false;
        }
        if (region) DeleteObject(region);
        region = made;
        alignSpec.width = float(size.cx);
        alignSpec.height = float(size.cy);
        alignSpec.alwaysApply = 1;
    }
    regionOrigin = POINT{};
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    // A region only shapes the window: like a static it takes no mouse input, so that a Region
    // laid over the page leaves the clicks to the controls under it.
    enabled = 0;
    return true;
}

void XRegion::ApplyDPI() {
    AControlBase::ApplyDPI();
    if (rectangular || imageName.IsEmpty()) return;
    HRGN made = nullptr;
    SIZE size{};
    // An image that cannot be loaded again keeps the region the control has.
    if (!MakeImageRegion(made, size)) return;
    if (region) DeleteObject(region);
    region = made;
    // The next layout pass moves the new region to the control's place.
    regionOrigin = POINT{};
    if (alignNode) {
        alignNode->spec.width = float(size.cx);
        alignNode->spec.height = float(size.cy);
    }
}

int XRegion::SetRect(const RECT& newRect) {
    const int result = AControlBase::SetRect(newRect);
    if (rectangular) {
        if (region) DeleteObject(region);
        region = CreateRectRgn(rect.left, rect.top, rect.right, rect.bottom);
    } else if (region && (regionOrigin.x != rect.left || regionOrigin.y != rect.top)) {
        OffsetRgn(region, rect.left - regionOrigin.x, rect.top - regionOrigin.y);
        regionOrigin = POINT{rect.left, rect.top};
    }
    // The window region is built again once the pass is over.
    if (skin) {
        XXSkin* root = skin->GetRootSkin();
        if (root->rect.right > root->rect.left && root->rect.bottom > root->rect.top &&
            !root->windowRegion)
            root->windowRegion = CreateRectRgn(0, 0, 0, 0);
    }
    return result;
}

namespace {

// XORs the region of every shown region control at or below control into shape; true when
// there was one.
bool CombineRegionControls(AControlBase* control, HRGN shape) {
    bool any = false;
    std::vector<AControlBase*> stack{control};
    while (!stack.empty()) {
        AControlBase* current = stack.back();
        stack.pop_back();
        // A hidden control shapes nothing, nor do its children.
        if (current->alignNode && !current->alignNode->spec.show) continue;
        if (auto* regionControl = dynamic_cast<XRegion*>(current)) {
            if (regionControl->region) {
                CombineRgn(shape, shape, regionControl->region, RGN_XOR);
                any = true;
            }
        }
        for (AControlBase* child : current->children)
            if (child) stack.push_back(child);
    }
    return any;
}

}  // namespace

void ApplySkinWindowRegion(XXSkin* skin) {
    if (!skin) return;
    XXSkin* root = skin->GetRootSkin();
    if (!root || !root->windowRegion) return;
    HRGN shape = root->windowRegion;
    root->windowRegion = nullptr;
    SetRectRgn(shape, 0, 0, 0, 0);
    const bool any = CombineRegionControls(root, shape);
    const HWND host = root->hostWindow;
    if (!host || !IsWindow(host)) {
        DeleteObject(shape);
        return;
    }
    if (!any) {
        DeleteObject(shape);
        if (root->regionApplied) {
            SetWindowRgn(host, nullptr, TRUE);
            root->regionApplied = false;
        }
        return;
    }
    // Window regions are relative to the window's top-left corner, not the client area's.
    RECT windowRect{}, clientRect{};
    GetWindowRect(host, &windowRect);
    GetClientRect(host, &clientRect);
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&clientRect), 2);
    if (!EqualRect(&windowRect, &clientRect))
        OffsetRgn(shape, clientRect.left - windowRect.left, clientRect.top - windowRect.top);

    HRGN current = CreateRectRgn(0, 0, 0, 0);
    const bool same = current && GetWindowRgn(host, current) != ERROR && EqualRgn(current, shape);
    if (current) DeleteObject(current);
    if (same) {
        DeleteObject(shape);
        return;
    }
    // The window owns the region from here on.
    if (SetWindowRgn(host, shape, TRUE))
        root->regionApplied = true;
    else
        DeleteObject(shape);
}

AControlBase* CreateGroupBoxControl(void*, XSkinSettings* settings) { return new XGroupBox(settings); }
AControlBase* CreateRegionControl(void*, XSkinSettings* settings) { return new XRegion(settings); }
