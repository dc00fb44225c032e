/*
 * Implements the launcher's main window: creating it, loading the skin, following the theme,
 * showing and hiding it, and dispatching its messages. Create checks that a skin exists and
 * registers the class. It then makes the window with this object as its creation parameter,
 * restores or centres it, applies dark mode and the skin, registers the drop target, loads the
 * groups, turns on the hot key, hot corner and tray icon, and hooks foreground changes. WindowProc
 * binds the object at WM_NCCREATE and passes later messages to ProcessWindowMessage, which sends
 * the application range to HandleAppMessage. The list and tabBar pointers are filled by the skin's
 * control factories, and they are reset on every skin load.
 */
#include "launcher/mainwnd.h"

#include <windowsx.h>
#include <shlobj.h>

#include <algorithm>
#include <climits>

#include "common/darkmode.h"
#include "common/dpi.h"
#include "common/lang.h"
#include "common/path.h"
#include "launcher/menus.h"
#include "launcher/reach.h"
#include "launcher/system.h"

namespace {

// A skin.zip in the program folder wins over a skin folder; skin.xml is the document read from
// either one.
constexpr const wchar_t* kSkinArchive = L"skin.zip";
constexpr const wchar_t* kSkinFolder = L"skin\\";
constexpr const wchar_t* kSkinDocument = L"skin.xml";
// The product's name in Korean (the language file "Korean" is loaded).
constexpr const wchar_t* kKoreanAppName = L"\xD1A0\xBE45\xB3C5";

// Falls back to XDPI_BASE when there is no window or XDpi has no GetDpiForWindow pointer.
// WM_GETMINMAXINFO scales by this value.
UINT DefaultWindowDpi(HWND target) {
    if (!target) return XDPI_BASE;
    const XDpi& dpi = XDpi::Instance();
    return dpi.pGetDpiForWindow ? dpi.pGetDpiForWindow(target) : XDPI_BASE;
}

// A message parameter as an index: values outside int become -1 (never valid).
int ClampToInt(LPARAM value) { return value >= INT_MIN && value <= INT_MAX ? int(value) : -1; }

// Returns an empty string for a missing key, so callers can concatenate without a null check;
// GetText is called twice.
std::wstring Text(const wchar_t* key) {
    return XLangManager::Instance().GetText(key, L"TEXT") ? XLangManager::Instance().GetText(key, L"TEXT") : L"";
}

}  // namespace

// Set near the end of Create, just before the foreground hook is installed, and cleared in
// WM_DESTROY.
CMainWnd* CMainWnd::current = nullptr;

std::wstring GetAppName() { return LanguageIsKorean ? kKoreanAppName : L"Tovikdock"; }

std::wstring ShortVersion(const std::wstring& version) {
    std::wstring text = version;
    while (std::count(text.begin(), text.end(), L'.') > 1 && text.size() >= 2 &&
           text.compare(text.size() - 2, 2, L".0") == 0)
        text.resize(text.size() - 2);
    return text;
}

std::wstring GetSkinLocation(const std::wstring& programFolder) {
    const std::wstring archive = programFolder + kSkinArchive;
    return FileExists(archive.c_str()) ? archive : programFolder + kSkinFolder;
}

// windowDpi starts at DefaultWindowDpi so tests can put their own function in its place.
CMainWnd::CMainWnd() : programFolder(GetExeFolder().ToStd()), windowDpi(DefaultWindowDpi) {}

// Destroying a live window first runs the WM_DESTROY cleanup (hook, hot key, timers, tray, drop
// target, quit message) before the members go away.
CMainWnd::~CMainWnd() {
    if (window && IsWindow(window)) DestroyWindow(window);
    DestroyMembers();
}

// list and tabBar were filled by the skin's factories, so they are nulled before skin.Clear(true)
// empties the skin.
void CMainWnd::DestroyMembers() {
    if (darkEditBrush) {
        DeleteObject(darkEditBrush);
        darkEditBrush = nullptr;
    }
    state.undo.clear();
    renameTarget.clear();
    renameEditor.Abandon();
    trayIcon.Remove();
    dropTarget.Revoke();
    list = nullptr;
    tabBar = nullptr;
    skin.Clear(true);
    state.groups.clear();
}

int CMainWnd::ShowMessage(HWND owner, const std::wstring& text, UINT flags) {
    return MessageBoxW(owner, text.c_str(), GetAppName().c_str(), flags);
}

