/*
 * Wraps the system calls the skin makes: font faces with fallbacks, a file test, fitting a
 * rectangle into a work area, the system folder, and the object a window keeps in GWLP_USERDATA.
 * The composition and drop-shadow queries, the shell open and the message box go through
 * file-level state that tests replace. A forced answer of 0 or 1 stands in place of the system
 * query, and -1 restores it. Null hooks restore the system functions. This state is plain globals
 * with no locking.
 */
#include "skin/sysutil.h"

#include <dwmapi.h>
#include <shellapi.h>

#include <cstdint>

#include "common/dpi.h"
#include "common/path.h"

XString GetIconTitleFontFace() {
    LOGFONTW font = {};
    // Falls back to "System" when the system query fails.
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) return L"System";
    return font.lfFaceName;
}

XString GetDefaultGuiFontFace(int* height) {
    // Zeroes height first, so it is set on every failure path.
    if (height) *height = 0;
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock) stock = GetStockObject(SYSTEM_FONT);
    LOGFONTW font = {};
    if (!stock || GetObjectW(stock, sizeof font, &font) == 0) return L"System";
    if (height) *height = font.lfHeight;
    return font.lfFaceName;
}

bool PathFileExistsLong(const wchar_t* path) {
    return path && FileExists(path);
}

namespace {

LONG ClampToLong(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return LONG(value);
}

// One axis of the clamp: the rectangle's near and far edges against the area's.
void FitAxis(LONG& nearEdge, LONG& farEdge, LONG areaNear, LONG areaFar) {
    // The extent is computed in 64 bits. A rectangle wider than the area fills it; otherwise it is
    // shifted inside, keeping its extent. For example, 1800..2000 in 0..1920 becomes 1720..1920.
    const int64_t extent = int64_t(farEdge) - nearEdge;
    if (extent > int64_t(areaFar) - areaNear) {
        nearEdge = areaNear;
        farEdge = areaFar;
    } else if (farEdge > areaFar) {
        nearEdge = ClampToLong(int64_t(areaFar) - extent);
        farEdge = areaFar;
    } else if (nearEdge < areaNear) {
        farEdge = ClampToLong(int64_t(areaNear) + extent);
        nearEdge = areaNear;
    }
}

}  // namespace

void ClampRectToWorkArea(const RECT& rect, RECT& result, const RECT* workArea) {
    // Without an explicit area this is the framework's window fit to the nearest monitor.
    if (!workArea) {
        FitRectToWorkArea(rect, result);
        return;
    }
    result = rect;
    FitAxis(result.left, result.right, workArea->left, workArea->right);
    FitAxis(result.top, result.bottom, workArea->top, workArea->bottom);
}

XString GetSystemDir() {
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A length of 0 means failure. The check length + 1 >= MAX_PATH also leaves room for the
    // appended backslash.
    if (length == 0 || length + 1 >= MAX_PATH) return XString();
    XString result(folder, int(length));
    result += L"\\";
    return result;
}

namespace {

// -1 asks the system; 0 or 1 is a forced answer set by SetSkinSystemAnswers.
int g_compositionAnswer = -1;
int g_dropShadowAnswer = -1;

}  // namespace

bool SkinCompositionEnabled() {
    if (g_compositionAnswer >= 0) return g_compositionAnswer != 0;
    BOOL composition = FALSE;
    // A failed DWM call counts as composition off.
    return SUCCEEDED(DwmIsCompositionEnabled(&composition)) && composition;
}

bool SkinDropShadowsEnabled() {
    if (g_dropShadowAnswer >= 0) return g_dropShadowAnswer != 0;
    BOOL shadows = FALSE;
    return SystemParametersInfoW(SPI_GETDROPSHADOW, 0, &shadows, 0) && shadows;
}

void SetSkinSystemAnswers(int composition, int dropShadows) {
    // Normalizes the arguments: 5 becomes 1 and -3 becomes -1.
    g_compositionAnswer = composition < 0 ? -1 : (composition != 0);
    g_dropShadowAnswer = dropShadows < 0 ? -1 : (dropShadows != 0);
}

namespace {

bool SystemShellOpen(HWND owner, const wchar_t* file) {
    // ShellExecuteW reports success with a value greater than 32.
    return reinterpret_cast<INT_PTR>(
               ShellExecuteW(owner, L"open", file, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

XSkinShellOpenFunc g_shellOpen = SystemShellOpen;
XSkinMessageBoxFunc g_messageBox = MessageBoxW;

}  // namespace

void SetSkinShellHooks(XSkinShellOpenFunc shellOpen, XSkinMessageBoxFunc messageBox) {
    g_shellOpen = shellOpen ? shellOpen : SystemShellOpen;
    g_messageBox = messageBox ? messageBox : MessageBoxW;
}

bool SkinShellOpen(HWND owner, const wchar_t* file) { return g_shellOpen(owner, file); }

int SkinMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    return g_messageBox(owner, text, caption, type);
}

void* WindowObjectOf(HWND window, UINT message, LPARAM lParam) {
    // The object is stored before it is read, so WM_NCCREATE itself already returns it.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    void* object = reinterpret_cast<void*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The slot is cleared only after the read, so WM_NCDESTROY still hands out the object.
    if (message == WM_NCDESTROY) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return object;
}
