// Painting of check boxes, radio buttons, group boxes, up-down controls, tabs, the frames of
// edits and list boxes, and combo boxes in the module's colours.
#include "common/darkmode_internal.h"

#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace DarkMode {
namespace {

constexpr int kTextGap = 3;          // between a check glyph and its caption
constexpr int kGroupCaptionLeft = 7;
constexpr int kMaxItemText = 260;    // 259 characters and the terminator
constexpr int kDropDownItemPart = 9; // CP_DROPDOWNITEM

// Converts the current screen cursor position into window's client coordinates before testing it,
// so rect must be given in that window's client space. This is how hot states are decided here; it
// is not based on tracked mouse messages.
bool CursorIn(HWND window, const RECT& rect) {
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(window, &cursor);
    return PtInRect(&rect, cursor) != FALSE;
}

// The theme's transition time from one state of a part to another; 0 for no change, without
// a theme, or when the theme names none.
DWORD TransitionDuration(HTHEME theme, int part, int oldState, int newState) {
    // Starts at 0 so a failed query leaves no stray value. The same-state test comes first, so a
    // repaint with an unchanged state never starts an animation.
    DWORD duration = 0;
    if (oldState == newState || !theme ||
        FAILED(Animations().transitionDuration(theme, part, oldState, newState, TMT_TRANSITIONDURATIONS,
                                               &duration)))
        return 0;
    return duration;
}

// The state animation over area, lasting duration: draws the old state into the "from" frame
// and the new one into the "to" frame; without an animation the new state is drawn directly.
// A frame of a running animation is drawn instead when there is one.
template <class Draw>
void Animate(HWND window, HDC dc, const RECT& area, DWORD duration, int oldState, int newState,
             int32_t& stored, Draw draw) {
    // Goes through the module's animation call table rather than calling the buffered-animation
    // API by name.
    const AnimationCalls& calls = Animations();
    // A running animation owns the paint: this frame is rendered, and the rest is skipped,
    // including the update of stored.
    if (calls.renderAnimation(window, dc)) return;
    BP_ANIMATIONPARAMS params{};
    params.cbSize = sizeof(params);
    params.style = BPAS_LINEAR;
    params.dwDuration = duration;
    HDC from = nullptr, to = nullptr;
    // Opens buffered animation frames over area with a linear curve; if a duration is 0 or the
    // call fails, animation is null and the plain path below runs.
    HANIMATIONBUFFER animation =
        calls.begin(window, dc, &area, BPBF_COMPATIBLEBITMAP, nullptr, &params, &from, &to);
    if (!animation) {
        draw(dc, newState);
        // stored keeps the state just drawn, so the next paint's old state is this one.
        stored = newState;
        return;
    }
    if (from) draw(from, oldState);
    if (to) draw(to, newState);
    stored = newState;
    // TRUE copies the finished "to" frame to dc when the animation ends.
    calls.end(animation, TRUE);
}

// The state animation over the whole client area, for the theme's transition time.
template <class Draw>
void AnimateState(HWND window, HDC dc, HTHEME theme, int part, int oldState, int newState,
                  int32_t& stored, Draw draw) {
    RECT client{};
    GetClientRect(window, &client);
    // Example: a hot-to-pressed check box fades for whatever the theme lists for that pair; if the
    // states match, the duration is 0 and the new state is painted at once.
    Animate(window, dc, client, TransitionDuration(theme, part, oldState, newState), oldState, newState,
            stored, draw);
}

// WM_DESTROY and WM_SIZE end the window's running animations while animation is on: their
// frames would be drawn for a window that is gone or has another size.
void StopAnimationsOn(HWND window, UINT message) {
    if ((message == WM_DESTROY || message == WM_SIZE) && ClientAreaAnimation())
        Animations().stopAll(window);
}

// DT_HIDEPREFIX when the UI state hides accelerators.
UINT PrefixFlag(HWND window) {
    // The UI-state flags come from the window itself, so a dialog that starts hiding accelerators
    // after Alt is released stops underlining on the next paint.
    return (SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEACCEL) ? DT_HIDEPREFIX : 0;
}

// True unless the UI state says focus cues are hidden, for example after mouse-only use.
bool FocusShown(HWND window) {
    return !(SendMessageW(window, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS);
}

// Draws or measures (calc adds DTT_CALCRECT) text in colour with the theme; if the theme call
// fails, it falls back to GDI with the same flags, transparent background and colour. The fallback
// leaves the DC's text colour and background mode changed.
void ThemeText(HTHEME theme, HDC dc, int part, int state, const wchar_t* text, int length,
               DWORD flags, RECT* rect, COLORREF colour, bool calc = false) {
    DTTOPTS options{};
    options.dwSize = sizeof(options);
    options.dwFlags = DTT_TEXTCOLOR | (calc ? DTT_CALCRECT : 0);
    options.crText = colour;
    if (FAILED(DrawThemeTextEx(theme, dc, part, state, text, length, flags, rect, &options))) {
        SetTextColor(dc, colour);
        SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, text, length, rect, flags);
    }
}

// The theme font of a part (owned) or the window's own font (borrowed).
HFONT PartFont(HWND window, HDC dc, HTHEME theme, int part, int state, bool& owned) {
    // The LOGFONT is only used if the theme call succeeds; with no theme or no theme font, the
    // window's font is used.
    LOGFONTW font{};
    if (theme && SUCCEEDED(GetThemeFont(theme, dc, part, state, TMT_FONT, &font))) {
        // A created font belongs to the caller, who must delete it; owned tells the caller which
        // of the two cases applies.
        if (HFONT created = CreateFontIndirectW(&font)) {
            owned = true;
            return created;
        }
    }
    owned = false;
    return HFONT(SendMessageW(window, WM_GETFONT, 0, 0));
}

std::wstring WindowText(HWND window) {
    // The length can be larger than the text actually copied, so the buffer is sized from it plus
    // the terminator and then cut down to the count GetWindowTextW returns.
    const int length = GetWindowTextLengthW(window);
    std::wstring text(size_t(length) + 1, L'\0');
    text.resize(size_t(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// Returns the theme state number and sets part by output. base is 4 when disabled, 3 when pushed,
// 2 when hot and 1 otherwise; checked adds 4 and indeterminate adds 8. Example: a hot checked box
// gives 2+4 = 6, and a pushed indeterminate one gives 3+8 = 11.
int CheckBoxState(HWND button, int& part) {
    const LONG_PTR type = GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK;
    const LRESULT st = SendMessageW(button, BM_GETSTATE, 0, 0);
    const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
    part = radio ? BP_RADIOBUTTON : BP_CHECKBOX;
    int base;
    if (!IsWindowEnabled(button)) base = 4;
    else if (st & BST_PUSHED) base = 3;
    else if (st & BST_HOT) base = 2;
    else base = 1;
    if (st & BST_CHECKED) return base + 4;
    // Only check boxes take the +8 indeterminate range; a radio button in that state keeps its
    // unchecked number.
    if (!radio && (st & BST_INDETERMINATE)) return base + 8;
    return base;
}

}  // namespace

// Paints one whole frame of a check box or radio button: the parent's background, the glyph in the
// given state, the caption, and a focus rectangle. It is called once per frame by the animation,
// so it must not change any stored state.
void DrawCheckBox(HWND window, HDC dc, HTHEME theme, int part, int state) {
    bool owned = false;
    const HFONT font = PartFont(window, dc, theme, part, state, owned);
    // The selection puts back the DC's previous font when it leaves scope. The third argument is
    // the opposite of owned.
    ScopedGdiSelection selected(dc, font, !owned);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    DWORD flags = 0;
    // BS_CENTER is BS_LEFT|BS_RIGHT, so the full mask must be compared before the BS_RIGHT bit
    // alone is tested.
    if ((style & BS_CENTER) == BS_CENTER) flags |= DT_CENTER;
    else if (style & BS_RIGHT) flags |= DT_RIGHT;
    flags |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    // BS_VCENTER is BS_TOP|BS_BOTTOM. A single-line caption with no vertical bits is also centred,
    // the usual look for a button. A multiline caption with no bits stays at the top.
    if ((style & BS_VCENTER) == BS_VCENTER || !(style & (BS_TOP | BS_BOTTOM | BS_MULTILINE)))
        flags |= DT_VCENTER;
    else if ((style & BS_BOTTOM) == BS_BOTTOM)
        flags |= DT_BOTTOM;
    flags |= PrefixFlag(window);

    RECT client{};
    GetClientRect(window, &client);
    SIZE glyph{};
    // The glyph size is the theme's drawing size for this part and state. If the call fails, glyph
    // stays 0x0 and the caption starts at kTextGap.
    GetThemePartSize(theme, dc, part, state, nullptr, TS_DRAW, &glyph);
    RECT content = client;
    GetThemeBackgroundContentRect(theme, dc, part, state, &client, &content);
    RECT box{client.left, client.top, client.left + glyph.cx, client.top + glyph.cy};
    // Only a single-line control centres the glyph vertically. Example: content height 20 and
    // glyph height 13 give an offset of (20-13)/2 = 3, measured from client.top. Multiline buttons
    // keep the glyph at the top beside the first line.
    if (!(style & BS_MULTILINE))
        OffsetRect(&box, 0, ((content.bottom - content.top) - glyph.cy) / 2);
    RECT textRect = client;
    textRect.left = box.right + kTextGap;

    // The parent's background is painted first so the box and text are drawn over it.
    DrawThemeParentBackground(window, dc, &client);
    DrawThemeBackground(theme, dc, part, state, &box, nullptr);
    const DarkModeColors& c = GetColors();
    const std::wstring text = WindowText(window);
    const COLORREF colour = IsWindowEnabled(window) ? c.text : c.disabledText;
    ThemeText(theme, dc, part, state, text.c_str(), -1, flags, &textRect, colour);

    // Only the focus bit of BM_GETSTATE decides whether a focus cue is drawn, and only while the
    // UI state shows focus.
    if ((SendMessageW(window, BM_GETSTATE, 0, 0) & BST_FOCUS) && FocusShown(window)) {
        RECT measured = textRect;
        // Measures the caption with the same flags and font, so the focus rectangle matches the
        // text drawn just above.
        ThemeText(theme, dc, part, state, text.c_str(), -1, flags | DT_CALCRECT, &measured, colour,
                  true);
        // The measured text is widened by 1 pixel on each side and grown 1 pixel down, so the
        // dotted line does not touch the glyphs.
        InflateRect(&measured, 1, 0);
        measured.bottom += 1;
        DrawFocusRect(dc, &measured);
    }
}

LRESULT CALLBACK CheckBoxSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR ref) {
    // ref is the control's ThemedControlData, passed in when the subclass was installed. It must
    // outlive the subclass.
    auto& data = *reinterpret_cast<ThemedControlData*>(ref);
    if (message == WM_DPICHANGED_AFTERPARENT) {
        SIZE ideal{};
        // Resizing only happens once a 96-DPI size has been recorded and the control can report
        // its ideal size. Example: width96 = 100 at a parent DPI of 144 gives 150, which is capped
        // at ideal.cx, so the control never grows past its content.
        if (data.sizeKnown && SendMessageW(window, BCM_GETIDEALSIZE, 0, LPARAM(&ideal)) == 1) {
            const int dpi = int(GetParentDpi(window));
            SetWindowPos(window, nullptr, 0, 0, std::min<int>(MulDiv(data.width96, dpi, 96), ideal.cx),
                         std::min<int>(MulDiv(data.height96, dpi, 96), ideal.cy),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        }
    }
    // Runs before the lifecycle handling so that WM_DESTROY and WM_SIZE always stop running frames
    // first.
    StopAnimationsOn(window, message);
    LRESULT result = 0;
    // Lifecycle messages go to the shared handler first. When it reports the message as handled,
    // its result is returned as is.
    if (ThemedLifecycle(window, message, wParam, lParam, CheckBoxSubclassProc, id, ref, result))
        return result;
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND:
        // With a theme, WM_PAINT covers the whole client area, parent background included, so
        // erasing is skipped to avoid flicker. Without a theme, the default erase runs.
        if (data.Theme(window)) return TRUE;
        break;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        HTHEME theme = data.Theme(window);
        if (!theme) break;
        PAINTSTRUCT ps{};
        // WM_PRINTCLIENT supplies its own DC in wParam, so BeginPaint/EndPaint are only paired for
        // WM_PAINT.
        HDC dc = message == WM_PRINTCLIENT ? HDC(wParam) : BeginPaint(window, &ps);
        if (!dc) return 0;
        int part = BP_CHECKBOX;
        const int state = CheckBoxState(window, part);
        auto draw = [&](HDC target, int s) { DrawCheckBox(window, target, theme, part, s); };
        if (ClientAreaAnimation()) {
            // lastState serves as both the old state and the slot that receives the new one, so
            // the next paint fades from the state shown now.
            AnimateState(window, dc, theme, part, data.lastState, state, data.lastState, draw);
        } else {
            draw(dc, state);
            data.lastState = state;
        }
        if (message == WM_PAINT) EndPaint(window, &ps);
        return 0;
    }
    case WM_ENABLE: {
        // The default handling runs first so the control's enabled state has changed before the
        // invalidation repaints in enabled or disabled colours.
        const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, FALSE);
        return result;
    }
    case WM_UPDATEUISTATE:
        // HIWORD holds the UI-state bits being changed. Only a change to the focus or accelerator
        // cues needs a repaint.
        if (HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL)) InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Draws a group box with a caption: the frame line runs through the middle of the caption's height
// and is broken where the caption sits. The inside of the box is never painted.
void DrawGroupBox(HWND window, HDC dc, ThemedControlData& data) {
    HTHEME theme = data.Theme(window);
    const bool enabled = IsWindowEnabled(window) != FALSE;
    const int state = enabled ? GBS_NORMAL : GBS_DISABLED;
    bool owned = false;
    const HFONT font = PartFont(window, dc, theme, BP_GROUPBOX, state, owned);
    ScopedGdiSelection selected(dc, font, !owned);
    const bool centered = (GetWindowLongPtrW(window, GWL_STYLE) & BS_CENTER) == BS_CENTER;
    RECT client{};
    GetClientRect(window, &client);
    RECT frame = client;
    // The bottom is pulled in by 1 because the frame is drawn inclusively on the client's last
    // row.
    frame.bottom -= 1;
    const std::wstring text = WindowText(window);
    RECT caption{};
    if (!text.empty()) {
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
        // Example: a 200-pixel-wide centred box with a 60-pixel caption gives an offset of 70.
        // Uncentred captions always start kGroupCaptionLeft pixels in.
        const int offset = centered ? (client.right - client.left - extent.cx) / 2 : kGroupCaptionLeft;
        // Lowering the frame top by half the text height puts the line through the caption. A
        // 16-pixel font gives 8.
        frame.top += extent.cy / 2;
        // The caption cell is 4 pixels wider than the text. After the later InflateRect by -2, the
        // text fits exactly, leaving a 2-pixel gap in the line on each side.
        caption = {client.left + offset, client.top, client.left + offset + extent.cx + 4,
                   client.top + extent.cy};
        ExcludeClipRect(dc, caption.left, caption.top, caption.right, caption.bottom);
    } else {
        SIZE extent{};
        // Without a caption, the frame is still lowered by half a line height, here that of a
        // sample letter, so boxes with and without text line up.
        GetTextExtentPoint32W(dc, L"M", 1, &extent);
        frame.top += extent.cy / 2;
    }
    RECT content = frame;
    if (theme) GetThemeBackgroundContentRect(theme, dc, BP_GROUPBOX, state, &frame, &content);
    // The frame line itself stays drawable even when the theme gives no margins.
    RECT inner = frame;
    InflateRect(&inner, -1, -1);
    // If there is no theme, or the theme's content rectangle reaches into the outer pixel, the
    // content becomes the 1-pixel inset. Excluding it then leaves only the border ring to paint.
    if (!theme || content.left < inner.left || content.top < inner.top ||
        content.right > inner.right || content.bottom > inner.bottom)
        content = inner;
    // Clipping out the content means DrawRoundRectFrame only touches the border strip, and the
    // children inside the box are not painted over.
    ExcludeClipRect(dc, content.left, content.top, content.right, content.bottom);
    DrawRoundRectFrame(dc, frame, GetColors().borderPen, HBRUSH(GetStockObject(NULL_BRUSH)), 0, 0);
    // Clears all clipping, the caption exclusion included, so the caption text can be drawn in its
    // gap.
    SelectClipRgn(dc, nullptr);
    if (!text.empty()) {
        InflateRect(&caption, -2, 0);
        DWORD flags = DT_SINGLELINE | (centered ? DT_CENTER : 0);
        if (SendMessageW(window, WM_QUERYUISTATE, 0, 0)) flags |= DT_HIDEPREFIX;
        const DarkModeColors& c = GetColors();
        // The caption uses the group-box part and state for the theme call, and the module's text
        // colours instead of the theme's.
        ThemeText(theme, dc, BP_GROUPBOX, state, text.c_str(), -1, flags, &caption,
                  enabled ? c.text : c.disabledText);
    }
}

LRESULT CALLBACK GroupBoxSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR ref) {
    auto& data = *reinterpret_cast<ThemedControlData*>(ref);
    LRESULT result = 0;
    if (ThemedLifecycle(window, message, wParam, lParam, GroupBoxSubclassProc, id, ref, result))
        return result;
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_ENABLE:
        // Only invalidates; the message then goes on to the default handling.
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
        break;
    case WM_ERASEBKGND:
        if (data.Theme(window)) return TRUE;
        break;
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        PAINTSTRUCT ps{};
        HDC dc = message == WM_PRINTCLIENT ? HDC(wParam) : BeginPaint(window, &ps);
        // The result of WM_PAINT is 0 even when no DC could be obtained.
        if (!dc) return 0;
        DrawGroupBox(window, dc, data);
        if (message == WM_PAINT) EndPaint(window, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

namespace {

// Splits d.client into the two button rectangles. Vertical: the first button is the upper part,
// and both skip the left 2 columns. Example: a height of 21 gives half = 10, so the first button
// covers 11 rows and the second 10. Horizontal: a width of 31 gives a first button 16 wide and a
// second 15 wide.
void LayoutUpDown(ThemedControlData& d) {
    const RECT& r = d.client;
    if (!d.horizontal) {
        const int half = (r.bottom - r.top) / 2;
        d.first = {r.left + 2, r.top, r.right, r.bottom - half};
        d.second = {r.left + 2, r.bottom - half, r.right, r.bottom};
    } else {
        const int half = (r.right - r.left) / 2;
        d.first = {r.left, r.top, r.right - half, r.bottom};
        d.second = {r.right - half, r.top, r.right, r.bottom};
    }
}

// Only the disabled, hot and normal states come out of here. Pressed is not tracked, and hot
// follows the cursor position at the time of painting.
void UpDownStates(HWND window, ThemedControlData& d, int& s1, int& s2) {
    if (!IsWindowEnabled(window)) {
        s1 = s2 = kStateDisabled;
        return;
    }
    s1 = CursorIn(window, d.first) ? kStateHot : kStateNormal;
    s2 = CursorIn(window, d.second) ? kStateHot : kStateNormal;
}

// The brush and pen are created and deleted for each triangle. They are deselected before
// deletion, as GDI requires.
void PolygonIn(HDC dc, const POINT* points, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    Polygon(dc, points, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// Hot arrows use full text colour, normal ones the dimmer secondary text, and disabled ones the
// disabled text colour.
COLORREF ArrowColour(int state) {
    const DarkModeColors& c = GetColors();
    if (state == kStateDisabled) return c.disabledText;
    if (state == kStateHot) return c.text;
    return c.secondaryText;
}

// A vertical up-down's animation leaves its first 2 columns alone (the buddy's edge).
constexpr int kUpDownShift = 2;

// The plain paint path through PaintBuffered: it works out the states, draws them, and stores them
// for a later animated paint.
void BufferedUpDown(HWND window, HDC dc, ThemedControlData& d, const RECT&, const RECT&) {
    int s1 = 1, s2 = 1;
    UpDownStates(window, d, s1, s2);
    DrawUpDown(window, dc, d, s1, s2);
    d.firstState = s1;
    d.secondState = s2;
    // A repaint on the next mouse move is requested while the cursor is over the control but not
    // over the first button, so leaving the second button or moving onto the first updates the hot
    // look.
    d.redrawOnMove = CursorIn(window, d.client) && !CursorIn(window, d.first);
}

}  // namespace

// Draws one complete frame of the up-down control from the two given states. Animation frames and
// the plain paint path both use this.
void DrawUpDown(HWND window, HDC dc, ThemedControlData& d, int state1, int state2) {
    const DarkModeColors& c = GetColors();
    Fill(dc, d.client, c.backgroundBrush);
    SetBkMode(dc, TRANSPARENT);
    // A disabled first state stands for the whole control, so the second button is drawn disabled
    // as well.
    const int second = state1 == kStateDisabled ? kStateDisabled : state2;
    DrawRoundRectFrame(dc, d.first, StatePen(state1), StateBrush(state1), d.radius, d.radius);
    DrawRoundRectFrame(dc, d.second, StatePen(second), StateBrush(second), d.radius, d.radius);
    const COLORREF colour1 = ArrowColour(state1);
    const COLORREF colour2 = ArrowColour(second);
    HTHEME theme = d.Theme(window);
    // Without a theme, the arrows are text characters in the control's font, centred in each
    // button.
    if (!theme) {
        ScopedGdiSelection font(dc, HGDIOBJ(SendMessageW(window, WM_GETFONT, 0, 0)), true);
        RECT r1 = d.first, r2 = d.second;
        // In horizontal layout the glyph cells are trimmed by a pixel at the bottom, and the
        // second one also on the left, for centring.
        if (d.horizontal) {
            r1.bottom -= 1;
            r2.left += 1;
            r2.bottom -= 1;
        }
        const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP;
        SetTextColor(dc, colour1);
        DrawTextW(dc, d.horizontal ? L"<" : L"\u02C4", 1, &r1, flags);
        SetTextColor(dc, colour2);
        DrawTextW(dc, d.horizontal ? L">" : L"\u02C5", 1, &r2, flags);
        return;
    }
    SIZE part{};
    // The theme's true size of part 1, state 1 sets the arrow scale. A DC is not needed for
    // TS_TRUE.
    GetThemePartSize(theme, nullptr, 1, 1, nullptr, TS_TRUE, &part);
    // The arrow width s is one third of the part height, rounded up, scaled from 96 DPI to the
    // parent's DPI. Example: part.cy = 9 gives (8)/3+1 = 3, which becomes 6 at 192 DPI.
    const double s = MulDiv((part.cy - 1) / 3 + 1, int(GetParentDpi(window)), 96);
    // Builds a filled triangle s wide and s/2 tall, centred in r. which 0 points up or left, 1
    // points down or right. Example, vertical, s = 6 in a 10x20 rectangle at the origin: up gives
    // (2,11),(5,8),(8,11); down has y0 = 8.5 and, after truncation, gives (2,8),(5,11),(8,8).
    auto arrow = [&](const RECT& r, int which, COLORREF colour) {
        const double w = r.right - r.left, h = r.bottom - r.top;
        POINT p[3];
        if (!d.horizontal) {
            const double x0 = r.left + (w - s) / 2;
            if (which == 0) {
                const double y0 = r.top + (h - s / 2 - 1) / 2;
                p[0] = {LONG(x0), LONG(y0 + s / 2)};
                p[1] = {LONG(x0 + s / 2), LONG(y0)};
                p[2] = {LONG(x0 + s), LONG(y0 + s / 2)};
            } else {
                const double y0 = r.top + (h - s / 2) / 2;
                p[0] = {LONG(x0), LONG(y0)};
                p[1] = {LONG(x0 + s / 2), LONG(y0 + s / 2)};
                p[2] = {LONG(x0 + s), LONG(y0)};
            }
        } else {
            const double y0 = r.top + (h - s) / 2;
            if (which == 0) {
                // The -1 and +1 in the horizontal x0 push the left and right arrows half a pixel
                // apart from each other.
                const double x0 = r.left + (w - s / 2 - 1) / 2;
                p[0] = {LONG(x0 + s / 2), LONG(y0)};
                p[1] = {LONG(x0), LONG(y0 + s / 2)};
                p[2] = {LONG(x0 + s / 2), LONG(y0 + s)};
            } else {
                const double x0 = r.left + (w - s / 2 + 1) / 2;
                p[0] = {LONG(x0), LONG(y0)};
                p[1] = {LONG(x0 + s / 2), LONG(y0 + s / 2)};
                p[2] = {LONG(x0), LONG(y0 + s)};
            }
        }
        PolygonIn(dc, p, colour);
    };
    arrow(d.first, 0, colour1);
    arrow(d.second, 1, colour2);
}

LRESULT CALLBACK UpDownSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    // After a DPI change the client size may differ, so the button rectangles are laid out again
    // before anything else sees the message.
    if (message == WM_DPICHANGED_AFTERPARENT) {
        GetClientRect(window, &d.client);
        LayoutUpDown(d);
    }
    StopAnimationsOn(window, message);
    LRESULT result = 0;
    if (ThemedLifecycle(window, message, wParam, lParam, UpDownSubclassProc, id, ref, result))
        return result;
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        RECT client{};
        GetClientRect(window, &client);
        // Layout is redone only when the client rectangle has changed since the last paint.
        if (!EqualRect(&client, &d.client)) {
            d.client = client;
            LayoutUpDown(d);
        }
        if (ClientAreaAnimation()) {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(window, &ps);
            if (!dc) return 0;
            int s1 = 1, s2 = 1;
            UpDownStates(window, d, s1, s2);
            // The states stored by the previous paint are the "from" side of the fade.
            const int old1 = d.firstState, old2 = d.secondState;
            // Only one button fades: the old frame shows the other already in its new state.
            const int from1 = (old1 != kStateNormal && s1 == kStateNormal) ? old1 : (old2 != s2 ? s1 : old1);
            const int from2 = (old2 != kStateNormal && s2 == kStateNormal) ? old2 : (old1 != s1 ? s2 : old2);
            int32_t unused = 0;
            // When both buttons change, the second's transition sets the old state, the new state
            // and the timing.
            const bool secondChanges = old2 != s2;
            const int oldState = secondChanges ? old2 : old1, newState = secondChanges ? s2 : s1;
            // A button fades back from hot, pressed or disabled, for half the theme's time;
            // leaving the normal state shows the new one at once.
            const DWORD duration =
                oldState != kStateNormal ? TransitionDuration(d.Theme(window), 1, oldState, newState) / 2 : 0;
            RECT area = client;
            // Vertical controls animate from column 2 on, matching the inset in LayoutUpDown.
            if (!d.horizontal) area.left += kUpDownShift;
            // The frames are told apart by comparing the state passed in with newState. If the two
            // are equal, both frames get the new states.
            Animate(window, dc, area, duration, oldState, newState, unused, [&](HDC target, int state) {
                const bool isNew = state == newState;
                DrawUpDown(window, target, d, isNew ? s1 : from1, isNew ? s2 : from2);
            });
            d.firstState = s1;
            d.secondState = s2;
            EndPaint(window, &ps);
        } else {
            PaintBuffered(window, d.buffer, d, BufferedUpDown);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        // The flag is cleared before redrawing, so a stream of moves causes a single repaint until
        // a paint sets the flag again.
        if (d.redrawOnMove) {
            d.redrawOnMove = false;
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
        }
        break;
    case WM_MOUSELEAVE:
        d.redrawOnMove = false;
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
        break;
    case WM_ERASEBKGND:
        // The message never reaches the default procedure. It reports erased while animating, or
        // when the DC is the paint buffer's.
        return ClientAreaAnimation() || HDC(wParam) == d.buffer.dc;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Installed on a tab control to catch the scroll arrows it creates. It frees itself on
// WM_NCDESTROY.
LRESULT CALLBACK TabUpDownWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR) {
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, TabUpDownWatchProc, id);
    } else if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_CREATE) {
        HWND child = HWND(lParam);
        // Only up-down children are handled, and only once each: the subclass id check keeps a
        // second notification from installing twice.
        if (IsWindowClass(child, L"msctls_updown32")) {
            if (!HasSubclass(child, kUpDownSubclass)) {
                auto* data = new ThemedControlData(L"SPIN");
                // From build 22000 on the buttons get rounded corners of radius 5; before that
                // they are square.
                data->radius = GetBuild() >= 22000 ? 5 : 0;
                data->horizontal = (GetWindowLongPtrW(child, GWL_STYLE) & UDS_HORZ) != 0;
                // If installing fails, the data is deleted here. Otherwise the subclass holds it
                // through ref.
                if (!InstallSubclass(child, UpDownSubclassProc, kUpDownSubclass, DWORD_PTR(data)))
                    delete data;
            }
            // The parent notification for an up-down is answered here and not passed on.
            return 0;
        }
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

namespace {

// Paints one tab of a horizontal tab control: the frame and face, an optional image, an accent
// strip, the centred text and the focus cue. Per-state pixel offsets let neighbouring tabs share
// border lines.
void DrawTabItem(HDC dc, HWND tab, RECT itemRect, int index, bool selected, int count,
                 POINT cursor, int selectedIndex) {
    const DarkModeColors& c = GetColors();
    const LONG_PTR style = GetWindowLongPtrW(tab, GWL_STYLE);
    const bool hot = PtInRect(&itemRect, cursor) != FALSE;
    // The bar is 2 pixels at 96 DPI, scaled: 3 at 144 DPI. It sets both how far unselected tabs
    // drop and how tall the accent strip is.
    const int bar = MulDiv(2, int(WindowDpi(tab)), 96);
    RECT frame = itemRect;
    RECT text = itemRect;
    InflateRect(&text, -1, -1);
    text.right += 1;
    wchar_t buffer[kMaxItemText] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_STATE;
    item.pszText = buffer;
    item.cchTextMax = kMaxItemText - 1;
    item.dwStateMask = TCIS_HIGHLIGHTED;
    // Reads the text, image index and highlight state into the fixed buffer. TCIS_HIGHLIGHTED is
    // the only state bit asked for.
    SendMessageW(tab, TCM_GETITEMW, WPARAM(index), LPARAM(&item));
    if (style & TCS_BUTTONS) {
        // Button-style tabs show highlighted items in link colour and all others dimmed. They keep
        // their rectangles unchanged.
        SetTextColor(dc, (item.dwState & TCIS_HIGHLIGHTED) ? c.linkText : c.secondaryText);
    } else {
        OffsetRect(&text, 0, 1);
        if (selected) {
            SetTextColor(dc, c.text);
            // The selected tab cancels the 1-pixel text drop and grows 1 pixel down and 2 pixels
            // left, so it covers the page line and the left neighbour's edge.
            OffsetRect(&text, 0, -1);
            frame.bottom += 1;
            frame.left -= 2;
        } else {
            SetTextColor(dc, hot ? c.text : c.secondaryText);
            // Unselected tabs start bar pixels lower, so the selected tab stands taller.
            frame.top += bar;
            // Each unselected tab reaches 1 pixel left to share its neighbour's border, except
            // just right of the selected tab, which already reaches over it.
            if (index != selectedIndex + 1) frame.left -= 1;
        }
        const bool multiRow = (style & TCS_MULTILINE) && SendMessageW(tab, TCM_GETROWCOUNT, 0, 0) > 1;
        // In a single row, all tabs but the last reach 1 pixel right to meet the next one.
        if (!multiRow && index != count - 1) frame.right += 1;
    }
    HBRUSH brush = selected ? c.backgroundBrush : hot ? c.hotFaceBrush : c.controlFaceBrush;
    DrawRoundRectFrame(dc, frame, c.borderPen, brush, 0, 0);
    if (item.iImage >= 0) {
        if (HIMAGELIST images = HIMAGELIST(SendMessageW(tab, TCM_GETIMAGELIST, 0, 0))) {
            int w = 0, h = 0;
            ImageList_GetIconSize(images, &w, &h);
            // The image is drawn 2 pixels in from the text's left edge and centred vertically. The
            // text then starts its full icon width further right.
            ImageList_Draw(images, item.iImage, dc, text.left + 2,
                           text.top + ((text.bottom - text.top) - h) / 2, ILD_TRANSPARENT);
            text.left += w;
        }
    }
    // The accent strip is only drawn from build 22000 on, and only when the accent colour differs
    // from the control face.
    if (selected && GetBuild() >= 22000 && c.accent != c.controlFace) {
        const RECT accent{frame.left + 1, frame.top + 1, frame.right - 1, frame.top + 1 + bar};
        DrawRoundRectFrame(dc, accent, c.accentPen, c.accentBrush, 0, 0);
    }
    DrawTextW(dc, buffer, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (selected && GetFocus() == tab && FocusShown(tab)) {
        // On builds that draw the accent strip, the focus rectangle starts below it.
        if (GetBuild() >= 22000) frame.top += bar + 1;
        InflateRect(&frame, -2, -1);
        DrawFocusRect(dc, &frame);
    }
}

void BufferedTab(HWND window, HDC dc, ThemedControlData&, const RECT& client, const RECT& update) {
    DrawTabControl(window, dc, client, update);
}

}  // namespace

// Draws a whole horizontal tab control into dc: the background, the page frame, then each tab
// whose rectangle meets paint. Owner-drawn tabs are handed to the parent via WM_DRAWITEM.
void DrawTabControl(HWND tab, HDC dc, const RECT& client, const RECT& paint) {
    const DarkModeColors& c = GetColors();
    Fill(dc, client, c.backgroundBrush);
    const LONG_PTR style = GetWindowLongPtrW(tab, GWL_STYLE);
    const int count = int(SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0));
    const int selectedIndex = int(SendMessageW(tab, TCM_GETCURSEL, 0, 0));
    // The page line is attached to the selected tab, or for button-style controls to the last
    // item. With no selection (-1), no item is used and the page starts at the top.
    const int frameItem = (style & TCS_BUTTONS) ? count - 1 : selectedIndex;
    RECT itemRect{};
    const bool haveItem = frameItem >= 0 && SendMessageW(tab, TCM_GETITEMRECT, WPARAM(frameItem), LPARAM(&itemRect));
    const int saved = SaveDC(dc);
    // The item is clipped out so the page's top line does not cross it. The saved DC state is
    // restored right after.
    if (haveItem) ExcludeClipRect(dc, itemRect.left, itemRect.top, itemRect.right, itemRect.bottom);
    // The page starts 1 pixel above the item's bottom, so its top line falls on the tabs' bottom
    // edge.
    const RECT page{client.left, haveItem ? itemRect.bottom - 1 : client.top, client.right, client.bottom};
    const int radius = GetBuild() >= 22000 ? 4 : 0;
    DrawRoundRectFrame(dc, page, c.borderPen, HBRUSH(GetStockObject(NULL_BRUSH)), radius, radius);
    RestoreDC(dc, saved);

    ScopedGdiSelection pen(dc, c.borderPen, true);
    ScopedGdiSelection font(dc, HGDIOBJ(SendMessageW(tab, WM_GETFONT, 0, 0)), true);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 only when the DC has a clip region. Otherwise clipping is cleared again
    // after each item.
    const bool hadClip = GetClipRgn(dc, clip) == 1;
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(tab, &cursor);
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        RECT r{};
        if (!SendMessageW(tab, TCM_GETITEMRECT, WPARAM(i), LPARAM(&r))) continue;
        const bool selected = i == selectedIndex;
        // Owner-drawn tabs are sent to the parent whether or not they meet the paint rectangle.
        // The text colour is set first to suit the dark background.
        if (style & TCS_OWNERDRAWFIXED) {
            SetTextColor(dc, selected ? c.text : c.secondaryText);
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_TAB;
            di.itemID = UINT(i);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = ODS_DEFAULT;
            di.hwndItem = tab;
            di.hDC = dc;
            di.rcItem = r;
            SendMessageW(GetParent(tab), WM_DRAWITEM, 0, LPARAM(&di));
            continue;
        }
        RECT meet{};
        if (!IntersectRect(&meet, &r, &paint)) continue;
        // The item clip is 2 pixels wider on the left and 1 on the right, matching how far
        // DrawTabItem can grow a frame. It is ANDed with any existing clip.
        HRGN itemClip = CreateRectRgn(r.left - 2, r.top, r.right + 1, r.bottom);
        ExtSelectClipRgn(dc, itemClip, RGN_AND);
        DeleteObject(itemClip);
        DrawTabItem(dc, tab, r, i, selected, count, cursor, selectedIndex);
        // Puts back the clip from before the item, so each tab gets its own clip.
        SelectClipRgn(dc, hadClip ? clip : nullptr);
    }
    DeleteObject(clip);
}

LRESULT CALLBACK TabSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    LRESULT result = 0;
    // Only WM_NCDESTROY goes through the shared lifecycle handling for tabs.
    if (message == WM_NCDESTROY &&
        ThemedLifecycle(window, message, wParam, lParam, TabSubclassProc, id, ref, result))
        return result;
    // Vertical tab controls always keep the default drawing.
    if (!CustomColorsActive() || (GetWindowLongPtrW(window, GWL_STYLE) & TCS_VERTICAL))
        return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        PaintBuffered(window, d.buffer, d, BufferedTab);
        return 0;
    case WM_ERASEBKGND:
        // Only an erase aimed at the paint buffer reports erased. The message is never passed on.
        return HDC(wParam) == d.buffer.dc;
    case WM_UPDATEUISTATE:
        if (HIWORD(wParam) & (UISF_HIDEFOCUS | UISF_HIDEACCEL)) InvalidateRect(window, nullptr, FALSE);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// Paints the non-client border of an edit or list box. The outer 1-pixel line is in a state colour
// with rounded corners; the pixel inside it is in the surface colour, or the background colour
// when disabled. The window DC's origin is the window's top-left corner.
void DrawClientEdge(HWND window, const ClientEdgeMetrics& m) {
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    const DarkModeColors& c = GetColors();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    RECT client{};
    GetClientRect(window, &client);
    // Example: a 200-pixel client, cxEdge = 2 and a 17-pixel vertical scroll bar give an outer
    // width of 221.
    const int width = client.right + 2 * m.cxEdge + ((style & WS_VSCROLL) ? m.cxVScroll : 0);
    const int height = client.bottom + 2 * m.cyEdge + ((style & WS_HSCROLL) ? m.cyHScroll : 0);
    const RECT outer{0, 0, width, height};
    const bool enabled = IsWindowEnabled(window) != FALSE;
    RECT inner = outer;
    InflateRect(&inner, -1, -1);
    const HBRUSH none = HBRUSH(GetStockObject(NULL_BRUSH));
    HPEN ring = CreatePen(PS_SOLID, 1, enabled ? c.surface : c.background);
    DrawRoundRectFrame(dc, inner, ring, none, 0, 0);
    DeleteObject(ring);
    const bool focused = GetFocus() == window;
    HPEN pen;
    // Pen priority: disabled, then read-only edit, then focused or hot under the cursor, then
    // normal. A read-only edit never lights up.
    if (!enabled) pen = c.disabledBorderPen;
    else if (m.isEdit && (style & ES_READONLY)) pen = c.borderPen;
    else if (focused || (m.hot && CursorIn(window, RECT{-m.cxEdge, -m.cyEdge, width, height}))) pen = c.hotBorderPen;
    else pen = c.borderPen;
    const int radius = CornerRadius();
    DrawRoundRectFrame(dc, outer, pen, none, radius, radius);
    // A focused edit from build 22000 on gets an accent line along its bottom edge, 2 pixels tall
    // at 96 DPI, scaled.
    if (GetBuild() >= 22000 && c.accent != c.controlFace && focused && m.isEdit) {
        const int h = MulDiv(2, int(WindowDpi(window)), 96);
        const RECT line{outer.left, outer.bottom - h, outer.right, outer.bottom};
        DrawRoundRectFrame(dc, line, c.accentPen, c.accentBrush, radius, radius);
    }
    ReleaseDC(window, dc);
}

LRESULT CALLBACK ClientEdgeSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR ref) {
    // ref is a ClientEdgeMetrics that this subclass owns and deletes on WM_NCDESTROY.
    auto& m = *reinterpret_cast<ClientEdgeMetrics*>(ref);
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE and repaint the frame without moving or
    // sizing the window.
    const auto refresh = [window] {
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    };
    switch (message) {
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, ClientEdgeSubclassProc, id);
        delete &m;
        return DefSubclassProc(window, message, wParam, lParam);
    // DPI changes reload the edge metrics even while custom colours are off, so the sizes stay
    // right if colours are switched on later.
    case WM_DPICHANGED_AFTERPARENT:
        m.Load(GetParentDpi(window));
        refresh();
        return 0;
    default:
        break;
    }
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_NCCALCSIZE: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // Works whether or not wParam is set, because the RECT to shrink is the first member of
        // NCCALCSIZE_PARAMS. Shrinking by the metrics' edge sizes leaves room for the border
        // DrawClientEdge paints.
        InflateRect(rect, -m.cxEdge, -m.cyEdge);
        break;
    }
    case WM_NCPAINT: {
        // The default painting runs first (scroll bars included), and the edge is then drawn over
        // it.
        DefSubclassProc(window, message, wParam, lParam);
        DrawClientEdge(window, m);
        return 0;
    }
    case WM_MOUSEMOVE:
        // A focused window already uses the hot pen, so hover is only tracked while it is
        // unfocused.
        if (GetFocus() != window) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, HOVER_DEFAULT};
            TrackMouseEvent(&track);
            // The frame is redrawn only on the change to hot, not on every move.
            if (!m.hot) {
                m.hot = true;
                refresh();
            }
        }
        break;
    case WM_MOUSELEAVE: {
        if (m.hot) {
            m.hot = false;
            refresh();
        }
        // Cancels leave tracking once the cursor has gone.
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_CANCEL, window, HOVER_DEFAULT};
        TrackMouseEvent(&track);
        break;
    }
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

