// A test host: a real window on the virtual display with a skin of buttons (plain, menu, a
// linked pair, CommandR, HTCAPTION, UseAlphaRegion, disabled, with a tooltip and an OnClick
// script). Messages are sent to the host window as the system would send them, and the host
// logs, in order, its WM_COMMAND and WM_XSKINNOTIFY_* messages and the callback's OnCommand.
// State frames are read back from the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/controls/button.h"
#include "skin/skin.h"
#include "skin/tooltip.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Each state frame is kFrame pixels square, so a strip x maps to frame x / kFrame; for example, x
// = 45 gives 45 / 20 = 2, the pressed frame.
constexpr int kFrame = 20;
// State frames, 0xAABBGGRR: normal red, hover green, pressed blue, disabled grey.
constexpr uint32_t kStates[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};

// Four kFrame-square frames side by side; the top-left 5 x 5 pixels of the normal frame are
// transparent (for UseAlphaRegion).
std::string StatesPng() {
    // The strip is 4 * kFrame = 80 pixels wide and kFrame high. Only the frame at x 0..19 can hold
    // x < 5, so only the normal frame gets the transparent corner.
    return PngOfPixels(4 * kFrame, kFrame, [](int x, int y) {
        // For example, (3, 3) returns 0 (fully transparent), while (25, 3) falls in frame 1 and
        // returns the hover green.
        return x < 5 && y < 5 ? 0u : kStates[x / kFrame];
    });
}

// Lines end in CRLF. These numbers are the ones that show up in the log lines, e.g. "WM_COMMAND
// 2001" for PLAIN and 2010 for its CommandR.
const char kIds[] = "#define PLAIN 2001\r\n#define MENU 2002\r\n#define LEFT 2003\r\n#define RIGHT 2004\r\n"
                    "#define CMD_RIGHT 2010\r\n#define CAPTION 2005\r\n#define SHAPED 2006\r\n"
                    "#define OFF 2007\r\n#define SCRIPTED 2008\r\n#define LABEL 2009\r\n";

// Buttons in a row at y = 10, 30 pixels apart; LABEL below them.
const char kBody[] =
    "<Static ID=\"PANEL\" Align=\"client\" Color=\"#303030\">\n"
    "  <Button ID=\"PLAIN\" Align=\"fixed\" Left=\"10\" Top=\"10\" Image=\"s.png\" Tooltip=\"Plain tip\" CommandR=\"CMD_RIGHT\" OnClick=\"Note(1);\"/>\n"
    "  <Button ID=\"MENU\" Align=\"fixed\" Left=\"40\" Top=\"10\" Image=\"s.png\" MenuButton=\"1\"/>\n"
    "  <Button ID=\"LEFT\" Align=\"fixed\" Left=\"70\" Top=\"10\" Image=\"s.png\" Link=\"RIGHT\"/>\n"
    "  <Button ID=\"RIGHT\" Align=\"fixed\" Left=\"100\" Top=\"10\" Image=\"s.png\" Link=\"LEFT\"/>\n"
    "  <Button ID=\"CAPTION\" Align=\"fixed\" Left=\"130\" Top=\"10\" Image=\"s.png\" NcHitTest=\"HTCAPTION\"/>\n"
    "  <Button ID=\"SHAPED\" Align=\"fixed\" Left=\"160\" Top=\"10\" Image=\"s.png\" UseAlphaRegion=\"1\"/>\n"
    "  <Button ID=\"OFF\" Align=\"fixed\" Left=\"190\" Top=\"10\" Image=\"s.png\" Enable=\"0\"/>\n"
    "  <Button ID=\"SCRIPTED\" Align=\"fixed\" Left=\"220\" Top=\"10\" Image=\"s.png\" OnClick=\"SetText(LABEL, &quot;clicked&quot;); Hide(SHAPED);\"/>\n"
    "  <Static ID=\"LABEL\" Align=\"fixed\" Left=\"10\" Top=\"50\" Width=\"200\" Height=\"20\" Text=\"idle\" FontFace=\"DejaVu Sans\"/>\n"
    "</Static>\n";

