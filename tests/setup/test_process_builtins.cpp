// The process, shell and shortcut built-ins through the window's call, against proctool
// children: closing a window class with and without the prompt, waiting for it, finding a
// process by name, shortcuts read back through IShellLinkW, the shell starts and their trace
// lines, the start with the shell's rights and its temporary-shortcut fallback, and pinning.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "setup/hooks.h"
#include "setup/process.h"
#include "setup/setupbox.h"
#include "tests/setup/builtin_call.h"
#include "tests/setup/process_util.h"

namespace {

// The window class the proctool child registers. SetUp asserts that no such window exists before
// each test.
constexpr wchar_t kLauncherClass[] = L"TovikdockClass";

// The pauses the setup code asks for through its hook are recorded here, so tests can count them
// and check their lengths.
std::vector<DWORD> g_pauses;
void RecordPause(DWORD milliseconds) { g_pauses.push_back(milliseconds); }

struct Prompt {
    std::wstring text, caption;
    UINT style;
};
std::vector<Prompt> g_prompts;
std::vector<int> g_answers;   // given in order; IDCANCEL when none is left
// Records every prompt and gives the queued answers in order, falling back to IDCANCEL when the
// queue is empty.
int AnswerPrompt(HWND, const wchar_t* text, const wchar_t* caption, UINT style) {
    g_prompts.push_back({text, caption, style});
    if (g_answers.empty()) return IDCANCEL;
    const int answer = g_answers.front();
    g_answers.erase(g_answers.begin());
    return answer;
}

class ProcessBuiltinTest : public ::testing::Test {
protected:
    // COM is started for the shell-link objects. Every hook replaced here is remembered and put
    // back in TearDown. The title set on main becomes the prompt caption.
    void SetUp() override {
        CoInitialize(nullptr);
        previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
        previousPause = SetSetupPauseFunction(RecordPause);
        previousBox = SetSetupMessageBoxFunction(AnswerPrompt);
        g_pauses.clear();
        g_prompts.clear();
        g_answers.clear();
        main.config.title = L"Tovikdock Uninstall";
        ASSERT_EQ(FindWindowW(kLauncherClass, nullptr), nullptr);
    }
    void TearDown() override {
        SetSetupBuiltinFunction(previous);
        SetSetupPauseFunction(previousPause);
        SetSetupMessageBoxFunction(previousBox);
        CoUninitialize();
    }
    // The part of the name after @ lists the argument kinds in order, s for text and i for a
    // number. Every call must be handled, and its integer result is returned.
    int Call(const wchar_t* name, const std::vector<BuiltinArg>& args) {
        auto outcome = CallBuiltin(main, name, args);
        EXPECT_TRUE(outcome->handled) << std::string(name, name + wcslen(name));
        return outcome->Int();
    }
    // A proctool window of the launcher's class; the arguments after the class.
    std::unique_ptr<ChildProcess> LauncherWindow(const std::wstring& behaviour = L"") {
        // Waits until the child's window of the class exists, so the built-in finds it at once.
        auto child = std::make_unique<ChildProcess>(ProcToolPath(), L"window " + std::wstring(kLauncherClass) + L" " + behaviour);
        EXPECT_TRUE(child->Started());
        EXPECT_TRUE(WaitForClassWindow(kLauncherClass, true));
        return child;
    }

