/*
 * Checks the string helpers against tables of hand-worked cases, each run as its own named test.
 * Converted results and expected values are both rendered as hex before comparing, so a failure
 * prints the differing bytes or code units instead of unreadable text. The tables pin down
 * behaviour on malformed input: unpaired surrogates, overlong or truncated UTF-8, embedded NULs,
 * empty patterns, and a text that is also the pattern or the replacement.
 */
#include "common/strconv.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Builds a byte string from values, so bytes above 0x7F and NUL need no escapes inside string
// literals.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }
std::wstring Units(std::initializer_list<wchar_t> units) { return std::wstring(units.begin(), units.end()); }

// Prints each byte as two uppercase digits separated by spaces. For example, {0xC3, 0xA9} gives
// "C3 A9".
std::string Hex(const std::string& bytes) {
    std::string s;
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Prints each unit as four digits, shifting from 12 down to 0. For example, 0xD83D gives "D83D";
// any bits above the low 16 do not show.
std::string HexUnits(const std::wstring& units) {
    std::string s;
    static const char digits[] = "0123456789ABCDEF";
    for (wchar_t u : units) {
        if (!s.empty()) s += ' ';
        for (int shift = 12; shift >= 0; shift -= 4) s += digits[(u >> shift) & 15];
    }
    return s;
}

// Passes the explicit size rather than -1, so embedded NULs are converted, not taken as the end. A
// false result is recorded as a test failure.
std::string ToUtf8(const std::wstring& text) {
    std::string out;
    EXPECT_TRUE(Utf16ToUtf8(text.data(), int(text.size()), out));
    return out;
}

// --- Utf16ToUtf8 ---------------------------------------------------------------------------

struct Utf16Case {
    const char* name;
    std::wstring in;
    std::string out;
};

class Utf16ToUtf8Table : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Table, Encodes) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(Hex(ToUtf8(c.in)), Hex(c.out));
}

