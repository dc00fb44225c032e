// An installation end to end in this process: an installer package made by the packer, with a
// 7z archive made by 7zz, started as the setup window; the test posts the start command that
// "StartInstall@v" posts, and the extraction worker's messages reach the window, its controls
// and the package's script (which records through the script debug console).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "setup/mainwnd.h"
#include "skin/controls/progress.h"
#include "tests/setup/archive_util.h"
#include "tests/setup/boxes.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

using Lines = std::vector<std::wstring>;
constexpr DWORD kWaitMs = 30000;

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        src = dir.Path(L"src");
        install = dir.Path(L"install");
        CreateDirectoryW(src.c_str(), nullptr);
    }
    void TearDown() override {
        main.reset();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        SetCurrentDirectoryW(temp);
    }

    // The package's files: a skin with the controls the window feeds and a script that prints
    // every file it is asked about, redirects the one with quotes in its name, skips
    // "skip.txt", and prints how the extraction ended.
    SetupFolder Folder() {
        SetupFolder folder = DefaultSetupFolder();
        folder.config += "inst_path=" + NarrowPath(install) + "\n";
        folder.files[L"langs\\English.lang"] +=
            "ERR_CANT_CREATE_FOLDER=Could not create ${str1}\nERR_CANT_WRITE_FILE=Could not write ${str1}\n"
            "ERR_BROKEN_ARCHIVE=The archive is damaged.\nERR_CRC_ERROR=Could not verify ${str1}\n"
            "ERR_NOT_ENOUGH_MEM=Not enough memory.\n";
        folder.files[L"skin.xml"] =
            "<XSkin><Head><WindowSize Width=\"200\" Height=\"120\"/></Head><Body>"
            "<Progress Name=\"PROGRESS_INSTALL\" ID=\"PROGRESS_INSTALL\" Align=\"top\" Height=\"10\" Max=\"1000\"/>"
            "<Static Name=\"STATIC_INSTALL_STATE\" ID=\"STATIC_INSTALL_STATE\" Align=\"top\" Height=\"10\"/>"
            "<Static Name=\"STATIC_CUR_FILE_NAME\" ID=\"STATIC_CUR_FILE_NAME\" Align=\"top\" Height=\"10\"/>"
            "</Body></XSkin>";
        const std::string installed = NarrowPath(install);
        folder.files[L"vemtou.xs"] =
            "string OnOpenFileToWrite(string name) {\n"
            "  print(name);\n"
            "  if (name == \"it's \" + '\"q\"' + \".txt\") return \"" + installed + "\\moved\\quoted.txt\";\n"
            "  if (name == \"skip.txt\") return \"\";\n"
            "}\n"
            "void OnBeforeExtract() { print(\"before\"); }\n"
            "void OnSuccess() { print(\"success\"); }\n"
            "void OnFailed(string text) { print(\"failed: \" + text); }\n";
        return folder;
    }

    // Writes the package with the archive as dir\setup.exe and starts the window from it.
    bool Start(const std::string& archive) {
        const std::vector<uint8_t> package = MakeSetupPackage(Folder(), archive);
        if (package.empty() || !dir.WriteBytes(L"setup.exe", package.data(), package.size())) return false;
        main = std::make_unique<CMainWnd>(L"");
        main->modulePath = dir.Path(L"setup.exe").c_str();
        main->uiLanguage = 0x0409;
        main->quitOnDestroy = false;
        const bool ok = main->Init();
        PumpMessagesUntilIdle(500);
        console.lines.clear();
        return ok;
    }

    // Posts the start command and waits until the script heard how it ended.
    void Install() {
        PostMessageW(main->window, WM_COMMAND, SETUP_CMD_INSTALL, 0);
        const DWORD t0 = GetTickCount();
        while (GetTickCount() - t0 < kWaitMs && main->installState != SETUP_STATE_SUCCEEDED &&
               main->installState != SETUP_STATE_FAILED)
            PumpMessagesFor(20);
        PumpMessagesUntilIdle(200);
    }

    std::wstring LastPrinted() {
        const Lines printed = console.Printed();
        return printed.empty() ? L"<nothing>" : printed.back();
    }

    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    std::wstring src, install;
    std::unique_ptr<CMainWnd> main;
};

