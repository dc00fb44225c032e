// Opening PSD and PSB documents: header rules, colour modes and the request fields, the
// colour-mode data, the image resources, the layer-and-mask section and the artboard survey.
#include "tests/image/psd/psd_test_util.h"

#include "common/buffer.h"
#include "image/exif.h"

using namespace psdw;

namespace {

Bytes Build(const Document& d)
{
    return d.Build();
}

// Each case starts from a valid 3-channel 8-bit RGB document and changes one header field. The
// size rows show two caps: a PSD passes at 30000 on a side and fails at 30001, while a PSB
// (version 2) passes at 300000 and fails at 300001. So 40000 wide is accepted only as a PSB. Zero
// sizes, 0 or 57 channels, depth 4 and a nonzero reserved byte are all refused.
TEST(PsdOpen, HeaderRules)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        uint32_t code;
    };
    const Case cases[] = {
        {"valid", [](Document&) {}, 0},
        {"version 3", [](Document& d) { d.version = 3; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"version 0", [](Document& d) { d.version = 0; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"width 0", [](Document& d) { d.width = 0; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"height 0", [](Document& d) { d.height = 0; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"psd 30000 x 30000", [](Document& d) { d.width = d.height = 30000; d.noImageData = true; }, 0},
        {"psd 30001 wide", [](Document& d) { d.width = 30001; d.noImageData = true; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"psd 30001 high", [](Document& d) { d.height = 30001; d.noImageData = true; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"psb 300000 x 300000", [](Document& d) { d.version = 2; d.width = d.height = 300000; d.noImageData = true; }, 0},
        {"psb 300001", [](Document& d) { d.version = 2; d.width = 300001; d.noImageData = true; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"psb 40000 x 1000", [](Document& d) { d.version = 2; d.width = 40000; d.height = 1000; d.noImageData = true; }, 0},
        {"psd 40000 x 1000", [](Document& d) { d.width = 40000; d.height = 1000; d.noImageData = true; }, XBMP_ERR_EXCEEDS_LIMIT},
        {"0 channels", [](Document& d) { d.channels = 0; }, XBMP_ERR_PARSE},
        {"57 channels", [](Document& d) { d.channels = 57; }, XBMP_ERR_PARSE},
        {"depth 4", [](Document& d) { d.depth = 4; }, XBMP_ERR_UNSUPPORTED_BPP},
        {"reserved byte", [](Document& d) { d.reserved[5] = 1; }, XBMP_ERR_PARSE},
    };
    for (const Case& c : cases) {
        Document d = MakeDoc(3, 3, 8);
        c.change(d);
        EXPECT_EQ(OpenPsd(Build(d))->code, c.code) << c.name;
    }
    // Two checks outside the table, both failing to parse: a wrong last signature byte, and a file
    // cut to 25 bytes, one short of the 26-byte header.
    Bytes sig = Build(MakeDoc(3, 3, 8));
    sig[3] = 'X';
    EXPECT_EQ(OpenPsd(sig)->code, XBMP_ERR_PARSE);
    EXPECT_EQ(OpenPsd(Bytes(sig.begin(), sig.begin() + 25))->code, XBMP_ERR_PARSE);
}

// Each row gives mode, channels, depth, expected code and, for accepted rows, the expected source
// format and natural bits. Modes follow the PSD numbering: 0 bitmap, 1 grayscale, 2 indexed, 3
// RGB, 4 CMYK, 7 multichannel, 8 duotone, 9 Lab. Modes 5, 6 and 10 are refused outright.
TEST(PsdOpen, ModesChannelsAndDepths)
{
    struct Case {
        uint16_t mode, channels, depth;
        uint32_t code;
        int format, bits;
    };
    // A channel beyond the colour channels raises the bits from 24 to 32 for gray, RGB and Lab;
    // RGB with 4 channels, for example, gives 32. RGB with 5 channels at 8 bits matches the
    // 4-channel row, but at 32 bits it is refused. CMYK with 6 channels stays at 24 bits with the
    // 4-channel format. Multichannel takes 3 to 7 channels at 24 bits and refuses 8.
    const Case cases[] = {
        {0, 1, 1, 0, 60, 24},   {0, 1, 8, XBMP_ERR_PARSE, 0, 0},    {0, 2, 1, XBMP_ERR_PARSE, 0, 0},
        {1, 1, 8, 0, 65, 24},   {1, 1, 16, 0, 69, 24},              {1, 2, 8, 0, 72, 32},
        {1, 2, 16, 0, 73, 32},  {1, 3, 8, XBMP_ERR_PARSE, 0, 0},    {1, 1, 1, XBMP_ERR_PARSE, 0, 0},
        {1, 1, 32, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},
        {2, 1, 8, 0, 112, 24},  {2, 2, 8, XBMP_ERR_PARSE, 0, 0},    {2, 1, 16, XBMP_ERR_PARSE, 0, 0},
        {3, 3, 8, 0, 4, 24},    {3, 3, 16, 0, 12, 24},              {3, 3, 32, 0, 28, 24},
        {3, 4, 8, 0, 6, 32},    {3, 4, 16, 0, 13, 32},              {3, 4, 32, 0, 29, 32},
        {3, 5, 8, 0, 6, 32},    {3, 2, 8, XBMP_ERR_PARSE, 0, 0},    {3, 3, 1, XBMP_ERR_PARSE, 0, 0},
        {3, 5, 32, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
        {4, 4, 8, 0, 31, 24},   {4, 5, 8, 0, 32, 32},               {4, 5, 16, 0, 35, 32},
        {4, 4, 16, 0, 33, 24},  {4, 6, 8, 0, 31, 24},               {4, 3, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
        {4, 4, 32, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},                 {4, 4, 1, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},
        {7, 3, 8, 0, 4, 24},    {7, 7, 8, 0, 4, 24},                {7, 8, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
        {7, 3, 16, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},
        {8, 1, 8, 0, 4, 24},    {8, 2, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
        {8, 1, 16, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},
        {9, 3, 8, 0, 75, 24},   {9, 3, 16, 0, 77, 24},              {9, 4, 8, 0, 76, 32},
        {9, 4, 16, 0, 78, 32},  {9, 2, 8, XBMP_ERR_PARSE, 0, 0},    {9, 3, 32, XBMP_ERR_UNSUPPORTED_BPP, 0, 0},
        {5, 3, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},               {6, 3, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
        {10, 3, 8, XBMP_ERR_UNSUPPORTED_FORMAT, 0, 0},
    };
    for (const Case& c : cases) {
        auto o = OpenPsd(Build(MakeDoc(c.mode, c.channels, c.depth)));
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " channels " << c.channels << " depth " << c.depth);
        // ASSERT returns from the whole test body on a mismatch, so no request field of a wrongly
        // opened document is read.
        ASSERT_EQ(o->code, c.code);
        // Refused rows carry no format or bits to compare.
        if (c.code)
            continue;
        EXPECT_EQ(o->r.sourceFormat, c.format);
        EXPECT_EQ(o->r.naturalBitsPerPixel, c.bits);
        EXPECT_TRUE(o->r.convertsDepth);
        EXPECT_EQ(o->r.width, 4);
        EXPECT_EQ(o->r.previewAvailable, c.mode == 3);
        EXPECT_EQ(o->r.highPrecisionSource, c.mode == 3 && c.depth == 32);
        EXPECT_FALSE(o->r.canDecodeScaled);
    }
}

// Indexed documents need exactly 768 bytes of colour-mode data; one byte short, one byte long or
// none at all fails to decode. The duotone cases each change the size or one byte of the default
// duotone data, and every such change is unsupported. RGB data of any content are skipped.
TEST(PsdOpen, ColorModeData)
{
    struct Case {
        const char* name;
        uint16_t mode;
        std::function<void(Document&)> change;
        uint32_t code;
    };
    // Two ink colours as three 16-bit components each: 65535 red for the first ink and 65535 blue
    // for the second. over, all zero, supplies the third colour.
    const uint16_t two[2][3] = {{65535, 0, 0}, {0, 0, 65535}};
    const uint16_t over[3] = {0, 0, 0};
    const Case cases[] = {
        {"indexed 768", 2, [](Document&) {}, 0},
        {"indexed 767", 2, [](Document& d) { d.colorModeData.resize(767); }, XBMP_ERR_DECODE},
        {"indexed 769", 2, [](Document& d) { d.colorModeData.resize(769); }, XBMP_ERR_DECODE},
        {"indexed none", 2, [](Document& d) { d.colorModeData.clear(); }, XBMP_ERR_DECODE},
        {"duotone 523", 8, [](Document& d) { d.colorModeData.resize(523); }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone none", 8, [](Document& d) { d.colorModeData.clear(); }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone two inks", 8, [&](Document& d) { d.colorModeData = DuotoneData(2, two, over); }, 0},
        {"duotone version 2", 8, [](Document& d) { d.colorModeData[1] = 2; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone 3 inks", 8, [](Document& d) { d.colorModeData[3] = 3; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone curve", 8, [](Document& d) { d.colorModeData[300 + 3] = 51; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone curve tail", 8, [](Document& d) { d.colorModeData[300 + 27] = 1; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone colour space", 8, [](Document& d) { d.colorModeData[5] = 2; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"duotone fourth component", 8, [](Document& d) { d.colorModeData[13] = 1; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"rgb skipped", 3, [](Document& d) { d.colorModeData = Bytes(10, 7); }, 0},
    };
    for (const Case& c : cases) {
        // Indexed and duotone documents get one channel and RGB gets three, matching accepted rows
        // of the mode table.
        Document d = MakeDoc(c.mode, c.mode == 3 ? 3 : 1, 8);
        c.change(d);
        EXPECT_EQ(OpenPsd(Build(d))->code, c.code) << c.name;
    }
    // A length beyond the file.
    Bytes f = Build(MakeDoc(3, 3, 8));
    f.resize(26 + 4);
    f[26] = 0x7F;
    EXPECT_EQ(OpenPsd(f)->code, XBMP_ERR_DECODE);
    // The palette in its planar order.
    auto o = OpenPsd(Build(MakeDoc(2, 1, 8)));
    ASSERT_EQ(o->code, 0u);
    EXPECT_EQ(o->psd.palette.count, 256);
    EXPECT_EQ(o->psd.palette.red[10], 10);
    EXPECT_EQ(o->psd.palette.green[10], 245);
    EXPECT_EQ(o->psd.palette.blue[10], 5);
    // Duotone inks in linear light: pure red, then pure blue, then black overprint.
    Document duo = MakeDoc(8, 1, 8);
    duo.colorModeData = DuotoneData(2, two, over);
    auto od = OpenPsd(Build(duo));
    ASSERT_EQ(od->code, 0u);
    // Two inks yield three colours, the inks plus the overprint, while duotoneInkCount counts only
    // the inks.
    ASSERT_EQ(od->psd.inkColors.size(), 3u);
    EXPECT_EQ(od->psd.duotoneInkCount, 2);
    EXPECT_DOUBLE_EQ(od->psd.inkColors[0].r, 1.0);
    EXPECT_DOUBLE_EQ(od->psd.inkColors[1].b, 1.0);
}

TEST(PsdOpen, ImageResources)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        uint32_t code;
    };
    // Resource(id, data, name, signature) writes one block. Unknown ids, names and empty data are
    // accepted. These are refused: a block signed MeSa, a data or name length reaching past the
    // section, and an alpha-name string longer than its data (5 characters claimed, 2 present).
    const Case cases[] = {
        {"none", [](Document&) {}, 0},
        {"unknown id", [](Document& d) { d.resources = {Resource(1234, {1, 2, 3}, "name")}; }, 0},
        {"empty data", [](Document& d) { d.resources = {Resource(1039, {})}; }, 0},
        {"other signature", [](Document& d) { d.resources = {Resource(1234, {1, 2}, "", "MeSa")}; }, XBMP_ERR_PARSE},
        {"data past the section", [](Document& d) {
             // rawResources writes resourceSection byte for byte, so a block can be cut. Dropping
             // two bytes leaves only 2 of the 4 declared data bytes.
             d.rawResources = true;
             d.resourceSection = Resource(1234, {1, 2, 3, 4});
             d.resourceSection.resize(d.resourceSection.size() - 2);
         }, XBMP_ERR_PARSE},
        {"name past the section", [](Document& d) {
             d.rawResources = true;
             d.resourceSection = Resource(1234, {}, "abc");
             // Byte 6 follows the 4-byte signature and 2-byte id, so it is the name's length byte;
             // 200 claims more characters than the section holds.
             d.resourceSection[6] = 200;
         }, XBMP_ERR_PARSE},
        {"alpha name overruns", [](Document& d) { d.resources = {Resource(1006, {5, 'a', 'b'})}; }, XBMP_ERR_PARSE},
    };
    for (const Case& c : cases) {
        Document d = MakeDoc(3, 3, 8);
        c.change(d);
        EXPECT_EQ(OpenPsd(Build(d))->code, c.code) << c.name;
    }
    // Leftover bytes behind the last block, 1 to 11 of them, refuse the document.
    for (int extra = 1; extra <= 12; ++extra) {
        Document d = MakeDoc(3, 3, 8);
        d.rawResources = true;
        d.resourceSection = Resource(1234, {1, 2});
        d.resourceSection.resize(d.resourceSection.size() + size_t(extra), 0);
        // A block with an empty name takes 12 bytes: signature 4, id 2, name padded to 2, length
        // 4. So 12 zero bytes headed by the signature form a whole block with zero data, while 1
        // to 11 stray bytes cannot.
        if (extra == 12)
            memcpy(d.resourceSection.data() + d.resourceSection.size() - 12, "8BIM", 4);   // a whole empty block
        EXPECT_EQ(OpenPsd(Build(d))->code, extra == 12 ? 0u : XBMP_ERR_PARSE) << extra;
    }
    // A section length beyond the file.
    Bytes f = Build(MakeDoc(3, 3, 8));
    f.resize(26 + 4 + 4);
    // What remains is the header, a zero colour-mode length and the resource length field. 50 in
    // its low byte asks for 50 bytes the file no longer has.
    f[33] = 50;
    EXPECT_EQ(OpenPsd(f)->code, XBMP_ERR_PARSE);
}

TEST(PsdOpen, ResourcesReachTheRequest)
{
    Document d = MakeDoc(3, 3, 8);
    const Bytes profile = LcmsSrgbProfile();
    // An EXIF block with one IFD whose orientation tag 0x0112 holds 6. It reaches r.exif only
    // because the callback below sets readExif.
    TiffWriter exif(true);
    const int ifd = exif.AddIfd();
    exif.Short(ifd, 0x0112, 6);
    // Version information (1057) is a 4-byte version followed by a merged-data flag. {0,0,0,1,0,0}
    // is version 1 with the flag clear, which is why hasMergedImage turns false. The profile block
    // (1039) must come back byte for byte as the embedded profile.
    d.resources = {Resource(1006, {2, 'a', 'b', 1, 'c'}), Resource(1006, {1, 'x', 1, 'y', 1, 'z'}),
                   Resource(1039, profile), Resource(1058, exif.Build()),
                   Resource(1057, {0, 0, 0, 1, 0, 0})};
    auto o = OpenPsd(Build(d), [](XBitmapLoadInfo& r) { r.readExif = true; });
    ASSERT_EQ(o->code, 0u);
    EXPECT_EQ(o->psd.alphaNameCount, 2);
    EXPECT_TRUE(o->psd.hasIccProfile);
    ASSERT_TRUE(o->r.embeddedProfile);
    EXPECT_EQ(Bytes(o->r.embeddedProfile->data, o->r.embeddedProfile->data + o->r.embeddedProfile->size), profile);
    ASSERT_TRUE(o->r.exif);
    EXPECT_EQ(o->r.exif->GetOrientation(), 6);
    EXPECT_FALSE(o->psd.hasMergedImage);   // version information: no real merged data
    EXPECT_EQ(o->r.naturalBitsPerPixel, 24);

    // Version information of another version, or too short, is ignored.
    for (const Bytes& info : {Bytes{0, 0, 0, 2, 0}, Bytes{0, 0, 0, 1}}) {
        Document v = MakeDoc(3, 3, 8);
        v.resources = {Resource(1057, info)};
        auto ov = OpenPsd(Build(v));
        ASSERT_EQ(ov->code, 0u);
        EXPECT_TRUE(ov->psd.hasMergedImage);
    }
}

TEST(PsdOpen, MultichannelInks)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        uint32_t code;
    };
    // A multichannel document needs exactly one display-information block (1077) with one entry
    // per channel, here three. A missing block, one entry, a changed version, opacity or kind are
    // unsupported; a second block is corrupt.
    const Case cases[] = {
        {"three inks", [](Document&) {}, 0},
        {"no display information", [](Document& d) { d.resources.clear(); }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"a second display information", [](Document& d) { d.resources.push_back(d.resources[0]); }, XBMP_ERR_CORRUPT},
        {"wrong length", [](Document& d) { d.resources = {Resource(1077, DisplayInfo({{0, 0, 0}}))}; }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"version 2", [](Document& d) {
             Bytes b = DisplayInfo({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
             // Byte 3 is the low byte of the leading 4-byte version.
             b[3] = 2;
             d.resources = {Resource(1077, b)};
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"opacity 50", [](Document& d) {
             Bytes b = DisplayInfo({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
             // Entries start after the 4-byte version. Byte 11 of the first entry is the low byte
             // of its 2-byte opacity, set here to 50.
             b[4 + 11] = 50;
             d.resources = {Resource(1077, b)};
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"kind 1", [](Document& d) {
             Bytes b = DisplayInfo({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
             // Byte 12 of the first entry is its kind byte, set here to 1.
             b[4 + 12] = 1;
             d.resources = {Resource(1077, b)};
         }, XBMP_ERR_UNSUPPORTED_FORMAT},
    };
    for (const Case& c : cases) {
        Document d = MakeDoc(7, 3, 8);
        c.change(d);
        EXPECT_EQ(OpenPsd(Build(d))->code, c.code) << c.name;
    }
    // Display information of an RGB document is not read.
    Document rgb = MakeDoc(3, 3, 8);
    // Three bytes that would fail every multichannel check, yet mode 3 opens.
    rgb.resources = {Resource(1077, {1, 2, 3})};
    EXPECT_EQ(OpenPsd(Build(rgb))->code, 0u);
}

TEST(PsdOpen, LayerSectionAndMergedImage)
{
    // The stream goes back to the section's length field; the compression is read.
    Document d = MakeDoc(3, 3, 8);
    d.mergedCompression = 1;
    const Bytes file = Build(d);
    auto o = OpenPsd(file);
    ASSERT_EQ(o->code, 0u);
    // The header (26 bytes), the zero colour-mode length (4) and the zero resource length (4) put
    // the layer section's length field at 34 and its contents at 38. An empty section makes start
    // and end equal.
    EXPECT_EQ(o->positionAfter, 26 + 4 + 4);
    EXPECT_EQ(o->psd.layerSectionStart, 26 + 4 + 4 + 4);
    EXPECT_EQ(o->psd.layerSectionEnd, o->psd.layerSectionStart);
    EXPECT_EQ(o->psd.mergedCompression, 1);
    EXPECT_TRUE(o->psd.hasMergedImage);

    // A section length beyond the file.
    Bytes cut = file;
    // Byte 37 is the low byte of the section length stored at 34 to 37. 0x7F there declares 127
    // bytes the file does not have.
    cut[37] = 0x7F;
    EXPECT_EQ(OpenPsd(cut)->code, XBMP_ERR_DECODE);
    // Two bytes or fewer behind the section: no merged image. With layers the output gets alpha.
    for (int tail : {0, 1, 2, 3}) {
        Document n = MakeDoc(3, 3, 8);
        // Element 1 of the ArtboardLayers set serves as the only layer.
        n.layers = {ArtboardLayers(0, 0, 2, 2, false)[1]};
        n.rawImageData = true;
        n.imageData = Bytes(size_t(tail), 0);
        auto on = OpenPsd(Build(n));
        ASSERT_EQ(on->code, 0u) << tail;
        EXPECT_EQ(on->psd.hasMergedImage, tail == 3) << tail;
        EXPECT_EQ(on->r.naturalBitsPerPixel, tail == 3 ? 24 : 32) << tail;
    }
    // The prefer-layers option asks for alpha when the section holds something.
    Document layered = MakeDoc(3, 3, 8);
    layered.layers = {ArtboardLayers(0, 0, 2, 2, false)[1]};
    // renderLayers yields 32 bits only when the section holds a layer. The layered document gets
    // 32, while d, whose section is empty, stays at 24.
    EXPECT_EQ(OpenPsd(Build(layered), [](XBitmapLoadInfo& r) { r.renderLayers = true; })->r.naturalBitsPerPixel, 32);
    EXPECT_EQ(OpenPsd(Build(d), [](XBitmapLoadInfo& r) { r.renderLayers = true; })->r.naturalBitsPerPixel, 24);
}

TEST(PsdOpen, CmykMergedTransparency)
{
    for (bool negative : {true, false})
        for (uint16_t depth : {8, 16}) {
            // Six CMYK channels with one layer. With negativeCount set, the result matches
            // 5-channel CMYK in the mode table: format 32 at 8 bits or 35 at 16, with 32 bits.
            // Without it, the result matches 4-channel CMYK: 31 or 33 at 24 bits.
            Document d = MakeDoc(4, 6, depth);
            d.layers = {ArtboardLayers(0, 0, 2, 2, false)[1]};
            d.negativeCount = negative;
            auto o = OpenPsd(Build(d));
            ASSERT_EQ(o->code, 0u);
            EXPECT_EQ(o->r.sourceFormat, negative ? (depth == 8 ? 32 : 35) : (depth == 8 ? 31 : 33));
            EXPECT_EQ(o->r.naturalBitsPerPixel, negative ? 32 : 24);
        }
}

TEST(PsdOpen, ArtboardSurvey)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        bool found;
    };
    // The arguments are left, top, right, bottom, a flag set only with version 2, and an optional
    // left edge. No rectangle is found in these cases: a right edge past the 2000-wide canvas,
    // equal left and right, a left of 10.5, layer 1 alone, an extra layer outside the group, layer
    // 2 without its last block, or a grayscale document.
    const Case cases[] = {
        {"artboard", [](Document&) {}, true},
        {"psb artboard", [](Document& d) {
             d.version = 2;
             d.layers = ArtboardLayers(100, 50, 900, 650, true);
         }, true},
        {"whole canvas", [](Document& d) { d.layers = ArtboardLayers(0, 0, 2000, 2000, false); }, true},
        {"right beyond the canvas", [](Document& d) { d.layers = ArtboardLayers(100, 50, 2001, 650, false); }, false},
        {"empty", [](Document& d) { d.layers = ArtboardLayers(100, 50, 100, 650, false); }, false},
        {"left 10.5", [](Document& d) { d.layers = ArtboardLayers(100, 50, 900, 650, false, 10.5); }, false},
        {"one layer", [](Document& d) { d.layers = {d.layers[1]}; }, false},
        {"a layer outside the group", [](Document& d) { d.layers.push_back(ArtboardLayers(0, 0, 1, 1, false)[1]); }, false},
        {"no artboard block", [](Document& d) { d.layers[2].blocks.pop_back(); }, false},
        {"grayscale", [](Document& d) {
             d.mode = 1;
             d.channels = 1;
             d.planes.resize(1);
         }, false},
    };
    for (const Case& c : cases) {
        Document d = MakeDoc(3, 3, 8, 2000, 2000);
        // Four bytes of image data are more than two, so a merged image counts as present whatever
        // the artboard gives.
        d.rawImageData = true;
        d.imageData = Bytes(4, 0);
        d.layers = ArtboardLayers(100, 50, 900, 650, false);
        c.change(d);
        auto o = OpenPsd(Build(d));
        ASSERT_EQ(o->code, 0u) << c.name;
        EXPECT_EQ(o->psd.artboardBounds.IsPresent(), c.found) << c.name;
        if (!c.found)
            continue;
        // A found artboard switches the output to 32 bits and to the artboard's width.
        EXPECT_EQ(o->r.naturalBitsPerPixel, 32) << c.name;
        EXPECT_EQ(int64_t(o->r.width), o->psd.artboardBounds.Width()) << c.name;
    }
    // With left 100, top 50, right 900 and bottom 650, the output is 900 − 100 = 800 wide and 650
    // − 50 = 600 high. The bounds keep their canvas offsets.
    Document d = MakeDoc(3, 3, 8, 2000, 2000);
    d.layers = ArtboardLayers(100, 50, 900, 650, false);
    auto o = OpenPsd(Build(d));
    EXPECT_EQ(o->r.width, 800);
    EXPECT_EQ(o->r.height, 600);
    EXPECT_EQ(o->psd.artboardBounds.left, 100);
    EXPECT_EQ(o->psd.artboardBounds.top, 50);
}

}  // namespace
