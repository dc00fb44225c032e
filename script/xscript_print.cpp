// Text forms of the parsed program for the script debug output.
#include "script/xscript.h"

#include <cstdarg>

// Maps an expression operator to the symbol shown in debug text. Prefix and postfix increment both
// print "++". Address-of, dereference, unary plus and negation share their symbol with the binary
// operator, so the text alone does not tell them apart. Values not listed, such as EXP_VAR,
// EXP_INDEX and EXP_CALL, give "unknown exp".
const wchar_t* XScriptOpName(int32_t op) noexcept {
    switch (op) {
    case EXP_CONST: return L"const";
    case EXP_MEMBER: return L".";
    case EXP_EQ: return L"==";
    case EXP_NE: return L"!=";
    case EXP_LE: return L"<=";
    case EXP_GE: return L">=";
    case EXP_LT: return L"<";
    case EXP_GT: return L">";
    case EXP_ANDAND: return L"&&";
    case EXP_OROR: return L"||";
    case EXP_SHL: return L"<<";
    case EXP_SHR: return L">>";
    case EXP_POSTINC:
    case EXP_PREINC: return L"++";
    case EXP_POSTDEC:
    case EXP_PREDEC: return L"--";
    case EXP_ADDR:
    case EXP_BITAND: return L"&";
    case EXP_DEREF:
    case EXP_MUL: return L"*";
    case EXP_PLUS:
    case EXP_ADD: return L"+";
    case EXP_NEG:
    case EXP_SUB: return L"-";
    case EXP_BITNOT: return L"~";
    case EXP_NOT: return L"!";
    case EXP_DIV: return L"/";
    case EXP_MOD: return L"%";
    case EXP_ASSIGN: return L"=";
    case EXP_BITOR: return L"|";
    case EXP_BITXOR: return L"^";
    default: return L"unknown exp";
    }
}

// Value type tags as they appear in printed declarations and signatures; any tag outside the six
// listed prints as "err".
const wchar_t* XScriptTypeName(int32_t tag) noexcept {
    switch (tag) {
    case XSV_UNDEF: return L"Undef";
    case XSV_VOID: return L"void";
    case XSV_INT: return L"int";
    case XSV_DOUBLE: return L"double";
    case XSV_STRING: return L"string";
    case XSV_STRUCT: return L"struct";
    default: return L"err";
    }
}

namespace {
// Stack kept free below the text of an expression.
constexpr uintptr_t kTextStackMargin = 64 * 1024;
// A null name prints as empty text, so a node without a name still formats.
inline const wchar_t* Str(const wchar_t* s) { return s ? s : L""; }
// A missing child operand prints as empty text instead of being dereferenced.
inline XString TextOf(const XCodeExp* e) { return e ? e->ToText() : XString(); }
}  // namespace

// Builds the text of an expression tree by recursing into the left and right children. Unlisted
// operators print fully parenthesized as left, symbol, right, so a tree holding b*c under an
// addition reads (a + (b * c)) and shows the grouping the parser chose.
XString XCodeExp::ToText() const {
    // Trees are as deep as the parser allows; a part that would run the stack short reads "...".
    if (uintptr_t(__builtin_frame_address(0)) < XScriptStackFloor(kTextStackMargin)) return XString(L"...");
    switch (op) {
    case EXP_CONST: return Value().Dump();
    case EXP_VAR:
        // A variable with a left child prints as name.member, using only the child's name and not
        // its full text.
        if (left) return FormatString(L"%s.%s", Str(name), Str(left->name));
        return XString(Str(name));
    case EXP_MEMBER: return XString(Str(name));
    case EXP_INDEX: return FormatString(L"%s[%s]", Str(name), TextOf(left).GetString());
    case EXP_CALL:
        // A call with no argument expression prints as f(void).
        return FormatString(L"%s(%s)", Str(name), left ? left->ToText().GetString() : L"void");
    case EXP_PREINC:
    // Prefix forms put the symbol before the operand; postfix forms fall to the default case and
    // print inside parentheses.
    case EXP_PREDEC: return FormatString(L"%s %s", XScriptOpName(op), TextOf(left).GetString());
    default:
        return FormatString(L"(%s %s %s)", TextOf(left).GetString(), XScriptOpName(op),
                            TextOf(right).GetString());
    }
}