// Acts as both the skin callback and the shared log that HostProc writes to, so a test sees
// callback calls and window messages in one ordered list.
struct HostLog : IXSkinCallback {
    void OnCommand(UINT id, const wchar_t* name) override {
        entries.push_back(L"OnCommand " + std::to_wstring(id) + L" " + name);
    }
    bool CallFunc(const wchar_t* name, XScriptValue* const* args, XScriptValue*) override {
        // Only the exact name "Note@i" is handled; it returns false for any other name.
        if (std::wstring(name) != L"Note@i") return false;
        // Logs the integer payload of the first argument after Deref; for PLAIN's
        // OnClick="Note(1);" this gives "Note 1".
        entries.push_back(L"Note " + std::to_wstring(args[0]->Deref()->payload.intValue));
        return true;
    }
    std::vector<std::wstring> entries;
};

// HostProc is a plain window procedure and cannot reach the Host, so it finds the log through this
// pointer. Host sets it on construction and clears it on destruction, after which every message
// falls through to DefWindowProcW.
HostLog* g_log = nullptr;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_log) {
        // WM_COMMAND is logged by its low word (the control ID) and consumed.
        if (message == WM_COMMAND) {
            g_log->entries.push_back(L"WM_COMMAND " + std::to_wstring(LOWORD(wParam)));
            return 0;
        }
        if (message == WM_XSKINNOTIFY_MOUSEOVER) {
            // Every move reports again; the log keeps one line per run of reports.
            const std::wstring line = L"OVER " + std::to_wstring(wParam);
            // A run of moves over one button yields one line. "OVER 2001, OVER 2001" logs once,
            // but "OVER 2001, LEAVE 2001, OVER 2001" logs three lines, because only the last entry
            // is compared.
            if (g_log->entries.empty() || g_log->entries.back() != line) g_log->entries.push_back(line);
            return 0;
        }
        if (message == WM_XSKINNOTIFY_MOUSELEAVE) {
            g_log->entries.push_back(L"LEAVE " + std::to_wstring(wParam));
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Host {
    Host() {
        g_log = &log;
        folder.Write(L"s.png", StatesPng());
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(kBody, "<Style TooltipStyle=\"window\"/>"));
        window = CreateTestWindow(300, 100, true, HostProc, 20, 20);
        XSkinSettings settings;
        settings.dpi = 96;
        settings.themedDefaults = false;
        settings.alphaTransition = 0;
        settings.fontEngine = 0;
        settings.callback = &log;
        // On failure ok stays false and nothing below runs; each test asserts on ok, and the first
        // test also prints GetLastErrorText.
        ok = skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"ids.h", settings);
        if (ok) {
            skin.UpdateLayout();
            // The window is painted and the queue drained here, so the first pixel read sees drawn
            // frames.
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            PumpMessagesUntilIdle();
            // Messages produced while loading and painting are dropped, so each test's log starts
            // empty.
            log.entries.clear();
        }
    }
    // The skin is cleared while the window still exists, and g_log is reset only after the window
    // is destroyed, so messages sent during destruction still find a valid log.
    ~Host() {
        skin.Clear(false);
        DestroyWindow(window);
        g_log = nullptr;
    }
    // Returns the midpoint of the control's rect in client coordinates; a rect {10, 10, 30, 30}
    // gives (20, 20).
    POINT Centre(const wchar_t* id) {
        const RECT& r = skin.GetControl(id)->rect;
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Send(UINT message, POINT p, WPARAM keys = 0) {
        // MAKELPARAM packs x in the low word and y in the high word; negative values such as -40
        // are stored as their 16-bit form.
        SendMessageW(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    void Move(POINT p) { Send(WM_MOUSEMOVE, p); }
    // Moves first, so the button has seen the cursor before the press, matching the order in which
    // the system delivers these messages.
    void Click(POINT p) {
        Move(p);
        Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
        Send(WM_LBUTTONUP, p);
    }
    // Lets posted messages (commands, notifications) arrive.
    std::vector<std::wstring> Take() {
        // Pumping first lets posted WM_COMMAND and notification messages land in the log. The swap
        // then hands them over and leaves the log empty for the next step.
        PumpMessagesUntilIdle(500);
        std::vector<std::wstring> taken;
        taken.swap(log.entries);
        return taken;
    }
    // The window's pixel once the queued repaints have run.
    COLORREF WindowPixel(POINT p) {
        PumpMessagesUntilIdle(500);
        // UpdateWindow runs any pending WM_PAINT at once, so GetPixel reads the repainted frame
        // rather than a stale one.
        UpdateWindow(window);
        HDC dc = GetDC(window);
        const COLORREF c = GetPixel(dc, p.x, p.y);
        ReleaseDC(window, dc);
        return c;
    }
    // dynamic_cast yields null when the ID names a control that is not an XButton.
    XButton* Button(const wchar_t* id) { return dynamic_cast<XButton*>(skin.GetControl(id)); }

    SkinFolder folder;
    HostLog log;
    HWND window = nullptr;
    XXSkin skin;
    bool ok = false;
};

using Log = std::vector<std::wstring>;

// Turns an 0xAABBGGRR frame colour into a COLORREF and drops alpha; 0xFF00FF00 becomes RGB(0,
// 0xFF, 0).
COLORREF Rgb(uint32_t pixel) { return RGB(pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF); }

}  // namespace

TEST(ButtonHost, PressAndReleasePostOnceAndRunTheScript) {
    Host h;
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // "Note 1" comes first because PLAIN's OnClick script runs during the click itself.
    h.Click(h.Centre(L"PLAIN"));
    // The callback hears the command when the message window delivers it; the posted WM_COMMAND
    // arrives after that.
    EXPECT_EQ(h.Take(), (Log{L"Note 1", L"OVER 2001", L"OnCommand 2001 PLAIN", L"WM_COMMAND 2001"}));
}

TEST(ButtonHost, PressLeaveAndReleaseElsewherePostNothing) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT inside = h.Centre(L"PLAIN");
    h.Move(inside);
    h.Send(WM_LBUTTONDOWN, inside, MK_LBUTTON);
    // y = 90 lies below the button row and below LABEL (y 50 to 70), so the release lands on the
    // panel.
    const POINT away{inside.x, 90};
    h.Move(away);
    h.Send(WM_LBUTTONUP, away);
    const Log log = h.Take();
    // Searching for "COMMAND" catches both "WM_COMMAND" and "OnCommand" lines.
    for (const std::wstring& line : log) EXPECT_EQ(line.find(L"COMMAND"), std::wstring::npos) << line;
}

TEST(ButtonHost, ADoubleClickPostsTwice) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT p = h.Centre(L"MENU") ;
    (void)p;
    const POINT q = h.Centre(L"CAPTION");
    h.Move(q);
    h.Send(WM_LBUTTONDOWN, q, MK_LBUTTON);
    h.Send(WM_LBUTTONUP, q);
    // The second press arrives as WM_LBUTTONDBLCLK. The test expects it to count as a press, so
    // the two releases give two commands.
    h.Send(WM_LBUTTONDBLCLK, q, MK_LBUTTON);
    h.Send(WM_LBUTTONUP, q);
    int commands = 0;
    for (const std::wstring& line : h.Take()) commands += line == L"WM_COMMAND 2005";
    EXPECT_EQ(commands, 2);
}

