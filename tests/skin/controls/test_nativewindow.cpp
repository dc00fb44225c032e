// The Window control in a real host window: created and adopted native children with the
// control's ID and font, the colours answered to the WM_CTLCOLOR* messages, the RichEdit
// fallback, HideWhenSmall, right-to-left placement, the end of the colour subclass with its
// last window, the DPI switch, and the load errors with their texts.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/controls/controltext.h"
#include "skin/controls/nativewindow.h"
#include "skin/errors.h"
#include "skin/skin.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// Each test builds a Host, which writes the ID header and a skin document into a test folder,
// opens a host window run by HostProc, and loads the skin onto that window. HostProc writes
// through g_log into the HostLog of the most recently constructed Host, and a Host's destructor
// sets g_log back to null. Tests find XWindow controls by ID and compare each native child with
// the control's fields. AskColours sends colour messages to the host in a way that shows which DC
// colours the answer changed. The header maps EDIT to 4001 and ADOPTED to 4002, and the tests
// check both numbers against the native windows.
const char kIds[] =
    "#define EDIT 4001\r\n#define ADOPTED 4002\r\n#define RED 4003\r\n#define OFF 4004\r\n"
    "#define RO 4005\r\n#define PLAIN 4006\r\n#define RICH 4007\r\n#define DROP 4008\r\n";

// Entries are either "WM_COMMAND <id> <notification code>" or "HOST CTLCOLOR", kept in arrival
// order.
struct HostLog {
    std::vector<std::wstring> entries;
};

// While this is null, HostProc logs nothing and hands every message to DefWindowProcW.
HostLog* g_log = nullptr;

// WM_COMMAND is logged and answered with 0. The three colour messages are only logged, then
// answered by DefWindowProcW. The tests read a "HOST CTLCOLOR" entry as a colour message that
// reached the host instead of being answered by the skin's colour subclass.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_log) {
        if (message == WM_COMMAND) {
            g_log->entries.push_back(L"WM_COMMAND " + std::to_wstring(LOWORD(wParam)) + L" " +
                                     std::to_wstring(HIWORD(wParam)));
            return 0;
        }
        if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORLISTBOX)
            g_log->entries.push_back(L"HOST CTLCOLOR");
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

struct Host {
    // g_log is set before the window exists so HostProc logs from the start. The adoptable Edit
    // gets ID 4002 before LoadSkin so WindowID="ADOPTED" can find it. Layout and message pumping
    // run only after a successful load. The log is cleared last, so tests see only what they cause
    // themselves.
    Host(const std::string& body, XSkinSettings settings = XSkinSettings(), int width = 400) {
        g_log = &log;
        folder.Write(L"ids.h", kIds);
        folder.Write(L"skin.xml", SkinDocument(body));
        window = CreateTestWindow(width, 200, true, HostProc, 40, 40);
        // A child the skin can adopt by its ID.
        adoptable = CreateWindowExW(0, L"Edit", L"adopt me", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                                    window, reinterpret_cast<HMENU>(INT_PTR(4002)),
                                    GetModuleHandleW(nullptr), nullptr);
        // A zero dpi in the caller's settings becomes 96 and any other value is kept. Themed
        // defaults are off for every Host.
        settings.dpi = settings.dpi ? settings.dpi : 96;
        settings.themedDefaults = false;
        ok = skin.LoadSkin(TestInstance(), window, folder.Folder().c_str(), L"skin.xml", L"ids.h",
                           settings);
        if (ok) {
            skin.UpdateLayout();
            PumpMessagesUntilIdle(300);
        }
        log.entries.clear();
    }
    // The skin is cleared while the host window still exists. g_log is reset last so HostProc
    // stops writing into this Host's log.
    ~Host() {
        skin.Clear(false);
        DestroyWindow(window);
        g_log = nullptr;
    }
    // Null when the ID is unknown or names a control that is not an XWindow, and Native passes
    // that null on.
    XWindow* Control(const wchar_t* id) { return dynamic_cast<XWindow*>(skin.GetControl(id)); }
    HWND Native(const wchar_t* id) {
        XWindow* control = Control(id);
        return control ? control->window : nullptr;
    }
    // The window's rectangle in client coordinates of the host.
    RECT Placement(HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        // The RECT is treated as two POINTs, turning GetWindowRect's screen rectangle into host
        // client coordinates.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    std::vector<std::wstring> Take() {
        // Pending messages are pumped first so queued notifications are logged before the swap
        // empties the log.
        PumpMessagesUntilIdle(300);
        std::vector<std::wstring> taken;
        taken.swap(log.entries);
        return taken;
    }

