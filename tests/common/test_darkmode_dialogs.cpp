// The dark-mode additions for a program's top-level window and its message boxes: the start-up
// decision, the window's subclasses, the custom-draw answers of WM_NOTIFY, the menu bar, the
// task dialog's callback, panels, button texts and colour hooks. Dark mode is forced through the
// module's entry-point table (Wine has no dark-mode entry points); the colour hooks replace the
// import slots of import_slots.dll, a DLL of the tests' own.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/darkmode.h"
#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_window.h"
#include "tools/darkdialog/sampledialog.h"

using Strings = std::vector<std::string>;

namespace {

// Pure red in COLORREF order (0x00BBGGRR). It differs from every colour the tests below expect a
// handler to paint, so a pixel that still reads kPaper after a message shows that nothing was
// drawn there.
constexpr COLORREF kPaper = 0x0000FF;   // what a canvas holds before a test paints

// The module in dark (system dark) or the system's look (system light) through the fakes.
void ForceDark(bool dark) {
    // Set before Init below, because the decision is taken from whatever the fakes answer at that
    // moment.
    Fakes().systemDark = dark;
    UseFakes();
    // Assigning a default-constructed record throws away the previous decision, so each call
    // starts uninitialised and Init decides again from the fakes just set. StartUpDecision relies
    // on this when it expects initialised to be 1 on every case, and so do the tests that switch
    // from dark to light.
    DarkModeSetup::Instance() = DarkModeSetup();
    DarkModeSetup::Instance().Init();
}

// Exact match of a whole recorded line; a line that merely contains the text does not count.
bool Contains(const Strings& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A 32-bit memory canvas filled with kPaper.
class Canvas {
public:
    // Builds a 32-bit DIB selected into a memory DC, so GDI drawing by the code under test lands
    // in memory that At can read back pixel by pixel.
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height makes the DIB top-down, so row y starts at bits_[y * width_]; with a
        // positive height At would read the rows upside down.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        // A null argument gives a memory DC compatible with the screen; the DIB selected into it
        // sets the real pixel format.
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        // The DC's original bitmap is kept so the destructor can select it back before deleting
        // the DIB, since GDI does not delete a bitmap that is still selected into a DC.
        previous_ = SelectObject(dc_, bitmap_);
        Clear();
    }
    ~Canvas() {
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    void Clear() {
        // GDI may batch drawing calls; flushing first makes sure nothing still queued lands on the
        // bits after they are overwritten here. At flushes for the same reason before reading.
        GdiFlush();
        // In memory the byte order is blue, green, red, unused, so 0x00FF0000 puts 0xFF in the red
        // byte, which At turns back into RGB(0xFF, 0, 0), that is kPaper.
        for (int i = 0; i < width_ * height_; ++i) bits_[i] = 0x00FF0000;   // kPaper as BGRA
    }
    COLORREF At(int x, int y) const {
        GdiFlush();
        // There is no bounds check: x must lie in [0, width_) and y in [0, height_).
        const uint32_t v = bits_[y * width_ + x];
        // Rebuilds a COLORREF from the pixel word: 0x00383838 gives red, green and blue of 0x38
        // and so 0x383838, and 0x00FF0000 gives red 0xFF and so 0x0000FF.
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    HDC dc() const { return dc_; }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Each test starts with fresh fakes and ends with a default record and the real system. Recorded
// themes and attributes, and a forced mode, therefore cannot carry over from one test to the next.
class DarkModeAdditions : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSampleControlClasses();
        Fakes() = DarkModeFakes();
    }
    void TearDown() override {
        DarkModeSetup::Instance() = DarkModeSetup();
        UseSystem();
    }
};

}  // namespace

TEST_F(DarkModeAdditions, StartUpDecision) {
    // Expected modes: a dark system without high contrast gives mode 1, a light system gives 3,
    // and high contrast gives 3 even when the system is dark. The module is enabled in every case,
    // and IsDarkActive is true only for mode 1.
    struct Case {
        bool systemDark, highContrast;
        uint32_t mode;
    } cases[] = {{true, false, 1}, {false, false, 3}, {true, true, 3}};
    for (const Case& c : cases) {
        // Set before ForceDark because Init reads it while deciding.
        Fakes().highContrast = c.highContrast;
        ForceDark(c.systemDark);
        const DarkModeSetup& record = DarkModeSetup::Instance();
        EXPECT_EQ(record.initialised, 1u);
        EXPECT_TRUE(record.enabled);
        EXPECT_EQ(record.mode, c.mode) << c.systemDark << c.highContrast;
        EXPECT_EQ(uint32_t(DarkMode::GetMode()), c.mode) << c.systemDark << c.highContrast;
        EXPECT_EQ(DarkMode::IsDarkActive(), c.mode == 1);
    }
    Fakes().highContrast = false;
}

TEST_F(DarkModeAdditions, TopLevelWindowSubclassesByMode) {
    using namespace DarkMode;
    TestWindow window(300, 200);
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, L"&File");
    SetMenu(window, menu);
    HWND button = CreateWindowExW(0, L"Button", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10,
                                  80, 24, window, nullptr, nullptr, nullptr);
    // The four subclass IDs, in the order that present() reports them.
    const UINT_PTR ids[] = {kEraseBackgroundSubclass, kDialogSubclass, kNotifySubclass, kMenuBarSubclass};
    const auto present = [&] {
        std::vector<bool> out;
        for (UINT_PTR id : ids) out.push_back(HasSubclass(window, id));
        return out;
    };

    // Before the decision nothing happens.
    DarkModeSetup::Instance() = DarkModeSetup();
    // A default record has not decided yet, so applying it installs none of the four subclasses.
    DarkModeSetup::Instance().ApplyToWindow(window);
    EXPECT_EQ(present(), std::vector<bool>(4, false));

