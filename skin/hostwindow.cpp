// Window subclasses of the host window and the skin's own: painting from layers, size changes,
// frameless windows, the DPI change, cursor and wheel routing, keys for the focus control, and
// the mouse messages and hit tests that the skin's input routing answers.
#include "skin/hostwindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>

#include "skin/skin.h"
#include "skin/sysutil.h"

// --- XWindowSubclass ------------------------------------------------------------------------

XWindowSubclass::~XWindowSubclass() { Unsubclass(); }

bool XWindowSubclass::Subclass(HWND target) {
    if (window == target && target) return true;
    Unsubclass();
    if (!target || !SetWindowSubclass(target, &SubclassProc, UINT_PTR(this), DWORD_PTR(this)))
        return false;
    window = target;
    return true;
}

void XWindowSubclass::Unsubclass() {
    if (window && IsWindow(window)) RemoveWindowSubclass(window, &SubclassProc, UINT_PTR(this));
    window = nullptr;
}

LRESULT XWindowSubclass::CallPrevious(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(target, message, wParam, lParam);
}

LRESULT CALLBACK XWindowSubclass::SubclassProc(HWND target, UINT message, WPARAM wParam,
                                               LPARAM lParam, UINT_PTR, DWORD_PTR reference) {
    auto* self = reinterpret_cast<XWindowSubclass*>(reference);
    if (message == WM_NCDESTROY) {
        // The last message: the subclass goes with the window.
        RemoveWindowSubclass(target, &SubclassProc, UINT_PTR(self));
        if (self->window == target) self->window = nullptr;
        return DefSubclassProc(target, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (self->ProcessMessage(target, message, wParam, lParam, result)) return result;
    // The object may be gone once the previous procedure has run (a host that deletes its
    // skin while handling a message): nothing of it is touched afterwards.
    return DefSubclassProc(target, message, wParam, lParam);
}

// --- XSkinMainWindowSubClasser ---------------------------------------------------------------

namespace {


bool IsShownNode(const AControlBase* control) {
    return control->alignNode && control->alignNode->spec.show;
}

// The top-most shown child of the root under point, or its deepest descendant there.
AControlBase* ControlUnder(XXSkin* skin, POINT point, bool forInput) {
    const std::vector<AControlBase*>& children = skin->root->children;
    for (size_t i = children.size(); i-- > 0;) {
        AControlBase* child = children[i];
        if (!IsShownNode(child) || !child->HitTest(point)) continue;
        if (AControlBase* found = child->ChildFromPoint(point, forInput)) return found;
        if (forInput) {
            if ((child->enabled && child->inputAllowed) || !child->tooltip.IsEmpty()) return child;
        } else if (!child->ignoreMouse) {
            return child;
        }
    }
    return nullptr;
}

bool CursorInClient(HWND window, POINT& point) {
    return GetCursorPos(&point) && ScreenToClient(window, &point);
}

// The point of a mouse message: the signed 16-bit halves of lParam.
POINT MessagePoint(LPARAM lParam) {
    return POINT{int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))};
}

// The screen point of a non-client mouse message in client coordinates of window.
POINT NonClientPoint(HWND window, LPARAM lParam) {
    POINT point = MessagePoint(lParam);
    ScreenToClient(window, &point);
    return point;
}

}  // namespace

bool XSkinMainWindowSubClasser::Attach(HWND host, XXSkin* owner) {
    if (IsAttached(host, owner)) return true;
    skin = owner;
    if (Subclass(host)) return true;
    skin = nullptr;
    return false;
}

void XSkinMainWindowSubClasser::Detach() {
    Unsubclass();
    skin = nullptr;
}

