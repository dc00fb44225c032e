/*
 * Builds and draws the text of a skin control. LoadAttributes reads font and text attributes from
 * an element, preferring dark-mode variants, and passes them to Create, which clears the old
 * objects and builds either a plain font (plus an underlined hover font) or markup layouts (plus a
 * hover layout), and an optional shadow. Draw picks the colour and, for menu text, splits label
 * from shortcut. DrawPass draws the shadow first and then the text, and protects bitmap alpha when
 * the GDI engine is used. Measuring uses a memory DC made on first use and kept until destruction.
 */
#include "skin/controls/controltext.h"

#include <cmath>
#include <vector>

#include "common/xml.h"
#include "skin/attrparse.h"
#include "skin/control.h"
#include "skin/errors.h"
#include "skin/idtable.h"
#include "skin/skin.h"
#include "skin/xmlutil.h"
#include "skin/controls/textmath.h"

namespace {

// The face of a stock font (DEFAULT_GUI_FONT, else SYSTEM_FONT); "System" when none answers.
XString StockFontFace() {
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock) stock = GetStockObject(SYSTEM_FONT);
    LOGFONTW logFont{};
    // GetObjectW returns 0 on failure, and then the fixed name is returned.
    if (!stock || !GetObjectW(stock, sizeof(logFont), &logFont)) return L"System";
    // Forces a terminator so the returned string always ends inside the array.
    logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return logFont.lfFaceName;
}

// The face of the icon-title font; "System" when the system does not answer.
XString IconTitleFace() {
    LOGFONTW logFont{};
    // On success the system fills the whole LOGFONTW; on failure its face is never read.
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(logFont), &logFont, 0))
        return L"System";
    logFont.lfFaceName[LF_FACESIZE - 1] = 0;
    return logFont.lfFaceName;
}

// Markup written with square brackets in skins: "[" and "]" become "<" and ">", and a doubled
// bracket stands for the bracket itself.
XString BracketsToMarkup(const XString& text) {
    std::vector<wchar_t> out;
    out.reserve(size_t(text.GetLength()));
    const wchar_t* p = text.GetString();
    const int length = text.GetLength();
    for (int i = 0; i < length; ++i) {
        const wchar_t c = p[i];
        // A doubled bracket becomes one literal bracket and skips its twin. For example, "a[[b]c"
        // gives "a[b>c": the "[[" becomes "[" and the lone "]" becomes ">".
        if ((c == L'[' || c == L']') && i + 1 < length && p[i + 1] == c) {
            out.push_back(c);
            ++i;
        } else if (c == L'[') {
            out.push_back(L'<');
        } else if (c == L']') {
            out.push_back(L'>');
        } else {
            out.push_back(c);
        }
    }
    return XString(out.data(), int(out.size()));
}

// The colour a text is drawn in: negative values stand for system colours.
COLORREF ResolveColour(COLORREF colour) {
    const int32_t value = int32_t(colour);
    // For example, a value of -5 asks GetSysColor for index 5. Non-negative values pass through
    // unchanged.
    if (value < 0) return GetSysColor(-value);
    return colour;
}

// IntersectRect sets out to an empty rectangle when there is no overlap, so callers that ignore
// the result still get an empty area.
bool Intersect(RECT& out, const RECT& a, const RECT& b) { return IntersectRect(&out, &a, &b) != 0; }

