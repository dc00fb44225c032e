/*
 * Implements the base shared by skin controls: COM-style reference counting, the common XML
 * attributes, rect and buffer handling, text with sizes that follow it, hit-testing through the
 * child tree, tooltips, capture and notifications. A control points to its skin, parent, align
 * node and settings. Most setters repaint through the skin's InvalidateRect and ask for a new
 * layout through InvalidateAlign. The constructor sets every field through ResetBase, and
 * LoadAttributes then fills them from an element; false from it means the skin's last error was
 * set.
 */
#include "skin/control.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "common/xml.h"
#include "skin/attrparse.h"
#include "skin/errors.h"
#include "skin/fileman.h"
#include "skin/hostwindow.h"
#include "skin/idtable.h"
#include "skin/skin.h"
#include "skin/textpart.h"
#include "skin/xmlutil.h"

namespace {

// Numbers for generated control names. fetch_add keeps them distinct across threads, and the first
// is 1.
std::atomic<int> g_nonameCounter{1};

// The attributes whose presence gives a control its text part.
const wchar_t* const kTextAttributes[] = {
    L"FontFace", L"Text", L"FontSize", L"FontWeight", L"FontStyle", L"HtmlText", L"TextFormat",
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Maps any value into 0..255: -5 and 0 give 0, 300 gives 255, and 128 stays 128.
int ClampAlpha(int value) {
    if (value < 1) return 0;
    return value > 255 ? 255 : value;
}

// Grows a 32-bit buffer to at least width x height: re-created at that size when it is
// narrower or lower. Returns true when it was re-created.
bool GrowBitmap(XBitmap& buffer, int width, int height) {
    // A buffer already at least this large is kept, so shrinking never reallocates; a 100x50
    // buffer serves an 80x50 rect.
    if (buffer.pixels && buffer.width >= width && buffer.height >= height) return false;
    buffer.Create(width, height, 32);
    return true;
}

}  // namespace

// Returns the value before the increment, so the first generated name uses 1.
int NextNonameControlNumber() { return g_nonameCounter.fetch_add(1); }

// The qualified call runs the base's Reset, not a derived override.
AControlBase::AControlBase(XSkinSettings* skinSettings) : settings(skinSettings) {
    AControlBase::Reset();
}

// Frees both pixel buffers; ResetBase then releases the children, the text part, an owned cursor
// and the shadow window.
AControlBase::~AControlBase() {
    bitmap.Destroy();
    layer.Destroy();
    ResetBase();
}

// No interface is exposed: the out pointer is cleared and every IID is refused.
HRESULT STDMETHODCALLTYPE AControlBase::QueryInterface(REFIID, void** object) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AControlBase::AddRef() { return ULONG(++refCount); }

// The count is taken before the delete, so no member is read after the object is gone.
ULONG STDMETHODCALLTYPE AControlBase::Release() {
    const long count = --refCount;
    if (count == 0) {
        delete this;
        return 0;
    }
    return ULONG(count);
}

// Sizes the buffers to the current rect, and does nothing for an empty rect or a control without a
// parent. The content bitmap is skipped for controls that draw nothing. A layer is grown only for
// top-level, overlay or translucent controls, and a newly created layer is cleared to 0.
void AControlBase::GrowBuffers() {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0 || !parent) return;
    if (!drawsNothing) GrowBitmap(bitmap, width, height);
    if (topLevel || overlay || alpha < 255) {
        if (GrowBitmap(layer, width, height) && layer.pixels) layer.Fill(0);
    }
}

