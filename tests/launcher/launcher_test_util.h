// Helpers of the launcher tests: a registry key of the test's own, a key whose writes fail on
// purpose, and raw reads of stored values.
#pragma once
#include <windows.h>
#include <shlwapi.h>

#include <string>
#include <vector>

#include "launcher/mainwnd.h"
#include "launcher/regkey.h"
#include "tests/support/test_files.h"

// The bytes of a file of the build machine, reached through Wine's Z: drive; empty when missing.
std::string ReadHostFile(const char* linuxPath);
// Once per test program: the skin engine's messages, the launcher's English texts read from
// englishPath, and OLE on this thread. False when the texts do not load.
bool PrepareLauncherTests(const char* englishPath);
// Copies the launcher's built skin archive (zipPath) into folder as "skin.zip"; false on failure.
bool CopyLauncherSkin(const TestTempDir& folder, const char* zipPath);

// A fresh key under HKEY_CURRENT_USER "Software\TovikdockTests", deleted with its values when
// the object goes.
class TestRegistryKey : public LauncherRegistry {
public:
    TestRegistryKey();
    ~TestRegistryKey() override;

    // The stored value's type and bytes; false when it is absent.
    bool Raw(const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes) const;
    bool Exists(const wchar_t* name) const;
    // Every value's name, sorted.
    std::vector<std::wstring> ValueNames() const;
    // Writes a value as it stands.
    void Put(const wchar_t* name, DWORD type, const void* data, size_t size);
    void PutDword(const wchar_t* name, DWORD value) { Put(name, REG_DWORD, &value, sizeof(value)); }
    void PutString(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        Put(name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    // A REG_MULTI_SZ value from a list written with its terminators.
    void PutMulti(const wchar_t* name, const std::vector<std::wstring>& list);
};

// The test key whose write number failAt (counted from 1) fails once with access denied.
class FailingRegistryKey : public TestRegistryKey {
public:
    LSTATUS Write(const wchar_t* name, DWORD type, const void* data, DWORD size) override {
        if (++writes == failAt) return ERROR_ACCESS_DENIED;
        return TestRegistryKey::Write(name, type, data, size);
    }
    int failAt = 0;
    int writes = 0;
};

// File types of the test in the classes root (of the tests' own prefix), removed again.
class TestFileTypes {
public:
    ~TestFileTypes();
    // extension (with its dot) -> a class of its own with a command template per verb.
    void Add(const std::wstring& extension, const std::vector<std::pair<std::wstring, std::wstring>>& verbs);

private:
    std::vector<std::wstring> keys;
};

// AssocQueryStringW by the path's extension. Wine answers ERROR_NO_ASSOCIATION for a file's full
// path and knows a type only by its extension, which Windows reads from the path.
HRESULT WINAPI AssocQueryByExtension(ASSOCF flags, ASSOCSTR what, LPCWSTR path, LPCWSTR verb, LPWSTR out,
                                     DWORD* size);

// A main window of the tests: its program folder and store are the test's, destroying it does not
// end the thread's message loop, and its message boxes are recorded (texts and flags) and
// answered with `answer` instead of shown, unless showBoxes is set.
class QuietMainWnd : public CMainWnd {
public:
    QuietMainWnd(const std::wstring& folder, LauncherRegistry& key) {
        programFolder = folder + L"\\";
        registry = &key;
        quitOnDestroy = false;
    }
    int ShowMessage(HWND owner, const std::wstring& text, UINT flags) override {
        if (showBoxes) return CMainWnd::ShowMessage(owner, text, flags);
        messages.push_back(text);
        boxFlags.push_back(flags);
        return answer;
    }
    bool showBoxes = false;
    int answer = IDOK;
    std::vector<std::wstring> messages;
    std::vector<UINT> boxFlags;
};

// The targets of a group's items, in order.
std::vector<std::wstring> Targets(const CMainWnd& main, size_t group);
