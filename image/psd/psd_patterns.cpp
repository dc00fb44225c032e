// The document's patterns: the "Patt", "Pat2" and "Pat3" blocks of the layer-and-mask section's
// tail, decoded into tiles and attached to the fills and effects that name them.
#include <algorithm>

#include "image/psd/psd_channel.h"
#include "image/xlibpsd.h"
#include "image/psd/psd_fill.h"
#include "image/psd/psd_layers.h"

namespace {

constexpr uint32_t kPatternVersion = 1, kImageDataVersion = 3, kRgbMode = 3;
// The bytes of a channel entry before its data: length, depth, rectangle, depth, compression.
constexpr uint32_t kChannelEntryMinLength = 23;

// Blocks with any of these three keys hold pattern records.
bool IsPatternBlock(uint32_t key)
{
    return key == PsdKey("Patt") || key == PsdKey("Pat2") || key == PsdKey("Pat3");
}

bool Names(const PsdFillSettings& f, const std::string& id)
{
    // An empty id never matches, so layers without a pattern are never given one.
    return !f.patternId.empty() && f.patternId == id;
}

// True when a layer's fill or its first effect names the pattern.
bool IsNamed(const std::vector<PsdLayerRecord>& records, const std::string& id)
{
    for (const PsdLayerRecord& rec : records)
        if (Names(rec.fill, id) || (!rec.effects.empty() && Names(rec.effects.front().fill, id)))
            return true;
    return false;
}

// One channel entry; plane receives the decoded samples when it is not null.
bool ReadChannelEntry(XReadStream& s, int index, uint32_t count, const PsdRect& rect, std::vector<uint8_t>* plane)
{
    // A zero first word marks an absent entry; this is accepted only from index 3 on, so the first
    // three planes must always be present.
    uint32_t written;
    if (!PsdReadU32(s, &written))
        return false;
    if (written == 0)
        return index >= 3;
    uint32_t length;
    // The length must cover at least the fixed header fields and fit in the stream. The entry ends
    // length bytes after this point.
    if (!PsdReadU32(s, &length) || length < kChannelEntryMinLength || length > uint64_t(PsdBytesLeft(s)))
        return false;
    const int64_t end = s.GetPosition() + int64_t(length);
    // Only planes 0 to 2 and the entry at index count + 1 are decoded; the rest are skipped. For
    // example, with 3 channels the indices run 0 to 4, index 3 is skipped and index 4 fills the
    // fourth plane.
    const bool decoded = index < 3 || uint32_t(index) == count + 1;
    if (decoded) {
        uint32_t depth, top, left, bottom, right;
        uint16_t depth16;
        uint8_t compression;
        // Accepts only 8-bit samples, a rectangle equal to the pattern's, and compression 0 or 1.
        if (!PsdReadU32(s, &depth) || depth != 8 || !PsdReadU32(s, &top) || !PsdReadU32(s, &left) ||
            !PsdReadU32(s, &bottom) || !PsdReadU32(s, &right) || top != uint32_t(rect.top) ||
            left != uint32_t(rect.left) || bottom != uint32_t(rect.bottom) || right != uint32_t(rect.right) ||
            !PsdReadU16(s, &depth16) || depth16 != 8 || !PsdReadU8(s, &compression) || compression > 1)
            return false;
        XSubReadStream data;
        PsdOpenSubStream(data, s, end - s.GetPosition());
        // The channel data must use up exactly the bytes the entry announces.
        if (PsdReadChannelData(data, false, 1, rect, rect, *plane, compression) != 0 || PsdBytesLeft(data) != 0)
            return false;
    }
    // Seeking to the entry's end skips undecoded entries and any trailing bytes.
    return PsdSeekTo(s, end);
}

}  // namespace

