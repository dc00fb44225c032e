// Limits and the behaviours chosen where the language leaves the outcome open.
#include "script_test_host.h"

#include <windows.h>
#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace {

// Gives the limit tests their own suite name over the shared ScriptTest fixture, whose engine and
// host every test here drives.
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
        // Cleared per case so that the size check below counts only this case's report.
        host.errors.clear();
        EXPECT_EQ(Run(c.text), 0);
        EXPECT_EQ(engine.errorCode, XSERR_NOT_IMPLEMNTED);
        EXPECT_EQ(engine.errorToken.line, c.line);
        EXPECT_EQ(engine.errorToken.column, c.column);
        EXPECT_EQ(engine.errorHint, L"");
        EXPECT_EQ(host.errors.size(), 1u);
    }
    // Column 11 is the '>', not the '/': the division by zero gives no error and the comparison
    // after it is what is refused. In the next lines mn keeps its value between Evals: INT_MIN
    // times -1 stays INT_MIN, decrementing INT_MIN wraps to INT_MAX, and negating that then
    // subtracting one gives INT_MIN.
    EXPECT_EQ(Eval(L"1.0 / 0.0 > 0;"), L"ERR:XSERR_NOT_IMPLEMNTED@1:11");   // doubles divide by IEEE rules
    EXPECT_EQ(Eval(L"int mn = -2147483647 - 1; mn * -1;"), L"-2147483648");
    EXPECT_EQ(Eval(L"mn--; mn;"), L"2147483647");
    EXPECT_EQ(Eval(L"-mn - 1;"), L"-2147483648");
}

// Out-of-range doubles clamp rather than fail: 1e10 becomes INT_MAX, -1e10 INT_MIN, NaN 0 and
// positive infinity INT_MAX, and the same holds when the target is a struct member given 1e18.
TEST_F(Limits, DoubleStoredIntoIntSaturates) {
    // NaN is computed as z / z with z zero; this run must succeed before the stores below use i, z
    // and nan.
    ASSERT_EQ(Run(L"int i; double z = 0.0; double nan; nan = z / z;"), 1);
    EXPECT_EQ(Eval(L"i = 10000000000.0; i;"), L"2147483647");
    EXPECT_EQ(Eval(L"i = -1 * 10000000000.0; i;"), L"-2147483648");
    EXPECT_EQ(Eval(L"i = nan; i;"), L"0");
    EXPECT_EQ(Eval(L"i = 1.0 / z; i;"), L"2147483647");
    EXPECT_EQ(Eval(L"struct S { int n; }; S s; s.n = 1000000000.0 * 1000000000.0; s.n;"), L"2147483647");
}

TEST_F(Limits, RecursionDepthIsBoundedWithAScriptError) {
    // down recurses n times, so 2900 stays under the call-depth bound, while forever never returns
    // and reaches it.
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

// Carries the script text into a worker thread and the run's result, error code and hint back out;
// result starts at -1, so a thread that never ran the text leaves it there.
struct ThreadRun {
    const wchar_t* text;
    int result = -1;
    uint32_t code = 0;
    std::wstring hint;
};

// The engine is built on this thread so that its recursion consumes this thread's reserved stack;
// the hint is copied into the std::wstring before the engine goes out of scope at return.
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
    // Each call of deep nests three blocks and an if, so a script level costs several native
    // frames; with STACK_SIZE_PARAM_IS_A_RESERVATION the 1 MB is the reserved size the engine's
    // stack check must stay within.
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, RunOnSmallStack, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    // Waiting without a timeout is needed before reading run, which the thread writes.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.code, XSERR_ALLOC_FAILED);
    // The 'Err@Stack:depth:' prefix shows the stack check, not the 3000-call bound seen above,
    // ended the run; rfind from 0 tests only the prefix, so the depth after it may vary.
    EXPECT_EQ(run.hint.rfind(L"Err@Stack:depth:", 0), 0u) << ::testing::PrintToString(run.hint);
}

// Like RunOnSmallStack but with a RecordingHost and with dumping and tracing on, so the tree is
// also printed and traced, walks that recurse as deep as the tree on this thread's stack.
DWORD WINAPI RunLongChainTraced(void* param) {
    auto* run = static_cast<ThreadRun*>(param);
    RecordingHost host;
    XScript engine;
    engine.host = &host;
    engine.dumpFlag = 1;
    engine.traceFlag = 1;
    run->result = engine.Run(run->text);
    run->code = engine.errorCode;
    // Running a short text afterwards makes the engine let go of the long tree on this thread, so
    // the freeing walk is also measured against the reserved stack.
    engine.Run(L"x = 0;");   // frees the long tree
    return 0;
}