namespace {

// Hot means the cursor is anywhere over the combo's client area, not just its button.
int ComboState(HWND combo) {
    if (!IsWindowEnabled(combo)) return kStateDisabled;
    RECT client{};
    GetClientRect(combo, &client);
    return CursorIn(combo, client) ? kStateHot : kStateNormal;
}

// Draws the drop-down arrow in button. Themed drawing is used unless the mode is dark and the API
// is not available; in that case, or with no theme, a text character is drawn in the state's
// colour.
void ComboArrow(HWND combo, HDC dc, ThemedControlData& data, RECT button, int state) {
    const DarkModeColors& c = GetColors();
    HTHEME theme = data.Theme(combo);
    if (theme && !(!IsApiAvailable() && GetMode() == Dark)) {
        OffsetRect(&button, 0, -1);
        DrawThemeBackground(theme, dc, CP_DROPDOWNBUTTONRIGHT,
                            state == kStateDisabled ? 4 : 1, &button, nullptr);
        return;
    }
    ScopedGdiSelection font(dc, HGDIOBJ(SendMessageW(combo, WM_GETFONT, 0, 0)), true);
    SetTextColor(dc, state == kStateDisabled ? c.disabledText
                                             : state == kStateHot ? c.text : c.secondaryText);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, L"\u02C5", 1, &button,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
}

void BufferedDropDownList(HWND combo, HDC dc, ThemedControlData& data, const RECT&, const RECT&) {
    const int state = ComboState(combo);
    DrawDropDownList(combo, dc, data, state);
    data.lastState = state;
}

}  // namespace

