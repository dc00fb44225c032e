/*
 * Implements an OLE drop target that accepts only drags carrying a CF_HDROP file list. DragEnter
 * records in accepting whether the data has that format. DragOver and Drop then recompute the
 * effect from accepting, the window's enabled state and the callback's CanDropAt, and the
 * drag-image helper, when set, is told of each step. Drop reads the paths and hands them to
 * OnDropFiles; like DragLeave, it then clears accepting and calls OnDragLeave. Register must
 * succeed before drags arrive, and Revoke undoes it.
 */
#include "launcher/droptarget.h"

#include <shellapi.h>

#include <cstring>
#include <new>

namespace {

// A file list in global memory, for any index and the content aspect.
FORMATETC FileListFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

HRESULT STDMETHODCALLTYPE LauncherDropTarget::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // Called from another process, the identifier may sit unaligned in the call's buffer: it is
    // copied before it is read.
    IID id;
    memcpy(&id, &riid, sizeof(id));
    // Both identities return the same interface pointer, counted once more.
    if (id == IID_IUnknown || id == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE LauncherDropTarget::AddRef() { return ULONG(InterlockedIncrement(&references)); }
ULONG STDMETHODCALLTYPE LauncherDropTarget::Release() { return ULONG(InterlockedDecrement(&references)); }

DWORD LauncherDropTarget::Effect(POINTL point, DWORD allowed) {
    // Example: a drag allowing move and copy gets copy; one allowing only link gets link; one
    // allowing only move gets none.
    if (!accepting || !callback || !IsWindowEnabled(window) || !callback->CanDropAt(POINT{point.x, point.y}))
        return DROPEFFECT_NONE;
    if (allowed & DROPEFFECT_COPY) return DROPEFFECT_COPY;
    if (allowed & DROPEFFECT_LINK) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

HRESULT STDMETHODCALLTYPE LauncherDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    FORMATETC format = FileListFormat();
    // Decided once per drag, since DragOver does not receive the data object.
    accepting = data && data->QueryGetData(&format) == S_OK;
    *effect = accepting ? Effect(point, *effect) : DROPEFFECT_NONE;
    if (dragImage && data) {
        POINT at{point.x, point.y};
        // The helper gets the computed effect, none included.
        dragImage->DragEnter(window, data, &at, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LauncherDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = Effect(point, *effect);
    if (dragImage) {
        POINT at{point.x, point.y};
        dragImage->DragOver(&at, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LauncherDropTarget::DragLeave() {
    accepting = false;
    if (callback) callback->OnDragLeave();
    if (dragImage) dragImage->DragLeave();
    return S_OK;
}

std::vector<std::wstring> LauncherDropTarget::PathsOfDrop(HDROP drop) {
    std::vector<std::wstring> paths;
    // Index 0xFFFFFFFF asks for the number of files.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0 || length == 0xFFFFFFFF) continue;
        // Lengths exclude the terminator, so the buffer gets one more character and the terminator
        // is cut off afterwards.
        std::wstring path(size_t(length) + 1, L'\0');
        if (DragQueryFileW(drop, i, path.data(), length + 1) != length) continue;
        path.resize(length);
        paths.push_back(std::move(path));
    }
    return paths;
}

HRESULT STDMETHODCALLTYPE LauncherDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = Effect(point, *effect);
    if (dragImage && data) {
        POINT at{point.x, point.y};
        dragImage->Drop(data, &at, *effect);
    }
    HRESULT answer = S_OK;
    // Paths are read only when the effect allows a drop; whenever GetData succeeded, the medium is
    // released.
    if (*effect != DROPEFFECT_NONE && data && callback) {
        std::vector<std::wstring> paths;
        FORMATETC format = FileListFormat();
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            if (medium.tymed == TYMED_HGLOBAL) {
                try {
                    paths = PathsOfDrop(static_cast<HDROP>(medium.hGlobal));
                } catch (const std::bad_alloc&) {
                    paths.clear();
                    answer = E_OUTOFMEMORY;
                }
            }
            ReleaseStgMedium(&medium);
        }
        // An empty list or a refusal by OnDropFiles reports none to the source.
        if (paths.empty())
            *effect = DROPEFFECT_NONE;
        else if (!callback->OnDropFiles(paths, POINT{point.x, point.y}))
            *effect = DROPEFFECT_NONE;
    } else {
        *effect = DROPEFFECT_NONE;
    }
    accepting = false;
    // OLE sends no DragLeave after Drop, so the feedback is removed here.
    if (callback) callback->OnDragLeave();
    return answer;
}

bool LauncherDropTarget::Register(HWND target, ILauncherDropTargetCallback* owner) {
    // Window and callback stay unset when registration fails, so Revoke then has nothing to
    // revoke.
    if (FAILED(RegisterDragDrop(target, this))) return false;
    window = target;
    callback = owner;
    return true;
}

void LauncherDropTarget::Revoke() {
    if (window) RevokeDragDrop(window);
    window = nullptr;
    callback = nullptr;
    accepting = false;
    if (dragImage) {
        dragImage->Release();
        dragImage = nullptr;
    }
}
