// The list of setup languages and the choice among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "packer.h"
#include "setup/languages.h"
#include "setup/ziparchive.h"
#include "tests/support/test_files.h"

namespace {

// Checks how the setup's language list turns file names into entries, finds a language by name and
// chooses one for a Windows UI language, with entries added one by one, scanned from a folder
// inside an in-memory ZIP, or scanned from a temporary folder. A new list has current at -1, and
// its getters return empty text until a language is set or chosen.
constexpr LANGID KOREAN = 0x0412, GERMAN = 0x0407, ENGLISH_US = 0x0409, NO_ROW = 0x0001;

// Adds the names in the given order, so entry indexes in the tests follow the vector.
SetupLanguageList ListOf(const std::vector<const wchar_t*>& files) {
    SetupLanguageList list;
    for (const wchar_t* file : files) list.Add(file);
    return list;
}

// Add keeps only the text after the last backslash, slash or bar; the display name comes from a
// table matched without case, so KOREAN.ini also shows the Korean name, and French, with no row,
// shows its base name.
TEST(SetupLanguages, EntriesFromFileNames) {
    SetupLanguageList list = ListOf({L"langs\\Korean.lang", L"x/English.ini", L"a|French.lang",
                                     L"KOREAN.ini", L"english.LANG"});
    ASSERT_EQ(list.entries.size(), 5u);
    EXPECT_STREQ(list.entries[0].fileName, L"Korean.lang");
    EXPECT_STREQ(list.entries[0].displayName, L"한국어");
    EXPECT_STREQ(list.entries[1].displayName, L"English");
    EXPECT_STREQ(list.entries[2].fileName, L"French.lang");
    EXPECT_STREQ(list.entries[3].displayName, L"한국어");
    EXPECT_STREQ(list.englishFile, L"english.LANG");   // the last English file wins
    EXPECT_EQ(list.current, -1);
    EXPECT_STREQ(list.GetLanguage(), L"");
    EXPECT_STREQ(list.GetCurrentFile(), L"");

    // SetLanguage matches display names without case, never file names, and a failed call keeps
    // the current entry.
    EXPECT_TRUE(list.SetLanguage(L"french"));
    EXPECT_STREQ(list.GetLanguage(), L"French");
    EXPECT_STREQ(list.GetCurrentFile(), L"French.lang");
    EXPECT_FALSE(list.SetLanguage(L"German"));
    EXPECT_FALSE(list.SetLanguage(L"French.lang"));
    EXPECT_STREQ(list.GetCurrentFile(), L"French.lang");
    EXPECT_TRUE(list.SetLanguage(L"English"));
    EXPECT_STREQ(list.GetCurrentFile(), L"English.ini");   // the first match
}

// Each case gives the files in list order, the UI language, and the file ChooseLanguage should
// make current, empty when it chooses none.
TEST(SetupLanguages, ChoiceFollowsTheUiLanguage) {
    struct Case {
        const char* what;
        std::vector<const wchar_t*> files;
        LANGID ui;
        const wchar_t* chosen;   // "" when none
    } cases[] = {
        {"Korean Windows", {L"English.lang", L"Korean.lang"}, KOREAN, L"Korean.lang"},
        {"German Windows without German", {L"Korean.lang", L"English.lang"}, GERMAN, L"English.lang"},
        {"a language in no table row", {L"Korean.lang", L"English.lang"}, NO_ROW, L"English.lang"},
        {"the sub-language tag", {L"Korean.lang", L"ENGLISH_US.ini"}, ENGLISH_US, L"ENGLISH_US.ini"},
        {"the first entry by display name", {L"French.lang", L"Dutch.lang"}, KOREAN, L"French.lang"},
        {"only Korean on English Windows", {L"Korean.lang"}, ENGLISH_US, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupLanguageList list = ListOf(c.files);
        list.ChooseLanguage(c.ui);
        EXPECT_STREQ(list.GetCurrentFile(), c.chosen);
    }
    SetupLanguageList empty;
    empty.ChooseLanguage(KOREAN);
    EXPECT_EQ(empty.current, -1);
}

TEST(SetupLanguages, ZipScanListsEveryFileUnderTheFolder) {
    std::vector<mkpackage::PackFile> files = {
        {"vemtou.config", {'x'}, false},
        {"Langs.Inst/English.ini", {'a'}, false},
        {"langs.inst/Korean.lang", {'b'}, true},
        {"langs.inst/English.lang", {'c'}, false},
        {"langs.inst/readme.txt", {'d'}, false},
        {"langs.install/German.lang", {'e'}, false},
    };
    mkpackage::Bytes bytes;
    std::string error;
    ASSERT_TRUE(mkpackage::BuildZip(files, bytes, error)) << error;
    XZipArchive zip;
    ASSERT_EQ(zip.OpenMemory(bytes.data(), int64_t(bytes.size())), 1);
    for (const wchar_t* folder : {L"langs.inst", L"LANGS.INST\\"}) {
        SetupLanguageList list;
        // With no German file the choice falls to English.ini, the first English entry in archive
        // order, while englishFile keeps the last one added.
        list.ScanZip(zip, folder, GERMAN);
        ASSERT_EQ(list.entries.size(), 4u) << folder;
        EXPECT_STREQ(list.entries[0].fileName, L"English.ini");
        EXPECT_STREQ(list.entries[3].fileName, L"readme.txt");
        EXPECT_STREQ(list.GetCurrentFile(), L"English.ini");   // first in the archive
        EXPECT_STREQ(list.englishFile, L"English.lang");
    }
}

// Each ScanFolder call replaces the entries and keeps only the given extension, so the .ini scan
// leaves one entry, not three; a scan that finds nothing returns false and leaves the list empty.
TEST(SetupLanguages, FolderScanByExtension) {
    TestTempDir dir;
    for (const wchar_t* name : {L"English.lang", L"Korean.lang", L"English.ini", L"notes.txt"})
        ASSERT_TRUE(dir.WriteBytes(name, "x", 1));
    SetupLanguageList list;
    ASSERT_TRUE(list.ScanFolder(dir.Folder().c_str(), L".lang", KOREAN));
    EXPECT_EQ(list.entries.size(), 2u);
    EXPECT_STREQ(list.GetCurrentFile(), L"Korean.lang");
    ASSERT_TRUE(list.ScanFolder(dir.Folder().c_str(), L".ini", KOREAN));
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_STREQ(list.GetCurrentFile(), L"English.ini");
    EXPECT_FALSE(list.ScanFolder(dir.Folder().c_str(), L".xml", KOREAN));
    EXPECT_TRUE(list.entries.empty());
}

}  // namespace
