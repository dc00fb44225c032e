#include "tests/image/avif_native_tools.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());   // the paths and arguments used are ASCII
}

// "Z:" and the Linux path with '\' separators: Wine maps the Z: drive onto /.
std::wstring ZDrivePath(const char* linuxPath)
{
    std::wstring w = L"Z:" + Widen(linuxPath);
    for (wchar_t& c : w)
        if (c == L'/')
            c = L'\\';
    return w;
}

std::string ReadText(const std::wstring& path)
{
    std::string text;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

}  // namespace

std::string NativePath(const std::wstring& windowsPath)
{
    using Convert = char*(__cdecl*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    char* p = convert(windowsPath.c_str());
    if (!p)
        return {};
    std::string out = p;
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

bool HasNativeTool(const char* linuxPath)
{
    return !NativePath(L"C:\\").empty() &&
           GetFileAttributesW(ZDrivePath(linuxPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RunNativeTool(const char* linuxPath, const std::vector<std::string>& args)
{
    // Wine does not track a Linux child: its process handle is signalled at once. So the program
    // runs under /bin/sh, which writes the exit code to a file when it ends, and this waits for
    // that file. The program's messages go to a log that is shown when it fails.
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH)
        return -1;
    static LONG counter = 0;
    const std::wstring base = std::wstring(temp) + L"tovik-native-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(InterlockedIncrement(&counter));
    const std::wstring done = base + L".done", log = base + L".log";
    const std::string doneUnix = NativePath(done), logUnix = NativePath(log);
    if (doneUnix.empty() || logUnix.empty())
        return -1;
    std::string script = "'" + std::string(linuxPath) + "'";
    for (const std::string& a : args)
        script += " '" + a + "'";
    script += " >'" + logUnix + "' 2>&1; echo $? >'" + doneUnix + ".tmp'; mv '" + doneUnix + ".tmp' '" + doneUnix + "'";
    std::wstring cmd = L"/bin/sh -c \"" + Widen(script) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring shell = ZDrivePath("/bin/sh");
    if (!CreateProcessW(shell.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    constexpr DWORD kTimeoutMs = 600000;
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > kTimeoutMs)
            return -1;
        Sleep(5);
    }
    const int code = std::atoi(ReadText(done).c_str());
    if (code != 0)
        fprintf(stderr, "%s failed (%d):\n%s\n", linuxPath, code, ReadText(log).c_str());
    DeleteFileW(done.c_str());
    DeleteFileW(log.c_str());
    return code;
}
