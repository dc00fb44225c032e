// The skin's script binding: the prelude, inline and src scripts, the host's calls first, every
// built-in function with its effect on controls and on the host window, errors with their exact
// lines, dropped nested texts, the debug console (levels, sizes, a console that does not
// answer), OpenUrl's address check and the DPI arithmetic of the window and move built-ins.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "common/lang.h"
#include "skin/console.h"
#include "skin/skin.h"
#include "skin/sysutil.h"
#include "skin/textpart.h"
#include "tests/skin/skin_test_util.h"
#include "tests/support/test_window.h"

namespace {

// A console window as the tests need one: a dialog (class "#32770") titled
// "XScriptDebugConsole" that records each WM_COPYDATA.
struct ConsoleLine {
    // The console level, carried in dwData.
    ULONG_PTR level;
    // cbData counts the terminating null: a 22-character line arrives as 46 bytes.
    DWORD bytes;
    std::wstring text;
};

// The recording console's vector. ConsoleProc can reach it only through this pointer, so one
// TestConsole can live at a time; while the pointer is null, WM_COPYDATA is ignored.
std::vector<ConsoleLine>* g_lines = nullptr;

// Copies lpData as a null-terminated wide string.
INT_PTR CALLBACK ConsoleProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_COPYDATA && g_lines) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_lines->push_back({data->dwData, data->cbData,
                            std::wstring(static_cast<const wchar_t*>(data->lpData))});
        // A dialog procedure's return value only says whether it handled the message, so the reply
        // the sender gets, 1, is set through DWLP_MSGRESULT.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
        return TRUE;
    }
    // Returning TRUE for WM_INITDIALOG lets the dialog manager set the default focus; every other
    // message falls to default handling.
    return message == WM_INITDIALOG;
}

class TestConsole {
public:
    TestConsole() {
        // The vector is registered before the window exists, so messages sent during creation are
        // recorded too.
        g_lines = &lines;
        window = CreateScriptConsoleWindow(ConsoleProc);
    }
    // window stays null if creation failed, and the tests assert on that.
    ~TestConsole() {
        if (window) DestroyWindow(window);
        // Reset after the window is gone, so no late message can reach a vector that is being
        // destroyed.
        g_lines = nullptr;
    }
    HWND window = nullptr;
    std::vector<ConsoleLine> lines;
};

// Records shell calls and message boxes instead of making them.
std::vector<std::wstring> g_shellCalls;
std::vector<std::wstring> g_boxes;
// Returns true, so the skin sees each recorded call as a success.
bool RecordShell(HWND, const wchar_t* file) {
    g_shellCalls.push_back(file);
    return true;
}
// Stores "caption|text" and answers IDOK as if a user had pressed OK, so no real box ever blocks a
// test.
int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT) {
    g_boxes.push_back(std::wstring(caption) + L"|" + text);
    return IDOK;
}

// Clears earlier records and installs the recorders for the scope of one test; the destructor
// removes them again.
struct Hooks {
    Hooks() {
        g_shellCalls.clear();
        g_boxes.clear();
        SetSkinShellHooks(RecordShell, RecordBox);
    }
    ~Hooks() { SetSkinShellHooks(nullptr, nullptr); }
};

// A host callback that answers "Show@i" itself and "Note@i" (records the argument).
class AnsweringHost : public IXSkinCallback {
public:
    // Returns true only for the two names it handles, so the skin does not run its own function of
    // that name; false lets the skin go on looking for the name.
    bool CallFunc(const wchar_t* name, XScriptValue* const* args, XScriptValue*) override {
        const std::wstring mangled = name;
        if (mangled == L"Show@i") {
            ++shows;
            return true;
        }
        if (mangled == L"Note@i") {
            // Global relies on this to read script variables: it stores the int payload of the
            // first argument, read through Deref().
            notes.push_back(args[0]->Deref()->payload.intValue);
            return true;
        }
        return false;
    }
    int shows = 0;
    std::vector<int> notes;
};

// An ID file: each define becomes a script constant, so OK_BUTTON evaluates to 1001.
const char kIds[] = "#define OK_BUTTON 1001\r\n#define PANEL 1002\r\n#define LABEL 1003\r\n";

