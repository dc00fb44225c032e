// The launcher's records (items, groups, settings, undo snapshots) and their registry store
// under HKEY_CURRENT_USER "Software\Tovikdock". The launcher writes no files.
//
// Values: "GroupNames" (REG_MULTI_SZ, the group names in tab order), "Group<i>" (REG_MULTI_SZ,
// the item strings of group i), "CurrentGroup" (REG_DWORD), the older "LauncherItems"
// (REG_MULTI_SZ, read only while "GroupNames" is absent), the settings' DWORDs, "Language"
// (REG_SZ) and "MainWindowRect" (16 bytes of REG_BINARY). Reads never report failures: a
// missing or mistyped value gives the default.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/regkey.h"

// The separator of the fields of a stored item.
constexpr wchar_t LAUNCHER_ITEM_SEPARATOR = L'\x1F';
// Snapshots the undo stack keeps; pushing one more drops the oldest.
constexpr size_t LAUNCHER_UNDO_LIMIT = 30;
// Size of "MainWindowRect": left, top, right, bottom as little-endian signed 32-bit values.
constexpr DWORD LAUNCHER_RECT_BYTES = 16;
// Largest "HotCorner" and "ThemeMode"; larger stored values read as the defaults.
constexpr DWORD LAUNCHER_MAX_HOT_CORNER = 4;
constexpr DWORD LAUNCHER_MAX_THEME_MODE = 2;

struct LauncherItem {
    std::wstring target;        // what the item opens; also its identity (ordinal, no case)
    std::wstring name;          // empty: the list shows the target's last component
    std::wstring arguments;
    std::wstring startFolder;   // empty: the target's parent folder
    bool operator==(const LauncherItem&) const = default;
};

struct LauncherGroup {
    std::wstring name;
    std::vector<LauncherItem> items;
    bool operator==(const LauncherGroup&) const = default;
};

// The groups before one committed change.
struct UndoSnapshot {
    std::vector<LauncherGroup> groups;
    size_t current = 0;
};

struct LauncherSettings {
    RECT mainWindowRect{};              // normal-position rectangle; empty: none stored
    bool alwaysOnTop = false;
    bool hideAfterLaunch = false;
    bool showWithStartMenu = false;
    bool trayNoticeShown = false;
    uint16_t hotKeyModifiers = MOD_ALT | MOD_CONTROL;
    uint16_t hotKeyKey = 'L';           // 0: no hot key
    uint32_t hotCorner = 1;             // 0 off, 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right
    uint32_t themeMode = 0;             // 0 follow Windows, 1 light, 2 dark
    std::wstring language;              // empty: the Windows UI language
};

// Whether a rectangle counts as empty: width or height not positive (edges compared, so any
// four values are safe).
bool IsRectEmptyEdges(const RECT& rect);

// Reads a REG_MULTI_SZ value into list (cleared first): the strings up to the first empty one.
// False when the value is missing, not REG_MULTI_SZ, of an odd byte size or unreadable.
bool ReadMultiString(LauncherRegistry& key, const wchar_t* name, std::vector<std::wstring>& list);
// Writes list as REG_MULTI_SZ: each string with its NUL, then a final NUL (an empty list is
// two NULs). False when the size passes 0xFFFFFFFF bytes or the write fails.
bool WriteMultiString(LauncherRegistry& key, const wchar_t* name, const std::vector<std::wstring>& list);
// "Group" and the index in decimal.
std::wstring GroupValueName(size_t index);

// Reads the three forms of an item string: fields split at U+001F (at most four, more text
// dropped); else target '|' name; else the whole string as the target.
LauncherItem ParseItemString(const std::wstring& text);
// target U+001F name U+001F arguments U+001F start folder: always three separators.
std::wstring BuildItemString(const LauncherItem& item);

// Loads the groups: "GroupNames" with each "Group<i>", else "LauncherItems" as one group named
// defaultName, else one empty group of that name; current is "CurrentGroup" clamped to the
// last group.
void LoadGroups(LauncherRegistry& key, const std::wstring& defaultName,
                std::vector<LauncherGroup>& groups, size_t& current);
// Writes every group, "GroupNames" and "CurrentGroup"; after success deletes the values of
// groups past the end and "LauncherItems". The first failed write ends it with false and
// leaves what was written.
bool SaveGroups(LauncherRegistry& key, const std::vector<LauncherGroup>& groups, size_t current);

// Reads every setting into settings (a missing value leaves the default, see the record). True
// only when a non-empty 16-byte "MainWindowRect" was read.
bool LoadSettings(LauncherRegistry& key, LauncherSettings& settings);
// Writes every setting: the DWORDs in a chain that stops at the first failure, then "Language"
// (deleted when empty) and "MainWindowRect" (only when not empty). True when every attempted
// write succeeded.
bool SaveSettings(LauncherRegistry& key, const LauncherSettings& settings);

// The window's group state with its undo stack.
struct LauncherGroupState {
    std::vector<LauncherGroup> groups;
    size_t current = 0;
    std::vector<UndoSnapshot> undo;

    // Saves next first; on success pushes the current state as an undo snapshot (when asked)
    // and makes next the state. When the save fails nothing changes in memory and the
    // unchanged state is written back, so that the registry never keeps half of a change.
    bool Commit(LauncherRegistry& key, std::vector<LauncherGroup> next, size_t nextCurrent,
                bool withUndo);
};
