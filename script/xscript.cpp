// The engine object, a run, and the execution of statements.
#include "script/xscript.h"

#include <windows.h>
#include <cstdarg>
#include <new>
#include <stdexcept>

// Returns the lowest address a run may reach: the thread's low stack limit plus margin. When the
// stack is no larger than margin, the high limit is returned, putting the floor at the top of the
// stack.
uintptr_t XScriptStackFloor(uintptr_t margin) noexcept {
    ULONG_PTR low = 0, high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    if (high <= low || high - low <= margin) return uintptr_t(high);   // nothing to spare
    return uintptr_t(low) + margin;
}

namespace {
// AllocScopeMemory reserves this capacity in the cache of freed scope blocks, and FreeScopeMemory
// keeps a block only while the cache is below capacity.
constexpr size_t kScopeMemoryKept = 64;
constexpr double kPi = 3.141592653589793;
// The hint of script error XSERR_ALLOC_FAILED when memory ran out.
constexpr wchar_t kAllocHint[] = L"Err@Alloc:out of memory";
}  // namespace

XScript::XScript() : program(this) {}

// The cached scope blocks are freed last, after the scopes, program, result and pool.
XScript::~XScript() {
    XScriptScope::Destroy(globals);
    globals = nullptr;
    XScriptScope::Destroy(constants);
    constants = nullptr;
    program.Clear();
    lastResult.Clear();
    literalPool.Free();
    for (void* m : m_scopeMemory) ::operator delete(m);
    m_scopeMemory.clear();
}

// Pops a cached block when there is one. Otherwise it reserves the cache's room up front, so a
// later FreeScopeMemory never has to reallocate, and allocates raw storage the size of
// XScriptScope.
void* XScript::AllocScopeMemory() {
    if (!m_scopeMemory.empty()) {
        void* m = m_scopeMemory.back();
        m_scopeMemory.pop_back();
        return m;
    }
    if (m_scopeMemory.capacity() < kScopeMemoryKept) m_scopeMemory.reserve(kScopeMemoryKept);
    return ::operator new(sizeof(XScriptScope));
}

void XScript::FreeScopeMemory(void* memory) noexcept {
    // Pushes only while size is below capacity, so push_back never allocates and the noexcept
    // holds; beyond that the block goes straight back to the heap.
    if (m_scopeMemory.size() < m_scopeMemory.capacity()) m_scopeMemory.push_back(memory);
    else ::operator delete(memory);
}

void XScript::Unload() {
    if (running) return;   // the program in use cannot be taken away from under a run
    XScriptScope::Destroy(globals);
    globals = nullptr;
    XScriptScope::Destroy(constants);
    constants = nullptr;
    program.Clear();
    lastResult.Clear();   // it may refer into the globals or the pool
    literalPool.Free();
}

// A nested run is refused with 0. RunningFlag clears the flag and the token pointer on every exit,
// including exceptions that escape. The stack floor and call depth are set afresh for each run,
// from the limits of the calling thread.
int XScript::Run(const wchar_t* text) {
    if (running) return 0;
    struct RunningFlag {
        XScript* engine;
        ~RunningFlag() {
            // program.Parse was given the tokenizer's local token list, which dies when Run
            // returns; clearing the pointer keeps the program from holding onto it.
            engine->program.tokens = nullptr;
            engine->running = 0;
        }
    } runningFlag{this};
    running = 1;
    m_stackFloor = XScriptStackFloor(kStackMargin);
    m_callDepth = 0;

    // Running out of memory is caught here when no statement was running (compiling, or the
    // report of an earlier failure itself ran out); statements catch it themselves.
    try {
        XScriptTokenizer tokenizer(literalPool, escapes, traceFlag, host);
        if (!tokenizer.Tokenize(text))
            return CompileFailed(tokenizer.errorCode, tokenizer.line, tokenizer.column);
        if (!program.Parse(&tokenizer.tokens))
            return CompileFailed(program.errorCode, program.errorLine, program.errorColumn);
        if (dumpFlag) DumpAst();
        // Returns the statements' result; compile errors return 0 after recording their code and
        // position.
        return ExecTop(program.code);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const XException& e) {
        // Only an XException carrying E_OUTOFMEMORY counts as memory exhaustion; any other is
        // rethrown, and the run flag is still cleared.
        if (e.hr != E_OUTOFMEMORY) throw;
    }
    RecordAllocFailure();
    return 0;
}

