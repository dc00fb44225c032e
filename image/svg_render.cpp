// The SVG renderer seam over the vector library's SVG loader and software engine.
//
// The library's rules that shape this file: a picture stays bound to the first canvas that drew
// it, so each document keeps its own canvas; the first render goes target -> push -> draw ->
// sync (a target cannot be set between push and sync), later ones target -> transform ->
// update -> draw -> sync; stretching uses the picture's transform, as its size() keeps the
// aspect ratio.
#include "image/svg_render.h"

#include <thorvg.h>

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
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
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
                    while (at < n && text[at] != quote)
                        ++at;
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
