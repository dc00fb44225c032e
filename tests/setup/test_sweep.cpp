// Damaged inputs for every reader of the setup engine: truncated, bit-flipped and size-lying
// versions of valid fixtures, a few thousand each from a fixed seed. No case may crash, hang or
// trap, and every failure carries its reader's code. The inflater is also held against zlib:
// where both take a stream they give the same bytes, and where only one does, the difference
// is one the decoder means to have.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <set>

#include "common/stream.h"
#include "image/errors.h"
#include "setup/bitmapload.h"
#include "setup/inflate.h"
#include "setup/inireader.h"
#include "setup/pngsimple.h"
#include "setup/ziparchive.h"
#include "tests/setup/fixtures.h"

namespace {

constexpr uint32_t kSeed = 20261214;

// One damaged copy of base: cut short, bits flipped, bytes replaced or a block dropped.
Bytes Damage(const Bytes& base, std::mt19937& random, size_t from = 0)
{
    Bytes d = base;
    if (d.size() <= from + 1)
        return d;
    const size_t span = d.size() - from;
    switch (random() % 4) {
    case 0:
        d.resize(from + random() % span);
        break;
    case 1:
        for (int n = 1 + int(random() % 4); n > 0; --n)
            d[from + random() % span] ^= uint8_t(1u << (random() % 8));
        break;
    case 2:
        for (int n = 1 + int(random() % 3); n > 0; --n)
            d[from + random() % span] = uint8_t(random());
        break;
    default: {
        const size_t at = from + random() % span;
        const size_t n = std::min<size_t>(1 + random() % 16, d.size() - at);
        d.erase(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + n));
        break;
    }
    }
    return d;
}

// Writes a lying 32-bit value (little- or big-endian) at offset.
void Lie(Bytes& d, size_t offset, bool bigEndian, std::mt19937& random)
{
    if (offset + 4 > d.size())
        return;
    uint32_t v = bigEndian ? uint32_t(d[offset]) << 24 | uint32_t(d[offset + 1]) << 16 | uint32_t(d[offset + 2]) << 8 | d[offset + 3]
                           : uint32_t(d[offset]) | uint32_t(d[offset + 1]) << 8 | uint32_t(d[offset + 2]) << 16 | uint32_t(d[offset + 3]) << 24;
    const uint32_t lies[] = {0, 1, v - 1, v + 1, v * 2, v / 2, 1000000, 1000001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, uint32_t(random())};
    v = lies[random() % 12];
    for (int i = 0; i < 4; ++i)
        d[offset + size_t(i)] = uint8_t(bigEndian ? v >> (24 - 8 * i) : v >> (8 * i));
}

TEST(SetupSweep, InflaterAgainstZlib)
{
    const Bytes bases[] = {
        DeflateRaw(SampleText(3000, 1), 6), DeflateRaw(SampleMixed(6000, 2), 9),
        DeflateRaw(SampleMixed(3000, 3), 6, Z_FIXED), DeflateRaw(SampleRandom(600, 4), 0),
        DeflateRaw(SampleText(2000, 5), 6, Z_HUFFMAN_ONLY),
    };
    const std::set<uint32_t> codes = {
        XINFLATE_ERR_BLOCK_TYPE, XINFLATE_ERR_STORED_LENGTH, XINFLATE_ERR_DISTANCE_SYMBOL,
        XINFLATE_ERR_LENGTH_SYMBOL, XINFLATE_ERR_DISTANCE_TOO_FAR, XINFLATE_ERR_BAD_CODE,
        XINFLATE_ERR_HEADER_COUNTS};
    // Streams zlib refuses that the decoder takes: repeats without a previous length or past
    // the last length, and literal codes without an end-of-block code.
    const std::set<std::string> zlibOnlyRefusals = {"invalid bit length repeat",
                                                    "invalid code -- missing end-of-block"};
    std::mt19937 random(kSeed);
    XInflate whole, pieces;
    int bothTook = 0, differences = 0;
    for (int i = 0; i < 3000; ++i) {
        const Bytes stream = Damage(bases[size_t(i) % 5], random);
        Bytes ours, inPieces, theirs;
        bool finished = false, finishedInPieces = false;
        std::string message;
        const uint32_t r = InflatePieces(whole, stream, 0, &ours, &finished);
        const uint32_t rp = InflatePieces(pieces, stream, 1 + random() % 64, &inPieces, &finishedInPieces);
        const bool zlibTook = ZlibInflateRaw(stream, &theirs, &message);
        SCOPED_TRACE(testing::Message() << "case " << i << " ours " << std::hex << r << " zlib " << message);
        if (r) {
            ASSERT_TRUE(codes.count(r));
        }
        ASSERT_EQ(rp, r);
        ASSERT_EQ(finishedInPieces, finished);
        if (finished) {
            ASSERT_TRUE(inPieces == ours);
        }
        if (finished && zlibTook) {
            ASSERT_TRUE(ours == theirs);
            ++bothTook;
        } else if (zlibTook) {
            ASSERT_EQ(r, XINFLATE_ERR_BAD_CODE);   // an incomplete code zlib allows
            ++differences;
        } else if (finished) {
            ASSERT_TRUE(zlibOnlyRefusals.count(message));
            ++differences;
        }
    }
    EXPECT_GT(bothTook, 100);
    RecordProperty("differences", differences);
}

