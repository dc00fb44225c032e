// The long built-ins through the window's call: "ExecWait@ss" with proctool children (exit
// codes, trace lines, the command line it builds), "Sleep@i", the wait that keeps the
// messages flowing while other built-ins are refused, and the early ends: the setup window
// closed, restarted by a change in the folder it watches, or a quit request taken during the
// wait (posted again, the caller's result kept, a started program left running); a stop queued
// before the call starts nothing.
//
// A setup window in folder mode watches its folder and restarts (closes) when a file in it
// changes, which ends a wait early: the programs the tests start and the files they write live
// in a folder of their own, never in the setup's.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <regex>
#include <string>

#include "common/strconv.h"
#include "setup/builtins.h"
#include "setup/hooks.h"
#include "setup/installlog.h"
#include "setup/process.h"
#include "tests/setup/boxes.h"
#include "tests/setup/builtin_call.h"
#include "tests/setup/process_util.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

class WorkerBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
        main = MakeFolderSetup(dir, DefaultSetupFolder());
        ASSERT_TRUE(main->Init());
        ASSERT_TRUE(main->window);
        PumpMessagesUntilIdle(500);
    }
    void TearDown() override {
        main.reset();
        LeaveSetupFolder();
        SetSetupBuiltinFunction(previous);
    }

    SetupBuiltinFunction previous = nullptr;
    BoxRecorder boxes;
    TestTempDir dir;    // the setup's folder, watched by its window
    TestTempDir work;   // started programs and what they write
    std::unique_ptr<CMainWnd> main;
};

TEST_F(WorkerBuiltinTest, ExecWaitGivesTheExitCodeAndTracesIt) {
    TraceLines trace;
    const std::wstring tool = ProcToolPath();
    const std::wstring missing = work.Path(L"missing.exe");
    struct Case {
        std::wstring program, arguments;
        int result;
        std::wstring traced;   // the start of the second trace line
    };
    const Case cases[] = {
        {tool, L"exit 3", 3, L"@@rExecWait('" + tool + L"', 'exit 3')==FALSE, "},
        {tool, L"exit 0", 0, L"ExecWait('" + tool + L"', 'exit 0')==TRUE, "},
        {missing, L"", 0, L"@@rExecWait('" + missing + L"', '')==FALSE, "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
        trace.lines.clear();
        auto outcome = CallBuiltin(*main, L"ExecWait@ss", {c.program, c.arguments});
        ASSERT_TRUE(outcome->handled);
        EXPECT_EQ(outcome->result.GetType(), XSV_INT);
        EXPECT_EQ(outcome->Int(), c.result);
        ASSERT_EQ(trace.lines.size(), 2u);
        EXPECT_EQ(trace.lines[0], L"before execWait();");
        EXPECT_EQ(trace.lines[1].compare(0, c.traced.size(), c.traced), 0) << std::string(trace.lines[1].begin(), trace.lines[1].end());
        EXPECT_EQ(trace.lines[1].back(), L's');   // "...%dms"
    }
}

TEST_F(WorkerBuiltinTest, ExecWaitQuotesTheProgram) {
    const std::wstring tool = CopyProcTool(work, L"with space.exe");
    ASSERT_FALSE(tool.empty());
    const std::wstring record = work.Path(L"line.txt");
    auto outcome = CallBuiltin(*main, L"ExecWait@ss", {tool, L"record " + record + L" /cleanup"});
    EXPECT_EQ(outcome->result.GetType(), XSV_INT);   // the program's end, not a stopped wait
    EXPECT_EQ(outcome->Int(), 0);
    const std::string bytes = ReadFileBytes(record);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2),
              L"\"" + tool + L"\" record " + record + L" /cleanup");
}

