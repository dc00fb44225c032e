// The group tab bar in a skin of its own: layout at 96 and 144 DPI, painting read from the
// control bitmap in light and dark, the mouse table with the messages it posts, and the window
// point lookup. Text widths come from the fonts at hand, so expected sizes are computed from
// the measured extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/mainwnd.h"
#include "launcher/tabbar.h"
#include "skin/controls/controltext.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// What the bar posted: the host callback's copy of each message.
class NotifyLog : public IXSkinCallback {
public:
    void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_LAUNCHER_SHOW && message <= WM_LAUNCHER_COPY_PATH)
            calls.push_back({message, wParam, lParam});
    }
    struct Call {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Call> calls;
};

struct Posted {
    UINT message;
    LPARAM lParam;
    bool operator==(const Posted& o) const { return message == o.message && lParam == o.lParam; }
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
    return out << "{WM_APP+" << p.message - WM_APP << ", " << p.lParam << "}";
}

// A skin holding one "MyTabs" element, optionally after a fixed-width static on its left.
class TabHost {
public:
    TabHost(int width, int height, int dpi, bool dark, int leftPad = 0, bool rightToLeft = false)
        : host(CreateTestWindow(width, height, true, nullptr, 40, 60)) {
        skin.RegisterControlFactory(L"MyTabs", MyTabBar::CreateInstance, &bar);
        std::string body;
        if (leftPad) body += "<Static Align=\"left\" Width=\"" + std::to_string(leftPad * 96 / dpi) + "\" Color=\"#808080\"/>";
        body += "<MyTabs Name=\"tabs\" Align=\"client\" Color=\"#FFFFFF\" ColorD=\"#202020\"/>";
        folder.Write(L"skin.xml", SkinDocument(body));
        XSkinSettings settings;
        settings.dpi = dpi;
        settings.darkMode = dark;
        settings.rightToLeft = rightToLeft;
        settings.dpiChange = true;
        settings.callback = &log;
        loaded = skin.LoadSkin(TestInstance(), host, folder.Folder().c_str(), L"skin.xml", L"", settings) && bar;
        if (loaded) skin.UpdateLayout();
        PumpMessagesUntilIdle();
        Drain();
        log.calls.clear();
    }
    ~TabHost() {
        skin.Clear(false);
        DestroyWindow(host);
    }
    // The messages posted to the host window since the last call; each also reached the
    // callback with the same values.
    std::vector<Posted> Drain() {
        std::vector<Posted> posted;
        MSG msg;
        while (PeekMessageW(&msg, host, WM_LAUNCHER_SHOW, WM_LAUNCHER_COPY_PATH, PM_REMOVE)) {
            posted.push_back({msg.message, msg.lParam});
            if (log.calls.size() >= posted.size()) {
                const NotifyLog::Call& call = log.calls[posted.size() - 1];
                EXPECT_EQ(call.message, msg.message);
                EXPECT_EQ(call.wParam, msg.wParam);
                EXPECT_EQ(call.lParam, msg.lParam);
            } else {
                ADD_FAILURE() << "posted without telling the callback";
            }
        }
        EXPECT_EQ(log.calls.size(), posted.size());
        log.calls.clear();
        return posted;
    }
    // The measured width of a name in the bar's font.
    int Measure(const std::wstring& name) {
        HDC screen = GetDC(nullptr);
        HGDIOBJ old = SelectObject(screen, bar->text->GetHFont());
        SIZE size{};
        GetTextExtentPoint32W(screen, name.c_str(), int(name.size()), &size);
        SelectObject(screen, old);
        ReleaseDC(nullptr, screen);
        return size.cx;
    }
    uint32_t Pixel(int x, int y) { return bar->bitmap.GetPixel(x, y) & 0xFFFFFF; }
    int Width() const { return bar->rect.right - bar->rect.left; }
    int Height() const { return bar->rect.bottom - bar->rect.top; }

    HWND host;
    SkinFolder folder;
    XXSkin skin;
    NotifyLog log;
    MyTabBar* bar = nullptr;
    bool loaded = false;
};

constexpr wchar_t kShort[] = L"a";
// Wider than any tab's text room at 96 and 144 DPI.
const std::wstring kLong(40, L'W');

int Scale(int value, int dpi) { return value * dpi / 96; }

// COLORREF 0x00BBGGRR as the bitmap's 0xBBGGRR... value: the same bytes.
uint32_t Px(COLORREF colour) { return colour & 0xFFFFFF; }

}  // namespace

