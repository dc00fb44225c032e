/*
 * Implements the engine's run-time values and the scopes that hold named variables. A value is a
 * tagged union: strings and struct instances belong to it and are released with it, arrays come
 * from InitDecl and are not copied, and Assign differs from Copy by keeping the destination's type
 * and converting into it. A struct instance is one heap block with its member values right after
 * the head, and the byte-count helpers size such blocks with saturating arithmetic. Scopes form a
 * parent chain where a parent has at most one child. Variables fill inline slots, then chunks,
 * with a linear-probing index once past the inline slots, and lookups walk from the innermost
 * scope outward.
 */
#include "script/xscript_value.h"

#include "script/xscript.h"
#include "script/xscript_code.h"
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// A double stored into an int: toward zero, saturated to the int range, NaN as 0.
int32_t DoubleToInt(double d) noexcept {
    // Only NaN compares unequal to itself, so this catches NaN before the range tests, which NaN
    // would fail both of.
    if (d != d) return 0;
    // Converting a double outside the int range is undefined, so both ends are clamped first; e.g.
    // 3e9 gives INT32_MAX, while -2.7 reaches the cast and becomes -2.
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

// Initialises an empty value by a declared type: int 0, double 0.0, empty string, a new struct
// instance; other types leave it Undef.
void InitByType(XScriptValue* v, int32_t type, const XCodeStructDef* structDef) {
    // For XSV_STRUCT with a null definition, Create returns null and the value keeps its previous
    // state; a failed allocation inside Create throws out of here.
    switch (type) {
    case XSV_INT: v->SetInt(0); break;
    case XSV_DOUBLE: v->SetDouble(0); break;
    case XSV_STRING: v->SetString(XString()); break;
    case XSV_STRUCT:
        if (XScriptStruct* s = XScriptStruct::Create(structDef)) {
            v->tag = XSV_STRUCT;
            v->payload.structValue = s;
        }
        break;
    default: break;
    }
}

}  // namespace

void XScriptValue::ReleaseOwned() noexcept {
    switch (tag) {
    case XSV_STRING:
        if (payload.raw) payload.string.~XString();   // a type-only value holds no text
        break;
    // Destroy accepts null, so a struct value whose instance was never created is released without
    // a check.
    case XSV_STRUCT: XScriptStruct::Destroy(payload.structValue); break;
    case XSV_ARRAY:
        if (payload.array) {
            // delete[] runs each element's destructor, so element strings and nested structs go
            // before the array record itself.
            delete[] payload.array->elements;
            delete payload.array;
        }
        break;
    default: break;
    }
}

void XScriptValue::Copy(XScriptValue* dst, const XScriptValue* src) {
    // Without this guard, Clear would release the source's payload before it is read.
    if (dst == src) return;
    dst->Clear();
    switch (src->tag) {
    case XSV_STRING:
        // After Clear no string lives in the payload, so the copy is constructed in place rather
        // than assigned.
        new (&dst->payload.string) XString(src->payload.string);
        dst->tag = XSV_STRING;
        break;
    case XSV_STRUCT: {
        const XScriptStruct* from = src->payload.structValue;
        dst->tag = XSV_STRUCT;
        if (!from) break;
        // Deep copy: a new instance of the same definition, filled member by member; at the first
        // member Assign refuses, copying stops and the remaining members keep their type defaults.
        XScriptStruct* to = XScriptStruct::Create(from->definition);
        dst->payload.structValue = to;
        if (!to) break;
        for (int32_t i = 0; i < to->count && i < from->count; ++i)
            if (!Assign(&to->memberValues[i], &from->memberValues[i])) break;
        break;
    }
    case XSV_ARRAY: break;   // arrays are never copied
    default:
        dst->tag = src->tag;
        // Ints, doubles, constant-string pointers and references are copied bitwise, so a copied
        // reference points at the same target.
        dst->payload.raw = src->payload.raw;
        break;
    }
}

