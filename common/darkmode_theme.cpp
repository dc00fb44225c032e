// Theming of dialogs and their common controls: theme names, colours, styles and the
// subclasses that paint or colour each class.
#include "common/darkmode_internal.h"

#include <richedit.h>
#include <vssym32.h>
#include <windowsx.h>

#include <string_view>

namespace DarkMode {
namespace {

constexpr wchar_t kDarkExplorer[] = L"DarkMode_Explorer";
// SetWindowPos flags used after a style change so the frame is recomputed without moving, sizing
// or reordering the window.
constexpr LONG_PTR kFrameChanged = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED;
constexpr DWORD kTreeCheckBoxExStyles = 0x380;   // partial, exclusion, dimmed check boxes
// Month calendar title background, set only under custom colours.
constexpr COLORREF kMonthTitleBack = 0xD77800;
// Progress bar colour used by ThemeProgressBar when custom colours are on but dark mode is not.
constexpr COLORREF kMarqueeLightBar = 0x25B006;
constexpr COLORREF kDefaultColorScheme = 0xFF000000;   // CLR_DEFAULT

// A null name when dark mode is inactive returns the window to its default theme.
const wchar_t* DarkName() {
    return IsDarkActive() ? kDarkExplorer : nullptr;
}

// Installs a painting subclass with its data; frees the data when installing fails.
void InstallWithData(HWND window, SUBCLASSPROC proc, UINT_PTR id, ThemedControlData* data) {
    if (!InstallSubclass(window, proc, id, DWORD_PTR(data))) delete data;
}

// Push buttons, split buttons and push-like buttons get only the theme name. Check boxes and radio
// buttons get the theme from build 22000 on, plus a painting subclass; group boxes get a group box
// subclass; other types are left alone.
void ThemeButton(HWND button, const ChildThemeOptions& o) {
    const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
    const LONG_PTR type = style & BS_TYPEMASK;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_SPLITBUTTON ||
        type == BS_DEFSPLITBUTTON || (style & BS_PUSHLIKE)) {
        if (o.applyTheme) ApplyWindowTheme(button, o.themeName);
        return;
    }
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_AUTORADIOBUTTON: {
        if (o.applyTheme && GetBuild() >= 22000) ApplyWindowTheme(button, o.themeName);
        if (o.subclass && !HasSubclass(button, kCheckBoxSubclass)) {
            auto* data = new ThemedControlData(L"BUTTON");
            // Multiline buttons skip the size record; others store their client size in 96-DPI
            // units at the parent's DPI, with sizeKnown false if either value is zero.
            if (!(style & BS_MULTILINE)) {
                RECT client{};
                GetClientRect(button, &client);
                const int dpi = int(GetParentDpi(button));
                data->width96 = MulDiv(client.right, 96, dpi);
                data->height96 = MulDiv(client.bottom, 96, dpi);
                data->sizeKnown = data->width96 != 0 && data->height96 != 0;
            }
            InstallWithData(button, CheckBoxSubclassProc, kCheckBoxSubclass, data);
        }
        break;
    }
    case BS_GROUPBOX:
        if (o.subclass && !HasSubclass(button, kGroupBoxSubclass))
            InstallWithData(button, GroupBoxSubclassProc, kGroupBoxSubclass,
                            new ThemedControlData(L"BUTTON"));
        break;
    default:
        break;
    }
}

void ThemeComboBox(HWND combo, const ChildThemeOptions& o) {
    const LONG_PTR style = GetWindowLongPtrW(combo, GWL_STYLE);
    // The low two bits select CBS_SIMPLE, CBS_DROPDOWN or CBS_DROPDOWNLIST; zero is none of them
    // and the combo is left alone.
    const int kind = int(style & 3);
    if (kind == 0) return;
    // Combos inside a ComboBoxEx32 are neither subclassed nor given the dark combo theme.
    const bool inComboEx = IsWindowClass(GetParent(combo), L"ComboBoxEx32");
    if (o.applyTheme) {
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        if (GetComboBoxInfo(combo, &info) && info.hwndList) {
            // A simple combo's list stays visible, so its border also follows the colour mode.
            if (kind == CBS_SIMPLE) ThemeBorderByMode(info.hwndList);
            ApplyWindowTheme(info.hwndList, o.themeName);
        }
    }
    if (o.subclass && !inComboEx && !HasSubclass(combo, kComboBoxSubclass)) {
        // Kinds with an edit child get WS_CLIPCHILDREN so painting the combo does not cover the
        // edit.
        if (kind != CBS_DROPDOWNLIST)
            SetWindowLongPtrW(combo, GWL_STYLE, GetWindowLongPtrW(combo, GWL_STYLE) | WS_CLIPCHILDREN);
        auto* data = new ThemedControlData(L"COMBOBOX");
        data->comboKind = kind;
        data->lastState = 1;
        InstallWithData(combo, ComboBoxSubclassProc, kComboBoxSubclass, data);
    }
    if (o.applyTheme) {
        if (HasDarkThemeClass() && !inComboEx) {
            ThemeComboDark(combo);
        } else if (IsApiAvailable()) {
            GetEntryPoints().allowDarkModeForWindow(combo, IsDarkActive());
            ApplyWindowTheme(combo, L"CFD");
        }
        // Sets an empty selection at the start of the edit in editable combos.
        if (kind != CBS_DROPDOWNLIST) SendMessageW(combo, CB_SETEDITSEL, 0, 0);
    }
}

