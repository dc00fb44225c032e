// Calls of script functions, built-ins and host functions, and the reporting of script errors.
#include "script/xscript.h"

#include <windows.h>
#include <climits>
#include <cmath>
#include <cwctype>
#include <new>

namespace {

// Argument values of one call: a few on the stack, more on the heap.
class ArgumentValues {
public:
    explicit ArgumentValues(int count) : m_count(count) {
        if (count > kInline) {
            m_values = new XScriptValue[size_t(count)];
        } else {
            m_values = reinterpret_cast<XScriptValue*>(m_inline);
            for (int i = 0; i < count; ++i) new (&m_values[i]) XScriptValue();
        }
    }
    ~ArgumentValues() {
        if (m_count > kInline) {
            delete[] m_values;
        } else {
            for (int i = 0; i < m_count; ++i) m_values[i].~XScriptValue();
        }
    }
    ArgumentValues(const ArgumentValues&) = delete;
    ArgumentValues& operator=(const ArgumentValues&) = delete;
    XScriptValue& operator[](int i) noexcept { return m_values[i]; }
    XScriptValue* Values() noexcept { return m_values; }

private:
    static constexpr int kInline = 6;
    int m_count;
    XScriptValue* m_values;
    alignas(XScriptValue) unsigned char m_inline[kInline * sizeof(XScriptValue)];
};

// Appends the signature part of a (dereferenced) argument value to a mangled name: "i", "d",
// "s", "v" for Undef, "(Name)" for a struct instance, "E" for anything else.
void AppendArgumentSig(std::wstring& name, const XScriptValue* v) {
    const wchar_t letter = v->SigLetter();
    name += letter;
    if (letter == L'(') {
        const XString& structName = v->payload.structValue->definition->name;
        name.append(structName.GetString(), size_t(structName.GetLength()));
        name += L')';
    }
}

// The built-in functions by mangled name; XScript::BuiltinIndex gives the position here.
enum Builtin : int {
    kPrintS, kPrintI, kPrintD, kDebugS, kDebugI, kDebugD, kSinI, kSinD, kCosI, kCosD, kAbsI,
    kStr2IntS, kStrLwrS, kBuiltinCount
};
constexpr const wchar_t* kBuiltinNames[kBuiltinCount] = {
    L"print@s", L"print@i", L"print@d", L"Debug@s", L"Debug@i", L"Debug@d", L"sin@i", L"sin@d",
    L"cos@i", L"cos@d", L"abs@i", L"str2int@s", L"strlwr@s",
};

// The signature letter of an int, double or string argument; 0 for any other kind.
inline wchar_t PlainSigLetter(const XScriptValue* v) noexcept {
    const wchar_t letter = v->SigLetter();
    return letter == L'i' || letter == L'd' || letter == L's' ? letter : 0;
}

// The decimal number at the start of the text: blanks skipped, an optional sign, digits up to
// the first other character; 0 without digits; clamped to the int range.
int32_t ParseLeadingInt(const wchar_t* s) noexcept {
    while (*s && iswspace(*s)) ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    int64_t v = 0;
    for (; *s >= L'0' && *s <= L'9'; ++s) {
        v = v * 10 + (*s - L'0');
        if (v > int64_t(INT32_MAX) + 1) v = int64_t(INT32_MAX) + 1;   // saturated while reading
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

void XScript::RaiseError(uint32_t code, const XScriptToken& token, const wchar_t* hint) {
    if (!hint) hint = L"";
    if (host) {
        XString message = XScriptFormatError(token.ToString(), code, token.line, token.column, hint);
        host->OnScriptError(message);
    }
    if (reportOnly) return;
    errorCode = code;
    errorToken = token;
    if (token.kind == XSTOK_IDENTIFIER || token.kind == XSTOK_STRING_CONST) {
        // Keep the text with the record: the literal pool may be freed before it is read.
        m_errorTokenText = token.text;
        errorToken.text = m_errorTokenText.GetString();
    }
    errorHint = hint;
    XScriptThrow(code);
}

int XScript::CallFunction(XCodeExp* node, XScriptScope* scope, XScriptValue* result) {
    const bool fromFlatLoop = m_flatLoopCall;
    m_flatLoopCall = false;
    if (traceFlag)
        DebugPrintf(L"함수호출: %s(%s); ", node->name ? node->name : L"",
                    node->left ? node->left->ToText().GetString() : L"");
    if (m_callDepth >= kMaxCallDepth) {
        XString hint = FormatString(L"Err@CallFunction:%s, depth:%d", node->name ? node->name : L"",
                                    m_callDepth);
        return Fail(XSERR_CALL_DEPTH, node->token, result, hint);
    }
    XScriptCallDepth depth(this);

    int count = 0;
    for (XCodeExp* a = node->left; a; a = static_cast<XCodeExp*>(a->next)) ++count;
    ArgumentValues args(count);

    // The call scope, a child of scope, is where the arguments are evaluated and the
    // parameters live. Arguments that are constants, variables or int trees do not touch it
    // (it has no variables yet, so a lookup from it finds what a lookup from scope finds), so
    // while scope has no child to end and nothing is traced it is made only when an argument
    // needs it or a script function is called: a host or built-in call with such arguments
    // makes none.
    XScriptScope* callScope = nullptr;
    if (traceFlag || !scope || scope->child) callScope = XScriptScope::Create(scope, this);

    // The arguments, with the signature letters of the plain kinds a call node remembers.
    wchar_t sig[kCallSigCached];
    int sigLength = 0;
    bool plainSig = count <= kCallSigCached;
    int i = 0;
    for (XCodeExp* a = node->left; a; a = static_cast<XCodeExp*>(a->next), ++i) {
        if (callScope || !EvaluateArgument(a, scope, &args[i])) {
            if (!callScope) callScope = XScriptScope::Create(scope, this);
            if (!Evaluate(a, callScope, &args[i])) {
                XScriptScope::Destroy(callScope);
                return Fail(XSERR_INTERNAL, a->token, result);
            }
        }
        if (plainSig) {
            wchar_t letter = PlainSigLetter(args[i].Deref());
            if (letter) sig[sigLength++] = letter;
            else plainSig = false;
        }
    }

    // The mangled name (the name, "@" and one signature part per argument, "v" for none) and
    // what it names: as this call found them last time when neither the function table nor
    // the argument kinds changed since, else made and looked up afresh.
    XCodeFuncDef* f;
    const wchar_t* mangledText;
    int builtin;
    XCodeExpCache* cache = plainSig ? node->MakeCache() : nullptr;
    if (cache) {
        // Compared once every argument is read: an argument may run this very call again.
        bool same = cache->callSigLength == sigLength && cache->callGeneration == program.funcsGeneration;
        for (i = 0; same && i < sigLength; ++i) same = cache->callSig[i] == sig[i];
        if (!same) ResolvePlainCall(node, args.Values(), count, sig, sigLength);
        f = cache->callFunc;
        mangledText = cache->callMangled.GetString();
        builtin = cache->callBuiltin;
    } else {
        mangledText = MangleCall(node, args.Values(), count);
        f = program.FindFunc(mangledText, m_callName.size());
        builtin = f ? -1 : BuiltinIndex(mangledText);
    }

    if (f && fromFlatLoop) {
        XScriptScope::Destroy(callScope);
        m_flatCallRefused = true;
        return 0;
    }
    // An int function runs over frames of ints where it can (xscript_funcflat.h).
    if (f && CallFlat(f, args.Values(), count, result)) {
        XScriptScope::Destroy(callScope);
        return 1;
    }
    bool answered = false;
    if (f) {
        if (!callScope) callScope = XScriptScope::Create(scope, this);
        BindParams(f, callScope, args.Values(), count);
        int returnFlag = 0, breakFlag = 0;
        XCode* next = nullptr;
        if (f->body) ExecStatement(f->body, &next, callScope, result, &returnFlag, &breakFlag);
        answered = true;
    } else {
        XScriptValue* inlinePointers[8];
        XScriptValue** pointers = count <= 8 ? inlinePointers : new XScriptValue*[size_t(count)];
        for (i = 0; i < count; ++i) pointers[i] = args[i].Deref();
        XScriptValue* const* list = count ? pointers : nullptr;
        try {
            if (builtin >= 0) {
                RunBuiltin(builtin, list, result);
                answered = true;
            } else if (host) {
                answered = host->CallFunc(mangledText, list, count, result) != 0;
            }
        } catch (...) {
            if (pointers != inlinePointers) delete[] pointers;
            throw;
        }
        if (pointers != inlinePointers) delete[] pointers;
    }
    if (callScope) XScriptScope::Destroy(callScope);
    if (!answered) {
        if (ignoreUnknownFuncs) return 1;
        return Fail(XSERR_CANT_FIND_FUNC, count ? node->left->token : node->token, result);
    }
    return 1;
}

bool XScript::EvaluateArgument(XCodeExp* arg, XScriptScope* scope, XScriptValue* value) noexcept {
    if (StackLow()) return false;   // Evaluate reports it
    switch (arg->op) {
    case EXP_CONST: {
        const XScriptValue& v = arg->Value();
        if (v.tag != XSV_INT && v.tag != XSV_DOUBLE && v.tag != XSV_CONST_STRING) return false;
        value->tag = v.tag;
        value->payload.raw = v.payload.raw;
        return true;
    }
    case EXP_VAR: {
        // A reference to the variable or member, as EvaluateVar gives; the call reads
        // arguments only through their references.
        if (!arg->name) return false;
        XScriptValue* v = FindPlainVar(arg, scope);
        if (!v) return false;
        value->SetRef(v);
        return true;
    }
    case EXP_CALL: return false;
    default: {
        int32_t n;
        if (traceFlag || !IsIntTree(arg) || !EvaluateIntTree(arg, scope, &n)) return false;
        value->SetInt(n);
        return true;
    }
    }
}

const wchar_t* XScript::MangleCall(const XCodeExp* node, const XScriptValue* args, int count) {
    m_callName.clear();
    if (node->name) m_callName += node->name;
    m_callName += L'@';
    for (int i = 0; i < count; ++i) AppendArgumentSig(m_callName, args[i].Deref());
    if (count == 0) m_callName += L'v';
    if (m_callName.size() > size_t(INT32_MAX)) XThrow(E_OUTOFMEMORY);
    return m_callName.c_str();
}

void XScript::ResolvePlainCall(XCodeExp* node, const XScriptValue* args, int count, const wchar_t* sig,
                               int sigLength) {
    const wchar_t* name = MangleCall(node, args, count);
    const size_t length = m_callName.size();
    XCodeExpCache* cache = node->cache.get();
    cache->callSigLength = -1;   // stays invalid if the copy below fails
    cache->callMangled = XString(name, int(length));
    wmemcpy(cache->callSig, sig, size_t(sigLength));
    cache->callFunc = program.FindFunc(name, length);
    cache->callBuiltin = int8_t(cache->callFunc ? -1 : BuiltinIndex(name));
    cache->callGeneration = program.funcsGeneration;
    cache->callSigLength = int8_t(sigLength);
}

void XScript::BindParams(XCodeFuncDef* f, XScriptScope* callScope, XScriptValue* args, int count) {
    if (f->distinctParams == 0) {
        bool distinct = true;
        for (auto* p = f->params; p && p->type != XSV_UNDEF && distinct; p = static_cast<XCodeVarDecl*>(p->next))
            for (auto* q = static_cast<XCodeVarDecl*>(p->next); q && q->type != XSV_UNDEF && distinct;
                 q = static_cast<XCodeVarDecl*>(q->next))
                distinct = p->name && q->name && wcscmp(p->name, q->name) != 0;
        f->distinctParams = distinct ? 1 : -1;
    }
    // A call scope with no variables and no child lies on no walk that a remembered lookup
    // made: FindNamed and the flat forms remember the first scope with variables up from where
    // they looked, and nothing lies below this one. Binding into it therefore changes no
    // remembered answer, and the callers' remembered lookups hold across the call. That lasts
    // while nothing looks a name up from the scope, up to the first parameter bound by the
    // general path (which may evaluate an array size in it).
    bool unseen = callScope->GetVarCount() == 0 && !callScope->child;
    int i = 0;
    for (XCodeVarDecl* p = f->params; p && p->type != XSV_UNDEF; p = static_cast<XCodeVarDecl*>(p->next), ++i) {
        XScriptValue* argument = i < count ? &args[i] : nullptr;
        // An int, double or string parameter given its own kind (a string also a string
        // constant) is stored straight into a new variable of the call scope: the names
        // differ and the scope had none before, so the general path's redefinition check, its
        // size limit (one value) and its trace (off) have nothing to say.
        const XScriptValue* v = argument ? argument->Deref() : nullptr;
        if (v && f->distinctParams > 0 && !traceFlag && !p->arraySize && p->name) {
            if (p->type == XSV_INT && v->tag == XSV_INT) {
                callScope->DeclareNew(p, unseen)->SetInt(v->payload.intValue);
                continue;
            }
            if (p->type == XSV_DOUBLE && v->tag == XSV_DOUBLE) {
                callScope->DeclareNew(p, unseen)->SetDouble(v->payload.doubleValue);
                continue;
            }
            if (p->type == XSV_STRING && (v->tag == XSV_STRING || v->tag == XSV_CONST_STRING)) {
                XString text = v->tag == XSV_STRING ? v->payload.string : XString(v->payload.constString);
                callScope->DeclareNew(p, unseen)->SetString(static_cast<XString&&>(text));
                continue;
            }
        }
        unseen = false;
        DeclareParam(p, callScope, argument);
    }
}

int XScript::DeclareParam(XCodeVarDecl* param, XScriptScope* callScope, XScriptValue* argument) {
    const int32_t size = DeclarationCount(param, callScope);
    if (size < 0) return 0;
    bool declared = size ? callScope->Declare(param, size, nullptr)
                         : callScope->Declare(param, 0, argument);
    if (!declared) {
        size_t length = param->name ? wcslen(param->name) : 0;
        bool exists = param->name && callScope->Lookup(param->name, length, XScriptHashName(param->name, length));
        XScriptThrow(exists ? XSERR_VARIABLE_REDEFINITION : XSERR_INTERNAL);
    }
    if (traceFlag) {
        const wchar_t* name = param->name ? param->name : L"";
        if (size)
            DebugPrintf(L"배열 선언 : %s %s[%d]; ", XScriptTypeName(param->type), name, size);
        else if (argument)
            DebugPrintf(L"변수 선언+대입(level:%d) : %s %s = %s ;", callScope->level,
                        XScriptTypeName(param->type), name, argument->Dump().GetString());
        else
            DebugPrintf(L"변수 선언(level:%d) : %s %s ;", callScope->level, XScriptTypeName(param->type), name);
    }
    return 1;
}

int XScript::BuiltinIndex(const wchar_t* name) noexcept {
    // Every built-in name starts with one of these letters; anything else is not one of them.
    switch (name[0]) {
    case L'p': case L'D': case L's': case L'c': case L'a': break;
    default: return -1;
    }
    for (int i = 0; i < kBuiltinCount; ++i)
        if (wcscmp(name, kBuiltinNames[i]) == 0) return i;
    return -1;
}

bool XScript::CallBuiltin(const wchar_t* name, XScriptValue* const* args, XScriptValue* result) {
    const int index = BuiltinIndex(name);
    if (index < 0) return false;
    RunBuiltin(index, args, result);
    return true;
}

void XScript::RunBuiltin(int index, XScriptValue* const* args, XScriptValue* result) {
    switch (index) {
    case kPrintS:
        if (host) host->OnScriptPrint(args[0]->GetString());
        break;
    case kPrintI:
        if (host) host->OnScriptPrint(FormatString(L"%d", args[0]->payload.intValue));
        break;
    case kPrintD:
        if (host) host->OnScriptPrint(FormatString(L"%f", args[0]->payload.doubleValue));
        break;
    case kDebugS:
        if (host) host->OnScriptDebug(FormatString(L"%s", args[0]->GetString().GetString()));
        break;
    case kDebugI:
        if (host) host->OnScriptDebug(FormatString(L"%d", args[0]->payload.intValue));
        break;
    case kDebugD:
        if (host) host->OnScriptDebug(FormatString(L"%f", args[0]->payload.doubleValue));
        break;
    case kSinI: result->SetDouble(std::sin(double(args[0]->payload.intValue))); break;
    case kSinD: result->SetDouble(std::sin(args[0]->payload.doubleValue)); break;
    case kCosI: result->SetDouble(std::cos(double(args[0]->payload.intValue))); break;
    case kCosD: result->SetDouble(std::cos(args[0]->payload.doubleValue)); break;
    case kAbsI: {
        uint32_t v = uint32_t(args[0]->payload.intValue);
        if (args[0]->payload.intValue < 0) v = 0u - v;   // the smallest int stays itself
        result->SetInt(int32_t(v));
        break;
    }
    case kStr2IntS: {
        const wchar_t* text = args[0]->GetText();
        result->SetInt(ParseLeadingInt(text ? text : L""));
        break;
    }
    case kStrLwrS: {
        XString text = args[0]->GetString();
        text.MakeLower();
        result->SetString(text);
        break;
    }
    default: break;
    }
}
