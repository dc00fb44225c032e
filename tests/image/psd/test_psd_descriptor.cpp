// Descriptors: the item tree with its limits, lookups and colours, and the streaming scan in
// each of its contexts.
#include "tests/image/psd/psd_test_util.h"

#include <cmath>

#include "image/psd/psd_descriptor.h"
#include "image/psd/psd_read.h"

using namespace psdw;

namespace {

// A descriptor body (behind the version) read into a tree.
bool ReadTree(const Bytes& body, PsdDescriptorItem& node)
{
    BytesStream s(body);
    // Each read gets a fresh budget, passed by reference so that nested items draw it down. The
    // Limits cases expect 8192 items to pass and 8193 to fail.
    int budget = kPsdDescriptorItemBudget;
    return PsdReadDescriptor(s, node, false, 0, budget);
}

// Streams a body through the scanner without building a tree. Only the PSD_SCAN_EFFECTS cases pass
// an effect to fill.
bool Scan(const Bytes& body, int context, PsdScanResult& result, PsdEffectScan* effect = nullptr)
{
    BytesStream s(body);
    return PsdScanDescriptor(s, result, context, false, 0, effect);
}

// An object nested depth levels below the top.
Bytes Nested(int depth)
{
    // Nested(0) is the bare leaf object. Each pass wraps the previous body as the Objc value of
    // key "kid " in a new "node" object, so Nested(12) puts twelve wrappers above the leaf.
    Bytes inner = DescObjectBody("leaf", {DescLong("deep", 1)});
    for (int i = 0; i < depth; ++i)
        inner = DescObjectBody("node", {[&] {
            Out o;
            // The item is built by hand: the key, the type tag "Objc", then the already serialised
            // inner body copied raw.
            o.Raw(DescKey("kid ")).Key("Objc").Raw(inner);
            return o.b;
        }()});
    return inner;
}

TEST(PsdDescriptor, ItemTree)
{
    // This key is one character longer than the 63 the reader keeps, so its item is expected to be
    // skipped and looked up as empty.
    const std::string longKey(64, 'k');
    PsdDescriptorItem root;
    // Each value type appears once. "long text" (257 UTF-16 units) and "other" (100 bytes of tdta)
    // are expected to come back empty, while the short "profile" data is kept.
    ASSERT_TRUE(ReadTree(DescObjectBody("root", {
        DescLong("long", -5), DescDouble("doub", 2.5), DescUnitFloat("UntF", "#Pxl", 7.25),
        DescBool("bool", true), DescEnum("enum", "BlnM", "Mltp"), DescText("text", u"a\u00e9b"),
        DescText("long text", std::u16string(257, u'x')), DescObject("obj ", "Clss", {DescLong("kid ", 3)}),
        DescList("list", {DescEntry("long", Out().I32(1).b), DescEntry("long", Out().I32(2).b)}),
        DescLong(longKey, 9), DescTdta("other", Bytes(100, 1)), DescTdta("profile", {1, 2, 3})}), root));
    EXPECT_EQ(root.classId, "root");
    EXPECT_EQ(PsdFindItem(root, "long").value, -5);
    EXPECT_EQ(PsdFindItem(root, "doub").value, 2.5);
    EXPECT_EQ(PsdFindItem(root, "UntF").value, 7.25);
    // A boolean is read into the numeric value, true giving 1.
    EXPECT_EQ(PsdFindItem(root, "bool").value, 1);
    EXPECT_EQ(PsdFindItem(root, "enum").enumValue, "Mltp");
    // The test expects the non-ASCII é to come back as '?'.
    EXPECT_EQ(PsdFindItem(root, "text").text, "a?b");
    // At 257 units the text is expected to be dropped, leaving an empty string.
    EXPECT_EQ(PsdFindItem(root, "long text").text, "");
    EXPECT_EQ(PsdFindItem(PsdFindItem(root, "obj "), "kid ").value, 3);
    EXPECT_EQ(PsdFindItem(root, "obj ").classId, "Clss");
    ASSERT_EQ(PsdFindItem(root, "list").items.size(), 2u);
    EXPECT_EQ(PsdFindItem(root, "list").items[1].value, 2);
    // The lookup of the 64-character key finds nothing, so the returned item's key is empty.
    EXPECT_TRUE(PsdFindItem(root, longKey.c_str()).key.empty());
    // tdta under a key other than "profile" is expected to keep no bytes.
    EXPECT_TRUE(PsdFindItem(root, "other").data.empty());
    EXPECT_EQ(PsdFindItem(root, "profile").data, (Bytes{1, 2, 3}));
    // A missing key answers an empty item, and so does every lookup on it.
    const PsdDescriptorItem& missing = PsdFindItem(PsdFindItem(root, "none"), "deeper");
    EXPECT_TRUE(missing.key.empty());
    EXPECT_EQ(missing.value, 0);
    EXPECT_TRUE(missing.items.empty());
}

TEST(PsdDescriptor, Limits)
{
    struct Case {
        const char* name;
        Bytes body;
        bool ok;
    };
    std::vector<Bytes> items8192(8192, DescLong("item", 1));
    std::vector<Bytes> items8193(8193, DescLong("item", 1));
    // The list item plus its 8190 entries count as 8191 items. Adding "a" makes 8192, which
    // passes; adding "a" and "b" makes 8193, which fails. The root object itself is therefore not
    // counted.
    std::vector<Bytes> listEntries(8190, DescEntry("long", Out().I32(1).b));
    // Exactly 16 MiB (16,777,216 bytes) is the largest "profile" payload accepted. One byte more
    // fails under "profile" but still reads under "other".
    Bytes profile(16 * 1024 * 1024, 7);
    const Case cases[] = {
        {"8192 items", DescObjectBody("r", items8192), true},
        {"8193 items", DescObjectBody("r", items8193), false},
        {"8193 items over two levels", DescObjectBody("r", {DescList("list", listEntries), DescLong("a", 1), DescLong("b", 1)}), false},
        {"8192 items over two levels, the list last", DescObjectBody("r", {DescLong("a", 1), DescList("list", listEntries)}), true},
        {"8192 items over two levels", DescObjectBody("r", {DescList("list", listEntries), DescLong("a", 1)}), true},
        {"12 levels", Nested(12), true},
        {"13 levels", Nested(13), false},
        {"profile of 16 MiB", DescObjectBody("r", {DescTdta("profile", profile)}), true},
        {"profile of 16 MiB + 1", [&] {
             Bytes p = profile;
             p.push_back(1);
             return DescObjectBody("r", {DescTdta("profile", p)});
         }(), false},
        {"large data under another key", [&] {
             Bytes p = profile;
             p.push_back(1);
             return DescObjectBody("r", {DescTdta("other", p)});
         }(), true},
        {"data beyond", [] {
             Bytes b = DescObjectBody("r", {DescTdta("profile", {1, 2, 3})});
             // Dropping the last byte leaves the tdta's declared length running past the end of
             // the body.
             b.pop_back();
             return b;
         }(), false},
        {"NaN", DescObjectBody("r", {DescDouble("doub", std::nan(""))}), false},
        {"infinity", DescObjectBody("r", {DescUnitFloat("UntF", "#Pxl", HUGE_VAL)}), false},
        {"unknown type", DescObjectBody("r", {[] {
             Out o;
             // "obj " serves as a key in ItemTree, but as a type tag here it is expected to make
             // the read fail.
             o.Raw(DescKey("what")).Key("obj ").U32(0);
             return o.b;
         }()}), false},
        {"count beyond the data", [] {
             Out o;
             // The item count of 1000 is followed by no items at all, so the reader must fail
             // rather than read past the data.
             o.U32(1).U16(0).Raw(DescKey("r")).U32(1000);
             return o.b;
         }(), false},
    };
    for (const Case& c : cases) {
        PsdDescriptorItem node;
        EXPECT_EQ(ReadTree(c.body, node), c.ok) << c.name;
    }
    // Keys: length 0 means 4 characters; 63 are kept; 64 are skipped.
    struct KeyCase {
        Bytes data;
        std::string key;
    };
    const KeyCase keys[] = {
        {Out().U32(0).Key("abcd").b, "abcd"},
        {Out().U32(3).Key("xyz?").b, "xyz"},
        {[] { Out o; o.U32(63).Zeros(63); return o.b; }(), std::string(63, '\0')},
        {[] { Out o; o.U32(64).Zeros(64); return o.b; }(), ""},
    };
    for (const KeyCase& k : keys) {
        BytesStream s(k.data);
        // out starts as "x" so the 64-character case shows the reader clears the key instead of
        // leaving it unchanged.
        std::string out = "x";
        ASSERT_TRUE(PsdReadKeyId(s, out));
        EXPECT_EQ(out, k.key);
    }
}

TEST(PsdDescriptor, Colors)
{
    struct Case {
        std::vector<Bytes> items;
        bool ok;
        // The expected channel values are on a 0..255 scale.
        double r, g, b;
    };
    // Gray is read as a percentage of ink: 25 gives 255 × (1 − 25/100) = 191.25. 101 is out of
    // range. RGB needs all three channels, each within 0..255, so a missing Bl, 256 or −1 each
    // fail.
    const Case cases[] = {
        {{DescDouble("Gry ", 25)}, true, 191.25, 191.25, 191.25},
        {{DescDouble("Gry ", 101)}, false, 0, 0, 0},
        {{DescDouble("Rd  ", 10), DescDouble("Grn ", 20), DescDouble("Bl  ", 30)}, true, 10, 20, 30},
        {{DescDouble("Rd  ", 10), DescDouble("Grn ", 20)}, false, 0, 0, 0},
        {{DescDouble("Rd  ", 10), DescDouble("Grn ", 256), DescDouble("Bl  ", 30)}, false, 0, 0, 0},
        {{DescDouble("Rd  ", -1), DescDouble("Grn ", 2), DescDouble("Bl  ", 30)}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PsdDescriptorItem node;
        ASSERT_TRUE(ReadTree(DescObjectBody("RGBC", c.items), node));
        double r = 0, g = 0, b = 0;
        EXPECT_EQ(PsdReadDescriptorColor(node, &r, &g, &b), c.ok);
        // Failing cases leave r, g and b unchecked.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(r, c.r);
            EXPECT_DOUBLE_EQ(g, c.g);
            EXPECT_DOUBLE_EQ(b, c.b);
        }
    }
}

TEST(PsdDescriptor, ScanContexts)
{
    const auto rect = [](double left) {
        // Only Left is a unit float, so the range rules in the cases below apply to that field.
        return DescObject("artboardRect", "classFloatRect", {DescDouble("Top ", 1), DescUnitFloat("Left", "#Pxl", left),
                                                             DescDouble("Btom", 3), DescDouble("Rght", 4)});
    };
    struct Case {
        const char* name;
        int context;
        Bytes body;
        bool ok;
    };
    // Inside artboardRect, Left must be a whole number from 0 to below 2^31. A fractional "Left"
    // outside the rect passes. At top level tdta is refused while text is skipped. In the
    // curves-edit context, a non-zero Brgh or Cntr, or Auto true, refuses the body.
    const Case cases[] = {
        {"artboard", PSD_SCAN_TOP, DescObjectBody("artboard", {rect(2), DescLong("artboardBackgroundType", 3)}), true},
        {"left 10.5", PSD_SCAN_TOP, DescObjectBody("artboard", {rect(10.5)}), false},
        {"left -1", PSD_SCAN_TOP, DescObjectBody("artboard", {rect(-1)}), false},
        {"left 2^31", PSD_SCAN_TOP, DescObjectBody("artboard", {rect(2147483648.0)}), false},
        {"fraction elsewhere", PSD_SCAN_TOP, DescObjectBody("artboard", {DescDouble("Left", 10.5)}), true},
        {"tdta", PSD_SCAN_TOP, DescObjectBody("SoCo", {DescTdta("data", {1})}), false},
        {"text skipped", PSD_SCAN_TOP, DescObjectBody("SoCo", {DescText("Nm  ", u"name")}), true},
        {"curves edit zero", PSD_SCAN_CURVES_EDIT, DescObjectBody("CgEd", {DescLong("Brgh", 0), DescBool("Auto", false)}), true},
        {"curves edit brightness", PSD_SCAN_CURVES_EDIT, DescObjectBody("CgEd", {DescLong("Brgh", 5)}), false},
        {"curves edit contrast", PSD_SCAN_CURVES_EDIT, DescObjectBody("CgEd", {DescLong("Cntr", -5)}), false},
        {"curves edit auto", PSD_SCAN_CURVES_EDIT, DescObjectBody("CgEd", {DescBool("Auto", true)}), false},
        {"13 levels", PSD_SCAN_NONE, Nested(13), false},
        {"12 levels", PSD_SCAN_NONE, Nested(12), true},
    };
    for (const Case& c : cases) {
        PsdScanResult result;
        EXPECT_EQ(Scan(c.body, c.context, result), c.ok) << c.name;
    }
    PsdScanResult result;
    // The blue channel of 300 lies outside 0..255.
    ASSERT_TRUE(Scan(DescObjectBody("artboard", {rect(2), DescLong("artboardBackgroundType", 3),
                                                DescRgb("Clr ", 255, 51, 300)}),
                     PSD_SCAN_TOP, result));
    EXPECT_EQ(result.top, 1);
    EXPECT_EQ(result.left, 2);
    EXPECT_EQ(result.bottom, 3);
    EXPECT_EQ(result.right, 4);
    EXPECT_EQ(result.backgroundType, 3);
    // Scanned colours are scaled to 0..1: 255 gives 1.0 and 51 / 255 gives 0.2.
    EXPECT_DOUBLE_EQ(result.color[0], 1.0);
    EXPECT_DOUBLE_EQ(result.color[1], 0.2);
    EXPECT_DOUBLE_EQ(result.color[2], -1);   // out of range: ignored
    PsdScanResult gray;
    ASSERT_TRUE(Scan(DescObjectBody("SoCo", {DescObject("Clr ", "Grsc", {DescDouble("Gry ", 75)})}), PSD_SCAN_TOP, gray));
    // Gray 75 gives (100 − 75) / 100 = 0.25, checked in the first and last channels.
    EXPECT_DOUBLE_EQ(gray.color[0], 0.25);
    EXPECT_DOUBLE_EQ(gray.color[2], 0.25);
}

TEST(PsdDescriptor, EffectsScan)
{
    // Every fill carries opacity 40 and colour (0, 255, 51), which the last check reads back.
    const auto solidFill = [](bool enabled, const char* mode) {
        return DescObject("SoFi", "SoFi", {DescBool("enab", enabled), DescEnum("Md  ", "BlnM", mode),
                                           DescUnitFloat("Opct", "#Prc", 40), DescRgb("Clr ", 0, 255, 51)});
    };
    const auto dropShadow = [](bool enabled) {
        return DescObject("DrSh", "DrSh", {DescBool("enab", enabled), DescRgb("Clr ", 1, 2, 3)});
    };
    struct Case {
        const char* name;
        std::vector<Bytes> items;
        bool master, other, solid;
        uint32_t key;
    };
    // norm is the expected key whenever no solid fill sets another.
    const uint32_t norm = PsdKey("norm");
    // masterFXSwitch false clears masterSwitch but the enabled fill is still recorded. A disabled
    // fill leaves solidFillEnabled false yet still sets its key ("scrn"). An unknown mode gives
    // key 0. A drop shadow sets otherEnabled only when enabled, also as an Objc entry inside a
    // list.
    const Case cases[] = {
        {"nothing", {}, true, false, false, norm},
        {"master off", {DescBool("masterFXSwitch", false), solidFill(true, "Mltp")}, false, false, true, PsdKey("mul ")},
        {"solid fill", {solidFill(true, "linearBurn")}, true, false, true, PsdKey("lbrn")},
        {"solid fill off", {solidFill(false, "Scrn")}, true, false, false, PsdKey("scrn")},
        {"unknown mode", {solidFill(true, "foo")}, true, false, true, 0},
        {"other effect", {dropShadow(true)}, true, true, false, norm},
        {"other effect off", {dropShadow(false)}, true, false, false, norm},
        {"list of effects", {DescList("dropShadowMulti", {DescEntry("Objc", DescObjectBody("DrSh", {DescBool("enab", true)}))})}, true, true, false, norm},
    };
    for (const Case& c : cases) {
        PsdScanResult result;
        PsdEffectScan effect;
        ASSERT_TRUE(Scan(DescObjectBody("null", c.items), PSD_SCAN_EFFECTS, result, &effect)) << c.name;
        EXPECT_EQ(effect.masterSwitch, c.master) << c.name;
        EXPECT_EQ(effect.otherEnabled, c.other) << c.name;
        EXPECT_EQ(effect.solidFillEnabled, c.solid) << c.name;
        // The name is streamed into each failure message so a failing case can be told apart.
        EXPECT_EQ(effect.solidFillBlendKey, c.key) << c.name;
    }
    PsdScanResult result;
    PsdEffectScan effect;
    ASSERT_TRUE(Scan(DescObjectBody("null", {solidFill(true, "Nrml")}), PSD_SCAN_EFFECTS, result, &effect));
    // The opacity comes back as given, 40. The colour channels scale as 255 to 1.0 and 51 to 0.2.
    EXPECT_EQ(effect.solidFillOpacity, 40);
    EXPECT_DOUBLE_EQ(effect.solidFillColor[1], 1.0);
    EXPECT_DOUBLE_EQ(effect.solidFillColor[2], 0.2);
}

TEST(PsdDescriptor, BlendNames)
{
    // Both the four-character codes and the long names resolve; the second of each pair is the
    // expected key spelled as four characters.
    const std::pair<const char*, const char*> names[] = {
        {"Nrml", "norm"}, {"normal", "norm"}, {"Xclu", "smud"}, {"exclusion", "smud"}, {"CDdg", "div "},
        {"colorBurn", "idiv"}, {"hardMix", "hMix"}, {"blendDivide", "fdiv"}, {"H   ", "hue "}, {"Clr ", "colr"}};
    for (const auto& n : names) {
        const char* k = n.second;
        // The expected key packs the four characters big-endian, the first in the top byte: "norm"
        // is 'n' << 24 | 'o' << 16 | 'r' << 8 | 'm'.
        EXPECT_EQ(PsdBlendKeyFromName(n.first), (uint32_t(uint8_t(k[0])) << 24) | (uint32_t(uint8_t(k[1])) << 16) |
                                                    (uint32_t(uint8_t(k[2])) << 8) | uint8_t(k[3]))
            << n.first;
    }
    // A name that is close to "hardMix" but not equal to it maps to 0.
    EXPECT_EQ(PsdBlendKeyFromName("hardMx"), 0u);
    EXPECT_EQ(PsdBlendKeyFromName("vividLight"), PsdKey("vLit"));
}

}  // namespace
