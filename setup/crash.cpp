/*
 * Installs process-wide crash hooks and, when one fires, turns the crash into an optionally
 * uploaded minidump. The unhandled-exception filter, the signal handler and the invalid-parameter
 * handler all end in TopLevelExceptionFilter, which claims the single CrashReport, starts
 * CrashReportThread and waits. That thread asks through promptFunction and, on yes, writes a dump
 * to a temporary file, reads it back and posts it to the log server. A vectored handler stores
 * each thread's last exception in thread-local slots so that the signal handler can pass it on.
 * Nothing applies until InstallCrashHooks runs, and RestoreCrashHooks undoes it.
 */
#include "setup/crash.h"

#include <csignal>
#include <string>

#include "common/buffer.h"
#include "common/stream.h"
#include "setup/builddate.h"
#include "setup/http.h"
#include "setup/logserver.h"
#include "setup/memstream.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"

namespace {

// The signals the hooks take, in the order they are installed.
constexpr int kCrashSignals[] = {SIGABRT, SIGINT, SIGILL, SIGSEGV, SIGTERM};
// Five entries; previousSignals is indexed in step with kCrashSignals.
constexpr size_t kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

using InvalidParameterFunction = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*,
                                                unsigned, uintptr_t);
using SetInvalidParameterFunction = InvalidParameterFunction(__cdecl*)(InvalidParameterFunction);
using SignalFunction = void(__cdecl*)(int);

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
InvalidParameterFunction previousInvalidParameter = nullptr;
SignalFunction previousSignals[kSignalCount] = {};
// Makes a second install or restore in a row do nothing, so the saved previous handlers are not
// overwritten by this file's own.
bool hooksInstalled = false;
// The last exception raised on each thread (its record and context, which live on the
// thread's stack until the dispatch ends), recorded by a vectored handler that decides
// nothing: the run time hands an access violation or illegal instruction to the signal
// handler without them, and the report wants the record.
DWORD lastRecordSlot = TLS_OUT_OF_INDEXES;
DWORD lastContextSlot = TLS_OUT_OF_INDEXES;
void* exceptionRecorder = nullptr;

// Returns CONTINUE_SEARCH, so every exception goes on to the usual handlers; the stored pointers
// are only valid while that dispatch lasts.
LONG CALLBACK RecordException(EXCEPTION_POINTERS* exception) {
    TlsSetValue(lastRecordSlot, exception->ExceptionRecord);
    TlsSetValue(lastContextSlot, exception->ContextRecord);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Whether the exception code is the kind the run time turns into this signal.
bool IsExceptionOfSignal(int signal, DWORD code) {
    // SIGABRT, SIGINT and SIGTERM match no exception code, so they always give false.
    switch (signal) {
    case SIGSEGV:
        return code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_IN_PAGE_ERROR ||
               code == EXCEPTION_STACK_OVERFLOW || code == EXCEPTION_DATATYPE_MISALIGNMENT;
    case SIGILL: return code == EXCEPTION_ILLEGAL_INSTRUCTION || code == EXCEPTION_PRIV_INSTRUCTION;
    default: return false;
    }
}

// One report per process: the first crash owns it.
CrashReport crashReport;
// Set to 1 by the first crash through InterlockedExchange; any later caller sees 1 and never
// reaches the report.
volatile LONG crashEntered = 0;
// Written before the report thread is resumed, so a crash inside that thread is recognised.
volatile DWORD reportThreadId = 0;

int ShowCrashPrompt() {
    return MessageBoxW(nullptr, SETUP_CRASH_PROMPT, SETUP_BOX_CAPTION,
                       MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO);
}
CrashPromptFunction promptFunction = ShowCrashPrompt;

// The C runtime's setter of the invalid-parameter handler; msvcrt may not export it.
SetInvalidParameterFunction FindInvalidParameterSetter() {
    // GetModuleHandleW finds msvcrt only when it is already loaded, since nothing loads it here;
    // null means the handler is skipped.
    HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (!runtime) return nullptr;
    return reinterpret_cast<SetInvalidParameterFunction>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "_set_invalid_parameter_handler")));
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system folder, so a DLL of the same
    // name beside the program is not picked up.
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// The text in the thread's ANSI code page, as the form carries it.
std::string ToThreadAnsi(const XString& text) {
    const int length = text.GetLength();
    // The first call measures and the second converts. Empty text skips both and gives an empty
    // string, and so does a failed measure (0). Example: L"1.0" measures 3 and gives 3 bytes.
    const int size = length ? WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), length,
                                                  nullptr, 0, nullptr, nullptr)
                            : 0;
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_THREAD_ACP, 0, text.GetString(), length, out.data(), size, nullptr,
                            nullptr);
    return out;
}

// Sends the report to the log server, when the build names one.
void SendCrashReport(const CrashReport& report) {
    const XString base = GetLogServerBase();
    if (base.IsEmpty()) return;
    // The build date is sent both as the version and as the build date.
    const XString date = GetBuildDate();
    UploadCrashDump(report, base + SETUP_CRASH_UPLOAD_PATH, SETUP_CRASH_NAME, date, date,
                    SETUP_CRASH_PARAM);
}

}  // namespace

