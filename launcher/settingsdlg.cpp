/*
 * Runs the launcher's settings dialog on values the caller places in CSettingsDlg's fields and
 * reads back after IDOK. OnInitDialog fills the translated texts, check boxes, hot-key control and
 * the three lists from those fields. The language list is built from the "*.lang" files of the
 * langs folder, each shown under the name ReadLangDisplayName finds. OnCloseCmd checks that a
 * changed hot key can be registered and keeps the dialog open if not. Only then does it copy the
 * controls back. Cancel leaves every field as it was.
 */
#include "launcher/settingsdlg.h"

#include <commctrl.h>

#include "common/buffer.h"
#include "common/darkmode.h"
#include "common/lang.h"
#include "common/path.h"
#include "common/stream.h"
#include "common/strconv.h"
#include "launcher/hotkey.h"

namespace {

// The texts of the dialog's fixed controls.
struct ControlText {
    int id;
    const wchar_t* key;
};
constexpr ControlText kControlTexts[] = {
    {IDC_SETTINGS_GENERAL, L"TEXT_SETTINGS_GENERAL"},
    {IDC_SETTINGS_TOPMOST, L"TEXT_ALWAYS_ON_TOP"},
    {IDC_SETTINGS_HIDE_AFTER_LAUNCH, L"TEXT_HIDE_AFTER_LAUNCH"},
    {IDC_SETTINGS_AUTOSTART, L"TEXT_AUTOSTART"},
    {IDC_SETTINGS_VIEW, L"TEXT_SETTINGS_VIEW"},
    {IDC_SETTINGS_LANGUAGE_LABEL, L"TEXT_SETTINGS_LANGUAGE"},
    {IDC_SETTINGS_THEME_LABEL, L"TEXT_SETTINGS_THEME"},
    {IDC_SETTINGS_OPEN_WINDOW, L"TEXT_SETTINGS_OPEN_WINDOW"},
    {IDC_SETTINGS_HOTKEY_LABEL, L"TEXT_SETTINGS_HOTKEY"},
    {IDC_SETTINGS_HOTKEY_CLEAR, L"TEXT_SETTINGS_HOTKEY_CLEAR"},
    {IDC_SETTINGS_CORNER_LABEL, L"TEXT_HOT_CORNER"},
    {IDC_SETTINGS_WITH_START_MENU, L"TEXT_SETTINGS_WITH_START_MENU"},
    {IDOK, L"TEXT_OK"},
    {IDCANCEL, L"TEXT_CANCEL"},
};
// List positions are the stored values: hotCorner 0 to 4 and themeMode 0 to 2 index these arrays
// directly, both when selecting and when reading back.
constexpr const wchar_t* kCornerKeys[] = {L"TEXT_HOT_CORNER_NONE", L"TEXT_HOT_CORNER_TOP_LEFT",
                                          L"TEXT_HOT_CORNER_TOP_RIGHT", L"TEXT_HOT_CORNER_BOTTOM_LEFT",
                                          L"TEXT_HOT_CORNER_BOTTOM_RIGHT"};
constexpr const wchar_t* kThemeKeys[] = {L"TEXT_SETTINGS_THEME_SYSTEM", L"TEXT_SETTINGS_THEME_LIGHT",
                                         L"TEXT_SETTINGS_THEME_DARK"};
constexpr const wchar_t* kLangName = L"LANG_NAME";
// The length of kLangName, compared as a prefix of each line.
constexpr size_t kLangNameChars = 9;

std::wstring Lower(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Items are added in key order, so item i shows keys[i].
void FillList(HWND list, const wchar_t* const* keys, size_t count, int selection) {
    for (size_t i = 0; i < count; ++i) SendMessageW(list, CB_ADDSTRING, 0, LPARAM(DialogText(keys[i]).c_str()));
    SendMessageW(list, CB_SETCURSEL, WPARAM(selection), 0);
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

}  // namespace

std::wstring ReadLangDisplayName(const std::wstring& path, const std::wstring& fallback) {
    XFileReadStream file;
    XBuffer bytes;
    // A file that cannot be opened or read gives an empty name. fallback is returned only for a
    // readable file without a LANG_NAME line.
    if (!file.Open(path.c_str()) || !XReadStream::ReadAll(file, bytes, 0)) return L"";
    std::wstring text =
        Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data), size_t(bytes.size)));
    // A byte-order mark would otherwise hide a LANG_NAME on the file's first line.
    if (!text.empty() && text[0] == L'\xFEFF') text.erase(0, 1);
    size_t start = 0;
    while (start < text.size()) {
        // Lines end at CR or LF, so a CRLF pair yields an empty line in between, which is skipped
        // after trimming.
        size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = TrimSpace(text.substr(start, end - start));
        start = end + 1;
        if (line.size() < kLangNameChars ||
            CompareStringOrdinal(line.c_str(), int(kLangNameChars), kLangName, int(kLangNameChars), TRUE) != CSTR_EQUAL)
            continue;
        // The value follows the first '=', so "LANG_NAME = Deutsch" gives "Deutsch"; a matching
        // line without '=' is passed over.
        const size_t equals = line.find(L'=', 1);
        if (equals == std::wstring::npos) continue;
        return TrimSpace(line.substr(equals + 1));
    }
    return fallback;
}

