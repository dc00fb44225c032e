// The item list's gestures with real input (SendInput) at computed cell centres: clicks with
// Ctrl and Shift, the band, dragging inside the list, onto a tab and out of the window, the
// wheel, the thumb, hover and every key; and the drag picture's window.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "itemlist_test_util.h"
#include "launcher/mainwnd.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// A Post is one notification as the list sends it through its callback. All three fields take part
// in equality, so whole sequences can be compared with EXPECT_EQ.
struct Post {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Post& other) const {
        return message == other.message && wParam == other.wParam && lParam == other.lParam;
    }
};

// This lets gtest print a Post in failure messages, showing the message as its offset from WM_APP.
std::ostream& operator<<(std::ostream& out, const Post& post) {
    return out << "WM_APP+" << (post.message - WM_APP) << "(" << post.wParam << ", " << post.lParam << ")";
}

// Every OnNotify call is recorded, in order, for the tests to compare.
class NotifyRecorder : public IXSkinCallback {
public:
    void OnNotify(UINT message, WPARAM wParam, LPARAM lParam) override { posts.push_back({message, wParam, lParam}); }
    std::vector<Post> posts;
};

// x goes into the low word and y into the high word, as points are packed in the list's posts. A
// negative coordinate keeps its 16-bit two's complement, and (120, 15) packs to 0x000F0078.
LPARAM Packed(LONG x, LONG y) { return LPARAM(DWORD(uint16_t(x)) | (DWORD(uint16_t(y)) << 16)); }

// Injects one event. A failed ASSERT returns only from this helper, though gtest still records the
// failure.
void Send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u); }

// Only the virtual key is given; the scan code stays 0.
void KeyEvent(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    Send(input);
}

// Without MOUSEEVENTF_MOVE the event acts at the cursor's current position. data carries the wheel
// delta, 120 per notch.
void MouseEvent(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    Send(input);
}

// A list of 10 items in a shown 400 x 300 host at the screen's corner: 4 columns of 100 x 94
// cells, 3 rows, no scroll bar.
class ListGestures : public ::testing::Test {
protected:
    // The host is raised and shown without moving or resizing, and the layout is recomputed for
    // the shown window. The host is then made foreground and focused so injected input reaches it,
    // and Show fills the list.
    void SetUp() override {
        // recorder is handed to the skin as its callback, so posts from the list land in
        // recorder.posts.
        skin = std::make_unique<ListSkin>(96, false, "", &recorder);
        ASSERT_TRUE(skin->ok);
        host = skin->loaded.host;
        SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        skin->loaded.skin.UpdateLayout();
        SetForegroundWindow(host);
        SetFocus(host);
        Show(10);
    }
    // A test that fails mid-gesture may leave Ctrl, Shift or the left button down, and releasing
    // them here keeps the next test's input clean. GetKeyState is negative while a key is down.
    void TearDown() override {
        for (WORD key : {VK_CONTROL, VK_SHIFT})
            if (GetKeyState(key) < 0) KeyEvent(key, true);
        MouseEvent(MOUSEEVENTF_LEFTUP);
        Pump();
    }

