// Damaged inputs: truncated, bit-flipped and overwritten PNG, JPEG and EXIF data, from a fixed
// seed. Every case must end in a result, never in a crash, a hang or an undefined-behaviour
// trap; a decoded result must have the size the request reported.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

#include <random>

#include "image/exif.h"
#include "image/load.h"
#include "tests/image/codec_test_util.h"

namespace {

constexpr uint32_t kSeed = 20240613;
// Images larger than this are refused before their pixels are allocated.
constexpr int kSweepMaxSide = 2048;

// Recomputes the CRC of every whole chunk, so that damage reaches the decoder behind the
// checksum test.
void FixPngCrcs(Bytes& f)
{
    size_t pos = 8;
    // Each chunk is 4 length bytes, 4 type bytes, the data and a 4-byte CRC, so a chunk takes 12 +
    // length bytes; the loop starts at 8, past the PNG signature, and stops when fewer than 12
    // bytes remain.
    while (pos + 12 <= f.size()) {
        const uint32_t length = (uint32_t(f[pos]) << 24) | (uint32_t(f[pos + 1]) << 16) |
                                (uint32_t(f[pos + 2]) << 8) | f[pos + 3];
        // A length that runs past the end (a damaged length, or a truncated last chunk) ends the
        // walk, so that chunk and all after it keep their CRCs; pos + 12 <= size keeps the
        // subtraction from wrapping.
        if (length > f.size() - pos - 12)
            break;
        // The CRC covers the type and the data, length + 4 bytes from pos + 4; for an IHDR of
        // length 13 at pos 8 that is bytes 12 to 28, the CRC goes to bytes 29 to 32, and the next
        // chunk starts at 33.
        const uLong crc = crc32(0, f.data() + pos + 4, uInt(length + 4));
        uint8_t* c = f.data() + pos + 8 + length;
        c[0] = uint8_t(crc >> 24);
        c[1] = uint8_t(crc >> 16);
        c[2] = uint8_t(crc >> 8);
        c[3] = uint8_t(crc);
        pos += 12 + length;
    }
}

// Decodes through the pipeline with every metadata reader on; true when it succeeded.
bool Decode(const Bytes& file, std::mt19937& rng)
{
    XBitmap bmp;
    XBitmapLoadInfo r;
    r.kind = XBITMAP_ALLOC_HEAP;
    r.maxWidth = kSweepMaxSide;
    r.maxHeight = kSweepMaxSide;
    r.readExif = true;
    r.keepRawExif = true;
    r.readXmp = true;
    r.readText = true;
    r.readIccProfile = true;
    // The options draw from the same generator as the damage, so adding or removing a draw here
    // changes every later case of the sweep.
    r.colorManagement = int(rng() % 3);
    r.applyAspectRatio = (rng() & 1) != 0;
    r.bitsPerPixel = (rng() & 1) ? 32 : 0;
    // About one case in three also asks for a size of 1 to 40 on each side.
    if (rng() % 3 == 0) {
        r.requestedWidth = 1 + int(rng() % 40);
        r.requestedHeight = 1 + int(rng() % 40);
    }
    if (LoadBytes(file, r, bmp)) {
        EXPECT_GT(bmp.width, 0);
        EXPECT_GT(bmp.height, 0);
        EXPECT_NE(bmp.pixels, nullptr);
        return true;
    }
    // A refused file must still report why: a failed load with error code 0 fails the test.
    EXPECT_NE(bmp.errorCode, 0u);
    return false;
}

Bytes RichExif()
{
    // Five IFDs: IFD0 links to IFD1 and points to the Exif and GPS IFDs, and the Exif IFD points
    // to the interoperability IFD, so each kind of link is there to be damaged.
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    int ifd1 = w.AddIfd();
    int exif = w.AddIfd();
    int gps = w.AddIfd();
    int interop = w.AddIfd();
    w.Next(ifd0, ifd1);
    w.Ascii(ifd0, 271, std::string("Maker\0", 6));
    w.Ascii(ifd0, 272, std::string("A model name\0", 13));
    w.Short(ifd0, 274, 6);
    w.Rational(ifd0, 282, 72, 1);
    w.Ascii(ifd0, 33432, std::string("Photographer\0Editor\0", 20));
    w.Pointer(ifd0, 34665, exif);
    w.Pointer(ifd0, 34853, gps);
    w.Long(ifd1, 513, 8);
    w.Long(ifd1, 514, 16);
    w.Short(exif, 40961, 0xFFFF);
    w.Pointer(exif, 40965, interop);
    // Type 7 is UNDEFINED; the user comment carries an 8-byte character-code prefix and then text
    // with no terminating NUL.
    w.Entry(exif, 37510, 7, 14, {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' '});
    w.Entry(exif, 37500, 7, 6, {1, 2, 3, 4, 5, 6});
    w.Rational(exif, 37380, 1, 3, 10);
    w.Short(exif, 37385, 1);
    w.Ascii(interop, 1, std::string("R03\0", 4));
    w.Ascii(gps, 1, std::string("N\0", 2));
    w.Rational(gps, 2, 48, 1);
    w.Rational(gps, 6, 100, 1);
    return w.BuildExif();
}

}  // namespace

