/*
 * Copy-on-write, reference-counted wide strings. Each string's m_chars points at the characters
 * that follow a header holding refs, length and capacity. Copies share a block and raise its
 * count, and every write first goes through PrepareWrite, which gives the string a private block
 * that is large enough. Empty strings point into a static block with refs -1 that is never counted
 * or freed. Failures are thrown as XException carrying an HRESULT through XThrow.
 */
#include "common/xstring.h"

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <cwctype>

void XThrow(HRESULT hr) { throw XException(hr); }

namespace {

// The shared empty string: never freed, never written.
struct EmptyBlock {
    // A negative refs value makes copies skip counting and Release skip freeing, and it stops
    // PrepareWrite from ever writing into this block in place.
    long refs = -1;
    int length = 0;
    int capacity = 0;
    wchar_t nul = 0;
};
EmptyBlock g_empty;

// Largest length a block may hold: header + characters + terminator must fit in an int-sized
// allocation comfortably; anything larger is treated as an allocation failure.
constexpr int kMaxLength = (INT_MAX - 64) / int(sizeof(wchar_t));

}  // namespace

// Converting to int here, and throwing above kMaxLength, keeps the later int and size arithmetic
// on lengths from overflowing.
int XString::CheckedLength(size_t length) {
    if (length > size_t(kMaxLength)) XThrow(E_OUTOFMEMORY);
    return int(length);
}

// The block holds the header plus capacity + 1 characters so that the terminator fits; for
// example, a capacity of 10 asks for sizeof(Block) + 22 bytes. A new block starts with one
// reference and an empty text.
XString::Block* XString::Allocate(int capacity) {
    if (capacity < 0 || capacity > kMaxLength) XThrow(E_OUTOFMEMORY);
    size_t bytes = sizeof(Block) + (size_t(capacity) + 1) * sizeof(wchar_t);
    auto* b = static_cast<Block*>(std::malloc(bytes));
    if (!b) XThrow(E_OUTOFMEMORY);
    b->refs = 1;
    b->length = 0;
    b->capacity = capacity;
    b->Chars()[0] = 0;
    return b;
}

void XString::Release(Block* block) noexcept {
    if (block == reinterpret_cast<Block*>(&g_empty)) return;   // never freed
    // The acquire-release decrement makes writes by other holders visible before the last holder
    // frees the block.
    if (__atomic_sub_fetch(&block->refs, 1, __ATOMIC_ACQ_REL) == 0) std::free(block);
}

XString::XString() noexcept : m_chars(&g_empty.nul) {}

XString::XString(const wchar_t* text) : m_chars(&g_empty.nul) {
    if (text) Assign(text, CheckedLength(wcslen(text)));
}

XString::XString(const wchar_t* text, int length) : m_chars(&g_empty.nul) {
    // A null text is accepted only together with a length of 0.
    if (length < 0 || (length > 0 && !text)) XThrow(E_INVALIDARG);
    Assign(text, length);
}

XString::XString(std::wstring_view text) : m_chars(&g_empty.nul) {
    Assign(text.data(), CheckedLength(text.size()));
}

XString::XString(wchar_t ch, int repeat) : m_chars(&g_empty.nul) {
    if (repeat < 0) XThrow(E_INVALIDARG);
    if (repeat == 0) return;
    Block* b = Allocate(repeat);
    wmemset(b->Chars(), ch, size_t(repeat));
    b->Chars()[repeat] = 0;
    b->length = repeat;
    m_chars = b->Chars();
}

XString::XString(const XString& other) noexcept : m_chars(other.m_chars) {
    Block* b = Data();
    // A relaxed increment suffices because the source already holds a reference, so the block
    // cannot be freed during the call.
    if (b->refs >= 0) __atomic_add_fetch(&b->refs, 1, __ATOMIC_RELAXED);
}

XString::XString(XString&& other) noexcept : m_chars(other.m_chars) { other.m_chars = &g_empty.nul; }

