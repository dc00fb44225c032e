// Adjustment layers: every settings reader with its accepted and refused cases and the tables it
// builds, the pixel operations at 8 and 16 bits, and documents with adjustment layers composed
// from their layers, expected pixels worked out by hand.
#include "tests/image/psd/psd_test_util.h"

#include <cmath>
#include <functional>

#include <lcms2.h>

#include "image/psd/psd_adjust.h"
#include "tests/image/psd/psd_adjust_blocks.h"

using namespace psdw;
using namespace psdblocks;
using namespace adjblocks;

namespace {

// Packs the values as 0xAARRGGBB, the form in which Expect compares pixels.
uint32_t Argb(int a, int r, int g, int b)
{
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Runs the reader of key over the block's data; the record is left for inspection.
bool Read(const char* key, const Bytes& data, PsdLayerRecord& rec, int depth = 8)
{
    // The key's four characters become a big-endian code, with the first character in the high
    // byte.
    BytesStream s(data);
    const uint32_t k = uint32_t(uint8_t(key[0])) << 24 | uint32_t(uint8_t(key[1])) << 16 |
                       uint32_t(uint8_t(key[2])) << 8 | uint8_t(key[3]);
    return PsdReadAdjustmentBlock(s, k, rec, depth);
}

int Lut(const PsdLayerRecord& r, int k, int c)
{
    // rgbLut holds three entries per input level, level-major: level k, component c sits at k x 3
    // + c.
    return r.rgbLut[size_t(k) * 3 + size_t(c)];
}

}  // namespace

TEST(PsdAdjustReaders, Levels)
{
    // Each case gives the block, whether the reader accepts it, and a check that runs only when it
    // is accepted.
    struct Case {
        const char* name;
        Bytes data;
        bool ok;
        std::function<void(const PsdLayerRecord&)> check;
    };
    const std::vector<Case> cases = {
        {"gamma 100 is the identity", Levels({0, 255, 0, 255, 100}), true,
         [](const PsdLayerRecord& r) {
             for (int k = 0; k < 256; ++k)
                 for (int c = 0; c < 3; ++c)
                     ASSERT_EQ(Lut(r, k, c), k) << k;
         }},
        {"gamma 100 stretches between floor and ceiling", Levels({10, 200, 0, 255, 100}), true,
         [](const PsdLayerRecord& r) {
             // With floor 10 and ceiling 200, levels up to 10 give 0 and levels from 200 give 255.
             EXPECT_EQ(Lut(r, 0, 0), 0);
             EXPECT_EQ(Lut(r, 10, 1), 0);
             EXPECT_EQ(Lut(r, 105, 2), 128);   // 95 x 255 / 190 = 127.5
             EXPECT_EQ(Lut(r, 200, 0), 255);
             EXPECT_EQ(Lut(r, 230, 0), 255);
         }},
        {"gamma 10", Levels({0, 255, 0, 255, 10}), true,
         [](const PsdLayerRecord& r) { EXPECT_EQ(Lut(r, 128, 0), int(std::lround(255 * std::pow(128 / 255.0, 10)))); }},
        {"gamma 999 brightens with a toe", Levels({0, 255, 0, 255, 999}), true,
         [](const PsdLayerRecord& r) {
             EXPECT_EQ(Lut(r, 0, 0), 0);
             EXPECT_GT(Lut(r, 1, 0), 100);
             EXPECT_EQ(Lut(r, 255, 0), 255);
         }},
        {"gamma 9", Levels({0, 255, 0, 255, 9}), false, {}},
        {"gamma 1000", Levels({0, 255, 0, 255, 1000}), false, {}},
        {"floor not below ceiling", Levels({100, 100, 0, 255, 100}), false, {}},
        {"ceiling above 255", Levels({0, 256, 0, 255, 100}), false, {}},
        {"a block of 291 bytes", Levels({0, 255, 0, 255, 100}, {0, 255, 0, 255, 100}, 291), false, {}},
        {"composite to 128, red inverted", Levels({0, 255, 128, 128, 100}, {0, 255, 255, 0, 100}), true,
         [](const PsdLayerRecord& r) {
             for (int k = 0; k < 256; ++k)
                 ASSERT_EQ(Lut(r, k, 0), 128) << k;
         }},
        {"red inverted", Levels({0, 255, 0, 255, 100}, {0, 255, 255, 0, 100}), true,
         [](const PsdLayerRecord& r) {
             EXPECT_EQ(Lut(r, 0, 0), 255);
             EXPECT_EQ(Lut(r, 200, 0), 55);
             EXPECT_EQ(Lut(r, 200, 1), 200);
         }},
    };
    // Every 8-bit read, accepted or refused, must leave the 16-bit table empty.
    for (const Case& c : cases) {
        PsdLayerRecord r;
        EXPECT_EQ(Read("levl", c.data, r), c.ok) << c.name;
        if (c.ok && c.check)
            c.check(r);
        EXPECT_TRUE(r.rgbTable16.empty()) << c.name;
    }
    // 16 bits: the real table follows the same curves.
    PsdLayerRecord r16;
    // At 16 bits the reader also builds a real-valued table of kPsdTable16Size entries per
    // component, with indices 0..4096 standing for 0..1. With red inverted, index 1024 gives 1 -
    // 0.25 = 0.75 in column 0 and 0.25 in column 1.
    ASSERT_TRUE(Read("levl", Levels({0, 255, 0, 255, 100}, {0, 255, 255, 0, 100}), r16, 16));
    ASSERT_EQ(r16.rgbTable16.size(), size_t(kPsdTable16Size) * 3);
    for (int j : {0, 1024, 2048, 4096}) {
        EXPECT_NEAR(r16.rgbTable16[size_t(j) * 3 + 0], 1 - j / 4096.0, 1e-12) << j;
        EXPECT_NEAR(r16.rgbTable16[size_t(j) * 3 + 1], j / 4096.0, 1e-12) << j;
    }
}

TEST(PsdAdjustReaders, Curves)
{
    PsdLayerRecord id;
    // Mask 0xF sets every column. curvesTable holds four values per level, and here each level k
    // maps to k / 255.
    ASSERT_TRUE(Read("curv", Curves(0xF, {{0, 0}, {255, 255}}), id));
    for (int k = 0; k < 256; ++k)
        for (int c = 0; c < 4; ++c)
            ASSERT_NEAR(id.curvesTable[size_t(k) * 4 + size_t(c)], k / 255.0, 1e-12) << k;

    // Three points on the red curve only: the spline passes through the middle point, the other
    // components stay the identity, and levels beyond the end points hold their values.
    PsdLayerRecord bent;
    // Bit 0x2 selects column 1, the one the red curve fills. Column 0 stays the identity, as the
    // last check shows.
    ASSERT_TRUE(Read("curv", Curves(0x2, {{20, 10}, {128, 200}, {230, 250}}), bent));
    EXPECT_NEAR(bent.curvesTable[128 * 4 + 1], 200 / 255.0, 1e-12);
    // Levels below the first point (5 < 20) hold its output 10, and levels above the last point
    // (250 > 230) hold 250.
    EXPECT_NEAR(bent.curvesTable[5 * 4 + 1], 10 / 255.0, 1e-12);
    EXPECT_NEAR(bent.curvesTable[250 * 4 + 1], 250 / 255.0, 1e-12);
    EXPECT_NEAR(bent.curvesTable[128 * 4 + 0], 128 / 255.0, 1e-12);

    // Dropping the final byte makes the block one byte short.
    Bytes cut = Curves(1, {{0, 0}, {255, 255}});
    cut.pop_back();
    std::vector<std::pair<int, int>> many;
    // The list has 257 entries, the last two both at input 255.
    for (int i = 0; i < 257; ++i)
        many.push_back({i < 256 ? i : 255, 0});
    const struct {
        const char* name;
        Bytes data;
    } refused[] = {
        {"equal inputs", Curves(1, {{10, 0}, {10, 255}})},
        {"257 points", Curves(1, many)},
        {"one point", Curves(1, {{10, 0}})},
        {"a map instead of a curve", Curves(1, {{0, 0}, {255, 255}}, 1)},
        {"a bit beyond blue", Curves(0x10, {{0, 0}, {255, 255}})},
        {"an output above 255", Curves(1, {{0, 0}, {255, 256}})},
        {"cut short", cut},
    };
    for (const auto& c : refused) {
        PsdLayerRecord r;
        EXPECT_FALSE(Read("curv", c.data, r)) << c.name;
    }
}

TEST(PsdAdjustReaders, HueSaturationBalanceSelectiveMixer)
{
    {
        PsdLayerRecord r;
        // All-zero settings are flagged as an identity and leave hueSaturation empty, so nothing
        // is applied.
        ASSERT_TRUE(Read("hue2", HueSat(false, {0, 0, 0}, {0, 0, 0}), r));
        EXPECT_TRUE(r.identityAdjustment);
        EXPECT_TRUE(r.hueSaturation.empty());
        PsdLayerRecord m;
        ASSERT_TRUE(Read("hue2", HueSat(false, {10, 20, 30}, {-180, 50, -20}), m));
        EXPECT_FALSE(m.identityAdjustment);
        // Only the second triple is kept, followed by the colorize flag 0. The first triple {10,
        // 20, 30} does not appear in the result.
        EXPECT_EQ(m.hueSaturation, (std::vector<int32_t>{-180, 50, -20, 0}));
        PsdLayerRecord c;
        ASSERT_TRUE(Read("hue2", HueSat(true, {0, 0, 0}, {0, 0, 0}), c));
        EXPECT_EQ(c.hueSaturation, (std::vector<int32_t>{0, 0, 0, 1}));
    }
    // Each of these is refused: extra per-range entries, a value out of range, or a negative
    // saturation with colorize.
    for (const auto& [name, data] : std::vector<std::pair<const char*, Bytes>>{
             {"per-range values", HueSat(false, {0, 0, 0}, {0, 0, 0}, 5)},
             {"hue 361", HueSat(false, {0, 0, 0}, {361, 0, 0})},
             {"saturation -101", HueSat(false, {0, 0, 0}, {0, -101, 0})},
             {"colorize with a negative saturation", HueSat(true, {0, -1, 0}, {0, 0, 0})},
         }) {
        PsdLayerRecord r;
        EXPECT_FALSE(Read("hue2", data, r)) << name;
    }

    // Colour balance: shadows cyan-red -100 in every channel, no preserve: inputs up to 100 map to 0.
    {
        Out o;
        o.Raw(I16s({-100, -100, -100, 0, 0, 0, 0, 0, 0})).U8(0).U8(0);
        PsdLayerRecord r;
        // Read at 16 bits, so that both rgbLut and rgbTable16 are filled and can be checked.
        ASSERT_TRUE(Read("blnc", o.b, r, 16));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(Lut(r, 100, c), 0);
            EXPECT_EQ(Lut(r, 110, c), 5);   // 255 x (16 / 255)^(1 / 0.71), gamma from 2^(-50 / 100)
            EXPECT_EQ(Lut(r, 255, c), 255);
            EXPECT_EQ(r.rgbTable16[size_t(1606) * 3 + size_t(c)], 0);   // 1606 x 255 / 4096 = 99.98
        }
        Out bad;
        // -101 lies beyond the -100 that the accepted case uses.
        bad.Raw(I16s({-101, 0, 0, 0, 0, 0, 0, 0, 0})).U8(0).U8(0);
        EXPECT_FALSE(Read("blnc", bad.b, r));
        Out preserve;
        // A first flag byte of 2 is refused even when every value is zero.
        preserve.Raw(I16s({0, 0, 0, 0, 0, 0, 0, 0, 0})).U8(2).U8(0);
        EXPECT_FALSE(Read("blnc", preserve.b, r));
    }

