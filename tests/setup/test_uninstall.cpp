// The built "Uninstall.exe" under Wine, run as a process against an installation of the real
// launcher that the test lays out as the installer would: its files in an install folder, the
// uninstall key with "InstallLocation", the Run value and uninstall values of
// "/postinstall /autostart" (written by the launcher itself), its groups under
// "Software\Tovikdock", and shortcuts in the "Programs" and "Desktop" folders that HKCU
// "Shell Folders" names. Files, shortcuts and registry are checked before and after.
//
// The uninstaller always relaunches from a temporary copy; a copy named with "~vemto~temp~"
// runs where it is, so most cases run such a copy directly and read its own exit code.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>
#include <shlobj.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/setup/stub_process.h"
#include "tests/support/png_dump.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

const wchar_t UNINSTALL_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovikdock";
const wchar_t SETTINGS_KEY[] = L"Software\\Tovikdock";
const wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t SHELL_FOLDERS_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t USER_SHELL_FOLDERS_KEY[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t LAUNCHER_CLASS[] = L"TovikdockClass";
const wchar_t SETUP_CLASS[] = L"DUVADEZEDO";
const wchar_t KOREAN_NAME[] = L"\xD1A0\xBE45\xB3C5";   // the product's Korean name
// The uninstaller's light background.
constexpr COLORREF BACKGROUND = RGB(0xf7, 0xf9, 0xfc);
constexpr int CMD_CANCEL = 32786;

bool KeyExists(const wchar_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

bool ValueExists(const wchar_t* key, const wchar_t* value) {
    return RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring ReadText(const wchar_t* key, const wchar_t* value) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return L"<absent>";
    return buffer;
}

void WriteText(const wchar_t* key, const wchar_t* value, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_SZ, text.c_str(),
                              DWORD((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << NarrowAscii(path);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

void CopyInto(const char* buildPath, const std::wstring& to) {
    ASSERT_TRUE(CopyFileW(ToolPathFromBuild(buildPath).c_str(), to.c_str(), FALSE)) << NarrowAscii(to);
}

// A shell link to target, saved as link.
void MakeShortcut(const std::wstring& link, const std::wstring& target) {
    IShellLinkW* shell = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                               reinterpret_cast<void**>(&shell)),
              S_OK);
    shell->SetPath(target.c_str());
    IPersistFile* file = nullptr;
    ASSERT_EQ(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
    EXPECT_EQ(file->Save(link.c_str(), TRUE), S_OK) << NarrowAscii(link);
    file->Release();
    shell->Release();
}

// Removes the launcher's registry entries (keys, Run value).
void ResetLauncherRegistry() {
    RegDeleteTreeW(HKEY_CURRENT_USER, UNINSTALL_KEY);
    RegDeleteTreeW(HKEY_CURRENT_USER, SETTINGS_KEY);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, RUN_KEY, L"Tovikdock");
}

// The "Programs" and "Desktop" folders pointed at the test's folders and put back afterwards:
// "Shell Folders", which the uninstaller's script reads, and "User Shell Folders", from which
// the shell writes "Shell Folders" again whenever a program asks it for such a folder.
class ShellFolders {
public:
    ShellFolders(const std::wstring& programs, const std::wstring& desktop) {
        for (const wchar_t* key : {SHELL_FOLDERS_KEY, USER_SHELL_FOLDERS_KEY}) {
            for (const wchar_t* name : {L"Programs", L"Desktop"}) {
                Saved value{key, name};
                BYTE data[2048];
                DWORD size = sizeof(data);
                value.present = RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                                             data, &size) == ERROR_SUCCESS;
                value.data.assign(data, data + (value.present ? size : 0));
                saved.push_back(value);
            }
            WriteText(key, L"Programs", programs);
            WriteText(key, L"Desktop", desktop + L"\\");   // a final separator too
        }
    }
    ~ShellFolders() {
        for (const Saved& value : saved) {
            if (value.present)
                RegSetKeyValueW(HKEY_CURRENT_USER, value.key, value.name, value.type, value.data.data(),
                                DWORD(value.data.size()));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, value.key, value.name);
        }
    }

private:
    struct Saved {
        const wchar_t* key;
        const wchar_t* name;
        bool present = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    std::vector<Saved> saved;
};

// Every file and shortcut of an installation, and things that are not the launcher's.
struct Installation {
    TestTempDir root;
    std::wstring folder, programs, desktop;

    std::wstring In(const std::wstring& name) const { return folder + L"\\" + name; }
    // The launcher's own files and shortcuts.
    std::vector<std::wstring> Ours() const {
        return {In(L"Tovikdock.exe"),
                In(L"skin.zip"),
                In(L"langs\\english.lang"),
                In(L"langs\\korean.lang"),
                In(L"Uninstall.exe"),
                programs + L"\\Tovikdock\\Tovikdock.lnk",
                programs + L"\\" + KOREAN_NAME + L"\\" + KOREAN_NAME + L".lnk",
                programs + L"\\Tovikdock.lnk",
                desktop + L"\\Tovikdock.lnk",
                desktop + L"\\" + KOREAN_NAME + L".lnk"};
    }
    // Folders that go when emptied.
    std::vector<std::wstring> OurFolders() const {
        return {In(L"langs"), programs + L"\\Tovikdock", programs + L"\\" + KOREAN_NAME};
    }
    // What the user keeps.
    std::vector<std::wstring> Theirs() const {
        return {In(L"notes.txt"), desktop + L"\\Other.lnk", programs + L"\\Other\\Other.lnk"};
    }
};

class Uninstaller : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitialize(nullptr);
        ResetLauncherRegistry();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        tempFolder = temp;
    }
    void TearDown() override {
        ResetLauncherRegistry();
        CoUninitialize();
    }

    // Lays out the installation: files, shortcuts, the launcher's "/postinstall /autostart",
    // the installer's "InstallLocation" (with a final separator when asked), its groups.
    void Install(bool trailingSeparator = false) {
        inst.folder = inst.root.Folder() + L"\\Apps\\Tovikdock";
        inst.programs = inst.root.Folder() + L"\\Start Menu\\Programs";
        inst.desktop = inst.root.Folder() + L"\\Desktop";
        for (const std::wstring& folder :
             {inst.root.Folder() + L"\\Apps", inst.folder, inst.In(L"langs"), inst.root.Folder() + L"\\Start Menu",
              inst.programs, inst.programs + L"\\Tovikdock", inst.programs + L"\\" + KOREAN_NAME,
              inst.programs + L"\\Other", inst.desktop})
            CreateDirectoryW(folder.c_str(), nullptr);
        CopyInto(TOVIK_LAUNCHER_EXE, inst.In(L"Tovikdock.exe"));
        CopyInto(TOVIK_LAUNCHER_SKIN_ZIP, inst.In(L"skin.zip"));
        CopyInto(TOVIK_UNINSTALLER, inst.In(L"Uninstall.exe"));
        WriteBytes(inst.In(L"langs\\english.lang"), "[GENERAL]\nLANG_NAME=English\n");
        WriteBytes(inst.In(L"langs\\korean.lang"), "[GENERAL]\nLANG_NAME=Korean\n");
        WriteBytes(inst.In(L"notes.txt"), "the user's own\n");
        const std::wstring exe = inst.In(L"Tovikdock.exe");
        for (const std::wstring& link : inst.Ours())
            if (link.size() > 4 && link.compare(link.size() - 4, 4, L".lnk") == 0) MakeShortcut(link, exe);
        MakeShortcut(inst.desktop + L"\\Other.lnk", exe);
        MakeShortcut(inst.programs + L"\\Other\\Other.lnk", exe);
        folders.reset();   // the previous layout's values go back first
        folders = std::make_unique<ShellFolders>(inst.programs, inst.desktop);

        StubRun postinstall(exe, L"/postinstall /autostart");
        ASSERT_TRUE(postinstall.started);
        ASSERT_EQ(postinstall.Wait(), 0u);
        WriteText(UNINSTALL_KEY, L"InstallLocation", inst.folder + (trailingSeparator ? L"\\" : L""));
        const wchar_t groups[] = L"Tools\0Games\0";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, SETTINGS_KEY, L"GroupNames", REG_MULTI_SZ, groups,
                                  sizeof(groups)),
                  ERROR_SUCCESS);
        WriteText(SETTINGS_KEY, L"Group0", L"C:\\Windows\\notepad.exe\x1fNotepad\x1f\x1f");
        WriteText(SETTINGS_KEY, L"Language", L"");
        ASSERT_TRUE(ValueExists(RUN_KEY, L"Tovikdock"));
        ASSERT_TRUE(ValueExists(UNINSTALL_KEY, L"DisplayVersion"));
        for (const std::wstring& path : inst.Ours()) ASSERT_TRUE(Exists(path)) << NarrowAscii(path);
    }

    // The uninstaller copied as its own temporary copy, which runs where it is.
    std::wstring TempCopy() {
        const std::wstring copy = inst.root.Folder() + L"\\Tovikdock~vemto~temp~.exe";
        CopyFileW(ToolPathFromBuild(TOVIK_UNINSTALLER).c_str(), copy.c_str(), FALSE);
        return copy;
    }

    void ExpectRemoved(bool settingsToo) {
        for (const std::wstring& path : inst.Ours()) EXPECT_FALSE(Exists(path)) << NarrowAscii(path);
        for (const std::wstring& path : inst.OurFolders()) EXPECT_FALSE(Exists(path)) << NarrowAscii(path);
        for (const std::wstring& path : inst.Theirs()) EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
        EXPECT_TRUE(Exists(inst.folder));   // the user's notes.txt stays in it
        EXPECT_FALSE(ValueExists(RUN_KEY, L"Tovikdock"));
        EXPECT_FALSE(KeyExists(UNINSTALL_KEY));
        EXPECT_EQ(KeyExists(SETTINGS_KEY), !settingsToo);
    }

    void ExpectUntouched() {
        for (const std::wstring& path : inst.Ours()) EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
        for (const std::wstring& path : inst.Theirs()) EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
        EXPECT_TRUE(ValueExists(RUN_KEY, L"Tovikdock"));
        EXPECT_EQ(ReadText(UNINSTALL_KEY, L"InstallLocation"), inst.folder);
        EXPECT_TRUE(ValueExists(SETTINGS_KEY, L"GroupNames"));
    }

    // The launcher started from the install folder, with its window shown.
    std::unique_ptr<StubRun> StartLauncher() {
        auto launcher = std::make_unique<StubRun>(inst.In(L"Tovikdock.exe"), L"");
        EXPECT_TRUE(launcher->started);
        EXPECT_NE(WaitForWindow(launcher->info.dwProcessId, LAUNCHER_CLASS), nullptr);
        return launcher;
    }

    Installation inst;
    std::unique_ptr<ShellFolders> folders;
    std::wstring tempFolder;
};

