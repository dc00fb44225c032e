// The layer compositor end to end: documents written by the tests' PSD writer, decoded from
// their layers, expected pixels worked out by hand from the formulas. Clipping chains in both
// modes, knockout, channel restrictions, groups, the text-layer rule, artboards, progress and
// cancel, and the refusals that send a document back to its merged image.
#include "tests/image/psd/psd_test_util.h"

#include <algorithm>

#include "image/psd/psd_render.h"
#include "image/psd/psd_tree.h"

using namespace psdw;
using namespace psdblocks;

namespace {

// Alpha in the top byte, then red, green and blue: the layout PixelAt returns from the 32-bit
// bitmaps these tests ask for.
uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// An opaque grey layer over (top, left)-(bottom, right), with a transparency channel of value
// alpha when alpha >= 0.
Layer Grey(int v, int top, int left, int bottom, int right, int alpha = -1, const char* key = "norm", int bps = 1,
           int colours = 3)
{
    // One constant channel per colour, with ids 0 to colours - 1, sized to the rectangle (bottom
    // and right exclusive). A 16-bit value is v x 257, so 255 maps to 65535. The transparency
    // channel, id -1, is added only when alpha >= 0.
    Layer l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    l.blendKey = key;
    const int w = right - left, h = bottom - top;
    const uint32_t scaled = bps == 2 ? uint32_t(v) * 257 : uint32_t(v);
    for (int c = 0; c < colours; ++c)
        l.channels.push_back(RawChannel(int16_t(c), w, h, bps, scaled));
    if (alpha >= 0)
        l.channels.push_back(RawChannel(-1, w, h, bps, bps == 2 ? uint32_t(alpha) * 257 : uint32_t(alpha)));
    return l;
}

Layer GroupEnd()
{
    // Records run bottom to top, so a group's end marker (divider type 3) comes first, then its
    // content, then the header above them, as inGroup and onGroup lay them out. An end marker with
    // no header above it is corrupt, as the Refusals test checks.
    Layer l;
    l.name = "</Layer group>";
    l.blocks.push_back(SectionDivider(3, false));
    return l;
}

Layer GroupHeader(const char* key, int opacity = 255)
{
    // The divider (type 1) carries the group's blend key, and the record carries the group
    // opacity.
    Layer l;
    l.name = "Group";
    l.opacity = uint8_t(opacity);
    l.blocks.push_back(SectionDivider(1, false, key));
    return l;
}

// A document of w x h composed from its layers only (no merged image).
Document Doc(std::vector<Layer> layers, uint32_t w = 2, uint32_t h = 1, uint16_t mode = 3, uint16_t depth = 8)
{
    // Modes 1 and 2 get one colour channel, mode 4 gets four and every other mode three; the
    // layers passed in have to match.
    const uint16_t colours = mode == 1 || mode == 2 ? 1 : mode == 4 ? 4 : 3;
    Document d = MakeDoc(mode, colours, depth, w, h);
    d.layers = std::move(layers);
    // With no merged image, every pixel a test checks has to come from compositing the layers.
    d.noImageData = true;
    return d;
}

std::function<void(XBitmapLoadInfo&)> Bits32()
{
    // Asks for 32-bit output so that each pixel reads back as one ARGB value.
    return [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; };
}

// The layers come from a factory, so each run builds fresh records.
struct PixelCase {
    const char* name;
    std::function<std::vector<Layer>()> layers;
    std::vector<uint32_t> expected;   // pixels of the 2 x 1 result
};

void RunPixelCases(const std::vector<PixelCase>& cases, uint16_t mode = 3, uint16_t depth = 8)
{
    for (const PixelCase& c : cases) {
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(Doc(c.layers(), 2, 1, mode, depth).Build(), bmp, Bits32()), 0u) << c.name;
        for (size_t x = 0; x < c.expected.size(); ++x) {
            const uint32_t p = PixelAt(bmp, int(x), 0);
            const uint32_t e = c.expected[x];
            // An expected pixel with alpha 0 pins only the alpha; its colour bytes go unchecked.
            if ((e >> 24) == 0)
                EXPECT_EQ(p >> 24, 0u) << c.name << " pixel " << x;
            else
                EXPECT_EQ(p, e) << c.name << " pixel " << x << std::hex << " got " << p << " expected " << e;
        }
    }
}

