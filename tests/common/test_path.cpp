/*
 * Checks the path helpers in two ways: pure string functions are run through parameterized tables
 * of input and expected output, and file-system helpers are run against files made under a
 * TestTempDir. Paths longer than MAX_PATH are built with the extended-length prefix so that the
 * long-path branches are reached. Tests that change the current directory set it back before they
 * finish. The OpenFolderTest fixture swaps xpath_internal::g_shellCalls for recording functions,
 * which a static pointer routes to the running test, and puts the real table back in TearDown.
 */
#include "common/path.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/path_internal.h"
#include "tests/support/test_files.h"

namespace {

// Converting to std::wstring lets EXPECT_EQ compare against wide literals and print both sides on
// failure.
std::wstring Std(const XString& s) { return s.ToStd(); }

std::wstring CurrentDirectory() {
    wchar_t buffer[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, buffer);
    // GetCurrentDirectoryW returns the needed size, terminator included, when the buffer is too
    // small, and 0 on error. Both cases give an empty string here, which callers check with
    // ASSERT_FALSE.
    return std::wstring(buffer, n < MAX_PATH ? n : 0);
}

// Creates a folder or an empty file through the extended-length form, so that any length works.
bool MakeFolder(const std::wstring& path) { return CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr) != FALSE; }
bool MakeFile(const std::wstring& path) {
    // CREATE_ALWAYS truncates a file that already exists, so the result is always empty, and the
    // handle is closed at once.
    HANDLE h = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// A folder and a file in it whose paths are longer than MAX_PATH.
struct LongPaths {
    std::wstring folder;   // temp\<150 a>\<150 b>
    std::wstring file;     // folder\<60 c>.txt
};
// Worked numbers: the temp folder, plus 1 + 150 + 1 + 150 characters, is at least 302, so the
// folder passes MAX_PATH (260) whatever the temp path is. The file name adds 1 + 60 + 4 = 65 more.
// Levels are made one at a time because CreateDirectoryW does not create missing parents. The
// checks are EXPECTs, so a failure is reported but the paths are still returned.
LongPaths MakeLongPaths(const TestTempDir& temp) {
    LongPaths p;
    std::wstring level1 = temp.Path(std::wstring(150, L'a').c_str());
    p.folder = level1 + L"\\" + std::wstring(150, L'b');
    p.file = p.folder + L"\\" + std::wstring(60, L'c') + L".txt";
    EXPECT_TRUE(MakeFolder(level1));
    EXPECT_TRUE(MakeFolder(p.folder));
    EXPECT_TRUE(MakeFile(p.file));
    EXPECT_GE(p.folder.size(), size_t(MAX_PATH));
    return p;
}

// --- GetParentFolder, FromExtendedLengthPath ------------------------------------------------

struct PathCase {
    const wchar_t* in;
    const wchar_t* out;
};

class GetParentFolderTable : public testing::TestWithParam<PathCase> {};
// The table shows that a trailing backslash is kept on the result and ignored on the input. A root
// or a bare name has no parent, so it gives an empty string.
TEST_P(GetParentFolderTable, CutsTheLastSegment) {
    EXPECT_EQ(Std(GetParentFolder(GetParam().in)), GetParam().out) << "input: " << testing::PrintToString(GetParam().in);
}
INSTANTIATE_TEST_SUITE_P(Cases, GetParentFolderTable, testing::Values(
    PathCase{L"C:\\a\\", L"C:\\"},
    PathCase{L"C:\\", L""},
    PathCase{L"name.txt", L""},
    PathCase{L"", L""},
    PathCase{L"C:\\a\\b", L"C:\\a\\"},
    PathCase{L"C:\\a\\b\\", L"C:\\a\\"},
    PathCase{L"\\\\srv\\share\\x.txt", L"\\\\srv\\share\\"}));

class FromExtendedLengthPathTable : public testing::TestWithParam<PathCase> {};
// "UNC" is matched regardless of case and turned back into a leading double backslash. The prefix
// alone gives an empty string, and input without the prefix comes back unchanged.
TEST_P(FromExtendedLengthPathTable, DropsThePrefix) {
    EXPECT_EQ(Std(FromExtendedLengthPath(GetParam().in)), GetParam().out) << "input: " << testing::PrintToString(GetParam().in);
}
INSTANTIATE_TEST_SUITE_P(Cases, FromExtendedLengthPathTable, testing::Values(
    PathCase{L"\\\\?\\UNC\\srv\\share\\x", L"\\\\srv\\share\\x"},
    PathCase{L"\\\\?\\unc\\srv\\share\\x", L"\\\\srv\\share\\x"},
    PathCase{L"\\\\?\\C:\\a\\b.txt", L"C:\\a\\b.txt"},
    PathCase{L"\\\\?\\", L""},
    PathCase{L"C:\\a", L"C:\\a"},
    PathCase{L"\\\\srv\\share", L"\\\\srv\\share"},
    PathCase{L"", L""}));

// --- ToExtendedLengthPath ----------------------------------------------------------------

class ToExtendedLengthPathTable : public testing::TestWithParam<PathCase> {};
// Forward slashes become backslashes and "." and ".." segments are resolved before the prefix is
// added. UNC paths take the UNC form, and input that already has the prefix is left unchanged. A
// relative path such as "a\b" is only prefixed, not made full.
TEST_P(ToExtendedLengthPathTable, AddsThePrefix) {
    EXPECT_EQ(Std(ToExtendedLengthPath(GetParam().in)), GetParam().out) << "input: " << testing::PrintToString(GetParam().in);
}
INSTANTIATE_TEST_SUITE_P(Cases, ToExtendedLengthPathTable, testing::Values(
    PathCase{L"C:/a/./b/../c.txt", L"\\\\?\\C:\\a\\c.txt"},
    PathCase{L"\\\\srv\\share\\x", L"\\\\?\\UNC\\srv\\share\\x"},
    PathCase{L"//srv/share/x", L"\\\\?\\UNC\\srv\\share\\x"},
    PathCase{L"C:\\a\\b", L"\\\\?\\C:\\a\\b"},
    PathCase{L"C:\\a\\..", L"\\\\?\\C:\\a\\.."},   // no "\..\" inside: left alone
    PathCase{L"C:\\a\\..\\b", L"\\\\?\\C:\\b"},
    PathCase{L"a\\b", L"\\\\?\\a\\b"},
    PathCase{L"\\\\?\\C:\\a\\b", L"\\\\?\\C:\\a\\b"}));

// Only full drive and UNC paths without dots are used here, because resolved dots or slashes would
// not come back in their original form.
TEST(ToExtendedLengthPath, RoundTripsThroughFromExtendedLengthPath) {
    for (const wchar_t* path : {L"\\\\srv\\share\\x", L"C:\\a\\b.txt"}) {
        EXPECT_EQ(Std(FromExtendedLengthPath(ToExtendedLengthPath(path))), path);
    }
}

// The 300-character segment pushes every input past MAX_PATH, so this covers the long-input
// branch. The last case shows that a ".." which removes the long segment gives a short result.
TEST(ToExtendedLengthPath, ResolvesDotsOfPathsTooLongForTheShell) {
    const std::wstring name(300, L'n');
    EXPECT_EQ(Std(ToExtendedLengthPath((L"C:\\" + name + L"\\sub\\..\\f.txt").c_str())),
              L"\\\\?\\C:\\" + name + L"\\f.txt");
    EXPECT_EQ(Std(ToExtendedLengthPath((L"C:/" + name + L"/./f.txt").c_str())),
              L"\\\\?\\C:\\" + name + L"\\f.txt");
    EXPECT_EQ(Std(ToExtendedLengthPath((L"\\\\srv\\share\\" + name + L"\\x\\..\\f").c_str())),
              L"\\\\?\\UNC\\srv\\share\\" + name + L"\\f");
    // A short result from a long input.
    EXPECT_EQ(Std(ToExtendedLengthPath((L"C:\\a\\" + name + L"\\..\\f.txt").c_str())), L"\\\\?\\C:\\a\\f.txt");
}

struct CanonicalCase {
    const wchar_t* in;
    const wchar_t* out;
};
class CanonicalizeInPlaceTable : public testing::TestWithParam<CanonicalCase> {};
TEST_P(CanonicalizeInPlaceTable, ResolvesDots) {
    std::wstring s = GetParam().in;
    const size_t size = s.size();
    // CanonicalizeInPlace rewrites the buffer and returns the new length, so the string is cut to
    // that length. The returned length is never larger than the input.
    s.resize(size_t(xpath_internal::CanonicalizeInPlace(s.data(), int(size))));
    EXPECT_EQ(s, GetParam().out) << "input: " << testing::PrintToString(GetParam().in);
}
// Only segments that are exactly "." or ".." are resolved, so names like "..." or "c.." stay. A
// ".." with nothing left to remove is dropped, so "..\a" becomes "a". Slashes are kept as they
// are. Worked example: in "C:\a\..\b\.\c\..\d", the ".." removes "a", the "." goes, and the second
// ".." removes "c", which gives "C:\b\d".
INSTANTIATE_TEST_SUITE_P(Cases, CanonicalizeInPlaceTable, testing::Values(
    CanonicalCase{L"", L""},
    CanonicalCase{L"C:\\a\\b", L"C:\\a\\b"},
    CanonicalCase{L"C:\\a.b\\c..\\d.", L"C:\\a.b\\c..\\d."},
    CanonicalCase{L"C:\\a\\...\\b", L"C:\\a\\...\\b"},
    CanonicalCase{L"C:\\a\\.\\b", L"C:\\a\\b"},
    CanonicalCase{L"C:\\a\\.\\.\\b", L"C:\\a\\b"},
    CanonicalCase{L".\\a", L"a"},
    CanonicalCase{L".\\.\\a", L"a"},
    CanonicalCase{L".", L""},
    CanonicalCase{L"C:\\a\\.", L"C:\\a\\"},
    CanonicalCase{L"C:\\a\\.\\", L"C:\\a\\"},
    CanonicalCase{L"C:\\a\\b\\..\\c", L"C:\\a\\c"},
    CanonicalCase{L"C:\\a\\b\\..\\..\\c", L"C:\\c"},
    CanonicalCase{L"C:\\a\\..\\b\\.\\c\\..\\d", L"C:\\b\\d"},
    CanonicalCase{L"C:/a/./b/../c", L"C:/a/c"},
    CanonicalCase{L"..\\a", L"a"},
    CanonicalCase{L"..\\..\\a", L"a"},
    CanonicalCase{L"a\\..\\..\\b", L"b"},
    CanonicalCase{L"a\\b\\..\\", L"a\\"},
    CanonicalCase{L"..", L""},
    CanonicalCase{L"a\\..", L""},
    CanonicalCase{L"C:\\a\\b\\..", L"C:\\a\\"},
    CanonicalCase{L"C:\\a\\b\\.\\..", L"C:\\a\\"},
    CanonicalCase{L"\\\\srv\\share\\x\\..\\y", L"\\\\srv\\share\\y"}));

// --- GetFullPath, GetExeFolder ---------------------------------------------------------------

TEST(GetFullPath, ResolvesAgainstTheCurrentDirectory) {
    const std::wstring cwd = CurrentDirectory();
    ASSERT_FALSE(cwd.empty());
    // The current directory already ends in a backslash only when it is a drive root, so one is
    // added only when it is missing.
    const std::wstring base = cwd.back() == L'\\' ? cwd : cwd + L"\\";
    EXPECT_EQ(Std(GetFullPath(L"x.txt")), base + L"x.txt");
    EXPECT_EQ(Std(GetFullPath(L"C:\\a\\b\\..\\c")), L"C:\\a\\c");
}

// The 300-character segment makes the resolved result longer than MAX_PATH, so a fixed MAX_PATH
// buffer would not be enough. The dots in the input are also resolved.
TEST(GetFullPath, GrowsTheBufferForLongResults) {
    const std::wstring name(300, L'n');
    const XString full = GetFullPath((L"C:\\" + name + L"\\.\\sub\\..\\f.txt").c_str());
    EXPECT_EQ(Std(full), L"C:\\" + name + L"\\f.txt");
    EXPECT_GE(full.GetLength(), MAX_PATH);
}

TEST(GetFullPath, EmptyPathGivesEmptyString) { EXPECT_TRUE(GetFullPath(L"").IsEmpty()); }

TEST(GetExeFolder, IsTheProgramsFolderWithTrailingBackslash) {
    wchar_t module[1024];
    DWORD n = GetModuleFileNameW(nullptr, module, 1024);
    ASSERT_GT(n, 0u);
    // GetModuleFileNameW returns the full buffer size when the path is cut short, so n below 1024
    // proves the path is complete.
    ASSERT_LT(n, 1024u);
    const XString folder = GetExeFolder();
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder.GetAt(folder.GetLength() - 1), L'\\');
    const std::wstring path(module, n);
    // The expected folder is everything up to and including the last backslash. The second call
    // must give the same result as the first.
    EXPECT_EQ(Std(folder), path.substr(0, path.rfind(L'\\') + 1));
    EXPECT_EQ(Std(GetExeFolder()), Std(folder));
}

