// Members of the main window whose full behaviour comes with later pieces of the launcher:
// the notification icon, the rename editor and the drop target. Each holds the state the
// window and the message loop ask about; the drop target refuses every drop for now.
#pragma once
#include <windows.h>
#include <oleidl.h>
#include <shobjidl.h>
#include <shellapi.h>

#include <string>

// Characters of a notification tip, balloon title and balloon text, without the terminator.
constexpr size_t TRAY_TIP_CHARS = 127;
constexpr size_t TRAY_TITLE_CHARS = 63;
constexpr size_t TRAY_TEXT_CHARS = 255;
// The identifier of the launcher's notification icon.
constexpr UINT TRAY_ICON_ID = 1;

// The icon in the notification area.
struct TrayIcon {
    ~TrayIcon() { Remove(); }
    // NIM_DELETE of a left-over icon, NIM_ADD, then NOTIFYICON_VERSION_4; false without an
    // owner or when NIM_ADD fails.
    bool Add();
    // NIM_DELETE when the icon was added.
    void Remove();
    // A one-time information balloon (title and text cut to their limits).
    bool ShowBalloon(const std::wstring& title, const std::wstring& text);
    // Takes a new tip and, when the icon is shown, gives it to the shell (cut to its limit).
    bool SetTip(const std::wstring& text);

    HWND owner = nullptr;
    UINT callbackMessage = 0;
    // The shell call; tests record what reaches it.
    BOOL(WINAPI* notify)(DWORD message, NOTIFYICONDATAW* data) = Shell_NotifyIconW;
    HICON icon = nullptr;        // not owned: the window class's small icon
    std::wstring tip;
    bool added = false;
};

// The in-place rename editor: no window exists until renaming comes.
struct InlineEdit {
    // Ends an open edit, committing the text or not.
    void Finish(bool commit);
    bool IsOpen() const { return window && IsWindow(window); }

    HWND window = nullptr;
    bool finished = false;
};

// The window's OLE drop target.
class LauncherDropTarget : public IDropTarget {
public:
    // The object lives inside the main window: the count only tracks OLE's holds.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override;

    // RegisterDragDrop of window; false when refused.
    bool Register(HWND window);
    // RevokeDragDrop when registered, then the drag-image object is released.
    void Revoke();

    HWND window = nullptr;
    bool registered = false;
    IDropTargetHelper* dragImage = nullptr;   // one reference held, or null
    ULONG references = 0;
};
