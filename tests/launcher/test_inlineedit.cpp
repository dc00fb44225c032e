// The rename editor with real typing, pasting, Enter, Esc and clicks: exactly one done message
// per opening, pasted lines joined with one space, blank names refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/inlineedit.h"
#include "launcher/mainwnd.h"
#include "tests/support/test_window.h"

namespace {

// Every done message the parent received, as wParam and lParam, in arrival order; SetUp clears it.
std::vector<std::pair<WPARAM, LPARAM>> g_done;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LAUNCHER_EDIT_DONE) {
        g_done.push_back({wParam, lParam});
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// SendInput returns how many events it injected; anything but 1 means the input was blocked, and
// the ASSERT then ends only this helper.
void Send(INPUT input) { ASSERT_EQ(SendInput(1, &input, sizeof(INPUT)), 1u); }

void Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    Send(input);
}

void Tap(WORD key) {
    Key(key, false);
    Key(key, true);
}

// KEYEVENTF_UNICODE sends each character by its code in wScan with no virtual key, so typing
// doesn't depend on the keyboard layout.
void Type(const std::wstring& text) {
    for (wchar_t c : text) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = c;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        Send(input);
        input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        Send(input);
    }
}

void PutClipboardText(HWND owner, const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // Room for the terminating null too; the clipboard needs movable memory, and after
    // SetClipboardData succeeds the system owns it, so it isn't freed here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(memory, nullptr);
    memcpy(GlobalLock(memory), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, memory), nullptr);
    CloseClipboard();
}

