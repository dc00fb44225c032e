// The registry built-ins in both registry views: values written and read back byte for byte,
// reads that never create a key, and key deletion that refuses a root.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "setup/hooks.h"
#include "tests/setup/builtin_call.h"

namespace {

// The test key lives under HKCU and is deleted both before and after each test case.
const std::wstring KEY = L"Software\\TovikdockTest\\RegBuiltins";

// The suffix is appended to each built-in's base name, as in "SetRegStr" + "64" + "@ss". The flag
// is added to this fixture's own registry access, so the checks look in the same view the built-in
// wrote to.
struct View {
    const wchar_t* suffix;   // "" or "64"
    REGSAM flag;
};
// There are two parameters: the default view with no flag, and the 64-bit view reached through
// KEY_WOW64_64KEY.
const View VIEWS[] = {{L"", 0}, {L"64", KEY_WOW64_64KEY}};

class RegBuiltinTest : public ::testing::TestWithParam<View> {
protected:
    void SetUp() override {
        // The real dispatcher is installed, and the one it replaces is kept so TearDown can put it
        // back. Removing any leftover tree means each case starts with no test key.
        previous = SetSetupBuiltinFunction(DispatchSetupBuiltin);
        RegDeleteTreeW(HKEY_CURRENT_USER, KEY.c_str());
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, KEY.c_str());
        SetSetupBuiltinFunction(previous);
    }
    // For example, Name(L"GetRegStr", L"@s") gives "GetRegStr64@s" in the 64-bit view and
    // "GetRegStr@s" in the default view.
    std::wstring Name(const wchar_t* base, const wchar_t* signature) const {
        return std::wstring(base) + GetParam().suffix + signature;
    }
    std::unique_ptr<BuiltinOutcome> Call(const wchar_t* base, const wchar_t* signature,
                                         const std::vector<BuiltinArg>& args) {
        return CallBuiltin(main, Name(base, signature).c_str(), args);
    }
    // A key counts as existing only if it opens for reading in the parameter's view; the handle is
    // closed again at once.
    bool KeyExists(const std::wstring& path) const {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ | GetParam().flag, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The raw value: its type and bytes.
    bool ReadRaw(const std::wstring& path, const wchar_t* value, DWORD& type,
                 std::vector<BYTE>& bytes) const {
        // The first call passes no buffer and only learns the size, and the second call reads into
        // a buffer of that size. RRF_RT_ANY accepts any value type, and RRF_NOEXPAND returns
        // expandable strings unexpanded.
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type,
                         nullptr, &size) != ERROR_SUCCESS)
            return false;
        bytes.assign(size, 0);
        return RegGetValueW(HKEY_CURRENT_USER, path.c_str(), value, RRF_RT_ANY | RRF_NOEXPAND, &type,
                            bytes.data(), &size) == ERROR_SUCCESS;
    }
    void WriteRaw(const wchar_t* value, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        // The key is created in the parameter's view if it is missing. On failure the ASSERT
        // leaves only this helper, not the test.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, KEY.c_str(), 0, nullptr, 0,
                                  KEY_WRITE | GetParam().flag, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, value, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }

    SetupBuiltinFunction previous = nullptr;
    // The window object is handed to every built-in call made by the fixture.
    CMainWnd main{L""};
};

// The built-in path form uses the HKCU root and forward slashes; the trailing slash lets a value
// name be appended directly.
const std::wstring PATH = L"HKCU/Software/TovikdockTest/RegBuiltins/";

TEST_P(RegBuiltinTest, StringIsWrittenWithItsTerminatingZeroAndReadBack) {
    auto written = Call(L"SetRegStr", L"@ss", {PATH + L"Language", std::wstring(L"korean")});
    ASSERT_TRUE(written->handled);
    EXPECT_EQ(written->Int(), 1);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadRaw(KEY, L"Language", type, bytes));
    EXPECT_EQ(type, DWORD(REG_SZ));
    const wchar_t expected[] = L"korean";   // seven characters with the zero
    // The value "korean" has six characters plus its zero, which is seven UTF-16 units or 14
    // bytes.
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(memcmp(bytes.data(), expected, sizeof(expected)), 0);
    EXPECT_EQ(Call(L"GetRegStr", L"@s", {PATH + L"Language"})->Text(), L"korean");
}

TEST_P(RegBuiltinTest, DwordIsWrittenAsFourBytesAndReadBack) {
    EXPECT_EQ(Call(L"SetRegInt", L"@si", {PATH + L"Count", -2})->Int(), 1);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadRaw(KEY, L"Count", type, bytes));
    EXPECT_EQ(type, DWORD(REG_DWORD));
    // The value -2 as a DWORD is 0xFFFFFFFE, stored little-endian as FE FF FF FF.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Call(L"GetRegInt", L"@s", {PATH + L"Count"})->Int(), -2);
}

TEST_P(RegBuiltinTest, PathEndingInASeparatorNamesTheDefaultValue) {
    // A path that ends in a separator names the key's unnamed default value; ReadRaw reads it with
    // a null value name.
    EXPECT_EQ(Call(L"SetRegStr", L"@ss", {PATH, std::wstring(L"dflt")})->Int(), 1);
    DWORD type = 0;
    std::vector<BYTE> bytes;
    ASSERT_TRUE(ReadRaw(KEY, nullptr, type, bytes));
    // The read-back uses backslashes, which shows that both separator forms reach the same value.
    EXPECT_EQ(Call(L"GetRegStr", L"@s", {std::wstring(L"HKCU\\") + KEY + L"\\"})->Text(), L"dflt");
}

