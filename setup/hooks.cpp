#include "setup/hooks.h"

#include "setup/extract.h"

namespace {

void NoUpload(const XString&, const XString&, const XString&) {}
void NoHttpComplete(CMainWnd&, WPARAM, LPARAM) {}

UploadErrorLogFunction uploadFunction = NoUpload;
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
    uploadFunction = function ? function : NoUpload;
    return previous;
}

SetupBuiltinFunction SetSetupBuiltinFunction(SetupBuiltinFunction function) {
    const SetupBuiltinFunction previous = builtinFunction;
    builtinFunction = function;
    return previous;
}

SetupBuiltinFunction GetSetupBuiltinFunction() { return builtinFunction; }

UINT GetHttpCompleteMessage() {
    static const UINT message = RegisterWindowMessageW(L"WM_XHTTP_COMPLETE");
    return message;
}

HttpCompleteFunction SetHttpCompleteFunction(HttpCompleteFunction function) {
    const HttpCompleteFunction previous = httpCompleteFunction;
    httpCompleteFunction = function ? function : NoHttpComplete;
    return previous;
}

void OnHttpComplete(CMainWnd& window, WPARAM request, LPARAM result) {
    httpCompleteFunction(window, request, result);
}

namespace {
ExtractStartFunction extractStartFunction = StartExtractionWorker;
}  // namespace

ExtractStartFunction SetExtractStartFunction(ExtractStartFunction function) {
    const ExtractStartFunction previous = extractStartFunction;
    extractStartFunction = function ? function : StartExtractionWorker;
    return previous;
}

bool StartExtraction(const SetupExtractStart& start) { return extractStartFunction(start); }
