// The framework's XML reader: skin documents and markup become trees of XXmlElement nodes.
//
// Subset of XML 1.0: elements, attributes in single or double quotes, the five predefined
// entities (&amp; &lt; &gt; &quot; &apos;), comments, CDATA sections and processing
// instructions; no DOCTYPE, no numeric character references, no namespaces, no validation.
// Tag and attribute names compare case-sensitively. The first error ends the parse with a
// code of the 0xBAD6xxxx family and the line and column reached.
#pragma once
#include <windows.h>

#include "common/buffer.h"
#include "common/xstring.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// Error codes of the XML family.
enum XXmlError : uint32_t {
    XML_ERR_GENERAL = 0xBAD60000,
    XML_ERR_FILE_OPEN = 0xBAD60001,
    XML_ERR_MEMORY = 0xBAD60002,
    XML_ERR_FILE_READ = 0xBAD60003,
    XML_ERR_CODEPAGE = 0xBAD60004,
    XML_ERR_TAG_NOT_CLOSED = 0xBAD60005,        // the text ends after white space in a tag
    XML_ERR_INSTRUCTION_END = 0xBAD60006,       // "?>" missing
    XML_ERR_UNEXPECTED_END = 0xBAD60007,        // a token is asked for when nothing is left
    XML_ERR_TAG_CLOSE_MISSING = 0xBAD60008,     // '>' missing after an end tag or a '/'
    XML_ERR_WRONG_TOKEN_IN_TAG = 0xBAD60009,
    XML_ERR_EQUALS_EXPECTED = 0xBAD6000A,
    XML_ERR_VALUE_EXPECTED = 0xBAD6000B,
    XML_ERR_DUPLICATE_ATTRIBUTE = 0xBAD6000C,
    XML_ERR_CONTENT_AFTER_ROOT = 0xBAD6000D,
    XML_ERR_END_TAG_MISMATCH = 0xBAD6000E,
    XML_ERR_NO_ROOT_ELEMENT = 0xBAD6000F,
    XML_ERR_END_TAG_NAME_EXPECTED = 0xBAD60010,
    XML_ERR_SPACE_EXPECTED = 0xBAD60011,        // a closing quote followed by a name or value
    XML_ERR_COMMENT_NOT_CLOSED = 0xBAD60012,
    XML_ERR_CDATA_NOT_CLOSED = 0xBAD60013,
    XML_ERR_BAD_DECLARATION = 0xBAD60014,       // "<!" followed by neither "--" nor "[CDATA["
    XML_ERR_INSTRUCTION_NOT_CLOSED = 0xBAD60015,
    XML_ERR_UNKNOWN_TOKEN = 0xBAD60016,
    XML_ERR_VALUE_NOT_CLOSED = 0xBAD60017,
    // Elements nested deeper than XML_MAX_DEPTH: reported with the general code.
    XML_ERR_TOO_DEEP = XML_ERR_GENERAL,
};

// Deepest element nesting accepted (the root element is at depth 1). Deeper documents fail
// with XML_ERR_TOO_DEEP instead of exhausting the stack of the reader or of its users.
constexpr int XML_MAX_DEPTH = 2000;

enum XXmlNodeKind : int32_t {
    XML_NODE_EMPTY = 0,         // a document before parsing
    XML_NODE_ELEMENT = 1,
    XML_NODE_CDATA = 2,
    XML_NODE_INSTRUCTION = 3,
    XML_NODE_TEXT = 4,
};

struct XXmlAttribute {
    XString name;
    XString value;
};

// Attributes in document order.
class XXmlAttributeList : public std::list<XXmlAttribute> {
public:
    // Removes every attribute, releasing its name and value.
    void RemoveAll() noexcept { clear(); }
};

class XXmlElement {
public:
    XXmlElement() = default;
    ~XXmlElement();
    XXmlElement(const XXmlElement&) = delete;
    XXmlElement& operator=(const XXmlElement&) = delete;

