/*
 * Formats script output lines into a fixed stack buffer and sends each one to the debug console
 * window with WM_COPYDATA, waiting at most the console timeout. XScriptDebugPrint looks for the
 * console first and formats nothing without one. XScriptDebugPrintf always formats, then passes
 * the result through XScriptDebugPrint as "%s" at level 1, so the text is copied a second time.
 */
#include "skin/console.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace {

// Formats into text (XSCRIPT_CONSOLE_CHARS characters) with our own terminator: msvcrt leaves
// none when it truncates. Returns the length.
size_t FormatLine(wchar_t* text, const wchar_t* format, va_list args) {
    // The count leaves the last slot for the terminator. When msvcrt truncates it returns a
    // negative value, so the length is then measured from the buffer.
    const int written = _vsnwprintf(text, XSCRIPT_CONSOLE_CHARS - 1, format, args);
    text[XSCRIPT_CONSOLE_CHARS - 1] = L'\0';
    return written >= 0 ? size_t(written) : wcslen(text);
}

LRESULT SendLine(HWND console, int level, const wchar_t* text, size_t length) {
    COPYDATASTRUCT data;
    data.dwData = ULONG_PTR(uint32_t(level));
    // The byte count includes the terminator, so the console receives a null-terminated string: 5
    // characters send 12 bytes.
    data.cbData = DWORD((length + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(console, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG, XSCRIPT_CONSOLE_TIMEOUT_MS, &result))
        return 0;
    return LRESULT(result);
}

}  // namespace

LRESULT XScriptDebugPrint(int level, const wchar_t* format, ...) {
    HWND console = FindWindowW(XSCRIPT_CONSOLE_CLASS, XSCRIPT_CONSOLE_TITLE);
    if (!console || !format) return 0;
    wchar_t text[XSCRIPT_CONSOLE_CHARS];
    va_list args;
    va_start(args, format);
    const size_t length = FormatLine(text, format, args);
    va_end(args);
    return SendLine(console, level, text, length);
}

void XScriptDebugPrintf(const wchar_t* format, ...) {
    if (!format) return;
    wchar_t text[XSCRIPT_CONSOLE_CHARS];
    va_list args;
    va_start(args, format);
    FormatLine(text, format, args);
    va_end(args);
    XScriptDebugPrint(1, L"%s", text);
}
