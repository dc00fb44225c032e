// The recursive-descent parser: token indexes in, syntax tree and definition tables out.
//
// Each binary precedence level looks for the last operator of its level in the range it was
// given, splits there, parses both sides and falls back to the next level when the split does
// not work out. Every routine that can recurse passes through a nesting guard, so a crafted text
// ends in XSERR_SYNTAX instead of exhausting the stack.
#include "script/xscript.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

inline bool IsBoundary1(int32_t k) noexcept {
    // Token kinds 3 through 15, the braces and ';' end a narrow scan in FindToken and
    // LastOperator. A group opened by '(' or '[' is skipped whole before this test, so only kinds
    // outside any group stop a scan.
    return (k >= 3 && k <= 15) || k == XSTOK_LBRACE || k == XSTOK_RBRACE || k == XSTOK_SEMICOLON;
}
inline bool IsBoundary2(int32_t k) noexcept {
    // The wide set also stops at ')' and ','. Matched groups are skipped, so these only show up
    // here unmatched, where the scanned range reaches past the end of the expression being split.
    return IsBoundary1(k) || k == XSTOK_RPAREN || k == XSTOK_COMMA;
}
inline bool IsValueTypeKeyword(int32_t k) noexcept {
    // Only these three declare a variable, parameter or member. void is handled apart: ParseItem
    // rejects it for variables, and ParseParam turns it into an unnamed XSV_UNDEF parameter.
    return k == XSTOK_STRING || k == XSTOK_INT || k == XSTOK_DOUBLE;
}
inline bool IsTypeKeyword(int32_t k) noexcept { return IsValueTypeKeyword(k) || k == XSTOK_VOID; }
// The value tag a type keyword declares.
inline int32_t TypeOfKeyword(int32_t k) noexcept {
    // Anything else, an identifier included, gives XSV_UNDEF; callers find struct types with
    // FindStruct and set XSV_STRUCT themselves.
    switch (k) {
    case XSTOK_STRING: return XSV_STRING;
    case XSTOK_INT: return XSV_INT;
    case XSTOK_DOUBLE: return XSV_DOUBLE;
    case XSTOK_VOID: return XSV_VOID;
    default: return XSV_UNDEF;
    }
}

// Hands a token block the parser is done with to the node pool (XScriptTokenArray::BlockReuse);
// the pool's chunks are the blocks' size.
bool AdoptTokenBlock(void* block, void* pool) noexcept {
    // ReleaseBefore calls this for each token block it frees; the pool takes the block as a chunk,
    // and AdoptChunk's result is passed back unchanged.
    return static_cast<XScriptNodePool*>(pool)->AdoptChunk(block);
}

// Frees a node under construction into its pool unless released.
struct NodeFree {
    // Errors leave the parse by throwing from Fail. A node is therefore held here while its parts
    // are parsed and released only once it is linked into its parent or list; a throw in between
    // returns the partial node to its pool through XCode::Free.
    explicit NodeFree(XScriptNodePool* pool) noexcept : pool(pool) {}
    void operator()(XCode* node) const noexcept { XCode::Free(node, pool); }
    XScriptNodePool* pool;
};
template <class T>
using NodeHolder = std::unique_ptr<T, NodeFree>;

}  // namespace

// Counts the nesting of parse routines; passing the limit, or running short of native stack,
// fails with XSERR_SYNTAX at the given token.
class XScriptParseNest {
public:
    // The limits are checked before the level is counted, so when Fail throws the destructor never
    // runs and m_depth stays balanced. The deepest level and the lowest frame address reached are
    // recorded in m_reachDepth and m_reachFrame, which ParseAssign and TakeKept use to measure
    // what a subtree cost. A frame address below m_stackFloor counts as too deep.
    XScriptParseNest(XScriptParser* parser, int32_t tokenIndex) : m_parser(parser) {
        const uintptr_t frame = uintptr_t(__builtin_frame_address(0));
        if (parser->m_depth >= XScriptParser::kMaxParseDepth || frame < parser->m_stackFloor)
            parser->Fail(XSERR_SYNTAX, tokenIndex);
        if (parser->m_depth > parser->m_reachDepth) parser->m_reachDepth = parser->m_depth;
        if (frame < parser->m_reachFrame) parser->m_reachFrame = frame;
        ++parser->m_depth;
    }
    ~XScriptParseNest() { --m_parser->m_depth; }
    XScriptParseNest(const XScriptParseNest&) = delete;
    XScriptParseNest& operator=(const XScriptParseNest&) = delete;

private:
    XScriptParser* m_parser;
};

void XScriptParser::Fail(uint32_t code, int32_t index) {
    // Tokens before m_tokensFrom have been released by ParseProgram, so an error at one of them,
    // or at -1, reports line and column -1.
    if (index >= m_tokensFrom && tokens && index < tokens->GetCount()) {
        const XScriptToken* t = tokens->At(index);
        errorLine = t->line;
        errorColumn = t->column;
    } else {
        errorLine = errorColumn = -1;
    }
    XScriptThrow(code);
}

void XScriptParser::FailTokenAt(int32_t index) {
    // An index outside the held tokens gives XSERR_INTERNAL with no position; any other index is
    // reported as XSERR_SYNTAX at m_itemFirst, the first token of the current top-level item, and
    // not at index itself.
    if (!tokens || index < m_tokensFrom || index >= tokens->GetCount()) Fail(XSERR_INTERNAL, -1);
    Fail(XSERR_SYNTAX, m_itemFirst);   // the visit that passed the budget
}

int XScriptParser::Parse(XScriptTokenArray* tokenArray) {
    // Returns 1 on success and 0 with errorCode set. The statement list is rebuilt on each call.
    // The definitions list is made only once and keeps growing across calls, and funcs and structs
    // are not cleared here.
    errorCode = 0;
    errorLine = errorColumn = -1;
    tokens = tokenArray;
    m_tokensFrom = 0;
    m_depth = 0;
    m_stackFloor = XScriptStackFloor(XScript::kStackMargin);
    // The previous program's statements go back to the pool before the new list head is made from
    // it.
    XCode::FreeList(code, &nodePool);
    code = nullptr;
    code = nodePool.Make<XCode>(XCODE_LIST_HEAD, nullptr);
    if (!defs) {
        defs = nodePool.Make<XCode>(XCODE_EMPTY, nullptr);
        defsTail = defs;
    }
    // m_last is the index of the last token, or -1 without an array; several look-ahead checks
    // compare against it instead of against the range's own end.
    m_last = tokenArray ? tokenArray->GetCount() - 1 : -1;
    // Each level's cached operator walk holds token indexes of the previous array, so they are all
    // forgotten.
    for (OperatorWalk& walk : m_walks) walk.first = walk.last = -1;
    m_reachDepth = 0;
    m_reachFrame = UINTPTR_MAX;
    m_lookedPast = false;
    // The guard frees a kept operand however ParseProgram leaves, by return or by an exception.
    // Only COMMERR is caught here, so any other exception leaves Parse with the guard still run.
    struct KeptDrop {
        XScriptParser* parser;
        ~KeptDrop() { parser->DropKept(); }
    } keptDrop{this};   // however the parse ends
    try {
        ParseProgram();
    } catch (COMMERR e) {
        errorCode = e;
        return 0;
    }
    return 1;
}

