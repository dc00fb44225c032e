// The SVG renderer seam: one parsed SVG document that renders itself, stretched, into 32-bit
// premultiplied pixels (bytes B, G, R, A). The only file that sees the rendering library is
// svg_render.cpp; the adapter (image/xlibsvg.h) uses this interface alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class SvgDocument {
public:
    // Parses n bytes of SVG text (copied; they need no terminator). Null when the text is not a
    // document the renderer accepts, or memory ran out.
    static std::unique_ptr<SvgDocument> Parse(const uint8_t* data, size_t n);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // The document's own size in user units: its width and height, else its view box's; 0 for
    // a side the document does not state (it is then drawn in user units on a 1024 x 1024
    // page). May be anything else the file says.
    float Width() const { return width; }
    float Height() const { return height; }

    // Draws the whole document over width x height premultiplied pixels (rows strideBytes
    // apart, strideBytes a multiple of 4 and at least width * 4), scaled by sx horizontally and
    // sy vertically. The pixels are expected cleared. False when the renderer refused.
    bool Render(uint8_t* pixels, int width, int height, int strideBytes, float sx, float sy);

private:
    struct State;
    explicit SvgDocument(std::unique_ptr<State> s);
    std::unique_ptr<State> state;
    float width = 0, height = 0;
};
