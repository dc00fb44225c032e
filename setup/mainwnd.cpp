/*
 * Runs the setup window: construction gathers the program path, UI language, temporary folder and
 * command line, and Init then checks the package, reads the configuration and languages, may
 * relaunch from a temporary copy, creates the window and loads the skin. StaticWindowProc ties the
 * HWND to its CMainWnd through GWLP_USERDATA and forwards each message to WindowProc. WindowProc
 * turns commands, timers, registered extraction and HTTP messages, and folder-change notices into
 * skin script calls. Outside texts are passed to scripts through one global string variable rather
 * than pasted into script code. The exit code combines the script's DoExit value with the largest
 * code the extraction reported.
 */
#include "setup/mainwnd.h"

#include <cstdlib>

#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"
#include "common/dpi.h"
#include "common/lang.h"
#include "common/path.h"
#include "common/trace.h"
#include "setup/debugini.h"
#include "setup/extract.h"
#include "setup/installlog.h"
#include "setup/langload.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"
#include "setup/skinreaders.h"
#include "setup/tempcopy.h"
#include "skin/controls/listbox.h"
#include "skin/controls/progress.h"

namespace {

constexpr wchar_t kWindowTitle[] = L"Tovikware Setup";
constexpr DWORD kWindowStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_THICKFRAME |
                               WS_MINIMIZEBOX;

// Keys of the extraction's error texts by result code (1 to 6).
constexpr const wchar_t* kExtractErrorKeys[] = {
    L"ERR_CANT_CREATE_FOLDER", L"ERR_CANT_OPEN_FILE", L"ERR_CANT_WRITE_FILE",
    L"ERR_BROKEN_ARCHIVE",     L"ERR_CRC_ERROR",      L"ERR_NOT_ENOUGH_MEM",
};

// Looks key up in the INSTALLER section and puts argument (or nothing, when null) in place of each
// "${str1}".
XString InstallerText(const wchar_t* key, const wchar_t* argument) {
    XString text = XLangManager::Instance().GetText(key, L"INSTALLER");
    text.Replace(L"${str1}", argument ? argument : L"");
    return text;
}

}  // namespace

HMODULE GetRichEditModule() {
    // The lambda runs once per process; the first library that loads from the system folder is
    // kept, and a null result is cached too.
    static const HMODULE module = [] {
        for (const wchar_t* name : {L"MSFTEDIT.dll", L"RichEd32.dll", L"RichEd20.dll"})
            if (HMODULE loaded = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
                return loaded;
        return HMODULE(nullptr);
    }();
    return module;
}

// GetExtractMessages and GetRichEditModule are called once here, ahead of any window message, and
// the skin readers are installed before any skin is loaded.
CMainWnd::CMainWnd(const wchar_t* text)
    : modulePath(GetModulePath()), uiLanguage(GetUserDefaultUILanguage()),
      tempFolder(GetTempFolder()) {
    package.packagePath = modulePath;
    commandLine.Parse(text ? text : L"");
    GetExtractMessages();
    GetRichEditModule();
    InstallSetupSkinReaders();
}

// GWLP_USERDATA is cleared before DestroyWindow, so StaticWindowProc finds no object for the
// messages of a window whose owner is being destroyed.
CMainWnd::~CMainWnd() {
    skin.Clear(true);
    for (DirectoryChangeMonitor& monitor : monitors) monitor.Stop();
    if (window && IsWindow(window)) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
}

// A failed reload wins with 1; otherwise the larger value is returned, e.g. extractExitCode 3 and
// scriptExitCode 0 give 3.
int CMainWnd::ExitCode() const {
    if (loadFailed) return 1;
    const int extraction = int(extractExitCode);
    return scriptExitCode > extraction ? scriptExitCode : extraction;
}

bool CMainWnd::Init() {
    if (!instance) instance = GetModuleHandleW(nullptr);
    package.packagePath = modulePath;
    // Relative paths used while reading the package and skin resolve next to the program.
    SetCurrentDirectoryW(GetParentFolder(modulePath));

    SetupDebugSettings debug;
    // The debug INI is applied before the integrity check because it can change the package
    // settings and command line that the check and ReadData use.
    if (ReadDebugIni(modulePath, debug)) ApplyDebugIni(debug, package, commandLine);

    if (package.packageMode && !package.CheckPackageIntegrity(package.packagePath)) return false;
    const XString configName = package.packageMode ? package.info.config : package.configName;
    if (!ReadData(package, configName, commandLine, uiLanguage, config, languages)) {
        SetupMessageBox(nullptr, SETUP_TEXT_READ_DATA_ERROR, SETUP_BOX_CAPTION, MB_ICONWARNING);
        return false;
    }

    // Started means the copy takes over, so Init succeeds without a window; Mismatch sets quit and
    // fails; NotStarted falls through and runs in place.
    if (package.packageMode && config.launchInTemp && !IsRunningFromTempCopy(modulePath)) {
        switch (RelaunchFromTemp(modulePath, tempFolder, config.nameEng, commandLine.text)) {
        case RelaunchResult::Started: return true;
        case RelaunchResult::Mismatch: quit = true; return false;
        case RelaunchResult::NotStarted: break;
        }
    }

    if (!CreateSetupWindow()) return false;
    if (config.enableDarkMode) {
        DarkModeSetup::Instance().Init();
        DarkModeSetup::Instance().ApplyToWindow(window);
    }
    if (!config.title.IsEmpty()) SetWindowTextW(window, config.title);

    PrepareSkin();
    // The close goes through WindowProc's WM_CLOSE path, which clears the skin and the dark-mode
    // subclasses before the default handling destroys the window.
    if (!LoadConfiguredSkin()) {
        SendMessageW(window, WM_CLOSE, 0, 0);
        return false;
    }
    if (window) CenterWindowInWorkArea(window);   // the platform's CenterWindow without owner
    return true;
}

// An already registered class is accepted, so a second CMainWnd in the same process can still
// create its window. The window starts hidden at zero size, and this is passed as the creation
// parameter for StaticWindowProc.
bool CMainWnd::CreateSetupWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = StaticWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(SETUP_ICON_RESOURCE));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = SETUP_WINDOW_CLASS;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    window = CreateWindowExW(0, SETUP_WINDOW_CLASS, kWindowTitle, kWindowStyle, 0, 0, 0, 0,
                             nullptr, nullptr, instance, this);
    return window != nullptr;
}