// GDI text on a 32-bit DIB section writes its pixels with alpha 0. Before the text is drawn the
// alpha of the area it can reach is saved and set to 0xFF; afterwards the pixels whose alpha
// GDI cleared are the text's and become opaque, and every other pixel gets its alpha back, so
// transparent parts of the bitmap stay transparent.
class TextAlphaKeeper {
public:
    // Acts only on a non-empty 32-bit bitmap that overlaps reach. Otherwise bitmap stays null and
    // Restore does nothing.
    TextAlphaKeeper(XBitmap* target, const RECT& reach) {
        if (!target || target->bitsPerPixel != 32 || target->IsEmpty()) return;
        const RECT whole{0, 0, target->width, target->height};
        if (!Intersect(area, reach, whole)) return;
        bitmap = target;
        // Queued GDI drawing must reach the pixels before they are read directly.
        GdiFlush();
        const int width = area.right - area.left;
        // One saved alpha byte per pixel of area, row by row. Restore walks the pixels in the same
        // order, so index k matches.
        saved.resize(size_t(width) * size_t(area.bottom - area.top));
        size_t k = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            // 64-bit arithmetic keeps y * stride from overflowing on large bitmaps.
            uint8_t* row = bitmap->pixels + int64_t(y) * bitmap->stride + int64_t(area.left) * 4;
            for (int x = 0; x < width; ++x, ++k) {
                saved[k] = row[4 * x + 3];
                row[4 * x + 3] = 0xFF;
            }
        }
    }
    TextAlphaKeeper(const TextAlphaKeeper&) = delete;
    TextAlphaKeeper& operator=(const TextAlphaKeeper&) = delete;

    // Call after the drawing and after the DC is released.
    void Restore() {
        if (!bitmap) return;
        GdiFlush();
        const int width = area.right - area.left;
        size_t k = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            uint8_t* row = bitmap->pixels + int64_t(y) * bitmap->stride + int64_t(area.left) * 4;
            // For example, a pixel saved with alpha 0x40 that the text touched now reads 0 and
            // becomes 0xFF. An untouched one still reads 0xFF and gets 0x40 back.
            for (int x = 0; x < width; ++x, ++k) row[4 * x + 3] = row[4 * x + 3] == 0 ? 0xFF : saved[k];
        }
        // Clearing bitmap makes a second Restore do nothing.
        bitmap = nullptr;
    }

private:
    XBitmap* bitmap = nullptr;
    RECT area{};
    std::vector<uint8_t> saved;
};

// One TextFormat name with its flag bits for left-to-right and for right-to-left layout; in the
// table, left and right swap their values under right-to-left.
struct FormatName {
    const wchar_t* name;
    uint32_t ltr;
    uint32_t rtl;
};

// The TextFormat names. vcentermulti keeps its flag under right-to-left like every other
// vertical flag.
const FormatName kFormatNames[] = {
    {L"top", 0x0, 0x0},
    {L"left", 0x0, 0x2},
    {L"hcenter", 0x1, 0x1},
    {L"right", 0x2, 0x0},
    {L"vcenter", 0x4, 0x4},
    {L"bottom", 0x8, 0x8},
    {L"wordbreak", 0x10, 0x10},
    {L"singleline", 0x20, 0x20},
    {L"expandtabs", 0x40, 0x40},
    {L"tabstop", 0x80, 0x80},
    {L"noclip", 0x100, 0x100},
    {L"externalleading", 0x200, 0x200},
    {L"noprefix", 0x800, 0x800},
    {L"internal", 0x1000, 0x1000},
    {L"pathellipsis", 0x4000, 0x4000},
    {L"endellipsis", 0x8000, 0x8000},
    {L"xycenter", 0x25, 0x25},
    {L"center", 0x80000005, 0x80000005},
    {L"vcentermulti", 0x80000000, 0x80000000},
};

}  // namespace

// Names are separated by commas. Empty items are skipped, and unknown names are ignored. Matching
// is exact and case-sensitive. The result always replaces format, and the function always returns
// true.
bool ParseTextFormat(const wchar_t* text, uint32_t& format, bool rtl) {
    uint32_t result = 0;
    bool namedRight = false;
    // A null text is treated as empty, which gives 0, or only the right-to-left flags.
    const wchar_t* p = text ? text : L"";
    while (*p) {
        if (*p == L',') {
            ++p;
            continue;
        }
        const wchar_t* end = p;
        while (*end && *end != L',') ++end;
        const size_t length = size_t(end - p);
        for (const FormatName& entry : kFormatNames) {
            // The length check keeps "center" from matching the start of a longer name, or a
            // longer item from matching a shorter name.
            if (wcslen(entry.name) == length && wcsncmp(entry.name, p, length) == 0) {
                result |= rtl ? entry.rtl : entry.ltr;
                // "right" maps to 0 under right-to-left, so this flag is the only record that it
                // was named.
                if (length == 5 && wcsncmp(p, L"right", 5) == 0) namedRight = true;
                break;
            }
        }
        p = end;
    }
    if (rtl) {
        // For example, "singleline" under right-to-left gets DT_RIGHT added. "singleline,right"
        // does not, so its text goes to the left edge.
        if ((result & DT_SINGLELINE) && !(result & DT_CENTER) && !namedRight) result |= DT_RIGHT;
        result |= DT_RTLREADING;
    }
    format = result;
    return true;
}

