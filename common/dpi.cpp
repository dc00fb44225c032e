/*
 * Implements the process-wide XDpi record and the DPI helpers declared with it. Scaling multiplies
 * or divides by 96 through 64-bit intermediates clamped to int, and a dpi of 0 is replaced by
 * XDpi's systemDpi. Window DPI and the icon-title font prefer the entry points that
 * XDpi::LoadFunctions found and fall back to plain system calls while those pointers are null, so
 * the helpers work with or without loading. The work-area helpers keep a rectangle on its nearest
 * monitor.
 */
#include "common/dpi.h"

#include "common/path.h"

#include <climits>

namespace {

int EffectiveDpi(int dpi) {
    // systemDpi is whatever the program stored, 96 by default. A stored 0 passes through, and
    // DpiUnscaleRect checks for it before dividing.
    if (dpi == 0) dpi = XDpi::Instance().systemDpi;
    return dpi;
}

int ClampToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return int(value);
}

int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    if (!dc) return XDPI_BASE;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}

// A null module gives a null pointer without calling GetProcAddress, as does a name the module
// does not export. The address goes through void* to become the typed pointer.
template <class Fn>
void Fetch(HMODULE module, const char* name, Fn& fn) {
    fn = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

XDpi& XDpi::Instance() {
    // A function-local static, built on first call and destroyed at exit, when the destructor's
    // Release frees the modules.
    static XDpi instance;
    return instance;
}

XDpi::~XDpi() {
    Release();
}

void XDpi::LoadFunctions() {
    LoadFunctions(L"SHCore.dll", L"user32.dll");
}

void XDpi::LoadFunctions(const wchar_t* shcoreFile, const wchar_t* user32File) {
    // Once either handle is held, later calls do nothing, even with other file names, until
    // Release clears both.
    if (shcore || user32) return;
    shcore = LoadSystemLibrary(shcoreFile);
    user32 = LoadSystemLibrary(user32File);
    Fetch(shcore, "GetDpiForMonitor", pGetDpiForMonitor);
    Fetch(shcore, "SetProcessDpiAwareness", pSetProcessDpiAwareness);
    Fetch(user32, "SetProcessDpiAwarenessContext", pSetProcessDpiAwarenessContext);
    Fetch(user32, "SetDialogControlDpiChangeBehavior", pSetDialogControlDpiChangeBehavior);
    Fetch(user32, "GetDpiForWindow", pGetDpiForWindow);
    Fetch(user32, "SystemParametersInfoForDpi", pSystemParametersInfoForDpi);
    Fetch(user32, "EnableNonClientDpiScaling", pEnableNonClientDpiScaling);
    Fetch(user32, "GetSystemMetricsForDpi", pGetSystemMetricsForDpi);
    Fetch(user32, "SetThreadDpiAwarenessContext", pSetThreadDpiAwarenessContext);
}

void XDpi::Release() {
    // Clearing the pointers along with the modules sends the helpers to their fallbacks instead of
    // into a freed module.
    if (shcore) FreeLibrary(shcore);
    if (user32) FreeLibrary(user32);
    shcore = nullptr;
    user32 = nullptr;
    pGetDpiForMonitor = nullptr;
    pSetProcessDpiAwarenessContext = nullptr;
    pSetProcessDpiAwareness = nullptr;
    pSetDialogControlDpiChangeBehavior = nullptr;
    pGetDpiForWindow = nullptr;
    pSystemParametersInfoForDpi = nullptr;
    pEnableNonClientDpiScaling = nullptr;
    pGetSystemMetricsForDpi = nullptr;
    pSetThreadDpiAwarenessContext = nullptr;
}

int GetSystemDpi() {
    // Reads the screen on every call; XDpi::systemDpi is not consulted.
    return ScreenDpi();
}

int DpiScale(int value, int dpi) {
    // For example, value 10 at 120 DPI gives 1200 / 96 = 12, since 12.5 truncates; at 144 DPI it
    // gives 15.
    return ClampToInt(int64_t(value) * EffectiveDpi(dpi) / XDPI_BASE);
}

float DpiScaleF(float value, int dpi) {
    return float(EffectiveDpi(dpi)) * value / float(XDPI_BASE);
}

void DpiUnscaleRect(RECT& rect, int dpi) {
    dpi = EffectiveDpi(dpi);
    if (dpi == 0) return;   // no scale to undo
    // For example, an edge at 150 at 144 DPI becomes 150 * 96 / 144 = 100.
    auto unscale = [dpi](LONG edge) { return LONG(ClampToInt(int64_t(edge) * XDPI_BASE / dpi)); };
    rect.left = unscale(rect.left);
    rect.top = unscale(rect.top);
    rect.right = unscale(rect.right);
    rect.bottom = unscale(rect.bottom);
}

int GetWindowDpi(HWND window) {
    if (auto getDpiForWindow = XDpi::Instance().pGetDpiForWindow) return int(getDpiForWindow(window));
    return ScreenDpi();
}

int GetIconTitleFontForDpi(XString& faceName, int& height, int dpi) {
    faceName = L"System";
    height = -12;
    LOGFONTW font{};
    bool answered = false;
    // dpi is passed as given; 0 is not replaced by the system DPI here.
    if (auto forDpi = XDpi::Instance().pSystemParametersInfoForDpi)
        answered = forDpi(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0, UINT(dpi)) != FALSE;
    if (!answered)
        answered = SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0) != FALSE;
    // When both queries fail, the outputs keep "System" and -12.
    if (!answered) return 0;
    // Forces a terminator so the copy into faceName stops inside the array.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    faceName = font.lfFaceName;
    height = font.lfHeight;
    return height;
}

bool GetMonitorWorkArea(const RECT& rect, RECT& workArea) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        workArea = info.rcWork;
        return true;
    }
    return SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0) != FALSE;
}

void FitRectToWorkArea(const RECT& rect, RECT& fitted) {
    fitted = rect;
    RECT area{};
    if (!GetMonitorWorkArea(rect, area)) return;

    // One axis: near and far edges of the rectangle against those of the area.
    auto fit = [](LONG& nearEdge, LONG& farEdge, LONG areaNear, LONG areaFar) {
        // For example, in an area from 0 to 1000, a span of 900 to 1100 moves to 800 to 1000, -50
        // to 150 moves to 0 to 200, and anything wider than 1000 becomes 0 to 1000.
        const int64_t extent = int64_t(farEdge) - nearEdge;
        if (extent > int64_t(areaFar) - areaNear) {
            nearEdge = areaNear;
            farEdge = areaFar;
        } else if (farEdge > areaFar) {
            nearEdge = LONG(ClampToInt(int64_t(areaFar) - extent));
            farEdge = areaFar;
        } else if (nearEdge < areaNear) {
            farEdge = LONG(ClampToInt(int64_t(areaNear) + extent));
            nearEdge = areaNear;
        }
    };
    fit(fitted.left, fitted.right, area.left, area.right);
    fit(fitted.top, fitted.bottom, area.top, area.bottom);
}