// Paints the frame of editable and simple combos. The edit child draws its own text, so its
// rectangle is clipped out.
void DrawComboBox(HWND combo, HDC dc, ThemedControlData& data, int state) {
    const DarkModeColors& c = GetColors();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(combo, &info);
    RECT client{};
    GetClientRect(combo, &client);
    DrawThemeParentBackground(combo, dc, &client);
    RECT button = info.rcButton;
    // The button is widened by 1 pixel to the left to meet the separator drawn later.
    button.left -= 1;
    const bool simple = data.comboKind == CBS_SIMPLE;
    const bool dropDown = data.comboKind == CBS_DROPDOWN;
    bool highlighted = simple;
    if (dropDown && info.hwndItem) {
        Fill(dc, button, StateBrush(state));
        // Editable drop-downs light up when hot or when their edit child has focus. Simple combos
        // always use the hot pen.
        highlighted = highlighted || state == kStateHot || GetFocus() == info.hwndItem;
    }
    HPEN pen = state == kStateDisabled ? c.disabledBorderPen
               : highlighted           ? c.hotBorderPen
                                       : c.borderPen;
    ScopedGdiSelection selectedPen(dc, pen, true);
    if (dropDown) ComboArrow(combo, dc, data, button, state);
    ExcludeClipRect(dc, info.rcItem.left, info.rcItem.top, info.rcItem.right, info.rcItem.bottom);
    RECT frame = client;
    // A simple combo's frame ends at the edit's bottom edge, mapped into combo coordinates, so the
    // list below is not framed.
    if (simple && info.hwndList) {
        RECT item{};
        GetClientRect(info.hwndItem, &item);
        MapWindowPoints(info.hwndItem, combo, reinterpret_cast<POINT*>(&item), 2);
        frame.bottom = item.bottom;
    }
    RECT inner = frame;
    InflateRect(&inner, -1, -1);
    if (dropDown) {
        // A separator is drawn 2 pixels left of the button in the selected pen. Everything right
        // of it is then clipped out, so the ring and face cover only the edit side.
        const int x = info.rcButton.left - 2;
        MoveToEx(dc, x, info.rcButton.top, nullptr);
        LineTo(dc, x, info.rcButton.bottom);
        ExcludeClipRect(dc, x, frame.top, frame.right, frame.bottom);
        inner.right = x;
    }
    const bool enabled = state != kStateDisabled;
    HPEN ring = CreatePen(PS_SOLID, 1, enabled ? c.surface : c.background);
    DrawRoundRectFrame(dc, inner, ring, HBRUSH(GetStockObject(NULL_BRUSH)), 0, 0);
    DeleteObject(ring);
    // The face fill is 2 pixels inside the frame, within the surface ring.
    RECT face = inner;
    InflateRect(&face, -1, -1);
    Fill(dc, face, enabled ? c.controlFaceBrush : c.backgroundBrush);
    // Clipping is cleared so the outer rounded frame can cover the whole combo.
    SelectClipRgn(dc, nullptr);
    const int radius = CornerRadius();
    DrawRoundRectFrame(dc, frame, pen, HBRUSH(GetStockObject(NULL_BRUSH)), radius, radius);
}

