// XSkinTooltip: the skin's tooltip, one per root skin (child skins use their root's).
//
// Three styles, chosen by the skin document's Head (TooltipStyle):
//   0 "control": a hidden static control (ID XSKIN_TOOLTIP_ID) inside the skin itself, shown
//                under or over the hovered control; it composes over every layer;
//   1 "window":  a small top-most pop-up window next to the mouse cursor, kept inside the
//                monitor's work area;
//   2 "hide":    no tooltips.
// The skin's message window decides when to show and hide (XXSkin::ShowTooltip,
// XXSkin::HideTooltip and the tooltip timers); this class builds, lays out and draws. UI thread
// only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"

// The tooltip names its window operation CreateWindow; the system header's macro of that name
// (nothing here uses it) would turn it into CreateWindowW.
#undef CreateWindow

class XXSkin;
class XStatic;
class XFont;
class AControlBase;

// The control-ID name and number of the control-style tooltip's static.
constexpr const wchar_t* XSKIN_TOOLTIP_ID_NAME = L"XSKIN_TOOLTIP_ID";
constexpr int32_t XSKIN_TOOLTIP_ID = -1;
// Window class of the window-style tooltip.
constexpr const wchar_t* XSKIN_TOOLTIP_CLASS = L"XSkinTooltip";
// How long an auto-hiding tooltip stays, in milliseconds.
constexpr UINT XSKIN_TOOLTIP_AUTOHIDE_MS = 3000;
// The show timer's period for a tooltip that is to appear at once, in milliseconds.
constexpr UINT XSKIN_TOOLTIP_IMMEDIATE_MS = 1;

// Tooltip styles (the Head's TooltipStyle) and positions (TooltipPosition).
enum XTooltipStyle : int32_t { XTOOLTIP_CONTROL = 0, XTOOLTIP_WINDOW = 1, XTOOLTIP_HIDE = 2 };
enum XTooltipPosition : int32_t {
    XTOOLTIP_BOTTOM = 0, XTOOLTIP_TOP = 1, XTOOLTIP_LEFT = 2, XTOOLTIP_RIGHT = 3
};

// The skin document of the control-style tooltip for a font face: the face is inserted as XML
// attribute text (escaped), so that any face gives a document that parses to exactly that
// FontFace.
XString MakeTooltipDocument(const XString& face);
// The face the control-style tooltip asks for: the system icon-title font's
// (GetIconTitleFontFace), or the face forced by SetTooltipFaceOverride.
XString TooltipFontFace();
// Forces the face of TooltipFontFace (tests); null asks the system again.
void SetTooltipFaceOverride(const wchar_t* face);

class XSkinTooltip {
public:
    XSkinTooltip() = default;
    XSkinTooltip(const XSkinTooltip&) = delete;
    XSkinTooltip& operator=(const XSkinTooltip&) = delete;

    // The window's message handler: WM_PAINT copies the back buffer; WM_MOUSEMOVE (the mouse
    // reached the tooltip) hides the tooltip. True when handled, with result.
    virtual bool ProcessWindowMessage(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    // Releases the text and the font, and destroys the window when it still exists.
    virtual ~XSkinTooltip();

    // Builds the control-style tooltip in skin: parses the tooltip document, defines
    // XSKIN_TOOLTIP_ID (-1) in its control-ID table, creates the static under its root and flags
    // it as the overlay control. False when the tooltip has an owner already, or the document
    // or the static cannot be made.
    bool Create(XXSkin* skin);
    // Builds the window-style tooltip: registers the class once, creates the pop-up window and
    // the icon-title font at the tooltip's DPI. True when the window exists (false when it
    // existed before).
    bool CreateWindow();
    // Shows text for the hovered control in the current style; nothing in the hide style.
    void Show(AControlBase* hovered, const XString& tooltipText);
    // Lays out, draws and shows the window-style tooltip next to the cursor; nothing is shown
    // when no place in the work area leaves the cursor uncovered.
    void ShowInWindow(const XString& tooltipText);
    // Hides the tooltip control (when shown) and the window.
    void Hide();
    // The text the tooltip shows (the control's text, or the window's last text).
    XString ShownText() const;
    // Forgets the tooltip control, destroys the window and deletes the bitmap.
    void Destroy();

    HWND window = nullptr;                // the window style's pop-up window
    std::shared_ptr<XFont> font;          // font of the window style
    XString text;                         // text last shown in the window
    std::unique_ptr<XBitmap> bitmap;      // the window's back buffer, 24 bits per pixel
    POINT cursorAtShow{};                 // cursor position when the window was last laid out
    XStatic* tooltipControl = nullptr;    // the control style's static (in the skin's tree)
    XXSkin* owner = nullptr;              // the root skin
    int32_t style = XTOOLTIP_CONTROL;
    int32_t position = XTOOLTIP_BOTTOM;
    COLORREF backgroundColour = 0x00BCFFF1;
    COLORREF textColour = 0;
    int32_t showDelay = 0;                // milliseconds
    int32_t fontKind = 0;                 // 0 GDI, 2 DirectWrite
    int32_t dpi = 0;                      // the skin's DPI; 0 means the system DPI

private:
    // Hides the tooltip control as the skin's hide does (layout node hidden, re-layout queued).
    void HideControl();
    // Draws the window's back buffer for a window of width x height.
    void DrawWindowBitmap(int width, int height);
    int EffectiveTooltipDpi() const;
    static LRESULT CALLBACK WindowProc(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
};
