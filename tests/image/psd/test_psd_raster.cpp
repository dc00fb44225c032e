// Layer raster assembly: the channel mapping, the stream left behind every layer, missing and
// duplicate channels, user-mask placement and feather margins, fill layers, and the refusals of
// layers whose look cannot be reproduced.
#include "tests/image/psd/psd_test_util.h"

#include <cstring>

#include "image/psd/psd_blend.h"
#include "image/psd/psd_tree.h"

using namespace psdw;
using namespace psdblocks;

namespace {

// Argument order is top, left, bottom, right, as in every Rect call below.
PsdRect Rect(int top, int left, int bottom, int right)
{
    PsdRect r;
    r.top = top;
    r.left = left;
    r.bottom = bottom;
    r.right = right;
    return r;
}

// A version-1 header of chosen mode, depth and size. channels stays 3 for every mode; the colour
// count given to the builder comes from Channels instead.
PsdFileHeader Header(uint16_t mode = 3, uint16_t depth = 8, uint32_t w = 8, uint32_t h = 8)
{
    PsdFileHeader hd;
    hd.version = 1;
    hd.mode = mode;
    hd.depth = depth;
    hd.width = w;
    hd.height = h;
    hd.channels = 3;
    return hd;
}

int Channels(const PsdFileHeader& h)
{
    // Colour planes per mode: 1 for grayscale (1), 4 for CMYK (4), 3 for every other mode.
    return h.mode == 1 ? 1 : h.mode == 4 ? 4 : 3;
}

// An opaque pixel layer over (top, left)-(bottom, right): colour channels valued 10, 20, ...
Layer Pixels(int top, int left, int bottom, int right, int colours = 3, int bps = 1)
{
    Layer l;
    l.top = top;
    l.left = left;
    l.bottom = bottom;
    l.right = right;
    // Channel ids run 0 to colours − 1. bps is bytes per sample, so 2 gives 16-bit planes and 4
    // gives 32-bit planes.
    for (int c = 0; c < colours; ++c)
        l.channels.push_back(RawChannel(int16_t(c), right - left, bottom - top, bps, uint32_t(10 * (c + 1))));
    return l;
}

// Outcome of one Build: the builder's code and raster, the refusal text, and two stream positions.
// Tests compare those positions to show the builder consumed exactly the layer's channel data.
struct Built {
    uint32_t code = 0;
    PsdHeldRaster held;
    int64_t position = 0;   // where the stream stands after the layer
    int64_t expected = 0;   // where its channel data end
    const char* reason = nullptr;
};

// Reads the records of layers and builds the raster of the last one, the stream on its data.
std::unique_ptr<Built> Build(const std::vector<Layer>& layers, const PsdFileHeader& h, const PsdRect& clip,
                             bool keepShape = false)
{
    auto b = std::make_unique<Built>();
    // The serialised section holds the layer count, then every record, then each layer's channel
    // data in record order.
    const Bytes info = LayerInfo(layers, false);
    BytesStream s(info);
    int count = 0;
    EXPECT_EQ(PsdReadLayerCount(s, &count), 0u);
    std::vector<PsdLayerRecord> records(static_cast<size_t>(count));
    // All records precede any channel data, so the earlier layers' data can only be skipped after
    // every record is read.
    for (PsdLayerRecord& r : records)
        EXPECT_TRUE(PsdReadLayerRecord(s, r, h, nullptr, true));
    for (size_t i = 0; i + 1 < records.size(); ++i)
        EXPECT_EQ(PsdSkipChannels(s, records[i]), 0u);
    // The expected end is where the last layer's data start, plus the length of each of its
    // channels.
    b->expected = s.GetPosition();
    for (const PsdChannelInfo& c : records.back().channels)
        b->expected += int64_t(c.length);
    // The colour count comes from the mode, not the header's channels field. No budget is passed,
    // and reason is filled on refusal.
    b->code = PsdBuildLayerRaster(s, records.back(), h, clip, Channels(h), keepShape, b->held, false, nullptr,
                                  &b->reason);
    b->position = s.GetPosition();
    return b;
}

TEST(PsdRaster, ChannelMapping)
{
    // The layer covers rows 1-2 and columns 2-3. Colours 0-2 land in planes 0-2, and the
    // transparency channel −1 lands in plane 3.
    Layer l = Pixels(1, 2, 3, 4);
    l.channels.push_back(RawChannel(-1, 2, 2, 1, 200));
    l.channels.push_back(RawChannel(7, 2, 2, 1, 99));        // an extra channel: skipped
    l.channels.push_back(RawChannel(-3, 2, 2, 1, 99));       // the real user mask: skipped
    l.channels.push_back({-2, ChannelData(RAW, {1, 2, 3, 4}, 2, 2, 1, false)});
    // The mask covers rows 2-3 and columns 2-3, with samples 1,2 over 3,4. Only row 2 overlaps the
    // layer, so the kept mask is {1, 2} with bounds rows 2 to 3.
    l.mask = MaskData(2, 2, 4, 4, 0, 0);
    const auto b = Build({l}, Header(), Rect(0, 0, 8, 8));
    ASSERT_EQ(b->code, 0u);
    const PsdLayerRaster& r = b->held.raster;
    EXPECT_EQ(r.bounds.top, 1);
    EXPECT_EQ(r.bounds.right, 4);
    ASSERT_EQ(r.planes.size(), 4u);
    EXPECT_EQ(r.planes[0], Bytes(4, 10));
    EXPECT_EQ(r.planes[2], Bytes(4, 30));
    EXPECT_EQ(r.planes[3], Bytes(4, 200));
    // The mask is kept over the layer only.
    EXPECT_EQ(r.mask, (Bytes{1, 2}));
    EXPECT_EQ(r.maskBounds.top, 2);
    EXPECT_EQ(r.maskBounds.bottom, 3);
    EXPECT_EQ(b->position, b->expected);

    // The clip cuts the layer and the mask.
    const auto cut = Build({l}, Header(), Rect(0, 3, 8, 8));
    ASSERT_EQ(cut->code, 0u);
    EXPECT_EQ(cut->held.raster.bounds.left, 3);
    EXPECT_EQ(cut->held.raster.planes[0], Bytes(2, 10));
    EXPECT_EQ(cut->held.raster.mask, (Bytes{2}));
}

TEST(PsdRaster, MaskRelativeToTheLayer)
{
    Layer l = Pixels(2, 3, 4, 5);
    l.channels.push_back({-2, ChannelData(RAW, {9, 8, 7, 6}, 2, 2, 1, false)});
    // Flag 0x01 places the mask relative to the layer. So (0,0)-(2,2) shifts by the layer's top 2
    // and left 3, and the whole 2 x 2 mask is kept.
    l.mask = MaskData(0, 0, 2, 2, 0, 0x01);
    const auto b = Build({l}, Header(), Rect(0, 0, 8, 8));
    ASSERT_EQ(b->code, 0u);
    EXPECT_EQ(b->held.raster.maskBounds.top, 2);
    EXPECT_EQ(b->held.raster.maskBounds.left, 3);
    EXPECT_EQ(b->held.raster.mask, (Bytes{9, 8, 7, 6}));
}

TEST(PsdRaster, DataThatDoNotFit)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        uint32_t code;
    };
    // These are corrupt: duplicate channel ids, a missing colour channel, a mask rectangle with no
    // −2 channel, or a one-byte channel too short for its 2-byte compression word. A mask flagged
    // 0x02, or one lying wholly outside the layer, needs no mask channel.
    const Case cases[] = {
        {"two transparency channels", [](Layer& l) {
             l.channels.push_back(RawChannel(-1, 2, 2, 1, 1));
             l.channels.push_back(RawChannel(-1, 2, 2, 1, 1));
         }, XBMP_ERR_CORRUPT},
        {"two red channels", [](Layer& l) { l.channels.push_back(RawChannel(0, 2, 2, 1, 1)); }, XBMP_ERR_CORRUPT},
        {"no blue channel", [](Layer& l) { l.channels.pop_back(); }, XBMP_ERR_CORRUPT},
        {"a mask rectangle without a mask channel", [](Layer& l) { l.mask = MaskData(0, 0, 2, 2, 0, 0); },
         XBMP_ERR_CORRUPT},
        {"a disabled mask without a mask channel", [](Layer& l) { l.mask = MaskData(0, 0, 2, 2, 0, 0x02); }, 0},
        {"a mask rectangle outside the layer", [](Layer& l) { l.mask = MaskData(6, 6, 7, 7, 0, 0); }, 0},
        {"a channel without its compression word", [](Layer& l) { l.channels[1].data = {0}; }, XBMP_ERR_CORRUPT},
    };
    for (const Case& c : cases) {
        Layer l = Pixels(0, 0, 2, 2);
        c.change(l);
        const auto b = Build({l}, Header(), Rect(0, 0, 8, 8));
        EXPECT_EQ(b->code, c.code) << c.name;
    }
}