// Always returns 1. A rect equal to the current one is ignored, as is one wider and taller than
// XCONTROL_MAX_RECT_SIZE; a rect too large in one direction only is accepted.
int AControlBase::SetRect(const RECT& newRect) {
    if (SameRect(newRect, rect)) return 1;
    if (newRect.right - newRect.left > XCONTROL_MAX_RECT_SIZE &&
        newRect.bottom - newRect.top > XCONTROL_MAX_RECT_SIZE)
        return 1;
    rect = newRect;
    // A non-top-level control that draws nothing stores the rect but grows no buffers and leaves
    // its shadow window unmoved.
    if (drawsNothing && !topLevel) return 1;
    if (!IsRectEmpty(&rect) && parent && !drawsNothing) GrowBuffers();
    // The shadow window follows the rect and is visible only while the align node's show flag is
    // set. ShowWindow is called only when that state changes.
    if (shadowWindow && shadowWindow->hwnd) {
        MoveWindow(shadowWindow->hwnd, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, TRUE);
        const bool show = alignNode && alignNode->spec.show;
        if (show != shadowWindow->shown) {
            shadowWindow->shown = show;
            ShowWindow(shadowWindow->hwnd, show ? SW_SHOW : SW_HIDE);
        }
    }
    return 1;
}

// Redraws only when the size really changed and the control is visible and draws something, so a
// pure move keeps the existing content. The size is read after SetRect, so an ignored rect causes
// no redraw.
int AControlBase::SetRectRedrawing(const RECT& newRect) {
    const int oldWidth = rect.right - rect.left;
    const int oldHeight = rect.bottom - rect.top;
    const int result = AControlBase::SetRect(newRect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!drawsNothing && width > 0 && height > 0 && alignNode && alignNode->spec.show &&
        (width != oldWidth || height != oldHeight))
        DrawContent(false);
    return result;
}

// The text part is created on first use with no element, so its defaults apply. If that fails it
// is discarded and 0 is returned.
int AControlBase::SetText(const XString& value) {
    if (!text) {
        text = new XControlText(settings);
        if (!text->LoadAttributes(this, nullptr, settings ? settings->fontEngine : 0)) {
            delete text;
            text = nullptr;
            return 0;
        }
    }
    if (!(text->GetText() == value)) {
        text->SetText(value);
        XAlignSpec* spec = alignNode ? &alignNode->spec : nullptr;
        // When the size follows the text, the new size is computed, and only if it differs the
        // layout is processed at once. For a child skin this goes through its parent skin. A
        // parent that fits its children is re-laid out as well.
        if (spec && (spec->fitTextWidth || spec->fitTextHeight)) {
            Invalidate();
            const float width = spec->width, height = spec->height;
            FitToText(*spec);
            if (skin && (width != spec->width || height != spec->height)) {
                skin->InvalidateAlign(this);
                XXSkin* updater = skin->isChildSkin && skin->parentSkin ? skin->parentSkin : skin;
                updater->ProcessInvalidate();
                if (parent && parent->alignNode &&
                    (parent->alignNode->spec.fitChildWidth || parent->alignNode->spec.fitChildHeight)) {
                    skin->InvalidateAlign(parent);
                    updater->ProcessInvalidate();
                }
            }
        }
        // Every change of text redraws and repaints the control, even when the fitted size stayed
        // the same.
        DrawContent(false);
        Invalidate();
        if (shadowWindow && shadowWindow->hwnd) SetWindowTextW(shadowWindow->hwnd, value);
    }
    return 1;
}

XString AControlBase::GetText() { return text ? text->GetText() : XString(); }

// In dark mode the attribute name with "D" appended, such as "BorderColorD", wins over the plain
// one when present.
bool AControlBase::GetAttr(const XXmlElement* element, const wchar_t* attribute,
                           XString& value) const {
    if (!element) return false;
    if (settings && settings->darkMode) {
        XString dark(attribute);
        dark += L"D";
        if (XmlGetAttribute(element, dark, value)) return true;
    }
    return XmlGetAttribute(element, attribute, value);
}

// The error goes to the skin's last error; without a skin it is dropped.
void AControlBase::SetError(uint32_t code, const wchar_t* attribute, const wchar_t* value,
                            int errorLine, int errorColumn) {
    if (skin) skin->SetLastError(code, attribute ? attribute : L"", value ? value : L"", errorLine,
                                 errorColumn);
}

