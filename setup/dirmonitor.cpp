/*
 * Watches one folder through an overlapped ReadDirectoryChangesW whose completion routine runs on
 * the issuing thread during an alertable wait. Start opens the folder and calls Arm; each
 * completion reaches OnChange, which walks the records in the buffer, calls Notify for file
 * changes and re-arms on the same handle. Stop closes the handle, lets the cancelled completion
 * run with an alertable zero sleep and frees the buffer, so a late OnChange finds active false.
 */
#include "setup/dirmonitor.h"

#include <cstddef>
#include <cstdlib>
#include <cwchar>

#include "common/path.h"
#include "setup/pathutil.h"

namespace {

LONG g_nextId = 0;

const DWORD kNotifyFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

HANDLE OpenFolder(const XString& path)
{
    return CreateFileW(path.GetString(), FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

void CALLBACK CompletionRoutine(DWORD error, DWORD byteCount, OVERLAPPED* overlapped)
{
    // With a completion routine the system does not use hEvent, so Arm stores the monitor there.
    DirectoryChangeMonitor* monitor = static_cast<DirectoryChangeMonitor*>(overlapped->hEvent);
    if (monitor)
        monitor->OnChange(error, byteCount);
}

}  // namespace

UINT GetDirectoryChangeMonitorMessage()
{
    static const UINT message = RegisterWindowMessageW(L"WM_DIRECTORY_CHANGE_MONITOR");
    return message;
}

DirectoryChangeMonitor::DirectoryChangeMonitor()
    : id(uint32_t(InterlockedIncrement(&g_nextId)))
{
    GetDirectoryChangeMonitorMessage();
}

DirectoryChangeMonitor::~DirectoryChangeMonitor()
{
    Stop();
}

int DirectoryChangeMonitor::Start(HWND target, const XString& path)
{
    if (!path.IsEmpty() && path.Compare(folder) == 0)
        return 1;
    // A '|' after the first character marks a folder inside an archive, which cannot be watched;
    // the current watch is kept.
    if (path.GetLength() > 1 && wcschr(path.GetString() + 1, L'|'))
        return 1;
    if (path.IsEmpty()) {
        Stop();
        return 1;
    }
    Stop();
    XString opened = path;
    HANDLE h = OpenFolder(opened);
    // Only ERROR_PATH_NOT_FOUND retries with the extended-length form; any other failure returns 0
    // at once.
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        opened = ToExtendedLengthPath(path);
        h = OpenFolder(opened);
    }
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    folder = opened;
    window = target;
    if (!Arm(h)) {
        CloseHandle(h);
        folder.Empty();
        window = nullptr;
        return 0;
    }
    // handle is set only after Arm succeeds, so Arm's failure path does not Stop for h, and Start
    // closes h itself.
    handle = h;
    return 1;
}

int DirectoryChangeMonitor::Arm(HANDLE h)
{
    if (!buffer) {
        buffer = static_cast<BYTE*>(malloc(DIRMONITOR_BUFFER_BYTES));
        if (!buffer) {
            Stop();
            return 0;
        }
    }
    overlapped = OVERLAPPED{};
    overlapped.hEvent = this;
    if (!ReadDirectoryChangesW(h, buffer, DIRMONITOR_BUFFER_BYTES, FALSE, kNotifyFilter, nullptr,
                               &overlapped, CompletionRoutine)) {
        if (h == handle)
            Stop();
        return 0;
    }
    active = true;
    return 1;
}

void DirectoryChangeMonitor::OnChange(DWORD error, DWORD byteCount)
{
    if (!active)
        return;
    if (error != 0) {
        Stop();
        return;
    }
    if (byteCount > DIRMONITOR_BUFFER_BYTES)
        byteCount = DIRMONITOR_BUFFER_BYTES;
    // Every record, its header and its name lie inside the bytes the system filled; a record
    // that does not ends the walk without re-arming.
    const size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    size_t at = 0;
    // A zero count skips the walk and only re-arms.
    while (byteCount > 0) {
        if (at > byteCount || byteCount - at < header)
            return;
        const FILE_NOTIFY_INFORMATION* record =
            reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        // The name must be whole wchar_t units and fit after the 12-byte header; e.g. with 40
        // bytes left, a 30-byte name ends the walk, since 30 > 28.
        if (record->FileNameLength % sizeof(wchar_t) != 0 ||
            record->FileNameLength > byteCount - at - header)
            return;
        const XString name(record->FileName, int(record->FileNameLength / sizeof(wchar_t)));
        const DWORD action = record->Action;
        const DWORD next = record->NextEntryOffset;
        // Actions outside ADDED..RENAMED_NEW_NAME and paths that are folders now are skipped
        // without a message.
        if (action >= FILE_ACTION_ADDED && action <= FILE_ACTION_RENAMED_NEW_NAME &&
            !IsDirectory(JoinPath(folder, name, L"\\"))) {
            if (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME)
                lastRemoved = name;
            else if (action == FILE_ACTION_ADDED || action == FILE_ACTION_RENAMED_NEW_NAME)
                lastAdded = name;
            Notify(action, name);
            // Notify sends synchronously and the window may call Stop inside it, freeing the
            // buffer that record points into.
            if (!active)
                return;   // the window stopped the monitor: the buffer is gone
        }
        if (next == 0)
            break;
        // The next offset must be DWORD-aligned and stay within the filled bytes; otherwise the
        // walk stops without re-arming.
        if (next % sizeof(DWORD) != 0 || next > byteCount - at)
            return;
        at += next;
    }
    if (handle != INVALID_HANDLE_VALUE)
        Arm(handle);
}

void DirectoryChangeMonitor::Notify(uint32_t action, const XString& name)
{
    DirectoryChangeInfo info;
    info.action = action;
    // Only action 0 with an empty name goes without a path; noDetails marks that case.
    if (action != 0 || !name.IsEmpty())
        info.path = JoinPath(folder, name, L"\\");
    else
        info.noDetails = 1;
    SendMessageW(window, GetDirectoryChangeMonitorMessage(), WPARAM(id), LPARAM(&info));
}

void DirectoryChangeMonitor::Stop()
{
    active = false;
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        // Closing cancels the pending request; the alertable zero sleep lets a queued completion
        // run now, while active is false, before the buffer is freed.
        SleepEx(0, TRUE);
    }
    overlapped = OVERLAPPED{};
    window = nullptr;
    free(buffer);
    buffer = nullptr;
    folder.Empty();
}
