// Image type detection: every signature and extension of the table, the ISO file-type brands,
// the EBML walk and the SVG sniff.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/imagetype.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of a file start: the given bytes, zero-padded to size.
Bytes Sample(const Bytes& head, size_t size = 64)
{
    // A longer head is kept whole rather than truncated, so size is only a minimum.
    Bytes b(head);
    if (b.size() < size)
        b.resize(size, 0);
    return b;
}

Bytes Text(const std::string& s, size_t size = 64)
{
    // No terminating zero is added beyond the padding.
    return Sample(Bytes(s.begin(), s.end()), size);
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The empty default name makes detection depend on content alone.
XImageType Detect(const Bytes& b, const wchar_t* name = L"")
{
    return DetectImageType(b.data(), int(b.size()), name);
}

// The PNG signature followed by a chunk length of 13. Appending a chunk type gives the 16 bytes
// the PNG cases vary.
const Bytes kPngSig = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};

// An ftyp box: size, "ftyp", major brand, minor version, compatible brands.
Bytes Ftyp(const std::string& major, const std::vector<std::string>& compatible, uint32_t size = 0)
{
    // The default size covers 4 bytes each of size, type, major brand and minor version, plus 4
    // per compatible brand; for example, two brands give 24.
    if (size == 0)
        size = uint32_t(16 + 4 * compatible.size());
    Bytes b = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    b = Cat(b, Str("ftyp" + major));
    b = Cat(b, {0, 0, 2, 0});
    for (const std::string& c : compatible)
        b = Cat(b, Str(c));
    // Padding to 64 bytes keeps the sample above the 26-byte minimum that DetectImageType
    // requires.
    return Sample(b);
}

// An EBML element with a one-byte size.
Bytes Element(const Bytes& id, const Bytes& content)
{
    Bytes b = id;
    // The 0x80 marker leaves only seven bits for the length, so content must stay that short to
    // encode correctly.
    b.push_back(uint8_t(0x80 | content.size()));
    return Cat(b, content);
}

