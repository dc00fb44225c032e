/*
 * Implements the combo box: a skin button whose click opens a pop-up list of its Item texts and
 * turns a picked row into its text and a change notification to the host. XSkinListWnd is that
 * pop-up, a tool window owned by the host with a child scroll bar and size grip, which it paints
 * itself and scrolls through topIndex and pageSize from keys, wheel and mouse.
 * XSkinListWndSubClasser hooks the host while the list lives and keeps the host's title bar active
 * while the list holds the activation. The combo box creates the list on first open and places it
 * below itself; a picked row calls back OnListSelect, which hides the list and notifies, and
 * neither object is used after that callback.
 */
#include "skin/controls/combobox.h"

#include <uxtheme.h>

#include <algorithm>
#include <cstdint>

#include "skin/builtin_controls.h"
#include "skin/controls/factories.h"
#include "skin/idtable.h"
#include "skin/skin.h"
#include "skin/sysutil.h"
#include "skin/xmlutil.h"

namespace {

// The theme the drop-down's scroll bars get in dark mode.
constexpr const wchar_t* kDarkScrollBarTheme = L"darkmode_explorer";
// Title of the size-grip child.
constexpr const wchar_t* kGripTitle = L"GRIP";

// Registers the drop-down's window class once per module instance; false when the system
// refuses.
bool RegisterListClass(HINSTANCE instance, WNDPROC procedure) {
    // A class already registered in this instance is reused as it stands, with whatever procedure
    // it was registered with.
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExW(instance, XSKINLISTWND_CLASS, &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = XSKINLISTWND_CLASS;
    // A registration by someone else between the check and this call also counts as success.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A rectangle filled with a colour through ExtTextOut's opaque background.
void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
    // ETO_OPAQUE with no text fills the rectangle with the background colour; the DC keeps that
    // background colour afterwards.
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
}

// The point of a mouse message: the signed 16-bit halves of lParam.
POINT PointOf(LPARAM lParam) { return POINT{int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))}; }

