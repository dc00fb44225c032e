// The host window's subclass: WM_PAINT copies the layers, WM_ERASEBKGND never erases, WM_SIZE
// re-lays out, WM_DPICHANGED switches the skin's DPI (injected: the virtual display never sends
// it), the frameless style in both composition states, and destroying a skin while its window
// lives (also from inside the window's own WM_CLOSE) leaves a working window.
#include <gtest/gtest.h>

#include <string>

#include "skin/skin.h"
#include "skin/sysutil.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// A visible host window with a skin in it.
struct HostedSkin {
    // A visible window at 50,50 with the given client size, optionally using proc as its own
    // window procedure.
    explicit HostedSkin(WNDPROC proc = nullptr, int width = 120, int height = 80)
        : host(CreateTestWindow(width, height, true, proc, 50, 50)) {}
    // The skin is cleared before the window goes; host is null when a test has already destroyed
    // it.
    ~HostedSkin() {
        skin.Clear(false);
        if (host && IsWindow(host)) DestroyWindow(host);
    }
    bool Load(const std::string& body, XSkinSettings settings = XSkinSettings()) {
        // A DPI of 0 is treated as unset and becomes 96, so callers can pass default settings.
        if (settings.dpi == 0) settings.dpi = 96;
        return folder.Write(L"skin.xml", SkinDocument(body)) &&
               skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"",
                             settings);
    }
    SkinFolder folder;
    HWND host;
    XXSkin skin;
};

// The window's client pixel at (x, y) as 0x00BBGGRR.
COLORREF WindowPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

}  // namespace

TEST(SkinHostWindow, PaintCopiesTheLayersToTheWindow) {
    HostedSkin s;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"left\" Width=\"40\" Color=\"#FF0000\"/>\n"
                       "<Static ID=\"b\" Align=\"client\" Color=\"#0000FF\"/>\n"))
        << s.skin.GetLastErrorText().GetString();
    // Lays the controls out before the redraw, so the layers hold them.
    s.skin.UpdateLayout();
    // RDW_UPDATENOW paints at once; the pump then handles anything still queued.
    RedrawWindow(s.host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessagesUntilIdle();
    // Control a fills x 0..39 in red; x = 60 falls in b, which fills the rest in blue.
    EXPECT_EQ(WindowPixel(s.host, 5, 5), RGB(255, 0, 0));
    EXPECT_EQ(WindowPixel(s.host, 60, 5), RGB(0, 0, 255));
    // WM_ERASEBKGND is answered without erasing.
    HDC dc = GetDC(s.host);
    // The subclass answers 0 and the red pixel is still there afterwards.
    EXPECT_EQ(SendMessageW(s.host, WM_ERASEBKGND, WPARAM(dc), 0), 0);
    ReleaseDC(s.host, dc);
    EXPECT_EQ(WindowPixel(s.host, 5, 5), RGB(255, 0, 0));
}

TEST(SkinHostWindow, SizeChangesLayTheSkinOut) {
    HostedSkin s;
    ASSERT_TRUE(s.Load("<Static ID=\"b\" Align=\"client\" Color=\"#0000FF\"/>\n"));
    s.skin.UpdateLayout();
    // SetWindowPos sends WM_SIZE before it returns; with no UpdateLayout call after it, only the
    // subclass can have laid b out again.
    SetWindowPos(s.host, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(s.host, &client);
    AControlBase* b = s.skin.GetControl(L"b");
    EXPECT_EQ(b->rect.right, client.right);
    EXPECT_EQ(b->rect.bottom, client.bottom);
}

TEST(SkinHostWindow, DpiChangeFollowsTheFlag) {
    for (const bool follow : {true, false}) {
        HostedSkin s;
        XSkinSettings settings;
        settings.dpiChange = follow;
        ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"left\" Width=\"40\" Color=\"#FF0000\"/>\n",
                           settings));
        s.skin.UpdateLayout();
        RECT suggested{10, 20, 310, 220};
        // From 96 to 144 DPI is a factor of 1.5: the window takes the suggested 300-pixel width
        // and control a grows from 40 to 60.
        SendMessageW(s.host, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
        AControlBase* a = s.skin.GetControl(L"a");
        if (follow) {
            EXPECT_EQ(s.skin.skinSettings.dpi, 144);
            RECT window{};
            GetWindowRect(s.host, &window);
            EXPECT_EQ(window.right - window.left, 300);
            EXPECT_EQ(a->rect.right - a->rect.left, 60);
        } else {
            // With dpiChange off, both the DPI and the width stay as they were.
            EXPECT_EQ(s.skin.skinSettings.dpi, 96);
            EXPECT_EQ(a->rect.right - a->rect.left, 40);
        }
    }
}

