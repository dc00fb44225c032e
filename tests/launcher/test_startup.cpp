// Start-up pieces that need no window: switches, DPI awareness, versions, names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/path.h"
#include "launcher/mainwnd.h"
#include "launcher/startup.h"
#include "launcher/system.h"
#include "tests/support/test_files.h"

// Each row pairs a command line with the flags it should yield. The rows expect matching to ignore
// case, and the first token to be skipped as the program path, even when it is "/tray" itself or a
// quoted path with a space. They expect /autostart to count only alongside /postinstall, a quoted
// switch to still count, and near misses such as /trayx, /tray2 or a bare "tray" to set nothing.
TEST(LauncherStartup, Switches) {
    struct Case {
        const wchar_t* line;
        bool postInstall, autostart, cleanup, tray;
    } cases[] = {
        {L"Tovikdock.exe", false, false, false, false},
        {L"Tovikdock.exe /tray", false, false, false, true},
        {L"Tovikdock.exe /TRAY", false, false, false, true},
        {L"\"C:\\x y\\Tovikdock.exe\" /PostInstall /AUTOSTART", true, true, false, false},
        {L"Tovikdock.exe /autostart", false, false, false, false},
        {L"Tovikdock.exe /autostart /postinstall /cleanup /tray", true, true, true, true},
        {L"Tovikdock.exe /trayx /tray2 tray", false, false, false, false},
        {L"/tray", false, false, false, false},
        {L"Tovikdock.exe \"/cleanup\"", false, false, true, false},
    };
    // Streaming the line makes a failure name the row that broke.
    for (const Case& c : cases) {
        const LauncherSwitches s = ParseSwitches(c.line);
        EXPECT_EQ(s.postInstall, c.postInstall) << c.line;
        EXPECT_EQ(s.autostart, c.autostart) << c.line;
        EXPECT_EQ(s.cleanup, c.cleanup) << c.line;
        EXPECT_EQ(s.tray, c.tray) << c.line;
    }
}

namespace {

// Shared by the three fakes and the DPI test: each fake appends its name, so the test can check
// which functions were tried and in what order.
std::vector<std::string> calls;
BOOL contextResult = FALSE;
// Results the fakes hand back, set per case before each call.
HRESULT perMonitorResult = E_ACCESSDENIED;
HRESULT systemResult = E_ACCESSDENIED;

BOOL WINAPI FakeContext(HANDLE) {
    calls.push_back("context");
    return contextResult;
}
// Awareness level 2 is logged as per-monitor and 1 as system, and only level 2 gets
// perMonitorResult; any other level gets systemResult.
HRESULT WINAPI FakeAwareness(int value) {
    calls.push_back(value == 2 ? "per-monitor" : value == 1 ? "system" : "other");
    return value == 2 ? perMonitorResult : systemResult;
}
// The legacy call always succeeds, so reaching it always ends the chain.
BOOL WINAPI FakeLegacy() {
    calls.push_back("legacy");
    return TRUE;
}

}  // namespace

// The rows expect this order: the context call first, which ends the chain with PerMonitorV2 when
// it succeeds; then per-monitor and then system awareness. The legacy call is used only when
// neither pointer is present. When every call fails, the result is None and legacy is not tried.
TEST(LauncherStartup, DpiAwarenessBranches) {
    struct Case {
        bool hasContext, hasAwareness;
        BOOL context;
        HRESULT perMonitor, system;
        LauncherDpiAwareness result;
        std::vector<std::string> calls;
    } cases[] = {
        {true, true, TRUE, S_OK, S_OK, LauncherDpiAwareness::PerMonitorV2, {"context"}},
        // What Wine answers: error 87 for the context, access denied for the others.
        {true, true, FALSE, E_ACCESSDENIED, E_ACCESSDENIED, LauncherDpiAwareness::None,
         {"context", "per-monitor", "system"}},
        {true, true, FALSE, S_OK, S_OK, LauncherDpiAwareness::PerMonitor, {"context", "per-monitor"}},
        {false, true, FALSE, E_ACCESSDENIED, S_OK, LauncherDpiAwareness::System, {"per-monitor", "system"}},
        {false, false, FALSE, S_OK, S_OK, LauncherDpiAwareness::Legacy, {"legacy"}},
    };
    for (const Case& c : cases) {
        XDpi dpi;
        // A null pointer stands for a function the system does not export.
        dpi.pSetProcessDpiAwarenessContext = c.hasContext ? FakeContext : nullptr;
        dpi.pSetProcessDpiAwareness = c.hasAwareness ? FakeAwareness : nullptr;
        contextResult = c.context;
        perMonitorResult = c.perMonitor;
        systemResult = c.system;
        // The log is global, so it is emptied before each case.
        calls.clear();
        EXPECT_EQ(SetLauncherDpiAwareness(dpi, FakeLegacy), c.result);
        EXPECT_EQ(calls, c.calls);
    }
}

