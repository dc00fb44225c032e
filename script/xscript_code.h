// The syntax tree of a script and the program object that holds it.
//
// A node copies the token it was made from, so that run-time errors can report a line and a
// column. Statement lists start with a head node that carries no statement; the statements
// follow it through `next`. A node owns everything it points to except name texts (literal-pool
// texts), `structDef` and the definitions reachable through the program's tables.
//
// The parser takes its nodes from the program's node pool (XScriptNodePool) and frees them back
// into it; a node made with plain new is freed with XCode::Free without a pool.
#pragma once
#include "common/xptrarray.h"
#include "common/xstring.h"
#include "script/xscript_nametable.h"
#include "script/xscript_token.h"
#include "script/xscript_value.h"
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class XScript;

enum XCodeKind : int32_t {
    XCODE_NONE = 0,
    XCODE_EMPTY = 1,       // the empty statement; the head of the definitions list
    XCODE_LIST_HEAD = 2,   // the head of every statement list
    XCODE_VARDECL = 3,
    XCODE_EXP = 4,
    XCODE_STRUCTDEF = 5,
    XCODE_FUNCDEF = 6,
    XCODE_BLOCK = 7,
    XCODE_RETURN = 8,
    XCODE_BREAK = 9,
    XCODE_IF = 10,
    XCODE_FOR = 11,
};

enum XCodeOp : int32_t {
    EXP_CONST = 0,
    EXP_VAR = 1,
    EXP_INDEX = 2,
    EXP_MEMBER = 3,
    EXP_CALL = 4,
    EXP_EQ = 5,
    EXP_NE = 6,
    EXP_LE = 7,
    EXP_GE = 8,
    EXP_LT = 9,
    EXP_GT = 10,
    EXP_ANDAND = 11,
    EXP_OROR = 12,
    EXP_SHL = 13,
    EXP_SHR = 14,
    EXP_POSTINC = 15,
    EXP_POSTDEC = 16,
    EXP_PREINC = 17,
    EXP_PREDEC = 18,
    EXP_ADDR = 19,
    EXP_DEREF = 20,
    EXP_PLUS = 21,
    EXP_NEG = 22,
    EXP_BITNOT = 23,
    EXP_NOT = 24,
    EXP_ADD = 25,
    EXP_SUB = 26,
    EXP_MUL = 27,
    EXP_DIV = 28,
    EXP_MOD = 29,
    EXP_ASSIGN = 30,
    EXP_BITAND = 31,
    EXP_BITOR = 32,
    EXP_BITXOR = 33,
};

struct XCode;
struct XCodeExp;
struct XCodeStructDef;
struct XCodeBlock;
struct XCodeFuncDef;
class XScriptScope;

// The length and XScriptHashName of a name, computed once.
struct XScriptNameKey {
    uint32_t length = 0;   // 0: not computed yet (names are never empty)
    uint32_t hash = 0;
    void Fill(const wchar_t* name) noexcept {
        if (length || !name) return;
        size_t n = 0;
        uint32_t h = 0;
        for (; name[n]; ++n) h = h * 33u + uint16_t(name[n]);
        hash = h;
        length = uint32_t(n);
    }
};

// The arguments of a call whose script function a call node remembers, at most.
constexpr int kCallSigCached = 8;

// An int tree (XScript::IsIntTree) laid out flat for repeated runs (xscript_flat.cpp): its
// nodes in evaluation order, operands before their operator, read over a small stack of ints.
// The variables it reads are numbered; where each was found is remembered with the scope the
// search started from, that scope's serial and the engine's declaration count, as
// XScript::FindNamed does, so one check covers every variable of the tree.
struct XScriptIntCode {
    struct Step {
        int32_t op;    // EXP_CONST (arg: the value), EXP_VAR (arg: the variable's number) or a
        int32_t arg;   // binary operator
    };
    // The most steps of one tree, and the deepest stack one may need; a larger tree is read
    // node by node.
    static constexpr int32_t kMaxSteps = 64;
    static constexpr int32_t kMaxStack = 16;

    std::vector<Step> steps;
    std::vector<XCodeExp*> vars;        // the variable nodes, by number
    std::vector<XScriptValue*> found;   // where each was found; null for a member chain, which
                                        // is looked up on every run
    const XScriptScope* foundFrom = nullptr;
    uint64_t foundSerial = 0;
    uint64_t foundDeclarations = 0;
};

