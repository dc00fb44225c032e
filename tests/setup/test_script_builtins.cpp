// A package's script calling the setup built-ins that the other script tests leave out, and
// recording what they gave with "WritePrivateProfileString@ssss"; the test reads the INI back,
// and checks that these scripts together call every name of the built-in table.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "common/xstring.h"
#include "setup/builtins.h"
#include "setup/fileops.h"
#include "setup/hooks.h"
#include "setup/process.h"
#include "setup/sysinfo.h"
#include "setup/tempcopy.h"
#include "tests/setup/boxes.h"
#include "tests/setup/loopback_http.h"
#include "tests/setup/process_util.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

// The names called through the window while the recording seam is installed.
std::set<std::wstring>& Called() {
    // The function-local set is shared by every call through the recording seam. The test clears
    // it before the script runs.
    static std::set<std::wstring> names;
    return names;
}
// The name is added to the set before the call is handed on, so even a failing built-in is
// recorded. The dispatcher's own return value is passed back unchanged.
bool RecordingDispatch(CMainWnd& window, const wchar_t* name, XScriptValue* const* args,
                       XScriptValue* result) {
    Called().insert(name);
    return DispatchSetupBuiltin(window, name, args, result);
}

std::vector<std::wstring> g_shellStarts;   // "file|parameters"
// A missing file or parameter string is recorded as empty. Setting hInstApp and returning TRUE
// reports a finished launch without starting anything.
BOOL RecordShellStart(SHELLEXECUTEINFOW* info) {
    g_shellStarts.push_back(std::wstring(info->lpFile ? info->lpFile : L"") + L"|" +
                            (info->lpParameters ? info->lpParameters : L""));
    info->hInstApp = reinterpret_cast<HINSTANCE>(42);
    return TRUE;
}
std::vector<std::wstring> g_explorerStarts;   // "program|arguments"
// The program and its arguments are recorded; the third argument is ignored.
HRESULT RecordExplorerStart(const XString& program, const XString& arguments, const XString&) {
    g_explorerStarts.push_back(std::wstring(program.GetString()) + L"|" + arguments.GetString());
    return S_OK;
}
// The picker always answers C:\\Picked. The expected "picked" value, C:\\Picked\\Tovikdock, shows
// the built-in adds the setup's name to it.
XString PickFolder(HWND, const XString&, const XString&) { return XString(L"C:\\Picked"); }

// Each wide character is truncated to one byte, which keeps ASCII paths and names intact.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }
// The result is narrowed because the script is assembled as a narrow string; forward slashes need
// no escaping inside its string literals.
std::string Slashed(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    return Narrow(path);
}
// For example, Hex(7) gives "0x00000007", with eight lowercase digits, in the same form the
// script's Int2HexStr results are compared against.
std::wstring Hex(unsigned value) { return FormatString(L"0x%08x", value).GetString(); }
// The shell folder is joined with the subfolder and ends with a separator, the form the path
// built-ins are expected to return.
std::wstring ShellFolder(int csidl, const wchar_t* sub) {
    wchar_t base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\" + sub + L"\\";
}

// Names called by the package scripts of BuiltinScript.ResultsRecordedByTheScript and
// WorkerBuiltinScript.ResultsRecordedByTheScript, which record and check them there.
const wchar_t* const OTHER_SCRIPTS_CALL[] = {
    L"SetRegStr@ss", L"GetRegStr64@s", L"GetRegStr@s", L"RegDeleteKey@s", L"DigPath@s", L"IsFile@s",
    L"DeleteFolderRec@s", L"GetPlatform@v", L"GetAppVersion@v", L"Int2HexStr@i",
    L"WritePrivateProfileString@ssss", L"ExecWait@ss", L"Sleep@i", L"CloseApp@s", L"FindProcess@s",
    L"CreateShortcut@ssss",
};