// An absent attribute is not an error and leaves number unchanged. A present one must name an
// entry in the skin's id table; otherwise an invalid-ID error is set and false returned.
bool AControlBase::ReadIdAttribute(const XXmlElement* element, const wchar_t* attribute,
                                   int32_t& number) {
    XString value;
    if (!GetAttr(element, attribute, value)) return true;
    if (!skin || !skin->idTable || !skin->idTable->Lookup(value, number)) {
        SetError(XSKINERR_INVALID_ID, attribute, value, element->line, element->column);
        return false;
    }
    return true;
}

// Reads the common attributes in a fixed order and stops at the first error, with the skin's last
// error set; fields read before that keep their new values. A null element counts as one with no
// attributes.
bool AControlBase::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!element) return true;
    const int row = element->line, col = element->column;
    const int dpi = settings ? settings->dpi : 0;
    XString value;

    if (GetAttr(element, L"Debug", value)) debug = ParseBoolAttr(value);
    // An unnamed control gets a generated name such as "NonameControl-3".
    if (GetAttr(element, L"Name", value))
        name = value;
    else
        name = FormatString(L"NonameControl-%d", NextNonameControlNumber());
    if (GetAttr(element, L"Alt", value)) alt = value;
    line = row;

    // The ID must exist in the id table and must be registered to this control without conflict,
    // else an invalid or duplicate ID error is set.
    if (GetAttr(element, L"ID", value)) {
        if (!skin || !skin->idTable || !skin->idTable->Lookup(value, id)) {
            SetError(XSKINERR_INVALID_ID, L"ID", value, row, col);
            return false;
        }
        if (!skin->idTable->RegisterControl(id, this)) {
            SetError(XSKINERR_DUPLICATE_ID, L"ID", value, row, col);
            return false;
        }
    }
    if (!ReadIdAttribute(element, L"Link", link)) return false;
    if (GetAttr(element, L"ResizeImageWithDPI", value)) resizeImageWithDPI = ParseBoolAttr(value);
    if (GetAttr(element, L"TabStop", value)) tabStop = ParseBoolAttr(value);
    if (!ReadIdAttribute(element, L"Command", command)) return false;
    if (!ReadIdAttribute(element, L"CommandR", commandR)) return false;
    if (!ReadIdAttribute(element, L"CommandM", commandM)) return false;

    // Any one of these attributes creates the text part; only their presence matters, not their
    // values. A size that follows the text is fitted here, before any layout.
    bool hasText = false;
    for (const wchar_t* attribute : kTextAttributes)
        if (GetAttr(element, attribute, value)) hasText = true;
    if (hasText) {
        if (!text) text = new XControlText(settings);
        if (!text->LoadAttributes(this, element, settings ? settings->fontEngine : 0)) return false;
        if (alignSpec.fitTextWidth || alignSpec.fitTextHeight) FitToText(alignSpec);
    }

    XString widthText, colourText;
    const bool hasWidth = GetAttr(element, L"BorderWidth", widthText);
    const bool hasColour = GetAttr(element, L"BorderColor", colourText);
    // A border exists once either attribute appears. A missing width means 1, not DPI-scaled, and
    // a missing colour keeps the current one. The top byte is forced to 0xFF; negative codes such
    // as transparent (-1) already have it, so they pass unchanged.
    if (hasWidth || hasColour) {
        borderWidth = hasWidth ? ParseDpiInt(widthText, dpi) : 1;
        if (hasColour) borderColor = uint32_t(ParseColorAttr(colourText));
        if (GetAttr(element, L"BorderRound", value)) borderRound = ParseDpiInt(value, dpi);
        borderColor |= 0xFF000000u;
    }
    // Enable sets both the control's and its text's enabled state.
    if (GetAttr(element, L"Enable", value)) enabled = textEnabled = ParseBoolAttr(value);
    if (GetAttr(element, L"IgnoreMouseEvent", value)) ignoreMouse = ParseBoolAttr(value);
    // A tooltip beginning with "$" is looked up as language text; the two characters \n then
    // become a real line break.
    if (GetAttr(element, L"Tooltip", value)) {
        XString resolved = ResolveText(value, XString());
        resolved.Replace(L"\\n", L"\n");
        tooltip = resolved;
    }
    if (GetAttr(element, L"AutoHideTooltip", value)) autoHideTooltip = ParseBoolAttr(value);
    // Opacity is kept in the range the blending takes, as SetAlpha keeps it.
    if (GetAttr(element, L"Alpha", value)) alpha = ClampAlpha(ParseIntText(value));
    // Only "add" (1) and "max" (2) are known; any other value leaves the composition as it was.
    if (GetAttr(element, L"AlphaComposition", value)) {
        if (value == L"add")
            alphaComposition = 1;
        else if (value == L"max")
            alphaComposition = 2;
    }
