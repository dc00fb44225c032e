// Calls a setup built-in through the dispatch as the script would: arguments built from ints
// and texts, the result prepared empty.
#pragma once
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "script/xscript_value.h"
#include "setup/builtins.h"
#include "setup/mainwnd.h"

using BuiltinArg = std::variant<int, std::wstring>;

struct BuiltinOutcome {
    bool handled = false;
    XScriptValue result;
    int Int() const { return result.Deref()->payload.intValue; }
    std::wstring Text() const { return result.Deref()->GetString().ToStd(); }
    bool IsUnset() const { return result.GetType() == XSV_UNDEF; }
};

inline std::unique_ptr<BuiltinOutcome> CallBuiltin(CMainWnd& main, const wchar_t* name,
                                                   const std::vector<BuiltinArg>& args = {}) {
    std::vector<XScriptValue> values(args.size());
    std::vector<XScriptValue*> pointers;
    for (size_t i = 0; i < args.size(); ++i) {
        if (const int* number = std::get_if<int>(&args[i]))
            values[i].SetInt(*number);
        else
            values[i].SetString(std::get<std::wstring>(args[i]).c_str());
        pointers.push_back(&values[i]);
    }
    auto outcome = std::make_unique<BuiltinOutcome>();
    outcome->handled = main.CallFunc(name, pointers.data(), &outcome->result);
    return outcome;
}