bool XScriptValue::Assign(XScriptValue* dst, const XScriptValue* src) {
    // The destination's tag is never changed here, so a variable keeps its declared type; a
    // reference destination is refused, while a reference source is followed to its target.
    if (dst->tag == XSV_REF) return false;
    const XScriptValue* s = src->Deref();
    if (dst->tag == s->tag) {
        switch (s->tag) {
        case XSV_STRING: dst->payload.string = s->payload.string; return true;
        case XSV_STRUCT:
            if (!dst->payload.structValue || !s->payload.structValue) return false;
            return XScriptStruct::AssignFrom(dst->payload.structValue, s->payload.structValue);
        // Arrays are not assigned element by element; the call succeeds and leaves the destination
        // as it was.
        case XSV_ARRAY: return true;
        default: dst->payload.raw = s->payload.raw; return true;
        }
    }
    // Mixed tags convert only into the destination's type: a string takes a constant string or an
    // int (42 becomes "42"), an int takes a double through DoubleToInt (3.9 becomes 3), a double
    // takes an int. Any other pair returns false and leaves dst unchanged.
    switch (dst->tag) {
    case XSV_STRING:
        if (s->tag == XSV_CONST_STRING) {
            dst->payload.string = s->payload.constString;
            return true;
        }
        if (s->tag == XSV_INT) {
            dst->payload.string = FormatString(L"%d", s->payload.intValue);
            return true;
        }
        return false;
    case XSV_INT:
        if (s->tag != XSV_DOUBLE) return false;
        dst->payload.intValue = DoubleToInt(s->payload.doubleValue);
        return true;
    case XSV_DOUBLE:
        if (s->tag != XSV_INT) return false;
        dst->payload.doubleValue = s->payload.intValue;
        return true;
    default: return false;
    }
}

XString XScriptValue::GetString() const {
    if (tag == XSV_STRING) return payload.string;
    // Any tag other than the two string kinds, ints included, yields an empty string rather than a
    // formatted number.
    if (tag == XSV_CONST_STRING) return XString(payload.constString);
    return XString();
}

void XScriptValue::SetString(const wchar_t* text) { SetString(XString(text)); }

void XScriptValue::SetString(const XString& text) {
    XString copy(text);   // text may live in this value
    Clear();
    // The saved copy is moved in after Clear, which would have freed text if it was this value's
    // own string.
    new (&payload.string) XString(static_cast<XString&&>(copy));
    tag = XSV_STRING;
}

// Fills the leading members in order from the int arguments. It stops with false at the first
// member that is not an int or lies past the end, keeping the writes already made; e.g. three ints
// into {int,int,string} set two members, then return false.
bool XScriptValue::SetStructInts(int count, ...) {
    if (tag != XSV_STRUCT || !payload.structValue) return false;
    XScriptStruct* s = payload.structValue;
    va_list args;
    va_start(args, count);
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        int value = va_arg(args, int);
        if (i >= s->count || s->memberValues[i].tag != XSV_INT) {
            ok = false;
            break;
        }
        s->memberValues[i].payload.intValue = value;
    }
    va_end(args);
    return ok;
}

// Produces a debugging text: strings quoted, references shown as their target, arrays by size
// only, and structs as their members joined by commas, e.g. struct{1,"a"}.
XString XScriptValue::Dump() const {
    switch (tag) {
    case XSV_UNDEF: return XString(L"Undef");
    case XSV_VOID: return XString();
    case XSV_INT: return FormatString(L"%d", payload.intValue);
    case XSV_DOUBLE: return FormatString(L"%f", payload.doubleValue);
    case XSV_STRING:
    case XSV_CONST_STRING: return FormatString(L"\"%s\"", GetText());
    case XSV_REF: return payload.ref ? payload.ref->Dump() : XString(L"Undef");
    case XSV_ARRAY: return FormatString(L"array - size=%d", payload.array ? payload.array->count : 0);
    case XSV_STRUCT: {
        const XScriptStruct* s = payload.structValue;
        if (!s || s->count == 0) return XString(L"}");
        XString text(L"struct{");
        for (int32_t i = 0; i < s->count; ++i) {
            if (i) text += L',';
            text += s->memberValues[i].Dump();
        }
        text += L'}';
        return text;
    }
    default: return XString();
    }
}

