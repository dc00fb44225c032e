/*
 * Turns a wide-character source string into a flat array of tokens for the script parser. Tokenize
 * resets the position and counters, then calls NextToken until it reports end of input. It drops
 * comment tokens and appends the rest, including the closing EOF token, to the block-allocated
 * XScriptTokenArray. Identifier and string texts are copied into an XScriptLiteralPool, a hash set
 * that hands back one pointer for equal text, so those pointers live only as long as the pool.
 * Tokenize catches COMMERR codes thrown during scanning, stores the code in errorCode and returns
 * 0.
 */
#include "script/xscript_token.h"

#include "script/xscript_host.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>

namespace {

// A fixed token spelling with its length in characters and its kind; the stored length lets the
// scanner compare without measuring the text.
struct TextKind {
    const wchar_t* text;
    size_t length;
    int32_t kind;
};

// Tried in this order at every token.
constexpr TextKind kKeywords[] = {
    {L"string", 6, XSTOK_STRING}, {L"int", 3, XSTOK_INT},       {L"double", 6, XSTOK_DOUBLE},
    {L"if", 2, XSTOK_IF},         {L"else", 4, XSTOK_ELSE},     {L"while", 5, XSTOK_WHILE},
    {L"return", 6, XSTOK_RETURN}, {L"break", 5, XSTOK_BREAK},   {L"void", 4, XSTOK_VOID},
    {L"for", 3, XSTOK_FOR},       {L"struct", 6, XSTOK_STRUCT},
};

// Two-character operators come before the one-character ones that share their first character, so
// "==" is taken before "=" and "<=" before "<". Characters with no entry here fall through to
// SingleCharKind, so a lone "+" is reached only after "++" and "+=" have failed.
constexpr TextKind kOperators[] = {
    {L"==", 2, XSTOK_EQ},         {L"!=", 2, XSTOK_NE},         {L"<=", 2, XSTOK_LE},
    {L">=", 2, XSTOK_GE},         {L"&&", 2, XSTOK_AND},        {L"||", 2, XSTOK_OR},
    {L"<<", 2, XSTOK_SHL},        {L">>", 2, XSTOK_SHR},        {L"++", 2, XSTOK_INC},
    {L"--", 2, XSTOK_DEC},        {L"*=", 2, XSTOK_MUL_ASSIGN}, {L"/=", 2, XSTOK_DIV_ASSIGN},
    {L"+=", 2, XSTOK_ADD_ASSIGN}, {L"-=", 2, XSTOK_SUB_ASSIGN}, {L"=", 1, XSTOK_ASSIGN},
    {L"<", 1, XSTOK_LT},          {L">", 1, XSTOK_GT},
};

// Single-character tokens; 0 for a character that is none.
int32_t SingleCharKind(wchar_t c) noexcept {
    switch (c) {
    case L'(': return XSTOK_LPAREN;
    case L')': return XSTOK_RPAREN;
    case L'{': return XSTOK_LBRACE;
    case L'}': return XSTOK_RBRACE;
    case L'[': return XSTOK_LBRACKET;
    case L']': return XSTOK_RBRACKET;
    case L'+': return XSTOK_PLUS;
    case L'-': return XSTOK_MINUS;
    case L'*': return XSTOK_STAR;
    case L'/': return XSTOK_SLASH;
    case L'%': return XSTOK_PERCENT;
    case L',': return XSTOK_COMMA;
    case L';': return XSTOK_SEMICOLON;
    case L'!': return XSTOK_NOT;
    case L'&': return XSTOK_AMP;
    case L'|': return XSTOK_BAR;
    case L'^': return XSTOK_CARET;
    case L'~': return XSTOK_TILDE;
    case L'.': return XSTOK_DOT;
    default: return 0;
    }
}

inline bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

// A letter as the run-time library's wide classification sees it (non-ASCII letters included).
inline bool IsLetter(wchar_t c) noexcept {
    // ASCII is decided without a library call; only codes from 128 up go to iswalpha, whose answer
    // depends on the current C locale.
    if (c < 128) return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    return iswalpha(c) != 0;
}

inline bool IsNameChar(wchar_t c) noexcept { return IsLetter(c) || c == L'_' || IsDigit(c); }

// The written form of the fixed kinds; null for identifiers, literals and unknown kinds.
const wchar_t* FixedKindText(int32_t kind) noexcept {
    switch (kind) {
    case XSTOK_NONE: return L"(none)";
    case XSTOK_EOF: return L"(eof)";
    case XSTOK_REMARK: return L"(remark)";
    case XSTOK_LPAREN: return L"(";
    case XSTOK_RPAREN: return L")";
    case XSTOK_LBRACE: return L"{";
    case XSTOK_RBRACE: return L"}";
    case XSTOK_LBRACKET: return L"[";
    case XSTOK_RBRACKET: return L"]";
    case XSTOK_PLUS: return L"+";
    case XSTOK_MINUS: return L"-";
    case XSTOK_STAR: return L"*";
    case XSTOK_SLASH: return L"/";
    case XSTOK_PERCENT: return L"%";
    case XSTOK_COMMA: return L",";
    case XSTOK_SEMICOLON: return L";";
    case XSTOK_NOT: return L"!";
    case XSTOK_AMP: return L"&";
    case XSTOK_BAR: return L"|";
    case XSTOK_CARET: return L"^";
    case XSTOK_TILDE: return L"~";
    case XSTOK_DOT: return L".";
    default: break;
    }
    // Keywords and multi-character operators take their text from the same tables the scanner
    // matches against, so the printed and scanned spellings agree.
    for (const TextKind& k : kKeywords)
        if (k.kind == kind) return k.text;
    for (const TextKind& k : kOperators)
        if (k.kind == kind) return k.text;
    return nullptr;
}

}  // namespace