void ThemeTreeView(HWND view) {
    const DarkModeViewColors& v = GetViewColors();
    SendMessageW(view, TVM_SETTEXTCOLOR, 0, LPARAM(v.viewText));
    SendMessageW(view, TVM_SETBKCOLOR, 0, LPARAM(v.viewBack));
    ThemeTreeViewByLightness(view);
    // Plain check boxes rebuild images as kind 1; the extended check box styles rebuild them as
    // kind 2, which adds their extra states.
    if (GetWindowLongPtrW(view, GWL_STYLE) & TVS_CHECKBOXES) {
        RebuildCheckBoxImages(
            view, HIMAGELIST(SendMessageW(view, TVM_GETIMAGELIST, TVSIL_STATE, 0)), 1);
    } else if (SendMessageW(view, TVM_GETEXTENDEDSTYLE, 0, 0) & kTreeCheckBoxExStyles) {
        RebuildCheckBoxImages(
            view, HIMAGELIST(SendMessageW(view, TVM_GETIMAGELIST, TVSIL_STATE, 0)), 2);
    }
    // Kind 3 fetches the tooltip with TVM_GETTOOLTIPS.
    ThemeTooltips(view, 3);
}

void ThemeStatusBar(HWND bar) {
    // Already subclassed bars are skipped so no second font is created.
    if (HasSubclass(bar, kStatusBarSubclass)) return;
    LOGFONTW font{};
    GetStatusFont(font, GetParent(bar));
    auto* data = new ThemedControlData(L"STATUS");
    data->font = CreateFontIndirectW(&font);
    InstallWithData(bar, StatusBarSubclassProc, kStatusBarSubclass, data);
}

