/*
 * Tests the script parser on its own: text is tokenized, parsed into a tree of XCode nodes, and
 * Shape renders that tree as a compact string that each case compares with the expected one. The
 * parameterised suites cover the shapes of accepted texts and the error code and position of
 * refused ones. Further tests check that struct and function definitions stay in the parser's
 * tables across parses while each parse's statements replace the last. Others check how
 * XScriptNodePool hands out, reuses and returns node memory. The last tests cover nesting and long
 * operator chains.
 */
#include "script/xscript_code.h"
#include "script/xscript_token.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The table is indexed by op, so its order has to follow the EXP_ values from 0 up to EXP_BITXOR;
// any other op prints as '?'.
const wchar_t* OpShapeName(int32_t op) {
    static const wchar_t* kNames[] = {
        L"CONST", L"VAR", L"INDEX", L"MEMBER", L"CALL", L"EQ", L"NE", L"LE", L"GE", L"LT", L"GT",
        L"ANDAND", L"OROR", L"SHL", L"SHR", L"POSTINC", L"POSTDEC", L"PREINC", L"PREDEC", L"ADDR",
        L"DEREF", L"PLUS", L"NEG", L"BITNOT", L"NOT", L"ADD", L"SUB", L"MUL", L"DIV", L"MOD",
        L"ASSIGN", L"BITAND", L"BITOR", L"BITXOR"};
    return op >= 0 && op <= EXP_BITXOR ? kNames[op] : L"?";
}

// Declared ahead because Shape and ListShape call each other for blocks and lists.
std::wstring Shape(const XCode* node);

// Joins the shapes of a next-linked list with '; ', skipping list head nodes, so an empty program
// gives '' as in the first shape case.
std::wstring ListShape(const XCode* first) {
    std::wstring s;
    for (const XCode* n = first; n; n = n->next) {
        if (n->kind == XCODE_LIST_HEAD) continue;
        if (!s.empty()) s += L"; ";
        s += Shape(n);
    }
    return s;
}

// Expressions render as NAME(left,right) except constants, variables, indexing and calls, which
// keep their source form; statements render as short keywords. A null node gives '', which is how
// 'return ;' and empty for clauses print.
std::wstring Shape(const XCode* node) {
    if (!node) return L"";
    switch (node->kind) {
    case XCODE_EMPTY: return L"empty";
    case XCODE_VARDECL: {
        auto* d = static_cast<const XCodeVarDecl*>(node);
        // The type prints as its number, 2 for int, 4 for string and 5 for a struct in the cases
        // below; an unnamed declaration prints '-'.
        std::wstring s = L"decl " + std::to_wstring(d->type) + L" " + (d->name ? d->name : L"-");
        if (d->arraySize) s += L"[" + Shape(d->arraySize) + L"]";
        return s;
    }
    case XCODE_EXP: {
        auto* e = static_cast<const XCodeExp*>(node);
        switch (e->op) {
        // Dump gives the value's text, 5.500000 for 5.5 and a quoted string for 'lit'.
        case EXP_CONST: return e->Value().Dump().GetString();
        case EXP_VAR: {
            std::wstring s = e->name;
            // Member access hangs off left as a chain of names, so p.q.r walks two nodes after p.
            for (const XCodeExp* m = e->left; m; m = m->left) s += std::wstring(L".") + m->name;
            return s;
        }
        case EXP_INDEX: return std::wstring(e->name) + L"[" + Shape(e->left) + L"]";
        case EXP_CALL: {
            std::wstring s = std::wstring(e->name ? e->name : L"") + L"(";
            // Arguments form the next-linked list that starts at left.
            for (const XCode* a = e->left; a; a = a->next) {
                if (a != e->left) s += L",";
                s += Shape(a);
            }
            return s + L")";
        }
        default: {
            std::wstring s = std::wstring(OpShapeName(e->op)) + L"(" + Shape(e->left);
            if (e->right) s += L"," + Shape(e->right);
            return s + L")";
        }
        }
    }
    case XCODE_BLOCK: return L"{" + ListShape(static_cast<const XCodeBlock*>(node)->list) + L"}";
    case XCODE_RETURN: return L"return " + Shape(static_cast<const XCodeReturn*>(node)->value);
    case XCODE_BREAK: return L"break";
    case XCODE_IF: {
        auto* i = static_cast<const XCodeIf*>(node);
        std::wstring s = L"if(" + Shape(i->cond) + L")" + Shape(i->thenCode);
        if (i->elseCode) s += L" else " + Shape(i->elseCode);
        return s;
    }
    case XCODE_FOR: {
        auto* f = static_cast<const XCodeFor*>(node);
        return L"for(" + Shape(f->init) + L";" + Shape(f->cond) + L";" + Shape(f->step) + L")" + Shape(f->body);
    }
    case XCODE_STRUCTDEF: return L"struct " + std::wstring(static_cast<const XCodeStructDef*>(node)->name);
    case XCODE_FUNCDEF: {
        auto* f = static_cast<const XCodeFuncDef*>(node);
        return L"func " + std::wstring(f->mangledName) + L" " + Shape(f->body);
    }
    default: return L"?";
    }
}

