// Elevated-start resolution: the command-template split, the program an elevated start runs for
// file types registered by the test in the classes root, and shortcuts to folders, files and
// ZIP archives made by the test.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <cstdio>

#include <string>

#include "launcher/runas.h"
#include "launcher_test_util.h"
#include "tests/support/test_files.h"

namespace {

// Saves a shell link at linkPath pointing to target.
bool MakeShortcut(const std::wstring& linkPath, const std::wstring& target) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool saved = SUCCEEDED(link->SetPath(target.c_str())) &&
                 SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(linkPath.c_str(), TRUE));
    if (file) file->Release();
    link->Release();
    return saved;
}

class RunAs : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    TestTempDir dir;
};

}  // namespace

TEST(AssocCommandSplit, FollowsTheTemplateRules) {
    const std::wstring doc = L"C:\\Docs\\a b.txt";
    struct Case {
        const wchar_t* command;
        bool ok;
        const wchar_t* program;
        const wchar_t* parameters;
    } cases[] = {
        // A quoted editor and a quoted placeholder: the item's argument is dropped.
        {L"\"C:\\Editor\\ed.exe\" \"%1\"", true, L"C:\\Editor\\ed.exe", L"\"C:\\Docs\\a b.txt\""},
        // An unquoted path with blanks is taken up to ".exe".
        {L"C:\\Program Files\\Ed Two\\ed.exe %1", true, L"C:\\Program Files\\Ed Two\\ed.exe", L"\"C:\\Docs\\a b.txt\""},
        {L"C:\\Program Files\\ED.EXE", true, L"C:\\Program Files\\ED.EXE", L"\"C:\\Docs\\a b.txt\""},
        // ".exe" counts only before a blank or the end.
        {L"C:\\a.exefile\\b.exe %L", true, L"C:\\a.exefile\\b.exe", L"\"C:\\Docs\\a b.txt\""},
        // No ".exe": up to the first blank.
        {L"notepad %1", true, L"notepad", L"\"C:\\Docs\\a b.txt\""},
        {L"rundll32", true, L"rundll32", L"\"C:\\Docs\\a b.txt\""},
        // Other placeholders are dropped; without a document one the document is appended.
        {L"\"C:\\e.exe\" %V", true, L"C:\\e.exe", L"\"C:\\Docs\\a b.txt\""},
        {L"\"C:\\e.exe\" /p %2", true, L"C:\\e.exe", L"/p \"C:\\Docs\\a b.txt\""},
        {L"\"C:\\e.exe\" %1 %*", true, L"C:\\e.exe", L"\"C:\\Docs\\a b.txt\" -x 1"},
        {L"\"C:\\e.exe\" /p \"%l\"", true, L"C:\\e.exe", L"/p \"C:\\Docs\\a b.txt\""},
        {L"\"C:\\e.exe\" 100%% %1", true, L"C:\\e.exe", L"100% \"C:\\Docs\\a b.txt\""},
        {L"\"C:\\e.exe\" a%", true, L"C:\\e.exe", L"a% \"C:\\Docs\\a b.txt\""},
        {L"   \"C:\\e.exe\"   %1   ", true, L"C:\\e.exe", L"\"C:\\Docs\\a b.txt\""},
        // Failures: empty, blank, an unclosed quote, an empty program.
        {L"", false, nullptr, nullptr},
        {L"    ", false, nullptr, nullptr},
        {L"\"C:\\e.exe %1", false, nullptr, nullptr},
        {L"\"\" %1", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::wstring program = L"unchanged", parameters = L"unchanged";
        EXPECT_EQ(SplitAssocCommand(c.command, doc, L"-x 1", program, parameters), c.ok) << c.command;
        if (!c.ok) continue;
        EXPECT_EQ(program, c.program) << c.command;
        EXPECT_EQ(parameters, c.parameters) << c.command;
    }
}

TEST_F(RunAs, ChoosesTheProgramOfTheFileType) {
    const char mz[] = "MZ";
    ASSERT_TRUE(dir.WriteBytes(L"editor.exe", mz, sizeof(mz)));
    const std::wstring editor = dir.Path(L"editor.exe");
    TestFileTypes types;
    types.Add(L".tvkrunas", {{L"runas", L"\"" + editor + L"\" \"%1\""}, {L"open", L"\"" + editor + L"\" \"%1\""}});
    types.Add(L".tvkopen", {{L"open", L"\"" + editor + L"\" \"%1\""}});
    types.Add(L".tvkenv", {{L"open", L"%SystemRoot%\\system32\\notepad.exe %1"}});
    types.Add(L".tvkgone", {{L"open", L"\"" + dir.Path(L"missing.exe") + L"\" %1"}});
    types.Add(L".tvklong", {{L"open", L"%TOVIKDOCK_LONG%\\x.exe %1"}});
    types.Add(L".tvkbare", {{L"open", L"notepad.exe %1"}});
    types.Add(L".tvkbaregone", {{L"open", L"tovikdock-no-such-editor.exe %1"}});
    types.Add(L".tvkrelative", {{L"open", L"bin\\tovikdock-no-such-editor.exe %1"}});
    // Longer than the expansion buffer: the cut command must not be split.
    SetEnvironmentVariableW(L"TOVIKDOCK_LONG", std::wstring(RUNAS_EXPAND_CHARS + 100, L'a').c_str());
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"SystemRoot", windows, MAX_PATH), 0u);
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Folder").c_str(), nullptr));

    const std::wstring args = L"-a";
    // Wine answers ERROR_NO_ASSOCIATION for a file's full path and knows the type only by its
    // extension: the query is handed the extension, as Windows reads it from the path.
    wchar_t answer[RUNAS_ASSOC_CHARS];
    DWORD size = RUNAS_ASSOC_CHARS;
    EXPECT_EQ(AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND,
                                dir.Path(L"doc.tvkopen").c_str(), L"open", answer, &size),
              HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION))
        << "Wine now reads associations of full paths: drop the extension query below";
    g_runAsAssocQuery = AssocQueryByExtension;
    struct Case {
        std::wstring path;
        bool ok;
        std::wstring program, parameters;
    } cases[] = {
        // Its own elevated verb, a folder, a shortcut or an Internet shortcut: started itself.
        {dir.Path(L"doc.tvkrunas"), true, dir.Path(L"doc.tvkrunas"), args},
        {dir.Path(L"Folder"), true, dir.Path(L"Folder"), args},
        {dir.Path(L"x.LNK"), true, dir.Path(L"x.LNK"), args},
        {dir.Path(L"x.url"), true, dir.Path(L"x.url"), args},
        // Through the "open" command: the editor with the quoted document, the argument dropped.
        {dir.Path(L"doc.tvkopen"), true, editor, L"\"" + dir.Path(L"doc.tvkopen") + L"\""},
        {dir.Path(L"doc.tvkenv"), true, std::wstring(windows) + L"\\system32\\notepad.exe",
         L"\"" + dir.Path(L"doc.tvkenv") + L"\""},
        // A bare program name is found where the system would start it from.
        {dir.Path(L"doc.tvkbare"), true, std::wstring(windows) + L"\\system32\\notepad.exe",
         L"\"" + dir.Path(L"doc.tvkbare") + L"\""},
        // No program, no type, or a command too long to expand.
        {dir.Path(L"doc.tvkgone"), false, L"", L""},
        {dir.Path(L"doc.tvkbaregone"), false, L"", L""},
        {dir.Path(L"doc.tvkrelative"), false, L"", L""},
        {dir.Path(L"doc.tvknotype"), false, L"", L""},
        {dir.Path(L"doc.tvklong"), false, L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring program, parameters;
        EXPECT_EQ(PrepareRunAs(c.path, args, program, parameters), c.ok) << c.path;
        if (!c.ok) continue;
        EXPECT_EQ(program, c.program) << c.path;
        EXPECT_EQ(parameters, c.parameters) << c.path;
    }
    SetEnvironmentVariableW(L"TOVIKDOCK_LONG", nullptr);
    g_runAsAssocQuery = AssocQueryStringW;
}

