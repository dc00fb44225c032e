/*
 * Keeps the process-wide log server base in a function-local static, set once from the build's
 * TOVIK_LOG_SERVER value with one final '/' removed; replacing it returns the old value.
 */
#include "setup/logserver.h"

#ifndef TOVIK_LOG_SERVER
#define TOVIK_LOG_SERVER L""
#endif

namespace {

XString WithoutFinalSlash(const XString& base) {
    if (!base.IsEmpty() && base.GetAt(base.GetLength() - 1) == L'/')
        return base.Left(base.GetLength() - 1);
    return base;
}

XString& Base() {
    static XString base = WithoutFinalSlash(TOVIK_LOG_SERVER);
    return base;
}

}  // namespace

XString GetLogServerBase() { return Base(); }

XString SetLogServerBase(const XString& base) {
    XString previous = Base();
    Base() = WithoutFinalSlash(base);
    return previous;
}