// Runs the text traced and dumped on a thread with the given stack; the run's result and code.
ThreadRun RunTracedOnStack(const wchar_t* text, SIZE_T stack) {
    // A failed CreateThread is reported through EXPECT_NE and leaves run at result -1 and code 0.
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
    // kMaxParseDepth - 20 additions keep the chain just inside the parser's depth bound; f is
    // never defined, so the run ends with XSERR_CANT_FIND_FUNC only after the chain has gone
    // through every stage.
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
    // v is declared by a run of its own before the ten-level call, which stays within the bound
    // and yields 7.
    ASSERT_EQ(Run(L"int v;"), 1);
    std::wstring fewer = L"v = f(f(f(f(f(f(f(f(f(f(7))))))))));";
    EXPECT_EQ(Run(fewer), 1);
    EXPECT_EQ(GlobalInt(L"v"), 7);
}

TEST_F(Limits, LongOperatorChainsTakeTheParserLinearWork) {
    // Each split of a chain once walked the rest of the chain again: 3,900 indexed terms took
    // more token visits than the work budget allows and failed; each operator is now found once.
    std::wstring text = L"int b[2]; b[1] = 2; int x; x = b[1]";
    // 3900 indexed terms, each b[1] being 2, sum to 7800.
    for (int i = 1; i < 3900; ++i) text += L" + b[1]";
    text += L";";
    ASSERT_EQ(Run(text), 1) << std::hex << engine.errorCode;
    EXPECT_EQ(GlobalInt(L"x"), 7800);
    std::wstring products = L"x = b[1]";
    // Read left to right, each ' * b[1] / b[1]' turns 2 into 4 and back into 2, so 29 of them keep
    // 2; the 1899 subtractions of 2 then give 2 - 2 * 1899.
    for (int i = 1; i < 30; ++i) products += L" * b[1] / b[1]";
    for (int i = 1; i < 1900; ++i) products += L" - b[1]";
    products += L";";
    ASSERT_EQ(Run(products), 1) << std::hex << engine.errorCode;
    EXPECT_EQ(GlobalInt(L"x"), 2 - 2 * 1899);
}

TEST_F(Limits, ArraysOfStructsHaveAnInstancePerElement) {
    // r[1] = t, u = r[1] and r[2] = u copy member values; width(r[2]) is 5 - 1 = 4 and r[0] prints
    // its untouched zeros. The later Eval of r[1] still shows t's members in declaration order, so
    // each element holds its own instance.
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
    // Measured after one run of the same call text, so the literals it needs are already pooled;
    // the 1000 runs differ only in the integer argument and add none, and ticks ends as 1 + 2 +
    // ... + 1000 = 500500.
    int32_t kept = engine.literalPool.GetCount();
    for (int i = 1; i <= 1000; ++i) {
        std::wstring text = L"OnTimer(" + std::to_wstring(i) + L"); Say('tick');";
        ASSERT_EQ(Run(text), 1);
    }
    EXPECT_EQ(engine.literalPool.GetCount(), kept);
    EXPECT_EQ(GlobalInt(L"ticks"), 500500);
}

TEST_F(Limits, UnloadClearsALastResultThatReferredIntoTheGlobals) {
    // 'g;' leaves lastResult as a reference to the global g, and Unload must reset it to undefined
    // since it points into the globals being unloaded; a constant string result is cleared the
    // same way.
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
    // With reportOnly set, a failing expression is reported to the host and yields an undefined
    // value instead of stopping the run. Storing that value leaves y at 7 and s at 'v', and y =
    // 'x' leaves y unchanged, so the run still returns 1 with four reports.
    engine.reportOnly = 1;
    ASSERT_EQ(Run(L"int a[2]; int y = 7; y = a[5]; print(y); string s = 'v'; s = s + a[9]; print(s);"
                  L"if (s) print('condition'); y = 'x'; print(y);"),
              1);
    EXPECT_EQ(Prints(), L"7|v|condition|7");
    EXPECT_EQ(host.errors.size(), 4u);
    // An expression statement that is only an out-of-range index or an unknown name yields
    // undefined too, and errorCode stays 0 because report-only mode records nothing.
    EXPECT_EQ(Run(L"a[5];"), 1);
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(Run(L"missing;"), 1);
    EXPECT_EQ(engine.lastResult.tag, XSV_UNDEF);
    EXPECT_EQ(engine.errorCode, 0u);   // nothing is recorded
}