const DebugHelpFunctions& LoadDebugHelp() {
    static const DebugHelpFunctions functions = [] {
        DebugHelpFunctions f;
        // Each library is looked up on its own; a missing one leaves only its own pointers null.
        if (HMODULE dbghelp = LoadSystemLibrary(L"dbghelp.dll")) {
            f.stackWalk64 = GetProcAddress(dbghelp, "StackWalk64");
            f.symCleanup = GetProcAddress(dbghelp, "SymCleanup");
            f.symFunctionTableAccess64 = GetProcAddress(dbghelp, "SymFunctionTableAccess64");
            f.symGetModuleBase64 = GetProcAddress(dbghelp, "SymGetModuleBase64");
            f.symInitialize = GetProcAddress(dbghelp, "SymInitialize");
            f.symGetSymFromAddr64 = GetProcAddress(dbghelp, "SymGetSymFromAddr64");
            f.symFromAddr = GetProcAddress(dbghelp, "SymFromAddr");
            f.miniDumpWriteDump = reinterpret_cast<DebugHelpFunctions::MiniDumpWriteDumpFunction>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
        }
        if (HMODULE psapi = LoadSystemLibrary(L"psapi.dll")) {
            f.getModuleBaseNameW = GetProcAddress(psapi, "GetModuleBaseNameW");
            f.getProcessMemoryInfo = GetProcAddress(psapi, "GetProcessMemoryInfo");
        }
        if (HMODULE powrprof = LoadSystemLibrary(L"powrprof.dll"))
            f.callNtPowerInformation = GetProcAddress(powrprof, "CallNtPowerInformation");
        // MiniDumpWriteDump is left out of usable; WriteMiniDump checks both.
        f.usable = f.stackWalk64 && f.symCleanup && f.symFunctionTableAccess64 &&
                   f.symGetModuleBase64 && f.symInitialize && f.symGetSymFromAddr64 &&
                   f.symFromAddr && f.getModuleBaseNameW && f.getProcessMemoryInfo &&
                   f.callNtPowerInformation;
        return f;
    }();
    return functions;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* exception) {
    // The exchange is atomic and the flag is never reset, so exactly one crashing thread passes;
    // every other one takes the branch below.
    if (InterlockedExchange(&crashEntered, 1) != 0) {
        // The report thread itself crashed: nothing more can be reported.
        if (GetCurrentThreadId() == reportThreadId) ExitProcess(SETUP_CRASH_EXIT_CODE);
        for (;;) Sleep(INFINITE);   // the first crash's report ends the process
    }
    crashReport.exception = exception;
    crashReport.threadId = GetCurrentThreadId();
    DWORD threadId = 0;
    // Created suspended so that reportThreadId is set before the thread can run and crash itself.
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* report) -> DWORD { return CrashReportThread(report); }, &crashReport,
        CREATE_SUSPENDED, &threadId);
    // Without a report thread the process ends with no prompt.
    if (!thread) ExitProcess(SETUP_CRASH_EXIT_CODE);
    reportThreadId = threadId;
    ResumeThread(thread);
    // The failing thread waits here. The report thread normally ends the process itself, so the
    // exit below is only reached if it returns.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ExitProcess(SETUP_CRASH_EXIT_CODE);
}

void __cdecl SignalHandler(int signal) {
    EXCEPTION_POINTERS exception{};
    // The slots are read only when the recorder is installed; otherwise both pointers stay null.
    if (exceptionRecorder) {
        exception.ExceptionRecord = static_cast<EXCEPTION_RECORD*>(TlsGetValue(lastRecordSlot));
        exception.ContextRecord = static_cast<CONTEXT*>(TlsGetValue(lastContextSlot));
    }
    // The record must match the signal: a SIGSEGV after an access violation keeps it, while
    // SIGABRT, or a stale record of another kind, gives null.
    const bool known = exception.ExceptionRecord && exception.ContextRecord &&
                       IsExceptionOfSignal(signal, exception.ExceptionRecord->ExceptionCode);
    TopLevelExceptionFilter(known ? &exception : nullptr);   // never returns
}

void __cdecl InvalidParameterHandler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned,
                                     uintptr_t) {
    TopLevelExceptionFilter(nullptr);
}

unsigned __stdcall CrashReportThread(void* report) {
    // Any answer other than IDYES skips the upload; the process ends either way.
    if (promptFunction() == IDYES) SendCrashReport(*static_cast<const CrashReport*>(report));
    ExitProcess(SETUP_CRASH_EXIT_CODE);
}

CrashPromptFunction SetCrashPromptFunction(CrashPromptFunction prompt) {
    const CrashPromptFunction previous = promptFunction;
    // Null restores ShowCrashPrompt, so promptFunction is never null.
    promptFunction = prompt ? prompt : ShowCrashPrompt;
    return previous;
}