#if !TOVIK_REDUCED
    // A text naming no blend mode is an error, while the empty text gives mode 0.
    if (GetAttr(element, L"BlendMode", value)) {
        const int mode = ParseBlendMode(value);
        if (mode == XSKIN_BLEND_INVALID) {
            SetError(XSKINERR_INVALID_VALUE, L"BlendMode", value, row, col);
            return false;
        }
        blendMode = mode;
    }
#endif
    if (GetAttr(element, L"AlphaText", value)) alphaText = ParseBoolAttr(value);
    // Blur always sets blurApplies; BlurRound is read only together with Blur.
    if (GetAttr(element, L"Blur", value)) {
        blur = ParseIntText(value);
        blurApplies = true;
        if (GetAttr(element, L"BlurRound", value)) blurRound = ParseIntText(value);
    }
    // A cursor loaded from a file earlier is destroyed first, while system cursors are shared and
    // never destroyed, which cursorOwned tracks. A missing cursor is an error only when the file
    // manager refused the read; otherwise the control just has no cursor.
    if (GetAttr(element, L"Cursor", value)) {
        const std::shared_ptr<XSkinFileMan> files = GetFileMan();
        if (cursor && cursorOwned) DestroyCursor(cursor);
        cursor = ParseCursorAttr(value, files);
        cursorOwned = cursor && !IsSystemCursorName(value);
        if (!cursor && files && files->LastReadRefused()) {
            SetError(XSKINERR_INVALID_VALUE, L"Cursor", value, row, col);
            return false;
        }
    }
    // TopLevelItem is rejected as deprecated whatever its value.
    if (GetAttr(element, L"TopLevelItem", value)) {
        SetError(XSKINERR_DEPRECATED_ATTRIBUTE, L"TopLevelItem", value, row, col);
        return false;
    }
#if !TOVIK_REDUCED
    // The reduced build still accepts ClearColor (its statics fill with it).
    if (GetAttr(element, L"ClearColor", value)) {
        SetError(XSKINERR_DEPRECATED_ATTRIBUTE, L"ClearColor", value, row, col);
        return false;
    }
#endif
#if !TOVIK_REDUCED
    if (GetAttr(element, L"ClearTopLevel", value)) clearTopLevel = ParseBoolAttr(value);
#endif
    return true;
}

void AControlBase::Reset() { ResetBase(); }

