// The about and item-options dialogs, run modally on this thread and driven from inside their
// loop; the templates' geometry in dialog units; the dark theming of the launcher's dialogs
// through the dark-mode module's recording fakes.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/lang.h"
#include "dialog_test_util.h"
#include "launcher/dialogs.h"
#include "launcher/settingsdlg.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"

namespace {

// The suite setup loads the English strings once, before any dialog exists. The templates' texts
// come from them, and a failed load stops the suite. The setup also registers the link and hotkey
// control classes the templates use.
class LauncherDialogs : public testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string english = ReadUnixFile(TOVIK_LAUNCHER_ENGLISH);
        ASSERT_FALSE(english.empty());
        ASSERT_TRUE(XLangManager::Instance().Load(nullptr, 0, english.data(), english.size()));
        InitCommonControls();
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LINK_CLASS | ICC_HOTKEY_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        OleInitialize(nullptr);
    }
    // Each test starts on recording seams, which supply the DPI and record web pages, message
    // boxes and folder-picker calls.
    void SetUp() override { seams = &RecordSeams(); }
    // Puts back the seams and the dark-mode calls, so one test's fakes never reach the next test.
    void TearDown() override {
        RestoreSeams();
        UseSystem();
    }
    // Runs the dialog object over the template, owned by the test window.
    INT_PTR Run(LauncherDialog& dialog, int resource, const std::function<void(HWND)>& drive) {
        // -2 is neither IDOK, IDCANCEL nor -1, so a dialog that never returned shows up plainly.
        INT_PTR answer = -2;
        // A fresh driver per run, so driven and leftOpen describe only this dialog.
        driver = ModalDriver{};
        driver.Run([&] { answer = dialog.Run(GetModuleHandleW(nullptr), resource, owner); }, drive);
        // The drive function must have run inside the loop; otherwise none of its checks ever ran.
        EXPECT_TRUE(driver.driven);
        return answer;
    }

    TestWindow owner{400, 300, true};
    SeamRecord* seams = nullptr;
    ModalDriver driver;
};