class Parser : public ::testing::Test {
protected:
    // Each call tokenizes with the fixture's pool; the tokens live in t, which ends with this
    // call, so the parser's pointer to them is cleared before returning.
    int Parse(const wchar_t* text) {
        XScriptTokenizer t(pool, escapes, 0, nullptr);
        EXPECT_EQ(t.Tokenize(text), 1);
        int r = parser.Parse(&t.tokens);
        parser.tokens = nullptr;
        return r;
    }
    std::wstring Code() { return ListShape(parser.code); }
    // defs starts with a node that is skipped, so the first definition is defs->next.
    std::wstring Defs() { return parser.defs ? ListShape(parser.defs->next) : L""; }

    XScriptLiteralPool pool;
    int32_t escapes = 0;
    XScriptParser parser{nullptr};
};

struct ShapeCase {
    const wchar_t* text;
    const wchar_t* code;
};
// Lets gtest name a failing case by its text.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.text)); }

class ParserShapes : public Parser, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ParserShapes, BuildTheTree) {
    ASSERT_EQ(Parse(GetParam().text), 1) << std::hex << parser.errorCode << std::dec << " at "
                                         << parser.errorLine << ":" << parser.errorColumn;
    EXPECT_EQ(Code(), GetParam().code);
}

// Compound assignments and initialiser lists show as expanded ASSIGN nodes, '.len' after a literal
// leaves only the literal, and declarators need no comma between them. The cases after the inner
// comment check operands first taken as a possible assignment target.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserShapes,
    ::testing::Values(
        ShapeCase{L"", L""},
        ShapeCase{L"x = a + b * c;", L"ASSIGN(x,ADD(a,MUL(b,c)))"},
        ShapeCase{L"x = a - b - c;", L"ASSIGN(x,SUB(SUB(a,b),c))"},
        ShapeCase{L"a = b = c;", L"ASSIGN(a,ASSIGN(b,c))"},
        ShapeCase{L"x = -1 + a;", L"ASSIGN(x,ADD(NEG(1),a))"},
        ShapeCase{L"x = a * -1;", L"ASSIGN(x,MUL(a,NEG(1)))"},
        ShapeCase{L"y = 1 + &x;", L"ASSIGN(y,ADD(1,ADDR(x)))"},
        ShapeCase{L"int a = 1, b[2] = {4, 5};",
                  L"decl 2 a; ASSIGN(a,1); decl 2 b[2]; ASSIGN(b[0],4); ASSIGN(b[1],5)"},
        ShapeCase{L"int a b; string s = \"t\";", L"decl 2 a; decl 2 b; decl 4 s; ASSIGN(s,\"t\")"},
        ShapeCase{L"for (;;) { break; }", L"for(;;){break}"},
        ShapeCase{L"for (i = 0; i < 3; i++) x += i;",
                  L"for(ASSIGN(i,0);LT(i,3);POSTINC(i))ASSIGN(x,ADD(x,i))"},
        ShapeCase{L"a += 1; b -= 2; c *= 3; d /= 4;",
                  L"ASSIGN(a,ADD(a,1)); ASSIGN(b,SUB(b,2)); ASSIGN(c,MUL(c,3)); ASSIGN(d,DIV(d,4))"},
        ShapeCase{L"if (a) if (b) x = 1; else x = 2;", L"if(a)if(b)ASSIGN(x,1) else ASSIGN(x,2)"},
        ShapeCase{L"if (a || b) { c = d || e; }", L"if(OROR(a,b)){ASSIGN(c,OROR(d,e))}"},
        ShapeCase{L"x = a == b; y = a != b < c;", L"ASSIGN(x,EQ(a,b)); ASSIGN(y,NE(a,LT(b,c)))"},
        ShapeCase{L"x = a && b || c & d | e ^ f;",
                  L"ASSIGN(x,OROR(ANDAND(a,b),BITOR(BITAND(c,d),BITXOR(e,f))))"},
        ShapeCase{L"x = a << 1 >> 2; y = a % b / c;", L"ASSIGN(x,SHR(SHL(a,1),2)); ASSIGN(y,DIV(MOD(a,b),c))"},
        ShapeCase{L"x = !a; y = ~b; z = *c; w = +d; ++i; --j; k--;",
                  L"ASSIGN(x,NOT(a)); ASSIGN(y,BITNOT(b)); ASSIGN(z,DEREF(c)); ASSIGN(w,PLUS(d)); "
                  L"PREINC(i); PREDEC(j); POSTDEC(k)"},
        ShapeCase{L"f(); g(1, a + 2, h(x)); p.q.r = 5.5; s = 'lit'.len;",
                  L"f(); g(1,ADD(a,2),h(x)); ASSIGN(p.q.r,5.500000); ASSIGN(s,\"lit\")"},
        ShapeCase{L"a[i + 1] = b[0];", L"ASSIGN(a[ADD(i,1)],b[0])"},
        ShapeCase{L";;", L"empty; empty"},
        ShapeCase{L"{ int a; a = 1; { } }", L"{decl 2 a; ASSIGN(a,1); {}}"},
        ShapeCase{L"return; return 1;", L"return ; return 1"},
        // Operands that were first read as a possible assignment target.
        ShapeCase{L"f(g(h(1)));", L"f(g(h(1)))"},
        ShapeCase{L"x = f(1) + g(2) * h(3);", L"ASSIGN(x,ADD(f(1),MUL(g(2),h(3))))"},
        ShapeCase{L"f(a) - 1; a[f(1)] < b;", L"SUB(f(a),1); LT(a[f(1)],b)"},
        ShapeCase{L"x = -f(a) * b[i];", L"ASSIGN(x,MUL(NEG(f(a)),b[i]))"},
        ShapeCase{L"x = a[f(1)]++ + 1;", L"ASSIGN(x,ADD(POSTINC(a[f(1)]),1))"},
        ShapeCase{L"f(x = g(1), y += 2);", L"f(ASSIGN(x,g(1)),ASSIGN(y,ADD(y,2)))"},
        ShapeCase{L"p.q == f(p.q) && f(f(1) + 1);", L"ANDAND(EQ(p.q,f(p.q)),f(ADD(f(1),1)))"}));