TEST(ButtonHost, ARightClickPostsCommandRAndRunsNoScript) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT p = h.Centre(L"PLAIN");
    h.Move(p);
    h.Send(WM_RBUTTONDOWN, p, MK_RBUTTON);
    h.Send(WM_RBUTTONUP, p);
    // The log has no "Note 1" line: the right button sends CommandR's ID and leaves PLAIN's
    // OnClick script unrun.
    EXPECT_EQ(h.Take(), (Log{L"OVER 2001", L"OnCommand 2010 CMD_RIGHT", L"WM_COMMAND 2010"}));
}

TEST(ButtonHost, AMenuButtonDeliversInsideTheClick) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT p = h.Centre(L"MENU");
    h.Move(p);
    h.Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    h.Send(WM_LBUTTONUP, p);
    // Without pumping: the command was sent during the release.
    bool sent = false;
    // Reads log.entries directly instead of calling Take, because Take would pump the queue and
    // hide whether the command arrived synchronously.
    for (const std::wstring& line : h.log.entries) sent |= line == L"WM_COMMAND 2002";
    EXPECT_TRUE(sent);
    // Drains anything still posted before the Host is destroyed.
    h.Take();
}

TEST(ButtonHost, LinkedButtonsLightAndLeaveTogether) {
    Host h;
    ASSERT_TRUE(h.ok);
    h.Move(h.Centre(L"LEFT"));
    // State 1 is the hover index into kStates. The link makes RIGHT light up although the cursor
    // is over LEFT.
    EXPECT_EQ(h.Button(L"LEFT")->VisualState(), 1);
    EXPECT_EQ(h.Button(L"RIGHT")->VisualState(), 1);
    EXPECT_EQ(h.WindowPixel(h.Centre(L"RIGHT")), Rgb(kStates[1]));
    h.Move(POINT{5, 90});
    EXPECT_EQ(h.Button(L"LEFT")->VisualState(), 0);
    EXPECT_EQ(h.Button(L"RIGHT")->VisualState(), 0);
    EXPECT_EQ(h.WindowPixel(h.Centre(L"LEFT")), Rgb(kStates[0]));
    EXPECT_EQ(h.WindowPixel(h.Centre(L"RIGHT")), Rgb(kStates[0]));
    // The button's own bitmap holds the same 0xAABBGGRR packing as kStates, so it is compared
    // without Rgb. (10, 10) lies outside the transparent corner.
    EXPECT_EQ(h.Button(L"RIGHT")->bitmap.GetPixel(10, 10), kStates[0]);
    const Log log = h.Take();
    // The leave is reported for LEFT, the button the cursor actually left.
    EXPECT_NE(std::find(log.begin(), log.end(), L"LEAVE 2003"), log.end());
}

