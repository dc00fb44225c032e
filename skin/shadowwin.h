// ShadowWindow: the invisible native child window that carries a tab-stop button's keyboard
// focus, its place in the tab order and its accessible name.
//
// The window has an empty window region, so it never shows, but it can take the focus. What its
// focus and keys do to the button depends on the skin settings' shadow-window mode:
//   mode 1: arriving focus makes the button the skin's focus control and clicks it; Space clicks
//           a hovered button; the arrow keys move the focus to the neighbouring shadow windows.
//   mode 2 (and any other nonzero mode): arriving focus shows the button hovered; Space clicks a
//           hovered button.
// A button whose enabled flag is clear ignores focus and keys.
#pragma once
#include <windows.h>

class XButton;

// Window class of the shadow windows.
constexpr const wchar_t* XSHADOW_WINDOW_CLASS = L"ShadowWindowClass";
// Title of a shadow window until its button's text is known.
constexpr const wchar_t* XSHADOW_WINDOW_PLACEHOLDER = L"_";

class ShadowWindow {
public:
    ShadowWindow() = default;
    ShadowWindow(const ShadowWindow&) = delete;
    ShadowWindow& operator=(const ShadowWindow&) = delete;

    // The window's message handler: true when the message was handled, with its result;
    // otherwise the message goes to DefWindowProcW.
    virtual bool ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    // Clears the button pointer and destroys the window when it still exists.
    virtual ~ShadowWindow();

    // Moves the keyboard focus to the nearest sibling window before (previous) or after this
    // one that is enabled, visible and answers WM_GETDLGCODE with exactly DLGC_WANTARROWS. The
    // walk does not wrap. Returns what SetFocus returned (the window that had the focus), or
    // null when no sibling qualifies.
    HWND FocusSibling(bool previous);

    HWND hwnd = nullptr;        // the shadow window; null once destroyed
    HRGN region = nullptr;      // the empty region the window was given (the window owns it)
    XButton* button = nullptr;  // the owning button; cleared when the window is destroyed
    bool shown = false;         // the window is shown (SW_SHOW) rather than hidden

private:
    // Makes button the root skin's focus control, then presses and releases it, which fires
    // its command.
    void ClickButton();
    static LRESULT CALLBACK WindowProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
    friend ShadowWindow* CreateShadowWindow(XButton* button);
};

// Makes the shadow window of a tab-stop button: a WS_CHILD | WS_TABSTOP window of class
// "ShadowWindowClass" in the button's skin's host window, at the button's rectangle, with the
// object's address as its control identifier, an empty window region, and as its title the
// button's Alt text (resolved as a language key), else its text, else its tooltip ("_" when
// all are empty). The window is shown when the button's rectangle is not empty. The caller
// decides whether the button gets one (shadow-window mode not 0 and the button a tab stop) and
// keeps the result as the button's shadowWindow (which owns it). Null when the skin has no
// host window or the window cannot be made.
ShadowWindow* CreateShadowWindow(XButton* button);