    ForceDark(true);
    // In dark mode every subclass is installed and the caption is coloured. The fakes also record
    // the window attribute "20=1", and the child button gets the dark Explorer theme.
    DarkModeSetup::Instance().ApplyToWindow(window);
    EXPECT_EQ(present(), std::vector<bool>(4, true));
    EXPECT_TRUE(GetTitleBarSettings().colorCaption);
    EXPECT_TRUE(Contains(Fakes().attributes, "20=1"));
    EXPECT_TRUE(Contains(ThemesOf("Button"), "DarkMode_Explorer|-"));
    DarkModeSetup::Instance().ApplyToWindow(window);   // applying again adds nothing twice
    EXPECT_EQ(present(), std::vector<bool>(4, true));

    ForceDark(false);
    // After the light decision the erase-background and menu-bar subclasses are removed, while the
    // dialog and notify subclasses stay. The caption is no longer coloured and the button's theme
    // goes back to "-|-".
    DarkModeSetup::Instance().ApplyToWindow(window);
    EXPECT_EQ(present(), (std::vector<bool>{false, true, true, false}));
    EXPECT_FALSE(GetTitleBarSettings().colorCaption);
    EXPECT_TRUE(Contains(ThemesOf("Button"), "-|-"));
    DestroyWindow(button);
}

TEST_F(DarkModeAdditions, RemoveExStyle) {
    struct Case {
        DWORD exStyle;
        LONG_PTR bits;
        UINT flags;
        bool changed;
        DWORD after;
    } cases[] = {
        {WS_EX_CLIENTEDGE, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED, true, 0},
        {WS_EX_CLIENTEDGE | WS_EX_ACCEPTFILES, WS_EX_CLIENTEDGE, 0, true, WS_EX_ACCEPTFILES},
        {WS_EX_ACCEPTFILES, WS_EX_CLIENTEDGE, SWP_FRAMECHANGED, false, WS_EX_ACCEPTFILES},
        {WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, WS_EX_CLIENTEDGE | WS_EX_STATICEDGE, 0, true, 0},
    };
    TestWindow parent(200, 100);
    // Each case makes a fresh Static. Only the requested bits are cleared, any other bit stays,
    // and the result tells whether any requested bit was set. The third case shows that with none
    // set the answer is false and the style is unchanged, whatever the flags.
    for (const Case& c : cases) {
        HWND child = CreateWindowExW(c.exStyle, L"Static", L"", WS_CHILD, 0, 0, 50, 20, parent, nullptr,
                                     nullptr, nullptr);
        EXPECT_EQ(DarkMode::RemoveExStyle(child, c.bits, c.flags), c.changed);
        // WS_EX_NOPARENTNOTIFY is masked out so the comparison covers only the bits the cases set
        // and clear.
        EXPECT_EQ(DWORD(GetWindowLongPtrW(child, GWL_EXSTYLE)) & ~DWORD(WS_EX_NOPARENTNOTIFY), c.after);
        DestroyWindow(child);
    }
}

namespace {

// One custom-draw notification with room for every control's record.
union CustomDraw {
    // All four records start with an NMCUSTOMDRAW. The test fills the shared fields through nm and
    // reads the control-specific colours back through toolbar or listView. The union is as large
    // as its largest member, so the handler can treat the buffer as whichever record the sending
    // control implies.
    NMCUSTOMDRAW nm;
    NMTBCUSTOMDRAW toolbar;
    NMLVCUSTOMDRAW listView;
    NMTVCUSTOMDRAW treeView;
};

struct DrawCase {
    const char* title;
    const wchar_t* cls;
    DWORD style;
    DWORD stage;
    UINT itemState;
    DWORD_PTR item;
    // The LRESULT the notify subclass must return for this notification.
    LRESULT answer;
    COLORREF pixel;   // at (5, 5) of the item rectangle (5, 5, 45, 25) after the answer
};

// Each control gets ID 100, the idFrom the tests put in the NMHDR. A toolbar gets one enabled
// button with command 7, the dwItemSpec of the toolbar cases. A list view gets one item at index
// 0, which is selected.
HWND MakeControl(HWND parent, const wchar_t* cls, DWORD style) {
    HWND control = CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, 100, parent,
                                   HMENU(100), nullptr, nullptr);
    if (wcscmp(cls, TOOLBARCLASSNAMEW) == 0) {
        // TB_BUTTONSTRUCTSIZE has to come before any button is added, so the toolbar knows the
        // size of the TBBUTTON records it receives.
        SendMessageW(control, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        TBBUTTON button{};
        button.iBitmap = I_IMAGENONE;
        button.idCommand = 7;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON;
        SendMessageW(control, TB_ADDBUTTONSW, 1, LPARAM(&button));
    } else if (wcscmp(cls, WC_LISTVIEWW) == 0) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<wchar_t*>(L"item");
        SendMessageW(control, LVM_INSERTITEMW, 0, LPARAM(&item));
        // The same LVITEMW, still at iItem 0, is reused to select item 0. The "list selected item"
        // case passes uItemState 0 and still expects the selected fill, so that fill comes from
        // the list's own item state.
        item.stateMask = item.state = LVIS_SELECTED;
        SendMessageW(control, LVM_SETITEMSTATE, 0, LPARAM(&item));
        // Only the report list gets grid lines. Its prepaint case expects a 0x191919 fill at (10,
        // 10), while the plain list's prepaint leaves kPaper.
        if (style & LVS_REPORT) SendMessageW(control, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES);
    }
    return control;
}

}  // namespace

