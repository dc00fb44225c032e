// The path, text and window routines, and the install log.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <string>
#include <thread>

#include "setup/installlog.h"
#include "setup/pathutil.h"
#include "tests/support/test_files.h"

namespace {

std::wstring W(const XString& s) { return std::wstring(s.GetString()); }

TEST(SetupPathRoutines, TextRoutines)
{
    struct Join {
        const wchar_t *first, *second, *result;
    };
    for (const auto& c : {Join{L"C:\\A", L"B", L"C:\\A\\B"}, Join{L"C:\\A\\", L"\\B", L"C:\\A\\B"},
                          Join{L"", L"B", L"\\B"}, Join{L"C:\\A", L"\\", L"C:\\A\\"},
                          Join{L"C:\\A\\", L"\\\\B", L"C:\\A\\\\B"}})
        EXPECT_EQ(W(JoinPath(c.first, c.second, L"\\")), c.result) << c.first << L" + " << c.second;

    struct Case {
        const wchar_t *in, *out;
    };
    for (const auto& c : {Case{L"C:\\A\\\\", L"C:\\A\\"}, Case{L"C:\\", L"C:"}, Case{L"", L""},
                          Case{L"C:/A/", L"C:/A"}, Case{L"C:\\A", L"C:\\A"}}) {
        XString s = c.in;
        RemoveEndBS(s);
        EXPECT_EQ(W(s), c.out) << c.in;
    }
    // AddEndBS appends a backslash only when no separator ends the text. A trailing forward slash
    // counts, so C:\A/ is unchanged, and empty text stays empty instead of becoming a lone
    // backslash.
    for (const auto& c : {Case{L"C:\\A/", L"C:\\A/"}, Case{L"C:\\A", L"C:\\A\\"}, Case{L"", L""},
                          Case{L"C:\\A\\", L"C:\\A\\"}}) {
        XString s = c.in;
        AddEndBS(s);
        EXPECT_EQ(W(s), c.out) << c.in;
    }
    // ToBackslashes works in place and also returns the text, so both the result and the variable
    // itself are checked.
    XString slashes = L"a/b\\c/";
    EXPECT_EQ(W(ToBackslashes(slashes)), L"a\\b\\c\\");
    EXPECT_EQ(W(slashes), L"a\\b\\c\\");

    // GetFileNamePart keeps what follows the last '|', '/' or '\\'. For skin.zip|skin.xml that is
    // skin.xml, and a path ending in a separator gives empty text.
    const Case names[] = {{L"skin.zip|skin.xml", L"skin.xml"}, {L"C:\\a/b.txt", L"b.txt"},
                          {L"plain", L"plain"}, {L"", L""}, {L"C:\\dir\\", L""}};
    for (const auto& c : names)
        EXPECT_EQ(W(GetFileNamePart(c.in)), c.out) << c.in;
    const Case components[] = {{L"C:/Apps/Foo/", L"Foo"}, {L"C:\\Apps\\Foo", L"Foo"}, {L"Foo", L"Foo"},
                               {L"C:\\", L"C:"}, {L"", L""}};
    for (const auto& c : components)
        EXPECT_EQ(W(GetLastPathComponent(c.in)), c.out) << c.in;
    // Only the folder part and the last extension are removed: archive.tar.gz gives archive.tar. A
    // dot inside a folder name is not an extension, so C:\a.b\file gives file.
    const Case bases[] = {{L"C:\\Apps\\setup.exe", L"setup"}, {L"archive.tar.gz", L"archive.tar"},
                          {L"C:\\a.b\\file", L"file"}, {L"", L""}};
    for (const auto& c : bases)
        EXPECT_EQ(W(GetFileBaseName(c.in)), c.out) << c.in;
    // The extension is the last dot of the last component and what follows it. A dot in a folder
    // gives empty text, name. gives a lone dot, and the drive-relative C:file.txt still gives
    // .txt.
    const Case extensions[] = {{L"C:\\a.b\\file", L""}, {L"archive.tar.gz", L".gz"}, {L"README", L""},
                               {L"C:file.txt", L".txt"}, {L"a/b.c/d", L""}, {L"name.", L"."}};
    for (const auto& c : extensions)
        EXPECT_EQ(W(GetPathExtension(c.in)), c.out) << c.in;

    struct Replace {
        const wchar_t *path, *extension, *result;
    };
    // ReplaceExtension accepts the new extension with or without its dot and appends one when the
    // name has none. For C:\a.b\file the dot in the folder is where the new extension goes, giving
    // C:\a.ini.
    for (const auto& c : {Replace{L"C:\\Apps\\setup.exe", L"ini", L"C:\\Apps\\setup.ini"},
                          Replace{L"C:\\a.b\\file", L".ini", L"C:\\a.ini"},
                          Replace{L"C:\\Apps\\setup", L"ini", L"C:\\Apps\\setup.ini"}})
        EXPECT_EQ(W(ReplaceExtension(c.path, c.extension)), c.result) << c.path;
}

TEST(SetupPathRoutines, SystemRoutines)
{
    // The module path names the running test executable itself, so it is a file and ends in .exe.
    const XString module = GetModulePath();
    EXPECT_EQ(GetFileAttributesW(module) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(W(GetPathExtension(module)), L".exe");
    // The temporary folder comes back with its trailing backslash.
    const XString temp = GetTempFolder();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp.GetAt(temp.GetLength() - 1), L'\\');
    EXPECT_FALSE(ReadProgramFilesDir().IsEmpty());

    TestTempDir dir;
    ASSERT_TRUE(dir.WriteBytes(L"one.txt", "1", 1));
    ASSERT_TRUE(dir.WriteBytes(L"two.txt", "2", 1));
    ASSERT_TRUE(dir.WriteBytes(L"three.dat", "3", 1));
    // The folder folder.txt matches *.txt but must not be returned: only files are listed, as full
    // paths.
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"folder.txt").c_str(), nullptr));
    std::vector<XString> found = FindFilesByPattern(dir.Path(L"*.txt").c_str());
    std::vector<std::wstring> names;
    for (const auto& f : found)
        names.push_back(W(f));
    // Sorted so the check does not depend on the order in which the files are enumerated.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{dir.Path(L"one.txt"), dir.Path(L"two.txt")}));
    // A pattern that matches nothing gives an empty list rather than an error.
    EXPECT_TRUE(FindFilesByPattern(dir.Path(L"*.none").c_str()).empty());
}

