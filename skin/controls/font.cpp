/*
 * Implements the two text engines behind XFont: a GDI engine built on a CreateFontW font and
 * DrawTextW, and, unless TOVIK_REDUCED is set, a DirectWrite engine that turns DrawText format
 * flags into a text layout drawn through a Direct2D DC render target. CreateXFont picks the
 * engine, and both engines turn a point size into pixels as points * dpi / 72. The DirectWrite
 * fonts share one process-wide pair of factories, made on first use under a lock. Each DirectWrite
 * font owns its text format, render target and brush. Create, SetBold and SetUnderline rebuild all
 * three, while SetColor only remakes the brush.
 */
#include "skin/controls/font.h"

#include <mutex>
#include <vector>

#include "skin/controls/textmath.h"

namespace {

// Format flags the fonts never hand to DrawTextW: the text buffers are the callers' and are
// not to be written.
constexpr uint32_t kNeverPassed = DT_MODIFYSTRING;

// Extents of a rectangle; they are negative when the rectangle is inverted, which the drawing
// paths treat as nothing to draw.
int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Selects a font, a text colour and the transparent mode into a DC and restores them again.
class GdiTextState {
public:
    // Members initialise in declaration order, so the background mode is set first, then the
    // colour, then the font, and each previous value is kept for the destructor.
    GdiTextState(HDC hdc, HFONT font, COLORREF colour)
        : dc(hdc),
          oldMode(SetBkMode(hdc, TRANSPARENT)),
          oldColour(SetTextColor(hdc, colour)),
          oldFont(SelectObject(hdc, font)) {}
    // Each call returns NULL or HGDI_ERROR when selecting the font failed and 0 when setting the
    // mode failed; in those cases nothing is put back.
    ~GdiTextState() {
        if (oldFont && oldFont != HGDI_ERROR) SelectObject(dc, oldFont);
        SetTextColor(dc, oldColour);
        if (oldMode) SetBkMode(dc, oldMode);
    }
    GdiTextState(const GdiTextState&) = delete;
    GdiTextState& operator=(const GdiTextState&) = delete;

private:
    HDC dc;
    int oldMode;
    COLORREF oldColour;
    HGDIOBJ oldFont;
};

// Flags left out when measuring: the extent of a text does not depend on its vertical place,
// but some GDI implementations move the measured bottom by it.
constexpr uint32_t kVerticalPlacement = DT_VCENTER | DT_BOTTOM;

// DrawTextW over a caller's constant text (DT_MODIFYSTRING is never passed).
int CallDrawText(HDC hdc, const wchar_t* text, int length, RECT* rect, uint32_t format) {
    if (format & DT_CALCRECT) format &= ~kVerticalPlacement;
    return ::DrawTextW(hdc, const_cast<wchar_t*>(text), length, rect, UINT(format & ~kNeverPassed));
}

// Moves rect's top down so that the measured text block sits in its vertical middle.
void CentreBlock(HDC hdc, const wchar_t* text, int length, RECT& rect, uint32_t format) {
    // Measures a copy so that rect keeps its width and bottom. For example, with an available
    // height of 100 and a measured block of 40, the top moves down by 30. A block as tall as the
    // rect or taller leaves it unchanged.
    RECT measured = rect;
    CallDrawText(hdc, text, length, &measured, format | DT_CALCRECT);
    const int available = Height(rect);
    const int used = Height(measured);
    if (used < available) rect.top += (available - used) / 2;
}

}  // namespace

// Negative heights ask GDI for the character height rather than the cell height. For example, 9
// points at 96 DPI gives 9 * 96 / 72 = 12, so the result is -12.
int XFontHeight(float size, int dpi) {
    const float pixels = float(dpi) * size / 72.0f;
    return -TruncToInt(pixels);
}

std::shared_ptr<XFont> CreateXFont(int engine) {
    // Any other engine value, and DirectWrite in a TOVIK_REDUCED build, yields an empty pointer,
    // which callers must check.
    if (engine == XFONT_ENGINE_GDI) return std::make_shared<XFontGDI>();
#if !TOVIK_REDUCED
    if (engine == XFONT_ENGINE_DIRECTWRITE) return std::make_shared<XFontDW>();
#endif
    return {};
}