TEST_F(DarkModeAdditions, CustomDrawAnswers) {
    // Every toolbar item answer includes TBCDRF_USECDCOLORS, so the toolbar draws with the colours
    // the handler writes into the record.
    const LRESULT tbItem = TBCDRF_USECDCOLORS;
    // Toolbar items fill by state: hot is 0x454545, checked and selected is 0x383838 with
    // TBCDRF_NOBACKGROUND, and plain draws nothing. A trackbar channel is always filled and
    // skipped, but its thumb only when selected. Tree items fill by uItemState, and toolbar and
    // rebar prepaints fill 0x202020. A Static is not handled: the answer is 0 and nothing is
    // drawn.
    const DrawCase cases[] = {
        {"toolbar prepaint", TOOLBARCLASSNAMEW, 0, CDDS_PREPAINT, 0, 0,
         CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT, 0x202020},
        {"toolbar hot", TOOLBARCLASSNAMEW, 0, CDDS_ITEMPREPAINT, CDIS_HOT, 7, tbItem, 0x454545},
        {"toolbar checked, selected", TOOLBARCLASSNAMEW, 0, CDDS_ITEMPREPAINT, CDIS_CHECKED | CDIS_SELECTED, 7,
         tbItem | TBCDRF_NOBACKGROUND, 0x383838},
        {"toolbar plain", TOOLBARCLASSNAMEW, 0, CDDS_ITEMPREPAINT, 0, 7, tbItem, kPaper},
        {"list prepaint, report with grid", WC_LISTVIEWW, LVS_REPORT, CDDS_PREPAINT, 0, 0, CDRF_NOTIFYITEMDRAW,
         0x191919},
        {"list prepaint, list view", WC_LISTVIEWW, LVS_LIST, CDDS_PREPAINT, 0, 0, CDRF_NOTIFYITEMDRAW, kPaper},
        {"list selected item", WC_LISTVIEWW, LVS_LIST, CDDS_ITEMPREPAINT, 0, 0, CDRF_NEWFONT, 0x383838},
        {"list postpaint", WC_LISTVIEWW, LVS_LIST, CDDS_ITEMPOSTPAINT, 0, 0, CDRF_DODEFAULT, kPaper},
        {"tree prepaint", WC_TREEVIEWW, 0, CDDS_PREPAINT, 0, 0, CDRF_NOTIFYITEMDRAW, kPaper},
        {"tree selected", WC_TREEVIEWW, 0, CDDS_ITEMPREPAINT, CDIS_SELECTED, 0,
         CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT, 0x383838},
        {"tree hot", WC_TREEVIEWW, 0, CDDS_ITEMPREPAINT, CDIS_HOT, 0, CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT, 0x454545},
        {"tree plain", WC_TREEVIEWW, 0, CDDS_ITEMPREPAINT, 0, 0, CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT, kPaper},
        {"track channel", TRACKBAR_CLASSW, 0, CDDS_ITEMPREPAINT, 0, TBCD_CHANNEL, CDRF_SKIPDEFAULT, 0x383838},
        {"track thumb selected", TRACKBAR_CLASSW, 0, CDDS_ITEMPREPAINT, CDIS_SELECTED, TBCD_THUMB,
         CDRF_SKIPDEFAULT, 0x383838},
        {"track thumb", TRACKBAR_CLASSW, 0, CDDS_ITEMPREPAINT, 0, TBCD_THUMB, CDRF_DODEFAULT, kPaper},
        {"rebar prepaint", REBARCLASSNAMEW, 0, CDDS_PREPAINT, 0, 0, CDRF_SKIPDEFAULT, 0x202020},
        {"static (not ours)", L"Static", 0, CDDS_PREPAINT, 0, 0, 0, kPaper},
    };
    // Dark mode is forced first. The subclass checks the mode on each message, as the last block
    // of this test shows after ForceDark(false).
    ForceDark(true);
    TestWindow parent(400, 300);
    // The notify subclass is put directly on a plain window, so every answer below comes from
    // NotifySubclassProc alone.
    ASSERT_TRUE(SetWindowSubclass(parent, DarkMode::NotifySubclassProc, DarkMode::kNotifySubclass, 0));
    Canvas canvas(60, 40);
    for (const DrawCase& c : cases) {
        HWND control = MakeControl(parent, c.cls, c.style);
        ASSERT_NE(control, nullptr) << c.title;
        // Cleared for each case so that a fill left by the previous case cannot pass the pixel
        // check.
        canvas.Clear();
        CustomDraw draw{};
        // idFrom 100 matches the ID that MakeControl gave the control.
        draw.nm.hdr = {control, 100, UINT(NM_CUSTOMDRAW)};
        draw.nm.dwDrawStage = c.stage;
        draw.nm.hdc = canvas.dc();
        // The item rectangle starts at (5, 5), so the pixel read at (10, 10) is the point (5, 5)
        // inside it that DrawCase::pixel refers to.
        draw.nm.rc = RECT{5, 5, 45, 25};
        draw.nm.dwItemSpec = c.item;
        draw.nm.uItemState = c.itemState;
        EXPECT_EQ(SendMessageW(parent, WM_NOTIFY, 100, LPARAM(&draw)), c.answer) << c.title;
        EXPECT_EQ(canvas.At(10, 10), c.pixel) << c.title;
        if (wcscmp(c.cls, TOOLBARCLASSNAMEW) == 0 && c.stage == CDDS_ITEMPREPAINT) {
            EXPECT_EQ(draw.toolbar.clrText, 0xC0C0C0u) << c.title;
            EXPECT_EQ(draw.toolbar.clrBtnFace, 0x202020u) << c.title;
            EXPECT_EQ(draw.toolbar.nStringBkMode, TRANSPARENT) << c.title;
            // On item prepaint the handler writes its text colour, face colour and transparent
            // text mode into the record. It also clears CDIS_HOT and CDIS_CHECKED from uItemState,
            // and the test reads all of these back after the call.
            EXPECT_EQ(draw.nm.uItemState & (CDIS_HOT | CDIS_CHECKED), 0u) << c.title;
        }
        if (wcscmp(c.cls, WC_LISTVIEWW) == 0 && c.stage == CDDS_ITEMPREPAINT) {
            // Items of an enabled list get text 0xE0E0E0 on 0x383838; the disabled list below gets
            // 0x808080 on 0x202020.
            EXPECT_EQ(draw.listView.clrText, 0xE0E0E0u) << c.title;
            EXPECT_EQ(draw.listView.clrTextBk, 0x383838u) << c.title;
        }
        DestroyWindow(control);
    }

    // The tree's post-paint outline, one pixel outside the item, in the hot edge colour.
    HWND tree = MakeControl(parent, WC_TREEVIEWW, 0);
    // A post-paint for a hot tree item with the same rectangle: the outline goes just outside the
    // rectangle's edge.
    canvas.Clear();
    CustomDraw draw{};
    draw.nm.hdr = {tree, 100, UINT(NM_CUSTOMDRAW)};
    draw.nm.dwDrawStage = CDDS_ITEMPOSTPAINT;
    draw.nm.hdc = canvas.dc();
    draw.nm.rc = RECT{5, 5, 45, 25};
    draw.nm.uItemState = CDIS_HOT;
    SendMessageW(parent, WM_NOTIFY, 100, LPARAM(&draw));
    // rc.left is 5, so column 4 is one pixel outside the item. Point (10, 10) inside keeps kPaper,
    // which shows that only the outline is drawn.
    EXPECT_EQ(canvas.At(4, 10), 0x9B9B9Bu);
    EXPECT_EQ(canvas.At(10, 10), kPaper);
    DestroyWindow(tree);

    // A disabled list view: disabled text on the dialog background.
    HWND list = MakeControl(parent, WC_LISTVIEWW, LVS_LIST);
    // uItemState carries no CDIS_DISABLED here, so the handler takes the disabled look from the
    // window's own enabled state.
    EnableWindow(list, FALSE);
    // Reset so that no field from the tree case, such as uItemState set to CDIS_HOT, carries over.
    draw = CustomDraw{};
    draw.nm.hdr = {list, 100, UINT(NM_CUSTOMDRAW)};
    draw.nm.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nm.hdc = canvas.dc();
    draw.nm.rc = RECT{5, 5, 45, 25};
    canvas.Clear();
    EXPECT_EQ(SendMessageW(parent, WM_NOTIFY, 100, LPARAM(&draw)), CDRF_NEWFONT);
    EXPECT_EQ(draw.listView.clrText, 0x808080u);
    EXPECT_EQ(draw.listView.clrTextBk, 0x202020u);
    // Nothing is painted for the disabled item; only the colours in the record change.
    EXPECT_EQ(canvas.At(10, 10), kPaper);

    // In the system's look the notifications go on to the window's own procedure.
    ForceDark(false);
    // The same record is sent again as a prepaint after the light decision. The subclass passes it
    // on, the window answers 0, and nothing is drawn.
    draw.nm.dwDrawStage = CDDS_PREPAINT;
    EXPECT_EQ(SendMessageW(parent, WM_NOTIFY, 100, LPARAM(&draw)), 0);
    EXPECT_EQ(canvas.At(10, 10), kPaper);
    DestroyWindow(list);
}

