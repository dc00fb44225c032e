// The long built-ins ("Sleep@i", "ExecWait@ss", "TouchURL@ss") run their work on a worker
// thread while the UI thread waits for it and keeps dispatching the process's messages, so the
// setup window stays painted and answers (scripts run meanwhile cannot start another built-in:
// CMainWnd::CallFunc refuses while one runs).
//
// The wait ends early when the setup window is gone or a WM_QUIT is taken from the queue; that
// WM_QUIT is posted again so the main loop still ends. Then the worker is told to stop (the
// sleep and the process wait watch a stop event; a request is aborted), the caller's prepared
// result is kept, and a program started by "ExecWait@ss" keeps running. The messages already
// queued are dispatched before any work starts, so a call whose wait ends there (the window
// closed, or a quit asked for, while the call was queued) starts nothing; nor does a program
// whose call was stopped before it could run. The worker is never killed: it owns a share of
// its parameter block and finishes on its own.
#pragma once
#include <windows.h>

#include "common/xstring.h"

class XHttp;
struct XScriptValue;

// The steps of the wait and of the pump between them.
constexpr DWORD SETUP_WORKER_STEP_MS = 10;
// After a stop, how long the wait gives the worker to end before it leaves it to finish alone.
constexpr DWORD SETUP_WORKER_STOP_MS = 500;

// Runs the built-in's work on a worker thread and waits as above. True when the worker ended by
// itself (its result, when it has one, is in result); false when the wait ended early or the
// thread could not start (result as the caller prepared it).
bool RunBuiltinOnWorker(const wchar_t* mangledName, XScriptValue* const* args, XScriptValue* result,
                        HWND setupWindow);

// The work of "TouchURL@ss": when the system says there is a connection, a GET of url with
// agent as the user agent, the answer ignored, sent through client: another thread's
// client.Abort() cuts the request off (before it starts: none is sent).
void TouchURL(const XString& agent, const XString& url, XHttp& client);