// PANEL fills the client area, and LABEL, BOX and OK_BUTTON sit at fixed places inside it. BOX has
// no define in kIds, so it gets an automatic identifier.
const char kBody[] =
    "<Static ID=\"PANEL\" Align=\"client\" Color=\"#202020\">\n"
    "  <Static ID=\"LABEL\" Align=\"fixed\" Left=\"10\" Top=\"20\" Width=\"100\" Height=\"20\" "
    "Text=\"start\" FontFace=\"DejaVu Sans\"/>\n"
    "  <Static ID=\"BOX\" Align=\"fixed\" Left=\"5\" Top=\"50\" Width=\"40\" Height=\"30\" Color=\"#FF0000\"/>\n"
    "  <Static ID=\"OK_BUTTON\" Align=\"fixed\" Left=\"60\" Top=\"50\" Width=\"40\" Height=\"30\" Color=\"#00FF00\"/>\n"
    "</Static>\n";

// A skin with an ID file, an inline script and a script element whose src is a "$" key.
struct ScriptedSkin {
    bool Load(XSkinSettings settings = XSkinSettings(), const std::string& inlineScript = "",
              const std::string& scriptElement = "") {
        // Maps the key $MAIN_SCRIPT to scripts/main.xs; a script element with src "$MAIN_SCRIPT"
        // resolves through this table.
        static const char kLanguage[] = "[SKIN]\n$MAIN_SCRIPT=scripts/main.xs\n";
        // Loaded before the skin, so the key already resolves while the document is parsed; the
        // minus 1 drops the literal's terminating null.
        XLangManager::Instance().Load(kLanguage, sizeof kLanguage - 1, "", 0);
        const std::string document =
            "<?xml version=\"1.0\"?>\n<XSkin>\n" +
            (inlineScript.empty() ? std::string() : "<?script " + inlineScript + " ?>\n") +
            scriptElement + "<Head></Head>\n<Body>\n" + kBody + "</Body>\n</XSkin>\n";
        if (!folder.Write(L"skin.xml", document) || !folder.Write(L"ids.h", kIds) ||
            !folder.Write(L"scripts\\main.xs", "int fromSource = 7;\n"))
            return false;
        // A dpi of 0 is treated as unset.
        if (settings.dpi == 0) settings.dpi = 96;
        const bool ok = loaded.Load(folder.Folder(), L"skin.xml", settings, L"ids.h");
        if (ok) {
            // A known 300 by 200 window plus a fresh layout gives the controls their rectangles
            // before any test reads them.
            SetWindowPos(loaded.host, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
            loaded.skin.UpdateLayout();
        }
        return ok;
    }
    // Runs a text as the body of a new function and returns what it left in the global
    // "result".
    int Eval(const std::string& text) {
        // Widens each char on its own, so only ASCII texts carry over unchanged.
        const std::wstring wide(text.begin(), text.end());
        // result is declared once per skin, because definitions persist between texts; if the
        // declaration fails, the next call tries again.
        if (!resultDeclared) resultDeclared = loaded.skin.DoScript(L"int result = 0;");
        const std::wstring name = L"Eval" + std::to_wstring(++evals);
        // The first call builds "void Eval1() { result = 0; ... } Eval1();", with a new name each
        // time so no two calls define the same function. result starts at 0, so a text that never
        // assigns it yields 0.
        const std::wstring program =
            L"void " + name + L"() { result = 0; " + wide + L" } " + name + L"();";
        // -99999, -99998 and -99997 are distinct, which shows which step failed.
        if (!loaded.skin.DoScript(program.c_str())) return -99999;
        return Global(L"result");
    }
    bool resultDeclared = false;
    int evals = 0;
    int Global(const wchar_t* name) {
        XString probe = FormatString(L"Note(%s);", name);
        // The callback must be an AnsweringHost: the cast is not checked.
        AnsweringHost* host = static_cast<AnsweringHost*>(loaded.skin.skinSettings.callback);
        if (!host) return -99998;
        // Cleared so that only this probe's Note is read back.
        host->notes.clear();
        if (!loaded.skin.DoScript(probe) || host->notes.empty()) return -99997;
        return host->notes.back();
    }
    AControlBase* Control(const wchar_t* name) { return loaded.skin.GetControl(name); }
    // Declared before loaded, so the files outlive the loaded skin.
    SkinFolder folder;
    LoadedSkin loaded;
};

XSkinSettings WithHost(AnsweringHost* host, int dpi = 96) {
    XSkinSettings settings;
    settings.callback = host;
    settings.dpi = dpi;
    return settings;
}

}  // namespace

