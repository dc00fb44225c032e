// The folder monitor on a temporary folder: its messages while the test thread sleeps
// alertably, its starts and stops, and the walk over damaged notification records.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "setup/dirmonitor.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

struct DirectoryChangeMonitorTestAccess {
    static BYTE* Buffer(DirectoryChangeMonitor& m) { return m.buffer; }
    static HANDLE Handle(DirectoryChangeMonitor& m) { return m.handle; }
    // An active monitor with a buffer but no request, so that OnChange can be fed by hand.
    static void Prepare(DirectoryChangeMonitor& m, HWND window, const std::wstring& folder)
    {
        m.window = window;
        m.folder = folder.c_str();
        m.buffer = static_cast<BYTE*>(malloc(DIRMONITOR_BUFFER_BYTES));
        m.active = true;
    }
};

namespace {

struct Seen {
    WPARAM id;
    uint32_t stamp, action;
    std::wstring path;
    uint8_t noDetails;
};
std::vector<Seen>* g_seen = nullptr;
DirectoryChangeMonitor* g_stopInside = nullptr;

LRESULT CALLBACK MonitorProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == GetDirectoryChangeMonitorMessage() && g_seen) {
        const DirectoryChangeInfo* info = reinterpret_cast<const DirectoryChangeInfo*>(lp);
        g_seen->push_back({wp, info->stamp, info->action, info->path.ToStd(), info->noDetails});
        if (g_stopInside)
            g_stopInside->Stop();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// What the setup window does on its timer: pump, and sleep 0 ms alertably.
void Tick(DWORD ms)
{
    const DWORD t0 = GetTickCount();
    while (GetTickCount() - t0 < ms) {
        SleepEx(0, TRUE);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(20);
    }
}

bool WriteText(const std::wstring& path, const char* text)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    WriteFile(h, text, DWORD(strlen(text)), &n, nullptr);
    CloseHandle(h);
    return true;
}

TEST(DirectoryChangeMonitorTest, ReportsChangedFilesButNotFolders)
{
    TestTempDir dir;
    TestWindow window(10, 10, false, MonitorProc);
    std::vector<Seen> seen;
    g_seen = &seen;
    DirectoryChangeMonitor monitor;
    const uint32_t given = monitor.GetId();
    EXPECT_NE(given, 0u);
    ASSERT_EQ(monitor.Start(window, dir.Folder().c_str()), 1);
    EXPECT_TRUE(monitor.IsActive());
    // The same folder again keeps the one request.
    EXPECT_EQ(monitor.Start(window, dir.Folder().c_str()), 1);
    HANDLE first = DirectoryChangeMonitorTestAccess::Handle(monitor);
    EXPECT_EQ(monitor.Start(window, dir.Folder().c_str()), 1);
    EXPECT_EQ(DirectoryChangeMonitorTestAccess::Handle(monitor), first);

    CreateDirectoryW(dir.Path(L"sub").c_str(), nullptr);
    Tick(500);
    EXPECT_TRUE(seen.empty()) << "a sub-folder was reported";

    ASSERT_TRUE(WriteText(dir.Path(L"skin.xml"), "<skin/>"));
    Tick(1000);
    // Under Wine the completion routine runs during the alertable sleep: the write arrives.
    ASSERT_FALSE(seen.empty());
    for (const Seen& s : seen) {
        EXPECT_EQ(s.stamp, DIRMONITOR_INFO_STAMP);
        EXPECT_EQ(s.id, given);   // a started monitor sends the id it was given
        EXPECT_EQ(s.path, dir.Path(L"skin.xml"));
        EXPECT_TRUE(s.action == FILE_ACTION_ADDED || s.action == FILE_ACTION_MODIFIED);
        EXPECT_EQ(s.noDetails, 0);
    }
    EXPECT_EQ(monitor.GetLastAddedName(), XString(L"skin.xml"));

    // It keeps watching; a window that stops it while handling a message ends the walk.
    seen.clear();
    g_stopInside = &monitor;
    ASSERT_TRUE(WriteText(dir.Path(L"other.txt"), "x"));
    Tick(1000);
    g_stopInside = nullptr;
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_FALSE(monitor.IsActive());
    EXPECT_TRUE(monitor.GetFolder().IsEmpty());
    EXPECT_EQ(monitor.GetId(), given);   // and keeps it for its next start
    g_seen = nullptr;
}

TEST(DirectoryChangeMonitorTest, StartsNothingForArchivesAndFailsForMissingFolders)
{
    TestTempDir dir;
    TestWindow window(10, 10, false, MonitorProc);
    DirectoryChangeMonitor a, b;
    EXPECT_EQ(b.GetId(), a.GetId() + 1);   // ids count up through the process
    EXPECT_EQ(a.Start(window, (dir.Folder() + L"\\skin.zip|skin").c_str()), 1);
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(a.Start(window, dir.Path(L"missing").c_str()), 0);
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(a.Start(window, dir.Folder().c_str()), 1);
    EXPECT_EQ(a.Start(window, L""), 1);   // an empty folder stops
    EXPECT_FALSE(a.IsActive());
}

// Builds one notification record at the offset of the buffer.
void PutRecord(BYTE* buffer, size_t at, DWORD next, DWORD action, const std::wstring& name,
               DWORD nameBytes)
{
    FILE_NOTIFY_INFORMATION* r = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(buffer + at);
    r->NextEntryOffset = next;
    r->Action = action;
    r->FileNameLength = nameBytes;
    memcpy(r->FileName, name.data(), name.size() * sizeof(wchar_t));
}

TEST(DirectoryChangeMonitorTest, DamagedRecordsEndTheWalkInsideTheBytesGiven)
{
    TestTempDir dir;
    TestWindow window(10, 10, false, MonitorProc);
    std::vector<Seen> seen;
    g_seen = &seen;
    const struct {
        const char* what;
        DWORD next, nameBytes, byteCount;
        size_t reported;
    } cases[] = {
        {"one good record", 0, 10, 12 + 10, 1},
        {"name past the bytes", 0, 40, 12 + 10, 0},
        {"odd name length", 0, 9, 12 + 10, 0},
        {"header past the bytes", 0, 10, 8, 0},
        {"next past the bytes", 4000, 10, 12 + 10, 1},
        {"next loops to a record past the end", 24, 10, 12 + 10 + 4, 1},
        {"next not aligned", 22, 10, 200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        DirectoryChangeMonitor monitor;
        DirectoryChangeMonitorTestAccess::Prepare(monitor, window, dir.Folder());
        BYTE* buffer = DirectoryChangeMonitorTestAccess::Buffer(monitor);
        memset(buffer, 0x7F, 256);
        PutRecord(buffer, 0, c.next, FILE_ACTION_MODIFIED, L"a.txt", c.nameBytes);
        monitor.OnChange(0, c.byteCount);
        EXPECT_EQ(seen.size(), c.reported);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].path, dir.Path(L"a.txt"));
        }
        monitor.Stop();
    }
    g_seen = nullptr;
}

}  // namespace