    // Selective colour: each range stored as -c - (c + 1) k per channel.
    {
        Out o;
        // The first value 1 gives relative mode. Eight zero bytes precede the first record that
        // reaches selectiveColor, whose channel values 50, -20, 0 each combine with the last value
        // 10. For example, 50 gives -0.5 - (0.5 + 1) x 0.1.
        o.U16(1).U16(0).Zeros(8).Raw(I16s({50, -20, 0, 10}));
        for (int i = 1; i < 9; ++i)
            o.Raw(I16s({0, 0, 0, 0}));
        PsdLayerRecord r;
        ASSERT_TRUE(Read("selc", o.b, r));
        EXPECT_TRUE(r.selectiveRelative);
        // 27 values: nine ranges of three.
        ASSERT_EQ(r.selectiveColor.size(), 27u);
        EXPECT_NEAR(r.selectiveColor[0], -0.5 - 1.5 * 0.1, 1e-12);
        EXPECT_NEAR(r.selectiveColor[1], 0.2 - 0.8 * 0.1, 1e-12);
        EXPECT_NEAR(r.selectiveColor[2], -0.1, 1e-12);
        PsdLayerRecord at16;
        // The same settings are refused at 16 bits.
        EXPECT_FALSE(Read("selc", o.b, at16, 16));
    }

