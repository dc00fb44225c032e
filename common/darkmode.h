// Dark mode for the program's native windows: dialogs, their common controls and title bars.
//
// A set of free functions over process-wide state, all called on the thread that owns the
// windows. The mode is Light (light colours painted by this module), Dark (dark colours
// painted by this module) or System (the system's own look, no custom colours).
//
// Calling order: ApplyDarkMode once the main window exists (or with a null window before),
// ApplyDarkModeToDialog from each dialog's WM_INITDIALOG, and on WM_SETTINGCHANGE
// DarkMode::OnSettingChange with the message's text; when that returns true the host decides
// its wanted look again and calls ApplyDarkMode if it changed.
//
// Every undocumented or version-dependent system call goes through DarkMode::EntryPoints, a
// table that the probe fills and that tests can fill with recorders.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <cstdint>

// Switches the process to Dark (dark true) or System (dark false), initialising the module
// first when needed, and treats the window's title bar (window may be null).
void ApplyDarkMode(HWND window, bool dark);
// Title bar, dialog colour subclass and every child control of a dialog (null: nothing).
void ApplyDarkModeToDialog(HWND dialog);
// High contrast is on (SPI_GETHIGHCONTRAST answered exactly 1 with HCF_HIGHCONTRASTON).
bool IsHighContrast();
// CIE L* (0-100) of a colour.
double GetColorLightness(COLORREF color);

// A by-name import of a loaded module: the address of its import-address slot, or null.
void** FindImportByName(HMODULE module, const char* dll, const char* function);
// A by-ordinal delay-load import of a loaded module: the address of its slot, or null.
void** FindDelayImportByOrdinal(HMODULE module, const char* dll, uint16_t ordinal);
// A by-ordinal import, and a by-name delay-load import, of a loaded module; null when none.
void** FindImportByOrdinal(HMODULE module, const char* dll, uint16_t ordinal);
void** FindDelayImportByName(HMODULE module, const char* dll, const char* function);
// Writes one slot with the page made writable for the write; returns the previous content,
// or null when the page could not be made writable (nothing is written then).
void* PatchImportSlot(void** slot, void* function);

// The palette: thirteen colours with their brushes and pens, owned by the set (callers select
// them into a DC but never delete them).
struct DarkModeColors {
    COLORREF surface, controlFace, hotFace, background, deepRed, text, secondaryText,
        disabledText, linkText, border, hotBorder, disabledBorder, accent;
    HBRUSH surfaceBrush, controlFaceBrush, hotFaceBrush, backgroundBrush, deepRedBrush,
        borderBrush, hotBorderBrush, disabledBorderBrush, accentBrush;
    HPEN secondaryTextPen, borderPen, hotBorderPen, disabledBorderPen, accentPen;
    uint8_t tint;
};

// The colours of item views (list and tree views and the list view's header).
struct DarkModeViewColors {
    COLORREF viewBack, viewText, gridLine, headerBack, headerHot, headerText, headerDivider;
    HBRUSH viewBackBrush, gridLineBrush, headerBackBrush, headerHotBrush;
    HPEN headerDividerPen;
};

