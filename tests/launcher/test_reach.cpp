// Reaching the hidden launcher: the notification icon's calls and events, "TaskbarCreated", the
// hot key (held, pressed with SendInput, taken by another program) and its name, the hot
// corner's zone, dwell, re-arming and full-screen block on a fake clock and cursor, and the
// Start-menu following driven with windows of a test program copied as "SearchHost.exe".
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/lang.h"
#include "launcher/hotkey.h"
#include "launcher/mainwnd.h"
#include "launcher/reach.h"
#include "launcher/system.h"
#include "launcher_test_util.h"
#include "main_window_test.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// Shared fake state read by FakeTicks and FakeCursor. It only reaches the launcher after
// UseFakeClockAndCursor installs those functions. SetUp resets it to tick 1000 and cursor (500,
// 500) before each test of the suite.
ULONGLONG fakeTicks = 0;
POINT fakeCursor{500, 500};
// Same shape as GetTickCount64, which TearDown puts back into the same tickCount member. Tests
// move time only by writing fakeTicks.
ULONGLONG WINAPI FakeTicks() { return fakeTicks; }
// Stands in for GetCursorPos. It always succeeds and reports fakeCursor, so the hot-corner poll
// sees exactly the point a step sets.
BOOL WINAPI FakeCursor(POINT* point) {
    *point = fakeCursor;
    return TRUE;
}
// Installed once in SetUpTestSuite so showing and hiding do not depend on the machine's animation
// or high-contrast settings.
bool NoAnimations() { return false; }
bool NoHighContrast() { return false; }

// The notification calls that reached the shell: "message flags" plus details.
struct NotifyCall {
    DWORD message;
    NOTIFYICONDATAW data;
};
// Cleared in SetUp and again before each phase, so each check sees only the calls of that phase.
std::vector<NotifyCall> notifyCalls;
// Copies the structure at call time, so later changes the window makes to its own data do not
// alter the record. It still forwards to the shell, so the icon is real and the window gets the
// shell's true result.
BOOL WINAPI RecordNotify(DWORD message, NOTIFYICONDATAW* data) {
    notifyCalls.push_back({message, *data});
    return Shell_NotifyIconW(message, data);
}
// Adds the bool result of each comparison, so every matching record counts as one.
int CountCalls(DWORD message) {
    int count = 0;
    for (const NotifyCall& call : notifyCalls) count += call.message == message;
    return count;
}

// The tray notify function is swapped before Create, so the icon calls made during Create are
// already recorded. The tray menu is replaced by a record of its anchor, and every hot-corner
// poll, from the timer or from the test, is counted before being forwarded.
class ReachMainWnd : public QuietMainWnd {
public:
    ReachMainWnd(const std::wstring& folder, LauncherRegistry& key) : QuietMainWnd(folder, key) {
        // Must happen in the constructor: Create issues the first
        // NIM_DELETE/NIM_ADD/NIM_SETVERSION calls, and the test checks all three.
        trayIcon.notify = RecordNotify;
    }
    // Keeps the raw wParam, so a test can compare the packed anchor point exactly as the tray
    // message delivered it.
    void ShowTrayMenu(WPARAM point) override { trayMenus.push_back(point); }
    // polls counts calls whatever their source; CornerZeroStopsTheTimer relies on it to see
    // whether the timer still fires.
    void PollHotCorner() override {
        ++polls;
        CMainWnd::PollHotCorner();
    }
    std::vector<WPARAM> trayMenus;
    int polls = 0;
};