// Reads the style bit rather than IsWindowVisible, so a child counts as shown even while its
// parent list is hidden.
bool HasVisibleStyle(HWND window) {
    return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

// Dispatches only pending WM_PAINT messages, so the list repaints during the sleeps of a scroll
// animation or a pick while other input stays queued; a WM_QUIT met here is posted again and ends
// the pump.
void PumpPaintMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(int(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// --- XSkinListWndSubClasser ------------------------------------------------------------------

bool XSkinListWndSubClasser::ProcessMessage(HWND target, UINT message, WPARAM wParam,
                                            LPARAM lParam, LRESULT& result) {
    // Acts only while active and only on a deactivating WM_NCACTIVATE (wParam 0); false leaves
    // every other message to the host.
    if (message != WM_NCACTIVATE || !active || wParam != 0) return false;
    // The pop-up took the activation: the host keeps its active title bar.
    PostMessageW(target, WM_NCACTIVATE, 1, lParam);
    // Handled here, the deactivation never reaches the host's procedure, so its title bar is not
    // repainted inactive.
    result = TRUE;
    return true;
}

// --- XSkinListWnd ----------------------------------------------------------------------------

XSkinListWnd::XSkinListWnd(XSkinSettings* skinSettings, const XStringArray& source)
    : settings(skinSettings) {
    // A copy that cannot be made whole keeps the items copied so far.
    items.AddAll(source);
}

// The subclass is removed and freed first, so WM_DESTROY during DestroyWindow finds no subclasser
// to unhook again.
XSkinListWnd::~XSkinListWnd() {
    items.RemoveAll();
    if (subclasser) {
        subclasser->Unsubclass();
        delete subclasser;
        subclasser = nullptr;
    }
    if (hwnd) {
        // A local copy, because WindowProc clears hwnd, scrollBar and sizeGrip on WM_NCDESTROY
        // while DestroyWindow runs; the child windows go with their parent.
        const HWND window = hwnd;
        DestroyWindow(window);
        // WM_NCDESTROY has detached the window from this object.
        hwnd = nullptr;
    }
    textBuffer.Empty();
}

// Passes this as creation data so WindowProc can bind the window to the object. False when
// registration or creation fails; the subclasser then stays hooked until the destructor, and owner
// and hostWindow are set only on success.
bool XSkinListWnd::Create(HINSTANCE instance, HWND host, XComboBox* comboBox) {
    if (!instance) instance = GetModuleHandleW(nullptr);
    selection = -1;
    itemHeight = XSKINLISTWND_DEFAULT_ITEM_HEIGHT;
    topIndex = 0;

    // Active from the start, so the host's title bar stays active when the list first takes the
    // activation.
    subclasser = new XSkinListWndSubClasser();
    subclasser->active = 1;
    // Without the subclass only the host's title-bar look is lost.
    subclasser->Subclass(host);

    if (!RegisterListClass(instance, &XSkinListWnd::WindowProc)) return false;
    hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, XSKINLISTWND_CLASS, L"", XSKINLISTWND_STYLE, 0, 0, 0,
                           0, host, nullptr, instance, this);
    if (!hwnd) return false;

    // SM_CYVSCROLL is the width of both children; their real place and height come from
    // LayoutScrollBars.
    const int barWidth = GetSystemMetrics(SM_CYVSCROLL);
    scrollBar = CreateWindowExW(0, L"SCROLLBAR", nullptr,
                                WS_CHILD | WS_VISIBLE | SBS_VERT | SBS_LEFTALIGN, 0, 0, barWidth,
                                100, hwnd, nullptr, instance, nullptr);
    sizeGrip = CreateWindowExW(0, L"SCROLLBAR", kGripTitle,
                               WS_CHILD | WS_VISIBLE | SBS_SIZEBOXBOTTOMRIGHTALIGN | SBS_SIZEGRIP,
                               0, 0, barWidth, 100, hwnd, nullptr, instance, nullptr);
    if (Dark()) {
        if (scrollBar) SetWindowTheme(scrollBar, kDarkScrollBarTheme, nullptr);
        if (sizeGrip) SetWindowTheme(sizeGrip, kDarkScrollBarTheme, nullptr);
    }
    // The grip is disabled and only drawn; sizing works through WM_NCHITTEST reporting
    // HTBOTTOMRIGHT over its corner.
    if (sizeGrip) EnableWindow(sizeGrip, FALSE);

    LayoutScrollBars();
    // Counted once: the list keeps its own copy of the items, so items the combo box gains later
    // never reach an existing list.
    itemCount = items.GetCount();
    if (scrollBar) SetScrollPos(scrollBar, SB_CTL, 0, TRUE);
    // Runs with the default row height; the WM_SIZE of the first placement computes it again with
    // the measured one.
    UpdateScrollInfo();

    // Row height is the default GUI font's height plus external leading plus 2, at least 1:
    // tmHeight 13 with no leading gives 15. Without a DC the default stays.
    if (HDC dc = GetDC(hwnd)) {
        const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics))
            itemHeight = std::max<int32_t>(1, metrics.tmHeight + metrics.tmExternalLeading + 2);
        SelectObject(dc, old);
        ReleaseDC(hwnd, dc);
    }
    owner = comboBox;
    hostWindow = host;
    return true;
}

void XSkinListWnd::Hide() {
    if (!hwnd) return;
    // A closed list no longer keeps the host's title bar active.
    if (subclasser) subclasser->active = 0;
    // Checked before hiding, since hiding an active window lets the system pass the activation on.
    const bool wasActive = GetActiveWindow() == hwnd;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    // A hidden list must not keep the activation and the keyboard: they go back to the host.
    if (wasActive && hwnd && GetActiveWindow() == hwnd && hostWindow && IsWindow(hostWindow))
        SetActiveWindow(hostWindow);
    // Checked again after calls that can run this window's procedure.
    if (!hwnd) return;
    // The next open shows nothing highlighted and the first row on top.
    selection = -1;
    topIndex = 0;
    if (scrollBar) SetScrollPos(scrollBar, SB_CTL, 0, FALSE);
}

// 0 while the bar is hidden, so the rows then span the whole client width.
int XSkinListWnd::ScrollBarWidth() const {
    return HasVisibleStyle(scrollBar) ? GetSystemMetrics(SM_CYVSCROLL) : 0;
}

