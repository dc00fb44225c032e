// The group structure: validation of the dividers with the effective visibility of every
// record, the refusals of group set-ups, and the 1/8 reduction of a finished canvas.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "image/errors.h"
#include "image/psd/psd_tree.h"

namespace {

// Packs exactly four characters big-endian, first character in the top byte, so the key compares
// equal to a four-byte tag read from a file; the argument must hold at least four characters.
uint32_t Key(const char* k)
{
    return (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) | (uint32_t(uint8_t(k[2])) << 8) |
           uint32_t(uint8_t(k[3]));
}

// A visible record with the "norm" blend key; every other field keeps its PsdLayerRecord default.
PsdLayerRecord Layer(bool visible = true)
{
    PsdLayerRecord r;
    r.blendMode = Key("norm");
    r.visible = visible;
    return r;
}

// In these tests type 3 is the end marker that comes first in file order, and types 1 and 2 are
// headers that close a group above it. The blend key is set after Layer() so that it replaces
// "norm".
PsdLayerRecord Divider(uint32_t type, const char* key = "norm", bool visible = true)
{
    PsdLayerRecord r = Layer(visible);
    r.sectionType = type;
    r.blendMode = Key(key);
    return r;
}

// n nested groups around one layer, in file order (bottom first).
std::vector<PsdLayerRecord> Nested(int n, bool visible)
{
    // For n = 2 the order is [end, end, layer, header, header]; only the headers take the visible
    // flag.
    std::vector<PsdLayerRecord> v;
    for (int i = 0; i < n; ++i)
        v.push_back(Divider(3));
    v.push_back(Layer());
    for (int i = 0; i < n; ++i)
        v.push_back(Divider(1, "norm", visible));
    return v;
}

// The range is the whole vector and the records are changed in place. The tests read headerIndex
// and the rewritten visible flags afterwards, so callers must pass a copy they may lose.
uint32_t Validate(std::vector<PsdLayerRecord>& v, const char** reason = nullptr)
{
    return PsdValidateLayerRange(v, 0, int(v.size()), reason);
}

TEST(PsdGroups, NestingLimit)
{
    // The nesting limit must not depend on whether the headers are hidden.
    for (bool visible : {true, false}) {
        std::vector<PsdLayerRecord> ok = Nested(kPsdMaxGroupNesting, visible);
        EXPECT_EQ(Validate(ok), 0u) << visible;
        // With n = 64 the records are 0..63 end markers, 64 the layer and 65..128 headers. Marker
        // 0 pairs with 128, and the innermost marker 63 pairs with 65.
        EXPECT_EQ(ok[0].headerIndex, int(ok.size()) - 1) << "the outermost end marker pairs with the top header";
        EXPECT_EQ(ok[kPsdMaxGroupNesting - 1].headerIndex, kPsdMaxGroupNesting + 1);
        std::vector<PsdLayerRecord> deep = Nested(kPsdMaxGroupNesting + 1, visible);
        const char* reason = nullptr;
        // One level too deep is refused as unsupported, not as corrupt.
        EXPECT_EQ(Validate(deep, &reason), XBMP_ERR_UNSUPPORTED_FORMAT) << visible;
        // The message is compared as literal text, so it has to change together with the limit.
        EXPECT_STREQ(reason, "groups nested deeper than 64");
    }
}

TEST(PsdGroups, BrokenStructures)
{
    struct Case {
        const char* name;
        std::vector<PsdLayerRecord> records;
        uint32_t code;
    };
    // Order is bottom first, so an end marker must come before its header. The last two cases show
    // that a closed folder (type 2) is accepted like an open one, and that the depth may return to
    // zero and a second group may start.
    const Case cases[] = {
        {"end marker without a header", {Divider(3), Layer()}, XBMP_ERR_CORRUPT},
        {"header left open", {Layer(), Divider(1)}, XBMP_ERR_CORRUPT},
        {"divider type 4", {Divider(4)}, XBMP_ERR_CORRUPT},
        {"closed folder", {Divider(3), Layer(), Divider(2)}, 0},
        {"two groups side by side", {Divider(3), Layer(), Divider(1), Divider(3), Divider(1)}, 0},
    };
    for (const Case& c : cases) {
        // A copy is needed because Validate rewrites the records and the cases are const.
        std::vector<PsdLayerRecord> v = c.records;
        EXPECT_EQ(Validate(v), c.code) << c.name;
    }
}

TEST(PsdGroups, EffectiveVisibility)
{
    // Bottom first: [0] end, [1] visible layer, [2] hidden layer, [3] header.
    for (bool groupVisible : {true, false}) {
        std::vector<PsdLayerRecord> v = {Divider(3), Layer(true), Layer(false), Divider(1, "norm", groupVisible), Layer()};
        ASSERT_EQ(Validate(v), 0u);
        // The effective visibility is the layer's own flag ANDed with its group's flag.
        EXPECT_EQ(v[1].visible, groupVisible) << "a layer inside the group";
        EXPECT_FALSE(v[2].visible) << "a hidden layer stays hidden";
        EXPECT_FALSE(v[0].visible) << "end markers are never drawn";
        EXPECT_EQ(v[0].headerIndex, 3);
        EXPECT_TRUE(v[4].visible) << "a layer above the group";
    }
    // A header of opacity 0 hides itself and its content.
    std::vector<PsdLayerRecord> v = {Divider(3), Layer(), Divider(1)};
    // A header of opacity 0 counts as hidden, just like a cleared visible flag.
    v[2].opacity = 0;
    ASSERT_EQ(Validate(v), 0u);
    EXPECT_FALSE(v[1].visible);
    EXPECT_FALSE(v[2].visible);
    // A hidden outer group hides an inner visible one.
    std::vector<PsdLayerRecord> nested = {Divider(3), Divider(3), Layer(), Divider(1), Divider(1, "norm", false)};
    // Outer header [4] is hidden and inner header [3] is visible; both the layer and the inner
    // header must come out hidden.
    ASSERT_EQ(Validate(nested), 0u);
    EXPECT_FALSE(nested[2].visible);
    EXPECT_FALSE(nested[3].visible);
}

TEST(PsdGroups, GroupSetUpsRefused)
{
    struct Case {
        const char* name;
        // Index 0 is the end marker, 1 the layer and 2 the header.
        std::function<void(std::vector<PsdLayerRecord>&)> change;   // on {end, layer, header}
        uint32_t code;
    };
    const Case cases[] = {
        {"plain", [](std::vector<PsdLayerRecord>&) {}, 0},
        {"clipped group", [](std::vector<PsdLayerRecord>& v) { v[2].clipped = true; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"hidden clipped group", [](std::vector<PsdLayerRecord>& v) {
             v[2].clipped = true;
             // Hiding the clipped header removes the refusal, so refused set-ups are checked only
             // on groups that are drawn.
             v[2].visible = false;
         }, 0},
        {"knockout group", [](std::vector<PsdLayerRecord>& v) { v[2].knockout = 1; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"restricted group", [](std::vector<PsdLayerRecord>& v) { v[2].blendChannelMask = 1; },
         XBMP_ERR_UNSUPPORTED_FORMAT},
        {"nested artboard", [](std::vector<PsdLayerRecord>& v) { v[2].isArtboard = true; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"group with effects", [](std::vector<PsdLayerRecord>& v) { v[2].hasEffects = true; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"unsupported group", [](std::vector<PsdLayerRecord>& v) { v[2].unsupported = true; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"fill 128 with a difference overlay", [](std::vector<PsdLayerRecord>& v) {
             // The refusals depend on the pair: a difference overlay at fill 128 is refused, while
             // a multiply overlay is refused only when the group is pass-through.
             v[2].fillOpacity = 128;
             v[2].colorOverlay = {{1, 0, 0}, 100, Key("diff")};
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"fill 128, multiply overlay on a normal group", [](std::vector<PsdLayerRecord>& v) {
             v[2].fillOpacity = 128;
             v[2].colorOverlay = {{1, 0, 0}, 100, Key("mul ")};
         }, 0},
        {"fill 128, multiply overlay on a pass-through group", [](std::vector<PsdLayerRecord>& v) {
             v[2].blendMode = Key("pass");
             v[2].fillOpacity = 128;
             v[2].colorOverlay = {{1, 0, 0}, 100, Key("mul ")};
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"overlay on a pass-through group over a layer that does not blend clipped", [](std::vector<PsdLayerRecord>& v) {
             v[2].blendMode = Key("pass");
             v[2].colorOverlay = {{1, 0, 0}, 100, Key("norm")};
             // Clearing blendClipped on the layer inside is the only difference from the accepted
             // case below it.
             v[1].blendClipped = 0;
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"overlay on a pass-through group over a plain layer", [](std::vector<PsdLayerRecord>& v) {
             v[2].blendMode = Key("pass");
             v[2].colorOverlay = {{1, 0, 0}, 100, Key("norm")};
         }, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh {end, layer, header}, so changes from one case never carry
        // into the next.
        std::vector<PsdLayerRecord> v = {Divider(3), Layer(), Divider(1)};
        c.change(v);
        EXPECT_EQ(Validate(v), c.code) << c.name;
    }
    // A pass-through group with fill opacity or blend-if refuses nested groups, not layers.
    std::vector<PsdLayerRecord> nested = {Divider(3), Divider(3), Layer(), Divider(1), Divider(1, "pass")};
    // Only the outer pass-through header [4] has a fill opacity, and the refusal comes from the
    // nested group inside it.
    nested[4].fillOpacity = 200;
    EXPECT_EQ(Validate(nested), XBMP_ERR_UNSUPPORTED_FORMAT);
    std::vector<PsdLayerRecord> flat = {Divider(3), Layer(), Divider(1, "pass")};
    flat[2].fillOpacity = 200;
    EXPECT_EQ(Validate(flat), 0u);
}

TEST(PsdGroups, ReduceCanvasForThePreview)
{
    PsdFileHeader h;
    // At depth 8 each sample is one byte, so each plane is a plain byte grid.
    h.depth = 8;
    // 17 x 9: the ninth row and the last column are dropped; each sample the mean of its block.
    std::vector<uint8_t> plane;
    // The sample is x + y. The block over x 0..7 and y 0..7 has mean 3.5 + 3.5 = 7, and the block
    // over x 8..15 has mean 11.5 + 3.5 = 15. This gives 17/8 = 2 by 9/8 = 1 samples.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 17; ++x)
            plane.push_back(uint8_t(x + y));
    PsdPlaneSet planes = {plane, plane};
    // The planes are replaced in place. The refused cases below show that the second size pair has
    // to match the canvas size and must not be under 8.
    ASSERT_TRUE(PsdReduceCanvas8x8(planes, h, 17, 9, 17, 9));
    EXPECT_EQ(planes[0], (std::vector<uint8_t>{7, 15}));
    EXPECT_EQ(planes[1].size(), 2u);

    PsdPlaneSet none;
    // An empty plane set has nothing to reduce and counts as success.
    EXPECT_TRUE(PsdReduceCanvas8x8(none, h, 17, 9, 17, 9));
    struct Case {
        const char* name;
        int64_t w, hh, f, fh;
        bool empty;
    };
    const Case refused[] = {
        {"request below 8", 17, 9, 7, 9, false},
        {"sizes disagree", 17, 9, 24, 9, false},
        {"an empty plane", 17, 9, 17, 9, true},
    };
    for (const Case& c : refused) {
        // Each refused case uses a single plane, either the 17 x 9 grid or an empty one.
        PsdPlaneSet p = {c.empty ? std::vector<uint8_t>{} : plane};
        EXPECT_FALSE(PsdReduceCanvas8x8(p, h, c.w, c.hh, c.f, c.fh)) << c.name;
    }
}

}  // namespace