// Milliseconds of a silent run of the temporary copy, printed for the closing figures.
DWORD TimedSilentRun(const std::wstring& copy, const char* label) {
    const auto start = std::chrono::steady_clock::now();
    StubRun run(copy, L"/S");
    EXPECT_TRUE(run.started);
    const DWORD code = run.Wait();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("[ wall time ] silent uninstall %s: %lld ms\n", label, static_cast<long long>(ms.count()));
    return code;
}

TEST_F(Uninstaller, SilentRemovesExactlyTheLaunchersFilesAndEntries) {
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing ? "InstallLocation with a final separator" : "without");
        Install(trailing);
        EXPECT_EQ(TimedSilentRun(TempCopy(), "without a running launcher"), 0u);
        ExpectRemoved(false);
        EXPECT_EQ(ReadText(SETTINGS_KEY, L"Group0"), L"C:\\Windows\\notepad.exe\x1fNotepad\x1f\x1f");
        ResetLauncherRegistry();
    }
}

TEST_F(Uninstaller, SilentClosesTheRunningLauncherFirst) {
    Install();
    auto launcher = StartLauncher();
    ASSERT_FALSE(ValueExists(SETTINGS_KEY, L"MainWindowRect"));
    EXPECT_EQ(TimedSilentRun(TempCopy(), "with a running launcher"), 0u);
    EXPECT_EQ(launcher->Wait(5000), 0u);   // ended by its close, with exit code 0
    EXPECT_TRUE(ValueExists(SETTINGS_KEY, L"MainWindowRect"));   // it saved its settings
    ExpectRemoved(false);
}