// An EBML stream: header with the doc type, then a Segment holding Tracks / TrackEntry /
// CodecID; with padding, a Void element follows so that the walk reaches the codec.
Bytes Ebml(const std::string& docType, const std::string& codec, bool padding = true)
{
    Bytes header = Element({0x42, 0x82}, Str(docType));
    // The EBML header ID, with a one-byte size that covers exactly the DocType element.
    Bytes b = {0x1A, 0x45, 0xDF, 0xA3, uint8_t(0x80 | header.size())};
    b = Cat(b, header);
    Bytes track = Element({0x86}, Str(codec));
    Bytes entry = Element({0xAE}, track);
    Bytes tracks = Element({0x16, 0x54, 0xAE, 0x6B}, entry);
    // Segment with an unknown size (all ones): entered like any master element.
    b = Cat(b, {0x18, 0x53, 0x80, 0x67, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    b = Cat(b, tracks);
    if (padding)
        b = Cat(b, Element({0xEC}, Bytes(40, 0)));
    return b;
}

}  // namespace

TEST(ImageTypeDetect, SignaturesWithoutName)
{
    // One field differs between a case and its unknown neighbour: the first chunk type for PNG,
    // the header field named in the label for PSD, the leading size byte for wide, and the version
    // byte for EXR.
    struct Case {
        const char* what;
        Bytes bytes;
        XImageType type;
    } cases[] = {
        {"jpeg", Sample({0xFF, 0xD8, 0xFF, 0xE0}), XIMAGE_TYPE_JPEG},
        {"png", Sample(Cat(kPngSig, Str("IHDR"))), XIMAGE_TYPE_PNG},
        {"cgbi png", Sample(Cat(kPngSig, Str("CgBI"))), XIMAGE_TYPE_CGBI_PNG},
        {"png with another first chunk", Sample(Cat(kPngSig, Str("IDAT"))), XIMAGE_TYPE_UNKNOWN},
        {"bmp", Text("BM6\x01"), XIMAGE_TYPE_BMP},
        {"jpeg xr", Sample({'I', 'I', 0xBC, 0x01}), XIMAGE_TYPE_JXR},
        {"gif89a", Text("GIF89a"), XIMAGE_TYPE_GIF},
        {"gif87a", Text("GIF87a"), XIMAGE_TYPE_GIF},
        {"tiff le", Sample({'I', 'I', 0x2A, 0}), XIMAGE_TYPE_TIFF},
        {"tiff be", Sample({'M', 'M', 0, 0x2A}), XIMAGE_TYPE_TIFF},
        {"bigtiff le", Sample({'I', 'I', 0x2B, 0}), XIMAGE_TYPE_TIFF},
        {"bigtiff be", Sample({'M', 'M', 0, 0x2B}), XIMAGE_TYPE_TIFF},
        {"jp2", Sample({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20}), XIMAGE_TYPE_JP2},
        {"j2k", Sample({0xFF, 0x4F, 0xFF, 0x51}), XIMAGE_TYPE_J2K},
        {"psd", Sample({'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 8, 0, 3}),
         XIMAGE_TYPE_PSD},
        {"psb", Sample({'8', 'B', 'P', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 8, 0, 9}),
         XIMAGE_TYPE_PSD},
        {"psd colour mode 10", Sample({'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 8, 0, 10}),
         XIMAGE_TYPE_UNKNOWN},
        {"psd without height", Sample({'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 20, 0, 8, 0, 3}),
         XIMAGE_TYPE_UNKNOWN},
        {"webp", Text(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), XIMAGE_TYPE_WEBP},
        {"bpg", Sample({'B', 'P', 'G', 0xFB}), XIMAGE_TYPE_BPG},
        {"dds", Sample({'D', 'D', 'S', ' ', 0x7C, 0, 0, 0}), XIMAGE_TYPE_DDS},
        {"raf", Text("FUJIFILMCCD-RAW 0201"), XIMAGE_TYPE_RAF},
        {"csf", Sample(Cat(Str(std::string("CSFCHUNK\0\0\0\0\0\0\0\0", 16)), {0, 0, 0, 0, 0, 0, 0, 0x18})), XIMAGE_TYPE_CSF},
        {"pic", Sample({0x53, 0x80, 0xF6, 0x34}), XIMAGE_TYPE_PIC},
        {"asf", Sample({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11}), XIMAGE_TYPE_ASF},
        {"avi", Text(std::string("RIFF\x10\0\0\0AVI LIST", 16)), XIMAGE_TYPE_AVI},
        {"quicktime moov", Text(std::string("\0\0\0\x10moov", 8)), XIMAGE_TYPE_QUICKTIME},
        {"quicktime mdat", Text(std::string("\0\0\0\x10mdat", 8)), XIMAGE_TYPE_QUICKTIME},
        {"quicktime free", Text(std::string("\0\0\0\x10" "free", 8)), XIMAGE_TYPE_QUICKTIME},
        {"quicktime skip", Text(std::string("\0\0\0\x10skip", 8)), XIMAGE_TYPE_QUICKTIME},
        {"quicktime wide", Text(std::string("\0\0\0\x08wide", 8)), XIMAGE_TYPE_QUICKTIME},
        {"quicktime pnot", Text(std::string("\0\0\0\x14pnot", 8)), XIMAGE_TYPE_QUICKTIME},
        {"wide after a non-zero size byte", Text(std::string("\x01\0\0\x08wide", 8)), XIMAGE_TYPE_UNKNOWN},
        {"qoi", Text("qoif"), XIMAGE_TYPE_QOI},
        {"exr", Sample({0x76, 0x2F, 0x31, 0x01, 0x02}), XIMAGE_TYPE_EXR},
        {"exr version 1", Sample({0x76, 0x2F, 0x31, 0x01, 0x01}), XIMAGE_TYPE_UNKNOWN},
        {"ten arbitrary bytes and zeros", Text("abcdefghij"), XIMAGE_TYPE_UNKNOWN},
    };
    // No name is given, so only the bytes decide.
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.bytes), c.type) << c.what;
}

TEST(ImageTypeDetect, SampleBelowTwentySixBytesIsUnknown)
{
    // 26 bytes are enough for a PNG; passing 25 of the same buffer gives unknown, so 26 is the
    // lower bound. Null data is unknown whatever the count.
    Bytes png = Sample(Cat(kPngSig, Str("IHDR")), 26);
    EXPECT_EQ(DetectImageType(png.data(), 26, L""), XIMAGE_TYPE_PNG);
    EXPECT_EQ(DetectImageType(png.data(), 25, L""), XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(DetectImageType(nullptr, 64, L""), XIMAGE_TYPE_UNKNOWN);
}

TEST(ImageTypeDetect, CameraRawByExtension)
{
    struct Case {
        const wchar_t* ext;
        XImageType type;
    } cases[] = {
        {L".DNG", XIMAGE_TYPE_DNG}, {L".CR2", XIMAGE_TYPE_CR2}, {L".CRW", XIMAGE_TYPE_CRW},
        {L".NEF", XIMAGE_TYPE_NEF}, {L".NRW", XIMAGE_TYPE_NRW}, {L".ORF", XIMAGE_TYPE_ORF},
        {L".RW2", XIMAGE_TYPE_RW2}, {L".PEF", XIMAGE_TYPE_PEF}, {L".SR2", XIMAGE_TYPE_SR2},
        {L".SRW", XIMAGE_TYPE_SRW}, {L".3FR", XIMAGE_TYPE_3FR}, {L".ARW", XIMAGE_TYPE_ARW},
        {L".ERF", XIMAGE_TYPE_ERF}, {L".KDC", XIMAGE_TYPE_KDC}, {L".MEF", XIMAGE_TYPE_MEF},
        {L".MOS", XIMAGE_TYPE_MOS}, {L".mos", XIMAGE_TYPE_MOS}, {L".nef", XIMAGE_TYPE_NEF},
    };
    for (const Case& c : cases) {
        std::wstring name = std::wstring(L"photo") + c.ext;
        // Both byte orders map to the raw type named by the extension, and lowercase extensions
        // count too.
        EXPECT_EQ(Detect(Sample({'I', 'I', 0x2A, 0}), name.c_str()), c.type) << c.type;
        EXPECT_EQ(Detect(Sample({'M', 'M', 0, 0x2A}), name.c_str()), c.type) << c.type;
    }
    // Any "II" or "MM" start counts, TIFF or not.
    EXPECT_EQ(Detect(Sample({'M', 'M', 0x12, 0x34}), L"x.MOS"), XIMAGE_TYPE_MOS);
    // .tif or no extension keeps the TIFF result, so only the listed raw extensions override it.
    EXPECT_EQ(Detect(Sample({'I', 'I', 0x2A, 0}), L"photo.tif"), XIMAGE_TYPE_TIFF);
    EXPECT_EQ(Detect(Sample({'I', 'I', 0x2A, 0}), L""), XIMAGE_TYPE_TIFF);
    EXPECT_EQ(Detect(Sample({'I', 'I', 0x2A, 0}), L"photo"), XIMAGE_TYPE_TIFF);
}

TEST(ImageTypeDetect, FormatsThatNeedTheName)
{
    const Bytes pcx = Sample({0x0A, 0x05, 0x01, 0x08});
    // These bytes need a name, but any non-empty name will do. Changing the second byte from 0x05
    // to 0x01 fails even with .pcx.
    EXPECT_EQ(Detect(pcx, L"a.pcx"), XIMAGE_TYPE_PCX);
    EXPECT_EQ(Detect(pcx, L"anything"), XIMAGE_TYPE_PCX);
    EXPECT_EQ(Detect(pcx, L""), XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(Detect(Sample({0x0A, 0x01, 0x01, 0x08}), L"a.pcx"), XIMAGE_TYPE_UNKNOWN);

    // TGA: uncompressed true colour, 16 x 8, 24 bits.
    Bytes tga = Sample({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 8, 0, 24, 0});
    // The extension match ignores case; another extension or an empty name gives unknown.
    EXPECT_EQ(Detect(tga, L"pic.tga"), XIMAGE_TYPE_TGA);
    EXPECT_EQ(Detect(tga, L"PIC.TGA"), XIMAGE_TYPE_TGA);
    EXPECT_EQ(Detect(tga, L"pic.dat"), XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(Detect(tga, L""), XIMAGE_TYPE_UNKNOWN);
    Bytes badDepth = tga;
    // Pixel depth 12 is rejected even with the right extension.
    badDepth[16] = 12;
    EXPECT_EQ(Detect(badDepth, L"pic.tga"), XIMAGE_TYPE_UNKNOWN);
    Bytes bigPalette = tga;
    bigPalette[6] = 2;   // 513 colour-map entries
    bigPalette[5] = 1;
    EXPECT_EQ(Detect(bigPalette, L"pic.tga"), XIMAGE_TYPE_UNKNOWN);

    // Any of the PNM extensions works, in either case. P7 is accepted and P8 is not, and the wrong
    // extension gives unknown.
    for (const wchar_t* name : {L"a.ppm", L"a.pgm", L"a.pbm", L"a.PNM"})
        EXPECT_EQ(Detect(Text("P6\n16 8\n255\n"), name), XIMAGE_TYPE_PNM) << name;
    EXPECT_EQ(Detect(Text("P7 WIDTH 4"), L"a.pnm"), XIMAGE_TYPE_PNM);
    EXPECT_EQ(Detect(Text("P6\n16 8\n255\n"), L"a.txt"), XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(Detect(Text("P8\n"), L"a.ppm"), XIMAGE_TYPE_UNKNOWN);
    // A UTF-16 little-endian byte-order mark before P3 yields a separate type.
    EXPECT_EQ(Detect(Sample({0xFF, 0xFE, 'P', 0, '3', 0, '\r', 0}), L"a.pgm"), XIMAGE_TYPE_PNM_UTF16);

    // The X3F and MRW signatures count only with their own extension.
    EXPECT_EQ(Detect(Text("FOVb"), L"a.x3f"), XIMAGE_TYPE_X3F);
    EXPECT_EQ(Detect(Text("FOVb"), L"a.raw"), XIMAGE_TYPE_UNKNOWN);
    EXPECT_EQ(Detect(Sample({0, 'M', 'R', 'M'}), L"a.MRW"), XIMAGE_TYPE_MRW);
    EXPECT_EQ(Detect(Sample({0, 'M', 'R', 'M'}), L"a.raw"), XIMAGE_TYPE_UNKNOWN);
}

TEST(ImageTypeDetect, FileTypeBrands)
{
    // Majors avif/avis give AVIF and heic/msf1 give HEIF. Under mif1, whichever of heic or avif
    // comes first among the compatible brands decides. A compatible mif1 under an unknown major
    // still gives HEIF, and video majors win over a compatible avif.
    struct Case {
        const char* what;
        Bytes bytes;
        XImageType type;
    } cases[] = {
        {"avif", Ftyp("avif", {"mif1", "miaf"}), XIMAGE_TYPE_AVIF},
        {"avis", Ftyp("avis", {}), XIMAGE_TYPE_AVIF},
        {"heic", Ftyp("heic", {"mif1"}), XIMAGE_TYPE_HEIF},
        {"msf1 major", Ftyp("msf1", {}), XIMAGE_TYPE_HEIF},
        {"mif1 then avif", Ftyp("mif1", {"mif1", "avif"}), XIMAGE_TYPE_AVIF},
        {"heic before avif", Ftyp("mif1", {"heic", "avif"}), XIMAGE_TYPE_HEIF},
        {"only mif1", Ftyp("mif1", {"mif1"}), XIMAGE_TYPE_HEIF},
        {"msf1 compatible counts for nothing", Ftyp("mif1", {"msf1", "avif"}), XIMAGE_TYPE_AVIF},
        {"mif1 compatible with another major", Ftyp("abcd", {"mif1"}), XIMAGE_TYPE_HEIF},
        {"isom", Ftyp("isom", {"avif"}), XIMAGE_TYPE_ISO_VIDEO},
        {"quicktime", Ftyp("qt  ", {}), XIMAGE_TYPE_ISO_VIDEO},
        {"3gp", Ftyp("3gp5", {}), XIMAGE_TYPE_ISO_VIDEO},
        {"cr3", Ftyp("crx ", {}), XIMAGE_TYPE_CR3},
        {"xavc", Ftyp("XAVC", {}), XIMAGE_TYPE_XAVC},
        {"unknown brand", Ftyp("abcd", {"efgh"}), XIMAGE_TYPE_UNKNOWN},
        // The box ends before "avif": the brand is outside the box.
        {"brand behind the box", Ftyp("abcd", {"efgh", "avif"}, 20), XIMAGE_TYPE_UNKNOWN},
        // A box size below 16 reads as larger than the sample.
        {"small box size", Ftyp("abcd", {"efgh", "avif"}, 8), XIMAGE_TYPE_AVIF},
    };
    // Full detection and DetectFtypBrand must agree on every case.
    for (const Case& c : cases) {
        EXPECT_EQ(Detect(c.bytes), c.type) << c.what;
        EXPECT_EQ(DetectFtypBrand(c.bytes.data(), int(c.bytes.size())), c.type) << c.what;
    }
    // Eleven brands make a 60-byte box that fits in the 64-byte sample, yet the avif in eleventh
    // place is never read.
    Bytes eleven = Ftyp("abcd", {"a001", "a002", "a003", "a004", "a005", "a006", "a007", "a008",
                                 "a009", "a010", "avif"});
    EXPECT_EQ(DetectFtypBrand(eleven.data(), int(eleven.size())), XIMAGE_TYPE_UNKNOWN)
        << "only ten compatible brands are read";
    // 15 bytes cannot hold the box's 16-byte fixed part.
    EXPECT_EQ(DetectFtypBrand(eleven.data(), 15), XIMAGE_TYPE_UNKNOWN);
}

TEST(ImageTypeDetect, EbmlDocTypesAndCodecs)
{
    // The DocType chooses between WebM and Matroska, the CodecID separates AV1 from other video,
    // and audio codecs alone give unknown.
    EXPECT_EQ(Detect(Ebml("webm", "V_VP9")), XIMAGE_TYPE_WEBM);
    EXPECT_EQ(Detect(Ebml("webm", "V_VP8")), XIMAGE_TYPE_WEBM);
    EXPECT_EQ(Detect(Ebml("webm", "V_AV1")), XIMAGE_TYPE_WEBM_AV1);
    EXPECT_EQ(Detect(Ebml("matroska", "V_VP9")), XIMAGE_TYPE_MATROSKA);
    EXPECT_EQ(Detect(Ebml("webm", "A_OPUS")), XIMAGE_TYPE_UNKNOWN) << "audio only";
    EXPECT_EQ(Detect(Ebml("webm", "A_VOR")), XIMAGE_TYPE_UNKNOWN);
    Bytes shortSample = Ebml("webm", "V_VP9");
    // 31 bytes end exactly where the CodecID element starts: 12 header bytes + 12 Segment bytes +
    // 5 for Tracks + 2 for TrackEntry.
    EXPECT_EQ(DetectEbml(shortSample.data(), 31), XIMAGE_TYPE_UNKNOWN);
}

TEST(ImageTypeDetect, EbmlWalkOnlyMovesForward)
{
    // After the header, a non-master element (ID 0xEC) whose 8-byte size points far beyond
    // the sample; a DocType "webm" and a video codec follow it in the sample but must not be
    // reached by any wrap-around of the size.
    Bytes b = {0x1A, 0x45, 0xDF, 0xA3, 0x80};
    // Each size lies far beyond the sample: 56 bits of ones, a value just below that, and 2^32.
    // Adding any of them to the position must not wrap back inside the sample.
    for (uint64_t size : {0x00FFFFFFFFFFFFFFull, 0x00FFFFFFFFFFFFC0ull, 0x0000000100000000ull}) {
        Bytes s = b;
        s.push_back(0xEC);
        // 0x01 as the first size byte marks an 8-byte EBML length; its other seven bytes follow
        // big-endian.
        s.push_back(0x01);
        for (int i = 6; i >= 0; --i)
            s.push_back(uint8_t(size >> (8 * i)));
        s = Cat(s, Element({0x42, 0x82}, Str("webm")));
        s = Cat(s, Element({0x86}, Str("V_VP9")));
        // 40 trailing zeros keep the codec out of the last 28 bytes, so only the size handling
        // decides.
        s = Sample(s, s.size() + 40);
        EXPECT_EQ(DetectEbml(s.data(), int(s.size())), XIMAGE_TYPE_UNKNOWN) << std::hex << size;
    }
    // A zero ID byte or a zero size byte ends the walk.
    Bytes zero = Sample({0x1A, 0x45, 0xDF, 0xA3, 0x80, 0x00}, 64);
    EXPECT_EQ(DetectEbml(zero.data(), int(zero.size())), XIMAGE_TYPE_UNKNOWN);
    // A walk that runs out of sample stops: the codec lies within the last 28 bytes.
    Bytes late = Ebml("webm", "V_VP9", false);
    EXPECT_EQ(DetectEbml(late.data(), int(late.size())), XIMAGE_TYPE_UNKNOWN);
    // Zero bytes where an element should start end the walk with nothing found.
    Bytes zeros = Sample(Ebml("webm", "V_VP9", false), late.size() + 40);
    EXPECT_EQ(DetectEbml(zeros.data(), int(zeros.size())), XIMAGE_TYPE_UNKNOWN);
}

TEST(ImageTypeDetect, SvgNeedsTextAndTheRightExtension)
{
    const Bytes svg = Str("<?xml version=\"1.0\"?>\n\t<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
    EXPECT_EQ(Detect(svg, L"logo.svg"), XIMAGE_TYPE_SVG);
    EXPECT_EQ(Detect(svg, L"LOGO.SVG"), XIMAGE_TYPE_SVG);
    EXPECT_EQ(Detect(svg, L"logo.xml"), XIMAGE_TYPE_UNKNOWN);
    // With no extension or an empty name the text still counts.
    EXPECT_EQ(Detect(svg, L"logo"), XIMAGE_TYPE_SVG);
    EXPECT_EQ(Detect(svg, L""), XIMAGE_TYPE_SVG);
    // The extension is taken after the last dot of the whole path, so here it is "dir\logo".
    EXPECT_EQ(Detect(svg, L"C:\\my.dir\\logo"), XIMAGE_TYPE_UNKNOWN) << "the dot of a folder counts";
    // One zero byte anywhere marks the sample as not text.
    EXPECT_EQ(Detect(Sample(svg, svg.size() + 1), L"logo.svg"), XIMAGE_TYPE_UNKNOWN) << "a zero byte";

    // "<svg" must be followed by at least one more byte.
    EXPECT_TRUE(SvgSniff(reinterpret_cast<const uint8_t*>("<svg>"), 5));
    EXPECT_FALSE(SvgSniff(reinterpret_cast<const uint8_t*>("<svg"), 4));
    // With count 6, matches may start only at offsets 0 and 1, but '<' sits at offset 2.
    EXPECT_FALSE(SvgSniff(reinterpret_cast<const uint8_t*>("ab<svg"), 6)) << "starts after count - 5";
    // The control byte 0x08 after "<svg " rejects the sample.
    EXPECT_FALSE(SvgSniff(reinterpret_cast<const uint8_t*>("<svg \x08"), 6));
}