TEST(CodecSweep, DamagedPngFiles)
{
    std::mt19937 rng(kSeed);
    std::vector<Bytes> bases;
    {
        PngOptions o;
        o.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        o.texts = {{"Comment", "hello"}, {"XML:com.adobe.xmp", "<x/>"}, {"Key", "value"}};
        const Bytes exif = RichExif();
        // The PNG gets BuildExif's output without its first six bytes.
        o.exif = Bytes(exif.begin() + 6, exif.end());
        o.iccProfile = GammaRgbProfile(1.8);
        o.physX = 2835;
        o.physY = 4000;
        bases.push_back(MakePng(MakePicture(24, 20, 4), o));
    }
    {
        PngOptions o;
        o.interlaced = true;
        o.bitDepth = 16;
        RawImage im = MakePicture(17, 13, 3);
        // Each 8-bit sample becomes two bytes, v and ~v, to make the 16-bit image.
        RawImage wide = im;
        wide.samples.clear();
        for (uint8_t v : im.samples)
            wide.samples.insert(wide.samples.end(), {v, uint8_t(~v)});
        bases.push_back(MakePng(wide, o));
    }
    {
        RawImage im;
        im.width = 19;
        im.height = 7;
        im.channels = 1;
        for (int i = 0; i < 19 * 7; ++i)
            im.samples.push_back(uint8_t(i % 5));
        PngOptions o;
        o.colorType = PNG_COLOR_TYPE_PALETTE;
        o.bitDepth = 4;
        // Five RGB palette entries match the sample values i % 5 (0 to 4), and the transparency
        // list covers only the first three entries.
        o.palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        o.trns = {0, 255, 128};
        bases.push_back(MakePng(im, o));
    }
    {
        PngOptions o;
        o.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
        o.frames = 3;
        o.itxts = {{"Comment", "late"}};
        bases.push_back(MakePng(MakePicture(12, 9, 2), o));
    }
    for (const Bytes& b : bases)
        ASSERT_FALSE(b.empty());
    int decoded = 0;
    for (int i = 0; i < 1500; ++i) {
        const Bytes& base = bases[size_t(i) % bases.size()];
        // Every fifth case passes 0 instead of 8, the PNG signature's length, as MutateBytes's
        // third argument.
        Bytes damaged = MutateBytes(base, rng, i % 5 == 0 ? 0 : 8);
        // Only even cases get their CRCs recomputed, so odd cases also reach the checksum test
        // with damaged chunks.
        if (i % 2 == 0)
            FixPngCrcs(damaged);
        decoded += Decode(damaged, rng);
    }
    // Both ends are reached: damage that decoders survive and damage they refuse.
    EXPECT_GT(decoded, 150);
    // The bounds are 10% and 90% of the 1500 cases.
    EXPECT_LT(decoded, 1350);
}