void ThemeProgress(HWND bar, const ChildThemeOptions& o) {
    // Marquee bars are themed through ThemeProgressBar and never subclassed; other bars take the
    // copy-engine theme when HasDarkThemeClass is true and a subclass that starts from the bar's
    // current PBM_GETSTATE value.
    const bool marquee = (GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0;
    if (o.applyTheme) {
        if (marquee) {
            ThemeProgressBar(bar);
        } else if (HasDarkThemeClass()) {
            ApplyWindowTheme(bar, IsDarkActive() ? L"DarkMode_CopyEngine" : nullptr);
        }
    }
    if (o.subclass && !marquee && !HasSubclass(bar, kProgressSubclass)) {
        auto* data = new ThemedControlData(L"PROGRESS");
        data->fillState = int32_t(SendMessageW(bar, PBM_GETSTATE, 0, 0));
        InstallWithData(bar, ProgressSubclassProc, kProgressSubclass, data);
    }
}

void ThemeRichEdit(HWND edit) {
    CHARFORMATW format{};
    format.cbSize = sizeof(format);
    format.dwMask = CFM_COLOR;
    const wchar_t* subIdList = nullptr;
    // Without custom colours, wParam 1 to EM_SETBKGNDCOLOR selects the system background and
    // CFE_AUTOCOLOR the automatic text colour.
    if (!CustomColorsActive()) {
        format.dwEffects = CFE_AUTOCOLOR;
        SendMessageW(edit, EM_SETBKGNDCOLOR, 1, 0);
        SendMessageW(edit, EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
    } else {
        const DarkModeColors& c = GetColors();
        const bool readOnly = (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0;
        // Read-only edits use the dialog background, editable ones the control face.
        SendMessageW(edit, EM_SETBKGNDCOLOR, 0, LPARAM(readOnly ? c.background : c.controlFace));
        format.crTextColor = c.text;
        format.dwEffects = 0;
        SendMessageW(edit, EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
        // The dark scroll bar sub-id list is passed only while dark mode is active.
        if (IsDarkActive()) subIdList = L"DarkMode_Explorer::ScrollBar";
    }
    ApplyWindowTheme(edit, nullptr, subIdList);
    ThemeBorderByMode(edit);
}

void ThemeToolbar(HWND toolbar) {
    COLORSCHEME scheme{};
    scheme.dwSize = sizeof(scheme);
    // CLR_DEFAULT hands both colours back to the toolbar's defaults when custom colours are off.
    const COLORREF colour = CustomColorsActive() ? GetColors().background : kDefaultColorScheme;
    scheme.clrBtnHighlight = colour;
    scheme.clrBtnShadow = colour;
    SendMessageW(toolbar, CCM_SETCOLORSCHEME, 0, LPARAM(&scheme));
    ThemeTooltips(toolbar, 1);
}

}  // namespace

BOOL CALLBACK ThemeChildWindow(HWND child, LPARAM param) {
    // param must point to ChildThemeOptions that outlive the enumeration; applyTheme gates themes
    // and colours and subclass gates subclass installs. TRUE is returned for every child, so
    // enumeration covers all descendants.
    const ChildThemeOptions& o = *reinterpret_cast<const ChildThemeOptions*>(param);
    wchar_t name[33] = {};
    if (!GetClassNameW(child, name, 33)) return TRUE;
    const std::wstring_view cls(name);
    if (cls == L"Button") {
        ThemeButton(child, o);
    } else if (cls == L"Static") {
        if (o.subclass && !HasSubclass(child, kStaticSubclass)) {
            // The enabled flag is stored as the subclass data, which DialogSubclassProc reads to
            // choose the text colour.
            const bool enabled = IsWindowEnabled(child) == 1;
            InstallSubclass(child, StaticSubclassProc, kStaticSubclass, DWORD_PTR(enabled ? 1 : 0));
        }
    } else if (cls == L"ComboBox") {
        ThemeComboBox(child, o);
    } else if (cls == L"Edit") {
        ThemeEditOrListBox(child, o, false);
    } else if (cls == L"ListBox") {
        ThemeEditOrListBox(child, o, true);
    } else if (cls == L"SysListView32") {
        ThemeListView(child, o);
    } else if (cls == L"SysTreeView32") {
        if (o.applyTheme) ThemeTreeView(child);
    } else if (cls == L"ReBarWindow32") {
        if (o.subclass) SubclassOnce(child, EraseBackgroundSubclassProc, kEraseBackgroundSubclass);
    } else if (cls == L"ToolbarWindow32") {
        if (o.applyTheme) ThemeToolbar(child);
    } else if (cls == L"msctls_updown32") {
        if (o.applyTheme) ApplyWindowTheme(child, o.themeName);
        if (o.subclass && !HasSubclass(child, kUpDownSubclass)) {
            auto* data = new ThemedControlData(L"SPIN");
            // Up-downs inside a tab control get radius 5 from build 22000 on, and 0 otherwise.
            data->radius = IsWindowClass(GetParent(child), L"SysTabControl32") && GetBuild() >= 22000 ? 5 : 0;
            data->horizontal = (GetWindowLongPtrW(child, GWL_STYLE) & UDS_HORZ) != 0;
            InstallWithData(child, UpDownSubclassProc, kUpDownSubclass, data);
        }
    } else if (cls == L"SysTabControl32") {
        if (o.applyTheme) ThemeTooltips(child, 4);
        if (o.subclass) {
            if (!HasSubclass(child, kTabSubclass))
                InstallWithData(child, TabSubclassProc, kTabSubclass, new ThemedControlData(nullptr));
            // The watch subclass carries no data.
            if (!HasSubclass(child, kTabUpDownWatchSubclass))
                InstallSubclass(child, TabUpDownWatchProc, kTabUpDownWatchSubclass, 0);
        }
    } else if (cls == L"msctls_statusbar32") {
        if (o.subclass) ThemeStatusBar(child);
    } else if (cls == L"ScrollBar") {
        if (o.applyTheme) ApplyWindowTheme(child, IsDarkActive() ? kDarkExplorer : nullptr);
    } else if (cls == L"ComboBoxEx32") {
        if (o.subclass) SubclassOnce(child, ComboBoxExSubclassProc, kComboBoxExSubclass);
    } else if (cls == L"msctls_progress32") {
        ThemeProgress(child, o);
    } else if (cls == L"SysLink") {
        if (o.applyTheme) SetSysLinkColors(child);
    } else if (cls == L"msctls_trackbar32") {
        if (o.applyTheme) {
            SetStyleBit(child, CustomColorsActive(), TBS_TRANSPARENTBKGND);
            ThemeTooltips(child, 5);
        }
    } else if (cls == L"RichEdit20W" || cls == L"RICHEDIT50W") {
        if (o.applyTheme) ThemeRichEdit(child);
    } else if (cls == L"SysIPAddress32") {
        if (o.applyTheme) ThemeBorderByMode(child);
        if (o.subclass) SubclassOnce(child, IpAddressSubclassProc, kIpAddressSubclass);
    } else if (cls == L"msctls_hotkey32") {
        if (o.applyTheme) ThemeBorderByMode(child);
        if (o.subclass) SubclassOnce(child, HotKeySubclassProc, kHotKeySubclass);
    } else if (cls == L"SysDateTimePick32") {
        if (o.applyTheme) {
            const wchar_t* name = CustomColorsActive() ? L"" : nullptr;
            ApplyWindowTheme(child, name, name);
        }
        if (o.subclass) SubclassOnce(child, DateTimePickSubclassProc, kDateTimePickSubclass);
    } else if (cls == L"SysMonthCal32") {
        if (o.applyTheme) ThemeMonthCalendar(child);
    }
    return TRUE;
}

// List boxes always get the theme name, and edits only when they have a scroll bar.
void ThemeEditOrListBox(HWND window, const ChildThemeOptions& o, bool isListBox) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (o.applyTheme && (isListBox || (style & (WS_VSCROLL | WS_HSCROLL))))
        ApplyWindowTheme(window, o.themeName);
    // The client-edge subclass goes only on windows with WS_EX_CLIENTEDGE, never on a combo's own
    // list box, with metrics loaded at the parent's DPI; if installing fails the metrics are
    // freed.
    if (o.subclass && (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) &&
        !(isListBox && (style & LBS_COMBOBOX)) && !HasSubclass(window, kClientEdgeSubclass)) {
        auto* metrics = new ClientEdgeMetrics();
        metrics->Load(GetParentDpi(window));
        metrics->isEdit = IsWindowClass(window, L"Edit");
        if (!InstallSubclass(window, ClientEdgeSubclassProc, kClientEdgeSubclass, DWORD_PTR(metrics)))
            delete metrics;
    }
    // Keyed on the subclass rather than the current bit: once custom colours clear
    // WS_EX_CLIENTEDGE, the check above would fail, yet the edge must still come back when custom
    // colours end.
    if (HasSubclass(window, kClientEdgeSubclass))
        SetExStyleBit(window, !CustomColorsActive(), WS_EX_CLIENTEDGE);
}

void ThemeListView(HWND view, const ChildThemeOptions& o) {
    if (o.applyTheme) {
        const DarkModeViewColors& v = GetViewColors();
        SendMessageW(view, LVM_SETTEXTCOLOR, 0, LPARAM(v.viewText));
        SendMessageW(view, LVM_SETTEXTBKCOLOR, 0, LPARAM(v.viewBack));
        SendMessageW(view, LVM_SETBKCOLOR, 0, LPARAM(v.viewBack));
        const wchar_t* name = L"Explorer";
        // The items-view theme is used only for group view under dark mode at lightness 2, which
        // also registers the view for scroll bar handling.
        if (SendMessageW(view, LVM_ISGROUPVIEWENABLED, 0, 0) && IsDarkActive() &&
            GetViewLightness() == 2) {
            RegisterScrollBarView(view);
            name = L"DarkMode_ItemsView";
        }
        if (IsApiAvailable()) {
            GetEntryPoints().allowDarkModeForWindow(view, IsDarkActive());
            ApplyWindowTheme(view, name);
        }
        // List views rebuild check box images as kind 0, replacing from index 0.
        if (SendMessageW(view, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_CHECKBOXES)
            RebuildCheckBoxImages(
                view, HIMAGELIST(SendMessageW(view, LVM_GETIMAGELIST, LVSIL_STATE, 0)), 0);
        ThemeTooltips(view, 2);
        // A disabled view under custom colours swaps its client edge for a flat border.
        SetFlatBorder(view, CustomColorsActive() && !IsWindowEnabled(view));
    }
    if (o.subclass) {
        HWND header = HWND(SendMessageW(view, LVM_GETHEADER, 0, 0));
        if (header && !HasSubclass(header, kHeaderSubclass)) {
            auto* data = new ThemedControlData(L"HEADER");
            data->clickable = (GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS) != 0;
            data->insideListView = IsWindowClass(GetParent(header), L"SysListView32");
            InstallWithData(header, HeaderSubclassProc, kHeaderSubclass, data);
        }
        // Passing the bit as both mask and value sets double buffering and leaves other extended
        // styles untouched.
        SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER, LVS_EX_DOUBLEBUFFER);
        SubclassOnce(view, ListViewSubclassProc, kListViewSubclass);
    }
}

void ThemeTooltips(HWND window, uint8_t kind) {
    static constexpr UINT kMessages[7] = {0, TB_GETTOOLTIPS, LVM_GETTOOLTIPS, TVM_GETTOOLTIPS,
                                          TCM_GETTOOLTIPS, TBM_GETTOOLTIPS, RB_GETTOOLTIPS};
    // kind indexes kMessages: 0 themes the window itself, 4 sends TCM_GETTOOLTIPS, and values
    // above 6 are ignored. A window without a tooltip is left alone.
    if (kind > 6) return;
    HWND tip = kind == 0 ? window : HWND(SendMessageW(window, kMessages[kind], 0, 0));
    if (!tip) return;
    ApplyWindowTheme(tip, DarkName());
}

void ThemeComboDark(HWND combo) {
    if (IsDarkActive())
        ApplyWindowTheme(combo, HasDarkThemeClass() ? L"DarkMode_DarkTheme" : kDarkExplorer);
    else
        ApplyWindowTheme(combo, nullptr);
}

void RebuildCheckBoxImages(HWND view, HIMAGELIST images, uint8_t kind) {
    // Does nothing before build 22000.
    if (GetBuild() < 22000) return;
    const wchar_t* cls = IsDarkActive() && GetViewLightness() == 2 ? L"DarkMode_Explorer::Button"
                                                                    : L"BUTTON";
    HTHEME theme = OpenThemeForDpi(nullptr, cls, GetParentDpi(view));
    HDC screen = GetDC(nullptr);
    SIZE size{};
    // Without a theme the size stays zero, and nothing is drawn, though the DC is still released.
    if (theme) GetThemePartSize(theme, screen, BP_CHECKBOX, 1, nullptr, TS_DRAW, &size);
    if (images && screen && size.cx > 0 && size.cy > 0) {
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP colour = CreateCompatibleBitmap(screen, size.cx, size.cy);
        HBITMAP mask = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
        // States 1 and 5 are always drawn; kind 2 appends one state for each extended style
        // present, so the five slots always suffice. A tree with partial and exclusion boxes draws
        // four states.
        int states[5] = {1, 5, 0, 0, 0};
        int count = 2;
        if (kind == 2) {
            const LRESULT ex = SendMessageW(view, TVM_GETEXTENDEDSTYLE, 0, 0);
            if (ex & TVS_EX_PARTIALCHECKBOXES) states[count++] = 9;
            if (ex & TVS_EX_DIMMEDCHECKBOXES) states[count++] = 15;
            if (ex & TVS_EX_EXCLUSIONCHECKBOXES) states[count++] = 17;
        }
        // List view images start at index 0 and tree view images at 1; the index moves on only
        // when an icon was made, so a failed icon is not skipped over.
        int index = kind == 0 ? 0 : 1;
        if (dc && colour && mask) {
            for (int i = 0; i < count; ++i) {
                const HGDIOBJ old = SelectObject(dc, colour);
                const RECT box{0, 0, size.cx, size.cy};
                // Each state is drawn over black into the screen-compatible colour bitmap, which
                // then becomes an icon with the monochrome mask.
                FillRect(dc, &box, HBRUSH(GetStockObject(BLACK_BRUSH)));
                DrawThemeBackground(theme, dc, BP_CHECKBOX, states[i], &box, nullptr);
                SelectObject(dc, old);
                ICONINFO info{TRUE, 0, 0, mask, colour};
                if (HICON icon = CreateIconIndirect(&info)) {
                    ImageList_ReplaceIcon(images, index, icon);
                    // The image list keeps its own copy of the icon.
                    DestroyIcon(icon);
                    ++index;
                }
            }
        }
        if (mask) DeleteObject(mask);
        if (colour) DeleteObject(colour);
        if (dc) DeleteDC(dc);
    }
    if (theme) CloseThemeData(theme);
    if (screen) ReleaseDC(nullptr, screen);
}

void ThemeMonthCalendar(HWND calendar) {
    const bool custom = CustomColorsActive();
    const wchar_t* name = custom ? L"" : nullptr;
    // Under custom colours the same empty name goes to both theme arguments, otherwise null.
    ApplyWindowTheme(calendar, name, name);
    const DarkModeColors& c = GetColors();
    // The background is set in both modes, with the button-face system colour when custom colours
    // are off; the remaining colours only under custom colours.
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_BACKGROUND,
                 LPARAM(custom ? c.background : GetSysColor(COLOR_BTNFACE)));
    if (!custom) return;
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_MONTHBK, LPARAM(c.controlFace));
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_TEXT, LPARAM(c.text));
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_TITLEBK, LPARAM(kMonthTitleBack));
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_TITLETEXT, LPARAM(c.text));
    SendMessageW(calendar, MCM_SETCOLOR, MCSC_TRAILINGTEXT, LPARAM(c.disabledText));
}

