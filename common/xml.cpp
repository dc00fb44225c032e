/*
 * Reads an XML text into a tree of XXmlElement nodes, with the document itself as the root. Parse
 * turns the raw bytes into a wide string and calls ParseText. ParseText drives the recursive
 * ReadNode, which uses ReadTag and ReadToken; both walk the text through PeekChar and NextChar.
 * The cursor, line, column, pending line break and last token's text and data are members shared
 * by all these steps. A syntax error goes through Raise, which stores the code and unwinds to
 * ParseText by an exception.
 */
#include "common/xml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Thrown inside the reader after the code is stored; caught by ParseText.
struct XmlFailure {};

bool IsWhiteSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Adds a non-negative amount to a position counter without overflowing it.
int32_t SaturatingAdd(int32_t value, int32_t add) {
    // Example: INT32_MAX - 1 plus 5 stays at INT32_MAX instead of wrapping.
    if (add < 0) add = 0;
    return value > INT32_MAX - add ? INT32_MAX : value + add;
}

// Replaces the five predefined entities in one pass from left to right.
void ReplaceEntities(std::wstring& s) {
    // A single pass means replaced text is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
    // An '&' that starts none of the five names, as in "&#65;", is copied unchanged.
    if (s.find(L'&') == std::wstring::npos) return;
    static const struct { const wchar_t* name; size_t length; wchar_t ch; } kEntities[] = {
        {L"&amp;", 5, L'&'}, {L"&gt;", 4, L'>'}, {L"&lt;", 4, L'<'},
        {L"&quot;", 6, L'"'}, {L"&apos;", 6, L'\''},
    };
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s[i] == L'&') {
            bool replaced = false;
            for (const auto& e : kEntities) {
                if (s.compare(i, e.length, e.name) == 0) {
                    out += e.ch;
                    i += e.length;
                    replaced = true;
                    break;
                }
            }
            if (replaced) continue;
        }
        out += s[i++];
    }
    s = std::move(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XXmlElement

XXmlElement::~XXmlElement() {
    Clear();
}

void XXmlElement::Clear() noexcept {
    kind = XML_NODE_EMPTY;
    name.Empty();
    text.Empty();
    attributes.RemoveAll();
    line = 0;
    column = 0;
    children.clear();
}

XXmlAttribute* XXmlElement::FindAttribute(const XString& attributeName) {
    for (XXmlAttribute& a : attributes) {
        if (a.name == attributeName) return &a;
    }
    return nullptr;
}

const XXmlAttribute* XXmlElement::FindAttribute(const XString& attributeName) const {
    return const_cast<XXmlElement*>(this)->FindAttribute(attributeName);
}

uint32_t XXmlElement::AddAttribute(const XString& attributeName, const XString& value) {
    // A name already present is refused with XML_ERR_DUPLICATE_ATTRIBUTE, and the list stays as it
    // was.
    if (FindAttribute(attributeName)) return XML_ERR_DUPLICATE_ATTRIBUTE;
    attributes.push_back({attributeName, value});
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Conversion

wchar_t* CodePageToWide(const char* bytes, size_t length, UINT codePage) {
    // The result comes from calloc and the caller frees it. An empty input gives an empty string.
    // A null input, a length of INT_MAX or more, or a conversion that fails or needs more than one
    // unit per byte gives null.
    if (!bytes || length >= size_t(INT_MAX)) return nullptr;
    auto* wide = static_cast<wchar_t*>(calloc(length + 1, sizeof(wchar_t)));
    if (!wide || length == 0) return wide;
    const int written = MultiByteToWideChar(codePage, 0, bytes, int(length), wide, int(length));
    if (written <= 0) {
        free(wide);
        return nullptr;
    }
    wide[written] = 0;
    return wide;
}

wchar_t* CodePageToWide(const char* bytes, UINT codePage) {
    if (!bytes) return nullptr;
    return CodePageToWide(bytes, strlen(bytes), codePage);
}

// ---------------------------------------------------------------------------------------------
// XXmlDocument

XXmlDocument::~XXmlDocument() = default;   // `raw` frees itself, the element clears itself

int XXmlDocument::Parse() {
    const uint8_t* p = raw.data;
    const size_t n = p && raw.size > 0 ? size_t(raw.size) : 0;
    // An empty document still goes through ParseText, which clears the tree and fails with
    // XML_ERR_UNEXPECTED_END.
    if (n == 0) return ParseText(L"");

    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // UTF-16LE: the whole units after the mark; an odd last byte is not read.
        const size_t units = (n - 2) / 2;
        auto* wide = static_cast<wchar_t*>(calloc(units + 1, sizeof(wchar_t)));
        if (!wide) {
            error = {XML_ERR_MEMORY, 0};
            return 0;
        }
        memcpy(wide, p + 2, units * sizeof(wchar_t));
        const int result = ParseText(wide);
        free(wide);
        return result;
    }

    UINT codePage = CP_ACP;
    size_t start = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        codePage = CP_UTF8;
        start = 3;
    }
    const char* bytes = reinterpret_cast<const char*>(p) + start;
    // strnlen stops at the first NUL byte, so nothing after it is read.
    const size_t length = n > start ? strnlen(bytes, n - start) : 0;

    static const char kDeclaration[] = "<?xml";
    constexpr size_t kDeclarationLength = sizeof kDeclaration - 1;
    // Without a mark the bytes are ANSI, unless the text starts with "<?xml" and a quoted UTF-8
    // name appears between there and the first '>' (or the end). For <?xml version="1.0"
    // encoding="UTF-8"?> the match is "UTF-8".
    if (codePage == CP_ACP && length >= kDeclarationLength &&
        memcmp(bytes, kDeclaration, kDeclarationLength) == 0) {
        static const char* const kUtf8Names[] = {
            "\"utf-8\"", "'utf-8'", "\"UTF-8\"", "'UTF-8'",
            "\"utf8\"",  "'utf8'",  "\"UTF8\"",  "'UTF8'",
        };
        const char* close = static_cast<const char*>(
            memchr(bytes + kDeclarationLength, '>', length - kDeclarationLength));
        const size_t end = close ? size_t(close - bytes) : length;
        for (size_t i = kDeclarationLength; i < end && codePage == CP_ACP; ++i) {
            for (const char* name : kUtf8Names) {
                const size_t nameLength = strlen(name);
                if (nameLength <= end - i && memcmp(bytes + i, name, nameLength) == 0) {
                    codePage = CP_UTF8;
                    break;
                }
            }
        }
    }

    wchar_t* wide = CodePageToWide(bytes, length, codePage);
    if (!wide) return 0;
    const int result = ParseText(wide);
    free(wide);
    return result;
}