bool IsTopMost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Another process showing holdwindow's window, started from a copy named fileName.
class HeldWindow {
public:
    // Copies the holdwindow tool under fileName so the new process's image name is that file name,
    // then starts it with the given arguments. It then searches for up to 10 s for a window of
    // class TovikHoldWindow owned by that process. If the process fails to start or exits first,
    // window stays null, and tests assert on it.
    HeldWindow(const TestTempDir& dir, const wchar_t* fileName, const std::wstring& arguments = L"") {
        const std::wstring copy = dir.Path(fileName);
        // FALSE lets an existing copy from an earlier test be overwritten.
        CopyFileW(ToolPathFromBuild(TOVIK_HOLDWINDOW_EXE).c_str(), copy.c_str(), FALSE);
        // The quoted program path goes first so the tool sees its own name as argv[0];
        // CreateProcessW needs the writable buffer that data() gives.
        std::wstring command = Quoted(copy) + L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        // On failure process stays zeroed, so the destructor returns at once and ExitCode must not
        // be used.
        if (!CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process))
            return;
        CloseHandle(process.hThread);
        const ULONGLONG deadline = GetTickCount64() + 10000;
        while (!window && GetTickCount64() < deadline) {
            EnumWindows(FindOwn, reinterpret_cast<LPARAM>(this));
            if (!window) {
                // The process ended without showing its window, so further searching cannot
                // succeed.
                if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
                // Pumping keeps the test's own windows answering messages while the other process
                // starts.
                PumpMessagesFor(20);
            }
        }
    }
    // Asks the tool to close through its window, and ends the process by force if it has not
    // exited within 5 s.
    ~HeldWindow() {
        if (!process.hProcess) return;
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
    }
    // Waits up to 5 s. If the process is still running, GetExitCodeProcess reports STILL_ACTIVE,
    // which then fails the caller's comparison with 0.
    DWORD ExitCode() {
        DWORD code = STILL_ACTIVE;
        WaitForSingleObject(process.hProcess, 5000);
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    // Brings the window to the foreground as its own program would.
    bool ToFront() {
        for (int attempt = 0; attempt < 20 && GetForegroundWindow() != window; ++attempt) {
            SetForegroundWindow(window);
            PumpMessagesFor(25);
        }
        return GetForegroundWindow() == window;
    }

    PROCESS_INFORMATION process{};
    HWND window = nullptr;

private:
    // EnumWindows callback. A candidate is taken only if both its process id and its class name
    // match. Returning FALSE stops the enumeration at the first match.
    static BOOL CALLBACK FindOwn(HWND candidate, LPARAM data) {
        auto* self = reinterpret_cast<HeldWindow*>(data);
        DWORD id = 0;
        GetWindowThreadProcessId(candidate, &id);
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, 64);
        if (id == self->process.dwProcessId && wcscmp(name, L"TovikHoldWindow") == 0) {
            self->window = candidate;
            return FALSE;
        }
        return TRUE;
    }
};

// Under Wine a foreground change across processes lands a little later: waits up to 1 s.
bool WaitForeground(HWND window) {
    // 40 rounds of 25 ms give the 1 s limit. It returns false if the window is still not in front
    // after that.
    for (int wait = 0; wait < 40 && GetForegroundWindow() != window; ++wait) PumpMessagesFor(25);
    return GetForegroundWindow() == window;
}

// Calls the launcher's foreground event procedure directly, as the system would for a window
// coming to the front. The Start-menu tests therefore do not depend on real cross-process
// foreground changes. The hook handle is null and the child id is 0.
void Foreground(HWND window) { StartMenuEventProc(nullptr, EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, 0, 0, 0); }

class LauncherReach : public MainWindowTest {
protected:
    // Replaces the animation and high-contrast checks for every test of the suite, before any
    // window is created.
    static void SetUpTestSuite() {
        MainWindowTest::SetUpTestSuite();
        GetLauncherSystem().animationsOn = NoAnimations;
        GetLauncherSystem().highContrastOn = NoHighContrast;
    }
    // fakeTicks starts at 1000 so the first step of the corner test begins its dwell at that tick.
    void SetUp() override {
        MainWindowTest::SetUp();
        notifyCalls.clear();
        fakeTicks = 1000;
        fakeCursor = {500, 500};
    }
    // Restores the real clock and cursor even for tests that never switched to the fakes.
    void TearDown() override {
        MainWindowTest::TearDown();
        GetLauncherSystem().tickCount = GetTickCount64;
        GetLauncherSystem().cursorPos = GetCursorPos;
    }
    // The tests call this before constructing the window, so every poll the window makes reads the
    // fake values.
    void UseFakeClockAndCursor() {
        GetLauncherSystem().tickCount = FakeTicks;
        GetLauncherSystem().cursorPos = FakeCursor;
    }

    // The registry key the window reads its settings from. Tests write ShowWithStartMenu into it
    // before constructing a window, and afterwards check that nothing else was stored there.
    TestRegistryKey key;
};

}  // namespace