TEST(PsdCompositor, LayersAndClippingChains)
{
    // Doc is 2 x 1, so a layer one pixel wide leaves pixel 1 empty with alpha 0. iOpa at 128 gives
    // the same 150 as opacity 128, and multiply 128 over 200 is 100.4.
    const std::vector<PixelCase> cases = {
        {"one opaque layer over the white transparent start",
         [] { return std::vector<Layer>{Grey(10, 0, 0, 1, 1)}; }, {Argb(255, 10, 10, 10), Argb(0, 0, 0, 0)}},
        {"half opacity over a bottom layer",
         [] {
             Layer top = Grey(100, 0, 0, 1, 2);
             top.opacity = 128;
             return std::vector<Layer>{Grey(200, 0, 0, 1, 2), top};
         },
         // 200 x 127/255 + 100 x 128/255 = 149.8
         {Argb(255, 150, 150, 150), Argb(255, 150, 150, 150)}},
        {"fill opacity acts like opacity for normal layers",
         [] {
             Layer top = Grey(100, 0, 0, 1, 2);
             top.blocks.push_back(ByteBlock("iOpa", 128));
             return std::vector<Layer>{Grey(200, 0, 0, 1, 2), top};
         },
         {Argb(255, 150, 150, 150), Argb(255, 150, 150, 150)}},
        {"multiply",
         [] { return std::vector<Layer>{Grey(200, 0, 0, 1, 2), Grey(128, 0, 0, 1, 2, -1, "mul ")}; },
         {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)}},
        {"clipping: the clipped layer shows only where its base has alpha",
         [] {
             Layer base = Grey(100, 0, 0, 1, 2);
             // The base gets an alpha channel {255, 0}, opaque on the left and transparent on the
             // right, so the clipped multiply shows only on pixel 0.
             base.channels.push_back({-1, ChannelData(RAW, {255, 0}, 2, 1, 1, false)});
             Layer clip = Grey(128, 0, 0, 1, 2, -1, "mul ");
             clip.clipping = 1;
             return std::vector<Layer>{base, clip};
         },
         // 128 x 100 / 255 = 50.2
         {Argb(255, 50, 50, 50), Argb(0, 0, 0, 0)}},
        {"clipping chain of two, blend clipped elements on",
         [] {
             Layer base = Grey(200, 0, 0, 1, 2);
             base.blocks.push_back(ByteBlock("iOpa", 128));
             Layer clip = Grey(0, 0, 0, 1, 2);
             clip.clipping = 1;
             clip.opacity = 128;
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2), base, clip};
         },
         // The clipped layer mixes into the base (200 x 127/255 = 99.6), then the base at fill
         // 128/255 over 100 gives 100.
         {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)}},
        {"clipping chain, blend clipped elements off (fill first)",
         [] {
             Layer base = Grey(200, 0, 0, 1, 2);
             base.blocks.push_back(ByteBlock("iOpa", 128));
             base.blocks.push_back(ByteBlock("clbl", 0));
             Layer clip = Grey(0, 0, 0, 1, 2);
             clip.clipping = 1;
             clip.opacity = 128;
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2), base, clip};
         },
         // The base first over the canvas at its fill: 150; the clipped layer then over that:
         // 150 x 127/255 = 74.7; opacity and mask of the base once at the end (full here).
         {Argb(255, 75, 75, 75), Argb(255, 75, 75, 75)}},
        {"a clipped layer with nothing beneath it stands on its own",
         [] {
             Layer l = Grey(60, 0, 0, 1, 1);
             l.clipping = 1;
             return std::vector<Layer>{l};
         },
         {Argb(255, 60, 60, 60), Argb(0, 0, 0, 0)}},
        {"colour overlay of a layer",
         [] {
             Layer l = Grey(200, 0, 0, 1, 2);
             // A multiply overlay of grey 127.5 at 100 gives 200 x 127.5 / 255 = 100.
             l.blocks.push_back(Effects("Mltp", 100, 127.5, 127.5, 127.5));
             return std::vector<Layer>{l};
         },
         {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)}},
        {"mask with a default colour",
         [] {
             Layer l = Grey(90, 0, 0, 1, 2);
             // The mask rectangle covers only pixel 0, and its one sample is 255. Pixel 1 lies
             // outside and takes the default 0, so it is transparent.
             l.mask = MaskData(0, 0, 1, 1, 0, 0);
             l.channels.push_back({-2, ChannelData(RAW, {255}, 1, 1, 1, false)});
             return std::vector<Layer>{l};
         },
         {Argb(255, 90, 90, 90), Argb(0, 0, 0, 0)}},
        {"mask density of the vector pair in a 20-byte mask record",
         [] {
             Layer l = Grey(90, 0, 0, 1, 2);
             // Rectangle (0, 0)-(1, 1), default 0, flags: parameters, bit 3; vector density 128.
             l.mask = Out().I32(0).I32(0).I32(1).I32(1).U8(0).U8(0x18).U8(0x04).U8(128).b;
             l.channels.push_back({-2, ChannelData(RAW, {255}, 1, 1, 1, false)});
             return std::vector<Layer>{Grey(200, 0, 0, 1, 2), l};
         },
         // Inside the mask 90; outside it the factor is 1 - 128/255: 200 x 128/255 + 90 x 127/255
         // = 145.2.
         {Argb(255, 90, 90, 90), Argb(255, 145, 145, 145)}},
        {"blend-if on the underlying layer",
         [] {
             Layer bottom = Grey(0, 0, 0, 1, 1);
             Layer bright = Grey(255, 0, 1, 1, 2);
             Layer top = Grey(128, 0, 0, 1, 2);
             // The destination range of the grey pair rises from level 0 to 10, so only the
             // backdrop under the top layer decides its weight; the source range passes
             // everything.
             top.blendingRanges = BlendingRanges(0, {0, 0, 255, 255}, {0, 10, 255, 255});
             return std::vector<Layer>{bottom, bright, top};
         },
         // Over black the weight is 1/11: 128 / 11 = 11.6; over white it is 1.
         {Argb(255, 12, 12, 12), Argb(255, 128, 128, 128)}},
    };
    RunPixelCases(cases);
}

