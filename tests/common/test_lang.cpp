/*
 * Tests XLangManager, the shared holder of interface text. Load parses a language text and a
 * built-in text. GetText looks a key up in the language text first and falls back to the built-in
 * one, caching found answers so repeated calls return the same pointer. Further tests cover
 * option-driven placeholder expansion, GetTextWithArg, font cleanup, LanguageTable lookups,
 * reading the saved choice from the registry and building a language file path under "langs". They
 * also cover LoadLanguageFrom, which picks a file by saved name or UI language and takes the
 * built-in text from a module. LangTest resets the shared manager before and after each test, so
 * no text, cache, font or option leaks between tests.
 */
#include "common/lang.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class LangTest : public ::testing::Test {
protected:
    // Reset runs on both sides because every test here shares one XLangManager instance.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        XLangManager& m = XLangManager::Instance();
        // FreeFonts also leaves the manager unloaded, as ClearCacheAndFreeFonts shows, so each
        // test starts before any Load.
        m.FreeFonts();
        m.options = XLangOptions();
        m.lastError = {};
    }
    static XLangManager& Manager() { return XLangManager::Instance(); }
    static void Load(const std::string& language, const std::string& builtin) {
        // The language text comes first and the built-in text second, each with an explicit byte
        // length; 1 means loaded.
        ASSERT_EQ(Manager().Load(language.data(), language.size(), builtin.data(), builtin.size()), 1);
    }
    // GetText as a string; "<null>" for a null answer.
    static std::wstring Text(const wchar_t* key, const wchar_t* section) {
        // Some missing keys answer null, so the helper maps that case to a visible marker.
        const wchar_t* t = Manager().GetText(key, section);
        return t ? std::wstring(t) : std::wstring(L"<null>");
    }

    // Uses CRLF line ends. Contains an empty value, placeholders, escape sequences, a key starting
    // with '|' and a tab inside a value.
    static constexpr const char* kBuiltin =
        "[GENERAL]\r\n"
        "LANG_NAME      = English\r\n"
        "[TEXT]\r\n"
        "TEXT_OK        = OK\r\n"
        "TEXT_CANCEL    = Cancel\r\n"
        "TEXT_EMPTY     =\r\n"
        "TEXT_OPEN_ITEM_ERROR = Could not open ${str1}\r\n"
        "TEXT_TWICE     = ${str1} and ${str1}\r\n"
        "TEXT_ESCAPES   = a\\nb\\rc[br]${APPNAME} ${APPVERSION} ${str1}\r\n"
        "|BAR           = bar key\r\n"
        "TEXT_REMOVE_ITEM = Remove\tDelete\r\n"
        "[SKIN]\r\n"
        "TITLEBAR_MENU  = Menu\r\n"
        "TITLEBAR_HIDE  = Close\r\n"
        "[MENU]\r\n"
        "MENU_EMPTY     =\r\n";
};

}  // namespace

TEST_F(LangTest, NothingLoaded) {
    // Before any Load, GetText returns the fixed not-loaded text.
    EXPECT_STREQ(Manager().GetText(L"TEXT_OK", L"TEXT"), XLANG_NOT_LOADED_TEXT);
    // A null language text with an empty built-in text is refused with 0 and records no error
    // code.
    EXPECT_EQ(Manager().Load(nullptr, 0, "", 0), 0);
    EXPECT_EQ(Manager().loaded, 0);
    EXPECT_EQ(Manager().lastError.errorCode, 0u);
    EXPECT_STREQ(Manager().GetText(L"MISSING", L"MENU"), XLANG_NOT_LOADED_TEXT);
    EXPECT_TRUE(Manager().textCache.empty());   // the fixed answer is not cached
}

