// A recording host for script engine tests.
#pragma once
#include "script/xscript.h"
#include <functional>
#include <string>
#include <vector>

// RecordingHost keeps each callback's text in order in its vectors, so a test can compare whole
// sequences. The vectors keep growing across runs until a test clears them.
class RecordingHost : public IXScriptCallback {
public:
    int CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                 XScriptValue* result) override {
        // The name is recorded before onCall is consulted, so calls holds every host request,
        // including those made with no handler set and those the handler declines.
        calls.push_back(mangledName);
        if (onCall) return onCall(mangledName, args, argCount, result);
        // With no handler, 0 is returned, the same answer as a declined call.
        return 0;
    }
    void OnScriptPrint(const wchar_t* text) override { prints.push_back(text); }
    void OnScriptDebug(const wchar_t* text) override { debug.push_back(text); }
    void OnScriptError(const wchar_t* text) override { errors.push_back(text); }

    std::vector<std::wstring> calls, prints, debug, errors;
    std::function<int(const wchar_t*, XScriptValue* const*, int, XScriptValue*)> onCall;
};

// Prints joined by "|".
inline std::wstring Joined(const std::vector<std::wstring>& lines) {
    // Separators go only between entries: {"a","b"} gives "a|b", a single entry gives itself, and
    // an empty vector gives an empty string.
    std::wstring s;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) s += L"|";
        s += lines[i];
    }
    return s;
}

#include <gtest/gtest.h>

// An engine with a recording host.
class ScriptTest : public ::testing::Test {
protected:
    // The engine is wired to the host before any run, so all prints, debug lines, errors and host
    // calls of a test land in host.
    ScriptTest() { engine.host = &host; }

    int Run(const wchar_t* text) { return engine.Run(text); }
    int Run(const std::wstring& text) { return engine.Run(text.c_str()); }
    std::wstring Prints() const { return Joined(host.prints); }
    std::wstring Errors() const { return Joined(host.errors); }
    // The global variable, or null.
    XScriptValue* Global(const wchar_t* name) {
        // globals can be null, as it is after Unload, so the lookup is guarded instead of
        // dereferenced.
        return engine.globals ? engine.globals->FindVarUp(name) : nullptr;
    }
    int GlobalInt(const wchar_t* name) {
        XScriptValue* v = Global(name);
        EXPECT_TRUE(v && v->tag == XSV_INT) << "no int " << ::testing::PrintToString(std::wstring(name));
        // EXPECT_TRUE records a failure without stopping the test, and -12345 still gives the
        // caller an int to compare.
        return v && v->tag == XSV_INT ? v->payload.intValue : -12345;
    }
    std::wstring GlobalDump(const wchar_t* name) {
        XScriptValue* v = Global(name);
        return v ? std::wstring(v->Dump().GetString()) : L"(none)";
    }
    // Runs a text; the dump of the last top-level value, or "ERR:<code name>@line:col".
    std::wstring Eval(const wchar_t* text) {
        // On failure the result names the code and position, for example
        // "ERR:XSERR_CANT_FIND_FUNC@2:12". On success lastResult is dereferenced first, because a
        // bare variable evaluates to a reference.
        if (!Run(text))
            return std::wstring(L"ERR:") + XScriptErrorName(engine.errorCode) + L"@" +
                   std::to_wstring(engine.errorToken.line) + L":" + std::to_wstring(engine.errorToken.column);
        return engine.lastResult.Deref()->Dump().GetString();
    }

    XScript engine;
    RecordingHost host;
};
