// LauncherDropTarget: the launcher window's OLE drop target. It accepts data that carries a file
// list (CF_HDROP), asks its callback whether the point can take a drop, shows the shell's drag
// image when the drag-image object exists, and hands dropped paths to the callback.
#pragma once
#include <windows.h>
#include <oleidl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

// What the drop target asks of the window, in this order.
class ILauncherDropTargetCallback {
public:
    // Whether the screen point takes a drop; updates the feedback (marker or tab highlight).
    virtual bool CanDropAt(POINT screenPoint) = 0;
    // Removes the feedback.
    virtual void OnDragLeave() = 0;
    // Takes the dropped paths at the screen point; false refuses the drop.
    virtual bool OnDropFiles(const std::vector<std::wstring>& paths, POINT screenPoint) = 0;

protected:
    ~ILauncherDropTargetCallback() = default;
};

class LauncherDropTarget : public IDropTarget {
public:
    LauncherDropTarget() = default;
    ~LauncherDropTarget() { Revoke(); }
    LauncherDropTarget(const LauncherDropTarget&) = delete;
    LauncherDropTarget& operator=(const LauncherDropTarget&) = delete;

    // The object lives inside its owner: the count only tracks OLE's holds and never deletes.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Each answers E_INVALIDARG for a null effect and writes the effect rule's answer:
    // copy when allowed, else link, else none; none while the drag carries no file list, no
    // callback exists, the window is disabled or the callback refuses the point.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    // Hands the file list's paths to the callback; E_OUTOFMEMORY when collecting them runs out.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

    // RegisterDragDrop of target; on success the window and the callback are kept.
    bool Register(HWND target, ILauncherDropTargetCallback* owner);
    // RevokeDragDrop when a window is kept; forgets window and callback and releases the
    // drag-image object.
    void Revoke();
    // The paths of a CF_HDROP medium: lengths asked first; a length of 0 or all bits set, or a
    // second answer that differs, skips the file. Throws std::bad_alloc.
    static std::vector<std::wstring> PathsOfDrop(HDROP drop);

    HWND window = nullptr;
    ILauncherDropTargetCallback* callback = nullptr;
    bool accepting = false;
    IDropTargetHelper* dragImage = nullptr;   // one reference held, or null
    volatile LONG references = 0;

private:
    DWORD Effect(POINTL point, DWORD allowed);
};