TEST_F(RunAs, ShortcutsToFoldersAreNotElevatedButToArchivesAre) {
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Folder").c_str(), nullptr));
    // An empty ZIP archive: only its end record.
    const unsigned char zip[22] = {0x50, 0x4B, 0x05, 0x06};
    ASSERT_TRUE(dir.WriteBytes(L"archive.zip", zip, sizeof(zip)));
    const char mz[] = "MZ";
    ASSERT_TRUE(dir.WriteBytes(L"tool.exe", mz, sizeof(mz)));
    ASSERT_TRUE(MakeShortcut(dir.Path(L"folder.lnk"), dir.Path(L"Folder")));
    ASSERT_TRUE(MakeShortcut(dir.Path(L"archive.lnk"), dir.Path(L"archive.zip")));
    ASSERT_TRUE(MakeShortcut(dir.Path(L"tool.LNK"), dir.Path(L"tool.exe")));
    ASSERT_TRUE(dir.WriteBytes(L"broken.lnk", mz, sizeof(mz)));

    struct Case {
        const wchar_t* name;
        bool toFolder;
        bool elevates;
    } cases[] = {
        {L"folder.lnk", true, false}, {L"archive.lnk", false, true}, {L"tool.LNK", false, true},
        {L"broken.lnk", false, true}, {L"Folder", false, false},     {L"tool.exe", false, true},
        {L"absent.exe", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsShortcutToFolder(dir.Path(c.name)), c.toFolder) << c.name;
        EXPECT_EQ(CanRunAsAdmin(dir.Path(c.name)), c.elevates) << c.name;
    }
}