void AControlBase::ResetBase() {
    // The list holds one reference on each child. A child that someone else still holds (a menu
    // button inside its host's command) is detached from its skin and lives until released.
    for (size_t i = children.size(); i-- > 0;) {
        AControlBase* child = children[i];
        // A count above 1 means another holder exists. The child is cut from this tree and only
        // the list's reference is dropped.
        if (child->refCount > 1) {
            child->skin = nullptr;
            child->parent = nullptr;
            child->Release();
        } else {
            // Otherwise the list holds the last reference and the child is deleted directly, and
            // its destructor resets its own children in turn.
            delete child;
        }
    }
    children.clear();
    // Every field returns to its default: no rect, links or ids, all mode flags off, enabled,
    // alpha 255, images resized with DPI and tooltips hiding themselves.
    rect = RECT{};
    parent = nullptr;
    skin = nullptr;
    alignNode = nullptr;
    linkedHover = 0;
    delete text;
    text = nullptr;
    ncHitTest = XCONTROL_NO_HITTEST;
    hover = 0;
    autoUpdate = 1;
    isChildSkin = false;
    drawsNothing = false;
    opaque = false;
    textOnly = false;
    topLevel = false;
    overlay = false;
    name.Empty();
    tooltip.Empty();
    alt.Empty();
    id = link = command = commandR = commandM = 0;
    borderWidth = 0;
    borderColor = 0;
    borderRound = 0;
    // Only a cursor loaded from a file is destroyed; a shared system cursor is just forgotten.
    if (cursor && cursorOwned) DestroyCursor(cursor);
    cursor = nullptr;
    cursorOwned = false;
    resizeImageWithDPI = 1;
    tabStop = false;
    textEnabled = 1;
    enabled = 1;
    ignoreMouse = false;
    debug = false;
    autoHideTooltip = true;
    alpha = 255;
    alphaComposition = 0;
    blendMode = 0;
    alphaText = false;
    blur = 0;
    blurApplies = true;
    blurRound = 0;
    clearTopLevel = false;
    captured = 0;
    delete shadowWindow;
    shadowWindow = nullptr;
    tagName.Empty();
}

// Rebuilds the text part from its font description and text attributes at the settings' current
// DPI (errors go to the parent control), then refits a size that follows the text. The caller
// lays the tree out afterwards.
void AControlBase::ApplyDPI() {
    if (!text) return;
    auto* rebuilt = new XControlText(settings);
    // The new part reads the old part's description and attributes, so the old one is deleted only
    // afterwards.
    rebuilt->Create(parent, text->desc, text->attrs, settings ? settings->fontEngine : 0);
    delete text;
    text = rebuilt;
    if (alignNode && (alignNode->spec.fitTextWidth || alignNode->spec.fitTextHeight))
        FitToText(alignNode->spec);
}


// Each move shows the tooltip again when there is one, sets the control's cursor and registers the
// control as hovered with the skin.
int AControlBase::OnMouseMove(POINT, int) {
    if (skin && !tooltip.IsEmpty()) skin->ShowTooltip(this, true, autoHideTooltip, false);
    if (cursor) ::SetCursor(cursor);
    AddHover();
    return 0;
}

// The tooltip is hidden only when this control owns it on the root skin, so leaving one control
// does not hide another's tooltip.
void AControlBase::OnMouseLeave() {
    if (!skin || tooltip.IsEmpty()) return;
    XXSkin* rootSkin = skin->GetRootSkin();
    if (rootSkin->tooltipOwner == this) {
        rootSkin->HideTooltip();
        rootSkin->tooltipOwner = nullptr;
    }
}

// These default handlers do nothing and return 0; controls override the ones they handle.
int AControlBase::OnMouseWheel(UINT, UINT, POINT) { return 0; }
int AControlBase::OnMouseHWheel(UINT, UINT, POINT) { return 0; }
int AControlBase::OnLButtonDown(POINT, int) { return 0; }
int AControlBase::OnLButtonUp(POINT, int) { return 0; }
int AControlBase::OnLButtonDblClk(POINT) { return 0; }
int AControlBase::OnRButtonDown(POINT) { return 0; }
int AControlBase::OnRButtonUp(POINT) { return 0; }
int AControlBase::OnMButtonDown(POINT) { return 0; }
int AControlBase::OnMButtonUp(POINT) { return 0; }

// Returns 1 only when the control has a cursor of its own and has set it.
int AControlBase::OnSetCursor(POINT) {
    if (!cursor) return 0;
    ::SetCursor(cursor);
    return 1;
}

int AControlBase::OnKeyDown(UINT, UINT, UINT) { return 0; }