TEST(SkinScript, PreludeNamesIdsRectAndConstantsOncePerLoad) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host), "int fromInline = OK_BUTTON + 1;",
                       "<script src=\"$MAIN_SCRIPT\"/>\n"))
        << s.loaded.Error().GetString();
    // OK_BUTTON + 1 = 1002: the ID file's constants are already defined when the inline script
    // runs during the load.
    EXPECT_EQ(s.Global(L"fromInline"), 1002);
    EXPECT_EQ(s.Global(L"fromSource"), 7);
    EXPECT_EQ(s.Global(L"OK_BUTTON"), 1001);
    EXPECT_EQ(s.Global(L"IDOK"), IDOK);
    EXPECT_EQ(s.Global(L"IDRETRY"), IDRETRY);
    EXPECT_EQ(s.Global(L"XSKIN_TOOLTIP_ID"), -1);
    int32_t box = 0;
    // BOX is missing from ids.h, yet the script constant matches the identifier the table handed
    // out.
    ASSERT_TRUE(s.loaded.skin.idTable->FindId(L"BOX", box));   // an automatic identifier
    EXPECT_EQ(s.Global(L"BOX"), box);
    EXPECT_EQ(s.Global(L"TRUE") + s.Global(L"true"), 2);
    EXPECT_EQ(s.Global(L"FALSE"), 0);
    EXPECT_EQ(s.Global(L"SKINEVENT_ONINIT"), 2);
    EXPECT_EQ(s.Global(L"SKINEVENT_ONEDITCHANGE"), 4);
    // The prelude also declares the RECT type.
    EXPECT_EQ(s.Eval("RECT r; r.right = 5; result = r.right;"), 5);
    // Definitions stay between texts of one load.
    ASSERT_TRUE(s.loaded.skin.DoScript(L"int kept = 3;"));
    EXPECT_EQ(s.Global(L"kept"), 3);
}

TEST(SkinScript, ScriptErrorsHaveTheirExactLines) {
    {
        ScriptedSkin s;
        EXPECT_FALSE(s.Load(XSkinSettings(), "", "<script src=\"missing.xs\"/>\n"));
        EXPECT_EQ(std::wstring(s.loaded.Error().GetString()),
                  L"Failed to open file Line:3 Col:1 (missing.xs)");
    }
    {
        ScriptedSkin s;
        // A script element without src is refused, and the error record names the element and its
        // line.
        EXPECT_FALSE(s.Load(XSkinSettings(), "", "<script/>\n"));
        EXPECT_EQ(s.loaded.skin.lastError.code, 0x0BADB210u);
        EXPECT_EQ(std::wstring(s.loaded.skin.lastError.attribute.GetString()), L"script");
        EXPECT_EQ(s.loaded.skin.lastError.line, 3);
    }
}

TEST(SkinScript, AFailingTextRecordsItsErrorAndTheSkinGoesOn) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    std::wstring text = L"int x = ;";
    // With 800 spaces the text is 809 characters long, but the error value quotes only the first
    // 500 of them, between " [" and "] ".
    text += std::wstring(800, L' ');
    EXPECT_FALSE(s.loaded.skin.DoScript(text.c_str()));
    const XSkinError& error = s.loaded.skin.lastError;
    EXPECT_EQ(error.code, 0x0BADB400u);
    const std::wstring value = error.value.GetString();
    const size_t open = value.find(L" [");
    ASSERT_NE(open, std::wstring::npos);
    EXPECT_EQ(value.substr(0, 8), L"ErrCode:");
    EXPECT_EQ(value.substr(open + 2), text.substr(0, 500) + L"] ");
    // The skin still runs texts after the failure.
    EXPECT_EQ(s.Eval("result = 41 + 1;"), 42);
}

namespace {

// A host whose "Grab@v" runs out of memory.
class GrabbingHost : public AnsweringHost {
public:
    bool CallFunc(const wchar_t* name, XScriptValue* const* args, XScriptValue* result) override {
        // Throws out of the host callback, and the skin must turn this into a script error instead
        // of letting it propagate.
        if (std::wstring(name) == L"Grab@v") throw std::bad_alloc();
        return AnsweringHost::CallFunc(name, args, result);
    }
};

}  // namespace