    SkinFolder folder;
    HostLog log;
    HWND window = nullptr;
    HWND adoptable = nullptr;
    XXSkin skin;
    bool ok = false;
};

// Builds one fixed-aligned Window tag, 120 by 22 at left 10. For example, a top of 40 gives
// Top="40", and the colour test stacks five tags 30 pixels apart this way.
std::string Window(const std::string& attributes, int top = 10) {
    return "<Window " + attributes + " Align=\"fixed\" Left=\"10\" Top=\"" + std::to_string(top) +
           "\" Width=\"120\" Height=\"22\"/>\n";
}

// What the host answers to a colour message about child, with the colours it left in a DC.
struct ColourAnswer {
    // The message's return value. The tests compare it with 0, with a brush colour, or with the
    // stock DC_BRUSH.
    LRESULT brush;
    COLORREF text;
    COLORREF background;
    // Read back because an answer using the stock DC_BRUSH paints with this colour.
    COLORREF dcBrush;
};

// A fresh memory DC starts with the markers 0x010101, 0x020202 and 0x030303 so the test can tell
// which colours the answer changed. For example, a background still at 0x020202 means the
// background was left alone. The DC is deleted before returning, so only the brush handle outlives
// the call.
ColourAnswer AskColours(HWND host, UINT message, HWND child) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    SetTextColor(dc, 0x010101);
    SetBkColor(dc, 0x020202);
    SetDCBrushColor(dc, 0x030303);
    ColourAnswer answer{};
    answer.brush = SendMessageW(host, message, WPARAM(dc), LPARAM(child));
    answer.text = GetTextColor(dc);
    answer.background = GetBkColor(dc);
    answer.dcBrush = GetDCBrushColor(dc);
    DeleteDC(dc);
    return answer;
}

// A failed GetObjectW leaves info zeroed, so a null or unusable handle yields 0.
COLORREF BrushColour(LRESULT brush) {
    LOGBRUSH info{};
    GetObjectW(HBRUSH(brush), sizeof(info), &info);
    return info.lbColor;
}

// The error the system gives for a window class that does not exist (1407 on Windows; Wine
// answers 1411).
DWORD MissingClassError() {
    // The code is taken from the system, not written into the test, so the expected error
    // attribute matches the platform. SetLastError(0) keeps a stale code from being read, and a
    // window that does get made is destroyed.
    SetLastError(0);
    if (HWND made = CreateWindowExW(0, L"NoSuchClassAtAll", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                    nullptr, nullptr, nullptr))
        DestroyWindow(made);
    return GetLastError();
}

// The zeroed buffer turns a failed GetClassNameW into an empty string, and names longer than 63
// characters are cut.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

}  // namespace

