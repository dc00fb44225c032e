// XLibLunaSvg: the SVG adapter. Reads the whole stream, parses it as an SVG document, reports
// the document's size (or the size the request asks for) and renders it stretched to the
// output size, in straight (not premultiplied) alpha. The renderer sits behind
// image/svg_render.h.
#pragma once
#include <cstdint>
#include <memory>

#include "image/loadinfo.h"

class SvgDocument;

// The parsed document of an adapter and the error pair of its last read or parse.
struct SvgDocumentHolder {
    SvgDocumentHolder();
    ~SvgDocumentHolder();
    std::unique_ptr<SvgDocument> document;   // null until a parse succeeds
    XBitmapError error;
};

// Reads the stream (GetSize bytes from position 0) and parses it; the result replaces the
// holder's document. Errors in the holder: XBMP_ERR_TOO_LARGE (the bytes cannot be allocated
// or read), XBMP_ERR_UNSUPPORTED_FORMAT (the renderer does not accept the document).
bool SvgReadDocument(SvgDocumentHolder& holder, XReadStream& stream);

// The size a document reports, per side: its own size truncated to an integer; a non-finite
// size or one below 1 counts as missing, and one too large for an int is clamped to the
// largest, which the pipeline's size limit refuses.
int32_t SvgSideOf(float documentSide);

class XLibLunaSvg : public XBitmapDecoder {
public:
    XLibLunaSvg();
    ~XLibLunaSvg() override;
    XLibLunaSvg(const XLibLunaSvg&) = delete;
    XLibLunaSvg& operator=(const XLibLunaSvg&) = delete;

    // Parses the document; the request's width and height become its size (1024 x 1024 when
    // either side is missing), or svgWidth x svgHeight when both are set.
    bool Open(XReadStream& stream, XBitmapLoadInfo& request) override;
    // Renders the document over the request's width x height, stretched on each axis, into 4
    // bytes per pixel B, G, R, A with straight alpha. Errors: XBMP_ERR_INVALID_SIZE (other
    // bytes per pixel, nothing opened).
    bool Decode(XReadStream& stream, XBitmapLoadInfo& request, uint8_t* pixels, int stride,
                int padding, int bytesPerPixel) override;
    void Close() override {}
    XBitmapError* GetError(XBitmapError* out) override;

private:
    XBitmapError error;
    std::unique_ptr<SvgDocumentHolder> holder;
};

// Makes rendered premultiplied B, G, R, A pixels straight in place: alpha 0 gives an all-zero
// pixel, alpha 255 is left alone, otherwise each colour c becomes c * 255 / alpha (truncated).
void SvgUnpremultiplyRows(uint8_t* pixels, int width, int height, int stride);
