/*
 * Implements the file built-ins and the install-folder checks: path shape tests, folder picking
 * through a replaceable browse function that DoSelectFolder calls and ApplyProductFolder adjusts,
 * and deletion of files, patterns and whole trees. DeleteFolderRec guards a tree deletion and
 * passes an extended-length path to DeleteFolderTree, which lists each level through the
 * replaceable folderList and recurses into plain sub-folders. The two function pointers are
 * module-wide state; their setters return the previous pointer, and null restores the built-in
 * default.
 */
#include "setup/fileops.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <cwctype>

#include "common/darkmode_dialogs.h"
#include "common/path.h"
#include "setup/pathutil.h"

namespace {

// Both separators count, so "C:/x" passes the same tests as "C:\x".
bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Appends every name the search reports, "." and ".." included (DeleteFolderTree skips them),
// after whatever the vector already holds. False only when the search cannot start, for example on
// a missing folder.
bool ListFolder(const XString& folder, std::vector<SetupFolderEntry>& entries) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(JoinPath(folder, L"*.*", L"\\"), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        entries.push_back({XString(data.cFileName), data.dwFileAttributes});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

// Every caller goes through these pointers rather than the functions directly, so a replacement
// installed by a setter takes effect everywhere.
FolderListFunction folderList = ListFolder;
BrowseFolderFunction browseFolder = BrowseForFolder;

// Themes the dialog as the program's own windows (when the configuration asked for dark mode)
// and selects the start folder.
int CALLBACK BrowseForFolderCallback(HWND dialog, UINT message, LPARAM, LPARAM start) {
    // Only the initialization notification is handled. The start folder arrives as the lParam that
    // BrowseForFolder set: the buffer of the caller's XString, which lives until
    // SHBrowseForFolderW returns.
    if (message != BFFM_INITIALIZED) return 0;
    DarkModeSetup::Instance().ApplyToWindow(dialog);
    const wchar_t* folder = reinterpret_cast<const wchar_t*>(start);
    // An empty start leaves the dialog at its default selection.
    if (folder && *folder) SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder));
    return 0;
}

// Lowers character by character; used only for the case-insensitive product-name search.
XString Lower(const XString& text) {
    std::wstring lower = text.ToStd();
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    return XString(lower);
}

// COPY_ALLOWED lets the move cross volumes, as when the temporary folder is on another drive.
// REPLACE_EXISTING overwrites a file of the same name already there.
bool MoveIntoTemp(const XString& from, const XString& to) {
    return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

}  // namespace

FolderListFunction SetFolderListFunction(FolderListFunction function) {
    const FolderListFunction previous = folderList;
    // Null restores ListFolder, so DeleteFolderTree never calls a null pointer.
    folderList = function ? function : ListFolder;
    return previous;
}

int IsValidInstallPath(const XString& path) {
    // "C:\A" has 4 characters and gives 1; "C:\" has 3 and gives 0; "\\server\share" fails the
    // p[1] == ':' test.
    if (path.GetLength() < 4) return 0;
    const wchar_t* p = path.GetString();
    // p[3] must not be a separator, so a doubled separator such as "C:\\x" is refused.
    return IsCharAlphaW(p[0]) && p[1] == L':' && IsSeparator(p[2]) && !IsSeparator(p[3]) ? 1 : 0;
}

int IsDriveRoot(const XString& path) {
    const int length = path.GetLength();
    const wchar_t* p = path.GetString();
    if (length != 2 && length != 3) return 0;
    if (!IsCharAlphaW(p[0]) || p[1] != L':') return 0;
    // "C:" (length 2) passes at once; "C:x" (length 3) gives 0.
    return length == 2 || IsSeparator(p[2]) ? 1 : 0;
}

XString ApplyProductFolder(const XString& folder, const XString& productName) {
    if (folder.IsEmpty()) return folder;
    // A drive root always gets the product folder: "D:\" with product "App" becomes "D:\" joined
    // with "App".
    if (IsDriveRoot(folder)) return JoinPath(folder, productName, L"\\");
    const XString last = GetLastPathComponent(folder);
    // Substring match, not equality: with product "App", "C:\Tools\MyApp" stays as picked while
    // "C:\Tools" becomes "C:\Tools\App". An empty last component also gets the product appended.
    if (last.IsEmpty() || Lower(last).ToStd().find(Lower(productName).ToStd()) == std::wstring::npos)
        return JoinPath(folder, productName, L"\\");
    return folder;
}