    // Channel mixer: values x 1024 / 100, truncated; the fourth value of a row is skipped.
    {
        Out o;
        // A second value of 1 gives a single row. 100 x 1024 / 100 = 1024; -33 x 1024 / 100 =
        // -337.92, truncated to -337; then 0; 77 is skipped; and 50 gives 512.
        o.U16(1).U16(1).Raw(I16s({100, -33, 0, 77, 50}));
        PsdLayerRecord r;
        ASSERT_TRUE(Read("mixr", o.b, r));
        EXPECT_EQ(r.channelMixer, (std::vector<int32_t>{1024, -337, 0, 512}));
        Out bad;
        // A weight of 201 is refused.
        bad.U16(1).U16(0).Raw(I16s({201, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 100, 0, 0}));
        EXPECT_FALSE(Read("mixr", bad.b, r));
    }
}

TEST(PsdAdjustReaders, ColorLookupBlackWhiteVibrance)
{
    {
        PsdLayerRecord r;
        // The accepted profile becomes a littleCMS transform held in colorLookup, so it can be run
        // directly. The inverting link sends 10 to 245, 100 to 155 and 250 to 5.
        ASSERT_TRUE(Read("clrL", ColorLookup(InvertingDeviceLink()), r));
        ASSERT_TRUE(r.colorLookup);
        uint8_t px[3] = {10, 100, 250};
        cmsDoTransform(cmsHTRANSFORM(r.colorLookup.get()), px, px, 1);
        EXPECT_EQ(px[0], 245);
        EXPECT_EQ(px[1], 155);
        EXPECT_EQ(px[2], 5);
        PsdLayerRecord refused;
        EXPECT_FALSE(Read("clrL", ColorLookup(InputProfile()), refused)) << "an input profile";
        // A refused read leaves colorLookup empty.
        EXPECT_FALSE(refused.colorLookup);
        EXPECT_FALSE(Read("clrL", ColorLookup(InvertingDeviceLink(), true), refused)) << "dither";
        EXPECT_FALSE(Read("clrL", ColorLookup(InvertingDeviceLink(), false, "abstractProfile"), refused));
        EXPECT_FALSE(Read("clrL", ColorLookup(Bytes{1, 2, 3, 4}), refused)) << "not a profile";
        EXPECT_FALSE(Read("clrL", ColorLookup(InvertingDeviceLink()), refused, 16)) << "16 bits";
    }
    {
        PsdLayerRecord r;
        ASSERT_TRUE(Read("blwh", BlackWhite(40.7), r));
        // 40.7 is kept as 40, and all six weights are stored. Without a tint, the first tint value
        // is negative.
        EXPECT_EQ(r.blackWhite, (std::vector<int32_t>{40, 60, 40, 60, 20, 80}));
        EXPECT_LT(r.blackWhiteTint[0], 0);
        PsdLayerRecord t;
        ASSERT_TRUE(Read("blwh", BlackWhite(40, true), t));
        // With a tint, entries 0 and 2 of the tint hold 225 and 179.
        EXPECT_EQ(t.blackWhiteTint[0], 225);
        EXPECT_EQ(t.blackWhiteTint[2], 179);
        EXPECT_FALSE(Read("blwh", BlackWhite(301), r));
        EXPECT_FALSE(Read("blwh", BlackWhite(40, false, true), r)) << "a weight missing";
    }
    // Vibrance 25 is accepted. 30 is refused, as is any saturation beside it or a fractional
    // vibrance. 0 and 0 is the identity.
    const struct {
        double vibrance, saturation;
        bool ok, identity;
    } vib[] = {{0, 0, true, true}, {25, 0, true, false}, {30, 0, false, false}, {10, 5, false, false},
               {10.5, 0, false, false}};
    for (const auto& c : vib) {
        PsdLayerRecord r2;
        EXPECT_EQ(Read("vibA", Desc({DescDouble("vibrance", c.vibrance), DescDouble("saturation", c.saturation)}), r2),
                  c.ok)
            << c.vibrance;
        if (c.ok) {
            EXPECT_EQ(r2.identityAdjustment, c.identity) << c.vibrance;
        }
    }
    PsdLayerRecord missing;
    // A descriptor without either field is accepted as an identity.
    EXPECT_TRUE(Read("vibA", Desc({}), missing));
    EXPECT_TRUE(missing.identityAdjustment);
}