// The bar fills the right column from one pixel above the top down to the grip: a 200x150 client
// with 17-pixel metrics puts the bar at x 183, y -1, height 134, and the grip at y 134, height 16.
void XSkinListWnd::LayoutScrollBars() {
    if (!hwnd) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int W = client.right, H = client.bottom;
    const int w = GetSystemMetrics(SM_CYVSCROLL);
    const int h = H + 1 - GetSystemMetrics(SM_CYHSCROLL);
    if (scrollBar) {
        MoveWindow(scrollBar, W - w, -1, w, h, TRUE);
        SetScrollPos(scrollBar, SB_CTL, topIndex, FALSE);
    }
    if (sizeGrip) MoveWindow(sizeGrip, W - w, h, w, H - h, TRUE);
}

// An empty list keeps its bars as they are. pageSize counts whole rows: a 150-high client with
// 15-pixel rows gives 10.
void XSkinListWnd::UpdateScrollInfo() {
    if (!hwnd || itemCount <= 0) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    pageSize = itemHeight > 0 ? client.bottom / itemHeight : 0;
    if (scrollBar) {
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = itemCount - 1;
        info.nPage = UINT(std::max(pageSize, 0));
        SetScrollInfo(scrollBar, SB_CTL, &info, TRUE);
    }
    // With 8 items and a page of 10, 7 < 10 and both children are hidden.
    const bool allFit = itemCount - 1 < pageSize;
    if (scrollBar) ShowWindow(scrollBar, allFit ? SW_HIDE : SW_SHOW);
    if (sizeGrip) ShowWindow(sizeGrip, allFit ? SW_HIDE : SW_SHOW);
    // Pulls the top back so the last page is full: 30 items, page 10 and top 25 give 30 < 35, so
    // the top becomes 20.
    if (int64_t(itemCount) < int64_t(topIndex) + pageSize) {
        topIndex = std::max(0, itemCount - pageSize);
        if (scrollBar) SetScrollPos(scrollBar, SB_CTL, topIndex, TRUE);
    }
}

// A hit also becomes the selection, which is how hovering highlights a row. Points left of x 2,
// over the scroll bar or past the last row miss: y 40 with 15-pixel rows and top 3 gives row 5.
int XSkinListWnd::ItemFromPoint(POINT point) {
    if (!hwnd || itemHeight <= 0) return -1;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int right = client.right - ScrollBarWidth();
    if (point.x < 2 || point.x >= right || point.y < 0) return -1;
    // The rows lie one below the other from the top row on: the row is found by division.
    const int64_t row = int64_t(topIndex) + point.y / itemHeight;
    if (row >= itemCount) return -1;
    selection = int32_t(row);
    return selection;
}

// Computed from the window rectangle in screen coordinates, whether the grip is shown or not.
LRESULT XSkinListWnd::HitTestGrip(POINT screenPoint) {
    RECT window{};
    if (!hwnd || !GetWindowRect(hwnd, &window)) return HTCLIENT;
    const RECT grip{window.right - GetSystemMetrics(SM_CYVSCROLL),
                    window.bottom - GetSystemMetrics(SM_CXVSCROLL), window.right, window.bottom};
    return PtInRect(&grip, screenPoint) ? HTBOTTOMRIGHT : HTCLIENT;
}

// Invalidation alone would wait for the message loop; pumping paint shows the new top row at once,
// which the animation steps need.
void XSkinListWnd::Redraw() {
    if (scrollBar) SetScrollPos(scrollBar, SB_CTL, topIndex, TRUE);
    if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
    PumpPaintMessages();
}

// False when index is already on screen. Otherwise the top moves one row at a time, pausing and
// painting per step when animate is set, until index is the last visible row going down or the top
// row going up: page 10, top 0, index 14 end with top 5.
bool XSkinListWnd::EnsureVisible(int index, bool animate) {
    if (index == topIndex || (topIndex < index && int64_t(index) < int64_t(topIndex) + pageSize))
        return false;
    const auto step = [&] {
        if (!animate) return;
        Redraw();
        Sleep(XSKINLISTWND_ANIMATE_STEP_MS);
        PumpPaintMessages();
    };
    if (index > topIndex) {
        while (topIndex < itemCount - pageSize && int64_t(topIndex) + pageSize <= index) {
            ++topIndex;
            step();
        }
    } else {
        while (topIndex > 0 && index < topIndex) {
            --topIndex;
            step();
        }
    }
    Redraw();
    return true;
}