// The lambda names each test after its case, so case names must be unique identifiers. Every
// unpaired surrogate becomes EF BF BD (U+FFFD). In HighThenPair, the first D800 is unpaired
// because another high surrogate follows it; the D800 DC00 after it then encodes U+10000.
INSTANTIATE_TEST_SUITE_P(Cases, Utf16ToUtf8Table, testing::Values(
    Utf16Case{"Ascii", L"Az~", "Az~"},
    Utf16Case{"TwoByteBounds", Units({0x80, 0x7FF}), Bytes({0xC2, 0x80, 0xDF, 0xBF})},
    Utf16Case{"ThreeByteBounds", Units({0x800, 0xD7FF, 0xE000, 0xFFFF}),
              Bytes({0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF, 0xEE, 0x80, 0x80, 0xEF, 0xBF, 0xBF})},
    Utf16Case{"Pair", Units({0xD83D, 0xDE00}), Bytes({0xF0, 0x9F, 0x98, 0x80})},
    Utf16Case{"HighestPair", Units({0xDBFF, 0xDFFF}), Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    Utf16Case{"LoneLowInMiddle", Units({'a', 0xDC00, 'b'}), Bytes({'a', 0xEF, 0xBF, 0xBD, 'b'})},
    Utf16Case{"LoneHighAtEnd", Units({'a', 0xD800}), Bytes({'a', 0xEF, 0xBF, 0xBD})},
    Utf16Case{"HighThenOther", Units({0xD800, 'x'}), Bytes({0xEF, 0xBF, 0xBD, 'x'})},
    Utf16Case{"HighThenPair", Units({0xD800, 0xD800, 0xDC00}), Bytes({0xEF, 0xBF, 0xBD, 0xF0, 0x90, 0x80, 0x80})},
    Utf16Case{"LowThenHigh", Units({0xDC00, 0xD800}), Bytes({0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD})},
    Utf16Case{"EmbeddedNul", Units({'a', 0, 'b'}), Bytes({'a', 0, 'b'})}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// A length of -1 makes the function count up to the terminator.
TEST(Utf16ToUtf8, MinusOneMeasuresTheText) {
    std::string out;
    EXPECT_TRUE(Utf16ToUtf8(L"h\u00e9\u20ac", -1, out));
    EXPECT_EQ(Hex(out), Hex(Bytes({'h', 0xC3, 0xA9, 0xE2, 0x82, 0xAC})));

    // Large enough that a reservation from a wrong length would show.
    std::wstring big(20000, L'\u20ac');
    // 20000 euro signs at three bytes each give 60000 bytes.
    EXPECT_TRUE(Utf16ToUtf8(big.c_str(), -1, out));
    EXPECT_EQ(out.size(), 60000u);

    EXPECT_TRUE(Utf16ToUtf8(L"", -1, out));
    EXPECT_TRUE(out.empty());
}

TEST(Utf16ToUtf8, LengthLimitsTheInput) {
    std::string out;
    EXPECT_TRUE(Utf16ToUtf8(L"abc", 2, out));
    EXPECT_EQ(out, "ab");
}

// A null pointer, a zero length or a negative length other than -1 each return true and clear
// whatever the output held.
TEST(Utf16ToUtf8, NullZeroAndNegativeGiveEmptyOutput) {
    std::string out = "left over";
    EXPECT_TRUE(Utf16ToUtf8(nullptr, 5, out));
    EXPECT_TRUE(out.empty());
    out = "left over";
    EXPECT_TRUE(Utf16ToUtf8(nullptr, -1, out));
    EXPECT_TRUE(out.empty());
    out = "left over";
    EXPECT_TRUE(Utf16ToUtf8(L"abc", 0, out));
    EXPECT_TRUE(out.empty());
    out = "left over";
    EXPECT_TRUE(Utf16ToUtf8(L"abc", -2, out));
    EXPECT_TRUE(out.empty());
}

// --- Utf8ToUtf16 ---------------------------------------------------------------------------

struct Utf8Case {
    const char* name;
    std::string in;
    std::wstring out;
};

class Utf8ToUtf16Table : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Table, Decodes) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(HexUnits(Utf8ToUtf16(c.in)), HexUnits(c.out));
}

// The replacement character expected for each byte that cannot be decoded.
constexpr wchar_t R = 0xFFFD;

// Each byte of a rejected sequence gives its own R. For example, OverlongThree (E0 9F BF) gives
// three R, and BadContinuation keeps the 'A' that broke the sequence. Encoded surrogates (ED A0
// 80) decode to their value rather than to R.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToUtf16Table, testing::Values(
    Utf8Case{"Empty", "", L""},
    Utf8Case{"Ascii", "Az~", L"Az~"},
    Utf8Case{"TwoBytes", Bytes({0xC3, 0xA9, 0xDF, 0xBF}), Units({0xE9, 0x7FF})},
    Utf8Case{"ThreeBytes", Bytes({0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF}), Units({0x20AC, 0xFFFF})},
    Utf8Case{"FourBytes", Bytes({0xF0, 0x9F, 0x98, 0x80}), Units({0xD83D, 0xDE00})},
    Utf8Case{"Highest", Bytes({0xF4, 0x8F, 0xBF, 0xBF}), Units({0xDBFF, 0xDFFF})},
    Utf8Case{"OverlongTwo", Bytes({0xC0, 0x80}), Units({R, R})},
    Utf8Case{"OverlongTwoHighest", Bytes({0xC1, 0xBF}), Units({R, R})},
    Utf8Case{"OverlongThree", Bytes({0xE0, 0x9F, 0xBF}), Units({R, R, R})},
    Utf8Case{"OverlongFour", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), Units({R, R, R, R})},
    Utf8Case{"TruncatedThree", Bytes({0xE2, 0x82}), Units({R, R})},
    Utf8Case{"TruncatedAtEnd", Bytes({'a', 0xC3}), Units({'a', R})},
    Utf8Case{"BadContinuation", Bytes({0xE2, 0x82, 'A'}), Units({R, R, 'A'})},
    Utf8Case{"AboveMaximum", Bytes({0xF4, 0x90, 0x80, 0x80}), Units({R, R, R, R})},
    Utf8Case{"EncodedHighSurrogate", Bytes({0xED, 0xA0, 0x80}), Units({0xD800})},
    Utf8Case{"EncodedLowSurrogate", Bytes({0xED, 0xBF, 0xBF}), Units({0xDFFF})},
    Utf8Case{"StrayContinuation", Bytes({0x80, 'x', 0xBF}), Units({R, 'x', R})},
    Utf8Case{"FiveByteLead", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), Units({R, R, R, R, R})},
    Utf8Case{"FF", Bytes({0xFF, 'x'}), Units({R, 'x'})},
    Utf8Case{"EmbeddedNul", Bytes({'a', 0, 'b'}), Units({'a', 0, 'b'})}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// Builds every scalar value in order, skipping surrogates, and encodes values above 0xFFFF as a