// The icons are loaded once and reused by the class and the tray icon. CS_DBLCLKS lets
// double-click messages reach the window. A class already registered counts as success, so a
// second Create in the same process still works.
bool CMainWnd::RegisterWindowClass() {
    if (!largeIcon) largeIcon = LoadIconW(instance, MAKEINTRESOURCEW(LAUNCHER_ICON_RESOURCE));
    if (!smallIcon)
        smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(LAUNCHER_ICON_RESOURCE), IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = largeIcon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = LAUNCHER_WINDOW_CLASS;
    return RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The skin is checked before any window exists, so a missing skin fails without creating one. For
// an archive the document checked is the zip file itself; otherwise it is skin.xml in the folder.
bool CMainWnd::Create(bool startHidden) {
    if (!instance) instance = GetModuleHandleW(nullptr);
    const std::wstring location = GetSkinLocation(programFolder);
    const std::wstring document = FileExists(location.c_str()) ? location : location + kSkinDocument;
    if (!FileExists(document.c_str())) {
        ShowMessage(nullptr, GetTextWithArg(L"TEXT_SKIN_NOT_FOUND", document.c_str()).ToStd(), MB_ICONERROR);
        return false;
    }

    if (!RegisterWindowClass()) return false;
    // this is passed as lpCreateParams; WindowProc stores it at WM_NCCREATE.
    window = CreateWindowExW(0, LAUNCHER_WINDOW_CLASS, GetAppName().c_str(),
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                             LAUNCHER_WINDOW_WIDTH, LAUNCHER_WINDOW_HEIGHT, nullptr, nullptr, instance, this);
    if (!window) return false;

    bool placed = false;
    // showCmd SW_HIDE restores the saved rectangle without showing the window. The result is then
    // fitted to a work area, because the saved rectangle may lie outside the current monitors.
    if (LoadSettings(*registry, settings)) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        placement.showCmd = SW_HIDE;
        placement.rcNormalPosition = settings.mainWindowRect;
        if (SetWindowPlacement(window, &placement)) {
            placed = true;
            RECT now{}, fitted{};
            GetWindowRect(window, &now);
            FitRectToWorkArea(now, fitted);
            if (!EqualRect(&now, &fitted))
                MoveWindow(window, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top, FALSE);
        }
    }
    // Centres on the monitor's work area in 64-bit arithmetic: a 640-wide window on a work area
    // from 0 to 1920 gets left = (1920 - 640) / 2 = 640.
    if (!placed) {
        RECT now{}, work{};
        GetWindowRect(window, &now);
        if (GetMonitorWorkArea(now, work)) {
            const int64_t width = int64_t(now.right) - now.left, height = int64_t(now.bottom) - now.top;
            const int64_t left = work.left + (int64_t(work.right) - work.left - width) / 2;
            const int64_t top = work.top + (int64_t(work.bottom) - work.top - height) / 2;
            SetWindowPos(window, nullptr, int(left), int(top), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // dark must be set before ApplySkin, which reads it for the skin settings and the window
    // alpha.
    dark = IsDarkTheme();
    ApplyDarkMode(window, dark);

    if (!ApplySkin()) {
        ShowMessage(nullptr, SkinErrorMessage(document), MB_ICONERROR);
        DestroyWindow(window);
        return false;
    }
    if (!dropTarget.Register(window, this)) {
        ShowMessage(window, Text(L"TEXT_DROP_REGISTRATION_ERROR"), MB_ICONERROR);
        DestroyWindow(window);
        return false;
    }
    // The drag-image helper is optional; when it cannot be created, dragImage stays null and
    // Create goes on.
    if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&dropTarget.dragImage))))
        dropTarget.dragImage = nullptr;

    // Needs list and tabBar from ApplySkin, because RefreshViews fills them.
    LoadGroups(*registry, Text(L"TEXT_DEFAULT_GROUP"), state.groups, state.current);
    RefreshViews();

    ApplyTopMost();
    ApplyHotKey();
    ApplyHotCorner();

    trayIcon.owner = window;
    trayIcon.callbackMessage = WM_LAUNCHER_TRAY;
    trayIcon.icon = smallIcon;
    trayIcon.tip = GetAppName();
    trayIcon.Add();

    // current is set before the hook so the out-of-context callback, which runs on this thread's
    // message loop, can find the window; events of this process are skipped.
    current = this;
    foregroundHook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, StartMenuEventProc,
                                     0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);

    if (!startHidden) ShowWindow(window, SW_SHOW);
    skin.UpdateLayout();
    return true;
}