namespace DarkMode {

// Modes (Light, Dark, System) and the requests of SetMode (all five).
enum Mode : uint8_t { Light = 0, Dark = 1, AutoLight = 2, System = 3, AutoSystem = 4 };

// Title-bar settings read by SetTitleBar; nothing in the programs changes the defaults.
struct TitleBarSettings {
    uint32_t cornerPreference = 0;      // DWM attribute 33; 0 = system default
    COLORREF borderColor = 0xFFFFFFFF;  // DWM attribute 34; 0xFFFFFFFF = system default
    uint32_t backdropType = 0;          // DWM attribute 38; 0 = automatic
    bool extendFrame = false;           // extend the frame over the whole client area
    bool colorCaption = false;          // caption and caption text in palette colours
};

// The system calls that differ between Windows versions or that tests replace.
struct EntryPoints {
    using GetVersionNumbersFn = void(WINAPI*)(DWORD* major, DWORD* minor, DWORD* build);
    using SetPreferredAppModeFn = int(WINAPI*)(int mode);                        // ordinal 135
    using OpenNcThemeDataFn = HTHEME(WINAPI*)(HWND window, LPCWSTR classList);   // ordinal 49
    using VoidFn = void(WINAPI*)();                                       // ordinals 104, 136
    using AllowDarkModeForWindowFn = bool(WINAPI*)(HWND window, bool allow);     // ordinal 133
    using RefreshHighContrastFn = void(WINAPI*)(int);                            // ordinal 106
    using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR subAppName, LPCWSTR subIdList);
    using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD attribute, LPCVOID, DWORD);
    using DwmExtendFrameFn = HRESULT(WINAPI*)(HWND, const MARGINS*);
    using AnswerFn = bool (*)();
    using ReadRevisionFn = DWORD (*)();
    // Takes a module: true in loadedHere when it had to be loaded (and may be freed again).
    using TakeModuleFn = HMODULE (*)(const wchar_t* name, bool* loadedHere);
    using FreeModuleFn = void (*)(HMODULE);

    // ntdll's RtlGetNtVersionNumbers; taken by the probe when null.
    GetVersionNumbersFn getVersionNumbers = nullptr;
    // When set, the uxtheme ordinals below are given (tests) and the probe does not resolve
    // them; it still applies the rule that all five required ones must be present.
    bool ordinalsGiven = false;
    SetPreferredAppModeFn setPreferredAppMode = nullptr;        // 135
    OpenNcThemeDataFn openNcThemeData = nullptr;                // 49
    VoidFn refreshImmersiveColorPolicyState = nullptr;          // 104
    AllowDarkModeForWindowFn allowDarkModeForWindow = nullptr;  // 133
    VoidFn flushMenuThemes = nullptr;                           // 136
    RefreshHighContrastFn refreshHighContrast = nullptr;        // 106 (optional)
    SetWindowThemeFn setWindowTheme = nullptr;                  // uxtheme's SetWindowTheme
    DwmSetWindowAttributeFn dwmSetWindowAttribute = nullptr;
    DwmExtendFrameFn dwmExtendFrameIntoClientArea = nullptr;
    AnswerFn isHighContrast = nullptr;   // IsHighContrast
    AnswerFn isSystemDark = nullptr;     // the registry's AppsUseLightTheme is 0
    ReadRevisionFn readUpdateRevision = nullptr;   // HKLM "UBR", 0 when unreadable
    TakeModuleFn takeModule = nullptr;   // loaded module, else LoadLibraryExW from system32
    FreeModuleFn freeModule = nullptr;
};

// The table in use. Filled with the system's functions on first use; the probe adds the
// version function and the ordinals.
EntryPoints& GetEntryPoints();
// The system's own table (no ordinals yet): what GetEntryPoints starts with.
EntryPoints SystemEntryPoints();
// Replaces the table and returns the module to its start state (tests).
void ResetForTesting(const EntryPoints& table);

// Public operations.
bool OnSettingChange(const wchar_t* area);
bool IsSystemDark();
void SetTitleBar(HWND window, bool full);
void Init();
void SetMode(int request);
void UpdateColors();
DarkModeColors& GetColors();
DarkModeViewColors& GetViewColors();
bool HasDarkThemeClass();
void LoadDpiFunctions();
UINT GetParentDpi(HWND window);
LOGFONTW& GetStatusFont(LOGFONTW& font, HWND dpiWindow);

// State queries.
Mode GetMode();
uint8_t GetFollowsSystem();
uint32_t GetBuild();
bool IsDarkActive();
bool IsApiAvailable();
uint8_t GetViewLightness();
bool IsInitialised();
// build >= 19044 and the mode is not System: the module paints and answers colours.
bool CustomColorsActive();
// The palette's tint row (1-6; others neutral), applied by the next UpdateColors.
void SetTint(uint8_t tint);
TitleBarSettings& GetTitleBarSettings();
// The answers of the GetSysColor redirection: COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE.
void GetSysColorAnswers(COLORREF& window, COLORREF& windowText, COLORREF& buttonFace);

