/*
 * Implements the skin's push button and the skin's hand-over between popup-menu buttons. A button
 * loads up to XBUTTON_IMAGE_SLOTS images, each a horizontal strip of equal state frames, and draws
 * the frame of its visual state into its content bitmap. State changes either redraw at once or
 * cross-fade between two pre-drawn pictures, one BlendFadeStep per control timer tick. The mouse
 * handlers move the button between states, light a linked partner button, and on release deliver a
 * command: queued through the skin's message window, or sent synchronously for menu buttons, with
 * guards for a skin cleared during the send.
 */
#include "skin/controls/button.h"

#include <algorithm>

#include "common/xml.h"
#include "image/draw.h"
#include "image/framework.h"
#include "skin/attrparse.h"
#include "skin/controls/controltext.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/idtable.h"
#include "skin/imageload.h"
#include "skin/shadowwin.h"
#include "skin/skin.h"
#include "skin/skinbitmap.h"

namespace {

// The attribute names of the image slots and of their right-to-left replacements.
const wchar_t* const kImageAttributes[XBUTTON_IMAGE_SLOTS] = {
    L"Image", L"Image2", L"Image3", L"Image4", L"Image5",
};
// Read only when the skin is right-to-left; each name replaces the path of the slot with the same
// index.
const wchar_t* const kImageRtlAttributes[XBUTTON_IMAGE_SLOTS] = {
    L"ImageRTL", L"Image2RTL", L"Image3RTL", L"Image4RTL", L"Image5RTL",
};

// The image types a button accepts, by name.
const struct {
    const wchar_t* name;
    int32_t value;
} kImageTypes[] = {
    {L"default", XIMAGE_ALIGN_DEFAULT},         {L"center", XIMAGE_ALIGN_CENTER},
    {L"tile", XIMAGE_ALIGN_TILE},               {L"hframe", XIMAGE_ALIGN_HFRAME},
    {L"vframe", XIMAGE_ALIGN_VFRAME},           {L"fillframe", XIMAGE_ALIGN_FILLFRAME},
    {L"left_center", XIMAGE_ALIGN_LEFT_CENTER}, {L"follow", XIMAGE_ALIGN_FOLLOW},
};

// Sizes of a fade below these are taken as these, so that every fade steps and ends.
constexpr int32_t kMinFadeSpeed = 1;
// The frame time is only kept from going negative; zero is passed to the timer as it is.
constexpr int32_t kMinFadeFrameTime = 0;

// Copies the block (sx, sy, w, h) of src to (dx, dy) of dst, clipped to area as well as to both
// bitmaps.
void DrawClipped(const XBitmap* src, XBitmap* dst, const RECT& area, int dx, int dy, int sx,
                 int sy, int w, int h) {
    // Computed in 64 bits so that dx + w cannot overflow; for example dx = -5 with area.left = 0
    // gives left = 0 and moves the source start 5 pixels right.
    const int64_t left = std::max<int64_t>(dx, area.left);
    const int64_t top = std::max<int64_t>(dy, area.top);
    const int64_t right = std::min<int64_t>(int64_t(dx) + w, area.right);
    const int64_t bottom = std::min<int64_t>(int64_t(dy) + h, area.bottom);
    if (right <= left || bottom <= top) return;
    XBitmap::Draw(src, dst, int(left), int(top), int(sx + (left - dx)), int(sy + (top - dy)),
                  int(right - left), int(bottom - top), false);
}

}  // namespace