// The rows expect true for 5.1 up to 6.3 and for 10.0 below build 22000. They expect false for
// 6.4, for 10.0 from build 22000, for 10.1, for 11.0 and for 4.0, so 21999 and 22000 sit on either
// side of the boundary.
TEST(LauncherStartup, WindowsVersionsBeforeWindows11) {
    struct Case {
        DWORD major, minor, build;
        bool before;
    } cases[] = {
        {5, 1, 2600, true},   {6, 0, 6000, true},    {6, 3, 9600, true},   {6, 4, 0, false},
        {10, 0, 19045, true}, {10, 0, 21999, true},  {10, 0, 22000, false}, {10, 0, 26100, false},
        {10, 1, 100, false},  {11, 0, 100, false},   {4, 0, 1381, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVersionBeforeWindows11(c.major, c.minor, c.build), c.before) << c.major << "." << c.minor << "." << c.build;
}

TEST(LauncherStartup, TitleVersionAndAppName) {
    EXPECT_EQ(ShortVersion(L"1.0.0.0"), L"1.0");
    EXPECT_EQ(ShortVersion(L"1.2.0.0"), L"1.2");
    EXPECT_EQ(ShortVersion(L"1.0.3.0"), L"1.0.3");
    EXPECT_EQ(ShortVersion(L"2.0"), L"2.0");
    EXPECT_EQ(GetAppName(), L"Tovikdock");
}

TEST(LauncherStartup, TheArchiveWinsOverTheFolder) {
    TestTempDir dir;
    // The folder ends in a backslash, so the expected paths are plain concatenations.
    const std::wstring folder = dir.Folder() + L"\\";
    EXPECT_EQ(GetSkinLocation(folder), folder + L"skin\\");
    CreateDirectoryW((folder + L"skin").c_str(), nullptr);
    EXPECT_EQ(GetSkinLocation(folder), folder + L"skin\\");
    // A skin.zip is preferred over the skin folder once it exists next to it.
    ASSERT_TRUE(dir.WriteBytes(L"skin.zip", "PK", 2));
    EXPECT_EQ(GetSkinLocation(folder), folder + L"skin.zip");
}

namespace {

// Holds a named mutex on a thread of its own; the thread ends with or without releasing it.
struct MutexHolder {
    // The thread creates the mutex already owned, reports through held, then waits for stop. When
    // release is false it closes its handle and exits still owning the mutex, which leaves the
    // mutex abandoned.
    static DWORD WINAPI Run(void* data) {
        auto* self = static_cast<MutexHolder*>(data);
        HANDLE mutex = CreateMutexW(nullptr, TRUE, self->name.c_str());
        SetEvent(self->held);
        WaitForSingleObject(self->stop, INFINITE);
        if (self->release) ReleaseMutex(mutex);
        CloseHandle(mutex);
        return 0;
    }
    std::wstring name;
    bool release = true;
    // Both events are manual-reset and start unsignalled.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    // Start does not return until the thread owns the mutex, so the next call sees it held.
    void Start() {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(held, INFINITE);
    }
    // Joining the thread matters: the mutex becomes abandoned only when its owning thread ends.
    void End() {
        SetEvent(stop);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // End must run before this, because Run waits on stop.
    ~MutexHolder() {
        CloseHandle(held);
        CloseHandle(stop);
    }
};

}  // namespace

TEST(LauncherStartup, SingleInstanceMutex) {
    // The launcher's own name can be made (its namespace exists).
    HANDLE mutex = nullptr;
    // No window has this class, so a running owner cannot be found; the only path to Owner is
    // taking the mutex.
    ASSERT_EQ(AcquireSingleInstance(LAUNCHER_MUTEX_NAME, L"NoSuchClassOfTovikdock", 1000, mutex), InstanceResult::Owner);
    ReleaseMutex(mutex);
    CloseHandle(mutex);

    // The process id keeps concurrent test runs from sharing one mutex.
    const std::wstring name = L"Local\\TovikdockTestMutex" + std::to_wstring(GetCurrentProcessId());
    {
        // Held by another thread, no window answers: the wait gives up at its deadline.
        MutexHolder holder;
        holder.name = name;
        holder.Start();
        const ULONGLONG start = GetTickCount64();
        // With a 400 ms deadline, the call must fail, wait at least that long, and leave the out
        // handle null.
        EXPECT_EQ(AcquireSingleInstance(name.c_str(), L"NoSuchClassOfTovikdock", 400, mutex), InstanceResult::Failed);
        EXPECT_GE(GetTickCount64() - start, 400u);
        EXPECT_EQ(mutex, nullptr);
        holder.End();
    }
    {
        // A holder that ended without releasing: the next start owns it (abandoned).
        MutexHolder holder;
        holder.name = name;
        // The thread ends while it still owns the mutex.
        holder.release = false;
        holder.Start();
        // This extra handle keeps the named object alive after the holder closes its own. Without
        // it the object would vanish, and the next call would create a fresh mutex instead of
        // meeting an abandoned one.
        HANDLE keep = CreateMutexW(nullptr, FALSE, name.c_str());   // keeps the object alive
        holder.End();
        // An abandoned mutex is expected to be taken as ownership.
        EXPECT_EQ(AcquireSingleInstance(name.c_str(), L"NoSuchClassOfTovikdock", 1000, mutex), InstanceResult::Owner);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        CloseHandle(keep);
    }
}
