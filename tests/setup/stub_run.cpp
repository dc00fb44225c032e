/*
 * Starts a setup program, optionally with a replaced environment, waits for its exit code, and
 * finds its visible windows and message boxes by class. StubRun owns the handles that
 * CreateProcessW returns. Wait blocks the thread without dispatching messages, so windows of this
 * thread do not answer until the program ends or the time runs out.
 */
#include "tests/setup/stub_run.h"

#include <cwchar>
#include <map>

namespace {

struct Found {
    DWORD process;
    const wchar_t* className;
    HWND window;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if ((found->process == 0 || owner == found->process) && wcscmp(name, found->className) == 0 &&
        IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

// A block of "NAME=value" strings for CreateProcessW with the replacements made.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& replaced) {
    std::map<std::wstring, std::wstring> upper;   // by upper-case name: name=value
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* p = strings; p && *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        // Starting the search at 1 keeps a name such as "=C:" whole.
        const size_t equals = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, equals);
        for (wchar_t& c : name) c = towupper(c);
        upper[name] = entry;
    }
    if (strings) FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : replaced) {
        std::wstring key = name;
        for (wchar_t& c : key) c = towupper(c);
        // A replacement matches an existing variable whatever its case, so "path" replaces "PATH".
        upper[key] = name + L"=" + value;
    }
    std::wstring block;
    for (const auto& [name, entry] : upper) block += entry + L'\0';
    block += L'\0';
    return block;
}

}  // namespace

StubRun::StubRun(const std::wstring& path, const std::wstring& arguments,
                 const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    // path is both quoted into the command line and given as the application name, so spaces in it
    // are kept and no search is made.
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{sizeof(startup)};
    std::wstring block;
    if (!environment.empty()) block = EnvironmentBlock(environment);
    started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                             environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                             environment.empty() ? nullptr : block.data(), nullptr, &startup,
                             &info) != 0;
}

StubRun::~StubRun() {
    if (!started) return;
    // The process is terminated without waiting, and its exit code is 77.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 77);
    CloseHandle(info.hProcess);
    // started is true only after CreateProcessW succeeds, and that fills both handles.
    CloseHandle(info.hThread);
}

DWORD StubRun::Wait(DWORD ms) {
    // Any result other than the process ending, whether a timeout or a failure, gives 0xFFFFFFFF,
    // as does a program that exits with that code.
    if (WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0) return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

HWND WaitForWindow(DWORD process, const wchar_t* className, DWORD ms) {
    // Polls every 50 ms, counting only sleep time, so ms 20000 allows up to 400 searches.
    for (DWORD waited = 0; waited < ms; waited += 50) {
        Found found{process, className, nullptr};
        EnumWindows(FindProcessWindow, LPARAM(&found));
        if (found.window) return found.window;
        Sleep(50);
    }
    return nullptr;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(box, [](HWND child, LPARAM data) {
        wchar_t name[16] = {}, buffer[1024] = {};
        GetClassNameW(child, name, 16);
        // Only a static with identifier 0xFFFF counts; when several match, the last one enumerated
        // wins.
        if (_wcsicmp(name, L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
            GetWindowTextW(child, buffer, 1024);
            *reinterpret_cast<std::wstring*>(data) = buffer;
        }
        return TRUE;
    }, LPARAM(&text));
    return text;
}
