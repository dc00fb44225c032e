// Conversions between UTF-16 and UTF-8, and small edits on standard strings.
//
// The conversions never fail: a malformed sequence becomes U+FFFD and decoding goes on.
#pragma once
#include <string>
#include <string_view>

// Encodes UTF-16 text as UTF-8 into out (cleared first). length is in code units, or -1 for a
// NUL-terminated text; a null text, a length of 0 or any other negative length gives an empty
// out. A valid surrogate pair becomes one 4-byte sequence; any other surrogate becomes U+FFFD
// (EF BF BD) and the unit after it is read on its own. Always returns true.
bool Utf16ToUtf8(const wchar_t* text, int length, std::string& out);

// Decodes UTF-8 bytes (all of them, NULs included) into UTF-16. Each lead byte that does not
// start a complete, shortest-form sequence of a code point up to U+10FFFF gives one U+FFFD and
// decoding resumes at the next byte. Three-byte forms of U+D800..U+DFFF are accepted and give
// that code unit.
std::wstring Utf8ToUtf16(std::string_view text);

// Removes leading and trailing white space (space, \t, \n, \v, \f, \r) and NUL bytes in place.
void TrimString(std::string& text);

// Replaces every occurrence of pattern in text, left to right and without overlap; the search
// goes on behind each inserted replacement, so a replacement containing the pattern is not
// replaced again. An empty pattern changes nothing. text may be the same object as pattern or
// replacement.
void ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement);