TEST_F(LangTest, BuiltinTextAlone) {
    Load("", kBuiltin);
    EXPECT_EQ(Text(L"GENERAL|LANG_NAME", L"TEXT"), L"English");   // the key names its section
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");
    EXPECT_EQ(Text(L"text_ok", L"text"), L"OK");                   // INI names fold case
    EXPECT_EQ(Text(L"TEXT_REMOVE_ITEM", L"TEXT"), L"Remove\tDelete");
    // A null section is accepted when the key names its own section.
    EXPECT_EQ(Text(L"SKIN|TITLEBAR_MENU", nullptr), L"Menu");
    EXPECT_EQ(Text(L"|BAR", L"TEXT"), L"bar key");                 // a leading '|' is a character
    EXPECT_EQ(Manager().options.rightToLeft, 0);
}

TEST_F(LangTest, LanguageFileFirstThenBuiltin) {
    // The language text uses LF line ends while the built-in text uses CRLF; both parse alike.
    Load("[GENERAL]\nLANG_NAME=Deutsch\nIS_RIGHT_TO_LEFT_TEXT=1\nSKIN_FONT_NAME=Liberation Sans\n"
         "[TEXT]\nTEXT_OK=\nTEXT_CANCEL=Abbrechen\nTEXT_ONLY_HERE=nur hier\n"
         "[SKIN]\nTITLEBAR_MENU=Men\xC3\xBC\n",
         kBuiltin);
    EXPECT_EQ(Text(L"LANG_NAME", L"GENERAL"), L"Deutsch");
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");   // an empty value counts as missing here
    EXPECT_EQ(Text(L"TEXT_CANCEL", L"TEXT"), L"Abbrechen");
    EXPECT_EQ(Text(L"TEXT_ONLY_HERE", L"TEXT"), L"nur hier");
    EXPECT_EQ(Text(L"TITLEBAR_MENU", L"SKIN"), L"Men\u00FC");
    EXPECT_EQ(Text(L"TITLEBAR_HIDE", L"SKIN"), L"Close");
    // Right-to-left and the skin font come from the [GENERAL] section of the language text.
    EXPECT_EQ(Manager().options.rightToLeft, 1);
    XString font;
    EXPECT_TRUE(Manager().GetSkinFontName(font));
    EXPECT_EQ(font, L"Liberation Sans");
}

TEST_F(LangTest, SkinFontNameComesFromTheLanguageFileOnly) {
    // The built-in text sets both options, yet neither is taken from it.
    Load("", "[GENERAL]\nSKIN_FONT_NAME=Builtin Font\nIS_RIGHT_TO_LEFT_TEXT=1\n");
    XString font = L"x";
    // On failure the output is emptied, not left as it was.
    EXPECT_FALSE(Manager().GetSkinFontName(font));
    EXPECT_TRUE(font.IsEmpty());
    EXPECT_EQ(Manager().options.rightToLeft, 0);   // read from the language file alone
}

TEST_F(LangTest, DollarSectionFallsBackToThePlainSection) {
    Load("[SKIN]\nTITLEBAR_HIDE=Schlie\xC3\x9F" "en\n", kBuiltin);
    // A '$' section falls back to the section without the '$'; a key in neither gives an empty
    // string.
    EXPECT_EQ(Text(L"TITLEBAR_MENU", L"$SKIN"), L"Menu");
    EXPECT_EQ(Text(L"TITLEBAR_HIDE", L"$SKIN"), L"Schlie\u00DFen");
    EXPECT_EQ(Text(L"UNKNOWN", L"$SKIN"), L"");
}

TEST_F(LangTest, MenuAndCommandKeysMissingEverywhereAreNull) {
    Load("[MENU]\nFILE=Datei\n", kBuiltin);
    // Each lookup is repeated so the second call must still answer null, showing that null answers
    // are not cached.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Manager().GetText(L"UNKNOWN", L"MENU"), nullptr);
        EXPECT_EQ(Manager().GetText(L"UNKNOWN", L"CMD"), nullptr);
        EXPECT_EQ(Manager().GetText(L"UNKNOWN", L"$MENU"), nullptr);
    }
    EXPECT_EQ(Text(L"FILE", L"MENU"), L"Datei");
    EXPECT_EQ(Text(L"MENU_EMPTY", L"MENU"), L"");   // present (empty) in the built-in text
    EXPECT_EQ(Text(L"UNKNOWN", L"menu"), L"");      // the section test is case-sensitive
    EXPECT_TRUE(Manager().textCache.find(L"UNKNOWN|MENU") == Manager().textCache.end());
}

