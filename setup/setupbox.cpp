/*
 * Turns message-box requests into either a MessageBoxW call or a dark task dialog with the same
 * meaning. Every caller goes through SetupMessageBox, which forwards to the replaceable pointer
 * current. The standing ShowSetupMessageBox checks the dark-mode state, builds a
 * SetupTaskDialogLayout from the MB_* style, and runs TaskDialogIndirect between installing and
 * removing the colour hooks. It falls back to MessageBoxW when the task dialog is unavailable or
 * fails.
 */
#include "setup/setupbox.h"

#include <string>

#include "common/darkmode_dialogs.h"
#include "common/path.h"

namespace {

// The three MB_* style fields. For example, MB_YESNOCANCEL|MB_ICONWARNING|MB_DEFBUTTON2 is 0x133,
// which splits into buttons 0x3, icon 0x30 and default 0x100.
constexpr UINT kButtonBits = 0xF;
constexpr UINT kIconBits = 0xF0;
constexpr UINT kDefaultBits = 0xF00;

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// comctl32's TaskDialogIndirect, looked up once (absent before common controls 6).
TaskDialogIndirectFn TaskDialogFunction() {
    // The function-local static makes the module lookup and GetProcAddress run only on the first
    // call; a null result is cached too, so later calls fall straight back to MessageBoxW.
    static const TaskDialogIndirectFn function = [] {
        HMODULE comctl32 = GetModuleHandleW(L"comctl32.dll");
        if (!comctl32) comctl32 = LoadSystemLibrary(L"comctl32.dll");
        return comctl32 ? reinterpret_cast<TaskDialogIndirectFn>(reinterpret_cast<void*>(
                              GetProcAddress(comctl32, "TaskDialogIndirect")))
                        : nullptr;
    }();
    return function;
}

// A custom button set with the system's texts for its ids.
struct CustomButtons {
    std::wstring texts[3];
    TASKDIALOG_BUTTON buttons[3];
    // Each button's pszButtonText points into this object's own texts array, so an instance must
    // stay where it is built. Copying or moving it would leave the pointers aimed at the source's
    // strings, which is why only the function-local statics below are used.
    CustomButtons(int first, int second, int third) {
        const int ids[3] = {first, second, third};
        for (int i = 0; i < 3; ++i) {
            texts[i] = DarkMode::GetMessageBoxButtonText(ids[i]);
            buttons[i] = {ids[i], texts[i].c_str()};
        }
    }
};

const CustomButtons& AbortRetryIgnore() {
    static const CustomButtons set(IDABORT, IDRETRY, IDIGNORE);
    return set;
}

const CustomButtons& CancelTryContinue() {
    static const CustomButtons set(IDCANCEL, IDTRYAGAIN, IDCONTINUE);
    return set;
}

int CallMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return MessageBoxW(owner, text, caption, style);
}

// Starts as the standing function; SetSetupMessageBoxFunction swaps it.
SetupMessageBoxFunction current = ShowSetupMessageBox;

}  // namespace

int SetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    return current(owner, text, caption, style);
}

SetupMessageBoxFunction SetSetupMessageBoxFunction(SetupMessageBoxFunction function) {
    const SetupMessageBoxFunction previous = current;
    // A null argument restores ShowSetupMessageBox, so current is never null.
    current = function ? function : ShowSetupMessageBox;
    return previous;
}