TEST(TabBarLayout, WidthsFollowTheNamesTheRoomAndTheDpi) {
    struct Case {
        const char* what;
        int dpi;
        int width;                    // control width
        std::vector<bool> longNames;  // true: a long name, false: a short one
        std::vector<int> widths;      // expected tab widths at 96 DPI units of the case
        bool limited;
    } cases[] = {
        {"short name raised to the minimum", 96, 400, {false}, {56}, false},
        {"long name cut to the maximum", 96, 400, {true}, {160}, false},
        {"five long names in 500 px share the room", 96, 500, {true, true, true, true, true}, {93, 93, 93, 93, 93}, true},
        {"names below the limit keep their width", 96, 300, {false, true, true}, {56, 88, 88}, true},
        {"minimum widths run past the edge", 96, 300, std::vector<bool>(10, false), std::vector<int>(10, 56), true},
        {"no tabs", 96, 300, {}, {}, false},
        {"short name at 144 dpi", 144, 600, {false}, {84}, false},
        {"long name at 144 dpi", 144, 600, {true}, {240}, false},
        {"five long names in 750 px at 144 dpi", 144, 750, {true, true, true, true, true}, {139, 139, 139, 139, 139}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TabHost host(c.width, Scale(36, c.dpi), c.dpi, false);
        ASSERT_TRUE(host.loaded);
        ASSERT_EQ(host.Width(), c.width);
        std::vector<std::wstring> names;
        for (bool isLong : c.longNames) names.push_back(isLong ? kLong : kShort);
        host.bar->SetTabs(names, 0);
        host.bar->Layout();
        const int start = Scale(2, c.dpi), margin = Scale(12, c.dpi), height = host.Height();
        ASSERT_EQ(host.bar->tabs.size(), c.widths.size());
        int x = start;
        int natural = 0;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            const MyTabBar::Tab& tab = host.bar->tabs[i];
            EXPECT_EQ(tab.rect.left, x) << i;
            EXPECT_EQ(tab.rect.right - tab.rect.left, c.widths[i]) << i;
            EXPECT_EQ(tab.rect.top, 0);
            EXPECT_EQ(tab.rect.bottom, height);
            const int measured = host.Measure(names[i]);
            EXPECT_EQ(tab.textWidth, std::min(c.widths[i] - 2 * margin, measured)) << i;
            natural += std::clamp(measured + 2 * margin, Scale(56, c.dpi), Scale(160, c.dpi));
            x += c.widths[i];
        }
        EXPECT_EQ(host.bar->addRect.left, x);
        EXPECT_EQ(host.bar->addRect.right, x + Scale(32, c.dpi));
        EXPECT_EQ(host.bar->GetNaturalWidth(), natural);
        EXPECT_EQ(host.bar->layoutWidth, c.width);
    }
}

TEST(TabBarLayout, TheMeasuredNamesFitTheCases) {
    // The cases above take a short name for one narrower than the minimum's text room and a
    // long one for one wider than the maximum's, at both DPIs.
    for (int dpi : {96, 144}) {
        TabHost host(300, 40, dpi, false);
        ASSERT_TRUE(host.loaded);
        EXPECT_LT(host.Measure(kShort) + 2 * Scale(12, dpi), Scale(56, dpi)) << dpi;
        EXPECT_GT(host.Measure(kLong) + 2 * Scale(12, dpi), Scale(160, dpi)) << dpi;
    }
}

TEST(TabBarLayout, FillingResetsTheStateAndRelaysOut) {
    TabHost host(400, 36, 96, false);
    ASSERT_TRUE(host.loaded);
    host.bar->SetTabs({L"One", L"Two"}, 1);
    host.bar->Layout();
    host.bar->hoverIndex = 0;
    host.bar->SetDropHighlight(1);
    host.bar->SetTabs({L"One", L"Two", L"Three"}, 2);
    EXPECT_EQ(host.bar->currentIndex, 2);
    EXPECT_EQ(host.bar->hoverIndex, TABBAR_NONE);
    EXPECT_EQ(host.bar->dropIndex, TABBAR_NONE);
    EXPECT_EQ(host.bar->tabs.size(), 3u);   // painted, so laid out again for the three
    EXPECT_EQ(host.bar->layoutWidth, 400);
    EXPECT_GT(host.bar->tabs[2].rect.right, host.bar->tabs[2].rect.left);
    EXPECT_EQ(host.bar->addRect.left, host.bar->tabs[2].rect.right);
}

