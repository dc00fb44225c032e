// Damaged PSD and PSB documents: truncated, bit-flipped, overwritten and with length fields set
// to extremes, from a fixed seed. Every case must end in a result, never in a crash, a hang or
// an undefined-behaviour trap: through the pipeline with several requests, and through the
// record and channel readers the way psddump and the layer route walk a document. Layered
// documents without a merged image (fills, adjustments, shapes and vector masks) go through the
// compositor every time.
#include "tests/image/psd/psd_test_util.h"

#include <random>

#include "image/psd/psd_channel.h"
#include "image/psd/psd_layers.h"
#include "tests/image/psd/psd_adjust_blocks.h"

using namespace psdw;

namespace {

// Every run draws the same damage from this seed, so a failing case recurs on the next run; any
// change to the number or order of rng() draws in Mutate or Load shifts every later case.
constexpr uint32_t kSeed = 20261214;
// With the nineteen documents Documents builds, the sweep runs 19 × 450 = 8550 damaged cases.
constexpr int kCasesPerDocument = 450;
// Outputs larger than this are refused before pixels are allocated.
constexpr int kSweepMaxSide = 512;
// Layer planes larger than this are not decoded by the sweep's walk.
constexpr int64_t kSweepMaxPlane = 1 << 20;

// A layered document with every kind of block and channel data the reader walks.
Document Layered(bool psb, uint16_t mode, uint16_t depth)
{
    // Bytes per sample: 8 → 1, 16 → 2, 32 → 4; the planes and channel data below are built at this
    // width.
    const int bps = depth / 8;
    // One channel more than the mode's colour channels: 2 for grayscale (mode 1), 5 for CMYK (mode
    // 4) and 4 for RGB, on a 24 × 16 canvas.
    Document d = MakeDoc(mode, mode == 1 ? 2 : mode == 4 ? 5 : 4, depth, 24, 16);
    // Version 2 is the PSB layout, whose wider length fields every Block and ChannelData call
    // below also gets through psb.
    d.version = psb ? 2 : 1;
    // Only 8-bit documents get an RLE merged image (compression 1); 16- and 32-bit ones store it
    // raw.
    d.mergedCompression = depth == 8 ? 1 : 0;
    // Three image resources with short payloads, so the resource walk has several entries to
    // parse.
    d.resources = {Resource(1006, {1, 'a'}), Resource(1057, {0, 0, 0, 1, 1}), Resource(1234, {1, 2, 3})};
    std::vector<Layer> layers = ArtboardLayers(2, 2, 20, 14, psb);
    Layer pixels;
    // The bounds give a 10 × 8 rectangle (12 − 2 by 9 − 1), the size every channel's plane is
    // built at.
    pixels.top = 1;
    pixels.left = 2;
    pixels.bottom = 9;
    pixels.right = 12;
    // Samples grow with x and y, e.g. (2, 1) gives 2·37 + 11 = 85, so the plane is not uniform.
    const Bytes plane = MakePlane(10, 8, bps, [](int x, int y) { return uint32_t(x * 37 + y * 11); });
    // The transparency channel (−1) and the three colour channels use four encodings, so one layer
    // reaches raw, RLE, ZIP and ZIP with prediction; RLE is only used at 8 bits, and 16- and
    // 32-bit layers use ZIP for channel 0.
    pixels.channels = {{-1, ChannelData(RAW, plane, 10, 8, bps, psb)},
                       {0, ChannelData(bps == 1 ? RLE : ZIP, plane, 10, 8, bps, psb)},
                       {1, ChannelData(ZIP, plane, 10, 8, bps, psb)},
                       {2, ChannelData(ZIP_PREDICTED, plane, 10, 8, bps, psb)}};
    // After the rectangle (1, 2, 5, 6), the default colour 255 and the flags come a second flag
    // byte, a background byte and a rectangle of zeros, then a parameter byte of 15 followed by
    // two bytes and two doubles, so the reader's optional density and feather fields are reached.
    pixels.mask = Out().I32(1).I32(2).I32(5).I32(6).U8(255).U8(0x18).U8(0x02).U8(0).I32(0).I32(0).I32(0).I32(0)
                      .U8(15).U8(100).F64(0.5).U8(50).F64(1.0).U16(0).b;
    // Four ranges of four bytes each; all but the third keep the full 0–255 span, so exactly one
    // range is narrowed.
    pixels.blendingRanges = {0, 0, 255, 255, 0, 0, 255, 255, 10, 20, 200, 250, 0, 0, 255, 255};
    // A solid colour descriptor, an effects block with a 4-byte version before its descriptor, a
    // 7-byte PxSD payload and a Unicode name of two UTF-16 units after its count of 2.
    pixels.blocks = {Block("SoCo", Descriptor("null", {DescRgb("Clr ", 1, 2, 3)}), psb),
                     Block("lfx2", Out().U32(0).Raw(Descriptor("null", {DescBool("masterFXSwitch", true)})).b, psb),
                     Block("PxSD", Bytes(7, 1), psb), Block("luni", Out().U32(2).U16('a').U16('b').b, psb)};
    // The copy keeps the bounds, channels, mask and blending ranges of pixels and only swaps its
    // blocks for a vector stroke and an effects descriptor holding a drop-shadow list.
    Layer shaded = pixels;
    shaded.blocks = {Block("vstk", Descriptor("strokeStyle", {DescBool("strokeEnabled", true), DescBool("fillEnabled", true),
                                                              DescUnitFloat("strokeStyleLineWidth", "#Pxl", 2)}), psb),
                     Block("lfxs", Out().U32(0).Raw(Descriptor("null", {DescUnitFloat("Scl ", "#Prc", 100),
                         DescList("dropShadowMulti", {DescEntry("Objc", DescObjectBody("DrSh", {
                             DescBool("enab", true), DescEnum("Md  ", "BlnM", "Nrml"), DescRgb("Clr ", 1, 2, 3),
                             DescUnitFloat("lagl", "#Ang", 90), DescUnitFloat("Dstn", "#Pxl", 3)}))})})).b, psb)};
    // Both layers go after the first record ArtboardLayers returns and ahead of the rest, so they
    // sit among the artboard records rather than at either end.
    layers.insert(layers.begin() + 1, pixels);
    layers.insert(layers.begin() + 2, shaded);
    d.layers = layers;
    // At 16 and 32 bits the layer section is written into the tail, as the format keeps those
    // depths' layers in additional-information blocks, so the reader has to find it there.
    d.layersInTail = depth != 8;
    // An eight-byte Patt block in the tail at every depth, so the tail walk always has a block
    // that is not the layer section.
    d.tailBlocks = {Block("Patt", Bytes(8, 0), psb, true)};
    return d;
}

// A document the compositor reproduces: no merged image, groups of every kind, a clipping
// chain in fill-first mode, masks with a feather, blend-if, fill opacity, an overlay, knockout.
Document Composable(uint16_t mode, uint16_t depth)
{
    using namespace psdblocks;
    // Grayscale gets one colour channel, RGB three; the same number is the document's channel
    // count, so the composite has no extra alpha.
    const int bps = depth / 8, colours = mode == 1 ? 1 : 3;
    Document d = MakeDoc(mode, uint16_t(colours), depth, 12, 10);
    // Without a merged image the loader must build the picture from the layers, which is what
    // sends these documents through the compositor.
    d.noImageData = true;
    // Builds a layer over the rectangle with the given blend key, its colour channels and a ZIP
    // transparency channel; at 8 bits channel 1 is RLE-coded, which grayscale, having only channel
    // 0, never reaches.
    auto pixels = [&](int top, int left, int bottom, int right, const char* key) {
        Layer l = LayerOver(top, left, bottom, right);
        l.blendKey = key;
        const int w = right - left, h = bottom - top;
        const Bytes plane = MakePlane(w, h, bps, [](int x, int y) { return uint32_t(x * 53 + y * 29 + 7); });
        for (int c = 0; c < colours; ++c)
            l.channels.push_back({int16_t(c), ChannelData(c == 1 && bps == 1 ? RLE : RAW, plane, w, h, bps, false)});
        l.channels.push_back({-1, ChannelData(ZIP, plane, w, h, bps, false)});
        return l;
    };
    // A section divider of type 3; each end() in the layer list is matched by a later header(),
    // and the records between them form the group.
    auto end = [] {
        Layer l;
        l.blocks.push_back(SectionDivider(3, false));
        return l;
    };
    // A group header of type 1 carries the group's blend key on its divider block and the group's
    // opacity on the record.
    auto header = [](const char* key, uint8_t opacity) {
        Layer l;
        l.opacity = opacity;
        l.blocks.push_back(SectionDivider(1, false, key));
        return l;
    };
    Layer bottom = pixels(0, 0, 10, 12, "norm");
    Layer knock = pixels(2, 2, 5, 5, "norm");
    // Knockout, with fill opacity 100, only in the RGB 8-bit document; the grayscale 16-bit one
    // keeps a plain layer.
    if (mode == 3 && depth == 8)
        knock.blocks = {ByteBlock("knko", 1), ByteBlock("iOpa", 100)};
    Layer base = pixels(1, 1, 8, 9, "scrn");
    // Fill opacity 180, a clbl value of 0 (the fill-first clipping mode the function comment
    // names) and an effects block; base is the clipping base of the next layer.
    base.blocks = {ByteBlock("iOpa", 180), ByteBlock("clbl", 0), Effects("Mltp", 60, 10, 200, 30)};
    // The mask rectangle (0, 0, 6, 6) has the 6 × 6 size of the −2 plane pushed next.
    base.mask = MaskData(0, 0, 6, 6, 255, 0x01, 0.75);
    base.channels.push_back({-2, ChannelData(RAW, MakePlane(6, 6, bps, [](int x, int y) { return uint32_t(x * y * 9); }),
                                             6, 6, bps, false)});
    // The luminosity key is used for RGB only; grayscale gets linear burn instead.
    Layer clipped = pixels(0, 3, 9, 11, mode == 3 ? "lum " : "lbrn");
    clipped.clipping = 1;
    clipped.opacity = 200;
    Layer ranged = pixels(3, 0, 10, 6, "over");
    // The last argument is the range count: a gray range plus one per colour channel, 4 in RGB and
    // 2 in grayscale.
    ranged.blendingRanges = BlendingRanges(0, {0, 20, 230, 250}, {10, 40, 200, 255}, mode == 3 ? 4 : 2);
    // A pass-through group header at opacity 170 that also carries its own fill opacity of 200.
    Layer passHeader = header("pass", 170);
    passHeader.blocks.push_back(ByteBlock("iOpa", 200));
    Layer groupHeader = header("mul ", 230);
    // The header's bounds (2, 2)–(6, 8) are 6 wide and 4 high, the size of its mask and of the −2
    // plane below.
    groupHeader.top = 2;
    groupHeader.left = 2;
    groupHeader.bottom = 6;
    groupHeader.right = 8;
    groupHeader.mask = MaskData(2, 2, 6, 8, 0, 0, 0.5);
    groupHeader.channels.push_back({-2, ChannelData(RAW, MakePlane(6, 4, bps, [](int x, int y) { return uint32_t(x * 40 + y); }),
                                                    6, 4, bps, false)});
    // In list order the first end() and passHeader enclose base and clipped, the second end() and
    // groupHeader enclose ranged and the difference layer; bottom, knock and the linear dodge
    // layer stay outside any group.
    d.layers = {bottom, knock, end(), base, clipped, passHeader, end(), ranged, pixels(4, 4, 9, 9, "diff"),
                groupHeader, pixels(0, 6, 4, 12, "lddg")};
    return d;
}

// A document of gradient and pattern fill layers the compositor reproduces, with its pattern.
Document Filled()
{
    // An RGB 8-bit 12 × 10 canvas with no merged image, so only the composited fill layers give
    // its pixels.
    Document d = MakeDoc(3, 3, 8, 12, 10);
    d.noImageData = true;
    // Colour stops carry an RGB built from v, e.g. v = 90 gives (90, 165, 45); transparency stops
    // carry v as an opacity percentage; every stop has midpoint 40.
    const auto stop = [](const char* key, int location, double v) {
        std::vector<Bytes> items = {DescLong("Lctn", location), DescLong("Mdpn", 40)};
        items.push_back(std::string(key) == "Clrt" ? DescRgb("Clr ", v, 255 - v, v / 2)
                                                   : DescUnitFloat("Opct", "#Prc", v));
        return DescEntry("Objc", DescObjectBody(key, items));
    };
    // Colour stops sit at 0, 1000 and 4096 and transparency stops at 0 and 3000, so the colour and
    // opacity ramps break at different places; only type and interpolation method vary per layer.
    const auto gradient = [&](const char* type, const char* method) {
        return Block("GdFl", Descriptor("null", {DescUnitFloat("Angl", "#Ang", 30), DescEnum("Type", "GrdT", type),
            DescEnum("gradientsInterpolationMethod", "gradientInterpolationMethodType", method),
            DescUnitFloat("Scl ", "#Prc", 80), DescObject("Ofst", "Pnt ", {DescUnitFloat("Hrzn", "#Prc", 10), DescUnitFloat("Vrtc", "#Prc", -5)}),
            DescObject("Grad", "Grdn", {DescDouble("Intr", 2048),
                DescList("Clrs", {stop("Clrt", 0, 0), stop("Clrt", 1000, 90), stop("Clrt", 4096, 255)}),
                DescList("Trns", {stop("TrnS", 0, 100), stop("TrnS", 3000, 30)})})}), false);
    };
    // These layers have no channels and default bounds; their pixels come only from the fill
    // blocks.
    Layer radial, diamond, angle, pattern;
    radial.blocks = {gradient("Rdl ", "Gcls")};
    diamond.blocks = {gradient("Dmnd", "Perc"), psdblocks::ByteBlock("iOpa", 128)};
    angle.blocks = {gradient("Angl", "Lnr ")};
    angle.opacity = 100;
    // The pattern fill names the pattern "pat", which the tail PatternBlock defines, so the
    // compositor has to look it up there; scale 150 % and a phase of (3, −2) move it off the
    // origin.
    pattern.blocks = {Block("PtFl", Descriptor("null", {DescObject("Ptrn", "Ptrn", {DescText("Idnt", u"pat")}),
                                                        DescUnitFloat("Scl ", "#Prc", 150),
                                                        DescObject("phase", "Pnt ", {DescDouble("Hrzn", 3), DescDouble("Vrtc", -2)})}), false)};
    pattern.blendKey = "mul ";
    // Six bytes per plane, one per pixel of the 3 × 2 pattern; e.g. plane(2) is {100, 7, 255, 90,
    // 0, 2}.
    const auto plane = [](int c) { return Bytes{uint8_t(c * 50), 7, 255, 90, 0, uint8_t(c)}; };
    d.layers = {radial, diamond, angle, pattern};
    d.tailBlocks = {PatternBlock("pat", 3, 2, plane(0), plane(1), plane(2), plane(4))};
    return d;
}

// Top-level hard-edged pixel layers, each with one effect of another kind, and the pattern of
// the overlay; no merged image.
Document Effected()
{
    // An RGB 8-bit 16 × 12 canvas with no merged image.
    Document d = MakeDoc(3, 3, 8, 16, 12);
    d.noImageData = true;
    // Each layer gets three colour channels from one plane (the middle one RLE) and a transparency
    // plane that is 0 where x + y is a multiple of 3 and 255 elsewhere, e.g. (0, 0) → 0 and (1, 0)
    // → 255, so the effects follow hard edges.
    const auto layer = [](int top, int left, int bottom, int right, Bytes effect) {
        Layer l = LayerOver(top, left, bottom, right);
        const int w = right - left, h = bottom - top;
        const Bytes plane = MakePlane(w, h, 1, [](int x, int y) { return uint32_t(x * 41 + y * 17); });
        for (int16_t c = 0; c < 3; ++c)
            l.channels.push_back({c, ChannelData(c == 1 ? RLE : RAW, plane, w, h, 1, false)});
        l.channels.push_back({-1, ChannelData(ZIP, MakePlane(w, h, 1, [](int x, int y) { return (x + y) % 3 ? 255u : 0u; }),
                                              w, h, 1, false)});
        l.blocks.push_back(EffectsBlock({std::move(effect)}));
        return l;
    };
    // Nine layers with one effect each: two shadows, two glows, a bevel, a ChFX shadow, a stroke
    // and two overlays; the pattern overlay uses "pat" from the tail.
    d.layers = {layer(0, 0, 12, 16, ShadowEffect("DrSh", 90, 2, {0, 0, 255}, 60)),
                layer(1, 2, 9, 10, ShadowEffect("IrSh", 180, 3, {9, 9, 9}, 100)),
                layer(0, 4, 12, 9, GlowEffect("OrGl", 4, {0, 255, 0})),
                layer(2, 1, 7, 15, GlowEffect("IrGl", 2, {255, 255, 255})),
                layer(3, 3, 11, 13, BevelEffect(3, "Out ")),
                layer(0, 0, 6, 6, ShadowEffect("ChFX", 270, 1, {200, 0, 0}, 80, true)),
                layer(4, 0, 12, 16, StrokeEffect(5, {0, 0, 0}, 70)),
                layer(1, 1, 11, 15, GradientOverlayEffect(90)),
                layer(5, 5, 9, 9, PatternOverlayEffect("pat"))};
    // Four bytes per plane for the 2 × 2 pattern.
    const auto plane = [](int c) { return Bytes{uint8_t(c * 50), 7, 255, 90}; };
    d.tailBlocks = {PatternBlock("pat", 2, 2, plane(0), plane(1), plane(2), plane(3))};
    return d;
}

// A document of adjustment layers of every kind its depth has over one pixel layer, with masks, blend-if,
// fill opacity, blend keys and one clipped to a base; no merged image.
Document Adjusted(uint16_t depth)
{
    using namespace adjblocks;
    using namespace psdblocks;
    const int bps = depth / 8;
    Document d = MakeDoc(3, 3, depth, 12, 10);
    d.noImageData = true;
    // The bottom layer covers the whole 12 × 10 canvas; its top and left stay at their defaults.
    Layer bottom;
    bottom.bottom = 10;
    bottom.right = 12;
    // E.g. (1, 1) gives 61 + 23 + 5 = 89.
    const Bytes plane = MakePlane(12, 10, bps, [](int x, int y) { return uint32_t(x * 61 + y * 23 + 5); });
    for (int16_t c = 0; c < 3; ++c)
        bottom.channels.push_back({c, ChannelData(c == 0 && bps == 1 ? RLE : RAW, plane, 12, 10, bps, false)});
    bottom.channels.push_back({-1, ChannelData(ZIP, plane, 12, 10, bps, false)});
    // An adjustment layer has no channels of its own, only its one block, an opacity of 220 and
    // the blend key given.
    auto adjustment = [](Bytes block, const char* key) {
        Layer l;
        l.blendKey = key;
        l.opacity = 220;
        l.blocks.push_back(std::move(block));
        return l;
    };
    // Entries are taken in this order and the counter over them decides each layer's key, mask,
    // blend-if and fill opacity, so reordering changes the cases.
    const std::vector<std::pair<const char*, Bytes>> blocks = {
        {"levl", Levels({10, 240, 5, 250, 150}, {0, 255, 255, 0, 80})},
        {"curv", Curves(0xF, {{0, 10}, {100, 150}, {255, 240}})},
        {"hue2", HueSat(false, {0, 0, 0}, {40, -30, 20})},
        {"blnc", Out().Raw(I16s({-20, 10, 0, 30, -40, 5, 0, 0, 60})).U8(1).U8(0).b},
        {"selc", Out().U16(1).U16(1).Zeros(8).Raw(I16s({10, -20, 30, 40, 0, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})).b},
        {"mixr", Out().U16(1).U16(0).Raw(I16s({50, 50, 0, 0, 10, 0, 100, 0, 0, 0, -20, 0, 120, 0, 0})).b},
        {"clrL", ColorLookup(InvertingDeviceLink())},
        {"blwh", BlackWhite(40, true)},
        {"vibA", Desc({psdw::DescLong("vibrance", 20)})},
        {"expA", F32s({0.5f, 0.1f, 1.2f})},
        {"brit", Out().Raw(I16s({20, 40, 128})).U8(0).b},
        {"grdm", GradientMap("Perc", {{0, 30, 0, 0, 30000, 65535}, {4096, 50, 8, 2000, 0, 0}}, 2048)},
        {"phfl", Out().U16(2).U16(7).U16(6000).U16(uint16_t(int16_t(2500))).U16(uint16_t(int16_t(-3000))).Zeros(2).U32(40).U8(0).b},
        {"thrs", Out().U16(100).b},
        {"post", Out().U16(4).b},
        {"nvrt", {}},
    };
    const char* keys[] = {"norm", "mul ", "scrn", "lum ", "lbrn", "hLit", "diff", "colr"};
    d.layers = {bottom};
    // i counts only layers actually added, because the 16-bit skip continues before ++i; the
    // cycles therefore fall differently at the two depths.
    int i = 0;
    for (const auto& [key, data] : blocks) {
        const std::string k = key;
        if (depth != 8 && (k == "selc" || k == "clrL" || k == "vibA" || k == "phfl"))
            continue;   // 8-bit documents only
        Layer l = adjustment(Block(key, data, false), keys[i % 8]);
        // Every third layer from i = 1 gets a user mask over (1, 1)–(8, 9), 8 wide and 7 high like
        // its −2 plane.
        if (i % 3 == 1) {
            l.mask = MaskData(1, 1, 8, 9, 0, 0);
            l.channels.push_back({-2, ChannelData(RAW, MakePlane(8, 7, bps, [](int x, int y) { return uint32_t(x * 31 + y * 7); }),
                                                 8, 7, bps, false)});
        }
        // Inside this branch i % 4 is always 2, the value passed as the first argument.
        if (i % 4 == 2)
            l.blendingRanges = BlendingRanges(i % 4, {0, 20, 230, 250}, {10, 40, 200, 255});
        // E.g. i = 13 gets both a mask (13 % 3 = 1) and fill opacity 90 (13 % 5 = 3).
        if (i % 5 == 3)
            l.blocks.push_back(ByteBlock("iOpa", 90));
        d.layers.push_back(l);
        ++i;
    }
    // A pixel base with an adjustment clipped to it.
    Layer base = bottom;
    // The copy drops the ZIP transparency channel pushed last and takes a raw one rising with x
    // from 0 at the left edge, so the clipped invert is seen through varying coverage.
    base.channels.pop_back();
    base.channels.push_back({-1, ChannelData(RAW, MakePlane(12, 10, bps, [](int x, int) { return uint32_t(x * 20); }),
                                             12, 10, bps, false)});
    // An invert with an empty block, clipped to base, which sits directly below it in the list.
    Layer clipped = adjustment(Block("nvrt", {}, false), "norm");
    clipped.clipping = 1;
    d.layers.push_back(base);
    d.layers.push_back(clipped);
    return d;
}

// A document of shapes the compositor reproduces: curved, compound and inverted vector masks on
// solid and gradient fills, strokes inside, on and outside the outline with dashes, and vector
// masks on a pixel layer, an adjustment and a group; no merged image.
Document Shaped(uint16_t depth)
{
    using namespace psdblocks;
    const int bps = depth / 8;
    // The canvas size, which VectorMaskData also receives for each mask.
    constexpr uint32_t kW = 12, kH = 10;
    Document d = MakeDoc(3, 3, depth, kW, kH);
    d.noImageData = true;
    // Moving the knot's in and out control points to x = 3 and x = 9 curves the outline through
    // (6, 1), while the other three knots stay corners.
    PathKnot round = Corner(6, 1);
    round.inX = 3;
    round.outX = 9;
    const Subpath curved{1, {round, Corner(11, 5), Corner(6, 9), Corner(1, 5)}};
    // Flags default to 0; the shape that passes 1 is the inverted mask the function comment lists.
    const auto mask = [&](const std::vector<Subpath>& paths, uint32_t flags = 0) {
        return Block("vmsk", VectorMaskData(paths, kW, kH, flags), false);
    };
    const auto shape = [&](const std::vector<Bytes>& blocks) {
        Layer l;
        l.blocks = blocks;
        return l;
    };
    // A full-canvas pixel layer with channels −1 to 2, each filled from a different value, and a
    // vsms vector mask with the curved outline.
    Layer pixels;
    pixels.right = int32_t(kW);
    pixels.bottom = int32_t(kH);
    for (int16_t c = -1; c < 3; ++c)
        pixels.channels.push_back(RawChannel(c, int(kW), int(kH), bps, uint32_t(40 + 50 * c)));
    pixels.blocks = {Block("vsms", VectorMaskData({curved}, kW, kH), false)};
    // end and header bracket the second copy of pixels at the end of the list, putting a vector
    // mask with fractional edges (1.5, 9.25) on a group.
    Layer end, header;
    end.blocks = {SectionDivider(3, false)};
    header.blocks = {SectionDivider(1, false, "norm"), mask({RectanglePath(1.5, 0, 9.25, 8)})};
    const Bytes gradient = Block("GdFl", Descriptor("null", {DescUnitFloat("Angl", "#Ang", 45), DescEnum("Type", "GrdT", "Lnr "),
        DescObject("Grad", "Grdn", {DescDouble("Intr", 0), DescList("Clrs", {
            DescEntry("Objc", DescObjectBody("Clrt", {DescRgb("Clr ", 0, 0, 0), DescLong("Lctn", 0), DescLong("Mdpn", 50)})),
            DescEntry("Objc", DescObjectBody("Clrt", {DescRgb("Clr ", 255, 9, 9), DescLong("Lctn", 4096), DescLong("Mdpn", 50)}))})})}), false);
    // After the first pixel layer come six shapes: a curve with a dashed centre stroke, a compound
    // of three rectangles, the inverted curve, a gradient with an outside stroke, a solid fill
    // with an inside stroke, and an invert under a two-rectangle vector mask.
    d.layers = {
        pixels,
        shape({SolidColor(10, 20, 30), mask({curved}), Block("vstk", VectorStrokeData(1.5, "strokeStyleAlignCenter", 200, 0, 0, true, {2, 1}, 1), false)}),
        shape({SolidColor(90, 20, 30), mask({RectanglePath(1, 1, 11, 9), RectanglePath(3, 3, 9, 7, 0), RectanglePath(4, 2, 6, 8, 3)})}),
        shape({SolidColor(0, 200, 30), mask({curved}, 1)}),
        shape({gradient, mask({RectanglePath(2, 2, 10, 8)}), Block("vstk", VectorStrokeData(2, "strokeStyleAlignOutside", 1, 2, 3, false, {1, 1}), false)}),
        shape({SolidColor(5, 5, 5), mask({RectanglePath(0.5, 0.5, 7.5, 9.5)}), Block("vstk", VectorStrokeData(1, "strokeStyleAlignInside", 9, 9, 9), false)}),
        shape({Block("nvrt", {}, false), mask({RectanglePath(3, 3, 9, 9, 2), RectanglePath(0, 0, 4, 4)})}),
        end, pixels, header,
    };
    return d;
}

// Nineteen documents: six layered ones over PSD and PSB, grayscale, RGB and CMYK at 8, 16 and 32
// bits, the composited kinds, and five flat documents in indexed (RLE), duotone, multichannel,
// 16-bit Lab and 1-bit bitmap modes.
std::vector<Bytes> Documents()
{
    std::vector<Bytes> docs;
    docs.push_back(Layered(false, 3, 8).Build());
    docs.push_back(Layered(true, 3, 8).Build());
    docs.push_back(Layered(false, 3, 16).Build());
    docs.push_back(Layered(true, 4, 8).Build());
    docs.push_back(Layered(false, 1, 16).Build());
    docs.push_back(Layered(false, 3, 32).Build());
    docs.push_back(Composable(3, 8).Build());
    docs.push_back(Composable(1, 16).Build());
    docs.push_back(Filled().Build());
    docs.push_back(Effected().Build());
    docs.push_back(Adjusted(8).Build());
    docs.push_back(Adjusted(16).Build());
    docs.push_back(Shaped(8).Build());
    docs.push_back(Shaped(16).Build());
    Document indexed = MakeDoc(2, 1, 8, 16, 16);
    indexed.mergedCompression = 1;
    docs.push_back(indexed.Build());
    docs.push_back(MakeDoc(8, 1, 8, 16, 16).Build());
    docs.push_back(MakeDoc(7, 3, 8, 16, 16).Build());
    docs.push_back(MakeDoc(9, 4, 16, 16, 16).Build());
    docs.push_back(MakeDoc(0, 1, 1, 16, 16).Build());
    return docs;
}

// Returns a copy damaged in one of four ways chosen by rng() % 4, never touching the first four
// bytes; every branch takes a value modulo n − kKeep, so the input must be longer than four bytes.
Bytes Mutate(const Bytes& original, std::mt19937& rng)
{
    constexpr size_t kKeep = 4;   // the signature, so that the document is recognised
    Bytes b = original;
    const size_t n = b.size();
    switch (rng() % 4) {
    case 0:
        // The new length lies between 4 and n − 1, so a truncation always removes at least the
        // last byte.
        b.resize(kKeep + rng() % (n - kKeep));
        break;
    case 1:
        // One to eight single-bit flips; the same bit may be hit twice and cancel.
        for (int i = 0, flips = 1 + int(rng() % 8); i < flips; ++i)
            b[kKeep + rng() % (n - kKeep)] ^= uint8_t(1u << (rng() % 8));
        break;
    case 2: {
        const size_t at = kKeep + rng() % (n - kKeep);
        // One to sixteen random bytes from at, cut short at the end of the file by the min with n
        // − at.
        for (size_t i = 0, len = std::min<size_t>(1 + rng() % 16, n - at); i < len; ++i)
            b[at + i] = uint8_t(rng());
        break;
    }
    default: {   // a length or count field set to an extreme
        static const uint32_t kExtremes[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0, 0x0000FFFF, 0x00010000, 1};
        // The offset past the signature is rounded down to an even number, e.g. a draw of 7 gives
        // 4 + 6 = 10.
        const size_t at = kKeep + (rng() % (n - kKeep)) / 2 * 2;
        const uint32_t v = kExtremes[rng() % std::size(kExtremes)];
        // The value is written big-endian, most significant byte first; bytes that would fall past
        // the end are dropped.
        for (size_t i = 0; i < 4 && at + i < n; ++i)
            b[at + i] = uint8_t(v >> (24 - 8 * i));
        break;
    }
    }
    return b;
}

// Loads through the full pipeline with options drawn from rng and checks only that the outcome is
// consistent: a decoded bitmap has a positive width and pixels, a refusal carries a nonzero error
// code.
void Load(const Bytes& file, std::mt19937& rng)
{
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.kind = XBITMAP_ALLOC_HEAP;
    // Outputs over 512 on a side are refused, so damaged size fields cannot allocate huge bitmaps.
    r.maxWidth = r.maxHeight = kSweepMaxSide;
    r.readExif = true;
    // Draws happen in a fixed order, and the requested size takes one more draw in one case of
    // three; each draw moves the generator shared by all later cases.
    r.colorManagement = int(rng() % 3);
    r.bitsPerPixel = (rng() & 1) ? 32 : 0;
    r.renderLayers = rng() % 4 == 0;
    r.allowPreview = rng() % 4 == 0;
    r.dropAlpha = rng() % 4 == 0;
    if (rng() % 3 == 0)
        r.requestedWidth = r.requestedHeight = 1 + int(rng() % 30);
    if (LoadBytes(file, r, bmp)) {
        EXPECT_GT(bmp.width, 0);
        EXPECT_NE(bmp.pixels, nullptr);
    } else {
        EXPECT_NE(bmp.errorCode, 0u);
    }
}

// Opens, reads every record with all blocks and decodes every channel it can.
void Walk(const Bytes& file)
{
    // Walks the layer section with the record and channel readers, returning at the first failure;
    // documents whose layer section is empty stop at once.
    BytesStream s(file);
    XLibPsd psd;
    XBitmapLoadInfo r;
    if (!psd.Open(s, r) || psd.layerSectionEnd == psd.layerSectionStart)
        return;
    s.Seek(psd.layerSectionStart);
    XSubReadStream section;
    // The substream limits reads to the section's bytes, so a damaged record cannot read past the
    // layer section.
    PsdOpenSubStream(section, s, psd.layerSectionEnd - psd.layerSectionStart);
    uint64_t length;
    int count;
    // These readers report failure with a nonzero result, unlike PsdReadLayerRecord below, which
    // returns true on success.
    if (PsdReadLayerSectionHeader(section, psd.header, &length) || PsdReadLayerCount(section, &count))
        return;
    std::vector<PsdLayerRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        PsdArtboardInfo artboard;
        // Only the last record is given an artboard info to fill; what it receives is not used.
        if (!PsdReadLayerRecord(section, records[size_t(i)], psd.header, i == count - 1 ? &artboard : nullptr, true))
            return;
    }
    // Depths other than 16 and 32, including 1 and 8, are read at one byte per sample.
    const int bps = psd.header.depth == 16 ? 2 : psd.header.depth == 32 ? 4 : 1;
    std::vector<uint8_t> out;
    for (const PsdLayerRecord& rec : records)
        for (const PsdChannelInfo& c : rec.channels) {
            // Channel data follows all records, in record and channel order; the start is kept so
            // the walk jumps to start + length whatever the decoder consumed.
            const int64_t start = section.GetPosition();
            // A declared length longer than what the section has left ends the walk.
            if (c.length > uint64_t(PsdBytesLeft(section)))
                return;
            // Planes above 1 << 20 = 1,048,576 pixels are skipped but still stepped over; a 1024 ×
            // 1024 layer is just inside.
            if (rec.bounds.Width() * rec.bounds.Height() <= kSweepMaxPlane) {
                XSubReadStream channel;
                PsdOpenSubStream(channel, section, int64_t(c.length));
                // The result is ignored: only that decoding returns matters.
                PsdReadChannelData(channel, psd.isPsb, bps, rec.bounds, rec.bounds, out, -1);
            }
            // A failed seek ends the walk rather than reading on from a wrong position.
            if (!PsdSeekTo(section, start + int64_t(c.length)))
                return;
        }
}

// Each undamaged document must first load with error 0 and walk; then each gets 450 damaged
// copies, each loaded with random options, walked, and loaded again with default options.
TEST(PsdSweep, DamagedDocumentsFailCleanly)
{
    std::mt19937 rng(kSeed);
    const std::vector<Bytes> docs = Documents();
    // The undamaged documents decode and walk.
    for (const Bytes& d : docs) {
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(d, bmp), 0u);
        Walk(d);
    }
    int decoded = 0, cases = 0;
    for (const Bytes& d : docs)
        for (int i = 0; i < kCasesPerDocument; ++i, ++cases) {
            const Bytes damaged = Mutate(d, rng);
            Load(damaged, rng);
            Walk(damaged);
            XBitmap bmp;
            decoded += LoadPsd(damaged, bmp) == 0;
        }
    // Some but not all damaged copies must still decode, so the sweep neither rejects every
    // mutation nor lets every one through.
    EXPECT_GT(decoded, 0);
    EXPECT_LT(decoded, cases);
}

}  // namespace
