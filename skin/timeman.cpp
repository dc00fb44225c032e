/*
 * Runs a skin's timers on hidden message-only windows. WindowProc finds the manager through a
 * window property and routes each WM_TIMER by window: to a control, to the script, or to the fade
 * stepper. Control timers map a rising identifier to their control, and fades form a list that
 * each fade tick steps. RegisterWindowClass must run first, because CreateTimerWindow uses its
 * class and the instance it stores.
 */
#include "skin/timeman.h"

#include "skin/control.h"
#include "skin/idtable.h"
#include "skin/shadowwin.h"
#include "skin/skin.h"

void XSkinTimeMan::RegisterWindowClass(HINSTANCE moduleInstance) {
    instance = moduleInstance;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &XSkinTimeMan::WindowProc;
    windowClass.hInstance = moduleInstance;
    windowClass.lpszClassName = XSKIN_TIMEMAN_CLASS;
    // The return value is ignored, so a class that is already registered causes no failure.
    RegisterClassW(&windowClass);
}

HWND XSkinTimeMan::CreateTimerWindow() {
    HWND window = CreateWindowExW(0, XSKIN_TIMEMAN_CLASS, XSKIN_TIMEMAN_NAME, WS_POPUP, 0, 0, 0, 0,
                                  HWND_MESSAGE, nullptr, instance, this);
    // The property is set after creation, so messages sent during CreateWindowExW reach
    // DefWindowProcW through the null-manager check.
    if (window) SetPropW(window, XSKIN_TIMEMAN_PROP, this);
    return window;
}

void XSkinTimeMan::Clear() {
    // Fades are dropped before the windows go, so no later tick steps them.
    fades.clear();
    if (fadeWindow) ::KillTimer(fadeWindow, XSKIN_FADE_TIMER);
    for (HWND* window : {&fadeWindow, &scriptTimerWindow, &controlTimerWindow}) {
        if (*window) DestroyWindow(*window);
        *window = nullptr;
    }
    lastControlTimerId = 0;
    controlTimers.clear();
}

