// The minimal PNG decoder and the uninstaller's bitmap loading, compared pixel for pixel with
// libpng on files libpng writes, and on files assembled chunk by chunk.
#include <gtest/gtest.h>
#include <png.h>

#include "common/stream.h"
#include "image/errors.h"
#include "setup/bitmapload.h"
#include "setup/pngsimple.h"
#include "tests/setup/fixtures.h"

namespace {

// Loads through XBitmapLoader::LoadFromMemory; the pixels as tight rows, or the error pair.
bool LoadPng(const Bytes& png, Bytes* pixels, int* bytesPerPixel, XBitmapError* error)
{
    // The error pair is copied before the result is checked, so callers also see it after a
    // success.
    XBitmap bitmap;
    XBitmapLoadInfo request;
    const bool ok = XBitmapLoader::LoadFromMemory(&bitmap, png.data(), int64_t(png.size()), request);
    if (error)
        *error = XBitmapError{bitmap.errorCode, bitmap.errorDetail};
    if (!ok)
        return false;
    *bytesPerPixel = bitmap.bitsPerPixel / 8;
    // Only width × bytes per pixel is copied from each row, dropping any stride padding. A 7-pixel
    // RGB row copies 21 bytes even if its stride were 24.
    const size_t row = size_t(bitmap.width) * size_t(*bytesPerPixel);
    pixels->clear();
    for (int y = 0; y < bitmap.height; ++y)
        pixels->insert(pixels->end(), bitmap.pixels + size_t(y) * size_t(bitmap.stride),
                       bitmap.pixels + size_t(y) * size_t(bitmap.stride) + row);
    return true;
}

void ExpectSameAsLibpng(const Bytes& png)
{
    Bytes ours, theirs;
    int bpp = 0, w = 0, h = 0;
    XBitmapError error;
    // Our loader decodes first. libpng is then asked for the same bytes per pixel it chose, and
    // the buffers must match byte for byte.
    ASSERT_TRUE(LoadPng(png, &ours, &bpp, &error)) << std::hex << error.code << " " << error.detail;
    ASSERT_TRUE(DecodePngWithLibpng(png, bpp, &w, &h, &theirs));
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
}

TEST(SetupPng, PixelsEqualLibpngForEveryFilterAndSize)
{
    // PNG_ALL_FILTERS lets libpng pick a filter per row, so one image mixes several filter types.
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                           PNG_FILTER_PAETH, PNG_ALL_FILTERS};
    const int sizes[][2] = {{1, 1}, {7, 5}, {33, 17}, {130, 3}};
    // Colour types 2 (RGB) and 6 (RGBA). The sizes cover one pixel, odd widths, and rows longer
    // than 128 pixels.
    for (int type : {2, 6}) {
        for (int f : filters) {
            for (const auto& s : sizes) {
                SCOPED_TRACE(testing::Message() << "type " << type << " filter " << f << " " << s[0] << "x" << s[1]);
                // The seed changes with filter, width and type, and is fixed so any failure can be
                // reproduced.
                const PngImage image = RandomPng(s[0], s[1], type, uint32_t(f + s[0] + type));
                ExpectSameAsLibpng(WritePngWithLibpng(image, f));
                // Image data in many small chunks, rows crossing chunk boundaries.
                ExpectSameAsLibpng(WritePngWithLibpng(image, f, 7));
            }
        }
    }
}

TEST(SetupPng, OnePixelRgbaIsBgra)
{
    PngImage image;
    image.width = image.height = 1;
    image.colourType = 6;
    // The pixel is RGBA 10,20,30,40. Red and blue swap places and alpha stays: 30,20,10,40.
    image.pixels = {10, 20, 30, 40};
    Bytes pixels;
    int bpp = 0;
    ASSERT_TRUE(LoadPng(WritePngWithLibpng(image), &pixels, &bpp, nullptr));
    EXPECT_EQ(bpp, 4);
    EXPECT_EQ(pixels, (Bytes{30, 20, 10, 40}));
}

TEST(SetupPng, PaletteWithAShortTransparencyTable)
{
    PngImage image = RandomPng(19, 11, 3, 9, 6);
    // Only indices 0 and 1 get alpha (0 and 128); indices past the end of the tRNS table are
    // opaque, 255.
    image.transparency = {0, 128};
    const Bytes png = WritePngWithLibpng(image);
    Bytes pixels;
    int bpp = 0;
    ASSERT_TRUE(LoadPng(png, &pixels, &bpp, nullptr));
    // A palette with transparency decodes to 4 bytes per pixel.
    ASSERT_EQ(bpp, 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t index = image.pixels[i];
        const uint8_t* p = &pixels[i * 4];
        EXPECT_EQ(p[0], image.palette[index * 3 + 2]);
        EXPECT_EQ(p[1], image.palette[index * 3 + 1]);
        EXPECT_EQ(p[2], image.palette[index * 3]);
        EXPECT_EQ(p[3], index == 0 ? 0 : index == 1 ? 128 : 255) << int(index);
    }
    ExpectSameAsLibpng(png);

    // Into 3 bytes per pixel: the colours without alpha.
    XPngSimple decoder;
    // The decoder is used directly here, to ask for 3 bytes per pixel into a buffer with a 57-byte
    // stride (19 × 3).
    XMemoryReadStream stream;
    stream.Attach(png.data(), int64_t(png.size()));
    XBitmapLoadInfo request;
    ASSERT_TRUE(decoder.Open(stream, request));
    // The image's natural depth is still 32 bits because of its transparency table.
    EXPECT_EQ(request.naturalBitsPerPixel, 32);
    Bytes rgb(size_t(19 * 3) * 11);
    ASSERT_TRUE(decoder.Decode(stream, request, rgb.data(), 19 * 3, 0, 3));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        EXPECT_EQ(rgb[i * 3], image.palette[image.pixels[i] * 3 + 2]);
    // One Open allows one Decode; asking again fails.
    EXPECT_FALSE(decoder.Decode(stream, request, rgb.data(), 19 * 3, 0, 3));   // a second decode
    decoder.Close();
}