// The size of an icon's colour bitmap.
SIZE IconSize(HICON icon) {
    // GetIconInfo hands out bitmaps that the caller must delete, which the function does before
    // returning.
    ICONINFO info{};
    SIZE size{};
    if (!GetIconInfo(icon, &info)) return size;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    // A monochrome icon has no colour bitmap, and its mask stacks two images, so the height is
    // halved.
    size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

// One object of each dialog; For gives the one of a template.
struct AnyDialog {
    // Any template other than the about and item-options ones gets the settings dialog. The
    // options dialog is given a name before it opens.
    LauncherDialog& For(int resource) {
        options.name = L"x";
        if (resource == LAUNCHER_DIALOG_ABOUT) return about;
        if (resource == LAUNCHER_DIALOG_ITEM_OPTIONS) return options;
        return settings;
    }
    CAboutDlg about;
    CItemOptionsDlg options;
    CSettingsDlg settings;
};

// Maps both corners of the screen rectangle into the dialog's client coordinates, so rectangles
// compare with the template's dialog units.
RECT ControlRect(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// The icon edge scales with the DPI from 48 pixels at 96: 144 DPI gives 48 × 1.5 = 72, and 120 DPI
// gives 48 × 1.25 = 60.
TEST_F(LauncherDialogs, AboutShowsTitleVersionTextsAndTheIconAtTheDialogsDpi) {
    struct Case {
        UINT dpi;
        int edge;
    } cases[] = {{96, 48}, {144, 72}, {120, 60}};
    for (const Case& c : cases) {
        // The DPI the dialog will see comes from the recording seam.
        seams->dpi = c.dpi;
        CAboutDlg about;
        HFONT titleFont = nullptr;
        HICON icon = nullptr;
        const INT_PTR answer = Run(about, LAUNCHER_DIALOG_ABOUT, [&](HWND dialog) {
            EXPECT_EQ(WindowText(dialog), L"About Tovikdock");
            EXPECT_EQ(ItemText(dialog, IDC_ABOUT_NAME), L"Tovikdock");
            EXPECT_EQ(ItemText(dialog, IDC_ABOUT_VERSION), L"Version 1.0.0.0 (x64)");
            EXPECT_EQ(ItemText(dialog, IDC_ABOUT_DESCRIPTION), L"Quickly open the files and programs you use often.");
            EXPECT_EQ(ItemText(dialog, IDC_ABOUT_RIGHTS), LAUNCHER_RIGHTS_NOTICE);
            EXPECT_EQ(ItemText(dialog, IDOK), L"OK");
            // The whole address is the one link.
            LITEM link{};
            link.mask = LIF_ITEMINDEX | LIF_URL;
            link.iLink = 0;
            // Index 0 exists and index 1 does not, so the link control holds exactly one link.
            EXPECT_TRUE(SendDlgItemMessageW(dialog, IDC_ABOUT_LINK, LM_GETITEM, 0, LPARAM(&link)));
            link.iLink = 1;
            EXPECT_FALSE(SendDlgItemMessageW(dialog, IDC_ABOUT_LINK, LM_GETITEM, 0, LPARAM(&link)));

            icon = reinterpret_cast<HICON>(SendDlgItemMessageW(dialog, IDC_ABOUT_ICON, STM_GETICON, 0, 0));
            ASSERT_NE(icon, nullptr);
            // The static shows the very icon the dialog object holds, which is why that handle
            // must be cleared when the window closes.
            EXPECT_EQ(icon, about.icon);
            const SIZE size = IconSize(icon);
            EXPECT_EQ(size.cx, c.edge) << c.dpi;
            EXPECT_EQ(size.cy, c.edge) << c.dpi;
            RECT client{};
            GetClientRect(GetDlgItem(dialog, IDC_ABOUT_ICON), &client);
            // The static's client area is resized to the icon's pixel edge, so the template's own
            // size for it does not apply.
            EXPECT_EQ(client.right, c.edge) << c.dpi;
            EXPECT_EQ(client.bottom, c.edge) << c.dpi;

            // The title font: the dialog's font 1.5 times as high, bold.
            LOGFONTW dialogFont{}, nameFont{};
            GetObjectW(HFONT(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof(dialogFont), &dialogFont);
            titleFont = HFONT(SendDlgItemMessageW(dialog, IDC_ABOUT_NAME, WM_GETFONT, 0, 0));
            EXPECT_EQ(titleFont, about.titleFont);
            GetObjectW(titleFont, sizeof(nameFont), &nameFont);
            // For example, a dialog font height of 16 gives a title height of MulDiv(16, 3, 2) =
            // 24.
            EXPECT_EQ(nameFont.lfHeight, MulDiv(dialogFont.lfHeight, 3, 2));
            EXPECT_EQ(nameFont.lfWeight, FW_BOLD);
            EXPECT_EQ(std::wstring(nameFont.lfFaceName), std::wstring(dialogFont.lfFaceName));
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(answer, IDOK);
        EXPECT_FALSE(driver.leftOpen);
        // Both are released with the window.
        EXPECT_EQ(about.titleFont, nullptr);
        EXPECT_EQ(about.icon, nullptr);
        EXPECT_EQ(GetObjectType(titleFont), 0u);
    }
}

TEST_F(LauncherDialogs, AboutLinkOpensTheWebPageOnClickAndEnter) {
    CAboutDlg about;
    const INT_PTR answer = Run(about, LAUNCHER_DIALOG_ABOUT, [&](HWND dialog) {
        HWND link = GetDlgItem(dialog, IDC_ABOUT_LINK);
        // NM_CLICK and NM_RETURN each open the page, which accounts for the first two entries.
        for (UINT code : {UINT(NM_CLICK), UINT(NM_RETURN)}) {
            NMLINK notice{};
            notice.hdr = {link, UINT_PTR(IDC_ABOUT_LINK), code};
            SendMessageW(dialog, WM_NOTIFY, IDC_ABOUT_LINK, LPARAM(&notice));
        }
        // Another control's click opens nothing.
        NMHDR other{GetDlgItem(dialog, IDOK), IDOK, UINT(NM_CLICK)};
        SendMessageW(dialog, WM_NOTIFY, IDOK, LPARAM(&other));
        // Enter on the focused link, as the keyboard gives it.
        SetFocus(link);
        // A real Enter key reaching the link opens the page a third time, through the control's
        // own notification.
        SendMessageW(link, WM_KEYDOWN, VK_RETURN, 0);
        SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(answer, IDCANCEL);
    // Three openings: the two sent notices and the keyboard Enter. The OK button's click added
    // none.
    EXPECT_EQ(seams->pages, (std::vector<std::wstring>(3, LAUNCHER_WEB_PAGE)));
}

TEST_F(LauncherDialogs, ItemOptionsShowsTheFieldsAndReturnsThemTrimmed) {
    CItemOptionsDlg options;
    options.name = L"Notes";
    options.arguments = L"-n";
    options.startFolder = L"C:\\work";
    const INT_PTR answer = Run(options, LAUNCHER_DIALOG_ITEM_OPTIONS, [&](HWND dialog) {
        EXPECT_EQ(WindowText(dialog), L"Launch options");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_NAME_LABEL), L"Name");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_ARGS_LABEL), L"Arguments");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_FOLDER_LABEL), L"Start in (leave empty to use the item's folder)");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_BROWSE), L"Browse...");
        EXPECT_EQ(ItemText(dialog, IDCANCEL), L"Cancel");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_NAME), L"Notes");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_ARGS), L"-n");
        EXPECT_EQ(ItemText(dialog, IDC_ITEM_FOLDER), L"C:\\work");
        // The name has the focus with all its text selected.
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ITEM_NAME));
        // Both are preset to 9 so that a failed EM_GETSEL shows. "Notes" has 5 characters, so a
        // full selection is 0 to 5.
        DWORD from = 9, to = 9;
        SendDlgItemMessageW(dialog, IDC_ITEM_NAME, EM_GETSEL, WPARAM(&from), LPARAM(&to));
        EXPECT_EQ(from, 0u);
        EXPECT_EQ(to, 5u);
        // Spaces and tabs at either end are trimmed, but those inside are kept, as in "My notes"
        // and "D:\\a b".
        SetDlgItemTextW(dialog, IDC_ITEM_NAME, L" \t My notes  ");
        SetDlgItemTextW(dialog, IDC_ITEM_ARGS, L"  -n -x ");
        SetDlgItemTextW(dialog, IDC_ITEM_FOLDER, L"   D:\\a b\t");
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(options.name, L"My notes");
    EXPECT_EQ(options.arguments, L"-n -x");
    EXPECT_EQ(options.startFolder, L"D:\\a b");
    // Valid input shows no message box.
    EXPECT_TRUE(seams->boxes.empty());
}