// A for loop whose parts are all int work, laid out flat (xscript_flat.cpp): its condition an
// int tree (or none), its body one statement or a block of statements, and its step (or none),
// each an assignment of an int tree to a variable or an increment or decrement of one. The
// steps of every tree share one array and one numbering of variables.
struct XScriptLoopCode {
    struct Action {
        int32_t op;            // EXP_ASSIGN, EXP_POSTINC, EXP_POSTDEC, EXP_PREINC, EXP_PREDEC, or
                               // EXP_CALL for an assignment of a call's value (body only)
        int32_t target;        // the number of the variable it writes
        int32_t first = 0;     // EXP_ASSIGN: its value's steps
        int32_t count = 0;
        XCode* statement;      // the statement or step expression it stands for
    };
    // The most steps and actions of one loop; a larger loop runs through the tree.
    static constexpr int32_t kMaxSteps = 256;
    static constexpr int32_t kMaxActions = 32;

    std::vector<XScriptIntCode::Step> steps;
    std::vector<XCodeExp*> vars;
    std::vector<Action> actions;     // the body's in order, then the step's
    int32_t condFirst = 0;
    int32_t condCount = 0;           // 0: no condition
    int32_t bodyActions = 0;
    bool calls = false;              // the body has EXP_CALL actions
    bool memberVars = false;         // a variable is a member chain
};

// Free flat forms (they are defined with them).
struct XScriptIntCodeFree {
    void operator()(XScriptIntCode* code) const noexcept;
};
struct XScriptLoopCodeFree {
    void operator()(XScriptLoopCode* code) const noexcept;
};
struct XScriptFuncCode;   // xscript_funcflat.h
struct XScriptFuncCodeFree {
    void operator()(XScriptFuncCode* code) const noexcept;
};

class XScriptNodePool;

// The node types carry no virtual functions: what a node is, is its kind, and XCode::Free
// destroys a node as the type its kind names (a new node type adds its case there).
struct XCode {
    XCode* next = nullptr;
    XScriptToken token;   // a zero token with line and column -1 when made without one
    int8_t kind;          // an XCodeKind; last, so that a derived node's small fields can use
                          // the padding after it

    XCode(int32_t kind, const XScriptToken* from) noexcept : kind(kind) {
        if (from) token = *from;
    }
    ~XCode() = default;
    XCode(const XCode&) = delete;
    XCode& operator=(const XCode&) = delete;

    // Frees the node's child lists, then the node: into pool, which made them all, or with
    // delete when pool is null. Null is ignored.
    static void Free(XCode* node, XScriptNodePool* pool = nullptr) noexcept;
    // Frees a node and every node linked after it, as Free does.
    static void FreeList(XCode* first, XScriptNodePool* pool = nullptr) noexcept;
};

// Memory for the nodes of one program: chunks from the heap cut into nodes, and a list of freed
// nodes per size, so that the nodes a parse lets go (an operand parsed again, a construct that
// did not work out, the statements of the last run text) serve the next ones. A node costs its
// size rounded up to kGrain, with no heap header; that keeps a large parse's memory, most of
// whose cost is memory touched for the first time, close to what its nodes hold.
class XScriptNodePool {
public:
    XScriptNodePool() noexcept = default;
    ~XScriptNodePool() { ReleaseChunks(); }
    XScriptNodePool(const XScriptNodePool&) = delete;
    XScriptNodePool& operator=(const XScriptNodePool&) = delete;

    // A node of type T made in the pool; throws std::bad_alloc when memory runs out.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        static_assert(sizeof(T) <= kMaxNodeBytes && alignof(T) <= kGrain, "a node the pool cannot hold");
        return new (Alloc(sizeof(T))) T(static_cast<Args&&>(args)...);   // node constructors do not throw
    }
    // Memory for a node of size bytes (1..kMaxNodeBytes), aligned to kGrain; throws
    // std::bad_alloc when memory runs out.
    void* Alloc(size_t size);
    // Takes back the memory of a node of size bytes whose destructor has run.
    void Release(void* memory, size_t size) noexcept;
    // Takes memory of kChunkBytes from std::malloc as the next chunk, unless one is waiting
    // already: true when taken (the pool frees it), false when the caller keeps it.
    bool AdoptChunk(void* memory) noexcept;
    // Gives every chunk back to the heap when no node is left in the pool; false otherwise.
    bool ReleaseIfEmpty() noexcept;
    // The nodes made and not yet released, and the bytes the pool holds.
    size_t GetNodeCount() const noexcept { return m_nodes; }
    size_t GetBytes() const noexcept { return m_chunkCount * kChunkBytes; }

    static constexpr size_t kGrain = 8;
    static constexpr size_t kMaxNodeBytes = 256;
    // The size of a token block, so that a block the parser releases serves as the next chunk.
    static constexpr size_t kChunkBytes = XScriptTokenArray::kBlockBytes;

