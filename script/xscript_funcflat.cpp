// Int functions: judging a script function, laying its body out as instructions over a frame of
// ints, and running a call of it (see xscript_funcflat.h). The node tree stays untouched: it is
// what is printed, and what runs when a flat run gives up.
#include "script/xscript_funcflat.h"
#include "script/xscript.h"
#include "script/xscript_intops.h"

#include <cwchar>
#include <new>
#include <string>

void XScriptFuncCodeFree::operator()(XScriptFuncCode* code) const noexcept { delete code; }

namespace {

using Ins = XScriptFuncCode::Ins;
using Code = XScriptFuncCode;

// The native stack the tree takes for one call of an int function: a part for the call, and one
// per level of statement and of expression nesting on the deepest path through the function.
// Measured at about 400 bytes a statement level and 240 an expression level in both builds, the
// call itself within those; a flat run gives up before the tree could run short of stack.
constexpr uint32_t kTreeCallBytes = 1024;
constexpr uint32_t kTreeStatementBytes = 1024;
constexpr uint32_t kTreeExpressionBytes = 512;

// The most arguments of a call an int function makes.
constexpr int32_t kMaxArguments = 32;

// The int values of a frame's slots and operand stacks of one flat run, at most.
constexpr size_t kMaxFlatValues = size_t(16) * 1024 * 1024;

// Lays out one function; every Emit returns false when what it meets is outside the class.
class Compiler {
public:
    Compiler(const XScriptParser& program, XCodeFuncDef* f, Code* out) : m_program(program), m_f(f), m_out(out) {}

    bool Compile() {
        if (m_f->returnType.tag != XSV_INT || !m_f->body) return false;
        for (const XCodeVarDecl* p = m_f->params; p; p = static_cast<const XCodeVarDecl*>(p->next)) {
            if (p->type == XSV_UNDEF && p == m_f->params && !p->next && !p->name) break;   // (void)
            if (p->type != XSV_INT || !p->name || p->arraySize || p->structDef || !Declare(p->name))
                return false;
        }
        m_out->params = m_out->slots;
        if (!AlwaysReturns(m_f->body) || !EmitStatement(m_f->body)) return false;
        Put(Code::kFallOff);
        m_out->treeBytes = kTreeCallBytes + m_maxNestBytes;
        return int32_t(m_out->code.size()) <= Code::kMaxCode;
    }

private:
    struct Name {
        const wchar_t* name;
        int32_t slot;
    };

    // True when every path through the statement ends in a return (false past kMaxNest levels,
    // where the function is not laid out anyway).
    static bool AlwaysReturns(const XCode* s, int32_t depth = 0) noexcept {
        if (depth > Code::kMaxNest) return false;
        switch (s->kind) {
        case XCODE_RETURN: return true;
        case XCODE_BLOCK:
            for (const XCode* t = static_cast<const XCodeBlock*>(s)->list; t; t = t->next)
                if (AlwaysReturns(t, depth + 1)) return true;
            return false;
        case XCODE_IF: {
            auto* i = static_cast<const XCodeIf*>(s);
            return i->thenCode && i->elseCode && AlwaysReturns(i->thenCode, depth + 1) &&
                   AlwaysReturns(i->elseCode, depth + 1);
        }
        default: return false;
        }
    }

    // A new variable of the function: false when the name was declared in it before.
    bool Declare(const wchar_t* name) {
        for (const wchar_t* d : m_declared)
            if (wcscmp(d, name) == 0) return false;
        if (m_out->slots >= Code::kMaxSlots) return false;
        m_declared.push_back(name);
        m_visible.push_back({name, m_out->slots++});
        return true;
    }

    // The slot of a plain variable node (no members) declared before it in a block around it;
    // -1 for anything else.
    int32_t SlotOf(const XCodeExp* e) const noexcept {
        if (!e || e->op != EXP_VAR || !e->name || e->left) return -1;
        for (size_t i = m_visible.size(); i-- > 0;)
            if (wcscmp(m_visible[i].name, e->name) == 0) return m_visible[i].slot;
        return -1;
    }

