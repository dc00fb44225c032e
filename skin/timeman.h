// XSkinTimeMan: the skin's timer windows. This form keeps the instance and the window class and
// answers the skin's clear; control timers, script timers and alpha fades come with the timer
// manager.
#pragma once
#include <windows.h>

#include <cstdint>
#include <unordered_map>

class XXSkin;
class AControlBase;

// Class of the timer manager's message-only windows.
constexpr const wchar_t* XSKIN_TIMEMAN_CLASS = L"XSKIN_TIMEMAN_CLASS";

class XSkinTimeMan {
public:
    // Registers the timer windows' class once per process (a class that exists is fine).
    void RegisterWindowClass(HINSTANCE instance);
    // Empties the timers, destroys the windows, forgets the counter and the map.
    void Reset();
    // Stops the control timer of a control; nothing when it has none.
    void KillControlTimer(AControlBase* control);

    XXSkin* owner = nullptr;
    HWND fadeWindow = nullptr;
    HWND scriptTimerWindow = nullptr;
    HWND controlTimerWindow = nullptr;
    HINSTANCE instance = nullptr;
    int32_t lastControlTimerId = 0;
    std::unordered_map<UINT_PTR, AControlBase*> controlTimers;
};