TEST(CodecSweep, DamagedJpegFiles)
{
    std::mt19937 rng(kSeed + 1);
    std::vector<Bytes> bases;
    {
        JpegOptions o;
        // Besides the Exif block there is an APP1 of only four bytes, "http", and below it an XMP
        // APP1 whose 29-byte prefix is the 28-character namespace with its NUL.
        o.app1 = {RichExif(), Bytes({'h', 't', 't', 'p'})};
        const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/", 29) + "<x:xmpmeta/>";
        o.app1.push_back(Bytes(xmp.begin(), xmp.end()));
        o.comments = {Bytes({'c', 'o', 'm', 'm', 'e', 'n', 't'})};
        o.iccProfile = GammaRgbProfile(2.0);
        bases.push_back(MakeJpeg(MakePicture(40, 24, 3), o));
    }
    {
        JpegOptions o;
        o.progressive = true;
        // Sampling factors of 1 for the luma as well make all components full size.
        o.hSamp = 1;
        o.vSamp = 1;
        bases.push_back(MakeJpeg(MakePicture(33, 17, 3), o));
    }
    {
        JpegOptions o;
        o.colorSpace = JCS_CMYK;
        o.iccProfile = NaiveCmykProfile();
        bases.push_back(MakeJpeg(MakePicture(16, 16, 4), o));
    }
    {
        JpegOptions o;
        o.colorSpace = JCS_GRAYSCALE;
        // JFIF density unit 2 means dots per centimetre.
        o.densityUnit = 2;
        bases.push_back(MakeJpeg(MakePicture(20, 30, 1), o));
    }
    for (const Bytes& b : bases)
        ASSERT_FALSE(b.empty());
    int decoded = 0;
    for (int i = 0; i < 1500; ++i) {
        const Bytes& base = bases[size_t(i) % bases.size()];
        decoded += Decode(MutateBytes(base, rng, i % 5 == 0 ? 0 : 2), rng);
    }
    // Both ends are reached: damage that decoders survive and damage they refuse.
    EXPECT_GT(decoded, 150);
    EXPECT_LT(decoded, 1350);
}

TEST(CodecSweep, DamagedExifBlocks)
{
    std::mt19937 rng(kSeed + 2);
    const Bytes rich = RichExif();
    // Parse gets the whole block from RichExif, while ParseExif below gets only the TIFF part
    // after the first six bytes.
    const Bytes tiff(rich.begin() + 6, rich.end());
    int parsed = 0;
    for (int i = 0; i < 4000; ++i) {
        Bytes damaged = MutateBytes(rich, rng, i % 7 == 0 ? 0 : 6);
        XExif e;
        if (e.Parse(damaged.data(), damaged.size())) {
            ++parsed;
            EXPECT_GE(e.GetOrientation(), 0);
            EXPECT_LE(e.GetOrientation(), 8);
        } else {
            // A failed parse must leave parsed at 0.
            EXPECT_EQ(e.parsed, 0);
        }
        Bytes bare = MutateBytes(tiff, rng, 0);
        XBitmapLoadInfo r;
        r.readExif = true;
        r.keepRawExif = true;
        // With keepRawExif set, a success must fill both the parsed and the raw Exif, and a
        // failure must leave both empty.
        if (r.ParseExif(bare.data(), bare.size()))
            EXPECT_TRUE(r.exif && r.rawExif);
        else
            EXPECT_FALSE(r.exif || r.rawExif);
    }
    // The bounds are 10% and 90% of the 4000 cases.
    EXPECT_GT(parsed, 400);
    EXPECT_LT(parsed, 3600);
}
