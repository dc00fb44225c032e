// The launcher's one door to dark mode: the theme decision, the window's dark title bar and
// the colour-set notification. Until the platform's dark-mode module is linked in, these
// answer from the registry and the message text alone and change no window.
#pragma once
#include <windows.h>

#include <cwchar>

namespace launcher_dark {

// Whether apps are set to the dark colours: "AppsUseLightTheme" is 0.
inline bool IsSystemDark() {
    DWORD value = 1, size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return false;
    return value == 0;
}

// Switches the process's theme and the window's title bar between dark and light.
inline void Apply(HWND window, bool dark) {
    (void)window;
    (void)dark;
}

// The lParam of WM_SETTINGCHANGE: true when it announces a change of the colour set.
inline bool OnSettingChange(LPARAM lParam) {
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    return text && wcscmp(text, L"ImmersiveColorSet") == 0;
}

}  // namespace launcher_dark
