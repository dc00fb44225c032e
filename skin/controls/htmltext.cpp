/*
 * Turns the parsed markup into measured runs and paints the broken lines. SetText resets all
 * state, parses into document and walks the node tree depth first, so each text node becomes a run
 * in the style in force; then it lays the runs out. Fonts come from fontCache, shared by all runs
 * with the same key, and are measured in measureDC, a memory device context made by the first
 * non-empty SetText and freed by the destructor. Draw lays out again for a new width before
 * painting each line's pieces.
 */
#include "skin/controls/htmltext.h"

#include "skin/attrparse.h"
#include "skin/controls/textmath.h"

namespace {

// Buckets of the font cache to start with.
constexpr size_t kFontCacheBuckets = 17;

bool IsLineStartSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

// Leading decimal integer with an optional sign (wide atoi); clamped to the int range.
int LeadingInt(const wchar_t* p) {
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    int64_t value = 0;
    while (*p >= L'0' && *p <= L'9') {
        value = value * 10 + (*p++ - L'0');
        if (value > INT32_MAX) value = INT32_MAX;
    }
    return int(negative ? -value : value);
}

// The stock default GUI font as a style: its face, its height in points at 96 DPI.
XHtmlStyle StockStyle() {
    XHtmlStyle style;
    style.font.face = L"System";
    HGDIOBJ stock = GetStockObject(DEFAULT_GUI_FONT);
    if (!stock) stock = GetStockObject(SYSTEM_FONT);
    LOGFONTW logFont{};
    if (stock && GetObjectW(stock, sizeof(logFont), &logFont)) {
        logFont.lfFaceName[LF_FACESIZE - 1] = 0;
        style.font.face = logFont.lfFaceName;
        // lfHeight is negative for a character height in pixels; -11 gives 11 * 72 / 96 = 8.25
        // points.
        style.font.size = float(-int64_t(logFont.lfHeight) * 72) / 96.0f;
    }
    return style;
}

}  // namespace

size_t XHtmlText::KeyHash::operator()(const XString& key) const noexcept {
    size_t h = 0;
    for (int i = 0; i < key.GetLength(); ++i) h = h * 33 + size_t(key.GetString()[i]);
    return h;
}

XHtmlText::XHtmlText() : fontCache(kFontCacheBuckets) {
    defaultStyle = StockStyle();
    currentStyle = defaultStyle;
}

XHtmlText::~XHtmlText() {
    DeleteLines();
    document.Clear();
    if (measureDC) DeleteDC(measureDC);
}

void XHtmlText::DeleteLines() {
    for (int i = 0; i < lines.GetCount(); ++i) delete static_cast<XHtmlLine*>(lines.GetAt(i));
    lines.RemoveAll();
}

XHtmlLine* XHtmlText::AppendLine() {
    auto* line = new XHtmlLine;
    if (!lines.Add(line)) {
        delete line;
        XThrow(E_OUTOFMEMORY);
    }
    return line;
}

void XHtmlText::Reset() {
    styleStack.clear();
    runs.clear();
    DeleteLines();
    document.Reset();
    // document.Reset turns preserve white space off, so the control's option is copied in
    // afterwards, before SetText parses.
    document.preserveWhiteSpace = preserveWhiteSpace;
    textWidth = textHeight = 0;
    lineStart = 1;
    currentStyle = defaultStyle;
    fontCache.clear();
}

int XHtmlText::SetText(const XString& text) {
    Reset();
    // An empty text leaves no runs and no lines and counts as success; a text that parses to no
    // node returns 0 with the same empty state.
    if (text.IsEmpty()) return 1;
    if (!measureDC) measureDC = CreateCompatibleDC(nullptr);
    if (!document.Parse(text.GetString())) return 0;
    for (const XHtmlNode* node : document.nodes) ApplyNode(node);
    // Layout does nothing while layoutWidth is 0 or less; the runs are then laid out by the first
    // Draw or SetWidth with a positive width.
    Layout();
    return 1;
}

void XHtmlText::ApplyNode(const XHtmlNode* node) {
    if (node->element)
        ApplyElement(node);
    else
        AddTextRun(node->name);
}

void XHtmlText::ApplyElement(const XHtmlNode* node) {
    const XString& name = node->name;
    bool pushed = true;
    if (name.CompareNoCase(L"font") == 0) {
        ApplyFont(node);
    } else if (name.CompareNoCase(L"b") == 0) {
        currentStyle.font.bold = 1;
    } else if (name.CompareNoCase(L"i") == 0) {
        currentStyle.font.italic = 1;
    } else if (name.CompareNoCase(L"u") == 0) {
        currentStyle.font.underline = 1;
    } else {
        pushed = false;
        if (name.CompareNoCase(L"br") == 0) {
            XHtmlRun run;
            run.kind = XHTML_RUN_BREAK;
            runs.push_back(run);
            lineStart = 1;
        }
    }
    if (pushed) styleStack.push_back(currentStyle);
    for (const XHtmlNode* child : node->children) ApplyNode(child);
    if (pushed) PopStyle();
}

