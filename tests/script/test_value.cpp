/*
 * Tests script values, struct instances and variable scopes, built from declarations made by hand.
 * MakeStruct and MakeDecl build XCodeStructDef and XCodeVarDecl nodes with no source position,
 * held in unique_ptrs whose deleter hands them to XCode::Free. Values are made from these nodes
 * with InitDecl or XScriptStruct::Create. The tests pin down which tags GetString, Copy and Assign
 * accept, which conversions Assign makes, the Dump and signature texts, and how scopes declare,
 * find and hide names.
 */
#include "script/xscript_code.h"
#include "script/xscript_value.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

struct CodeFree {
    // Nodes are released through XCode::Free, not delete, so the unique_ptrs below need this
    // deleter.
    void operator()(XCode* c) const { XCode::Free(c); }
};

// A struct definition with members of the given types (member names m0, m1, ...).
std::unique_ptr<XCodeStructDef, CodeFree> MakeStruct(const wchar_t* name, std::initializer_list<int32_t> types,
                                                     XCodeStructDef* nested = nullptr) {
    // Names for at most five members; a struct with more types would read past this table.
    static const wchar_t* kNames[] = {L"m0", L"m1", L"m2", L"m3", L"m4"};
    std::unique_ptr<XCodeStructDef, CodeFree> def(new XCodeStructDef(nullptr));
    def->name = name;
    int i = 0;
    for (int32_t t : types) {
        auto* m = new XCodeVarDecl(nullptr);
        m->name = kNames[i++];
        m->type = t;
        // Only struct-typed members get the nested definition; the others keep null.
        if (t == XSV_STRUCT) m->structDef = nested;
        def->members.Add(m);
    }
    return def;
}

std::unique_ptr<XCodeVarDecl, CodeFree> MakeDecl(const wchar_t* name, int32_t type,
                                                 XCodeStructDef* def = nullptr) {
    std::unique_ptr<XCodeVarDecl, CodeFree> d(new XCodeVarDecl(nullptr));
    d->name = name;
    d->type = type;
    d->structDef = def;
    return d;
}

TEST(ScriptValue, GetStringTakesOnlyTextsAsTheyAre) {
    XScriptValue i, s, c, ref, undef;
    i.SetInt(5);
    s.SetString(L"abc");
    c.tag = XSV_CONST_STRING;
    c.payload.constString = L"lit";
    ref.SetRef(&s);
    // Only string and constant-string tags give text. Ints, references and undefined values all
    // give an empty string, and a reference is not followed to its string target.
    EXPECT_EQ(i.GetString(), L"");
    EXPECT_EQ(ref.GetString(), L"");
    EXPECT_EQ(undef.GetString(), L"");
    EXPECT_EQ(c.GetString(), L"lit");
    EXPECT_EQ(s.GetString(), L"abc");
}

TEST(ScriptValue, CopyRules) {
    XScriptValue arr;
    auto decl = MakeDecl(L"a", XSV_INT);
    ASSERT_TRUE(arr.InitDecl(decl.get(), 3, nullptr));
    XScriptValue dst;
    XScriptValue::Copy(&dst, &arr);
    EXPECT_EQ(dst.tag, XSV_UNDEF);   // arrays are never copied

    XScriptValue target, ref, copy;
    target.SetInt(4);
    ref.SetRef(&target);
    // Copying a reference copies the pointer, so copy refers to the same target rather than
    // holding 4.
    XScriptValue::Copy(&copy, &ref);
    EXPECT_EQ(copy.tag, XSV_REF);
    EXPECT_EQ(copy.payload.ref, &target);

    XScriptValue s, s2;
    s.SetString(L"text");
    XScriptValue::Copy(&s2, &s);
    // Changing s afterwards leaves s2 alone, so Copy gave s2 its own text.
    s.SetString(L"changed");
    EXPECT_EQ(s2.GetString(), L"text");
}

