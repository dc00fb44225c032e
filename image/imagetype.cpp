// Image type detection by signature and extension.
#include "image/imagetype.h"

#include <cstring>
#include <cwchar>

namespace {

// True when the n bytes at offset lie wholly inside the count-byte sample and equal bytes. The
// bound is written as offset <= count - n so it cannot overflow. For example, count 26 with n 8
// accepts offsets 0 to 18.
bool At(const uint8_t* s, int count, int offset, const void* bytes, int n)
{
    return offset >= 0 && n >= 0 && offset <= count - n && memcmp(s + offset, bytes, size_t(n)) == 0;
}

bool AtText(const uint8_t* s, int count, int offset, const char* text)
{
    return At(s, count, offset, text, int(strlen(text)));
}

// These readers do no bounds checking. Callers use them only at fixed offsets below 26, inside the
// minimum sample DetectImageType requires.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Maps ASCII lower-case letters to upper case and leaves every other character as it is, so
// non-ASCII letters must match exactly.
wchar_t FoldAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - 32) : c; }

// Extension comparison without regard to case (ASCII letters).
bool SameExtension(const wchar_t* ext, const wchar_t* wanted)
{
    if (!ext)
        return false;
    // Both strings must end together, so a longer or shorter extension fails. ext is compared
    // including its leading dot.
    for (; *ext && *wanted; ++ext, ++wanted)
        if (FoldAscii(*ext) != FoldAscii(*wanted))
            return false;
    return *ext == 0 && *wanted == 0;
}

struct RawExtension {
    const wchar_t* ext;
    XImageType type;
};
// Camera raw files told apart by extension; ".MOS" is compared last.
constexpr RawExtension kRawExtensions[] = {
    {L".DNG", XIMAGE_TYPE_DNG}, {L".CR2", XIMAGE_TYPE_CR2}, {L".CRW", XIMAGE_TYPE_CRW},
    {L".NEF", XIMAGE_TYPE_NEF}, {L".NRW", XIMAGE_TYPE_NRW}, {L".ORF", XIMAGE_TYPE_ORF},
    {L".RW2", XIMAGE_TYPE_RW2}, {L".PEF", XIMAGE_TYPE_PEF}, {L".SR2", XIMAGE_TYPE_SR2},
    {L".SRW", XIMAGE_TYPE_SRW}, {L".3FR", XIMAGE_TYPE_3FR}, {L".ARW", XIMAGE_TYPE_ARW},
    {L".ERF", XIMAGE_TYPE_ERF}, {L".KDC", XIMAGE_TYPE_KDC}, {L".MEF", XIMAGE_TYPE_MEF},
    {L".MOS", XIMAGE_TYPE_MOS},
};

