/*
 * Tests the script engine's debug dump of the syntax tree and the text forms of expressions and
 * names. The fixture turns dumping on, so Run sends the dump to the host's debug lines, and each
 * test compares those lines whole, frame lines included. ExpressionTexts skips the engine: it runs
 * the tokenizer and parser by hand and prints the first parsed statement.
 */
#include "script_test_host.h"

namespace {

class Printer : public ScriptTest {
protected:
    // With dumpFlag set, each Run writes the tree to host.debug, framed by a start line, the FUNC
    // DEF and CODE DEF headings and an end line.
    Printer() { engine.dumpFlag = 1; }
};

TEST_F(Printer, DumpsDefinitionsAndCode) {
    Run(L"struct R { int a; }; int f(int a) { return a + 1; } x = f(2);");
    // A function definition shows a signature after '@', one letter per parameter type, here i for
    // the single int.
    const std::vector<std::wstring> expected = {
        L"@@rDebug AST Tree - 시작=============",
        L"@@rFUNC DEF",
        L".... struct R {... };",
        L".... int f@i(int a)",
        L"........ {",
        L"............ return (a + 1);",
        L"........ }",
        L"@@rCODE DEF",
        L";",
        L".... (x = f(2))",
        L"@@rDebug AST Tree - 끝===============",
    };
    EXPECT_EQ(host.debug, expected);
}

TEST_F(Printer, DumpsStatementsOfEveryKind) {
    Run(L"int a; double d[2]; string s;\n"
        L"if (a) { return; } else break;\n"
        L"for (a = 0; a < 2; a++) ;\n"
        L"for (;;) { break; }\n"
        L"void g(void) { }\n"
        L"string h(int i, string t, double e) { }\n");
    // Function definitions are listed under FUNC DEF wherever they stand in the source, and each
    // nesting level adds four dots. The array declaration d[2] prints without its size.
    const std::vector<std::wstring> expected = {
        L"@@rDebug AST Tree - 시작=============",
        L"@@rFUNC DEF",
        L".... void g@v(Undef )",
        L"........ {",
        L"........ }",
        L".... string h@isd(int i,string t,double e)",
        L"........ {",
        L"........ }",
        L"@@rCODE DEF",
        L".... int a;",
        L".... double d;",
        L".... string s;",
        L".... if (a)  ",   // the line format adds a blank after the text's own
        L"........ {",
        L"............ return ;",
        L"........ }",
        L".... else ",
        L"........ break;",
        L".... for ( (a = 0) ; (a < 2) ; (a ++ ) )  ",
        L";",
        L".... for (  ;  ;  )  ",
        L"........ {",
        L"............ break;",
        L"........ }",
        L"@@rDebug AST Tree - 끝===============",
    };
    EXPECT_EQ(host.debug, expected);
}

TEST_F(Printer, EmptyProgramPrintsOnlyTheFrame) {
    Run(L"");
    // With no input, only the four frame lines appear.
    const std::vector<std::wstring> expected = {
        L"@@rDebug AST Tree - 시작=============", L"@@rFUNC DEF", L"@@rCODE DEF",
        L"@@rDebug AST Tree - 끝==============="};
    EXPECT_EQ(host.debug, expected);
}

TEST_F(Printer, ExpressionTexts) {
    engine.dumpFlag = 0;
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"a + b * c;", L"(a + (b * c))"},
        {L"x = 1;", L"(x = 1)"},
        {L"-x;", L"(x - )"},
        {L"i++;", L"(i ++ )"},
        {L"++i;", L"++ i"},
        {L"f(a, b);", L"f(a)"},
        {L"f();", L"f(void)"},
        {L"p.q.r;", L"p.q"},
        {L"a[i + 1];", L"a[(i + 1)]"},
        {L"'s' + 2.5;", L"(\"s\" + 2.500000)"},
        {L"a || b | c;", L"(a || (b | c))"},
    };
    for (const Case& c : cases) {
        // Each case gets its own pool and tokenizer, so no literal or token carries over from one
        // case to the next.
        XScriptLiteralPool pool;
        int32_t escapes = 0;
        XScriptTokenizer t(pool, escapes, 0, nullptr);
        ASSERT_EQ(t.Tokenize(c.text), 1);
        XScriptParser parser(nullptr);
        ASSERT_EQ(parser.Parse(&t.tokens), 1) << ::testing::PrintToString(std::wstring(c.text));
        // code->next is the first parsed statement. Each case text is one expression statement, so
        // its kind must be XCODE_EXP before the cast below.
        ASSERT_EQ(parser.code->next->kind, XCODE_EXP);
        EXPECT_EQ(static_cast<XCodeExp*>(parser.code->next)->ToText(), c.expected);
    }
}

TEST(PrinterNames, OperatorAndTypeNames) {
    // Only operator kinds have names; EXP_VAR, EXP_CALL and the values 34 and -1 all give "unknown
    // exp".
    EXPECT_STREQ(XScriptOpName(EXP_OROR), L"||");
    EXPECT_STREQ(XScriptOpName(EXP_BITOR), L"|");
    EXPECT_STREQ(XScriptOpName(EXP_ADDR), L"&");
    EXPECT_STREQ(XScriptOpName(EXP_VAR), L"unknown exp");
    EXPECT_STREQ(XScriptOpName(EXP_CALL), L"unknown exp");
    EXPECT_STREQ(XScriptOpName(34), L"unknown exp");
    EXPECT_STREQ(XScriptOpName(-1), L"unknown exp");
    // 6 already falls back to "err".
    EXPECT_STREQ(XScriptTypeName(0), L"Undef");
    EXPECT_STREQ(XScriptTypeName(5), L"struct");
    EXPECT_STREQ(XScriptTypeName(6), L"err");
}

}  // namespace
