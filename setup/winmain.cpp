/*
 * Runs the setup process from start to exit. SetupMain prepares locale, DPI, messages and the
 * framework. It then asks NeedsElevation through the replaceable SetupElevation functions and
 * either restarts elevated or builds the window and runs RunSetupMessageLoop, which passes each
 * message to ProcessSetupMessage. Once COM has started, every path reaches the same clean-up.
 */
#include "setup/winmain.h"

#include <clocale>
#include <objbase.h>
#include <shellapi.h>

#include "common/dpi.h"
#include "common/lang.h"
#include "common/trace.h"
#include "image/framework.h"
#include "setup/builtins.h"
#include "setup/hooks.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "setup/tempcopy.h"
#include "setup/versioncheck.h"
#include "skin/skin.h"

namespace {

bool HasMarkerResource(HINSTANCE instance) {
    return FindResourceW(instance, MAKEINTRESOURCEW(SETUP_NO_ELEVATION_RESOURCE), RT_RCDATA) != nullptr;
}

int QueryTokenElevation() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return -1;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // A failed question gives -1, the same as a token that cannot be opened.
    const BOOL asked = GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    if (!asked) return -1;
    return elevation.TokenIsElevated ? 1 : 0;
}

bool RunAsAdministrator(const wchar_t* path, const wchar_t* parameters, DWORD& error) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.lpVerb = L"runas";
    info.lpFile = path;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    if (SetupShellExecute(&info)) return true;
    error = GetLastError();
    return false;
}

}  // namespace

SetupElevation SystemElevation() {
    SetupElevation elevation;
    elevation.hasMarker = HasMarkerResource;
    elevation.queryElevation = QueryTokenElevation;
    elevation.runElevated = RunAsAdministrator;
    return elevation;
}

bool NeedsElevation(const SetupElevation& elevation, HINSTANCE instance) {
    if (elevation.hasMarker(instance)) return false;
    // A token that cannot be asked counts as elevated.
    return elevation.queryElevation() == 0;
}

void ProcessSetupMessage(CMainWnd& main, HACCEL accelerators, MSG& msg, uint64_t now) {
    // Tab is taken before IsDialogMessageW can handle it, and only for the window's direct
    // children. GetNextDlgTabItem with FALSE gives the next item whether or not Shift is held.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && main.window &&
        GetParent(msg.hwnd) == main.window) {
        // Shift+Tab moves forward too.
        if (HWND next = GetNextDlgTabItem(main.window, msg.hwnd, FALSE)) SetFocus(next);
        return;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        // Bit 30 of lParam is set for an auto-repeated key, so holding Enter runs nothing more,
        // and a shownTime of 0 means the window has not been shown. Example: shown at 10000 ms, an
        // Enter at 10500 is ignored and one at 10700 runs the script.
        if ((msg.lParam & (1 << 30)) || main.shownTime == 0) return;
        if (now - main.shownTime >= SETUP_ENTER_DELAY_MS) main.skin.DoScript(L"OnEnterKey();");
        return;
    }
    if (main.window && IsDialogMessageW(main.window, &msg)) return;
    if (main.window && accelerators && TranslateAcceleratorW(main.window, accelerators, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void RunSetupMessageLoop(CMainWnd& main, HACCEL accelerators) {
    MSG msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on error, and both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // This is worked out before ProcessSetupMessage runs. After a Tab or Enter the quit flag
        // is not checked, so a quit set by "OnEnterKey();" ends the loop at the next other
        // message.
        const bool ownRule = msg.message == WM_KEYDOWN &&
                             ((msg.wParam == VK_TAB && main.window && GetParent(msg.hwnd) == main.window) ||
                              msg.wParam == VK_RETURN);
        ProcessSetupMessage(main, accelerators, msg, GetTickCount64());
        if (!ownRule && main.quit) break;
    }
}

int SetupMain(HINSTANCE instance, const wchar_t* commandLine, const SetupElevation& elevation) {
    _wsetlocale(LC_ALL, L"");
    XDpi& dpi = XDpi::Instance();
    dpi.LoadFunctions();
    dpi.systemDpi = GetSystemDpi();
    RegisterXSkinMessages();
    RegisterSetupMessages();
    // A builtin function set beforehand, as a test may do, is kept.
    if (!GetSetupBuiltinFunction()) SetSetupBuiltinFunction(DispatchSetupBuiltin);
    SetHttpCompleteFunction(OnVersionCheckComplete);
    {
        XFrameworkSettings frameworkSettings;
        XFrameworkConfig::Get().Install(frameworkSettings);
    }
    // Failing here returns 99 before the crash hooks are installed, and none of the clean-up below
    // runs.
    if (FAILED(CoInitialize(nullptr))) return SETUP_EXIT_NO_COM;
    SetErrorMode(SEM_FAILCRITICALERRORS);
    SetupCrashHooks& crashHooks = GetSetupCrashHooks();
    if (crashHooks.install) crashHooks.install();
    XTrace(L"pelmor-start");

    int exitCode = 0;
    bool runAsIs = true;
    if (NeedsElevation(elevation, instance)) {
        XTrace(L"pelmor-(IsElevated2() == FALSE )");
        DWORD error = 0;
        // When the elevated restart starts, this instance does no work and returns 0; when it
        // fails, the run goes on unelevated.
        if (elevation.runElevated(GetModulePath(), commandLine, error)) runAsIs = false;
        else XTrace(L"pelmor-(RunElevated() == FALSE ), err=%u", unsigned(error));
    }
    if (runAsIs) {
        XTrace(L"pelmor-main");
        // main lives only in this block, so the window object is destroyed before COM, the fonts
        // and the framework are released below.
        CMainWnd main(commandLine);
        main.instance = instance;
        if (!main.Init()) {
            exitCode = 1;
        } else if (!main.window) {
            // Init succeeded without making a window, so no loop runs and the exit code is taken
            // at once.
            exitCode = main.ExitCode();
        } else {
            HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(SETUP_ACCELERATORS));
            RunSetupMessageLoop(main, accelerators);
            exitCode = main.ExitCode();
        }
    }
    if (crashHooks.restore) crashHooks.restore();
    CoUninitialize();
    XLangManager::Instance().FreeFonts();
    XFrameworkConfig::Get().Release();
    XTrace(L"pelmor exit : %d", exitCode);
    return exitCode;
}
