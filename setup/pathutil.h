// Path, text and window routines of the setup engine. They take '\' as the path separator
// ('/' where a routine says so), compare separators as single characters and never fail.
#pragma once
#include <windows.h>

#include <vector>

#include "common/xstring.h"

// Passes of ExpandPercentVariables, and the longest text it makes (the environment's limit):
// a variable whose value holds its own name ends there.
constexpr int XPATH_MAX_EXPANSIONS = 32;
constexpr int XPATH_MAX_EXPANDED = 32767;

// first + separator + second, with no doubled separator at the joint: a second part equal to
// the separator is empty, one leading separator of it is dropped, and the separator is left
// out when first already ends with it.
XString JoinPath(const XString& first, const XString& second, const XString& separator);
// Every '/' made '\', in path itself too; returns the result.
XString ToBackslashes(XString& path);
// Creates the folder with its parents: each folder before a '\' after the first one is created
// (failures ignored), then the whole path. 1 when the path is a folder afterwards, else 0.
int DigPath(const XString& path);
// Appends '\' to a non-empty path ending in neither '\' nor '/'.
void AddEndBS(XString& path);
// Removes one final '\' or '/'.
void RemoveEndBS(XString& path);
// The text after the last '\', '/' or '|'; the whole text when there is none.
XString GetFileNamePart(const XString& path);
// After '/' to '\' and dropping one final '\': the text after the last '\', or all of it.
XString GetLastPathComponent(const XString& path);
// The file name without folder and extension (at most 255 characters).
XString GetFileBaseName(const XString& path);
// From the last '.' of the last component on, the dot included; empty when it has none.
XString GetPathExtension(const XString& path);
// The path with the text from its last '.' replaced by "." + extension (one leading '.' of
// extension dropped), or with "." + extension added when it has no '.'.
XString ReplaceExtension(const XString& path, const XString& extension);
// The running executable's full path.
XString GetModulePath();
// The temporary folder, with its final backslash.
XString GetTempFolder();
// Moves the window back inside the work area of its nearest monitor (cut to it where larger)
// and repaints it; nothing when it fits or its rectangle cannot be had.
void MoveWindowIntoWorkArea(HWND window);
// Moves the window, its size kept, to the middle of its nearest monitor's work area.
void CenterWindowInWorkArea(HWND window);
// Full paths of the files (not folders) matching a wildcard pattern, in the order found.
std::vector<XString> FindFilesByPattern(const XString& pattern);
// "ProgramFilesDir" of HKLM\Software\Microsoft\Windows\CurrentVersion; "C:\Program Files"
// when it cannot be read.
XString ReadProgramFilesDir();
// When text starts with '%': replaces %NAME% environment variables in it, pass by pass, until
// a name has no value (ProgramW6432 and ProgramFiles fall back to ReadProgramFilesDir), no
// pair of '%' is left, or the limits above are reached.
void ExpandPercentVariables(XString& text);
