// Input routing: the control under a point, hover tracking with leave notifications, presses
// and releases with capture and focus, the wheel, the non-client hit test and keys.
//
// Window points arrive in client coordinates of the host window. A right-to-left skin lays its
// controls out mirrored, so every route mirrors the point (x = root width - x) before it meets
// a control rectangle or the skin's edges. Capture, focus and the hover list live on the root
// skin; a child skin's own routes do nothing, its controls are reached through the root.
#include <algorithm>
#include <cstdint>

#include "common/dpi.h"
#include "skin/controls/button.h"
#include "skin/controls/checkbox.h"
#include "skin/skin.h"

namespace {

// Sizing zones are never wider than this when they come from the system metrics.
constexpr int XSKIN_MAX_SYSTEM_BORDER = 8;
// Length of the corner zones at 96 DPI when the settings give none.
constexpr int XSKIN_DEFAULT_CORNER = 16;

bool IsCheckBox(const AControlBase* control) {
    return dynamic_cast<const XCheckBox*>(control) != nullptr;
}

bool IsButton(AControlBase* control) { return dynamic_cast<XButton*>(control) != nullptr; }

// HTLEFT (10) to HTBOTTOMRIGHT (17).
bool IsSizingCode(int code) { return code >= HTLEFT && code <= HTBOTTOMRIGHT; }

bool IsShownNode(const AControlBase* control) {
    return control->alignNode && control->alignNode->spec.show;
}

// Whether a control takes mouse input, or at least shows a tooltip.
bool TakesInput(const AControlBase* control) {
    return (control->enabled && control->inputAllowed) || !control->tooltip.IsEmpty();
}

POINT Relative(POINT point, const AControlBase* control) {
    return POINT{point.x - control->rect.left, point.y - control->rect.top};
}

// The point in the skin's layout coordinates.
POINT Mirrored(const XXSkin& skin, POINT point) {
    if (skin.skinSettings.rightToLeft) point.x = (skin.rect.right - skin.rect.left) - point.x;
    return point;
}

// A skin that has no laid-out tree finds no control and answers nothing.
bool IsLaidOut(const XXSkin& skin) { return skin.loaded && !IsRectEmpty(&skin.rect); }

// The window is maximised through the full-screen handler: no sizing zones then.
bool InFullScreen(const XXSkin& skin) {
    return skin.skinSettings.fullScreen && skin.fullscreenHandler &&
           skin.fullscreenHandler->state != 0;
}

// Posts a mouse notification with the control's id to its skin's host window and tells that
// skin's host callback. Controls with id 0 report nothing.
void ReportMouse(XXSkin& fallback, AControlBase* control, UINT message) {
    if (!control->id) return;
    XXSkin& owner = control->skin ? *control->skin : fallback;
    const WPARAM id = WPARAM(control->id);
    if (owner.hostWindow) PostMessageW(owner.hostWindow, message, id, 0);
    if (IXSkinCallback* callback = owner.skinSettings.callback) callback->OnNotify(message, id, 0);
}

// The sizing zone of a point of the skin: HTTOPLEFT ... HTRIGHT, or 0 outside the zones.
int SizingZone(const XXSkin& skin, POINT point) {
    const XSkinSettings& settings = skin.skinSettings;
    const int dpi = settings.dpi;
    const bool fromSettings = settings.borderWidth != 0;
    const int systemX = std::min(GetSystemMetrics(SM_CXSIZEFRAME), XSKIN_MAX_SYSTEM_BORDER);
    const int systemY = std::min(GetSystemMetrics(SM_CYSIZEFRAME), XSKIN_MAX_SYSTEM_BORDER);
    const int bx = fromSettings ? DpiScale(settings.borderWidth, dpi) : systemX;
    const int by = fromSettings ? DpiScale(settings.borderWidth, dpi) : systemY;
    const int bt = fromSettings ? DpiScale(settings.topBorderWidth, dpi) : systemY;
    const int c = DpiScale(settings.cornerSize ? settings.cornerSize : XSKIN_DEFAULT_CORNER, dpi);
    const int w = skin.rect.right - skin.rect.left;
    const int h = skin.rect.bottom - skin.rect.top;
    const int x = point.x, y = point.y;
    if ((x <= bx && y <= c) || (x <= c && y <= by)) return HTTOPLEFT;
    if ((x >= w - bx && y <= c) || (x >= w - c && y <= by)) return HTTOPRIGHT;
    if (x >= w - c && y >= h - c) return HTBOTTOMRIGHT;
    if ((x <= bx && y >= h - c) || (x <= c && y >= h - by)) return HTBOTTOMLEFT;
    if (y <= bt) return HTTOP;
    if (y >= h - by) return HTBOTTOM;
    if (x <= bx) return HTLEFT;
    if (x >= w - bx) return HTRIGHT;
    return 0;
}

// Removes from the hover list every control that the point (skin coordinates) has left, unless
// the point is over its linked control. Each one that does not hold the capture hears
// OnMouseLeave and reports WM_XSKINNOTIFY_MOUSELEAVE. Safe against handlers that change the
// list; stops when a handler cleared or reloaded the skin.
void LeaveCheck(XXSkin& skin, POINT point) {
    std::vector<AControlBase*>& list = skin.hoverList;
    const uint64_t generation = skin.loadGeneration;
    for (size_t i = list.size(); i-- > 0 && skin.loadGeneration == generation;) {
        if (i >= list.size()) continue;
        AControlBase* entry = list[i];
        if (entry->HitTest(point)) continue;
        AControlBase* linked = entry->GetLinkedControl();
        if (linked && linked->HitTest(point)) continue;
        list.erase(list.begin() + std::ptrdiff_t(i));
        if (entry == skin.captureControl) continue;
        entry->OnMouseLeave();
        if (skin.loadGeneration == generation) ReportMouse(skin, entry, WM_XSKINNOTIFY_MOUSELEAVE);
    }
}

}  // namespace

