// The item actions: starts through the shell (a recording seam, and real starts of a program
// that records its command line and folder), elevated starts through the file types of the
// test, failures read from the message box itself, hiding after a start, open location, the
// properties sheet and copying paths to the clipboard.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/lang.h"
#include "common/path.h"
#include "common/path_internal.h"
#include "launcher/mainwnd.h"
#include "launcher/runas.h"
#include "launcher/system.h"
#include "launcher_test_util.h"
#include "tests/common/darkmode_fakes.h"
#include "tests/support/test_files.h"
#include "tests/support/test_window.h"

namespace {

// One recorded ShellExecuteExW call.
struct Started {
    // The fields copied from SHELLEXECUTEINFOW. The has… flags tell a null pointer from an empty
    // string, which the string fields alone cannot show.
    DWORD cbSize, fMask;
    HWND owner;
    std::wstring verb, file, parameters, folder;
    bool hasParameters, hasFolder;
    int show;
};
// Global because RecordStart is a plain function pointer and cannot capture. Each test's SetUp
// clears it.
std::vector<Started> started;
// The answers of the recording seam, one per call (TRUE when the list runs out).
std::vector<DWORD> startErrors;

// Copies the call's strings before it returns, so later checks never read the caller's buffers.
// The answer is chosen by call index: with startErrors {ERROR_CANCELLED, 0}, the first call sets
// ERROR_CANCELLED and fails, and the second and any later calls succeed.
BOOL WINAPI RecordStart(SHELLEXECUTEINFOW* info) {
    started.push_back({info->cbSize, info->fMask, info->hwnd, info->lpVerb ? info->lpVerb : L"<default>",
                       info->lpFile ? info->lpFile : L"", info->lpParameters ? info->lpParameters : L"",
                       info->lpDirectory ? info->lpDirectory : L"", info->lpParameters != nullptr,
                       info->lpDirectory != nullptr, info->nShow});
    const size_t call = started.size() - 1;
    if (call < startErrors.size() && startErrors[call] != 0) {
        SetLastError(startErrors[call]);
        return FALSE;
    }
    return TRUE;
}

// Installed as the launcher's animationsOn, so it reports animations as off for every test of the
// fixture.
bool FakeAnimationsOff() { return false; }

// A main window whose message boxes are recorded, or shown for real when showBoxes is set.
using ActionsMainWnd = QuietMainWnd;

// Reads the text of the next message box of this process with the launcher's caption and
// answers it (OK unless told); waits at most timeoutMs.
class BoxReader {
public:
    // Create the reader before the call that shows the box, because the box's modal loop blocks
    // the test thread until the worker answers. The worker polls every 20 ms for a dialog window
    // titled with the app's name and owned by this process. It reads the message text and posts
    // the answer's command id, which closes the box.
    explicit BoxReader(int answer = IDOK, DWORD timeoutMs = 5000)
        : worker([this, answer, timeoutMs] {
              const ULONGLONG end = GetTickCount64() + timeoutMs;
              while (GetTickCount64() < end && !stop) {
                  HWND box = FindWindowW(L"#32770", GetAppName().c_str());
                  DWORD process = 0;
                  if (box) GetWindowThreadProcessId(box, &process);
                  if (box && process == GetCurrentProcessId()) {
                      wchar_t buffer[1024] = {};
                      GetDlgItemTextW(box, 0xFFFF, buffer, 1024);   // the box's message text
                      text = buffer;
                      PostMessageW(box, WM_COMMAND, answer, 0);
                      return;
                  }
                  Sleep(20);
              }
          }) {}
    // Stops a worker that has found nothing yet. When Take has already joined, joinable is false
    // and nothing waits.
    ~BoxReader() {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    // Blocks until a box is answered or the timeout passes. The text is empty on timeout. Call it
    // at most once, since joining a thread that has already been joined throws.
    std::wstring Take() {
        worker.join();
        return text;
    }

private:
    // stop and text are declared before worker, so both exist before the thread starts using them.
    std::atomic<bool> stop{false};
    std::wstring text;
    std::thread worker;
};

// The recorder's file: command line and folder; empty when it did not come within timeoutMs.
std::vector<std::wstring> WaitForRecord(const std::wstring& path, DWORD timeoutMs = 10000) {
    // Reads the record as UTF-16. Between reads it pumps messages for 50 ms, so the launcher
    // window keeps working while the program runs.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        const std::string bytes = ReadFileBytes(path);
        if (!bytes.empty()) {
            std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
            std::vector<std::wstring> lines;
            // Only text ended by '\n' becomes a line: "cmd\nfolder\n" gives two lines, and any
            // tail after the last break is dropped.
            for (size_t start = 0, end = 0; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
                lines.push_back(text.substr(start, end - start));
            return lines;
        }
        PumpMessagesUntilIdle(50);
    }
    return {};
}

class ItemActions : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(PrepareLauncherTests(TOVIK_LAUNCHER_ENGLISH));
    }
    void SetUp() override {
        Fakes().systemDark = false;
        UseFakes();
        ASSERT_TRUE(CopyLauncherSkin(dir, TOVIK_LAUNCHER_SKIN_ZIP));
        // The recording globals outlive each test, so they are emptied here.
        started.clear();
        startErrors.clear();
        savedAnimations = GetLauncherSystem().animationsOn;
        GetLauncherSystem().animationsOn = FakeAnimationsOff;
    }
    void TearDown() override {
        GetLauncherSystem().animationsOn = savedAnimations;
        // The test that installs AssocQueryByExtension does not restore it itself.
        g_runAsAssocQuery = AssocQueryStringW;
        UseSystem();
    }
    // The store holds one group of these items.
    void Seed(const std::vector<LauncherItem>& items) {
        std::vector<std::wstring> strings;
        for (const LauncherItem& item : items) strings.push_back(BuildItemString(item));
        key.PutMulti(L"GroupNames", {L"Work"});
        key.PutMulti(L"Group0", strings);
    }