void XScriptParser::DropKept() noexcept {
    XCode::Free(m_kept.node, &nodePool);
    m_kept.node = nullptr;
}

// Hands over the kept operand as the result of parsing it again, charging what that parse would
// have cost; null (the operand dropped) when its nesting or stack could reach their limits, so
// that the caller parses it again and the limits decide as they would have.
XCodeExp* XScriptParser::TakeKept(int32_t* end) {
    const uintptr_t frame = uintptr_t(__builtin_frame_address(0));
    // Parsing again would reach m_depth + m_kept.depth levels and take m_kept.stack bytes below
    // this frame, with kKeptStackSlack to spare; when either could hit its limit, the operand is
    // dropped. The last test catches a frame already below the floor, where the unsigned
    // difference before it wraps to a large value.
    if (int64_t(m_depth) + m_kept.depth >= kMaxParseDepth ||
        frame - m_stackFloor < m_kept.stack + kKeptStackSlack || frame < m_stackFloor) {
        DropKept();
        return nullptr;
    }
    // The reuse is charged as a redo would be: the kept parse's visits go into this item's work
    // budget, and the reach marks move as far as the redo would have taken them from here.
    m_work += m_kept.visits;
    if (m_work > kMaxParseWork) Fail(XSERR_SYNTAX, m_itemFirst);
    if (m_depth + m_kept.depth > m_reachDepth) m_reachDepth = m_depth + m_kept.depth;
    if (frame - m_kept.stack < m_reachFrame) m_reachFrame = frame - m_kept.stack;
    XCodeExp* node = m_kept.node;
    m_kept.node = nullptr;
    *end = m_kept.end;
    return node;
}

bool XScriptParser::FindToken(int32_t kind, int32_t first, int32_t last, int32_t* pos) {
    // Finds the last token of the kind at the top level of [first, last]; groups in '(' or '[' are
    // skipped whole, and the scan stops at an unmatched opener or a boundary kind. *pos is written
    // only when found. Example: for ',' in "f ( a , b ) , c" the call's comma is skipped and the
    // answer is index 6.
    bool found = false;
    for (int32_t i = first; i <= last; ++i) {
        int32_t k = KindAt(i);
        if (k == kind) {
            *pos = i;
            found = true;
        } else if (k == XSTOK_LPAREN || k == XSTOK_LBRACKET) {
            int32_t close = MatchingClose(i, last);
            if (close < 0) break;
            i = close;
        } else if (IsBoundary1(k)) {
            break;
        }
    }
    return found;
}

// Index of the ")" or "]" matching the opener at open (counting only its own kind), within
// [open, last]; -1 when there is none.
int32_t XScriptParser::MatchingClose(int32_t open, int32_t last) {
    // Only the opener's own kind is counted, so brackets inside a parenthesised group do not
    // affect finding its ')'. The search starts at open itself, which makes the depth 1 from the
    // first token.
    int32_t openKind = KindAt(open);
    int32_t closeKind = openKind == XSTOK_LPAREN ? XSTOK_RPAREN : XSTOK_RBRACKET;
    int32_t depth = 0;
    for (int32_t j = open; j <= last; ++j) {
        int32_t k = KindAt(j);
        if (k == openKind) {
            ++depth;
        } else if (k == closeKind && --depth == 0) {
            return j;
        }
    }
    return -1;
}

void XScriptParser::ParseProgram() {
    // Each pass handles one top-level item: a function definition (a type or known struct name,
    // then an identifier and '('), a struct definition, which joins the definitions list, or a
    // declaration or statement, which joins the statement list. The work budget, the kept operand
    // and m_itemFirst are reset per item, so limits and error positions belong to that item.
    XCode* codeTail = code;
    int32_t i = 0;
    for (;;) {
        m_itemFirst = i;
        m_work = 0;
        DropKept();
        // No construct looks back past its first token: the tokens before it can go, and their
        // memory serves the nodes still to come, as the node pool's next chunk.
        m_tokensFrom = tokens ? tokens->ReleaseBefore(i, AdoptTokenBlock, &nodePool) : 0;
        int32_t k = KindAt(i);
        if (k == XSTOK_EOF) return;
        int32_t end = i;
        // FindStruct knows only structs defined earlier in the text, so a struct name used before
        // its definition does not start a declaration.
        bool typeStart = IsTypeKeyword(k) || (k == XSTOK_IDENTIFIER && FindStruct(TokenAt(i)->text));
        if (typeStart && KindAt(i + 1) == XSTOK_IDENTIFIER && KindAt(i + 2) == XSTOK_LPAREN) {
            ParseFuncDef(i, m_last, &end);
        } else if (k == XSTOK_STRUCT) {
            ParseItem(&defsTail, i, m_last, &end);
        } else {
            ParseItem(&codeTail, i, m_last, &end);
        }
        i = end + 1;
    }
}