// --- FileExists, IsDirectory ---------------------------------------------------------------

TEST(FileExists, FileYesFolderAndMissingNo) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"f.txt", "x", 1));
    ASSERT_TRUE(MakeFolder(temp.Path(L"dir")));

    EXPECT_TRUE(FileExists(temp.Path(L"f.txt").c_str()));
    EXPECT_TRUE(FileExists((L"\\\\?\\" + temp.Path(L"f.txt")).c_str()));
    EXPECT_TRUE(FileExists((temp.Path(L"dir") + L"\\..\\f.txt").c_str()));
    EXPECT_FALSE(FileExists(temp.Path(L"dir").c_str()));
    EXPECT_FALSE(FileExists(temp.Folder().c_str()));
    EXPECT_FALSE(FileExists(temp.Path(L"missing.txt").c_str()));
    EXPECT_FALSE(FileExists(temp.Path(L"missing\\f.txt").c_str()));
    EXPECT_FALSE(FileExists(temp.Path(L"a<b?.txt").c_str()));   // an invalid name
    EXPECT_FALSE(FileExists(L""));
}

TEST(FileExists, PathsPastMaxPath) {
    TestTempDir temp;
    const LongPaths p = MakeLongPaths(temp);
    EXPECT_TRUE(FileExists(p.file.c_str()));
    EXPECT_FALSE(FileExists(p.folder.c_str()));
    EXPECT_FALSE(FileExists((p.folder + L"\\missing.txt").c_str()));
    // Dots inside a long path are resolved before the extended-length form is asked.
    const std::wstring name = p.file.substr(p.folder.size() + 1);
    // The folder "sub" is never created, so this passes only if the dots are resolved as text and
    // not looked up on disk.
    EXPECT_TRUE(FileExists((p.folder + L"\\.\\sub\\..\\" + name).c_str()));
}

