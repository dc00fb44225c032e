// Shadow focus windows of tab-stop buttons: the window (class, styles, identifier, title, empty
// region, place), modes 0, 1 and 2 (focus, Space, the arrow keys, WM_GETDLGCODE), a disabled
// button that ignores them, and the windows' end with the skin or with the host window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/controls/button.h"
#include "skin/shadowwin.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

std::vector<WPARAM> g_commands;

LRESULT CALLBACK LogCommands(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_commands.push_back(wParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

const char* const kButtons =
    "<Button ID=\"one\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"60\" Height=\"24\" "
    "Color=\"#808080\" Alt=\"Alt one\" Text=\"Text one\"/>\n"
    "<Button ID=\"two\" Align=\"fixed\" Left=\"80\" Top=\"10\" Width=\"60\" Height=\"24\" "
    "Color=\"#808080\" Text=\"Two\"/>\n"
    "<Button ID=\"three\" Align=\"fixed\" Left=\"150\" Top=\"10\" Width=\"60\" Height=\"24\" "
    "Color=\"#808080\" Tooltip=\"Three tip\"/>\n"
    "<Button ID=\"plain\" Align=\"fixed\" Left=\"10\" Top=\"50\" Width=\"60\" Height=\"24\" "
    "Color=\"#808080\" Show=\"false\"/>\n"
    "<Button ID=\"off\" Align=\"fixed\" Left=\"80\" Top=\"50\" Width=\"60\" Height=\"24\" "
    "Color=\"#808080\" TabStop=\"false\"/>\n";

const char* const kIds = "#define one 201\n#define two 202\n#define three 203\n"
                         "#define plain 204\n#define off 205\n";

// A visible host window that logs WM_COMMAND, with buttons in a given shadow-window mode.
struct ShadowHost {
    explicit ShadowHost(int mode, const std::string& body = kButtons)
        : host(CreateTestWindow(300, 120, true, &LogCommands, 80, 80)) {
        g_commands.clear();
        XSkinSettings settings;
        settings.dpi = 96;
        settings.shadowWindowMode = mode;
        loaded = folder.Write(L"skin.xml", SkinDocument(body)) && folder.Write(L"ids.h", kIds) &&
                 skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml",
                               L"ids.h", settings);
        if (loaded) skin.UpdateLayout();
        SetForegroundWindow(host);
        ::SetFocus(host);
        PumpMessagesUntilIdle();
        g_commands.clear();
    }
    ~ShadowHost() {
        skin.Clear(false);
        if (host && IsWindow(host)) DestroyWindow(host);
    }
    XButton* Button(const wchar_t* name) { return dynamic_cast<XButton*>(skin.GetControl(name)); }
    HWND Shadow(const wchar_t* name) {
        XButton* button = Button(name);
        return button && button->shadowWindow ? button->shadowWindow->hwnd : nullptr;
    }
    void Key(HWND window, WPARAM key) {
        SendMessageW(window, WM_KEYDOWN, key, 1);
        PumpMessagesUntilIdle();
    }
    void Focus(HWND window) {
        ::SetFocus(window);
        PumpMessagesUntilIdle();
    }

    SkinFolder folder;
    HWND host;
    XXSkin skin;
    bool loaded = false;
};

std::wstring Title(HWND window) {
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    return text;
}

}  // namespace

TEST(SkinShadowWindow, ModeZeroMakesNone) {
    ShadowHost s(0);
    ASSERT_TRUE(s.loaded) << s.skin.GetLastErrorText().GetString();
    EXPECT_EQ(s.Button(L"one")->shadowWindow, nullptr);
    EXPECT_EQ(GetWindow(s.host, GW_CHILD), nullptr);
}