    SetupBuiltinFunction previous = nullptr;
    SetupPauseFunction previousPause = nullptr;
    SetupMessageBoxFunction previousBox = nullptr;
    CMainWnd main{L""};
    TestTempDir dir;
};

// With no window of the class, CloseApp returns 1 without pausing or prompting, with or without
// prompt text.
TEST_F(ProcessBuiltinTest, CloseAppWithoutWindowReturnsAtOnce) {
    EXPECT_EQ(Call(L"CloseApp@s", {std::wstring(kLauncherClass)}), 1);
    EXPECT_EQ(Call(L"CloseApp@ss", {std::wstring(kLauncherClass), std::wstring(L"Close it")}), 1);
    EXPECT_TRUE(g_pauses.empty());
    EXPECT_TRUE(g_prompts.empty());
}

// One close request followed by one pause is enough, and the child exits with 0.
TEST_F(ProcessBuiltinTest, CloseAppClosesAWindowThatAgrees) {
    auto child = LauncherWindow();
    EXPECT_EQ(Call(L"CloseApp@s", {std::wstring(kLauncherClass)}), 1);
    EXPECT_EQ(g_pauses, std::vector<DWORD>{SETUP_CLOSE_PAUSE_MS});
    EXPECT_EQ(child->Wait(), 0u);
}

// Without prompt text there is no second attempt: one pause, result 0, and the window stays.
TEST_F(ProcessBuiltinTest, CloseAppGivesUpOnAWindowThatStays) {
    auto child = LauncherWindow(L"refuse -1");
    EXPECT_EQ(Call(L"CloseApp@s", {std::wstring(kLauncherClass)}), 0);
    EXPECT_EQ(g_pauses, std::vector<DWORD>{SETUP_CLOSE_PAUSE_MS});
    EXPECT_TRUE(child->Running());
    EXPECT_NE(FindWindowW(kLauncherClass, nullptr), nullptr);
}

// The first close is refused; OK on the prompt brings a second attempt, which succeeds. The result
// is two pauses, one MB_OKCANCEL prompt with the dialog's title, and the child exiting.
TEST_F(ProcessBuiltinTest, CloseAppAsksAndTriesAgainOnOk) {
    auto child = LauncherWindow(L"refuse 1");
    g_answers = {IDOK};
    EXPECT_EQ(Call(L"CloseApp@ss", {std::wstring(kLauncherClass), std::wstring(L"Please close Tovikdock.")}), 1);
    ASSERT_EQ(g_prompts.size(), 1u);
    EXPECT_EQ(g_prompts[0].text, L"Please close Tovikdock.");
    EXPECT_EQ(g_prompts[0].caption, L"Tovikdock Uninstall");
    EXPECT_EQ(g_prompts[0].style, UINT(MB_OKCANCEL));
    EXPECT_EQ(g_pauses.size(), 2u);
    EXPECT_EQ(child->Wait(), 0u);
}

// OK brings one more attempt; Cancel on the second prompt ends with 0 after two pauses.
TEST_F(ProcessBuiltinTest, CloseAppCancelledGivesZero) {
    auto child = LauncherWindow(L"refuse -1");
    g_answers = {IDOK, IDCANCEL};
    EXPECT_EQ(Call(L"CloseApp@ss", {std::wstring(kLauncherClass), std::wstring(L"Close it")}), 0);
    EXPECT_EQ(g_prompts.size(), 2u);
    EXPECT_EQ(g_pauses.size(), 2u);
    EXPECT_TRUE(child->Running());
}

// A new window of the class appears after the first one closes; it is closed in a second round
// that needs no prompt, so there are two pauses.
TEST_F(ProcessBuiltinTest, CloseAppAsksANewWindowOfTheClassWithoutPrompt) {
    auto child = LauncherWindow(L"replace");
    EXPECT_EQ(Call(L"CloseApp@ss", {std::wstring(kLauncherClass), std::wstring(L"Close it")}), 1);
    EXPECT_TRUE(g_prompts.empty());
    EXPECT_EQ(g_pauses.size(), 2u);
    EXPECT_EQ(child->Wait(), 0u);
}

// Steps of SETUP_WAIT_APP_STEP_MS are taken while the window exists, their count rounded up to
// cover the time: 300 takes 3 steps and 301 takes 4. Zero or negative times take none, and without
// the window no step is taken at all.
TEST_F(ProcessBuiltinTest, WaitAppExitStepsWhileTheWindowStays) {
    struct Case {
        int milliseconds;
        size_t steps;
    };
    const Case withoutWindow[] = {{250, 0}, {0, 0}};
    for (const Case& c : withoutWindow) {
        g_pauses.clear();
        EXPECT_TRUE(CallBuiltin(main, L"WaitAppExit@si", {std::wstring(kLauncherClass), c.milliseconds})->handled);
        EXPECT_EQ(g_pauses.size(), c.steps);
    }
    auto child = LauncherWindow(L"refuse -1");
    const Case withWindow[] = {{250, 3}, {300, 3}, {301, 4}, {1, 1}, {0, 0}, {-5, 0}};
    for (const Case& c : withWindow) {
        SCOPED_TRACE(c.milliseconds);
        g_pauses.clear();
        EXPECT_TRUE(CallBuiltin(main, L"WaitAppExit@si", {std::wstring(kLauncherClass), c.milliseconds})->handled);
        EXPECT_EQ(g_pauses, std::vector<DWORD>(c.steps, SETUP_WAIT_APP_STEP_MS));
    }
}

TEST_F(ProcessBuiltinTest, FindProcessByExecutableNameInAnyCase) {
    // The tool is copied under a name of its own, so no other process can match.
    const std::wstring copy = CopyProcTool(dir, L"ProcFind.exe");
    ASSERT_FALSE(copy.empty());
    // The result is the process id, or 0. Matching is on the full executable name in any case; a
    // name without .exe, a full path or empty text gives 0.
    EXPECT_EQ(Call(L"FindProcess@s", {std::wstring(L"PROCFIND.EXE")}), 0);
    ChildProcess child(copy, L"sleep 20000");
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(Call(L"FindProcess@s", {std::wstring(L"PROCFIND.EXE")}), int(child.Id()));
    EXPECT_EQ(Call(L"FindProcess@s", {std::wstring(L"procfind.exe")}), int(child.Id()));
    EXPECT_EQ(Call(L"FindProcess@s", {std::wstring(L"procfind")}), 0);
    EXPECT_EQ(Call(L"FindProcess@s", {copy}), 0);   // a folder part never matches
    EXPECT_EQ(Call(L"FindProcess@s", {std::wstring()}), 0);
}

struct LinkContents {
    std::wstring path, arguments, description, folder, icon;
    int show = 0, iconIndex = -1;
};
// Loads a .lnk through IShellLinkW and IPersistFile. SLGP_RAWPATH returns the stored target
// unexpanded. Each buffer is emptied before its getter, so a getter that fails leaves empty text.
bool ReadLink(const std::wstring& file, LinkContents& contents) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    bool ok = SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
              SUCCEEDED(persist->Load(file.c_str(), STGM_READ));
    if (ok) {
        wchar_t text[1024];
        text[0] = 0;
        link->GetPath(text, 1024, nullptr, SLGP_RAWPATH);
        contents.path = text;
        text[0] = 0;
        link->GetArguments(text, 1024);
        contents.arguments = text;
        text[0] = 0;
        link->GetDescription(text, 1024);
        contents.description = text;
        text[0] = 0;
        link->GetWorkingDirectory(text, 1024);
        contents.folder = text;
        text[0] = 0;
        link->GetIconLocation(text, 1024, &contents.iconIndex);
        contents.icon = text;
        link->GetShowCmd(&contents.show);
    }
    if (persist) persist->Release();
    link->Release();
    return ok;
}

