// Reading the package's configuration and its languages.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "packer.h"
#include "setup/cmdline.h"
#include "setup/config.h"
#include "setup/languages.h"
#include "setup/package.h"
#include "tests/setup/boxes.h"
#include "tests/support/test_files.h"

namespace {

// Neither package has a file for this system language, so ReadConfig must fall back to another
// language.
constexpr LANGID GERMAN = 0x0407;

mkpackage::Bytes Text(const std::string& text) { return mkpackage::Bytes(text.begin(), text.end()); }

class ConfigTest : public ::testing::Test {
protected:
    // A package holding config as "vemtou.config" and the given files.
    void Open(const std::string& config, std::vector<mkpackage::PackFile> files) {
        mkpackage::PackInput input;
        input.stub.assign(1024, 0x4D);
        input.config = "vemtou.config";
        input.files = std::move(files);
        input.files.push_back({"vemtou.config", Text(config), false});
        mkpackage::Bytes bytes;
        std::string error;
        ASSERT_TRUE(mkpackage::BuildPackage(input, bytes, nullptr, error)) << error;
        ASSERT_TRUE(dir.WriteBytes(L"p.exe", bytes.data(), bytes.size()));
        ASSERT_TRUE(package.CheckPackageIntegrity(dir.Path(L"p.exe").c_str()));
    }

    // Shown() lists the boxes recorded; the success tests check that it stays empty.
    BoxRecorder boxes;
    TestTempDir dir;
    SetupPackage package;
};

// name_local and uninst_disp_name are absent here and both take name_eng. A language's display
// name comes from LANG_NAME in [INSTALLER]. Korean.lang has no LANG_NAME and still gets a native
// name. With no default_lang and no German file, the current file is English.lang.
TEST_F(ConfigTest, ReadsEveryKeyWithItsDefaults) {
    Open("[config]\nname_eng=Tovikdock\ntitle=Tovikdock Uninstall\nskin_file_name=vemtou.xml\n"
         "config_script=vemtou.xs\napp_version=1.2\nbeta_version=3\nlang_folder=langs.inst\n"
         "inst_path=C:\\Apps\\X\nlaunch_in_temp=1\ntarget_machine=X64\nenable_darkmode=1\n",
         {{"langs.inst/English.lang", Text("[INSTALLER]\nLANG_NAME=English (US)\n"), false},
          {"langs.inst/Korean.lang", Text("[INSTALLER]\nOTHER=1\n"), false}});
    SetupCommandLine line(L"C:\\s\\");
    VemtoConfig config;
    SetupLanguageList languages;
    ASSERT_TRUE(ReadConfig(package, L"vemtou.config", line, GERMAN, config, languages));
    EXPECT_STREQ(config.nameEng, L"Tovikdock");
    EXPECT_STREQ(config.nameLocal, L"Tovikdock");
    EXPECT_STREQ(config.uninstDispName, L"Tovikdock");
    EXPECT_STREQ(config.title, L"Tovikdock Uninstall");
    EXPECT_STREQ(config.skinFileName, L"vemtou.xml");
    EXPECT_STREQ(config.configScript, L"vemtou.xs");
    EXPECT_STREQ(config.appVersion, L"1.2");
    EXPECT_EQ(config.betaVersion, 3);
    EXPECT_STREQ(config.instPath, L"C:\\Apps\\X");
    EXPECT_EQ(config.launchInTemp, 1);
    EXPECT_STREQ(config.targetMachine, L"X64");
    EXPECT_EQ(config.enableDarkMode, 1);
    ASSERT_EQ(languages.entries.size(), 2u);
    EXPECT_STREQ(languages.entries[0].displayName, L"English (US)");
    EXPECT_STREQ(languages.entries[1].displayName, L"한국어");
    EXPECT_STREQ(languages.GetCurrentFile(), L"English.lang");
    EXPECT_TRUE(BoxRecorder::Shown().empty());
}

// default_lang matches without case. inst_path has its environment variables expanded. The second
// read reuses config and languages, and the command line's /D: then overrides inst_path, losing
// its trailing backslash.
TEST_F(ConfigTest, DefaultLanguageCommandLineFolderAndExpansion) {
    Open("[config]\nname_eng=Eng\nname_local=Local\nuninst_disp_name=Shown\nlang_folder=l\n"
         "default_lang=korean\ninst_path=%ProgramFiles%\\Tovikdock\n",
         {{"l/English.lang", Text("x"), false}, {"l/Korean.lang", Text("x"), false}});
    VemtoConfig config;
    SetupLanguageList languages;
    SetupCommandLine line(L"C:\\s\\");
    ASSERT_TRUE(ReadConfig(package, L"vemtou.config", line, GERMAN, config, languages));
    EXPECT_STREQ(config.nameLocal, L"Local");
    EXPECT_STREQ(config.uninstDispName, L"Shown");
    EXPECT_STREQ(languages.GetCurrentFile(), L"Korean.lang");
    wchar_t programFiles[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH), 0u);
    EXPECT_EQ(config.instPath.ToStd(), std::wstring(programFiles) + L"\\Tovikdock");