XControlText::XControlText(XSkinSettings* skinSettings) : settings(skinSettings) {}

XControlText::~XControlText() {
    // Reset releases the fonts and layouts. The measure DC survives Reset and is deleted only
    // here.
    Reset();
    if (measureDC) DeleteDC(measureDC);
}

// Also clears desc and attrs, so the text itself is lost too.
void XControlText::Reset() {
    if (hfont) DeleteObject(hfont);
    hfont = nullptr;
    font.reset();
    hoverFont.reset();
    htmlText.reset();
    htmlTextHover.reset();
    shadow.reset();
    desc = XFontDesc();
    attrs = XTextAttrs();
}

int XControlText::ZoomedDpi() const {
    const int dpi = EffectiveDpi(settings ? settings->dpi : 0);
    // A zoom of 0 means no zoom. For example, dpi 144 at zoom 125 gives MulDiv(144, 125, 100) =
    // 180.
    if (settings && settings->zoomPercent) return MulDiv(dpi, settings->zoomPercent, 100);
    return dpi;
}

HDC XControlText::GetMeasureDC() {
    if (!measureDC) measureDC = CreateCompatibleDC(nullptr);
    return measureDC;
}

bool XControlText::GetTextAttr(const XXmlElement* element, const wchar_t* name,
                               XString& value) const {
    if (!element) return false;
    // In dark mode the name with "D" appended, such as "FontColorD", wins over the plain name when
    // present.
    if (settings && settings->darkMode) {
        XString dark(name);
        dark += L"D";
        if (XmlGetAttribute(element, dark, value)) return true;
    }
    return XmlGetAttribute(element, name, value);
}

bool XControlText::LoadAttributes(AControlBase* control, const XXmlElement* element,
                                  int fontEngine) {
    // Starts from the skin's default font. Each attribute that is present overrides one part of
    // it.
    XFontDesc d = control && control->skin ? control->skin->defaultFont : XFontDesc();
    XTextAttrs a;
    XString value;
    const auto resolve = [&](const XString& text, const XString& key) {
        return control ? control->ResolveText(text, key) : text;
    };

    if (GetTextAttr(element, L"FontFace", value)) {
        d.face = resolve(value, XString());
        if (d.face == L"DefaultGUIFont")
            d.face = StockFontFace();
        else if (d.face == L"SystemIconFont")
            d.face = IconTitleFace();
    }
    if (GetTextAttr(element, L"FontSize", value)) d.size = ParseFloatText(resolve(value, XString()));
    // MenuText is read before FontColor, so an explicit FontColor still overrides the dark menu
    // colour.
    if (GetTextAttr(element, L"MenuText", value)) {
        a.menuText = ParseBoolAttr(value) ? 1 : 0;
        if (a.menuText && settings && settings->darkMode) {
            d.colour = XTEXT_DARK_MENU_COLOUR;
            a.colorDisabled = XTEXT_DARK_MENU_DISABLED_COLOUR;
        }
    }
    if (GetTextAttr(element, L"FontColor", value)) d.colour = uint32_t(ParseColorAttr(value));
    if (GetTextAttr(element, L"FontColorDisabled", value))
        a.colorDisabled = uint32_t(ParseColorAttr(value));
    if (GetTextAttr(element, L"FontColorHover", value)) a.colorHover = ParseColorAttr(value);
    // Only the exact values "bold" and "italic" change the default. Any other value leaves it as
    // it was.
    if (GetTextAttr(element, L"FontWeight", value) && value == L"bold") d.bold = 1;
    if (GetTextAttr(element, L"FontStyle", value) && value == L"italic") d.italic = 1;
    if (GetTextAttr(element, L"HtmlText", value)) a.htmlText = ParseBoolAttr(value) ? 1 : 0;
    if (element) {
        if (GetTextAttr(element, L"FontUnderline", value)) d.underline = ParseBoolAttr(value) ? 1 : 0;
        if (GetTextAttr(element, L"FontUnderlineHover", value))
            a.underlineHover = ParseBoolAttr(value) ? 1 : 0;
        // anyUnderline tells Create to make the underlined hover font or hover layout.
        a.anyUnderline = d.underline || a.underlineHover ? 1 : 0;
    }
    // Right-to-left applies only when a control is given.
    const bool rtl = control && settings && settings->rightToLeft;
    if (GetTextAttr(element, L"TextFormat", value))
        ParseTextFormat(value, a.format, rtl);
    else
        a.format = rtl ? XTEXT_DEFAULT_FORMAT_RTL : XTEXT_DEFAULT_FORMAT;
    if (GetTextAttr(element, L"TextShadow", value) && !value.IsEmpty()) a.shadowSpec = value;
    if (element) {
        XString text, id;
        GetTextAttr(element, L"Text", text);
        GetTextAttr(element, L"ID", id);
        // The ID is passed as the key under which the control resolves the text.
        a.text = resolve(text, id);
        if (GetTextAttr(element, L"TextDrawCount", value)) a.drawCount = ParseIntText(value);
    }
    // Runs after resolution, so brackets in the resolved text are converted too.
    if (a.htmlText) a.text = BracketsToMarkup(a.text);
    return Create(control, d, a, fontEngine);
}