TEST(PsdCompositor, KnockoutAndChannelRestrictions)
{
    const std::vector<PixelCase> cases = {
        {"shallow knockout at fill 0 punches through",
         [] {
             Layer top = Grey(200, 0, 0, 1, 1);
             // The bottom layer carries a transparency channel (here 255), which the Refusals test
             // shows knockout needs. At fill 0 the top layer clears pixel 0 down to the
             // transparent start, and pixel 1 keeps the bottom layer.
             top.blocks = {ByteBlock("knko", 1), ByteBlock("iOpa", 0)};
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2, 255), top};
         },
         {Argb(0, 0, 0, 0), Argb(255, 100, 100, 100)}},
        {"knockout at fill 128",
         [] {
             Layer top = Grey(200, 0, 0, 1, 1);
             // At fill 128 the knocked-out pixel shows the layer's 200 at alpha 128, with no part
             // of the bottom 100.
             top.blocks = {ByteBlock("knko", 1), ByteBlock("iOpa", 128)};
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2, 255), top};
         },
         {Argb(128, 200, 200, 200), Argb(255, 100, 100, 100)}},
        {"deep knockout at top level",
         [] {
             Layer top = Grey(200, 0, 0, 1, 1);
             top.blocks = {ByteBlock("knko", 2), ByteBlock("iOpa", 0)};
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2, 255), top};
         },
         {Argb(0, 0, 0, 0), Argb(255, 100, 100, 100)}},
        {"green restricted",
         [] {
             Layer top = Grey(200, 0, 0, 1, 2);
             // Restricting channel 1 leaves green at the bottom's 100; red and blue take 200.
             top.blocks = {ChannelRestrictions({1})};
             return std::vector<Layer>{Grey(100, 0, 0, 1, 2), top};
         },
         {Argb(255, 200, 100, 200), Argb(255, 200, 100, 200)}},
    };
    RunPixelCases(cases);
}

TEST(PsdCompositor, Groups)
{
    // Built bottom to top: a grey base over both pixels, the end marker, the content, then the
    // header that closes the group.
    auto inGroup = [](Layer header, std::vector<Layer> content, int bottom = 200) {
        std::vector<Layer> v = {Grey(bottom, 0, 0, 1, 2), GroupEnd()};
        v.insert(v.end(), content.begin(), content.end());
        v.push_back(header);
        return v;
    };
    // A pass-through multiply lands on 200 just as with no group. A normal group multiplies onto
    // its own transparent start, which copies the 128. A multiply group applies 128 x 200 / 255 to
    // the base. A hidden flag 0x02 drops the group along with its content.
    const std::vector<PixelCase> cases = {
        {"plain pass-through group leaves no trace",
         [&] { return inGroup(GroupHeader("pass"), {Grey(128, 0, 0, 1, 2, -1, "mul ")}); },
         {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)}},
        {"normal group isolates its content",
         [&] { return inGroup(GroupHeader("norm"), {Grey(128, 0, 0, 1, 2, -1, "mul ")}); },
         {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)}},
        {"group opacity",
         [&] { return inGroup(GroupHeader("norm", 128), {Grey(128, 0, 0, 1, 2)}); },
         // 200 x 127/255 + 128 x 128/255 = 163.9
         {Argb(255, 164, 164, 164), Argb(255, 164, 164, 164)}},
        {"group mode",
         [&] { return inGroup(GroupHeader("mul "), {Grey(128, 0, 0, 1, 2)}); },
         {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)}},
        {"pass-through group with opacity: cross-faded",
         [&] { return inGroup(GroupHeader("pass", 128), {Grey(128, 0, 0, 1, 2)}); },
         {Argb(255, 164, 164, 164), Argb(255, 164, 164, 164)}},
        {"group mask",
         [&] {
             Layer h = GroupHeader("norm");
             h.top = 0;
             h.left = 0;
             h.bottom = 1;
             h.right = 2;
             // The mask covers both pixels with samples {255, 0}, so the group shows on pixel 0
             // and pixel 1 keeps the base 200.
             h.mask = MaskData(0, 0, 1, 2, 0, 0);
             h.channels.push_back({-2, ChannelData(RAW, {255, 0}, 2, 1, 1, false)});
             return inGroup(h, {Grey(128, 0, 0, 1, 2)});
         },
         {Argb(255, 128, 128, 128), Argb(255, 200, 200, 200)}},
        {"hidden group",
         [&] {
             Layer h = GroupHeader("norm");
             h.flags = 0x02;
             return inGroup(h, {Grey(128, 0, 0, 1, 2)});
         },
         {Argb(255, 200, 200, 200), Argb(255, 200, 200, 200)}},
        {"nested groups",
         [&] {
             // The inner group is listed bottom to top like the outer one, and its content covers
             // only pixel 0.
             std::vector<Layer> inner = {GroupEnd(), Grey(128, 0, 0, 1, 1, -1, "mul "), GroupHeader("pass")};
             return inGroup(GroupHeader("norm", 128), inner, 200);
         },
         // The inner pass-through multiplies over the outer group's transparent start (copy),
         // the outer group then mixes 128 at 128/255 over 200 where it has pixels.
         {Argb(255, 164, 164, 164), Argb(255, 200, 200, 200)}},
        {"pass-through group with fill opacity: its content kept apart",
         [&] {
             Layer h = GroupHeader("pass");
             h.blocks.push_back(ByteBlock("iOpa", 128));
             return inGroup(h, {Grey(128, 0, 0, 1, 1)});
         },
         // The content alone (128 over nothing) is recovered and mixed in at fill 128/255.
         {Argb(255, 164, 164, 164), Argb(255, 200, 200, 200)}},
        {"group with fill opacity and a colour overlay",
         [&] {
             Layer h = GroupHeader("norm");
             h.blocks.push_back(ByteBlock("iOpa", 0));
             // A blue normal overlay at 100; the group's fill of 0 is set just above.
             h.blocks.push_back(Effects("Nrml", 100, 0, 0, 255));
             return inGroup(h, {Grey(128, 0, 0, 1, 1)});
         },
         // Fill 0 and a full normal overlay: the group's pixels take the overlay's colour.
         {Argb(255, 0, 0, 255), Argb(255, 200, 200, 200)}},
    };
    RunPixelCases(cases);
}

