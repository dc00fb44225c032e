// Members of the main window: the notification icon, and through their own headers the rename
// editor and the drop target.
#pragma once
#include <windows.h>
#include <oleidl.h>
#include <shobjidl.h>
#include <shellapi.h>

#include <string>

#include "launcher/droptarget.h"
#include "launcher/inlineedit.h"

// Characters of a notification tip, balloon title and balloon text, without the terminator.
constexpr size_t TRAY_TIP_CHARS = 127;
constexpr size_t TRAY_TITLE_CHARS = 63;
constexpr size_t TRAY_TEXT_CHARS = 255;
// The identifier of the launcher's notification icon.
constexpr UINT TRAY_ICON_ID = 1;

// The icon in the notification area.
struct TrayIcon {
    ~TrayIcon() { Remove(); }
    // NIM_DELETE of a left-over icon, NIM_ADD, then NOTIFYICON_VERSION_4; false without an
    // owner or when NIM_ADD fails.
    bool Add();
    // NIM_DELETE when the icon was added.
    void Remove();
    // A one-time information balloon (title and text cut to their limits).
    bool ShowBalloon(const std::wstring& title, const std::wstring& text);
    // Takes a new tip and, when the icon is shown, gives it to the shell (cut to its limit).
    bool SetTip(const std::wstring& text);

    HWND owner = nullptr;
    UINT callbackMessage = 0;
    // The shell call; tests record what reaches it.
    BOOL(WINAPI* notify)(DWORD message, NOTIFYICONDATAW* data) = Shell_NotifyIconW;
    HICON icon = nullptr;        // not owned: the window class's small icon
    std::wstring tip;
    bool added = false;
};
