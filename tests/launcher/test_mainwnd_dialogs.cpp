// The main window's dialogs: the settings saved byte for byte and applied, Cancel, the Run
// value only on a changed choice, a language and a theme change made from the title-bar menu
// (applied after the skin's command has returned), one dialog at a time, and the item options
// committed as a change of the item.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "common/lang.h"
#include "dialog_test_util.h"
#include "launcher/autostart.h"
#include "launcher/mainwnd.h"
#include "launcher/settingsdlg.h"
#include "launcher/system.h"
#include "launcher_test_util.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Tests the main window's settings, about and item-options dialogs with ModalDriver, which runs an
// opening call and then a callback given the dialog's handle from inside the modal loop. Each test
// starts with English text, the built skin archive and a small German language file in a temporary
// folder, plus two registry keys: the settings key and a separate key given to the window as
// runKey. DialogMainWnd makes the title-bar menu open the settings at once and records the theme
// and menu tooltip when that returns, so tests can tell what was applied during the skin's command
// from what came after. Stored values are checked as raw type and bytes, built with Dword and Sz.
bool FakeVersion(DWORD& major, DWORD& minor, DWORD& build) {
    major = 10;
    minor = 0;
    build = 19045;
    return true;
}
// Used for both the animation and the high-contrast query.
bool No() { return false; }

// The tips the notification icon was given by NIM_MODIFY.
std::vector<std::wstring> tips;
// Replaces the tray icon's notify call. It records only NIM_MODIFY calls that carry a tip and
// always reports success, so no real icon is touched.
BOOL WINAPI RecordNotify(DWORD message, NOTIFYICONDATAW* data) {
    if (message == NIM_MODIFY && (data->uFlags & NIF_TIP)) tips.push_back(data->szTip);
    return TRUE;
}

// A main window whose title-bar menu opens the settings at once, as its command 17 does, and
// which notes what the window looked like when that returned.
class DialogMainWnd : public QuietMainWnd {
public:
    DialogMainWnd(const std::wstring& folder, LauncherRegistry& key, LauncherRegistry& run)
        : QuietMainWnd(folder, key) {
        // Autostart reads and writes go to this key instead of the settings key.
        runKey = &run;
    }
    // ShowSettings is modal; the two fields are taken after it returns, while the skin's command
    // that called this method is still running.
    void ShowTitleBarMenu() override {
        ShowSettings();
        darkOnReturn = dark;
        menuTipOnReturn = MenuTooltip();
    }
    std::wstring MenuTooltip() {
        AControlBase* menu = skin.GetControl(L"CMD_MENU");
        return menu ? menu->tooltip.ToStd() : L"<none>";
    }
    bool darkOnReturn = false;
    std::wstring menuTipOnReturn;
};

class MainWindowDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterXSkinMessages();
        // Read once into the static; it is loaded again in every SetUp, because a test that
        // switches to German leaves that language loaded.
        english = ReadUnixFile(TOVIK_LAUNCHER_ENGLISH);
        ASSERT_FALSE(english.empty());
        OleInitialize(nullptr);
        GetLauncherSystem().getVersion = FakeVersion;
        GetLauncherSystem().animationsOn = No;
        GetLauncherSystem().highContrastOn = No;
    }
    void SetUp() override {
        ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
        Fakes().systemDark = false;
        UseFakes();
        // The seams are recorded for the test and put back by RestoreSeams in TearDown.
        seams = &RecordSeams();
        const std::string zip = ReadUnixFile(TOVIK_LAUNCHER_SKIN_ZIP);
        ASSERT_FALSE(zip.empty());
        ASSERT_TRUE(dir.WriteBytes(L"skin.zip", zip.data(), zip.size()));
        CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr);
        // "Deutsch" is the name the language box lists; the file name without its extension,
        // "deutsch", is what the Language value stores.
        const std::string german =
            "[GENERAL]\r\nLANG_NAME = Deutsch\r\n[TEXT]\r\nTEXT_SETTINGS_TITLE = Einstellungen\r\n"
            "TEXT_EXIT = Beenden\r\n[SKIN]\r\nTITLEBAR_MENU = Men\xC3\xBC\r\n";
        ASSERT_TRUE(dir.WriteBytes(L"langs\\deutsch.lang", german.data(), german.size()));
    }
    void TearDown() override {
        RestoreSeams();
        UseSystem();
        // Fonts are freed and English reloaded so the next test starts in English whatever this
        // one chose.
        XLangManager::Instance().FreeFonts();
        XLangManager::Instance().Load(nullptr, 0, english.data(), english.size());
    }
    // The settings dialog opened by ShowSettings, driven from inside.
    void Settings(DialogMainWnd& main, const std::function<void(HWND)>& drive) {
        // A fresh driver for each dialog. After OK or Cancel the dialog must have been driven and
        // closed, and the pump runs the work the window posted after it closed.
        driver = ModalDriver{};
        driver.Run([&] { main.ShowSettings(); }, drive);
        EXPECT_TRUE(driver.driven);
        EXPECT_FALSE(driver.leftOpen);
        PumpMessagesUntilIdle();
    }
    static std::vector<uint8_t> Dword(DWORD value) {
        // Little-endian registry layout: Dword(4) gives 4, 0, 0, 0.
        return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    }
    static std::vector<uint8_t> Sz(const std::wstring& text) {
        // UTF-16 little-endian bytes with the terminating zero, as a REG_SZ holds them: L"ab"
        // gives 'a', 0, 'b', 0, 0, 0.
        std::vector<uint8_t> bytes;
        for (wchar_t c : text + L'\0') {
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        return bytes;
    }
    void ExpectValue(LauncherRegistry& where, const wchar_t* name, DWORD type, const std::vector<uint8_t>& bytes) {
        DWORD gotType = 0;
        std::vector<uint8_t> got;
        // Type and bytes are compared exactly; the name's length is printed to identify the value
        // on failure.
        ASSERT_TRUE(static_cast<TestRegistryKey&>(where).Raw(name, gotType, got)) << std::wstring(name).size();
        EXPECT_EQ(gotType, type);
        EXPECT_EQ(got, bytes);
    }
    static int Choose(HWND d, int id, const wchar_t* text) {
        // WPARAM -1 searches the whole list. When the text is absent the result is CB_ERR, and
        // CB_SETCURSEL with that clears the selection.
        const LRESULT at = SendDlgItemMessageW(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
        SendDlgItemMessageW(d, id, CB_SETCURSEL, WPARAM(at), 0);
        return int(at);
    }

    static std::string english;
    TestTempDir dir;
    TestRegistryKey key;
    TestRegistryKey run;
    SeamRecord* seams = nullptr;
    ModalDriver driver;
};
// Storage for the English text shared by all tests of the fixture.
std::string MainWindowDialogs::english;

BYTE LayeredAlpha(HWND window) {
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF colour = 0;
    // The call's result is not checked, so a window with no layered attributes reads as alpha 0.
    GetLayeredWindowAttributes(window, &colour, &alpha, &flags);
    return alpha;
}

}  // namespace