XString BrowseForFolder(HWND owner, const XString& start, const XString& title) {
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseForFolderCallback;
    // The callback selects this folder once the dialog is initialized.
    info.lParam = reinterpret_cast<LPARAM>(start.GetString());
    PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
    if (!item) return XString();
    // SHGetPathFromIDListW needs a MAX_PATH buffer. A picked item with no file-system path gives
    // an empty result, the same as a cancel.
    wchar_t folder[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListW(item, folder) != FALSE;
    // The item list returned by the shell is freed in both branches before returning.
    CoTaskMemFree(item);
    return named ? XString(folder) : XString();
}

BrowseFolderFunction SetBrowseFolderFunction(BrowseFolderFunction function) {
    const BrowseFolderFunction previous = browseFolder;
    browseFolder = function ? function : BrowseForFolder;
    return previous;
}

XString DoSelectFolder(HWND owner, const XString& start, const XString& title,
                       const XString& productName) {
    XString from = start;
    // A start that is not an existing folder (a file or a missing path) is replaced by its parent
    // only when that parent exists; otherwise the start is passed on unchanged.
    if (!from.IsEmpty() && !PathIsDirectoryW(from)) {
        const XString parent = GetParentFolder(from);
        if (!parent.IsEmpty() && PathIsDirectoryW(parent)) from = parent;
    }
    // browseFolder may be a test replacement. An empty answer means cancel and skips
    // ApplyProductFolder.
    const XString folder = browseFolder(owner, from, title);
    if (folder.IsEmpty()) return folder;
    return ApplyProductFolder(folder, productName);
}

int DeleteFileOrPattern(const XString& path) {
    // Without '*' or '?' the single DeleteFileW result decides.
    if (!wcschr(path, L'*') && !wcschr(path, L'?')) return DeleteFileW(path) ? 1 : 0;
    int result = 1;
    // Every match is tried even after a failure; the result drops to 0 at the first failure and
    // stays there.
    for (const XString& file : FindFilesByPattern(path))
        if (!DeleteFileW(file)) result = 0;
    return result;
}

int DeleteOrMoveFile(const XString& path) {
    if (DeleteFileW(path)) return 1;
    // The first try keeps the file's own name inside the temporary folder, replacing any file
    // already there with that name.
    if (MoveIntoTemp(path, JoinPath(GetTempFolder(), GetFileNamePart(path), L"\\"))) return 1;
    wchar_t fresh[MAX_PATH] = {};
    // With 0 as the unique number, GetTempFileNameW creates an empty file with a fresh name. It is
    // deleted so the move can take over that name.
    if (!GetTempFileNameW(GetTempFolder(), L"tmp.", 0, fresh)) return 0;
    DeleteFileW(fresh);
    return MoveIntoTemp(path, XString(fresh)) ? 1 : 0;
}

int DeleteFolderRec(const XString& path) {
    // With SETUP_SHORTEST_TREE at 4, "C:\A" (4 characters) is refused and "C:\AB" is allowed.
    if (path.GetLength() <= SETUP_SHORTEST_TREE) return 0;
    // A path holding the marker came from a script that passed no sub-folder, so it is never
    // deleted.
    if (wcsstr(path, SETUP_ERROR_FOLDER)) return 0;
    // The extended-length form lets the recursion reach paths longer than MAX_PATH.
    return DeleteFolderTree(ToExtendedLengthPath(path));
}

int DeleteFolderTree(const XString& path) {
    std::vector<SetupFolderEntry> entries;
    // If the listing fails, 0 is returned and nothing is deleted.
    if (!folderList(path, entries)) return 0;
    for (const SetupFolderEntry& entry : entries) {
        if (entry.name == L"." || entry.name == L"..") continue;
        const XString child = JoinPath(path, entry.name, L"\\");
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link itself goes; what it points to belongs elsewhere.
            if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child);
            else
                DeleteFileW(child);
        } else if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The child's result is ignored; a sub-folder left behind makes the final
            // RemoveDirectoryW fail, so the 0 still shows it.
            DeleteFolderTree(child);
        } else if (!DeleteFileW(child) && GetLastError() == ERROR_ACCESS_DENIED) {
            // Clearing the attributes removes read-only, which can deny the deletion. The second
            // attempt's result is not checked.
            SetFileAttributesW(child, 0);
            DeleteFileW(child);
        }
    }
    // Only the removal of the folder itself decides the result.
    return RemoveDirectoryW(path) ? 1 : 0;
}

XString GetShellFolderPath(int csidl, const XString& subFolder) {
    wchar_t base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, base);
    // The marker becomes the sub-folder when none is given, so DeleteFolderRec later refuses any
    // path built on it.
    XString path = JoinPath(XString(base), subFolder.IsEmpty() ? XString(SETUP_ERROR_FOLDER) : subFolder,
                            L"\\");
    // DigPath creates the missing folder with its parents; when that fails too, the program's own
    // folder is returned.
    if (!PathIsDirectoryW(path) && !DigPath(path)) return GetExeFolder();
    AddEndBS(path);
    return path;
}