int XScript::CompileFailed(uint32_t code, int32_t line, int32_t column) {
    errorCode = code;
    errorHint.Empty();   // the tokenizer and the parser give none; an earlier run's is not this one's
    // A negative line or column leaves the earlier error token in place.
    if (line >= 0 && column >= 0) {
        errorToken.Reset();
        errorToken.kind = XSTOK_NONE;
        errorToken.line = line;
        errorToken.column = column;
    }
    return 0;
}

void XScript::RecordAllocFailure() noexcept {
    errorCode = XSERR_ALLOC_FAILED;
    errorToken.Reset();
    // Assigning the hint may itself allocate and fail; the hint is then left empty, so the
    // function keeps its noexcept promise.
    try {
        errorHint = kAllocHint;
    } catch (...) {
        errorHint.Empty();
    }
}

void XScript::FailAlloc(const XScriptToken& token) { RaiseError(XSERR_ALLOC_FAILED, token, kAllocHint); }

XString XScript::FormatLastError() const {
    return XScriptFormatError(errorToken.ToString(), errorCode, errorToken.line, errorToken.column,
                              errorHint);
}

// Without a host the format arguments are never read.
void XScript::DebugPrintf(const wchar_t* format, ...) {
    if (!host) return;
    va_list args;
    va_start(args, format);
    XString text = FormatStringV(format, args);
    va_end(args);
    host->OnScriptDebug(text);
}

// Creates the global scope on first use; DeclareInt's result is ignored, so the function always
// returns 1.
int XScript::DefineIntVar(const wchar_t* name, int32_t value) {
    if (!globals) globals = XScriptScope::Create(nullptr, this);
    globals->DeclareInt(name, value);
    return 1;
}

// Refused during a run or for a null name. A variable found by FindVarUp is overwritten through
// its reference only when it holds a string; otherwise 0 is returned. A new name is declared as a
// string, with a null text stored as empty.
int XScript::SetStringVar(const wchar_t* name, const wchar_t* text) {
    if (running || !name) return 0;
    if (!globals) globals = XScriptScope::Create(nullptr, this);
    if (XScriptValue* existing = globals->FindVarUp(name)) {
        XScriptValue* value = existing->Deref();
        if (value->tag != XSV_STRING && value->tag != XSV_CONST_STRING) return 0;
        value->SetString(text ? text : L"");
        return 1;
    }
    return globals->DeclareString(name, text ? text : L"") ? 1 : 0;
}

// An unknown struct name returns 0 and leaves value untouched; otherwise value's old contents are
// cleared before it takes the new instance.
int XScript::NewStruct(XScriptValue* value, const wchar_t* structName) {
    XCodeStructDef* def = program.FindStruct(structName);
    if (!def) return 0;
    XScriptStruct* instance = XScriptStruct::Create(def);
    value->Clear();
    value->tag = XSV_STRUCT;
    value->payload.structValue = instance;
    return 1;
}

// Globals and constants are created lazily, so variables defined before the first run survive;
// M_PI is declared only when the constants scope is first made. A top-level return or break leaves
// next null and ends the run, with lastResult holding that statement's value.
int XScript::ExecTop(XCode* first) {
    if (!first) return 0;
    if (!globals) globals = XScriptScope::Create(nullptr, this);
    if (!constants) {
        constants = XScriptScope::Create(nullptr, this);
        constants->DeclareDouble(L"M_PI", kPi);
    }
    try {
        for (XCode* node = first; node;) {
            lastResult.Clear();
            int returnFlag = 0, breakFlag = 0;
            XCode* next = nullptr;
            ExecStatement(node, &next, globals, &lastResult, &returnFlag, &breakFlag);
            node = next;
        }
    } catch (COMMERR code) {
        errorCode = code;
        return 0;
    }
    return 1;
}

