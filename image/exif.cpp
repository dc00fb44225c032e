// EXIF parsing: the TIFF structure of an "Exif" 00 00 block and the tags the library keeps.
#include "image/exif.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "image/loadinfo.h"

namespace {

// The six bytes that open an EXIF block. Parse requires them, and ParseExif prepends them to bare
// TIFF data so that both inputs go through one path.
constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr size_t kExifPrefixSize = sizeof(kExifPrefix);
// The smallest TIFF header: byte order, 42, IFD0 offset.
constexpr uint32_t kTiffHeaderSize = 8;
// The longest value an entry may declare.
constexpr uint64_t kMaxEntryBytes = 0x7FFFFFFF;

// TIFF value types and their sizes.
enum : uint16_t {
    kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6, kUndefined = 7,
    kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12,
};
// Byte size of one value of each TIFF type, indexed by the type number. Index 0 is never looked up
// because ParseIfd rejects type 0 first. Example: kRational (5) gives 8, so a count of 3 declares
// 24 bytes.
constexpr uint32_t kTypeSize[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// IFD indexes.
enum { kIfd0 = 0, kIfd1 = 1, kIfdExif = 2, kIfdGps = 3, kIfdInterop = 4 };

// How a rational's two halves are read.
enum class Ratio { NumSigned, BothSigned, BothUnsigned };

// A run-time heap copy of bytes [0, n) cut at the first NUL and without trailing spaces; null
// when the result is empty or memory is short.
char* CopyTrimmed(const uint8_t* bytes, size_t n)
{
    // Example: bytes "ab  \0x" with n 6. The first loop stops at 4, the second trims to 2, and the
    // copy is "ab".
    size_t len = 0;
    while (len < n && bytes[len] != 0)
        ++len;
    while (len > 0 && bytes[len - 1] == ' ')
        --len;
    if (len == 0)
        return nullptr;
    char* s = static_cast<char*>(malloc(len + 1));
    if (!s)
        return nullptr;
    memcpy(s, bytes, len);
    s[len] = 0;
    return s;
}

// A run-time heap copy of bytes [0, n) cut at the first NUL, not trimmed; null when empty.
char* CopyPart(const uint8_t* bytes, size_t n)
{
    size_t len = 0;
    while (len < n && bytes[len] != 0)
        ++len;
    if (len == 0)
        return nullptr;
    char* s = static_cast<char*>(malloc(len + 1));
    if (!s)
        return nullptr;
    memcpy(s, bytes, len);
    s[len] = 0;
    return s;
}

// Nulls the field through the reference, so freeing the same field twice frees only once.
void FreeText(char*& s)
{
    free(s);
    s = nullptr;
}

// A date made only of spaces and colons (the "    :  :     :  :  " placeholder) says nothing.
bool IsEmptyDate(const char* s)
{
    // An empty string also counts as empty, but callers only pass copies from CopyTrimmed, which
    // is never empty.
    for (; *s; ++s)
        if (*s != ' ' && *s != ':')
            return false;
    return true;
}

}  // namespace

// One IFD entry with its value located inside the TIFF data: value points at byteLength bytes.
struct XExif::Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t byteLength;
    // Points into the TIFF data for out-of-line values, or into the entry's own 4-byte field for
    // inline ones; usable only while Parse holds tiff.
    const uint8_t* value;
};

XExif::XExif() = default;

XExif::~XExif()
{
    // Clear frees the texts, the thumbnail and the GPS record, and drops this object's share of
    // the maker note.
    Clear();
}

uint16_t XExif::U16(const uint8_t* p) const
{
    // bigEndian is set by Parse from the "II"/"MM" mark before any read. Example: bytes 01 02 read
    // as 0x0102 for "MM" and 0x0201 for "II".
    return bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}

uint32_t XExif::U32(const uint8_t* p) const
{
    return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                     : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                           (uint32_t(p[3]) << 24);
}

void XExif::ClearTexts()
{
    for (char** t : {&imageDescription, &make, &model, &dateTime, &dateTimeShot, &software, &artist,
                     &photographerRights, &editorRights, &userComment})
        FreeText(*t);
}

