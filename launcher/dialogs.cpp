/*
 * Runs the launcher's modal dialogs through one dialog procedure. That procedure stores the dialog
 * object in DWLP_USER at WM_INITDIALOG and forwards each later message to the object's
 * ProcessWindowMessage. The about dialog scales its icon to the dialog's DPI, enlarges the name
 * font and opens the web page when the link is activated. The item-options dialog fills its edits
 * from the object's fields and writes trimmed texts back only when OK is accepted. Calls that
 * reach outside the dialog go through the process-wide seams, so replacing one of them changes
 * every dialog opened afterwards.
 */
#include "launcher/dialogs.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <cwctype>

#include "common/darkmode.h"
#include "common/dpi.h"
#include "common/lang.h"
#include "launcher/mainwnd.h"

namespace {

// Adapter with the seam's signature, so message boxes can be replaced along with the other outside
// calls.
int SystemMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags) {
    return MessageBoxW(owner, text, caption, flags);
}

// comctl32's LoadIconWithScaleDown (taken at run time: the import library lacks it); without
// it the icon is loaded at the size asked with LoadImageW.
HICON LoadScaledIcon(HINSTANCE module, int resource, int size) {
    using LoadIconFn = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, int, HICON*);
    // Looked up once per process through the static; a null answer selects the LoadImageW path on
    // every call.
    static const auto loadIcon = reinterpret_cast<LoadIconFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown")));
    HICON icon = nullptr;
    // With the function present its HRESULT alone decides: a failure returns null rather than
    // falling back to LoadImageW.
    if (loadIcon) return SUCCEEDED(loadIcon(module, MAKEINTRESOURCEW(resource), size, size, &icon)) ? icon : nullptr;
    return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(resource), IMAGE_ICON, size, size, 0));
}

UINT SystemDialogDpi(HWND dialog) { return UINT(GetWindowDpi(dialog)); }

// The order follows the struct's members: openWebPage, pickFolder, messageBox, dialogDpi.
LauncherDialogSeams SystemSeams() {
    return {SystemOpenWebPage, SystemPickFolder, SystemMessageBox, SystemDialogDpi};
}

void SetItemText(HWND dialog, int id, const std::wstring& text) { SetDlgItemTextW(dialog, id, text.c_str()); }

}  // namespace

LauncherDialogSeams& GetDialogSeams() {
    // Built on first use; callers get a reference, so assigning a member replaces it for every
    // later dialog until ResetDialogSeams.
    static LauncherDialogSeams seams = SystemSeams();
    return seams;
}

void ResetDialogSeams() { GetDialogSeams() = SystemSeams(); }

void SystemOpenWebPage(HWND owner, const wchar_t* address) {
    ShellExecuteW(owner, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
}

// Needs COM on the calling thread: if CoCreateInstance fails the answer is false and chosen is
// untouched. A start that cannot be parsed into a shell item is ignored, and the picker opens at
// its own default folder.
bool SystemPickFolder(HWND owner, const std::wstring& start, std::wstring& chosen) {
    IFileOpenDialog* picker = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&picker)))) return false;
    bool picked = false;
    FILEOPENDIALOGOPTIONS options = 0;
    // The flags are added to the dialog's own options; if reading them fails, no options are set
    // and the picker is not switched to folders.
    if (SUCCEEDED(picker->GetOptions(&options)))
        picker->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    if (!start.empty()) {
        IShellItem* folder = nullptr;
        if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
            picker->SetFolder(folder);
            folder->Release();
        }
    }
    // Show fails on cancel, so picked stays false; chosen changes only when a file-system path
    // came back, and that string is freed with CoTaskMemFree after copying.
    if (SUCCEEDED(picker->Show(owner))) {
        IShellItem* result = nullptr;
        if (SUCCEEDED(picker->GetResult(&result))) {
            wchar_t* path = nullptr;
            if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                chosen = path;
                picked = true;
                CoTaskMemFree(path);
            }
            result->Release();
        }
    }
    picker->Release();
    return picked;
}

std::wstring DialogText(const wchar_t* key) {
    const wchar_t* text = XLangManager::Instance().GetText(key, L"TEXT");
    // A missing key gives an empty string rather than null, so callers can pass c_str() straight
    // on.
    return text ? text : L"";
}