int XScript::FailStack(const XScriptToken& token, XScriptValue* result) {
    return Fail(XSERR_CALL_DEPTH, token, result,
                FormatString(L"Err@Stack:depth:%d", m_callDepth).GetString());
}

int XScript::ExecStatement(XCode* statement, XCode** next, XScriptScope* scope, XScriptValue* result,
                           int* returnFlag, int* breakFlag, KeptScope* keep) {
    *next = nullptr;
    // Checked before any work: the statement is reported and skipped with next left null, so the
    // list containing it stops here.
    if (StackLow()) {
        FailStack(statement->token, nullptr);
        return 1;
    }
    RunGuarded(statement, [&] {
        ExecKind(statement, next, scope, result, returnFlag, breakFlag, keep);
        return true;
    });
    return 1;
}

void XScript::ExecKind(XCode* statement, XCode** next, XScriptScope* scope, XScriptValue* result,
                       int* returnFlag, int* breakFlag, KeptScope* keep) {
    switch (statement->kind) {
    case XCODE_EMPTY:
    case XCODE_LIST_HEAD:
    case XCODE_STRUCTDEF:
    // These do nothing when run and only pass control on.
    case XCODE_FUNCDEF: *next = statement->next; break;
    case XCODE_VARDECL:
        ExecDeclaration(static_cast<XCodeVarDecl*>(statement), scope);
        *next = statement->next;
        break;
    case XCODE_EXP:
        if (XScriptValue* target = CallTarget(static_cast<XCodeExp*>(statement), scope, result))
            StoreCallResult(static_cast<XCodeExp*>(statement), target, scope, result);
        else
            Evaluate(static_cast<XCodeExp*>(statement), scope, result);
        *next = statement->next;
        break;
    case XCODE_BLOCK:
        ExecBlock(static_cast<XCodeBlock*>(statement), scope, result, returnFlag, breakFlag, keep);
        *next = statement->next;
        break;
    case XCODE_RETURN: {
        auto* r = static_cast<XCodeReturn*>(statement);
        // A failed value evaluation clears the return flag; next stays null, ending the current
        // list.
        if (r->value && !Evaluate(r->value, scope, result)) {
            *returnFlag = 0;
            break;
        }
        *returnFlag = 1;
        break;
    }
    // Only the flag is set; next stays null.
    case XCODE_BREAK: *breakFlag = 1; break;
    case XCODE_IF:
        // ExecIf chooses next itself.
        ExecIf(static_cast<XCodeIf*>(statement), next, scope, result, returnFlag, breakFlag);
        break;
    case XCODE_FOR:
        ExecFor(static_cast<XCodeFor*>(statement), scope, result, returnFlag);
        *next = statement->next;
        break;
    default: RaiseError(XSERR_INTERNAL, statement->token, L""); break;
    }
}

