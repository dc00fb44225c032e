// XTextShadow: the soft shadows and glows of a control's TextShadow attribute.
//
// The value lists shadow entries separated by commas, each "dx dy blur colour" with an optional
// fifth field "@" that blends it into the previous layer instead of starting a new one. The
// control text draws its text in white into the mask; each layer is the mask blurred, coloured
// and shifted, and the layers are composited under the text.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/xstring.h"
#include "image/bitmap.h"

struct XShadowSpec {
    int32_t dy = 0;                 // pixels at the skin DPI
    int32_t dx = 0;
    int32_t blur = 0;               // radius in pixels at the skin DPI; 0 no blur
    int32_t colour = 0;             // skin colour value: 0x00BBGGRR, -1 transparent, -2..-20 system
    int32_t blendIntoPrevious = 0;  // the entry ended with "@"
};

// The smallest box holding the non-zero pixels of the mask.
struct XShadowBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const XShadowBox& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

class XTextShadow {
public:
    // dpi: the skin's DPI scaled by its zoom; 0 means the system DPI.
    explicit XTextShadow(int dpi) : dpi(dpi) {}
    XTextShadow(const XTextShadow&) = delete;
    XTextShadow& operator=(const XTextShadow&) = delete;

    // Parses a TextShadow value; false, with nothing changed, when entries are held
    // already. Incomplete parts are ignored.
    bool SetShadow(const XString& value);
    bool HasSpecs() const { return !specs.empty(); }
    // Records the cache key and makes the mask: a cleared 32-bit bitmap of width x height.
    bool PrepareMask(const XString& text, int width, int height, int alpha);
    // Fills contentBox from the mask.
    void ComputeContentBox();
    // Rebuilds the layers from the mask and the entries.
    void RenderLayers();
    // One entry into one layer bitmap, with two scratch bitmaps of the mask's size.
    void RenderLayer(XBitmap& temp1, XBitmap& temp2, const XShadowSpec& spec, XBitmap& target);
    // Composites the layers over bitmap with their top-left corner at (x, y), within clip when
    // given.
    void DrawLayers(XBitmap* bitmap, int x, int y, const RECT* clip);

    int dpi;
    std::vector<XShadowSpec> specs;
    XBitmap mask;
    std::vector<std::unique_ptr<XBitmap>> layers;
    XString cachedText;
    int32_t cachedWidth = 0;
    int32_t cachedHeight = 0;
    int32_t cachedAlpha = 0;
    XShadowBox contentBox;
};