    MyListControl* List() { return skin->list; }
    RecordingList* Recording() { return static_cast<RecordingList*>(skin->list); }
    // The host is resized before the items are shown. Skin focus goes to the list so key input is
    // routed to it, and the posts gathered so far are cleared so each test starts with none.
    void Show(int count) {
        skin->Resize(400, 300);
        List()->ShowItems(NumberedItems(count));
        skin->loaded.skin.SetFocus(List());
        Pump();
        recorder.posts.clear();
    }
    // Dispatches until idle; Esc goes to CancelGesture first, as the launcher's loop does.
    void Pump() {
        // Three rounds, each draining the queue by hand and then waiting for idle, so that
        // messages posted while others are handled are also dispatched.
        for (int round = 0; round < 3; ++round) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                // Esc never reaches the window here: the gesture is cancelled and the message
                // dropped.
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
                    List()->CancelGesture();
                    continue;
                }
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            PumpMessagesUntilIdle(500);
        }
    }
    // Assumes four columns of 100 x 94 cells and no scroll; index 6 is column 2, row 1, centred at
    // (250, 141).
    POINT CellCentre(int index) const { return POINT{(index % 4) * 100 + 50, (index / 4) * 94 + 47}; }
    // Control coordinates are shifted by the list's rectangle into the host's client area, then
    // converted to the screen.
    POINT ScreenOf(POINT controlPoint) {
        POINT point{controlPoint.x + skin->list->rect.left, controlPoint.y + skin->list->rect.top};
        ClientToScreen(host, &point);
        return point;
    }
    // An absolute move through the input queue (SetCursorPos would let the display's own
    // modifier state replace the keys the test holds).
    void MoveTo(POINT controlPoint) {
        const POINT screen = ScreenOf(controlPoint);
        const int64_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        // Absolute input spans 0..65535 across the screen, so each coordinate is scaled by 65536
        // over the screen size and rounded up. On a 1024-pixel-wide screen, x 50 becomes 3200. The
        // cursor check below confirms that the event landed on the intended pixel.
        input.mi.dx = LONG(((int64_t(screen.x) << 16) + width - 1) / width);
        input.mi.dy = LONG(((int64_t(screen.y) << 16) + height - 1) / height);
        Send(input);
        // Pumping before reading the cursor lets the move be processed first.
        Pump();
        POINT now{};
        GetCursorPos(&now);
        EXPECT_EQ(now.x, screen.x);
        EXPECT_EQ(now.y, screen.y);
    }
    // Press and release at the cursor, each followed by a pump, so the list sees them one at a
    // time.
    void Down() {
        MouseEvent(MOUSEEVENTF_LEFTDOWN);
        Pump();
    }
    void Up() {
        MouseEvent(MOUSEEVENTF_LEFTUP);
        Pump();
    }
    // Modifiers go down after the move: under Wine a pointer move takes the display's modifier
    // state, which knows nothing of keys injected before it.
    void Click(POINT controlPoint, std::initializer_list<WORD> modifiers = {}) {
        MoveTo(controlPoint);
        for (WORD key : modifiers) KeyEvent(key, false);
        Down();
        Up();
        for (WORD key : modifiers) KeyEvent(key, true);
        Pump();
    }
    // Modifiers are held around the key and released after it, in the order they went down.
    void Press(WORD key, std::initializer_list<WORD> modifiers = {}) {
        for (WORD held : modifiers) KeyEvent(held, false);
        KeyEvent(key, false);
        KeyEvent(key, true);
        for (WORD held : modifiers) KeyEvent(held, true);
        Pump();
    }
    // Presses on from, leaves the drag rectangle, moves to to and releases there.
    void Drag(POINT from, POINT to) {
        // The intermediate move of (10, 6) leaves the drag rectangle, so the final move carries a
        // drag rather than a press.
        MoveTo(from);
        Down();
        MoveTo(POINT{from.x + 10, from.y + 6});
        MoveTo(to);
        Up();
    }
    std::vector<int> Selected() { return List()->GetSelectedIndices(); }
    // SetSelection sets focus and anchor itself, so both are overwritten afterwards with the
    // case's values.
    void Select(std::vector<int> indices, int focus, int anchor) {
        List()->SetSelection(indices);
        List()->focus = focus;
        List()->anchor = anchor;
    }

    NotifyRecorder recorder;
    std::unique_ptr<ListSkin> skin;
    HWND host = nullptr;
};

