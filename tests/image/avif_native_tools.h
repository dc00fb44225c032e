// Runs the build machine's own programs (avifenc, avifdec) from a test under Wine, which starts
// Linux executables through CreateProcess. Paths handed to them are converted to the Linux form.
#pragma once
#include <string>
#include <vector>

// The Linux path of a Windows path (Wine's own conversion); empty outside Wine.
std::string NativePath(const std::wstring& windowsPath);
// True when the Linux program exists (a Windows path under Wine's Z: drive is tried).
bool HasNativeTool(const char* linuxPath);
// Runs the program with the arguments (each quoted), waits for it and returns its exit code;
// -1 when it cannot be started or runs past ten minutes. Its output is shown when it fails.
int RunNativeTool(const char* linuxPath, const std::vector<std::string>& args);