TEST(TabBarPaint, ColoursOfEveryStateInLightAndDark) {
    for (bool dark : {false, true}) {
        for (int dpi : {96, 144}) {
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + " at " + std::to_string(dpi));
            const TabBarColours& colours = dark ? TABBAR_DARK : TABBAR_LIGHT;
            const uint32_t background = dark ? 0x202020 : 0xFFFFFF;
            TabHost host(Scale(500, dpi), Scale(36, dpi), dpi, dark);
            ASSERT_TRUE(host.loaded);
            MyTabBar& bar = *host.bar;
            bar.SetTabs({L"Tools", L"Games", L"Office", L"Web"}, 1);
            bar.hoverIndex = 0;
            bar.dropIndex = 2;
            bar.DrawContent(true);
            const int h = host.Height(), ix = Scale(2, dpi), iy = Scale(3, dpi), ind = Scale(3, dpi);

            // Every pixel of the control is opaque, GDI text included.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < host.Width(); ++x) ASSERT_EQ(bar.bitmap.GetPixel(x, y) >> 24, 0xFFu) << x << "," << y;

            // Hover on tab 0 (not current), inset by the highlight insets.
            const RECT t0 = bar.tabs[0].rect;
            EXPECT_EQ(host.Pixel(t0.left + ix, t0.top + iy), Px(colours.hover));
            EXPECT_EQ(host.Pixel(t0.right - ix - 1, t0.bottom - iy - 1), Px(colours.hover));
            EXPECT_EQ(host.Pixel(t0.left + ix - 1, t0.top + iy), background);
            EXPECT_EQ(host.Pixel(t0.left + ix, t0.top + iy - 1), background);
            // Drop highlight on tab 2.
            const RECT t2 = bar.tabs[2].rect;
            EXPECT_EQ(host.Pixel(t2.left + ix, t2.top + iy), Px(colours.drop));
            EXPECT_EQ(host.Pixel(t2.right - ix - 1, t2.bottom - iy - 1), Px(colours.drop));
            // The current tab: no highlight, its indicator centred under it.
            const RECT t1 = bar.tabs[1].rect;
            EXPECT_EQ(host.Pixel(t1.left + ix, t1.top + iy), background);
            const int c = (t1.left + t1.right) / 2;
            const int half = std::max(Scale(8, dpi), bar.tabs[1].textWidth / 2);
            for (int y = h - ind; y < h; ++y) {
                EXPECT_EQ(host.Pixel(c - half, y), Px(colours.indicator));
                EXPECT_EQ(host.Pixel(c + half - 1, y), Px(colours.indicator));
                EXPECT_EQ(host.Pixel(c - half - 1, y), background);
                EXPECT_EQ(host.Pixel(c + half, y), background);
            }
            EXPECT_EQ(host.Pixel(c, h - ind - 1), background);
            // Names: the current one in its colour, the others in theirs, inside the text room.
            auto count = [&](const RECT& r, uint32_t colour) {
                int n = 0;
                for (int y = r.top; y < r.bottom; ++y)
                    for (int x = r.left; x < r.right; ++x) n += host.Pixel(x, y) == colour;
                return n;
            };
            const int m = Scale(12, dpi);
            EXPECT_GT(count(RECT{t1.left + m, 0, t1.right - m, h - ind}, Px(colours.currentText)), 0);
            EXPECT_EQ(count(RECT{t1.left + m, 0, t1.right - m, h - ind}, Px(colours.otherText)), 0);
            const RECT t3 = bar.tabs[3].rect;
            EXPECT_GT(count(RECT{t3.left + m, 0, t3.right - m, h - ind}, Px(colours.otherText)), 0);
            EXPECT_EQ(count(RECT{t3.left + m, 0, t3.right - m, h - ind}, Px(colours.currentText)), 0);
            // Nothing is drawn in a tab's side margins.
            EXPECT_EQ(count(RECT{t3.left, 0, t3.left + m, h}, background), m * h);
            // The "+" in the other colour, the add area not highlighted.
            const RECT add = bar.addRect;
            EXPECT_GT(count(add, Px(colours.otherText)), 0);
            EXPECT_EQ(host.Pixel(add.left + ix, add.top + iy), background);

            // Hovering the add area highlights it; hovering the current tab shows nothing.
            bar.hoverIndex = TABBAR_ADD_AREA;
            bar.dropIndex = TABBAR_NONE;
            bar.DrawContent(true);
            EXPECT_EQ(host.Pixel(add.left + ix, add.top + iy), Px(colours.hover));
            EXPECT_EQ(host.Pixel(add.right - ix - 1, add.bottom - iy - 1), Px(colours.hover));
            EXPECT_EQ(host.Pixel(t2.left + ix, t2.top + iy), background);
            bar.hoverIndex = 1;
            bar.DrawContent(true);
            EXPECT_EQ(host.Pixel(t1.left + ix, t1.top + iy), background);
            // The drop highlight wins over hover, on the current tab too.
            bar.dropIndex = 1;
            bar.DrawContent(true);
            EXPECT_EQ(host.Pixel(t1.left + ix, t1.top + iy), Px(colours.drop));
        }
    }
}

