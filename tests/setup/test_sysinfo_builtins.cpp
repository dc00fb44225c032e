// The system information built-ins: the switches that override the machine's answers, the
// version codes of each Windows, the account kinds and the e-mail shape test.
#include <gtest/gtest.h>

#include <string>

#include "setup/hooks.h"
#include "setup/sysinfo.h"
#include "tests/setup/builtin_call.h"

namespace {

// The fixture installs DispatchSetupBuiltin as the built-in handler before each test and restores
// the previous handler afterwards, so CallBuiltin reaches the dispatcher. The OsVersion and Email
// tests call their functions directly and need no fixture.
class SysinfoBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override { previous = SetSetupBuiltinFunction(DispatchSetupBuiltin); }
    void TearDown() override { SetSetupBuiltinFunction(previous); }
    SetupBuiltinFunction previous = nullptr;
};

TEST_F(SysinfoBuiltinTest, SwitchesOverrideTheMachine) {
    struct Case {
        const wchar_t* line;
        const wchar_t* platform;
        int is32;
        int is64;
        int xp;
    };
    // This test runs as a 64-bit program on an x64 machine.
    const Case cases[] = {
        {L"", L"x64", 0, 1, 0},
        {L"/32", L"x86", 1, 0, 0},
        {L"/arm", L"ARM64", 0, 1, 0},
        {L"/32 /arm", L"x86", 1, 0, 0},
        {L"/xp", L"x64", 0, 1, 1},
    };
    // "/32" wins over "/arm": together they give x86. "/xp" changes only IsXPOrLess and leaves the
    // platform at x64. Is32BitOS and Is64BitOS are opposites in every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case builds a new window from its own command line, so no switch carries over to
        // the next case.
        CMainWnd main(c.line);
        EXPECT_EQ(CallBuiltin(main, L"GetPlatform@v")->Text(), c.platform);
        EXPECT_EQ(CallBuiltin(main, L"Is32BitOS@v")->Int(), c.is32);
        EXPECT_EQ(CallBuiltin(main, L"Is64BitOS@v")->Int(), c.is64);
        EXPECT_EQ(CallBuiltin(main, L"IsXPOrLess@v")->Int(), c.xp);
    }
}

// The expected answers come from the code GetSetupOsVersion reports, so the test holds on
// whichever Windows runs it.
TEST_F(SysinfoBuiltinTest, VersionTestsAgreeWithTheRunningWindows) {
    CMainWnd main(L"");
    const int code = GetSetupOsVersion();
    EXPECT_EQ(CallBuiltin(main, L"IsVistaOrLess@v")->Int(), code < SETUP_OS_2008 ? 1 : 0);
    EXPECT_EQ(CallBuiltin(main, L"IsWin10OrLater@v")->Int(), code >= SETUP_OS_10 ? 1 : 0);
    EXPECT_EQ(CallBuiltin(main, L"IsWin11OrLater@v")->Int(), code >= SETUP_OS_11 ? 1 : 0);
    // An empty account type is accepted as well as the four named kinds.
    const std::wstring account = CallBuiltin(main, L"GetAccountType@v")->Text();
    EXPECT_TRUE(account == L"Admin" || account == L"Power" || account == L"User" ||
                account == L"Guest" || account.empty());
}

// The service pack picks the code only within 5.1: pack 4 falls back to the pack-0 code 2. Server
// and workstation share 14 at 6.2, and 22000 and 26100 share 18. Unlisted versions 6.4, 4.0 and
// 11.0 all give 19.
TEST(OsVersion, EveryWindowsHasItsCode) {
    struct Case {
        DWORD major, minor, build;
        WORD pack;
        BYTE product;
        int code;
    };
    const BYTE ws = VER_NT_WORKSTATION, server = VER_NT_SERVER;
    const Case cases[] = {
        {5, 0, 2195, 4, ws, 1},     {5, 1, 2600, 0, ws, 2},      {5, 1, 2600, 1, ws, 3},
        {5, 1, 2600, 2, ws, 4},     {5, 1, 2600, 3, ws, 5},      {5, 1, 2600, 4, ws, 2},
        {5, 2, 3790, 2, server, 6}, {6, 0, 6000, 0, ws, 7},      {6, 0, 6001, 1, ws, 8},
        {6, 0, 6002, 2, ws, 9},     {6, 0, 6001, 1, server, 10}, {6, 1, 7600, 0, ws, 11},
        {6, 1, 7601, 1, ws, 12},    {6, 1, 7601, 1, server, 13}, {6, 2, 9200, 0, ws, 14},
        {6, 2, 9200, 0, server, 14}, {6, 3, 9600, 0, ws, 15},    {6, 3, 9600, 0, server, 16},
        {10, 0, 19045, 0, ws, 17},  {10, 0, 22000, 0, ws, 18},   {10, 0, 26100, 0, server, 18},
        {6, 4, 9841, 0, ws, 19},    {4, 0, 1381, 6, ws, 19},     {11, 0, 30000, 0, ws, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.build << " sp"
                                        << c.pack << " product " << int(c.product));
        // Zero-initialised, so fields the case leaves unset, such as the minor service pack, are
        // zero.
        RTL_OSVERSIONINFOEXW version{};
        version.dwMajorVersion = c.major;
        version.dwMinorVersion = c.minor;
        version.dwBuildNumber = c.build;
        version.wServicePackMajor = c.pack;
        version.wProductType = c.product;
        version.dwPlatformId = VER_PLATFORM_WIN32_NT;
        EXPECT_EQ(MapOsVersion(version), c.code);
        // The same numbers on the WIN32_WINDOWS platform must map to unknown, so the platform id
        // is checked before the version numbers.
        version.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
        EXPECT_EQ(MapOsVersion(version), SETUP_OS_UNKNOWN);
    }
}

// Spaces, tabs and newlines are trimmed at both ends before the check. An "@" at the first
// remaining character fails, and nothing needs to follow it ("a@" passes).
TEST(Email, OnlyTheAtSignAfterTheFirstCharacterCounts) {
    struct Case {
        const wchar_t* text;
        int valid;
    };
    const Case cases[] = {
        {L"a@b", 1}, {L"  a@b  ", 1}, {L"a@", 1}, {L"@b", 0}, {L"  @b", 0},
        {L"ab", 0},  {L"", 0},        {L"   ", 0}, {L"\ta@b\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidEmail(XString(c.text)), c.valid);
    }
}

}  // namespace
