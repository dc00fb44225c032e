// dragsource.exe PATH RESULT: a drag source in a process of its own. It shows a small window at
// (600, 0), waits up to ten seconds for a left press on it, then writes RESULT.pressed, runs
// DoDragDrop of a file list holding PATH with copy and link allowed, and writes "<result>
// <effect>" (hexadecimal) to RESULT.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "drop_test_util.h"

namespace {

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
    if (argc != 3) return 2;
    if (FAILED(OleInitialize(nullptr))) return 3;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = HBRUSH(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"TovikDragSource";
    if (!RegisterClassW(&windowClass)) return 4;
    HWND window = CreateWindowExW(WS_EX_TOPMOST, L"TovikDragSource", L"drag source", WS_POPUP | WS_VISIBLE, 600, 0, 100, 100,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) return 4;
    const DWORD start = GetTickCount();
    bool pressed = false;
    while (!pressed && GetTickCount() - start < 10000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_LBUTTONDOWN) pressed = true;
            DispatchMessageW(&msg);
        }
        if (!pressed) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    HRESULT result = E_ABORT;
    DWORD effect = DROPEFFECT_NONE;
    if (pressed) {
        // A mark that the press arrived, for a drag that never returns.
        if (FILE* mark = _wfopen((std::wstring(argv[2]) + L".pressed").c_str(), L"w")) fclose(mark);
        FakeData data(FileListBytes({argv[1]}));
        ButtonSource source;
        result = DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    }
    if (FILE* out = _wfopen(argv[2], L"w")) {
        fprintf(out, "%lx %lx\n", static_cast<unsigned long>(result), static_cast<unsigned long>(effect));
        fclose(out);
    }
    DestroyWindow(window);
    OleUninitialize();
    return 0;
}
