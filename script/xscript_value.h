// Script values and scopes.
//
// XScriptValue is a small tagged record: an int, a double, an owned string, an owned struct
// instance, an owned array, a borrowed string constant (a literal-pool text) or a reference to
// another value. XScriptScope maps variable names to the values it owns and chains to a parent
// scope. Everything here belongs to one engine and runs on the thread that runs its scripts.
#pragma once
#include "common/xstring.h"
#include <cstddef>
#include <cstdint>
#include <new>

class XScript;
struct XCodeVarDecl;
struct XCodeStructDef;
struct XScriptStruct;
struct XScriptArray;

enum XScriptValueTag : int32_t {
    XSV_UNDEF = 0,
    XSV_VOID = 1,
    XSV_INT = 2,
    XSV_DOUBLE = 3,
    XSV_STRING = 4,         // owned text
    XSV_STRUCT = 5,         // owned instance
    XSV_CONST_STRING = 6,   // borrowed literal-pool text
    XSV_REF = 7,            // borrowed pointer to another value
    XSV_ARRAY = 8,          // owned array
};

struct XScriptValue {
    int32_t tag;
    union Payload {
        int32_t intValue;
        double doubleValue;
        XString string;             // XSV_STRING (copy on write: copies share the text)
        XScriptStruct* structValue;
        const wchar_t* constString;
        XScriptValue* ref;
        XScriptArray* array;
        uint64_t raw;
        Payload() noexcept : raw(0) {}
        ~Payload() {}
    } payload;
    int32_t index;   // position in its array (array elements and references to them); else 0

    XScriptValue() noexcept : tag(XSV_UNDEF), index(0) {}
    ~XScriptValue() { Clear(); }
    XScriptValue(const XScriptValue&) = delete;
    XScriptValue& operator=(const XScriptValue&) = delete;

    // Releases what the value owns and makes it empty (Undef, payload 0, index 0).
    void Clear() noexcept {
        if (tag == XSV_STRING || tag == XSV_STRUCT || tag == XSV_ARRAY) ReleaseOwned();
        tag = XSV_UNDEF;
        payload.raw = 0;
        index = 0;
    }
    bool IsEmpty() const noexcept { return tag == XSV_UNDEF && payload.raw == 0; }
    // Follows references to the first value that is not one.
    XScriptValue* Deref() noexcept {
        XScriptValue* v = this;
        while (v->tag == XSV_REF && v->payload.ref) v = v->payload.ref;
        return v;
    }
    const XScriptValue* Deref() const noexcept { return const_cast<XScriptValue*>(this)->Deref(); }
    // The tag of what Deref returns.
    int32_t GetType() const noexcept { return Deref()->tag; }

    // Fills dst (cleared first) from src: strings and structs are copied (a struct member-wise by
    // the Assign rules, stopping silently at the first member that does not fit), an array is not
    // copied (dst stays empty), every other tag is copied as tag and payload.
    static void Copy(XScriptValue* dst, const XScriptValue* src);
    // Moves src into dst (cleared first) and leaves src empty.
    static void Move(XScriptValue* dst, XScriptValue* src) noexcept {
        if (dst == src) return;
        dst->Clear();
        dst->tag = src->tag;
        dst->payload.raw = src->payload.raw;   // takes over whatever the source owned
        src->tag = XSV_UNDEF;
        src->payload.raw = 0;
        src->index = 0;
    }
    // Stores src (dereferenced) into the initialised dst with the member conversions: same tag;
    // string <- string constant or int ("%d"); int <- double (toward zero, saturated, NaN 0);
    // double <- int. False when dst is a reference or the kinds do not fit.
    static bool Assign(XScriptValue* dst, const XScriptValue* src);

