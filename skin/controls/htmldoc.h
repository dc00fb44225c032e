// XHtmlDoc: the forgiving parser of the markup text of HtmlText controls.
//
// An XML-like markup with a few HTML habits: "br" needs no end tag; comments, "!DOCTYPE"
// declarations and processing instructions are skipped; six named entities are replaced; runs of
// white space in text collapse to one space. Parsing never gives up: a problem is recorded as an
// XHTML_ERR code in the document and parsing goes on; a "<" that does not begin a well-formed
// tag becomes literal text. Elements nest at most XHTML_MAX_DEPTH deep: a deeper text ends the
// parse with XHTML_ERR_TOO_DEEP, keeping what was read up to there.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "common/xstring.h"

// Problems the parser records (the document keeps the last one).
enum XHTML_ERR : uint32_t {
    XHTML_ERR_NONE = 0,
    XHTML_ERR_INSTRUCTION_END = 257,   // a processing instruction meets ">" or the end without "?"
    XHTML_ERR_END_OF_TEXT = 258,       // a token was requested at the end of the text
    XHTML_ERR_TAG_CLOSE = 259,         // ">" expected
    XHTML_ERR_UNEXPECTED_TOKEN = 260,  // an unexpected token inside a tag
    XHTML_ERR_EQUALS = 261,            // an attribute name without "="
    XHTML_ERR_VALUE = 262,             // "=" without a value
    XHTML_ERR_DUPLICATE_ATTRIBUTE = 263,
    XHTML_ERR_END_TAG_MISMATCH = 265,  // an end tag closes an element of another name
    XHTML_ERR_END_TAG_NAME = 267,      // "</" without a name
    XHTML_ERR_AFTER_VALUE = 268,       // a quoted value followed by something unexpected
    XHTML_ERR_UNCLOSED_COMMENT = 269,  // a comment or "!DOCTYPE" not closed before the end
    XHTML_ERR_TOO_DEEP = 270,          // elements nested deeper than XHTML_MAX_DEPTH
    XHTML_ERR_CONTROL_CHAR = 513,      // a control character inside a tag
    XHTML_ERR_UNCLOSED_VALUE = 514,    // a quoted value not closed before "<", ">" or the end
};

// The deepest nesting of elements the parser follows.
constexpr int XHTML_MAX_DEPTH = 256;
// Columns a tab advances.
constexpr int XHTML_TAB_WIDTH = 4;

class XHtmlNode {
public:
    XHtmlNode() = default;
    // Deletes the children with their subtrees.
    ~XHtmlNode();
    XHtmlNode(const XHtmlNode&) = delete;
    XHtmlNode& operator=(const XHtmlNode&) = delete;

    using Attribute = std::pair<XString, XString>;

    // The first attribute whose name equals name ignoring case, or null.
    const Attribute* FindAttribute(const wchar_t* name) const;
    // The value of FindAttribute(name) into value; false, value untouched, when there is none.
    bool GetAttribute(const wchar_t* name, XString& value) const;
    // Deletes the children and attributes and makes the node an empty text node.
    void Clear();

    int element = 0;                   // 1 element, 0 text
    XString name;                      // tag name as written, or the text
    std::vector<Attribute> attributes; // in document order
    std::vector<XHtmlNode*> children;  // owned, in document order
    int line = 0;
    int column = 0;
};

class XHtmlDoc {
public:
    XHtmlDoc() = default;
    ~XHtmlDoc() { Clear(); }
    XHtmlDoc(const XHtmlDoc&) = delete;
    XHtmlDoc& operator=(const XHtmlDoc&) = delete;

    // Deletes the nodes and restores the start state (preserve white space off).
    void Reset();
    // Deletes the nodes.
    void Clear();
    // Parses a zero-terminated text (kept by the caller during the call) into the top-level
    // list; true when at least one node was produced. Allocation failures propagate.
    bool Parse(const wchar_t* text);

    // Results of parsing one node.
    enum NodeResult { NODE_ELEMENT, NODE_TEXT, NODE_END_TAG, NODE_EMPTY, NODE_END_OF_TEXT };
    // Tokens of the tokenizer.
    enum Token {
        TOKEN_END, TOKEN_TEXT, TOKEN_TAG_OPEN, TOKEN_TAG_CLOSE, TOKEN_QUESTION, TOKEN_SLASH,
        TOKEN_EQUALS, TOKEN_NAME, TOKEN_VALUE, TOKEN_SKIP, TOKEN_ERROR,
    };

    NodeResult ParseNode(XHtmlNode* node, int depth);
    bool ParseTag(XHtmlNode* node, bool& selfClosed, bool& instruction, bool& endTag);
    Token NextToken(bool inTag, XString& text);
    wchar_t ReadChar();

    int line = 0;
    int column = 0;
    int newLinePending = 1;
    int tabWidth = XHTML_TAB_WIDTH;
    const wchar_t* cursor = nullptr;
    uint32_t error = XHTML_ERR_NONE;
    int endOfText = 0;
    std::vector<XHtmlNode*> nodes;     // owned top-level nodes
    int preserveWhiteSpace = 0;

private:
    struct Position {
        const wchar_t* cursor = nullptr;
        int newLinePending = 0;
        int line = 0;
        int column = 0;
        int endOfText = 0;
    };
    Position Save() const { return Position{cursor, newLinePending, line, column, endOfText}; }
    void Restore(const Position& p);
    // Passes over carriage returns at the cursor; sets end of text on the terminator.
    void SkipCarriageReturns();
    // Skips white space; true when any was skipped.
    bool SkipWhiteSpace();
    // Reads up to and including the end of a comment or declaration; false at the terminator.
    bool SkipComment();
    bool SkipDeclaration();
    XString ReadQuotedValue(wchar_t quote);
    XString ReadName(wchar_t first);
    XString ReadText(wchar_t first, bool leadingSpace);

    Position saved;
    bool abandoned = false;   // the nesting limit was reached: nothing more is read
};

// Replaces the six named entities, one after another over the whole text.
void ReplaceHtmlEntities(XString& text);
