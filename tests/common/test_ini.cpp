/*
 * Exercises XIniFile, which parses UTF-8 bytes into named sections of entries and answers lookups
 * by section and key in UTF-16. The tests pin the line rules: ASCII-only case folding, quote
 * stripping, carriage returns, NUL bytes, dropped lines and comments. They also pin the numeric
 * readers GetInt and GetUInt64. Parse adds to what earlier calls stored, but the current section
 * does not carry from one call into the next, and Clear empties everything. AddSection and
 * SetEntry build sections and entries directly, matching names that differ only in ASCII case.
 */
#include "common/ini.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A failed ASSERT here returns only from this helper, so the calling test goes on with whatever
// was stored.
void ParseText(XIniFile& ini, const std::string& text) {
    ASSERT_TRUE(ini.Parse(text.data(), text.size()));
}

std::wstring Get(const XIniFile& ini, const wchar_t* section, const wchar_t* key) {
    std::wstring out;
    // On a miss the output must hold the default. An absent key therefore reads as "<absent>",
    // while a present empty value reads as "".
    if (!ini.GetString(section, key, out, L"<absent>")) {
        EXPECT_EQ(out, L"<absent>");
    }
    return out;
}

}  // namespace

TEST(IniReader, SectionsContinueAcrossAsciiCaseAndLaterKeyWins) {
    XIniFile ini;
    // [SEC] continues the section opened by [Sec], and key=2 replaces Key=1 in place, leaving one
    // entry.
    ParseText(ini, "[Sec]\nKey=1\n[SEC]\nkey=2\n");
    EXPECT_EQ(ini.GetInt(L"sec", L"KEY"), 2);
    ASSERT_NE(ini.FindSection("sEc"), nullptr);
    EXPECT_EQ(ini.FindSection("sec")->name, "Sec");   // the name as first written
    EXPECT_EQ(ini.FindSection("sec")->entries.size(), 1u);
    XIniEntry entry;
    ASSERT_TRUE(ini.FindSection("SEC")->GetEntry("KEY", entry));
    EXPECT_EQ(entry.key, "key");   // key text replaced by the later line
    EXPECT_EQ(entry.kind, XINI_KEY_VALUE);
}

TEST(IniReader, CaseFoldsAsciiLettersOnly) {
    XIniFile ini;
    ParseText(ini, "[\xC3\x89t\xC3\xA9]\n\xC3\x89X=1\n");   // [Été] ÉX=1
    EXPECT_EQ(Get(ini, L"\u00C9T\u00E9", L"\u00C9x"), L"1");   // only T folds
    EXPECT_EQ(Get(ini, L"\u00E9t\u00E9", L"\u00C9x"), L"<absent>");   // é is not É
}

TEST(IniReader, ValuesAndQuotes) {
    struct Case {
        const char* line;
        const wchar_t* value;
    } cases[] = {
        {"k='x'", L"x"},
        {"k=\"a\"b\"", L"a\"b"},                // one pair removed, inner quote kept
        {"k=\"", L"\""},                        // a single quote character stays
        {"k='x\"", L"'x\""},                    // different quote characters stay
        {"k= \t  spaced value \t", L"spaced value"},
        {"k = a ; b", L"a ; b"},                // ';' is not special on a key/value line
        {"k==x", L"=x"},                        // split at the first '='
        {"k=", L""},
        {"  k  =  \"  padded  \"  ", L"  padded  "},
    };
    for (const Case& c : cases) {
        XIniFile ini;
        // Each line goes into a fresh file under [s]. The value is trimmed of spaces and tabs,
        // then one pair of matching quotes around it is removed, so the padded case keeps its
        // inner spaces.
        ParseText(ini, std::string("[s]\n") + c.line + "\n");
        EXPECT_EQ(Get(ini, L"s", L"k"), c.value) << c.line;
    }
}

TEST(IniReader, CarriageReturnIsDroppedAndJoinsLines) {
    XIniFile ini;
    // A lone carriage return is dropped instead of ending a line, so "a=1" and "b=2" join into key
    // a with value "1b=2", and there is no key b.
    const char text[] = "[s]\r\na=1\rb=2\nc=3\r\n";
    ParseText(ini, std::string(text, sizeof text - 1));
    EXPECT_EQ(Get(ini, L"s", L"a"), L"1b=2");
    EXPECT_EQ(Get(ini, L"s", L"b"), L"<absent>");
    EXPECT_EQ(Get(ini, L"s", L"c"), L"3");
}

