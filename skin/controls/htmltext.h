// XHtmlText: the markup text of a control whose HtmlText attribute is set.
//
// The markup knows FONT (size, color, face), B, I, U and BR in any letter case. SetText parses it
// with an XHtmlDoc, turns the node tree into a flat list of runs (pieces of text in one font and
// colour, and line breaks), measures the runs and breaks them into lines for the layout width;
// Draw paints the lines into a device context. The owner (the control text) writes the options
// (default style, DPI, font back end, line spacing, single line, wrapping, right to left, alpha)
// directly. UI thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/xptrarray.h"
#include "common/xstring.h"
#include "skin/controls/font.h"
#include "skin/controls/htmldoc.h"
#include "skin/skintypes.h"

// The layout width a text is broken for before any width is given, and in single-line mode.
constexpr int XHTML_UNLIMITED_WIDTH = 0xFFFF;
// The default distance of lines in percent of their height.
constexpr int XHTML_DEFAULT_LINE_SPACING = 130;
// Point sizes of FONT size="0" to size="6" (larger values take the last, smaller the first).
constexpr float XHTML_FONT_SIZES[] = {8, 9, 10, 12, 16, 20, 30};
// The DrawText flags of runs: measured and drawn as one unprefixed line.
constexpr uint32_t XHTML_RUN_FORMAT = DT_NOPREFIX | DT_SINGLELINE;
constexpr uint32_t XHTML_RUN_FORMAT_RTL = DT_RTLREADING | DT_NOPREFIX | DT_SINGLELINE | DT_RIGHT;

// The style in force while the markup is walked.
struct XHtmlStyle {
    XFontDesc font;
    uint32_t colour = 0;   // 0x00BBGGRR
};

enum XHtmlRunKind : int { XHTML_RUN_TEXT = 0, XHTML_RUN_BREAK = 1 };

struct XHtmlRun {
    int kind = XHTML_RUN_TEXT;
    int width = 0;                // measured extent of the whole text (0 for a break)
    int height = 0;
    XString text;
    uint32_t colour = 0;
    std::shared_ptr<XFont> font;  // shared with the other runs of the same style
};

// A piece of a run on one line.
struct XHtmlSegment {
    const XHtmlRun* run = nullptr;
    int start = 0;    // first character in the run's text
    int length = 0;   // characters (may be 0)
    int width = 0;    // pixels
};

struct XHtmlLine {
    std::vector<XHtmlSegment> segments;   // left to right in text order
    int width = 0;                        // sum of the segment widths
    int height = 0;                       // largest run height
    int advance = 0;                      // height * line spacing / 100
};

// How much of a run fits on a line.
struct XHtmlFit {
    int width = 0;
    int count = 0;
    bool reachedEnd = false;
};

class XHtmlText {
public:
    // An empty text; the default style is the stock default GUI font.
    XHtmlText();
    ~XHtmlText();
    XHtmlText(const XHtmlText&) = delete;
    XHtmlText& operator=(const XHtmlText&) = delete;

    // Replaces the content: parses, builds and measures the runs, lays them out. 1 on success
    // (an empty text too); 0 when the markup gives no node (nothing is drawn then).
    int SetText(const XString& text);
    // Sets the layout width (0 for a negative one) and lays out again when it changed; returns
    // the text width and height. A width of 0 or less keeps the lines and the extent.
    SIZE SetWidth(int width);
    // Draws the lines with their top-left corner at (x, y) within width x height (laying out
    // again for a new width); white draws every run in white. Always 1.
    int Draw(HDC hdc, int x, int y, int width, int height, int white, const RECT* clip);

    // --- Steps, public for the tests ----------------------------------------------------------
    void Reset();
    void Layout();
    XHtmlFit FitRun(bool lineEmpty, const XHtmlRun& run, int start, int available);
    // 0 for a word character, 1 for a character a line may break at.
    int IsBreakChar(wchar_t c) const;
    std::shared_ptr<XFont> GetFont(const XHtmlStyle& style);
    // The colour of a FONT color value: "#rrggbb" or a CSS colour name; 0 otherwise.
    static uint32_t ParseColor(const XString& value);
    const XHtmlLine* GetLine(int index) const {
        return static_cast<const XHtmlLine*>(lines.GetAt(index));
    }
    int GetLineCount() const { return lines.GetCount(); }

    // --- Options the owner sets -------------------------------------------------------------------
    int dpi = 96;
    XHtmlStyle defaultStyle;
    int lineSpacing = XHTML_DEFAULT_LINE_SPACING;
    int singleLine = 0;
    int wrapAnywhere = 0;
    int preserveWhiteSpace = 0;
    int rightToLeft = 0;
    int fontBackEnd = XFONT_ENGINE_GDI;
    int alpha = 255;

    // --- State ----------------------------------------------------------------------------------------
    XHtmlDoc document;
    XHtmlStyle currentStyle;
    std::vector<XHtmlStyle> styleStack;
    std::vector<XHtmlRun> runs;
    XPtrArray lines{0};          // owned XHtmlLine pointers
    HDC measureDC = nullptr;
    int layoutWidth = XHTML_UNLIMITED_WIDTH;
    int textWidth = 0;
    int textHeight = 0;
    int lineStart = 1;

private:
    struct KeyHash {
        size_t operator()(const XString& key) const noexcept;
    };
    void ApplyNode(const XHtmlNode* node);
    void ApplyElement(const XHtmlNode* node);
    void ApplyFont(const XHtmlNode* node);
    void AddTextRun(const XString& text);
    void PopStyle();
    void DeleteLines();
    XHtmlLine* AppendLine();

    std::unordered_map<XString, std::shared_ptr<XFont>, KeyHash> fontCache;
};
