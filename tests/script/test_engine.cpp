// Runs, persistence between runs, and the execution of statements.
#include "script_test_host.h"

#include <cmath>

namespace {

class Engine : public ScriptTest {};

TEST_F(Engine, VariablesPersistBetweenRunsAndRedeclarationFails) {
    // A global declared in one run stays in engine.globals for the following runs.
    ASSERT_EQ(Run(L"int x = 1;"), 1);
    ASSERT_EQ(Run(L"x = x + 1;"), 1);
    EXPECT_EQ(GlobalInt(L"x"), 2);
    EXPECT_EQ(Run(L"int x;"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_VARIABLE_REDEFINITION);
    // No message, and the position stays the initial zero token.
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(engine.errorToken.kind, XSTOK_NONE);
    EXPECT_EQ(engine.errorToken.line, -1);
    EXPECT_EQ(engine.errorToken.column, -1);
    // The refused declaration leaves the existing x and its value untouched.
    EXPECT_EQ(GlobalInt(L"x"), 2);
}

TEST_F(Engine, FunctionsOfOneRunAreCallableFromTheNext) {
    // A function defined in one run stays callable from later runs, as many times as needed.
    ASSERT_EQ(Run(L"int OnTimer(int id) { print(id * 10); }"), 1);
    ASSERT_EQ(Run(L"OnTimer(3);"), 1);
    ASSERT_EQ(Run(L"OnTimer(4);"), 1);
    EXPECT_EQ(Prints(), L"30|40");
}

TEST_F(Engine, TopLevelReturnAndBreakEndTheRun) {
    // A top-level return ends the run successfully and its value becomes lastResult. A break
    // outside any loop also ends the run, even from inside an if block, so b, d and f never print.
    EXPECT_EQ(Run(L"print('a'); return 5; print('b');"), 1);
    EXPECT_EQ(engine.lastResult.tag, XSV_INT);
    EXPECT_EQ(engine.lastResult.payload.intValue, 5);
    EXPECT_EQ(Run(L"print('c'); break; print('d');"), 1);
    EXPECT_EQ(Run(L"if (1) { print('e'); break; } print('f');"), 1);
    EXPECT_EQ(Prints(), L"a|c|e");
}

TEST_F(Engine, LastResultHoldsTheLastTopLevelValue) {
    EXPECT_EQ(Eval(L"int x = 4; x + 3;"), L"7");
    EXPECT_EQ(Eval(L"x;"), L"4");
    EXPECT_EQ(engine.lastResult.tag, XSV_REF);   // a variable evaluates to a reference
    // A block's value is the value of its last statement, here the string.
    EXPECT_EQ(Eval(L"{ 1; 'block'; }"), L"\"block\"");
}

TEST_F(Engine, ABlockYieldsItsLastStatementsValue) {
    EXPECT_EQ(Eval(L"int f(int a) { a + 1; } f(41);"), L"42");
    EXPECT_EQ(Eval(L"int g() { int local = 9; local; } g();"), L"9");
    // A declaration without initializer as the last statement, or an empty body, leaves the result
    // Undef.
    EXPECT_EQ(Eval(L"int h() { int k; } h();"), L"Undef");
    EXPECT_EQ(Eval(L"int e() { } e();"), L"Undef");
}

TEST_F(Engine, ArrayDeclarations) {
    // The size can be any int expression evaluated at run time: n + 1 gives 3.
    ASSERT_EQ(Run(L"int a[3]; int n = 2; int b[n + 1]; string s[2]; double d[1];"), 1);
    EXPECT_EQ(GlobalDump(L"a"), L"array - size=3");
    EXPECT_EQ(GlobalDump(L"b"), L"array - size=3");

    // The size must be a positive int value. A bare name is a reference, not an int, and 2.5 is a
    // double. 0 and 1 - 3 = -2 are invalid sizes. The column is that of the size expression (7),
    // or of the minus (9) for the subtraction.
    struct Case {
        const wchar_t* text;
        uint32_t code;
        int column;
    } cases[] = {
        {L"int c[n];", XSERR_EXPECTED_INT_EXPRESSION, 7},   // a bare name is a reference
        {L"int c[2.5];", XSERR_EXPECTED_INT_EXPRESSION, 7},
        {L"int c[0];", XSERR_INVALID_ARRAY_SIZE, 7},
        {L"int c[1 - 3];", XSERR_INVALID_ARRAY_SIZE, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(engine.errorCode, c.code);
        EXPECT_EQ(engine.errorToken.column, c.column) << ::testing::PrintToString(std::wstring(c.text));
    }
}

TEST_F(Engine, ForLoops) {
    // The expected prints: 0+1+2+3+4 = 10. for(;;) exits at i == 7. A break inside nested blocks
    // still leaves the loop, at 3. An inner break leaves only the inner loop, so 3 × 2 = 6. A
    // return inside the loop ends find at k = 8, since 64 > 50 but 49 is not.
    ASSERT_EQ(Run(L"int i; int s = 0; for (i = 0; i < 5; i++) s += i; print(s);"), 1);
    ASSERT_EQ(Run(L"i = 0; for (;;) { i++; if (i == 7) break; } print(i);"), 1);
    ASSERT_EQ(Run(L"i = 0; for (;;) { i++; { if (i > 2) { break; } } } print(i);"), 1);
    ASSERT_EQ(Run(L"int j; s = 0; for (i = 0; i < 3; i++) { for (j = 0; j < 10; j++) { if (j == 2) break; s++; } }"
                  L" print(s);"),
              1);
    ASSERT_EQ(Run(L"int find() { int k; for (k = 0; ; k++) { if (k * k > 50) return k; } } print(find());"), 1);
    EXPECT_EQ(Prints(), L"10|7|3|6|8");
}

TEST_F(Engine, IfConditions) {
    ASSERT_EQ(Run(L"double d = 1.5; if (d) print(1); else print(2);"), 1);
    ASSERT_EQ(Run(L"d = 0.0; if (d) print(3); else print(4);"), 1);
    ASSERT_EQ(Run(L"if (0) print(5); else if (2) print(6); else print(7);"), 1);
    EXPECT_EQ(Prints(), L"1|4|6");
    EXPECT_EQ(Run(L"string s = 'x';\nif (s) print(8);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_NOT_IMPLEMNTED);
    EXPECT_EQ(engine.errorToken.kind, XSTOK_IF);
    EXPECT_EQ(engine.errorToken.line, 2);
    EXPECT_EQ(engine.errorToken.column, 1);
}

TEST_F(Engine, BlocksScopeTheirVariables) {
    // The inner v hides the outer one only inside the block. Once the block ends, inner is
    // undeclared, and errorHint names it along with the searched map count.
    ASSERT_EQ(Run(L"int v = 1; { int v = 2; print(v); } print(v);"), 1);
    EXPECT_EQ(Prints(), L"2|1");
    EXPECT_EQ(Run(L"{ int inner = 3; } print(inner);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_UNDECLARED_ID);
    EXPECT_EQ(engine.errorHint, L"Err@FindVar:inner, varsMapCnt:0");
}

TEST_F(Engine, NestedRunIsRefused) {
    // inner starts at -1, so the later check shows that the nested Run really returned 0.
    int inner = -1;
    host.onCall = [&](const wchar_t*, XScriptValue* const*, int, XScriptValue*) {
        // Run from inside a host callback returns 0 without executing anything. The outer run
        // continues and sets x to 2, and nothing prints.
        inner = engine.Run(L"print('nested');");
        return 1;
    };
    ASSERT_EQ(Run(L"int x = 1; reenter(); x = 2;"), 1);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(GlobalInt(L"x"), 2);
    EXPECT_TRUE(host.prints.empty());
}

TEST_F(Engine, DefineIntVarAndNewStruct) {
    // The second definition still returns 1, but it leaves globals->error set to
    // XSERR_VARIABLE_REDEFINITION and keeps the first value, 100.
    EXPECT_EQ(engine.DefineIntVar(L"ID_OK", 100), 1);
    EXPECT_EQ(engine.DefineIntVar(L"ID_OK", 200), 1);
    EXPECT_EQ(engine.globals->error, XSERR_VARIABLE_REDEFINITION);
    ASSERT_EQ(Run(L"print(ID_OK);"), 1);
    EXPECT_EQ(Prints(), L"100");

    XScriptValue v;
    // NewStruct returns 0 and leaves v Undef until a run defines the type. After that, every
    // member starts at zero.
    EXPECT_EQ(engine.NewStruct(&v, L"RECT"), 0);
    EXPECT_EQ(v.tag, XSV_UNDEF);
    ASSERT_EQ(Run(L"struct RECT { int left; int top; int right; int bottom; };"), 1);
    EXPECT_EQ(engine.NewStruct(&v, L"RECT"), 1);
    EXPECT_EQ(v.Dump(), L"struct{0,0,0,0}");
}

TEST_F(Engine, SetStringVarHandsTextOverAsAValue) {
    // Quotes, a line break and code-looking text arrive unchanged, and never run.
    const wchar_t* text = L"it's \"x\"\n'); print('injected'); ('";
    // The text becomes a string value, never script source, so the script receives and prints it
    // verbatim.
    EXPECT_EQ(engine.SetStringVar(L"ARG", text), 1);
    ASSERT_EQ(Run(L"void Show(string s) { print(s); } Show(ARG);"), 1);
    EXPECT_EQ(Prints(), text);
    // An existing string is replaced; another kind is refused and kept.
    EXPECT_EQ(engine.SetStringVar(L"ARG", L"second"), 1);
    ASSERT_EQ(Run(L"int N = 3;"), 1);
    // N holds an int, so SetStringVar returns 0 and N keeps 3.
    EXPECT_EQ(engine.SetStringVar(L"N", L"x"), 0);
    host.prints.clear();
    ASSERT_EQ(Run(L"print(ARG); print(N);"), 1);
    EXPECT_EQ(Prints(), L"second|3");
}

TEST_F(Engine, PiIsAConstantThatAnUnloadRestores) {
    // The dump rounds to six decimals, but the stored double keeps full precision.
    EXPECT_EQ(Eval(L"M_PI;"), L"3.141593");
    EXPECT_EQ(engine.lastResult.Deref()->payload.doubleValue, 3.141592653589793);
    ASSERT_EQ(Run(L"M_PI = 3.0;"), 1);
    EXPECT_EQ(Eval(L"M_PI;"), L"3.000000");
    // After the assignment, a declared global M_PI is found ahead of the constant. Unload then
    // restores the original value.
    EXPECT_EQ(Eval(L"double M_PI = 1.0; M_PI;"), L"1.000000");   // a global hides it
    engine.Unload();
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(Eval(L"M_PI;"), L"3.141593");
}

TEST_F(Engine, UnloadForgetsDefinitionsVariablesAndTexts) {
    // The run leaves texts in literalPool. Unload empties it, nulls globals, resets lastResult and
    // forgets functions and structs, so f becomes unknown while S and g can be declared again.
    ASSERT_EQ(Run(L"struct S { int a; }; int f() { return 1; } int g = 2; string t = 'kept'; t;"), 1);
    EXPECT_GT(engine.literalPool.GetCount(), 0);
    engine.Unload();
    EXPECT_EQ(engine.literalPool.GetCount(), 0);
    EXPECT_EQ(engine.globals, nullptr);
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(Run(L"f();"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANT_FIND_FUNC);
    ASSERT_EQ(Run(L"struct S { int b; }; int g = 3;"), 1);
}

TEST_F(Engine, UnloadGivesTheProgramsMemoryBackAndRunsAgain) {
    const wchar_t* text = L"struct P { int x; }; int f(int n) { P p; p.x = n; int i; int s = 0;"
                          L" for (i = 0; i < n; i++) s = s + p.x * i; return s; } print(f(4));";
    ASSERT_EQ(Run(text), 1);
    ASSERT_EQ(Run(L"print(f(5) + f(5));"), 1);
    // Unload returns every node of the pool, bringing both count and bytes to zero, and the same
    // text then runs again with the same output.
    EXPECT_GT(engine.program.nodePool.GetNodeCount(), 0u);
    engine.Unload();
    EXPECT_EQ(engine.program.nodePool.GetNodeCount(), 0u);
    EXPECT_EQ(engine.program.nodePool.GetBytes(), 0u);
    ASSERT_EQ(Run(text), 1);
    ASSERT_EQ(Run(L"print(f(5));"), 1);
    EXPECT_EQ(Prints(), L"24|100|24|50");
}

TEST_F(Engine, ErrorRecordSurvivesAnUnload) {
    // Unload leaves the error record intact, so FormatLastError still describes the last failure,
    // with a hint naming the missing variable.
    EXPECT_EQ(Run(L"missing_name;"), 0);
    engine.Unload();
    EXPECT_EQ(engine.errorToken.ToString(), L"missing_name");
    EXPECT_EQ(engine.FormatLastError(),
              L"Script Error: missing_name (code:XSERR_UNDECLARED_ID(0xbadd0302), line:1, col:1, "
              L"hint:'Err@FindVar:missing_name, varsMapCnt:0')");
}

TEST_F(Engine, TokenizerAndParserFailuresSetCodeAndPosition) {
    // A tokenizer failure sets a code and a position but no token kind.
    EXPECT_EQ(Run(L"x = 1;\ny = 2;\nz = 1 ? 2;"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_TOK_UNDECLARED_IDENTIFIER);
    EXPECT_EQ(engine.errorToken.kind, XSTOK_NONE);
    EXPECT_EQ(engine.errorToken.line, 3);
    EXPECT_EQ(engine.errorToken.column, 8);
    EXPECT_EQ(Run(L"int q;\n  q = (1);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_NOT_IMPLEMNTED);
    EXPECT_EQ(engine.errorToken.line, 2);
    EXPECT_EQ(engine.errorToken.column, 7);
    EXPECT_TRUE(host.errors.empty());   // no message of the engine's own
    EXPECT_EQ(Global(L"q"), nullptr);   // nothing of the failed text ran
}

TEST_F(Engine, ParseFailureKeepsDefinitionsAlreadyEntered) {
    // Definitions entered before a parse error stay, so early is callable in the next run.
    EXPECT_EQ(Run(L"int early() { return 3; } x = ;"), 0);
    EXPECT_EQ(Eval(L"early();"), L"3");
}

TEST_F(Engine, TraceLinesOfDeclarations) {
    engine.traceFlag = 1;
    // Variable declarations carry their scope level: 0 for a global, 1 inside a block. The array
    // declaration uses its own form with no level.
    ASSERT_EQ(Run(L"int a; { string s; } double d[2];"), 1);
    std::vector<std::wstring> decl;
    for (const std::wstring& line : host.debug)
        if (line.find(L"선언") != std::wstring::npos) decl.push_back(line);
    const std::vector<std::wstring> expected = {L"변수 선언(level:0) : int a ;",
                                                L"변수 선언(level:1) : string s ;",
                                                L"배열 선언 : double d[2]; "};
    EXPECT_EQ(decl, expected);
}

TEST_F(Engine, UnloadDuringARunIsIgnored) {
    // Unload from inside a host call is ignored: the run finishes, and keep goes from 5 to 6.
    host.onCall = [&](const wchar_t*, XScriptValue* const*, int, XScriptValue*) {
        engine.Unload();
        return 1;
    };
    ASSERT_EQ(Run(L"int keep = 5; unload(); keep = keep + 1;"), 1);
    EXPECT_EQ(GlobalInt(L"keep"), 6);
}

}  // namespace

// The scopes below the globals after a run: per scope "level:variables", outermost first.
std::wstring AttachedScopes(const XScript& engine) {
    // The walk starts below globals and follows child links, writing level:count pairs joined by
    // commas. An empty string means no scope stayed attached.
    std::wstring s;
    for (const XScriptScope* c = engine.globals ? engine.globals->child : nullptr; c; c = c->child) {
        if (!s.empty()) s += L",";
        s += std::to_wstring(c->level) + L":" + std::to_wstring(c->GetVarCount());
    }
    return s;
}

struct AttachedCase {
    const wchar_t* text;
    int result;
    const wchar_t* scopes;   // AttachedScopes after the run
};

TEST_F(Engine, ScopesThatStayAttachedAfterALoop) {
    // The cases below are traced with k = 1. In the first case t = 0, so 6 / t fails and leaves
    // the body scope holding t: "1:1". Where a and b are used, they are globals, so the scope
    // holds nothing: "1:0". With no block there is no scope. In the condition case b goes 2, 1, 0,
    // so 6 / b fails outside the body and leaves none.
    const AttachedCase cases[] = {
        // An error in the body leaves the body's scope attached, with what it declared.
        {L"for (k = 0; k < 3; k++) { int t = k - 1; t = 6 / t; }", 0, L"1:1"},
        {L"for (k = 0; k < 3; k++) { a = a + 1; int t = 1 - k; a = a / t; }", 0, L"1:1"},
        {L"for (k = 0; k < 3; k++) { a = a + 1; b = 1 - k; a = a / b; }", 0, L"1:0"},
        {L"for (k = 0; k < 3; k++) a = 6 / k;", 0, L""},
        {L"for (i = 0; i < 3; i++) { int x = i; for (j = 0; j < 3; j++) { int y = j - 1; y = 6 / y; } }", 0,
         L"1:1,2:1"},
        {L"for (k = 0; k < 3; k++) { int t = f(k); }", 0, L"1:1,2:1,3:1"},
        // An error in the condition or the step, or a loop that ends: none.
        {L"for (k = 0; k < 6 / b; k++) { int t = k; b = b - 1; }", 0, L""},
        {L"for (k = 0; k < 3; k = k + 6 / b) { int t = k; b = b - 2; }", 0, L""},
        {L"for (k = 0; k < 3; k++) { int t = k; a = a + t; }", 1, L""},
        {L"for (k = 0; k < 3; k++) { int t = k; if (k == 1) break; }", 1, L""},
        {L"for (k = 0; k < 3; k++) { a = a + 1; }", 1, L""},
    };
    for (const AttachedCase& c : cases) {
        // Each case runs on a fresh engine, so scopes left by one case cannot show up in the next.
        XScript fresh;
        fresh.host = &host;
        ASSERT_EQ(fresh.Run(L"int a = 0; int b = 2; int k; int i; int j; int f(int x) { int y = x - 1; return 6 / y; }"), 1)
            << fresh.FormatLastError().GetString();
        EXPECT_EQ(fresh.Run(c.text), c.result) << ::testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(AttachedScopes(fresh), c.scopes) << ::testing::PrintToString(std::wstring(c.text));
    }
}