// The top-most control under a point of the root skin that takes input (enabled and
// inputAllowed, or with a tooltip), the deepest one of its branch; null when the root's
// input is off, the skin is not laid out, or nothing qualifies.
AControlBase* XXSkin::ControlFromPoint(POINT point) {
    XXSkin* top = GetRootSkin();
    if (!IsLaidOut(*top) || !top->root->inputAllowed) return nullptr;
    const std::vector<AControlBase*>& list = top->root->children;
    for (size_t i = list.size(); i-- > 0;) {
        AControlBase* child = list[i];
        if (!IsShownNode(child) || !child->HitTest(point)) continue;
        if (AControlBase* found = child->ChildFromPoint(point, true)) return found;
        if (TakesInput(child)) return child;
    }
    return nullptr;
}

// A mouse move (non-client when it came as WM_NCMOUSEMOVE): leave notifications for the
// controls the mouse left, then the capture control or the control under the point gets the
// move and reports WM_XSKINNOTIFY_MOUSEOVER. The target's result, 0 without one.
int XXSkin::OnMouseMove(POINT point, int nonClient) {
    if (!enabled || childFlag) return 0;
    point = Mirrored(*this, point);
    LeaveCheck(*this, point);
    hoverControl = nullptr;
    AControlBase* target = captureControl ? captureControl : ControlFromPoint(point);
    if (!target) return 0;
    hoverControl = target;
    const uint64_t generation = loadGeneration;
    const int result = target->OnMouseMove(Relative(point, target), nonClient);
    // A handler that cleared or reloaded the skin took the target with it.
    if (loadGeneration != generation) return result;
    ReportMouse(*this, target, WM_XSKINNOTIFY_MOUSEOVER);
    ProcessInvalidate();
    if (!hoverList.empty() && !mouseTracking && hostWindow) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hostWindow;
        track.dwHoverTime = HOVER_DEFAULT;
        mouseTracking = TrackMouseEvent(&track) != FALSE;
    }
    return result;
}

