// Input routing through a visible host window: the tests send the window real mouse and key
// messages, so the subclass hands them to the skin, and recording controls log what reaches
// them with their relative points. Hover and leave order with the notifications, capture,
// focus, the sizing zones and hit-test codes, the horizontal wheel, keys, right-to-left skins,
// child skins and skins that are not laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "skin/controls/button.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

std::vector<std::string> g_log;
std::function<void()> g_reload;

std::string Narrow(const XString& text) {
    std::string out;
    for (const wchar_t* c = text.GetString(); *c; ++c) out += char(*c);
    return out;
}

std::string At(POINT point) { return std::to_string(point.x) + "," + std::to_string(point.y); }

// A control that logs its input calls. Attributes: Result (what the button and key handlers
// return), WheelResult (the wheel handlers), Focusable, Capture (takes the capture on a left
// press and gives it back on the left release), NcHit (its hit-test code), Partner (the ID
// of its linked control) and Reload (its move, left press and wheel handlers run g_reload, which
// reloads the skin as a host that reloads its skin from a command does).
class RecBox : public AControlBase {
public:
    explicit RecBox(XSkinSettings* settings) : AControlBase(settings) {}
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& spec) override {
        if (!AControlBase::LoadAttributes(element, spec)) return false;
        XString value;
        if (GetAttr(element, L"Result", value)) result = _wtoi(value);
        if (GetAttr(element, L"WheelResult", value)) wheelResult = _wtoi(value);
        if (GetAttr(element, L"Focusable", value)) focusable = value == L"1";
        if (GetAttr(element, L"Capture", value)) capture = value == L"1";
        if (GetAttr(element, L"NcHit", value)) ncHitTest = _wtoi(value);
        if (GetAttr(element, L"Partner", value)) partner = value;
        if (GetAttr(element, L"Reload", value)) reload = value == L"1";
        return true;
    }
    void Log(const char* what, POINT point, int nonClient = -1) {
        std::string line = std::string(what) + " " + Narrow(name) + " " + At(point);
        if (nonClient >= 0) line += " nc" + std::to_string(nonClient);
        g_log.push_back(line);
    }
    int OnMouseMove(POINT point, int keys) override {
        Log("move", point, keys);
        if (reload) return Reload();
        AControlBase::OnMouseMove(point, keys);
        return result;
    }
    void OnMouseLeave() override {
        g_log.push_back("leave " + Narrow(name));
        AControlBase::OnMouseLeave();
    }
    int OnLButtonDown(POINT point, int nonClient) override {
        Log("down", point, nonClient);
        if (reload) return Reload();
        if (capture) SetCapture();
        return result;
    }
    int OnLButtonUp(POINT point, int nonClient) override {
        Log("up", point, nonClient);
        if (capture && captured) ReleaseCapture();
        return result;
    }
    int OnLButtonDblClk(POINT point) override {
        Log("dblclk", point);
        return result;
    }
    int OnRButtonDown(POINT point) override {
        Log("rdown", point);
        return result;
    }
    int OnRButtonUp(POINT point) override {
        Log("rup", point);
        return result;
    }
    int OnMouseHWheel(UINT keys, UINT delta, POINT point) override {
        g_log.push_back("hwheel " + Narrow(name) + " " + std::to_string(delta));
        if (reload) return Reload() - 1;
        return wheelResult;
    }
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override {
        g_log.push_back("key " + Narrow(name) + " " + std::to_string(key) + " " +
                        std::to_string(repeat) + " " + std::to_string(flags));
        return result;
    }
    // Reloads the skin, which deletes this control: nothing of it may be touched afterwards.
    int Reload() {
        const std::function<void()> hook = g_reload;
        hook();
        return 1;
    }
    int CanFocus() override { return focusable ? 1 : 0; }
    void OnKillFocus() override { g_log.push_back("killfocus " + Narrow(name)); }
    AControlBase* GetLinkedControl() override {
        return partner.IsEmpty() || !skin ? nullptr : skin->GetControl(partner);
    }

    int result = 0;
    int wheelResult = 0;
    bool focusable = false;
    bool capture = false;
    XString partner;
    bool reload = false;
};

AControlBase* CreateRecBox(void*, XSkinSettings* settings) { return new RecBox(settings); }

// Logs the mouse notifications by the control's id.
class NotifyLog : public IXSkinCallback {
public:
    void OnNotify(UINT message, WPARAM wParam, LPARAM) override {
        if (message == WM_XSKINNOTIFY_MOUSEOVER) g_log.push_back("notify over " + std::to_string(wParam));
        if (message == WM_XSKINNOTIFY_MOUSELEAVE) g_log.push_back("notify leave " + std::to_string(wParam));
    }
};

constexpr int kHostX = 100, kHostY = 120;

LPARAM Pt(int x, int y) { return MAKELPARAM(uint16_t(int16_t(x)), uint16_t(int16_t(y))); }

// Keeps the real cursor away from the test windows.
void ParkCursor() { SetCursorPos(1270, 1010); }