// Hostile texts: an oversized declaration and a host function that runs out of memory end as
// the skin's script error (0x0BADB400 with the engine's code and hint, its console lines), and
// the skin runs the next text.
TEST(SkinScript, MemoryFailuresAreScriptErrorsAndTheSkinGoesOn) {
    GrabbingHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    TestConsole console;
    ASSERT_NE(console.window, nullptr);
    struct Case {
        const wchar_t* text;
        const wchar_t* value;   // the start of the error record's value
        const wchar_t* engineLine;
    } cases[] = {
        {L"int a[2147483647];",
         L"ErrCode:0xbadd0305 ErrHint:'Err@Declare:a[2147483647], 51539607528 bytes over the limit of "
         L"268435456' Line:1 Col:5 Tok:a [int a[2147483647];] ",
         L"Script Error: a (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:5, hint:'Err@Declare:"
         L"a[2147483647], 51539607528 bytes over the limit of 268435456')"},
        {L"Hide(BOX); Grab();",
         L"ErrCode:0xbadd0305 ErrHint:'Err@Alloc:out of memory' Line:1 Col:12 Tok:Grab [Hide(BOX); Grab();] ",
         L"Script Error: Grab (code:XSERR_ALLOC_FAILED(0xbadd0305), line:1, col:12, hint:'Err@Alloc:out of memory')"},
    };
    // Each failure must send exactly two console lines: the engine's report at level 0, then the
    // "Err at DoScript()" line quoting the text.
    for (const Case& c : cases) {
        console.lines.clear();
        EXPECT_FALSE(s.loaded.skin.DoScript(c.text));
        const XSkinError& error = s.loaded.skin.lastError;
        EXPECT_EQ(error.code, 0x0BADB400u);
        EXPECT_EQ(std::wstring(error.value.GetString()), c.value);
        ASSERT_EQ(console.lines.size(), 2u);
        EXPECT_EQ(console.lines[0].level, 0u);
        EXPECT_EQ(console.lines[0].text, c.engineLine);
        EXPECT_EQ(console.lines[1].text, std::wstring(L"Err at DoScript() - '") + c.text + L"'");
        // The skin goes on: the text before the failure took effect, the next texts run.
        EXPECT_EQ(s.Eval("result = 41 + 1;"), 42);
        // OK_BUTTON's Show is answered by the host, so shows counts one call per case.
        ASSERT_TRUE(s.loaded.skin.DoScript(L"Show(OK_BUTTON);"));
    }
    // Hide(BOX) ran in the second case before Grab threw, so BOX stays hidden.
    EXPECT_EQ(s.Control(L"BOX")->alignNode->spec.show, 0);
    EXPECT_EQ(host.shows, 2);
}

TEST(SkinScript, TheHostAnswersFirstAndUnknownNamesFail) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    AControlBase* box = s.Control(L"BOX");
    // Hide@i is not answered by this host, so the skin's own Hide runs.
    ASSERT_TRUE(s.loaded.skin.DoScript(L"Hide(BOX);"));
    EXPECT_EQ(box->alignNode->spec.show, 0);
    ASSERT_TRUE(s.loaded.skin.DoScript(L"Show(BOX);"));
    EXPECT_EQ(host.shows, 1);
    EXPECT_EQ(box->alignNode->spec.show, 0);   // the skin's Show was not reached

    TestConsole console;
    ASSERT_NE(console.window, nullptr);
    // An unknown name makes the whole text fail and sends a level-0 console line from the skin's
    // CallFunc, naming the name with its "@i" suffix.
    EXPECT_FALSE(s.loaded.skin.DoScript(L"NoSuchThing(1);"));
    ASSERT_GE(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].level, 0u);
    EXPECT_EQ(console.lines[0].text, L"@@rXXSkin::CallFunc() - 함수를 찾을 수 없음: NoSuchThing@i");
}

