// A package's script calling setup built-ins from its start-up handler and recording what they
// gave with "WritePrivateProfileString@ssss", read back by the test.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "setup/builtins.h"
#include "setup/hooks.h"
#include "tests/setup/boxes.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

// The key is cleared before and after the run, so the values read back come only from this run.
const wchar_t SCRIPT_KEY[] = L"Software\\TovikdockTest\\Script";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(BuiltinScript, ResultsRecordedByTheScript) {
    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    // The real built-ins are installed for the run, and the previous function is put back at the
    // end.
    const SetupBuiltinFunction previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
    RegDeleteTreeW(HKEY_CURRENT_USER, SCRIPT_KEY);
    std::wstring folder = dir.Folder();
    // The script's own paths use '/', so the folder is written the same way.
    for (wchar_t& c : folder)
        if (c == L'\\') c = L'/';
    // Narrow cuts each character to one byte, so this works only for an ASCII temporary folder.
    const std::string ini = Narrow(folder) + "/results.ini";
    SetupFolder setup = DefaultSetupFolder();
    setup.files[L"vemtou.xs"] =
        "void R(string key, string value) { WritePrivateProfileString(\"results\", key, value, \"" +
        ini +
        "\"); }\n"
        "void OnInit() {\n"
        "  R(\"set\", Int2HexStr(SetRegStr(\"HKCU/Software/TovikdockTest/Script/Name\", \"vemto\")));\n"
        "  R(\"get\", GetRegStr64(\"HKCU/Software/TovikdockTest/Script/Name\"));\n"
        "  R(\"missing\", GetRegStr(\"HKCU/Software/TovikdockTest/Script/Missing/Name\"));\n"
        "  R(\"root\", Int2HexStr(RegDeleteKey(\"HKCU/\")));\n"
        "  DigPath(\"" + Narrow(folder) + "/a/b\");\n"
        "  R(\"dug\", Int2HexStr(IsFile(\"" + Narrow(folder) + "/a/b\")));\n"
        "  R(\"tree\", Int2HexStr(DeleteFolderRec(\"" + Narrow(folder) + "/a\")));\n"
        "  R(\"platform\", GetPlatform());\n"
        "  R(\"version\", GetAppVersion());\n"
        "}\n"
        "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";
    {
        // The window lives only in this block, so it is gone before the results are read.
        std::unique_ptr<CMainWnd> main = MakeFolderSetup(dir, setup);
        ASSERT_TRUE(main->Init());
        PumpMessagesUntilIdle(500);
    }
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // This is the same step LeaveSetupFolder takes: the setup start made its folder current, which
    // would keep the test folder from being removed.
    SetCurrentDirectoryW(temp);
    const std::wstring path = dir.Folder() + L"\\results.ini";
    struct Case {
        const wchar_t* key;
        const wchar_t* value;
    };
    // "version" comes from app_version=2.5 in the default configuration, and "root" expects 0 from
    // deleting the bare HKCU root.
    const Case cases[] = {
        {L"set", L"0x00000001"}, {L"get", L"vemto"},     {L"missing", L""},
        {L"root", L"0x00000000"}, {L"dug", L"0x00000001"}, {L"tree", L"0x00000001"},
        {L"platform", L"x64"},    {L"version", L"2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        wchar_t value[256] = {};
        // "<absent>" tells an unwritten key from an empty value: "missing" must read "", so the
        // script must have written it.
        GetPrivateProfileStringW(L"results", c.key, L"<absent>", value, 256, path.c_str());
        EXPECT_STREQ(value, c.value);
    }
    HKEY missing = nullptr;
    // Reading a missing value must not create its key.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\TovikdockTest\\Script\\Missing", 0,
                            KEY_READ, &missing),
              ERROR_SUCCESS);
    RegDeleteTreeW(HKEY_CURRENT_USER, SCRIPT_KEY);
    SetSetupBuiltinFunction(previous);
}

}  // namespace
