// The skin's hold on its host window: the subclasser that will paint the window and route its
// messages to the skin, the full-screen handler of frameless windows, and the shadow focus
// windows of tab-stop buttons. In this form they only record what they are attached to; the
// message handling comes with host-window subclassing and the shadow windows.
#pragma once
#include <windows.h>

class XXSkin;

class XSkinMainWindowSubClasser {
public:
    // Records the host window and the skin; true. Attaching again to the same pair changes
    // nothing.
    bool Attach(HWND host, XXSkin* owner) {
        window = host;
        skin = owner;
        return true;
    }
    bool IsAttached(HWND host, const XXSkin* owner) const { return window == host && skin == owner; }

    HWND window = nullptr;
    XXSkin* skin = nullptr;
};

class XFullscreenHandler {
public:
    XFullscreenHandler(const bool options[4], bool option5) {
        for (int i = 0; i < 4; ++i) this->options[i] = options[i];
        this->option5 = option5;
    }
    virtual ~XFullscreenHandler() = default;
    // The state of a new load: previous state = state, state 0, not paused.
    void ResetState() {
        previousState = state;
        state = 0;
        paused = false;
    }
    // Records the host window; true when it is another window than before.
    bool Attach(HWND host) {
        if (window == host) return false;
        window = host;
        return true;
    }

    HWND window = nullptr;
    bool options[4] = {};
    bool option5 = false;
    int state = 0;
    int previousState = 0;
    bool paused = false;
};

// The invisible native child window that carries a control's keyboard focus.
class ShadowWindow {
public:
    virtual ~ShadowWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
    HWND hwnd = nullptr;
    bool shown = false;
};