struct ErrorCase {
    const wchar_t* text;
    uint32_t code;
    int line, column;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::wstring(c.text)); }

class ParserErrors : public Parser, public ::testing::WithParamInterface<ErrorCase> {};

// The parse must fail and record the code with 1-based line and column, or -1 for both as in the
// unclosed function body case.
TEST_P(ParserErrors, FailWithCodeAtToken) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(Parse(c.text), 0);
    EXPECT_EQ(parser.errorCode, c.code) << std::hex << parser.errorCode;
    EXPECT_EQ(parser.errorLine, c.line);
    EXPECT_EQ(parser.errorColumn, c.column);
}

// Several statement-level failures are placed at 1:1, the statement's first token, while others
// point where parsing stopped, such as column 17, the ',' in 'struct P { int x, y; };'.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserErrors,
    ::testing::Values(
        ErrorCase{L"x = a + -1;", XSERR_MISSING_SEMICOLON, 1, 1},
        ErrorCase{L"x = (a + b) * c;", XSERR_NOT_IMPLEMNTED, 1, 5},
        ErrorCase{L"x = a * (int) b;", XSERR_NOT_IMPLEMNTED, 1, 9},
        ErrorCase{L"while (i < 3) i++;", XSERR_NOT_IMPLEMNTED, 1, 1},
        ErrorCase{L"else x = 1;", XSERR_NOT_IMPLEMNTED, 1, 1},
        ErrorCase{L"int;", XSERR_NOT_IMPLEMNTED, 1, 1},
        ErrorCase{L"x = ;", XSERR_NOT_IMPLEMNTED, 1, 1},
        ErrorCase{L"y = &x;", XSERR_NOT_IMPLEMNTED, 1, 1},
        ErrorCase{L"x = a == b == c;", XSERR_MISSING_SEMICOLON, 1, 1},
        ErrorCase{L"x = a[i].y;", XSERR_MISSING_SEMICOLON, 1, 1},
        ErrorCase{L"if (a || b) c = d || e;", XSERR_SYNTAX, 1, 7},
        ErrorCase{L"struct P { int x, y; };", XSERR_SYNTAX, 1, 17},
        ErrorCase{L"struct P { };", XSERR_SYNTAX, 1, 12},
        ErrorCase{L"struct P { int a[2]; };", XSERR_SYNTAX, 1, 17},
        ErrorCase{L"struct P { Q a; };", XSERR_SYNTAX, 1, 12},
        ErrorCase{L"struct P { int a;", XSERR_SYNTAX, 1, 18},
        ErrorCase{L"struct P int a;", XSERR_SYNTAX, 1, 8},
        ErrorCase{L"struct 5 { int a; };", XSERR_INTERNAL, 1, 8},
        ErrorCase{L"a[0] += 1;", XSERR_SYNTAX, 1, 4},
        ErrorCase{L"a.b += 1;", XSERR_SYNTAX, 1, 3},
        ErrorCase{L"{ int f() { return 1; } }", XSERR_INTERNAL, 1, 8},
        ErrorCase{L"int a = ;", XSERR_INTERNAL, 1, 7},
        ErrorCase{L"void v;", XSERR_INTERNAL, 1, 6},
        ErrorCase{L"int f(int a, ) { }", XSERR_INTERNAL, 1, 14},
        ErrorCase{L"int f(int) { }", XSERR_INTERNAL, 1, 10},
        ErrorCase{L"int f(int a);", XSERR_SYNTAX, 1, 1},
        ErrorCase{L"int f() { return 1;", XSERR_INTERNAL, -1, -1},
        ErrorCase{L"return 1 2;", XSERR_MISSING_SEMICOLON, 1, 10},
        ErrorCase{L"return ;;\nreturn (;", XSERR_NOT_IMPLEMNTED, 2, 8},
        ErrorCase{L"break 1;", XSERR_MISSING_SEMICOLON, 1, 7},
        ErrorCase{L"if x;", XSERR_SYNTAX, 1, 4},
        ErrorCase{L"if (;", XSERR_SYNTAX, 1, 5},
        ErrorCase{L"if (a b", XSERR_SYNTAX, 1, 7},
        ErrorCase{L"for x;", XSERR_SYNTAX, 1, 5},
        ErrorCase{L"for (a b", XSERR_SYNTAX, 1, 8},
        ErrorCase{L"for (;; a b", XSERR_SYNTAX, 1, 11},
        ErrorCase{L"f(,);", XSERR_SYNTAX, 1, 3},
        ErrorCase{L"f(a =);", XSERR_SYNTAX, 1, 3},
        ErrorCase{L"x = 5[1];", XSERR_SYNTAX, 1, 7},
        ErrorCase{L"x = a.1;", XSERR_MISSING_SEMICOLON, 1, 1},   // ".1" is a number
        ErrorCase{L"x = a. 1;", XSERR_SYNTAX, 1, 8},
        ErrorCase{L"x = a[1;", XSERR_MISSING_BRACKET_CLOSE, 1, 7},
        ErrorCase{L"int a[;", XSERR_SYNTAX, 1, 7},
        ErrorCase{L"int a[2;", XSERR_MISSING_BRACKET_CLOSE, 1, 7}));