std::shared_ptr<XFont> XControlText::MakeFont(int fontEngine, const XString& face, float size,
                                              int bold, int underline, int italic,
                                              int alphaMode) {
    // Returns an empty pointer when the back end makes no font or its Create fails.
    std::shared_ptr<XFont> made = CreateXFont(fontEngine);
    if (!made || !made->Create(face, size, bold, italic, underline, ZoomedDpi(),
                               uint8_t(alphaMode ? 1 : 0)))
        return {};
    return made;
}

std::unique_ptr<XHtmlText> XControlText::MakeHtmlText(int fontEngine, const XString& face,
                                                      float size, int bold, int underline,
                                                      int italic, uint32_t colour) {
    // A back end that makes no fonts cannot draw markup either.
    if (!CreateXFont(fontEngine)) return {};
    auto layout = std::make_unique<XHtmlText>();
    layout->defaultStyle.font.face = face;
    // Sizes may be negative in the font description; the layout takes their magnitude.
    layout->defaultStyle.font.size = std::fabs(size);
    layout->defaultStyle.font.bold = bold;
    layout->defaultStyle.font.italic = italic;
    layout->defaultStyle.font.underline = underline;
    layout->defaultStyle.colour = colour;
    layout->dpi = ZoomedDpi();
    layout->fontBackEnd = fontEngine;
    layout->wrapAnywhere = 0;
    layout->rightToLeft = 0;
    // Reads the member attrs, so Create sets attrs before it calls here.
    layout->singleLine = (attrs.format & DT_SINGLELINE) ? 1 : 0;
    return layout;
}

