/*
 * Tests how XTextDecoder turns a byte block into wide text and which encoding it reports. Each
 * test calls Decode or LoadFile, then checks encoding, text (null when there is none), options,
 * errorCode and errorDetail. ScriptedDecoder replaces the code-page detection with a scripted
 * answer and counts how often it is asked. This shows that byte-order marks, UTF-8 validity and
 * UTF-16 NULs decide first, and detection is asked only for malformed UTF-8. When detection fails
 * or names another page, the ANSI page from the options is used. Tests of the real detection open
 * a COM apartment through ComScope.
 */
#include "common/textdecode.h"

#include "common/stream.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A decoder whose code-page detection answers from the test instead of the system.
class ScriptedDecoder : public XTextDecoder {
public:
    bool answer = false;   // whether the detection succeeds
    UINT codePage = 0;     // its answer
    // Counts DetectCodePage calls, so a test can prove whether the marks and content alone settled
    // the encoding.
    int calls = 0;

protected:
    // Writes *result only when answer is true, leaving it untouched on failure, and returns answer
    // as the detection outcome.
    bool DetectCodePage(const uint8_t*, size_t, UINT* result) override {
        ++calls;
        if (answer) *result = codePage;
        return answer;
    }
};

// Null text becomes an empty string, so cases can compare with L"" while hasText checks for null
// separately.
std::wstring TextOf(const XTextDecoder& d) {
    return d.text ? std::wstring(d.text) : std::wstring();
}

// Keeps COM initialised for one test.
struct ComScope {
    // SUCCEEDED also covers S_FALSE (already initialised), which still needs a matching
    // CoUninitialize; a failed call is not balanced.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ~ComScope() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

}  // namespace

TEST(TextDecoder, DetectsByMarksAndContent) {
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t encoding;
        std::wstring text;
        // Separates null text from empty text: every case whose encoding is TEXT_ENCODING_NONE
        // expects null.
        bool hasText;
    } cases[] = {
        {"empty", {}, TEXT_ENCODING_NONE, L"", false},
        {"lone NUL", {0x00}, TEXT_ENCODING_NONE, L"", false},
        {"one byte", {'A'}, TEXT_ENCODING_UTF8, L"A", true},
        {"UTF-16 mark", {0xFF, 0xFE, 'A', 0}, TEXT_ENCODING_UTF16LE_BOM, L"A", true},
        {"UTF-16 mark alone", {0xFF, 0xFE}, TEXT_ENCODING_NONE, L"", false},
        {"UTF-16 mark, odd byte dropped", {0xFF, 0xFE, 'A', 0, 'B'}, TEXT_ENCODING_UTF16LE_BOM, L"A", true},
        {"UTF-16 mark, one odd byte", {0xFF, 0xFE, 'A'}, TEXT_ENCODING_NONE, L"", false},
        {"UTF-8 mark alone", {0xEF, 0xBB, 0xBF}, TEXT_ENCODING_NONE, L"", false},
        {"UTF-8 mark", {0xEF, 0xBB, 0xBF, 'A'}, TEXT_ENCODING_UTF8_BOM, L"A", true},
        {"UTF-8", {0xC3, 0xA9, 'x'}, TEXT_ENCODING_UTF8, L"\u00E9x", true},
        {"UTF-8 four bytes", {0xF0, 0x9F, 0x98, 0x80}, TEXT_ENCODING_UTF8, L"\U0001F600", true},
        // UTF-16LE without a mark: the NUL bytes keep it from passing as UTF-8.
        {"UTF-16 without mark", {'A', 0, 'B', 0}, TEXT_ENCODING_UTF16LE, L"AB", true},
        {"UTF-16 without mark, non-ASCII", {0xE9, 0x00, 'x', 0x00}, TEXT_ENCODING_UTF16LE, L"\u00E9x", true},
        {"UTF-16 without mark, odd length", {'A', 0, 'B'}, TEXT_ENCODING_UTF16LE, L"A", true},
        // NULs that only end the block terminate UTF-8 text.
        {"UTF-8 with terminator", {0xC3, 0xA9, 0, 0}, TEXT_ENCODING_UTF8, L"\u00E9", true},
    };
    // Cases with only a mark, or a mark with one trailing byte, give no text: {0xFF, 0xFE, 'A'}
    // leaves one byte after the mark, which is zero whole UTF-16 units.
    for (const Case& c : cases) {
        ScriptedDecoder d;
        ASSERT_TRUE(d.Decode(c.bytes.data(), c.bytes.size(), 0)) << c.what;
        EXPECT_EQ(d.encoding, c.encoding) << c.what;
        EXPECT_EQ(d.text != nullptr, c.hasText) << c.what;
        EXPECT_EQ(TextOf(d), c.text) << c.what;
        EXPECT_EQ(d.calls, 0) << c.what;   // the code-page detection is asked last
        EXPECT_EQ(d.errorCode, 0u) << c.what;
    }
}

