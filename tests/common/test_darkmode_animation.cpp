// The painted controls' state animations through recording animation calls: how long an
// up-down's button fades and over which area, and which messages end a window's animations.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <vssym32.h>

#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_internal.h"
#include "tests/common/darkmode_fakes.h"
#include "tools/darkdialog/sampledialog.h"

namespace {

// What the recording calls saw.
struct AnimationLog {
    bool on = true;                        // client-area animation
    std::vector<DWORD> durations;          // of each animation begun
    std::vector<RECT> areas;               // and its area
    std::vector<std::string> transitions;  // "part:from>to" asked of the theme
    std::vector<HWND> stopped;             // windows whose animations were stopped
};
AnimationLog g_log;

bool RecordedSetting() { return g_log.on; }
BOOL WINAPI NoRunningFrame(HWND, HDC) { return FALSE; }
HANIMATIONBUFFER WINAPI RecordBegin(HWND, HDC, const RECT* area, BP_BUFFERFORMAT, BP_PAINTPARAMS*,
                                    BP_ANIMATIONPARAMS* params, HDC* from, HDC* to) {
    g_log.durations.push_back(params->dwDuration);
    g_log.areas.push_back(*area);
    *from = *to = nullptr;   // nothing to draw into
    return reinterpret_cast<HANIMATIONBUFFER>(1);
}
HRESULT WINAPI RecordEnd(HANIMATIONBUFFER, BOOL) { return S_OK; }
HRESULT WINAPI RecordStop(HWND window) {
    g_log.stopped.push_back(window);
    return S_OK;
}
// Each transition answers a time of its own: 200 + 10 x from + to.
HRESULT WINAPI RecordDuration(HTHEME, int part, int from, int to, int property, DWORD* duration) {
    if (property != TMT_TRANSITIONDURATIONS) return E_INVALIDARG;
    g_log.transitions.push_back(std::to_string(part) + ":" + std::to_string(from) + ">" + std::to_string(to));
    *duration = DWORD(200 + 10 * from + to);
    return S_OK;
}

class DarkModeAnimation : public ::testing::Test {
protected:
    void SetUp() override {
        Fakes() = DarkModeFakes();
        g_log = AnimationLog();
        UseFakes();
        ApplyDarkMode(nullptr, true);
        DarkMode::Animations() = {RecordedSetting, NoRunningFrame, RecordBegin, RecordEnd, RecordStop,
                                  RecordDuration};
        dialog = CreateSampleDialog(true, false);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(DarkMode::CustomColorsActive());
    }
    void TearDown() override {
        if (dialog) DestroyWindow(dialog);
        DarkMode::Animations() = DarkMode::SystemAnimations();
        UseSystem();
    }
    HWND Item(int id) const { return GetDlgItem(dialog, id); }
    HWND dialog = nullptr;
};

// Moves the cursor where it is over no part of window.
void CursorAwayFrom(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    SetCursorPos(r.right + 200, r.bottom + 200);
}

}  // namespace

// A button fades back to normal for half the theme's time (the second button's when both
// change); a change out of the normal state is shown at once. The area spares the first two
// columns of a vertical control.
TEST_F(DarkModeAnimation, UpDownFadesBackForHalfTheTransition) {
    HWND upDown = Item(kSampleUpDown);
    DWORD_PTR ref = 0;
    ASSERT_TRUE(DarkMode::HasSubclass(upDown, DarkMode::kUpDownSubclass, &ref));
    auto& d = *reinterpret_cast<DarkMode::ThemedControlData*>(ref);
    ASSERT_NE(d.Theme(upDown), nullptr) << "the test prefix has no theme for SPIN";
    ASSERT_FALSE(d.horizontal);
    ShowWindow(dialog, SW_SHOWNOACTIVATE);   // painted only when shown
    UpdateWindow(dialog);
    CursorAwayFrom(upDown);
    RECT client{};
    GetClientRect(upDown, &client);
    struct Case {
        const char* title;
        bool enabled;
        int first, second;        // the states painted last
        const char* transition;   // asked of the theme ("" for none)
        DWORD duration;
    } cases[] = {
        {"hot first button back to normal", true, 2, 1, "1:2>1", (200 + 21) / 2},
        {"pressed second button back to normal", true, 1, 3, "1:3>1", (200 + 31) / 2},
        {"enabled again: the second button's time", true, 4, 4, "1:4>1", (200 + 41) / 2},
        {"disabled from normal: at once", false, 1, 1, "", 0},
        {"no change", true, 1, 1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EnableWindow(upDown, c.enabled);
        d.firstState = c.first;
        d.secondState = c.second;
        g_log.durations.clear();
        g_log.areas.clear();
        g_log.transitions.clear();
        RedrawWindow(upDown, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ASSERT_EQ(g_log.durations.size(), 1u);
        EXPECT_EQ(g_log.durations[0], c.duration);
        EXPECT_EQ(g_log.transitions, std::vector<std::string>(*c.transition ? 1 : 0, c.transition));
        const RECT& area = g_log.areas[0];
        EXPECT_EQ(area.left, client.left + 2);
        EXPECT_EQ(area.top, client.top);
        EXPECT_EQ(area.right, client.right);
        EXPECT_EQ(area.bottom, client.bottom);
        const int state = c.enabled ? 1 : 4;
        EXPECT_EQ(d.firstState, state);
        EXPECT_EQ(d.secondState, state);
    }
}

// Check boxes, up-downs and drop-down combo boxes end their running animations when resized
// or destroyed, while animation is on.
TEST_F(DarkModeAnimation, ResizeAndDestroyStopTheAnimations) {
    struct Case {
        int control;
        bool on;
    } cases[] = {
        {kSampleCheck, false}, {kSampleUpDown, false}, {kSampleCheck, true},
        {kSampleRadio, true},  {kSampleUpDown, true},  {kSampleComboDropDown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + (c.on ? " animated" : " not animated"));
        HWND control = Item(c.control);
        ASSERT_NE(control, nullptr);
        g_log.on = c.on;
        g_log.stopped.clear();
        RECT r{};
        GetClientRect(control, &r);
        SetWindowPos(control, nullptr, 0, 0, r.right + 3, r.bottom + 1,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // A combo box may size itself again inside the call: one stop or more, all its own.
        EXPECT_EQ(g_log.stopped.empty(), !c.on) << "resized";
        EXPECT_EQ(g_log.stopped, std::vector<HWND>(g_log.stopped.size(), control)) << "resized";
        g_log.stopped.clear();
        if (!c.on) continue;
        DestroyWindow(control);
        EXPECT_EQ(g_log.stopped, std::vector<HWND>(1, control)) << "destroyed";
    }
}