SetupTaskDialogLayout MakeSetupTaskDialogLayout(UINT style) {
    SetupTaskDialogLayout layout;
    const UINT defaultBits = style & kDefaultBits;
    // The default for none, MB_DEFBUTTON2 and MB_DEFBUTTON3.
    const auto pick = [defaultBits](int none, int second, int third) {
        // For example, MB_YESNOCANCEL with MB_DEFBUTTON2 gives IDNO. Any other default value, such
        // as MB_DEFBUTTON4, falls back to the first button.
        return defaultBits == MB_DEFBUTTON2 ? second : defaultBits == MB_DEFBUTTON3 ? third : none;
    };
    const auto custom = [&layout](const CustomButtons& set) {
        layout.buttons = set.buttons;
        layout.buttonCount = 3;
    };
    switch (style & kButtonBits) {
    case MB_OKCANCEL:
        layout.commonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
        layout.defaultButton = pick(IDOK, IDCANCEL, IDOK);
        break;
    case MB_ABORTRETRYIGNORE:
        custom(AbortRetryIgnore());
        layout.defaultButton = pick(IDABORT, IDRETRY, IDIGNORE);
        break;
    case MB_YESNOCANCEL:
        layout.commonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON;
        layout.defaultButton = pick(IDYES, IDNO, IDCANCEL);
        break;
    case MB_YESNO:
        layout.commonButtons = TDCBF_YES_BUTTON | TDCBF_NO_BUTTON;
        // With only two buttons, a third default has no button of its own and maps back to the
        // first, IDYES.
        layout.defaultButton = pick(IDYES, IDNO, IDYES);
        break;
    case MB_RETRYCANCEL:
        layout.commonButtons = TDCBF_RETRY_BUTTON | TDCBF_CANCEL_BUTTON;
        layout.defaultButton = pick(IDRETRY, IDCANCEL, IDRETRY);
        break;
    case MB_CANCELTRYCONTINUE:
        custom(CancelTryContinue());
        layout.defaultButton = pick(IDCANCEL, IDTRYAGAIN, IDCONTINUE);
        break;
    // MB_OK and any button value not listed here become a single OK button.
    default:
        layout.commonButtons = TDCBF_OK_BUTTON;
        layout.defaultButton = IDOK;
        break;
    }
    switch (style & kIconBits) {
    case MB_ICONERROR: layout.icon = TD_ERROR_ICON; break;
    case MB_ICONQUESTION: layout.questionIcon = true; break;
    case MB_ICONWARNING: layout.icon = TD_WARNING_ICON; break;
    case MB_ICONINFORMATION: layout.icon = TD_INFORMATION_ICON; break;
    default: break;
    }
    // TDF_ALLOW_DIALOG_CANCELLATION lets Esc and the close box end the dialog even without a
    // Cancel button.
    layout.flags = TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION;
    if (style & MB_RTLREADING) layout.flags |= TDF_RTL_LAYOUT;
    return layout;
}

bool SetupBoxUsesTaskDialog() {
    return DarkModeSetup::Instance().enabled && DarkMode::GetMode() == DarkMode::Dark &&
           DarkMode::IsDarkActive();
}

int ShowSetupMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style) {
    const TaskDialogIndirectFn taskDialog = SetupBoxUsesTaskDialog() ? TaskDialogFunction() : nullptr;
    if (!taskDialog) return CallMessageBox(owner, text, caption, style);

    const SetupTaskDialogLayout layout = MakeSetupTaskDialogLayout(style);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.dwFlags = layout.flags;
    config.dwCommonButtons = layout.commonButtons;
    config.pszWindowTitle = caption;
    config.pszContent = text;
    config.pButtons = layout.buttons;
    config.cButtons = layout.buttonCount;
    config.nDefaultButton = layout.defaultButton;
    // The TD_*_ICON set has no question icon, so the system icon is passed as a handle and flagged
    // with TDF_USE_HICON_MAIN.
    if (layout.questionIcon) {
        config.dwFlags |= TDF_USE_HICON_MAIN;
        config.hMainIcon = LoadIconW(nullptr, IDI_QUESTION);
    } else {
        config.pszMainIcon = layout.icon;
    }
    config.pfCallback = &DarkMode::TaskDialogCallback;
    // The dialog callback receives the original MB_* style as its reference data.
    config.lpCallbackData = LONG_PTR(style);

    // The colour hooks are active only for the duration of the dialog, and their removal is told
    // whether installation succeeded.
    const bool hooked = DarkMode::InstallTaskDialogColorHooks();
    int pressed = 0;
    const HRESULT result = taskDialog(&config, &pressed, nullptr, nullptr);
    DarkMode::RemoveTaskDialogColorHooks(hooked, false);
    if (SUCCEEDED(result)) return pressed;
    // A failed task dialog shows the same request again as a plain message box, so the caller
    // still gets a button id.
    return CallMessageBox(owner, text, caption, style);
}