// The module's own DPI entry points; LoadDpiFunctions puts a fallback in place of each one the
// system lacks (tests may replace them afterwards).
struct DpiEntryPoints {
    UINT(WINAPI* getDpiForSystem)() = nullptr;
    UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
    int(WINAPI* getSystemMetricsForDpi)(int index, UINT dpi) = nullptr;
    BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT dpi) = nullptr;
    HTHEME(WINAPI* openThemeDataForDpi)(HWND, LPCWSTR classList, UINT dpi) = nullptr;
    BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD style, BOOL menu, DWORD exStyle,
                                           UINT dpi) = nullptr;
};
DpiEntryPoints& GetDpiEntryPoints();
// Calls through that table (LoadDpiFunctions first when it has not run).
UINT DpiForSystem();
UINT DpiForWindow(HWND window);
int SystemMetricsForDpi(int index, UINT dpi);
BOOL SystemParametersForDpi(UINT action, UINT param, void* data, UINT winIni, UINT dpi);
HTHEME OpenThemeForDpi(HWND window, const wchar_t* classList, UINT dpi);
// Grows a client rectangle to the window rectangle of those styles at dpi (without the
// system's function: the system DPI's frame, the frame metrics then scaled to dpi).
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

// Theming of dialogs and common controls.
struct ChildThemeOptions {
    const wchar_t* themeName;   // "DarkMode_Explorer" when dark is active, else null
    bool subclass;              // install the painting and colour subclasses
    bool applyTheme;            // apply theme names, colours and styles
};

// Subclass identifiers.
enum SubclassId : UINT_PTR {
    kCheckBoxSubclass = 42,
    kGroupBoxSubclass = 43,
    kUpDownSubclass = 44,
    kTabSubclass = 45,
    kTabUpDownWatchSubclass = 46,
    kClientEdgeSubclass = 47,
    kComboBoxSubclass = 48,
    kComboBoxExSubclass = 49,
    kListViewSubclass = 50,
    kHeaderSubclass = 51,
    kStatusBarSubclass = 52,
    kProgressSubclass = 53,
    kStaticSubclass = 54,
    kIpAddressSubclass = 55,
    kHotKeySubclass = 56,
    kDateTimePickSubclass = 57,
    kEraseBackgroundSubclass = 58,
    kDialogSubclass = 59,
};

BOOL CALLBACK ThemeChildWindow(HWND child, LPARAM options);   // LPARAM: ChildThemeOptions*
void ThemeEditOrListBox(HWND window, const ChildThemeOptions& options, bool isListBox);
void ThemeListView(HWND view, const ChildThemeOptions& options);
void ThemeTooltips(HWND window, uint8_t kind);
void ThemeComboDark(HWND combo);
void RebuildCheckBoxImages(HWND view, HIMAGELIST images, uint8_t kind);
void ThemeMonthCalendar(HWND calendar);
void ThemeTreeViewByLightness(HWND view);
void SetStyleBit(HWND window, bool wanted, LONG_PTR mask);
void SetExStyleBit(HWND window, bool wanted, LONG_PTR mask);
void SetFlatBorder(HWND window, bool flat);
void ThemeBorderByMode(HWND window);
void ThemeProgressBar(HWND bar);
void SetSysLinkColors(HWND link);
HBRUSH SetEditColors(HDC dc);
LRESULT SubclassOnce(HWND window, SUBCLASSPROC proc, uint8_t id);
bool IsWindowClass(HWND window, const wchar_t* name);

// Subclass procedures.
LRESULT CALLBACK CheckBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK GroupBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK UpDownSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK TabSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK TabUpDownWatchProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK ClientEdgeSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK ComboBoxSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK ComboBoxExSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK ListViewSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK HeaderSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK StatusBarSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK ProgressSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK StaticSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK IpAddressSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK HotKeySubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DateTimePickSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK EraseBackgroundSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK DialogSubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// System-colour and scroll-bar redirection inside comctl32.
struct SysColorPatchGuard {
    bool acquired = false;
};
SysColorPatchGuard AcquireSysColorPatch();
void ReleaseSysColorPatch(SysColorPatchGuard guard);
DWORD WINAPI GetSysColorHook(int index);
HTHEME WINAPI ScrollBarThemeHook(HWND window, LPCWSTR classList);
// Installs the scroll-bar hook into comctl32's delay-load slot of uxtheme ordinal 49.
void InstallScrollBarHook();
// Registers a list view whose scroll bars take "Explorer::ScrollBar".
void RegisterScrollBarView(HWND view);
// The number of holders of the GetSysColor redirection (0: not patched).
uint64_t SysColorPatchHolders();

}  // namespace DarkMode
