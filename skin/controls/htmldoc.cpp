/*
 * Parses HTML-like markup into a tree. XHtmlDoc moves a cursor through a terminated wide string
 * and tracks line and column as it goes. NextToken splits the text into tokens, and ParseTag
 * builds a node's name and attributes from the tokens between angle brackets. ParseNode recurses
 * into element content, and Parse collects the top-level nodes. Each node owns its children and
 * the document owns its top-level nodes. Most errors only set error, and parsing goes on. Parse
 * sets only the cursor, so Reset should run first to start line, column and error afresh.
 */
#include "skin/controls/htmldoc.h"

#include <memory>

namespace {

// Only these four ASCII characters count as white space, so the U+00A0 that &nbsp; becomes stays
// part of the text.
bool IsWhite(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// Case-insensitive comparison, used for attribute lookup, for the br check and for matching end
// tags.
bool SameNameNoCase(const XString& a, const wchar_t* b) { return a.CompareNoCase(b) == 0; }

}  // namespace

// --- XHtmlNode -----------------------------------------------------------------------------------

XHtmlNode::~XHtmlNode() { Clear(); }

// Deleting a child runs its destructor, which calls Clear, so the whole subtree goes. element
// returns to 0 because ParseNode reuses a cleared node as a text node.
void XHtmlNode::Clear() {
    for (XHtmlNode* child : children) delete child;
    children.clear();
    attributes.clear();
    name.Empty();
    element = 0;
}

// Linear, case-insensitive search. ParseTag keeps duplicate attributes, so the first one wins.
const XHtmlNode::Attribute* XHtmlNode::FindAttribute(const wchar_t* attributeName) const {
    for (const Attribute& attribute : attributes)
        if (SameNameNoCase(attribute.first, attributeName)) return &attribute;
    return nullptr;
}

// On false, value is left untouched.
bool XHtmlNode::GetAttribute(const wchar_t* attributeName, XString& value) const {
    const Attribute* found = FindAttribute(attributeName);
    if (!found) return false;
    value = found->second;
    return true;
}

// --- Entities ----------------------------------------------------------------------------------

void ReplaceHtmlEntities(XString& text) {
    // Text without an ampersand is returned unchanged. Entities other than these six stay as
    // written.
    if (text.Find(L'&') < 0) return;
    text.Replace(L"&amp;", L"&");
    text.Replace(L"&gt;", L">");
    text.Replace(L"&lt;", L"<");
    text.Replace(L"&quot;", L"\"");
    text.Replace(L"&apos;", L"'");
    text.Replace(L"&nbsp;", L"\u00A0");
}

// --- XHtmlDoc ----------------------------------------------------------------------------------

void XHtmlDoc::Clear() {
    // Each top-level node deletes its own subtree.
    for (XHtmlNode* node : nodes) delete node;
    nodes.clear();
}

// newLinePending starts at 1, so the first ReadChar moves line from 0 to 1 at column 0; lines are
// counted from 1.
void XHtmlDoc::Reset() {
    Clear();
    line = 0;
    column = 0;
    newLinePending = 1;
    tabWidth = XHTML_TAB_WIDTH;
    cursor = nullptr;
    error = XHTML_ERR_NONE;
    endOfText = 0;
    saved = Position{};
    preserveWhiteSpace = 0;
    abandoned = false;
}

// Only the cursor fields are restored. An error set during the lookahead stays set.
void XHtmlDoc::Restore(const Position& p) {
    cursor = p.cursor;
    newLinePending = p.newLinePending;
    line = p.line;
    column = p.column;
    endOfText = p.endOfText;
}

// Carriage returns are dropped without moving the column. Reaching the terminator marks the end of
// the text.
void XHtmlDoc::SkipCarriageReturns() {
    while (*cursor == L'\r') ++cursor;
    if (*cursor == 0) endOfText = 1;
}

wchar_t XHtmlDoc::ReadChar() {
    if (newLinePending) {
        ++line;
        column = 0;
        newLinePending = 0;
    }
    SkipCarriageReturns();
    const wchar_t c = *cursor;
    // At the terminator the cursor does not move, so repeated calls keep returning 0.
    if (c == 0) return 0;
    if (c == L'\n') {
        newLinePending = 1;
        ++column;
    } else if (c == L'\t') {
        column += tabWidth;
    } else {
        ++column;
    }
    ++cursor;
    // endOfText is set as soon as the last character is taken, not on the following read.
    if (*cursor == 0) endOfText = 1;
    return c;
}

// The result tells NextToken whether white space came before the next token, so it can stand for a
// single space.
bool XHtmlDoc::SkipWhiteSpace() {
    bool skipped = false;
    for (;;) {
        const wchar_t c = *cursor;
        if (c == L'\r') {
            skipped = true;
            SkipCarriageReturns();
        } else if (IsWhite(c)) {
            skipped = true;
            ReadChar();
        } else {
            return skipped;
        }
    }
}

// Called after "<!--". A dash not followed by "->" rewinds to just after that dash. For "--->" the
// first dash fails, and the second dash then matches "->".
bool XHtmlDoc::SkipComment() {
    for (;;) {
        const wchar_t c = ReadChar();
        if (c == 0) return false;
        if (c != L'-') continue;
        const Position afterDash = Save();
        if (ReadChar() == L'-' && ReadChar() == L'>') return true;
        Restore(afterDash);
    }
}

// Ends at the first '>', with no regard for quotes.
bool XHtmlDoc::SkipDeclaration() {
    for (;;) {
        const wchar_t c = ReadChar();
        if (c == 0) return false;
        if (c == L'>') return true;
    }
}

// On '<', '>' or the terminator the cursor stays put, so ParseTag still sees the '>'. The
// character after the closing quote must be white space, '/', '>' or '?'.
XString XHtmlDoc::ReadQuotedValue(wchar_t quote) {
    XString value;
    for (;;) {
        SkipCarriageReturns();
        const wchar_t c = *cursor;
        if (c == quote) {
            ReadChar();
            break;
        }
        if (c == L'<' || c == L'>' || c == 0) {
            error = XHTML_ERR_UNCLOSED_VALUE;
            break;
        }
        value += ReadChar();
    }
    const wchar_t next = *cursor;
    if (!(IsWhite(next) || next == L'/' || next == L'>' || next == L'?'))
        error = XHTML_ERR_AFTER_VALUE;
    ReplaceHtmlEntities(value);
    return value;
}

// NextToken has already consumed the first character. Quotes and '?' inside a name become part of
// it.
XString XHtmlDoc::ReadName(wchar_t first) {
    XString name(&first, 1);
    for (;;) {
        const wchar_t c = *cursor;
        if (c == 0 || IsWhite(c) || c == L'/' || c == L'<' || c == L'=' || c == L'>') break;
        name += ReadChar();
    }
    return name;
}

// Each run of white space becomes one space, unless preserveWhiteSpace is set, in which case every
// white character becomes a space. Example: "a \n b" gives "a b". leadingSpace restores a space
// that NextToken skipped before first.
XString XHtmlDoc::ReadText(wchar_t first, bool leadingSpace) {
    XString text;
    if (leadingSpace) text += L' ';
    text += first;
    bool inRun = false;
    for (;;) {
        const wchar_t c = *cursor;
        if (c == 0 || c == L'<') break;
        if (IsWhite(c)) {
            // A '\n' that follows the CRs is read on the next pass, still inside the run, so it
            // adds no second space.
            if (c == L'\r')
                SkipCarriageReturns();   // leaves the character after it in place
            else
                ReadChar();
            if (preserveWhiteSpace || !inRun) text += L' ';
            inRun = true;
            continue;
        }
        inRun = false;
        text += ReadChar();
    }
    ReplaceHtmlEntities(text);
    return text;
}

// inTag chooses the tag grammar or the text grammar. Comments and DOCTYPE are recognised only
// outside a tag.
XHtmlDoc::Token XHtmlDoc::NextToken(bool inTag, XString& text) {
    text.Empty();
    if (*cursor == 0) {
        error = XHTML_ERR_END_OF_TEXT;
        endOfText = 1;
        return TOKEN_END;
    }
    const bool skipped = SkipWhiteSpace();
    // White space directly before a tag or the end of the text becomes a text token of one space.
    if (skipped && (endOfText || *cursor == L'<')) {
        text = L" ";
        return TOKEN_TEXT;
    }
    const wchar_t c = ReadChar();
    if (c == L'<') {
        // Inside a tag, '<' is only a token; ParseTag records it as unexpected.
        if (inTag || *cursor != L'!') return TOKEN_TAG_OPEN;
        const Position afterOpen = Save();
        if (ReadChar() == L'!' && ReadChar() == L'-' && ReadChar() == L'-') {
            if (SkipComment()) return TOKEN_SKIP;
            error = XHTML_ERR_UNCLOSED_COMMENT;
            return TOKEN_END;
        }
        Restore(afterOpen);
        // Matched case-sensitively. Any other "<!" rewinds, so the tag's name begins with '!'.
        static const wchar_t kDoctype[] = L"!DOCTYPE";
        for (const wchar_t* p = kDoctype; *p; ++p) {
            if (ReadChar() != *p) {
                Restore(afterOpen);
                return TOKEN_TAG_OPEN;
            }
        }
        if (SkipDeclaration()) return TOKEN_SKIP;
        error = XHTML_ERR_UNCLOSED_COMMENT;
        return TOKEN_END;
    }
    if (c == L'>') return TOKEN_TAG_CLOSE;
    if (c == 0) return TOKEN_END;
    if (inTag) {
        if (c == L'?') return TOKEN_QUESTION;
        if (c == L'/') return TOKEN_SLASH;
        if (c == L'=') return TOKEN_EQUALS;
        if (c == L'"' || c == L'\'') {
            text = ReadQuotedValue(c);
            return TOKEN_VALUE;
        }
        // Control characters below the space are rejected in tags; the space itself was skipped
        // earlier.
        if (c <= 32 && !IsWhite(c)) {
            error = XHTML_ERR_CONTROL_CHAR;
            return TOKEN_ERROR;
        }
        text = ReadName(c);
        return TOKEN_NAME;
    }
    text = ReadText(c, skipped);
    return TOKEN_TEXT;
}

// Called just after '<'. True for a tag ended by '>', by "/>", by "</name>" or by "<?...?>". False
// when the text ends or when a slash is badly placed; the caller then treats the '<' as text.
bool XHtmlDoc::ParseTag(XHtmlNode* node, bool& selfClosed, bool& instruction, bool& endTag) {
    node->element = 1;
    selfClosed = instruction = endTag = false;
    XString text;
    Token token = NextToken(true, text);
    bool first = true;
    for (;;) {
        if (token == TOKEN_TAG_CLOSE) return true;
        switch (token) {
        case TOKEN_END:
            return false;
        case TOKEN_SLASH:
            // A slash before any name makes this an end tag.
            if (first) {
                if (NextToken(true, text) != TOKEN_NAME) {
                    error = XHTML_ERR_END_TAG_NAME;
                    return false;
                }
                XString name = text;
                if (NextToken(true, text) != TOKEN_TAG_CLOSE) {
                    error = XHTML_ERR_TAG_CLOSE;
                    return false;
                }
                node->name = name;
                endTag = true;
                return true;
            }
            if (NextToken(true, text) != TOKEN_TAG_CLOSE) {
                error = XHTML_ERR_TAG_CLOSE;
                return false;
            }
            selfClosed = true;
            return true;
        case TOKEN_QUESTION:
            instruction = true;
            for (;;) {
                token = NextToken(true, text);
                if (token == TOKEN_QUESTION) {
                    token = NextToken(true, text);
                    if (token == TOKEN_TAG_CLOSE) return true;
                    if (token == TOKEN_END) {
                        error = XHTML_ERR_INSTRUCTION_END;
                        return false;
                    }
                    // A '?' not followed by '>' is recorded, and the search goes on to the next
                    // '?'.
                    error = XHTML_ERR_TAG_CLOSE;
                } else if (token == TOKEN_TAG_CLOSE || token == TOKEN_END) {
                    error = XHTML_ERR_INSTRUCTION_END;
                    return false;
                }
            }
        case TOKEN_NAME:
            // The first name is the tag's name. Every later name is an attribute that needs '='
            // and then a quoted or bare value.
            if (node->name.IsEmpty()) {
                node->name = text;
                break;
            }
            {
                const XString attributeName = text;
                if (NextToken(true, text) != TOKEN_EQUALS) {
                    error = XHTML_ERR_EQUALS;
                    return false;
                }
                token = NextToken(true, text);
                // For "<a b=>" the '>' is handled at the top of the loop, so the tag ends without
                // attribute b.
                if (token != TOKEN_NAME && token != TOKEN_VALUE) {
                    // The token that should have been the value is handled by the loop.
                    error = XHTML_ERR_VALUE;
                    first = false;
                    continue;
                }
                if (node->FindAttribute(attributeName)) error = XHTML_ERR_DUPLICATE_ATTRIBUTE;
                node->attributes.emplace_back(attributeName, text);
            }
            break;
        default:
            error = XHTML_ERR_UNEXPECTED_TOKEN;
            break;
        }
        first = false;
        token = NextToken(true, text);
    }
}

// Node position is taken before any white space is skipped. Comments, DOCTYPE and instructions are
// passed over until a real token appears.
XHtmlDoc::NodeResult XHtmlDoc::ParseNode(XHtmlNode* node, int depth) {
    if (abandoned) return NODE_END_OF_TEXT;
    node->line = line;
    node->column = column;
    XString text;
    for (;;) {
        const Token token = NextToken(false, text);
        if (token == TOKEN_SKIP) continue;
        if (token == TOKEN_END) return NODE_END_OF_TEXT;
        if (token != TOKEN_TAG_OPEN) {
            node->Clear();
            node->name = text;
            return NODE_TEXT;
        }
        // A tag that fails rewinds to just after '<'. The '<' becomes a text node and what follows
        // is parsed again.
        saved = Save();
        bool selfClosed = false, instruction = false, endTag = false;
        if (!ParseTag(node, selfClosed, instruction, endTag)) {
            Restore(saved);
            node->Clear();
            node->name = L"<";
            return NODE_TEXT;
        }
        if (instruction) {
            node->Clear();
            continue;
        }
        if (endTag) return NODE_END_TAG;
        // br is always empty, even without "/>".
        if (selfClosed || SameNameNoCase(node->name, L"br")) return NODE_EMPTY;
        break;
    }
    // The element's content.
    if (depth >= XHTML_MAX_DEPTH) {
        // The throw reaches the parent's catch, which drops this node. abandoned then makes every
        // later ParseNode return end of text, so all ancestors close.
        abandoned = true;
        throw XHTML_ERR_TOO_DEEP;
    }
    for (;;) {
        auto child = std::make_unique<XHtmlNode>();
        NodeResult result;
        try {
            result = ParseNode(child.get(), depth + 1);
        } catch (XHTML_ERR raised) {
            // The unfinished child goes; the element ends as at the end of the text.
            error = raised;
            return NODE_ELEMENT;
        }
        // Any end tag closes the element. For "<b><i>x</b>", i closes with a mismatch error, and b
        // goes on reading.
        if (result == NODE_END_TAG) {
            if (!SameNameNoCase(child->name, node->name)) error = XHTML_ERR_END_TAG_MISMATCH;
            return NODE_ELEMENT;
        }
        // The empty child is freed when the unique pointer goes out of scope.
        if (result == NODE_END_OF_TEXT) return NODE_ELEMENT;
        node->children.push_back(child.get());
        child.release();
    }
}

bool XHtmlDoc::Parse(const wchar_t* text) {
    cursor = text;
    // A null or empty string gives no nodes and false.
    if (!text || !*text) return false;
    for (;;) {
        auto node = std::make_unique<XHtmlNode>();
        NodeResult result;
        try {
            result = ParseNode(node.get(), 0);
        } catch (XHTML_ERR raised) {
            error = raised;
            result = NODE_END_OF_TEXT;
        }
        if (result == NODE_END_OF_TEXT) break;
        nodes.push_back(node.get());
        node.release();
        // Stops after the node that took the last character.
        if (endOfText) break;
    }
    return !nodes.empty();
}