TEST_F(Parser, DefinitionsGoToTheTablesAndPersistAcrossParses) {
    ASSERT_EQ(Parse(L"struct RECT { int left; int top; int right; int bottom; };\n"
                    L"int SetText(int a, string s) { return a; }\n"
                    L"void f(void) { }\nvoid g() { }\nint h(RECT r, double d[3]) { }"),
              1);
    // Members keep declaration order, so index 3 is bottom.
    XCodeStructDef* rect = parser.FindStruct(L"RECT");
    ASSERT_NE(rect, nullptr);
    ASSERT_EQ(rect->members.GetCount(), 4);
    EXPECT_STREQ(rect->GetMember(3)->name, L"bottom");
    // The struct definition leaves one empty statement in the code list, as in the block test
    // below, while the functions go only to defs.
    EXPECT_EQ(Code(), L"empty");
    // Mangled names add '@' and one letter per parameter type, v for none or void, with a struct
    // type in parentheses: int h(RECT r, double d[3]) becomes h@(RECT)d.
    EXPECT_EQ(Defs(), L"struct RECT; func SetText@is {return a}; func f@v {}; func g@v {}; func h@(RECT)d {}");
    // FindFunc takes the mangled name and its length, 3 for 'f@v'; f(void) has one parameter node
    // of type XSV_UNDEF while g() has none, though both mangle to '@v'.
    XCodeFuncDef* f = parser.FindFunc(L"f@v", 3);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->params, nullptr);
    EXPECT_EQ(f->params->type, XSV_UNDEF);
    EXPECT_EQ(parser.FindFunc(L"g@v", 3)->params, nullptr);
    EXPECT_EQ(f->returnType.tag, XSV_VOID);
    EXPECT_EQ(parser.FindFunc(L"SetText@is", 10)->returnType.tag, XSV_INT);

    // A later parse keeps the definitions and replaces a function of the same mangled name.
    XCodeFuncDef* old = parser.FindFunc(L"SetText@is", 10);
    // RECT is still known, so 'RECT r;' declares with type 5, and the new SetText takes the old
    // one's mangled name in the table.
    ASSERT_EQ(Parse(L"int SetText(int b, string t) { return b + 1; } RECT r;"), 1);
    EXPECT_NE(parser.FindFunc(L"SetText@is", 10), old);
    EXPECT_EQ(Code(), L"decl 5 r");
    // A struct name cannot be defined again.
    EXPECT_EQ(Parse(L"struct RECT { int a; };"), 0);
    EXPECT_EQ(parser.errorCode, XSERR_STRUCT_TYPE_REDEFINITION);
    // Column 8 is the repeated name RECT.
    EXPECT_EQ(parser.errorColumn, 8);
}

