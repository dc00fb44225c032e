// The skin's tooltip: creation from the Head's options, the control and window styles, show and
// hide requests and the message window's tooltip timers.
#include "skin/tooltip.h"

#include <algorithm>

#include "common/dpi.h"
#include "common/xml.h"
#include "skin/controls/font.h"
#include "skin/controls/static.h"
#include "skin/skin.h"
#include "skin/sysutil.h"

namespace {

// The control-style tooltip's document around its font face.
constexpr const wchar_t* kDocumentStart =
    L"<Body><Static ID=\"XSKIN_TOOLTIP_ID\" Name=\"ToolTip\" Text=\"tooltip\" Align=\"fixed\" "
    L"Left=\"10\" Top=\"10\" Width=\"100\" Height=\"100\" Color=\"#F1FFBC\" FontFace=\"";
// Closes the FontFace attribute that kDocumentStart opens; MakeTooltipDocument escapes the face,
// so this quote is the one that ends the attribute, and the static is declared hidden until the
// first Show.
constexpr const wchar_t* kDocumentEnd =
    L"\" FontSize=\"9\" FontColor=\"black\" Show=\"false\" TextFormat=\"center\" Alpha=\"255\" "
    L"BorderColor=\"gray\"  AlphaComposition=\"add\" / >< / Body>";

// Control style: the padding around the text is 5 pixels at 96 DPI, scaled twice; the box is
// this much wider and higher than text and padding, and lies this far from the control.
constexpr int kControlPad = 5;
// Used by Show: the box is the text extent plus the scaled pad plus these extras, placed
// kControlGap below the hovered control, or kControlFlipGap above it when it does not fit below.
constexpr int kControlExtraWidth = 6;
constexpr int kControlExtraHeight = 4;
constexpr int kControlGap = 3;
constexpr int kControlFlipGap = 7;
// Window style: padding of the text (at 96 DPI) and the distance from the cursor.
constexpr int kWindowPad = 10;
// At 120 DPI the window pad becomes 10*120/96 = 12 pixels, the text inset 6, and the cursor gap
// 25; kWindowAboveGap is used unscaled.
constexpr int kWindowTextInset = 5;
constexpr int kWindowGap = 20;
constexpr int kWindowAboveGap = 5;

// The flag, not the face's content, decides whether TooltipFontFace returns g_forcedFace or asks
// the system.
bool g_faceForced = false;
XString g_forcedFace;

// The module this code lives in; the window class is registered for it.
HINSTANCE CodeModule() {
    // FROM_ADDRESS with this function's own address finds the module that contains this code, and
    // UNCHANGED_REFCOUNT means the handle needs no FreeLibrary.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CodeModule), &module);
    // Falls back to the process's executable module when the lookup fails.
    return module ? module : GetModuleHandleW(nullptr);
}

// The work area of the monitor nearest to point; the system work area when the monitor
// cannot be asked.
RECT WorkAreaAt(POINT point) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // DEFAULTTONEAREST yields a monitor even for a point that lies off every screen.
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Turns a size into right and bottom edges: RectAt(100, 50, 80, 20) gives {100, 50, 180, 70}.
RECT RectAt(int left, int top, int width, int height) {
    return RECT{left, top, left + width, top + height};
}

}  // namespace

// Each of the five XML-special characters is replaced by its entity, so a face such as A&B is
// written as A&amp;B and a quote in a face cannot end the attribute early.
XString MakeTooltipDocument(const XString& face) {
    XString document = kDocumentStart;
    for (int i = 0; i < face.GetLength(); ++i) {
        const wchar_t c = face.GetAt(i);
        switch (c) {
        case L'&': document += L"&amp;"; break;
        case L'<': document += L"&lt;"; break;
        case L'>': document += L"&gt;"; break;
        case L'"': document += L"&quot;"; break;
        case L'\'': document += L"&apos;"; break;
        default: document += c; break;
        }
    }
    document += kDocumentEnd;
    return document;
}

XString TooltipFontFace() { return g_faceForced ? g_forcedFace : GetIconTitleFontFace(); }

// A null face clears the override and empties the stored face, so TooltipFontFace asks the system
// again.
void SetTooltipFaceOverride(const wchar_t* face) {
    g_faceForced = face != nullptr;
    g_forcedFace = face ? face : L"";
}

// --- XSkinTooltip ------------------------------------------------------------------------------

