// Dark-mode state: the Windows build and uxtheme probe, the mode, the two colour sets, the
// title bar and the reaction to a system colour-setting change.
#include "common/darkmode.h"
#include "common/darkmode_internal.h"

#include <dwmapi.h>

#include <cmath>
#include <mutex>

namespace DarkMode {
namespace {

// Builds are compared only after masking with kBuildMask. Besides the probe and the custom
// colours, this threshold also gates caption colouring and the WM_NCACTIVATE repaint in
// SetTitleBar.
constexpr uint32_t kFirstDarkBuild = 19044;     // custom colours and the ordinals from here
constexpr uint32_t kFirstDarkAttributeBuild = 19041;
constexpr uint32_t kFirstWindows11Build = 22000;
constexpr uint32_t kFirstBackdropBuild = 22621;
// Keeps the low 28 bits of the build that RtlGetNtVersionNumbers reports, so that only that part
// is compared with the thresholds above.
constexpr uint32_t kBuildMask = 0x0FFFFFFF;

// DWM window-attribute identifiers that SetTitleBar passes to dwmSetWindowAttribute, always with a
// DWORD-sized value.
constexpr DWORD kAttrImmersiveDarkMode = 20;
constexpr DWORD kAttrCornerPreference = 33;
constexpr DWORD kAttrBorderColor = 34;
constexpr DWORD kAttrCaptionColor = 35;
constexpr DWORD kAttrTextColor = 36;
constexpr DWORD kAttrSystemBackdrop = 38;
// SetTitleBar sends this for both the caption and the text colour when captions are not coloured,
// which hands the choice back to DWM's own colours.
constexpr COLORREF kDwmDefaultColor = 0xFFFFFFFF;

// SystemIsSystemDark reads AppsUseLightTheme under this key in HKEY_CURRENT_USER.
constexpr wchar_t kPersonalizeKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// ReadSystemUpdateRevision reads the UBR value under this key in HKEY_LOCAL_MACHINE.
constexpr wchar_t kVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// There is one process-wide instance, reached through S(). Probe writes build, probed and
// apiAvailable. SetMode writes mode, followsSystem and darkActive. UpdateColors writes the
// lightness cache and viewLightness, and Init writes the three answer colours. Only the revision
// fields are read under a lock.
struct State {
    // Holds Light, Dark or System after SetMode. Dark is the value before any call.
    uint8_t mode = Dark;
    // Holds 0 for a fixed request, 1 after AutoLight and 2 after AutoSystem. SetTitleBar extends
    // the frame only when this is 0.
    uint8_t followsSystem = 0;
    bool initialised = false;
    bool dpiFunctionsLoaded = false;
    // Set only when Probe runs to its end. An older build or a missing version function leaves it
    // false, so the next Init probes again.
    bool probed = false;
    // True only when all five chained uxtheme ordinals resolved. Without it, ApplyModeToSystem and
    // OnSettingChange do nothing.
    bool apiAvailable = false;
    // Written only by ApplyModeToSystem. It therefore stays false whenever the API is unavailable,
    // even in Dark mode.
    bool darkActive = false;
    uint32_t build = 0;
    // Holds 0, 1 or 2, as returned by ClassifyLightness for the current view background.
    uint8_t viewLightness = 0;
    COLORREF cachedColor = 0xFFFFFFFF;   // any colour: a cached L* of 50.0 forces a measurement
    double cachedLightness = 50.0;
    // Read lazily and only once, under RevisionLock, by HasDarkThemeClass.
    bool revisionRead = false;
    uint32_t updateRevision = 0;
    // The three answer colours keep these defaults until Init replaces them with the control face,
    // the text colour and the view grid line. GetSysColorAnswers hands them out.
    COLORREF answerWindow = 0x202020;
    COLORREF answerWindowText = 0xE0E0E0;
    COLORREF answerButtonFace = 0x646464;
    // Callers edit these settings through GetTitleBarSettings, and SetTitleBar reads them.
    // ResetForTesting returns them to their defaults.
    TitleBarSettings titleBar;
};

// A function-local static, so the state exists on first use whatever order the other files'
// statics are initialised in.
State& S() {
    static State state;
    return state;
}

// Guards only the one-time update-revision read in HasDarkThemeClass.
std::mutex& RevisionLock() {
    static std::mutex lock;
    return lock;
}

// The thirteen colours of a dark row in palette order.
struct PaletteRow {
    COLORREF surface, controlFace, hotFace, background, border, hotBorder, disabledBorder;
};
// Rows are indexed by DarkModeColors::tint. Values are COLORREF in 0x00BBGGRR order, so 0x202030
// has red 0x30 over green and blue 0x20, which is the red row.
constexpr PaletteRow kDarkRows[7] = {
    {0x202020, 0x383838, 0x454545, 0x202020, 0x646464, 0x9B9B9B, 0x484848},   // neutral
    {0x202030, 0x383848, 0x454555, 0x202030, 0x808090, 0x9B9BAB, 0x484858},   // red
    {0x203020, 0x384838, 0x455545, 0x203020, 0x809080, 0x9BAB9B, 0x485848},   // green
    {0x402020, 0x583838, 0x654545, 0x402020, 0xA08080, 0xBB9B9B, 0x684848},   // blue
    {0x402030, 0x583848, 0x654555, 0x402030, 0xA08090, 0xBB9BAB, 0x684858},   // magenta
    {0x403020, 0x584838, 0x655545, 0x403020, 0xA09080, 0xBBAB9B, 0x685848},   // cyan
    {0x203030, 0x384848, 0x455555, 0x203030, 0x809090, 0x9BABAB, 0x485858},   // yellow
};

// Any tint outside 1 to 6 selects row 0, so a tint of 9 gives the neutral row. Text, link, accent
// and deepRed colours are the same for every tint. No GDI objects are touched; a caller must
// follow with DeleteObjects and CreateObjects.
void FillDark(DarkModeColors& c) {
    const PaletteRow& row = kDarkRows[c.tint >= 1 && c.tint <= 6 ? c.tint : 0];
    c.surface = row.surface;
    c.controlFace = row.controlFace;
    c.hotFace = row.hotFace;
    c.background = row.background;
    c.deepRed = 0x0000B0;
    c.text = 0xE0E0E0;
    c.secondaryText = 0xC0C0C0;
    c.disabledText = 0x808080;
    c.linkText = 0xFFCD60;
    c.border = row.border;
    c.hotBorder = row.hotBorder;
    c.disabledBorder = row.disabledBorder;
    c.accent = 0xFFCD60;
}

// Most colours come from the current system colours, so each call picks up a system colour change.
// hotFace, deepRed and border are fixed, and tint is ignored.
void FillLight(DarkModeColors& c) {
    c.surface = GetSysColor(COLOR_BTNFACE);
    c.controlFace = GetSysColor(COLOR_WINDOW);
    c.hotFace = 0xF3DCC0;
    c.background = GetSysColor(COLOR_BTNFACE);
    c.deepRed = 0x0010A0;
    c.text = GetSysColor(COLOR_WINDOWTEXT);
    c.secondaryText = GetSysColor(COLOR_BTNTEXT);
    c.disabledText = GetSysColor(COLOR_GRAYTEXT);
    c.linkText = GetSysColor(COLOR_HOTLIGHT);
    c.border = 0x8D8D8D;
    c.hotBorder = GetSysColor(COLOR_HIGHLIGHT);
    c.disabledBorder = GetSysColor(COLOR_GRAYTEXT);
    c.accent = GetSysColor(COLOR_HOTLIGHT);
}

// The view colours are fixed and take no tint.
void FillViewDark(DarkModeViewColors& v) {
    v.viewBack = 0x191919;
    v.viewText = 0xE4E2E0;
    v.gridLine = 0x646464;
    v.headerBack = 0x202020;
    v.headerHot = 0x454545;
    v.headerText = 0xC0C0C0;
    v.headerDivider = 0x646464;
}

void FillViewLight(DarkModeViewColors& v) {
    v.viewBack = 0xFFFFFF;
    v.viewText = 0x000000;
    v.gridLine = 0xF0F0F0;
    v.headerBack = 0xFFFFFF;
    v.headerHot = 0xF9EBD9;
    v.headerText = 0x000000;
    v.headerDivider = 0xE5E5E5;
}

// Deletes the handle and nulls it, so a second call, or a call on a handle that was never created,
// does nothing.
template <class T>
void DeleteHandle(T& handle) {
    if (handle) DeleteObject(handle);
    handle = nullptr;
}

// Leaves every brush and pen of the set null. It must run before CreateObjects, which overwrites
// the handles without deleting the old ones.
void DeleteObjects(DarkModeColors& c) {
    for (HBRUSH* b : {&c.surfaceBrush, &c.controlFaceBrush, &c.hotFaceBrush, &c.backgroundBrush,
                      &c.deepRedBrush, &c.borderBrush, &c.hotBorderBrush,
                      &c.disabledBorderBrush, &c.accentBrush})
        DeleteHandle(*b);
    for (HPEN* p : {&c.secondaryTextPen, &c.borderPen, &c.hotBorderPen, &c.disabledBorderPen,
                    &c.accentPen})
        DeleteHandle(*p);
}

// Creates one solid brush or one-pixel solid pen per colour from the values currently in the set.
// It must therefore follow a Fill call. A failed creation leaves a null handle, which DeleteHandle
// skips.
void CreateObjects(DarkModeColors& c) {
    c.surfaceBrush = CreateSolidBrush(c.surface);
    c.controlFaceBrush = CreateSolidBrush(c.controlFace);
    c.hotFaceBrush = CreateSolidBrush(c.hotFace);
    c.backgroundBrush = CreateSolidBrush(c.background);
    c.deepRedBrush = CreateSolidBrush(c.deepRed);
    c.borderBrush = CreateSolidBrush(c.border);
    c.hotBorderBrush = CreateSolidBrush(c.hotBorder);
    c.disabledBorderBrush = CreateSolidBrush(c.disabledBorder);
    c.accentBrush = CreateSolidBrush(c.accent);
    c.secondaryTextPen = CreatePen(PS_SOLID, 1, c.secondaryText);
    c.borderPen = CreatePen(PS_SOLID, 1, c.border);
    c.hotBorderPen = CreatePen(PS_SOLID, 1, c.hotBorder);
    c.disabledBorderPen = CreatePen(PS_SOLID, 1, c.disabledBorder);
    c.accentPen = CreatePen(PS_SOLID, 1, c.accent);
}

void DeleteObjects(DarkModeViewColors& v) {
    for (HBRUSH* b : {&v.viewBackBrush, &v.gridLineBrush, &v.headerBackBrush, &v.headerHotBrush})
        DeleteHandle(*b);
    DeleteHandle(v.headerDividerPen);
}

void CreateObjects(DarkModeViewColors& v) {
    v.viewBackBrush = CreateSolidBrush(v.viewBack);
    v.gridLineBrush = CreateSolidBrush(v.gridLine);
    v.headerBackBrush = CreateSolidBrush(v.headerBack);
    v.headerHotBrush = CreateSolidBrush(v.headerHot);
    v.headerDividerPen = CreatePen(PS_SOLID, 1, v.headerDivider);
}

// The colour sets own their GDI objects until the process ends.
struct ColorSets {
    DarkModeColors colors{};
    DarkModeViewColors view{};
    // The sets start dark with tint 0, so brushes and pens exist even before Init runs.
    ColorSets() {
        FillDark(colors);
        CreateObjects(colors);
        FillViewDark(view);
        CreateObjects(view);
    }
    ~ColorSets() {
        DeleteObjects(colors);
        DeleteObjects(view);
    }
};

// Built on first use, and destroyed with the other statics at process exit, which deletes its GDI
// objects.
ColorSets& Sets() {
    static ColorSets sets;
    return sets;
}

// System implementations behind the entry-point table.
HMODULE TakeSystemModule(const wchar_t* name, bool* loadedHere) {
    *loadedHere = false;
    // A module that is already loaded is returned without adding a reference, so loadedHere stays
    // false and the caller must not free it. Only a fresh load from System32 sets loadedHere.
    if (HMODULE module = GetModuleHandleW(name)) return module;
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    *loadedHere = module != nullptr;
    return module;
}

void FreeSystemModule(HMODULE module) {
    if (module) FreeLibrary(module);
}

// Returns 0 when the value is missing or is not a DWORD. HasDarkThemeClass then fails its revision
// check for builds 26100 and 26200.
DWORD ReadSystemUpdateRevision() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kVersionKey, L"UBR", RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return 0;
    return value;
}

// value starts at 1 and the read must succeed, so a missing key or value counts as light. Only an
// explicit 0 means dark.
bool SystemIsSystemDark() {
    DWORD value = 1;
    DWORD size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme",
                        RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS &&
           value == 0;
}

bool SystemIsHighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof(contrast);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) == 1 &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// Built once from SystemEntryPoints. GetEntryPoints exposes it for editing, and ResetForTesting
// replaces it whole.
EntryPoints& Table() {
    static EntryPoints table = SystemEntryPoints();
    return table;
}