TEST_F(LauncherDialogs, ItemOptionsRefusesAnEmptyNameAndCancelKeepsTheFields) {
    // Empty, spaces only and tabs with a space all count as an empty name once trimmed.
    const wchar_t* names[] = {L"", L"   ", L"\t \t"};
    for (const wchar_t* emptyName : names) {
        seams->boxes.clear();
        CItemOptionsDlg options;
        options.name = L"Keep";
        options.arguments = L"a";
        options.startFolder = L"b";
        bool stayedOpen = false;
        const INT_PTR answer = Run(options, LAUNCHER_DIALOG_ITEM_OPTIONS, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_ITEM_NAME, emptyName);
            SetDlgItemTextW(dialog, IDC_ITEM_ARGS, L" changed ");
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            // OK with an empty name must leave the dialog open and put the focus back on the name.
            stayedOpen = IsWindowVisible(dialog);
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_ITEM_NAME));
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(answer, IDCANCEL);
        ASSERT_EQ(seams->boxes.size(), 1u);
        EXPECT_EQ(seams->boxes[0].text, L"Enter a name.");
        EXPECT_EQ(seams->boxes[0].caption, L"Launch options");
        EXPECT_EQ(seams->boxes[0].flags, UINT(MB_ICONWARNING));
        EXPECT_NE(seams->boxes[0].owner, nullptr);
        // Cancel after a refused OK leaves every field as it was, even the arguments that were
        // edited. The fields change only on an accepted OK.
        EXPECT_EQ(options.name, L"Keep");
        EXPECT_EQ(options.arguments, L"a");
        EXPECT_EQ(options.startFolder, L"b");
    }
}

