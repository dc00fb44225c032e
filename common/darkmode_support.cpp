// Shared mechanics of the dark-mode painters: paint buffers, GDI selections, per-window data,
// subclass installation and buffered painting.
#include "common/darkmode_dialogs.h"
#include "common/darkmode_internal.h"

#include <cwchar>

namespace DarkMode {

// Rebuilds only when the client size changed or no DC exists, so paints at the same size reuse the
// bitmap. Returns false when either object could not be created.
bool PaintBuffer::Ensure(HDC windowDc, const RECT& rect) {
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    if (width != size[0] || height != size[1] || !dc) {
        Release();
        dc = CreateCompatibleDC(windowDc);
        bitmap = dc ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
        if (dc && bitmap) previousBitmap = SelectObject(dc, bitmap);
        size[0] = width;
        size[1] = height;
    }
    return dc && bitmap;
}

// The original bitmap is selected back before the bitmap is deleted, because GDI will not delete a
// bitmap that is selected into a DC.
void PaintBuffer::Release() {
    if (dc) {
        if (previousBitmap) SelectObject(dc, previousBitmap);
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
    } else if (bitmap) {
        DeleteObject(bitmap);
    }
    dc = nullptr;
    bitmap = nullptr;
    previousBitmap = nullptr;
    size[0] = size[1] = 0;
}

// A null object selects nothing, and the destructor then does nothing. Borrowed objects are
// restored but never deleted.
ScopedGdiSelection::ScopedGdiSelection(HDC dc, HGDIOBJ object, bool borrowed)
    : dc_(dc), object_(object), previous_(object ? SelectObject(dc, object) : nullptr),
      borrowed_(borrowed) {}

ScopedGdiSelection::~ScopedGdiSelection() {
    if (!object_) return;
    if (previous_) SelectObject(dc_, previous_);
    if (!borrowed_) DeleteObject(object_);
}

ThemedControlData::ThemedControlData(const wchar_t* list) {
    if (list) wcsncpy(classList, list, 31);
}

ThemedControlData::~ThemedControlData() {
    CloseTheme();
    buffer.Release();
    if (font) DeleteObject(font);
}

// Opened lazily and cached until CloseTheme. An empty class list never opens a theme, so null is
// returned.
HTHEME ThemedControlData::Theme(HWND window) {
    if (!theme && classList[0]) theme = OpenThemeData(window, classList);
    return theme;
}

void ThemedControlData::CloseTheme() {
    if (theme) CloseThemeData(theme);
    theme = nullptr;
}

// Every metric goes through SystemMetricsForDpi, so a missing system function falls back to
// scaling from 96.
void ClientEdgeMetrics::Load(UINT forDpi) {
    dpi = forDpi;
    cxEdge = SystemMetricsForDpi(SM_CXEDGE, dpi);
    cyEdge = SystemMetricsForDpi(SM_CYEDGE, dpi);
    cxVScroll = SystemMetricsForDpi(SM_CXVSCROLL, dpi);
    cyHScroll = SystemMetricsForDpi(SM_CYHSCROLL, dpi);
}

namespace {

using GetWindowSubclassFn = BOOL(WINAPI*)(HWND, SUBCLASSPROC, UINT_PTR, DWORD_PTR*);
constexpr WORD kGetWindowSubclassOrdinal = 411;

// comctl32's subclass query, by ordinal from the loaded comctl32 (the one whose other subclass
// entry points the module imports; the process's manifest chose its version).
GetWindowSubclassFn SubclassQuery() {
    // Resolved once, on the first call. If comctl32 is not loaded then, the result stays null and
    // every query fails.
    static const GetWindowSubclassFn query = [] {
        HMODULE comctl32 = GetModuleHandleW(L"comctl32.dll");
        return comctl32 ? reinterpret_cast<GetWindowSubclassFn>(reinterpret_cast<void*>(
                              GetProcAddress(comctl32, MAKEINTRESOURCEA(kGetWindowSubclassOrdinal))))
                        : nullptr;
    }();
    return query;
}

}  // namespace

// The procedure that goes with each of the module's subclass identifiers.
SUBCLASSPROC ProcedureOf(UINT_PTR id) {
    // An unknown identifier gives null, which makes HasSubclass report false.
    switch (id) {
    case kCheckBoxSubclass: return CheckBoxSubclassProc;
    case kGroupBoxSubclass: return GroupBoxSubclassProc;
    case kUpDownSubclass: return UpDownSubclassProc;
    case kTabSubclass: return TabSubclassProc;
    case kTabUpDownWatchSubclass: return TabUpDownWatchProc;
    case kClientEdgeSubclass: return ClientEdgeSubclassProc;
    case kComboBoxSubclass: return ComboBoxSubclassProc;
    case kComboBoxExSubclass: return ComboBoxExSubclassProc;
    case kListViewSubclass: return ListViewSubclassProc;
    case kHeaderSubclass: return HeaderSubclassProc;
    case kStatusBarSubclass: return StatusBarSubclassProc;
    case kProgressSubclass: return ProgressSubclassProc;
    case kStaticSubclass: return StaticSubclassProc;
    case kIpAddressSubclass: return IpAddressSubclassProc;
    case kHotKeySubclass: return HotKeySubclassProc;
    case kDateTimePickSubclass: return DateTimePickSubclassProc;
    case kEraseBackgroundSubclass: return EraseBackgroundSubclassProc;
    case kDialogSubclass: return DialogSubclassProc;
    case kNotifySubclass: return NotifySubclassProc;
    case kMenuBarSubclass: return MenuBarSubclassProc;
    case kTaskDialogPanelSubclass: return TaskDialogPanelSubclassProc;
    default: return nullptr;
    }
}

// A subclass matches only by both procedure and identifier. The reference data is returned when
// data is non-null.
bool HasSubclass(HWND window, UINT_PTR id, DWORD_PTR* data) {
    const GetWindowSubclassFn query = SubclassQuery();
    const SUBCLASSPROC proc = ProcedureOf(id);
    DWORD_PTR unused = 0;
    return query && proc && query(window, proc, id, data ? data : &unused) != FALSE;
}

bool InstallSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    return SetWindowSubclass(window, proc, id, data) != FALSE;
}