// A visible host window at (kHostX, kHostY) with a skin of recording controls.
struct InputHost {
    explicit InputHost(int width = 200, int height = 100)
        : host(CreateTestWindow(width, height, true, nullptr, kHostX, kHostY)) {
        ParkCursor();
        g_log.clear();
    }
    ~InputHost() {
        skin.Clear(false);
        if (host && IsWindow(host)) DestroyWindow(host);
        g_log.clear();
    }
    bool Load(const std::string& body, XSkinSettings settings = XSkinSettings(), bool layout = true) {
        if (settings.dpi == 0) settings.dpi = 96;
        settings.callback = &callback;
        skin.RegisterControlFactory(L"Rec", CreateRecBox, nullptr);
        if (!folder.Write(L"skin.xml", SkinDocument(body)) ||
            !skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings)) {
            error = Narrow(skin.GetLastErrorText());
            return false;
        }
        if (layout) skin.UpdateLayout();
        g_log.clear();
        return true;
    }
    LRESULT Send(UINT message, int x, int y, WPARAM wParam = 0) {
        return SendMessageW(host, message, wParam, Pt(x, y));
    }
    // A non-client message at the screen position of a client point.
    LRESULT SendScreen(UINT message, int x, int y, WPARAM wParam = 0) {
        const POINT p = Screen(x, y);
        return SendMessageW(host, message, wParam, Pt(p.x, p.y));
    }
    POINT Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(host, &p);
        return p;
    }
    void CursorAt(int x, int y) {
        const POINT p = Screen(x, y);
        SetCursorPos(p.x, p.y);
    }
    // Gives the host window the keyboard focus.
    bool Focus() {
        SetForegroundWindow(host);
        ::SetFocus(host);
        return GetFocus() == host;
    }
    RecBox* Rec(const wchar_t* id) { return static_cast<RecBox*>(skin.GetControl(id)); }
    // The mouse notifications posted to the host window, in order, as the callback logs them.
    std::vector<std::string> TakePosted() {
        std::vector<std::string> posted;
        const UINT low = std::min(WM_XSKINNOTIFY_MOUSEOVER, WM_XSKINNOTIFY_MOUSELEAVE);
        const UINT high = std::max(WM_XSKINNOTIFY_MOUSEOVER, WM_XSKINNOTIFY_MOUSELEAVE);
        MSG msg;
        while (PeekMessageW(&msg, host, low, high, PM_REMOVE)) {
            if (msg.message == WM_XSKINNOTIFY_MOUSEOVER)
                posted.push_back("notify over " + std::to_string(msg.wParam));
            else if (msg.message == WM_XSKINNOTIFY_MOUSELEAVE)
                posted.push_back("notify leave " + std::to_string(msg.wParam));
        }
        return posted;
    }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> taken;
        taken.swap(g_log);
        return taken;
    }

    SkinFolder folder;
    HWND host;
    NotifyLog callback;
    XXSkin skin;
    std::string error;
};

using Lines = std::vector<std::string>;

std::string Id(AControlBase* control) { return std::to_string(control->id); }

// Two controls side by side, a third without ID, on an area that takes no input.
constexpr char kTwoControls[] =
    "<Rec Name=\"A\" ID=\"a\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\" Focusable=\"1\"/>\n"
    "<Rec Name=\"B\" ID=\"b\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"30\" Focusable=\"1\"/>\n"
    "<Rec Name=\"N\" Align=\"fixed\" Left=\"110\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n";

}  // namespace

TEST(SkinInput, MoveFromOneControlToAnotherLeavesThenEnters) {
    InputHost s;
    ASSERT_TRUE(s.Load(kTwoControls)) << s.error;
    RecBox* a = s.Rec(L"a");
    RecBox* b = s.Rec(L"b");
    ASSERT_TRUE(a && b);
    ASSERT_NE(a->id, 0);

    s.Send(WM_MOUSEMOVE, 15, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"move A 5,10 nc0", "notify over " + Id(a)}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify over " + Id(a)}));
    EXPECT_EQ(s.skin.hoverList, (std::vector<AControlBase*>{a}));
    EXPECT_TRUE(s.skin.mouseTracking);
    // Every move over a control reports again; the list keeps one entry.
    s.Send(WM_MOUSEMOVE, 16, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"move A 6,10 nc0", "notify over " + Id(a)}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify over " + Id(a)}));
    EXPECT_EQ(s.skin.hoverList.size(), 1u);

    s.Send(WM_MOUSEMOVE, 70, 25);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave A", "notify leave " + Id(a), "move B 10,15 nc0",
                                  "notify over " + Id(b)}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify leave " + Id(a), "notify over " + Id(b)}));
    EXPECT_EQ(s.skin.hoverList, (std::vector<AControlBase*>{b}));

    // A control with id 0 gets the calls and reports nothing.
    s.Send(WM_MOUSEMOVE, 120, 25);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave B", "notify leave " + Id(b), "move N 10,15 nc0"}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify leave " + Id(b)}));
    s.Send(WM_MOUSEMOVE, 180, 80);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave N"}));
    EXPECT_TRUE(s.TakePosted().empty());
    EXPECT_TRUE(s.skin.hoverList.empty());
    EXPECT_EQ(s.skin.hoverControl, nullptr);

    // A non-client move arrives in screen coordinates and reaches the control as non-client.
    s.SendScreen(WM_NCMOUSEMOVE, 62, 12, HTCAPTION);
    EXPECT_EQ(s.TakeLog(), (Lines{"move B 2,2 nc1", "notify over " + Id(b)}));
}