// Shift selects from the anchor to the clicked item and keeps the anchor. Ctrl toggles the clicked
// item and moves both focus and anchor to it.
TEST_F(ListGestures, ClicksWithCtrlAndShift) {
    Click(CellCentre(2));
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
    EXPECT_EQ(List()->focus, 2);
    EXPECT_EQ(List()->anchor, 2);

    Click(CellCentre(6), {VK_SHIFT});
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(List()->focus, 6);
    EXPECT_EQ(List()->anchor, 2);

    // Item 4 was inside the range, so Ctrl takes it out.
    Click(CellCentre(4), {VK_CONTROL});
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 5, 6}));
    EXPECT_EQ(List()->focus, 4);
    EXPECT_EQ(List()->anchor, 4);
    Click(CellCentre(9), {VK_CONTROL});
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 5, 6, 9}));

    // A plain press on a member keeps the selection for a drag; its release reduces it.
    MoveTo(CellCentre(5));
    Down();
    EXPECT_EQ(Selected(), (std::vector<int>{2, 3, 5, 6, 9}));
    // A move within the drag rectangle starts no drag.
    MoveTo(POINT{CellCentre(5).x + 2, CellCentre(5).y + 1});
    EXPECT_FALSE(List()->dragging);
    Up();
    // Releasing without a drag leaves only the pressed item, 5, selected.
    EXPECT_EQ(Selected(), (std::vector<int>{5}));

    // A plain click on empty space clears the selection and the focus; the anchor stays.
    Click(POINT{350, 250});
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(List()->focus, -1);
    EXPECT_EQ(List()->anchor, 5);
    // No click posts a notification, and no press leaves the mouse captured.
    EXPECT_TRUE(recorder.posts.empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

// The band from (350, 250) to (150, 150) meets columns 1 to 3 of rows 1 and 2. That gives items 5,
// 6 and 7, plus only item 9 in row 2, since items 10 and 11 do not exist.
TEST_F(ListGestures, BandSelectsTheCellsItMeetsAndEscRestores) {
    MoveTo(POINT{350, 250});
    Down();
    EXPECT_TRUE(List()->bandActive);
    MoveTo(POINT{150, 150});
    EXPECT_EQ(Selected(), (std::vector<int>{5, 6, 7, 9}));
    Up();
    EXPECT_FALSE(List()->bandActive);
    EXPECT_EQ(Selected(), (std::vector<int>{5, 6, 7, 9}));

    // With Ctrl the band adds to the selection; Esc brings back the one from before the press.
    Click(CellCentre(0));
    MoveTo(POINT{350, 250});
    // Ctrl is held only around the press, after the move, so the band starts in adding mode.
    KeyEvent(VK_CONTROL, false);
    Down();
    KeyEvent(VK_CONTROL, true);
    MoveTo(POINT{150, 150});
    EXPECT_EQ(Selected(), (std::vector<int>{0, 5, 6, 7, 9}));
    // Pump turns Esc into CancelGesture, which ends the band, releases capture and restores {0}.
    Press(VK_ESCAPE);
    EXPECT_FALSE(List()->bandActive);
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    EXPECT_EQ(GetCapture(), nullptr);
    // The release after a cancelled band changes nothing.
    Up();
    EXPECT_EQ(Selected(), (std::vector<int>{0}));
    EXPECT_TRUE(recorder.posts.empty());
}

TEST_F(ListGestures, DraggingABlockPostsOnlyWhenSomethingMoves) {
    // Items 3..5 selected, dragged from item 4 and released at insertion indices: 4 and 6 lie
    // next to or inside the block, 2 and 7 move it.
    const struct {
        POINT release;
        int index;
        bool posts;
    } cases[] = {
        {{10, 140}, 4, false}, {{200, 140}, 6, false}, {{200, 40}, 2, true}, {{300, 140}, 7, true}};
    // In these cases, x 10 in row 1 maps to insertion index 4, before item 4. x 200 and x 300 in
    // row 1 map to 6 and 7. x 200 in row 0 maps to 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Select({3, 4, 5}, 3, 3);
        recorder.posts.clear();
        MoveTo(CellCentre(4));
        Down();
        // A move of (10, 6) from the press starts the drag and shows the drag picture's window.
        MoveTo(POINT{CellCentre(4).x + 10, CellCentre(4).y + 6});
        EXPECT_TRUE(List()->dragging);
        EXPECT_NE(List()->dragWindow.window, nullptr);
        MoveTo(c.release);
        EXPECT_EQ(List()->dropIndex, c.index);
        // The release ends the drag, resets the drop index, destroys the drag window and keeps the
        // dragged selection.
        Up();
        EXPECT_FALSE(List()->dragging);
        EXPECT_EQ(List()->dropIndex, -1);
        EXPECT_EQ(List()->dragWindow.window, nullptr);
        EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5}));
        // A drop that moves the block posts one WM_LAUNCHER_MOVE_ITEMS with the insertion index in
        // lParam.
        if (c.posts)
            EXPECT_EQ(recorder.posts, (std::vector<Post>{{WM_LAUNCHER_MOVE_ITEMS, 0, c.index}}));
        else
            EXPECT_TRUE(recorder.posts.empty());
    }
}

TEST_F(ListGestures, ADragReleasedOutsideTheListPostsTheWindowPoint) {
    // The list below a 60-pixel strip of the window, as under the title bar's tabs.
    Show(6);
    // The list moves 60 pixels down in its window, so control point (120, -45) is window point
    // (120, 15). That point lies in the strip above the list and is the one posted, packed into
    // lParam.
    skin->Resize(400, 240, 0, 60);
    Drag(CellCentre(1), POINT{120, -45});
    EXPECT_EQ(recorder.posts, (std::vector<Post>{{WM_LAUNCHER_DROP_ON_TAB, 0, Packed(120, 15)}}));
    // Item 1, the dragged one, stays the only selection.
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_FALSE(List()->dragging);
}

// Moving to x 450, beyond the 400-wide host, hands the selection to a shell drag. The list ends
// its own drag and clears the pressed index and capture. RecordingList logs one drag-out carrying
// the selection's paths in index order.
TEST_F(ListGestures, ADragLeavingTheWindowBecomesAShellDragOfTheSelection) {
    Select({1, 2}, 1, 1);
    MoveTo(CellCentre(2));
    Down();
    MoveTo(POINT{CellCentre(2).x + 10, CellCentre(2).y});
    EXPECT_TRUE(List()->dragging);
    MoveTo(POINT{450, 40});
    EXPECT_FALSE(List()->dragging);
    EXPECT_EQ(List()->pressedIndex, -1);
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(Recording()->dragOuts.size(), 1u);
    EXPECT_EQ(Recording()->dragOuts[0], (std::vector<std::wstring>{L"C:\\Apps\\app1.exe", L"C:\\Apps\\app2.exe"}));
    // The release after the hand-over posts nothing.
    Up();
    EXPECT_TRUE(recorder.posts.empty());
}

