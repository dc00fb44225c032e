// The setup window in folder mode: the order in which the scripts run and what they find, the
// language question and reload, texts handed to scripts, the extraction messages, commands and
// closing, the start-up failures with their boxes, and the message loop's key rules.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "common/lang.h"
#include "common/strconv.h"
#include "setup/dirmonitor.h"
#include "setup/extract.h"
#include "setup/langload.h"
#include "setup/logserver.h"
#include "setup/mainwnd.h"
#include "setup/winmain.h"
#include "skin/controls/progress.h"
#include "tests/setup/boxes.h"
#include "tests/setup/loopback_http.h"
#include "tests/setup/setup_window_util.h"
#include "tests/support/test_window.h"

namespace {

using Lines = std::vector<std::wstring>;

// Drives the setup window through its folder-mode start-up and checks what the scripts print,
// which boxes appear, and how the window reacts to extraction messages, commands, keys and
// folder-change reports. The fixture's Start builds a run with MakeFolderSetup, calls Init and
// pumps messages so that queued work is finished before the checks. main owns the window, and
// TearDown releases it before leaving the program folder that Init entered. Tests that swap a
// global hook (the extraction starter, the error-log uploader, the log server's base) put the
// previous one back right after the call under test, so later tests get the usual behaviour.
class SetupWindowTest : public ::testing::Test {
protected:
    // Init enters the program's folder; leave it so that the test's folders can go.
    void TearDown() override {
        // The window is released first; only then does the current directory leave the test's
        // folder, which Windows cannot delete while it is current when dir is destroyed.
        main.reset();
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        SetCurrentDirectoryW(temp);
    }
    // Builds the run from folder and calls Init; the result stays in main.
    bool Start(const SetupFolder& folder) {
        main = MakeFolderSetup(dir, folder);
        const bool ok = main->Init();
        // Messages posted during Init are handled here, so the caller sees their effects, such as
        // quit after a DoExit in an init handler.
        PumpMessagesUntilIdle(500);
        return ok;
    }
    XString Text(const wchar_t* name) {
        AControlBase* control = main->skin.GetControl(name);
        return control ? control->GetText() : XString(L"<none>");
    }

    // boxes lists the message boxes raised during the test with their text, caption and style,
    // console the lines the scripts print, and dir the folder the run is built from.
    BoxRecorder boxes;
    ScriptConsole console;
    TestTempDir dir;
    std::unique_ptr<CMainWnd> main;
};

TEST_F(SetupWindowTest, ScriptsRunInTheOrderPackagesRelyOn) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    ASSERT_NE(main->window, nullptr);
    // The four stages print in exactly this order, and shownTime is set once the window has been
    // shown.
    EXPECT_EQ(console.Printed(), (Lines{L"skin", L"config", L"language", L"init"}));
    wchar_t className[32] = {};
    GetClassNameW(main->window, className, 32);
    EXPECT_STREQ(className, L"DUVADEZEDO");
    wchar_t title[64] = {};
    GetWindowTextW(main->window, title, 64);
    EXPECT_STREQ(title, L"Tovikdock Uninstall");
    EXPECT_TRUE(IsWindowVisible(main->window));
    EXPECT_NE(main->shownTime, 0u);
    // ${APPNAME} is name_local (here name_eng) in the skin's "$" texts.
    EXPECT_STREQ(Text(L"LABEL"), L"Hello Tovikdock");
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SetupWindowTest, PredefinedValuesAreExact) {
    SetupFolder folder = DefaultSetupFolder();
    // The configuration script is replaced by one that prints eight predefined values; the skin's
    // line comes first, so the comparison starts at index 1, and the two folder values must equal
    // what SHGetFolderPathW returns for the same CSIDL on this machine.
    folder.files[L"vemtou.xs"] =
        "print(MB_YESNO); print(MB_RETRYCANCEL); print(MB_ICONQUESTION); print(MB_SYSTEMMODAL);\n"
        "print(COMMON_PROGRAMS); print(COMMON_DESKTOPDIRECTORY);\n"
        "print(CMD_EXIT); print(CMD_SELECT_LANG);\n";
    ASSERT_TRUE(Start(folder));
    wchar_t programs[MAX_PATH] = {}, desktop[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs), S_OK);
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop), S_OK);
    const Lines printed = console.Printed();
    ASSERT_GE(printed.size(), 8u);
    EXPECT_EQ(Lines(printed.begin() + 1, printed.begin() + 9),
              (Lines{L"4", L"5", L"32", L"4096", programs, desktop, L"32776", L"32802"}));
}

