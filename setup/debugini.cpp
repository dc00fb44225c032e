/*
 * Reads the debug INI beside the program into a SetupDebugSettings and then applies it to the
 * package, the command line and the current folder. ApplyDebugIni acts only on the non-empty
 * fields, so a failed or skipped ReadDebugIni leaves everything as it was.
 */
#include "setup/debugini.h"

#include <windows.h>

#include "common/path.h"
#include "setup/cmdline.h"
#include "setup/inireader.h"
#include "setup/package.h"
#include "setup/pathutil.h"

bool ReadDebugIni(const XString& programPath, SetupDebugSettings& settings) {
    // The reset comes first, so both false returns leave all three fields empty.
    settings = SetupDebugSettings();
    const XString path = ReplaceExtension(programPath, L".ini");
    if (!FileExists(path)) return false;
    XIniReader ini;
    if (!ini.LoadFile(path)) return false;
    settings.target = ini.GetString(L"DEBUG", L"TARGET");
    settings.param = ini.GetString(L"DEBUG", L"PARAM");
    settings.curDir = ini.GetString(L"DEBUG", L"CURDIR");
    return true;
}

bool ApplyDebugIni(const SetupDebugSettings& settings, SetupPackage& package,
                   SetupCommandLine& commandLine) {
    if (!settings.target.IsEmpty()) {
        XString extension = GetPathExtension(settings.target);
        extension.MakeLower();
        // The extension is lowered before comparing, so ".EXE" and ".Config" match too; any other
        // extension leaves the package untouched.
        if (extension.Compare(L".exe") == 0) {
            package.packagePath = settings.target;
        } else if (extension.Compare(L".config") == 0) {
            package.configName = settings.target;
            package.baseFolder = GetParentFolder(settings.target);
            package.packageMode = false;
        }
    }
    if (!settings.param.IsEmpty()) commandLine.Parse(settings.param);
    return settings.curDir.IsEmpty() || SetCurrentDirectoryW(settings.curDir) != 0;
}
