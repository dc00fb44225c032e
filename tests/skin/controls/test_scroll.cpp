// The scroll container and the splitter in a real host window on the virtual display. Skins are
// written by the tests; input is sent to the host window as the system would send it, with the
// cursor placed by SetCursorPos where a control reads GetCursorPos. The repeat timer of the
// scroll buttons is driven by sending WM_TIMER to the skin's control-timer window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/builtin_controls.h"
#include "skin/controls/scroll.h"
#include "skin/controls/splitter.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Colours of the bar images, 0xAABBGGRR. State frames: normal, hover, pressed, disabled.
constexpr uint32_t kStates[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF808080};
constexpr uint32_t kBackground = 0xFF00FFFF;   // yellow track
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int kBar = 10;         // bar width: thumb frame width
constexpr int kButton = 20;      // up and down button height

// A PNG of four frameWidth x height frames in the state colours.
std::string StatesPng(int frameWidth, int height, int width = -1) {
    return FramesPng(kStates, frameWidth, height, width);
}

AControlBase* FindByName(AControlBase* control, const wchar_t* name) {
    if (control->name == name) return control;
    for (AControlBase* child : control->children)
        if (AControlBase* found = FindByName(child, name)) return found;
    return nullptr;
}

// A visible host window at (kWindowX, kWindowY) with a skin of the given body.
constexpr int kWindowX = 40, kWindowY = 40;

struct Host {
    explicit Host(const std::string& body, int width = 300, int height = 200, bool rtl = false) {
        folder.Write(L"thumb.png", StatesPng(kBar, 10));
        folder.Write(L"up.png", StatesPng(kBar, kButton));
        folder.Write(L"dn.png", StatesPng(kBar, kButton));
        folder.Write(L"bg.png", MakePng(kBar, 30, kBackground));
        folder.Write(L"odd.png", StatesPng(kBar, 10, 4 * kBar + 2));
        folder.Write(L"skin.xml", SkinDocument(body));
        // No earlier test's cursor, nor a mouse move it left queued, reaches the new window.
        SetCursorPos(1200, 1000);
        PumpMessagesUntilIdle(300);
        window = CreateTestWindow(width, height, true, nullptr, kWindowX, kWindowY);
        XSkinSettings settings;
        settings.dpi = 96;
        settings.themedDefaults = false;
        settings.rightToLeft = rtl;
        ok = skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"", settings);
        if (ok) {
            skin.UpdateLayout();
            PumpMessagesUntilIdle(500);
        }
    }
    ~Host() {
        ::ReleaseCapture();
        skin.Clear(false);
        DestroyWindow(window);
    }
    AControlBase* Control(const wchar_t* name) { return FindByName(&skin, name); }
    XScroll* Scroll(const wchar_t* name = L"S") { return dynamic_cast<XScroll*>(Control(name)); }
    // Client point of a point in skin coordinates.
    POINT Client(POINT p) const {
        if (skin.skinSettings.rightToLeft) p.x = (skin.rect.right - skin.rect.left) - p.x;
        return p;
    }
    void Send(UINT message, POINT skinPoint, WPARAM keys = 0) {
        const POINT p = Client(skinPoint);
        SendMessageW(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    // Places the cursor over a skin point, then reports the move.
    void MoveTo(POINT skinPoint) {
        POINT screen = Client(skinPoint);
        ClientToScreen(window, &screen);
        SetCursorPos(screen.x, screen.y);
        Send(WM_MOUSEMOVE, skinPoint);
    }
    void Press(POINT skinPoint) {
        MoveTo(skinPoint);
        Send(WM_LBUTTONDOWN, skinPoint, MK_LBUTTON);
    }
    void Release(POINT skinPoint) { Send(WM_LBUTTONUP, skinPoint); }
    void Wheel(POINT skinPoint, int delta) {
        POINT screen = Client(skinPoint);
        ClientToScreen(window, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(delta))),
                     MAKELPARAM(screen.x, screen.y));
        PumpMessagesUntilIdle(300);
    }
    // One tick of every running control timer.
    void Tick() {
        const auto timers = skin.timeMan.controlTimers;
        for (const auto& entry : timers)
            SendMessageW(skin.timeMan.controlTimerWindow, WM_TIMER, entry.first, 0);
        // The layout request the message window would run next.
        skin.ProcessInvalidate();
    }
    bool HasTimer(AControlBase* control) const {
        for (const auto& entry : skin.timeMan.controlTimers)
            if (entry.second == control) return true;
        return false;
    }

    SkinFolder folder;
    HWND window = nullptr;
    XXSkin skin;
    bool ok = false;
};