TEST(PsdAdjustReaders, ExposureBrightnessPhotoFilter)
{
    {
        PsdLayerRecord r;
        // Three floats. {0, 0, 1} leaves every level as it was, and at 16 bits index 2048 stays
        // 0.5.
        ASSERT_TRUE(Read("expA", F32s({0, 0, 1}), r, 16));
        for (int k : {0, 1, 100, 254, 255})
            EXPECT_EQ(Lut(r, k, 1), k);
        EXPECT_NEAR(r.rgbTable16[2048 * 3], 0.5, 1e-12);
        PsdLayerRecord up;
        ASSERT_TRUE(Read("expA", F32s({1, 0, 1}), up));
        // (100 / 255)^2.2 x 2, back through the 2.2 curve: 100 x 2^(1 / 2.2) = 137.0
        EXPECT_EQ(Lut(up, 100, 0), 137);
        // Refused: 21 in the first value, 0.6 in the second, 0 or 11 in the third, NaN and
        // infinity.
        for (const Bytes& bad : {F32s({21, 0, 1}), F32s({0, 0.6f, 1}), F32s({0, 0, 0}), F32s({0, 0, 11}),
                                 F32s({NAN, 0, 1}), F32s({0, INFINITY, 1})}) {
            PsdLayerRecord x;
            EXPECT_FALSE(Read("expA", bad, x));
        }
    }
    {
        // Contrast 100 is a threshold at M - B.
        Out o;
        // Brightness 28, contrast 100 and mean 128: the step falls at 128 - 28 = 100.
        o.Raw(I16s({28, 100, 128})).U8(0);
        PsdLayerRecord r;
        ASSERT_TRUE(Read("brit", o.b, r, 16));
        EXPECT_EQ(Lut(r, 99, 0), 0);
        EXPECT_EQ(Lut(r, 100, 0), 255);
        // The 16-bit table steps between 1606 and 1607, because 1606 x 255 / 4096 falls below 100
        // and 1607 x 255 / 4096 lies above it.
        EXPECT_EQ(r.rgbTable16[size_t(1606) * 3], 0);   // 99.98
        EXPECT_EQ(r.rgbTable16[size_t(1607) * 3], 1);   // 100.04
        Out zero;
        zero.Raw(I16s({0, 0, 128})).U8(0);
        PsdLayerRecord z;
        ASSERT_TRUE(Read("brit", zero.b, z));
        // Zero brightness and zero contrast form an identity and build no rgbLut.
        EXPECT_TRUE(z.identityAdjustment);
        EXPECT_TRUE(z.rgbLut.empty());
        // Brightness 20 alone adds 20.
        Out bright;
        bright.Raw(I16s({20, 0, 128})).U8(0);
        PsdLayerRecord b;
        ASSERT_TRUE(Read("brit", bright.b, b));
        EXPECT_EQ(Lut(b, 100, 2), 120);
        EXPECT_EQ(Lut(b, 250, 2), 255);
        Out lab;
        lab.Raw(I16s({20, 0, 128})).U8(1);
        // A final byte of 1 is refused.
        EXPECT_FALSE(Read("brit", lab.b, b));
        // "CgEd" beside the legacy settings: a nonzero brightness over an identity is refused.
        PsdLayerRecord cg;
        ASSERT_TRUE(Read("brit", zero.b, cg));
        // CgEd is checked against the legacy settings already read into the same record: zeros
        // agree with that identity, while Brgh 10 does not.
        EXPECT_TRUE(Read("CgEd", Desc({DescLong("Brgh", 0), DescLong("Cntr", 0)}), cg));
        EXPECT_FALSE(Read("CgEd", Desc({DescLong("Brgh", 10)}), cg));
        EXPECT_FALSE(Read("CgEd", Desc({}), b)) << "the legacy table already filled";
    }
    {
        // Photo filter: L 100, a 0, b 0 is white, whatever the density.
        Out o;
        // The second value 7 selects the L, a, b colour, which is followed by two pad bytes,
        // density 25 and a flag byte 0. With 0 in its place (below) the block is refused.
        o.U16(2).U16(7).U16(10000).U16(0).U16(0).Zeros(2).U32(25).U8(0);
        PsdLayerRecord r;
        ASSERT_TRUE(Read("phfl", o.b, r));
        ASSERT_EQ(r.photoFilter.size(), 3u);
        for (double f : r.photoFilter)
            EXPECT_NEAR(f, 1, 1e-12);
        Out preserve = o;
        // Setting the last byte to 1 is refused.
        preserve.b.back() = 1;
        EXPECT_FALSE(Read("phfl", preserve.b, r));
        Out rgb;
        rgb.U16(2).U16(0).U16(10000).U16(0).U16(0).Zeros(2).U32(25).U8(0);
        EXPECT_FALSE(Read("phfl", rgb.b, r));
        EXPECT_FALSE(Read("phfl", o.b, r, 16));
    }
}