int XScriptParser::ParseItem(XCode** tail, int32_t first, int32_t last, int32_t* end) {
    // Always returns 1; failures throw. Each declarator appends its XCodeVarDecl to *tail,
    // followed by one EXP_ASSIGN per initialiser, so a declaration and its assignments run in text
    // order; *end ends on the closing ';'.
    XScriptParseNest nest(this, first);
    int32_t k = KindAt(first);
    XCodeStructDef* structType = k == XSTOK_IDENTIFIER ? FindStruct(TokenAt(first)->text) : nullptr;
    bool declaration = (IsTypeKeyword(k) || structType) && KindAt(first + 1) == XSTOK_IDENTIFIER;
    if (!declaration) {
        if (k == XSTOK_STRUCT) {
            ParseStructDef(first, last, end);   // definitions always join the definitions list
        } else {
            XCode* statement = ParseStatement(first, last, end);
            (*tail)->next = statement;
            *tail = statement;
        }
        return 1;
    }
    int32_t type = structType ? int32_t(XSV_STRUCT) : TypeOfKeyword(k);
    if (type == XSV_VOID) Fail(XSERR_INTERNAL, first + 1);
    int32_t j = first + 1;
    for (;;) {
        int32_t kj = KindAt(j);
        if (kj == XSTOK_SEMICOLON) {
            *end = j;
            return 1;
        }
        if (kj != XSTOK_IDENTIFIER) Fail(XSERR_INTERNAL, j);
        NodeHolder<XCodeVarDecl> decl(nodePool.Make<XCodeVarDecl>(TokenAt(j)), NodeFree(&nodePool));
        decl->name = TokenAt(j)->text;
        decl->type = type;
        decl->structDef = structType;
        int32_t e = j;
        if (KindAt(j + 1) == XSTOK_LBRACKET) {
            int32_t sizeEnd = j + 2;
            // The array size is parsed at the logical-or level, so it cannot contain an
            // assignment.
            XCodeExp* size = ParseLogicalOr(j + 2, last, &sizeEnd);
            if (!size) Fail(XSERR_SYNTAX, j + 2);
            decl->arraySize = size;
            if (KindAt(sizeEnd + 1) != XSTOK_RBRACKET) Fail(XSERR_MISSING_BRACKET_CLOSE, j + 2);
            e = sizeEnd + 1;
        }
        // From here the list owns d, so initialisers that throw below cannot free it a second
        // time.
        XCodeVarDecl* d = decl.release();
        (*tail)->next = d;
        *tail = d;
        if (KindAt(e + 1) == XSTOK_ASSIGN) {
            // Example: "int a[3] = {4, 5};" appends the declaration, then a[0] = 4 and a[1] = 5. A
            // comma after the last element is skipped, so "{4,}" is accepted.
            if (KindAt(e + 2) == XSTOK_LBRACE) {
                int32_t p = e + 3;
                for (int32_t element = 0;; ++element) {
                    if (KindAt(p) == XSTOK_RBRACE) {
                        e = p;
                        break;
                    }
                    int32_t ie = p;
                    XCodeExp* init = ParseInitializer(d, p, last, &ie, element);
                    if (!init) {
                        e = p - 1;   // the leftover token fails below
                        break;
                    }
                    (*tail)->next = init;
                    *tail = init;
                    p = ie + 1;
                    if (KindAt(p) == XSTOK_COMMA) ++p;
                }
            } else {
                // When the value does not parse, e stays on the declarator, so the '=' becomes the
                // next token and fails below with XSERR_INTERNAL as not being an identifier.
                int32_t ie = e + 2;
                if (XCodeExp* init = ParseInitializer(d, e + 2, last, &ie, -1)) {
                    (*tail)->next = init;
                    *tail = init;
                    e = ie;
                }
            }
        }
        j = e + 1;
        // The comma is optional: without one, the next identifier starts another declarator of the
        // same type.
        if (KindAt(j) == XSTOK_COMMA) ++j;
    }
}

XCodeExp* XScriptParser::ParseInitializer(XCodeVarDecl* decl, int32_t first, int32_t last,
                                          int32_t* end, int32_t element) {
    // Builds "target = value": the target is the variable itself when element < 0, or an EXP_INDEX
    // of it with the constant element as its index. The value goes through ParseAssign, so "int a
    // = b = 3" chains. Both holders return their nodes to the pool if a later Make throws.
    XCodeExp* value = ParseAssign(first, last, end);
    if (!value) return nullptr;
    NodeHolder<XCodeExp> v(value, NodeFree(&nodePool));
    NodeHolder<XCodeExp> target(nullptr, NodeFree(&nodePool));
    if (element < 0) {
        target.reset(nodePool.Make<XCodeExp>(EXP_VAR, &decl->token));
        target->name = decl->name;
    } else {
        target.reset(nodePool.Make<XCodeExp>(EXP_INDEX, &decl->token));
        target->name = decl->name;
        auto* number = nodePool.Make<XCodeConst>(&decl->token);
        number->value.SetInt(element);
        target->left = number;
    }
    auto* assign = nodePool.Make<XCodeExp>(EXP_ASSIGN, TokenAt(first));
    assign->left = target.release();
    assign->right = v.release();
    return assign;
}

XCodeFuncDef* XScriptParser::ParseFuncDef(int32_t first, int32_t last, int32_t* end) {
    // The mangled name is the name and "@" followed by one AppendSig entry per parameter, or "v"
    // for an empty list, so "f()" becomes "f@v". The function is entered under that name,
    // replacing an earlier one of the same name and signature, and funcsGeneration is bumped so
    // that judgements made for the previous generation no longer hold.
    XScriptParseNest nest(this, first);
    const XScriptToken* nameToken = TokenAt(first + 1);
    NodeHolder<XCodeFuncDef> f(nodePool.Make<XCodeFuncDef>(nameToken), NodeFree(&nodePool));
    f->mangledName = XString(nameToken->text) + L"@";
    int32_t k = KindAt(first);
    // Any other first token, which ParseProgram found to be a known struct name, gives a struct
    // return type.
    f->returnType.tag = IsTypeKeyword(k) ? TypeOfKeyword(k) : int32_t(XSV_STRUCT);
    int32_t p = first + 3;
    if (KindAt(p) != XSTOK_RPAREN) {
        XCodeVarDecl* lastParam = nullptr;
        for (;;) {
            int32_t pe = p;
            // ParseParam answers null for a token that is neither void nor a type, which fails
            // here; parameters are linked through next in their order.
            XCodeVarDecl* param = ParseParam(p, last, &pe);
            if (!param) Fail(XSERR_INTERNAL, p);
            if (lastParam) lastParam->next = param;
            else f->params = param;
            lastParam = param;
            param->AppendSig(f->mangledName);
            if (KindAt(pe + 1) == XSTOK_COMMA) {
                p = pe + 2;
                continue;
            }
            p = pe + 1;
            break;
        }
    } else {
        f->mangledName += L'v';
    }
    // After the list, p must sit on ')' and the next token on '{'.
    if (KindAt(p) != XSTOK_RPAREN || KindAt(p + 1) != XSTOK_LBRACE) Fail(XSERR_SYNTAX, first);
    f->body = ParseBody(p + 1, last, end);
    XCodeFuncDef* def = f.release();
    AppendDef(def);
    funcs.Set(def->mangledName, def);
    ++funcsGeneration;
    return def;
}

XCodeVarDecl* XScriptParser::ParseParam(int32_t first, int32_t last, int32_t* end) {
    // Anything but void must be a value type keyword or a known struct name, followed by a
    // declarator.
    int32_t k = KindAt(first);
    if (k == XSTOK_VOID) {
        auto* d = nodePool.Make<XCodeVarDecl>(TokenAt(first));
        d->type = XSV_UNDEF;
        *end = first;
        return d;
    }
    XCodeStructDef* structType = k == XSTOK_IDENTIFIER ? FindStruct(TokenAt(first)->text) : nullptr;
    if (!IsValueTypeKeyword(k) && !structType) return nullptr;
    int32_t type = structType ? int32_t(XSV_STRUCT) : TypeOfKeyword(k);
    XCodeVarDecl* d = ParseDeclarator(type, first + 1, last, end);
    if (!d) Fail(XSERR_INTERNAL, first + 1);
    d->structDef = structType;
    return d;
}

