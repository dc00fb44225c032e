// The main window's dialogs: settings (F5, menu command 17), about (F1, menu command 18) and
// the item options of the item menu. One settings or about dialog at a time: asking again
// brings the open one to the foreground.
#include "common/darkmode.h"
#include "common/lang.h"
#include "launcher/autostart.h"
#include "launcher/dialogs.h"
#include "launcher/mainwnd.h"
#include "launcher/settingsdlg.h"

namespace {

// Brings the dialog open over window to the foreground; true when one was open.
bool FocusOpenDialog(HWND window, bool dialogOpen) {
    if (!dialogOpen) return false;
    HWND popup = GetLastActivePopup(window);
    if (popup) SetForegroundWindow(popup);
    return true;
}

// HKEY_CURRENT_USER's Run key, where the autostart value lives.
LauncherRegistry& SystemRunKey() {
    static LauncherRegistry key(HKEY_CURRENT_USER, LAUNCHER_RUN_KEY);
    return key;
}

}  // namespace

void CMainWnd::ShowSettings() {
    if (FocusOpenDialog(window, dialogOpen)) return;
    LauncherRegistry& run = runKey ? *runKey : SystemRunKey();
    const std::wstring exePath = GetModulePath();

    CSettingsDlg dialog;
    dialog.programFolder = programFolder;
    dialog.alwaysOnTop = settings.alwaysOnTop;
    dialog.hideAfterLaunch = settings.hideAfterLaunch;
    dialog.showWithStartMenu = settings.showWithStartMenu;
    dialog.autostart = IsAutostartEnabled(run, exePath);
    dialog.hotKeyModifiers = settings.hotKeyModifiers;
    dialog.hotKeyVk = settings.hotKeyKey;
    dialog.hotCorner = int(settings.hotCorner);
    dialog.themeMode = int(settings.themeMode);
    dialog.language = settings.language;
    const bool wasAutostart = dialog.autostart;

    dialogOpen = true;
    const INT_PTR answer = dialog.Run(instance, LAUNCHER_DIALOG_SETTINGS, window);
    dialogOpen = false;
    if (answer != IDOK) return;

    const bool languageChanged = dialog.language != settings.language;
    const bool themeChanged = uint32_t(dialog.themeMode) != settings.themeMode;
    settings.alwaysOnTop = dialog.alwaysOnTop;
    settings.hideAfterLaunch = dialog.hideAfterLaunch;
    settings.showWithStartMenu = dialog.showWithStartMenu;
    settings.hotKeyModifiers = uint16_t(dialog.hotKeyModifiers);
    settings.hotKeyKey = uint16_t(dialog.hotKeyVk);
    settings.hotCorner = uint32_t(dialog.hotCorner);
    settings.themeMode = uint32_t(dialog.themeMode);
    settings.language = dialog.language;
    SaveSettings(*registry, settings);
    ApplyTopMost();
    ApplyHotKey();
    ApplyHotCorner();
    if (dialog.autostart != wasAutostart) SetAutostart(run, exePath, dialog.autostart);

    // The skin may still be delivering the command that opened the dialog (the title-bar
    // menu): the new texts and the reload wait until that has returned.
    if (languageChanged || themeChanged)
        PostMessageW(window, WM_LAUNCHER_APPLY_LOOK, languageChanged ? LAUNCHER_LOOK_LANGUAGE : LAUNCHER_LOOK_THEME, 0);
}

void CMainWnd::ApplyLookChange(WPARAM change) {
    if (change != LAUNCHER_LOOK_LANGUAGE) {
        OnThemeChanged();
        return;
    }
    XLangManager::Instance().FreeFonts();
    if (!LoadLanguageFrom(instance, settings.language.c_str(), GetUserDefaultUILanguage(), programFolder.c_str())) return;
    SetWindowTextW(window, GetAppName().c_str());
    trayIcon.SetTip(GetAppName());
    dark = IsDarkTheme();
    ApplyDarkMode(window, dark);
    ReloadSkin();
}

void CMainWnd::ShowAbout() {
    if (FocusOpenDialog(window, dialogOpen)) return;
    CAboutDlg dialog;
    dialogOpen = true;
    dialog.Run(instance, LAUNCHER_DIALOG_ABOUT, window);
    dialogOpen = false;
}

bool CMainWnd::RunItemOptionsDialog(std::wstring& name, std::wstring& arguments, std::wstring& startFolder) {
    CItemOptionsDlg dialog;
    dialog.name = name;
    dialog.arguments = arguments;
    dialog.startFolder = startFolder;
    if (dialog.Run(instance, LAUNCHER_DIALOG_ITEM_OPTIONS, window) != IDOK) return false;
    name = dialog.name;
    arguments = dialog.arguments;
    startFolder = dialog.startFolder;
    return true;
}
