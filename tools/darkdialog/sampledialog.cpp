/*
 * Builds a sample dialog that holds every control listed in kControls, fills the controls with
 * sample content, optionally themes the dialog, and copies its client area into a 32-bit bitmap.
 * CreateSampleDialog loads the control classes and the rich-edit library, then creates a modeless
 * dialog from an empty template. In WM_INITDIALOG, SampleDialogProc sizes the client area to
 * kSampleDialogWidth by kSampleDialogHeight pixels, creates the controls through FillControls, and
 * calls ApplyDarkModeToDialog only when DialogParams asks for theming. ReadSampleDialog and
 * PictureColor then read the result back.
 */
#include "tools/darkdialog/sampledialog.h"

#include <commctrl.h>
#include <richedit.h>

#include <cstdint>

#include "common/darkmode.h"

namespace {

// One row of the control table. The id comes from a kSample constant, and the four RECT fields
// hold left, top, width and height rather than edges.
struct ControlEntry {
    int id;
    const wchar_t* cls;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    RECT place;   // left, top, width, height
};

// Every control is a visible child of the dialog; each entry adds its class-specific styles on top
// of these.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Entries are created in this order. The status bar's zero rectangle does not matter, because a
// status bar places and sizes itself along its parent's bottom edge when it gets WM_SIZE.
const ControlEntry kControls[] = {
    {kSamplePush, L"Button", L"Push", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, {10, 10, 100, 26}},
    {kSampleCheck, L"Button", L"Check", kChild | BS_AUTOCHECKBOX, 0, {10, 42, 150, 20}},
    {kSampleRadio, L"Button", L"Radio", kChild | BS_AUTORADIOBUTTON, 0, {10, 66, 150, 20}},
    {kSampleThreeState, L"Button", L"Three-state", kChild | BS_AUTO3STATE, 0, {10, 90, 150, 20}},
    {kSamplePushLike, L"Button", L"Push-like", kChild | BS_AUTOCHECKBOX | BS_PUSHLIKE, 0,
     {10, 114, 100, 26}},
    {kSampleGroup, L"Button", L"Group", kChild | BS_GROUPBOX, 0, {10, 146, 150, 80}},
    {kSampleStatic, L"Static", L"Static text", kChild | SS_LEFT, 0, {20, 176, 120, 20}},
    {kSampleComboSimple, L"ComboBox", L"", kChild | CBS_SIMPLE | WS_VSCROLL, 0, {10, 232, 150, 76}},
    {kSampleComboDropDown, L"ComboBox", L"", kChild | CBS_DROPDOWN | WS_VSCROLL, 0, {10, 314, 150, 200}},
    {kSampleComboDropDownList, L"ComboBox", L"", kChild | CBS_DROPDOWNLIST | WS_VSCROLL, 0,
     {10, 344, 150, 200}},
    {kSampleComboEx, WC_COMBOBOXEXW, L"", kChild | CBS_DROPDOWNLIST, 0, {10, 374, 150, 200}},
    {kSampleEdit, L"Edit", L"Edit", kChild | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, {10, 406, 150, 24}},
    {kSampleListBox, L"ListBox", L"", kChild | LBS_NOTIFY | WS_VSCROLL, WS_EX_CLIENTEDGE,
     {10, 436, 150, 60}},
    {kSampleReadOnlyEdit, L"Edit", L"Read-only", kChild | ES_READONLY, WS_EX_CLIENTEDGE,
     {10, 502, 150, 24}},
    {kSampleListView, WC_LISTVIEWW, L"", kChild | LVS_REPORT, WS_EX_CLIENTEDGE, {170, 10, 220, 120}},
    {kSampleTreeView, WC_TREEVIEWW, L"", kChild | TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT,
     WS_EX_CLIENTEDGE, {170, 136, 220, 100}},
    {kSampleRebar, REBARCLASSNAMEW, L"", kChild | CCS_NORESIZE | CCS_NOPARENTALIGN | RBS_VARHEIGHT, 0,
     {170, 242, 220, 30}},
    {kSampleToolbar, TOOLBARCLASSNAMEW, L"",
     kChild | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_FLAT | TBSTYLE_LIST, 0,
     {170, 278, 220, 30}},
    {kSampleUpDown, UPDOWN_CLASSW, L"", kChild, 0, {170, 314, 22, 44}},
    {kSampleTab, WC_TABCONTROLW, L"", kChild | WS_CLIPSIBLINGS, 0, {200, 314, 190, 100}},
    {kSampleScrollBar, L"ScrollBar", L"", kChild | SBS_HORZ, 0, {170, 420, 220, 18}},
    {kSampleProgress0, PROGRESS_CLASSW, L"", kChild, 0, {170, 444, 220, 14}},
    {kSampleProgress50, PROGRESS_CLASSW, L"", kChild, 0, {170, 462, 220, 14}},
    {kSampleProgress100, PROGRESS_CLASSW, L"", kChild, 0, {170, 480, 220, 14}},
    {kSampleMarquee, PROGRESS_CLASSW, L"", kChild | PBS_MARQUEE, 0, {170, 498, 220, 14}},
    {kSampleLink, WC_LINK, L"<a>One</a>, <a>two</a> and <a>three</a> links", kChild, 0,
     {400, 10, 240, 20}},
    {kSampleTrackbar, TRACKBAR_CLASSW, L"", kChild | TBS_AUTOTICKS, 0, {400, 36, 240, 30}},
    {kSampleRichEdit, MSFTEDIT_CLASS, L"Rich edit", kChild | ES_MULTILINE | WS_VSCROLL,
     WS_EX_CLIENTEDGE, {400, 72, 240, 50}},
    {kSampleIpAddress, WC_IPADDRESSW, L"", kChild, WS_EX_CLIENTEDGE, {400, 128, 160, 22}},
    {kSampleHotKey, HOTKEY_CLASSW, L"", kChild, WS_EX_CLIENTEDGE, {400, 156, 160, 22}},
    {kSampleDateTime, DATETIMEPICK_CLASSW, L"", kChild, 0, {400, 184, 160, 24}},
    {kSampleCalendar, MONTHCAL_CLASSW, L"", kChild, 0, {400, 214, 240, 170}},
    {kSampleStatus, STATUSCLASSNAMEW, L"", kChild | SBARS_SIZEGRIP, 0, {0, 0, 0, 0}},
};

void FillControls(HWND dialog) {
    // DEFAULT_GUI_FONT is a stock object, so it is shared and is not deleted here. FALSE in
    // WM_SETFONT skips an immediate redraw.
    HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    for (const ControlEntry& entry : kControls) {
        // place.right and place.bottom go in as width and height, following the table's
        // convention.
        HWND control = CreateWindowExW(entry.exStyle, entry.cls, entry.text, entry.style, entry.place.left,
                                       entry.place.top, entry.place.right, entry.place.bottom, dialog,
                                       HMENU(INT_PTR(entry.id)), instance, nullptr);
        // A control that cannot be created gives null and is skipped here. GetDlgItem then also
        // returns null for its id.
        if (control) SendMessageW(control, WM_SETFONT, WPARAM(font), FALSE);
    }
    auto item = [dialog](int id) { return GetDlgItem(dialog, id); };
    SendMessageW(item(kSampleCheck), BM_SETCHECK, BST_CHECKED, 0);
    // BST_INDETERMINATE shows the third state, which only the BS_AUTO3STATE button has.
    SendMessageW(item(kSampleThreeState), BM_SETCHECK, BST_INDETERMINATE, 0);
    for (int id : {kSampleComboSimple, kSampleComboDropDown, kSampleComboDropDownList}) {
        for (const wchar_t* text : {L"First", L"Second", L"Third"})
            SendMessageW(item(id), CB_ADDSTRING, 0, LPARAM(text));
        // Index 1 selects "Second" in each of the three combo styles.
        SendMessageW(item(id), CB_SETCURSEL, 1, 0);
    }
    for (const wchar_t* text : {L"First", L"Second", L"Third"}) {
        COMBOBOXEXITEMW entry{};
        entry.mask = CBEIF_TEXT;
        // -1 appends each item at the end of the extended combo's list.
        entry.iItem = -1;
        entry.pszText = const_cast<wchar_t*>(text);
        SendMessageW(item(kSampleComboEx), CBEM_INSERTITEMW, 0, LPARAM(&entry));
    }
    SendMessageW(item(kSampleComboEx), CB_SETCURSEL, 0, 0);
    for (const wchar_t* text : {L"Alpha", L"Beta", L"Gamma", L"Delta", L"Epsilon"})
        SendMessageW(item(kSampleListBox), LB_ADDSTRING, 0, LPARAM(text));

    HWND view = item(kSampleListView);
    // The mask in wParam equals the value in lParam, so both extended styles are switched on and
    // no other style changes.
    SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES,
                 LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
    const wchar_t* columns[2] = {L"Name", L"Size"};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 100;
        column.pszText = const_cast<wchar_t*>(columns[i]);
        // Column index i puts "Name" first and "Size" second, each 100 pixels wide.
        SendMessageW(view, LVM_INSERTCOLUMNW, WPARAM(i), LPARAM(&column));
    }
    for (int i = 0; i < 3; ++i) {
        wchar_t text[16];
        _snwprintf(text, 16, L"Item %d", i + 1);
        LVITEMW entry{};
        entry.mask = LVIF_TEXT;
        entry.iItem = i;
        entry.pszText = text;
        // Only the first column gets text; the Size column stays empty.
        SendMessageW(view, LVM_INSERTITEMW, 0, LPARAM(&entry));
    }