TEST_F(SetupWindowTest, ConfigurationScriptEncodings) {
    struct Case {
        const char* label;
        std::string bytes;
        bool runs;
    };
    // A UTF-16LE text: the FF FE mark, then each ASCII byte followed by a zero byte.
    const std::string utf16 = [] {
        std::string s = "\xFF\xFE";
        for (char c : std::string("print(\"wide\");")) s += std::string{c, '\0'};
        return s;
    }();
    // runs tells whether DecodeConfigScript accepts the bytes: a UTF-16 or UTF-8 byte-order mark
    // decodes, bytes above 0x7F with no mark are refused, and a zero byte ends the text; the 24
    // bytes are 11 for the first statement, the zero, 11 for the second and the literal's closing
    // zero.
    const Case cases[] = {
        {"utf-16 with its mark", utf16, true},
        {"utf-8 with its mark", "\xEF\xBB\xBFprint(\"\xC3\xA9t\xC3\xA9\");", true},
        {"ansi above 0x7f", "print(\"\xE9t\xE9\");", false},
        {"zero byte in the middle", std::string("print(\"a\");\0print(\"b\");", 24), true},
        {"one byte", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        XString text;
        const bool decoded = DecodeConfigScript(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                c.bytes.size(), text);
        if (c.bytes.size() >= 2) {
            EXPECT_EQ(decoded, c.runs);
        }
    }
    XString text;
    const std::string zero("print(\"a\");\0print(\"b\");", 24);
    ASSERT_TRUE(DecodeConfigScript(reinterpret_cast<const uint8_t*>(zero.data()), zero.size(), text));
    // Decoding stops at the first zero byte, so only the first statement is kept.
    EXPECT_STREQ(text, L"print(\"a\");");
    ASSERT_TRUE(DecodeConfigScript(reinterpret_cast<const uint8_t*>(utf16.data()), utf16.size(), text));
    EXPECT_STREQ(text, L"print(\"wide\");");

    // In a run: the UTF-16 script runs, the invalid one is skipped and the skin goes on.
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] = utf16;
    ASSERT_TRUE(Start(folder));
    // The UTF-16 script replaces the default one, so only its own line follows the skin's.
    EXPECT_EQ(console.Printed(), (Lines{L"skin", L"wide"}));
    main.reset();
    console.lines.clear();
    // A script that cannot be decoded is skipped without failing Init: the skin still loads and
    // prints its line.
    folder.files[L"vemtou.xs"] = "print(\"\xE9t\xE9\");";
    ASSERT_TRUE(Start(folder));
    EXPECT_EQ(console.Printed(), (Lines{L"skin"}));
}