TEST(TabBarMouse, TheMouseTable) {
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        TabHost host(Scale(500, dpi), Scale(36, dpi), dpi, false);
        ASSERT_TRUE(host.loaded);
        MyTabBar& bar = *host.bar;
        bar.SetTabs({L"One", L"Two", L"Three"}, 0);
        bar.ResetLayoutWidth();
        bar.Layout();
        auto mid = [&](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
        const POINT tab0 = mid(bar.tabs[0].rect), tab2 = mid(bar.tabs[2].rect), add = mid(bar.addRect);
        const POINT empty{bar.addRect.right + 5, 5};
        struct Case {
            const char* what;
            int event;   // 0 down, 1 non-client down, 2 double-click, 3 right up
            POINT point;
            int result;
            std::vector<Posted> posted;
        } cases[] = {
            {"non-client press", 1, tab2, 0, {}},
            {"press on +", 0, add, 1, {{WM_LAUNCHER_NEW_GROUP, 0}}},
            {"press on another tab", 0, tab2, 1, {{WM_LAUNCHER_TAB_SELECTED, 2}}},
            {"press on the current tab", 0, tab0, 1, {}},
            {"press on empty space", 0, empty, 1, {}},
            {"double-click on a tab", 2, tab2, 1, {{WM_LAUNCHER_RENAME_GROUP, 2}}},
            {"double-click on the current tab", 2, tab0, 1, {{WM_LAUNCHER_RENAME_GROUP, 0}}},
            {"double-click on +", 2, add, 1, {}},
            {"double-click on empty space", 2, empty, 1, {}},
            {"right click on a tab", 3, tab2, 1, {{WM_LAUNCHER_TAB_MENU, 2}}},
            {"right click on +", 3, add, 1, {{WM_LAUNCHER_TAB_MENU, -1}}},
            {"right click on empty space", 3, empty, 1, {{WM_LAUNCHER_TAB_MENU, -1}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            int result = 0;
            switch (c.event) {
            case 0: result = bar.OnLButtonDown(c.point, 0); break;
            case 1: result = bar.OnLButtonDown(c.point, 1); break;
            case 2: result = bar.OnLButtonDblClk(c.point); break;
            default: result = bar.OnRButtonUp(c.point); break;
            }
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(host.Drain(), c.posted);
        }
        // The menu message carries the message position.
        bar.OnRButtonUp(tab2);
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, host.host, WM_LAUNCHER_TAB_MENU, WM_LAUNCHER_TAB_MENU, PM_REMOVE));
        EXPECT_EQ(DWORD(msg.wParam), GetMessagePos());
        host.log.calls.clear();

        // Hover follows the mouse, the add area included; leaving clears it.
        struct Move {
            POINT point;
            int hover;
        } moves[] = {{tab2, 2}, {add, TABBAR_ADD_AREA}, {empty, TABBAR_NONE}, {tab0, 0}};
        for (const Move& m : moves) {
            EXPECT_EQ(bar.OnMouseMove(m.point, 0), 0);
            EXPECT_EQ(bar.hoverIndex, m.hover);
        }
        bar.OnMouseLeave();
        EXPECT_EQ(bar.hoverIndex, TABBAR_NONE);
        EXPECT_TRUE(host.Drain().empty());
    }
}