TEST(PsdAdjustReaders, GradientMaps)
{
    PsdLayerRecord r;
    ASSERT_TRUE(Read("grdm", GradientMap("Gcls", kBlackToWhite), r));
    // gradientMapLut holds four entries per level. Black to white maps level o to o, with the
    // fourth entry 255.
    EXPECT_TRUE(r.hasGradientMap);
    for (int o = 0; o < 256; ++o) {
        ASSERT_EQ(r.gradientMapLut[size_t(o) * 4], o) << o;
        ASSERT_EQ(r.gradientMapLut[size_t(o) * 4 + 3], 255) << o;
    }
    PsdLayerRecord rev;
    ASSERT_TRUE(Read("grdm", GradientMap("Gcls", kBlackToWhite, 0, true), rev));
    // Reversed, level 0 gives 255 and level 200 gives 255 - 200 = 55.
    EXPECT_EQ(rev.gradientMapLut[0], 255);
    EXPECT_EQ(rev.gradientMapLut[200 * 4 + 1], 55);

    // "Gcls" with 4096 eases with smoothness 0.5: w = d + 0.5 ((3 - 2d) d^2 - d) at d = 64 / 255.
    PsdLayerRecord smooth;
    ASSERT_TRUE(Read("grdm", GradientMap("Gcls", kBlackToWhite, 4096), smooth));
    // d = 0.25098 gives w = 0.25098 + 0.5 x (2.49804 x 0.06299 - 0.25098) = 0.20417, and 255 x w =
    // 52.06 rounds to 52.
    const double d = 64 / 255.0, w = d + 0.5 * ((3 - 2 * d) * d * d - d);
    EXPECT_EQ(smooth.gradientMapLut[64 * 4], int(std::lround(255 * w)));
    // gradientMapTable keeps the unrounded value, in the same four-per-level layout.
    EXPECT_NEAR(smooth.gradientMapTable[64 * 4 + 2], w, 1e-12);

    // Perceptual and linear-light interpolation keep the end points and grey stays grey.
    for (const char* method : {"Perc", "Lnr "}) {
        PsdLayerRecord p;
        ASSERT_TRUE(Read("grdm", GradientMap(method, kBlackToWhite), p)) << method;
        EXPECT_EQ(p.gradientMapLut[0], 0) << method;
        EXPECT_EQ(p.gradientMapLut[255 * 4], 255) << method;
        // Red equals blue at level 128, so grey input stays grey.
        EXPECT_EQ(p.gradientMapLut[128 * 4], p.gradientMapLut[128 * 4 + 2]) << method;
    }
    // A grey stop: 1 - g / 10000 in every channel; the midpoint moves the half-way point.
    PsdLayerRecord grey;
    // Each stop gives location, midpoint, space 8 and a grey value. 10000 at location 0 gives
    // black, and 0 at 4096 gives white.
    ASSERT_TRUE(Read("grdm", GradientMap("Gcls", {{0, 25, 8, 10000, 0, 0}, {4096, 50, 8, 0, 0, 0}}), grey));
    EXPECT_EQ(grey.gradientMapLut[0], 0);
    // position 64 x 4096 / 255 = 1028.0: a = 0.251 just past the midpoint 0.25, d = 0.5 + (0.001) x 0.5 / 0.75.
    const double a = 64 / 255.0, dm = (a - 0.25) * 0.5 / 0.75 + 0.5;
    // dm = 0.5 + 0.00098 x 0.667 = 0.50065, and 255 x dm = 127.67 rounds to 128.
    EXPECT_EQ(grey.gradientMapLut[64 * 4 + 1], int(std::lround(255 * dm)));

    const struct {
        const char* name;
        Bytes data;
    } refused[] = {
        {"dither", GradientMap("Gcls", kBlackToWhite, 0, false, 1)},
        {"noise", GradientMap("Gcls", kBlackToWhite, 0, false, 0, 1)},
        {"a CMYK stop", GradientMap("Gcls", {{0, 50, 2, 0, 0, 0}, {4096, 50, 0, 0, 0, 0}})},
        {"a grey above 10000", GradientMap("Gcls", {{0, 50, 8, 10001, 0, 0}})},
        {"no colour stops", GradientMap("Gcls", {})},
        {"stops out of order", GradientMap("Gcls", {{100, 50, 0, 0, 0, 0}, {50, 50, 0, 0, 0, 0}})},
        {"a location beyond 4096", GradientMap("Gcls", {{4097, 50, 0, 0, 0, 0}})},
        {"a midpoint above 100", GradientMap("Gcls", {{0, 101, 0, 0, 0, 0}})},
        {"an unknown method", GradientMap("Xyz ", kBlackToWhite)},
        {"an opacity above 255", GradientMap("Gcls", kBlackToWhite, 0, false, 0, 0, {{0, 50, 256}})},
        {"an amount above 4096", GradientMap("Gcls", kBlackToWhite, 4097)},
    };
    // Every one of these is refused by the reader.
    for (const auto& c : refused) {
        PsdLayerRecord x;
        EXPECT_FALSE(Read("grdm", c.data, x)) << c.name;
    }
}

TEST(PsdAdjustPixels, EightBitOperations)
{
    // Runs PsdAdjustPixel8 on one pixel and packs the result as opaque, so whole pixels can be
    // compared.
    const auto px = [](const PsdLayerRecord& r, int R, int G, int B) {
        const int in[3] = {R, G, B};
        int out[3];
        PsdAdjustPixel8(r, in, out);
        return Argb(255, out[0], out[1], out[2]);
    };
    PsdLayerRecord thr;
    thr.threshold = 128;
    EXPECT_EQ(px(thr, 128, 128, 128), Argb(255, 255, 255, 255)) << "the luma equals the level";
    EXPECT_EQ(px(thr, 127, 127, 127), Argb(255, 0, 0, 0));

    PsdLayerRecord bw;
    bw.blackWhite = {40, 60, 40, 60, 20, 80};
    // max red (reds 40), min blue (yellows 60): 50 + round((100 x 40 + 50 x 60) / 100) = 120
    EXPECT_EQ(px(bw, 200, 100, 50), Argb(255, 120, 120, 120));
    // Equal components come back unchanged.
    EXPECT_EQ(px(bw, 90, 90, 90), Argb(255, 90, 90, 90));

    PsdLayerRecord mix;
    // A single row of four is a monochrome mix: the red weight 1024 copies red 7 into every
    // component.
    mix.channelMixer = {1024, 0, 0, 0};
    EXPECT_EQ(px(mix, 7, 100, 200), Argb(255, 7, 7, 7));
    // Three rows of four, the fourth entry of each a constant in 1024ths of 255. Green takes red
    // (7) and blue takes green (100).
    mix.channelMixer = {0, 0, 1024, 512, 1024, 0, 0, 0, 0, 1024, 0, 0};
    // red = blue + 255 / 2: (255 x 512 + 200 x 1024 + 512) / 1024 = 327 -> 255
    EXPECT_EQ(px(mix, 7, 100, 200), Argb(255, 255, 7, 100));

    PsdLayerRecord sel;
    sel.selectiveColor.assign(27, 0);
    sel.selectiveColor[0] = 1;   // reds: cyan -100
    // weight 0.588, red gains 0.588 x (1 - 0.784): 0.911 x 255 = 232.3
    EXPECT_EQ(px(sel, 200, 50, 50), Argb(255, 232, 50, 50));
    EXPECT_EQ(px(sel, 50, 200, 50), Argb(255, 50, 200, 50)) << "no red range weight";

    // Hue/saturation, colorize in 8-bit mode floors the old lightness: o = 10.5 -> 10, v = 10,
    // chroma 20 at hue 0: (20, 0, 0); the exact variant keeps 10.5 and its chroma 21.
    PsdLayerRecord hs;
    hs.hueSaturation = {0, 100, 0, 1};
    EXPECT_EQ(px(hs, 10, 11, 10), Argb(255, 20, 0, 0));
    double exact[3];
    const double in[3] = {10, 11, 10};
    // With true, PsdHueSaturation keeps the fractional lightness that the 8-bit path floors.
    PsdHueSaturation(hs, in, true, exact);
    EXPECT_NEAR(exact[0], 21, 1e-9);
    EXPECT_NEAR(exact[1], 0, 1e-9);
    // A hue turn of 120 degrees moves red to green.
    hs.hueSaturation = {120, 0, 0, 0};
    EXPECT_EQ(px(hs, 200, 0, 0), Argb(255, 0, 200, 0));

    // Photo filter of factors 1 changes nothing.
    PsdLayerRecord pf;
    pf.photoFilter = {1, 1, 1};
    EXPECT_EQ(px(pf, 30, 140, 250), Argb(255, 30, 140, 250));

    // Set-luminosity: black and white stay grey; a mid grey keeps its luma.
    double out[3];
    const double tint[3] = {225, 211, 179};
    PsdSetLum601(255, tint, false, out);
    // Level 255 gives white, so green is 255 whatever the tint.
    EXPECT_EQ(out[1], 255);
    PsdSetLum601(128, tint, true, out);
    // With the flag set, the result keeps luma 128 under the 0.299, 0.587, 0.114 weights.
    EXPECT_NEAR(0.299 * out[0] + 0.587 * out[1] + 0.114 * out[2], 128, 1e-9);
}

