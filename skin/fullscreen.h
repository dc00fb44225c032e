// XFullscreenHandler: the maximise handler of a root skin's host window. It keeps the window
// style in step with the maximised state, keeps a window region of the window's size while the
// window is restored, trims the maximised window's client rectangle to the monitor (leaving an
// auto-hiding taskbar a one-pixel gap so that it can still be revealed), and suppresses
// non-client painting.
//
// The handler is one subclass of the host window beside the skin's own (XWindowSubclass); it
// removes its subclass on WM_DESTROY and, while the window lives, in its destructor.
#pragma once
#include <windows.h>

#include <cstdint>

#include "skin/hostwindow.h"

// The window styles ApplyStyle keeps and sets: WS_POPUP, WS_BORDER and WS_DLGFRAME cleared;
// WS_CAPTION, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX set; WS_SYSMENU left as it was.
constexpr LONG XFULLSCREEN_STYLE_KEEP = 0x7F38FFFF;
constexpr LONG XFULLSCREEN_STYLE_SET = 0x00C70000;
// Undocumented non-client caption drawing message of themed windows; answered without drawing.
constexpr UINT XFULLSCREEN_WM_NCUAHDRAWCAPTION = 0x00AE;

// What the maximise handler needs to know of the taskbar.
struct XTaskbarState {
    bool exists = false;      // a window of class "Shell_TrayWnd" exists
    bool autoHide = false;    // ABM_GETSTATE reports ABS_AUTOHIDE
    RECT rect{};              // the taskbar's window rectangle
};
// Asks the system: FindWindowW("Shell_TrayWnd"), SHAppBarMessage(ABM_GETSTATE) and the
// taskbar's window rectangle; or the forced answer of SetTaskbarAnswer.
XTaskbarState QueryTaskbarState();
// Forces the answer of QueryTaskbarState (tests); null asks the system again.
void SetTaskbarAnswer(const XTaskbarState* state);

class XFullscreenHandler : public XWindowSubclass {
public:
    // options: manageRegion, suppressNcPaint, trimWhenRestored, keepLeftEdge (the skin
    // settings' full-screen options), then ignoreTaskbar.
    XFullscreenHandler(const bool options[4], bool ignoreTaskbarOption);
    // Removes the subclass while the window lives; a region the window never took is deleted.
    ~XFullscreenHandler() override;

    // The state of a new load: previousState = state, state 0, not paused, the region
    // forgotten.
    void ResetState();
    // Subclasses host when it is another window than before; true then (the caller makes the
    // window recalculate its frame), false when host is the window already attached.
    bool Attach(HWND host);

    // The host window's messages (see the class comment); true when handled with result.
    bool ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;
    // Sets the window style of the restored and maximised states; SetWindowLong only when the
    // style changes.
    void ApplyStyle();
    // Trims the proposed client rectangle of WM_NCCALCSIZE: by the monitor's sizing-frame
    // and padded-border width on the left (unless keepLeftEdge), right and bottom, and on the
    // top when maximised; restored only with trimWhenRestored. A maximised window on a monitor
    // with an auto-hiding taskbar loses one more pixel on the taskbar's side, unless
    // ignoreTaskbar. True when the rectangle was adjusted.
    bool AdjustMaximizedRect(RECT& proposed);
    // The width trimmed from each edge: SM_CXSIZEFRAME + SM_CXPADDEDBORDER at the DPI of the
    // window's monitor (of the rectangle's, of the primary one).
    int FrameBorder(const RECT& proposed) const;

    bool manageRegion = true;
    bool suppressNcPaint = true;
    bool trimWhenRestored = false;
    bool keepLeftEdge = false;
    bool ignoreTaskbar = true;
    int32_t state = 0;            // 0 restored, 2 maximised
    int32_t previousState = 0;
    bool paused = false;          // position changes are ignored
    HRGN region = nullptr;        // the window region set while restored (the window owns it)
    int32_t regionSize[2] = {};   // width and height of that region

private:
    void OnSize(HWND target, WPARAM kind, LPARAM size);
};
