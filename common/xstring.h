// XString: a reference-counted, copy-on-write wide string (UTF-16 code units).
//
// Copies share one heap block until one of them is changed; the block keeps the length and is
// always NUL-terminated, so GetString() can be handed to any Win32 call. The reference count is
// atomic, so copies may travel between threads, but one XString object is not for two threads
// at once. A refused allocation throws XException(E_OUTOFMEMORY); a negative length or an index
// outside the string throws XException(E_INVALIDARG).
//
// Formatting follows the Windows rules in wide functions: "%s" takes a wide string, "%hs" and
// "%S" a narrow one ("%ls" is wide too); "%d" int, "%I64d"/"%lld" 64-bit, "%f" double.
#pragma once
#include "common/xbase.h"
#include <cstdarg>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>
#include <unordered_map>

class XString {
public:
    XString() noexcept;
    XString(const wchar_t* text);               // null gives the empty string
    XString(const wchar_t* text, int length);   // length code units, NULs included
    XString(std::wstring_view text);
    XString(const std::wstring& text) : XString(std::wstring_view(text)) {}
    XString(wchar_t ch, int repeat);
    XString(const XString& other) noexcept;
    XString(XString&& other) noexcept;
    ~XString();
    XString& operator=(const XString& other) noexcept;
    XString& operator=(XString&& other) noexcept;
    XString& operator=(const wchar_t* text);
    XString& operator=(std::wstring_view text);
    XString& operator=(const std::wstring& text) { return *this = std::wstring_view(text); }

    int GetLength() const noexcept { return Data()->length; }
    bool IsEmpty() const noexcept { return Data()->length == 0; }
    void Empty() noexcept;
    const wchar_t* GetString() const noexcept { return m_chars; }
    operator const wchar_t*() const noexcept { return m_chars; }
    operator std::wstring_view() const noexcept { return {m_chars, size_t(GetLength())}; }
    std::wstring ToStd() const { return std::wstring(m_chars, size_t(GetLength())); }

    wchar_t GetAt(int index) const;             // index in [0, length)
    void SetAt(int index, wchar_t ch);

    // Direct access to the characters, for Win32 calls that fill a buffer: GetBuffer makes the
    // block private with room for at least minLength characters plus the terminator;
    // ReleaseBuffer sets the length (-1: up to the first NUL) and terminates.
    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    XString& Append(const wchar_t* text, int length);
    XString& operator+=(const XString& s) { return Append(s.m_chars, s.GetLength()); }
    XString& operator+=(const wchar_t* s);
    XString& operator+=(std::wstring_view s) { return Append(s.data(), CheckedLength(s.size())); }
    XString& operator+=(wchar_t ch) { return Append(&ch, 1); }
    void Insert(int index, const wchar_t* text);
    void Delete(int index, int count = 1);

    int Compare(const wchar_t* text) const noexcept;          // ordinal, by code unit
    int CompareNoCase(const wchar_t* text) const noexcept;    // ordinal, case folded by the system
    int Find(wchar_t ch, int start = 0) const noexcept;       // -1 when absent
    int Find(const wchar_t* text, int start = 0) const noexcept;
    int ReverseFind(wchar_t ch) const noexcept;
    XString Left(int count) const;
    XString Right(int count) const;
    XString Mid(int first, int count = -1) const;

    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);   // count of replacements
    XString& MakeLower();
    XString& MakeUpper();
    XString& Trim();       // white space as iswspace sees it, both ends
    XString& TrimLeft();
    XString& TrimRight();

    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);
    void AppendFormatV(const wchar_t* format, va_list args);

    // Checks that a size fits the string's int lengths (XException E_OUTOFMEMORY otherwise).
    static int CheckedLength(size_t length);

private:
    struct Block {
        long refs;        // -1 marks the shared static empty block
        int length;
        int capacity;     // characters, the terminator not counted
        wchar_t* Chars() { return reinterpret_cast<wchar_t*>(this + 1); }
    };
    Block* Data() const noexcept { return reinterpret_cast<Block*>(m_chars) - 1; }
    static Block* Allocate(int capacity);
    static void Release(Block* block) noexcept;
    void PrepareWrite(int length);   // private block with room for length; contents kept
    void Assign(const wchar_t* text, int length);

    wchar_t* m_chars;
};

XString operator+(const XString& a, const XString& b);
XString operator+(const XString& a, const wchar_t* b);
XString operator+(const wchar_t* a, const XString& b);
XString operator+(const XString& a, wchar_t b);
inline bool operator==(const XString& a, const XString& b) noexcept {
    return a.GetLength() == b.GetLength() &&
           wmemcmp(a.GetString(), b.GetString(), size_t(a.GetLength())) == 0;
}
inline bool operator==(const XString& a, const wchar_t* b) noexcept { return a.Compare(b) == 0; }
inline bool operator<(const XString& a, const XString& b) noexcept { return a.Compare(b) < 0; }

// FormatString(format, ...): a new string holding the formatted text, with the wide rules above.
XString FormatString(const wchar_t* format, ...);
XString FormatStringV(const wchar_t* format, va_list args);

struct XStringHash {
    size_t operator()(const XString& s) const noexcept {
        return std::hash<std::wstring_view>()(std::wstring_view(s));
    }
};
// A hash map keyed by wide strings, compared exactly.
template <class V> using XStringMap = std::unordered_map<XString, V, XStringHash>;