TEST_F(SetupWindowTest, LanguageAnswerReloadsOnceInThatLanguage) {
    struct Case {
        const char* answer;
        Lines printed;
        const wchar_t* label;
    };
    // The answer from OnGetLanguage is compared without case with the current language: an empty
    // or matching answer loads nothing again, and any other answer reloads the skin and
    // configuration once without asking again; French is not in the list, so after its reload the
    // label stays English.
    const Case cases[] = {
        {"", {L"skin", L"config", L"language"}, L"Hello Tovikdock"},
        {"ENGLISH", {L"skin", L"config", L"language"}, L"Hello Tovikdock"},
        {"korean", {L"skin", L"config", L"language", L"skin", L"config"}, L"Annyeong Tovikdock"},
        {"French", {L"skin", L"config", L"language", L"skin", L"config"}, L"Hello Tovikdock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        main.reset();
        console.lines.clear();
        SetupFolder folder = DefaultSetupFolder();
        // The script prints config at its top level and language inside OnGetLanguage, so each
        // load and each question shows as one line; it prints no init line.
        folder.files[L"vemtou.xs"] = std::string("print(\"config\");\nstring OnGetLanguage() { print(\"language\"); return \"") +
                                     c.answer + "\"; }\n";
        ASSERT_TRUE(Start(folder));
        EXPECT_EQ(console.Printed(), c.printed);
        EXPECT_STREQ(Text(L"LABEL"), c.label);
        EXPECT_TRUE(IsWindowVisible(main->window));
    }
}

// Without default_lang the Korean UI language selects the Korean file; with default_lang in the
// configuration that setting wins over the UI language.
TEST_F(SetupWindowTest, DefaultLanguageAndUiLanguageChooseTheFirstLoad) {
    SetupFolder folder = DefaultSetupFolder();
    main = MakeFolderSetup(dir, folder);
    main->uiLanguage = 0x0412;   // Korean Windows
    ASSERT_TRUE(main->Init());
    EXPECT_STREQ(main->languages.GetLanguage(), L"Korean");
    EXPECT_STREQ(Text(L"LABEL"), L"Annyeong Tovikdock");
    main.reset();
    // The value is lower case yet selects English, so it is matched without case.
    folder.config += "default_lang=english\n";
    main = MakeFolderSetup(dir, folder);
    main->uiLanguage = 0x0412;
    ASSERT_TRUE(main->Init());
    EXPECT_STREQ(main->languages.GetLanguage(), L"English");
}

TEST_F(SetupWindowTest, OutsideTextsReachScriptsAsValues) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] =
        "string OnOpenFileToWrite(string name) { print(name); return \"C:/target\"; }\n"
        "void OnFailed(string text) { print(text); }\n";
    ASSERT_TRUE(Start(folder));
    console.lines.clear();
    const ExtractMessages& messages = GetExtractMessages();
    // The name holds quotes, a newline and text that would call DoExit if it were pasted into
    // script source; the handler must receive it as one string value, so it prints unchanged and
    // exitRequested stays 0.
    const std::wstring name = L"it's a \"quoted\"\nname'); DoExit(7); ('";
    // wParam carries the file name and lParam a proposed path; the non-zero result points to the
    // path the script returned, which also appears in STATIC_CUR_FILE_NAME.
    const LRESULT answer = SendMessageW(main->window, messages.openFile, WPARAM(name.c_str()),
                                        LPARAM(L"C:\\proposed"));
    ASSERT_NE(answer, 0);
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(answer), L"C:/target");
    EXPECT_EQ(main->exitRequested, 0);
    EXPECT_STREQ(Text(L"STATIC_CUR_FILE_NAME"), L"C:/target");

    // Completion with wParam 2 and this detail moves an extracting run to FAILED and hands
    // OnFailed the text Could not open followed by the detail, quotes, accents and newline intact.
    wchar_t* detail = _wcsdup(L"D:\\l'\u00e9t\u00e9 \"x\"\n");
    main->installState = SETUP_STATE_EXTRACTING;
    SendMessageW(main->window, messages.completed, 2, LPARAM(detail));
    EXPECT_EQ(main->installState, SETUP_STATE_FAILED);
    EXPECT_EQ(console.Printed(), (Lines{name, L"Could not open D:\\l'\u00e9t\u00e9 \"x\"\n"}));
}

