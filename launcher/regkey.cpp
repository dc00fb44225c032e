/*
 * Forwards each value operation to the Windows call that takes the stored root and subKey path, so
 * no key handle stays open between calls; Default creates its single HKEY_CURRENT_USER instance on
 * first use.
 */
#include "launcher/regkey.h"

LSTATUS LauncherRegistry::Write(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    return RegSetKeyValueW(root, subKey.c_str(), name, type, data, size);
}

LSTATUS LauncherRegistry::Read(const wchar_t* name, DWORD flags, void* data, DWORD* size) {
    return RegGetValueW(root, subKey.c_str(), name, flags, nullptr, data, size);
}

LSTATUS LauncherRegistry::Delete(const wchar_t* name) {
    return RegDeleteKeyValueW(root, subKey.c_str(), name);
}

LauncherRegistry& LauncherRegistry::Default() {
    static LauncherRegistry key(HKEY_CURRENT_USER, LAUNCHER_REGISTRY_KEY);
    return key;
}
