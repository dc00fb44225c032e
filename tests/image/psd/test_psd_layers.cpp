// The layer-and-mask section: the layer-info block, the layer count, layer records with their
// mask data, blending ranges and mask parameters, and the structural tagged blocks.
#include "tests/image/psd/psd_test_util.h"

#include "image/psd/psd_layers.h"

using namespace psdw;

namespace {

// Mode 3 with three channels at 100 x 100. Version 2 is the PSB layout, as ReadRecord and the PSB
// cases pass version == 2 as the wide-length flag.
PsdFileHeader Header(int version, int depth = 8)
{
    PsdFileHeader h;
    h.version = uint16_t(version);
    h.depth = uint16_t(depth);
    h.mode = 3;
    h.channels = 3;
    h.width = h.height = 100;
    return h;
}

// The record bytes of one layer (without channel data), read back.
struct ReadBack {
    bool ok = false;
    PsdLayerRecord rec;
    PsdArtboardInfo artboard;
};
ReadBack ReadRecord(const Layer& l, int version = 1, bool readAll = true, bool withArtboard = false)
{
    // The channel data is cleared so that the bytes hold the record alone, and the end of the
    // record is then the end of the stream.
    Layer copy = l;
    for (Channel& c : copy.channels)
        c.data.clear();   // the record alone
    Bytes info = LayerInfo({copy}, version == 2);
    // Drops the 2-byte layer count so that the stream starts at the record.
    info.erase(info.begin(), info.begin() + 2);   // the count
    BytesStream s(info);
    ReadBack out;
    // A null artboard pointer means the artboard descriptor is not requested. readAll false gives
    // the structure-only read that OlderEffectsBlock checks.
    out.ok = PsdReadLayerRecord(s, out.rec, Header(version), withArtboard ? &out.artboard : nullptr, readAll);
    if (out.ok) {
        // Every accepted record must be used up to its last byte, so a miscounted length or
        // padding fails here even when the fields read right.
        EXPECT_EQ(s.GetPosition(), int64_t(info.size()));
    }
    return out;
}

// The bounds are top 1, left 2, bottom 11 and right 12 (RecordFields reads left 2 and bottom 11).
// Then come the default colour 0, the flags and the tail, with zeros added up to padTo. The fixed
// part is 18 bytes, so a longer tail gets no padding.
Bytes MaskData(uint8_t flags, const Bytes& tail = {}, size_t padTo = 18)
{
    Out o;
    o.I32(1).I32(2).I32(11).I32(12).U8(0).U8(flags).Raw(tail);
    while (o.b.size() < padTo)
        o.U8(0);
    return o.b;
}

TEST(PsdLayers, LayerCount)
{
    struct Case {
        Bytes data;
        uint32_t code;
        int count;
    };
    // A count of -3 (0xFFFD) is read as 3 layers. Each counted layer needs at least 34 remaining
    // bytes: 3 * 34 passes and one byte fewer is corrupt. A zero count is unsupported, not
    // corrupt.
    const Case cases[] = {
        {Out().U16(3).Zeros(3 * 34).b, 0, 3},
        {Out().U16(uint16_t(-3)).Zeros(3 * 34).b, 0, 3},
        {Out().U16(0x8000).Zeros(0).b, XBMP_ERR_CORRUPT, 0},
        {Out().U16(0).Zeros(100).b, XBMP_ERR_UNSUPPORTED_FORMAT, 0},
        {Out().U16(3).Zeros(3 * 34 - 1).b, XBMP_ERR_CORRUPT, 0},
        {Bytes{0}, XBMP_ERR_CORRUPT, 0},
    };
    for (const Case& c : cases) {
        BytesStream s(c.data);
        int count = 0;
        EXPECT_EQ(PsdReadLayerCount(s, &count), c.code);
        // The count is compared only on success; failing cases leave it unspecified.
        if (!c.code) {
            EXPECT_EQ(count, c.count);
        }
    }
}

TEST(PsdLayers, SectionHeader)
{
    // A single-layer layer-info block that the section cases wrap in different ways.
    const Bytes info = LayerInfo({ArtboardLayers(0, 0, 1, 1, false)[1]}, false);
    struct Case {
        const char* name;
        int version, depth;
        Bytes section;
        uint32_t code;
        uint64_t length;
    };
    // Builds a section whose layer-info length is zero (4 bytes, or 8 for PSB), then a global mask
    // length with that many zero bytes, then a tagged block that carries the layer info.
    const auto tail = [](int version, const char* key, const Bytes& data, uint32_t mask = 0) {
        Out o;
        o.Len(0, version == 2).U32(mask).Zeros(mask).Raw(Block(key, data, version == 2, true));
        return o.b;
    };
    // Lengths read from a tagged block are rounded up to a multiple of 4, for example 37 to 40.
    // This matches the layer info, which sits in a block there.
    const Case cases[] = {
        {"layer info", 1, 8, Out().U32(uint32_t(info.size())).Raw(info).b, 0, info.size()},
        {"psb layer info", 2, 8, Out().U64(info.size()).Raw(info).b, 0, info.size()},
        {"length beyond", 1, 8, Out().U32(uint32_t(info.size()) + 1).Raw(info).b, XBMP_ERR_CORRUPT, 0},
        {"psb length top bit", 2, 8, Out().U64(1ull << 63).Raw(info).b, XBMP_ERR_CORRUPT, 0},
        {"empty section", 1, 8, Out().U32(0).b, XBMP_ERR_UNSUPPORTED_FORMAT, 0},
        {"Lr16 in the tail", 1, 16, tail(1, "Lr16", info), 0, (info.size() + 3) & ~size_t(3)},
        {"Lr16 behind a mask", 1, 16, tail(1, "Lr16", info, 6), 0, (info.size() + 3) & ~size_t(3)},
        {"psb Lr16", 2, 16, tail(2, "Lr16", info), 0, (info.size() + 3) & ~size_t(3)},
        {"Lr32 in the tail", 1, 32, tail(1, "Lr32", info), 0, (info.size() + 3) & ~size_t(3)},
        {"Layr for depth 16", 1, 16, tail(1, "Layr", info), XBMP_ERR_UNSUPPORTED_FORMAT, 0},
        {"Lr16 for depth 8", 1, 8, tail(1, "Lr16", info), XBMP_ERR_UNSUPPORTED_FORMAT, 0},
        {"other signature", 1, 16, [&] {
             Bytes b = tail(1, "Lr16", info);
             // Byte 8 is the first signature byte of the block: it follows the 4-byte zero length
             // and the 4-byte mask length of 0.
             b[8] = 'X';
             return b;
         }(), XBMP_ERR_CORRUPT, 0},
        {"block beyond", 1, 16, [&] {
             Bytes b = tail(1, "Lr16", info);
             // Cutting 4 bytes leaves the block's length pointing past the end of the stream.
             b.resize(b.size() - 4);
             return b;
         }(), XBMP_ERR_CORRUPT, 0},
        {"mask beyond", 1, 16, Out().U32(0).U32(100).Zeros(20).b, XBMP_ERR_CORRUPT, 0},
        {"nothing behind the mask", 1, 16, Out().U32(0).U32(0).Zeros(11).b, XBMP_ERR_UNSUPPORTED_FORMAT, 0},
    };
    for (const Case& c : cases) {
        BytesStream s(c.section);
        uint64_t length = 0;
        // On success the stream is left at the layer count, which the next lines read.
        EXPECT_EQ(PsdReadLayerSectionHeader(s, Header(c.version, c.depth), &length), c.code) << c.name;
        if (c.code)
            continue;
        EXPECT_EQ(length, c.length) << c.name;
        int count = 0;
        EXPECT_EQ(PsdReadLayerCount(s, &count), 0u) << c.name;
        EXPECT_EQ(count, 1) << c.name;
    }
}

TEST(PsdLayers, RecordRules)
{
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        bool ok;
        bool unsupported;
    };
    // A record that is read but marked unsupported stays ok; only the unsupported flag tells it
    // apart. The limits are 56 channels, clipping 0 or 1, width 30000 (300000 for PSB), a mask of
    // 18 or 20 bytes, and blending ranges made of whole 8-byte pairs.
    const Case cases[] = {
        {"plain", [](Layer&) {}, true, false},
        {"56 channels", [](Layer& l) { l.channels.assign(56, Channel{}); }, true, false},
        {"57 channels", [](Layer& l) { l.channels.assign(57, Channel{}); }, false, false},
        {"clipping 2", [](Layer& l) { l.clipping = 2; }, false, false},
        {"blend signature 8B64", [](Layer& l) { l.blendSignature = "8B64"; }, false, false},
        {"30000 wide", [](Layer& l) { l.right = 30000; }, true, false},
        {"30001 wide", [](Layer& l) { l.right = 30001; }, false, false},
        {"right below left", [](Layer& l) { l.left = 5; l.right = 4; }, false, false},
        {"the whole 32-bit range", [](Layer& l) { l.left = INT32_MIN; l.right = INT32_MAX; }, false, false},
        {"mask of 17 bytes", [](Layer& l) { l.mask = MaskData(0); l.mask.pop_back(); }, false, false},
        {"mask of 1 byte", [](Layer& l) { l.mask = {0}; }, false, false},
        {"mask of 18 bytes", [](Layer& l) { l.mask = MaskData(0); }, true, false},
        {"mask of 20 bytes", [](Layer& l) { l.mask = MaskData(0, {}, 20); }, true, false},
        {"blending ranges of 12", [](Layer& l) { l.blendingRanges = Bytes(12, 0); }, false, false},
        {"blending ranges of 40", [](Layer& l) {
             for (int i = 0; i < 10; ++i)
                 l.blendingRanges.insert(l.blendingRanges.end(), {0, 0, 255, 255});
         }, true, false},
        {"a fifth pair not default", [](Layer& l) {
             for (int i = 0; i < 10; ++i)
                 l.blendingRanges.insert(l.blendingRanges.end(), {0, 0, 255, 255});
             // Byte 33 lies in the fifth 8-byte pair (bytes 32..39); that pair is not the default,
             // so the record is still read but is marked unsupported.
             l.blendingRanges[33] = 4;
         }, true, true},
        {"black low above high", [](Layer& l) { l.blendingRanges = {5, 4, 255, 255, 0, 0, 255, 255}; }, false, false},
        {"white low above high", [](Layer& l) { l.blendingRanges = {0, 0, 255, 254, 0, 0, 255, 255}; }, false, false},
        {"pixel data irrelevant", [](Layer& l) { l.flags = 0x18; }, true, true},
        {"pixel data irrelevant folder", [](Layer& l) { l.flags = 0x18; l.blocks = {SectionDivider(1, false)}; }, true, false},
        {"bit 4 alone", [](Layer& l) { l.flags = 0x10; }, true, false},
        {"extra data cut short", [](Layer& l) { l.rawExtra = true; l.extra = {0, 0, 0, 0}; }, false, false},
    };
    for (const Case& c : cases) {
        // Record 1 of the artboard set is the plain layer that these cases change.
        Layer l = ArtboardLayers(0, 0, 1, 1, false)[1];
        c.change(l);
        ReadBack b = ReadRecord(l);
        EXPECT_EQ(b.ok, c.ok) << c.name;
        if (b.ok) {
            EXPECT_EQ(b.rec.unsupported, c.unsupported) << c.name;
        }
    }
    // PSB extents go to 300000.
    Layer wide = ArtboardLayers(0, 0, 1, 1, true)[1];
    // The PSB limit is checked at its edge, 300000 passing and 300001 failing, just as 30000 and
    // 30001 are for PSD.
    wide.right = 300000;
    EXPECT_TRUE(ReadRecord(wide, 2).ok);
    wide.right = 300001;
    EXPECT_FALSE(ReadRecord(wide, 2).ok);
}

