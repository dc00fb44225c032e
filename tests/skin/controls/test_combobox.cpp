// The combo box in a real host window: its items, the drop-down pop-up (a top-level window below
// the control), keys, wheel, scroll bar, picking a row, the ways the pop-up closes, the host's
// active title bar, dark colours read back from the pop-up's pixels, and the teardown of the
// host-window subclasses in either order.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/controls/combobox.h"
#include "skin/controls/nativewindow.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// PICK and LONG resolve through these defines, and their values appear in the logged
// notifications. NOID has no entry here and gets an automatic identifier.
const char kIds[] = "#define PICK 3001\r\n#define LONG 3002\r\n#define SHORT 3003\r\n";

// Item texts "Item 0" ... "Item n-1" as Data elements.
std::string DataItems(int count) {
    // For example, a count of 3 yields Data elements with the texts "Item 0", "Item 1" and "Item
    // 2". LONG uses 30, far more than its 130-pixel list can show.
    std::string out;
    for (int i = 0; i < count; ++i) out += "<Data Text=\"Item " + std::to_string(i) + "\"/>";
    return out;
}

std::string Body() {
    // PICK's middle Data element has no Text, and the first test expects it to be dropped, leaving
    // two items. PICK has no ListHeight and so takes the default of 100. NOID has no ID but has a
    // script, and EDIT is a native edit control given a text colour.
    return "<Static Name=\"PANEL\" Align=\"client\" Color=\"#404040\">\n"
           "  <ComboBox ID=\"PICK\" Align=\"fixed\" Left=\"20\" Top=\"20\" Width=\"120\" Height=\"24\" "
           "Color=\"#FFFFFF\" FontFace=\"DejaVu Sans\" Text=\"\">"
           "<Data Text=\"Alpha\"/><Data/><Data Text=\"Beta\"/></ComboBox>\n"
           "  <ComboBox ID=\"LONG\" Align=\"fixed\" Left=\"160\" Top=\"20\" Width=\"100\" Height=\"24\" "
           "Color=\"#FFFFFF\" ListHeight=\"130\">" +
           DataItems(30) +
           "</ComboBox>\n"
           "  <ComboBox Name=\"NOID\" Align=\"fixed\" Left=\"20\" Top=\"60\" Width=\"80\" Height=\"24\" "
           "Color=\"#FFFFFF\" OnClick=\"Note(7);\"/>\n"
           "  <Window Name=\"EDIT\" WindowClass=\"Edit\" Align=\"fixed\" Left=\"20\" Top=\"100\" "
           "Width=\"100\" Height=\"20\" EditTextColor=\"#FF0000\"/>\n"
           "</Static>\n";
}

// A single entry list collects script notes, change callbacks and the host window's messages, so
// the tests can check the order in which they arrive relative to each other.
struct HostLog : IXSkinCallback {
    bool CallFunc(const wchar_t* name, XScriptValue* const* args, XScriptValue*) override {
        if (std::wstring(name) != L"Note@i") return false;
        entries.push_back(L"Note " + std::to_wstring(args[0]->Deref()->payload.intValue));
        return true;
    }
    // Only the change notification is logged. clearOnNotify lets a test drop the whole skin from
    // inside this callback.
    void OnNotify(UINT message, WPARAM wParam, LPARAM) override {
        if (message != WM_XSKINNOTIFY_COMBOBOX_CHANGED) return;
        entries.push_back(L"OnNotify " + std::to_wstring(wParam));
        if (clearOnNotify) clearOnNotify->Clear(false);
    }
    XXSkin* clearOnNotify = nullptr;   // a host that drops its skin when told of a pick
    std::vector<std::wstring> entries;
    std::vector<WPARAM> ncActivate;   // wParam of every WM_NCACTIVATE the host's own procedure saw
};

// HostProc is a free function, so it reaches the log through this global. Host sets it in its
// constructor and clears it in its destructor, so only one Host should exist at a time.
HostLog* g_log = nullptr;

