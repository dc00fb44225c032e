// The item actions of the main window that change nothing stored: starting items (also
// elevated), opening their location, the shell's properties sheet and copying their paths.
#include <windows.h>
#include <shlobj.h>

#include "common/lang.h"
#include "common/path.h"
#include "launcher/mainwnd.h"
#include "launcher/runas.h"

namespace {

// The shell's properties sheet entry point, exported by ordinal only.
constexpr WORD kObjectPropertiesOrdinal = 178;

// The text after the last '\', '/' or '|' of a target.
std::wstring LastComponent(const std::wstring& target) {
    // Splits at the last separator of any of the three kinds. So "C:\Tools\app.exe" gives
    // "app.exe", and a target with no separator is returned whole.
    const size_t cut = target.find_last_of(L"\\/|");
    return cut == std::wstring::npos ? target : target.substr(cut + 1);
}

bool IsShortcutFile(const std::wstring& path) {
    // Compares the last four characters with ".lnk" ordinally, ignoring case, so "Tool.LNK" counts
    // as a shortcut.
    return path.size() >= 4 &&
           CompareStringOrdinal(path.c_str() + path.size() - 4, 4, L".lnk", 4, TRUE) == CSTR_EQUAL;
}

}  // namespace

void CMainWnd::OpenItems(const std::vector<int>& indices, bool elevated) {
    bool started = false;
    for (int index : indices) {
        // The list is fetched again on each pass, since a message box shown in an earlier pass may
        // change the groups.
        const std::vector<LauncherItem>& items = state.groups[state.current].items;
        if (index < 0 || size_t(index) >= items.size()) continue;
        const LauncherItem item = items[size_t(index)];   // a message box below may change the groups
        const std::wstring folder =
            item.startFolder.empty() ? GetParentFolder(XString(item.target.c_str())).ToStd() : item.startFolder;
        const wchar_t* verb = nullptr;
        // Only targets that are neither folders nor shortcuts to folders get "runas". Folders open
        // normally even when elevation was asked for.
        if (elevated && !IsDirectory(XString(item.target.c_str())) &&
            !(IsShortcutFile(item.target) && IsShortcutToFolder(item.target)))
            verb = L"runas";
        std::wstring file = item.target, parameters = item.arguments;
        // PrepareRunAs may replace the file and parameters to start. When it fails, this item is
        // skipped with a warning and the remaining items still run.
        if (verb && !PrepareRunAs(item.target, item.arguments, file, parameters)) {
            const std::wstring name = LastComponent(item.target);
            ShowMessage(window, GetTextWithArg(L"TEXT_RUN_AS_ADMIN_NO_APP", name.c_str()).ToStd(), MB_ICONWARNING);
            continue;
        }
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // The shell shows no error dialog of its own. Failures are reported below, except
        // ERROR_CANCELLED.
        info.fMask = SEE_MASK_FLAG_NO_UI;
        info.hwnd = window;
        info.lpVerb = verb;
        info.lpFile = file.c_str();
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (shellExecute(&info)) {
            started = true;
        } else if (GetLastError() != ERROR_CANCELLED) {
            ShowMessage(window, GetTextWithArg(L"TEXT_OPEN_ITEM_ERROR", item.target.c_str()).ToStd(), MB_ICONERROR);
        }
    }
    // The window is hidden only when at least one item started and the setting asks for it.
    if (started && settings.hideAfterLaunch) HideMain();
}

void CMainWnd::OpenLocation(int index) {
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    if (index < 0 || size_t(index) >= items.size()) return;
    const std::wstring target = items[size_t(index)].target;
    const XString path(target.c_str());
    // An existing target is itself the location to show. A missing one falls back to its parent,
    // which must exist for anything to open.
    const XString location = IsDirectory(path) || FileExists(path) ? path : GetParentFolder(path);
    const bool exists = !location.IsEmpty() && (IsDirectory(location) || FileExists(location));
    if (exists && OpenFolderAndSelectItem(location)) return;
    ShowMessage(window, GetTextWithArg(L"TEXT_OPEN_LOCATION_ERROR", target.c_str()).ToStd(), MB_ICONERROR);
}

void CMainWnd::ShowProperties(int index) {
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    if (index < 0 || size_t(index) >= items.size()) return;
    const std::wstring target = items[size_t(index)].target;
    if (!showObjectProperties) {
        // The function is looked up once by ordinal and kept in showObjectProperties.
        // GetModuleHandleW does not load shell32, so the lookup works only while shell32 is
        // already loaded, and later calls retry until it succeeds.
        if (HMODULE shell = GetModuleHandleW(L"shell32.dll"))
            showObjectProperties = reinterpret_cast<decltype(showObjectProperties)>(
                reinterpret_cast<void*>(GetProcAddress(shell, MAKEINTRESOURCEA(kObjectPropertiesOrdinal))));
    }
    if (showObjectProperties && showObjectProperties(window, SHOP_FILEPATH, target.c_str(), nullptr)) return;
    ShowMessage(window, GetTextWithArg(L"TEXT_OPEN_ITEM_ERROR", target.c_str()).ToStd(), MB_ICONERROR);
}

void CMainWnd::CopyPath(const std::vector<int>& indices) {
    const std::vector<LauncherItem>& items = state.groups[state.current].items;
    std::wstring text;
    bool first = true;
    for (int index : indices) {
        if (index < 0 || size_t(index) >= items.size()) continue;
        // Paths are joined with CR LF. Invalid indices are skipped without leaving an empty line.
        if (!first) text += L"\r\n";
        text += items[size_t(index)].target;
        first = false;
    }
    if (text.empty() || !OpenClipboard(window)) return;
    EmptyClipboard();
    // The byte count includes the terminating null.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* data = GlobalLock(block)) {
            memcpy(data, text.c_str(), bytes);
            GlobalUnlock(block);
            // Once SetClipboardData succeeds the clipboard owns the block, so it is freed here
            // only on failure.
            if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
}