void XHtmlText::ApplyFont(const XHtmlNode* node) {
    XString value;
    if (node->GetAttribute(L"size", value)) {
        value.Trim();
        const int n = LeadingInt(value.GetString());
        const int length = value.GetLength();
        // A size ending in "pt", in any case, is taken in points: "14pt" gives 14.
        if (length >= 2 && value.Right(2).CompareNoCase(L"pt") == 0) {
            currentStyle.font.size = float(n);
        } else {
            // Otherwise the number indexes XHTML_FONT_SIZES, clamped to its ends: "3" gives 12,
            // "9" gives 30 and "-1" gives 8. "+2" is index 2, not a relative size.
            const int last = int(sizeof(XHTML_FONT_SIZES) / sizeof(XHTML_FONT_SIZES[0])) - 1;
            currentStyle.font.size = XHTML_FONT_SIZES[n < 0 ? 0 : (n > last ? last : n)];
        }
    }
    if (node->GetAttribute(L"color", value)) currentStyle.colour = ParseColor(value);
    if (node->GetAttribute(L"face", value)) currentStyle.font.face = value;
}

void XHtmlText::PopStyle() {
    if (!styleStack.empty()) styleStack.pop_back();
    currentStyle = styleStack.empty() ? defaultStyle : styleStack.back();
}

uint32_t XHtmlText::ParseColor(const XString& value) {
    XString lower = value;
    lower.MakeLower();
    uint32_t colour = 0;
    return ParseWebColor(lower.GetString(), colour) ? colour : 0;
}

std::shared_ptr<XFont> XHtmlText::GetFont(const XHtmlStyle& style) {
    const XFontDesc& f = style.font;
    // The size is truncated in the key: 10.2 and 10.7 points share one key, so the second reuses
    // the font created for the first.
    const XString key = FormatString(L"%s-%d-%d-%d-%d", f.face.GetString(), TruncToInt(f.size),
                                     f.bold, f.italic, f.underline);
    auto found = fontCache.find(key);
    if (found != fontCache.end()) return found->second;
    std::shared_ptr<XFont> font = CreateXFont(fontBackEnd);
    // A font that cannot be created is not cached, so the next run of that style tries again; the
    // run without a font is dropped.
    if (!font || !font->Create(f.face, f.size, f.bold, f.italic, f.underline, dpi, 0)) return {};
    fontCache.emplace(key, font);
    return font;
}

void XHtmlText::AddTextRun(const XString& text) {
    XHtmlRun run;
    run.kind = XHTML_RUN_TEXT;
    run.colour = currentStyle.colour;
    run.text = text;
    run.font = GetFont(currentStyle);
    // Only the first text run after the start or a BR is trimmed. The flag clears even when
    // trimming empties that run, which is then dropped.
    if (lineStart) {
        int skip = 0;
        while (skip < run.text.GetLength() && IsLineStartSpace(run.text.GetAt(skip))) ++skip;
        if (skip) run.text.Delete(0, skip);
        lineStart = 0;
    }
    if (!run.font || run.text.IsEmpty()) return;
    const SIZE size = run.font->MeasureText(measureDC, run.text.GetString(), run.text.GetLength(),
                                            XHTML_RUN_FORMAT);
    run.width = size.cx;
    run.height = size.cy;
    runs.push_back(std::move(run));
}

int XHtmlText::Draw(HDC hdc, int x, int y, int width, int height, int white, const RECT* clip) {
    if (width <= 0 || height <= 0) return 1;
    if (width != layoutWidth) {
        layoutWidth = width;
        if (!runs.empty()) Layout();
    }
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const int bottom = AddClamped(y, height);
    const int right = AddClamped(x, width);
    int top = y;
    for (int i = 0; i < lines.GetCount(); ++i) {
        const XHtmlLine* line = GetLine(i);
        if (AddClamped(top, line->advance) < 0) {
            top = AddClamped(top, line->advance);
            continue;
        }
        const int lineBottom = AddClamped(top, line->height);
        int pen = rightToLeft ? right : x;
        for (const XHtmlSegment& segment : line->segments) {
            const XHtmlRun& run = *segment.run;
            // Runs sit on the bottom of the line: a run shorter than the line's tallest run is
            // pushed down by the difference.
            const int runTop = lineBottom - run.height;
            RECT rect;
            if (!rightToLeft) {
                const int end = AddClamped(pen, run.width);
                rect = RECT{pen, runTop, end < right ? end : right,
                            lineBottom < bottom ? lineBottom : bottom};
                pen = AddClamped(pen, segment.width);
            } else {
                // The piece ends at the pen; a run wider than the space left of the pen is cut
                // at the left edge of the device context, never moved to the right.
                const int left = pen - run.width;
                rect = RECT{left < 0 ? 0 : left, runTop, pen, bottom};
                pen -= segment.width;
            }
            if (segment.length <= 0 || !run.font) continue;
            run.font->SetColor(white ? 0xFFFFFF : run.colour, alpha);
            run.font->DrawText(hdc, run.text.GetString() + segment.start, segment.length, rect,
                               rightToLeft ? XHTML_RUN_FORMAT_RTL : XHTML_RUN_FORMAT, clip);
        }
        top = AddClamped(top, line->advance);
        if (top > bottom) break;
    }
    if (oldMode) SetBkMode(hdc, oldMode);
    return 1;
}
