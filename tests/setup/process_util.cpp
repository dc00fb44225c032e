/*
 * Starts child processes, waits on windows by class with a deadline, and collects trace lines that
 * a dialog receives through WM_COPYDATA. TraceProc reaches its receiver only through g_trace,
 * which a TraceLines object sets for its lifetime, so only one receiver can be live at a time.
 */
#include "tests/setup/process_util.h"

#include "tests/support/run_tool.h"
#include "tests/support/test_window.h"

namespace {

TraceLines* g_trace = nullptr;

INT_PTR CALLBACK TraceProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_COPYDATA && g_trace) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The data is read as a null-terminated UTF-16 string. The sender's result is set to 1
        // through DWLP_MSGRESULT, because a dialog procedure's return value only says whether the
        // message was handled.
        g_trace->lines.push_back(static_cast<const wchar_t*>(data->lpData));
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

}  // namespace

std::wstring ProcToolPath() { return ToolPathFromBuild(TOVIK_PROCTOOL); }

std::wstring CopyProcTool(const TestTempDir& dir, const wchar_t* name) {
    const std::wstring copy = dir.Path(name);
    return CopyFileW(ProcToolPath().c_str(), copy.c_str(), FALSE) ? copy : std::wstring();
}

ChildProcess::ChildProcess(const std::wstring& program, const std::wstring& arguments) {
    std::wstring line = Quoted(program) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into the command line, so a mutable string is passed. On failure
    // m_info is zeroed, so Started() is false and the destructor does nothing.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info))
        m_info = {};
}

ChildProcess::~ChildProcess() {
    if (!m_info.hProcess) return;
    if (Running()) {
        TerminateProcess(m_info.hProcess, 99);
        // Termination does not wait for the process to end, so up to 10 s are waited before the
        // handles are closed.
        WaitForSingleObject(m_info.hProcess, 10000);
    }
    CloseHandle(m_info.hProcess);
    CloseHandle(m_info.hThread);
}

bool ChildProcess::Running() const { return m_info.hProcess && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT; }

DWORD ChildProcess::Wait(DWORD timeoutMs) const {
    // A child that exits with code STILL_ACTIVE reads the same as a timeout.
    if (!m_info.hProcess || WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

bool WaitForClassWindow(const wchar_t* windowClass, bool present, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        // The check comes before the deadline test, so a state already reached returns true even
        // with timeoutMs 0.
        if ((FindWindowW(windowClass, nullptr) != nullptr) == present) return true;
        if (GetTickCount64() >= end) return false;
        PumpMessagesFor(20);
    }
}

void LeaveSetupFolder() {
    wchar_t temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp)) SetCurrentDirectoryW(temp);
}

TraceLines::TraceLines() {
    g_trace = this;
    window = CreateTitledDialogWindow(L"Quobrel", TraceProc);
}

TraceLines::~TraceLines() {
    if (window) DestroyWindow(window);
    g_trace = nullptr;
}

bool TraceLines::Has(const std::wstring& text) const {
    for (const std::wstring& line : lines)
        if (line == text) return true;
    return false;
}

std::vector<std::wstring> TraceLines::Starting(const std::wstring& prefix) const {
    std::vector<std::wstring> found;
    for (const std::wstring& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    return found;
}