    HWND tree = item(kSampleTreeView);
    TVINSERTSTRUCTW insert{};
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(L"Root");
    // hParent is still zero from the initializer, so this insert makes a root item. Its handle
    // then becomes the parent of the second insert.
    HTREEITEM root = HTREEITEM(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    insert.hParent = root;
    insert.item.pszText = const_cast<wchar_t*>(L"Leaf");
    SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert));
    // Expands Root so that Leaf shows in the picture.
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(root));

    HWND toolbar = item(kSampleToolbar);
    // This must come before TB_ADDBUTTONSW so that the toolbar knows the TBBUTTON layout.
    SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    TBBUTTON buttons[2] = {};
    const wchar_t* labels[2] = {L"Open", L"Save"};
    for (int i = 0; i < 2; ++i) {
        buttons[i].iBitmap = I_IMAGENONE;
        buttons[i].idCommand = 1000 + i;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
        // A string pointer in iString, instead of an index into a string pool, gives each button
        // its label directly. I_IMAGENONE reserves no space for an image.
        buttons[i].iString = INT_PTR(labels[i]);
    }
    SendMessageW(toolbar, TB_ADDBUTTONSW, 2, LPARAM(buttons));

    HWND rebar = item(kSampleRebar);
    REBARBANDINFOW band{};
    band.cbSize = sizeof(band);
    band.fMask = RBBIM_TEXT | RBBIM_STYLE | RBBIM_SIZE;
    band.fStyle = RBBS_GRIPPERALWAYS;
    band.lpText = const_cast<wchar_t*>(L"Band");
    band.cx = 200;
    // WPARAM(-1) appends the band, and cx gives it a width of 200 pixels.
    SendMessageW(rebar, RB_INSERTBANDW, WPARAM(-1), LPARAM(&band));

    // The lower limit goes in wParam and the upper in lParam, giving 0 to 10.
    SendMessageW(item(kSampleUpDown), UDM_SETRANGE32, 0, 10);
    HWND tab = item(kSampleTab);
    // Eight "Page N" tabs need more width than the 190-pixel control has in one row.
    for (int i = 0; i < 8; ++i) {
        wchar_t text[16];
        _snwprintf(text, 16, L"Page %d", i + 1);
        TCITEMW entry{};
        entry.mask = TCIF_TEXT;
        entry.pszText = text;
        SendMessageW(tab, TCM_INSERTITEMW, WPARAM(i), LPARAM(&entry));
    }
    SendMessageW(tab, TCM_SETCURSEL, 0, 0);

    // Fields in order: range 0 to 100, a page of 20, the thumb at 30. The last field is the
    // tracking position, which SetScrollInfo ignores.
    SCROLLINFO scroll{sizeof(scroll), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 100, 20, 30, 0};
    SetScrollInfo(item(kSampleScrollBar), SB_CTL, &scroll, FALSE);
    const int positions[3] = {0, 50, 100};
    const int bars[3] = {kSampleProgress0, kSampleProgress50, kSampleProgress100};
    // Three bars on a 0-to-100 range at positions 0, 50 and 100 show empty, half and full.
    for (int i = 0; i < 3; ++i) {
        SendMessageW(item(bars[i]), PBM_SETRANGE32, 0, 100);
        SendMessageW(item(bars[i]), PBM_SETPOS, WPARAM(positions[i]), 0);
    }
    // The marquee animation needs both the PBS_MARQUEE style from the table and this message.
    SendMessageW(item(kSampleMarquee), PBM_SETMARQUEE, TRUE, 0);
    // TRUE redraws the trackbar; its range is 0 to 10 and the thumb sits at 4.
    SendMessageW(item(kSampleTrackbar), TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendMessageW(item(kSampleTrackbar), TBM_SETPOS, TRUE, 4);
    SendMessageW(item(kSampleIpAddress), IPM_SETADDRESS, 0, MAKEIPADDRESS(192, 168, 0, 1));
    // The low byte is the virtual key and the high byte the modifier flags, which makes Ctrl+K.
    SendMessageW(item(kSampleHotKey), HKM_SETHOTKEY, MAKEWORD('K', HOTKEYF_CONTROL), 0);

    HWND status = item(kSampleStatus);
    // kSampleStatusParts must hold three right-edge coordinates, one for each part.
    SendMessageW(status, SB_SETPARTS, 3, LPARAM(kSampleStatusParts));
    SendMessageW(status, SB_SETTEXTW, 0, LPARAM(L"Ready"));
    SendMessageW(status, SB_SETTEXTW, 1, LPARAM(L"Second part"));
    SendMessageW(status, SB_SETTEXTW, 2, LPARAM(L"Third"));
}