XCodeVarDecl* XScriptParser::ParseDeclarator(int32_t type, int32_t first, int32_t last, int32_t* end) {
    // Returns null when first is outside the range or not an identifier. The '[' is looked for up
    // to m_last, the whole array's end, while the size itself is parsed within last.
    if (first > last || KindAt(first) != XSTOK_IDENTIFIER) return nullptr;
    NodeHolder<XCodeVarDecl> d(nodePool.Make<XCodeVarDecl>(TokenAt(first)), NodeFree(&nodePool));
    d->name = TokenAt(first)->text;
    d->type = type;
    *end = first;
    if (first + 1 <= m_last && KindAt(first + 1) == XSTOK_LBRACKET) {
        int32_t sizeEnd = first + 2;
        XCodeExp* size = ParseLogicalOr(first + 2, last, &sizeEnd);
        if (!size) Fail(XSERR_SYNTAX, first + 2);
        d->arraySize = size;
        if (KindAt(sizeEnd + 1) != XSTOK_RBRACKET) Fail(XSERR_MISSING_BRACKET_CLOSE, first + 2);
        *end = sizeEnd + 1;
    }
    return d.release();
}

XCodeBlock* XScriptParser::ParseBody(int32_t first, int32_t last, int32_t* end) {
    // Parses items until the matching '}' and sets *end to it; nested declarations and statements
    // are appended to this block's own list. Reaching EOF fails with no position.
    if (KindAt(first) != XSTOK_LBRACE) Fail(XSERR_INTERNAL, first);
    NodeHolder<XCodeBlock> block(nodePool.Make<XCodeBlock>(TokenAt(first)), NodeFree(&nodePool));
    block->list = nodePool.Make<XCode>(XCODE_LIST_HEAD, TokenAt(first));
    XCode* tail = block->list;
    int32_t j = first + 1;
    for (;;) {
        int32_t k = KindAt(j);
        if (k == XSTOK_RBRACE) {
            *end = j;
            return block.release();
        }
        if (k == XSTOK_EOF) Fail(XSERR_INTERNAL, -1);   // ran out of tokens
        int32_t e = j;
        ParseItem(&tail, j, last, &e);
        j = e + 1;
    }
}

XCodeStructDef* XScriptParser::ParseStructDef(int32_t first, int32_t last, int32_t* end) {
    if (KindAt(first + 1) != XSTOK_IDENTIFIER) Fail(XSERR_INTERNAL, first + 1);
    const wchar_t* name = TokenAt(first + 1)->text;
    if (FindStruct(name)) Fail(XSERR_STRUCT_TYPE_REDEFINITION, first + 1);
    if (KindAt(first + 2) != XSTOK_LBRACE) Fail(XSERR_SYNTAX, first + 1);
    // The body is scanned to its '}' first, accepting only value type keywords, identifiers and
    // ';', so a bracket or comma in it fails at its token. The struct joins the definitions list
    // before its members are parsed but enters structs only after, so a member of its own type is
    // not found and fails in ParseMembers.
    int32_t close = first + 3;
    for (;; ++close) {
        int32_t k = KindAt(close);
        if (k == XSTOK_RBRACE) break;
        if (k == XSTOK_EOF) Fail(XSERR_SYNTAX, m_last);
        if (!IsValueTypeKeyword(k) && k != XSTOK_IDENTIFIER && k != XSTOK_SEMICOLON)
            Fail(XSERR_SYNTAX, close);
    }
    auto* def = nodePool.Make<XCodeStructDef>(TokenAt(first + 1));
    def->name = name;
    AppendDef(def);
    ParseMembers(def, first + 3, close - 1);
    def->instanceBytes = XScriptStruct::InstanceBytes(def);
    structs.Set(name, def);
    *end = close;
    return def;
}

void XScriptParser::ParseMembers(XCodeStructDef* def, int32_t first, int32_t last) {
    // The scan in ParseStructDef admits no comma, so within a group each declarator is followed by
    // another identifier or by the ';' ending the group. Room is reserved before each member is
    // added; if either step fails, the member is freed and E_OUTOFMEMORY is thrown.
    if (first > last) Fail(XSERR_SYNTAX, first);   // the "}" of an empty body
    int32_t j = first;
    while (j <= last) {
        int32_t k = KindAt(j);
        XCodeStructDef* structType = nullptr;
        int32_t type;
        if (IsValueTypeKeyword(k)) {
            type = TypeOfKeyword(k);
        } else if (k == XSTOK_IDENTIFIER) {
            structType = FindStruct(TokenAt(j)->text);
            if (!structType) Fail(XSERR_SYNTAX, j);
            type = XSV_STRUCT;
        } else {
            Fail(XSERR_SYNTAX, j);
        }
        ++j;
        for (;;) {
            int32_t e = j;
            XCodeVarDecl* member = ParseDeclarator(type, j, last, &e);
            if (!member) Fail(XSERR_INTERNAL, j);
            member->structDef = structType;
            int32_t count = def->members.GetCount();
            if (!def->members.Reserve(count + 1) || !def->members.Add(member)) {
                XCode::Free(member, &nodePool);
                XThrow(E_OUTOFMEMORY);
            }
            j = e + 1;
            if (KindAt(j) == XSTOK_SEMICOLON) {
                ++j;
                break;
            }
        }
    }
}