// Relative names are read against the current folder, with and without the extended-length
// retry: a missing one is not there (the retry used to answer an error outside the not-found
// list), an existing one is.
TEST(FileExists, RelativeNamesAgainstTheCurrentFolder) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"Korean.ini", "x", 1));
    ASSERT_TRUE(MakeFolder(temp.Path(L"langs")));
    ASSERT_TRUE(temp.WriteBytes(L"langs\\English.ini", "x", 1));
    const std::wstring saved = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(temp.Path(L"langs").c_str()));
    // drive + "Korean.ini" is drive-relative. It resolves against the current directory on that
    // drive, which is langs, so it is false, while drive + "English.ini" is true. rooted has no
    // drive, so it resolves from the root of the current drive. ".\" names a folder, so it is
    // false.
    const std::wstring drive = temp.Folder().substr(0, 2);   // "C:"
    const std::wstring rooted = temp.Folder().substr(2);     // "\\...\\temp"
    struct Case {
        std::wstring path;
        bool exists;
    } cases[] = {
        {L"English.ini", true},
        {L"..\\langs\\English.ini", true},
        {L"..\\Korean.ini", true},
        {L"../Korean.ini", true},
        {L".\\", false},
        {L"Korean.ini", false},
        {L"langs\\Korean.ini", false},
        {L"..\\langs\\Korean.ini", false},
        {L"missing\\Korean.ini", false},
        {rooted + L"\\Korean.ini", true},
        {rooted + L"\\langs\\Korean.ini", false},
        {drive + L"Korean.ini", false},
        {drive + L"English.ini", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << testing::PrintToString(c.path);
    // The directory is set back only after every case has run, so a failing EXPECT does not stop
    // it from being restored.
    ASSERT_TRUE(SetCurrentDirectoryW(saved.c_str()));
}

// Unlike ToExtendedLengthPath, relative input is first made full against the current directory,
// with slashes and dots resolved, and only then prefixed.
TEST(ExtendedFormOf, RelativeNamesAreMadeFullFirst) {
    TestTempDir temp;
    const std::wstring saved = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(temp.Folder().c_str()));
    EXPECT_EQ(Std(ExtendedFormOf(L"langs\\Korean.ini")), L"\\\\?\\" + temp.Path(L"langs\\Korean.ini"));
    EXPECT_EQ(Std(ExtendedFormOf(L"a/../b.txt")), L"\\\\?\\" + temp.Path(L"b.txt"));
    EXPECT_EQ(Std(ExtendedFormOf(L"C:\\x\\y")), L"\\\\?\\C:\\x\\y");
    EXPECT_EQ(Std(ExtendedFormOf(L"\\\\srv\\share\\x")), L"\\\\?\\UNC\\srv\\share\\x");
    ASSERT_TRUE(SetCurrentDirectoryW(saved.c_str()));
}