// MAKEINTRESOURCEA puts the number in the low word of the pointer, which GetProcAddress treats as
// an ordinal. The cast goes through void* to turn the FARPROC into the target type.
template <class Fn>
Fn Ordinal(HMODULE module, WORD ordinal) {
    return reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

// Windows build and uxtheme ordinals; runs until it has probed once.
void Probe() {
    State& s = S();
    EntryPoints& t = Table();
    // The version function is looked up only when the table has none, so a replaced table can
    // supply its own.
    if (!t.getVersionNumbers) {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!ntdll) return;
        t.getVersionNumbers = reinterpret_cast<EntryPoints::GetVersionNumbersFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers")));
        if (!t.getVersionNumbers) return;
    }
    DWORD major = 0, minor = 0, build = 0;
    t.getVersionNumbers(&major, &minor, &build);
    s.build = build & kBuildMask;
    // Only version 10.0 with a masked build of at least kFirstDarkBuild goes on. For example,
    // build 19043 returns here with probed and apiAvailable still false.
    if (major != 10 || minor != 0 || s.build < kFirstDarkBuild) return;

    // When the table says the ordinals were given, uxtheme is neither loaded nor searched.
    if (!t.ordinalsGiven) {
        bool loadedHere = false;
        HMODULE uxtheme = t.takeModule ? t.takeModule(L"uxtheme.dll", &loadedHere) : nullptr;
        if (!uxtheme) return;
        // Required ordinals in order, stopping at the first missing one.
        t.setPreferredAppMode = Ordinal<EntryPoints::SetPreferredAppModeFn>(uxtheme, 135);
        if (t.setPreferredAppMode) t.openNcThemeData = Ordinal<EntryPoints::OpenNcThemeDataFn>(uxtheme, 49);
        if (t.openNcThemeData)
            t.refreshImmersiveColorPolicyState = Ordinal<EntryPoints::VoidFn>(uxtheme, 104);
        if (t.refreshImmersiveColorPolicyState)
            t.allowDarkModeForWindow = Ordinal<EntryPoints::AllowDarkModeForWindowFn>(uxtheme, 133);
        if (t.allowDarkModeForWindow) t.flushMenuThemes = Ordinal<EntryPoints::VoidFn>(uxtheme, 136);
        // Looked up outside the chain and not part of apiAvailable. OnSettingChange calls it only
        // when it is non-null.
        t.refreshHighContrast = Ordinal<EntryPoints::RefreshHighContrastFn>(uxtheme, 106);
        // The addresses are called for the rest of the process (the scroll-bar hook even from
        // inside comctl32): a module we loaded stays loaded once anything was taken from it.
        const bool anyTaken = t.setPreferredAppMode || t.refreshHighContrast;
        if (loadedHere && !anyTaken && t.freeModule) t.freeModule(uxtheme);
    }
    // Each link of the chain is fetched only after the previous one resolved. A missing ordinal 49
    // therefore leaves the three after it null, and this stays false.
    s.apiAvailable = t.setPreferredAppMode && t.openNcThemeData &&
                     t.refreshImmersiveColorPolicyState && t.allowDarkModeForWindow &&
                     t.flushMenuThemes;
    // Set even when apiAvailable is false, so a build with a missing ordinal is not probed again.
    s.probed = true;
}

