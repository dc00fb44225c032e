// Small wrappers of system calls that the skin uses: font faces with a fixed fallback, a file
// test that survives long paths, moving a rectangle into a work area, the system folder.
// (Formatting into a new string is FormatString of common/xstring.h.)
#pragma once
#include <windows.h>

#include "common/xstring.h"

// The face of the system icon-title font; "System" when the system does not say.
XString GetIconTitleFontFace();
// The face of the stock DEFAULT_GUI_FONT (SYSTEM_FONT when that is missing), and its LOGFONT
// height into *height when height is not null; "System" and 0 when neither can be read.
XString GetDefaultGuiFontFace(int* height);
// FileExists of common/path.h for a C string: true when path names an existing file (not a
// folder), long and relative names included; false for a null path.
bool PathFileExistsLong(const wchar_t* path);
// result = rect moved, or cut where it is larger, into the work area (workArea, or that of the
// monitor nearest to rect when null).
void ClampRectToWorkArea(const RECT& rect, RECT& result, const RECT* workArea);
// The system folder with a trailing "\"; empty when it cannot be had in fewer than MAX_PATH
// characters.
XString GetSystemDir();

// For window procedures of windows created with an object as CreateWindowEx's last argument:
// the object, kept in GWLP_USERDATA from WM_NCCREATE on (null before it). At WM_NCDESTROY the
// window forgets it, and this call hands it out one last time so the object can forget the
// window too.
void* WindowObjectOf(HWND window, UINT message, LPARAM lParam);
template <typename T>
T* WindowObject(HWND window, UINT message, LPARAM lParam) {
    return static_cast<T*>(WindowObjectOf(window, message, lParam));
}

// Whether desktop composition is on (DwmIsCompositionEnabled succeeded and said so) and
// whether the system draws drop shadows (SPI_GETDROPSHADOW). The skin asks these to choose a
// frameless window's style; tests force the answers with SetSkinSystemAnswers.
bool SkinCompositionEnabled();
bool SkinDropShadowsEnabled();
// Forces the answers of the two queries: 1 on, 0 off, -1 asks the system again.
void SetSkinSystemAnswers(int composition, int dropShadows);

// Opening a document with the shell ("open" verb) and modal message boxes, as the skin's script
// built-ins use them. Tests replace them with SetSkinShellHooks; null restores the system's.
using XSkinShellOpenFunc = bool (*)(HWND owner, const wchar_t* file);
using XSkinMessageBoxFunc = int (*)(HWND owner, const wchar_t* text, const wchar_t* caption,
                                    UINT type);
void SetSkinShellHooks(XSkinShellOpenFunc shellOpen, XSkinMessageBoxFunc messageBox);
// ShellExecuteW(owner, "open", file, no parameters, no folder, SW_SHOWNORMAL); true when it
// started.
bool SkinShellOpen(HWND owner, const wchar_t* file);
int SkinMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