// pair. For 0x1F600, (0xF600 >> 10) + 0xD800 = 0xD83D and (0x1F600 & 0x3FF) + 0xDC00 = 0xDE00.
TEST(Utf8ToUtf16, EveryScalarValueRoundTrips) {
    std::wstring all;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp <= 0xFFFF) {
            all += wchar_t(cp);
        } else {
            all += wchar_t(((cp - 0x10000) >> 10) + 0xD800);
            all += wchar_t((cp & 0x3FF) + 0xDC00);
        }
    }
    const std::string utf8 = ToUtf8(all);
    // 128 one-byte, 1920 two-byte, 61440 three-byte and 1048576 four-byte sequences.
    EXPECT_EQ(utf8.size(), 128u + 1920u * 2 + 61440u * 3 + 1048576u * 4);
    // EXPECT_TRUE over == is used so that gtest does not print two strings of over a million units
    // on failure.
    EXPECT_TRUE(Utf8ToUtf16(utf8) == all);
}

// --- TrimString ----------------------------------------------------------------------------

struct TrimCase {
    std::string in;
    std::string out;
};

class TrimStringTable : public testing::TestWithParam<TrimCase> {};

TEST_P(TrimStringTable, Trims) {
    std::string s = GetParam().in;
    TrimString(s);
    EXPECT_EQ(Hex(s), Hex(GetParam().out));
}

// Space, tab, CR, LF, VT, FF and NUL are cut from both ends, and inner runs stay. Byte 0xA0 is not
// treated as a space.
INSTANTIATE_TEST_SUITE_P(Cases, TrimStringTable, testing::Values(
    TrimCase{" \t a b \r\n", "a b"},
    TrimCase{"     ", ""},
    TrimCase{"", ""},
    TrimCase{"x", "x"},
    TrimCase{"\v\fx\v\f", "x"},
    TrimCase{std::string("\0 x\0\0", 5), "x"},
    TrimCase{std::string("\0\0", 2), ""},
    TrimCase{"  inner  space  ", "inner  space"},
    TrimCase{"\xA0x\xA0", "\xA0x\xA0"}));

// --- ReplaceAll ----------------------------------------------------------------------------

struct ReplaceCase {
    std::wstring text, pattern, replacement, out;
};

class ReplaceAllTable : public testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTable, Replaces) {
    const ReplaceCase& c = GetParam();
    std::wstring text = c.text;
    ReplaceAll(text, c.pattern, c.replacement);
    EXPECT_EQ(text, c.out);
}

// Matches are found left to right and do not overlap, and inserted text is not searched again. So
// "aaa" with "aa" gives "ba", and replacing "a" by "aa" ends. An empty pattern leaves the text
// unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTable, testing::Values(
    ReplaceCase{L"aaa", L"a", L"aa", L"aaaaaa"},
    ReplaceCase{L"abcabc", L"bc", L"X", L"aXaX"},
    ReplaceCase{L"aaaa", L"aa", L"b", L"bb"},
    ReplaceCase{L"aaa", L"aa", L"b", L"ba"},
    ReplaceCase{L"${str1} and ${str1}!", L"${str1}", L"x", L"x and x!"},
    ReplaceCase{L"abc", L"b", L"", L"ac"},
    ReplaceCase{L"abc", L"", L"z", L"abc"},
    ReplaceCase{L"abc", L"x", L"y", L"abc"},
    ReplaceCase{L"", L"a", L"b", L""},
    ReplaceCase{L"ab", L"abc", L"x", L"ab"}));

// Pattern and replacement may be the very string being changed; their values from before the call
// are used. In "abab", each 'a' becomes the old "abab", giving "abab"+"b"+"abab"+"b".
TEST(ReplaceAll, TextMayBeThePatternOrTheReplacement) {
    std::wstring text = L"ab";
    ReplaceAll(text, text, L"x");
    EXPECT_EQ(text, L"x");

    text = L"ab";
    ReplaceAll(text, L"b", text);
    EXPECT_EQ(text, L"aab");

    text = L"abab";
    ReplaceAll(text, L"a", text);
    EXPECT_EQ(text, L"ababbababb");

    text = L"ab";
    ReplaceAll(text, text, text);
    EXPECT_EQ(text, L"ab");
}

}  // namespace
