// Helpers of the layered-image tests: documents made with the test support's PSD writer,
// opened by the adapter or loaded through the pipeline.
#pragma once
#include <gtest/gtest.h>

#include <array>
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

// The header of an 8-bit RGB document of w x h (version 2: PSB).
PsdFileHeader RgbHeader(uint32_t w, uint32_t h, uint16_t version = 1);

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

// Layer settings as the writer stores them, for the compositor's tests.
namespace psdblocks {
// "SoCo": a solid fill colour (0..255 components).
Bytes SolidColor(double r, double g, double b, bool psb = false);
// "lfx2" with the master switch, a solid-fill effect (enabled, blend mode name, opacity in
// percent, colour 0..255) and optionally another enabled effect.
Bytes Effects(const char* modeName, double opacity, double r, double g, double b, bool otherEffect = false,
              bool master = true, bool psb = false);
// A one-byte block ("iOpa", "infx", "clbl") or "knko" (four bytes).
Bytes ByteBlock(const char* key, uint8_t v, bool psb = false);
// "brst": the channels excluded from blending.
Bytes ChannelRestrictions(const std::vector<uint32_t>& channels, bool psb = false);
// Layer mask data: rectangle, default colour, flags, and a user feather when above 0.
Bytes MaskData(int top, int left, int bottom, int right, uint8_t defaultColor, uint8_t flags, double feather = 0);
// Blending ranges: the gray range and the three colour ranges (this layer's, then the
// underlying's), defaults but for the ones given by index (0 gray, 1 red, ...).
Bytes BlendingRanges(int index, std::array<uint8_t, 4> source, std::array<uint8_t, 4> destination, int ranges = 4);
// A one-channel plane of w x h samples of value v at bps bytes, raw.
psdw::Channel RawChannel(int16_t id, int w, int h, int bps, uint32_t v, bool psb = false);
}  // namespace psdblocks