TEST(TabBarMouse, ThroughTheWindowAPressAndDoubleClickOnPlusMakeOneGroup) {
    TabHost host(500, 36, 96, false, 50);
    ASSERT_TRUE(host.loaded);
    MyTabBar& bar = *host.bar;
    bar.SetTabs({L"One", L"Two"}, 0);
    bar.Layout();
    auto at = [&](const RECT& r) {
        return MAKELPARAM(bar.rect.left + (r.left + r.right) / 2, bar.rect.top + (r.top + r.bottom) / 2);
    };
    // The press of the pair selects a tab; the double-click itself renames it.
    SendMessageW(host.host, WM_LBUTTONDOWN, MK_LBUTTON, at(bar.tabs[1].rect));
    SendMessageW(host.host, WM_LBUTTONUP, 0, at(bar.tabs[1].rect));
    SendMessageW(host.host, WM_LBUTTONDBLCLK, MK_LBUTTON, at(bar.tabs[1].rect));
    SendMessageW(host.host, WM_LBUTTONUP, 0, at(bar.tabs[1].rect));
    EXPECT_EQ(host.Drain(), (std::vector<Posted>{{WM_LAUNCHER_TAB_SELECTED, 1}, {WM_LAUNCHER_RENAME_GROUP, 1}}));
    SendMessageW(host.host, WM_LBUTTONDOWN, MK_LBUTTON, at(bar.addRect));
    SendMessageW(host.host, WM_LBUTTONUP, 0, at(bar.addRect));
    SendMessageW(host.host, WM_LBUTTONDBLCLK, MK_LBUTTON, at(bar.addRect));
    SendMessageW(host.host, WM_LBUTTONUP, 0, at(bar.addRect));
    EXPECT_EQ(host.Drain(), (std::vector<Posted>{{WM_LAUNCHER_NEW_GROUP, 0}}));
    SendMessageW(host.host, WM_RBUTTONDOWN, MK_RBUTTON, at(bar.tabs[0].rect));
    SendMessageW(host.host, WM_RBUTTONUP, 0, at(bar.tabs[0].rect));
    EXPECT_EQ(host.Drain(), (std::vector<Posted>{{WM_LAUNCHER_TAB_MENU, 0}}));
    EXPECT_FALSE(bar.CanFocus());
}

TEST(TabBarWindowPoint, TabsOnlyAndNothingWhenHidden) {
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        const int width = 500, pad = 50;
        TabHost host(width, 36, 96, false, pad, rightToLeft);
        ASSERT_TRUE(host.loaded);
        MyTabBar& bar = *host.bar;
        bar.SetTabs({L"One", L"Two"}, 0);
        bar.Layout();
        // A right-to-left layout puts the left-aligned static on the right.
        ASSERT_EQ(bar.rect.left, rightToLeft ? 0 : pad);
        // A window point of a control-relative x: mirrored in a right-to-left skin.
        auto window = [&](int x, int y) {
            const int skinX = bar.rect.left + x;
            return POINT{rightToLeft ? width - skinX : skinX, bar.rect.top + y};
        };
        const RECT t1 = bar.tabs[1].rect, add = bar.addRect;
        struct Case {
            POINT point;
            int tab;
        } cases[] = {
            {window(bar.tabs[0].rect.left, 5), 0},
            {window(t1.right - 1, 5), 1},
            {window(t1.right, 5), -1},   // the add area
            {window((add.left + add.right) / 2, 5), -1},
            {window(add.right + 10, 5), -1},
            {window(bar.tabs[0].rect.left - 1, 5), -1},   // the start offset
            {window(t1.left, 40), -1},                    // below the bar
        };
        for (const Case& c : cases) EXPECT_EQ(bar.TabFromWindowPoint(c.point), c.tab) << c.point.x << "," << c.point.y;
        bar.SetShow(false);
        EXPECT_EQ(bar.TabFromWindowPoint(window(t1.left + 1, 5)), -1);
    }
}

TEST(TabBarDpi, ADpiChangeLaysTheTabsOutAgain) {
    // The window keeps its size: only the DPI changes (WM_DPICHANGED injected, as the virtual
    // display never sends it).
    TabHost host(600, 54, 96, false);
    ASSERT_TRUE(host.loaded);
    host.bar->SetTabs({kShort, kLong}, 0);
    EXPECT_EQ(host.bar->tabs[0].rect.right - host.bar->tabs[0].rect.left, 56);
    RECT window{};
    GetWindowRect(host.host, &window);
    SendMessageW(host.host, WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&window));
    PumpMessagesUntilIdle();
    ASSERT_EQ(host.bar->settings->dpi, 144);
    ASSERT_EQ(host.Width(), 600);
    EXPECT_EQ(host.bar->tabs[0].rect.left, 3);
    EXPECT_EQ(host.bar->tabs[0].rect.right - host.bar->tabs[0].rect.left, 84);
    EXPECT_EQ(host.bar->tabs[1].rect.right - host.bar->tabs[1].rect.left, 240);
    EXPECT_EQ(host.bar->tabs[1].textWidth, 240 - 2 * 18);
    EXPECT_EQ(host.bar->addRect.right - host.bar->addRect.left, 48);
}