bool CallHighContrast() {
    EntryPoints& t = Table();
    return t.isHighContrast ? t.isHighContrast() : SystemIsHighContrast();
}

// Step 2 of SetMode: the system's app mode, the menus, the scroll-bar hook and darkActive.
void ApplyModeToSystem() {
    State& s = S();
    if (!s.apiAvailable) return;
    EntryPoints& t = Table();
    // Passes 2 for Dark and 0 for both Light and System.
    t.setPreferredAppMode(s.mode == Dark ? 2 : 0);
    t.flushMenuThemes();
    InstallScrollBarHook();
    // Computed after the system calls. High contrast forces it false even in Dark mode.
    s.darkActive = s.mode == Dark && !CallHighContrast();
}

// DPI fallbacks.
int ScreenDpi() {
    // Used only when user32 lacks the per-DPI functions. Returns 96 when no screen DC can be
    // obtained.
    HDC dc = GetDC(nullptr);
    if (!dc) return 96;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi;
}
UINT WINAPI FallbackDpiForSystem() { return UINT(ScreenDpi()); }
UINT WINAPI FallbackDpiForWindow(HWND) { return UINT(ScreenDpi()); }
// Scales the current metric from 96 with rounding. For example, 17 at dpi 144 gives MulDiv(17,
// 144, 96) = 26.
int WINAPI FallbackSystemMetricsForDpi(int index, UINT dpi) {
    return MulDiv(GetSystemMetrics(index), int(dpi), 96);
}
// The DPI argument is ignored, and the call reports whatever SystemParametersInfoW returns.
BOOL WINAPI FallbackSystemParametersInfoForDpi(UINT action, UINT param, PVOID data, UINT winIni,
                                               UINT) {
    return SystemParametersInfoW(action, param, data, winIni);
}
// The DPI argument is ignored, and the theme is opened at whatever DPI OpenThemeData uses.
HTHEME WINAPI FallbackOpenThemeDataForDpi(HWND window, LPCWSTR classList, UINT) {
    return OpenThemeData(window, classList);
}


