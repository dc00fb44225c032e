// dragsource.exe X Y RESULT PATH...: a drag source in a process of its own, as another program
// that drags files would be. It shows a small top-most window at (X, Y), waits up to ten seconds
// for a left press on it, then writes RESULT.pressed, runs DoDragDrop of a file list (CF_HDROP)
// holding the paths with copy and link allowed, and writes "<result> <effect>" (hexadecimal) to
// RESULT. Exit 0 after a drag, 1 when no press came, 2 for bad arguments, 3 and 4 when OLE or
// the window cannot be had.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drop_test_util.h"

namespace {

constexpr DWORD kPressWaitMs = 10000;
constexpr int kWindowSize = 100;

class ButtonSource : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDropSource) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const int x = _wtoi(argv[1]), y = _wtoi(argv[2]);
    const std::wstring result = argv[3];
    const std::vector<std::wstring> paths(argv + 4, argv + argc);
    if (FAILED(OleInitialize(nullptr))) return 3;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = HBRUSH(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"TovikDragSource";
    if (!RegisterClassW(&windowClass)) return 4;
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"TovikDragSource", L"drag source", WS_POPUP | WS_VISIBLE, x, y,
                                  kWindowSize, kWindowSize, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return 4;
    const DWORD start = GetTickCount();
    bool pressed = false;
    while (!pressed && GetTickCount() - start < kPressWaitMs) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_LBUTTONDOWN) pressed = true;
            DispatchMessageW(&msg);
        }
        if (!pressed) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    HRESULT outcome = E_ABORT;
    DWORD effect = DROPEFFECT_NONE;
    if (pressed) {
        // A mark that the press arrived, for a drag that never returns.
        if (FILE* mark = _wfopen((result + L".pressed").c_str(), L"w")) fclose(mark);
        FakeData data(FileListBytes(paths));
        ButtonSource source;
        outcome = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    }
    if (FILE* out = _wfopen(result.c_str(), L"w")) {
        fprintf(out, "%lx %lx\n", static_cast<unsigned long>(outcome), static_cast<unsigned long>(effect));
        fclose(out);
    }
    DestroyWindow(window);
    OleUninitialize();
    return pressed ? 0 : 1;
}