XCode* XScriptParser::ParseStatement(int32_t first, int32_t last, int32_t* end) {
    // Dispatches on the first token; anything that is not a keyword form, a block or ';' is an
    // expression statement. A declaration is not a statement here, so "if (x) int a;" fails with
    // XSERR_NOT_IMPLEMNTED, as does any expression that does not parse.
    XScriptParseNest nest(this, first);
    int32_t k = KindAt(first);
    switch (k) {
    case XSTOK_IF: {
        if (KindAt(first + 1) != XSTOK_LPAREN) Fail(XSERR_SYNTAX, first + 1);
        NodeHolder<XCodeIf> node(nodePool.Make<XCodeIf>(TokenAt(first)), NodeFree(&nodePool));
        int32_t e = first + 2;
        node->cond = ParseAssign(first + 2, last, &e);
        if (!node->cond) Fail(XSERR_SYNTAX, first + 2);
        if (KindAt(e + 1) != XSTOK_RPAREN) Fail(XSERR_SYNTAX, e + 1);
        node->thenCode = ParseStatement(e + 2, last, &e);
        // The else is looked for right after the then-statement, so with nested ifs the innermost
        // if, whose parse runs first, takes it.
        if (KindAt(e + 1) == XSTOK_ELSE) node->elseCode = ParseStatement(e + 2, last, &e);
        *end = e;
        return node.release();
    }
    case XSTOK_RETURN: {
        NodeHolder<XCodeReturn> node(nodePool.Make<XCodeReturn>(TokenAt(first)), NodeFree(&nodePool));
        // The optional value must be followed by ';'; *end ends on that ';' in both cases.
        if (KindAt(first + 1) != XSTOK_SEMICOLON) {
            int32_t e = first + 1;
            node->value = ParseAssign(first + 1, last, &e);
            if (!node->value) Fail(XSERR_SYNTAX, first + 1);
            if (KindAt(e + 1) != XSTOK_SEMICOLON) Fail(XSERR_MISSING_SEMICOLON, e + 1);
            *end = e + 1;
        } else {
            *end = first + 1;
        }
        return node.release();
    }
    case XSTOK_BREAK:
        if (KindAt(first + 1) != XSTOK_SEMICOLON) Fail(XSERR_MISSING_SEMICOLON, first + 1);
        *end = first + 1;
        return nodePool.Make<XCodeBreak>(TokenAt(first));
    case XSTOK_FOR: return ParseFor(first, last, end);
    case XSTOK_LBRACE: return ParseBody(first, last, end);
    case XSTOK_SEMICOLON:
        *end = first;
        return nodePool.Make<XCode>(XCODE_EMPTY, TokenAt(first));
    default: {
        int32_t e = first;
        XCodeExp* exp = ParseAssign(first, last, &e);
        if (!exp) Fail(XSERR_NOT_IMPLEMNTED, first);
        NodeHolder<XCodeExp> holder(exp, NodeFree(&nodePool));
        if (KindAt(e + 1) != XSTOK_SEMICOLON) Fail(XSERR_MISSING_SEMICOLON, first);
        *end = e + 1;
        return holder.release();
    }
    }
}

XCodeFor* XScriptParser::ParseFor(int32_t first, int32_t last, int32_t* end) {
    if (KindAt(first + 1) != XSTOK_LPAREN) Fail(XSERR_SYNTAX, first + 1);
    NodeHolder<XCodeFor> node(nodePool.Make<XCodeFor>(TokenAt(first)), NodeFree(&nodePool));
    // Each clause is optional: an empty one parses to null and p stays on the ';' or ')' checked
    // next, so "for (;;)" has no init, cond or step. The init is an expression, not a declaration.
    int32_t p = first + 2;
    int32_t e = p;
    if ((node->init = ParseAssign(p, last, &e))) p = e + 1;
    if (KindAt(p) != XSTOK_SEMICOLON) Fail(XSERR_SYNTAX, p);
    ++p;
    if ((node->cond = ParseAssign(p, last, &e))) p = e + 1;
    if (KindAt(p) != XSTOK_SEMICOLON) Fail(XSERR_SYNTAX, p);
    ++p;
    if ((node->step = ParseAssign(p, last, &e))) p = e + 1;
    if (KindAt(p) != XSTOK_RPAREN) Fail(XSERR_SYNTAX, p);
    node->body = ParseStatement(p + 1, last, end);
    return node.release();
}

// ---------------------------------------------------------------------------------------------
// Expressions.

XCodeExp* XScriptParser::ParseAssign(int32_t first, int32_t last, int32_t* end) {
    // The left side is parsed once with ParseUnary. When an assignment operator follows, the
    // result is EXP_ASSIGN with the right side parsed by ParseAssign again, so "a = b = c" groups
    // to the right. Otherwise that parse is kept for the operator levels, which reach ParseUnary
    // at the same first token, and the whole range goes to ParseLogicalOr.
    XScriptParseNest nest(this, first);
    if (first > last) return nullptr;
    // What the target's parse reaches is measured on its own, then added to the enclosing
    // measure.
    const int32_t outerDepth = m_reachDepth;
    const uintptr_t outerFrame = m_reachFrame;
    const bool outerPast = m_lookedPast;
    const int32_t startDepth = m_depth;
    const uintptr_t startFrame = uintptr_t(__builtin_frame_address(0));
    const int64_t startWork = m_work;
    // Resetting the marks here makes the differences taken after ParseUnary the target's own cost:
    // levels gained, stack bytes used and whether it looked past its range. The outer marks are
    // then merged back so that the enclosing measure still sees this parse.
    m_reachDepth = startDepth;
    m_reachFrame = startFrame;
    m_lookedPast = false;
    int32_t te = first;
    XCodeExp* target = ParseUnary(first, last, &te);
    const int32_t targetDepth = m_reachDepth - startDepth;
    const uintptr_t targetStack = m_reachFrame < startFrame ? startFrame - m_reachFrame : 0;
    const bool targetPast = m_lookedPast;
    m_reachDepth = std::max(outerDepth, m_reachDepth);
    m_reachFrame = std::min(outerFrame, m_reachFrame);
    m_lookedPast = outerPast || m_lookedPast;
    if (target && te + 1 <= last) {
        int32_t k = KindAt(te + 1);
        int32_t op = -1;
        switch (k) {
        case XSTOK_ASSIGN: op = EXP_ASSIGN; break;
        case XSTOK_MUL_ASSIGN: op = EXP_MUL; break;
        case XSTOK_DIV_ASSIGN: op = EXP_DIV; break;
        case XSTOK_ADD_ASSIGN: op = EXP_ADD; break;
        case XSTOK_SUB_ASSIGN: op = EXP_SUB; break;
        default: break;
        }
        if (op >= 0) {
            NodeHolder<XCodeExp> t(target, NodeFree(&nodePool));
            if (te + 2 > last) Fail(XSERR_SYNTAX, te);
            int32_t ve = te + 2;
            XCodeExp* value = ParseAssign(te + 2, last, &ve);
            if (!value) return nullptr;
            NodeHolder<XCodeExp> v(value, NodeFree(&nodePool));
            const XScriptToken* firstToken = TokenAt(first);
            // A compound operator is rewritten on a copy of the name, so "n -= 2" becomes n = n -
            // 2. Only a plain variable qualifies (EXP_VAR with nothing in left); an indexed
            // target, whose op is EXP_INDEX, or one with a member chain fails.
            if (op != EXP_ASSIGN) {
                if (t->op != EXP_VAR || t->left) Fail(XSERR_SYNTAX, te);
                auto* copy = nodePool.Make<XCodeExp>(EXP_VAR, &t->token);
                copy->name = t->name;
                auto* inner = nodePool.Make<XCodeExp>(op, firstToken);
                inner->left = copy;
                inner->right = v.release();
                v.reset(inner);
            }
            auto* assign = nodePool.Make<XCodeExp>(EXP_ASSIGN, firstToken);
            assign->left = t.release();
            assign->right = v.release();
            *end = ve;
            return assign;
        }
    }
    // A target whose parse looked past its range, at an unmatched '[' or '(', depends on where
    // that range ends, so it is freed rather than kept and the levels parse it afresh.
    if (target && !targetPast) {
        // Not a target: the first operand of the expression, which the levels below parse again.
        DropKept();
        m_kept.node = target;
        m_kept.first = first;
        m_kept.last = last;
        m_kept.end = te;
        m_kept.visits = m_work - startWork;
        m_kept.depth = targetDepth;
        m_kept.stack = targetStack;
    } else {
        XCode::Free(target, &nodePool);
    }
    return ParseLogicalOr(first, last, end);
}