// With "/log" the installation's log gets a line after each "ExecWait@ss": program, arguments
// and the result as the script sees it; without the switch there is no log at all.
TEST_F(WorkerBuiltinTest, ExecWaitIsLoggedWithTheLogSwitch) {
    const std::wstring tool = ProcToolPath();
    for (const bool log : {true, false}) {
        SCOPED_TRACE(log ? "/log" : "without /log");
        TestTempDir setupDir;
        const std::wstring install = setupDir.Path(L"inst");
        ASSERT_TRUE(CreateDirectoryW(install.c_str(), nullptr));
        SetupFolder folder = DefaultSetupFolder();
        std::string installUtf8;
        ASSERT_TRUE(Utf16ToUtf8(install.c_str(), int(install.size()), installUtf8));
        folder.config += "inst_path=" + installUtf8 + "\n";
        main.reset();
        main = MakeFolderSetup(setupDir, folder);
        if (log) {
            std::string ini = "[DEBUG]\nTARGET=";
            for (wchar_t c : setupDir.Path(L"vemtou.config")) ini += char(c);
            ini += "\nPARAM=/log\n";
            ASSERT_TRUE(setupDir.WriteBytes(L"setup.ini", ini.data(), ini.size()));
        }
        ASSERT_TRUE(main->Init());
        PumpMessagesUntilIdle(500);
        PostMessageW(main->window, WM_COMMAND, SETUP_CMD_INSTALL, 0);   // what StartInstall posts
        PumpMessagesUntilIdle(500);
        auto outcome = CallBuiltin(*main, L"ExecWait@ss", {tool, std::wstring(L"exit 3")});
        EXPECT_EQ(outcome->Int(), 3);
        SetLogPath(XString());
        main.reset();
        LeaveSetupFolder();

        const std::wstring logFile = install + L"\\instlog.txt";
        if (!log) {
            EXPECT_EQ(GetFileAttributesW(logFile.c_str()), INVALID_FILE_ATTRIBUTES);
            continue;
        }
        const std::wstring text = Utf8ToUtf16(ReadFileBytes(logFile));
        const std::wregex line(L"\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2} - ([^\\r\\n]*)\\r\\n");
        std::vector<std::wstring> messages;
        for (std::wsregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            messages.push_back((*it)[1].str());
        EXPECT_EQ(messages, (std::vector<std::wstring>{
                                L"Installation started. (" + install + L")",
                                L"ExecWait() - file:[" + tool + L"], param:[exit 3], ret:[3]"}))
            << std::string(text.begin(), text.end());
    }
}

TEST_F(WorkerBuiltinTest, SleepReturnsNothing) {
    for (int milliseconds : {0, 30}) {
        auto outcome = CallBuiltin(*main, L"Sleep@i", {milliseconds});
        EXPECT_TRUE(outcome->handled);
        EXPECT_TRUE(outcome->IsUnset());
    }
}

// A window of this thread that calls a built-in when it gets WM_APP, as a button's script
// would during the wait.
CMainWnd* g_main = nullptr;
std::vector<bool> g_handled;
LRESULT CALLBACK CallingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        g_handled.push_back(CallBuiltin(*g_main, L"GetTime@v")->handled);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WorkerBuiltinTest, BuiltinCalledDuringTheWaitIsNotHandled) {
    TestWindow caller(10, 10, false, CallingProc);
    g_main = main.get();
    g_handled.clear();
    PostMessageW(caller, WM_APP, 0, 0);
    EXPECT_TRUE(CallBuiltin(*main, L"Sleep@i", {200})->handled);
    EXPECT_EQ(g_handled, std::vector<bool>{false});   // dispatched during the sleep
    PostMessageW(caller, WM_APP, 0, 0);
    PumpMessagesUntilIdle(500);
    EXPECT_EQ(g_handled, (std::vector<bool>{false, true}));
    g_main = nullptr;
}

// The id of a process of that name, waiting at most timeoutMs for it to show: a program
// started just now is not listed yet; 0 when none came.
int WaitForProcess(const wchar_t* name, DWORD timeoutMs = 10000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (const int id = FindProcess(XString(name))) return id;
        if (GetTickCount64() >= end) return 0;
        Sleep(20);
    }
}

// Ends a process found by id.
void EndProcess(int id) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(id));
    if (!process) return;
    TerminateProcess(process, 99);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

// Once a process of the awaited name shows, runs the action on this thread: a timer checks
// while a wait dispatches the thread's messages.
std::wstring g_awaited;
std::function<void()> g_whenShown;
void CALLBACK AwaitProcessTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!g_whenShown || !FindProcess(XString(g_awaited.c_str()))) return;
    KillTimer(nullptr, timer);
    const std::function<void()> action = std::move(g_whenShown);
    g_whenShown = nullptr;
    action();
}

// A stop that arrives once the program runs ends the wait with the caller's result and leaves
// the program running: the window closed, a quit request (posted again), or a change in the
// watched folder (which restarts the setup: the window closes).
TEST_F(WorkerBuiltinTest, StopDuringTheWaitLeavesTheProgramRunning) {
    enum Stop { Close, Quit, FolderChange };
    for (const Stop stop : {Quit, Close, FolderChange}) {
        SCOPED_TRACE(int(stop));
        if (!IsWindow(main->window)) {
            main.reset();
            LeaveSetupFolder();
            main = MakeFolderSetup(dir, DefaultSetupFolder());
            ASSERT_TRUE(main->Init());
            PumpMessagesUntilIdle(500);
        }
        const std::wstring name = L"execwait-running-" + std::to_wstring(int(stop)) + L".exe";
        const std::wstring tool = CopyProcTool(work, name.c_str());
        ASSERT_FALSE(tool.empty());
        g_awaited = name;
        HWND window = main->window;
        g_whenShown = [&] {
            if (stop == Close) PostMessageW(window, WM_CLOSE, 0, 0);
            if (stop == Quit) PostQuitMessage(7);
            if (stop == FolderChange) dir.WriteBytes(L"changed.txt", "x", 1);
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, AwaitProcessTimer);
        auto outcome = CallBuiltin(*main, L"ExecWait@ss", {tool, std::wstring(L"sleep 20000")});
        KillTimer(nullptr, timer);
        EXPECT_FALSE(g_whenShown) << "the program never showed";
        g_whenShown = nullptr;
        EXPECT_TRUE(outcome->handled);
        EXPECT_TRUE(outcome->IsUnset());   // the caller's prepared result
        EXPECT_EQ(IsWindow(main->window) != FALSE, stop == Quit);
        if (stop == Quit) {
            MSG message{};
            ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(message.wParam, 7u);
        }
        const int child = FindProcess(XString(name.c_str()));
        EXPECT_NE(child, 0);
        EndProcess(child);
    }
}

