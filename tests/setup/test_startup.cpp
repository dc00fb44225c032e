// Start-up: the elevation decision (every branch through replaceable answers, and the real
// resource lookup), and the relaunch from a temporary copy (names, comparison, start).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "setup/tempcopy.h"
#include "setup/winmain.h"
#include "tests/setup/boxes.h"
#include "tests/support/test_files.h"

namespace {

// The fake answers read these globals, so each test sets them before calling. From the case table:
// -1 means the token cannot be asked, 0 unelevated, 1 elevated.
int g_elevation = 0;
bool g_marker = false;
bool g_runResult = false;
// Each elevated run that was asked for is recorded as path|parameters.
std::vector<std::wstring> g_runs;

// runElevated always reports ERROR_CANCELLED, the code of a cancelled request, and succeeds or
// fails as g_runResult says, so one fake serves both the accepted and the refused restart.
SetupElevation FakeElevation() {
    SetupElevation e;
    e.hasMarker = [](HINSTANCE) { return g_marker; };
    e.queryElevation = [] { return g_elevation; };
    e.runElevated = [](const wchar_t* path, const wchar_t* parameters, DWORD& error) {
        g_runs.push_back(std::wstring(path) + L"|" + parameters);
        error = ERROR_CANCELLED;
        return g_runResult;
    };
    return e;
}

TEST(SetupElevation, EveryBranchOfTheDecision) {
    struct Case {
        const char* label;
        bool marker;
        int elevation;
        bool asks;
    };
    // Of the four cases, only the unelevated run without a marker asks. The marker resource, an
    // unanswerable token or an elevated token each skip the request.
    const Case cases[] = {
        {"marker resource, unelevated", true, 0, false},
        {"token cannot be asked", false, -1, false},
        {"already elevated", false, 1, false},
        {"unelevated", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_marker = c.marker;
        g_elevation = c.elevation;
        // A null instance is enough here, since the fake hasMarker ignores its argument.
        EXPECT_EQ(NeedsElevation(FakeElevation(), nullptr), c.asks);
    }
}

TEST(SetupElevation, TheMarkerIsFoundInTheModule) {
    const SetupElevation system = SystemElevation();
    // The test executable itself carries the marker resource, while kernel32 does not, so the real
    // lookup is checked both ways.
    EXPECT_TRUE(system.hasMarker(GetModuleHandleW(nullptr)));
    EXPECT_FALSE(system.hasMarker(GetModuleHandleW(L"kernel32.dll")));
    // What this system answers about the token (a real Windows user is not elevated by
    // default; Wine answers too): never an error here.
    EXPECT_NE(system.queryElevation(), -1);
}

TEST(SetupElevation, AnElevatedRestartEndsTheRunWithZero) {
    g_marker = false;
    g_elevation = 0;
    g_runResult = true;
    g_runs.clear();
    // An accepted restart ends this run with 0 after exactly one request.
    EXPECT_EQ(SetupMain(GetModuleHandleW(nullptr), L"/S extra", FakeElevation()), 0);
    ASSERT_EQ(g_runs.size(), 1u);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The restart is asked for with this module's own path and the command line passed on
    // unchanged.
    EXPECT_EQ(g_runs[0], std::wstring(path) + L"|/S extra");
}

TEST(SetupElevation, ARefusedRestartRunsAsIs) {
    g_marker = false;
    g_elevation = 0;
    g_runResult = false;
    g_runs.clear();
    BoxRecorder boxes;
    // The test program carries no package: the run goes on unelevated and fails its check.
    EXPECT_EQ(SetupMain(GetModuleHandleW(nullptr), L"", FakeElevation()), 1);
    EXPECT_EQ(g_runs.size(), 1u);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    // find returning 0 means the box text begins with this message, whatever follows it.
    EXPECT_EQ(boxes.Shown()[0].text.find(L"Installer intergrity check has failed."), 0u);
}

TEST(SetupTempCopy, TheMarkerInAnyCase) {
    struct Case {
        const wchar_t* path;
        bool copy;
    };
    // The suffix is matched without regard to case, with or without a number before it. A path
    // that only ends in .ex does not match.
    const Case cases[] = {
        {L"C:\\Users\\A\\AppData\\Local\\Temp\\Tovikdock~vemto~temp~.exe", true},
        {L"C:\\USERS\\A\\TEMP\\TOVIKDOCK12~VEMTO~TEMP~.EXE", true},
        {L"C:\\Program Files\\Tovikdock\\Uninstall.exe", false},
        {L"C:\\x\\~vemto~temp~.ex", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRunningFromTempCopy(c.path), c.copy) << c.path;
    // Index 0 gives the bare name, and any other index is written between the base name and the
    // suffix, as in Tovikdock1 and Tovikdock9999.
    EXPECT_STREQ(TempCopyName(L"Tovikdock", 0), L"Tovikdock~vemto~temp~.exe");
    EXPECT_STREQ(TempCopyName(L"Tovikdock", 1), L"Tovikdock1~vemto~temp~.exe");
    EXPECT_STREQ(TempCopyName(L"Tovikdock", 9999), L"Tovikdock9999~vemto~temp~.exe");
}

HANDLE OpenRead(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(SetupTempCopy, CompareFileWithModule) {
    TestTempDir dir;
    // b.exe is an exact copy including the x at 9000, short.exe is the first 8192 bytes, and
    // changed.exe differs at byte 4096.
    std::string a(10000, 'a');
    a[9000] = 'x';
    std::string b = a, shorter = a.substr(0, 8192), changed = a;
    changed[4096] = 'y';
    dir.WriteBytes(L"a.exe", a.data(), a.size());
    dir.WriteBytes(L"b.exe", b.data(), b.size());
    dir.WriteBytes(L"short.exe", shorter.data(), shorter.size());
    dir.WriteBytes(L"changed.exe", changed.data(), changed.size());
    struct Case {
        const wchar_t* copy;
        bool equal;
    };
    for (const Case& c : {Case{L"b.exe", true}, Case{L"short.exe", false}, Case{L"changed.exe", false}}) {
        HANDLE handle = OpenRead(dir.Path(c.copy));
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(CompareFileWithModule(dir.Path(L"a.exe").c_str(), handle), c.equal) << c.copy;
        CloseHandle(handle);
    }
    HANDLE handle = OpenRead(dir.Path(L"b.exe"));
    // A module path that does not exist gives false, not a match.
    EXPECT_FALSE(CompareFileWithModule(dir.Path(L"missing.exe").c_str(), handle));
    CloseHandle(handle);
}

std::vector<std::wstring> g_started;
// The verb, file and parameters are recorded, and g_runResult decides whether the start is
// reported as done.
BOOL RecordStart(SHELLEXECUTEINFOW* info) {
    g_started.push_back(std::wstring(info->lpVerb) + L"|" + info->lpFile + L"|" + info->lpParameters);
    return g_runResult;
}

TEST(SetupTempCopy, RelaunchTakesTheNextFreeNameAndTheSameArguments) {
    TestTempDir dir, temp;
    const std::string program(20000, 'p');
    dir.WriteBytes(L"Uninstall.exe", program.data(), program.size());
    // The first name is held by a running copy: it cannot be overwritten.
    temp.WriteBytes(L"Tovikdock~vemto~temp~.exe", "old", 3);
    HANDLE running = OpenRead(temp.Path(L"Tovikdock~vemto~temp~.exe"));
    ASSERT_NE(running, INVALID_HANDLE_VALUE);

    g_started.clear();
    g_runResult = true;
    // The previous start function is kept so that it can be put back after both relaunches.
    const SetupShellExecuteFunction previous = SetSetupShellExecuteFunction(RecordStart);
    const RelaunchResult result = RelaunchFromTemp(dir.Path(L"Uninstall.exe").c_str(),
                                                   (temp.Folder() + L"\\").c_str(), L"Tovikdock",
                                                   L"/S \"/D:C:\\X\\\"");
    // The second relaunch is refused by the recorder and must come back as NotStarted, yet it is
    // still recorded.
    g_runResult = false;
    const RelaunchResult refused = RelaunchFromTemp(dir.Path(L"Uninstall.exe").c_str(),
                                                    (temp.Folder() + L"\\").c_str(), L"Tovikdock", L"");
    SetSetupShellExecuteFunction(previous);
    // The handle is closed only after both relaunches, so the first name stays held for each of
    // them.
    CloseHandle(running);

    EXPECT_EQ(result, RelaunchResult::Started);
    EXPECT_EQ(refused, RelaunchResult::NotStarted);
    ASSERT_EQ(g_started.size(), 2u);
    const std::wstring& started = g_started[0];
    EXPECT_EQ(started.substr(0, 5), L"open|");
    // The arguments, quotes and trailing backslash included, reach the start verbatim.
    EXPECT_NE(started.find(L"Tovikdock1~vemto~temp~.exe|/S \"/D:C:\\X\\\""), std::wstring::npos) << started;
    // The copy holds exactly the program's bytes, not the old content of the held name.
    EXPECT_EQ(ReadFileBytes(temp.Path(L"Tovikdock1~vemto~temp~.exe")), program);
}

}  // namespace

namespace {

TEST(SetupTempCopy, ACopyThatDoesNotVerifyShowsItsBoxAndStartsNothing) {
    TestTempDir dir, temp;
    dir.WriteBytes(L"Uninstall.exe", "program", 7);
    BoxRecorder boxes;
    g_started.clear();
    const SetupShellExecuteFunction previous = SetSetupShellExecuteFunction(RecordStart);
    const RelaunchResult result =
        RelaunchFromTemp(dir.Path(L"Uninstall.exe").c_str(), (temp.Folder() + L"\\").c_str(),
                         L"Tovikdock", L"", [](const XString&, HANDLE) { return false; });
    SetSetupShellExecuteFunction(previous);
    EXPECT_EQ(result, RelaunchResult::Mismatch);
    EXPECT_TRUE(g_started.empty());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              L"The temporary executable does not match the original file or could not be verified.\n\n"
              L"Setup will now exit.");
    EXPECT_EQ(boxes.Shown()[0].caption, L"Tovikware Setup");
    // The style is exactly MB_ICONERROR, so the box has the plain OK button (MB_OK is 0) and no
    // other flags.
    EXPECT_EQ(boxes.Shown()[0].style, UINT(MB_ICONERROR));
}

}  // namespace
