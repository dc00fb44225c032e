// The uninstaller's own package (setup/uninstaller) run in this process in folder mode against
// an installation laid out by the test, with the process built-ins answered by the test and the
// key deletions refused on request (Wine deletes a key that denies DELETE all the same): a key
// that stays is reported like a file that stays, and a key already gone counts as removed. The
// status texts, measured with the status control's own font and format, fit its rectangle.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "script/xscript_value.h"
#include "setup/builtins.h"
#include "setup/hooks.h"
#include "setup/inireader.h"
#include "skin/align.h"
#include "skin/control.h"
#include "skin/controls/controltext.h"
#include "skin/controls/font.h"
#include "skin/idtable.h"
#include "tests/setup/boxes.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovikdock";
const wchar_t SETTINGS_KEY[] = L"Software\\Tovikdock";
const wchar_t FAILED_TEXT[] = L"Some files could not be removed. Close Tovikdock and try again.";

// The built-ins the test answers: the launcher is never running, its "/cleanup" ends with 0,
// a key deletion named in g_refused gives 0 without deleting, and with g_protected the install
// folder counts as one that holds others' files.
std::set<std::wstring> g_refused;
std::vector<std::wstring> g_calls;
bool g_protected = false;

bool AnswerForTest(CMainWnd& window, const wchar_t* name, XScriptValue* const* args, XScriptValue* result) {
    const std::wstring call = name;
    if (call == L"IsProtectedFolder@s") {
        result->SetInt(g_protected ? 1 : 0);
        return true;
    }
    if (call == L"CloseApp@s" || call == L"CloseApp@ss" || call == L"ExecWait@ss") {
        g_calls.push_back(call);
        result->SetInt(call == L"ExecWait@ss" ? 0 : 1);
        return true;
    }
    if (g_refused.count(call)) {
        g_calls.push_back(call);
        result->SetInt(0);
        return true;
    }
    return DispatchSetupBuiltin(window, name, args, result);
}

std::string SourceFile(const std::wstring& name) {
    return ReadFileBytes(ToolPathFromBuild(TOVIK_UNINSTALLER_SOURCE) + L"\\" + name);
}

// The text of key in the package's language file name, read as the setup engine reads it.
std::wstring LangText(const std::wstring& name, const wchar_t* key) {
    const std::wstring path = ToolPathFromBuild(TOVIK_UNINSTALLER_SOURCE) + L"\\langs.inst\\" + name;
    return GetIniStr(path.c_str(), L"INSTALLER", key).ToStd();
}

bool KeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

void WriteText(const wchar_t* key, const wchar_t* value, const std::wstring& text) {
    RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
}

class UninstallScript : public ::testing::Test {
protected:
    void SetUp() override {
        previous = SetSetupBuiltinFunction(AnswerForTest);
        g_refused.clear();
        g_calls.clear();
        g_protected = false;
        RegDeleteTreeW(HKEY_CURRENT_USER, UNINSTALL_KEY);
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
        LayOutInstallation();
        // The package's files in the folder that the debug INI names.
        for (const wchar_t* folder : {L"langs.inst", L"skin"}) CreateDirectoryW(dir.Path(folder).c_str(), nullptr);
        package.config = SourceFile(L"vemtou.config");
        for (const wchar_t* name : {L"vemtou.xml", L"vemto-common.xs", L"vemtou.xs", L"langs.inst\\English.lang",
                                    L"langs.inst\\Korean.lang", L"skin\\checkbox_off.png", L"skin\\checkbox_on.png"})
            package.files[name] = SourceFile(name);
    }
    void TearDown() override {
        for (const ShownBox& box : BoxRecorder::Shown()) ADD_FAILURE() << "a box: " << std::string(box.text.begin(), box.text.end());
        SetSetupBuiltinFunction(previous);
        RegDeleteTreeW(HKEY_CURRENT_USER, UNINSTALL_KEY);
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
    }
    // The installation: an install folder with the uninstaller and the launcher's files, and
    // its uninstall key.
    void LayOutInstallation() {
        CreateDirectoryW(install.Folder().c_str(), nullptr);
        for (const wchar_t* name : {L"Tovikdock.exe", L"Uninstall.exe", L"skin.zip"})
            install.WriteBytes(name, "x", 1);
        WriteText(UNINSTALL_KEY, L"InstallLocation", install.Folder());
        WriteText(UNINSTALL_KEY, L"DisplayVersion", L"1.0.0.0");
    }
    // The uninstaller's window with param as its command line, started.
    std::unique_ptr<CMainWnd> Start(const std::string& param) {
        auto main = MakeFolderSetup(dir, package);
        std::string ini = "[DEBUG]\nTARGET=";
        for (wchar_t c : dir.Path(L"vemtou.config")) ini += char(c);
        ini += "\nPARAM=" + param + "\n";
        dir.WriteBytes(L"setup.ini", ini.data(), ini.size());
        EXPECT_TRUE(main->Init());
        PumpMessagesUntilIdle(500);
        return main;
    }
    static std::wstring StatusText(CMainWnd& main) {
        int32_t id = 0;
        EXPECT_TRUE(main.skin.idTable && main.skin.idTable->FindId(L"STATUS_TEXT", id));
        return main.skin.GetControlText(id).ToStd();
    }

    BoxRecorder boxes;   // a box would stop the test: recorded, and none is expected
    TestTempDir dir, install;
    SetupFolder package;
    SetupBuiltinFunction previous = nullptr;
};

