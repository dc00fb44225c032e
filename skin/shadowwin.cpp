// Shadow focus windows of tab-stop buttons: focus, Space and the arrow keys act on the button.
#include "skin/shadowwin.h"

#include "skin/controls/button.h"
#include "skin/skin.h"
#include "skin/sysutil.h"

namespace {

// The shadow-window modes of the skin settings.
constexpr int kModeArrows = 1;
constexpr int kModeHover = 2;

// The module this code lives in; the window class is registered for it.
HINSTANCE CodeModule() {
    // Finds the module whose code contains CodeModule itself, without taking a reference that
    // would need freeing; if that lookup fails, the executable's handle is used.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CodeModule), &module);
    return module ? module : GetModuleHandleW(nullptr);
}

// A window without a button or settings behaves as mode 0: no dialog code and no arrow keys.
int ModeOf(const XButton* button) {
    return button && button->settings ? button->settings->shadowWindowMode : 0;
}

}  // namespace

// button is cleared before DestroyWindow, so a WM_KILLFOCUS sent during destruction leaves the
// button's state alone and ModeOf reports mode 0.
ShadowWindow::~ShadowWindow() {
    button = nullptr;
    if (hwnd) DestroyWindow(hwnd);   // WM_NCDESTROY forgets the window
    hwnd = nullptr;
}

LRESULT CALLBACK ShadowWindow::WindowProc(HWND target, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    auto* self = WindowObject<ShadowWindow>(target, message, lParam);
    if (!self) return DefWindowProcW(target, message, wParam, lParam);
    // WM_NCDESTROY is the window's last message; nulling hwnd here keeps the destructor from
    // destroying the window a second time.
    if (message == WM_NCDESTROY) {
        self->hwnd = nullptr;
        self->button = nullptr;
        return DefWindowProcW(target, message, wParam, lParam);
    }
    LRESULT result = 0;
    // A click may end in a host that deletes the skin, and this object with its button: nothing
    // of it is touched after the handler returns.
    if (self->ProcessWindowMessage(target, message, wParam, lParam, result)) return result;
    return DefWindowProcW(target, message, wParam, lParam);
}

void ShadowWindow::ClickButton() {
    XButton* target = button;
    if (XXSkin* owner = target->skin) owner->GetRootSkin()->SetFocus(target);
    target->OnLButtonDown(POINT{0, 0}, 0);
    target->OnLButtonUp(POINT{0, 0}, 0);
}

bool ShadowWindow::ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    result = 0;
    const int mode = ModeOf(button);
    switch (message) {
    case WM_DESTROY:
        // Detaching the region lets the system delete the region the window owned; nulling the
        // field keeps anything else from deleting it again. Returning false still sends WM_DESTROY
        // on to the default handling.
        if (region) {
            SetWindowRgn(target, nullptr, FALSE);   // the window deletes the region it owns
            region = nullptr;
        }
        return false;
    case WM_SETFOCUS:
        if (button && button->enabled) {
            if (mode != kModeArrows) {
                button->SetState(1, false);
            } else if (GetKeyState(VK_LBUTTON) >= 0) {
                ClickButton();
            }
            // else: a mouse press on the button gave it the focus, and the release clicks it;
            // clicking here too would deliver the command twice.
        }
        return true;
    case WM_KILLFOCUS:
        if (button && button->enabled) button->SetState(0, false);
        return true;
    // DLGC_WANTARROWS makes dialog navigation hand the arrow keys to this window; FocusSibling
    // also uses this exact answer to recognise arrow-mode shadow windows.
    case WM_GETDLGCODE:
        if (mode == kModeArrows) {
            result = DLGC_WANTARROWS;
            return true;
        }
        if (mode == kModeHover) {
            result = DLGC_BUTTON;
            return true;
        }
        return false;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            // Space clicks only in state 1, the state a non-arrow-mode focus sets. In arrow mode,
            // any other key is consumed rather than passed on.
            if (button && button->enabled && button->stateIndex == 1) ClickButton();
            return true;
        }
        if (mode != kModeArrows) return false;
        if (wParam == VK_LEFT || wParam == VK_UP) FocusSibling(true);
        else if (wParam == VK_RIGHT || wParam == VK_DOWN) FocusSibling(false);
        return true;
    default:
        return false;
    }
}

HWND ShadowWindow::FocusSibling(bool previous) {
    if (!hwnd) return nullptr;
    // The walk follows the sibling order of the host's children in one direction and stops at the
    // first qualifying window.
    for (HWND sibling = GetWindow(hwnd, previous ? GW_HWNDPREV : GW_HWNDNEXT); sibling;
         sibling = GetWindow(sibling, previous ? GW_HWNDPREV : GW_HWNDNEXT)) {
        if (IsWindowEnabled(sibling) && IsWindowVisible(sibling) &&
            SendMessageW(sibling, WM_GETDLGCODE, 0, 0) == DLGC_WANTARROWS)
            return ::SetFocus(sibling);
    }
    return nullptr;
}

ShadowWindow* CreateShadowWindow(XButton* button) {
    if (!button || !button->skin || !button->skin->hostWindow) return nullptr;
    // Registration happens once per process. A class that already exists counts as success; after
    // a failure, the flag stays false and the next call tries again.
    static bool registered = false;
    const HINSTANCE module = CodeModule();
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &ShadowWindow::WindowProc;
        windowClass.hInstance = module;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = XSHADOW_WINDOW_CLASS;
        registered = RegisterClassExW(&windowClass) != 0 ||
                     ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered) return nullptr;
    }

    auto* shadow = new ShadowWindow();
    shadow->button = button;
    const RECT& r = button->rect;
    // The object's address goes in both as the child's control identifier and as the creation
    // parameter.
    HWND window = CreateWindowExW(0, XSHADOW_WINDOW_CLASS, XSHADOW_WINDOW_PLACEHOLDER,
                                  WS_CHILD | WS_TABSTOP, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, button->skin->hostWindow,
                                  reinterpret_cast<HMENU>(shadow), module, shadow);
    // With hwnd still null, the destructor finds no window to destroy.
    if (!window) {
        shadow->button = nullptr;
        delete shadow;
        return nullptr;
    }
    shadow->hwnd = window;

    XString title = button->ResolveText(button->alt, XString());
    if (title.IsEmpty()) title = button->GetText();
    if (title.IsEmpty()) title = button->tooltip;
    if (!title.IsEmpty()) SetWindowTextW(window, title);

    // An empty region clips the window to nothing, so it is never seen yet can hold the focus.
    // Once SetWindowRgn succeeds, the window owns the region; otherwise it is deleted here.
    if (HRGN empty = CreateRectRgn(0, 0, 0, 0)) {
        if (SetWindowRgn(window, empty, FALSE)) shadow->region = empty;
        else DeleteObject(empty);
    }
    // A hidden window would fail FocusSibling's visibility check.
    if (!IsRectEmpty(&r)) {
        ShowWindow(window, SW_SHOW);
        shadow->shown = true;
    }
    return shadow;
}