private:
    struct FreeNode {
        FreeNode* next;
    };
    struct Chunk {   // the start of every chunk; the nodes follow
        Chunk* next;
    };
    static constexpr size_t kChunkHeader = (sizeof(Chunk) + kGrain - 1) / kGrain * kGrain;
    static void FreeChunks(Chunk* first) noexcept;
    void ReleaseChunks() noexcept;

    FreeNode* m_free[kMaxNodeBytes / kGrain + 1] = {};   // by size in grains
    Chunk* m_chunks = nullptr;   // the chunks being cut, newest first
    Chunk* m_waiting = nullptr;  // an adopted chunk not cut yet
    size_t m_chunkCount = 0;     // both
    char* m_next = nullptr;      // the unused rest of the newest chunk
    char* m_end = nullptr;
    size_t m_nodes = 0;
};

struct XCodeVarDecl : XCode {
    const wchar_t* name = nullptr;        // null for an untyped "void" parameter
    int32_t type = XSV_UNDEF;             // XSV_INT, XSV_DOUBLE, XSV_STRING, XSV_STRUCT; 0 for void
    XCodeExp* arraySize = nullptr;        // owned; the size expression of an array
    XCodeStructDef* structDef = nullptr;  // borrowed; a struct-typed variable's definition
    mutable XScriptNameKey key;           // name's length and hash, filled on first use

    XCodeVarDecl(const XScriptToken* from) noexcept : XCode(XCODE_VARDECL, from) {}
    // Appends the parameter's signature part: "i", "d", "s", "(Name)", "v" for void, else "E".
    void AppendSig(XString& out) const;
};

// What the evaluator learns about an expression node to run it faster the next time; none of it
// changes what the node means or prints. It is made on the node's first use (XCodeExp::MakeCache),
// so that the many nodes of a script that never run do not carry it.
struct XCodeExpCache {
    XScriptNameKey key;          // name's length and hash
    int8_t callSigLength = -1;   // EXP_CALL: the signature the call was last resolved for, or -1
    wchar_t callSig[kCallSigCached] = {};
    XString callMangled;         // its mangled name
    XCodeFuncDef* callFunc = nullptr;   // the script function it found; null: none
    uint64_t callGeneration = 0; // the function table's generation at that time
    int8_t callBuiltin = -1;     // the built-in callMangled names (XScript::BuiltinIndex), or -1
    const XScriptScope* foundFrom = nullptr;   // EXP_VAR, EXP_INDEX: where the name was last
    uint64_t foundSerial = 0;                  // found (XScript::FindNamed)
    uint64_t foundDeclarations = 0;
    XScriptValue* found = nullptr;
    const XCodeStructDef* memberOf = nullptr;   // EXP_MEMBER: the struct memberIndex was found in
    int32_t memberIndex = -1;
    std::unique_ptr<XScriptIntCode, XScriptIntCodeFree> intCode;   // int trees: the flat form, once made
};

struct XCodeExp : XCode {
    // The operator and three small fields fit in the padding at the end of XCode.
    int8_t op;                   // an XCodeOp
    int8_t intTree : 2;          // 1: built only of int constants, plain variables and the binary
                                 // operators that give ints; -1: not; 0: not known yet
    uint8_t intRuns : 2;         // int trees: runs so far (0-2), up to the one that makes
                                 // cache->intCode
    uint8_t hasValue : 1;        // 1: made as an XCodeConst (whatever op became since)
    XCodeExp* left = nullptr;    // owned chain: operand, member chain, index or first argument
    XCodeExp* right = nullptr;   // owned: second operand
    const wchar_t* name = nullptr;
    std::unique_ptr<XCodeExpCache> cache;   // null until the evaluator first needs it

