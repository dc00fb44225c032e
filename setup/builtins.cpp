/*
 * Maps the setup script's built-in functions, named by mangled "Name@signature" strings, to
 * handlers that act on the main window, its configuration and the system. SETUP_BUILTINS is
 * indexed by number. BuiltinTable builds a name-to-index map from it once, and FindSetupBuiltin
 * and GetSetupBuiltinName translate between the two. DispatchSetupBuiltin looks a name up and runs
 * its handler with a Call that wraps the window, the arguments and the result. A handler reads
 * arguments by position, stores its answer with Return and returns false when the call is not
 * handled; a null handler leaves the call unhandled here.
 */
#include "setup/builtins.h"

#include <windows.h>
#include <shlobj.h>

#include <ctime>
#include <unordered_map>

#include "common/lang.h"
#include "common/path.h"
#include "common/trace.h"
#include "script/xscript_value.h"
#include "setup/fileops.h"
#include "setup/inireader.h"
#include "setup/installlog.h"
#include "setup/mainwnd.h"
#include "setup/pathutil.h"
#include "setup/process.h"
#include "setup/protectedfolder.h"
#include "setup/registry.h"
#include "setup/richtext.h"
#include "setup/sysinfo.h"
#include "setup/versioncheck.h"
#include "setup/worker.h"
#include "skin/idtable.h"

namespace {

// One call: the window, the arguments by position and the prepared result.
struct Call {
    CMainWnd& main;
    const wchar_t* name;
    // One pointer per argument, in the order of the name's signature letters; nothing here checks
    // their count.
    XScriptValue* const* args;
    XScriptValue* result;