// Reads a pattern's header and id. A pattern that no layer names returns true without its pixels
// being read, and the caller then moves to the next record. A named pattern must be RGB, and it is
// decoded into one tile shared by every fill that names it.
bool PsdReadPattern(XReadStream& s, std::vector<PsdLayerRecord>& records)
{
    uint32_t version, mode;
    uint8_t idLength;
    std::string id;
    if (!PsdReadU32(s, &version) || version != kPatternVersion || !PsdReadU32(s, &mode) || !PsdSkip(s, 4) ||
        !PsdSkipUnicodeString(s) || !PsdReadU8(s, &idLength) || idLength > PsdBytesLeft(s))
        return false;
    id.resize(idLength);
    for (char& c : id) {
        uint8_t b;
        if (!PsdReadU8(s, &b))
            return false;
        c = char(b);
    }
    if (!IsNamed(records, id))
        return true;
    if (mode != kRgbMode)
        return false;
    uint32_t dataVersion, dataLength, top, left, bottom, right, channels;
    if (!PsdReadU32(s, &dataVersion) || dataVersion != kImageDataVersion || !PsdReadU32(s, &dataLength) ||
        dataLength > uint64_t(PsdBytesLeft(s)))
        return false;
    XSubReadStream data;
    PsdOpenSubStream(data, s, dataLength);
    // The pattern must start at 0,0, be non-empty, stay within kPsdPatternExtentMax on each side,
    // and have a channel count within the allowed range.
    if (!PsdReadU32(data, &top) || !PsdReadU32(data, &left) || !PsdReadU32(data, &bottom) ||
        !PsdReadU32(data, &right) || top != 0 || left != 0 || bottom == 0 || right == 0 ||
        bottom > uint32_t(kPsdPatternExtentMax) || right > uint32_t(kPsdPatternExtentMax) ||
        !PsdReadU32(data, &channels) || channels < kPsdPatternChannelsMin || channels > kPsdPatternChannelsMax)
        return false;
    // Four planes of at most 30000 x 30000 bytes: within 64 bits, checked against the budget.
    int64_t planeBytes, tileBytes;
    if (!PsdMulChecked(right, bottom, &planeBytes) || !PsdMulChecked(planeBytes, 4, &tileBytes) ||
        !PsdWithinBudget(tileBytes))
        return false;
    auto tile = std::make_shared<PsdLayersPrivate::PatternTile>();
    tile->width = int32_t(right);
    tile->height = int32_t(bottom);
    const PsdRect rect{0, 0, int32_t(bottom), int32_t(right)};
    // The record holds channels + 2 entries. Entries 0 to 2 fill planes 0 to 2, the last one fills
    // plane 3, and the others are read and discarded.
    for (uint32_t i = 0; i < channels + 2; ++i) {
        std::vector<uint8_t>* plane = i < 3 ? &tile->planes[i] : i == channels + 1 ? &tile->planes[3] : nullptr;
        if (!ReadChannelEntry(data, int(i), channels, rect, plane))
            return false;
    }
    // The tile is attached to every effect that names it, not only the first.
    for (PsdLayerRecord& rec : records) {
        if (Names(rec.fill, id))
            rec.fill.patternTile = tile;
        for (PsdEffectRecord& e : rec.effects)
            if (Names(e.fill, id))
                e.fill.patternTile = tile;
    }
    return true;
}

// Skips the layer-info and global mask blocks, then walks the tagged blocks while at least 12
// bytes remain, reading every record of each pattern block. The stream's position is restored on
// every path.
bool PsdReadPatterns(XReadStream& s, const PsdFileHeader& h, std::vector<PsdLayerRecord>& records)
{
    const int64_t saved = s.GetPosition();
    const bool psb = h.version == 2;
    bool ok = true;
    uint64_t infoLength;
    uint32_t maskLength;
    if (!PsdReadLength(s, psb, &infoLength) || infoLength > uint64_t(PsdBytesLeft(s)) ||
        !PsdSkip(s, int64_t(infoLength)) || !PsdReadU32(s, &maskLength) || !PsdSkip(s, maskLength))
        ok = false;
    while (ok && PsdBytesLeft(s) >= 12) {
        uint32_t key;
        uint64_t length;
        if (!PsdReadBlockHeader(s, psb, &key, &length)) {
            ok = false;
            break;
        }
        const int64_t start = s.GetPosition(), leftAtStart = PsdBytesLeft(s);
        // Blocks are padded to 4 bytes; for example, a length of 5 advances 8 bytes.
        const int64_t padded = int64_t((length + 3) & ~uint64_t(3));
        if (IsPatternBlock(key)) {
            XSubReadStream block;
            PsdOpenSubStream(block, s, int64_t(length));
            while (ok && PsdBytesLeft(block) >= 4) {
                uint32_t recordLength;
                if (!PsdReadU32(block, &recordLength) || recordLength == 0 ||
                    recordLength > uint64_t(PsdBytesLeft(block))) {
                    ok = false;
                    break;
                }
                const int64_t recordStart = block.GetPosition();
                XSubReadStream record;
                PsdOpenSubStream(record, block, recordLength);
                ok = PsdReadPattern(record, records);
                // Records are padded to 4 bytes as well: a 13-byte record is followed by the next
                // one 16 bytes after its start. When that point reaches the block's end, the walk
                // stops.
                const int64_t next = recordStart + ((int64_t(recordLength) + 3) & ~int64_t(3));
                if (ok && next < block.GetSize())
                    ok = PsdSeekTo(block, next);
                else if (ok)
                    break;
            }
        }
        // The advance is capped at the bytes left, so a block that ends without its padding still
        // completes the walk.
        if (ok && !PsdSeekTo(s, start + std::min(padded, leftAtStart)))
            ok = false;
    }
    PsdSeekTo(s, saved);
    if (!ok)
        return false;
    // A visible layer whose fill or first effect names a pattern that was never found fails the
    // whole read. Hidden layers are ignored.
    for (const PsdLayerRecord& rec : records) {
        if (!rec.visible)
            continue;
        if (!rec.fill.patternId.empty() && !rec.fill.patternTile)
            return false;
        if (!rec.effects.empty() && !rec.effects.front().fill.patternId.empty() && !rec.effects.front().fill.patternTile)
            return false;
    }
    return true;
}