std::wstring TextOf(HWND window) {
    wchar_t buffer[256] = {};
    // Text beyond 255 characters is cut off; the names in these tests are short.
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

class RenameEditor : public ::testing::Test {
protected:
    void SetUp() override {
        g_done.clear();
        parent = CreateTestWindow(300, 200, true, ParentProc, 0, 0);
        ASSERT_NE(parent, nullptr);
        // Synthetic input goes to the foreground window, so the parent must be foreground and
        // focused before an editor opens.
        SetForegroundWindow(parent);
        SetFocus(parent);
        PumpMessagesUntilIdle();
    }
    void TearDown() override {
        // Abandon takes any open editor away without a done message before its parent is
        // destroyed.
        editor.Abandon();
        if (parent) DestroyWindow(parent);
    }
    bool Open(const wchar_t* text, bool multiLine = true) {
        // The rectangle is in the parent's client coordinates; the first test checks that the
        // editor lands on it exactly.
        return editor.Create(parent, RECT{20, 40, 180, 80}, XString(text), HFONT(GetStockObject(DEFAULT_GUI_FONT)),
                             multiLine);
    }

    HWND parent = nullptr;
    InlineEdit editor;
};

TEST_F(RenameEditor, OpensOverTheRectangleWithTheTextSelectedAndTheFocus) {
    ASSERT_TRUE(Open(L"Notes"));
    HWND window = editor.window;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(GetParent(window), parent);
    EXPECT_EQ(GetFocus(), window);
    EXPECT_EQ(TextOf(window), L"Notes");
    // start and end are seeded with values a correct answer replaces, so an unanswered EM_GETSEL
    // fails the checks.
    DWORD start = 1, end = 0;
    SendMessageW(window, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    RECT where{};
    GetWindowRect(window, &where);
    // Screen coordinates become parent client coordinates, to compare with the rectangle Open
    // passed.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&where), 2);
    EXPECT_EQ(where.left, 20);
    EXPECT_EQ(where.top, 40);
    EXPECT_EQ(where.right, 180);
    EXPECT_EQ(where.bottom, 80);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    for (LONG_PTR bit : {LONG_PTR(WS_CHILD), LONG_PTR(WS_VISIBLE), LONG_PTR(ES_MULTILINE), LONG_PTR(ES_AUTOVSCROLL)})
        EXPECT_EQ(style & bit, bit) << bit;
    // WS_BORDER is not checked: the system edit procedure takes it into its own state as it
    // creates the window and draws the border itself.
    EXPECT_EQ(style & (ES_CENTER | ES_RIGHT), LONG_PTR(ES_CENTER));
    // DLGC_WANTALLKEYS keeps Enter and Esc coming to the editor instead of to dialog navigation.
    EXPECT_EQ(SendMessageW(window, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTALLKEYS));
    EXPECT_EQ(SendMessageW(window, EM_GETMARGINS, 0, 0), 0);
    // Cancels the first editor before a single-line one opens.
    editor.Finish(false);

    ASSERT_TRUE(Open(L"Tools", false));
    const LONG_PTR single = GetWindowLongPtrW(editor.window, GWL_STYLE);
    EXPECT_EQ(single & ES_MULTILINE, 0);
    // A single-line editor scrolls sideways instead of wrapping.
    EXPECT_EQ(single & ES_AUTOHSCROLL, LONG_PTR(ES_AUTOHSCROLL));
}

TEST_F(RenameEditor, EnterEscAndBlankNames) {
    const struct {
        const char* name;
        const wchar_t* typed;
        WORD key;
        WPARAM committed;
        const wchar_t* result;
    } cases[] = {
        {"typed name, Enter", L"  Mail  ", VK_RETURN, 1, L"Mail"},
        {"changed text, Esc", L"Other", VK_ESCAPE, 0, L""},
        {"only spaces, Enter", L"   ", VK_RETURN, 0, L""},
    };
    // The editor opens with "Old" selected, so typing replaces it. "  Mail  " with Enter commits
    // the trimmed "Mail" with wParam 1; Esc gives 0 and an empty result; only spaces trim to
    // nothing and are refused, also 0 and empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_done.clear();
        ASSERT_TRUE(Open(L"Old"));
        HWND window = editor.window;
        Type(c.typed);
        PumpMessagesUntilIdle();
        Tap(c.key);
        PumpMessagesUntilIdle();
        // Every way of closing destroys the window and leaves exactly one message in g_done.
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(editor.IsOpen());
        EXPECT_EQ(g_done, (std::vector<std::pair<WPARAM, LPARAM>>{{c.committed, 0}}));
        EXPECT_EQ(editor.result.ToStd(), c.result);
    }
}

TEST_F(RenameEditor, PastedLinesAreJoinedWithOneSpace) {
    // Three breaks of different kinds: a CR LF pair, a lone LF and a trailing CR, which is trimmed
    // instead of becoming a space.
    PutClipboardText(parent, L"First line\r\nsecond\nthird\r");
    ASSERT_TRUE(Open(L"Old"));
    // Ctrl stays down across the V tap, so the edit control sees Ctrl+V.
    Key(VK_CONTROL, false);
    Tap('V');
    Key(VK_CONTROL, true);
    PumpMessagesUntilIdle();
    Tap(VK_RETURN);
    PumpMessagesUntilIdle();
    EXPECT_EQ(g_done, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
    EXPECT_EQ(editor.result.ToStd(), L"First line second third");
}

TEST_F(RenameEditor, AClickElsewhereCommitsOnce) {
    // The click activates another window: the editor loses the focus, commits and posts once
    // although its destruction takes the focus a second time.
    TestWindow other(100, 100, true);
    // The other window moves to x 320 without being activated, so the parent keeps the focus until
    // the click at 370, 50 lands inside it.
    SetWindowPos(other, HWND_TOP, 320, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(Open(L"Old"));
    Type(L"New");
    PumpMessagesUntilIdle();
    SetCursorPos(370, 50);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
    PumpMessagesUntilIdle();
    EXPECT_FALSE(editor.IsOpen());
    EXPECT_EQ(g_done, (std::vector<std::pair<WPARAM, LPARAM>>{{1, 0}}));
    EXPECT_EQ(editor.result.ToStd(), L"New");
}

TEST_F(RenameEditor, TheOwnersCallsAndASecondEditor) {
    // A second editor cancels the first: its done message with 0 comes first.
    ASSERT_TRUE(Open(L"One"));
    HWND first = editor.window;
    Type(L"Changed");
    PumpMessagesUntilIdle();
    ASSERT_TRUE(Open(L"Two"));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(TextOf(editor.window), L"Two");
    // The owner's own occasions (wheel, resize, switch, hide) commit.
    editor.Finish(true);
    // Once closed, further Finish calls send nothing, so g_done keeps two messages.
    editor.Finish(true);
    editor.Finish(false);
    PumpMessagesUntilIdle();
    EXPECT_EQ(g_done, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 0}, {1, 0}}));
    // The text was not changed, so committing gives "Two".
    EXPECT_EQ(editor.result.ToStd(), L"Two");

    // An owner going away takes the editor without a message.
    g_done.clear();
    ASSERT_TRUE(Open(L"Three"));
    editor.Abandon();
    PumpMessagesUntilIdle();
    EXPECT_TRUE(g_done.empty());
    EXPECT_FALSE(editor.IsOpen());
}

TEST(RenameEditorText, LineBreaksBecomeSpacesAndTheEndsAreTrimmed) {
    // Traced: a CR LF pair is one break and one space; LF then CR is two breaks, two spaces; a
    // lone CR or LF each becomes one space. Spaces, tabs and breaks at both ends are then trimmed,
    // so a CR LF, space, "a", space, tab, CR LF text gives "a".
    const struct {
        const wchar_t* text;
        const wchar_t* joined;
    } cases[] = {
        {L"a\r\nb", L"a b"},       {L"a\r\n\r\nb", L"a  b"}, {L"a\n\rb", L"a  b"}, {L"\r\n a \t\r\n", L"a"},
        {L"   ", L""},             {L"", L""},               {L"a\rb\nc", L"a b c"}, {L"x\r", L"x"},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinEditLines(XString(c.text)).ToStd(), c.joined) << c.text;
}

}  // namespace