// --- GDI ---------------------------------------------------------------------------------------

XFontGDI::~XFontGDI() {
    if (font) DeleteObject(font);
}

bool XFontGDI::Create(const XString& face, float size, int bold, int italic, int underline,
                      int dpi, uint8_t alphaMode) {
    // Calling Create again replaces the old font. If CreateFontW fails, the old font is already
    // gone, font stays null, and drawing and measuring then do nothing.
    if (font) DeleteObject(font);
    font = CreateFontW(XFontHeight(size, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL,
                       italic ? TRUE : FALSE, underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                       face.GetString());
    return font != nullptr;
}

void XFontGDI::DrawText(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                        uint32_t format, const RECT* clip) {
    // Empty or inverted rects and missing DC, text or font draw nothing and leave the clip
    // untouched.
    if (Width(rect) <= 0 || Height(rect) <= 0 || !hdc || !text || !font) return;
    if (clip) IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom);
    {
        GdiTextState state(hdc, font, colour);
        RECT target = rect;
        // Only the top edge moves, so DT_VCENTER and DT_BOTTOM in format still act within the
        // shortened rect.
        if (format & XFONT_VCENTER_BLOCK) CentreBlock(hdc, text, length, target, format);
        CallDrawText(hdc, text, length, &target, format);
    }
    // Passing null removes the DC's clip region entirely rather than restoring whatever region it
    // had before the call.
    if (clip) SelectClipRgn(hdc, nullptr);
}

SIZE XFontGDI::MeasureText(HDC hdc, const wchar_t* text, int length, uint32_t format) {
    // A length of 0 or an empty string gives a zero size. A negative length with non-empty text
    // reaches DrawTextW, which then reads up to the terminator.
    if (!text || length == 0 || !*text || !hdc || !font) return SIZE{0, 0};
    // DT_CALCRECT shrinks this large square to the text's extent; with DT_WORDBREAK its width is
    // also the wrap width.
    RECT r{0, 0, XFONT_MEASURE_EXTENT, XFONT_MEASURE_EXTENT};
    GdiTextState state(hdc, font, colour);
    CallDrawText(hdc, text, length, &r, format | DT_CALCRECT);
    return SIZE{Width(r), Height(r)};
}

RECT XFontGDI::MeasureTextRect(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                               uint32_t format) {
    // When the DC, text or font is missing, the input rect comes back unchanged, not an empty one.
    RECT result = rect;
    if (!text || !hdc || !font) return result;
    GdiTextState state(hdc, font, colour);
    // Centring before measuring makes the returned rect show where the drawn text would actually
    // sit.
    if (format & XFONT_VCENTER_BLOCK) CentreBlock(hdc, text, length, result, format);
    CallDrawText(hdc, text, length, &result, format | DT_CALCRECT);
    return result;
}

#if !TOVIK_REDUCED
// --- DirectWrite ---------------------------------------------------------------------------------

namespace {

// The DPI of the Direct2D render target. Sizes handed to DirectWrite are already in pixels of
// the target DPI (points * dpi / 72), so one DIP must be one pixel whatever the system DPI is.
constexpr float kRenderTargetDpi = 96.0f;

// Process-wide factories, released only when static objects are destroyed at exit.
struct TextFactories {
    std::mutex lock;
    IDWriteFactory* dwrite = nullptr;
    ID2D1Factory* d2d = nullptr;
    ~TextFactories() {
        if (dwrite) dwrite->Release();
        if (d2d) d2d->Release();
    }
};

TextFactories& Factories() {
    static TextFactories factories;
    return factories;
}

}  // namespace

// Each factory is made once. A failed creation leaves its pointer null and is tried again on the
// next call. Both out pointers are assigned even on failure, and the result is true only when both
// factories exist.
bool GetTextFactories(XComPtr<IDWriteFactory>& dwrite, XComPtr<ID2D1Factory>& d2d) {
    TextFactories& f = Factories();
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.dwrite) {
        IUnknown* made = nullptr;
        if (SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                          &made)) &&
            made)
            f.dwrite = static_cast<IDWriteFactory*>(made);
    }
    if (!f.d2d) {
        void* made = nullptr;
        if (SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory),
                                        nullptr, &made)) &&
            made)
            f.d2d = static_cast<ID2D1Factory*>(made);
    }
    dwrite = f.dwrite;
    d2d = f.d2d;
    return f.dwrite && f.d2d;
}