void ThemeTreeViewByLightness(HWND view) {
    // 1 uses the light Explorer theme with track select; 2 uses the dark theme only when the API
    // is available and otherwise falls back to the default; any other value uses the default theme
    // without track select.
    switch (GetViewLightness()) {
    case 1:
        SetStyleBit(view, true, TVS_TRACKSELECT);
        ApplyWindowTheme(view, L"Explorer");
        break;
    case 2:
        if (IsApiAvailable()) {
            SetStyleBit(view, true, TVS_TRACKSELECT);
            ApplyWindowTheme(view, kDarkExplorer);
        } else {
            SetStyleBit(view, false, TVS_TRACKSELECT);
            ApplyWindowTheme(view, nullptr);
        }
        break;
    default:
        SetStyleBit(view, false, TVS_TRACKSELECT);
        ApplyWindowTheme(view, nullptr);
        break;
    }
}

namespace {
void SetLongBit(HWND window, int index, bool wanted, LONG_PTR mask) {
    const LONG_PTR value = GetWindowLongPtrW(window, index);
    const LONG_PTR next = wanted ? (value | mask) : (value & ~mask);
    // An unchanged value returns early, sparing a frame change.
    if (next == value) return;
    SetWindowLongPtrW(window, index, next);
    // SWP_FRAMECHANGED makes the window recompute its non-client area for the new bits.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, UINT(kFrameChanged));
}
}  // namespace

