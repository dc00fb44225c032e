/*
 * Holds the state behind the window's hooks: one function pointer per hook, each with a default, a
 * setter that returns the old pointer, and a forwarding call the window uses. Passing null to a
 * setter restores the default. The built-in hook is the exception: its default is null itself, so
 * its getter may return null.
 */
#include "setup/hooks.h"

#include "setup/errorlog.h"
#include "setup/http.h"

namespace {

void SendErrorLogNow(const XString& name, const XString& version, const XString& text) {
    SendErrorLog(name, version, text);
}
void NoHttpComplete(CMainWnd&, WPARAM, LPARAM) {}

// Module-wide; each setter below swaps one of these and returns the previous value.
UploadErrorLogFunction uploadFunction = SendErrorLogNow;
SetupBuiltinFunction builtinFunction = nullptr;
HttpCompleteFunction httpCompleteFunction = NoHttpComplete;

}  // namespace

SetupCrashHooks& GetSetupCrashHooks() {
    static SetupCrashHooks hooks;
    return hooks;
}

void UploadErrorLog(const XString& name, const XString& version, const XString& text) {
    uploadFunction(name, version, text);
}

UploadErrorLogFunction SetUploadErrorLogFunction(UploadErrorLogFunction function) {
    const UploadErrorLogFunction previous = uploadFunction;
    // Null restores SendErrorLogNow, so UploadErrorLog always has a function to call.
    uploadFunction = function ? function : SendErrorLogNow;
    return previous;
}

SetupBuiltinFunction SetSetupBuiltinFunction(SetupBuiltinFunction function) {
    const SetupBuiltinFunction previous = builtinFunction;
    // Null is stored as is; callers of GetSetupBuiltinFunction must check for it.
    builtinFunction = function;
    return previous;
}

SetupBuiltinFunction GetSetupBuiltinFunction() { return builtinFunction; }

// The same registered number the HTTP client posts, so the window and the client agree on it.
UINT GetHttpCompleteMessage() { return GetXHttpMessages().complete; }

HttpCompleteFunction SetHttpCompleteFunction(HttpCompleteFunction function) {
    const HttpCompleteFunction previous = httpCompleteFunction;
    httpCompleteFunction = function ? function : NoHttpComplete;
    return previous;
}

void OnHttpComplete(CMainWnd& window, WPARAM request, LPARAM result) {
    httpCompleteFunction(window, request, result);
}

namespace {
// The default reports that no worker started.
bool NoExtraction(const SetupExtractStart&) { return false; }
ExtractStartFunction extractStartFunction = NoExtraction;
}  // namespace

ExtractStartFunction SetExtractStartFunction(ExtractStartFunction function) {
    const ExtractStartFunction previous = extractStartFunction;
    extractStartFunction = function ? function : NoExtraction;
    return previous;
}

bool StartExtraction(const SetupExtractStart& start) { return extractStartFunction(start); }
