// Wide formatting must follow the Windows rules everywhere: "%s" is a wide string in a wide
// format. This toolchain's C99 stdio gives "%s" the narrow meaning in swprintf, so our
// formatting goes through msvcrt's own functions; these tests pin that.
#include <gtest/gtest.h>
#include <cwchar>

#include "common/xstring.h"

namespace {

TEST(WideFormat, PercentSIsWide) {
    EXPECT_STREQ(FormatString(L"[%s]", L"wide").GetString(), L"[wide]");
    EXPECT_STREQ(FormatString(L"[%ls|%hs|%S]", L"a", "b", "c").GetString(), L"[a|b|c]");
}

TEST(WideFormat, NumbersAndWidths) {
    struct Case { XString got; const wchar_t* want; };
    const Case cases[] = {
        {FormatString(L"%d", -42), L"-42"},
        {FormatString(L"%u", 4000000000u), L"4000000000"},
        {FormatString(L"%I64d", -1099511627776LL), L"-1099511627776"},
        {FormatString(L"%lld", 1099511627776LL), L"1099511627776"},
        {FormatString(L"%f", 1.5), L"1.500000"},
        {FormatString(L"%5.2f|%-4d|%04x", 3.14159, 7, 0xAB), L" 3.14|7   |00ab"},
        {FormatString(L"%c%%", L'x'), L"x%"},
        {FormatString(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.got.GetString(), c.want);
}

TEST(WideFormat, LongOutputIsWhole) {
    XString big(L'q', 5000);
    XString s = FormatString(L"<%s>", big.GetString());
    ASSERT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.Mid(1, 5000), big);
}

TEST(WideFormat, ScanOfWideWordsStoresWideStrings) {
    // The scans of "%s %s %s" in this code base use msvcrt's _snwscanf.
    const wchar_t text[] = L"#define X 5";
    wchar_t a[16] = {}, b[16] = {}, c[16] = {};
    ASSERT_EQ(_snwscanf(text, wcslen(text), L"%15s %15s %15s", a, b, c), 3);
    EXPECT_STREQ(a, L"#define");
    EXPECT_STREQ(b, L"X");
    EXPECT_STREQ(c, L"5");
}

TEST(WideFormat, XStringFormatAndAppendFormat) {
    XString s;
    s.Format(L"%s=%d", L"n", 3);
    s.AppendFormat(L", %s", L"more");
    EXPECT_STREQ(s.GetString(), L"n=3, more");
    // Arguments that point into the string being formatted.
    s.Format(L"(%s)", s.GetString());
    EXPECT_STREQ(s.GetString(), L"(n=3, more)");
}

}  // namespace
