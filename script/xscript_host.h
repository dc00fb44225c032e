// IXScriptCallback: what a host of the script engine answers.
//
// Texts are NUL-terminated wide strings valid for the duration of the call. Trace texts may carry
// two-character markup beginning with "@@" for the debug console; the engine gives it no meaning.
#pragma once

struct XScriptValue;

class IXScriptCallback {
public:
    // A call of a function that neither the script nor the engine defines. mangledName is the
    // name, "@" and one signature letter per argument ("SetText@is"); args points to argCount
    // pointers to the (dereferenced) argument values, or is null when there are none; result is
    // empty on entry. Returns nonzero when the host answered the call.
    virtual int CallFunc(const wchar_t* mangledName, XScriptValue* const* args, int argCount,
                         XScriptValue* result) = 0;
    // Output of the print built-ins.
    virtual void OnScriptPrint(const wchar_t* text) = 0;
    // Output of the Debug built-ins and every trace line.
    virtual void OnScriptDebug(const wchar_t* text) = 0;
    // Every script error message.
    virtual void OnScriptError(const wchar_t* text) = 0;

protected:
    ~IXScriptCallback() = default;
};
