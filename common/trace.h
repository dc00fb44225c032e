// Debug trace: printf-style text sent to an outside receiver window when one is running.
#pragma once
#include <windows.h>

// The most characters one trace line carries; longer output is cut.
constexpr int XTRACE_MAX_CHARS = 4096;
// How long XTrace waits for the receiver to take a line.
constexpr UINT XTRACE_SEND_TIMEOUT_MS = 1000;

// Formats the arguments with the wide printf rules ("%s" wide, "%hs" narrow) and sends the
// text, terminator included, to the receiver (a dialog titled "Quobrel") as WM_COPYDATA with
// dwData 1. Returns the receiver's answer; 0 when no receiver runs (nothing is formatted then),
// when the format is null, or when the receiver did not answer in time or is hung.
LRESULT XTrace(const wchar_t* format, ...);