// Returns -1 when the subclass is already present. Otherwise it returns SetWindowSubclass's TRUE
// or FALSE.
LRESULT SubclassOnce(HWND window, SUBCLASSPROC proc, uint8_t id) {
    const GetWindowSubclassFn query = SubclassQuery();
    DWORD_PTR unused = 0;
    if (query && query(window, proc, id, &unused)) return -1;
    return SetWindowSubclass(window, proc, id, 0);
}

bool IsWindowClass(HWND window, const wchar_t* name) {
    if (!window) return false;
    wchar_t className[33] = {};
    // Class names are read into 32 characters plus a terminator and compared case-sensitively.
    if (!GetClassNameW(window, className, 33)) return false;
    return wcscmp(className, name) == 0;
}

void ApplyWindowTheme(HWND window, const wchar_t* subAppName, const wchar_t* subIdList) {
    EntryPoints& t = GetEntryPoints();
    if (t.setWindowTheme) t.setWindowTheme(window, subAppName, subIdList);
}

int CornerRadius() {
    // 4 from build 22000 on, 0 before that.
    return GetBuild() >= 22000 ? 4 : 0;
}

// Any state other than disabled or hot uses the control-face brush. The brushes belong to the
// colour set and must not be deleted.
HBRUSH StateBrush(int state) {
    const DarkModeColors& c = GetColors();
    if (state == kStateDisabled) return c.backgroundBrush;
    if (state == kStateHot) return c.hotFaceBrush;
    return c.controlFaceBrush;
}