    static bool IsIntConst(const XCodeExp* e) noexcept {
        return e && e->op == EXP_CONST && e->Value().tag == XSV_INT;
    }

    int32_t Here() const noexcept { return int32_t(m_out->code.size()); }

    // Appends an instruction that changes the operand stack by push values.
    void Put(int16_t op, int16_t sub = 0, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t push = 0) {
        m_out->code.push_back(Ins{op, sub, a, b, c});
        m_height += push;
        if (m_height > m_out->maxStack) m_out->maxStack = m_height;
    }

    // Counts one level of nesting, and the tree's stack for it, for as long as it lives.
    class Nest {
    public:
        Nest(Compiler* c, uint32_t bytes) noexcept : m_c(c), m_bytes(bytes) {
            ++c->m_nest;
            c->m_nestBytes += bytes;
            if (c->m_nestBytes > c->m_maxNestBytes) c->m_maxNestBytes = c->m_nestBytes;
        }
        ~Nest() {
            --m_c->m_nest;
            m_c->m_nestBytes -= m_bytes;
        }
        bool Deep() const noexcept { return m_c->m_nest > Code::kMaxNest; }

    private:
        Compiler* m_c;
        uint32_t m_bytes;
    };

    bool EmitExp(const XCodeExp* e) {
        Nest nest(this, kTreeExpressionBytes);
        if (nest.Deep() || !e || m_height >= Code::kMaxStack || Here() >= Code::kMaxCode) return false;
        switch (e->op) {
        case EXP_CONST:
            if (!IsIntConst(e)) return false;
            Put(Code::kConst, 0, e->Value().payload.intValue, 0, 0, 1);
            return true;
        case EXP_VAR: {
            const int32_t slot = SlotOf(e);
            if (slot < 0) return false;
            Put(Code::kLoad, 0, slot, 0, 0, 1);
            return true;
        }
        case EXP_NEG: case EXP_PLUS: case EXP_BITNOT: case EXP_NOT:
            if (e->right || !EmitExp(e->left)) return false;
            Put(Code::kUnary, int16_t(e->op));
            return true;
        case EXP_CALL: return EmitCall(e);
        default: break;
        }
        if (!XScriptIsIntOperator(e->op) || !e->left || !e->right) return false;
        const int16_t op = int16_t(e->op);
        const int32_t left = SlotOf(e->left);
        if (left >= 0 && IsIntConst(e->right)) {
            Put(Code::kBinaryVK, op, left, e->right->Value().payload.intValue, 0, 1);
            return true;
        }
        const int32_t right = SlotOf(e->right);
        if (left >= 0 && right >= 0) {
            Put(Code::kBinaryVV, op, left, right, 0, 1);
            return true;
        }
        if (!EmitExp(e->left)) return false;
        if (IsIntConst(e->right)) {
            Put(Code::kBinaryK, op, 0, e->right->Value().payload.intValue);
            return true;
        }
        if (!EmitExp(e->right)) return false;
        Put(Code::kBinary, op, 0, 0, 0, -1);
        return true;
    }

    // A call of a script function whose parameters take the int arguments, as the call would
    // resolve it now: its name, "@" and "i" per argument ("v" for none).
    bool EmitCall(const XCodeExp* e) {
        if (!e->name || e->right) return false;
        int32_t count = 0;
        for (const XCodeExp* a = e->left; a; a = static_cast<const XCodeExp*>(a->next)) {
            if (++count > kMaxArguments || !EmitExp(a)) return false;
        }
        std::wstring mangled(e->name);
        mangled += L'@';
        mangled.append(size_t(count), L'i');
        if (!count) mangled += L'v';
        XCodeFuncDef* callee = m_program.FindFunc(mangled.c_str(), mangled.size());
        if (!callee) return false;
        int32_t index = 0;
        while (index < int32_t(m_out->callees.size()) && m_out->callees[size_t(index)] != callee) ++index;
        if (index == int32_t(m_out->callees.size())) m_out->callees.push_back(callee);
        Put(Code::kCall, 0, index, count, 0, 1 - count);
        return true;
    }