TEST_F(ListGestures, DoubleAndRightClicks) {
    const POINT centre = CellCentre(6);
    MoveTo(centre);
    // Both clicks are injected before any pump, so they arrive as a double click. That posts
    // WM_LAUNCHER_OPEN_ITEMS with lParam 6 and leaves item 6 selected.
    for (int i = 0; i < 2; ++i) {
        MouseEvent(MOUSEEVENTF_LEFTDOWN);
        MouseEvent(MOUSEEVENTF_LEFTUP);
    }
    Pump();
    EXPECT_EQ(recorder.posts, (std::vector<Post>{{WM_LAUNCHER_OPEN_ITEMS, 0, 6}}));
    EXPECT_EQ(Selected(), (std::vector<int>{6}));

    // Right button on a member keeps the selection; on another item selects it alone; on no
    // item the empty-area menu. wParam is the message's screen position.
    const struct {
        POINT point;
        UINT message;
        LPARAM index;
        std::vector<int> selection;
    } cases[] = {{CellCentre(1), WM_LAUNCHER_ITEM_MENU, 1, {0, 1}},
                 {CellCentre(3), WM_LAUNCHER_ITEM_MENU, 3, {3}},
                 {POINT{350, 250}, WM_LAUNCHER_EMPTY_MENU, 0, {0, 1}}};
    // Each case starts from {0, 1} with focus 0. wParam packs the click's screen point; lParam is
    // the item index for the item menu and 0 for the empty-area menu.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Select({0, 1}, 0, 0);
        recorder.posts.clear();
        MoveTo(c.point);
        MouseEvent(MOUSEEVENTF_RIGHTDOWN);
        MouseEvent(MOUSEEVENTF_RIGHTUP);
        Pump();
        const POINT screen = ScreenOf(c.point);
        EXPECT_EQ(recorder.posts, (std::vector<Post>{{c.message, WPARAM(Packed(screen.x, screen.y)), c.index}}));
        EXPECT_EQ(Selected(), c.selection);
        // The item menu also moves focus to the clicked item.
        if (c.message == WM_LAUNCHER_ITEM_MENU) {
            EXPECT_EQ(List()->focus, int(c.index));
        }
    }
}

// Ten items fit in three rows, so a wheel notch leaves both target and offset at 0.
TEST_F(ListGestures, WheelScrollsByRowsAndIsLeftAloneWhenTheListFits) {
    MoveTo(CellCentre(1));
    MouseEvent(MOUSEEVENTF_WHEEL, DWORD(-120));
    Pump();
    EXPECT_EQ(List()->scrollTarget, 0);
    EXPECT_EQ(List()->scrollOffset, 0);

    Show(30);   // 3 columns beside the bar, 10 rows: 640 pixels to scroll
    ASSERT_EQ(List()->GetLayout().maxScroll, 640);
    MoveTo(CellCentre(1));
    MouseEvent(MOUSEEVENTF_WHEEL, DWORD(-120));
    MouseEvent(MOUSEEVENTF_WHEEL, DWORD(-120));
    // Each notch down scrolls one row of 94, so two give 188, and the offset has reached the
    // target by the end of the pump.
    Pump();
    EXPECT_EQ(List()->scrollTarget, 188);
    EXPECT_EQ(List()->scrollOffset, 188);
    // One notch up goes back a row, to 94.
    MouseEvent(MOUSEEVENTF_WHEEL, DWORD(120));
    Pump();
    EXPECT_EQ(List()->scrollOffset, 94);
}

// With 940 pixels of content the thumb is 300 * 300 / 940, about 96, pixels high. It sits at x
// 388, beside the 388-pixel content, and has 300 - 96 = 204 pixels of travel.
TEST_F(ListGestures, ThumbDragAndPaging) {
    Show(30);
    const MyListControl::Layout layout = List()->GetLayout();
    RECT thumb = List()->GetThumbRect(layout);
    ASSERT_EQ(thumb.left, 388);
    ASSERT_EQ(thumb.bottom - thumb.top, 96);   // 300 * 300 / 940
    MoveTo(POINT{394, thumb.top + 10});
    Down();
    // The press remembers how far below the thumb's top it landed.
    EXPECT_EQ(List()->thumbDragOffset, 10);
    // Moving to y 110 puts the thumb's top at 100, so the offset is 640 * 100 / 204 = 313.7, which
    // rounds to 314. It is set at once, without animation.
    MoveTo(POINT{394, 110});
    EXPECT_EQ(List()->scrollOffset, 314);   // 640 * 100 / 204
    EXPECT_EQ(List()->scrollTarget, 314);
    Up();
    EXPECT_EQ(List()->thumbDragOffset, -1);
    EXPECT_EQ(GetCapture(), nullptr);

    // Below the thumb a page (the visible rows' height) down, above it a page up.
    thumb = List()->GetThumbRect(layout);
    // One page is three rows of 94, or 282, so 314 + 282 = 596.
    Click(POINT{394, 295});
    EXPECT_EQ(List()->scrollOffset, 596);
    // (394, 2) lies above the thumb, so the view goes up a page: 596 - 282 = 314.
    Click(POINT{394, 2});
    EXPECT_EQ(List()->scrollOffset, 314);
    EXPECT_TRUE(recorder.posts.empty());
}