TEST(SkinScript, ControlBuiltins) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    AControlBase* label = s.Control(L"LABEL");
    AControlBase* box = s.Control(L"BOX");
    ASSERT_TRUE(label && box);

    ASSERT_TRUE(skin.DoScript(L"Hide(BOX);"));
    EXPECT_EQ(s.Eval("result = GetShow(BOX);"), 0);
    // A script Show would reach the host, so the control is shown directly and pending
    // invalidation is processed.
    box->SetShow(true);   // this host answers Show@i itself
    skin.ProcessInvalidate();
    EXPECT_EQ(s.Eval("result = GetShow(BOX);"), 1);
    // Built-ins accept either the numeric identifier or the ID name as a string.
    ASSERT_TRUE(skin.DoScript(L"Disable(LABEL); Disable(\"BOX\");"));
    EXPECT_EQ(label->enabled, 0);
    EXPECT_EQ(box->enabled, 0);
    ASSERT_TRUE(skin.DoScript(L"Enable(LABEL); Enable(\"BOX\");"));
    EXPECT_EQ(label->enabled, 1);
    EXPECT_EQ(box->enabled, 1);

    ASSERT_TRUE(skin.DoScript(L"SetText(LABEL, \"hello\");"));
    EXPECT_EQ(label->GetText(), L"hello");
    EXPECT_EQ(s.Eval("string t = GetText(LABEL); if (t == \"hello\") result = 1;"), 1);
    ASSERT_TRUE(skin.DoScript(L"SetTextColor(LABEL, \"#0000FF\");"));
    // Stored in COLORREF order, with red in the low byte: "#0000FF" (blue) becomes 0x00FF0000.
    EXPECT_EQ(label->text->desc.colour, 0x00FF0000u);
    // The normal colour is expected to change: green, "#00FF00", is 0x0000FF00 in either byte
    // order.
    ASSERT_TRUE(skin.DoScript(L"SetTextHoverColor(LABEL, \"#00FF00\");"));
    EXPECT_EQ(label->text->desc.colour, 0x0000FF00u);   // the normal colour, as specified
    ASSERT_TRUE(skin.DoScript(L"SetBold(\"LABEL\", 1); SetUnderline(\"LABEL\", 1);"));
    EXPECT_TRUE(label->text->desc.bold);
    EXPECT_TRUE(label->text->desc.underline);

    // Alpha is clamped to 0..255: 300 becomes 255 and -4 becomes 0.
    ASSERT_TRUE(skin.DoScript(L"SetAlpha(BOX, 300); SetAlpha(\"LABEL\", -4);"));
    EXPECT_EQ(box->alpha, 255);
    EXPECT_EQ(label->alpha, 0);
    ASSERT_TRUE(skin.DoScript(L"SetAlpha(BOX, 100);"));
    EXPECT_EQ(box->alpha, 100);

    ASSERT_TRUE(skin.DoScript(L"SetImageNum(BOX, 3);"));   // no such image: nothing
    EXPECT_EQ(box->GetImageNum(), 0);

    // Rectangles relative to the parent; MoveControl in pixels, SetRect, SetWidth.
    EXPECT_EQ(s.Eval("RECT r = GetRect(LABEL); result = r.left * 1000 + r.top;"), 10 * 1000 + 20);
    // MoveControl changes the position and keeps the size; LABEL stays 100 wide. Before it,
    // GetRect reported Left 10 and Top 20 relative to PANEL, giving 10 * 1000 + 20 = 10020.
    ASSERT_TRUE(skin.DoScript(L"MoveControl(LABEL, 30, 40);"));
    skin.ProcessInvalidate();
    EXPECT_EQ(label->rect.left, 30);
    EXPECT_EQ(label->rect.top, 40);
    EXPECT_EQ(label->rect.right - label->rect.left, 100);
    // SetRect sets all four edges in one call.
    ASSERT_TRUE(skin.DoScript(L"RECT r; r.left = 1; r.top = 2; r.right = 51; r.bottom = 12; SetRect(BOX, r);"));
    skin.ProcessInvalidate();
    const RECT expected{1, 2, 51, 12};
    EXPECT_TRUE(EqualRect(&box->rect, &expected));
    ASSERT_TRUE(skin.DoScript(L"SetWidth(BOX, 70);"));
    skin.ProcessInvalidate();
    EXPECT_EQ(box->rect.right - box->rect.left, 70);
    // Width is 10 - 3 = 7 and Height is 9 - 1 = 8, giving 708.
    EXPECT_EQ(s.Eval("RECT r; r.left = 3; r.right = 10; r.top = 1; r.bottom = 9; result = Width(r) * 100 + Height(r);"),
              7 * 100 + 8);

    EXPECT_EQ(s.Eval("result = IsDarkMode();"), 0);
#if !TOVIK_REDUCED
    // Only full builds keep SetBlendMode. "multiply" gives mode 2; an unknown name leaves the mode
    // unchanged and shows one message box, but only when the control exists. With no check box in
    // the skin, CheckBoxGetCheck answers 0, so the Eval below gives 0 + 5; unknown ids and names
    // are skipped silently.
    Hooks hooks;
    ASSERT_TRUE(skin.DoScript(L"SetBlendMode(BOX, \"multiply\");"));
    EXPECT_EQ(box->blendMode, 2);
    ASSERT_TRUE(skin.DoScript(L"SetBlendMode(BOX, \"bogus\");"));
    EXPECT_EQ(box->blendMode, 2);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"XSkin|Error: Invalid blend mode: bogus");
    ASSERT_TRUE(skin.DoScript(L"SetBlendMode(4242, \"bogus\");"));   // no control: no message
    EXPECT_EQ(g_boxes.size(), 1u);
