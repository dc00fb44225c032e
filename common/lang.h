// XLangManager: the process-wide text manager. It holds the selected language file and the
// built-in English text (both INI texts) and answers texts by key and section: first from the
// language file, then from the built-in text, with the escapes "\n" and "\r" turned into line
// breaks and the optional placeholders filled; results are cached.
//
// The launcher's sections are GENERAL, TEXT and SKIN (lookups also know MENU and CMD); the
// uninstaller's reduced build reads its texts from INSTALLER. Used from the UI thread only.
#pragma once
#include <windows.h>

#include "common/ini.h"
#include "common/xstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Error code of a load that ran out of memory.
constexpr uint32_t XLANG_ERR_MEMORY = 0xBADA0003;
// The answer of every lookup while no text is loaded.
constexpr const wchar_t* XLANG_NOT_LOADED_TEXT = L"Unable to load the language file.";
// Resource (RCDATA) of the built-in English text in the launcher.
constexpr int XLANG_BUILTIN_RESOURCE = 129;

struct XLangOptions {
    int32_t rightToLeft = 0;     // from the language file
    int32_t replaceBr = 0;       // "[br]" becomes a line feed
    XString appName;             // replaces "${APPNAME}" when not empty
    XString appVersion;          // replaces "${APPVERSION}" when not empty
    int32_t reserved1 = 0;
    XString fontName = L"MS Shell Dlg 2";
    int32_t fontSize = 8;
    int32_t reserved2 = 0;
};

struct XLangFont {
    HFONT font = nullptr;
};

class XLangManager {
public:
    struct ErrorRecord {
        uint32_t errorCode = 0;
        uint32_t errorDetail = 0;
    };

    // The process-wide manager, created on first use.
    static XLangManager& Instance();

    XLangManager() = default;   // separate objects are for tests; the programs use Instance()
    ~XLangManager();
    XLangManager(const XLangManager&) = delete;
    XLangManager& operator=(const XLangManager&) = delete;

    // Loads the language text and the built-in text (UTF-8 INI, either may be empty). 1 on
    // success; 0 when both are empty (no error code) or memory ran out (lastError set).
    int Load(const char* languageText, size_t languageSize, const char* builtinText, size_t builtinSize);
    // Copies options in; the face "ICONTITLELOGFONT" becomes the icon-title font's face, and
    // then a size of 0 that font's point size. The cached texts are dropped, since the
    // ${APPNAME} and ${APPVERSION} values may have changed.
    void SetOptions(const XLangOptions& newOptions);
    // The text of key in section; a key "SECTION|KEY" names its own section. The pointer is
    // owned by the manager and valid until the cache is cleared. Null only for a key missing
    // everywhere in the sections MENU and CMD. Null arguments count as empty.
    const wchar_t* GetText(const wchar_t* key, const wchar_t* section);
    // [GENERAL] SKIN_FONT_NAME of the language file alone; false when it has none.
    bool GetSkinFontName(XString& name) const;
    // Frees the cached texts, clears both documents and marks the manager not loaded. The
    // options and fonts stay.
    void ClearCache();
    // ClearCache, then deletes every font.
    void FreeFonts();

    XStringMap<wchar_t*> textCache;   // cache key -> heap text (freed with `free`)
    XIniFile langFile;
    XIniFile fallbackFile;
    int32_t loaded = 0;
    XLangOptions options;
    XStringMap<XLangFont> fonts;
    ErrorRecord lastError;

private:
    std::wstring Lookup(const wchar_t* section, const wchar_t* key) const;
};

// GetText(key, "TEXT") with every "${str1}" replaced by argument (the reduced build reads the
// section "INSTALLER").
XString GetTextWithArg(const wchar_t* key, const wchar_t* argument);

// One row of the language identifier table.
struct LanguageTableRow {
    uint32_t languageId;          // LANGID in the low 16 bits; 0xFFFFFFFF ends the table
    const char* name;             // also the file name of the language
    const char* sublanguage;
};
// The table, searched from its first row; ended by {0xFFFFFFFF, nullptr, nullptr}.
extern const LanguageTableRow LanguageTable[];
// The first row whose identifier equals languageId; null when none matches.
const LanguageTableRow* FindLanguageRow(LANGID languageId);
// The name of the first row whose identifier equals languageId; empty when none matches.
XString LanguageNameForId(LANGID languageId);

#if !TOVIK_REDUCED

// Set by LoadLanguage: whether the language file read is the Korean one.
extern bool LanguageIsKorean;

// The longest language name that the saved choice holds; a longer one reads back as empty, so
// nothing longer may be offered for saving.
constexpr size_t XLANG_SETTING_MAX_CHARS = 63;

// The saved language choice: the REG_SZ value "Language" under HKCU "Software\Tovikdock"; the
// empty string when it is missing, not a string or longer than XLANG_SETTING_MAX_CHARS.
XString ReadLanguageSetting();
// The same for any key and value (for tests).
XString ReadLanguageSettingAt(HKEY root, const wchar_t* subKey, const wchar_t* valueName);

// Loads the texts at start-up or after a change of language: the built-in text is the module's
// RCDATA resource 129; the language is the saved choice, else the user's UI language through
// LanguageTable; its file is "langs\<name>.lang" beside the program. False when the module has
// no built-in text or the load fails.
bool LoadLanguage(HINSTANCE module);
// LoadLanguage with its inputs given: the saved choice (may be empty), the UI language and the
// program folder (with a trailing '\').
bool LoadLanguageFrom(HINSTANCE module, const XString& savedLanguage, LANGID uiLanguage,
                      const XString& programFolder);
// The language file for name in programFolder, or the empty string when name cannot name a
// file inside its "langs" folder (a path separator, ':', "..", or a path that resolves
// elsewhere).
XString LanguageFilePath(const XString& programFolder, const XString& name);
#endif
