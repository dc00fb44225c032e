// Painting of list views, their headers, status bars and progress bars in the module's colours.
#include "common/darkmode_internal.h"

#include <vssym32.h>
#include <windowsx.h>

#include <climits>
#include <string>

namespace DarkMode {
namespace {

constexpr int kMaxItemText = 260;   // 259 characters and the terminator
// Header item text starts 6 pixels in from the item's left edge and stops 8 pixels short of its
// right edge; DrawHeader applies both unscaled.
constexpr int kHeaderTextLeft = 6;
constexpr int kHeaderTextRight = 8;

// These adapters match the callback shape that BufferedPaintMessage takes. The header and status
// painters ignore both rectangles; the progress painter uses the first as its client rectangle.
void BufferedHeader(HWND window, HDC dc, ThemedControlData& d, const RECT&, const RECT&) {
    DrawHeader(window, dc, d);
}

void BufferedStatus(HWND window, HDC dc, ThemedControlData& d, const RECT&, const RECT&) {
    DrawStatusBar(window, dc, d);
}

void BufferedProgress(HWND window, HDC dc, ThemedControlData& d, const RECT& client, const RECT&) {
    DrawProgress(window, dc, d, client);
}

// The old font is deleted before the new one is created, so repeated DPI or theme changes leave
// only one font in d.font for DrawStatusBar to select. If creation fails, d.font becomes null.
void ReplaceStatusFont(HWND bar, ThemedControlData& d) {
    LOGFONTW font{};
    GetStatusFont(font, GetParent(bar));
    if (d.font) DeleteObject(d.font);
    d.font = CreateFontIndirectW(&font);
}

}  // namespace

// Needs no reference data. Teardown and DPI changes are handled in every colour mode. Other
// messages reach the custom handling below only while custom colours are active, and anything not
// returned early still goes to DefSubclassProc.
LRESULT CALLBACK ListViewSubclassProc(HWND view, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR) {
    switch (message) {
    case WM_NCDESTROY:
        RemoveWindowSubclass(view, ListViewSubclassProc, id);
        return DefSubclassProc(view, message, wParam, lParam);
    case WM_DPICHANGED_AFTERPARENT:
        // Check-box list views on build 22000 or later get their state image list rebuilt for the
        // new DPI. The message is then answered with 0 and never reaches the list view's own
        // handling.
        if ((SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES) &&
            GetBuild() >= 22000)
            RebuildCheckBoxImages(view, HIMAGELIST(SendMessageW(view, LVM_GETIMAGELIST, LVSIL_STATE, 0)), 0);
        return 0;
    default:
        break;
    }
    if (!CustomColorsActive()) return DefSubclassProc(view, message, wParam, lParam);
    switch (message) {
    case WM_ENABLE:
        // SetFlatBorder gets true while the view is being disabled (wParam 0) and false when it is
        // enabled. The message still goes on to DefSubclassProc.
        SetFlatBorder(view, wParam == 0);
        break;
    case WM_PAINT: {
        // Only a report-style view with grid lines is painted through PaintWithRedirectedColors;
        // every other style paints normally.
        const bool report = (GetWindowLongPtrW(view, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
        if (report && (SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES))
            return PaintWithRedirectedColors(view, message, wParam, lParam);
        break;
    }
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only custom-draw notifications are intercepted. One arriving at the list view itself
        // comes from a child such as its header, because a list view reports its own custom draw
        // to its parent.
        if (header->code != NM_CUSTOMDRAW) break;
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
        // In dark mode, per-item notifications are requested so each item's text colour can be
        // set; otherwise the child draws as usual.
        if (draw->dwDrawStage == CDDS_PREPAINT) return IsDarkActive() ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
            // CDRF_NEWFONT tells the child to use the DC attributes just changed, here the
            // secondary text colour.
            SetTextColor(draw->hdc, GetColors().secondaryText);
            return CDRF_NEWFONT;
        }
        // Other stages return 0, the same value as CDRF_DODEFAULT. No custom-draw notification
        // reaches DefSubclassProc.
        return 0;
    }
    case WM_CTLCOLOREDIT:
        // An edit child of the view asks for its colours here. SetEditColors prepares its DC, and
        // its result becomes the message result, which Windows takes as the edit's background
        // brush.
        return LRESULT(SetEditColors(HDC(wParam)));
    default:
        break;
    }
    return DefSubclassProc(view, message, wParam, lParam);
}

// Paints the whole header by hand. The client area is filled first; then, for each item, come the
// hot highlight, the sort arrow, the divider and the text, each drawn over the earlier steps. d
// supplies the theme, the cached font and the mouse state that HeaderSubclassProc keeps.
void DrawHeader(HWND header, HDC dc, ThemedControlData& d) {
    const DarkModeColors& c = GetColors();
    const DarkModeViewColors& v = GetViewColors();
    HTHEME theme = d.Theme(header);
    HWND parent = GetParent(header);
    // A header inside a list view also counts as disabled when the list view is, so the two draw
    // in disabled colours together.
    const bool disabled = !IsWindowEnabled(header) || (d.insideListView && !IsWindowEnabled(parent));
    HBRUSH fill = disabled ? c.backgroundBrush : v.headerBackBrush;
    HPEN pen = disabled ? c.disabledBorderPen : v.headerDividerPen;
    const COLORREF textColour = disabled ? c.disabledText : v.headerText;
    SetBkMode(dc, TRANSPARENT);
    ScopedGdiSelection selectedPen(dc, pen, true);
    RECT client{};
    GetClientRect(header, &client);
    Fill(dc, client, fill);
    // The theme's header-item font is created once and cached in d.font, and later paints reuse
    // it. Without a theme font, the header's own WM_GETFONT font is selected instead.
    if (!d.font && theme) {
        LOGFONTW font{};
        if (SUCCEEDED(GetThemeFont(theme, dc, HP_HEADERITEM, HIS_NORMAL, TMT_FONT, &font)))
            d.font = CreateFontIndirectW(&font);
    }
    ScopedGdiSelection selectedFont(
        dc, d.font ? HGDIOBJ(d.font) : HGDIOBJ(SendMessageW(header, WM_GETFONT, 0, 0)), true);
    if (!theme) SetTextColor(dc, textColour);
    bool grid = false;
    // Grid lines apply only when the parent is a report-style list view with the grid-lines
    // extended style. They move the hot fill and the divider.
    if (d.insideListView) {
        grid = (GetWindowLongPtrW(parent, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT &&
               (SendMessageW(parent, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES);
    }
    const bool dark = IsDarkActive();
    // HeaderSubclassProc sets both to INT32_MIN when the mouse leaves. That point lies outside
    // every item rectangle, so no item is hot.
    const POINT mouse{d.mouseX, d.mouseY};
    const int count = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        RECT r{};
        if (!SendMessageW(header, HDM_GETITEMRECT, WPARAM(i), LPARAM(&r))) continue;
        const bool hot = PtInRect(&r, mouse) != FALSE;
        if (d.clickable && hot) {
            RECT h = r;
            // The hot fill shifts +1 pixel with grid lines, otherwise -1 in dark mode and 0 in
            // light. For an item spanning 0 to 120 in dark mode without grid lines, the fill
            // covers -1 to 119.
            OffsetRect(&h, grid ? 1 : dark ? -1 : 0, 0);
            Fill(dc, h, v.headerHotBrush);
        }
        wchar_t text[kMaxItemText] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_FORMAT;
        item.pszText = text;
        // One less than the buffer, so the last element, zeroed by the initializer, remains a
        // terminator even when the control fills the rest.
        item.cchTextMax = kMaxItemText - 1;
        SendMessageW(header, HDM_GETITEMW, WPARAM(i), LPARAM(&item));
        // Sort arrows are drawn only with a theme. The arrow rectangle keeps the item's left, top
        // and right, and its bottom becomes the part's height, so for an item whose top is 0 the
        // arrow sits in a band that tall. If the size query fails, the arrow spans the whole item.
        if (theme && (item.fmt & (HDF_SORTUP | HDF_SORTDOWN))) {
            const int state = (item.fmt & HDF_SORTUP) ? HSAS_SORTEDUP : HSAS_SORTEDDOWN;
            RECT arrow = r;
            SIZE size{};
            if (SUCCEEDED(GetThemePartSize(theme, dc, HP_HEADERSORTARROW, state, nullptr, TS_DRAW, &size)))
                arrow.bottom = size.cy;
            DrawThemeBackground(theme, dc, HP_HEADERSORTARROW, state, &arrow, nullptr);
        }
        // The divider's x is r.right with grid lines, else r.right - 2 in dark mode and r.right -
        // 1 in light. For r.right = 120 that gives 120, 118 or 119.
        const int x = grid ? r.right : dark ? r.right - 2 : r.right - 1;
        MoveToEx(dc, x, r.top, nullptr);
        LineTo(dc, x, r.bottom);
        // Single-line, vertically centred text, shortened with an ellipsis when too wide, with '&'
        // prefixes hidden. Alignment follows HDF_RIGHT or HDF_CENTER and is left otherwise.
        DWORD flags = DT_VCENTER | DT_SINGLELINE | DT_WORD_ELLIPSIS | DT_HIDEPREFIX;
        if (item.fmt & HDF_RIGHT) flags |= DT_RIGHT;
        else if (item.fmt & HDF_CENTER) flags |= DT_CENTER;
        RECT t = r;
        // For an item spanning 0 to 120, the text runs from 6 to 112.
        t.left += kHeaderTextLeft;
        t.right -= kHeaderTextRight;
        // A pressed hot item moves its text one pixel right and down so it looks pushed.
        if (d.pressed && hot) OffsetRect(&t, 1, 1);
        if (theme) {
            DTTOPTS options{};
            options.dwSize = sizeof(options);
            options.dwFlags = DTT_TEXTCOLOR;
            options.crText = textColour;
            DrawThemeTextEx(theme, dc, HP_HEADERITEM, HIS_NORMAL, text, -1, flags, &t, &options);
        } else {
            DrawTextW(dc, text, -1, &t, flags);
        }
    }
}

// ref points at the control's ThemedControlData. ThemedLifecycle and then BufferedPaintMessage,
// with DrawHeader as painter, get the first chance at each message, and a claimed message returns
// their result at once. The cases below only keep the hot and pressed state that DrawHeader reads.
LRESULT CALLBACK HeaderSubclassProc(HWND header, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    LRESULT result = 0;
    if (ThemedLifecycle(header, message, wParam, lParam, HeaderSubclassProc, id, ref, result) ||
        BufferedPaintMessage(header, message, wParam, d, BufferedHeader, result))
        return result;
    switch (message) {
    case WM_MOUSEMOVE:
        // Hover is tracked only for clickable headers and is frozen while the button is held, so
        // the hot item stays the pressed one.
        if (d.clickable && !d.pressed) {
            // Leave tracking is requested once and recorded in d.tracking, so each move does not
            // request it again; WM_MOUSELEAVE clears the flag.
            if (!d.tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, header, HOVER_DEFAULT};
                d.tracking = TrackMouseEvent(&track) != FALSE;
            }
            d.mouseX = GET_X_LPARAM(lParam);
            d.mouseY = GET_Y_LPARAM(lParam);
            InvalidateRect(header, nullptr, FALSE);
        }
        break;
    case WM_LBUTTONDOWN:
        // The button flags are only recorded; the click still reaches the header's own handling
        // through DefSubclassProc.
        if (d.clickable) d.pressed = true;
        break;
    case WM_LBUTTONUP:
        if (d.clickable) d.pressed = false;
        break;
    case WM_MOUSELEAVE:
        if (d.clickable) {
            // Default handling runs first. Then tracking and the mouse position are reset, and the
            // whole header is redrawn with no hot item.
            result = DefSubclassProc(header, message, wParam, lParam);
            d.tracking = false;
            d.mouseX = d.mouseY = INT32_MIN;
            InvalidateRect(header, nullptr, TRUE);
            return result;
        }
        break;
    default:
        break;
    }
    return DefSubclassProc(header, message, wParam, lParam);
}

// Paints the bar over a surface-coloured fill. Each part that overlaps the client area gets its
// separator, then either its text or, if it is an empty owner-drawn part, a WM_DRAWITEM sent to
// the parent with this DC. A themed gripper goes in the bottom-right corner, and text uses the
// d.font that ReplaceStatusFont maintains.
void DrawStatusBar(HWND bar, HDC dc, ThemedControlData& d) {
    const DarkModeColors& c = GetColors();
    int borders[3] = {0, 0, 0};
    // SB_GETBORDERS fills the horizontal, vertical and between-part widths; the horizontal width
    // is not used.
    SendMessageW(bar, SB_GETBORDERS, 0, LPARAM(borders));
    const int vertical = borders[1];
    const int between = borders[2];
    ScopedGdiSelection pen(dc, c.borderPen, true);
    ScopedGdiSelection font(dc, d.font, true);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c.text);
    RECT client{};
    GetClientRect(bar, &client);
    Fill(dc, client, c.surfaceBrush);
    const int parts = int(SendMessageW(bar, SB_GETPARTS, 0, 0));
    const bool grip = (GetWindowLongPtrW(bar, GWL_STYLE) & SBARS_SIZEGRIP) != 0;
    // A single part beside a size grip gets no separator at all. Otherwise every part gets one
    // except the last when a grip follows it, so a single part without a grip still gets a line at
    // its right.
    const bool separators = !(parts < 2 && grip);
    for (int i = 0; i < parts; ++i) {
        RECT r{};
        if (!SendMessageW(bar, SB_GETRECT, WPARAM(i), LPARAM(&r))) continue;
        RECT meet{};
        if (!IntersectRect(&meet, &r, &client)) continue;
        if (separators && !(grip && i == parts - 1)) {
            // The line sits the between-part width left of the part's right edge, from 1 pixel
            // below its top to 3 pixels above its bottom.
            const int x = r.right - between;
            MoveToEx(dc, x, r.top + 1, nullptr);
            LineTo(dc, x, r.bottom - 3);
        }
        r.left += between;
        r.right -= vertical;
        const LRESULT lengthInfo = SendMessageW(bar, SB_GETTEXTLENGTHW, WPARAM(i), 0);
        const int length = LOWORD(lengthInfo);
        // The low word holds the length and the high word the type flags, so SBT_OWNERDRAW is
        // shifted down 8 bits before testing it there.
        const bool ownerDraw = (HIWORD(lengthInfo) & (SBT_OWNERDRAW >> 8)) != 0;
        std::wstring text(size_t(length) + 1, L'\0');
        // For an owner-drawn part, this returns the value the part was set with, which is passed
        // on below as itemData.
        const LRESULT value = SendMessageW(bar, SB_GETTEXTW, WPARAM(i), LPARAM(text.data()));
        // A part with text, or any part that is not owner-drawn, is drawn here. Only an empty
        // owner-drawn part goes to the parent, with the narrowed rectangle and the buffered DC, so
        // its drawing lands in this paint.
        if (length != 0 || !ownerDraw) {
            DrawTextW(dc, text.c_str(), -1, &r, DT_VCENTER | DT_SINGLELINE);
        } else {
            DRAWITEMSTRUCT di{};
            di.CtlID = UINT(GetDlgCtrlID(bar));
            di.itemID = UINT(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.hwndItem = bar;
            di.hDC = dc;
            di.rcItem = r;
            di.itemData = ULONG_PTR(value);
            SendMessageW(GetParent(bar), WM_DRAWITEM, WPARAM(di.CtlID), LPARAM(&di));
        }
    }
    if (grip) {
        // The gripper is drawn only when a theme is open. It is sized by the theme part and
        // anchored to the client's bottom-right corner.
        if (HTHEME theme = d.Theme(bar)) {
            SIZE size{};
            GetThemePartSize(theme, dc, SP_GRIPPER, 0, &client, TS_DRAW, &size);
            const RECT box{client.right - size.cx, client.bottom - size.cy, client.right, client.bottom};
            DrawThemeBackground(theme, dc, SP_GRIPPER, 0, &box, nullptr);
        }
    }
}

// ref points at the control's ThemedControlData. The font is replaced before ThemedLifecycle and
// BufferedPaintMessage see the message, so any repaint they cause uses it; unclaimed messages go
// to DefSubclassProc.
LRESULT CALLBACK StatusBarSubclassProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    // A DPI or theme change also brings the status font of the new DPI.
    if (message == WM_DPICHANGED_AFTERPARENT || message == WM_THEMECHANGED) ReplaceStatusFont(bar, d);
    LRESULT result = 0;
    if (ThemedLifecycle(bar, message, wParam, lParam, StatusBarSubclassProc, id, ref, result) ||
        BufferedPaintMessage(bar, message, wParam, d, BufferedStatus, result))
        return result;
    return DefSubclassProc(bar, message, wParam, lParam);
}

// Draws a 1-pixel frame with no fill, then splits the inside: a fill proportional to the position
// within the range, drawn with the theme's fill part in state d.fillState, and the rest in the
// control-face colour.
void DrawProgress(HWND bar, HDC dc, ThemedControlData& d, const RECT& client) {
    const DarkModeColors& c = GetColors();
    DrawRoundRectFrame(dc, client, c.borderPen, HBRUSH(GetStockObject(NULL_BRUSH)), 0, 0);
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    PBRANGE range{};
    SendMessageW(bar, PBM_GETRANGE, TRUE, LPARAM(&range));
    const int position = int(SendMessageW(bar, PBM_GETPOS, 0, 0));
    // Computed in double so ranges near the int limits cannot overflow; an empty or inverted range
    // gives no fill.
    const double span = double(range.iHigh) - double(range.iLow);
    const double width = inner.right - inner.left;
    // For example, range 0 to 100, position 25 and inner width 200 give 25 / 100 * 200 = 50
    // pixels. Positions outside the range clamp to 0 or the full width, and the int conversion
    // truncates, so 50.9 fills 50.
    double filled = span > 0 ? (double(position) - range.iLow) / span * width : 0.0;
    if (filled < 0) filled = 0;
    if (filled > width) filled = width;
    RECT fill = inner;
    fill.right = inner.left + int(filled);
    if (fill.right > fill.left) {
        if (HTHEME theme = d.Theme(bar)) DrawThemeBackground(theme, dc, PP_FILL, d.fillState, &fill, nullptr);
    }
    RECT rest = inner;
    rest.left = fill.right;
    Fill(dc, rest, c.controlFaceBrush);
}

LRESULT CALLBACK ProgressSubclassProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    // PBM_SETSTATE values 1 to 3, the PBST_ states, are kept, and any other value is stored as 4.
    // The message still reaches the control afterward unless a helper claims it.
    if (message == PBM_SETSTATE) d.fillState = wParam == 1 || wParam == 2 || wParam == 3 ? int32_t(wParam) : 4;
    LRESULT result = 0;
    if (ThemedLifecycle(bar, message, wParam, lParam, ProgressSubclassProc, id, ref, result) ||
        BufferedPaintMessage(bar, message, wParam, d, BufferedProgress, result))
        return result;
    return DefSubclassProc(bar, message, wParam, lParam);
}

}  // namespace DarkMode