TEST(ScriptValue, AssignConversions) {
    XScriptValue i, d, s;
    i.SetInt(0);
    d.SetDouble(2.9);
    // A double assigned to an int is cut toward zero: 2.9 gives 2.
    EXPECT_TRUE(XScriptValue::Assign(&i, &d));
    EXPECT_EQ(i.payload.intValue, 2);

    s.SetString(L"");
    XScriptValue seven;
    seven.SetInt(7);
    // An int assigned to a string becomes its decimal text.
    EXPECT_TRUE(XScriptValue::Assign(&s, &seven));
    EXPECT_EQ(s.GetString(), L"7");

    XScriptValue str;
    str.SetString(L"x");
    // There is no conversion from string to int, and a reference cannot be the target of Assign;
    // both report false.
    EXPECT_FALSE(XScriptValue::Assign(&i, &str));
    XScriptValue ref;
    ref.SetRef(&i);
    EXPECT_FALSE(XScriptValue::Assign(&ref, &seven));

    XScriptValue dd;
    dd.SetDouble(0);
    EXPECT_TRUE(XScriptValue::Assign(&dd, &seven));
    EXPECT_EQ(dd.payload.doubleValue, 7.0);
}

TEST(ScriptValue, DoubleIntoIntSaturatesAndNanGivesZero) {
    struct Case {
        double d;
        int32_t expected;
    } cases[] = {{1e12, INT32_MAX}, {-1e12, INT32_MIN}, {-2.9, -2}, {0.0 / 0.0, 0}, {2147483647.5, INT32_MAX}};
    for (const Case& c : cases) {
        XScriptValue i, d;
        i.SetInt(1);
        d.SetDouble(c.d);
        EXPECT_TRUE(XScriptValue::Assign(&i, &d));
        EXPECT_EQ(i.payload.intValue, c.expected) << c.d;
    }
}

TEST(ScriptValue, DumpForms) {
    XScriptValue v;
    // A default value is undefined and dumps as "Undef", while void dumps as nothing.
    EXPECT_EQ(v.Dump(), L"Undef");
    v.tag = XSV_VOID;
    EXPECT_EQ(v.Dump(), L"");
    v.SetInt(-3);
    EXPECT_EQ(v.Dump(), L"-3");
    v.SetDouble(1.5);
    EXPECT_EQ(v.Dump(), L"1.500000");
    v.SetString(L"say \"x\"");
    // Strings are wrapped in quotes with the inner quotes left as they are, and a reference dumps
    // its target.
    EXPECT_EQ(v.Dump(), L"\"say \"x\"\"");
    XScriptValue r;
    r.SetRef(&v);
    EXPECT_EQ(r.Dump(), L"\"say \"x\"\"");
    auto decl = MakeDecl(L"a", XSV_INT);
    XScriptValue arr;
    ASSERT_TRUE(arr.InitDecl(decl.get(), 4, nullptr));
    EXPECT_EQ(arr.Dump(), L"array - size=4");
}

TEST(ScriptValue, StructInstancesAndSetStructInts) {
    auto rect = MakeStruct(L"RECT", {XSV_INT, XSV_INT, XSV_INT, XSV_INT});
    XScriptValue v;
    v.tag = XSV_STRUCT;
    v.payload.structValue = XScriptStruct::Create(rect.get());
    // Create gives every int member 0.
    EXPECT_EQ(v.Dump(), L"struct{0,0,0,0}");
    // The first argument is the count of ints that follow it.
    EXPECT_TRUE(v.SetStructInts(4, 1, 2, 3, 4));
    EXPECT_EQ(v.Dump(), L"struct{1,2,3,4}");
    // More values than members: bounded to the members, reported as false.
    EXPECT_FALSE(v.SetStructInts(6, 9, 9, 9, 9, 9, 9));
    EXPECT_EQ(v.Dump(), L"struct{9,9,9,9}");
    XScriptValue ref;
    ref.SetRef(&v);
    EXPECT_FALSE(ref.SetStructInts(1, 5));   // references are not followed

    auto mixed = MakeStruct(L"M", {XSV_INT, XSV_INT, XSV_STRING, XSV_INT});
    XScriptValue m;
    m.tag = XSV_STRUCT;
    m.payload.structValue = XScriptStruct::Create(mixed.get());
    // Writing stops at the first member that is not an int. m0 and m1 take 1 and 2, the string
    // stays empty, m3 stays 0, and the call reports false.
    EXPECT_FALSE(m.SetStructInts(4, 1, 2, 3, 4));
    EXPECT_EQ(m.Dump(), L"struct{1,2,\"\",0}");
}