// Cross-fades from and to into target at level k, per channel; with a table the blend is a lookup,
// otherwise it is computed. A pixel transparent in only one picture keeps that picture's colour
// and fades only its alpha, so colours do not darken towards black. When both are transparent, the
// else branch yields alpha 0.
void BlendFadeStep(const XBitmap& from, const XBitmap& to, XBitmap& target, int k,
                   const uint8_t* table) {
    // Only 32-bit pixels with alpha in byte 3 are handled; any other format leaves target
    // untouched.
    if (from.bitsPerPixel != 32 || to.bitsPerPixel != 32 || target.bitsPerPixel != 32) return;
    k = std::clamp(k, 0, XBUTTON_FADE_LEVEL_MAX);
    int dx = 0, dy = 0, sx = 0, sy = 0;
    int w = std::min(from.width, to.width), h = std::min(from.height, to.height);
    // The blit is limited to the smaller of the two pictures, then clipped to target by
    // ClipBlitRect.
    if (w <= 0 || h <= 0 || !XBitmap::ClipBlitRect(&to, &target, dx, dy, sx, sy, w, h)) return;
    const uint32_t ik = uint32_t(XBUTTON_FADE_LEVEL_MAX - k), uk = uint32_t(k);
    // t[a][b][k] = (a * k + b * (255 - k)) / 255 lies at a * 65536 + b * 256 + k.
    const uint8_t* tk = table ? table + k : nullptr;
    // Each row starts at its own stride offset, so padded rows are handled.
    for (int y = 0; y < h; ++y) {
        const uint8_t* f = from.pixels + int64_t(y) * from.stride;
        const uint8_t* t = to.pixels + int64_t(y) * to.stride;
        uint8_t* d = target.pixels + int64_t(y) * target.stride;
        if (tk) {
            for (int x = 0; x < w; ++x, f += 4, t += 4, d += 4) {
                if (f[3] && t[3]) {
                    for (int c = 0; c < 4; ++c)
                        d[c] = tk[uint32_t(t[c]) << 16 | uint32_t(f[c]) << 8];
                } else if (f[3]) {
                    d[0] = f[0], d[1] = f[1], d[2] = f[2];
                    d[3] = tk[uint32_t(f[3]) << 8];
                } else {
                    d[0] = t[0], d[1] = t[1], d[2] = t[2];
                    d[3] = tk[uint32_t(t[3]) << 16];
                }
            }
        } else {
            for (int x = 0; x < w; ++x, f += 4, t += 4, d += 4) {
                if (f[3] && t[3]) {
                    for (int c = 0; c < 4; ++c) d[c] = uint8_t((ik * f[c] + uk * t[c]) / 255);
                } else if (f[3]) {
                    d[0] = f[0], d[1] = f[1], d[2] = f[2];
                    d[3] = uint8_t(ik * f[3] / 255);
                } else {
                    d[0] = t[0], d[1] = t[1], d[2] = t[2];
                    d[3] = uint8_t(uk * t[3] / 255);
                }
            }
        }
    }
}

// The image positions are set to -1 here because Reset does not touch them; the qualified call
// keeps the button's own Reset explicit during construction.
XButton::XButton(XSkinSettings* skinSettings) : AControlBase(skinSettings) {
    for (int slot = 0; slot < XBUTTON_IMAGE_SLOTS; ++slot) {
        imageLines[slot] = -1;
        imageColumns[slot] = -1;
    }
    XButton::Reset();
    imageNumber = 0;
}

XButton::~XButton() {
    // The fade is ended first, which kills its timer, so no tick reaches a button that is being
    // torn down.
    StopTransition();
    bitmap.Destroy();
    layer.Destroy();
    XButton::Reset();
}

void XButton::Reset() {
    AControlBase::Reset();
    // Only the shared references are dropped; the bitmaps live on as long as other holders keep
    // them.
    currentImage.reset();
    for (std::shared_ptr<XBitmap>& image : images) image.reset();
    imageType = 0;
    stateIndex = XBUTTON_STATE_NORMAL;
    frameWidth = frameHeight = 0;
    held = 0;
    menuButton = 0;
    commandRunning = 0;
    useAlphaRegion = 0;
    imageNumber = 0;
    hover = 0;
}

// --- Loading -------------------------------------------------------------------------------------

