// What the setup script may ask about the machine: processor architecture, Windows version,
// the kind of account and the shape of an e-mail address. The first two are computed once per
// process.
#pragma once
#include <windows.h>

#include "common/xstring.h"

// Version codes of SetupOsVersion, from the oldest to the newest Windows.
constexpr int SETUP_OS_2000 = 1;           // 5.0, or 5.x other than 5.1 and 5.2
constexpr int SETUP_OS_XP = 2;             // 5.1; +1 per service pack 1 to 3
constexpr int SETUP_OS_2003 = 6;           // 5.2
constexpr int SETUP_OS_VISTA = 7;          // 6.0 workstation; +1 per service pack 1 to 2
constexpr int SETUP_OS_2008 = 10;          // 6.0 server
constexpr int SETUP_OS_7 = 11;             // 6.1 workstation; 12 with service pack 1
constexpr int SETUP_OS_2008_R2 = 13;       // 6.1 server
constexpr int SETUP_OS_8 = 14;             // 6.2
constexpr int SETUP_OS_8_1 = 15;           // 6.3 workstation
constexpr int SETUP_OS_2012_R2 = 16;       // 6.3 server
constexpr int SETUP_OS_10 = 17;            // 10.x, build below 22000
constexpr int SETUP_OS_11 = 18;            // 10.x, build 22000 or later
constexpr int SETUP_OS_UNKNOWN = 19;

// "x86", "x64" or "ARM64": the native machine, not this process's.
XString GetSetupPlatform();
// The version code of the running Windows (SETUP_OS_UNKNOWN when it cannot be read).
int GetSetupOsVersion();
// The code of one version record; platform is VER_PLATFORM_WIN32_NT on every supported system.
int MapOsVersion(const RTL_OSVERSIONINFOEXW& version);
// "Admin", "Power", "User" or "Guest": the last of Users, Guests, Power Users, Administrators
// that the token holds; empty when none does or no token opens.
XString GetAccountType();
// 1 when the text, trimmed of white space, holds '@' after its first character.
int IsValidEmail(const XString& text);
