/*
 * Implements the text manager that the header declares, plus the language-name table and, in the
 * full build, the start-up choice of language file. Load parses both INI texts into langFile and
 * fallbackFile and sets loaded. GetText splits "SECTION|KEY", looks in the language file and then
 * the built-in file, expands escapes and placeholders, and caches a malloc'd copy in textCache.
 * ClearCache and SetOptions free that cache, so pointers handed out earlier are freed with it.
 * LoadLanguageFrom copies the built-in resource, picks a name from the saved choice or from
 * LanguageTable, limits the file path to the "langs" folder, strips byte-order marks and hands
 * both texts to Load.
 */
#include "common/lang.h"

#include "common/buffer.h"
#include "common/dpi.h"
#include "common/path.h"
#include "common/strconv.h"
#include "common/stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

#if TOVIK_REDUCED
// Section that GetTextWithArg reads; the plain build uses TEXT below.
constexpr const wchar_t* kArgumentSection = L"INSTALLER";
#else
constexpr const wchar_t* kArgumentSection = L"TEXT";
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------
// XLangManager

XLangManager& XLangManager::Instance() {
    // A function-local static is built on the first call and destroyed at exit, and its destructor
    // runs FreeFonts.
    static XLangManager instance;
    return instance;
}

XLangManager::~XLangManager() {
    FreeFonts();
}

void XLangManager::ClearCache() {
    // Each cached text came from malloc in GetText, so free is the matching release; the map only
    // holds raw pointers and would leak them if it were simply cleared.
    for (auto& cached : textCache) free(cached.second);
    textCache.clear();
    // Clearing is required because Parse adds to the sections already held, so a reload would
    // otherwise merge the old language's entries with the new ones.
    langFile.Clear();
    fallbackFile.Clear();
    // Until the next successful Load, GetText answers XLANG_NOT_LOADED_TEXT without touching the
    // documents or the cache.
    loaded = 0;
}

void XLangManager::FreeFonts() {
    ClearCache();
    for (auto& font : fonts) {
        // Null handles are skipped; every other font is released before the map is emptied.
        if (font.second.font) DeleteObject(font.second.font);
    }
    fonts.clear();
}

int XLangManager::Load(const char* languageText, size_t languageSize, const char* builtinText,
                       size_t builtinSize) {
    try {
        // The previous texts are dropped first, so even a call that returns 0 for empty inputs
        // leaves nothing loaded; that path sets no lastError.
        ClearCache();
        const bool haveLanguage = languageText && languageSize > 0;
        const bool haveBuiltin = builtinText && builtinSize > 0;
        if (!haveLanguage && !haveBuiltin) return 0;
        if (haveLanguage) langFile.Parse(languageText, languageSize);
        if (haveBuiltin) fallbackFile.Parse(builtinText, builtinSize);
        // Read from the language file only, so with no language text this is 0; a later SetOptions
        // overwrites it with the caller's value.
        options.rightToLeft = langFile.GetInt(L"GENERAL", L"IS_RIGHT_TO_LEFT_TEXT");
        loaded = 1;
        return 1;
    } catch (const std::bad_alloc&) {
    } catch (const XException& e) {
        // Only out-of-memory failures become XLANG_ERR_MEMORY; any other XException leaves Load
        // unchanged.
        if (e.hr != E_OUTOFMEMORY) throw;
    }
    // The documents may hold a partial parse here, but loaded = 0 keeps GetText from reading them.
    loaded = 0;
    lastError = {XLANG_ERR_MEMORY, 0};
    return 0;
}

