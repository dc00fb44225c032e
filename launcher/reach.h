// How the hidden launcher is reached besides its notification icon and hot key: the hot screen
// corner, polled by the main window's timer 1, and the Start-menu following, a foreground-window
// event hook that shows the window while the Start menu or Windows search is in front.
#pragma once
#include <windows.h>

#include <string>

// Side of the hot corner's square zone, in pixels from the monitor's corner.
constexpr int HOT_CORNER_ZONE = 2;
// How long the cursor rests in the zone before the window shows.
constexpr ULONGLONG HOT_CORNER_DWELL_MS = 300;
// Characters of a class name read for the full-screen test.
constexpr int HOT_CORNER_CLASS_CHARS = 32;

// Whether the cursor lies in the 2 x 2 zone of corner (1 top left, 2 top right, 3 bottom left,
// 4 bottom right) of the monitor rectangle; false for any other corner value.
bool InHotCornerZone(UINT corner, const RECT& monitor, POINT cursor);
// Whether foreground is a full-screen window that keeps the corner shut: not the shell's or the
// desktop's window, not of class "WorkerW" or "Progman", and its rectangle covers monitor.
bool BlocksHotCorner(HWND foreground, const RECT& monitor);
// Whether a process's image file name is one of the Start menu's or Windows search's
// (case-insensitive).
bool IsStartMenuProcess(const wchar_t* fileName);
// The file name of the image of the process that owns window; empty when it cannot be read.
std::wstring ProcessImageName(HWND window);

// The WinEvent callback for EVENT_SYSTEM_FOREGROUND, installed out of context: shows the live
// main window top-most without activating it while a Start-menu process is in front, and hides
// it again on the next other foreground change.
void CALLBACK StartMenuEventProc(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                                 DWORD thread, DWORD time);