// After LoadDpiFunctions, every slot holds either the system function or one of the fallbacks
// above.
DpiEntryPoints& DpiTable() {
    static DpiEntryPoints table;
    return table;
}

}  // namespace

// The version function and the uxtheme ordinals are not set here; Probe resolves them on first
// use.
EntryPoints SystemEntryPoints() {
    EntryPoints t;
    t.setWindowTheme = &::SetWindowTheme;
    t.dwmSetWindowAttribute = &::DwmSetWindowAttribute;
    t.dwmExtendFrameIntoClientArea = &::DwmExtendFrameIntoClientArea;
    t.isHighContrast = &SystemIsHighContrast;
    t.isSystemDark = &SystemIsSystemDark;
    t.readUpdateRevision = &ReadSystemUpdateRevision;
    t.takeModule = &TakeSystemModule;
    t.freeModule = &FreeSystemModule;
    return t;
}

EntryPoints& GetEntryPoints() {
    return Table();
}

// Replaces the table and the state whole, so probed and initialised become false and the next Init
// probes against the given table. Both colour sets are rebuilt dark with tint 0, and their old GDI
// objects are deleted first.
void ResetForTesting(const EntryPoints& table) {
    Table() = table;
    const TitleBarSettings titleBar;
    S() = State();
    S().titleBar = titleBar;
    ColorSets& sets = Sets();
    sets.colors.tint = 0;
    DeleteObjects(sets.colors);
    FillDark(sets.colors);
    CreateObjects(sets.colors);
    DeleteObjects(sets.view);
    FillViewDark(sets.view);
    CreateObjects(sets.view);
}