bool CSettingsDlg::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
    switch (message) {
    case WM_INITDIALOG: result = OnInitDialog(); return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            OnCloseCmd(LOWORD(wParam));
            return true;
        }
        if (LOWORD(wParam) == IDC_SETTINGS_HOTKEY_CLEAR) {
            HWND hotKey = GetDlgItem(window, IDC_SETTINGS_HOTKEY);
            // Zero clears the control to no key, and focus returns to it so a new key can be typed
            // at once.
            SendMessageW(hotKey, HKM_SETHOTKEY, 0, 0);
            SetFocus(hotKey);
            return true;
        }
        return false;
    default: return false;
    }
}

bool CSettingsDlg::OnInitDialog() {
    CenterOnOwner(window, GetWindow(window, GW_OWNER));
    ApplyDarkModeToDialog(window);
    SetWindowTextW(window, DialogText(L"TEXT_SETTINGS_TITLE").c_str());
    for (const ControlText& control : kControlTexts) SetDlgItemTextW(window, control.id, DialogText(control.key).c_str());

    CheckDlgButton(window, IDC_SETTINGS_TOPMOST, alwaysOnTop ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_SETTINGS_HIDE_AFTER_LAUNCH, hideAfterLaunch ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_SETTINGS_AUTOSTART, autostart ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_SETTINGS_WITH_START_MENU, showWithStartMenu ? BST_CHECKED : BST_UNCHECKED);

    // A key typed alone or with Shift only becomes Ctrl+Alt+key; the Windows key has no place
    // in the control and is not shown.
    HWND hotKey = GetDlgItem(window, IDC_SETTINGS_HOTKEY);
    SendMessageW(hotKey, HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_CONTROL | HOTKEYF_ALT, 0));
    // The control uses HOTKEYF_* flags while the stored setting uses MOD_* flags, so each modifier
    // is translated.
    BYTE flags = 0;
    if (hotKeyModifiers & MOD_CONTROL) flags |= HOTKEYF_CONTROL;
    if (hotKeyModifiers & MOD_SHIFT) flags |= HOTKEYF_SHIFT;
    if (hotKeyModifiers & MOD_ALT) flags |= HOTKEYF_ALT;
    SendMessageW(hotKey, HKM_SETHOTKEY, MAKEWORD(BYTE(hotKeyVk), flags), 0);

    FillList(GetDlgItem(window, IDC_SETTINGS_CORNER), kCornerKeys, std::size(kCornerKeys), hotCorner);
    FillList(GetDlgItem(window, IDC_SETTINGS_THEME), kThemeKeys, std::size(kThemeKeys), themeMode);

    HWND languages = GetDlgItem(window, IDC_SETTINGS_LANGUAGE);
    SendMessageW(languages, CB_ADDSTRING, 0, LPARAM(DialogText(L"TEXT_SETTINGS_LANGUAGE_SYSTEM").c_str()));
    // Item 0 is the system choice, so item i + 1 shows languageNames[i]; OnCloseCmd relies on this
    // offset.
    languageNames.clear();
    int selection = 0;
    // With no programFolder, the executable's folder is searched.
    const std::wstring folder = (programFolder.empty() ? GetExeFolder().ToStd() : programFolder) + L"langs\\";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"*.lang").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring file = found.cFileName;
            // The base is the name before its last dot, so "de.lang" gives "de".
            const size_t dot = file.rfind(L'.');
            const std::wstring base = dot == std::wstring::npos ? file : file.substr(0, dot);
            // A name the saved choice cannot hold would be lost at the next start.
            if (base.empty() || base.size() > XLANG_SETTING_MAX_CHARS) continue;
            languageNames.push_back(base);
            SendMessageW(languages, CB_ADDSTRING, 0, LPARAM(ReadLangDisplayName(folder + file, base).c_str()));
            // The first base equal to the saved language, ignoring case, is selected; when none
            // matches, item 0 stays selected.
            if (selection == 0 && !language.empty() && EqualNoCase(base, language)) selection = int(languageNames.size());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SendMessageW(languages, CB_SETCURSEL, WPARAM(selection), 0);
    return true;
}