#endif
    // No check box in this skin: the check-box built-ins find none.
    EXPECT_EQ(s.Eval("CheckBoxSetCheck(BOX, 1); result = CheckBoxGetCheck(BOX) + 5;"), 5);
    // A missing control makes a built-in do nothing.
    ASSERT_TRUE(skin.DoScript(L"SetText(4242, \"x\"); Hide(4242); SetAlpha(\"nobody\", 3);"));
}

TEST(SkinScript, WindowBuiltinsAndTheirDpiArithmetic) {
    const struct {
        int dpi;
        int applied;   // ApplyDPI(10)
    } cases[] = {{96, 10}, {120, 12}, {144, 15}, {192, 20}};
    // ApplyDPI(10) scales by dpi / 96 and drops the fraction: at 120 DPI, 10 * 120 / 96 = 12.5
    // gives 12.
    for (const auto& c : cases) {
        AnsweringHost host;
        ScriptedSkin s;
        ASSERT_TRUE(s.Load(WithHost(&host, c.dpi)));
        XXSkin& skin = s.loaded.skin;
        EXPECT_EQ(s.Eval("result = ApplyDPI(10);"), c.applied) << c.dpi;
        // Move takes 96-DPI units, MoveControl pixels.
        ASSERT_TRUE(skin.DoScript(L"Move(BOX, 10, 10);"));
        skin.ProcessInvalidate();
        // Move(BOX, 10, 10) scales its 96-DPI units, so at 144 DPI the left edge lands at 15.
        EXPECT_EQ(s.Control(L"BOX")->rect.left, c.applied) << c.dpi;
        ASSERT_TRUE(skin.DoScript(L"MoveControl(BOX, 10, 10);"));
        skin.ProcessInvalidate();
        EXPECT_EQ(s.Control(L"BOX")->rect.left, 10) << c.dpi;
        // GetClientRect answers in 96-DPI units; MoveWindow takes pixels.
        ASSERT_TRUE(skin.DoScript(L"RECT w; w.left = 20; w.top = 30; w.right = 420; w.bottom = 330; MoveWindow(w);"));
        // MoveWindow placed the window at left 20 and made it 400 pixels wide, unscaled.
        RECT window{}, client{};
        GetWindowRect(s.loaded.host, &window);
        GetClientRect(s.loaded.host, &client);
        EXPECT_EQ(window.left, 20);
        EXPECT_EQ(window.right - window.left, 400);
        // Converted back to 96-DPI units: at 192 DPI the script sees half the pixel width.
        EXPECT_EQ(s.Eval("RECT r = GetClientRect(); result = r.right;"), client.right * 96 / c.dpi);
        // At 120 DPI a left edge of 20 pixels reads as 20 * 96 / 120 = 16.
        EXPECT_EQ(s.Eval("RECT r = GetWindowRect(); result = r.left;"), 20 * 96 / c.dpi);
    }
}

TEST(SkinScript, WindowStateBuiltins) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    HWND window = s.loaded.host;
    // Shown first and hidden at the end, so no visible window is left behind.
    ShowWindow(window, SW_SHOWNORMAL);
    ASSERT_TRUE(s.loaded.skin.DoScript(L"MinimizeWindow();"));
    EXPECT_TRUE(IsIconic(window));
    ASSERT_TRUE(s.loaded.skin.DoScript(L"RestoreWindow();"));
    EXPECT_FALSE(IsIconic(window));
    ASSERT_TRUE(s.loaded.skin.DoScript(L"MaximizeWindow();"));
    EXPECT_TRUE(IsZoomed(window));
    ASSERT_TRUE(s.loaded.skin.DoScript(L"RestoreWindow(); CloseWindow();"));
    MSG msg;
    // CloseWindow posts WM_CLOSE; PM_REMOVE takes it out of the queue before it is dispatched, so
    // the window is never closed.
    EXPECT_TRUE(PeekMessageW(&msg, window, WM_CLOSE, WM_CLOSE, PM_REMOVE));
    ShowWindow(window, SW_HIDE);
    // Only checks that both built-ins exist and succeed.
    ASSERT_TRUE(s.loaded.skin.DoScript(L"start_random_noise(); stop_random_noise();"));
}

