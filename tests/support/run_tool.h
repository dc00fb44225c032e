// Runs one of the build's programs from a test and collects what it printed.
#pragma once
#include <windows.h>

#include <string>

struct ToolRun {
    DWORD exitCode = 0xFFFFFFFF;   // 0xFFFFFFFF when the program could not be started
    std::string out, err;
};

// The build tree's path of a program (as the build system names it) as Windows sees it, on Z:.
std::wstring ToolPathFromBuild(const char* unixPath);
// Starts the program with the arguments, waits for it and returns its exit code and output.
ToolRun RunToolProgram(const std::wstring& program, const std::wstring& arguments);
// The text in double quotes.
std::wstring Quoted(const std::wstring& s);
