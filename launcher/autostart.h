// Start with Windows (the Run value "Tovikdock") and the install-time entries that the
// installer asks for with "/postinstall": "DisplayVersion" and "EstimatedSize" of the
// launcher's uninstall key.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/regkey.h"

constexpr const wchar_t* LAUNCHER_RUN_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* LAUNCHER_RUN_VALUE = L"Tovikdock";
constexpr const wchar_t* LAUNCHER_UNINSTALL_KEY =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovikdock";
constexpr const wchar_t* LAUNCHER_VERSION = L"1.0.0.0";
// Characters of GetModuleFileNameW's buffer, and bytes of the buffer a Run value is read into.
constexpr DWORD LAUNCHER_PATH_CHARS = 1040;
constexpr DWORD LAUNCHER_RUN_VALUE_BYTES = 1040;

// The running program's full path (empty when it cannot be had).
std::wstring GetModulePath();

// '"' path '"' " /tray": the Run value that starts the program at exePath hidden.
std::wstring GetAutostartCommand(const std::wstring& exePath);
std::wstring GetAutostartCommand();
// Whether runKey holds the value "Tovikdock" as REG_SZ equal (case ignored) to the autostart
// command of exePath. A value of another type or longer than 519 characters counts as absent.
bool IsAutostartEnabled(LauncherRegistry& runKey, const std::wstring& exePath);
bool IsAutostartEnabled();
// Writes (REG_SZ with its terminator) or deletes the Run value. Deleting an absent value
// succeeds.
bool SetAutostart(LauncherRegistry& runKey, const std::wstring& exePath, bool enable);
bool SetAutostart(bool enable);

// One entry of a folder listing.
struct FolderEntry {
    std::wstring name;
    DWORD attributes = 0;
    uint64_t size = 0;
};
// Lists the entries of folder ("." and ".." included or not); false when it cannot be listed.
using FolderLister = bool (*)(const std::wstring& folder, std::vector<FolderEntry>& entries);
// The system's listing: FindFirstFileExW of folder "\*" (basic information, name match).
bool ListFolder(const std::wstring& folder, std::vector<FolderEntry>& entries);

// Total bytes of the files below folder, recursively. Folders that are reparse points
// (junctions, symbolic links) are counted as entries but not entered: they can lead back up
// the tree or elsewhere. A folder that cannot be listed adds nothing.
uint64_t GetFolderSizeBytes(const std::wstring& folder, FolderLister list = ListFolder);
// The same in KiB, a started KiB counting whole, at most 0xFFFFFFFF.
uint32_t GetFolderSizeKB(const std::wstring& folder, FolderLister list = ListFolder);

// "/postinstall": with autostart the Run value first, then "DisplayVersion" and, when that was
// written, "EstimatedSize" of exeFolder under uninstallKey. True when every write succeeded.
bool WritePostInstallEntries(LauncherRegistry& uninstallKey, LauncherRegistry& runKey,
                             const std::wstring& exePath, bool autostart);
// "/cleanup": deletes the Run value when it is this program's own command.
void RemoveOwnAutostart(LauncherRegistry& runKey, const std::wstring& exePath);
