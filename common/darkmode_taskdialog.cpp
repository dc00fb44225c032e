// The dark message box: a task dialog themed while it is constructed, its panels painted by a
// subclass, its texts and panel fills answered by two replaced import slots of comctl32 while
// it is shown, and the system's button texts for the buttons it is given by id.
#include <vssym32.h>

#include <cwchar>
#include <string>

#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"

namespace DarkMode {
namespace {

// Theme name applied to the task dialog window when dark mode is active, and to its buttons and
// scroll bars.
constexpr wchar_t kDarkExplorer[] = L"DarkMode_Explorer";
// Class list opened by LoadTheme for the shared colours and by AddPanelSubclass for each panel's
// own colours.
constexpr wchar_t kTaskDialogTheme[] = L"DarkMode_Explorer::TaskDialog";
// Below this build LoadTheme opens nothing, so the TaskDialogColors defaults stay in use.
constexpr uint32_t kFirstWindows11Build = 22000;
// The only notification TaskDialogCallback acts on; every other notification returns S_OK
// untouched.
constexpr UINT kDialogConstructed = 7;   // TDN_DIALOG_CONSTRUCTED
// These part ids serve both when reading colours from the theme and when the two hooks pick which
// calls to answer themselves.
constexpr int kPrimaryPanel = 1;         // TDLG_PRIMARYPANEL
constexpr int kMainInstruction = 2;      // TDLG_MAININSTRUCTIONPANE
constexpr int kSecondaryPanel = 8;       // TDLG_SECONDARYPANEL
constexpr int kFootnotePane = 15;        // TDLG_FOOTNOTEPANE
// The background slot is found by this ordinal, while the colour slot is found by the name
// GetThemeColor.
constexpr WORD kDrawThemeBackgroundExOrdinal = 47;

// --- Button texts -------------------------------------------------------------------------------

const wchar_t* const kButtonTexts[11] = {L"OK", L"Cancel", L"&Abort", L"&Retry", L"&Ignore",
                                         L"&Yes", L"&No", L"&Close", L"Help", L"&Try Again",
                                         L"&Continue"};

// Records whether the user32 lookup has run (or a source was given) so GetMessageBoxButtonText
// searches at most once; a null function falls back to kButtonTexts.
struct StringSource {
    bool looked = false;
    MessageBoxStringFn function = nullptr;
};

StringSource& Source() {
    static StringSource source;
    return source;
}

// --- Colour hooks ------------------------------------------------------------------------------

using GetThemeColorFn = HRESULT(WINAPI*)(HTHEME, int, int, int, COLORREF*);
using DrawThemeBackgroundExFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const DTBGOPTS*);

// saved is the pointer that was in the import slot before patching, and the hooks call through it;
// count is the number of successful installs not yet given back, and the slot is written back only
// when it reaches zero.
struct SlotPatch {
    void* saved = nullptr;
    uint64_t count = 0;
};

// State shared by install, the two hooks and remove: theme and themeTried come from LoadTheme,
// colors starts at its defaults and takes what the theme reads give, and the two brushes are made
// from colors at install.
struct Hooks {
    HTHEME theme = nullptr;
    bool themeTried = false;
    TaskDialogColors colors;
    HBRUSH primaryBrush = nullptr;
    HBRUSH secondaryBrush = nullptr;
    SlotPatch color;        // "GetThemeColor"
    SlotPatch background;   // ordinal 47
    // Module whose import table is patched; SetTaskDialogHookModule replaces it, and a null name
    // there restores this default.
    std::wstring moduleName = L"comctl32.dll";
};

Hooks& H() {
    static Hooks hooks;
    return hooks;
}

// The patched module for one step.
class PatchedModule : public HeldModule {
public:
    // Built from the moduleName in effect at construction, so each install or remove step patches
    // whichever module is named at that moment.
    PatchedModule() : HeldModule(H().moduleName.c_str()) {}
};

// Looks in the normal import table first and then in the delay-load table; null when neither
// imports GetThemeColor from uxtheme.dll.
void** ColorSlot(HMODULE module) {
    void** slot = FindImportByName(module, "uxtheme.dll", "GetThemeColor");
    return slot ? slot : FindDelayImportByName(module, "uxtheme.dll", "GetThemeColor");
}

void** BackgroundSlot(HMODULE module) {
    void** slot = FindImportByOrdinal(module, "uxtheme.dll", kDrawThemeBackgroundExOrdinal);
    return slot ? slot : FindDelayImportByOrdinal(module, "uxtheme.dll", kDrawThemeBackgroundExOrdinal);
}

// While the slot is patched, saved holds the module's original target, so calls go there and never
// back into the hook; with nothing saved the process's own GetThemeColor is used.
GetThemeColorFn RealGetThemeColor() {
    if (void* saved = H().color.saved) return reinterpret_cast<GetThemeColorFn>(saved);
    return &::GetThemeColor;
}

// The theme's colours on Windows 11, opened once; the defaults stay where a read fails.
void LoadTheme() {
    Hooks& h = H();
    // themeTried is set before OpenThemeData, so a failed open is not retried until CloseTheme
    // clears the flag.
    if (h.themeTried || GetBuild() < kFirstWindows11Build) return;
    h.themeTried = true;
    h.theme = OpenThemeData(nullptr, kTaskDialogTheme);
    if (!h.theme) return;
    // One scratch value is reused; each field of colors is overwritten only when its own read
    // succeeds.
    COLORREF value = 0;
    if (SUCCEEDED(::GetThemeColor(h.theme, kPrimaryPanel, 0, TMT_FILLCOLOR, &value))) h.colors.primaryFill = value;
    if (SUCCEEDED(::GetThemeColor(h.theme, kFootnotePane, 0, TMT_FILLCOLOR, &value))) h.colors.secondaryFill = value;
    if (SUCCEEDED(::GetThemeColor(h.theme, kPrimaryPanel, 0, TMT_TEXTCOLOR, &value))) h.colors.contentText = value;
    if (SUCCEEDED(::GetThemeColor(h.theme, kMainInstruction, 0, TMT_TEXTCOLOR, &value)))
        h.colors.instructionText = value;
}

// Clearing themeTried lets the next install on Windows 11 open the theme again.
void CloseTheme() {
    Hooks& h = H();
    if (h.theme) CloseThemeData(h.theme);
    h.theme = nullptr;
    h.themeTried = false;
}

// Brushes cleared here are recreated by the next InstallTaskDialogColorHooks call.
void DeleteBrushes() {
    Hooks& h = H();
    if (h.primaryBrush) DeleteObject(h.primaryBrush);
    if (h.secondaryBrush) DeleteObject(h.secondaryBrush);
    h.primaryBrush = h.secondaryBrush = nullptr;
}

// Gives back one use of a slot; the last use writes the saved pointer back.
void GiveBack(SlotPatch& patch, void** slot, bool force) {
    // force collapses every outstanding use to one, so a forced call restores at once: count 3
    // with force becomes 1 and then 0; without force it becomes 2 and returns. A null slot still
    // drops the count to zero and forgets saved, but writes nothing back.
    if (patch.count == 0) return;
    if (force) patch.count = 1;
    if (--patch.count != 0) return;
    if (slot && patch.saved) PatchImportSlot(slot, patch.saved);
    patch.saved = nullptr;
}

// --- Panels ------------------------------------------------------------------------------------

struct PanelData {
    // Copied with at most 31 characters; the zero-initialised last element keeps the string
    // terminated.
    wchar_t classList[32] = {};
    HTHEME theme = nullptr;
    // Text and fill used when the theme cannot be opened or a read fails.
    COLORREF text = 0xFFFFFF;
    COLORREF fill = 0x2C2C2C;
    HBRUSH brush = nullptr;
    // A DirectUIHWND panel is filled only on its first erase; later erases are claimed without
    // painting.
    bool firstErase = true;
};

void AddPanelSubclass(HWND window) {
    // Skipping an existing subclass keeps repeated calls from the callback and
    // ThemeTaskDialogChild from stacking subclasses.
    if (HasSubclass(window, kTaskDialogPanelSubclass)) return;
    // The subclass owns this data and frees it on WM_NCDESTROY; if installing fails it is freed
    // here instead.
    auto* data = new PanelData;
    wcsncpy(data->classList, kTaskDialogTheme, 31);
    data->theme = OpenThemeData(window, data->classList);
    if (data->theme) {
        COLORREF value = 0;
        if (SUCCEEDED(::GetThemeColor(data->theme, kPrimaryPanel, 0, TMT_TEXTCOLOR, &value))) data->text = value;
        if (SUCCEEDED(::GetThemeColor(data->theme, kPrimaryPanel, 0, TMT_FILLCOLOR, &value))) data->fill = value;
    }
    data->brush = CreateSolidBrush(data->fill);
    if (!SetWindowSubclass(window, TaskDialogPanelSubclassProc, kTaskDialogPanelSubclass, DWORD_PTR(data))) {
        if (data->theme) CloseThemeData(data->theme);
        if (data->brush) DeleteObject(data->brush);
        delete data;
    }
}

bool IsRadioButton(HWND button) {
    // Masked with BS_TYPEMASK because the low type field shares the style word with other bits.
    const LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void ThemeChildren(HWND parent) {
    // Only direct children are visited here.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ThemeTaskDialogChild(child);
}

BOOL CALLBACK ThemeDescendant(HWND child, LPARAM) {
    ThemeTaskDialogChild(child);
    // Returning TRUE keeps EnumChildWindows going over every descendant.
    return TRUE;
}

}  // namespace

// --- Button texts -----------------------------------------------------------------------------------

void SetMessageBoxStringSource(MessageBoxStringFn source, bool given) {
    // given true marks the lookup as done, so passing a null source with given true keeps the
    // user32 lookup from running and uses the built-in texts; given false lets the next call look
    // again.
    Source().function = source;
    Source().looked = given;
}

std::wstring GetMessageBoxButtonText(int id) {
    // Ids run from 1 to 11 and map to index id - 1; for example id 6 reads index 5, giving L"&Yes"
    // unless MB_GetString answers first. Any other id yields an empty string.
    if (id < 1 || id > 11) return {};
    StringSource& s = Source();
    if (!s.looked) {
        s.looked = true;
        // GetModuleHandleW does not load user32; if it is not loaded, function stays null and,
        // with looked already set, no later call tries again.
        if (HMODULE user32 = GetModuleHandleW(L"user32.dll"))
            s.function = reinterpret_cast<MessageBoxStringFn>(
                reinterpret_cast<void*>(GetProcAddress(user32, "MB_GetString")));
    }
    if (s.function) {
        const wchar_t* text = s.function(UINT(id - 1));
        // A null or empty answer falls through to the built-in text.
        if (text && *text) return text;
    }
    return kButtonTexts[id - 1];
}

// --- Colour hooks -------------------------------------------------------------------------------

void SetTaskDialogHookModule(const wchar_t* moduleName) {
    H().moduleName = moduleName ? moduleName : L"comctl32.dll";
}

void GetTaskDialogHookCounts(uint64_t& colorCount, uint64_t& backgroundCount) {
    colorCount = H().color.count;
    backgroundCount = H().background.count;
}

TaskDialogColors GetTaskDialogColors() {
    return H().colors;
}

// Loads colours and makes brushes before touching any slot, so the hooks have their data as soon
// as they can run. Both slots must be found or nothing is patched. A slot is patched only while
// its count is zero, so nested installs share one patch and only raise the counts. A null previous
// pointer counts as failure; if the second patch fails, the first is undone only when this call
// made it. Both counts rise together on success.
bool InstallTaskDialogColorHooks() {
    Hooks& h = H();
    LoadTheme();
    if (!h.primaryBrush) h.primaryBrush = CreateSolidBrush(h.colors.primaryFill);
    if (!h.secondaryBrush) h.secondaryBrush = CreateSolidBrush(h.colors.secondaryFill);
    PatchedModule module;
    void** colorSlot = module.get() ? ColorSlot(module.get()) : nullptr;
    void** backgroundSlot = module.get() ? BackgroundSlot(module.get()) : nullptr;
    if (!colorSlot || !backgroundSlot) return false;
    if (h.color.count == 0) {
        h.color.saved = PatchImportSlot(colorSlot, reinterpret_cast<void*>(&GetThemeColorHook));
        if (!h.color.saved) return false;
    }
    if (h.background.count == 0) {
        h.background.saved = PatchImportSlot(backgroundSlot, reinterpret_cast<void*>(&DrawThemeBackgroundExHook));
        if (!h.background.saved) {
            if (h.color.count == 0) {
                PatchImportSlot(colorSlot, h.color.saved);
                h.color.saved = nullptr;
            }
            return false;
        }
    }
    ++h.color.count;
    ++h.background.count;
    return true;
}

void RemoveTaskDialogColorHooks(bool installed, bool force) {
    // installed is the caller's result from InstallTaskDialogColorHooks, so a failed install is
    // never given back.
    if (!installed) return;
    Hooks& h = H();
    PatchedModule module;
    GiveBack(h.color, module.get() ? ColorSlot(module.get()) : nullptr, force);
    GiveBack(h.background, module.get() ? BackgroundSlot(module.get()) : nullptr, force);
    // The theme is closed when the colour slot is fully given back, and the brushes are deleted
    // when the background slot is.
    if (h.color.count == 0) CloseTheme();
    if (h.background.count == 0) DeleteBrushes();
}

HRESULT WINAPI GetThemeColorHook(HTHEME theme, int part, int state, int property, COLORREF* color) {
    Hooks& h = H();
    // Only text colours are answered while dark mode is active; all else goes to the original with
    // the caller's own theme.
    if (IsDarkActive() && color && property == TMT_TEXTCOLOR) {
        if (part == kMainInstruction) {
            *color = h.colors.instructionText;
            return S_OK;
        }
        // For these parts the colour is read from the task dialog theme through the original
        // function when that theme is open, and contentText is used otherwise.
        if (part == 4 || part == 12 || part == 14 || part == 15 || part == 18) {
            if (h.theme) return RealGetThemeColor()(h.theme, part, state, property, color);
            *color = h.colors.contentText;
            return S_OK;
        }
    }
    return RealGetThemeColor()(theme, part, state, property, color);
}

HRESULT WINAPI DrawThemeBackgroundExHook(HTHEME theme, HDC dc, int part, int state,
                                         const RECT* rect, const DTBGOPTS* options) {
    Hooks& h = H();
    // The dark path needs options, because the secondary and footnote panels are filled over
    // options->rcClip rather than over rect.
    if (IsDarkActive() && options) {
        if (part == kPrimaryPanel && rect && h.primaryBrush) {
            FillRect(dc, rect, h.primaryBrush);
            return S_OK;
        }
        if ((part == kSecondaryPanel || part == kFootnotePane) && h.secondaryBrush) {
            FillRect(dc, &options->rcClip, h.secondaryBrush);
            return S_OK;
        }
    }
    // Calls the saved original while patched, and uxtheme's DrawThemeBackgroundEx once nothing is
    // saved.
    auto real = reinterpret_cast<DrawThemeBackgroundExFn>(h.background.saved);
    if (real) return real(theme, dc, part, state, rect, options);
    return DrawThemeBackgroundEx(theme, dc, part, state, rect, options);
}

// --- The dialog -------------------------------------------------------------------------------------

HRESULT CALLBACK TaskDialogCallback(HWND window, UINT notification, WPARAM, LPARAM,
                                    LONG_PTR styleFlags) {
    // styleFlags is the callback's reference data carrying MB_ flags; only the constructed
    // notification, sent before the dialog is shown, is acted on.
    if (notification != kDialogConstructed) return S_OK;
    if (IsDarkActive()) {
        // The dialog window is themed and its own panel subclassed before every descendant is
        // visited.
        SetTitleBar(window, false);
        ApplyWindowTheme(window, kDarkExplorer);
        AddPanelSubclass(window);
        EnumChildWindows(window, ThemeDescendant, 0);
    }
    // Topmost placement and foreground are applied whether or not dark mode is active.
    if (styleFlags & (MB_TOPMOST | MB_SYSTEMMODAL))
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (styleFlags & MB_SETFOREGROUND) SetForegroundWindow(window);
    return S_OK;
}

void ThemeTaskDialogChild(HWND child) {
    wchar_t name[33] = {};
    // If the class name cannot be read the child is left unchanged.
    if (!GetClassNameW(child, name, 33)) return;
    const std::wstring cls(name);
    if (cls == L"CtrlNotifySink") {
        AddPanelSubclass(child);
    } else if (cls == L"Button") {
        // Every Button gets the dark theme name, and a null name when dark mode is inactive.
        ApplyWindowTheme(child, IsDarkActive() ? kDarkExplorer : nullptr);
        if (IsRadioButton(child) && !HasSubclass(child, kCheckBoxSubclass)) {
            auto* data = new ThemedControlData(L"BUTTON");
            RECT client{};
            GetClientRect(child, &client);
            // Size is kept in 96-DPI units: a 30 by 20 client at 144 DPI gives MulDiv results 20
            // and 13. sizeKnown is false when either comes out zero.
            const int dpi = int(WindowDpi(child));
            data->width96 = MulDiv(client.right, 96, dpi);
            data->height96 = MulDiv(client.bottom, 96, dpi);
            data->sizeKnown = data->width96 != 0 && data->height96 != 0;
            if (!InstallSubclass(child, CheckBoxSubclassProc, kCheckBoxSubclass, DWORD_PTR(data))) delete data;
        }
    } else if (cls == L"SysLink") {
        SetSysLinkColors(child);
        AddPanelSubclass(child);
    } else if (cls == L"ScrollBar") {
        ApplyWindowTheme(child, IsDarkActive() ? kDarkExplorer : nullptr);
    } else if (cls == L"msctls_progress32") {
        ThemeProgressBar(child);
    } else if (cls == L"DirectUIHWND") {
        // A DirectUIHWND's own children are themed before the window itself.
        ThemeChildren(child);
        AddPanelSubclass(child);
        ApplyWindowTheme(child, IsDarkActive() ? kDarkExplorer : nullptr);
    }
}

LRESULT CALLBACK TaskDialogPanelSubclassProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR id, DWORD_PTR ref) {
    auto* data = reinterpret_cast<PanelData*>(ref);
    switch (message) {
    // The subclass is removed and its PanelData, theme and brush freed before the message is
    // passed on.
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, TaskDialogPanelSubclassProc, id);
        if (data->brush) DeleteObject(data->brush);
        if (data->theme) CloseThemeData(data->theme);
        delete data;
        return DefSubclassProc(window, message, wParam, lParam);
    case WM_ERASEBKGND:
        // CtrlNotifySink erases as usual; every other panel claims the erase with 1, and a
        // DirectUIHWND is filled only the first time.
        if (IsWindowClass(window, L"CtrlNotifySink")) break;
        if (IsWindowClass(window, L"DirectUIHWND") && data->firstErase) {
            data->firstErase = false;
            FillClient(window, HDC(wParam), data->brush);
        }
        return 1;
    // Print requests are claimed without drawing.
    case WM_PRINTCLIENT:
        return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        SetTextColor(HDC(wParam), data->text);
        SetBkColor(HDC(wParam), data->fill);
        // The brush returned belongs to PanelData and lives until WM_NCDESTROY.
        return LRESULT(data->brush);
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace DarkMode
