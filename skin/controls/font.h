// Fonts of skin texts: the abstract XFont with a GDI back end (XFontGDI) and a DirectWrite back
// end drawing through Direct2D into a device context (XFontDW).
//
// Both back ends take the DrawText flags of user32 (DT_...) plus one flag of their own,
// XFONT_VCENTER_BLOCK (bit 31), which centres a block of text vertically in its rectangle.
// A font is made by CreateXFont and is usable after XFont::Create. Fonts are held by shared
// pointers; everything runs on the UI thread.
#pragma once
#include <windows.h>

#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <memory>

#include "common/xcomptr.h"
#include "common/xstring.h"

// Font engines of the skin settings.
constexpr int XFONT_ENGINE_GDI = 0;
constexpr int XFONT_ENGINE_DIRECTWRITE = 2;

// Format bit 31: centre the text block vertically in the rectangle.
constexpr uint32_t XFONT_VCENTER_BLOCK = 0x80000000u;

// The rectangle measuring is done in when no width or height limits the text.
constexpr int XFONT_MEASURE_EXTENT = 0xFFFF;

// The error code a DirectWrite font keeps for a failed DirectWrite or Direct2D call.
constexpr uint32_t XFONT_ERR_SYSTEM_CALL = 0xBAD10001;

// The characters of the locale-name buffer of XFontDWParams.
constexpr int XFONT_LOCALE_NAME_CHARS = 85;

class XFont {
public:
    virtual ~XFont() = default;
    // Builds the font: face, size in points, weight 700 when bold, italic, underline, for a DPI.
    // alphaMode asks the DirectWrite back end to draw with premultiplied alpha. False when the
    // font cannot be made.
    virtual bool Create(const XString& face, float size, int bold, int italic, int underline,
                        int dpi, uint8_t alphaMode) = 0;
    virtual void SetBold(int bold) = 0;
    virtual void SetUnderline(int underline) = 0;
    // The colour (0x00BBGGRR) and opacity (0-255) of later drawing.
    virtual void SetColor(COLORREF colour, int alpha) = 0;
    // Draws length characters of text (-1: up to the terminator) into rect with the format
    // flags; clip (may be null) limits the drawing further.
    virtual void DrawText(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                          uint32_t format, const RECT* clip) = 0;
    // The extent of the text laid out in a 0xFFFF x 0xFFFF rectangle.
    virtual SIZE MeasureText(HDC hdc, const wchar_t* text, int length, uint32_t format) = 0;
    // The rectangle the text takes when laid out in rect.
    virtual RECT MeasureTextRect(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                                 uint32_t format) = 0;
};

// The GDI font height of a size in points at a DPI: -(dpi * size / 72), truncated.
int XFontHeight(float size, int dpi);

// A new, not yet created font of an engine: XFontGDI for 0, XFontDW for 2 (not in the reduced
// build); an empty pointer for every other engine.
std::shared_ptr<XFont> CreateXFont(int engine);

// The GDI back end: CreateFontW and DrawTextW.
class XFontGDI : public XFont {
public:
    XFontGDI() = default;
    ~XFontGDI() override;
    XFontGDI(const XFontGDI&) = delete;
    XFontGDI& operator=(const XFontGDI&) = delete;

    // CreateFontW with height -(dpi * size / 72), truncated; alphaMode is not used.
    bool Create(const XString& face, float size, int bold, int italic, int underline, int dpi,
                uint8_t alphaMode) override;
    // A GDI font keeps the weight and underline it was made with.
    void SetBold(int bold) override {}
    void SetUnderline(int underline) override {}
    // Stores the colour; GDI text has no opacity.
    void SetColor(COLORREF value, int alpha) override { colour = value; }
    void DrawText(HDC hdc, const wchar_t* text, int length, const RECT& rect, uint32_t format,
                  const RECT* clip) override;
    SIZE MeasureText(HDC hdc, const wchar_t* text, int length, uint32_t format) override;
    RECT MeasureTextRect(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                         uint32_t format) override;

    HFONT font = nullptr;   // owned
    COLORREF colour = 0;
};

#if !TOVIK_REDUCED
// What the resources of a DirectWrite font are built from.
struct XFontDWParams {
    // Face "System", 9 points at 96 DPI, the user's locale name, or the icon-title font's face
    // and size where the system reports it.
    XFontDWParams();

    XString face;
    float size;
    int dpi;
    XString localeName;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool alphaMode = false;
    COLORREF colour = 0;
    int alpha = 255;
};

// The DirectWrite back end: a text format for the font, a text layout for each drawing or
// measuring, and a software Direct2D DC render target bound to the target DC at each drawing.
class XFontDW : public XFont {
public:
    XFontDW() = default;
    ~XFontDW() override = default;
    XFontDW(const XFontDW&) = delete;
    XFontDW& operator=(const XFontDW&) = delete;

    bool Create(const XString& face, float size, int bold, int italic, int underline, int dpi,
                uint8_t alphaMode) override;
    // Rebuild the resources when the value changes.
    void SetBold(int bold) override;
    void SetUnderline(int underline) override;
    // Replaces the brush when colour or opacity changes.
    void SetColor(COLORREF colour, int alpha) override;
    void DrawText(HDC hdc, const wchar_t* text, int length, const RECT& rect, uint32_t format,
                  const RECT* clip) override;
    SIZE MeasureText(HDC hdc, const wchar_t* text, int length, uint32_t format) override;
    RECT MeasureTextRect(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                         uint32_t format) override;

    // Releases the resources and builds them again from p; false (with lastError set for a
    // failed call) when the text format or the render target cannot be made.
    bool CreateResources(const XFontDWParams& p);
    // A text layout of the text for the rectangle's size with the format's prefix, underline,
    // wrapping, trimming and alignment; processed receives the text as laid out (prefix
    // ampersands removed).
    bool BuildLayout(const wchar_t* text, int length, const RECT& rect, uint32_t format,
                     XComPtr<IDWriteTextLayout>& layout, XString& processed);

    XFontDWParams params;
    uint32_t lastError = 0;
    HRESULT lastResult = S_OK;
    XComPtr<IDWriteFactory> dwriteFactory;
    XComPtr<IDWriteTextFormat> textFormat;
    XComPtr<ID2D1Factory> d2dFactory;
    XComPtr<ID2D1DCRenderTarget> renderTarget;
    XComPtr<ID2D1SolidColorBrush> brush;

private:
    void MakeBrush();
    void SetError(HRESULT result) {
        lastError = XFONT_ERR_SYSTEM_CALL;
        lastResult = result;
    }
};

// The process-wide DirectWrite and Direct2D factories, created together on first use (a failed
// one is tried again on the next call). False when either is missing.
bool GetTextFactories(XComPtr<IDWriteFactory>& dwrite, XComPtr<ID2D1Factory>& d2d);
#endif
