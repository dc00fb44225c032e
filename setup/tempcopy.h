// Relaunch from a temporary copy: an uninstaller must delete the folder it runs from, its own
// file included, so it copies itself into the temporary folder, checks that the copy is the
// same file byte for byte, starts the copy with the same arguments and ends. The copy knows
// itself by the marker in its name.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include "common/xstring.h"

// The marker of a temporary copy's name: name_eng + marker, then name_eng + N + marker.
constexpr wchar_t SETUP_TEMP_MARKER[] = L"~vemto~temp~.exe";
constexpr int SETUP_TEMP_MAX_NUMBER = 9999;
constexpr DWORD SETUP_COMPARE_BLOCK = 4096;
// GetFinalPathNameByHandleW's buffer and the longest path taken from it.
constexpr DWORD SETUP_FINAL_PATH_CHARS = 32768;
constexpr wchar_t SETUP_TEXT_TEMP_MISMATCH[] =
    L"The temporary executable does not match the original file or could not be verified.\n\n"
    L"Setup will now exit.";

// Starts a program through the shell (ShellExecuteExW unless a test replaces it).
using SetupShellExecuteFunction = BOOL (*)(SHELLEXECUTEINFOW* info);
BOOL SetupShellExecute(SHELLEXECUTEINFOW* info);
SetupShellExecuteFunction SetSetupShellExecuteFunction(SetupShellExecuteFunction function);

// Whether modulePath, lower-cased, contains the marker.
bool IsRunningFromTempCopy(const XString& modulePath);
// The n-th name tried: nameEng + marker for 0, nameEng + n + marker after.
XString TempCopyName(const XString& nameEng, int n);

// The whole of modulePath's file equals what copy reads from its current position, compared
// in blocks; false when either cannot be read or they differ.
bool CompareFileWithModule(const XString& modulePath, HANDLE copy);

enum class RelaunchResult {
    Started,        // the copy runs; this instance ends without a window, exit code 0
    NotStarted,     // no copy could be made or started; this instance goes on
    Mismatch,       // the copy did not verify: its box has been shown, exit code 1
};
using CompareFileFunction = bool (*)(const XString& modulePath, HANDLE copy);
// Copies modulePath to the first free name in tempFolder (with its final backslash), verifies
// it with compare while the copy is held open, and starts it with arguments.
RelaunchResult RelaunchFromTemp(const XString& modulePath, const XString& tempFolder,
                                const XString& nameEng, const XString& arguments,
                                CompareFileFunction compare = CompareFileWithModule);
