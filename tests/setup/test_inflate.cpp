// The deflate decoder: zlib's streams decode to their data whole and in any pieces; the
// block-level rules, limits and error codes on hand-made streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include "setup/inflate.h"
#include "tests/setup/fixtures.h"

namespace {

struct StreamCase {
    const char* name;
    Bytes data;
    int level;
    int strategy;
};

std::vector<StreamCase> StreamCases()
{
    return {
        {"empty", {}, 6, Z_DEFAULT_STRATEGY},
        {"one byte", {42}, 6, Z_DEFAULT_STRATEGY},
        {"text level 6", SampleText(200000, 1), 6, Z_DEFAULT_STRATEGY},
        {"text level 1", SampleText(70000, 2), 1, Z_DEFAULT_STRATEGY},
        {"text level 9", SampleText(70000, 3), 9, Z_DEFAULT_STRATEGY},
        {"random stored", SampleRandom(150000, 4), 0, Z_DEFAULT_STRATEGY},
        {"random level 6", SampleRandom(50000, 5), 6, Z_DEFAULT_STRATEGY},
        {"mixed level 6", SampleMixed(300000, 6), 6, Z_DEFAULT_STRATEGY},
        {"mixed fixed codes", SampleMixed(100000, 7), 6, Z_FIXED},
        {"mixed huffman only", SampleMixed(60000, 8), 6, Z_HUFFMAN_ONLY},
        {"mixed runs", SampleMixed(60000, 9), 6, Z_RLE},
        {"zeros", Bytes(1 << 20, 0), 9, Z_DEFAULT_STRATEGY},
    };
}

TEST(SetupInflate, ZlibStreamsDecodeWholeAndInPieces)
{
    XInflate inflater;   // one decoder for every stream, as the ZIP reader uses it
    for (const auto& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        const Bytes stream = DeflateRaw(c.data, c.level, c.strategy);
        for (size_t piece : {size_t(0), size_t(1), size_t(7), size_t(32768)}) {
            SCOPED_TRACE(piece);
            if (piece == 1 && stream.size() > 120000)
                continue;
            Bytes out;
            bool finished = false;
            ASSERT_EQ(InflatePieces(inflater, stream, piece, &out, &finished), 0u);
            EXPECT_TRUE(finished);
            EXPECT_TRUE(out == c.data);
        }
    }
}

TEST(SetupInflate, OutputGrowsByDoublingUpToTheLimit)
{
    const Bytes data = SampleMixed(1200000, 11);
    const Bytes stream = DeflateRaw(data);
    XInflate inflater;
    ASSERT_TRUE(inflater.Init());
    EXPECT_EQ(inflater.outputCapacity, XINFLATE_INITIAL_OUTPUT);
    ASSERT_EQ(inflater.Inflate(stream.data(), stream.size()), 0u);
    EXPECT_EQ(inflater.outputCount, data.size());
    EXPECT_EQ(inflater.outputCapacity, size_t(2) << 20);   // 256 KiB, 512 KiB, 1 MiB, 2 MiB
    EXPECT_EQ(memcmp(inflater.output, data.data(), data.size()), 0);

    // One call may not make more than the limit: a small stream cannot demand gigabytes.
    XInflate limited;
    limited.outputLimit = 1 << 20;
    ASSERT_TRUE(limited.Init());
    EXPECT_EQ(limited.Inflate(stream.data(), stream.size()), XINFLATE_ERR_NO_MEMORY);
    EXPECT_EQ(limited.outputCount, 0u);
}

// A final block of fixed codes holding the given literals, then end of block.
Bytes FixedBlock(const std::vector<int>& symbols, bool final = true)
{
    BitWriter w;
    w.Put(final ? 1 : 0, 1);
    w.Put(1, 2);
    for (int s : symbols)
        PutFixedLiteral(w, s);
    PutFixedLiteral(w, 256);
    return w.Finish();
}

TEST(SetupInflate, StoredBlocks)
{
    // An empty stored block, then a final fixed block with "A".
    BitWriter w;
    w.Put(0, 3);
    w.Put(0, 5);                 // to the byte boundary
    w.Put(0, 16);
    w.Put(0xFFFF, 16);
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 'A');
    PutFixedLiteral(w, 256);
    XInflate inflater;
    Bytes out;
    bool finished = false;
    EXPECT_EQ(InflatePieces(inflater, w.Finish(), 0, &out, &finished), 0u);
    EXPECT_TRUE(finished);
    EXPECT_EQ(out, Bytes{'A'});

    const Bytes badComplement = {0x01, 0x05, 0x00, 0xFA, 0xFE};
    EXPECT_EQ(InflatePieces(inflater, badComplement, 0, &out), XINFLATE_ERR_STORED_LENGTH);
}