XString::~XString() { Release(Data()); }

XString& XString::operator=(const XString& other) noexcept {
    // Copying and then swapping leaves the old block in copy, whose destructor releases it.
    if (m_chars != other.m_chars) {
        XString copy(other);
        std::swap(m_chars, copy.m_chars);
    }
    return *this;
}

XString& XString::operator=(XString&& other) noexcept {
    // The swap hands the old block to other, whose destructor releases it.
    std::swap(m_chars, other.m_chars);
    return *this;
}

XString& XString::operator=(const wchar_t* text) {
    if (!text) {
        Empty();
        return *this;
    }
    Assign(text, CheckedLength(wcslen(text)));
    return *this;
}

XString& XString::operator=(std::wstring_view text) {
    Assign(text.data(), CheckedLength(text.size()));
    return *this;
}

void XString::Empty() noexcept {
    Release(Data());
    m_chars = &g_empty.nul;
}

// Replaces the contents; the text may point into this string.
void XString::Assign(const wchar_t* text, int length) {
    if (length == 0) {
        Empty();
        return;
    }
    // The new block is filled before the old one is released, so a text that lies inside this
    // string is still readable while it is copied.
    Block* b = Allocate(length);
    wmemcpy(b->Chars(), text, size_t(length));
    b->Chars()[length] = 0;
    b->length = length;
    Release(Data());
    m_chars = b->Chars();
}

// A block that this string alone holds and that is large enough is written in place. Otherwise a
// new block is made and min(old length, length) characters are copied into it. For example, a
// private block with capacity 10 asked for 12 grows to 15, while a shared block gets exactly 12.
// The empty block has capacity 0, so it always gets exactly the requested length.
void XString::PrepareWrite(int length) {
    Block* old = Data();
    if (old->refs == 1 && old->capacity >= length) return;
    int capacity = length;
    if (old->refs == 1 || old->refs < 0) {
        // Growing a private block: leave room for further appends.
        long long grown = (long long)old->capacity + old->capacity / 2;
        if (grown > length) capacity = int(grown > kMaxLength ? kMaxLength : grown);
    }
    Block* b = Allocate(capacity);
    int keep = old->length < length ? old->length : length;
    wmemcpy(b->Chars(), old->Chars(), size_t(keep));
    b->Chars()[keep] = 0;
    b->length = keep;
    Release(old);
    m_chars = b->Chars();
}

wchar_t XString::GetAt(int index) const {
    if (index < 0 || index >= GetLength()) XThrow(E_INVALIDARG);
    return m_chars[index];
}

void XString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength()) XThrow(E_INVALIDARG);
    // The string is unshared before the write, so copies that share the block keep the old
    // character.
    PrepareWrite(GetLength());
    m_chars[index] = ch;
}

wchar_t* XString::GetBuffer(int minLength) {
    if (minLength < 0) XThrow(E_INVALIDARG);
    int length = GetLength();
    // The buffer is never made smaller than the current length, so the existing text survives.
    PrepareWrite(minLength > length ? minLength : length);
    return m_chars;
}

wchar_t* XString::GetBufferSetLength(int length) {
    GetBuffer(length);
    ReleaseBuffer(length);
    return m_chars;
}

void XString::ReleaseBuffer(int newLength) {
    Block* b = Data();
    if (b->refs < 0) return;   // nothing was asked of the empty string
    // A negative length means the caller wrote a NUL-terminated text, so the length is found by
    // scanning up to the capacity.
    if (newLength < 0) newLength = int(wcsnlen(m_chars, size_t(b->capacity)));
    if (newLength > b->capacity) XThrow(E_INVALIDARG);
    b->length = newLength;
    m_chars[newLength] = 0;
}