    // An expression statement: an assignment or a step of a variable, or an int expression
    // whose value is dropped.
    bool EmitExpStatement(const XCodeExp* e) {
        if (e->op == EXP_ASSIGN) {
            const int32_t slot = SlotOf(e->left);
            if (slot < 0) return false;
            if (IsIntConst(e->right)) {
                Put(Code::kStoreK, 0, slot, e->right->Value().payload.intValue);
                return true;
            }
            if (!EmitExp(e->right)) return false;
            Put(Code::kStore, 0, slot, 0, 0, -1);
            return true;
        }
        if (e->op >= EXP_POSTINC && e->op <= EXP_PREDEC) {
            const int32_t slot = SlotOf(e->left);
            if (slot < 0 || e->right) return false;
            Put(Code::kStep, 0, slot, e->op == EXP_POSTINC || e->op == EXP_PREINC ? 1 : -1);
            return true;
        }
        if (!EmitExp(e)) return false;
        Put(Code::kPop, 0, 0, 0, 0, -1);
        return true;
    }

    // Jumps past what follows unless cond holds; the jump's place is given for patching.
    bool EmitCondition(const XCodeExp* cond, int32_t* jump) {
        const int32_t slot = SlotOf(cond->left);
        if (XScriptIsIntOperator(cond->op) && slot >= 0 && IsIntConst(cond->right)) {
            *jump = Here();
            Put(Code::kJumpIfNotVK, int16_t(cond->op), 0, slot, cond->right->Value().payload.intValue);
            return true;
        }
        if (!EmitExp(cond)) return false;
        *jump = Here();
        Put(Code::kJumpIfNot, 0, 0, 0, 0, -1);
        return true;
    }

    bool EmitStatement(const XCode* s) {
        Nest nest(this, kTreeStatementBytes);
        if (nest.Deep() || Here() >= Code::kMaxCode) return false;
        switch (s->kind) {
        case XCODE_LIST_HEAD:
        case XCODE_EMPTY: return true;
        case XCODE_EXP: return EmitExpStatement(static_cast<const XCodeExp*>(s));
        case XCODE_BLOCK: {
            const size_t visible = m_visible.size();
            for (const XCode* t = static_cast<const XCodeBlock*>(s)->list; t; t = t->next) {
                if (t->kind == XCODE_VARDECL) {
                    auto* d = static_cast<const XCodeVarDecl*>(t);
                    if (d->type != XSV_INT || !d->name || d->arraySize || d->structDef || !Declare(d->name))
                        return false;
                    Put(Code::kStoreK, 0, m_out->slots - 1, 0);
                } else if (!EmitStatement(t)) {
                    return false;
                }
            }
            m_visible.resize(visible);
            return true;
        }
        case XCODE_RETURN: {
            const XCodeExp* value = static_cast<const XCodeReturn*>(s)->value;
            if (!value) return false;
            const int32_t slot = SlotOf(value);
            if (slot >= 0) {
                Put(Code::kReturnVar, 0, slot);
                return true;
            }
            if (!EmitExp(value)) return false;
            Put(Code::kReturn, 0, 0, 0, 0, -1);
            return true;
        }
        case XCODE_BREAK:
            if (m_breaks.empty()) return false;   // a break outside a loop ends the body
            m_breaks.back().push_back(Here());
            Put(Code::kJump);
            return true;
        case XCODE_IF: {
            auto* i = static_cast<const XCodeIf*>(s);
            int32_t skip;
            if (!i->cond || !i->thenCode || !EmitCondition(i->cond, &skip) || !EmitStatement(i->thenCode))
                return false;
            if (i->elseCode) {
                const int32_t over = Here();
                Put(Code::kJump);
                m_out->code[size_t(skip)].a = Here();
                if (!EmitStatement(i->elseCode)) return false;
                m_out->code[size_t(over)].a = Here();
            } else {
                m_out->code[size_t(skip)].a = Here();
            }
            return true;
        }
        case XCODE_FOR: {
            auto* f = static_cast<const XCodeFor*>(s);
            if (!f->body || (f->init && !EmitExpStatement(f->init))) return false;
            const int32_t top = Here();
            int32_t exit = -1;
            if (f->cond && !EmitCondition(f->cond, &exit)) return false;
            m_breaks.emplace_back();
            if (!EmitStatement(f->body) || (f->step && !EmitExpStatement(f->step))) return false;
            Put(Code::kJump, 0, top);
            if (exit >= 0) m_out->code[size_t(exit)].a = Here();
            for (int32_t b : m_breaks.back()) m_out->code[size_t(b)].a = Here();
            m_breaks.pop_back();
            return true;
        }
        default: return false;
        }
    }