    TestTempDir dir;
    TestRegistryKey key;
    bool (*savedAnimations)() = nullptr;
};

}  // namespace

TEST_F(ItemActions, StartsChooseVerbFileParametersAndFolder) {
    const char mz[] = "MZ";
    ASSERT_TRUE(dir.WriteBytes(L"tool.exe", mz, sizeof(mz)));
    ASSERT_TRUE(dir.WriteBytes(L"editor.exe", mz, sizeof(mz)));
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Docs").c_str(), nullptr));
    TestFileTypes types;
    const std::wstring editor = dir.Path(L"editor.exe");
    types.Add(L".tvkrunas", {{L"runas", L"\"" + editor + L"\" \"%1\""}});
    types.Add(L".tvkopen", {{L"open", L"\"" + editor + L"\" \"%1\" %*"}});
    // Lets the elevated starts find the test's file types under Wine, which knows them only by
    // extension.
    g_runAsAssocQuery = AssocQueryByExtension;
    const std::wstring tool = dir.Path(L"tool.exe"), docs = dir.Path(L"Docs") + L"\\";
    const std::wstring runas = dir.Path(L"a.tvkrunas"), open = dir.Path(L"b.tvkopen"), none = dir.Path(L"c.tvknone");
    Seed({{tool, L"", L"-x \"y z\"", L""},
          {tool, L"Other", L"", L"D:\\Work"},
          {docs, L"", L"", L""},
          {runas, L"", L"-r", L""},
          {open, L"", L"-o", L""},
          {none, L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    // Set after Create and before any start, so no real program runs.
    main.shellExecute = RecordStart;

    const std::wstring folder = dir.Folder() + L"\\";
    // Indices 9 and -1 lie outside the group: they start nothing and add no message, because the
    // one message counted later comes from the elevated call.
    main.OpenItems({0, 1, 2, 9, -1}, false);
    ASSERT_EQ(started.size(), 3u);
    for (const Started& s : started) {
        EXPECT_EQ(s.cbSize, 112u);
        EXPECT_EQ(s.fMask, DWORD(SEE_MASK_FLAG_NO_UI));
        EXPECT_EQ(s.owner, main.window);
        EXPECT_EQ(s.show, SW_SHOWNORMAL);
        EXPECT_EQ(s.verb, L"<default>");
    }
    // Arguments only when the item has some; the start folder, else the target's parent.
    EXPECT_EQ(started[0].file, tool);
    EXPECT_EQ(started[0].parameters, L"-x \"y z\"");
    EXPECT_EQ(started[0].folder, folder);
    EXPECT_FALSE(started[1].hasParameters);
    EXPECT_EQ(started[1].folder, L"D:\\Work");
    // A folder starts in its own parent.
    EXPECT_EQ(started[2].file, docs);
    EXPECT_EQ(started[2].folder, folder);

    started.clear();
    // In the elevated call item 2 is a folder, 3 has its own runas verb and 4 has only an open
    // command. Item 5 has no association, so it starts nothing and gives the one warning.
    main.OpenItems({2, 3, 4, 5}, true);
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0].verb, L"<default>");   // a folder is never elevated
    EXPECT_EQ(started[1].verb, L"runas");        // its own elevated verb: itself
    EXPECT_EQ(started[1].file, runas);
    EXPECT_EQ(started[1].parameters, L"-r");
    EXPECT_EQ(started[2].verb, L"runas");        // through its open command
    EXPECT_EQ(started[2].file, editor);
    // The open command's "%1" becomes the quoted item and "%*" its arguments, so the editor gets
    // "\"…b.tvkopen\" -o".
    EXPECT_EQ(started[2].parameters, L"\"" + open + L"\" -o");
    EXPECT_EQ(started[2].folder, folder);
    ASSERT_EQ(main.messages.size(), 1u);
    EXPECT_EQ(main.messages[0], L"The app that opens c.tvknone cannot be run as administrator. (No app was found, or "
                                L"it is a Microsoft Store app.)");
    EXPECT_EQ(main.boxFlags[0], UINT(MB_ICONWARNING));
}

TEST_F(ItemActions, AShortcutToAFolderOpensWithoutElevation) {
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Docs").c_str(), nullptr));
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->SetPath(dir.Path(L"Docs").c_str())));
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    ASSERT_TRUE(SUCCEEDED(file->Save(dir.Path(L"docs.lnk").c_str(), TRUE)));
    file->Release();
    link->Release();
    // broken.lnk is never written, so it cannot be read.
    Seed({{dir.Path(L"docs.lnk"), L"", L"", L""}, {dir.Path(L"broken.lnk"), L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    main.shellExecute = RecordStart;
    main.OpenItems({0, 1}, true);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].verb, L"<default>");
    EXPECT_EQ(started[1].verb, L"runas");   // a shortcut that cannot be read is elevated
}

