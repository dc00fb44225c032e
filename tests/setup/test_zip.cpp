// CRC-32 and the ZIP reader, on archives the tests write.
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/stream.h"
#include "setup/crc32.h"
#include "setup/inflate.h"
#include "setup/ziparchive.h"
#include "tests/setup/fixtures.h"

namespace {

// 0xCBF43926 is the standard CRC-32 check value of the nine ASCII digits; the remaining checks
// show that the seed carries a running CRC and that the result matches zlib's.
TEST(SetupCrc32, CheckValueAndPieces)
{
    const char* check = "123456789";
    EXPECT_EQ(Crc32Update(0, check, 9), 0xCBF43926u);
    // Feeding 4 bytes, then the other 5 through the seed, gives the one-pass value, so a stream
    // can be checksummed chunk by chunk.
    EXPECT_EQ(Crc32Update(Crc32Update(0, check, 4), check + 4, 5), 0xCBF43926u);
    // Zero bytes leave the seed unchanged.
    EXPECT_EQ(Crc32Update(0xCBF43926u, check, 0), 0xCBF43926u);
    // A null buffer yields 0 whatever the seed or length.
    EXPECT_EQ(Crc32Update(0x1234u, nullptr, 5), 0u);
    // Against zlib at every alignment and length around the 8-byte steps.
    const Bytes data = SampleRandom(300, 3);
    // Starts 0 to 8 cover every offset modulo 8 plus one. Lengths up to 39 cross several 8-byte
    // steps with every tail. The seed differs per case, so a dropped seed shows.
    for (size_t start = 0; start < 9; ++start) {
        for (size_t n = 0; n < 40; ++n) {
            const uint32_t seed = uint32_t(start * 977 + n);
            EXPECT_EQ(Crc32Update(seed, data.data() + start, n),
                      uint32_t(crc32(seed, data.data() + start, uInt(n))));
        }
    }
}

// bytes is declared before zip, so it is built first and destroyed after zip, and the pointer
// handed to OpenMemory stays valid for zip's whole life. opened keeps OpenMemory's result: 1 when
// the archive opened, 0 when it did not.
struct OpenedZip {
    Bytes bytes;
    XZipArchive zip;
    int opened = 0;
    explicit OpenedZip(Bytes b) : bytes(std::move(b)) { opened = zip.OpenMemory(bytes.data(), int64_t(bytes.size())); }
};

// Sizes the buffer from the entry's uncompressedSize. For an index with no entry the buffer is
// empty, and ExtractEntry gets a size of 0.
Bytes Extract(XZipArchive& zip, int index, int* result)
{
    const XZipEntry* e = zip.Entry(index);
    Bytes out(e ? size_t(e->uncompressedSize) : 0);
    *result = zip.ExtractEntry(index, out.data(), int64_t(out.size()));
    return out;
}

TEST(SetupZip, FindsAndExtractsStoredAndDeflatedEntries)
{
    const Bytes text = SampleText(100000, 1);
    const Bytes mixed = SampleMixed(70000, 2);
    // Method 8 is deflate and 0 is stored; the trailing true marks skin/ as a folder record.
    OpenedZip z(BuildZip({
        {"skin/", {}, 0, true},
        {"skin/skin.xml", text, 8},
        {"skin/Images/Back.png", mixed, 0},
        {"empty.txt", {}, 0},
        {"lang/EN.ini", ToBytes("[X]\r\nA=1\r\n"), 8},
    }));
    ASSERT_EQ(z.opened, 1);
    // With the folder dropped the indexes are skin.xml 0, Back.png 1, empty.txt 2 and EN.ini 3.
    EXPECT_EQ(z.zip.EntryCount(), 4);   // the folder is dropped
    struct Case {
        const wchar_t* name;
        int index;
    };
    // Lookups ignore case and take backslash separators. A forward slash, the folder name with or
    // without its backslash, and the empty name all give -1.
    const Case cases[] = {
        {L"skin\\skin.xml", 0},        {L"SKIN\\SKIN.XML", 0}, {L"skin\\images\\back.PNG", 1},
        {L"empty.txt", 2},             {L"lang\\en.ini", 3},   {L"skin/skin.xml", -1},
        {L"skin", -1},                 {L"skin\\", -1},        {L"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(z.zip.FindEntry(c.name), c.index) << c.name;

    int result = 0;
    EXPECT_EQ(Extract(z.zip, 0, &result), text);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Extract(z.zip, 1, &result), mixed);
    EXPECT_EQ(result, 1);
    // An empty entry extracts into a zero-size buffer and still reports 1.
    EXPECT_TRUE(Extract(z.zip, 2, &result).empty());
    EXPECT_EQ(result, 1);
    // A second extraction skips the local header and gives the same bytes.
    EXPECT_EQ(Extract(z.zip, 0, &result), text);
    EXPECT_EQ(Extract(z.zip, 3, &result), ToBytes("[X]\r\nA=1\r\n"));

    // Index 4 equals EntryCount, one past the last entry.
    EXPECT_EQ(z.zip.ExtractEntry(4, nullptr, 0), 0);
    EXPECT_EQ(z.zip.errorCode, XZIP_ERR_ARGUMENT);
    EXPECT_EQ(z.zip.ExtractEntry(-1, nullptr, 0), 0);
    EXPECT_EQ(z.zip.errorDetail, 0);
}

TEST(SetupZip, ArchivesThatDoNotOpen)
{
    const Bytes data = ToBytes("data");
    ZipFixtureEntry big{"big", data, 0};
    big.compressedOverride = 0x80000000LL;
    big.uncompressedOverride = 0x80000000LL;
    ZipFixtureEntry farOffset{"far", data, 0};
    farOffset.offsetOverride = 0x80000000LL;
    ZipFixtureEntry encrypted{"e", data, 0};
    encrypted.flags = 1;
    Bytes notZip = BuildZip({{"a", data, 0}});
    notZip[0] = 'M';
    Bytes directoryFar = BuildZip({{"a", data, 0}});
    // With no archive comment, the end record's last six bytes are the four-byte directory offset
    // and the two-byte comment length, so this is the offset's low byte.
    directoryFar[directoryFar.size() - 6] = 0xFF;   // directory offset beyond the archive
    Bytes wrongCentral = BuildZip({{"a", data, 0}});
    // That low byte is the whole offset here, because this one-entry archive is far below 256
    // bytes. The byte overwritten next is the first byte of the central record's signature.
    const size_t central = size_t(wrongCentral[wrongCentral.size() - 6]);
    wrongCentral[central] = 'X';

    struct Case {
        const char* name;
        Bytes archive;
        uint32_t error;
    };
    // A trailing comment moves the end record off the archive's end, and the reader reports a
    // directory error. Flag bit 0 marks encryption. A 2 GiB offset fails at open, unlike the
    // 0x7FFFFF00 offset in ExtractionErrors.
    const Case cases[] = {
        {"a comment after the end record", BuildZip({{"a", data, 0}}, "note"), XZIP_ERR_DIRECTORY},
        {"no local header first", notZip, XZIP_ERR_NOT_ZIP},
        {"method 12", BuildZip({{"a", data, 12}}), XZIP_ERR_METHOD},
        {"encrypted", BuildZip({encrypted}), XZIP_ERR_METHOD},
        {"empty name", BuildZip({{"", data, 0}}), XZIP_ERR_EMPTY_NAME},
        {"sizes of 2 GiB", BuildZip({big}), XZIP_ERR_DIRECTORY},
        {"offset of 2 GiB", BuildZip({farOffset}), XZIP_ERR_DIRECTORY},
        {"directory beyond the end", directoryFar, XZIP_ERR_SIGNATURE},
        {"unknown record in the directory", wrongCentral, XZIP_ERR_DIRECTORY},
        {"three bytes", Bytes{'P', 'K', 3}, XZIP_ERR_SIGNATURE},
        {"only a local signature", Bytes{'P', 'K', 3, 4, 0, 0}, XZIP_ERR_DIRECTORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedZip z(c.archive);
        EXPECT_EQ(z.opened, 0);
        EXPECT_EQ(z.zip.errorCode, c.error);
        // No open failure sets errorDetail.
        EXPECT_EQ(z.zip.errorDetail, 0);
    }
}

TEST(SetupZip, ExtractionErrors)
{
    const Bytes data = SampleText(5000, 4);
    ZipFixtureEntry badCrc{"crc", data, 8};
    badCrc.crcOverride = 1234;
    ZipFixtureEntry longer{"longer", data, 8};
    // One byte more is declared than the deflate stream yields.
    longer.uncompressedOverride = int64_t(data.size()) + 1;
    ZipFixtureEntry storedSizes{"stored", data, 0};
    // The stored payload is one byte longer than the declared size. That gives a destination
    // error, although the buffer below holds 200000 bytes.
    storedSizes.uncompressedOverride = int64_t(data.size()) - 1;
    ZipFixtureEntry damaged{"damaged", data, 8};
    // Three bytes the inflater cannot decode.
    damaged.rawPayload = {0xFF, 0xFF, 0xFF};
    damaged.compressedOverride = 3;
    ZipFixtureEntry beyond{"beyond", data, 0};
    // Sizes that run past the archive's end make the payload read fail.
    beyond.compressedOverride = 100000;
    beyond.uncompressedOverride = 100000;
    ZipFixtureEntry localFar{"localfar", data, 0};
    // This offset stays below the 2 GiB open check, so the archive opens and only the read of the
    // local header fails.
    localFar.offsetOverride = 0x7FFFFF00;
    OpenedZip z(BuildZip({badCrc, longer, storedSizes, damaged, beyond, localFar}));
    ASSERT_EQ(z.opened, 1);
    struct Case {
        int index;
        uint32_t error;
    };
    const Case cases[] = {
        {0, XZIP_ERR_CRC}, {1, XZIP_ERR_DATA}, {2, XZIP_ERR_DESTINATION},
        {3, XZIP_ERR_DATA}, {4, XZIP_ERR_ENTRY_READ}, {5, XZIP_ERR_ENTRY_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // 200000 bytes exceeds every entry, so the buffer size is not what fails in any case.
        Bytes out(200000);
        EXPECT_EQ(z.zip.ExtractEntry(c.index, out.data(), int64_t(out.size())), 0);
        EXPECT_EQ(z.zip.errorCode, c.error);
    }
}

TEST(SetupZip, TooSmallDestinationIsNotWrittenPastItsEnd)
{
    const Bytes data = SampleMixed(100000, 5);
    OpenedZip z(BuildZip({{"deflated", data, 8}, {"stored", data, 0}}));
    ASSERT_EQ(z.opened, 1);
    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        constexpr size_t kGuard = 64;
        // kGuard bytes of 0xA5 lie after the length passed, which is one byte short of the entry.
        Bytes out(data.size() - 1 + kGuard, 0xA5);
        EXPECT_EQ(z.zip.ExtractEntry(index, out.data(), int64_t(data.size() - 1)), 0);
        EXPECT_EQ(z.zip.errorCode, XZIP_ERR_DESTINATION);
        for (size_t i = data.size() - 1; i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xA5) << i;
        // The archive stays usable.
        Bytes whole(data.size());
        EXPECT_EQ(z.zip.ExtractEntry(index, whole.data(), int64_t(whole.size())), 1);
        EXPECT_EQ(whole, data);
    }
}

TEST(SetupZip, AnEntryCannotReachIntoTheEntryBeforeIt)
{
    // The second entry's deflate data begin with a match 20 bytes back.
    BitWriter w;
    // Fixed-Huffman deflate per RFC 1951. BFINAL 1 and BTYPE 1 come first. Code 265 with extra bit
    // 0 is length 11, and distance code 8 (base 17) with extra 3 is 20. Code 256 then ends the
    // block. The 11 matches the entry's declared size.
    w.Put(1, 1);
    w.Put(1, 2);
    PutFixedLiteral(w, 265);
    w.Put(0, 1);
    PutFixedDistance(w, 8);
    w.Put(3, 3);
    PutFixedLiteral(w, 256);
    ZipFixtureEntry reaching{"second", Bytes(11, 0), 8};
    reaching.rawPayload = w.Finish();
    reaching.crcOverride = 0;
    OpenedZip z(BuildZip({{"first", ToBytes("a secret of the first entry"), 8}, reaching}));
    ASSERT_EQ(z.opened, 1);
    int result = 0;
    // The first entry is extracted first, so its output is what a shared window would hold for the
    // match to reach.
    Extract(z.zip, 0, &result);
    EXPECT_EQ(result, 1);
    Bytes out(11, 0);
    EXPECT_EQ(z.zip.ExtractEntry(1, out.data(), 11), 0);
    EXPECT_EQ(z.zip.errorCode, XZIP_ERR_DATA);
    // The failed extraction leaves the buffer all zeros.
    EXPECT_EQ(out, Bytes(11, 0));
}

TEST(SetupZip, OpenOverAStreamTheArchiveOwns)
{
    const Bytes archive = BuildZip({{"a.txt", ToBytes("hello"), 8}});
    XZipArchive zip;
    // Heap allocated because ownsStream, set before Open, makes Close delete the stream.
    auto* stream = new XMemoryReadStream;
    stream->Attach(archive.data(), int64_t(archive.size()));
    zip.ownsStream = 1;
    ASSERT_EQ(zip.Open(stream), 1);
    char out[5];
    // A five-byte buffer fits hello exactly, and the lookup ignores case.
    EXPECT_EQ(zip.ExtractEntry(zip.FindEntry(L"A.TXT"), out, 5), 1);
    EXPECT_EQ(std::string(out, 5), "hello");
    zip.Close();   // deletes the stream
    // After Close the entry table is empty.
    EXPECT_EQ(zip.EntryCount(), 0);
}

}  // namespace