int XXmlDocument::ParseText(const wchar_t* source) {
    Clear();
    error = {};
    line = 0;
    column = 0;
    newLinePending = 1;
    current = source ? source : L"";
    UpdateAtEnd();

    int result = 0;
    try {
        for (;;) {
            // Only an element may be the root. Instructions before it are read and dropped, and
            // text, CDATA or an end tag coming first raises XML_ERR_NO_ROOT_ELEMENT.
            const XmlNodeOutcome outcome = ReadNode(*this, 1);
            if (outcome == XmlNodeOutcome::InstructionNode) {
                Clear();   // instructions before the root are dropped
                continue;
            }
            if (outcome == XmlNodeOutcome::ElementNode || outcome == XmlNodeOutcome::EmptyElement)
                break;
            Raise(XML_ERR_NO_ROOT_ELEMENT);
        }
        // After the root only comments and white space may follow; for trailing white space
        // ReadToken returns End.
        while (!atEnd) {
            const Token token = ReadToken(false);
            if (token == Token::Comment) continue;
            if (token == Token::End) break;
            Raise(XML_ERR_CONTENT_AFTER_ROOT);
        }
        result = 1;
    } catch (const XmlFailure&) {
        result = 0;
    } catch (const XException&) {
        error = {XML_ERR_MEMORY, 0};
    } catch (const std::bad_alloc&) {
        error = {XML_ERR_MEMORY, 0};
    }
    current = nullptr;
    tokenText.Empty();
    tokenData.Empty();
    return result;
}

void XXmlDocument::Raise(uint32_t code) {
    error = {code, 0};
    throw XmlFailure{};
}

// The next character without taking it; carriage returns count as nothing.
wchar_t XXmlDocument::PeekChar() {
    while (*current == L'\r') ++current;
    // Skipping moves current past the carriage returns, so a CR LF pair counts as one line break
    // and no CR reaches names or text.
    return *current;
}

void XXmlDocument::UpdateAtEnd() {
    atEnd = PeekChar() == 0;
}

wchar_t XXmlDocument::NextChar() {
    // Lines are counted lazily: the line break belongs to the line it ends, and the next character
    // starts the new line at column 1. Example "ab\nc": a is 1:1, b 1:2, the break 1:3, c 2:1. A
    // tab advances by tabWidth.
    if (newLinePending) {
        line = SaturatingAdd(line, 1);
        column = 0;
        newLinePending = 0;
    }
    const wchar_t c = PeekChar();
    if (c == 0) return 0;
    ++current;
    if (c == L'\n') {
        newLinePending = 1;
        column = SaturatingAdd(column, 1);
    } else if (c == L'\t') {
        column = SaturatingAdd(column, tabWidth);
    } else {
        column = SaturatingAdd(column, 1);
    }
    UpdateAtEnd();
    return c;
}

