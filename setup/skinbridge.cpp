/*
 * Thin bridge functions that let the setup window drive the skin engine and plain windows by name.
 * They define command ids, load a skin from a folder, show the language menu at the cursor, set
 * control texts, append list rows and clear extended styles. Each function acts only on the object
 * passed to it and keeps no state of its own.
 */
#include "setup/skinbridge.h"

#include "skin/controls/listbox.h"

bool SetupSkinLoadFromMemory(XXSkin& skin, HINSTANCE, HWND, const uint8_t*, size_t,
                             const XString&, const XSkinSettings&) {
    skin.SetLastError(XSKINERR_OPEN_FILE, L"MemoryBuffer", XString(), 0, 0);
    return false;
}

bool SetupSkinLoadFromFolder(XXSkin& skin, HINSTANCE instance, HWND host, const XString& folder,
                             const XString& fileName, const XSkinSettings& settings) {
    XString name = fileName;
    // Both '/' and '|' are accepted as separators in the skin file name and become '\'.
    name.Replace(L'/', L'\\');
    name.Replace(L'|', L'\\');
    return skin.LoadSkin(instance, host, folder, name, XString(), settings);
}

bool SetupSkinDefineId(XXSkin& skin, const XString& name, int32_t id) {
    // Without an id table there is nothing to define, and the call reports false.
    return skin.idTable && skin.idTable->DefineId(name, id);
}

int SetupSkinTrackLanguageMenu(XXSkin& skin, HWND owner, HMENU menu) {
    POINT at{};
    GetCursorPos(&at);
    // TPM_RETURNCMD makes the chosen command id the return value instead of a WM_COMMAND, so 0
    // means the menu was dismissed.
    const int chosen = int(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_VERTICAL | TPM_RIGHTBUTTON,
                                            at.x, at.y, owner, nullptr));
    // The posted no-op message makes the owner's queue run after the menu closes, so a second
    // click on the menu's button does not leave it stuck.
    PostMessageW(owner, WM_NULL, 0, 0);
    return chosen;
}

void SetupSkinSetControlText(XXSkin& skin, const XString& name, const XString& text) {
    if (AControlBase* control = skin.GetControl(name)) control->SetText(text);
}

void SetupListAddString(XListBox& list, const XString& text) {
    // The list takes ownership of the item only when AppendItem succeeds; otherwise it is deleted
    // here. The scroll range is recomputed either way.
    auto* item = new XListBoxItem;
    item->columns.Add(text);
    if (!list.AppendItem(item)) delete item;
    list.UpdateScrollRange();
}

void SetupDarkInit() {}
void SetupDarkApplyToWindow(HWND) {}
bool SetupDarkIsDark() { return false; }

bool SetupRemoveExStyle(HWND window, LONG_PTR bits, UINT flags) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // When none of the bits are set, nothing is written and no repaint is forced.
    if (!(style & bits)) return false;
    SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~bits);
    // The SWP_NO* flags leave position, size, z-order and activation alone, so the call only
    // applies what flags asks for, typically SWP_FRAMECHANGED.
    if (flags)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     flags | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    return true;
}