// A stop that is queued before the call (the window closed or a quit asked for while the call
// waited its turn) ends the wait at once: nothing is started, the result stays unset and a
// quit request is posted again.
TEST_F(WorkerBuiltinTest, StopQueuedBeforeTheCallStartsNothing) {
    struct Case {
        const wchar_t* name;
        bool quit;   // else the window is closed
    };
    const Case cases[] = {{L"Sleep@i", true}, {L"ExecWait@ss", true}, {L"ExecWait@ss", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)) + (c.quit ? " quit" : " close"));
        const std::wstring name = std::wstring(L"execwait-queued-") + (c.quit ? L"quit" : L"close") + L".exe";
        const std::wstring tool = CopyProcTool(work, name.c_str());
        ASSERT_FALSE(tool.empty());
        if (c.quit)
            PostQuitMessage(7);
        else
            PostMessageW(main->window, WM_CLOSE, 0, 0);
        const ULONGLONG began = GetTickCount64();
        const std::vector<BuiltinArg> args =
            c.name == std::wstring(L"Sleep@i") ? std::vector<BuiltinArg>{20000}
                                              : std::vector<BuiltinArg>{tool, std::wstring(L"sleep 20000")};
        auto outcome = CallBuiltin(*main, c.name, args);
        EXPECT_LT(GetTickCount64() - began, 5000u);
        EXPECT_TRUE(outcome->handled);
        EXPECT_TRUE(outcome->IsUnset());
        EXPECT_EQ(IsWindow(main->window) != FALSE, c.quit);
        if (c.quit) {
            MSG message{};
            ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(message.wParam, 7u);
        }
        EXPECT_EQ(WaitForProcess(name.c_str(), 1500), 0) << "the program was started";
    }
}

}  // namespace

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
std::string Slashed(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    return Narrow(path);
}

// The package's script calls the long and process built-ins from its start-up handler and
// records what they gave.
TEST(WorkerBuiltinScript, ResultsRecordedByTheScript) {
    CoInitialize(nullptr);   // as the program does before its window
    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    const SetupBuiltinFunction previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
    const std::string folder = Slashed(dir.Folder());
    const std::string tool = Slashed(ProcToolPath());
    const std::string ini = folder + "/results.ini";
    SetupFolder setup = DefaultSetupFolder();
    setup.files[L"vemtou.xs"] =
        "void R(string key, string value) { WritePrivateProfileString(\"results\", key, value, \"" + ini + "\"); }\n"
        "void OnInit() {\n"
        "  R(\"exec\", Int2HexStr(ExecWait(\"" + tool + "\", \"exit 3\")));\n"
        "  Sleep(0);\n"
        "  R(\"slept\", \"yes\");\n"
        "  R(\"close\", Int2HexStr(CloseApp(\"TovikNoSuchClass\")));\n"
        "  R(\"find\", Int2HexStr(FindProcess(\"tovik-no-such-program.exe\")));\n"
        "  R(\"link\", Int2HexStr(CreateShortcut(\"" + folder + "/Tool.lnk\", \"" + tool + "\", \"/tray\", \"\")));\n"
        "  R(\"linked\", Int2HexStr(IsFile(\"" + folder + "/Tool.lnk\")));\n"
        "}\n"
        "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";
    {
        std::unique_ptr<CMainWnd> main = MakeFolderSetup(dir, setup);
        ASSERT_TRUE(main->Init());
        PumpMessagesUntilIdle(500);
    }
    LeaveSetupFolder();
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"exec", L"0x00000003"}, {L"slept", L"yes"},        {L"close", L"0x00000001"},
        {L"find", L"0x00000000"}, {L"link", L"0x00000001"}, {L"linked", L"0x00000001"},
    };
    const std::wstring path = dir.Path(L"results.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        wchar_t value[256] = {};
        GetPrivateProfileStringW(L"results", c.key, L"<absent>", value, 256, path.c_str());
        EXPECT_STREQ(value, c.value);
    }
    SetSetupBuiltinFunction(previous);
    CoUninitialize();
}

}  // namespace
