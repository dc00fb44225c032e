/*
 * Answers the setup script's questions about the machine. The platform and the OS version are each
 * computed once, on first call, into function-local statics. Both come from system exports looked
 * up at run time, so a system that lacks one still gets an answer. MapOsVersion turns one version
 * record into a SETUP_OS_ code by itself, so any record can be fed to it.
 */
#include "setup/sysinfo.h"

#include <cwctype>
#include <string>

namespace {

constexpr DWORD SETUP_WINDOWS_11_BUILD = 22000;

using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
using GetNativeSystemInfoFunction = void(WINAPI*)(SYSTEM_INFO*);
using RtlGetVersionFunction = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);

// Only modules already loaded are searched, because GetModuleHandleW does not load one; a module
// absent from the process yields null, just as a missing export does.
template <typename Function>
Function FindExport(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    return handle ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)))
                  : nullptr;
}

// IsWow64Process2 names the native machine even from a 32-bit process. A failed call or a machine
// other than the three falls through to GetNativeSystemInfo, where any architecture but AMD64
// reads as x86.
XString FindPlatform() {
    if (auto isWow64Process2 = FindExport<IsWow64Process2Function>(L"kernel32.dll", "IsWow64Process2")) {
        USHORT process = 0, native = 0;
        if (isWow64Process2(GetCurrentProcess(), &process, &native)) {
            if (native == IMAGE_FILE_MACHINE_ARM64) return XString(L"ARM64");
            if (native == IMAGE_FILE_MACHINE_AMD64) return XString(L"x64");
            if (native == IMAGE_FILE_MACHINE_I386) return XString(L"x86");
        }
    }
    if (auto nativeInfo = FindExport<GetNativeSystemInfoFunction>(L"kernel32.dll", "GetNativeSystemInfo")) {
        SYSTEM_INFO info{};
        nativeInfo(&info);
        return XString(info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? L"x64" : L"x86");
    }
    return XString(L"x86");
}

int ReadOsVersion() {
    auto rtlGetVersion = FindExport<RtlGetVersionFunction>(L"ntdll.dll", "RtlGetVersion");
    if (!rtlGetVersion) return SETUP_OS_UNKNOWN;
    RTL_OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // RtlGetVersion returns an NTSTATUS; only 0, success, goes on to the mapping, and any other
    // status gives the unknown code.
    if (rtlGetVersion(&version) != 0) return SETUP_OS_UNKNOWN;
    return MapOsVersion(version);
}

}  // namespace

XString GetSetupPlatform() {
    static const XString platform = FindPlatform();
    return platform;
}

int GetSetupOsVersion() {
    static const int code = ReadOsVersion();
    return code;
}

int MapOsVersion(const RTL_OSVERSIONINFOEXW& v) {
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return SETUP_OS_UNKNOWN;
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    const int pack = v.wServicePackMajor;
    switch (v.dwMajorVersion) {
    case 5:
        if (v.dwMinorVersion == 1) return SETUP_OS_XP + (pack >= 1 && pack <= 3 ? pack : 0);
        if (v.dwMinorVersion == 2) return SETUP_OS_2003;
        return SETUP_OS_2000;
    case 6:
        switch (v.dwMinorVersion) {
        case 0:
            if (!workstation) return SETUP_OS_2008;
            return SETUP_OS_VISTA + (pack >= 1 && pack <= 2 ? pack : 0);
        case 1:
            if (!workstation) return SETUP_OS_2008_R2;
            return pack == 1 ? SETUP_OS_7 + 1 : SETUP_OS_7;
        case 2: return SETUP_OS_8;
        case 3: return workstation ? SETUP_OS_8_1 : SETUP_OS_2012_R2;
        default: return SETUP_OS_UNKNOWN;
        }
    case 10:
        return v.dwBuildNumber < SETUP_WINDOWS_11_BUILD ? SETUP_OS_10 : SETUP_OS_11;
    default:
        return SETUP_OS_UNKNOWN;
    }
}

XString GetAccountType() {
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return XString();
    struct Group {
        DWORD alias;
        const wchar_t* text;
    };
    const Group groups[] = {{DOMAIN_ALIAS_RID_USERS, L"User"},
                            {DOMAIN_ALIAS_RID_GUESTS, L"Guest"},
                            {DOMAIN_ALIAS_RID_POWER_USERS, L"Power"},
                            {DOMAIN_ALIAS_RID_ADMINS, L"Admin"}};
    XString answer;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    // Later entries overwrite earlier ones, so an administrator who is also in Users gets "Admin".
    // A SID that cannot be built is skipped.
    for (const Group& group : groups) {
        PSID sid = nullptr;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, group.alias, 0, 0, 0, 0,
                                      0, 0, &sid))
            continue;
        BOOL member = FALSE;
        // A null token makes CheckTokenMembership test the calling thread's effective token,
        // impersonation included.
        if (CheckTokenMembership(nullptr, sid, &member) && member) answer = group.text;
        FreeSid(sid);
    }
    CloseHandle(token);
    return answer;
}

int IsValidEmail(const XString& text) {
    std::wstring trimmed = text.ToStd();
    const size_t first = trimmed.find_first_not_of(L" \t\r\n\v\f");
    if (first == std::wstring::npos) return 0;
    // Example: " a@b\n" becomes "a@b", whose '@' at index 1 gives 1; "@b" gives 0 because its '@'
    // is first. Only the first '@' is looked at.
    trimmed = trimmed.substr(first, trimmed.find_last_not_of(L" \t\r\n\v\f") - first + 1);
    const size_t at = trimmed.find(L'@');
    return at != std::wstring::npos && at > 0 ? 1 : 0;
}
