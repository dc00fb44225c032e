/*
 * Runs the launcher process from start to exit. The install-time switches do their registry work
 * and return at once, with no mutex or window. Otherwise the process takes the single-instance
 * mutex, or asks the running instance to show itself and exits. It then sets DPI awareness, common
 * controls, OLE, the language and the framework configuration, and creates the main window.
 * PreTranslateLauncherMessage sees each message before the accelerators do. Shutdown undoes the
 * setup in reverse order, and the mutex is held until the very end.
 */
#include "launcher/startup.h"

#include <commctrl.h>
#include <shellapi.h>
#include <ole2.h>

#include <new>

#include "common/dpi.h"
#include "common/lang.h"
#include "image/framework.h"
#include "launcher/autostart.h"
#include "launcher/mainwnd.h"
#include "launcher/system.h"
#include "skin/skin.h"

namespace {

// One pass over a fresh argument vector for one switch.
bool HasSwitch(const wchar_t* commandLine, const wchar_t* name) {
    // The loop starts at 1 to skip the program name and stops at the first match; the array comes
    // from the system and is freed with LocalFree.
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return false;
    bool found = false;
    for (int i = 1; i < count && !found; ++i) found = _wcsicmp(arguments[i], name) == 0;
    LocalFree(arguments);
    return found;
}

// False while the main window does not exist, so no key is taken as the launcher's before
// creation.
bool IsMainOrChild(const CMainWnd& main, HWND target) {
    return main.window && (target == main.window || IsChild(main.window, target));
}

}  // namespace

LauncherSwitches ParseSwitches(const wchar_t* commandLine) {
    LauncherSwitches switches;
    // "/autostart" alone gives autostart false, because it is checked only after "/postinstall" is
    // found.
    switches.postInstall = HasSwitch(commandLine, L"/postinstall");
    if (switches.postInstall) switches.autostart = HasSwitch(commandLine, L"/autostart");
    switches.cleanup = HasSwitch(commandLine, L"/cleanup");
    switches.tray = HasSwitch(commandLine, L"/tray");
    return switches;
}

InstanceResult AcquireSingleInstance(const wchar_t* mutexName, const wchar_t* className, uint64_t waitMs,
                                     HANDLE& mutex) {
    // The mutex is created without an owner, so a second start opens the same object; ownership
    // comes only from a successful wait below.
    mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (!mutex) return InstanceResult::Failed;
    // The deadline is fixed once. With 5000 ms and 50 ms polls there are about a hundred rounds,
    // fewer when the show request takes up to its 1000 ms timeout.
    const uint64_t deadline = GetTickCount64() + waitMs;
    for (;;) {
        const DWORD wait = WaitForSingleObject(mutex, LAUNCHER_MUTEX_POLL_MS);
        // An abandoned mutex means its owner ended without releasing it; this thread now owns it
        // all the same.
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return InstanceResult::Owner;
        // Any result other than a timeout, such as a failed wait, ends with Failed.
        if (wait != WAIT_TIMEOUT) break;
        // The other instance may own the mutex before its window exists; in that case polling just
        // goes on.
        if (HWND other = FindWindowW(className, nullptr)) {
            DWORD process = 0;
            GetWindowThreadProcessId(other, &process);
            // Lets the other process bring its window to the foreground, which a background
            // process could not do by itself.
            if (process) AllowSetForegroundWindow(process);
            DWORD_PTR answer = 0;
            // SMTO_ABORTIFHUNG keeps a hung instance from blocking this one; the answer value is
            // ignored and only delivery counts.
            if (SendMessageTimeoutW(other, WM_LAUNCHER_SHOW, 0, 0, SMTO_ABORTIFHUNG, LAUNCHER_SHOW_TIMEOUT_MS,
                                    &answer)) {
                CloseHandle(mutex);
                mutex = nullptr;
                return InstanceResult::ShownOther;
            }
        }
        // Checked after one wait and one show attempt, so a wait of 0 still tries once.
        if (GetTickCount64() >= deadline) break;
    }
    CloseHandle(mutex);
    mutex = nullptr;
    return InstanceResult::Failed;
}