TEST_F(LangTest, MissingKeysAreEmptyAndCached) {
    Load("", kBuiltin);
    // A missing key in an ordinary section answers a cached empty string, so the second call
    // returns the same pointer.
    const wchar_t* first = Manager().GetText(L"UNKNOWN", L"TEXT");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, L"");
    EXPECT_EQ(Manager().GetText(L"UNKNOWN", L"TEXT"), first);
    EXPECT_EQ(Manager().GetText(L"TEXT_EMPTY", L"TEXT")[0], L'\0');
    // Null key and section give an empty string rather than null.
    EXPECT_STREQ(Manager().GetText(nullptr, nullptr), L"");
    const wchar_t* ok = Manager().GetText(L"TEXT_OK", L"TEXT");
    EXPECT_EQ(Manager().GetText(L"TEXT_OK", L"TEXT"), ok);
    EXPECT_EQ(Manager().GetText(L"TEXT|TEXT_OK", L"IGNORED"), ok);   // the same cache key
}

TEST_F(LangTest, EscapesAndPlaceholders) {
    Load("", kBuiltin);
    // The launcher sets no options: "[br]", "${APPNAME}" and "${APPVERSION}" stay as written.
    EXPECT_EQ(Text(L"TEXT_ESCAPES", L"TEXT"), L"a\nb\rc[br]${APPNAME} ${APPVERSION} ${str1}");

    // A separate manager whose options are set before Load turns "[br]" into a line feed and fills
    // the name and version placeholders, leaving ${str1} for GetTextWithArg. The backslash escapes
    // are decoded with or without options.
    XLangManager other;
    other.options.replaceBr = 1;
    other.options.appName = L"Tovikdock";
    other.options.appVersion = L"1.0.0.0";
    ASSERT_EQ(other.Load(nullptr, 0, kBuiltin, strlen(kBuiltin)), 1);
    EXPECT_STREQ(other.GetText(L"TEXT_ESCAPES", L"TEXT"), L"a\nb\rc\nTovikdock 1.0.0.0 ${str1}");
}

TEST_F(LangTest, TextWithArgument) {
    Load("", kBuiltin);
    // Every ${str1} in the text is replaced; a null argument leaves the text as it is.
    EXPECT_EQ(GetTextWithArg(L"TEXT_OPEN_ITEM_ERROR", L"C:\\x.exe"), L"Could not open C:\\x.exe");
    EXPECT_EQ(GetTextWithArg(L"TEXT_TWICE", L"x"), L"x and x");
    EXPECT_EQ(GetTextWithArg(L"TEXT_OK", nullptr), L"OK");
    // The cached text keeps its placeholder.
    EXPECT_EQ(Text(L"TEXT_OPEN_ITEM_ERROR", L"TEXT"), L"Could not open ${str1}");
}

TEST_F(LangTest, ClearCacheAndFreeFonts) {
    Load("", kBuiltin);
    ASSERT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");
    // ClearCache also unloads both texts, so GetText goes back to the not-loaded answer.
    Manager().ClearCache();
    EXPECT_EQ(Manager().loaded, 0);
    EXPECT_TRUE(Manager().textCache.empty());
    EXPECT_EQ(Manager().fallbackFile.FindSection("TEXT"), nullptr);
    EXPECT_STREQ(Manager().GetText(L"TEXT_OK", L"TEXT"), XLANG_NOT_LOADED_TEXT);

    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    ASSERT_NE(font, nullptr);
    // A real font handle is stored so its deletion can be checked: GetObjectType reports 0 once
    // the handle is gone.
    Manager().fonts[XString(L"dialog")] = XLangFont{font};
    Manager().options.fontSize = 11;
    // Loading again first shows that FreeFonts also unloads, while the options stay.
    Load("", kBuiltin);
    Manager().FreeFonts();
    EXPECT_TRUE(Manager().fonts.empty());
    EXPECT_EQ(GetObjectType(font), 0u);   // deleted
    EXPECT_EQ(Manager().options.fontSize, 11);   // options stay
    EXPECT_EQ(Manager().loaded, 0);
}

