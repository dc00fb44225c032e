// The skin's hold on its host window: the subclasser that paints the window from the skin's
// layers and hands its messages to the skin, the full-screen handler of frameless windows, and
// the shadow focus windows of tab-stop buttons.
#pragma once
#include <windows.h>

#include "skin/shadowwin.h"

class XXSkin;
struct XSkinSettings;

// One subclass of a window, installed through the system's window subclassing so that any
// number of them can be added to one window and removed in any order. The object must outlive
// its subclass: the destructor removes it while the window lives.
class XWindowSubclass {
public:
    XWindowSubclass() = default;
    virtual ~XWindowSubclass();
    XWindowSubclass(const XWindowSubclass&) = delete;
    XWindowSubclass& operator=(const XWindowSubclass&) = delete;

    // Subclasses window (removing a subclass of another window first); false when the system
    // refuses.
    bool Subclass(HWND target);
    // Removes the subclass when the window still has it; the window is forgotten either way.
    void Unsubclass();
    // The message handler: true when the message was handled, with its result; otherwise the
    // message goes on to the window's previous procedure.
    virtual bool ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT& result) = 0;
    // The window's previous procedure for a message (valid inside ProcessMessage only).
    static LRESULT CallPrevious(HWND target, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR reference);
};

// Paints the host window from the top-level controls' layers, lays the skin out on WM_SIZE,
// keeps a frameless window's whole area client area and follows WM_DPICHANGED.
class XSkinMainWindowSubClasser : public XWindowSubclass {
public:
    // Subclasses host for owner; attaching again to the same pair changes nothing.
    bool Attach(HWND host, XXSkin* owner);
    // Undoes the subclassing (the skin is cleared or destroyed).
    void Detach();
    bool IsAttached(HWND host, const XXSkin* owner) const { return window == host && skin == owner; }

    bool ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;
    // Copies the layers of the top-level controls that meet the update region to the window.
    void PaintFromLayers(HWND target);
    // WM_LBUTTONDOWN and WM_NCLBUTTONDOWN: the press goes to the skin; handled is set only for
    // a non-client press that a control took. The result is 0.
    LRESULT OnButtonDown(UINT message, LPARAM lParam, bool& handled);

    XXSkin* skin = nullptr;
};

// The maximise handler is one more subclass of the host window (after XWindowSubclass).
#include "skin/fullscreen.h"