    line.Parse(L"\"/D:D:\\Other\\\"");
    ASSERT_TRUE(ReadConfig(package, L"vemtou.config", line, GERMAN, config, languages));
    EXPECT_STREQ(config.instPath, L"D:\\Other");
}

// A missing config file fails silently. A config whose lang_folder holds no language file (the
// only one is under "other/") fails with exactly one warning box carrying the text and caption
// shown.
TEST_F(ConfigTest, FailuresWithAndWithoutTheBox) {
    Open("[config]\nlang_folder=langs.inst\n", {{"other/English.lang", Text("x"), false}});
    VemtoConfig config;
    SetupLanguageList languages;
    SetupCommandLine line(L"C:\\s\\");
    EXPECT_FALSE(ReadConfig(package, L"absent.config", line, GERMAN, config, languages));
    EXPECT_TRUE(BoxRecorder::Shown().empty());
    EXPECT_FALSE(ReadConfig(package, L"vemtou.config", line, GERMAN, config, languages));
    ASSERT_EQ(BoxRecorder::Shown().size(), 1u);
    EXPECT_EQ(BoxRecorder::Shown()[0].text, L"Critial Error - no language file found.");
    EXPECT_EQ(BoxRecorder::Shown()[0].caption, L"Tovikware Setup");
    EXPECT_EQ(BoxRecorder::Shown()[0].style, UINT(MB_ICONWARNING));
}

// In folder mode the config is named by its full path, and lang_folder is taken under baseFolder.
// An .ini file is used only while no .lang file exists: once English.lang is written, the Korean
// .ini drops out of the list.
TEST_F(ConfigTest, FolderModeTakesLangFilesElseIniFiles) {
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"langs").c_str(), nullptr));
    // The byte counts are the literal lengths without the terminator.
    ASSERT_TRUE(dir.WriteBytes(L"setup.config", "[config]\nlang_folder=langs\n", 27));
    ASSERT_TRUE(dir.WriteBytes(L"langs\\Korean.ini", "[INSTALLER]\nLANG_NAME=Hangul\n", 29));
    SetupPackage folder;
    folder.packageMode = false;
    folder.baseFolder = dir.Folder().c_str();
    VemtoConfig config;
    SetupLanguageList languages;
    SetupCommandLine line(L"C:\\s\\");
    ASSERT_TRUE(ReadConfig(folder, dir.Path(L"setup.config").c_str(), line, GERMAN, config, languages));
    ASSERT_EQ(languages.entries.size(), 1u);
    EXPECT_STREQ(languages.entries[0].displayName, L"Hangul");

    ASSERT_TRUE(dir.WriteBytes(L"langs\\English.lang", "x", 1));
    ASSERT_TRUE(ReadConfig(folder, dir.Path(L"setup.config").c_str(), line, GERMAN, config, languages));
    ASSERT_EQ(languages.entries.size(), 1u);
    EXPECT_STREQ(languages.GetCurrentFile(), L"English.lang");
}

}  // namespace
