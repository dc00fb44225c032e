// Shared pieces of the dark-mode module's files: paint buffers, per-window subclass data and
// small drawing helpers. Not for use outside common/darkmode*.cpp (and their tests).
#pragma once
#include "common/darkmode.h"

#include <cstdint>

namespace DarkMode {

// Off-screen bitmap kept per window between paints.
struct PaintBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    int32_t size[2] = {0, 0};

    // Makes the buffer the size of rect (a new DC and bitmap when the size changed); true
    // when both the DC and the bitmap exist.
    bool Ensure(HDC windowDc, const RECT& rect);
    void Release();
};

// Selects a GDI object into a DC; on release selects the previous one back and deletes the
// object unless it is borrowed.
class ScopedGdiSelection {
public:
    ScopedGdiSelection(HDC dc, HGDIOBJ object, bool borrowed);
    ~ScopedGdiSelection();
    ScopedGdiSelection(const ScopedGdiSelection&) = delete;
    ScopedGdiSelection& operator=(const ScopedGdiSelection&) = delete;

private:
    HDC dc_;
    HGDIOBJ object_;
    HGDIOBJ previous_;
    bool borrowed_;
};

// Per-window data of the painting subclasses: a theme class list, the theme opened from it on
// first need, and the members of the class's painter.
struct ThemedControlData {
    wchar_t classList[32] = {};
    HTHEME theme = nullptr;
    PaintBuffer buffer;

    // check box
    int32_t width96 = 0;
    int32_t height96 = 0;
    int32_t lastState = 1;
    bool sizeKnown = false;

    // up-down
    RECT client{};
    RECT first{};
    RECT second{};
    int32_t radius = 0;
    int32_t firstState = 1;
    int32_t secondState = 1;
    bool horizontal = false;
    bool redrawOnMove = false;

    // combo box
    int32_t comboKind = 0;

    // header, status bar
    HFONT font = nullptr;
    int32_t mouseX = INT32_MIN;
    int32_t mouseY = INT32_MIN;
    bool tracking = false;
    bool clickable = false;
    bool pressed = false;
    bool insideListView = false;

    // progress bar
    int32_t fillState = 1;

    explicit ThemedControlData(const wchar_t* list);
    ~ThemedControlData();
    // The theme, opened from the class list on first need (may stay null).
    HTHEME Theme(HWND window);
    void CloseTheme();
};

// Data of the client-edge subclass.
struct ClientEdgeMetrics {
    UINT dpi = 96;
    int32_t cxEdge = 0, cyEdge = 0, cxVScroll = 0, cyHScroll = 0;
    bool hot = false;
    bool isEdit = false;
    void Load(UINT forDpi);
};

// Drawing states of the painters.
constexpr int kStateNormal = 1;
constexpr int kStateHot = 2;
constexpr int kStatePressed = 3;
constexpr int kStateDisabled = 4;

// A module for one step: the loaded one, else loaded from the system folder and freed again
// when the holder goes.
class HeldModule {
public:
    explicit HeldModule(const wchar_t* name);
    ~HeldModule();
    HeldModule(const HeldModule&) = delete;
    HeldModule& operator=(const HeldModule&) = delete;
    HMODULE get() const { return module_; }

private:
    HMODULE module_ = nullptr;
    bool loaded_ = false;
};

// Whether the window carries the module's subclass with that id (and its data).
SUBCLASSPROC ProcedureOf(UINT_PTR id);
bool HasSubclass(HWND window, UINT_PTR id, DWORD_PTR* data = nullptr);
// Installs proc with id and data; false when it fails.
bool InstallSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
// Applies a theme name through the entry-point table.
void ApplyWindowTheme(HWND window, const wchar_t* subAppName, const wchar_t* subIdList = nullptr);
// Frame corner radius: 4 from build 22000 on, else 0.
int CornerRadius();
// The fill brush and frame pen of a drawing state.
HBRUSH StateBrush(int state);
HPEN StatePen(int state);
// Fills a rectangle with a brush.
void Fill(HDC dc, const RECT& rect, HBRUSH brush);
// Selects brush and pen, draws a RoundRect, restores both.
void DrawRoundRectFrame(HDC dc, const RECT& rect, HPEN pen, HBRUSH brush, int radiusX, int radiusY);
// Whether client-area animation is on (SPI_GETCLIENTAREAANIMATION succeeded with TRUE), as
// the animation calls' clientAreaAnimation answers.
bool ClientAreaAnimation();