TEST_F(Parser, StructDefinedInABlockOutlivesTheCodeList) {
    // S is defined inside a block yet stays in the tables when the next parse replaces the block's
    // code.
    ASSERT_EQ(Parse(L"{ struct S { int a; }; S s; }"), 1);
    EXPECT_EQ(Code(), L"{empty; decl 5 s}");
    ASSERT_EQ(Parse(L"S t;"), 1);   // the block is gone, the definition stays
    XCodeStructDef* s = parser.FindStruct(L"S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, L"S");
    EXPECT_EQ(Code(), L"decl 5 t");
}

TEST_F(Parser, FailedParseKeepsWhatWasBuilt) {
    // The parse stops at 'y = ;' but keeps f and the finished statement x = 1; Clear then drops
    // definitions and code alike.
    EXPECT_EQ(Parse(L"int f() { return 1; } x = 1; y = ;"), 0);
    EXPECT_NE(parser.FindFunc(L"f@v", 3), nullptr);
    EXPECT_EQ(Code(), L"ASSIGN(x,1)");
    parser.Clear();
    EXPECT_EQ(parser.FindFunc(L"f@v", 3), nullptr);
    EXPECT_EQ(parser.code, nullptr);
}

TEST(NodePool, FreedNodesServeTheNextOnesOfTheirSize) {
    XScriptNodePool pool;
    // Nodes are cut back to back from one chunk at kGrain-aligned sizes, so the second 100-byte
    // node starts 104 bytes after the first.
    void* a = pool.Alloc(100);
    void* b = pool.Alloc(100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % XScriptNodePool::kGrain, 0u);
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 104);   // rounded up to the grain
    EXPECT_EQ(pool.GetNodeCount(), 2u);
    // A released node waits on a list for its rounded size: 24 rounds differently and is cut from
    // fresh space after b, while 97 rounds to the same 104 and gets a back, so no new chunk is
    // taken.
    pool.Release(a, 100);
    EXPECT_EQ(pool.Alloc(24), static_cast<char*>(b) + 104);   // another size does not take it
    EXPECT_EQ(pool.Alloc(97), a);                             // the same size in grains does
    EXPECT_EQ(pool.GetBytes(), XScriptNodePool::kChunkBytes);
    EXPECT_FALSE(pool.ReleaseIfEmpty());   // nodes are still held
    EXPECT_EQ(pool.GetBytes(), XScriptNodePool::kChunkBytes);
}