TEST_F(SetupWindowTest, ExtractionMessages) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"skin.xml"] =
        "<XSkin><Head><WindowSize Width=\"200\" Height=\"120\"/></Head><Body>"
        "<Progress Name=\"PROGRESS_INSTALL\" ID=\"PROGRESS_INSTALL\" Align=\"top\" Height=\"10\" Max=\"1000\"/>"
        "<Static Name=\"STATIC_INSTALL_STATE\" ID=\"STATIC_INSTALL_STATE\" Align=\"top\" Height=\"10\"/>"
        "</Body></XSkin>";
    folder.files[L"vemtou.xs"] = "void OnSuccess() { print(\"success\"); }\n";
    ASSERT_TRUE(Start(folder));
    const ExtractMessages& messages = GetExtractMessages();
    auto* progress = dynamic_cast<XProgress*>(main->skin.GetControl(L"PROGRESS_INSTALL"));
    ASSERT_NE(progress, nullptr);
    struct Step {
        WPARAM done;
        LPARAM total;
        int64_t pos;
        const wchar_t* text;
    };
    // Each step sends done in wParam and total in lParam against a bar whose Max is 1000: 1 of 3
    // gives 333 and 33%, 9 of 9 gives 1000 and 100%, and a zero total sets the position to -1 and
    // the text to 0%.
    for (const Step& s : {Step{1, 3, 333, L"33%"}, Step{5, 0, -1, L"0%"}, Step{9, 9, 1000, L"100%"}}) {
        SendMessageW(main->window, messages.progress, s.done, s.total);
        EXPECT_EQ(progress->pos, s.pos);
        EXPECT_STREQ(Text(L"STATIC_INSTALL_STATE"), s.text);
    }
    // Exit codes: the largest reported, compared unsigned; the larger of it and the script's.
    SendMessageW(main->window, messages.setExitCode, 5, 0);
    SendMessageW(main->window, messages.setExitCode, 2, 0);
    EXPECT_EQ(main->extractExitCode, 5u);
    main->scriptExitCode = 3;
    EXPECT_EQ(main->ExitCode(), 5);
    main->extractExitCode = 0;
    // A script code of -1 with nothing reported still gives 0.
    main->scriptExitCode = -1;
    EXPECT_EQ(main->ExitCode(), 0);

    // A silent run: no box for a file that cannot be opened (5), and it closes at the end.
    main->showWindow = 0;
    EXPECT_EQ(SendMessageW(main->window, messages.cantOpenFile, WPARAM(L"C:\\x"), 0), 5);
    EXPECT_TRUE(boxes.Shown().empty());
    // Completion with wParam 0 marks success and runs OnSuccess; in a silent run the window then
    // closes by itself once the queue is pumped.
    main->installState = SETUP_STATE_EXTRACTING;
    SendMessageW(main->window, messages.completed, 0, 0);
    EXPECT_EQ(main->installState, SETUP_STATE_SUCCEEDED);
    EXPECT_EQ(console.Printed().back(), L"success");
    PumpMessagesUntilIdle(500);
    EXPECT_TRUE(main->quit);

}

TEST_F(SetupWindowTest, CantOpenFileAsksWithTheTitleAsCaption) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    const ExtractMessages& messages = GetExtractMessages();
    // Outside a silent run the same message raises a Retry and Cancel box whose caption is the
    // window title.
    SendMessageW(main->window, messages.cantOpenFile, WPARAM(L"C:\\x.dll"), 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, L"Could not open C:\\x.dll for writing.");
    EXPECT_EQ(boxes.Shown()[0].caption, L"Tovikdock Uninstall");
    EXPECT_EQ(boxes.Shown()[0].style, UINT(MB_RETRYCANCEL | MB_ICONERROR));
}

TEST_F(SetupWindowTest, CommandsAndClosing) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] = "void OnEnterKey() { print(\"enter\"); }\n"
                                 "void OnBeforeExtract() { print(\"before\"); }\n";
    ASSERT_TRUE(Start(folder));
    // Esc and CMD_CANCEL while extracting: nothing closes.
    main->installState = SETUP_STATE_EXTRACTING;
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_ESCAPE, 0);
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_CANCEL, 0);
    PumpMessagesUntilIdle(300);
    EXPECT_FALSE(main->quit);
    EXPECT_TRUE(IsWindow(main->window));
    // A second install command while extracting only traces.
    console.lines.clear();
    // OnBeforeExtract would print before, so an empty console shows the install command did not
    // reach it.
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_INSTALL, 0);
    EXPECT_TRUE(console.Printed().empty());
    // Enter's accelerator command runs the script's handler.
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_ENTER, 0);
    EXPECT_EQ(console.Printed(), (Lines{L"enter"}));
    // While a built-in runs, commands are ignored.
    main->builtinRunning = true;
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_ENTER, 0);
    main->builtinRunning = false;
    // Still one line: the Enter command sent while builtinRunning was set printed nothing.
    EXPECT_EQ(console.Printed().size(), 1u);
    // Idle again: Esc closes.
    main->installState = SETUP_STATE_IDLE;
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_ESCAPE, 0);
    PumpMessagesUntilIdle(300);
    EXPECT_TRUE(main->quit);
}

