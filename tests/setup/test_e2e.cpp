// The setup stub under Wine: a stub with a package made by the packer starts, shows the
// package's skin from its deflated ZIP in memory, and ends with the script's exit code, read
// with GetExitCodeProcess (Wine's Unix exit status keeps only 8 bits). Damaged packages show
// their box ("#32770", closed by the test) and end with 1. The relaunch from a temporary copy
// starts the copy under the next free name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "packer.h"
#include "tests/setup/fixtures.h"
#include "tests/setup/stub_process.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

constexpr COLORREF kFill = RGB(0x30, 0x60, 0xC0);

mkpackage::Bytes Text(const std::string& text) { return mkpackage::Bytes(text.begin(), text.end()); }

std::string StubBytes() { return ReadFileBytes(ToolPathFromBuild(TOVIK_SETUP_STUB)); }

// The package's files: a 200x120 skin filled by a PNG of one colour, and the script.
std::vector<mkpackage::PackFile> PackageFiles(const std::string& extraConfig, const std::string& script) {
    PngImage fill;
    fill.width = 200;
    fill.height = 120;
    fill.colourType = 2;
    for (int i = 0; i < fill.width * fill.height; ++i) {
        fill.pixels.push_back(GetRValue(kFill));
        fill.pixels.push_back(GetGValue(kFill));
        fill.pixels.push_back(GetBValue(kFill));
    }
    const Bytes png = WritePngWithLibpng(fill);
    return {
        {"vemtou.config",
         Text("[config]\nname_eng=Tovikdock\ntitle=Tovikdock Uninstall\nskin_file_name=vemtou.xml\n"
              "config_script=vemtou.xs\nlang_folder=langs.inst\n" + extraConfig),
         false},
        {"langs.inst/English.lang", Text("[INSTALLER]\nLANG_NAME=English\n"), false},
        {"vemtou.xml",
         Text("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XSkin><Head><WindowSize Width=\"200\" "
              "Height=\"120\"/></Head><Body><Static Name=\"FILL\" ID=\"FILL\" Align=\"client\" "
              "Image=\"images/fill.png\"/></Body></XSkin>\n"),
         false},
        {"images/fill.png", mkpackage::Bytes(png.begin(), png.end()), false},
        {"vemtou.xs", Text(script), false},
    };
}

// The stub with a package of those files.
mkpackage::Bytes MakePackage(const std::string& extraConfig, const std::string& script) {
    mkpackage::PackInput input;
    const std::string stub = StubBytes();
    input.stub.assign(stub.begin(), stub.end());
    input.config = "vemtou.config";
    input.files = PackageFiles(extraConfig, script);
    mkpackage::Bytes bytes;
    std::string error;
    EXPECT_TRUE(mkpackage::BuildPackage(input, bytes, nullptr, error)) << error;
    return bytes;
}

const char kEnterExits[] = "void OnEnterKey() { DoExit(300); }\n";

// Checks the running stub's window and pixels, presses Enter, and returns the exit code.
DWORD ShowAndExitWithEnter(StubRun& run) {
    HWND window = WaitForWindow(run.info.dwProcessId, L"DUVADEZEDO");
    if (!window) {
        HWND box = WaitForWindow(run.info.dwProcessId, L"#32770", 100);
        ADD_FAILURE() << "no setup window; a box says: " << (box ? NarrowAscii(BoxText(box)) : "(none)");
        return 0xFFFFFFFF;
    }
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Tovikdock Uninstall");
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 120);
    Sleep(800);   // painted, and Enter is taken from 700 ms after the show
    EXPECT_EQ(ScreenPixelAt(window, 100, 60), kFill);
    EXPECT_EQ(ScreenPixelAt(window, 3, 3), kFill);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    return run.Wait();
}

