/*
 * Hosts native Win32 windows inside the skin as controls and colours their edit and combo box
 * parts through a subclass on the host window. XWindow::LoadAttributes adopts an existing window
 * (by a registered window name or a dialog control ID) or creates one from a class name, then
 * LoadWindowAttributes applies colours, text, enable state, font and the dark combo box theme.
 * Colour requests go to one XSkinControlSubClasser per host, stored as a window property; it keeps
 * one XSkinControlColors entry per child and answers the host's WM_CTLCOLOR* messages. The
 * subclasser deletes itself when its last entry is removed or the host is destroyed.
 * XWindow::SetRect moves the native window, parks it off-screen while it is out of sight and
 * mirrors it in right-to-left layouts.
 */
#include "skin/controls/nativewindow.h"

#include <richedit.h>
#include <uxtheme.h>

#include <vector>

#include "skin/attrparse.h"
#include "skin/builtin_controls.h"
#include "skin/controls/controltext.h"
#include "skin/controls/factories.h"
#include "skin/errors.h"
#include "skin/idtable.h"
#include "skin/skin.h"
#include "skin/stylenames.h"
#include "skin/xmlutil.h"

namespace {

// The theme a dark-mode "ComboBox" window gets.
constexpr const wchar_t* kDarkComboBoxTheme = L"darkmode_cfd";
// A system folder path this long or longer is not used to load the RichEdit library.
constexpr UINT kSystemPathLimit = MAX_PATH;

// The edit colour attributes, in the order of the colour entry's fields.
const wchar_t* const kEditColourAttributes[] = {
    L"EditTextColor", L"EditBkgndColor", L"EditBkgndColorDisable", L"EditTextColorRO",
    L"EditBkgndColorRO",
};

// A skin colour value as a COLORREF: system colours looked up, "transparent" as no colour.
uint32_t ColourOf(int32_t value) {
    // Non-negative values are COLORREFs as they stand; other negative values are negated system
    // colour indexes, so -5 looks up GetSysColor(5).
    if (value >= 0) return uint32_t(value);
    if (value == XSKIN_COLOR_TRANSPARENT) return XSKIN_NO_COLOR;
    return GetSysColor(-value);
}

// A missing colour gets no brush, so the WM_CTLCOLORSTATIC handling further down can leave the
// message to the previous procedure.
HBRUSH BrushOf(uint32_t colour) {
    return colour == XSKIN_NO_COLOR ? nullptr : CreateSolidBrush(COLORREF(colour));
}

// The style bits of a comma-separated list of names.
uint32_t ParseStyleList(const XString& text, uint32_t (*parse)(const XString&)) {
    // The loop runs while start <= length, so empty text or a trailing comma still passes one
    // empty name to parse; for "A,B" it parses "A" (comma 1, start 2), then "B" (comma taken as 3,
    // start 4) and stops.
    uint32_t bits = 0;
    int start = 0;
    const int length = text.GetLength();
    while (start <= length) {
        int comma = text.Find(L',', start);
        if (comma < 0) comma = length;
        bits |= parse(text.Mid(start, comma - start));
        start = comma + 1;
    }
    return bits;
}

XString ClassNameOf(HWND window) {
    // One element longer than the longest class name; on failure GetClassNameW returns 0 and the
    // name is empty.
    std::vector<wchar_t> buffer(XWINDOW_CLASS_NAME_MAX + 1, L'\0');
    const int length = GetClassNameW(window, buffer.data(), int(buffer.size()));
    return length > 0 ? XString(buffer.data(), length) : XString();
}

// Edges may coincide; SetRect uses this to test the control against each ancestor.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

// --- XSkinControlColors and XSkinControlSubClasser -----------------------------------------------

XSkinControlColors::~XSkinControlColors() {
    // Each brush may be null when its colour was absent, so only those made are deleted.
    if (normalBrush) DeleteObject(normalBrush);
    if (disabledBrush) DeleteObject(disabledBrush);
    if (readOnlyBrush) DeleteObject(readOnlyBrush);
}

XSkinControlSubClasser* XSkinControlSubClasser::Find(HWND host) {
    // The subclasser's pointer lives as a property of the host window; a null host finds none.
    return host ? static_cast<XSkinControlSubClasser*>(GetPropW(host, XSKINCONTROLSUBCLASSER_PROP))
                : nullptr;
}

XSkinControlSubClasser* XSkinControlSubClasser::FindOrMake(HWND host) {
    // At most one subclasser per host: an existing one is reused. When the property cannot be set
    // the subclass is undone before the delete, so the host's procedure never calls into a freed
    // object.
    if (!host || !IsWindow(host)) return nullptr;
    if (XSkinControlSubClasser* found = Find(host)) return found;
    auto* made = new XSkinControlSubClasser();
    if (!made->Subclass(host)) {
        delete made;
        return nullptr;
    }
    if (!SetPropW(host, XSKINCONTROLSUBCLASSER_PROP, HANDLE(made))) {
        made->Unsubclass();
        delete made;
        return nullptr;
    }
    return made;
}

void XSkinControlSubClasser::AddEditColors(HWND child, uint32_t text, uint32_t background,
                                           uint32_t disabledBackground, uint32_t readOnlyText,
                                           uint32_t readOnlyBackground) {
    // An entry for a child already listed replaces it; the old entry's destructor deletes its
    // brushes.
    auto entry = std::make_unique<XSkinControlColors>();
    entry->kind = 0;
    entry->window = child;
    entry->normalBrush = BrushOf(background);
    entry->disabledBrush = BrushOf(disabledBackground);
    entry->readOnlyBrush = BrushOf(readOnlyBackground);
    entry->textColor = text;
    entry->backgroundColor = background;
    entry->disabledBackgroundColor = disabledBackground;
    entry->readOnlyTextColor = readOnlyText;
    entry->readOnlyBackgroundColor = readOnlyBackground;
    entries[child] = std::move(entry);
}

void XSkinControlSubClasser::AddDarkComboBox(HWND child) {
    auto entry = std::make_unique<XSkinControlColors>();
    // Kind 1 entries are answered in WM_CTLCOLOREDIT with the stock DC brush in the dark colours,
    // and darkLists turns on the WM_CTLCOLORLISTBOX handling for this host.
    entry->kind = 1;
    entry->window = child;
    entry->normalBrush = CreateSolidBrush(0);
    entry->disabledBrush = CreateSolidBrush(0);
    entry->readOnlyBrush = CreateSolidBrush(0);
    entry->textColor = XSKIN_DARK_LIST_TEXT;
    entry->backgroundColor = XSKIN_DARK_LIST_BACKGROUND;
    entry->disabledBackgroundColor = 0;
    entry->readOnlyTextColor = 0;
    entry->readOnlyBackgroundColor = 0;
    entries[child] = std::move(entry);
    darkLists = 1;
}

bool XSkinControlSubClasser::RemoveEntry(HWND child) {
    // True only when this removal emptied the map and End deleted the subclasser, after which the
    // caller must not touch it.
    entries.erase(child);
    if (!entries.empty()) return false;
    End();
    return true;
}

void XSkinControlSubClasser::End() {
    entries.clear();
    // The property is removed only while it still points at this object; delete this comes last
    // because FindOrMake allocated the object with new.
    if (window && GetPropW(window, XSKINCONTROLSUBCLASSER_PROP) == HANDLE(this))
        RemovePropW(window, XSKINCONTROLSUBCLASSER_PROP);
    Unsubclass();
    delete this;
}

XSkinControlColors* XSkinControlSubClasser::EntryOf(HWND child) {
    const auto found = entries.find(child);
    return found == entries.end() ? nullptr : found->second.get();
}

bool XSkinControlSubClasser::ProcessMessage(HWND target, UINT message, WPARAM wParam,
                                            LPARAM lParam, LRESULT& result) {
    // Meaningful only for the WM_CTLCOLOR* messages, where wParam is the child's DC and lParam the
    // child window.
    const HDC dc = HDC(wParam);
    const HWND child = HWND(lParam);
    switch (message) {
    case WM_CTLCOLOREDIT: {
        // The edit part of a combo box is found through its parent.
        XSkinControlColors* entry = EntryOf(child);
        if (!entry && child) entry = EntryOf(GetParent(child));
        if (!entry) return false;
        if (entry->kind == 1) {
            SetBkColor(dc, XSKIN_DARK_LIST_BACKGROUND);
            SetTextColor(dc, XSKIN_DARK_LIST_TEXT);
            SetDCBrushColor(dc, XSKIN_DARK_LIST_BACKGROUND);
            result = LRESULT(GetStockObject(DC_BRUSH));
            return true;
        }
        // A colour that was not given leaves the DC's own setting in place.
        if (entry->backgroundColor != XSKIN_NO_COLOR) SetBkColor(dc, entry->backgroundColor);
        if (entry->textColor != XSKIN_NO_COLOR) SetTextColor(dc, entry->textColor);
        result = LRESULT(entry->normalBrush);
        return true;
    }
    case WM_CTLCOLORSTATIC: {
        XSkinControlColors* entry = EntryOf(child);
        if (!entry) return false;
        HBRUSH brush;
        // A disabled child only gets its background colour; its text colour is left to the system.
        if (IsWindowEnabled(child)) {
            // An enabled edit asks for static colours when it is read-only.
            if (entry->readOnlyBackgroundColor != XSKIN_NO_COLOR)
                SetBkColor(dc, entry->readOnlyBackgroundColor);
            if (entry->readOnlyTextColor != XSKIN_NO_COLOR)
                SetTextColor(dc, entry->readOnlyTextColor);
            brush = entry->readOnlyBrush;
        } else {
            if (entry->disabledBackgroundColor != XSKIN_NO_COLOR)
                SetBkColor(dc, entry->disabledBackgroundColor);
            brush = entry->disabledBrush;
        }
        // With no brush for this state the previous procedure colours the child.
        if (!brush) return false;
        result = LRESULT(brush);
        return true;
    }
    case WM_CTLCOLORLISTBOX:
        // Once a dark combo box was added, every list box that sends this message to the host is
        // drawn dark; the message's child window is not checked.
        if (!darkLists) return false;
        SetTextColor(dc, darkListTextColor);
        SetBkColor(dc, darkListBackgroundColor);
        SetDCBrushColor(dc, darkListBackgroundColor);
        result = LRESULT(GetStockObject(DC_BRUSH));
        return true;
    case WM_DESTROY:
        // The subclass ends before the window's own procedure sees the message, so that
        // controls destroyed from there find no subclasser.
        End();
        result = CallPrevious(target, message, wParam, lParam);
        return true;
    default:
        return false;
    }
}

// --- XWindow -------------------------------------------------------------------------------------

XWindow::XWindow(XSkinSettings* skinSettings) : AControlBase(skinSettings) {}

XWindow::~XWindow() {
    // Only windows this control created are destroyed; adopted windows stay alive. Removing the
    // colour entry first may end the host's subclasser when it was the last entry.
    if (window && ownsWindow) {
        if (XSkinControlSubClasser* colours = XSkinControlSubClasser::Find(colourParent))
            colours->RemoveEntry(window);
        if (IsWindow(window)) DestroyWindow(window);
    }
    // XWindow's own Reset clears the handles; the RichEdit module is freed only here, not by
    // Reset.
    XWindow::Reset();
    if (richEditModule) {
        FreeLibrary(richEditModule);
        richEditModule = nullptr;
    }
}

void XWindow::Reset() {
    AControlBase::Reset();
    // Reset forgets the window without destroying it.
    window = nullptr;
    ownsWindow = 0;
    colourParent = nullptr;
}

void XWindow::LoadRichEditLibrary() {
    if (richEditModule) return;
    // The library is loaded from the full system folder path; when GetSystemDirectoryW fails or
    // needs MAX_PATH or more characters, the bare library name is used. A failed load leaves the
    // module null, so a later call tries again.
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    XString path;
    if (length == 0 || length >= kSystemPathLimit) {
        path = XWINDOW_RICHEDIT_LIBRARY;
    } else {
        path = XString(folder, int(length));
        path += L"\\";
        path += XWINDOW_RICHEDIT_LIBRARY;
    }
    richEditModule = LoadLibraryW(path);
}

bool XWindow::LoadAttributes(const XXmlElement* element, XAlignSpec& alignSpec) {
    // A native window paints itself, so the skin draws nothing for it.
    drawsNothing = true;
    alignSpec.alwaysApply = 1;
    if (!AControlBase::LoadAttributes(element, alignSpec)) return false;
    const int row = element ? element->line : 0;
    const int col = element ? element->column : 0;
    XSkinIdTable* table = skin ? skin->idTable : nullptr;
    const HWND host = skin ? skin->hostWindow : nullptr;

    // A control without an ID gets a generated name such as "Anom7" for a last automatic ID of 7;
    // the new ID becomes the window's control ID when it is created.
    if (id == 0 && table) {
        // The ID becomes the window's control ID, so that its notifications reach the host.
        const XString anonymous = FormatString(L"Anom%u", unsigned(table->GetLastAutoId()));
        id = table->AddName(anonymous);
        table->RegisterControl(id, this);
    }

    XString value, className;
    // The sources are tried in this order: WindowHandle, then WindowID, then WindowClass; none of
    // them is an error.
    if (GetAttr(element, L"WindowHandle", value)) {
        HWND named = nullptr;
        if (!table || !table->FindWindowName(value, named) || !named) {
            SetError(XSKINERR_INVALID_ID, L"WindowHandle", value, row, col);
            return false;
        }
        window = named;
        className = ClassNameOf(window);
    } else if (GetAttr(element, L"WindowID", value)) {
        int32_t number = 0;
        HWND child = nullptr;
        if (table && table->Lookup(value, number) && host) child = GetDlgItem(host, number);
        if (!child) {
            SetError(XSKINERR_INVALID_ID, L"WindowHandle", value, row, col);
            return false;
        }
        window = child;
        className = ClassNameOf(window);
    } else if (GetAttr(element, L"WindowClass", className)) {
        uint32_t style = XWINDOW_DEFAULT_STYLE;
        uint32_t exStyle = 0;
        if (GetAttr(element, L"WindowStyle", value)) style = ParseStyleList(value, ParseWindowStyle);
        if (GetAttr(element, L"WindowStyleEx", value))
            exStyle = ParseStyleList(value, ParseWindowStyleEx);
        const HINSTANCE instance = skin && skin->instance ? skin->instance : GetModuleHandleW(nullptr);
        const auto create = [&](const wchar_t* windowClass) {
            return CreateWindowExW(exStyle, windowClass, nullptr, style, 0, 0, 0, 0, host,
                                   reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
        };
        // The window starts with zero size; SetRect places it later.
        window = create(className);
        // When an "Edit" or "RichEdit20W" window cannot be made, the RichEdit library is loaded
        // and the RichEdit class tried instead.
        if (!window && (className == L"RichEdit20W" || className == L"Edit")) {
            LoadRichEditLibrary();
            window = create(XWINDOW_RICHEDIT_CLASS);
        }
        if (!window) {
            const DWORD error = GetLastError();
            const XString detail = FormatString(L"ClassName:%s, GetLastError:%u",
                                                className.GetString(), unsigned(error));
            SetError(XSKINERR_WINDOW_CLASS, detail, L"", row, col);
            return false;
        }
        // Only created windows are owned, and so destroyed with the control.
        ownsWindow = 1;
    } else {
        SetError(XSKINERR_NO_WINDOW_HANDLE, L"", L"", row, col);
        return false;
    }

    LoadWindowAttributes(element, host, className);
    // The first visibility follows the align spec's show flag.
    ShowWindow(window, alignSpec.show ? SW_SHOW : SW_HIDE);
    return true;
}

void XWindow::LoadWindowAttributes(const XXmlElement* element, HWND host,
                                   const XString& className) {
    XString value;
    // Indexes follow kEditColourAttributes; attributes not given stay at no colour.
    uint32_t colours[5] = {XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR, XSKIN_NO_COLOR,
                           XSKIN_NO_COLOR};
    bool anyColour = false;
    for (int i = 0; i < 5; ++i) {
        if (!GetAttr(element, kEditColourAttributes[i], value)) continue;
        colours[i] = ColourOf(ParseColorAttr(value));
        anyColour = true;
    }
    // A subclasser is made only when at least one edit colour attribute is present; when none can
    // be made the colours are dropped and colourParent stays null.
    if (anyColour) {
        if (XSkinControlSubClasser* subclasser = XSkinControlSubClasser::FindOrMake(host)) {
            colourParent = host;
            subclasser->AddEditColors(window, colours[0], colours[1], colours[2], colours[3],
                                      colours[4]);
        }
    }
    // The raw text is kept in richEditBackground and applied last, after the font and theme.
    const bool hasRichEditBackground = GetAttr(element, L"RichEditBkgndColor", richEditBackground);
    if (GetAttr(element, L"WindowText", value)) SetWindowTextW(window, value);
    if (GetAttr(element, L"WindowEnable", value)) EnableWindow(window, ParseBoolAttr(value));
    if (text) SendMessageW(window, WM_SETFONT, WPARAM(text->GetHFont()), FALSE);
    if (settings && settings->darkMode && className == L"ComboBox") {
        SetWindowTheme(window, kDarkComboBoxTheme, nullptr);
        // One entry per child: a window that already has edit colours keeps them and gets no dark
        // combo box entry.
        if (!colourParent) {
            if (XSkinControlSubClasser* subclasser = XSkinControlSubClasser::FindOrMake(host)) {
                colourParent = host;
                subclasser->AddDarkComboBox(window);
            }
        }
    }
    if (hasRichEditBackground) {
        // No colour is sent as 0.
        const uint32_t colour = ColourOf(ParseColorAttr(richEditBackground));
        SendMessageW(window, EM_SETBKGNDCOLOR, 0,
                     LPARAM(colour == XSKIN_NO_COLOR ? 0 : colour));
    }
}

int XWindow::SetRect(const RECT& newRect) {
    if (!window) return 1;
    rect = newRect;
    // Out of sight means an empty rectangle or, with hideWhenSmall, a rectangle not wholly inside
    // every ancestor.
    bool outOfSight = IsRectEmpty(&newRect) != FALSE;
    if (!outOfSight && alignNode && alignNode->spec.hideWhenSmall) {
        for (const AControlBase* ancestor = parent; ancestor; ancestor = ancestor->parent) {
            if (!Inside(newRect, ancestor->rect)) {
                outOfSight = true;
                break;
            }
        }
    }
    if (outOfSight) {
        // The window is parked at zero size rather than hidden, and the focus goes back to the
        // host so that keys do not reach a window no one sees.
        MoveWindow(window, XWINDOW_HIDDEN_POSITION, XWINDOW_HIDDEN_POSITION, 0, 0, TRUE);
        const HWND focus = GetFocus();
        if (focus && (focus == window || IsChild(window, focus)) && skin && skin->hostWindow)
            ::SetFocus(skin->hostWindow);
        return 1;
    }
    RECT place = newRect;
    // Mirrors across the root skin's width: with a width of 500, left 10 and right 110 become left
    // 390 and right 490.
    if (settings && settings->rightToLeft && skin) {
        const RECT& whole = skin->GetRootSkin()->rect;
        const int width = whole.right - whole.left;
        place = RECT{width - newRect.right, newRect.top, width - newRect.left, newRect.bottom};
    }
    // Repaints with the frame only when the window rectangle actually changed, so repeated layouts
    // with the same place cause no redraw.
    RECT before{}, after{};
    GetWindowRect(window, &before);
    if (MoveWindow(window, place.left, place.top, place.right - place.left,
                   place.bottom - place.top, TRUE) &&
        GetWindowRect(window, &after) && !EqualRect(&before, &after))
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    return 1;
}

int XWindow::SetText(const XString& value) {
    return window && SetWindowTextW(window, value) ? 1 : 0;
}

XString XWindow::GetText() {
    if (!window) return XString();
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return XString();
    // One more element for the terminator; the copy may come back shorter than the reported
    // length.
    std::vector<wchar_t> buffer(size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, buffer.data(), length + 1);
    return copied > 0 ? XString(buffer.data(), copied) : XString();
}

void XWindow::ApplyDPI() {
    AControlBase::ApplyDPI();
    if (window && text) SendMessageW(window, WM_SETFONT, WPARAM(text->GetHFont()), FALSE);
}

void XWindow::OnShow(bool show) {
    if (!window) return;
    // SetRect runs before the window is shown again, so a window parked while hidden gets its
    // place back.
    if (show) SetRect(rect);
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
}

int XWindow::SetEnable(bool enable) {
    enabled = enable ? 1 : 0;
    Invalidate();
    // The native window's enabled state comes from UsableForInput, not from enable alone.
    if (window) EnableWindow(window, UsableForInput());
    return 1;
}

void XWindow::ApplyEnable() {
    if (window) EnableWindow(window, UsableForInput());
}

int XWindow::CanFocus() {
    // Answering whether it can take the focus also moves the keyboard focus to the native window.
    if (window) ::SetFocus(window);
    return 1;
}

AControlBase* CreateWindowControl(void*, XSkinSettings* settings) { return new XWindow(settings); }