void SetStyleBit(HWND window, bool wanted, LONG_PTR mask) {
    SetLongBit(window, GWL_STYLE, wanted, mask);
}

void SetExStyleBit(HWND window, bool wanted, LONG_PTR mask) {
    SetLongBit(window, GWL_EXSTYLE, wanted, mask);
}

void SetFlatBorder(HWND window, bool flat) {
    const bool hasBorder = (GetWindowLongPtrW(window, GWL_STYLE) & WS_BORDER) != 0;
    const bool hasEdge = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
    // Windows with neither border kind are left borderless; otherwise flat swaps WS_EX_CLIENTEDGE
    // for WS_BORDER and non-flat swaps back.
    if (!hasBorder && !hasEdge) return;
    SetStyleBit(window, flat, WS_BORDER);
    SetExStyleBit(window, !flat, WS_EX_CLIENTEDGE);
}

void ThemeBorderByMode(HWND window) {
    SetFlatBorder(window, CustomColorsActive());
}

void ThemeProgressBar(HWND bar) {
    const bool custom = CustomColorsActive();
    SetStyleBit(bar, custom, WS_BORDER);
    const wchar_t* name = custom ? L"" : nullptr;
    ApplyWindowTheme(bar, name, name);
    // The static edge is cleared in both modes.
    SetExStyleBit(bar, false, WS_EX_STATICEDGE);
    if (!custom) return;
    SendMessageW(bar, PBM_SETBKCOLOR, 0, LPARAM(GetColors().controlFace));
    // Set once, on the first call made under custom colours, and not re-read afterwards.
    static const COLORREF accentBar = HasDarkThemeClass() ? 0xFFCD60 : 0x0F7B0F;
    SendMessageW(bar, PBM_SETBARCOLOR, 0, LPARAM(IsDarkActive() ? accentBar : kMarqueeLightBar));
}