TEST(PsdAdjustPixels, VibranceTable)
{
    const struct {
        int r, g, b;
        uint32_t expected;
    } nodes[] = {{16, 8, 8, 0xFF7B7B}, {8, 16, 8, 0x78FF78}, {12, 6, 4, 0xC05E3B}, {4, 8, 12, 0x3A7FC0}};
    for (const auto& n : nodes)
        EXPECT_EQ(PsdVibranceNode(n.r, n.g, n.b), n.expected) << n.r << " " << n.g << " " << n.b;
    // Grey nodes map to 16 x i, with the top node capped at 255.
    for (int i = 0; i < kPsdVibranceNodes; ++i) {
        const uint32_t v = uint32_t(std::min(16 * i, 255));
        EXPECT_EQ(PsdVibranceNode(i, i, i), v << 16 | v << 8 | v) << i;
    }
    // At the nodes the lookup gives the node; amounts scale the change; greys stay.
    int out[3];
    const int red[3] = {255, 128, 128};
    // 255, 128, 128 is node 16, 8, 8, so amount 25 returns that node's value.
    PsdVibranceLut(25, red, out);
    EXPECT_EQ(Argb(255, out[0], out[1], out[2]), Argb(255, 255, 123, 123));
    const int orange[3] = {192, 96, 64};
    // 192, 96, 64 is node 12, 6, 4, whose value 0xC05E3B is 192, 94, 59.
    PsdVibranceLut(25, orange, out);
    EXPECT_EQ(Argb(255, out[0], out[1], out[2]), Argb(255, 192, 94, 59));
    PsdVibranceLut(5, red, out);   // 128 - 5 x 5 / 25 = 127
    EXPECT_EQ(out[1], 127);
    // Greys pass unchanged at every level tested.
    for (int v : {0, 37, 128, 250, 255}) {
        const int grey[3] = {v, v, v};
        PsdVibranceLut(25, grey, out);
        EXPECT_EQ(Argb(255, out[0], out[1], out[2]), Argb(255, v, v, v)) << v;
    }
}

namespace {

// A layer of colour (r, g, b) over columns left..right of row 0, with its transparency when
// alpha >= 0; bps 2 scales the values by 257.
Layer Colour(int r, int g, int b, int left, int right, int alpha = -1, int bps = 1, int colours = 3)
{
    Layer l;
    l.left = left;
    l.right = right;
    l.bottom = 1;
    const int v[3] = {r, g, b};
    for (int c = 0; c < colours; ++c)
        l.channels.push_back(RawChannel(int16_t(c), right - left, 1, bps, uint32_t(v[c]) * (bps == 2 ? 257 : 1)));
    if (alpha >= 0)
        l.channels.push_back(RawChannel(-1, right - left, 1, bps, uint32_t(alpha) * (bps == 2 ? 257 : 1)));
    return l;
}

// An adjustment layer carrying the block, covering nothing of its own.
Layer Adjustment(Bytes block, const char* key = "norm", uint8_t opacity = 255)
{
    // No bounds are set, so the rectangle is empty and only the blocks act.
    Layer l;
    l.blendKey = key;
    l.opacity = opacity;
    l.blocks.push_back(std::move(block));
    return l;
}

Document Doc(std::vector<Layer> layers, uint16_t mode = 3, uint16_t depth = 8)
{
    // Mode 1 gets one colour channel and every other mode three. The canvas is 2 x 1.
    const uint16_t colours = mode == 1 ? 1 : 3;
    Document d = MakeDoc(mode, colours, depth, 2, 1);
    d.layers = std::move(layers);
    // With no merged image data, the result has to come from composing the layers.
    d.noImageData = true;
    return d;
}

void Expect(const char* name, const Document& d, std::vector<uint32_t> expected,
            uint32_t code = 0)
{
    XBitmap bmp;
    // 32 bits per pixel, so that PixelAt results compare against Argb values.
    const uint32_t got = LoadPsd(d.Build(), bmp, [](XBitmapLoadInfo& r) { r.bitsPerPixel = 32; });
    ASSERT_EQ(got, code) << name;
    // When a failure is expected, only the code is checked.
    if (code != 0)
        return;
    for (size_t x = 0; x < expected.size(); ++x) {
        const uint32_t p = PixelAt(bmp, int(x), 0), e = expected[x];
        // A transparent expected pixel checks alpha alone, whatever its colour.
        if ((e >> 24) == 0)
            EXPECT_EQ(p >> 24, 0u) << name << " pixel " << x;
        else
            EXPECT_EQ(p, e) << name << " pixel " << x << std::hex << " got " << p << " expected " << e;
    }
}

Bytes U16Block(const char* key, uint16_t v)
{
    // The block data is one big-endian 16-bit value.
    return Block(key, Out().U16(v).b, false);
}

}  // namespace