namespace {

// The calendar that PickerWithCalendar reports. The test sets it before each drop-down
// notification and resets it to null at the end.
HWND g_calendar = nullptr;

// A date picker whose drop-down calendar is g_calendar.
LRESULT CALLBACK PickerWithCalendar(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR) {
    // DTM_GETMONTHCAL is answered with g_calendar, so the drop-down handling works on the calendar
    // and pop-up this test built rather than asking the real picker.
    if (message == DTM_GETMONTHCAL) return LRESULT(g_calendar);
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

// The date picker's drop-down: the calendar takes the dark colours and its pop-up the
// calendar's size plus 8 pixels and the calendar's border, framed for the pop-up's styles.
TEST_F(DarkModeAdditions, DatePickerDropDown) {
    ForceDark(true);
    TestWindow parent(300, 200);
    // Only the notify subclass sits on the parent, so the calendar's colours and the pop-up's size
    // below come from its DTN_DROPDOWN handling.
    ASSERT_TRUE(SetWindowSubclass(parent, DarkMode::NotifySubclassProc, DarkMode::kNotifySubclass, 0));
    HWND picker = CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 24, parent,
                                  HMENU(5), nullptr, nullptr);
    ASSERT_TRUE(SetWindowSubclass(picker, PickerWithCalendar, 1, 0));
    // The calendar's pop-up parent is bordered, a tool window and 10×10 to start with, so its
    // final size shows what the handler set.
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"Static", L"", WS_POPUP | WS_BORDER, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    g_calendar = CreateWindowExW(0, MONTHCAL_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, popup, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(popup && g_calendar);
    NMHDR header{picker, 5, UINT(DTN_DROPDOWN)};
    // Cleared so that ThemesOf sees only the theme the notification applies to the calendar.
    Fakes().themes.clear();
    SendMessageW(parent, WM_NOTIFY, 5, LPARAM(&header));
    EXPECT_TRUE(Contains(ThemesOf("SysMonthCal32"), "|"));
    // After the notification the month background answers 0x383838, one of the dark colours given
    // to the calendar.
    EXPECT_EQ(COLORREF(SendMessageW(g_calendar, MCM_GETCOLOR, MCSC_MONTHBK, 0)), 0x383838u);
    RECT need{};
    ASSERT_TRUE(SendMessageW(g_calendar, MCM_GETMINREQRECT, 0, LPARAM(&need)));
    const UINT dpi = DarkMode::DpiForWindow(popup);
    const int border = int(SendMessageW(g_calendar, MCM_GETCALENDARBORDER, 0, 0));
    // The expected client size. For example, a minimum rectangle of 200×150 at 96 DPI with a
    // border of 1 gives 200 + 8 + 1 = 209 by 150 + 8 + 1 = 159. At 144 DPI the 8 becomes MulDiv(8,
    // 144, 96) = 12. The next call turns this into a window size for the pop-up's own styles.
    RECT expected{0, 0, need.right - need.left + MulDiv(8, int(dpi), 96) + border,
                  need.bottom - need.top + MulDiv(8, int(dpi), 96) + border};
    DarkMode::AdjustWindowRectForDpi(&expected, DWORD(GetWindowLongPtrW(popup, GWL_STYLE)), FALSE,
                                     DWORD(GetWindowLongPtrW(popup, GWL_EXSTYLE)), dpi);
    RECT actual{};
    GetWindowRect(popup, &actual);
    // Only the width and height are compared; the pop-up's position is not checked.
    EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
    EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);

    // A calendar that is its own pop-up keeps its size.
    DestroyWindow(popup);
    // This calendar has WS_POPUP itself and the picker as its parent. The handler must leave both
    // its 33-pixel width and the picker's 120-pixel width as they are.
    g_calendar = CreateWindowExW(0, MONTHCAL_CLASSW, L"", WS_POPUP | WS_BORDER, 0, 0, 33, 44, picker, nullptr,
                                 nullptr, nullptr);
    SendMessageW(parent, WM_NOTIFY, 5, LPARAM(&header));
    GetWindowRect(g_calendar, &actual);
    EXPECT_EQ(actual.right - actual.left, 33);
    RECT pickerRect{};
    GetWindowRect(picker, &pickerRect);
    EXPECT_EQ(pickerRect.right - pickerRect.left, 120);
    DestroyWindow(g_calendar);
    // Reset so that g_calendar does not keep a destroyed handle.
    g_calendar = nullptr;
}

namespace {

// Classes of the task dialog that only the system's own task dialog registers.
void RegisterTaskDialogClasses() {
    // Both classes get DefWindowProcW and a white background brush, so erasing that the module
    // leaves to the class fills white, as the sink case of TaskDialogPanels expects.
    // RegisterClassW fails once a class exists, which lets every FakeTaskDialog call this again.
    for (const wchar_t* name : {L"CtrlNotifySink", L"DirectUIHWND"}) {
        WNDCLASSW cls{};
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = name;
        cls.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&cls);
    }
}

struct FakeTaskDialog {
    // Builds the tree: the #32770 dialog holds a DirectUIHWND, which holds a CtrlNotifySink with a
    // radio button, a push button, a link and a vertical scroll bar. A Static sits directly on the
    // dialog.
    FakeTaskDialog() {
        RegisterTaskDialogClasses();
        dialog = CreateWindowExW(0, L"#32770", L"Question", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        const auto child = [&](HWND parent, const wchar_t* cls, DWORD style) {
            return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 60, 20, parent, nullptr,
                                   nullptr, nullptr);
        };
        direct = child(dialog, L"DirectUIHWND", 0);
        sink = child(direct, L"CtrlNotifySink", 0);
        radio = child(sink, L"Button", BS_AUTORADIOBUTTON);
        push = child(sink, L"Button", BS_PUSHBUTTON);
        link = child(sink, WC_LINK, 0);
        scroll = child(sink, L"ScrollBar", SBS_VERT);
        label = child(dialog, L"Static", 0);
    }
    // Destroying the dialog also destroys all of its child windows.
    ~FakeTaskDialog() { DestroyWindow(dialog); }
    HWND dialog, direct, sink, radio, push, link, scroll, label;
};

}  // namespace