TEST(PsdLayers, RecordFields)
{
    Layer l = ArtboardLayers(0, 0, 1, 1, false)[1];
    l.blendKey = "mul ";
    l.opacity = 128;
    l.clipping = 1;
    // Flag bit 1 set is read as hidden, which is why visible is expected false.
    l.flags = 0x02;
    l.mask = MaskData(0x04);
    // Two pairs; bytes 8..11 of the second give blackLow 10, blackHigh 20, whiteLow 200 and
    // whiteHigh 250 for its source.
    l.blendingRanges = {0, 0, 255, 255, 0, 0, 255, 255, 10, 20, 200, 250, 0, 0, 255, 255};
    l.name = "abc";
    ReadBack b = ReadRecord(l);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.rec.blendMode, PsdKey("mul "));
    EXPECT_EQ(b.rec.opacity, 128);
    EXPECT_TRUE(b.rec.clipped);
    EXPECT_FALSE(b.rec.visible);
    EXPECT_EQ(b.rec.maskBounds.left, 2);
    EXPECT_EQ(b.rec.maskBounds.bottom, 11);
    EXPECT_EQ(b.rec.maskFlags, 0x04);
    ASSERT_EQ(b.rec.blendingRanges.size(), 2u);
    EXPECT_EQ(b.rec.blendingRanges[1].source.blackHigh, 20);
    EXPECT_TRUE(b.rec.hasBlendingRanges);
}

