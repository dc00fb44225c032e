/*
 * Builds the inputs of the PSD tests: file headers and whole documents for the psdw writer, read
 * back either by a fresh XLibPsd or through the LoadBytes pipeline, plus the raw bytes of layer
 * blocks for the compositor's tests. MakeDoc adds the extras each mode needs and one solid plane
 * per channel. OpenPsd and LoadPsd both let a callback edit the load request before reading. Both
 * turn a failure that carries no code into 0xFFFFFFFF, so a nonzero result marks a failure. The
 * psdblocks helpers return byte strings that callers attach to Layer blocks or Layer fields.
 */
#include "tests/image/psd/psd_test_util.h"

#include "common/stream.h"

using namespace psdw;

PsdFileHeader RgbHeader(uint32_t w, uint32_t h, uint16_t version)
{
    // Value-initialised, so every field not set below is zero.
    PsdFileHeader hd{};
    hd.version = version;
    hd.channels = 3;
    hd.width = w;
    hd.height = h;
    hd.depth = 8;
    hd.mode = PSD_MODE_RGB;
    return hd;
}

psdw::Document MakeDoc(uint16_t mode, uint16_t channels, uint16_t depth, uint32_t w, uint32_t h)
{
    Document d;
    d.mode = mode;
    d.channels = channels;
    d.depth = depth;
    d.width = w;
    d.height = h;
    // Mode 2 gets 768 bytes of colour-mode data as three 256-entry tables: the first rising (entry
    // 5 is 5), the second falling (255 - 5 = 250), the third at half (5 / 2 = 2).
    if (mode == 2) {
        d.colorModeData.resize(768);
        for (int i = 0; i < 256; ++i) {
            d.colorModeData[size_t(i)] = uint8_t(i);
            d.colorModeData[size_t(256 + i)] = uint8_t(255 - i);
            d.colorModeData[size_t(512 + i)] = uint8_t(i / 2);
        }
    } else if (mode == 8) {
        // Mode 8 gets duotone data built from one black ink. Mode 7 gets a resource 1077 with one
        // colour per channel: channel 0 full in the first component, channel 1 in the second,
        // channel 2 in the third, and any further channel all zero.
        static const uint16_t kInk[1][3] = {{0, 0, 0}};
        d.colorModeData = DuotoneData(1, kInk, nullptr);
    } else if (mode == 7) {
        std::vector<std::array<uint16_t, 3>> colors;
        for (int c = 0; c < channels; ++c)
            colors.push_back({uint16_t(c == 0 ? 65535 : 0), uint16_t(c == 1 ? 65535 : 0), uint16_t(c == 2 ? 65535 : 0)});
        d.resources.push_back(Resource(1077, DisplayInfo(colors)));
    }
    // Bytes per sample. Depth 1 is packed instead, at (w + 7) / 8 bytes per row, so the default 4
    // x 4 gives 1 x 4 = 4 bytes of 0x55 per channel.
    const int bps = depth == 1 ? 0 : depth / 8;
    // Each plane is solid. At 32 bits it holds the float 0.25 x (channel + 1), so 0.25, 0.5 and
    // 0.75 for three channels. Otherwise it holds 0x40 + 0x20 x channel (0x40, 0x60, 0x80),
    // written big-endian in bps bytes.
    for (int c = 0; c < channels; ++c) {
        if (depth == 1)
            d.planes.push_back(Bytes(size_t((w + 7) / 8) * h, 0x55));
        else
            d.planes.push_back(SolidPlane(int(w), int(h), bps, depth == 32 ? FloatBits(0.25f * (c + 1)) : 0x40 + 0x20 * c));
    }
    return d;
}

std::unique_ptr<OpenResult> OpenPsd(const Bytes& file, const std::function<void(XBitmapLoadInfo&)>& setup)
{
    auto o = std::make_unique<OpenResult>();
    // The callback edits the request before Open, so it can change what Open reads or reports.
    if (setup)
        setup(o->r);
    BytesStream s(file);
    // On failure the adapter's own error code is kept. A failure that reports 0 becomes
    // 0xFFFFFFFF, so a test checking code == 0 cannot mistake it for success.
    if (!o->psd.Open(s, o->r)) {
        XBitmapError e;
        o->code = o->psd.GetError(&e)->code;
        if (o->code == 0)
            o->code = 0xFFFFFFFF;
    }
    // Recorded on success and on failure alike, to show how far Open read the stream.
    o->positionAfter = s.GetPosition();
    return o;
}

uint32_t LoadPsd(const Bytes& file, XBitmap& bmp, const std::function<void(XBitmapLoadInfo&)>& setup)
{
    XBitmapLoadInfo r;
    if (setup)
        setup(r);
    if (LoadBytes(file, r, bmp))
        return 0;
    // Same mapping as OpenPsd: a failed load whose bitmap carries no error code gives 0xFFFFFFFF.
    return bmp.errorCode ? bmp.errorCode : 0xFFFFFFFF;
}

