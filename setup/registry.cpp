/*
 * Reads, writes and deletes registry values and keys named by one text path, root\key\...\value,
 * whose root is one of six names for HKLM, HKCR or HKCU. SplitRegistryPath splits the path, and
 * the Open helpers open its key into a RegKey that closes it on scope exit, reading never creating
 * and writing creating missing keys. The view argument is ORed into each access mask, and reads
 * that fail under it retry under the 64-bit view. Deletion empties a key depth first before
 * deleting it.
 */
#include "setup/registry.h"

#include <vector>

#include "setup/pathutil.h"

namespace {

// Characters per subkey name in RegDeleteKeyTree; a longer name makes RegEnumKeyW fail, which ends
// the enumeration.
constexpr DWORD REG_KEY_NAME_CHARS = 261;

struct RootName {
    const wchar_t* name;
    HKEY key;
};
const RootName REGISTRY_ROOTS[] = {
    {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCR", HKEY_CLASSES_ROOT},  {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKCU", HKEY_CURRENT_USER},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

bool FindRoot(const XString& name, HKEY& root) {
    for (const RootName& entry : REGISTRY_ROOTS)
        if (name == entry.name) {
            root = entry.key;
            return true;
        }
    return false;
}

// Owns one open key; closes it on scope exit.
class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    void Close() {
        if (key) RegCloseKey(key);
        key = nullptr;
    }
    HKEY key = nullptr;
};

// Opens root\keyPath with access; when create is set and opening fails, creates it.
bool OpenOrCreateRegKey(HKEY root, const XString& keyPath, REGSAM access, bool create,
                        RegKey& slot) {
    // A key held before is closed first so a slot can be reused; after a failed call the slot is
    // null.
    slot.Close();
    if (RegOpenKeyExW(root, keyPath, 0, access, &slot.key) == ERROR_SUCCESS) return true;
    slot.key = nullptr;
    if (!create) return false;
    if (RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                        &slot.key, nullptr) == ERROR_SUCCESS)
        return true;
    slot.key = nullptr;
    return false;
}

// Opens the key of a value path for reading (never creating it), with the 64-bit view tried
// once more when the asked one fails.
bool OpenForReading(const XString& path, REGSAM view, RegKey& slot, XString& valueName) {
    HKEY root = nullptr;
    XString keyPath;
    if (!SplitRegistryPath(path, root, keyPath, valueName)) return false;
    if (OpenOrCreateRegKey(root, keyPath, KEY_READ | view, false, slot)) return true;
    return OpenOrCreateRegKey(root, keyPath, KEY_READ | KEY_WOW64_64KEY, false, slot);
}

bool OpenForWriting(const XString& path, REGSAM view, RegKey& slot, XString& valueName) {
    HKEY root = nullptr;
    XString keyPath;
    if (!SplitRegistryPath(path, root, keyPath, valueName)) return false;
    // Write access, and creation of missing keys along the path.
    return OpenOrCreateRegKey(root, keyPath, KEY_READ | KEY_WRITE | view, true, slot);
}

bool ReadRegString(HKEY key, const XString& valueName, XString& text) {
    DWORD type = REG_SZ;
    DWORD size = 0;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    // A zero size or a non-text type reads as missing; a REG_MULTI_SZ yields only its first
    // string, since the copy stops at the first zero.
    if (size == 0) return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return false;
    // Two zero bytes past the data end the text even when the stored value has no zero.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    // A value that grew since the size query makes this call fail, and false is returned.
    DWORD read = size;
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &read) != ERROR_SUCCESS)
        return false;
    text = buffer.data();
    return true;
}

bool ReadRegDword(HKEY key, const XString& valueName, int& value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    // No type is checked: any value whose data fits four bytes is accepted, and a longer one makes
    // the query fail.
    if (RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                         &size) != ERROR_SUCCESS)
        return false;
    value = static_cast<int>(data);
    return true;
}