// Clear(false) resets the skin before the factories are registered again. LoadSkin fills list and
// tabBar through them, and a skin without either control counts as a failure.
bool CMainWnd::ApplySkin() {
    list = nullptr;
    tabBar = nullptr;
    skin.Clear(false);
    skin.RegisterControlFactory(L"MyList", MyListControl::CreateInstance, &list);
    skin.RegisterControlFactory(L"MyTabs", MyTabBar::CreateInstance, &tabBar);

    XSkinSettings skinSettings;
    skinSettings.darkMode = dark;
    skinSettings.callback = this;
    skinSettings.postWmCommand = 0;
    skinSettings.resizeBorder = 1;
    // SM_CXSIZEFRAME is capped at LAUNCHER_MAX_BORDER: 4 stays 4, 12 becomes 8.
    skinSettings.borderWidth = std::min(GetSystemMetrics(SM_CXSIZEFRAME), LAUNCHER_MAX_BORDER);
    skinSettings.topBorderWidth = LAUNCHER_TOP_BORDER;
    skinSettings.cornerSize = LAUNCHER_CORNER_GRIP;
    skinSettings.frameless = 1;
    skinSettings.dropShadowFrame = 1;
    skinSettings.dpiChange = true;

    if (!skin.LoadSkin(instance, window, GetSkinLocation(programFolder).c_str(), kSkinDocument, L"", skinSettings) ||
        !list || !tabBar)
        return false;
    list->loader.Start(window);

    if (IsBeforeWindows11())
        if (AControlBase* border = skin.GetControl(L"STATIC_WIN10_BORDER")) border->SetShow(true);
    if (AControlBase* title = skin.GetControl(L"TITLE_TEXT"))
        title->SetText((GetAppName() + L" " + ShortVersion(L"1.0.0.0")).c_str());

    // WS_EX_LAYERED is added only when missing, and the constant alpha is then set out of 255: 250
    // in dark mode, 242 in light mode.
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(exStyle & WS_EX_LAYERED)) SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
    SetLayeredWindowAttributes(window, 0, dark ? LAUNCHER_ALPHA_DARK : LAUNCHER_ALPHA_LIGHT, LWA_ALPHA);
    skin.SetFocus(list);
    return true;
}

// The rename editor is committed before its host controls are rebuilt. On failure the window is
// destroyed, and with quitOnDestroy that posts WM_QUIT.
void CMainWnd::ReloadSkin() {
    renameEditor.Finish(true);
    if (ApplySkin()) {
        RefreshViews();
        skin.UpdateLayout();
        return;
    }
    ShowMessage(window, SkinErrorMessage(GetSkinLocation(programFolder)), MB_ICONERROR);
    DestroyWindow(window);
}

std::wstring CMainWnd::SkinErrorMessage(const std::wstring& location) {
    return GetTextWithArg(L"TEXT_SKIN_LOAD_ERROR", location.c_str()).ToStd() + L"\r\n" +
           skin.GetLastErrorText().ToStd();
}

// themeMode 2 forces dark and 1 forces light. Any other value follows the system, except that high
// contrast always gives light.
bool CMainWnd::IsDarkTheme() {
    if (settings.themeMode == 2) return true;
    if (settings.themeMode == 1) return false;
    if (GetLauncherSystem().highContrastOn()) return false;
    return DarkMode::IsSystemDark();
}

void CMainWnd::OnThemeChanged() {
    const bool wanted = IsDarkTheme();
    if (wanted == dark) {
        // The module follows the system after a change of the colour set: a window that keeps
        // its look takes it back, or its menus and scroll bars would show the system's.
        if ((DarkMode::GetMode() == DarkMode::Dark) != dark) ApplyDarkMode(window, dark);
        return;
    }
    // The skin is reloaded because ApplySkin bakes dark into the skin settings and the alpha.
    dark = wanted;
    ApplyDarkMode(window, dark);
    ReloadSkin();
}