TEST(PsdRaster, LayersNotDrawnLeaveTheStreamBehindThem)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        PsdRect clip;
        bool keepShape;
        bool drawn;
    };
    // The layer sits behind a 1 x 1 layer, so Build must skip that layer's data first. Only fill 0
    // with the shape kept or with knockout is drawn. A hidden layer with a mask rectangle but no
    // mask channel is not corrupt, unlike the visible case in DataThatDoNotFit. Every case must
    // still leave the stream at the end of its channel data.
    const Case cases[] = {
        {"hidden", [](Layer& l) { l.flags = 0x02; }, Rect(0, 0, 8, 8), false, false},
        {"opacity 0", [](Layer& l) { l.opacity = 0; }, Rect(0, 0, 8, 8), false, false},
        {"fill 0", [](Layer& l) { l.blocks.push_back(ByteBlock("iOpa", 0)); }, Rect(0, 0, 8, 8), false, false},
        {"fill 0, shape kept", [](Layer& l) { l.blocks.push_back(ByteBlock("iOpa", 0)); }, Rect(0, 0, 8, 8), true, true},
        {"fill 0 with knockout", [](Layer& l) {
             l.blocks.push_back(ByteBlock("iOpa", 0));
             l.blocks.push_back(ByteBlock("knko", 1));
         }, Rect(0, 0, 8, 8), false, true},
        {"outside the clip", [](Layer&) {}, Rect(4, 4, 8, 8), false, false},
        {"hidden with a broken mask promise", [](Layer& l) {
             l.flags = 0x02;
             l.mask = MaskData(0, 0, 2, 2, 0, 0);
         }, Rect(0, 0, 8, 8), false, false},
    };
    for (const Case& c : cases) {
        Layer l = Pixels(0, 0, 2, 2);
        // A 255 transparency channel, so every case has four channels of data to consume.
        l.channels.push_back(RawChannel(-1, 2, 2, 1, 255));
        c.change(l);
        const auto b = Build({Pixels(0, 0, 1, 1), l}, Header(), c.clip, c.keepShape);
        ASSERT_EQ(b->code, 0u) << c.name;
        EXPECT_EQ(!b->held.raster.planes.empty(), c.drawn) << c.name;
        EXPECT_EQ(b->held.raster.mask.empty(), true) << c.name;
        EXPECT_EQ(b->position, b->expected) << c.name;
    }
}

