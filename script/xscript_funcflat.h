// Int functions laid out flat: script functions that work on ints alone and run without scopes.
//
// An int function has only int parameters (scalars, distinct names) and an int return type, and
// its body is made only of int local declarations (scalars, optionally initialised; a name
// declared once in the function, not a parameter's name, used only after its declaration in
// its block), assignments and increments/decrements of those locals and parameters, if/else,
// for loops and break over int conditions, blocks, expression statements and
// `return <int expression>;`, on every path. Its expressions are built of int constants, those
// variables, the binary int operators (xscript_intops.h), unary -, +, ~, ! and calls of other
// int functions with int arguments. Anything else (a free name, which dynamic scoping would find
// in a caller's scopes; a global; a host function or a built-in; strings, doubles, structs,
// arrays; falling off the end of the body) leaves the function to the tree.
//
// Such a function writes nothing but its own variables and reports nothing while it succeeds,
// so it runs over frames of ints instead of scopes; a run that meets anything it cannot do gives
// up with nothing observable done, and the tree runs the call from its start (see
// XScript::CallFlat).
#pragma once
#include "script/xscript_code.h"
#include <cstdint>
#include <vector>

struct XScriptFuncCode {
    enum Op : int16_t {
        kConst,         // push a
        kLoad,          // push slot a
        kStore,         // pop into slot a
        kStoreK,        // slot a = b
        kStep,          // slot a += b (1 or -1), wrapping
        kBinary,        // pop b, pop a, push a sub b
        kBinaryK,       // top = top sub b
        kBinaryVK,      // push slot a sub b
        kBinaryVV,      // push slot a sub slot b
        kUnary,         // top = sub top (EXP_NEG, EXP_PLUS, EXP_BITNOT, EXP_NOT)
        kPop,           // drop the top
        kJump,          // go to a
        kJumpIfNot,     // pop; go to a when 0
        kJumpIfNotVK,   // go to a unless slot b sub c
        kCall,          // call callee a with the top b values as its arguments; push its value
        kReturn,        // return the top
        kReturnVar,     // return slot a
        kFallOff,       // the end of the body, never reached (every path returns)
    };
    struct Ins {
        int16_t op;
        int16_t sub;   // the operator (an XCodeOp) where there is one
        int32_t a = 0;
        int32_t b = 0;
        int32_t c = 0;
    };
    // The most instructions, variables, operand stack values and calls per argument list of one
    // function, and the deepest nesting of its statements and expressions; a larger function
    // runs through the tree.
    static constexpr int32_t kMaxCode = 8192;
    static constexpr int32_t kMaxSlots = 256;
    static constexpr int32_t kMaxStack = 64;
    static constexpr int32_t kMaxNest = 128;

    std::vector<Ins> code;
    std::vector<XCodeFuncDef*> callees;   // the functions its calls name, for the generation it
                                          // was made in
    int32_t params = 0;                   // slots 0 .. params-1
    int32_t slots = 0;                    // the parameters, then the locals
    int32_t maxStack = 0;                 // the operand stack it needs above its slots
    uint32_t treeBytes = 0;               // native stack the tree may take for one call of it
};

// Judges f for the program's current function-table generation, making its flat form when it is
// an int function: true when f has one. The judgement holds until the generation changes.
// Nothing is thrown; running out of memory leaves f to the tree.
bool XScriptPrepareFlat(const XScriptParser& program, XCodeFuncDef* f) noexcept;