TEST_F(LauncherDialogs, BrowseStartsAtTheTypedFolderAndTakesOnlyAConfirmedChoice) {
    // The typed folder is always passed as the picker's start. A confirmed choice replaces the
    // text, a declined picker leaves it, and an empty text is passed as an empty start.
    struct Case {
        const wchar_t* typed;
        bool answers;
        const wchar_t* folderAfter;
    } cases[] = {
        {L"C:\\windows", true, L"C:\\users"},
        {L"C:\\windows", false, L"C:\\windows"},
        {L"", true, L"C:\\users"},
    };
    for (const Case& c : cases) {
        seams->pickerStarts.clear();
        seams->pickerAnswers = c.answers;
        seams->pickerChoice = L"C:\\users";
        CItemOptionsDlg options;
        options.name = L"N";
        Run(options, LAUNCHER_DIALOG_ITEM_OPTIONS, [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_ITEM_NAME, L"typed name");
            SetDlgItemTextW(dialog, IDC_ITEM_FOLDER, c.typed);
            // The command carries the button's handle and BN_CLICKED, as a real click sends it.
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_ITEM_BROWSE, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDC_ITEM_BROWSE)));
            EXPECT_EQ(ItemText(dialog, IDC_ITEM_FOLDER), c.folderAfter);
            EXPECT_EQ(ItemText(dialog, IDC_ITEM_NAME), L"typed name");
            SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        // Exactly one picker was opened per click, starting at the typed text.
        EXPECT_EQ(seams->pickerStarts, std::vector<std::wstring>{c.typed});
    }
}