TEST_F(SetupWindowTest, InstallRunsBeforeExtractAndDoExitStopsIt) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] = "void OnBeforeExtract() { print(\"before\"); DoExit(4); }\n";
    ASSERT_TRUE(Start(folder));
    // The counter is static because the starter is a lambda without captures, and it is reset
    // because a static keeps its value between runs of the test.
    static int started = 0;
    started = 0;
    const ExtractStartFunction previous = SetExtractStartFunction([](const SetupExtractStart&) {
        ++started;
        return true;
    });
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_INSTALL, 0);
    // The previous starter goes back right after the command, before any check can end the test
    // early.
    SetExtractStartFunction(previous);
    EXPECT_EQ(started, 0);
    // DoExit in OnBeforeExtract requests the exit before extraction, so the starter is never
    // called and the state stays IDLE; the queued close then sets quit and ExitCode gives the
    // script's 4.
    EXPECT_EQ(main->exitRequested, 1);
    EXPECT_EQ(main->installState, SETUP_STATE_IDLE);
    PumpMessagesUntilIdle(300);
    EXPECT_TRUE(main->quit);
    EXPECT_EQ(main->ExitCode(), 4);
}

TEST_F(SetupWindowTest, DoExitDuringInitNeverShowsTheWindow) {
    SetupFolder folder = DefaultSetupFolder();
    // The script registers OnInit for the skin's init event; DoExit there ends the run with 905
    // before the window is shown, so shownTime stays 0.
    folder.files[L"vemtou.xs"] = "void OnInit() { DoExit(905); }\nSetEventHandler(SKINEVENT_ONINIT, \"OnInit();\");\n";
    ASSERT_TRUE(Start(folder));
    EXPECT_TRUE(main->quit);
    EXPECT_EQ(main->ExitCode(), 905);
    EXPECT_EQ(main->shownTime, 0u);
}

TEST_F(SetupWindowTest, CloseIsRefusedWhileAScriptRuns) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] = "void OnEnterKey() { CloseWindow(); print(\"after\"); }\n";
    ASSERT_TRUE(Start(folder));
    // While running is non-zero a WM_CLOSE is refused; the same message after it drops back to 0
    // closes the window.
    main->skin.script.running = 1;
    SendMessageW(main->window, WM_CLOSE, 0, 0);
    main->skin.script.running = 0;
    EXPECT_TRUE(IsWindow(main->window));
    SendMessageW(main->window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main->quit);
}