// A Scroll of 100 x 200 at the top left, content height given, children of 50 pixels.
std::string ScrollSkin(const std::string& scrollHeight, const std::string& extra = "",
                       int children = 4, const std::string& parts =
                           "ScrollBarBkgnd=\"bg.png\" ScrollBarThumb=\"thumb.png\" "
                           "ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"dn.png\"") {
    std::string body = "<Scroll Name=\"S\" Align=\"left\" Width=\"100\" Color=\"#FFFFFF\" ScrollHeight=\"" +
                       scrollHeight + "\" " + parts + " " + extra + ">\n";
    for (int i = 0; i < children; ++i)
        body += "  <Static Name=\"C" + std::to_string(i) + "\" Align=\"top\" Height=\"50\" Color=\"#202020\"/>\n";
    body += "</Scroll>\n";
    return body;
}

uint32_t Pixel(const XScroll* scroll, int x, int y) { return scroll->bitmap.GetPixel(x, y); }

POINT Centre(const RECT& r, const AControlBase* owner) {
    return POINT{owner->rect.left + (r.left + r.right) / 2, owner->rect.top + (r.top + r.bottom) / 2};
}

}  // namespace

// --- Scroll ---------------------------------------------------------------------------------------

TEST(Scroll, ThumbLengthFollowsViewOverContentWithATwentyPixelMinimum) {
    struct Case {
        const char* content;
        int active;
        int thumbLength;
    } cases[] = {
        {"500", 1, 64},    // track 160 x view 200 / content 500
        {"5000", 1, 20},   // 6 pixels computed: the minimum
        {"200", 1, 160},   // content equal to the view: range 0, the whole track
        {"150", 0, 0},     // fits: no thumb
    };
    for (const Case& c : cases) {
        Host h(ScrollSkin(c.content));
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XScroll* s = h.Scroll();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->barWidth, kBar);
        EXPECT_EQ(s->ViewHeight(), 200);
        EXPECT_EQ(s->barRect.bottom - s->barRect.top, 160) << c.content;
        EXPECT_EQ(s->active, c.active) << c.content;
        EXPECT_EQ(s->thumbRect.bottom - s->thumbRect.top, c.thumbLength) << c.content;
        if (c.active) {
            EXPECT_EQ(s->thumbRect.top, kButton) << c.content;
        }
    }
}