// A window of the launcher's class that never closes.
LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Uninstaller, SilentGivesUpOnAWindowThatRefusesToClose) {
    Install();
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RefusingProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = LAUNCHER_CLASS;
    RegisterClassW(&windowClass);
    HWND refusing = CreateWindowExW(0, LAUNCHER_CLASS, L"Tovikdock", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(refusing, nullptr);
    StubRun run(TempCopy(), L"/S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Wait(), 1u);   // the test's messages flow meanwhile: WM_CLOSE arrives, refused
    EXPECT_TRUE(IsWindow(refusing));
    ExpectUntouched();
    DestroyWindow(refusing);
    UnregisterClassW(LAUNCHER_CLASS, GetModuleHandleW(nullptr));
}

TEST_F(Uninstaller, WithoutAnInstallationEndsWith904AndCreatesNothing) {
    const std::wstring copy = TempCopy();
    // No uninstall key; then a key whose folder holds no "Uninstall.exe".
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "folder without Uninstall.exe" : "no uninstall key");
        if (key) WriteText(UNINSTALL_KEY, L"InstallLocation", inst.root.Folder());
        StubRun silent(copy, L"/S");
        ASSERT_TRUE(silent.started);
        EXPECT_EQ(silent.Wait(), 904u);
        // Shown: the box says so.
        StubRun shown(copy, L"");
        ASSERT_TRUE(shown.started);
        HWND box = WaitForWindow(shown.info.dwProcessId, L"#32770");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(BoxText(box), L"Tovikdock installation could not be found.");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(shown.Wait(), 904u);
        EXPECT_EQ(KeyExists(UNINSTALL_KEY), key);
        EXPECT_FALSE(KeyExists(SETTINGS_KEY));   // reading "Language" created nothing
    }
}

