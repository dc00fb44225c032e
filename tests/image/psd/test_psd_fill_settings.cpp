// Fill, stroke, effect and pattern settings: descriptors made here, read into records, with
// the values each reader accepts and refuses.
#include "tests/image/psd/psd_test_util.h"

#include "image/psd/psd_fill.h"
#include "image/psd/psd_layers.h"
#include "image/psd/psd_read.h"

using namespace psdw;

namespace {

// A whole descriptor block (version and top object) read into a tree.
PsdDescriptorItem Tree(const Bytes& block)
{
    // Each call starts from a full local item budget, so the size of one parsed tree never limits
    // the next; the u32 read first is the descriptor version that precedes the top object.
    BytesStream s(block);
    uint32_t version = 0;
    PsdDescriptorItem root;
    int budget = kPsdDescriptorItemBudget;
    // On a failed read the test is marked failed but the partly filled root is still returned, so
    // later expectations report against whatever was parsed.
    EXPECT_TRUE(PsdReadU32(s, &version) && PsdReadDescriptor(s, root, false, 0, budget));
    return root;
}

// Location is on the 0..4096 scale the gradient tests use, and midpoint is a percent, read back as
// a fraction (25 becomes 0.25, 30 becomes 0.3).
struct Stop {
    double location, midpoint;
    double value;   // colour: grey level 0..255; transparency: opacity 0..100
};

// Location and midpoint are written as longs, so a fractional location is truncated here before
// the reader sees it: 2048.9 is written as 2048.
Bytes ColorStop(const Stop& s)
{
    return DescEntry("Objc", DescObjectBody("Clrt", {DescRgb("Clr ", s.value, s.value, s.value),
                                                     DescLong("Lctn", int32_t(s.location)),
                                                     DescLong("Mdpn", int32_t(s.midpoint))}));
}

// Unlike colour stops, the transparency stop writes its location as a double and its opacity as a
// percent unit float.
Bytes TransparencyStop(const Stop& s)
{
    return DescEntry("Objc", DescObjectBody("TrnS", {DescUnitFloat("Opct", "#Prc", s.value),
                                                     DescDouble("Lctn", s.location), DescLong("Mdpn", int32_t(s.midpoint))}));
}

// A gradient fill descriptor: two colour stops black to white and two opaque transparency
// stops unless given, plus extra items.
Bytes Gradient(std::vector<Stop> colors = {{0, 50, 0}, {4096, 50, 255}},
               std::vector<Stop> alphas = {{0, 50, 100}, {4096, 50, 100}}, std::vector<Bytes> extra = {},
               const char* type = "Lnr ")
{
    // Colour stops go into the Clrs list and transparency stops into Trns, each in the order
    // given, so tests can place equal or out-of-range locations on purpose.
    std::vector<Bytes> c, t;
    for (const Stop& s : colors)
        c.push_back(ColorStop(s));
    for (const Stop& s : alphas)
        t.push_back(TransparencyStop(s));
    // The angle is always written as -90, which the reader turns into 270. An Intr of 4096 becomes
    // smoothness 1, and 4097 is refused.
    std::vector<Bytes> items = {DescUnitFloat("Angl", "#Ang", -90), DescEnum("Type", "GrdT", type),
                                DescObject("Grad", "Grdn", {DescDouble("Intr", 4096), DescList("Clrs", c),
                                                            DescList("Trns", t)})};
    // Extra items go after the Grad object at the top level, so keys such as Rvrs, Algn, Scl and
    // Ofst sit beside Type and Angl.
    items.insert(items.end(), extra.begin(), extra.end());
    return Descriptor("null", items);
}

// The key picks which reader rule applies: GdFl for gradients, PtFl for patterns and vstk for
// vector strokes.
bool ReadFill(const Bytes& block, uint32_t key, PsdFillSettings& f)
{
    return PsdReadFillSettings(Tree(block), key, f);
}

TEST(PsdFillSettings, Gradients)
{
    struct Case {
        const char* name;
        Bytes block;
        bool ok;
    };
    // A stop midpoint must lie strictly between 0 and 100, locations may not exceed 4096 or
    // repeat, and opacity may not exceed 100 percent. Scale 0.5 % is refused while 10000 % passes,
    // and only the Gcls interpolation method of those listed is accepted.
    const Case cases[] = {
        {"two stops", Gradient(), true},
        {"one colour stop", Gradient({{0, 50, 0}}), false},
        {"equal colour locations", Gradient({{100, 50, 0}, {100, 50, 255}}), false},
        {"midpoint 0", Gradient({{0, 0, 0}, {4096, 50, 255}}), false},
        {"midpoint 100", Gradient({{0, 100, 0}, {4096, 50, 255}}), false},
        {"location beyond 4096", Gradient({{0, 50, 0}, {4097, 50, 255}}), false},
        {"equal transparency locations", Gradient({{0, 50, 0}, {4096, 50, 255}}, {{5, 50, 100}, {5, 50, 0}}), false},
        {"transparency midpoint 100", Gradient({{0, 50, 0}, {4096, 50, 255}}, {{0, 100, 100}}), false},
        {"opacity 101", Gradient({{0, 50, 0}, {4096, 50, 255}}, {{0, 50, 101}}), false},
        {"unknown type", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {}, "Shp "), false},
        {"interpolation Gcls", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {DescEnum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Gcls")}), true},
        {"interpolation Smoo", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {DescEnum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Smoo")}), false},
        {"scale 0.5 %", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {DescUnitFloat("Scl ", "#Prc", 0.5)}), false},
        {"scale 10000 %", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {DescUnitFloat("Scl ", "#Prc", 10000)}), true},
        {"offset 1001 %", Gradient({{0, 50, 0}, {4096, 50, 255}}, {}, {DescObject("Ofst", "Pnt ", {DescUnitFloat("Hrzn", "#Prc", 1001), DescUnitFloat("Vrtc", "#Prc", 0)})}), false},
        {"smoothness above 4096", Descriptor("null", {DescEnum("Type", "GrdT", "Lnr "), DescObject("Grad", "Grdn", {DescDouble("Intr", 4097)})}), false},
    };
    // A fresh settings object for each case, so fields left by an earlier case cannot make a later
    // read look valid.
    for (const Case& c : cases) {
        PsdFillSettings f;
        EXPECT_EQ(ReadFill(c.block, PsdKey("GdFl"), f), c.ok) << c.name;
    }

    PsdFillSettings f;
    // Worked values follow. Midpoint 25 becomes 0.25, and location 2048.9 is truncated to 2048 by
    // ColorStop. Scl 150 % becomes 1.5, the offset of 25 % and -50 % becomes 0.25 and -0.5, and
    // the fixed angle of -90 becomes 270. Perc sets perceptual interpolation and leaves linear
    // off.
    ASSERT_TRUE(ReadFill(Gradient({{0, 25, 0}, {2048.9, 50, 255}}, {{0, 50, 100}, {4096, 50, 100}},
                                  {DescBool("Rvrs", true), DescBool("Algn", false), DescUnitFloat("Scl ", "#Prc", 150),
                                   DescEnum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Perc"),
                                   DescObject("Ofst", "Pnt ", {DescUnitFloat("Hrzn", "#Prc", 25), DescUnitFloat("Vrtc", "#Prc", -50)})},
                                  "Rflc"),
                         PsdKey("GdFl"), f));
    EXPECT_EQ(f.gradientType, PsdKey("Rflc"));
    EXPECT_EQ(f.angle, 270);
    // Two stops at 100 % opacity carry no information, so the reader drops them and leaves the
    // list empty.
    EXPECT_TRUE(f.transparencyStops.empty());   // all opaque
    ASSERT_EQ(f.colorStops.size(), 2u);
    EXPECT_EQ(f.colorStops[1].location, 2048);
    EXPECT_EQ(f.colorStops[0].midpoint, 0.25);
    EXPECT_EQ(f.colorStops[1].color[0], 255);
    EXPECT_TRUE(f.reverse);
    EXPECT_FALSE(f.alignWithLayer);
    EXPECT_EQ(f.gradientScale, 1.5);
    EXPECT_TRUE(f.perceptualInterpolation);
    EXPECT_FALSE(f.linearInterpolation);
    EXPECT_EQ(f.offsetX, 0.25);
    EXPECT_EQ(f.offsetY, -0.5);
    EXPECT_EQ(f.smoothness, 1);

    PsdFillSettings g;
    // A stop at 40 % keeps the whole transparency list: 40 becomes 0.4 and midpoint 30 becomes
    // 0.3. With no Algn item, alignWithLayer comes out true.
    ASSERT_TRUE(ReadFill(Gradient({{0, 50, 0}, {4096, 50, 255}}, {{0, 50, 100}, {4096, 30, 40}}), PsdKey("GdFl"), g));
    ASSERT_EQ(g.transparencyStops.size(), 2u);
    EXPECT_EQ(g.transparencyStops[1].opacity, 0.4);
    EXPECT_EQ(g.transparencyStops[1].midpoint, 0.3);
    EXPECT_TRUE(g.alignWithLayer);
}

TEST(PsdFillSettings, PatternFills)
{
    // The id is widened byte by byte to UTF-16, so only ASCII ids round-trip; the phase is written
    // as plain doubles, not unit floats.
    const auto pattern = [](const char* id, double scale, double phaseX) {
        return Descriptor("null", {DescObject("Ptrn", "Ptrn", {DescText("Idnt", std::u16string(id, id + strlen(id)))}),
                                   DescUnitFloat("Scl ", "#Prc", scale),
                                   DescObject("phase", "Pnt ", {DescDouble("Hrzn", phaseX), DescDouble("Vrtc", 3)})});
    };
    PsdFillSettings f;
    // Scale 200 % becomes 2, and the phase is kept as given, sign included.
    ASSERT_TRUE(ReadFill(pattern("abc-1", 200, -7), PsdKey("PtFl"), f));
    EXPECT_EQ(f.patternId, "abc-1");
    EXPECT_EQ(f.patternScale, 2);
    EXPECT_EQ(f.phaseX, -7);
    EXPECT_EQ(f.phaseY, 3);
    PsdFillSettings e;
    // An empty id and scale 0.5 % are both refused. Horizontal phase 300001 is refused while
    // -300000 is accepted, which pins the accepted bound at that magnitude.
    EXPECT_FALSE(ReadFill(pattern("", 100, 0), PsdKey("PtFl"), e));
    EXPECT_FALSE(ReadFill(pattern("x", 0.5, 0), PsdKey("PtFl"), e));
    EXPECT_FALSE(ReadFill(pattern("x", 100, 300001), PsdKey("PtFl"), e));
    EXPECT_TRUE(ReadFill(pattern("x", 100, -300000), PsdKey("PtFl"), e));
}

// A vector stroke; items replace the defaults by key.
Bytes Stroke(std::vector<std::pair<std::string, Bytes>> changes)
{
    // These defaults make a stroke the reader accepts. Each change replaces the default with the
    // same key, and an empty value removes that item.
    std::vector<std::pair<std::string, Bytes>> items = {
        {"strokeEnabled", DescBool("strokeEnabled", true)},
        {"fillEnabled", DescBool("fillEnabled", true)},
        {"strokeStyleLineWidth", DescUnitFloat("strokeStyleLineWidth", "#Pxl", 3)},
        {"strokeStyleLineDashOffset", DescUnitFloat("strokeStyleLineDashOffset", "#Pnt", 0)},
        {"strokeStyleLineCapType", DescEnum("strokeStyleLineCapType", "strokeStyleLineCapType", "strokeStyleButtCap")},
        {"strokeStyleLineJoinType", DescEnum("strokeStyleLineJoinType", "strokeStyleLineJoinType", "strokeStyleMiterJoin")},
        {"strokeStyleLineAlignment", DescEnum("strokeStyleLineAlignment", "strokeStyleLineAlignment", "strokeStyleAlignCenter")},
        {"strokeStyleBlendMode", DescEnum("strokeStyleBlendMode", "BlnM", "Nrml")},
        {"strokeStyleOpacity", DescUnitFloat("strokeStyleOpacity", "#Prc", 100)},
        {"strokeStyleContent", DescObject("strokeStyleContent", "solidColorLayer", {DescRgb("Clr ", 10, 20, 30)})},
        {"strokeStyleLineDashSet", DescList("strokeStyleLineDashSet", {DescEntry("UntF", Out().Key("#Nne").F64(2).b), DescEntry("UntF", Out().Key("#Nne").F64(1).b)})},
    };
    std::vector<Bytes> out;
    // Output follows the order of the defaults, so a change whose key is not among them is
    // ignored; every matching change is pushed, so a key repeated in changes appears twice.
    for (auto& [key, value] : items) {
        bool removed = false;
        for (auto& [k, v] : changes)
            if (k == key) {
                if (!v.empty())
                    out.push_back(v);
                removed = true;
            }
        if (!removed)
            out.push_back(value);
    }
    // The descriptor class is strokeStyle; the items above become its top-level entries.
    return Descriptor("strokeStyle", out);
}

TEST(PsdFillSettings, VectorStrokes)
{
    // Each dash length is written as a UntF entry with the #Nne unit, matching the default dash
    // set {2, 1}.
    const auto dashes = [](std::vector<double> v) {
        std::vector<Bytes> e;
        for (double d : v)
            e.push_back(DescEntry("UntF", Out().Key("#Nne").F64(d).b));
        return DescList("strokeStyleLineDashSet", e);
    };
    struct Case {
        const char* name;
        Bytes block;
        bool ok;
    };
    // Only butt caps, miter joins, two nonzero dash lengths and solid colour content pass. Widths
    // of 0 and 10001 are refused, as is a missing alignment. Multiply is accepted and screen is
    // not. With the stroke disabled but the fill enabled the read succeeds even without a cap
    // item.
    const Case cases[] = {
        {"centre stroke with dashes {2, 1}", Stroke({}), true},
        {"round cap", Stroke({{"strokeStyleLineCapType", DescEnum("strokeStyleLineCapType", "strokeStyleLineCapType", "strokeStyleRoundCap")}}), false},
        {"bevel join", Stroke({{"strokeStyleLineJoinType", DescEnum("strokeStyleLineJoinType", "strokeStyleLineJoinType", "strokeStyleBevelJoin")}}), false},
        {"three dashes", Stroke({{"strokeStyleLineDashSet", dashes({1, 2, 3})}}), false},
        {"a dash of 0", Stroke({{"strokeStyleLineDashSet", dashes({0, 2})}}), false},
        {"gradient content", Stroke({{"strokeStyleContent", DescObject("strokeStyleContent", "gradientLayer", {DescEnum("Type", "GrdT", "Lnr ")})}}), false},
        {"no alignment", Stroke({{"strokeStyleLineAlignment", {}}}), false},
        {"width 0", Stroke({{"strokeStyleLineWidth", DescUnitFloat("strokeStyleLineWidth", "#Pxl", 0)}}), false},
        {"width 10001", Stroke({{"strokeStyleLineWidth", DescUnitFloat("strokeStyleLineWidth", "#Pxl", 10001)}}), false},
        {"multiply", Stroke({{"strokeStyleBlendMode", DescEnum("strokeStyleBlendMode", "BlnM", "Mltp")}}), true},
        {"screen", Stroke({{"strokeStyleBlendMode", DescEnum("strokeStyleBlendMode", "BlnM", "Scrn")}}), false},
        {"opacity 101", Stroke({{"strokeStyleOpacity", DescUnitFloat("strokeStyleOpacity", "#Prc", 101)}}), false},
        {"stroke and fill disabled", Stroke({{"strokeEnabled", DescBool("strokeEnabled", false)}, {"fillEnabled", DescBool("fillEnabled", false)}}), false},
        {"stroke disabled, fill enabled, nothing else read", Stroke({{"strokeEnabled", DescBool("strokeEnabled", false)}, {"strokeStyleLineCapType", {}}}), true},
    };
    for (const Case& c : cases) {
        PsdFillSettings f;
        EXPECT_EQ(ReadFill(c.block, PsdKey("vstk"), f), c.ok) << c.name;
    }
    PsdFillSettings f;
    // Outside alignment reads as 1. The default 3-pixel width, the {2, 1} dashes and blue 30 of
    // colour (10, 20, 30) come through unchanged.
    ASSERT_TRUE(ReadFill(Stroke({{"strokeStyleLineAlignment", DescEnum("strokeStyleLineAlignment", "strokeStyleLineAlignment", "strokeStyleAlignOutside")}}), PsdKey("vstk"), f));
    EXPECT_EQ(f.strokeWidth, 3);
    EXPECT_EQ(f.strokeAlignment, 1);
    EXPECT_EQ(f.dashes, (std::vector<double>{2, 1}));
    EXPECT_EQ(f.strokeColor[2], 30);
    EXPECT_TRUE(f.fillEnabled);
}

// A drop shadow with the given size, angle, distance and contour end.
Bytes Shadow(const char* kind, double size, double angle, double distance, double contourEnd = 255, bool enabled = true)
{
    // This shadow blends in multiply; the Effects table shows such a shadow flagged unsupported,
    // which is why NormalShadow exists as the accepted baseline.
    return DescObject(kind, kind, {DescBool("enab", enabled), DescEnum("Md  ", "BlnM", "Mltp"), DescRgb("Clr ", 1, 2, 3),
                                   DescUnitFloat("Opct", "#Prc", 75), DescBool("uglg", false),
                                   DescUnitFloat("lagl", "#Ang", angle), DescUnitFloat("Dstn", "#Pxl", distance),
                                   DescUnitFloat("blur", "#Pxl", size), LinearContour("TrnS", contourEnd)});
}

// ok holds whether the record parsed; rec.unsupported is a separate flag, so a record can parse
// and still be marked unsupported.
struct ReadBack {
    bool ok = false;
    PsdLayerRecord rec;
};
// The blocks are wrapped in one serialized layer, and the first two bytes of the layer info are
// dropped before the record is read. The header is a 4 x 4 RGB document with three channels, and
// only the depth varies.
ReadBack ReadRecordWith(const std::vector<Bytes>& blocks, uint16_t depth = 8)
{
    Layer l;
    l.blocks = blocks;
    Bytes info = LayerInfo({l}, false);
    info.erase(info.begin(), info.begin() + 2);
    BytesStream s(info);
    PsdFileHeader h{};
    h.version = 1;
    h.channels = 3;
    h.width = h.height = 4;
    h.depth = depth;
    h.mode = PSD_MODE_RGB;
    ReadBack out;
    out.ok = PsdReadLayerRecord(s, out.rec, h, nullptr, true);
    return out;
}

// Identical to Shadow except for the Nrml blend mode, the only mode the accepted shadow cases use.
Bytes NormalShadow(const char* kind, double size, double angle, double distance, double contourEnd = 255,
                   bool enabled = true)
{
    return DescObject(kind, kind, {DescBool("enab", enabled), DescEnum("Md  ", "BlnM", "Nrml"), DescRgb("Clr ", 1, 2, 3),
                                   DescUnitFloat("Opct", "#Prc", 75), DescBool("uglg", false),
                                   DescUnitFloat("lagl", "#Ang", angle), DescUnitFloat("Dstn", "#Pxl", distance),
                                   DescUnitFloat("blur", "#Pxl", size), LinearContour("TrnS", contourEnd)});
}

TEST(PsdFillSettings, Effects)
{
    // Three effects built here: a solid fill, an outer glow of size 9 whose mode is spelled
    // normal, and a 1-pixel inside stroke of solid red.
    const Bytes solidFill = DescObject("SoFi", "SoFi", {DescBool("enab", true), DescEnum("Md  ", "BlnM", "Nrml"),
                                                        DescUnitFloat("Opct", "#Prc", 100), DescRgb("Clr ", 1, 2, 3)});
    const Bytes glow = DescObject("OrGl", "OrGl", {DescBool("enab", true), DescEnum("Md  ", "BlnM", "normal"),
                                                   DescRgb("Clr ", 9, 9, 9), DescUnitFloat("blur", "#Pxl", 9),
                                                   DescEnum("GlwT", "BETE", "PrBL"), DescUnitFloat("Inpr", "#Prc", 100),
                                                   LinearContour()});
    const Bytes frame = DescObject("FrFX", "FrFX", {DescBool("enab", true), DescEnum("Md  ", "BlnM", "Nrml"),
                                                    DescUnitFloat("Sz  ", "#Pxl", 1), DescEnum("Styl", "FStl", "InsF"),
                                                    DescEnum("PntT", "FrFl", "SClr"), DescRgb("Clr ", 255, 0, 0)});
    struct Case {
        const char* name;
        Bytes block;
        bool unsupported;
        uint32_t kind;   // of the one effect kept, 0 for none
    };
    // A kept shadow needs size 0, angle 90, a whole distance, a linear contour and normal
    // blending. A second enabled effect or a 50 % scale makes the record unsupported, while a
    // disabled second effect is just dropped. The list form of the shadow is also accepted.
    const Case cases[] = {
        {"drop shadow size 0, angle 90, distance 3", EffectsBlock({NormalShadow("DrSh", 0, 90, 3)}), false, PsdKey("DrSh")},
        {"drop shadow of size 5", EffectsBlock({NormalShadow("DrSh", 5, 90, 3)}), true, 0},
        {"drop shadow at 45 degrees", EffectsBlock({NormalShadow("DrSh", 0, 45, 3)}), true, 0},
        {"drop shadow at a distance of 2.5", EffectsBlock({NormalShadow("DrSh", 0, 90, 2.5)}), true, 0},
        {"drop shadow with a curved contour", EffectsBlock({NormalShadow("DrSh", 0, 90, 3, 128)}), true, 0},
        {"drop shadow in multiply", EffectsBlock({Shadow("DrSh", 0, 90, 3)}), true, 0},
        {"two enabled effects", EffectsBlock({NormalShadow("DrSh", 0, 90, 3), NormalShadow("IrSh", 0, 0, 1)}), true, 0},
        {"a disabled second effect", EffectsBlock({NormalShadow("DrSh", 0, 90, 3), NormalShadow("IrSh", 0, 0, 1, 255, false)}), false, PsdKey("DrSh")},
        {"solid fill and another effect", EffectsBlock({solidFill, NormalShadow("DrSh", 0, 90, 3)}), true, 0},
        {"a list of effects", EffectsBlock({DescList("dropShadowMulti", {DescEntry("Objc", DescObjectBody("DrSh", {DescBool("enab", true), DescEnum("Md  ", "BlnM", "Nrml"), DescRgb("Clr ", 1, 2, 3), LinearContour()}))})}), false, PsdKey("DrSh")},
        {"scale 50 %", EffectsBlock({NormalShadow("DrSh", 0, 90, 3)}, 50), true, 0},
        {"outer glow of size 9", EffectsBlock({glow}), false, PsdKey("OrGl")},
        {"1-pixel stroke", EffectsBlock({frame}), false, PsdKey("FrFX")},
        {"unknown effect", EffectsBlock({DescObject("xxxx", "xxxx", {DescBool("enab", true), DescEnum("Md  ", "BlnM", "Nrml")})}), true, 0},
    };
    // Every case must parse and set hasEffects; refusal shows only through the unsupported flag,
    // never as a failed read.
    for (const Case& c : cases) {
        const ReadBack b = ReadRecordWith({c.block});
        ASSERT_TRUE(b.ok) << c.name;
        EXPECT_EQ(b.rec.unsupported, c.unsupported) << c.name;
        EXPECT_TRUE(b.rec.hasEffects) << c.name;
        if (c.kind != 0) {
            ASSERT_EQ(b.rec.effects.size(), 1u) << c.name;
            EXPECT_EQ(b.rec.effects[0].kind, c.kind) << c.name;
        }
    }
    // An angle of -270 is normalised to 90, and opacity 75 % becomes 0.75.
    const ReadBack shadow = ReadRecordWith({EffectsBlock({NormalShadow("DrSh", 0, -270, 3)})});
    ASSERT_EQ(shadow.rec.effects.size(), 1u);
    const PsdEffectRecord& e = shadow.rec.effects[0];
    EXPECT_EQ(e.angle, 90);
    EXPECT_EQ(e.distance, 3);
    EXPECT_EQ(e.opacity, 0.75);
    EXPECT_EQ(e.color[2], 3);
    // Effects other than the solid fill are read at depth 8 only.
    EXPECT_TRUE(ReadRecordWith({EffectsBlock({NormalShadow("DrSh", 0, 90, 3)})}, 16).rec.unsupported);
}

TEST(PsdFillSettings, LinearContour)
{
    // The default contour is linear, a contour ending at 254 is not, and a descriptor without the
    // TrnS item is also not linear.
    EXPECT_TRUE(PsdIsLinearContour(PsdFindItem(Tree(Descriptor("null", {LinearContour()})), "TrnS")));
    EXPECT_FALSE(PsdIsLinearContour(PsdFindItem(Tree(Descriptor("null", {LinearContour("TrnS", 254)})), "TrnS")));
    EXPECT_FALSE(PsdIsLinearContour(PsdFindItem(Tree(Descriptor("null", {})), "TrnS")));
}

TEST(PsdFillSettings, FillBlocksOnRecords)
{
    // A refused gradient block does not fail the record; it sets unsupported and records GdFl as
    // the key that caused it.
    const ReadBack gradient = ReadRecordWith({Block("GdFl", Gradient(), false)});
    ASSERT_TRUE(gradient.ok);
    EXPECT_TRUE(gradient.rec.hasGradientFill);
    EXPECT_FALSE(gradient.rec.unsupported);
    EXPECT_EQ(gradient.rec.fill.colorStops.size(), 2u);
    const ReadBack refused = ReadRecordWith({Block("GdFl", Gradient({{0, 50, 0}}), false)});
    ASSERT_TRUE(refused.ok);
    EXPECT_TRUE(refused.rec.unsupported);
    EXPECT_EQ(refused.rec.unsupportedKey, PsdKey("GdFl"));
    const ReadBack stroke = ReadRecordWith({Block("vstk", Stroke({}), false)});
    ASSERT_TRUE(stroke.ok);
    EXPECT_FALSE(stroke.rec.unsupported);
    EXPECT_EQ(stroke.rec.fill.strokeWidth, 3);
}

}  // namespace

namespace {

// One channel entry of a pattern image: written, raw 8-bit samples over w x h.
Bytes PatternChannel(int w, int h, uint8_t v, bool written = true)
{
    // The leading u32 says whether the channel is written; an unwritten entry is that flag alone.
    // A written one follows it with a length prefix that covers only the body.
    Out o;
    o.U32(written ? 1 : 0);
    if (!written)
        return o.b;
    Out e;
    // The body is fixed header fields, the h by w rectangle, then w x h raw bytes all equal to v.
    e.U32(8).U32(0).U32(0).U32(uint32_t(h)).U32(uint32_t(w)).U16(8).U8(0).Raw(Bytes(size_t(w) * h, v));
    o.U32(uint32_t(e.b.size())).Raw(e.b);
    return o.b;
}

// A pattern record (with its length) of mode and id, w x h, planes 10, 20, 30 and alpha 200.
Bytes PatternRecord(const std::string& id, uint32_t mode, int w, int h, bool redWritten = true)
{
    // The pattern image rectangle is 0, 0, h, w, followed by a channel count of 3.
    Out img;
    img.U32(0).U32(0).U32(uint32_t(h)).U32(uint32_t(w)).U32(3);
    // The three colour channels come first with 10, 20 and 30, then an unwritten entry, then alpha
    // 200. The Patterns test expects plane 3 to hold 200, so the unwritten entry is passed over.
    img.Raw(PatternChannel(w, h, 10, redWritten)).Raw(PatternChannel(w, h, 20)).Raw(PatternChannel(w, h, 30));
    img.Raw(PatternChannel(w, h, 0, false)).Raw(PatternChannel(w, h, 200));
    Out r;
    // The record header is followed by a one-byte id length and the raw id bytes.
    r.U32(1).U32(mode).Zeros(4).U32(1).U16('p');
    r.U8(uint32_t(id.size())).Raw(Bytes(id.begin(), id.end()));
    r.U32(3).U32(uint32_t(img.b.size())).Raw(img.b);
    // The record is padded to a multiple of 4 bytes, and the length prefix written next counts
    // that padding.
    while (r.b.size() % 4)
        r.U8(0);
    Out o;
    o.U32(uint32_t(r.b.size())).Raw(r.b);
    return o.b;
}

// The layer-and-mask section body: an empty layer-info block, no global mask, then the blocks.
Bytes SectionWith(const std::vector<Bytes>& blocks)
{
    // The fields written here match the body description: a 2-byte empty layer-info block with its
    // length, then a zero global mask length, then the blocks.
    Out o;
    o.U32(2).U16(0).U32(0);
    for (const Bytes& b : blocks)
        o.Raw(b);
    return o.b;
}

// Only the second record names the id, either on its own fill or on its first effect of kind PtFl;
// the first record names nothing unless the test sets it.
std::vector<PsdLayerRecord> Named(const char* id, bool inEffect = false)
{
    std::vector<PsdLayerRecord> records(2);
    if (inEffect) {
        records[1].effects.emplace_back();
        records[1].effects[0].kind = PsdKey("PtFl");
        records[1].effects[0].fill.patternId = id;
    } else {
        records[1].fill.patternId = id;
    }
    return records;
}

TEST(PsdFillSettings, Patterns)
{
    PsdFileHeader h{};
    h.version = 1;
    struct Case {
        const char* name;
        Bytes section;
        bool inEffect;
        bool ok;
    };
    // Only referenced patterns must be RGB (mode 3), so an unreferenced grey pattern is skipped
    // while a referenced one is refused. A missing id, a missing Patt block and an unwritten red
    // channel are all refused. So are a zero or overrunning record length and a width of 30001.
    const Case cases[] = {
        {"an RGB pattern", SectionWith({Block("Patt", PatternRecord("id-1", 3, 3, 2), false, true)}), false, true},
        {"for the first effect", SectionWith({Block("Pat2", PatternRecord("id-1", 3, 3, 2), false, true)}), true, true},
        {"an unreferenced grey pattern passed over",
         SectionWith({Block("Patt", Out().Raw(PatternRecord("other", 1, 3, 2)).Raw(PatternRecord("id-1", 3, 3, 2)).b,
                            false, true)}), false, true},
        {"a referenced grey pattern", SectionWith({Block("Patt", PatternRecord("id-1", 1, 3, 2), false, true)}), false, false},
        {"a missing id", SectionWith({Block("Patt", PatternRecord("other", 3, 3, 2), false, true)}), false, false},
        {"no pattern block", SectionWith({Block("abcd", {1, 2, 3}, false, true)}), false, false},
        {"red unwritten", SectionWith({Block("Patt", PatternRecord("id-1", 3, 3, 2, false), false, true)}), false, false},
        {"a zero record length", SectionWith({Block("Patt", Out().U32(0).U32(0).b, false, true)}), false, false},
        {"a record past its block", SectionWith({Block("Patt", Out().U32(100).U32(0).b, false, true)}), false, false},
        {"30001 wide", SectionWith({Block("Patt", PatternRecord("id-1", 3, 30001, 1), false, true)}), false, false},
    };
    for (const Case& c : cases) {
        std::vector<PsdLayerRecord> records = Named("id-1", c.inEffect);
        BytesStream s(c.section);
        EXPECT_EQ(PsdReadPatterns(s, h, records), c.ok) << c.name;
        // In every case, success or failure, the stream ends where it started, so the reader
        // restores the position after scanning.
        EXPECT_EQ(s.GetPosition(), 0) << c.name;
    }
    std::vector<PsdLayerRecord> records = Named("id-1");
    // Both records now reference id-1, to check that a single parsed pattern serves every
    // reference.
    records[0].fill.patternId = "id-1";
    const Bytes section = SectionWith({Block("Patt", PatternRecord("id-1", 3, 3, 2), false, true)});
    BytesStream s(section);
    ASSERT_TRUE(PsdReadPatterns(s, h, records));
    ASSERT_TRUE(records[1].fill.patternTile);
    const PsdLayersPrivate::PatternTile& t = *records[1].fill.patternTile;
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.height, 2);
    // A 3 x 2 tile holds 6 samples per plane, each equal to the constant written for that channel.
    EXPECT_EQ(t.planes[0], Bytes(6, 10));
    EXPECT_EQ(t.planes[2], Bytes(6, 30));
    EXPECT_EQ(t.planes[3], Bytes(6, 200));
    // Both records hold the same tile pointer, so the pattern is decoded once and shared rather
    // than copied per reference.
    EXPECT_EQ(records[0].fill.patternTile, records[1].fill.patternTile);   // one tile, shared
}

}  // namespace