TEST_F(UninstallScript, SilentRunWhoseUninstallKeyStaysEndsWithOne) {
    g_refused = {L"RegDeleteKey64@s"};
    auto main = Start("/S");
    EXPECT_EQ(main->exitRequested, 1);
    EXPECT_EQ(main->ExitCode(), 1);
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"CloseApp@s", L"ExecWait@ss", L"RegDeleteKey64@s"}));
    EXPECT_TRUE(KeyExists(UNINSTALL_KEY));
    EXPECT_EQ(GetFileAttributesW(install.Path(L"Uninstall.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(UninstallScript, ShownRunReportsAKeyThatStaysAndTriesAgain) {
    struct Case {
        const char* label;
        const wchar_t* refused;
        bool ticked;
    };
    for (const Case& c : {Case{"uninstall key", L"RegDeleteKey64@s", false},
                          Case{"settings key", L"RegDeleteKey@s", true}}) {
        SCOPED_TRACE(c.label);
        WriteText(UNINSTALL_KEY, L"InstallLocation", install.Folder());
        WriteText(UNINSTALL_KEY, L"DisplayVersion", L"1.0.0.0");
        CreateDirectoryW(install.Folder().c_str(), nullptr);   // an emptied folder goes
        install.WriteBytes(L"Uninstall.exe", "x", 1);
        WriteText(SETTINGS_KEY, L"Language", L"english");
        g_refused = {c.refused};
        auto main = Start("");
        ASSERT_EQ(main->exitRequested, 0);
        if (c.ticked) main->skin.DoScript(L"CheckBoxSetCheck(CHK_REMOVE_SETTINGS, 1);");
        main->skin.DoScript(L"DoAction();");
        EXPECT_EQ(StatusText(*main), FAILED_TEXT);
        EXPECT_EQ(main->exitRequested, 0);   // the window stays for another try
        g_refused.clear();
        main->skin.DoScript(L"DoAction();");
        EXPECT_EQ(main->exitRequested, 1);
        EXPECT_EQ(main->ExitCode(), 0);
        EXPECT_FALSE(KeyExists(UNINSTALL_KEY));
        EXPECT_EQ(KeyExists(SETTINGS_KEY), !c.ticked);
        RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
    }
}

TEST_F(UninstallScript, SettingsKeyNeverSavedCountsAsRemoved) {
    auto main = Start("");
    ASSERT_FALSE(KeyExists(SETTINGS_KEY));
    main->skin.DoScript(L"CheckBoxSetCheck(CHK_REMOVE_SETTINGS, 1);");
    main->skin.DoScript(L"DoAction();");
    EXPECT_EQ(StatusText(*main), L"");
    EXPECT_EQ(main->exitRequested, 1);
    EXPECT_EQ(main->ExitCode(), 0);
    EXPECT_FALSE(KeyExists(UNINSTALL_KEY));
}

// Every status text the script shows, in each language, fits the status control: laid out with
// the control's own font and text format in the rectangle its text is drawn in, the whole text
// stays inside it (a long one takes the lines it needs). Without a Hangul font, as under a bare
// Wine, the Korean texts are measured with fallback glyphs narrower than Hangul ones; set in a
// Hangul font of 9 points the Korean refusal is about 710 pixels wide, two lines all the same.
TEST_F(UninstallScript, EveryStatusTextFitsTheStatusControl) {
    struct Case {
        const char* label;
        const wchar_t* language;
        const wchar_t* langFile;
        const wchar_t* key;
    };
    const Case cases[] = {
        {"English refusal", L"english", L"English.lang", L"PROTECTED_FOLDER"},
        {"Korean refusal", L"korean", L"Korean.lang", L"PROTECTED_FOLDER"},
        {"English failure", L"english", L"English.lang", L"UNINSTALL_FAILED"},
        {"Korean failure", L"korean", L"Korean.lang", L"UNINSTALL_FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring expected = LangText(c.langFile, c.key);
        ASSERT_FALSE(expected.empty());
        LayOutInstallation();   // a failure case removed what it could
        WriteText(SETTINGS_KEY, L"Language", c.language);
        const bool refusal = wcscmp(c.key, L"PROTECTED_FOLDER") == 0;
        g_protected = refusal;
        g_refused.clear();
        if (!refusal) g_refused = {L"RegDeleteKey64@s"};
        auto main = Start("");
        ASSERT_EQ(main->exitRequested, 0);
        if (!refusal) main->skin.DoScript(L"DoAction();");
        ASSERT_EQ(StatusText(*main), expected);

        AControlBase* status = main->skin.GetControl(L"STATUS_TEXT");
        ASSERT_TRUE(status && status->text && status->text->font && status->alignNode);
        // The painter's text rectangle: the control less its text margin and text padding.
        const XAlignSpec& spec = status->alignNode->spec;
        const RECT area{status->rect.left + int(spec.textMargin.left + spec.textPadding.left),
                        status->rect.top + int(spec.textMargin.top + spec.textPadding.top),
                        status->rect.right - int(spec.textMargin.right + spec.textPadding.right),
                        status->rect.bottom - int(spec.textMargin.bottom + spec.textPadding.bottom)};
        ASSERT_GT(area.right - area.left, 0);
        const std::wstring shown = status->text->GetText().ToStd();
        const RECT laid = status->text->font->MeasureTextRect(status->text->GetMeasureDC(), shown.c_str(),
                                                             int(shown.size()), area, status->text->attrs.format);
        EXPECT_LE(laid.right, area.right) << "the text runs " << laid.right - area.right << " px past the control";
        EXPECT_LE(laid.bottom, area.bottom) << "the text runs " << laid.bottom - area.bottom << " px below the control";
        EXPECT_GT(laid.bottom, laid.top);
        g_protected = false;
        g_refused.clear();
    }
}

}  // namespace
