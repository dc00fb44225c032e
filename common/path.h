// Paths: full and extended-length ("\\?\") forms, existence tests that work past MAX_PATH,
// opening Explorer on an item, and loading system libraries from the system folder only.
//
// A path is a wide string with '\' as the separator. An extended-length path starts with
// "\\?\" (local) or "\\?\UNC\" (network). Running out of memory raises XException
// (E_OUTOFMEMORY) from the string class; no other failure is raised.
#pragma once
#include <windows.h>

#include "common/xstring.h"

// Paths of this many characters or more are given to the file system in extended-length form.
constexpr int XPATH_LONG = MAX_PATH;

// GetFullPathNameW of path, with a buffer as large as it needs; empty when it fails.
XString GetFullPath(const XString& path);

// The path in extended-length form. A path already in that form comes back as GetFullPath of
// it. Otherwise '/' becomes '\', "\.\" and "\..\" segments are resolved, and "\\?\" is put in
// front ("\\?\UNC\" in place of the "\\" of a network path). A relative path stays relative
// behind the prefix; pass full paths.
XString ToExtendedLengthPath(const XString& path);

// The extended-length form of any path: a relative one (also "\x" and "C:x") is made full
// first, against the current drive and folder, so that the system reads the same file as
// without the prefix. Empty when the path cannot be made full.
XString ExtendedFormOf(const XString& path);

// The ordinary form of an extended-length path: "\\?\UNC\srv\x" gives "\\srv\x", "\\?\C:\x"
// gives "C:\x"; any other path comes back unchanged.
XString FromExtendedLengthPath(const XString& path);

// The folder of the running program, with a trailing '\'.
XString GetExeFolder();

// The folder part of path with a trailing '\': one trailing '\' is dropped first, then
// everything after the last '\'. C:\a\b and C:\a\b\ give C:\a\; C:\ and a bare name give "".
XString GetParentFolder(const XString& path);

// True when path names an existing folder. Long paths are tried in extended-length form.
bool IsDirectory(const XString& path);

// True when path names something that is not a folder. A path that cannot be looked at for a
// reason other than its absence (access denied, sharing violation, ...) counts as existing.
bool FileExists(const XString& path);

// Opens an Explorer window on path: a file is selected in its folder, a folder is shown; a
// path that does not exist is tried again with its parent folder. True when a window was asked
// for successfully.
bool OpenFolderAndSelectItem(const XString& path);

// Loads a library by file name from the system folder only, never from the program folder
// or the current directory. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
