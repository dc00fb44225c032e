// XComboBox: the skin's drop-down list box, the control of the tag "ComboBox".
//
// A combo box is a button that shows the text of the item picked last. A completed click opens
// XSkinListWnd, a real top-level pop-up window below the control at the control's width and
// ListHeight, drawn by the program itself. The pop-up takes the keyboard focus while it is open;
// a subclass of the host window keeps the host's title bar drawn active meanwhile. A click on a
// row sets the combo box's text and reports WM_XSKINNOTIFY_COMBOBOX_CHANGED with the control's
// ID. The items come from the Data child elements. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include "common/xstring.h"
#include "skin/controls/button.h"
#include "skin/controls/listbox.h"
#include "skin/hostwindow.h"

class XComboBox;

// The ListHeight of a combo box that names none, in pixels (not scaled with the DPI).
constexpr int32_t XCOMBOBOX_DEFAULT_LIST_HEIGHT = 100;
// Window class of the drop-down list.
constexpr const wchar_t* XSKINLISTWND_CLASS = L"XSkinListWnd";
// Style of the drop-down: WS_POPUP | WS_VISIBLE | WS_DLGFRAME | 0x00010000.
constexpr DWORD XSKINLISTWND_STYLE = 0x90410000;
// Row height of the drop-down until its font is measured.
constexpr int32_t XSKINLISTWND_DEFAULT_ITEM_HEIGHT = 16;
// Lists of at most this many items scroll to a row in single animated steps.
constexpr int32_t XSKINLISTWND_ANIMATE_MAX_ITEMS = 50;
// Milliseconds between two animated scroll steps, and the pause after a row is picked.
constexpr DWORD XSKINLISTWND_ANIMATE_STEP_MS = 10;
constexpr DWORD XSKINLISTWND_PICK_PAUSE_MS = 100;
// Drop-down colours (COLORREF) in dark mode.
constexpr COLORREF XSKINLISTWND_DARK_BACKGROUND = 0x202020;
constexpr COLORREF XSKINLISTWND_DARK_TEXT = 0xFFFFFF;
constexpr COLORREF XSKINLISTWND_DARK_SELECTION = 0xFFD5C4;
constexpr COLORREF XSKINLISTWND_DARK_FRAME = 0xFFFFFF;

// The drop-down's subclass of the host window: while active, a deactivation of the host
// (WM_NCACTIVATE with wParam 0) is answered by posting WM_NCACTIVATE (1, lParam), so that the
// host keeps an active title bar while the pop-up has the focus.
class XSkinListWndSubClasser : public XWindowSubclass {
public:
    bool ProcessMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                        LRESULT& result) override;

    int32_t active = 1;
};

// The drop-down list window of a combo box.
class XSkinListWnd {
public:
    // A closed list of a copy of items; the window is made by Create.
    XSkinListWnd(XSkinSettings* settings, const XStringArray& items);
    // Removes the host subclass, destroys the window.
    ~XSkinListWnd();
    XSkinListWnd(const XSkinListWnd&) = delete;
    XSkinListWnd& operator=(const XSkinListWnd&) = delete;

    // Subclasses host, makes the window (owned by host) and its two scroll-bar children and
    // measures the rows. False, with nothing left behind, when a window cannot be made.
    bool Create(HINSTANCE instance, HWND host, XComboBox* owner);
    // Closes the list: hidden without activation, nothing highlighted, the first row on top.
    void Hide();
    bool IsOpen() const { return hwnd && IsWindowVisible(hwnd); }

    // The message handler; handled is cleared for the default window procedure.
    LRESULT ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    // Double-buffered drawing of the rows.
    void Paint();
    // Places the scroll bar along the right edge and the grip below it.
    void LayoutScrollBars();
    // Rows per page, the scroll range, the bars shown only when not all rows fit, and the top
    // row kept on the last page.
    void UpdateScrollInfo();
    // The row under a client point (the scroll bar excluded), which becomes the selection; -1.
    int ItemFromPoint(POINT point);
    // HTBOTTOMRIGHT over the grip square at the window's bottom-right corner, else HTCLIENT.
    LRESULT HitTestGrip(POINT screenPoint);
    // Scroll bar to the top row, window invalidated, pending paints run.
    void Redraw();
    // Scrolls so that row index is shown; false when it was shown already.
    bool EnsureVisible(int index, bool animate);
    // Width taken by the scroll bar: SM_CYVSCROLL while it is shown, else 0.
    int ScrollBarWidth() const;

    XSkinSettings* settings = nullptr;
    XStringArray items;
    XString textBuffer;
    HWND scrollBar = nullptr;
    HWND sizeGrip = nullptr;
    int32_t topIndex = 0;
    int32_t itemHeight = XSKINLISTWND_DEFAULT_ITEM_HEIGHT;
    int32_t pageSize = 0;
    int32_t selection = -1;
    int32_t itemCount = 0;
    XComboBox* owner = nullptr;
    HWND hostWindow = nullptr;
    XSkinListWndSubClasser* subclasser = nullptr;   // owned
    HWND hwnd = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnKeyDown(UINT key);
    void OnVScroll(int code, int position);
    void OnMouseWheel(int delta);
    void OnLButtonDown(POINT point);
    void OnNcPaint();
    bool Dark() const { return settings && settings->darkMode; }
};

// Dispatches the thread's pending WM_PAINT messages; a WM_QUIT met on the way is posted again
// and ends the pump.
void PumpPaintMessages();

class XComboBox : public XButton {
public:
    explicit XComboBox(XSkinSettings* settings);
    ~XComboBox() override;

    // The button's attributes (an anonymous combo box gets an automatic ID), then ListHeight.
    bool LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) override;
    // The button's Reset; the list forgotten (not destroyed), ListHeight 100, no selection.
    void Reset() override;
    // A completed click opens the list below the control, or closes an open one. 0 when the
    // control is not usable or its state did not change.
    int OnLButtonUp(POINT point, int nonClient) override;
    // A Data element with a Text attribute adds an item.
    void AddItem(const XXmlElement* element) override;
    // The list's pick: the list closes, the item's text becomes the control's text and
    // WM_XSKINNOTIFY_COMBOBOX_CHANGED (ID, 0) goes to the host.
    virtual void OnListSelect();

    XSkinListWnd* listWnd = nullptr;   // owned; made on the first open
    int32_t listHeight = XCOMBOBOX_DEFAULT_LIST_HEIGHT;
    int32_t selection = -1;
    XStringArray items;
};