// A one-byte block is converted as UTF-8 even when malformed. The two-byte {0xE9, 'A'} in the next
// tests goes to detection instead. Only the length is checked, since the system chooses the
// replacement character.
TEST(TextDecoder, SingleInvalidByteIsTakenAsUtf8) {
    ScriptedDecoder d;
    const uint8_t e9 = 0xE9;
    ASSERT_TRUE(d.Decode(&e9, 1, 0));
    EXPECT_EQ(d.encoding, TEXT_ENCODING_UTF8);
    ASSERT_NE(d.text, nullptr);
    EXPECT_EQ(wcslen(d.text), 1u);   // the system's replacement for a malformed sequence
}

// The edge cases show what is accepted: 0xE0 needs a second byte of at least 0xA0, 0xED at most
// 0x9F, 0xF0 at least 0x90 and 0xF4 at most 0x8F. Lead bytes 0xC0, 0xC1 and 0xF5 and up are
// rejected. A NUL between ASCII bytes is still well formed here.
TEST(TextDecoder, Utf8AutomatonAcceptsExactlyWellFormedUtf8) {
    struct Case {
        Bytes bytes;
        bool valid;
    } cases[] = {
        {{'a', 0, 'b'}, true},
        {{0xC2, 0x80}, true},
        {{0xDF, 0xBF}, true},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xE2, 0x82, 0xAC}, true},
        {{0xED, 0x9F, 0xBF}, true},             // last before the surrogates
        {{0xEF, 0xBF, 0xBF}, true},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},       // U+10FFFF
        {{0xED, 0xA0, 0x80}, false},            // surrogate
        {{0xF4, 0x90, 0x80, 0x80}, false},      // above U+10FFFF
        {{0xE0, 0x80, 0x80}, false},            // overlong
        {{0xE0, 0x9F, 0xBF}, false},            // overlong
        {{0xF0, 0x8F, 0xBF, 0xBF}, false},      // overlong
        {{0xC0, 0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xFF}, false},
        {{0x80}, false},                        // stray continuation
        {{0xE2, 0x82}, false},                  // truncated
        {{0xC3, 'A'}, false},
    };
    for (const Case& c : cases) {
        // Only the first byte and the length identify a failing case in the output.
        EXPECT_EQ(IsWellFormedUtf8(c.bytes.data(), c.bytes.size()), c.valid)
            << std::hex << int(c.bytes[0]) << " length " << c.bytes.size();
    }
}

TEST(TextDecoder, MalformedUtf8GoesToCodePageDetection) {
    // Each sample is malformed for a different reason: a bad continuation byte, a surrogate, a
    // code point above U+10FFFF and an overlong form.
    const Bytes samples[] = {{0xE9, 'A'}, {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xE0, 0x80, 0x80}};
    for (const Bytes& b : samples) {
        ScriptedDecoder d;
        d.answer = true;
        d.codePage = 1252;
        ASSERT_TRUE(d.Decode(b.data(), b.size(), 0));
        EXPECT_EQ(d.calls, 1);
        EXPECT_EQ(d.encoding, TEXT_ENCODING_WINDOWS1252);
    }
}

// The same two bytes are decoded each time, so only the detection answer and the options change
// the result. A detected 1252 wins over the options' 1251. Detecting 932, or failing, falls back
// to the options' page, where 0xE9 becomes U+0439 under 1251 and U+03B9 under 1253.
TEST(TextDecoder, DetectionResultChoosesTheCodePage) {
    const Bytes bytes = {0xE9, 'A'};
    struct Case {
        bool answer;
        UINT detected;
        uint32_t options;
        uint32_t encoding;
        std::wstring text;
    } cases[] = {
        {true, 1252, XTextOptionsForCodePage(1251), TEXT_ENCODING_WINDOWS1252, L"\u00E9A"},
        {true, 932, XTextOptionsForCodePage(1251), TEXT_ENCODING_ANSI, L"\u0439A"},   // options' page
        {false, 0, XTextOptionsForCodePage(1251), TEXT_ENCODING_ANSI, L"\u0439A"},
        {false, 0, XTextOptionsForCodePage(1253), TEXT_ENCODING_ANSI, L"\u03B9A"},
    };
    for (const Case& c : cases) {
        ScriptedDecoder d;
        d.answer = c.answer;
        d.codePage = c.detected;
        ASSERT_TRUE(d.Decode(bytes.data(), bytes.size(), c.options));
        EXPECT_EQ(d.encoding, c.encoding) << c.detected;
        EXPECT_EQ(TextOf(d), c.text) << c.detected;
        // The options are stored as given, whichever page was used in the end.
        EXPECT_EQ(d.options, c.options);
    }
}

