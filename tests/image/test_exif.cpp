// The EXIF reader: header checks, the kept tags, bounded values, thumbnails, the GPS IFD and the
// request's ParseExif.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/exif.h"
#include "image/loadinfo.h"
#include "tests/image/codec_test_util.h"

namespace {

// Builds a byte vector from int literals, keeping the low 8 bits of each, so character literals
// and hex bytes can share one list.
Bytes Raw(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(uint8_t(x));
    return b;
}

// Turns a null text into "<absent>" so EXPECT_EQ compares and prints a missing value instead of
// building a std::string from a null pointer.
std::string Str(const char* s) { return s ? std::string(s) : std::string("<absent>"); }

}  // namespace

TEST(Exif, EmptyIfdParsesInBothByteOrders)
{
    // Each block is 20 bytes: the 6-byte "Exif\0\0" prefix, an 8-byte TIFF header (byte-order
    // mark, 42 in that order, IFD0 offset 8), an entry count of 0 and a next-IFD offset of 0.
    for (const Bytes& block :
         {Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
          Raw({'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0})}) {
        XExif e;
        ASSERT_TRUE(e.Parse(block.data(), block.size()));
        // A successful parse sets parsed to 1 even with no entries; unset numbers read 0, and the
        // flash and custom-rendered fields use -1 for an absent tag.
        EXPECT_EQ(e.parsed, 1);
        EXPECT_EQ(e.GetOrientation(), 0);
        EXPECT_EQ(e.GetColorSpace(), 0);
        EXPECT_EQ(e.GetThumbnailSize(), 0);
        EXPECT_EQ(e.make, nullptr);
        EXPECT_EQ(e.flashFired, -1);
        EXPECT_EQ(e.customRendered, -1);
        EXPECT_EQ(e.tiff, nullptr) << "no pointer into the caller's block is kept";
    }
}

TEST(Exif, MalformedHeadersFail)
{
    // Each block is one byte change or one cut away from a valid header; T is the TIFF length, the
    // block size minus the 6-byte prefix.
    struct Case {
        const char* what;
        Bytes block;
    } cases[] = {
        {"mixed byte order", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"wrong prefix", Raw({'E', 'x', 'i', 'F', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"not 42", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2B, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"tiff below 8 bytes", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0})},
        {"prefix only", Raw({'E', 'x', 'i', 'f', 0, 0})},
        // T = 14: an IFD0 offset of 4 (inside the header) and of T - 1.
        {"ifd0 at 4", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"ifd0 at T - 1", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"no room for the next-IFD offset", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0})},
        {"entries beyond the data", Raw({'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0})},
    };
    // A failed Parse must leave parsed at 0, so callers can tell a rejected block from an empty
    // one.
    for (const Case& c : cases) {
        XExif e;
        EXPECT_FALSE(e.Parse(c.block.data(), c.block.size())) << c.what;
        EXPECT_EQ(e.parsed, 0) << c.what;
    }
    XExif e;
    // A null pointer is rejected even with a nonzero size.
    EXPECT_FALSE(e.Parse(nullptr, 100));
}

TEST(Exif, KeptTagsOfIfd0AndTheExifIfd)
{
    // The same tags are written little-endian, then big-endian, so every value read goes through
    // both byte orders.
    for (bool be : {false, true}) {
        TiffWriter w(be);
        int ifd0 = w.AddIfd();
        int exif = w.AddIfd();
        w.Ascii(ifd0, 271, std::string("Maker\0", 6));
        // The trailing spaces and the NUL are trimmed, so 11 bytes give "Model X".
        w.Ascii(ifd0, 272, std::string("Model X   \0", 11));
        w.Ascii(ifd0, 305, std::string("Tool", 4));
        w.Ascii(ifd0, 306, std::string("2024:05:06 07:08:09   \0", 23));
        w.Short(ifd0, 274, 6);
        w.Rational(ifd0, 282, 300, 1);
        w.Rational(ifd0, 283, 72, 0);   // a zero denominator reads as 0
        w.Short(ifd0, 296, 2);
        w.Pointer(ifd0, 34665, exif);
        w.Rational(exif, 33434, 1, 250);
        w.Rational(exif, 33437, 28, 10);
        w.Short(exif, 34855, 400);
        // Type 10 makes the numerator's bit pattern signed, so the value is -2 / 3, about -0.6667.
        w.Rational(exif, 37380, uint32_t(-2), 3, 10);
        w.Short(exif, 37385, 0x18);   // flash did not fire
        // 50 / 1 gives a focal length of 50.
        w.Rational(exif, 37386, 50, 1);
        w.Short(exif, 41989, 75);
        // Type 7 with a count of 4 fits the version bytes into the entry itself, and they are kept
        // as raw bytes, not as a text.
        w.Entry(exif, 36864, 7, 4, {'0', '2', '3', '2'});
        w.Short(exif, 40961, 1);
        w.Short(exif, 274, 3);   // orientation outside IFD0 is ignored
        Bytes block = w.BuildExif();
        XExif e;
        ASSERT_TRUE(e.Parse(block.data(), block.size())) << be;
        EXPECT_EQ(Str(e.make), "Maker");
        EXPECT_EQ(Str(e.model), "Model X");
        EXPECT_EQ(Str(e.software), "Tool");
        EXPECT_EQ(Str(e.dateTime), "2024:05:06 07:08:09");
        EXPECT_EQ(e.GetOrientation(), 6);
        EXPECT_FLOAT_EQ(e.xResolution, 300.0f);
        EXPECT_EQ(e.yResolution, 0.0f);
        EXPECT_EQ(e.resolutionUnit, 2);
        // 1 / 250 = 0.004 and 28 / 10 = 2.8: rationals are divided out into floats.
        EXPECT_FLOAT_EQ(e.exposureTime, 0.004f);
        EXPECT_FLOAT_EQ(e.fNumber, 2.8f);
        EXPECT_EQ(e.isoSpeed, 400);
        EXPECT_NEAR(e.exposureBias, -2.0 / 3, 1e-6);
        // The flash value 0x18 has its lowest bit clear, so flashFired reads 0 rather than the -1
        // of an absent tag.
        EXPECT_EQ(e.flashFired, 0);
        EXPECT_FLOAT_EQ(e.focalLength, 50.0f);
        EXPECT_EQ(e.focalLength35mm, 75);
        EXPECT_EQ(memcmp(e.exifVersion, "0232", 4), 0);
        EXPECT_EQ(e.GetColorSpace(), 1);
        // Following the pointer of tag 34665 records where the second IFD starts.
        EXPECT_NE(e.exifIfdOffset, 0u);
    }
}

// An orientation of 9 reads as 0, a date made only of spaces and colons is dropped, and tag 36867
// fills dateTimeShot even though it sits in IFD0.
TEST(Exif, OrientationAndDateEdgeCases)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    w.Short(ifd0, 274, 9);
    w.Ascii(ifd0, 306, std::string("    :  :     :  :  \0", 20));
    w.Ascii(ifd0, 36867, std::string("2001:01:01 00:00:00\0", 20));
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(e.GetOrientation(), 0);
    EXPECT_EQ(e.dateTime, nullptr);
    EXPECT_EQ(Str(e.dateTimeShot), "2001:01:01 00:00:00");
}

TEST(Exif, ColorSpaceFromTheInteroperabilityIndex)
{
    // With 0xFFFF the interoperability index text decides and the result is 2; an explicit 1 stays
    // 1 even with the same index.
    for (uint16_t space : {uint16_t(0xFFFF), uint16_t(1)}) {
        TiffWriter w(true);
        int ifd0 = w.AddIfd();
        int exif = w.AddIfd();
        int interop = w.AddIfd();
        w.Pointer(ifd0, 34665, exif);
        w.Short(exif, 40961, space);
        w.Pointer(exif, 40965, interop);
        w.Ascii(interop, 1, std::string("R03\0", 4));
        Bytes block = w.BuildExif();
        XExif e;
        ASSERT_TRUE(e.Parse(block.data(), block.size()));
        EXPECT_EQ(e.GetColorSpace(), space == 1 ? 1 : 2);
    }
    // A colour-space entry of another type reads as sRGB.
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    w.Long(ifd0, 40961, 2);
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(e.GetColorSpace(), 1);
}

// IFD1, reached through IFD0's next-IFD offset, carries the thumbnail's offset (513) and length
// (514); the bytes are copied only if the whole range lies inside the block.
TEST(Exif, ThumbnailWithinTheDataIsCopied)
{
    const Bytes thumb = {0xFF, 0xD8, 0xFF, 0xD9, 1, 2, 3};
    // IFD1 names the thumbnail that the writer places behind everything else.
    auto build = [&](uint32_t offset, uint32_t length, uint32_t* tailAt) {
        TiffWriter w(false);
        int ifd0 = w.AddIfd();
        int ifd1 = w.AddIfd();
        w.Next(ifd0, ifd1);
        w.Long(ifd1, 513, offset);
        w.Long(ifd1, 514, length);
        return w.BuildExif(thumb, tailAt);
    };
    uint32_t at = 0;
    // This first build only reports where the writer puts the thumbnail; both builds use Long
    // entries of the same size, so the second build puts it at the same offset.
    build(0, 0, &at);
    for (uint32_t extra : {0u, 1u}) {
        // With extra = 1 the range ends one byte past the block, so the thumbnail is refused.
        Bytes block = build(at, uint32_t(thumb.size()) + extra, nullptr);
        XExif e;
        ASSERT_TRUE(e.Parse(block.data(), block.size()));
        if (extra == 0) {
            EXPECT_EQ(e.GetThumbnailSize(), int(thumb.size()));
            ASSERT_NE(e.thumbnail, nullptr);
            EXPECT_EQ(memcmp(e.thumbnail, thumb.data(), thumb.size()), 0);
        } else {
            EXPECT_EQ(e.GetThumbnailSize(), 0) << "one byte past the data";
        }
        // Both cases expect HasThumbnail to be false and GetThumbnailData to be null; the copied
        // bytes are reached through thumbnail and GetThumbnailSize.
        EXPECT_FALSE(e.HasThumbnail());
        EXPECT_EQ(e.GetThumbnailData(), nullptr);
    }
}

TEST(Exif, UserCommentAndRights)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    int exif = w.AddIfd();
    w.Pointer(ifd0, 34665, exif);
    // The rights text holds two NUL-separated parts: the photographer's first, then the editor's.
    w.Ascii(ifd0, 33432, std::string("Photographer\0Editor\0", 20));
    // The user comment starts with an 8-byte character-code prefix; "ASCII" followed by NULs keeps
    // the text, and its trailing spaces are trimmed.
    Bytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' ', ' '};
    w.Entry(exif, 37510, 7, uint32_t(comment.size()), comment);
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(e.GetString(XEXIF_TAG_USER_COMMENT), "hello");
    // Tag 271 is absent from this block, so an empty string comes back.
    EXPECT_EQ(e.GetString(271), "");
    EXPECT_EQ(Str(e.photographerRights), "Photographer");
    EXPECT_EQ(Str(e.editorRights), "Editor");

    TiffWriter w2(false);
    ifd0 = w2.AddIfd();
    // A photographer part made only of a space becomes null, while the editor part is still kept.
    w2.Ascii(ifd0, 33432, std::string(" \0Editor only\0", 14));
    block = w2.BuildExif();
    // Parsing into the same object again replaces the earlier values: photographerRights is null
    // now, not left over from the first block.
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(e.photographerRights, nullptr);
    EXPECT_EQ(Str(e.editorRights), "Editor only");

    // Comments in another encoding are not kept.
    TiffWriter w3(false);
    ifd0 = w3.AddIfd();
    Bytes unicode = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'h', 0, 'i', 0};
    w3.Entry(ifd0, 37510, 7, uint32_t(unicode.size()), unicode);
    block = w3.BuildExif();
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(e.GetString(XEXIF_TAG_USER_COMMENT), "");

    // SetString sets the user comment directly and trims trailing spaces the same way; a length of
    // 0 clears it.
    e.SetString("abc  ", 5);
    EXPECT_EQ(e.GetString(XEXIF_TAG_USER_COMMENT), "abc");
    e.SetString("", 0);
    EXPECT_EQ(e.GetString(XEXIF_TAG_USER_COMMENT), "");
}

