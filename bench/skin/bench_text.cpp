// Skin text benchmark.
//
// Markup: SetText (parse, runs, measuring), layout for a width of 300 pixels and drawing into a
// 32-bit bitmap of a generated markup text of about 2 KB (B, I, U, FONT with size, colour and
// face, BR), median milliseconds over the rounds.
// Label: 1,000 redraws of a plain single-line label (XControlText::Draw into its own 32-bit
// bitmap), total milliseconds.
// Both with the GDI and the DirectWrite engine, and the ratio DirectWrite / GDI. The first
// DirectWrite use of a process is done before any timing.
//
// Usage: text_bench [rounds, default 30] [face, default "DejaVu Sans"]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/skin/bench_util.h"
#include "common/xml.h"
#include "image/bitmap.h"
#include "skin/controls/controltext.h"
#include "skin/controls/htmltext.h"

namespace {

constexpr int kMarkupWidth = 300;
constexpr int kMarkupHeight = 1200;
constexpr int kLabelRedraws = 1000;
constexpr int kLabelWidth = 200;
constexpr int kLabelHeight = 24;

// About 2 KB of markup with every element the renderer knows.
std::wstring MakeMarkup(const std::wstring& face) {
    static const wchar_t* const kColours[] = {L"red", L"#208040", L"navy", L"darkorange"};
    std::wstring text;
    for (int i = 0; text.size() < 2048; ++i) {
        switch (i % 6) {
        case 0: text += L"Plain words of a paragraph that wrap at the width. "; break;
        case 1: text += L"<b>Bold text</b> and <i>italic text</i>, "; break;
        case 2: text += L"<u>underlined</u> <font color=\"" + std::wstring(kColours[i % 4]) + L"\">coloured</font> "; break;
        case 3: text += L"<font size=\"" + std::to_wstring(2 + i % 4) + L"\">sized " + std::to_wstring(i) + L"</font> "; break;
        case 4: text += L"<font face=\"" + face + L"\" size=\"11pt\"><b><i>nested styles</i></b></font> "; break;
        default: text += L"end of a line.<br>"; break;
        }
    }
    return text;
}

// Median milliseconds of SetText + layout + draw of the markup with an engine.
double MarkupRound(int engine, const std::wstring& face, const std::wstring& markup, int rounds,
                   int* lines) {
    XBitmap bitmap;
    bitmap.Create(kMarkupWidth, kMarkupHeight, 32);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        XHtmlText text;
        text.defaultStyle.font.face = face.c_str();
        text.defaultStyle.font.size = 10.0f;
        text.fontBackEnd = engine;
        bitmap.Fill(0xFFFFFFFF);
        const double start = NowMicroseconds() / 1000.0;
        text.SetText(markup.c_str());
        text.SetWidth(kMarkupWidth);
        HDC dc = bitmap.GetDC();
        text.Draw(dc, 0, 0, kMarkupWidth, kMarkupHeight, 0, nullptr);
        bitmap.ReleaseDC();
        GdiFlush();
        times.push_back(NowMicroseconds() / 1000.0 - start);
        *lines = text.GetLineCount();
    }
    return Median(times);
}

// Milliseconds of the label redraws with an engine.
double LabelRedraws(int engine, const std::wstring& face) {
    XSkinSettings settings;
    settings.dpi = 96;
    settings.fontEngine = engine;
    const std::wstring xml = L"<Static FontFace=\"" + face +
                             L"\" FontSize=\"10\" FontColor=\"#202020\" Text=\"Label text 123\"/>";
    XXmlDocument doc;
    doc.ParseText(xml.c_str());
    XControlText text(&settings);
    if (!text.LoadAttributes(nullptr, &doc, engine)) return -1;
    XBitmap bitmap;
    bitmap.Create(kLabelWidth, kLabelHeight, 32);
    const RECT rect{0, 0, kLabelWidth, kLabelHeight};
    const RECT padding{2, 2, 2, 2};
    const double start = NowMicroseconds() / 1000.0;
    for (int i = 0; i < kLabelRedraws; ++i) {
        bitmap.Fill(0);
        text.Draw(&bitmap, rect, nullptr, padding, 1, 0, 255, 0);
    }
    GdiFlush();
    return NowMicroseconds() / 1000.0 - start;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    std::wstring face = L"DejaVu Sans";
    if (argc > 2) {
        face.clear();
        for (const char* p = argv[2]; *p; ++p) face += wchar_t(static_cast<unsigned char>(*p));
    }
    const std::wstring markup = MakeMarkup(face);

    // The first DirectWrite use of a process is slow: do it before timing.
    const double warmStart = NowMicroseconds() / 1000.0;
    int lines = 0;
    MarkupRound(XFONT_ENGINE_DIRECTWRITE, face, markup, 1, &lines);
    MarkupRound(XFONT_ENGINE_GDI, face, markup, 1, &lines);
    const double warm = NowMicroseconds() / 1000.0 - warmStart;

    int gdiLines = 0, dwLines = 0;
    const double gdiMarkup = MarkupRound(XFONT_ENGINE_GDI, face, markup, rounds, &gdiLines);
    const double dwMarkup = MarkupRound(XFONT_ENGINE_DIRECTWRITE, face, markup, rounds, &dwLines);
    const double gdiLabel = LabelRedraws(XFONT_ENGINE_GDI, face);
    const double dwLabel = LabelRedraws(XFONT_ENGINE_DIRECTWRITE, face);

    printf("face \"%ls\", markup %zu characters, %d rounds (first use incl. warm-up %.0f ms)\n",
           face.c_str(), markup.size(), rounds, warm);
    printf("markup SetText+layout+draw, median ms: GDI %.2f (%d lines)  DirectWrite %.2f (%d lines)"
           "  DirectWrite/GDI %.2f\n",
           gdiMarkup, gdiLines, dwMarkup, dwLines, dwMarkup / gdiMarkup);
    printf("label %d redraws, ms: GDI %.1f  DirectWrite %.1f  DirectWrite/GDI %.2f\n",
           kLabelRedraws, gdiLabel, dwLabel, dwLabel / gdiLabel);
    return 0;
}
