// Flat forms: int trees and int-only for loops laid out as arrays of steps, for code that runs
// again and again. They are made from the node tree on demand and kept beside it; the tree
// stays what is printed and what errors point into. A flat form never reports anything: where
// it cannot go on (a variable that is missing or holds no int, a division that would fail) it
// stops before changing anything of that part, and the tree runs the part and raises what it
// raises.
#include "script/xscript.h"
#include "script/xscript_intops.h"

#include <new>

void XScriptIntCodeFree::operator()(XScriptIntCode* code) const noexcept { delete code; }
void XScriptLoopCodeFree::operator()(XScriptLoopCode* code) const noexcept { delete code; }

namespace {

using Step = XScriptIntCode::Step;

// Appends the steps of the int tree node (operands before their operator) and numbers its
// variables after those already in vars. height: the values already on the stack; depth: the
// nesting of node. False when node is no int tree or passes the limits (maxSteps steps in
// steps, XScriptIntCode::kMaxStack values on the stack, kMaxSteps levels of nesting).
// Allocation failures are thrown.
bool EmitIntTree(XCodeExp* node, std::vector<Step>& steps, std::vector<XCodeExp*>& vars,
                 size_t maxSteps, int32_t height, int32_t depth) {
    if (!node || height >= XScriptIntCode::kMaxStack || depth > XScriptIntCode::kMaxSteps ||
        steps.size() >= maxSteps)
        return false;
    if (node->op == EXP_CONST) {
        if (node->Value().tag != XSV_INT) return false;
        steps.push_back({EXP_CONST, node->Value().payload.intValue});
        return true;
    }
    if (node->op == EXP_VAR) {
        if (!node->name) return false;
        for (const XCodeExp* m = node->left; m; m = m->left)
            if (m->op != EXP_MEMBER) return false;
        steps.push_back({EXP_VAR, int32_t(vars.size())});
        vars.push_back(node);
        return true;
    }
    if (!XScriptIsIntOperator(node->op) ||
        !EmitIntTree(node->left, steps, vars, maxSteps, height, depth + 1) ||
        !EmitIntTree(node->right, steps, vars, maxSteps, height + 1, depth + 1) || steps.size() >= maxSteps)
        return false;
    steps.push_back({node->op, 0});
    return true;
}

// Runs count steps over a stack of ints; read(n) gives variable n, dereferenced, or null.
// False when a variable is missing or holds no int, or a division would fail.
template <class Read>
inline bool RunSteps(const Step* step, int32_t count, Read read, int32_t* value) noexcept {
    int32_t stack[XScriptIntCode::kMaxStack];
    int32_t top = -1;
    for (const Step* end = step + count; step != end; ++step) {
        if (step->op == EXP_CONST) {
            stack[++top] = step->arg;
            continue;
        }
        if (step->op == EXP_VAR) {
            const XScriptValue* v = read(step->arg);
            if (!v || v->tag != XSV_INT) return false;
            stack[++top] = v->payload.intValue;
            continue;
        }
        const int32_t b = stack[top--];
        int32_t r;
        if (!XScriptIntOperate(step->op, stack[top], b, &r)) return false;
        stack[top] = r;
    }
    *value = stack[0];
    return true;
}

// The flat form of an int tree whose root is an operator; null when it passes the limits or
// memory ran out: the tree is then read node by node.
XScriptIntCode* MakeIntCode(XCodeExp* node) noexcept {
    XScriptIntCode* code = nullptr;
    try {
        code = new XScriptIntCode;
        if (EmitIntTree(node, code->steps, code->vars, XScriptIntCode::kMaxSteps, 0, 0)) {
            code->found.assign(code->vars.size(), nullptr);
            return code;
        }
    } catch (...) {
    }
    delete code;
    return nullptr;
}

// True for a call argument that reading has no effect but its errors: a constant, a variable
// with or without members, or the binary int operators over such (an int tree's shape).
bool PlainArgument(const XCodeExp* node, int32_t depth) noexcept {
    if (!node || depth > XScriptIntCode::kMaxSteps) return false;
    if (node->op == EXP_CONST) return true;
    if (node->op == EXP_VAR) {
        if (!node->name) return false;
        for (const XCodeExp* m = node->left; m; m = m->left)
            if (m->op != EXP_MEMBER) return false;
        return true;
    }
    return XScriptIsIntOperator(node->op) && PlainArgument(node->left, depth + 1) &&
           PlainArgument(node->right, depth + 1);
}

// A statement the flat loop runs as an action: an assignment of an int tree to a variable (with
// or without members) or an increment or decrement of one; in the body (inBody) also an
// assignment of a call's value to such a variable, the statement the tree runs through
// CallTarget and StoreCallResult. False for anything else.
bool AddAction(XScriptLoopCode* code, XCode* statement, bool inBody) {
    if (statement->kind != XCODE_EXP || code->actions.size() >= size_t(XScriptLoopCode::kMaxActions))
        return false;
    auto* e = static_cast<XCodeExp*>(statement);
    XCodeExp* target = e->left;
    if (!target || target->op != EXP_VAR || !target->name) return false;
    for (const XCodeExp* m = target->left; m; m = m->left)
        if (m->op != EXP_MEMBER) return false;
    XScriptLoopCode::Action action{e->op, int32_t(code->vars.size()), 0, 0, statement};
    if (e->op == EXP_ASSIGN && inBody && e->right && e->right->op == EXP_CALL) {
        // Its arguments are read before the call can be refused (see RunLoopCode).
        for (const XCodeExp* arg = e->right->left; arg; arg = static_cast<const XCodeExp*>(arg->next))
            if (!PlainArgument(arg, 0)) return false;
        code->vars.push_back(target);
        action.op = EXP_CALL;
        code->calls = true;
    } else if (e->op == EXP_ASSIGN) {
        code->vars.push_back(target);
        action.first = int32_t(code->steps.size());
        if (!EmitIntTree(e->right, code->steps, code->vars, XScriptLoopCode::kMaxSteps, 0, 0)) return false;
        action.count = int32_t(code->steps.size()) - action.first;
    } else if (e->op >= EXP_POSTINC && e->op <= EXP_PREDEC && !e->right) {
        code->vars.push_back(target);
    } else {
        return false;
    }
    code->actions.push_back(action);
    return true;
}

// The flat form of a for loop whose parts are all int work; null when a part is not (or memory
// ran out).
XScriptLoopCode* MakeLoopCode(const XCodeFor* node) noexcept {
    XScriptLoopCode* code = nullptr;
    try {
        code = new XScriptLoopCode;
        bool flat = node->body != nullptr;
        if (flat && node->cond) {
            flat = EmitIntTree(node->cond, code->steps, code->vars, XScriptLoopCode::kMaxSteps, 0, 0);
            code->condCount = int32_t(code->steps.size());
        }
        if (flat && node->body->kind == XCODE_BLOCK) {
            for (XCode* s = static_cast<const XCodeBlock*>(node->body)->list; s && flat; s = s->next)
                flat = s->kind == XCODE_LIST_HEAD || s->kind == XCODE_EMPTY || AddAction(code, s, true);
        } else if (flat) {
            flat = AddAction(code, node->body, true);
        }
        code->bodyActions = int32_t(code->actions.size());
        if (flat && node->step) flat = AddAction(code, node->step, false);
        if (flat) {
            for (const XCodeExp* var : code->vars) code->memberVars = code->memberVars || var->left;
            return code;
        }
    } catch (...) {
    }
    delete code;
    return nullptr;
}

}  // namespace