TEST(ScriptValue, NestedStructsCopyAndAssign) {
    auto inner = MakeStruct(L"P", {XSV_INT, XSV_DOUBLE});
    auto outer = MakeStruct(L"Q", {XSV_STRUCT, XSV_STRING}, inner.get());
    auto decl = MakeDecl(L"q", XSV_STRUCT, outer.get());
    XScriptValue a;
    ASSERT_TRUE(a.InitDecl(decl.get(), 0, nullptr));
    // InitDecl also builds the nested instance, with each member at its type's zero: 0, 0.000000
    // and an empty string.
    EXPECT_EQ(a.Dump(), L"struct{struct{0,0.000000},\"\"}");
    a.payload.structValue->memberValues[0].payload.structValue->memberValues[0].SetInt(7);
    a.payload.structValue->memberValues[1].SetString(L"s");
    XScriptValue b;
    XScriptValue::Copy(&b, &a);
    EXPECT_EQ(b.Dump(), L"struct{struct{7,0.000000},\"s\"}");
    // Copy made a new instance with the same contents, the nested member and the string included.
    EXPECT_NE(b.payload.structValue, a.payload.structValue);

    auto other = MakeStruct(L"Other", {XSV_STRUCT, XSV_STRING}, inner.get());
    XScriptValue o;
    o.tag = XSV_STRUCT;
    o.payload.structValue = XScriptStruct::Create(other.get());
    // Other has the same member layout as Q but is another definition, and AssignFrom refuses it.
    // b was copied from a, so the same pair is accepted.
    EXPECT_FALSE(XScriptStruct::AssignFrom(o.payload.structValue, a.payload.structValue));
    EXPECT_TRUE(XScriptStruct::AssignFrom(b.payload.structValue, a.payload.structValue));
}

TEST(ScriptValue, InitDecl) {
    auto intDecl = MakeDecl(L"i", XSV_INT);
    auto strDecl = MakeDecl(L"s", XSV_STRING);
    auto voidDecl = MakeDecl(nullptr, XSV_UNDEF);
    XScriptValue five, lit, d;
    five.SetInt(5);
    lit.tag = XSV_CONST_STRING;
    lit.payload.constString = L"hello";
    d.SetDouble(1.0);

    XScriptValue v;
    EXPECT_TRUE(v.InitDecl(intDecl.get(), 0, &five));
    EXPECT_EQ(v.payload.intValue, 5);
    XScriptValue ref;
    ref.SetRef(&five);
    // A reference to an int is followed to its value.
    EXPECT_TRUE(v.InitDecl(intDecl.get(), 0, &ref));
    EXPECT_EQ(v.payload.intValue, 5);
    // Unlike Assign, InitDecl does not convert a double into an int.
    EXPECT_FALSE(v.InitDecl(intDecl.get(), 0, &d));
    EXPECT_TRUE(v.InitDecl(strDecl.get(), 0, &lit));
    EXPECT_EQ(v.GetString(), L"hello");
    // A declaration of undefined type cannot be initialised.
    EXPECT_FALSE(v.InitDecl(voidDecl.get(), 0, nullptr));

    // Arrays: every element initialised, each knowing its index; the initial value is ignored.
    auto rect = MakeStruct(L"RECT", {XSV_INT, XSV_INT, XSV_INT, XSV_INT});
    auto rectDecl = MakeDecl(L"r", XSV_STRUCT, rect.get());
    XScriptValue arr;
    ASSERT_TRUE(arr.InitDecl(rectDecl.get(), 3, &five));
    ASSERT_EQ(arr.tag, XSV_ARRAY);
    ASSERT_EQ(arr.payload.array->count, 3);
    EXPECT_EQ(arr.payload.array->elements[2].index, 2);
    // Each struct element gets a zeroed instance of the declared struct.
    EXPECT_EQ(arr.payload.array->elements[2].Dump(), L"struct{0,0,0,0}");
}

TEST(ScriptValue, SignatureParts) {
    auto rect = MakeStruct(L"RECT", {XSV_INT});
    XScriptValue i, d, s, st, u, arr, ref;
    i.SetInt(1);
    d.SetDouble(1);
    s.SetString(L"");
    st.tag = XSV_STRUCT;
    st.payload.structValue = XScriptStruct::Create(rect.get());
    auto decl = MakeDecl(L"a", XSV_INT);
    arr.InitDecl(decl.get(), 2, nullptr);
    ref.SetRef(&d);
    XString sig;
    // Each value appends its own part: i, d and s, the struct's name in brackets, v for the
    // undefined value, E for the array, and for the reference its target's part, d.
    for (XScriptValue* v : {&i, &d, &s, &st, &u, &arr, &ref}) v->AppendSig(sig);
    EXPECT_EQ(sig, L"ids(RECT)vEd");
}

