// The maximise handler: attached at load beside the skin's own subclass, the window style of
// both states, the client rectangle of WM_NCCALCSIZE (restored and maximised, with and without
// an auto-hiding taskbar, the taskbar's four edges), the restored window's region, and a
// window that outlives its skin (deleted inside the window's own WM_CLOSE).
#include <gtest/gtest.h>

#include <string>

#include "common/dpi.h"
#include "skin/fullscreen.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// The answer WM_NCCALCSIZE gives when the handler has computed the client rectangle itself.
constexpr LRESULT kRedrawBoth = WVR_HREDRAW | WVR_VREDRAW;

// The width trimmed from each edge at 96 DPI, from the system's metrics.
int ExpectedBorder() {
    // LoadFunctions must run first so the per-DPI function pointer is set; without it the fallback
    // uses the system's current metrics.
    XDpi& dpi = XDpi::Instance();
    dpi.LoadFunctions();
    if (dpi.pGetSystemMetricsForDpi)
        return dpi.pGetSystemMetricsForDpi(SM_CXSIZEFRAME, 96) +
               dpi.pGetSystemMetricsForDpi(SM_CXPADDEDBORDER, 96);
    return GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
}

RECT PrimaryWorkArea() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The primary monitor is the one containing the point (0, 0); its work area excludes the
    // taskbar.
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// Restores the system's taskbar answer when a test ends.
struct ForcedTaskbar {
    // Until the destructor passes nullptr, the handler gets this state in place of asking the
    // system about the taskbar.
    explicit ForcedTaskbar(const XTaskbarState& state) { SetTaskbarAnswer(&state); }
    ~ForcedTaskbar() { SetTaskbarAnswer(nullptr); }
};

// A visible host window with a skin that asks for the maximise handler.
struct FullscreenHost {
    // Settings are taken by value: fullScreen is forced on and a zero dpi becomes 96. folder is
    // declared first, so it exists before the body writes the skin file, and loaded stays false if
    // either the write or the load fails.
    explicit FullscreenHost(WNDPROC proc = nullptr, XSkinSettings settings = XSkinSettings())
        : host(CreateTestWindow(200, 150, true, proc, 40, 40)), skin(new XXSkin()) {
        settings.fullScreen = 1;
        if (settings.dpi == 0) settings.dpi = 96;
        loaded = folder.Write(L"skin.xml", SkinDocument("<Static Align=\"client\" Color=\"#00FF00\"/>\n")) &&
                 skin->LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"",
                                settings);
    }
    // The skin is deleted before the window is destroyed; a test that takes over either one sets
    // the member to null, so the destructor skips it.
    ~FullscreenHost() {
        delete skin;
        if (host && IsWindow(host)) DestroyWindow(host);
    }
    XFullscreenHandler* Handler() const { return skin ? skin->fullscreenHandler : nullptr; }

    SkinFolder folder;
    HWND host;
    XXSkin* skin;
    bool loaded = false;
};