TEST(PsdLayers, MaskParameters)
{
    // Flags bit 4 with parameters: user density and feather (bits 0, 1), vector ones (2, 3).
    const auto params = [](uint8_t maskFlags, uint8_t paramFlags, double userFeather, double vectorFeather,
                           const Bytes& real = {}) {
        Out o;
        o.Raw(real).U8(paramFlags);
        if (paramFlags & 1)
            o.U8(100);
        if (paramFlags & 2)
            o.F64(userFeather);
        if (paramFlags & 4)
            o.U8(50);
        if (paramFlags & 8)
            o.F64(vectorFeather);
        return MaskData(maskFlags, o.b, 18 + o.b.size() + 2);
    };
    // realOff has flag 0x02 set; realEmpty has colour 255 and zero bounds; realUsed is enabled
    // with 5 x 5 bounds.
    const Bytes realOff = Out().U8(0x02).U8(0).I32(0).I32(0).I32(5).I32(5).b;
    const Bytes realEmpty = Out().U8(0).U8(255).I32(0).I32(0).I32(0).I32(0).b;
    const Bytes realUsed = Out().U8(0).U8(0).I32(0).I32(0).I32(5).I32(5).b;
    struct Case {
        const char* name;
        Bytes mask;
        bool unsupported;
        uint8_t density;
        double feather;
    };
    // A refused parameter marks the record unsupported and leaves density 255 and feather 0. Among
    // the user feathers, only 0.5, 0.75, 1 and 2 pass. With mask flag bit 3, the vector pair is
    // taken and the user pair is ignored.
    const Case cases[] = {
        {"feather 0.5", params(0x10, 3, 0.5, 0), false, 100, 0.5},
        {"feather 0.6", params(0x10, 3, 0.6, 0), true, 255, 0},
        {"feather 0.75", params(0x10, 3, 0.75, 0), false, 100, 0.75},
        {"feather 1", params(0x10, 3, 1.0, 0), false, 100, 1.0},
        {"feather 2", params(0x10, 3, 2.0, 0), false, 100, 2.0},
        {"feather 3", params(0x10, 3, 3.0, 0), true, 255, 0},
        {"negative feather", params(0x10, 3, -0.1, 0), true, 255, 0},
        {"parameter flags 16", params(0x10, 16, 0, 0), true, 255, 0},
        {"disabled mask: not read", params(0x12, 3, 0.6, 0), false, 255, 0},
        {"vector pair when bit 3", params(0x18, 15, 0.6, 0.25, realOff), false, 50, 0.25},
        {"empty real mask", params(0x18, 12, 0, 0.25, realEmpty), false, 50, 0.25},
        {"real mask in use", params(0x18, 12, 0, 0.25, realUsed), true, 255, 0},
        // The 20-byte form has no room for a real-mask part: bit 3 only says the vector pair applies.
        {"20 bytes, bit 3: vector density", MaskData(0x18, {0x04, 128}, 20), false, 128, 0},
        {"20 bytes, bit 3: user pair ignored", MaskData(0x18, {0x01, 90}, 20), false, 255, 0},
        {"20 bytes, bit 3: a feather it cannot hold", MaskData(0x18, {0x0C, 128}, 20), true, 255, 0},
        {"20 bytes without bit 3: user density", MaskData(0x10, {0x01, 90}, 20), false, 90, 0},
    };
    for (const Case& c : cases) {
        Layer l = ArtboardLayers(0, 0, 1, 1, false)[1];
        l.mask = c.mask;
        ReadBack b = ReadRecord(l);
        // Every mask case must parse: bad parameters only mark the record, they never fail the
        // read.
        ASSERT_TRUE(b.ok) << c.name;
        EXPECT_EQ(b.rec.unsupported, c.unsupported) << c.name;
        EXPECT_EQ(b.rec.maskDensity, c.density) << c.name;
        EXPECT_EQ(b.rec.maskFeather, c.feather) << c.name;
    }
}