TEST_F(Uninstaller, NotX64EndsWith905AndTouchesNothing) {
    Install();
    StubRun run(TempCopy(), L"/32 /S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Wait(), 905u);
    ExpectUntouched();
}

// Files of the launcher's names that belong to someone else, laid into a folder and taken away
// again (with a "langs" folder only when there was none).
class Decoys {
public:
    explicit Decoys(const std::wstring& folder) : folder(folder) {
        madeLangs = CreateDirectoryW((folder + L"\\langs").c_str(), nullptr) != FALSE;
        for (const std::wstring& path : Paths()) {
            EXPECT_FALSE(Exists(path)) << NarrowAscii(path);   // never one of the system's own
            WriteBytes(path, "someone else's\n");
        }
    }
    ~Decoys() {
        for (const std::wstring& path : Paths()) DeleteFileW(path.c_str());
        if (madeLangs) RemoveDirectoryW((folder + L"\\langs").c_str());
    }
    std::vector<std::wstring> Paths() const {
        return {folder + L"\\Tovikdock.exe", folder + L"\\skin.zip", folder + L"\\Uninstall.exe",
                folder + L"\\langs\\tovik-decoy.lang"};
    }
    void ExpectKept() const {
        for (const std::wstring& path : Paths()) EXPECT_EQ(ReadFileBytes(path), "someone else's\n") << NarrowAscii(path);
    }

private:
    std::wstring folder;
    bool madeLangs = false;
};

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// The root of the drive Windows is on, such as "C:\"; empty when it cannot be found.
std::wstring WindowsDriveRoot() {
    wchar_t windows[MAX_PATH] = {};
    if (GetWindowsDirectoryW(windows, MAX_PATH) < 3) return std::wstring();
    return std::wstring(windows).substr(0, 3);
}

// An installation registered in a folder that holds other programs' or the user's files is
// refused before anything is touched: silent, exit code 906; the uninstall key, the launcher's
// Run value, its shortcuts and the files of our names in that folder all stay.
TEST_F(Uninstaller, SilentRefusesAFolderThatHoldsOthersFilesWith906) {
    Install();
    const std::wstring copy = TempCopy();
    wchar_t windows[MAX_PATH] = {}, system[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    struct Case {
        const char* label;
        std::wstring folder;
        std::wstring registered;   // as "InstallLocation" names it
    };
    const std::wstring drive = std::wstring(windows).substr(0, 3);
    const Case cases[] = {
        {"drive root", drive, drive},
        {"drive root without its separator", drive, drive.substr(0, 2)},
        {"Windows folder", windows, windows},
        {"system folder", system, std::wstring(system) + L"\\"},
        {"Program Files", KnownFolder(CSIDL_PROGRAM_FILES), KnownFolder(CSIDL_PROGRAM_FILES)},
        {"Program Files (x86)", KnownFolder(CSIDL_PROGRAM_FILESX86), KnownFolder(CSIDL_PROGRAM_FILESX86)},
        {"profile", KnownFolder(CSIDL_PROFILE), KnownFolder(CSIDL_PROFILE)},
        {"Desktop", KnownFolder(CSIDL_DESKTOPDIRECTORY), KnownFolder(CSIDL_DESKTOPDIRECTORY)},
        {"Documents", KnownFolder(CSIDL_PERSONAL), KnownFolder(CSIDL_PERSONAL)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.folder.empty());
        Decoys decoys(c.folder);
        WriteText(UNINSTALL_KEY, L"InstallLocation", c.registered);
        StubRun run(copy, L"/S");
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.Wait(), 906u);
        decoys.ExpectKept();
        EXPECT_EQ(ReadText(UNINSTALL_KEY, L"InstallLocation"), c.registered);
        EXPECT_TRUE(ValueExists(UNINSTALL_KEY, L"DisplayVersion"));
        EXPECT_TRUE(ValueExists(RUN_KEY, L"Tovikdock"));   // "/cleanup" did not run
        for (const std::wstring& path : inst.Ours()) EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
        EXPECT_TRUE(ValueExists(SETTINGS_KEY, L"GroupNames"));
    }
    // The same installation registered where it is goes as usual.
    WriteText(UNINSTALL_KEY, L"InstallLocation", inst.folder);
    StubRun run(copy, L"/S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Wait(), 0u);
    ExpectRemoved(false);
}

// The uninstaller's window, shown: waits for it and for Enter to be taken (700 ms after the show).
HWND ShownWindow(StubRun& run) {
    HWND window = WaitForWindow(run.info.dwProcessId, SETUP_CLASS);
    if (!window) {
        HWND box = WaitForWindow(run.info.dwProcessId, L"#32770", 100);
        ADD_FAILURE() << "no uninstaller window; a box says: " << (box ? NarrowAscii(BoxText(box)) : "(none)");
        return nullptr;
    }
    Sleep(800);
    return window;
}

std::wstring TitleOf(HWND window) {
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    return title;
}

TEST_F(Uninstaller, ShowsItsSkinInTheLaunchersLanguageAndCancelKeepsEverything) {
    Install();
    const std::wstring copy = TempCopy();
    struct Case {
        const wchar_t* language;
        std::wstring title;
    };
    const Case cases[] = {{L"", L"Uninstall Tovikdock"},
                          {L"english", L"Uninstall Tovikdock"},
                          {L"korean", std::wstring(KOREAN_NAME) + L" \xC81C\xAC70"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowAscii(c.language));
        WriteText(SETTINGS_KEY, L"Language", c.language);
        StubRun run(copy, L"");
        ASSERT_TRUE(run.started);
        HWND window = ShownWindow(run);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(TitleOf(window), c.title);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, 520);
        EXPECT_EQ(client.bottom, 200);
        EXPECT_EQ(ScreenPixelAt(window, 5, 5), BACKGROUND);
        PostMessageW(window, WM_COMMAND, CMD_CANCEL, 0);
        EXPECT_EQ(run.Wait(), 0u);
        ExpectUntouched();
    }
}

// Client-area points of the skin: the check box (left of the bottom band) and the status text.
constexpr POINT CHECK_BOX{34, 158};
constexpr POINT ACTION_BUTTON{344, 158};
constexpr RECT STATUS_AREA{36, 68, 496, 132};

void Click(HWND window, POINT point) {
    const LPARAM at = MAKELPARAM(point.x, point.y);
    PostMessageW(window, WM_MOUSEMOVE, 0, at);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
    Sleep(300);
}

TEST_F(Uninstaller, ShownWithTheBoxTickedAlsoRemovesGroupsAndSettings) {
    Install();
    StubRun run(TempCopy(), L"");
    ASSERT_TRUE(run.started);
    HWND window = ShownWindow(run);
    ASSERT_NE(window, nullptr);
    Click(window, CHECK_BOX);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(run.Wait(), 0u);
    ExpectRemoved(true);
}

// The status area's pixels that differ from the background, from one copy of the screen.
int MarkedPixels(HWND window) {
    POINT origin{STATUS_AREA.left, STATUS_AREA.top};
    ClientToScreen(window, &origin);
    const int width = STATUS_AREA.right - STATUS_AREA.left, height = STATUS_AREA.bottom - STATUS_AREA.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    int marked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) marked += GetPixel(memory, x, y) != BACKGROUND;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return marked;
}

