#include "setup/worker.h"

#include <process.h>

#include <memory>
#include <mutex>
#include <string>

#include "common/path.h"
#include "common/trace.h"
#include "script/xscript_value.h"
#include "setup/http.h"

namespace {

// One long built-in's call, shared by the waiting call and the worker: whichever lets go last
// frees it, so a worker left to finish alone never writes into freed memory.
struct WorkerBlock {
    XString name;
    XString texts[2];
    int number = 0;
    HANDLE stop = nullptr;   // set when the wait ends early
    XHttp http;              // "TouchURL@ss"'s request, aborted when the wait ends early
    int result = 0;
    bool hasResult = false;
    ~WorkerBlock() {
        if (stop) CloseHandle(stop);
    }
};

// Dispatches the worker thread's own paint messages (it owns no windows; this keeps any
// that a started program's hooks may give it answered).
void DispatchOwnPaints() {
    MSG message;
    for (UINT kind : {UINT(WM_PAINT), UINT(WM_NCPAINT)})
        while (PeekMessageW(&message, nullptr, kind, kind, PM_REMOVE)) DispatchMessageW(&message);
}

bool Stopped(const WorkerBlock& block) { return WaitForSingleObject(block.stop, 0) == WAIT_OBJECT_0; }

// "ExecWait@ss": the program's exit code; 0 when it did not start. A call stopped before the
// program runs starts nothing (it is made suspended and only let run while the call is still
// waited for); a stop after that leaves it running. A stopped call sets no result.
void ExecWait(WorkerBlock& block) {
    const XString& program = block.texts[0];
    const XString& arguments = block.texts[1];
    const ULONGLONG started = GetTickCount64();
    XTrace(L"before execWait();");
    std::wstring line = FormatString(L"\"%s\" %s", program.GetString(), arguments.GetString()).ToStd();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    bool created = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                  nullptr, &startup, &info) != 0;
    if (created) {
        const bool stopped = Stopped(block);
        if (stopped || ResumeThread(info.hThread) == DWORD(-1)) {
            // It never ran: ended again, as if it had not started.
            TerminateProcess(info.hProcess, 0);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
            if (stopped) return;
            created = false;
        }
    }
    DWORD exitCode = 0;
    bool ended = false;
    if (created) {
        const HANDLE waits[2] = {info.hProcess, block.stop};
        for (;;) {
            const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, SETUP_WORKER_STEP_MS);
            if (wait == WAIT_TIMEOUT) {
                DispatchOwnPaints();
                continue;
            }
            ended = wait == WAIT_OBJECT_0;
            break;
        }
        if (ended && !GetExitCodeProcess(info.hProcess, &exitCode)) exitCode = 0;
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    const int elapsed = int(GetTickCount64() - started);
    if (created && ended && exitCode == 0)
        XTrace(L"ExecWait('%s', '%s')==TRUE, %dms", program.GetString(), arguments.GetString(), elapsed);
    else
        XTrace(L"@@rExecWait('%s', '%s')==FALSE, %dms", program.GetString(), arguments.GetString(), elapsed);
    if (created && !ended) return;   // stopped: the caller keeps its own result
    block.result = int(exitCode);
    block.hasResult = true;
}

unsigned __stdcall BuiltinWorkerProc(void* parameter) {
    std::unique_ptr<std::shared_ptr<WorkerBlock>> share(static_cast<std::shared_ptr<WorkerBlock>*>(parameter));
    WorkerBlock& block = **share;
    if (block.name == L"Sleep@i") {
        WaitForSingleObject(block.stop, DWORD(block.number));
    } else if (block.name == L"ExecWait@ss") {
        ExecWait(block);
    } else if (block.name == L"TouchURL@ss") {
        TouchURL(block.texts[0], block.texts[1], block.http);
    }
    return 0;
}

// Dispatches the queue's messages for at most one step. True when it took a WM_QUIT, whose
// exit code goes to quitCode.
bool PumpOneStep(WPARAM& quitCode) {
    const ULONGLONG began = GetTickCount64();
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = message.wParam;
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (GetTickCount64() - began > SETUP_WORKER_STEP_MS) break;
    }
    return false;
}

