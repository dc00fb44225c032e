// Limits and the behaviours chosen where the language leaves the outcome open.
#include "script_test_host.h"

#include <windows.h>
#include <climits>

namespace {

class Limits : public ScriptTest {};

TEST_F(Limits, IntegerDivisionByZeroAndOverflowAreScriptErrors) {
    struct Case {
        const wchar_t* text;
        int line, column;
    } cases[] = {
        {L"int z = 0; int q; q = 5 / z;", 1, 25},
        {L"int m = -2147483647 - 1; int q2; q2 =\n m / -1;", 2, 4},
        {L"int a = 5; a /= 0;", 1, 12},   // a compound assignment reports at its target
    };
    for (const Case& c : cases) {
        host.errors.clear();
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(engine.errorCode, XSERR_NOT_IMPLEMNTED);
        EXPECT_EQ(engine.errorToken.line, c.line);
        EXPECT_EQ(engine.errorToken.column, c.column);
        EXPECT_EQ(engine.errorHint, L"");
        EXPECT_EQ(host.errors.size(), 1u);
    }
    EXPECT_EQ(Eval(L"1.0 / 0.0 > 0;"), L"ERR:XSERR_NOT_IMPLEMNTED@1:11");   // doubles divide by IEEE rules
    EXPECT_EQ(Eval(L"int mn = -2147483647 - 1; mn * -1;"), L"-2147483648");
    EXPECT_EQ(Eval(L"mn--; mn;"), L"2147483647");
    EXPECT_EQ(Eval(L"-mn - 1;"), L"-2147483648");
}

TEST_F(Limits, DoubleStoredIntoIntSaturates) {
    ASSERT_EQ(Run(L"int i; double z = 0.0; double nan; nan = z / z;"), 1);
    EXPECT_EQ(Eval(L"i = 10000000000.0; i;"), L"2147483647");
    EXPECT_EQ(Eval(L"i = -1 * 10000000000.0; i;"), L"-2147483648");
    EXPECT_EQ(Eval(L"i = nan; i;"), L"0");
    EXPECT_EQ(Eval(L"i = 1.0 / z; i;"), L"2147483647");
    EXPECT_EQ(Eval(L"struct S { int n; }; S s; s.n = 1000000000.0 * 1000000000.0; s.n;"), L"2147483647");
}

TEST_F(Limits, RecursionDepthIsBoundedWithAScriptError) {
    ASSERT_EQ(Run(L"int down(int n) { if (n == 0) return 0; return 1 + down(n - 1); }"), 1);
    EXPECT_EQ(Eval(L"down(2900);"), L"2900");
    EXPECT_EQ(Run(L"int forever(int n) {\n  return forever(n + 1);\n}\nforever(0);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_ALLOC_FAILED);
    EXPECT_EQ(engine.errorToken.ToString(), L"forever");
    EXPECT_EQ(engine.errorToken.line, 2);
    EXPECT_EQ(engine.errorToken.column, 10);
    EXPECT_EQ(engine.errorHint, L"Err@CallFunction:forever, depth:3000");
    EXPECT_EQ(Errors(), L"Script Error: forever (code:XSERR_ALLOC_FAILED(0xbadd0305), line:2, col:10, "
                        L"hint:'Err@CallFunction:forever, depth:3000')");
    // The engine stays usable.
    EXPECT_EQ(Eval(L"down(10);"), L"10");
}

struct ThreadRun {
    const wchar_t* text;
    int result = -1;
    uint32_t code = 0;
    std::wstring hint;
};

DWORD WINAPI RunOnSmallStack(void* param) {
    auto* run = static_cast<ThreadRun*>(param);
    XScript engine;
    run->result = engine.Run(run->text);
    run->code = engine.errorCode;
    run->hint = engine.errorHint.GetString();
    return 0;
}

TEST_F(Limits, DeepRecursionOnASmallStackEndsBeforeTheStackDoes) {
    // A thread with 1 MB of stack runs out long before the call-depth bound.
    ThreadRun run{L"int deep(int n) { { { if (1) { return deep(n + 1) + 1; } } } } deep(0);"};
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, RunOnSmallStack, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.code, XSERR_ALLOC_FAILED);
    EXPECT_EQ(run.hint.rfind(L"Err@Stack:depth:", 0), 0u) << ::testing::PrintToString(run.hint);
}

DWORD WINAPI RunLongChainTraced(void* param) {
    auto* run = static_cast<ThreadRun*>(param);
    RecordingHost host;
    XScript engine;
    engine.host = &host;
    engine.dumpFlag = 1;
    engine.traceFlag = 1;
    run->result = engine.Run(run->text);
    run->code = engine.errorCode;
    engine.Run(L"x = 0;");   // frees the long tree
    return 0;
}

// Runs the text traced and dumped on a thread with the given stack; the run's result and code.
ThreadRun RunTracedOnStack(const wchar_t* text, SIZE_T stack) {
    ThreadRun run{text};
    HANDLE thread = CreateThread(nullptr, stack, RunLongChainTraced, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    EXPECT_NE(thread, nullptr);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return run;
}

TEST_F(Limits, LongestChainsParsePrintAndFreeWithinTheStack) {
    std::wstring text = L"int x; x = 1";
    for (int i = 0; i < XScriptParser::kMaxParseDepth - 20; ++i) text += L" + 1";
    text += L"; f(x, x + 1);";
    // With 2 MB (a program's default) the chain is parsed, dumped, traced, run and freed.
    ThreadRun run = RunTracedOnStack(text.c_str(), 2 * 1024 * 1024);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.code, XSERR_CANT_FIND_FUNC);
    // With 512 KB the parser stops before the stack does.
    run = RunTracedOnStack(text.c_str(), 512 * 1024);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.code, XSERR_SYNTAX);
}

TEST_F(Limits, ParserNestingThroughARun) {
    std::wstring text = L"x = 1;\n";
    for (int i = 0; i < 3000; ++i) text += L"{";
    EXPECT_EQ(Run(text), 0);
    EXPECT_EQ(engine.errorCode, XSERR_SYNTAX);
    EXPECT_EQ(engine.errorToken.line, 2);
    EXPECT_EQ(engine.errorToken.column, XScriptParser::kMaxParseDepth / 2 + 1);

    // Nested calls double the parser's work per level: too deep a nesting is refused quickly.
    std::wstring calls = L"int f(int a) { return a; }\nint v;\nv = ";
    for (int i = 0; i < 40; ++i) calls += L"f(";
    calls += L"1";
    for (int i = 0; i < 40; ++i) calls += L")";
    calls += L";";
    EXPECT_EQ(Run(calls), 0);
    EXPECT_EQ(engine.errorCode, XSERR_SYNTAX);
    EXPECT_EQ(engine.errorToken.line, 3);
    EXPECT_EQ(engine.errorToken.column, 1);
    ASSERT_EQ(Run(L"int v;"), 1);
    std::wstring fewer = L"v = f(f(f(f(f(f(f(f(f(f(7))))))))));";
    EXPECT_EQ(Run(fewer), 1);
    EXPECT_EQ(GlobalInt(L"v"), 7);
}

TEST_F(Limits, ArraysOfStructsHaveAnInstancePerElement) {
    ASSERT_EQ(Run(L"struct RECT { int left; int top; int right; int bottom; };"
                  L"RECT r[3]; RECT t; t.left = 1; t.right = 5; t.bottom = 4;"
                  L"r[1] = t; RECT u; u = r[1]; r[2] = u;"
                  L"int width(RECT x) { return x.right - x.left; }"
                  L"print(width(r[2])); print('' + r[0]); print('' + r[2]);"),
              1) << std::hex << engine.errorCode;
    EXPECT_EQ(Prints(), L"4|struct{0,0,0,0}|struct{1,0,5,4}");
    EXPECT_EQ(Eval(L"r[1];"), L"struct{1,0,5,4}");
}

TEST_F(Limits, RepeatedCallTextsDoNotGrowTheLiteralPool) {
    ASSERT_EQ(Run(L"int ticks = 0; void OnTimer(int id) { ticks = ticks + id; } void Say(string s) { }"), 1);
    ASSERT_EQ(Run(L"OnTimer(0); Say('tick');"), 1);
    int32_t kept = engine.literalPool.GetCount();
    for (int i = 1; i <= 1000; ++i) {
        std::wstring text = L"OnTimer(" + std::to_wstring(i) + L"); Say('tick');";
        ASSERT_EQ(Run(text), 1);
    }
    EXPECT_EQ(engine.literalPool.GetCount(), kept);
    EXPECT_EQ(GlobalInt(L"ticks"), 500500);
}

TEST_F(Limits, UnloadClearsALastResultThatReferredIntoTheGlobals) {
    ASSERT_EQ(Run(L"string g = 'global'; g;"), 1);
    ASSERT_EQ(engine.lastResult.tag, XSV_REF);
    engine.Unload();
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    ASSERT_EQ(Run(L"'literal';"), 1);
    ASSERT_EQ(engine.lastResult.tag, XSV_CONST_STRING);
    engine.Unload();
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
}

TEST_F(Limits, ReportOnlyModeYieldsUndefinedValues) {
    engine.reportOnly = 1;
    ASSERT_EQ(Run(L"int a[2]; int y = 7; y = a[5]; print(y); string s = 'v'; s = s + a[9]; print(s);"
                  L"if (s) print('condition'); y = 'x'; print(y);"),
              1);
    EXPECT_EQ(Prints(), L"7|v|condition|7");
    EXPECT_EQ(host.errors.size(), 4u);
    EXPECT_EQ(Run(L"a[5];"), 1);
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(Run(L"missing;"), 1);
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(engine.errorCode, 0u);   // nothing is recorded
}

TEST_F(Limits, PrefixIncrementOfATemporaryYieldsItsValue) {
    EXPECT_EQ(Eval(L"int x; x = ++5; x;"), L"6");
    EXPECT_EQ(Eval(L"int f() { return 1; } x = --f(); x;"), L"0");
}

}  // namespace