// The mouse left the host window (WM_MOUSELEAVE). With the keyboard focus elsewhere or the
// cursor outside the client area every hovered control leaves; otherwise only those the cursor
// is no longer over. The capture control never hears a leave. Then repaint and hide the tooltip.
void XXSkin::OnMouseLeave() {
    if (childFlag) return;
    mouseTracking = false;
    HWND focus = GetFocus();
    const bool focusInside =
        hostWindow && focus && (focus == hostWindow || IsChild(hostWindow, focus));
    POINT cursor{};
    RECT client{};
    const bool cursorInside = hostWindow && GetCursorPos(&cursor) &&
                              ScreenToClient(hostWindow, &cursor) &&
                              GetClientRect(hostWindow, &client) && PtInRect(&client, cursor);
    if (!focusInside || !cursorInside) {
        std::vector<AControlBase*> left;
        left.swap(hoverList);
        const uint64_t generation = loadGeneration;
        for (AControlBase* entry : left) {
            if (entry == captureControl) continue;
            entry->OnMouseLeave();
            if (loadGeneration != generation) break;   // the handler cleared the skin
            ReportMouse(*this, entry, WM_XSKINNOTIFY_MOUSELEAVE);
        }
    } else {
        LeaveCheck(*this, Mirrored(*this, cursor));
    }
    ProcessInvalidate();
    HideTooltip();
}

// A press of kind 0 (left), 1 (middle) or 2 (right): the control under the point gets it and
// the focus (when it takes focus); a press on no control takes the focus away. The control's
// result, 0 without one.
int XXSkin::DispatchMouseDown(POINT point, int kind, int nonClient) {
    if (childFlag || !enabled || kind < 0 || kind > 2) return 0;
    point = Mirrored(*this, point);
    AControlBase* target = ControlFromPoint(point);
    if (!target) {
        SetFocus(nullptr);
        return 0;
    }
    const POINT local = Relative(point, target);
    const uint64_t generation = loadGeneration;
    int result = 0;
    switch (kind) {
    case 0: result = target->OnLButtonDown(local, nonClient); break;
    case 1: result = target->OnMButtonDown(local); break;
    default: result = target->OnRButtonDown(local); break;
    }
    // A handler that cleared or reloaded the skin took the target with it.
    if (loadGeneration == generation) SetFocus(target);
    ProcessInvalidate();
    return result;
}

// A release of kind 0 (left), 1 (middle), 2 (right) or a left double click (3): the capture
// control, else the control under the point, gets it. The focus stays where it is.
int XXSkin::DispatchMouseUp(POINT point, int kind, int nonClient) {
    if (childFlag || !enabled || kind < 0 || kind > 3) return 0;
    point = Mirrored(*this, point);
    AControlBase* target = captureControl ? captureControl : ControlFromPoint(point);
    if (!target) return 0;
    const POINT local = Relative(point, target);
    int result = 0;
    switch (kind) {
    case 0: result = target->OnLButtonUp(local, nonClient); break;
    case 1: result = target->OnMButtonUp(local); break;
    case 2: result = target->OnRButtonUp(local); break;
    default: result = target->OnLButtonDblClk(local); break;
    }
    if (!result) return 0;
    ProcessInvalidate();
    return result;
}

// A left press that belongs to the window frame does not reach the controls: over a button
// whose own hit-test code is a sizing code, and elsewhere (check boxes aside) in the sizing
// zones of a resizable window or where the controls' hit test gives a sizing code.
int XXSkin::OnLButtonDown(POINT point, int nonClient) {
    if (childFlag || !enabled) return 0;
    const POINT skinPoint = Mirrored(*this, point);
    AControlBase* control = ControlFromPoint(skinPoint);
    if (control && IsCheckBox(control)) {
        // A check box takes its presses wherever it lies.
    } else if (control && IsButton(control)) {
        const int code = control->ncHitTest > 0 ? control->ncHitTest : 0;
        if (IsSizingCode(code)) return 0;
    } else {
        if (skinSettings.resizeBorder && !InFullScreen(*this)) {
            if (IsSizingCode(AControlBase::OnNcHitTest(skinPoint))) return 0;
            if (IsLaidOut(*this) && SizingZone(*this, skinPoint)) return 0;
        }
        const int code = AControlBase::OnNcHitTest(skinPoint);
        if (IsSizingCode(code == XCONTROL_NO_HITTEST ? 0 : code)) return 0;
    }
    return DispatchMouseDown(point, 0, nonClient);
}