void XScriptParser::DebugPrint(const wchar_t* format, ...) {
    // Debug text goes only to the engine's host; without an engine or host the call returns before
    // any formatting.
    if (!engine || !engine->host) return;
    va_list args;
    va_start(args, format);
    XString text = FormatStringV(format, args);
    va_end(args);
    engine->host->OnScriptDebug(text);
}

// Prints a chain of statements, one debug line each, following next until null. Each call indents
// one step ("....") deeper than the indent it is given, so top-level statements get four dots and
// a function body gets eight.
void XScriptParser::PrintCode(const XCode* node, const wchar_t* indent) {
    XString ind = XString(indent) + L"....";
    for (; node; node = node->next) {
        switch (node->kind) {
        // An empty statement prints as a bare ";" with no indent.
        case XCODE_EMPTY: DebugPrint(L";"); break;
        case XCODE_VARDECL: {
            auto* d = static_cast<const XCodeVarDecl*>(node);
            DebugPrint(L"%s %s;", ind.GetString(),
                       FormatString(L"%s %s", XScriptTypeName(d->type), Str(d->name)).GetString());
            break;
        }
        case XCODE_EXP:
            DebugPrint(L"%s %s", ind.GetString(), static_cast<const XCodeExp*>(node)->ToText().GetString());
            break;
        case XCODE_STRUCTDEF:
            DebugPrint(L"%s %s", ind.GetString(),
                       FormatString(L"struct %s {... };",
                                    static_cast<const XCodeStructDef*>(node)->name.GetString())
                           .GetString());
            break;
        case XCODE_FUNCDEF: {
            auto* f = static_cast<const XCodeFuncDef*>(node);
            XString params;
            for (const XCodeVarDecl* p = f->params; p; p = static_cast<const XCodeVarDecl*>(p->next)) {
                // Parameters are joined by a comma with no space, e.g. "int a,int b".
                if (p != f->params) params += L',';
                params += FormatString(L"%s %s", XScriptTypeName(p->type), Str(p->name));
            }
            DebugPrint(L"%s %s", ind.GetString(),
                       FormatString(L"%s %s(%s)", XScriptTypeName(f->returnType.tag),
                                    f->mangledName.GetString(), params.GetString())
                           .GetString());
            PrintCode(f->body, ind);
            break;
        }
        case XCODE_BLOCK:
            // The braces print at the block's own indent, and its statements print one step
            // deeper.
            DebugPrint(L"%s {", ind.GetString());
            PrintCode(static_cast<const XCodeBlock*>(node)->list, ind);
            DebugPrint(L"%s }", ind.GetString());
            break;
        case XCODE_RETURN:
            DebugPrint(L"%s %s;", ind.GetString(),
                       FormatString(L"return %s", TextOf(static_cast<const XCodeReturn*>(node)->value).GetString())
                           .GetString());
            break;
        case XCODE_BREAK: DebugPrint(L"%s %s;", ind.GetString(), L"break"); break;
        case XCODE_IF: {
            auto* i = static_cast<const XCodeIf*>(node);
            DebugPrint(L"%s %s ", ind.GetString(),
                       FormatString(L"if (%s) ", TextOf(i->cond).GetString()).GetString());
            // The branches print below the header, each one step deeper; the else line appears
            // only when an else branch exists.
            PrintCode(i->thenCode, ind);
            if (i->elseCode) {
                DebugPrint(L"%s else ", ind.GetString());
                PrintCode(i->elseCode, ind);
            }
            break;
        }
        case XCODE_FOR: {
            auto* f = static_cast<const XCodeFor*>(node);
            DebugPrint(L"%s %s ", ind.GetString(),
                       FormatString(L"for ( %s ; %s ; %s ) ", TextOf(f->init).GetString(),
                                    TextOf(f->cond).GetString(), TextOf(f->step).GetString())
                           .GetString());
            PrintCode(f->body, ind);
            break;
        }
        default: break;   // list heads and XCODE_NONE print nothing
        }
    }
}

// Prints the definitions list first and the top-level code list second, each under its own marker
// line.
void XScript::DumpAst() {
    program.DebugPrint(L"@@rDebug AST Tree - 시작=============");
    program.DebugPrint(L"@@rFUNC DEF");
    // Printing starts at the successor of the first defs node; with no defs list, nothing prints
    // under this heading.
    if (program.defs) program.PrintCode(program.defs->next, L"");
    program.DebugPrint(L"@@rCODE DEF");
    program.PrintCode(program.code, L"");
    program.DebugPrint(L"@@rDebug AST Tree - 끝===============");
}