TEST_F(ProcessBuiltinTest, CreateShortcutIsReadBack) {
    const std::wstring target = CopyProcTool(dir, L"tool.exe");
    ASSERT_FALSE(target.empty());
    std::wstring slashed = target;
    for (wchar_t& c : slashed)
        if (c == L'\\') c = L'/';
    // The target is given with forward slashes but reads back with backslashes. The working folder
    // is the target's folder with a trailing backslash, and the icon is the target at index 0.
    EXPECT_EQ(Call(L"CreateShortcut@ssss", {dir.Folder() + L"/Tool.lnk", slashed, std::wstring(L"/cleanup"),
                                            std::wstring(L"Tovikdock launcher")}),
              1);
    LinkContents link;
    ASSERT_TRUE(ReadLink(dir.Path(L"Tool.lnk"), link));
    EXPECT_EQ(link.path, target);
    EXPECT_EQ(link.arguments, L"/cleanup");
    EXPECT_EQ(link.description, L"Tovikdock launcher");
    EXPECT_EQ(link.folder, dir.Folder() + L"\\");
    EXPECT_EQ(link.icon, target);
    EXPECT_EQ(link.iconIndex, 0);
    // The link format keeps only normal, minimised and maximised: SW_SHOW reads back as normal.
    EXPECT_EQ(link.show, SW_SHOWNORMAL);

    // Empty arguments and description are not set.
    EXPECT_EQ(Call(L"CreateShortcut@ssss", {dir.Path(L"Bare.lnk"), target, std::wstring(), std::wstring()}), 1);
    ASSERT_TRUE(ReadLink(dir.Path(L"Bare.lnk"), link));
    EXPECT_EQ(link.arguments, L"");
    EXPECT_EQ(link.description, L"");

    // When the link's folder is missing, the result is 0 and the folder is not created.
    EXPECT_EQ(Call(L"CreateShortcut@ssss",
                   {dir.Path(L"missing\\Tool.lnk"), target, std::wstring(), std::wstring()}),
              0);
    EXPECT_EQ(GetFileAttributesW(dir.Path(L"missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ProcessBuiltinTest, ShellExecuteOpensAProgramWithParameters) {
    TraceLines trace;
    const std::wstring record = dir.Path(L"record.txt");
    // The child writes its command line as UTF-16 into record, so the bytes are read back two per
    // character.
    EXPECT_TRUE(CallBuiltin(main, L"ShellExecute@ss", {ProcToolPath(), L"record \"" + record + L"\" x y"})->handled);
    // The program starts without being waited for, so the file is polled for up to ten seconds.
    const ULONGLONG end = GetTickCount64() + 10000;
    while (ReadFileBytes(record).empty() && GetTickCount64() < end) Sleep(20);
    const std::string bytes = ReadFileBytes(record);
    const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(line.find(L" x y"), std::wstring::npos) << bytes;
    // A successful start writes no trace line; each of the two failed starts below writes one.
    EXPECT_TRUE(trace.Starting(L"@@rShellExecute").empty());

    const std::wstring missing = dir.Path(L"missing.exe");
    EXPECT_TRUE(CallBuiltin(main, L"ShellExecute@s", {missing})->handled);
    EXPECT_TRUE(CallBuiltin(main, L"ShellExecute@ss", {missing, std::wstring(L"a")})->handled);
    EXPECT_EQ(trace.Starting(L"@@rShellExecute").size(), 2u);
    EXPECT_TRUE(trace.Has(L"@@rShellExecute('" + missing + L"')failed"));
}

// The shell starts of the fallback, recorded with the link's target as it was at the time.
struct ShellStart {
    std::wstring file, parameters;
    LinkContents link;
    bool linkRead = false;
};
std::vector<ShellStart> g_starts;
INT_PTR g_shellAnswer = 42;
// Stands in for the shell start. The link is read at once because the built-in deletes it
// afterwards. hInstApp above 32 counts as success, as with ShellExecute.
BOOL RecordShellStart(SHELLEXECUTEINFOW* info) {
    ShellStart start{info->lpFile, info->lpParameters ? info->lpParameters : L""};
    start.linkRead = ReadLink(start.parameters, start.link);
    EXPECT_STREQ(info->lpVerb, L"open");
    EXPECT_EQ(info->nShow, SW_SHOW);
    EXPECT_EQ(info->lpDirectory, nullptr);
    g_starts.push_back(start);
    info->hInstApp = reinterpret_cast<HINSTANCE>(g_shellAnswer);
    return g_shellAnswer > 32;
}
// E_NOINTERFACE is 0x80004002, the hr expected in the fallback's trace line.
HRESULT ExplorerRefuses(const XString&, const XString&, const XString&) { return E_NOINTERFACE; }
std::vector<std::wstring> g_explorerCalls;
HRESULT ExplorerStarts(const XString& program, const XString& arguments, const XString& folder) {
    g_explorerCalls.push_back(program.ToStd() + L"|" + arguments.ToStd() + L"|" + folder.ToStd());
    return S_OK;
}

TEST_F(ProcessBuiltinTest, RunNonElevatedThroughTheShellProcess) {
    const ShellExecInExplorerFunction saved = SetShellExecInExplorerFunction(ExplorerStarts);
    g_explorerCalls.clear();
    EXPECT_EQ(Call(L"RunNonElevated@ss", {std::wstring(L"C:\\Apps\\Tovikdock\\Tovikdock.exe"), std::wstring(L"/tray")}), 1);
    SetShellExecInExplorerFunction(saved);
    // The working folder passed on is the program's own folder, with a trailing backslash.
    EXPECT_EQ(g_explorerCalls, std::vector<std::wstring>{L"C:\\Apps\\Tovikdock\\Tovikdock.exe|/tray|C:\\Apps\\Tovikdock\\"});
}

TEST_F(ProcessBuiltinTest, RunNonElevatedFallsBackToATemporaryShortcut) {
    TraceLines trace;
    const ShellExecInExplorerFunction saved = SetShellExecInExplorerFunction(ExplorerRefuses);
    const SetupShellExecuteFunction savedShell = SetSetupShellExecuteFunction(RecordShellStart);
    const std::wstring program = CopyProcTool(dir, L"tool.exe");
    main.config.instPath = dir.Folder().c_str();
    // 42 checks the success path and 2 the failure path. Either way explorer.exe from the Windows
    // folder opens ~temp.lnk in the install folder, one pause follows, and the link is deleted.
    for (INT_PTR answer : {INT_PTR(42), INT_PTR(2)}) {
        SCOPED_TRACE(answer);
        g_starts.clear();
        g_pauses.clear();
        trace.lines.clear();
        g_shellAnswer = answer;
        EXPECT_EQ(Call(L"RunNonElevated@ss", {program, std::wstring(L"/tray")}), answer > 32 ? 1 : 0);
        ASSERT_EQ(g_starts.size(), 1u);
        wchar_t windows[MAX_PATH];
        GetWindowsDirectoryW(windows, MAX_PATH);
        EXPECT_EQ(g_starts[0].file, std::wstring(windows) + L"\\explorer.exe");
        EXPECT_EQ(g_starts[0].parameters, dir.Path(L"~temp.lnk"));
        ASSERT_TRUE(g_starts[0].linkRead);
        EXPECT_EQ(g_starts[0].link.path, program);
        EXPECT_EQ(g_starts[0].link.arguments, L"/tray");
        EXPECT_EQ(g_pauses, std::vector<DWORD>{SETUP_SHORTCUT_START_PAUSE_MS});
        EXPECT_EQ(GetFileAttributesW(dir.Path(L"~temp.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(trace.Has(L"@@rerr at ShellExecInExplorerProcess() - hr:0x80004002)"));
        EXPECT_TRUE(trace.Has(L"RunNonElevated-'" + program + L"','/tray'"));
        EXPECT_EQ(trace.Has(L"@@rRunNonElevated('" + program + L"', '/tray')failed"), answer <= 32);
    }
    // Without an install folder the shortcut is made in the temporary folder.
    g_starts.clear();
    g_shellAnswer = 42;
    main.config.instPath = L"";
    EXPECT_EQ(Call(L"RunNonElevated@ss", {program, std::wstring()}), 1);
    ASSERT_EQ(g_starts.size(), 1u);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The temporary path already ends in a backslash, so the name is appended directly.
    EXPECT_EQ(g_starts[0].parameters, std::wstring(temp) + L"~temp.lnk");
    EXPECT_TRUE(g_starts[0].linkRead);
    EXPECT_EQ(GetFileAttributesW(g_starts[0].parameters.c_str()), INVALID_FILE_ATTRIBUTES);
    // A folder that does not exist takes no shortcut: nothing is started.
    g_starts.clear();
    main.config.instPath = dir.Path(L"missing").c_str();
    EXPECT_EQ(Call(L"RunNonElevated@ss", {program, std::wstring()}), 0);
    EXPECT_TRUE(g_starts.empty());
    SetSetupShellExecuteFunction(savedShell);
    SetShellExecInExplorerFunction(saved);
}

// The desktop's shell process starts the program (Wine's shell windows have a desktop view
// with the shell's dispatch object behind it).
TEST_F(ProcessBuiltinTest, DesktopShellProcessStartsTheProgram) {
    const std::wstring record = dir.Path(L"shellview.txt");
    // The built-in is bypassed: the program is started through the desktop shell directly, with an
    // empty working folder, and the child's record file shows that it ran.
    const HRESULT hr = ShellExecInExplorerProcess(XString(ProcToolPath().c_str()),
                                                  XString((L"record \"" + record + L"\" via-shell").c_str()), XString());
    EXPECT_EQ(hr, S_OK);
    const ULONGLONG end = GetTickCount64() + 10000;
    while (ReadFileBytes(record).empty() && GetTickCount64() < end) Sleep(20);
    const std::string bytes = ReadFileBytes(record);
    const std::wstring line(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_NE(line.find(L" via-shell"), std::wstring::npos);
}

// Wine gap: the taskbar's pinned list does not exist under Wine, so pinning fails with its
// trace line.
TEST_F(ProcessBuiltinTest, PinToTaskbarFailureIsTraced) {
    TraceLines trace;
    const std::wstring program = CopyProcTool(dir, L"tool.exe");
    EXPECT_TRUE(CallBuiltin(main, L"PinToTaskbar@s", {program})->handled);
    // An existing program and a missing one both produce the same failure line.
    EXPECT_TRUE(trace.Has(L"PinCurrentAppToTaskbarImpl(" + program + L")\xC2E4\xD328"));
    const std::wstring missing = dir.Path(L"missing.exe");
    EXPECT_TRUE(CallBuiltin(main, L"PinToTaskbar@s", {missing})->handled);
    EXPECT_TRUE(trace.Has(L"PinCurrentAppToTaskbarImpl(" + missing + L")\xC2E4\xD328"));
}

}  // namespace