// Kills a pending hide timer so a hide left over from the minimise animation cannot hide the
// window being shown.
void CMainWnd::ShowMain() {
    KillTimer(window, LAUNCHER_TIMER_HIDE);
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    // When SetForegroundWindow is refused, attaching to the foreground window's input thread for
    // the duration of the call lets it succeed. Input is detached only if the attach succeeded.
    if (!SetForegroundWindow(window)) {
        HWND foreground = GetForegroundWindow();
        if (foreground && foreground != window) {
            const DWORD foreignThread = GetWindowThreadProcessId(foreground, nullptr);
            const DWORD ownThread = GetCurrentThreadId();
            const bool attached = foreignThread != ownThread && AttachThreadInput(foreignThread, ownThread, TRUE);
            SetForegroundWindow(window);
            BringWindowToTop(window);
            if (attached) AttachThreadInput(foreignThread, ownThread, FALSE);
        }
    }
    if (list) list->RequestIcons();
}

// rcNormalPosition is the restored rectangle, so a minimised window still stores its normal size
// and place.
void CMainWnd::StoreWindowRect() {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(window, &placement)) settings.mainWindowRect = placement.rcNormalPosition;
}

// Commits any rename and cancels a list gesture before saving the settings.
void CMainWnd::HideMain() {
    renameEditor.Finish(true);
    if (list) list->CancelGesture();
    StoreWindowRect();
    SaveSettings(*registry, settings);
    // With animations on, the window first minimises so the animation shows. The timer then hides
    // it after LAUNCHER_HIDE_DELAY_MS if it is still iconic.
    if (GetLauncherSystem().animationsOn() && IsWindowVisible(window) && !IsIconic(window)) {
        ShowWindow(window, SW_MINIMIZE);
        SetTimer(window, LAUNCHER_TIMER_HIDE, LAUNCHER_HIDE_DELAY_MS, nullptr);
    } else {
        ShowWindow(window, SW_HIDE);
    }
    // The balloon is shown at most once. The flag is saved even when the tray icon was not added,
    // so the notice is never retried.
    if (!settings.trayNoticeShown) {
        if (trayIcon.added) trayIcon.ShowBalloon(GetAppName(), Text(L"TEXT_TRAY_NOTICE"));
        settings.trayNoticeShown = true;
        SaveSettings(*registry, settings);
    }
}

// A hidden or minimised window is shown. A visible window is hidden only when it is in the
// foreground; one behind other windows is brought forward.
void CMainWnd::ToggleWindow() {
    if (!IsWindowVisible(window) || IsIconic(window))
        ShowMain();
    else if (GetForegroundWindow() == window)
        HideMain();
    else
        ShowMain();
}

void CMainWnd::UpdateTabBarWidth() {
    if (tabBar) FitTabBarToTitleBar(skin, *tabBar);
}

// Nothing is shown for an empty group list; state.current must be a valid index into state.groups.
void CMainWnd::RefreshViews() {
    if (state.groups.empty()) return;
    std::vector<std::wstring> names;
    for (const LauncherGroup& group : state.groups) names.push_back(group.name);
    if (tabBar) tabBar->SetTabs(names, state.current);
    if (list) list->ShowItems(state.groups[state.current].items);
    UpdateTabBarWidth();
}

bool CMainWnd::CommitChange(std::vector<LauncherGroup> next, size_t nextCurrent, bool withUndo) {
    if (state.Commit(*registry, std::move(next), nextCurrent, withUndo)) return true;
    ShowMessage(window, Text(L"TEXT_SAVE_ITEMS_ERROR"), MB_ICONERROR);
    return false;
}

