// A trap for access faults raised inside third-party code (the JPEG codec library), turning them
// into an error result instead of a crash.
//
// g++ has no __try/__except. The trap is a process-wide vectored exception handler plus one
// trap record per thread: RunTrappingAccessFaults arms a record with __builtin_setjmp, and when
// an access violation happens on that thread while the record is armed, the handler jumps back
// to it. The frames between the call and the fault are abandoned without their destructors, so
// the guarded code keeps no lock and owns nothing it cannot afford to leak; its state after a
// fault is to be treated as lost.
#pragma once
#include <windows.h>

#include <type_traits>

// One armed trap: the jump buffer, the fault's code and the trap it covers.
struct XFaultTrap {
    void* jumpBuffer[5];
    DWORD code;
    XFaultTrap* previous;
};

namespace fault_trap_detail {
// Registers the handler once per process and returns the thread's innermost armed trap.
XFaultTrap* Current();
void SetCurrent(XFaultTrap* trap);
}  // namespace fault_trap_detail

// Runs f() and returns 0, or EXCEPTION_ACCESS_VIOLATION when an access fault on this thread cut
// it short. f must not throw. Traps nest.
template <class F>
__attribute__((noinline)) DWORD RunTrappingAccessFaults(F&& f)
{
    static_assert(std::is_nothrow_invocable_v<F&>, "the guarded call must not throw");
    XFaultTrap trap{};
    trap.previous = fault_trap_detail::Current();
    if (__builtin_setjmp(trap.jumpBuffer) == 0) {
        fault_trap_detail::SetCurrent(&trap);
        f();
        fault_trap_detail::SetCurrent(trap.previous);
        return 0;
    }
    // The handler has already restored the covering trap.
    return trap.code;
}
