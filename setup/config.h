// VemtoConfig: the package's configuration, section [config] of the configuration file, and
// the reading that builds the language list from it.
#pragma once
#include <windows.h>

#include <cstdint>

#include "common/xstring.h"

class SetupCommandLine;
class SetupLanguageList;
class SetupPackage;

constexpr wchar_t SETUP_TEXT_NO_LANGUAGE[] = L"Critial Error - no language file found.";

struct VemtoConfig {
    XString nameEng;          // product name
    XString nameLocal;        // ${APPNAME}; name_eng when empty
    XString title;            // window title and caption of the script's boxes
    XString skinFileName;
    XString configScript;
    XString appVersion;       // ${APPVERSION}
    int32_t betaVersion = 0;
    XString langFolder;
    XString defaultLang;
    XString instPath;         // "/D:" replaces it; %NAME% expanded
    int32_t launchInTemp = 0;
    XString targetMachine;
    XString uninstDispName;   // name_eng when absent
    int32_t enableDarkMode = 0;
};

// Reads configName through package.ReadWholeFile into config, builds languages from the
// package's ZIP (or, in folder mode, the folder's ".lang" files, else its ".ini" files),
// chosen by uiLanguage, gives each entry its file's [INSTALLER] LANG_NAME, selects
// default_lang, applies "/D:" and expands inst_path. False without a message when the file
// cannot be read; false after the no-language box (no owner) when no language file is found.
bool ReadConfig(SetupPackage& package, const XString& configName,
                const SetupCommandLine& commandLine, LANGID uiLanguage, VemtoConfig& config,
                SetupLanguageList& languages);
