// The layer-and-mask section header, the layer count and the layer records.
#include "image/psd/psd_layers.h"

#include <algorithm>

#include "image/errors.h"
#include "image/xlibpsd.h"

namespace {

constexpr uint32_t kKnownBlendModes[] = {
    PsdKey("norm"), PsdKey("dark"), PsdKey("lite"), PsdKey("hue "), PsdKey("sat "), PsdKey("colr"),
    PsdKey("lum "), PsdKey("mul "), PsdKey("scrn"), PsdKey("over"), PsdKey("sLit"), PsdKey("hLit"),
    PsdKey("vLit"), PsdKey("lLit"), PsdKey("pLit"), PsdKey("hMix"), PsdKey("diff"), PsdKey("smud"),
    PsdKey("div "), PsdKey("idiv"), PsdKey("lbrn"), PsdKey("lddg"), PsdKey("dkCl"), PsdKey("lgCl"),
    PsdKey("fsub"), PsdKey("fdiv")};
constexpr uint32_t kNonSeparableBlendModes[] = {PsdKey("hue "), PsdKey("sat "), PsdKey("colr"),
                                                PsdKey("lum "), PsdKey("dkCl"), PsdKey("lgCl")};
constexpr uint32_t kDepth32BlendModes[] = {PsdKey("norm"), PsdKey("dark"), PsdKey("lite"),
                                           PsdKey("mul "), PsdKey("scrn"), PsdKey("over"),
                                           PsdKey("sLit"), PsdKey("diff"), PsdKey("lddg"),
                                           PsdKey("colr")};
// Mask data of this many bytes or fewer cannot hold a mask rectangle with its colour and flags.
constexpr uint32_t kMinMaskData = 17;
// The real-mask part of the mask data: its flags, its background and its rectangle. A record
// too short to hold it (the 20-byte form) has none, whatever the flags say.
constexpr int64_t kRealMaskBytes = 18;
// Blending ranges beyond this many bytes are not used.
constexpr uint32_t kUsedBlendingRangeBytes = 32;

template <size_t N>
bool Contains(const uint32_t (&set)[N], uint32_t key)
{
    return std::find(std::begin(set), std::end(set), key) != std::end(set);
}

// The key of the additional block holding layer info when the section's own length is zero.
uint32_t LayerBlockKey(int depth)
{
    return depth == 16 ? PsdKey("Lr16") : depth == 32 ? PsdKey("Lr32") : PsdKey("Layr");
}

bool ReadRange(XReadStream& s, PsdBlendRange* r)
{
    uint8_t b[4];
    if (!XReadStream::ReadExact(s, b, 4))
        return false;
    *r = {b[0], b[1], b[2], b[3]};
    return true;
}

// The length must be a multiple of 8 within the stream; at most four pairs are kept, so 40 bytes
// give five pairs of which the fifth is only checked.
bool ReadBlendingRanges(XReadStream& s, PsdLayerRecord& rec)
{
    uint32_t length;
    if (!PsdReadU32(s, &length) || length % 8 != 0 || int64_t(length) > PsdBytesLeft(s))
        return false;
    rec.blendingRanges.assign(std::min<uint32_t>(length / 8, 4), PsdBlendRangePair{});
    for (uint32_t at = 0; at < length; at += 4) {
        PsdBlendRange range;
        if (!ReadRange(s, &range))
            return false;
        // Within the first 32 bytes, a range starting at a multiple of 8 is the source and the
        // next the destination; each must have low at most high.
        if (at < kUsedBlendingRangeBytes) {
            if (range.blackLow > range.blackHigh || range.whiteLow > range.whiteHigh)
                return false;
            PsdBlendRangePair& pair = rec.blendingRanges[at / 8];
            (at % 8 == 0 ? pair.source : pair.destination) = range;
            if (!range.IsDefault())
                rec.hasBlendingRanges = true;
        } else if (!range.IsDefault()) {
            // Non-default ranges beyond the kept pairs mark the record unsupported rather than
            // failing it.
            rec.unsupported = true;
        }
    }
    return true;
}

bool ReadMaskData(XReadStream& s, PsdLayerRecord& rec, int32_t maxExtent)
{
    uint32_t length;
    if (!PsdReadU32(s, &length) || int64_t(length) > PsdBytesLeft(s))
        return false;
    // Zero length means no mask; lengths 1 to 17 cannot hold one and fail.
    if (length == 0)
        return true;
    if (length <= kMinMaskData)
        return false;
    const int64_t start = s.GetPosition();
    XSubReadStream mask;
    PsdOpenSubStream(mask, s, length);
    if (!PsdReadRect(mask, maxExtent, &rec.maskBounds) || !PsdReadU8(mask, &rec.maskDefaultColor) ||
        !PsdReadU8(mask, &rec.maskFlags))
        return false;
    // Parameters are read only with flag 0x10 set and 0x02 clear; failing to read them marks the
    // record unsupported instead of failing it.
    if ((rec.maskFlags & 0x10) && !(rec.maskFlags & 0x02) && !PsdReadMaskParameters(mask, rec, maxExtent))
        rec.unsupported = true;
    // Reading resumes at the end of the mask data, however much of it was parsed.
    return PsdSeekTo(s, start + length);
}

bool ReadExtraData(XReadStream& s, PsdLayerRecord& rec, const PsdFileHeader& h,
                   PsdArtboardInfo* artboard, bool readAll)
{
    const int32_t maxExtent = PsdMaxExtent(h);
    if (!ReadMaskData(s, rec, maxExtent) || !ReadBlendingRanges(s, rec))
        return false;
    uint8_t nameLength;
    if (!PsdReadU8(s, &nameLength))
        return false;
    // The name is a length byte plus text padded to a multiple of 4; this skips what follows the
    // length byte: length 5 gives 8 - 1 = 7 bytes, length 0 gives 3.
    const int64_t nameBytes = ((1 + int64_t(nameLength) + 3) & ~int64_t(3)) - 1;
    if (!PsdSkip(s, nameBytes))
        return false;
    return PsdReadTaggedBlocks(s, rec, h.version == 2, maxExtent, artboard, readAll, h.depth);
}

}  // namespace

