// LauncherRegistry: the launcher's access to its registry key. Every value of the store goes
// through the three operations below, so a test can hand the store a key of its own or one
// whose writes fail on purpose.
#pragma once
#include <windows.h>

#include <string>

// The key of every launcher setting, under HKEY_CURRENT_USER.
constexpr const wchar_t* LAUNCHER_REGISTRY_KEY = L"Software\\Tovikdock";

class LauncherRegistry {
public:
    // The key subKey under root; nothing is opened until a value is read or written.
    LauncherRegistry(HKEY root, std::wstring subKey) : root(root), subKey(std::move(subKey)) {}
    virtual ~LauncherRegistry() = default;

    // RegSetKeyValueW: writes a value, creating the key when it is missing.
    virtual LSTATUS Write(const wchar_t* name, DWORD type, const void* data, DWORD size);
    // RegGetValueW restricted by flags (RRF_RT_*): size is the buffer size in bytes on entry
    // and the value's size on return; data may be null to ask for the size.
    virtual LSTATUS Read(const wchar_t* name, DWORD flags, void* data, DWORD* size);
    // RegDeleteKeyValueW.
    virtual LSTATUS Delete(const wchar_t* name);

    // The launcher's own key: HKEY_CURRENT_USER "Software\Tovikdock".
    static LauncherRegistry& Default();

    HKEY root;
    std::wstring subKey;
};