int32_t XScript::DeclarationCount(XCodeVarDecl* decl, XScriptScope* scope) {
    int32_t count = 0;
    // Example: int a[5] gives count 5. A scalar keeps count 0, and the byte check below uses 1 for
    // it.
    if (XCodeExp* size = decl->arraySize) {
        XScriptValue v;
        if (!Evaluate(size, scope, &v)) return -1;
        // The value itself: a literal or an arithmetic result, not a variable's reference.
        if (v.tag != XSV_INT) {
            RaiseError(XSERR_EXPECTED_INT_EXPRESSION, size->token, L"");
            return -1;
        }
        // A literal count that wrapped while being tokenized is rejected as an allocation failure
        // rather than used with its wrapped value.
        if (size->op == EXP_CONST && size->token.kind == XSTOK_INT_CONST && size->token.wrapped) {
            RaiseError(XSERR_ALLOC_FAILED, decl->token,
                       FormatString(L"Err@Declare:%s[], the count passes 32 bits", decl->name));
            return -1;
        }
        if (v.payload.intValue < 1) {
            RaiseError(XSERR_INVALID_ARRAY_SIZE, size->token, L"");
            return -1;
        }
        count = v.payload.intValue;
    }
    // The 64-bit byte total is checked before scope->Declare is asked to allocate anything.
    const uint64_t bytes = XScriptValue::DeclarationBytes(decl, count ? count : 1);
    if (bytes > kMaxDeclarationBytes) {
        XString hint = count ? FormatString(L"Err@Declare:%s[%d], %I64u bytes over the limit of %I64u",
                                            decl->name, count, bytes, kMaxDeclarationBytes)
                             : FormatString(L"Err@Declare:%s, %I64u bytes over the limit of %I64u",
                                            decl->name, bytes, kMaxDeclarationBytes);
        RaiseError(XSERR_ALLOC_FAILED, decl->token, hint);
        return -1;
    }
    return count;
}

void XScript::ExecDeclaration(XCodeVarDecl* decl, XScriptScope* scope) {
    const int32_t size = DeclarationCount(decl, scope);
    // A negative count means an error was already raised.
    if (size < 0) return;
    if (!scope->Declare(decl, size, nullptr)) {
        // A second declaration of a name, or a failed initialisation; no message is sent.
        size_t length = decl->name ? wcslen(decl->name) : 0;
        // Whether the name is found in scope decides the code: found is a redefinition, anything
        // else an internal error.
        bool declared = decl->name && scope->Lookup(decl->name, length, XScriptHashName(decl->name, length));
        XScriptThrow(declared ? XSERR_VARIABLE_REDEFINITION : XSERR_INTERNAL);
    }
    if (traceFlag) {
        if (decl->arraySize)
            DebugPrintf(L"배열 선언 : %s %s[%d]; ", XScriptTypeName(decl->type), decl->name, size);
        else
            DebugPrintf(L"변수 선언(level:%d) : %s %s ;", scope->level, XScriptTypeName(decl->type),
                        decl->name);
    }
}

void XScript::ExecBlock(XCodeBlock* block, XScriptScope* scope, XScriptValue* result,
                        int* returnFlag, int* breakFlag, KeptScope* keep) {
    // With a KeptScope, the scope ExecFor keeps across iterations is reused; otherwise a fresh
    // scope is created and destroyed for each run of the block. A pending resume point starts the
    // block mid-list once and is then cleared.
    XScriptScope* blockScope = keep ? keep->Enter(scope) : XScriptScope::Create(scope, this);
    XCode* first = block->list;
    if (keep && keep->resume) {
        first = keep->resume;
        keep->resume = nullptr;
    }
    XScriptValue temp;
    for (XCode* node = first; node;) {
        XCode* next = nullptr;
        XScriptValue* target;
        // Calls, int expressions and int returns take fast paths. A list head is skipped unless
        // the stack is low, in which case ExecStatement reports it.
        if (node->kind == XCODE_EXP && (target = CallTarget(static_cast<XCodeExp*>(node), blockScope, &temp))) {
            if (RunCallStatement(static_cast<XCodeExp*>(node), target, blockScope, &temp)) next = node->next;
        } else if (node->kind == XCODE_EXP && ExecIntStatement(static_cast<XCodeExp*>(node), blockScope, &temp))
            next = node->next;
        else if (node->kind == XCODE_LIST_HEAD && !StackLow())
            next = node->next;
        else if (node->kind == XCODE_RETURN && ReturnIntValue(static_cast<XCodeReturn*>(node), blockScope, &temp))
            *returnFlag = 1;   // the block keeps the value, not a reference to where it came from
        else
            ExecStatement(node, &next, blockScope, &temp, returnFlag, breakFlag);
        // Only the last statement's value or a returned one reaches result. References and arrays
        // are copied by value, so nothing in result points into blockScope, which is destroyed
        // below.
        if (!next || *returnFlag) {
            // The block's value: its last statement's or the returned one.
            if (temp.tag == XSV_REF || temp.tag == XSV_ARRAY) XScriptValue::Copy(result, temp.Deref());
            else XScriptValue::Move(result, &temp);
        }
        temp.Clear();
        // A break leaves the loop but keeps breakFlag set for the enclosing for.
        if (*returnFlag || *breakFlag) break;
        node = next;
    }
    if (keep) keep->Leave();
    else XScriptScope::Destroy(blockScope);
}