// Text values end at their entry's length even when no NUL follows: the bytes behind an entry
// (the next entry, or another value) never become part of a text.
TEST(Exif, TextsAreBoundedByTheirEntryLength)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    // Four bytes fit in the entry's own value field, so this text has no NUL and nothing of its
    // own after it.
    w.Ascii(ifd0, 271, "ABCD");                       // in the entry itself, no NUL
    w.Ascii(ifd0, 272, "Model-without-terminator");   // out of line, no NUL
    w.Ascii(ifd0, 305, "SoftwareSoftware");           // directly behind the model's bytes
    w.Ascii(ifd0, 33432, "Photo");                    // rights without any NUL
    w.Ascii(ifd0, 37510, "Comment!");
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    EXPECT_EQ(Str(e.make), "ABCD");
    EXPECT_EQ(Str(e.model), "Model-without-terminator");
    EXPECT_EQ(Str(e.software), "SoftwareSoftware");
    EXPECT_EQ(Str(e.photographerRights), "Photo");
    // The rights text has no NUL, so there is no second part and editorRights stays null.
    EXPECT_EQ(e.editorRights, nullptr);
    EXPECT_EQ(e.GetString(XEXIF_TAG_USER_COMMENT), "Comment!");

    // A text that ends the block, in a buffer of exactly that size.
    TiffWriter w2(true);
    ifd0 = w2.AddIfd();
    w2.Ascii(ifd0, 270, "Described!");
    Bytes exact = w2.BuildExif();
    ASSERT_EQ(memcmp(&exact[exact.size() - 10], "Described!", 10), 0);
    ASSERT_TRUE(e.Parse(exact.data(), exact.size()));
    EXPECT_EQ(Str(e.imageDescription), "Described!");
}