TEST(NodePool, ChunksGoBackOnlyWhenEveryNodeIs) {
    XScriptNodePool pool;
    std::vector<XCodeExp*> nodes;
    // Nodes until a third chunk is in use.
    while (pool.GetBytes() < 3 * XScriptNodePool::kChunkBytes)
        nodes.push_back(pool.Make<XCodeExp>(EXP_VAR, nullptr));
    // Two full chunks hold close to kChunkBytes / sizeof(XCodeExp) nodes each; Make without a
    // token leaves the node's line at -1.
    EXPECT_GT(nodes.size(), 2 * XScriptNodePool::kChunkBytes / sizeof(XCodeExp) - 2);
    EXPECT_EQ(pool.GetBytes(), 3 * XScriptNodePool::kChunkBytes);
    EXPECT_EQ(nodes[0]->token.line, -1);
    // One node still held is enough for ReleaseIfEmpty to keep every chunk.
    XCode::Free(nodes.back(), &pool);
    nodes.pop_back();
    EXPECT_FALSE(pool.ReleaseIfEmpty());
    for (XCodeExp* n : nodes) XCode::Free(n, &pool);
    EXPECT_EQ(pool.GetNodeCount(), 0u);
    // Only with the node count at zero does ReleaseIfEmpty return all chunks and report true.
    EXPECT_TRUE(pool.ReleaseIfEmpty());
    EXPECT_EQ(pool.GetBytes(), 0u);
    // Emptied, it starts again.
    XCode* again = pool.Make<XCode>(XCODE_EMPTY, nullptr);
    EXPECT_EQ(pool.GetBytes(), XScriptNodePool::kChunkBytes);
    XCode::Free(again, &pool);
}

TEST(NodePool, AnAdoptedBlockIsTheNextChunk) {
    XScriptNodePool pool;
    void* block = std::malloc(XScriptNodePool::kChunkBytes);
    ASSERT_NE(block, nullptr);
    // AdoptChunk accepts one waiting block and refuses a second, which the test frees itself; the
    // adopted block counts in GetBytes at once.
    ASSERT_TRUE(pool.AdoptChunk(block));
    void* other = std::malloc(XScriptNodePool::kChunkBytes);
    EXPECT_FALSE(pool.AdoptChunk(other));   // one waits already
    std::free(other);
    EXPECT_EQ(pool.GetBytes(), XScriptNodePool::kChunkBytes);
    // The first node is cut from the adopted block, so the byte count stays at one chunk.
    char* node = static_cast<char*>(pool.Alloc(64));
    EXPECT_GE(node, static_cast<char*>(block));
    EXPECT_LT(node, static_cast<char*>(block) + XScriptNodePool::kChunkBytes);
    EXPECT_EQ(pool.GetBytes(), XScriptNodePool::kChunkBytes);
    pool.Release(node, 64);
    EXPECT_TRUE(pool.ReleaseIfEmpty());
    EXPECT_EQ(pool.GetBytes(), 0u);
}

TEST_F(Parser, ALongTextsTokenBlocksServeItsNodes) {
    // Far more tokens than one block holds: the blocks the parser passes become the pool's
    // chunks, so that the pool takes fewer blocks of its own from the heap.
    std::wstring text;
    // 400 definitions make a token list of many blocks; f399@i is found with its length 6, and
    // Clear leaves the pool with no bytes.
    for (int i = 0; i < 400; ++i) text += L"int f" + std::to_wstring(i) + L"(int a) { return a * 2 + 1; }\n";
    ASSERT_EQ(Parse(text.c_str()), 1);
    EXPECT_EQ(parser.FindFunc(L"f399@i", 6)->mangledName, L"f399@i");
    parser.Clear();
    EXPECT_EQ(parser.nodePool.GetBytes(), 0u);
}