TEST(IniReader, NulByteEndsTheText) {
    XIniFile ini;
    const char text[] = "[s]\na=1\0b=2\n";
    // The string holds the NUL and the bytes after it, and the byte count covers them, yet parsing
    // stops at the NUL.
    ParseText(ini, std::string(text, sizeof text - 1));
    EXPECT_EQ(Get(ini, L"s", L"a"), L"1");
    EXPECT_EQ(Get(ini, L"s", L"b"), L"<absent>");
}

TEST(IniReader, LastLineWithoutLineFeedAndByteCountLimit) {
    XIniFile ini;
    const std::string text = "[s]\na=123\nb=456";
    ParseText(ini, text);
    EXPECT_EQ(Get(ini, L"s", L"b"), L"456");
    XIniFile cut;
    // Two bytes fewer cut the last line to "b=4", which is still read although no line feed closes
    // it.
    ASSERT_TRUE(cut.Parse(text.data(), text.size() - 2));   // "b=4"
    EXPECT_EQ(Get(cut, L"s", L"b"), L"4");
}

TEST(IniReader, DroppedLines) {
    XIniFile ini;
    // A header with an empty name clears the current section. Lines up to the next valid header
    // are then dropped, like those before the first header and the line with an empty key.
    ParseText(ini,
              "before=1\n"            // no section yet
              "[s]\n"
              "=5\n"                  // empty key
              "[ ]\n"                 // empty name: no current section
              "lost=1\n"
              "[t]\n"
              "kept=1\n");
    EXPECT_EQ(ini.FindSection(""), nullptr);
    EXPECT_TRUE(ini.FindSection("s")->entries.empty());
    EXPECT_EQ(Get(ini, L"t", L"kept"), L"1");
    EXPECT_EQ(Get(ini, L"t", L"lost"), L"<absent>");
    EXPECT_EQ(Get(ini, L"s", L"lost"), L"<absent>");
    EXPECT_EQ(Get(ini, L"s", L"before"), L"<absent>");
}

TEST(IniReader, ByteOrderMarkHidesTheFirstHeader) {
    XIniFile ini;
    // The parser does not skip a UTF-8 byte order mark, so the first header is not recognized and
    // a=1 has no section.
    ParseText(ini, "\xEF\xBB\xBF[s]\na=1\n");
    EXPECT_EQ(ini.FindSection("s"), nullptr);
}

TEST(IniReader, PlainLinesAndComments) {
    XIniFile ini;
    // By default a ';' on a plain line starts a comment, and comment lines and blank lines are
    // dropped, leaving the two plain lines as entries.
    ParseText(ini, "[s]\n   name   \nplain ; comment\n; a comment\n\n");
    const XIniSection* s = ini.FindSection("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entries.size(), 2u);   // comments and blanks dropped
    std::wstring out = L"x";
    // A plain line counts as found with an empty value, so the default is not used.
    EXPECT_TRUE(ini.GetString(L"s", L"name", out, L"default"));
    EXPECT_EQ(out, L"");
    XIniEntry entry;
    ASSERT_TRUE(s->GetEntry("plain", entry));
    EXPECT_EQ(entry.kind, XINI_PLAIN);
    EXPECT_EQ(entry.key, "plain");
}

TEST(IniReader, KeptCommentsBlanksAndSemicolons) {
    XIniFile ini;
    ini.keepComments = true;
    ini.keepSemicolons = true;
    // The comment before any section is still dropped. Inside [s], comments and blanks become
    // entries keyed by their own text, so the repeated "; note" and both blanks collapse into one
    // entry each. keepSemicolons keeps "; rest" inside the plain line.
    ParseText(ini, "; before any section\n[s]\n; note\n\n; note\n\nplain ; rest\n");
    const XIniSection* s = ini.FindSection("s");
    ASSERT_NE(s, nullptr);
    XIniEntry entry;
    ASSERT_TRUE(s->GetEntry("; note", entry));
    EXPECT_EQ(entry.kind, XINI_COMMENT);
    ASSERT_TRUE(s->GetEntry("", entry));
    EXPECT_EQ(entry.kind, XINI_BLANK);
    ASSERT_TRUE(s->GetEntry("plain ; rest", entry));
    EXPECT_EQ(entry.kind, XINI_PLAIN);
    EXPECT_EQ(s->entries.size(), 3u);   // equal comments and all blanks share one entry each
}

TEST(IniReader, GetInt) {
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"12abc", 12},        {"-3", -3},          {"123456789012", -1}, {"abc", 0},
        {"  +7", 7},          {"4294967295", -1},  {"4294967296", -1},   {"-123456789012", -1},
        {"2147483648", INT32_MIN}, {"-0", 0},      {"- 5", 0},           {"", 0},
        {"\t\v 42", 42},
    };
    // GetInt skips leading whitespace, takes one sign directly before the digits and stops at the
    // first non-digit. A number within 32 unsigned bits is reinterpreted as signed (2147483648
    // gives INT32_MIN, 4294967295 gives -1); any larger magnitude gives -1.
    for (const Case& c : cases) {
        XIniFile ini;
        ParseText(ini, std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.GetInt(L"s", L"k"), c.expected) << c.value;
    }
    XIniFile ini;
    ParseText(ini, "[s]\nk=5\n");
    // A missing key or a missing section gives 0.
    EXPECT_EQ(ini.GetInt(L"s", L"absent"), 0);
    EXPECT_EQ(ini.GetInt(L"absent", L"k"), 0);
}