// A trailing backslash still counts as a folder, and folders longer than MAX_PATH are found too.
// Files, missing names and the empty string give false.
TEST(IsDirectory, FoldersOnly) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"f.txt", "x", 1));
    ASSERT_TRUE(MakeFolder(temp.Path(L"dir")));
    EXPECT_TRUE(IsDirectory(temp.Path(L"dir").c_str()));
    EXPECT_TRUE(IsDirectory((temp.Path(L"dir") + L"\\").c_str()));
    EXPECT_FALSE(IsDirectory(temp.Path(L"f.txt").c_str()));
    EXPECT_FALSE(IsDirectory(temp.Path(L"missing").c_str()));
    EXPECT_FALSE(IsDirectory(L""));

    const LongPaths p = MakeLongPaths(temp);
    EXPECT_TRUE(IsDirectory(p.folder.c_str()));
    EXPECT_FALSE(IsDirectory(p.file.c_str()));
}

// --- LoadSystemLibrary ---------------------------------------------------------------------

std::wstring ModuleFolder(HMODULE module) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring s(path, n < MAX_PATH ? n : 0);
    // The folder is returned without a trailing backslash so that it matches GetSystemDirectoryW.
    // A truncated or failed lookup gives an empty string.
    return s.substr(0, s.rfind(L'\\'));
}

