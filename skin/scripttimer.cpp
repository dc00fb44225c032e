// Script timers: Windows timers on the timer manager's script-timer window under the script's
// own identifiers; each tick runs "OnTimer(id);" in the skin's script engine.
#include "common/xstring.h"
#include "skin/skin.h"
#include "skin/timeman.h"

bool XSkinTimeMan::StartScriptTimer(UINT_PTR id, UINT periodMs) {
    if (!scriptTimerWindow) {
        scriptTimerWindow = CreateWindowExW(0, XSKIN_TIMEMAN_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                            nullptr, instance, nullptr);
        if (!scriptTimerWindow) return false;
        SetPropW(scriptTimerWindow, XSKIN_TIMEMAN_PROP, this);
    }
    return ::SetTimer(scriptTimerWindow, id, periodMs, nullptr) != 0;
}

void XSkinTimeMan::KillScriptTimer(UINT_PTR id) {
    if (scriptTimerWindow) ::KillTimer(scriptTimerWindow, id);
}

void XSkinTimeMan::OnScriptTimer(UINT_PTR id) {
    // A tick that arrives while a script runs is dropped.
    if (!owner || owner->running) return;
    owner->DoScript(FormatString(L"OnTimer(%d);", int(id)));
}
