/*
 * Creates popup test windows of one shared class, builds dialogs from in-memory templates, and
 * pumps the calling thread's messages until a quiet spell. The class is registered once with
 * DefWindowProcW, and each window gets its own procedure by subclassing after creation, so
 * messages sent during CreateWindowExW still reach DefWindowProcW.
 */
#include "tests/support/test_window.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {
constexpr wchar_t kClassName[] = L"TovikTestWindow";
constexpr DWORD kQuietMs = 30;   // idle this long counts as idle

ATOM RegisterTestClass() {
    // The static initializer runs once per process. A failed registration stores 0, and after that
    // every CreateTestWindow returns nullptr.
    static ATOM atom = [] {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc);
    }();
    return atom;
}
}  // namespace

HWND CreateTestWindow(int width, int height, bool visible, WNDPROC proc, int x, int y, DWORD exStyle) {
    if (!RegisterTestClass()) return nullptr;
    DWORD style = WS_POPUP | (visible ? WS_VISIBLE : 0);
    HWND hwnd = CreateWindowExW(exStyle, kClassName, L"test", style, x, y, width, height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd && proc) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    if (hwnd && visible) UpdateWindow(hwnd);
    return hwnd;
}

bool PumpMessagesUntilIdle(DWORD maxMs) {
    DWORD start = GetTickCount(), lastMessage = start;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // WM_QUIT is posted again so that an outer message loop still sees it.
                PostQuitMessage(int(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            lastMessage = GetTickCount();
        }
        DWORD now = GetTickCount();
        // Unsigned subtraction keeps elapsed times right across a GetTickCount wrap. Example: last
        // message at 1000 ms, now at 1035 ms, 35 >= 30, so the queue counts as idle.
        if (now - lastMessage >= kQuietMs) return true;
        if (now - start >= maxMs) return false;
        // Waits for new input or one quiet period, so both checks above run at least every 30 ms.
        MsgWaitForMultipleObjectsEx(0, nullptr, kQuietMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

HWND CreateScriptConsoleWindow(DLGPROC proc) { return CreateTitledDialogWindow(L"XScriptDebugConsole", proc); }

HWND CreateTitledDialogWindow(const wchar_t* title, DLGPROC proc) {
    // An in-memory dialog template: no menu, the dialog class, the title.
    std::vector<WORD> words(std::max<size_t>(64, 16 + wcslen(title) + 1), 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = WS_POPUP | WS_CAPTION;
    dialog->cx = 50;
    dialog->cy = 20;
    WORD* p = reinterpret_cast<WORD*>(dialog + 1);
    *p++ = 0;
    *p++ = 0;
    for (const wchar_t* c = title;; ++c) {
        *p++ = WORD(*c);
        if (!*c) break;
    }
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialog, nullptr, proc, 0);
}
