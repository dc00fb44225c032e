// The launcher's start-up: the install-time switches, the single-instance wait, the process
// preparation, the main window, the message loop and the ordered shutdown.
#pragma once
#include <windows.h>

#include <cstdint>

class CMainWnd;

// The single-instance mutex, local to the logon session: the system's "Local\" namespace (a
// name under any other namespace prefix cannot be created, and no launcher would start).
constexpr const wchar_t* LAUNCHER_MUTEX_NAME = L"Local\\Yllammxyv.Cscotmptz.597r9v66";
// How long a second start waits for the first one, and its steps.
constexpr uint64_t LAUNCHER_INSTANCE_WAIT_MS = 5000;
constexpr DWORD LAUNCHER_MUTEX_POLL_MS = 50;
constexpr UINT LAUNCHER_SHOW_TIMEOUT_MS = 1000;
// The common-control classes the launcher uses (list view to link).
constexpr DWORD LAUNCHER_COMMON_CONTROLS = 0x80FF;

struct LauncherSwitches {
    bool postInstall = false;
    bool autostart = false;   // looked for only with postInstall
    bool cleanup = false;
    bool tray = false;
};
// The switches of a command line: each a whole argument after the program name, letter case
// ignored, in any position. A line that cannot be split gives none.
LauncherSwitches ParseSwitches(const wchar_t* commandLine);

enum class InstanceResult {
    Owner,        // this process owns the mutex: start-up goes on
    ShownOther,   // the running instance took WM_LAUNCHER_SHOW: exit 0
    Failed,       // no mutex, a failed wait, or no answer within the wait: exit 1
};
// Creates the mutex name and waits for it up to waitMs, asking a running window of className
// to show itself between the waits. mutex is the handle the owner keeps.
InstanceResult AcquireSingleInstance(const wchar_t* mutexName, const wchar_t* className, uint64_t waitMs,
                                     HANDLE& mutex);

// The message loop's own keys, before accelerators: true when msg is consumed.
bool PreTranslateLauncherMessage(CMainWnd& main, const MSG& msg);

// The whole program: returns the exit code.
int LauncherMain(HINSTANCE instance);