int32_t XScriptParser::LastOperator(int32_t level, const int32_t* kinds, int count, bool wide,
                                    int32_t first, int32_t last, int* which) {
    OperatorWalk& walk = m_walks[level];
    if (walk.first == first && walk.first >= 0 && last <= walk.last) {
        // The same walk cut short: it ends where the earlier one met an operator (or at its end).
        size_t n = walk.positions.size();
        // Below the cached end the cache answers only when last + 1 is a recorded operator; any
        // other cut, such as one inside an operand, falls through to a new walk.
        if (last < walk.last) {
            auto at = std::lower_bound(walk.positions.begin(), walk.positions.end(), last + 1);
            n = size_t(at - walk.positions.begin());
            if (at == walk.positions.end() || *at != last + 1) n = SIZE_MAX;
        }
        if (n != SIZE_MAX) {
            if (n == 0) return -1;
            *which = walk.which[n - 1];
            return walk.positions[n - 1];
        }
    }
    walk.first = walk.last = -1;
    walk.positions.clear();
    walk.which.clear();
    static_assert(XSTOK_DOT < 64, "the last token kind; every kind fits a 64-bit mask");
    // Every wanted kind becomes one bit, so each token needs one test; the assertion keeps every
    // kind number within the 64 bits.
    uint64_t wanted = 0;
    for (int n = 0; n < count; ++n) wanted |= uint64_t(1) << kinds[n];
    for (int32_t i = first; i <= last; ++i) {
        int32_t k = KindAt(i);
        if (uint32_t(k) < 64 && (wanted >> k & 1)) {
            int found = 0;
            for (int n = 0; n < count; ++n)
                if (kinds[n] == k) found = n;
            walk.positions.push_back(i);
            walk.which.push_back(found);
        } else if (k == XSTOK_LPAREN || k == XSTOK_LBRACKET) {
            int32_t close = MatchingClose(i, last);
            if (close < 0) break;
            i = close;
        } else if (wide ? IsBoundary2(k) : IsBoundary1(k)) {
            break;
        }
    }
    walk.first = first;
    walk.last = last;
    if (walk.positions.empty()) return -1;
    *which = walk.which.back();
    return walk.positions.back();
}

XCodeExp* XScriptParser::ParseFindTokenLevel(int32_t level, int32_t kind, int32_t op,
                                             LevelFn leftLevel, LevelFn rightLevel,
                                             LevelFn nextLevel, int32_t first, int32_t last,
                                             int32_t* end) {
    // Serves the single-token levels ||, &&, |, ^ and &. The split is at the last operator and the
    // left side is parsed at the same level, so "a || b || c" groups as (a || b) || c. An operator
    // at either end of the range gives null with no fallback. When the left side does not end
    // exactly before the operator, or the right side fails, the whole range goes to the next
    // level.
    XScriptParseNest nest(this, first);
    int which = 0;
    const int32_t pos = LastOperator(level, &kind, 1, false, first, last, &which);
    if (pos < 0) return (this->*nextLevel)(first, last, end);
    if (pos == first || pos == last) return nullptr;
    int32_t le = first;
    NodeHolder<XCodeExp> left((this->*leftLevel)(first, pos - 1, &le), NodeFree(&nodePool));
    if (left && le == pos - 1) {
        int32_t re = pos + 1;
        if (XCodeExp* right = (this->*rightLevel)(pos + 1, last, &re)) {
            auto* node = nodePool.Make<XCodeExp>(op, TokenAt(pos));
            node->left = left.release();
            node->right = right;
            *end = re;
            return node;
        }
    }
    // The failed left side goes back to the pool before the whole range is tried at the next
    // level.
    left.reset();
    return (this->*nextLevel)(first, last, end);
}

XCodeExp* XScriptParser::ParseScanLevel(int32_t level, const int32_t* kinds, const int32_t* ops,
                                        int count, LevelFn leftLevel, LevelFn rightLevel,
                                        LevelFn nextLevel, int32_t first, int32_t last,
                                        int32_t* end) {
    // Serves the levels with several operator kinds, walking with the wide boundary set. Unlike
    // the single-token levels, an operator at either end falls to the next level; this is how a
    // leading sign reaches ParseUnary, as in "-a", where the '-' sits at first.
    XScriptParseNest nest(this, first);
    int which = 0;
    const int32_t pos = LastOperator(level, kinds, count, true, first, last, &which);
    if (pos < 0 || pos == first || pos == last) return (this->*nextLevel)(first, last, end);
    const int32_t op = ops[which];
    int32_t le = first;
    NodeHolder<XCodeExp> left((this->*leftLevel)(first, pos - 1, &le), NodeFree(&nodePool));
    if (left && le == pos - 1) {
        int32_t re = pos + 1;
        // Only the multiplicative level has ParseUnary as its right side, so a cast in front of
        // its right operand fails with XSERR_NOT_IMPLEMNTED instead of being parsed.
        if (rightLevel == &XScriptParser::ParseUnary && CastAhead(pos + 1, last))
            Fail(XSERR_NOT_IMPLEMNTED, pos + 1);
        if (XCodeExp* right = (this->*rightLevel)(pos + 1, last, &re)) {
            auto* node = nodePool.Make<XCodeExp>(op, TokenAt(pos));
            node->left = left.release();
            node->right = right;
            *end = re;
            return node;
        }
    }
    left.reset();
    return (this->*nextLevel)(first, last, end);
}