Mode GetMode() { return Mode(S().mode); }
uint8_t GetFollowsSystem() { return S().followsSystem; }
uint32_t GetBuild() { return S().build; }
bool IsDarkActive() { return S().darkActive; }
bool IsApiAvailable() { return S().apiAvailable; }
uint8_t GetViewLightness() { return S().viewLightness; }
bool IsInitialised() { return S().initialised; }
// True for Light or Dark on builds from kFirstDarkBuild on. System mode always keeps the system
// look.
bool CustomColorsActive() { return S().build >= kFirstDarkBuild && S().mode != System; }
void SetTint(uint8_t tint) { Sets().colors.tint = tint; }
TitleBarSettings& GetTitleBarSettings() { return S().titleBar; }

void GetSysColorAnswers(COLORREF& window, COLORREF& windowText, COLORREF& buttonFace) {
    window = S().answerWindow;
    windowText = S().answerWindowText;
    buttonFace = S().answerButtonFace;
}

// Null until Probe has resolved the ordinal into the table.
EntryPoints::OpenNcThemeDataFn RealOpenNcThemeData() {
    return Table().openNcThemeData;
}

DarkModeColors& GetColors() { return Sets().colors; }
DarkModeViewColors& GetViewColors() { return Sets().view; }

// A replaced table's isSystemDark takes precedence over the registry read.
bool IsSystemDark() {
    EntryPoints& t = Table();
    return t.isSystemDark ? t.isSystemDark() : SystemIsSystemDark();
}

// Auto requests are resolved once, against the system setting at the time of the call: AutoLight
// gives Dark or Light, AutoSystem gives Dark or System. Any unknown value means Dark. Colours are
// not refreshed here; callers follow with UpdateColors.
void SetMode(int request) {
    State& s = S();
    switch (request) {
    case Light: s.mode = Light; s.followsSystem = 0; break;
    case AutoLight: s.mode = IsSystemDark() ? Dark : Light; s.followsSystem = 1; break;
    case System: s.mode = System; s.followsSystem = 0; break;
    case AutoSystem: s.mode = IsSystemDark() ? Dark : System; s.followsSystem = 2; break;
    default: s.mode = Dark; s.followsSystem = 0; break;
    }
    ApplyModeToSystem();
}