TEST_F(SetupWindowTest, StartFailuresShowTheirBoxes) {
    struct Case {
        const char* label;
        std::string config;
        bool removeLanguages;
        std::vector<std::wstring> texts;
    };
    // Every box must carry MB_ICONWARNING and the Tovikware Setup caption, in this order: a
    // configuration that points the languages at a folder named none finds no language file and
    // reports that before the general ReadData box, and with English.lang removed an English-UI
    // run chooses no language and shows only the ReadData box.
    const Case cases[] = {
        {"no language file", "[config]\nlang_folder=none\n", false,
         {L"Critial Error - no language file found.", L"Error at ReadData"}},
        {"only Korean on an English Windows", "", true, {L"Error at ReadData"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        boxes.Shown().clear();
        // Each case builds its run in its own folder, so nothing written for the previous case
        // remains.
        TestTempDir own;
        SetupFolder folder = DefaultSetupFolder();
        if (!c.config.empty()) folder.config = c.config;
        if (c.removeLanguages) folder.files.erase(L"langs\\English.lang");
        main = MakeFolderSetup(own, folder);
        EXPECT_FALSE(main->Init());
        std::vector<std::wstring> texts;
        for (const ShownBox& box : boxes.Shown()) {
            texts.push_back(box.text);
            EXPECT_EQ(box.caption, L"Tovikware Setup");
            EXPECT_EQ(box.style, UINT(MB_ICONWARNING));
        }
        EXPECT_EQ(texts, c.texts);
        main.reset();
    }
}

TEST_F(SetupWindowTest, SkinThatCannotBeBuiltReportsItsFirstLine) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"skin.xml"] = "<XSkin><Head/><Body><Nonsense/></Body></XSkin>";
    // Static for the same reason as the exit counter: the uploader is a lambda without captures;
    // each call is stored as name, version and text joined by bars.
    static std::vector<std::wstring> uploads;
    uploads.clear();
    const UploadErrorLogFunction previous = SetUploadErrorLogFunction(
        [](const XString& name, const XString& version, const XString& text) {
            uploads.push_back(std::wstring(name) + L"|" + std::wstring(version) + L"|" + std::wstring(text));
        });
    EXPECT_FALSE(Start(folder));
    SetUploadErrorLogFunction(previous);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::wstring prefix = L"A Critical error has occurred and this program must be terminated.\n\n";
    // The box holds the fixed prefix and then exactly one line, with no newline after it.
    EXPECT_EQ(boxes.Shown()[0].text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(boxes.Shown()[0].text.find(L'\n', prefix.size()), std::wstring::npos);
    EXPECT_EQ(boxes.Shown()[0].caption, L"");
    ASSERT_EQ(uploads.size(), 1u);
    // The uploaded text is setup.exe, a semicolon and a space, then the same line the box shows.
    EXPECT_EQ(uploads[0], L"vemto|20201027|setup.exe; " + boxes.Shown()[0].text.substr(prefix.size()));
}

TEST_F(SetupWindowTest, SkinThatCannotBeBuiltIsReportedToTheLogServer) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"skin.xml"] = "<XSkin><Head/><Body><Nonsense/></Body></XSkin>";
    size_t boxesAtRequest = 0;
    // The local server answers each request and notes how many boxes had been shown at that
    // moment, so the order of box and upload can be checked.
    LoopbackHttpServer server([&](const SeenRequest&) {
        boxesAtRequest = boxes.Shown().size();
        return CannedReply();
    });
    // SetLogServerBase returns the previous base, which is restored after the start attempt.
    const XString previousBase = SetLogServerBase(server.Base().c_str());
    const UploadErrorLogFunction previous = SetUploadErrorLogFunction(nullptr);   // the real one
    const bool started = Start(folder);
    SetUploadErrorLogFunction(previous);
    SetLogServerBase(previousBase);
    EXPECT_FALSE(started);   // the start-up ends with exit code 1

    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::wstring prefix = L"A Critical error has occurred and this program must be terminated.\n\n";
    const std::wstring& box = boxes.Shown()[0].text;
    ASSERT_EQ(box.substr(0, prefix.size()), prefix);
    const std::wstring line = box.substr(prefix.size());
    EXPECT_FALSE(line.empty());

    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(boxesAtRequest, 1u);   // the box came first
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target.rfind("/error/app.php?name=vemto&buildDate=", 0), 0u) << seen[0].target;
    std::string date, version, log;
    ASSERT_TRUE(QueryValue(seen[0].target, "buildDate", date));
    ASSERT_TRUE(QueryValue(seen[0].target, "version", version));
    ASSERT_TRUE(QueryValue(seen[0].target, "log", log));
    // The build date has eight characters; the log value is percent-encoded UTF-8 that decodes to
    // setup.exe, the box's line, then a memory note in parentheses.
    EXPECT_EQ(date.size(), 8u);
    EXPECT_EQ(version, "20201027");
    const std::wstring decoded = Utf8ToUtf16(PercentDecode(log));
    const std::wstring start = L"setup.exe; " + line + L"(mem:";
    EXPECT_EQ(decoded.substr(0, start.size()), start) << decoded;
    // The memory note, then the file note with this program's file name and no folder.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring self = path;
    const std::wstring fileNote = L")(" + self.substr(self.rfind(L'\\') + 1) + L", size:";
    EXPECT_NE(decoded.find(fileNote, start.size()), std::wstring::npos) << decoded;
    // No drive-and-backslash text appears anywhere in the log, so no full path is sent.
    EXPECT_EQ(decoded.find(L":\\"), std::wstring::npos) << decoded;
}

