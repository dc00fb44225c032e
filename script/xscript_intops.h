// The binary operators over two ints, as the evaluator and the flat forms compute them.
#pragma once
#include "script/xscript_code.h"
#include <climits>
#include <cstdint>

// The int result of op over a and b: wrapping at 32 bits, a division toward zero. False, with
// *r unchanged, for a zero divisor, the one overflowing quotient, and an operator that gives no
// int from two ints.
inline bool XScriptIntOperate(int32_t op, int32_t a, int32_t b, int32_t* r) noexcept {
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
    case EXP_ADD: *r = int32_t(ua + ub); return true;
    case EXP_SUB: *r = int32_t(ua - ub); return true;
    case EXP_MUL: *r = int32_t(ua * ub); return true;
    case EXP_DIV:
        if (b == 0 || (a == INT32_MIN && b == -1)) return false;
        *r = a / b;
        return true;
    case EXP_EQ: *r = a == b; return true;
    case EXP_NE: *r = a != b; return true;
    case EXP_LT: *r = a < b; return true;
    case EXP_GT: *r = a > b; return true;
    case EXP_LE: *r = a <= b; return true;
    case EXP_GE: *r = a >= b; return true;
    case EXP_ANDAND: *r = a != 0 && b != 0; return true;
    case EXP_OROR: *r = a != 0 || b != 0; return true;
    case EXP_BITOR: *r = int32_t(ua | ub); return true;
    default: return false;
    }
}