// Drawn into a memory bitmap as wide as the rows area and copied in one BitBlt; when the DC or
// bitmap cannot be made, the paint ends with nothing drawn.
void XSkinListWnd::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int width = client.right - ScrollBarWidth();
    const int height = client.bottom;
    HDC memory = width > 0 && height > 0 ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP surface = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
    if (!surface) {
        if (memory) DeleteDC(memory);
        EndPaint(hwnd, &ps);
        return;
    }
    const HGDIOBJ oldBitmap = SelectObject(memory, surface);
    const bool dark = Dark();
    const RECT area{0, 0, width, height};
    FillSolid(memory, area, dark ? XSKINLISTWND_DARK_BACKGROUND : GetSysColor(COLOR_WINDOW));
    const HGDIOBJ oldFont = SelectObject(memory, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(memory, TRANSPARENT);
    const COLORREF textColour = dark ? XSKINLISTWND_DARK_TEXT : GetSysColor(COLOR_WINDOWTEXT);
    // Starts at the top row and stops at the first row whose top lies below the bitmap.
    for (int64_t i = std::max(topIndex, 0); i < itemCount; ++i) {
        const int64_t top = int64_t(itemHeight) * (i - topIndex);
        // Rows below the window are not drawn.
        if (top >= height) break;
        // Text sits 5 pixels in and 3 down; its right edge reaches past the rows area, where the
        // memory bitmap clips it.
        RECT textRect{5, int(top + 3), client.right - ScrollBarWidth() + 10,
                      int(top + itemHeight + 3)};
        COLORREF colour = textColour;
        if (i == selection) {
            const RECT fill{0, textRect.top, textRect.right, textRect.bottom};
            FillSolid(memory, fill, dark ? XSKINLISTWND_DARK_SELECTION : GetSysColor(COLOR_HIGHLIGHT));
            colour = dark ? XSKINLISTWND_DARK_BACKGROUND : GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        SetTextColor(memory, colour);
        // textBuffer is reused as the drawing copy of each item.
        textBuffer = items.GetAt(int32_t(i));
        DrawTextW(memory, textBuffer.GetString(), textBuffer.GetLength(), &textRect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(surface);
    DeleteDC(memory);
    EndPaint(hwnd, &ps);
}

// Fills the one-border frame left by WM_NCCALCSIZE: the client rectangle is moved into window
// coordinates and clipped out, so only the frame gets the frame colour.
void XSkinListWnd::OnNcPaint() {
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    RECT window{};
    GetWindowRect(hwnd, &window);
    RECT client{};
    GetClientRect(hwnd, &client);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -window.left, -window.top);
    OffsetRect(&window, -window.left, -window.top);
    ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
    FillSolid(dc, window, Dark() ? XSKINLISTWND_DARK_FRAME : GetSysColor(COLOR_WINDOWTEXT));
    ReleaseDC(hwnd, dc);
}

// Moves the selection with wrap-around: Up from the first row (or from -1) and Down past the last
// go to the other end, while PageUp and Home stop at 0. With 5 items, Down from 4 gives 5, which
// wraps to 0.
void XSkinListWnd::OnKeyDown(UINT key) {
    if (key == VK_ESCAPE) {
        Hide();
        return;
    }
    const int64_t s = selection;
    int64_t r = s;
    switch (key) {
    case VK_PRIOR: r = std::max<int64_t>(s - pageSize, 0); break;
    case VK_HOME: r = 0; break;
    case VK_NEXT: r = std::min<int64_t>(s + pageSize, int64_t(itemCount) - 1); break;
    case VK_END: r = int64_t(itemCount) - 1; break;
    case VK_UP: r = s - 1; break;
    case VK_DOWN: r = s + 1; break;
    default: break;
    }
    if (r < 0 && key != VK_PRIOR && key != VK_HOME) r = int64_t(itemCount) - 1;
    if (r >= itemCount) r = 0;
    const bool changed = r != s;
    selection = int32_t(r);
    // Scrolling is animated only for lists of at most XSKINLISTWND_ANIMATE_MAX_ITEMS items.
    const bool scrolled = EnsureVisible(selection, itemCount <= XSKINLISTWND_ANIMATE_MAX_ITEMS);
    if (scrolled || changed) Redraw();
}

// The top is held within 0..itemCount - pageSize: 30 items and a page of 10 keep it in 0..20.
// SB_THUMBTRACK takes the 16-bit position from the message; other codes change nothing.
void XSkinListWnd::OnVScroll(int code, int position) {
    const int32_t lastTop = std::max(0, itemCount - pageSize);
    int64_t top = topIndex;
    switch (code) {
    case SB_LINEUP: top = std::max<int64_t>(top - 1, 0); break;
    case SB_LINEDOWN: top = std::min<int64_t>(top + 1, lastTop); break;
    case SB_PAGEUP: top = std::max<int64_t>(top - pageSize, 0); break;
    case SB_PAGEDOWN: top = std::min<int64_t>(top + pageSize, lastTop); break;
    case SB_THUMBTRACK: top = std::clamp<int64_t>(position, 0, lastTop); break;
    default: return;
    }
    if (top == topIndex) return;
    topIndex = int32_t(top);
    if (scrollBar) SetScrollPos(scrollBar, SB_CTL, topIndex, TRUE);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// One row per message whatever the size of delta: at least WHEEL_DELTA scrolls up, anything else
// down, then the top is clamped to 0..itemCount - pageSize.
void XSkinListWnd::OnMouseWheel(int delta) {
    int64_t top = int64_t(topIndex) + (delta >= WHEEL_DELTA ? -1 : 1);
    top = std::min<int64_t>(top, int64_t(itemCount) - pageSize);
    top = std::max<int64_t>(top, 0);
    topIndex = int32_t(top);
    Redraw();
}

// A click that hits no row closes the list only outside the client rectangle; the left two pixels,
// the scroll-bar column and the space below the last row keep it open.
void XSkinListWnd::OnLButtonDown(POINT point) {
    const int row = ItemFromPoint(point);
    if (row < 0) {
        RECT client{};
        GetClientRect(hwnd, &client);
        if (!PtInRect(&client, point)) Hide();
        return;
    }
    // A row not fully on screen is scrolled in; otherwise the window is just invalidated to show
    // the new highlight.
    if (!EnsureVisible(row, itemCount <= XSKINLISTWND_ANIMATE_MAX_ITEMS))
        InvalidateRect(hwnd, nullptr, FALSE);
    selection = row;
    // The picked row is shown highlighted for a moment before the list closes.
    PumpPaintMessages();
    Sleep(XSKINLISTWND_PICK_PAUSE_MS);
    // The owner closes the list; its host may even destroy the combo box and with it this
    // object, which is not touched afterwards.
    if (owner)
        owner->OnListSelect();
    else
        Hide();
}

// handled false passes the message on to DefWindowProc in WindowProc; WM_DESTROY, WM_ACTIVATEAPP
// and the cursor over the grip take that path after their own work.
LRESULT XSkinListWnd::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                           bool& handled) {
    handled = true;
    switch (message) {
    case WM_DESTROY:
        // The host is unhooked whichever way the list is destroyed.
        if (subclasser) subclasser->Unsubclass();
        handled = false;
        return 0;
    case WM_SIZE:
        LayoutScrollBars();
        UpdateScrollInfo();
        return 0;
    // Losing the focus closes the list, so a click elsewhere ends it.
    case WM_KILLFOCUS:
        if (subclasser) subclasser->active = 0;
        Hide();
        return 0;
    case WM_RBUTTONDOWN:
        Hide();
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    // Hiding by any route resets the highlight and top row, as Hide does.
    case WM_SHOWWINDOW:
        if (!wParam) {
            selection = -1;
            topIndex = 0;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 0;
    // When the application loses activation, the host is no longer held active and is told to draw
    // its title bar inactive.
    case WM_ACTIVATEAPP:
        if (wParam) {
            if (subclasser) subclasser->active = 1;
        } else {
            if (subclasser) subclasser->active = 0;
            if (hostWindow) PostMessageW(hostWindow, WM_NCACTIVATE, 0, 0);
        }
        handled = false;
        return 0;
    // Over the grip the default procedure sets the sizing cursor; elsewhere the arrow is set and 1
    // ends further processing.
    case WM_SETCURSOR: {
        POINT cursor{};
        if (GetCursorPos(&cursor) && HitTestGrip(cursor) == HTBOTTOMRIGHT) {
            handled = false;
            return 0;
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return 1;
    }
    // Minimum width is four scroll-bar widths; minimum height fits a thumb, two arrows and a
    // sizing frame, lowered to all rows plus borders when they all fit: 3 rows of 15 with 1-pixel
    // borders give 47.
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize.x = 4 * GetSystemMetrics(SM_CXHSCROLL);
        int minHeight = GetSystemMetrics(SM_CXHTHUMB) + 2 * GetSystemMetrics(SM_CYHSCROLL) +
                        GetSystemMetrics(SM_CYSIZEFRAME);
        if (itemCount - 1 < pageSize) {
            const int64_t fit = int64_t(itemCount) * itemHeight + 2 * GetSystemMetrics(SM_CYBORDER);
            if (fit < minHeight) minHeight = int(fit);
        }
        info->ptMinTrackSize.y = minHeight;
        return 0;
    }
    // Takes one border off each side of the proposed rectangle, never letting it turn inside out.
    case WM_NCCALCSIZE: {
        auto* area = reinterpret_cast<RECT*>(lParam);
        const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
        area->left += bx;
        area->right -= bx;
        area->top += by;
        area->bottom -= by;
        if (area->right < area->left) area->right = area->left;
        if (area->bottom < area->top) area->bottom = area->top;
        return 0;
    }
    // The grip corner reports HTBOTTOMRIGHT so the system sizes the window; everywhere else is
    // client.
    case WM_NCHITTEST:
        return HitTestGrip(PointOf(lParam));
    case WM_NCPAINT:
        OnNcPaint();
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam));
        return 0;
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam), HIWORD(wParam));
        return 0;
    // ItemFromPoint moves the selection to the row under the mouse; only then is the list
    // repainted.
    case WM_MOUSEMOVE:
        if (ItemFromPoint(PointOf(lParam)) >= 0)
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointOf(lParam));
        return 0;
    // Paint covers the whole rows area, so no background erase is needed; timers do nothing.
    case WM_ERASEBKGND:
    case WM_TIMER:
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    default:
        handled = false;
        return 0;
    }
}