TEST(ButtonHost, StateFramesShowInTheWindow) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT p = h.Centre(L"PLAIN");
    EXPECT_EQ(h.WindowPixel(p), Rgb(kStates[0]));
    h.Move(p);
    EXPECT_EQ(h.WindowPixel(p), Rgb(kStates[1]));
    h.Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    EXPECT_EQ(h.WindowPixel(p), Rgb(kStates[2]));
    h.Send(WM_LBUTTONUP, p);
    EXPECT_EQ(h.WindowPixel(p), Rgb(kStates[1]));
    EXPECT_EQ(h.WindowPixel(h.Centre(L"OFF")), Rgb(kStates[3]));
    // The transparent corner of a frame shows the panel.
    const RECT& r = h.skin.GetControl(L"SHAPED")->rect;
    // (left + 1, top + 1) falls inside the 5 x 5 transparent corner, so the panel's #303030 shows
    // through.
    EXPECT_EQ(h.WindowPixel(POINT{r.left + 1, r.top + 1}), RGB(0x30, 0x30, 0x30));
    h.Take();
}

TEST(ButtonHost, CaptureKeepsTheReleaseOutsideTheWindowAndNoLeave) {
    Host h;
    ASSERT_TRUE(h.ok);
    const POINT p = h.Centre(L"PLAIN");
    h.Move(p);
    h.Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
    XButton* plain = h.Button(L"PLAIN");
    // With the button holding capture, mouse messages reach it even at points outside the window.
    h.skin.SetCapture(plain);
    h.Move(POINT{-40, 200});
    EXPECT_EQ(plain->VisualState(), 2);   // still held: no leave reached it
    h.Send(WM_LBUTTONUP, POINT{-40, 200});
    // Capture is released only after the release message has reached the button.
    h.skin.SetCapture(nullptr);
    EXPECT_EQ(plain->VisualState(), 1);   // the release outside the window reached it
    const Log log = h.Take();
    EXPECT_EQ(std::find(log.begin(), log.end(), L"LEAVE 2001"), log.end());
}

