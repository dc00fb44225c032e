// What the launcher asks of the system that tests must be able to answer otherwise: the
// Windows version, the animation and high-contrast settings, the DPI awareness calls, the clock
// and the cursor.
#pragma once
#include <windows.h>

#include "common/dpi.h"

// The system questions, as replaceable functions (the defaults ask Windows).
struct LauncherSystem {
    // RtlGetVersion: major, minor and build; false when it cannot be asked.
    bool (*getVersion)(DWORD& major, DWORD& minor, DWORD& build);
    // SPI_GETANIMATION: window minimise and restore animations are on.
    bool (*animationsOn)();
    // SPI_GETHIGHCONTRAST: high contrast is on.
    bool (*highContrastOn)();
    // SetProcessDPIAware of user32.
    BOOL(WINAPI* setProcessDpiAware)();
    // GetTickCount64 and GetCursorPos, for the hot corner.
    ULONGLONG(WINAPI* tickCount)();
    BOOL(WINAPI* cursorPos)(POINT* point);
};

// The process-wide functions; tests replace members.
LauncherSystem& GetLauncherSystem();
// The system's own answers.
bool SystemVersion(DWORD& major, DWORD& minor, DWORD& build);
bool SystemAnimationsOn();
bool SystemHighContrastOn();

// Whether a version counts as older than Windows 11: 5.x, 6.0 to 6.3, and 10.0 below build
// 22000.
bool IsVersionBeforeWindows11(DWORD major, DWORD minor, DWORD build);
// The same for the running system, asked once per process (ResetLauncherVersionCache asks
// again, for tests).
bool IsBeforeWindows11();
void ResetLauncherVersionCache();

// The DPI awareness chosen at start-up.
enum class LauncherDpiAwareness {
    PerMonitorV2,   // SetProcessDpiAwarenessContext(per-monitor v2)
    PerMonitor,     // SetProcessDpiAwareness(per-monitor)
    System,         // SetProcessDpiAwareness(system), after per-monitor was refused
    Legacy,         // SetProcessDPIAware: SHCore lacks SetProcessDpiAwareness
    None,           // SetProcessDpiAwareness refused both
};
// Makes the process DPI aware, in order of preference, through the entry points of dpi (which
// the caller loaded) and setProcessDpiAware. Returns what was set.
LauncherDpiAwareness SetLauncherDpiAwareness(const XDpi& dpi, BOOL(WINAPI* setProcessDpiAware)());