// Takes literal when the text continues with it; otherwise nothing moves.
bool XXmlDocument::Expect(const wchar_t* literal) {
    // The state is kept in the member `saved`, so a failed match rolls back a partly matched
    // literal, line and column included.
    saved = {current, newLinePending, line, column};
    for (const wchar_t* l = literal; *l; ++l) {
        if (NextChar() != *l) {
            current = saved.current;
            newLinePending = saved.newLinePending;
            line = saved.line;
            column = saved.column;
            UpdateAtEnd();
            return false;
        }
    }
    return true;
}

void XXmlDocument::SkipWhiteSpace() {
    while (IsWhiteSpace(PeekChar())) NextChar();
}

// Reads the text up to terminator into content and takes the terminator; the end of the text
// before it raises errorIfEnd.
void XXmlDocument::ReadUntil(const wchar_t* terminator, uint32_t errorIfEnd, XString& content) {
    std::wstring s;
    // The terminator is tried at each position before a character is taken, so with "-->" the text
    // "a--b-->" yields "a--b".
    while (!Expect(terminator)) {
        const wchar_t c = NextChar();
        if (c == 0) Raise(errorIfEnd);
        s += c;
    }
    content = XString(s);
}

// After "<?": the target runs to the first white space (taken as the delimiter) or to "?>";
// the data runs from there to "?>".
void XXmlDocument::ReadInstruction() {
    std::wstring target;
    tokenData.Empty();
    // Example: <?xml version="1.0"?> gives target "xml" and data version="1.0"; <?pi?> gives
    // target "pi" and empty data.
    for (;;) {
        const wchar_t c = PeekChar();
        if (c == 0) Raise(XML_ERR_INSTRUCTION_NOT_CLOSED);
        if (IsWhiteSpace(c)) {
            NextChar();
            ReadUntil(L"?>", XML_ERR_INSTRUCTION_NOT_CLOSED, tokenData);
            break;
        }
        if (Expect(L"?>")) break;
        target += NextChar();
    }
    tokenText = XString(target);
}

XXmlDocument::Token XXmlDocument::ReadToken(bool tagMode) {
    // Reaching the end is an error only when no character is left at all; when only white space is
    // left, End is returned.
    if (PeekChar() == 0) Raise(XML_ERR_UNEXPECTED_END);
    SkipWhiteSpace();
    wchar_t c = PeekChar();
    if (c == 0) return Token::End;

    if (c == L'<') {
        NextChar();
        // Inside a tag a '<' is only reported; ReadTag then raises XML_ERR_WRONG_TOKEN_IN_TAG.
        if (tagMode) return Token::TagOpen;
        c = PeekChar();
        if (c == L'!') {
            NextChar();
            if (Expect(L"--")) {
                XString discarded;
                ReadUntil(L"-->", XML_ERR_COMMENT_NOT_CLOSED, discarded);
                return Token::Comment;
            }
            if (Expect(L"[CDATA[")) {
                ReadUntil(L"]]>", XML_ERR_CDATA_NOT_CLOSED, tokenText);
                return Token::CData;
            }
            Raise(XML_ERR_BAD_DECLARATION);
        }
        if (c == L'?') {
            NextChar();
            ReadInstruction();
            return Token::Instruction;
        }
        return Token::TagOpen;
    }
    if (c == L'>') {
        NextChar();
        return Token::TagClose;
    }

    std::wstring s;
    if (tagMode) {
        if (c == L'/') {
            NextChar();
            return Token::Slash;
        }
        if (c == L'=') {
            NextChar();
            return Token::Equals;
        }
        // A quoted value may not contain '<' or reach the end. It must be followed by white space,
        // '/', '>', '?' or the end, so a="1"b="2" raises XML_ERR_SPACE_EXPECTED.
        if (c == L'"' || c == L'\'') {
            const wchar_t quote = NextChar();
            for (;;) {
                const wchar_t v = PeekChar();
                if (v == 0 || v == L'<') Raise(XML_ERR_VALUE_NOT_CLOSED);
                NextChar();
                if (v == quote) break;
                s += v;
            }
            const wchar_t after = PeekChar();
            if (after != 0 && !IsWhiteSpace(after) && after != L'/' && after != L'>' && after != L'?')
                Raise(XML_ERR_SPACE_EXPECTED);
            ReplaceEntities(s);
            tokenText = XString(s);
            return Token::Value;
        }
        for (;;) {
            const wchar_t n = PeekChar();
            if (n == 0 || IsWhiteSpace(n) || n == L'/' || n == L'<' || n == L'=' || n == L'>') break;
            s += NextChar();
        }
        tokenText = XString(s);
        return Token::Name;
    }

    // Content text runs to the next '<'. Leading white space was skipped above; trailing white
    // space stays.
    for (;;) {
        const wchar_t n = PeekChar();
        if (n == 0 || n == L'<') break;
        s += NextChar();
    }
    ReplaceEntities(s);
    tokenText = XString(s);
    return Token::Text;
}