    XCodeExp(int32_t op, const XScriptToken* from) noexcept
        : XCode(XCODE_EXP, from), op(int8_t(op)), intTree(0), intRuns(0), hasValue(0) {}
    // The one-line text of the expression for dumps, traces and hints.
    XString ToText() const;
    // EXP_CONST: the int, double or string constant; Undef for a node made without one.
    const XScriptValue& Value() const noexcept;
    // The node's cache, made on first call; null when it cannot be allocated, and the caller then
    // does its work without remembering anything.
    XCodeExpCache* MakeCache() noexcept {
        if (!cache) cache.reset(new (std::nothrow) XCodeExpCache);
        return cache.get();
    }
    // The length and hash of name, remembered in the cache.
    XScriptNameKey NameKey() noexcept {
        if (XCodeExpCache* c = MakeCache()) {
            c->key.Fill(name);
            return c->key;
        }
        XScriptNameKey key;
        key.Fill(name);
        return key;
    }
};

// An expression node made with a constant (EXP_CONST): only these carry a value, which most
// nodes of a script do not need.
struct XCodeConst : XCodeExp {
    XScriptValue value;   // int, double or string constant

    XCodeConst(const XScriptToken* from) noexcept : XCodeExp(EXP_CONST, from) { hasValue = 1; }
};

inline const XScriptValue& XCodeExp::Value() const noexcept {
    static const XScriptValue kNone;
    return hasValue ? static_cast<const XCodeConst*>(this)->value : kNone;
}

struct XCodeStructDef : XCode {
    XString name;
    XPtrArray members;          // XCodeVarDecl*, owned, in declaration order
    uint64_t instanceBytes = 0; // one instance with its nested ones (XScriptStruct::InstanceBytes)

    XCodeStructDef(const XScriptToken* from) noexcept : XCode(XCODE_STRUCTDEF, from), members(0) {}
    XCodeVarDecl* GetMember(int32_t i) const noexcept {
        return static_cast<XCodeVarDecl*>(members.GetAt(i));
    }
};

struct XCodeFuncDef : XCode {
    XScriptValue returnType;          // the tag is the return type; no payload
    XString mangledName;
    XCodeVarDecl* params = nullptr;   // owned chain
    XCodeBlock* body = nullptr;       // owned
    int8_t distinctParams = 0;        // 1: no two parameters share a name; -1: two do; 0: not
                                      // known yet (filled on the first call)
    // The flat form of an int function (xscript_funcflat.h), judged on its first call for one
    // generation of the function table: 1: flatCode runs it; -1: the tree does; 0: not known.
    int8_t flat = 0;
    uint64_t flatGeneration = 0;
    std::unique_ptr<XScriptFuncCode, XScriptFuncCodeFree> flatCode;

    XCodeFuncDef(const XScriptToken* from) noexcept : XCode(XCODE_FUNCDEF, from) {}
};

struct XCodeBlock : XCode {
    XCode* list = nullptr;   // owned head node (XCODE_LIST_HEAD) and the statements after it

    XCodeBlock(const XScriptToken* from) noexcept : XCode(XCODE_BLOCK, from) {}
};

struct XCodeReturn : XCode {
    XCodeExp* value = nullptr;
    XCodeReturn(const XScriptToken* from) noexcept : XCode(XCODE_RETURN, from) {}
};

struct XCodeBreak : XCode {
    XCodeBreak(const XScriptToken* from) noexcept : XCode(XCODE_BREAK, from) {}
};

struct XCodeIf : XCode {
    XCodeExp* cond = nullptr;
    XCode* thenCode = nullptr;
    XCode* elseCode = nullptr;
    XCodeIf(const XScriptToken* from) noexcept : XCode(XCODE_IF, from) {}
};

struct XCodeFor : XCode {
    XCodeExp* init = nullptr;
    XCodeExp* cond = nullptr;
    XCodeExp* step = nullptr;
    XCode* body = nullptr;
    int8_t flat = 0;   // 1: flatCode is made; -1: the loop runs through the tree; 0: not known yet
    std::unique_ptr<XScriptLoopCode, XScriptLoopCodeFree> flatCode;
    XCodeFor(const XScriptToken* from) noexcept : XCode(XCODE_FOR, from) {}
};

// True for the binary operators that give an int from two ints.
inline bool XScriptIsIntOperator(int32_t op) noexcept {
    switch (op) {
    case EXP_ADD: case EXP_SUB: case EXP_MUL: case EXP_DIV:
    case EXP_EQ: case EXP_NE: case EXP_LT: case EXP_GT: case EXP_LE: case EXP_GE:
    case EXP_ANDAND: case EXP_OROR: case EXP_BITOR: return true;
    default: return false;
    }
}

