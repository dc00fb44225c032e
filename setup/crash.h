// The crash reporter: when the program faults, aborts or trips the C runtime's parameter
// check, the failing thread stops in the unhandled-exception filter while a report thread asks
// the user whether to send a crash report; on yes it writes a minimal dump of the process
// (threads, stacks, modules and the exception record: no heap or data contents) and uploads it
// to the log server. The process then ends with exit code 1 either way.
#pragma once
#include <windows.h>
#include <dbghelp.h>

#include "common/xstring.h"
#include "setup/hooks.h"

// What the prompt says, and what a crash ends with.
constexpr wchar_t SETUP_CRASH_PROMPT[] =
    L"This installer has encountered a problem and needs to close. Do you want to send a crash "
    L"report to the developer?";
constexpr UINT SETUP_CRASH_EXIT_CODE = 1;
// The upload: its path on the log server and its form values.
constexpr wchar_t SETUP_CRASH_UPLOAD_PATH[] = L"/dump/upload.php";
constexpr wchar_t SETUP_CRASH_NAME[] = L"vemto";
constexpr wchar_t SETUP_CRASH_PARAM[] = L"crash";
constexpr char SETUP_CRASH_DUMP_FILE_NAME[] = "dump.dmp";
// Only what a crash report needs: thread list, stacks, module list, exception record.
constexpr MINIDUMP_TYPE SETUP_MINIDUMP_TYPE = MiniDumpNormal;

// Handed from the failing thread to the report thread.
struct CrashReport {
    EXCEPTION_POINTERS* exception = nullptr;   // none for a signal or a parameter report
    DWORD threadId = 0;                        // the thread that crashed
};

// The debug-help functions, loaded from the system folder on first use and kept for the
// process. usable: every function but MiniDumpWriteDump was found.
struct DebugHelpFunctions {
    using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                                    PMINIDUMP_EXCEPTION_INFORMATION,
                                                    PMINIDUMP_USER_STREAM_INFORMATION,
                                                    PMINIDUMP_CALLBACK_INFORMATION);
    // dbghelp's stack walk and symbol functions, psapi's module name and memory figures and
    // powrprof's processor data: loaded for the text report; the dump needs none of them.
    FARPROC stackWalk64 = nullptr, symCleanup = nullptr, symFunctionTableAccess64 = nullptr,
            symGetModuleBase64 = nullptr, symInitialize = nullptr, symGetSymFromAddr64 = nullptr,
            symFromAddr = nullptr, getModuleBaseNameW = nullptr, getProcessMemoryInfo = nullptr,
            callNtPowerInformation = nullptr;
    MiniDumpWriteDumpFunction miniDumpWriteDump = nullptr;
    bool usable = false;
};
const DebugHelpFunctions& LoadDebugHelp();

// The process's unhandled-exception filter: hands the crash to CrashReportThread, waits for
// it and ends the process with 1; it never returns. A second crash while a report runs ends
// the process at once when it is the report thread's own, and otherwise waits for the end.
LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* exception);
// For the signals SIGABRT, SIGINT, SIGILL, SIGSEGV and SIGTERM: the filter, with the exception
// information only when the signal stands for this thread's last exception (the run time
// raises SIGSEGV for an access violation and SIGILL for an illegal instruction).
void __cdecl SignalHandler(int signal);
// The C runtime's invalid-parameter report: the same road.
void __cdecl InvalidParameterHandler(const wchar_t* expression, const wchar_t* function,
                                     const wchar_t* file, unsigned line, uintptr_t reserved);

// The report thread: asks, uploads on yes, and ends the process with 1.
unsigned __stdcall CrashReportThread(void* report);

// The prompt: IDYES or IDNO. The default is a system-modal box without owner, caption
// "Tovikware Setup"; tests replace it (null restores the box). Returns the previous one.
using CrashPromptFunction = int (*)();
CrashPromptFunction SetCrashPromptFunction(CrashPromptFunction prompt);

// Writes a minimal dump into a new temporary file, reads it back and deletes the file, then
// posts it to url as a multipart form: the fields "name", "version", "buildDate" and "param"
// (in the thread's ANSI code page) and the file part "user_file" ("dump.dmp"). False when no
// dump could be made or read, or the URL cannot be opened; the answer and any later HTTP error
// are dropped (true).
bool UploadCrashDump(const CrashReport& report, const XString& url, const XString& name,
                     const XString& version, const XString& buildDate, const XString& param);

// Writes a minimal dump of this process into the file (created or truncated through the file
// stream: others may read it meanwhile, and a read-only file there is replaced), with the
// exception record when the report has one. False without MiniDumpWriteDump or the usable
// flag, or when the file cannot be created or the dump fails.
bool WriteMiniDump(const XString& path, const CrashReport& report);

// A new empty file in the temporary folder ("tmp" prefix, a number the system picks); empty
// when none could be made.
XString MakeTempFileName();

// The crash hooks: the filter (the previous one kept), a vectored handler that only records
// each thread's last exception for the signal handler, the invalid-parameter handler when the
// C runtime offers one (looked up at run time) and the five signals; Restore puts back what
// was there before.
void InstallCrashHooks();
void RestoreCrashHooks();
// The two above, for the start-up's seam.
SetupCrashHooks SystemCrashHooks();
