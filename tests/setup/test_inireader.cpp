// The setup INI reader: its dialect, encodings, sampling of large files and lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "common/ini.h"
#include "setup/inireader.h"
#include "tests/setup/fixtures.h"
#include "tests/support/test_files.h"

namespace {

// Parse takes the byte count as an int64_t rather than relying on a terminator; EXPECT_TRUE lets a
// failed parse be recorded while the lookups below still run.
void ParseInto(XIniReader& ini, const std::string& text)
{
    EXPECT_TRUE(ini.Parse(text.data(), int64_t(text.size())));
}

TEST(SetupIniReader, Dialect)
{
    XIniReader ini;
    // The lines exercise one rule each: an entry before any section, a padded section name, double
    // and single quotes, an unmatched quote, a ';' inside a value, a comment line, a bare line, a
    // repeated key differing only in case, an empty section name, and a later repeat of
    // "[general]".
    ParseInto(ini,
        "before=dropped\r\n"
        "[ General ]\r\n"
        "Name = \"Tovikdock\"  \r\n"
        "Single='quoted'\n"
        "Half=\"open\n"
        "Note=value ; a note stays\r\n"
        "Number=  -42xyz\r\n"
        "Spaces =\t  padded value \r\n"
        "  ; a comment\r\n"
        "bare line ; cut here\r\n"
        "=no key\r\n"
        "Dup=first\r\n"
        "dup=second\r\n"
        "[]\r\n"
        "Lost=1\r\n"
        "[general]\r\n"
        "Later=2\r\n"
        "[Other]\r\n"
        "Name=other\r\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* value;
    };
    // Section and key lookups ignore case, and anything not found, including entries under "[]" or
    // before the first section, reads as an empty string.
    const Case cases[] = {
        {L"general", L"name", L"Tovikdock"},
        {L"GENERAL", L"SINGLE", L"quoted"},
        {L"General", L"Half", L"\"open"},
        {L"General", L"Note", L"value ; a note stays"},
        {L"General", L"Number", L"-42xyz"},
        {L"General", L"Spaces", L"padded value"},
        {L"General", L"Dup", L"first"},
        {L"General", L"Later", L"2"},
        {L"General", L"Lost", L""},
        {L"General", L"before", L""},
        {L"General", L"bare line", L""},
        {L"Other", L"Name", L"other"},
        {L"Missing", L"Name", L""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ini.GetString(c.section, c.key).GetString(), c.value) << c.section << L"/" << c.key;
    // GetInt reads the leading number and stops at the first non-digit, so "-42xyz" gives -42;
    // text with no leading number and missing keys both give 0.
    EXPECT_EQ(ini.GetInt(L"General", L"Number"), -42);
    EXPECT_EQ(ini.GetInt(L"General", L"Name"), 0);
    EXPECT_EQ(ini.GetInt(L"General", L"Missing"), 0);
    // Only "General" and "Other" count: "[general]" merges into the first section and the
    // empty-named section is not kept.
    EXPECT_EQ(ini.SectionCount(), 2u);
    const XIniReaderSection* general = ini.FindSection(L"general");
    ASSERT_NE(general, nullptr);
    // The section keeps the spelling it had when first seen, with the padding trimmed.
    EXPECT_EQ(general->name, L"General");
    const XIniReaderEntry* bare = ini.FindEntry(*general, L"bare line");
    ASSERT_NE(bare, nullptr);
    // A line without '=' becomes a plain entry whose key is cut at the ';'.
    EXPECT_EQ(bare->kind, XINI_PLAIN);
}

// The framework's INI file and the setup reader name the same kinds with one enumeration, so
// both headers serve one file and a kind read by one is the other's.
TEST(SetupIniReader, EntryKindsAreTheFrameworks)
{
    const std::string text = "[S]\nkey=value\n; note\n\nbare\n";
    XIniFile file;
    // Both readers are told to keep comment lines so they see the same entries; only the key/value
    // and bare kinds are compared.
    file.keepComments = true;
    ASSERT_TRUE(file.Parse(text.data(), text.size()));
    XIniReader reader;
    reader.keepCommentLines = 1;
    ASSERT_TRUE(reader.Parse(text.data(), int64_t(text.size())));
    // The framework lookup takes a narrow lowercase name and the reader a wide uppercase one; both
    // find the section because matching ignores case.
    const XIniSection* fileSection = file.FindSection("s");
    const XIniReaderSection* readerSection = reader.FindSection(L"S");
    ASSERT_NE(fileSection, nullptr);
    ASSERT_NE(readerSection, nullptr);
    for (const auto& [key, kind] : {std::pair<const char*, XIniEntryKind>{"key", XINI_KEY_VALUE}, {"bare", XINI_PLAIN}}) {
        SCOPED_TRACE(key);
        XIniEntry entry;
        ASSERT_TRUE(fileSection->GetEntry(key, entry));
        // Widening byte by byte is enough here because both keys are ASCII.
        const XIniReaderEntry* read = reader.FindEntry(*readerSection, std::wstring(key, key + strlen(key)).c_str());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(entry.kind, kind);
        EXPECT_EQ(read->kind, kind);
    }
}

TEST(SetupIniReader, Options)
{
    XIniReader ini;
    // entriesBeforeSections files "top" under a section named "", keepCommentLines keeps comment
    // and blank lines as entries, multiLineValues joins "{{...}}" values, and keepCommentAfterText
    // keeps "; kept" in the bare line's key.
    ini.entriesBeforeSections = 1;
    ini.keepCommentLines = 1;
    ini.multiLineValues = 1;
    ini.keepCommentAfterText = 1;
    const std::string text = "top=1\r\n; note\r\n\r\n[S]\r\nText={{line one\r\n  line two}}\r\nbare ; kept\r\n";
    ASSERT_TRUE(ini.Parse(text.data(), int64_t(text.size())));
    EXPECT_STREQ(ini.GetString(L"", L"top").GetString(), L"1");
    const XIniReaderSection* top = ini.FindSection(L"");
    ASSERT_NE(top, nullptr);
    // The top section holds "top", the comment, and the blank line that precedes "[S]", in that
    // order.
    ASSERT_EQ(top->entries.size(), 3u);
    EXPECT_EQ(top->entries[1]->kind, XINI_COMMENT);
    EXPECT_EQ(top->entries[2]->kind, XINI_BLANK);
    // The continuation line loses its leading spaces and the two lines are joined with CRLF.
    EXPECT_STREQ(ini.GetString(L"S", L"Text").GetString(), L"line one\r\nline two");
    const XIniReaderSection* s = ini.FindSection(L"s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->entries[0]->multiLine, 1);
    EXPECT_EQ(s->entries[1]->key, L"bare ; kept");
}

TEST(SetupIniReader, EncodingsReadTheSame)
{
    const std::wstring text = L"[Sect]\r\nWord=Gr\u00FC\u00DFe \u2713\r\n";
    std::string utf8;
    // The characters are all below 0x10000, so two- and three-byte UTF-8 forms cover them: 0xFC
    // gives 0xC0|3 = 0xC3, then 0x80|0x3C = 0xBC.
    for (wchar_t c : text) {
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    // UTF-16LE with its byte-order mark, low byte first, one unit per character.
    std::string utf16 = "\xFF\xFE";
    for (wchar_t c : text) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    for (const std::string& bytes : {utf8, "\xEF\xBB\xBF" + utf8, utf16}) {
        XIniReader ini;
        ASSERT_TRUE(ini.Parse(bytes.data(), int64_t(bytes.size())));
        EXPECT_STREQ(ini.GetString(L"sect", L"word").GetString(), L"Gr\u00FC\u00DFe \u2713");
    }
    // Text without a mark in another code page; a zero byte ends narrow text.
    XIniReader latin;
    latin.codePage = 1252;
    const char raw[] = "[S]\r\nK=caf\xE9\r\n\0[T]\r\nX=1\r\n";
    // Dropping only the final terminator keeps the embedded zero byte, so "[T]" must not be
    // reached.
    const std::string cp1252(raw, sizeof raw - 1);
    ASSERT_TRUE(latin.Parse(cp1252.data(), int64_t(cp1252.size())));
    EXPECT_STREQ(latin.GetString(L"S", L"K").GetString(), L"caf\u00E9");
    EXPECT_EQ(latin.FindSection(L"T"), nullptr);
    XIniReader tiny;
    // Parsing a lone "[" fails, whereas loading a file holding just "[" succeeds with no sections.
    EXPECT_FALSE(tiny.Parse("[", 1));
}

TEST(SetupIniReader, LargeDocumentsUseTheirMapsAndKeepTheFirstDuplicate)
{
    // Each section holds Key0-Key39 plus a "key5" that differs from "Key5" only in case, and
    // "[SECTION3]" returns at the end.
    std::string text;
    for (int s = 0; s < 15; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 40; ++k)
            text += "Key" + std::to_string(k) + "=" + std::to_string(s * 100 + k) + "\r\n";
        text += "key5=duplicate\r\n";
    }
    text += "[SECTION3]\r\nKey0=again\r\nExtra=3\r\n";
    XIniReader ini;
    ParseInto(ini, text);
    EXPECT_EQ(ini.SectionCount(), 15u);
    // Section 14, key 39: 14 * 100 + 39 = 1439.
    EXPECT_EQ(ini.GetInt(L"section14", L"KEY39"), 1439);
    EXPECT_STREQ(ini.GetString(L"Section7", L"Key5").GetString(), L"705");
    // The repeated section merges into the first: Key0 keeps 300 and Extra is added.
    EXPECT_STREQ(ini.GetString(L"Section3", L"Key0").GetString(), L"300");
    EXPECT_STREQ(ini.GetString(L"Section3", L"Extra").GetString(), L"3");
}

TEST(SetupIniReader, Files)
{
    TestTempDir dir;
    XIniReader ini;
    EXPECT_FALSE(ini.LoadFile(dir.Path(L"missing.ini").c_str()));
    ASSERT_TRUE(dir.WriteBytes(L"empty.ini", "", 0));
    EXPECT_TRUE(ini.LoadFile(dir.Path(L"empty.ini").c_str()));
    EXPECT_EQ(ini.SectionCount(), 0u);
    ASSERT_TRUE(dir.WriteBytes(L"one.ini", "[", 1));
    EXPECT_TRUE(ini.LoadFile(dir.Path(L"one.ini").c_str()));
    EXPECT_EQ(ini.SectionCount(), 0u);

    // Above 1,000,000 bytes the first 100,000 must hold a section.
    std::string blank(1200000, ' ');
    blank.replace(150000, 12, "[Late]\r\nA=1\r\n");
    ASSERT_TRUE(dir.WriteBytes(L"blank.ini", blank.data(), blank.size()));
    EXPECT_FALSE(ini.LoadFile(dir.Path(L"blank.ini").c_str()));
    std::string early = blank;
    early.replace(90000, 12, "[Early]\r\nB=2\r\n");
    ASSERT_TRUE(dir.WriteBytes(L"early.ini", early.data(), early.size()));
    EXPECT_TRUE(ini.LoadFile(dir.Path(L"early.ini").c_str()));
    // Once the sample finds "[Early]" at 90,000, the whole file is read, so "[Late]" at 150,000 is
    // found too.
    EXPECT_EQ(ini.GetInt(L"early", L"b"), 2);
    EXPECT_EQ(ini.GetInt(L"late", L"a"), 1);
    // Exactly 1,000,000 bytes are not sampled.
    std::string edge(1000000, ' ');
    // "[Mid]\r\nC=3\r\n" is 12 bytes, so the file stays at exactly 1,000,000 and is parsed without
    // sampling.
    edge.replace(500000, 12, "[Mid]\r\nC=3\r\n");
    ASSERT_TRUE(dir.WriteBytes(L"edge.ini", edge.data(), edge.size()));
    EXPECT_TRUE(ini.LoadFile(dir.Path(L"edge.ini").c_str()));
    EXPECT_EQ(ini.GetInt(L"mid", L"c"), 3);
}

}  // namespace