// While input is not allowed the control answers with its own code. Otherwise children are
// searched from last to first, so later ones win. A visible child under the point answers with its
// deepest matching descendant's code, or with its own code if it takes input or has a tooltip. A
// child that does neither lets the search go on to earlier siblings.
int AControlBase::OnNcHitTest(POINT point) {
    if (!inputAllowed) return ncHitTest;
    for (size_t i = children.size(); i-- > 0;) {
        AControlBase* child = children[i];
        if (!child->alignNode || !child->alignNode->spec.show || !child->HitTest(point)) continue;
        if (AControlBase* found = child->ChildFromPoint(point, true)) return found->ncHitTest;
        if ((child->enabled && child->inputAllowed) || !child->tooltip.IsEmpty())
            return child->ncHitTest;
    }
    return ncHitTest;
}

void AControlBase::OnShow(bool) {}
int AControlBase::DrawContent(bool) { return 0; }
int AControlBase::SetImageNum(int) { return 0; }
int AControlBase::GetImageNum() { return 0; }
int AControlBase::GetImageCount() { return 0; }

int AControlBase::SetEnable(bool enable) {
    enabled = enable ? 1 : 0;
    Invalidate();
    return 1;
}

void AControlBase::ApplyEnable() {}
void AControlBase::AttachControl(AControlBase*) {}
void AControlBase::AddItem(const XXmlElement*) {}
int AControlBase::CanFocus() { return 0; }
void AControlBase::OnKillFocus() {}

// Uses the rect alone; PtInRect counts the left and top edges but not the right and bottom ones,
// so a point at x = rect.right misses.
bool AControlBase::HitTest(POINT point) { return PtInRect(&rect, point) != FALSE; }

void AControlBase::OnTimer(UINT_PTR) {}
AControlBase* AControlBase::GetLinkedControl() { return nullptr; }

// Repaints this control's rect through the skin; a control outside a skin does nothing.
void AControlBase::Invalidate() {
    if (skin) skin->InvalidateRect(rect);
}

std::shared_ptr<XSkinFileMan> AControlBase::GetFileMan() const {
    return skin ? skin->fileMan : std::shared_ptr<XSkinFileMan>();
}

void AControlBase::AddHover() {
    if (skin) skin->AddHover(this);
}

// Posts to the skin's host window, which is null without a skin, and also calls the settings'
// callback directly. The post's result is what is returned.
int AControlBase::PostNotify(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND host = skin ? skin->hostWindow : nullptr;
    const int posted = PostMessageW(host, message, wParam, lParam);
    if (settings && settings->callback) settings->callback->OnNotify(message, wParam, lParam);
    return posted;
}

// Hiding repaints before the flag changes, so the old area is redrawn. A new layout is requested
// only on a real change. A parent that fits its children still has its own parent re-laid out each
// time, or itself when it has no parent.
void AControlBase::SetShow(bool show) {
    if (!alignNode) return;
    if (bool(alignNode->spec.show) != show) {
        if (!show) Invalidate();
        alignNode->spec.show = show ? 1 : 0;
        OnShow(show);
        if (skin) skin->InvalidateAlign(this);
    }
    if (skin && parent && parent->alignNode &&
        (parent->alignNode->spec.fitChildWidth || parent->alignNode->spec.fitChildHeight))
        skin->InvalidateAlign(parent->parent ? parent->parent : parent);
    if (shadowWindow && shadowWindow->hwnd) {
        shadowWindow->shown = show;
        ShowWindow(shadowWindow->hwnd, show ? SW_SHOW : SW_HIDE);
    }
}

// Clamps to 0..255 and ignores an unchanged value, so SetAlpha(300) on a control at 255 returns
// early. Any other change clears drawsNothing and grows the buffers, so a translucent control gets
// its layer.
void AControlBase::SetAlpha(int value) {
    value = ClampAlpha(value);
    if (value == alpha) return;
    alpha = value;
    drawsNothing = false;
    GrowBuffers();
    Invalidate();
}

