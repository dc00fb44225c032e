// The SVG renderer seam over the vector library's SVG loader and software engine.
//
// The library's rules that shape this file: a picture stays bound to the first canvas that drew
// it, so each document keeps its own canvas; the first render goes target -> push -> draw ->
// sync (a target cannot be set between push and sync), later ones target -> transform ->
// update -> draw -> sync; stretching uses the picture's transform, as its size() keeps the
// aspect ratio.
#include "image/svg_render.h"

#include <thorvg.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace {

// The side of the page a document that states no size is drawn on, in user units.
constexpr const char* kDefaultPageAttributes = " width=\"1024\" height=\"1024\"";

// Which sizing attributes the root element carries: the renderer itself falls back to the
// drawing's bounding box where a document states neither a size nor a view box.
struct RootSizing {
    size_t insertAt = 0;   // just after "<svg"; 0 when there is no root element
    bool width = false, height = false, viewBox = false;
    double widthPx = 0, heightPx = 0;   // a side in physical units, exactly; 0 otherwise
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Physical units as pixels: 96 pixels to the inch, as a fraction so that a length that is a
// whole number of pixels converts to exactly that number.
struct PhysicalUnit {
    const char* name;
    double numerator, denominator;
};
constexpr PhysicalUnit kPhysicalUnits[] = {
    {"pt", 4, 3}, {"pc", 16, 1}, {"in", 96, 1}, {"cm", 4800, 127}, {"mm", 480, 127},
};
// How far the renderer's own conversion of a side may lie from the exact one, relative.
constexpr double kSameLength = 1e-5;
// Significant digits read exactly; a longer number is left to the renderer.
constexpr int kExactDigits = 15;
// Powers of ten that a double holds exactly.
constexpr int kExactPowersOfTen = 22;

// The pixels of a length "<number><unit>" in one of the physical units, with one rounding
// only (the number's digits times the unit's numerator, over its denominator times a power of
// ten). 0 for anything else: no unit or another one, a negative or malformed number.
double PhysicalLengthPx(const char* text, size_t n)
{
    size_t at = 0;
    while (at < n && IsSpace(text[at]))
        ++at;
    if (at < n && text[at] == '+')
        ++at;
    double digits = 0;
    int count = 0, exponent = 0;
    bool any = false, point = false;
    for (; at < n; ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        any = true;
        if (count == 0 && c == '0') {
            exponent -= point ? 1 : 0;
            continue;
        }
        if (++count > kExactDigits)
            return 0;
        digits = digits * 10 + (c - '0');
        exponent -= point ? 1 : 0;
    }
    if (!any)
        return 0;
    if (at < n && (text[at] == 'e' || text[at] == 'E') && at + 1 < n &&
        (text[at + 1] == '-' || text[at + 1] == '+' || (text[at + 1] >= '0' && text[at + 1] <= '9'))) {
        ++at;
        const bool negative = text[at] == '-';
        if (text[at] == '-' || text[at] == '+')
            ++at;
        int e = 0;
        bool expDigits = false;
        for (; at < n && text[at] >= '0' && text[at] <= '9'; ++at) {
            expDigits = true;
            if (e < 1000)
                e = e * 10 + (text[at] - '0');
        }
        if (!expDigits)
            return 0;
        exponent += negative ? -e : e;
    }
    const PhysicalUnit* unit = nullptr;
    for (const PhysicalUnit& u : kPhysicalUnits) {
        if (at + 2 <= n && text[at] == u.name[0] && text[at + 1] == u.name[1])
            unit = &u;
    }
    if (!unit)
        return 0;
    at += 2;
    while (at < n && IsSpace(text[at]))
        ++at;
    if (at != n || exponent > kExactPowersOfTen || exponent < -kExactPowersOfTen)
        return 0;
    double power = 1;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        power *= 10;
    return exponent < 0 ? digits * unit->numerator / (unit->denominator * power)
                        : digits * power * unit->numerator / unit->denominator;
}

RootSizing FindRootSizing(const char* text, size_t n)
{
    RootSizing r;
    for (size_t i = 0; i + 4 < n; ++i) {
        const char next = text[i + 4];
        if (memcmp(text + i, "<svg", 4) != 0 || !(IsSpace(next) || next == '>' || next == '/'))
            continue;
        r.insertAt = i + 4;
        size_t at = i + 4;
        while (at < n && text[at] != '>') {
            while (at < n && (IsSpace(text[at]) || text[at] == '/'))
                ++at;
            const size_t name = at;
            while (at < n && !IsSpace(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/')
                ++at;
            const std::string attribute(text + name, at - name);
            r.width |= attribute == "width";
            r.height |= attribute == "height";
            r.viewBox |= attribute == "viewBox";
            while (at < n && IsSpace(text[at]))
                ++at;
            if (at < n && text[at] == '=') {
                ++at;
                while (at < n && IsSpace(text[at]))
                    ++at;
                if (at < n && (text[at] == '"' || text[at] == '\'')) {
                    const char quote = text[at++];
                    const size_t value = at;
                    while (at < n && text[at] != quote)
                        ++at;
                    if (attribute == "width")
                        r.widthPx = PhysicalLengthPx(text + value, at - value);
                    else if (attribute == "height")
                        r.heightPx = PhysicalLengthPx(text + value, at - value);
                    ++at;
                }
            } else if (at == name && at < n && text[at] != '>') {
                ++at;   // a stray character
            }
        }
        return r;
    }
    return r;
}

// The renderer's side replaced by the exact length when that is what it read.
float ExactSide(float rendererSide, double exactPx)
{
    if (!(exactPx > 0) || exactPx >= 3.0e38)
        return rendererSide;
    return std::fabs(double(rendererSide) - exactPx) <= exactPx * kSameLength ? float(exactPx) : rendererSide;
}

}  // namespace

struct SvgDocument::State {
    std::unique_ptr<tvg::SwCanvas> canvas;
    std::unique_ptr<tvg::Picture> pending;   // until the first render pushes it
    tvg::Picture* picture = nullptr;         // owned by the canvas once pushed
    bool engine = false;

    ~State()
    {
        canvas.reset();
        pending.reset();
        if (engine)
            tvg::Initializer::term(tvg::CanvasEngine::Sw);
    }
};

SvgDocument::SvgDocument(std::unique_ptr<State> s) : state(std::move(s)) {}
SvgDocument::~SvgDocument() = default;

std::unique_ptr<SvgDocument> SvgDocument::Parse(const uint8_t* data, size_t n)
{
    if (!data || n == 0)
        return nullptr;
    auto s = std::unique_ptr<State>(new (std::nothrow) State);
    if (!s)
        return nullptr;
    if (tvg::Initializer::init(tvg::CanvasEngine::Sw, 0) != tvg::Result::Success)
        return nullptr;
    s->engine = true;
    s->canvas = tvg::SwCanvas::gen();
    s->pending = tvg::Picture::gen();
    if (!s->canvas || !s->pending)
        return nullptr;
    // A document without a size or a view box is drawn in user units on the default page.
    const char* text = reinterpret_cast<const char*>(data);
    const RootSizing sizing = FindRootSizing(text, n);
    const bool sized = sizing.viewBox || (sizing.width && sizing.height);
    std::string paged;
    if (!sized && sizing.insertAt != 0 && !sizing.width && !sizing.height) {
        try {
            paged.assign(text, sizing.insertAt);
            paged += kDefaultPageAttributes;
            paged.append(text + sizing.insertAt, n - sizing.insertAt);
        } catch (...) {
            return nullptr;
        }
        text = paged.data();
        n = paged.size();
    }
    // Copied: the library keeps its own terminated copy of the text.
    if (n > 0xFFFFFFFFu || s->pending->load(text, uint32_t(n), "svg", true) != tvg::Result::Success)
        return nullptr;
    float w = 0, h = 0;
    if (s->pending->size(&w, &h) != tvg::Result::Success)
        return nullptr;
    // What the renderer made up for a missing side does not count as the document's.
    if (!sizing.viewBox) {
        if (!sizing.width || !sized)
            w = 0;
        if (!sizing.height || !sized)
            h = 0;
    }
    // The renderer converts physical units in single precision, with rounded factors (450pt
    // came out a little under 600 pixels): a side it read as such takes the exact length.
    w = ExactSide(w, sizing.widthPx);
    h = ExactSide(h, sizing.heightPx);
    s->picture = s->pending.get();
    auto doc = std::unique_ptr<SvgDocument>(new (std::nothrow) SvgDocument(std::move(s)));
    if (!doc)
        return nullptr;
    doc->width = w;
    doc->height = h;
    return doc;
}

bool SvgDocument::Render(uint8_t* pixels, int w, int h, int strideBytes, float sx, float sy)
{
    State& s = *state;
    if (!s.picture || !pixels || w < 1 || h < 1 || strideBytes % 4 != 0 || strideBytes / 4 < w)
        return false;
    if (s.canvas->target(reinterpret_cast<uint32_t*>(pixels), uint32_t(strideBytes / 4), uint32_t(w),
                         uint32_t(h), tvg::SwCanvas::ARGB8888) != tvg::Result::Success)
        return false;
    const tvg::Matrix m{sx, 0, 0, 0, sy, 0, 0, 0, 1};
    if (s.picture->transform(m) != tvg::Result::Success)
        return false;
    if (s.pending) {
        if (s.canvas->push(std::move(s.pending)) != tvg::Result::Success) {
            s.picture = nullptr;   // the canvas refused and freed it
            return false;
        }
    } else if (s.canvas->update() != tvg::Result::Success) {
        return false;
    }
    const bool drawn = s.canvas->draw() == tvg::Result::Success;
    s.canvas->sync();
    return drawn;
}