// The calls of the state animations (uxtheme's buffered animation, the transition duration
// and the system setting); tests replace them.
struct AnimationCalls {
    bool (*clientAreaAnimation)();
    BOOL(WINAPI* renderAnimation)(HWND window, HDC dc);
    HANIMATIONBUFFER(WINAPI* begin)(HWND window, HDC dc, const RECT* area, BP_BUFFERFORMAT format,
                                    BP_PAINTPARAMS* paint, BP_ANIMATIONPARAMS* animation, HDC* from,
                                    HDC* to);
    HRESULT(WINAPI* end)(HANIMATIONBUFFER animation, BOOL updateTarget);
    HRESULT(WINAPI* stopAll)(HWND window);
    HRESULT(WINAPI* transitionDuration)(HTHEME theme, int part, int from, int to, int property,
                                        DWORD* duration);
};
// The calls in use; the system's unless a test set others.
AnimationCalls& Animations();
// The system's own calls.
AnimationCalls SystemAnimations();
// Buffered painting of a whole control: BeginPaint, paint into the buffer clipped to the
// update rectangle, copy the update rectangle, EndPaint.
using BufferedPainter = void (*)(HWND window, HDC dc, ThemedControlData& data, const RECT& client,
                                 const RECT& update);
void PaintBuffered(HWND window, PaintBuffer& buffer, ThemedControlData& data,
                   BufferedPainter painter);
// The messages every painting subclass with ThemedControlData (ref) treats alike:
// WM_NCDESTROY removes the subclass, frees the data and is passed on; WM_THEMECHANGED closes
// the theme and is passed on (false); WM_DPICHANGED_AFTERPARENT closes it and is answered 0.
// True when the message was answered, with its result.
bool ThemedLifecycle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, SUBCLASSPROC proc,
                     UINT_PTR id, DWORD_PTR ref, LRESULT& result);
// With custom colours: WM_PAINT paints through the buffer; WM_ERASEBKGND opens the theme and
// answers whether its DC is the buffer's (passed on without a theme). True when answered.
bool BufferedPaintMessage(HWND window, UINT message, WPARAM wParam, ThemedControlData& data,
                          BufferedPainter painter, LRESULT& result);
// Fills the window's client rectangle with a brush.
void FillClient(HWND window, HDC dc, HBRUSH brush);
// WM_PAINT passed on with comctl32's GetSysColor redirected for the paint.
LRESULT PaintWithRedirectedColors(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// What the DPI table holds where the system lacks GetDpiForSystem and AdjustWindowRectExForDpi.
UINT DpiForSystemFallback();
BOOL WINAPI AdjustWindowRectForDpiFallback(RECT* rect, DWORD style, BOOL menu, DWORD exStyle,
                                           UINT dpi);
// A window's DPI by the module's rule (the window's own, else the system's).
UINT WindowDpi(HWND window);

// Painters (the controls' own paint routines).
void DrawCheckBox(HWND window, HDC dc, HTHEME theme, int part, int state);
void DrawGroupBox(HWND window, HDC dc, ThemedControlData& data);
void DrawUpDown(HWND window, HDC dc, ThemedControlData& data, int state1, int state2);
void DrawTabControl(HWND tab, HDC dc, const RECT& client, const RECT& paint);
void DrawClientEdge(HWND window, const ClientEdgeMetrics& metrics);
void DrawComboBox(HWND combo, HDC dc, ThemedControlData& data, int state);
void DrawDropDownList(HWND combo, HDC dc, ThemedControlData& data, int state);
void DrawHeader(HWND header, HDC dc, ThemedControlData& data);
void DrawStatusBar(HWND bar, HDC dc, ThemedControlData& data);
void DrawProgress(HWND bar, HDC dc, ThemedControlData& data, const RECT& client);

// The colours of WM_CTLCOLORLISTBOX for a list box (dialog and ComboBoxEx).
HBRUSH ListBoxColors(HWND listBox, HDC dc);
// The class of a view background's L*: 2 dark (below 48), 1 light (above 52), 0 between.
uint8_t ClassifyLightness(double lightness);
// The uxtheme ordinal-49 address that the probe resolved (null without it).
EntryPoints::OpenNcThemeDataFn RealOpenNcThemeData();

}  // namespace DarkMode