TEST(PsdRaster, FeatherMarginReachesBeyondTheLayer)
{
    // A 1 x 1 layer at (4, 4) whose mask is 0 there and 255 around it; the 0.75 feather reads
    // the mask 2 pixels beyond the layer: (138 x 255 + 117 x 138) / 255 = 201.
    Layer l = Pixels(4, 4, 5, 5);
    Bytes mask(81, 255);
    // Index 4 * 9 + 4 is row 4, column 4 of the 9 x 9 mask, the only sample under the layer.
    mask[4 * 9 + 4] = 0;
    l.channels.push_back({-2, ChannelData(RAW, mask, 9, 9, 1, false)});
    l.mask = MaskData(0, 0, 9, 9, 0, 0, 0.75);
    const auto b = Build({l}, Header(), Rect(0, 0, 9, 9));
    ASSERT_EQ(b->code, 0u);
    const PsdLayerRaster& r = b->held.raster;
    EXPECT_EQ(r.bounds.left, 4);
    EXPECT_EQ(r.bounds.right, 5);
    // The mask bounds shrink to the layer's pixel even though the feather read samples beyond it.
    EXPECT_EQ(r.maskBounds.left, 4);
    EXPECT_EQ(r.maskBounds.right, 5);
    EXPECT_EQ(r.mask, Bytes{201});
    EXPECT_EQ(b->position, b->expected);
    // The same mask without a feather keeps its own samples over the layer only.
    l.mask = MaskData(0, 0, 9, 9, 0, 0);
    const auto plain = Build({l}, Header(), Rect(0, 0, 9, 9));
    ASSERT_EQ(plain->code, 0u);
    EXPECT_EQ(plain->held.raster.mask, Bytes{0});
}