// Layers clipped directly onto a group take the group's content as their base: they show only
// where the group has pixels, and the group's opacity, mask and mode apply to the whole. A
// pass-through group is then drawn apart, which changes nothing for layers that blend by
// "norm". The group holds grey 100 on the left pixel only, over grey 200.
TEST(PsdCompositor, LayersClippedOntoGroups)
{
    auto clipped = [](Layer l) {
        l.clipping = 1;
        return l;
    };
    // An adjustment record with no channels, only the nvrt block, clipped onto whatever lies below
    // it.
    auto invert = [&] {
        Layer l;
        l.blocks.push_back(Block("nvrt", {}, false));
        return clipped(l);
    };
    // Content defaults to grey 100 on the left pixel. The layers in above follow the header, so
    // the clipped ones among them clip onto the group.
    auto onGroup = [](Layer header, std::vector<Layer> above, std::vector<Layer> content = {}) {
        if (content.empty())
            content = {Grey(100, 0, 0, 1, 1)};
        std::vector<Layer> v = {Grey(200, 0, 0, 1, 2), GroupEnd()};
        v.insert(v.end(), content.begin(), content.end());
        v.push_back(header);
        v.insert(v.end(), above.begin(), above.end());
        return v;
    };
    // Invert turns the group's 100 into 155, and a clipped 40 followed by invert gives 215. Pixel
    // 1 holds no group pixel, so every clipped layer leaves its 200 alone.
    const std::vector<PixelCase> cases = {
        {"pixel layer clipped onto a normal group",
         [&] { return onGroup(GroupHeader("norm"), {clipped(Grey(40, 0, 0, 1, 2))}); },
         {Argb(255, 40, 40, 40), Argb(255, 200, 200, 200)}},
        {"pixel layer clipped onto a pass-through group",
         [&] { return onGroup(GroupHeader("pass"), {clipped(Grey(40, 0, 0, 1, 2))}); },
         {Argb(255, 40, 40, 40), Argb(255, 200, 200, 200)}},
        {"adjustment clipped onto a normal group",
         [&] { return onGroup(GroupHeader("norm"), {invert()}); },
         {Argb(255, 155, 155, 155), Argb(255, 200, 200, 200)}},
        {"adjustment clipped onto a pass-through group",
         [&] { return onGroup(GroupHeader("pass"), {invert()}); },
         {Argb(255, 155, 155, 155), Argb(255, 200, 200, 200)}},
        {"a chain of two: pixel layer, then adjustment",
         [&] { return onGroup(GroupHeader("pass"), {clipped(Grey(40, 0, 0, 1, 2)), invert()}); },
         {Argb(255, 215, 215, 215), Argb(255, 200, 200, 200)}},
        {"multiply clipped onto a group at opacity 128",
         // 100 x 128 / 255 = 50 in the group; the group at 128/255 over 200:
         // 200 x 127/255 + 50 x 128/255 = 124.7.
         [&] { return onGroup(GroupHeader("norm", 128), {clipped(Grey(128, 0, 0, 1, 2, -1, "mul "))}); },
         {Argb(255, 125, 125, 125), Argb(255, 200, 200, 200)}},
        {"pass-through group at opacity 128",
         [&] { return onGroup(GroupHeader("pass", 128), {clipped(Grey(40, 0, 0, 1, 2))}); },
         // 200 x 127/255 + 40 x 128/255 = 119.7
         {Argb(255, 120, 120, 120), Argb(255, 200, 200, 200)}},
        {"group mode applies to the clipped result",
         [&] { return onGroup(GroupHeader("mul "), {clipped(Grey(128, 0, 0, 1, 2))}); },
         // 128 in the group, multiplied over 200: 100.4
         {Argb(255, 100, 100, 100), Argb(255, 200, 200, 200)}},
        {"hidden group: its clipped layers are not drawn either",
         [&] {
             Layer h = GroupHeader("norm");
             h.flags = 0x02;
             return onGroup(h, {clipped(Grey(40, 0, 0, 1, 2))});
         },
         {Argb(255, 200, 200, 200), Argb(255, 200, 200, 200)}},
        {"a hidden clipped layer",
         [&] {
             Layer l = clipped(Grey(40, 0, 0, 1, 2));
             l.flags = 0x02;
             // The hidden clipped layer is skipped, but the clipped layer after it still clips
             // onto the group, so pixel 0 shows 60.
             return onGroup(GroupHeader("pass"), {l, clipped(Grey(60, 0, 0, 1, 2))});
         },
         {Argb(255, 60, 60, 60), Argb(255, 200, 200, 200)}},
        {"a layer above the chain is not clipped",
         [&] { return onGroup(GroupHeader("norm"), {clipped(Grey(40, 0, 0, 1, 2)), Grey(30, 0, 1, 1, 2)}); },
         {Argb(255, 40, 40, 40), Argb(255, 30, 30, 30)}},
        {"pass-through group holding a normal group and a clipped multiply",
         [&] {
             Layer base = Grey(100, 0, 0, 1, 1);
             Layer mul = clipped(Grey(128, 0, 0, 1, 1, -1, "mul "));
             return onGroup(GroupHeader("pass"), {invert()}, {GroupEnd(), base, mul, GroupHeader("norm")});
         },
         // 100 x 128 / 255 = 50 in the inner group, inverted: 205.
         {Argb(255, 205, 205, 205), Argb(255, 200, 200, 200)}},
    };
    RunPixelCases(cases);

    // What drawing the group apart would change, or what a group base cannot carry: refused, so
    // that the merged image shows.
    struct Refusal {
        const char* name;
        std::function<std::vector<Layer>()> layers;
        const char* reason;
    };
    // The reason strings the compositor reports, compared by their contents; each refusal case
    // names the one it expects.
    const char* const blendsThrough = "pass-through group as a clipping base holding a layer that blends through it";
    const char* const properties =
        "group with fill opacity, colour overlay, blend-if or clipped layers blended apart as a clipping base";
    const Refusal refusals[] = {
        {"pass-through group holding only an adjustment",
         [&] {
             Layer adj;
             adj.blocks.push_back(Block("nvrt", {}, false));
             return onGroup(GroupHeader("pass"), {clipped(Grey(40, 0, 0, 1, 2))}, {adj});
         },
         blendsThrough},
        {"pass-through group holding a multiply layer",
         [&] {
             return onGroup(GroupHeader("pass"), {clipped(Grey(40, 0, 0, 1, 2))}, {Grey(128, 0, 0, 1, 1, -1, "mul ")});
         },
         blendsThrough},
        {"pass-through group holding a multiply group",
         [&] {
             return onGroup(GroupHeader("pass"), {clipped(Grey(40, 0, 0, 1, 2))},
                            {GroupEnd(), Grey(100, 0, 0, 1, 1), GroupHeader("mul ")});
         },
         blendsThrough},
        {"group with fill opacity",
         [&] {
             Layer h = GroupHeader("norm");
             h.blocks.push_back(ByteBlock("iOpa", 128));
             return onGroup(h, {clipped(Grey(40, 0, 0, 1, 2))});
         },
         properties},
        {"group blending its clipped layers apart",
         [&] {
             Layer h = GroupHeader("norm");
             h.blocks.push_back(ByteBlock("clbl", 0));
             return onGroup(h, {clipped(Grey(40, 0, 0, 1, 2))});
         },
         properties},
    };
    for (const Refusal& c : refusals) {
        const std::vector<Layer> layers = c.layers();
        const Bytes file = Doc(layers).Build();
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(file, bmp, Bits32()), XBMP_ERR_UNSUPPORTED_FORMAT) << c.name;
        // The layer-and-mask section's body: behind the header, the empty colour-mode data, the
        // resources and the section's own length.
        size_t at = 26;
        // The 26 bytes before at are the fixed PSD file header. Each of the two parts that follow
        // starts with a 4-byte big-endian length, read byte by byte here, so at ends on the
        // layer-and-mask section's own length.
        for (int part = 0; part < 2; ++part)
            at += 4 + ((size_t(file[at]) << 24) | (size_t(file[at + 1]) << 16) | (size_t(file[at + 2]) << 8) |
                       size_t(file[at + 3]));
        // The extra 4 skips that length, so body begins at the section's first byte.
        const Bytes body(file.begin() + long(at) + 4, file.end());
        BytesStream section(body);
        PsdCanvas canvas;
        PsdRefusal refusal;
        XBitmapLoadInfo info;
        // PsdCompositeLayers is called directly to get the refusal record with the layer index and
        // reason; RgbHeader(2, 1) matches the 2 x 1 document.
        EXPECT_EQ(PsdCompositeLayers(section, RgbHeader(2, 1), info, PsdArtboard{}, canvas, &refusal),
                  XBMP_ERR_UNSUPPORTED_FORMAT)
            << c.name;
        // The group's header: the record below the one clipped onto it.
        EXPECT_EQ(refusal.layer, int(layers.size()) - 2) << c.name;
        EXPECT_STREQ(refusal.reason, c.reason) << c.name;
    }
}

