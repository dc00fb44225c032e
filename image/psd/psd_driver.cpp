// The decoding driver: the choice between the fast merged route, the layer route and the
// merged route; the layer survey that finds an artboard.
#include <new>

#include "image/errors.h"
#include "image/psd/psd_layers.h"
#include "image/psd/psd_render.h"

namespace {

// Opens sub as a window over the layer-and-mask section, positioned at its start.
bool OpenSection(XLibPsd& d, XReadStream& s, XSubReadStream& sub)
{
    // The parent stream is positioned first; the window's length is the section's byte span, so
    // reads through sub end at layerSectionEnd.
    if (!PsdSeekTo(s, d.layerSectionStart))
        return false;
    PsdOpenSubStream(sub, s, d.layerSectionEnd - d.layerSectionStart);
    return true;
}

// With the prefer-layers option: whether the section holds layers worth compositing.
bool ProbeLayers(XLibPsd& d, XReadStream& s)
{
    XSubReadStream sub;
    // A failed seek still answers true, so the layer route is chosen and meets the same failure
    // itself.
    if (!OpenSection(d, s, sub))
        return true;
    uint64_t length = 0;
    const uint32_t code = PsdReadLayerSectionHeader(sub, d.header, &length);
    // Only an unsupported-format code steers away from layers; any other nonzero code answers
    // true.
    if (code == XBMP_ERR_UNSUPPORTED_FORMAT)
        return false;
    // With at least two bytes in the section, its first u16 is taken as the layer count, and a
    // count of zero answers false so the merged image is used.
    if (code == 0 && length > 1) {
        uint16_t count;
        if (PsdReadU16(sub, &count))
            return count != 0;
    }
    return true;
}

bool MergedRoute(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, XReadStream& s, int bpp)
{
    // The merged image data begins where the layer section ends, with its u16 compression method
    // ahead of the planes.
    if (!PsdSeekTo(s, d.layerSectionEnd))
        return d.Fail(XBMP_ERR_DECODE);
    uint16_t compression;
    if (!PsdReadU16(s, &compression))
        return d.Fail(XBMP_ERR_DECODE);
    return PsdReadMergedPlanes(d, q, r, s, compression, bpp);
}

bool LayerRoute(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, XReadStream& s, int bpp)
{
    // An empty section has no layers to composite and is reported as unsupported, not as a decode
    // error.
    if (d.layerSectionStart == d.layerSectionEnd)
        return d.Fail(XBMP_ERR_UNSUPPORTED_FORMAT);
    XSubReadStream sub;
    if (!OpenSection(d, s, sub))
        return d.Fail(XBMP_ERR_DECODE);
    PsdCanvas canvas;
    d.refusal = {};
    const uint32_t code = PsdCompositeLayers(sub, d.header, r, d.artboardBounds, canvas, &d.refusal);
    if (code == 0) {
        // planeCount follows the composited canvas rather than the header; planes only borrows
        // pointers into canvas.
        q.planeCount = int(canvas.planes.size());
        std::vector<const uint8_t*> planes;
        for (const std::vector<uint8_t>& p : canvas.planes)
            planes.push_back(p.data());
        return PsdConvertToOutput(d, q, r, planes, bpp);
    }
    // With an artboard, a merged image and no request for layers, a corrupt or unsupported layer
    // section falls back to the merged image; every other code is returned as the failure.
    if (d.artboardBounds.IsPresent() && d.hasMergedImage && !r.renderLayers &&
        (code == XBMP_ERR_CORRUPT || code == XBMP_ERR_UNSUPPORTED_FORMAT))
        return MergedRoute(d, q, r, s, bpp);
    return d.Fail(code);
}

bool RenderLayers(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, XReadStream& s, int bpp)
{
    const bool artboard = d.artboardBounds.IsPresent();
    // ProbeLayers comes last, so its seek runs only when layers were requested, a merged image
    // exists and there is no artboard. Example: merged image, no artboard and renderLayers false
    // give the merged route.
    const bool useLayers = r.renderLayers && d.hasMergedImage && !artboard && ProbeLayers(d, s);
    const bool ok = (!d.hasMergedImage || useLayers || artboard) ? LayerRoute(d, q, r, s, bpp)
                                                                  : MergedRoute(d, q, r, s, bpp);
    if (!ok)
        return false;
    // Alpha is forced opaque after either route; the preview divides both sides by
    // kPsdPreviewScale, as Decode did when checking the output.
    if (r.dropAlpha && bpp == 4) {
        const int div = q.preview ? kPsdPreviewScale : 1;
        SetAlphaOpaque(r.width / div, r.height / div, q.pixels, q.stride, 4);
    }
    return true;
}

}  // namespace

