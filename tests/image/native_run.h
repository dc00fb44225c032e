// Runs the build machine's own programs (the reference codec tools) from a test or benchmark
// under Wine, which starts Linux executables through CreateProcess. No test framework needed.
//
// Wine hands a Linux program to the system and returns at once (its process handle is signalled
// at once and its exit code is lost), so a shell runs it and leaves the exit code in a marker file
// in the temporary folder, which is waited for. Outside Wine nothing is available.
#pragma once
#include <string>
#include <vector>

// The Linux path of a Windows path (Wine's own conversion); empty outside Wine.
std::string NativePath(const std::wstring& windowsPath);
// True when Wine can convert paths and the Linux program exists (tried through the Z: drive).
bool HasNativeTool(const std::string& linuxPath);
// How long RunNativeTool waits for a program unless told otherwise.
constexpr unsigned kNativeToolTimeoutMs = 600000;
// Runs the program with the arguments (passed unchanged, whatever they hold), waits for it and
// returns its exit code; -1 when it cannot be started or runs past timeoutMs. Its output is shown
// on stderr when it fails.
int RunNativeTool(const std::string& linuxPath, const std::vector<std::string>& args,
                  unsigned timeoutMs = kNativeToolTimeoutMs);
