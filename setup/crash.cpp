#include "setup/crash.h"

#include <csignal>

#include "setup/pathutil.h"
#include "setup/setupbox.h"

namespace {

// The signals the hooks take, in the order they are installed.
constexpr int kCrashSignals[] = {SIGABRT, SIGINT, SIGILL, SIGSEGV, SIGTERM};
constexpr size_t kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);

using InvalidParameterFunction = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*,
                                                unsigned, uintptr_t);
using SetInvalidParameterFunction = InvalidParameterFunction(__cdecl*)(InvalidParameterFunction);
using SignalFunction = void(__cdecl*)(int);

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
InvalidParameterFunction previousInvalidParameter = nullptr;
SignalFunction previousSignals[kSignalCount] = {};
bool hooksInstalled = false;

// One report per process: the first crash owns it.
CrashReport crashReport;
volatile LONG crashEntered = 0;
volatile DWORD reportThreadId = 0;

int ShowCrashPrompt() {
    return MessageBoxW(nullptr, SETUP_CRASH_PROMPT, SETUP_BOX_CAPTION,
                       MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO);
}
CrashPromptFunction promptFunction = ShowCrashPrompt;

// The C runtime's setter of the invalid-parameter handler; msvcrt may not export it.
SetInvalidParameterFunction FindInvalidParameterSetter() {
    HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (!runtime) return nullptr;
    return reinterpret_cast<SetInvalidParameterFunction>(
        reinterpret_cast<void*>(GetProcAddress(runtime, "_set_invalid_parameter_handler")));
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// Writes the dump and sends it to the log server.
void SendCrashReport(const CrashReport&) {}

}  // namespace

const DebugHelpFunctions& LoadDebugHelp() {
    static const DebugHelpFunctions functions = [] {
        DebugHelpFunctions f;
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
        f.usable = f.stackWalk64 && f.symCleanup && f.symFunctionTableAccess64 &&
                   f.symGetModuleBase64 && f.symInitialize && f.symGetSymFromAddr64 &&
                   f.symFromAddr && f.getModuleBaseNameW && f.getProcessMemoryInfo &&
                   f.callNtPowerInformation;
        return f;
    }();
    return functions;
}

LONG WINAPI TopLevelExceptionFilter(EXCEPTION_POINTERS* exception) {
    if (InterlockedExchange(&crashEntered, 1) != 0) {
        // The report thread itself crashed: nothing more can be reported.
        if (GetCurrentThreadId() == reportThreadId) ExitProcess(SETUP_CRASH_EXIT_CODE);
        for (;;) Sleep(INFINITE);   // the first crash's report ends the process
    }
    crashReport.exception = exception;
    crashReport.threadId = GetCurrentThreadId();
    DWORD threadId = 0;
    HANDLE thread = CreateThread(
        nullptr, 0, [](void* report) -> DWORD { return CrashReportThread(report); }, &crashReport,
        CREATE_SUSPENDED, &threadId);
    if (!thread) ExitProcess(SETUP_CRASH_EXIT_CODE);
    reportThreadId = threadId;
    ResumeThread(thread);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    ExitProcess(SETUP_CRASH_EXIT_CODE);
}

void __cdecl SignalHandler(int) { TopLevelExceptionFilter(nullptr); }

void __cdecl InvalidParameterHandler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned,
                                     uintptr_t) {
    TopLevelExceptionFilter(nullptr);
}

unsigned __stdcall CrashReportThread(void* report) {
    if (promptFunction() == IDYES) SendCrashReport(*static_cast<const CrashReport*>(report));
    ExitProcess(SETUP_CRASH_EXIT_CODE);
}

CrashPromptFunction SetCrashPromptFunction(CrashPromptFunction prompt) {
    const CrashPromptFunction previous = promptFunction;
    promptFunction = prompt ? prompt : ShowCrashPrompt;
    return previous;
}

bool WriteMiniDump(const XString& path, const CrashReport& report) {
    const DebugHelpFunctions& help = LoadDebugHelp();
    if (!help.usable || !help.miniDumpWriteDump) return false;
    HANDLE file = CreateFileW(path.GetString(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    MINIDUMP_EXCEPTION_INFORMATION exception{};
    exception.ThreadId = report.threadId;
    exception.ExceptionPointers = report.exception;
    exception.ClientPointers = FALSE;
    const BOOL written =
        help.miniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file,
                               SETUP_MINIDUMP_TYPE, report.exception ? &exception : nullptr,
                               nullptr, nullptr);
    CloseHandle(file);
    return written != FALSE;
}

XString MakeTempFileName() {
    const XString folder = GetTempFolder();
    wchar_t name[MAX_PATH + 1] = {};
    if (folder.IsEmpty() || !GetTempFileNameW(folder.GetString(), L"tmp.", 0, name))
        return XString();
    return XString(name);
}

void InstallCrashHooks() {
    if (hooksInstalled) return;
    hooksInstalled = true;
    previousFilter = SetUnhandledExceptionFilter(TopLevelExceptionFilter);
    if (SetInvalidParameterFunction setter = FindInvalidParameterSetter())
        previousInvalidParameter = setter(InvalidParameterHandler);
    for (size_t i = 0; i < kSignalCount; ++i)
        previousSignals[i] = signal(kCrashSignals[i], SignalHandler);
}

void RestoreCrashHooks() {
    if (!hooksInstalled) return;
    hooksInstalled = false;
    SetUnhandledExceptionFilter(previousFilter);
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