void XScript::ExecIf(XCodeIf* node, XCode** next, XScriptScope* scope, XScriptValue* result,
                     int* returnFlag, int* breakFlag) {
    bool taken;
    int32_t holds;
    // An int-only condition is tested without building a value. Otherwise a failed evaluation runs
    // neither branch and leaves next null.
    if (IntCondition(node->cond, scope, &holds)) {
        taken = holds != 0;
    } else {
        XScriptValue cond;
        if (!Evaluate(node->cond, scope, &cond)) return;
        taken = TestCondition(&cond, node);
    }
    XCode* branchNext = nullptr;
    if (taken) ExecStatement(node->thenCode, &branchNext, scope, result, returnFlag, breakFlag);
    else if (node->elseCode) ExecStatement(node->elseCode, &branchNext, scope, result, returnFlag, breakFlag);
    *next = (*returnFlag || *breakFlag) ? branchNext : node->next;
}

void XScript::ExecFor(XCodeFor* node, XScriptScope* scope, XScriptValue* result, int* returnFlag) {
    int loopBreak = 0;
    XScriptValue temp;
    // A failed init ends the loop before the body ever runs.
    if (node->init && !Evaluate(node->init, scope, &temp)) return;
    KeptScope kept(this);
    XCode* body = node->body;
    // Flat while every part is int work, then through the tree from the part it stopped at.
    int part = RunFlatLoop(node, scope, &kept);
    if (part == kLoopDone) return;
    for (;; part = kLoopCond) {
        temp.Clear();
        if (part == kLoopCond && node->cond) {
            int32_t holds;
            if (IntCondition(node->cond, scope, &holds)) {
                if (!holds) return;
            } else {
                if (!Evaluate(node->cond, scope, &temp)) return;
                if (!TestCondition(&temp, node)) return;
            }
        }
        if (part != kLoopStep) {
            XScriptValue bodyValue;
            XCode* bodyNext = nullptr;
            // A plain int expression body runs directly; any other body goes through ExecStatement
            // with the kept scope, so a block body reuses one scope across iterations.
            if (body->kind != XCODE_EXP || !ExecIntStatement(static_cast<XCodeExp*>(body), scope, &bodyValue))
                ExecStatement(body, &bodyNext, scope, &bodyValue, returnFlag, &loopBreak, &kept);
            // A resume point is used at most once, by the first body run after the flat loop.
            kept.resume = nullptr;
            if (*returnFlag) {
                // The value is copied through any reference because bodyValue and the kept scope
                // go away on return.
                XScriptValue::Copy(result, bodyValue.Deref());
                return;
            }
            if (loopBreak) return;
        }
        temp.Clear();
        // The step tries the int fast path first; a failed step evaluation ends the loop.
        if (node->step && !ExecIntStatement(node->step, scope, &temp) && !Evaluate(node->step, scope, &temp))
            return;
    }
}

// Only ints and doubles are conditions; any other type raises an error, and the true result is
// returned only if RaiseError returns.
bool XScript::TestCondition(XScriptValue* value, XCode* statement) {
    const XScriptValue* v = value->Deref();
    if (v->tag == XSV_INT) return v->payload.intValue != 0;
    if (v->tag == XSV_DOUBLE) return v->payload.doubleValue != 0.0;   // NaN counts as true
    RaiseError(XSERR_NOT_IMPLEMNTED, statement->token, L"");
    return true;
}