    // A copy of the text of a string or string constant; empty for every other tag (no
    // dereferencing, no conversion).
    XString GetString() const;
    // The text of a string or string constant without copying; null for other tags.
    const wchar_t* GetText() const noexcept {
        if (tag == XSV_STRING) return payload.string.GetString();
        if (tag == XSV_CONST_STRING) return payload.constString;
        return nullptr;
    }
    // Makes the value an owned string holding a copy of text (what it held is released first).
    void SetString(const wchar_t* text);
    void SetString(const XString& text);
    void SetString(XString&& text) noexcept {
        XString taken(static_cast<XString&&>(text));   // text may live in this value
        Clear();
        new (&payload.string) XString(static_cast<XString&&>(taken));
        tag = XSV_STRING;
    }
    // Makes the value an int, a double or a reference (what it held is released first).
    void SetInt(int32_t value) noexcept {
        Clear();
        tag = XSV_INT;
        payload.intValue = value;
    }
    void SetDouble(double value) noexcept {
        Clear();
        tag = XSV_DOUBLE;
        payload.doubleValue = value;
    }
    void SetRef(XScriptValue* target) noexcept {
        Clear();
        tag = XSV_REF;
        payload.ref = target;
    }
    // For i in [0, count): member i := the i-th int argument. False unless the value itself is a
    // struct and member i is an int; a count above the member count stops at the last member.
    bool SetStructInts(int count, ...);
    // The debug text: "Undef", "" (void), "%d", "%f", a text between double quotes, the dump of a
    // reference's target, "array - size=%d", "struct{m0,m1,...}".
    XString Dump() const;
    // Initialises this empty value for a declaration (its type and struct definition): an array
    // of arraySize elements when arraySize > 0 (every element initialised by the type, a struct
    // element with its own instance), else a scalar from init (dereferenced) or the type's zero.
    // False when init's kind does not fit, the type is none or void, or a struct cannot be made.
    bool InitDecl(const XCodeVarDecl* decl, int32_t arraySize, const XScriptValue* init);
    // Appends the call signature part of the dereferenced value: "i", "d", "s", "(Name)",
    // "v" for Undef, "E" for anything else.
    void AppendSig(XString& out) const;
    // The first letter of this value's signature part, not dereferenced: 'i', 'd', 's', 'v'
    // for Undef, '(' for a struct instance with a definition (its name and ')' follow), 'E'
    // for anything else.
    wchar_t SigLetter() const noexcept;
    // The bytes InitDecl allocates for count elements of decl's type (count 1 for a scalar):
    // the value records and, for a struct type, one instance each; saturated, never wrapping.
    static uint64_t DeclarationBytes(const XCodeVarDecl* decl, int32_t count) noexcept;

private:
    void ReleaseOwned() noexcept;
};

static_assert(sizeof(XScriptValue) == 24, "a value is a tag, an 8-byte payload and an index");

struct XScriptArray {
    int32_t count;              // at least 1
    XScriptValue* elements;     // count values, owned
};

// A struct instance. The member values are allocated in one block with the instance.
struct XScriptStruct {
    const XCodeStructDef* definition;   // borrowed: lives as long as the compiled program
    XScriptValue* memberValues;
    int32_t count;

    // A new instance with every member initialised by its type (int 0, double 0.0, empty
    // string, nested instance); null when the definition is missing.
    static XScriptStruct* Create(const XCodeStructDef* definition);
    // The bytes Create allocates for the definition: its block of members and the nested
    // instances (read from their definitions' instanceBytes, so definitions are measured in
    // the order they are made); saturated, never wrapping.
    static uint64_t InstanceBytes(const XCodeStructDef* definition) noexcept;
    static void Destroy(XScriptStruct* instance) noexcept;
    // Member-wise Assign from src; false when the definitions' names differ or a member does not
    // fit (members before it are already stored).
    static bool AssignFrom(XScriptStruct* dst, const XScriptStruct* src);
    // The member value named name, or null.
    XScriptValue* FindMember(const wchar_t* name) const noexcept;
};

inline wchar_t XScriptValue::SigLetter() const noexcept {
    switch (tag) {
    case XSV_INT: return L'i';
    case XSV_DOUBLE: return L'd';
    case XSV_STRING:
    case XSV_CONST_STRING: return L's';
    case XSV_UNDEF: return L'v';
    case XSV_STRUCT: return payload.structValue && payload.structValue->definition ? L'(' : L'E';
    default: return L'E';
    }
}

// A scope: the variables of the top level, of a block or of a call. Create scopes with Create
// and end them with Destroy (an engine recycles their memory).
class XScriptScope {
public:
    // A scope nested in parent (whose current child scope is destroyed first) or a root scope.
    static XScriptScope* Create(XScriptScope* parent, XScript* engine);
    // Destroys the values it owns, its child scope, and the scope itself.
    static void Destroy(XScriptScope* scope) noexcept;