XString XScriptToken::ToString() const {
    switch (kind) {
    case XSTOK_IDENTIFIER:
    case XSTOK_STRING_CONST: return XString(text);
    case XSTOK_INT_CONST: return FormatString(L"%d", intValue);
    case XSTOK_REAL_CONST: return FormatString(L"%f", realValue);
    default: break;
    }
    const wchar_t* fixed = FixedKindText(kind);
    return XString(fixed ? fixed : L"(?\?\?)");
}

// ---------------------------------------------------------------------------------------------

bool XScriptTokenArray::Add(const XScriptToken& token) noexcept {
    // Capping the count keeps m_count + 1 from overflowing; the caller gets false, as for a failed
    // allocation.
    if (m_count == INT32_MAX) return false;
    // A new block is needed exactly when the count reaches a multiple of kBlockTokens, i.e. at
    // token 0, at token kBlockTokens, and so on.
    if (uint32_t(m_count) % kBlockTokens == 0) {
        // Uninitialized: each record is written as it is added.
        auto* block = static_cast<XScriptToken*>(std::malloc(kBlockBytes));
        if (!block) return false;
        // If the block list cannot grow, the fresh block is freed and the array stays unchanged.
        try {
            m_blocks.push_back(block);
        } catch (...) {
            std::free(block);
            return false;
        }
    }
    // The token is copied into its slot before the count rises, so the count covers only written
    // records.
    new (At(m_count)) XScriptToken(token);
    ++m_count;
    return true;
}

XScriptToken* XScriptTokenArray::GetAt(int32_t index) const {
    // The index must be in range and its block not yet given up by ReleaseBefore; otherwise
    // E_INVALIDARG is thrown.
    if (index < 0 || index >= m_count || !m_blocks[size_t(index) / kBlockTokens]) XThrow(E_INVALIDARG);
    return At(index);
}

// Gives up whole blocks that lie entirely below index and returns the first index still held. With
// blocks of N tokens and index 2N+5, blocks 0 and 1 go and 2N is returned. Each block is first
// offered to reuse and is freed here only when reuse is null or returns false. The entries stay in
// m_blocks as null, so later tokens keep their indexes.
int32_t XScriptTokenArray::ReleaseBefore(int32_t index, BlockReuse reuse, void* context) noexcept {
    if (index > m_count) index = m_count;
    // A negative index releases nothing, and an index past the count is first clamped to the
    // count.
    const size_t blocks = size_t(index < 0 ? 0 : index) / kBlockTokens;
    for (size_t b = 0; b < blocks; ++b) {
        // Blocks already given up by an earlier call are skipped.
        if (!m_blocks[b]) continue;
        // The records need no destruction.
        if (!reuse || !reuse(m_blocks[b], context)) std::free(m_blocks[b]);
        m_blocks[b] = nullptr;
    }
    return int32_t(blocks * kBlockTokens);
}

void XScriptTokenArray::RemoveAll() noexcept {
    // Released blocks are null entries, and freeing null does nothing.
    for (XScriptToken* block : m_blocks) std::free(block);
    m_blocks.clear();
    m_count = 0;
}

// ---------------------------------------------------------------------------------------------