// The script calls every built-in the other script tests leave out and writes each result into
// results.ini. The test then checks those values, the side effects on files, boxes, launches and
// the window, and that the names called here and elsewhere together cover the built-in table.
TEST(ScriptBuiltins, EveryOtherBuiltinRecordedByTheScript) {
    // COM is initialized for the whole test and released at the very end.
    CoInitialize(nullptr);
    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    Called().clear();
    g_shellStarts.clear();
    g_explorerStarts.clear();
    // Four seams are installed: built-in name recording, shell launches, explorer launches and the
    // folder picker. Each is restored at the end.
    const SetupBuiltinFunction previous = SetSetupBuiltinFunction(RecordingDispatch);
    const SetupShellExecuteFunction previousShell = SetSetupShellExecuteFunction(RecordShellStart);
    const ShellExecInExplorerFunction previousExplorer = SetShellExecInExplorerFunction(RecordExplorerStart);
    const BrowseFolderFunction previousBrowse = SetBrowseFolderFunction(PickFolder);
    const wchar_t KEY[] = L"Software\\TovikdockTest\\Every";
    // The registry key is cleared first, so the set/get pairs and the "gone" check start with
    // nothing.
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    // The mutex is held for the whole test, so MutexExist finds it and "mutex" is expected to be
    // 1.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"TovikScriptMutex");
    std::atomic<int> touches{0};
    // The server counts every request. Only the TouchURL call is expected to reach it, because
    // CheckVersionAsync asks nothing when there is no local number.
    LoopbackHttpServer server([&touches](const SeenRequest&) {
        ++touches;
        CannedReply reply;
        reply.body = "ok";
        return reply;
    });
    ASSERT_NE(server.Port(), 0);

    // The paths are embedded in the script's string literals in forward-slash form.
    const std::string folder = Slashed(dir.Folder());
    const std::string tool = Slashed(ProcToolPath());
    const std::string ini = folder + "/results.ini";
    auto write = [&dir](const wchar_t* name, const std::string& text) {
        return dir.WriteBytes(name, text.data(), text.size());
    };
    // These are the inputs for GetIniStr, DeleteFile, DeleteOrMoveFile and CopyFile; the empty
    // folder is for RemoveDirectory.
    ASSERT_TRUE(write(L"fixture.ini", "[s]\nk=v\n"));
    ASSERT_TRUE(write(L"del.txt", "d"));
    ASSERT_TRUE(write(L"move.txt", "m"));
    ASSERT_TRUE(write(L"src.txt", "s"));
    CreateDirectoryW(dir.Path(L"emptydir").c_str(), nullptr);
    const std::string reg = "HKCU/Software/TovikdockTest/Every/";
    SetupFolder setup = DefaultSetupFolder();
    // R writes each result into the "results" section of the INI file. OnInit is registered as the
    // ONINIT handler, while Hide and Finish are run later through DoScript. The table expects
    // StartInstall to give 0 with "C:/" set as the install path, and SetInstallPath to give 1 for
    // a folder under the test folder.
    setup.files[L"vemtou.xs"] =
        "void R(string key, string value) {\n"
        "  WritePrivateProfileString(\"results\", key, value, \"" + ini + "\");\n"
        "}\n"
        "void OnInit() {\n"
        "  SetName(\"Tovikdock\");\n"
        "  SetInstallPath(\"C:/\");\n"
        "  R(\"start\", Int2HexStr(StartInstall()));\n"
        "  R(\"valid\", Int2HexStr(SetInstallPath(\"" + folder + "/Prog\")));\n"
        "  R(\"path\", RemoveEndBS(GetInstallPath()));\n"
        "  R(\"date\", Int2HexStr(GetYYYYMMDD()));\n"
        "  R(\"beta\", Int2HexStr(GetBetaVersion()));\n"
        "  R(\"machine\", GetTargetMachine());\n"
        "  R(\"uninst\", GetUninstDispName());\n"
        "  SetTitle(\"Script Title\");\n"
        "  R(\"local\", GetLanguageAsLocal());\n"
        "  R(\"lang\", GetLanguage());\n"
        "  R(\"is64\", Int2HexStr(Is64BitOS()));\n"
        "  R(\"is32\", Int2HexStr(Is32BitOS()));\n"
        "  R(\"korean\", Int2HexStr(IsKoreanOS()));\n"
        "  R(\"text\", LANG(\"LANG_NAME\"));\n"
        "  R(\"setint\", Int2HexStr(SetRegInt(\"" + reg + "Count\", 7)));\n"
        "  R(\"getint\", Int2HexStr(GetRegInt(\"" + reg + "Count\")));\n"
        "  R(\"setint64\", Int2HexStr(SetRegInt64(\"" + reg + "Count64\", 9)));\n"
        "  R(\"getint64\", Int2HexStr(GetRegInt64(\"" + reg + "Count64\")));\n"
        "  R(\"setstr64\", Int2HexStr(SetRegStr64(\"" + reg + "Name\", \"v64\")));\n"
        "  R(\"delete64\", Int2HexStr(RegDeleteKey64(\"HKCU/Software/TovikdockTest/Every\")));\n"
        "  R(\"gone\", GetRegStr(\"" + reg + "Name\"));\n"
        "  MessageBox(\"hello\");\n"
        "  MessageBox(5);\n"
        "  R(\"box\", Int2HexStr(MessageBox(\"ask\", 1)));\n"
        "  ShellExecute(\"" + tool + "\");\n"
        "  ShellExecute(\"" + tool + "\", \"exit 0\");\n"
        "  R(\"nonelevated\", Int2HexStr(RunNonElevated(\"" + tool + "\", \"exit 1\")));\n"
        "  R(\"packed\", GetPackingDate(\"%Y\"));\n"
        "  R(\"ini\", GetIniStr(\"" + folder + "/fixture.ini\", \"s\", \"k\"));\n"
        "  R(\"closeapp\", Int2HexStr(CloseApp(\"TovikNoSuchClass\", \"Close it\")));\n"
        "  WaitAppExit(\"TovikNoSuchClass\", 3);\n"
        "  R(\"waited\", \"yes\");\n"
        "  R(\"del\", Int2HexStr(DeleteFile(\"" + folder + "/del.txt\")));\n"
        "  R(\"move\", Int2HexStr(DeleteOrMoveFile(\"" + folder + "/move.txt\")));\n"
        "  R(\"rmdir\", Int2HexStr(RemoveDirectory(\"" + folder + "/emptydir\")));\n"
        "  R(\"account\", GetAccountType());\n"
        "  R(\"xp\", Int2HexStr(IsXPOrLess()));\n"
        "  R(\"vista\", Int2HexStr(IsVistaOrLess()));\n"
        "  R(\"win10\", Int2HexStr(IsWin10OrLater()));\n"
        "  R(\"win11\", Int2HexStr(IsWin11OrLater()));\n"
        "  R(\"time\", Int2HexStr(GetTime()));\n"
        "  R(\"line\", GetCommandLine());\n"
        "  R(\"line0\", GetCommandLine(0));\n"
        "  R(\"param0\", GetParam(0));\n"
        "  R(\"auto\", Int2HexStr(IsCommandLineAuto()));\n"
        "  R(\"silent\", Int2HexStr(IsCommandLineSilent()));\n"
        "  CheckVersionAsync(\"version.ini\", \"version\", \"build\", \"" + Narrow(server.Base()) +
        "/v\", \"update\", \"latest\");\n"
        "  TouchURL(\"TovikAgent/1\", \"" + Narrow(server.Base()) + "/touch\");\n"
        "  R(\"touch\", \"yes\");\n"
        "  R(\"window\", Int2HexStr(FindWindow(\"DUVADEZEDO\")));\n"
        "  R(\"copy\", Int2HexStr(CopyFile(\"" + folder + "/src.txt\", \"" + folder + "/copy.txt\")));\n"
        "  SetFocusByID(4242);\n"
        "  SetControlEnable(4242, 0);\n"
        "  R(\"control\", GetControlText(4242));\n"
        "  R(\"email\", Int2HexStr(IsValidEmail(\"a@b.c\")));\n"
        "  R(\"shift\", Int2HexStr(IsShiftPressing()));\n"
        "  R(\"mutex\", Int2HexStr(MutexExist(\"TovikScriptMutex\")));\n"
        "  R(\"has\", Int2HexStr(HasString(\"abcdef\", \"cd\")));\n"
        "  R(\"named\", Int2HexStr(SetupFileNameHasString(\"tovik-no-such-part\")));\n"
        "  PinToTaskbar(\"" + tool + "\");\n"
        "  R(\"appdata\", GetLocalAppDataPath(\"TovikScriptTest\"));\n"
        "  R(\"programdata\", GetProgramDataPath(\"TovikScriptTest\"));\n"
        "  R(\"picked\", DoSelectFolder(\"" + folder + "\", \"Pick\"));\n"
        "  LoadRTF(4242, \"none.rtf\");\n"
        "  R(\"protected\", Int2HexStr(IsProtectedFolder(\"C:/\")));\n"
        "  R(\"ours\", Int2HexStr(IsProtectedFolder(\"" + folder + "/\")));\n"
        "  R(\"end\", \"yes\");\n"
        "}\n"
        "void Hide() { HideWindow(); }\n"
        "void Finish() { ShowMainWindow(0); SetLanguage(\"korean\"); DoExit(); DoExit(7); }\n"
        "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";
    std::unique_ptr<CMainWnd> main = MakeFolderSetup(dir, setup);
    ASSERT_TRUE(main->Init());
    // Messages are pumped until the queue is idle before the window and the results are read.
    PumpMessagesUntilIdle(500);
    ASSERT_TRUE(IsWindowVisible(main->window));
    wchar_t title[64] = {};
    GetWindowTextW(main->window, title, 64);
    EXPECT_STREQ(title, L"Script Title");
    EXPECT_EQ(main->versionCheck.requestId, 0u);   // no local number: nothing asked
    const std::wstring path = dir.Path(L"results.ini");
    // A missing key reads as "<absent>", which tells a result the script never wrote apart from an
    // empty one.
    auto recorded = [&path](const wchar_t* key) {
        wchar_t value[512] = {};
        GetPrivateProfileStringW(L"results", key, L"<absent>", value, 512, path.c_str());
        return std::wstring(value);
    };

    SYSTEMTIME now{};
    // Local time is taken after the script ran. The date case packs year, month and day into one
    // decimal number, year*10000 + month*100 + day, and then formats it in hex.
    GetLocalTime(&now);
    struct Case {
        const wchar_t* key;
        std::wstring value;
    };
    // Several expectations are worked out in the test process rather than fixed: Korean from the
    // user LCID, the account type, the Windows 10/11 checks, and the command-line pieces. The
    // window handle is cut to 32 bits before formatting.
    const Case cases[] = {
        {L"start", Hex(0)},
        {L"valid", Hex(1)},
        {L"path", std::wstring(folder.begin(), folder.end()) + L"/Prog"},
        {L"date", Hex(now.wYear * 10000u + now.wMonth * 100u + now.wDay)},
        {L"beta", Hex(0)},
        {L"machine", L""},
        {L"uninst", L"Tovikdock"},
        {L"local", L"English"},
        {L"lang", L"english"},
        {L"is64", Hex(1)},
        {L"is32", Hex(0)},
        {L"korean", Hex(PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_KOREAN ? 1 : 0)},
        {L"text", L"English"},
        {L"setint", Hex(1)},
        {L"getint", Hex(7)},
        {L"setint64", Hex(1)},
        {L"getint64", Hex(9)},
        {L"setstr64", Hex(1)},
        {L"delete64", Hex(1)},
        {L"gone", L""},
        {L"box", Hex(IDOK)},
        {L"nonelevated", Hex(1)},
        {L"packed", std::to_wstring(now.wYear)},
        {L"ini", L"v"},
        {L"closeapp", Hex(1)},
        {L"waited", L"yes"},
        {L"del", Hex(1)},
        {L"move", Hex(1)},
        {L"rmdir", Hex(1)},
        {L"account", GetAccountType().GetString()},
        {L"xp", Hex(0)},
        {L"vista", Hex(0)},
        {L"win10", Hex(GetSetupOsVersion() >= SETUP_OS_10 ? 1 : 0)},
        {L"win11", Hex(GetSetupOsVersion() >= SETUP_OS_11 ? 1 : 0)},
        {L"line", main->commandLine.text.GetString()},
        {L"line0", main->commandLine.GetCommandLine(0).GetString()},
        {L"param0", main->commandLine.GetParam(0).GetString()},
        {L"auto", Hex(0)},
        {L"silent", Hex(0)},
        {L"touch", L"yes"},
        {L"window", Hex(static_cast<unsigned>(reinterpret_cast<uintptr_t>(main->window)))},
        {L"copy", Hex(1)},
        {L"control", L""},
        {L"email", Hex(1)},
        {L"shift", Hex(0)},
        {L"mutex", Hex(1)},
        {L"has", Hex(1)},
        {L"named", Hex(0)},
        {L"appdata", ShellFolder(CSIDL_LOCAL_APPDATA, L"TovikScriptTest")},
        {L"programdata", ShellFolder(CSIDL_COMMON_APPDATA, L"TovikScriptTest")},
        {L"picked", L"C:\\Picked\\Tovikdock"},
        {L"protected", Hex(1)},
        {L"ours", Hex(0)},
        {L"end", L"yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.key));
        EXPECT_EQ(recorded(c.key), c.value);
    }
    // The time is read back as hex seconds and may differ from the test's clock by at most 120
    // seconds.
    const long long seconds = wcstoll(recorded(L"time").c_str(), nullptr, 16);
    EXPECT_LE(llabs(seconds - static_cast<long long>(time(nullptr))), 120);
    EXPECT_EQ(touches.load(), 1);
    EXPECT_FALSE(PathFileExistsW(dir.Path(L"del.txt").c_str()));
    EXPECT_FALSE(PathFileExistsW(dir.Path(L"move.txt").c_str()));
    EXPECT_FALSE(PathFileExistsW(dir.Path(L"emptydir").c_str()));
    EXPECT_EQ(ReadFileBytes(dir.Path(L"copy.txt")), "s");
    std::vector<std::wstring> boxTexts;
    for (const ShownBox& box : BoxRecorder::Shown()) boxTexts.push_back(box.text);
    // MessageBox(5) shows its number converted to the text "5".
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"hello", L"5", L"ask"}));
    const std::wstring toolPath = ProcToolPath();
    // Only the second launch's parameter part, after the '|' separator, is checked; the first call
    // passed no parameters.
    EXPECT_EQ(g_shellStarts.size(), 2u);
    if (g_shellStarts.size() == 2) {
        EXPECT_EQ(g_shellStarts[1].substr(g_shellStarts[1].find(L'|')), L"|exit 0");
    }
    EXPECT_EQ(g_explorerStarts.size(), 1u);

    // "HideWindow@v" hides the window and leaves the visible flag; the window's own built-ins:
    // hidden for good, the language switched, the exit code chosen.
    main->skin.DoScript(L"Hide();");
    // Hiding the window leaves showWindow at 1, so only the real visibility changes.
    EXPECT_FALSE(IsWindowVisible(main->window));
    EXPECT_EQ(main->showWindow, 1);
    // Finish calls DoExit twice; the exit code comes from the later call, DoExit(7).
    main->skin.DoScript(L"Finish();");
    PumpMessagesUntilIdle(500);
    EXPECT_EQ(main->showWindow, 0);
    EXPECT_EQ(main->ExitCode(), 7);
    XString language = main->languages.GetLanguage();
    // The language name is lower-cased before comparing, so the stored case does not matter.
    language.MakeLower();
    EXPECT_STREQ(language.GetString(), L"korean");

    // These scripts and the two other script tests call every name of the table.
    std::set<std::wstring> all = Called();
    // Names only called by the other two script tests are added. Each table index from 0 to
    // SETUP_BUILTIN_COUNT-1 must then appear in the set.
    for (const wchar_t* name : OTHER_SCRIPTS_CALL) all.insert(name);
    for (int i = 0; i < SETUP_BUILTIN_COUNT; ++i)
        EXPECT_EQ(all.count(GetSetupBuiltinName(i)), 1u) << Narrow(GetSetupBuiltinName(i));

    // The window is destroyed before the setup folder is left. Then the TovikScriptTest folders
    // under local and common app data and the registry key are removed, the mutex is closed and
    // the seams are restored.
    main.reset();
    LeaveSetupFolder();
    RemoveDirectoryW(ShellFolder(CSIDL_LOCAL_APPDATA, L"TovikScriptTest").c_str());
    RemoveDirectoryW(ShellFolder(CSIDL_COMMON_APPDATA, L"TovikScriptTest").c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, KEY);
    CloseHandle(mutex);
    SetBrowseFolderFunction(previousBrowse);
    SetShellExecInExplorerFunction(previousExplorer);
    SetSetupShellExecuteFunction(previousShell);
    SetSetupBuiltinFunction(previous);
    CoUninitialize();
}

}  // namespace