TEST(SkinShadowWindow, WindowOfATabStopButton) {
    ShadowHost s(2);
    ASSERT_TRUE(s.loaded) << s.skin.GetLastErrorText().GetString();
    XButton* one = s.Button(L"one");
    ASSERT_NE(one->shadowWindow, nullptr);
    const HWND window = one->shadowWindow->hwnd;
    ASSERT_NE(window, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    EXPECT_EQ(std::wstring(className), L"ShadowWindowClass");
    EXPECT_EQ(GetClassLongW(window, GCL_STYLE), LONG(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetParent(window), s.host);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_ID), LONG_PTR(one->shadowWindow));
    // Never seen: an empty window region.
    RECT box{};
    EXPECT_EQ(GetWindowRgnBox(window, &box), NULLREGION);
    // The layout placed and showed it over the button.
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(one->shadowWindow->shown);
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, s.host, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, one->rect.left);
    EXPECT_EQ(r.top, one->rect.top);
    EXPECT_EQ(r.right, one->rect.right);
    EXPECT_EQ(r.bottom, one->rect.bottom);

    // Titles: Alt, else the text, else the tooltip, else "_".
    EXPECT_EQ(Title(window), L"Alt one");
    EXPECT_EQ(Title(s.Shadow(L"two")), L"Two");
    EXPECT_EQ(Title(s.Shadow(L"three")), L"Three tip");
    EXPECT_EQ(Title(s.Shadow(L"plain")), L"_");
    // A hidden button: not shown. Not a tab stop: no window.
    EXPECT_FALSE(IsWindowVisible(s.Shadow(L"plain")));
    EXPECT_EQ(s.Button(L"off")->shadowWindow, nullptr);
}

TEST(SkinShadowWindow, ModeOneFocusClicksAndArrowsWalk) {
    ShadowHost s(1);
    ASSERT_TRUE(s.loaded) << s.skin.GetLastErrorText().GetString();
    const HWND one = s.Shadow(L"one"), two = s.Shadow(L"two"), three = s.Shadow(L"three");
    EXPECT_EQ(SendMessageW(one, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);

    // Focus arriving: the button becomes the skin's focus control and is clicked.
    s.Focus(one);
    EXPECT_EQ(GetFocus(), one);
    EXPECT_EQ(s.skin.focusControl, s.Button(L"one"));
    EXPECT_EQ(g_commands, std::vector<WPARAM>{201});
    EXPECT_EQ(s.Button(L"one")->stateIndex, 1);

    // Right on the first of three: the second takes the focus, which clicks it.
    g_commands.clear();
    s.Key(one, VK_RIGHT);
    EXPECT_EQ(GetFocus(), two);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{202});
    EXPECT_EQ(s.Button(L"one")->stateIndex, 0);   // losing the focus returned it to normal
    s.Key(two, VK_DOWN);
    EXPECT_EQ(GetFocus(), three);

    // Right on the last does nothing: the walk does not wrap (the hidden "plain" and the
    // non-tab-stop button do not qualify).
    g_commands.clear();
    s.Key(three, VK_RIGHT);
    EXPECT_EQ(GetFocus(), three);
    EXPECT_TRUE(g_commands.empty());

    // Left and Up walk back.
    s.Key(three, VK_LEFT);
    EXPECT_EQ(GetFocus(), two);
    s.Key(two, VK_UP);
    EXPECT_EQ(GetFocus(), one);

    // Space on the focused, hovered button clicks it again.
    g_commands.clear();
    ASSERT_EQ(s.Button(L"one")->stateIndex, 1);
    s.Key(one, VK_SPACE);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{201});
}

TEST(SkinShadowWindow, ModeOneMouseClickDeliversOnce) {
    // The press gives the shadow window the focus on its way to the release's click: the
    // arriving focus does not click the button a second time.
    ShadowHost s(1);
    ASSERT_TRUE(s.loaded);
    XButton* one = s.Button(L"one");
    POINT point{one->rect.left + 5, one->rect.top + 5};
    ClientToScreen(s.host, &point);
    SetCursorPos(point.x, point.y);
    PumpMessagesUntilIdle();
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
    for (int i = 0; i < 50 && g_commands.empty(); ++i) PumpMessagesFor(20);
    PumpMessagesUntilIdle();
    EXPECT_EQ(g_commands, std::vector<WPARAM>{201});
    EXPECT_EQ(GetFocus(), s.Shadow(L"one"));
}

