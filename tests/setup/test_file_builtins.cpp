// The file and folder built-ins on fixture trees: folder creation, install-path tests,
// deletions by pattern, tree deletion with its refusals, links that are removed without
// entering them, a file held by a running program moved aside, and the shell folders with the
// "!ERR!" marker.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "setup/fileops.h"
#include "setup/hooks.h"
#include "tests/setup/builtin_call.h"
#include "tests/support/test_files.h"

namespace {

// Drives the setup script's file and folder built-ins through CallBuiltin on trees built inside a
// fresh temporary folder, then checks the file system directly with GetFileAttributesW. The
// fixture installs DispatchSetupBuiltin as the built-in function in SetUp and puts back the
// previous one in TearDown, so every CallBuiltin in a fixture test reaches it. Some tests also
// replace the folder listing or the folder dialog through their setter functions and restore the
// saved function afterwards. The path helpers DigPath, IsValidInstallPath, IsDriveRoot and
// ApplyProductFolder are also called directly against tables of inputs and expected results.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
// Any value other than INVALID_FILE_ATTRIBUTES counts, so folders and read-only files exist as
// well as plain files.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// SetUp installs the dispatcher and TearDown restores whatever was installed before, so a test
// leaves no dispatcher behind for the next one.
class FileBuiltinTest : public ::testing::Test {
protected:
    void SetUp() override { previous = SetSetupBuiltinFunction(DispatchSetupBuiltin); }
    void TearDown() override { SetSetupBuiltinFunction(previous); }
    void Touch(const std::wstring& path) {
        // CREATE_ALWAYS truncates a file that is already there. Sharing mode 0 holds the file
        // exclusively only until the CloseHandle below. An ASSERT failure returns from this helper
        // only, and the message shows the path narrowed to 8-bit characters.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
        CloseHandle(file);
    }
    // root\a\x.txt, root\a\b\y.lang, root\a\b\c\ (empty), a read-only root\ro.txt
    void MakeTree(const std::wstring& root) {
        // DigPath returns 1 when the whole chain exists afterwards, so creating c also creates a
        // and b.
        ASSERT_EQ(DigPath(XString(root + L"\\a\\b\\c")), 1);
        Touch(root + L"\\a\\x.txt");
        Touch(root + L"\\a\\b\\y.lang");
        Touch(root + L"\\ro.txt");
        // The read-only attribute makes the tree deletion tests cover a file that a plain deletion
        // would refuse.
        SetFileAttributesW((root + L"\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    }
    // Runs a one-argument built-in and returns its integer result. The handled flag is checked
    // with EXPECT, so the value is returned even when the name was not handled.
    int Call(const wchar_t* name, const std::wstring& path) {
        auto outcome = CallBuiltin(main, name, {path});
        EXPECT_TRUE(outcome->handled);
        return outcome->Int();
    }

    SetupBuiltinFunction previous = nullptr;
    // The main window object the built-ins run against, constructed from an empty string.
    CMainWnd main{L""};
    // Each test builds its files under dir.Folder().
    TestTempDir dir;
};

TEST_F(FileBuiltinTest, DigPathCreatesEveryParent) {
    // The path uses forward slashes, while the checks below look for the same folders with
    // backslashes, so both separators are accepted.
    std::wstring path = dir.Folder() + L"/A/B/C";
    EXPECT_TRUE(CallBuiltin(main, L"DigPath@s", {path})->handled);
    EXPECT_TRUE(IsFolder(dir.Folder() + L"\\A"));
    EXPECT_TRUE(IsFolder(dir.Folder() + L"\\A\\B\\C"));
    EXPECT_EQ(DigPath(XString(dir.Folder() + L"\\A\\B\\C")), 1);   // already there
    Touch(dir.Folder() + L"\\file");
    // A file stands where a parent folder is needed, so the path cannot be dug and the result is
    // 0.
    EXPECT_EQ(DigPath(XString(dir.Folder() + L"\\file\\sub")), 0);
}

// Each row gives the expected IsValidInstallPath and IsDriveRoot results. A drive root in every
// spelling, bare "C:" included, is a root but not a valid install path. Doubled separators, a
// digit as the drive, a UNC share, empty text and the drive-relative "C:x" are neither.
TEST(InstallPath, ValidFoldersAndDriveRoots) {
    struct Case {
        const wchar_t* path;
        int valid;
        int root;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Foo", 1, 0}, {L"C:/x", 1, 0}, {L"C:\\", 0, 1}, {L"C:/", 0, 1},
        {L"C:", 0, 1}, {L"C:\\\\x", 0, 0}, {L"1:\\x", 0, 0}, {L"\\\\server\\share", 0, 0},
        {L"", 0, 0}, {L"C:x", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsValidInstallPath(XString(c.path)), c.valid);
        EXPECT_EQ(IsDriveRoot(XString(c.path)), c.root);
    }
}

// ApplyProductFolder appends "Foo" after a backslash. A drive root, bare or not, becomes "D:\Foo".
// A picked path that already holds the name is kept, even when the case differs, as "D:\FOO"
// shows. Empty text stays empty.
TEST(InstallPath, PickedFolderGetsTheProductFolder) {
    struct Case {
        const wchar_t* picked;
        const wchar_t* folder;
    };
    const Case cases[] = {
        {L"D:\\", L"D:\\Foo"}, {L"D:", L"D:\\Foo"}, {L"D:\\Apps", L"D:\\Apps\\Foo"},
        {L"D:\\My Foo Apps", L"D:\\My Foo Apps"}, {L"D:\\FOO", L"D:\\FOO"}, {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        EXPECT_EQ(ApplyProductFolder(XString(c.picked), XString(L"Foo")).ToStd(), c.folder);
    }
}

TEST_F(FileBuiltinTest, DeleteFileByNameAndPattern) {
    const std::wstring langs = dir.Folder() + L"\\langs";
    ASSERT_EQ(DigPath(XString(langs)), 1);
    Touch(langs + L"\\en.lang");
    Touch(langs + L"\\ko.lang");
    Touch(langs + L"\\keep.txt");
    // The wildcard deletes only the files that match it, so keep.txt must survive.
    EXPECT_EQ(Call(L"DeleteFile@s", dir.Folder() + L"/langs/*.lang"), 1);
    EXPECT_FALSE(Exists(langs + L"\\en.lang"));
    EXPECT_FALSE(Exists(langs + L"\\ko.lang"));
    EXPECT_TRUE(Exists(langs + L"\\keep.txt"));
    EXPECT_EQ(Call(L"DeleteFile@s", langs + L"\\*.lang"), 1);   // nothing left to match
    EXPECT_EQ(Call(L"DeleteFile@s", langs + L"\\keep.txt"), 1);
    // A named file that is no longer there gives 0, whereas a pattern that matches nothing still
    // gave 1.
    EXPECT_EQ(Call(L"DeleteFile@s", langs + L"\\keep.txt"), 0);
    EXPECT_EQ(Call(L"RemoveDirectory@s", langs), 1);
    // The empty folder is removed with 1; the second call finds nothing to remove and gives 0.
    EXPECT_EQ(Call(L"RemoveDirectory@s", langs), 0);
}

TEST_F(FileBuiltinTest, DeleteOrMoveFileDeletesAFreeFile) {
    const std::wstring file = dir.Folder() + L"\\free.bin";
    Touch(file);
    // A file that nobody holds is simply deleted. The repeat call has nothing to delete or move
    // and gives 0.
    EXPECT_EQ(Call(L"DeleteOrMoveFile@s", file), 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(Call(L"DeleteOrMoveFile@s", file), 0);
}

TEST_F(FileBuiltinTest, FolderTreeIsDeletedWithReadOnlyFiles) {
    const std::wstring root = dir.Folder() + L"\\tree";
    MakeTree(root);
    // Forward slashes are accepted here too, and the read-only ro.txt does not stop the deletion.
    EXPECT_EQ(Call(L"DeleteFolderRec@s", dir.Folder() + L"/tree"), 1);
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(Call(L"DeleteFolderRec@s", root), 0);   // gone already
}

TEST_F(FileBuiltinTest, FolderTreeRefusals) {
    // A root named with the "!ERR!" marker is refused, and so are its sub-folders, "C:\A", the
    // drive root and empty text. Each of these must give 0.
    const std::wstring root = dir.Folder() + L"\\!ERR!";
    MakeTree(root);
    const std::wstring refused[] = {root, root + L"\\a", L"C:\\A", L"C:\\", L""};
    for (const std::wstring& path : refused) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        EXPECT_EQ(Call(L"DeleteFolderRec@s", path), 0);
    }
    // The content under the refused root must survive every attempt.
    EXPECT_TRUE(Exists(root + L"\\a\\x.txt"));
}

// Lists a folder as the file system would, but reports the entry named "link" as a junction.
bool ListWithJunction(const XString& folder, std::vector<SetupFolderEntry>& entries) {
    // Fills entries from FindFirstFileW and FindNextFileW exactly as the system reports them, "."
    // and ".." included. The only change is the reparse-point bit added to the entry named "link".
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW((folder.ToStd() + L"\\*.*").c_str(), &data);
    // A folder that cannot be listed returns false and leaves entries untouched.
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        DWORD attributes = data.dwFileAttributes;
        if (std::wstring(data.cFileName) == L"link") attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        entries.push_back({XString(data.cFileName), attributes});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

TEST_F(FileBuiltinTest, JunctionIsRemovedItselfAndNeverEntered) {
    // Wine cannot make junctions: a real folder stands in for one through the listing seam.
    // Its content belongs elsewhere, so the link is not entered and, not being empty, stays.
    const std::wstring root = dir.Folder() + L"\\tree";
    MakeTree(root);
    ASSERT_EQ(DigPath(XString(root + L"\\link")), 1);
    Touch(root + L"\\link\\elsewhere.dat");
    // The listing function is replaced only for this call, and the saved one is put back before
    // the checks.
    const FolderListFunction saved = SetFolderListFunction(ListWithJunction);
    // The rest of the tree is deleted, but the non-empty link and therefore the root stay, so the
    // call reports 0.
    EXPECT_EQ(Call(L"DeleteFolderRec@s", root), 0);
    SetFolderListFunction(saved);
    EXPECT_TRUE(Exists(root + L"\\link\\elsewhere.dat"));
    EXPECT_FALSE(Exists(root + L"\\a"));
    EXPECT_FALSE(Exists(root + L"\\ro.txt"));

    // An empty stand-in is removed as a link would be.
    DeleteFileW((root + L"\\link\\elsewhere.dat").c_str());
    SetFolderListFunction(ListWithJunction);
    // Now that the link folder is empty it is removed, the whole tree goes, and the call gives 1.
    EXPECT_EQ(Call(L"DeleteFolderRec@s", root), 1);
    SetFolderListFunction(saved);
    EXPECT_FALSE(Exists(root));
}

TEST_F(FileBuiltinTest, SymbolicLinkToAFolderIsRemovedWithoutItsTarget) {
    const std::wstring root = dir.Folder() + L"\\tree";
    const std::wstring target = dir.Folder() + L"\\target";
    MakeTree(root);
    ASSERT_EQ(DigPath(XString(target)), 1);
    Touch(target + L"\\data.dat");
    // The unprivileged flag allows creation without administrator rights where the system permits
    // it. Where no link can be made, the test is skipped rather than failed.
    if (!CreateSymbolicLinkW((root + L"\\link").c_str(), target.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY |
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    // The link itself is removed without following it, so data.dat in the target must survive.
    EXPECT_EQ(Call(L"DeleteFolderRec@s", root), 1);
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(target + L"\\data.dat"));
}

TEST_F(FileBuiltinTest, ShellFolderWithoutSubFolderGetsTheMarker) {
    wchar_t base[MAX_PATH] = {};
    // SHGFP_TYPE_CURRENT gives the current user's local application data folder as it is now.
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base), S_OK);
    const std::wstring marker = std::wstring(base) + L"\\!ERR!";
    // A marker folder left from an earlier run is removed first, so the check below proves that
    // this call created it.
    RemoveDirectoryW(marker.c_str());
    // An empty sub-folder name yields the "!ERR!" marker folder. It is created on disk and
    // returned with a trailing backslash.
    auto outcome = CallBuiltin(main, L"GetLocalAppDataPath@s", {std::wstring()});
    EXPECT_EQ(outcome->Text(), marker + L"\\");
    EXPECT_TRUE(IsFolder(marker));
    RemoveDirectoryW(marker.c_str());
    const std::wstring named = std::wstring(base) + L"\\TovikdockTest";
    // A named sub-folder is created and returned the same way.
    EXPECT_EQ(CallBuiltin(main, L"GetLocalAppDataPath@s", {std::wstring(L"TovikdockTest")})->Text(),
              named + L"\\");
    RemoveDirectoryW(named.c_str());
}

}  // namespace

namespace {

// The browse replacement is a plain function pointer with no context, so it reads and writes these
// globals instead.
std::wstring browseStart;
std::wstring browseAnswer;
// Replaces the folder dialog: it records where it was asked to start and answers browseAnswer,
// ignoring the owner window and the prompt.
XString AnswerBrowse(HWND, const XString& start, const XString&) {
    browseStart = start.ToStd();
    return XString(browseAnswer);
}

TEST_F(FileBuiltinTest, SelectedFolderGetsTheProductFolderAndStartsAtAFilesFolder) {
    const BrowseFolderFunction saved = SetBrowseFolderFunction(AnswerBrowse);
    // The product name set here, "Foo", is what each picked folder receives.
    CallBuiltin(main, L"SetName@s", {std::wstring(L"Foo")});
    Touch(dir.Folder() + L"\\setup.exe");
    struct Case {
        std::wstring start;
        const wchar_t* picked;
        std::wstring startedAt;
        const wchar_t* result;
    };
    // A file given as the start opens the dialog at its folder, with a trailing backslash. A
    // folder or empty text is passed on unchanged. An empty answer means cancelled and gives empty
    // text, even when the start folder does not exist.
    const Case cases[] = {
        {dir.Folder() + L"\\setup.exe", L"D:\\", dir.Folder() + L"\\", L"D:\\Foo"},
        {dir.Folder(), L"D:\\Apps", dir.Folder(), L"D:\\Apps\\Foo"},
        {L"", L"D:\\My Foo Apps", L"", L"D:\\My Foo Apps"},
        {L"Q:\\no\\such\\folder", L"", L"Q:\\no\\such\\folder", L""},   // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        browseAnswer = c.picked;
        auto outcome = CallBuiltin(main, L"DoSelectFolder@ss", {c.start, std::wstring(L"Pick")});
        EXPECT_EQ(outcome->Text(), c.result);
        EXPECT_EQ(browseStart, c.startedAt);
    }
    SetBrowseFolderFunction(saved);
}

TEST_F(FileBuiltinTest, FileThatCanBeNeitherDeletedNorMovedStaysAndGivesZero) {
    const std::wstring file = dir.Folder() + L"\\held.bin";
    Touch(file);
    // The second handle shares read access only, so neither deletion nor renaming is allowed while
    // it stays open.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // With deletion and moving both refused, the built-in gives 0 and the file stays.
    EXPECT_EQ(Call(L"DeleteOrMoveFile@s", file), 0);
    CloseHandle(held);
    EXPECT_TRUE(Exists(file));
}

}  // namespace

namespace {

// A program that another process runs can be renamed but not deleted: it goes into the
// temporary folder under its own name and the process keeps running.
TEST_F(FileBuiltinTest, FileHeldByARunningProgramIsMovedAside) {
    wchar_t system[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps this name apart from other test runs. The same name is what appears in
    // the temporary folder after the move.
    const std::wstring name = L"tovik-held-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    const std::wstring file = dir.Folder() + L"\\" + name;
    const std::wstring aside = std::wstring(temp) + name;
    // A leftover from an earlier run is removed, so the existence check below proves this move.
    DeleteFileW(aside.c_str());
    // A copy of cmd.exe gives an executable that this test owns and may delete.
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), file.c_str(), FALSE));
    STARTUPINFOW startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + file + L"\"";
    // The process is started suspended, so the image stays mapped while the program does nothing
    // during the move.
    ASSERT_TRUE(CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                               nullptr, nullptr, &startup, &process));
    EXPECT_FALSE(DeleteFileW(file.c_str()));   // the fixture holds: a plain deletion fails
    EXPECT_EQ(Call(L"DeleteOrMoveFile@s", file), 1);
    EXPECT_FALSE(Exists(file));
    EXPECT_TRUE(Exists(aside));
    // WAIT_TIMEOUT with a zero wait shows the process is still alive after its file was moved.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(process.hProcess, 0);
    // The wait lets the process end before the moved copy is deleted, because the image stays
    // locked while the process lives.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    DeleteFileW(aside.c_str());
}

}  // namespace
