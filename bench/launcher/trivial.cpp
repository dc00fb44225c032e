// The reference of the launcher's start-up benchmark: one 640 x 480 window of class
// "TovikTrivialClass" filled with one colour in WM_PAINT; WM_CLOSE ends it with exit code 0.
#include <windows.h>

namespace {

// Registers one window class, opens a 640 x 480 window, shows it and pumps messages until it is
// destroyed. Each WM_PAINT fills the invalid rectangle with the colour that the start-up and reach
// benchmarks look for. It returns 1 if registration or creation fails, otherwise 0 once the loop
// ends.
constexpr COLORREF kFill = RGB(0x2B, 0x57, 0x97);

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(kFill);
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    // WM_CLOSE reaches DefWindowProcW, which destroys the window; the quit posted here ends the
    // loop, so the process exits with 0.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"TovikTrivialClass";
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, L"TovikTrivialClass", L"Trivial", WS_OVERLAPPEDWINDOW, 100, 100, 640, 480,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    MSG msg;
    // Testing for greater than 0 stops the loop on WM_QUIT and also on the -1 that GetMessageW
    // returns on error.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