TEST(SkinScript, EventHandlersMessageBoxAndOpenUrl) {
    Hooks hooks;
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    for (int event = 1; event <= 4; ++event) {
        const XString text = FormatString(L"SetEventHandler(%d, \"Note(%d);\");", event, event);
        ASSERT_TRUE(skin.DoScript(text));
        // Events 1 to 4 are stored at index event - 1.
        EXPECT_EQ(skin.eventHandlers[event - 1], FormatString(L"Note(%d);", event));
    }
    // Event 5 is out of range: the handler is not stored, a message box reports it, and DoScript
    // still succeeds.
    ASSERT_TRUE(skin.DoScript(L"SetEventHandler(5, \"Note(5);\");"));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], L"XSkin|SetEventHandler failed - event:5, handler:Note(5);");
    // The size handler runs at the next size change.
    host.notes.clear();
    // A size change runs handler 3, then handler 1, in that order.
    skin.OnSize(222, 111);
    EXPECT_EQ(host.notes, (std::vector<int>{3, 1}));

    ASSERT_TRUE(skin.DoScript(L"MessageBox(\"hi\");"));
    EXPECT_EQ(g_boxes.back(), L"XSkin|hi");

    TestConsole console;
    // The local path and the file URL never reach the shell hook, while HTTPS in upper case and
    // mailto do. Two level-0 console lines are expected across the three texts.
    ASSERT_TRUE(skin.DoScript(L"OpenUrl(\"C:\\\\windows\\\\system32\\\\calc.exe\");"));
    ASSERT_TRUE(skin.DoScript(L"OpenUrl(\"file:///C:/secret.txt\");"));
    ASSERT_TRUE(skin.DoScript(L"OpenUrl(\"HTTPS://example.org/a\"); OpenUrl(\"mailto:a@b.c\");"));
    EXPECT_EQ(g_shellCalls, (std::vector<std::wstring>{L"HTTPS://example.org/a", L"mailto:a@b.c"}));
    ASSERT_EQ(console.lines.size(), 2u);
    EXPECT_EQ(console.lines[0].level, 0u);
}

TEST(SkinScript, ConsoleLinesLevelsAndSizes) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    {
        // Without a console nothing is sent (and nothing fails).
        ASSERT_TRUE(skin.DoScript(L"print(\"quiet\");"));
    }
    TestConsole console;
    // print prefixes "script print() - " and sends at level 1; Debug sends its text as is. "%s%n"
    // arrives literally, because the text is not used as a format string.
    ASSERT_TRUE(skin.DoScript(L"print(\"hello\"); Debug(\"dbg\"); print(\"%s%n\");"));
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0].text, L"script print() - hello");
    EXPECT_EQ(console.lines[0].level, 1u);
    // "script print() - hello" has 22 characters: 23 with the null, so 46 bytes.
    EXPECT_EQ(console.lines[0].bytes, (wcslen(L"script print() - hello") + 1) * 2);
    EXPECT_EQ(console.lines[1].text, L"dbg");
    EXPECT_EQ(console.lines[2].text, L"script print() - %s%n");
    console.lines.clear();
    // A parse error ends with a level-1 line quoting the text.
    EXPECT_FALSE(skin.DoScript(L"int x = ;"));
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back().level, 1u);
    EXPECT_EQ(console.lines.back().text, L"Err at DoScript() - 'int x = ;'");
    // A run-time failure: the engine's own error report arrives with level 0.
    console.lines.clear();
    // Counts level-0 lines that do not start with the skin's CallFunc prefix: the engine's own
    // report.
    EXPECT_FALSE(skin.DoScript(L"NoSuchThing(2);"));
    int engineErrors = 0;
    for (const ConsoleLine& line : console.lines)
        engineErrors += line.level == 0 && line.text.rfind(L"@@rXXSkin::CallFunc()", 0) != 0;
    EXPECT_GE(engineErrors, 1);
    // A 5,000-character line arrives cut to 4,095.
    console.lines.clear();
    const std::wstring longText(5000, L'x');
    // 5,000 characters are cut to 4,095 plus the null, so 4,096 wide characters, which is 8,192
    // bytes.
    XScriptDebugPrint(1, L"%s", longText.c_str());
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].text.size(), 4095u);
    EXPECT_EQ(console.lines[0].bytes, 4096u * 2);
}

namespace {

// A console whose thread stops answering for three seconds.
DWORD WINAPI SlowConsoleThread(LPVOID ready) {
    // The console is created on this thread, so only this thread can answer it. The event is
    // signalled once the window exists; the sleep leaves sent messages waiting, and the pump
    // afterwards clears them.
    TestConsole console;
    SetEvent(static_cast<HANDLE>(ready));
    // Answer nothing for a while, then take what came.
    Sleep(3000);
    PumpMessagesFor(100);
    return 0;
}

}  // namespace