// WM_NCCREATE is the first message that carries lpCreateParams; from then on the object is found
// through GWLP_USERDATA, and messages sent before it go to DefWindowProcW. At WM_NCDESTROY the
// link is cleared both ways, so later messages and the destructor no longer use the dead window.
LRESULT CALLBACK CMainWnd::StaticWindowProc(HWND target, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<CMainWnd*>(create->lpCreateParams);
        self->window = target;
        SetWindowLongPtrW(target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CMainWnd*>(GetWindowLongPtrW(target, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->WindowProc(message, wParam, lParam, result)) return result;
    if (message == WM_NCDESTROY && self) {
        SetWindowLongPtrW(target, GWLP_USERDATA, 0);
        self->window = nullptr;
    }
    return DefWindowProcW(target, message, wParam, lParam);
}

// Registered message ids are only known at run time, so they cannot be case labels and are checked
// by the if chain after the switch.
bool CMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const ExtractMessages& messages = GetExtractMessages();
    result = 0;
    switch (message) {
    case WM_DESTROY:
        // Returning false lets DefWindowProcW continue the destruction.
        if (quitOnDestroy) PostQuitMessage(0);
        quit = true;
        return false;
    case WM_CLOSE: {
        // Returning true swallows the close while a script runs or extraction is in progress, so
        // neither is cut off.
        if (skin.script.running || installState == SETUP_STATE_EXTRACTING) return true;
        skin.Clear(true);
        RemoveWindowSubclass(window, DarkMode::EraseBackgroundSubclassProc, DarkMode::kEraseBackgroundSubclass);
        DWORD_PTR menuBar = 0;
        if (DarkMode::HasSubclass(window, DarkMode::kMenuBarSubclass, &menuBar)) {
            RemoveWindowSubclass(window, DarkMode::MenuBarSubclassProc, DarkMode::kMenuBarSubclass);
            delete reinterpret_cast<DarkMode::MenuBarData*>(menuBar);   // its theme closes with it
        }
        return false;   // the default handling destroys the window
    }
    case WM_COMMAND:
        // A high word of 0 comes from a menu and 1 from an accelerator; such commands are dropped
        // while a built-in function runs.
        if (HIWORD(wParam) == 0 || HIWORD(wParam) == 1) {
            if (!builtinRunning) OnWindowCommand(LOWORD(wParam));
            return true;
        }
        if (HIWORD(wParam) == EN_CHANGE) {
            // Event handlers are numbered from 1, hence the minus one.
            const XString handler = skin.eventHandlers[SKINEVENT_ONEDITCHANGE - 1];
            if (!handler.IsEmpty()) skin.script.Run(handler);
            return true;
        }
        return false;
    case WM_TIMER:
        // The topmost timer is one-shot: it is killed before the window leaves the topmost state.
        if (wParam == SETUP_TIMER_TOPMOST) {
            KillTimer(window, SETUP_TIMER_TOPMOST);
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            return true;
        }
        if (wParam == SETUP_TIMER_MONITORS) {
            // The monitors' completion routines run while this thread waits alertably.
            if (monitors[0].IsActive() || monitors[1].IsActive()) SleepEx(0, TRUE);
            return true;
        }
        return false;
    default: break;
    }
    if (message == messages.openFile) {
        // The result is a pointer to fileTarget's buffer, which stays valid until the next
        // open-file message reassigns it.
        result = OnExtractOpenFile(reinterpret_cast<const wchar_t*>(wParam),
                                   reinterpret_cast<const wchar_t*>(lParam));
        return true;
    }
    if (message == messages.progress) {
        OnExtractProgress(wParam, lParam);
        return true;
    }
    if (message == messages.completed) {
        OnExtractCompleted(wParam, reinterpret_cast<wchar_t*>(lParam));
        return true;
    }
    if (message == messages.cantOpenFile) {
        result = OnExtractCantOpenFile(reinterpret_cast<const wchar_t*>(wParam));
        return true;
    }
    if (message == messages.setExitCode) {
        // The extraction's exit code only grows, so the worst code reported is the one kept.
        if (uint32_t(wParam) > extractExitCode) extractExitCode = uint32_t(wParam);
        return true;
    }
    if (message == GetHttpCompleteMessage()) {
        OnHttpComplete(*this, wParam, lParam);
        return true;
    }
    // Sent from a monitor's completion routine on this thread with the monitor's id; lParam is
    // not read, since any process can send a registered message.
    const auto isWatching = [wParam](const DirectoryChangeMonitor& monitor) {
        return monitor.IsActive() && wParam == WPARAM(monitor.GetId());
    };
    if (message == GetDirectoryChangeMonitorMessage() && (isWatching(monitors[0]) || isWatching(monitors[1]))) {
        RestartAfterFolderChange();
        return true;
    }
    return false;
}

// The close commands post WM_CLOSE instead of closing directly, so WindowProc can still refuse it
// during extraction or a running script.
void CMainWnd::OnWindowCommand(UINT id) {
    switch (id) {
    case SETUP_CMD_ESCAPE:
        if (installState == SETUP_STATE_IDLE) PostMessageW(window, WM_CLOSE, 0, 0);
        break;
    case SETUP_CMD_EXIT:
    case SETUP_CMD_CANCEL:
    case SETUP_CMD_ERROR_EXIT: PostMessageW(window, WM_CLOSE, 0, 0); break;
    case SETUP_CMD_INSTALL: DoInstall(); break;
    case SETUP_CMD_ENTER: skin.DoScript(L"OnEnterKey();"); break;
    case SETUP_CMD_RELOAD_LANGUAGE: ApplyLanguage(); break;
    case SETUP_CMD_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
    // Posting defers the reload until the current command has returned.
    case SETUP_CMD_CTRL_R: PostMessageW(window, WM_COMMAND, SETUP_CMD_RELOAD_LANGUAGE, 0); break;
    case SETUP_CMD_SELECT_LANG: ShowLanguageMenu(); break;
    default: break;   // CMD_PREV, CMD_NEXT, Ctrl+F12: the skin's own handlers act
    }
}

// Item ids are SETUP_LANGUAGE_MENU_BASE plus the entry index, e.g. the third language is 1002 and
// becomes index 2; 0 means the menu was dismissed.
void CMainWnd::ShowLanguageMenu() {
    if (languages.entries.empty()) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    for (size_t i = 0; i < languages.entries.size(); ++i)
        AppendMenuW(menu, MF_STRING | (int(i) == languages.current ? MF_CHECKED : 0),
                    SETUP_LANGUAGE_MENU_BASE + i, languages.entries[i].displayName);
    const int chosen = skin.TrackLanguageMenu(window, menu);
    DestroyMenu(menu);
    if (chosen == 0) return;
    const int index = chosen - int(SETUP_LANGUAGE_MENU_BASE);
    if (index >= 0 && size_t(index) < languages.entries.size()) languages.current = index;
    // An out-of-range index leaves the selection unchanged, but the reload still runs.
    ApplyLanguage();
}

// The state switches to extracting before OnBeforeExtract runs, so a nested call returns at the
// guard.
void CMainWnd::DoInstall() {
    if (installState != SETUP_STATE_IDLE) {
        XTrace(L"DoInstall() \xC911\xBCF5 \xD638\xCD9C");
        return;
    }
    installState = SETUP_STATE_EXTRACTING;
    EnableMenuItem(GetSystemMenu(window, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    SetupExtractStart start;
    start.window = window;
    start.packagePath = package.packagePath;
    start.stubSize = package.info.stubSize;
    skin.DoScript(L"OnBeforeExtract();");
    // A DoExit from OnBeforeExtract has already posted WM_CLOSE and reset the state to idle, so
    // extraction must not start.
    if (exitRequested) return;
    if (commandLine.isLog) {
        XString folder = config.instPath;
        AddEndBS(folder);
        // With logging on, the install log is placed in the install folder.
        SetLogPath(folder + XINSTALL_LOG_NAME);
        WriteLog(L"Installation started. (%s)", config.instPath.GetString());
    }
    start.archiveSize = package.info.archiveSize;
    start.folderMode = !package.packageMode;
    start.installFolder = config.instPath;
    StartExtraction(start);
}

// The extractor's proposed target is shown unless the skin's OnOpenFileToWrite returns a string,
// which replaces it; an empty target shows the entry name instead.
LRESULT CMainWnd::OnExtractOpenFile(const wchar_t* name, const wchar_t* proposedTarget) {
    if (!skin.loaded) return 0;
    fileTarget = proposedTarget ? proposedTarget : L"";
    const XString entryName = name ? name : L"";
    XString answer;
    if (RunWithText(L"OnOpenFileToWrite(%s);", entryName) && GetStringResult(answer))
        fileTarget = answer;
    const XString shown = fileTarget.IsEmpty() ? entryName : fileTarget;
    skin.SetControlText(L"STATIC_CUR_FILE_NAME", shown);
    if (auto* list = dynamic_cast<XListBox*>(skin.GetControl(L"LISTBOX_FILES"))) {
        list->AddString(shown);
        list->EnsureVisible(list->GetCount() - 1);
    }
    return reinterpret_cast<LRESULT>(fileTarget.GetString());
}

// Progress is kept in tenths of a percent: done 250 of 1000 gives 250 and the text "25%"; the bar
// redraws only when the value changes.
void CMainWnd::OnExtractProgress(WPARAM done, LPARAM total) {
    const int perMille = MulDiv(int(done), 1000, int(total));
    if (auto* progress = dynamic_cast<XProgress*>(skin.GetControl(L"PROGRESS_INSTALL"))) {
        if (progress->pos != perMille) {
            progress->pos = perMille;
            progress->DrawContent(true);
            progress->Invalidate();
        }
    }
    skin.SetControlText(L"STATIC_INSTALL_STATE", FormatString(L"%d%%", perMille / 10));
}

// Code 0 is success; codes 1 to 6 pick an error text with text as its argument, e.g. 4 gives
// ERR_BROKEN_ARCHIVE; any other code is shown in hex, e.g. 9 as "ERROR:0x9".
void CMainWnd::OnExtractCompleted(WPARAM code, wchar_t* text) {
    if (code == 0) {
        installState = SETUP_STATE_SUCCEEDED;
        skin.DoScript(L"OnSuccess();");
    } else {
        installState = SETUP_STATE_FAILED;
        const XString errorText =
            code >= 1 && code <= 6 ? InstallerText(kExtractErrorKeys[code - 1], text)
                                   : FormatString(L"ERROR:0x%x", unsigned(code));
        RunWithText(L"OnFailed(%s);", errorText);
    }
    // text is released here with free, so the sender must pass a malloc-allocated buffer. A hidden
    // window closes itself once extraction ends.
    free(text);
    if (!showWindow) PostMessageW(window, WM_CLOSE, 0, 0);
}

LRESULT CMainWnd::OnExtractCantOpenFile(const wchar_t* path) {
    if (!showWindow) return IDIGNORE;   // 5: a silent run answers without a box
    return SetupMessageBox(window, InstallerText(L"MSG_FILE_OPEN_ERROR", path), config.title,
                           MB_RETRYCANCEL | MB_ICONERROR);
}

// The global is declared on first use, given the value, and the call runs with the variable's name
// in place of %s: "OnFailed(%s);" becomes "OnFailed(SETUP_EVENT_TEXT);". It returns false when no
// skin is loaded or the value cannot be set.
bool CMainWnd::RunWithText(const wchar_t* callFormat, const XString& text) {
    if (!skin.loaded) return false;
    // The variable is declared by a fixed text; only its value comes from outside.
    if (!skin.script.globals || !skin.script.globals->FindVarUp(SETUP_SCRIPT_TEXT_VAR))
        skin.DoScript(FormatString(L"string %s = '';", SETUP_SCRIPT_TEXT_VAR));
    if (!skin.script.SetStringVar(SETUP_SCRIPT_TEXT_VAR, text)) return false;
    return skin.DoScript(FormatString(callFormat, SETUP_SCRIPT_TEXT_VAR));
}

// Deref follows a reference to its value; any tag other than the two string tags returns false and
// leaves text untouched.
bool CMainWnd::GetStringResult(XString& text) {
    const XScriptValue* value = skin.script.lastResult.Deref();
    if (value->tag != XSV_STRING && value->tag != XSV_CONST_STRING) return false;
    text = value->GetString();
    return true;
}

int CMainWnd::MessageBox(const XString& text, UINT type) {
    return SetupMessageBox(window, text, config.title, type);
}

// The built-in table is tried first and HandleOwnBuiltin only when it declines; input is switched
// back on whichever handles the call.
bool CMainWnd::CallFunc(const wchar_t* mangledName, XScriptValue* const* args,
                        XScriptValue* result) {
    // While a built-in runs (a long one keeps the messages flowing), a script's call of
    // another is left to the skin.
    if (builtinRunning) return false;
    // Meanwhile the skin takes no mouse input and shows itself disabled.
    SetSkinInputAllowed(false);
    builtinRunning = true;
    bool handled = false;
    if (SetupBuiltinFunction builtins = GetSetupBuiltinFunction())
        handled = builtins(*this, mangledName, args, result);
    if (!handled) handled = HandleOwnBuiltin(mangledName, args, result);
    builtinRunning = false;
    SetSkinInputAllowed(true);
    return handled;
}

void CMainWnd::SetSkinInputAllowed(bool allowed) {
    AControlBase* root = skin.root;
    root->inputAllowed = allowed;
    root->ApplyEnable();
    root->DrawContent(false);
    root->Invalidate();
}

// The built-ins that change the window's own state; the others come with the built-in table.
bool CMainWnd::HandleOwnBuiltin(const wchar_t* mangledName, XScriptValue* const* args,
                                XScriptValue* result) {
    const XString name = mangledName ? mangledName : L"";
    if (name == L"DoExit@v" || name == L"DoExit@i") {
        exitRequested = 1;
        // Resetting the state to idle keeps WindowProc from refusing the posted WM_CLOSE.
        installState = SETUP_STATE_IDLE;
        if (name == L"DoExit@i") scriptExitCode = args[0]->Deref()->payload.intValue;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return true;
    }
    if (name == L"ShowMainWindow@i") {
        showWindow = args[0]->Deref()->payload.intValue;
        ShowWindow(window, showWindow ? SW_SHOW : SW_HIDE);
        // shownTime records when the window was last shown, in GetTickCount64 milliseconds.
        if (showWindow) shownTime = GetTickCount64();
        return true;
    }
    if (name == L"SetLanguage@s") {
        languages.SetLanguage(args[0]->Deref()->GetString());
        // The reload is posted even when SetLanguage found no match, in which case the selection
        // stays as it was.
        PostMessageW(window, WM_COMMAND, SETUP_CMD_RELOAD_LANGUAGE, 0);
        return true;
    }
    return false;
}

// The monitors are stopped first so no further change notices arrive; the posted close runs after
// this returns, while the new instance is started at once.
void CMainWnd::RestartAfterFolderChange() {
    for (DirectoryChangeMonitor& monitor : monitors) monitor.Stop();
    Sleep(SETUP_RESTART_PAUSE_MS);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ShellExecuteW(nullptr, L"open", modulePath, nullptr, nullptr, SW_SHOW);
}