LRESULT CALLBACK XSkinTimeMan::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* manager = static_cast<XSkinTimeMan*>(GetPropW(window, XSKIN_TIMEMAN_PROP));
    if (!manager) return DefWindowProcW(window, message, wParam, lParam);
    // The property is removed at WM_DESTROY, so the messages that follow get only default
    // handling.
    if (message == WM_DESTROY) RemovePropW(window, XSKIN_TIMEMAN_PROP);
    if (message == WM_TIMER) {
        if (window == manager->controlTimerWindow) {
            const auto entry = manager->controlTimers.find(UINT_PTR(wParam));
            if (entry != manager->controlTimers.end()) entry->second->OnTimer(UINT_PTR(wParam));
        } else if (window == manager->scriptTimerWindow) {
            manager->OnScriptTimer(UINT_PTR(wParam));
        } else if (window == manager->fadeWindow) {
            manager->StepFades();
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- Control timers ------------------------------------------------------------------------------

UINT_PTR XSkinTimeMan::StartControlTimer(AControlBase* control, UINT periodMs) {
    if (!control) return 0;
    if (!controlTimerWindow) controlTimerWindow = CreateTimerWindow();
    if (!controlTimerWindow) return 0;
    // Identifiers come from a counter kept to 32 bits, starting at 1; Clear resets the counter.
    const UINT_PTR timer = UINT_PTR(uint32_t(++lastControlTimerId));
    controlTimers[timer] = control;
    // A timer that fails to start is removed from the map again.
    if (!::SetTimer(controlTimerWindow, timer, periodMs, nullptr)) {
        controlTimers.erase(timer);
        return 0;
    }
    return timer;
}

void XSkinTimeMan::KillControlTimer(AControlBase* control) {
    // The map is ordered by identifier, so the first match is the control's oldest timer. Only
    // that one is removed.
    for (auto it = controlTimers.begin(); it != controlTimers.end(); ++it) {
        if (it->second == control) {
            if (controlTimerWindow) ::KillTimer(controlTimerWindow, it->first);
            controlTimers.erase(it);
            return;
        }
    }
}

// --- Alpha fades ---------------------------------------------------------------------------------

bool XSkinTimeMan::StartFade(int32_t controlId, int show, int32_t step) {
    // The direction comes from show, so the step must be positive.
    if (step <= 0) return false;
    if (!fadeWindow) {
        fadeWindow = CreateTimerWindow();
        // Without the window the fade is still entered; it then never steps.
        if (fadeWindow) ::SetTimer(fadeWindow, XSKIN_FADE_TIMER, XSKIN_FADE_PERIOD_MS, nullptr);
    }
    const bool fadeIn = show != 0;
    // Only the first fade of this identifier is checked. A fade the same way keeps running; a fade
    // the other way is erased.
    for (auto it = fades.begin(); it != fades.end(); ++it) {
        if (it->controlId != controlId) continue;
        if ((it->show != 0) == fadeIn) return false;   // the running fade goes on
        fades.erase(it);
        break;
    }
    AControlBase* control =
        owner && owner->idTable ? owner->idTable->GetControl(controlId) : nullptr;
    if (!control) return false;

    int32_t start = control->alpha;
    if (fadeIn) {
        const bool shown = control->alignNode && control->alignNode->spec.show;
        // A control that is already shown at full alpha does not fade in.
        if (shown && control->alpha == XSKIN_FADE_TARGET_ALPHA) return false;
        // A fade-in shows the control at alpha 0 first. A fade-out starts from the control's
        // current alpha.
        control->SetShow(true);
        control->SetAlpha(0);
        start = 0;
    }
    XSkinFade fade;
    fade.controlId = controlId;
    fade.control = control;
    fade.show = fadeIn ? 1 : 0;
    fade.step = fadeIn ? step : -step;
    fade.alpha = start;
    fade.target = XSKIN_FADE_TARGET_ALPHA;
    fades.push_back(fade);
    return true;
}

void XSkinTimeMan::HideFadedControl(AControlBase* control) {
    XAlignNode* node = control->alignNode;
    // Invalidates while the control is still shown, then hides it. When the parent fits its
    // children, alignment is redone from the grandparent, or from the parent when there is none.
    if (node && node->spec.show) {
        control->Invalidate();
        node->spec.show = 0;
        control->OnShow(false);
        if (control->skin) control->skin->InvalidateAlign(control);
        AControlBase* parent = control->parent;
        if (control->skin && parent && parent->alignNode &&
            (parent->alignNode->spec.fitChildWidth || parent->alignNode->spec.fitChildHeight))
            control->skin->InvalidateAlign(parent->parent ? parent->parent : parent);
    }
    if (control->shadowWindow && control->shadowWindow->hwnd) {
        control->shadowWindow->shown = false;
        ShowWindow(control->shadowWindow->hwnd, SW_HIDE);
    }
}

void XSkinTimeMan::StepFades() {
    for (auto it = fades.begin(); it != fades.end();) {
        XSkinFade& fade = *it;
        // The sum is capped at 255 only going up. A fade-in with step 40 goes 40, 80, ..., 240,
        // 255 and ends on 255. A fade-out from 255 with step 100 goes 155, 55, -45 and ends on
        // -45.
        const int64_t next = int64_t(fade.alpha) + fade.step;
        fade.alpha = int32_t(next > XSKIN_FADE_TARGET_ALPHA ? XSKIN_FADE_TARGET_ALPHA : next);
        AControlBase* control = fade.control;
        control->SetAlpha(fade.alpha);
        const bool goesOn = fade.alpha >= 0 && (fade.step <= 0 || fade.alpha < fade.target);
        if (goesOn) {
            ++it;
            continue;
        }
        // An ended fade-out hides the control and restores alpha 255, so a later plain show is
        // opaque.
        if (fade.step < 0) {
            HideFadedControl(control);
            control->SetAlpha(XSKIN_FADE_TARGET_ALPHA);
        }
        it = fades.erase(it);
    }
}