TEST(LoadSystemLibrary, LoadsFromTheSystemFolder) {
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    HMODULE version = LoadSystemLibrary(L"version.dll");
    ASSERT_NE(version, nullptr);
    // Windows paths are case-insensitive, so the folders are compared without regard to case.
    EXPECT_EQ(_wcsicmp(ModuleFolder(version).c_str(), system), 0) << testing::PrintToString(ModuleFolder(version));
    FreeLibrary(version);
}

TEST(LoadSystemLibrary, NeverLoadsFromTheCurrentDirectory) {
    TestTempDir temp;
    wchar_t system[MAX_PATH];
    UINT n = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    const std::wstring name = L"tovik-only-here.dll";
    // The copy's name exists only in the temp folder, so only a search that includes the current
    // directory can find it.
    ASSERT_TRUE(CopyFileW((std::wstring(system, n) + L"\\version.dll").c_str(), temp.Path(name.c_str()).c_str(), FALSE));

    const std::wstring saved = CurrentDirectory();
    ASSERT_TRUE(SetCurrentDirectoryW(temp.Folder().c_str()));
    HMODULE viaSystem = LoadSystemLibrary(name.c_str());
    // The copy itself loads when the current directory is searched.
    HMODULE viaSearch = LoadLibraryW(name.c_str());
    // The directory is set back right after both loads and before any check. The loaded modules
    // are freed afterwards only if the load returned a handle.
    SetCurrentDirectoryW(saved.c_str());

    EXPECT_EQ(viaSystem, nullptr);
    // The plain LoadLibraryW succeeding proves the copy itself loads. That makes the nullptr from
    // LoadSystemLibrary a result of where it searches.
    EXPECT_NE(viaSearch, nullptr);
    if (viaSystem) FreeLibrary(viaSystem);
    if (viaSearch) FreeLibrary(viaSearch);
}

TEST(LoadSystemLibrary, NullOrEmptyName) {
    EXPECT_EQ(LoadSystemLibrary(nullptr), nullptr);
    EXPECT_EQ(LoadSystemLibrary(L""), nullptr);
    EXPECT_EQ(LoadSystemLibrary(L"no-such-library-tovik.dll"), nullptr);
}