    // Reads the int payload of the dereferenced argument without checking its tag, so it relies on
    // the signature letter being 'i'.
    int Int(int index) const { return args[index]->Deref()->payload.intValue; }
    // GetString gives empty text for an argument that is not a string, rather than failing.
    XString Text(int index) const { return args[index]->Deref()->GetString(); }
    // A path argument with every '/' made '\'.
    XString Path(int index) const {
        // For example, "C:/Tools/a.exe" becomes "C:\Tools\a.exe".
        XString path = Text(index);
        ToBackslashes(path);
        return path;
    }
    // Replaces whatever the result held. Handlers that never call Return leave the result as the
    // caller prepared it.
    void Return(int value) const { result->SetInt(value); }
    void Return(const XString& text) const { result->SetString(text); }
};

// Returns false when the call is not handled.
using Handler = bool (*)(const Call& call);

struct Builtin {
    const wchar_t* name;
    Handler work;   // null: not built in this program yet, so not handled
};

// The skin's control with that identifier; null when there is none.
AControlBase* SkinControl(CMainWnd& main, int id) {
    return main.skin.idTable ? main.skin.idTable->GetControl(id) : nullptr;
}

XString InstallFolder(const CMainWnd& main) { return main.config.instPath; }

bool StartInstall(const Call& c) {
    // Without a name or an install path it shows a box and returns false, so DispatchSetupBuiltin
    // reports the call as unhandled and nothing is returned.
    if (c.main.config.nameEng.IsEmpty()) {
        MessageBoxW(c.main.window, L"call SetName() first", L"", MB_OK);
        return false;
    }
    if (InstallFolder(c.main).IsEmpty()) {
        MessageBoxW(c.main.window, L"call SetInstallPath() first", L"", MB_OK);
        return false;
    }
    // The script receives the check's value whatever it is. Only 1 queues the install command,
    // which PostMessageW posts rather than runs.
    const int valid = IsValidInstallPath(InstallFolder(c.main));
    c.Return(valid);
    if (valid == 1) PostMessageW(c.main.window, WM_COMMAND, SETUP_CMD_INSTALL, 0);
    return true;
}

// A view of 0 reads the default registry view, and KEY_WOW64_64KEY reads the 64-bit one. The key
// path comes from the first argument.
bool RegistryRead(const Call& c, REGSAM view, bool text) {
    if (text)
        c.Return(GetRegStr(c.Text(0), view));
    else
        c.Return(GetRegInt(c.Text(0), view));
    return true;
}

// The long built-ins: their work runs on a worker while the messages keep flowing.
bool RunOnWorker(const Call& c) {
    // Hands the name, the arguments and the result pointer to the worker; the worker's handling
    // decides what ends up in the result.
    RunBuiltinOnWorker(c.name, c.args, c.result, c.main.window);
    return true;
}

bool ShowBox(const Call& c, const XString& text) {
    // With the window hidden no box appears, but the call still counts as handled.
    if (c.main.showWindow) c.main.MessageBox(text, MB_OK);
    return true;
}

// Entry order fixes each built-in's number, so an insertion renumbers every later entry. Names
// must be unique, because the map keeps only the first of any duplicates.
const Builtin SETUP_BUILTINS[] = {
    {L"StartInstall@v", StartInstall},
    // The window answers these three itself, after this table.
    {L"DoExit@v", nullptr},
    {L"DoExit@i", nullptr},
    {L"DoSelectFolder@ss",
     [](const Call& c) {
         // The product name set by SetName goes along with the two script arguments.
         c.Return(DoSelectFolder(c.main.window, c.Text(0), c.Text(1), c.main.config.nameEng));
         return true;
     }},
    {L"SetInstallPath@s",
     [](const Call& c) {
         // The path is stored before it is validated, so even an invalid path becomes the install
         // folder; the check's value is returned.
         c.main.config.instPath = c.Text(0);
         c.Return(IsValidInstallPath(c.main.config.instPath));
         return true;
     }},
    {L"GetInstallPath@v",
     [](const Call& c) {
         XString folder = InstallFolder(c.main);
         // AddEndBS works on a copy, so the stored path keeps its own form.
         AddEndBS(folder);
         c.Return(folder);
         return true;
     }},
    {L"GetYYYYMMDD@v",
     [](const Call& c) {
         SYSTEMTIME now{};
         GetLocalTime(&now);
         // Packs the local date as year*10000 + month*100 + day, an eight-digit decimal.
         c.Return(now.wYear * 10000 + now.wMonth * 100 + now.wDay);
         return true;
     }},
    {L"Int2HexStr@i",
     [](const Call& c) {
         // The unsigned cast prints negative values in two's complement: -1 gives "0xffffffff".
         c.Return(FormatString(L"0x%08x", static_cast<unsigned>(c.Int(0))));
         return true;
     }},
    {L"RemoveEndBS@s",
     [](const Call& c) {
         XString text = c.Text(0);
         RemoveEndBS(text);
         c.Return(text);
         return true;
     }},
    {L"SetName@s",
     [](const Call& c) {
         c.main.config.nameEng = c.Text(0);
         return true;
     }},
    {L"GetAppVersion@v", [](const Call& c) { c.Return(c.main.config.appVersion); return true; }},
    {L"GetBetaVersion@v", [](const Call& c) { c.Return(c.main.config.betaVersion); return true; }},
    {L"GetTargetMachine@v", [](const Call& c) { c.Return(c.main.config.targetMachine); return true; }},
    {L"GetUninstDispName@v", [](const Call& c) { c.Return(c.main.config.uninstDispName); return true; }},
    {L"DigPath@s", [](const Call& c) { DigPath(c.Path(0)); return true; }},
    {L"LoadRTF@is", [](const Call& c) { LoadRTF(c.main, c.Int(0), c.Text(1)); return true; }},
    {L"SetLanguage@s", nullptr},
    {L"SetTitle@s",
     [](const Call& c) {
         c.main.config.title = c.Text(0);
         // The title is kept even when there is no window yet to show it.
         if (c.main.window) SetWindowTextW(c.main.window, c.main.config.title);
         return true;
     }},
    {L"GetLanguageAsLocal@v",
     [](const Call& c) {
         const SetupLanguageList& list = c.main.languages;
         // A current index of -1, or one past the end of the list, gives empty text instead of an
         // out-of-range read.
         const bool current = list.current >= 0 && list.current < int(list.entries.size());
         c.Return(current ? list.entries[size_t(list.current)].displayName : XString());
         return true;
     }},
    {L"GetLanguage@v",
     [](const Call& c) {
         XString name = c.main.languages.GetLanguage();
         name.MakeLower();
         c.Return(name);
         return true;
     }},
    {L"Is64BitOS@v", [](const Call& c) { c.Return(c.main.commandLine.is32Bit ? 0 : 1); return true; }},
    {L"IsKoreanOS@v",
     [](const Call& c) {
         // True when the user's default locale has Korean as its primary language, whatever the
         // sublanguage.
         c.Return(PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_KOREAN ? 1 : 0);
         return true;
     }},
    {L"GetPlatform@v",
     [](const Call& c) {
         const SetupCommandLine& line = c.main.commandLine;
         // The command line's 32-bit flag takes precedence over its ARM flag; the detected
         // platform is asked only when neither is set.
         c.Return(line.is32Bit ? XString(L"x86") : line.isArm ? XString(L"ARM64") : GetSetupPlatform());
         return true;
     }},
    {L"Is32BitOS@v",
     [](const Call& c) {
         // True when the command line forces 32-bit or the detected platform is x86.
         c.Return(c.main.commandLine.is32Bit || GetSetupPlatform() == L"x86" ? 1 : 0);
         return true;
     }},
    {L"LANG@s",
     [](const Call& c) {
         // Looks the key up in the INSTALLER section. A missing text returns empty rather than a
         // null string.
         const wchar_t* text = XLangManager::Instance().GetText(c.Text(0), L"INSTALLER");
         c.Return(XString(text ? text : L""));
         return true;
     }},
    {L"GetRegStr@s", [](const Call& c) { return RegistryRead(c, 0, true); }},
    {L"GetRegStr64@s", [](const Call& c) { return RegistryRead(c, KEY_WOW64_64KEY, true); }},
    {L"GetRegInt@s", [](const Call& c) { return RegistryRead(c, 0, false); }},
    {L"GetRegInt64@s", [](const Call& c) { return RegistryRead(c, KEY_WOW64_64KEY, false); }},
    {L"SetRegStr@ss", [](const Call& c) { c.Return(SetRegStr(c.Text(0), c.Text(1), 0)); return true; }},
    {L"SetRegStr64@ss",
     [](const Call& c) { c.Return(SetRegStr(c.Text(0), c.Text(1), KEY_WOW64_64KEY)); return true; }},
    {L"SetRegInt@si", [](const Call& c) { c.Return(SetRegInt(c.Text(0), c.Int(1), 0)); return true; }},
    {L"SetRegInt64@si",
     [](const Call& c) { c.Return(SetRegInt(c.Text(0), c.Int(1), KEY_WOW64_64KEY)); return true; }},
    {L"MessageBox@s", [](const Call& c) { return ShowBox(c, c.Text(0)); }},
    {L"MessageBox@i", [](const Call& c) { return ShowBox(c, FormatString(L"%d", c.Int(0))); }},
    {L"MessageBox@si",
     [](const Call& c) {
         // With the window hidden it answers IDOK without showing anything, so the script goes on
         // as if the box was confirmed.
         c.Return(c.main.showWindow ? c.main.MessageBox(c.Text(0), static_cast<UINT>(c.Int(1))) : IDOK);
         return true;
     }},
    {L"CreateShortcut@ssss",
     [](const Call& c) { c.Return(CreateShortcut(c.Text(0), c.Text(1), c.Text(2), c.Text(3))); return true; }},
    {L"ExecWait@ss",
     [](const Call& c) {
         // The log line is written after RunOnWorker returns and dumps whatever the result holds
         // at that point.
         RunOnWorker(c);
         WriteLog(L"ExecWait() - file:[%s], param:[%s], ret:[%s]", c.Text(0).GetString(), c.Text(1).GetString(),
                  c.result->Dump().GetString());
         return true;
     }},
    {L"Sleep@i", RunOnWorker},
    {L"TouchURL@ss", RunOnWorker},
    {L"ShellExecute@s", [](const Call& c) { ShellOpen(c.Text(0), nullptr); return true; }},
    {L"ShellExecute@ss",
     [](const Call& c) {
         // Held in a local so that the pointer given to ShellOpen stays valid for the whole call.
         const XString parameters = c.Text(1);
         ShellOpen(c.Text(0), &parameters);
         return true;
     }},
    {L"RunNonElevated@ss",
     [](const Call& c) {
         const XString program = c.Text(0), arguments = c.Text(1);
         // A zero return is traced before it is handed to the script.
         const int started = RunNonElevated(InstallFolder(c.main), program, arguments);
         if (!started) XTrace(L"@@rRunNonElevated('%s', '%s')failed", program.GetString(), arguments.GetString());
         c.Return(started);
         return true;
     }},
    {L"GetPackingDate@s",
     [](const Call& c) {
         // A packing time of 0 falls back to the current time.
         const time_t when = c.main.package.info.packTime ? time_t(c.main.package.info.packTime) : time(nullptr);
         tm local{};
         localtime_s(&local, &when);
         wchar_t text[1024] = {};
         // The script's argument is the wcsftime format string, written into a zeroed
         // 1024-character buffer.
         wcsftime(text, 1024, c.Text(0), &local);
         c.Return(XString(text));
         return true;
     }},
    {L"GetIniStr@sss",
     [](const Call& c) {
         c.Return(GetIniStr(c.Text(0), c.Text(1), c.Text(2)));
         return true;
     }},
    {L"CloseApp@ss", [](const Call& c) { c.Return(c.main.CloseApp(c.Text(0), c.Text(1))); return true; }},
    {L"CloseApp@s", [](const Call& c) { c.Return(CloseApp(c.Text(0))); return true; }},
    {L"WaitAppExit@si", [](const Call& c) { WaitAppExit(c.Text(0), c.Int(1)); return true; }},
    {L"DeleteFile@s", [](const Call& c) { c.Return(DeleteFileOrPattern(c.Path(0))); return true; }},
    {L"DeleteOrMoveFile@s", [](const Call& c) { c.Return(DeleteOrMoveFile(c.Path(0))); return true; }},
    {L"RemoveDirectory@s", [](const Call& c) { c.Return(RemoveDirectoryW(c.Path(0)) ? 1 : 0); return true; }},
    {L"DeleteFolderRec@s", [](const Call& c) { c.Return(DeleteFolderRec(c.Path(0))); return true; }},
    {L"RegDeleteKey@s", [](const Call& c) { c.Return(RegDeleteKeyPath(c.Text(0), 0)); return true; }},
    {L"RegDeleteKey64@s",
     [](const Call& c) { c.Return(RegDeleteKeyPath(c.Text(0), KEY_WOW64_64KEY)); return true; }},
    {L"GetAccountType@v", [](const Call& c) { c.Return(GetAccountType()); return true; }},
    {L"IsXPOrLess@v",
     [](const Call& c) {
         // True when the command line claims XP or the detected OS version is older than Vista.
         c.Return(c.main.commandLine.isXP || GetSetupOsVersion() < SETUP_OS_VISTA ? 1 : 0);
         return true;
     }},
    {L"IsVistaOrLess@v", [](const Call& c) { c.Return(GetSetupOsVersion() < SETUP_OS_2008 ? 1 : 0); return true; }},
    {L"IsWin10OrLater@v", [](const Call& c) { c.Return(GetSetupOsVersion() >= SETUP_OS_10 ? 1 : 0); return true; }},
    {L"IsWin11OrLater@v", [](const Call& c) { c.Return(GetSetupOsVersion() >= SETUP_OS_11 ? 1 : 0); return true; }},
    {L"GetTime@v", [](const Call& c) { c.Return(static_cast<int>(static_cast<uint32_t>(time(nullptr)))); return true; }},
    {L"HideWindow@v", [](const Call& c) { ShowWindow(c.main.window, SW_HIDE); return true; }},
    {L"GetCommandLine@v",
     [](const Call& c) {
         const XString& line = c.main.commandLine.text;
         WriteLog(L"GetCommandLine() =='%s'", line.GetString());
         XTrace(L"GetCommandLine() =='%s'", line.GetString());
         c.Return(line);
         return true;
     }},
    {L"GetCommandLine@i", [](const Call& c) { c.Return(c.main.commandLine.GetCommandLine(c.Int(0))); return true; }},
    {L"GetParam@i", [](const Call& c) { c.Return(c.main.commandLine.GetParam(c.Int(0))); return true; }},
    {L"IsCommandLineAuto@v", [](const Call& c) { c.Return(c.main.commandLine.isAuto ? 1 : 0); return true; }},
    {L"IsCommandLineSilent@v", [](const Call& c) { c.Return(c.main.commandLine.isSilent ? 1 : 0); return true; }},
    {L"IsFile@s", [](const Call& c) { c.Return(FileExists(c.Text(0)) || IsDirectory(c.Text(0)) ? 1 : 0); return true; }},
    {L"CheckVersionAsync@ssssss",
     [](const Call& c) {
         CheckVersionAsync(c.main, c.Text(0), c.Text(1), c.Text(2), c.Text(3), c.Text(4), c.Text(5));
         return true;
     }},
    {L"FindWindow@s",
     [](const Call& c) {
         // Matches by window class only. The handle's low 32 bits are returned, and 0 when no
         // window has that class.
         const HWND found = FindWindowW(c.Text(0), nullptr);
         c.Return(static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(found))));
         return true;
     }},
    {L"FindProcess@s", [](const Call& c) { c.Return(FindProcess(c.Text(0))); return true; }},
    {L"CopyFile@ss",
     [](const Call& c) {
         const XString from = c.Text(0), to = c.Text(1);
         // FALSE lets CopyFileW overwrite an existing target file.
         const bool copied = CopyFileW(from, to, FALSE) != 0;
         if (copied)
             XTrace(L"CopyFile('%s', '%s') success", from.GetString(), to.GetString());
         else
             XTrace(L"@@rCopyFile('%s', '%s')failed", from.GetString(), to.GetString());
         c.Return(copied ? 1 : 0);
         return true;
     }},
    {L"ShowMainWindow@i", nullptr},
    {L"SetFocusByID@i",
     [](const Call& c) {
         // An unknown id, or a skin without an id table, is skipped silently and the call still
         // counts as handled.
         if (AControlBase* control = SkinControl(c.main, c.Int(0))) c.main.skin.SetFocus(control);
         return true;
     }},
    {L"GetControlText@i", [](const Call& c) { c.Return(c.main.skin.GetControlText(c.Int(0))); return true; }},
    {L"SetControlEnable@ii",
     [](const Call& c) {
         // Any nonzero second argument enables the control; 0 disables it.
         if (AControlBase* control = SkinControl(c.main, c.Int(0))) control->SetEnable(c.Int(1) != 0);
         return true;
     }},
    {L"IsValidEmail@s", [](const Call& c) { c.Return(IsValidEmail(c.Text(0))); return true; }},
    {L"IsShiftPressing@v",
     [](const Call& c) {
         // GetKeyState sets the sign bit while a key is down, so holding either shift key gives 1.
         c.Return(GetKeyState(VK_LSHIFT) < 0 || GetKeyState(VK_RSHIFT) < 0 ? 1 : 0);
         return true;
     }},
    {L"MutexExist@s",
     [](const Call& c) {
         // Creating the named mutex opens the existing one if present, and ERROR_ALREADY_EXISTS
         // with a non-null handle means it existed. The handle is closed at once, so this check
         // keeps nothing open.
         HANDLE mutex = CreateMutexW(nullptr, FALSE, c.Text(0));
         const bool existed = mutex && GetLastError() == ERROR_ALREADY_EXISTS;
         if (mutex) CloseHandle(mutex);
         c.Return(existed ? 1 : 0);
         return true;
     }},
    {L"HasString@ss",
     [](const Call& c) {
         // The search is case-sensitive. The temporary strings live until the end of the full
         // expression, so wcsstr reads valid text.
         c.Return(wcsstr(c.Text(0), c.Text(1)) ? 1 : 0);
         return true;
     }},
    {L"SetupFileNameHasString@s",
     [](const Call& c) {
         XString path = GetModulePath(), part = c.Text(0);
         // Both sides are lowercased, so unlike HasString this match ignores case.
         path.MakeLower();
         part.MakeLower();
         c.Return(wcsstr(path, part) ? 1 : 0);
         return true;
     }},
    {L"PinToTaskbar@s", [](const Call& c) { PinPathToTaskbar(c.Text(0)); return true; }},
    {L"GetLocalAppDataPath@s",
     [](const Call& c) { c.Return(GetShellFolderPath(CSIDL_LOCAL_APPDATA, c.Text(0))); return true; }},
    {L"GetProgramDataPath@s",
     [](const Call& c) { c.Return(GetShellFolderPath(CSIDL_COMMON_APPDATA, c.Text(0))); return true; }},
    {L"WritePrivateProfileString@ssss",
     [](const Call& c) {
         // The arguments are passed in WritePrivateProfileStringW's order: section, key, value,
         // file. No result is stored.
         WritePrivateProfileStringW(c.Text(0), c.Text(1), c.Text(2), c.Text(3));
         return true;
     }},
    {L"IsProtectedFolder@s", [](const Call& c) { c.Return(IsProtectedFolder(c.Text(0))); return true; }},
};
// Keeps the table and SETUP_BUILTIN_COUNT in step: adding or removing an entry without changing
// the count stops the build.
static_assert(sizeof(SETUP_BUILTINS) / sizeof(SETUP_BUILTINS[0]) == SETUP_BUILTIN_COUNT);

