// ShadowWindow: the invisible native child window that carries a tab-stop control's keyboard
// focus.
#pragma once
#include <windows.h>

class ShadowWindow {
public:
    virtual ~ShadowWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
    HWND hwnd = nullptr;
    bool shown = false;
};