void UpdateColors() {
    State& s = S();
    ColorSets& sets = Sets();
    if (s.mode == Light) {
        FillLight(sets.colors);
        FillViewLight(sets.view);
    } else if (s.mode == Dark) {
        FillDark(sets.colors);
        FillViewDark(sets.view);
    } else {
        sets.view.viewBack = GetSysColor(COLOR_WINDOW);
        sets.view.viewText = GetSysColor(COLOR_WINDOWTEXT);
    }
    if (s.mode != System) {
        DeleteObjects(sets.colors);
        CreateObjects(sets.colors);
        DeleteObjects(sets.view);
        CreateObjects(sets.view);
    }
    const COLORREF back = sets.view.viewBack;
    // For example, 0x191919 linearises to a luminance of about 0.0097, giving L* of about 8.8.
    // White gives 100.
    if (back != s.cachedColor || s.cachedLightness == 50.0) {
        s.cachedColor = back;
        s.cachedLightness = GetColorLightness(back);
    }
    // 8.8 classifies as 2 and 100 as 1.
    s.viewLightness = ClassifyLightness(s.cachedLightness);
}

// Returns 2 below 48, 1 above 52, and 0 from 48 to 52 inclusive.
uint8_t ClassifyLightness(double lightness) {
    return lightness < 48.0 ? 2 : lightness > 52.0 ? 1 : 0;
}

void Init() {
    State& s = S();
    if (s.initialised) return;
    // Probe and the DPI load run before SetMode, because ApplyModeToSystem needs apiAvailable.
    if (!s.probed) Probe();
    if (!s.dpiFunctionsLoaded) LoadDpiFunctions();
    // Init chooses only Dark or System. Any earlier Light request is replaced.
    SetMode(IsSystemDark() ? Dark : System);
    UpdateColors();
    // Captured after UpdateColors. With the dark set at tint 0 they are 0x383838, 0xE0E0E0 and
    // 0x646464.
    s.answerWindow = Sets().colors.controlFace;
    s.answerWindowText = Sets().colors.text;
    s.answerButtonFace = Sets().view.gridLine;
    s.initialised = true;
}

// Returns true for every ImmersiveColorSet change, compared without case, while the API is
// available, whether or not it re-initialises. Null, other areas, or no API give false.
bool OnSettingChange(const wchar_t* area) {
    State& s = S();
    if (!s.apiAvailable || !area ||
        CompareStringOrdinal(area, -1, L"ImmersiveColorSet", -1, TRUE) != CSTR_EQUAL)
        return false;
    EntryPoints& t = Table();
    t.refreshImmersiveColorPolicyState();
    if (t.refreshHighContrast) t.refreshHighContrast(1);
    const bool systemDark = IsSystemDark() && !CallHighContrast();
    // Re-initialises only when the effective dark state flipped after a completed Init.
    // initialised must be cleared first, because Init returns at once otherwise.
    if (systemDark != s.darkActive && s.initialised) {
        s.initialised = false;
        Init();
    }
    return true;
}

// The revision is read only once, under the lock. The build checks run outside it. For example,
// 26100 with revision 6898 gives false, 6899 gives true, and any build above 26200 gives true.
bool HasDarkThemeClass() {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(RevisionLock());
        if (!s.revisionRead) {
            EntryPoints& t = Table();
            s.updateRevision = t.readUpdateRevision ? t.readUpdateRevision() : 0;
            s.revisionRead = true;
        }
    }
    if (s.build > 26200) return true;
    return (s.build == 26100 || s.build == 26200) && s.updateRevision >= 6899;
}

