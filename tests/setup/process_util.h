// Helpers of the process and worker built-in tests: the test program proctool started as a
// child (copied under another name where the test looks for it by name), waits with time
// limits so that nothing can hang, and the debug trace's lines caught on this thread.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_files.h"

// The built proctool.exe as Windows sees it.
std::wstring ProcToolPath();
// proctool copied into dir under name; empty when the copy fails.
std::wstring CopyProcTool(const TestTempDir& dir, const wchar_t* name);

// A started child process, ended (terminated when still running) when the object goes.
class ChildProcess {
public:
    // Starts program with arguments; Started() tells whether that worked.
    ChildProcess(const std::wstring& program, const std::wstring& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_info.hProcess != nullptr; }
    DWORD Id() const { return m_info.dwProcessId; }
    bool Running() const;
    // Waits at most timeoutMs for the end; the exit code, or STILL_ACTIVE.
    DWORD Wait(DWORD timeoutMs = 10000) const;

private:
    PROCESS_INFORMATION m_info{};
};

// Waits at most timeoutMs, dispatching this thread's messages, until a top-level window of
// the class exists (present) or none does (!present); true when it came to pass.
bool WaitForClassWindow(const wchar_t* windowClass, bool present, DWORD timeoutMs = 10000);

// Makes the temporary folder current again: a setup window's start made its folder current,
// which keeps a test's folder from being removed.
void LeaveSetupFolder();

// A receiver of the debug trace (a dialog titled "Quobrel") on this thread: lines traced on
// this thread arrive at once, lines of other threads while this thread dispatches messages.
class TraceLines {
public:
    TraceLines();
    ~TraceLines();
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;
    // True when a line equals text.
    bool Has(const std::wstring& text) const;
    // The lines starting with prefix.
    std::vector<std::wstring> Starting(const std::wstring& prefix) const;

    HWND window = nullptr;
    std::vector<std::wstring> lines;
};