TEST(PsdAdjustDocuments, EightBitRgb)
{
    // Inverting 100 gives 155.
    const Bytes nvrt = Block("nvrt", {}, false);
    const Layer under = Colour(100, 100, 100, 0, 2);
    Expect("invert", Doc({under, Adjustment(nvrt)}), {Argb(255, 155, 155, 155), Argb(255, 155, 155, 155)});
    // 100 + 128 / 255 x (155 - 100) = 127.6
    Expect("invert at opacity 128", Doc({under, Adjustment(nvrt, "norm", 128)}),
           {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)});
    {
        Layer half = Adjustment(nvrt);
        // Fill iOpa 128 gives the same 127.6, rounded to 128, as opacity 128.
        half.blocks.push_back(ByteBlock("iOpa", 128));
        Expect("invert at fill 128", Doc({under, half}), {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)});
    }
    // multiply of 155 over 100: 155 x 100 / 255 = 60.8
    Expect("invert in multiply", Doc({under, Adjustment(nvrt, "mul ")}), {Argb(255, 61, 61, 61), Argb(255, 61, 61, 61)});
    {
        // A mask that covers the left pixel only.
        Layer masked = Adjustment(nvrt);
        // The mask rectangle spans both columns. Channel -2 holds 255 then 0, so only the left
        // pixel is inverted.
        masked.mask = MaskData(0, 0, 1, 2, 0, 0);
        masked.channels.push_back({-2, ChannelData(RAW, {255, 0}, 2, 1, 1, false)});
        Expect("invert through a mask", Doc({under, masked}), {Argb(255, 155, 155, 155), Argb(255, 100, 100, 100)});
    }
    {
        // Blend-if on the underlying grey: only where it is at most 150.
        Layer bright = Colour(200, 200, 200, 1, 2);
        Layer ranged = Adjustment(nvrt);
        // The underlying grey range is 0..150. The right pixel's underlying 200 lies outside it,
        // so only the left 100 is inverted to 155.
        ranged.blendingRanges = BlendingRanges(0, {0, 0, 255, 255}, {0, 0, 150, 150});
        Expect("invert with blend-if", Doc({under, bright, ranged}),
               {Argb(255, 155, 155, 155), Argb(255, 200, 200, 200)});
    }
    // Alpha is never changed; pixels without alpha are left alone.
    Expect("invert beside a transparent pixel", Doc({Colour(100, 100, 100, 0, 1, 255), Adjustment(nvrt)}),
           {Argb(255, 155, 155, 155), Argb(0, 0, 0, 0)});
    {
        // Clipped to a base that covers the left pixel.
        Layer base = Colour(100, 100, 100, 0, 2);
        // Alpha 255 then 0: the base covers only the left pixel, and the clipped invert acts only
        // there.
        base.channels.push_back({-1, ChannelData(RAW, {255, 0}, 2, 1, 1, false)});
        Layer clipped = Adjustment(nvrt);
        clipped.clipping = 1;
        Expect("invert clipped to its base", Doc({base, clipped}), {Argb(255, 155, 155, 155), Argb(0, 0, 0, 0)});
    }
    {
        Layer hidden = Adjustment(nvrt);
        // With flags 0x02 the layer is hidden, and the pixels stay at 100.
        hidden.flags = 0x02;
        Expect("a hidden adjustment", Doc({under, hidden}), {Argb(255, 100, 100, 100), Argb(255, 100, 100, 100)});
    }
    // 128 meets the level and turns white; 127 turns black.
    Expect("threshold 128", Doc({Colour(128, 128, 128, 0, 1), Colour(127, 127, 127, 1, 2), Adjustment(U16Block("thrs", 128))}),
           {Argb(255, 255, 255, 255), Argb(255, 0, 0, 0)});
    // Two levels split between 127 and 128.
    Expect("posterize 2", Doc({Colour(127, 127, 127, 0, 1), Colour(128, 128, 128, 1, 2), Adjustment(U16Block("post", 2))}),
           {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)});
    Expect("levels: composite to 128", Doc({Colour(10, 200, 90, 0, 2), Adjustment(Block("levl", Levels({0, 255, 128, 128, 100}), false))}),
           {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)});
    // Bit 0x2 raises red alone, from 128 to 200.
    Expect("curves: red raised", Doc({Colour(128, 128, 128, 0, 2), Adjustment(Block("curv", Curves(0x2, {{0, 0}, {128, 200}, {255, 255}}), false))}),
           {Argb(255, 200, 128, 128), Argb(255, 200, 128, 128)});
    Expect("brightness 20", Doc({under, Adjustment(Block("brit", Out().Raw(I16s({20, 0, 128})).U8(0).b, false))}),
           {Argb(255, 120, 120, 120), Argb(255, 120, 120, 120)});
    // Same settings as the pixel test: 200, 100, 50 gives 120.
    Expect("black and white", Doc({Colour(200, 100, 50, 0, 2), Adjustment(Block("blwh", BlackWhite(40), false))}),
           {Argb(255, 120, 120, 120), Argb(255, 120, 120, 120)});
    // The red node of the table test, reproduced inside a document.
    Expect("vibrance 25", Doc({Colour(255, 128, 128, 0, 2), Adjustment(Block("vibA", Desc({DescLong("vibrance", 25)}), false))}),
           {Argb(255, 255, 123, 123), Argb(255, 255, 123, 123)});
    // The inverting device link of the reader test.
    Expect("colour lookup", Doc({Colour(10, 100, 250, 0, 2), Adjustment(Block("clrL", ColorLookup(InvertingDeviceLink()), false))}),
           {Argb(255, 245, 155, 5), Argb(255, 245, 155, 5)});
    Expect("gradient map, black to white reversed",
           Doc({under, Adjustment(Block("grdm", GradientMap("Gcls", kBlackToWhite, 0, true), false))}),
           {Argb(255, 155, 155, 155), Argb(255, 155, 155, 155)});
    // Gradient map at half opacity in its transparency stops: 100 + 128 / 255 x 55 = 127.6
    Expect("gradient map with a transparency of 128",
           Doc({under, Adjustment(Block("grdm", GradientMap("Gcls", kBlackToWhite, 0, true, 0, 0, {{0, 50, 128}}), false))}),
           {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)});
    // The identity flag leaves the pixels untouched.
    Expect("an identity hue/saturation is not applied",
           Doc({Colour(200, 100, 50, 0, 2), Adjustment(Block("hue2", HueSat(false, {0, 0, 0}, {0, 0, 0}), false))}),
           {Argb(255, 200, 100, 50), Argb(255, 200, 100, 50)});
    Expect("hue turned 120 degrees", Doc({Colour(200, 0, 0, 0, 2), Adjustment(Block("hue2", HueSat(false, {0, 0, 0}, {120, 0, 0}), false))}),
           {Argb(255, 0, 200, 0), Argb(255, 0, 200, 0)});

    // What is not reproduced still answers 0xBAD2000B.
    Expect("per-range hue/saturation", Doc({under, Adjustment(Block("hue2", HueSat(false, {0, 0, 0}, {0, 0, 0}, 9), false))}),
           {}, XBMP_ERR_UNSUPPORTED_FORMAT);
    Expect("an input profile as a colour lookup", Doc({under, Adjustment(Block("clrL", ColorLookup(InputProfile()), false))}),
           {}, XBMP_ERR_UNSUPPORTED_FORMAT);
    {
        Layer base = Colour(100, 100, 100, 0, 2);
        Layer clipped = Colour(50, 50, 50, 0, 2);
        clipped.clipping = 1;
        // An adjustment that serves as the base of a clipped layer is refused with the
        // unsupported-format code.
        Expect("an adjustment as a clipping base", Doc({base, Adjustment(nvrt), clipped}), {}, XBMP_ERR_UNSUPPORTED_FORMAT);
    }
}

