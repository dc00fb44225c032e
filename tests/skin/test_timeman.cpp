// The timer manager: control timers and their numbering, alpha fades stepped tick by tick
// (WM_TIMER sent to the fade window), and clearing. Skins are loaded into a hidden host window
// so that the timer windows' class is registered.
#include <gtest/gtest.h>

#include <vector>

#include "skin/skin.h"
#include "skin/timeman.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// A control that records its timer ticks.
class TickingControl : public AControlBase {
public:
    explicit TickingControl(XSkinSettings* settings) : AControlBase(settings) {}
    void OnTimer(UINT_PTR timer) override { ticks.push_back(timer); }
    std::vector<UINT_PTR> ticks;
};

// A loaded skin with one static panel named by ID PANEL.
struct FadeSkin {
    FadeSkin() {
        folder.Write(L"skin.xml",
                     SkinDocument("<Static Name=\"panel\" ID=\"PANEL\" Color=\"red\" Width=\"10\" Height=\"10\"/>\n"));
        ok = loaded.Load(folder.Folder()) && loaded.skin.OnSize(100, 50);
        if (ok) {
            panel = loaded.skin.GetControl(L"PANEL");
            ok = panel != nullptr;
        }
    }
    XSkinTimeMan& Manager() { return loaded.skin.timeMan; }
    // One tick of the fade window.
    void Tick() { SendMessageW(Manager().fadeWindow, WM_TIMER, XSKIN_FADE_TIMER, 0); }
    bool Shown() const { return panel->alignNode && panel->alignNode->spec.show; }

    SkinFolder folder;
    LoadedSkin loaded;
    AControlBase* panel = nullptr;
    bool ok = false;
};

TEST(XSkinTimeMan, ControlTimersAreNumberedFromOneAgainAfterAReload) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    TickingControl control(&s.loaded.skin.skinSettings);
    XSkinTimeMan& manager = s.Manager();
    EXPECT_EQ(manager.StartControlTimer(&control, 1000), 1u);
    EXPECT_EQ(manager.StartControlTimer(&control, 1000), 2u);
    ASSERT_NE(manager.controlTimerWindow, nullptr);

    // A tick reaches the control with its identifier; an unknown identifier is ignored.
    SendMessageW(manager.controlTimerWindow, WM_TIMER, 2, 0);
    SendMessageW(manager.controlTimerWindow, WM_TIMER, 7, 0);
    EXPECT_EQ(control.ticks, std::vector<UINT_PTR>{2});

    // KillControlTimer stops only the first (oldest) timer of the control.
    manager.KillControlTimer(&control);
    EXPECT_EQ(manager.controlTimers.count(1), 0u);
    EXPECT_EQ(manager.controlTimers.count(2), 1u);
    manager.KillControlTimer(&control);
    EXPECT_TRUE(manager.controlTimers.empty());
    EXPECT_EQ(manager.StartControlTimer(&control, 1000), 3u);

    const HWND oldWindow = manager.controlTimerWindow;
    s.loaded.skin.Clear(false);
    EXPECT_FALSE(IsWindow(oldWindow));
    EXPECT_EQ(manager.controlTimerWindow, nullptr);
    EXPECT_TRUE(manager.controlTimers.empty());
    ASSERT_TRUE(s.loaded.Load(s.folder.Folder()));
    EXPECT_EQ(manager.StartControlTimer(&control, 1000), 1u);
    manager.KillControlTimer(&control);
}

TEST(XSkinTimeMan, AFadeOutPassesItsAlphasAndEndsHidden) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    ASSERT_TRUE(s.Manager().StartFade(s.panel->id, 0, 51));
    ASSERT_NE(s.Manager().fadeWindow, nullptr);
    for (int expected : {204, 153, 102, 51, 0}) {
        s.Tick();
        EXPECT_EQ(s.panel->alpha, expected);
        EXPECT_TRUE(s.Shown()) << expected;
    }
    EXPECT_EQ(s.Manager().fades.size(), 1u);
    // The sixth tick hides the control and gives it its full alpha back.
    s.Tick();
    EXPECT_FALSE(s.Shown());
    EXPECT_EQ(s.panel->alpha, 255);
    EXPECT_TRUE(s.Manager().fades.empty());
    // The fade window keeps ticking with nothing to do.
    s.Tick();
    EXPECT_FALSE(s.Shown());
}

