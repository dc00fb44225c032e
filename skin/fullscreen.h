// XFullscreenHandler: the maximise handler of frameless host windows (full screen without
// covering the taskbar, the restored window's region).
#pragma once
#include <windows.h>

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