bool XScriptValue::InitDecl(const XCodeVarDecl* decl, int32_t arraySize, const XScriptValue* init) {
    Clear();
    // A positive size makes an array regardless of init. Each element gets the declared type's
    // default and its own position in index; constant-string and reference elements receive only
    // the tag.
    if (arraySize > 0) {
        auto* array = new XScriptArray{arraySize, nullptr};
        try {
            array->elements = new XScriptValue[size_t(arraySize)];
            for (int32_t i = 0; i < arraySize; ++i) {
                XScriptValue& e = array->elements[i];
                switch (decl->type) {
                case XSV_CONST_STRING:
                case XSV_REF: e.tag = decl->type; break;
                default: InitByType(&e, decl->type, decl->structDef); break;
                }
                e.index = i;
            }
        } catch (...) {
            delete[] array->elements;
            delete array;
            throw;
        }
        tag = XSV_ARRAY;
        payload.array = array;
        return true;
    }
    const XScriptValue* v = init ? init->Deref() : nullptr;
    // Unlike Assign, no numeric conversion happens here: the initialiser must have exactly the
    // declared type, except that a string may start from a constant string.
    if (v && v->tag != decl->type && !(decl->type == XSV_STRING && v->tag == XSV_CONST_STRING))
        return false;
    switch (decl->type) {
    case XSV_INT: SetInt(v ? v->payload.intValue : 0); return true;
    case XSV_DOUBLE: SetDouble(v ? v->payload.doubleValue : 0.0); return true;
    case XSV_STRING:
        if (v && v->tag == XSV_STRING) SetString(v->payload.string);
        else SetString(v ? v->payload.constString : L"");
        return true;
    case XSV_STRUCT: {
        XScriptStruct* s = XScriptStruct::Create(decl->structDef);
        if (!s) return false;
        tag = XSV_STRUCT;
        payload.structValue = s;
        // On a failed struct initialisation the new instance stays owned by this value even though
        // false is returned.
        if (v && (!v->payload.structValue || !XScriptStruct::AssignFrom(s, v->payload.structValue)))
            return false;
        return true;
    }
    // Declared types other than int, double, string and struct yield false, leaving the value
    // cleared.
    default: return false;
    }
}