bool UploadCrashDump(const CrashReport& report, const XString& url, const XString& name,
                     const XString& version, const XString& buildDate, const XString& param) {
    const XString path = MakeTempFileName();
    if (path.IsEmpty()) return false;
    XBuffer dump;
    bool read = false;
    if (WriteMiniDump(path, report)) {
        XFileReadStream file;
        read = file.Open(path.GetString()) && XReadStream::ReadAll(file, dump, 0);
    }
    // Nothing of the crash stays in the temporary folder, whatever happened.
    DeleteFileW(path.GetString());
    // The limit keeps the uint32_t cast below exact; an unread or oversized dump is dropped.
    if (!read || uint64_t(dump.size) > UINT32_MAX) return false;

    XHttp http;
    if (!http.Open(url.GetString())) return false;
    XMemoryWriteStream body;
    const char* const fields[] = {"name", "version", "buildDate", "param"};
    const XString* const values[] = {&name, &version, &buildDate, &param};
    bool built = true;
    // Stops at the first field that fails to be added.
    for (size_t i = 0; i < 4 && built; ++i)
        built = XHttp::AddFormField(body, fields[i], ToThreadAnsi(*values[i]).c_str());
    // body.size is checked against UINT32_MAX for the same cast in BeginPost and Write.
    built = built &&
            XHttp::AddFormFile(body, "user_file", dump.data, uint32_t(dump.size),
                               SETUP_CRASH_DUMP_FILE_NAME) &&
            XHttp::EndForm(body) && body.size <= UINT32_MAX;
    if (!built) return false;
    // Each step runs whatever the one before answered; no HTTP error is reported anywhere.
    http.BeginPost(uint32_t(body.size));
    http.Write(body.data, uint32_t(body.size));
    http.EndPost();
    std::string answer;
    http.ReadAll(answer);
    return true;
}

bool WriteMiniDump(const XString& path, const CrashReport& report) {
    const DebugHelpFunctions& help = LoadDebugHelp();
    if (!help.usable || !help.miniDumpWriteDump) return false;
    // Through the file stream: others may read the dump while it is written, and a read-only
    // file left at the path is replaced.
    XFileWriteStream stream;
    if (!stream.Open(path.GetString())) return false;
    const HANDLE file = stream.GetHandle();
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = report.threadId;
    exception.ExceptionPointers = report.exception;
    exception.ClientPointers = FALSE;
    // Without an exception record, null is passed and the dump holds the threads and modules only.
    const BOOL written =
        help.miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                               SETUP_MINIDUMP_TYPE, report.exception ? &exception : nullptr,
                               nullptr, nullptr);
    // The stream is closed even when the dump failed, and both must succeed.
    return stream.Close() && written != FALSE;
}

XString MakeTempFileName() {
    const XString folder = GetTempFolder();
    wchar_t name[MAX_PATH + 1] = {};
    // With unique 0 the system picks the number and creates the empty file, so the name is
    // reserved until the caller deletes it.
    if (folder.IsEmpty() || !GetTempFileNameW(folder.GetString(), L"tmp.", 0, name))
        return XString();
    return XString(name);
}

void InstallCrashHooks() {
    if (hooksInstalled) return;
    hooksInstalled = true;
    previousFilter = SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    // The slots outlive RestoreCrashHooks and are reused by a later install rather than allocated
    // again.
    if (lastRecordSlot == TLS_OUT_OF_INDEXES) lastRecordSlot = TlsAlloc();
    if (lastContextSlot == TLS_OUT_OF_INDEXES) lastContextSlot = TlsAlloc();
    if (lastRecordSlot != TLS_OUT_OF_INDEXES && lastContextSlot != TLS_OUT_OF_INDEXES)
        exceptionRecorder = AddVectoredExceptionHandler(0, RecordException);
    if (SetInvalidParameterFunction setter = FindInvalidParameterSetter())
        previousInvalidParameter = setter(InvalidParameterHandler);
    // signal gives SIG_ERR when it fails; RestoreCrashHooks turns that into SIG_DFL.
    for (size_t i = 0; i < kSignalCount; ++i)
        previousSignals[i] = signal(kCrashSignals[i], SignalHandler);
}

void RestoreCrashHooks() {
    if (!hooksInstalled) return;
    hooksInstalled = false;
    // Puts back the filter saved at install, which may be null.
    SetUnhandledExceptionFilter(previousFilter);
    if (exceptionRecorder) RemoveVectoredExceptionHandler(exceptionRecorder);
    exceptionRecorder = nullptr;
    if (SetInvalidParameterFunction setter = FindInvalidParameterSetter())
        setter(previousInvalidParameter);
    for (size_t i = 0; i < kSignalCount; ++i)
        signal(kCrashSignals[i], previousSignals[i] == SIG_ERR ? SIG_DFL : previousSignals[i]);
}

SetupCrashHooks SystemCrashHooks() {
    SetupCrashHooks hooks;
    hooks.install = InstallCrashHooks;
    hooks.restore = RestoreCrashHooks;
    return hooks;
}