TEST_P(RegBuiltinTest, ReadsOfAMissingKeyCreateNothing) {
    const std::wstring missing = KEY + L"\\Missing";
    EXPECT_EQ(Call(L"GetRegStr", L"@s", {PATH + L"Missing/Language"})->Text(), L"");
    EXPECT_EQ(Call(L"GetRegInt", L"@s", {PATH + L"Missing/Count"})->Int(), 0);
    // SetUp deleted the test key, so neither the missing subkey nor the test key itself may appear
    // after the two reads.
    EXPECT_FALSE(KeyExists(missing));
    EXPECT_FALSE(KeyExists(KEY));
}

TEST_P(RegBuiltinTest, ValuesOfTheWrongShape) {
    const DWORD number = 7;
    // These values are written directly with the raw API, so the read built-ins meet types and
    // sizes they did not write themselves.
    WriteRaw(L"Number", REG_DWORD, &number, sizeof(number));
    const BYTE two[] = {0x34, 0x12};
    WriteRaw(L"Short", REG_BINARY, two, sizeof(two));
    // Only the first byte is 1 and the rest are zero. The value still reads as 0, because it is
    // longer than four bytes.
    const BYTE eight[8] = {1};
    WriteRaw(L"Long", REG_BINARY, eight, sizeof(eight));
    const wchar_t a[] = L"A";   // 4 bytes with its zero
    WriteRaw(L"Text", REG_SZ, a, sizeof(a));
    WriteRaw(L"Empty", REG_SZ, nullptr, 0);
    struct Case {
        const wchar_t* value;
        const wchar_t* text;
        int number;
    };
    // Traced through the table: "Short" holds bytes 34 12, padded to 34 12 00 00, which reads as
    // 0x1234. "Text" holds 41 00 00 00, which reads as 0x41.
    const Case cases[] = {
        {L"Number", L"", 7},       // a DWORD is not a text
        {L"Short", L"", 0x1234},   // a shorter value is padded with zero bytes
        {L"Long", L"", 0},         // longer than 4 bytes
        {L"Text", L"A", 0x41},     // a short text's bytes as an int
        {L"Empty", L"", 0},
        {L"Absent", L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Call(L"GetRegStr", L"@s", {PATH + c.value})->Text(), c.text);
        EXPECT_EQ(Call(L"GetRegInt", L"@s", {PATH + c.value})->Int(), c.number);
    }
}

TEST_P(RegBuiltinTest, InvalidPathsFail) {
    // The cases are a lower-case root, a root with no separator, an unknown root, and an empty
    // path. Each built-in must give 0 or an empty text for them.
    const std::wstring paths[] = {L"hkcu/Software/TovikdockTest/RegBuiltins/X", L"HKCUSoftware",
                                  L"HKXX/Software/TovikdockTest/RegBuiltins/X", L""};
    for (const std::wstring& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Call(L"SetRegStr", L"@ss", {path, std::wstring(L"v")})->Int(), 0);
        EXPECT_EQ(Call(L"SetRegInt", L"@si", {path, 1})->Int(), 0);
        EXPECT_EQ(Call(L"GetRegStr", L"@s", {path})->Text(), L"");
        EXPECT_EQ(Call(L"RegDeleteKey", L"@s", {path})->Int(), 0);
    }
    // No failed call may have created the test key.
    EXPECT_FALSE(KeyExists(KEY));
}

TEST_P(RegBuiltinTest, KeyIsDeletedWithItsSubkeysOnce) {
    // Deleting "A/" must remove the nested subkeys B/C and D along with it, while the sibling
    // "Kept" stays.
    ASSERT_EQ(Call(L"SetRegInt", L"@si", {PATH + L"A/B/C/Value", 1})->Int(), 1);
    ASSERT_EQ(Call(L"SetRegInt", L"@si", {PATH + L"A/D/Value", 1})->Int(), 1);
    ASSERT_EQ(Call(L"SetRegInt", L"@si", {PATH + L"Kept/Value", 1})->Int(), 1);
    EXPECT_EQ(Call(L"RegDeleteKey", L"@s", {PATH + L"A/"})->Int(), 1);
    EXPECT_FALSE(KeyExists(KEY + L"\\A"));
    EXPECT_TRUE(KeyExists(KEY + L"\\Kept"));
    // A second delete of the same key gives 0, because the key is already gone.
    EXPECT_EQ(Call(L"RegDeleteKey", L"@s", {PATH + L"A/"})->Int(), 0);
    EXPECT_EQ(Call(L"RegDeleteKey", L"@s", {std::wstring(L"HKCU\\") + KEY + L"\\Kept"})->Int(), 1);
}

TEST_P(RegBuiltinTest, RootAloneIsNeverDeleted) {
    ASSERT_EQ(Call(L"SetRegInt", L"@si", {PATH + L"Value", 1})->Int(), 1);
    // Every spelling of a bare root must give 0: a single or doubled separator, a backslash, the
    // long root name, and no separator at all.
    const std::wstring roots[] = {L"HKCU/", L"HKCU\\", L"HKCU//", L"HKEY_CURRENT_USER/", L"HKCU"};
    for (const std::wstring& root : roots) {
        SCOPED_TRACE(root);
        EXPECT_EQ(Call(L"RegDeleteKey", L"@s", {root})->Int(), 0);
    }
    // Both the test key and Software itself must survive the attempts.
    EXPECT_TRUE(KeyExists(KEY));
    EXPECT_TRUE(KeyExists(L"Software"));
}

INSTANTIATE_TEST_SUITE_P(Views, RegBuiltinTest, ::testing::ValuesIn(VIEWS),
                         [](const ::testing::TestParamInfo<View>& info) {
                             return std::string(info.param.flag ? "View64" : "Default");
                         });

}  // namespace