const wchar_t* XScriptLiteralPool::Keep(const wchar_t* text, size_t length) {
    // Equal texts are looked up by linear probing from hash & mask in a power-of-two table; a slot
    // with block < 0 is empty and ends the search.
    uint32_t hash = XScriptHashName(text, length);
    if (!m_slots.empty()) {
        size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.block < 0) break;
            const wchar_t* kept = m_blocks[size_t(s.block)];
            // wcsncmp alone would also match a longer kept text with the same start, so the
            // terminator check also requires equal lengths.
            if (s.hash == hash && wcsncmp(kept, text, length) == 0 && kept[length] == 0) return kept;
        }
    }
    // The byte count of such a text would not fit in INT32_MAX; a null result, like the other
    // failures, becomes E_OUTOFMEMORY in the tokenizer.
    if (length >= size_t(INT32_MAX) / sizeof(wchar_t)) return nullptr;
    // Room in the set first (at most half full), so that a failure leaves the pool as it was.
    if ((m_blocks.size() + 1) * 2 > m_slots.size() && !Grow()) return nullptr;
    auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    if (length) wmemcpy(copy, text, length);
    copy[length] = 0;
    try {
        // Grow reserved room for half the table, and the load check keeps the count within that,
        // so this push_back already has capacity.
        m_blocks.push_back(copy);
    } catch (const std::bad_alloc&) {
        std::free(copy);
        return nullptr;
    }
    size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].block >= 0) i = (i + 1) & mask;
    m_slots[i] = Slot{hash, int32_t(m_blocks.size() - 1)};
    return copy;
}