// Example: L"  a b \t" becomes L"a b"; a text of only white space leaves first equal to last and
// returns empty.
std::wstring TrimSpace(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && iswspace(text[first])) ++first;
    while (last > first && iswspace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return L"";
    // GetWindowTextLengthW may report more than is copied, so the buffer has room for the
    // terminator and is then cut to the count GetWindowTextW returns.
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

void CenterOnOwner(HWND dialog, HWND owner) {
    RECT own{}, area{};
    if (!GetWindowRect(dialog, &own)) return;
    RECT around{};
    // Without a visible, non-minimised owner the dialog's own rectangle selects the monitor; with
    // one, the owner's rectangle does.
    if (!owner || !IsWindowVisible(owner) || IsIconic(owner) || !GetWindowRect(owner, &around)) around = own;
    if (!GetMonitorWorkArea(around, area)) return;
    // In that case the whole work area becomes the rectangle to centre in.
    if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) around = area;
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    RECT centred{};
    // Sums in 64 bits so large coordinates cannot overflow before halving. Example: around
    // spanning 0 to 1000 and a dialog 400 wide give left (0 + 1000 - 400) / 2 = 300.
    centred.left = LONG((int64_t(around.left) + around.right - width) / 2);
    centred.top = LONG((int64_t(around.top) + around.bottom - height) / 2);
    centred.right = centred.left + width;
    centred.bottom = centred.top + height;
    RECT fitted{};
    FitRectToWorkArea(centred, fitted);
    // Only the position changes; size, z-order and activation are kept.
    SetWindowPos(dialog, nullptr, fitted.left, fitted.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// this travels as the creation parameter and arrives as lParam of WM_INITDIALOG; the return value
// is whatever EndDialog was given.
INT_PTR LauncherDialog::Run(HINSTANCE instance, int resource, HWND owner) {
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(resource), owner, DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK LauncherDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        reinterpret_cast<LauncherDialog*>(lParam)->window = dialog;
    }
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, find no object and get the default
    // handling.
    auto* self = reinterpret_cast<LauncherDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!self) return FALSE;
    INT_PTR result = 0;
    const bool handled = self->ProcessWindowMessage(message, wParam, lParam, result);
    // Cleared only after the object has handled WM_NCDESTROY, so any later message for this handle
    // finds no object and window is null again.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(dialog, DWLP_USER, 0);
        self->window = nullptr;
    }
    if (!handled) return FALSE;
    // WM_INITDIALOG answers its focus choice directly; other handled messages answer TRUE
    // with their result in DWLP_MSGRESULT.
    if (message == WM_INITDIALOG) return result;
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
    return TRUE;
}

// --- About ------------------------------------------------------------------------------------

CAboutDlg::~CAboutDlg() { ReleaseResources(); }

// Each handle is nulled after freeing, so the WM_DESTROY call and the destructor's call never free
// one twice.
void CAboutDlg::ReleaseResources() {
    if (titleFont) DeleteObject(titleFont);
    titleFont = nullptr;
    if (icon) DestroyIcon(icon);
    icon = nullptr;
}

bool CAboutDlg::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    switch (message) {
    // OnInitDialog answers true, which lets the dialog manager give focus to the first tab-stop
    // control.
    case WM_INITDIALOG: result = OnInitDialog(); return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Both a mouse click and Enter on the link open the page; other notifications get the
        // default handling.
        if (header && header->idFrom == IDC_ABOUT_LINK && (header->code == NM_CLICK || header->code == NM_RETURN)) {
            GetDialogSeams().openWebPage(window, LAUNCHER_WEB_PAGE);
            result = 0;
            return true;
        }
        return false;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // The command id becomes Run's return value.
            EndDialog(window, LOWORD(wParam));
            return true;
        }
        return false;
    // Answers false so the default handling still runs after the handles are freed.
    case WM_DESTROY: ReleaseResources(); return false;
    default: return false;
    }
}

