/*
 * Holds the process-wide log path and appends one time-stamped UTF-8 line per WriteLog call,
 * opening and closing the file each time under a lock shared by all threads.
 */
#include "setup/installlog.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/strconv.h"

namespace {

constexpr size_t kMaxStamp = 128;

XString g_logPath;

// The process-wide lock of the log writer: made on first use, deleted at exit.
class LogLock {
public:
    LogLock() { InitializeCriticalSection(&section); }
    ~LogLock() { DeleteCriticalSection(&section); }
    void Enter() { EnterCriticalSection(&section); }
    void Leave() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION section;
};

LogLock& Lock()
{
    // A function-local static is built once, even when first calls run at the same time, and is
    // destroyed at process exit.
    static LogLock lock;
    return lock;
}

}  // namespace

void SetLogPath(const XString& path)
{
    g_logPath = path;
}

const XString& GetLogPath()
{
    return g_logPath;
}

void WriteLog(const wchar_t* format, ...)
{
    if (g_logPath.IsEmpty() || !format)
        return;
    XString message;
    va_list args;
    va_start(args, format);
    message.FormatV(format, args);
    va_end(args);

    char stamp[kMaxStamp] = {};
    const time_t now = time(nullptr);
    tm local = {};
    // If the local time or its formatting fails, the stamp stays empty and the line starts with "
    // - ".
    if (localtime_s(&local, &now) != 0 || strftime(stamp, sizeof stamp, "%Y:%m:%d %H:%M:%S", &local) == 0)
        stamp[0] = 0;
    std::string line = stamp;
    line += " - ";
    std::string utf8;
    Utf16ToUtf8(message.GetString(), message.GetLength(), utf8);
    line += utf8;
    line += "\n";

    // Formatting and conversion happen before this, so the lock covers only the file append.
    LogLock& lock = Lock();
    lock.Enter();
    // Text append mode turns the "\n" into CR LF, and closing after each line flushes it before
    // the lock is released.
    FILE* file = _wfopen(g_logPath.GetString(), L"at");
    if (file) {
        fputs(line.c_str(), file);
        fclose(file);
    }
    lock.Leave();
}
