// The setup program's start: process set-up, the elevation decision, the one window's life
// with its message loop, and the exit code the script chose.
#pragma once
#include <windows.h>

#include <cstdint>

class CMainWnd;

// Enter is ignored until this long after the window was shown.
constexpr uint64_t SETUP_ENTER_DELAY_MS = 700;
constexpr int SETUP_EXIT_NO_COM = 99;

// The elevation decision's questions and the restart, replaceable for tests.
struct SetupElevation {
    // Whether the module carries the resource that forbids asking for elevation.
    bool (*hasMarker)(HINSTANCE instance) = nullptr;
    // Opens the process token and asks TokenElevation: 1 elevated, 0 not, -1 when the token or
    // the question fails.
    int (*queryElevation)() = nullptr;
    // Starts path elevated ("runas") with parameters; false with the system's error.
    bool (*runElevated)(const wchar_t* path, const wchar_t* parameters, DWORD& error) = nullptr;
};
// The real answers.
SetupElevation SystemElevation();
// Whether this run should restart itself elevated.
bool NeedsElevation(const SetupElevation& elevation, HINSTANCE instance);

// What to do with one fetched message: Tab moves the focus among the window's children, Enter
// runs "OnEnterKey();" when allowed, everything else goes through the dialog manager, the
// accelerators and dispatch. now is GetTickCount64.
void ProcessSetupMessage(CMainWnd& main, HACCEL accelerators, MSG& msg, uint64_t now);
// The loop: until WM_QUIT or the window's quit flag (checked after a dispatched message).
void RunSetupMessageLoop(CMainWnd& main, HACCEL accelerators);

// The whole run; returns the process exit code.
int SetupMain(HINSTANCE instance, const wchar_t* commandLine, const SetupElevation& elevation);