TEST(SkinHostWindow, FramelessStyleInBothCompositionStates) {
    // With composition on, the style keeps WS_CAPTION without WS_SYSMENU; with it off, WS_SYSMENU
    // replaces WS_CAPTION. ncActivate -1 means WM_NCACTIVATE is not checked.
    const struct {
        int composition;
        DWORD expected;
        LRESULT ncActivate;
    } cases[] = {
        {1, WS_POPUP | WS_CAPTION | WS_THICKFRAME, -1},
        {0, WS_POPUP | WS_SYSMENU | WS_THICKFRAME, 1},
    };
    for (const auto& c : cases) {
        // Sets the answers the skin gets for this case; they are reset to -1, -1 after the loop.
        SetSkinSystemAnswers(c.composition, 1);
        HostedSkin s;
        XSkinSettings settings;
        settings.frameless = 1;
        settings.dropShadowFrame = 1;
        settings.extraStyle = 0;
        ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\" Color=\"#FF0000\"/>\n", settings));
        const DWORD style = DWORD(GetWindowLongW(s.host, GWL_STYLE));
        EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME), c.expected)
            << c.composition;
        // The whole window is client area.
        RECT window{}, client{};
        GetWindowRect(s.host, &window);
        GetClientRect(s.host, &client);
        // Client size equal to window size means there is no visible non-client border.
        EXPECT_EQ(client.right, window.right - window.left) << c.composition;
        EXPECT_EQ(client.bottom, window.bottom - window.top) << c.composition;
        if (c.ncActivate >= 0) {
            EXPECT_EQ(SendMessageW(s.host, WM_NCACTIVATE, FALSE, 0), c.ncActivate);
        }
    }
    SetSkinSystemAnswers(-1, -1);
}

namespace {

XXSkin* g_closingSkin = nullptr;

// Returns 0 without calling DefWindowProcW, so WM_CLOSE does not destroy the window.
LRESULT CALLBACK DeleteSkinOnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE && g_closingSkin) {
        delete g_closingSkin;   // as the uninstaller does: the window lives on
        g_closingSkin = nullptr;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(SkinHostWindow, DestroyingTheSkinGivesTheWindowBackItsProcedure) {
    TestWindow host(100, 60, true, DeleteSkinOnClose);
    // The procedure before any skin subclasses the window, to compare against after each delete.
    const LONG_PTR original = GetWindowLongPtrW(host, GWLP_WNDPROC);
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static ID=\"a\" Align=\"client\" Color=\"#00FF00\"/>\n")));
    XSkinSettings settings;
    settings.dpi = 96;

    // Deleted from outside.
    auto* skin = new XXSkin();
    ASSERT_TRUE(skin->LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings));
    skin->UpdateLayout();
    delete skin;
    EXPECT_EQ(GetWindowLongPtrW(host, GWLP_WNDPROC), original);
    // A resize and a repaint with no skin attached show the window still handles messages.
    SetWindowPos(host, nullptr, 0, 0, 150, 90, SWP_NOMOVE | SWP_NOZORDER);
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessagesUntilIdle();

    // Deleted by the window's own WM_CLOSE, while the subclass is handling it.
    g_closingSkin = new XXSkin();
    ASSERT_TRUE(g_closingSkin->LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml",
                                        L"", settings));
    g_closingSkin->UpdateLayout();
    // SendMessageW goes through the subclass to DeleteSkinOnClose, which deletes the skin while
    // the subclass is still handling WM_CLOSE.
    SendMessageW(host, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_closingSkin, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(host, GWLP_WNDPROC), original);
    SetWindowPos(host, nullptr, 0, 0, 160, 100, SWP_NOMOVE | SWP_NOZORDER);
    RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(IsWindow(host));
}

TEST(SkinHostWindow, DestroyingTheWindowFirstLeavesTheSkinDetached) {
    HostedSkin s;
    ASSERT_TRUE(s.Load("<Static ID=\"a\" Align=\"client\" Color=\"#00FF00\"/>\n"));
    DestroyWindow(s.host);
    // The skin's subclasser lets go of the destroyed window; host is set to null so the destructor
    // does not destroy it again.
    EXPECT_EQ(s.skin.subClasser.window, nullptr);
    s.host = nullptr;
}