// Filtered rows of an RGB image w x h: filter byte f, then bytes of value v.
Bytes RgbRows(int w, int h, uint8_t f, uint8_t v)
{
    // Each row holds 1 + w × 3 bytes; for 4 × 3 that is 39 bytes in all.
    Bytes rows;
    for (int y = 0; y < h; ++y) {
        rows.push_back(f);
        rows.insert(rows.end(), size_t(w) * 3, v);
    }
    return rows;
}

TEST(SetupPng, ChunkLayouts)
{
    // A 4 × 3, 8-bit RGB image whose rows are unfiltered and full of 77, so every one of the 36
    // pixel bytes must come out as 77.
    const Bytes ihdr = PngHeader(4, 3, 8, 2);
    const Bytes stream = ZlibCompress(RgbRows(4, 3, 0, 77));
    // A first image-data chunk of one byte, shorter than the zlib header; then single bytes.
    for (const auto& sizes : std::vector<std::vector<size_t>>{{1}, {1, 2}, {2, 1}, {3}, {1000}}) {
        Bytes pixels;
        int bpp = 0;
        XBitmapError error;
        ASSERT_TRUE(LoadPng(AssemblePng(ihdr, {}, stream, sizes), &pixels, &bpp, &error)) << error.detail;
        EXPECT_EQ(pixels, Bytes(36, 77));
    }
    Bytes pixels;
    int bpp = 0;
    // A first chunk "CgBI" of 4 bytes is passed over; of another length it is no IHDR.
    for (int length : {4, 5}) {
        Bytes png = AssemblePng(ihdr, {}, stream, {});
        const Bytes cgbi = PngChunk("CgBI", Bytes(size_t(length), 0));
        // Offset 8 is right after the 8-byte signature, so the CgBI chunk comes before IHDR.
        png.insert(png.begin() + 8, cgbi.begin(), cgbi.end());
        XBitmapError error;
        EXPECT_EQ(LoadPng(png, &pixels, &bpp, &error), length == 4);
        if (length == 5) {
            EXPECT_EQ(error.detail, uint32_t(XPNG_FAIL_HEADER));
        }
    }
    // A damaged CRC of an ancillary chunk goes unnoticed.
    Bytes text = PngChunk("tEXt", ToBytes("Comment\0x"));
    // The last 4 bytes of a chunk are its CRC; flipping the last byte breaks it without touching
    // the data.
    text.back() ^= 0xFF;
    EXPECT_TRUE(LoadPng(AssemblePng(ihdr, {text}, stream, {}), &pixels, &bpp, nullptr));
}

