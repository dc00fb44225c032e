// Channel image data: raw, PackBits, deflate and deflate with prediction, cut to destination
// rectangles; the sizes that must not wrap.
#include "tests/image/psd/psd_test_util.h"

#include "image/psd/psd_channel.h"

using namespace psdw;

namespace {

PsdRect Rect(int top, int left, int bottom, int right)
{
    PsdRect r;
    r.top = top;
    r.left = left;
    r.bottom = bottom;
    r.right = right;
    return r;
}

struct Decoded {
    uint32_t code = 0;
    Bytes out;
    int64_t position = 0;
};
Decoded Decode(const Bytes& data, const PsdRect& src, const PsdRect& dst, int bps = 1, bool psb = false,
               int compression = -1)
{
    BytesStream s(data);
    Decoded d;
    d.code = PsdReadChannelData(s, psb, bps, src, dst, d.out, compression);
    d.position = s.GetPosition();
    return d;
}

TEST(PsdChannel, EveryCompressionWholeAndCut)
{
    const int w = 5, h = 4;
    for (int bps : {1, 2, 4})
        for (Compression c : {RAW, RLE, ZIP, ZIP_PREDICTED})
            for (bool psb : {false, true}) {
                if (c == RLE && bps != 1)
                    continue;
                SCOPED_TRACE(testing::Message() << "bps " << bps << " compression " << c << " psb " << psb);
                const Bytes plane = MakePlane(w, h, bps, [](int x, int y) { return uint32_t(0x01020304u * (x + 1) + 0x1111u * y); });
                Bytes data = ChannelData(c, plane, w, h, bps, psb);
                data.push_back(0xEE);   // whatever follows the channel
                const PsdRect src = Rect(10, 20, 10 + h, 20 + w);
                Decoded whole = Decode(data, src, src, bps, psb);
                ASSERT_EQ(whole.code, 0u);
                EXPECT_EQ(whole.out, plane);
                EXPECT_EQ(whole.position, int64_t(data.size()) - 1);
                // One column off each side, the first row off.
                Decoded cut = Decode(data, src, Rect(11, 21, 10 + h, 19 + w), bps, psb);
                ASSERT_EQ(cut.code, 0u);
                Bytes expected;
                for (int y = 1; y < h; ++y)
                    expected.insert(expected.end(), plane.begin() + (y * w + 1) * bps, plane.begin() + (y * w + w - 1) * bps);
                EXPECT_EQ(cut.out, expected);
            }
}

TEST(PsdChannel, PackBitsEdges)
{
    const PsdRect src = Rect(0, 0, 1, 4);
    struct Case {
        const char* name;
        Bytes packed;
        uint32_t code;
        Bytes row;
    };
    const Case cases[] = {
        {"literal", {3, 1, 2, 3, 4}, 0, {1, 2, 3, 4}},
        {"repeat", {253, 9}, 0, {9, 9, 9, 9}},
        {"lone 128 at the end", {253, 9, 128}, 0, {9, 9, 9, 9}},
        {"128 skipped", {128, 1, 1, 2, 0, 3, 0, 4}, 0, {1, 2, 3, 4}},
        {"repeat header at the end", {1, 1, 2, 200}, XBMP_ERR_DECODE, {}},
        {"copy past the bytes", {5, 1, 2}, XBMP_ERR_DECODE, {}},
        {"overfill", {252, 9}, XBMP_ERR_CORRUPT, {}},
        {"short row", {254, 9}, XBMP_ERR_CORRUPT, {}},
    };
    for (const Case& c : cases) {
        Out o;
        o.U16(1).U16(uint32_t(c.packed.size())).Raw(c.packed);
        Decoded d = Decode(o.b, src, src);
        EXPECT_EQ(d.code, c.code) << c.name;
        if (!c.code) {
            EXPECT_EQ(d.out, c.row) << c.name;
        }
    }
    // A row count of 0 fails, even for a row that would be empty.
    EXPECT_EQ(Decode(Out().U16(1).U16(0).b, src, src).code, XBMP_ERR_CORRUPT);
    EXPECT_EQ(Decode(Out().U16(1).U16(0).b, Rect(0, 0, 1, 0), Rect(0, 0, 1, 0)).code, XBMP_ERR_CORRUPT);
    // Counts and data beyond the stream.
    EXPECT_EQ(Decode(Out().U16(1).U16(9).Raw({253, 9}).b, src, src).code, XBMP_ERR_CORRUPT);
    EXPECT_EQ(Decode(Out().U16(1).U8(0).b, src, src).code, XBMP_ERR_CORRUPT);
    // In PSB the counts are 4 bytes.
    Decoded psb = Decode(Out().U16(1).U32(2).Raw({253, 9}).b, src, src, 1, true);
    EXPECT_EQ(psb.code, 0u);
    EXPECT_EQ(psb.out, (Bytes{9, 9, 9, 9}));
}

TEST(PsdChannel, DeflateMustEndWithThePlane)
{
    const PsdRect src = Rect(0, 0, 3, 4);
    const Bytes plane = MakePlane(4, 3, 1, [](int x, int y) { return uint32_t(x * 16 + y); });
    Bytes longer = plane, shorter = plane;
    longer.push_back(7);
    shorter.pop_back();
    struct Case {
        const char* name;
        Bytes data;
        uint32_t code;
    };
    const Case cases[] = {
        {"exact", Out().U16(2).Raw(Deflate(plane)).b, 0},
        {"one byte more", Out().U16(2).Raw(Deflate(longer)).b, XBMP_ERR_CORRUPT},
        {"one byte less", Out().U16(2).Raw(Deflate(shorter)).b, XBMP_ERR_CORRUPT},
        {"cut stream", [&] {
             Bytes b = Out().U16(2).Raw(Deflate(plane)).b;
             b.resize(b.size() - 3);
             return b;
         }(), XBMP_ERR_CORRUPT},
        {"not zlib", Out().U16(2).Raw(Bytes(20, 0x55)).b, XBMP_ERR_CORRUPT},
        {"compression 4", Out().U16(4).Raw(plane).b, XBMP_ERR_UNSUPPORTED_FORMAT},
        {"raw short", Out().U16(0).Raw(shorter).b, XBMP_ERR_CORRUPT},
        {"no compression word", Bytes{0}, XBMP_ERR_CORRUPT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.data, src, src).code, c.code) << c.name;
    // Rows outside the destination are inflated too, but a short stream still fails there.
    EXPECT_EQ(Decode(Out().U16(2).Raw(Deflate(shorter)).b, src, Rect(0, 0, 1, 4)).code, XBMP_ERR_CORRUPT);
    // The compression may come from the caller.
    EXPECT_EQ(Decode(Deflate(plane), src, src, 1, false, 2).out, plane);
}

TEST(PsdChannel, PredictionUndone)
{
    // 16-bit: sums of whole samples modulo 65536.
    std::vector<uint8_t> row = {0x00, 0x10, 0xFF, 0xF8, 0x00, 0x09}, scratch;
    PsdUndoPrediction(row, scratch, 2);
    EXPECT_EQ(row, (std::vector<uint8_t>{0x00, 0x10, 0x00, 0x08, 0x00, 0x11}));
    // 32-bit: the running byte sum, then the bytes regrouped: two floats 1.0 (3F800000) and
    // -2.0 (C0000000) stored as first bytes 3F C0, second 80 00, third 00 00, fourth 00 00.
    std::vector<uint8_t> grouped = {0x3F, 0xC0, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> deltas(grouped.size());
    deltas[0] = grouped[0];
    for (size_t i = 1; i < grouped.size(); ++i)
        deltas[i] = uint8_t(grouped[i] - grouped[i - 1]);
    PsdUndoPrediction(deltas, scratch, 4);
    EXPECT_EQ(deltas, (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00}));
    // 8-bit: the running byte sum.
    std::vector<uint8_t> bytes = {10, 5, 251};
    PsdUndoPrediction(bytes, scratch, 1);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{10, 15, 10}));
}

// A plane that cannot be held: 300000 x 300000 samples of 4 bytes. Computed in 32 bits these
// sizes wrap; the decoder refuses them before it allocates.
TEST(PsdChannel, SizesDoNotWrap)
{
    const PsdRect huge = Rect(0, 0, 300000, 300000);
    EXPECT_EQ(Decode(Out().U16(0).b, huge, huge, 4).code, XBMP_ERR_TOO_LARGE);
    // 65536 x 16385 x 4 bytes wraps to 262144 in 32 bits; the raw data is then missing.
    const PsdRect wraps = Rect(0, 0, 16385, 65536);
    EXPECT_EQ(Decode(Out().U16(0).Zeros(262144).b, wraps, Rect(0, 0, 1, 65536), 4).code, XBMP_ERR_CORRUPT);
    // A destination outside the source is refused.
    EXPECT_EQ(Decode(Out().U16(0).Zeros(4).b, Rect(0, 0, 1, 4), Rect(0, 0, 2, 4)).code, XBMP_ERR_CORRUPT);
}

}  // namespace