// Starts from System at 9 points and 96 DPI. The user's locale name and the icon title font
// replace these defaults when the system calls succeed.
XFontDWParams::XFontDWParams() : face(L"System"), size(9.0f), dpi(96) {
    wchar_t locale[XFONT_LOCALE_NAME_CHARS] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SNAME, locale, XFONT_LOCALE_NAME_CHARS) > 0) {
        // Guards against a locale name that fills the buffer without a terminator.
        locale[XFONT_LOCALE_NAME_CHARS - 1] = 0;
        localeName = locale;
    }
    LOGFONTW iconFont{};
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(iconFont), &iconFont, 0)) {
        iconFont.lfFaceName[LF_FACESIZE - 1] = 0;
        face = iconFont.lfFaceName;
        // Converts the font's pixel height at 96 DPI to points. For example, an lfHeight of -12
        // gives 12 * 72 / 96 = 9 points.
        size = float(-int64_t(iconFont.lfHeight) * 72) / 96.0f;
    }
}

bool XFontDW::Create(const XString& face, float size, int bold, int italic, int underline,
                     int dpi, uint8_t alphaMode) {
    // Starts from fresh defaults, so only the fields set below come from the arguments, and
    // everything else in params returns to its XFontDWParams default.
    XFontDWParams p;
    p.face = face;
    p.size = size;
    p.dpi = dpi;
    p.bold = bold != 0;
    p.italic = italic != 0;
    p.underline = underline != 0;
    p.alphaMode = alphaMode != 0;
    return CreateResources(p);
}

bool XFontDW::CreateResources(const XFontDWParams& p) {
    // Everything is released before the rebuild so that a failure below leaves the font without
    // resources. DrawText and MeasureTextRect then return early.
    brush.Release();
    renderTarget.Release();
    textFormat.Release();
    d2dFactory.Release();
    dwriteFactory.Release();
    const XFontDWParams copy = p;   // p may be this font's own params
    params = copy;
    if (!GetTextFactories(dwriteFactory, d2dFactory)) return false;

    // The size in DIPs equals pixels because the render target runs at 96 DPI. For example, 9
    // points at 144 DPI gives 18.
    const float dips = float(params.dpi) * params.size / 72.0f;
    HRESULT hr = dwriteFactory->CreateTextFormat(
        params.face.GetString(), nullptr, params.bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
        params.italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
        DWRITE_FONT_STRETCH_NORMAL, dips, params.localeName.GetString(), &textFormat);
    if (FAILED(hr) || !textFormat) {
        SetError(FAILED(hr) ? hr : E_FAIL);
        textFormat.Release();
        return false;
    }
    D2D1_RENDER_TARGET_PROPERTIES props{};
    props.type = D2D1_RENDER_TARGET_TYPE_SOFTWARE;
    props.pixelFormat.format = DXGI_FORMAT_B8G8R8A8_UNORM;
    props.pixelFormat.alphaMode =
        params.alphaMode ? D2D1_ALPHA_MODE_PREMULTIPLIED : D2D1_ALPHA_MODE_IGNORE;
    props.dpiX = kRenderTargetDpi;
    props.dpiY = kRenderTargetDpi;
    props.usage = D2D1_RENDER_TARGET_USAGE_NONE;
    props.minLevel = D2D1_FEATURE_LEVEL_DEFAULT;
    hr = d2dFactory->CreateDCRenderTarget(&props, &renderTarget);
    if (FAILED(hr) || !renderTarget) {
        SetError(FAILED(hr) ? hr : E_FAIL);
        renderTarget.Release();
        textFormat.Release();
        return false;
    }
    // A brush only exists after the render target does; SetColor before this point just records
    // the colour in params.
    MakeBrush();
    return true;
}

