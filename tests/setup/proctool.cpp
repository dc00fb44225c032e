// proctool: the other program of the process built-in tests.
//
//   proctool exit N                 ends with exit code N
//   proctool sleep MS               sleeps, then ends with 0
//   proctool record FILE [...]      writes its whole command line (UTF-16) to FILE, ends with 0
//   proctool window CLASS [refuse N] [replace]
//       shows a top-level window of class CLASS; WM_CLOSE closes it, except that the first N
//       are refused (-1: all) and, with replace, the first one makes a new window of the class
//       before the old one goes. Ends with 0 when no window is left.
#include <windows.h>

#include <cwchar>

namespace {

int g_refuse = 0;
bool g_replace = false;
int g_windows = 0;
const wchar_t* g_class = L"";

HWND MakeWindow();

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        if (g_refuse != 0) {
            if (g_refuse > 0) --g_refuse;
            return 0;
        }
        if (g_replace) {
            g_replace = false;
            MakeWindow();
        }
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (--g_windows == 0) PostQuitMessage(0);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND MakeWindow() {
    HWND window = CreateWindowExW(0, g_class, L"proctool", WS_OVERLAPPEDWINDOW, 10, 10, 120, 80, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) ++g_windows;
    return window;
}

int ShowWindows(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    g_class = argv[2];
    for (int i = 3; i < argc; ++i) {
        if (wcscmp(argv[i], L"refuse") == 0 && i + 1 < argc)
            g_refuse = _wtoi(argv[++i]);
        else if (wcscmp(argv[i], L"replace") == 0)
            g_replace = true;
        else
            return 2;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = g_class;
    if (!RegisterClassW(&windowClass) || !MakeWindow()) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && wcscmp(argv[1], L"exit") == 0) return _wtoi(argv[2]);
    if (argc >= 3 && wcscmp(argv[1], L"sleep") == 0) {
        Sleep(DWORD(_wtoi(argv[2])));
        return 0;
    }
    if (argc >= 3 && wcscmp(argv[1], L"record") == 0) {
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        const wchar_t* line = GetCommandLineW();
        DWORD written = 0;
        const BOOL ok = WriteFile(file, line, DWORD(wcslen(line) * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
        return ok ? 0 : 1;
    }
    if (argc >= 2 && wcscmp(argv[1], L"window") == 0) return ShowWindows(argc, argv);
    return 2;
}