void XExif::Clear()
{
    tiff = nullptr;
    tiffSize = 0;
    ClearTexts();
    free(thumbnail);
    thumbnail = nullptr;
    delete gps;
    gps = nullptr;
    makerNote.reset();
    parsed = 0;
    orientation = 0;
    xResolution = yResolution = 0;
    resolutionUnit = 0;
    // -1 marks flashFired and customRendered as absent, while the other numeric fields use 0.
    flashFired = -1;
    focalLength = 0;
    focalLength35mm = 0;
    exposureProgram = 0;
    isoSpeed = 0;
    exposureTime = 0;
    exposureBias = 0;
    fNumber = 0;
    memset(exifVersion, 0, sizeof exifVersion);
    meteringMode = 0;
    colorSpace = 0;
    thumbnailSize = 0;
    customRendered = -1;
    bigEndian = 0;
    exifIfdOffset = gpsIfdOffset = interopIfdOffset = 0;
}

std::string XExif::GetString(uint16_t tag)
{
    // Only the user comment is served; any other tag, or an absent comment, gives an empty string.
    if (tag == XEXIF_TAG_USER_COMMENT && userComment)
        return userComment;
    return {};
}

void XExif::SetString(const char* text, size_t length)
{
    FreeText(userComment);
    if (!text || length == 0)
        return;
    // Example: "hi  " with length 4 keeps "hi"; "   " gives null, so userComment stays absent.
    userComment = CopyTrimmed(reinterpret_cast<const uint8_t*>(text), length);
}

float XExif::Rational(const Entry& e, size_t index, bool isSigned) const
{
    // Each rational is two 32-bit words, numerator then denominator, in the block's byte order.
    // Callers pass index 0 only after checking that at least 8 bytes are declared.
    const uint8_t* p = e.value + index * 8;
    const uint32_t num = U32(p), den = U32(p + 4);
    // A zero denominator gives 0 instead of a division. Example: 1/250 gives 0.004.
    if (isSigned)
        return int32_t(den) == 0 ? 0.0f : float(double(int32_t(num)) / double(int32_t(den)));
    return den == 0 ? 0.0f : float(double(int32_t(num)) / double(den));
}

bool XExif::Parse(const uint8_t* block, size_t size)
{
    Clear();
    if (!block || size <= kExifPrefixSize || memcmp(block, kExifPrefix, kExifPrefixSize) != 0)
        return false;
    Clear();
    // t is the TIFF part's length. It must hold the 8-byte header and fit in tiffSize's 32 bits,
    // so the checks below can sum 32-bit offsets in 64 bits.
    const uint64_t t = uint64_t(size) - kExifPrefixSize;
    if (t < kTiffHeaderSize || t > 0xFFFFFFFFu) {
        Clear();
        return false;
    }
    // tiff points into the caller's block, not a copy, so the block must outlive this call.
    tiff = block + kExifPrefixSize;
    tiffSize = uint32_t(t);
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = 0;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = 1;
    else {
        Clear();
        return false;
    }
    // An IFD offset must lie past the header and leave room for the 2-byte entry count. Example:
    // with tiffSize 9, every offset fails.
    auto validOffset = [this](uint32_t o) { return o >= kTiffHeaderSize && uint64_t(o) + 2 <= tiffSize; };
    const uint32_t ifd0 = U32(tiff + 4);
    // The 42 is read in the byte order just chosen.
    if (U16(tiff + 2) != 42 || !validOffset(ifd0)) {
        Clear();
        return false;
    }
    parsed = 1;

    uint32_t next = 0;
    // Only IFD0 yields a link. IFD1 is walked with null, so its own link is not followed. A
    // nonzero link that fails validOffset fails the whole parse.
    bool ok = ParseIfd(ifd0, kIfd0, &next);
    if (ok && next != 0)
        ok = validOffset(next) && ParseIfd(next, kIfd1, nullptr);
    // Each of these is walked once, in this order, whatever pointers the walks find.
    bool walked[3] = {};
    for (int i = 0; ok && i < 3; ++i) {
        // The offset is reread on each pass, so an interoperability pointer stored while walking
        // the Exif IFD (i == 0) is seen at i == 2. The Exif IFD goes first, so its colour space is
        // known when the interoperability index is checked.
        const uint32_t offset = i == 0 ? exifIfdOffset : i == 1 ? gpsIfdOffset : interopIfdOffset;
        if (offset == 0 || walked[i])
            continue;
        walked[i] = true;
        ok = validOffset(offset) && ParseIfd(offset, kIfdExif + i, nullptr);
    }
    // A failure in any IFD discards everything stored so far, including texts already copied.
    if (!ok) {
        Clear();
        return false;
    }
    // tiff pointed into the caller's block, so it is dropped before returning.
    tiff = nullptr;
    tiffSize = 0;
    return true;
}