void SetTitleBar(HWND window, bool full) {
    State& s = S();
    EntryPoints& t = Table();
    // Each value is copied into a DWORD local. A table without dwmSetWindowAttribute makes every
    // set a no-op.
    auto set = [&](DWORD attribute, DWORD value) {
        if (t.dwmSetWindowAttribute) t.dwmSetWindowAttribute(window, attribute, &value, sizeof(value));
    };
    if (s.build >= kFirstDarkAttributeBuild) set(kAttrImmersiveDarkMode, s.darkActive ? 1 : 0);
    if (s.build >= kFirstWindows11Build && full) {
        const TitleBarSettings& tb = s.titleBar;
        set(kAttrCornerPreference, tb.cornerPreference);
        set(kAttrBorderColor, tb.borderColor);
        bool captionAllowed = true;
        if (s.build >= kFirstBackdropBuild) {
            // A negative margin extends the DWM frame over the whole client area. This happens
            // only for an extended frame with a backdrop in fixed Dark mode.
            if (tb.extendFrame && tb.backdropType != 0 && s.followsSystem == 0 && s.mode == Dark &&
                t.dwmExtendFrameIntoClientArea) {
                const MARGINS margins{-1, 0, 0, 0};
                t.dwmExtendFrameIntoClientArea(window, &margins);
            }
            set(kAttrSystemBackdrop, tb.backdropType);
            // On backdrop builds an extended frame rules out caption colouring, so both caption
            // colours go back to the DWM default.
            captionAllowed = !tb.extendFrame;
        }
        // Caption and caption text take the colour set's background and text only when allowed,
        // from kFirstDarkBuild on, and not in System mode.
        if (tb.colorCaption && captionAllowed && s.build >= kFirstDarkBuild && s.mode != System) {
            set(kAttrCaptionColor, Sets().colors.background);
            set(kAttrTextColor, Sets().colors.text);
        } else {
            set(kAttrCaptionColor, kDwmDefaultColor);
            set(kAttrTextColor, kDwmDefaultColor);
        }
    } else if (s.build >= kFirstDarkBuild && s.build < kFirstWindows11Build) {
        // Sends the inverse activation state and then the real one, so the non-client area is
        // redrawn twice and ends in its true state. Active means both active and foreground.
        const bool active = window == GetActiveWindow() && window == GetForegroundWindow();
        SendMessageW(window, WM_NCACTIVATE, !active, 0);
        SendMessageW(window, WM_NCACTIVATE, active, 0);
    }
}

void LoadDpiFunctions() {
    State& s = S();
    if (s.dpiFunctionsLoaded) return;
    DpiEntryPoints& d = DpiTable();
    // user32 is only looked up, not loaded. The uxtheme reference taken on the next line is never
    // freed.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    bool loadedHere = false;
    HMODULE uxtheme = TakeSystemModule(L"uxtheme.dll", &loadedHere);   // kept for the process
    auto fetch = [](HMODULE module, const char* name) -> void* {
        return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    };
    d.getDpiForSystem = reinterpret_cast<decltype(d.getDpiForSystem)>(fetch(user32, "GetDpiForSystem"));
    d.getDpiForWindow = reinterpret_cast<decltype(d.getDpiForWindow)>(fetch(user32, "GetDpiForWindow"));
    d.getSystemMetricsForDpi = reinterpret_cast<decltype(d.getSystemMetricsForDpi)>(
        fetch(user32, "GetSystemMetricsForDpi"));
    d.systemParametersInfoForDpi = reinterpret_cast<decltype(d.systemParametersInfoForDpi)>(
        fetch(user32, "SystemParametersInfoForDpi"));
    d.openThemeDataForDpi = reinterpret_cast<decltype(d.openThemeDataForDpi)>(
        fetch(uxtheme, "OpenThemeDataForDpi"));
    d.adjustWindowRectExForDpi = reinterpret_cast<decltype(d.adjustWindowRectExForDpi)>(
        fetch(user32, "AdjustWindowRectExForDpi"));
    // Each missing export is replaced by a fallback, so no slot is null after this.
    if (!d.getDpiForSystem) d.getDpiForSystem = &FallbackDpiForSystem;
    if (!d.getDpiForWindow) d.getDpiForWindow = &FallbackDpiForWindow;
    if (!d.getSystemMetricsForDpi) d.getSystemMetricsForDpi = &FallbackSystemMetricsForDpi;
    if (!d.systemParametersInfoForDpi) d.systemParametersInfoForDpi = &FallbackSystemParametersInfoForDpi;
    if (!d.openThemeDataForDpi) d.openThemeDataForDpi = &FallbackOpenThemeDataForDpi;
    if (!d.adjustWindowRectExForDpi) d.adjustWindowRectExForDpi = &AdjustWindowRectForDpiFallback;
    s.dpiFunctionsLoaded = true;
}

DpiEntryPoints& GetDpiEntryPoints() {
    // Runs on every access, but LoadDpiFunctions returns at once after the first load.
    LoadDpiFunctions();
    return DpiTable();
}