TEST_F(LangTest, LoadReplacesThePreviousTexts) {
    Load("[TEXT]\nTEXT_OK=Gut\n", kBuiltin);
    ASSERT_EQ(Text(L"TEXT_OK", L"TEXT"), L"Gut");
    // A second Load replaces the earlier texts instead of merging them, and resets right-to-left.
    Load("", kBuiltin);
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");
    EXPECT_EQ(Manager().options.rightToLeft, 0);
}

TEST(LanguageTable, RowsAndLookups) {
    // Rows are counted up to the sentinel row whose languageId is 0xFFFFFFFF, and that row has a
    // null name.
    int rows = 0;
    while (LanguageTable[rows].languageId != 0xFFFFFFFF) ++rows;
    EXPECT_EQ(rows, 161);
    EXPECT_EQ(LanguageTable[rows].name, nullptr);
    EXPECT_STREQ(LanguageTable[0].name, "Invariant");
    EXPECT_STREQ(LanguageTable[rows - 1].name, "Bosnian");

    struct Case {
        LANGID id;
        const wchar_t* name;
    } cases[] = {
        {0x041A, L"Croatian"},   // before the Serbian row with the same identifier
        {0x3409, L"English"},    // before the Tagalog row
        {0x0412, L"Korean"},     {0x0407, L"German"},      {0x0404, L"TradChinese"},
        {0x0804, L"SimpChinese"}, {0x1404, L"TradChinese"}, {0x0416, L"PortugueseBR"},
        {0x0816, L"Portuguese"}, {0x0491, L"Scottish_gaelic"}, {0x540A, L"Spanish"},
        {0x007F, L"Invariant"},  {0x141A, L"Bosnian"},     {0x0C1A, L"Serbian"},
        {0x0000, L""},           {0x0C12, L""},
    };
    // The name of the first row with the identifier wins where rows share one, and an identifier
    // with no row gives an empty string.
    for (const Case& c : cases) EXPECT_EQ(LanguageNameForId(c.id), c.name) << std::hex << c.id;
}

TEST(LanguageSetting, ReadFromTheRegistry) {
    // The key name carries the process id so separate test processes use separate keys; the whole
    // tree is deleted at the end.
    const std::wstring key = L"Software\\TovikdockTest-" + std::to_wstring(GetCurrentProcessId());
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    auto setString = [&](const wchar_t* name, const std::wstring& value) {
        RegSetValueExW(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    };
    setString(L"German", L"German");
    setString(L"Max", std::wstring(63, L'x'));
    setString(L"TooLong", std::wstring(64, L'x'));
    const DWORD number = 7;
    RegSetValueExW(h, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(h);

    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, key.c_str(), L"German"), L"German");
    // Up to 63 characters are read back. A 64-character value, a non-string value, a missing value
    // and a missing key each give an empty string.
    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, key.c_str(), L"Max"), XString(std::wstring(63, L'x')));
    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, key.c_str(), L"TooLong"), L"");
    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, key.c_str(), L"Number"), L"");
    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, key.c_str(), L"Missing"), L"");
    EXPECT_EQ(ReadLanguageSettingAt(HKEY_CURRENT_USER, (key + L"\\Missing").c_str(), L"German"), L"");
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST(LanguageFile, NamesThatLeaveTheLangsFolderAreRefused) {
    TestTempDir dir;
    const XString folder = XString(dir.Folder()) + L"\\";
    const XString good = LanguageFilePath(folder, L"German");
    EXPECT_EQ(good, folder + L"langs\\German.lang");
    // Each name containing a path separator, a drive colon, "..", a UNC prefix, or no text at all
    // is refused with an empty path.
    for (const wchar_t* name : {L"..\\secret", L"../secret", L"sub\\German", L"sub/German", L"C:German",
                                L"C:\\Windows\\win", L"..", L"a..b", L"\\\\server\\share\\x", L""}) {
        EXPECT_EQ(LanguageFilePath(folder, name), L"") << name;
    }
}

