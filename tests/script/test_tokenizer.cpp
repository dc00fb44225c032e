/*
 * Tests the script tokenizer, its token list and the literal pool that stores its texts. The
 * Tokenize helper runs a fresh tokenizer over one text and flattens the result into "kind:text"
 * pairs, plus the error code and the line and column where reading stopped. Parameterised suites
 * compare these against tables of good and bad inputs. Further tests check token positions, growth
 * of the token list, escape handling, trace output, ToString forms and the pool's sharing of equal
 * texts.
 */
#include "script/xscript_token.h"
#include "script_test_host.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Tokenized {
    int ok;
    uint32_t code;
    int line, column;
    std::wstring text;   // tokens as kind:written-form joined by " ", without the end token
    XScriptToken eof;    // the last token
};

Tokenized Tokenize(const wchar_t* source, int32_t escapes = 0) {
    XScriptLiteralPool pool;
    XScriptTokenizer t(pool, escapes, 0, nullptr);
    // r starts zeroed, so a text without an end token leaves eof at its default.
    Tokenized r{};
    r.ok = t.Tokenize(source);
    r.code = t.errorCode;
    r.line = t.line;
    r.column = t.column;
    for (int i = 0; i < t.tokens.GetCount(); ++i) {
        XScriptToken* tok = t.tokens.GetAt(i);
        if (tok->kind == XSTOK_EOF) {
            r.eof = *tok;
            // The pool and tokenizer are destroyed when this function returns, so the copy drops
            // its text pointer rather than keep one into storage that is gone.
            r.eof.text = nullptr;
            continue;
        }
        if (!r.text.empty()) r.text += L" ";
        r.text += std::to_wstring(tok->kind) + L":" + tok->ToString().GetString();
    }
    return r;
}

struct TokenCase {
    const wchar_t* source;
    const wchar_t* tokens;
};

// Gives gtest a readable name for each case: the source text, quoted.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.source)); }

class TokenizerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerTokens, ProduceTheListedTokens) {
    Tokenized r = Tokenize(GetParam().source);
    ASSERT_EQ(r.ok, 1) << std::hex << r.code;
    EXPECT_EQ(r.text, GetParam().tokens);
}

// Operators are matched longest first but never across blanks, so "a< =b" stays two tokens and
// "+++" reads as "++" then "+". 4294967297 comes out as 1: it is 2^32 + 1, taken modulo 2^32.
// 0x1.8 reads as 1.5, because the hex digit 8 after the point counts 8/16.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerTokens,
    ::testing::Values(
        TokenCase{L"a<=b", L"16:a 22:<= 16:b"},
        TokenCase{L"a< =b", L"16:a 30:< 42:= 16:b"},
        TokenCase{L"a<<=b", L"16:a 26:<< 42:= 16:b"},
        TokenCase{L"+++ =-", L"28:++ 43:+ 42:= 44:-"},
        TokenCase{L"intx int_1 int(", L"16:intx 16:int_1 5:int 32:("},
        TokenCase{L"string int double void if else while return break for struct",
                  L"4:string 5:int 6:double 7:void 8:if 9:else 10:while 11:return 12:break 13:for 14:struct"},
        TokenCase{L"== != >= && || >> -- *= /= += -= > { } [ ] * / % , ; ! & | ^ ~",
                  L"20:== 21:!= 23:>= 24:&& 25:|| 27:>> 29:-- 38:*= 39:/= 40:+= 41:-= 31:> 34:{ 35:} 36:[ "
                  L"37:] 45:* 46:/ 47:% 48:, 49:; 50:! 51:& 52:| 53:^ 54:~"},
        TokenCase{L"a.b .5 5. 0x1.8 0b101 0Xff 4294967297 12",
                  L"16:a 55:. 16:b 19:0.500000 19:5.000000 19:1.500000 18:5 18:255 18:1 18:12"},
        TokenCase{L"x // comment\ny /* block\n */ z", L"16:x 16:y 16:z"},
        TokenCase{L"\"it's\" 'say \"hi\"' \"a\\tb\"", L"17:it's 17:say \"hi\" 17:a\\tb"},
        TokenCase{L"\u00e9t\u00e9 _x1", L"16:\u00e9t\u00e9 16:_x1"},
        TokenCase{L"// only a comment", L""},
        TokenCase{L"", L""}));

struct TokenErrorCase {
    const wchar_t* source;
    uint32_t code;
    int line, column;
};

void PrintTo(const TokenErrorCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.source)); }

class TokenizerErrors : public ::testing::TestWithParam<TokenErrorCase> {};

TEST_P(TokenizerErrors, FailWithCodeAtReadingPosition) {
    const TokenErrorCase& c = GetParam();
    // Escapes are switched on so that the last case, an unknown \P sequence, is an error rather
    // than kept as written.
    Tokenized r = Tokenize(c.source, 1);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
}