HPEN StatePen(int state) {
    const DarkModeColors& c = GetColors();
    if (state == kStateDisabled) return c.disabledBorderPen;
    if (state == kStateHot) return c.hotBorderPen;
    return c.borderPen;
}

void Fill(HDC dc, const RECT& rect, HBRUSH brush) {
    FillRect(dc, &rect, brush);
}

// The pen draws the edge and the brush fills it. Both previous selections are restored, and
// neither object is deleted.
void DrawRoundRectFrame(HDC dc, const RECT& rect, HPEN pen, HBRUSH brush, int radiusX,
                        int radiusY) {
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, radiusX, radiusY);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

namespace {
bool SystemClientAreaAnimation() {
    BOOL on = FALSE;
    // True only when the query succeeds and the setting is on.
    return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) && on;
}
}  // namespace

AnimationCalls SystemAnimations() {
    return {SystemClientAreaAnimation,     BufferedPaintRenderAnimation,   BeginBufferedAnimation,
            EndBufferedAnimation,          BufferedPaintStopAllAnimations, GetThemeTransitionDuration};
}

AnimationCalls& Animations() {
    // A replaceable table, built once from the system functions.
    static AnimationCalls calls = SystemAnimations();
    return calls;
}

bool ClientAreaAnimation() { return Animations().clientAreaAnimation(); }

void PaintBuffered(HWND window, PaintBuffer& buffer, ThemedControlData& data,
                   BufferedPainter painter) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    const RECT& update = ps.rcPaint;
    RECT client{};
    GetClientRect(window, &client);
    // The buffer covers the whole client area, but painting is clipped to the update rectangle,
    // and only that rectangle is copied to the screen. An empty update skips painting, but
    // EndPaint still runs.
    if (!IsRectEmpty(&update) && buffer.Ensure(dc, client)) {
        const int saved = SaveDC(buffer.dc);
        IntersectClipRect(buffer.dc, update.left, update.top, update.right, update.bottom);
        painter(window, buffer.dc, data, client, update);
        // RestoreDC undoes the painter's selections and the clip, so the next paint starts from a
        // clean buffer DC.
        RestoreDC(buffer.dc, saved);
        BitBlt(dc, update.left, update.top, update.right - update.left, update.bottom - update.top,
               buffer.dc, update.left, update.top, SRCCOPY);
    }
    EndPaint(window, &ps);
}

bool ThemedLifecycle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, SUBCLASSPROC proc,
                     UINT_PTR id, DWORD_PTR ref, LRESULT& result) {
    // ref carries the ThemedControlData that this subclass owns.
    auto* data = reinterpret_cast<ThemedControlData*>(ref);
    switch (message) {
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, proc, id);
        // The subclass is removed and its data freed before the default handling runs.
        delete data;
        result = DefSubclassProc(window, message, wParam, lParam);
        return true;
    case WM_THEMECHANGED:
        // Closing the theme makes the next Theme call reopen it. The message still goes on to the
        // default handling.
        data->CloseTheme();
        return false;
    case WM_DPICHANGED_AFTERPARENT:
        data->CloseTheme();
        result = 0;
        return true;
    default:
        return false;
    }
}

bool BufferedPaintMessage(HWND window, UINT message, WPARAM wParam, ThemedControlData& data,
                          BufferedPainter painter, LRESULT& result) {
    if (!CustomColorsActive()) return false;
    if (message == WM_PAINT) {
        PaintBuffered(window, data.buffer, data, painter);
        result = 0;
        return true;
    }
    if (message == WM_ERASEBKGND && data.Theme(window)) {
        // Reports 1 only for the buffer's own DC and 0 for any other. Nothing is drawn either way.
        result = HDC(wParam) == data.buffer.dc;
        return true;
    }
    return false;
}

void FillClient(HWND window, HDC dc, HBRUSH brush) {
    RECT client{};
    GetClientRect(window, &client);
    // The brush is not selected into the DC or deleted.
    FillRect(dc, &client, brush);
}

}  // namespace DarkMode