void XLangManager::SetOptions(const XLangOptions& newOptions) {
    // Works on a copy so the caller's options stay as given.
    XLangOptions copy = newOptions;
    if (copy.fontName == L"ICONTITLELOGFONT") {
        XString face;
        int height = 0;
        // The icon-title font is asked for at the base DPI. On failure the face stays the literal
        // "ICONTITLELOGFONT". On success with fontSize 0, a height of -12 gives MulDiv(12, 72, 96)
        // = 9 points, and -11 gives 792/96 rounded to 8.
        if (GetIconTitleFontForDpi(face, height, XDPI_BASE)) {
            copy.fontName = face;
            // The icon-title font's height is in pixels at 96 DPI: points = -height * 72 / 96.
            if (copy.fontSize == 0) copy.fontSize = MulDiv(height < 0 ? -height : height, 72, XDPI_BASE);
        }
    }
    // Replaces every field, including rightToLeft, which Load had taken from the language file.
    options = copy;
    // Only the cache goes; the documents and loaded stay, so the next GetText rebuilds each text
    // with the new placeholders.
    for (auto& entry : textCache) free(entry.second);
    textCache.clear();
}

// The value in the language file, or the built-in one when that is missing or empty.
std::wstring XLangManager::Lookup(const wchar_t* section, const wchar_t* key) const {
    std::wstring value;
    // An entry that is present but empty in the language file counts as missing, so the built-in
    // value is used. If neither file has the key, GetString leaves value as its default empty
    // string.
    if (!langFile.GetString(section, key, value) || value.empty())
        fallbackFile.GetString(section, key, value);
    return value;
}