TEST(SkinScript, AConsoleThatDoesNotAnswerDoesNotHoldTheSkin) {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, SlowConsoleThread, ready, 0, nullptr);
    // Prints only after the console exists, with up to 5 seconds to wait.
    ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
    // The send gives up after its timeout: the console's answer (1) never comes back.
    EXPECT_EQ(XScriptDebugPrint(1, L"%s", L"waiting"), 0);
    // Waits for the thread, so its console is destroyed and g_lines reset before the next test.
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CloseHandle(ready);
}

TEST(SkinScript, ATextOfferedWhileAnotherRunsIsDropped) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    // A message box opened by a script pumps messages; a text offered then is dropped.
    static XXSkin* nested = nullptr;
    // Starts as true, so the test also fails if the hook never runs.
    static bool nestedRan = true;
    nested = &skin;
    SetSkinShellHooks(nullptr, [](HWND, const wchar_t*, const wchar_t*, UINT) {
        // Runs while the outer MessageBox text is still running, so this inner text must be
        // dropped.
        nestedRan = nested->DoScript(L"Note(77);");
        return IDOK;
    });
    host.notes.clear();
    ASSERT_TRUE(skin.DoScript(L"MessageBox(\"wait\");"));
    SetSkinShellHooks(nullptr, nullptr);
    EXPECT_FALSE(nestedRan);
    EXPECT_TRUE(host.notes.empty());
    // A dropped text leaves no error behind, and the outer text succeeded.
    EXPECT_EQ(skin.lastError.code, 0u);
}

TEST(SkinScript, ScriptTimersRunOnTimerUntilKilled) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    ASSERT_TRUE(skin.DoScript(L"int ticks = 0; void OnTimer(int id) { ticks = ticks + 1; Note(id); }"));
    // Timer 7 every 10 ms; each WM_TIMER on the script timer window calls the script's OnTimer
    // with the id.
    ASSERT_TRUE(skin.DoScript(L"SetTimer(7, 10);"));
    ASSERT_NE(skin.timeMan.scriptTimerWindow, nullptr);
    host.notes.clear();
    // Sent directly, so the test does not depend on real ticks.
    for (int i = 0; i < 3; ++i) SendMessageW(skin.timeMan.scriptTimerWindow, WM_TIMER, 7, 0);
    EXPECT_EQ(host.notes, (std::vector<int>{7, 7, 7}));
    ASSERT_TRUE(skin.DoScript(L"KillTimer(7);"));
    // Real ticks stop: pump a while and see none arrive.
    host.notes.clear();
    // After KillTimer no real tick may arrive within 100 ms.
    PumpMessagesFor(100);
    EXPECT_TRUE(host.notes.empty());
}

TEST(SkinScript, AlphaFadesFromScripts) {
    AnsweringHost host;
    ScriptedSkin s;
    ASSERT_TRUE(s.Load(WithHost(&host)));
    XXSkin& skin = s.loaded.skin;
    AControlBase* box = s.Control(L"BOX");
    // Steps of 100 on timer 3: 255, 155, 55. The next tick would go below 0, so it hides the
    // control and restores alpha 255, which ends the loop after three ticks.
    ASSERT_TRUE(skin.DoScript(L"AlphaHide(BOX, 100);"));
    ASSERT_NE(skin.timeMan.fadeWindow, nullptr);
    std::vector<int> alphas;
    for (int i = 0; i < 4 && box->alignNode->spec.show; ++i) {
        SendMessageW(skin.timeMan.fadeWindow, WM_TIMER, 3, 0);
        alphas.push_back(box->alpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{155, 55, 255}));
    EXPECT_EQ(box->alignNode->spec.show, 0);
    ASSERT_TRUE(skin.DoScript(L"AlphaShow(BOX, 100);"));
    EXPECT_EQ(box->alignNode->spec.show, 1);
    // AlphaShow shows the control at once at alpha 0 and then climbs 100, 200, then 300 clamped to
    // 255.
    EXPECT_EQ(box->alpha, 0);
    alphas.clear();
    for (int i = 0; i < 3; ++i) {
        SendMessageW(skin.timeMan.fadeWindow, WM_TIMER, 3, 0);
        alphas.push_back(box->alpha);
    }
    EXPECT_EQ(alphas, (std::vector<int>{100, 200, 255}));
    ASSERT_TRUE(skin.DoScript(L"AlphaShow(BOX, 0);"));   // a step of 0 does nothing
}