TEST_F(Parser, TheProgramsNodesLiveInItsPool) {
    // A failed parse keeps what it built and gives back every node of what it did not finish.
    EXPECT_EQ(Parse(L"int f(int a) { return a * 2 + g(a, 3); } x = 1; y = g(1, 2) + ;"), 0);
    const size_t kept = parser.nodePool.GetNodeCount();
    parser.Clear();
    EXPECT_EQ(Parse(L"int f(int a) { return a * 2 + g(a, 3); } x = 1;"), 1);
    EXPECT_EQ(parser.nodePool.GetNodeCount(), kept);
    // The statements of a parse replace those of the last one, in the same memory.
    const size_t bytes = parser.nodePool.GetBytes();
    // Twenty parses of the same statements keep GetBytes unchanged: each parse frees the previous
    // statements' nodes and reuses their memory.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Parse(L"x = 1 + 2 * 3; y = h(x, x + 1) - 4;"), 1);
    EXPECT_EQ(parser.nodePool.GetBytes(), bytes);
    parser.Clear();
    EXPECT_EQ(parser.nodePool.GetNodeCount(), 0u);
    EXPECT_EQ(parser.nodePool.GetBytes(), 0u);
    EXPECT_EQ(Parse(L"x = a + b;"), 1);
    EXPECT_EQ(Code(), L"ASSIGN(x,ADD(a,b))");
}

TEST_F(Parser, NodesCarryTheirTokens) {
    ASSERT_EQ(Parse(L"x =\n a + b;\nint c = 4;"), 1);
    auto* assign = static_cast<XCodeExp*>(parser.code->next);
    EXPECT_EQ(assign->token.kind, XSTOK_IDENTIFIER);   // the target's first token
    auto* add = assign->right;
    EXPECT_EQ(add->token.kind, XSTOK_PLUS);
    EXPECT_EQ(add->token.line, 2);
    EXPECT_EQ(add->token.column, 4);
    auto* init = static_cast<XCodeExp*>(parser.code->next->next->next);
    EXPECT_EQ(init->token.kind, XSTOK_INT_CONST);   // an initialiser: the first token of the value
    EXPECT_EQ(init->left->token.column, 5);          // its target: the declared name
}

// Text of n repetitions of piece.
std::wstring Repeat(const wchar_t* piece, int n) {
    std::wstring s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

TEST_F(Parser, LongOperatorChainsParse) {
    // A chain of 2999 additions parses, while the 6000-term chain below passes the bound.
    std::wstring text = L"x = 1" + Repeat(L" + 1", 2999) + L";";
    ASSERT_EQ(Parse(text.c_str()), 1);
}

TEST_F(Parser, NestingBeyondTheLimitIsASyntaxErrorNotACrash) {
    // Nested blocks: two routines per level, so the limit is passed at the 2001st brace.
    std::wstring blocks = Repeat(L"{", 3000) + Repeat(L"}", 3000);
    // Column kMaxParseDepth / 2 + 1 is the first brace beyond the limit, while 500 levels parse.
    EXPECT_EQ(Parse(blocks.c_str()), 0);
    EXPECT_EQ(parser.errorCode, XSERR_SYNTAX);
    EXPECT_EQ(parser.errorLine, 1);
    EXPECT_EQ(parser.errorColumn, XScriptParser::kMaxParseDepth / 2 + 1);

    std::wstring shallow = Repeat(L"{", 500) + Repeat(L"}", 500);
    EXPECT_EQ(Parse(shallow.c_str()), 1);

    const std::wstring deep[] = {
        L"x = 1" + Repeat(L" + 1", 6000) + L";",
        L"x = " + Repeat(L"f(", 1000) + Repeat(L")", 1000) + L";",
        L"x = " + Repeat(L"- ", 6000) + L"1;",
        L"x = " + Repeat(L"a = ", 6000) + L"1;",
        Repeat(L"if (1) ", 6000) + L"x = 1;",
        L"x = a" + Repeat(L" || a", 6000) + L";",
    };
    // Each form nests once per repeat, through a chain, calls, unary minus, chained assignment, if
    // and ||, and each must end in XSERR_SYNTAX with a column above zero.
    for (const std::wstring& text : deep) {
        EXPECT_EQ(Parse(text.c_str()), 0) << text.substr(0, 20);
        EXPECT_EQ(parser.errorCode, XSERR_SYNTAX) << text.substr(0, 20);
        EXPECT_GT(parser.errorColumn, 0);
    }
}

}  // namespace
