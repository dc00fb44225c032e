// DPI scaling: sizes of skins, dialogs and controls are given at 96 DPI and scaled to the
// display's DPI; font points scale by dpi / 72.
//
// XDpi is the process-wide record of the system DPI and of the per-monitor DPI entry points of
// newer Windows versions, looked up at run time so that the programs start where they are
// missing. It is filled on the UI thread at start-up and only read afterwards.
#pragma once
#include <windows.h>

#include "common/xstring.h"

// The DPI at which sizes are given.
constexpr int XDPI_BASE = 96;

class XDpi {
public:
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(HANDLE);
    using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
    using SetDialogControlDpiChangeBehaviorFn = BOOL(WINAPI*)(HWND, int, int);
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
    using SetThreadDpiAwarenessContextFn = HANDLE(WINAPI*)(HANDLE);

    // The process-wide instance, created on first use; its modules are freed at exit.
    static XDpi& Instance();

    XDpi() = default;   // separate objects are for tests; the programs use Instance()
    ~XDpi();
    XDpi(const XDpi&) = delete;
    XDpi& operator=(const XDpi&) = delete;

    // Loads "SHCore.dll" and "user32.dll" from the system folder and fetches the entry points.
    // Does nothing when either module is already held. A module that does not load leaves its
    // entry points null.
    void LoadFunctions();
    // The same with other module file names (a name that does not load stands for a system
    // without that module).
    void LoadFunctions(const wchar_t* shcoreFile, const wchar_t* user32File);
    // Frees both modules and clears their handles and entry points.
    void Release();

    int systemDpi = XDPI_BASE;   // 96 until the program sets it

    GetDpiForMonitorFn pGetDpiForMonitor = nullptr;                                 // SHCore
    SetProcessDpiAwarenessContextFn pSetProcessDpiAwarenessContext = nullptr;
    SetProcessDpiAwarenessFn pSetProcessDpiAwareness = nullptr;                     // SHCore
    SetDialogControlDpiChangeBehaviorFn pSetDialogControlDpiChangeBehavior = nullptr;
    GetDpiForWindowFn pGetDpiForWindow = nullptr;
    SystemParametersInfoForDpiFn pSystemParametersInfoForDpi = nullptr;
    EnableNonClientDpiScalingFn pEnableNonClientDpiScaling = nullptr;
    GetSystemMetricsForDpiFn pGetSystemMetricsForDpi = nullptr;
    SetThreadDpiAwarenessContextFn pSetThreadDpiAwarenessContext = nullptr;

    HMODULE shcore = nullptr;
    HMODULE user32 = nullptr;
};

// LOGPIXELSX of the screen device context; 96 when none is available.
int GetSystemDpi();
// value * dpi / 96 with a 64-bit product, truncated toward zero; dpi 0 means the system DPI.
int DpiScale(int value, int dpi = 0);
// dpi * value / 96 in floating point; dpi 0 means the system DPI.
float DpiScaleF(float value, int dpi = 0);
// Each edge becomes edge * 96 / dpi (64-bit product, truncated toward zero); dpi 0 means the
// system DPI.
void DpiUnscaleRect(RECT& rect, int dpi = 0);
// GetDpiForWindow where the system has it, else LOGPIXELSX of the screen; 96 without either.
int GetWindowDpi(HWND window);
// The icon-title font at dpi: face name and height, starting as "System" and -12 and taken
// from the per-DPI system parameter where present, else from the system-DPI one. Returns the
// height obtained, or 0 when neither answered.
int GetIconTitleFontForDpi(XString& faceName, int& height, int dpi);
// The work area of the monitor nearest to rect; the primary monitor's when that fails.
bool GetMonitorWorkArea(const RECT& rect, RECT& workArea);
// Keeps a window on its monitor: a rectangle wider or taller than the work area takes the
// work area's extent on that axis; otherwise it is moved back inside, the size kept.
void FitRectToWorkArea(const RECT& rect, RECT& fitted);
