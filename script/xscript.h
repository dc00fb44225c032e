// XScript: the script engine object, one per skin.
//
// A host calls Run for every text it wants executed: the text is tokenized, parsed and its
// top-level statements run against variables that persist from one run to the next. Function
// and struct definitions, global variables and the literal pool live until Unload; a later call
// text ("OnTimer(3);") calls a function an earlier text defined. A failing run returns 0 and
// leaves the XSERR code, the token's position and a hint in errorCode, errorToken and errorHint.
//
// The host writes host, the flags and escapes directly. Everything runs on the caller's thread;
// a run asked for while a run of the same engine is active is refused.
//
// Depth limits: script calls nest at most kMaxCallDepth deep, and evaluation stops before the
// native stack of the running thread has less than kStackMargin bytes left; both are script
// errors XSERR_CALL_DEPTH (XSERR_ALLOC_FAILED). A program's main thread must reserve
// kRecommendedStack bytes of stack (MinGW: -Wl,--stack,<bytes>) for kMaxCallDepth to be
// reachable by ordinary functions.
//
// Memory: one declaration may take at most kMaxDeclarationBytes (its element count times the
// bytes of an element, struct instances included); a larger one, or an array count written as
// a literal beyond 32 bits, is script error XSERR_ALLOC_FAILED at the declaration's name,
// refused before anything is allocated. Running out of memory anywhere else in a run (the
// engine's allocations or a host function's) is script error XSERR_ALLOC_FAILED too: Run
// reports and records it like any other and returns 0, and the engine runs the next text.
#pragma once
#include "common/xstring.h"
#include "script/xscript_code.h"
#include "script/xscript_error.h"
#include "script/xscript_host.h"
#include "script/xscript_token.h"
#include "script/xscript_value.h"
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

class XScript {
public:
    XScript();
    ~XScript();
    XScript(const XScript&) = delete;
    XScript& operator=(const XScript&) = delete;

    // Compiles and runs a NUL-terminated text. 1 when it compiled and ran to its end (or to a
    // top-level return or break); 0 on failure, or at once when a run is active. Running out of
    // memory fails the run with XSERR_ALLOC_FAILED; nothing of it is thrown to the caller.
    int Run(const wchar_t* text);
    // Ends every definition, variable and kept text: the next run starts afresh. Error fields,
    // flags, escapes and host stay; lastResult is cleared. Ignored while a run is active.
    void Unload();
    // Declares a global int; 1. A name already declared keeps its value.
    int DefineIntVar(const wchar_t* name, int32_t value);
    // Makes the global name a string holding a copy of text: declared when missing, else its
    // value replaced. A host hands outside text to a script this way, as a value, never as code.
    // 0 when the name is declared with another kind, or while a run is active.
    int SetStringVar(const wchar_t* name, const wchar_t* text);
    // Makes value a new instance of the named struct (members zero); 0 when no such struct.
    int NewStruct(XScriptValue* value, const wchar_t* structName);
    // The message of the recorded error, as RaiseError formats it.
    XString FormatLastError() const;
    // Writes the whole program to the debug output.
    void DumpAst();

    // Execution (statements, evaluation, calls). Each returns 1; script errors are thrown
    // (COMMERR) after RaiseError, except in report-only mode, where they return 0.
    int ExecTop(XCode* first);
    class KeptScope;
    // keep: the scope a loop keeps for its body, used when the statement is a block.
    int ExecStatement(XCode* statement, XCode** next, XScriptScope* scope, XScriptValue* result,
                      int* returnFlag, int* breakFlag, KeptScope* keep = nullptr);
    bool TestCondition(XScriptValue* value, XCode* statement);
    int Evaluate(XCodeExp* node, XScriptScope* scope, XScriptValue* result);
    int CallFunction(XCodeExp* node, XScriptScope* scope, XScriptValue* result);
    int DeclareParam(XCodeVarDecl* param, XScriptScope* callScope, XScriptValue* argument);
    bool CallBuiltin(const wchar_t* mangledName, XScriptValue* const* args, XScriptValue* result);
    // Reports the error to the host, records code, token and hint, and throws COMMERR with the
    // code; in report-only mode it only reports and returns.
    void RaiseError(uint32_t code, const XScriptToken& token, const wchar_t* hint);
    // Formats a trace line for the host's debug output.
    void DebugPrintf(const wchar_t* format, ...);