XCodeExp* XScriptParser::ParseLogicalOr(int32_t first, int32_t last, int32_t* end) {
    // The levels run ||, &&, |, ^, &, equality, relational, shift, additive, multiplicative, then
    // cast or unary. Each level passes its range down when it finds no usable split, so operators
    // of an earlier level bind more loosely.
    return ParseFindTokenLevel(kLevelOr, XSTOK_OR, EXP_OROR, &XScriptParser::ParseLogicalOr,
                               &XScriptParser::ParseLogicalAnd, &XScriptParser::ParseLogicalAnd,
                               first, last, end);
}

XCodeExp* XScriptParser::ParseLogicalAnd(int32_t first, int32_t last, int32_t* end) {
    return ParseFindTokenLevel(kLevelAnd, XSTOK_AND, EXP_ANDAND, &XScriptParser::ParseLogicalAnd,
                               &XScriptParser::ParseBitOr, &XScriptParser::ParseBitOr, first, last, end);
}

XCodeExp* XScriptParser::ParseBitOr(int32_t first, int32_t last, int32_t* end) {
    return ParseFindTokenLevel(kLevelBitOr, XSTOK_BAR, EXP_BITOR, &XScriptParser::ParseBitOr,
                               &XScriptParser::ParseBitXor, &XScriptParser::ParseBitXor, first, last, end);
}

XCodeExp* XScriptParser::ParseBitXor(int32_t first, int32_t last, int32_t* end) {
    return ParseFindTokenLevel(kLevelBitXor, XSTOK_CARET, EXP_BITXOR, &XScriptParser::ParseBitXor,
                               &XScriptParser::ParseBitAnd, &XScriptParser::ParseBitAnd, first, last, end);
}

XCodeExp* XScriptParser::ParseBitAnd(int32_t first, int32_t last, int32_t* end) {
    return ParseFindTokenLevel(kLevelBitAnd, XSTOK_AMP, EXP_BITAND, &XScriptParser::ParseBitAnd,
                               &XScriptParser::ParseEquality, &XScriptParser::ParseEquality, first,
                               last, end);
}

XCodeExp* XScriptParser::ParseEquality(int32_t first, int32_t last, int32_t* end) {
    static const int32_t kinds[] = {XSTOK_EQ, XSTOK_NE};
    static const int32_t ops[] = {EXP_EQ, EXP_NE};
    return ParseScanLevel(kLevelEquality, kinds, ops, 2, &XScriptParser::ParseRelational, &XScriptParser::ParseEquality,
                          &XScriptParser::ParseRelational, first, last, end);
}

XCodeExp* XScriptParser::ParseRelational(int32_t first, int32_t last, int32_t* end) {
    static const int32_t kinds[] = {XSTOK_LT, XSTOK_GT, XSTOK_LE, XSTOK_GE};
    static const int32_t ops[] = {EXP_LT, EXP_GT, EXP_LE, EXP_GE};
    return ParseScanLevel(kLevelRelational, kinds, ops, 4, &XScriptParser::ParseRelational, &XScriptParser::ParseShift,
                          &XScriptParser::ParseShift, first, last, end);
}

XCodeExp* XScriptParser::ParseShift(int32_t first, int32_t last, int32_t* end) {
    static const int32_t kinds[] = {XSTOK_SHL, XSTOK_SHR};
    static const int32_t ops[] = {EXP_SHL, EXP_SHR};
    return ParseScanLevel(kLevelShift, kinds, ops, 2, &XScriptParser::ParseShift, &XScriptParser::ParseAdditive,
                          &XScriptParser::ParseAdditive, first, last, end);
}

XCodeExp* XScriptParser::ParseAdditive(int32_t first, int32_t last, int32_t* end) {
    static const int32_t kinds[] = {XSTOK_PLUS, XSTOK_MINUS};
    static const int32_t ops[] = {EXP_ADD, EXP_SUB};
    return ParseScanLevel(kLevelAdditive, kinds, ops, 2, &XScriptParser::ParseAdditive,
                          &XScriptParser::ParseMultiplicative, &XScriptParser::ParseMultiplicative,
                          first, last, end);
}

XCodeExp* XScriptParser::ParseMultiplicative(int32_t first, int32_t last, int32_t* end) {
    static const int32_t kinds[] = {XSTOK_STAR, XSTOK_SLASH, XSTOK_PERCENT};
    static const int32_t ops[] = {EXP_MUL, EXP_DIV, EXP_MOD};
    // The next level is ParseCastOrUnary, so an operand range that starts with a cast fails there
    // as not implemented.
    return ParseScanLevel(kLevelMultiplicative, kinds, ops, 3, &XScriptParser::ParseMultiplicative, &XScriptParser::ParseUnary,
                          &XScriptParser::ParseCastOrUnary, first, last, end);
}

bool XScriptParser::CastAhead(int32_t first, int32_t last) {
    (void)last;
    // A cast is '(', a value type keyword and ')', checked against m_last; last plays no part.
    return first + 2 <= m_last && KindAt(first) == XSTOK_LPAREN &&
           IsValueTypeKeyword(KindAt(first + 1)) && KindAt(first + 2) == XSTOK_RPAREN;
}

XCodeExp* XScriptParser::ParseCastOrUnary(int32_t first, int32_t last, int32_t* end) {
    if (CastAhead(first, last)) Fail(XSERR_NOT_IMPLEMNTED, first);
    return ParseUnary(first, last, end);
}

XCodeExp* XScriptParser::ParseUnary(int32_t first, int32_t last, int32_t* end) {
    // The kept operand is reused when this call starts at its first token and the range still
    // covers the whole operand within the range it was parsed in. TakeKept may still refuse, and
    // then the operand is parsed again below.
    if (m_kept.node && first == m_kept.first && last >= m_kept.end && last <= m_kept.last) {
        if (XCodeExp* kept = TakeKept(end)) return kept;
    }
    XScriptParseNest nest(this, first);
    if (first > last) return nullptr;
    int32_t k = KindAt(first);
    int32_t op = -1;
    switch (k) {
    case XSTOK_PLUS: op = EXP_PLUS; break;
    case XSTOK_MINUS: op = EXP_NEG; break;
    case XSTOK_STAR: op = EXP_DEREF; break;
    case XSTOK_NOT: op = EXP_NOT; break;
    case XSTOK_AMP: op = EXP_ADDR; break;
    case XSTOK_TILDE: op = EXP_BITNOT; break;
    default: break;
    }
    // Prefix +, -, *, !, & and ~ take a cast-or-unary operand, so they nest: "-!x" is NEG(NOT(x)).
    if (op >= 0) {
        int32_t oe = first + 1;
        XCodeExp* operand = ParseCastOrUnary(first + 1, last, &oe);
        if (!operand) return nullptr;
        auto* node = nodePool.Make<XCodeExp>(op, TokenAt(first));
        node->left = operand;
        *end = oe;
        return node;
    }
    // When ++ or -- has no operand, the parse falls through to the postfix form of that token,
    // which finds no primary and gives null.
    if (k == XSTOK_INC || k == XSTOK_DEC) {
        int32_t oe = first + 1;
        if (XCodeExp* operand = ParseUnary(first + 1, last, &oe)) {
            auto* node = nodePool.Make<XCodeExp>(k == XSTOK_INC ? EXP_PREINC : EXP_PREDEC, TokenAt(first));
            node->left = operand;
            *end = oe;
            return node;
        }
    }
    int32_t pe = first;
    XCodeExp* e = ParsePostfix(first, last, &pe);
    if (!e) return nullptr;
    // A postfix ++ or -- wraps the whole postfix expression, so "-x++" parses as NEG(POSTINC(x)).
    if (pe + 1 <= last) {
        int32_t kn = KindAt(pe + 1);
        if (kn == XSTOK_INC || kn == XSTOK_DEC) {
            auto* node = nodePool.Make<XCodeExp>(kn == XSTOK_INC ? EXP_POSTINC : EXP_POSTDEC, TokenAt(pe + 1));
            node->left = e;
            *end = pe + 1;
            return node;
        }
    }
    *end = pe;
    return e;
}