TEST(PsdRaster, SolidColourFillLayer)
{
    for (uint16_t depth : {8, 16}) {
        Layer l;
        l.top = 1;
        l.left = 1;
        l.bottom = 2;
        l.right = 2;
        // The layer has only a red and a transparency channel, both zero. The fill block supplies
        // 255, 0, 51, and the layer spreads over the whole 3 x 2 clip rather than its 1 x 1
        // rectangle.
        l.channels = {RawChannel(0, 1, 1, depth / 8, 0), RawChannel(-1, 1, 1, depth / 8, 0)};
        l.blocks.push_back(SolidColor(255, 0, 51));
        const auto b = Build({l}, Header(3, depth, 3, 2), Rect(0, 0, 2, 3));
        ASSERT_EQ(b->code, 0u) << depth;
        const PsdLayerRaster& r = b->held.raster;
        EXPECT_EQ(r.bounds.right, 3) << "a fill layer covers the clip";
        EXPECT_TRUE(r.planes[3].empty()) << "no alpha plane";
        const int bps = depth / 8;
        ASSERT_EQ(r.planes[2].size(), size_t(6 * bps));
        // Samples come back as fractions: 255 gives 1, 0 gives 0, and 51 / 255 gives 0.2. Green is
        // checked at its sixth and last sample.
        EXPECT_NEAR(PsdFetchSample(r.planes[0].data(), bps), 1, 0);
        EXPECT_NEAR(PsdFetchSample(r.planes[1].data() + 5 * bps, bps), 0, 0);
        EXPECT_NEAR(PsdFetchSample(r.planes[2].data(), bps), 0.2, 1e-9);
        EXPECT_EQ(b->position, b->expected);
    }
}

