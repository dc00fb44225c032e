// The setup engine's message boxes: the task dialog a message-box style becomes, when the
// standing function takes it, and real boxes on the virtual display answered by the keyboard
// (Enter presses the default button, Esc cancels): the plain message box, and with dark mode
// forced through the dark-mode module's fakes, the task dialog of every button set.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/darkmode_dialogs.h"
#include "setup/setupbox.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"

namespace {

using Ids = std::vector<int>;

struct LayoutCase {
    UINT buttons;
    TASKDIALOG_COMMON_BUTTON_FLAGS common;
    Ids custom;
    int defaults[3];   // none, MB_DEFBUTTON2, MB_DEFBUTTON3
};

const LayoutCase kLayouts[] = {
    {MB_OK, TDCBF_OK_BUTTON, {}, {IDOK, IDOK, IDOK}},
    {MB_OKCANCEL, TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, {}, {IDOK, IDCANCEL, IDOK}},
    {MB_ABORTRETRYIGNORE, 0, {IDABORT, IDRETRY, IDIGNORE}, {IDABORT, IDRETRY, IDIGNORE}},
    {MB_YESNOCANCEL, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON, {}, {IDYES, IDNO, IDCANCEL}},
    {MB_YESNO, TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, {}, {IDYES, IDNO, IDYES}},
    {MB_RETRYCANCEL, TDCBF_RETRY_BUTTON | TDCBF_CANCEL_BUTTON, {}, {IDRETRY, IDCANCEL, IDRETRY}},
    {MB_CANCELTRYCONTINUE, 0, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
    {0x7, TDCBF_OK_BUTTON, {}, {IDOK, IDOK, IDOK}},   // no message-box set: OK
};
const UINT kDefaultBits[3] = {0, MB_DEFBUTTON2, MB_DEFBUTTON3};

}  // namespace

TEST(SetupBoxLayout, ButtonsAndDefaults) {
    for (const LayoutCase& c : kLayouts) {
        for (int d = 0; d < 3; ++d) {
            const SetupTaskDialogLayout layout = MakeSetupTaskDialogLayout(c.buttons | kDefaultBits[d]);
            EXPECT_EQ(layout.commonButtons, c.common) << c.buttons;
            EXPECT_EQ(layout.defaultButton, c.defaults[d]) << c.buttons << " " << d;
            ASSERT_EQ(layout.buttonCount, c.custom.size()) << c.buttons;
            for (size_t i = 0; i < c.custom.size(); ++i) {
                EXPECT_EQ(layout.buttons[i].nButtonID, c.custom[i]);
                EXPECT_EQ(std::wstring(layout.buttons[i].pszButtonText),
                          DarkMode::GetMessageBoxButtonText(c.custom[i]));
            }
        }
    }
    // The custom sets are built once.
    EXPECT_EQ(MakeSetupTaskDialogLayout(MB_ABORTRETRYIGNORE).buttons,
              MakeSetupTaskDialogLayout(MB_ABORTRETRYIGNORE | MB_ICONERROR).buttons);
}

TEST(SetupBoxLayout, IconsAndFlags) {
    struct Case {
        UINT style;
        PCWSTR icon;
        bool question;
        TASKDIALOG_FLAGS flags;
    } cases[] = {
        {MB_OK, nullptr, false, TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
        {MB_ICONERROR, TD_ERROR_ICON, false, TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
        {MB_ICONQUESTION, nullptr, true, TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
        {MB_ICONWARNING, TD_WARNING_ICON, false, TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
        {MB_ICONINFORMATION, TD_INFORMATION_ICON, false, TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
        {MB_RTLREADING | MB_ICONERROR, TD_ERROR_ICON, false,
         TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION | TDF_RTL_LAYOUT},
        // The message box's own flags do not reach the task dialog's.
        {MB_SYSTEMMODAL | MB_TOPMOST | MB_SETFOREGROUND, nullptr, false,
         TDF_SIZE_TO_CONTENT | TDF_ALLOW_DIALOG_CANCELLATION},
    };
    for (const Case& c : cases) {
        const SetupTaskDialogLayout layout = MakeSetupTaskDialogLayout(c.style);
        EXPECT_EQ(layout.icon, c.icon) << c.style;
        EXPECT_EQ(layout.questionIcon, c.question) << c.style;
        EXPECT_EQ(layout.flags, c.flags) << c.style;
    }
}

namespace {

// What the box on the screen showed, and the key that answered it.
struct SeenBox {
    std::wstring caption;
    std::vector<std::wstring> texts;   // every child's text
    Ids buttons;                       // the ids of its buttons
    UINT key = VK_RETURN;
    bool seen = false;
    int ticks = 0;        // timer ticks since the key was sent
    bool stuck = false;   // the box ignored the key
};
SeenBox g_box;

BOOL CALLBACK CollectChild(HWND child, LPARAM) {
    wchar_t text[256] = {};
    GetWindowTextW(child, text, 256);
    g_box.texts.push_back(text);
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(child)) g_box.buttons.push_back(GetDlgCtrlID(child));
    return TRUE;
}

// The box of this thread on the screen, or null.
HWND FindBox() {
    for (HWND w = FindWindowW(L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr))
        if (IsWindowVisible(w) && GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) return w;
    return nullptr;
}

// Reads the box and sends the key to its focus; a box still open a second later is marked
// and closed with its default button, so that a box that ignores the key fails the test
// instead of hanging it.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = FindBox();
    if (!box) return;
    if (g_box.seen) {
        if (++g_box.ticks == 20) {
            g_box.stuck = true;
            const WORD defaultId = LOWORD(SendMessageW(box, DM_GETDEFID, 0, 0));
            if (HWND button = GetDlgItem(box, defaultId)) PostMessageW(button, BM_CLICK, 0, 0);
        }
        return;
    }
    g_box.seen = true;
    wchar_t caption[256] = {};
    GetWindowTextW(box, caption, 256);
    g_box.caption = caption;
    EnumChildWindows(box, CollectChild, 0);
    std::sort(g_box.buttons.begin(), g_box.buttons.end());
    HWND focus = GetFocus();
    HWND target = focus && (focus == box || IsChild(box, focus)) ? focus : box;
    PostMessageW(target, WM_KEYDOWN, g_box.key, 0);
    PostMessageW(target, WM_KEYUP, g_box.key, 0xC0000000);
}

// Shows a box through the standing function and answers it with key.
int ShowAndAnswer(HWND owner, const wchar_t* text, UINT style, UINT key) {
    g_box = SeenBox();
    g_box.key = key;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, AnswerBox);
    const int pressed = SetupMessageBox(owner, text, L"Box Title", style);
    KillTimer(nullptr, timer);
    return pressed;
}

bool Shows(const std::wstring& text) {
    return std::find(g_box.texts.begin(), g_box.texts.end(), text) != g_box.texts.end();
}

class SetupBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        InitCommonControls();
        Fakes() = DarkModeFakes();
        SetSetupMessageBoxFunction(nullptr);
    }
    void TearDown() override {
        DarkModeSetup::Instance() = DarkModeSetup();
        UseSystem();
    }
    // The configuration asks for dark mode; the system's apps are dark or light.
    static void EnableDark(bool systemDark) {
        Fakes().systemDark = systemDark;
        UseFakes();
        DarkModeSetup::Instance() = DarkModeSetup();
        DarkModeSetup::Instance().Init();
    }
};

}  // namespace

TEST_F(SetupBoxes, TaskDialogOnlyWhenAskedAndDark) {
    EXPECT_FALSE(SetupBoxUsesTaskDialog());   // not asked
    Fakes().systemDark = true;
    UseFakes();
    ApplyDarkMode(nullptr, true);
    EXPECT_FALSE(SetupBoxUsesTaskDialog());   // dark, but the configuration did not ask
    EnableDark(false);
    EXPECT_FALSE(SetupBoxUsesTaskDialog());   // asked, the system light
    EnableDark(true);
    EXPECT_TRUE(SetupBoxUsesTaskDialog());
}

TEST_F(SetupBoxes, PlainMessageBox) {
    TestWindow owner(200, 100, true);
    EnableDark(false);
    EXPECT_EQ(ShowAndAnswer(owner, L"Remove everything?", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, VK_RETURN),
              IDNO);
    ASSERT_TRUE(g_box.seen);
    EXPECT_EQ(g_box.caption, L"Box Title");
    EXPECT_TRUE(Shows(L"Remove everything?"));
    EXPECT_EQ(g_box.buttons, (Ids{IDYES, IDNO}));
}

TEST_F(SetupBoxes, DarkTaskDialogOfEveryButtonSet) {
    TestWindow owner(200, 100, true);
    EnableDark(true);
    for (const LayoutCase& c : kLayouts) {
        for (int d = 0; d < 3; ++d) {
            const UINT style = c.buttons | kDefaultBits[d] | MB_ICONWARNING;
            Fakes().themes.clear();
            EXPECT_EQ(ShowAndAnswer(owner, L"Continue with the removal?", style, VK_RETURN), c.defaults[d])
                << style;
            ASSERT_TRUE(g_box.seen) << style;
            EXPECT_EQ(g_box.caption, L"Box Title") << style;
            EXPECT_TRUE(Shows(L"Continue with the removal?")) << style;
            Ids expected = c.custom;
            if (c.common & TDCBF_OK_BUTTON) expected.push_back(IDOK);
            if (c.common & TDCBF_YES_BUTTON) expected.push_back(IDYES);
            if (c.common & TDCBF_NO_BUTTON) expected.push_back(IDNO);
            if (c.common & TDCBF_CANCEL_BUTTON) expected.push_back(IDCANCEL);
            if (c.common & TDCBF_RETRY_BUTTON) expected.push_back(IDRETRY);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(g_box.buttons, expected) << style;
            for (int id : c.custom) EXPECT_TRUE(Shows(DarkMode::GetMessageBoxButtonText(id))) << style << " " << id;
            // Themed when it was constructed.
            EXPECT_TRUE(std::count(Fakes().themes.begin(), Fakes().themes.end(), "#32770 DarkMode_Explorer|-"))
                << style;
        }
    }
}

// Esc closes the dark box with IDCANCEL, also when it has no Cancel button. Wine's task dialog
// ignores Esc when there is no Cancel button (the cancellation flag is not honoured there);
// the expectation says so, and fails when Wine mends it.
TEST_F(SetupBoxes, EscapeCancelsTheDarkBox) {
    TestWindow owner(200, 100, true);
    EnableDark(true);
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    struct Case {
        UINT style;
        bool cancelButton;
    } cases[] = {{MB_YESNOCANCEL | MB_DEFBUTTON2, true}, {MB_OK, false}, {MB_ABORTRETRYIGNORE, false}};
    for (const Case& c : cases) {
        const int pressed = ShowAndAnswer(owner, L"Stop?", c.style, VK_ESCAPE);
        if (wine && !c.cancelButton) {
            EXPECT_TRUE(g_box.stuck) << c.style << ": Wine's task dialog now takes Esc";
            continue;
        }
        EXPECT_EQ(pressed, IDCANCEL) << c.style;
        EXPECT_FALSE(g_box.stuck) << c.style;
    }
}