bool XExif::ParseIfd(uint32_t offset, int index, uint32_t* nextOffset)
{
    const uint64_t start = offset;
    if (start + 2 > tiffSize)
        return false;
    // count is at most 65535, so the table spans at most 786420 bytes, checked in 64 bits.
    // Example: offset 8 with count 3 needs tiffSize of at least 46.
    const uint32_t count = U16(tiff + start);
    const uint64_t entries = start + 2;
    if (entries + uint64_t(count) * 12 > tiffSize)
        return false;
    uint32_t thumbOffset = 0, thumbLength = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = tiff + entries + uint64_t(i) * 12;
        Entry e;
        e.tag = U16(p);
        e.type = U16(p + 2);
        e.count = U32(p + 4);
        // A type outside 1 to 12 would index past kTypeSize, so it fails the whole parse instead
        // of skipping the entry.
        if (e.type < 1 || e.type > 12)
            return false;
        const uint64_t bytes = uint64_t(e.count) * kTypeSize[e.type];
        if (bytes > kMaxEntryBytes)
            return false;
        e.byteLength = uint32_t(bytes);
        // Values of up to 4 bytes sit in the entry's own value field; longer ones are at a
        // TIFF-relative offset. Example: a SHORT with count 2 is 4 bytes, read inline; a RATIONAL
        // with count 1 is 8 bytes, read at the offset.
        if (bytes > 4) {
            const uint64_t valueOffset = U32(p + 8);
            if (valueOffset + bytes > tiffSize)
                return false;
            e.value = tiff + valueOffset;
        } else {
            e.value = p + 8;
        }
        // GPS IFD entries go to their own store, so tags there never set the main fields or the
        // IFD offsets.
        if (index == kIfdGps)
            StoreGpsEntry(e);
        else
            StoreEntry(e, index, &thumbOffset, &thumbLength);
    }
    // Only IFD0 asks for the link, which is the 4 bytes after its last entry.
    if (nextOffset) {
        const uint64_t after = entries + uint64_t(count) * 12;
        if (after + 4 > tiffSize)
            return false;
        *nextOffset = U32(tiff + after);
    }
    // Offset and length are gathered per IFD and copied after that IFD's entries, so their tags
    // may come in either order. A later IFD with both replaces an earlier copy, and a failed
    // allocation keeps the old one.
    if (thumbOffset != 0 && thumbLength != 0 && int32_t(thumbLength) >= 0 &&
        uint64_t(thumbOffset) + thumbLength <= tiffSize) {
        if (uint8_t* copy = static_cast<uint8_t*>(malloc(thumbLength))) {
            memcpy(copy, tiff + thumbOffset, thumbLength);
            free(thumbnail);
            thumbnail = copy;
            thumbnailSize = int32_t(thumbLength);
        }
    }
    return true;
}

void XExif::StoreGpsEntry(const Entry& e)
{
    // Tags above 6 are dropped before the record is created, so gps stays null when the GPS IFD
    // has none of tags 0 to 6.
    if (e.tag > 6)
        return;
    if (!gps) {
        gps = new (std::nothrow) XExifGps();
        if (!gps)
            return;
    }
    switch (e.tag) {
    case 0:
        if (e.type == kByte && e.byteLength <= 4)
            memcpy(gps->version, e.value, e.byteLength);
        break;
    case 1:
    case 3:
        // A byteLength of at most 2 fits the two-character reference fields, e.g. "N" and its NUL.
        if (e.type == kAscii && e.byteLength <= 2)
            memcpy(e.tag == 1 ? gps->latitudeRef : gps->longitudeRef, e.value, e.byteLength);
        break;
    case 2:
    case 4:
        if ((e.type == kRational || e.type == kSRational) && e.count >= 1) {
            float* out = e.tag == 2 ? gps->latitude : gps->longitude;
            const bool s = e.type == kSRational;
            // Up to three rationals (degrees, minutes, seconds) are read. A count of 2 leaves the
            // seconds untouched.
            for (uint32_t k = 0; k < 3 && k < e.count; ++k) {
                const uint8_t* p = e.value + size_t(k) * 8;
                const uint32_t num = U32(p), den = U32(p + 4);
                if (s)
                    out[k] = int32_t(den) == 0 ? 0.0f : float(double(int32_t(num)) / int32_t(den));
                else
                    out[k] = den == 0 ? 0.0f : float(double(num) / double(den));
            }
        }
        break;
    case 5:
        if (e.type == kByte && e.byteLength == 1)
            gps->altitudeRef = e.value[0];
        break;
    case 6:
        if (e.type == kRational && e.count >= 1)
            gps->altitude = Rational(e, 0, false);
        gps->hasAltitude = 1;
        break;
    }
}