TEST(PsdLayers, TaggedBlocks)
{
    struct Case {
        const char* name;
        int version;
        std::vector<Bytes> blocks;
        bool ok;
        uint32_t sectionType;
        uint32_t blendMode;
    };
    const uint32_t norm = PsdKey("norm");
    // A 3-byte block is padded to even, so the divider after it is still found. "lsdk" is read as
    // a divider too. A divider key replaces the blend mode, and without a key "norm" stays. An
    // "8B64" signature is refused inside a divider but accepted on a block.
    const Case cases[] = {
        {"odd length padded", 1, {Block("abcd", {1, 2, 3}, false), SectionDivider(3, false)}, true, 3, norm},
        {"folder with key", 1, {SectionDivider(1, false, "pass")}, true, 1, PsdKey("pass")},
        {"closed folder nested key", 1, {Block("lsdk", Out().U32(2).Key("8BIM").Key("diff").b, false)}, true, 2, PsdKey("diff")},
        {"divider without key", 1, {Block("lsct", Out().U32(1).b, false)}, true, 1, norm},
        {"divider key signature", 1, {Block("lsct", Out().U32(1).Key("8B64").Key("diff").b, false)}, false, 0, 0},
        {"divider too short", 1, {Block("lsct", {0, 1}, false)}, false, 0, 0},
        {"block signature", 1, {Block("abcd", {1, 2}, false, false, "XXXX")}, false, 0, 0},
        {"8B64 signature", 1, {Block("lsct", Out().U32(3).b, false, false, "8B64")}, true, 3, norm},
        {"psb wide key", 2, {Block("PxSD", Bytes(5, 0), true), SectionDivider(3, true)}, true, 3, norm},
        {"psb narrow key", 2, {Block("SoCo", Bytes(5, 0), true), SectionDivider(3, true)}, true, 3, norm},
        {"block beyond", 1, {[] {
             Bytes b = Block("abcd", Bytes(8, 0), false);
             // Byte 11 is the low byte of the 4-byte length after signature and key, so the length
             // becomes 100 with only 8 bytes present.
             b[11] = 100;
             return b;
         }()}, false, 0, 0},
    };
    for (const Case& c : cases) {
        Layer l = ArtboardLayers(0, 0, 1, 1, c.version == 2)[1];
        l.blocks = c.blocks;
        ReadBack b = ReadRecord(l, c.version);
        EXPECT_EQ(b.ok, c.ok) << c.name;
        if (!b.ok)
            continue;
        EXPECT_EQ(b.rec.sectionType, c.sectionType) << c.name;
        EXPECT_EQ(b.rec.blendMode, c.blendMode) << c.name;
    }
    // A PSB "Lr16" inside a layer has an 8-byte length: read as a 4-byte one it would not fit.
    Bytes lr16 = Block("Lr16", Bytes(6, 0), true);
    // The check is on the block builder: 4 signature, 4 key, 8 length and 6 data bytes.
    ASSERT_EQ(lr16.size(), 4u + 4 + 8 + 6);
}