// With no detection answer, the invalid page in the options reaches the system conversion. Its
// error comes back in errorDetail, under XSTREAM_ERR_READ, and no text is kept.
TEST(TextDecoder, FailedConversionReportsTheSystemError) {
    ScriptedDecoder d;
    const Bytes bytes = {0xE9, 'A'};
    EXPECT_FALSE(d.Decode(bytes.data(), bytes.size(), XTextOptionsForCodePage(12345)));   // no such page
    EXPECT_EQ(d.errorCode, XSTREAM_ERR_READ);
    EXPECT_EQ(d.errorDetail, uint32_t(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(d.text, nullptr);
}

// With a COM apartment, the first Decode creates the multiLanguage object and the second reuses
// the same pointer. Reset releases it along with the text and encoding.
TEST(TextDecoder, SystemDetectionIsCreatedOnceAndKept) {
    ComScope com;
    ASSERT_TRUE(SUCCEEDED(com.hr));
    XTextDecoder d;
    const Bytes bytes = {0xE9, 'A'};
    ASSERT_TRUE(d.Decode(bytes.data(), bytes.size(), XTextOptionsForCodePage(1252)));
    // Windows-1252 by the detection, or the ANSI page of the options where it cannot tell.
    EXPECT_TRUE(d.encoding == TEXT_ENCODING_WINDOWS1252 || d.encoding == TEXT_ENCODING_ANSI);
    EXPECT_EQ(TextOf(d), L"\u00E9A");
    ASSERT_TRUE(d.multiLanguage);
    IMultiLanguage2* first = d.multiLanguage.Get();
    ASSERT_TRUE(d.Decode(bytes.data(), bytes.size(), XTextOptionsForCodePage(1252)));
    EXPECT_EQ(d.multiLanguage.Get(), first);
    d.Reset();
    EXPECT_FALSE(d.multiLanguage);
    EXPECT_EQ(d.text, nullptr);
    EXPECT_EQ(d.encoding, TEXT_ENCODING_NONE);
}

// With no COM apartment on the thread, no detection object can be made, so the options' page is
// used.
TEST(TextDecoder, WithoutComTheTextIsAnsi) {
    XTextDecoder d;   // this thread has no COM apartment
    const Bytes bytes = {0xE9, 'A'};
    ASSERT_TRUE(d.Decode(bytes.data(), bytes.size(), XTextOptionsForCodePage(1252)));
    EXPECT_EQ(d.encoding, TEXT_ENCODING_ANSI);
    EXPECT_EQ(TextOf(d), L"\u00E9A");
    EXPECT_FALSE(d.multiLanguage);
}

// One decoder is reused for all three loads, so each load must replace what the one before it
// left.
TEST(TextDecoder, LoadFile) {
    TestTempDir dir;
    const uint8_t withMark[] = {0xEF, 0xBB, 0xBF, 'h', 0xC3, 0xA9};
    ASSERT_TRUE(dir.WriteBytes(L"marked.txt", withMark, sizeof withMark));
    // Writes zero bytes: only the pointer of the literal is used.
    ASSERT_TRUE(dir.WriteBytes(L"empty.txt", "", 0));

    XTextDecoder d;
    ASSERT_TRUE(d.LoadFile(dir.Path(L"marked.txt").c_str(), 0));
    EXPECT_EQ(d.encoding, TEXT_ENCODING_UTF8_BOM);
    EXPECT_EQ(TextOf(d), L"h\u00E9");

    ASSERT_TRUE(d.LoadFile(dir.Path(L"empty.txt").c_str(), 0));
    EXPECT_EQ(d.encoding, TEXT_ENCODING_NONE);
    EXPECT_EQ(d.text, nullptr);

    // A missing file reports XTEXT_ERR_OPEN with no system detail.
    EXPECT_FALSE(d.LoadFile(dir.Path(L"missing.txt").c_str(), 0));
    EXPECT_EQ(d.errorCode, uint32_t(XTEXT_ERR_OPEN));
    EXPECT_EQ(d.errorDetail, 0u);
}

TEST(TextDecoder, DecodingAgainReplacesTheText) {
    ScriptedDecoder d;
    const Bytes a = {'a', 'b', 'c'}, empty;
    ASSERT_TRUE(d.Decode(a.data(), a.size(), 0));
    EXPECT_EQ(TextOf(d), L"abc");
    // Decoding an empty block after text must clear both the text and the encoding, not keep the
    // earlier result.
    ASSERT_TRUE(d.Decode(empty.data(), 0, 0));
    EXPECT_EQ(d.text, nullptr);
    EXPECT_EQ(d.encoding, TEXT_ENCODING_NONE);
}