XString& XString::Append(const wchar_t* text, int length) {
    if (length < 0 || (length > 0 && !text)) XThrow(E_INVALIDARG);
    if (length == 0) return *this;
    int old = GetLength();
    if (length > kMaxLength - old) XThrow(E_OUTOFMEMORY);
    // The text may lie inside this string's own block, which PrepareWrite may replace.
    Block* b = Data();
    // A text inside the block must be rebased after PrepareWrite, which may move the characters.
    // For example, appending a private "ab" with capacity 2 to itself reallocates to capacity 4,
    // rereads "ab" from the new block and yields "abab".
    bool inside = b->refs >= 0 && text >= m_chars && text <= m_chars + b->capacity;
    ptrdiff_t offset = text - m_chars;
    PrepareWrite(old + length);
    if (inside) text = m_chars + offset;
    // wmemmove is used because a rebased source can overlap the destination.
    wmemmove(m_chars + old, text, size_t(length));
    Data()->length = old + length;
    m_chars[old + length] = 0;
    return *this;
}

XString& XString::operator+=(const wchar_t* s) {
    if (s) Append(s, CheckedLength(wcslen(s)));
    return *this;
}

void XString::Insert(int index, const wchar_t* text) {
    int length = GetLength();
    if (index < 0) index = 0;
    if (index > length) index = length;
    // The tail and a copy of the text are taken before truncating. For example, "hello".Insert(2,
    // "XY") keeps "llo", cuts the string to "he" and then appends, giving "heXYllo".
    XString tail = Mid(index);
    XString copy(text);   // the text may point into this string
    GetBuffer(length);
    ReleaseBuffer(index);
    *this += copy;
    *this += tail;
}

void XString::Delete(int index, int count) {
    int length = GetLength();
    if (index < 0) index = 0;
    if (count <= 0 || index >= length) return;
    // The count is clamped to the characters that remain. For example, "abcdef".Delete(1, 2)
    // shifts "def" down to index 1 and gives "adef".
    if (count > length - index) count = length - index;
    PrepareWrite(length);
    wmemmove(m_chars + index, m_chars + index + count, size_t(length - index - count));
    ReleaseBuffer(length - count);
}

int XString::Compare(const wchar_t* text) const noexcept { return wcscmp(m_chars, text ? text : L""); }

int XString::CompareNoCase(const wchar_t* text) const noexcept {
    int r = CompareStringOrdinal(m_chars, -1, text ? text : L"", -1, TRUE);
    // CompareStringOrdinal returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, so subtracting
    // CSTR_EQUAL maps these to -1, 0 or 1 with case ignored.
    return r - CSTR_EQUAL;
}

int XString::Find(wchar_t ch, int start) const noexcept {
    if (start < 0 || start >= GetLength()) return -1;
    const wchar_t* p = wmemchr(m_chars + start, ch, size_t(GetLength() - start));
    return p ? int(p - m_chars) : -1;
}

int XString::Find(const wchar_t* text, int start) const noexcept {
    // A start equal to the length is allowed; from there, only an empty text can be found.
    if (!text || start < 0 || start > GetLength()) return -1;
    const wchar_t* p = wcsstr(m_chars + start, text);
    return p ? int(p - m_chars) : -1;
}

int XString::ReverseFind(wchar_t ch) const noexcept {
    for (int i = GetLength() - 1; i >= 0; --i)
        if (m_chars[i] == ch) return i;
    return -1;
}

XString XString::Left(int count) const {
    if (count < 0) count = 0;
    // Asking for the whole string returns a copy that shares the block instead of allocating.
    if (count >= GetLength()) return *this;
    return XString(m_chars, count);
}

XString XString::Right(int count) const {
    if (count < 0) count = 0;
    if (count >= GetLength()) return *this;
    return XString(m_chars + GetLength() - count, count);
}

XString XString::Mid(int first, int count) const {
    int length = GetLength();
    if (first < 0) first = 0;
    if (first > length) first = length;
    // An oversized or negative count runs to the end. For example, "abcdef".Mid(2, 10) gives
    // "cdef".
    if (count < 0 || count > length - first) count = length - first;
    if (first == 0 && count == length) return *this;
    return XString(m_chars + first, count);
}