TEST(ButtonHost, HitTestsDisabledAndShapedButtons) {
    Host h;
    ASSERT_TRUE(h.ok);
    POINT screen = h.Centre(L"CAPTION");
    ClientToScreen(h.window, &screen);
    // WM_NCHITTEST takes screen coordinates, hence the ClientToScreen conversion.
    EXPECT_EQ(SendMessageW(h.window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCAPTION);
    screen = h.Centre(L"PLAIN");
    ClientToScreen(h.window, &screen);
    EXPECT_EQ(SendMessageW(h.window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), HTCLIENT);

    h.Click(h.Centre(L"OFF"));
    const RECT& r = h.skin.GetControl(L"SHAPED")->rect;
    // Neither this click nor the click on the disabled OFF button may produce any command line.
    h.Click(POINT{r.left + 1, r.top + 1});   // a transparent pixel of the normal frame
    for (const std::wstring& line : h.Take())
        EXPECT_EQ(line.find(L"COMMAND"), std::wstring::npos) << line;
    h.Click(h.Centre(L"SHAPED"));
    const Log log = h.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), L"WM_COMMAND 2006"), log.end());
}

TEST(ButtonHost, FocusWheelAndKeys) {
    Host h;
    ASSERT_TRUE(h.ok);
    h.Click(h.Centre(L"PLAIN"));
    EXPECT_EQ(h.skin.focusControl, h.skin.GetControl(L"PLAIN"));
    // (290, 90) is right of the last button and below LABEL, so no control is hit.
    h.Send(WM_LBUTTONDOWN, POINT{290, 90}, MK_LBUTTON);   // empty skin: the focus goes
    h.Send(WM_LBUTTONUP, POINT{290, 90});
    EXPECT_EQ(h.skin.focusControl, nullptr);
    // A horizontal wheel that nobody handles climbs to the root and is not handled.
    POINT p = h.Centre(L"PLAIN");
    SetCursorPos(0, 0);
    ClientToScreen(h.window, &p);
    SetCursorPos(p.x, p.y);
    // MAKEWPARAM(0, 120) puts a delta of 120 in the high word with no keys, and lParam carries
    // screen coordinates; a return of 0 is expected.
    EXPECT_EQ(SendMessageW(h.window, WM_MOUSEHWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(p.x, p.y)), 0);
    h.Take();
}

TEST(ButtonHost, OnClickScriptsChangeTheSkin) {
    Host h;
    ASSERT_TRUE(h.ok);
    const RECT shaped = h.skin.GetControl(L"SHAPED")->rect;
    // The centre lies outside the transparent corner, so it shows a frame colour rather than the
    // panel.
    const POINT inShaped{(shaped.left + shaped.right) / 2, (shaped.top + shaped.bottom) / 2};
    EXPECT_NE(h.WindowPixel(inShaped), RGB(0x30, 0x30, 0x30));
    h.Click(h.Centre(L"SCRIPTED"));
    h.Take();
    EXPECT_EQ(h.skin.GetControl(L"LABEL")->GetText(), L"clicked");
    EXPECT_EQ(h.skin.GetControl(L"SHAPED")->alignNode->spec.show, 0);
    // Applies the pending invalidation from Hide so that the next pixel read shows the panel.
    h.skin.ProcessInvalidate();
    EXPECT_EQ(h.WindowPixel(inShaped), RGB(0x30, 0x30, 0x30));   // hidden: the panel shows
}

TEST(ButtonHost, TheTooltipShowsAfterTheDelayWhenTheCursorStays) {
    Host h;
    ASSERT_TRUE(h.ok);
    POINT p = h.Centre(L"PLAIN");
    POINT screen = p;
    ClientToScreen(h.window, &screen);
    // The real cursor is placed over PLAIN because the timer handler checks that the cursor has
    // not moved.
    SetCursorPos(screen.x, screen.y);
    h.Move(p);
    ASSERT_NE(h.skin.tooltipObject, nullptr);
    // Timer 1 fires: the cursor has not moved, so the tooltip window shows the text.
    SendMessageW(h.skin.messageWindow, WM_TIMER, XSKIN_TIMER_TOOLTIP_SHOW, 0);
    EXPECT_TRUE(IsWindowVisible(h.skin.tooltipObject->window));
    EXPECT_EQ(std::wstring(h.skin.tooltipObject->ShownText().GetString()), L"Plain tip");
    // Moving onto empty space hides the tooltip window.
    h.Move(POINT{290, 90});
    EXPECT_FALSE(IsWindowVisible(h.skin.tooltipObject->window));
    h.Take();
}