    const XScriptParser& m_program;
    XCodeFuncDef* m_f;
    Code* m_out;
    std::vector<Name> m_visible;                 // innermost last
    std::vector<const wchar_t*> m_declared;      // every name of the function
    std::vector<std::vector<int32_t>> m_breaks;  // per enclosing loop, its break jumps
    int32_t m_height = 0;
    int32_t m_nest = 0;
    uint32_t m_nestBytes = 0;
    uint32_t m_maxNestBytes = 0;
};

}  // namespace

bool XScriptPrepareFlat(const XScriptParser& program, XCodeFuncDef* f) noexcept {
    if (f->flatGeneration == program.funcsGeneration && f->flat != 0) return f->flat > 0;
    f->flatCode.reset();
    f->flat = -1;
    f->flatGeneration = program.funcsGeneration;
    try {
        std::unique_ptr<XScriptFuncCode, XScriptFuncCodeFree> code(new XScriptFuncCode);
        if (Compiler(program, f, code.get()).Compile()) {
            f->flatCode = std::move(code);
            f->flat = 1;
        }
    } catch (...) {
    }
    return f->flat > 0;
}

namespace {

// One flat run: the call of an int function and every int function it calls.
class FlatRun {
public:
    enum Outcome { kDone, kGiveUp, kFault };

    FlatRun(const XScriptParser& program, std::vector<int32_t>& values, uintptr_t stackFloor, uintptr_t stackBytes)
        : m_program(program), m_values(values), m_stackFloor(stackFloor), m_stackBytes(stackBytes) {}

    // Runs f, whose arguments are the values from base on, at call depth depth with used bytes
    // of the tree's stack budget taken by its callers. kGiveUp for a limit (the call depth, the
    // stack, memory), kFault for something of a function's own code (at).
    Outcome Call(XCodeFuncDef* f, size_t base, int32_t depth, uintptr_t used, int32_t* out) noexcept;