    static constexpr int32_t kMaxCallDepth = 3000;
    static constexpr uintptr_t kStackMargin = 256 * 1024;
    // The stack the flat forms keep in reserve beyond kStackMargin before they start: the tree,
    // which they hand over to, goes several frames deeper than they do.
    static constexpr uintptr_t kFlatStackSlack = 64 * 1024;
    static constexpr uintptr_t kRecommendedStack = 16 * 1024 * 1024;
    static constexpr uint64_t kMaxDeclarationBytes = uint64_t(256) * 1024 * 1024;

    uint32_t errorCode = 0;
    XScriptToken errorToken;
    XString errorHint;
    XScriptParser program;
    XScriptScope* globals = nullptr;
    XScriptScope* constants = nullptr;
    IXScriptCallback* host = nullptr;
    int32_t traceFlag = 0;
    int32_t dumpFlag = 0;
    int32_t escapes = 0;
    uint8_t ignoreUnknownFuncs = 0;
    uint8_t reportOnly = 0;
    uint8_t flatFunctions = 1;   // 0: int functions run through the tree too (tests compare them)
    XScriptLiteralPool literalPool;
    XScriptValue lastResult;
    int32_t running = 0;

    // Memory of ended scopes, kept for the next scope (scopes are made per block and call).
    void* AllocScopeMemory();
    void FreeScopeMemory(void* memory) noexcept;
    // A number no earlier scope of the engine had; never 0.
    uint64_t NextScopeSerial() noexcept { return ++m_scopeSerial; }
    // Called whenever a scope of the engine gains a variable: remembered lookups are
    // checked against it.
    void NoteDeclaration() noexcept { ++m_declarations; }

private:
    friend class XScriptCallDepth;
    void ExecDeclaration(XCodeVarDecl* decl, XScriptScope* scope);
    // The statement's work by its kind (ExecStatement adds the stack check and turns running
    // out of memory into a script error at the statement).
    void ExecKind(XCode* statement, XCode** next, XScriptScope* scope, XScriptValue* result,
                  int* returnFlag, int* breakFlag, KeptScope* keep);
    // Reports running out of memory as script error XSERR_ALLOC_FAILED at token.
    void FailAlloc(const XScriptToken& token);
    // Runs work() for statement: running out of memory in it is reported at the statement as
    // the innermost statement's failure; false then (report-only mode), else work()'s answer.
    template <class Work> bool RunGuarded(XCode* statement, Work&& work);
    // Records a tokenizer or parser failure: the code, the position when it has one, and an
    // empty hint; 0.
    int CompileFailed(uint32_t code, int32_t line, int32_t column);
    // Records running out of memory outside any statement (compiling, or reporting an error),
    // without a message, as tokenizer and parser failures are recorded.
    void RecordAllocFailure() noexcept;
    // The element count of a declaration, evaluated in scope: 0 for a scalar, else its size
    // expression's int value, at least 1, not written as a literal beyond 32 bits; the whole
    // declaration within kMaxDeclarationBytes. -1 after an error in report-only mode.
    int32_t DeclarationCount(XCodeVarDecl* decl, XScriptScope* scope);
    // Runs the block in a new scope of scope, or in keep's scope when given.
    void ExecBlock(XCodeBlock* block, XScriptScope* scope, XScriptValue* result, int* returnFlag,
                   int* breakFlag, KeptScope* keep = nullptr);
    // Runs an expression statement of the forms AssignIntTree and StepIntVar take, into the
    // empty result, with the results of the general path; false, with nothing done, for any
    // other statement, in trace mode and when the stack is low (the general path reports it).
    bool ExecIntStatement(XCodeExp* statement, XScriptScope* scope, XScriptValue* result) noexcept;
    // A return statement whose value is an int tree, in a block: its value into the empty
    // result, which the block keeps as its own (a copy, where the statement itself would give a
    // reference to a variable); false, with nothing done, as for ExecIntStatement.
    bool ReturnIntValue(XCodeReturn* statement, XScriptScope* scope, XScriptValue* result) noexcept;
    // The int value of a condition that is an int tree, read as ReadIntTree does; false when
    // it is not one or cannot be read so (the general path then runs it).
    bool IntCondition(XCodeExp* cond, XScriptScope* scope, int32_t* value) noexcept;
    void ExecIf(XCodeIf* node, XCode** next, XScriptScope* scope, XScriptValue* result,
                int* returnFlag, int* breakFlag);
    void ExecFor(XCodeFor* node, XScriptScope* scope, XScriptValue* result, int* returnFlag);
    int EvaluateOperator(XCodeExp* node, XScriptScope* scope, XScriptValue* result);
    // True when the node is one of the binary operators that give an int, over int constants,
    // variables (with or without members) and such operators only (an int tree): reading it
    // changes nothing.
    bool IsIntTree(XCodeExp* node) noexcept;
    // The value of an int tree when every variable it reads holds an int and no division
    // fails; false otherwise, with nothing reported: the general evaluation then runs the node
    // and raises what it raises.
    bool EvaluateIntTree(XCodeExp* node, XScriptScope* scope, int32_t* value) noexcept;
    // The same for an int tree node evaluated again and again: from its second run on it is
    // read through its flat form (XScriptIntCode) where it has one. A failure marks the node
    // as no int tree, as EvaluateIntTree marks it.
    bool ReadIntTree(XCodeExp* node, XScriptScope* scope, int32_t* value) noexcept;
    bool RunIntCode(XScriptIntCode* code, XScriptScope* scope, int32_t* value) noexcept;
    // Where a for loop goes on through the tree after RunFlatLoop.
    enum LoopPart { kLoopDone, kLoopCond, kLoopBody, kLoopStep };
    // Runs the loop (its init done) through its flat form (XScriptLoopCode) from the condition
    // on, while every part can be run so: kLoopDone when the condition turned false, else the
    // part to run next through the tree, which the flat form stopped before (with nothing of
    // it done); for the body of a block, keep->resume is the statement to go on from (else
    // null). kLoopCond at once in trace mode, when the loop has no flat form, when a variable
    // it names is not found, or when the stack is nearly spent. A body that assigns calls'
    // values runs them as the tree does, in keep's scope for a block (entered and left as
    // ExecBlock does), so what a call reports or throws is the tree's.
    int RunFlatLoop(XCodeFor* node, XScriptScope* scope, KeptScope* keep);
    // RunFlatLoop's run over the variables' cells, for a loop with calls or without.
    template <bool kCalls>
    int RunLoopCode(XCodeFor* node, XScriptScope* scope, KeptScope* keep, XScriptValue** cells);
    // The variable named by node in scope or its ancestors (not the constants), or null. The
    // node remembers where it was found: the first scope up the chain that has variables, that
    // scope's serial and the engine's declaration count. While all three are the same, nothing
    // the walk would see has changed (a live scope's ancestors live, a variable never moves and
    // is only added by a declaration), and the remembered variable is the answer.
    XScriptValue* FindNamed(XCodeExp* node, XScriptScope* scope) noexcept;
    // The variable a plain variable node names (with its member chain), dereferenced; null
    // when it is not found or a member cannot be reached. Nothing is reported.
    XScriptValue* FindPlainVar(XCodeExp* node, XScriptScope* scope) noexcept;
    // x = <int tree> and x++, x--, ++x, --x for a variable x (with or without members) that
    // holds an int, with the results the general evaluation
    // gives; false, with nothing changed, when the node is not of that form.
    bool AssignIntTree(XCodeExp* node, XScriptScope* scope, XScriptValue* result) noexcept;
    bool StepIntVar(XCodeExp* node, XScriptScope* scope, XScriptValue* result) noexcept;
    // x = f(...) for a variable x (with or without members), run in two steps with the
    // messages, records and values of the general evaluation: CallTarget finds x as the
    // general evaluation finds its first operand, and gives null, with nothing done, when the
    // statement is not of that form, in trace mode, when result is not empty, when x is not
    // found or the stack is low (the general path then runs the statement and reports what it
    // reports); StoreCallResult then runs the call and stores its value in x with the
    // assignment's conversions, leaving it in the empty result.
    XScriptValue* CallTarget(XCodeExp* node, XScriptScope* scope, const XScriptValue* result) noexcept;
    void StoreCallResult(XCodeExp* node, XScriptValue* target, XScriptScope* scope, XScriptValue* result);
    // StoreCallResult as a statement of a block runs it: running out of memory is reported at
    // the statement, and false then (report-only mode) ends the block.
    bool RunCallStatement(XCodeExp* node, XScriptValue* target, XScriptScope* scope, XScriptValue* result) {
        return RunGuarded(node, [&] {
            StoreCallResult(node, target, scope, result);
            return true;
        });
    }
    static bool IsAppendToItself(const XCodeExp* node) noexcept;
    int EvaluateAppend(XCodeExp* node, XScriptScope* scope, XScriptValue* result);
    int EvaluateVar(XCodeExp* node, XScriptScope* scope, XScriptValue* result);
    int EvaluateIndex(XCodeExp* node, XScriptScope* scope, XScriptValue* index, XScriptValue* result);
    int EvaluateBinary(XCodeExp* node, XScriptValue* left, XScriptValue* right, XScriptValue* result);
    int EvaluateAssign(XCodeExp* node, XScriptValue* left, XScriptValue* right, XScriptValue* result);
    // Raises code at token with hint; returns 0 (report-only mode) with result cleared.
    int Fail(uint32_t code, const XScriptToken& token, XScriptValue* result, const wchar_t* hint = L"");
    bool StackLow() const noexcept {
        return uintptr_t(__builtin_frame_address(0)) < m_stackFloor;
    }
    int FailStack(const XScriptToken& token, XScriptValue* result);
    void ClearError() noexcept;
    // The value of a call argument that is a constant, a plain variable (with or without
    // members) or an int tree, found in scope as Evaluate finds it there; false, with value
    // untouched and nothing reported, for any other argument or when it cannot be found so:
    // the general evaluation then runs it and raises what it raises.
    bool EvaluateArgument(XCodeExp* arg, XScriptScope* scope, XScriptValue* value) noexcept;
    // Resolves a call whose argument kinds are all plain (sig, sigLength letters): fills the
    // node's cache (which the caller made) with the mangled name, function, built-in and the
    // generation they hold for.
    void ResolvePlainCall(XCodeExp* node, const XScriptValue* args, int count, const wchar_t* sig,
                          int sigLength);
    // The mangled name of a call with these arguments, made in m_callName.
    const wchar_t* MangleCall(const XCodeExp* node, const XScriptValue* args, int count);
    // Declares f's parameters in the fresh call scope from the arguments, as DeclareParam does.
    void BindParams(XCodeFuncDef* f, XScriptScope* callScope, XScriptValue* args, int count);
    // A built-in's number for its mangled name, or -1; RunBuiltin runs built-in number index.
    static int BuiltinIndex(const wchar_t* mangledName) noexcept;
    void RunBuiltin(int index, XScriptValue* const* args, XScriptValue* result);
    // Runs a call of f with these argument values through f's flat form (xscript_funcflat.h),
    // not in trace mode: true with the int value in the empty result; false with nothing done
    // when f is no int function, an argument holds no int, or the run gave up (the call depth,
    // the stack, a division that fails, a callee outside the class), and then the tree's run of
    // the call and of the calls it makes take no flat form.
    bool CallFlat(XCodeFuncDef* f, const XScriptValue* args, int count, XScriptValue* result) noexcept;

