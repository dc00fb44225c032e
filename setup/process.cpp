/*
 * Runs the process, shell and shortcut work: windows found by class are sent WM_CLOSE and given a
 * pause, processes are looked up in a snapshot, files are opened through SetupShellExecute, and a
 * program is started by the desktop shell's ShellExecute. Pauses and the in-shell start go through
 * the file-wide pointers pauseFunction and explorerFunction, which the setters swap and reset to
 * Sleep and ShellExecInExplorerProcess on null. RunNonElevated falls back to
 * RunNonElevatedByShortcut only on a failing HRESULT. COM interfaces sit in ComRef and variant
 * texts in TextVariant, so early returns release what was obtained.
 */
#include "setup/process.h"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include "common/path.h"
#include "common/trace.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"

namespace {

void SleepPause(DWORD milliseconds) { Sleep(milliseconds); }
// ShellExecuteW(no owner, "open", file, parameters, no folder, SW_SHOW) through the
// replaceable shell start.
HINSTANCE ShellOpenFile(const wchar_t* file, const wchar_t* parameters) {
    // Zeroing leaves hwnd and lpDirectory null; cbSize must be set or the call does not accept the
    // structure.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI;   // as ShellExecuteW: no error box of the shell
    info.lpVerb = L"open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOW;
    SetupShellExecute(&info);
    // hInstApp carries the outcome; ShellStarted reads values above 32 as success, 32 and below
    // being ShellExecute's error codes.
    return info.hInstApp;
}

SetupPauseFunction pauseFunction = SleepPause;
ShellExecInExplorerFunction explorerFunction = ShellExecInExplorerProcess;

HWND FindClassWindow(const XString& windowClass) { return FindWindowW(windowClass, nullptr); }

// Sends WM_CLOSE, giving up on a hung window, then pauses for the program to end.
void AskToClose(HWND window) {
    DWORD_PTR answer = 0;
    // SMTO_ABORTIFHUNG returns at once for a hung window rather than waiting out the timeout; the
    // answer is ignored and the pause follows either way.
    SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, SETUP_CLOSE_SEND_TIMEOUT_MS, &answer);
    SetupPause(SETUP_CLOSE_PAUSE_MS);
}

bool ShellStarted(HINSTANCE result) { return reinterpret_cast<INT_PTR>(result) > 32; }

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    // Gives the slot's address to an out parameter without releasing anything first, so each
    // ComRef is filled once.
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// A VARIANT holding a BSTR copy of text, or VT_EMPTY for an empty text; cleared on scope exit.
struct TextVariant {
    VARIANT v;
    bool failed = false;
    explicit TextVariant(const XString& text) {
        VariantInit(&v);
        if (text.IsEmpty()) return;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text);
        failed = v.bstrVal == nullptr;
        if (failed) v.vt = VT_EMPTY;
    }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    ~TextVariant() { VariantClear(&v); }
};

// The shell's pinned list of the taskbar: only Modify is called, in the sixteenth slot.
struct IPinnedListModify : IUnknown {
    // Placeholders, never called; with IUnknown's three methods they form the sixteen table
    // entries that precede Modify.
    virtual HRESULT STDMETHODCALLTYPE Slot3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot9() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot10() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot11() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot13() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot14() = 0;
    virtual HRESULT STDMETHODCALLTYPE Slot15() = 0;
    virtual HRESULT STDMETHODCALLTYPE Modify(PCIDLIST_ABSOLUTE unpin, PCIDLIST_ABSOLUTE pin, int caller) = 0;
};
// Identifiers for the CoCreateInstance in PinToTaskbar; kPinCaller goes unchanged into Modify's
// last argument.
constexpr CLSID kTaskbarPinClass = {0x90AA3A4E, 0x1CBA, 0x4233, {0xB8, 0xBB, 0x53, 0x57, 0x73, 0xD4, 0x84, 0x49}};
constexpr IID kPinnedListInterface = {0x0DD79AE2, 0xD156, 0x45D4, {0x9E, 0xEB, 0x3B, 0x54, 0x97, 0x69, 0xE9, 0x40}};
constexpr int kPinCaller = 0x7FFFFFFF;

// The system's own version (RtlGetVersion, which no manifest changes); false when unknown.
bool GetSystemVersion(RTL_OSVERSIONINFOW& info) {
    using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto getVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    // Zeroed first so a failure leaves no stale numbers; the size field must be set before the
    // call, and 0 from it is STATUS_SUCCESS.
    info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    return getVersion && getVersion(&info) == 0;
}

}  // namespace

