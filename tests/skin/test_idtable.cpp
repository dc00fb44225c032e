// The control-ID table: the "#define" file, fixed and automatic numbers, controls by number.
#include <gtest/gtest.h>

#include <string>

#include "skin/idtable.h"
#include "tests/support/test_files.h"

namespace {

// Returns the number FindId gives for the name, or the sentinel -12345 when FindId reports it
// undefined, so each case compares a single int.
int32_t IdOf(XSkinIdTable& table, const wchar_t* name) {
    int32_t number = -12345;
    return table.FindId(name, number) ? number : -12345;
}

XString NameOf(XSkinIdTable& table, int32_t number) {
    const XString* found = table.FindName(number);
    return found ? *found : XString(L"<none>");
}

TEST(SkinIdTable, ReadsDefineLines) {
    struct Case {
        const wchar_t* text;
        const wchar_t* name;
        int32_t number;   // -12345: not defined
    } cases[] = {
        {L"#define OK_BUTTON 1001\n#define CANCEL_BUTTON 1002\n", L"CANCEL_BUTTON", 1002},
        {L"  \t#define SPACED 7 \t\r\n", L"SPACED", 7},
        {L"#DEFINE UPPER 5\n", L"UPPER", -12345},
        {L"#defineX 5 6\n", L"5", 6},
        {L"#define X -1\n", L"X", -12345},
        {L"#define X 0x10\n", L"X", 0},
        {L"#define X 12abc\n", L"X", 12},
        {L"#define LAST 9", L"LAST", 9},
        {L"#define CRLF 3\r\n#define NEXT 4\r\n", L"NEXT", 4},
        {L"// #define COMMENT 3\n", L"COMMENT", -12345},
        {L"#define ONLYNAME\n", L"ONLYNAME", -12345},
        {L"#define BIG 99999999999\n", L"BIG", 2147483647},
    };
    // Each case gets a fresh table so no earlier definition leaks in, and LoadFile reports success
    // even when the text defines nothing. The cases show that numbers are read as leading decimal
    // digits ("0x10" gives 0, "12abc" gives 12) and that overflow clamps to 2147483647.
    for (const Case& c : cases) {
        XSkinIdTable table;
        EXPECT_TRUE(table.LoadFile(c.text));
        EXPECT_EQ(IdOf(table, c.name), c.number) << c.text;
    }
}

TEST(SkinIdTable, LaterNumberReplacesFirstNameStays) {
    XSkinIdTable table;
    // Looking up a name gives its latest number, while a number keeps the first name given to it.
    // So both 5 and 6 map back to A here, and in the second table 5 stays A although B also maps
    // to 5.
    table.LoadFile(L"#define A 5\n#define A 6\n");
    EXPECT_EQ(IdOf(table, L"A"), 6);
    EXPECT_STREQ(NameOf(table, 5), L"A");
    EXPECT_STREQ(NameOf(table, 6), L"A");

    XSkinIdTable shared;
    shared.LoadFile(L"#define A 5\n#define B 5\n");
    EXPECT_EQ(IdOf(shared, L"B"), 5);
    EXPECT_STREQ(NameOf(shared, 5), L"A");
}

// Every line is read on its own: a short line does not take the tokens of the line before.
TEST(SkinIdTable, ShortLineDefinesNothing) {
    XSkinIdTable table;
    table.LoadFile(L"#define FIRST 42\n#define SECOND\n#define\n");
    EXPECT_EQ(IdOf(table, L"FIRST"), 42);
    EXPECT_EQ(IdOf(table, L"SECOND"), -12345);
    // One entry shows that neither the name-only line nor the bare directive added anything.
    EXPECT_EQ(table.names.size(), 1u);
}

// A token longer than the reader's fields skips its line instead of overflowing them.
TEST(SkinIdTable, OverlongTokenSkipsItsLine) {
    // A 5000-character name and a 3000-digit number overflow the token fields. SHORT, between
    // them, still loads, so reading picks up again at the next line.
    const std::wstring longName(5000, L'N');
    const std::wstring text = L"#define " + longName + L" 5\n#define SHORT 6\n#define X " +
                              std::wstring(3000, L'7') + L"\n";
    XSkinIdTable table;
    table.LoadFile(text.c_str());
    EXPECT_EQ(IdOf(table, longName.c_str()), -12345);
    EXPECT_EQ(IdOf(table, L"SHORT"), 6);
    EXPECT_EQ(IdOf(table, L"X"), -12345);
    EXPECT_EQ(table.names.size(), 1u);

    // A name of exactly XSKIN_ID_TOKEN_MAX characters still fits, and a last line without a
    // newline is read.
    const std::wstring limit(XSKIN_ID_TOKEN_MAX, L'L');
    XSkinIdTable atLimit;
    atLimit.LoadFile((L"#define " + limit + L" 8").c_str());
    EXPECT_EQ(IdOf(atLimit, limit.c_str()), 8);
}

TEST(SkinIdTable, AutomaticNumbers) {
    // Lookup refuses an empty name and hands out automatic numbers from 63001 upward. A name
    // already known keeps its number, and GetLastAutoId reports the latest one.
    XSkinIdTable table;
    int32_t number = 0;
    EXPECT_FALSE(table.Lookup(L"", number));
    ASSERT_TRUE(table.Lookup(L"NEW", number));
    EXPECT_EQ(number, 63001);
    EXPECT_TRUE(table.Lookup(L"NEW", number));
    EXPECT_EQ(number, 63001);
    EXPECT_TRUE(table.Lookup(L"CMD_HIDE", number));
    EXPECT_EQ(number, 63002);
    EXPECT_STREQ(NameOf(table, 63002), L"CMD_HIDE");
    EXPECT_EQ(table.GetLastAutoId(), 63002);

    // AddName always numbers anew and takes the reverse entry of the number.
    table.LoadFile(L"#define FILEID 63003\n");
    EXPECT_EQ(table.AddName(L"NEW"), 63003);
    EXPECT_EQ(IdOf(table, L"NEW"), 63003);
    EXPECT_STREQ(NameOf(table, 63003), L"NEW");

    // Clear also resets the automatic counter, so the next new name gets 63001 again.
    table.Clear();
    EXPECT_TRUE(table.names.empty());
    EXPECT_TRUE(table.Lookup(L"AGAIN", number));
    EXPECT_EQ(number, 63001);
}

// DefineId refuses when either the name or the number is already taken, and the first definition
// stays intact.
TEST(SkinIdTable, DefineIdRefusesKnownNameOrNumber) {
    XSkinIdTable table;
    EXPECT_TRUE(table.DefineId(L"IDOK", 1));
    EXPECT_FALSE(table.DefineId(L"IDOK", 9));
    EXPECT_FALSE(table.DefineId(L"OTHER", 1));
    EXPECT_EQ(IdOf(table, L"IDOK"), 1);
    EXPECT_EQ(IdOf(table, L"OTHER"), -12345);
}

TEST(SkinIdTable, RegisterControlKeepsTheFirst) {
    XSkinIdTable table;
    // The pointers are only stored and compared, never dereferenced.
    auto* first = reinterpret_cast<AControlBase*>(0x1000);
    auto* second = reinterpret_cast<AControlBase*>(0x2000);
    EXPECT_TRUE(table.RegisterControl(5, first));
    EXPECT_FALSE(table.RegisterControl(5, second));
    EXPECT_EQ(table.GetControl(5), first);
    EXPECT_EQ(table.GetControl(6), nullptr);
    HWND window = nullptr;
    // An empty table finds no window name and returns false.
    EXPECT_FALSE(table.FindWindowName(L"Edit", window));
}

TEST(SkinIdTable, ReadFileDecodesTheFile) {
    TestTempDir dir;
    // The first name is stored as UTF-8 bytes after a byte-order mark, and the check below expects
    // it as UTF-16. The file also mixes CRLF with a final line that has no newline.
    const char utf8[] = "\xEF\xBB\xBF#define \xED\x99\x95\xEC\x9D\xB8 3\r\n#define B 4";
    ASSERT_TRUE(dir.WriteBytes(L"ids.h", utf8, sizeof utf8 - 1));
    XSkinIdTable table;
    ASSERT_TRUE(table.ReadFile(dir.Path(L"ids.h").c_str()));
    EXPECT_EQ(IdOf(table, L"\xD655\xC778"), 3);
    EXPECT_EQ(IdOf(table, L"B"), 4);
    EXPECT_FALSE(table.ReadFile(dir.Path(L"missing.h").c_str()));
    // A missing file makes ReadFile fail and leaves a nonzero decodeError.
    EXPECT_NE(table.decodeError, 0u);
}

}  // namespace
