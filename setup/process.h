// The process, shell and shortcut routines behind the setup script's built-ins: closing a
// program by its window class before its files go, waiting for it, finding a process by its
// executable name, opening files through the shell, starting a program with the shell's rights
// rather than ours, making shortcuts and pinning a program to the taskbar.
//
// Everything runs on the UI thread inside the built-in call; the pauses block the setup
// window's message handling for their length. Pauses and shell starts go through replaceable
// functions so that tests neither wait seconds nor open windows of the shell.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include "common/xstring.h"
#include "setup/tempcopy.h"

// The pause after each WM_CLOSE that CloseApp sends, and how long it waits for the window to
// answer that message (a hung window is given up on at once).
constexpr DWORD SETUP_CLOSE_PAUSE_MS = 3000;
constexpr UINT SETUP_CLOSE_SEND_TIMEOUT_MS = 5000;
// The step of WaitAppExit.
constexpr DWORD SETUP_WAIT_APP_STEP_MS = 100;
// How long the temporary shortcut of RunNonElevatedByShortcut stays for the shell to open it.
constexpr DWORD SETUP_SHORTCUT_START_PAUSE_MS = 2000;
// The temporary shortcut's name inside the install folder.
constexpr wchar_t SETUP_TEMP_SHORTCUT[] = L"~temp.lnk";
// The first Windows 10 build whose taskbar takes pins from programs.
constexpr DWORD SETUP_PIN_FIRST_BUILD = 17763;

// Without a prompt: while a window of the class exists, it is sent WM_CLOSE and given
// SETUP_CLOSE_PAUSE_MS; 0 as soon as the same window survives that, 1 when none is left (at
// once, without a pause, when there was none). The prompting form is CMainWnd::CloseApp.
int CloseApp(const XString& windowClass);
// Pauses while a window of the class exists and time is left, in steps of
// SETUP_WAIT_APP_STEP_MS taken from milliseconds; it does not say whether the window went.
void WaitAppExit(const XString& windowClass, int milliseconds);
// The identifier of the first process whose executable file name (no folder) equals name
// without regard to case; 0 when none does or the processes cannot be listed.
int FindProcess(const XString& name);
// ShellExecuteW(no owner, "open", file, parameters or none, no folder, SW_SHOW); on failure
// the trace gets "@@rShellExecute('%s')failed" with the file.
void ShellOpen(const XString& file, const XString* parameters);
// Starts the program with the rights of the desktop's shell process; when the shell cannot be
// asked, through a temporary shortcut in installFolder opened by the shell. 1 or 0.
int RunNonElevated(const XString& installFolder, const XString& program, const XString& arguments);
// Asks the desktop's shell process to start program (arguments, working folder, each left
// out when empty). The first failing HRESULT, else the shell's.
HRESULT ShellExecInExplorerProcess(const XString& program, const XString& arguments,
                                   const XString& folder);
// The shell's dispatch object behind a shell view's background (IShellDispatch2); the caller
// releases it.
HRESULT GetShellDispatchFromView(IShellView* view, IDispatch** dispatch);
// Makes SETUP_TEMP_SHORTCUT in folder (the temporary folder when folder is empty) to program
// with arguments, opens it with the Windows folder's explorer.exe, pauses, and deletes it; 1
// when the shell took the start.
int RunNonElevatedByShortcut(const XString& folder, const XString& program, const XString& arguments);
// Saves a shell link at linkFile ('/' made '\') to target, starting in the target's folder,
// shown normally, with the target's first icon; description and arguments only when not
// empty. 1 when the link was made and saved, else 0.
int CreateShortcut(XString linkFile, XString target, const XString& arguments,
                   const XString& description);
// Pins the item to the taskbar through the shell's pinned list (Windows 10 build
// SETUP_PIN_FIRST_BUILD and later); false on any failure.
bool PinToTaskbar(PCIDLIST_ABSOLUTE item);
// "PinToTaskbar@s": the item list of the path pinned; a trace line when that fails.
void PinPathToTaskbar(const XString& path);

// The pauses above, replaceable (null: Sleep); returns the previous function.
using SetupPauseFunction = void (*)(DWORD milliseconds);
SetupPauseFunction SetSetupPauseFunction(SetupPauseFunction function);
void SetupPause(DWORD milliseconds);
// The shell starts above (ShellOpen and the shortcut's explorer.exe) go through
// SetupShellExecute (setup/tempcopy.h), as ShellExecuteW would: verb "open", no owner, no
// folder, SW_SHOW; its hInstApp is the result.
// The start through the desktop's shell process, replaceable (null: ShellExecInExplorerProcess).
using ShellExecInExplorerFunction = HRESULT (*)(const XString& program, const XString& arguments,
                                                const XString& folder);
ShellExecInExplorerFunction SetShellExecInExplorerFunction(ShellExecInExplorerFunction function);