TEST(SetupPathRoutines, ExpandPercentVariables)
{
    SetEnvironmentVariableW(L"TOVIK_SETUP_DIR", L"D:\\Data");
    // Each pass turns %TOVIK_SETUP_SELF% into x%TOVIK_SETUP_SELF%, so the text never stops growing
    // by itself.
    SetEnvironmentVariableW(L"TOVIK_SETUP_SELF", L"x%TOVIK_SETUP_SELF%");
    // This value doubles its own reference on each pass, so it tests the length cap rather than
    // the pass count.
    SetEnvironmentVariableW(L"TOVIK_SETUP_TWICE", L"%TOVIK_SETUP_TWICE%%TOVIK_SETUP_TWICE%");
    wchar_t programFiles[MAX_PATH] = {};
    // Kept to build the expected %ProgramFiles% result. When the variable is unset, the
    // expectation falls back to ReadProgramFilesDir.
    GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
    struct Case {
        const wchar_t *in, *out;
    };
    // A leading variable is expanded, and so is a second one after it. Text starting with
    // something else (C:\%…%) is left alone, as are unknown names and a % that is never closed.
    const Case cases[] = {
        {L"%TOVIK_SETUP_DIR%\\Foo", L"D:\\Data\\Foo"},
        {L"%TOVIK_SETUP_DIR%\\%TOVIK_SETUP_DIR%", L"D:\\Data\\D:\\Data"},
        {L"C:\\%TOVIK_SETUP_DIR%", L"C:\\%TOVIK_SETUP_DIR%"},
        {L"%NOSUCHVAR_TOVIK%\\Foo", L"%NOSUCHVAR_TOVIK%\\Foo"},
        {L"%TOVIK_SETUP_DIR", L"%TOVIK_SETUP_DIR"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        XString s = c.in;
        ExpandPercentVariables(s);
        EXPECT_EQ(W(s), c.out) << c.in;
    }
    XString pf = L"%ProgramFiles%\\Foo";
    ExpandPercentVariables(pf);
    EXPECT_EQ(W(pf), std::wstring(programFiles[0] ? programFiles : W(ReadProgramFilesDir()).c_str()) + L"\\Foo");
    // Without the variable the registry's folder is taken.
    wchar_t saved[MAX_PATH] = {};
    // had is the length of the old value, zero when the variable was unset, and it decides whether
    // the old value is put back.
    const DWORD had = GetEnvironmentVariableW(L"ProgramW6432", saved, MAX_PATH);
    SetEnvironmentVariableW(L"ProgramW6432", nullptr);
    // The lowercase spelling still reaches the registry fallback once the variable is removed.
    XString w6432 = L"%programw6432%";
    ExpandPercentVariables(w6432);
    EXPECT_EQ(W(w6432), W(ReadProgramFilesDir()));
    if (had)
        SetEnvironmentVariableW(L"ProgramW6432", saved);

    // A value holding its own name ends after a bounded number of passes.
    XString self = L"%TOVIK_SETUP_SELF%";
    ExpandPercentVariables(self);
    // After the maximum number of passes, one x has been added per pass and the last reference
    // stays unexpanded.
    EXPECT_EQ(W(self), std::wstring(XPATH_MAX_EXPANSIONS, L'x') + L"%TOVIK_SETUP_SELF%");
    XString twice = L"%TOVIK_SETUP_TWICE%";
    ExpandPercentVariables(twice);
    // The doubling value grows much faster than the one-x value, so the length limit
    // XPATH_MAX_EXPANDED is what stops it.
    EXPECT_LE(twice.GetLength(), XPATH_MAX_EXPANDED);
}

TEST(SetupPathRoutines, MoveWindowIntoWorkArea)
{
    // The rectangles are built from the primary work area, so the cases hold on any screen layout.
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    struct Case {
        const char* name;
        RECT start;
        RECT expected;
    };
    // A window that sticks out keeps its 200 x 100 size and is pushed back to the nearest edges. A
    // window wider than the area is cut to the area's width and keeps its top.
    const Case cases[] = {
        {"inside", {work.left + 10, work.top + 10, work.left + 210, work.top + 110},
         {work.left + 10, work.top + 10, work.left + 210, work.top + 110}},
        {"past the top left", {work.left - 50, work.top - 30, work.left + 150, work.top + 70},
         {work.left, work.top, work.left + 200, work.top + 100}},
        {"past the bottom right", {work.right - 100, work.bottom - 40, work.right + 100, work.bottom + 60},
         {work.right - 200, work.bottom - 100, work.right, work.bottom}},
        {"wider than the work area", {work.left + 5, work.top + 5, work.left + workWidth + 400, work.top + 105},
         {work.left, work.top + 5, work.right, work.top + 105}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A frameless popup window's rectangle is exactly the one requested. WS_EX_TOOLWINDOW
        // keeps it off the taskbar.
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, c.start.left, c.start.top,
                                      c.start.right - c.start.left, c.start.bottom - c.start.top, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        MoveWindowIntoWorkArea(window);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        DestroyWindow(window);
    }
    (void)workHeight;
}

// Returns the log's raw bytes, so the UTF-8 encoding itself is what gets compared.
std::string ReadText(const std::wstring& path)
{
    return ReadFileBytes(path);
}

TEST(SetupInstallLog, LinesInUtf8WithTheirTimeStamp)
{
    TestTempDir dir;
    const std::wstring path = dir.Path(L"instlog.txt");
    // With an empty log path, WriteLog writes nothing and creates no file.
    SetLogPath(XString());
    WriteLog(L"ExecWait() - file:[%s], param:[%s], ret:[%s]", L"a.exe", L"", L"0");
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);   // no path, no file

    XString folder = dir.Folder().c_str();
    AddEndBS(folder);
    // The file this name gives inside the folder is the path read back below.
    SetLogPath(folder + XINSTALL_LOG_NAME);
    WriteLog(L"Installation started. (%s)", L"C:\\Foo");
    WriteLog(L"GetCommandLine() =='%s'", L"Gr\u00FC\u00DFe \u2713");
    SetLogPath(XString());
    const std::string text = ReadText(path);
    // Each line is a colon-separated date and time, " - ", the message and CRLF, with non-ASCII
    // text as UTF-8 bytes. The literal is split before e because a hex escape would otherwise take
    // e as another digit.
    const std::regex expected(
        "\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2} - Installation started\\. \\(C:\\\\Foo\\)\r\n"
        "\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2} - GetCommandLine\\(\\) =='Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93'\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(SetupInstallLog, LinesFromManyThreadsStayWhole)
{
    TestTempDir dir;
    const std::wstring path = dir.Path(L"instlog.txt");
    SetLogPath(path.c_str());
    std::vector<std::thread> threads;
    // Four threads write 25 lines each, 100 in all, to the same file at once.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                WriteLog(L"thread %d line %d", t, i);
        });
    }
    for (auto& t : threads)
        t.join();
    SetLogPath(XString());
    const std::string text = ReadText(path);
    size_t lines = 0;
    const std::regex line("\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2} - thread \\d line \\d+");
    size_t start = 0;
    // Cuts the text at each CRLF; every piece must match a whole line, so lines mixed into each
    // other would fail the match.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line));
        ++lines;
    }
    EXPECT_EQ(lines, 100u);
    // start reaching the end shows no partial line follows the last CRLF.
    EXPECT_EQ(start, text.size());
}

}  // namespace