// Shown, the refusal is the status text; the action button, Enter and a click on it remove
// nothing, and the window is closed with its cancel button.
TEST_F(Uninstaller, ShownSaysSoForAFolderThatHoldsOthersFilesAndRemovesNothing) {
    Install();
    const std::wstring drive = WindowsDriveRoot();
    ASSERT_FALSE(drive.empty());
    Decoys decoys(drive);
    WriteText(UNINSTALL_KEY, L"InstallLocation", drive);
    StubRun run(TempCopy(), L"");
    ASSERT_TRUE(run.started);
    HWND window = ShownWindow(run);
    ASSERT_NE(window, nullptr);
    EXPECT_GT(MarkedPixels(window), 20);   // the status text says why
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    Click(window, ACTION_BUTTON);
    Sleep(1000);
    EXPECT_EQ(run.Wait(0), 0xFFFFFFFFu);   // still open: nothing was done
    decoys.ExpectKept();
    EXPECT_EQ(ReadText(UNINSTALL_KEY, L"InstallLocation"), drive);
    PostMessageW(window, WM_COMMAND, CMD_CANCEL, 0);
    EXPECT_EQ(run.Wait(), 0u);
    decoys.ExpectKept();
    for (const std::wstring& path : inst.Ours()) EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
    EXPECT_TRUE(ValueExists(RUN_KEY, L"Tovikdock"));
}