int32_t PsdMaxExtent(const PsdFileHeader& h)
{
    return h.version == 2 ? kPsbMaxSide : kPsdMaxSide;
}

bool PsdIsKnownBlendMode(uint32_t key)
{
    return Contains(kKnownBlendModes, key);
}

bool PsdIsNonSeparableBlendMode(uint32_t key)
{
    return Contains(kNonSeparableBlendModes, key);
}

bool PsdIsBlendModeSupported(uint32_t key, int depth)
{
    // At 32 bits only the shorter list applies.
    return depth == 32 ? Contains(kDepth32BlendModes, key) : Contains(kKnownBlendModes, key);
}

bool PsdLayerHasAdjustment(const PsdLayerRecord& r)
{
    return r.hasColorLookup || !r.photoFilter.empty() || !r.selectiveColor.empty() ||
           r.vibrance[0] != 0 || !r.hueSaturation.empty() || !r.blackWhite.empty() || r.invert ||
           r.posterize != 0 || r.threshold != 0 || !r.rgbLut.empty() || !r.channelMixer.empty() ||
           !r.curvesTable.empty();
}

uint32_t PsdReadLayerSectionHeader(XReadStream& s, const PsdFileHeader& h, uint64_t* length)
{
    const bool psb = h.version == 2;
    uint64_t n;
    if (!PsdReadLength(s, psb, &n) || n > uint64_t(PsdBytesLeft(s)))
        return XBMP_ERR_CORRUPT;
    // A non-zero layer info length is used directly.
    if (n != 0) {
        *length = n;
        return 0;
    }
    // A zero length with nothing after it means no layers; otherwise the global mask info is
    // skipped and the additional blocks are searched for this depth's key.
    if (PsdBytesLeft(s) == 0)
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    uint32_t globalMask;
    if (!PsdReadU32(s, &globalMask) || !PsdSkip(s, globalMask))
        return XBMP_ERR_CORRUPT;
    if (PsdBytesLeft(s) < 12)
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    const uint32_t wanted = LayerBlockKey(h.depth);
    // Scans while at least 12 bytes remain; each skipped block is padded to a multiple of 4, so a
    // length of 5 skips 8 bytes, and a wanted block of length 0 is skipped too.
    while (PsdBytesLeft(s) > 11) {
        uint32_t key;
        uint64_t blockLength;
        if (!PsdReadBlockHeader(s, psb, &key, &blockLength))
            return XBMP_ERR_CORRUPT;
        if (key == wanted && blockLength > 0) {
            *length = blockLength;
            return 0;
        }
        if (!PsdSkip(s, int64_t((blockLength + 3) & ~uint64_t(3))))
            return XBMP_ERR_CORRUPT;
    }
    return XBMP_ERR_UNSUPPORTED_FORMAT;
}