// Each entry is valid except for its type, count or patched offset; an entry like this fails the
// whole parse rather than being skipped.
TEST(Exif, OversizedOrWrappingValuesFailTheParse)
{
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t count;
        uint32_t offset;
    } cases[] = {
        {"offset + length wraps 32 bits", 7, 0x20, 0xFFFFFFF0},
        {"offset beyond the data", 7, 8, 0x1000},
        {"length above 0x7FFFFFFF", 5, 0x10000000, 8},
        {"count x size wraps 32 bits", 12, 0x20000001, 8},
        {"type 0", 0, 1, 0},
        {"type 13", 13, 1, 0},
    };
    for (const Case& c : cases) {
        TiffWriter w(false);
        int ifd0 = w.AddIfd();
        w.Entry(ifd0, 271, c.type, c.count, Bytes(4, 0));
        // The 64 padding bytes make the block larger than the value, so only the patched offset or
        // the size decides the result.
        Bytes block = w.BuildExif(Bytes(64, 'x'));
        // 6 prefix bytes, 8 header bytes, 2 count bytes and the tag, type and count of the entry
        // (8 bytes) put the value-offset field at byte 24.
        memcpy(&block[6 + 8 + 2 + 8], w.U32(c.offset).data(), 4);
        XExif e;
        EXPECT_FALSE(e.Parse(block.data(), block.size())) << c.what;
    }
}