SetupPauseFunction SetSetupPauseFunction(SetupPauseFunction function) {
    const SetupPauseFunction previous = pauseFunction;
    pauseFunction = function ? function : SleepPause;
    return previous;
}

void SetupPause(DWORD milliseconds) { pauseFunction(milliseconds); }

ShellExecInExplorerFunction SetShellExecInExplorerFunction(ShellExecInExplorerFunction function) {
    const ShellExecInExplorerFunction previous = explorerFunction;
    explorerFunction = function ? function : ShellExecInExplorerProcess;
    return previous;
}

// Returns 1 once no window of the class is left and 0 when the user cancels; each OK sends
// WM_CLOSE to the surviving window again, and a different window is asked without a prompt.
int CMainWnd::CloseApp(const XString& windowClass, const XString& prompt) {
    for (;;) {
        const HWND found = FindClassWindow(windowClass);
        if (!found) return 1;
        AskToClose(found);
        // The same window survived: the user decides; a new one of the class is asked again.
        if (FindClassWindow(windowClass) == found &&
            SetupMessageBox(window, prompt, config.title, MB_OKCANCEL) == IDCANCEL)
            return 0;
    }
}

int CloseApp(const XString& windowClass) {
    while (const HWND found = FindClassWindow(windowClass)) {
        AskToClose(found);
        if (FindClassWindow(windowClass) == found) return 0;
    }
    return 1;
}

void WaitAppExit(const XString& windowClass, int milliseconds) {
    // left drops by the step and the loop stops below 1: 250 gives pauses at 250, 150 and 50,
    // while 0 or less pauses not at all; the window is looked for before each pause.
    for (int left = milliseconds; left >= 1 && FindClassWindow(windowClass);
         left -= int(SETUP_WAIT_APP_STEP_MS))
        SetupPause(SETUP_WAIT_APP_STEP_MS);
}

int FindProcess(const XString& name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    int found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, name) == 0) found = int(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

void ShellOpen(const XString& file, const XString* parameters) {
    if (!ShellStarted(ShellOpenFile(file, parameters ? parameters->GetString() : nullptr)))
        XTrace(L"@@rShellExecute('%s')failed", file.GetString());
}

int RunNonElevated(const XString& installFolder, const XString& program, const XString& arguments) {
    // The program's parent folder is the working folder; installFolder only matters to the
    // shortcut fallback.
    const HRESULT hr = explorerFunction(program, arguments, GetParentFolder(program));
    if (SUCCEEDED(hr)) return 1;
    XTrace(L"@@rerr at ShellExecInExplorerProcess() - hr:0x%x)", unsigned(hr));
    return RunNonElevatedByShortcut(installFolder, program, arguments);
}

HRESULT GetShellDispatchFromView(IShellView* view, IDispatch** dispatch) {
    *dispatch = nullptr;
    ComRef<IDispatch> background;
    // The chain goes from the view's background object to its folder view, from that to its
    // Application, and from there to IShellDispatch2.
    HRESULT hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out());
    if (FAILED(hr)) return hr;
    ComRef<IShellFolderViewDual> folderView;
    hr = background.p->QueryInterface(IID_IShellFolderViewDual, folderView.Out());
    if (FAILED(hr)) return hr;
    ComRef<IDispatch> application;
    hr = folderView.p->get_Application(&application.p);
    if (FAILED(hr)) return hr;
    if (!application.p) return E_FAIL;
    return application.p->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(dispatch));
}

