// The script debug console: lines of script output sent by WM_COPYDATA to a top-level window of
// class "#32770" titled "XScriptDebugConsole", when one exists.
#pragma once
#include <windows.h>

// The console's window class and title.
constexpr const wchar_t* XSCRIPT_CONSOLE_CLASS = L"#32770";
constexpr const wchar_t* XSCRIPT_CONSOLE_TITLE = L"XScriptDebugConsole";
// Characters of one line; a longer line arrives cut to XSCRIPT_CONSOLE_CHARS - 1.
constexpr int XSCRIPT_CONSOLE_CHARS = 4096;
// How long a line waits for the console; a hung or slow console does not hold the skin up.
constexpr UINT XSCRIPT_CONSOLE_TIMEOUT_MS = 1000;

// Sends one formatted line (msvcrt formatting: "%s" is a wide string) with a level (0 errors,
// 1 everything else). Without a console nothing is formatted and 0 is returned; otherwise the
// console's answer, or 0 when it did not answer in time.
LRESULT XScriptDebugPrint(int level, const wchar_t* format, ...);
// Formats first (always), then sends the text with level 1.
void XScriptDebugPrintf(const wchar_t* format, ...);
