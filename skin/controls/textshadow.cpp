/*
 * Turns the TextShadow value into shadow entries, then into layer bitmaps built from the text
 * mask, and composites them onto a target bitmap. The caller sets the entries with SetShadow,
 * calls PrepareMask and draws the text into the mask, then calls ComputeContentBox and
 * RenderLayers; DrawLayers only draws what RenderLayers left in layers. The mask, the two scratch
 * bitmaps and every layer share one size, so the per-pixel loops walk them with the same x and y.
 * Pixels are read straight from bitmap memory after GdiFlush, so GDI drawing still queued is
 * finished first.
 */
#include "skin/controls/textshadow.h"

#include <algorithm>

#include "common/dpi.h"
#include "image/draw.h"
#include "skin/attrparse.h"
#include "skin/idtable.h"

namespace {

// Parts of a value split at sep; runs of sep separate like one and empty parts are dropped.
std::vector<XString> Split(const XString& value, wchar_t sep) {
    std::vector<XString> parts;
    const wchar_t* p = value.GetString();
    const int length = value.GetLength();
    int start = 0;
    // The loop runs one step past the end so that the last part is flushed; e.g. "a,,b," gives "a"
    // and "b", and the empty parts between the commas and after the trailing comma are dropped.
    for (int i = 0; i <= length; ++i) {
        if (i == length || p[i] == sep) {
            if (i > start) parts.emplace_back(p + start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

// The colour a layer is filled with: system colours are looked up like the text's own colour.
uint32_t LayerColour(int32_t colour) {
    // A negative value -n names system colour n, read with GetSysColor; both paths keep only the
    // low 24 bits, so the layer colour carries alpha 0.
    if (colour < 0) return GetSysColor(-colour) & 0xFFFFFF;
    return uint32_t(colour) & 0xFFFFFF;
}

bool IsZeroRow(const XBitmap& b, int y, int left, int right) {
    // The row offset is computed in 64 bits so that y times stride cannot overflow int; a pixel
    // counts as empty only when all four of its bytes are zero.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(b.pixels + int64_t(y) * b.stride);
    for (int x = left; x < right; ++x)
        if (row[x]) return false;
    return true;
}

bool IsZeroColumn(const XBitmap& b, int x, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
        if (reinterpret_cast<const uint32_t*>(b.pixels + int64_t(y) * b.stride)[x]) return false;
    return true;
}

}  // namespace

bool XTextShadow::SetShadow(const XString& value) {
    // A second call is refused once entries exist; a value that yields no complete entry still
    // returns true and leaves specs empty, so a later call may try again.
    if (!specs.empty()) return false;
    for (XString part : Split(value, L',')) {
        part.Trim();
        const std::vector<XString> fields = Split(part, L' ');
        // Parts split at single or repeated spaces; "2 2 3 0 @" has five fields and blends into
        // the previous layer, while "2 2" is skipped.
        if (fields.size() < 4) continue;
        XShadowSpec spec;
        spec.dx = DpiScale(ParseIntText(fields[0]), dpi);
        spec.dy = DpiScale(ParseIntText(fields[1]), dpi);
        spec.blur = DpiScale(ParseIntText(fields[2]), dpi);
        spec.colour = ParseColorAttr(fields[3]);
        spec.blendIntoPrevious = fields.size() > 4 && fields[4] == L"@";
        specs.push_back(spec);
    }
    return true;
}

bool XTextShadow::PrepareMask(const XString& text, int width, int height, int alpha) {
    cachedText = text;
    cachedWidth = width;
    cachedHeight = height;
    cachedAlpha = alpha;
    mask.Destroy();
    // The cache key is stored even when the size is empty; the mask then stays destroyed and the
    // call fails.
    if (width <= 0 || height <= 0) return false;
    return mask.Create(width, height, 32);
}

void XTextShadow::ComputeContentBox() {
    contentBox = XShadowBox{0, 0, mask.width, mask.height};
    if (mask.IsEmpty() || mask.bitsPerPixel != 32) return;
    GdiFlush();
    int top = 0, bottom = mask.height;
    while (top < bottom && IsZeroRow(mask, top, 0, mask.width)) ++top;
    // With no non-zero row the box gets zero width and height and a top at the mask height,
    // marking an empty mask.
    if (top == bottom) {
        contentBox = XShadowBox{0, mask.height, mask.width, 0};
        return;
    }
    while (bottom > top && IsZeroRow(mask, bottom - 1, 0, mask.width)) --bottom;
    int left = 0, right = mask.width;
    while (left < right && IsZeroColumn(mask, left, top, bottom)) ++left;
    while (right > left && IsZeroColumn(mask, right - 1, top, bottom)) --right;
    contentBox = XShadowBox{left, top, right - left, bottom - top};
}

void XTextShadow::RenderLayers() {
    if (specs.empty()) return;
    layers.clear();
    if (mask.IsEmpty()) return;
    GdiFlush();
    // Both scratch bitmaps are made once and reused for every entry; if either cannot be made,
    // layers stays empty.
    XBitmap temp1, temp2;
    if (!temp1.Create(mask.width, mask.height, 32) || !temp2.Create(mask.width, mask.height, 32))
        return;
    for (const XShadowSpec& spec : specs) {
        // A "@" entry with no earlier layer starts its own layer; if creating a layer fails, that
        // entry is dropped and a following "@" entry blends into the last layer that was made.
        if (!spec.blendIntoPrevious || layers.empty()) {
            auto layer = std::make_unique<XBitmap>();
            if (!layer->Create(mask.width, mask.height, 32)) continue;
            RenderLayer(temp1, temp2, spec, *layer);
            layers.push_back(std::move(layer));
        } else {
            RenderLayer(temp1, temp2, spec, *layers.back());
        }
    }
}

void XTextShadow::RenderLayer(XBitmap& temp1, XBitmap& temp2, const XShadowSpec& spec,
                              XBitmap& target) {
    // A transparent colour gives nothing to see.
    if (spec.colour == -1) return;
    XBitmap::Draw(&mask, &temp1, 0, 0, 0, 0, -1, -1, false);
    if (spec.blur != 0) {
        // The blur's radius stays under half the smaller side, where the image library takes it.
        const int limit = std::min(temp1.width, temp1.height) / 2 - 1;
        // E.g. a 40 x 20 mask gives limit 9, so blur 12 becomes radius 9; a mask with a side under
        // 4 pixels gets no blur.
        const int radius = std::min(spec.blur, limit);
        if (radius > 0) temp1.Blur(radius);
    }
    temp2.Fill(LayerColour(spec.colour));   // alpha 0: the coverage comes next
    // The mask's text is white, so its first byte is the coverage; it becomes the alpha of the
    // coloured layer while the colour bytes stay as filled.
    for (int y = 0; y < temp2.height; ++y) {
        const uint8_t* from = temp1.pixels + int64_t(y) * temp1.stride;
        uint8_t* to = temp2.pixels + int64_t(y) * temp2.stride;
        for (int x = 0; x < temp2.width; ++x) to[4 * x + 3] = from[4 * x];
    }
    // A "@" entry is alpha-blended over what the layer already holds; any other entry is drawn
    // into its fresh layer, both at the offset (dx, dy).
    if (spec.blendIntoPrevious)
        AlphaBlendBitmap(&temp2, &target, spec.dx, spec.dy, 0, 0, -1, -1);
    else
        XBitmap::Draw(&temp2, &target, spec.dx, spec.dy, 0, 0, -1, -1, false);
}

void XTextShadow::DrawLayers(XBitmap* bitmap, int x, int y, const RECT* clip) {
    if (layers.empty() || !bitmap || bitmap->IsEmpty()) return;
    GdiFlush();
    if (!clip) {
        for (const auto& layer : layers) XBitmap::Draw(layer.get(), bitmap, x, y, 0, 0, -1, -1, true);
        return;
    }
    // E.g. x 10, y 5, cached size 100 x 30 and clip {50, 0, 200, 50} give area {50, 5, 110, 35}:
    // each layer is drawn from its point (40, 0), 60 x 30 pixels; no overlap draws nothing.
    const RECT own{x, y, x + cachedWidth, y + cachedHeight};
    RECT area;
    if (!IntersectRect(&area, clip, &own)) return;
    for (const auto& layer : layers)
        XBitmap::Draw(layer.get(), bitmap, area.left, area.top, area.left - x, area.top - y,
                      area.right - area.left, area.bottom - area.top, true);
}