TEST(PsdCompositor, DepthsAndModes)
{
    // 16-bit: 200 over 100 at opacity 128: 0xC8C8 x 127/255 + 0x6464 x 128/255, shown as 8 bits.
    {
        // The 16-bit channels hold v x 257, here 0xC8C8 and 0x6464. (51400 x 127 + 25700 x 128) /
        // 255 is about 38500, or 149.8 in 8-bit units, shown as 150.
        Layer top = Grey(100, 0, 0, 1, 2, -1, "norm", 2);
        top.opacity = 128;
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(Doc({Grey(200, 0, 0, 1, 2, -1, "norm", 2), top}, 2, 1, 3, 16).Build(), bmp, Bits32()), 0u);
        EXPECT_EQ(PixelAt(bmp, 0, 0), Argb(255, 150, 150, 150));
    }
    // Grayscale: one colour plane and alpha.
    {
        XBitmap bmp;
        // Grayscale, 2 x 1: the multiply 128 on pixel 0 over 200 gives 100.4, and pixel 1 keeps
        // 200.
        ASSERT_EQ(LoadPsd(Doc({Grey(200, 0, 0, 1, 2, -1, "norm", 1, 1), Grey(128, 0, 0, 1, 1, -1, "mul ", 1, 1)}, 2, 1,
                              1, 8)
                              .Build(),
                          bmp, Bits32()),
                  0u);
        EXPECT_EQ(PixelAt(bmp, 0, 0), Argb(255, 100, 100, 100));
        EXPECT_EQ(PixelAt(bmp, 1, 0), Argb(255, 200, 200, 200));
    }
    // 32-bit: normal layers compose; a key the depth does not have is refused.
    {
        Layer l;
        l.right = 1;
        l.bottom = 1;
        for (int16_t c = 0; c < 3; ++c)
            l.channels.push_back(RawChannel(c, 1, 1, 4, FloatBits(0.5f)));
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(Doc({l}, 1, 1, 3, 32).Build(), bmp, Bits32()), 0u);
        EXPECT_EQ(PixelAt(bmp, 0, 0) >> 24, 255u);
        // The same layer under the hLit key at 32 bits is refused.
        l.blendKey = "hLit";
        XBitmap refused;
        EXPECT_EQ(LoadPsd(Doc({l}, 1, 1, 3, 32).Build(), refused, Bits32()), XBMP_ERR_UNSUPPORTED_FORMAT);
    }
}