// Carries the theme flag from CreateSampleDialog to WM_INITDIALOG through the creation LPARAM. A
// stack object works because WM_INITDIALOG is sent before CreateDialogIndirectParamW returns.
struct DialogParams {
    bool theme;
};

INT_PTR CALLBACK SampleDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* params = reinterpret_cast<const DialogParams*>(lParam);
        // AdjustWindowRectEx grows the wanted client rectangle by the caption and borders, so the
        // window size passed to SetWindowPos gives exactly that client area.
        RECT frame{0, 0, kSampleDialogWidth, kSampleDialogHeight};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        FillControls(dialog);
        // Theming runs after FillControls, so every control already exists when it runs.
        if (params->theme) ApplyDarkModeToDialog(dialog);
        // TRUE lets the dialog manager set the default focus.
        return TRUE;
    }
    if (message == WM_SIZE) {
        // Forwarding WM_SIZE makes the status bar follow the new bottom edge. Returning FALSE
        // leaves the rest of the handling to the dialog manager.
        SendMessageW(GetDlgItem(dialog, kSampleStatus), WM_SIZE, 0, 0);
        return FALSE;
    }
    if (message == WM_CLOSE) {
        // A modeless dialog is ended with DestroyWindow; EndDialog is for modal ones.
        DestroyWindow(dialog);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void LoadSampleControlClasses() {
    // The flag makes later calls return at once, so InitCommonControlsEx and the library load run
    // only on the first call.
    static bool loaded = false;
    if (loaded) return;
    INITCOMMONCONTROLSEX init{sizeof(init), ICC_WIN95_CLASSES | ICC_DATE_CLASSES |
                                                ICC_USEREX_CLASSES | ICC_COOL_CLASSES |
                                                ICC_INTERNET_CLASSES | ICC_LINK_CLASS |
                                                ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&init);
    // Msftedit.dll registers MSFTEDIT_CLASS. Without it the rich edit entry fails to create and is
    // skipped.
    LoadLibraryW(L"Msftedit.dll");
    loaded = true;
}

HWND CreateSampleDialog(bool theme, bool visible) {
    LoadSampleControlClasses();
    // An empty template: the controls are created in WM_INITDIALOG.
    alignas(4) static WORD templ[16] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(templ);
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | (visible ? WS_VISIBLE : 0);
    header->cdit = 0;
    header->x = 0;
    header->y = 0;
    // cx and cy are in dialog units; WM_INITDIALOG replaces them with the pixel client size.
    header->cx = 300;
    header->cy = 200;
    // Menu, class and title follow as empty strings (zero words).
    DialogParams params{theme};
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), header, nullptr,
                                             SampleDialogProc, LPARAM(&params));
    if (dialog && visible) {
        SetWindowTextW(dialog, L"Dark dialog");
        // The title is set here because the template's title is empty. HWND_TOP with
        // SWP_SHOWWINDOW raises the dialog and shows it without changing its size.
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        UpdateWindow(dialog);
    }
    return dialog;
}