std::vector<psdw::Layer> ArtboardLayers(int left, int top, int right, int bottom, bool psb, double leftValue)
{
    // The records are returned divider first, then the pixel layer, then the folder last. The
    // folder carries the "artb" descriptor with the rectangle, background type 1 and white.
    Layer end;
    end.name = "</Layer group>";
    end.blocks.push_back(SectionDivider(3, psb));
    Layer pixels;
    // The pixel layer is one pixel at (left, top), with channel samples 200, 100 and 50.
    pixels.top = top;
    pixels.left = left;
    pixels.bottom = top + 1;
    pixels.right = left + 1;
    pixels.channels = {{0, ChannelData(RAW, {200}, 1, 1, 1, psb)},
                       {1, ChannelData(RAW, {100}, 1, 1, 1, psb)},
                       {2, ChannelData(RAW, {50}, 1, 1, 1, psb)}};
    Layer folder;
    folder.name = "Artboard";
    folder.blocks.push_back(SectionDivider(1, psb, "pass"));
    // A non-negative leftValue replaces only the descriptor's "Left", so the rectangle can
    // disagree with the pixel layer. The default -1 keeps left.
    const Bytes rect = DescObject("artboardRect", "classFloatRect",
                                  {DescDouble("Top ", top), DescDouble("Left", leftValue >= 0 ? leftValue : left),
                                   DescDouble("Btom", bottom), DescDouble("Rght", right)});
    folder.blocks.push_back(Block("artb", Descriptor("artboard", {rect, DescLong("artboardBackgroundType", 1),
                                                                  DescRgb("Clr ", 255, 255, 255)}),
                                  psb));
    return {end, pixels, folder};
}

namespace psdblocks {

Bytes SolidColor(double r, double g, double b, bool psb)
{
    return Block("SoCo", Descriptor("null", {DescRgb("Clr ", r, g, b)}), psb);
}

Bytes Effects(const char* modeName, double opacity, double r, double g, double b, bool otherEffect, bool master,
              bool psb)
{
    std::vector<Bytes> items = {DescUnitFloat("Scl ", "#Prc", 100), DescBool("masterFXSwitch", master),
                                DescObject("SoFi", "SoFi", {DescBool("enab", true), DescEnum("Md  ", "BlnM", modeName),
                                                            DescUnitFloat("Opct", "#Prc", opacity),
                                                            DescRgb("Clr ", r, g, b)})};
    if (otherEffect)
        items.push_back(DescObject("DrSh", "DrSh", {DescBool("enab", true)}));
    // Inside the "lfx2" data the descriptor is preceded by a 32-bit zero.
    return Block("lfx2", Out().U32(0).Raw(Descriptor("null", items)).b, psb);
}

Bytes ByteBlock(const char* key, uint8_t v, bool psb)
{
    Bytes data = {v};
    // "knko" data is four bytes, v followed by three zeros. Every other key gets the single byte.
    if (std::string(key) == "knko")
        data = {v, 0, 0, 0};
    return Block(key, data, psb);
}

Bytes ChannelRestrictions(const std::vector<uint32_t>& channels, bool psb)
{
    Out o;
    // Each channel index is one 32-bit value. An empty list gives a block with empty data.
    for (uint32_t c : channels)
        o.U32(c);
    return Block("brst", o.b, psb);
}

Bytes MaskData(int top, int left, int bottom, int right, uint8_t defaultColor, uint8_t flags, double feather)
{
    Out o;
    o.I32(top).I32(left).I32(bottom).I32(right).U8(defaultColor);
    // With a feather, the flags gain 0x10 and are followed by the byte 0x02, the feather as a
    // double and one pad byte: 16 + 1 + 1 + 1 + 8 + 1 = 28 bytes. Without one the data is 16 + 1 +
    // 1 + 2 = 20 bytes.
    if (feather > 0) {
        o.U8(flags | 0x10).U8(0x02).F64(feather);
        o.Zeros(1);
    } else {
        o.U8(flags).Zeros(2);
    }
    return o.b;
}

Bytes BlendingRanges(int index, std::array<uint8_t, 4> source, std::array<uint8_t, 4> destination, int ranges)
{
    Out o;
    // Each range is 8 bytes, source then destination. The default {0, 0, 255, 255} fills every
    // range except the one at index, so the default 4 ranges make 32 bytes, and an index outside
    // 0..ranges-1 changes none of them.
    for (int i = 0; i < ranges; ++i) {
        const std::array<uint8_t, 4> def = {0, 0, 255, 255};
        const std::array<uint8_t, 4>& s = i == index ? source : def;
        const std::array<uint8_t, 4>& d = i == index ? destination : def;
        o.U8(s[0]).U8(s[1]).U8(s[2]).U8(s[3]).U8(d[0]).U8(d[1]).U8(d[2]).U8(d[3]);
    }
    return o.b;
}

psdw::Channel RawChannel(int16_t id, int w, int h, int bps, uint32_t v, bool psb)
{
    return {id, ChannelData(RAW, SolidPlane(w, h, bps, v), w, h, bps, psb)};
}

}  // namespace psdblocks
