// Loading the chosen language into the process's text manager, and ReadData, which reads the
// configuration and loads its language at start.
#pragma once
#include <windows.h>

#include "common/xstring.h"

class SetupCommandLine;
class SetupLanguageList;
class SetupPackage;
struct VemtoConfig;

constexpr wchar_t SETUP_TEXT_READ_DATA_ERROR[] = L"Error at ReadData";
// The text manager's font for the setup texts.
constexpr wchar_t SETUP_LANG_FONT[] = L"MS Shell Dlg 2";
constexpr int SETUP_LANG_FONT_SIZE = 8;

// Reads langFolder\file and, when fallback is not empty, langFolder\fallback from the package
// and loads them into the text manager (the first as the language, the second as the fallback)
// with the setup options (no right-to-left, "[br]" replaced, no ${APPNAME} or ${APPVERSION}
// yet). False, with the manager unchanged, when a read fails; else the load's result.
bool LoadLanguageFiles(SetupPackage& package, const XString& langFolder, const XString& file,
                       const XString& fallback);
// ReadConfig, then LoadLanguageFiles with the chosen language and the English file. False on
// either failure (the caller shows SETUP_TEXT_READ_DATA_ERROR).
bool ReadData(SetupPackage& package, const XString& configName,
              const SetupCommandLine& commandLine, LANGID uiLanguage, VemtoConfig& config,
              SetupLanguageList& languages);