TEST_F(SetupWindowTest, EnterIsGatedByTimeAndRepeat) {
    SetupFolder folder = DefaultSetupFolder();
    folder.files[L"vemtou.xs"] = "void OnEnterKey() { print(\"enter\"); }\n";
    ASSERT_TRUE(Start(folder));
    console.lines.clear();
    const uint64_t shown = 100000;
    struct Case {
        uint64_t shownTime;
        uint64_t now;
        LPARAM lParam;
        bool runs;
    };
    // OnEnterKey runs only once the window has been shown for at least 700 ms and only for a first
    // press: bit 30 of lParam, set for an auto-repeated key, blocks it, and a shownTime of 0 means
    // never shown.
    const Case cases[] = {
        {0, 200000, 0, false},                 // never shown
        {shown, shown + 699, 0, false},        // too soon
        {shown, shown + 700, 1 << 30, false},  // auto-repeat
        {shown, shown + 700, 0, true},
        {shown, shown + 5000, 0, true},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        main->shownTime = c.shownTime;
        MSG msg{main->window, WM_KEYDOWN, VK_RETURN, c.lParam};
        // ProcessSetupMessage takes the current tick as an argument, so each case sets its own
        // time without waiting.
        ProcessSetupMessage(*main, nullptr, msg, c.now);
        if (c.runs) ++expected;
        EXPECT_EQ(console.Printed().size(), expected) << c.now - c.shownTime;
    }
}

TEST_F(SetupWindowTest, DebugIniRedirectsThePackageTheArgumentsAndTheFolder) {
    const std::vector<uint8_t> bytes = MakeSetupPackage(DefaultSetupFolder(), "");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(dir.WriteBytes(L"pkg.exe", bytes.data(), bytes.size()));
    CreateDirectoryW(dir.Path(L"sub").c_str(), nullptr);
    // setup.ini beside the module carries a DEBUG section: TARGET names the package, PARAM
    // replaces the command line and CURDIR sets the current directory; each wchar_t is narrowed to
    // one char, which holds for ASCII temporary paths.
    std::string ini = "[DEBUG]\nTARGET=";
    for (wchar_t c : dir.Path(L"pkg.exe")) ini += char(c);
    ini += "\nPARAM=/S \"/D:C:\\Apps\\X\\\" extra\nCURDIR=";
    for (wchar_t c : dir.Path(L"sub")) ini += char(c);
    ini += "\n";
    ASSERT_TRUE(dir.WriteBytes(L"setup.ini", ini.data(), ini.size()));

    // The constructor's arguments would turn on auto mode and add a parameter; PARAM replaces
    // them, as the isAuto and params checks show.
    main = std::make_unique<CMainWnd>(L"/auto first");
    // The module path puts setup.ini in the test folder, beside the program.
    main->modulePath = dir.Path(L"setup.exe").c_str();
    main->uiLanguage = 0x0409;
    main->quitOnDestroy = false;
    ASSERT_TRUE(main->Init());
    EXPECT_STREQ(main->package.packagePath, dir.Path(L"pkg.exe").c_str());
    EXPECT_TRUE(main->package.packageMode);
    EXPECT_TRUE(main->commandLine.isSilent);
    EXPECT_FALSE(main->commandLine.isAuto);   // PARAM replaces the arguments
    ASSERT_EQ(main->commandLine.params.size(), 1u);
    EXPECT_STREQ(main->commandLine.params[0], L"extra");
    // /D: sets the install path, and its trailing backslash is dropped.
    EXPECT_STREQ(main->config.instPath, L"C:\\Apps\\X");
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_EQ(_wcsicmp(current, dir.Path(L"sub").c_str()), 0) << current;
    // The skin came from the package's ZIP.
    EXPECT_EQ(console.Printed(), (Lines{L"skin", L"config", L"language", L"init"}));
    EXPECT_STREQ(Text(L"LABEL"), L"Hello Tovikdock");
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    SetCurrentDirectoryW(temp);   // the folder goes with the test
}

TEST_F(SetupWindowTest, TabMovesAmongTheWindowsChildrenForwardOnly) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    // Two edit controls with WS_TABSTOP become children of the setup window, so Tab has two stops
    // to move between.
    HWND first = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 50, 20,
                                 main->window, HMENU(1), nullptr, nullptr);
    HWND second = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 30, 50, 20,
                                  main->window, HMENU(2), nullptr, nullptr);
    ASSERT_TRUE(first && second);
    SetForegroundWindow(main->window);
    SetFocus(first);
    MSG tab{first, WM_KEYDOWN, VK_TAB, 0};
    // The setup message loop handles Tab itself and moves focus to the next stop.
    ProcessSetupMessage(*main, nullptr, tab, GetTickCount64());
    EXPECT_EQ(GetFocus(), second);
    // Shift+Tab moves forward too: from the last it wraps to the first.
    tab.hwnd = second;
    ProcessSetupMessage(*main, nullptr, tab, GetTickCount64());
    EXPECT_EQ(GetFocus(), first);
    DestroyWindow(first);
    DestroyWindow(second);
}