bool XControlText::Create(AControlBase* control, const XFontDesc& newDesc,
                          const XTextAttrs& newAttrs, int fontEngine) {
    // Reset below clears desc and attrs, which may be the very objects passed in, so they are
    // copied first.
    const XFontDesc givenDesc = newDesc;     // the arguments may be this object's own fields
    const XTextAttrs givenAttrs = newAttrs;
    Reset();
    desc = givenDesc;
    attrs = givenAttrs;
    // Records the error under the font face and makes the caller return false. After a failure the
    // new desc and attrs stay, but the drawing objects are null and engine keeps its old value.
    const auto report = [&](uint32_t code) {
        if (control) control->SetError(code, desc.face, L"", 0, 0);
        return false;
    };
#if TOVIK_REDUCED
    if (fontEngine != XFONT_ENGINE_GDI) return report(XSKINERR_FONT);
#endif
    if (!attrs.htmlText) {
        font = MakeFont(fontEngine, desc.face, desc.size, desc.bold, desc.underline, desc.italic,
                        desc.alphaMode);
        if (!font) return report(XSKINERR_FONT);
        // The hover font is the same font with underline forced on; DrawTextPart uses it only on
        // hover with underlineHover set.
        if (attrs.anyUnderline)
            hoverFont = MakeFont(fontEngine, desc.face, desc.size, desc.bold, 1, desc.italic,
                                 desc.alphaMode);
    } else {
        htmlText = MakeHtmlText(fontEngine, desc.face, desc.size, desc.bold, desc.underline,
                                desc.italic, desc.colour);
        if (!htmlText) return report(XSKINERR_HTML_FONT);
        // A hover layout is needed for either a hover underline or a hover colour. Without a hover
        // colour it uses the normal colour.
        if (attrs.anyUnderline || attrs.colorHover != XTEXT_NO_COLOUR) {
            const uint32_t hoverColour =
                attrs.colorHover != XTEXT_NO_COLOUR ? uint32_t(attrs.colorHover) : desc.colour;
            htmlTextHover = MakeHtmlText(fontEngine, desc.face, desc.size, desc.bold,
                                         attrs.anyUnderline, desc.italic, hoverColour);
        }
    }
    if (!attrs.shadowSpec.IsEmpty()) {
        shadow = std::make_unique<XTextShadow>(ZoomedDpi());
        // A bad shadow spec fails without reporting an error.
        if (!shadow->SetShadow(attrs.shadowSpec)) return false;
    }
    if (attrs.htmlText) {
        // The layouts take the text only after both exist.
        htmlText->SetText(attrs.text);
        if (htmlTextHover) htmlTextHover->SetText(attrs.text);
    }
    engine = fontEngine;
    return true;
}

bool XControlText::SetText(const XString& text) {
    // Plain fonts read attrs.text at draw time. Only the layouts need the text pushed to them.
    // Brackets are not converted here.
    attrs.text = text;
    if (htmlText) htmlText->SetText(text);
    if (htmlTextHover) htmlTextHover->SetText(text);
    return true;
}

bool XControlText::Draw(XBitmap* bitmap, const RECT& textRect, const RECT* clipRect,
                        const RECT& textPadding, int enabled, int hover, int alpha, int rtl) {
    // Empty text draws nothing but still counts as success.
    if (attrs.text.IsEmpty()) return true;
    COLORREF colour = enabled ? desc.colour : attrs.colorDisabled;
    // The hover colour applies only to enabled text. Disabled text always uses colorDisabled.
    if (enabled && hover && attrs.colorHover != XTEXT_NO_COLOUR) colour = COLORREF(attrs.colorHover);
    if (attrs.menuText) {
        // Replace changes the stored text, so "[tab]" becomes a tab once and stays that way for
        // later draws.
        attrs.text.Replace(L"[tab]", L"\t");
        // The two characters backslash and t are looked for first and skipped as a 2-character
        // separator. For example, in "Save\tCtrl+S" written literally, split is 4 and the shortcut
        // starts at index 6.
        int split = attrs.text.Find(L"\\t");
        int separator = 2;
        if (split < 0) {
            split = attrs.text.Find(L'\t');
            separator = 1;
        }
        if (split >= 0) {
            const XString label = attrs.text.Left(split);
            const XString shortcut = attrs.text.Mid(split + separator);
            DrawPass(bitmap, label, XTEXT_MENU_LABEL_FORMAT, textRect, clipRect, textPadding, colour,
                     alpha, hover, rtl);
            DrawPass(bitmap, shortcut, XTEXT_MENU_SHORTCUT_FORMAT, textRect, clipRect, textPadding,
                     colour, alpha, hover, rtl);
            return true;
        }
    }
    DrawPass(bitmap, attrs.text, attrs.format, textRect, clipRect, textPadding, colour, alpha,
             hover, rtl);
    return true;
}

bool XControlText::DrawToBitmap(XBitmap* bitmap, const RECT& textRect, const RECT* clipRect,
                                const RECT& textPadding, COLORREF colour, int alpha, int hover,
                                int rtl) {
    // Unlike Draw, uses the caller's colour, splits no menu text and draws even an empty text.
    DrawPass(bitmap, attrs.text, attrs.format, textRect, clipRect, textPadding, colour, alpha,
             hover, rtl);
    return true;
}