TEST(PsdRaster, Refusals)
{
    struct Case {
        const char* name;
        uint16_t mode, depth;
        std::function<void(Layer&)> change;
        uint32_t code;
        const char* reason;   // a part of the words, or null
    };
    // reason holds words the refusal text must contain; rows with a null reason expect success.
    // Hidden layers skip the effects and adjustment checks but not the divider check, so a hidden
    // group end is still refused. Exclusion passes at 16 bits but not at 32.
    const Case cases[] = {
        {"plain RGB", 3, 8, [](Layer&) {}, 0, nullptr},
        {"effects gate", 3, 8, [](Layer& l) { l.blocks.push_back(Effects("Nrml", 100, 0, 0, 0, true)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "effects"},
        {"effects on a hidden layer are not read", 3, 8, [](Layer& l) {
             l.flags = 0x02;
             l.blocks.push_back(Effects("Nrml", 100, 0, 0, 0, true));
         }, 0, nullptr},
        {"blend-if in CMYK", 4, 8, [](Layer& l) { l.blendingRanges = BlendingRanges(0, {0, 10, 255, 255}, {0, 0, 255, 255}); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "blend-if"},
        {"blend-if at 32 bits", 3, 32, [](Layer& l) { l.blendingRanges = BlendingRanges(1, {0, 10, 255, 255}, {0, 0, 255, 255}); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "blend-if"},
        {"blend-if on a third range of a gray document", 1, 8, [](Layer& l) {
             l.blendingRanges = BlendingRanges(2, {0, 10, 255, 255}, {0, 0, 255, 255});
         }, XBMP_ERR_UNSUPPORTED_FORMAT, "grayscale"},
        {"knockout at 16 bits", 3, 16, [](Layer& l) { l.blocks.push_back(ByteBlock("knko", 1)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "8-bit RGB"},
        {"knockout on a multiply layer", 3, 8, [](Layer& l) {
             l.blendKey = "mul ";
             l.blocks.push_back(ByteBlock("knko", 1));
         }, XBMP_ERR_UNSUPPORTED_FORMAT, "plain normal"},
        {"channel restrictions on a text layer", 3, 8, [](Layer& l) {
             l.blocks.push_back(ChannelRestrictions({1}));
             l.blocks.push_back(Block("TySh", {0}, false));
         }, XBMP_ERR_UNSUPPORTED_FORMAT, "plain normal"},
        {"mask feather at 32 bits", 3, 32, [](Layer& l) {
             l.mask = MaskData(0, 0, 2, 2, 0, 0, 0.5);
             l.channels.push_back({-2, ChannelData(RAW, SolidPlane(2, 2, 4, 0), 2, 2, 4, false)});
         }, XBMP_ERR_UNSUPPORTED_FORMAT, "feather"},
        {"colour overlay in CMYK", 4, 8, [](Layer& l) { l.blocks.push_back(Effects("Nrml", 50, 255, 0, 0)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "overlay"},
        {"colour-mixing overlay in gray", 1, 8, [](Layer& l) { l.blocks.push_back(Effects("Clr ", 50, 255, 0, 0)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "overlay"},
        {"fill layer at 32 bits", 3, 32, [](Layer& l) { l.blocks.push_back(SolidColor(1, 2, 3)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "fill layer"},
        {"hue key in gray", 1, 8, [](Layer& l) { l.blendKey = "hue "; }, XBMP_ERR_UNSUPPORTED_FORMAT, "RGB"},
        {"hue key at 32 bits", 3, 32, [](Layer& l) { l.blendKey = "hue "; }, XBMP_ERR_UNSUPPORTED_FORMAT, "RGB"},
        {"exclusion at 32 bits", 3, 32, [](Layer& l) { l.blendKey = "smud"; }, XBMP_ERR_UNSUPPORTED_FORMAT,
         "blend key not available at depth 32"},
        {"exclusion at 16 bits", 3, 16, [](Layer& l) { l.blendKey = "smud"; }, 0, nullptr},
        {"dissolve", 3, 8, [](Layer& l) { l.blendKey = "diss"; }, XBMP_ERR_UNSUPPORTED_FORMAT, "unknown"},
        {"multiply in CMYK", 4, 8, [](Layer& l) { l.blendKey = "mul "; }, XBMP_ERR_UNSUPPORTED_FORMAT, "normal"},
        {"normal in CMYK", 4, 8, [](Layer&) {}, 0, nullptr},
        {"multiply in Lab", 9, 8, [](Layer& l) { l.blendKey = "mul "; }, XBMP_ERR_UNSUPPORTED_FORMAT, "normal"},
        {"adjustment block", 3, 8, [](Layer& l) { l.blocks.push_back(Block("levl", {0, 2}, false)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "adjustment"},
        {"hidden adjustment block", 3, 8, [](Layer& l) {
             l.flags = 0x02;
             l.blocks.push_back(Block("levl", {0, 2}, false));
         }, 0, nullptr},
        {"vector mask", 3, 8, [](Layer& l) { l.blocks.push_back(Block("vmsk", {0, 0, 0, 3}, false)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "vector mask"},
        {"invert", 3, 8, [](Layer& l) { l.blocks.push_back(Block("nvrt", {}, false)); }, 0, nullptr},
        {"invert at 32 bits", 3, 32, [](Layer& l) { l.blocks.push_back(Block("nvrt", {}, false)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "depth 32"},
        {"invert in CMYK", 4, 8, [](Layer& l) { l.blocks.push_back(Block("nvrt", {}, false)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "grayscale or RGB"},
        {"a group header as a layer", 3, 8, [](Layer& l) { l.blocks.push_back(SectionDivider(1, false)); },
         XBMP_ERR_UNSUPPORTED_FORMAT, "divider"},
        {"a hidden group end as a layer", 3, 8, [](Layer& l) {
             l.flags = 0x02;
             l.blocks.push_back(SectionDivider(3, false));
         }, XBMP_ERR_UNSUPPORTED_FORMAT, "divider"},
    };
    for (const Case& c : cases) {
        // The colour channel count per mode matches Channels, and samples are depth / 8 bytes.
        const int colours = c.mode == 1 ? 1 : c.mode == 4 ? 4 : 3;
        Layer l = Pixels(0, 0, 2, 2, colours, c.depth / 8);
        c.change(l);
        const auto b = Build({l}, Header(c.mode, c.depth), Rect(0, 0, 8, 8));
        EXPECT_EQ(b->code, c.code) << c.name;
        if (c.reason) {
            // A refusal must explain itself: the text has to exist before it is searched.
            ASSERT_NE(b->reason, nullptr) << c.name;
            EXPECT_NE(std::string(b->reason).find(c.reason), std::string::npos) << c.name << ": " << b->reason;
        }
    }
}

TEST(PsdRaster, BudgetCoversEveryRaster)
{
    Layer l = Pixels(0, 0, 2, 2);
    const Bytes info = LayerInfo({l}, false);
    BytesStream s(info);
    int count = 0;
    ASSERT_EQ(PsdReadLayerCount(s, &count), 0u);
    PsdLayerRecord rec;
    const PsdFileHeader h = Header();
    ASSERT_TRUE(PsdReadLayerRecord(s, rec, h, nullptr, true));
    // A 2 x 2 layer needs four planes of four bytes, 16 in all, counted in budget.used against
    // kPsdMemoryBudget.
    PsdBudget budget;
    budget.used = kPsdMemoryBudget - 15;   // 4 planes of 4 bytes do not fit
    PsdHeldRaster held;
    EXPECT_EQ(PsdBuildLayerRaster(s, rec, h, Rect(0, 0, 8, 8), 3, false, held, false, &budget, nullptr),
              XBMP_ERR_TOO_LARGE);
    // A refused build charges nothing.
    EXPECT_EQ(budget.used, kPsdMemoryBudget - 15);
    budget.used = kPsdMemoryBudget - 16;
    {
        PsdHeldRaster ok;
        // A fresh stream and a reread record put the reader back at the channel data for the
        // second build.
        BytesStream again(info);
        ASSERT_EQ(PsdReadLayerCount(again, &count), 0u);
        ASSERT_TRUE(PsdReadLayerRecord(again, rec, h, nullptr, true));
        EXPECT_EQ(PsdBuildLayerRaster(again, rec, h, Rect(0, 0, 8, 8), 3, false, ok, false, &budget, nullptr), 0u);
        // Exactly 16 bytes bring the budget to its limit.
        EXPECT_EQ(budget.used, kPsdMemoryBudget);
    }
    EXPECT_EQ(budget.used, kPsdMemoryBudget - 16) << "given back with the raster";
}

}  // namespace
