// Line breaking of XHtmlText: runs are split into lines of pieces for the layout width. A line
// may break after white space and around characters outside the word classes.
#include "skin/controls/htmltext.h"

#include <algorithm>

namespace {

bool IsWhiteChar(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r'; }

struct CharRange {
    wchar_t first;
    wchar_t last;
};

// Letters of right-to-left scripts that are word characters when right to left is set.
const CharRange kRtlWordRanges[] = {
    {0x05BE, 0x05BE}, {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05D0, 0x05F4},
    {0x0608, 0x0608}, {0x060B, 0x060B}, {0x060D, 0x060D}, {0x061B, 0x064A}, {0x066D, 0x066F},
    {0x0671, 0x06D5}, {0x06E5, 0x06E6}, {0x06EE, 0x06EF}, {0x06FA, 0x0710}, {0x0712, 0x072F},
    {0x074D, 0x07A5}, {0x07B1, 0x07EA}, {0x07F4, 0x07F5}, {0x07FA, 0x0815}, {0x081A, 0x081A},
    {0x0824, 0x0824}, {0x0828, 0x0828}, {0x0830, 0x0858}, {0x085E, 0x08AC}, {0x200F, 0x200F},
    {0xFB1D, 0xFB1D}, {0xFB1F, 0xFB28}, {0xFB2A, 0xFD3D}, {0xFD50, 0xFDFC}, {0xFE70, 0xFEFC},
};

}  // namespace

// Letters, digits and the five marks ! ' , . ? are word characters, as is the block 0x00BF to
// 0x02B8; everything else, white space included, is a break character. So 'a' and '7' give 0 and
// '-' gives 1, while a letter in kRtlWordRanges gives 0 only when rightToLeft is set.
int XHtmlText::IsBreakChar(wchar_t c) const {
    if (c == L'!' || c == L'\'' || c == L',' || c == L'.' || c == L'?') return 0;
    if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return 0;
    if (c >= 0x00BF && c <= 0x02B8) return 0;
    if (rightToLeft) {
        for (const CharRange& range : kRtlWordRanges)
            if (c >= range.first && c <= range.last) return 0;
    }
    return 1;
}

// The returned extent is whatever the last layout left, so after a Reset with no runs it stays 0
// by 0.
SIZE XHtmlText::SetWidth(int width) {
    if (width != layoutWidth) {
        layoutWidth = width < 0 ? 0 : width;
        if (!runs.empty() && layoutWidth > 0) Layout();
    }
    return SIZE{textWidth, textHeight};
}

// Measures one character at a time from start, so count and width cover only the part taken from
// start on. Example: 6-pixel characters, 20 pixels free, an empty line and 'ab cd'. The characters
// a, b and the space are taken (18 pixels, with a break after the space); then c overflows and,
// being a word character, the fit backs up to that break, giving count 3 and width 18.
XHtmlFit XHtmlText::FitRun(bool lineEmpty, const XHtmlRun& run, int start, int available) {
    XHtmlFit fit;
    int breakCount = 0, breakWidth = 0;
    bool hasBreak = false;
    const wchar_t* text = run.text.GetString();
    const int length = run.text.GetLength();
    int64_t space = available;
    for (int i = start;; ++i) {
        if (i >= length) {
            fit.reachedEnd = true;
            return fit;
        }
        const wchar_t c = text[i];
        const int charWidth =
            run.font ? int(run.font->MeasureText(measureDC, &c, 1, DT_NOPREFIX).cx) : 0;
        space -= charWidth;
        const bool white = IsWhiteChar(c);
        // Only a non-white character can stop the fit, and never the first character on an empty
        // line. So a run starting a line keeps at least one character, and trailing spaces may
        // stick out past the available width.
        if (space < 0 && (!lineEmpty || fit.count > 0) && !white) {
            // Without wrapAnywhere a cut word moves to the next line. It backs up to the last
            // break, or to nothing when earlier runs fill the line and this one has no break yet;
            // on an empty line with no break the word is cut where it overflows.
            if (!wrapAnywhere && IsBreakChar(c) == 0 && (!lineEmpty || hasBreak)) {
                fit.count = breakCount;
                fit.width = breakWidth;
            }
            return fit;
        }
        ++fit.count;
        fit.width += charWidth;
        if (white || IsBreakChar(c)) {
            breakCount = fit.count;
            breakWidth = fit.width;
            hasBreak = true;
        }
    }
}

// Rebuilds all lines from the runs. singleLine only raises the limit to XHTML_UNLIMITED_WIDTH, so
// a longer text still wraps and BR runs still start new lines.
void XHtmlText::Layout() {
    if (layoutWidth <= 0) return;
    DeleteLines();
    const int limit = singleLine ? XHTML_UNLIMITED_WIDTH : layoutWidth;
    XHtmlLine* line = nullptr;
    int remaining = 0;
    int start = 0;
    int lastHeight = 0;
    size_t i = 0;
    while (i < runs.size()) {
        if (remaining <= 0) {
            // A line left at height 0, such as one holding only a break, takes the height of the
            // last text run before it, so an empty line between two BRs is as tall as the text
            // above.
            if (line && line->height == 0) line->height = lastHeight;
            line = AppendLine();
            remaining = limit;
        }
        const XHtmlRun& run = runs[i];
        bool next = true;
        if (run.kind == XHTML_RUN_BREAK) {
            remaining = 0;
        } else {
            lastHeight = run.height;
            if (start == 0 && run.width <= remaining) {
                line->segments.push_back(XHtmlSegment{&run, 0, run.text.GetLength(), run.width});
                line->width += run.width;
                remaining -= run.width;
            } else {
                const XHtmlFit fit = FitRun(remaining == limit, run, start, remaining);
                line->segments.push_back(XHtmlSegment{&run, start, fit.count, fit.width});
                line->width += fit.width;
                start += fit.count;
                if (fit.reachedEnd) {
                    remaining -= fit.width;
                } else {
                    remaining = 0;
                    next = false;
                }
            }
            line->height = std::max(line->height, run.height);
        }
        if (!next) continue;
        start = 0;
        // A line filled exactly by a text run is already full: a break right after it would
        // only add an empty line.
        if (run.kind == XHTML_RUN_TEXT && remaining == 0 && i + 1 < runs.size() &&
            runs[i + 1].kind == XHTML_RUN_BREAK)
            i += 2;
        else
            i += 1;
    }
    textWidth = 0;
    int64_t height = 0;
    const int count = lines.GetCount();
    for (int k = 0; k < count; ++k) {
        auto* current = static_cast<XHtmlLine*>(lines.GetAt(k));
        textWidth = std::max(textWidth, current->width);
        current->advance =
            int(std::min<int64_t>(int64_t(current->height) * lineSpacing / 100, INT32_MAX));
        height += k + 1 < count ? current->advance : current->height;
    }
    textHeight = int(std::min<int64_t>(height, INT32_MAX));
}