// One Edit with ID EDIT: the native child is checked against the control's class, parent, ID, font
// and rectangle. Text, enable, show and focus are then driven through the control and confirmed on
// the native window.
TEST(NativeWindow, AnEditChildWithTheControlsIdFontAndNotifications) {
    Host h(Window("ID=\"EDIT\" WindowClass=\"Edit\" WindowText=\"hello\" FontFace=\"DejaVu Sans\" FontSize=\"12\" Text=\"\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XWindow* control = h.Control(L"EDIT");
    ASSERT_NE(control, nullptr);
    const HWND edit = control->window;
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ClassOf(edit), L"Edit");
    EXPECT_EQ(GetParent(edit), h.window);
    EXPECT_EQ(GetDlgCtrlID(edit), 4001);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(control->ownsWindow, 1);
    EXPECT_TRUE(control->drawsNothing);
    EXPECT_STREQ(control->GetText().GetString(), L"hello");
    ASSERT_NE(control->text, nullptr);
    EXPECT_EQ(HFONT(SendMessageW(edit, WM_GETFONT, 0, 0)), control->text->GetHFont());
    const RECT placed = h.Placement(edit);
    EXPECT_EQ(placed.left, control->rect.left);
    EXPECT_EQ(placed.top, control->rect.top);
    EXPECT_EQ(placed.right - placed.left, 120);
    EXPECT_EQ(placed.bottom - placed.top, 22);

    // Typing reaches the host as WM_COMMAND with the control's ID.
    SendMessageW(edit, WM_CHAR, L'x', 0);
    const std::vector<std::wstring> log = h.Take();
    // The expected entry is formatted exactly as HostProc writes it, with EN_CHANGE as a number
    // after the ID 4001.
    EXPECT_NE(std::find(log.begin(), log.end(), L"WM_COMMAND 4001 " + std::to_wstring(EN_CHANGE)), log.end());

    EXPECT_EQ(control->SetText(L"new"), 1);
    EXPECT_STREQ(control->GetText().GetString(), L"new");
    control->SetEnable(false);
    EXPECT_FALSE(IsWindowEnabled(edit));
    control->SetEnable(true);
    EXPECT_TRUE(IsWindowEnabled(edit));
    control->SetShow(false);
    EXPECT_FALSE(IsWindowVisible(edit));
    control->SetShow(true);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(control->CanFocus(), 1);
    EXPECT_EQ(GetFocus(), edit);
}

// A Window with only a Name gets an automatic ID. The ID table must hold a name made from "Anom"
// and the ID minus one, so ID 5 would be found as Anom4. The table must also map the ID back to
// this control.
TEST(NativeWindow, AControlWithoutIdGetsTheNextAutomaticId) {
    Host h(Window("Name=\"ANON\" WindowClass=\"Edit\""));
    ASSERT_TRUE(h.ok);
    // The anonymous Window is the root's only child, so front() finds it without an ID.
    AControlBase* found = h.skin.root->children.front();
    auto* control = dynamic_cast<XWindow*>(found);
    ASSERT_NE(control, nullptr);
    int32_t named = 0;
    ASSERT_TRUE(h.skin.idTable->FindId(FormatString(L"Anom%d", control->id - 1), named));
    EXPECT_EQ(named, control->id);
    EXPECT_EQ(GetDlgCtrlID(control->window), control->id);
    EXPECT_EQ(h.skin.idTable->GetControl(control->id), control);
}

// WindowID names an existing child of the host, so the control takes that window instead of
// creating one and ownsWindow is 0. Clear must then leave that window alive.
TEST(NativeWindow, AnAdoptedChildIsNotDestroyedWithTheSkin) {
    Host h(Window("ID=\"PLAIN\" WindowID=\"ADOPTED\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XWindow* control = h.Control(L"PLAIN");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->window, h.adoptable);
    EXPECT_EQ(control->ownsWindow, 0);
    EXPECT_EQ(h.Placement(h.adoptable).left, control->rect.left);
    h.skin.Clear(false);
    EXPECT_TRUE(IsWindow(h.adoptable));
}

TEST(NativeWindow, EditColoursAreAnsweredToTheColourMessages) {
    const std::string body =
        Window("ID=\"RED\" WindowClass=\"Edit\" EditTextColor=\"#FF0000\"", 10) +
        Window("ID=\"EDIT\" WindowClass=\"Edit\" EditTextColor=\"#0000FF\" EditBkgndColor=\"#00FF00\"", 40) +
        Window("ID=\"OFF\" WindowClass=\"Edit\" WindowEnable=\"0\" EditBkgndColorDisable=\"#808000\"", 70) +
        Window("ID=\"RO\" WindowClass=\"Edit\" WindowStyle=\"WS_CHILD,WS_VISIBLE,ES_READONLY\" "
               "EditTextColorRO=\"#112233\" EditBkgndColorRO=\"#445566\"", 100) +
        Window("ID=\"PLAIN\" WindowClass=\"Edit\"", 130);
    // The five edits cover a text colour alone, text with background, disabled, read-only, and no
    // colours at all.
    Host h(body);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    // Loading coloured edits puts the colour subclasser on the host, recorded as this window
    // property.
    EXPECT_NE(GetPropW(h.window, XSKINCONTROLSUBCLASSER_PROP), nullptr);

    // Only a text colour: the text has it and the answer is a null brush.
    ColourAnswer a = AskColours(h.window, WM_CTLCOLOREDIT, h.Native(L"RED"));
    EXPECT_EQ(a.brush, 0);
    EXPECT_EQ(a.text, RGB(0xFF, 0, 0));
    // The background marker is untouched, so only the text colour was set.
    EXPECT_EQ(a.background, 0x020202u);

    a = AskColours(h.window, WM_CTLCOLOREDIT, h.Native(L"EDIT"));
    ASSERT_NE(a.brush, 0);
    EXPECT_EQ(BrushColour(a.brush), RGB(0, 0xFF, 0));
    EXPECT_EQ(a.text, RGB(0, 0, 0xFF));
    EXPECT_EQ(a.background, RGB(0, 0xFF, 0));

    const HWND off = h.Native(L"OFF");
    EXPECT_FALSE(IsWindowEnabled(off));
    // A disabled edit asks its parent with WM_CTLCOLORSTATIC, so its disabled background is
    // answered on that message.
    a = AskColours(h.window, WM_CTLCOLORSTATIC, off);
    ASSERT_NE(a.brush, 0);
    EXPECT_EQ(BrushColour(a.brush), RGB(0x80, 0x80, 0));
    EXPECT_EQ(a.background, RGB(0x80, 0x80, 0));

    a = AskColours(h.window, WM_CTLCOLORSTATIC, h.Native(L"RO"));
    ASSERT_NE(a.brush, 0);
    EXPECT_EQ(BrushColour(a.brush), RGB(0x44, 0x55, 0x66));
    EXPECT_EQ(a.text, RGB(0x11, 0x22, 0x33));

    // An edit without colours and a list box are the host's own business.
    h.log.entries.clear();
    AskColours(h.window, WM_CTLCOLOREDIT, h.Native(L"PLAIN"));
    AskColours(h.window, WM_CTLCOLORLISTBOX, h.Native(L"PLAIN"));
    // A read-only edit without read-only colours has no static answer either.
    AskColours(h.window, WM_CTLCOLORSTATIC, h.Native(L"RED"));
    // Three questions leave three host entries, so the subclass answered none of them.
    EXPECT_EQ(h.log.entries, (std::vector<std::wstring>(3, L"HOST CTLCOLOR")));

    // The disabled edit paints its background colour.
    RedrawWindow(off, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_FRAME);
    HDC dc = GetDC(off);
    RECT client{};
    GetClientRect(off, &client);
    EXPECT_EQ(GetPixel(dc, client.right - 3, client.bottom / 2), RGB(0x80, 0x80, 0));
    ReleaseDC(off, dc);

    // The last coloured window takes the subclass and the property with it.
    h.skin.Clear(false);
    EXPECT_EQ(GetPropW(h.window, XSKINCONTROLSUBCLASSER_PROP), nullptr);
    h.log.entries.clear();
    // After Clear, a colour question about any child, here the adopted edit, reaches HostProc
    // again.
    AskColours(h.window, WM_CTLCOLOREDIT, h.adoptable);
    EXPECT_EQ(h.log.entries, std::vector<std::wstring>{L"HOST CTLCOLOR"});
}

// The subclasser is used directly on a bare window. FindOrMake returns the same object twice.
// RemoveEntry returns true only when it removed the last entry, and only then does the property go
// away.
TEST(NativeWindow, TheColourSubclassEndsWithItsLastEntry) {
    TestWindow host(200, 100, false, HostProc);
    HostLog log;
    g_log = &log;
    const HWND a = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    const HWND b = CreateWindowExW(0, L"Edit", L"", WS_CHILD, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
    XSkinControlSubClasser* subclasser = XSkinControlSubClasser::FindOrMake(host);
    ASSERT_NE(subclasser, nullptr);
    EXPECT_EQ(XSkinControlSubClasser::FindOrMake(host), subclasser);
    // Only the first colour differs between the two entries, 0xFF for a and 0xFF00 for b, and the
    // test reads it back as the text colour.
    subclasser->AddEditColors(a, 0xFF, XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR);
    subclasser->AddEditColors(b, 0xFF00, XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR);
    EXPECT_FALSE(subclasser->RemoveEntry(a));
    EXPECT_EQ(GetPropW(host, XSKINCONTROLSUBCLASSER_PROP), HANDLE(subclasser));
    // b's entry still answers after a's removal, and nothing reaches the host.
    EXPECT_EQ(AskColours(host, WM_CTLCOLOREDIT, b).text, 0xFF00u);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(subclasser->RemoveEntry(b));
    EXPECT_EQ(GetPropW(host, XSKINCONTROLSUBCLASSER_PROP), nullptr);
    AskColours(host, WM_CTLCOLOREDIT, b);
    EXPECT_EQ(log.entries, std::vector<std::wstring>{L"HOST CTLCOLOR"});
    // No Host owns this log, so g_log is reset by hand before log goes out of scope.
    g_log = nullptr;
}

// With darkLists set, the subclasser answers for the combo's edit part, the combo itself and a
// list-box question, even one about the adopted edit. Each answer gives the stock DC brush, white
// text, and 0x202020 as both background and brush colour.
TEST(NativeWindow, DarkModeComboBoxAndListBoxesAreWhiteOnDarkGrey) {
    XSkinSettings settings;
    settings.darkMode = true;
    Host h(Window("ID=\"DROP\" WindowClass=\"ComboBox\" WindowStyle=\"WS_CHILD,WS_VISIBLE,CBS_DROPDOWN\""),
           settings);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    const HWND combo = h.Native(L"DROP");
    ASSERT_NE(combo, nullptr);
    // The drop-down combo owns an inner Edit, found here by class.
    const HWND editPart = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    ASSERT_NE(editPart, nullptr);
    XSkinControlSubClasser* subclasser = XSkinControlSubClasser::Find(h.window);
    ASSERT_NE(subclasser, nullptr);
    EXPECT_EQ(subclasser->darkLists, 1);
    const LRESULT dcBrush = LRESULT(GetStockObject(DC_BRUSH));
    for (const auto& [message, child] : {std::pair<UINT, HWND>{WM_CTLCOLOREDIT, editPart},
                                         std::pair<UINT, HWND>{WM_CTLCOLOREDIT, combo},
                                         std::pair<UINT, HWND>{WM_CTLCOLORLISTBOX, h.adoptable}}) {
        const ColourAnswer a = AskColours(h.window, message, child);
        EXPECT_EQ(a.brush, dcBrush) << message;
        EXPECT_EQ(a.text, 0xFFFFFFu) << message;
        EXPECT_EQ(a.background, 0x202020u) << message;
        EXPECT_EQ(a.dcBrush, 0x202020u) << message;
    }
    // Nothing reached HostProc, so the subclass answered all three questions itself.
    EXPECT_TRUE(h.Take().empty());

    // Without dark mode a combo box gets no entry.
    Host light(Window("ID=\"DROP\" WindowClass=\"ComboBox\" WindowStyle=\"WS_CHILD,WS_VISIBLE,CBS_DROPDOWN\""));
    ASSERT_TRUE(light.ok);
    // Find only looks up, unlike FindOrMake. It returns null here because the light skin made no
    // subclasser.
    EXPECT_EQ(XSkinControlSubClasser::Find(light.window), nullptr);
}

// The test is skipped when RichEdit20W is already registered, since the fallback is meant for a
// process where that class is missing. The control then keeps a RichEdit module handle and creates
// a RICHEDIT50W window, whose class name is compared without case.
TEST(NativeWindow, RichEdit20WFallsBackToTheRichEditLibrary) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    if (GetClassInfoExW(nullptr, L"RichEdit20W", &info))
        GTEST_SKIP() << "RichEdit20W is registered in this process";
    Host h(Window("ID=\"RICH\" WindowClass=\"RichEdit20W\" RichEditBkgndColor=\"#102030\""));
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XWindow* control = h.Control(L"RICH");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(_wcsicmp(ClassOf(control->window).c_str(), L"RICHEDIT50W"), 0);
    EXPECT_NE(control->richEditModule, nullptr);
    EXPECT_EQ(GetDlgCtrlID(control->window), 4007);
    // The background colour went to the RichEdit: setting it again returns it as the old one.
    EXPECT_EQ(SendMessageW(control->window, EM_SETBKGNDCOLOR, 0, RGB(1, 2, 3)), RGB(0x10, 0x20, 0x30));
}

TEST(NativeWindow, HideWhenSmallMovesTheWindowAwayAndGivesTheFocusToTheHost) {
    const std::string body =
        "<Static Name=\"PANEL\" Align=\"fixed\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"60\" Color=\"#FFFFFF\">\n"
        "  <Window ID=\"EDIT\" WindowClass=\"Edit\" HideWhenSmall=\"1\" Align=\"fixed\" Left=\"10\" Top=\"10\" "
        "Width=\"120\" Height=\"22\"/>\n"
        "</Static>\n";
    Host h(body);
    ASSERT_TRUE(h.ok) << h.skin.GetLastErrorText().GetString();
    XWindow* control = h.Control(L"EDIT");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(h.Placement(control->window).left, 10);
    SetFocus(control->window);
    ASSERT_EQ(GetFocus(), control->window);

    AControlBase* panel = control->parent;
    // Narrowing the panel leaves no room for the edit at 10..130. The window is moved to
    // -10000,-10000 with no width, and focus goes to the host. ProcessPendingAlign applies the new
    // layout before the placement is read.
    panel->SetPosition(0, 0, 60, 60);
    h.skin.ProcessPendingAlign();
    const RECT away = h.Placement(control->window);
    EXPECT_EQ(away.left, -10000);
    EXPECT_EQ(away.top, -10000);
    EXPECT_EQ(away.right, -10000);
    EXPECT_EQ(GetFocus(), h.window);

    // A rectangle that sticks out of an ancestor is also moved away.
    panel->SetPosition(0, 0, 200, 60);
    h.skin.ProcessPendingAlign();
    EXPECT_EQ(h.Placement(control->window).left, 10);
    // The edit now spans 150..270, past the panel's right edge at 200, so SetRect alone moves it
    // away without an align pass.
    control->SetRect(RECT{150, 10, 270, 32});
    EXPECT_EQ(h.Placement(control->window).left, -10000);
}

TEST(NativeWindow, ARightToLeftSkinMirrorsThePlacement) {
    XSkinSettings settings;
    settings.rightToLeft = true;
    Host h(Window("ID=\"EDIT\" WindowClass=\"Edit\""), settings);
    ASSERT_TRUE(h.ok);
    XWindow* control = h.Control(L"EDIT");
    const int width = h.skin.rect.right - h.skin.rect.left;
    ASSERT_EQ(width, 400);
    // In the 400-wide right-to-left skin, left 0 and right 120 mirror to 400-120 = 280 and 400-0 =
    // 400, and the top stays 10.
    control->SetRect(RECT{0, 10, 120, 32});
    RECT placed = h.Placement(control->window);
    EXPECT_EQ(placed.left, 280);
    EXPECT_EQ(placed.right, 400);
    EXPECT_EQ(placed.top, 10);
}

TEST(NativeWindow, ADpiSwitchGivesTheNewFontAndRepaintsTheWindow) {
    Host h(Window("ID=\"EDIT\" WindowClass=\"Edit\" FontFace=\"DejaVu Sans\" Text=\"\""));
    ASSERT_TRUE(h.ok);
    XWindow* control = h.Control(L"EDIT");
    const HWND edit = control->window;
    // Paints that are already pending are flushed first, so the counter only sees paints caused by
    // SetDpi.
    PumpMessagesUntilIdle(300);
    // The counter lambda has no captures so it can convert to SUBCLASSPROC, and it reaches the
    // count through this static.
    static int paints = 0;
    paints = 0;
    // Subclass id 1 is the one RemoveWindowSubclass uses below, and every message is passed on
    // unchanged.
    const SUBCLASSPROC counter = [](HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) -> LRESULT {
        if (m == WM_PAINT) ++paints;
        return DefSubclassProc(w, m, wp, lp);
    };
    ASSERT_TRUE(SetWindowSubclass(edit, counter, 1, 0));
    h.skin.SetDpi(144);
    // Painted inside the switch, before any message was pumped.
    EXPECT_GT(paints, 0);
    // After the switch the edit must hold the control's current font handle.
    EXPECT_EQ(HFONT(SendMessageW(edit, WM_GETFONT, 0, 0)), control->text->GetHFont());
    RemoveWindowSubclass(edit, counter, 1);
}

TEST(NativeWindow, LoadErrorsHaveTheirCodesAndTexts) {
    struct Case {
        std::string attributes;
        uint32_t code;
        std::wstring attribute;
        std::wstring value;
        std::wstring text;
    };
    const std::wstring noWindow =
        L"There is no WindowHandle property. All <Window> tags must specify the WindowHandle property.";
    const std::wstring invalidId =
        L"ID attribute is invalid. The specified ID attribute value could not be found.";
    const std::wstring windowClass = L"Cannot create a Window using a specified WindowClass";
    const Case cases[] = {
        {"ID=\"EDIT\"", 0x0BADB202, L"", L"", noWindow},
        {"WindowHandle=\"MAIN\"", 0x0BADB306, L"WindowHandle", L"MAIN", invalidId},
        {"WindowHandle=\"MAIN\" WindowClass=\"Edit\"", 0x0BADB306, L"WindowHandle", L"MAIN", invalidId},
        {"WindowID=\"NOSUCHCHILD\"", 0x0BADB306, L"WindowHandle", L"NOSUCHCHILD", invalidId},
        {"WindowClass=\"NoSuchClassAtAll\"", 0x0BADB20C,
         L"ClassName:NoSuchClassAtAll, GetLastError:" + std::to_wstring(MissingClassError()), L"",
         windowClass},
    };
    for (const Case& c : cases) {
        // A fresh Host per case, so every load starts with its own folder, window and skin.
        Host h(Window(c.attributes));
        ASSERT_FALSE(h.ok) << c.attributes;
        const XSkinError& error = h.skin.lastError;
        EXPECT_EQ(error.code, c.code) << c.attributes;
        EXPECT_STREQ(error.attribute.GetString(), c.attribute.c_str()) << c.attributes;
        EXPECT_STREQ(error.value.GetString(), c.value.c_str()) << c.attributes;
        EXPECT_EQ(std::wstring(XXSkin::GetErrorText(error).GetString()), c.text) << c.attributes;
        EXPECT_EQ(error.line, 4) << c.attributes;
    }
}