TEST_F(MainWindowDialogs, OkSavesEveryControlByteForByteAndAppliesIt) {
    DialogMainWnd main(dir.Folder(), key, run);
    ASSERT_TRUE(main.Create(false));
    PumpMessagesUntilIdle();
    ASSERT_TRUE(key.ValueNames().empty());
    Settings(main, [&](HWND d) {
        // The dialog is owned by the main window, and dialogOpen stays set for as long as it is
        // open.
        EXPECT_EQ(GetWindow(d, GW_OWNER), main.window);
        EXPECT_TRUE(main.dialogOpen);
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_AUTOSTART), BST_UNCHECKED);
        CheckDlgButton(d, IDC_SETTINGS_TOPMOST, BST_CHECKED);
        CheckDlgButton(d, IDC_SETTINGS_HIDE_AFTER_LAUNCH, BST_CHECKED);
        CheckDlgButton(d, IDC_SETTINGS_AUTOSTART, BST_CHECKED);
        SendDlgItemMessageW(d, IDC_SETTINGS_HOTKEY, HKM_SETHOTKEY, MAKEWORD(VK_F6, HOTKEYF_CONTROL | HOTKEYF_SHIFT), 0);
        Choose(d, IDC_SETTINGS_CORNER, L"Bottom right");
        Choose(d, IDC_SETTINGS_THEME, L"Dark");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_FALSE(main.dialogOpen);
    EXPECT_EQ(key.ValueNames(), (std::vector<std::wstring>{L"AlwaysOnTop", L"HideAfterLaunch", L"HotCorner", L"HotKey",
                                                           L"ShowWithStartMenu", L"ThemeMode", L"TrayNoticeShown"}));
    ExpectValue(key, L"AlwaysOnTop", REG_DWORD, Dword(1));
    ExpectValue(key, L"HideAfterLaunch", REG_DWORD, Dword(1));
    ExpectValue(key, L"ShowWithStartMenu", REG_DWORD, Dword(0));
    ExpectValue(key, L"TrayNoticeShown", REG_DWORD, Dword(0));
    ExpectValue(key, L"HotKey", REG_DWORD, Dword((MOD_CONTROL | MOD_SHIFT) << 16 | VK_F6));
    // "Bottom right" is stored as 4 and "Dark" as 2.
    ExpectValue(key, L"HotCorner", REG_DWORD, Dword(4));
    ExpectValue(key, L"ThemeMode", REG_DWORD, Dword(2));
    // Checking the box writes this program's autostart command for its own module path.
    ExpectValue(run, LAUNCHER_RUN_VALUE, REG_SZ, Sz(GetAutostartCommand(GetModulePath())));
    // Applied: on top, the new hot key held by the window, the dark skin.
    EXPECT_TRUE(GetWindowLongPtrW(main.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Registering the same combination fails because the main window now holds it.
    EXPECT_FALSE(RegisterHotKey(nullptr, 5, MOD_CONTROL | MOD_SHIFT, VK_F6));
    EXPECT_TRUE(main.dark);
    EXPECT_EQ(LayeredAlpha(main.window), LAUNCHER_ALPHA_DARK);
    EXPECT_TRUE(main.messages.empty());

    // Back: the Windows language, no autostart, light: "Language" and the Run value go.
    Settings(main, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_AUTOSTART), BST_CHECKED);
        CheckDlgButton(d, IDC_SETTINGS_AUTOSTART, BST_UNCHECKED);
        Choose(d, IDC_SETTINGS_LANGUAGE, L"Deutsch");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    // The stored language is the file's base name, not the name shown in the box.
    ExpectValue(key, L"Language", REG_SZ, Sz(L"deutsch"));
    // Unchecking the box deletes the Run value.
    EXPECT_FALSE(run.Exists(LAUNCHER_RUN_VALUE));
    Settings(main, [&](HWND d) {
        Choose(d, IDC_SETTINGS_LANGUAGE, L"Use Windows language");
        Choose(d, IDC_SETTINGS_THEME, L"Light");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    // "Use Windows language" deletes the Language value instead of storing an empty one.
    EXPECT_FALSE(key.Exists(L"Language"));
    ExpectValue(key, L"ThemeMode", REG_DWORD, Dword(1));
    EXPECT_FALSE(main.dark);
    EXPECT_EQ(LayeredAlpha(main.window), LAUNCHER_ALPHA_LIGHT);
    EXPECT_TRUE(main.messages.empty());
}

TEST_F(MainWindowDialogs, CancelChangesNothing) {
    // A Run value equal to this program's command makes the box start checked.
    run.PutString(LAUNCHER_RUN_VALUE, GetAutostartCommand(GetModulePath()));
    DialogMainWnd main(dir.Folder(), key, run);
    ASSERT_TRUE(main.Create(false));
    PumpMessagesUntilIdle();
    const LauncherSettings before = main.settings;
    Settings(main, [&](HWND d) {
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_AUTOSTART), BST_CHECKED);
        CheckDlgButton(d, IDC_SETTINGS_TOPMOST, BST_CHECKED);
        CheckDlgButton(d, IDC_SETTINGS_AUTOSTART, BST_UNCHECKED);
        Choose(d, IDC_SETTINGS_THEME, L"Dark");
        Choose(d, IDC_SETTINGS_LANGUAGE, L"Deutsch");
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    // Cancel after changing every kind of control writes no setting, keeps the Run value and
    // applies nothing: no topmost style, still light and still English.
    EXPECT_TRUE(key.ValueNames().empty());
    EXPECT_EQ(run.ValueNames(), std::vector<std::wstring>{LAUNCHER_RUN_VALUE});
    EXPECT_FALSE(main.settings.alwaysOnTop);
    EXPECT_EQ(main.settings.themeMode, before.themeMode);
    EXPECT_FALSE(main.dark);
    EXPECT_FALSE(GetWindowLongPtrW(main.window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(main.MenuTooltip(), L"Menu");
}

// Another program's Run value reads as autostart off; leaving the box so keeps that value.
TEST_F(MainWindowDialogs, TheRunValueIsTouchedOnlyWhenTheChoiceChanged) {
    run.PutString(LAUNCHER_RUN_VALUE, L"\"C:\\other\\other.exe\"");
    DialogMainWnd main(dir.Folder(), key, run);
    ASSERT_TRUE(main.Create(false));
    Settings(main, [&](HWND d) {
        // The box starts unchecked because the value is not this program's command; OK with the
        // box untouched leaves the value's bytes unchanged.
        EXPECT_EQ(IsDlgButtonChecked(d, IDC_SETTINGS_AUTOSTART), BST_UNCHECKED);
        CheckDlgButton(d, IDC_SETTINGS_TOPMOST, BST_CHECKED);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    ExpectValue(run, LAUNCHER_RUN_VALUE, REG_SZ, Sz(L"\"C:\\other\\other.exe\""));
    ExpectValue(key, L"AlwaysOnTop", REG_DWORD, Dword(1));
}

// From the title-bar menu the dialog runs inside the skin's command; the new language and
// theme are applied once that has returned, and the skin and its texts are the new ones.
TEST_F(MainWindowDialogs, LanguageAndThemeChangesFromTheTitleBarMenuReloadAfterTheCommand) {
    // Each case makes a language change, a theme change or both; "Use Windows setting" stays light
    // because the fake system theme is light.
    struct Case {
        const wchar_t* language;
        const wchar_t* theme;
        std::wstring tooltip;
        bool dark;
    } cases[] = {
        {L"Deutsch", L"Use Windows setting", L"Men\x00FC", false},
        {L"Use Windows language", L"Dark", L"Menu", true},
        {L"Deutsch", L"Dark", L"Men\x00FC", true},
    };
    for (const Case& c : cases) {
        DialogMainWnd main(dir.Folder(), key, run);
        // Replaced before Create, so every tip the icon gets from then on is recorded.
        main.trayIcon.notify = RecordNotify;
        tips.clear();
        ASSERT_TRUE(main.Create(false));
        PumpMessagesUntilIdle();
        AControlBase* menu = main.skin.GetControl(L"CMD_MENU");
        ASSERT_NE(menu, nullptr);
        // The centre of the menu button's rectangle, packed as a mouse position.
        const LPARAM at = MAKELPARAM((menu->rect.left + menu->rect.right) / 2, (menu->rect.top + menu->rect.bottom) / 2);
        driver = ModalDriver{};
        // The move, press and release are posted so the click goes through the skin's own mouse
        // handling; the dialog opens inside this pump.
        const auto clickMenu = [&] {
            PostMessageW(main.window, WM_MOUSEMOVE, 0, at);
            PostMessageW(main.window, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW(main.window, WM_LBUTTONUP, 0, at);
            PumpMessagesUntilIdle();
        };
        driver.Run(clickMenu,
            [&](HWND d) {
                Choose(d, IDC_SETTINGS_LANGUAGE, c.language);
                Choose(d, IDC_SETTINGS_THEME, c.theme);
                SendMessageW(d, WM_COMMAND, IDOK, 0);
            });
        ASSERT_TRUE(driver.driven) << "the menu button's command reached the window";
        PumpMessagesUntilIdle();
        // Nothing was reloaded while the command ran.
        EXPECT_FALSE(main.darkOnReturn);
        EXPECT_EQ(main.menuTipOnReturn, L"Menu");
        ASSERT_NE(main.window, nullptr);
        EXPECT_EQ(main.dark, c.dark);
        EXPECT_EQ(LayeredAlpha(main.window), c.dark ? LAUNCHER_ALPHA_DARK : LAUNCHER_ALPHA_LIGHT);
        EXPECT_EQ(main.MenuTooltip(), c.tooltip);
        // A tooltip other than "Menu" means the case chose German.
        const bool german = c.tooltip != L"Menu";
        EXPECT_STREQ(XLangManager::Instance().GetText(L"TEXT_EXIT", L"TEXT"), german ? L"Beenden" : L"Exit");
        // The window title stays the same in both languages.
        EXPECT_EQ(WindowText(main.window), L"Tovikdock");
        // A new language gives the notification icon its tip again.
        EXPECT_EQ(tips, german ? std::vector<std::wstring>{L"Tovikdock"} : std::vector<std::wstring>{});
        EXPECT_NE(main.list, nullptr);
        EXPECT_NE(main.tabBar, nullptr);
        EXPECT_TRUE(main.messages.empty());
        // The reloaded skin still takes its commands.
        driver = ModalDriver{};
        // A second click on the reloaded skin opens the settings again, titled in the chosen
        // language.
        driver.Run(clickMenu, [&](HWND d) {
                       EXPECT_EQ(WindowText(d), german ? L"Einstellungen" : L"Settings");
                       SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
                   });
        EXPECT_TRUE(driver.driven);
        // The stored language and theme are removed and English reloaded, so each case starts from
        // the same state.
        key.Delete(L"Language");
        key.Delete(L"ThemeMode");
        XLangManager::Instance().FreeFonts();
        XLangManager::Instance().Load(nullptr, 0, english.data(), english.size());
    }
}

TEST_F(MainWindowDialogs, OneSettingsOrAboutDialogAtATime) {
    DialogMainWnd main(dir.Folder(), key, run);
    ASSERT_TRUE(main.Create(false));
    int dialogs = 0;
    // Both orders are tried: the about dialog first, then the settings dialog first.
    for (bool aboutFirst : {true, false}) {
        driver = ModalDriver{};
        driver.Run([&] { aboutFirst ? main.ShowAbout() : main.ShowSettings(); },
                   [&](HWND d) {
                       EXPECT_TRUE(main.dialogOpen);
                       // Both show calls are made while a dialog is open; the count below must
                       // still find only one dialog.
                       main.ShowAbout();
                       main.ShowSettings();
                       dialogs = 0;
                       // Counts the visible windows of the standard dialog class "#32770" on this
                       // thread.
                       EnumThreadWindows(
                           GetCurrentThreadId(),
                           [](HWND w, LPARAM count) {
                               wchar_t name[16] = {};
                               GetClassNameW(w, name, 16);
                               if (wcscmp(name, L"#32770") == 0 && IsWindowVisible(w)) ++*reinterpret_cast<int*>(count);
                               return TRUE;
                           },
                           LPARAM(&dialogs));
                       EXPECT_EQ(WindowText(d), aboutFirst ? L"About Tovikdock" : L"Settings");
                       SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
                   });
        EXPECT_TRUE(driver.driven);
        EXPECT_EQ(dialogs, 1);
        EXPECT_FALSE(main.dialogOpen);
    }
}

// The item-options dialog of the item menu: the name is stored only when it was changed, so
// an unnamed item stays unnamed; arguments and start folder always, trimmed.
TEST_F(MainWindowDialogs, ItemOptionsKeepAnUnnamedItemUnnamed) {
    key.PutMulti(L"GroupNames", {L"General"});
    // Item fields are separated by \x1F, in the order path, name, arguments and start folder; this
    // item has no name.
    key.PutMulti(L"Group0", {L"C:\\tools\\tool.exe\x1F\x1F-a\x1F"});
    DialogMainWnd main(dir.Folder(), key, run);
    ASSERT_TRUE(main.Create(false));
    PumpMessagesUntilIdle();
    struct Case {
        const wchar_t* typedName;   // null: left as shown
        const wchar_t* arguments;
        const wchar_t* folder;
        std::wstring stored;
    } cases[] = {
        {nullptr, L"  -b ", L" C:\\work ", L"C:\\tools\\tool.exe\x1F\x1F-b\x1F" L"C:\\work"},
        {L"  Tool two ", L"", L"", L"C:\\tools\\tool.exe\x1FTool two\x1F\x1F"},
    };
    for (const Case& c : cases) {
        std::wstring shown;
        driver = ModalDriver{};
        driver.Run([&] { main.ShowItemOptions(0); },
                   [&](HWND d) {
                       shown = ItemText(d, IDC_ITEM_NAME);
                       if (c.typedName) SetDlgItemTextW(d, IDC_ITEM_NAME, c.typedName);
                       SetDlgItemTextW(d, IDC_ITEM_ARGS, c.arguments);
                       SetDlgItemTextW(d, IDC_ITEM_FOLDER, c.folder);
                       SendMessageW(d, WM_COMMAND, IDOK, 0);
                   });
        EXPECT_TRUE(driver.driven);
        // The dialog shows a name even for an unnamed item, yet that name is not stored while it
        // is unchanged.
        EXPECT_FALSE(shown.empty());
        std::vector<std::wstring> stored;
        ASSERT_TRUE(ReadMultiString(key, L"Group0", stored));
        EXPECT_EQ(stored, std::vector<std::wstring>{c.stored});
    }
    // Cancel stores nothing.
    const size_t undo = main.state.undo.size();
    driver = ModalDriver{};
    driver.Run([&] { main.ShowItemOptions(0); }, [&](HWND d) {
        SetDlgItemTextW(d, IDC_ITEM_NAME, L"other");
        SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    // Cancel adds no undo entry and keeps the name stored by the second case.
    EXPECT_EQ(main.state.undo.size(), undo);
    EXPECT_EQ(main.state.groups[0].items[0].name, L"Tool two");
}
