// The setup command line and the debug INI.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/path.h"
#include "setup/cmdline.h"
#include "setup/debugini.h"
#include "setup/package.h"
#include "tests/support/test_files.h"

namespace {

// Converts to std::wstring so EXPECT_EQ can compare and print whole vectors.
std::vector<std::wstring> Strings(const std::vector<XString>& list) {
    std::vector<std::wstring> out;
    for (const XString& s : list) out.push_back(s.ToStd());
    return out;
}

TEST(SetupCommandLine, TokensParametersAndSwitches) {
    using List = std::vector<std::wstring>;
    const std::wstring exe = GetExeFolder().ToStd();
    // tokens omits token 0, which Parse fills with the program's folder and which is added back
    // before comparing. Quotes join words and are dropped, so "a\"b c\"d" gives "ab cd". A doubled
    // quote inside a token gives one literal quote, an empty pair gives an empty token, and an
    // unclosed quote runs to the end. Spaces, tabs, CR and LF all separate. Every token starting
    // with "/" stays out of params, but only uppercase /S and /D: act. The last /D: wins and loses
    // one trailing backslash, so "D:\Y\\" becomes "D:\Y\".
    struct Case {
        const wchar_t* text;
        List tokens;   // after token 0
        List params;
        std::wstring folder;
        bool silent;
    } cases[] = {
        {L"/S \"/D:C:\\Program Files\\X\\\" extra", {L"/S", L"/D:C:\\Program Files\\X\\", L"extra"},
         {L"extra"}, L"C:\\Program Files\\X", true},
        {L"/s /d:C:\\X", {L"/s", L"/d:C:\\X"}, {}, L"", false},
        {L"a\"b c\"d", {L"ab cd"}, {L"ab cd"}, L"", false},
        {L"a\"\"b", {L"a\"b"}, {L"a\"b"}, L"", false},
        {L"\"a\"\"b c\"", {L"a\"b c"}, {L"a\"b c"}, L"", false},
        {L"x \"\" y", {L"x", L"", L"y"}, {L"x", L"", L"y"}, L"", false},
        {L"\"\"", {L""}, {L""}, L"", false},
        {L"", {}, {}, L"", false},
        {L"  \t\r\n  ", {}, {}, L"", false},
        {L"one\ttwo\r\nthree", {L"one", L"two", L"three"}, {L"one", L"two", L"three"}, L"", false},
        {L"/D:C:\\X /D:D:\\Y\\\\", {L"/D:C:\\X", L"/D:D:\\Y\\\\"}, {}, L"D:\\Y\\", false},
        {L"/unknown /S p", {L"/unknown", L"/S", L"p"}, {L"p"}, L"", true},
        {L"\"open", {L"open"}, {L"open"}, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a new object because Parse keeps some state between calls (see the next
        // test).
        SetupCommandLine line;
        line.Parse(c.text);
        List tokens = c.tokens;
        tokens.insert(tokens.begin(), exe);
        EXPECT_EQ(Strings(line.tokens), tokens);
        EXPECT_EQ(Strings(line.params), c.params);
        EXPECT_EQ(line.installFolder.ToStd(), c.folder);
        EXPECT_EQ(line.isSilent, c.silent);
    }
}

// The constructor's argument becomes token 0. text is the line with outer blanks trimmed. Eight
// tokens follow token 0, so GetCommandLine(8) is the last one. Index 9, index -1 and out-of-range
// GetParam indexes give an empty string, never null. GetParam counts only the tokens that do not
// start with "/".
TEST(SetupCommandLine, FlagsTextAndLookups) {
    SetupCommandLine line(L"C:\\setup\\");
    line.Parse(L"  /32 /arm /auto /xp /log /D:C:\\Keep\\ first second  ");
    EXPECT_TRUE(line.is32Bit && line.isArm && line.isAuto && line.isXP && line.isLog);
    EXPECT_FALSE(line.isSilent);
    EXPECT_STREQ(line.text, L"/32 /arm /auto /xp /log /D:C:\\Keep\\ first second");
    EXPECT_STREQ(line.GetCommandLine(0), L"C:\\setup\\");
    EXPECT_STREQ(line.GetCommandLine(1), L"/32");
    EXPECT_STREQ(line.GetCommandLine(8), L"second");
    EXPECT_STREQ(line.GetCommandLine(9), L"");
    EXPECT_STREQ(line.GetCommandLine(-1), L"");
    EXPECT_STREQ(line.GetParam(0), L"first");
    EXPECT_STREQ(line.GetParam(1), L"second");
    EXPECT_STREQ(line.GetParam(2), L"");
    EXPECT_STREQ(line.GetParam(-1), L"");

    // A second parse clears the other flags and the lists; the log flag and folder stay.
    line.Parse(L"/S");
    EXPECT_FALSE(line.is32Bit || line.isArm || line.isAuto || line.isXP);
    EXPECT_TRUE(line.isSilent && line.isLog);
    EXPECT_STREQ(line.installFolder, L"C:\\Keep");
    // Two tokens: token 0 and "/S".
    EXPECT_EQ(line.tokens.size(), 2u);
    EXPECT_TRUE(line.params.empty());
}

// CURDIR changes the process's current directory, so SetUp saves it and TearDown restores it to
// keep later tests unaffected.
class DebugIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        DWORD n = GetCurrentDirectoryW(MAX_PATH, saved);
        ASSERT_GT(n, 0u);
    }
    void TearDown() override { SetCurrentDirectoryW(saved); }

    // The tests write setup.ini beside this path; ReadDebugIni's result depends on whether that
    // file exists.
    XString Program() const { return dir.Path(L"setup.exe").c_str(); }
    void WriteIni(const std::string& text) const {
        ASSERT_TRUE(dir.WriteBytes(L"setup.ini", text.data(), text.size()));
    }

    TestTempDir dir;
    wchar_t saved[MAX_PATH] = {};
};

// A missing file makes ReadDebugIni return false, yet the settings are still reset: the stale
// target is cleared.
TEST_F(DebugIniTest, NoFileChangesNothing) {
    SetupDebugSettings settings;
    settings.target = L"left over";
    EXPECT_FALSE(ReadDebugIni(Program(), settings));
    EXPECT_TRUE(settings.target.IsEmpty());
}

// The TARGET extension is compared without case, so ".EXE" counts. An exe becomes the package path
// in package mode. A .Config file switches to folder mode, with the full path as configName and
// its folder plus a backslash as baseFolder. Any other extension, or an empty target, leaves the
// package as it was. With no PARAM key, param 0 "kept" survives every case.
TEST_F(DebugIniTest, TargetDecidesByItsExtension) {
    const std::string folder(dir.Folder().begin(), dir.Folder().end());
    struct Case {
        std::string target;
        bool packageMode;
        std::wstring packagePath, configName, baseFolder;
    } cases[] = {
        {"C:\\dev\\Other.EXE", true, L"C:\\dev\\Other.EXE", L"", L""},
        {folder + "\\pkg\\vemtou.Config", false, L"C:\\original.exe",
         dir.Path(L"pkg\\vemtou.Config"), dir.Path(L"pkg\\")},
        {"C:\\dev\\notes.txt", true, L"C:\\original.exe", L"", L""},
        {"", true, L"C:\\original.exe", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        WriteIni("[DEBUG]\r\nTARGET=" + c.target + "\r\n");
        SetupDebugSettings settings;
        ASSERT_TRUE(ReadDebugIni(Program(), settings));
        SetupPackage package;
        package.packagePath = L"C:\\original.exe";
        SetupCommandLine line(L"C:\\setup\\");
        line.Parse(L"kept");
        EXPECT_TRUE(ApplyDebugIni(settings, package, line));
        EXPECT_EQ(package.packageMode, c.packageMode);
        EXPECT_EQ(package.packagePath.ToStd(), c.packagePath);
        EXPECT_EQ(package.configName.ToStd(), c.configName);
        EXPECT_EQ(package.baseFolder.ToStd(), c.baseFolder);
        EXPECT_STREQ(line.GetParam(0), L"kept");
    }
}

// Section and key names match without case. PARAM is parsed as a whole new command line: /S sets
// silent and the quoted words replace "original" as param 0. Current directories are compared
// case-insensitively. A CURDIR that does not exist makes ApplyDebugIni fail.
TEST_F(DebugIniTest, ParamReplacesTheCommandLineAndCurdirTheFolder) {
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"work").c_str(), nullptr));
    const std::wstring workPath = dir.Path(L"work");
    const std::string work(workPath.begin(), workPath.end());
    WriteIni("[debug]\r\nparam=/S \"two words\"\r\nCURDIR=" + work + "\r\n");
    SetupDebugSettings settings;
    ASSERT_TRUE(ReadDebugIni(Program(), settings));
    SetupPackage package;
    SetupCommandLine line(L"C:\\setup\\");
    line.Parse(L"original");
    EXPECT_TRUE(ApplyDebugIni(settings, package, line));
    EXPECT_TRUE(line.isSilent);
    EXPECT_STREQ(line.GetParam(0), L"two words");
    EXPECT_TRUE(package.packageMode);
    wchar_t current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    EXPECT_EQ(_wcsicmp(current, dir.Path(L"work").c_str()), 0) << current;

    settings.curDir = dir.Path(L"absent").c_str();
    EXPECT_FALSE(ApplyDebugIni(settings, package, line));
}

}  // namespace