TEST(SkinShadowWindow, FocusSiblingReturnsThePreviousFocus) {
    ShadowHost s(1);
    ASSERT_TRUE(s.loaded);
    s.Focus(s.Shadow(L"two"));
    ShadowWindow* two = s.Button(L"two")->shadowWindow;
    EXPECT_EQ(two->FocusSibling(true), s.Shadow(L"two"));
    EXPECT_EQ(GetFocus(), s.Shadow(L"one"));
    ShadowWindow* one = s.Button(L"one")->shadowWindow;
    EXPECT_EQ(one->FocusSibling(true), nullptr);
    EXPECT_EQ(GetFocus(), s.Shadow(L"one"));
}

TEST(SkinShadowWindow, ModeTwoFocusHoversAndSpaceClicks) {
    ShadowHost s(2);
    ASSERT_TRUE(s.loaded);
    const HWND one = s.Shadow(L"one");
    EXPECT_EQ(SendMessageW(one, WM_GETDLGCODE, 0, 0), DLGC_BUTTON);

    s.Focus(one);
    EXPECT_EQ(s.Button(L"one")->stateIndex, 1);
    EXPECT_TRUE(g_commands.empty());

    s.Key(one, VK_SPACE);
    EXPECT_EQ(g_commands, std::vector<WPARAM>{201});

    // The arrow keys are not handled in this mode.
    s.Key(one, VK_RIGHT);
    EXPECT_EQ(GetFocus(), one);

    // Losing the focus returns the button to normal.
    s.Focus(s.host);
    EXPECT_EQ(s.Button(L"one")->stateIndex, 0);
    // Space on a button that is not hovered does nothing.
    g_commands.clear();
    s.Key(one, VK_SPACE);
    EXPECT_TRUE(g_commands.empty());
}

TEST(SkinShadowWindow, ADisabledButtonIgnoresFocusAndSpace) {
    const std::string body =
        "<Button ID=\"one\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"60\" Height=\"24\" "
        "Color=\"#808080\"/>\n"
        "<Button ID=\"two\" Align=\"fixed\" Left=\"80\" Top=\"10\" Width=\"60\" Height=\"24\" "
        "Color=\"#808080\" Enable=\"false\"/>\n";
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        ShadowHost s(mode, body);
        ASSERT_TRUE(s.loaded);
        XButton* two = s.Button(L"two");
        const HWND window = s.Shadow(L"two");
        ASSERT_NE(window, nullptr);
        s.Focus(window);
        EXPECT_EQ(GetFocus(), window);
        EXPECT_EQ(two->stateIndex, XBUTTON_STATE_NORMAL);   // not hovered by the focus
        EXPECT_NE(s.skin.focusControl, two);
        two->stateIndex = 1;   // even a hovered-looking disabled button
        s.Key(window, VK_SPACE);
        EXPECT_TRUE(g_commands.empty());
        s.Focus(s.host);
        EXPECT_EQ(two->stateIndex, 1);   // the lost focus changed nothing either
    }
}

TEST(SkinShadowWindow, WindowsEndWithTheSkinOrWithTheHost) {
    {
        ShadowHost s(2);
        ASSERT_TRUE(s.loaded);
        const HWND one = s.Shadow(L"one");
        ASSERT_TRUE(IsWindow(one));
        s.skin.Clear(false);
        EXPECT_FALSE(IsWindow(one));
    }
    // The host window goes first (its children with it); the skin is deleted afterwards.
    ShadowHost s(2);
    ASSERT_TRUE(s.loaded);
    ShadowWindow* shadow = s.Button(L"one")->shadowWindow;
    DestroyWindow(s.host);
    EXPECT_EQ(shadow->hwnd, nullptr);
    EXPECT_EQ(shadow->button, nullptr);
    s.host = nullptr;
}