TEST(Scroll, DraggingTheThumbMovesTheOffsetAndTheChildren) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XScroll* s = h.Scroll();
    AControlBase* first = h.Control(L"C0");
    // Up button, thumb and down button in their normal frames over the track's background.
    EXPECT_EQ(Pixel(s, 95, 10), kStates[0]);
    EXPECT_EQ(Pixel(s, 95, 50), kStates[0]);
    EXPECT_EQ(Pixel(s, 95, 150), kBackground);
    EXPECT_EQ(Pixel(s, 95, 190), kStates[0]);
    EXPECT_EQ(Pixel(s, 50, 150), kWhite);
    const POINT start = Centre(s->thumbRect, s);
    h.Press(start);
    EXPECT_EQ(s->thumbState, 2);
    EXPECT_EQ(h.skin.captureControl, s);
    h.MoveTo(POINT{start.x, start.y + 48});
    // 48 x range 300 / free track 96.
    EXPECT_EQ(s->ScrollOffset(), 150);
    EXPECT_EQ(s->thumbRect.top, kButton + 48);
    EXPECT_EQ(first->rect.top, -150);
    // Past the end: clamped to the range; back above the start: 0.
    h.MoveTo(POINT{start.x, start.y + 500});
    EXPECT_EQ(s->ScrollOffset(), 300);
    EXPECT_EQ(first->rect.top, -300);
    h.MoveTo(POINT{start.x, start.y - 30});
    EXPECT_EQ(s->ScrollOffset(), 0);
    h.MoveTo(POINT{start.x, start.y + 16});
    EXPECT_EQ(s->ScrollOffset(), 50);
    h.Release(POINT{start.x, start.y + 16});
    EXPECT_EQ(s->dragging, 0);
    EXPECT_EQ(h.skin.captureControl, nullptr);
    EXPECT_FALSE(h.HasTimer(s));
    // The thumb under the cursor shows its hover frame, drawn where it now lies.
    EXPECT_EQ(s->thumbState, 1);
    EXPECT_EQ(Pixel(s, 95, s->thumbRect.top + 5), kStates[1]);
    EXPECT_EQ(first->rect.top, -50);
}

TEST(Scroll, ADragStepLaysOutAtOnceOnlyAfterTheRedrawDelay) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    const POINT start = Centre(s->thumbRect, s);
    h.Press(start);
    static uint64_t now = 0;
    XScroll::tickSource = [] { return now; };
    // Called directly, without the router's own processing after each move. A queued request
    // stamps the time the drag compares with.
    h.skin.InvalidateAlign(s);
    now = h.skin.firstQueueTime;
    s->OnMouseMove(POINT{start.x - s->rect.left, start.y + 48 - s->rect.top}, 0);
    EXPECT_EQ(s->ScrollOffset(), 150);
    EXPECT_FALSE(h.skin.realignQueue.empty());   // 0 ms: the layout waits
    EXPECT_EQ(h.Control(L"C0")->rect.top, 0);
    now = h.skin.firstQueueTime + XSCROLL_DRAG_REDRAW_MS;
    s->OnMouseMove(POINT{start.x - s->rect.left, start.y + 24 - s->rect.top}, 0);
    EXPECT_TRUE(h.skin.realignQueue.empty());
    EXPECT_EQ(h.Control(L"C0")->rect.top, -75);
    XScroll::tickSource = [] { return GetTickCount64(); };
    h.Release(start);
}