// Hovering an item sets the tooltip to its text and path, plus a not-found line when the target is
// missing; the English texts supply that line. While renaming, hover still follows the pointer but
// the tooltip stays empty.
TEST_F(ListGestures, HoverSetsTheTooltipAndLeavingDropsIt) {
    LoadEnglishTexts();
    List()->entries[7].missing = true;
    MoveTo(CellCentre(3));
    EXPECT_EQ(List()->hoverIndex, 3);
    EXPECT_EQ(List()->tooltip.ToStd(), L"app3.exe\nC:\\Apps\\app3.exe");
    MoveTo(CellCentre(7));
    EXPECT_EQ(List()->tooltip.ToStd(), L"app7.exe\nC:\\Apps\\app7.exe\n(target not found)");
    List()->SetRenaming(true);
    EXPECT_TRUE(List()->tooltip.IsEmpty());
    MoveTo(CellCentre(2));
    EXPECT_EQ(List()->hoverIndex, 2);
    EXPECT_TRUE(List()->tooltip.IsEmpty());
    List()->SetRenaming(false);
    MoveTo(CellCentre(6));
    EXPECT_FALSE(List()->tooltip.IsEmpty());
    // Called directly, OnMouseLeave clears both hover and tooltip.
    List()->OnMouseLeave();
    EXPECT_EQ(List()->hoverIndex, -1);
    EXPECT_TRUE(List()->tooltip.IsEmpty());
}

TEST_F(ListGestures, EveryKeyOfTheTable) {
    // The item menu point is the screen centre of item 5, the focus in the Apps and Shift+F10
    // cases. Without focus, the empty menu gets the control's top-left corner.
    const POINT menuPoint = ScreenOf(CellCentre(5));
    const WPARAM corner = WPARAM(Packed(ScreenOf({0, 0}).x, ScreenOf({0, 0}).y));
    const struct {
        const char* name;
        int focus;   // -1: nothing selected
        std::vector<int> selection;
        WORD key;
        std::vector<WORD> modifiers;
        int newFocus;
        std::vector<int> newSelection;
        std::vector<Post> posts;
    } cases[] = {
        {"Down without focus", -1, {}, VK_DOWN, {}, 0, {0}, {}},
        {"Right without focus", -1, {}, VK_RIGHT, {}, 0, {0}, {}},
        {"End without focus", -1, {}, VK_END, {}, 9, {9}, {}},
        {"Left", 5, {5}, VK_LEFT, {}, 4, {4}, {}},
        {"Right", 5, {5}, VK_RIGHT, {}, 6, {6}, {}},
        {"Up", 5, {5}, VK_UP, {}, 1, {1}, {}},
        {"Down", 5, {5}, VK_DOWN, {}, 9, {9}, {}},
        {"Down on the last row", 9, {9}, VK_DOWN, {}, 9, {9}, {}},
        {"Up on the first row", 2, {2}, VK_UP, {}, 0, {0}, {}},
        {"Page Up", 5, {5}, VK_PRIOR, {}, 0, {0}, {}},
        {"Page Down", 5, {5}, VK_NEXT, {}, 9, {9}, {}},
        {"Home", 5, {5}, VK_HOME, {}, 0, {0}, {}},
        {"End", 5, {5}, VK_END, {}, 9, {9}, {}},
        {"Shift+Right", 2, {2}, VK_RIGHT, {VK_SHIFT}, 3, {2, 3}, {}},
        {"Shift+End", 2, {2}, VK_END, {VK_SHIFT}, 9, {2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"Ctrl+A", 5, {5}, 'A', {VK_CONTROL}, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"A", 5, {5}, 'A', {}, 5, {5}, {}},
        {"Enter", 5, {5, 6}, VK_RETURN, {}, 5, {5, 6}, {{WM_LAUNCHER_OPEN_ITEMS, 0, -1}}},
        {"Enter without selection", -1, {}, VK_RETURN, {}, -1, {}, {}},
        {"Delete", 5, {5, 6}, VK_DELETE, {}, 5, {5, 6}, {{WM_LAUNCHER_REMOVE_ITEMS, 0, 0}}},
        {"Delete without selection", -1, {}, VK_DELETE, {}, -1, {}, {}},
        {"F2", 5, {5, 6}, VK_F2, {}, 5, {5, 6}, {{WM_LAUNCHER_RENAME_ITEM, 0, 5}}},
        {"F2 without focus", -1, {}, VK_F2, {}, -1, {}, {}},
        {"Ctrl+Z", 5, {5}, 'Z', {VK_CONTROL}, 5, {5}, {{WM_LAUNCHER_UNDO, 0, 0}}},
        {"Ctrl+C", 5, {5}, 'C', {VK_CONTROL}, 5, {5}, {{WM_LAUNCHER_COPY_PATH, 0, 0}}},
        {"Ctrl+C without selection", -1, {}, 'C', {VK_CONTROL}, -1, {}, {}},
        {"Apps on a selected item", 5, {5, 6}, VK_APPS, {}, 5, {5, 6},
         {{WM_LAUNCHER_ITEM_MENU, WPARAM(Packed(menuPoint.x, menuPoint.y)), 5}}},
        {"Apps on an unselected item", 5, {6}, VK_APPS, {}, 5, {5},
         {{WM_LAUNCHER_ITEM_MENU, WPARAM(Packed(menuPoint.x, menuPoint.y)), 5}}},
        {"Apps without focus", -1, {}, VK_APPS, {}, -1, {}, {{WM_LAUNCHER_EMPTY_MENU, corner, 0}}},
        // F10 comes as a system key; with Shift it is the menu key.
        {"Shift+F10 on a selected item", 5, {5, 6}, VK_F10, {VK_SHIFT}, 5, {5, 6},
         {{WM_LAUNCHER_ITEM_MENU, WPARAM(Packed(menuPoint.x, menuPoint.y)), 5}}},
        {"Shift+F10 on an unselected item", 5, {6}, VK_F10, {VK_SHIFT}, 5, {5},
         {{WM_LAUNCHER_ITEM_MENU, WPARAM(Packed(menuPoint.x, menuPoint.y)), 5}}},
        {"Shift+F10 without focus", -1, {}, VK_F10, {VK_SHIFT}, -1, {}, {{WM_LAUNCHER_EMPTY_MENU, corner, 0}}},
    };
    // Up from 5 goes one row of four up, to 1, and Down goes to 9. Page Up and Page Down land on
    // the first and last items here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The anchor is set to the focus, so the Shift cases extend from it.
        Select(c.selection, c.focus, c.focus);
        recorder.posts.clear();
        for (WORD held : c.modifiers) KeyEvent(held, false);
        KeyEvent(c.key, false);
        KeyEvent(c.key, true);
        for (WORD held : c.modifiers) KeyEvent(held, true);
        Pump();
        // Enter posts lParam -1, Delete posts 0 and F2 posts the focus index. The Apps key or
        // Shift+F10 on an unselected focus selects that item alone before posting the item menu.
        EXPECT_EQ(List()->focus, c.newFocus);
        EXPECT_EQ(Selected(), c.newSelection);
        EXPECT_EQ(recorder.posts, c.posts);
    }
}

