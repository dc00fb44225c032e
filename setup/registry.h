// The registry routines behind the setup script's registry built-ins. A registry path is one
// text: a root ("HKLM", "HKEY_LOCAL_MACHINE", "HKCR", "HKEY_CLASSES_ROOT", "HKCU",
// "HKEY_CURRENT_USER", case-sensitive), the key path and the value name, separated by '\' or
// '/'. An empty value name is the key's default value. view is 0 (the process's own view) or
// KEY_WOW64_64KEY. Reads never create a key; only writes do.
#pragma once
#include <windows.h>

#include "common/xstring.h"

// A path split into its parts; false for a path without separator or with an unknown root.
bool SplitRegistryPath(const XString& path, HKEY& root, XString& keyPath, XString& valueName);

// The string value (REG_SZ, REG_EXPAND_SZ unexpanded, REG_MULTI_SZ's first string) up to its
// first zero; empty on any failure. A key missing in the asked view is tried once more in the
// 64-bit view.
XString GetRegStr(const XString& path, REGSAM view);
// The value's first 4 bytes as an int, whatever its type; 0 on any failure or for a value
// longer than 4 bytes. A shorter value is padded with zero bytes.
int GetRegInt(const XString& path, REGSAM view);
// Writes text as REG_SZ with its terminating zero, creating the key; 1 or 0.
int SetRegStr(const XString& path, const XString& text, REGSAM view);
// Writes a REG_DWORD, creating the key; 1 or 0.
int SetRegInt(const XString& path, int value, REGSAM view);
// Deletes the key named by path (root, then the key path; one final '\' is dropped) with all
// its subkeys; 1 on success. A root alone (an empty key path) is refused with 0.
int RegDeleteKeyPath(const XString& path, REGSAM view);
// Deletes keyPath below parent with its subkeys, depth first; the Windows error code. A
// subkey that resists stops the deletion and stays with those after it.
LSTATUS RegDeleteKeyTree(HKEY parent, const XString& keyPath, REGSAM view);
