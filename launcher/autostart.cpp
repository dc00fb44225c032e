/*
 * Reads, writes and deletes the per-user Run value that starts the program with "/tray", and
 * writes the installer's uninstall-key entries. The overloads that take a LauncherRegistry work on
 * any key and path. The parameterless ones use one function-static HKCU Run key and the running
 * module's path. Folder size walks the tree with an explicit stack through a FolderLister, so any
 * listing function can stand in for ListFolder.
 */
#include "launcher/autostart.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <limits>

#include "common/path.h"

std::wstring GetModulePath() {
    wchar_t path[LAUNCHER_PATH_CHARS] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, LAUNCHER_PATH_CHARS);
    // A length equal to the buffer size means the path was truncated, so it counts as unavailable.
    if (length == 0 || length >= LAUNCHER_PATH_CHARS) return std::wstring();
    return std::wstring(path, length);
}

namespace {

LauncherRegistry& RunKey() {
    // The key is opened on first use and kept for the life of the process. Every parameterless
    // overload shares it.
    static LauncherRegistry key(HKEY_CURRENT_USER, LAUNCHER_RUN_KEY);
    return key;
}

}  // namespace

std::wstring GetAutostartCommand(const std::wstring& exePath) {
    // For C:\App\t.exe this gives "C:\App\t.exe" /tray, with the path in quotes.
    return L"\"" + exePath + L"\" /tray";
}

std::wstring GetAutostartCommand() { return GetAutostartCommand(GetModulePath()); }

bool IsAutostartEnabled(LauncherRegistry& runKey, const std::wstring& exePath) {
    wchar_t value[LAUNCHER_RUN_VALUE_BYTES / sizeof(wchar_t)] = {};
    DWORD bytes = sizeof(value);
    if (runKey.Read(LAUNCHER_RUN_VALUE, RRF_RT_REG_SZ, value, &bytes) != ERROR_SUCCESS) return false;
    // The last character is forced to null in case the stored string filled the buffer without
    // one.
    value[std::size(value) - 1] = L'\0';
    return _wcsicmp(value, GetAutostartCommand(exePath).c_str()) == 0;
}

bool IsAutostartEnabled() { return IsAutostartEnabled(RunKey(), GetModulePath()); }

bool SetAutostart(LauncherRegistry& runKey, const std::wstring& exePath, bool enable) {
    if (enable) {
        const std::wstring command = GetAutostartCommand(exePath);
        const DWORD bytes = DWORD((command.size() + 1) * sizeof(wchar_t));
        return runKey.Write(LAUNCHER_RUN_VALUE, REG_SZ, command.c_str(), bytes) == ERROR_SUCCESS;
    }
    const LSTATUS status = runKey.Delete(LAUNCHER_RUN_VALUE);
    // An absent value already means autostart is off, so that result also counts as success.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool SetAutostart(bool enable) { return SetAutostart(RunKey(), GetModulePath(), enable); }

bool ListFolder(const std::wstring& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::wstring pattern = folder + L"\\*";
    // Patterns of XPATH_LONG characters or more get the extended-length form, so that
    // FindFirstFileExW accepts them.
    if (pattern.size() >= size_t(XPATH_LONG)) pattern = ToExtendedLengthPath(pattern.c_str()).ToStd();
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        entries.push_back({data.cFileName, data.dwFileAttributes,
                           uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

uint64_t GetFolderSizeBytes(const std::wstring& folder, FolderLister list) {
    uint64_t total = 0;
    std::vector<std::wstring> pending{folder};   // a stack, not recursion: depth is unbounded
    std::vector<FolderEntry> entries;
    while (!pending.empty()) {
        const std::wstring current = std::move(pending.back());
        pending.pop_back();
        if (!list(current, entries)) continue;
        for (const FolderEntry& entry : entries) {
            if (entry.name == L"." || entry.name == L"..") continue;
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // Reparse-point folders are not pushed, so a junction that points up the tree
                // cannot make the walk loop.
                if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    pending.push_back(current + L"\\" + entry.name);
                continue;
            }
            // The total saturates at the largest uint64_t instead of wrapping around.
            total = entry.size > std::numeric_limits<uint64_t>::max() - total
                        ? std::numeric_limits<uint64_t>::max()
                        : total + entry.size;
        }
    }
    return total;
}

uint32_t GetFolderSizeKB(const std::wstring& folder, FolderLister list) {
    const uint64_t bytes = GetFolderSizeBytes(folder, list);
    // Rounds up: 1025 bytes give 2 KiB, 1024 bytes give 1, and 0 bytes give 0.
    const uint64_t kib = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    return uint32_t(std::min<uint64_t>(kib, 0xFFFFFFFFu));
}

bool WritePostInstallEntries(LauncherRegistry& uninstallKey, LauncherRegistry& runKey,
                             const std::wstring& exePath, bool autostart) {
    bool ok = true;
    // A failed Run write only makes the result false; the uninstall entries are still written.
    if (autostart) ok = SetAutostart(runKey, exePath, true);
    // Keeps exePath up to and including its last backslash; with no backslash the folder is empty.
    // The loop then strips trailing separators, so C:\App\t.exe gives C:\App.
    std::wstring folder = exePath.substr(0, exePath.rfind(L'\\') == std::wstring::npos
                                                ? 0
                                                : exePath.rfind(L'\\') + 1);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    const DWORD size = GetFolderSizeKB(folder);
    const DWORD versionBytes = DWORD((wcslen(LAUNCHER_VERSION) + 1) * sizeof(wchar_t));
    if (uninstallKey.Write(L"DisplayVersion", REG_SZ, LAUNCHER_VERSION, versionBytes) != ERROR_SUCCESS)
        return false;
    if (uninstallKey.Write(L"EstimatedSize", REG_DWORD, &size, sizeof(size)) != ERROR_SUCCESS)
        return false;
    return ok;
}

void RemoveOwnAutostart(LauncherRegistry& runKey, const std::wstring& exePath) {
    // Deletes the value only when it matches this program's command, which leaves another copy's
    // entry alone. The delete's result is not checked.
    if (IsAutostartEnabled(runKey, exePath)) runKey.Delete(LAUNCHER_RUN_VALUE);
}