int XXSkin::OnLButtonUp(POINT point, int nonClient) { return DispatchMouseUp(point, 0, nonClient); }
int XXSkin::OnLButtonDblClk(POINT point) { return DispatchMouseUp(point, 3, 0); }
int XXSkin::OnRButtonDown(POINT point) { return DispatchMouseDown(point, 2, 0); }
int XXSkin::OnRButtonUp(POINT point) { return DispatchMouseUp(point, 2, 0); }
int XXSkin::OnMButtonDown(POINT point) { return DispatchMouseDown(point, 1, 0); }
int XXSkin::OnMButtonUp(POINT point) { return DispatchMouseUp(point, 1, 0); }

// The wheel at the cursor: the control under it, else the focus control, then its parents up
// to the root, until one handles it. 1 when one did.
int XXSkin::DispatchMouseWheel(UINT keyState, UINT delta, bool horizontal) {
    if (childFlag || !enabled || !hostWindow) return 0;
    POINT point{};
    if (!GetCursorPos(&point) || !ScreenToClient(hostWindow, &point)) return 0;
    point = Mirrored(*this, point);
    AControlBase* target = ControlFromPoint(point);
    if (!target) target = focusControl;
    const uint64_t generation = loadGeneration;
    for (AControlBase* control = target; control; control = control->parent) {
        const POINT local = Relative(point, control);
        const int handled = horizontal ? control->OnMouseHWheel(keyState, delta, local)
                                       : control->OnMouseWheel(keyState, delta, local);
        if (handled) return 1;
        if (loadGeneration != generation) return 0;   // the tree is gone
    }
    return 0;
}

// WM_NCHITTEST: a button answers its own code (0 without one), a check box 0; then, for a
// resizable window that is not maximised through the full-screen handler, the controls'
// sizing codes and the sizing zones; else the controls' hit-test code (0 for none).
int XXSkin::OnNcHitTest(POINT screenPoint) {
    if (!hostWindow || !IsLaidOut(*this)) return 0;
    POINT point = screenPoint;
    if (!ScreenToClient(hostWindow, &point)) return 0;
    point = Mirrored(*this, point);
    if (AControlBase* control = ControlFromPoint(point)) {
        if (IsCheckBox(control)) return 0;
        if (IsButton(control)) return control->ncHitTest > 0 ? control->ncHitTest : 0;
    }
    if (skinSettings.resizeBorder && !InFullScreen(*this)) {
        const int base = AControlBase::OnNcHitTest(point);
        if (IsSizingCode(base)) return base;
        if (const int zone = SizingZone(*this, point)) return zone;
    }
    const int code = AControlBase::OnNcHitTest(point);
    return code == XCONTROL_NO_HITTEST ? 0 : code;
}

int XXSkin::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    return focusControl ? focusControl->OnKeyDown(key, repeat, flags) : 0;
}

// Gives the host window's mouse capture to control, or takes it back (null). Whether the host
// window holds the capture as asked.
BOOL XXSkin::SetCapture(AControlBase* control) {
    XXSkin* top = GetRootSkin();
    top->captureControl = control;
    top->captureFlag = control != nullptr;
    if (!control) return ::ReleaseCapture();
    if (!top->hostWindow) return FALSE;
    ::SetCapture(top->hostWindow);
    return GetCapture() == top->hostWindow;
}

// Moves the windowless keyboard focus to control (null: to no control). A control that does
// not take the focus leaves it where it is; the old focus control hears OnKillFocus.
void XXSkin::SetFocus(AControlBase* control) {
    XXSkin* top = GetRootSkin();
    if (control == top->focusControl) return;
    if (control && !control->CanFocus()) return;
    AControlBase* old = top->focusControl;
    if (old) old->OnKillFocus();
    top->focusControl = control;
}

// Enters control in the root skin's hover list unless it is the last entry already; its
// position in the list.
size_t XXSkin::AddHover(AControlBase* control) {
    std::vector<AControlBase*>& list = GetRootSkin()->hoverList;
    if (list.empty() || list.back() != control) list.push_back(control);
    return list.size() - 1;
}
