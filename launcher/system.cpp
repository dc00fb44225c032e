/*
 * Answers the launcher's system questions through Windows: the version from ntdll's RtlGetVersion,
 * and the animation and high-contrast settings from SystemParametersInfoW. A process-wide
 * LauncherSystem table defaults to these and to the Windows tick-count, cursor and
 * SetProcessDPIAware calls. IsBeforeWindows11 asks the table's getVersion once and caches the
 * answer in a file-level flag until ResetLauncherVersionCache clears it. SetLauncherDpiAwareness
 * tries the DPI entry points from newest to oldest and reports which one took.
 */
#include "launcher/system.h"

namespace {

// SetProcessDpiAwareness values.
constexpr int kSystemDpiAware = 1;
constexpr int kPerMonitorDpiAware = 2;

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// -1 until the version was asked, then 0 or 1.
int versionBeforeWindows11 = -1;

}  // namespace

// RtlGetVersion is looked up at run time in the already loaded ntdll; a missing module or export,
// or a nonzero status, returns false with the outputs left untouched.
bool SystemVersion(DWORD& major, DWORD& minor, DWORD& build) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) return false;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    build = info.dwBuildNumber;
    return true;
}

bool SystemAnimationsOn() {
    ANIMATIONINFO info{};
    info.cbSize = sizeof(info);
    // False both when the query fails and when minimise and restore animation is off.
    return SystemParametersInfoW(SPI_GETANIMATION, sizeof(info), &info, 0) && info.iMinAnimate != 0;
}

bool SystemHighContrastOn() {
    HIGHCONTRASTW info{};
    info.cbSize = sizeof(info);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(info), &info, 0) &&
           (info.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

LauncherSystem& GetLauncherSystem() {
    // A function-local static built on the first call; tests overwrite its members, so callers
    // that go through this reference see the replacements.
    static LauncherSystem system{SystemVersion, SystemAnimationsOn, SystemHighContrastOn, SetProcessDPIAware,
                                 GetTickCount64, GetCursorPos};
    return system;
}

// Worked cases: 10.0.19045 is before (build below 22000), 10.0.22000 is not, 6.3 is before, 6.4 is
// not, and any other major returns false.
bool IsVersionBeforeWindows11(DWORD major, DWORD minor, DWORD build) {
    if (major == 5) return true;
    if (major == 6) return minor <= 3;
    if (major == 10) return minor == 0 && build < 22000;
    return false;
}

bool IsBeforeWindows11() {
    // A failed getVersion caches 0, so an unreadable version counts as not before Windows 11 until
    // the cache is reset.
    if (versionBeforeWindows11 < 0) {
        DWORD major = 0, minor = 0, build = 0;
        versionBeforeWindows11 =
            GetLauncherSystem().getVersion(major, minor, build) && IsVersionBeforeWindows11(major, minor, build);
    }
    return versionBeforeWindows11 == 1;
}

void ResetLauncherVersionCache() { versionBeforeWindows11 = -1; }

// A refused per-monitor v2 context falls through to SetProcessDpiAwareness. Once that entry point
// exists the legacy call is never made, even when both levels are refused (None). Without either
// entry point, setProcessDpiAware is called if given and Legacy is returned regardless of its
// result.
LauncherDpiAwareness SetLauncherDpiAwareness(const XDpi& dpi, BOOL(WINAPI* setProcessDpiAware)()) {
    if (dpi.pSetProcessDpiAwarenessContext &&
        dpi.pSetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        return LauncherDpiAwareness::PerMonitorV2;
    if (dpi.pSetProcessDpiAwareness) {
        if (SUCCEEDED(dpi.pSetProcessDpiAwareness(kPerMonitorDpiAware)))
            return LauncherDpiAwareness::PerMonitor;
        if (SUCCEEDED(dpi.pSetProcessDpiAwareness(kSystemDpiAware)))
            return LauncherDpiAwareness::System;
        return LauncherDpiAwareness::None;
    }
    if (setProcessDpiAware) setProcessDpiAware();
    return LauncherDpiAwareness::Legacy;
}