// Paints a drop-down list combo's closed face: the state fill, the selected item, the focus cue,
// the arrow, and a border of one ring.
void DrawDropDownList(HWND combo, HDC dc, ThemedControlData& data, int state) {
    const DarkModeColors& c = GetColors();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(combo, &info);
    RECT client{};
    GetClientRect(combo, &client);
    ScopedGdiSelection font(dc, HGDIOBJ(SendMessageW(combo, WM_GETFONT, 0, 0)), true);
    Fill(dc, client, StateBrush(state));
    const COLORREF textColour = state == kStateDisabled ? c.disabledText : c.text;
    SetTextColor(dc, textColour);
    const LRESULT current = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    const LONG_PTR style = GetWindowLongPtrW(combo, GWL_STYLE);
    // With no current selection, only the face, arrow and frame are drawn.
    if (current != CB_ERR) {
        if (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_COMBOBOX;
            di.CtlID = UINT(GetDlgCtrlID(combo));
            di.itemID = UINT(current);
            di.itemAction = ODA_DRAWENTIRE;
            di.itemState = ODS_DEFAULT;
            di.hwndItem = combo;
            di.hDC = dc;
            di.rcItem = info.rcItem;
            di.itemData = ULONG_PTR(SendMessageW(combo, CB_GETITEMDATA, WPARAM(current), 0));
            // Owner-drawn combos have the selected item drawn by the parent into the item
            // rectangle, as for a normal owner-draw item.
            SendMessageW(GetParent(combo), WM_DRAWITEM, WPARAM(di.CtlID), LPARAM(&di));
        } else {
            const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(current), 0);
            // An empty item string draws no text.
            if (length > 0) {
                std::wstring text(size_t(length) + 1, L'\0');
                SendMessageW(combo, CB_GETLBTEXT, WPARAM(current), LPARAM(text.data()));
                RECT r = info.rcItem;
                InflateRect(&r, -2, 0);
                const DWORD flags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
                if (HTHEME theme = data.Theme(combo)) {
                    DTTOPTS options{};
                    options.dwSize = sizeof(options);
                    options.dwFlags = DTT_TEXTCOLOR;
                    options.crText = textColour;
                    DrawThemeTextEx(theme, dc, kDropDownItemPart, 0, text.c_str(), -1, flags, &r, &options);
                } else {
                    SetBkMode(dc, TRANSPARENT);
                    DrawTextW(dc, text.c_str(), -1, &r, flags);
                }
            }
        }
    }
    bool highlighted = false;
    if (state != kStateDisabled) {
        const bool focused = GetFocus() == combo;
        // The focus rectangle is left out while the list is dropped.
        if (focused && !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0)) DrawFocusRect(dc, &info.rcItem);
        highlighted = focused || state == kStateHot;
    }
    HPEN pen = state == kStateDisabled ? c.disabledBorderPen
               : highlighted           ? c.hotBorderPen
                                       : c.borderPen;
    RECT button = info.rcButton;
    button.left -= 1;
    ComboArrow(combo, dc, data, button, state);
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    const int saved = SaveDC(dc);
    // The inside is clipped out so only the outer 1-pixel ring of the rounded frame is drawn. The
    // DC is restored right after.
    ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    const int radius = CornerRadius();
    DrawRoundRectFrame(dc, client, pen, HBRUSH(GetStockObject(NULL_BRUSH)), radius, radius);
    RestoreDC(dc, saved);
}