TEST(Scroll, ADragRepaintsTheThumbsOldPlaceWithoutABackgroundImage) {
    Host h(ScrollSkin("500", "", 4,
                      "ScrollBarThumb=\"thumb.png\" ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"dn.png\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XScroll* s = h.Scroll();
    EXPECT_EQ(Pixel(s, 95, 30), kStates[0]);
    const POINT start = Centre(s->thumbRect, s);
    h.Press(start);
    h.MoveTo(POINT{start.x, start.y + 96});
    EXPECT_EQ(s->ScrollOffset(), 300);
    // No thumb trail: the old place shows the static's colour again.
    EXPECT_EQ(Pixel(s, 95, 30), kWhite);
    EXPECT_EQ(Pixel(s, 95, s->thumbRect.top + 2), kStates[2]);
    h.Release(start);
}

TEST(Scroll, AWheelNotchMovesSixtyPixelsClampedToTheRange) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    const POINT inside{50, 100};
    h.Wheel(inside, -120);
    EXPECT_EQ(s->ScrollOffset(), 60);
    EXPECT_EQ(h.Control(L"C0")->rect.top, -60);
    h.Wheel(inside, -29);   // two steps: 10 units each
    EXPECT_EQ(s->ScrollOffset(), 70);
    h.Wheel(inside, 120);
    EXPECT_EQ(s->ScrollOffset(), 10);
    h.Wheel(inside, 120);
    EXPECT_EQ(s->ScrollOffset(), 0);
    for (int i = 0; i < 6; ++i) h.Wheel(inside, -120);
    EXPECT_EQ(s->ScrollOffset(), 300);
    EXPECT_EQ(s->thumbRect.bottom, 200 - kButton);
    EXPECT_EQ(h.Control(L"C0")->rect.top, -300);
}

TEST(Scroll, AHeldButtonRepeatsEveryTickAndPausesOffTheButton) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    const POINT down = Centre(s->downRect, s);
    h.Press(down);
    EXPECT_EQ(s->downState, 2);
    EXPECT_EQ(s->ScrollOffset(), 5);
    EXPECT_TRUE(h.HasTimer(s));
    h.Tick();
    h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 15);
    EXPECT_EQ(h.Control(L"C0")->rect.top, -15);
    // Off the button (the capture keeps the moves coming): paused.
    h.MoveTo(POINT{50, 100});
    h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 15);
    h.MoveTo(down);
    h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 20);
    // Held until the range is reached: it stops there.
    for (int i = 0; i < 100; ++i) h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 300);
    h.Release(down);
    EXPECT_FALSE(h.HasTimer(s));
    EXPECT_EQ(s->downHeld, 0);
    EXPECT_EQ(s->downState, 1);
    EXPECT_EQ(Pixel(s, 95, 190), kStates[1]);

    // The up button the other way.
    const POINT up = Centre(s->upRect, s);
    h.Press(up);
    EXPECT_EQ(Pixel(s, 95, 10), kStates[2]);
    h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 290);
    h.MoveTo(POINT{150, 10});   // outside the control
    h.Release(POINT{150, 10});
    EXPECT_EQ(s->upState, 0);
    h.Tick();
    EXPECT_EQ(s->ScrollOffset(), 290);
}

TEST(Scroll, AClickOnTheTrackCentresTheThumbOnThePoint) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    // MulDiv(100 - 32 - 20, 500, 160) = 150: the thumb (64 long) spans 68..132, centred on 100.
    h.Press(POINT{95, 100});
    h.Release(POINT{95, 100});
    EXPECT_EQ(s->ScrollOffset(), 150);
    EXPECT_EQ((s->thumbRect.top + s->thumbRect.bottom) / 2, 100);
    EXPECT_EQ(h.Control(L"C0")->rect.top, -150);
    // Near the bottom: as far as the range allows.
    h.Press(POINT{95, 175});
    h.Release(POINT{95, 175});
    EXPECT_EQ(s->ScrollOffset(), 300);
    // Outside the bar nothing happens.
    h.Press(POINT{50, 20});
    h.Release(POINT{50, 20});
    EXPECT_EQ(s->ScrollOffset(), 300);
}

TEST(Scroll, HoverFramesFollowTheCursorAndEveryChangedPartIsRepainted) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    const POINT local{95, 10};
    s->OnMouseMove(local, 0);
    EXPECT_EQ(s->upState, 1);
    EXPECT_EQ(Pixel(s, 95, 10), kStates[1]);
    // Straight from the up button onto the adjacent thumb: both parts change, both are queued.
    h.skin.dirtyRects.clear();
    s->OnMouseMove(POINT{95, 25}, 0);
    EXPECT_EQ(s->upState, 0);
    EXPECT_EQ(s->thumbState, 1);
    EXPECT_EQ(Pixel(s, 95, 10), kStates[0]);
    EXPECT_EQ(Pixel(s, 95, 25), kStates[1]);
    const RECT upArea = s->upRect, trackArea = s->barRect;
    bool upQueued = false, trackQueued = false;
    for (const RECT& r : h.skin.dirtyRects) {
        upQueued |= EqualRect(&r, &upArea) != FALSE;
        trackQueued |= EqualRect(&r, &trackArea) != FALSE;
    }
    EXPECT_TRUE(upQueued);
    EXPECT_TRUE(trackQueued);
    s->OnMouseLeave();
    EXPECT_EQ(s->thumbState, 0);
    EXPECT_EQ(Pixel(s, 95, 25), kStates[0]);
}

