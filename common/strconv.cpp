#include "common/strconv.h"

#include <cwchar>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Appends cp (at most 0x10FFFF) in its shortest UTF-8 form.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp <= 0x7F) {
        out += char(cp);
    } else if (cp <= 0x7FF) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0xFFFF) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Appends cp (at most 0x10FFFF) as one code unit or a surrogate pair.
void AppendUtf16(std::wstring& out, char32_t cp) {
    if (cp <= 0xFFFF) {
        out += wchar_t(cp);
    } else {
        out += wchar_t(((cp - 0x10000) >> 10) + 0xD800);
        out += wchar_t((cp & 0x3FF) + 0xDC00);
    }
}

// Decodes the sequence whose lead byte is at p[i] (i < n). Returns the code point and stores
// the bytes used in *used, or returns kReplacement with *used = 1 for a malformed sequence.
char32_t DecodeUtf8(const unsigned char* p, size_t n, size_t i, size_t* used) {
    *used = 1;
    const unsigned char b = p[i];
    if (b < 0x80) return b;

    size_t extra;
    char32_t cp, minimum, maximum = 0x10FFFF;
    if (b >= 0xC0 && b < 0xE0) {
        extra = 1;
        cp = b & 0x1F;
        minimum = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
        extra = 2;
        cp = b & 0x0F;
        minimum = 0x800;
    } else if (b >= 0xF0 && b < 0xF8) {
        extra = 3;
        cp = b & 0x07;
        minimum = 0x10000;
    } else {
        return kReplacement;   // a stray continuation byte or 0xF8..0xFF
    }
    if (n - i - 1 < extra) return kReplacement;   // truncated
    for (size_t k = 1; k <= extra; ++k) {
        if (!IsContinuation(p[i + k])) return kReplacement;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (cp < minimum || cp > maximum) return kReplacement;   // overlong or beyond U+10FFFF
    *used = extra + 1;
    return cp;
}

}  // namespace

bool Utf16ToUtf8(const wchar_t* text, int length, std::string& out) {
    out.clear();
    if (!text) return true;
    size_t count;
    if (length == -1) {
        count = wcslen(text);
    } else if (length > 0) {
        count = size_t(length);
    } else {
        return true;
    }
    out.reserve(count + count / 2);

    for (size_t i = 0; i < count; ++i) {
        const char32_t u = text[i];
        if (!IsHighSurrogate(u) && !IsLowSurrogate(u)) {
            AppendUtf8(out, u);
        } else if (IsHighSurrogate(u) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
            const char32_t low = text[i + 1];
            AppendUtf8(out, (((u - 0xD800) << 10) | (low - 0xDC00)) + 0x10000);
            ++i;
        } else {
            AppendUtf8(out, kReplacement);
        }
    }
    return true;
}

std::wstring Utf8ToUtf16(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t used;
        AppendUtf16(out, DecodeUtf8(p, n, i, &used));
        i += used;
    }
    return out;
}

void TrimString(std::string& text) {
    static constexpr char kTrimmed[] = " \t\n\v\f\r";
    // sizeof includes the array's terminating NUL, so NUL bytes are trimmed too.
    const std::string_view set(kTrimmed, sizeof kTrimmed);
    const size_t last = text.find_last_not_of(set);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(set));
}

void ReplaceAll(std::wstring& text, const std::wstring& pattern, const std::wstring& replacement) {
    if (pattern.empty()) return;
    size_t hit = text.find(pattern);
    if (hit == std::wstring::npos) return;

    // The result is built apart from text, so pattern and replacement stay intact while they
    // are read even when one of them is text itself.
    std::wstring result;
    size_t from = 0;
    do {
        result.append(text, from, hit - from);
        result.append(replacement);
        from = hit + pattern.size();
        hit = text.find(pattern, from);
    } while (hit != std::wstring::npos);
    result.append(text, from, std::wstring::npos);
    text = std::move(result);
}