bool XButton::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    // Set before the base call, so the common attributes start from a button being a tab stop.
    tabStop = true;
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    const bool rightToLeft = settings && settings->rightToLeft;

    // A button without an id would have no command to post, so one is made and the button
    // registered under it.
    if (id == 0 && skin && skin->idTable) {
        // Every button has a command to deliver: an anonymous one is named after the table's
        // last automatic number and takes the next.
        XSkinIdTable* table = skin->idTable;
        const XString anonymous = FormatString(L"Anom%u", unsigned(table->GetLastAutoId()));
        id = table->AddName(anonymous);
        table->RegisterControl(id, this);
    }

    // Cleared first, so loading again does not keep paths or positions from an earlier element.
    imageNumber = 0;
    for (int slot = 0; slot < XBUTTON_IMAGE_SLOTS; ++slot) {
        imagePaths[slot].Empty();
        imageLines[slot] = -1;
        imageColumns[slot] = -1;
    }
    widthFromImage = heightFromImage = hasColor = 0;
    color = 0;

    XString value;
    // An ImageType name not in kImageTypes stops the load with an error; a missing attribute keeps
    // the current type.
    if (GetAttr(element, L"ImageType", value) &&
        !FindNamedValue(kImageTypes, value.GetString(), imageType)) {
        SetError(XSKINERR_INVALID_VALUE, L"ImageType", value, row, col);
        return false;
    }
    const auto setPath = [&](int slot, const XString& name) {
        imagePaths[slot] = name;
        imageLines[slot] = row;
        imageColumns[slot] = col;
    };
    if (GetAttr(element, kImageAttributes[0], value)) setPath(0, value);
    if (!imagePaths[0].IsEmpty()) {
        // Width is taken from the image only when the alignment mode does not fix the width and no
        // width was given; height is handled the same way for the left and right modes.
        if (alignSpec.mode != XALIGN_TOP && alignSpec.mode != XALIGN_BOTTOM &&
            alignSpec.width == XALIGN_UNSET)
            widthFromImage = 1;
        if (alignSpec.mode != XALIGN_LEFT && alignSpec.mode != XALIGN_RIGHT &&
            alignSpec.height == XALIGN_UNSET)
            heightFromImage = 1;
    }
    // The right-to-left image replaces the path after the sizing decision, and LoadImages then
    // sizes from whichever image was loaded.
    if (rightToLeft && GetAttr(element, kImageRtlAttributes[0], value)) setPath(0, value);
    for (int slot = 1; slot < XBUTTON_IMAGE_SLOTS; ++slot)
        if (GetAttr(element, kImageAttributes[slot], value)) setPath(slot, value);
    if (rightToLeft)
        for (int slot = 1; slot < XBUTTON_IMAGE_SLOTS; ++slot)
            if (GetAttr(element, kImageRtlAttributes[slot], value)) setPath(slot, value);
    // Loading fills the width and height that were flagged from the image into alignSpec.
    if (!LoadImages(&alignSpec)) return false;

    if (GetAttr(element, L"MenuButton", value)) menuButton = ParseBoolAttr(value) ? 1 : 0;
    transition.enabled = settings ? settings->alphaTransition : 1;
    transition.speed = settings && settings->alphaTransitionSpeed != 0
                           ? settings->alphaTransitionSpeed
                           : XBUTTON_DEFAULT_FADE_SPEED;
    transition.frameTime = XBUTTON_DEFAULT_FADE_FRAME_TIME;
    // The per-element speed and frame time are read only when AlphaTransition is given, and only
    // then can the skin-wide switch turn the fade off.
    if (GetAttr(element, L"AlphaTransition", value)) {
        transition.enabled = ParseBoolAttr(value) ? 1 : 0;
        if (settings && settings->alphaTransitionsOff) transition.enabled = 0;
        if (GetAttr(element, L"AlphaTransitionSpeed", value))
            transition.speed = ParseIntText(value);
        if (GetAttr(element, L"AlphaTransitionFrameTime", value))
            transition.frameTime = ParseIntText(value);
    }
    // A speed below 1 would never reach the new picture, a negative period never tick.
    transition.speed = std::max(transition.speed, kMinFadeSpeed);
    transition.frameTime = std::max(transition.frameTime, kMinFadeFrameTime);
    if (GetAttr(element, L"UseAlphaRegion", value)) useAlphaRegion = ParseBoolAttr(value) ? 1 : 0;
    if (GetAttr(element, L"OnClick", value)) onClick = value;
    if (GetAttr(element, L"Color", value)) {
        hasColor = 1;
        // The alpha byte is forced to 0xFF, so a colour fill is always fully opaque.
        color = uint32_t(ParseColorAttr(value)) | 0xFF000000u;
    }
    // Nothing to paint besides a possible text: no border, image, text or colour.
    if (borderWidth == 0 && !currentImage && !text && !hasColor) drawsNothing = true;
    if (!GetAttr(element, L"TextFormat", value) && text)
        text->attrs.format = XBUTTON_DEFAULT_TEXT_FORMAT;
    if (!currentImage && !hasColor && borderWidth == 0) textOnly = true;

    // An existing shadow window is deleted first, so loading again does not leave the old one
    // behind.
    if (settings && settings->shadowWindowMode != 0 && tabStop) {
        delete shadowWindow;
        shadowWindow = CreateShadowWindow(this);
    }
    if (GetAttr(element, L"NcHitTest", value)) {
        ncHitTest = ParseNcHitTest(value, rightToLeft);
        // A button that answers the hit test is made enabled.
        enabled = 1;
    }
    // One character per state, '0' for off; a value of any other length is ignored and the flags
    // stay as they were.
    if (GetAttr(element, L"BlurFlag", value) && value.GetLength() == XBUTTON_STATE_COUNT) {
        for (int state = 0; state < XBUTTON_STATE_COUNT; ++state)
            blurFlags[state] = value.GetAt(state) != L'0' ? 1 : 0;
        blurApplies = blurFlags[stateIndex] != 0;
    }
    return true;
}