bool XScript::ReadIntTree(XCodeExp* node, XScriptScope* scope, int32_t* value) noexcept {
    XCodeExpCache* cache = node->cache.get();
    if (!cache || !cache->intCode) {
        // A tree read once (most of a script's text) is not worth a flat form.
        if (node->op == EXP_CONST || node->op == EXP_VAR || node->intRuns > 1)
            return EvaluateIntTree(node, scope, value);
        if (node->intRuns++ == 0) return EvaluateIntTree(node, scope, value);
        cache = node->MakeCache();
        if (cache) cache->intCode.reset(MakeIntCode(node));
        if (!cache || !cache->intCode) return EvaluateIntTree(node, scope, value);
    }
    if (RunIntCode(cache->intCode.get(), scope, value)) return true;
    node->intTree = -1;   // as EvaluateIntTree marks a tree it could not read
    return false;
}

bool XScript::RunIntCode(XScriptIntCode* code, XScriptScope* scope, int32_t* value) noexcept {
    // Where the variables are: as found last time while nothing a search would see changed
    // (see FindNamed), else searched again.
    const XScriptScope* from = scope;
    while (from && from->GetVarCount() == 0) from = from->parent;
    if (!from || code->foundFrom != from || code->foundSerial != from->serial ||
        code->foundDeclarations != m_declarations) {
        code->foundFrom = nullptr;
        for (size_t i = 0; i < code->vars.size(); ++i) {
            XCodeExp* var = code->vars[i];
            if (var->left) continue;   // a member chain: its instance may change under the name
            XScriptValue* at = FindNamed(var, scope);
            if (!at && constants) {
                const XScriptNameKey key = var->NameKey();
                at = constants->FindVarUp(var->name, key.length, key.hash);
            }
            if (!at) return false;
            code->found[i] = at;
        }
        if (from && from->serial) {
            code->foundFrom = from;
            code->foundSerial = from->serial;
            code->foundDeclarations = m_declarations;
        }
    }
    return RunSteps(code->steps.data(), int32_t(code->steps.size()),
                    [this, code, scope](int32_t n) -> const XScriptValue* {
                        XScriptValue* at = code->found[size_t(n)];
                        return at ? at->Deref() : FindPlainVar(code->vars[size_t(n)], scope);
                    },
                    value);
}