TEST(SkinInput, LinkedControlKeepsTheHover) {
    InputHost s;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"A\" ID=\"a\" Partner=\"b\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"
        "<Rec Name=\"B\" ID=\"b\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"))
        << s.error;
    s.Send(WM_MOUSEMOVE, 15, 20);
    s.Send(WM_MOUSEMOVE, 70, 20);   // over A's partner: A stays hovered
    s.Send(WM_MOUSEMOVE, 170, 80);  // over neither
    EXPECT_EQ(s.TakeLog(), (Lines{"move A 5,10 nc0", "notify over " + Id(s.Rec(L"a")),
                                  "move B 10,10 nc0", "notify over " + Id(s.Rec(L"b")),
                                  "leave B", "notify leave " + Id(s.Rec(L"b")), "leave A",
                                  "notify leave " + Id(s.Rec(L"a"))}));
}

TEST(SkinInput, MouseLeaveOfTheWindow) {
    InputHost s;
    ASSERT_TRUE(s.Load(kTwoControls)) << s.error;
    RecBox* a = s.Rec(L"a");
    ASSERT_TRUE(s.Focus());
    // The cursor is still over A (a menu covered the window): A stays.
    s.CursorAt(15, 20);
    s.Send(WM_MOUSEMOVE, 15, 20);
    s.TakeLog();
    SendMessageW(s.host, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(s.TakeLog().empty());
    EXPECT_FALSE(s.skin.mouseTracking);
    EXPECT_EQ(s.skin.hoverList.size(), 1u);
    // Inside the window but off A: A leaves.
    s.Send(WM_MOUSEMOVE, 15, 20);
    s.CursorAt(180, 80);
    s.TakeLog();
    SendMessageW(s.host, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave A", "notify leave " + Id(a)}));
    // Outside the window everything leaves, wherever the controls are.
    s.CursorAt(15, 20);
    s.Send(WM_MOUSEMOVE, 15, 20);
    ParkCursor();
    s.TakeLog();
    s.TakePosted();
    SendMessageW(s.host, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave A", "notify leave " + Id(a)}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify leave " + Id(a)}));
    EXPECT_TRUE(s.skin.hoverList.empty());
}

TEST(SkinInput, CaptureGetsMovesAndTheReleaseOutsideWithoutLeaving) {
    InputHost s;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"A\" ID=\"a\" Capture=\"1\" Result=\"1\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"
        "<Rec Name=\"B\" ID=\"b\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"))
        << s.error;
    RecBox* a = s.Rec(L"a");
    RecBox* b = s.Rec(L"b");
    s.Send(WM_MOUSEMOVE, 15, 20);
    s.Send(WM_LBUTTONDOWN, 15, 20, MK_LBUTTON);
    EXPECT_EQ(s.skin.captureControl, a);
    EXPECT_TRUE(s.skin.captureFlag);
    EXPECT_EQ(GetCapture(), s.host);
    s.TakeLog();
    // Over B and outside the window: the moves go to A, with no leave.
    s.Send(WM_MOUSEMOVE, 70, 20, MK_LBUTTON);
    s.Send(WM_MOUSEMOVE, -30, 150, MK_LBUTTON);
    EXPECT_EQ(s.TakeLog(), (Lines{"move A 60,10 nc0", "notify over " + Id(a),
                                  "move A -40,140 nc0", "notify over " + Id(a)}));
    // The release far outside reaches A, which gives the capture back.
    s.Send(WM_LBUTTONUP, -30, 150);
    EXPECT_EQ(s.TakeLog(), (Lines{"up A -40,140 nc0"}));
    EXPECT_EQ(s.skin.captureControl, nullptr);
    EXPECT_FALSE(s.skin.captureFlag);
    EXPECT_NE(GetCapture(), s.host);
    // Released, A hears that the mouse left it.
    s.Send(WM_MOUSEMOVE, 70, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave A", "notify leave " + Id(a), "move B 10,10 nc0",
                                  "notify over " + Id(b)}));

    // The window's leave does not reach the capture control either; B, hovered, leaves.
    s.Send(WM_LBUTTONDOWN, 15, 20, MK_LBUTTON);
    s.Send(WM_MOUSEMOVE, 70, 20, MK_LBUTTON);
    s.TakeLog();
    SendMessageW(s.host, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"leave B", "notify leave " + Id(b)}));
    EXPECT_TRUE(s.skin.hoverList.empty());
    s.Send(WM_LBUTTONUP, 70, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"up A 60,10 nc0"}));
}