// OnKeyDown returns 1 when the list takes a key and 0 when it leaves the key to the window.
// Calling it directly skips the message loop.
TEST_F(ListGestures, KeysAnswerHandledByTheTable) {
    // F10 without Shift is left to the window (its menu mode).
    Select({5}, 5, 5);
    EXPECT_EQ(List()->OnKeyDown(VK_F10, 1, 0), 0);
    EXPECT_TRUE(recorder.posts.empty());
    // A letter with no binding is also left to the window.
    EXPECT_EQ(List()->OnKeyDown('Q', 1, 0), 0);
    // Enter, Delete and the moves answer handled even when their condition fails.
    Select({}, -1, -1);
    for (UINT key : {VK_RETURN, VK_DELETE, VK_F2, VK_APPS, VK_LEFT}) EXPECT_EQ(List()->OnKeyDown(key, 1, 0), 1) << key;

    // An empty list takes only Ctrl+Z, Ctrl+C and the menu keys (its empty area's menu).
    Show(0);
    // On an empty list, Enter, Down, End, F2 and plain F10 are all declined.
    for (UINT key : {UINT(VK_RETURN), UINT(VK_DOWN), UINT(VK_END), UINT(VK_F2), UINT(VK_F10)}) EXPECT_EQ(List()->OnKeyDown(key, 1, 0), 0) << key;
    Press('Z', {VK_CONTROL});
    // Ctrl+C with no selection posts nothing. The expected posts are the undo, then an empty-area
    // menu from Shift+F10 and another from the Apps key.
    Press('C', {VK_CONTROL});
    Press(VK_F10, {VK_SHIFT});
    Press(VK_APPS, {});
    const WPARAM corner = WPARAM(Packed(ScreenOf({0, 0}).x, ScreenOf({0, 0}).y));
    EXPECT_EQ(recorder.posts, (std::vector<Post>{{WM_LAUNCHER_UNDO, 0, 0},
                                                 {WM_LAUNCHER_EMPTY_MENU, corner, 0},
                                                 {WM_LAUNCHER_EMPTY_MENU, corner, 0}}));
}

// End from item 0 focuses 29, whose row 9 ends at 940. The view scrolls by 940 - 300 = 640, and
// the offset has reached it by the end of the pump.
TEST_F(ListGestures, AMoveScrollsTheNewFocusIntoView) {
    Show(30);
    Select({0}, 0, 0);
    Press(VK_END);
    EXPECT_EQ(List()->focus, 29);
    EXPECT_EQ(List()->scrollOffset, 640);
    // The item menu key scrolls at once, without animation.
    List()->scrollOffset = List()->scrollTarget = 0;
    Press(VK_APPS);
    EXPECT_EQ(List()->scrollOffset, 640);
    ASSERT_EQ(recorder.posts.size(), 1u);
    // With three columns, item 29 is column 2, row 9. Its centre (250, 893) less the 640 scroll
    // gives (250, 253) in the control.
    POINT centre{(29 % 3) * 100 + 50, (29 / 3) * 94 + 47 - 640};
    centre = ScreenOf(centre);
    EXPECT_EQ(recorder.posts[0], (Post{WM_LAUNCHER_ITEM_MENU, WPARAM(Packed(centre.x, centre.y)), 29}));
}

