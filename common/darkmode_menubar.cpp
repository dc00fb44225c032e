// The dark menu bar of a top-level window: the bar and its items drawn in the window's
// undocumented menu-bar messages, and the line under the bar painted over after the frame.
#include <vssym32.h>

#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"

namespace DarkMode {
namespace {

// Room for the item text as passed in cch; the buffer adds one more character for the terminating
// null.
constexpr int kMenuTextChars = 259;

// The records the system passes with the menu-bar messages.
struct MenuBarDraw {
    HMENU menu;
    HDC dc;
    DWORD flags;
};
struct MenuBarItem {
    int position;
    DWORD metrics[8];
    DWORD popupMetrics[5];
};
// The lParam of kUahDrawMenuItem is read through this layout, so the members must keep this order
// and these sizes.
struct MenuBarItemDraw {
    DRAWITEMSTRUCT item;
    MenuBarDraw bar;
    MenuBarItem entry;
};

// The menu bar's rectangle in window coordinates; false without a menu bar.
bool MenuBarRect(HWND window, RECT& bar) {
    MENUBARINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMenu(window) || !GetMenuBarInfo(window, OBJID_MENU, 0, &info)) return false;
    RECT frame{};
    GetWindowRect(window, &frame);
    bar = info.rcBar;
    // GetMenuBarInfo gives rcBar in screen coordinates; subtracting the window's origin moves it
    // into window-DC coordinates, e.g. a bar at (108,81) in a window at (100,50) becomes (8,31).
    OffsetRect(&bar, -frame.left, -frame.top);
    return true;
}

// The line between the menu bar and the client area, in dialog background.
void PaintMenuBarLine(HWND window) {
    RECT bar{};
    if (!MenuBarRect(window, bar)) return;
    RECT client{};
    GetClientRect(window, &client);
    // The client rectangle is mapped to screen coordinates and then shifted by the window origin,
    // so it is in the same window-DC coordinates as the bar.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT frame{};
    GetWindowRect(window, &frame);
    OffsetRect(&client, -frame.left, -frame.top);
    // The one-pixel row directly above the client area, e.g. client top 60 gives the row from 59
    // to 60.
    const RECT line{client.left, client.top - 1, client.right, client.top};
    // A window DC is needed because the line lies in the non-client area, outside any client DC.
    if (HDC dc = GetWindowDC(window)) {
        Fill(dc, line, GetColors().backgroundBrush);
        ReleaseDC(window, dc);
    }
}

void DrawMenuItem(HTHEME theme, const MenuBarItemDraw& draw) {
    const DarkModeColors& c = GetColors();
    // Zero-filled so that an item whose text cannot be read draws as empty text; the result of
    // GetMenuItemInfoW is not checked.
    wchar_t text[kMenuTextChars + 1] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = kMenuTextChars;
    // TRUE makes position an index into the menu, not a command id.
    GetMenuItemInfoW(draw.bar.menu, UINT(draw.entry.position), TRUE, &info);

    const UINT state = draw.item.itemState;
    const bool inactive = (state & ODS_INACTIVE) != 0;
    HBRUSH background = c.backgroundBrush;
    int themeState = MBI_NORMAL;
    // Selected wins over hot, and hot over inactive or grayed; a hot item in an inactive window
    // keeps the hot brush but takes MBI_DISABLEDHOT and disabled text.
    if (state & ODS_SELECTED) {
        background = c.controlFaceBrush;
        themeState = MBI_PUSHED;
    } else if (state & ODS_HOTLIGHT) {
        background = c.hotFaceBrush;
        themeState = inactive ? MBI_DISABLEDHOT : MBI_HOT;
    } else if (state & (ODS_INACTIVE | ODS_GRAYED | ODS_DISABLED)) {
        themeState = MBI_DISABLED;
    }
    Fill(draw.bar.dc, draw.item.rcItem, background);
    DTTOPTS options{};
    options.dwSize = sizeof(options);
    options.dwFlags = DTT_TEXTCOLOR;
    options.crText = themeState == MBI_DISABLED || themeState == MBI_DISABLEDHOT ? c.disabledText : c.text;
    DWORD format = DT_CENTER | DT_SINGLELINE | DT_VCENTER;
    // ODS_NOACCEL means keyboard cues are off, so the prefix underline is hidden.
    if (state & ODS_NOACCEL) format |= DT_HIDEPREFIX;
    RECT area = draw.item.rcItem;
    // DTT_TEXTCOLOR makes crText replace the theme's own text colour for this state.
    DrawThemeTextEx(theme, draw.bar.dc, MENU_BARITEM, themeState, text, -1, format, &area, &options);
}

}  // namespace

MenuBarData::~MenuBarData() { CloseTheme(); }

HTHEME MenuBarData::Theme(HWND window) {
    // Opened lazily on first need; when OpenThemeData fails the theme stays null and the procedure
    // passes every painting message on.
    if (!theme) theme = OpenThemeData(window, classList);
    return theme;
}

void MenuBarData::CloseTheme() {
    if (theme) CloseThemeData(theme);
    theme = nullptr;
}

LRESULT CALLBACK MenuBarSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR ref) {
    auto* data = reinterpret_cast<MenuBarData*>(ref);
    switch (message) {
    case WM_NCDESTROY:
        // Removed before the data is deleted, so no later message reaches this procedure with
        // freed data.
        RemoveWindowSubclass(window, MenuBarSubclassProc, id);
        delete data;
        return DefSubclassProc(window, message, wParam, lParam);
    case WM_DPICHANGED:
    case WM_DPICHANGED_AFTERPARENT:
    case WM_THEMECHANGED:
        // Closing the theme makes the next message reopen it for the new DPI or theme.
        data->CloseTheme();
        return DefSubclassProc(window, message, wParam, lParam);
    default:
        break;
    }
    if (!IsDarkActive() || !data->Theme(window)) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_NCPAINT:
    case WM_NCACTIVATE: {
        // The default frame painting runs first and the line is painted afterwards, so the default
        // painting cannot cover it again.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        PaintMenuBarLine(window);
        return result;
    }
    case kUahDrawMenu: {
        const auto* draw = reinterpret_cast<const MenuBarDraw*>(lParam);
        RECT bar{};
        // Answered with 0 without passing the message on, so only this fill paints the bar's
        // background; a null record leaves the bar unpainted.
        if (draw && MenuBarRect(window, bar)) Fill(draw->dc, bar, GetColors().backgroundBrush);
        return 0;
    }
    case kUahDrawMenuItem:
        // data->theme is non-null here, checked above; a null record draws nothing.
        if (lParam) DrawMenuItem(data->theme, *reinterpret_cast<const MenuBarItemDraw*>(lParam));
        return 0;
    default:
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

}  // namespace DarkMode