TEST(SkinInput, PressesMoveTheFocusAndReleasesDoNot) {
    InputHost s;
    ASSERT_TRUE(s.Load(kTwoControls)) << s.error;
    RecBox* a = s.Rec(L"a");
    s.Send(WM_LBUTTONDOWN, 15, 20, MK_LBUTTON);
    EXPECT_EQ(s.skin.focusControl, a);
    EXPECT_EQ(s.TakeLog(), (Lines{"down A 5,10 nc0"}));
    // A release over B: B gets it, the focus stays on A.
    s.Send(WM_LBUTTONUP, 70, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"up B 10,10 nc0"}));
    EXPECT_EQ(s.skin.focusControl, a);
    // A press on a control that takes no focus leaves the focus where it is.
    s.Send(WM_LBUTTONDOWN, 120, 20, MK_LBUTTON);
    EXPECT_EQ(s.TakeLog(), (Lines{"down N 10,10 nc0"}));
    EXPECT_EQ(s.skin.focusControl, a);
    // A right press moves the focus too.
    s.Send(WM_RBUTTONDOWN, 70, 20, MK_RBUTTON);
    s.Send(WM_RBUTTONUP, 15, 20);
    EXPECT_EQ(s.TakeLog(), (Lines{"rdown B 10,10", "killfocus A", "rup A 5,10"}));
    EXPECT_EQ(s.skin.focusControl, s.Rec(L"b"));
    // A press on empty skin takes the focus away.
    s.Send(WM_LBUTTONDOWN, 180, 80, MK_LBUTTON);
    EXPECT_EQ(s.TakeLog(), (Lines{"killfocus B"}));
    EXPECT_EQ(s.skin.focusControl, nullptr);
}

TEST(SkinInput, DoubleClickAndResultsOfTheHandlers) {
    InputHost s;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"A\" ID=\"a\" Result=\"1\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"
        "<Rec Name=\"B\" ID=\"b\" Align=\"fixed\" Left=\"60\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"))
        << s.error;
    // WM_LBUTTONDBLCLK is answered with the control's result when it is not 0.
    EXPECT_EQ(s.Send(WM_LBUTTONDBLCLK, 12, 11), 1);
    EXPECT_EQ(s.Send(WM_LBUTTONDBLCLK, 62, 11), 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"dblclk A 2,1", "dblclk B 2,1"}));
    EXPECT_EQ(s.skin.DispatchMouseUp(POINT{12, 11}, 0, 0), 1);
    EXPECT_EQ(s.skin.DispatchMouseUp(POINT{12, 11}, 4, 0), 0);   // no such kind
    EXPECT_EQ(s.skin.DispatchMouseDown(POINT{12, 11}, 3, 0), 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"up A 2,1 nc0"}));
    // A disabled root takes nothing.
    s.skin.enabled = 0;
    s.Send(WM_MOUSEMOVE, 12, 11);
    s.Send(WM_LBUTTONDOWN, 12, 11);
    s.Send(WM_LBUTTONUP, 12, 11);
    EXPECT_TRUE(s.TakeLog().empty());
}

TEST(SkinInput, NonClientPressOnAControlIsHandled) {
    InputHost s;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"A\" ID=\"a\" Result=\"1\" NcHit=\"2\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"))
        << s.error;
    RECT before{};
    GetWindowRect(s.host, &before);
    // Over a caption control the press is the control's: the window does not start moving.
    EXPECT_EQ(s.SendScreen(WM_NCLBUTTONDOWN, 12, 11, HTCAPTION), 0);
    s.SendScreen(WM_NCLBUTTONUP, 13, 11, HTCAPTION);
    EXPECT_EQ(s.TakeLog(), (Lines{"down A 2,1 nc1", "up A 3,1 nc1"}));
    RECT after{};
    GetWindowRect(s.host, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
}

