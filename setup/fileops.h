// The file and folder routines behind the setup script's file built-ins, and the folder tests
// that guard the install folder. Paths use '\'; the built-ins turn '/' into '\' first.
#pragma once
#include <windows.h>

#include <vector>

#include "common/xstring.h"
#include "setup/pathutil.h"

// The marker a script gets as the sub-folder when it passed none; a deletion of a path that
// holds it is refused.
constexpr wchar_t SETUP_ERROR_FOLDER[] = L"!ERR!";
// Paths this short or shorter (a drive, a drive root, "C:\A") are never deleted as trees.
constexpr int SETUP_SHORTEST_TREE = 4;

// DigPath (the folder with its parents) is in setup/pathutil.h.
// 1 for "X:\" or "X:/" followed by a non-separator (at least 4 characters), else 0: drive
// roots and network paths are not install folders.
int IsValidInstallPath(const XString& path);
// 1 for "X:" and "X:\" (or "X:/"), else 0.
int IsDriveRoot(const XString& path);
// The folder a picked folder becomes: the product's sub-folder of a drive root, or of a folder
// whose last component does not already name the product (compared in lower case).
XString ApplyProductFolder(const XString& folder, const XString& productName);
// The shell's folder dialog (owner, title, file-system folders only) opened at start; the
// picked folder, empty when cancelled.
XString BrowseForFolder(HWND owner, const XString& start, const XString& title);
// The folder dialog for the script: a start that names a file opens at its folder; the picked
// folder goes through ApplyProductFolder. Empty when cancelled.
XString DoSelectFolder(HWND owner, const XString& start, const XString& title,
                       const XString& productName);
// How DoSelectFolder asks for a folder; replaceable so that tests answer for the user.
using BrowseFolderFunction = XString (*)(HWND owner, const XString& start, const XString& title);
BrowseFolderFunction SetBrowseFolderFunction(BrowseFolderFunction function);
// Deletes one file, or every file matching a pattern with '*' or '?'; 1 when every deletion
// succeeded (also when nothing matched).
int DeleteFileOrPattern(const XString& path);
// Deletes the file, or moves it into the temporary folder (under its own name, else a fresh
// one) when it cannot be deleted, as for a running program; 1 or 0.
int DeleteOrMoveFile(const XString& path);
// Deletes a folder tree after refusing short paths and paths holding SETUP_ERROR_FOLDER; 1
// when the folder is gone.
int DeleteFolderRec(const XString& path);
// Deletes the tree's files and sub-folders, then the folder; 1 when the folder is gone. A
// junction or symbolic link inside is removed itself; what it points to is never entered.
int DeleteFolderTree(const XString& path);
// SHGetFolderPath(csidl) joined with subFolder (SETUP_ERROR_FOLDER when empty), created when
// missing, with a final '\'; the running program's folder when it cannot be created.
XString GetShellFolderPath(int csidl, const XString& subFolder);

// One entry of a folder listing.
struct SetupFolderEntry {
    XString name;
    DWORD attributes = 0;
};
// How DeleteFolderTree lists a folder: false when the listing cannot start. Replaceable so
// that a reparse point can be shown where the file system cannot make one.
using FolderListFunction = bool (*)(const XString& folder, std::vector<SetupFolderEntry>& entries);
FolderListFunction SetFolderListFunction(FolderListFunction function);