// The window's client area as the screen shows it: 0xAARRGGBB pixels, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    COLORREF At(int x, int y) const {
        const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

Picture ClientPicture(HWND window) {
    Picture picture;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    picture.width = client.right;
    picture.height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY));
    SelectObject(memory, previous);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width, -picture.height, 1, 32, BI_RGB};
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    EXPECT_EQ(GetDIBits(memory, bitmap, 0, UINT(picture.height), picture.pixels.data(), &info, DIB_RGB_COLORS),
              picture.height);
    for (uint32_t& p : picture.pixels) p |= 0xFF000000u;   // the screen has no alpha: opaque
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// Where the status text may be drawn in the client area: between the heading band (60 pixels)
// and the buttons (36 pixels above the bottom margin of 24), and inside the window's side
// margins of 24; the status control's own bottom edge lies 8 pixels above the buttons.
constexpr int SIDE_MARGIN = 24;
constexpr int STATUS_BAND_TOP = 60;
constexpr int STATUS_BAND_BOTTOM = 140;
constexpr int STATUS_CONTROL_BOTTOM = 132;

// The extent of the pixels that differ from the background in the status band, and the runs of
// rows holding such pixels (the text's lines).
struct Ink {
    RECT extent{INT_MAX, INT_MAX, -1, -1};   // right and bottom inclusive
    int lines = 0;
};

