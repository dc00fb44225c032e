// XSkinTimeMan: the skin's timer windows. Skin controls are windowless, so every skin keeps up
// to three hidden message-only windows of its own, each made on first use and destroyed when
// the skin is cleared:
// - the control-timer window carries the timers controls start for their animations (a
//   button's cross-fade); each tick calls the control's OnTimer;
// - the script-timer window carries the script's "SetTimer@ii" timers under the script's own
//   identifiers; each tick runs "OnTimer(id);";
// - the fade window ticks every XSKIN_FADE_PERIOD_MS while it exists and steps the alpha fades
//   that "AlphaShow@ii" and "AlphaHide@ii" start.
// UI thread only; all work happens in the windows' procedure.
#pragma once
#include <windows.h>

#include <cstdint>
#include <list>
#include <map>

class XXSkin;
class AControlBase;

// Class, title and property (pointing to the XSkinTimeMan) of the timer manager's windows.
constexpr const wchar_t* XSKIN_TIMEMAN_CLASS = L"XSKIN_TIMEMAN_CLASS";
constexpr const wchar_t* XSKIN_TIMEMAN_NAME = L"XSKIN_TIMEMAN_NAME";
constexpr const wchar_t* XSKIN_TIMEMAN_PROP = L"XSKIN_TIMEMAN_PROP";
// The fade window's timer and its period.
constexpr UINT_PTR XSKIN_FADE_TIMER = 3;
constexpr UINT XSKIN_FADE_PERIOD_MS = 20;
// The alpha a fade-in ends at.
constexpr int32_t XSKIN_FADE_TARGET_ALPHA = 255;

// One running alpha fade.
struct XSkinFade {
    int32_t controlId = 0;
    AControlBase* control = nullptr;
    int32_t show = 0;          // nonzero for a fade-in
    int32_t step = 0;          // alpha change per tick: positive fades in, negative fades out
    int32_t alpha = 0;         // the alpha reached
    int32_t target = XSKIN_FADE_TARGET_ALPHA;
};

class XSkinTimeMan {
public:
    XSkinTimeMan() = default;
    ~XSkinTimeMan() { Clear(); }
    XSkinTimeMan(const XSkinTimeMan&) = delete;
    XSkinTimeMan& operator=(const XSkinTimeMan&) = delete;

    // Registers the timer windows' class with WindowProc once per process (a class that exists
    // already is fine) and keeps the instance the windows are made with.
    void RegisterWindowClass(HINSTANCE instance);
    // The procedure of the three windows: control ticks, script ticks and fade steps.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A new hidden message-only window of the timer class carrying this manager as its
    // property; null when it cannot be made.
    HWND CreateTimerWindow();
    // Destroys the windows (their timers die with them), drops every fade, forgets the control
    // timers and numbers them from 1 again.
    void Clear();

    // --- Control timers --------------------------------------------------------------------------
    // Starts a timer for control with period periodMs on the control-timer window (made on
    // first use) under the next identifier; 0 when the window or the timer cannot be made.
    // Each tick calls control->OnTimer(identifier).
    UINT_PTR StartControlTimer(AControlBase* control, UINT periodMs);
    // Stops the first timer of a control (the oldest); nothing when it has none.
    void KillControlTimer(AControlBase* control);

    // --- Script timers --------------------------------------------------------------------------
    // Script timers ("SetTimer@ii", "KillTimer@i"): starts the script's timer id (a new period
    // for a running one) on the script-timer window, made on first use; each tick runs
    // "OnTimer(id);" (OnScriptTimer). False when the window or the timer cannot be made.
    bool StartScriptTimer(UINT_PTR id, UINT periodMs);
    void KillScriptTimer(UINT_PTR id);
    // A tick of script timer id: runs "OnTimer(id);" unless the skin is running a script.
    void OnScriptTimer(UINT_PTR id);

    // --- Alpha fades -----------------------------------------------------------------------------
    // Starts fading in (show nonzero) or out the control with that identifier, by step alpha
    // per tick. False for a step below 1, for a fade in the same direction that runs already,
    // for an unknown identifier and for a fade-in of a control that is shown at full alpha. A
    // fade the other way is dropped first. A fade-in shows the control at alpha 0 first.
    bool StartFade(int32_t controlId, int show, int32_t step);
    // One tick of the fade window: every fade takes one step; a fade-in ends on the tick that
    // reaches 255, a fade-out on the tick after it showed alpha 0, hiding the control and
    // giving it alpha 255 again.
    void StepFades();

    XXSkin* owner = nullptr;
    std::list<XSkinFade> fades;     // in start order
    HWND fadeWindow = nullptr;
    HWND scriptTimerWindow = nullptr;
    HWND controlTimerWindow = nullptr;
    HINSTANCE instance = nullptr;
    int32_t lastControlTimerId = 0;
    // Ordered by identifier, so that the first timer found for a control is its oldest.
    std::map<UINT_PTR, AControlBase*> controlTimers;

private:
    // Hides a control whose fade-out ended, as a script's hide does.
    void HideFadedControl(AControlBase* control);
};
