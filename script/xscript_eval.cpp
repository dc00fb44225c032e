// Expression evaluation: one XCodeExp node in a scope, into an empty result value.
//
// A result is a plain value or a reference (XSV_REF) to a variable, a struct member or an array
// element; assignments and increments act through such references. Integer arithmetic wraps at
// 32 bits and is computed in unsigned types.
#include "script/xscript.h"
#include "script/xscript_intops.h"

#include <climits>
#include <cwchar>

namespace {

// Owned strings and string constants both count as text, so the concatenation, in-place append and
// equality paths below accept either kind on each side.
inline bool IsText(const XScriptValue* v) noexcept {
    return v->tag == XSV_STRING || v->tag == XSV_CONST_STRING;
}

// The characters and length of a string or string constant.
inline const wchar_t* TextOf(const XScriptValue* v, size_t* length) noexcept {
    // An owned string carries its own length. Anything else is read as a string constant and
    // measured with wcslen, so callers must check IsText first, and a constant ends at its first
    // null character.
    if (v->tag == XSV_STRING) {
        *length = size_t(v->payload.string.GetLength());
        return v->payload.string.GetString();
    }
    *length = wcslen(v->payload.constString);
    return v->payload.constString;
}

// Arithmetic is done in uint32_t and converted back here, so 2147483647 + 1, computed as
// 2147483648u, comes back as INT32_MIN rather than overflowing a signed type.
inline int32_t Wrap(uint32_t v) noexcept { return int32_t(v); }

// a followed by b, in one allocation.
XString Concat(const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
    XString s;
    // An empty sum returns an empty string without sizing a buffer; otherwise the total length
    // goes through XString::CheckedLength before the buffer is set.
    if (aLength + bLength == 0) return s;
    wchar_t* p = s.GetBufferSetLength(XString::CheckedLength(aLength + bLength));
    if (aLength) wmemcpy(p, a, aLength);
    if (bLength) wmemcpy(p + aLength, b, bLength);
    return s;
}

// Types match by definition name, not by pointer, so two definitions with the same name count as
// one type. A null instance or a null definition on either side never matches, which makes the
// assignment refuse the struct.
inline bool SameStructType(const XScriptValue* a, const XScriptValue* b) noexcept {
    const XScriptStruct* x = a->payload.structValue;
    const XScriptStruct* y = b->payload.structValue;
    return x && y && x->definition && y->definition && x->definition->name == y->definition->name;
}

// NaN (the only value unequal to itself) gives 0. Out-of-range values clamp, so 3e9 gives
// INT32_MAX and -1e10 gives INT32_MIN, which keeps the cast defined. Values in range truncate
// toward zero: 2.9 gives 2 and -2.9 gives -2.
inline int32_t DoubleToInt(double d) noexcept {
    if (d != d) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

// The member value a member node names in an instance, as XScriptStruct::FindMember finds it;
// the node remembers its place in the last definition it was looked up in.
inline XScriptValue* MemberValue(XCodeExp* member, const XScriptStruct* instance) noexcept {
    // The cached index is used only when the instance has the very definition object the node last
    // saw. MakeCache may return null, and then every lookup searches by name.
    XCodeExpCache* cache = member->MakeCache();
    if (cache && cache->memberOf && cache->memberOf == instance->definition)
        return &instance->memberValues[cache->memberIndex];
    XScriptValue* v = instance->FindMember(member->name);
    if (v && cache) {
        cache->memberOf = instance->definition;
        // The index is the found value's position in memberValues, reused for any later instance
        // of the same definition.
        cache->memberIndex = int32_t(v - instance->memberValues);
    }
    return v;
}

// The dump of an operand for trace lines, with "(<--name)" when its node names a variable.
XString OperandTrace(const XScriptValue* v, const XCodeExp* node) {
    XString text = v->Dump();
    if (node && node->name) text += FormatString(L"(<--%s)", node->name);
    return text;
}

}  // namespace

// RaiseError throws in normal mode, so the lines after it run only in report-only mode. There the
// result is cleared and 0 is returned, and each caller passes that 0 up unchanged. A null result
// is allowed and leaves the caller's value as it was.
int XScript::Fail(uint32_t code, const XScriptToken& token, XScriptValue* result, const wchar_t* hint) {
    RaiseError(code, token, hint);   // throws unless in report-only mode
    if (result) result->Clear();
    return 0;
}

int XScript::Evaluate(XCodeExp* node, XScriptScope* scope, XScriptValue* result) {
    // Every caller must pass an empty result. A filled one is reported as internal and left
    // untouched, because Fail gets nullptr here. The StackLow check stops deep expression
    // recursion before the native stack runs out.
    if (!result->IsEmpty()) return Fail(XSERR_INTERNAL, node->token, nullptr);
    if (StackLow()) return FailStack(node->token, result);
    switch (node->op) {
    case EXP_CONST: {
        const XScriptValue& v = node->Value();
        // These tags hold their whole value in the payload bits, so a raw copy is enough. Every
        // other constant goes through XScriptValue::Copy.
        if (v.tag == XSV_INT || v.tag == XSV_DOUBLE || v.tag == XSV_CONST_STRING) {
            result->tag = v.tag;
            result->payload.raw = v.payload.raw;
        } else {
            XScriptValue::Copy(result, &v);
        }
        return 1;
    }
    case EXP_VAR: return EvaluateVar(node, scope, result);
    case EXP_CALL: return CallFunction(node, scope, result);
    default:
        // Outside tracing, a tree of int constants, plain variables and int operators is read
        // straight to an int. If that read declines, for example on a double variable or a zero
        // divisor, the general path below evaluates the same node from the start and does the
        // reporting.
        if (!traceFlag && IsIntTree(node)) {
            int32_t value;
            if (ReadIntTree(node, scope, &value)) {
                result->SetInt(value);
                return 1;
            }
        }
        return EvaluateOperator(node, scope, result);
    }
}

bool XScript::IsIntTree(XCodeExp* node) noexcept {
    // The answer is cached on the node: 0 means not yet known, 1 means yes and -1 means no. A
    // variable qualifies by shape alone, a name plus a chain of members only, because its type is
    // checked when it is read. An operator needs both children, so unary operators are never int
    // trees. A check cut short by StackLow marks the node -1 for good.
    if (node->intTree == 0) {
        bool yes;
        if (node->op == EXP_CONST) yes = node->Value().tag == XSV_INT;
        else if (node->op == EXP_VAR) {
            yes = node->name != nullptr;   // a plain variable or a chain of members
            for (const XCodeExp* m = node->left; m && yes; m = m->left) yes = m->op == EXP_MEMBER;
        }
        else yes = XScriptIsIntOperator(node->op) && node->left && node->right && !StackLow() &&
                   IsIntTree(node->left) && IsIntTree(node->right);
        node->intTree = yes ? 1 : -1;
    }
    return node->intTree > 0;
}

// Lookup starts at the nearest scope that holds any variables. The cached hit counts only for the
// same scope object with the same serial and the same m_declarations. A scope whose serial is 0 is
// searched every time and never cached.
XScriptValue* XScript::FindNamed(XCodeExp* node, XScriptScope* scope) noexcept {
    const XScriptScope* from = scope;
    while (from && from->GetVarCount() == 0) from = from->parent;
    if (!from) return nullptr;
    XCodeExpCache* cache = node->MakeCache();
    if (cache && cache->found && cache->foundFrom == from && cache->foundSerial == from->serial &&
        cache->foundDeclarations == m_declarations)
        return cache->found;
    const XScriptNameKey key = node->NameKey();
    XScriptValue* v = from->FindVarUp(node->name, key.length, key.hash);
    if (v && from->serial && cache) {
        cache->foundFrom = from;
        cache->foundSerial = from->serial;
        cache->foundDeclarations = m_declarations;
        cache->found = v;
    }
    return v;
}

// Unlike EvaluateVar, this lookup reports nothing: each miss or shape mismatch returns null so the
// caller can fall back to the general evaluation. Constants are searched after the scopes, and the
// member chain is walked as in EvaluateVar.
XScriptValue* XScript::FindPlainVar(XCodeExp* node, XScriptScope* scope) noexcept {
    XScriptValue* v = FindNamed(node, scope);
    if (!v) {
        if (!constants) return nullptr;
        const XScriptNameKey key = node->NameKey();
        v = constants->FindVarUp(node->name, key.length, key.hash);
        if (!v) return nullptr;
    }
    for (XCodeExp* m = node->left; m; m = m->left) {
        const XScriptValue* s = v->Deref();
        if (m->op != EXP_MEMBER || s->tag != XSV_STRUCT || !s->payload.structValue) return nullptr;
        v = MemberValue(m, s->payload.structValue);
        if (!v) return nullptr;
    }
    return v->Deref();
}

// Handles x = <int tree> when x is an int, writing the int straight into the variable. The result
// is the assigned int, not a reference to x.
bool XScript::AssignIntTree(XCodeExp* node, XScriptScope* scope, XScriptValue* result) noexcept {
    XCodeExp* target = node->left;
    XCodeExp* source = node->right;
    // A source that is a plain variable yields a reference to it, not an int: left to the
    // general evaluation.
    if (!target || !source || target->op != EXP_VAR || !target->name || source->op == EXP_VAR ||
        !IsIntTree(source))
        return false;
    XScriptValue* t = FindPlainVar(target, scope);
    if (!t || t->tag != XSV_INT) return false;   // a double takes no int
    // Reading an int tree changes nothing, so a failure here leaves the general evaluation
    // to run the node from the start.
    int32_t value;
    if (!ReadIntTree(source, scope, &value)) return false;
    // The whole payload is cleared first so that no bytes of an earlier value stay beside the new
    // int.
    t->payload.raw = 0;
    t->payload.intValue = value;
    result->SetInt(value);   // the value operand's own result
    return true;
}

// Returns the variable in a simple x = f(...) so the call's result can be stored into it. Null
// means the general evaluation must run the node: tracing is on, the result is filled, the stack
// is low, the shape differs, or no variable is found.
XScriptValue* XScript::CallTarget(XCodeExp* node, XScriptScope* scope, const XScriptValue* result) noexcept {
    XCodeExp* target = node->left;
    XCodeExp* call = node->right;
    if (node->op != EXP_ASSIGN || !call || call->op != EXP_CALL || !target || target->op != EXP_VAR ||
        !target->name || traceFlag || !result->IsEmpty() || StackLow())
        return nullptr;
    return FindPlainVar(target, scope);
}

void XScript::StoreCallResult(XCodeExp* node, XScriptValue* target, XScriptScope* scope, XScriptValue* result) {
    // The target was found before the call, as the general evaluation finds its operands in
    // order; a variable stays where it is while the call runs.
    XScriptValue value;
    if (!CallFunction(node->right, scope, &value)) return;   // reported (report-only mode)
    const XScriptValue* s = value.Deref();
    // An int landing in an int variable is stored directly. Every other pairing goes through
    // EvaluateAssign by way of a reference, so the usual conversion rules and CANNOT_ASSIGN apply.
    if (target->tag == XSV_INT && s->tag == XSV_INT) {
        target->payload.raw = s->payload.raw;
        XScriptValue::Move(result, &value);   // the value operand's own result
        return;
    }
    XScriptValue reference;
    reference.SetRef(target);
    EvaluateAssign(node, &reference, &value, result);
}

// Handles ++ and -- on a plain int variable. Like the general path, it wraps: INT32_MAX++ leaves
// INT32_MIN. Postfix forms yield the old int; prefix forms yield a reference to the variable.
bool XScript::StepIntVar(XCodeExp* node, XScriptScope* scope, XScriptValue* result) noexcept {
    XCodeExp* operand = node->left;
    if (node->right || !operand || operand->op != EXP_VAR || !operand->name) return false;
    XScriptValue* target = FindPlainVar(operand, scope);
    if (!target || target->tag != XSV_INT) return false;
    const int32_t op = node->op;
    const int32_t old = target->payload.intValue;
    const bool up = op == EXP_POSTINC || op == EXP_PREINC;
    target->payload.intValue = Wrap(up ? uint32_t(old) + 1u : uint32_t(old) - 1u);
    if (op == EXP_POSTINC || op == EXP_POSTDEC) {
        result->SetInt(old);
    } else {
        result->SetRef(target);   // as the reference a variable node evaluates to
        result->index = 0;
    }
    return true;
}

bool XScript::EvaluateIntTree(XCodeExp* node, XScriptScope* scope, int32_t* value) noexcept {
    // IsIntTree has already required an int tag for a constant here, so its int payload is read
    // without another check.
    if (node->op == EXP_CONST) {
        *value = node->Value().payload.intValue;
        return true;
    }
    if (node->op == EXP_VAR) {
        const XScriptValue* v = FindPlainVar(node, scope);
        if (!v || v->tag != XSV_INT) return false;
        *value = v->payload.intValue;
        return true;
    }
    // A node that once could not be read this way is left to the general evaluation from then
    // on, and so is every node above it on the way: a long sum of doubles is not tried again
    // at each of its levels.
    int32_t a, b;
    if (StackLow() || !EvaluateIntTree(node->left, scope, &a) || !EvaluateIntTree(node->right, scope, &b)) {
        node->intTree = -1;
        return false;
    }
    // XScriptIntOperate refuses results that are not ints. Only a refused division marks the node,
    // so that a zero divisor seen once sends that node to the general path for good. Another
    // operator that fails is simply tried again next time.
    if (XScriptIntOperate(node->op, a, b, value)) return true;
    if (node->op == EXP_DIV) node->intTree = -1;
    return false;
}

bool XScript::ExecIntStatement(XCodeExp* statement, XScriptScope* scope, XScriptValue* result) noexcept {
    if (traceFlag || StackLow()) return false;
    const int32_t op = statement->op;
    if (op == EXP_ASSIGN) return AssignIntTree(statement, scope, result);
    // This range test relies on the four increment and decrement codes being numbered contiguously
    // from EXP_POSTINC to EXP_PREDEC.
    if (op >= EXP_POSTINC && op <= EXP_PREDEC) return StepIntVar(statement, scope, result);
    return false;
}

bool XScript::ReturnIntValue(XCodeReturn* statement, XScriptScope* scope, XScriptValue* result) noexcept {
    XCodeExp* value = statement->value;
    int32_t v;
    // A call is ruled out before IsIntTree is asked. A false result changes nothing, and the
    // statement is then run by the general evaluation.
    if (!value || traceFlag || StackLow() || value->op == EXP_CALL || !IsIntTree(value) ||
        !ReadIntTree(value, scope, &v))
        return false;
    result->SetInt(v);
    return true;
}

bool XScript::IntCondition(XCodeExp* cond, XScriptScope* scope, int32_t* value) noexcept {
    if (traceFlag || StackLow() || cond->op == EXP_CALL || !IsIntTree(cond)) return false;
    return ReadIntTree(cond, scope, value);
}

int XScript::EvaluateOperator(XCodeExp* node, XScriptScope* scope, XScriptValue* result) {
    const int32_t op = node->op;
    // Member nodes appear only inside variable chains and are never evaluated on their own. Codes
    // past EXP_BITXOR are refused, which relies on EXP_BITXOR being the last code handled.
    if (op == EXP_MEMBER || op < 0 || op > EXP_BITXOR) return Fail(XSERR_NOT_IMPLEMNTED, node->token, result);

    if (!traceFlag) {
        // These fast paths change nothing when they decline, so the operands can still be
        // evaluated normally afterwards.
        if (op == EXP_ASSIGN && AssignIntTree(node, scope, result)) return 1;
        if (op >= EXP_POSTINC && op <= EXP_PREDEC && StepIntVar(node, scope, result)) return 1;
    }
    if (op == EXP_ASSIGN && !traceFlag && IsAppendToItself(node)) return EvaluateAppend(node, scope, result);

    XScriptValue left, right;
    // Operands are evaluated left then right, and a failing left operand stops evaluation before
    // the right one is touched.
    if (node->left && !Evaluate(node->left, scope, &left)) return 0;
    if (node->right && !Evaluate(node->right, scope, &right)) return 0;

    switch (op) {
    case EXP_INDEX: return EvaluateIndex(node, scope, &left, result);
    case EXP_ASSIGN: return EvaluateAssign(node, &left, &right, result);
    case EXP_POSTINC:
    case EXP_POSTDEC:
    case EXP_PREINC:
    case EXP_PREDEC: {
        if (node->right) return Fail(XSERR_INTERNAL, node->token, result);
        XScriptValue* target = left.Deref();
        if (target->tag != XSV_INT) return Fail(XSERR_INTERNAL, node->token, result);
        int32_t old = target->payload.intValue;
        bool up = op == EXP_POSTINC || op == EXP_PREINC;
        target->payload.intValue = Wrap(up ? uint32_t(old) + 1u : uint32_t(old) - 1u);
        if (op == EXP_POSTINC || op == EXP_POSTDEC) {
            result->SetInt(old);
        } else if (left.tag == XSV_REF) {
            result->SetRef(target);
            result->index = left.index;
        } else {
            // A prefix step applied to something that is not a reference changes only a temporary,
            // so it yields the new int instead of a reference.
            result->SetInt(target->payload.intValue);   // the operand was a temporary
        }
        if (traceFlag)
            DebugPrintf(L"단항 증감 연산(%s) : %s = %s ", XScriptOpName(op),
                        node->left ? node->left->ToText().GetString() : L"",
                        target->Dump().GetString());
        return 1;
    }
    case EXP_ADDR:
    case EXP_DEREF: return Fail(XSERR_NOT_IMPLEMNTED, node->token, result);
    case EXP_PLUS:
    case EXP_NEG:
    case EXP_BITNOT:
    case EXP_NOT: {
        if (node->right) return Fail(XSERR_INTERNAL, node->token, result);
        const XScriptValue* l = left.Deref();
        if (l->tag != XSV_INT) return Fail(XSERR_INTERNAL, node->token, result);
        // EXP_PLUS leaves the value as it is. Negation is computed as 0u - v, so negating
        // INT32_MIN gives INT32_MIN. EXP_NOT gives 1 for 0 and 0 for any other value.
        uint32_t v = uint32_t(l->payload.intValue);
        switch (op) {
        case EXP_NEG: v = 0u - v; break;
        case EXP_BITNOT: v = ~v; break;
        case EXP_NOT: v = v == 0 ? 1u : 0u; break;
        default: break;
        }
        result->SetInt(Wrap(v));
        if (traceFlag)
            DebugPrintf(L"단항연산 : %s <= %s %s (%s) ", result->Dump().GetString(), XScriptOpName(op),
                        node->left ? node->left->ToText().GetString() : L"", l->Dump().GetString());
        return 1;
    }
    default: return EvaluateBinary(node, &left, &right, result);
    }
}

// True for s = s + x: an assignment to a plain variable of a sum whose left operand is the same
// plain variable.
bool XScript::IsAppendToItself(const XCodeExp* node) noexcept {
    // Both the target and the sum's left operand must be plain names with no member chain. s = x +
    // s does not match.
    const XCodeExp* target = node->left;
    const XCodeExp* sum = node->right;
    if (!target || !sum || target->op != EXP_VAR || target->left || !target->name) return false;
    if (sum->op != EXP_ADD || !sum->right || !sum->left) return false;
    const XCodeExp* first = sum->left;
    return first->op == EXP_VAR && !first->left && first->name && wcscmp(first->name, target->name) == 0;
}

// s = s + x, evaluated in the usual order with the usual results; when s is a string it grows in
// place instead of being copied into a new sum and copied back.
int XScript::EvaluateAppend(XCodeExp* node, XScriptScope* scope, XScriptValue* result) {
    // The in-place path needs the target and the first operand to be the same owned string and the
    // second operand to be a different value. So s = s + s falls to the general sum. For s = "ab"
    // and x = 3, s becomes "ab" followed by the dump of 3, and the result takes a copy of the new
    // text.
    XCodeExp* sumNode = node->right;
    XScriptValue target, first, second;
    if (!Evaluate(node->left, scope, &target)) return 0;
    if (!Evaluate(sumNode->left, scope, &first)) return 0;
    if (!Evaluate(sumNode->right, scope, &second)) return 0;
    XScriptValue* t = target.Deref();
    const XScriptValue* l = first.Deref();
    const XScriptValue* r = second.Deref();
    if (t == l && t->tag == XSV_STRING && r != t) {
        if (IsText(r)) {
            size_t length;
            const wchar_t* text = TextOf(r, &length);
            t->payload.string.Append(text, XString::CheckedLength(length));
        } else {
            t->payload.string += r->Dump();
        }
        result->SetString(t->payload.string);
        return 1;
    }
    XScriptValue sum;
    if (!EvaluateBinary(sumNode, &first, &second, &sum)) return 0;
    return EvaluateAssign(node, &target, &sum, result);
}

// Evaluates to a reference, not a copy, so assignments and increments act on the variable itself.
// Scopes are searched first and constants second.
int XScript::EvaluateVar(XCodeExp* node, XScriptScope* scope, XScriptValue* result) {
    const wchar_t* name = node->name;
    if (!name) return Fail(XSERR_INTERNAL, node->token, result);
    XScriptValue* v = FindNamed(node, scope);
    if (!v && constants) {
        const XScriptNameKey key = node->NameKey();
        v = constants->FindVarUp(name, key.length, key.hash);
    }
    if (!v) {
        // A miss is found again through scope->FindVar only to fill scope->error and scope->hint,
        // and that code is what Fail reports.
        scope->FindVar(name);   // leaves the code and the hint in the scope
        return Fail(scope->error, node->token, result, scope->hint);
    }
    for (XCodeExp* m = node->left; m; m = m->left) {
        if (m->op != EXP_MEMBER) return Fail(XSERR_INTERNAL, m->token, result);
        const XScriptValue* s = v->Deref();
        if (s->tag != XSV_STRUCT || !s->payload.structValue) return Fail(XSERR_INTERNAL, m->token, result);
        v = MemberValue(m, s->payload.structValue);
        if (!v) return Fail(XSERR_INTERNAL, m->token, result);
    }
    result->SetRef(v);
    return 1;
}

// The variable is found by the node's own name in scopes only. The index expression is the node's
// left operand, already evaluated by the caller. With count 3, indexes 0 to 2 give a reference and
// 3 or -1 fail with XSERR_ARRAY_INDEX_OUT_OF_RANGE. The element index is kept in the result for
// trace lines.
int XScript::EvaluateIndex(XCodeExp* node, XScriptScope* scope, XScriptValue* index, XScriptValue* result) {
    XScriptValue* var = nullptr;
    if (node->name) var = FindNamed(node, scope);
    if (!var) {
        scope->FindVar(node->name);
        return Fail(scope->error, node->token, result);
    }
    var = var->Deref();
    if (var->tag != XSV_ARRAY || !var->payload.array)
        return Fail(XSERR_ARRAY_TYPE_REQUIRED, node->token, result);
    const XScriptValue* i = index->Deref();
    if (i->tag != XSV_INT) return Fail(XSERR_EXPECTED_INT_EXPRESSION, node->token, result);
    int32_t at = i->payload.intValue;
    XScriptArray* array = var->payload.array;
    if (at < 0 || at >= array->count) return Fail(XSERR_ARRAY_INDEX_OUT_OF_RANGE, node->token, result);
    result->SetRef(&array->elements[at]);
    result->index = at;
    return 1;
}

int XScript::EvaluateBinary(XCodeExp* node, XScriptValue* left, XScriptValue* right, XScriptValue* result) {
    if (!node->right) return Fail(XSERR_INTERNAL, node->token, result);
    const int32_t op = node->op;
    const XScriptValue* l = left->Deref();
    const XScriptValue* r = right->Deref();
    const int32_t lt = l->tag, rt = r->tag;
    bool ok = true;
    // Int pairs are tried first, so 1 + 2 never reaches the text path. Text on the left of +
    // concatenates with any right side, and a non-text right side is turned into its dump. An int
    // on the left of text matches no branch and is refused.
    if (lt == XSV_INT && rt == XSV_INT) {
        // A zero divisor and the one overflowing quotient are refused, as an operator that
        // gives no int is: no processor fault.
        int32_t value;
        if (XScriptIntOperate(op, l->payload.intValue, r->payload.intValue, &value)) result->SetInt(value);
        else ok = false;
    } else if (op == EXP_ADD && IsText(l)) {
        size_t aLength, bLength;
        const wchar_t* a = TextOf(l, &aLength);
        if (IsText(r)) {
            const wchar_t* b = TextOf(r, &bLength);
            result->SetString(Concat(a, aLength, b, bLength));
        } else {
            XString b = r->Dump();
            result->SetString(Concat(a, aLength, b.GetString(), size_t(b.GetLength())));
        }
    } else if ((op == EXP_EQ || op == EXP_NE) && IsText(l) && IsText(r)) {
        size_t aLength, bLength;
        const wchar_t* a = TextOf(l, &aLength);
        const wchar_t* b = TextOf(r, &bLength);
        // Text compares by length and then by content, so embedded nulls in owned strings count as
        // content.
        bool equal = aLength == bLength && wmemcmp(a, b, aLength) == 0;
        result->SetInt(op == EXP_EQ ? equal : !equal);
    } else if ((lt == XSV_DOUBLE || lt == XSV_INT) && (rt == XSV_DOUBLE || rt == XSV_INT)) {
        // At least one side is a double here.
        const double a = lt == XSV_DOUBLE ? l->payload.doubleValue : double(l->payload.intValue);
        const double b = rt == XSV_DOUBLE ? r->payload.doubleValue : double(r->payload.intValue);
        switch (op) {
        case EXP_ADD:
            if (lt != XSV_DOUBLE) ok = false;   // int + double is refused, double + int is not
            else result->SetDouble(a + b);
            break;
        case EXP_MUL: result->SetDouble(a * b); break;
        // A double division by zero is left to floating-point rules and is not reported.
        case EXP_DIV: result->SetDouble(a / b); break;
        default: ok = false; break;
        }
    } else {
        ok = false;
    }
    if (!ok) return Fail(XSERR_NOT_IMPLEMNTED, node->token, result);
    if (traceFlag)
        DebugPrintf(L"연산: %s = %s %s %s  ", result->Dump().GetString(),
                    OperandTrace(l, node->left).GetString(), XScriptOpName(op),
                    OperandTrace(r, node->right).GetString());
    return 1;
}

int XScript::EvaluateAssign(XCodeExp* node, XScriptValue* left, XScriptValue* right, XScriptValue* result) {
    if (!node->right) return Fail(XSERR_INTERNAL, node->token, result);
    const XCodeExp* target = node->left;
    if (!target || (target->op != EXP_VAR && target->op != EXP_INDEX) || !target->name)
        return Fail(XSERR_INTERNAL, node->token, result);
    XScriptValue* t = left->Deref();
    const XScriptValue* s = right->Deref();
    bool fits;
    // A value fits an assignment when both sides have the same tag (structs of the same type
    // name), when a string takes an int or a string constant, or when an int takes a double. For
    // example, 3.7 assigned to an int stores 3, and 42 assigned to a string stores "42".
    if (t->tag == s->tag) fits = t->tag != XSV_STRUCT || SameStructType(t, s);
    else if (t->tag == XSV_STRING) fits = s->tag == XSV_INT || s->tag == XSV_CONST_STRING;
    else if (t->tag == XSV_INT) fits = s->tag == XSV_DOUBLE;
    else fits = false;
    // In report-only mode execution continues: the conversion branches below still run for the
    // pairs they cover, and the function then returns 0 with the result left empty.
    if (!fits) RaiseError(XSERR_CANNOT_ASSIGN, node->token, L"");   // returns in report-only mode

    if (traceFlag) {
        XString targetText;
        if (target->op == EXP_INDEX) targetText = FormatString(L"%s[%d]", target->name, t->index);
        else if (target->left) targetText = FormatString(L"%s.%s", target->name, target->left->name);
        else targetText = target->name;
        const XCodeExp* v = node->right;
        XString valueText;
        if (!v->name) valueText = FormatString(L"%s ", s->Dump().GetString());
        else if (v->op == EXP_INDEX)
            valueText = FormatString(L"%s (<-%s[%d])", s->Dump().GetString(), v->name, s->index);
        else if (v->op == EXP_VAR && v->left)
            valueText = FormatString(L"%s (<-%s.%s)", s->Dump().GetString(), v->name, v->left->name);
        else valueText = FormatString(L"%s (<-%s)", s->Dump().GetString(), v->name);
        DebugPrintf(L"대입: %s = %s ; ", targetText.GetString(), valueText.GetString());
    }

    if (t->tag == s->tag) {
        switch (t->tag) {
        case XSV_STRING: t->payload.string = s->payload.string; break;
        case XSV_STRUCT:
            if (t->payload.structValue && s->payload.structValue) {
                XScriptStruct* to = t->payload.structValue;
                const XScriptStruct* from = s->payload.structValue;
                // Members are assigned pairwise up to the shorter member count. The copy stops at
                // the first member that XScriptValue::Assign refuses, so members before it keep
                // their new values.
                for (int32_t i = 0; i < to->count && i < from->count; ++i)
                    if (!XScriptValue::Assign(&to->memberValues[i], &from->memberValues[i])) break;
            }
            break;
        case XSV_ARRAY: break;   // arrays are not assigned
        default: t->payload.raw = s->payload.raw; break;
        }
    } else if (t->tag == XSV_STRING && s->tag == XSV_CONST_STRING) {
        t->payload.string = s->payload.constString;
    } else if (t->tag == XSV_STRING && s->tag == XSV_INT) {
        t->payload.string = FormatString(L"%d", s->payload.intValue);
    } else if (t->tag == XSV_INT && s->tag == XSV_DOUBLE) {
        t->payload.intValue = DoubleToInt(s->payload.doubleValue);
    } else if (t->tag == XSV_DOUBLE && s->tag == XSV_INT) {
        t->payload.doubleValue = s->payload.intValue;
    }
    if (!fits) return 0;   // report-only mode: the failed assignment yields Undef
    // The value of the assignment is the value operand's own result.
    if (right->tag != XSV_ARRAY) XScriptValue::Move(result, right);
    return 1;
}
