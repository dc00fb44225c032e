#include "script/xscript_code.h"

void XCode::FreeList(XCode* first) noexcept {
    while (first) {
        XCode* next = first->next;
        Free(first);
        first = next;
    }
}

void XCode::Free(XCode* node) noexcept {
    if (!node) return;
    switch (node->kind) {
    case XCODE_VARDECL: FreeList(static_cast<XCodeVarDecl*>(node)->arraySize); break;
    case XCODE_EXP: {
        auto* e = static_cast<XCodeExp*>(node);
        FreeList(e->left);
        FreeList(e->right);
        break;
    }
    case XCODE_STRUCTDEF: {
        auto* s = static_cast<XCodeStructDef*>(node);
        for (int32_t i = 0; i < s->members.GetCount(); ++i) Free(s->GetMember(i));
        s->members.RemoveAll();
        break;
    }
    case XCODE_FUNCDEF: {
        auto* f = static_cast<XCodeFuncDef*>(node);
        FreeList(f->params);
        FreeList(f->body);
        break;
    }
    case XCODE_BLOCK: FreeList(static_cast<XCodeBlock*>(node)->list); break;
    case XCODE_RETURN: FreeList(static_cast<XCodeReturn*>(node)->value); break;
    case XCODE_IF: {
        auto* i = static_cast<XCodeIf*>(node);
        FreeList(i->cond);
        FreeList(i->thenCode);
        FreeList(i->elseCode);
        break;
    }
    case XCODE_FOR: {
        auto* f = static_cast<XCodeFor*>(node);
        FreeList(f->init);
        FreeList(f->cond);
        FreeList(f->step);
        FreeList(f->body);
        break;
    }
    default: break;
    }
    delete node;
}

void XCodeVarDecl::AppendSig(XString& out) const {
    switch (type) {
    case XSV_INT: out += L'i'; break;
    case XSV_DOUBLE: out += L'd'; break;
    case XSV_STRING: out += L's'; break;
    case XSV_STRUCT:
        out += L'(';
        if (structDef) out += structDef->name;
        out += L')';
        break;
    case XSV_UNDEF: out += L'v'; break;
    default: out += L'E'; break;
    }
}

XScriptParser::XScriptParser(XScript* engine) noexcept : engine(engine) {}

XScriptParser::~XScriptParser() { Clear(); }

void XScriptParser::Clear() noexcept {
    XCode::FreeList(code);
    code = nullptr;
    XCode::FreeList(defs);
    defs = defsTail = nullptr;
    structs.RemoveAll();
    funcs.RemoveAll();
    ++funcsGeneration;
}

void XScriptParser::AppendDef(XCode* node) noexcept {
    defsTail->next = node;
    defsTail = node;
}
