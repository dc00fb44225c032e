// The built-in table and its dispatch through the window's call: registration order, names
// that are not handled, re-entry, and the small built-ins whose work is told in the table.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "setup/hooks.h"
#include "tests/setup/builtin_call.h"

namespace {

class BuiltinTest : public ::testing::Test {
protected:
    // SetSetupBuiltinFunction returns the function it replaces; TearDown hands it back so a test
    // that installs its own hook does not leave it in place for later tests.
    void SetUp() override { previous = SetSetupBuiltinFunction(DispatchSetupBuiltin); }
    void TearDown() override { SetSetupBuiltinFunction(previous); }
    SetupBuiltinFunction previous = nullptr;
    CMainWnd main{L""};
};

// The names at index 0, 25 and the last two fix the registration order. Indexes outside
// 0..SETUP_BUILTIN_COUNT-1 give null. If two entries shared a name, the set would end up smaller
// than the count. Lookup is exact and case sensitive, so only the stored spelling maps back to its
// own index, and null gives -1.
TEST(BuiltinTable, HoldsEveryNameOnceInRegistrationOrder) {
    EXPECT_STREQ(GetSetupBuiltinName(0), L"StartInstall@v");
    EXPECT_STREQ(GetSetupBuiltinName(25), L"GetRegStr@s");
    EXPECT_STREQ(GetSetupBuiltinName(SETUP_BUILTIN_COUNT - 2), L"WritePrivateProfileString@ssss");
    EXPECT_STREQ(GetSetupBuiltinName(SETUP_BUILTIN_COUNT - 1), L"IsProtectedFolder@s");
    EXPECT_EQ(GetSetupBuiltinName(SETUP_BUILTIN_COUNT), nullptr);
    EXPECT_EQ(GetSetupBuiltinName(-1), nullptr);
    std::set<std::wstring> names;
    for (int i = 0; i < SETUP_BUILTIN_COUNT; ++i) {
        names.insert(GetSetupBuiltinName(i));
        EXPECT_EQ(FindSetupBuiltin(GetSetupBuiltinName(i)), i);
    }
    EXPECT_EQ(names.size(), size_t(SETUP_BUILTIN_COUNT));
    EXPECT_EQ(FindSetupBuiltin(L"GetRegStr@i"), -1);   // the signature is part of the name
    EXPECT_EQ(FindSetupBuiltin(L"getregstr@s"), -1);
    EXPECT_EQ(FindSetupBuiltin(nullptr), -1);
}

TEST_F(BuiltinTest, NamesOutsideTheTableAreNotHandled) {
    // HasString is registered as "HasString@ss" (see the cases below), so the one-argument
    // signature is a different name and misses the table.
    EXPECT_FALSE(CallBuiltin(main, L"NoSuchBuiltin@v")->handled);
    EXPECT_FALSE(CallBuiltin(main, L"HasString@s", {std::wstring(L"a")})->handled);
}

// builtinRunning is the re-entry guard: while it is set, even a registered name is refused. Once
// it is clear the same call is handled, and the flag is clear again after the call returns.
TEST_F(BuiltinTest, CallWhileABuiltinRunsIsNotHandled) {
    main.builtinRunning = true;
    EXPECT_FALSE(CallBuiltin(main, L"GetTime@v")->handled);
    main.builtinRunning = false;
    EXPECT_TRUE(CallBuiltin(main, L"GetTime@v")->handled);
    EXPECT_FALSE(main.builtinRunning);
}

// While a built-in runs, the skin root's second enable flag is clear: the skin takes no mouse
// input; it is set again afterwards, also for a name that is not handled.
bool g_inputDuringCall = true;
// Replaces the dispatcher for the next test. It reads the skin root's inputAllowed at the moment
// the call runs and reports only "Known@v" as handled.
bool RecordSkinInput(CMainWnd& window, const wchar_t* name, XScriptValue* const*, XScriptValue*) {
    g_inputDuringCall = window.skin.root->inputAllowed;
    return wcscmp(name, L"Known@v") == 0;
}

// Resetting g_inputDuringCall to true before each call means a false reading can only come from
// inside the hook. Both the handled and the unhandled name must see input off during the call and
// on again after it.
TEST(BuiltinCall, SkinTakesNoInputWhileABuiltinRuns) {
    const SetupBuiltinFunction previous = SetSetupBuiltinFunction(RecordSkinInput);
    CMainWnd main{L""};
    for (const wchar_t* name : {L"Known@v", L"Unknown@v"}) {
        SCOPED_TRACE(name);
        g_inputDuringCall = true;
        EXPECT_EQ(CallBuiltin(main, name)->handled, wcscmp(name, L"Known@v") == 0);
        EXPECT_FALSE(g_inputDuringCall);
        EXPECT_TRUE(main.skin.root->inputAllowed);
    }
    // This test has no fixture, so it puts back the function it replaced at the start itself.
    SetSetupBuiltinFunction(previous);
}

TEST_F(BuiltinTest, TextAndNumberBuiltins) {
    struct Case {
        const wchar_t* name;
        std::vector<BuiltinArg> args;
        std::wstring text;   // compared when the result is a text
        int number;
    };
    // Int2HexStr always writes 0x and eight lowercase digits: 255 gives 0x000000ff and -1 gives
    // 0xffffffff. HasString is case sensitive ("B" is not in "abc") and finds an empty needle.
    // RemoveEndBS drops a single trailing separator of either kind, so "C:\a//" keeps one slash.
    // Is64BitOS expects a 64-bit system. The test process has no /S, so IsCommandLineSilent gives
    // 0.
    const Case cases[] = {
        {L"Int2HexStr@i", {255}, L"0x000000ff", 0},
        {L"Int2HexStr@i", {-1}, L"0xffffffff", 0},
        {L"HasString@ss", {std::wstring(L"abc"), std::wstring(L"")}, L"", 1},
        {L"HasString@ss", {std::wstring(L"abc"), std::wstring(L"bc")}, L"", 1},
        {L"HasString@ss", {std::wstring(L"abc"), std::wstring(L"B")}, L"", 0},
        {L"RemoveEndBS@s", {std::wstring(L"C:\\a\\")}, L"C:\\a", 0},
        {L"RemoveEndBS@s", {std::wstring(L"C:\\a//")}, L"C:\\a/", 0},
        {L"Is64BitOS@v", {}, L"", 1},
        {L"IsCommandLineSilent@v", {}, L"", 0},
        {L"MutexExist@s", {std::wstring(L"TovikdockTestNoSuchMutex")}, L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = CallBuiltin(main, c.name, c.args);
        ASSERT_TRUE(outcome->handled);
        // The result type decides which field of the case is checked, so a case fills in only text
        // or only number.
        if (outcome->result.GetType() == XSV_STRING)
            EXPECT_EQ(outcome->Text(), c.text);
        else
            EXPECT_EQ(outcome->Int(), c.number);
    }
}

// No control in the window has id 4242. Each control built-in is still handled, does nothing,
// leaves SetControlEnable's result unset and gives empty text.
TEST_F(BuiltinTest, ControlBuiltinsWithoutSuchControlDoNothing) {
    for (const wchar_t* name : {L"SetFocusByID@i", L"GetControlText@i"}) {
        SCOPED_TRACE(name);
        auto outcome = CallBuiltin(main, name, {4242});
        EXPECT_TRUE(outcome->handled);
    }
    auto enable = CallBuiltin(main, L"SetControlEnable@ii", {4242, 0});
    EXPECT_TRUE(enable->handled);
    EXPECT_TRUE(enable->IsUnset());
    EXPECT_EQ(CallBuiltin(main, L"GetControlText@i", {4242})->Text(), L"");
}

TEST_F(BuiltinTest, InstallPathKeepsItsSeparator) {
    struct Case {
        const wchar_t* folder;
        int valid;
        const wchar_t* read;
    };
    const Case cases[] = {
        {L"C:\\Foo", 1, L"C:\\Foo\\"},
        {L"C:\\Foo/", 1, L"C:\\Foo/"},
        {L"C:\\", 0, L"C:\\"},
        {L"", 0, L""},
    };
    // Each case overwrites the previous path. A folder without a trailing separator gets a
    // backslash ("C:\Foo" reads back "C:\Foo\"), and a trailing "/" is kept, not doubled. A drive
    // root or an empty string is refused with 0 but is still stored and read back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(CallBuiltin(main, L"SetInstallPath@s", {std::wstring(c.folder)})->Int(), c.valid);
        EXPECT_EQ(CallBuiltin(main, L"GetInstallPath@v")->Text(), c.read);
    }
}

// A drive-root install path makes StartInstall answer 0. PeekMessageW then proves no WM_COMMAND
// was posted to this thread's queue.
TEST_F(BuiltinTest, StartInstallWithADriveRootGivesZeroAndPostsNothing) {
    CallBuiltin(main, L"SetName@s", {std::wstring(L"Foo")});
    CallBuiltin(main, L"SetInstallPath@s", {std::wstring(L"C:\\")});
    auto outcome = CallBuiltin(main, L"StartInstall@v");
    EXPECT_TRUE(outcome->handled);
    EXPECT_EQ(outcome->Int(), 0);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

// showWindow 0 marks the window hidden: MessageBox shows nothing and answers IDOK even for
// MB_YESNO. The one-argument form is registered too.
TEST_F(BuiltinTest, MessageBoxWhileHiddenShowsNothingAndGivesOk) {
    main.showWindow = 0;
    auto outcome = CallBuiltin(main, L"MessageBox@si", {std::wstring(L"Sure?"), int(MB_YESNO)});
    EXPECT_TRUE(outcome->handled);
    EXPECT_EQ(outcome->Int(), IDOK);
    EXPECT_TRUE(CallBuiltin(main, L"MessageBox@s", {std::wstring(L"x")})->handled);
}

TEST_F(BuiltinTest, DateAndTime) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // For example, 2025-12-31 packs to 20251231 (year*10000 + month*100 + day), the same packing
    // GetYYYYMMDD must use.
    const int today = now.wYear * 10000 + now.wMonth * 100 + now.wDay;
    const int answer = CallBuiltin(main, L"GetYYYYMMDD@v")->Int();
    EXPECT_TRUE(answer == today || answer == today + 1) << answer;   // midnight may pass
    // Midnight UTC on 31 December is still 2025 in every time zone, so the %Y check holds wherever
    // the test runs.
    main.package.info.packTime = 1767139200;   // 2025-12-31 00:00 UTC
    const std::wstring year = CallBuiltin(main, L"GetPackingDate@s", {std::wstring(L"%Y")})->Text();
    EXPECT_EQ(year, L"2025");
}

}  // namespace