TEST_F(Limits, PrefixIncrementOfATemporaryYieldsItsValue) {
    // ++5 and --f() act on a temporary value, giving 6 and 1 - 1 = 0, rather than being refused as
    // not assignable.
    EXPECT_EQ(Eval(L"int x; x = ++5; x;"), L"6");
    EXPECT_EQ(Eval(L"int f() { return 1; } x = --f(); x;"), L"0");
}

// One declaration may take at most kMaxDeclarationBytes; a larger one (struct instances
// counted, counts written beyond 32 bits included) fails at the declared name before anything
// is allocated, and the engine goes on.
TEST_F(Limits, OversizedDeclarationsAreRefusedAtTheirName) {
    ASSERT_EQ(XScript::kMaxDeclarationBytes, 268435456u);
    // S0 to S21 each hold two of the level below, so their size doubles per level; S5 is declared
    // below the bound and S21 above it.
    ASSERT_EQ(Run(L"struct Q { int a; int b; };"
                  L"struct S0 { int a; int b; }; struct S1 { S0 a; S0 b; }; struct S2 { S1 a; S1 b; };"
                  L"struct S3 { S2 a; S2 b; }; struct S4 { S3 a; S3 b; }; struct S5 { S4 a; S4 b; };"
                  L"struct S6 { S5 a; S5 b; }; struct S7 { S6 a; S6 b; }; struct S8 { S7 a; S7 b; };"
                  L"struct S9 { S8 a; S8 b; }; struct S10 { S9 a; S9 b; }; struct S11 { S10 a; S10 b; };"
                  L"struct S12 { S11 a; S11 b; }; struct S13 { S12 a; S12 b; }; struct S14 { S13 a; S13 b; };"
                  L"struct S15 { S14 a; S14 b; }; struct S16 { S15 a; S15 b; }; struct S17 { S16 a; S16 b; };"
                  L"struct S18 { S17 a; S17 b; }; struct S19 { S18 a; S18 b; }; struct S20 { S19 a; S19 b; };"
                  L"struct S21 { S20 a; S20 b; };"),
              1);
    // A value record is 24 bytes; a two-int struct instance 72 more (its record and members),
    // and each level of S doubles the one below and adds 72: S21 is 72 x (2^22 - 1) bytes.
    struct Case {
        const wchar_t* text;
        int line, column;
        const wchar_t* hint;
    } cases[] = {
        {L"int a[2147483647];", 1, 5, L"Err@Declare:a[2147483647], 51539607528 bytes over the limit of 268435456"},
        {L"string s[1000000000];", 1, 8, L"Err@Declare:s[1000000000], 24000000000 bytes over the limit of 268435456"},
        {L"Q r[500000000];", 1, 3, L"Err@Declare:r[500000000], 48000000000 bytes over the limit of 268435456"},
        {L"int just[11184811];", 1, 5, L"Err@Declare:just[11184811], 268435464 bytes over the limit of 268435456"},
        {L"int f(int a[2147483647]) { return 1; }\nprint(f(1));", 1, 11,
         L"Err@Declare:a[2147483647], 51539607528 bytes over the limit of 268435456"},
        {L"int q[9999999999];", 1, 5, L"Err@Declare:q[], the count passes 32 bits"},
        {L"int one[4294967297];", 1, 5, L"Err@Declare:one[], the count passes 32 bits"},
        {L"void g() {\n  S21 deep;\n}\ng();", 2, 7, L"Err@Declare:deep, 301989840 bytes over the limit of 268435456"},
    };
    // Worked sizes: 2147483647 ints at 24 bytes make 51539607528; a Q element takes 24 + 72 = 96
    // bytes, so 500000000 make 48000000000; 11184811 ints make 268435464, eight over; S21 deep is
    // 72 x 4194303 + 24 = 301989840. A count of 4294967297 would wrap to 1 in 32 bits, so larger
    // counts are refused on their own. Each error points at the declared name, a parameter's too.
    for (const Case& c : cases) {
        host.errors.clear();
        host.prints.clear();
        EXPECT_EQ(Run(c.text), 0) << c.text;
        EXPECT_EQ(engine.errorCode, XSERR_ALLOC_FAILED) << c.text;
        EXPECT_EQ(engine.errorToken.line, c.line) << c.text;
        EXPECT_EQ(engine.errorToken.column, c.column) << c.text;
        EXPECT_EQ(engine.errorHint, c.hint) << c.text;
        ASSERT_EQ(host.errors.size(), 1u) << c.text;
        const std::wstring tail = L" (code:XSERR_ALLOC_FAILED(0xbadd0305), line:" + std::to_wstring(c.line) +
                                  L", col:" + std::to_wstring(c.column) + L", hint:'" + c.hint + L"')";
        // Only the end of the report is compared, against a tail built from the case; std::min
        // keeps substr in range if the report is shorter than the tail.
        EXPECT_EQ(host.errors[0].substr(host.errors[0].size() - std::min(tail.size(), host.errors[0].size())),
                  tail);
        // No print ran, not even in the function case, which fails at its parameter before
        // print(f(1)) is reached.
        EXPECT_EQ(Prints(), L"") << c.text;
        EXPECT_EQ(Eval(L"1 + 1;"), L"2") << c.text;
    }
    // Below the bound the declarations are made.
    EXPECT_EQ(Eval(L"int many[100000]; many[99999] = 5; many[99999];"), L"5");
    EXPECT_EQ(Eval(L"S5 fine; fine.b.b.b.b.b.b = 3; fine.b.b.b.b.b.b;"), L"3");
    // The count may be an expression: 0x7fffffff - 2147483646 is 1.
    EXPECT_EQ(Eval(L"int q2[0x7fffffff - 2147483646]; q2;"), L"array - size=1");
}

