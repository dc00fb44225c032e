// Running a setup program from a test: the process with its exit code, and the windows and
// message boxes it shows.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// How long a run and a window are waited for unless told otherwise.
constexpr DWORD kStubWaitMs = 20000;

// A started program; one still running when the object goes is ended with 77.
class StubRun {
public:
    // environment: variables replaced (or added) in a copy of this process's environment.
    StubRun(const std::wstring& path, const std::wstring& arguments,
            const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});
    ~StubRun();
    StubRun(const StubRun&) = delete;
    StubRun& operator=(const StubRun&) = delete;
    // The exit code read with GetExitCodeProcess; 0xFFFFFFFF when it did not end in time.
    DWORD Wait(DWORD ms = kStubWaitMs);

    bool started = false;
    PROCESS_INFORMATION info{};
};

// The first visible top-level window of the class (of process, 0: of any), waiting for it.
HWND WaitForWindow(DWORD process, const wchar_t* className, DWORD ms = kStubWaitMs);
// The text of a message box ("#32770"): its static text control.
std::wstring BoxText(HWND box);