TEST(Scroll, Fit2ChildFollowsTheChildrenOnEveryLayoutPass) {
    Host h(ScrollSkin("fit2child", "", 6));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XScroll* s = h.Scroll();
    EXPECT_EQ(s->ContentHeight(), 300);
    EXPECT_EQ(s->active, 1);
    EXPECT_EQ(s->thumbRect.bottom - s->thumbRect.top, 160 * 200 / 300);
    AControlBase* last = h.Control(L"C5");
    last->alignNode->spec.height = 150.0f;
    h.skin.InvalidateAlign(last);
    h.skin.ProcessInvalidate();
    EXPECT_EQ(s->ContentHeight(), 400);
    EXPECT_EQ(s->thumbRect.bottom - s->thumbRect.top, 80);
    // Children hidden until the content fits: no bar, offset 0.
    h.Wheel(POINT{50, 100}, -120);
    EXPECT_EQ(s->ScrollOffset(), 60);
    for (const wchar_t* name : {L"C2", L"C3", L"C4", L"C5"}) h.Control(name)->SetShow(false);
    h.skin.ProcessInvalidate();
    EXPECT_EQ(s->ContentHeight(), 100);
    EXPECT_EQ(s->active, 0);
    EXPECT_EQ(s->ScrollOffset(), 0);
    EXPECT_EQ(h.Control(L"C0")->rect.top, 0);
}

TEST(Scroll, AutoHideNeedsTwoPixelsOfOverflow) {
    struct Case {
        const char* extra;
        const char* parts;
        int active;
        uint32_t barPixel;   // the bar at (95, 100)
    } cases[] = {
        // Hidden: the bar area is repainted in the Color.
        {"ScrollAutoHide=\"1\"",
         "ScrollBarBkgnd=\"bg.png\" ScrollBarThumb=\"thumb.png\" ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"dn.png\"",
         0, kWhite},
        // Without ScrollAutoHide a range of 1 scrolls: the thumb fills nearly all the track.
        {"",
         "ScrollBarBkgnd=\"bg.png\" ScrollBarThumb=\"thumb.png\" ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"dn.png\"",
         1, kStates[0]},
        // Hidden without a background image: the area stays as the static painted it.
        {"ScrollAutoHide=\"1\"",
         "ScrollBarThumb=\"thumb.png\" ScrollBarBtnUp=\"up.png\" ScrollBarBtnDn=\"dn.png\"", 0, kWhite},
    };
    for (const Case& c : cases) {
        Host h(ScrollSkin("201", c.extra, 4, c.parts));
        ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
        XScroll* s = h.Scroll();
        EXPECT_EQ(s->active, c.active) << c.extra << c.parts;
        EXPECT_EQ(Pixel(s, 95, 100), c.barPixel) << c.extra << c.parts;
        // No buttons drawn when hidden.
        EXPECT_EQ(Pixel(s, 95, 10), c.active ? kStates[0] : kWhite) << c.extra << c.parts;
        h.Wheel(POINT{50, 100}, -120);
        EXPECT_EQ(s->ScrollOffset(), c.active ? 1 : 0);
    }
    // With enough overflow the auto-hiding bar scrolls and shows.
    Host h(ScrollSkin("202", "ScrollAutoHide=\"1\""));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.Scroll()->active, 1);
    EXPECT_EQ(Pixel(h.Scroll(), 95, 10), kStates[0]);
}

TEST(Scroll, ChildrenKeepClearOfTheBar) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    EXPECT_EQ(h.Control(L"C0")->rect.right, 100 - kBar);
    EXPECT_FLOAT_EQ(h.Scroll()->alignNode->spec.scrollStep, 5.0f);
}

