// dropfiles.exe X Y PATH...: drops a file list at a screen point onto the window there, through
// the drop target that window registered, as a drag from another process would end (DragEnter,
// DragOver, Drop). Under Wine a real drag from another process never reaches Drop (the source's
// DoDragDrop fails with 0xC000001D), so this program takes the target the way Wine's drag loop
// does: RegisterDragDrop leaves the target marshalled in a file mapping named by the window
// property "WineMarshalledDropTarget"; the mapping is duplicated, unmarshalled, and called.
// Prints "<Drop result> <effect>" (hexadecimal); exit 1 when no target was found.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drop_test_util.h"

namespace {

// The target registered for window, or nullptr.
IDropTarget* UnmarshalTarget(HWND window) {
    HANDLE remoteMap = GetPropW(window, L"WineMarshalledDropTarget");
    if (!remoteMap) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!process) return nullptr;
    HANDLE map = nullptr;
    const BOOL duplicated = DuplicateHandle(process, remoteMap, GetCurrentProcess(), &map, 0, FALSE, DUPLICATE_SAME_ACCESS);
    CloseHandle(process);
    if (!duplicated) return nullptr;
    IDropTarget* target = nullptr;
    MEMORY_BASIC_INFORMATION info{};
    void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0);
    if (view && VirtualQuery(view, &info, sizeof(info))) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, info.RegionSize);
        if (memory) {
            memcpy(GlobalLock(memory), view, info.RegionSize);
            GlobalUnlock(memory);
            IStream* stream = nullptr;
            if (SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
                if (FAILED(CoUnmarshalInterface(stream, IID_IDropTarget, reinterpret_cast<void**>(&target))))
                    target = nullptr;
                stream->Release();
            } else {
                GlobalFree(memory);
            }
        }
    }
    if (view) UnmapViewOfFile(view);
    CloseHandle(map);
    return target;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return 2;
    if (FAILED(OleInitialize(nullptr))) return 3;
    const POINT point{_wtoi(argv[1]), _wtoi(argv[2])};
    std::vector<std::wstring> paths(argv + 3, argv + argc);
    HWND window = WindowFromPoint(point);
    IDropTarget* target = nullptr;
    for (HWND w = window; w && !target; w = GetParent(w)) target = UnmarshalTarget(w);
    if (!target) {
        printf("no target\n");
        return 1;
    }
    FakeData data(FileListBytes(paths));
    const POINTL at{point.x, point.y};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    HRESULT result = target->DragEnter(&data, MK_LBUTTON, at, &effect);
    if (SUCCEEDED(result)) {
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
        result = target->DragOver(MK_LBUTTON, at, &effect);
    }
    if (SUCCEEDED(result)) {
        effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
        result = target->Drop(&data, 0, at, &effect);
    }
    printf("%lx %lx\n", static_cast<unsigned long>(result), static_cast<unsigned long>(effect));
    target->Release();
    OleUninitialize();
    return 0;
}