    XScriptScope(XScriptScope* parent, XScript* engine);
    ~XScriptScope();
    // Ends the values it owns and its child scope, and takes the scope off its parent, keeping
    // the scope itself for Reattach (a loop's body block runs in one scope this way).
    void Vacate() noexcept;
    // Puts a vacated scope back under its parent (whose current child scope is destroyed
    // first) with a new serial: it is then what Create(parent, engine) would have made.
    void Reattach() noexcept;
    XScriptScope(const XScriptScope&) = delete;
    XScriptScope& operator=(const XScriptScope&) = delete;

    // Declares the variable of decl (its name text must outlive the scope, as literal-pool
    // texts do), initialised by XScriptValue::InitDecl. False with error set to
    // XSERR_VARIABLE_REDEFINITION when the name is already declared in this scope; false with
    // error unchanged when the initialisation fails.
    bool Declare(const XCodeVarDecl* decl, int32_t arraySize, const XScriptValue* init);
    // Adds decl's variable as an empty value for the caller to fill, without looking for the
    // name: the caller knows it is not declared in this scope. Throws when memory runs out,
    // with the scope as it was. unseen: the caller knows that no lookup the engine remembers
    // can have passed this scope (XScript::BindParams), so the variable need not count as a
    // declaration for them while it fits in the scope's first slots.
    XScriptValue* DeclareNew(const XCodeVarDecl* decl, bool unseen = false);
    // Declare a plain int or double variable (the name is copied).
    bool DeclareInt(const wchar_t* name, int32_t value);
    bool DeclareDouble(const wchar_t* name, double value);
    bool DeclareString(const wchar_t* name, const wchar_t* text);
    // The variable in this scope or the nearest ancestor that has it. Not found: null, error
    // XSERR_UNDECLARED_ID and hint "Err@FindVar:<name>, varsMapCnt:<variables of this scope>";
    // no name: null and error XSERR_INTERNAL.
    XScriptValue* FindVar(const wchar_t* name);
    // The same walk without touching error or hint.
    XScriptValue* FindVarUp(const wchar_t* name) const noexcept;
    // The same walk for a name whose length and XScriptHashName are known.
    XScriptValue* FindVarUp(const wchar_t* name, size_t length, uint32_t hash) const noexcept;
    // This scope's own variable, or null.
    XScriptValue* Lookup(const wchar_t* name, size_t length, uint32_t hash) const noexcept;
    int32_t GetVarCount() const noexcept { return m_count; }

    uint32_t error = 0;        // code of the last failed operation; never cleared
    XString hint;              // text of the last failed lookup
    XScriptScope* child = nullptr;
    XScriptScope* parent;
    XScript* engine;
    int32_t level;
    uint64_t serial;   // XScript::NextScopeSerial; 0 without an engine

private:
    struct Var {
        XScriptValue value;
        const wchar_t* name;
        uint32_t hash;
        uint32_t length;
        XString ownedName;   // holds the name when it was copied
    };
    struct Chunk {
        Chunk* next;
        int32_t capacity;
        int32_t used;
        Var* Vars() noexcept { return reinterpret_cast<Var*>(this + 1); }
    };
    static constexpr int kInlineVars = 4;

    // Destroys the variables (the fields that hold them are left as they are), then the child
    // scope and its descendants, outermost first.
    void EndVars() noexcept;
    // Whether a lookup the engine remembers can have passed this scope. Those remember the
    // first scope with variables up from where they looked: a scope without variables and
    // without a child was the start of no such walk and lies on none, so its first variable
    // changes no remembered answer and need not count as a declaration for them.
    bool Seen() const noexcept { return m_count > 0 || child; }
    void EndChildren() noexcept;
    Var* AddVar(const wchar_t* name, size_t length, uint32_t hash, bool copyName);
    // A new variable of this scope named by a copy of name; null with error set when the name
    // is missing (XSERR_INTERNAL) or already declared here (XSERR_VARIABLE_REDEFINITION).
    XScriptValue* DeclareNamed(const wchar_t* name);
    void IndexVar(Var* var);
    void RebuildIndex(uint32_t size);
    Var* InlineVar(int i) noexcept { return reinterpret_cast<Var*>(m_inline) + i; }

    int32_t m_count = 0;
    alignas(Var) unsigned char m_inline[kInlineVars * sizeof(Var)];
    Chunk* m_firstChunk = nullptr;
    Chunk* m_lastChunk = nullptr;
    Var** m_index = nullptr;    // open addressing over all vars once there are more than inline
    uint32_t m_indexSize = 0;   // a power of two, or 0
};
