// Windows and message pumping for tests.
#pragma once
#include <windows.h>

#include "common/msgpump.h"   // PumpMessagesFor

// Creates a top-level test window of the given client size at (x, y) on the virtual display,
// hidden unless visible is set. The window procedure is proc, or DefWindowProcW. The caller
// destroys the window (DestroyWindow) or lets TestWindow do it.
HWND CreateTestWindow(int width, int height, bool visible = false, WNDPROC proc = nullptr,
                      int x = 0, int y = 0, DWORD exStyle = 0);

// Owns a test window and destroys it.
class TestWindow {
public:
    TestWindow(int width, int height, bool visible = false, WNDPROC proc = nullptr)
        : hwnd(CreateTestWindow(width, height, visible, proc)) {}
    ~TestWindow() { if (hwnd) DestroyWindow(hwnd); }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    operator HWND() const { return hwnd; }
    HWND hwnd;
};

// A top-level dialog (class "#32770") titled "XScriptDebugConsole", without controls, whose
// dialog procedure is proc: the script debug console as the tests need one.
HWND CreateScriptConsoleWindow(DLGPROC proc);
// The same with another title (the debug trace's receiver is titled "Quobrel").
HWND CreateTitledDialogWindow(const wchar_t* title, DLGPROC proc);

// Dispatches this thread's messages until the queue has stayed empty (including posted
// messages and paints) for a short quiet time, or until maxMs has passed. Returns false on
// the time limit or when WM_QUIT was seen.
bool PumpMessagesUntilIdle(DWORD maxMs = 2000);

