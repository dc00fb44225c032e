// The SVG adapter.
#include "image/xlibsvg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/stream.h"
#include "image/errors.h"
#include "image/svg_render.h"

namespace {

// The size reported for a document that states none.
constexpr int32_t kDefaultSide = 1024;
// Source-format code of SVG documents.
constexpr int32_t kSourceSvg = 6;

}  // namespace

SvgDocumentHolder::SvgDocumentHolder() = default;
SvgDocumentHolder::~SvgDocumentHolder() = default;

bool SvgReadDocument(SvgDocumentHolder& holder, XReadStream& stream)
{
    // A negative size, or one beyond SIZE_MAX, is not read. Any failure to allocate, rewind or
    // read the whole stream is reported as XBMP_ERR_TOO_LARGE, and the buffer is freed on every
    // path.
    const int64_t n = stream.GetSize();
    uint8_t* bytes = nullptr;
    bool read = n >= 0 && uint64_t(n) <= SIZE_MAX;
    if (read && n > 0) {
        bytes = static_cast<uint8_t*>(malloc(size_t(n)));
        read = bytes && stream.Seek(0) == 0 && XReadStream::ReadExact(stream, bytes, n);
    }
    if (!read) {
        free(bytes);
        holder.error = {XBMP_ERR_TOO_LARGE, 0};
        return false;
    }
    // The previous document is dropped before parsing, so after a failed parse the holder is empty
    // and Decode refuses it.
    holder.document.reset();
    holder.document = SvgDocument::Parse(bytes, size_t(n));
    free(bytes);
    if (!holder.document) {
        holder.error = {XBMP_ERR_UNSUPPORTED_FORMAT, 0};
        return false;
    }
    holder.error = {};
    return true;
}

int32_t SvgSideOf(float side)
{
    // NaN, infinity and sides below 1 give 0. Sides at or beyond the int32 limit are clamped, and
    // others truncate, so 300.7 gives 300.
    if (!std::isfinite(side) || side < 1.0f)
        return 0;
    if (side >= 2147483647.0f)
        return 2147483647;
    return int32_t(side);
}

XLibLunaSvg::XLibLunaSvg() : holder(new SvgDocumentHolder) {}
XLibLunaSvg::~XLibLunaSvg() = default;

XBitmapError* XLibLunaSvg::GetError(XBitmapError* out)
{
    *out = error;
    return out;
}

bool XLibLunaSvg::Open(XReadStream& stream, XBitmapLoadInfo& r)
{
    error = {};
    if (!SvgReadDocument(*holder, stream)) {
        error = holder->error;
        return false;
    }
    int32_t w = SvgSideOf(holder->document->Width());
    int32_t h = SvgSideOf(holder->document->Height());
    // If either side is missing, both become 1024. The request's svgWidth and svgHeight override
    // only when both are nonzero.
    if (w < 1 || h < 1)
        w = h = kDefaultSide;
    if (r.svgWidth != 0 && r.svgHeight != 0) {
        w = r.svgWidth;
        h = r.svgHeight;
    }
    r.width = w;
    r.height = h;
    r.sourceFormat = kSourceSvg;
    r.naturalBitsPerPixel = 32;
    return true;
}

bool XLibLunaSvg::Decode(XReadStream&, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int,
                         int bytesPerPixel)
{
    if (bytesPerPixel != 4 || !holder->document) {
        error = {XBMP_ERR_INVALID_SIZE, 0};
        return false;
    }
    const int w = r.width, h = r.height;
    if (!pixels || w < 1 || h < 1 || stride % 4 != 0 || int64_t(stride) < int64_t(w) * 4) {
        error = {XBMP_ERR_INVALID_SIZE, 0};
        return false;
    }
    // Whole rows are cleared, padding included, since Render may leave pixels untouched.
    for (int y = 0; y < h; ++y)
        memset(pixels + int64_t(y) * stride, 0, size_t(stride));

    // The scale divides by the size the document reported: its own, or the 1024 x 1024 it
    // opened as when it states none.
    SvgDocument& doc = *holder->document;
    // A valid size is used unrounded: a document 100.5 wide drawn 201 wide gives a scale of 2.
    float dw = float(SvgSideOf(doc.Width())), dh = float(SvgSideOf(doc.Height()));
    if (dw < 1 || dh < 1) {
        dw = dh = float(kDefaultSide);
    } else {
        dw = doc.Width();
        dh = doc.Height();
    }
    const float sx = float(w) / dw, sy = float(h) / dh;
    doc.Render(pixels, w, h, stride, sx, sy);
    SvgUnpremultiplyRows(pixels, w, h, stride);
    return true;
}

// Each channel is scaled by 255/alpha and capped at 255. For example, alpha 128 and a channel of
// 64 give 64*255/128 = 127. Alpha 0 clears the pixel, and alpha 255 is left as is.
void SvgUnpremultiplyRows(uint8_t* pixels, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y) {
        uint8_t* p = pixels + int64_t(y) * stride;
        for (int x = 0; x < width; ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 0) {
                memset(p, 0, 4);
            } else if (a != 255) {
                for (int c = 0; c < 3; ++c)
                    p[c] = uint8_t(std::min(255u, p[c] * 255u / a));
            }
        }
    }
}
