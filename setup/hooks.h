// The setup window's calls into machinery that other parts of the setup engine bring: the
// crash hooks, the error-log upload, the folder monitors, the version check's HTTP answer and
// the script built-ins. Each is a replaceable function (or a small class) that does the least
// until its owner fills it in, so the window and start-up can be built and tested now.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"

class CMainWnd;
struct XScriptValue;

// Crash hooks: installed at start-up after COM, restored at shutdown.
struct SetupCrashHooks {
    void (*install)() = nullptr;    // null: nothing is installed
    void (*restore)() = nullptr;
};
SetupCrashHooks& GetSetupCrashHooks();

// Sends a fatal error to the log server; the default is SendErrorLog (setup/errorlog.h), and
// null restores it.
using UploadErrorLogFunction = void (*)(const XString& name, const XString& version,
                                        const XString& text);
void UploadErrorLog(const XString& name, const XString& version, const XString& text);
UploadErrorLogFunction SetUploadErrorLogFunction(UploadErrorLogFunction function);

// The script built-ins of the setup engine: asked first by CMainWnd::CallFunc. Null (the
// default) answers nothing and the window's own few built-ins are asked next.
using SetupBuiltinFunction = bool (*)(CMainWnd& window, const wchar_t* mangledName,
                                      XScriptValue* const* args, XScriptValue* result);
SetupBuiltinFunction SetSetupBuiltinFunction(SetupBuiltinFunction function);
SetupBuiltinFunction GetSetupBuiltinFunction();

// The version check's answer: WM_XHTTP_COMPLETE as the HTTP client registers it (setup/http.h)
// and its handler, which the version check fills in. The default handler does nothing.
UINT GetHttpCompleteMessage();
using HttpCompleteFunction = void (*)(CMainWnd& window, WPARAM request, LPARAM result);
HttpCompleteFunction SetHttpCompleteFunction(HttpCompleteFunction function);
void OnHttpComplete(CMainWnd& window, WPARAM request, LPARAM result);

// The start record of an extraction; the worker owns its copy. Texts the worker posts with
// WM_EXTRACT_COMPLETED are allocated with malloc (_wcsdup); the window frees them.
struct SetupExtractStart {
    HWND window = nullptr;
    XString packagePath;
    int64_t stubSize = 0;
    int64_t archiveSize = 0;
    bool folderMode = false;
    XString installFolder;
};
// Starts the extraction worker; the default starts nothing (false).
using ExtractStartFunction = bool (*)(const SetupExtractStart& start);
ExtractStartFunction SetExtractStartFunction(ExtractStartFunction function);
bool StartExtraction(const SetupExtractStart& start);