// Columns are 1-based and point at the character where reading stopped. In "x = 0x;" that is the
// ';' at column 7; for the unclosed comment it is 18, one past the 17 characters of text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizerErrors,
    ::testing::Values(
        TokenErrorCase{L"a /* never closed", XSERR_TOK_UNEXPECTED_EOF_FOUND_IN_COMMENT, 1, 18},
        TokenErrorCase{L"s = \"open", XSERR_TOK_NEWLINE_IN_CONSTANT, 1, 10},
        TokenErrorCase{L"s = \"ends in \\", XSERR_TOK_NEWLINE_IN_CONSTANT, 1, 15},
        TokenErrorCase{L"x = 0x;", XSERR_TOK_HEX_CONSTANT_MUST_HAVE_AT_LEAST_ONE_HEX_DIGHT, 1, 7},
        TokenErrorCase{L"x = 0b;", XSERR_TOK_BIN_CONSTANT_MUST_HAVE_AT_LEAST_ONE_BIN_DIGHT, 1, 7},
        TokenErrorCase{L"x = 1.2.3;", XSERR_TOK_INVALID_REAL_NUM_FORMAT, 1, 10},
        TokenErrorCase{L"x = 1e5;", XSERR_TOK_BAD_SUFFIX_ON_NUMBER, 1, 8},
        TokenErrorCase{L"x = 0xA;", XSERR_TOK_BAD_SUFFIX_ON_NUMBER, 1, 8},
        TokenErrorCase{L"x = 0XFF;", XSERR_TOK_BAD_SUFFIX_ON_NUMBER, 1, 9},
        TokenErrorCase{L"\n  x = 10L;", XSERR_TOK_BAD_SUFFIX_ON_NUMBER, 2, 10},
        TokenErrorCase{L"x = a ? b;", XSERR_TOK_UNDECLARED_IDENTIFIER, 1, 8},
        TokenErrorCase{L"#define", XSERR_TOK_UNDECLARED_IDENTIFIER, 1, 2},
        TokenErrorCase{L"p = \"C:\\Path\";", XSERR_TOK_UNRECOG_CHAR_ESCAPCE_SEQUENCE, 1, 9}));

TEST(Tokenizer, EmptyTextGivesOneEndTokenAtTheEnd) {
    Tokenized r = Tokenize(L"  \n // c\n  ");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.text, L"");
    EXPECT_EQ(r.eof.kind, XSTOK_EOF);
    EXPECT_EQ(r.eof.line, 3);
    EXPECT_EQ(r.eof.column, 3);
}

TEST(Tokenizer, TokensCarryLineAndColumnAndNewlinesInLiterals) {
    XScriptLiteralPool pool;
    const int32_t escapes = 0;
    XScriptTokenizer t(pool, escapes, 0, nullptr);
    ASSERT_EQ(t.Tokenize(L"a\n\tb \"x\ny\" c"), 1);
    ASSERT_EQ(t.tokens.GetCount(), 5);
    EXPECT_EQ(t.tokens.GetAt(0)->line, 1);
    EXPECT_EQ(t.tokens.GetAt(0)->column, 1);
    EXPECT_EQ(t.tokens.GetAt(1)->line, 2);
    EXPECT_EQ(t.tokens.GetAt(1)->column, 2);   // a tab counts one column
    EXPECT_STREQ(t.tokens.GetAt(2)->text, L"x\ny");
    EXPECT_EQ(t.tokens.GetAt(3)->line, 3);
    EXPECT_EQ(t.tokens.GetAt(3)->column, 4);
    EXPECT_EQ(t.tokens.GetAt(4)->kind, XSTOK_EOF);
    EXPECT_EQ(t.tokens.GetAt(4)->column, 5);
    // Index 5 is one past the four tokens and the end token, and GetAt throws there rather than
    // return null.
    EXPECT_THROW(t.tokens.GetAt(5), XException);
}

TEST(Tokenizer, LongTextsKeepEveryTokenInPlace) {
    // Tokens are kept in blocks of growing size; those at the seams read like any other, and a
    // token's address does not change while more are added.
    XScriptLiteralPool pool;
    const int32_t escapes = 0;
    XScriptTokenizer t(pool, escapes, 0, nullptr);
    // kCount is large enough that the list must grow through several blocks.
    constexpr int kCount = 20000;
    std::wstring text;
    // Every third token is "7 " and the rest are "ab ", all on one line, so columns advance by 2
    // or 3 per token.
    for (int i = 0; i < kCount; ++i) text += (i % 3 == 2) ? L"7 " : L"ab ";
    ASSERT_EQ(t.Tokenize(text.c_str()), 1);
    ASSERT_EQ(t.tokens.GetCount(), kCount + 1);
    const XScriptToken* first = t.tokens.GetAt(0);
    int column = 1;
    for (int i = 0; i < kCount; ++i) {
        const XScriptToken* tok = t.tokens.GetAt(i);
        ASSERT_EQ(tok->column, column) << i;
        if (i % 3 == 2) {
            ASSERT_EQ(tok->kind, XSTOK_INT_CONST) << i;
            ASSERT_EQ(tok->intValue, 7) << i;
            column += 2;
        } else {
            ASSERT_EQ(tok->kind, XSTOK_IDENTIFIER) << i;
            ASSERT_STREQ(tok->text, L"ab") << i;
            column += 3;
        }
    }
    EXPECT_EQ(t.tokens.GetAt(kCount)->kind, XSTOK_EOF);
    EXPECT_EQ(t.tokens.GetAt(kCount)->column, column);
    // The first token's address is checked again after all the growth, to show it never moved.
    EXPECT_EQ(t.tokens.GetAt(0), first);
    EXPECT_THROW(t.tokens.GetAt(kCount + 1), XException);
    EXPECT_THROW(t.tokens.GetAt(-1), XException);
    // After RemoveAll even index 0 is out of range.
    t.tokens.RemoveAll();
    EXPECT_EQ(t.tokens.GetCount(), 0);
    EXPECT_THROW(t.tokens.GetAt(0), XException);
}