void SetSysLinkColors(HWND link) {
    const UINT state = CustomColorsActive() ? LIS_DEFAULTCOLORS : 0;
    // Walks links 0, 1, 2 and so on until LM_SETITEM fails past the last one, setting or clearing
    // LIS_DEFAULTCOLORS for each.
    for (int item = 0;; ++item) {
        LITEM entry{};
        entry.mask = LIF_ITEMINDEX | LIF_STATE;
        entry.iLink = item;
        entry.stateMask = LIS_DEFAULTCOLORS;
        entry.state = state;
        if (!SendMessageW(link, LM_SETITEM, 0, LPARAM(&entry))) break;
    }
}

HBRUSH SetEditColors(HDC dc) {
    const DarkModeColors& c = GetColors();
    SetTextColor(dc, c.text);
    SetBkColor(dc, c.controlFace);
    // Returns the shared brush from GetColors for a WM_CTLCOLOR answer; it is not made here.
    return c.controlFaceBrush;
}

HBRUSH ListBoxColors(HWND listBox, HDC dc) {
    const DarkModeColors& c = GetColors();
    SetTextColor(dc, c.text);
    const bool comboList = (GetWindowLongPtrW(listBox, GWL_STYLE) & LBS_COMBOBOX) != 0;
    // A combo's drop list under dark mode uses the surface colour; other list boxes use the
    // control face when enabled and the background when disabled.
    if (comboList && IsDarkActive()) {
        SetBkColor(dc, c.surface);
        return c.surfaceBrush;
    }
    if (IsWindowEnabled(listBox)) {
        SetBkColor(dc, c.controlFace);
        return c.controlFaceBrush;
    }
    SetBkColor(dc, c.background);
    return c.backgroundBrush;
}

