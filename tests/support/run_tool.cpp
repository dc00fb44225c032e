/*
 * Runs a program built by the build with its standard output and error sent into two anonymous
 * pipes, reads both pipes to their end, then waits for the program's exit code. ToolPathFromBuild
 * turns a build-tree path into a path on the Z: drive, and Quoted wraps the program name so that
 * RunToolProgram can build a command line. A ToolRun left at its defaults comes back when a pipe
 * or the process cannot be created.
 */
#include "tests/support/run_tool.h"

namespace {

// Drains a pipe into text.
std::string Drain(HANDLE h)
{
    std::string text;
    char buf[4096];
    DWORD got = 0;
    // ReadFile fails or reports 0 bytes once every write end of the pipe is closed, and either of
    // these ends the loop.
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0)
        text.append(buf, got);
    return text;
}

}  // namespace

std::wstring ToolPathFromBuild(const char* unixPath)
{
    // Each char is widened one to one and each '/' becomes '\', so "/tmp/b/x.exe" becomes
    // "Z:\tmp\b\x.exe".
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c)
        path += *c == '/' ? L'\\' : wchar_t(*c);
    return path;
}

ToolRun RunToolProgram(const std::wstring& program, const std::wstring& arguments)
{
    ToolRun result;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0))
        return result;
    if (!CreatePipe(&errRead, &errWrite, &sa, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return result;
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring command = Quoted(program) + L" " + arguments;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &si, &pi);
    // The parent closes its own copies of the write ends right after the launch, so the child
    // holds the only writers left; without this Drain would never see end of file and would block.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (started) {
        result.out = Drain(outRead);
        result.err = Drain(errRead);
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &result.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(outRead);
    CloseHandle(errRead);
    return result;
}

std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}