// Expected texts are built from the system's own key names, so the test holds on any keyboard
// layout. Modifiers always come out in the order Ctrl, Alt, Shift, Win, whatever the flag order.
// Key 0 gives an empty text even with modifiers, and MOD_NOREPEAT adds no word.
TEST(HotKeyText, ModifierWordsAndThePrefixsKeyNames) {
    // The key names follow the keyboard of the display: compare with what the system calls them.
    const auto name = [](UINT key, bool extended) {
        wchar_t text[64] = {};
        // GetKeyNameTextW takes the scan code in bits 16–23 and the extended-key flag in bit 24
        // (0x1000000). Home, Delete and numpad divide need that flag to get their own names rather
        // than the numpad ones.
        const LONG scan = LONG(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16 | (extended ? 0x1000000 : 0);
        const int length = GetKeyNameTextW(scan, text, 64);
        // "?" is the same fallback GetHotKeyText is expected to use for a key without a name.
        return length > 0 ? std::wstring(text, size_t(length)) : std::wstring(L"?");
    };
    // Without a system name for L, every expected text below would be built on "?" and prove
    // nothing.
    ASSERT_FALSE(name('L', false).empty());
    struct Case {
        UINT modifiers, key;
        std::wstring expected;
    } cases[] = {
        {MOD_CONTROL | MOD_ALT, 0, L""},
        {0, 0, L""},
        {MOD_CONTROL | MOD_ALT, 'L', L"Ctrl+Alt+" + name('L', false)},
        {MOD_WIN | MOD_SHIFT | MOD_ALT | MOD_CONTROL, VK_F9, L"Ctrl+Alt+Shift+Win+" + name(VK_F9, false)},
        {MOD_SHIFT | MOD_NOREPEAT, 'A', L"Shift+" + name('A', false)},
        {MOD_CONTROL, VK_HOME, L"Ctrl+" + name(VK_HOME, true)},
        {MOD_CONTROL, VK_DELETE, L"Ctrl+" + name(VK_DELETE, true)},
        {0, VK_DIVIDE, name(VK_DIVIDE, true)},
        {0, VK_NUMPAD7, name(VK_NUMPAD7, false)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetHotKeyText(c.modifiers, c.key), c.expected) << c.modifiers << " " << c.key;
    // A key without a name.
    wchar_t none[64] = {};
    // Checked only where the system really has no name for key 0xFF; otherwise the expected
    // "Alt+?" would not apply.
    if (GetKeyNameTextW(LONG(MapVirtualKeyW(0xFF, MAPVK_VK_TO_VSC)) << 16, none, 64) == 0) {
        EXPECT_EQ(GetHotKeyText(MOD_ALT, 0xFF), L"Alt+?");
    }
}

// The zone is 2×2 pixels inside the chosen corner of the monitor, with right and bottom exclusive.
// Corner 2 on the primary monitor covers x 1022–1023 and y 0–1, so (1021, 0) and (1024, 0) are
// out. Corners 0 and 5 match nothing. The monitor on the left has negative coordinates, so its
// corner 2 starts at x = -1.
TEST(HotCornerZone, TwoByTwoPixelsOfTheChosenCorner) {
    const RECT primary{0, 0, 1024, 768}, left{-1280, -200, 0, 824};
    struct Case {
        UINT corner;
        RECT monitor;
        POINT cursor;
        bool in;
    } cases[] = {
        {1, primary, {0, 0}, true},       {1, primary, {1, 1}, true},      {1, primary, {2, 0}, false},
        {1, primary, {0, 2}, false},      {1, primary, {-1, 0}, false},    {2, primary, {1023, 0}, true},
        {2, primary, {1022, 1}, true},    {2, primary, {1021, 0}, false},  {2, primary, {1024, 0}, false},
        {3, primary, {0, 767}, true},     {3, primary, {1, 766}, true},    {3, primary, {0, 765}, false},
        {4, primary, {1023, 767}, true},  {4, primary, {1023, 768}, false}, {4, primary, {0, 0}, false},
        {0, primary, {0, 0}, false},      {5, primary, {0, 0}, false},     {2, left, {-1, -200}, true},
        {1, left, {-1280, -199}, true},   {3, left, {-1279, 823}, true},   {4, left, {0, 823}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InHotCornerZone(c.corner, c.monitor, c.cursor), c.in)
            << c.corner << " at " << c.cursor.x << "," << c.cursor.y;
}

// A window covering the whole monitor, or more, blocks the corner; one a pixel short does not. The
// class names WorkerW and Progman never block, and they are matched whole, so WorkerWx blocks. A
// null window and the desktop window never block.
TEST(HotCornerZone, FullScreenWindowsBlockTheDesktopsDoNot) {
    HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    const RECT& screen = info.rcMonitor;
    const auto make = [&](const wchar_t* className, const RECT& rect) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className;
        // On later rounds with the same class name, registration fails, but the class from the
        // first round is still there, so CreateWindowExW still works.
        RegisterClassW(&windowClass);
        return CreateWindowExW(0, className, L"", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
                               rect.bottom - rect.top, nullptr, nullptr, windowClass.hInstance, nullptr);
    };
    const RECT bigger{screen.left - 10, screen.top - 10, screen.right + 10, screen.bottom + 10};
    const RECT smaller{screen.left, screen.top, screen.right - 1, screen.bottom};
    struct Case {
        const wchar_t* className;
        RECT rect;
        bool blocks;
    } cases[] = {
        {L"TovikGame", screen, true}, {L"TovikGame", bigger, true}, {L"TovikGame", smaller, false},
        {L"WorkerW", screen, false},  {L"Progman", screen, false},  {L"WorkerWx", screen, true},
    };
    for (const Case& c : cases) {
        HWND window = make(c.className, c.rect);
        ASSERT_TRUE(window);
        // Narrows each character for the failure message, which is enough for these ASCII class
        // names.
        EXPECT_EQ(BlocksHotCorner(window, screen), c.blocks) << std::string(c.className, c.className + wcslen(c.className));
        DestroyWindow(window);
    }
    EXPECT_FALSE(BlocksHotCorner(nullptr, screen));
    EXPECT_FALSE(BlocksHotCorner(GetDesktopWindow(), screen));
}

// The whole image name must match one of the known Start-menu names, ignoring case; a suffix such
// as ".bak" breaks the match. Empty and null names are rejected.
TEST(StartMenuProcess, NamesCompareIgnoringCase) {
    struct Case {
        const wchar_t* name;
        bool startMenu;
    } cases[] = {
        {L"StartMenuExperienceHost.exe", true}, {L"SearchHost.exe", true}, {L"searchhost.EXE", true},
        {L"SearchApp.exe", true},               {L"SearchHost.exe.bak", false}, {L"explorer.exe", false},
        {L"", false},                           {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsStartMenuProcess(c.name), c.startMenu);
}

TEST_F(LauncherReach, TheIconIsAddedWithVersionFourAndComesBackOnceAfterTaskbarCreated) {
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // Create first deletes any icon left for the same window and id, then adds the icon, then sets
    // version 4. That order is why exactly three calls are seen.
    ASSERT_EQ(notifyCalls.size(), 3u);
    EXPECT_EQ(notifyCalls[0].message, DWORD(NIM_DELETE));
    EXPECT_EQ(notifyCalls[1].message, DWORD(NIM_ADD));
    const NOTIFYICONDATAW& add = notifyCalls[1].data;
    EXPECT_EQ(add.cbSize, 976u);
    EXPECT_EQ(add.hWnd, main.window);
    EXPECT_EQ(add.uID, 1u);
    EXPECT_EQ(add.uFlags, UINT(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
    EXPECT_EQ(add.uCallbackMessage, WM_LAUNCHER_TRAY);
    EXPECT_EQ(add.hIcon, main.smallIcon);
    EXPECT_STREQ(add.szTip, L"Tovikdock");
    EXPECT_EQ(notifyCalls[2].message, DWORD(NIM_SETVERSION));
    EXPECT_EQ(notifyCalls[2].data.uVersion, UINT(NOTIFYICON_VERSION_4));
    // added must reflect the shell's real answer; the rounds and the final deletes below depend on
    // it.
    ASSERT_TRUE(main.trayIcon.added) << "the shell took the icon";

    // Explorer restarted twice: each time the stale icon goes first, so one icon remains.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    for (int round = 0; round < 2; ++round) {
        notifyCalls.clear();
        // Each round must again delete before adding. If the stale icon were not removed first,
        // the manual delete further down would succeed twice.
        EXPECT_EQ(SendMessageW(main.window, taskbarCreated, 0, 0), 0);
        ASSERT_EQ(notifyCalls.size(), 3u);
        EXPECT_EQ(notifyCalls[0].message, DWORD(NIM_DELETE));
        EXPECT_EQ(notifyCalls[1].message, DWORD(NIM_ADD));
        EXPECT_TRUE(main.trayIcon.added);
    }
    // Deleting by hand succeeds once and fails the second time, which shows that the window has
    // exactly one icon with id 1.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = main.window;
    data.uID = 1;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data)) << "a second icon of the window";
    // Marks the icon as gone, matching what the shell now holds.
    main.trayIcon.added = false;
}

// Only the first HideMain sends a NIM_MODIFY, with NIF_INFO as its only flag. The rounds show it
// again with ShowMain so that every hide starts from a visible window.
TEST_F(LauncherReach, TheBalloonComesOnTheFirstHideOnly) {
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    for (int hide = 0; hide < 3; ++hide) {
        notifyCalls.clear();
        main.HideMain();
        EXPECT_EQ(CountCalls(NIM_MODIFY), hide == 0 ? 1 : 0) << hide;
        if (hide == 0 && !notifyCalls.empty()) {
            const NOTIFYICONDATAW& balloon = notifyCalls[0].data;
            EXPECT_EQ(balloon.uFlags, UINT(NIF_INFO));
            EXPECT_EQ(balloon.dwInfoFlags, DWORD(NIIF_INFO | NIIF_RESPECT_QUIET_TIME));
            EXPECT_STREQ(balloon.szInfoTitle, L"Tovikdock");
            EXPECT_GT(wcslen(balloon.szInfo), 0u);
        }
        main.ShowMain();
    }
    // A later start with the notice already shown brings no balloon.
    DestroyWindow(main.window);
    ReachMainWnd again(dir.Folder(), key);
    ASSERT_TRUE(again.Create(false));
    notifyCalls.clear();
    again.HideMain();
    EXPECT_EQ(CountCalls(NIM_MODIFY), 0);
}

// In version-4 messages the low word of lParam is the event and the high word is the icon id.
// Select and key-select act alike: a hidden window is shown and brought to the front, a window in
// front is hidden, a visible window behind another is brought forward, and a minimised one is
// restored.
TEST_F(LauncherReach, IconEventsToggleTheWindowAndOpenTheMenuAtTheAnchor) {
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    for (UINT event : {UINT(NIN_SELECT), UINT(NIN_KEYSELECT)}) {
        // Hidden: shown and in front.
        SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, MAKELPARAM(event, 1));
        EXPECT_TRUE(IsWindowVisible(main.window)) << event;
        ASSERT_TRUE(WaitForeground(main.window));
        // In front: hidden.
        SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, MAKELPARAM(event, 1));
        EXPECT_FALSE(IsWindowVisible(main.window)) << event;
        // Visible behind another window: brought to the front.
        main.ShowMain();
        TestWindow other(200, 100, true);
        // Another window of the test takes the foreground, so the next event must bring the
        // launcher forward rather than hide it.
        SetForegroundWindow(other);
        PumpMessagesUntilIdle(500);
        ASSERT_NE(GetForegroundWindow(), main.window);
        SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, MAKELPARAM(event, 1));
        EXPECT_TRUE(IsWindowVisible(main.window));
        EXPECT_TRUE(WaitForeground(main.window)) << event;
        // Minimised: restored.
        ShowWindow(main.window, SW_MINIMIZE);
        SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, MAKELPARAM(event, 1));
        EXPECT_FALSE(IsIconic(main.window));
        // Hidden again so the next event's round starts from the hidden case.
        ShowWindow(main.window, SW_HIDE);
    }
    // The x value is negative, as on a monitor left of the primary one. WM_CONTEXTMENU must pass
    // the packed wParam to ShowTrayMenu unchanged.
    const WPARAM anchor = MAKEWPARAM(-20, 700);
    SendMessageW(main.window, WM_LAUNCHER_TRAY, anchor, MAKELPARAM(WM_CONTEXTMENU, 1));
    EXPECT_EQ(main.trayMenus, std::vector<WPARAM>{anchor});
}