void XScriptValue::AppendSig(XString& out) const {
    const XScriptValue* v = Deref();
    const wchar_t letter = v->SigLetter();
    out += letter;
    // When SigLetter gives '(', the value is a struct and the letter is followed by its
    // definition's name and ')', e.g. "(Point)".
    if (letter == L'(') {
        out += v->payload.structValue->definition->name;
        out += L')';
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The instance record ahead of its member values in one block.
constexpr size_t kStructHead =
    (sizeof(XScriptStruct) + alignof(XScriptValue) - 1) & ~(alignof(XScriptValue) - 1);
// Where byte counts of declarations stop growing: far above any bound, far below wrapping.
constexpr uint64_t kBytesSaturated = uint64_t(1) << 62;

// Both operands at most kBytesSaturated, so the sum cannot wrap.
uint64_t SaturatedAdd(uint64_t a, uint64_t b) noexcept { return std::min(a + b, kBytesSaturated); }

uint64_t SaturatedMul(uint64_t a, uint64_t b) noexcept {
    // Zero is tested first so the overflow test never divides by zero; a product above the limit,
    // e.g. 2^40 times 2^30, returns kBytesSaturated.
    if (a == 0 || b == 0) return 0;
    return a > kBytesSaturated / b ? kBytesSaturated : a * b;
}

}  // namespace

// Counts the head, one value per member, and for each struct-typed member its definition's stored
// instanceBytes, so nested definitions must have had instanceBytes filled before this runs.
uint64_t XScriptStruct::InstanceBytes(const XCodeStructDef* definition) noexcept {
    if (!definition) return 0;
    const int32_t count = definition->members.GetCount();
    uint64_t bytes = SaturatedAdd(kStructHead, SaturatedMul(uint64_t(count), sizeof(XScriptValue)));
    for (int32_t i = 0; i < count; ++i) {
        const XCodeVarDecl* m = definition->GetMember(i);
        if (m->type == XSV_STRUCT && m->structDef) bytes = SaturatedAdd(bytes, m->structDef->instanceBytes);
    }
    return bytes;
}

// Bytes for count elements, each one value plus, for a struct type, its instance; e.g. 10 structs
// of instanceBytes 100 give 10 * (sizeof(XScriptValue) + 100). A count of zero or below gives 0.
uint64_t XScriptValue::DeclarationBytes(const XCodeVarDecl* decl, int32_t count) noexcept {
    uint64_t element = sizeof(XScriptValue);
    if (decl->type == XSV_STRUCT && decl->structDef)
        element = SaturatedAdd(element, decl->structDef->instanceBytes);
    return SaturatedMul(count > 0 ? uint64_t(count) : 0, element);
}

XScriptStruct* XScriptStruct::Create(const XCodeStructDef* definition) {
    if (!definition) return nullptr;
    int32_t count = definition->members.GetCount();
    const size_t head = kStructHead;
    // The head and all member values share one allocation, which Destroy releases with a single
    // operator delete.
    void* block = ::operator new(head + size_t(count) * sizeof(XScriptValue));
    auto* s = new (block) XScriptStruct{definition, nullptr, count};
    s->memberValues = reinterpret_cast<XScriptValue*>(static_cast<char*>(block) + head);
    // Every member is made an empty value before any typed initialisation, so the catch below can
    // run Destroy over all count members safely.
    for (int32_t i = 0; i < count; ++i) new (&s->memberValues[i]) XScriptValue();
    try {
        for (int32_t i = 0; i < count; ++i) {
            const XCodeVarDecl* m = definition->GetMember(i);
            // A struct-typed member creates its nested instance here, which can throw.
            InitByType(&s->memberValues[i], m->type, m->structDef);
        }
    } catch (...) {
        Destroy(s);
        throw;
    }
    return s;
}

void XScriptStruct::Destroy(XScriptStruct* instance) noexcept {
    if (!instance) return;
    for (int32_t i = 0; i < instance->count; ++i) instance->memberValues[i].~XScriptValue();
    ::operator delete(instance);
}

bool XScriptStruct::AssignFrom(XScriptStruct* dst, const XScriptStruct* src) {
    // Definitions are matched by name, not by pointer, so two instances of equally named
    // definitions count as the same type.
    if (!dst->definition || !src->definition || !(dst->definition->name == src->definition->name))
        return false;
    for (int32_t i = 0; i < dst->count; ++i) {
        // Members are assigned in order; on a source with fewer members or a refused member the
        // result is false, with the earlier members already overwritten.
        if (i >= src->count) return false;
        if (!XScriptValue::Assign(&dst->memberValues[i], &src->memberValues[i])) return false;
    }
    return true;
}

XScriptValue* XScriptStruct::FindMember(const wchar_t* name) const noexcept {
    if (!name || !definition) return nullptr;
    // The loop is bounded by both the instance's count and the definition's member count.
    for (int32_t i = 0; i < count && i < definition->members.GetCount(); ++i) {
        const wchar_t* member = definition->GetMember(i)->name;
        if (member && wcscmp(member, name) == 0) return &memberValues[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

XScriptScope* XScriptScope::Create(XScriptScope* parent, XScript* engine) {
    // An engine scope comes from the engine's scope allocator, a free scope from the global heap;
    // Destroy picks the matching release by the stored engine pointer.
    void* memory = engine ? engine->AllocScopeMemory() : ::operator new(sizeof(XScriptScope));
    return new (memory) XScriptScope(parent, engine);
}

void XScriptScope::Destroy(XScriptScope* scope) noexcept {
    if (!scope) return;
    // The engine pointer is read before the destructor runs, since it is a member of the scope
    // being ended.
    XScript* engine = scope->engine;
    scope->~XScriptScope();
    if (engine) engine->FreeScopeMemory(scope);
    else ::operator delete(scope);
}

XScriptScope::XScriptScope(XScriptScope* parent, XScript* engine)
    : parent(parent), engine(engine), level(0), serial(engine ? engine->NextScopeSerial() : 0) {
    if (parent) {
        // A parent holds one child at a time: an existing child is destroyed, which through its
        // destructor also ends that child's own descendants.
        if (parent->child) Destroy(parent->child);
        parent->child = this;
        level = parent->level + 1;
    }
}

XScriptScope::~XScriptScope() {
    // Variables and index are released only when there are any, so an empty scope's destructor
    // does no work on them.
    if (m_count || m_firstChunk || m_index) EndVars();
    if (child) EndChildren();
    if (parent && parent->child == this) parent->child = nullptr;
}

void XScriptScope::EndVars() noexcept {
    // The first kInlineVars variables live in the inline slots and the rest in chunks, where only
    // the used entries were constructed.
    int32_t inlineCount = m_count < kInlineVars ? m_count : kInlineVars;
    for (int32_t i = 0; i < inlineCount; ++i) InlineVar(i)->~Var();
    for (Chunk* c = m_firstChunk; c;) {
        Chunk* next = c->next;
        for (int32_t i = 0; i < c->used; ++i) c->Vars()[i].~Var();
        ::operator delete(c);
        c = next;
    }
    // The index holds pointers into the inline slots and chunks and owns none of them, so only its
    // array is freed.
    delete[] m_index;
}

void XScriptScope::EndChildren() noexcept {
    // Descendants, outermost first, without recursion.
    XScriptScope* c = child;
    child = nullptr;
    while (c) {
        XScriptScope* next = c->child;
        // The child pointer is cleared so that Destroy does not end the rest of the chain
        // recursively, and the parent pointer because it names the scope destroyed on the previous
        // step.
        c->child = nullptr;
        c->parent = nullptr;
        Destroy(c);
        c = next;
    }
}

// Empties the scope for reuse without giving its memory back: variables, index, children, error
// and hint go, while engine, parent and level stay.
void XScriptScope::Vacate() noexcept {
    if (m_count || m_firstChunk || m_index) {
        EndVars();
        m_count = 0;
        m_firstChunk = m_lastChunk = nullptr;
        m_index = nullptr;
        m_indexSize = 0;
    }
    if (child) EndChildren();
    if (parent && parent->child == this) parent->child = nullptr;
    error = 0;
    if (!hint.IsEmpty()) hint.Empty();
}

// Takes a fresh serial and links the scope as its parent's child again, destroying whatever child
// the parent holds at that moment.
void XScriptScope::Reattach() noexcept {
    serial = engine ? engine->NextScopeSerial() : 0;
    if (parent) {
        if (parent->child) Destroy(parent->child);
        parent->child = this;
    }
}

namespace {
// Names are short: compared in place rather than through the run-time library.
inline bool SameName(const wchar_t* a, const wchar_t* b, size_t length) noexcept {
    // Callers compare hash and length first, so exactly length code units are compared and neither
    // text needs a terminator.
    for (size_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

XScriptValue* XScriptScope::Lookup(const wchar_t* name, size_t length, uint32_t hash) const noexcept {
    if (!m_index) {
        // With no index the scope has only inline variables, which are scanned in order.
        for (int32_t i = 0; i < m_count; ++i) {
            const Var* v = reinterpret_cast<const Var*>(m_inline) + i;
            if (v->hash == hash && v->length == length && SameName(v->name, name, length))
                return const_cast<XScriptValue*>(&v->value);
        }
        return nullptr;
    }
    uint32_t mask = m_indexSize - 1;
    // Linear probing from hash & mask until an empty slot; AddVar doubles the table whenever the
    // new count would pass half of it. E.g. with 16 slots, hash 37 starts at slot 5.
    for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
        Var* v = m_index[i];
        if (!v) return nullptr;
        if (v->hash == hash && v->length == length && SameName(v->name, name, length))
            return &v->value;
    }
}

XScriptValue* XScriptScope::FindVarUp(const wchar_t* name, size_t length, uint32_t hash) const noexcept {
    // The innermost match wins, so a variable declared in an inner scope hides one of the same
    // name further out.
    for (const XScriptScope* s = this; s; s = s->parent) {
        // Most scopes on the way are blocks and calls with none or a few variables.
        if (s->m_count == 0) continue;
        if (XScriptValue* v = s->Lookup(name, length, hash)) return v;
    }
    return nullptr;
}

XScriptValue* XScriptScope::FindVarUp(const wchar_t* name) const noexcept {
    if (!name) return nullptr;
    size_t length = wcslen(name);
    // Length and hash are computed as the declaring functions compute them, so the key matches
    // stored variables.
    return FindVarUp(name, length, XScriptHashName(name, length));
}

XScriptValue* XScriptScope::FindVar(const wchar_t* name) {
    if (!name) {
        error = XSERR_INTERNAL;
        return nullptr;
    }
    if (XScriptValue* v = FindVarUp(name)) return v;
    error = XSERR_UNDECLARED_ID;
    // The error and hint are recorded on this scope, and the count in the hint is this scope's
    // own, not that of the scopes searched.
    hint = FormatString(L"Err@FindVar:%s, varsMapCnt:%d", name, m_count);
    return nullptr;
}

void XScriptScope::RebuildIndex(uint32_t size) {
    // The new table is allocated zeroed before the old is freed, so a failed allocation leaves the
    // old index in use; size must be a power of two for the mask.
    Var** index = new Var*[size]();
    delete[] m_index;
    m_index = index;
    m_indexSize = size;
    int32_t inlineCount = m_count < kInlineVars ? m_count : kInlineVars;
    for (int32_t i = 0; i < inlineCount; ++i) IndexVar(InlineVar(i));
    for (Chunk* c = m_firstChunk; c; c = c->next)
        for (int32_t i = 0; i < c->used; ++i) IndexVar(&c->Vars()[i]);
}

void XScriptScope::IndexVar(Var* var) {
    uint32_t mask = m_indexSize - 1;
    uint32_t i = var->hash & mask;
    while (m_index[i]) i = (i + 1) & mask;
    m_index[i] = var;
}

XScriptScope::Var* XScriptScope::AddVar(const wchar_t* name, size_t length, uint32_t hash, bool copyName) {
    if (m_count == INT32_MAX || length > UINT32_MAX) XThrow(E_OUTOFMEMORY);
    // Room in the index first, so that a failure leaves the scope as it was.
    if (m_count + 1 > kInlineVars && uint32_t(m_count + 1) * 2 > m_indexSize) {
        uint32_t size = m_indexSize ? m_indexSize * 2 : 16;
        // Doubling a table of 2^31 slots wraps to 0, which this test turns into an out-of-memory
        // error.
        if (size < m_indexSize) XThrow(E_OUTOFMEMORY);
        RebuildIndex(size);
    }
    void* slot;
    if (m_count < kInlineVars) {
        slot = InlineVar(m_count);
    } else {
        if (!m_lastChunk || m_lastChunk->used == m_lastChunk->capacity) {
            // Chunk capacities run 8, 16, 32 and so on up to 4096, then stay at 4096.
            int32_t capacity = m_lastChunk ? (m_lastChunk->capacity < 4096 ? m_lastChunk->capacity * 2 : 4096) : 8;
            void* block = ::operator new(sizeof(Chunk) + size_t(capacity) * sizeof(Var));
            auto* chunk = new (block) Chunk{nullptr, capacity, 0};
            if (m_lastChunk) m_lastChunk->next = chunk;
            else m_firstChunk = chunk;
            m_lastChunk = chunk;
        }
        slot = &m_lastChunk->Vars()[m_lastChunk->used];
    }
    XString owned;
    // The name copy is made before the slot is counted, so a failed allocation adds nothing.
    if (copyName) owned = XString(name, int(length));
    if (engine && Seen()) engine->NoteDeclaration();
    Var* var = new (slot) Var();
    if (copyName) {
        var->ownedName = static_cast<XString&&>(owned);
        // A copied name points into the variable's own string and lives as long as it; an uncopied
        // name must outlive the variable.
        name = var->ownedName.GetString();
    }
    var->name = name;
    var->hash = hash;
    var->length = uint32_t(length);
    // The chunk's used count rises only after construction, so EndVars destroys only constructed
    // variables.
    if (m_count >= kInlineVars) ++m_lastChunk->used;
    ++m_count;
    // RebuildIndex above ran before this variable existed, so it is added to the index here.
    if (m_index) IndexVar(var);
    return var;
}

bool XScriptScope::Declare(const XCodeVarDecl* decl, int32_t arraySize, const XScriptValue* init) {
    if (!decl->name) {
        error = XSERR_INTERNAL;
        return false;
    }
    decl->key.Fill(decl->name);
    const size_t length = decl->key.length;
    const uint32_t hash = decl->key.hash;
    // Redefinition is checked in this scope only, so a name from an outer scope may be declared
    // again here.
    if (Lookup(decl->name, length, hash)) {
        error = XSERR_VARIABLE_REDEFINITION;
        return false;
    }
    XScriptValue value;
    // The value is built in a local first, so a failed initialisation adds no variable.
    if (!value.InitDecl(decl, arraySize, init)) return false;
    Var* var = AddVar(decl->name, length, hash, false);
    XScriptValue::Move(&var->value, &value);
    return true;
}

// Adds an empty variable with no redefinition check and returns its value for the caller to fill.
XScriptValue* XScriptScope::DeclareNew(const XCodeVarDecl* decl, bool unseen) {
    decl->key.Fill(decl->name);
    // Past the inline slots, or with an index present, AddVar is needed to allocate and index the
    // variable.
    if (m_count >= kInlineVars || m_index)
        return &AddVar(decl->name, decl->key.length, decl->key.hash, false)->value;
    // An inline slot: nothing to allocate, so nothing can fail.
    if (engine && !unseen && Seen()) engine->NoteDeclaration();
    Var* var = new (InlineVar(m_count)) Var();
    var->name = decl->name;
    var->hash = decl->key.hash;
    var->length = decl->key.length;
    ++m_count;
    return &var->value;
}

// The name is copied into the variable, so the caller's text need not outlive it.
XScriptValue* XScriptScope::DeclareNamed(const wchar_t* name) {
    if (!name) {
        error = XSERR_INTERNAL;
        return nullptr;
    }
    size_t length = wcslen(name);
    uint32_t hash = XScriptHashName(name, length);
    if (Lookup(name, length, hash)) {
        error = XSERR_VARIABLE_REDEFINITION;
        return nullptr;
    }
    return &AddVar(name, length, hash, true)->value;
}

// False when the name is null or already declared in this scope, with the reason left in error.
bool XScriptScope::DeclareInt(const wchar_t* name, int32_t value) {
    XScriptValue* variable = DeclareNamed(name);
    if (variable) variable->SetInt(value);
    return variable != nullptr;
}

bool XScriptScope::DeclareString(const wchar_t* name, const wchar_t* text) {
    XScriptValue* variable = DeclareNamed(name);
    if (variable) variable->SetString(text);
    return variable != nullptr;
}

bool XScriptScope::DeclareDouble(const wchar_t* name, double value) {
    XScriptValue* variable = DeclareNamed(name);
    if (variable) variable->SetDouble(value);
    return variable != nullptr;
}