XSkinTooltip::~XSkinTooltip() {
    // Only the pointer is dropped; the static belongs to the skin's control tree, which deletes
    // it.
    tooltipControl = nullptr;
    if (window) DestroyWindow(window);   // WM_NCDESTROY forgets it
    window = nullptr;
}

// A dpi of zero or less falls back to the system DPI, so the scaling below never divides by or
// multiplies by zero.
int XSkinTooltip::EffectiveTooltipDpi() const { return dpi > 0 ? dpi : GetSystemDpi(); }

bool XSkinTooltip::Create(XXSkin* skin) {
    // owner is set here, before anything can fail, so any later Create call on this object returns
    // false.
    if (owner || !skin) return false;
    owner = skin;
    XXmlDocument document;
    if (!document.ParseText(MakeTooltipDocument(TooltipFontFace()).GetString())) return false;
    // Defined before the document is turned into controls, so its ID="XSKIN_TOOLTIP_ID" resolves
    // to XSKIN_TOOLTIP_ID.
    skin->idTable->DefineId(XSKIN_TOOLTIP_ID_NAME, XSKIN_TOOLTIP_ID);
    // A failure is silent: the skin keeps the error record of its own load.
    const XSkinError saved = skin->lastError;
    if (!skin->CreateControls(skin->root, &document)) {
        skin->lastError = saved;
        return false;
    }
    // Found by its ID name; dynamic_cast yields null when a control of another class carries that
    // name, and Create then fails.
    auto* control = dynamic_cast<XStatic*>(skin->GetControl(XSKIN_TOOLTIP_ID_NAME));
    if (!control) return false;
    // Composed after every layer, and not a layer of its own.
    control->overlay = true;
    // Set only after every check passes; while tooltipControl is null, Show and ShownText take the
    // window path.
    tooltipControl = control;
    return true;
}

bool XSkinTooltip::CreateWindow() {
    if (window) return false;
    // Registration happens once per process. registered stays false after a failure, so the next
    // call tries again.
    static bool registered = false;
    const HINSTANCE module = CodeModule();
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // CS_SAVEBITS lets the system restore the pixels the pop-up covered when it hides; the
        // REDRAW styles repaint the whole window on resize.
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_SAVEBITS;
        windowClass.lpfnWndProc = &XSkinTooltip::WindowProc;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = XSKIN_TOOLTIP_CLASS;
        // A class that is already registered, for example by an earlier instance, counts as
        // success.
        registered = RegisterClassExW(&windowClass) != 0 ||
                     ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered) return false;
    }
    // TOOLWINDOW keeps the pop-up off the taskbar and TOPMOST keeps it above other windows. The
    // size stays zero until ShowInWindow places it, and this is passed as the creation parameter
    // that WindowProc's WindowObject lookup receives.
    window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, XSKIN_TOOLTIP_CLASS, nullptr,
                             WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, this);
    if (!window) return false;

    const int fontDpi = EffectiveTooltipDpi();
    XString face;
    int height = -12;
    GetIconTitleFontForDpi(face, height, fontDpi);
    if (face.IsEmpty()) face = L"System";
    font = CreateXFont(fontKind);
    // The pixel height becomes points: -12 at 96 DPI gives 12*72/96 = 9 points, and -16 at 120 DPI
    // gives 9.6. When the font cannot be created it is dropped, so text is neither measured nor
    // drawn, yet CreateWindow still returns true.
    if (font && !font->Create(face, float(-height) * 72.0f / float(fontDpi), 0, 0, 0, fontDpi, 0))
        font.reset();
    return true;
}

void XSkinTooltip::HideControl() {
    XStatic* control = tooltipControl;
    // Returns when there is no layout node or the static is already hidden, so repeated hides
    // queue no extra re-layout.
    if (!control || !control->alignNode || !control->alignNode->spec.show) return;
    control->SetShow(false);
}

void XSkinTooltip::Hide() {
    HideControl();
    if (window) ShowWindow(window, SW_HIDE);
}

XString XSkinTooltip::ShownText() const {
    if (tooltipControl) return tooltipControl->GetText();
    return text;
}