// Change notifications and commands are logged and then swallowed. WM_NCACTIVATE is only recorded
// and still reaches DefWindowProcW, so the title bar behaves as usual.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_log) {
        if (message == WM_XSKINNOTIFY_COMBOBOX_CHANGED) {
            g_log->entries.push_back(L"CHANGED " + std::to_wstring(wParam) + L" " + std::to_wstring(lParam));
            return 0;
        }
        if (message == WM_COMMAND) {
            g_log->entries.push_back(L"WM_COMMAND " + std::to_wstring(LOWORD(wParam)));
            return 0;
        }
        if (message == WM_NCACTIVATE) g_log->ncActivate.push_back(wParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Host {
    explicit Host(bool dark = false, bool rightToLeft = false) {
        g_log = &log;
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(Body()));
        // The host window is visible and is made foreground and active, because the pop-up tests
        // check how focus and activation pass between the host and the list.
        window = CreateTestWindow(320, 200, true, HostProc, 40, 40);
        SetForegroundWindow(window);
        SetActiveWindow(window);
        XSkinSettings settings;
        settings.dpi = 96;
        settings.themedDefaults = false;
        settings.alphaTransition = 0;
        settings.darkMode = dark;
        settings.rightToLeft = rightToLeft;
        settings.callback = &log;
        ok = skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings);
        // Messages from loading and the first layout are pumped and then discarded, so each test
        // starts with an empty log.
        if (ok) {
            skin.UpdateLayout();
            PumpMessagesUntilIdle(500);
            log.entries.clear();
        }
    }
    ~Host() {
        skin.Clear(false);
        DestroyWindow(window);
        g_log = nullptr;
    }
    XComboBox* Combo(const wchar_t* id) { return dynamic_cast<XComboBox*>(skin.GetControl(id)); }
    // The control's centre in client coordinates of the host window.
    POINT Centre(AControlBase* control) {
        const RECT& r = control->rect;
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        if (skin.skinSettings.rightToLeft) p.x = (skin.rect.right - skin.rect.left) - p.x;
        return p;
    }
    // SendMessageW is handled before it returns, so a test can check the result right after. The
    // point goes in lParam as client coordinates.
    void Send(UINT message, POINT p, WPARAM keys = 0) {
        SendMessageW(window, message, keys, MAKELPARAM(p.x, p.y));
    }
    // MK_LBUTTON is set only on the press, matching what a real click sends.
    void Click(AControlBase* control) {
        const POINT p = Centre(control);
        Send(WM_MOUSEMOVE, p);
        Send(WM_LBUTTONDOWN, p, MK_LBUTTON);
        Send(WM_LBUTTONUP, p);
    }
    // Opens the list of a combo box; its window, or null.
    HWND Open(const wchar_t* id) {
        XComboBox* combo = Combo(id);
        if (!combo) return nullptr;
        Click(combo);
        PumpMessagesUntilIdle(300);
        return combo->listWnd ? combo->listWnd->hwnd : nullptr;
    }
    // Messages are pumped first so that posted notifications reach the log, and the swap then
    // empties it.
    std::vector<std::wstring> Take() {
        PumpMessagesUntilIdle(300);
        std::vector<std::wstring> taken;
        taken.swap(log.entries);
        return taken;
    }

    SkinFolder folder;
    HostLog log;
    HWND window = nullptr;
    XXSkin skin;
    bool ok = false;
};

// Row height of the default GUI font as the pop-up measures it.
int ExpectedRowHeight(HWND popup) {
    HDC dc = GetDC(popup);
    const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(popup, dc);
    return tm.tmHeight + tm.tmExternalLeading + 2;
}

// UpdateWindow forces any pending paint first, so the pixel read reflects the pop-up's current
// state. GetPixel returns 0x00BBGGRR.
COLORREF ClientPixel(HWND popup, int x, int y) {
    UpdateWindow(popup);
    HDC dc = GetDC(popup);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(popup, dc);
    return c;
}

// Reads the child's own WS_VISIBLE bit, whereas IsWindowVisible also depends on every parent being
// visible.
bool HasVisibleStyle(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

// The key goes straight to the pop-up's procedure with an lParam of 0, as the list would get it
// while holding the focus.
void Key(HWND popup, UINT key) { SendMessageW(popup, WM_KEYDOWN, key, 0); }

}  // namespace