// Show places the picture in a layered, click-through, topmost popup owned by owner, with the hot
// spot under the given point. Hot spot (1, 1) at (200, 150) puts the window's corner at (199,
// 149).
TEST(DragImageWindow, ShowsThePremultipliedPictureAtTheHotSpot) {
    TestWindow owner(100, 100);
    XBitmap picture;
    ASSERT_TRUE(picture.Create(4, 2, 32));
    // Row 0 is half transparent and row 1 opaque, so premultiplying changes only row 0.
    picture.Fill(0x80402010 | 0);
    for (int x = 0; x < 4; ++x) picture.SetPixel(x, 1, 0xFFC08040);
    DragImageWnd drag;
    ASSERT_TRUE(drag.Show(owner, picture, POINT{1, 1}, POINT{200, 150}));
    const HWND first = drag.window;
    ASSERT_TRUE(IsWindow(first));
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_EQ(GetWindow(first, GW_OWNER), owner.hwnd);
    const LONG_PTR ex = GetWindowLongPtrW(first, GWL_EXSTYLE);
    const LONG_PTR expected = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
    EXPECT_EQ(ex & expected, expected);
    EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE) & WS_POPUP, WS_POPUP);
    RECT where{};
    GetWindowRect(first, &where);
    EXPECT_EQ(where.left, 199);
    EXPECT_EQ(where.top, 149);
    EXPECT_EQ(where.right - where.left, 4);
    // Blue, green and red times alpha / 255, truncated; alpha kept.
    EXPECT_EQ(picture.GetPixel(0, 0), 0x80201008u);
    EXPECT_EQ(picture.GetPixel(0, 1), 0xFFC08040u);

    // MoveTo keeps the hot spot under the new point.
    drag.MoveTo(POINT{50, 60});
    GetWindowRect(first, &where);
    EXPECT_EQ(where.left, 49);
    EXPECT_EQ(where.top, 59);

    // A new picture replaces the window; an empty one shows nothing.
    ASSERT_TRUE(drag.Show(owner, picture, POINT{0, 0}, POINT{10, 10}));
    EXPECT_FALSE(IsWindow(first));
    const HWND second = drag.window;
    XBitmap empty;
    // An empty bitmap makes Show fail and destroy the current window, leaving window null.
    EXPECT_FALSE(drag.Show(owner, empty, POINT{0, 0}, POINT{10, 10}));
    EXPECT_FALSE(IsWindow(second));
    EXPECT_EQ(drag.window, nullptr);
}

// BindToHandler's result is only recorded as a test property, never asserted.
TEST(ListDragOut, ShellItemsOfTheSelectionUnderWine) {
    // What a drag out needs of the shell: parsed paths, an item array and its data object. Wine
    // parses and builds the array; whether the array gives a data object is recorded here.
    OleInitialize(nullptr);
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    PIDLIST_ABSOLUTE list = nullptr;
    ASSERT_EQ(SHParseDisplayName(folder, nullptr, &list, 0, nullptr), S_OK);
    PIDLIST_ABSOLUTE none = nullptr;
    // This path must fail to parse; DragOutItems meets the same path below.
    EXPECT_TRUE(FAILED(SHParseDisplayName(L"Q:\\no such folder\\none.exe", nullptr, &none, 0, nullptr)));
    IShellItemArray* items = nullptr;
    PCIDLIST_ABSOLUTE lists[] = {list};
    ASSERT_EQ(SHCreateShellItemArrayFromIDLists(1, lists, &items), S_OK);
    IDataObject* data = nullptr;
    const HRESULT bound = items->BindToHandler(nullptr, BHID_DataObject, IID_IDataObject, reinterpret_cast<void**>(&data));
    RecordProperty("BindToHandlerDataObject", std::to_string(unsigned(bound)));
    if (SUCCEEDED(bound) && data) data->Release();
    items->Release();
    CoTaskMemFree(list);

    // A list whose paths all fail to parse drags nothing and comes back at once.
    TestWindow owner(50, 50);
    // A list constructed directly, with no slot and no settings, is enough for DragOutItems.
    MyListControl plain(nullptr, nullptr);
    plain.DragOutItems(owner, {L"Q:\\no such folder\\none.exe"});
    OleUninitialize();
}

}  // namespace