TEST(SetupStubRun, ShowsThePackageSkinAndEndsWithTheScriptsCode) {
    TestTempDir dir;
    const mkpackage::Bytes package = MakePackage("launch_in_temp=1\n", kEnterExits);
    // Its name carries the marker: it runs where it is, and its exit code reaches the test.
    ASSERT_TRUE(dir.WriteBytes(L"Tovikdock~vemto~temp~.exe", package.data(), package.size()));
    StubRun run(dir.Path(L"Tovikdock~vemto~temp~.exe"), L"/S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(ShowAndExitWithEnter(run), 300u);
}

TEST(SetupStubRun, FolderModeThroughTheDebugIni) {
    TestTempDir dir;
    const std::string stub = StubBytes();
    ASSERT_TRUE(dir.WriteBytes(L"setup.exe", stub.data(), stub.size()));
    for (const std::string folder : {"langs.inst", "images"})
        CreateDirectoryW(dir.Path(std::wstring(folder.begin(), folder.end()).c_str()).c_str(), nullptr);
    for (const mkpackage::PackFile& file : PackageFiles("", kEnterExits)) {
        std::wstring name(file.name.begin(), file.name.end());
        for (wchar_t& c : name)
            if (c == L'/') c = L'\\';
        ASSERT_TRUE(dir.WriteBytes(name.c_str(), file.data.data(), file.data.size()));
    }
    std::string ini = "[DEBUG]\nTARGET=";
    for (wchar_t c : dir.Path(L"vemtou.config")) ini += char(c);
    ini += "\n";
    ASSERT_TRUE(dir.WriteBytes(L"setup.ini", ini.data(), ini.size()));
    StubRun run(dir.Path(L"setup.exe"), L"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(ShowAndExitWithEnter(run), 300u);
}

TEST(SetupStubRun, DamagedPackagesShowTheirBoxAndEndWithOne) {
    const mkpackage::Bytes good = MakePackage("", kEnterExits);
    struct Case {
        const char* label;
        size_t offset;   // from the end
    };
    // A byte of the ZIP (inside the whole-file CRC) and a byte of the trailer's signature.
    for (const Case& c : {Case{"zip byte", 400}, Case{"trailer signature", 2}}) {
        SCOPED_TRACE(c.label);
        TestTempDir dir;
        mkpackage::Bytes bad = good;
        bad[bad.size() - c.offset] ^= 0x5A;
        ASSERT_TRUE(dir.WriteBytes(L"setup.exe", bad.data(), bad.size()));
        StubRun run(dir.Path(L"setup.exe"), L"/S");
        ASSERT_TRUE(run.started);
        HWND box = WaitForWindow(run.info.dwProcessId, L"#32770");
        ASSERT_NE(box, nullptr);
        const std::wstring text = BoxText(box);
        EXPECT_EQ(text, L"Installer intergrity check has failed. Please try downloading the installation "
                        L"file again. \r\n\r\n" + dir.Path(L"setup.exe"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(run.Wait(), 1u);
    }
}

TEST(SetupStubRun, RelaunchRunsTheVerifiedCopyUnderTheNextFreeName) {
    TestTempDir dir;
    const mkpackage::Bytes package = MakePackage("launch_in_temp=1\n", kEnterExits);
    ASSERT_TRUE(dir.WriteBytes(L"Uninstall.exe", package.data(), package.size()));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring first = std::wstring(temp) + L"Tovikdock~vemto~temp~.exe";
    const std::wstring second = std::wstring(temp) + L"Tovikdock1~vemto~temp~.exe";
    DeleteFileW(first.c_str());
    DeleteFileW(second.c_str());
    CopyReaper reaper({first, second});

    StubRun run(dir.Path(L"Uninstall.exe"), L"");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Wait(), 0u);   // the first instance ends as soon as the copy runs
    HWND copyWindow = WaitForWindow(0, L"DUVADEZEDO");
    ASSERT_NE(copyWindow, nullptr);
    EXPECT_EQ(LowerAscii(ImageOf(ProcessOf(copyWindow))), LowerAscii(first));
    EXPECT_EQ(ReadFileBytes(first), std::string(package.begin(), package.end()));

    // While that copy runs, the next run takes the next name.
    StubRun again(dir.Path(L"Uninstall.exe"), L"");
    ASSERT_TRUE(again.started);
    EXPECT_EQ(again.Wait(), 0u);
    HWND secondWindow = nullptr;
    for (DWORD waited = 0; waited < STUB_WAIT_MS && !secondWindow; waited += 50) {
        for (HWND w : VisibleWindowsOfClass(L"DUVADEZEDO"))
            if (w != copyWindow) secondWindow = w;
        if (!secondWindow) Sleep(50);
    }
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_EQ(LowerAscii(ImageOf(ProcessOf(secondWindow))), LowerAscii(second));

    for (HWND window : {copyWindow, secondWindow}) {
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ProcessOf(window));
        Sleep(800);
        PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
        if (process) {
            EXPECT_EQ(WaitForSingleObject(process, STUB_WAIT_MS), WAIT_OBJECT_0);
            CloseHandle(process);
        }
    }
}

}  // namespace