// --- OpenFolderAndSelectItem -----------------------------------------------------------------

TEST(ShellCalls, ItemIdListOrdinalsResolve) {
    TestTempDir temp;
    // This uses the real table, outside the fixture, so a list made from an existing folder shows
    // that the function entries were filled in. The list is freed through the same table.
    PIDLIST_ABSOLUTE list = xpath_internal::g_shellCalls.createIdList(temp.Folder().c_str());
    EXPECT_NE(list, nullptr);
    xpath_internal::g_shellCalls.freeIdList(list);
}

// Records the shell calls instead of opening windows. Item ID lists are stand-ins that remember
// the path they were made from.
class OpenFolderTest : public testing::Test {
protected:
    struct Show {
        // One recorded OpenFolder call, holding the paths from which its folder list and item list
        // were created.
        std::wstring folder, item;
    };

    void SetUp() override {
        s_current = this;
        m_saved = xpath_internal::g_shellCalls;
        // The static callbacks get no context argument, so s_current routes them to this test. The
        // brace list fills ShellCalls by position, so its order must follow the order of the
        // struct's fields.
        xpath_internal::g_shellCalls = {CreateList, FreeList, OpenFolder, Execute};
    }
    void TearDown() override {
        xpath_internal::g_shellCalls = m_saved;
        s_current = nullptr;
        // Every list CreateList handed out must have been freed. Freeing the same list twice is
        // caught separately in FreeList.
        for (const auto& entry : lists) EXPECT_TRUE(entry.second.freed) << "not freed: " << testing::PrintToString(entry.second.path);
    }

    struct List {
        std::wstring path;
        bool freed = false;
    };
    // Lists are keyed by the pointer handed out, and storage owns one byte per list. This keeps
    // each pointer distinct and valid until the fixture is destroyed.
    std::map<const void*, List> lists;
    std::vector<std::unique_ptr<char>> storage;
    std::vector<Show> shows;
    std::vector<std::wstring> executed;
    bool failCreate = false;
    std::wstring failItem;            // the show of this item fails
    bool failAllShows = false;
    // ShellExecute-style results above 32 mean success, so the default 42 makes Execute succeed.
    INT_PTR executeResult = 42;

private:
    static PIDLIST_ABSOLUTE WINAPI CreateList(PCWSTR path) {
        OpenFolderTest* t = s_current;
        // With failCreate set, no list is made, which drives the ShellExecute fallback.
        if (t->failCreate) return nullptr;
        t->storage.emplace_back(new char);
        auto list = reinterpret_cast<PIDLIST_ABSOLUTE>(t->storage.back().get());
        t->lists[list].path = path;
        return list;
    }
    static void WINAPI FreeList(PIDLIST_ABSOLUTE list) {
        auto it = s_current->lists.find(list);
        // ASSERT_NE returns from this void callback when the pointer was never handed out by
        // CreateList.
        ASSERT_NE(it, s_current->lists.end());
        EXPECT_FALSE(it->second.freed) << "freed twice";
        it->second.freed = true;
    }
    static HRESULT WINAPI OpenFolder(PCIDLIST_ABSOLUTE folder, UINT count, PCUITEMID_CHILD_ARRAY items, DWORD flags) {
        OpenFolderTest* t = s_current;
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(flags, 0u);
        // at() throws if either pointer did not come from CreateList, which fails the test.
        Show show{t->lists.at(folder).path, t->lists.at(items[0]).path};
        t->shows.push_back(show);
        return t->failAllShows || show.item == t->failItem ? E_FAIL : S_OK;
    }
    static HINSTANCE WINAPI Execute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                    INT show) {
        OpenFolderTest* t = s_current;
        EXPECT_EQ(owner, nullptr);
        EXPECT_STREQ(verb, L"open");
        EXPECT_EQ(parameters, nullptr);
        EXPECT_EQ(directory, nullptr);
        EXPECT_EQ(show, SW_SHOWNORMAL);
        t->executed.push_back(file);
        // The result is cast to HINSTANCE the way ShellExecute reports it.
        return reinterpret_cast<HINSTANCE>(t->executeResult);
    }

    static inline OpenFolderTest* s_current = nullptr;
    xpath_internal::ShellCalls m_saved{};
};