bool CAboutDlg::OnInitDialog() {
    CenterOnOwner(window, GetWindow(window, GW_OWNER));
    ApplyDarkModeToDialog(window);
    SetWindowTextW(window, GetTextWithArg(L"TEXT_ABOUT_TITLE", GetAppName().c_str()).ToStd().c_str());

    // Example: if dialogDpi reports 144 and XDPI_BASE is 96, MulDiv(48, 144, 96) gives a 72-pixel
    // edge.
    const int size = MulDiv(LAUNCHER_ABOUT_ICON_SIZE, int(GetDialogSeams().dialogDpi(window)), XDPI_BASE);
    // When loading fails the control keeps its template size and shows no icon; otherwise icon is
    // kept until ReleaseResources.
    if (HICON loaded = LoadScaledIcon(GetModuleHandleW(nullptr), LAUNCHER_ABOUT_ICON_RESOURCE, size)) {
        icon = loaded;
        HWND iconControl = GetDlgItem(window, IDC_ABOUT_ICON);
        SendMessageW(iconControl, STM_SETICON, WPARAM(icon), 0);
        SetWindowPos(iconControl, nullptr, 0, 0, size, size, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    LOGFONTW font{};
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (dialogFont && GetObjectW(dialogFont, sizeof(font), &font)) {
        // Font heights are usually negative and MulDiv keeps the sign: -12 becomes -18, half again
        // as large.
        font.lfHeight = MulDiv(font.lfHeight, 3, 2);
        font.lfWeight = FW_BOLD;
        titleFont = CreateFontIndirectW(&font);
        // If creation fails, the name keeps the dialog's font.
        if (titleFont) SendDlgItemMessageW(window, IDC_ABOUT_NAME, WM_SETFONT, WPARAM(titleFont), TRUE);
    }

    SetItemText(window, IDC_ABOUT_NAME, GetAppName());
    SetItemText(window, IDC_ABOUT_VERSION, GetTextWithArg(L"TEXT_ABOUT_VERSION", LAUNCHER_VERSION_TEXT).ToStd());
    SetItemText(window, IDC_ABOUT_DESCRIPTION, DialogText(L"TEXT_ABOUT_DESCRIPTION"));
    // The whole address is wrapped in one anchor, so the control reports it as a single link with
    // id IDC_ABOUT_LINK.
    SetItemText(window, IDC_ABOUT_LINK, std::wstring(L"<a>") + LAUNCHER_WEB_PAGE + L"</a>");
    SetItemText(window, IDC_ABOUT_RIGHTS, LAUNCHER_RIGHTS_NOTICE);
    SetItemText(window, IDOK, DialogText(L"TEXT_OK"));
    return true;
}

// --- Item options -----------------------------------------------------------------------------

bool CItemOptionsDlg::ProcessWindowMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = FALSE;   // the focus is set
        return true;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            OnCloseCmd(LOWORD(wParam));
            return true;
        }
        if (LOWORD(wParam) == IDC_ITEM_BROWSE && HIWORD(wParam) == BN_CLICKED) {
            BrowseFolder();
            return true;
        }
        return false;
    default: return false;
    }
}

void CItemOptionsDlg::OnInitDialog() {
    CenterOnOwner(window, GetWindow(window, GW_OWNER));
    ApplyDarkModeToDialog(window);
    SetWindowTextW(window, DialogText(L"TEXT_ITEM_OPTIONS_TITLE").c_str());
    SetItemText(window, IDC_ITEM_NAME_LABEL, DialogText(L"TEXT_ITEM_NAME"));
    SetItemText(window, IDC_ITEM_ARGS_LABEL, DialogText(L"TEXT_ITEM_ARGS"));
    SetItemText(window, IDC_ITEM_FOLDER_LABEL, DialogText(L"TEXT_ITEM_FOLDER"));
    SetItemText(window, IDC_ITEM_BROWSE, DialogText(L"TEXT_BROWSE"));
    SetItemText(window, IDOK, DialogText(L"TEXT_OK"));
    SetItemText(window, IDCANCEL, DialogText(L"TEXT_CANCEL"));
    SetItemText(window, IDC_ITEM_NAME, name);
    SetItemText(window, IDC_ITEM_ARGS, arguments);
    SetItemText(window, IDC_ITEM_FOLDER, startFolder);
    HWND nameEdit = GetDlgItem(window, IDC_ITEM_NAME);
    // Focus plus a full selection on the name let the user type over it at once; WM_INITDIALOG
    // answers FALSE so the dialog manager keeps this focus.
    SetFocus(nameEdit);
    SendMessageW(nameEdit, EM_SETSEL, 0, -1);
}

void CItemOptionsDlg::OnCloseCmd(int id) {
    if (id == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return;
    }
    // Read into locals first: a refused name leaves the fields as the caller gave them.
    const std::wstring newName = TrimSpace(WindowText(GetDlgItem(window, IDC_ITEM_NAME)));
    const std::wstring newArguments = TrimSpace(WindowText(GetDlgItem(window, IDC_ITEM_ARGS)));
    const std::wstring newFolder = TrimSpace(WindowText(GetDlgItem(window, IDC_ITEM_FOLDER)));
    // With an empty trimmed name the dialog stays open, shows a warning and puts focus back on the
    // name edit.
    if (newName.empty()) {
        GetDialogSeams().messageBox(window, DialogText(L"TEXT_ITEM_NAME_REQUIRED").c_str(),
                                    DialogText(L"TEXT_ITEM_OPTIONS_TITLE").c_str(), MB_ICONWARNING);
        SetFocus(GetDlgItem(window, IDC_ITEM_NAME));
        return;
    }
    // The fields change only on this path, so a cancel leaves the caller's values as they were.
    name = newName;
    arguments = newArguments;
    startFolder = newFolder;
    EndDialog(window, IDOK);
}

void CItemOptionsDlg::BrowseFolder() {
    HWND folderEdit = GetDlgItem(window, IDC_ITEM_FOLDER);
    std::wstring chosen;
    // The picker starts at the edit's current text; on cancel or failure the edit keeps its text.
    if (GetDialogSeams().pickFolder(window, WindowText(folderEdit), chosen)) SetWindowTextW(folderEdit, chosen.c_str());
}