TEST(ScriptScope, DeclareFindAndHide) {
    XScriptScope* root = XScriptScope::Create(nullptr, nullptr);
    auto a = MakeDecl(L"a", XSV_INT);
    auto b = MakeDecl(L"b", XSV_STRING);
    auto c = MakeDecl(L"c", XSV_DOUBLE);
    XScriptValue seven;
    seven.SetInt(7);
    EXPECT_TRUE(root->Declare(a.get(), 0, &seven));
    EXPECT_TRUE(root->Declare(b.get(), 0, nullptr));
    EXPECT_TRUE(root->Declare(c.get(), 0, nullptr));
    // A scope made without a parent is level 0.
    EXPECT_EQ(root->level, 0);

    XScriptValue one;
    one.SetInt(1);
    // Redeclaring a in the same scope fails with XSERR_VARIABLE_REDEFINITION and leaves the first
    // value, 7, in place.
    EXPECT_FALSE(root->Declare(a.get(), 0, &one));
    EXPECT_EQ(root->error, XSERR_VARIABLE_REDEFINITION);
    EXPECT_EQ(root->FindVar(L"a")->payload.intValue, 7);

    XScriptScope* inner = XScriptScope::Create(root, nullptr);
    EXPECT_EQ(inner->level, 1);
    EXPECT_EQ(root->child, inner);
    EXPECT_TRUE(inner->Declare(a.get(), 0, &one));   // hides the outer a
    EXPECT_EQ(inner->FindVar(L"a")->payload.intValue, 1);
    // A name not found in inner is looked up in root, which gives the very same value.
    EXPECT_EQ(inner->FindVar(L"b"), root->FindVar(L"b"));

    EXPECT_EQ(root->FindVar(L"missing"), nullptr);
    EXPECT_EQ(root->error, XSERR_UNDECLARED_ID);
    // The hint names the missing variable and root's variable count, 3.
    EXPECT_EQ(root->hint, L"Err@FindVar:missing, varsMapCnt:3");
    inner->error = 0;
    // FindVarUp returns null for the missing name without setting error; error was cleared just
    // before so that this shows.
    EXPECT_EQ(inner->FindVarUp(L"missing"), nullptr);
    EXPECT_EQ(inner->error, 0u);
    // A null name is reported as XSERR_INTERNAL rather than as undeclared.
    EXPECT_EQ(root->FindVar(nullptr), nullptr);
    EXPECT_EQ(root->error, XSERR_INTERNAL);

    // A second child replaces the first with everything it owned.
    XScriptScope* second = XScriptScope::Create(root, nullptr);
    EXPECT_EQ(root->child, second);
    // With the first child gone, a resolves to root's 7.
    EXPECT_EQ(second->FindVar(L"a")->payload.intValue, 7);
    XScriptScope::Destroy(root);
}

TEST(ScriptScope, ManyVariablesStayFindableAndInPlace) {
    XScriptScope* s = XScriptScope::Create(nullptr, nullptr);
    std::vector<std::wstring> names;
    for (int i = 0; i < 500; ++i) names.push_back(L"v" + std::to_wstring(i));
    std::vector<XScriptValue*> values;
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(s->DeclareInt(names[size_t(i)].c_str(), i));
        // Pointers are taken as each variable is declared and checked again after all 500, so
        // growth of the variable storage must not move values.
        values.push_back(s->FindVar(names[size_t(i)].c_str()));
    }
    // A duplicate name is refused here too, so the count ends at 500 ints plus d.
    EXPECT_FALSE(s->DeclareInt(L"v42", 0));
    EXPECT_TRUE(s->DeclareDouble(L"d", 0.5));
    EXPECT_EQ(s->GetVarCount(), 501);
    for (int i = 0; i < 500; ++i) {
        XScriptValue* v = s->FindVar(names[size_t(i)].c_str());
        ASSERT_EQ(v, values[size_t(i)]);
        EXPECT_EQ(v->payload.intValue, i);
    }
    XScriptScope::Destroy(s);
}

}  // namespace
