// Tokens of the script language and the tokenizer that makes them.
//
// A tokenizer lives for one run of a text. It turns the UTF-16 source into an array of token
// records ending with exactly one XSTOK_EOF token. The texts of identifiers and string
// literals are kept in the engine's literal pool, which outlives the tokens: the syntax tree
// points into it.
#pragma once
#include "common/xstring.h"
#include "script/xscript_error.h"
#include <cstdint>
#include <string>
#include <vector>

class IXScriptCallback;

enum XScriptTokenKind : int32_t {
    XSTOK_NONE = 0,
    XSTOK_EOF = 1,
    XSTOK_REMARK = 2,
    XSTOK_STRING = 4,
    XSTOK_INT = 5,
    XSTOK_DOUBLE = 6,
    XSTOK_VOID = 7,
    XSTOK_IF = 8,
    XSTOK_ELSE = 9,
    XSTOK_WHILE = 10,
    XSTOK_RETURN = 11,
    XSTOK_BREAK = 12,
    XSTOK_FOR = 13,
    XSTOK_STRUCT = 14,
    XSTOK_IDENTIFIER = 16,
    XSTOK_STRING_CONST = 17,
    XSTOK_INT_CONST = 18,
    XSTOK_REAL_CONST = 19,
    XSTOK_EQ = 20,
    XSTOK_NE = 21,
    XSTOK_LE = 22,
    XSTOK_GE = 23,
    XSTOK_AND = 24,
    XSTOK_OR = 25,
    XSTOK_SHL = 26,
    XSTOK_SHR = 27,
    XSTOK_INC = 28,
    XSTOK_DEC = 29,
    XSTOK_LT = 30,
    XSTOK_GT = 31,
    XSTOK_LPAREN = 32,
    XSTOK_RPAREN = 33,
    XSTOK_LBRACE = 34,
    XSTOK_RBRACE = 35,
    XSTOK_LBRACKET = 36,
    XSTOK_RBRACKET = 37,
    XSTOK_MUL_ASSIGN = 38,
    XSTOK_DIV_ASSIGN = 39,
    XSTOK_ADD_ASSIGN = 40,
    XSTOK_SUB_ASSIGN = 41,
    XSTOK_ASSIGN = 42,
    XSTOK_PLUS = 43,
    XSTOK_MINUS = 44,
    XSTOK_STAR = 45,
    XSTOK_SLASH = 46,
    XSTOK_PERCENT = 47,
    XSTOK_COMMA = 48,
    XSTOK_SEMICOLON = 49,
    XSTOK_NOT = 50,
    XSTOK_AMP = 51,
    XSTOK_BAR = 52,
    XSTOK_CARET = 53,
    XSTOK_TILDE = 54,
    XSTOK_DOT = 55,
};

// A record takes 20 bytes: the kind and the flag share 4, and the record is packed to 4 bytes,
// which puts the 8-byte value at offset 12, read unaligned at full speed. The text of a run is
// held as records all at once and every syntax node carries a copy, so their size is much of the
// memory a large text takes.
#pragma pack(push, 4)
struct XScriptToken {
    int16_t kind = XSTOK_NONE;   // an XScriptTokenKind
    int16_t wrapped = 0;   // XSTOK_INT_CONST: the digits' value passes 32 bits (intValue keeps the low 32)
    int32_t line = -1;     // position of the first character, from 1; -1 when never positioned
    int32_t column = -1;
    union {
        const wchar_t* text;   // identifiers and string literals: a literal-pool text
        int32_t intValue;      // XSTOK_INT_CONST
        double realValue;      // XSTOK_REAL_CONST
        uint64_t raw;
    };

    XScriptToken() noexcept : raw(0) {}
    // Back to the state of a record never positioned: kind 0, value 0, line and column -1.
    void Reset() noexcept {
        kind = XSTOK_NONE;
        line = column = -1;
        wrapped = 0;
        raw = 0;
    }
    // The written form: keyword and operator text, an identifier's or literal's text, "%d" of
    // an integer literal, "%f" of a real literal, "(none)", "(eof)", "(remark)"; "(???)" for a
    // kind outside the table.
    XString ToString() const;
};
#pragma pack(pop)

// The token records of one run, in order, kept in blocks of kBlockTokens records that never
// move: a record's address stays valid until its block is released, and no record is copied as
// the array grows. The parser releases the blocks before the construct it is at, so that their
// memory serves the syntax tree.
class XScriptTokenArray {
public:
    XScriptTokenArray() noexcept = default;
    ~XScriptTokenArray() { RemoveAll(); }
    XScriptTokenArray(const XScriptTokenArray&) = delete;
    XScriptTokenArray& operator=(const XScriptTokenArray&) = delete;