// IFD0 and the Exif IFD point at each other, the GPS pointer points at its own IFD, and IFD0's
// next IFD is itself; the parse must still end and succeed.
TEST(Exif, PointerLoopsAreWalkedOnce)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    int exif = w.AddIfd();
    w.Pointer(ifd0, 34665, exif);
    w.Pointer(exif, 34665, ifd0);     // back to IFD0
    w.Pointer(exif, 34853, exif);     // GPS pointer to itself
    w.Pointer(exif, 40965, ifd0);
    w.Next(ifd0, ifd0);               // IFD1 is IFD0 again
    w.Short(ifd0, 274, 8);
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    // IFD0's orientation is still read once, giving 8.
    EXPECT_EQ(e.GetOrientation(), 8);
}

TEST(Exif, GpsTags)
{
    TiffWriter w(true);
    int ifd0 = w.AddIfd();
    int gps = w.AddIfd();
    w.Pointer(ifd0, 34853, gps);
    // The GPS version is 4 bytes of type 1, so version[0] is 2.
    w.Entry(gps, 0, 1, 4, {2, 3, 0, 0});
    w.Ascii(gps, 1, std::string("N\0", 2));
    // U32 gives each number in the writer's byte order, which is big-endian here, so the three
    // rationals match the entry's order.
    Bytes lat;
    for (uint32_t v : {48u, 1u, 30u, 1u, 36u, 10u})
        for (uint8_t b : w.U32(v))
            lat.push_back(b);
    w.Entry(gps, 2, 5, 3, lat);
    w.Entry(gps, 5, 1, 1, {1});
    w.Rational(gps, 6, 1234, 10);
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    ASSERT_NE(e.gps, nullptr);
    EXPECT_EQ(e.gps->version[0], 2);
    EXPECT_EQ(e.gps->latitudeRef[0], 'N');
    EXPECT_FLOAT_EQ(e.gps->latitude[0], 48.0f);
    EXPECT_FLOAT_EQ(e.gps->latitude[1], 30.0f);
    // The latitude is three rationals, 48/1, 30/1 and 36/10, read as degrees, minutes and 3.6
    // seconds.
    EXPECT_FLOAT_EQ(e.gps->latitude[2], 3.6f);
    EXPECT_EQ(e.gps->altitudeRef, 1);
    // 1234 / 10 gives 123.4, and a present altitude sets hasAltitude.
    EXPECT_FLOAT_EQ(e.gps->altitude, 123.4f);
    EXPECT_EQ(e.gps->hasAltitude, 1);
}

