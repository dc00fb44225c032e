// Running a setup program (a stub with its package) as a process from a test: its exit code
// read with GetExitCodeProcess (Wine's Unix exit status keeps only 8 bits), its windows and
// boxes found by class, screen pixels of its window, and the temporary copies it starts.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

constexpr DWORD STUB_WAIT_MS = 20000;

std::string LowerAscii(const std::wstring& text);
// ASCII as it is, every other character as '?'.
std::string NarrowAscii(const std::wstring& text);

class StubRun {
public:
    // environment: variables replaced (or added) in a copy of this process's environment.
    StubRun(const std::wstring& path, const std::wstring& arguments,
            const std::vector<std::pair<std::wstring, std::wstring>>& environment = {});
    // A process the test did not start (a temporary copy), opened by its identifier.
    explicit StubRun(DWORD processId);
    ~StubRun();   // ends the process when it still runs
    StubRun(const StubRun&) = delete;
    StubRun& operator=(const StubRun&) = delete;
    // The exit code; 0xFFFFFFFF when it did not end within ms. The test's own messages are
    // dispatched meanwhile, so that windows of the test answer the program.
    DWORD Wait(DWORD ms = STUB_WAIT_MS);
    bool started = false;
    PROCESS_INFORMATION info{};
};

// The first visible top-level window of the class (of process, 0: of any), waiting for it;
// null when none came within ms.
HWND WaitForWindow(DWORD process, const wchar_t* className, DWORD ms = STUB_WAIT_MS);
std::vector<HWND> VisibleWindowsOfClass(const wchar_t* className);
DWORD ProcessOf(HWND window);
// The full path of a process's executable; empty when it cannot be asked.
std::wstring ImageOf(DWORD process);
// The text of a message box (its static with identifier 0xFFFF).
std::wstring BoxText(HWND box);
COLORREF ScreenPixelAt(HWND window, int x, int y);

// Ends, when destroyed, every process whose executable is one of the paths.
class CopyReaper {
public:
    explicit CopyReaper(std::vector<std::wstring> images) : images(std::move(images)) {}
    ~CopyReaper();

private:
    std::vector<std::wstring> images;
};