void XExif::StoreEntry(const Entry& e, int index, uint32_t* thumbOffset, uint32_t* thumbLength)
{
    // Each flag requires the declared bytes to hold at least one value of its type, so the U16,
    // U32 and Rational reads below stay within the entry.
    const bool isShort = e.type == kShort && e.byteLength >= 2;
    const bool isLong = e.type == kLong && e.byteLength >= 4;
    const bool isRational = e.type == kRational && e.byteLength >= 8;
    const bool isSRational = e.type == kSRational && e.byteLength >= 8;
    // Frees the old text first, so a repeated tag with a wrong type leaves the field absent rather
    // than stale.
    auto text = [&](char*& field) {
        FreeText(field);
        if (e.type == kAscii && e.byteLength >= 1)
            field = CopyTrimmed(e.value, e.byteLength);
    };

    switch (e.tag) {
    case 1:   // interoperability index
        // Applies only after the Exif IFD set colorSpace to uncalibrated. The 4-byte ASCII value,
        // including its NUL, gives Adobe RGB for "R03" and sRGB for "R98".
        if (colorSpace == XEXIF_COLORSPACE_UNCALIBRATED && e.type == kAscii && e.byteLength == 4) {
            if (memcmp(e.value, "R03", 4) == 0)
                colorSpace = XEXIF_COLORSPACE_ADOBE_RGB;
            else if (memcmp(e.value, "R98", 4) == 0)
                colorSpace = XEXIF_COLORSPACE_SRGB;
        }
        break;
    case 270: text(imageDescription); break;
    case 271: text(make); break;
    case 272: text(model); break;
    case 305: text(software); break;
    case 315: text(artist); break;
    case 306:
    case 36867: {
        // DateTime and the shot date share one handling: a copy made only of spaces and colons is
        // freed again.
        char*& field = e.tag == 306 ? dateTime : dateTimeShot;
        text(field);
        if (field && IsEmptyDate(field))
            FreeText(field);
        break;
    }
    case 274:
        // Orientation is taken only from IFD0, and values above 8 become 0 (absent).
        if (index == kIfd0 && isShort) {
            const uint16_t v = U16(e.value);
            orientation = v > 8 ? 0 : v;
        }
        break;
    case 282:
        if (isRational)
            xResolution = Rational(e, 0, false);
        break;
    case 283:
        if (isRational)
            yResolution = Rational(e, 0, false);
        break;
    case 296:
        if (isShort)
            resolutionUnit = U16(e.value);
        break;
    case 513:
        if (isLong)
            *thumbOffset = U32(e.value);
        break;
    case 514:
        if (isLong)
            *thumbLength = U32(e.value);
        break;
    case 33432:   // copyright: photographer's part, NUL, editor's part
        FreeText(photographerRights);
        FreeText(editorRights);
        // Example: "ab\0cd" (5 bytes) gives photographer "ab" and editor "cd". " \0cd" gives only
        // editor "cd", because a lone space marks no photographer part. A NUL first byte leaves
        // both absent.
        if (e.type == kAscii && e.byteLength >= 1 && e.value[0] != 0) {
            const uint8_t* v = e.value;
            const size_t n = e.byteLength;
            if (v[0] == ' ' && (n == 1 || v[1] == 0)) {
                if (n > 2)
                    editorRights = CopyPart(v + 2, n - 2);
            } else {
                size_t first = 0;
                while (first < n && v[first] != 0)
                    ++first;
                photographerRights = CopyPart(v, first);
                if (first + 1 < n)
                    editorRights = CopyPart(v + first + 1, n - first - 1);
            }
        }
        break;
    case 33434:
        if (isRational)
            exposureTime = Rational(e, 0, false);
        break;
    case 33437:
        if (isRational)
            fNumber = Rational(e, 0, false);
        break;
    // These pointers are only stored here; Parse walks them after IFD0 and IFD1.
    case 34665:
        if (isLong)
            exifIfdOffset = U32(e.value);
        break;
    case 34853:
        if (isLong)
            gpsIfdOffset = U32(e.value);
        break;
    case 40965:
        if (isLong)
            interopIfdOffset = U32(e.value);
        break;
    case 34850:
        if (isShort)
            exposureProgram = U16(e.value);
        break;
    case 34855:
        if (isShort)
            isoSpeed = U16(e.value);
        break;
    case 41985:
        if (isShort)
            customRendered = U16(e.value);
        break;
    case 41989:
        if (isShort)
            focalLength35mm = U16(e.value);
        break;
    case 36864:
        if (e.type == kUndefined && e.byteLength <= 4)
            memcpy(exifVersion, e.value, e.byteLength);
        break;
    case 37380:
        if (isSRational)
            exposureBias = Rational(e, 0, true);
        else if (isRational)
            exposureBias = Rational(e, 0, false);
        break;
    case 37383:
        if (isShort)
            meteringMode = U16(e.value);
        break;
    case 37385:
        // Bits 0 to 2 decide. Example: 0x19 gives 1 and 0x10 gives 0. A non-SHORT entry counts as
        // not fired rather than absent.
        flashFired = isShort ? ((U16(e.value) & 7) != 0 ? 1 : 0) : 0;
        break;
    case 37386:
        if (isRational)
            focalLength = Rational(e, 0, false);
        else if (isSRational)
            focalLength = Rational(e, 0, true);
        break;
    case 37500:
        // Only the first maker note is kept. It is sized to byteLength and zero-filled, and the
        // bytes are copied only for type UNDEFINED. On bad_alloc it stays null.
        if (!makerNote) {
            try {
                makerNote = std::make_shared<std::vector<uint8_t>>(e.byteLength);
                if (e.type == kUndefined && e.byteLength > 0)
                    memcpy(makerNote->data(), e.value, e.byteLength);
            } catch (const std::bad_alloc&) {
                makerNote.reset();
            }
        }
        break;
    case 37510: {
        static const uint8_t kAsciiCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
        // The first 8 bytes name the character code, and only ASCII-coded text is kept, trimmed by
        // SetString. Any other code leaves the earlier comment.
        if (e.type == kUndefined && e.byteLength >= 8 && memcmp(e.value, kAsciiCode, 8) == 0)
            SetString(reinterpret_cast<const char*>(e.value + 8), e.byteLength - 8);
        else if (e.type == kAscii)
            text(userComment);
        break;
    }
    case 40961:
        // A colour space entry that is not a SHORT counts as sRGB.
        colorSpace = isShort ? U16(e.value) : XEXIF_COLORSPACE_SRGB;
        break;
    default:
        break;
    }
}