bool XSkinMainWindowSubClasser::ProcessMessage(HWND target, UINT message, WPARAM wParam,
                                               LPARAM lParam, LRESULT& result) {
    result = 0;
    if (!skin) return false;
    const XSkinSettings& settings = skin->skinSettings;
    switch (message) {
    case WM_DESTROY:
        // Undone before the previous procedure sees the message; nothing more for this window.
        Unsubclass();
        result = DefSubclassProc(target, message, wParam, lParam);
        return true;
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_LBUTTONDOWN) {
            // A native child window was clicked: the windowless focus goes.
            XXSkin* rootSkin = skin->GetRootSkin();
            if (AControlBase* focus = rootSkin->focusControl) {
                focus->OnKillFocus();
                rootSkin->focusControl = nullptr;
            }
        }
        return false;
    case WM_PAINT:
        if (!settings.paintHost) return false;
        PaintFromLayers(target);
        return true;
    case WM_SIZE:
        skin->UpdateLayout();
        return false;
    case WM_ERASEBKGND:
        result = 0;
        return true;
    case WM_MOUSELEAVE:
        skin->OnMouseLeave();
        return false;
    case WM_NCHITTEST:
        result = skin->OnNcHitTest(MessagePoint(lParam));
        return result != 0;
    case WM_LBUTTONDBLCLK:
        result = skin->DispatchMouseUp(MessagePoint(lParam), 3, 0);
        return result != 0;
    case WM_MOUSEHWHEEL:
        result = skin->DispatchMouseWheel(LOWORD(wParam), HIWORD(wParam), true);
        return result != 0;
    case WM_MOUSEWHEEL: {
        if (skin->childFlag || !skin->root->enabled) return false;
        POINT point{};
        if (!CursorInClient(target, point)) return false;
        AControlBase* control =
            skin->root->inputAllowed ? ControlUnder(skin, point, true) : nullptr;
        if (!control) control = skin->GetRootSkin()->focusControl;
        for (; control; control = control->parent) {
            const POINT local{point.x - control->rect.left, point.y - control->rect.top};
            if (control->OnMouseWheel(LOWORD(wParam), UINT(uint16_t(HIWORD(wParam))), local)) {
                result = 1;
                return true;
            }
        }
        return false;
    }
    case WM_SYSKEYDOWN:
        // F10 comes as a system key. Without Alt the focus control sees it first (Shift+F10 is
        // the keyboard's context menu); what the control leaves goes on to the window's own
        // handling, where plain F10 enters the menu mode.
        if (wParam != VK_F10 || (HIWORD(lParam) & KF_ALTDOWN)) return false;
        [[fallthrough]];
    case WM_KEYDOWN: {
        AControlBase* focus = skin->GetRootSkin()->focusControl;
        if (!focus) return false;
        result = focus->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
        return result != 0;
    }
    case WM_NCCALCSIZE:
        if (!settings.frameless) return false;
        result = 0;
        return true;
    case WM_NCACTIVATE:
        if (settings.frameless && !SkinCompositionEnabled()) {
            result = 1;
            return true;
        }
        return false;
    case WM_SETCURSOR: {
        if (skin->childFlag) return false;
        POINT point{};
        if (!CursorInClient(target, point)) return false;
        if (settings.rightToLeft) point.x = (skin->rect.right - skin->rect.left) - point.x;
        if (AControlBase* control = ControlUnder(skin, point, false)) {
            const POINT local{point.x - control->rect.left, point.y - control->rect.top};
            if (control->OnSetCursor(local)) {
                result = 1;
                return true;
            }
        }
        return false;
    }
    case WM_DPICHANGED:
        if (!settings.dpiChange) return false;
        if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
            SetWindowPos(target, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
        skin->SetDpi(HIWORD(wParam));
        result = 0;
        return true;
    case WM_RBUTTONDOWN:
        skin->DispatchMouseDown(MessagePoint(lParam), 2, 0);
        return false;
    case WM_RBUTTONUP:
        skin->DispatchMouseUp(MessagePoint(lParam), 2, 0);
        return false;
    case WM_MOUSEMOVE:
        skin->OnMouseMove(MessagePoint(lParam), 0);
        return false;
    case WM_NCMOUSEMOVE:
        skin->OnMouseMove(NonClientPoint(target, lParam), 1);
        return false;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN: {
        bool handled = false;
        result = OnButtonDown(message, lParam, handled);
        return handled;
    }
    case WM_LBUTTONUP:
        skin->DispatchMouseUp(MessagePoint(lParam), 0, 0);
        return false;
    case WM_NCLBUTTONUP:
        skin->DispatchMouseUp(NonClientPoint(target, lParam), 0, 1);
        return false;
    case WM_DISPLAYCHANGE:
        skin->RedrawAll();
        return false;
    default:
        return false;
    }
}

LRESULT XSkinMainWindowSubClasser::OnButtonDown(UINT message, LPARAM lParam, bool& handled) {
    const bool nonClient = message == WM_NCLBUTTONDOWN;
    const POINT point = nonClient ? NonClientPoint(window, lParam) : MessagePoint(lParam);
    // A press that a control in the caption area took must not start the window's own
    // non-client handling.
    handled = skin->OnLButtonDown(point, nonClient ? 1 : 0) != 0 && nonClient;
    return 0;
}

void XSkinMainWindowSubClasser::PaintFromLayers(HWND target) {
    if (!skin->hostWindow) return;
    PAINTSTRUCT paint{};
    HDC windowDc = BeginPaint(target, &paint);
    if (!windowDc) return;
    // Layers are copied, not blended: top-level controls are opaque tiles of the window and
    // the later one wins where two overlap.
    for (AControlBase* control : skin->BuildTopLevelList()) {
        const RECT& r = control->rect;
        if (control->drawsNothing || r.right - r.left < 1 || r.bottom - r.top < 1 ||
            !IsShownNode(control) || control->layer.IsEmpty())
            continue;
        RECT part;
        if (!IntersectRect(&part, &paint.rcPaint, &r)) continue;
        HDC layerDc = control->layer.GetDC();   // the layer's own memory DC
        if (!layerDc) continue;
        const int width = std::min<int>(control->layer.width, part.right - part.left);
        const int height = std::min<int>(control->layer.height, part.bottom - part.top);
        BitBlt(windowDc, part.left, part.top, width, height, layerDc, part.left - r.left,
               part.top - r.top, SRCCOPY);
        control->layer.ReleaseDC();
    }
    EndPaint(target, &paint);
}
