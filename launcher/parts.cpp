/*
 * Keeps the launcher's notification-area icon in step with the shell. Each method builds a fresh
 * NOTIFYICONDATAW keyed by owner and TRAY_ICON_ID, fills only the fields its uFlags names and
 * hands it to notify. Nothing reaches the shell before Add succeeds, but SetTip still stores its
 * text, so the next Add shows it.
 */
#include "launcher/parts.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

// Copies at most limit characters and never more than capacity - 1, then terminates; a
// 200-character tip with limit 127 keeps its first 127.
void CopyCut(wchar_t* target, size_t capacity, const std::wstring& text, size_t limit) {
    const size_t count = std::min({text.size(), limit, capacity - 1});
    wmemcpy(target, text.data(), count);
    target[count] = L'\0';
}

NOTIFYICONDATAW IconData(HWND owner) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = owner;
    data.uID = TRAY_ICON_ID;
    return data;
}

}  // namespace

bool TrayIcon::Add() {
    if (!owner) return false;
    NOTIFYICONDATAW data = IconData(owner);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = icon;
    CopyCut(data.szTip, std::size(data.szTip), tip, TRAY_TIP_CHARS);
    // Deleting first clears an icon still registered under this owner and identifier, which would
    // otherwise make NIM_ADD fail.
    notify(NIM_DELETE, &data);
    added = notify(NIM_ADD, &data) != FALSE;
    if (added) {
        data.uVersion = NOTIFYICON_VERSION_4;
        notify(NIM_SETVERSION, &data);
    }
    return added;
}

void TrayIcon::Remove() {
    if (!added) return;
    NOTIFYICONDATAW data = IconData(owner);
    notify(NIM_DELETE, &data);
    added = false;
}

bool TrayIcon::ShowBalloon(const std::wstring& title, const std::wstring& text) {
    if (!added) return false;
    NOTIFYICONDATAW data = IconData(owner);
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
    CopyCut(data.szInfoTitle, std::size(data.szInfoTitle), title, TRAY_TITLE_CHARS);
    CopyCut(data.szInfo, std::size(data.szInfo), text, TRAY_TEXT_CHARS);
    return notify(NIM_MODIFY, &data) != FALSE;
}

bool TrayIcon::SetTip(const std::wstring& text) {
    tip = text;
    if (!added) return false;
    NOTIFYICONDATAW data = IconData(owner);
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    CopyCut(data.szTip, std::size(data.szTip), tip, TRAY_TIP_CHARS);
    return notify(NIM_MODIFY, &data) != FALSE;
}
