// The settings dialog on its own: controls from the record and back, Cancel, Clear, the
// hot-key rules, the trial registration against a key that a second process holds, the
// language list from ".lang" files; the language files' display names.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "common/lang.h"
#include "dialog_test_util.h"
#include "launcher/settingsdlg.h"
#include "launcher/store.h"
#include "launcher_test_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Fixture for one modal settings dialog per test. The dialog's programFolder points at the test's
// temporary folder, so the ".lang" files that WriteLang puts in its "langs" subfolder are the ones
// the dialog lists.
class SettingsDialog : public testing::Test {
protected:
    // Runs once for the whole suite. The English language file must be loaded before any dialog
    // opens, because the captions and list entries the tests compare ("Settings", "Off", "Use
    // Windows language") come from it. The hot-key and link classes must be registered so the
    // dialog's controls can be created.
    static void SetUpTestSuite() {
        const std::string english = ReadUnixFile(TOVIK_LAUNCHER_ENGLISH);
        ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LINK_CLASS | ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
    }
    void SetUp() override {
        // Message boxes the dialog raises are recorded here instead of shown, so a test can count
        // them in seams->boxes. TearDown puts the normal calls back so the next test starts clean.
        seams = &RecordSeams();
        dialog.programFolder = dir.Folder() + L"\\";
    }
    void TearDown() override { RestoreSeams(); }
    // Opens the dialog modally over owner and calls drive with its handle while it runs. drive
    // normally ends the dialog itself with IDOK or IDCANCEL.
    INT_PTR Run(const std::function<void(HWND)>& drive) {
        // -2 is neither IDOK nor IDCANCEL, so a run whose dialog never returned cannot match
        // either expected answer.
        INT_PTR answer = -2;
        // A fresh driver per run keeps driven and leftOpen from an earlier run in the same test
        // from carrying over.
        driver = ModalDriver{};
        driver.Run([&] { answer = dialog.Run(GetModuleHandleW(nullptr), LAUNCHER_DIALOG_SETTINGS, owner); }, drive);
        EXPECT_TRUE(driver.driven);
        return answer;
    }
    void WriteLang(const wchar_t* name, const std::string& text) {
        // The result is not checked: after the first call the folder already exists and the call
        // simply fails.
        CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr);
        ASSERT_TRUE(dir.WriteBytes((std::wstring(L"langs\\") + name).c_str(), text.data(), text.size()));
    }

    TestTempDir dir;
    // The owner window is also the window the test registers a hot key for, when it checks that a
    // trial key was given back.
    TestWindow owner{400, 300, true};
    SeamRecord* seams = nullptr;
    ModalDriver driver;
    CSettingsDlg dialog;
};

// The prefix's own name of a key, as the keyboard layout gives it.
std::wstring KeyName(UINT key, bool extended) {
    wchar_t name[64] = {};
    // GetKeyNameTextW expects the scan code in bits 16 to 23 and the extended-key flag in bit 24,
    // the same layout as a keyboard message's lParam.
    LONG scan = LONG(MapVirtualKeyW(key, MAPVK_VK_TO_VSC) << 16) | (extended ? 0x1000000 : 0);
    // A key without a name yields "?", so the expected text then differs instead of silently
    // matching an empty name.
    return GetKeyNameTextW(scan, name, 64) > 0 ? name : L"?";
}