bool PsdScanLayers(XReadStream& s, const PsdFileHeader& h, PsdArtboard* out)
{
    if (h.mode != PSD_MODE_RGB)
        return false;
    uint64_t length;
    int count;
    if (PsdReadLayerSectionHeader(s, h, &length) != 0 || PsdReadLayerCount(s, &count) != 0 || count < 2)
        return false;
    PsdArtboardInfo artboard;
    int nesting = 0;
    try {
        for (int i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            PsdLayerRecord rec;
            if (!PsdReadLayerRecord(s, rec, h, last ? &artboard : nullptr, false))
                return false;
            if (rec.sectionType == 3)
                ++nesting;
            else if (rec.sectionType == 1 || rec.sectionType == 2)
                --nesting;
            // sectionType 3 raises the nesting and 1 or 2 lowers it; each record before the last
            // must leave it above 0 and the last must bring it to exactly 0. Example: types 3 then
            // 1 give 1, then 0, and pass.
            if (last ? nesting != 0 : nesting <= 0)
                return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    const PsdRect& a = artboard.rect;
    // The rectangle must be non-empty and inside the canvas: on a 100 x 80 canvas right 100 passes
    // and right 101 fails.
    if (a.left < 0 || a.top < 0 || a.left >= a.right || int64_t(a.right) > h.width || a.top >= a.bottom ||
        int64_t(a.bottom) > h.height)
        return false;
    *out = {a.left, a.top, a.right, a.bottom};
    return true;
}

bool XLibPsd::CanDecodeToSize(XBitmapLoadInfo& r)
{
    // Only 24- or 32-bit output from merged RGB or RGBA qualifies: compression 1 at depth 8, or
    // compression 0 at depth 8 or 16, and never with layers or an artboard involved.
    const int depth = r.bitsPerPixel ? r.bitsPerPixel : r.naturalBitsPerPixel;
    const int d = header.depth;
    return (depth == 24 || depth == 32) && r.width > 0 && r.height > 0 && !r.highPrecisionSource &&
           hasMergedImage && !r.renderLayers && !artboardBounds.IsPresent() && header.mode == PSD_MODE_RGB &&
           (header.channels == 3 || header.channels == 4) &&
           ((mergedCompression == 1 && d == 8) || (mergedCompression == 0 && (d == 8 || d == 16)));
}

bool XLibPsd::Decode(XReadStream& s, XBitmapLoadInfo& r, uint8_t* pixels, int stride, int padding,
                     int bpp)
{
    progress = r.progress;
    try {
        if (r.requestedWidth > 0 && r.requestedHeight > 0 && CanDecodeToSize(r))
            return PsdDecodeMerged(*this, s, r, pixels, stride, bpp);
        PsdRenderRequest q;
        q.preview = r.allowPreview && r.previewUsed;
        int64_t w = header.width, h = header.height;
        // With an artboard the output covers only its rectangle.
        if (artboardBounds.IsPresent()) {
            w = artboardBounds.Width();
            h = artboardBounds.Height();
        }
        if (bpp != 3 && bpp != 4 && !(bpp == 16 && header.mode == PSD_MODE_RGB && header.depth == 32))
            return Fail(XBMP_ERR_PIXEL_FORMAT);
        // Preview sides are truncated, so a side shorter than kPsdPreviewScale becomes 0 and is
        // refused next; preview is also allowed only for RGB.
        const int64_t ow = q.preview ? w / kPsdPreviewScale : w, oh = q.preview ? h / kPsdPreviewScale : h;
        if (!pixels || ow == 0 || oh == 0 || stride <= 0 || stride / bpp < ow ||
            (q.preview && header.mode != PSD_MODE_RGB))
            return Fail(XBMP_ERR_INVALID_OUTPUT);
        q.planeCount = header.channels;
        // Channels beyond the fifth in a CMYK file are dropped: 5 planes are kept for source
        // formats 32 and 35, 4 otherwise.
        if (header.mode == PSD_MODE_CMYK && header.channels > 5)
            q.planeCount = r.sourceFormat == 32 || r.sourceFormat == 35 ? 5 : 4;
        q.pixels = pixels;
        q.stride = stride;
        q.cmyk = r.cmykProfile;
        return RenderLayers(*this, q, r, s, bpp);
    } catch (const std::bad_alloc&) {
        return Fail(XBMP_ERR_TOO_LARGE);
    }
}