void CSettingsDlg::OnCloseCmd(int id) {
    if (id == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return;
    }
    HWND hotKey = GetDlgItem(window, IDC_SETTINGS_HOTKEY);
    // The control's value packs the virtual key in the low byte and the HOTKEYF_* flags in the
    // high byte.
    const WORD keyAndFlags = WORD(SendMessageW(hotKey, HKM_GETHOTKEY, 0, 0));
    const int key = LOBYTE(keyAndFlags);
    const BYTE flags = HIBYTE(keyAndFlags);
    int modifiers = 0;
    if (flags & HOTKEYF_CONTROL) modifiers |= MOD_CONTROL;
    if (flags & HOTKEYF_ALT) modifiers |= MOD_ALT;
    if (flags & HOTKEYF_SHIFT) modifiers |= MOD_SHIFT;

    // Only a new, non-empty key is tried. Registering it under the trial identifier and
    // unregistering it at once shows whether it is still free.
    if (key != 0 && (modifiers != hotKeyModifiers || key != hotKeyVk)) {
        if (!RegisterHotKey(window, LAUNCHER_TRIAL_HOTKEY_ID, UINT(modifiers) | MOD_NOREPEAT, UINT(key))) {
            const std::wstring text = GetTextWithArg(L"TEXT_HOTKEY_IN_USE", GetHotKeyText(UINT(modifiers), UINT(key)).c_str()).ToStd();
            GetDialogSeams().messageBox(window, text.c_str(), DialogText(L"TEXT_SETTINGS_TITLE").c_str(), MB_ICONWARNING);
            SetFocus(hotKey);
            // Returning without EndDialog keeps the dialog open with every field unchanged, so
            // another key can be chosen.
            return;
        }
        UnregisterHotKey(window, LAUNCHER_TRIAL_HOTKEY_ID);
    }

    alwaysOnTop = Checked(window, IDC_SETTINGS_TOPMOST);
    hideAfterLaunch = Checked(window, IDC_SETTINGS_HIDE_AFTER_LAUNCH);
    autostart = Checked(window, IDC_SETTINGS_AUTOSTART);
    showWithStartMenu = Checked(window, IDC_SETTINGS_WITH_START_MENU);
    // A cleared control gives key 0, which is stored with no modifiers.
    hotKeyModifiers = key != 0 ? modifiers : 0;
    hotKeyVk = key;

    const LRESULT theme = SendDlgItemMessageW(window, IDC_SETTINGS_THEME, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives CB_ERR (-1) when nothing is selected; any value outside the list's range
    // keeps the field as it was.
    if (theme >= 0 && theme <= 2) themeMode = int(theme);
    const LRESULT chosen = SendDlgItemMessageW(window, IDC_SETTINGS_LANGUAGE, CB_GETCURSEL, 0, 0);
    // Item 0 clears the language to mean the system choice; any other choice is saved as the
    // lower-case file base.
    if (chosen == 0)
        language.clear();
    else if (chosen >= 1 && size_t(chosen) <= languageNames.size())
        language = Lower(languageNames[size_t(chosen) - 1]);
    const LRESULT corner = SendDlgItemMessageW(window, IDC_SETTINGS_CORNER, CB_GETCURSEL, 0, 0);
    if (corner >= 0 && corner <= 4) hotCorner = int(corner);
    EndDialog(window, IDOK);
}