    XCodeFuncDef* at = nullptr;   // kFault: the function whose code gave up

private:
    const XScriptParser& m_program;
    std::vector<int32_t>& m_values;
    uintptr_t m_stackFloor;
    uintptr_t m_stackBytes;
};

FlatRun::Outcome FlatRun::Call(XCodeFuncDef* f, size_t base, int32_t depth, uintptr_t used, int32_t* out) noexcept {
    const XScriptFuncCode* code = f->flatCode.get();
    used += code->treeBytes;
    // The tree would have to run this call within the stack there is, with room for the work of
    // a call below it.
    if (used + code->treeBytes > m_stackBytes ||
        uintptr_t(__builtin_frame_address(0)) < m_stackFloor + XScript::kFlatStackSlack)
        return kGiveUp;
    const size_t need = base + size_t(code->slots) + size_t(code->maxStack);
    if (need > m_values.size()) {
        if (need > kMaxFlatValues) return kGiveUp;
        try {
            m_values.resize(need < m_values.size() * 2 ? m_values.size() * 2 : need);
        } catch (...) {
            return kGiveUp;
        }
    }
    int32_t* slot = m_values.data() + base;
    int32_t* sp = slot + code->slots;   // the next free place of the operand stack
    const Ins* const first = code->code.data();
    const Ins* pc = first;
    for (;; ++pc) {
        switch (pc->op) {
        case Code::kConst: *sp++ = pc->a; break;
        case Code::kLoad: *sp++ = slot[pc->a]; break;
        case Code::kStore: slot[pc->a] = *--sp; break;
        case Code::kStoreK: slot[pc->a] = pc->b; break;
        case Code::kStep: slot[pc->a] = int32_t(uint32_t(slot[pc->a]) + uint32_t(pc->b)); break;
        case Code::kBinary: {
            --sp;
            if (!XScriptIntOperate(pc->sub, sp[-1], sp[0], &sp[-1])) {
                at = f;
                return kFault;
            }
            break;
        }
        case Code::kBinaryK:
            if (!XScriptIntOperate(pc->sub, sp[-1], pc->b, &sp[-1])) {
                at = f;
                return kFault;
            }
            break;
        case Code::kBinaryVK:
            if (!XScriptIntOperate(pc->sub, slot[pc->a], pc->b, sp)) {
                at = f;
                return kFault;
            }
            ++sp;
            break;
        case Code::kBinaryVV:
            if (!XScriptIntOperate(pc->sub, slot[pc->a], slot[pc->b], sp)) {
                at = f;
                return kFault;
            }
            ++sp;
            break;
        case Code::kUnary: {
            const uint32_t v = uint32_t(sp[-1]);
            switch (pc->sub) {
            case EXP_NEG: sp[-1] = int32_t(0u - v); break;
            case EXP_BITNOT: sp[-1] = int32_t(~v); break;
            case EXP_NOT: sp[-1] = v == 0; break;
            default: break;
            }
            break;
        }
        case Code::kPop: --sp; break;
        case Code::kJump: pc = first + pc->a - 1; break;
        case Code::kJumpIfNot:
            if (!*--sp) pc = first + pc->a - 1;
            break;
        case Code::kJumpIfNotVK: {
            int32_t holds;
            if (!XScriptIntOperate(pc->sub, slot[pc->b], pc->c, &holds)) {
                at = f;
                return kFault;
            }
            if (!holds) pc = first + pc->a - 1;
            break;
        }
        case Code::kCall: {
            // The tree refuses a call at the deepest depth before it runs anything of it.
            if (depth >= XScript::kMaxCallDepth) return kGiveUp;
            XCodeFuncDef* callee = code->callees[size_t(pc->a)];
            if (!XScriptPrepareFlat(m_program, callee)) {
                at = f;
                return kFault;
            }
            sp -= pc->b;
            const size_t calleeBase = size_t(sp - m_values.data());
            int32_t value;
            const Outcome o = Call(callee, calleeBase, depth + 1, used, &value);
            if (o != kDone) return o;
            slot = m_values.data() + base;   // the values may have moved
            sp = m_values.data() + calleeBase;
            *sp++ = value;
            break;
        }
        case Code::kReturn: *out = sp[-1]; return kDone;
        case Code::kReturnVar: *out = slot[pc->a]; return kDone;
        default:
            at = f;
            return kFault;
        }
    }
}

}  // namespace

bool XScript::CallFlat(XCodeFuncDef* f, const XScriptValue* args, int count, XScriptValue* result) noexcept {
    if (!flatFunctions || traceFlag) return false;
    // While the tree runs a call a flat run gave up on, its calls run through the tree too.
    if (m_flatHoldDepth) {
        if (m_callDepth > m_flatHoldDepth) return false;
        m_flatHoldDepth = 0;
    }
    const uintptr_t frame = uintptr_t(__builtin_frame_address(0));
    if (frame <= m_stackFloor + kFlatStackSlack) return false;
    if (!XScriptPrepareFlat(program, f) || count != f->flatCode->params) return false;
    for (int i = 0; i < count; ++i)
        if (args[i].Deref()->tag != XSV_INT) return false;
    try {
        if (m_flatValues.size() < size_t(count)) m_flatValues.resize(1024);
    } catch (...) {
        return false;
    }
    for (int i = 0; i < count; ++i) m_flatValues[size_t(i)] = args[i].Deref()->payload.intValue;

    FlatRun run(program, m_flatValues, m_stackFloor, frame - m_stackFloor);
    int32_t value;
    switch (run.Call(f, 0, m_callDepth, 0, &value)) {
    case FlatRun::kDone: result->SetInt(value); return true;
    case FlatRun::kFault:
        // Its own code stops it: the tree runs it from now on, until the functions change.
        run.at->flat = -1;
        run.at->flatCode.reset();
        break;
    case FlatRun::kGiveUp: break;
    }
    m_flatHoldDepth = m_callDepth;
    return false;
}