TEST(SkinInput, SizingZonesAnswerHitTestsAndKeepPressesFromControls) {
    const int sx = std::min(GetSystemMetrics(SM_CXSIZEFRAME), 8);
    const int sy = std::min(GetSystemMetrics(SM_CYSIZEFRAME), 8);
    const struct {
        int borderWidth, topBorderWidth, cornerSize, dpi;
        int x, y;
        int expected;   // WM_NCHITTEST; 0 = the press reaches the control below
    } cases[] = {
        // Zones of 3 pixels (top 2) and corners of 10 in a 200 x 100 skin.
        {3, 2, 10, 96, 2, 50, HTLEFT},
        {3, 2, 10, 96, 3, 50, HTLEFT},
        {3, 2, 10, 96, 4, 50, 0},
        {3, 2, 10, 96, 197, 50, HTRIGHT},
        {3, 2, 10, 96, 196, 50, 0},
        {3, 2, 10, 96, 100, 2, HTTOP},
        {3, 2, 10, 96, 100, 3, 0},
        {3, 2, 10, 96, 100, 97, HTBOTTOM},
        {3, 2, 10, 96, 1, 10, HTTOPLEFT},
        {3, 2, 10, 96, 10, 1, HTTOPLEFT},
        {3, 2, 10, 96, 198, 9, HTTOPRIGHT},
        {3, 2, 10, 96, 191, 3, HTTOPRIGHT},
        {3, 2, 10, 96, 190, 90, HTBOTTOMRIGHT},
        {3, 2, 10, 96, 2, 95, HTBOTTOMLEFT},
        {3, 2, 10, 96, 10, 98, HTBOTTOMLEFT},
        {3, 2, 10, 96, 100, 50, 0},
        // Scaled at 144 DPI: 3 -> 4, corner 10 -> 15.
        {3, 2, 10, 144, 4, 50, HTLEFT},
        {3, 2, 10, 144, 5, 50, 0},
        {3, 2, 10, 144, 185, 96, HTBOTTOMRIGHT},
        // From the system metrics; the top border width has no effect; corners of 16.
        {0, 7, 0, 96, sx, 50, HTLEFT},
        {0, 7, 0, 96, sx + 1, 50, 0},
        {0, 7, 0, 96, 100, sy, HTTOP},
        {0, 7, 0, 96, 100, sy + 1, 0},
        {0, 7, 0, 96, 16, 1, HTTOPLEFT},
        {0, 7, 0, 96, 17, sy + 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.borderWidth << " dpi " << c.dpi << " at " << c.x
                                        << "," << c.y);
        InputHost s;
        XSkinSettings settings;
        settings.resizeBorder = 1;
        settings.borderWidth = c.borderWidth;
        settings.topBorderWidth = c.topBorderWidth;
        settings.cornerSize = c.cornerSize;
        settings.dpi = c.dpi;
        ASSERT_TRUE(s.Load("<Rec Name=\"Back\" ID=\"back\" Align=\"client\" Result=\"1\"/>\n", settings))
            << s.error;
        EXPECT_EQ(s.skin.OnNcHitTest(s.Screen(c.x, c.y)), c.expected);
        // 0 leaves the answer to the window's own handling.
        EXPECT_EQ(s.SendScreen(WM_NCHITTEST, c.x, c.y), c.expected ? c.expected : HTCLIENT);
        s.Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        if (c.expected)
            EXPECT_TRUE(s.TakeLog().empty());
        else
            EXPECT_EQ(s.TakeLog(), (Lines{"down Back " + At(POINT{c.x, c.y}) + " nc0"}));
    }
}

TEST(SkinInput, NoSizingZonesWithoutTheFlagOrWhenMaximised) {
    for (const bool maximised : {false, true}) {
        InputHost s;
        XSkinSettings settings;
        settings.resizeBorder = maximised ? 1 : 0;
        settings.fullScreen = maximised ? 1 : 0;
        settings.borderWidth = 4;
        ASSERT_TRUE(s.Load("<Rec Name=\"Back\" ID=\"back\" Align=\"client\"/>\n", settings)) << s.error;
        if (maximised) {
            ASSERT_NE(s.skin.fullscreenHandler, nullptr);
            s.skin.fullscreenHandler->state = 2;
        }
        EXPECT_EQ(s.skin.OnNcHitTest(s.Screen(2, 50)), 0) << maximised;
        s.Send(WM_LBUTTONDOWN, 2, 50, MK_LBUTTON);
        EXPECT_EQ(s.TakeLog(), (Lines{"down Back 2,50 nc0"})) << maximised;
    }
}