std::shared_ptr<XBitmap> XButton::LoadStateImage(int imageLine, int imageColumn,
                                                 const XString& imageName) {
    const std::shared_ptr<XSkinFileMan> files = GetFileMan();
    std::shared_ptr<XBitmap> image;
    if (files)
        image = files->LoadImage(imageName, 0, XSKIN_FRAMES_STATES4, resizeImageWithDPI,
                                 MakeSkinImageRequest());
    if (!image) {
        // The file manager's own error code is preferred; XSKINERR_IMAGE_OPEN is used only when it
        // gives none.
        const uint32_t code = files && files->lastError.code != 0 ? files->lastError.code
                                                                  : uint32_t(XSKINERR_IMAGE_OPEN);
        SetError(code, L"Image", imageName, imageLine, imageColumn);
        return {};
    }
    // The states lie side by side, so the width must split evenly into XBUTTON_STATE_COUNT frames.
    if (image->width % XBUTTON_STATE_COUNT != 0) {
        SetError(XSKINERR_IMAGE_SIZE_4, L"Image", imageName, imageLine, imageColumn);
        return {};
    }
    return image;
}

bool XButton::LoadImages(XAlignSpec* alignSpec) {
    currentImage.reset();
    for (std::shared_ptr<XBitmap>& image : images) image.reset();
    // "default" and "menu" choose a built-in image and always stretch it as a nine-grid.
    if (imagePaths[0] == L"default") {
        imagePaths[0] = XBUTTON_DEFAULT_IMAGE;
        imageType = XIMAGE_ALIGN_FILLFRAME;
    } else if (imagePaths[0] == L"menu") {
        imagePaths[0] = XBUTTON_MENU_IMAGE;
        imageType = XIMAGE_ALIGN_FILLFRAME;
    }
    // An empty path or "none" leaves slot 0 without an image, so the button may draw only a
    // colour, a border or text.
    if (!imagePaths[0].IsEmpty() && !(imagePaths[0] == L"none")) {
        std::shared_ptr<XBitmap> image =
            LoadStateImage(imageLines[0], imageColumns[0], imagePaths[0]);
        if (!image) return false;
        // The frame size of slot 0 is used for every slot when drawing.
        frameWidth = image->width / XBUTTON_STATE_COUNT;
        frameHeight = image->height;
        if (alignSpec) {
            if (widthFromImage) alignSpec->width = float(frameWidth);
            if (heightFromImage) alignSpec->height = float(frameHeight);
        }
        images[0] = image;
        currentImage = image;
    }
    for (int slot = 1; slot < XBUTTON_IMAGE_SLOTS; ++slot) {
        if (imagePaths[slot].IsEmpty()) continue;
        images[slot] = LoadStateImage(imageLines[slot], imageColumns[slot], imagePaths[slot]);
        // A failing extra slot fails the whole load, although slot 0 is already kept.
        if (!images[slot]) return false;
    }
    return true;
}

void XButton::ApplyDPI() {
    AControlBase::ApplyDPI();
    // The images are reloaded at the new DPI; LoadImages clears currentImage, so it is picked
    // again from the shown slot, which may be empty.
    LoadImages(alignNode ? &alignNode->spec : nullptr);
    currentImage = images[imageNumber];
    DrawContent(false);
}

// --- Drawing -------------------------------------------------------------------------------------

int XButton::SetRect(const RECT& newRect) { return SetRectRedrawing(newRect); }

