// An installer run through the setup stub under Wine: the stub with a package made by the
// packer around a 7z archive made by 7zz; the package's script starts the installation with
// "StartInstall" and ends with "DoExit", and the exit code is read with GetExitCodeProcess.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "packer.h"
#include "tests/setup/archive_util.h"
#include "tests/setup/stub_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

mkpackage::Bytes Text(const std::string& text) { return mkpackage::Bytes(text.begin(), text.end()); }

// The stub with a package whose script installs the archive into installFolder at once and
// ends with 40 on success, 0 on failure (so that the extraction's own code shows).
const char INSTALL_SCRIPT[] =
    "void OnInit() { StartInstall(); }\n"
    "void OnSuccess() { DoExit(40); }\n"
    "void OnFailed(string text) { DoExit(0); }\n"
    "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";

mkpackage::Bytes MakeInstaller(const std::string& archive, const std::wstring& installFolder,
                               const std::string& script = INSTALL_SCRIPT) {
    mkpackage::PackInput input;
    const std::string stub = ReadFileBytes(ToolPathFromBuild(TOVIK_SETUP_STUB));
    input.stub.assign(stub.begin(), stub.end());
    input.archive.assign(archive.begin(), archive.end());
    input.config = "setup.config";
    input.files = {
        {"setup.config",
         Text("[config]\nname_eng=Tovikdock\ntitle=Tovikdock Setup\nskin_file_name=skin.xml\n"
              "config_script=setup.xs\nlang_folder=langs\ninst_path=" + NarrowPath(installFolder) + "\n"),
         false},
        {"langs/English.lang",
         Text("[INSTALLER]\nLANG_NAME=English\nMSG_FILE_OPEN_ERROR=Could not open ${str1} for writing.\n"),
         false},
        {"skin.xml",
         Text("<XSkin><Head><WindowSize Width=\"200\" Height=\"120\"/></Head><Body>"
              "<Static Name=\"LABEL\" ID=\"LABEL\" Align=\"client\"/></Body></XSkin>"),
         false},
        {"setup.xs",
         Text(script),
         false},
    };
    mkpackage::Bytes bytes;
    std::string error;
    EXPECT_TRUE(mkpackage::BuildPackage(input, bytes, nullptr, error)) << error;
    return bytes;
}

class StubInstall : public ::testing::Test {
protected:
    void SetUp() override {
        src = dir.Path(L"src");
        install = dir.Path(L"install");
        CreateDirectoryW(src.c_str(), nullptr);
        CreateDirectoryW((src + L"\\sub").c_str(), nullptr);
        ASSERT_TRUE(WriteFileText(src + L"\\a.txt", "a"));
        ASSERT_TRUE(WriteFileText(src + L"\\sub\\b.bin", Bytes(70000, 9)));
    }
    // Writes the installer of the source folder and starts it.
    std::unique_ptr<StubRun> StartInstaller(const std::string& script = INSTALL_SCRIPT) {
        const std::wstring archive = dir.Path(L"a.7z");
        if (!Make7z(archive, src, {}, {"*"})) return nullptr;
        const mkpackage::Bytes package = MakeInstaller(ReadFileBytes(archive), install, script);
        if (!dir.WriteBytes(L"setup.exe", package.data(), package.size())) return nullptr;
        return std::make_unique<StubRun>(dir.Path(L"setup.exe"), L"");
    }

    TestTempDir dir;
    std::wstring src, install;
};

TEST_F(StubInstall, TheArchiveLandsAndTheScriptEnds) {
    REQUIRE_7ZZ();
    const std::unique_ptr<StubRun> run = StartInstaller();
    ASSERT_TRUE(run && run->started);
    EXPECT_EQ(run->Wait(), 40u);
    EXPECT_EQ(ReadFileBytes(install + L"\\a.txt"), "a");
    EXPECT_TRUE(ReadFileBytes(install + L"\\sub\\b.bin") == Bytes(70000, 9));
}

// Cancel on the box about a target that cannot be opened stops the extraction with 2, which
// becomes the exit code (the script's own is 0).
TEST_F(StubInstall, CancelOnAnUnopenableTargetEndsWithTwo) {
    REQUIRE_7ZZ();
    CreateDirectoryW(install.c_str(), nullptr);
    CreateDirectoryW((install + L"\\a.txt").c_str(), nullptr);   // a folder in the way
    const std::unique_ptr<StubRun> run = StartInstaller();
    ASSERT_TRUE(run && run->started);
    HWND box = WaitForWindow(run->info.dwProcessId, L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(BoxText(box), L"Could not open " + install + L"\\a.txt for writing.");
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(run->Wait(), 2u);
}

// A script that hides the main window before the installation: the window closes itself once
// the extraction has ended, and the process ends with the script's code (0 unless "DoExit@i"
// chose one), the files in place and the window never shown.
TEST_F(StubInstall, HiddenWindowClosesItselfAfterTheExtraction) {
    REQUIRE_7ZZ();
    struct Case {
        const char* onSuccess;
        DWORD exitCode;
    };
    const Case cases[] = {{"", 0}, {"DoExit(41);", 41}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onSuccess);
        const std::wstring marker = dir.Path(L"marker.ini");
        DeleteFileW(marker.c_str());
        std::string folded = NarrowPath(marker);
        for (char& ch : folded)
            if (ch == '\\') ch = '/';
        const std::unique_ptr<StubRun> run = StartInstaller(
            "void OnInit() { ShowMainWindow(0); StartInstall(); }\n"
            "void OnSuccess() {\n"
            "  WritePrivateProfileString(\"run\", \"success\", \"1\", \"" + folded + "\");\n"
            "  " + c.onSuccess + "\n"
            "}\n"
            "void OnFailed(string text) { DoExit(3); }\n"
            "SetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n");
        ASSERT_TRUE(run && run->started);
        bool shown = false;
        DWORD code = 0xFFFFFFFF;
        for (DWORD waited = 0; waited < STUB_WAIT_MS; waited += 50) {
            if (!VisibleWindowsOfClass(L"DUVADEZEDO").empty()) shown = true;
            code = run->Wait(50);
            if (code != 0xFFFFFFFF) break;
        }
        EXPECT_EQ(code, c.exitCode);
        EXPECT_FALSE(shown);
        EXPECT_EQ(GetPrivateProfileIntW(L"run", L"success", 0, marker.c_str()), 1u);
        EXPECT_EQ(ReadFileBytes(install + L"\\a.txt"), "a");
        EXPECT_TRUE(ReadFileBytes(install + L"\\sub\\b.bin") == Bytes(70000, 9));
    }
}

}  // namespace