class LoadLanguageTest : public LangTest {
protected:
    void SetUp() override {
        LangTest::SetUp();
        // LanguageIsKorean is a global that LoadLanguageFrom sets, so each test clears it first;
        // the langs folder lives in a fresh temporary directory.
        LanguageIsKorean = false;
        folder = XString(dir.Folder()) + L"\\";
        CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr);
    }
    void WriteLanguage(const wchar_t* name, const std::string& text) {
        ASSERT_TRUE(dir.WriteBytes((std::wstring(L"langs\\") + name + L".lang").c_str(), text.data(), text.size()));
    }
    bool LoadFor(const XString& saved, LANGID ui) {
        // The test executable's own module supplies the built-in text, so it must carry that
        // resource.
        return LoadLanguageFrom(GetModuleHandleW(nullptr), saved, ui, folder);
    }

    TestTempDir dir;
    XString folder;
};

TEST_F(LoadLanguageTest, UiLanguageChoosesTheFile) {
    // The file starts with a UTF-8 byte order mark, which LoadLanguageFrom removes before parsing;
    // otherwise XIniFile would miss the first header.
    WriteLanguage(L"Korean", "\xEF\xBB\xBF[GENERAL]\r\nLANG_NAME=\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4\r\n"
                             "[TEXT]\r\nTEXT_OK=\xED\x99\x95\xEC\x9D\xB8\r\n");
    // With no saved choice, the UI language picks the file by its table name, and a Korean choice
    // sets LanguageIsKorean.
    ASSERT_TRUE(LoadFor(L"", 0x0412));
    EXPECT_TRUE(LanguageIsKorean);
    EXPECT_EQ(Text(L"LANG_NAME", L"GENERAL"), L"\uD55C\uAD6D\uC5B4");   // the mark was removed
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"\uD655\uC778");
    EXPECT_EQ(Text(L"TEXT_CANCEL", L"TEXT"), L"Cancel");                // from the resource
}

TEST_F(LoadLanguageTest, LanguageFileWithItsSections) {
    WriteLanguage(L"Croatian", "[GENERAL]\nLANG_NAME=Hrvatski\nIS_RIGHT_TO_LEFT_TEXT=0\nSKIN_FONT_NAME=Skin Font\n"
                               "[TEXT]\nTEXT_CANCEL=Odustani\nTEXT_SKIN_NOT_FOUND=Nema ${str1}\n"
                               "[SKIN]\nTITLEBAR_MENU=Izbornik\n");
    ASSERT_TRUE(LoadFor(L"", 0x041A));   // Croatian, not the later Serbian row
    EXPECT_FALSE(LanguageIsKorean);
    EXPECT_EQ(Text(L"LANG_NAME", L"GENERAL"), L"Hrvatski");
    EXPECT_EQ(GetTextWithArg(L"TEXT_SKIN_NOT_FOUND", L"skin.xml"), L"Nema skin.xml");
    EXPECT_EQ(Text(L"TITLEBAR_MENU", L"$SKIN"), L"Izbornik");
    // Keys missing from the file come from the module's built-in text, whose wording differs from
    // kBuiltin.
    EXPECT_EQ(Text(L"TITLEBAR_HIDE", L"SKIN"), L"Close (keeps running in the tray)");
    EXPECT_EQ(Text(L"TEXT_REMOVE_ITEM", L"TEXT"), L"Remove\tDelete");
    XString font;
    EXPECT_TRUE(Manager().GetSkinFontName(font));
    EXPECT_EQ(font, L"Skin Font");
}