const std::unordered_map<std::wstring, int>& BuiltinTable() {
    // Built once on first use, since a function-local static is initialised only once, even across
    // threads, from C++11 on. emplace keeps the first index when a name repeats.
    static const std::unordered_map<std::wstring, int> table = [] {
        std::unordered_map<std::wstring, int> names;
        for (int i = 0; i < SETUP_BUILTIN_COUNT; ++i) names.emplace(SETUP_BUILTINS[i].name, i);
        return names;
    }();
    return table;
}

}  // namespace

int FindSetupBuiltin(const wchar_t* mangledName) {
    // A null name is reported as unknown (-1) instead of a wstring being built from null.
    if (!mangledName) return -1;
    const auto& table = BuiltinTable();
    const auto found = table.find(mangledName);
    return found == table.end() ? -1 : found->second;
}

const wchar_t* GetSetupBuiltinName(int number) {
    // Out-of-range numbers, negative ones included, give null.
    return number >= 0 && number < SETUP_BUILTIN_COUNT ? SETUP_BUILTINS[number].name : nullptr;
}

bool DispatchSetupBuiltin(CMainWnd& window, const wchar_t* mangledName, XScriptValue* const* args,
                          XScriptValue* result) {
    const int number = FindSetupBuiltin(mangledName);
    // Unknown names and entries without a handler both return false without touching the result,
    // leaving the call to the window.
    if (number < 0 || !SETUP_BUILTINS[number].work) return false;
    // The handler's boolean is returned unchanged, so a handler's false also means the call was
    // not handled.
    return SETUP_BUILTINS[number].work(Call{window, mangledName, args, result});
}
