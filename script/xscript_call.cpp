// Calls of script functions, built-ins and host functions, and the reporting of script errors.
#include "script/xscript.h"

#include <windows.h>
#include <climits>
#include <cmath>
#include <cwctype>
#include <memory>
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

private:
    static constexpr int kInline = 6;
    int m_count;
    XScriptValue* m_values;
    alignas(XScriptValue) unsigned char m_inline[kInline * sizeof(XScriptValue)];
};

// A mangled name under construction: on the stack while it is short, as it nearly always is.
class MangledName {
public:
    MangledName() noexcept { m_text[0] = 0; }
    void Append(const wchar_t* text, size_t length) {
        if (m_length + length + 1 > m_capacity) Grow(m_length + length + 1);
        wmemcpy(m_text + m_length, text, length);
        m_length += length;
        m_text[m_length] = 0;
    }
    void Append(const wchar_t* text) {
        size_t length = 0;
        while (text[length]) ++length;
        Append(text, length);
    }
    void Append(wchar_t ch) { Append(&ch, 1); }
    // The signature part of a (dereferenced) argument value.
    void AppendSig(const XScriptValue* v) {
        switch (v->tag) {
        case XSV_INT: Append(L'i'); break;
        case XSV_DOUBLE: Append(L'd'); break;
        case XSV_STRING:
        case XSV_CONST_STRING: Append(L's'); break;
        case XSV_UNDEF: Append(L'v'); break;
        case XSV_STRUCT:
            if (v->payload.structValue && v->payload.structValue->definition) {
                const XString& name = v->payload.structValue->definition->name;
                Append(L'(');
                Append(name.GetString(), size_t(name.GetLength()));
                Append(L')');
                break;
            }
            [[fallthrough]];
        default: Append(L'E'); break;
        }
    }
    const wchar_t* Text() const noexcept { return m_text; }
    size_t Length() const noexcept { return m_length; }

private:
    void Grow(size_t need) {
        if (need > size_t(INT32_MAX)) XThrow(E_OUTOFMEMORY);
        size_t capacity = need * 2;
        std::unique_ptr<wchar_t[]> heap(new wchar_t[capacity]);
        wmemcpy(heap.get(), m_text, m_length + 1);
        m_heap = std::move(heap);
        m_text = m_heap.get();
        m_capacity = capacity;
    }
    wchar_t m_inline[96];
    wchar_t* m_text = m_inline;
    size_t m_length = 0;
    size_t m_capacity = 96;
    std::unique_ptr<wchar_t[]> m_heap;
};

// The signature letter of an int, double or string argument; 0 for any other kind.
inline wchar_t PlainSigLetter(const XScriptValue* v) noexcept {
    switch (v->tag) {
    case XSV_INT: return L'i';
    case XSV_DOUBLE: return L'd';
    case XSV_STRING:
    case XSV_CONST_STRING: return L's';
    default: return 0;
    }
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
    XScriptScope* callScope = XScriptScope::Create(scope, this);

    // The arguments, with the signature letters of the plain kinds a call node remembers.
    wchar_t sig[kCallSigCached];
    int sigLength = 0;
    bool plainSig = count <= kCallSigCached;
    int i = 0;
    for (XCodeExp* a = node->left; a; a = static_cast<XCodeExp*>(a->next), ++i) {
        if (!Evaluate(a, callScope, &args[i])) {
            XScriptScope::Destroy(callScope);
            return Fail(XSERR_INTERNAL, a->token, result);
        }
        if (plainSig) {
            wchar_t letter = PlainSigLetter(args[i].Deref());
            if (letter) sig[sigLength++] = letter;
            else plainSig = false;
        }
    }

    // The mangled name (the name, "@" and one signature part per argument, "v" for none) and
    // the script function it names: as this call found them last time when neither the
    // function table nor the argument kinds changed since, else made and looked up afresh.
    XCodeFuncDef* f = nullptr;
    MangledName mangled;
    const wchar_t* mangledText;
    if (plainSig && node->callSigLength == sigLength && node->callGeneration == program.funcsGeneration &&
        wmemcmp(node->callSig, sig, size_t(sigLength)) == 0) {
        f = node->callFunc;
        mangledText = node->callMangled.GetString();
    } else {
        if (node->name) mangled.Append(node->name);
        mangled.Append(L'@');
        for (i = 0; i < count; ++i) mangled.AppendSig(args[i].Deref());
        if (count == 0) mangled.Append(L'v');
        f = program.FindFunc(mangled.Text(), mangled.Length());
        mangledText = mangled.Text();
        if (plainSig) {
            node->callSigLength = -1;   // stays invalid if the copy below fails
            node->callMangled = XString(mangled.Text(), XString::CheckedLength(mangled.Length()));
            wmemcpy(node->callSig, sig, size_t(sigLength));
            node->callFunc = f;
            node->callGeneration = program.funcsGeneration;
            node->callSigLength = int8_t(sigLength);
        }
    }

    bool answered = false;
    if (f) {
        i = 0;
        for (XCodeVarDecl* p = f->params; p && p->type != XSV_UNDEF;
             p = static_cast<XCodeVarDecl*>(p->next), ++i)
            DeclareParam(p, callScope, i < count ? &args[i] : nullptr);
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
            answered = CallBuiltin(mangledText, list, result);
            if (!answered && host) answered = host->CallFunc(mangledText, list, count, result) != 0;
        } catch (...) {
            if (pointers != inlinePointers) delete[] pointers;
            throw;
        }
        if (pointers != inlinePointers) delete[] pointers;
    }
    XScriptScope::Destroy(callScope);
    if (!answered) {
        if (ignoreUnknownFuncs) return 1;
        return Fail(XSERR_CANT_FIND_FUNC, count ? node->left->token : node->token, result);
    }
    return 1;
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