void XFontDW::MakeBrush() {
    brush.Release();
    if (!renderTarget) return;
    // COLORREF keeps red in the low byte, so 0x0000FF gives r = 1 and b = 0. Alpha is scaled from
    // 0-255 to 0-1.
    const COLORREF c = params.colour;
    D2D1_COLOR_F colour;
    colour.r = float(c & 0xFF) / 255.0f;
    colour.g = float((c >> 8) & 0xFF) / 255.0f;
    colour.b = float((c >> 16) & 0xFF) / 255.0f;
    colour.a = float(params.alpha) / 255.0f;
    renderTarget->CreateSolidColorBrush(&colour, nullptr, &brush);
}

void XFontDW::SetBold(int bold) {
    // An unchanged value costs nothing; any change rebuilds the text format, render target and
    // brush.
    if (params.bold == (bold != 0)) return;
    params.bold = bold != 0;
    CreateResources(params);
}

void XFontDW::SetUnderline(int underline) {
    if (params.underline == (underline != 0)) return;
    params.underline = underline != 0;
    CreateResources(params);
}

void XFontDW::SetColor(COLORREF colour, int alpha) {
    // Colour lives only in the brush, so the text format and render target stay as they are.
    if (params.colour == colour && params.alpha == alpha) return;
    params.colour = colour;
    params.alpha = alpha;
    if (renderTarget) MakeBrush();
}

bool XFontDW::BuildLayout(const wchar_t* text, int length, const RECT& rect, uint32_t format,
                          XComPtr<IDWriteTextLayout>& layout, XString& processed) {
    layout.Release();
    if (!text || !dwriteFactory || !textFormat) return false;
    // A negative length means the text runs to its terminator.
    if (length < 0) length = lstrlenW(text);
    int prefixIndex = -1;
    // Mimics GDI prefix handling: "&&" becomes "&", and a lone "&" is dropped while the next
    // character is marked for underlining. For example, "Sa&ve && Exit" becomes "Save & Exit" with
    // index 2 ('v') underlined. A trailing "&" is dropped, and when several prefixes appear, the
    // last one wins.
    if (!(format & DT_NOPREFIX)) {
        std::vector<wchar_t> out;
        out.reserve(size_t(length));
        for (int i = 0; i < length; ++i) {
            const wchar_t c = text[i];
            if (c != L'&') {
                out.push_back(c);
            } else if (i + 1 < length && text[i + 1] == L'&') {
                out.push_back(L'&');
                ++i;
            } else if (i + 1 < length) {
                prefixIndex = int(out.size());
            }
        }
        processed = XString(out.data(), int(out.size()));
    } else {
        processed = XString(text, length);
    }
    // The layout box is the rect's size; drawing and measuring both place text relative to its
    // top-left corner.
    const UINT32 count = UINT32(processed.GetLength());
    HRESULT hr = dwriteFactory->CreateTextLayout(processed.GetString(), count, textFormat,
                                                 float(Width(rect)), float(Height(rect)), &layout);
    if (FAILED(hr) || !layout) {
        SetError(FAILED(hr) ? hr : E_FAIL);
        layout.Release();
        return false;
    }
    if (params.underline) layout->SetUnderline(TRUE, DWRITE_TEXT_RANGE{0, count});
    if (prefixIndex >= 0) layout->SetUnderline(TRUE, DWRITE_TEXT_RANGE{UINT32(prefixIndex), 1});

    // DT_SINGLELINE overrides DT_WORDBREAK, as it does in GDI.
    const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    layout->SetWordWrapping(wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);

    DWRITE_TRIMMING trimming{};
    bool trim = true;
    // Path ellipsis is checked first, then end, then word, so only one trimming mode applies. The
    // backslash delimiter keeps the last path element visible.
    if (format & DT_PATH_ELLIPSIS) {
        trimming.granularity = DWRITE_TRIMMING_GRANULARITY_CHARACTER;
        trimming.delimiter = L'\\';
        trimming.delimiterCount = 1;
    } else if (format & DT_END_ELLIPSIS) {
        trimming.granularity = DWRITE_TRIMMING_GRANULARITY_CHARACTER;
    } else if (format & DT_WORD_ELLIPSIS) {
        trimming.granularity = DWRITE_TRIMMING_GRANULARITY_WORD;
    } else {
        trim = false;
    }
    if (trim) {
        XComPtr<IDWriteInlineObject> sign;
        dwriteFactory->CreateEllipsisTrimmingSign(layout, &sign);
        layout->SetTrimming(&trimming, sign);
    }

    // Horizontal: centre wins over right, and neither flag leaves the layout's default leading
    // alignment.
    if (format & DT_CENTER)
        layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    else if (format & DT_RIGHT)
        layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);

    // Vertical placement applies only to single-line text; with both flags set, DT_BOTTOM wins
    // because it is set last.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
        if (format & DT_BOTTOM) layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_FAR);
    }
    // Block centring applies to multi-line text too and overrides the single-line choice above.
    if (format & XFONT_VCENTER_BLOCK) layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    return true;
}

