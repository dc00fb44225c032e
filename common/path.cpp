#include "common/path.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cwchar>

#include "common/path_internal.h"

namespace {

constexpr wchar_t kExtendedPrefix[] = L"\\\\?\\";        // "\\?\"
constexpr int kExtendedPrefixLength = 4;
constexpr wchar_t kExtendedUncPrefix[] = L"\\\\?\\UNC\\";  // "\\?\UNC\"
constexpr int kExtendedUncPrefixLength = 8;

// Size of the buffer that holds the program's module path.
constexpr DWORD kExeFolderBufferChars = 1040;
// Attempts of GetFullPath when the needed size keeps changing between calls.
constexpr int kFullPathAttempts = 4;

constexpr WORD kOrdinalILCreateFromPathW = 190;
constexpr WORD kOrdinalILFree = 155;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWith(const XString& text, const wchar_t* prefix, int prefixLength) {
    return text.GetLength() >= prefixLength && wcsncmp(text, prefix, size_t(prefixLength)) == 0;
}

bool IsExtendedUnc(const XString& path) {
    // "UNC" is matched without regard to case, as the system does.
    return StartsWith(path, kExtendedPrefix, kExtendedPrefixLength) &&
           path.GetLength() >= kExtendedUncPrefixLength &&
           _wcsnicmp(path.GetString() + kExtendedPrefixLength, L"UNC\\", 4) == 0;
}

// A shell32 entry point by ordinal; shell32 is loaded from the system folder when needed.
void* Shell32Ordinal(WORD ordinal) {
    HMODULE shell32 = GetModuleHandleW(L"shell32.dll");
    if (!shell32) shell32 = LoadSystemLibrary(L"shell32.dll");
    if (!shell32) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(shell32, MAKEINTRESOURCEA(ordinal)));
}

PIDLIST_ABSOLUTE WINAPI CreateIdListFromPath(PCWSTR path) {
    using Fn = PIDLIST_ABSOLUTE (WINAPI*)(PCWSTR);
    auto fn = reinterpret_cast<Fn>(Shell32Ordinal(kOrdinalILCreateFromPathW));
    return fn ? fn(path) : nullptr;
}

void WINAPI FreeIdList(PIDLIST_ABSOLUTE list) {
    using Fn = void (WINAPI*)(PIDLIST_ABSOLUTE);
    auto fn = reinterpret_cast<Fn>(Shell32Ordinal(kOrdinalILFree));
    if (fn && list) fn(list);
}

// Asks Explorer to show folder with item selected; item may be the folder itself.
bool ShowInFolder(const XString& folder, const XString& item) {
    const xpath_internal::ShellCalls& shell = xpath_internal::g_shellCalls;
    const bool sameList = folder.Compare(item) == 0;
    PIDLIST_ABSOLUTE folderList = shell.createIdList(folder);
    PIDLIST_ABSOLUTE itemList = sameList ? folderList : shell.createIdList(item);
    HRESULT hr = E_FAIL;
    if (folderList && itemList) {
        PCUITEMID_CHILD items[1] = {reinterpret_cast<PCUITEMID_CHILD>(itemList)};
        hr = shell.openFolderAndSelectItems(folderList, 1, items, 0);
    }
    if (itemList && !sameList) shell.freeIdList(itemList);
    if (folderList) shell.freeIdList(folderList);
    return SUCCEEDED(hr);
}

// True for a path the system reads without the current drive or folder: "X:\..." or a
// network or extended-length path ("\\...").
bool IsFullPath(const XString& path) {
    if (path.GetLength() >= 2 && IsSeparator(path.GetAt(0)) && IsSeparator(path.GetAt(1))) return true;
    return path.GetLength() >= 3 && path.GetAt(1) == L':' && IsSeparator(path.GetAt(2));
}

}  // namespace

namespace xpath_internal {

ShellCalls g_shellCalls = {CreateIdListFromPath, FreeIdList, SHOpenFolderAndSelectItems,
                           ShellExecuteW};

int CanonicalizeInPlace(wchar_t* p, int n) {
    int first = 0;
    while (first < n && p[first] != L'.') ++first;
    if (first == n) return n;

    // Single dots: drop every "." segment that a separator follows, with that separator.
    int w = first;
    for (int r = first; r < n;) {
        if (p[r] == L'.' && (w == 0 || IsSeparator(p[w - 1])) && r + 1 < n && IsSeparator(p[r + 1])) {
            r += 2;
            continue;
        }
        p[w++] = p[r++];
    }
    n = w;
    if (n == 1 && p[0] == L'.') {
        n = 0;
    } else if (n >= 2 && p[n - 1] == L'.' && IsSeparator(p[n - 2])) {
        --n;
    }

    // Double dots: drop every ".." segment that a separator follows, with the segment before.
    int i = 0;
    while (i < n && p[i] != L'.') ++i;
    while (i + 2 < n) {
        if (p[i] == L'.' && p[i + 1] == L'.' && IsSeparator(p[i + 2]) && (i == 0 || IsSeparator(p[i - 1]))) {
            int start = 0;   // where the segment before ".." begins
            for (int k = i - 2; k >= 0; --k) {
                if (IsSeparator(p[k])) {
                    start = k + 1;
                    break;
                }
            }
            const int rest = n - (i + 3);
            wmemmove(p + start, p + i + 3, size_t(rest));
            n = start + rest;
            i = start;
            continue;
        }
        ++i;
    }
    if (n == 2 && p[0] == L'.' && p[1] == L'.') {
        n = 0;
    } else if (n >= 3 && p[n - 1] == L'.' && p[n - 2] == L'.' && IsSeparator(p[n - 3])) {
        int keep = 0;   // up to and including the separator before the segment in front of ".."
        for (int k = n - 4; k >= 0; --k) {
            if (IsSeparator(p[k])) {
                keep = k + 1;
                break;
            }
        }
        n = keep;
    }
    return n;
}

}  // namespace xpath_internal

