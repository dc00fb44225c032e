#include "skin/timeman.h"

// Kept for the fade timer of the timer manager's fade window.
constexpr UINT_PTR kFadeTimer = 3;

void XSkinTimeMan::RegisterWindowClass(HINSTANCE moduleInstance) {
    instance = moduleInstance;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = XSKIN_TIMEMAN_CLASS;
    RegisterClassW(&windowClass);
}

void XSkinTimeMan::Reset() {
    if (fadeWindow) ::KillTimer(fadeWindow, kFadeTimer);
    for (HWND* window : {&fadeWindow, &scriptTimerWindow, &controlTimerWindow}) {
        if (*window) DestroyWindow(*window);
        *window = nullptr;
    }
    lastControlTimerId = 0;
    controlTimers.clear();
}

void XSkinTimeMan::KillControlTimer(AControlBase* control) {
    for (auto it = controlTimers.begin(); it != controlTimers.end(); ++it) {
        if (it->second == control) {
            if (controlTimerWindow) ::KillTimer(controlTimerWindow, it->first);
            controlTimers.erase(it);
            return;
        }
    }
}
