#include "common/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace {
constexpr wchar_t kReceiverClass[] = L"#32770";
constexpr wchar_t kReceiverTitle[] = L"Quobrel";
constexpr ULONG_PTR kTraceDataKind = 1;
}  // namespace

LRESULT XTrace(const wchar_t* format, ...) {
    HWND receiver = FindWindowW(kReceiverClass, kReceiverTitle);
    if (!receiver || !format) return 0;

    wchar_t text[XTRACE_MAX_CHARS + 1] = {};
    va_list args;
    va_start(args, format);
    // msvcrt's function: "%s" is a wide string. On truncation it returns -1 and writes no NUL.
    const int written = _vsnwprintf(text, XTRACE_MAX_CHARS, format, args);
    va_end(args);
    text[XTRACE_MAX_CHARS] = L'\0';
    const size_t length = written >= 0 ? size_t(written) : wcslen(text);

    COPYDATASTRUCT data;
    data.dwData = kTraceDataKind;
    data.cbData = DWORD((length + 1) * sizeof(wchar_t));
    data.lpData = text;
    // A receiver that is hung or slow must not hold up the program: the wait is bounded.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             XTRACE_SEND_TIMEOUT_MS, &result)) {
        return 0;
    }
    return LRESULT(result);
}
