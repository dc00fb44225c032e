// Expression evaluation: operand kinds, results and errors.
#include "script_test_host.h"

namespace {

// One table row: a script text and the exact string Eval must return for it, either the dump of
// the last value or an error code with its line and column.
struct EvalCase {
    const wchar_t* text;
    const wchar_t* expected;   // dump of the last value, or ERR:<code>@line:column
};
// Lets gtest show a failing case by its script text alone, converted to a wide string.
void PrintTo(const EvalCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.text)); }

class Evaluation : public ScriptTest, public ::testing::WithParamInterface<EvalCase> {};

TEST_P(Evaluation, GivesTheListedValueOrError) {
    // Every case starts from the same globals: i is 2, n is -5, d is 2.5, s is 'ab', arr has three
    // ints, p and q share struct P, and w has a different struct W. gtest builds a new fixture for
    // each parameter, so one case's assignments do not reach the next.
    ASSERT_EQ(Run(L"int i = 2; int n = -5; double d = 2.5; string s = 'ab'; int arr[3];"
                  L"struct P { int x; double y; string z; }; P p; P q; struct W { int a; }; W w;"),
              1);
    EXPECT_EQ(Eval(GetParam().text), GetParam().expected);
}

// Int arithmetic wraps at 32 bits, e.g. 65536 * 65536 is 2^32, which wraps to 0, so adding 3 gives
// 3. Division truncates toward zero, so -7 / 2 gives -3. An error's column is that of the
// operator, e.g. 3 in "1 + 1.5".
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Evaluation,
    ::testing::Values(
        EvalCase{L"7 / 2;", L"3"},
        EvalCase{L"-7 / 2;", L"-3"},
        EvalCase{L"2147483647 + 1;", L"-2147483648"},
        EvalCase{L"-2147483647 - 2;", L"2147483647"},
        EvalCase{L"65536 * 65536 + 3;", L"3"},
        EvalCase{L"0 - 2147483648;", L"-2147483648"},
        EvalCase{L"-2147483648;", L"-2147483648"},
        EvalCase{L"1.5 + 1;", L"2.500000"},
        EvalCase{L"1 + 1.5;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"2 * 1.5;", L"3.000000"},
        EvalCase{L"1.5 * 2;", L"3.000000"},
        EvalCase{L"3 / 2.0;", L"1.500000"},
        EvalCase{L"1.5 - 1.0;", L"ERR:XSERR_NOT_IMPLEMNTED@1:5"},
        EvalCase{L"-1.5;", L"ERR:XSERR_INTERNAL@1:1"},
        EvalCase{L"-1 * 1.5;", L"-1.500000"},
        EvalCase{L"7 % 2;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"1 << 2;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"8 >> 1;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"i & 1;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"1 ^ 2;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"6 | 3;", L"7"},
        EvalCase{L"+i;", L"2"},
        EvalCase{L"!0; !5;", L"0"},
        EvalCase{L"~0;", L"-1"},
        EvalCase{L"-n;", L"5"},
        EvalCase{L"&i;", L"ERR:XSERR_NOT_IMPLEMNTED@1:1"},
        EvalCase{L"*i;", L"ERR:XSERR_NOT_IMPLEMNTED@1:1"},
        EvalCase{L"i = -d;", L"ERR:XSERR_INTERNAL@1:5"}));

// Comparisons give the int 1 or 0. Doubles are not compared, and strings accept only == and !=,
// with the string on either side.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, Evaluation,
    ::testing::Values(
        EvalCase{L"3 < 5;", L"1"},
        EvalCase{L"n > i;", L"0"},
        EvalCase{L"2 <= 2;", L"1"},
        EvalCase{L"1 >= 2;", L"0"},
        EvalCase{L"i == 2;", L"1"},
        EvalCase{L"i != 2;", L"0"},
        EvalCase{L"1.0 < 2.0;", L"ERR:XSERR_NOT_IMPLEMNTED@1:5"},
        EvalCase{L"d == 2.5;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"5 && 0;", L"0"},
        EvalCase{L"0 || 3;", L"1"},
        EvalCase{L"s == 'ab';", L"1"},
        EvalCase{L"'ab' == s;", L"1"},
        EvalCase{L"s == 'AB';", L"0"},
        EvalCase{L"s != 'x';", L"1"},
        EvalCase{L"1 == s;", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"s < 'b';", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"}));

// A string on the left of + appends the dump of any right operand, for example
// struct{0,0.000000,""} for p or "array - size=3" for arr. Errors appear only when the left
// operand is not a string or the operator is not +.
INSTANTIATE_TEST_SUITE_P(
    Strings, Evaluation,
    ::testing::Values(
        EvalCase{L"s + 'cd';", L"\"abcd\""},
        EvalCase{L"'x' + 1;", L"\"x1\""},
        EvalCase{L"'x' + 2.5;", L"\"x2.500000\""},
        EvalCase{L"'x' + p;", L"\"xstruct{0,0.000000,\"\"}\""},
        EvalCase{L"'x' + arr;", L"\"xarray - size=3\""},
        EvalCase{L"1 + 'x';", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"},
        EvalCase{L"s - 'a';", L"ERR:XSERR_NOT_IMPLEMNTED@1:3"}));

// Assigning a double to an int truncates toward zero: 3.9 gives 3 and -3.9 gives -3. A string
// takes an int's text, and struct assignment requires the same struct type. In the last case i
// goes 2, 7, 6, 18 and ends at 9.
INSTANTIATE_TEST_SUITE_P(
    Assignments, Evaluation,
    ::testing::Values(
        EvalCase{L"i = 3.9; i;", L"3"},
        EvalCase{L"i = -1 * 3.9; i;", L"-3"},
        EvalCase{L"d = 3;", L"ERR:XSERR_CANNOT_ASSIGN@1:1"},
        EvalCase{L"s = 5; s;", L"\"5\""},
        EvalCase{L"s = 'lit'; s;", L"\"lit\""},
        EvalCase{L"i = s;", L"ERR:XSERR_CANNOT_ASSIGN@1:1"},
        EvalCase{L"i = 7;", L"7"},
        EvalCase{L"int j; j = i;", L"2"},
        EvalCase{L"int a; int b; a = b = 4; a + b;", L"8"},
        EvalCase{L"p.x = 5; p.z = 'zz'; q = p; q;", L"struct{5,0.000000,\"zz\"}"},
        EvalCase{L"p = w;", L"ERR:XSERR_CANNOT_ASSIGN@1:1"},
        EvalCase{L"p.x = 2.5; p.x;", L"2"},
        EvalCase{L"int b2[3]; arr[1] = 5; b2 = arr; b2[1];", L"0"},
        EvalCase{L"f() = 1;", L"ERR:XSERR_CANT_FIND_FUNC@1:1"},
        EvalCase{L"i += 5; i -= 1; i *= 3; i /= 2; i;", L"9"}));

// Postfix ++ yields the old value, 2, and the variable then reads 3. Incrementing the largest int
// wraps. An index must be an int within 0..2, and index errors point at column 1.
INSTANTIATE_TEST_SUITE_P(
    IncrementsAndIndexes, Evaluation,
    ::testing::Values(
        EvalCase{L"i++;", L"2"},
        EvalCase{L"i++; i;", L"3"},
        EvalCase{L"i--; i;", L"1"},
        EvalCase{L"int y; y = ++i; y == i && i == 3;", L"1"},
        EvalCase{L"--i;", L"1"},
        EvalCase{L"int m = 2147483647; m++; m;", L"-2147483648"},
        EvalCase{L"d++;", L"ERR:XSERR_INTERNAL@1:2"},
        EvalCase{L"s++;", L"ERR:XSERR_INTERNAL@1:2"},
        EvalCase{L"arr[i] = 9; arr[2];", L"9"},
        EvalCase{L"arr[3];", L"ERR:XSERR_ARRAY_INDEX_OUT_OF_RANGE@1:1"},
        EvalCase{L"arr[n];", L"ERR:XSERR_ARRAY_INDEX_OUT_OF_RANGE@1:1"},
        EvalCase{L"arr[1.0];", L"ERR:XSERR_EXPECTED_INT_EXPRESSION@1:1"},
        EvalCase{L"i[0];", L"ERR:XSERR_ARRAY_TYPE_REQUIRED@1:1"},
        EvalCase{L"zz[0];", L"ERR:XSERR_UNDECLARED_ID@1:1"},
        EvalCase{L"arr[0]++; arr[0]++; arr[0];", L"2"},
        EvalCase{L"p.w;", L"ERR:XSERR_INTERNAL@1:3"},
        EvalCase{L"i.x;", L"ERR:XSERR_INTERNAL@1:3"},
        EvalCase{L"p.y = 1.25; p.y;", L"1.250000"},
        EvalCase{L"unknown;", L"ERR:XSERR_UNDECLARED_ID@1:1"}));

class EvaluationDetails : public ScriptTest {};

TEST_F(EvaluationDetails, BothOperandsOfLogicalOperatorsAreEvaluated) {
    // Neither || nor && short-circuits here: mark runs for both lines, so called ends at 2. r
    // keeps the last result, 0 && 1, which is 0.
    ASSERT_EQ(Run(L"int called = 0; int mark() { called++; return 1; } int r; r = 1 || mark(); r = 0 && mark();"), 1);
    EXPECT_EQ(GlobalInt(L"called"), 2);
    EXPECT_EQ(GlobalInt(L"r"), 0);
}

TEST_F(EvaluationDetails, AppendingToAStringVariableKeepsCopiesApart) {
    // copy is assigned from s before s grows, and the check below shows it keeps 'a'.
    ASSERT_EQ(Run(L"string s = 'a'; string copy; copy = s; int n = 1; struct P { int x; }; P p;"), 1);
    EXPECT_EQ(Eval(L"s = s + 'b';"), L"\"ab\"");
    EXPECT_EQ(Eval(L"s = s + s;"), L"\"abab\"");
    EXPECT_EQ(Eval(L"s = s + n; s = s + 2.5; s = s + p; s;"), L"\"abab12.500000struct{0}\"");
    EXPECT_EQ(Eval(L"copy;"), L"\"a\"");
    EXPECT_EQ(Eval(L"n = n + 1; n;"), L"2");
    // Failed evaluations leave s as it was, which the loop below relies on.
    EXPECT_EQ(Eval(L"n = n + 's';"), L"ERR:XSERR_NOT_IMPLEMNTED@1:7");
    EXPECT_EQ(Eval(L"s = s + missing;"), L"ERR:XSERR_UNDECLARED_ID@1:9");
    EXPECT_EQ(Eval(L"undeclared = undeclared + 's';"), L"ERR:XSERR_UNDECLARED_ID@1:1");
    ASSERT_EQ(Run(L"int i; for (i = 0; i < 1000; i++) { s = s + 'x'; } string t = s;"), 1);
    // Before the loop s is "abab", "1", "2.500000" and "struct{0}", which is 4 + 1 + 8 + 9 = 22
    // characters; the loop then appends 1000 more.
    EXPECT_EQ(Global(L"t")->payload.string.GetLength(), 1000 + 22);
}

TEST_F(EvaluationDetails, UndeclaredNameReportsTheLookupHint) {
    // d sits at column 22, right after "int a; int b; int c; ". The hint reports the name and the
    // three variables that were declared.
    EXPECT_EQ(Run(L"int a; int b; int c; d = 1;"), 0);
    EXPECT_EQ(engine.errorHint, L"Err@FindVar:d, varsMapCnt:3");
    EXPECT_EQ(Errors(), L"Script Error: d (code:XSERR_UNDECLARED_ID(0xbadd0302), line:1, col:22, "
                        L"hint:'Err@FindVar:d, varsMapCnt:3')");
}

TEST_F(EvaluationDetails, TraceLines) {
    // With tracing on, the engine reports each assignment, binary operation and unary step through
    // the host's debug lines. The filter keeps only the lines that start with one of those three
    // prefixes.
    engine.traceFlag = 1;
    ASSERT_EQ(Run(L"int a[2]; int x = 3; a[1] = x; x = a[1] + 2; x++; x = -x;"), 1);
    std::vector<std::wstring> lines;
    for (const std::wstring& l : host.debug)
        if (l.find(L"대입") == 0 || l.find(L"연산") == 0 || l.find(L"단항") == 0) lines.push_back(l);
    const std::vector<std::wstring> expected = {
        L"대입: x = 3  ; ",
        L"대입: a[1] = 3 (<-x) ; ",
        L"연산: 5 = 3(<--a) + 2  ",
        L"대입: x = 5  ; ",
        L"단항 증감 연산(++) : x = 6 ",
        L"단항연산 : -6 <= - x (6) ",
        L"대입: x = -6  ; ",
    };
    // The order matters: each line appears in the order the statements ran.
    EXPECT_EQ(lines, expected);
}

}  // namespace
