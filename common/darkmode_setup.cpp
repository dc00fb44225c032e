// The start-up decision for the program's own windows and the theming of a top-level window by
// it.
#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"

DarkModeSetup& DarkModeSetup::Instance() {
    // A function-local static, created on the first call and shared by all callers.
    static DarkModeSetup record;
    return record;
}

void DarkModeSetup::Init() {
    using namespace DarkMode;
    initialised = 1;
    DarkMode::Init();
    enabled = true;
    // Dark only when the system uses dark apps and high contrast is off; otherwise the system's
    // own look.
    const uint32_t wanted = IsSystemDark() && !IsHighContrast() ? Dark : System;
    mode = wanted;
    // SetMode and UpdateColors run only when the mode differs, so colours are not rebuilt for
    // nothing.
    if (GetMode() != Mode(wanted)) {
        SetMode(int(wanted));
        UpdateColors();
    }
}

void DarkModeSetup::ApplyToWindow(HWND window) {
    using namespace DarkMode;
    if (!enabled || !window) return;
    const bool dark = mode == Dark;
    // The caption colouring follows the mode and must be set before SetTitleBar applies it.
    GetTitleBarSettings().colorCaption = dark;
    SetTitleBar(window, true);
    // Each subclass is installed only when missing, so calling this again for the same window adds
    // no second copy.
    if (!HasSubclass(window, kDialogSubclass)) InstallSubclass(window, DialogSubclassProc, kDialogSubclass, 0);
    if (!HasSubclass(window, kNotifySubclass)) InstallSubclass(window, NotifySubclassProc, kNotifySubclass, 0);
    ChildThemeOptions options{IsDarkActive() ? L"DarkMode_Explorer" : nullptr, true, true};
    EnumChildWindows(window, ThemeChildWindow, LPARAM(&options));
    if (dark) {
        if (!HasSubclass(window, kEraseBackgroundSubclass))
            InstallSubclass(window, EraseBackgroundSubclassProc, kEraseBackgroundSubclass, 0);
        if (!HasSubclass(window, kMenuBarSubclass)) {
            // On success the subclass owns the data and frees it on WM_NCDESTROY; on failure it is
            // deleted here.
            auto* data = new MenuBarData;
            if (!InstallSubclass(window, MenuBarSubclassProc, kMenuBarSubclass, DWORD_PTR(data))) delete data;
        }
    } else if (mode == System) {
        if (HasSubclass(window, kEraseBackgroundSubclass))
            RemoveWindowSubclass(window, EraseBackgroundSubclassProc, kEraseBackgroundSubclass);
        DWORD_PTR data = 0;
        if (HasSubclass(window, kMenuBarSubclass, &data)) {
            // The subclass is removed before its data is deleted, so no message can reach freed
            // data.
            RemoveWindowSubclass(window, MenuBarSubclassProc, kMenuBarSubclass);
            delete reinterpret_cast<MenuBarData*>(data);
        }
    }
    // Frame, background and all children are invalidated and repainted at once, so the new look
    // shows without waiting.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
}