// Control style: the box is laid out in root-skin coordinates around the hovered control. Window
// style: ShowInWindow places it near the cursor. The hide style has neither a control nor a
// window, so nothing happens.
void XSkinTooltip::Show(AControlBase* hovered, const XString& tooltipText) {
    if (tooltipControl) {
        // Without a hovered control or an owner, a control-style tooltip shows nothing and does
        // not fall back to the window.
        if (!hovered || !owner) return;
        XStatic* control = tooltipControl;
        HideControl();
        control->SetText(tooltipText);
        const SIZE extent = control->GetTextExtent();
        const int scale = EffectiveTooltipDpi();
        // The pad is scaled twice: at 144 DPI, 5*144/96 = 7, and then 7*144/96 = 10 pixels. A text
        // extent of 60x15 then gives a box 76 wide and 29 high.
        const int pad = (kControlPad * scale / XDPI_BASE) * scale / XDPI_BASE;
        const int textHeight = int(extent.cy) + pad;
        const int width = int(extent.cx) + pad + kControlExtraWidth;
        const RECT& root = owner->GetRootSkin()->rect;
        const RECT& around = hovered->rect;
        int left = around.left, right = around.left + width;
        int top = around.bottom + kControlGap, bottom = top + textHeight + kControlExtraHeight;
        // Shifts left to keep the box inside the root: with root.right 500, around.left 450 and
        // width 80, right becomes 500 and left 420.
        if (right > root.right) {
            left -= right - root.right;
            right = root.right;
        }
        // Checked after the right edge, so a box wider than the root keeps its left edge at 0 and
        // overhangs on the right.
        if (left < 0) {
            right -= left;
            left = 0;
        }
        // When the box would pass the root's bottom edge, it moves above the control; its height
        // is textHeight + 4 in both places.
        if (around.bottom + kControlFlipGap + textHeight > root.bottom) {
            top = around.top - textHeight - kControlFlipGap;
            bottom = around.top - kControlGap;
        }
        control->SetPosition(float(left), float(top), float(right - left), float(bottom - top));
        control->SetShow(true);
        return;
    }
    if (window) ShowInWindow(tooltipText);
}