int XButton::DrawStateImage(const RECT& area, XBitmap* target, int state) {
    // The target is cleared to 0 before drawing, so areas the image does not cover stay
    // transparent.
    if (!target || target->IsEmpty()) return 1;
    target->Fill(0);
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    if (areaWidth <= 0 || areaHeight <= 0) return 1;
    const bool rightToLeft = settings && settings->rightToLeft;

    if (currentImage && frameWidth > 0 && frameHeight > 0) {
        const XBitmap* image = currentImage.get();
        const int fw = frameWidth, fh = frameHeight;
        // The state picks the frame column: with frameWidth 30, state 2 reads the source columns
        // 60 to 90.
        const int sx = std::clamp(state, 0, XBUTTON_STATE_COUNT - 1) * fw;
        const RECT frame{sx, 0, sx + fw, fh};
        switch (imageType) {
        case XIMAGE_ALIGN_CENTER:
            // Centred: an area 100 wide and a frame 30 wide put the frame at area.left + 35.
            DrawClipped(image, target, area, area.left + (areaWidth - fw) / 2,
                        area.top + (areaHeight - fh) / 2, sx, 0, fw, fh);
            break;
        case XIMAGE_ALIGN_TILE:
            XBitmap::DrawTiled(image, target, area, sx, 0, fw, fh, false);
            break;
        case XIMAGE_ALIGN_HFRAME: {
            // A horizontal three-slice is never drawn taller than the frame or the area.
            const int rows = std::min(fh, areaHeight);
            XBitmap::DrawThreeSliceH(image, target, RECT{sx, 0, sx + fw, rows},
                                     RECT{area.left, area.top, area.right, area.top + rows}, false);
            break;
        }
        case XIMAGE_ALIGN_VFRAME:
            // A vertical three-slice is drawn only as wide as a frame, from the area's left edge.
            XBitmap::DrawThreeSliceV(image, target, frame,
                                     RECT{area.left, area.top, area.left + fw, area.bottom}, false);
            break;
        case XIMAGE_ALIGN_FILLFRAME:
            XBitmap::DrawNineGrid(image, target, frame, area, true, false);
            break;
        case XIMAGE_ALIGN_LEFT_CENTER:
            DrawClipped(image, target, area, area.left, area.top + (areaHeight - fh) / 2, sx, 0, fw,
                        fh);
            break;
        case XIMAGE_ALIGN_FOLLOW: {
            RECT rest = area;
            XBitmap::DrawSideCap(image, target, frame, rest, false, rightToLeft);
            break;
        }
        default:
            // By default the frame sits at the top left, or at the top right in right-to-left
            // skins, unscaled and clipped to the area.
            DrawClipped(image, target, area, rightToLeft ? area.right - fw : area.left, area.top,
                        sx, 0, fw, fh);
            break;
        }
    } else if (hasColor) {
        target->FillRect(area, color);
    }

    if (borderWidth != 0) {
        // One pixel wide, whatever the border width.
        const RECT outline{area.left, area.top, area.right - 1, area.bottom - 1};
        target->DrawRoundRect(outline, borderColor, borderRound);
        target->ClearCorners(outline, borderRound);
    }
    return 1;
}

int XButton::DrawContent(bool) {
    // The force flag is ignored: the whole content bitmap is redrawn for the current visual state.
    return DrawStateImage(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, &bitmap,
                          VisualState());
}

int XButton::SetImageNum(int index) {
    // Returns 0 for a slot out of range or without an image, and 1 when that slot is already
    // shown.
    if (index < 0 || index >= XBUTTON_IMAGE_SLOTS || !images[index]) return 0;
    if (index == imageNumber) return 1;
    // A running fade holds pictures of the old image, so it is ended before switching.
    StopTransition();
    imageNumber = index;
    currentImage = images[index];
    // The content now holds an image to blit.
    textOnly = false;
    DrawContent(false);
    Invalidate();
    return 1;
}

bool XButton::HitTest(POINT point) {
    if (!PtInRect(&rect, point)) return false;
    // Without an alpha region, or without an image, the whole rectangle takes the mouse.
    if (!useAlphaRegion || !currentImage) return true;
    const int x = point.x - rect.left, y = point.y - rect.top;
    // Points beyond the first frame's size miss, even when the rectangle is larger.
    if (x >= currentImage->width / XBUTTON_STATE_COUNT || y >= currentImage->height) return false;
    // The normal frame decides, whatever state is shown.
    return (currentImage->GetPixel(x, y) >> 24) != 0;
}

int XButton::CanFocus() {
    // Moves the Windows focus to the shadow window when there is one; the button always reports
    // that it can take the focus.
    if (shadowWindow && shadowWindow->hwnd) ::SetFocus(shadowWindow->hwnd);
    return 1;
}

// --- States and fades ---------------------------------------------------------------------------

int XButton::VisualState() const {
    // Disabled outranks pressed, and pressed (held) outranks the stored state.
    if (!IsUsable()) return XBUTTON_STATE_DISABLED;
    if (held) return XBUTTON_STATE_PRESSED;
    return stateIndex;
}

// Returns 1 only when the visual state changes: a held button set to hover stays pressed unless
// clearHeld is given.
int XButton::SetState(int index, bool clearHeld) {
    index = std::clamp(index, 0, XBUTTON_STATE_COUNT - 1);
    const int oldState = VisualState();
    stateIndex = index;
    // The blur flag follows the stored state, even when a held or disabled look hides it.
    blurApplies = blurFlags[index] != 0;
    if (clearHeld) held = 0;
    const int newState = VisualState();
    if (oldState == newState) return 0;
    ShowStateChange(oldState, newState);
    return 1;
}