namespace {

// The callback accepts every point, counting each query, and keeps the paths of the last drop.
class CountingDropCallback : public ILauncherDropTargetCallback {
public:
    bool CanDropAt(POINT) override {
        ++asked;
        return true;
    }
    void OnDragLeave() override {}
    bool OnDropFiles(const std::vector<std::wstring>& paths, POINT) override {
        dropped = paths;
        return true;
    }
    int asked = 0;
    std::vector<std::wstring> dropped;
};

// The launcher's drop target, counting the calls that reach Drop.
class CountingDropTarget : public LauncherDropTarget {
public:
    // Each Drop is counted, and the data object is asked for CF_HDROP in global memory, with any
    // medium it returns released, before the base class handles the drop. A null data object
    // records E_POINTER.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override {
        ++drops;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        getData = data ? data->GetData(&format, &medium) : E_POINTER;
        if (getData == S_OK) ReleaseStgMedium(&medium);
        return LauncherDropTarget::Drop(data, keys, point, effect);
    }
    int drops = 0;
    // E_PENDING stays only if Drop was never reached.
    HRESULT getData = E_PENDING;
};

// Scales to absolute input the same way as ListGestures::MoveTo, in screen pixels, then pumps so
// this thread's windows handle the move.
void AbsoluteMove(int x, int y) {
    const int64_t width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input.mi.dx = LONG(((int64_t(x) << 16) + width - 1) / width);
    input.mi.dy = LONG(((int64_t(y) << 16) + height - 1) / height);
    Send(input);
    PumpMessagesUntilIdle(300);
}

TEST(DropFromAnotherProcess, ARealDragReachesDrop) {
    // A drag started by another process (DoDragDrop) and carried by real input onto a window of
    // this one with the launcher's drop target registered; the source's result and effect come
    // back in a file.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    {
        TestTempDir dir;
        HWND target = CreateTestWindow(200, 200, true, nullptr, 100, 100);
        ASSERT_NE(target, nullptr);
        CountingDropCallback callback;
        CountingDropTarget drop;
        // Registering ties the counting target and its callback to the window.
        ASSERT_TRUE(drop.Register(target, &callback));
        const std::wstring result = dir.Folder() + L"\\result.txt";
        // The command quotes the helper's path and the result file, and the drag carries
        // C:\Tools\dragged.exe.
        const std::wstring command = L"\"" + ToolPathFromBuild(DRAGSOURCE_EXE) + L"\" 600 0 \"" + result + L"\" C:\\Tools\\dragged.exe";
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        std::wstring line = command;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
        HWND source = nullptr;
        // Waits up to 100 times 50 ms for the helper's window to appear, found by class and title.
        for (int i = 0; i < 100 && !source; ++i) {
            Sleep(50);
            source = FindWindowW(L"TovikDragSource", L"drag source");
        }
        ASSERT_NE(source, nullptr);
        // The press at (650, 50) is followed by eight steps of (-62, +20), reaching (154, 210),
        // which give the drag loop intermediate moves before the release at (200, 200).
        AbsoluteMove(650, 50);
        MouseEvent(MOUSEEVENTF_LEFTDOWN);
        PumpMessagesUntilIdle(500);
        for (int step = 1; step <= 8; ++step) AbsoluteMove(650 - step * 62, 50 + step * 20);
        AbsoluteMove(200, 200);
        MouseEvent(MOUSEEVENTF_LEFTUP);
        PumpMessagesUntilIdle(1000);
        // If the five-second wait does not see the helper end, twenty more pumping rounds follow,
        // and a helper still running is then terminated.
        const DWORD waited = WaitForSingleObject(process.hProcess, 5000);
        for (int i = 0; i < 20 && waited != WAIT_OBJECT_0; ++i) PumpMessagesUntilIdle(200);
        if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // A file named after the result file with ".pressed" added shows that the helper saw the
        // press.
        const bool pressed = GetFileAttributesW((result + L".pressed").c_str()) != INVALID_FILE_ATTRIBUTES;
        RecordProperty("SourcePressed", pressed);
        const std::string outcome = ReadFileBytes(result);
        RecordProperty("SourceResult", outcome);
        RecordProperty("TargetAsked", callback.asked);
        // The outcome and the counts are printed and recorded as properties before they are
        // checked, so a failing run still reports them.
        printf("cross-process drag: pressed %d, source \"%s\", target asked %d times, %d drops, GetData %lx, %zu "
               "paths dropped\n",
               int(pressed), outcome.substr(0, outcome.find('\n')).c_str(), callback.asked, drop.drops,
               static_cast<unsigned long>(drop.getData), callback.dropped.size());
        // The drop reaches Drop with the source's file list, and the source learns the copy.
        EXPECT_TRUE(pressed);
        EXPECT_GT(callback.asked, 0);
        EXPECT_EQ(drop.drops, 1);
        EXPECT_EQ(drop.getData, S_OK);
        // The callback must receive exactly the one path the helper was given.
        EXPECT_EQ(callback.dropped, std::vector<std::wstring>{L"C:\\Tools\\dragged.exe"});
        EXPECT_EQ(outcome.substr(0, outcome.find_first_of("\r\n")), "40100 1");   // DRAGDROP_S_DROP, copy
        // The drop target is revoked before its window is destroyed.
        drop.Revoke();
        DestroyWindow(target);
    }
    OleUninitialize();
}

}  // namespace