TEST(SetupPng, FailuresCarryTheirCodeAndNumber)
{
    const Bytes rows = RgbRows(4, 3, 0, 1);
    const Bytes stream = ZlibCompress(rows);
    const Bytes rgb = PngHeader(4, 3, 8, 2);
    Bytes badIdatCrc = AssemblePng(rgb, {}, stream, {});
    // offset + 8 skips the chunk's length and type fields, so the first data byte of the IDAT
    // chunk changes and its CRC no longer matches.
    badIdatCrc[ListPngChunks(badIdatCrc)[1].offset + 8] ^= 1;
    Bytes badHeaderCrc = AssemblePng(rgb, {}, stream, {});
    // Byte 20 is 8 signature bytes plus the 4-byte length, 4-byte type and 4-byte width: the first
    // byte of the height inside IHDR. IHDR's CRC now fails.
    badHeaderCrc[20] ^= 1;
    Bytes noEnd = AssemblePng(rgb, {}, stream, {});
    // Cuts 12 bytes: the empty IEND chunk's length, type and CRC.
    noEnd.resize(noEnd.size() - 12);
    // Raw deflate after the zlib header, starting with a match reaching before the start.
    BitWriter reach;
    // A final block with fixed Huffman codes: one bit of BFINAL, then the two-bit block type 1.
    reach.Put(1, 1);
    reach.Put(1, 2);
    // Symbol 257 is a match of length 3 at distance 3, made before any byte has been output, and
    // then 256 ends the block.
    PutFixedLiteral(reach, 257);
    PutFixedDistance(reach, 3);
    PutFixedLiteral(reach, 256);
    // A standard zlib header goes in front of the raw deflate bits.
    Bytes reaching = {0x78, 0x9C};
    const Bytes reachBits = reach.Finish();
    reaching.insert(reaching.end(), reachBits.begin(), reachBits.end());
    // Every byte is zero, so each row has filter 0 and palette index 0.
    Bytes palette = RgbRows(4, 3, 0, 0);
    palette.resize(4 * 4);   // four rows of one filter byte and 3 indices

    struct Case {
        const char* name;
        Bytes png;
        uint32_t code;
        uint32_t detail;
    };
    // PLTE of 771 bytes is 257 three-byte entries, one more than allowed. tRNS of 257 is one entry
    // over. Rows missing packs 2 rows for a 3-row header, and filter 5 lies beyond the defined 0
    // to 4.
    const Case cases[] = {
        {"IHDR CRC", badHeaderCrc, XBMP_ERR_PARSE, 2},
        {"zero width", AssemblePng(PngHeader(0, 3, 8, 2), {}, stream, {}), XBMP_ERR_PARSE, 2},
        {"bit depth 3", AssemblePng(PngHeader(4, 3, 3, 2), {}, stream, {}), XBMP_ERR_PARSE, 2},
        {"width above the limit", AssemblePng(PngHeader(2000000, 1, 8, 2), {}, stream, {}), XBMP_ERR_PARSE, 2},
        {"height 2^32-1", AssemblePng(PngHeader(1, 0xFFFFFFFF, 8, 6), {}, stream, {}), XBMP_ERR_PARSE, 2},
        {"16 bits", AssemblePng(PngHeader(4, 3, 16, 2), {}, stream, {}), XBMP_ERR_UNSUPPORTED_BPP, 3},
        {"grey", AssemblePng(PngHeader(4, 3, 8, 0), {}, stream, {}), XBMP_ERR_UNSUPPORTED_BPP, 3},
        {"interlaced", AssemblePng(PngHeader(4, 3, 8, 2, 1), {}, stream, {}), XBMP_ERR_UNSUPPORTED_BPP, 3},
        {"palette without PLTE", AssemblePng(PngHeader(3, 4, 8, 3), {}, ZlibCompress(palette), {}), XBMP_ERR_UNSUPPORTED_BPP, 3},
        {"PLTE over 768 bytes", AssemblePng(PngHeader(3, 4, 8, 3), {PngChunk("PLTE", Bytes(771, 0))}, ZlibCompress(palette), {}), XBMP_ERR_PARSE, 2},
        {"tRNS over 256 bytes", AssemblePng(rgb, {PngChunk("tRNS", Bytes(257, 0))}, stream, {}), XBMP_ERR_PARSE, 2},
        {"IDAT CRC", badIdatCrc, XBMP_ERR_DECODE, 5},
        {"no IEND", noEnd, XBMP_ERR_DECODE, 4},
        {"rows missing at IEND", AssemblePng(rgb, {}, ZlibCompress(RgbRows(4, 2, 0, 1)), {}), XBMP_ERR_DECODE, 4},
        {"damaged deflate data", AssemblePng(rgb, {}, Bytes{0x78, 0x9C, 0xFF, 0xFF}, {}), XBMP_ERR_DECODE, 4},
        {"distance before the start", AssemblePng(rgb, {}, reaching, {}), XBMP_ERR_DECODE, 4},
        {"filter type 5", AssemblePng(rgb, {}, ZlibCompress(RgbRows(4, 3, 5, 1)), {}), XBMP_ERR_DECODE, 0},
        {"palette row with filter 1", AssemblePng(PngHeader(3, 1, 8, 3), {PngChunk("PLTE", Bytes(6, 9))}, ZlibCompress(Bytes{1, 0, 0, 0}), {}), XBMP_ERR_DECODE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pixels;
        int bpp = 0;
        XBitmapError error;
        EXPECT_FALSE(LoadPng(c.png, &pixels, &bpp, &error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.detail, c.detail);
    }
    // The signature is the loader's test; the decoder reports failure 1.
    const Bytes notPng = ToBytes("GIF89a and more bytes");
    XBitmapError error;
    Bytes pixels;
    int bpp = 0;
    EXPECT_FALSE(LoadPng(notPng, &pixels, &bpp, &error));
    EXPECT_EQ(error.code, XBMP_ERR_UNKNOWN_FORMAT);
    XPngSimple decoder;
    XMemoryReadStream stream2;
    stream2.Attach(notPng.data(), int64_t(notPng.size()));
    XBitmapLoadInfo request;
    // Open rejects a non-PNG signature with the parse code and detail 1, and a second Open on the
    // same decoder fails too.
    EXPECT_FALSE(decoder.Open(stream2, request));
    decoder.GetError(&error);
    EXPECT_EQ(error.code, XBMP_ERR_PARSE);
    EXPECT_EQ(error.detail, 1u);
    EXPECT_FALSE(decoder.Open(stream2, request));   // a second open
    decoder.Close();
    // Close clears the stored error back to code 0.
    decoder.GetError(&error);
    EXPECT_EQ(error.code, 0u);
}

}  // namespace