TEST(SkinInput, HitTestCodesOfControls) {
    const struct {
        int resizeBorder;
        int x, y;
        int hitTest;
        bool pressReaches;
    } cases[] = {
        // A caption control answers HTCAPTION and still takes its presses.
        {0, 30, 20, HTCAPTION, true},
        {1, 30, 20, HTCAPTION, true},
        // A control that reports a sizing code makes the press the frame's.
        {0, 130, 20, HTBOTTOMRIGHT, false},
        {1, 130, 20, HTBOTTOMRIGHT, false},
        // Where no control reports a code, the window's own handling answers.
        {0, 100, 70, HTCLIENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resizeBorder << " at " << c.x << "," << c.y);
        InputHost s;
        XSkinSettings settings;
        settings.resizeBorder = c.resizeBorder;
        settings.borderWidth = 4;
        ASSERT_TRUE(s.Load(
            "<Rec Name=\"Cap\" ID=\"cap\" NcHit=\"2\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n"
            "<Rec Name=\"Grip\" ID=\"grip\" NcHit=\"17\" Align=\"fixed\" Left=\"110\" Top=\"10\" Width=\"40\" Height=\"30\"/>\n",
            settings))
            << s.error;
        EXPECT_EQ(s.SendScreen(WM_NCHITTEST, c.x, c.y), c.hitTest);
        s.Send(WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        EXPECT_EQ(s.TakeLog().size(), c.pressReaches ? 1u : 0u);
    }
}

TEST(SkinInput, ButtonsInTheSizingZonesAnswerForThemselves) {
    InputHost s;
    XSkinSettings settings;
    settings.resizeBorder = 1;
    settings.borderWidth = 4;
    ASSERT_TRUE(s.Load(
        "<Button ID=\"plain\" Color=\"#808080\" Align=\"fixed\" Left=\"0\" Top=\"20\" Width=\"30\" Height=\"20\"/>\n"
        "<Button ID=\"cap\" Color=\"#808080\" NcHitTest=\"HTCAPTION\" Align=\"fixed\" Left=\"0\" Top=\"45\" Width=\"30\" Height=\"20\"/>\n"
        "<Button ID=\"size\" Color=\"#808080\" NcHitTest=\"HTLEFT\" Align=\"fixed\" Left=\"0\" Top=\"70\" Width=\"30\" Height=\"15\"/>\n",
        settings))
        << s.error;
    const struct {
        const wchar_t* button;   // null: none there
        int y;
        int hitTest;             // 0: the window's own answer
        bool pressReaches;
    } cases[] = {
        {L"plain", 30, 0, true},
        {L"cap", 55, HTCAPTION, true},
        {L"size", 75, HTLEFT, false},
        {nullptr, 42, HTLEFT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(s.skin.OnNcHitTest(s.Screen(2, c.y)), c.hitTest);
        EXPECT_EQ(s.SendScreen(WM_NCHITTEST, 2, c.y), c.hitTest ? c.hitTest : HTCLIENT);
        s.Send(WM_LBUTTONDOWN, 2, c.y, MK_LBUTTON);
        if (c.button) {
            auto* button = dynamic_cast<XButton*>(s.skin.GetControl(c.button));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->held != 0, c.pressReaches);
            s.Send(WM_LBUTTONUP, 2, c.y);
        }
    }
    // A non-client press on the caption button is the button's, not the window's.
    auto* cap = dynamic_cast<XButton*>(s.skin.GetControl(L"cap"));
    EXPECT_EQ(s.SendScreen(WM_NCLBUTTONDOWN, 10, 55, HTCAPTION), 0);
    EXPECT_TRUE(cap->held);
    s.SendScreen(WM_NCLBUTTONUP, 10, 55, HTCAPTION);
    EXPECT_FALSE(cap->held);
}

TEST(SkinInput, HorizontalWheelClimbsToTheRoot) {
    InputHost s;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"Outer\" ID=\"outer\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"100\" Height=\"60\" Focusable=\"1\">\n"
        "  <Rec Name=\"Inner\" ID=\"inner\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"30\" Height=\"20\"/>\n"
        "</Rec>\n"))
        << s.error;
    s.CursorAt(35, 35);
    const WPARAM wheel = MAKEWPARAM(0, WHEEL_DELTA);
    EXPECT_EQ(SendMessageW(s.host, WM_MOUSEHWHEEL, wheel, Pt(0, 0)), 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"hwheel Inner 120", "hwheel Outer 120"}));
    // The parent that handles it ends the climb.
    s.Rec(L"outer")->wheelResult = 1;
    EXPECT_EQ(SendMessageW(s.host, WM_MOUSEHWHEEL, MAKEWPARAM(0, uint16_t(-WHEEL_DELTA)), Pt(0, 0)), 1);
    EXPECT_EQ(s.TakeLog(), (Lines{"hwheel Inner 65416", "hwheel Outer 65416"}));
    // Over no control the focus control takes it.
    s.CursorAt(180, 90);
    EXPECT_EQ(SendMessageW(s.host, WM_MOUSEHWHEEL, wheel, Pt(0, 0)), 0);
    EXPECT_TRUE(s.TakeLog().empty());
    s.skin.SetFocus(s.Rec(L"outer"));
    EXPECT_EQ(SendMessageW(s.host, WM_MOUSEHWHEEL, wheel, Pt(0, 0)), 1);
    EXPECT_EQ(s.TakeLog(), (Lines{"hwheel Outer 120"}));
    ParkCursor();
}

TEST(SkinInput, KeysGoToTheFocusControl) {
    InputHost s;
    ASSERT_TRUE(s.Load(kTwoControls)) << s.error;
    const LPARAM keyData = 1 | (0x1E << 16);
    EXPECT_EQ(SendMessageW(s.host, WM_KEYDOWN, 'A', keyData), 0);
    EXPECT_EQ(s.skin.OnKeyDown('A', 1, 0), 0);
    EXPECT_TRUE(s.TakeLog().empty());
    s.Send(WM_LBUTTONDOWN, 70, 20, MK_LBUTTON);
    s.Rec(L"b")->result = 1;
    s.TakeLog();
    EXPECT_EQ(SendMessageW(s.host, WM_KEYDOWN, VK_RIGHT, keyData), 1);
    EXPECT_EQ(s.skin.OnKeyDown(VK_LEFT, 2, 0), 1);
    // The control gets the repeat count and the key flags of lParam.
    EXPECT_EQ(SendMessageW(s.host, WM_KEYDOWN, VK_DOWN, 3 | (0x150 << 16) | (1 << 30)), 1);
    EXPECT_EQ(s.TakeLog(), (Lines{"key B 39 1 30", "key B 37 2 0", "key B 40 3 16720"}));
}