const wchar_t* XLangManager::GetText(const wchar_t* keyArgument, const wchar_t* sectionArgument) {
    // This constant is not cached and is returned even for null arguments.
    if (!loaded) return XLANG_NOT_LOADED_TEXT;

    std::wstring key = keyArgument ? keyArgument : L"";
    std::wstring section = sectionArgument ? sectionArgument : L"";
    // The search starts at index 1, so a leading '|' is part of the key. "MENU|OPEN" gives section
    // MENU and key OPEN, overriding sectionArgument; "A|B|C" gives section A and key "B|C".
    const size_t bar = key.find(L'|', 1);
    if (bar != std::wstring::npos) {
        section = key.substr(0, bar);
        key = key.substr(bar + 1);
    }

    // Built after the split, so ("MENU|OPEN", any) and ("OPEN", "MENU") share the entry
    // "OPEN|MENU". A '$' prefix stays in this key even when it is stripped below.
    const XString cacheKey(key + L"|" + section);
    const auto cached = textCache.find(cacheKey);
    if (cached != textCache.end()) return cached->second;

    std::wstring value = Lookup(section.c_str(), key.c_str());
    std::wstring builtin;
    // Only the built-in file decides whether the fallback rules apply. When it lacks the key in
    // the given section, a section such as "$TEXT" is retried as "TEXT" in both files. When the
    // key is present there, the '$' section is used as written.
    if (!fallbackFile.GetString(section.c_str(), key.c_str(), builtin)) {
        if (!section.empty() && section[0] == L'$') {
            section.erase(0, 1);
            value = Lookup(section.c_str(), key.c_str());
        }
        // The null answer is not cached, so each such call repeats the lookups; in any other
        // section a missing key yields an empty string, which is cached.
        if (value.empty() && (section == L"MENU" || section == L"CMD")) return nullptr;
    }

    // These replace the two-character sequences backslash-n and backslash-r. They run before the
    // placeholders, so an escape inside appName or appVersion stays literal.
    ReplaceAll(value, L"\\n", L"\n");
    ReplaceAll(value, L"\\r", L"\r");
    if (options.replaceBr) ReplaceAll(value, L"[br]", L"\n");
    if (!options.appName.IsEmpty()) ReplaceAll(value, L"${APPNAME}", options.appName.ToStd());
    if (!options.appVersion.IsEmpty()) ReplaceAll(value, L"${APPVERSION}", options.appVersion.ToStd());

    // Allocated with malloc because ClearCache and SetOptions release cached texts with free; the
    // size includes the terminator.
    auto* copy = static_cast<wchar_t*>(malloc((value.size() + 1) * sizeof(wchar_t)));
    if (!copy) XThrow(E_OUTOFMEMORY);
    memcpy(copy, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
    // If inserting into the map throws, the copy is freed before the exception propagates, so it
    // cannot leak.
    try {
        textCache.emplace(cacheKey, copy);
    } catch (...) {
        free(copy);
        throw;
    }
    // The manager owns this pointer; it stays valid until ClearCache, SetOptions, FreeFonts or the
    // next Load frees the cache.
    return copy;
}

bool XLangManager::GetSkinFontName(XString& name) const {
    std::wstring value;
    // Reads the language file only, with no built-in fallback; an empty value still returns true.
    // When the key is absent, value keeps its empty default.
    const bool found = langFile.GetString(L"GENERAL", L"SKIN_FONT_NAME", value);
    name = XString(value);
    return found;
}

XString GetTextWithArg(const wchar_t* key, const wchar_t* argument) {
    const wchar_t* text = XLangManager::Instance().GetText(key, kArgumentSection);
    // A key such as "MENU|X" can still lead to a null answer, which is treated as empty.
    std::wstring result = text ? text : L"";
    // Every occurrence is replaced; a null argument simply removes the placeholder.
    ReplaceAll(result, L"${str1}", argument ? argument : L"");
    return XString(result);
}

// ---------------------------------------------------------------------------------------------
// The language identifier table (both programs)

const LanguageTableRow LanguageTable[] = {
    {0x007F, "Invariant", "INVARIANT"},
    {0x0436, "Afrikaans", "AFRIKAANS_SOUTH_AFRICA"},
    {0x041C, "Albanian", "ALBANIAN_ALBANIA"},
    {0x0401, "Arabic", "ARABIC_SAUDI_ARABIA"},
    {0x0801, "Arabic", "ARABIC_IRAQ"},
    {0x0C01, "Arabic", "ARABIC_EGYPT"},
    {0x1001, "Arabic", "ARABIC_LIBYA"},
    {0x1401, "Arabic", "ARABIC_ALGERIA"},
    {0x1801, "Arabic", "ARABIC_MOROCCO"},
    {0x1C01, "Arabic", "ARABIC_TUNISIA"},
    {0x2001, "Arabic", "ARABIC_OMAN"},
    {0x2401, "Arabic", "ARABIC_YEMEN"},
    {0x2801, "Arabic", "ARABIC_SYRIA"},
    {0x2C01, "Arabic", "ARABIC_JORDAN"},
    {0x3001, "Arabic", "ARABIC_LEBANON"},
    {0x3401, "Arabic", "ARABIC_KUWAIT"},
    {0x3801, "Arabic", "ARABIC_UAE"},
    {0x3C01, "Arabic", "ARABIC_BAHRAIN"},
    {0x4001, "Arabic", "ARABIC_QATAR"},
    {0x042B, "Armenian", "ARMENIAN_ARMENIA"},
    {0x044D, "Assamese", "ASSAMESE_INDIA"},
    {0x042C, "Azeri", "AZERI_LATIN"},
    {0x082C, "Azeri", "AZERI_CYRILLIC"},
    {0x042D, "Basque", "BASQUE_BASQUE"},
    {0x0423, "Belarusian", "BELARUSIAN_BELARUS"},
    {0x0445, "Bengali", "BENGALI_INDIA"},
    {0x0845, "Bengali", "BENGALI_BANGLADESH"},
    {0x0402, "Bulgarian", "BULGARIAN_BULGARIA"},
    {0x0403, "Catalan", "CATALAN_CATALAN"},
    {0x045C, "Cherokee", "CHEROKEE_CHEROKEE"},
    {0x0404, "TradChinese", "CHINESE_TRADITIONAL"},
    {0x0804, "SimpChinese", "CHINESE_SIMPLIFIED"},
    {0x0C04, "TradChinese", "CHINESE_HONGKONG"},
    {0x1004, "SimpChinese", "CHINESE_SINGAPORE"},
    {0x1404, "TradChinese", "CHINESE_MACAU"},
    {0x0483, "Corsican", "CORSICAN_FRANCE"},
    {0x041A, "Croatian", "CROATIAN_CROATIA"},
    {0x101A, "Croatian", "CROATIAN_BOSNIA_HERZEGOVINA_LATIN"},
    {0x0405, "Czech", "CZECH_CZECH_REPUBLIC"},
    {0x0406, "Danish", "DANISH_DENMARK"},
    {0x0465, "Divehi", "DIVEHI_MALDIVES"},
    {0x0413, "Dutch", "DUTCH"},
    {0x0813, "Dutch", "DUTCH_BELGIAN"},
    {0x0409, "English", "ENGLISH_US"},
    {0x0809, "English", "ENGLISH_UK"},
    {0x0C09, "English", "ENGLISH_AUS"},
    {0x1009, "English", "ENGLISH_CAN"},
    {0x1409, "English", "ENGLISH_NZ"},
    {0x1809, "English", "ENGLISH_EIRE"},
    {0x1C09, "English", "ENGLISH_SOUTH_AFRICA"},
    {0x2009, "English", "ENGLISH_JAMAICA"},
    {0x2409, "English", "ENGLISH_CARIBBEAN"},
    {0x2809, "English", "ENGLISH_BELIZE"},
    {0x2C09, "English", "ENGLISH_TRINIDAD"},
    {0x3009, "English", "ENGLISH_ZIMBABWE"},
    {0x3409, "English", "ENGLISH_PHILIPPINES"},
    {0x4009, "English", "ENGLISH_INDIA"},
    {0x4409, "English", "ENGLISH_MALAYSIA"},
    {0x4809, "English", "ENGLISH_SINGAPORE"},
    {0x0425, "Estonian", "ESTONIAN_ESTONIA"},
    {0x0438, "Faeroese", "FAEROESE_FAROE_ISLANDS"},
    {0x0429, "Farsi", "FARSI_IRAN"},
    {0x0464, "Filipino", "FILIPINO_PHILIPPINES"},
    {0x040B, "Finnish", "FINNISH_FINLAND"},
    {0x040C, "French", "FRENCH"},
    {0x080C, "French", "FRENCH_BELGIAN"},
    {0x0C0C, "French", "FRENCH_CANADIAN"},
    {0x100C, "French", "FRENCH_SWISS"},
    {0x140C, "French", "FRENCH_LUXEMBOURG"},
    {0x180C, "French", "FRENCH_MONACO"},
    {0x0456, "Galician", "GALICIAN_GALICIAN"},
    {0x0437, "Georgian", "GEORGIAN_GEORGIA"},
    {0x0407, "German", "GERMAN"},
    {0x0807, "German", "GERMAN_SWISS"},
    {0x0C07, "German", "GERMAN_AUSTRIAN"},
    {0x1007, "German", "GERMAN_LUXEMBOURG"},
    {0x1407, "German", "GERMAN_LIECHTENSTEIN"},
    {0x0408, "Greek", "GREEK_GREECE"},
    {0x0447, "Gujarati", "GUJARATI_INDIA"},
    {0x0475, "Hawaiian", "HAWAIIAN_US"},
    {0x040D, "Hebrew", "HEBREW_ISRAEL"},
    {0x0439, "Hindi", "HINDI_INDIA"},
    {0x040E, "Hungarian", "HUNGARIAN_HUNGARY"},
    {0x040F, "Icelandic", "ICELANDIC_ICELAND"},
    {0x0421, "Indonesian", "INDONESIAN_INDONESIA"},
    {0x0410, "Italian", "ITALIAN"},
    {0x0810, "Italian", "ITALIAN_SWISS"},
    {0x0411, "Japanese", "JAPANESE_JAPAN"},
    {0x0860, "Kashmiri", "KASHMIRI_INDIA"},
    {0x043F, "Kazak", "KAZAK_KAZAKHSTAN"},
    {0x0453, "Khmer", "KHMER_CAMBODIA"},
    {0x0412, "Korean", "KOREAN"},
    {0x0440, "Kyrgyz", "KYRGYZ_KYRGYZSTAN"},
    {0x0454, "Lao", "LAO_LAO"},
    {0x0426, "Latvian", "LATVIAN_LATVIA"},
    {0x0427, "Lithuanian", "LITHUANIAN"},
    {0x042F, "Macedonian", "MACEDONIAN_MACEDONIA"},
    {0x043E, "Malay", "MALAY_MALAYSIA"},
    {0x083E, "Malay", "MALAY_BRUNEI_DARUSSALAM"},
    {0x044C, "Malayalam", "MALAYALAM_INDIA"},
    {0x043A, "Maltese", "MALTESE_MALTA"},
    {0x044E, "Marathi", "MARATHI_INDIA"},
    {0x0450, "Mongolian", "MONGOLIAN_CYRILLIC_MONGOLIA"},
    {0x0850, "Mongolian", "MONGOLIAN_PRC"},
    {0x0461, "Nepali", "NEPALI_NEPAL"},
    {0x0861, "Nepali", "NEPALI_INDIA"},
    {0x0414, "Norwegian", "NORWEGIAN_BOKMAL"},
    {0x0814, "Norwegian", "NORWEGIAN_NYNORSK"},
    {0x0448, "Oriya", "ORIYA_INDIA"},
    {0x0415, "Polish", "POLISH_POLAND"},
    {0x0416, "PortugueseBR", "PORTUGUESE_BRAZILIAN"},
    {0x0816, "Portuguese", "PORTUGUESE"},
    {0x0418, "Romanian", "ROMANIAN_ROMANIA"},
    {0x0419, "Russian", "RUSSIAN_RUSSIA"},
    {0x044F, "Sanskrit", "SANSKRIT_INDIA"},
    {0x0491, "Scottish_gaelic", "SCOTTISH_GAELIC"},
    {0x041A, "Serbian", "SERBIAN_CROATIA"},
    {0x081A, "Serbian", "SERBIAN_LATIN"},
    {0x0C1A, "Serbian", "SERBIAN_CYRILLIC"},
    {0x181A, "Serbian", "SERBIAN_BOSNIA_HERZEGOVINA_LATIN"},
    {0x1C1A, "Serbian", "SERBIAN_BOSNIA_HERZEGOVINA_CYRILLIC"},
    {0x041B, "Slovak", "SLOVAK_SLOVAKIA"},
    {0x0424, "Slovenian", "SLOVENIAN_SLOVENIA"},
    {0x040A, "Spanish", "SPANISH"},
    {0x080A, "Spanish", "SPANISH_MEXICAN"},
    {0x0C0A, "Spanish", "SPANISH_MODERN"},
    {0x100A, "Spanish", "SPANISH_GUATEMALA"},
    {0x140A, "Spanish", "SPANISH_COSTA_RICA"},
    {0x180A, "Spanish", "SPANISH_PANAMA"},
    {0x1C0A, "Spanish", "SPANISH_DOMINICAN_REPUBLIC"},
    {0x200A, "Spanish", "SPANISH_VENEZUELA"},
    {0x240A, "Spanish", "SPANISH_COLOMBIA"},
    {0x280A, "Spanish", "SPANISH_PERU"},
    {0x2C0A, "Spanish", "SPANISH_ARGENTINA"},
    {0x300A, "Spanish", "SPANISH_ECUADOR"},
    {0x340A, "Spanish", "SPANISH_CHILE"},
    {0x380A, "Spanish", "SPANISH_URUGUAY"},
    {0x3C0A, "Spanish", "SPANISH_PARAGUAY"},
    {0x400A, "Spanish", "SPANISH_BOLIVIA"},
    {0x440A, "Spanish", "SPANISH_EL_SALVADOR"},
    {0x480A, "Spanish", "SPANISH_HONDURAS"},
    {0x4C0A, "Spanish", "SPANISH_NICARAGUA"},
    {0x500A, "Spanish", "SPANISH_PUERTO_RICO"},
    {0x540A, "Spanish", "SPANISH_US"},
    {0x0441, "Swahili", "SWAHILI_KENYA"},
    {0x041D, "Swedish", "SWEDISH"},
    {0x081D, "Swedish", "SWEDISH_FINLAND"},
    {0x045A, "Syriac", "SYRIAC_SYRIA"},
    {0x041E, "Thai", "THAI_THAILAND"},
    {0x0451, "Tibetan", "TIBETAN_PRC"},
    {0x041F, "Turkish", "TURKISH_TURKEY"},
    {0x0422, "Ukrainian", "UKRAINIAN_UKRAINE"},
    {0x0443, "Uzbek", "UZBEK_LATIN"},
    {0x0843, "Uzbek", "UZBEK_CYRILLIC"},
    {0x042A, "Vietnamese", "VIETNAMESE_VIETNAM"},
    {0x0452, "Welsh", "WELSH_UNITED_KINGDOM"},
    {0x0480, "Uyghur", "UIGHUR_PRC"},
    {0x270F, "Kurdish", "KURDISH"},
    {0x1115, "Sinhala", "SINHALA"},
    {0x3409, "Tagalog", "TAGALOG"},
    {0x141A, "Bosnian", "BOSNIAN_BOSNIA_HERZEGOVINA_LATIN"},
    {0xFFFFFFFF, nullptr, nullptr},
};

const LanguageTableRow* FindLanguageRow(LANGID languageId) {
    // The scan stops at the sentinel row, which a 16-bit LANGID widened to 32 bits can never
    // equal. The first match wins: 0x041A gives Croatian rather than Serbian, and 0x3409 gives
    // English rather than Tagalog.
    for (const LanguageTableRow* row = LanguageTable; row->languageId != 0xFFFFFFFF; ++row)
        if (row->languageId == languageId) return row;
    return nullptr;
}

XString LanguageNameForId(LANGID languageId) {
    const LanguageTableRow* row = FindLanguageRow(languageId);
    XString name;
    if (row)
        for (const char* c = row->name; *c; ++c) name += wchar_t(*c);
    return name;
}

#if !TOVIK_REDUCED
// ---------------------------------------------------------------------------------------------
// Choosing the language (the launcher)

bool LanguageIsKorean = false;

namespace {
// Room for the longest name and the terminator.
constexpr DWORD kLanguageSettingBytes = DWORD((XLANG_SETTING_MAX_CHARS + 1) * sizeof(wchar_t));

// Removes a UTF-8 byte-order mark from a text longer than 2 bytes.
void SkipByteOrderMark(const char*& text, size_t& size) {
    if (text && size > 2 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
}
}  // namespace

XString ReadLanguageSettingAt(HKEY root, const wchar_t* subKey, const wchar_t* valueName) {
    // 64 wide characters, zero-filled.
    wchar_t value[kLanguageSettingBytes / sizeof(wchar_t)] = {};
    DWORD bytes = kLanguageSettingBytes;
    // RRF_RT_REG_SZ rejects other value types. A value too long for the buffer makes the call
    // fail, so it reads back as empty instead of being cut short.
    if (RegGetValueW(root, subKey, valueName, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return XString();
    // The last slot always holds a terminator, whatever the call wrote.
    value[kLanguageSettingBytes / sizeof(wchar_t) - 1] = 0;
    return XString(value);
}

XString ReadLanguageSetting() {
    return ReadLanguageSettingAt(HKEY_CURRENT_USER, L"Software\\Tovikdock", L"Language");
}

XString LanguageFilePath(const XString& programFolder, const XString& name) {
    // An empty name yields no path, so LoadLanguageFrom skips the file and uses the built-in text
    // alone.
    if (name.IsEmpty()) return XString();
    // The name comes from the registry and goes into a path: it must stay one file name.
    if (name.Find(L'\\') >= 0 || name.Find(L'/') >= 0 || name.Find(L':') >= 0 || name.Find(L"..") >= 0)
        return XString();
    // Both paths are resolved so that the prefix check below compares final forms. For example,
    // "C:\P\" and "German" give the folder "C:\P\langs\" and the path "C:\P\langs\German.lang".
    const XString folder = GetFullPath(programFolder + L"langs\\");
    const XString path = GetFullPath(programFolder + L"langs\\" + name + L".lang");
    if (folder.IsEmpty() || path.IsEmpty()) return XString();
    const int prefix = folder.GetLength();
    // The resolved path must be strictly longer than the folder and start with it (wcsncmp
    // compares case-sensitively); a failed resolution gives an empty string and is rejected above.
    if (path.GetLength() <= prefix || wcsncmp(path, folder, size_t(prefix)) != 0) return XString();
    const XString rest = path.Mid(prefix);
    // What follows the folder, "German.lang" in the example, must contain no separator, so the
    // file sits directly in "langs".
    if (rest.Find(L'\\') >= 0 || rest.Find(L'/') >= 0) return XString();
    return path;
}

bool LoadLanguageFrom(HINSTANCE module, const XString& savedLanguage, LANGID uiLanguage,
                      const XString& programFolder) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(XLANG_BUILTIN_RESOURCE), RT_RCDATA);
    if (!resource) return false;
    HGLOBAL loadedResource = LoadResource(module, resource);
    // The resource is locked only when it loaded, and any failure here means no built-in text and
    // a false return.
    const void* resourceBytes = loadedResource ? LockResource(loadedResource) : nullptr;
    const DWORD resourceSize = SizeofResource(module, resource);
    if (!resourceBytes) return false;
    XBuffer builtin;
    // The bytes are copied into a buffer owned by this call before being handed to Load.
    if (!builtin.Assign(resourceBytes, resourceSize)) return false;

    // The saved choice wins. Otherwise the name comes from the table, and a UI language missing
    // from it gives an empty name, so only the built-in text is loaded.
    const XString name = savedLanguage.IsEmpty() ? LanguageNameForId(uiLanguage) : savedLanguage;
    XBuffer language;
    bool haveFile = false;
    const XString path = LanguageFilePath(programFolder, name);
    if (!path.IsEmpty()) {
        XFileReadStream stream;
        // A failed open or read leaves haveFile false, so the language text is passed to Load as
        // absent.
        haveFile = stream.Open(path) && XReadStream::ReadAll(stream, language, 2);
    }

    const char* builtinText = reinterpret_cast<const char*>(builtin.data);
    size_t builtinSize = size_t(builtin.size);
    // Both texts drop a UTF-8 byte-order mark so those three bytes do not become part of the first
    // line's header or key.
    SkipByteOrderMark(builtinText, builtinSize);
    // With no file, a null pointer and size 0 make Load treat the language text as absent.
    const char* languageText = haveFile ? reinterpret_cast<const char*>(language.data) : nullptr;
    size_t languageSize = haveFile ? size_t(language.size) : 0;
    SkipByteOrderMark(languageText, languageSize);

    // Load also returns 0 when the built-in text is empty after the mark and no file was read.
    if (!XLangManager::Instance().Load(languageText, languageSize, builtinText, builtinSize))
        return false;
    // Set only after a successful load and only for a file actually read; a failed load leaves the
    // previous value unchanged.
    LanguageIsKorean = haveFile && name.CompareNoCase(L"Korean") == 0;
    return true;
}

bool LoadLanguage(HINSTANCE module) {
    // Gathers the real inputs: the saved registry choice, the user's UI language and the program's
    // folder.
    return LoadLanguageFrom(module, ReadLanguageSetting(), GetUserDefaultUILanguage(), GetExeFolder());
}
#endif
