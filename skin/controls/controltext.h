// XControlText: the text part of a skin control.
//
// It reads the text and font attributes of the control's element, builds the fonts for the
// skin's DPI, zoom and font engine (or two markup layouts when HtmlText is set, and a shadow
// object when TextShadow is set), and draws the text into the control's bitmap when the painter
// asks for it. It also hands out a GDI font of its description, measures the text for the
// control base and tells whether a text would be cut short by an ellipsis. Owned by its control;
// UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "common/xstring.h"
#include "image/bitmap.h"
#include "skin/controls/font.h"
#include "skin/controls/htmltext.h"
#include "skin/controls/textshadow.h"
#include "skin/skintypes.h"

class AControlBase;
class XXmlElement;

// The default format: vertically centred single line; under right-to-left also right-aligned.
constexpr uint32_t XTEXT_DEFAULT_FORMAT = DT_VCENTER | DT_SINGLELINE;
constexpr uint32_t XTEXT_DEFAULT_FORMAT_RTL = DT_VCENTER | DT_SINGLELINE | DT_RIGHT;
// The formats of the two parts of a menu text.
constexpr uint32_t XTEXT_MENU_LABEL_FORMAT = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr uint32_t XTEXT_MENU_SHORTCUT_FORMAT = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
// Colours of a disabled text, normally and for a menu text in dark mode, and of a menu text in
// dark mode.
constexpr uint32_t XTEXT_DISABLED_COLOUR = 0x808080;
constexpr uint32_t XTEXT_DARK_MENU_DISABLED_COLOUR = 0x707070;
constexpr uint32_t XTEXT_DARK_MENU_COLOUR = 0xFFFFFF;
// colorHover when no hover colour is set.
constexpr int32_t XTEXT_NO_COLOUR = -1;
// The width markup text is measured at for its natural size, and the height wrapped text is
// measured in.
constexpr int XTEXT_MEASURE_EXTENT = 0xFFFF;
// The colour the text is drawn in for a shadow's mask.
constexpr uint32_t XTEXT_MASK_COLOUR = 0xFFFFFF;

// The text attributes of a control.
struct XTextAttrs {
    int32_t htmlText = 0;                               // the text is markup
    uint32_t colorDisabled = XTEXT_DISABLED_COLOUR;
    int32_t colorHover = XTEXT_NO_COLOUR;
    XString text;
    int32_t drawCount = 1;                              // times the text is drawn over itself
    uint32_t format = XTEXT_DEFAULT_FORMAT;             // DrawText flags plus XFONT_VCENTER_BLOCK
    int32_t underlineHover = 0;
    int32_t anyUnderline = 0;                           // underline or underlineHover is set
    XString shadowSpec;                                 // the TextShadow value
    uint8_t menuText = 0;                               // a menu entry with a right-aligned part
};

class XControlText {
public:
    explicit XControlText(XSkinSettings* settings);
    virtual ~XControlText();
    XControlText(const XControlText&) = delete;
    XControlText& operator=(const XControlText&) = delete;

    // Frees fonts, layouts, the shadow and the GDI font; desc and attrs return to their
    // defaults. The measuring DC and the engine stay.
    void Reset();
    // Reads the text and font attributes of element (null: every attribute absent) and builds
    // the text part. control (may be null) gives the skin's default font, the language lookup
    // and the error reports. False after an error.
    bool LoadAttributes(AControlBase* control, const XXmlElement* element, int engine);
    // Builds everything from a description and attributes; errors go to control when given.
    bool Create(AControlBase* control, const XFontDesc& desc, const XTextAttrs& attrs, int engine);
    // Stores the text and gives it to the markup layouts (markup as written, angle brackets).
    bool SetText(const XString& text);
    const XString& GetText() const { return attrs.text; }

    // Draws the text into bitmap: textRect in bitmap coordinates, clipRect the part to repaint
    // (may be null), textPadding insets (left, top, right, bottom), the enabled look, the hover
    // state, opacity 0-255 and right-to-left. Always true.
    bool Draw(XBitmap* bitmap, const RECT& textRect, const RECT* clipRect, const RECT& textPadding,
              int enabled, int hover, int alpha, int rtl);
    // One drawing pass of the stored text in a colour, shadows included. Always true.
    bool DrawToBitmap(XBitmap* bitmap, const RECT& textRect, const RECT* clipRect,
                      const RECT& textPadding, COLORREF colour, int alpha, int hover, int rtl);
    // The plain or markup text at a position; shadowPass draws markup in white.
    void DrawTextAt(HDC hdc, int x, int y, int width, int height, const RECT& textPadding,
                    COLORREF colour, int alpha, int hover, int shadowPass, const RECT* clipRect,
                    int rtl);
    // A GDI font of the description at the zoomed DPI, made on first use; the text part keeps
    // it.
    HFONT GetHFont();
    // Whether text laid out in rect with format would be cut by an ellipsis.
    bool IsTextTruncated(const XString& text, const RECT& rect, uint32_t format);
    // An attribute of element, tried first with "D" appended in dark mode.
    bool GetTextAttr(const XXmlElement* element, const wchar_t* name, XString& value) const;
    // The natural size of the text (wrapWidth <= 0), or its size wrapped at wrapWidth.
    SIZE MeasureText(int wrapWidth);
    // The memory DC the text is measured with, made on first use.
    HDC GetMeasureDC();
    // The DPI fonts are made for: the skin's DPI (the system DPI for 0) times its zoom.
    int ZoomedDpi() const;

    XSkinSettings* settings;
    std::shared_ptr<XFont> font;            // plain text only
    std::shared_ptr<XFont> hoverFont;       // plain text with an underline attribute
    std::unique_ptr<XHtmlText> htmlText;    // markup only
    std::unique_ptr<XHtmlText> htmlTextHover;
    std::unique_ptr<XTextShadow> shadow;
    HDC measureDC = nullptr;
    XFontDesc desc;
    XTextAttrs attrs;
    HFONT hfont = nullptr;
    int32_t engine = 0;

private:
    std::shared_ptr<XFont> MakeFont(int fontEngine, const XString& face, float size, int bold,
                                    int underline, int italic, int alphaMode);
    std::unique_ptr<XHtmlText> MakeHtmlText(int fontEngine, const XString& face, float size,
                                            int bold, int underline, int italic, uint32_t colour);
    void DrawPass(XBitmap* bitmap, const XString& text, uint32_t format, const RECT& textRect,
                  const RECT* clipRect, const RECT& textPadding, COLORREF colour, int alpha,
                  int hover, int rtl);
    void DrawTextPart(HDC hdc, const XString& text, uint32_t format, int x, int y, int width,
                      int height, const RECT& textPadding, COLORREF colour, int alpha, int hover,
                      int shadowPass, const RECT* clipRect, int rtl);
    void DrawShadow(XBitmap* bitmap, HDC hdc, const XString& text, uint32_t format,
                    const RECT& textRect, const RECT* clipRect, const RECT& textPadding, int alpha,
                    int hover, int rtl);
};

// The flags of a TextFormat value: names separated by commas, compared exactly; unknown names
// are ignored. Under right-to-left the mirrored column applies, DT_RIGHT is added to a single
// line that is neither centred nor named "right", and DT_RTLREADING is always added. True.
bool ParseTextFormat(const wchar_t* text, uint32_t& format, bool rtl);