void CMainWnd::ApplyTopMost() {
    if (window)
        SetWindowPos(window, settings.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Unregisters first so applying the same identifier again does not fail. A key of 0 means no hot
// key, and MOD_NOREPEAT stops a held key from toggling repeatedly.
void CMainWnd::ApplyHotKey() {
    UnregisterHotKey(window, LAUNCHER_HOTKEY_ID);
    if (settings.hotKeyKey)
        RegisterHotKey(window, LAUNCHER_HOTKEY_ID, settings.hotKeyModifiers | MOD_NOREPEAT, settings.hotKeyKey);
}

// Rearms the corner and clears the dwell start. Polling every LAUNCHER_HOT_CORNER_POLL_MS runs
// only when settings.hotCorner is not 0.
void CMainWnd::ApplyHotCorner() {
    KillTimer(window, LAUNCHER_TIMER_HOT_CORNER);
    hotCornerArmed = true;
    hotCornerDwellStart = 0;
    if (settings.hotCorner != 0) SetTimer(window, LAUNCHER_TIMER_HOT_CORNER, LAUNCHER_HOT_CORNER_POLL_MS, nullptr);
}

// Unknown command names and a null name are ignored.
void CMainWnd::OnCommand(UINT, const wchar_t* name) {
    if (!name) return;
    if (wcscmp(name, L"CMD_HIDE") == 0)
        HideMain();
    else if (wcscmp(name, L"CMD_MENU") == 0)
        ShowTitleBarMenu();
}

// Messages that arrive before WM_NCCREATE find no object and go to DefWindowProcW.
LRESULT CALLBACK CMainWnd::WindowProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<CMainWnd*>(GetWindowLongPtrW(target, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->ProcessWindowMessage(target, message, wParam, lParam, result)) return result;
    // An unhandled WM_NCDESTROY unbinds the object and clears its window, so later calls do not
    // use the dead handle.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(target, GWLP_USERDATA, 0);
        if (self && self->window == target) self->window = nullptr;
    }
    return DefWindowProcW(target, message, wParam, lParam);
}

bool CMainWnd::HandleAppMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_LAUNCHER_SHOW: ShowMain(); break;
    // A negative lParam opens the list's selection. A value above INT_MAX becomes index -1.
    case WM_LAUNCHER_OPEN_ITEMS:
        if (lParam >= 0)
            OpenItems({lParam <= INT_MAX ? int(lParam) : -1}, false);
        else if (list)
            OpenItems(list->GetSelectedIndices(), false);
        break;
    case WM_LAUNCHER_ITEM_MENU:
        // The item index is checked against the current group before the menu is shown.
        if (lParam >= 0 && size_t(lParam) < state.groups[state.current].items.size()) ShowItemMenu(wParam, lParam);
        break;
    case WM_LAUNCHER_MOVE_ITEMS: MoveItems(ClampToInt(lParam)); break;
    case WM_LAUNCHER_REMOVE_ITEMS:
        if (list) RemoveItems(list->GetSelectedIndices());
        break;
    case WM_LAUNCHER_RENAME_ITEM: StartItemRename(ClampToInt(lParam)); break;
    case WM_LAUNCHER_UNDO: Undo(); break;
    case WM_LAUNCHER_ICONS_READY:
        if (list) list->TakeIconResults();
        break;
    case WM_LAUNCHER_DROP_ON_TAB:
        if (tabBar) {
            // lParam packs a window point; the selection moves only when the point lies on a tab.
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            const int tab = tabBar->TabFromWindowPoint(point);
            if (tab >= 0 && list) MoveItemsToGroup(list->GetSelectedIndices(), tab);
        }
        break;
    case WM_LAUNCHER_TAB_SELECTED:
        // Only a different valid tab is committed, without an undo snapshot. The rename editor is
        // committed first.
        if (lParam >= 0 && size_t(lParam) < state.groups.size() && size_t(lParam) != state.current) {
            renameEditor.Finish(true);
            if (CommitChange(state.groups, size_t(lParam), false)) RefreshViews();
        }
        break;
    case WM_LAUNCHER_NEW_GROUP: NewGroup(); break;
    case WM_LAUNCHER_TAB_MENU: ShowTabMenu(wParam, lParam); break;
    case WM_LAUNCHER_RENAME_GROUP: StartGroupRename(ClampToInt(lParam)); break;
    case WM_LAUNCHER_EDIT_DONE: ApplyRename(wParam != 0); break;
    case WM_LAUNCHER_TRAY:
        // LOWORD(lParam) carries the tray notification; wParam is passed on as the menu's point.
        switch (LOWORD(lParam)) {
        case WM_CONTEXTMENU: ShowTrayMenu(wParam); break;
        case NIN_SELECT:
        case NIN_KEYSELECT: ToggleWindow(); break;
        default: break;
        }
        break;
    case WM_LAUNCHER_EMPTY_MENU: ShowEmptyAreaMenu(wParam); break;
    case WM_LAUNCHER_COPY_PATH:
        if (list) CopyPath(list->GetSelectedIndices());
        break;
    default: return false;
    }
    return true;
}

