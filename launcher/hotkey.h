// The name of a global hot key as menus and messages show it, e.g. "Ctrl+Alt+L".
#pragma once
#include <windows.h>

#include <string>

// Characters of the key-name buffer handed to GetKeyNameTextW.
constexpr int HOTKEY_NAME_CHARS = 64;

// Empty when key is 0; otherwise "Ctrl+", "Alt+", "Shift+" and "Win+" for the RegisterHotKey
// modifier bits that are set (in that order), then the key's name from GetKeyNameTextW ("?"
// when it has none). The navigation keys, Insert, Delete, the keypad's divide and Num Lock are
// named as extended keys.
std::wstring GetHotKeyText(UINT modifiers, UINT key);