uint32_t PsdReadLayerCount(XReadStream& s, int* count)
{
    uint16_t stored;
    if (!PsdReadU16(s, &stored))
        return XBMP_ERR_CORRUPT;
    // The count may be stored negative and its magnitude is used: 0xFFFD gives 3, 0x8000 gives
    // 32768.
    const int n = (stored & 0x8000) ? 65536 - stored : stored;
    if (n == 0)
        return XBMP_ERR_UNSUPPORTED_FORMAT;
    // Every record takes at least kPsdMinLayerRecordSize bytes, so a count that cannot fit the
    // rest of the stream is corrupt.
    if (int64_t(n) * kPsdMinLayerRecordSize > PsdBytesLeft(s))
        return XBMP_ERR_CORRUPT;
    *count = n;
    return 0;
}

bool PsdReadMaskParameters(XReadStream& s, PsdLayerRecord& rec, int32_t maxExtent)
{
    // With mask flag 0x08 and at least kRealMaskBytes left, a second flags byte, background and
    // rectangle come first; unless that flags byte has 0x02 set, the background must be 255 and
    // the rectangle empty.
    if ((rec.maskFlags & 0x08) && PsdBytesLeft(s) >= kRealMaskBytes) {
        uint8_t realFlags, background;
        PsdRect real;
        if (!PsdReadU8(s, &realFlags) || !PsdReadU8(s, &background) || !PsdReadRect(s, maxExtent, &real))
            return false;
        if (!(realFlags & 0x02) && (background != 255 || !real.IsEmpty()))
            return false;
    }
    uint8_t flags;
    if (!PsdReadU8(s, &flags) || flags > 15)
        return false;
    uint8_t density[2] = {255, 255};
    double feather[2] = {0, 0};
    // Bits 0 and 1 announce a density byte and a feather double for the first pair, bits 2 and 3
    // for the second: flags 5 read two density bytes and no feather.
    for (int pair = 0; pair < 2; ++pair) {
        if ((flags & (1 << (2 * pair))) && !PsdReadU8(s, &density[pair]))
            return false;
        if ((flags & (2 << (2 * pair))) && !PsdReadF64(s, &feather[pair]))
            return false;
    }
    // Mask flag 0x08 selects the second pair, else the first; an absent density stays 255 and an
    // absent feather 0.
    const int use = (rec.maskFlags & 0x08) ? 1 : 0;
    const double f = feather[use];
    // Feathers from 0 to 0.5, or exactly 0.75, 1 or 2, are accepted; NaN fails.
    if (!((f >= 0 && f <= 0.5) || f == 0.75 || f == 1.0 || f == 2.0))
        return false;
    rec.maskDensity = density[use];
    rec.maskFeather = f;
    return true;
}

bool PsdReadLayerRecord(XReadStream& s, PsdLayerRecord& rec, const PsdFileHeader& h,
                        PsdArtboardInfo* artboard, bool readAll)
{
    const bool psb = h.version == 2;
    uint16_t channelCount;
    // The channel count is capped by kPsdMaxChannels before the channel list is sized.
    if (!PsdReadRect(s, PsdMaxExtent(h), &rec.bounds) || !PsdReadU16(s, &channelCount) ||
        channelCount > kPsdMaxChannels)
        return false;
    rec.channels.resize(channelCount);
    for (PsdChannelInfo& c : rec.channels)
        if (!PsdReadI16(s, &c.id) || !PsdReadLength(s, psb, &c.length))
            return false;
    uint32_t signature;
    uint8_t clipping, flags, filler;
    uint32_t extraLength;
    if (!PsdReadU32(s, &signature) || signature != PsdKey("8BIM") || !PsdReadU32(s, &rec.blendMode) ||
        !PsdReadU8(s, &rec.opacity) || !PsdReadU8(s, &clipping) || clipping > 1 ||
        !PsdReadU8(s, &flags) || !PsdReadU8(s, &filler) || !PsdReadU32(s, &extraLength) ||
        int64_t(extraLength) > PsdBytesLeft(s))
        return false;
    // Flag 0x02 set hides the layer; clipping must be 0 or 1.
    rec.visible = !(flags & 0x02);
    rec.clipped = clipping == 1;

    const int64_t extraStart = s.GetPosition();
    XSubReadStream extra;
    // Extra data is parsed inside a sub-stream of its declared length, and reading then moves to
    // its end whatever was consumed.
    PsdOpenSubStream(extra, s, extraLength);
    if (!ReadExtraData(extra, rec, h, artboard, readAll))
        return false;

    // Flags 0x18 both set on a plain layer with no adjustment, gradient map, solid colour,
    // gradient fill, pattern or identity adjustment mark it unsupported.
    if ((flags & 0x18) == 0x18 && rec.sectionType == 0 && !rec.hasGradientMap &&
        !PsdLayerHasAdjustment(rec) && rec.solidColor[0] < 0 && !rec.hasGradientFill &&
        !rec.hasPattern && !rec.identityAdjustment)
        rec.unsupported = true;
    return PsdSeekTo(s, extraStart + extraLength);
}