TEST(Scroll, PartImagesThatCannotBeLoadedFailTheLoad) {
    for (const char* parts : {"ScrollBarThumb=\"odd.png\"", "ScrollBarBtnUp=\"missing.png\"",
                              "ScrollBarBkgnd=\"missing.png\""}) {
        Host h(ScrollSkin("500", "", 1, parts));
        EXPECT_FALSE(h.ok) << parts;
        EXPECT_EQ(h.skin.lastError.code, 0x0BADB302u) << parts;
        EXPECT_TRUE(h.skin.lastError.attribute == L"Image") << parts;
    }
}

TEST(Scroll, WithoutAThumbImageTheBarIsInvisibleButTheWheelScrolls) {
    Host h(ScrollSkin("500", "", 4, ""));
    ASSERT_TRUE(h.ok);
    XScroll* s = h.Scroll();
    EXPECT_EQ(s->barWidth, 0);
    h.Wheel(POINT{50, 100}, -120);
    EXPECT_EQ(s->ScrollOffset(), 60);
}

TEST(Scroll, ADpiSwitchReloadsThePartsAndScalesStepAndMinimum) {
    Host h(ScrollSkin("500"));
    ASSERT_TRUE(h.ok);
    h.skin.SetDpi(192);
    XScroll* s = h.Scroll();
    EXPECT_EQ(s->barWidth, 2 * kBar);
    EXPECT_EQ(s->upHeight, 2 * kButton);
    EXPECT_EQ(s->ContentHeight(), 1000);
    // Track 200 - 2 x 40 = 120: 120 x 200 / 1000 = 24, below the minimum of 40 at 192 DPI.
    EXPECT_EQ(s->barRect.bottom - s->barRect.top, 120);
    EXPECT_EQ(s->thumbRect.bottom - s->thumbRect.top, 40);
    EXPECT_EQ(Pixel(s, 190, 10), kStates[0]);
    EXPECT_EQ(h.Control(L"C0")->rect.right, 200 - 2 * kBar);
    h.Wheel(POINT{50, 100}, -120);
    EXPECT_EQ(s->ScrollOffset(), 120);
}

// --- Splitter ---------------------------------------------------------------------------------------

namespace {

// A 400 x 300 window with a panel docked at one side; the splitter lies at its inner edge.
std::string PanelSkin(const std::string& panelAlign, const std::string& splitterAlign,
                      const std::string& panelExtra, const std::string& splitterExtra = "") {
    const bool horizontal = panelAlign == "left" || panelAlign == "right";
    const std::string size = horizontal ? "Width=\"100\"" : "Height=\"100\"";
    return "<Static Name=\"P\" Align=\"" + panelAlign + "\" " + size + " Color=\"#FF0000\" " + panelExtra +
           ">\n  <Splitter Name=\"SPL\" Align=\"" + splitterAlign + "\" " +
           (horizontal ? "Width" : "Height") + "=\"6\" Color=\"#000000\" " + splitterExtra +
           "/>\n</Static>\n<Static Name=\"REST\" Align=\"client\" Color=\"#0000FF\"/>\n";
}

struct Drag {
    Host& host;
    POINT start;
    void To(int dx, int dy) { host.MoveTo(POINT{start.x + dx, start.y + dy}); }
};

}  // namespace