XString GetFullPath(const XString& path) {
    XString full;
    DWORD size = MAX_PATH;   // characters, the terminator included
    for (int attempt = 0; attempt < kFullPathAttempts; ++attempt) {
        wchar_t* buffer = full.GetBuffer(XString::CheckedLength(size));
        const DWORD n = GetFullPathNameW(path, size, buffer, nullptr);
        if (n > 0 && n < size) {
            full.ReleaseBuffer(int(n));
            return full;
        }
        full.ReleaseBuffer(0);
        if (n == 0) break;
        size = n;   // too small: n is the size needed, the terminator included
    }
    return XString();
}

XString ToExtendedLengthPath(const XString& path) {
    if (StartsWith(path, kExtendedPrefix, kExtendedPrefixLength)) return GetFullPath(path);

    XString result = path;
    result.Replace(L'/', L'\\');
    if (result.Find(L"\\.\\") >= 0 || result.Find(L"\\..\\") >= 0) {
        // PathCanonicalizeW writes into a MAX_PATH buffer and not every implementation checks
        // that the result fits, so a path that long never goes to it.
        bool inPlace = result.GetLength() >= MAX_PATH;
        if (!inPlace) {
            wchar_t canonical[MAX_PATH];
            if (PathCanonicalizeW(canonical, result)) {
                result = canonical;
            } else {
                inPlace = GetLastError() == ERROR_FILENAME_EXCED_RANGE;
            }
        }
        if (inPlace) {
            const int length = result.GetLength();
            wchar_t* chars = result.GetBuffer(length);
            result.ReleaseBuffer(xpath_internal::CanonicalizeInPlace(chars, length));
        }
    }

    if (result.GetLength() >= 2 && result.GetAt(0) == L'\\' && result.GetAt(1) == L'\\') {
        return kExtendedUncPrefix + result.Mid(2);
    }
    return kExtendedPrefix + result;
}

XString ExtendedFormOf(const XString& path) {
    if (IsFullPath(path)) return ToExtendedLengthPath(path);
    const XString full = GetFullPath(path);
    return full.IsEmpty() ? XString() : ToExtendedLengthPath(full);
}

XString FromExtendedLengthPath(const XString& path) {
    if (IsExtendedUnc(path)) return L"\\\\" + path.Mid(kExtendedUncPrefixLength);
    if (StartsWith(path, kExtendedPrefix, kExtendedPrefixLength)) return path.Mid(kExtendedPrefixLength);
    return path;
}

XString GetExeFolder() {
    // Filled once per process; the static initialisation is thread-safe.
    static wchar_t s_path[kExeFolderBufferChars];
    static const int s_length = [] {
        const DWORD n = GetModuleFileNameW(nullptr, s_path, kExeFolderBufferChars);
        if (n == 0 || n >= kExeFolderBufferChars) {   // failed, or the path was cut short
            s_path[0] = L'\0';
            return 0;
        }
        const wchar_t* slash = wcsrchr(s_path, L'\\');
        const int length = slash ? int(slash - s_path) + 1 : 0;
        s_path[length] = L'\0';
        return length;
    }();
    return XString(s_path, s_length);
}

XString GetParentFolder(const XString& path) {
    int length = path.GetLength();
    if (length > 0 && path.GetAt(length - 1) == L'\\') --length;
    for (int i = length - 1; i >= 0; --i) {
        if (path.GetAt(i) == L'\\') return path.Left(i + 1);
    }
    return XString();
}

bool IsDirectory(const XString& path) {
    if (path.GetLength() >= XPATH_LONG) return PathIsDirectoryW(ExtendedFormOf(path)) != FALSE;
    return PathIsDirectoryW(path) != FALSE;
}

bool FileExists(const XString& path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    DWORD error = GetLastError();

    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || path.GetLength() >= XPATH_LONG) {
        // A relative name is made full first: behind the prefix it would name nothing.
        const XString extended = ExtendedFormOf(path);
        if (!extended.IsEmpty()) {
            attributes = GetFileAttributesW(extended);
            if (attributes != INVALID_FILE_ATTRIBUTES) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
            error = GetLastError();
        }
    }

    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
        return false;
    default:
        return true;   // it is there, but cannot be looked at
    }
}

bool OpenFolderAndSelectItem(const XString& path) {
    const XString full = FromExtendedLengthPath(GetFullPath(path));

    if (FileExists(full) && ShowInFolder(GetParentFolder(full), full)) return true;

    if (IsDirectory(full)) {
        if (ShowInFolder(full, full)) return true;
        XString folder = full;
        if (!folder.IsEmpty() && !IsSeparator(folder.GetAt(folder.GetLength() - 1))) folder += L'\\';
        const HINSTANCE result =
            xpath_internal::g_shellCalls.shellExecute(nullptr, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(result) > 32;
    }

    // Not a folder: a missing item, or a file that could not be shown. Its folder is opened
    // instead when there is one.
    if (full.IsEmpty()) return false;
    const XString parent = GetParentFolder(full);
    if (!parent.IsEmpty() && IsDirectory(parent)) return OpenFolderAndSelectItem(parent);
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) {
    if (!fileName || !*fileName) return nullptr;
    HMODULE module = LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) return module;

    wchar_t system[MAX_PATH];
    const UINT n = GetSystemDirectoryW(system, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    XString full(system, int(n));
    full += L'\\';
    full += fileName;
    return LoadLibraryW(full);
}