TEST(SkinInput, F10GoesToTheFocusControlFirst) {
    InputHost s;
    ASSERT_TRUE(s.Load(kTwoControls)) << s.error;
    s.Send(WM_LBUTTONDOWN, 70, 20, MK_LBUTTON);
    s.TakeLog();
    const LPARAM f10 = 1 | (0x44 << 16), altF10 = f10 | (KF_ALTDOWN << 16), altX = 1 | (0x2D << 16) | (KF_ALTDOWN << 16);
    const struct {
        const char* name;
        WPARAM key;
        LPARAM data;
        int controlResult;
        LRESULT result;
        Lines log;
    } cases[] = {
        {"F10 taken", VK_F10, f10, 1, 1, {"key B 121 1 68"}},
        {"F10 left to the window", VK_F10, f10, 0, 0, {"key B 121 1 68"}},
        {"Alt+F10", VK_F10, altF10, 1, 0, {}},
        {"Alt+X", 'X', altX, 1, 0, {}},
    };
    for (const auto& c : cases) {
        s.Rec(L"b")->result = c.controlResult;
        EXPECT_EQ(SendMessageW(s.host, WM_SYSKEYDOWN, c.key, c.data), c.result) << c.name;
        EXPECT_EQ(s.TakeLog(), c.log) << c.name;
    }
}