// A memory failure anywhere in a run (here a host function's) is script error
// XSERR_ALLOC_FAILED at the innermost statement, reported and recorded like any other; the
// run's variables stay and the engine runs the next text. Other exceptions are not swallowed.
TEST_F(Limits, RunningOutOfMemoryIsAScriptErrorAndTheEngineGoesOn) {
    int thrown = 0;
    // Grab rotates through std::bad_alloc, XThrow(E_OUTOFMEMORY) and std::length_error, and the
    // loop below expects each to become the same XSERR_ALLOC_FAILED report; Bad throws
    // E_INVALIDARG instead. Names arrive mangled with their parameter types.
    host.onCall = [&](const wchar_t* name, XScriptValue* const*, int, XScriptValue*) -> int {
        const std::wstring n = name;
        if (n == L"Grab@i") {
            switch (thrown++ % 3) {
            case 0: throw std::bad_alloc();
            case 1: XThrow(E_OUTOFMEMORY);
            default: throw std::length_error("too long");
            }
        }
        if (n == L"Bad@v") XThrow(E_INVALIDARG);
        return 0;
    };
    // kept is set to n just before Grab runs, so a kept of 7 after the failure shows the run's
    // assignments stay.
    ASSERT_EQ(Run(L"int kept = 1; void deeper(int n) {\n  if (n > 0) {\n    kept = n;\n    Grab(n);\n  }\n}"), 1);
    for (int i = 0; i < 3; ++i) {
        host.errors.clear();
        EXPECT_EQ(Run(L"print('before');\ndeeper(7);\nprint('after');"), 0);
        EXPECT_EQ(engine.errorCode, XSERR_ALLOC_FAILED);
        EXPECT_EQ(engine.errorHint, L"Err@Alloc:out of memory");
        EXPECT_EQ(engine.errorToken.line, 4);
        EXPECT_EQ(engine.errorToken.column, 5);
        ASSERT_EQ(host.errors.size(), 1u);
        EXPECT_EQ(host.errors[0],
                  L"Script Error: Grab (code:XSERR_ALLOC_FAILED(0xbadd0305), line:4, col:5, "
                  L"hint:'Err@Alloc:out of memory')");
        EXPECT_EQ(GlobalInt(L"kept"), 7);
        EXPECT_EQ(Eval(L"kept = kept + 1; kept;"), L"8");
        // Resetting kept on each pass lets the 7 and 8 checks hold for every failure kind.
        EXPECT_EQ(Run(L"kept = 1;"), 1);
    }
    EXPECT_EQ(thrown, 3);
    EXPECT_EQ(Prints(), L"before|before|before");
    // E_INVALIDARG escapes Run as an XException, yet running is back to 0 and the globals remain.
    EXPECT_THROW(Run(L"Bad();"), XException);
    EXPECT_EQ(engine.running, 0);
    EXPECT_EQ(Eval(L"kept;"), L"1");
}

}  // namespace