XCodeExp* XScriptParser::ParsePostfix(int32_t first, int32_t last, int32_t* end) {
    // Takes a primary and then one suffix form: an index, a call or a chain of members. Index and
    // call change the primary node itself, to EXP_INDEX with the index in left or to EXP_CALL with
    // the argument list in left, linked through next. Members hang from left in turn, so "s.a.b"
    // is VAR s, whose left is MEMBER a, whose left is MEMBER b.
    XScriptParseNest nest(this, first);
    int32_t pe = first;
    XCodeExp* primary = ParsePrimary(first, last, &pe);
    if (!primary) return nullptr;
    NodeHolder<XCodeExp> p(primary, NodeFree(&nodePool));
    int32_t s = pe + 1;
    *end = pe;
    if (s > last) return p.release();
    switch (KindAt(s)) {
    case XSTOK_LBRACKET: {
        // Only a plain variable can be indexed.
        if (p->op != EXP_VAR) Fail(XSERR_SYNTAX, s + 1);
        int32_t close = MatchingClose(s, last);
        int32_t indexLast = close >= 0 ? close - 1 : last;
        // Without a matching ']' in range, the index is parsed up to last, so the result depends
        // on where the range ends; m_lookedPast keeps ParseAssign from keeping it.
        if (close < 0) m_lookedPast = true;
        int32_t ie = s + 1;
        XCodeExp* index = ParseAssign(s + 1, indexLast, &ie);
        if (!index) {
            m_lookedPast = true;   // the variable alone, after a search up to its "]"
            return p.release();
        }
        NodeHolder<XCodeExp> i(index, NodeFree(&nodePool));
        if (KindAt(ie + 1) != XSTOK_RBRACKET) Fail(XSERR_MISSING_BRACKET_CLOSE, ie);
        p->op = EXP_INDEX;
        p->left = i.release();
        *end = ie + 1;
        return p.release();
    }
    case XSTOK_LPAREN: {
        // "f()" becomes EXP_CALL with no arguments in left.
        if (s + 1 <= last && KindAt(s + 1) == XSTOK_RPAREN) {
            p->op = EXP_CALL;
            *end = s + 1;
            return p.release();
        }
        int32_t close = MatchingClose(s, last);
        int32_t argsLast = close >= 0 ? close - 1 : last;
        if (close < 0) m_lookedPast = true;
        NodeHolder<XCodeExp> args(nullptr, NodeFree(&nodePool));
        XCodeExp* lastArg = nullptr;
        int32_t a = s + 1;
        for (;;) {
            int32_t ae = a;
            XCodeExp* arg = ParseAssign(a, argsLast, &ae);
            if (!arg) Fail(XSERR_SYNTAX, a);
            if (lastArg) lastArg->next = arg;
            else args.reset(arg);
            lastArg = arg;
            // After each argument comes either ',' and another argument or the ')' that ends the
            // call.
            int32_t k = KindAt(ae + 1);
            if (k == XSTOK_COMMA) {
                a = ae + 2;
                continue;
            }
            if (k == XSTOK_RPAREN) {
                p->op = EXP_CALL;
                p->left = args.release();
                *end = ae + 1;
                return p.release();
            }
            return nullptr;   // frees the arguments and the callee
        }
    }
    case XSTOK_DOT: {
        XCodeExp* prev = p.get();
        int32_t j = s;
        while (j <= last && KindAt(j) == XSTOK_DOT) {
            // Each '.' must be followed by an identifier; the chain ends at the first token that
            // is not a '.'.
            if (KindAt(j + 1) != XSTOK_IDENTIFIER) Fail(XSERR_SYNTAX, j + 1);
            auto* member = nodePool.Make<XCodeExp>(EXP_MEMBER, TokenAt(j + 1));
            member->name = TokenAt(j + 1)->text;
            prev->left = member;
            prev = member;
            j += 2;
        }
        *end = j - 1;
        return p.release();
    }
    default: return p.release();
    }
}

XCodeExp* XScriptParser::ParsePrimary(int32_t first, int32_t last, int32_t* end) {
    // An identifier becomes EXP_VAR, and int, real and string constants become XCodeConst nodes; a
    // string constant's payload points at the token's text. Any other token gives null and leaves
    // the choice to the caller.
    if (first > last) return nullptr;
    const XScriptToken* t = TokenAt(first);
    XCodeExp* node = nullptr;
    switch (t->kind) {
    case XSTOK_IDENTIFIER:
        node = nodePool.Make<XCodeExp>(EXP_VAR, t);
        node->name = t->text;
        break;
    case XSTOK_STRING_CONST: {
        auto* c = nodePool.Make<XCodeConst>(t);
        c->value.tag = XSV_CONST_STRING;
        c->value.payload.constString = t->text;
        node = c;
        break;
    }
    case XSTOK_INT_CONST: {
        auto* c = nodePool.Make<XCodeConst>(t);
        c->value.SetInt(t->intValue);
        node = c;
        break;
    }
    case XSTOK_REAL_CONST: {
        auto* c = nodePool.Make<XCodeConst>(t);
        c->value.SetDouble(t->realValue);
        node = c;
        break;
    }
    // A '(' opening an operand fails, so grouping parentheses are not parsed: "(a + b) * c" ends
    // in XSERR_NOT_IMPLEMNTED.
    case XSTOK_LPAREN: Fail(XSERR_NOT_IMPLEMNTED, first);
    default: return nullptr;
    }
    *end = first;
    return node;
}
