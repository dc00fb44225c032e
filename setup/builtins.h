// The setup built-ins: the host functions the package's script calls by mangled name (the
// function's name, '@', one letter per argument: i int, s string, v none). The table keeps
// every name in registration order with its running number; a name missing from it, or one
// whose work is not built in this program yet, is not handled, and the skin tries its own.
#pragma once
#include "common/xstring.h"

class CMainWnd;
struct XScriptValue;

// The number of names in the table.
constexpr int SETUP_BUILTIN_COUNT = 85;

// The running number of a name (0 for the first), -1 when it is not a setup built-in. The
// table is filled on the first call.
int FindSetupBuiltin(const wchar_t* mangledName);
// The name of a running number; null outside the table.
const wchar_t* GetSetupBuiltinName(int number);

// Runs the built-in named: reads its arguments by position, does its work, sets the result
// (an int, a text, or nothing for the built-ins that give none) and returns true. False for a
// name that is not handled here. Installed as the window's built-in seam (setup/hooks.h).
bool DispatchSetupBuiltin(CMainWnd& window, const wchar_t* mangledName, XScriptValue* const* args,
                          XScriptValue* result);