bool PreTranslateLauncherMessage(CMainWnd& main, const MSG& msg) {
    // While a rename is open, a button press outside the editor, or any wheel turn, commits it
    // first; the message itself is not consumed and still goes on.
    const bool editing = main.renameEditor.IsOpen();
    if (editing) {
        const UINT m = msg.message;
        const bool press = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                           m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN;
        if ((press && msg.hwnd != main.renameEditor.window) || m == WM_MOUSEWHEEL) main.renameEditor.Finish(true);
    }
    // Read again because Finish may just have closed the editor.
    const bool editingNow = main.renameEditor.IsOpen();
    // Alt+Enter opens properties only for exactly one selected item, but it is consumed in every
    // case; with two items selected nothing opens.
    if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_RETURN && !editingNow && main.list &&
        IsMainOrChild(main, msg.hwnd)) {
        const std::vector<int> selected = main.list->GetSelectedIndices();
        if (selected.size() == 1) main.ShowProperties(selected[0]);
        return true;
    }
    if (msg.message != WM_KEYDOWN) return false;
    const bool ours = !editingNow && IsMainOrChild(main, msg.hwnd);
    // The high bit of GetKeyState means Ctrl was down when this message was queued.
    if (msg.wParam == 'W' && (GetKeyState(VK_CONTROL) & 0x8000) && ours) {
        main.HideMain();
        return true;
    }
    if (msg.wParam == VK_F5 && ours) {
        main.ShowSettings();
        return true;
    }
    if (msg.wParam == VK_F1 && ours) {
        main.ShowAbout();
        return true;
    }
    // Escape is taken for any window except the rename editor, which keeps it for itself; a list
    // gesture in progress is cancelled first, and only when there is none does the window hide.
    if (msg.wParam == VK_ESCAPE && !(main.renameEditor.window && msg.hwnd == main.renameEditor.window)) {
        if (!(main.list && main.list->CancelGesture())) main.HideMain();
        return true;
    }
    return false;
}

int LauncherMain(HINSTANCE instance) {
    const wchar_t* commandLine = GetCommandLineW();
    const LauncherSwitches switches = ParseSwitches(commandLine);
    // Writes the uninstall and run entries and exits 1 on failure.
    if (switches.postInstall) {
        LauncherRegistry uninstallKey(HKEY_CURRENT_USER, LAUNCHER_UNINSTALL_KEY);
        LauncherRegistry runKey(HKEY_CURRENT_USER, LAUNCHER_RUN_KEY);
        return WritePostInstallEntries(uninstallKey, runKey, GetModulePath(), switches.autostart) ? 0 : 1;
    }
    if (switches.cleanup) {
        LauncherRegistry runKey(HKEY_CURRENT_USER, LAUNCHER_RUN_KEY);
        // Its result is ignored and cleanup always exits 0.
        RemoveOwnAutostart(runKey, GetModulePath());
        return 0;
    }

    HANDLE mutex = nullptr;
    switch (AcquireSingleInstance(LAUNCHER_MUTEX_NAME, LAUNCHER_WINDOW_CLASS, LAUNCHER_INSTANCE_WAIT_MS, mutex)) {
    case InstanceResult::ShownOther: return 0;
    case InstanceResult::Failed: return 1;
    case InstanceResult::Owner: break;
    }
    // Used on every exit after ownership; the mutex is released before its handle is closed
    // because this thread owns it.
    const auto releaseMutex = [&] {
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    };

    // DPI awareness is set before the main window is created.
    XDpi& dpi = XDpi::Instance();
    dpi.LoadFunctions();
    SetLauncherDpiAwareness(dpi, GetLauncherSystem().setProcessDpiAware);
    dpi.systemDpi = GetSystemDpi();

    INITCOMMONCONTROLSEX controls{sizeof(controls), LAUNCHER_COMMON_CONTROLS};
    if (!InitCommonControlsEx(&controls)) {
        releaseMutex();
        return 1;
    }
    if (FAILED(OleInitialize(nullptr))) {
        releaseMutex();
        return 1;
    }
    // A failed language load undoes only the steps before it, in reverse order.
    if (!LoadLanguage(instance)) {
        XLangManager::Instance().FreeFonts();
        OleUninitialize();
        releaseMutex();
        return 1;
    }
    {
        XFrameworkSettings frameworkSettings;
        XFrameworkConfig::Get().Install(frameworkSettings);
    }
    RegisterXSkinMessages();
    // The system shows no critical-error message boxes; such errors go back to the calls that met
    // them.
    SetErrorMode(SEM_FAILCRITICALERRORS);

    // Stays 1 when the main window cannot be created.
    int exitCode = 1;
    {
        // The block ends main's lifetime before the framework, fonts and OLE are released.
        CMainWnd main;
        main.instance = instance;
        HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(LAUNCHER_ACCELERATORS));
        if (main.Create(switches.tray)) {
            MSG msg;
            // The loop ends on WM_QUIT (0) or an error (-1).
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
                if (PreTranslateLauncherMessage(main, msg)) continue;
                if (accelerators && main.window && TranslateAcceleratorW(main.window, accelerators, &msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            exitCode = 0;
        }
        // Runs whether or not Create succeeded.
        main.DestroyMembers();
    }
    XFrameworkConfig::Get().Release();
    XLangManager::Instance().FreeFonts();
    OleUninitialize();
    releaseMutex();
    return exitCode;
}
