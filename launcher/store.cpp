/*
 * Maps the launcher's records to registry values through LauncherRegistry. Items become
 * separator-joined strings. Each group is stored as a multi-string "Group<i>", with the names in
 * "GroupNames". Settings become DWORDs, a REG_SZ and a 16-byte binary rectangle. Loading falls
 * back to defaults value by value. SaveGroups writes and then removes stale values, and
 * LauncherGroupState::Commit ties a save to the in-memory state and its undo stack.
 */
#include "launcher/store.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <limits>

#include "common/lang.h"

namespace {

constexpr const wchar_t* kGroupNames = L"GroupNames";
constexpr const wchar_t* kCurrentGroup = L"CurrentGroup";
constexpr const wchar_t* kLegacyItems = L"LauncherItems";
constexpr const wchar_t* kLanguage = L"Language";
constexpr const wchar_t* kMainWindowRect = L"MainWindowRect";
constexpr const wchar_t* kAlwaysOnTop = L"AlwaysOnTop";
constexpr const wchar_t* kHideAfterLaunch = L"HideAfterLaunch";
constexpr const wchar_t* kShowWithStartMenu = L"ShowWithStartMenu";
constexpr const wchar_t* kTrayNoticeShown = L"TrayNoticeShown";
constexpr const wchar_t* kHotKey = L"HotKey";
constexpr const wchar_t* kHotCorner = L"HotCorner";
constexpr const wchar_t* kThemeMode = L"ThemeMode";

// A REG_DWORD value; false when it is missing or of another type.
bool ReadDword(LauncherRegistry& key, const wchar_t* name, DWORD& value) {
    DWORD data = 0, size = sizeof(data);
    if (key.Read(name, RRF_RT_REG_DWORD, &data, &size) != ERROR_SUCCESS) return false;
    value = data;
    return true;
}

bool WriteDword(LauncherRegistry& key, const wchar_t* name, DWORD value) {
    return key.Write(name, REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS;
}

bool ReadBool(LauncherRegistry& key, const wchar_t* name) {
    DWORD value = 0;
    return ReadDword(key, name, value) && value != 0;
}

std::vector<LauncherItem> ParseItems(const std::vector<std::wstring>& strings) {
    std::vector<LauncherItem> items;
    items.reserve(strings.size());
    for (const std::wstring& text : strings) items.push_back(ParseItemString(text));
    return items;
}

}  // namespace

bool IsRectEmptyEdges(const RECT& rect) {
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

bool ReadMultiString(LauncherRegistry& key, const wchar_t* name, std::vector<std::wstring>& list) {
    list.clear();
    DWORD bytes = 0;
    if (key.Read(name, RRF_RT_REG_MULTI_SZ, nullptr, &bytes) != ERROR_SUCCESS) return false;
    // An odd byte count cannot hold whole UTF-16 characters.
    if (bytes % sizeof(wchar_t) != 0) return false;
    // Two characters of room beyond the value: the system may add the list's terminators to a
    // value stored without them.
    std::vector<wchar_t> buffer(size_t(bytes) / sizeof(wchar_t) + 2, L'\0');
    // 64-bit math: a reported 0xFFFFFFFE bytes gives 0x80000001 characters, which is 0x100000002
    // bytes, and that is refused.
    const uint64_t room = uint64_t(buffer.size()) * sizeof(wchar_t);
    if (room > std::numeric_limits<DWORD>::max()) return false;
    DWORD got = DWORD(room);
    if (key.Read(name, RRF_RT_REG_MULTI_SZ, buffer.data(), &got) != ERROR_SUCCESS) return false;
    // got is in bytes and is clamped so the scan never passes the zero-filled buffer.
    const size_t count = std::min<size_t>(got / sizeof(wchar_t), buffer.size());
    size_t start = 0;
    // Stops at the first empty string: "a\0b\0\0" gives {"a","b"}, while "a\0\0b\0\0" gives only
    // {"a"}; a last string without its NUL ends at count.
    while (start < count && buffer[start] != L'\0') {
        size_t end = start;
        while (end < count && buffer[end] != L'\0') ++end;
        list.emplace_back(buffer.data() + start, end - start);
        start = end + 1;
    }
    return true;
}

// For {"a","b"} the data is "a\0b\0\0", which is 5 characters or 10 bytes.
bool WriteMultiString(LauncherRegistry& key, const wchar_t* name, const std::vector<std::wstring>& list) {
    std::wstring data;
    for (const std::wstring& text : list) {
        data += text;
        data += L'\0';
    }
    data += L'\0';
    // An empty list gets two NULs, so the value still holds a terminated empty list.
    if (list.empty()) data += L'\0';
    const uint64_t bytes = uint64_t(data.size()) * sizeof(wchar_t);
    if (bytes > std::numeric_limits<DWORD>::max()) return false;
    return key.Write(name, REG_MULTI_SZ, data.data(), DWORD(bytes)) == ERROR_SUCCESS;
}

std::wstring GroupValueName(size_t index) {
    return L"Group" + std::to_wstring(index);
}

LauncherItem ParseItemString(const std::wstring& text) {
    LauncherItem item;
    // Fields fill in order, and missing ones stay empty. For "a\x1Fb\x1Fc\x1Fd\x1Fe" the fourth
    // field is "d" and "e" is dropped.
    if (text.find(LAUNCHER_ITEM_SEPARATOR) != std::wstring::npos) {
        std::wstring* fields[] = {&item.target, &item.name, &item.arguments, &item.startFolder};
        size_t start = 0;
        for (std::wstring* field : fields) {
            const size_t end = text.find(LAUNCHER_ITEM_SEPARATOR, start);
            *field = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        return item;
    }
    // Older form: split at the first bar only, so later bars stay in the name.
    const size_t bar = text.find(L'|');
    if (bar != std::wstring::npos) {
        item.target = text.substr(0, bar);
        item.name = text.substr(bar + 1);
        return item;
    }
    item.target = text;
    return item;
}

// The separators are always written, so empty fields survive the round trip. A target such as
// "a|b" is never split as the bar form, since the string holds a separator.
std::wstring BuildItemString(const LauncherItem& item) {
    std::wstring text = item.target;
    for (const std::wstring* field : {&item.name, &item.arguments, &item.startFolder}) {
        text += LAUNCHER_ITEM_SEPARATOR;
        text += *field;
    }
    return text;
}

void LoadGroups(LauncherRegistry& key, const std::wstring& defaultName,
                std::vector<LauncherGroup>& groups, size_t& current) {
    std::vector<LauncherGroup> loaded;
    std::vector<std::wstring> names, strings;
    if (ReadMultiString(key, kGroupNames, names)) {
        for (size_t i = 0; i < names.size(); ++i) {
            // ReadMultiString clears strings first, so a missing "Group<i>" gives no items instead
            // of the previous group's items.
            ReadMultiString(key, GroupValueName(i).c_str(), strings);   // absent: no items
            loaded.push_back({names[i], ParseItems(strings)});
        }
    } else if (ReadMultiString(key, kLegacyItems, strings)) {
        loaded.push_back({defaultName, ParseItems(strings)});
    }
    // At least one group always exists, so size() - 1 below cannot wrap.
    if (loaded.empty()) loaded.push_back({defaultName, {}});
    groups = std::move(loaded);
    DWORD stored = 0;
    if (!ReadDword(key, kCurrentGroup, stored)) stored = 0;
    // With 3 groups, a stored 7 becomes 2.
    current = std::min<size_t>(stored, groups.size() - 1);
}

bool SaveGroups(LauncherRegistry& key, const std::vector<LauncherGroup>& groups, size_t current) {
    std::vector<std::wstring> strings;
    for (size_t i = 0; i < groups.size(); ++i) {
        strings.clear();
        for (const LauncherItem& item : groups[i].items) strings.push_back(BuildItemString(item));
        if (!WriteMultiString(key, GroupValueName(i).c_str(), strings)) return false;
    }
    std::vector<std::wstring> names;
    for (const LauncherGroup& group : groups) names.push_back(group.name);
    if (!WriteMultiString(key, kGroupNames, names)) return false;
    // A current index too large for a DWORD is skipped without failing the save.
    if (current <= std::numeric_limits<DWORD>::max() && !WriteDword(key, kCurrentGroup, DWORD(current)))
        return false;
    // Shrinking from 5 groups to 3 deletes "Group3" and "Group4" and stops at the first failed
    // delete, "Group5".
    for (size_t i = groups.size();; ++i)
        if (key.Delete(GroupValueName(i).c_str()) != ERROR_SUCCESS) break;
    // Its result is ignored, as the data now lives in the group values.
    key.Delete(kLegacyItems);
    return true;
}

bool LoadSettings(LauncherRegistry& key, LauncherSettings& settings) {
    settings.alwaysOnTop = ReadBool(key, kAlwaysOnTop);
    settings.hideAfterLaunch = ReadBool(key, kHideAfterLaunch);
    settings.showWithStartMenu = ReadBool(key, kShowWithStartMenu);
    settings.trayNoticeShown = ReadBool(key, kTrayNoticeShown);
    DWORD value = 0;
    // The hot key changes only when stored: 0x00030041 gives modifiers 3 and key 0x41.
    if (ReadDword(key, kHotKey, value)) {
        settings.hotKeyModifiers = uint16_t(value >> 16);
        settings.hotKeyKey = uint16_t(value & 0xFFFF);
    }
    // Missing or out-of-range values give 1 and 0, overwriting whatever the record held.
    settings.hotCorner = ReadDword(key, kHotCorner, value) && value <= LAUNCHER_MAX_HOT_CORNER ? value : 1;
    settings.themeMode = ReadDword(key, kThemeMode, value) && value <= LAUNCHER_MAX_THEME_MODE ? value : 0;
    settings.language = ReadLanguageSettingAt(key.root, key.subKey.c_str(), kLanguage).ToStd();

    uint8_t bytes[LAUNCHER_RECT_BYTES] = {};
    DWORD size = sizeof(bytes);
    // Read last, so a false result still leaves every other setting loaded and mainWindowRect
    // untouched.
    if (key.Read(kMainWindowRect, RRF_RT_REG_BINARY, bytes, &size) != ERROR_SUCCESS ||
        size != LAUNCHER_RECT_BYTES)
        return false;
    RECT rect{};
    LONG* edges[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    for (int i = 0; i < 4; ++i) {
        // Little-endian: bytes 9C FF FF FF make 0xFFFFFF9C, which is -100.
        const uint32_t v = uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 |
                           uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 3]) << 24;
        *edges[i] = LONG(int32_t(v));
    }
    if (IsRectEmptyEdges(rect)) return false;
    settings.mainWindowRect = rect;
    return true;
}

bool SaveSettings(LauncherRegistry& key, const LauncherSettings& settings) {
    const std::pair<const wchar_t*, DWORD> chain[] = {
        {kAlwaysOnTop, settings.alwaysOnTop ? 1u : 0u},
        {kHideAfterLaunch, settings.hideAfterLaunch ? 1u : 0u},
        {kShowWithStartMenu, settings.showWithStartMenu ? 1u : 0u},
        {kTrayNoticeShown, settings.trayNoticeShown ? 1u : 0u},
        {kHotKey, DWORD(settings.hotKeyModifiers) << 16 | settings.hotKeyKey},
        {kHotCorner, settings.hotCorner},
        {kThemeMode, settings.themeMode},
    };
    bool ok = true;
    // The chain breaks at the first failure, so later DWORDs are not attempted, while the language
    // and the rectangle still are.
    for (const auto& [name, value] : chain) {
        if (!WriteDword(key, name, value)) {
            ok = false;
            break;
        }
    }
    if (settings.language.empty()) {
        // The delete result is ignored.
        key.Delete(kLanguage);
    } else {
        // Includes the terminating NUL: "de" is 3 characters, 6 bytes.
        const uint64_t bytes = (uint64_t(settings.language.size()) + 1) * sizeof(wchar_t);
        // The write comes before && ok, so it runs even after an earlier failure.
        ok = bytes <= std::numeric_limits<DWORD>::max() &&
             key.Write(kLanguage, REG_SZ, settings.language.c_str(), DWORD(bytes)) == ERROR_SUCCESS && ok;
    }
    // An empty rectangle leaves the stored value as it was.
    if (!IsRectEmptyEdges(settings.mainWindowRect)) {
        uint8_t bytes[LAUNCHER_RECT_BYTES];
        const RECT& r = settings.mainWindowRect;
        const LONG edges[] = {r.left, r.top, r.right, r.bottom};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(uint32_t(edges[i]) >> (8 * b));
        ok = key.Write(kMainWindowRect, REG_BINARY, bytes, sizeof(bytes)) == ERROR_SUCCESS && ok;
    }
    return ok;
}

bool LauncherGroupState::Commit(LauncherRegistry& key, std::vector<LauncherGroup> next,
                                size_t nextCurrent, bool withUndo) {
    if (!SaveGroups(key, next, nextCurrent)) {
        // The values written so far belong to the refused change: put the state back.
        SaveGroups(key, groups, current);
        return false;
    }
    if (withUndo) {
        // At 30 snapshots the oldest, at the front, is dropped before the new one is pushed.
        if (undo.size() >= LAUNCHER_UNDO_LIMIT) undo.erase(undo.begin());
        // The snapshot holds the groups before next replaces them.
        undo.push_back({groups, current});
    }
    groups = std::move(next);
    current = nextCurrent;
    return true;
}
