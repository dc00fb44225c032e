// The install log: with "/log", one time-stamped UTF-8 line per WriteLog call appended to
// "instlog.txt" in the install folder. Until a path is set nothing is written.
#pragma once
#include "common/xstring.h"

// The log file's name inside the install folder.
constexpr wchar_t XINSTALL_LOG_NAME[] = L"instlog.txt";

// Sets the log file's path (empty: no log). Not for use while other threads write.
void SetLogPath(const XString& path);
const XString& GetLogPath();
// Appends "YYYY:MM:DD HH:MM:SS - message" and a CR LF; printf-style wide format ("%s" wide).
// A file that cannot be opened loses the line without a report. Safe from any thread.
void WriteLog(const wchar_t* format, ...);
