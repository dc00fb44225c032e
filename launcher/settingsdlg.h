// CSettingsDlg: the settings dialog (template 131). It works on a plain record of values that
// the caller fills and reads back after IDOK; its only effect outside itself is a trial
// registration of a changed hot key, undone at once.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/dialogs.h"

// Controls of the settings dialog.
constexpr int IDC_SETTINGS_GENERAL = 1007;
constexpr int IDC_SETTINGS_TOPMOST = 1008;
constexpr int IDC_SETTINGS_HIDE_AFTER_LAUNCH = 1009;
constexpr int IDC_SETTINGS_AUTOSTART = 1010;
constexpr int IDC_SETTINGS_OPEN_WINDOW = 1011;
constexpr int IDC_SETTINGS_HOTKEY_LABEL = 1012;
constexpr int IDC_SETTINGS_HOTKEY = 1013;
constexpr int IDC_SETTINGS_HOTKEY_CLEAR = 1014;
constexpr int IDC_SETTINGS_CORNER_LABEL = 1015;
constexpr int IDC_SETTINGS_CORNER = 1016;
constexpr int IDC_SETTINGS_VIEW = 1023;
constexpr int IDC_SETTINGS_LANGUAGE_LABEL = 1024;
constexpr int IDC_SETTINGS_LANGUAGE = 1025;
constexpr int IDC_SETTINGS_THEME_LABEL = 1026;
constexpr int IDC_SETTINGS_THEME = 1027;
constexpr int IDC_SETTINGS_WITH_START_MENU = 1028;

// The identifier of the trial hot-key registration.
constexpr int LAUNCHER_TRIAL_HOTKEY_ID = 0x7000;
// The "LANG_NAME" of a language file (the first line that starts with it, case ignored, and
// holds '=' after its first character; sections not considered); fallback when the file has
// no such line, an empty text when it cannot be read.
std::wstring ReadLangDisplayName(const std::wstring& path, const std::wstring& fallback);

class CSettingsDlg : public LauncherDialog {
public:
    bool ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
    bool OnInitDialog();
    void OnCloseCmd(int id);

    bool alwaysOnTop = false;
    bool hideAfterLaunch = false;
    bool showWithStartMenu = false;
    bool autostart = false;
    int hotKeyModifiers = 0;   // MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN
    int hotKeyVk = 0;          // 0: no hot key
    int hotCorner = 0;         // 0 off, 1 top left, 2 top right, 3 bottom left, 4 bottom right
    int themeMode = 0;         // 0 Windows setting, 1 light, 2 dark
    std::wstring language;     // base name of a language file; empty: the Windows language
    std::vector<std::wstring> languageNames;   // the files offered, filled when the dialog opens

    // The folder whose "langs\" is listed (with its trailing '\'); the program's by default.
    std::wstring programFolder;
};
