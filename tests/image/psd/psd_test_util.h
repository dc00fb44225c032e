// Helpers of the layered-image tests: documents made with the test support's PSD writer,
// opened by the adapter or loaded through the pipeline.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "image/errors.h"
#include "image/xlibpsd.h"
#include "tests/image/bitmap_test_util.h"
#include "tests/image/codec_test_util.h"
#include "tests/support/psd_writer.h"

// A plane of w x h samples of bps bytes (big-endian) from a function of the position.
inline Bytes MakePlane(int w, int h, int bps, const std::function<uint32_t(int, int)>& f)
{
    Bytes p;
    p.reserve(size_t(w) * h * bps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = f(x, y);
            for (int k = bps - 1; k >= 0; --k)
                p.push_back(uint8_t(v >> (8 * k)));
        }
    return p;
}
inline Bytes SolidPlane(int w, int h, int bps, uint32_t v)
{
    return MakePlane(w, h, bps, [v](int, int) { return v; });
}
// A float sample's bits.
inline uint32_t FloatBits(float f)
{
    uint32_t b;
    memcpy(&b, &f, 4);
    return b;
}

// A document of the mode with its needed colour-mode data or resources, and solid planes of
// value 0x40 + 0x20 x channel (or the given planes).
psdw::Document MakeDoc(uint16_t mode, uint16_t channels, uint16_t depth, uint32_t w = 4, uint32_t h = 4);

// Opens the bytes with a fresh adapter; the error code (0 on success).
struct OpenResult {
    uint32_t code = 0;
    XLibPsd psd;
    XBitmapLoadInfo r;
    int64_t positionAfter = 0;
};
std::unique_ptr<OpenResult> OpenPsd(const Bytes& file, const std::function<void(XBitmapLoadInfo&)>& setup = {});

// Loads through the pipeline; the bitmap's error code (0 on success).
uint32_t LoadPsd(const Bytes& file, XBitmap& bmp, const std::function<void(XBitmapLoadInfo&)>& setup = {});

// A three-layer artboard group on the canvas: divider, one pixel layer, the folder with "artb".
std::vector<psdw::Layer> ArtboardLayers(int left, int top, int right, int bottom, bool psb,
                                        double leftValue = -1);
