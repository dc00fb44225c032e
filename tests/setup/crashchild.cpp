// crashchild: the setup stub's start-up with its crash hooks, for the crash reporter's tests.
// Run from a folder with a debug INI, its package script calls one of three built-ins of this
// program that fail the way a real built-in can: "CrashAccess@v" writes where no page is
// mapped, "CrashAbort@v" calls abort, "CrashParameter@v" hands the C runtime an invalid
// parameter. Arguments (after the setup's own): "--server=URL" points the log server at URL;
// "--answer=yes" or "--answer=no" answers the crash prompt without showing it, otherwise the
// real box shows. Texts that must never reach a crash dump live in its data segment and heap.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "setup/builtins.h"
#include "setup/crash.h"
#include "setup/logserver.h"
#include "setup/winmain.h"

namespace {

// What a minimal dump must not carry: a data-segment text and a heap copy it points to.
char g_secretData[] = "CRASHCHILD-SECRET-DATA-5d1e";
char* g_secretHeap = nullptr;
// An address no page is mapped at (not null, which the checked build traps as undefined).
volatile uintptr_t g_nowhere = 0x10;

using StrcpySecure = int(__cdecl*)(char*, size_t, const char*);

bool CrashingBuiltins(CMainWnd& window, const wchar_t* name, XScriptValue* const* args,
                      XScriptValue* result) {
    if (wcscmp(name, L"CrashAccess@v") == 0) *reinterpret_cast<volatile int*>(g_nowhere) = 1;
    if (wcscmp(name, L"CrashAbort@v") == 0) abort();
    if (wcscmp(name, L"CrashParameter@v") == 0) {
        auto copy = reinterpret_cast<StrcpySecure>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "strcpy_s")));
        if (copy) copy(nullptr, 0, "x");
        ExitProcess(3);   // the run time did not report it
    }
    return DispatchSetupBuiltin(window, name, args, result);
}

int AnswerYes() { return IDYES; }
int AnswerNo() { return IDNO; }
bool Marked(HINSTANCE) { return true; }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    g_secretHeap = _strdup(g_secretData);
    if (const wchar_t* server = wcsstr(commandLine, L"--server=")) {
        std::wstring url(server + 9);
        url = url.substr(0, url.find(L' '));
        SetLogServerBase(url.c_str());
    }
    if (wcsstr(commandLine, L"--answer=yes")) SetCrashPromptFunction(AnswerYes);
    if (wcsstr(commandLine, L"--answer=no")) SetCrashPromptFunction(AnswerNo);
    SetSetupBuiltinFunction(CrashingBuiltins);
    GetSetupCrashHooks() = SystemCrashHooks();
    SetupElevation elevation = SystemElevation();
    elevation.hasMarker = Marked;
    return SetupMain(instance, commandLine, elevation);
}