int XScript::RunFlatLoop(XCodeFor* node, XScriptScope* scope, KeptScope* keep) {
    keep->resume = nullptr;
    if (traceFlag || uintptr_t(__builtin_frame_address(0)) < m_stackFloor + kFlatStackSlack) return kLoopCond;
    if (node->flat == 0) {
        node->flatCode.reset(MakeLoopCode(node));
        node->flat = node->flatCode ? 1 : -1;
    }
    if (node->flat < 0) return kLoopCond;
    XScriptLoopCode* code = node->flatCode.get();

    // Where each variable is found on entry holds while nothing declares a variable or ends a
    // scope, which only a call can do; after a call the variables are found again when a
    // declaration was made or a member chain could have lost its instance (a host may replace
    // a struct it was handed).
    constexpr size_t kInlineCells = 32;
    XScriptValue* inlineCells[kInlineCells];
    std::unique_ptr<XScriptValue*[]> heapCells;
    XScriptValue** cells = inlineCells;
    const size_t varCount = code->vars.size();
    if (varCount > kInlineCells) {
        heapCells.reset(new (std::nothrow) XScriptValue*[varCount]);
        if (!heapCells) return kLoopCond;
        cells = heapCells.get();
    }
    return code->calls ? RunLoopCode<true>(node, scope, keep, cells)
                       : RunLoopCode<false>(node, scope, keep, cells);
}

template <bool kCalls>
int XScript::RunLoopCode(XCodeFor* node, XScriptScope* scope, KeptScope* keep, XScriptValue** cells) {
    XScriptLoopCode* code = node->flatCode.get();
    const size_t varCount = code->vars.size();
    uint64_t foundAt = 0;
    auto find = [&]() noexcept {
        foundAt = m_declarations;
        for (size_t i = 0; i < varCount; ++i) {
            cells[i] = FindPlainVar(code->vars[i], scope);
            if (!cells[i]) return false;
        }
        return true;
    };
    if (!find()) return kLoopCond;
    bool stale = false;
    auto read = [cells](int32_t n) -> const XScriptValue* { return cells[n]; };

    const Step* steps = code->steps.data();
    const XScriptLoopCode::Action* actions = code->actions.data();
    const int32_t actionCount = int32_t(code->actions.size());
    const bool block = node->body->kind == XCODE_BLOCK;
    // The body's block scope, entered and left around each run of the body as ExecBlock does,
    // where a call could see it.
    const bool entersScope = kCalls && block;
    XScriptScope* bodyScope = scope;
    // Hands the body over to the tree before action a: the tree enters the body's scope again
    // and goes on from a's statement.
    auto handOver = [&](const XScriptLoopCode::Action& a) noexcept {
        if (entersScope) keep->Leave();
        if (block) keep->resume = a.statement;
        return int(kLoopBody);
    };
    for (;;) {
        if (kCalls && stale && !find()) return kLoopCond;
        stale = false;
        if (code->condCount) {
            int32_t holds;
            if (!RunSteps(steps + code->condFirst, code->condCount, read, &holds)) return kLoopCond;
            if (!holds) return kLoopDone;
        }
        if (entersScope) bodyScope = keep->Enter(scope);
        for (int32_t k = 0; k < actionCount; ++k) {
            const XScriptLoopCode::Action& a = actions[k];
            bool done = true;
            if constexpr (kCalls) {
                if (k == code->bodyActions && entersScope) keep->Leave();
                done = !stale || find();
                stale = false;
            }
            XScriptValue* t = done ? cells[a.target] : nullptr;
            if (kCalls && done && a.op == EXP_CALL) {
                XScriptValue value;
                m_flatLoopCall = true;
                const bool ran = RunCallStatement(static_cast<XCodeExp*>(a.statement), t, bodyScope, &value);
                m_flatLoopCall = false;
                if (m_flatCallRefused) {
                    // A script function: the tree runs this statement and the rest of the loop,
                    // and this loop from now on.
                    m_flatCallRefused = false;
                    node->flat = -1;
                    return handOver(a);
                }
                if (!ran) {
                    // Out of memory in report-only mode: the body ends there, as in the tree.
                    if (entersScope) keep->Leave();
                    return kLoopStep;
                }
                stale = m_declarations != foundAt || code->memberVars;
                continue;
            }
            done = done && t->tag == XSV_INT;
            if (done && a.op == EXP_ASSIGN) {
                int32_t value;
                done = RunSteps(steps + a.first, a.count, read, &value);
                if (done) {
                    t->payload.raw = 0;
                    t->payload.intValue = value;
                }
            } else if (done) {
                const uint32_t old = uint32_t(t->payload.intValue);
                const bool up = a.op == EXP_POSTINC || a.op == EXP_PREINC;
                t->payload.intValue = int32_t(up ? old + 1u : old - 1u);
            }
            if (!done) return k >= code->bodyActions ? kLoopStep : handOver(a);
        }
        if (entersScope && code->bodyActions == actionCount) keep->Leave();
    }
}
