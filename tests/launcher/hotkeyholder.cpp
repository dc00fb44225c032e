// hotkeyholder MODIFIERS KEY EVENT: registers the global hot key (decimal modifiers and
// virtual key), sets the named event when it holds it, then waits until it is ended. Exit code
// 1 when the key could not be registered.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const UINT modifiers = UINT(wcstoul(argv[1], nullptr, 10));
    const UINT key = UINT(wcstoul(argv[2], nullptr, 10));
    if (!RegisterHotKey(nullptr, 1, modifiers | MOD_NOREPEAT, key)) return 1;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    if (!ready) return 3;
    SetEvent(ready);
    CloseHandle(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