TEST(PsdLayers, OlderEffectsBlock)
{
    // An effects block of version 0 holding an empty descriptor, enough to stand beside "lrFX".
    const Bytes lfx2 = Block("lfx2", Out().U32(0).Raw(Descriptor("null", {})).b, false);
    const Bytes lrfx = Block("lrFX", Bytes(4, 0), false);
    // "lrFX" alone marks the layer unsupported; with an "lfx2" block present, the mark is dropped.
    EXPECT_TRUE(ReadRecord([&] { Layer l = ArtboardLayers(0, 0, 1, 1, false)[1]; l.blocks = {lrfx}; return l; }()).rec.unsupported);
    EXPECT_FALSE(ReadRecord([&] { Layer l = ArtboardLayers(0, 0, 1, 1, false)[1]; l.blocks = {lrfx, lfx2}; return l; }()).rec.unsupported);
    // Hidden layers and structure-only reads pass it over.
    EXPECT_FALSE(ReadRecord([&] { Layer l = ArtboardLayers(0, 0, 1, 1, false)[1]; l.flags = 2; l.blocks = {lrfx}; return l; }()).rec.unsupported);
    EXPECT_FALSE(ReadRecord([&] { Layer l = ArtboardLayers(0, 0, 1, 1, false)[1]; l.blocks = {lrfx}; return l; }(), 1, false).rec.unsupported);
}