TEST(Tokenizer, EscapesOnlyWhenSwitchedOn) {
    XScriptLiteralPool pool;
    int32_t escapes = 0;
    XScriptTokenizer off(pool, escapes, 0, nullptr);
    // With escapes off, the backslash and the t stay as two characters.
    ASSERT_EQ(off.Tokenize(L"'a\\tb'"), 1);
    EXPECT_STREQ(off.tokens.GetAt(0)->text, L"a\\tb");
    escapes = 1;
    XScriptTokenizer on(pool, escapes, 0, nullptr);
    ASSERT_EQ(on.Tokenize(L"'a\\tb\\n\\r\\b\\\\\\'\\\"'"), 1);
    EXPECT_STREQ(on.tokens.GetAt(0)->text, L"a\tb\n\r\b\\'\"");
}

TEST(Tokenizer, ErrorKeepsTheTokensReadSoFar) {
    XScriptLiteralPool pool;
    const int32_t escapes = 0;
    XScriptTokenizer t(pool, escapes, 0, nullptr);
    // '$' stops tokenizing with 0, which leaves a and b in the list with no end token after them.
    EXPECT_EQ(t.Tokenize(L"a b $"), 0);
    EXPECT_EQ(t.tokens.GetCount(), 2);
}

TEST(Tokenizer, TraceNumbersTokensFromZeroWithoutComments) {
    RecordingHost host;
    XScriptLiteralPool pool;
    const int32_t escapes = 0;
    XScriptTokenizer t(pool, escapes, 1, &host);
    // With tracing on, the host gets a start line, then one line per token numbered from 0 with
    // its (line,column), then a finish line. The comment gets no line and neither does the end
    // token, which gives 6 lines for x, =, 1 and ;. x sits at column 9, after the 8 characters of
    // the comment and its blank.
    ASSERT_EQ(t.Tokenize(L"/* c */ x = 1;"), 1);
    ASSERT_EQ(host.debug.size(), 6u);
    EXPECT_EQ(host.debug[0], L"@@b토큰 파싱 시작");
    EXPECT_EQ(host.debug[1], L" @@<0@@> (1,9) @@r@@<x");
    EXPECT_EQ(host.debug[3], L" @@<2@@> (1,13) @@r@@<1");
    EXPECT_EQ(host.debug[5], L"@@b토큰 파싱 완료");
}

TEST(TokenToString, WrittenForms) {
    XScriptToken t;
    EXPECT_EQ(t.ToString(), L"(none)");
    t.kind = XSTOK_EOF;
    EXPECT_EQ(t.ToString(), L"(eof)");
    t.kind = XSTOK_REMARK;
    EXPECT_EQ(t.ToString(), L"(remark)");
    t.kind = XSTOK_OR;
    EXPECT_EQ(t.ToString(), L"||");
    t.kind = XSTOK_BAR;
    EXPECT_EQ(t.ToString(), L"|");
    t.kind = 3;
    EXPECT_EQ(t.ToString(), L"(?\?\?)");
    t.kind = 56;
    EXPECT_EQ(t.ToString(), L"(?\?\?)");
    t.kind = XSTOK_INT_CONST;
    t.intValue = -7;
    EXPECT_EQ(t.ToString(), L"-7");
    t.kind = XSTOK_REAL_CONST;
    t.realValue = 2.5;
    EXPECT_EQ(t.ToString(), L"2.500000");
}

TEST(LiteralPool, KeepsOneCopyOfEachText) {
    XScriptLiteralPool pool;
    const wchar_t* a = pool.Keep(L"OnTimer", 7);
    // Keep reads exactly len characters, so the first 7 of "OnTimerX" are "OnTimer" and the same
    // stored copy comes back.
    const wchar_t* b = pool.Keep(L"OnTimerX", 7);
    const wchar_t* c = pool.Keep(L"OnTime", 6);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_STREQ(c, L"OnTime");
    for (int i = 0; i < 1000; ++i) pool.Keep(std::to_wstring(i).c_str(), std::to_wstring(i).size());
    // 1002 is the two distinct names plus the thousand numbers, each kept once.
    EXPECT_EQ(pool.GetCount(), 1002);
    EXPECT_EQ(pool.Keep(L"OnTimer", 7), a);
    EXPECT_STREQ(pool.Keep(L"", 0), L"");
    pool.Free();
    EXPECT_EQ(pool.GetCount(), 0);
}

}  // namespace