TEST_F(DarkModeAdditions, TaskDialogConstructedInDark) {
    using namespace DarkMode;
    ForceDark(true);
    Fakes().themes.clear();
    Fakes().attributes.clear();
    FakeTaskDialog d;
    // Notification code 7 with MB_TOPMOST as the reference data. The callback returns S_OK,
    // applies the dark look across the tree and makes the dialog topmost.
    EXPECT_EQ(TaskDialogCallback(d.dialog, 7, 0, 0, MB_TOPMOST), S_OK);
    EXPECT_TRUE(Contains(Fakes().attributes, "20=1"));
    EXPECT_TRUE(Contains(ThemesOf("#32770"), "DarkMode_Explorer|-"));
    const Strings buttons = ThemesOf("Button");
    EXPECT_GE(buttons.size(), 2u);
    // At least two Button themes are recorded, for the radio and push buttons, and every one of
    // them is the dark theme.
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "DarkMode_Explorer|-"), ptrdiff_t(buttons.size()));
    EXPECT_TRUE(Contains(ThemesOf("ScrollBar"), "DarkMode_Explorer|-"));
    EXPECT_TRUE(Contains(ThemesOf("DirectUIHWND"), "DarkMode_Explorer|-"));
    // The dialog, the sink, the link and the DirectUIHWND get the panel subclass; the buttons, the
    // scroll bar and the static do not.
    for (HWND panel : {d.dialog, d.sink, d.link, d.direct})
        EXPECT_TRUE(HasSubclass(panel, kTaskDialogPanelSubclass)) << ClassOf(panel);
    for (HWND other : {d.radio, d.push, d.scroll, d.label})
        EXPECT_FALSE(HasSubclass(other, kTaskDialogPanelSubclass)) << ClassOf(other);
    // Only the radio button gets the check-box subclass.
    EXPECT_TRUE(HasSubclass(d.radio, kCheckBoxSubclass));
    EXPECT_FALSE(HasSubclass(d.push, kCheckBoxSubclass));
    EXPECT_TRUE(GetWindowLongPtrW(d.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(DarkModeAdditions, TaskDialogConstructedInTheSystemLook) {
    using namespace DarkMode;
    ForceDark(false);
    Fakes().themes.clear();
    FakeTaskDialog d;
    // In the light look the callback themes nothing and subclasses nothing, but the flags still
    // count. MB_OK leaves the dialog as it is, while MB_SYSTEMMODAL makes it topmost.
    EXPECT_EQ(TaskDialogCallback(d.dialog, 7, 0, 0, MB_OK), S_OK);
    EXPECT_TRUE(Fakes().themes.empty());
    EXPECT_FALSE(HasSubclass(d.dialog, kTaskDialogPanelSubclass));
    EXPECT_FALSE(GetWindowLongPtrW(d.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(TaskDialogCallback(d.dialog, 7, 0, 0, MB_SYSTEMMODAL), S_OK);
    EXPECT_TRUE(GetWindowLongPtrW(d.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Other notifications change nothing.
    FakeTaskDialog other;
    // Code 0 with MB_TOPMOST leaves the dialog non-topmost, so the flags act only with code 7.
    EXPECT_EQ(TaskDialogCallback(other.dialog, 0, 0, 0, MB_TOPMOST), S_OK);
    EXPECT_FALSE(GetWindowLongPtrW(other.dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(DarkModeAdditions, TaskDialogPanels) {
    using namespace DarkMode;
    ForceDark(true);
    FakeTaskDialog d;
    // Reference flags of 0 give the dark look without topmost.
    TaskDialogCallback(d.dialog, 7, 0, 0, 0);
    Canvas canvas(20, 20);

    // The panels' colours: the task dialog theme's, else white text on 0x2C2C2C.
    const HBRUSH brush = HBRUSH(SendMessageW(d.dialog, WM_CTLCOLORSTATIC, WPARAM(canvas.dc()), LPARAM(d.label)));
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetTextColor(canvas.dc()), 0xFFFFFFu);
    EXPECT_EQ(GetBkColor(canvas.dc()), 0x2C2C2Cu);
    // The sink also answers WM_CTLCOLORDLG with a brush.
    EXPECT_EQ(HBRUSH(SendMessageW(d.sink, WM_CTLCOLORDLG, WPARAM(canvas.dc()), 0)) != nullptr, true);
    // The dialog answers WM_PRINTCLIENT with PRF_CLIENT by returning 1.
    EXPECT_EQ(SendMessageW(d.dialog, WM_PRINTCLIENT, WPARAM(canvas.dc()), PRF_CLIENT), 1);

    struct Case {
        HWND window;
        COLORREF first, second;
    } cases[] = {
        {d.direct, 0x2C2C2C, kPaper},   // filled on the first erase only
        {d.dialog, kPaper, kPaper},     // never erased
        {d.link, kPaper, kPaper},
        {d.sink, 0xFFFFFF, 0xFFFFFF},   // erased as its class erases
    };
    // Each window gets two erases on a cleared canvas, and all of them return non-zero, even those
    // that draw nothing. The DirectUIHWND fills 0x2C2C2C on its first erase only. The dialog and
    // link leave the canvas alone, and the sink paints with its white class brush.
    for (const Case& c : cases) {
        canvas.Clear();
        EXPECT_NE(SendMessageW(c.window, WM_ERASEBKGND, WPARAM(canvas.dc()), 0), 0) << ClassOf(c.window);
        EXPECT_EQ(canvas.At(5, 5), c.first) << ClassOf(c.window);
        canvas.Clear();
        SendMessageW(c.window, WM_ERASEBKGND, WPARAM(canvas.dc()), 0);
        EXPECT_EQ(canvas.At(5, 5), c.second) << ClassOf(c.window);
    }
}

TEST_F(DarkModeAdditions, MessageBoxButtonTexts) {
    using namespace DarkMode;
    // Indexed by button ID: IDOK (1) is "OK", IDNO (7) is "&No" and IDCONTINUE (11) is
    // "&Continue".
    const wchar_t* const english[] = {L"", L"OK", L"Cancel", L"&Abort", L"&Retry", L"&Ignore", L"&Yes",
                                      L"&No", L"&Close", L"Help", L"&Try Again", L"&Continue", L""};
    SetMessageBoxStringSource(nullptr, true);   // user32 without the function
    // Runs from 0 to 12 inclusive, covering both ends of the table.
    for (int id = 0; id <= 12; ++id) EXPECT_EQ(GetMessageBoxButtonText(id), english[id]) << id;

    // The source is asked for ID minus 1. IDYES (6) asks for index 5 and gets "&Oui". IDNO (7)
    // asks for index 6, gets an empty text and falls back to "&No". IDOK (1) asks for index 0,
    // gets null and falls back to "OK".
    SetMessageBoxStringSource(
        [](UINT index) -> const wchar_t* { return index == 5 ? L"&Oui" : index == 6 ? L"" : nullptr; }, true);
    EXPECT_EQ(GetMessageBoxButtonText(IDYES), L"&Oui");
    EXPECT_EQ(GetMessageBoxButtonText(IDNO), L"&No");
    EXPECT_EQ(GetMessageBoxButtonText(IDOK), L"OK");

    // The system's own: under Wine user32 has no "MB_GetString", so the English texts.
    SetMessageBoxStringSource(nullptr, false);
    using Source = const wchar_t*(WINAPI*)(UINT);
    // Looks up the system's own function, which may not exist. The expected text is its answer for
    // IDABORT (index 2) when it gives a non-empty one, and otherwise the English "&Abort".
    auto system = reinterpret_cast<Source>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "MB_GetString")));
    const std::wstring abort = system && system(2) && *system(2) ? system(2) : L"&Abort";
    EXPECT_EQ(GetMessageBoxButtonText(IDABORT), abort);
    // Leaves the module on the system's source for the tests that follow.
    SetMessageBoxStringSource(nullptr, false);
}

namespace {

using SlotColorFn = HRESULT (*)(HTHEME, int, int, int, COLORREF*);
using SlotBackgroundFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const DTBGOPTS*);

// Loads the DLL from the running executable's folder. A path such as dir\tests.exe is cut after
// the last backslash to dir\, and then the file name is appended.
HMODULE SlotsDll() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // If the path held no backslash, find_last_of returns npos, npos + 1 wraps to 0, and the
    // folder becomes empty.
    folder.resize(folder.find_last_of(L'\\') + 1);
    return LoadLibraryW((folder + L"import_slots.dll").c_str());
}

}  // namespace

TEST_F(DarkModeAdditions, ColourHooksReplaceAndRestoreImportSlots) {
    using namespace DarkMode;
    HMODULE dll = SlotsDll();
    ASSERT_NE(dll, nullptr);
    auto color = reinterpret_cast<SlotColorFn>(reinterpret_cast<void*>(GetProcAddress(dll, "SlotsGetThemeColor")));
    auto background = reinterpret_cast<SlotBackgroundFn>(
        reinterpret_cast<void*>(GetProcAddress(dll, "SlotsDrawThemeBackgroundEx")));
    ASSERT_TRUE(color && background);
    // The colour slot is found by name and the background slot by ordinal 47. Before hooking, both
    // must hold uxtheme's real exports.
    void** colorSlot = FindImportByName(dll, "uxtheme.dll", "GetThemeColor");
    void** backgroundSlot = FindImportByOrdinal(dll, "uxtheme.dll", 47);
    ASSERT_TRUE(colorSlot && backgroundSlot);
    void* const originalColor = *colorSlot;
    void* const originalBackground = *backgroundSlot;
    HMODULE uxtheme = GetModuleHandleW(L"uxtheme.dll");
    EXPECT_EQ(originalColor, reinterpret_cast<void*>(GetProcAddress(uxtheme, "GetThemeColor")));
    EXPECT_EQ(originalBackground, reinterpret_cast<void*>(GetProcAddress(uxtheme, MAKEINTRESOURCEA(47))));

    ForceDark(true);
    // The hooks go into this DLL's import table, and its exported functions call through those
    // slots.
    SetTaskDialogHookModule(L"import_slots.dll");
    const auto counts = [] {
        // Both counts start at 9, so a count that is never written shows up in the string.
        uint64_t a = 9, b = 9;
        GetTaskDialogHookCounts(a, b);
        return std::to_string(a) + "/" + std::to_string(b);
    };
    const auto hooked = [&] {
        return *colorSlot == reinterpret_cast<void*>(&GetThemeColorHook) &&
               *backgroundSlot == reinterpret_cast<void*>(&DrawThemeBackgroundExHook);
    };
    ASSERT_TRUE(InstallTaskDialogColorHooks());
    // One install raises both counts to 1 and points both slots at the module's hooks.
    EXPECT_EQ(counts(), "1/1");
    EXPECT_TRUE(hooked());

    // Windows 10: the default colours answer through the replaced slots.
    COLORREF answer = 0;
    // Part 2's text colour answers 0xFFEB99, the instructionText default checked at the end. Parts
    // 4, 12, 14, 15 and 18 answer the contentText colour 0xFFFFFF. Part 3, and any property other
    // than TMT_TEXTCOLOR, go on to uxtheme, which fails on the null theme.
    EXPECT_EQ(color(nullptr, 2, 0, TMT_TEXTCOLOR, &answer), S_OK);
    EXPECT_EQ(answer, 0xFFEB99u);
    for (int part : {4, 12, 14, 15, 18}) {
        answer = 0;
        EXPECT_EQ(color(nullptr, part, 0, TMT_TEXTCOLOR, &answer), S_OK) << part;
        EXPECT_EQ(answer, 0xFFFFFFu) << part;
    }
    EXPECT_NE(color(nullptr, 3, 0, TMT_TEXTCOLOR, &answer), S_OK);     // to uxtheme: no theme
    EXPECT_NE(color(nullptr, 2, 0, TMT_FILLCOLOR, &answer), S_OK);
    Canvas canvas(40, 40);
    DTBGOPTS options{};
    options.dwSize = sizeof(options);
    options.dwFlags = DTBG_CLIPRECT;
    options.rcClip = RECT{20, 20, 30, 30};
    const RECT area{0, 0, 10, 10};
    // Part 1 fills the whole area with 0x2C2C2C, including (5, 5), even though the clip rectangle
    // (20, 20, 30, 30) does not cover it. Parts 8 and 15 fill only the clip rectangle with
    // 0x202020, so (5, 5) keeps kPaper and (25, 25) takes the fill.
    EXPECT_EQ(background(nullptr, canvas.dc(), 1, 0, &area, &options), S_OK);
    EXPECT_EQ(canvas.At(5, 5), 0x2C2C2Cu);
    for (int part : {8, 15}) {
        canvas.Clear();
        EXPECT_EQ(background(nullptr, canvas.dc(), part, 0, &area, &options), S_OK) << part;
        EXPECT_EQ(canvas.At(5, 5), kPaper) << part;
        EXPECT_EQ(canvas.At(25, 25), 0x202020u) << part;
    }
    canvas.Clear();
    // Without options the call goes on to uxtheme, which fails on the null theme and draws
    // nothing.
    EXPECT_NE(background(nullptr, canvas.dc(), 1, 0, &area, nullptr), S_OK);   // no options: uxtheme's
    EXPECT_EQ(canvas.At(5, 5), kPaper);

    // Counted: the slots go back with the last use.
    ASSERT_TRUE(InstallTaskDialogColorHooks());
    // A second install only adds to the count, giving 2/2. Removing with a first argument of true
    // drops one use and keeps the slots hooked, while false does nothing. The last counted removal
    // puts both original pointers back.
    EXPECT_EQ(counts(), "2/2");
    RemoveTaskDialogColorHooks(true, false);
    EXPECT_EQ(counts(), "1/1");
    EXPECT_TRUE(hooked());
    RemoveTaskDialogColorHooks(false, false);   // not installed: nothing
    EXPECT_EQ(counts(), "1/1");
    RemoveTaskDialogColorHooks(true, false);
    EXPECT_EQ(counts(), "0/0");
    EXPECT_EQ(*colorSlot, originalColor);
    EXPECT_EQ(*backgroundSlot, originalBackground);

    // Forced: the last use at once.
    ASSERT_TRUE(InstallTaskDialogColorHooks());
    ASSERT_TRUE(InstallTaskDialogColorHooks());
    // A forced removal goes straight to 0/0 and restores the slots at once, whatever the count
    // was.
    RemoveTaskDialogColorHooks(true, true);
    EXPECT_EQ(counts(), "0/0");
    EXPECT_EQ(*colorSlot, originalColor);
    EXPECT_EQ(*backgroundSlot, originalBackground);

    // In the system's look the hooks pass everything on.
    ForceDark(false);
    // Installed under the light look, the hook passes part 2's text colour on to uxtheme, which
    // fails.
    ASSERT_TRUE(InstallTaskDialogColorHooks());
    EXPECT_NE(color(nullptr, 2, 0, TMT_TEXTCOLOR, &answer), S_OK);
    RemoveTaskDialogColorHooks(true, false);

    // A module without the slots: nothing is replaced. Wine's comctl32 imports nothing of
    // uxtheme, so its slots are not found there.
    SetTaskDialogHookModule(L"user32.dll");
    // user32.dll does not import the functions the hooks replace, so install fails and nothing is
    // counted; a null module fails the same way.
    EXPECT_FALSE(InstallTaskDialogColorHooks());
    EXPECT_EQ(counts(), "0/0");
    SetTaskDialogHookModule(nullptr);
    EXPECT_FALSE(InstallTaskDialogColorHooks());
    EXPECT_EQ(counts(), "0/0");
    // These are the same colours the hooked calls answered with above.
    const TaskDialogColors defaults = GetTaskDialogColors();
    EXPECT_EQ(defaults.primaryFill, 0x2C2C2Cu);
    EXPECT_EQ(defaults.secondaryFill, 0x202020u);
    EXPECT_EQ(defaults.contentText, 0xFFFFFFu);
    EXPECT_EQ(defaults.instructionText, 0xFFEB99u);
    FreeLibrary(dll);
}

namespace {

// The records the system passes with the menu-bar messages (as the module reads them).
struct MenuBarDrawRecord {
    // The layout the module reads from kUahDrawMenu's lParam: the menu, the DC to draw into, and
    // flags.
    HMENU menu;
    HDC dc;
    DWORD flags;
};
struct MenuBarItemRecord {
    // The layout for kUahDrawMenuItem: a DRAWITEMSTRUCT, then the bar record, the item's position,
    // and two metric arrays that the test leaves at zero.
    DRAWITEMSTRUCT item;
    MenuBarDrawRecord bar;
    int position;
    DWORD metrics[8];
    DWORD popupMetrics[5];
};

}  // namespace

// The dark menu bar: the bar in the dialog background, each item by its state; in the
// system's look the messages go on to the window (Wine has the "MENU" theme the bar needs).
TEST_F(DarkModeAdditions, MenuBar) {
    using namespace DarkMode;
    ForceDark(true);
    TestWindow window(300, 200, true);
    HMENU menu = CreateMenu();
    AppendMenuW(menu, MF_STRING, 1, L"&File");
    SetMenu(window, menu);
    // The MenuBarData pointer is the subclass's reference data, and the assertion after the
    // install checks that it opens a theme for the window.
    auto* data = new MenuBarData;
    ASSERT_TRUE(SetWindowSubclass(window, MenuBarSubclassProc, kMenuBarSubclass, DWORD_PTR(data)));
    ASSERT_NE(data->Theme(window), nullptr);
    Canvas canvas(400, 100);
    MENUBARINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMenuBarInfo(window, OBJID_MENU, 0, &info));
    RECT frame{};
    GetWindowRect(window, &frame);
    // rcBar is in screen coordinates, so subtracting the window's top-left gives a point relative
    // to the window, and adding 2 lands inside the bar. For example, frame.left 100 and rcBar.left
    // 108 give x = 10.
    const int x = info.rcBar.left - frame.left + 2, y = info.rcBar.top - frame.top + 2;

    MenuBarDrawRecord bar{menu, canvas.dc(), 0};
    // kUahDrawMenu paints the bar 0x202020 into the DC from the record and returns 0.
    EXPECT_EQ(SendMessageW(window, kUahDrawMenu, 0, LPARAM(&bar)), 0);
    EXPECT_EQ(canvas.At(x, y), 0x202020u);

    struct Case {
        UINT state;
        COLORREF fill;
    } cases[] = {{ODS_SELECTED, 0x383838}, {ODS_HOTLIGHT, 0x454545}, {0, 0x202020}, {ODS_GRAYED, 0x202020}};
    // Selected items fill 0x383838 and hot items 0x454545, while plain and grayed items keep the
    // bar colour. Point (70, 6) lies past the item's right edge at 60 and stays kPaper.
    for (const Case& c : cases) {
        canvas.Clear();
        MenuBarItemRecord item{};
        item.item.itemState = c.state;
        item.item.rcItem = RECT{10, 5, 60, 25};
        item.bar = bar;
        item.position = 0;
        EXPECT_EQ(SendMessageW(window, kUahDrawMenuItem, 0, LPARAM(&item)), 0) << c.state;
        EXPECT_EQ(canvas.At(11, 6), c.fill) << c.state;
        EXPECT_EQ(canvas.At(70, 6), kPaper) << c.state;
    }

    ForceDark(false);
    canvas.Clear();
    // After the light decision the message goes on to the window, and the canvas keeps kPaper at
    // the bar point.
    SendMessageW(window, kUahDrawMenu, 0, LPARAM(&bar));
    EXPECT_EQ(canvas.At(x, y), kPaper);
}