TEST(PsdLayers, ArtboardBlock)
{
    std::vector<Layer> layers = ArtboardLayers(10, 20, 30, 40, false);
    // Record 2 carries the artboard block; the reader fills the out-structure only because it is
    // requested.
    ReadBack b = ReadRecord(layers[2], 1, false, true);
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(b.rec.isArtboard);
    EXPECT_EQ(b.artboard.rect.left, 10);
    EXPECT_EQ(b.artboard.rect.top, 20);
    EXPECT_EQ(b.artboard.rect.right, 30);
    EXPECT_EQ(b.artboard.rect.bottom, 40);
    EXPECT_EQ(b.artboard.backgroundType, 1);
    EXPECT_DOUBLE_EQ(b.artboard.color[0], 1.0);
    // Without an artboard out the descriptor is not read; a broken one then does not matter.
    Layer broken = layers[2];
    // Replaces the artboard block with one whose content is broken; the read then fails only when
    // the artboard out is requested.
    broken.blocks[1] = Block("artb", Out().U32(15).U32(0).b, false);
    EXPECT_TRUE(ReadRecord(broken).ok);
    EXPECT_FALSE(ReadRecord(broken, 1, false, true).ok);
}

TEST(PsdLayers, BlendModeSets)
{
    EXPECT_TRUE(PsdIsKnownBlendMode(PsdKey("fdiv")));
    // "pass" is absent from the known set, while GroupSetUpsRefused uses it as a group blend key.
    EXPECT_FALSE(PsdIsKnownBlendMode(PsdKey("pass")));
    EXPECT_TRUE(PsdIsNonSeparableBlendMode(PsdKey("lgCl")));
    EXPECT_FALSE(PsdIsNonSeparableBlendMode(PsdKey("norm")));
    // Support can depend on depth: "hMix" passes at 16 bits but not at 32.
    EXPECT_TRUE(PsdIsBlendModeSupported(PsdKey("hMix"), 16));
    EXPECT_FALSE(PsdIsBlendModeSupported(PsdKey("hMix"), 32));
    EXPECT_TRUE(PsdIsBlendModeSupported(PsdKey("colr"), 32));
    PsdLayerRecord r;
    // A default record has no adjustment; a posterize value of 4 is enough to count as one.
    EXPECT_FALSE(PsdLayerHasAdjustment(r));
    r.posterize = 4;
    EXPECT_TRUE(PsdLayerHasAdjustment(r));
}

