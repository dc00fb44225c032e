// Skin error texts: the code table, the embedded XML texts, the fallback for codes without a
// text, and the host-visible line of GetLastErrorText.
#include <gtest/gtest.h>

#include "skin/errors.h"
#include "skin/skin.h"

namespace {

// Trimming lets the expected strings that embed a system text compare equal to what
// FormatErrorCode produces.
XString SystemText(uint32_t error) { return GetSystemErrorText(error, L"").Trim(); }

// Each case sets only the code on an otherwise default record, so the text comes from the code
// table alone; 0x0BADB201 and 0x0BADB301 show that two codes may share one text.
TEST(SkinErrors, CodesHaveTheirTexts) {
    struct Case {
        uint32_t code;
        const wchar_t* text;
    } cases[] = {
        {0, L"No error"},
        {0x0BADB001, L"Failed to open file"},
        {0x0BADB003, L"Cannot Open Control ID File."},
        {0x0BADB005, L"The skin file does not exist."},
        {0x0BADB100, L"Invalid root tag - top level tag must be <XSkin>"},
        {0x0BADB203, L"Invalid tag."},
        {0x0BADB201, L"The property value of the Align property is invalid."},
        {0x0BADB301, L"The property value of the Align property is invalid."},
        {0x0BADB305, L"The image has the wrong size. This image size must be a multiple of 4 in width."},
        {0x0BADB212, L"This control is a top-level contorl has a top-level parent control."},
        {0x0BADB505, L"The size of the zip file exceeds the limit."},
        {0x0BADB506, L"This attribute is deprecated and should not be used."},
    };
    for (const Case& c : cases) {
        XSkinError error;
        error.code = c.code;
        // Streaming the code in hex into the failure message names the table entry that failed.
        EXPECT_STREQ(GetSkinErrorText(error), c.text) << std::hex << c.code;
    }
}

// Codes past the last known XML code, 0xBAD60018 here, fall back to the unspecified-error text
// with the code appended in lowercase hex.
TEST(SkinErrors, XmlTexts) {
    EXPECT_STREQ(GetXmlErrorText(0), L"에러 없음");
    EXPECT_STREQ(GetXmlErrorText(0xBAD60000), L"일반 오류");
    EXPECT_STREQ(GetXmlErrorText(0xBAD6000E), L"시작과 종료태그가 다름");
    EXPECT_STREQ(GetXmlErrorText(0xBAD60014), L" <! 다음에 -- 이나 [CDATA[ 가 나오지 않았음");
    EXPECT_STREQ(GetXmlErrorText(0xBAD60017), L"토큰 파싱 실패");
    EXPECT_STREQ(GetXmlErrorText(0xBAD60018), L"지정되지 않은 에러(0xbad60018");
}

TEST(SkinErrors, XmlParseErrorEmbedsTheXmlTextAndPosition) {
    XSkinError error;
    // 0x0BADB002 is the XML-parsing code, whose text wraps the XML text and the xmlLine/xmlColumn
    // pair, never the record's own line.
    error.code = 0x0BADB002;
    error.xmlCode = 0xBAD60008;
    error.xmlLine = 7;
    error.xmlColumn = 3;
    error.line = 99;   // the record's own position is not the one shown inside
    EXPECT_STREQ(GetSkinErrorText(error), L"XML parsing error(종료 태그가 나오지 않음, line:7 col:3)");
    // An unknown XML code nests its fallback text, code and all, inside the same wrapper.
    error.xmlCode = 0xBAD60100;
    EXPECT_STREQ(GetSkinErrorText(error), L"XML parsing error(지정되지 않은 에러(0xbad60100, line:7 col:3)");
}

TEST(SkinErrors, CodesWithoutTextFallBackToTheirNumber) {
    // With detail 0 only the hex code is shown; a detail that has a system text adds that text in
    // parentheses, 20000 is shown as a decimal number, under 0xBAD50001 the detail is shown in
    // hex, and for 0xBAD10000 the system text stands alone with no code.
    EXPECT_STREQ(FormatErrorCode(0x0BADB20D, 0), L"0xbadb20d");
    EXPECT_STREQ(FormatErrorCode(0x0BADB20D, 2), XString(L"0xbadb20d(") + SystemText(2) + L")");
    EXPECT_STREQ(FormatErrorCode(0x0BADB20D, 15864), XString(L"0xbadb20d(") + SystemText(15864) + L")");
    EXPECT_STREQ(FormatErrorCode(0x0BADB20D, 20000), L"0xbadb20d(20000)");
    EXPECT_STREQ(FormatErrorCode(0xBAD50001, 0x80004005), L"0xbad50001(0x80004005)");
    EXPECT_STREQ(FormatErrorCode(0xBAD10000, 5), SystemText(5));
    // Code 2 must have a system text, or the detail-2 case above would not test the branch that
    // embeds one.
    EXPECT_FALSE(SystemText(2).IsEmpty());

    XSkinError error;
    error.code = 0x0BADB210;
    error.systemError = 0;
    // A code with no table text and no systemError falls back to its bare hex number.
    EXPECT_STREQ(GetSkinErrorText(error), L"0xbadb210");
}

TEST(SkinErrors, SystemTextFillsInserts) {
    // ERROR_BAD_EXE_FORMAT's text carries "%1".
    const XString plain = GetSystemErrorText(ERROR_BAD_EXE_FORMAT, L"");
    // The file name is looked for only when the unfilled text carries %1, but in either case no %1
    // may remain.
    const XString filled = GetSystemErrorText(ERROR_BAD_EXE_FORMAT, L"prog.exe");
    EXPECT_LT(filled.Find(L"%1"), 0);
    if (plain.Find(L"%1") >= 0) {
        EXPECT_GE(filled.Find(L"prog.exe"), 0);
    }
    // A code the system does not know yields an empty text rather than a failure.
    EXPECT_TRUE(GetSystemErrorText(0x7FFFFFF0, L"").IsEmpty());
}

TEST(SkinErrors, LastErrorTextLine) {
    XXSkin skin;
    // The line is the error text, then " Line:L Col:C", then each non-empty string in parentheses:
    // the empty name is skipped in the third case, and with both strings empty nothing follows the
    // column.
    skin.SetLastError(0x0BADB203, L"Foo", L"", 12, 3);
    EXPECT_STREQ(skin.GetLastErrorText(), L"Invalid tag. Line:12 Col:3 (Foo)");
    skin.SetLastError(0x0BADB303, L"BlendMode", L"shiny", 4, 9);
    EXPECT_STREQ(skin.GetLastErrorText(), L"Invalid property value. Line:4 Col:9 (BlendMode) (shiny)");
    skin.SetLastError(0x0BADB303, L"", L"v", 1, 1);
    EXPECT_STREQ(skin.GetLastErrorText(), L"Invalid property value. Line:1 Col:1 (v)");
    // The detail rides in the high half.
    skin.SetLastError(uint64_t(0x0BADB20D) | uint64_t(20000) << 32, L"", L"", 0, 0);
    // The low 32 bits become the code and the high 32 bits become systemError: 0x0BADB20D | 20000
    // << 32 gives the code 0x0BADB20D with detail 20000, hence "0xbadb20d(20000)".
    EXPECT_EQ(skin.lastError.systemError, 20000u);
    EXPECT_STREQ(skin.GetLastErrorText(), L"0xbadb20d(20000) Line:0 Col:0");
    // SetXmlError stores the XML-parsing code; its position appears twice, inside the XML text and
    // again as Line/Col, and the file name appears as the parenthesised name.
    skin.SetXmlError(L"skin.xml", 0xBAD60005, 2, 14);
    EXPECT_EQ(skin.lastError.code, 0x0BADB002u);
    EXPECT_STREQ(skin.GetLastErrorText(),
                 L"XML parsing error(태그가 제대로 닫히지 않음, line:2 col:14) Line:2 Col:14 (skin.xml)");
}

}  // namespace
