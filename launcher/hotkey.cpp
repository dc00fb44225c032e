/*
 * Builds a hot key's display text from modifier flags and the key's name as the keyboard layout
 * reports it.
 */
#include "launcher/hotkey.h"

namespace {

// The extended-key bit of a GetKeyNameTextW parameter.
constexpr LONG kExtendedKey = 0x1000000;

bool IsExtendedKey(UINT key) {
    switch (key) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
    case VK_INSERT: case VK_DELETE: case VK_DIVIDE: case VK_NUMLOCK:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::wstring GetHotKeyText(UINT modifiers, UINT key) {
    if (key == 0) return L"";
    std::wstring text;
    if (modifiers & MOD_CONTROL) text += L"Ctrl+";
    if (modifiers & MOD_ALT) text += L"Alt+";
    if (modifiers & MOD_SHIFT) text += L"Shift+";
    if (modifiers & MOD_WIN) text += L"Win+";
    // GetKeyNameTextW takes the scan code in bits 16 to 23 of its parameter.
    LONG scan = LONG(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    // Without the extended bit, keys such as VK_LEFT would be named as their keypad twins.
    if (IsExtendedKey(key)) scan |= kExtendedKey;
    wchar_t name[HOTKEY_NAME_CHARS] = {};
    const int length = GetKeyNameTextW(scan, name, HOTKEY_NAME_CHARS);
    // A key with no name appends "?", so Ctrl with an unnamed key reads "Ctrl+?".
    text += length > 0 ? std::wstring(name, size_t(length)) : L"?";
    return text;
}