bool XScriptLiteralPool::Grow() {
    // The table starts at 64 slots and doubles each time, which keeps its size a power of two so
    // that hash & mask selects a slot.
    size_t size = m_slots.empty() ? 64 : m_slots.size() * 2;
    if (size > size_t(INT32_MAX)) return false;
    std::vector<Slot> slots;
    try {
        slots.assign(size, Slot{0, -1});
        // Both allocations happen before anything moves, so a failure returns false with the old
        // table intact.
        m_blocks.reserve(size / 2);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t mask = size - 1;
    for (const Slot& s : m_slots) {
        if (s.block < 0) continue;
        size_t i = s.hash & mask;
        while (slots[i].block >= 0) i = (i + 1) & mask;
        slots[i] = s;
    }
    m_slots.swap(slots);
    return true;
}

// Frees every kept text, so every pointer Keep returned, including those held in tokens, stops
// being valid.
void XScriptLiteralPool::Free() noexcept {
    for (wchar_t* b : m_blocks) std::free(b);
    m_blocks.clear();
    m_slots.clear();
}

// ---------------------------------------------------------------------------------------------

XScriptTokenizer::XScriptTokenizer(XScriptLiteralPool& pool, const int32_t& escapes,
                                   int32_t traceFlag, IXScriptCallback* host) noexcept
    : m_pool(pool), m_traceFlag(traceFlag), m_host(host), m_escapes(escapes) {}

// Moves one character forward, counting lines and columns from 1; a newline starts the next line
// at column 1. At the terminator it does nothing, and it sets m_endOfInput as soon as the
// character after the step is the terminator.
void XScriptTokenizer::Advance() noexcept {
    wchar_t c = *m_pos;
    if (c == 0) return;
    if (c == L'\n') {
        ++line;
        column = 1;
    } else {
        ++column;
    }
    ++m_pos;
    if (*m_pos == 0) m_endOfInput = 1;
}

void XScriptTokenizer::AdvanceBy(size_t count) noexcept {
    while (count--) Advance();
}

// The input's terminator differs from every character of text, so the comparison stops there and
// never reads past the end.
bool XScriptTokenizer::StartsWith(const wchar_t* text) const noexcept {
    const wchar_t* p = m_pos;
    while (*text) {
        if (*p != *text) return false;
        ++p;
        ++text;
    }
    return true;
}

const wchar_t* XScriptTokenizer::KeepText(const wchar_t* text, size_t length) {
    return m_pool.Keep(text, length);
}

void XScriptTokenizer::Trace(const wchar_t* format, ...) {
    if (!m_host) return;
    va_list args;
    va_start(args, format);
    XString text = FormatStringV(format, args);
    va_end(args);
    m_host->OnScriptDebug(text);
}

// Scans one token into token and returns 1, or returns 0 with kind EOF once input is exhausted.
// Matches are tried in this order: keywords, table operators, comments, single characters, quoted
// text, numbers, names. Anything else throws XSERR_TOK_UNDECLARED_IDENTIFIER.
int XScriptTokenizer::NextToken(XScriptToken* token) {
    // Blanks.
    while (*m_pos == L' ' || *m_pos == L'\t' || *m_pos == L'\r' || *m_pos == L'\n') Advance();
    if (*m_pos == 0) m_endOfInput = 1;

    token->Reset();
    token->line = line;
    token->column = column;
    if (m_endOfInput) {
        token->kind = XSTOK_EOF;
        return 0;
    }

    // The first character decides most comparisons; the rest is compared only when it matches.
    const wchar_t first = *m_pos;
    for (const TextKind& k : kKeywords) {
        // A keyword counts only when no name character follows it, so "integer" and "if_x" scan as
        // identifiers.
        if (k.text[0] == first && wcsncmp(m_pos, k.text, k.length) == 0 && !IsNameChar(m_pos[k.length])) {
            token->kind = k.kind;
            AdvanceBy(k.length);
            return 1;
        }
    }
    if (!IsLetter(first)) {   // no operator starts with a letter
        for (const TextKind& k : kOperators) {
            if (k.text[0] == first && wcsncmp(m_pos, k.text, k.length) == 0) {
                token->kind = k.kind;
                AdvanceBy(k.length);
                return 1;
            }
        }
    }
    if (StartsWith(L"/*")) {
        token->kind = XSTOK_REMARK;
        AdvanceBy(2);
        while (!StartsWith(L"*/")) {
            if (m_endOfInput || *m_pos == 0) XScriptThrow(XSERR_TOK_UNEXPECTED_EOF_FOUND_IN_COMMENT);
            Advance();
        }
        AdvanceBy(2);
        return 1;
    }
    if (StartsWith(L"//")) {
        token->kind = XSTOK_REMARK;
        AdvanceBy(2);
        while (*m_pos != 0 && *m_pos != L'\n') Advance();
        return 1;
    }

    wchar_t c = *m_pos;
    // The escape setting is read once, so the whole token is scanned with the same setting.
    const int32_t escapes = m_escapes;
    Advance();
    if (c == 0) {
        token->kind = XSTOK_EOF;
        return 0;
    }
    // A dot followed by a digit is the start of a number such as .5, not the member operator.
    if (int32_t kind = SingleCharKind(c); kind != 0 && !(c == L'.' && IsDigit(*m_pos))) {
        token->kind = kind;
        return 1;
    }
    m_collect.clear();
    // Both double and single quotes open a string constant, which only the same quote closes. With
    // escapes off, a backslash is kept as an ordinary character.
    if (c == L'"' || c == L'\'') {
        const wchar_t quote = c;
        for (;;) {
            wchar_t ch = *m_pos;
            if (escapes && ch == L'\\') {
                Advance();
                if (*m_pos == 0) {
                    token->kind = XSTOK_EOF;
                    XScriptThrow(XSERR_TOK_NEWLINE_IN_CONSTANT);
                }
                switch (*m_pos) {
                case L'b': ch = 8; break;
                case L't': ch = 9; break;
                case L'n': ch = 10; break;
                case L'r': ch = 13; break;
                case L'"':
                case L'\'':
                case L'\\': ch = *m_pos; break;
                default: XScriptThrow(XSERR_TOK_UNRECOG_CHAR_ESCAPCE_SEQUENCE);
                }
                m_collect.push_back(ch);
                Advance();
            } else if (ch == quote) {
                Advance();
                token->kind = XSTOK_STRING_CONST;
                // The collected text goes into the pool, so equal strings in the source share one
                // pointer.
                token->text = KeepText(m_collect.data(), m_collect.size());
                if (!token->text) XThrow(E_OUTOFMEMORY);
                return 1;
            } else if (ch == 0) {
                token->kind = XSTOK_EOF;
                XScriptThrow(XSERR_TOK_NEWLINE_IN_CONSTANT);
            } else {
                m_collect.push_back(ch);
                Advance();
            }
        }
    }
    // Letters, digits, dots and underscores are all collected, so a bad tail such as 12abc reaches
    // ScanNumber whole and is rejected there instead of splitting into a number and a name.
    if (IsDigit(c) || c == L'.') {
        m_collect.push_back(c);
        while (IsLetter(*m_pos) || IsDigit(*m_pos) || *m_pos == L'.' || *m_pos == L'_') {
            m_collect.push_back(*m_pos);
            Advance();
        }
        ScanNumber(m_collect.data(), m_collect.size(), token);
        return 1;
    }
    if (IsLetter(c) || c == L'_') {
        m_collect.push_back(c);
        while (IsNameChar(*m_pos)) {
            m_collect.push_back(*m_pos);
            Advance();
        }
        token->kind = XSTOK_IDENTIFIER;
        token->text = KeepText(m_collect.data(), m_collect.size());
        if (!token->text) XThrow(E_OUTOFMEMORY);
        return 1;
    }
    XScriptThrow(XSERR_TOK_UNDECLARED_IDENTIFIER);
}

// Reads a collected number. A 0x or 0b prefix selects base 16 or base 2, and one dot makes the
// number a real. Every other character must be a digit of the base, with hex letters in lower case
// only. So 0x1f gives 31, while 0x1F and 1e5 throw XSERR_TOK_BAD_SUFFIX_ON_NUMBER.
void XScriptTokenizer::ScanNumber(const wchar_t* s, size_t length, XScriptToken* token) {
    uint32_t base = 10;
    size_t i = 0;
    if (length >= 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) {
        base = 16;
        i = 2;
        if (length == 2) XScriptThrow(XSERR_TOK_HEX_CONSTANT_MUST_HAVE_AT_LEAST_ONE_HEX_DIGHT);
    } else if (length >= 2 && s[0] == L'0' && (s[1] == L'b' || s[1] == L'B')) {
        base = 2;
        i = 2;
        if (length == 2) XScriptThrow(XSERR_TOK_BIN_CONSTANT_MUST_HAVE_AT_LEAST_ONE_BIN_DIGHT);
    }
    uint32_t intValue = 0;   // wraps at 32 bits
    bool wrapped = false;
    double real = 0;
    bool fraction = false;
    double f = 1;
    for (; i < length; ++i) {
        wchar_t ch = s[i];
        if (ch == L'.') {
            if (fraction) XScriptThrow(XSERR_TOK_INVALID_REAL_NUM_FORMAT);
            fraction = true;
            // Fraction digits are weighted by powers of 1/base: 1.25 adds 2*0.1 and 5*0.01 to 1,
            // and 0x.8 gives 8/16 = 0.5.
            f = 1.0 / base;
            continue;
        }
        int digit = -1;
        if (ch >= L'0' && ch <= L'9') digit = ch - L'0';
        else if (base == 16 && ch >= L'a' && ch <= L'f') digit = ch - L'a' + 10;
        if (digit < 0 || uint32_t(digit) >= base) XScriptThrow(XSERR_TOK_BAD_SUFFIX_ON_NUMBER);
        if (!fraction) {
            // The 64-bit product shows when 32 bits overflow: 4294967296 sets wrapped and leaves
            // intValue at 0. The real value keeps accumulating the unwrapped digits, but only
            // reals use it.
            const uint64_t next = uint64_t(intValue) * base + uint32_t(digit);
            wrapped = wrapped || next > UINT32_MAX;
            intValue = uint32_t(next);
            real = real * base + digit;
        } else {
            real += digit * f;
            f /= base;
        }
    }
    if (fraction) {
        token->kind = XSTOK_REAL_CONST;
        token->realValue = real;
    } else {
        token->kind = XSTOK_INT_CONST;
        // The 32 bits are taken as signed, so 0xffffffff reads as -1 with wrapped still false.
        token->intValue = int32_t(intValue);
        token->wrapped = wrapped;
    }
}

// Tokenizes the whole source and returns 1, or returns 0 with errorCode set; tokens added before
// an error stay in tokens. A null source is treated as empty and yields a single EOF token.
int XScriptTokenizer::Tokenize(const wchar_t* source) {
    static const wchar_t kEmpty[] = L"";
    m_pos = source ? source : kEmpty;
    line = 1;
    column = 1;
    errorCode = 0;
    m_endOfInput = 0;
    if (m_traceFlag) Trace(L"@@b토큰 파싱 시작");
    try {
        XScriptToken token;
        for (;;) {
            const int more = NextToken(&token);
            // Comments are dropped before adding. The EOF token is added and then ends the loop,
            // so a successful run always ends with EOF.
            if (token.kind == XSTOK_REMARK) continue;
            if (!tokens.Add(token)) XThrow(E_OUTOFMEMORY);
            if (!more) break;
            // The trace shows the index the token just took.
            if (m_traceFlag)
                Trace(L" @@<%d@@> (%d,%d) @@r@@<%s", tokens.GetCount() - 1, token.line,
                      token.column, token.ToString().GetString());
        }
    } catch (COMMERR code) {
        errorCode = code;
        return 0;
    }
    if (m_traceFlag) Trace(L"@@b토큰 파싱 완료");
    return 1;
}