// Only a real change of position or size repaints the current rect and asks the skin for a new
// layout.
void AControlBase::SetPosition(float left, float top, float width, float height) {
    if (!alignNode) return;
    XAlignSpec& spec = alignNode->spec;
    if (spec.left == left && spec.top == top && spec.width == width && spec.height == height)
        return;
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    Invalidate();
    if (skin) skin->InvalidateAlign(this);
}

// Replaces the whole spec without comparing it, unlike SetPosition.
void AControlBase::SetAlignSpec(const XAlignSpec& spec) {
    if (!alignNode) return;
    alignNode->spec = spec;
    Invalidate();
    if (skin) skin->InvalidateAlign(this);
}

namespace {

// The shared part of SetBold and SetUnderline.
int SetTextFlag(AControlBase* control, int32_t XFontDesc::*flag, bool value, bool refit) {
    XControlText* text = control->text;
    if (!text) return 0;
    // Without a text part 0 is returned; an unchanged flag returns 1 with no redraw.
    if (bool(text->desc.*flag) == value) return 1;
    text->desc.*flag = value ? 1 : 0;
    XAlignSpec* spec = control->alignNode ? &control->alignNode->spec : nullptr;
    // Only SetBold asks for a refit. Unlike SetText, the layout is processed without checking
    // whether the size changed, through the parent skin for a child skin.
    if (refit && spec && (spec->fitTextWidth || spec->fitTextHeight) && control->skin) {
        control->Invalidate();
        control->FitToText(*spec);
        control->skin->InvalidateAlign(control);
        XXSkin* skin = control->skin;
        (skin->isChildSkin && skin->parentSkin ? skin->parentSkin : skin)->ProcessInvalidate();
    }
    control->DrawContent(false);
    control->Invalidate();
    return 1;
}

}  // namespace

int AControlBase::SetBold(bool bold) { return SetTextFlag(this, &XFontDesc::bold, bold, true); }

int AControlBase::SetUnderline(bool underline) {
    return SetTextFlag(this, &XFontDesc::underline, underline, false);
}

// The single-line extent: a width of 0 is passed to MeasureText.
SIZE AControlBase::GetTextExtent() { return text ? text->MeasureText(0) : SIZE{0, 0}; }

void AControlBase::SetTooltip(const XString& value) {
    // A tooltip whose root skin owner has this control's id is shown again with the new text. With
    // no owner the id counts as 0, so a control with id 0 is shown again too.
    if (tooltip == value) return;
    tooltip = value;
    if (skin) {
        XXSkin* rootSkin = skin->GetRootSkin();
        const int ownerId = rootSkin->tooltipOwner ? rootSkin->tooltipOwner->id : 0;
        if (ownerId == id) skin->ShowTooltip(this, true, autoHideTooltip, false);
    }
    // The shadow window takes the tooltip as its title only when the control has no text part.
    if (shadowWindow && shadowWindow->hwnd && !text) SetWindowTextW(shadowWindow->hwnd, value);
}

// A text not beginning with "$" is returned unchanged. A "$name" text is looked up in the skin
// section, then in the second section, and becomes empty when neither has it. A lone "$" with a
// key looks up the key and stays "$" when nothing is found. Without a language manager the key
// itself is returned.
XString AControlBase::ResolveText(const XString& value, const XString& key) const {
    XString lookupKey;
    if (value == L"$" && !key.IsEmpty()) {
        lookupKey = key;
    } else if (value.IsEmpty() || value.GetAt(0) != L'$') {
        return value;
    } else {
        lookupKey = value;
    }
    XLangManager* manager = skin ? skin->textManager : nullptr;
    if (!manager) return lookupKey;
    // Without settings the section is "SKIN".
    const wchar_t* section = settings ? settings->skinSection.GetString() : L"SKIN";
    const wchar_t* found = manager->GetText(lookupKey, section);
    XString result(found ? found : L"");
    if (result.IsEmpty() && settings && !settings->secondSection.IsEmpty()) {
        found = manager->GetText(lookupKey, settings->secondSection);
        result = found ? found : L"";
    }
    if (value == L"$" && !key.IsEmpty() && result.IsEmpty()) return XString(L"$");
    return result;
}