    // Empties the node: kind 0, no name, no attributes, position 0, children deleted.
    void Clear() noexcept;
    // The attribute whose name equals name exactly (case-sensitive), null when none. The
    // list is walked from its first entry and nothing changes.
    XXmlAttribute* FindAttribute(const XString& name);
    const XXmlAttribute* FindAttribute(const XString& name) const;
    // Appends an attribute: 0, or XML_ERR_DUPLICATE_ATTRIBUTE when the name is already present.
    uint32_t AddAttribute(const XString& name, const XString& value);
    void RemoveAllAttributes() noexcept { attributes.RemoveAll(); }

    int32_t kind = XML_NODE_EMPTY;
    XString name;    // tag name; content of a text or CDATA node; target of an instruction
    XString text;    // data of a processing instruction
    XXmlAttributeList attributes;
    std::vector<std::unique_ptr<XXmlElement>> children;   // owned, in document order
    int32_t line = 0;     // reader position right after the node's first token
    int32_t column = 0;
};

struct XXmlErrorRecord {
    uint32_t errorCode = 0;
    uint32_t errorDetail = 0;
};

// What ReadNode found.
enum class XmlNodeOutcome { EndTag, EmptyElement, ElementNode, CDataNode, InstructionNode, TextNode };

// The document is the root element itself once parsed, plus the reader's state.
class XXmlDocument : public XXmlElement {
public:
    XXmlDocument() = default;
    ~XXmlDocument();

    // Parses `raw` (filled by the caller; only its first raw.size bytes are read): FF FE
    // starts UTF-16LE, EF BB BF UTF-8; otherwise UTF-8 when an "<?xml" declaration at the
    // start names utf-8, UTF-8, utf8 or UTF8 in quotes, else the system's ANSI code page.
    // 1 on success, 0 on failure; a failed code-page conversion leaves `error` as it was.
    int Parse();
    // Parses a NUL-terminated UTF-16 text that the caller keeps during the call. 1 or 0; on
    // failure error.errorCode holds the code and line/column the position reached, and the
    // tree holds what was complete before the error.
    int ParseText(const wchar_t* source);

    // Position counters of the reader (1-based once reading starts). These hide the element's
    // own line and column: the root's position is XXmlElement::line / XXmlElement::column.
    int32_t line = 0;
    int32_t column = 0;
    int32_t newLinePending = 1;
    int32_t tabWidth = 4;
    const wchar_t* current = nullptr;
    XXmlErrorRecord error;
    XBuffer raw;          // the document's bytes, owned
    int32_t atEnd = 0;    // the next character is the terminator

private:
    enum class Token {
        TagOpen, TagClose, Slash, Equals, Value, Name, Text, Comment, CData, Instruction, End
    };
    enum class TagKind { Start, End, Empty };
    struct Position {
        const wchar_t* current;
        int32_t newLinePending;
        int32_t line;
        int32_t column;
    };

    [[noreturn]] void Raise(uint32_t code);
    wchar_t PeekChar();
    wchar_t NextChar();
    void UpdateAtEnd();
    bool Expect(const wchar_t* literal);
    void SkipWhiteSpace();
    Token ReadToken(bool tagMode);
    void ReadUntil(const wchar_t* terminator, uint32_t errorIfEnd, XString& content);
    void ReadInstruction();
    TagKind ReadTag(XXmlElement& node);
    XmlNodeOutcome ReadNode(XXmlElement& node, int depth);

    Position saved{};
    // The last token's text: a name, value, text, CDATA content or instruction target.
    XString tokenText;
    XString tokenData;   // the data of a processing instruction
};

// Converts NUL-terminated bytes in codePage to a new run-time-heap wide string (free with
// `free`), null on failure.
wchar_t* CodePageToWide(const char* bytes, UINT codePage);
// The same for the first length bytes (no terminator needed).
wchar_t* CodePageToWide(const char* bytes, size_t length, UINT codePage);