TEST_F(InstallTest, ThePackagesArchiveLandsInTheInstallFolder) {
    REQUIRE_7ZZ();
    CreateDirectoryW((src + L"\\bin").c_str(), nullptr);
    CreateDirectoryW((src + L"\\bin\\empty").c_str(), nullptr);
    for (int i = 0; i < 95; ++i)
        ASSERT_TRUE(WriteFileText(src + L"\\bin\\f" + std::to_wstring(i) + L".txt", Bytes(i * 53, i)));
    ASSERT_TRUE(WriteFileText(src + L"\\app.exe", Bytes(200000, 5)));
    // Named in the archive afterwards: Windows file names take no '"'.
    ASSERT_TRUE(WriteFileText(src + L"\\AAAAAAAA.txt", "quoted"));
    ASSERT_TRUE(WriteFileText(src + L"\\skip.txt", "skipped"));
    const FILETIME t = {0x12345600, 0x01D5A000};
    ASSERT_TRUE(SetLastWrite(src + L"\\app.exe", t));
    SetFileAttributesW((src + L"\\bin\\f7.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    const std::wstring archive = dir.Path(L"a.7z");
    ASSERT_TRUE(Make7z(archive, src, {"-mx=5", "-mhc=off"}, {"*"}));
    SetFileAttributesW((src + L"\\bin\\f7.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    std::string bytes = ReadFileBytes(archive);
    ASSERT_TRUE(PatchName(bytes, L"AAAAAAAA.txt", L"it's \"q\".txt"));
    ASSERT_TRUE(FixHeaderCrcs(bytes));
    ASSERT_TRUE(Start(bytes));

    Install();
    EXPECT_EQ(main->installState, SETUP_STATE_SUCCEEDED);
    EXPECT_EQ(LastPrinted(), L"success");
    EXPECT_EQ(main->ExitCode(), 0);
    EXPECT_TRUE(ReadFileBytes(install + L"\\app.exe") == Bytes(200000, 5));
    EXPECT_TRUE(ReadFileBytes(install + L"\\bin\\f94.txt") == Bytes(94 * 53, 94));
    EXPECT_TRUE(GetFileAttributesW((install + L"\\bin\\empty").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    const FILETIME got = LastWrite(install + L"\\app.exe");
    EXPECT_EQ(CompareFileTime(&got, &t), 0);
    EXPECT_TRUE(ClearReadOnly(install + L"\\bin\\f7.txt"));

    // The script was asked about every file, the quoted name intact; it redirected that one and
    // skipped another.
    const Lines printed = console.Printed();
    ASSERT_EQ(printed.size(), 100u);   // 98 files, then "success"; "before" came first
    EXPECT_EQ(printed.front(), L"before");
    EXPECT_NE(std::find(printed.begin(), printed.end(), L"it's \"q\".txt"), printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), L"bin\\f94.txt"), printed.end());
    EXPECT_EQ(ReadFileBytes(install + L"\\moved\\quoted.txt"), "quoted");
    EXPECT_EQ(GetFileAttributesW((install + L"\\skip.txt").c_str()), INVALID_FILE_ATTRIBUTES);

    // The progress control and the state text reached the end.
    auto* progress = dynamic_cast<XProgress*>(main->skin.GetControl(L"PROGRESS_INSTALL"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->pos, 1000);
    EXPECT_STREQ(main->skin.GetControl(L"STATIC_INSTALL_STATE")->GetText(), L"100%");
}

TEST_F(InstallTest, FailuresReachTheScriptWithTheirText) {
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\first.txt", "first"));
    ASSERT_TRUE(WriteFileText(src + L"\\second.bin", Bytes(5000, 3)));
    ASSERT_TRUE(WriteFileText(src + L"\\AAAAAAAA.txt", "evil"));
    const std::wstring archive = dir.Path(L"a.7z");
    ASSERT_TRUE(Make7z(archive, src, {"-mx=0", "-ms=off", "-mhc=off"}, {"first.txt", "second.bin", "AAAAAAAA.txt"}));
    const std::string good = ReadFileBytes(archive);
    ASSERT_FALSE(good.empty());

    std::string corrupted = good;
    ASSERT_TRUE(CorruptStoredBytes(corrupted, Bytes(5000, 3)));
    std::string escaping = good;
    ASSERT_TRUE(PatchName(escaping, L"AAAAAAAA.txt", L"..\\evil1.txt"));
    ASSERT_TRUE(FixHeaderCrcs(escaping));

    struct Case {
        const char* label;
        std::string archive;
        bool lockPackage;   // the package file is gone when the worker opens it
        const wchar_t* printed;
    };
    const Case cases[] = {
        {"corrupted entry", corrupted, false, L"failed: Could not verify second.bin"},
        {"no 7z archive", Bytes(4096, 11), false, L"failed: ERROR:0x111"},
        {"no archive at all", "", false, L"failed: ERROR:0x111"},
        {"name leaving the folder", escaping, false, L"failed: ERROR:0x110"},
        {"package unopenable", good, true, L"failed: ERROR:0x108"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(Start(c.archive));
        if (c.lockPackage) {
            ASSERT_TRUE(MoveFileW(dir.Path(L"setup.exe").c_str(), dir.Path(L"gone.exe").c_str()));
        }
        Install();
        EXPECT_EQ(main->installState, SETUP_STATE_FAILED);
        EXPECT_EQ(LastPrinted(), c.printed);
        EXPECT_EQ(main->ExitCode(), 0);
        main.reset();
        DeleteFileW(dir.Path(L"gone.exe").c_str());
    }
    EXPECT_EQ(GetFileAttributesW(dir.Path(L"evil1.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(InstallTest, ATargetThatCannotBeOpenedAsksRetryOrCancel) {
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\a.txt", "a"));
    const std::wstring archive = dir.Path(L"a.7z");
    ASSERT_TRUE(Make7z(archive, src, {}, {"a.txt"}));
    ASSERT_TRUE(Start(ReadFileBytes(archive)));
    // A folder in the way of the file.
    CreateDirectoryW(install.c_str(), nullptr);
    CreateDirectoryW((install + L"\\a.txt").c_str(), nullptr);
    BoxRecorder::Answer() = IDCANCEL;
    Install();
    BoxRecorder::Answer() = IDOK;
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, L"Could not open " + install + L"\\a.txt for writing.");
    EXPECT_EQ(boxes.Shown()[0].caption, L"Tovikdock Uninstall");
    EXPECT_EQ(boxes.Shown()[0].style, UINT(MB_RETRYCANCEL | MB_ICONERROR));
    EXPECT_EQ(LastPrinted(), L"failed: Could not open " + install + L"\\a.txt");
    EXPECT_EQ(main->ExitCode(), 2);
}

// The old file goes to "app.exe.1.tmp" so that the new one can be written; that file is
// deleted at once, unless another process runs it (held suspended until the case ends).
TEST_F(InstallTest, AnExistingTargetIsMovedAsideAndKeptWhileRunning) {
    REQUIRE_7ZZ();
    ASSERT_TRUE(WriteFileText(src + L"\\app.exe", "new"));
    const std::wstring archive = dir.Path(L"a.7z");
    ASSERT_TRUE(Make7z(archive, src, {}, {"app.exe"}));
    CreateDirectoryW(install.c_str(), nullptr);
    const std::wstring target = install + L"\\app.exe";
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "not running");
        DeleteFileW((target + L".1.tmp").c_str());
        ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), target.c_str(), FALSE));
        STARTUPINFOW startup{sizeof(startup)};
        PROCESS_INFORMATION process{};
        std::wstring line = L"\"" + target + L"\"";
        if (running) {
            ASSERT_TRUE(CreateProcessW(target.c_str(), line.data(), nullptr, nullptr, FALSE,
                                       CREATE_SUSPENDED, nullptr, nullptr, &startup, &process));
        }
        ASSERT_TRUE(Start(ReadFileBytes(archive)));
        Install();
        EXPECT_EQ(LastPrinted(), L"success");
        EXPECT_EQ(ReadFileBytes(target), "new");
        EXPECT_EQ(GetFileAttributesW((target + L".1.tmp").c_str()) != INVALID_FILE_ATTRIBUTES, running);
        if (running) {
            TerminateProcess(process.hProcess, 0);
            WaitForSingleObject(process.hProcess, 5000);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        main.reset();
    }
}

}  // namespace