// Every control where the template puts it, in dialog units of the dialog's own font.
TEST_F(LauncherDialogs, TemplatesPlaceTheirControlsInDialogUnits) {
    // The rectangle holds x, y, width and height in its left, top, right and bottom fields. When
    // fullHeight is false, the bottom edge is not compared.
    struct Control {
        int id;
        RECT units;   // x, y, width, height
        bool fullHeight;
    };
    struct Template {
        int resource;
        SIZE size;
        std::vector<Control> controls;
    } templates[] = {
        {LAUNCHER_DIALOG_ITEM_OPTIONS,
         {260, 128},
         {{1001, {8, 8, 244, 10}, true},
          {1000, {8, 20, 244, 14}, true},
          {1002, {8, 40, 244, 10}, true},
          {1003, {8, 52, 244, 14}, true},
          {1004, {8, 72, 244, 10}, true},
          {1005, {8, 84, 192, 14}, true},
          {1006, {204, 84, 48, 14}, true},
          {IDOK, {148, 106, 50, 14}, true},
          {IDCANCEL, {202, 106, 50, 14}, true}}},
        {LAUNCHER_DIALOG_SETTINGS,
         {260, 240},
         {{1007, {7, 6, 246, 58}, true},    {1008, {16, 20, 228, 10}, true},  {1009, {16, 34, 228, 10}, true},
          {1010, {16, 48, 228, 10}, true},  {1023, {7, 70, 246, 48}, true},   {1024, {16, 84, 70, 10}, true},
          {1025, {90, 82, 154, 80}, false}, {1026, {16, 100, 70, 10}, true},  {1027, {90, 98, 154, 80}, false},
          {1011, {7, 124, 246, 88}, true},  {1012, {16, 138, 228, 10}, true}, {1013, {16, 150, 150, 14}, true},
          {1014, {170, 150, 50, 14}, true}, {1015, {16, 168, 228, 10}, true}, {1016, {16, 180, 150, 80}, false},
          {1028, {16, 198, 228, 10}, true}, {IDOK, {148, 220, 50, 14}, true}, {IDCANCEL, {203, 220, 50, 14}, true}}},
        {LAUNCHER_DIALOG_ABOUT,
         {280, 120},
         {{1017, {14, 14, 20, 20}, false},
          {1018, {50, 12, 220, 16}, true},
          {1019, {50, 30, 220, 10}, true},
          {1020, {50, 44, 220, 10}, true},
          {1021, {50, 58, 220, 10}, true},
          {1022, {14, 78, 256, 18}, true},
          {IDOK, {220, 100, 50, 14}, true}}},
    };
    for (const Template& t : templates) {
        AnyDialog any;
        Run(any.For(t.resource), t.resource, [&](HWND window) {
            // MapDialogRect turns dialog units into pixels using the dialog's font: a horizontal
            // unit is a quarter of the average character width, a vertical one an eighth of the
            // character height.
            RECT client{}, size{0, 0, t.size.cx, t.size.cy};
            GetClientRect(window, &client);
            MapDialogRect(window, &size);
            EXPECT_EQ(client.right, size.right) << t.resource;
            EXPECT_EQ(client.bottom, size.bottom) << t.resource;
            for (const Control& c : t.controls) {
                // Position and size are mapped apart, as the dialog manager creates controls.
                RECT mapped = c.units;
                MapDialogRect(window, &mapped);
                // Mapping x and width apart can round differently from mapping x + width. For
                // control 1005 at x 8 and width 192, the right edge is mapped(8) + mapped(192),
                // not mapped(200).
                const RECT want{mapped.left, mapped.top, mapped.left + mapped.right, mapped.top + mapped.bottom};
                const RECT got = ControlRect(window, c.id);
                EXPECT_EQ(got.left, want.left) << t.resource << " " << c.id;
                EXPECT_EQ(got.top, want.top) << t.resource << " " << c.id;
                // The icon's static is resized to the DPI edge, so its right edge is not compared.
                if (c.id != IDC_ABOUT_ICON) {
                    EXPECT_EQ(got.right, want.right) << t.resource << " " << c.id;
                }
                if (c.fullHeight) {
                    EXPECT_EQ(got.bottom, want.bottom) << t.resource << " " << c.id;
                }
            }
            SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        });
    }
}

// The dialogs take the process's look when they open: dark children get the dark theme and
// the title bar its dark attribute; light ones neither.
TEST_F(LauncherDialogs, DialogsOpenInTheCurrentLook) {
    // Every look is tried with every dialog. The recordings are cleared after the look is applied,
    // so only calls made by the dialog itself are counted.
    for (bool dark : {true, false}) {
        for (int resource : {LAUNCHER_DIALOG_ABOUT, LAUNCHER_DIALOG_ITEM_OPTIONS, LAUNCHER_DIALOG_SETTINGS}) {
            UseFakes();
            ApplyDarkMode(nullptr, dark);
            ASSERT_EQ(DarkMode::IsDarkActive(), dark);
            Fakes().themes.clear();
            Fakes().attributes.clear();
            AnyDialog any;
            Run(any.For(resource), resource, [&](HWND window) { SendMessageW(window, WM_COMMAND, IDCANCEL, 0); });
            // Every dialog has at least one button, so an empty list means theming never ran.
            const std::vector<std::string> buttons = ThemesOf("Button");
            ASSERT_FALSE(buttons.empty()) << resource;
            for (const std::string& theme : buttons)
                EXPECT_EQ(theme.rfind("DarkMode_Explorer", 0) == 0, dark) << resource << " " << theme;
            // The title-bar attribute must be recorded with value 1 when dark, and with value 0 in
            // the light case as well.
            EXPECT_NE(std::find(Fakes().attributes.begin(), Fakes().attributes.end(), dark ? "20=1" : "20=0"),
                      Fakes().attributes.end())
                << resource;
        }
    }
}