UINT DpiForSystem() { return GetDpiEntryPoints().getDpiForSystem(); }
UINT DpiForWindow(HWND window) { return GetDpiEntryPoints().getDpiForWindow(window); }
int SystemMetricsForDpi(int index, UINT dpi) {
    return GetDpiEntryPoints().getSystemMetricsForDpi(index, dpi);
}
BOOL SystemParametersForDpi(UINT action, UINT param, void* data, UINT winIni, UINT dpi) {
    return GetDpiEntryPoints().systemParametersInfoForDpi(action, param, data, winIni, dpi);
}
HTHEME OpenThemeForDpi(HWND window, const wchar_t* classList, UINT dpi) {
    return GetDpiEntryPoints().openThemeDataForDpi(window, classList, dpi);
}
BOOL AdjustWindowRectForDpi(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi) {
    return GetDpiEntryPoints().adjustWindowRectExForDpi(rect, style, menu, exStyle, dpi);
}

UINT DpiForSystemFallback() { return FallbackDpiForSystem(); }

// The frame AdjustWindowRectEx adds at the system DPI, scaled to dpi side by side.
BOOL WINAPI AdjustWindowRectForDpiFallback(RECT* rect, DWORD style, BOOL menu, DWORD exStyle,
                                           UINT dpi) {
    if (!rect) return FALSE;
    // The frame comes from an empty rectangle, so its sides are the offsets themselves. Left and
    // top are normally negative, and right and bottom positive.
    RECT frame{0, 0, 0, 0};
    if (!AdjustWindowRectEx(&frame, style, menu, exStyle)) return FALSE;
    const int system = int(DpiForSystemFallback());
    // A DPI of 0 means the system DPI, which adds the frame unscaled. For example, a left offset
    // of -8 at 96 moves rect->left by -12 at 144.
    const int target = dpi ? int(dpi) : system;
    rect->left += MulDiv(frame.left, target, system);
    rect->top += MulDiv(frame.top, target, system);
    rect->right += MulDiv(frame.right, target, system);
    rect->bottom += MulDiv(frame.bottom, target, system);
    return TRUE;
}

UINT GetParentDpi(HWND window) {
    HWND parent = window ? GetParent(window) : nullptr;
    if (parent) {
        // A zero DPI from the parent falls through to the system DPI.
        if (const UINT dpi = DpiForWindow(parent)) return dpi;
    }
    return DpiForSystem();
}

UINT WindowDpi(HWND window) {
    if (window) {
        if (const UINT dpi = DpiForWindow(window)) return dpi;
    }
    return DpiForSystem();
}

LOGFONTW& GetStatusFont(LOGFONTW& font, HWND dpiWindow) {
    const UINT dpi = WindowDpi(dpiWindow);
    font = LOGFONTW{};
    NONCLIENTMETRICSW metrics{};
    static_assert(sizeof(metrics) == 504, "NONCLIENTMETRICSW with the padded border");
    metrics.cbSize = sizeof(metrics);
    // On failure, the stock GUI font is used with its height scaled by dpi/72.
    if (SystemParametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi) == 1) {
        font = metrics.lfStatusFont;
    } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
        font.lfHeight = MulDiv(font.lfHeight, int(dpi), 72);
    }
    return font;
}

}  // namespace DarkMode

bool IsHighContrast() {
    // Goes through the entry-point table, so a replaced table's high-contrast answer applies here
    // too.
    return DarkMode::CallHighContrast();
}

double GetColorLightness(COLORREF color) {
    // Converts an sRGB channel to linear light, using the straight segment for small values.
    auto linear = [](unsigned channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126 * linear(GetRValue(color)) + 0.7152 * linear(GetGValue(color)) +
                     0.0722 * linear(GetBValue(color));
    // Computes CIE L* from relative luminance, using the linear branch for very dark colours.
    if (y <= 0.008856451679035631) return y * 903.2962962962963;
    return 116.0 * std::cbrt(y) - 16.0;
}

void ApplyDarkMode(HWND window, bool dark) {
    using namespace DarkMode;
    // The first call probes and loads the DPI functions. Init's own SetMode is then overridden by
    // the next line.
    if (!IsInitialised()) Init();
    SetMode(dark ? Dark : System);   // followsSystem becomes 0; ordinals, hook, darkActive
    UpdateColors();
    // A null window updates only the mode and the colours.
    if (window) SetTitleBar(window, true);
}