TEST(Splitter, PanelsGrowAndShrinkBetweenTheMinimumAndTheLimit) {
    struct Case {
        const char* panel;
        const char* splitter;
        const char* extra;
        int dx, dy;      // the drag
        int size;        // the panel's width or height afterwards
    } cases[] = {
        {"left", "right", "MinWidth=\"50\"", 40, 0, 140},
        {"left", "right", "MinWidth=\"50\"", -30, 0, 70},
        {"left", "right", "MinWidth=\"50\"", -80, 0, 50},
        {"left", "right", "MinWidth=\"50\"", 1000, 0, 400},            // the container's width
        {"left", "right", "MaxWidth=\"250\"", 1000, 0, 250},
        {"left", "right", "MaxWidth=\"-50\"", 1000, 0, 350},
        {"right", "left", "MinWidth=\"50\"", -40, 0, 140},
        {"right", "left", "MinWidth=\"50\"", 40, 0, 60},
        {"right", "left", "MaxWidth=\"-50\"", -1000, 0, 350},
        {"top", "bottom", "MinHeight=\"30\"", 0, 50, 150},
        {"top", "bottom", "MinHeight=\"30\"", 0, -90, 30},
        {"top", "bottom", "MaxHeight=\"-100\"", 0, 1000, 200},
        {"bottom", "top", "", 0, -60, 160},
        {"bottom", "top", "", 0, 60, 40},
        {"bottom", "top", "", 0, 1000, 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.panel) + " " + c.extra + " " + std::to_string(c.dx) +
                                  "," + std::to_string(c.dy);
        Host h(PanelSkin(c.panel, c.splitter, c.extra), 400, 300);
        ASSERT_TRUE(h.ok) << label << " " << h.skin.GetLastErrorText().GetString();
        AControlBase* panel = h.Control(L"P");
        AControlBase* splitter = h.Control(L"SPL");
        const RECT& r = splitter->rect;
        Drag drag{h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}};
        h.Press(drag.start);
        ASSERT_EQ(h.skin.captureControl, splitter) << label;
        drag.To(c.dx / 2, c.dy / 2);
        drag.To(c.dx, c.dy);
        h.Release(POINT{drag.start.x + c.dx, drag.start.y + c.dy});
        EXPECT_EQ(splitter->captured, 0) << label;
        const bool horizontal = c.dy == 0;
        const float size = horizontal ? panel->alignNode->spec.width : panel->alignNode->spec.height;
        EXPECT_EQ(int(size), c.size) << label;
        // Laid out already, without waiting for the message window.
        const RECT& p = panel->rect;
        EXPECT_EQ(horizontal ? p.right - p.left : p.bottom - p.top, c.size) << label;
        // Further moves after the release change nothing.
        drag.To(c.dx + 20, c.dy + 20);
        EXPECT_EQ(int(horizontal ? panel->alignNode->spec.width : panel->alignNode->spec.height), c.size)
            << label;
    }
}

