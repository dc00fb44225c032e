/*
 * Reads a language file and an optional fallback file from the setup package and hands both to the
 * process's text manager. ReadData first runs the configuration read, which chooses the language
 * file.
 */
#include "setup/langload.h"

#include "common/buffer.h"
#include "common/lang.h"
#include "setup/config.h"
#include "setup/languages.h"
#include "setup/package.h"
#include "setup/pathutil.h"

bool LoadLanguageFiles(SetupPackage& package, const XString& langFolder, const XString& file,
                       const XString& fallback) {
    XBuffer language, english;
    // Both files are read before the manager is touched, so a failed read leaves its options and
    // texts as they were.
    if (!package.ReadWholeFile(JoinPath(langFolder, file, L"\\"), language)) return false;
    if (!fallback.IsEmpty() && !package.ReadWholeFile(JoinPath(langFolder, fallback, L"\\"), english))
        return false;

    XLangOptions options;
    options.rightToLeft = 0;
    options.replaceBr = 1;
    options.fontName = SETUP_LANG_FONT;
    options.fontSize = SETUP_LANG_FONT_SIZE;
    XLangManager& manager = XLangManager::Instance();
    // The options are set on the shared manager before Load and stay set for later loads.
    manager.SetOptions(options);
    return manager.Load(reinterpret_cast<const char*>(language.data), size_t(language.size),
                        reinterpret_cast<const char*>(english.data), size_t(english.size)) != 0;
}

bool ReadData(SetupPackage& package, const XString& configName,
              const SetupCommandLine& commandLine, LANGID uiLanguage, VemtoConfig& config,
              SetupLanguageList& languages) {
    if (!ReadConfig(package, configName, commandLine, uiLanguage, config, languages)) return false;
    return LoadLanguageFiles(package, config.langFolder, languages.GetCurrentFile(),
                             languages.englishFile);
}