TEST_F(ItemActions, FailuresAreReportedPerItemAndACancelledElevationIsNot) {
    Seed({{L"C:\\a.exe", L"", L"", L""}, {L"C:\\b.exe", L"", L"", L""}, {L"C:\\c.exe", L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    main.shellExecute = RecordStart;
    main.settings.hideAfterLaunch = true;

    // Declined, failed, declined: one message; nothing started, so the window stays.
    startErrors = {ERROR_CANCELLED, ERROR_FILE_NOT_FOUND, ERROR_CANCELLED};
    main.OpenItems({0, 1, 2}, false);
    EXPECT_EQ(started.size(), 3u);
    ASSERT_EQ(main.messages.size(), 1u);
    EXPECT_EQ(main.messages[0], L"Could not open C:\\b.exe");
    EXPECT_EQ(main.boxFlags[0], UINT(MB_ICONERROR));
    EXPECT_TRUE(IsWindowVisible(main.window));

    // One start of the call succeeded: the window hides.
    started.clear();
    // With hideAfterLaunch set, a single success among the call's starts is enough to hide the
    // window.
    startErrors = {ERROR_CANCELLED, 0};
    main.OpenItems({0, 1}, false);
    EXPECT_FALSE(IsWindowVisible(main.window));
}

TEST_F(ItemActions, RealStartsFollowTheFolderAndArgumentRules) {
    // A real program copied from the build machine that writes its command line and working folder
    // into args.txt.
    const std::string program = ReadHostFile(TOVIK_ARGRECORDER);
    ASSERT_FALSE(program.empty());
    ASSERT_TRUE(dir.WriteBytes(L"recorder.exe", program.data(), program.size()));
    ASSERT_TRUE(CreateDirectoryW(dir.Path(L"Work").c_str(), nullptr));
    const std::wstring recorder = dir.Path(L"recorder.exe"), record = dir.Path(L"args.txt");
    Seed({{recorder, L"", L"-a \"b c\"", L""}, {recorder, L"", L"", dir.Path(L"Work")}, {dir.Path(L"gone.exe"), L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    main.settings.hideAfterLaunch = true;

    main.OpenItems({0}, false);
    std::vector<std::wstring> lines = WaitForRecord(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(L"recorder.exe"), std::wstring::npos) << lines[0];
    // The last 8 characters are exactly -a "b c": the arguments reach the program unchanged, at
    // the end of its command line.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 8), L"-a \"b c\"") << lines[0];
    EXPECT_EQ(lines[1], dir.Folder());   // the target's parent
    EXPECT_FALSE(IsWindowVisible(main.window));

    // Deleted so the next wait sees only the second start's record.
    DeleteFileW(record.c_str());
    // The first start hid the window, so it is shown again before each further start.
    main.ShowMain();
    main.OpenItems({1}, false);
    lines = WaitForRecord(record);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find(L"-a"), std::wstring::npos) << lines[0];
    EXPECT_EQ(lines[1], dir.Path(L"Work"));

    // A failed start: the box says so, and the window stays.
    main.ShowMain();
    // Shows the real box, which the BoxReader made on the next line reads and answers.
    main.showBoxes = true;
    BoxReader reader;
    main.OpenItems({2}, false);
    EXPECT_EQ(reader.Take(), L"Could not open " + dir.Path(L"gone.exe"));
    EXPECT_TRUE(IsWindowVisible(main.window));
}

TEST_F(ItemActions, CopyPathPutsTheTargetsOnLinesWithoutAFinalBreak) {
    Seed({{L"C:\\a.exe", L"", L"", L""}, {L"D:\\b c\\", L"B", L"", L""}, {L"E:\\d.txt", L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));
    auto clipboard = [] {
        std::wstring text = L"<none>";
        if (!OpenClipboard(nullptr)) return text;
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    };
    // The targets keep the order of the given indices and are joined by "\r\n" with no break after
    // the last one.
    main.CopyPath({2, 0, 1});
    EXPECT_EQ(clipboard(), L"E:\\d.txt\r\nC:\\a.exe\r\nD:\\b c\\");
    main.list->SetSelection({1});
    // The message copies the list's current selection: only item 1 here.
    SendMessageW(main.window, WM_LAUNCHER_COPY_PATH, 0, 0);
    EXPECT_EQ(clipboard(), L"D:\\b c\\");
    // Nothing valid: the clipboard is left alone.
    main.CopyPath({7});
    EXPECT_EQ(clipboard(), L"D:\\b c\\");
}

// Item 0 exists and item 1 is missing but its folder exists; neither item 2 nor its folder exists.
// Index 5 and index 3 lie outside the group.
TEST_F(ItemActions, OpenLocationAndPropertiesReportWhatCannotBeShown) {
    const char mz[] = "MZ";
    ASSERT_TRUE(dir.WriteBytes(L"tool.exe", mz, sizeof(mz)));
    const std::wstring tool = dir.Path(L"tool.exe"), gone = dir.Path(L"gone.exe"), lost = L"Q:\\nowhere\\x.exe";
    Seed({{tool, L"", L"", L""}, {gone, L"", L"", L""}, {lost, L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(true));

    // Explorer is not opened: the shell's folder call is recorded.
    static std::vector<std::wstring> shown;
    shown.clear();
    const xpath_internal::ShellCalls saved = xpath_internal::g_shellCalls;
    xpath_internal::g_shellCalls.openFolderAndSelectItems = [](PCIDLIST_ABSOLUTE folder, UINT, PCUITEMID_CHILD_ARRAY,
                                                               DWORD) -> HRESULT {
        wchar_t path[MAX_PATH] = {};
        SHGetPathFromIDListW(folder, path);
        shown.push_back(path);
        return S_OK;
    };
    main.OpenLocation(0);
    main.OpenLocation(1);   // gone: its parent folder
    main.OpenLocation(2);   // neither exists
    main.OpenLocation(5);
    // Restored before the checks, so a failed assertion does not leave the fake in place for later
    // tests.
    xpath_internal::g_shellCalls = saved;
    ASSERT_EQ(shown.size(), 2u);
    // The recorded folder has no final backslash, while GetParentFolder's result ends with one.
    EXPECT_EQ(shown[0] + L"\\", GetParentFolder(XString(tool.c_str())).ToStd());
    ASSERT_EQ(main.messages.size(), 1u);
    EXPECT_EQ(main.messages[0], L"Could not open the location of Q:\\nowhere\\x.exe");
    EXPECT_EQ(main.boxFlags[0], UINT(MB_ICONERROR));

    // Properties: the sheet's answer decides.
    static std::vector<std::wstring> asked;
    static BOOL sheetAnswer = TRUE;
    main.showObjectProperties = [](HWND, DWORD type, PCWSTR object, PCWSTR page) -> BOOL {
        asked.push_back(std::to_wstring(type) + L" " + object + (page ? L" page" : L""));
        return sheetAnswer;
    };
    main.messages.clear();
    // The sheet's TRUE gives no message, its FALSE for item 1 gives "Could not open", and index 3
    // never reaches the sheet.
    main.ShowProperties(0);
    sheetAnswer = FALSE;
    main.ShowProperties(1);
    main.ShowProperties(3);
    EXPECT_EQ(asked, (std::vector<std::wstring>{std::to_wstring(SHOP_FILEPATH) + L" " + tool,
                                                std::to_wstring(SHOP_FILEPATH) + L" " + gone}));
    EXPECT_EQ(main.messages, std::vector<std::wstring>{L"Could not open " + gone});
}

// The question before removing two or more items is a real box: No keeps them, Yes removes them.
TEST_F(ItemActions, TheRemovalQuestionIsAnsweredInItsBox) {
    Seed({{L"C:\\a.exe", L"", L"", L""}, {L"C:\\b.exe", L"", L"", L""}, {L"C:\\c.exe", L"", L"", L""}});
    ActionsMainWnd main(dir.Folder(), key);
    ASSERT_TRUE(main.Create(false));
    main.showBoxes = true;
    const std::wstring question =
        L"Remove the 2 selected items from the list? The files are not deleted, and Ctrl+Z undoes this.";
    {
        BoxReader reader(IDNO);
        main.RemoveItems({0, 2});
        // Answering No keeps all three items and records no undo step.
        EXPECT_EQ(reader.Take(), question);
    }
    EXPECT_EQ(main.state.groups[0].items.size(), 3u);
    EXPECT_TRUE(main.state.undo.empty());
    {
        BoxReader reader(IDYES);
        main.RemoveItems({0, 2});
        EXPECT_EQ(reader.Take(), question);
    }
    ASSERT_EQ(main.state.groups[0].items.size(), 1u);
    EXPECT_EQ(main.state.groups[0].items[0].target, L"C:\\b.exe");
    // After Yes only the middle item stays, in the stored group and in the list's entries.
    EXPECT_EQ(main.list->entries.size(), 1u);
}