// captured mirrors the skin's capture for this control; without a skin neither changes.
void AControlBase::SetCapture() {
    if (!skin) return;
    skin->SetCapture(this);
    captured = 1;
}

void AControlBase::ReleaseCapture() {
    if (!skin) return;
    skin->SetCapture(nullptr);
    captured = 0;
}

void AControlBase::FitToText(XAlignSpec& spec) {
    if (!text) return;
    // Margins and paddings are skin floats of any size: each is truncated and saturated as the
    // layout does, and the sums are made in 64 bits.
    const auto inset = [](float value) -> int64_t {
        if (std::isnan(value)) return 0;
        if (value >= float(XCONTROL_MAX_FIT)) return XCONTROL_MAX_FIT;
        if (value <= -float(XCONTROL_MAX_FIT)) return -XCONTROL_MAX_FIT;
        return int64_t(value);
    };
    const auto size = [](int64_t value) {
        return float(std::clamp<int64_t>(value, -XCONTROL_MAX_FIT, XCONTROL_MAX_FIT));
    };
    // With width fitting, the width is the text width plus the horizontal insets, and a fitted
    // height uses the single-line extent. With margins 2+2, paddings 3+3 and an extent of 50x16,
    // the width is 60. Fitting the height alone wraps the text to the spec width minus those
    // insets.
    const SIZE extent = GetTextExtent();
    const int64_t horizontal = inset(spec.textMargin.left) + inset(spec.textMargin.right) +
                               inset(spec.textPadding.left) + inset(spec.textPadding.right);
    const int64_t vertical = inset(spec.textMargin.top) + inset(spec.textMargin.bottom) +
                             inset(spec.textPadding.top) + inset(spec.textPadding.bottom);
    if (spec.fitTextWidth) {
        spec.width = size(horizontal + extent.cx);
        if (spec.fitTextHeight) spec.height = size(vertical + extent.cy);
        return;
    }
    if (!spec.fitTextHeight) return;
    const int64_t available = inset(spec.width) - horizontal;
    // When the width leaves no room beyond the insets, the height is left unchanged.
    if (available < 1) return;
    const SIZE wrapped = text->MeasureText(int(std::min<int64_t>(available, XCONTROL_MAX_FIT)));
    spec.height = size(vertical + wrapped.cy);
}

// Redraws this control first, then each descendant depth-first.
void AControlBase::RedrawTree() {
    DrawContent(false);
    for (AControlBase* child : children) child->RedrawTree();
}

void AControlBase::KillTimer() {
    if (skin) skin->timeMan.KillControlTimer(this);
}

// Finds the deepest visible child under the point, searching later children first. For input, a
// control that disallows input hides its whole subtree, and a match needs to be enabled with input
// allowed, or to have a tooltip. Otherwise any child not ignoring the mouse matches. Null when
// only this control itself is hit.
AControlBase* AControlBase::ChildFromPoint(POINT point, bool forInput) {
    if (forInput && !inputAllowed) return nullptr;
    for (size_t i = children.size(); i-- > 0;) {
        AControlBase* child = children[i];
        if (!child->alignNode || !child->alignNode->spec.show || !child->HitTest(point)) continue;
        if (AControlBase* found = child->ChildFromPoint(point, forInput)) return found;
        if (!forInput ? !child->ignoreMouse
                      : ((child->enabled && child->inputAllowed) || !child->tooltip.IsEmpty()))
            return child;
    }
    return nullptr;
}

// No AddRef: the list keeps the reference the caller hands over, which ResetBase later releases or
// deletes.
void AControlBase::AppendChild(AControlBase* control) { children.push_back(control); }
