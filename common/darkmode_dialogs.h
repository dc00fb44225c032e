// Dark-mode pieces for a program's top-level window and its message boxes: custom drawing of
// common controls answered through the parent's WM_NOTIFY, a dark menu bar, and a dark message
// box built on the task dialog, whose colours come from two replaced import slots of comctl32
// while it is shown. UI thread only; every piece acts only while the module's colours are
// dark (DarkMode::IsDarkActive), else the system draws.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <string>

#include "common/darkmode.h"

// The decision, taken once at start-up, whether the program's own windows are dark, and the
// theming of its top-level windows by that decision. Not taken again when the system's colours
// change later.
struct DarkModeSetup {
    uint32_t initialised = 0;
    uint32_t mode = 3;        // 1 dark, 3 the system's own look
    bool enabled = false;

    static DarkModeSetup& Instance();
    // Initialises the module and decides: dark (1) when the system's apps are dark and high
    // contrast is off, else 3; tells the module when that changes its mode. Called when the
    // program's configuration asks for dark mode.
    void Init();
    // Title bar, dialog colours, custom drawing and child controls of a top-level window by
    // the decision; the erase and menu-bar subclasses in dark mode, removed in mode 3. Nothing
    // before Init or without a window.
    void ApplyToWindow(HWND window);
};

namespace DarkMode {

// Subclass identifiers of these pieces.
constexpr UINT_PTR kNotifySubclass = 60;
constexpr UINT_PTR kMenuBarSubclass = 61;
constexpr UINT_PTR kTaskDialogPanelSubclass = 63;

// The undocumented messages in which a window draws its menu bar and each menu-bar item.
constexpr UINT kUahDrawMenu = 0x0091;
constexpr UINT kUahDrawMenuItem = 0x0092;

// Clears bits from a window's extended style; when that changed it and extraFlags is not 0,
// SetWindowPos with extraFlags plus no activation, z-order, move or size. True when changed.
bool RemoveExStyle(HWND window, LONG_PTR bits, UINT extraFlags);

// The parent's WM_NOTIFY subclass (reference data unused): NM_CUSTOMDRAW of toolbars, list
// views, tree views, track bars and rebars, and the date picker's drop-down, while dark.
LRESULT CALLBACK NotifySubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
// The answer to one notification; handled is false when the default procedure is to answer.
LRESULT HandleNotify(HWND window, const NMHDR* header, bool& handled);

// The menu bar's record: a theme class list ("MENU") and the theme opened on first use.
struct MenuBarData {
    wchar_t classList[32] = L"MENU";
    HTHEME theme = nullptr;
    ~MenuBarData();
    HTHEME Theme(HWND window);
    void CloseTheme();
};
// The dark menu bar (reference data: a MenuBarData, freed on WM_NCDESTROY).
LRESULT CALLBACK MenuBarSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// The message-box button texts: the system's localised text of button id 1-11, else the
// built-in English one; empty for other ids.
std::wstring GetMessageBoxButtonText(int id);
// The system's text source (user32's "MB_GetString", asked with id - 1); tests replace it.
using MessageBoxStringFn = const wchar_t*(WINAPI*)(UINT index);
void SetMessageBoxStringSource(MessageBoxStringFn source, bool given);

// The task dialog's callback; reference data: the message-box style flags. Always 0.
HRESULT CALLBACK TaskDialogCallback(HWND window, UINT notification, WPARAM wParam, LPARAM lParam,
                                    LONG_PTR styleFlags);
// Themes one child of a dark task dialog by its class (DirectUIHWND: its children too).
void ThemeTaskDialogChild(HWND child);
// The panels' subclass (reference data: its own record, freed on WM_NCDESTROY).
LRESULT CALLBACK TaskDialogPanelSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// Replaces comctl32's import of uxtheme's "GetThemeColor" (by name) and of uxtheme ordinal 47
// (DrawThemeBackgroundEx) with the hooks below, each slot only by its first user, counted.
// True when both slots are in place; false, changing nothing, when either is missing.
bool InstallTaskDialogColorHooks();
// Gives back one use of each slot (force: the last use); a slot whose count reaches 0 gets its
// pointer back, and the theme and brushes are freed with the last use. Nothing unless
// installed is set.
void RemoveTaskDialogColorHooks(bool installed, bool force);
// The module whose slots are replaced (null: "comctl32.dll"); tests give a module of their own.
void SetTaskDialogHookModule(const wchar_t* moduleName);
// The use count of each slot (tests).
void GetTaskDialogHookCounts(uint64_t& colorCount, uint64_t& backgroundCount);
HRESULT WINAPI GetThemeColorHook(HTHEME theme, int part, int state, int property, COLORREF* color);
HRESULT WINAPI DrawThemeBackgroundExHook(HTHEME theme, HDC dc, int part, int state,
                                         const RECT* rect, const DTBGOPTS* options);

// The task dialog's colours: panel fills and texts (defaults until a theme answers).
struct TaskDialogColors {
    COLORREF primaryFill = 0x2C2C2C;
    COLORREF secondaryFill = 0x202020;
    COLORREF contentText = 0xFFFFFF;
    COLORREF instructionText = 0xFFEB99;
};
TaskDialogColors GetTaskDialogColors();

}  // namespace DarkMode