// Called after the '<' is taken. A '/' as the first token makes an end tag, whose name is stored
// for ReadNode to match; a '/' later makes an empty element. The first name is the element's, and
// each later name needs '=' and a quoted value. Example: <a x="1"/> gives name a, attribute x = 1
// and Empty.
XXmlDocument::TagKind XXmlDocument::ReadTag(XXmlElement& node) {
    node.kind = XML_NODE_ELEMENT;
    bool first = true;
    bool named = false;
    for (;;) {
        const Token token = ReadToken(true);
        if (token == Token::TagClose) return TagKind::Start;
        if (token == Token::Slash) {
            if (first) {
                if (ReadToken(true) != Token::Name) Raise(XML_ERR_END_TAG_NAME_EXPECTED);
                node.name = tokenText;
                if (ReadToken(true) != Token::TagClose) Raise(XML_ERR_TAG_CLOSE_MISSING);
                return TagKind::End;
            }
            if (ReadToken(true) != Token::TagClose) Raise(XML_ERR_TAG_CLOSE_MISSING);
            return TagKind::Empty;
        }
        if (token == Token::Name) {
            if (!named) {
                node.name = tokenText;
                named = true;
            } else {
                const XString attributeName = tokenText;
                if (ReadToken(true) != Token::Equals) Raise(XML_ERR_EQUALS_EXPECTED);
                if (ReadToken(true) != Token::Value) Raise(XML_ERR_VALUE_EXPECTED);
                if (node.AddAttribute(attributeName, tokenText) != 0)
                    Raise(XML_ERR_DUPLICATE_ATTRIBUTE);
            }
        } else if (token == Token::End) {
            Raise(XML_ERR_TAG_NOT_CLOSED);
        } else {
            Raise(XML_ERR_WRONG_TOKEN_IN_TAG);
        }
        first = false;
    }
}

XmlNodeOutcome XXmlDocument::ReadNode(XXmlElement& node, int depth) {
    for (;;) {
        const Token token = ReadToken(false);
        if (token == Token::Comment) continue;
        // The position recorded is where reading the token ended; for a tag that is the column of
        // its '<'.
        node.line = line;
        node.column = column;
        switch (token) {
        case Token::TagOpen: {
            const TagKind tag = ReadTag(node);
            if (tag == TagKind::End) return XmlNodeOutcome::EndTag;
            // The depth test comes after the end-tag check, so closing tags are never counted; the
            // root is depth 1.
            if (depth > XML_MAX_DEPTH) Raise(XML_ERR_TOO_DEEP);
            if (tag == TagKind::Empty) return XmlNodeOutcome::EmptyElement;
            for (;;) {
                auto child = std::make_unique<XXmlElement>();
                const XmlNodeOutcome outcome = ReadNode(*child, depth + 1);
                // An EndTag outcome means this slot read the closing tag of the node. Its name
                // must equal the node's name, and the slot is dropped. Any other outcome, text and
                // CDATA included, becomes a child.
                if (outcome == XmlNodeOutcome::EndTag) {
                    if (!(child->name == node.name)) Raise(XML_ERR_END_TAG_MISMATCH);
                    return XmlNodeOutcome::ElementNode;
                }
                node.children.push_back(std::move(child));
            }
        }
        // CDATA and text keep their content in name, not text. Instructions keep the target in
        // name and the data in text.
        case Token::CData:
            node.kind = XML_NODE_CDATA;
            node.name = tokenText;
            return XmlNodeOutcome::CDataNode;
        case Token::Instruction:
            if (tokenText == L"xml") continue;   // the declaration
            node.kind = XML_NODE_INSTRUCTION;
            node.name = tokenText;
            node.text = tokenData;
            return XmlNodeOutcome::InstructionNode;
        case Token::Text:
            node.kind = XML_NODE_TEXT;
            node.name = tokenText;
            return XmlNodeOutcome::TextNode;
        default:
            continue;   // a stray '>' in content; at the end the next read raises
        }
    }
}