TEST(PsdCompositor, TextLayers)
{
    // A text layer at opacity 128 mixes 100 into 200 perceptually (155); a plain layer linearly (150).
    struct Case {
        const char* name;
        bool text;
        bool artboard;
        int expected;
    };
    const Case cases[] = {
        {"plain layer", false, false, 150},
        {"text layer", true, false, 155},
        {"text layer in an 8-bit artboard: linear", true, true, 150},
    };
    for (const Case& c : cases) {
        Layer top = Grey(100, 1, 1, 2, 2);
        top.opacity = 128;
        // The TySh block is what makes the record a text layer.
        if (c.text)
            top.blocks.push_back(Block("TySh", {0, 1}, false));
        std::vector<Layer> layers = {Grey(200, 1, 1, 2, 2), top};
        Document d = Doc(layers, 3, 3);
        if (c.artboard) {
            // The artboard records, with the pixel layers put in place of the element at index 1.
            std::vector<Layer> a = ArtboardLayers(1, 1, 2, 2, false);
            a.erase(a.begin() + 1);
            a.insert(a.begin() + 1, layers.begin(), layers.end());
            d.layers = a;
        }
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(d.Build(), bmp, Bits32()), 0u) << c.name;
        // The output is cropped to the artboard at (1, 1), so the layer's pixel sits at (0, 0)
        // there and at (1, 1) in the uncropped 3 x 3 image.
        const int x = c.artboard ? 0 : 1;
        EXPECT_EQ(PixelAt(bmp, x, x), Argb(255, c.expected, c.expected, c.expected)) << c.name;
    }
}

// An artboard of 2 x 2 at (1, 1) in a 4 x 4 document, background type and colour as given, with
// one pixel layer at the artboard's top left.
Document ArtboardDoc(int type, bool visible = true, int opacity = 255)
{
    Document d = MakeDoc(3, 3, 8, 4, 4);
    std::vector<Layer> layers = ArtboardLayers(1, 1, 3, 3, false);
    // The artboard folder is the last record. Its last block is replaced with an artb descriptor
    // giving the rectangle (1, 1)-(3, 3), the background type and the colour 51, 102, 153.
    Layer& folder = layers.back();
    folder.blocks.back() = Block(
        "artb",
        Descriptor("artboard", {DescObject("artboardRect", "classFloatRect",
                                           {DescDouble("Top ", 1), DescDouble("Left", 1), DescDouble("Btom", 3),
                                            DescDouble("Rght", 3)}),
                                DescLong("artboardBackgroundType", type), DescRgb("Clr ", 51, 102, 153)}),
        false);
    // Flag 0x02 hides the folder, and the table expects nothing to be drawn then.
    if (!visible)
        folder.flags = 0x02;
    folder.opacity = uint8_t(opacity);
    d.layers = layers;
    return d;
}