TEST(ComboBox, DataElementsWithTextBecomeItemsAndListHeightIsRead) {
    Host h;
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XComboBox* pick = h.Combo(L"PICK");
    ASSERT_NE(pick, nullptr);
    // Data elements without Text are not added, so PICK ends up with "Alpha" and "Beta" only.
    ASSERT_EQ(pick->items.GetCount(), 2);
    EXPECT_STREQ(pick->items.GetAt(0).GetString(), L"Alpha");
    EXPECT_STREQ(pick->items.GetAt(1).GetString(), L"Beta");
    // The list has a default height of 100. There is no selection yet, and no pop-up exists until
    // the first open.
    EXPECT_EQ(pick->listHeight, 100);
    EXPECT_EQ(pick->selection, -1);
    EXPECT_EQ(pick->listWnd, nullptr);
    EXPECT_EQ(h.Combo(L"LONG")->listHeight, 130);
}

TEST(ComboBox, AClickOpensATopLevelPopupBelowTheControl) {
    Host h;
    ASSERT_TRUE(h.ok);
    XComboBox* pick = h.Combo(L"PICK");
    const HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(IsWindowVisible(popup));
    wchar_t className[64] = {};
    GetClassNameW(popup, className, 64);
    EXPECT_STREQ(className, L"XSkinListWnd");
    // The pop-up is a top-level tool window under the desktop, owned by the host. It is not a
    // child of the host.
    EXPECT_EQ(GetAncestor(popup, GA_PARENT), GetDesktopWindow());
    EXPECT_EQ(GetWindow(popup, GW_OWNER), h.window);
    EXPECT_TRUE(GetWindowLongPtrW(popup, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    // The pop-up's top-left corner is the control's bottom-left corner in screen coordinates. It
    // is as wide as the control and ListHeight (100) high.
    POINT corner{pick->rect.left, pick->rect.bottom};
    ClientToScreen(h.window, &corner);
    RECT placed{};
    GetWindowRect(popup, &placed);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
    EXPECT_EQ(placed.right - placed.left, pick->rect.right - pick->rect.left);
    EXPECT_EQ(placed.bottom - placed.top, 100);

    EXPECT_EQ(pick->listWnd->selection, -1);
    EXPECT_EQ(pick->listWnd->itemHeight, ExpectedRowHeight(popup));
    // The open list takes the keyboard focus, so the key tests can send to it directly.
    EXPECT_EQ(GetFocus(), popup);
    // A click opens, it posts no command.
    EXPECT_TRUE(h.Take().empty());

    // A second completed click on the combo box closes it; a third opens the same window again.
    h.Click(pick);
    EXPECT_FALSE(IsWindowVisible(popup));
    // A new click reopens the same window handle rather than creating a new pop-up.
    EXPECT_EQ(h.Open(L"PICK"), popup);
    EXPECT_TRUE(IsWindowVisible(popup));
}

TEST(ComboBox, ARightToLeftSkinOpensThePopupUnderTheMirroredControl) {
    Host h(false, true);
    ASSERT_TRUE(h.ok);
    XComboBox* pick = h.Combo(L"PICK");
    const HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    const int width = h.skin.rect.right - h.skin.rect.left;
    // Under right-to-left the control's left edge on screen is the skin width minus its right
    // edge.
    POINT corner{width - pick->rect.right, pick->rect.bottom};
    ClientToScreen(h.window, &corner);
    RECT placed{};
    GetWindowRect(popup, &placed);
    EXPECT_EQ(placed.left, corner.x);
    EXPECT_EQ(placed.top, corner.y);
}

TEST(ComboBox, KeysMoveAndWrap) {
    struct Case {
        const wchar_t* id;
        int start;       // selection before the key
        UINT key;
        int expected;
    };
    // LONG has 30 items and a page of 128 / row height rows; PICK has 2 items.
    const Case cases[] = {
        {L"PICK", -1, VK_DOWN, 0},   {L"PICK", -1, VK_UP, 1},    {L"PICK", 1, VK_DOWN, 0},
        {L"PICK", 0, VK_UP, 1},      {L"PICK", -1, VK_RETURN, 1}, {L"PICK", 0, VK_RETURN, 0},
        {L"PICK", 1, VK_HOME, 0},    {L"PICK", -1, VK_END, 1},   {L"LONG", -1, VK_PRIOR, 0},
        {L"LONG", 3, VK_PRIOR, 0},   {L"LONG", 28, VK_NEXT, 29}, {L"LONG", 29, VK_DOWN, 0},
    };
    Host h;
    ASSERT_TRUE(h.ok);
    for (const Case& c : cases) {
        const HWND popup = h.Open(c.id);
        ASSERT_NE(popup, nullptr);
        XSkinListWnd* list = h.Combo(c.id)->listWnd;
        list->selection = c.start;
        Key(popup, c.key);
        EXPECT_EQ(list->selection, c.expected) << c.id << " from " << c.start << " key " << c.key;
        EXPECT_TRUE(IsWindowVisible(popup));
        // Escape closes the list after each case, so the next Open starts a fresh drop-down.
        Key(popup, VK_ESCAPE);
        EXPECT_FALSE(IsWindowVisible(popup));
    }
    // Page Down moves by a page; the highlighted row is scrolled into view.
    const HWND popup = h.Open(L"LONG");
    XSkinListWnd* list = h.Combo(L"LONG")->listWnd;
    const int page = list->pageSize;
    ASSERT_GT(page, 1);
    EXPECT_EQ(page, 128 / list->itemHeight);
    // Page Down from the last row of the first page moves one page on, to 2 * page - 1, and
    // scrolls so that row is the last visible one: topIndex becomes page.
    list->selection = page - 1;
    Key(popup, VK_NEXT);
    EXPECT_EQ(list->selection, 2 * page - 1);
    EXPECT_EQ(list->topIndex, page);
    Key(popup, VK_HOME);
    EXPECT_EQ(list->topIndex, 0);
}

TEST(ComboBox, TheWheelScrollsOneRowWithinTheList) {
    Host h;
    ASSERT_TRUE(h.ok);
    const HWND popup = h.Open(L"LONG");
    ASSERT_NE(popup, nullptr);
    XSkinListWnd* list = h.Combo(L"LONG")->listWnd;
    // The delta is cast through int16 to uint16 so a negative value lands in the high word as
    // two's complement, as GET_WHEEL_DELTA_WPARAM reads it.
    const auto wheel = [&](int delta) {
        SendMessageW(popup, WM_MOUSEWHEEL, MAKEWPARAM(0, uint16_t(int16_t(delta))), 0);
    };
    // One notch scrolls one row. Scrolling up at the top stays at 0, and forty notches down clamp
    // at 30 - pageSize, the last top row that still fills the page.
    wheel(-120);   // towards the user
    EXPECT_EQ(list->topIndex, 1);
    wheel(120);
    EXPECT_EQ(list->topIndex, 0);
    wheel(120);
    EXPECT_EQ(list->topIndex, 0);
    for (int i = 0; i < 40; ++i) wheel(-120);
    EXPECT_EQ(list->topIndex, 30 - list->pageSize);
    EXPECT_EQ(GetScrollPos(list->scrollBar, SB_CTL), list->topIndex);
}

TEST(ComboBox, TheScrollBarScrolls) {
    Host h;
    ASSERT_TRUE(h.ok);
    const HWND popup = h.Open(L"LONG");
    ASSERT_NE(popup, nullptr);
    XSkinListWnd* list = h.Combo(L"LONG")->listWnd;
    const int last = 30 - list->pageSize;
    // The scroll bar's handle goes in lParam, as a scroll-bar control sends it. SB_THUMBTRACK
    // takes its position from the high word of wParam.
    const auto scroll = [&](int code, int position = 0) {
        SendMessageW(popup, WM_VSCROLL, MAKEWPARAM(code, position), LPARAM(list->scrollBar));
        return list->topIndex;
    };
    EXPECT_EQ(scroll(SB_LINEUP), 0);
    EXPECT_EQ(scroll(SB_LINEDOWN), 1);
    EXPECT_EQ(scroll(SB_PAGEDOWN), 1 + list->pageSize);
    EXPECT_EQ(GetScrollPos(list->scrollBar, SB_CTL), 1 + list->pageSize);
    // A second page down would pass the last top row, so it clamps there.
    EXPECT_EQ(scroll(SB_PAGEDOWN), std::min(1 + 2 * list->pageSize, last));
    EXPECT_EQ(scroll(SB_THUMBTRACK, 7), 7);
    // A thumb position beyond the end clamps to the last top row, and SB_ENDSCROLL leaves the
    // position unchanged.
    EXPECT_EQ(scroll(SB_THUMBTRACK, 1000), last);
    EXPECT_EQ(scroll(SB_PAGEUP), last - list->pageSize);
    EXPECT_EQ(scroll(SB_ENDSCROLL), last - list->pageSize);
}

TEST(ComboBox, ScrollBarAndGripOnlyWhenNotAllItemsFit) {
    Host h;
    ASSERT_TRUE(h.ok);
    ASSERT_NE(h.Open(L"PICK"), nullptr);
    // PICK's two rows fit, so it shows neither a scroll bar nor a grip. LONG's thirty rows do not
    // fit, so it shows both.
    XSkinListWnd* few = h.Combo(L"PICK")->listWnd;
    EXPECT_FALSE(HasVisibleStyle(few->scrollBar));
    EXPECT_FALSE(HasVisibleStyle(few->sizeGrip));
    ASSERT_NE(h.Open(L"LONG"), nullptr);
    XSkinListWnd* many = h.Combo(L"LONG")->listWnd;
    EXPECT_TRUE(HasVisibleStyle(many->scrollBar));
    EXPECT_TRUE(HasVisibleStyle(many->sizeGrip));
    wchar_t title[16] = {};
    GetWindowTextW(many->sizeGrip, title, 16);
    EXPECT_STREQ(title, L"GRIP");
    // The grip is disabled. The corner still resizes the pop-up, because the pop-up's own hit test
    // answers HTBOTTOMRIGHT over the grip square.
    EXPECT_FALSE(IsWindowEnabled(many->sizeGrip));
    // The grip square answers the hit test so that the corner resizes the pop-up.
    RECT placed{};
    GetWindowRect(many->hwnd, &placed);
    // WM_NCHITTEST takes screen coordinates, hence the points are taken from the window rect.
    EXPECT_EQ(SendMessageW(many->hwnd, WM_NCHITTEST, 0, MAKELPARAM(placed.right - 2, placed.bottom - 2)),
              HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageW(many->hwnd, WM_NCHITTEST, 0, MAKELPARAM(placed.left + 3, placed.top + 3)),
              HTCLIENT);
}

TEST(ComboBox, ClickingARowSetsTheTextNotifiesAndCloses) {
    Host h;
    ASSERT_TRUE(h.ok);
    XComboBox* pick = h.Combo(L"PICK");
    const HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    const int row = pick->listWnd->itemHeight;
    // y = row + row / 2 lies in the middle of the second row. Hovering alone moves the highlight
    // to row 1.
    SendMessageW(popup, WM_MOUSEMOVE, 0, MAKELPARAM(20, row + row / 2));
    EXPECT_EQ(pick->listWnd->selection, 1);
    // The press picks the row: the list hides, the control takes the row's text and index, and the
    // callback is logged before the window message.
    SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, row + row / 2));
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_STREQ(pick->GetText().GetString(), L"Beta");
    EXPECT_EQ(pick->selection, 1);
    EXPECT_EQ(h.Take(), (std::vector<std::wstring>{L"OnNotify 3001", L"CHANGED 3001 0"}));
    // The next open highlights nothing.
    ASSERT_EQ(h.Open(L"PICK"), popup);
    EXPECT_EQ(pick->listWnd->selection, -1);
    // A click below the rows but inside the window changes nothing.
    SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 90));
    EXPECT_TRUE(IsWindowVisible(popup));
    EXPECT_STREQ(pick->GetText().GetString(), L"Beta");
}