TEST_F(OpenFolderTest, FileIsSelectedInItsFolder) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"f.txt", "x", 1));
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"f.txt").c_str()));
    ASSERT_EQ(shows.size(), 1u);
    // A file's folder is passed with a trailing backslash and the file itself as the item, with no
    // fallback.
    EXPECT_EQ(shows[0].folder, temp.Folder() + L"\\");
    EXPECT_EQ(shows[0].item, temp.Path(L"f.txt"));
    EXPECT_TRUE(executed.empty());
}

TEST_F(OpenFolderTest, ExtendedLengthInputIsShownInOrdinaryForm) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"f.txt", "x", 1));
    EXPECT_TRUE(OpenFolderAndSelectItem((L"\\\\?\\" + temp.Path(L"f.txt")).c_str()));
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].item, temp.Path(L"f.txt"));
}

TEST_F(OpenFolderTest, FolderIsShownAsFolderAndItem) {
    TestTempDir temp;
    ASSERT_TRUE(MakeFolder(temp.Path(L"dir")));
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"dir").c_str()));
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].folder, temp.Path(L"dir"));
    EXPECT_EQ(shows[0].item, temp.Path(L"dir"));
    // The folder without a trailing backslash serves as both the folder and the item, so only one
    // list is created.
    EXPECT_EQ(lists.size(), 1u);   // one list serves as both
    EXPECT_TRUE(executed.empty());
}

TEST_F(OpenFolderTest, FolderFallsBackToShellExecuteWithBackslash) {
    TestTempDir temp;
    ASSERT_TRUE(MakeFolder(temp.Path(L"dir")));
    failAllShows = true;
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"dir").c_str()));
    EXPECT_TRUE(OpenFolderAndSelectItem((temp.Path(L"dir") + L"\\").c_str()));
    ASSERT_EQ(executed.size(), 2u);
    // The fallback always adds a trailing backslash, whether or not the input had one.
    EXPECT_EQ(executed[0], temp.Path(L"dir") + L"\\");
    EXPECT_EQ(executed[1], temp.Path(L"dir") + L"\\");

    executeResult = 32;   // SE_ERR_... codes are 32 and below
    EXPECT_FALSE(OpenFolderAndSelectItem(temp.Path(L"dir").c_str()));
}

TEST_F(OpenFolderTest, NoItemIdListFallsBackToShellExecute) {
    TestTempDir temp;
    ASSERT_TRUE(MakeFolder(temp.Path(L"dir")));
    failCreate = true;
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"dir").c_str()));
    EXPECT_TRUE(shows.empty());
    ASSERT_EQ(executed.size(), 1u);
    EXPECT_EQ(executed[0], temp.Path(L"dir") + L"\\");
}

TEST_F(OpenFolderTest, MissingItemOpensItsExistingFolder) {
    TestTempDir temp;
    // A missing item whose folder exists shows that folder, with a trailing backslash, as both the
    // folder and the item.
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"missing.txt").c_str()));
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0].folder, temp.Folder() + L"\\");
    EXPECT_EQ(shows[0].item, temp.Folder() + L"\\");
}

TEST_F(OpenFolderTest, MissingItemInMissingFolderFails) {
    TestTempDir temp;
    // When the parent is missing too, or the input is empty, it fails without making any shell
    // call.
    EXPECT_FALSE(OpenFolderAndSelectItem(temp.Path(L"missing\\f.txt").c_str()));
    EXPECT_FALSE(OpenFolderAndSelectItem(L""));
    EXPECT_TRUE(shows.empty());
    EXPECT_TRUE(executed.empty());
}

TEST_F(OpenFolderTest, FileThatCannotBeSelectedOpensItsFolder) {
    TestTempDir temp;
    ASSERT_TRUE(temp.WriteBytes(L"f.txt", "x", 1));
    failItem = temp.Path(L"f.txt");
    EXPECT_TRUE(OpenFolderAndSelectItem(temp.Path(L"f.txt").c_str()));
    // shows[0] is the failed attempt to select the file; the second show opens its folder.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[1].folder, temp.Folder() + L"\\");
    EXPECT_EQ(shows[1].item, temp.Folder() + L"\\");
    EXPECT_TRUE(executed.empty());
}

}  // namespace