TEST(PsdAdjustDocuments, SixteenBitAndGrayscale)
{
    // A bps 2 layer, 100 x 257 per sample.
    const Layer under16 = Colour(100, 100, 100, 0, 2, -1, 2);
    // The 16-bit document read at 32 bits per pixel gives the same 155 as at 8 bits.
    Expect("invert at 16 bits", Doc({under16, Adjustment(Block("nvrt", {}, false))}, 3, 16),
           {Argb(255, 155, 155, 155), Argb(255, 155, 155, 155)});
    Expect("levels at 16 bits: composite to 128",
           Doc({under16, Adjustment(Block("levl", Levels({0, 255, 128, 128, 100}), false))}, 3, 16),
           {Argb(255, 128, 128, 128), Argb(255, 128, 128, 128)});
    // 128 x 257 is 16448.25 of 32768 and falls short of the level 16449; 129 passes it.
    Expect("threshold at 16 bits", Doc({Colour(129, 129, 129, 0, 1, -1, 2), Colour(127, 127, 127, 1, 2, -1, 2),
                                        Adjustment(U16Block("thrs", 128))}, 3, 16),
           {Argb(255, 255, 255, 255), Argb(255, 0, 0, 0)});
    Expect("posterize 2 at 16 bits", Doc({Colour(127, 127, 127, 0, 1, -1, 2), Colour(128, 128, 128, 1, 2, -1, 2),
                                          Adjustment(U16Block("post", 2))}, 3, 16),
           {Argb(255, 0, 0, 0), Argb(255, 255, 255, 255)});
    {
        Out o;
        // Three rows of five values, the fourth in each skipped. Red takes blue at 100, green
        // keeps green, and blue takes red, so red and blue swap.
        o.U16(1).U16(0).Raw(I16s({0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 0}));
        Expect("channel mixer at 16 bits: red from blue", Doc({Colour(10, 100, 250, 0, 2, -1, 2), Adjustment(Block("mixr", o.b, false))}, 3, 16),
               {Argb(255, 250, 100, 10), Argb(255, 250, 100, 10)});
    }
    Expect("hue turned 120 degrees at 16 bits",
           Doc({Colour(200, 0, 0, 0, 2, -1, 2), Adjustment(Block("hue2", HueSat(false, {0, 0, 0}, {120, 0, 0}), false))}, 3, 16),
           {Argb(255, 0, 200, 0), Argb(255, 0, 200, 0)});
    Expect("gradient map at 16 bits", Doc({under16, Adjustment(Block("grdm", GradientMap("Gcls", kBlackToWhite, 0, true), false))}, 3, 16),
           {Argb(255, 155, 155, 155), Argb(255, 155, 155, 155)});
    // Vibrance is refused at 16 bits.
    Expect("vibrance at 16 bits", Doc({under16, Adjustment(Block("vibA", Desc({DescLong("vibrance", 5)}), false))}, 3, 16),
           {}, XBMP_ERR_UNSUPPORTED_FORMAT);

    // One-channel grey layers: 128 on the left, 127 on the right.
    const Layer grey = Colour(128, 0, 0, 0, 1, -1, 1, 1);
    const Layer dark = Colour(127, 0, 0, 1, 2, -1, 1, 1);
    Expect("grayscale threshold", Doc({grey, dark, Adjustment(U16Block("thrs", 128))}, 1, 8),
           {Argb(255, 255, 255, 255), Argb(255, 0, 0, 0)});
    // Invert swaps them: 255 - 128 = 127 and 255 - 127 = 128.
    Expect("grayscale invert", Doc({grey, dark, Adjustment(Block("nvrt", {}, false))}, 1, 8),
           {Argb(255, 127, 127, 127), Argb(255, 128, 128, 128)});
    Expect("grayscale hue/saturation", Doc({grey, Adjustment(Block("hue2", HueSat(false, {0, 0, 0}, {120, 0, 0}), false))}, 1, 8),
           {}, XBMP_ERR_UNSUPPORTED_FORMAT);
    // A stop with a colour value in a grayscale document is refused.
    Expect("a coloured gradient map in a grayscale document",
           Doc({grey, Adjustment(Block("grdm", GradientMap("Gcls", {{0, 50, 0, 65535, 0, 0}, {4096, 50, 0, 0, 0, 0}}), false))}, 1, 8),
           {}, XBMP_ERR_UNSUPPORTED_FORMAT);
    // At 32 bits even a lone threshold is refused.
    Expect("threshold at 32 bits", Doc({Adjustment(U16Block("thrs", 128))}, 3, 32), {}, XBMP_ERR_UNSUPPORTED_FORMAT);
}