// The only four characters accepted as whitespace after the PNM letter and digit, in both the
// 8-bit and the UTF-16 test.
bool IsPnmSpace(uint16_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The 49 master elements of Matroska, by their ID bytes read as one number (the marker bit
// fixes the length, so equal numbers mean equal IDs).
constexpr uint32_t kEbmlMasterIds[] = {
    0x1A45DFA3, 0x1B538667, 0x7E5B, 0x7E7B, 0x18538067, 0x114D9B74, 0x4DBB, 0x1549A966, 0x6924,
    0x1F43B675, 0x5854, 0xA0, 0x75A1, 0xA6, 0x8E, 0xE8, 0xC8, 0x1654AE6B, 0xAE, 0x6624, 0xE0,
    0x55B0, 0x55D0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE9, 0x6D80, 0x6240, 0x5034, 0x5035, 0x1C53BB6B,
    0xBB, 0xB7, 0xDB, 0x1941A469, 0x61A7, 0x1043A770, 0x45B9, 0xB6, 0x8F, 0x80, 0x6944,
    0x6911, 0x1254C367, 0x7373, 0x63C0, 0x67C8,
};
static_assert(sizeof(kEbmlMasterIds) / sizeof(kEbmlMasterIds[0]) == 49);

// The bytes an EBML walk keeps in hand: it stops when fewer are left before the sample's end.
constexpr int kEbmlWalkReserve = 28;

// A linear scan of the 49 IDs; a match makes DetectEbml step into the element instead of over it.
bool IsEbmlMaster(uint32_t id)
{
    for (uint32_t m : kEbmlMasterIds)
        if (m == id)
            return true;
    return false;
}

// Length of an EBML variable-length field from its first byte: the position of the first set
// bit (1 for 80-FF ... 8 for 01); 0 for a zero byte.
int VintLength(uint8_t b)
{
    // For example, 0x1A has its first set bit in position 4, so its field is 4 bytes long; 0x42
    // gives 2 and 0x86 gives 1.
    for (int n = 1; n <= 8; ++n)
        if (b & (0x80 >> (n - 1)))
            return n;
    return 0;
}

}  // namespace

bool SvgSniff(const uint8_t* sample, int count)
{
    // Any byte below 9 anywhere in the sample rejects it, even one after a "<svg". The search then
    // tries every start offset up to count - 5.
    if (!sample || count <= 4)
        return false;
    for (int i = 0; i < count; ++i)
        if (sample[i] < 9)
            return false;
    for (int i = 0; i <= count - 5; ++i)
        if (memcmp(sample + i, "<svg", 4) == 0)
            return true;
    return false;
}

XImageType DetectFtypBrand(const uint8_t* s, int count)
{
    // The box type must sit at offset 4. The major brand is at 8, and compatible brands start at
    // 16, skipping the 4 bytes at 12.
    if (!s || count < 16 || memcmp(s + 4, "ftyp", 4) != 0)
        return XIMAGE_TYPE_UNKNOWN;
    // The brand span is the box size when that lies from 16 up to just below the sample size, else
    // the whole sample, and at most 10 brands are read. For example, box size 24 gives (24 - 16) /
    // 4 = 2 brands. A box size of 0 with a 4352-byte sample gives 1084, capped at 10.
    uint32_t boxSize = Be32(s);
    int64_t span = count;
    if (boxSize >= 16 && int64_t(boxSize) < span)
        span = boxSize;
    int64_t brands = (span - 16) / 4;
    if (brands > 10)
        brands = 10;

    static const char* const kVideo[] = {
        "qt  ", "M4V ", "wmf ", "mp41", "mp42", "avc1", "k3g1", "3gp1", "3gp2", "3gp3", "3gp4",
        "3gp5", "3gp6", "3gp7", "3ge6", "3ge7", "3gg6", "3gs7", "3g2a", "3g2b", "3g2c", "mmp4",
        "iso5", "isom", "NDSC", "NDSH", "NDXH", "NDSM", "NDXM", "NDXP", "MSNV"};
    static const char* const kHeifMajor[] = {"msf1", "heic", "heix", "hevc",
                                             "heim", "heis", "hevm", "hevs"};
    static const char* const kHeifCompatible[] = {"heic", "heix", "hevc", "heim",
                                                  "heis", "hevm", "hevs"};
    auto is = [](const uint8_t* p, const char* brand) { return memcmp(p, brand, 4) == 0; };

    // The major-brand tests run in a fixed order and the first match wins: video brands, then "crx
    // " and "XAVC", then HEIF, then AVIF.
    const uint8_t* major = s + 8;
    for (const char* b : kVideo)
        if (is(major, b))
            return XIMAGE_TYPE_ISO_VIDEO;
    if (is(major, "crx "))
        return XIMAGE_TYPE_CR3;
    if (is(major, "XAVC"))
        return XIMAGE_TYPE_XAVC;
    for (const char* b : kHeifMajor)
        if (is(major, b))
            return XIMAGE_TYPE_HEIF;
    if (is(major, "avif") || is(major, "avis"))
        return XIMAGE_TYPE_AVIF;
    // A major brand of "mif1" does not decide at once. A later compatible HEIF or AVIF brand still
    // returns its own type, so "mif1" with a compatible "avif" gives AVIF. The flag yields HEIF
    // only when neither kind appears.
    bool heif = is(major, "mif1");

    // Compatible brands are tried in order. A "mif1" here only sets the flag, and the first HEIF
    // or AVIF brand returns.
    for (int64_t i = 0; i < brands; ++i) {
        const uint8_t* b = s + 16 + i * 4;
        if (is(b, "mif1"))
            heif = true;
        for (const char* h : kHeifCompatible)
            if (is(b, h))
                return XIMAGE_TYPE_HEIF;
        if (is(b, "avis") || is(b, "avif"))
            return XIMAGE_TYPE_AVIF;
    }
    return heif ? XIMAGE_TYPE_HEIF : XIMAGE_TYPE_UNKNOWN;
}

XImageType DetectEbml(const uint8_t* s, int count)
{
    static const uint8_t kEbmlMagic[] = {0x1A, 0x45, 0xDF, 0xA3};
    // The sample must start with the 4-byte EBML magic and hold at least 32 bytes.
    if (!s || count < 32 || memcmp(s, kEbmlMagic, 4) != 0)
        return XIMAGE_TYPE_UNKNOWN;
    bool webm = false, matroska = false, av1 = false, vp = false;
    int64_t pos = 0;
    // The walk continues while at least 28 bytes remain from pos. That is enough for a 4-byte ID
    // plus an 8-byte size field, so both are read unchecked. Elements that start in the last 27
    // bytes are never examined.
    while (int64_t(count) - pos >= kEbmlWalkReserve) {
        // Element ID: 1 to 4 bytes.
        const int idLength = VintLength(s[pos]);
        // An ID longer than 4 bytes cannot fit the 32-bit id, so the whole test reports unknown.
        if (idLength == 0 || idLength > 4)
            return XIMAGE_TYPE_UNKNOWN;
        uint32_t id = 0;
        for (int i = 0; i < idLength; ++i)
            id = (id << 8) | s[pos + i];
        pos += idLength;
        // Element size: 1 to 8 bytes; the reserve keeps all of them inside the sample.
        const int sizeLength = VintLength(s[pos]);
        if (sizeLength == 0)
            return XIMAGE_TYPE_UNKNOWN;
        // The marker bit is masked off and the remaining bytes are appended. For example, 0x84 has
        // length 1 and gives size 4; the pair 0x40 0x10 has length 2 and gives 16.
        uint64_t size = s[pos] & (0xFFu >> sizeLength);
        for (int i = 1; i < sizeLength; ++i)
            size = (size << 8) | s[pos + i];
        pos += sizeLength;
        if (IsEbmlMaster(id))
            continue;   // enter: the walk goes on at the content
        const uint64_t left = uint64_t(int64_t(count) - pos);
        if (size > left)
            break;   // the content runs past the sample: the walk can only stop
        const uint8_t* content = s + pos;
        if (id == 0x4282) {   // DocType
            // Only the exact 4-byte "webm" and 8-byte "matroska" DocType values count; any other
            // DocType sets neither flag.
            if (size == 4 && memcmp(content, "webm", 4) == 0)
                webm = true;
            else if (size == 8 && memcmp(content, "matroska", 8) == 0)
                matroska = true;
        } else if (id == 0x86 && size == 5) {   // CodecID
            // A 5-byte CodecID starting with "V_AV" sets the AV1 flag, and "V_VP8" or "V_VP9" sets
            // the VP flag. CodecIDs of any other length are ignored.
            if (memcmp(content, "V_AV", 4) == 0)
                av1 = true;
            else if (memcmp(content, "V_VP8", 5) == 0 || memcmp(content, "V_VP9", 5) == 0)
                vp = true;
        }
        // Non-master elements are skipped whole; size has already been checked against the bytes
        // left, so pos stays within the sample.
        pos += int64_t(size);
    }
    // The flags gathered across the walked part decide the result. WebM with AV1 wins over WebM
    // with VP. A WebM DocType with neither codec gives unknown, not Matroska.
    if (webm && av1)
        return XIMAGE_TYPE_WEBM_AV1;
    if (webm && vp)
        return XIMAGE_TYPE_WEBM;
    return matroska ? XIMAGE_TYPE_MATROSKA : XIMAGE_TYPE_UNKNOWN;
}

XImageType DetectImageType(const uint8_t* s, int count, const wchar_t* name)
{
    // The 26-byte minimum lets the fixed-offset reads below, which go up to s[25], run unchecked;
    // the At-based tests check their own bounds.
    if (!s || count < XIMAGE_DETECT_MIN_SAMPLE)
        return XIMAGE_TYPE_UNKNOWN;
    const bool hasName = name && *name;
    // ext points at the file name's last '.', including the dot. A name without a dot leaves ext
    // null, so every extension test fails and SVG is decided by content alone.
    const wchar_t* ext = hasName ? wcsrchr(name, L'.') : nullptr;

    static const uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
    // Tests run in a fixed order and the first match wins, so an earlier signature shadows any
    // later test that could also match.
    if (At(s, count, 0, kJpeg, 3))
        return XIMAGE_TYPE_JPEG;
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // A PNG signature followed by neither chunk name falls through to GIF and the later tests,
    // without trying BMP or JPEG XR.
    if (At(s, count, 0, kPng, 8)) {
        if (AtText(s, count, 12, "IHDR"))
            return XIMAGE_TYPE_PNG;
        if (AtText(s, count, 12, "CgBI"))
            return XIMAGE_TYPE_CGBI_PNG;
    } else {
        if (AtText(s, count, 0, "BM"))
            return XIMAGE_TYPE_BMP;
        static const uint8_t kJxr[] = {'I', 'I', 0xBC, 0x01};
        if (At(s, count, 0, kJxr, 4))
            return XIMAGE_TYPE_JXR;
    }
    if (AtText(s, count, 0, "GIF89a") || AtText(s, count, 0, "GIF87a"))
        return XIMAGE_TYPE_GIF;
    // Files that start with "MM" or "II" and carry a known raw extension are named by that
    // extension before the TIFF test could claim them. Only the first two bytes are checked, not a
    // full TIFF header.
    if (ext && ((s[0] == 'M' && s[1] == 'M') || (s[0] == 'I' && s[1] == 'I'))) {
        for (const RawExtension& r : kRawExtensions)
            if (SameExtension(ext, r.ext))
                return r.type;
    }
    static const uint8_t kTiff[][4] = {
        {'M', 'M', 0x00, 0x2A}, {'M', 'M', 0x00, 0x2B}, {'I', 'I', 0x2A, 0x00}, {'I', 'I', 0x2B, 0x00}};
    for (const auto& t : kTiff)
        if (At(s, count, 0, t, 4))
            return XIMAGE_TYPE_TIFF;
    static const uint8_t kJp2[] = {0x6A, 0x50, 0x20, 0x20};
    if (At(s, count, 4, kJp2, 4))
        return XIMAGE_TYPE_JP2;
    static const uint8_t kJ2k[] = {0xFF, 0x4F, 0xFF, 0x51};
    if (At(s, count, 0, kJ2k, 4))
        return XIMAGE_TYPE_J2K;
    // The signature alone is not enough. The version must be 1 or 2, the 32-bit values at offsets
    // 14 and 18 must be non-zero, and the 16-bit value at 24 must be at most 9.
    if (AtText(s, count, 0, "8BPS")) {
        const uint16_t version = Be16(s + 4);
        if ((version == 1 || version == 2) && Be32(s + 18) != 0 && Be32(s + 14) != 0 &&
            Be16(s + 24) <= 9)
            return XIMAGE_TYPE_PSD;
    }
    // PCX and TGA are tested only when a file name was given, and TGA only with a .tga extension;
    // both tests rest on value ranges, not on a signature.
    if (hasName) {
        if (s[0] == 0x0A && (s[1] == 0 || (s[1] >= 2 && s[1] <= 5)) && s[2] <= 1 &&
            (s[3] == 1 || s[3] == 2 || s[3] == 4 || s[3] == 8))
            return XIMAGE_TYPE_PCX;
        if (SameExtension(ext, L".tga")) {
            const uint8_t depth = s[16], kind = s[2];
            if (Le16(s + 12) != 0 && Le16(s + 14) != 0 &&
                (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) &&
                Le16(s + 5) <= 256 &&
                (kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10 || kind == 11))
                return XIMAGE_TYPE_TGA;
        }
    }
    if (AtText(s, count, 0, "RIFF") && AtText(s, count, 8, "WEBP"))
        return XIMAGE_TYPE_WEBP;
    static const uint8_t kBpg[] = {'B', 'P', 'G', 0xFB};
    if (At(s, count, 0, kBpg, 4))
        return XIMAGE_TYPE_BPG;
    static const uint8_t kDds[] = {'D', 'D', 'S', ' ', 0x7C, 0, 0, 0};
    if (At(s, count, 0, kDds, 8))
        return XIMAGE_TYPE_DDS;
    // PNM needs one of its four extensions. The content is then either 'P', a digit from 1 to 7
    // and a whitespace byte, or the same three characters as 16-bit little-endian units after a
    // UTF-16 byte-order mark.
    if (SameExtension(ext, L".ppm") || SameExtension(ext, L".pgm") || SameExtension(ext, L".pbm") ||
        SameExtension(ext, L".pnm")) {
        if (s[0] == 'P' && s[1] >= '1' && s[1] <= '7' && IsPnmSpace(s[2]))
            return XIMAGE_TYPE_PNM;
        if (s[0] == 0xFF && s[1] == 0xFE && Le16(s + 2) == 'P' && Le16(s + 4) >= '1' &&
            Le16(s + 4) <= '7' && IsPnmSpace(Le16(s + 6)))
            return XIMAGE_TYPE_PNM_UTF16;
    }
    if (AtText(s, count, 0, "FUJIFILMCCD-RAW "))
        return XIMAGE_TYPE_RAF;
    // The X3F and MRW signatures count only together with their own extensions.
    if (AtText(s, count, 0, "FOV") && SameExtension(ext, L".x3f"))
        return XIMAGE_TYPE_X3F;
    static const uint8_t kMrw[] = {0x00, 'M', 'R', 'M'};
    if (At(s, count, 0, kMrw, 4) && SameExtension(ext, L".mrw"))
        return XIMAGE_TYPE_MRW;
    static const uint8_t kCsfTail[] = {0, 0, 0, 0, 0, 0, 0, 0x18};
    if (AtText(s, count, 0, "CSFCHUNK") && At(s, count, 16, kCsfTail, 8))
        return XIMAGE_TYPE_CSF;
    static const uint8_t kPic[] = {0x53, 0x80, 0xF6, 0x34};
    if (At(s, count, 0, kPic, 4))
        return XIMAGE_TYPE_PIC;
    static const uint8_t kAsf[] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
    if (At(s, count, 0, kAsf, 8))
        return XIMAGE_TYPE_ASF;
    if (AtText(s, count, 0, "RIFF") && AtText(s, count, 8, "AVI "))
        return XIMAGE_TYPE_AVI;
    // Any of these four box types at offset 4 names a QuickTime file, whatever size precedes it.
    if (AtText(s, count, 4, "free") || AtText(s, count, 4, "skip") || AtText(s, count, 4, "mdat") ||
        AtText(s, count, 4, "moov"))
        return XIMAGE_TYPE_QUICKTIME;
    if (s[0] == 0 && s[1] == 0 && s[2] == 0 && (AtText(s, count, 4, "wide") || AtText(s, count, 4, "pnot")))
        return XIMAGE_TYPE_QUICKTIME;
    // The EBML and ftyp tests return 0 when they fail, so any non-zero result ends the search.
    if (XImageType t = DetectEbml(s, count))
        return t;
    if (XImageType t = DetectFtypBrand(s, count))
        return t;
    if (AtText(s, count, 0, "qoif"))
        return XIMAGE_TYPE_QOI;
    static const uint8_t kExr[] = {0x76, 0x2F, 0x31, 0x01};
    if (At(s, count, 0, kExr, 4) && s[4] == 2)
        return XIMAGE_TYPE_EXR;
    // With an extension, SVG needs both ".svg" and a passing sniff; any other extension that
    // reaches this point gives unknown.
    if (ext)
        return SameExtension(ext, L".svg") && SvgSniff(s, count) ? XIMAGE_TYPE_SVG
                                                                 : XIMAGE_TYPE_UNKNOWN;
    return SvgSniff(s, count) ? XIMAGE_TYPE_SVG : XIMAGE_TYPE_UNKNOWN;
}