TEST(SetupInflate, MatchesAndTheirLimits)
{
    XInflate inflater;
    Bytes out;
    // 'x', then length 258 (symbol 285) at distance 1: 259 times 'x'.
    {
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        PutFixedLiteral(w, 'x');
        PutFixedLiteral(w, 285);
        PutFixedDistance(w, 0);
        PutFixedLiteral(w, 256);
        ASSERT_EQ(InflatePieces(inflater, w.Finish(), 0, &out), 0u);
        EXPECT_EQ(out, Bytes(259, 'x'));
    }
    struct Case {
        const char* name;
        int length;     // symbol
        int distance;   // symbol
        uint32_t error;
    };
    const Case cases[] = {
        {"distance 2 after one byte", 257, 1, XINFLATE_ERR_DISTANCE_TOO_FAR},
        {"distance symbol 30", 257, 30, XINFLATE_ERR_DISTANCE_SYMBOL},
        {"distance symbol 31", 257, 31, XINFLATE_ERR_DISTANCE_SYMBOL},
        {"length symbol 286", 286, 0, XINFLATE_ERR_LENGTH_SYMBOL},
        {"length symbol 287", 287, 0, XINFLATE_ERR_LENGTH_SYMBOL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.Put(1, 1);
        w.Put(1, 2);
        PutFixedLiteral(w, 'x');
        PutFixedLiteral(w, c.length);
        PutFixedDistance(w, c.distance);
        PutFixedLiteral(w, 256);
        // Padding so that the fast loop runs as well as the byte-wise steps.
        Bytes stream = w.Finish();
        EXPECT_EQ(InflatePieces(inflater, stream, 0, &out), c.error);
        stream.resize(stream.size() + 16, 0);
        EXPECT_EQ(InflatePieces(inflater, stream, 0, &out), c.error);
    }
}

TEST(SetupInflate, NoByteOfAnEarlierStreamReachesTheNextOne)
{
    XInflate inflater;
    Bytes out;
    ASSERT_EQ(InflatePieces(inflater, DeflateRaw(ToBytes("secret password text")), 0, &out), 0u);
    // A new stream that starts with a match 20 bytes back.
    BitWriter w;
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 265);   // lengths 11-12: extra bit 0 gives 11
    w.Put(0, 1);
    PutFixedDistance(w, 8);    // distances 17-24: extra bits 3 give 20
    w.Put(3, 3);
    PutFixedLiteral(w, 256);
    EXPECT_EQ(InflatePieces(inflater, w.Finish(), 0, &out), XINFLATE_ERR_DISTANCE_TOO_FAR);
    EXPECT_TRUE(out.empty());
}

TEST(SetupInflate, HeaderAndLifecycleErrors)
{
    XInflate never;
    const Bytes stream = FixedBlock({'a'});
    EXPECT_EQ(never.Inflate(stream.data(), stream.size()), XINFLATE_ERR_NOT_READY);

    XInflate inflater;
    Bytes out;
    EXPECT_EQ(InflatePieces(inflater, {0x07}, 0, &out), XINFLATE_ERR_BLOCK_TYPE);
    // HLIT 30 (287 codes) and HDIST 31 (32 codes) are out of range.
    for (uint32_t header : {0x05u | (30u << 3), 0x05u | (31u << 8)}) {
        BitWriter w;
        w.Put(header, 17);
        EXPECT_EQ(InflatePieces(inflater, w.Finish(), 0, &out), XINFLATE_ERR_HEADER_COUNTS);
    }

    // Bytes after the final block in the same call are taken; a further call is refused.
    Bytes padded = stream;
    padded.insert(padded.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_TRUE(inflater.Init());
    EXPECT_EQ(inflater.Inflate(padded.data(), padded.size()), 0u);
    EXPECT_TRUE(inflater.finished);
    EXPECT_EQ(inflater.inputTaken, padded.size());
    EXPECT_EQ(inflater.outputCount, 1u);
    EXPECT_EQ(inflater.Inflate(padded.data(), 1), XINFLATE_ERR_FINISHED);
}

// A dynamic block whose literal code gives 'a' and end of block one bit each; the distance
// lengths follow as given. Code-length code: 18 one bit, 0 and 1 two bits each.
Bytes DynamicBlock(const std::vector<int>& distanceLengths)
{
    BitWriter w;
    w.Put(1, 1);
    w.Put(2, 2);
    w.Put(0, 5);                                       // HLIT: 257
    w.Put(uint32_t(distanceLengths.size() - 1), 5);    // HDIST
    w.Put(14, 4);                                      // HCLEN: 18 lengths
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 18; ++i) {
        const int s = order[i];
        w.Put(s == 18 ? 1 : (s == 0 || s == 1) ? 2 : 0, 3);
    }
    auto zeros = [&](int n) {
        while (n > 0) {
            const int k = std::min(n, 138);
            w.PutCode(0, 1);          // 18
            w.Put(uint32_t(k - 11), 7);
            n -= k;
        }
    };
    auto length = [&](int l) { w.PutCode(l == 0 ? 2 : 3, 2); };
    zeros(97);
    length(1);        // 'a'
    zeros(158);
    length(1);        // 256
    for (int l : distanceLengths)
        length(l);
    w.PutCode(0, 1);  // 'a'
    w.PutCode(1, 1);  // end of block
    return w.Finish();
}

TEST(SetupInflate, IncompleteCodesAreRefusedWhereZlibTakesThem)
{
    struct Case {
        const char* name;
        std::vector<int> distanceLengths;
    };
    const Case cases[] = {
        {"one distance code of one bit", {1}},
        {"no distance code", {0}},
    };
    XInflate inflater;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = DynamicBlock(c.distanceLengths);
        Bytes zlibOut, out;
        ASSERT_TRUE(ZlibInflateRaw(stream, &zlibOut, nullptr));
        EXPECT_EQ(zlibOut, Bytes{'a'});
        EXPECT_EQ(InflatePieces(inflater, stream, 0, &out), XINFLATE_ERR_BAD_CODE);
    }
    // Two distance codes make it complete: both decoders give "a".
    Bytes out;
    ASSERT_EQ(InflatePieces(inflater, DynamicBlock({1, 1}), 0, &out), 0u);
    EXPECT_EQ(out, Bytes{'a'});
}

}  // namespace
