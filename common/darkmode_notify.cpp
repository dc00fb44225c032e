// Custom drawing of common controls in dark colours, answered by their parent's WM_NOTIFY
// subclass: toolbars, list views, tree views, track bars and rebars; and the date picker's
// drop-down calendar, themed and sized when it opens.
#include <windowsx.h>

#include <cwchar>

#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"

namespace DarkMode {
namespace {

constexpr int kDropDownGlyphRaise = 3;   // at 96 DPI
constexpr int kCalendarPadding = 8;      // at 96 DPI
constexpr int kGripperInset = 5;
constexpr wchar_t kDropDownGlyph[] = L"\u23F7";
constexpr wchar_t kChevronGlyph[] = L"\u00BB";

// Corner radius of the toolbar and rebar highlights: 5 from build 22000 on, square corners before.
int RoundCorner() { return GetBuild() >= 22000 ? 5 : 0; }

// Scales a 96-DPI length to the window's DPI with MulDiv rounding, e.g. 3 at 120 DPI gives 4.
int Scale96(int value, HWND window) { return MulDiv(value, int(WindowDpi(window)), 96); }

// The style and image of a toolbar button by command id.
bool ToolbarButton(HWND toolbar, UINT_PTR command, BYTE& style, int& image) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_STYLE | TBIF_IMAGE;
    // TB_GETBUTTONINFOW answers -1 when the command is unknown; style and image then keep the
    // caller's defaults of 0 and I_IMAGENONE.
    if (SendMessageW(toolbar, TB_GETBUTTONINFOW, command, LPARAM(&info)) < 0) return false;
    style = info.fsStyle;
    image = info.iImage;
    return true;
}

bool DropDownRect(HWND toolbar, UINT_PTR command, RECT& rect) {
    // The command id is turned into a button index first; -1 (no such command) means no rectangle.
    const LRESULT index = SendMessageW(toolbar, TB_COMMANDTOINDEX, command, 0);
    return index >= 0 && SendMessageW(toolbar, TB_GETITEMDROPDOWNRECT, WPARAM(index), LPARAM(&rect)) != 0;
}

void DrawCentredText(HDC dc, const wchar_t* text, RECT rect, COLORREF colour, HFONT font) {
    // Borrowed, so the toolbar's font is selected back out but never deleted.
    ScopedGdiSelection selected(dc, font, true);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

LRESULT ToolbarDraw(NMTBCUSTOMDRAW& cd) {
    const DarkModeColors& c = GetColors();
    NMCUSTOMDRAW& nm = cd.nmcd;
    HWND toolbar = nm.hdr.hwndFrom;
    switch (nm.dwDrawStage) {
    case CDDS_PREPAINT:
        // The whole toolbar is filled first, then item and post-paint notifications are requested.
        Fill(nm.hdc, nm.rc, c.backgroundBrush);
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPREPAINT: {
        cd.clrText = c.secondaryText;
        cd.clrTextHighlight = c.text;
        cd.clrBtnFace = c.surface;
        cd.clrBtnHighlight = c.controlFace;
        cd.clrHighlightHotTrack = c.hotFace;
        cd.hpenLines = c.borderPen;
        cd.hbrLines = c.borderBrush;
        cd.hbrMonoDither = c.surfaceBrush;
        cd.nStringBkMode = TRANSPARENT;
        BYTE style = 0;
        int image = I_IMAGENONE;
        ToolbarButton(toolbar, nm.dwItemSpec, style, image);
        // Only a non-negative image index counts as an image; such buttons get a rounded frame,
        // text-only buttons a plain fill.
        const bool withImage = image != I_IMAGENONE && image >= 0;
        const bool dropDown = (style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) != 0;
        RECT dropRect{};
        // Only buttons with an image and a drop-down style get a second frame around their
        // drop-down part.
        const bool ownDropRect = withImage && dropDown && DropDownRect(toolbar, nm.dwItemSpec, dropRect);
        const int corner = RoundCorner();
        const auto paint = [&](HPEN pen, HBRUSH brush) {
            if (!withImage) {
                Fill(nm.hdc, nm.rc, brush);
                return;
            }
            DrawRoundRectFrame(nm.hdc, nm.rc, pen, brush, corner, corner);
            if (ownDropRect) DrawRoundRectFrame(nm.hdc, dropRect, pen, brush, corner, corner);
        };
        // Hot wins over checked; a button that is neither gets no face of its own.
        if (nm.uItemState & CDIS_HOT) paint(c.hotBorderPen, c.hotFaceBrush);
        else if (nm.uItemState & CDIS_CHECKED) paint(c.borderPen, c.controlFaceBrush);
        const bool selected = (nm.uItemState & CDIS_SELECTED) != 0;
        // Both bits are cleared so that the default drawing which follows sees neither state and
        // does not paint its own hot or checked face over this one.
        nm.uItemState &= ~UINT(CDIS_HOT | CDIS_CHECKED);
        LRESULT answer = TBCDRF_USECDCOLORS;
        if (selected) answer |= TBCDRF_NOBACKGROUND;
        // Drop-down buttons ask for a post-paint so the arrow glyph can be drawn over the finished
        // button.
        if (dropDown) answer |= CDRF_NOTIFYPOSTPAINT;
        return answer;
    }
    case CDDS_ITEMPOSTPAINT: {
        BYTE style = 0;
        int image = I_IMAGENONE;
        ToolbarButton(toolbar, nm.dwItemSpec, style, image);
        RECT dropRect{};
        // The post-paint is a separate notification and keeps nothing from the pre-paint, so the
        // button's style, image and drop-down rectangle are looked up again.
        if (image != I_IMAGENONE && image >= 0 && (style & (BTNS_DROPDOWN | BTNS_WHOLEDROPDOWN)) &&
            DropDownRect(toolbar, nm.dwItemSpec, dropRect)) {
            // Shrinks the rectangle's bottom by 3 px at 96 DPI (4 at 120), so the vertically
            // centred glyph sits about half that higher.
            dropRect.bottom -= Scale96(kDropDownGlyphRaise, toolbar);
            DrawCentredText(nm.hdc, kDropDownGlyph, dropRect, c.text,
                            HFONT(SendMessageW(toolbar, WM_GETFONT, 0, 0)));
        }
        return CDRF_DODEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT ListViewDraw(NMLVCUSTOMDRAW& cd) {
    const DarkModeColors& c = GetColors();
    NMCUSTOMDRAW& nm = cd.nmcd;
    HWND view = nm.hdr.hwndFrom;
    // Group headers keep their default drawing.
    if (cd.dwItemType == LVCDI_GROUP) return CDRF_DODEFAULT;
    const bool enabled = IsWindowEnabled(view) != FALSE;
    const bool report = (GetWindowLongPtrW(view, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT;
    const bool grid = (SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_GRIDLINES) != 0;
    switch (nm.dwDrawStage) {
    case CDDS_PREPAINT:
        // A disabled view is filled in the dialog background; an enabled report view with grid
        // lines is filled in the view background.
        if (!enabled) Fill(nm.hdc, nm.rc, c.backgroundBrush);
        else if (report && grid) Fill(nm.hdc, nm.rc, GetViewColors().viewBackBrush);
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
        if (!enabled) {
            cd.clrText = c.disabledText;
            cd.clrTextBk = c.background;
            // CDRF_NEWFONT makes the control use the colours set in the structure.
            return CDRF_NEWFONT;
        }
        const int item = int(nm.dwItemSpec);
        // Selection and focus are read from the item through LVM_GETITEMSTATE rather than taken
        // from uItemState.
        const UINT state = UINT(SendMessageW(view, LVM_GETITEMSTATE, WPARAM(item), LVIS_SELECTED | LVIS_FOCUSED));
        const bool selected = (state & LVIS_SELECTED) != 0;
        const bool hot = (nm.uItemState & CDIS_HOT) != 0;
        HBRUSH brush = nullptr;
        if (selected) {
            cd.clrText = c.text;
            cd.clrTextBk = c.controlFace;
            brush = c.controlFaceBrush;
        } else if (hot) {
            cd.clrText = c.text;
            cd.clrTextBk = c.hotFace;
            brush = c.hotFaceBrush;
        }
        if (brush) {
            if (report && !grid) {
                HWND header = HWND(SendMessageW(view, LVM_GETHEADER, 0, 0));
                const int columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
                // Each cell fill ends this many pixels short of its right edge (two when
                // GetViewLightness answers 2, else one), leaving a gap between cells.
                const int shortBy = GetViewLightness() == 2 ? 2 : 1;
                for (int column = 0; column < columns; ++column) {
                    RECT cell{};
                    // LVM_GETSUBITEMRECT takes the subitem index in top and the rectangle kind in
                    // left.
                    cell.top = column;
                    cell.left = LVIR_BOUNDS;
                    if (!SendMessageW(view, LVM_GETSUBITEMRECT, WPARAM(item), LPARAM(&cell))) continue;
                    if (column == 0 && columns > 1) {
                        // The first column's bounds cover the whole row: end it at the column edge.
                        RECT next{};
                        next.top = 1;
                        next.left = LVIR_BOUNDS;
                        if (SendMessageW(view, LVM_GETSUBITEMRECT, WPARAM(item), LPARAM(&next)))
                            cell.right = next.left;
                    }
                    // E.g. a cell from 0 to 100 is filled from 0 to 99, or to 98 when shortBy is
                    // 2.
                    cell.right -= shortBy;
                    Fill(nm.hdc, cell, brush);
                }
            } else {
                Fill(nm.hdc, nm.rc, brush);
            }
        }
        // The hot frame is drawn only on an item that is hot but neither selected nor focused, and
        // only without grid lines.
        if (hot && !selected && !(state & LVIS_FOCUSED) && !grid) FrameRect(nm.hdc, &nm.rc, c.hotBorderBrush);
        return CDRF_NEWFONT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT TreeViewDraw(NMTVCUSTOMDRAW& cd) {
    const DarkModeColors& c = GetColors();
    NMCUSTOMDRAW& nm = cd.nmcd;
    const bool selected = (nm.uItemState & CDIS_SELECTED) != 0;
    const bool hot = (nm.uItemState & CDIS_HOT) != 0;
    switch (nm.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        if (selected) {
            cd.clrText = c.text;
            cd.clrTextBk = c.controlFace;
            Fill(nm.hdc, nm.rc, c.controlFaceBrush);
        } else if (hot) {
            cd.clrText = c.text;
            cd.clrTextBk = c.hotFace;
            Fill(nm.hdc, nm.rc, c.hotFaceBrush);
        }
        // Post-paint is requested for every item so the outline can be drawn after the text.
        return CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
    case CDDS_ITEMPOSTPAINT:
        if (selected || hot) {
            RECT outline = nm.rc;
            // The outline lies one pixel outside the item; the null brush leaves the inside
            // untouched.
            InflateRect(&outline, 1, 1);
            DrawRoundRectFrame(nm.hdc, outline, hot ? c.hotBorderPen : c.borderPen,
                               HBRUSH(GetStockObject(NULL_BRUSH)), 0, 0);
        }
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT TrackBarDraw(NMCUSTOMDRAW& nm) {
    const DarkModeColors& c = GetColors();
    switch (nm.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        // Only a pressed thumb is painted here; any other thumb keeps its default drawing.
        if (nm.dwItemSpec == TBCD_THUMB && (nm.uItemState & CDIS_SELECTED)) {
            Fill(nm.hdc, nm.rc, c.controlFaceBrush);
            return CDRF_SKIPDEFAULT;
        }
        if (nm.dwItemSpec == TBCD_CHANNEL) {
            // An enabled channel is a solid fill; a disabled one is an outline over the
            // background.
            if (IsWindowEnabled(nm.hdr.hwndFrom)) Fill(nm.hdc, nm.rc, c.controlFaceBrush);
            else DrawRoundRectFrame(nm.hdc, nm.rc, c.borderPen, c.backgroundBrush, 0, 0);
            return CDRF_SKIPDEFAULT;
        }
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

LRESULT ReBarDraw(NMCUSTOMDRAW& nm) {
    // Everything is drawn in the pre-paint, and CDRF_SKIPDEFAULT at the end keeps the rebar from
    // drawing anything more.
    if (nm.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
    const DarkModeColors& c = GetColors();
    HWND rebar = nm.hdr.hwndFrom;
    Fill(nm.hdc, nm.rc, c.backgroundBrush);
    const int corner = RoundCorner();
    const int bands = int(SendMessageW(rebar, RB_GETBANDCOUNT, 0, 0));
    HFONT font = HFONT(SendMessageW(rebar, WM_GETFONT, 0, 0));
    for (int band = 0; band < bands; ++band) {
        REBARBANDINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = RBBIM_STYLE | RBBIM_CHEVRONLOCATION | RBBIM_CHEVRONSTATE;
        if (!SendMessageW(rebar, RB_GETBANDINFOW, WPARAM(band), LPARAM(&info))) continue;
        // A chevron is drawn only for bands that use one and whose chevron rectangle is not empty.
        if ((info.fStyle & RBBS_USECHEVRON) && !IsRectEmpty(&info.rcChevronLocation)) {
            COLORREF textColour = c.text;
            // Hot wins over pressed; a pressed chevron gets the control face and secondary text.
            if (info.uChevronState & STATE_SYSTEM_HOTTRACKED) {
                DrawRoundRectFrame(nm.hdc, info.rcChevronLocation, c.hotBorderPen, c.hotFaceBrush, corner, corner);
            } else if (info.uChevronState & STATE_SYSTEM_PRESSED) {
                DrawRoundRectFrame(nm.hdc, info.rcChevronLocation, c.borderPen, c.controlFaceBrush, corner, corner);
                textColour = c.secondaryText;
            }
            DrawCentredText(nm.hdc, kChevronGlyph, info.rcChevronLocation, textColour, font);
        }
        const bool fixedWithoutGripper = (info.fStyle & RBBS_FIXEDSIZE) && !(info.fStyle & RBBS_GRIPPERALWAYS);
        // No gripper for bands with RBBS_NOGRIPPER, or fixed-size bands without
        // RBBS_GRIPPERALWAYS.
        if ((info.fStyle & RBBS_NOGRIPPER) || fixedWithoutGripper) continue;
        RECT area{};
        if (!SendMessageW(rebar, RB_GETRECT, WPARAM(band), LPARAM(&area))) continue;
        ScopedGdiSelection pen(nm.hdc, c.secondaryTextPen, true);
        MoveToEx(nm.hdc, area.left + 2, area.top + kGripperInset, nullptr);
        LineTo(nm.hdc, area.left + 2, area.bottom - kGripperInset);
    }
    return CDRF_SKIPDEFAULT;
}

// The date picker's drop-down: the calendar themed, its pop-up sized to the calendar's need.
void DateTimeDropDown(HWND picker) {
    HWND calendar = HWND(SendMessageW(picker, DTM_GETMONTHCAL, 0, 0));
    if (!calendar) return;
    ThemeMonthCalendar(calendar);
    // The pop-up that holds the calendar (a calendar that is a pop-up itself keeps its size).
    HWND popup = (GetWindowLongPtrW(calendar, GWL_STYLE) & WS_CHILD) ? GetParent(calendar) : nullptr;
    RECT need{};
    // Nothing is resized without a parent pop-up or when the calendar cannot report its minimum
    // size.
    if (!popup || !SendMessageW(calendar, MCM_GETMINREQRECT, 0, LPARAM(&need))) return;
    const UINT dpi = WindowDpi(popup);
    const int padding = MulDiv(kCalendarPadding, int(dpi), 96);
    const int border = int(SendMessageW(calendar, MCM_GETCALENDARBORDER, 0, 0));
    // Client size needed = minimum rectangle + padding + border, e.g. a 200x160 need at 120 DPI
    // with padding 10 and border 4 gives 214x174, grown to window size by the next call.
    RECT frame{0, 0, need.right - need.left + padding + border, need.bottom - need.top + padding + border};
    AdjustWindowRectForDpi(&frame, DWORD(GetWindowLongPtrW(popup, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(popup, GWL_EXSTYLE)), dpi);
    // Only the size changes; position, Z order and activation stay as they were.
    SetWindowPos(popup, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool RemoveExStyle(HWND window, LONG_PTR bits, UINT extraFlags) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    // False, with nothing changed, when none of the bits are set.
    if (!(style & bits)) return false;
    SetWindowLongPtrW(window, GWL_EXSTYLE, style & ~bits);
    // With extraFlags (e.g. SWP_FRAMECHANGED) the window is told of the change; with 0 only the
    // style word is written.
    if (extraFlags)
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     extraFlags | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    return true;
}

LRESULT HandleNotify(HWND, const NMHDR* header, bool& handled) {
    handled = false;
    if (!header || !header->hwndFrom) return 0;
    // 32 characters plus the terminator; a longer class name is cut short and matches none of the
    // names below.
    wchar_t name[33] = {};
    if (!GetClassNameW(header->hwndFrom, name, 33)) return 0;
    if (header->code == UINT(DTN_DROPDOWN) && wcscmp(name, L"SysDateTimePick32") == 0) {
        // Answered with handled left false, so the notification is still passed on to the parent's
        // own procedure.
        DateTimeDropDown(header->hwndFrom);
        return 0;
    }
    // Only custom-draw notifications are handled from here on.
    if (header->code != UINT(NM_CUSTOMDRAW)) return 0;
    // The sender's structure is written through, as the custom-draw protocol asks.
    auto* custom = const_cast<NMHDR*>(header);
    handled = true;
    if (wcscmp(name, L"ToolbarWindow32") == 0) return ToolbarDraw(*reinterpret_cast<NMTBCUSTOMDRAW*>(custom));
    if (wcscmp(name, L"SysListView32") == 0) return ListViewDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(custom));
    if (wcscmp(name, L"SysTreeView32") == 0) return TreeViewDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(custom));
    if (wcscmp(name, L"msctls_trackbar32") == 0) return TrackBarDraw(*reinterpret_cast<NMCUSTOMDRAW*>(custom));
    if (wcscmp(name, L"ReBarWindow32") == 0) return ReBarDraw(*reinterpret_cast<NMCUSTOMDRAW*>(custom));
    // Custom draw from any other class is left to the parent's own procedure.
    handled = false;
    return 0;
}

LRESULT CALLBACK NotifySubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, NotifySubclassProc, id);
    } else if (message == WM_NOTIFY && IsDarkActive()) {
        bool handled = false;
        const LRESULT result = HandleNotify(window, reinterpret_cast<const NMHDR*>(lParam), handled);
        if (handled) return result;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace DarkMode
