// Internals of path.cpp that its tests reach directly. Not for other callers.
#pragma once
#include <windows.h>
#include <shlobj.h>

namespace xpath_internal {

// Resolves the "." and ".." segments of path[0, length) in place, '/' and '\' both counting as
// separators, and returns the new length. Used for paths too long for PathCanonicalizeW.
//  - Every "." segment followed by a separator is removed with that separator; then a path that
//    is only "." becomes empty and a trailing separator + "." loses the '.'.
//  - Every ".." segment followed by a separator is removed together with the segment before it
//    (from the start of the path when there is none); then a path that is only ".." becomes
//    empty and a trailing separator + ".." loses that segment and the one before it, keeping
//    the separator in front of them.
int CanonicalizeInPlace(wchar_t* path, int length);

// The shell functions OpenFolderAndSelectItem calls. Tests replace them with recorders, so that
// no Explorer window is opened.
struct ShellCalls {
    // Absolute item ID list of a path (shell32 ordinal 190); null when it cannot be made.
    PIDLIST_ABSOLUTE (WINAPI* createIdList)(PCWSTR path);
    // Frees such a list (shell32 ordinal 155).
    void (WINAPI* freeIdList)(PIDLIST_ABSOLUTE list);
    HRESULT (WINAPI* openFolderAndSelectItems)(PCIDLIST_ABSOLUTE folder, UINT count,
                                               PCUITEMID_CHILD_ARRAY items, DWORD flags);
    HINSTANCE (WINAPI* shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                     LPCWSTR directory, INT show);
};
extern ShellCalls g_shellCalls;

}  // namespace xpath_internal