TEST(PsdCompositor, Artboards)
{
    struct Case {
        const char* name;
        int type;
        bool visible;
        uint32_t layer, background;
    };
    const Case cases[] = {
        {"type 1: white start, transparent", 1, true, Argb(255, 200, 100, 50), Argb(0, 0, 0, 0)},
        {"type 2: opaque white", 2, true, Argb(255, 200, 100, 50), Argb(255, 255, 255, 255)},
        {"type 3: transparent", 3, true, Argb(255, 200, 100, 50), Argb(0, 0, 0, 0)},
        {"type 4: the artboard colour", 4, true, Argb(255, 200, 100, 50), Argb(255, 51, 102, 153)},
        {"hidden artboard group: nothing drawn", 4, false, Argb(0, 0, 0, 0), Argb(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(ArtboardDoc(c.type, c.visible).Build(), bmp, Bits32()), 0u) << c.name;
        // The output is cropped to the 2 x 2 artboard: (0, 0) is the layer's pixel and (1, 1)
        // shows the background alone.
        ASSERT_EQ(bmp.width, 2);
        for (auto [x, e] : {std::pair<int, uint32_t>{0, c.layer}, {1, c.background}}) {
            const uint32_t p = PixelAt(bmp, x, x);
            if ((e >> 24) == 0)
                EXPECT_EQ(p >> 24, 0u) << c.name;
            else
                EXPECT_EQ(p, e) << c.name;
        }
    }
    // An artboard the compositor refuses shows its merged image, cropped.
    XBitmap merged;
    ASSERT_EQ(LoadPsd(ArtboardDoc(1, true, 128).Build(), merged, Bits32()), 0u);
    EXPECT_EQ(PixelAt(merged, 1, 1), Argb(255, 0x40, 0x60, 0x80));
    XBitmap layersOnly;
    // With renderLayers set, the same refusal comes back as an unsupported format instead of the
    // merged image.
    EXPECT_EQ(LoadPsd(ArtboardDoc(1, true, 128).Build(), layersOnly, [](XBitmapLoadInfo& r) {
                  r.bitsPerPixel = 32;
                  r.renderLayers = true;
              }),
              XBMP_ERR_UNSUPPORTED_FORMAT);
}

class Counter : public IXBitmapProgress {
public:
    // cancelAt is compared with each reported row; -1 never matches, so such a counter only
    // records.
    explicit Counter(int cancelAt) : cancelAt(cancelAt) {}
    void OnProgress(int row, int rows, uint8_t* cancel, int) override
    {
        // Every report is kept in order, and a cancel is set only on the report whose row equals
        // cancelAt.
        calls.push_back({row, rows});
        if (row == cancelAt)
            *cancel = 1;
    }
    void OnError(uint32_t) override {}
    int cancelAt;
    std::vector<std::pair<int, int>> calls;
};

TEST(PsdCompositor, ProgressAndCancel)
{
    // The top layer on its own, then clipped onto the group below it.
    for (const uint8_t clipping : {0, 1}) {
        Layer top = Grey(3, 0, 0, 1, 1);
        top.clipping = clipping;
        // Five records, bottom to top: a layer, the end marker, the content, the header and the
        // top layer, which is clipped onto the group when clipping is 1.
        const Bytes file = Doc({Grey(1, 0, 0, 1, 1), GroupEnd(), Grey(2, 0, 0, 1, 1), GroupHeader("norm"), top}).Build();
        auto all = std::make_shared<Counter>(-1);
        XBitmap bmp;
        ASSERT_EQ(LoadPsd(file, bmp, [&](XBitmapLoadInfo& r) { r.progress = all; }), 0u);
        // One call per drawn layer (the group dividers have none), then the output rows.
        ASSERT_GE(all->calls.size(), 3u);
        const std::vector<std::pair<int, int>> layers(all->calls.begin(), all->calls.begin() + 3);
        // Records 0, 2 and 4 are the drawn layers out of 5, and each reports the total 5 as rows;
        // the divider records 1 and 3 report nothing.
        const std::vector<std::pair<int, int>> expected = {{0, 5}, {2, 5}, {4, 5}};
        EXPECT_EQ(layers, expected) << int(clipping);
        // A cancel set at any drawn layer's report has to stop the load with XBMP_ERR_CANCELLED.
        for (int at : {0, 2, 4}) {
            auto cancel = std::make_shared<Counter>(at);
            XBitmap stopped;
            EXPECT_EQ(LoadPsd(file, stopped, [&](XBitmapLoadInfo& r) { r.progress = cancel; }), XBMP_ERR_CANCELLED)
                << at << " " << int(clipping);
        }
    }
}

TEST(PsdCompositor, Refusals)
{
    struct Case {
        const char* name;
        std::function<Document()> make;
        uint32_t code;
    };
    // Appends a knko block of the given value; 1 and 2 are the knockout values the other tests
    // compose, and 3 is refused.
    auto knockout = [](Layer l, uint8_t v) {
        l.blocks.push_back(ByteBlock("knko", v));
        return l;
    };
    // Knockout is refused above 2, without a transparency channel on the bottom layer, inside a
    // pass-through or multiply group, under a clipped layer and in CMYK. Channel restrictions are
    // refused inside a group or over transparency, and effects inside a hidden group are refused
    // too. Indexed colour is unsupported, and an unmatched end marker or header is corrupt.
    const Case cases[] = {
        {"knockout above 2", [&] { return Doc({Grey(1, 0, 0, 1, 1, 255), knockout(Grey(2, 0, 0, 1, 1), 3)}); },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"knockout without a transparent bottom layer",
         [&] { return Doc({Grey(1, 0, 0, 1, 1), knockout(Grey(2, 0, 0, 1, 1), 1)}); }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"knockout inside a pass-through group",
         [&] {
             return Doc({Grey(1, 0, 0, 1, 1, 255), GroupEnd(), knockout(Grey(2, 0, 0, 1, 1), 1), GroupHeader("pass", 200)});
         },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"deep knockout inside a multiply group",
         [&] { return Doc({GroupEnd(), knockout(Grey(2, 0, 0, 1, 1), 2), GroupHeader("mul ")}); },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"knockout with a clipped layer above",
         [&] {
             Layer clip = Grey(3, 0, 0, 1, 1);
             clip.clipping = 1;
             return Doc({Grey(1, 0, 0, 1, 1, 255), knockout(Grey(2, 0, 0, 1, 1), 1), clip});
         },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"channel restrictions inside a group",
         [&] {
             Layer l = Grey(2, 0, 0, 1, 1);
             l.blocks.push_back(ChannelRestrictions({0}));
             return Doc({Grey(1, 0, 0, 1, 1), GroupEnd(), l, GroupHeader("norm")});
         },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"channel restrictions over transparency",
         [&] {
             Layer l = Grey(2, 0, 0, 1, 1);
             l.blocks.push_back(ChannelRestrictions({0}));
             return Doc({l});
         },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"effects on a layer inside a hidden group",
         [&] {
             Layer l = Grey(2, 0, 0, 1, 1);
             l.blocks.push_back(Effects("Nrml", 100, 0, 0, 0, true));
             Layer h = GroupHeader("norm");
             h.flags = 0x02;
             return Doc({Grey(1, 0, 0, 1, 1), GroupEnd(), l, h});
         },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"knockout in CMYK", [&] { return Doc({Grey(1, 0, 0, 1, 1, 255, "norm", 1, 4), knockout(Grey(2, 0, 0, 1, 1, -1, "norm", 1, 4), 1)}, 2, 1, 4); },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"indexed colour", [&] { Document d = Doc({Grey(1, 0, 0, 1, 1, -1, "norm", 1, 1)}, 2, 1, 2); return d; },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"an end marker without its header", [&] { return Doc({GroupEnd(), Grey(1, 0, 0, 1, 1)}); }, XBMP_ERR_CORRUPT},
        {"a header left open", [&] { return Doc({Grey(1, 0, 0, 1, 1), GroupHeader("norm")}); }, XBMP_ERR_CORRUPT},
        {"CMYK multiply group", [&] {
             return Doc({GroupEnd(), Grey(2, 0, 0, 1, 1, -1, "norm", 1, 4), GroupHeader("mul ")}, 2, 1, 4);
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"CMYK normal group", [&] {
             // A CMYK normal group is accepted (code 0), where a CMYK multiply group is refused.
             return Doc({GroupEnd(), Grey(2, 0, 0, 1, 1, -1, "norm", 1, 4), GroupHeader("norm", 100)}, 2, 1, 4);
         }, 0},
    };
    for (const Case& c : cases) {
        XBitmap bmp;
        EXPECT_EQ(LoadPsd(c.make().Build(), bmp, Bits32()), c.code) << c.name;
    }
}

// Channel lengths of a PSB document that each fit in 63 bits but whose sum wraps past 2^64 to a
// small number: compared one by one with what the layer information has left, they are refused.
TEST(PsdCompositor, ChannelLengthsThatWouldWrapTheirSum)
{
    // Version 2 makes the document a PSB, whose channel lengths take 8 bytes.
    Document d = Doc({Grey(1, 0, 0, 1, 1), Grey(2, 0, 0, 1, 1)});
    d.version = 2;
    Bytes file = d.Build();
    // The first record's channel count (3), then channel 0 with its 8-byte length 3.
    const Bytes needle = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1};
    auto at = std::search(file.begin(), file.end(), needle.begin(), needle.end());
    ASSERT_NE(at, file.end());
    // Channels 0 and 1 at 2^63 - 1: with the other 12 bytes the sum is 10 modulo 2^64.
    const Bytes huge = {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // at + 4 is channel 0's 8-byte length, and at + 14 is channel 1's, after channel 1's 2-byte
    // id.
    std::copy(huge.begin(), huge.end(), at + 4);
    std::copy(huge.begin(), huge.end(), at + 14);
    XBitmap bmp;
    EXPECT_EQ(LoadPsd(file, bmp, Bits32()), XBMP_ERR_CORRUPT);
}

// The canvas, like every raster, is taken from the memory budget: a PSB canvas of 300000 x
// 30000 RGB samples is refused before anything is allocated.
TEST(PsdCompositor, CanvasWithinTheBudget)
{
    Document d;   // made by hand: no merged planes of that size
    d.version = 2;
    d.width = 300000;
    d.height = 30000;
    d.layers = {Grey(1, 0, 0, 1, 1)};
    d.noImageData = true;
    const Bytes file = d.Build();
    // Opening parses the header and locates the sections, and the layer section's bounds then feed
    // a sub-stream.
    const auto o = OpenPsd(file);
    ASSERT_EQ(o->code, 0u);
    BytesStream s(file);
    s.Seek(o->psd.layerSectionStart);
    XSubReadStream section;
    // The sub-stream spans exactly the layer section, from its start to its end offset.
    PsdOpenSubStream(section, s, o->psd.layerSectionEnd - o->psd.layerSectionStart);
    XBitmapLoadInfo r;
    PsdCanvas canvas;
    // The refusal has to come back as XBMP_ERR_TOO_LARGE.
    EXPECT_EQ(PsdCompositeLayers(section, o->psd.header, r, o->psd.artboardBounds, canvas), XBMP_ERR_TOO_LARGE);
    // The canvas is left with no planes, so the refusal came before any canvas plane was
    // allocated.
    EXPECT_TRUE(canvas.planes.empty());
}

}  // namespace