// The hot-key control answers with the virtual key in the low byte and HOTKEYF_ flags in the high
// byte, which is the layout MAKEWORD(key, flags) builds in the expected values.
WORD HotKeyOf(HWND dialog) { return WORD(SendDlgItemMessageW(dialog, IDC_SETTINGS_HOTKEY, HKM_GETHOTKEY, 0, 0)); }
LRESULT Selection(HWND dialog, int id) { return SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Reads every entry of a combo box in list order; each entry is assumed to fit in 256 characters.
std::vector<std::wstring> ListTexts(HWND dialog, int id) {
    std::vector<std::wstring> texts;
    const LRESULT count = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

// Each case rewrites the same x.lang, so only that case's text is read. The fallback comes back
// whenever no line qualifies, an empty file included.
TEST(LangDisplayName, FirstLangNameLineOfTheFile) {
    TestTempDir dir;
    struct Case {
        const char* text;
        std::wstring name;
    } cases[] = {
        {"[GENERAL]\r\nLANG_NAME = Deutsch\r\n[TEXT]\r\nTEXT_OK = OK\r\n", L"Deutsch"},
        {"lang_name=Fran\xC3\xA7" "ais\n", L"Fran\x00E7" "ais"},
        {"[TEXT]\nTEXT_OK=OK\n", L"fallback"},
        {"", L"fallback"},
        // A line that starts with the nine letters and holds '=' counts.
        {"LANG_NAMES = Plural\n", L"Plural"},
        // Without '=' the line is passed over.
        {"LANG_NAME\nLANG_NAME=Second\n", L"Second"},
        // Sections are not considered: the first line wins.
        {"[OTHER]\nLANG_NAME=Other\n[GENERAL]\nLANG_NAME=Real\n", L"Other"},
        {"\xEF\xBB\xBFLANG_NAME=Eesti\r\n", L"Eesti"},
        {"\r\n\r\n   LANG_NAME\t=\t Suomi  \t\r\n", L"Suomi"},
        {"LANG_NAME =   \n", L""},
        {"LANG_NAME = a = b\n", L"a = b"},
        {"=LANG_NAME=x\n", L"fallback"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(dir.WriteBytes(L"x.lang", c.text, strlen(c.text)));
        EXPECT_EQ(ReadLangDisplayName(dir.Path(L"x.lang"), L"fallback"), c.name) << c.text;
    }
    // A file that cannot be read gives an empty name, not the fallback, so it can be told apart
    // from a readable file without a name line.
    EXPECT_EQ(ReadLangDisplayName(dir.Path(L"missing.lang"), L"fallback"), L"");
}

// The MOD_ values the record keeps differ from the HOTKEYF_ flags the control shows, so the dialog
// translates both ways. For example, Ctrl+Alt+L is stored as modifiers 3 (MOD_CONTROL 2 | MOD_ALT
// 1) with key 0x4C, and shown as MAKEWORD(0x4C, HOTKEYF_CONTROL 2 | HOTKEYF_ALT 4) = 0x064C.
TEST_F(SettingsDialog, ShowsTheRecordAndReturnsTheControlsOnOk) {
    struct Values {
        bool onTop, hide, startMenu, autostart;
        int modifiers, key, corner, theme;
    };
    struct Case {
        Values before;
        WORD shownHotKey;
        Values after;   // set through the controls
        WORD typedHotKey;
    } cases[] = {
        {{false, false, false, false, MOD_CONTROL | MOD_ALT, 'L', 1, 0},
         MAKEWORD('L', HOTKEYF_CONTROL | HOTKEYF_ALT),
         {true, true, true, true, MOD_CONTROL | MOD_SHIFT, VK_F11, 4, 2},
         MAKEWORD(VK_F11, HOTKEYF_CONTROL | HOTKEYF_SHIFT)},
        {{true, true, true, true, MOD_SHIFT | MOD_ALT, 'Q', 0, 2},
         MAKEWORD('Q', HOTKEYF_SHIFT | HOTKEYF_ALT),
         {false, false, false, false, MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'Z', 3, 1},
         MAKEWORD('Z', HOTKEYF_CONTROL | HOTKEYF_ALT | HOTKEYF_SHIFT)},
    };
    for (const Case& c : cases) {
        // A new dialog per case, so the previous case's output does not become this case's input.
        // programFolder is lost with the old dialog and is set again.
        dialog = CSettingsDlg{};
        dialog.programFolder = dir.Folder() + L"\\";
        dialog.alwaysOnTop = c.before.onTop;
        dialog.hideAfterLaunch = c.before.hide;
        dialog.showWithStartMenu = c.before.startMenu;
        dialog.autostart = c.before.autostart;
        dialog.hotKeyModifiers = c.before.modifiers;
        dialog.hotKeyVk = c.before.key;
        // hotCorner and themeMode are combo indexes: corner 4 is "Bottom right" and theme 2 is
        // "Dark" in the lists checked below.
        dialog.hotCorner = c.before.corner;
        dialog.themeMode = c.before.theme;
        const INT_PTR answer = Run([&](HWND d) {
            EXPECT_EQ(WindowText(d), L"Settings");
            EXPECT_EQ(ItemText(d, IDC_SETTINGS_TOPMOST), L"Always on top");
            EXPECT_EQ(ItemText(d, IDC_SETTINGS_HOTKEY_CLEAR), L"Clear");
            EXPECT_EQ(ItemText(d, IDC_SETTINGS_OPEN_WINDOW), L"Opening the window");
            EXPECT_EQ(ListTexts(d, IDC_SETTINGS_CORNER),
                      (std::vector<std::wstring>{L"Off", L"Top left", L"Top right", L"Bottom left", L"Bottom right"}));
            EXPECT_EQ(ListTexts(d, IDC_SETTINGS_THEME),
                      (std::vector<std::wstring>{L"Use Windows setting", L"Light", L"Dark"}));
            EXPECT_EQ(Checked(d, IDC_SETTINGS_TOPMOST), c.before.onTop);
            EXPECT_EQ(Checked(d, IDC_SETTINGS_HIDE_AFTER_LAUNCH), c.before.hide);
            EXPECT_EQ(Checked(d, IDC_SETTINGS_WITH_START_MENU), c.before.startMenu);
            EXPECT_EQ(Checked(d, IDC_SETTINGS_AUTOSTART), c.before.autostart);
            EXPECT_EQ(HotKeyOf(d), c.shownHotKey);
            EXPECT_EQ(Selection(d, IDC_SETTINGS_CORNER), c.before.corner);
            EXPECT_EQ(Selection(d, IDC_SETTINGS_THEME), c.before.theme);

            CheckDlgButton(d, IDC_SETTINGS_TOPMOST, c.after.onTop ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(d, IDC_SETTINGS_HIDE_AFTER_LAUNCH, c.after.hide ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(d, IDC_SETTINGS_WITH_START_MENU, c.after.startMenu ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(d, IDC_SETTINGS_AUTOSTART, c.after.autostart ? BST_CHECKED : BST_UNCHECKED);
            SendDlgItemMessageW(d, IDC_SETTINGS_HOTKEY, HKM_SETHOTKEY, c.typedHotKey, 0);
            SendDlgItemMessageW(d, IDC_SETTINGS_CORNER, CB_SETCURSEL, WPARAM(c.after.corner), 0);
            SendDlgItemMessageW(d, IDC_SETTINGS_THEME, CB_SETCURSEL, WPARAM(c.after.theme), 0);
            // Ends the dialog as its default button would; control values are copied back into the
            // record only on this path.
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(answer, IDOK);
        // No other program holds these keys, so no warning is raised.
        EXPECT_TRUE(seams->boxes.empty());
        EXPECT_EQ(dialog.alwaysOnTop, c.after.onTop);
        EXPECT_EQ(dialog.hideAfterLaunch, c.after.hide);
        EXPECT_EQ(dialog.showWithStartMenu, c.after.startMenu);
        EXPECT_EQ(dialog.autostart, c.after.autostart);
        EXPECT_EQ(dialog.hotKeyModifiers, c.after.modifiers);
        EXPECT_EQ(dialog.hotKeyVk, c.after.key);
        EXPECT_EQ(dialog.hotCorner, c.after.corner);
        EXPECT_EQ(dialog.themeMode, c.after.theme);
    }
}

TEST_F(SettingsDialog, CancelLeavesTheRecordAsItWas) {
    dialog.hotKeyModifiers = MOD_CONTROL | MOD_ALT;
    dialog.hotKeyVk = 'L';
    dialog.hotCorner = 2;
    dialog.language = L"deutsch";
    const INT_PTR answer = Run([&](HWND d) {
        CheckDlgButton(d, IDC_SETTINGS_TOPMOST, BST_CHECKED);
        SendDlgItemMessageW(d, IDC_SETTINGS_HOTKEY, HKM_SETHOTKEY, 0, 0);
        SendDlgItemMessageW(d, IDC_SETTINGS_CORNER, CB_SETCURSEL, 4, 0);
        SendDlgItemMessageW(d, IDC_SETTINGS_THEME, CB_SETCURSEL, 2, 0);
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_FALSE(dialog.alwaysOnTop);
    EXPECT_EQ(dialog.hotKeyModifiers, MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(dialog.hotKeyVk, 'L');
    EXPECT_EQ(dialog.hotCorner, 2);
    // themeMode keeps the 0 of a fresh dialog even though "Dark" was selected before Cancel.
    EXPECT_EQ(dialog.themeMode, 0);
    // The language stays "deutsch" although no ".lang" file offers it; after OK the dialog would
    // store "" instead.
    EXPECT_EQ(dialog.language, L"deutsch");
}

TEST_F(SettingsDialog, ClearEmptiesTheHotKeyWithoutATrial) {
    dialog.hotKeyModifiers = MOD_CONTROL | MOD_ALT;
    dialog.hotKeyVk = 'L';
    const INT_PTR answer = Run([&](HWND d) {
        HWND clear = GetDlgItem(d, IDC_SETTINGS_HOTKEY_CLEAR);
        // Sent the way a clicked button notifies its dialog: the notification code in the high
        // word and the button's handle in lParam.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_HOTKEY_CLEAR, BN_CLICKED), LPARAM(clear));
        EXPECT_EQ(HotKeyOf(d), 0);
        // Focus returns to the emptied hot-key control, so a new key can be typed at once.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_SETTINGS_HOTKEY));
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dialog.hotKeyModifiers, 0);
    EXPECT_EQ(dialog.hotKeyVk, 0);
    // An empty hot key is not tried for registration, so no warning can appear.
    EXPECT_TRUE(seams->boxes.empty());
}

TEST_F(SettingsDialog, AKeyTypedAloneBecomesCtrlAltKey) {
    const INT_PTR answer = Run([&](HWND d) {
        HWND hotKey = GetDlgItem(d, IDC_SETTINGS_HOTKEY);
        SetFocus(hotKey);
        // lParam 0x00430001 holds repeat count 1 and scan code 0x43. The key-up value adds bit 30
        // (the key was down) and bit 31 (the key is being released).
        SendMessageW(hotKey, WM_KEYDOWN, VK_F9, 0x00430001);
        SendMessageW(hotKey, WM_KEYUP, VK_F9, 0xC0430001);
        // With no modifier held, the control adds Ctrl+Alt to the bare key, and OK stores that as
        // MOD_CONTROL | MOD_ALT.
        EXPECT_EQ(HotKeyOf(d), MAKEWORD(VK_F9, HOTKEYF_CONTROL | HOTKEYF_ALT));
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dialog.hotKeyModifiers, MOD_CONTROL | MOD_ALT);
    EXPECT_EQ(dialog.hotKeyVk, VK_F9);
}

TEST_F(SettingsDialog, AChangedKeyThatAnotherProgramHoldsKeepsTheDialogOpen) {
    // Another process holds Ctrl+Shift+F7 for the length of the test, so the dialog's trial
    // registration of that key fails.
    HotKeyHolder holder(MOD_CONTROL | MOD_SHIFT, VK_F7);
    ASSERT_TRUE(holder.holding);
    dialog.hotKeyModifiers = MOD_CONTROL | MOD_ALT;
    dialog.hotKeyVk = 'L';
    bool stayedOpen = false;
    const INT_PTR answer = Run([&](HWND d) {
        CheckDlgButton(d, IDC_SETTINGS_TOPMOST, BST_CHECKED);
        SendDlgItemMessageW(d, IDC_SETTINGS_CORNER, CB_SETCURSEL, 4, 0);
        SendDlgItemMessageW(d, IDC_SETTINGS_HOTKEY, HKM_SETHOTKEY, MAKEWORD(VK_F7, HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
        // This OK tries the changed key and fails: a warning is recorded, and the dialog stays
        // open with focus on the hot-key control.
        SendMessageW(d, WM_COMMAND, IDOK, 0);
        stayedOpen = IsWindowVisible(d);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_SETTINGS_HOTKEY));
        // The key check fails before any control is copied into the record, so the checkbox and
        // the corner set above are not stored yet.
        EXPECT_FALSE(dialog.alwaysOnTop) << "nothing else is read";
        EXPECT_EQ(dialog.hotCorner, 0);
        // A free key then goes through, and the trial leaves it free.
        SendDlgItemMessageW(d, IDC_SETTINGS_HOTKEY, HKM_SETHOTKEY, MAKEWORD(VK_F8, HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
        // Ctrl+Shift+F8 is free, so this OK closes the dialog and copies every control, including
        // those set before the failed try.
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(seams->boxes.size(), 1u);
    EXPECT_EQ(seams->boxes[0].text,
              L"Ctrl+Shift+" + KeyName(VK_F7, false) +
                  L" is already used by another program. Please choose a different shortcut.");
    EXPECT_EQ(seams->boxes[0].caption, L"Settings");
    // Only the warning icon flag is passed, so the box has just the default OK button.
    EXPECT_EQ(seams->boxes[0].flags, UINT(MB_ICONWARNING));
    EXPECT_EQ(dialog.hotKeyModifiers, MOD_CONTROL | MOD_SHIFT);
    EXPECT_EQ(dialog.hotKeyVk, VK_F8);
    EXPECT_TRUE(dialog.alwaysOnTop);
    EXPECT_EQ(dialog.hotCorner, 4);
    // Registering the same key for the owner succeeds only if the dialog removed its trial
    // registration.
    ASSERT_TRUE(RegisterHotKey(owner, 1, MOD_CONTROL | MOD_SHIFT, VK_F8)) << "the trial key was given back";
    UnregisterHotKey(owner, 1);
}

// Only a changed key is tried: the current one passes although another program holds it; a
// stored key with the Windows key loses it, which is a change and is tried.
TEST_F(SettingsDialog, OnlyAChangedKeyIsTried) {
    // In the first case another process holds exactly the stored Ctrl+Alt+K, but the key is
    // unchanged, so it is not tried. In the second case the stored key is Ctrl+Win+J, which the
    // control can only show as Ctrl+J. That key is held elsewhere, so OK tries it and warns.
    struct Case {
        int modifiers;
        int key;
        UINT heldModifiers;
        WORD shown;
        size_t boxes;
    } cases[] = {
        {MOD_CONTROL | MOD_ALT, 'K', MOD_CONTROL | MOD_ALT, MAKEWORD('K', HOTKEYF_CONTROL | HOTKEYF_ALT), 0},
        {MOD_CONTROL | MOD_WIN, 'J', MOD_CONTROL, MAKEWORD('J', HOTKEYF_CONTROL), 1},
    };
    for (const Case& c : cases) {
        // The seam record lives for the whole test, so each case must clear it to count only its
        // own boxes.
        seams->boxes.clear();
        // The holder is released at the end of each iteration, so the run after the loop meets no
        // held key.
        HotKeyHolder holder(c.heldModifiers, UINT(c.key));
        ASSERT_TRUE(holder.holding);
        dialog.hotKeyModifiers = c.modifiers;
        dialog.hotKeyVk = c.key;
        const INT_PTR answer = Run([&](HWND d) {
            EXPECT_EQ(HotKeyOf(d), c.shown);
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(seams->boxes.size(), c.boxes) << c.key;
        // After the warning, drive returns with the dialog still open; leftOpen reports that, and
        // the run answers IDCANCEL.
        EXPECT_EQ(answer, c.boxes ? IDCANCEL : IDOK) << c.key;
        EXPECT_EQ(driver.leftOpen, c.boxes != 0) << c.key;
    }
    // Without a holder the Windows key is dropped on OK.
    dialog.hotKeyModifiers = MOD_CONTROL | MOD_WIN;
    // Ctrl+Win+J again, now with Ctrl+J free: the trial passes and only the Windows key is lost.
    dialog.hotKeyVk = 'J';
    EXPECT_EQ(Run([&](HWND d) { SendMessageW(d, WM_COMMAND, IDOK, 0); }), IDOK);
    EXPECT_EQ(dialog.hotKeyModifiers, MOD_CONTROL);
    EXPECT_EQ(dialog.hotKeyVk, 'J');
}

TEST_F(SettingsDialog, LanguagesComeFromTheLangFiles) {
    // Deutsch.lang names itself. Klingon.lang has no LANG_NAME line, so it shows its file name
    // without ".lang". notes.txt is not listed at all.
    WriteLang(L"Deutsch.lang", "[GENERAL]\r\nLANG_NAME = Deutsch\r\n");
    WriteLang(L"Klingon.lang", "[TEXT]\r\nTEXT_OK=Qapla'\r\n");
    WriteLang(L"notes.txt", "LANG_NAME = Not a language\r\n");
    // The current language is matched regardless of case ("DEUTSCH" selects Deutsch) and stored as
    // the lower-case file name. A name with no file, such as "gone", opens on the Windows
    // language, and OK then stores "".
    struct Case {
        const wchar_t* current;
        const wchar_t* selectedText;   // shown selected when the dialog opens
        const wchar_t* choose;         // entry chosen before OK (null: keep)
        const wchar_t* stored;
    } cases[] = {
        {L"DEUTSCH", L"Deutsch", nullptr, L"deutsch"},
        {L"", L"Use Windows language", L"Deutsch", L"deutsch"},
        {L"deutsch", L"Deutsch", L"Klingon", L"klingon"},
        {L"klingon", L"Klingon", L"Use Windows language", L""},
        {L"gone", L"Use Windows language", nullptr, L""},
    };
    for (const Case& c : cases) {
        dialog.language = c.current;
        Run([&](HWND d) {
            std::vector<std::wstring> texts = ListTexts(d, IDC_SETTINGS_LANGUAGE);
            ASSERT_EQ(texts.size(), 3u);
            EXPECT_EQ(texts[0], L"Use Windows language");
            // languageNames holds the file names behind entries 1 and up, in list order. It is
            // sorted here because the folder's order is not fixed.
            std::vector<std::wstring> names = dialog.languageNames;
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch", L"Klingon"}));
            // Each entry shows the display name of its file.
            for (size_t i = 0; i < dialog.languageNames.size(); ++i)
                EXPECT_EQ(texts[i + 1], dialog.languageNames[i] == L"Deutsch" ? L"Deutsch" : L"Klingon");
            // Entry 0 is the Windows language, so the selection index maps straight into texts.
            EXPECT_EQ(texts[size_t(Selection(d, IDC_SETTINGS_LANGUAGE))], c.selectedText) << c.current;
            // The wanted entry is found by its text, because its index depends on folder order.
            if (c.choose)
                for (size_t i = 0; i < texts.size(); ++i)
                    if (texts[i] == c.choose) SendDlgItemMessageW(d, IDC_SETTINGS_LANGUAGE, CB_SETCURSEL, i, 0);
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(dialog.language, c.stored) << c.current;
    }
}

TEST_F(SettingsDialog, EveryLanguageOfferedComesBackAfterSaving) {
    // The saved choice holds 63 characters: a longer name (or none before ".lang") would be
    // saved and then read back as the Windows language.
    const std::wstring longest(63, L'L'), tooLong(64, L'T');
    // The 63-character name is offered as "Longest", while the 64-character name and the nameless
    // ".lang" are left out.
    WriteLang((longest + L".lang").c_str(), "LANG_NAME = Longest\r\n");
    WriteLang((tooLong + L".lang").c_str(), "LANG_NAME = Too long\r\n");
    WriteLang(L".lang", "LANG_NAME = Nameless\r\n");
    WriteLang(L"Deutsch.lang", "LANG_NAME = Deutsch\r\n");
    dialog.language.clear();
    std::vector<std::wstring> offered;
    Run([&](HWND d) {
        offered = ListTexts(d, IDC_SETTINGS_LANGUAGE);
        // Even after Cancel, languageNames stays filled as the dialog found it when opening, which
        // the checks below rely on.
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"Deutsch", L"Longest", L"Use Windows language"}));
    std::vector<std::wstring> names = dialog.languageNames;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Deutsch", longest}));

    // Each entry chosen, saved, and read back as the next start does: the dialog opens on it.
    for (const std::wstring& text : offered) {
        // Each offered entry, the Windows one included, is chosen and stored with SaveSettings. It
        // is then read back with LoadSettings into a fresh record, and the dialog is reopened on
        // the value read.
        SCOPED_TRACE(text);
        dialog.language.clear();
        Run([&](HWND d) {
            const std::vector<std::wstring> texts = ListTexts(d, IDC_SETTINGS_LANGUAGE);
            const auto at = std::find(texts.begin(), texts.end(), text);
            ASSERT_NE(at, texts.end());
            SendDlgItemMessageW(d, IDC_SETTINGS_LANGUAGE, CB_SETCURSEL, WPARAM(at - texts.begin()), 0);
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        // A fresh registry key per entry, so LoadSettings cannot pick up a value left by an
        // earlier entry.
        TestRegistryKey key;
        LauncherSettings saved, back;
        saved.language = dialog.language;
        ASSERT_TRUE(SaveSettings(key, saved));
        LoadSettings(key, back);
        EXPECT_EQ(back.language, saved.language);
        dialog.language = back.language;
        Run([&](HWND d) {
            const std::vector<std::wstring> texts = ListTexts(d, IDC_SETTINGS_LANGUAGE);
            // The reopened dialog must select the same text, which shows the stored name still
            // leads back to its file.
            EXPECT_EQ(texts[size_t(Selection(d, IDC_SETTINGS_LANGUAGE))], text);
            SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
        });
    }
}

TEST_F(SettingsDialog, WithoutLangFilesOnlyTheWindowsLanguageIsOffered) {
    dialog.language = L"deutsch";
    Run([&](HWND d) {
        EXPECT_EQ(ListTexts(d, IDC_SETTINGS_LANGUAGE), std::vector<std::wstring>{L"Use Windows language"});
        EXPECT_EQ(Selection(d, IDC_SETTINGS_LANGUAGE), 0);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_TRUE(dialog.languageNames.empty());
    // Without any ".lang" file the unmatched "deutsch" is replaced by "" on OK, whereas Cancel
    // would have kept it.
    EXPECT_EQ(dialog.language, L"");
}