TEST_F(LauncherReach, TheHotKeyIsHeldPressedAndFreed) {
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // A second registration of the same combination fails while another window holds it, so
    // failure here shows the launcher holds Ctrl+Alt+L.
    EXPECT_FALSE(RegisterHotKey(nullptr, 0x55, MOD_CONTROL | MOD_ALT, 'L')) << "the launcher holds Ctrl+Alt+L";

    // Ctrl+Alt+L typed: the window shows; typed again while in front: it hides.
    const auto press = [] {
        INPUT inputs[6] = {};
        const WORD keys[3] = {VK_CONTROL, VK_MENU, 'L'};
        for (int i = 0; i < 3; ++i) {
            inputs[i].type = inputs[5 - i].type = INPUT_KEYBOARD;
            inputs[i].ki.wVk = inputs[5 - i].ki.wVk = keys[i];
            inputs[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
        }
        SendInput(6, inputs, sizeof(INPUT));
        PumpMessagesFor(300);
    };
    press();
    EXPECT_TRUE(IsWindowVisible(main.window));
    EXPECT_TRUE(WaitForeground(main.window));
    press();
    EXPECT_FALSE(IsWindowVisible(main.window));
    // Another identifier does nothing but is answered.
    EXPECT_EQ(SendMessageW(main.window, WM_HOTKEY, 2, 0), 0);
    EXPECT_FALSE(IsWindowVisible(main.window));

    // No key: nothing held.
    main.settings.hotKeyKey = 0;
    main.ApplyHotKey();
    ASSERT_TRUE(RegisterHotKey(nullptr, 0x55, MOD_CONTROL | MOD_ALT, 'L'));
    UnregisterHotKey(nullptr, 0x55);
    // Another key: the old one is free.
    main.settings.hotKeyKey = VK_F9;
    main.settings.hotKeyModifiers = MOD_SHIFT;
    main.ApplyHotKey();
    EXPECT_FALSE(RegisterHotKey(nullptr, 0x55, MOD_SHIFT, VK_F9));
    // The window's end frees it.
    DestroyWindow(main.window);
    EXPECT_TRUE(RegisterHotKey(nullptr, 0x55, MOD_SHIFT, VK_F9));
    UnregisterHotKey(nullptr, 0x55);
}

TEST_F(LauncherReach, AHotKeyAnotherProgramHoldsLeavesTheLauncherWorking) {
    // The holding program is started before the launcher, so the launcher's own registration meets
    // a taken hot key. Create must still succeed, main.messages must stay empty, and the tray icon
    // must still show the window.
    HeldWindow holder(dir, L"holder.exe", L"hotkey 3 0x4C");
    ASSERT_TRUE(holder.window);
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    EXPECT_TRUE(main.messages.empty());
    // lParam here carries NIN_SELECT with a high word of 0, yet the window is still shown.
    SendMessageW(main.window, WM_LAUNCHER_TRAY, 0, NIN_SELECT);
    EXPECT_TRUE(IsWindowVisible(main.window));
}

// The dwell is counted from the first poll in the zone and fires once 300 ms have passed: 1299 is
// 299 ms and shows nothing, 1300 shows. After showing, the corner stays disarmed until the cursor
// leaves. A pass from 5200 to 5400 is cut short by leaving, and the dwell restarts at 5500 and
// fires at 5800.
TEST_F(LauncherReach, TheCornerShowsAfterItsDwellOnceUntilTheCursorLeaves) {
    UseFakeClockAndCursor();
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    HMONITOR monitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    // (left + 1, top) lies in the 2×2 zone of corner 1. The first part never calls ApplyHotCorner,
    // so it runs on the default corner.
    const POINT corner{info.rcMonitor.left + 1, info.rcMonitor.top};
    const POINT away{info.rcMonitor.left + 40, info.rcMonitor.top + 40};
    // (tick, cursor, shown afterwards), each step one poll; the window is hidden again where
    // the step says so.
    struct Step {
        ULONGLONG tick;
        POINT cursor;
        bool shown;
        bool hideAfter;
    } steps[] = {
        {1000, corner, false, false},  // the dwell starts
        {1299, corner, false, false},
        {1300, corner, true, true},    // 300 ms: shown; the user hides it
        {1400, corner, false, false},  // resting there does not show it again
        {5000, corner, false, false},
        {5100, away, false, false},    // left the zone: armed again
        {5200, corner, false, false},  // passing through in less than 300 ms
        {5400, away, false, false},
        {5500, corner, false, false},
        {5799, corner, false, false},
        {5800, corner, true, false},
    };
    for (const Step& step : steps) {
        fakeTicks = step.tick;
        fakeCursor = step.cursor;
        main.PollHotCorner();
        EXPECT_EQ(IsWindowVisible(main.window) != FALSE, step.shown) << step.tick;
        if (step.hideAfter) main.HideMain();
    }
    // Other corners take their own zones.
    const struct {
        UINT corner;
        POINT cursor;
    } corners[] = {{2, {info.rcMonitor.right - 2, info.rcMonitor.top + 1}},
                   {3, {info.rcMonitor.left, info.rcMonitor.bottom - 1}},
                   {4, {info.rcMonitor.right - 1, info.rcMonitor.bottom - 2}}};
    // For each corner, two polls 1000 ms apart at the top left must show nothing once another
    // corner is set. Then a first poll at that corner's own point starts the dwell, and a second
    // one 300 ms later shows the window. Each point lies inside the 2×2 zone, for example right -
    // 2 is its left column.
    for (const auto& c : corners) {
        // The previous round left the window shown, and a visible window would hide the result of
        // this round.
        main.HideMain();
        main.settings.hotCorner = c.corner;
        main.ApplyHotCorner();
        fakeCursor = corner;
        fakeTicks += 1000;
        main.PollHotCorner();
        fakeTicks += 1000;
        main.PollHotCorner();
        EXPECT_FALSE(IsWindowVisible(main.window)) << "top left is not corner " << c.corner;
        fakeCursor = c.cursor;
        main.PollHotCorner();
        fakeTicks += 300;
        main.PollHotCorner();
        EXPECT_TRUE(IsWindowVisible(main.window)) << c.corner;
    }
}

TEST_F(LauncherReach, AFullScreenProgramBlocksTheCorner) {
    UseFakeClockAndCursor();
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // The tool's window is started with "fullscreen" and must be in front when the corner is
    // polled; the skip covers systems that refuse the foreground change.
    HeldWindow game(dir, L"game.exe", L"fullscreen");
    ASSERT_TRUE(game.window);
    if (!game.ToFront()) GTEST_SKIP() << "the test program's window did not reach the foreground";
    fakeCursor = {0, 0};
    // Ten polls at ticks 1000 to 1900 keep the cursor in the zone for 900 ms, three times the
    // dwell, yet nothing is shown.
    for (int poll = 0; poll < 10; ++poll, fakeTicks += 100) main.PollHotCorner();
    EXPECT_FALSE(IsWindowVisible(main.window));
    // The game goes: the corner works again, with a fresh dwell.
    PostMessageW(game.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(game.ExitCode(), 0u);
    PumpMessagesUntilIdle(500);
    // This first poll after the game closes must start a fresh dwell: time spent blocked does not
    // count, so only the poll 300 ms later shows the window.
    main.PollHotCorner();
    EXPECT_FALSE(IsWindowVisible(main.window));
    fakeTicks += 300;
    main.PollHotCorner();
    EXPECT_TRUE(IsWindowVisible(main.window));
}

// This test uses the real clock. The 100 ms timer should poll at least twice in 450 ms, and none
// at all once the corner is 0.
TEST_F(LauncherReach, CornerZeroStopsTheTimer) {
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    PumpMessagesFor(450);
    EXPECT_GE(main.polls, 2) << "the 100 ms poll runs with the default corner";
    main.settings.hotCorner = 0;
    main.ApplyHotCorner();
    main.polls = 0;
    PumpMessagesFor(450);
    EXPECT_EQ(main.polls, 0);
    // KillTimer fails because ApplyHotCorner already removed the timer.
    EXPECT_FALSE(KillTimer(main.window, LAUNCHER_TIMER_HOT_CORNER));
    // A poll that still arrives with corner 0 only resets.
    main.hotCornerArmed = false;
    main.hotCornerDwellStart = 5;
    main.PollHotCorner();
    EXPECT_TRUE(main.hotCornerArmed);
    EXPECT_EQ(main.hotCornerDwellStart, 0u);
}

TEST_F(LauncherReach, TheStartMenuShowsTheWindowTopMostWithoutActivationAndHidesItAfter) {
    // Written before construction so Create reads the setting and installs the foreground hook.
    key.PutDword(L"ShowWithStartMenu", 1);
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    ASSERT_TRUE(main.settings.showWithStartMenu);
    EXPECT_TRUE(main.foregroundHook) << "the foreground hook is installed";
    // Both copies are the same tool under different names; ProcessImageName must report each
    // copy's file name, which is what decides whether a window counts as the Start menu.
    HeldWindow search(dir, L"SearchHost.exe");
    HeldWindow other(dir, L"notepad.exe");
    ASSERT_TRUE(search.window && other.window);
    EXPECT_EQ(ProcessImageName(search.window), L"SearchHost.exe");
    EXPECT_EQ(ProcessImageName(other.window), L"notepad.exe");

    // The Start menu opens: shown, top-most, not activated; then closed with another window in
    // front: hidden, back to its own z-order, nothing saved, no balloon.
    for (HWND next : {other.window, HWND(nullptr)}) {
        Foreground(search.window);
        EXPECT_TRUE(IsWindowVisible(main.window));
        EXPECT_TRUE(IsTopMost(main.window));
        EXPECT_TRUE(main.shownByStartMenu);
        // WaitForeground gives the window a full second to reach the front, so false here means it
        // was shown without activation.
        EXPECT_FALSE(WaitForeground(main.window)) << "not activated";
        notifyCalls.clear();
        Foreground(next);
        EXPECT_FALSE(IsWindowVisible(main.window));
        EXPECT_FALSE(IsTopMost(main.window));
        EXPECT_FALSE(main.shownByStartMenu);
        EXPECT_TRUE(notifyCalls.empty());
    }
    // The Start-menu show and hide store nothing in the key beyond the value the test wrote.
    EXPECT_TRUE(key.ValueNames() == std::vector<std::wstring>{L"ShowWithStartMenu"}) << "nothing saved";

    // Activated while shown by the Start menu: it stays open afterwards.
    Foreground(search.window);
    // A click activation ends the Start-menu state and drops top-most, so the next foreground
    // change leaves the window open.
    SendMessageW(main.window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_FALSE(main.shownByStartMenu);
    EXPECT_FALSE(IsTopMost(main.window));
    Foreground(other.window);
    EXPECT_TRUE(IsWindowVisible(main.window));

    // Already open: the Start menu changes nothing.
    Foreground(search.window);
    EXPECT_FALSE(main.shownByStartMenu);
    EXPECT_FALSE(IsTopMost(main.window));

    // With AlwaysOnTop the hide restores top-most.
    main.settings.alwaysOnTop = true;
    main.ApplyTopMost();
    // Hidden first so the Start menu shows it again and the restore on hide is exercised.
    ShowWindow(main.window, SW_HIDE);
    Foreground(search.window);
    Foreground(other.window);
    EXPECT_FALSE(IsWindowVisible(main.window));
    EXPECT_TRUE(IsTopMost(main.window));
}

TEST_F(LauncherReach, TheStartMenuRestoresAMinimisedWindowAndStopsItsHide) {
    key.PutDword(L"ShowWithStartMenu", 1);
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    // The name differs from "SearchHost.exe" only in case, which IsStartMenuProcess ignores.
    HeldWindow search(dir, L"searchhost.EXE");
    ASSERT_TRUE(search.window);
    // On its way to hidden: minimised, timer 2 running, another window active.
    TestWindow other(200, 100, true);
    // Puts the window on its way to hidden: minimised, with LAUNCHER_TIMER_HIDE running and
    // another window active. The Start menu must restore it and stop the hide.
    ShowWindow(main.window, SW_MINIMIZE);
    SetTimer(main.window, LAUNCHER_TIMER_HIDE, LAUNCHER_HIDE_DELAY_MS, nullptr);
    SetForegroundWindow(other);
    PumpMessagesUntilIdle(500);
    Foreground(search.window);
    EXPECT_FALSE(IsIconic(main.window));
    // Wine at times activates a window that SW_SHOWNOACTIVATE restores (a Wine gap); the
    // activation then ends the Start-menu state as a click into the window would.
    if (GetActiveWindow() == main.window)
        EXPECT_FALSE(main.shownByStartMenu) << "activated by the restore (Wine)";
    else
        EXPECT_TRUE(main.shownByStartMenu);
    // Pumps messages so a hide timer that was still running could fire; the window must still be
    // visible afterwards.
    PumpMessagesFor(450);
    EXPECT_TRUE(IsWindowVisible(main.window)) << "the pending hide was cancelled";
    // Hidden and minimised at once.
    main.shownByStartMenu = false;
    ShowWindow(main.window, SW_MINIMIZE);
    ShowWindow(main.window, SW_HIDE);
    // A window that is both hidden and minimised must come back visible and restored.
    Foreground(search.window);
    EXPECT_TRUE(IsWindowVisible(main.window));
    EXPECT_FALSE(IsIconic(main.window));
}

TEST_F(LauncherReach, NothingFollowsWhileADialogIsOpenOrTheSettingIsOff) {
    HeldWindow search(dir, L"SearchHost.exe");
    HeldWindow other(dir, L"other.exe");
    ASSERT_TRUE(search.window && other.window);
    {
        ReachMainWnd main(dir.Folder(), key);
        ASSERT_TRUE(main.Create(true));
        ASSERT_FALSE(main.settings.showWithStartMenu);
        Foreground(search.window);
        EXPECT_FALSE(IsWindowVisible(main.window));
    }
    key.PutDword(L"ShowWithStartMenu", 1);
    ReachMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // While a dialog is open, the Start menu does not show the window.
    main.dialogOpen = true;
    Foreground(search.window);
    EXPECT_FALSE(IsWindowVisible(main.window));
    // Shown by the Start menu, then a dialog opens: the next change does not hide it.
    main.dialogOpen = false;
    Foreground(search.window);
    ASSERT_TRUE(IsWindowVisible(main.window));
    // Once a dialog has opened, a later foreground change neither hides the window nor ends its
    // Start-menu state.
    main.dialogOpen = true;
    Foreground(other.window);
    EXPECT_TRUE(IsWindowVisible(main.window));
    EXPECT_TRUE(main.shownByStartMenu);
    // No live window: the callback does nothing.
    DestroyWindow(main.window);
    EXPECT_EQ(CMainWnd::current, nullptr);
    Foreground(search.window);
}