bool CMainWnd::ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Registered once. The shell broadcasts it when the taskbar is recreated, and the tray icon is
    // then added again.
    static const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    result = 0;
    // Relies on the application messages being contiguous, from WM_APP + 1 to WM_APP + 17.
    if (message >= WM_LAUNCHER_SHOW && message <= WM_LAUNCHER_COPY_PATH)
        return HandleAppMessage(message, wParam, lParam, result);
    if (message == WM_LAUNCHER_MENU_COMMAND) {
        OnMenuCommand(UINT(wParam));
        return true;
    }
    if (taskbarCreated && message == taskbarCreated) {
        trayIcon.Add();
        return true;
    }
    switch (message) {
    case WM_SIZE:
        // The rename editor is committed because its rectangle no longer matches the resized
        // layout. Returning false keeps default processing.
        renameEditor.Finish(true);
        if (wParam != SIZE_MINIMIZED) UpdateTabBarWidth();
        return false;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && shownByStartMenu) {
            shownByStartMenu = false;
            ApplyTopMost();
        }
        return false;
    // Saves the settings, then returns false so DefWindowProcW destroys the window.
    case WM_CLOSE:
        renameEditor.Finish(true);
        StoreWindowRect();
        SaveSettings(*registry, settings);
        return false;
    case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
    // A nonzero wParam means the session really ends, so the settings are saved only then.
    case WM_ENDSESSION:
        if (wParam) {
            StoreWindowRect();
            SaveSettings(*registry, settings);
        }
        return true;
    case WM_SETTINGCHANGE:
        if (DarkMode::OnSettingChange(reinterpret_cast<const wchar_t*>(lParam))) OnThemeChanged();
        return false;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off as the system requires. The close box then
        // hides the window instead of closing it.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            HideMain();
            return true;
        }
        return false;
    case WM_TIMER:
        if (wParam == LAUNCHER_TIMER_HOT_CORNER) {
            PollHotCorner();
            return true;
        }
        if (wParam == LAUNCHER_TIMER_HIDE) {
            // The hide timer fires once. A window restored in the meantime is left visible.
            KillTimer(target, LAUNCHER_TIMER_HIDE);
            if (IsIconic(target)) ShowWindow(target, SW_HIDE);
            return true;
        }
        return false;
    case WM_CTLCOLOREDIT:
        // The brush is created on first use, reused on later calls and deleted in DestroyMembers.
        if (dark && renameEditor.window && reinterpret_cast<HWND>(lParam) == renameEditor.window) {
            if (!darkEditBrush) darkEditBrush = CreateSolidBrush(LAUNCHER_DARK_EDIT_BACK);
            SetTextColor(reinterpret_cast<HDC>(wParam), LAUNCHER_DARK_EDIT_TEXT);
            SetBkColor(reinterpret_cast<HDC>(wParam), LAUNCHER_DARK_EDIT_BACK);
            result = reinterpret_cast<LRESULT>(darkEditBrush);
            return true;
        }
        return false;
    case WM_LAUNCHER_APPLY_LOOK:
        ApplyLookChange(wParam);
        return true;
    case WM_HOTKEY:
        if (wParam == LAUNCHER_HOTKEY_ID) ToggleWindow();
        return true;
    case WM_GETMINMAXINFO: {
        // Scales the minimum size by DPI: at 144 DPI, 260 becomes 390 and 180 becomes 270.
        const int dpi = int(windowDpi ? windowDpi(target) : XDPI_BASE);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = MulDiv(LAUNCHER_MIN_WIDTH, dpi, XDPI_BASE);
        info->ptMinTrackSize.y = MulDiv(LAUNCHER_MIN_HEIGHT, dpi, XDPI_BASE);
        return true;
    }
    // Undoes the registrations from Create. PostQuitMessage ends the message loop unless
    // quitOnDestroy is off.
    case WM_DESTROY:
        UnregisterHotKey(target, LAUNCHER_HOTKEY_ID);
        KillTimer(target, LAUNCHER_TIMER_HOT_CORNER);
        KillTimer(target, LAUNCHER_TIMER_HIDE);
        if (foregroundHook) {
            UnhookWinEvent(foregroundHook);
            foregroundHook = nullptr;
        }
        if (current == this) current = nullptr;
        renameEditor.Abandon();
        trayIcon.Remove();
        dropTarget.Revoke();
        if (quitOnDestroy) PostQuitMessage(0);
        return true;
    default:
        return false;
    }
}