TEST(IniReader, GetUInt64ReadsLeadingDigitsOnly) {
    struct Case {
        const char* value;
        uint64_t expected;
    } cases[] = {
        {"1226752", 1226752},   {"8740 bytes", 8740},  {"-5", 0},   {"+5", 0},
        {"4294967296", 4294967296ull},                 {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", UINT64_MAX},          {"99999999999999999999999", UINT64_MAX},
        {"abc", 0},             {"", 0},               {"007", 7},
    };
    // GetUInt64 accepts no sign and reads leading digits only, saturating at UINT64_MAX once the
    // digits pass it.
    for (const Case& c : cases) {
        XIniFile ini;
        ParseText(ini, std::string("[vemto]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.GetUInt64(L"vemto", L"k"), c.expected) << c.value;
    }
    XIniFile ini;
    ParseText(ini, "[s]\nk=5\nempty=\n");
    EXPECT_EQ(ini.GetUInt64(L"s", L"absent"), 0u);
    EXPECT_EQ(ini.GetUInt64(L"absent", L"k"), 0u);
    // GetStringOrDefault returns a present empty value as it is and uses the default only for a
    // missing key. A null default becomes an empty string, and section and key match ignoring
    // case.
    EXPECT_EQ(ini.GetStringOrDefault(L"s", L"empty", L"dflt"), L"");
    EXPECT_EQ(ini.GetStringOrDefault(L"s", L"absent", L"dflt"), L"dflt");
    EXPECT_EQ(ini.GetStringOrDefault(L"absent", L"k", nullptr), L"");
    EXPECT_EQ(ini.GetStringOrDefault(L"S", L"K", L"dflt"), L"5");
}

TEST(IniReader, Utf8ValuesComeBackAsUtf16AndNullNamesAreEmpty) {
    XIniFile ini;
    // The multi-byte UTF-8 value comes back as UTF-16, with the four-byte character as a surrogate
    // pair.
    ParseText(ini, "[s]\nk=\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80\n");
    EXPECT_EQ(Get(ini, L"s", L"k"), L"\uD55C\uAE00 \U0001F600");
    std::wstring out;
    // Null section and key find nothing, and the null default leaves the output empty.
    EXPECT_FALSE(ini.GetString(nullptr, nullptr, out, nullptr));
    EXPECT_EQ(out, L"");
}

TEST(IniReader, ParseAddsToWhatIsStoredAndClearEmpties) {
    XIniFile ini;
    ParseText(ini, "[a]\nx=1\n[b]\ny=1\n");
    // The second text merges into the stored sections: [A] reopens [a] and replaces x. The z line
    // before any header is dropped instead of joining [b].
    ParseText(ini, "z=dropped\n[A]\nx=2\n");   // the first line belongs to no section
    EXPECT_EQ(Get(ini, L"a", L"x"), L"2");
    EXPECT_EQ(Get(ini, L"b", L"y"), L"1");
    EXPECT_EQ(Get(ini, L"b", L"z"), L"<absent>");
    ini.Clear();
    EXPECT_EQ(ini.FindSection("a"), nullptr);
    // After Clear, parsing zero bytes from a null pointer still succeeds.
    EXPECT_TRUE(ini.Parse(nullptr, 0));
}

TEST(IniReader, AddSectionKeepsTheFirstName) {
    XIniFile ini;
    XIniSection* first = ini.AddSection("Mixed");
    // A name that differs only in case returns the existing section, which keeps its first
    // spelling.
    EXPECT_EQ(ini.AddSection("MIXED"), first);
    EXPECT_EQ(first->name, "Mixed");
    first->SetEntry({"Key", "v", XINI_KEY_VALUE});
    // SetEntry on a key that matches ignoring case replaces that entry's key text, value and kind.
    first->SetEntry({"KEY", "w", XINI_PLAIN});
    XIniEntry entry;
    ASSERT_TRUE(first->GetEntry("key", entry));
    EXPECT_EQ(entry.key, "KEY");
    EXPECT_EQ(entry.value, "w");
    EXPECT_EQ(entry.kind, XINI_PLAIN);
    EXPECT_FALSE(first->GetEntry("other", entry));
}
