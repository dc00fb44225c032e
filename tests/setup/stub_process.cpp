/*
 * Runs a setup program as a child, or opens one by its identifier, and waits for it while
 * dispatching this thread's messages. It also finds visible windows and message boxes by class,
 * reads screen pixels, and ends leftover processes by image path. StubRun owns the process handle
 * from either constructor and ends the process if it still runs. CopyReaper walks a process
 * snapshot in its destructor and matches images through ImageOf and LowerAscii.
 */
#include "tests/setup/stub_process.h"

#include <tlhelp32.h>

#include <cwctype>
#include <map>

std::string LowerAscii(const std::wstring& text) {
    std::string out;
    // Each character goes through towlower and is then cut to one byte, so "Setup.EXE" becomes
    // "setup.exe"; only ASCII keeps its meaning.
    for (wchar_t c : text) out += char(towlower(c));
    return out;
}

std::string NarrowAscii(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? char(c) : '?';
    return out;
}

namespace {

// A block of "NAME=value" strings for CreateProcessW with the replacements made.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::wstring, std::wstring>>& replaced) {
    std::map<std::wstring, std::wstring> upper;   // by upper-case name: name=value
    wchar_t* strings = GetEnvironmentStringsW();
    for (const wchar_t* p = strings; p && *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        // The search starts at 1 because some names, such as "=C:", begin with '='; for
        // "=C:=C:\\x" the name is "=C:".
        const size_t equals = entry.find(L'=', 1);
        std::wstring name = entry.substr(0, equals);
        for (wchar_t& c : name) c = towupper(c);
        upper[name] = entry;
    }
    if (strings) FreeEnvironmentStringsW(strings);
    for (const auto& [name, value] : replaced) {
        std::wstring key = name;
        for (wchar_t& c : key) c = towupper(c);
        // Keys are upper-cased, so a replacement "Path" overrides "PATH" while keeping the
        // spelling given. The map then lists the entries ordered by upper-case name.
        upper[key] = name + L"=" + value;
    }
    std::wstring block;
    for (const auto& [name, entry] : upper) block += entry + L'\0';
    // Each entry ends in a null, and one more null ends the block.
    block += L'\0';
    return block;
}

}  // namespace

StubRun::StubRun(const std::wstring& path, const std::wstring& arguments,
                 const std::vector<std::pair<std::wstring, std::wstring>>& environment) {
    // Quoting keeps a path with spaces as one argument. The path is also passed as the application
    // name, so no search is made.
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{sizeof(startup)};
    std::wstring block;
    if (!environment.empty()) block = EnvironmentBlock(environment);
    started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE,
                             environment.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                             environment.empty() ? nullptr : block.data(), nullptr, &startup,
                             &info) != 0;
}

StubRun::StubRun(DWORD processId) {
    // SYNCHRONIZE lets Wait work, limited query reads the exit code, and terminate serves the
    // destructor; hThread stays null.
    info.hProcess = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                processId);
    info.dwProcessId = processId;
    started = info.hProcess != nullptr;
}

StubRun::~StubRun() {
    if (!started) return;
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 77);
    CloseHandle(info.hProcess);
    // Only the constructor that starts the process has a thread handle.
    if (info.hThread) CloseHandle(info.hThread);
}

DWORD StubRun::Wait(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        // The remaining time is recomputed each round, so with ms 20000 and a message at 3000 ms
        // the next wait is about 17000 ms.
        if (now >= end) return 0xFFFFFFFF;
        const DWORD got = MsgWaitForMultipleObjects(1, &info.hProcess, FALSE, DWORD(end - now), QS_ALLINPUT);
        if (got == WAIT_OBJECT_0) break;
        // WAIT_OBJECT_0 + 1 means input arrived; any other result, such as a failure, ends the
        // wait as a timeout.
        if (got != WAIT_OBJECT_0 + 1) return 0xFFFFFFFF;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(info.hProcess, &code);
    return code;
}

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
    // Class names are read into 64 characters, so a longer class never matches. Enumeration stops
    // at the first match.
    if ((found->process == 0 || owner == found->process) && wcscmp(name, found->className) == 0 &&
        IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND WaitForWindow(DWORD process, const wchar_t* className, DWORD ms) {
    // Only the 50 ms sleeps are counted, so the real wait can be longer than ms. With ms 0 nothing
    // is searched and the result is null.
    for (DWORD waited = 0; waited < ms; waited += 50) {
        Found found{process, className, nullptr};
        EnumWindows(FindProcessWindow, LPARAM(&found));
        if (found.window) return found.window;
        Sleep(50);
    }
    return nullptr;
}

std::vector<HWND> VisibleWindowsOfClass(const wchar_t* className) {
    struct Search {
        const wchar_t* className;
        std::vector<HWND> windows;
    } search{className, {}};
    EnumWindows([](HWND w, LPARAM data) {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t name[64] = {};
        GetClassNameW(w, name, 64);
        if (wcscmp(name, s->className) == 0 && IsWindowVisible(w)) s->windows.push_back(w);
        return TRUE;
    }, LPARAM(&search));
    return search.windows;
}

DWORD ProcessOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

std::wstring ImageOf(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return L"";
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // If the query fails, the zeroed buffer gives an empty path.
    QueryFullProcessImageNameW(handle, 0, path, &size);
    CloseHandle(handle);
    return path;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(box, [](HWND child, LPARAM data) {
        wchar_t name[16] = {}, buffer[1024] = {};
        GetClassNameW(child, name, 16);
        // Every matching static overwrites text, so the last one in enumeration order is returned.
        // Longer text is cut to 1023 characters.
        if (_wcsicmp(name, L"Static") == 0 && GetDlgCtrlID(child) == 0xFFFF) {
            GetWindowTextW(child, buffer, 1024);
            *reinterpret_cast<std::wstring*>(data) = buffer;
        }
        return TRUE;
    }, LPARAM(&text));
    return text;
}

COLORREF ScreenPixelAt(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    HDC screen = GetDC(nullptr);
    // The pixel is read from the whole screen, so whatever covers that point is what comes back.
    const COLORREF colour = GetPixel(screen, point.x, point.y);
    ReleaseDC(nullptr, screen);
    return colour;
}

CopyReaper::~CopyReaper() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry{sizeof(entry)};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // A process that cannot be opened gives an empty image, which matches no non-empty path.
        const std::string image = LowerAscii(ImageOf(entry.th32ProcessID));
        for (const std::wstring& copy : images) {
            if (image != LowerAscii(copy)) continue;
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
                TerminateProcess(process, 77);
                CloseHandle(process);
            }
        }
    }
    CloseHandle(snapshot);
}