void XButton::ShowStateChange(int oldState, int newState) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Without fading, pixels or a size, the new state is drawn at once.
    if (!transition.enabled || bitmap.IsEmpty() || width <= 0 || height <= 0) {
        DrawContent(false);
        Invalidate();
        return;
    }
    // A new fade starts from the old state's picture, not from the blend on screen.
    if (transition.active) KillTimer();
    if (!transition.from.Create(width, height, 32) || !transition.to.Create(width, height, 32)) {
        EndFade();
        DrawContent(false);
        Invalidate();
        return;
    }
    transition.active = 1;
    transition.level = 0;
    const RECT area{0, 0, width, height};
    DrawStateImage(area, &transition.from, oldState);
    DrawStateImage(area, &transition.to, newState);
    // Without the timer window the first step is all that is drawn.
    if (skin) skin->timeMan.StartControlTimer(this, UINT(transition.frameTime));
    // The first step is drawn at once, before any timer tick.
    StepTransition();
}

void XButton::StepTransition() {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // The fade pictures no longer match the content size, so the fade ends and the content keeps
    // the last blend.
    if (transition.to.width != width || transition.to.height != height) {
        // Resized while fading.
        EndFade();
        return;
    }
    if (!bitmap.IsEmpty()) bitmap.Fill(0);
    // The level rises by speed per step: with speed 40 it goes 40, 80, and so on, until it is
    // clamped to XBUTTON_FADE_LEVEL_MAX, where the fade ends.
    const int64_t next = int64_t(transition.level) + transition.speed;
    transition.level = int32_t(std::clamp<int64_t>(next, 0, XBUTTON_FADE_LEVEL_MAX));
    const XBitmap& from = transition.from;
    const XBitmap& to = transition.to;
    if (!bitmap.IsEmpty() && !from.IsEmpty() && !to.IsEmpty() && bitmap.bitsPerPixel == 32 &&
        from.bitsPerPixel == 32 && to.bitsPerPixel == 32) {
        if (next <= 0)
            XBitmap::Draw(&from, &bitmap, 0, 0, 0, 0, -1, -1, false);
        else if (next >= XBUTTON_FADE_LEVEL_MAX)
            XBitmap::Draw(&to, &bitmap, 0, 0, 0, 0, -1, -1, false);
        else
            BlendFadeStep(from, to, bitmap, transition.level,
                          XFrameworkConfig::Get().GetBlendTable());
    }
    Invalidate();
    // The pictures are freed only after the final level has been drawn.
    if (transition.level >= XBUTTON_FADE_LEVEL_MAX) EndFade();
}

void XButton::EndFade() {
    transition.from.Destroy();
    transition.to.Destroy();
    transition.active = 0;
    transition.level = 0;
    KillTimer();
}

void XButton::StopTransition() {
    if (transition.active) EndFade();
}

void XButton::OnTimer(UINT_PTR) {
    // A stray tick with no fade running kills the timer.
    if (transition.active)
        StepTransition();
    else
        KillTimer();
}

int XButton::SetEnable(bool enable) {
    // Nothing changes when the enabled state is already the one asked for.
    if ((enabled != 0) == enable) return 1;
    const int oldState = VisualState();
    // The text is enabled and disabled together with the button.
    enabled = textEnabled = enable ? 1 : 0;
    hover = 0;
    Invalidate();
    // Enabling always returns the button to the normal state and clears hover, whatever it showed
    // before.
    stateIndex = enable ? XBUTTON_STATE_NORMAL : XBUTTON_STATE_DISABLED;
    blurApplies = blurFlags[stateIndex] != 0;
    const int newState = VisualState();
    if (oldState != newState) ShowStateChange(oldState, newState);
    return 1;
}

// --- Linked buttons ------------------------------------------------------------------------------

XButton* XButton::GetLinkedControl() {
    // The partner is the control registered under link; a link to itself or to a control that is
    // not a button gives none.
    if (link == 0 || !skin || !skin->idTable) return nullptr;
    AControlBase* control = skin->idTable->GetControl(link);
    if (!control || control == this) return nullptr;
    return dynamic_cast<XButton*>(control);
}

void XButton::LightPartner() {
    // A button lit by its partner does not light it in turn.
    if (linkedHover) return;
    XButton* partner = GetLinkedControl();
    if (!partner || !partner->IsUsable()) return;
    // Marked before its state changes, so the partner does not light this button back.
    partner->linkedHover = 1;
    if (!partner->tooltip.IsEmpty() && partner->skin)
        partner->skin->ShowTooltip(partner, true, partner->autoHideTooltip, false);
    partner->hover = 1;
    partner->SetState(XBUTTON_STATE_HOVER, false);
}

// --- Mouse ---------------------------------------------------------------------------------------