void XFontDW::DrawText(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                       uint32_t format, const RECT* clip) {
    if (Width(rect) <= 0 || Height(rect) <= 0 || !hdc || !renderTarget || !brush) return;
    XComPtr<IDWriteTextLayout> layout;
    XString processed;
    if (!BuildLayout(text, length, rect, format, layout, processed)) return;
    // Binding to rect makes the layout origin (0, 0) the rect's top-left corner in the DC.
    const HRESULT hr = renderTarget->BindDC(hdc, &rect);
    if (FAILED(hr)) {
        SetError(hr);
        return;
    }
    renderTarget->BeginDraw();
    const D2D1_MATRIX_3X2_F identity{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    renderTarget->SetTransform(&identity);
    if (clip) {
        // The clip is moved into rect-relative coordinates. For example, with rect at (10, 20), a
        // clip of (15, 25, 50, 40) becomes (5, 5, 40, 20).
        const D2D1_RECT_F area{float(clip->left - rect.left), float(clip->top - rect.top),
                               float(clip->right - rect.left), float(clip->bottom - rect.top)};
        renderTarget->PushAxisAlignedClip(&area, D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    }
    renderTarget->DrawTextLayout(D2D1_POINT_2F{0.0f, 0.0f}, layout, brush,
                                 D2D1_DRAW_TEXT_OPTIONS_NONE);
    if (clip) renderTarget->PopAxisAlignedClip();
    renderTarget->EndDraw(nullptr, nullptr);
}

RECT XFontDW::MeasureTextRect(HDC hdc, const wchar_t* text, int length, const RECT& rect,
                              uint32_t format) {
    // Any failure yields an empty rect at the origin, unlike the GDI path, which returns the
    // input.
    RECT result{0, 0, 0, 0};
    if (!textFormat) return result;
    XComPtr<IDWriteTextLayout> layout;
    XString processed;
    if (!BuildLayout(text, length, rect, format, layout, processed)) return result;
    DWRITE_TEXT_METRICS metrics{};
    if (FAILED(layout->GetMetrics(&metrics))) return result;
    // Metrics are relative to the layout box, so they are offset by the rect's corner. For
    // example, with rect.left 10, metrics.left 2 and width 30, the result spans 12 to 42. Trailing
    // spaces count towards the width.
    result.left = AddClamped(rect.left, TruncToInt(metrics.left));
    result.top = AddClamped(rect.top, TruncToInt(metrics.top));
    const float right = metrics.left + metrics.widthIncludingTrailingWhitespace;
    const float bottom = metrics.top + metrics.height;
    result.right = AddClamped(rect.left, CeilToInt(right));
    result.bottom = AddClamped(rect.top, CeilToInt(bottom));
    return result;
}

SIZE XFontDW::MeasureText(HDC hdc, const wchar_t* text, int length, uint32_t format) {
    // The DC is not used by the DirectWrite path. Measuring in a large box at the origin turns the
    // returned rect directly into a size, and any failure gives zero.
    const RECT box{0, 0, XFONT_MEASURE_EXTENT, XFONT_MEASURE_EXTENT};
    const RECT r = MeasureTextRect(hdc, text, length, box, format);
    return SIZE{r.right - r.left, r.bottom - r.top};
}
#endif