void XControlText::DrawPass(XBitmap* bitmap, const XString& text, uint32_t format,
                            const RECT& textRect, const RECT* clipRect, const RECT& textPadding,
                            COLORREF colour, int alpha, int hover, int rtl) {
    if (!bitmap) return;
    HDC hdc = bitmap->GetDC();
    if (!hdc) return;
    // The shadow is drawn before the text so the text lies over it.
    if (shadow && shadow->HasSpecs())
        DrawShadow(bitmap, hdc, text, format, textRect, clipRect, textPadding, alpha, hover, rtl);

    // The area GDI text can reach: the text rectangle (anywhere with noclip) within the clip.
    RECT reach{0, 0, bitmap->width, bitmap->height};
    // Markup is always held to textRect. Plain text with noclip may reach the whole bitmap, and
    // only the clip limits it.
    if (attrs.htmlText || !(format & DT_NOCLIP)) Intersect(reach, reach, textRect);
    if (clipRect) Intersect(reach, reach, *clipRect);
    // The alpha is fixed up only for the GDI engine.
    TextAlphaKeeper keeper(engine == XFONT_ENGINE_GDI ? bitmap : nullptr, reach);

    DrawTextPart(hdc, text, format, textRect.left, textRect.top, textRect.right - textRect.left,
                 textRect.bottom - textRect.top, textPadding, colour, alpha, hover, 0, clipRect,
                 rtl);
    bitmap->ReleaseDC();
    // Restore reads the pixels directly, so it must follow ReleaseDC.
    keeper.Restore();
}

void XControlText::DrawShadow(XBitmap* bitmap, HDC hdc, const XString& text, uint32_t format,
                              const RECT& textRect, const RECT* clipRect,
                              const RECT& textPadding, int alpha, int hover, int rtl) {
    const int width = textRect.right - textRect.left;
    const int height = textRect.bottom - textRect.top;
    // The rendered shadow is reused while text, size and alpha match the cached ones.
    const bool cached = shadow->cachedText == text && shadow->cachedWidth == width &&
                        shadow->cachedHeight == height && shadow->cachedAlpha == alpha;
    if (!cached) {
        auto fresh = std::make_unique<XTextShadow>(ZoomedDpi());
        fresh->SetShadow(attrs.shadowSpec);
        if (fresh->PrepareMask(text, width, height, alpha)) {
            if (HDC maskDC = fresh->mask.GetDC()) {
                DrawTextPart(maskDC, text, format, 0, 0, width, height, textPadding,
                             XTEXT_MASK_COLOUR, alpha, hover, 1, nullptr, rtl);
                fresh->mask.ReleaseDC();
            }
        }
        fresh->ComputeContentBox();
        // If the new mask's content box, text and alpha equal the old ones, the old rendered
        // layers are kept and the fresh shadow is dropped.
        const bool same = fresh->contentBox == shadow->contentBox && shadow->cachedText == text &&
                          shadow->cachedAlpha == alpha;
        if (!same) {
            shadow = std::move(fresh);
            shadow->RenderLayers();
        }
    }
    // Pending GDI drawing on the bitmap is flushed before the shadow layers are drawn onto it.
    GdiFlush();
    shadow->DrawLayers(bitmap, textRect.left, textRect.top, clipRect);
}

void XControlText::DrawTextAt(HDC hdc, int x, int y, int width, int height,
                              const RECT& textPadding, COLORREF colour, int alpha, int hover,
                              int shadowPass, const RECT* clipRect, int rtl) {
    DrawTextPart(hdc, attrs.text, attrs.format, x, y, width, height, textPadding, colour, alpha,
                 hover, shadowPass, clipRect, rtl);
}