bool ReadSampleDialog(HWND dialog, XBitmap& picture) {
    RECT client{};
    GetClientRect(dialog, &client);
    // A zero client size, as for a minimized window, gives no picture.
    if (client.right <= 0 || client.bottom <= 0) return false;
    if (!picture.Create(client.right, client.bottom, 32)) return false;
    HDC target = picture.GetDC();
    HDC source = GetDC(dialog);
    // The copy needs both DCs; a null DC skips the copy, but the alpha fill below still runs.
    const bool copied = target && source &&
                        BitBlt(target, 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
    if (source) ReleaseDC(dialog, source);
    if (target) picture.ReleaseDC();
    // Sets the fourth byte of each pixel to 0xFF, so the picture is opaque whatever GDI wrote
    // there. Rows are stride bytes apart, which may be more than width*4.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.pixels[int64_t(y) * picture.stride + x * 4 + 3] = 0xFF;
    return copied;
}

COLORREF PictureColor(const XBitmap& picture, int x, int y) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return CLR_INVALID;
    // int64_t keeps y*stride from overflowing int on tall pictures.
    const uint8_t* p = picture.pixels + int64_t(y) * picture.stride + x * 4;
    // With bytes stored blue first, bytes 2, 1 and 0 supply red, green and blue. Coordinates
    // outside the picture returned CLR_INVALID above.
    return RGB(p[2], p[1], p[0]);
}
