// holdwindow: a test program that shows one top-level window and keeps it until it is closed,
// for tests that need another process's window (the Start menu's, a full-screen game's) or a
// hot key that another program holds.
//
//   holdwindow [fullscreen] [hotkey MODIFIERS VK]
//
// fullscreen: a pop-up window over the whole primary monitor; otherwise a 200 x 150 window.
// hotkey: RegisterHotKey of the window with the numbers given (C notation); exit 3 when refused.
// The window comes to the foreground; the program ends with 0 when the window is closed.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

LRESULT CALLBACK HoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool fullscreen = false;
    UINT modifiers = 0, key = 0;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"fullscreen") == 0) {
            fullscreen = true;
        } else if (wcscmp(argv[i], L"hotkey") == 0 && i + 2 < argc) {
            modifiers = UINT(wcstoul(argv[i + 1], nullptr, 0));
            key = UINT(wcstoul(argv[i + 2], nullptr, 0));
            i += 2;
        } else {
            return 2;
        }
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = HoldProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TovikHoldWindow";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    const int width = fullscreen ? GetSystemMetrics(SM_CXSCREEN) : 200;
    const int height = fullscreen ? GetSystemMetrics(SM_CYSCREEN) : 150;
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"holdwindow",
                                  (fullscreen ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_VISIBLE, fullscreen ? 0 : 300,
                                  fullscreen ? 0 : 300, width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    if (key && !RegisterHotKey(window, 1, modifiers, key)) return 3;
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
