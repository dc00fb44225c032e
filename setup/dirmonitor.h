// Watches one folder for changed files without a thread of its own: an overlapped
// ReadDirectoryChangesW whose completion routine runs on the owning (UI) thread whenever that
// thread waits alertably (the setup window sleeps 0 ms alertably on its timer). Each change of a
// file, not of a folder, is sent to the window as WM_DIRECTORY_CHANGE_MONITOR(id, info).
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"

// The notification buffer's size, and the stamp of the message's record layout.
constexpr DWORD DIRMONITOR_BUFFER_BYTES = 0x10000;
constexpr uint32_t DIRMONITOR_INFO_STAMP = 0x20230307;

// lParam of WM_DIRECTORY_CHANGE_MONITOR, alive for the duration of the send.
struct DirectoryChangeInfo {
    uint32_t stamp = DIRMONITOR_INFO_STAMP;
    uint32_t action = 0;   // FILE_ACTION_ADDED .. FILE_ACTION_RENAMED_NEW_NAME
    XString path;          // the folder joined with the record's name
    uint8_t noDetails = 0; // 1: the notification carried neither action nor name
};

// The registered message, registered by the first monitor constructed.
UINT GetDirectoryChangeMonitorMessage();

class DirectoryChangeMonitor {
public:
    // Takes the next id of the process (1, 2, ...), kept for the monitor's life: the wParam of
    // every message it sends.
    DirectoryChangeMonitor();
    ~DirectoryChangeMonitor();  // stops
    DirectoryChangeMonitor(const DirectoryChangeMonitor&) = delete;
    DirectoryChangeMonitor& operator=(const DirectoryChangeMonitor&) = delete;

    // Watches folder for window. 1 when watching, or when nothing had to change (the same folder,
    // or a folder inside an archive such as "skin.zip|skin"); an empty folder stops and gives 1.
    // 0 when the folder cannot be opened or watched (the monitor is stopped then).
    int Start(HWND window, const XString& folder);
    // Ends the watching; the cancelled request's routine runs now and finds nothing to do.
    void Stop();

    uint32_t GetId() const { return id; }
    bool IsActive() const { return active; }
    const XString& GetFolder() const { return folder; }
    const XString& GetLastRemovedName() const { return lastRemoved; }
    const XString& GetLastAddedName() const { return lastAdded; }

    // Issues the request on the handle; 0 (and stopped) on failure.
    int Arm(HANDLE folderHandle);
    // The completed request: reports each file record and re-arms.
    void OnChange(DWORD error, DWORD byteCount);
    void Notify(uint32_t action, const XString& name);

private:
    friend struct DirectoryChangeMonitorTestAccess;
    XString folder;
    XString lastRemoved, lastAdded;
    HANDLE handle = INVALID_HANDLE_VALUE;
    BYTE* buffer = nullptr;
    OVERLAPPED overlapped = {};
    HWND window = nullptr;
    uint32_t id = 0;
    bool active = false;
};
