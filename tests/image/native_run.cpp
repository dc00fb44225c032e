/*
 * Starts a Linux program from a Windows process under Wine and recovers its exit code.
 * RunNativeTool builds a /bin/sh command line on the Z: drive. It hands the marker path, the log
 * path, the program and its arguments to the shell as positional parameters, then polls for the
 * marker file that the shell moves into place once the program exits. NativePath asks Wine's
 * kernel32 export for the Linux form of a path. When that export is absent, HasNativeTool reports
 * false and RunNativeTool returns -1.
 */
#include "tests/image/native_run.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// How often the marker file is looked for.
constexpr DWORD kPollMs = 5;

std::wstring Widen(const std::string& s)
{
    // Each byte becomes one wide character by value, with no multibyte decoding.
    return std::wstring(s.begin(), s.end());   // the paths and arguments used are ASCII
}

// "Z:" and the Linux path with '\' separators: Wine maps the Z: drive onto /.
std::wstring ZDrivePath(const std::string& linuxPath)
{
    // For example "/bin/sh" becomes "Z:\bin\sh".
    std::wstring w = L"Z:" + Widen(linuxPath);
    for (wchar_t& c : w)
        if (c == L'/')
            c = L'\\';
    return w;
}

// One argument quoted for the Windows command line: quotes escaped, and the backslashes in
// front of them (and at the end) doubled.
std::string Quote(const std::string& s)
{
    std::string q = "\"";
    // Counts the run of backslashes just before the current character, because only a run that
    // precedes a quote or the closing quote needs doubling.
    size_t slashes = 0;
    for (char c : s) {
        if (c == '\\') {
            ++slashes;
        } else if (c == '"') {
            // Doubles the run and adds one more backslash to escape the quote itself: a\" becomes
            // a\\\" inside the quotes.
            q.append(slashes + 1, '\\');
            slashes = 0;
        } else {
            slashes = 0;
        }
        q += c;
    }
    q.append(slashes, '\\');
    return q + "\"";
}

std::string ReadText(const std::wstring& path)
{
    std::string text;
    // Sharing read, write and delete lets the file be opened while another process still holds it.
    // A file that cannot be opened yields an empty string.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    // Reading stops on an error or at a zero-byte read, which is end of file.
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

}  // namespace

std::string NativePath(const std::wstring& windowsPath)
{
    using Convert = char*(__cdecl*)(const wchar_t*);
    // Looked up once per process. The export exists only inside Wine, so a null pointer is how a
    // normal Windows run is recognised.
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return {};
    char* p = convert(windowsPath.c_str());
    if (!p)
        return {};
    std::string out = p;
    // The converted string is released on the process heap after it has been copied.
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

bool HasNativeTool(const std::string& linuxPath)
{
    return !NativePath(L"C:\\").empty() &&
           GetFileAttributesW(ZDrivePath(linuxPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int RunNativeTool(const std::string& linuxPath, const std::vector<std::string>& args, unsigned timeoutMs)
{
    wchar_t temp[MAX_PATH];
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    // Zero means failure, and a length of MAX_PATH or more means the buffer was too small.
    if (n == 0 || n >= MAX_PATH)
        return -1;
    static LONG counter = 0;
    // The process id plus an interlocked counter gives every call its own marker and log names,
    // even across threads and concurrent test processes.
    const std::wstring base = std::wstring(temp) + L"tovik-native-" + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(InterlockedIncrement(&counter));
    const std::wstring done = base + L".done", log = base + L".log";
    // The shell needs these as Linux paths.
    const std::string doneUnix = NativePath(done), logUnix = NativePath(log);
    if (doneUnix.empty() || logUnix.empty())
        return -1;
    // The marker and log paths and the program's arguments reach the shell as its own arguments,
    // never as script text.
    std::vector<std::string> argv = {
        "-c", "m=$1; l=$2; shift 2; \"$@\" >\"$l\" 2>&1; echo $? > \"$m.tmp\"; mv \"$m.tmp\" \"$m\"",
        "sh", doneUnix, logUnix, linuxPath};
    // In the script, sh becomes $0 and the two paths become $1 and $2. After shift 2, "$@" is the
    // program followed by these arguments. Writing the status to .tmp and then renaming it means
    // the marker only appears once its contents are complete.
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring command = L"\"" + ZDrivePath("/bin/sh") + L"\"";
    for (const std::string& a : argv)
        command += L" " + Widen(Quote(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may modify the command buffer, so it is given the string's writable data.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    // The handles are closed at once because they do not follow the Linux program. Only the marker
    // file signals its end.
    CloseHandle(pi.hProcess);
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(done.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Unsigned DWORD subtraction keeps the elapsed time correct across a GetTickCount wrap.
        if (GetTickCount() - start > timeoutMs)
            return -1;
        Sleep(kPollMs);
    }
    // atoi reads the number that echo wrote and stops at its newline.
    const int code = std::atoi(ReadText(done).c_str());
    if (code != 0)
        fprintf(stderr, "%s failed (%d):\n%s\n", linuxPath.c_str(), code, ReadText(log).c_str());
    DeleteFileW(done.c_str());
    DeleteFileW(log.c_str());
    return code;
}