// Written forms of operator codes and value types, for dumps and traces.
const wchar_t* XScriptOpName(int32_t op) noexcept;
const wchar_t* XScriptTypeName(int32_t tag) noexcept;

// The compiled program of an engine: the top-level statements of the last parse, every function
// and struct definition since the last Clear, and the tables that find them by name.
class XScriptParser {
public:
    explicit XScriptParser(XScript* engine) noexcept;
    ~XScriptParser();
    XScriptParser(const XScriptParser&) = delete;
    XScriptParser& operator=(const XScriptParser&) = delete;

    // Builds the program from the tokens (ending with XSTOK_EOF). 1 on success; 0 with
    // errorCode, errorLine and errorColumn set. What was built before a failure stays.
    int Parse(XScriptTokenArray* tokenArray);
    // Frees the code list and the definitions list and empties both tables; the node pool's
    // memory goes back to the heap.
    void Clear() noexcept;
    XCodeStructDef* FindStruct(const wchar_t* name) const noexcept { return structs.Find(name); }
    XCodeFuncDef* FindFunc(const wchar_t* name, size_t length) const noexcept {
        return funcs.Find(name, length, XScriptHashName(name, length));
    }

    // Writes a node chain to the debug output, nested parts indented by "...." per level.
    void PrintCode(const XCode* first, const wchar_t* indent);
    // Formats a line and sends it to the engine host's debug output (nothing without a host).
    void DebugPrint(const wchar_t* format, ...);

    // The deepest nesting of parse routines a text may reach; passing it is XSERR_SYNTAX.
    static constexpr int32_t kMaxParseDepth = 4000;
    // The most token visits one top-level construct may take. The count is that of a parser
    // that reads every call argument and assignment target twice (an operand kept from its
    // first reading is charged its visits again), so it grows exponentially with nested calls
    // whatever work is really done; passing the budget is XSERR_SYNTAX at the construct's
    // first token.
    static constexpr int64_t kMaxParseWork = 50'000'000;

    XScript* engine;
    XScriptNodePool nodePool;   // every node below; declared first, so that it goes last
    uint32_t errorCode = 0;
    int32_t errorLine = -1;
    int32_t errorColumn = -1;
    XScriptTokenArray* tokens = nullptr;   // the parse in progress; not owned
    XCode* code = nullptr;                 // head of the top-level statement list
    XCode* defs = nullptr;                 // head of the definitions list
    XCode* defsTail = nullptr;
    XScriptNameTable<XCodeStructDef> structs;
    XScriptNameTable<XCodeFuncDef> funcs;
    uint64_t funcsGeneration = 1;   // changes whenever funcs does