void XSkinTooltip::ShowInWindow(const XString& tooltipText) {
    if (!window) return;
    // The text is stored before any early return, so ShownText reports it even when the window is
    // not shown.
    text = tooltipText;
    SIZE extent{0, 0};
    if (HDC dc = GetDC(window)) {
        if (font) extent = font->MeasureText(dc, text.GetString(), -1, 0);
        ::ReleaseDC(window, dc);
    }
    const int scale = EffectiveTooltipDpi();
    const int pad = kWindowPad * scale / XDPI_BASE;
    const int width = int(extent.cx) + pad, height = int(extent.cy) + pad;
    // An empty measurement (zero text and zero pad) shows nothing.
    if (width < 1 || height < 1) return;
    if (!bitmap) bitmap = std::make_unique<XBitmap>();
    // The bitmap only ever grows, so it can be larger than the window; it is filled and copied in
    // full, and the window clips the excess.
    if (bitmap->IsEmpty() || bitmap->width < width || bitmap->height < height) {
        if (!bitmap->Create(width, height, 24)) return;
    }

    POINT cursor{};
    GetCursorPos(&cursor);
    cursorAtShow = cursor;
    const RECT work = WorkAreaAt(cursor);
    const int gap = kWindowGap * scale / XDPI_BASE;
    int startX = cursor.x, startY = cursor.y;
    // Any other position value, including XTOOLTIP_BOTTOM, puts the box below the cursor. For
    // example, with XTOOLTIP_TOP at 96 DPI, a height of 30 and the cursor at y 400, startY is 350.
    switch (position) {
    case XTOOLTIP_TOP: startY = cursor.y - height - gap; break;
    case XTOOLTIP_LEFT: startX = cursor.x - width - gap; break;
    case XTOOLTIP_RIGHT: startX = cursor.x + gap; break;
    default: startY = cursor.y + gap; break;
    }
    RECT placed{};
    ClampRectToWorkArea(RectAt(startX, startY, width, height), placed, &work);
    // Clamping can push the box onto the cursor; in that case a box just above the cursor at the
    // same x is tried, and the tooltip is dropped only when that one covers the cursor too.
    if (PtInRect(&placed, cursor)) {
        const RECT above{startX, cursor.y - height - kWindowAboveGap, startX + width,
                         cursor.y - kWindowAboveGap};
        ClampRectToWorkArea(above, placed, &work);
        if (PtInRect(&placed, cursor)) return;   // no place leaves the cursor free
    }
    // SWP_NOACTIVATE keeps keyboard focus in the application window.
    SetWindowPos(window, nullptr, placed.left, placed.top, width, height,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ::InvalidateRect(window, nullptr, FALSE);
    // InvalidateRect only marks the window; WM_PAINT is handled later from the message queue, and
    // by then this call has redrawn the bitmap.
    DrawWindowBitmap(width, height);
}

void XSkinTooltip::DrawWindowBitmap(int width, int height) {
    HDC dc = bitmap->GetDC();
    if (!dc) return;
    const int scale = EffectiveTooltipDpi();
    const RECT all{0, 0, bitmap->width, bitmap->height};
    if (HBRUSH brush = CreateSolidBrush(backgroundColour)) {
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    SetBkMode(dc, TRANSPARENT);
    RECT textRect{};
    GetClientRect(window, &textRect);
    // The text starts 5 pixels (scaled) in from the left, and one pixel lower than that from the
    // top.
    textRect.left += kWindowTextInset * scale / XDPI_BASE;
    textRect.top += kWindowTextInset * scale / XDPI_BASE + 1;
    if (font) {
        font->SetColor(textColour, 255);
        font->DrawText(dc, text.GetString(), -1, textRect, 0, nullptr);
    }
    // A one-pixel outline with the device context's default (black) pen.
    MoveToEx(dc, 0, 0, nullptr);
    // The outline follows the window's size, not the bitmap's, so a larger reused bitmap still
    // gets its border at the window's edge.
    LineTo(dc, width - 1, 0);
    LineTo(dc, width - 1, height - 1);
    LineTo(dc, 0, height - 1);
    LineTo(dc, 0, 0);
    bitmap->ReleaseDC();
}

// Unlike the destructor, this also frees the back buffer. The font is kept, so a later
// CreateWindow replaces it.
void XSkinTooltip::Destroy() {
    tooltipControl = nullptr;
    if (window) DestroyWindow(window);
    window = nullptr;
    bitmap.reset();
}

LRESULT CALLBACK XSkinTooltip::WindowProc(HWND target, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    // Messages that arrive before the window is tied to its object get default handling.
    auto* self = WindowObject<XSkinTooltip>(target, message, lParam);
    if (!self) return DefWindowProcW(target, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared only when this is the object's current window, so the destructor and Destroy do
        // not try to destroy it again.
        if (self->window == target) self->window = nullptr;
        return DefWindowProcW(target, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (self->ProcessWindowMessage(target, message, wParam, lParam, result)) return result;
    return DefWindowProcW(target, message, wParam, lParam);
}

bool XSkinTooltip::ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(target, &paint);
        // BeginPaint and EndPaint run even without a bitmap, so the update region is validated and
        // WM_PAINT is not sent again.
        if (dc && bitmap && !bitmap->IsEmpty()) {
            if (HDC source = bitmap->GetDC()) {
                BitBlt(dc, 0, 0, bitmap->width, bitmap->height, source, 0, 0, SRCCOPY);
                bitmap->ReleaseDC();
            }
        }
        if (dc) EndPaint(target, &paint);
        return true;
    }
    case WM_MOUSEMOVE:
        // The mouse reached the tooltip: it goes away.
        HideControl();
        // Only the window is hidden here; the skin's show timer and tooltipOwner are left as they
        // are.
        ShowWindow(target, SW_HIDE);
        return true;
    default:
        return false;
    }
}

// --- The skin's side -----------------------------------------------------------------------------

bool XXSkin::CreateTooltip() {
    if (childFlag) return false;   // a child skin uses its root's tooltip
    if (tooltipObject) {
        // A control-style tooltip that already exists is kept; a tooltip of any other style is
        // destroyed and rebuilt on each call.
        if (tooltipObject->style == XTOOLTIP_CONTROL) return true;
        tooltipObject->Destroy();
        tooltipObject.reset();
    }
    tooltipOptions.fontEngine = skinSettings.fontEngine;
    // A skin DPI of zero or less falls back to the system DPI.
    tooltipOptions.dpi = skinSettings.dpi > 0 ? skinSettings.dpi : XDpi::Instance().systemDpi;

    auto tooltip = std::make_shared<XSkinTooltip>();
    tooltip->style = tooltipOptions.style;
    tooltip->position = tooltipOptions.position;
    tooltip->backgroundColour = tooltipOptions.colour;
    tooltip->textColour = tooltipOptions.textColour;
    tooltip->showDelay = tooltipOptions.showDelay;
    tooltip->fontKind = tooltipOptions.fontEngine;
    tooltip->dpi = tooltipOptions.dpi;
    tooltipObject = tooltip;
    bool made = true;
    // The hide style builds neither a control nor a window, so made stays true and an inert
    // tooltip object is kept.
    if (tooltip->style == XTOOLTIP_CONTROL) made = tooltip->Create(this);
    else if (tooltip->style == XTOOLTIP_WINDOW) made = tooltip->CreateWindow();
    if (!made) {
        tooltip->Destroy();
        tooltipObject.reset();
        return false;
    }
    return true;
}

void XXSkin::ShowTooltip(AControlBase* control, bool show, bool autoHide, bool immediate) {
    XXSkin* rootSkin = GetRootSkin();
    if (!show) {
        // Only the current owner can withdraw the tooltip; hide requests from other controls are
        // ignored.
        if (control && control == rootSkin->tooltipOwner) {
            rootSkin->HideTooltip();
            rootSkin->tooltipOwner = nullptr;
        }
        return;
    }
    // A child skin shares its root's tooltip; the root keeps the request and runs the timers.
    if (childFlag && !tooltipObject) {
        // Climbs parent skins while the skin climbed from is a child, stopping at the first skin
        // that has a tooltip.
        for (XXSkin* up = parentSkin; up; up = up->childFlag ? up->parentSkin : nullptr) {
            if (up->tooltipObject) {
                tooltipObject = up->tooltipObject;
                break;
            }
        }
    }
    if (!rootSkin->tooltipObject) return;
    XTooltipOptions& request = rootSkin->tooltipOptions;
    request.autoHide = autoHide ? 1 : 0;
    request.requester = control;
    POINT cursor{-1, -1};
    GetCursorPos(&cursor);
    request.cursor = cursor;
    // SetTimer with the same ID replaces a pending show timer, so each new request restarts the
    // delay. A negative showDelay is treated as 0.
    if (rootSkin->messageWindow)
        ::SetTimer(rootSkin->messageWindow, XSKIN_TIMER_TOOLTIP_SHOW,
                   immediate ? XSKIN_TOOLTIP_IMMEDIATE_MS : UINT(std::max(request.showDelay, 0)),
                   nullptr);
}

void XXSkin::HideTooltip() {
    XXSkin* rootSkin = GetRootSkin();
    if (!rootSkin->tooltipObject) return;
    // Killing the show timer keeps a request that is still pending from bringing the tooltip back.
    if (rootSkin->messageWindow) ::KillTimer(rootSkin->messageWindow, XSKIN_TIMER_TOOLTIP_SHOW);
    rootSkin->tooltipObject->Hide();
    // The owner stays; the withdrawing request clears it.
}

void XXSkin::OnTooltipTimer(UINT_PTR timer) {
    if (timer == XSKIN_TIMER_TOOLTIP_HIDE) {
        HideTooltip();
        // The hide timer fires once, because it is killed here.
        if (HWND timers = GetRootSkin()->messageWindow) ::KillTimer(timers, XSKIN_TIMER_TOOLTIP_HIDE);
        return;
    }
    if (timer != XSKIN_TIMER_TOOLTIP_SHOW) return;
    XXSkin* rootSkin = GetRootSkin();
    // Windows timers repeat, so the show timer is killed before anything else happens.
    if (rootSkin->messageWindow) ::KillTimer(rootSkin->messageWindow, XSKIN_TIMER_TOOLTIP_SHOW);
    XTooltipOptions& request = rootSkin->tooltipOptions;
    POINT cursor{};
    // A failed GetCursorPos also drops the request.
    if (!GetCursorPos(&cursor) || cursor.x != request.cursor.x || cursor.y != request.cursor.y)
        return;   // the mouse moved; its next move asks again
    AControlBase* control = request.requester;
    std::shared_ptr<XSkinTooltip> tooltip = rootSkin->tooltipObject;
    if (!control || !tooltip) return;
    // The same owner with unchanged text is not laid out again, so repeated requests while
    // hovering one control leave the tooltip still.
    if (control == rootSkin->tooltipOwner && control->tooltip == tooltip->ShownText()) return;
    rootSkin->tooltipOwner = control;
    tooltip->Show(control, control->tooltip);
    // An earlier request's hide timer must not take away a tooltip that is to stay.
    if (rootSkin->messageWindow) {
        if (request.autoHide)
            ::SetTimer(rootSkin->messageWindow, XSKIN_TIMER_TOOLTIP_HIDE,
                       XSKIN_TOOLTIP_AUTOHIDE_MS, nullptr);
        else
            ::KillTimer(rootSkin->messageWindow, XSKIN_TIMER_TOOLTIP_HIDE);
    }
}
