// The folders an uninstall never removes files from, in the many ways a registered install
// folder can name them, beside folders that are fine to remove files from.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "setup/protectedfolder.h"
#include "tests/support/test_files.h"

namespace {

// Returns the folder's current path as the shell reports it for the given CSIDL, or an empty
// string when the shell call fails.
std::wstring ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
    return path;
}

// Turns every backslash into a forward slash, so the same folder can be given in the other
// separator form.
std::wstring Slashed(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'\\') c = L'/';
    return path;
}

// Upper-cases the whole string in place through CharUpperBuffW, so a spelling that differs from
// the real folder only in case can be checked.
std::wstring Upper(std::wstring text) {
    CharUpperBuffW(text.data(), DWORD(text.size()));
    return text;
}

// Each case pairs a path with the expected answer, 1 for protected and 0 for a folder whose files
// may be removed. The protected forms cover drive roots with and without a separator, the
// extended-length and UNC prefixes, changed case, forward slashes, dot segments and the 8.3 short
// name.
TEST(ProtectedFolder, RootsSystemAndUserFoldersInEveryForm) {
    wchar_t windows[MAX_PATH] = {}, system[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring programs = ShellFolder(CSIDL_PROGRAM_FILES);
    ASSERT_FALSE(programs.empty());
    wchar_t shortPrograms[MAX_PATH] = {};
    // The short form of Program Files is expected to be protected as well, so the check has to
    // expand short names before it compares.
    GetShortPathNameW(programs.c_str(), shortPrograms, MAX_PATH);
    TestTempDir dir;
    struct Case {
        std::wstring path;
        int protectedFolder;
    };
    // Two of the cases are traced here. System plus "\\.." collapses to the Windows folder, and
    // Windows plus "\\.\\System32" collapses to the system folder, so both count as protected.
    const Case cases[] = {
        {L"", 0},
        {L"C:", 1},
        {L"C:\\", 1},
        {L"c:/", 1},
        {L"\\\\?\\C:\\", 1},
        {L"\\\\server\\share", 1},
        {L"\\\\server\\share\\", 1},
        {L"\\\\?\\UNC\\server\\share\\", 1},
        {windows, 1},
        {Upper(windows) + L"\\", 1},
        {Slashed(windows) + L"/", 1},
        {L"\\\\?\\" + std::wstring(windows), 1},
        {std::wstring(system) + L"\\..", 1},
        {std::wstring(windows) + L"\\.\\System32", 1},
        {system, 1},
        {ShellFolder(CSIDL_SYSTEMX86), 1},
        {programs, 1},
        {shortPrograms, 1},
        {ShellFolder(CSIDL_PROGRAM_FILESX86), 1},
        {ShellFolder(CSIDL_PROGRAM_FILES_COMMON), 1},
        {ShellFolder(CSIDL_PROFILE), 1},
        {ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\", 1},
        {ShellFolder(CSIDL_PERSONAL), 1},
        {ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY), 1},
        {ShellFolder(CSIDL_COMMON_DOCUMENTS), 1},
        // Folders of their own inside them, and others.
        {programs + L"\\Tovikdock", 0},
        {std::wstring(windows) + L"\\Tovikdock\\", 0},
        {ShellFolder(CSIDL_PROFILE) + L"\\Apps\\Tovikdock", 0},
        {L"\\\\server\\share\\Tovikdock", 0},
        {dir.Folder(), 0},
        {L"D:\\Tovikdock", 0},
    };
    // Each path is narrowed character by character, so a failing case names its path in the test
    // output.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(IsProtectedFolder(XString(c.path)), c.protectedFolder);
    }
}

// The comparable form keeps one separator after a drive root, so "C:" becomes "C:\\". It drops the
// "\\\\?\\" and "\\\\?\\UNC" prefixes, turns forward slashes into backslashes, removes trailing
// separators, and expands a short name to the long one.
TEST(ProtectedFolder, ComparableFormIsFullAndLong) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_NE(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring programs = ShellFolder(CSIDL_PROGRAM_FILES);
    wchar_t shortPrograms[MAX_PATH] = {};
    GetShortPathNameW(programs.c_str(), shortPrograms, MAX_PATH);
    struct Case {
        std::wstring path, comparable;
    };
    // For example, "C:/Apps/./Tools/../Tovikdock//" loses the "." segment, lets ".." cancel
    // "Tools" and drops the doubled trailing slash, which gives "C:\\Apps\\Tovikdock".
    const Case cases[] = {
        {L"", L""},
        {L"C:", L"C:\\"},
        {L"c:/", L"c:\\"},
        {L"\\\\?\\C:\\Apps\\", L"C:\\Apps"},
        {L"\\\\?\\UNC\\server\\share\\", L"\\\\server\\share"},
        {L"C:/Apps/./Tools/../Tovikdock//", L"C:\\Apps\\Tovikdock"},
        {std::wstring(shortPrograms) + L"\\", programs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(ComparablePath(XString(c.path)).ToStd(), c.comparable);
    }
}

}  // namespace