// WindowObject yields the object for the window, which Create passed as creation data; hwnd is set
// on WM_NCCREATE so handlers during creation can use it.
LRESULT CALLBACK XSkinListWnd::WindowProc(HWND window, UINT message, WPARAM wParam,
                                          LPARAM lParam) {
    auto* self = WindowObject<XSkinListWnd>(window, message, lParam);
    if (message == WM_NCCREATE && self) self->hwnd = window;
    if (message == WM_NCDESTROY) {
        // Only when the object still refers to this very window; the cleared handles tell the
        // destructor the window is gone.
        if (self && self->hwnd == window) {
            self->hwnd = nullptr;
            self->scrollBar = self->sizeGrip = nullptr;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (self) {
        bool handled = false;
        // The object may be gone when the handler returns (a pick that ends in the owner's
        // destruction): only the result is used.
        const LRESULT result = self->ProcessWindowMessage(message, wParam, lParam, handled);
        if (handled) return result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- XComboBox -------------------------------------------------------------------------------

XComboBox::XComboBox(XSkinSettings* skinSettings) : XButton(skinSettings) {
    // Only the button's Reset runs here; the list fields are set as XComboBox::Reset sets them.
    items.RemoveAll();
    XButton::Reset();
    listWnd = nullptr;
    listHeight = XCOMBOBOX_DEFAULT_LIST_HEIGHT;
    selection = -1;
}

// The list is deleted before Reset, since Reset only clears the pointer.
XComboBox::~XComboBox() {
    if (listWnd) {
        delete listWnd;
        listWnd = nullptr;
    }
    bitmap.Destroy();
    layer.Destroy();
    XComboBox::Reset();
    items.RemoveAll();
}

// Items are not cleared here; only the constructor and destructor empty them.
void XComboBox::Reset() {
    XButton::Reset();
    listWnd = nullptr;
    listHeight = XCOMBOBOX_DEFAULT_LIST_HEIGHT;
    selection = -1;
}

// A failure in the button's attributes skips ListHeight, the pop-up's height in pixels below the
// control.
bool XComboBox::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    if (!XButton::LoadAttributes(element, alignSpec)) return false;
    XString value;
    if (GetAttr(element, L"ListHeight", value)) listHeight = ParseIntText(value);
    return true;
}

// An element without Text adds nothing; a list already created keeps its own copy and does not see
// the new item.
void XComboBox::AddItem(const XXmlElement* element) {
    XString value;
    if (XmlGetAttribute(element, L"Text", value)) items.Add(value);
}

// A release that changes no state returns 0 and opens nothing.
int XComboBox::OnLButtonUp(POINT, int) {
    if (!IsUsable()) return 0;
    const int before = VisualState();
    if (!SetState(XBUTTON_STATE_HOVER, true)) return 0;
    hover = 1;
    AddHover();
    // A combo box posts no command and runs no script on a click.
    if (before != XBUTTON_STATE_PRESSED) return 1;

    // A click while the list is open closes it, after letting the host's title bar deactivate
    // again.
    if (listWnd && listWnd->IsOpen()) {
        if (listWnd->subclasser) listWnd->subclasser->active = 0;
        listWnd->Hide();
        return 1;
    }
    // Without a host window there is nowhere to place the list; the click still counts.
    const HWND host = skin ? skin->hostWindow : nullptr;
    if (!host) return 1;
    // Created on the first open from a copy of the current items; a failed Create frees it, so the
    // next click tries again.
    if (!listWnd) {
        auto* created = new XSkinListWnd(settings, items);
        if (!created->Create(skin->instance, host, this)) {
            delete created;
            return 1;
        }
        listWnd = created;
    }

    // As wide as the control and listHeight high, right under it in host client coordinates: a
    // control at 10,20-110,42 with height 120 gives 10,42-110,162.
    RECT area{rect.left, rect.bottom, rect.right, rect.bottom + listHeight};
    if (settings && settings->rightToLeft) {
        // The skin is mirrored in its window.
        const int width = skin->rect.right - skin->rect.left;
        // Mirrored across the skin's width: width 300 turns left 10, right 110 into 190, 290.
        area = RECT{width - rect.right, area.top, width - rect.left, area.bottom};
    }
    // Both corners go to screen coordinates for the pop-up's MoveWindow.
    MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&area), 2);
    if (listWnd->subclasser) listWnd->subclasser->active = 1;
    const HWND popup = listWnd->hwnd;
    // Moved without repaint, then shown on top and given the focus; with the focus the list can
    // close itself on WM_KILLFOCUS.
    MoveWindow(popup, area.left, area.top, area.right - area.left, area.bottom - area.top, FALSE);
    SetWindowPos(popup, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    ::SetFocus(popup);
    InvalidateRect(popup, nullptr, TRUE);
    return 1;
}

// The pick is read before Hide, which resets the list's selection to -1; a pick outside the items
// gives empty text.
void XComboBox::OnListSelect() {
    if (!listWnd) return;
    const int32_t picked = listWnd->selection;
    if (listWnd->subclasser) listWnd->subclasser->active = 0;
    listWnd->Hide();
    selection = picked;
    // id travels as wParam, zero-extended through uint32_t.
    SetText(picked >= 0 && picked < items.GetCount() ? items.GetAt(picked) : XString());
    // The host may clear the skin in the callback: nothing of this control is used afterwards.
    PostNotify(WM_XSKINNOTIFY_COMBOBOX_CHANGED, WPARAM(uint32_t(id)), 0);
}

AControlBase* CreateComboBoxControl(void*, XSkinSettings* settings) {
    return new XComboBox(settings);
}