TEST(SetupSweep, ZipReader)
{
    const Bytes base = BuildZip({{"dir/", {}, 0, true},
                                 {"dir/text.txt", SampleText(3000, 7), 8},
                                 {"stored.bin", SampleRandom(500, 8), 0},
                                 {"mixed.dat", SampleMixed(4000, 9), 8}});
    const std::set<uint32_t> codes = {XZIP_ERR_SIGNATURE, XZIP_ERR_ENTRY_READ, XZIP_ERR_DIRECTORY,
                                      XZIP_ERR_NOT_ZIP,   XZIP_ERR_METHOD,     XZIP_ERR_TABLE,
                                      XZIP_ERR_DATA,      XZIP_ERR_CRC,        XZIP_ERR_DESTINATION,
                                      XZIP_ERR_EMPTY_NAME};
    std::mt19937 random(kSeed + 1);
    constexpr size_t kGuard = 32;
    constexpr int64_t kMaxCapacity = 65536;   // the entries hold at most a few KiB
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        Bytes archive = Damage(base, random);
        if (i % 3 == 0) {
            archive = base;
            Lie(archive, random() % archive.size(), false, random);
        }
        XZipArchive zip;
        if (!zip.OpenMemory(archive.data(), int64_t(archive.size()))) {
            ASSERT_TRUE(codes.count(zip.errorCode)) << std::hex << zip.errorCode;
            continue;
        }
        zip.FindEntry(L"dir\\text.txt");
        for (int e = 0; e < zip.EntryCount(); ++e) {
            const int64_t capacity = std::min<int64_t>(zip.Entry(e)->uncompressedSize, kMaxCapacity);
            Bytes out(size_t(capacity) + kGuard, 0x5A);
            if (!zip.ExtractEntry(e, out.data(), capacity)) {
                ASSERT_TRUE(codes.count(zip.errorCode)) << std::hex << zip.errorCode;
            }
            for (size_t g = size_t(capacity); g < out.size(); ++g)
                ASSERT_EQ(out[g], 0x5A);
        }
    }
}

TEST(SetupSweep, IniReader)
{
    const std::string text =
        "[General]\r\nName=\"Tovikdock\"\r\nCount=12\r\n; note\r\n[Texts]\r\nA={{x}}\r\nB=1;2\r\nbare\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    const Bytes bases[] = {ToBytes(text), ToBytes("\xEF\xBB\xBF" + text), ToBytes(utf16)};
    std::mt19937 random(kSeed + 2);
    for (int i = 0; i < 3000; ++i) {
        const Bytes d = Damage(bases[size_t(i) % 3], random);
        XIniReader ini;
        ini.multiLineValues = i % 2;
        ini.keepCommentLines = i % 3 == 0;
        ini.entriesBeforeSections = i % 5 == 0;
        ini.codePage = i % 7 == 0 ? 1252 : 65001;
        Bytes block = d;
        block.push_back(0);
        block.push_back(0);
        ini.Parse(block.data(), int64_t(d.size()));
        ini.GetString(L"General", L"Name");
        ini.GetInt(L"general", L"count");
        ini.GetString(L"Texts", L"A");
    }
}

TEST(SetupSweep, PngDecoder)
{
    PngImage palette = RandomPng(17, 9, 3, 12, 20);
    palette.transparency = {0, 50, 100};
    const Bytes bases[] = {
        WritePngWithLibpng(RandomPng(20, 13, 2, 10), PNG_ALL_FILTERS, 40),
        WritePngWithLibpng(RandomPng(15, 11, 6, 11), PNG_ALL_FILTERS),
        WritePngWithLibpng(palette, 0, 30),
    };
    const std::set<uint32_t> decoderCodes = {XBMP_ERR_PARSE, XBMP_ERR_UNSUPPORTED_BPP, XBMP_ERR_DECODE,
                                             XBMP_ERR_TOO_LARGE};
    // What the loader says of data that is no PNG (cut to nothing, or a damaged signature), and
    // what the bitmap itself may refuse when a lying header asks for a size it cannot have.
    const std::set<uint32_t> bitmapCodes = {XBMP_ERR_EMPTY_STREAM, XBMP_ERR_UNKNOWN_FORMAT, XBMP_ERR_TOO_LARGE,
                                            XBMP_ERR_EXCEEDS_LIMIT, XBMP_ERR_INVALID_SIZE};
    std::mt19937 random(kSeed + 3);
    int same = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        const Bytes& base = bases[size_t(i) % 3];
        Bytes png;
        const int kind = int(random() % 3);
        if (kind == 0) {
            png = Damage(base, random);   // CRCs left as they are
        } else if (kind == 1) {
            png = Damage(base, random, 33);   // after IHDR, CRCs made right again
            RecomputePngCrcs(png);
        } else {
            png = base;
            const auto chunks = ListPngChunks(png);
            const auto& c = chunks[random() % chunks.size()];
            // A chunk length, or IHDR's width or height.
            Lie(png, random() % 2 ? c.offset : size_t(16 + 4 * (random() % 2)), true, random);
            RecomputePngCrcs(png);
        }
        XBitmap bitmap;
        XBitmapLoadInfo request;
        if (!XBitmapLoader::LoadFromMemory(&bitmap, png.data(), int64_t(png.size()), request)) {
            if (decoderCodes.count(bitmap.errorCode)) {
                ASSERT_LE(bitmap.errorDetail, 7u);
            } else {
                ASSERT_TRUE(bitmapCodes.count(bitmap.errorCode)) << std::hex << bitmap.errorCode;
            }
            continue;
        }
        Bytes theirs;
        int w = 0, h = 0;
        const int bpp = bitmap.bitsPerPixel / 8;
        if (!DecodePngWithLibpng(png, bpp, &w, &h, &theirs))
            continue;
        ASSERT_EQ(w, bitmap.width);
        ASSERT_EQ(h, bitmap.height);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(memcmp(bitmap.pixels + size_t(y) * size_t(bitmap.stride), theirs.data() + size_t(y * w * bpp), size_t(w * bpp)), 0);
        ++same;
    }
    EXPECT_GT(same, 50);
}

}  // namespace