// One step of the pump; true when the wait must end: a WM_QUIT was taken (it is posted again, so
// the main loop still ends) or the setup window is gone.
bool WaitMustEnd(HWND setupWindow) {
    WPARAM quitCode = 0;
    const bool quit = PumpOneStep(quitCode);
    if (quit) PostQuitMessage(int(quitCode));
    return quit || !IsWindow(setupWindow);
}

// The two network libraries, loaded from the system folder on first use; one that failed to
// load is tried again at the next use. Freed when the process ends.
class NetworkLibraries {
public:
    static NetworkLibraries& Instance() {
        static NetworkLibraries libraries;
        return libraries;
    }
    ~NetworkLibraries() {
        if (m_wininet) FreeLibrary(m_wininet);
        if (m_sensapi) FreeLibrary(m_sensapi);
    }
    // The export of the library, null when the library or the export is missing.
    FARPROC WininetProc(const char* name) { return Proc(m_wininet, L"wininet.dll", name); }
    FARPROC SensapiProc(const char* name) { return Proc(m_sensapi, L"Sensapi.dll", name); }

private:
    NetworkLibraries() = default;
    FARPROC Proc(HMODULE& module, const wchar_t* file, const char* name) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!module) module = LoadSystemLibrary(file);
        return module ? GetProcAddress(module, name) : nullptr;
    }
    std::mutex m_lock;
    HMODULE m_wininet = nullptr;
    HMODULE m_sensapi = nullptr;
};

// False only when the system says there is no network: no connection by WinINet's reckoning
// and Sensapi does not answer exactly 1.
bool NetworkMayBeThere() {
    NetworkLibraries& libraries = NetworkLibraries::Instance();
    using ConnectedStateFunction = BOOL(WINAPI*)(DWORD*, DWORD);
    using NetworkAliveFunction = BOOL(WINAPI*)(DWORD*);
    auto connected = reinterpret_cast<ConnectedStateFunction>(
        reinterpret_cast<void*>(libraries.WininetProc("InternetGetConnectedState")));
    DWORD flags = 0;
    if (!connected || connected(&flags, 0)) return true;
    auto alive = reinterpret_cast<NetworkAliveFunction>(
        reinterpret_cast<void*>(libraries.SensapiProc("IsNetworkAlive")));
    return alive && alive(&flags) == 1;
}

}  // namespace

bool RunBuiltinOnWorker(const wchar_t* mangledName, XScriptValue* const* args, XScriptValue* result,
                        HWND setupWindow) {
    // What the queue holds already comes first: a call whose wait would end at once (the window
    // closed, or a quit asked for, while the call was queued) starts no work.
    if (WaitMustEnd(setupWindow)) return false;
    auto block = std::make_shared<WorkerBlock>();
    block->name = mangledName;
    // The arguments are copied by the signature's letters: the worker never reads script values.
    const wchar_t* signature = wcschr(mangledName, L'@');
    int texts = 0;
    for (int i = 0; signature && signature[1 + i]; ++i) {
        const XScriptValue* value = args[i]->Deref();
        if (signature[1 + i] == L's' && texts < 2)
            block->texts[texts++] = value->GetString();
        else if (signature[1 + i] == L'i')
            block->number = value->payload.intValue;
    }
    block->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!block->stop) return false;
    auto* share = new std::shared_ptr<WorkerBlock>(block);
    const uintptr_t started = _beginthreadex(nullptr, 0, BuiltinWorkerProc, share, 0, nullptr);
    if (!started) {
        delete share;
        return false;
    }
    const HANDLE thread = reinterpret_cast<HANDLE>(started);
    for (;;) {
        if (WaitForSingleObject(thread, SETUP_WORKER_STEP_MS) != WAIT_TIMEOUT) {
            CloseHandle(thread);
            if (block->hasResult) result->SetInt(block->result);
            return true;
        }
        if (WaitMustEnd(setupWindow)) {
            SetEvent(block->stop);
            block->http.Abort();
            WaitForSingleObject(thread, SETUP_WORKER_STOP_MS);
            CloseHandle(thread);
            return false;
        }
    }
}

void TouchURL(const XString& agent, const XString& url, XHttp& client) {
    if (!NetworkMayBeThere()) return;
    XHttpOptions options;
    options.agent = agent;
    client.SetOptions(options);
    if (client.Open(url)) client.Get();
}