Ink StatusInk(const Picture& picture) {
    Ink ink;
    bool inLine = false;
    for (int y = STATUS_BAND_TOP; y < STATUS_BAND_BOTTOM && y < picture.height; ++y) {
        bool marked = false;
        for (int x = 0; x < picture.width; ++x) {
            if (picture.At(x, y) == BACKGROUND) continue;
            marked = true;
            ink.extent.left = std::min<LONG>(ink.extent.left, x);
            ink.extent.right = std::max<LONG>(ink.extent.right, x);
            ink.extent.top = std::min<LONG>(ink.extent.top, y);
            ink.extent.bottom = std::max<LONG>(ink.extent.bottom, y);
        }
        if (marked && !inLine) ++ink.lines;
        inLine = marked;
    }
    return ink;
}

// Shown, the refusal is longer than one line of the window: it is drawn whole, on the lines it
// needs, inside the window's margins; its last line is not cut by the bottom of the status
// control. The pictures are kept as uninstaller_refusal_<language>.png among the artifacts.
TEST_F(Uninstaller, ShownRefusalIsDrawnWholeInsideTheWindow) {
    Install();
    const std::wstring drive = WindowsDriveRoot();
    ASSERT_FALSE(drive.empty());
    Decoys decoys(drive);
    WriteText(UNINSTALL_KEY, L"InstallLocation", drive);
    const std::wstring copy = TempCopy();
    for (const wchar_t* language : {L"english", L"korean"}) {
        SCOPED_TRACE(NarrowAscii(language));
        WriteText(SETTINGS_KEY, L"Language", language);
        StubRun run(copy, L"");
        ASSERT_TRUE(run.started);
        HWND window = ShownWindow(run);
        ASSERT_NE(window, nullptr);
        const Picture picture = ClientPicture(window);
        ASSERT_EQ(picture.width, 520);
        const std::wstring name = std::wstring(L"uninstaller_refusal_") + language + L".png";
        EXPECT_TRUE(WritePng(TestArtifactPath(name.c_str()), picture.pixels.data(), picture.width, picture.height,
                             picture.width * 4, 32));
        const Ink ink = StatusInk(picture);
        ASSERT_GE(ink.extent.right, 0) << "no status text";
        EXPECT_GE(ink.extent.left, SIDE_MARGIN);
        EXPECT_LT(ink.extent.right, picture.width - SIDE_MARGIN) << "the text reaches the right margin";
        EXPECT_GE(ink.lines, 2) << "the refusal is drawn on one line, cut at the window's right margin";
        EXPECT_LT(ink.extent.bottom, STATUS_CONTROL_BOTTOM - 1) << "the last line is cut by the control's bottom";
        PostMessageW(window, WM_COMMAND, CMD_CANCEL, 0);
        EXPECT_EQ(run.Wait(), 0u);
    }
    decoys.ExpectKept();
    EXPECT_EQ(ReadText(UNINSTALL_KEY, L"InstallLocation"), drive);
}

TEST_F(Uninstaller, AFileThatStaysIsReportedAndCanBeTriedAgain) {
    Install();
    // skin.zip held open without sharing: its deletion fails.
    HANDLE held = CreateFileW(inst.In(L"skin.zip").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::wstring copy = TempCopy();
    StubRun silent(copy, L"/S");
    ASSERT_TRUE(silent.started);
    EXPECT_EQ(silent.Wait(), 1u);
    // Removed up to the file that stayed, in order; nothing after it.
    EXPECT_FALSE(Exists(inst.In(L"Tovikdock.exe")));
    EXPECT_FALSE(ValueExists(RUN_KEY, L"Tovikdock"));   // the launcher's "/cleanup" ran first
    for (const std::wstring& path : {inst.In(L"skin.zip"), inst.In(L"langs\\english.lang"), inst.In(L"Uninstall.exe"),
                                     inst.desktop + L"\\Tovikdock.lnk"})
        EXPECT_TRUE(Exists(path)) << NarrowAscii(path);
    EXPECT_TRUE(KeyExists(UNINSTALL_KEY));

    StubRun shown(copy, L"");
    ASSERT_TRUE(shown.started);
    HWND window = ShownWindow(shown);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MarkedPixels(window), 0);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    Sleep(1500);
    EXPECT_GT(MarkedPixels(window), 20);   // UNINSTALL_FAILED in the status text; the window stays
    EXPECT_EQ(shown.Wait(0), 0xFFFFFFFFu);
    CloseHandle(held);
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);   // tried again
    EXPECT_EQ(shown.Wait(), 0u);
    ExpectRemoved(false);
}

