// The colour-mode data section, the image-resources section and the ink colours.
#include "image/psd/psd_resources.h"

#include <cmath>
#include <new>

#include "common/buffer.h"
#include "image/errors.h"
#include "image/xlibpsd.h"

namespace {

// Image resource ids the reader uses.
constexpr uint16_t kResAlphaNames = 1006;
constexpr uint16_t kResIccProfile = 1039;
constexpr uint16_t kResVersionInfo = 1057;
constexpr uint16_t kResExif = 1058;
constexpr uint16_t kResDisplayInfo = 1077;
// The duotone transfer curve every ink must carry: the identity.
constexpr uint16_t kIdentityCurve[13] = {0, 50, 100, 200, 300, 400, 500, 600, 700, 800, 900, 950, 1000};
// Each ink's curve starts 300 bytes in, 28 bytes apart: 13 u16 points that must match
// kIdentityCurve, then a u16 that must be 0.
constexpr int kDuotoneCurveOffset = 300, kDuotoneCurveStride = 28;
// Ink colour records lie 10 bytes apart from offset 4; with two inks a further record at offset
// 414 is read as a third colour.
constexpr int kDuotoneColorOffset = 4, kDuotoneColorStride = 10, kDuotoneOverprintOffset = 414;
// A display record is a 10-byte colour record, a u16 that must be 100 and a byte that must be 2.
constexpr int kDisplayRecordSize = 13;
// EXIF resources need more than a TIFF header's first bytes.
constexpr uint32_t kMinExifSize = 8;

// A colour record: space 0 (RGB), three components and a zero fourth.
bool ReadColorRecord(const uint8_t* p, PsdInkColor* out)
{
    // Only colour space 0 with a zero fourth component is accepted; each component goes through
    // PsdComponentToLinear.
    if (PsdLoadU16(p) != 0 || PsdLoadU16(p + 8) != 0)
        return false;
    out->r = PsdComponentToLinear(PsdLoadU16(p + 2));
    out->g = PsdComponentToLinear(PsdLoadU16(p + 4));
    out->b = PsdComponentToLinear(PsdLoadU16(p + 6));
    return true;
}

// Counts the length-prefixed names filling the data; false when one overruns.
bool CountNames(const uint8_t* data, uint32_t size, int32_t* count)
{
    // For example the bytes 3, x, x, x, 0 count two names; testing len against size - p - 1 keeps
    // p + 1 + len from passing size.
    int32_t n = 0;
    uint32_t p = 0;
    while (p < size) {
        const uint32_t len = data[p];
        if (len > size - p - 1)
            return false;
        p += 1 + len;
        ++n;
    }
    *count = n;
    return true;
}

// Each block holds the 8BIM signature, a u16 id, an even-padded name, a u32 size and data padded
// to even length; empty blocks and unknown ids are passed over.
uint32_t WalkResources(XLibPsd& d, XBitmapLoadInfo& r, const uint8_t* data, uint32_t length)
{
    uint32_t pos = 0;
    while (pos < length) {
        if (length - pos < 12 || PsdLoadU32(data + pos) != PsdKey("8BIM"))
            return XBMP_ERR_PARSE;
        const uint16_t id = PsdLoadU16(data + pos + 4);
        uint32_t p = pos + 6;
        // A length byte plus its text, rounded up to even: an empty name gives (1 + 0 + 1) & ~1 =
        // 2, a 1-character name 2, a 2-character name 4.
        const uint32_t nameSize = (1u + data[p] + 1u) & ~1u;
        if (nameSize > length - p || length - p - nameSize < 4)
            return XBMP_ERR_PARSE;
        p += nameSize;
        const uint32_t size = PsdLoadU32(data + p);
        p += 4;
        if (size > length - p)
            return XBMP_ERR_PARSE;
        const uint8_t* block = data + p;
        const uint32_t padded = size + (size & 1);
        // An odd-sized last block may lack its padding byte; pos then jumps to length and the loop
        // ends without an error.
        pos = padded > length - p ? length : p + padded;
        if (size == 0)
            continue;
        switch (id) {
        case kResAlphaNames:
            // Only the first alpha-names block is counted, since later ones find a non-zero count.
            if (d.alphaNameCount == 0 && !CountNames(block, size, &d.alphaNameCount))
                return XBMP_ERR_PARSE;
            break;
        case kResIccProfile: {
            auto profile = std::make_shared<XBuffer>();
            if (!profile->Assign(block, size))
                return XBMP_ERR_TOO_LARGE;
            r.embeddedProfile = std::move(profile);
            d.hasIccProfile = true;
            break;
        }
        case kResVersionInfo:
            // The flag at byte 4 sets hasMergedImage only when the first u32 is 1.
            if (size >= 5 && PsdLoadU32(block) == 1)
                d.hasMergedImage = block[4] != 0;
            break;
        case kResExif:
            if (size > kMinExifSize)
                r.ParseExif(block, size);
            break;
        case kResDisplayInfo:
            // Display info supplies ink colours only for multichannel documents; duotone inks come
            // from the colour-mode data instead.
            if (d.header.mode == PSD_MODE_MULTICHANNEL) {
                const uint32_t code = PsdReadInkColors(d, block, size, false);
                if (code)
                    return code;
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

}  // namespace

// The standard sRGB decoding curve on a 16-bit component: 0 gives 0, 65535 gives 1.0.
double PsdComponentToLinear(uint16_t v)
{
    const double x = v / 65535.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

uint32_t PsdReadInkColors(XLibPsd& d, const uint8_t* data, size_t length, bool duotone)
{
    // A document's inks are set once, so a second source of inks is corrupt data.
    if (!d.inkColors.empty())
        return XBMP_ERR_CORRUPT;
    std::vector<PsdInkColor> inks;
    if (duotone) {
        // Duotone data must have the exact size and a leading u16 of 1, with one or two inks;
        // anything else is unsupported rather than corrupt.
        if (length != size_t(kPsdDuotoneDataSize) || PsdLoadU16(data) != 1)
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        const int count = PsdLoadU16(data + 2);
        if (count != 1 && count != 2)
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        for (int ink = 0; ink < count; ++ink) {
            const uint8_t* curve = data + kDuotoneCurveOffset + kDuotoneCurveStride * ink;
            for (int i = 0; i < 13; ++i)
                if (PsdLoadU16(curve + 2 * i) != kIdentityCurve[i])
                    return XBMP_ERR_UNSUPPORTED_FORMAT;
            if (PsdLoadU16(curve + 26) != 0)
                return XBMP_ERR_UNSUPPORTED_FORMAT;
            PsdInkColor c;
            if (!ReadColorRecord(data + kDuotoneColorOffset + kDuotoneColorStride * ink, &c))
                return XBMP_ERR_UNSUPPORTED_FORMAT;
            inks.push_back(c);
        }
        if (count == 2) {
            PsdInkColor c;
            if (!ReadColorRecord(data + kDuotoneOverprintOffset, &c))
                return XBMP_ERR_UNSUPPORTED_FORMAT;
            inks.push_back(c);
        }
        d.duotoneInkCount = count;
    } else {
        const size_t channels = d.header.channels;
        // The length must be exactly 4 plus one 13-byte record per document channel, after a
        // leading u32 of 1.
        if (length != 4 + kDisplayRecordSize * channels || PsdLoadU32(data) != 1)
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        for (size_t i = 0; i < channels; ++i) {
            const uint8_t* rec = data + 4 + kDisplayRecordSize * i;
            PsdInkColor c;
            if (!ReadColorRecord(rec, &c) || PsdLoadU16(rec + 10) != 100 || rec[12] != 2)
                return XBMP_ERR_UNSUPPORTED_FORMAT;
            inks.push_back(c);
        }
    }
    d.inkColors = std::move(inks);
    return 0;
}

uint32_t PsdReadColorModeData(XLibPsd& d, XReadStream& s)
{
    uint32_t length;
    if (!PsdReadU32(s, &length))
        return XBMP_ERR_DECODE;
    // A stated length beyond the stream is refused before any section is read.
    if (int64_t(length) > PsdBytesLeft(s))
        return XBMP_ERR_PARSE;
    if (d.header.mode == PSD_MODE_INDEXED) {
        if (length != uint32_t(kPsdPaletteSize))
            return XBMP_ERR_PARSE;
        // The palette is one block holding three 256-entry tables, red, green and blue in turn,
        // which the three pointers index.
        PsdPixelBuffer& p = d.palette;
        p.Free();
        p.block.resize(kPsdPaletteSize);
        if (!XReadStream::ReadExact(s, p.block.data(), kPsdPaletteSize))
            return XBMP_ERR_DECODE;
        p.count = 256;
        p.red = p.block.data();
        p.green = p.red + 256;
        p.blue = p.red + 512;
        return 0;
    }
    if (d.header.mode == PSD_MODE_DUOTONE) {
        if (length != uint32_t(kPsdDuotoneDataSize))
            return XBMP_ERR_UNSUPPORTED_FORMAT;
        uint8_t data[kPsdDuotoneDataSize];
        if (!XReadStream::ReadExact(s, data, kPsdDuotoneDataSize))
            return XBMP_ERR_DECODE;
        return PsdReadInkColors(d, data, sizeof data, true);
    }
    if (length == 0)
        return 0;
    // Colour-mode data of other modes is skipped unread.
    return PsdSkip(s, length) ? 0 : XBMP_ERR_PARSE;
}

bool XLibPsd::ReadImageResources(XReadStream& s, XBitmapLoadInfo& r)
{
    uint32_t code;
    try {
        // bad_alloc from the palette or ink vectors is reported as too large.
        code = PsdReadColorModeData(*this, s);
    } catch (const std::bad_alloc&) {
        code = XBMP_ERR_TOO_LARGE;
    }
    if (code)
        return Fail(code == XBMP_ERR_UNSUPPORTED_FORMAT ? code : XBMP_ERR_DECODE);

    uint32_t length;
    if (!PsdReadU32(s, &length))
        return Fail(XBMP_ERR_PARSE);
    // A zero-length resource section is valid and leaves every resource at its default.
    if (length == 0)
        return true;
    if (int64_t(length) > PsdBytesLeft(s))
        return Fail(XBMP_ERR_PARSE);
    XBuffer section;
    // The whole section is allocated and read at once, and WalkResources then parses it from
    // memory within length.
    if (!section.Alloc(length))
        return Fail(XBMP_ERR_TOO_LARGE);
    if (!XReadStream::ReadExact(s, section.data, length))
        return Fail(XBMP_ERR_DECODE);
    try {
        code = WalkResources(*this, r, section.data, length);
    } catch (const std::bad_alloc&) {
        code = XBMP_ERR_TOO_LARGE;
    }
    return code ? Fail(code) : true;
}