bool XScript::CallBuiltin(const wchar_t* name, XScriptValue* const* args, XScriptValue* result) {
    // Every built-in name starts with one of these letters; anything else is not one of them.
    switch (name[0]) {
    case L'p': case L'D': case L's': case L'c': case L'a': break;
    default: return false;
    }
    if (wcscmp(name, L"print@s") == 0) {
        if (host) host->OnScriptPrint(args[0]->GetString());
        return true;
    }
    if (wcscmp(name, L"print@i") == 0) {
        if (host) host->OnScriptPrint(FormatString(L"%d", args[0]->payload.intValue));
        return true;
    }
    if (wcscmp(name, L"print@d") == 0) {
        if (host) host->OnScriptPrint(FormatString(L"%f", args[0]->payload.doubleValue));
        return true;
    }
    if (wcscmp(name, L"Debug@s") == 0) {
        if (host) host->OnScriptDebug(FormatString(L"%s", args[0]->GetString().GetString()));
        return true;
    }
    if (wcscmp(name, L"Debug@i") == 0) {
        if (host) host->OnScriptDebug(FormatString(L"%d", args[0]->payload.intValue));
        return true;
    }
    if (wcscmp(name, L"Debug@d") == 0) {
        if (host) host->OnScriptDebug(FormatString(L"%f", args[0]->payload.doubleValue));
        return true;
    }
    if (wcscmp(name, L"sin@i") == 0) {
        result->SetDouble(std::sin(double(args[0]->payload.intValue)));
        return true;
    }
    if (wcscmp(name, L"sin@d") == 0) {
        result->SetDouble(std::sin(args[0]->payload.doubleValue));
        return true;
    }
    if (wcscmp(name, L"cos@i") == 0) {
        result->SetDouble(std::cos(double(args[0]->payload.intValue)));
        return true;
    }
    if (wcscmp(name, L"cos@d") == 0) {
        result->SetDouble(std::cos(args[0]->payload.doubleValue));
        return true;
    }
    if (wcscmp(name, L"abs@i") == 0) {
        uint32_t v = uint32_t(args[0]->payload.intValue);
        if (args[0]->payload.intValue < 0) v = 0u - v;   // the smallest int stays itself
        result->SetInt(int32_t(v));
        return true;
    }
    if (wcscmp(name, L"str2int@s") == 0) {
        const wchar_t* text = args[0]->GetText();
        result->SetInt(ParseLeadingInt(text ? text : L""));
        return true;
    }
    if (wcscmp(name, L"strlwr@s") == 0) {
        XString text = args[0]->GetString();
        text.MakeLower();
        result->SetString(text);
        return true;
    }
    return false;
}