TEST(XSkinTimeMan, AFadeInShowsTheControlAtZeroAndEndsAtFullAlpha) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    s.panel->SetShow(false);
    ASSERT_TRUE(s.Manager().StartFade(s.panel->id, 1, 51));
    EXPECT_TRUE(s.Shown());
    EXPECT_EQ(s.panel->alpha, 0);
    for (int expected : {51, 102, 153, 204}) {
        s.Tick();
        EXPECT_EQ(s.panel->alpha, expected);
    }
    EXPECT_EQ(s.Manager().fades.size(), 1u);
    s.Tick();
    EXPECT_EQ(s.panel->alpha, 255);
    EXPECT_TRUE(s.Manager().fades.empty());
    EXPECT_TRUE(s.Shown());
}

TEST(XSkinTimeMan, StartFadeRefusals) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    XSkinTimeMan& manager = s.Manager();
    const int32_t id = s.panel->id;
    EXPECT_FALSE(manager.StartFade(id, 0, 0));
    EXPECT_FALSE(manager.StartFade(id, 1, -3));
    EXPECT_EQ(manager.fadeWindow, nullptr);
    // Shown at full alpha: nothing to fade in.
    EXPECT_FALSE(manager.StartFade(id, 1, 51));
    EXPECT_FALSE(manager.StartFade(id + 1000, 0, 51));
    EXPECT_TRUE(manager.fades.empty());

    ASSERT_TRUE(manager.StartFade(id, 0, 51));
    s.Tick();
    s.Tick();
    EXPECT_EQ(s.panel->alpha, 153);
    // The same direction again leaves the running fade alone.
    EXPECT_FALSE(manager.StartFade(id, 0, 10));
    ASSERT_EQ(manager.fades.size(), 1u);
    EXPECT_EQ(manager.fades.front().step, -51);
    // The other direction drops it and fades in from 0.
    ASSERT_TRUE(manager.StartFade(id, 1, 85));
    ASSERT_EQ(manager.fades.size(), 1u);
    EXPECT_EQ(manager.fades.front().step, 85);
    EXPECT_EQ(s.panel->alpha, 0);
    for (int expected : {85, 170, 255}) {
        s.Tick();
        EXPECT_EQ(s.panel->alpha, expected);
    }
    EXPECT_TRUE(manager.fades.empty());
}

TEST(XSkinTimeMan, TheFadeWindowsOwnTimerStepsTheFades) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    ASSERT_TRUE(s.Manager().StartFade(s.panel->id, 0, 128));
    // Three ticks end it; the limit only guards against a timer that never fires.
    const DWORD start = GetTickCount();
    while (!s.Manager().fades.empty() && GetTickCount() - start < 5000) PumpMessagesFor(20);
    EXPECT_TRUE(s.Manager().fades.empty());
    EXPECT_FALSE(s.Shown());
    EXPECT_EQ(s.panel->alpha, 255);
}

TEST(XSkinTimeMan, ClearingTheSkinDestroysTheWindows) {
    FadeSkin s;
    ASSERT_TRUE(s.ok) << s.loaded.Error().GetString();
    XSkinTimeMan& manager = s.Manager();
    TickingControl control(&s.loaded.skin.skinSettings);
    ASSERT_TRUE(manager.StartFade(s.panel->id, 0, 51));
    ASSERT_NE(manager.StartControlTimer(&control, 1000), 0u);
    const HWND fadeWindow = manager.fadeWindow;
    const HWND controlWindow = manager.controlTimerWindow;
    ASSERT_TRUE(IsWindow(fadeWindow) && IsWindow(controlWindow));
    wchar_t title[64] = {};
    GetWindowTextW(fadeWindow, title, 64);
    EXPECT_STREQ(title, XSKIN_TIMEMAN_NAME);
    EXPECT_EQ(GetParent(fadeWindow), nullptr);
    EXPECT_EQ(GetPropW(fadeWindow, XSKIN_TIMEMAN_PROP), &manager);

    s.loaded.skin.Clear(false);
    EXPECT_FALSE(IsWindow(fadeWindow));
    EXPECT_FALSE(IsWindow(controlWindow));
    EXPECT_EQ(manager.fadeWindow, nullptr);
    EXPECT_EQ(manager.controlTimerWindow, nullptr);
    EXPECT_TRUE(manager.fades.empty());
    EXPECT_TRUE(manager.controlTimers.empty());
    EXPECT_EQ(manager.lastControlTimerId, 0);
}

}  // namespace