TEST(SkinInput, RightToLeftMirrorsEveryRoute) {
    InputHost s;
    XSkinSettings settings;
    settings.rightToLeft = true;
    settings.resizeBorder = 1;
    settings.borderWidth = 3;
    ASSERT_TRUE(s.Load(
        "<Rec Name=\"L\" ID=\"l\" Align=\"left\" Width=\"40\" Focusable=\"1\"/>\n"
        "<Rec Name=\"C\" ID=\"c\" Align=\"client\"/>\n",
        settings))
        << s.error;
    RecBox* l = s.Rec(L"l");
    ASSERT_EQ(l->rect.left, 160);   // laid out on the right
    ASSERT_TRUE(s.Focus());
    // Client x 10 is skin x 190: L's x 30.
    s.Send(WM_MOUSEMOVE, 10, 50);
    s.Send(WM_LBUTTONDOWN, 10, 50, MK_LBUTTON);
    s.Send(WM_LBUTTONUP, 11, 50);
    EXPECT_EQ(s.TakeLog(), (Lines{"move L 30,50 nc0", "notify over " + Id(l), "down L 30,50 nc0",
                                  "up L 29,50 nc0"}));
    EXPECT_EQ(s.skin.focusControl, l);
    // The window's leave with the cursor at client x 10: still over L.
    s.CursorAt(10, 50);
    SendMessageW(s.host, WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(s.TakeLog().empty());
    // The wheel at the cursor.
    SendMessageW(s.host, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(s.TakeLog(), (Lines{"hwheel L 120"}));
    // The skin's left edge is the window's right one.
    EXPECT_EQ(s.SendScreen(WM_NCHITTEST, 2, 50), HTRIGHT);
    EXPECT_EQ(s.SendScreen(WM_NCHITTEST, 198, 50), HTLEFT);
    s.Send(WM_LBUTTONDOWN, 198, 50, MK_LBUTTON);
    EXPECT_TRUE(s.TakeLog().empty());
    s.Send(WM_LBUTTONDOWN, 150, 50, MK_LBUTTON);
    EXPECT_EQ(s.TakeLog(), (Lines{"down C 50,50 nc0"}));
    ParkCursor();
}

TEST(SkinInput, ChildSkinInputIsRoutedByTheRoot) {
    InputHost s;
    ASSERT_TRUE(s.folder.Write(L"child.xml", SkinDocument(
        "<Rec Name=\"K\" ID=\"k\" Align=\"fixed\" Left=\"5\" Top=\"5\" Width=\"20\" Height=\"20\" Focusable=\"1\" Result=\"1\"/>\n")));
    ASSERT_TRUE(s.Load(
        "<ChildSkin ID=\"kid\" File=\"child.xml\" Align=\"fixed\" Left=\"50\" Top=\"10\" Width=\"100\" Height=\"50\"/>\n"))
        << s.error;
    auto* child = static_cast<XXSkin*>(s.skin.GetControl(L"kid"));
    ASSERT_NE(child, nullptr);
    auto* k = static_cast<RecBox*>(child->GetControl(L"k"));
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->rect.left, 55);
    s.Send(WM_MOUSEMOVE, 60, 20);
    EXPECT_EQ(s.TakePosted(), (Lines{"notify over " + Id(k)}));
    s.Send(WM_LBUTTONDOWN, 61, 20, MK_LBUTTON);
    // Off K but over the child skin, which takes input as a control of the root.
    s.Send(WM_MOUSEMOVE, 100, 50);
    EXPECT_EQ(s.TakeLog(), (Lines{"move K 5,5 nc0", "notify over " + Id(k), "down K 6,5 nc0",
                                  "leave K", "notify leave " + Id(k), "notify over " + Id(child)}));
    EXPECT_EQ(s.TakePosted(), (Lines{"notify leave " + Id(k), "notify over " + Id(child)}));
    // Focus and hover live on the root skin.
    EXPECT_EQ(s.skin.focusControl, k);
    EXPECT_EQ(child->focusControl, nullptr);
    s.Send(WM_MOUSEMOVE, 60, 20);
    EXPECT_EQ(s.skin.hoverList, (std::vector<AControlBase*>{k}));
    EXPECT_TRUE(child->hoverList.empty());
    // The child skin's own routes do nothing.
    s.TakeLog();
    EXPECT_EQ(child->OnMouseMove(POINT{60, 20}, 0), 0);
    EXPECT_EQ(child->DispatchMouseDown(POINT{60, 20}, 0, 0), 0);
    EXPECT_TRUE(s.TakeLog().empty());
}

TEST(SkinInput, NoInputWithoutALaidOutSkinOrWithInputOff) {
    for (const int variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        InputHost s;
        XSkinSettings settings;
        settings.resizeBorder = 1;
        settings.borderWidth = 4;
        ASSERT_TRUE(s.Load("<Rec Name=\"Back\" ID=\"back\" Align=\"client\" Focusable=\"1\" Result=\"1\" NcHit=\"2\"/>\n",
                           settings, variant != 0))
            << s.error;
        if (variant == 0) {
            ASSERT_TRUE(IsRectEmpty(&s.skin.rect));
        }
        if (variant == 1) s.skin.inputAllowed = false;
        if (variant == 2) s.skin.loaded = false;
        EXPECT_EQ(s.skin.ControlFromPoint(POINT{50, 50}), nullptr);
        EXPECT_EQ(s.skin.OnMouseMove(POINT{50, 50}, 0), 0);
        EXPECT_EQ(s.skin.OnLButtonDown(POINT{50, 50}, 0), 0);
        EXPECT_EQ(s.skin.DispatchMouseUp(POINT{50, 50}, 0, 0), 0);
        EXPECT_EQ(s.SendScreen(WM_NCHITTEST, 50, 50), HTCLIENT);   // the window's own answer
        if (variant != 1) {
            EXPECT_EQ(s.skin.OnNcHitTest(s.Screen(2, 50)), 0);
        }
        EXPECT_TRUE(s.TakeLog().empty());
        EXPECT_TRUE(s.TakePosted().empty());
    }
}

TEST(SkinInput, AHandlerThatReloadsTheSkinEndsTheRoute) {
    // The controls of the new tree may take the addresses of the old ones: the route must not
    // mistake them for the control it called.
    const std::string tree =
        "<Rec Name=\"Outer\" ID=\"outer\" Align=\"client\" Focusable=\"1\">\n"
        "  <Rec Name=\"A\" ID=\"a\" Align=\"fixed\" Left=\"10\" Top=\"10\" Width=\"40\" Height=\"30\" Focusable=\"1\" Result=\"1\" WheelResult=\"1\"%s/>\n"
        "</Rec>\n";
    const auto document = [&](const char* extra) {
        std::string text = tree;
        text.replace(text.find("%s"), 2, extra);
        return text;
    };
    for (const UINT message : {UINT(WM_LBUTTONDOWN), UINT(WM_MOUSEMOVE), UINT(WM_MOUSEHWHEEL)}) {
        SCOPED_TRACE(message);
        InputHost s;
        ASSERT_TRUE(s.Load(document(" Reload=\"1\""))) << s.error;
        bool reloaded = false;
        g_reload = [&] {
            s.skin.Clear(false);
            reloaded = s.Load(document(""));
        };
        s.CursorAt(15, 20);
        s.Send(message, 15, 20);
        ParkCursor();
        g_reload = nullptr;
        EXPECT_TRUE(reloaded) << s.error;
        // The old A got the call; nothing of the old tree or the new one is touched afterwards.
        EXPECT_TRUE(s.TakeLog().empty());   // the reload emptied the log; nothing came after
        EXPECT_EQ(s.skin.focusControl, nullptr);
        EXPECT_TRUE(s.skin.hoverList.empty());
        EXPECT_TRUE(s.TakePosted().empty());
        // The reloaded skin works.
        s.Send(WM_LBUTTONDOWN, 15, 20);
        EXPECT_EQ(s.TakeLog(), (Lines{"down A 5,10 nc0"}));
        EXPECT_EQ(s.skin.focusControl, s.Rec(L"a"));
    }
}