// The layer settings blocks: what they set, which values fail the record, which blocks mark
// the layer as one the compositor cannot reproduce yet.
TEST(PsdLayers, SettingsBlocks)
{
    using namespace psdblocks;
    // flags defaults to 0, so a case is read as visible unless it sets 0x02.
    struct Case {
        const char* name;
        std::vector<Bytes> blocks;
        bool ok;
        std::function<void(const PsdLayerRecord&)> check;
        uint8_t flags = 0;
    };
    // A block of the wrong size fails the whole record, while a block the compositor cannot
    // reproduce only marks it unsupported.
    const Case cases[] = {
        {"fill opacity", {ByteBlock("iOpa", 77)}, true, [](const PsdLayerRecord& r) { EXPECT_EQ(r.fillOpacity, 77); }},
        {"empty fill opacity", {Block("iOpa", {}, false)}, false, {}},
        {"knockout", {ByteBlock("knko", 2)}, true, [](const PsdLayerRecord& r) { EXPECT_EQ(r.knockout, 2); }},
        {"knockout of length 1", {Block("knko", {1}, false)}, false, {}},
        {"blend interior", {ByteBlock("infx", 5)}, true, [](const PsdLayerRecord& r) { EXPECT_TRUE(r.blendInterior); }},
        {"blend clipped off", {ByteBlock("clbl", 0)}, true, [](const PsdLayerRecord& r) { EXPECT_EQ(r.blendClipped, 0); }},
        {"empty blend clipped", {Block("clbl", {}, false)}, false, {}},
        {"channel restrictions", {ChannelRestrictions({0, 2})}, true,
         [](const PsdLayerRecord& r) { EXPECT_EQ(r.blendChannelMask, 5u); }},
        {"channel restriction 4", {ChannelRestrictions({4})}, false, {}},
        {"channel restrictions of 5 values", {ChannelRestrictions({0, 1, 2, 3, 0})}, false, {}},
        {"channel restrictions of 3 bytes", {Block("brst", {0, 0, 0}, false)}, false, {}},
        {"text", {Block("TySh", {1, 2, 3}, false)}, true, [](const PsdLayerRecord& r) {
             EXPECT_TRUE(r.isText);
             EXPECT_FALSE(r.unsupported);
         }},
        {"solid colour", {SolidColor(255, 0, 51)}, true, [](const PsdLayerRecord& r) {
             EXPECT_EQ(r.solidColor[0], 1);
             // 51 / 255 = 0.2, so each colour byte is scaled into 0..1.
             EXPECT_NEAR(r.solidColor[2], 0.2, 1e-12);
             EXPECT_FALSE(r.unsupported);
         }},
        {"solid colour without a colour", {Block("SoCo", Descriptor("null", {DescLong("x", 1)}), false)}, true,
         [](const PsdLayerRecord& r) { EXPECT_TRUE(r.unsupported); }},
        {"colour overlay", {Effects("Mltp", 50, 255, 0, 0)}, true, [](const PsdLayerRecord& r) {
             // An opacity of 50 percent becomes 127, that is 0.5 * 255 = 127.5 truncated. The
             // "Mltp" mode maps to the "mul " key.
             EXPECT_EQ(r.colorOverlay.opacity, 127);
             EXPECT_EQ(r.colorOverlay.blendMode, PsdKey("mul "));
             EXPECT_EQ(r.colorOverlay.color[0], 1);
             EXPECT_FALSE(r.unsupported);
         }},
        {"colour overlay with a mode without a key", {Effects("Dslv", 50, 255, 0, 0)}, true,
         [](const PsdLayerRecord& r) { EXPECT_TRUE(r.unsupported); }},
        {"another effect", {Effects("Nrml", 50, 255, 0, 0, true)}, true, [](const PsdLayerRecord& r) {
             EXPECT_TRUE(r.unsupported);
             EXPECT_TRUE(r.hasEffects);
         }},
        {"master switch off", {Effects("Nrml", 50, 255, 0, 0, true, false)}, true, [](const PsdLayerRecord& r) {
             EXPECT_FALSE(r.unsupported);
             EXPECT_FALSE(r.hasEffects);
             EXPECT_EQ(r.colorOverlay.opacity, 0);
         }},
        {"effects of version 1", {Block("lfx2", Out().U32(1).Raw(Descriptor("null", {})).b, false)}, true,
         [](const PsdLayerRecord& r) { EXPECT_TRUE(r.unsupported); }},
        {"older effects only", {Block("lrFX", {0, 0}, false)}, true,
         [](const PsdLayerRecord& r) { EXPECT_TRUE(r.unsupported); }},
        {"older and newer effects", {Block("lrFX", {0, 0}, false), Effects("Nrml", 0, 1, 1, 1)}, true,
         [](const PsdLayerRecord& r) { EXPECT_FALSE(r.unsupported); }},
        {"threshold", {Block("thrs", {0, 128}, false)}, true, [](const PsdLayerRecord& r) {
             // Two bytes big-endian give 128. A threshold of 0 fails the record.
             EXPECT_EQ(r.threshold, 128);
             EXPECT_FALSE(r.unsupported);
         }},
        {"threshold 0", {Block("thrs", {0, 0}, false)}, false, {}},
        {"posterize 256", {Block("post", {1, 0}, false)}, true, [](const PsdLayerRecord& r) { EXPECT_EQ(r.posterize, 256); }},
        {"posterize 1", {Block("post", {0, 1}, false)}, false, {}},
        {"posterize of one byte", {Block("post", {2}, false)}, false, {}},
        {"invert", {Block("nvrt", {}, false)}, true, [](const PsdLayerRecord& r) {
             EXPECT_TRUE(r.invert);
             EXPECT_FALSE(r.unsupported);
         }},
        {"levels", {Block("levl", {0, 2}, false)}, true, [](const PsdLayerRecord& r) {
             EXPECT_TRUE(r.unsupported);
             // The key that caused the mark is kept in unsupportedKey.
             EXPECT_EQ(r.unsupportedKey, PsdKey("levl"));
         }},
        {"hidden levels are not read", {Block("levl", {0, 2}, false), Block("thrs", {0, 0}, false)}, true,
         [](const PsdLayerRecord& r) { EXPECT_FALSE(r.unsupported); }, 0x02},
        {"vector mask", {Block("vmsk", {0}, false)}, true, [](const PsdLayerRecord& r) { EXPECT_TRUE(r.unsupported); }},
        {"odd block, padded, then fill opacity", {Block("abcd", {1, 2, 3}, false), ByteBlock("iOpa", 9)}, true,
         [](const PsdLayerRecord& r) { EXPECT_EQ(r.fillOpacity, 9); }},
    };
    for (const Case& c : cases) {
        // A default Layer, not the artboard one, so only the blocks of the case affect the result.
        Layer l;
        l.blocks = c.blocks;
        l.flags = c.flags;
        const ReadBack b = ReadRecord(l);
        EXPECT_EQ(b.ok, c.ok) << c.name;
        if (b.ok && c.check) {
            SCOPED_TRACE(c.name);
            c.check(b.rec);
        }
    }
}

}  // namespace