TEST(Splitter, RightToLeftResizesADeclaredLeftPanelLikeARightOne) {
    Host h(PanelSkin("left", "right", "MinWidth=\"50\""), 400, 300, true);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    AControlBase* panel = h.Control(L"P");
    AControlBase* splitter = h.Control(L"SPL");
    EXPECT_EQ(panel->alignNode->spec.mode, XALIGN_RIGHT);
    EXPECT_EQ(panel->rect.left, 300);
    const RECT& r = splitter->rect;
    const POINT start{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    h.Press(start);
    ASSERT_EQ(h.skin.captureControl, splitter);
    // The cursor moves 40 pixels towards the panel's free edge on the screen.
    POINT screen{}, now{};
    GetCursorPos(&screen);
    SetCursorPos(screen.x - 40, screen.y);
    GetCursorPos(&now);
    ASSERT_EQ(now.x, screen.x - 40);
    SendMessageW(h.window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(h.Client(start).x - 40, start.y));
    h.Release(start);
    EXPECT_EQ(int(panel->alignNode->spec.width), 140);
    EXPECT_EQ(panel->rect.left, 260);
}

TEST(Splitter, ACursorFollowsItsOwnAlignment) {
    Host h("<Static Name=\"Q\" Align=\"top\" Height=\"40\" Color=\"#00FF00\">"
           "<Splitter Name=\"NS\" Align=\"bottom\" Height=\"4\"/>"
           "<Splitter Name=\"HAND\" Align=\"client\" Cursor=\"IDC_HAND\"/></Static>"
           "<Static Name=\"P\" Align=\"left\" Width=\"100\">"
           "<Splitter Name=\"SPL\" Align=\"right\" Width=\"6\"/></Static>",
           400, 300);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    EXPECT_EQ(h.Control(L"SPL")->cursor, LoadCursorW(nullptr, IDC_SIZEWE));
    EXPECT_EQ(h.Control(L"NS")->cursor, LoadCursorW(nullptr, IDC_SIZENS));
    AControlBase* hand = h.Control(L"HAND");
    EXPECT_EQ(hand->cursor, LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(hand->enabled, 1);
    // Its drag still resizes the top-aligned parent.
    const RECT& r = hand->rect;
    const POINT start{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    h.Press(start);
    h.MoveTo(POINT{start.x, start.y + 25});
    h.Release(POINT{start.x, start.y + 25});
    EXPECT_EQ(int(h.Control(L"Q")->alignNode->spec.height), 65);
}

TEST(Splitter, AnUnsetParentSizeStartsTheDragFromZero) {
    // A host control keeps its Width unset (-1) until the tree makes it 0.
    struct Panel {
        static AControlBase* Create(void*, XSkinSettings* settings) { return new XBasicControl(settings); }
    };
    SkinFolder folder;
    folder.Write(L"skin.xml", SkinDocument("<Panel Name=\"P\" Align=\"left\" MinWidth=\"10\">"
                                           "<Splitter Name=\"SPL\" Align=\"right\" Width=\"6\"/></Panel>"));
    HWND window = CreateTestWindow(400, 300, true, nullptr, kWindowX, kWindowY);
    XXSkin skin;
    skin.RegisterControlFactory(L"Panel", Panel::Create, nullptr);
    XSkinSettings settings;
    settings.dpi = 96;
    ASSERT_TRUE(skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"", settings))
        << skin.GetLastErrorText().GetString();
    skin.UpdateLayout();
    AControlBase* panel = FindByName(&skin, L"P");
    AControlBase* splitter = FindByName(&skin, L"SPL");
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(panel->alignNode->spec.width, 0.0f);
    SetCursorPos(100, 100);
    splitter->OnLButtonDown(POINT{0, 0}, 0);
    SetCursorPos(145, 100);
    EXPECT_EQ(splitter->OnMouseMove(POINT{0, 0}, MK_LBUTTON), 1);
    EXPECT_EQ(int(panel->alignNode->spec.width), 45);
    EXPECT_EQ(panel->rect.right, 45);
    SetCursorPos(95, 100);
    splitter->OnMouseMove(POINT{0, 0}, MK_LBUTTON);
    EXPECT_EQ(int(panel->alignNode->spec.width), 10);
    splitter->OnLButtonUp(POINT{0, 0}, 0);
    skin.Clear(false);
    DestroyWindow(window);
}

TEST(Splitter, WithoutAParentPanelPressesAndDragsDoNothing) {
    XSkinSettings settings;
    XSplitter orphan(&settings);
    EXPECT_EQ(orphan.OnLButtonDown(POINT{1, 1}, 0), 1);
    EXPECT_EQ(orphan.captured, 0);
    EXPECT_EQ(orphan.OnMouseMove(POINT{5, 5}, MK_LBUTTON), 0);
    EXPECT_EQ(orphan.OnLButtonUp(POINT{5, 5}, 0), 1);

    // Directly below the skin: the skin's root node has no node above it.
    Host h("<Splitter Name=\"TOP\" Align=\"left\" Width=\"6\"/>", 200, 100);
    ASSERT_TRUE(h.ok);
    AControlBase* top = h.Control(L"TOP");
    h.Press(POINT{3, 50});
    EXPECT_EQ(top->OnMouseMove(POINT{30, 50}, MK_LBUTTON), 0);
    h.Release(POINT{3, 50});
    EXPECT_EQ(top->rect.right - top->rect.left, 6);
}