std::shared_ptr<IExif> MakeSharedXExif()
{
    // Returns null instead of throwing when memory is short.
    try {
        return std::make_shared<XExif>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool XBitmapLoadInfo::ParseExif(const uint8_t* data, size_t size)
{
    // With neither flag set, nothing is read and the load goes on.
    if (!readExif && !keepRawExif)
        return true;
    // data is bare TIFF, so it must begin with a byte order mark and hold at least the 8-byte
    // header.
    if (!data || size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
        return false;
    std::shared_ptr<XByteVector> block;
    try {
        block = std::make_shared<XByteVector>(size + kExifPrefixSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The "Exif" 00 00 prefix lets Parse accept the data and gives rawExif the same form as a
    // block read from a file.
    memcpy(block->data(), kExifPrefix, kExifPrefixSize);
    memcpy(block->data() + kExifPrefixSize, data, size);
    if (readExif) {
        std::shared_ptr<IExif> parsedExif = MakeSharedXExif();
        if (!parsedExif || !parsedExif->Parse(block->data(), block->size()))
            return false;
        // exif is replaced only after a successful parse. On failure, the earlier exif and rawExif
        // stay as they were.
        exif = std::move(parsedExif);
    }
    if (keepRawExif)
        rawExif = std::move(block);
    return true;
}