TEST_F(LoadLanguageTest, SavedChoiceWinsEvenWithoutItsFile) {
    WriteLanguage(L"Korean", "[TEXT]\nTEXT_OK=K\n");
    // The saved choice of German is used even though German.lang is missing, so the Korean UI
    // language is ignored and the built-in English answers.
    ASSERT_TRUE(LoadFor(L"German", 0x0412));
    EXPECT_FALSE(LanguageIsKorean);
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");   // the built-in English
    EXPECT_EQ(Text(L"LANG_NAME", L"GENERAL"), L"English");

    ASSERT_TRUE(LoadFor(L"korean", 0x0409));       // the name compares ignoring case
    EXPECT_TRUE(LanguageIsKorean);
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"K");
}

TEST_F(LoadLanguageTest, UnknownUiLanguageUsesTheBuiltinText) {
    // An identifier with no table row leaves only the built-in text, and the call still succeeds.
    ASSERT_TRUE(LoadFor(L"", 0x0C12));
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");
    EXPECT_FALSE(LanguageIsKorean);
}

TEST_F(LoadLanguageTest, SavedNameThatLeavesTheFolderIsNoLanguageFile) {
    // A file outside "langs" that a crafted setting would reach.
    ASSERT_TRUE(dir.WriteBytes(L"secret.lang", "[TEXT]\nTEXT_OK=leaked\n", 22));
    // Names that climb out of langs, and an absolute path, are not used as language files, yet
    // LoadLanguageFrom still succeeds with the built-in text.
    for (const wchar_t* name : {L"..\\secret", L"../secret", L"..\\..\\secret"}) {
        ASSERT_TRUE(LoadFor(name, 0x0409)) << name;
        EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK") << name;
    }
    const XString absolute = XString(dir.Folder()) + L"\\secret";
    ASSERT_TRUE(LoadFor(absolute, 0x0409));
    EXPECT_EQ(Text(L"TEXT_OK", L"TEXT"), L"OK");
}

TEST_F(LoadLanguageTest, ModuleWithoutTheBuiltinText) {
    WriteLanguage(L"English", "[TEXT]\nTEXT_OK=file\n");
    // A module without the built-in text resource makes the load fail, although an English file
    // exists.
    EXPECT_FALSE(LoadLanguageFrom(GetModuleHandleW(L"kernel32.dll"), L"", 0x0409, folder));
}

TEST_F(LangTest, SetOptionsFillsPlaceholdersAndDropsCachedTexts) {
    Load("", kBuiltin);
    EXPECT_EQ(Text(L"TEXT_ESCAPES", L"TEXT"), L"a\nb\rc[br]${APPNAME} ${APPVERSION} ${str1}");
    XLangOptions options;
    options.replaceBr = 1;
    options.appName = L"Tovikdock";
    options.appVersion = L"2.5";
    // SetOptions drops cached answers, so the key is expanded again with the new name and version.
    // A default-constructed options object ends with the face "MS Shell Dlg 2" and size 8.
    Manager().SetOptions(options);
    EXPECT_EQ(Text(L"TEXT_ESCAPES", L"TEXT"), L"a\nb\rc\nTovikdock 2.5 ${str1}");
    EXPECT_EQ(Manager().options.fontName, L"MS Shell Dlg 2");
    EXPECT_EQ(Manager().options.fontSize, 8);

    // The icon-title font stands in for its face, and for a size of 0.
    options.fontName = L"ICONTITLELOGFONT";
    options.fontSize = 0;
    // The face ICONTITLELOGFONT is replaced by the icon-title font's face and a size of 0 by a
    // positive one, while an explicit size of 11 is kept.
    Manager().SetOptions(options);
    EXPECT_NE(Manager().options.fontName, L"ICONTITLELOGFONT");
    EXPECT_FALSE(Manager().options.fontName.IsEmpty());
    EXPECT_GT(Manager().options.fontSize, 0);
    options.fontSize = 11;
    Manager().SetOptions(options);
    EXPECT_EQ(Manager().options.fontSize, 11);
}
