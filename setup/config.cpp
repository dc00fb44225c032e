/*
 * Reads the package's configuration file into VemtoConfig and builds the language list it names.
 * ReadConfig parses section [config], scans the package's ZIP or its folder for language files,
 * renames each entry from its own file, and then applies the default language and the command
 * line's install folder.
 */
#include "setup/config.h"

#include <string>

#include "common/buffer.h"
#include "common/ini.h"
#include "setup/cmdline.h"
#include "setup/languages.h"
#include "setup/package.h"
#include "setup/pathutil.h"
#include "setup/setupbox.h"

namespace {

XString Text(const XIniFile& ini, const wchar_t* key, const wchar_t* defaultValue = L"") {
    return XString(ini.GetStringOrDefault(L"config", key, defaultValue));
}

// The display name of a language: [INSTALLER] LANG_NAME of its own file, else unchanged.
void NameFromFile(SetupPackage& package, const XString& langFolder, XString& displayName,
                  const XString& fileName) {
    XBuffer buffer;
    // An unreadable file leaves the name as it was; a file without LANG_NAME also leaves it, since
    // the current name is passed as the default.
    if (!package.ReadWholeFile(JoinPath(langFolder, fileName, L"\\"), buffer)) return;
    XIniFile ini;
    ini.Parse(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size));
    displayName = XString(ini.GetStringOrDefault(L"INSTALLER", L"LANG_NAME", displayName));
}

}  // namespace

bool ReadConfig(SetupPackage& package, const XString& configName,
                const SetupCommandLine& commandLine, LANGID uiLanguage, VemtoConfig& config,
                SetupLanguageList& languages) {
    XBuffer buffer;
    if (!package.ReadWholeFile(configName, buffer)) return false;
    XIniFile ini;
    ini.Parse(reinterpret_cast<const char*>(buffer.data), size_t(buffer.size));

    // Resets every field first, so a key missing from the file keeps its default rather than a
    // value from an earlier read.
    config = VemtoConfig();
    config.nameEng = Text(ini, L"name_eng");
    config.nameLocal = Text(ini, L"name_local");
    if (config.nameLocal.IsEmpty()) config.nameLocal = config.nameEng;
    config.title = Text(ini, L"title");
    config.skinFileName = Text(ini, L"skin_file_name");
    config.configScript = Text(ini, L"config_script");
    config.appVersion = Text(ini, L"app_version");
    config.betaVersion = ini.GetInt(L"config", L"beta_version");
    config.langFolder = Text(ini, L"lang_folder");
    config.defaultLang = Text(ini, L"default_lang");
    config.instPath = Text(ini, L"inst_path");
    config.launchInTemp = ini.GetInt(L"config", L"launch_in_temp");
    config.targetMachine = Text(ini, L"target_machine");
    config.uninstDispName = Text(ini, L"uninst_disp_name", config.nameEng);
    config.enableDarkMode = ini.GetInt(L"config", L"enable_darkmode");

    if (package.packageMode && package.zipOpen) {
        languages.ScanZip(package.zip, config.langFolder, uiLanguage);
    } else {
        const XString folder = JoinPath(package.baseFolder, config.langFolder, L"\\");
        // The .ini files are scanned only when the .lang scan reports failure.
        if (!languages.ScanFolder(folder, L".lang", uiLanguage))
            languages.ScanFolder(folder, L".ini", uiLanguage);
    }
    if (languages.entries.empty()) {
        SetupMessageBox(nullptr, SETUP_TEXT_NO_LANGUAGE, SETUP_BOX_CAPTION, MB_ICONWARNING);
        return false;
    }
    for (SetupLanguageEntry& entry : languages.entries)
        NameFromFile(package, config.langFolder, entry.displayName, entry.fileName);
    if (!config.defaultLang.IsEmpty()) languages.SetLanguage(config.defaultLang);
    // The /D: folder replaces inst_path before expansion, so a folder given on the command line in
    // %NAME% form is expanded too.
    if (!commandLine.installFolder.IsEmpty()) config.instPath = commandLine.installFolder;
    // Only a path whose first character is '%' is expanded; for example %ProgramFiles%\App
    // qualifies, C:\%X% does not.
    if (!config.instPath.IsEmpty() && config.instPath.GetAt(0) == L'%')
        ExpandPercentVariables(config.instPath);
    return true;
}
