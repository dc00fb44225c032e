// Calls of script functions, built-ins and host functions; script error messages.
#include "script_test_host.h"

#include <climits>

namespace {

class Calls : public ScriptTest {};

TEST_F(Calls, MangledNamesOfDefinitionsAndCalls) {
    // With ignoreUnknownFuncs set, calls to undefined names still reach the host, and the run
    // succeeds even though the host answers none of them.
    engine.ignoreUnknownFuncs = 1;
    ASSERT_EQ(Run(L"struct RECT { int l; int t; int r; int b; }; RECT rc; int arr[2]; double dv = 1.0;"
                  L"f(); f(1, 'x', \"y\", dv, rc, arr); g(unset());"),
              1) << std::hex << engine.errorCode;
    // Each name is the function name, '@', then one code per argument: v for none, i for an int, s
    // for a string or quoted char, d for a double, the struct name in parentheses, and E for the
    // array. The inner unset() is requested before g, and g, whose argument has no value, mangles
    // as if it had none.
    const std::vector<std::wstring> expected = {L"f@v", L"f@issd(RECT)E", L"unset@v", L"g@v"};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(Calls, ScriptFunctionsComeFirstThenBuiltinsThenTheHost) {
    // The handler would claim any call, so an empty calls list proves lookup never reached the
    // host.
    host.onCall = [](const wchar_t*, XScriptValue* const*, int, XScriptValue* r) {
        r->SetInt(1);
        return 1;
    };
    ASSERT_EQ(Run(L"print('builtin');"), 1);
    // The script's print matches only a string argument. print(5) finds no script match and falls
    // back to the built-in, which puts "5" in prints, while the string call puts "mine x" in
    // debug.
    ASSERT_EQ(Run(L"void print(string s) { Debug('mine ' + s); } print('x'); print(5);"), 1);
    EXPECT_EQ(Prints(), L"builtin|5");
    EXPECT_EQ(host.debug.back(), L"mine x");
    EXPECT_TRUE(host.calls.empty());   // the host is never asked for a built-in
}

TEST_F(Calls, ArgumentKindsSelectTheFunction) {
    ASSERT_EQ(Run(L"int f(int a, string s) { return a + 1; } int k = 4;"), 1);
    // k is an int, matching the int parameter, so the result is 4 + 1 = 5.
    EXPECT_EQ(Eval(L"f(k, 'text');"), L"5");
    // Lookup goes by argument kinds and count, so a double, one argument too few or one too many
    // all fail to find f.
    EXPECT_EQ(Run(L"f(1.5, 'text');"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANT_FIND_FUNC);
    EXPECT_EQ(Run(L"f(1);"), 0);
    EXPECT_EQ(Run(L"f(1, 's', 2);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANT_FIND_FUNC);
}

TEST_F(Calls, CalleesSeeTheCallersVariables) {
    // bump declares no counter, so the lookup reaches the caller's frame and raises outer's local
    // from 10 to 11. Called at top level, bump fails because no counter exists there.
    ASSERT_EQ(Run(L"void bump() { counter = counter + 1; }"
                  L"void outer() { int counter = 10; bump(); print(counter); } outer();"),
              1);
    EXPECT_EQ(Prints(), L"11");
    EXPECT_EQ(Run(L"bump();"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_UNDECLARED_ID);
    // The parameter v hides the global v inside show, so show(7) gives 7.
    ASSERT_EQ(Run(L"int v = 1; int show(int v) { return v; } print(show(7));"), 1);
    EXPECT_EQ(Prints(), L"11|7");
}

TEST_F(Calls, ParametersAreCopiesHostArgumentsAreTheVariables) {
    // The handler writes straight into the argument value, and a script variable passed as an
    // argument sees the change.
    host.onCall = [](const wchar_t* name, XScriptValue* const* args, int count, XScriptValue*) {
        if (wcscmp(name, L"setto9@i") != 0 || count != 1 || args[0]->tag != XSV_INT) return 0;
        args[0]->payload.intValue = 9;
        return 1;
    };
    // change(x) alters only its copy, so 1 is printed. setto9 writes into x and into a[1]
    // themselves, printing 9 twice. x + 0 is a temporary, so x stays 9.
    ASSERT_EQ(Run(L"int x = 1; void change(int p) { p = 5; } change(x); print(x); setto9(x); print(x);"
                  L"int a[2]; setto9(a[1]); print(a[1]); setto9(x + 0); print(x);"),
              1);
    EXPECT_EQ(Prints(), L"1|9|9|9");
}

TEST_F(Calls, HostResultsAndStructs) {
    ASSERT_EQ(Run(L"struct RECT { int left; int top; int right; int bottom; };"), 1);
    // Each answer builds its result in r: a struct through NewStruct and then SetStructInts with a
    // count and values, a string, or an int computed from struct members.
    host.onCall = [this](const wchar_t* name, XScriptValue* const* args, int, XScriptValue* r) {
        if (wcscmp(name, L"GetRect@i") == 0) {
            engine.NewStruct(r, L"RECT");
            r->SetStructInts(4, args[0]->payload.intValue, 2, 3, 4);
            return 1;
        }
        if (wcscmp(name, L"GetName@v") == 0) {
            r->SetString(L"host text");
            return 1;
        }
        if (wcscmp(name, L"Width@(RECT)") == 0) {
            XScriptStruct* s = args[0]->payload.structValue;
            // Members 2 and 0 are right and left. With rc from GetRect(1), that is 3 - 1, so w =
            // 2.
            r->SetInt(s->memberValues[2].payload.intValue - s->memberValues[0].payload.intValue);
            return 1;
        }
        // Returning 1 without touching r answers with an Undef result. That is accepted as a
        // statement, but assigning it to an int fails with XSERR_CANNOT_ASSIGN.
        return wcscmp(name, L"Nothing@v") == 0 ? 1 : 0;   // answered, result left empty
    };
    ASSERT_EQ(Run(L"RECT rc; rc = GetRect(1); string n; n = GetName(); int w; w = Width(rc);"), 1)
        << std::hex << engine.errorCode;
    EXPECT_EQ(GlobalDump(L"rc"), L"struct{1,2,3,4}");
    EXPECT_EQ(GlobalDump(L"n"), L"\"host text\"");
    EXPECT_EQ(GlobalInt(L"w"), 2);
    EXPECT_EQ(Eval(L"Nothing();"), L"Undef");
    EXPECT_EQ(Run(L"w = Nothing();"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANNOT_ASSIGN);
}

TEST_F(Calls, ScriptStructParametersAndResults) {
    // make yields v as its body's last statement value, with no return. sum(make(5, 6)) takes a
    // temporary struct, giving 5 + 6 = 11.
    ASSERT_EQ(Run(L"struct V { int x; int y; };"
                  L"V make(int a, int b) { V v; v.x = a; v.y = b; v; }"
                  L"int sum(V v) { return v.x + v.y; }"
                  L"V p; p = make(3, 4); print(sum(p)); print(sum(make(5, 6)));"),
              1) << std::hex << engine.errorCode;
    EXPECT_EQ(Prints(), L"7|11");
}

TEST_F(Calls, Builtins) {
    // Ints dump plainly, strings in quotes and doubles with six decimals. str2int skips leading
    // whitespace, takes one sign, stops at the first non-digit, gives 0 when there are no digits
    // and clamps overflow, so '99999999999' gives 2147483647. abs leaves the most negative int
    // unchanged.
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"abs(-5);", L"5"},
        {L"abs(7);", L"7"},
        {L"abs(-2147483648);", L"-2147483648"},
        {L"str2int(' 42abc');", L"42"},
        {L"str2int('\t-17');", L"-17"},
        {L"str2int('+8');", L"8"},
        {L"str2int('abc');", L"0"},
        {L"str2int('99999999999');", L"2147483647"},
        {L"str2int('-99999999999');", L"-2147483648"},
        {L"strlwr('ABC def');", L"\"abc def\""},
        {L"strlwr('\u00c9T\u00c9');", L"\"\u00e9t\u00e9\""},
        {L"cos(0);", L"1.000000"},
        {L"sin(0.0);", L"0.000000"},
        {L"cos(M_PI);", L"-1.000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << ::testing::PrintToString(std::wstring(c.text));
    ASSERT_EQ(Run(L"print('s'); print(3); print(1.5); Debug('d'); Debug(4); Debug(0.25);"), 1);
    EXPECT_EQ(Prints(), L"s|3|1.500000");
    // The last three debug entries are the ones from this run's three Debug calls.
    const std::vector<std::wstring> debug(host.debug.end() - 3, host.debug.end());
    const std::vector<std::wstring> expected = {L"d", L"4", L"0.250000"};
    EXPECT_EQ(debug, expected);
}

TEST_F(Calls, WithoutAHostPrintIsSilentAndUnknownCallsFail) {
    // With no host, print and Debug still succeed and their text is dropped. An unknown function
    // fails unless ignoreUnknownFuncs is set, and then the call yields Undef.
    engine.host = nullptr;
    EXPECT_EQ(Run(L"print('nobody listens'); Debug(1);"), 1);
    EXPECT_EQ(Run(L"undefined();"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANT_FIND_FUNC);
    engine.ignoreUnknownFuncs = 1;
    EXPECT_EQ(Eval(L"undefined(1, 2);"), L"Undef");
}

TEST_F(Calls, UnknownFunctionErrorPointsAtTheFirstArgument) {
    EXPECT_EQ(Run(L"int v;\n  nothere( v, 2);"), 0);
    EXPECT_EQ(engine.errorCode, XSERR_CANT_FIND_FUNC);
    EXPECT_EQ(engine.errorToken.line, 2);
    EXPECT_EQ(engine.errorToken.column, 12);
    EXPECT_EQ(Errors(), L"Script Error: v (code:XSERR_CANT_FIND_FUNC(0xbadd0400), line:2, col:12, hint:'')");
    host.errors.clear();
    EXPECT_EQ(Run(L"\n\n   nothere();"), 0);
    EXPECT_EQ(Errors(), L"Script Error: nothere (code:XSERR_CANT_FIND_FUNC(0xbadd0400), line:3, col:4, hint:'')");
}

TEST_F(Calls, ErrorMessageFormat) {
    // A code with no known name is shown as "unknown err" followed by its hex value.
    EXPECT_EQ(XScriptFormatError(L"tok", 0x12345678, 4, 5, L"h"),
              L"Script Error: tok (code:unknown err(0x12345678), line:4, col:5, hint:'h')");
    EXPECT_STREQ(XScriptErrorName(XSERR_OK), L"XSERR_OK");
    EXPECT_STREQ(XScriptErrorName(XSERR_INVALID_CONDITION_TYPE), L"XSERR_INVALID_CONDITION_TYPE");
    EXPECT_EQ(Run(L"string s = 'a';\ns = s - 1;"), 0);
    EXPECT_EQ(Errors(), L"Script Error: - (code:XSERR_NOT_IMPLEMNTED(0xbadd0200), line:2, col:7, hint:'')");
    EXPECT_EQ(engine.FormatLastError(), host.errors.back());
}

TEST_F(Calls, ArgumentThatFailsInReportOnlyModeIsAnInternalError) {
    // In reportOnly mode each failure is reported and the run continues. The undeclared argument
    // gives the first message, the call then fails with XSERR_INTERNAL on the same token and
    // prints nothing, and the next statement still runs, so Run returns 1.
    engine.reportOnly = 1;
    EXPECT_EQ(Run(L"print(missing); print('next');"), 1);
    ASSERT_EQ(host.errors.size(), 2u);   // the call ends at its failed argument
    EXPECT_NE(host.errors[0].find(L"XSERR_UNDECLARED_ID"), std::wstring::npos);
    EXPECT_EQ(host.errors[1], L"Script Error: missing (code:XSERR_INTERNAL(0xbadd0001), line:1, col:7, hint:'')");
    EXPECT_EQ(Prints(), L"next");
}

TEST_F(Calls, TraceOfCallsAndParameters) {
    // traceFlag sends trace lines to the debug channel. The filter keeps only lines with the call
    // prefix or the parameter-binding prefix: the call comes first, then each parameter bound at
    // level 1.
    engine.traceFlag = 1;
    ASSERT_EQ(Run(L"int f(int a, string b) { return a; } f(2, 'x');"), 1);
    std::vector<std::wstring> lines;
    for (const std::wstring& l : host.debug)
        if (l.find(L"함수호출") == 0 || l.find(L"변수 선언+대입") == 0) lines.push_back(l);
    const std::vector<std::wstring> expected = {L"함수호출: f(2); ", L"변수 선언+대입(level:1) : int a = 2 ;",
                                                L"변수 선언+대입(level:1) : string b = \"x\" ;"};
    EXPECT_EQ(lines, expected);
}

}  // namespace