int XButton::OnMouseMove(POINT point, int keys) {
    // A button lit by its partner skips the base mouse move and only shows its own tooltip.
    if (!linkedHover)
        AControlBase::OnMouseMove(point, keys);
    else if (!tooltip.IsEmpty() && skin)
        skin->ShowTooltip(this, true, autoHideTooltip, false);
    if (!IsUsable()) return 0;
    hover = 1;
    // The partner is lit only when this move changes the state, so staying over the button does
    // not light it again.
    if (!SetState(XBUTTON_STATE_HOVER, false)) return 0;
    LightPartner();
    return 1;
}

void XButton::OnMouseLeave() {
    // A menu button whose command is still running keeps its look, and so does the partner of one.
    if (menuButton && commandRunning) return;
    XButton* partner = GetLinkedControl();
    if (partner && partner->commandRunning) return;
    // Hides the tooltip when this button owns it.
    AControlBase::OnMouseLeave();
    if (IsUsable() && !linkedHover) {
        hover = 0;
        held = 0;
        SetState(XBUTTON_STATE_NORMAL, false);
    }
    // Only the button the mouse really left resets its partner; a lit partner does not.
    if (linkedHover || !partner) return;
    partner->linkedHover = 0;
    partner->AControlBase::OnMouseLeave();
    if (partner->IsUsable() && !partner->commandRunning) {
        partner->hover = 0;
        partner->held = 0;
        partner->SetState(XBUTTON_STATE_NORMAL, false);
    }
}

int XButton::OnLButtonDown(POINT, int nonClient) {
    if (shadowWindow && shadowWindow->hwnd) ::SetFocus(shadowWindow->hwnd);
    if (!IsUsable()) return 0;
    // A press on the window frame reaches only a button that answers the hit test itself.
    if (nonClient && ncHitTest == XCONTROL_NO_HITTEST) return 0;
    hover = 1;
    if (!SetState(XBUTTON_STATE_PRESSED, false)) return 0;
    // Set after SetState: set before it, the old and new visual states would both be pressed and
    // no change would be seen.
    held = 1;
    LightPartner();
    return 1;
}

int XButton::OnLButtonUp(POINT point, int) {
    int32_t delivered = 0;
    return Click(point, delivered, false);
}

int XButton::OnLButtonDblClk(POINT point) {
    int32_t delivered = 0;
    return Click(point, delivered, true);
}

namespace {

// The press of the right or middle button: only a usable button with a command for it.
int PressFor(XButton* button, int32_t commandId) {
    // A button without a command for this mouse button takes no press.
    if (!button->IsUsable() || commandId == 0) return 0;
    button->hover = 1;
    if (!button->SetState(XBUTTON_STATE_PRESSED, false)) return 0;
    button->held = 1;
    return 1;
}

}  // namespace

int XButton::OnRButtonDown(POINT) {
    if (!PressFor(this, commandR)) return 0;
    LightPartner();
    return 1;
}

int XButton::OnMButtonDown(POINT) {
    if (!PressFor(this, commandM)) return 0;
    LightPartner();
    return 1;
}

int XButton::OnRButtonUp(POINT) {
    if (!IsUsable()) return 0;
    // Read before SetState clears the held flag, so the press is still known.
    const int before = VisualState();
    if (!SetState(XBUTTON_STATE_HOVER, true)) return 0;
    hover = 1;
    AddHover();
    // No script runs for the right button.
    if (before == XBUTTON_STATE_PRESSED && commandR != 0) PostCommand(commandR);
    return 1;
}

int XButton::OnMButtonUp(POINT) {
    if (!IsUsable()) return 0;
    const int before = VisualState();
    if (!SetState(XBUTTON_STATE_HOVER, true)) return 0;
    hover = 1;
    AddHover();
    if (before == XBUTTON_STATE_PRESSED && commandM != 0) PostCommand(commandM);
    return 1;
}

// --- Clicks and commands -------------------------------------------------------------------------

int XButton::Click(POINT, int32_t& commandOut, bool force) {
    // commandOut tells the caller which command was delivered; it stays 0 when none was.
    commandOut = 0;
    const int before = VisualState();
    // Also a double click needs a usable button: a host that withholds input must not see a
    // command.
    if (!IsUsable()) return 0;
    // The held flag is cleared here, so the release always leaves the pressed look.
    const int changed = SetState(XBUTTON_STATE_HOVER, true);
    if (changed) {
        hover = 1;
        AddHover();
    } else if (!force) {
        return 0;
    }
    // A release without an earlier press only shows hover; a double click (force) delivers anyway.
    if (before != XBUTTON_STATE_PRESSED && !force) return 1;

    const int32_t commandId = ClickCommand();
    if (commandId != 0) {
        commandOut = commandId;
        // After a failed delivery the button may be gone.
        if (!PostCommand(commandId)) return 0;
    }
    if (!onClick.IsEmpty() && skin) {
        // The script may clear the skin: it runs from copies.
        XXSkin* owner = skin;
        const XString script = onClick;
        owner->DoScript(script);
    }
    return 1;
}

