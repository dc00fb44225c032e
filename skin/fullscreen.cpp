// The maximise handler: window style, restored-window region, the maximised window's client
// rectangle and the auto-hiding taskbar's gap.
#include "skin/fullscreen.h"

#include <commctrl.h>
#include <shellapi.h>

#include "common/dpi.h"

namespace {

bool g_taskbarForced = false;
XTaskbarState g_taskbarAnswer;

// The work area of the monitor nearest to rect; the system work area when the monitor cannot
// be asked.
RECT WorkAreaNear(const RECT& rect) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoW(monitor, &info)) return info.rcWork;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

}  // namespace

XTaskbarState QueryTaskbarState() {
    if (g_taskbarForced) return g_taskbarAnswer;
    XTaskbarState state;
    HWND taskbar = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!taskbar) return state;
    state.exists = true;
    APPBARDATA data{};
    data.cbSize = sizeof data;
    state.autoHide = (SHAppBarMessage(ABM_GETSTATE, &data) & ABS_AUTOHIDE) != 0;
    GetWindowRect(taskbar, &state.rect);
    return state;
}

void SetTaskbarAnswer(const XTaskbarState* state) {
    g_taskbarForced = state != nullptr;
    if (state) g_taskbarAnswer = *state;
}

XFullscreenHandler::XFullscreenHandler(const bool options[4], bool ignoreTaskbarOption)
    : manageRegion(options[0]),
      suppressNcPaint(options[1]),
      trimWhenRestored(options[2]),
      keepLeftEdge(options[3]),
      ignoreTaskbar(ignoreTaskbarOption) {}

XFullscreenHandler::~XFullscreenHandler() {
    // A host may destroy its skin while the window lives (in WM_CLOSE, say): the window must not
    // call into a freed handler afterwards.
    Unsubclass();
    region = nullptr;   // a region set on the window belongs to the window
}

void XFullscreenHandler::ResetState() {
    previousState = state;
    state = 0;
    paused = false;
    region = nullptr;
    regionSize[0] = regionSize[1] = 0;
}

bool XFullscreenHandler::Attach(HWND host) {
    if (!host || window == host) return false;
    Subclass(host);   // a window that cannot be subclassed keeps its plain behaviour
    return true;
}

bool XFullscreenHandler::ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_DESTROY:
        Unsubclass();
        result = CallPrevious(target, message, wParam, lParam);
        return true;
    case WM_SIZE:
        if (manageRegion) OnSize(target, wParam, lParam);
        return false;
    case WM_WINDOWPOSCHANGED: {
        if (IsIconic(target) || paused) return false;
        const bool maximised = (GetWindowLongW(target, GWL_STYLE) & WS_MAXIMIZE) != 0;
        if (maximised && state == 0) {
            previousState = 0;
            state = 2;
        } else if (!maximised && state == 2) {
            previousState = 2;
            state = 0;
        } else {
            return false;
        }
        ApplyStyle();
        return false;
    }
    case WM_NCCALCSIZE:
        if (!wParam || !lParam) return false;
        if (!AdjustMaximizedRect(reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]))
            return false;
        result = WVR_HREDRAW | WVR_VREDRAW;
        return true;
    case WM_NCPAINT:
        return suppressNcPaint;
    case WM_NCACTIVATE:
    case XFULLSCREEN_WM_NCUAHDRAWCAPTION:
        result = 1;
        return true;
    default:
        return false;
    }
}

void XFullscreenHandler::OnSize(HWND target, WPARAM kind, LPARAM size) {
    if (kind == SIZE_RESTORED) {
        const int width = LOWORD(size), height = HIWORD(size);
        if (region && regionSize[0] == width && regionSize[1] == height) return;
        HRGN created = CreateRectRgn(0, 0, width, height);
        if (!created) return;
        // The window takes the new region and deletes the one it held: a region handed to the
        // window is never deleted here.
        if (!SetWindowRgn(target, created, FALSE)) {
            DeleteObject(created);
            return;
        }
        region = created;
        regionSize[0] = width;
        regionSize[1] = height;
    } else if (kind == SIZE_MAXIMIZED) {
        SetWindowRgn(target, nullptr, FALSE);   // the window deletes its region
        region = nullptr;
        regionSize[0] = regionSize[1] = 0;
    }
}

void XFullscreenHandler::ApplyStyle() {
    if (!window) return;
    if (state != 0 && state != 2) return;
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    const LONG wanted = (style & XFULLSCREEN_STYLE_KEEP) | XFULLSCREEN_STYLE_SET;
    if (wanted != style) SetWindowLongW(window, GWL_STYLE, wanted);
}

int XFullscreenHandler::FrameBorder(const RECT& proposed) const {
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONULL) : nullptr;
    if (!monitor) monitor = MonitorFromRect(&proposed, MONITOR_DEFAULTTOPRIMARY);
    XDpi& dpiInfo = XDpi::Instance();
    dpiInfo.LoadFunctions();
    UINT dpiX = 0, dpiY = 0;
    if (!monitor || !dpiInfo.pGetDpiForMonitor ||
        FAILED(dpiInfo.pGetDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dpiX, &dpiY)) ||
        dpiX == 0)
        dpiX = UINT(GetSystemDpi());
    if (dpiInfo.pGetSystemMetricsForDpi)
        return dpiInfo.pGetSystemMetricsForDpi(SM_CXSIZEFRAME, dpiX) +
               dpiInfo.pGetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpiX);
    return GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
}

bool XFullscreenHandler::AdjustMaximizedRect(RECT& proposed) {
    const int border = FrameBorder(proposed);
    if (state == 0) {
        if (!trimWhenRestored) return false;
        if (!keepLeftEdge) proposed.left += border;
        proposed.right -= border;
        proposed.bottom -= border;   // the top stays
        return true;
    }
    if (!keepLeftEdge) proposed.left += border;
    proposed.top += border;
    proposed.right -= border;
    proposed.bottom -= border;
    if (ignoreTaskbar) return true;

    const XTaskbarState taskbar = QueryTaskbarState();
    if (!taskbar.exists || !taskbar.autoHide) return true;
    const RECT work = WorkAreaNear(proposed);
    RECT rest{};
    if (!SubtractRect(&rest, &work, &taskbar.rect) || IsRectEmpty(&rest)) return true;
    // The taskbar's edge: one touching the top-left corner lies on the left edge when it is
    // taller than wide and on the top edge when it is wider than tall; otherwise it lies on the
    // bottom edge when its left is less than its top, else on the right edge.
    const RECT& bar = taskbar.rect;
    const int barWidth = bar.right - bar.left, barHeight = bar.bottom - bar.top;
    if (bar.left == bar.top) {
        if (barHeight > barWidth) proposed.left += 1;
        else if (barWidth > barHeight) proposed.top += 1;
    } else if (bar.left < bar.top) {
        proposed.bottom -= 1;
    } else {
        proposed.right -= 1;
    }
    return true;
}