    XString m_errorTokenText;           // errorToken's text, kept past an unload
    std::vector<void*> m_scopeMemory;   // ended scopes' memory
    uint64_t m_scopeSerial = 0;
    uint64_t m_declarations = 0;
    int32_t m_callDepth = 0;
    uintptr_t m_stackFloor = 0;
    std::wstring m_callName;   // the last mangled name MangleCall made
    // A flat loop's call statement runs host functions and built-ins only: CallFunction refuses
    // a script function for it (m_flatCallRefused, nothing done) before running its body, so
    // that the body runs at the stack depth the tree would run it at.
    bool m_flatLoopCall = false;         // the next CallFunction is a flat loop's
    bool m_flatCallRefused = false;
    std::vector<int32_t> m_flatValues;   // the frames of a flat run
    int32_t m_flatHoldDepth = 0;         // the depth of a call the tree runs after a flat run gave
                                         // up on it; 0: none
};

template <class Work> bool XScript::RunGuarded(XCode* statement, Work&& work) {
    // The innermost statement running out of memory reports it; the script error then travels
    // like any other.
    try {
        return work();
    } catch (const std::bad_alloc&) {
        FailAlloc(statement->token);
    } catch (const std::length_error&) {
        FailAlloc(statement->token);
    } catch (const XException& e) {
        if (e.hr != E_OUTOFMEMORY) throw;
        FailAlloc(statement->token);
    }
    return false;
}