HRESULT ShellExecInExplorerProcess(const XString& program, const XString& arguments,
                                   const XString& folder) {
    ComRef<IShellWindows> windows;
    // CLSCTX_LOCAL_SERVER reaches the running shell's window list; COM must already be initialised
    // on this thread, or this call's failure is what comes back.
    HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                  windows.Out());
    if (FAILED(hr)) return hr;
    VARIANT location, root;
    VariantInit(&location);
    VariantInit(&root);
    long desktopHandle = 0;
    ComRef<IDispatch> desktop;
    // FindWindowSW answers S_FALSE when no desktop window is found, so anything but S_OK, or no
    // dispatch object, ends here with E_FAIL.
    if (windows.p->FindWindowSW(&location, &root, SWC_DESKTOP, &desktopHandle, SWFO_NEEDDISPATCH,
                                &desktop.p) != S_OK ||
        !desktop.p)
        return E_FAIL;
    ComRef<IShellBrowser> browser;
    hr = IUnknown_QueryService(desktop.p, SID_STopLevelBrowser, IID_IShellBrowser, browser.Out());
    if (FAILED(hr)) return hr;
    ComRef<IShellView> view;
    hr = browser.p->QueryActiveShellView(&view.p);
    if (FAILED(hr)) return hr;
    if (!view.p) return E_FAIL;
    ComRef<IShellDispatch2> shell;
    hr = GetShellDispatchFromView(view.p, reinterpret_cast<IDispatch**>(&shell.p));
    if (FAILED(hr)) return hr;
    // file is freed by hand on each later return; the TextVariants clear themselves.
    BSTR file = SysAllocString(program);
    if (!file) return E_OUTOFMEMORY;
    TextVariant parameters(arguments), directory(folder), operation{XString()}, show{XString()};
    if (parameters.failed || directory.failed) {
        SysFreeString(file);
        return E_OUTOFMEMORY;
    }
    hr = shell.p->ShellExecute(file, parameters.v, directory.v, operation.v, show.v);
    SysFreeString(file);
    return hr;
}

int RunNonElevatedByShortcut(const XString& folder, const XString& program, const XString& arguments) {
    XTrace(L"RunNonElevated-'%s','%s'", program.GetString(), arguments.GetString());
    // Without an install folder the shortcut goes to the temporary folder, not to the root of
    // the current drive.
    const XString link = JoinPath(folder.IsEmpty() ? GetTempFolder() : folder, SETUP_TEMP_SHORTCUT, L"\\");
    if (!CreateShortcut(link, program, arguments, XString())) return 0;
    wchar_t windowsFolder[MAX_PATH] = {};
    // When the buffer is too small the call returns the needed size, terminator included, so
    // MAX_PATH or more is treated as failure; the link made above is deleted on that path too.
    const UINT length = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        DeleteFileW(link);
        return 0;
    }
    const XString explorer = XString(windowsFolder) + L"\\explorer.exe";
    // explorer.exe gets the link as its only parameter; the pause keeps the link on disk while it
    // is opened, and the result only says whether explorer.exe was started.
    const HINSTANCE started = ShellOpenFile(explorer, link);
    SetupPause(SETUP_SHORTCUT_START_PAUSE_MS);
    DeleteFileW(link);
    return ShellStarted(started) ? 1 : 0;
}

int CreateShortcut(XString linkFile, XString target, const XString& arguments,
                   const XString& description) {
    ToBackslashes(linkFile);
    ToBackslashes(target);
    ComRef<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out())))
        return 0;
    ComRef<IPersistFile> file;
    if (FAILED(link.p->QueryInterface(IID_IPersistFile, file.Out()))) return 0;
    // Only SetPath and Save decide the result; failures of the other setters are ignored.
    const bool pathSet = SUCCEEDED(link.p->SetPath(target));
    link.p->SetWorkingDirectory(GetParentFolder(target));
    link.p->SetShowCmd(SW_SHOW);
    link.p->SetIconLocation(target, 0);
    if (!description.IsEmpty()) link.p->SetDescription(description);
    if (!arguments.IsEmpty()) link.p->SetArguments(arguments);
    return pathSet && SUCCEEDED(file.p->Save(linkFile, TRUE)) ? 1 : 0;
}

bool PinToTaskbar(PCIDLIST_ABSOLUTE item) {
    // A non-NT platform, a major version below 10 or a build below SETUP_PIN_FIRST_BUILD returns
    // false before any COM object is made.
    RTL_OSVERSIONINFOW version;
    if (!GetSystemVersion(version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT ||
        version.dwMajorVersion < 10 || version.dwBuildNumber < SETUP_PIN_FIRST_BUILD)
        return false;
    ComRef<IPinnedListModify> list;
    if (FAILED(CoCreateInstance(kTaskbarPinClass, nullptr, CLSCTX_INPROC_SERVER, kPinnedListInterface,
                                list.Out())))
        return false;
    return SUCCEEDED(list.p->Modify(nullptr, item, kPinCaller));
}

void PinPathToTaskbar(const XString& path) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path);
    // item is freed whenever it was made, pinned or not; a null item counts as a failed pin and is
    // traced with the path.
    const bool pinned = item && PinToTaskbar(item);
    if (item) ILFree(item);
    if (!pinned) XTrace(L"PinCurrentAppToTaskbarImpl(%s)\xC2E4\xD328", path.GetString());
}