TEST(ComboBox, EscapeRightClickAndFocusLossClose) {
    Host h;
    ASSERT_TRUE(h.ok);
    HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    // Escape hides the list and hands activation back to the host, so the focus does not stay on
    // the hidden window.
    Key(popup, VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(popup));
    // The hidden list keeps neither the activation nor the keyboard.
    EXPECT_EQ(GetActiveWindow(), h.window);
    EXPECT_NE(GetFocus(), popup);

    ASSERT_EQ(h.Open(L"PICK"), popup);
    SendMessageW(popup, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    EXPECT_FALSE(IsWindowVisible(popup));

    ASSERT_EQ(h.Open(L"PICK"), popup);
    ASSERT_EQ(GetFocus(), popup);
    // Moving the focus back to the host closes the list and clears the subclasser's active flag.
    // Closing without a pick logs nothing.
    SetFocus(h.window);
    PumpMessagesUntilIdle(300);
    EXPECT_FALSE(IsWindowVisible(popup));
    EXPECT_EQ(h.Combo(L"PICK")->listWnd->subclasser->active, 0);
    EXPECT_TRUE(h.Take().empty());
}

TEST(ComboBox, TheHostsTitleBarStaysActiveWhileThePopupIsOpen) {
    Host h;
    ASSERT_TRUE(h.ok);
    PumpMessagesUntilIdle(300);
    h.log.ncActivate.clear();
    const HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    // While open, the pop-up is the active window, which would normally turn the host's title bar
    // inactive.
    ASSERT_EQ(GetActiveWindow(), popup);
    PumpMessagesUntilIdle(300);
    // The deactivation never reaches the host's own procedure; the posted activation does.
    ASSERT_FALSE(h.log.ncActivate.empty());
    // The host's own procedure sees only WM_NCACTIVATE messages with wParam 1: the deactivation is
    // kept from it, and a posted activation takes its place.
    for (WPARAM w : h.log.ncActivate) EXPECT_EQ(w, 1u);
    // An explicit deactivation while open is answered the same way.
    h.log.ncActivate.clear();
    // The send returns TRUE at once. After pumping, exactly one activation has reached the host.
    EXPECT_EQ(SendMessageW(h.window, WM_NCACTIVATE, 0, 0), TRUE);
    PumpMessagesUntilIdle(300);
    EXPECT_EQ(h.log.ncActivate, std::vector<WPARAM>{1});
    // Once closed, the host deactivates as usual.
    Key(popup, VK_ESCAPE);
    h.log.ncActivate.clear();
    // The send is handled before it returns, so with the list closed the 0 must reach the host
    // straight away, with no pump.
    SendMessageW(h.window, WM_NCACTIVATE, 0, 0);
    EXPECT_EQ(h.log.ncActivate, std::vector<WPARAM>{0});
}

TEST(ComboBox, DarkModeColoursTheRowsAndTheFrame) {
    // Light mode compares against system colours. Dark mode compares against fixed COLORREF
    // values.
    for (const bool dark : {false, true}) {
        Host h(dark);
        ASSERT_TRUE(h.ok);
        const HWND popup = h.Open(L"PICK");
        ASSERT_NE(popup, nullptr);
        XSkinListWnd* list = h.Combo(L"PICK")->listWnd;
        // Down with no selection highlights row 0, which starts 3 pixels down.
        Key(popup, VK_DOWN);
        PumpMessagesUntilIdle(300);
        const int row = list->itemHeight;
        const COLORREF background = dark ? 0x202020 : GetSysColor(COLOR_WINDOW);
        const COLORREF highlight = dark ? 0xFFD5C4 : GetSysColor(COLOR_HIGHLIGHT);
        const COLORREF frame = dark ? 0xFFFFFF : GetSysColor(COLOR_WINDOWTEXT);
        // Above the first row's highlight (which starts 3 pixels down), on the highlight left of
        // the text, and below the rows.
        EXPECT_EQ(ClientPixel(popup, 1, 1), background) << dark;
        EXPECT_EQ(ClientPixel(popup, 1, 3 + row / 2), highlight) << dark;
        EXPECT_EQ(ClientPixel(popup, 1, 3 * row + 5), background) << dark;
        // The frame lies outside the client area, so it is read through the window DC at (0, 0).
        HDC dc = GetWindowDC(popup);
        EXPECT_EQ(GetPixel(dc, 0, 0), frame) << dark;
        ReleaseDC(popup, dc);
        // Dark mode does not fail with the dark scroll-bar theme.
        ASSERT_NE(h.Open(L"LONG"), nullptr);
        EXPECT_TRUE(HasVisibleStyle(h.Combo(L"LONG")->listWnd->scrollBar));
    }
}

TEST(ComboBox, ADoubleClickPostsTheAutomaticCommandAndRunsOnClick) {
    Host h;
    ASSERT_TRUE(h.ok);
    AControlBase* found = nullptr;
    // NOID has no ID, so it is found by its Name among the panel's children.
    for (AControlBase* child : h.skin.root->children.front()->children)
        if (child->name == L"NOID") found = child;
    auto* combo = dynamic_cast<XComboBox*>(found);
    ASSERT_NE(combo, nullptr);
    // A combo box without an ID gets an automatic identifier above the base.
    EXPECT_GT(combo->id, XSKIN_AUTO_ID_BASE);
    const POINT p = h.Centre(combo);
    h.Send(WM_LBUTTONDBLCLK, p, MK_LBUTTON);
    h.Send(WM_LBUTTONUP, p);
    // The double click, completed by the release, runs OnClick before the command with the
    // automatic identifier is logged.
    EXPECT_EQ(h.Take(), (std::vector<std::wstring>{L"Note 7", L"WM_COMMAND " + std::to_wstring(combo->id)}));
}

namespace {

// A subclass of the host installed after the skin's own; counts what reaches it.
class CountingSubclass : public XWindowSubclass {
public:
    // Returning false passes every message on down the chain. Only WM_USER + 7 is counted, so the
    // count proves the chain still reaches this subclass.
    bool ProcessMessage(HWND, UINT message, WPARAM, LPARAM, LRESULT&) override {
        if (message == WM_USER + 7) ++seen;
        return false;
    }
    int seen = 0;
};

}  // namespace

// Two pop-ups opened in one order and a coloured edit, torn down by a skin reload (last child
// first) while the host lives: in either order the host's procedure chain stays whole, a subclass
// installed later keeps working, and the host's messages still arrive.
TEST(ComboBox, SubclassesOfTheHostEndInAnyOrder) {
    // The two pop-ups are opened in both orders, so that removing them reverses both possible
    // installation orders.
    for (const bool pickFirst : {true, false}) {
        Host h;
        ASSERT_TRUE(h.ok);
        ASSERT_NE(h.Open(pickFirst ? L"PICK" : L"LONG"), nullptr);
        ASSERT_NE(h.Open(pickFirst ? L"LONG" : L"PICK"), nullptr);
        CountingSubclass later;
        // This subclass is installed after the skin's own subclasses and must survive their
        // removal.
        ASSERT_TRUE(later.Subclass(h.window));
        EXPECT_NE(GetPropW(h.window, XSKINCONTROLSUBCLASSER_PROP), nullptr);
        h.skin.Clear(false);
        PumpMessagesUntilIdle(300);
        // Clearing the skin removes the host property that the skin's subclassing set.
        EXPECT_EQ(GetPropW(h.window, XSKINCONTROLSUBCLASSER_PROP), nullptr);
        SendMessageW(h.window, WM_USER + 7, 0, 0);
        EXPECT_EQ(later.seen, 1);
        // The host's own procedure still answers, and the title bar deactivates normally.
        h.log.ncActivate.clear();
        SendMessageW(h.window, WM_NCACTIVATE, 0, 0);
        EXPECT_EQ(h.log.ncActivate, std::vector<WPARAM>{0});
        // Once the last subclass is gone, size and paint messages must still pass through the
        // host's procedure chain without failing.
        later.Unsubclass();
        SendMessageW(h.window, WM_SIZE, 0, MAKELPARAM(300, 200));
        SendMessageW(h.window, WM_PAINT, 0, 0);
        // The skin loads again into the same host.
        XSkinSettings settings;
        settings.dpi = 96;
        settings.callback = &h.log;
        ASSERT_TRUE(h.skin.LoadSkin(TestInstance(), h.window, h.folder.Folder().c_str(), L"skin.xml",
                                    L"ids.h", settings));
        h.skin.UpdateLayout();
        ASSERT_NE(h.Open(L"PICK"), nullptr);
    }
}

TEST(ComboBox, AHostMayDropTheSkinWhenToldOfAPick) {
    Host h;
    ASSERT_TRUE(h.ok);
    const HWND popup = h.Open(L"PICK");
    ASSERT_NE(popup, nullptr);
    // The skin is cleared from inside the change callback, while the list is still handling the
    // click.
    h.log.clearOnNotify = &h.skin;
    const int row = h.Combo(L"PICK")->listWnd->itemHeight;
    SendMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, row / 2));
    // The pop-up window itself has been destroyed by the clear, yet both entries are logged,
    // including the window message that arrives after the skin is gone.
    EXPECT_FALSE(IsWindow(popup));
    EXPECT_EQ(h.Take(), (std::vector<std::wstring>{L"OnNotify 3001", L"CHANGED 3001 0"}));
    h.log.clearOnNotify = nullptr;
}