TEST(Exif, MakerNoteIsKeptOnce)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    w.Entry(ifd0, 37500, 7, 6, {1, 2, 3, 4, 5, 6});
    // A second maker-note entry is ignored; the first entry's six bytes are kept.
    w.Entry(ifd0, 37500, 7, 2, {9, 9});
    Bytes block = w.BuildExif();
    XExif e;
    ASSERT_TRUE(e.Parse(block.data(), block.size()));
    ASSERT_TRUE(e.makerNote);
    EXPECT_EQ(*e.makerNote, Bytes({1, 2, 3, 4, 5, 6}));
}

TEST(Exif, RequestParseExif)
{
    TiffWriter w(false);
    int ifd0 = w.AddIfd();
    w.Short(ifd0, 274, 5);
    // Build gives the TIFF data with no "Exif\0\0" prefix, so bad[2] is the low byte of the 42 in
    // this little-endian header and becomes 43.
    Bytes good = w.Build();
    Bytes bad = good;
    bad[2] = 0x2B;

    XBitmapLoadInfo off;
    // With neither readExif nor keepRawExif set, ParseExif returns true without looking at the
    // data.
    EXPECT_TRUE(off.ParseExif(bad.data(), bad.size())) << "nothing asked for";

    XBitmapLoadInfo r;
    r.readExif = true;
    r.keepRawExif = true;
    EXPECT_FALSE(r.ParseExif(bad.data(), bad.size()));
    EXPECT_FALSE(r.exif);
    EXPECT_FALSE(r.rawExif) << "a failed parse keeps no raw block either";
    // Seven bytes are shorter than the 8-byte TIFF header, so the parse fails.
    EXPECT_FALSE(r.ParseExif(good.data(), 7));

    ASSERT_TRUE(r.ParseExif(good.data(), good.size()));
    ASSERT_TRUE(r.exif);
    EXPECT_EQ(r.exif->GetOrientation(), 5);
    ASSERT_TRUE(r.rawExif);
    // The kept raw block gets the 6-byte "Exif\0\0" prefix put in front of the TIFF data.
    EXPECT_EQ(r.rawExif->size(), good.size() + 6);
    EXPECT_EQ(memcmp(r.rawExif->data(), "Exif\0\0", 6), 0);

    XBitmapLoadInfo rawOnly;
    rawOnly.keepRawExif = true;
    // When only the raw form is asked for, the data is stored without checks, so even the corrupt
    // header is accepted.
    EXPECT_TRUE(rawOnly.ParseExif(bad.data(), bad.size())) << "the raw form is not parsed";
    EXPECT_TRUE(rawOnly.rawExif);
    EXPECT_FALSE(rawOnly.exif);
}