// A subkey whose deletion is denied to everyone, so that its parent cannot be deleted.
class LockedSubkey {
public:
    explicit LockedSubkey(const std::wstring& parent) : path(parent + L"\\Locked") {
        SECURITY_ATTRIBUTES attributes{sizeof(attributes)};
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;SD;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1,
                                                             &attributes.lpSecurityDescriptor, nullptr);
        HKEY key = nullptr;
        created = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, &attributes, &key,
                                  nullptr) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
        LocalFree(attributes.lpSecurityDescriptor);
    }
    ~LockedSubkey() { Unlock(); }
    // Gives the right to delete back, so that the key can go.
    void Unlock() {
        PSECURITY_DESCRIPTOR open = nullptr;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
            RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
            RegCloseKey(key);
        }
        LocalFree(open);
    }
    // Whether the registry keeps the key from its deletion (Windows does; Wine may not).
    bool Resists() {
        return RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) != ERROR_SUCCESS;
    }
    std::wstring path;
    bool created = false;
};

TEST_F(Uninstaller, AKeyThatStaysIsReported) {
    Install();
    {
        LockedSubkey probe(std::wstring(UNINSTALL_KEY) + L"\\Probe");
        ASSERT_TRUE(probe.created);
        if (!probe.Resists()) {
            probe.Unlock();
            RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(UNINSTALL_KEY) + L"\\Probe").c_str());
            GTEST_SKIP() << "Wine gap: a key that denies DELETE is deleted all the same";
        }
        probe.Unlock();
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(UNINSTALL_KEY) + L"\\Probe").c_str());
    LockedSubkey locked(UNINSTALL_KEY);
    ASSERT_TRUE(locked.created);
    StubRun run(TempCopy(), L"/S");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.Wait(), 1u);
    for (const std::wstring& path : inst.Ours()) EXPECT_FALSE(Exists(path)) << NarrowAscii(path);
    EXPECT_EQ(ReadText(UNINSTALL_KEY, L"InstallLocation"), inst.folder);
}

TEST_F(Uninstaller, UninstallExeRelaunchesFromTheTemporaryFolder) {
    Install();
    auto launcher = StartLauncher();
    const std::wstring copy = tempFolder + L"Tovikdock~vemto~temp~.exe";
    DeleteFileW(copy.c_str());
    CopyReaper reaper({copy});
    const auto start = std::chrono::steady_clock::now();
    StubRun run(inst.In(L"Uninstall.exe"), L"/S");
    ASSERT_TRUE(run.started);
    // The copy is caught while it runs, so that its exit code can be read.
    std::unique_ptr<StubRun> relaunched;
    for (int i = 0; i < 2000 && !relaunched; ++i) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W entry{sizeof(entry)};
        for (BOOL more = Process32FirstW(snapshot, &entry); more && !relaunched; more = Process32NextW(snapshot, &entry))
            if (LowerAscii(ImageOf(entry.th32ProcessID)) == LowerAscii(copy))
                relaunched = std::make_unique<StubRun>(entry.th32ProcessID);
        CloseHandle(snapshot);
        if (!relaunched) Sleep(5);
    }
    EXPECT_EQ(run.Wait(), 0u);   // the first instance ends once its copy runs
    ASSERT_TRUE(relaunched && relaunched->started);
    EXPECT_EQ(relaunched->Wait(), 0u);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("[ wall time ] \"Uninstall.exe /S\" with its relaunch and a running launcher: %lld ms\n",
                static_cast<long long>(ms.count()));
    EXPECT_EQ(launcher->Wait(5000), 0u);
    ExpectRemoved(false);
    relaunched.reset();
    EXPECT_TRUE(DeleteFileW(copy.c_str()));   // the copy cannot delete itself; it is ended
}

}  // namespace