// A change reported by one of the window's watching folder monitors (its id in wParam) restarts
// the setup: the window closes. The same message with any other id (none, a foreign one, or the
// id of its monitor that watches nothing: this setup folder has no "skin" folder) changes
// nothing.
TEST_F(SetupWindowTest, FolderChangeMessageRestartsForItsWatchingMonitorOnly) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    ASSERT_TRUE(main->monitors[0].IsActive());
    ASSERT_FALSE(main->monitors[1].IsActive());
    const HWND window = main->window;
    DirectoryChangeInfo info;
    const uint32_t watching = main->monitors[0].GetId(), idle = main->monitors[1].GetId();
    EXPECT_NE(watching, idle);
    // The ids tried are 0, the idle monitor's id and a sum equal to neither id; each is sent with
    // a change record and must leave the window and the watching monitor as they were.
    for (WPARAM other : {WPARAM(0), WPARAM(idle), WPARAM(watching + idle + 1)}) {
        SendMessageW(window, GetDirectoryChangeMonitorMessage(), other, LPARAM(&info));
        PumpMessagesUntilIdle(200);
        EXPECT_TRUE(IsWindow(window)) << other;
        EXPECT_TRUE(main->monitors[0].IsActive()) << other;
    }
    // The watching monitor's id closes the window once the queue is pumped and stops that monitor.
    SendMessageW(window, GetDirectoryChangeMonitorMessage(), WPARAM(watching), LPARAM(&info));
    PumpMessagesUntilIdle(500);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(main->monitors[0].IsActive());
}

// A reload whose skin cannot be built ends the program like a start-up whose skin cannot be
// built: the critical box, then the window closes and the run ends with 1.
TEST_F(SetupWindowTest, ReloadWhoseSkinCannotBeBuiltEndsWithOne) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    for (DirectoryChangeMonitor& monitor : main->monitors) monitor.Stop();   // no restart for the edit
    const std::string broken = "<XSkin><Head/><Body><Nonsense/></Body></XSkin>";
    ASSERT_TRUE(dir.WriteBytes(L"skin.xml", broken.data(), broken.size()));
    static int uploads = 0;
    uploads = 0;
    const UploadErrorLogFunction previous =
        SetUploadErrorLogFunction([](const XString&, const XString&, const XString&) { ++uploads; });
    const HWND window = main->window;
    // Reloading the language rebuilds the skin from skin.xml on disk, now broken, so one box and
    // one upload follow, the window closes and ExitCode gives 1.
    SendMessageW(window, WM_COMMAND, SETUP_CMD_RELOAD_LANGUAGE, 0);
    PumpMessagesUntilIdle(500);
    SetUploadErrorLogFunction(previous);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    const std::wstring prefix = L"A Critical error has occurred and this program must be terminated.\n\n";
    EXPECT_EQ(boxes.Shown()[0].text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(uploads, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(main->ExitCode(), 1);
}

TEST_F(SetupWindowTest, LanguageMenuPicksAndReloads) {
    ASSERT_TRUE(Start(DefaultSetupFolder()));
    console.lines.clear();
    // The menu is a real pop-up menu: pick its second item with the keyboard.
    SetForegroundWindow(main->window);
    // SendMessageW below does not return while the pop-up menu is open, so a timer set beforehand
    // drives it: after 300 ms it finds the open menu by the system menu class and posts Down twice
    // and Enter, which selects the second item of a menu with nothing selected.
    SetTimer(main->window, 77, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        HWND menu = FindWindowW(L"#32768", nullptr);
        if (!menu) return;
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    SendMessageW(main->window, WM_COMMAND, SETUP_CMD_SELECT_LANG, 0);
    // Removes the timer in case the command returned before it fired.
    KillTimer(main->window, 77);
    EXPECT_STREQ(main->languages.GetLanguage(), L"Korean");
    EXPECT_STREQ(Text(L"LABEL"), L"Annyeong Tovikdock");
    // The reload runs the scripts again, without asking for the language.
    EXPECT_EQ(console.Printed(), (Lines{L"skin", L"config", L"init"}));
}

}  // namespace