void XControlText::DrawTextPart(HDC hdc, const XString& text, uint32_t format, int x, int y,
                                int width, int height, const RECT& pad, COLORREF colour,
                                int alpha, int hover, int shadowPass, const RECT* clipRect,
                                int rtl) {
    if (!attrs.htmlText) {
        // The underlined hover font is used only on hover with underlineHover set. Otherwise the
        // normal font is used.
        const std::shared_ptr<XFont>& use =
            hover && attrs.underlineHover && hoverFont ? hoverFont : font;
        if (!use) return;
        // For example, x 10, width 100, pad.left 4 and pad.right 6 give left 14 and right 104.
        const RECT rect{AddClamped(x, pad.left), AddClamped(y, pad.top),
                        AddClamped(x, width - pad.right), AddClamped(y, height - pad.bottom)};
        use->SetColor(ResolveColour(colour), alpha);
        // drawCount repeats the drawing; 0 draws nothing.
        for (int i = 0; i < attrs.drawCount; ++i)
            use->DrawText(hdc, text.GetString(), text.GetLength(), rect, format, clipRect);
        return;
    }
    XHtmlText* layout = hover && htmlTextHover ? htmlTextHover.get() : htmlText.get();
    if (!layout) return;
    layout->rightToLeft = rtl;
    layout->alpha = alpha;
    const int available = width - pad.left - pad.right;
    const SIZE extent = layout->SetWidth(available);
    int top = y + pad.top;
    if (format & DT_VCENTER) {
        // For example, height 40, extent.cy 20 and no padding give spare 10. A negative spare is
        // ignored, so text taller than the box starts at the padded top.
        const int spare = (height - extent.cy - pad.top - pad.bottom) / 2;
        if (spare > 0) top += spare;
    }
    int left = x + pad.left;
    int drawWidth = available;
    // Centred markup is shifted by half the free width and drawn at its own width. Text wider than
    // the space keeps its left start.
    if (format & DT_CENTER) {
        const int spare = (width - extent.cx - pad.left - pad.right) / 2;
        if (spare > 0) left += spare;
        drawWidth = extent.cx;
    }
    for (int i = 0; i < attrs.drawCount; ++i)
        layout->Draw(hdc, left, top, drawWidth, height - pad.top - pad.bottom, shadowPass,
                     clipRect);
}

HFONT XControlText::GetHFont() {
    // Made once at the zoomed DPI and cached until Reset deletes it.
    if (!hfont)
        hfont = CreateFontW(XFontHeight(desc.size, ZoomedDpi()), 0, 0, 0,
                            desc.bold ? FW_BOLD : FW_NORMAL, desc.italic ? TRUE : FALSE,
                            desc.underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                            DEFAULT_PITCH, desc.face.GetString());
    return hfont;
}

bool XControlText::IsTextTruncated(const XString& text, const RECT& rect, uint32_t format) {
    if (!font) return false;
    const bool directWrite = settings && settings->fontEngine == XFONT_ENGINE_DIRECTWRITE;
    // The DirectWrite engine measures without a DC, so it gets null.
    HDC hdc = directWrite ? nullptr : CreateCompatibleDC(nullptr);
    const RECT cut = font->MeasureTextRect(hdc, text.GetString(), text.GetLength(), rect, format);
    // The same measure without the ellipsis flags. A different rectangle means the ellipsis
    // shortened the text.
    const RECT full = font->MeasureTextRect(hdc, text.GetString(), text.GetLength(), rect,
                                            format & ~uint32_t(DT_PATH_ELLIPSIS | DT_END_ELLIPSIS));
    if (hdc) DeleteDC(hdc);
    return !EqualRect(&cut, &full);
}

SIZE XControlText::MeasureText(int wrapWidth) {
    if (attrs.htmlText) {
        if (!htmlText) return SIZE{0, 0};
        // A width of 0 or less lays the markup out against XTEXT_MEASURE_EXTENT instead.
        return htmlText->SetWidth(wrapWidth > 0 ? wrapWidth : XTEXT_MEASURE_EXTENT);
    }
    if (!font) return SIZE{0, 0};
    HDC dc = GetMeasureDC();
    if (wrapWidth <= 0)
        return font->MeasureText(dc, attrs.text.GetString(), -1, attrs.format);
    // Wrapping uses the given width and the large height XTEXT_MEASURE_EXTENT, so only the width
    // limits the lines.
    const RECT box{0, 0, wrapWidth, XTEXT_MEASURE_EXTENT};
    const RECT r = font->MeasureTextRect(dc, attrs.text.GetString(), -1, box, attrs.format);
    return SIZE{r.right - r.left, r.bottom - r.top};
}