LRESULT CALLBACK ComboBoxSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR ref) {
    auto& d = *reinterpret_cast<ThemedControlData*>(ref);
    // Simple combos are never animated, so their running animations are not stopped.
    if (d.comboKind != CBS_SIMPLE) StopAnimationsOn(window, message);
    LRESULT result = 0;
    if (ThemedLifecycle(window, message, wParam, lParam, ComboBoxSubclassProc, id, ref, result))
        return result;
    if (!CustomColorsActive()) return DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        const int state = ComboState(window);
        const bool animate = ClientAreaAnimation();
        // A drop-down list without animation uses the buffered path, which also records lastState.
        if (d.comboKind == CBS_DROPDOWNLIST && !animate) {
            PaintBuffered(window, d.buffer, d, BufferedDropDownList);
            return 0;
        }
        PAINTSTRUCT ps{};
        HDC dc = BeginPaint(window, &ps);
        if (!dc) return 0;
        // Simple combos are always painted directly, and the other kinds whenever animation is
        // off.
        if (d.comboKind == CBS_SIMPLE || !animate) {
            DrawComboBox(window, dc, d, state);
            d.lastState = state;
        } else {
            // The fade takes its duration from the theme's drop-down button part, between the last
            // painted state and the current one.
            AnimateState(window, dc, d.Theme(window), CP_DROPDOWNBUTTONRIGHT, d.lastState, state,
                         d.lastState, [&](HDC target, int s) {
                             if (d.comboKind == CBS_DROPDOWNLIST) DrawDropDownList(window, target, d, s);
                             else DrawComboBox(window, target, d, s);
                         });
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ENABLE: {
        // The default handling runs first, then a repaint is requested so the disabled colours
        // show.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE);
        return result;
    }
    case WM_ERASEBKGND:
        // The erase is reported done, and never forwarded, unless a non-animated drop-down list
        // gets it on a DC other than the paint buffer's.
        return ClientAreaAnimation() || d.comboKind != CBS_DROPDOWNLIST || HDC(wParam) == d.buffer.dc;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace DarkMode