using RegDeleteKeyExFunction = LSTATUS(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

RegDeleteKeyExFunction FindRegDeleteKeyEx() {
    // Looked up once into a function-local static; null when advapi32 lacks the export, and then
    // deletion uses RegDeleteKeyW, which takes no view.
    static const RegDeleteKeyExFunction function = [] {
        HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
        return advapi ? reinterpret_cast<RegDeleteKeyExFunction>(
                            reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExW")))
                      : nullptr;
    }();
    return function;
}

}  // namespace

bool SplitRegistryPath(const XString& path, HKEY& root, XString& keyPath, XString& valueName) {
    XString text = path;
    ToBackslashes(text);
    const std::wstring whole(text.ToStd());
    // Example: HKLM\Software\Co\Size gives root HKLM, key path Software\Co and value name Size;
    // HKCU\Size gives an empty key path, and a trailing '\' an empty value name.
    const size_t first = whole.find(L'\\');
    if (first == std::wstring::npos) return false;
    const size_t last = whole.rfind(L'\\');
    if (!FindRoot(XString(whole.substr(0, first)), root)) return false;
    keyPath = last > first ? XString(whole.substr(first + 1, last - first - 1)) : XString();
    valueName = XString(whole.substr(last + 1));
    return true;
}

XString GetRegStr(const XString& path, REGSAM view) {
    RegKey key;
    XString valueName, text;
    if (!OpenForReading(path, view, key, valueName)) return XString();
    if (!ReadRegString(key.key, valueName, text)) return XString();
    return text;
}

int GetRegInt(const XString& path, REGSAM view) {
    RegKey key;
    XString valueName;
    int value = 0;
    if (!OpenForReading(path, view, key, valueName)) return 0;
    return ReadRegDword(key.key, valueName, value) ? value : 0;
}

int SetRegStr(const XString& path, const XString& text, REGSAM view) {
    RegKey key;
    XString valueName;
    if (!OpenForWriting(path, view, key, valueName)) return 0;
    const DWORD bytes = static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.key, valueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.GetString()), bytes) == ERROR_SUCCESS
               ? 1
               : 0;
}

int SetRegInt(const XString& path, int value, REGSAM view) {
    RegKey key;
    XString valueName;
    if (!OpenForWriting(path, view, key, valueName)) return 0;
    const DWORD data = static_cast<DWORD>(value);
    return RegSetValueExW(key.key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof(data)) == ERROR_SUCCESS
               ? 1
               : 0;
}

int RegDeleteKeyPath(const XString& path, REGSAM view) {
    XString text = path;
    ToBackslashes(text);
    std::wstring whole(text.ToStd());
    const size_t first = whole.find(L'\\');
    if (first == std::wstring::npos) return 0;
    HKEY root = nullptr;
    if (!FindRoot(XString(whole.substr(0, first)), root)) return 0;
    std::wstring keyPath = whole.substr(first + 1);
    if (!keyPath.empty() && keyPath.back() == L'\\') keyPath.pop_back();
    // A root alone would take every key below it.
    if (keyPath.empty()) return 0;
    return RegDeleteKeyTree(root, XString(keyPath), view) == ERROR_SUCCESS ? 1 : 0;
}

LSTATUS RegDeleteKeyTree(HKEY parent, const XString& keyPath, REGSAM view) {
    const RegDeleteKeyExFunction deleteKeyEx = FindRegDeleteKeyEx();
    HKEY key = nullptr;
    // A failed open returns its status unchanged.
    const LSTATUS opened = RegOpenKeyExW(parent, keyPath, 0, KEY_ENUMERATE_SUB_KEYS | view, &key);
    if (opened != ERROR_SUCCESS) return opened;
    wchar_t name[REG_KEY_NAME_CHARS];
    LSTATUS status = ERROR_SUCCESS;
    // Index 0 each time, since deleting the first subkey moves the next to index 0; the first
    // failing subtree stops the walk, and its status is returned once the key is closed.
    while (RegEnumKeyW(key, 0, name, REG_KEY_NAME_CHARS) == ERROR_SUCCESS) {
        status = RegDeleteKeyTree(key, XString(name), view);
        if (status != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return status;
    // The key itself goes last, once its subkeys are gone.
    return deleteKeyEx ? deleteKeyEx(parent, keyPath, view, 0) : RegDeleteKeyW(parent, keyPath);
}