int XString::Replace(wchar_t oldCh, wchar_t newCh) {
    int n = 0;
    for (int i = 0; i < GetLength(); ++i) {
        if (m_chars[i] != oldCh) continue;
        // The string is unshared only at the first match, so a string without the character stays
        // shared.
        if (n++ == 0) PrepareWrite(GetLength());
        m_chars[i] = newCh;
    }
    return n;
}

int XString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    // Pieces are collected into result, which replaces this string only when at least one match
    // exists. For example, "aXbX" with "X" replaced by "yy" becomes "ayybyy" and 2 is returned.
    XString pattern(oldText), replacement(newText);   // either may point into this string
    int n = 0, from = 0, at;
    XString result;
    while ((at = Find(pattern, from)) >= 0) {
        result.Append(m_chars + from, at - from);
        result += replacement;
        from = at + pattern.GetLength();
        ++n;
    }
    if (n == 0) return 0;
    result.Append(m_chars + from, GetLength() - from);
    *this = std::move(result);
    return n;
}

XString& XString::MakeLower() {
    if (!IsEmpty()) {
        PrepareWrite(GetLength());
        CharLowerBuffW(m_chars, DWORD(GetLength()));
    }
    return *this;
}

XString& XString::MakeUpper() {
    if (!IsEmpty()) {
        PrepareWrite(GetLength());
        CharUpperBuffW(m_chars, DWORD(GetLength()));
    }
    return *this;
}

XString& XString::TrimRight() {
    int end = GetLength();
    while (end > 0 && iswspace(m_chars[end - 1])) --end;
    // Left makes a new, shorter string instead of writing into a block that may be shared.
    if (end != GetLength()) *this = Left(end);
    return *this;
}

XString& XString::TrimLeft() {
    int start = 0;
    while (start < GetLength() && iswspace(m_chars[start])) ++start;
    if (start) *this = Mid(start);
    return *this;
}

XString& XString::Trim() { return TrimRight().TrimLeft(); }

void XString::AppendFormatV(const wchar_t* format, va_list args) {
    if (!format) XThrow(E_INVALIDARG);
    va_list measure;
    // The length is measured on a copy of args because measuring consumes the list, and the
    // original is still needed to write.
    va_copy(measure, args);
    int n = _vscwprintf(format, measure);
    va_end(measure);
    if (n < 0) XThrow(E_INVALIDARG);   // a format that msvcrt cannot use
    if (n == 0) return;
    int old = GetLength();
    if (n > kMaxLength - old) XThrow(E_OUTOFMEMORY);
    wchar_t* p = GetBuffer(old + n);
    // n + 1 covers the terminator; the block already has room for it because Allocate adds one
    // character beyond the capacity.
    _vsnwprintf(p + old, size_t(n) + 1, format, args);
    ReleaseBuffer(old + n);
}

void XString::AppendFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

void XString::FormatV(const wchar_t* format, va_list args) {
    XString result;
    result.AppendFormatV(format, args);   // the arguments may point into this string
    *this = std::move(result);
}

void XString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

XString FormatStringV(const wchar_t* format, va_list args) {
    XString s;
    s.AppendFormatV(format, args);
    return s;
}

XString FormatString(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    XString s = FormatStringV(format, args);
    va_end(args);
    return s;
}

XString operator+(const XString& a, const XString& b) {
    // Starting from a copy of a shares its block, so the append below makes a private block and a
    // is left unchanged.
    XString s(a);
    s += b;
    return s;
}
XString operator+(const XString& a, const wchar_t* b) {
    XString s(a);
    s += b;
    return s;
}
XString operator+(const wchar_t* a, const XString& b) {
    XString s(a);
    s += b;
    return s;
}
XString operator+(const XString& a, wchar_t b) {
    XString s(a);
    s += b;
    return s;
}
