/*
 * Provides the launcher tests with a registry key per object and temporary file types in the
 * classes root, both removed again. It also offers an association lookup by extension, reads of
 * build-machine files, and the once-per-suite setup. TestRegistryKey keeps the launcher's registry
 * root and subkey but reads and writes them directly, opening the key again on each call. Its key
 * name joins the process id and a counter, so successive objects and parallel test programs never
 * share one.
 */
#include "launcher_test_util.h"

#include "common/lang.h"
#include "skin/skin.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

namespace {

// Raised before each use, so the first key of a process ends in "-1", the next in "-2".
std::atomic<int> keyCounter{0};

}  // namespace

TestRegistryKey::TestRegistryKey()
    : LauncherRegistry(HKEY_CURRENT_USER,
                       L"Software\\TovikdockTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                           std::to_wstring(++keyCounter)) {
    // Removes a tree of the same name left by an earlier run, so every object starts with an empty
    // key.
    RegDeleteTreeW(root, subKey.c_str());
}

TestRegistryKey::~TestRegistryKey() { RegDeleteTreeW(root, subKey.c_str()); }

// The first query asks only for the size, the second fills the buffer. The resize keeps just the
// bytes the second call reports. False when the key was never created or the value is absent.
bool TestRegistryKey::Raw(const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        bytes.assign(size, 0);
        status = RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
        bytes.resize(size);
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool TestRegistryKey::Exists(const wchar_t* name) const {
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    return Raw(name, type, bytes);
}

std::vector<std::wstring> TestRegistryKey::ValueNames() const {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    // Enumeration ends at the first failure: past the last value, or at a name longer than the
    // 256-character buffer.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    // Sorted so that tests need not depend on the registry's enumeration order.
    std::sort(names.begin(), names.end());
    return names;
}

void TestRegistryKey::Put(const wchar_t* name, DWORD type, const void* data, size_t size) {
    // RegSetKeyValueW creates the subkey when it is missing; its result is not checked.
    RegSetKeyValueW(root, subKey.c_str(), name, type, data, DWORD(size));
}

void TestRegistryKey::PutMulti(const wchar_t* name, const std::vector<std::wstring>& list) {
    std::wstring data;
    // Each string gets its own terminator and the list a final one: {"a","b"} gives "a\0b\0\0", 5
    // characters or 10 bytes.
    for (const auto& text : list) data += text + L'\0';
    data += L'\0';
    Put(name, REG_MULTI_SZ, data.data(), data.size() * sizeof(wchar_t));
}

TestFileTypes::~TestFileTypes() {
    for (const std::wstring& key : keys) RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
}

void TestFileTypes::Add(const std::wstring& extension,
                        const std::vector<std::pair<std::wstring, std::wstring>>& verbs) {
    // The dot is dropped: ".tvkopen" gives the class "TovikdockTesttvkopen".
    const std::wstring progId = L"TovikdockTest" + extension.substr(1);
    keys.push_back(extension);
    keys.push_back(progId);
    RegSetKeyValueW(HKEY_CLASSES_ROOT, extension.c_str(), nullptr, REG_SZ, progId.c_str(),
                    DWORD((progId.size() + 1) * sizeof(wchar_t)));
    for (const auto& [verb, command] : verbs) {
        const std::wstring commandKey = progId + L"\\shell\\" + verb + L"\\command";
        RegSetKeyValueW(HKEY_CLASSES_ROOT, commandKey.c_str(), nullptr, REG_SZ, command.c_str(),
                        DWORD((command.size() + 1) * sizeof(wchar_t)));
    }
}

HRESULT WINAPI AssocQueryByExtension(ASSOCF flags, ASSOCSTR what, LPCWSTR path, LPCWSTR verb, LPWSTR out,
                                     DWORD* size) {
    const wchar_t* extension = PathFindExtensionW(path);
    // With no extension, PathFindExtensionW points at the terminating null, so the whole path is
    // passed on.
    return AssocQueryStringW(flags, what, *extension ? extension : path, verb, out, size);
}

std::string ReadHostFile(const char* linuxPath) {
    // A file that cannot be opened yields an empty range and so an empty string.
    std::ifstream in(std::string("Z:") + linuxPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool PrepareLauncherTests(const char* englishPath) {
    RegisterXSkinMessages();
    const std::string english = ReadHostFile(englishPath);
    // OLE is set up only when the English texts load.
    if (!XLangManager::Instance().Load(nullptr, 0, english.data(), english.size())) return false;
    OleInitialize(nullptr);
    return true;
}

bool CopyLauncherSkin(const TestTempDir& folder, const char* zipPath) {
    const std::string zip = ReadHostFile(zipPath);
    // An empty archive counts as a failure, as does a failed write.
    return !zip.empty() && folder.WriteBytes(L"skin.zip", zip.data(), zip.size());
}

std::vector<std::wstring> Targets(const CMainWnd& main, size_t group) {
    std::vector<std::wstring> targets;
    // group must be an existing index, since it is not checked.
    for (const LauncherItem& item : main.state.groups[group].items) targets.push_back(item.target);
    return targets;
}