    // Appends a copy of the record; false (nothing added) when the array cannot grow.
    bool Add(const XScriptToken& token) noexcept;
    // The record at index; XException(E_INVALIDARG) at or past the count or in a released block.
    XScriptToken* GetAt(int32_t index) const;
    // The record at index, which the caller has checked: 0 <= index < GetCount(), not released.
    XScriptToken* At(int32_t index) const noexcept {
        return &m_blocks[size_t(index) / kBlockTokens][size_t(index) % kBlockTokens];
    }
    int32_t GetCount() const noexcept { return m_count; }
    // Lets go of the blocks that hold only records before index; the count stays. Each is first
    // offered to reuse, when given: a block it takes (returns true for) is its own from then on,
    // kBlockBytes from std::malloc; the others are freed. Returns the first index still readable.
    using BlockReuse = bool (*)(void* block, void* context);
    int32_t ReleaseBefore(int32_t index, BlockReuse reuse = nullptr, void* context = nullptr) noexcept;
    // Frees every block; the count becomes 0.
    void RemoveAll() noexcept;

    // The bytes of one block (20 KB), taken from the ordinary heap.
    static constexpr size_t kBlockBytes = 1024 * sizeof(XScriptToken);

private:
    static constexpr uint32_t kBlockTokens = uint32_t(kBlockBytes / sizeof(XScriptToken));

    std::vector<XScriptToken*> m_blocks;   // null once released
    int32_t m_count = 0;
};

// The engine's store of identifier and string-literal texts. Texts live until Free (the engine's
// unload) or the pool's end. An identical text is stored once and handed out again, so running
// the same call text over and over does not grow the pool.
class XScriptLiteralPool {
public:
    XScriptLiteralPool() = default;
    ~XScriptLiteralPool() { Free(); }
    XScriptLiteralPool(const XScriptLiteralPool&) = delete;
    XScriptLiteralPool& operator=(const XScriptLiteralPool&) = delete;

    // The pool's NUL-terminated copy of text[0..length); null when it cannot be allocated.
    const wchar_t* Keep(const wchar_t* text, size_t length);
    // Frees every text.
    void Free() noexcept;
    // Number of texts held.
    int32_t GetCount() const noexcept { return int32_t(m_blocks.size()); }

private:
    bool Grow();
    std::vector<wchar_t*> m_blocks;   // in the order they were kept
    struct Slot {
        uint32_t hash;
        int32_t block;   // index into m_blocks, -1 when free
    };
    std::vector<Slot> m_slots;        // open-addressing set over m_blocks, size a power of two
};

// Hash of a name as the engine's tables use it: h = 33 * h + code unit, from 0.
inline uint32_t XScriptHashName(const wchar_t* text, size_t length) noexcept {
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i) h = h * 33u + uint16_t(text[i]);
    return h;
}

class XScriptTokenizer {
public:
    // pool: where identifier and literal texts are kept; escapes: the engine's option, read at
    // every string literal; traceFlag: trace each token to host's debug output (host may be null).
    XScriptTokenizer(XScriptLiteralPool& pool, const int32_t& escapes, int32_t traceFlag,
                     IXScriptCallback* host) noexcept;
    XScriptTokenizer(XScriptLiteralPool&, const int32_t&&, int32_t, IXScriptCallback*) = delete;

    // Reads the whole text into tokens. 1 on success; 0 on failure with errorCode and
    // line/column (the reading position at the failure) set, the tokens read so far kept.
    // Running out of memory throws XException(E_OUTOFMEMORY).
    int Tokenize(const wchar_t* source);
    // Reads one token into the record: 1 when read, 0 at the end of the input (the record then
    // holds XSTOK_EOF and the end's position). Throws COMMERR on a malformed token.
    int NextToken(XScriptToken* token);
    // Makes the collected characters of a number an XSTOK_INT_CONST or XSTOK_REAL_CONST, or
    // throws COMMERR.
    void ScanNumber(const wchar_t* chars, size_t length, XScriptToken* token);
    // The pool's copy of the text; null when it cannot be allocated.
    const wchar_t* KeepText(const wchar_t* text, size_t length);
    // Formats a trace line and sends it to the host's debug output, if there is a host.
    void Trace(const wchar_t* format, ...);

    XScriptTokenArray tokens;
    int32_t line = 1;
    int32_t column = 1;
    uint32_t errorCode = 0;

private:
    void Advance() noexcept;
    bool StartsWith(const wchar_t* text) const noexcept;
    void AdvanceBy(size_t count) noexcept;

    XScriptLiteralPool& m_pool;
    const wchar_t* m_pos = nullptr;
    int32_t m_endOfInput = 0;
    int32_t m_traceFlag;
    IXScriptCallback* m_host;
    const int32_t& m_escapes;
    std::wstring m_collect;   // characters of the token being read, reused across tokens
};