// The client rectangle in screen coordinates.
RECT ClientOnScreen(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    // With two points, MapWindowPoints converts both corners of the rectangle in place.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

void ExpectRect(const RECT& actual, const RECT& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

}  // namespace

TEST(SkinFullscreen, LoadAttachesTheHandlerOnlyWhenAsked) {
    {
        FullscreenHost s;
        ASSERT_TRUE(s.loaded) << s.skin->GetLastErrorText().GetString();
        ASSERT_NE(s.Handler(), nullptr);
        EXPECT_EQ(s.Handler()->window, s.host);
        // Caption drawing is answered without drawing, beside the skin's own subclass.
        EXPECT_EQ(SendMessageW(s.host, XFULLSCREEN_WM_NCUAHDRAWCAPTION, 0, 0), 1);
        EXPECT_EQ(SendMessageW(s.host, WM_NCACTIVATE, FALSE, 0), 1);
        EXPECT_EQ(SendMessageW(s.host, WM_NCPAINT, 1, 0), 0);

        // A second load keeps the handler and the subclass and starts from the restored state.
        XFullscreenHandler* first = s.Handler();
        // state is set to 2 so the reload can show that it resets state to 0 and moves the old
        // value into previousState on the same handler object.
        first->state = 2;
        s.skin->Clear(false);
        XSkinSettings settings;
        settings.fullScreen = 1;
        settings.dpi = 96;
        ASSERT_TRUE(s.skin->LoadSkin(TestInstance(), s.host, s.folder.Folder().c_str(),
                                     L"skin.xml", L"", settings));
        EXPECT_EQ(s.Handler(), first);
        EXPECT_EQ(first->state, 0);
        EXPECT_EQ(first->previousState, 2);
        EXPECT_EQ(SendMessageW(s.host, XFULLSCREEN_WM_NCUAHDRAWCAPTION, 0, 0), 1);
    }
    LoadedSkin plain;
    SkinFolder folder;
    ASSERT_TRUE(folder.Write(L"skin.xml", SkinDocument("<Static Align=\"client\"/>\n")));
    ASSERT_TRUE(plain.Load(folder.Folder()));
    EXPECT_EQ(plain.skin.fullscreenHandler, nullptr);
    // Without the fullScreen setting no handler is made, and the caption message falls through to
    // the default procedure, which returns 0.
    EXPECT_EQ(SendMessageW(plain.host, XFULLSCREEN_WM_NCUAHDRAWCAPTION, 0, 0), 0);
}

TEST(SkinFullscreen, MaximisingSetsTheStyleAndTrimsTheClientArea) {
    // Both WS_SYSMENU settings are tried to show that maximising leaves that bit alone.
    for (const bool sysMenu : {false, true}) {
        FullscreenHost s;
        ASSERT_TRUE(s.loaded);
        XFullscreenHandler* handler = s.Handler();
        ASSERT_NE(handler, nullptr);
        LONG style = GetWindowLongW(s.host, GWL_STYLE);
        style = sysMenu ? (style | WS_SYSMENU) : (style & ~WS_SYSMENU);
        SetWindowLongW(s.host, GWL_STYLE, style);

        // Pumping lets the maximise messages reach the handler before state and style are checked.
        ShowWindow(s.host, SW_MAXIMIZE);
        PumpMessagesUntilIdle();
        ASSERT_TRUE(GetWindowLongW(s.host, GWL_STYLE) & WS_MAXIMIZE);
        EXPECT_EQ(handler->state, 2);
        EXPECT_EQ(handler->previousState, 0);
        const LONG maximised = GetWindowLongW(s.host, GWL_STYLE);
        EXPECT_EQ(maximised & WS_POPUP, 0);
        EXPECT_EQ(maximised & (WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
                  LONG(WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        // WS_SYSMENU stays as it was.
        EXPECT_EQ((maximised & WS_SYSMENU) != 0, sysMenu);

        // The frame is recalculated: the client area is the window less the border on every
        // side, whatever the caption would take.
        SetWindowPos(s.host, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        RECT windowRect{};
        GetWindowRect(s.host, &windowRect);
        const int border = ExpectedBorder();
        ExpectRect(ClientOnScreen(s.host),
                   RECT{windowRect.left + border, windowRect.top + border,
                        windowRect.right - border, windowRect.bottom - border});

        ShowWindow(s.host, SW_RESTORE);
        PumpMessagesUntilIdle();
        EXPECT_EQ(handler->state, 0);
        EXPECT_EQ(handler->previousState, 2);
        // Restored and not trimming: the previous procedure computes the client area.
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = RECT{10, 10, 110, 90};
        // Restored with default options, the handler passes WM_NCCALCSIZE on, so the answer is not
        // kRedrawBoth.
        EXPECT_NE(SendMessageW(s.host, WM_NCCALCSIZE, TRUE, LPARAM(&params)), kRedrawBoth);
    }
}

TEST(SkinFullscreen, StyleKeepsItsNumbers) {
    const bool options[4] = {true, true, false, false};
    TestWindow window(100, 80);
    XFullscreenHandler handler(options, true);
    ASSERT_TRUE(handler.Attach(window));
    // Attaching a window already attached returns false.
    EXPECT_FALSE(handler.Attach(window));   // the same window again: nothing to recalculate
    SetWindowLongW(window, GWL_STYLE, LONG(WS_POPUP | WS_VISIBLE | WS_BORDER | WS_DLGFRAME | WS_VSCROLL));
    const LONG start = GetWindowLongW(window, GWL_STYLE);   // the system may add bits of its own
    handler.state = 2;
    handler.ApplyStyle();
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE),
              LONG((DWORD(start) & 0x7F38FFFFu) | 0x00C70000u));
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_SYSMENU, 0);
}

TEST(SkinFullscreen, AdjustMaximizedRectTrimsByStateAndOptions) {
    const int border = ExpectedBorder();
    const RECT proposed{100, 50, 700, 450};
    struct Case {
        int state;
        bool trimWhenRestored;
        bool keepLeftEdge;
        bool adjusted;
        RECT expected;
    } cases[] = {
        {0, false, false, false, proposed},
        {0, true, false, true, {100 + border, 50, 700 - border, 450 - border}},
        {0, true, true, true, {100, 50, 700 - border, 450 - border}},
        {2, false, false, true, {100 + border, 50 + border, 700 - border, 450 - border}},
        {2, false, true, true, {100, 50 + border, 700 - border, 450 - border}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " trim " << c.trimWhenRestored
                                        << " keepLeft " << c.keepLeftEdge);
        const bool options[4] = {true, true, c.trimWhenRestored, c.keepLeftEdge};
        XFullscreenHandler handler(options, true);
        handler.state = c.state;
        RECT r = proposed;
        EXPECT_EQ(handler.AdjustMaximizedRect(r), c.adjusted);
        ExpectRect(r, c.expected);
    }
}

TEST(SkinFullscreen, AutoHidingTaskbarLeavesAOnePixelGapOnItsEdge) {
    const int border = ExpectedBorder();
    const RECT work = PrimaryWorkArea();
    const RECT proposed = work;
    // The trim of the maximised rectangle alone; each auto-hiding case removes one more pixel on
    // the taskbar's side.
    const RECT trimmed{work.left + border, work.top + border, work.right - border,
                       work.bottom - border};
    const LONG w = work.right - work.left, h = work.bottom - work.top;
    struct Case {
        const char* name;
        bool autoHide;
        bool ignoreTaskbar;
        RECT bar;
        RECT expected;
    } cases[] = {
        {"bottom", true, false, {work.left, work.bottom - 40, work.right, work.bottom},
         {trimmed.left, trimmed.top, trimmed.right, trimmed.bottom - 1}},
        {"top", true, false, {work.left, work.top, work.left + w, work.top + 40},
         {trimmed.left, trimmed.top + 1, trimmed.right, trimmed.bottom}},
        {"left", true, false, {work.left, work.top, work.left + 40, work.top + h},
         {trimmed.left + 1, trimmed.top, trimmed.right, trimmed.bottom}},
        {"right", true, false, {work.right - 40, work.top, work.right, work.bottom},
         {trimmed.left, trimmed.top, trimmed.right - 1, trimmed.bottom}},
        {"visible bottom", false, false, {work.left, work.bottom - 40, work.right, work.bottom},
         trimmed},
        {"ignored", true, true, {work.left, work.bottom - 40, work.right, work.bottom}, trimmed},
        {"covers the work area", true, false, work, trimmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XTaskbarState taskbar;
        taskbar.exists = true;
        taskbar.autoHide = c.autoHide;
        taskbar.rect = c.bar;
        ForcedTaskbar forced(taskbar);
        const bool options[4] = {true, true, false, false};
        XFullscreenHandler handler(options, c.ignoreTaskbar);
        handler.state = 2;
        RECT r = proposed;
        EXPECT_TRUE(handler.AdjustMaximizedRect(r));
        ExpectRect(r, c.expected);
    }
    // Without a taskbar window nothing more is trimmed.
    ForcedTaskbar none(XTaskbarState{});
    const bool options[4] = {true, true, false, false};
    XFullscreenHandler handler(options, false);
    handler.state = 2;
    RECT r = proposed;
    EXPECT_TRUE(handler.AdjustMaximizedRect(r));
    ExpectRect(r, trimmed);
}

TEST(SkinFullscreen, NcCalcSizeOfAMaximisedWindowWithAnAutoHidingTaskbar) {
    const RECT work = PrimaryWorkArea();
    XTaskbarState taskbar;
    taskbar.exists = true;
    taskbar.autoHide = true;
    taskbar.rect = RECT{work.left, work.bottom - 30, work.right, work.bottom};
    ForcedTaskbar forced(taskbar);
    XSkinSettings settings;
    // This setting reaches the handler as the ignore-taskbar argument, so the message path must
    // also remove the extra bottom pixel.
    settings.fullScreenOption5 = false;   // do not ignore the taskbar
    FullscreenHost s(nullptr, settings);
    ASSERT_TRUE(s.loaded);
    s.Handler()->state = 2;
    const int border = ExpectedBorder();
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = work;
    EXPECT_EQ(SendMessageW(s.host, WM_NCCALCSIZE, TRUE, LPARAM(&params)), kRedrawBoth);
    ExpectRect(params.rgrc[0], RECT{work.left + border, work.top + border, work.right - border,
                                    work.bottom - border - 1});
}

TEST(SkinFullscreen, RestoredWindowRegionFollowsTheSize) {
    FullscreenHost s;
    ASSERT_TRUE(s.loaded);
    XFullscreenHandler* handler = s.Handler();
    // Resizing gives the restored window a rectangular region matching the client size, and the
    // handler records that size.
    SetWindowPos(s.host, nullptr, 0, 0, 260, 170, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(s.host, &client);
    RECT box{};
    ASSERT_EQ(GetWindowRgnBox(s.host, &box), SIMPLEREGION);
    ExpectRect(box, RECT{0, 0, client.right, client.bottom});
    EXPECT_EQ(handler->regionSize[0], client.right);
    EXPECT_EQ(handler->regionSize[1], client.bottom);

    // The same size again makes no new region.
    HRGN held = handler->region;
    ASSERT_NE(held, nullptr);
    // A WM_SIZE with the recorded size keeps the existing region handle.
    SendMessageW(s.host, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    EXPECT_EQ(handler->region, held);
    // Another size does.
    SendMessageW(s.host, WM_SIZE, SIZE_RESTORED, MAKELPARAM(120, 90));
    EXPECT_NE(handler->region, held);
    ASSERT_EQ(GetWindowRgnBox(s.host, &box), SIMPLEREGION);
    ExpectRect(box, RECT{0, 0, 120, 90});

    // Maximised: no region.
    SendMessageW(s.host, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(300, 200));
    EXPECT_EQ(handler->region, nullptr);
    EXPECT_EQ(GetWindowRgnBox(s.host, &box), ERROR);
}

TEST(SkinFullscreen, WithoutManageRegionTheWindowKeepsNoRegion) {
    XSkinSettings settings;
    // The first option controls region handling; with it off, no region is ever set.
    settings.fullScreenOptions[0] = false;
    FullscreenHost s(nullptr, settings);
    ASSERT_TRUE(s.loaded);
    SetWindowPos(s.host, nullptr, 0, 0, 240, 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT box{};
    EXPECT_EQ(GetWindowRgnBox(s.host, &box), ERROR);
    EXPECT_EQ(s.Handler()->region, nullptr);
}

namespace {

// A window procedure has no other way to reach the test's skin, so the skin is passed through this
// global.
XXSkin* g_closingSkin = nullptr;

// Deletes the skin when the window is asked to close, and keeps the window.
LRESULT CALLBACK DeleteSkinOnClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        delete g_closingSkin;
        g_closingSkin = nullptr;
        // Returning 0 without DefWindowProcW keeps the window alive after the skin is gone.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

TEST(SkinFullscreen, SkinDeletedInsideWmCloseLeavesAWorkingWindow) {
    FullscreenHost s(&DeleteSkinOnClose);
    ASSERT_TRUE(s.loaded);
    // s.skin is nulled so the fixture's destructor does not delete the skin a second time.
    g_closingSkin = s.skin;
    s.skin = nullptr;
    // The skin is deleted while the window's own procedure is still running beneath both
    // subclasses.
    SendMessageW(s.host, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_closingSkin, nullptr);
    ASSERT_TRUE(IsWindow(s.host));
    // Neither subclass answers any more; the window goes on with its own procedure.
    EXPECT_EQ(SendMessageW(s.host, XFULLSCREEN_WM_NCUAHDRAWCAPTION, 0, 0), 0);
    SetWindowPos(s.host, nullptr, 0, 0, 180, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    NCCALCSIZE_PARAMS params{};
    params.rgrc[0] = RECT{0, 0, 100, 100};
    // Non-client, paint and size messages after the deletion must reach the window's own procedure
    // without touching the freed skin.
    SendMessageW(s.host, WM_NCCALCSIZE, TRUE, LPARAM(&params));
    InvalidateRect(s.host, nullptr, TRUE);
    PumpMessagesUntilIdle();
    EXPECT_TRUE(DestroyWindow(s.host));
    s.host = nullptr;
}

TEST(SkinFullscreen, SubclassesComeOffInAnyOrder) {
    // The skin's own subclass goes first (Clear), the handler stays and answers.
    FullscreenHost s;
    ASSERT_TRUE(s.loaded);
    // Clear(false) removes only the skin's own subclass; the handler's subclass stays and still
    // answers.
    s.skin->Clear(false);
    EXPECT_EQ(SendMessageW(s.host, XFULLSCREEN_WM_NCUAHDRAWCAPTION, 0, 0), 1);
    // The window goes: WM_DESTROY takes the handler's subclass off, the skin is deleted later.
    DestroyWindow(s.host);
    // WM_DESTROY detaches the handler, so its window is null while the skin, deleted later by the
    // fixture, still holds it.
    EXPECT_EQ(s.Handler()->window, nullptr);
    s.host = nullptr;
}