    // Parse routines over token indexes [first, last]; each reports the index of the last token
    // it consumed in end and returns the node, or null when no construct of its kind starts.
    // Errors are thrown as COMMERR through Fail.
    bool FindToken(int32_t kind, int32_t first, int32_t last, int32_t* pos);
    void ParseProgram();
    int ParseItem(XCode** tail, int32_t first, int32_t last, int32_t* end);
    XCodeFuncDef* ParseFuncDef(int32_t first, int32_t last, int32_t* end);
    XCodeVarDecl* ParseParam(int32_t first, int32_t last, int32_t* end);
    XCodeVarDecl* ParseDeclarator(int32_t type, int32_t first, int32_t last, int32_t* end);
    XCodeStructDef* ParseStructDef(int32_t first, int32_t last, int32_t* end);
    void ParseMembers(XCodeStructDef* def, int32_t first, int32_t last);
    XCodeExp* ParseInitializer(XCodeVarDecl* decl, int32_t first, int32_t last, int32_t* end,
                               int32_t element);
    XCode* ParseStatement(int32_t first, int32_t last, int32_t* end);
    XCodeBlock* ParseBody(int32_t first, int32_t last, int32_t* end);
    XCodeFor* ParseFor(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseAssign(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseLogicalOr(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseLogicalAnd(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseBitOr(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseBitXor(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseBitAnd(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseEquality(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseRelational(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseShift(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseAdditive(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseMultiplicative(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseCastOrUnary(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParseUnary(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParsePostfix(int32_t first, int32_t last, int32_t* end);
    XCodeExp* ParsePrimary(int32_t first, int32_t last, int32_t* end);

    // Records the position of token index (−1/−1 when negative) and throws code.
    [[noreturn]] void Fail(uint32_t code, int32_t index);
    // Bounds-checked token access, one visit of the work budget; XSERR_INTERNAL without position
    // outside the array. Inline: the parser visits every token many times.
    const XScriptToken* TokenAt(int32_t index) {
        if (!tokens || index < m_tokensFrom || index >= tokens->GetCount() || ++m_work > kMaxParseWork)
            FailTokenAt(index);
        return tokens->At(index);
    }
    int32_t KindAt(int32_t index) { return TokenAt(index)->kind; }

private:
    friend class XScriptParseNest;
    using LevelFn = XCodeExp* (XScriptParser::*)(int32_t, int32_t, int32_t*);
    // The binary operator levels, lowest precedence first: the first five find their operator
    // like FindToken (stopping at B1), the others scan up to B2.
    enum Level : int32_t {
        kLevelOr, kLevelAnd, kLevelBitOr, kLevelBitXor, kLevelBitAnd,
        kLevelEquality, kLevelRelational, kLevelShift, kLevelAdditive, kLevelMultiplicative,
        kLevelCount
    };
    XCodeExp* ParseFindTokenLevel(int32_t level, int32_t kind, int32_t op, LevelFn leftLevel,
                                  LevelFn rightLevel, LevelFn nextLevel, int32_t first,
                                  int32_t last, int32_t* end);
    XCodeExp* ParseScanLevel(int32_t level, const int32_t* kinds, const int32_t* ops, int count,
                             LevelFn leftLevel, LevelFn rightLevel, LevelFn nextLevel,
                             int32_t first, int32_t last, int32_t* end);
    // The last operator of a level (one of count kinds) at depth 0 in [first, last] before the
    // first boundary token (B2 when wide, else B1): its index, with the number of its kind in
    // which; -1 when there is none. The operators one walk meets are kept per level: the left
    // operand of a split is the same range cut short before one of them, and its operator is
    // read from there instead of walking the tokens again, which keeps a chain a + b + c + ...
    // linear in its length. They depend on the tokens alone, so they hold for one parse.
    int32_t LastOperator(int32_t level, const int32_t* kinds, int count, bool wide, int32_t first,
                         int32_t last, int* which);
    struct OperatorWalk {
        int32_t first = -1;
        int32_t last = -1;
        std::vector<int32_t> positions;   // in token order
        std::vector<int32_t> which;
    };
    // The failure of TokenAt at index: outside the array, or past the work budget.
    [[noreturn]] void FailTokenAt(int32_t index);
    bool CastAhead(int32_t first, int32_t last);
    int32_t MatchingClose(int32_t open, int32_t last);
    void AppendDef(XCode* node) noexcept;

    OperatorWalk m_walks[kLevelCount];
    int32_t m_last = -1;        // index of the final XSTOK_EOF token
    int32_t m_itemFirst = 0;    // first token of the top-level construct being parsed
    int64_t m_work = 0;         // token visits of that construct
    int32_t m_depth = 0;        // nesting of parse routines in progress
    uintptr_t m_stackFloor = 0; // the parse fails before the native stack goes below this

    // An operand parsed as a possible assignment target and found to be none is kept for the
    // operator levels, which parse the same tokens again as the expression's first operand: the
    // second parse takes the kept node (ParseUnary). What the second parse would have cost is
    // still charged: its token visits to the work budget, and its nesting and native stack to
    // their limits (when those could come near, the operand is parsed again instead).
    struct KeptOperand {
        XCodeExp* node = nullptr;   // owned; null when nothing is kept
        int32_t first = -1;         // the range it was parsed from
        int32_t last = -1;
        int32_t end = -1;           // its last token; the same parse from [first, l] gives the
                                    // same node for every l in [end, last]
        int64_t visits = 0;         // token visits of its parse
        int32_t depth = 0;          // nesting its parse reached past the depth it started at
        uintptr_t stack = 0;        // native stack its parse took below the frame it started in
    };
    XCodeExp* TakeKept(int32_t* end);
    // Native stack a kept operand leaves to spare beyond its measured need before it is taken.
    static constexpr uintptr_t kKeptStackSlack = 64 * 1024;
    void DropKept() noexcept;
    KeptOperand m_kept;
    int32_t m_reachDepth = 0;              // deepest nesting entered since the last reset
    uintptr_t m_reachFrame = UINTPTR_MAX;  // lowest frame of a parse routine since then
    bool m_lookedPast = false;             // a bracket was searched past its construct since then
    int32_t m_tokensFrom = 0;              // the first token not yet released
};