// A loop runs its body block in one scope for all its iterations: the scope is vacated at the
// end of an iteration, which leaves everything as destroying it would, and attached again under
// a new serial at the start of the next, so an iteration allocates nothing. A scope that an
// error leaves attached belongs to its parent from then on, as a made one would.
class XScript::KeptScope {
public:
    explicit KeptScope(XScript* engine) noexcept : m_engine(engine) {}
    ~KeptScope() {
        if (m_scope && m_vacant) XScriptScope::Destroy(m_scope);
    }
    KeptScope(const KeptScope&) = delete;
    KeptScope& operator=(const KeptScope&) = delete;

    // The body's scope under parent, as XScriptScope::Create(parent, engine) makes it.
    XScriptScope* Enter(XScriptScope* parent) {
        if (m_scope && m_vacant && m_scope->parent == parent) {
            m_scope->Reattach();
        } else {
            if (m_scope && m_vacant) XScriptScope::Destroy(m_scope);
            m_scope = nullptr;
            m_scope = XScriptScope::Create(parent, m_engine);
        }
        m_vacant = false;
        return m_scope;
    }
    // Ends the iteration's scope as XScriptScope::Destroy would, keeping its memory.
    void Leave() noexcept {
        m_scope->Vacate();
        m_vacant = true;
    }
    // The statement of the body to start the next run of the block at, once (null: its first).
    XCode* resume = nullptr;

private:
    XScript* m_engine;
    XScriptScope* m_scope = nullptr;
    bool m_vacant = false;   // false while attached (or left attached by an error)
};

// Counts the nesting of script calls for the life of one call.
class XScriptCallDepth {
public:
    explicit XScriptCallDepth(XScript* engine) noexcept : m_engine(engine) { ++engine->m_callDepth; }
    ~XScriptCallDepth() { --m_engine->m_callDepth; }
    XScriptCallDepth(const XScriptCallDepth&) = delete;
    XScriptCallDepth& operator=(const XScriptCallDepth&) = delete;

private:
    XScript* m_engine;
};

// The lowest stack address the calling thread may use while keeping margin bytes in reserve.
uintptr_t XScriptStackFloor(uintptr_t margin) noexcept;
