// The access-fault trap: a vectored exception handler that jumps back to the thread's armed
// trap.
#include "image/fault_trap.h"

#include <mutex>

namespace {

DWORD g_tlsSlot = TLS_OUT_OF_INDEXES;
std::once_flag g_installOnce;

LONG CALLBACK OnException(EXCEPTION_POINTERS* e)
{
    if (g_tlsSlot == TLS_OUT_OF_INDEXES || e->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    // TlsGetValue neither allocates nor takes a lock, so it is safe in the handler.
    auto* trap = static_cast<XFaultTrap*>(TlsGetValue(g_tlsSlot));
    if (!trap)
        return EXCEPTION_CONTINUE_SEARCH;
    trap->code = e->ExceptionRecord->ExceptionCode;
    TlsSetValue(g_tlsSlot, trap->previous);
    __builtin_longjmp(trap->jumpBuffer, 1);
}

void Install()
{
    g_tlsSlot = TlsAlloc();
    if (g_tlsSlot != TLS_OUT_OF_INDEXES)
        AddVectoredExceptionHandler(1, OnException);
}

}  // namespace

namespace fault_trap_detail {

XFaultTrap* Current()
{
    std::call_once(g_installOnce, Install);
    return g_tlsSlot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<XFaultTrap*>(TlsGetValue(g_tlsSlot));
}

void SetCurrent(XFaultTrap* trap)
{
    if (g_tlsSlot != TLS_OUT_OF_INDEXES)
        TlsSetValue(g_tlsSlot, trap);
}

}  // namespace fault_trap_detail