namespace {

// A themed tree view may ask its parent for the background under it (WM_ERASEBKGND with the
// view's own DC, as for a transparent theme part) and draw its items over the answer: Wine's
// does, in either look, where it should fill with the colour it was given. Answers such a
// request with the view's own background colour (the window colour when it has none); true
// when the DC was a child tree view's and has been filled.
bool FillForChildTreeView(HWND parent, HDC dc) {
    HWND view = dc ? WindowFromDC(dc) : nullptr;
    if (!view || view == parent || GetParent(view) != parent || !IsWindowClass(view, L"SysTreeView32"))
        return false;
    COLORREF back = COLORREF(SendMessageW(view, TVM_GETBKCOLOR, 0, 0));
    if (back == CLR_NONE) back = GetSysColor(COLOR_WINDOW);
    RECT area{};
    // The clip box limits the fill to the area being erased.
    if (GetClipBox(dc, &area) == ERROR) return false;
    // The DC's previous brush colour is put back, leaving the view's own drawing unaffected.
    const COLORREF before = SetDCBrushColor(dc, back);
    FillRect(dc, &area, HBRUSH(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(dc, before);
    return true;
}

}  // namespace

LRESULT CALLBACK DialogSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, DialogSubclassProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    // Runs before the custom-colour check, so tree view erases are answered in either look.
    if (message == WM_ERASEBKGND && FillForChildTreeView(window, HDC(wParam))) return 1;
    // Without custom colours every other message takes the default handling.
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    const DarkModeColors& c = GetColors();
    HDC dc = HDC(wParam);
    HWND control = HWND(lParam);
    switch (message) {
    case WM_CTLCOLOREDIT:
        return LRESULT(SetEditColors(dc));
    case WM_CTLCOLORLISTBOX:
        return LRESULT(ListBoxColors(control, dc));
    case WM_CTLCOLORDLG:
        SetTextColor(dc, c.text);
        SetBkColor(dc, c.background);
        return LRESULT(c.backgroundBrush);
    case WM_CTLCOLORSTATIC: {
        // Edits reach WM_CTLCOLORSTATIC when read-only or disabled; enabled ones get the surface
        // colour and disabled ones the background.
        if (IsWindowClass(control, L"Edit")) {
            SetTextColor(dc, c.text);
            if (IsWindowEnabled(control)) {
                SetBkColor(dc, c.surface);
                return LRESULT(c.surfaceBrush);
            }
            SetBkColor(dc, c.background);
            return LRESULT(c.backgroundBrush);
        }
        if (IsWindowClass(control, L"SysLink")) {
            SetTextColor(dc, IsWindowEnabled(control) ? c.linkText : c.disabledText);
        } else {
            DWORD_PTR enabled = 1;
            // A static without the subclass counts as enabled, since enabled keeps its initial 1.
            const bool stored = HasSubclass(control, kStaticSubclass, &enabled);
            SetTextColor(dc, stored && !enabled ? c.disabledText : c.text);
        }
        SetBkColor(dc, c.background);
        return LRESULT(c.backgroundBrush);
    }
    // Print requests are claimed without drawing.
    case WM_PRINTCLIENT:
        return 1;
    default:
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK StaticSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR data) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, StaticSubclassProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    // The new state replaces the subclass data, since SetWindowSubclass with the same proc and id
    // updates it; the message is not passed on.
    if (message == WM_ENABLE) {
        const bool enabled = wParam == 1;
        (void)data;
        SetWindowSubclass(window, StaticSubclassProc, id, DWORD_PTR(enabled ? 1 : 0));
        // WS_DISABLED is cleared only for a synchronous redraw of the parent's area under the
        // control and set again right after, so that paint runs while the style reads as enabled.
        if (!enabled) {
            const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
            SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_DISABLED);
            RECT rect{};
            GetWindowRect(window, &rect);
            HWND parent = GetParent(window);
            // Two points convert the screen rectangle into the parent's client coordinates.
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
            RedrawWindow(parent, &rect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            SetWindowLongPtrW(window, GWL_STYLE, style | WS_DISABLED);
        }
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK EraseBackgroundSubclassProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, EraseBackgroundSubclassProc, id);
    } else if (message == WM_ERASEBKGND && CustomColorsActive()) {
        FillClient(window, HDC(wParam), GetColors().backgroundBrush);
        return 1;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

LRESULT CALLBACK IpAddressSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, IpAddressSubclassProc, id);
        return DefSubclassProc(window, message, wParam, lParam);
    }
    // Without custom colours the control handles every message itself.
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    const DarkModeColors& c = GetColors();
    const bool enabled = IsWindowEnabled(window) != FALSE;
    switch (message) {
    // Colours the control's field edits.
    case WM_CTLCOLOREDIT:
        return LRESULT(SetEditColors(HDC(wParam)));
    case WM_ERASEBKGND:
        FillClient(window, HDC(wParam), enabled ? c.controlFaceBrush : c.backgroundBrush);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window, &ps);
        if (!dc) return 0;
        RECT client{};
        GetClientRect(window, &client);
        Fill(dc, client, enabled ? c.controlFaceBrush : c.backgroundBrush);
        SetTextColor(dc, enabled ? c.secondaryText : c.disabledText);
        SetBkColor(dc, enabled ? c.controlFace : c.background);
        RECT inner = client;
        InflateRect(&inner, -1, 0);
        // Draws three dots on the boundaries of four equal fields: with an inner width of 200, d
        // is 50 and the first cell spans 0 to 100, so dots centre at 50, 100 and 150; cells sit
        // one pixel up.
        const int d = (inner.right - inner.left) / 4;
        RECT cell{inner.left, inner.top - 1, inner.left + 2 * d, inner.bottom - 1};
        ScopedGdiSelection font(dc, HGDIOBJ(SendMessageW(window, WM_GETFONT, 0, 0)), true);
        for (int i = 0; i < 3; ++i) {
            DrawTextW(dc, L".", 1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            OffsetRect(&cell, d, 0);
        }
        EndPaint(window, &ps);
        return 0;
    }
    default:
        return DefSubclassProc(window, message, wParam, lParam);
    }
}

}  // namespace DarkMode

void ApplyDarkModeToDialog(HWND dialog) {
    // A null dialog is ignored.
    if (!dialog) return;
    DarkMode::SetTitleBar(dialog, true);
    // The dialog subclass is installed once however often the dialog is themed.
    if (!DarkMode::HasSubclass(dialog, DarkMode::kDialogSubclass))
        DarkMode::InstallSubclass(dialog, DarkMode::DialogSubclassProc, DarkMode::kDialogSubclass, 0);
    // Both flags are on, so every descendant is themed and subclassed.
    DarkMode::ChildThemeOptions options{DarkMode::IsDarkActive() ? L"DarkMode_Explorer" : nullptr, true,
                                        true};
    EnumChildWindows(dialog, DarkMode::ThemeChildWindow, LPARAM(&options));
    // The title bar is set again after every child has been themed.
    DarkMode::SetTitleBar(dialog, true);
}
