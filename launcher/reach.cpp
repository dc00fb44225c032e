/*
 * Decides when the hidden main window is brought up without the icon or hot key. PollHotCorner
 * runs on each poll. It tests the cursor against the configured corner of its monitor and times
 * the dwell, and shows the window once per visit. FollowStartMenu gets every foreground change
 * through StartMenuEventProc. It shows the window beside the Start menu and hides it when
 * something else comes forward.
 */
#include "launcher/reach.h"

#include <shlwapi.h>

#include <iterator>

#include "launcher/mainwnd.h"
#include "launcher/system.h"

namespace {

// Image names of the Start menu and Windows search.
constexpr const wchar_t* kStartMenuProcesses[] = {L"StartMenuExperienceHost.exe", L"SearchHost.exe",
                                                  L"SearchApp.exe"};
// Characters of a process image path.
constexpr DWORD kImagePathChars = 260;

}  // namespace

bool InHotCornerZone(UINT corner, const RECT& monitor, POINT cursor) {
    const LONGLONG x = cursor.x, y = cursor.y;
    // The sums are widened to LONGLONG so that a rectangle near the LONG limits cannot overflow.
    // With left 0 and right 1920 the zone covers x 0..1 and 1918..1919, because right and bottom
    // are exclusive.
    const bool nearLeft = monitor.left <= x && x < LONGLONG(monitor.left) + HOT_CORNER_ZONE;
    const bool nearRight = LONGLONG(monitor.right) - HOT_CORNER_ZONE <= x && x < monitor.right;
    const bool nearTop = monitor.top <= y && y < LONGLONG(monitor.top) + HOT_CORNER_ZONE;
    const bool nearBottom = LONGLONG(monitor.bottom) - HOT_CORNER_ZONE <= y && y < monitor.bottom;
    switch (corner) {
    case 1: return nearTop && nearLeft;
    case 2: return nearTop && nearRight;
    case 3: return nearBottom && nearLeft;
    case 4: return nearBottom && nearRight;
    default: return false;
    }
}

bool BlocksHotCorner(HWND foreground, const RECT& monitor) {
    if (!foreground || foreground == GetShellWindow() || foreground == GetDesktopWindow()) return false;
    wchar_t name[HOT_CORNER_CLASS_CHARS + 1] = {};
    GetClassNameW(foreground, name, HOT_CORNER_CLASS_CHARS + 1);
    if (wcscmp(name, L"WorkerW") == 0 || wcscmp(name, L"Progman") == 0) return false;
    RECT rect{};
    if (!GetWindowRect(foreground, &rect)) return false;
    return rect.left <= monitor.left && rect.top <= monitor.top && rect.right >= monitor.right &&
           rect.bottom >= monitor.bottom;
}

bool IsStartMenuProcess(const wchar_t* fileName) {
    if (!fileName) return false;
    for (const wchar_t* name : kStartMenuProcesses)
        if (_wcsicmp(fileName, name) == 0) return true;
    return false;
}

std::wstring ProcessImageName(HWND window) {
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId) || !processId) return L"";
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return L"";
    wchar_t path[kImagePathChars] = {};
    DWORD size = kImagePathChars;
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) name = PathFindFileNameW(path);
    CloseHandle(process);
    return name;
}

void CMainWnd::PollHotCorner() {
    // reset clears the dwell and re-arms, so the window shows again only after the cursor has left
    // the zone.
    const auto reset = [this] {
        hotCornerDwellStart = 0;
        hotCornerArmed = true;
    };
    LauncherSystem& system = GetLauncherSystem();
    POINT cursor{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (settings.hotCorner == 0 || !system.cursorPos(&cursor) ||
        !GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &info) ||
        !InHotCornerZone(settings.hotCorner, info.rcMonitor, cursor) ||
        BlocksHotCorner(GetForegroundWindow(), info.rcMonitor)) {
        reset();
        return;
    }
    if (!hotCornerArmed) return;
    const ULONGLONG now = system.tickCount();
    // Zero marks that no dwell is under way. For example, the first poll in the zone at tick 5000
    // starts it, a poll at 5200 returns, and one at 5300 shows the window.
    if (hotCornerDwellStart == 0) hotCornerDwellStart = now;
    if (now - hotCornerDwellStart < HOT_CORNER_DWELL_MS) return;
    // Disarming before showing keeps a cursor that stays in the corner from showing the window on
    // every poll.
    hotCornerArmed = false;
    if (!IsWindowVisible(window) || IsIconic(window) || GetForegroundWindow() != window) ShowMain();
}

void CMainWnd::FollowStartMenu(HWND foreground) {
    if (!settings.showWithStartMenu || dialogOpen) return;
    if (foreground && IsStartMenuProcess(ProcessImageName(foreground).c_str())) {
        // A window already on screen was not brought up by the Start menu. So shownByStartMenu
        // stays false, and the next foreground change leaves the window open.
        if (IsWindowVisible(window) && !IsIconic(window)) return;
        shownByStartMenu = true;
        KillTimer(window, LAUNCHER_TIMER_HIDE);
        if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOWNA);
        if (IsIconic(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (list) list->RequestIcons();
        return;
    }
    // Only a window this method showed is hidden. First the rename editor is closed and
    // ApplyTopMost is called, since the window was forced top-most above.
    if (!shownByStartMenu) return;
    shownByStartMenu = false;
    renameEditor.Finish(true);
    ApplyTopMost();
    ShowWindow(window, SW_HIDE);
}

void CALLBACK StartMenuEventProc(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    if (CMainWnd::current) CMainWnd::current->FollowStartMenu(window);
}