// Returns false when there is no skin or when the host's send destroyed the window or reloaded the
// skin; the caller must then stop touching the button.
bool XButton::PostCommand(int32_t identifier) {
    XXSkin* owner = skin;
    if (!owner) return false;
    if (!menuButton) {
        // An ordinary button queues its command and lets the message window deliver it later,
        // outside this handler.
        owner->postedCommands.push_back(identifier);
        if (owner->messageWindow)
            PostMessageW(owner->messageWindow, WM_XSKIN_PROCESSPOSTCOMMAND, 0, 0);
        return true;
    }

    // The host runs its menu inside the send; it may destroy its window or clear or reload the
    // skin there. The reference keeps this object alive until the end of this call, and the
    // load generation tells whether the skin's tree is still the one this button lives in.
    commandRunning = 1;
    // A button that no reference count owns (made outside a skin tree) is not counted.
    const bool counted = refCount > 0;
    // The extra reference is held only for the length of this call, and release drops it on every
    // return path.
    if (counted) AddRef();
    const auto release = [this, counted] {
        if (counted) Release();
    };
    const uint64_t generation = owner->loadGeneration;
    const HWND host = owner->hostWindow;
    // A changed load generation means the skin was cleared or reloaded during the send.
    const auto skinChanged = [&] { return owner->loadGeneration != generation; };
    if (owner->skinSettings.postWmCommand && host && IsWindow(host)) {
        SendMessageW(host, WM_COMMAND, WPARAM(uint32_t(identifier)), 0);
        if (!IsWindow(host) || skinChanged()) {
            release();
            return false;
        }
    }
    if (IXSkinCallback* callback = owner->skinSettings.callback) {
        const XString* commandName =
            owner->idTable ? owner->idTable->FindName(identifier) : nullptr;
        if (commandName && !commandName->IsEmpty()) {
            // Copied before the call, so the name stays valid even if the callback changes the
            // table.
            const XString nameCopy = *commandName;
            callback->OnCommand(UINT(identifier), nameCopy.GetString());
            if ((host && !IsWindow(host)) || skinChanged()) {
                release();
                return false;
            }
        }
    }
    // The command has finished, so the button and its partner can drop their lit look.
    commandRunning = 0;
    XButton* partner = GetLinkedControl();
    OnMouseLeave();
    if (partner) partner->OnMouseLeave();
    release();
    return true;
}

// --- The popup-menu hand-over of the skin's message window ---------------------------------------

void XXSkin::OnMenuSwitchTimer() {
    // Runs while a menu button's popup menu is open and switches to another menu button under the
    // mouse.
    if (!hostWindow) return;
    POINT point{};
    if (!GetCursorPos(&point) || !ScreenToClient(hostWindow, &point)) return;
    // Mirrors x for right-to-left skins: in a skin 300 wide, x = 50 becomes 250.
    if (skinSettings.rightToLeft) point.x = (rect.right - rect.left) - point.x;
    auto* button = dynamic_cast<XButton*>(ControlFromPoint(point));
    if (!button || !button->menuButton || button->skin != this) return;
    const int32_t commandId = button->ClickCommand();
    // Nothing switches for a button without a command, for the button whose menu is already open,
    // or without a popup owner.
    if (commandId == 0 || commandId == popupCommand || !popupOwner) return;
    menuSwitching = true;
    // Remembered first: a skin cleared while the menu closes forgets it again.
    nextMenuButton = button;
    // Closes the open menu; the next one is opened later through a posted message, after the send
    // has returned.
    SendMessageW(popupOwner, WM_CANCELMODE, 0, 0);
    if (nextMenuButton == button && messageWindow)
        PostMessageW(messageWindow, WM_XSKIN_PROCESS_NEXTPOPUPMENU, 0, 0);
}

void XXSkin::ProcessNextPopupMenu() {
    AControlBase* button = nextMenuButton;
    if (!button) return;
    // Cleared before the calls, so the press and release cannot open the same menu twice.
    nextMenuButton = nullptr;
    // A press followed by a release at point (0, 0) runs the same path as a user's click.
    button->OnLButtonDown(POINT{0, 0}, 0);
    // The release opens the button's menu; the button may be gone afterwards.
    button->OnLButtonUp(POINT{0, 0}, 0);
}
