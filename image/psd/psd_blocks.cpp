// Tagged blocks of a layer record: the block header, the structural keys (section dividers and
// artboards), the layer's own settings (fill colour, fill opacity, knockout, blending options,
// channel restrictions, text, the solid-fill effect, the adjustments, the vector mask) and the
// keys whose content this reader cannot reproduce, which mark the layer unsupported. Every other
// key is passed over.
#include <algorithm>

#include "image/psd/psd_adjust.h"
#include "image/psd/psd_layers.h"

namespace {

constexpr uint32_t kWideLengthKeys[] = {
    PsdKey("LMsk"), PsdKey("Lr16"), PsdKey("Lr32"), PsdKey("Layr"), PsdKey("Mt16"),
    PsdKey("Mt32"), PsdKey("Mtrn"), PsdKey("Alph"), PsdKey("FMsk"), PsdKey("lnk2"),
    PsdKey("FEid"), PsdKey("FXid"), PsdKey("PxSD")};

constexpr uint32_t kSectionDivider = PsdKey("lsct"), kNestedSectionDivider = PsdKey("lsdk"),
                   kArtboard1 = PsdKey("artb"), kArtboard2 = PsdKey("artd"),
                   kArtboard3 = PsdKey("abdd"), kOldEffects = PsdKey("lrFX"),
                   kEffects = PsdKey("lfx2"), kEffectsMulti = PsdKey("lfxs");

// Keys whose content this reader does not render.
constexpr uint32_t kNotReproduced[] = {PsdKey("lmfx"), PsdKey("hue "), PsdKey("clrd"), PsdKey("grnA")};

// The largest "brst" block: four channel numbers.
constexpr uint64_t kMaxChannelRestrictionBytes = 16;
// Channel restrictions name channels 0 to 3.
constexpr uint32_t kRestrictableChannels = 4;

bool IsStructural(uint32_t key)
{
    return key == kSectionDivider || key == kNestedSectionDivider || key == kArtboard1 ||
           key == kArtboard2 || key == kArtboard3;
}

// "lsct", "lsdk": the section type and, for folders, the blend key that replaces the record's.
bool ReadSectionDivider(XReadStream& s, uint64_t length, PsdLayerRecord& rec)
{
    uint32_t type;
    if (length < 4 || !PsdReadU32(s, &type))
        return false;
    rec.sectionType = type;
    if ((type == 1 || type == 2) && length >= 12) {
        uint32_t signature, key;
        if (!PsdReadU32(s, &signature) || signature != PsdKey("8BIM") || !PsdReadU32(s, &key))
            return false;
        rec.blendMode = key;
    }
    return true;
}

// "artb", "artd", "abdd": a descriptor with the artboard's rectangle, background and colour.
bool ReadArtboard(XReadStream& s, PsdArtboardInfo* artboard)
{
    uint32_t version;
    if (!PsdReadU32(s, &version) || version != kPsdDescriptorVersion)
        return false;
    PsdScanResult result;
    if (!PsdScanDescriptor(s, result, PSD_SCAN_TOP, false, 0, nullptr))
        return false;
    artboard->rect = {result.top, result.left, result.bottom, result.right};
    artboard->backgroundType = result.backgroundType;
    std::copy(std::begin(result.color), std::end(result.color), artboard->color);
    return true;
}

// "SoCo": the fill colour of a solid-colour fill layer.
void ReadSolidColor(XReadStream& s, PsdLayerRecord& rec)
{
    uint32_t version;
    PsdScanResult result;
    if (!PsdReadU32(s, &version) || version != kPsdDescriptorVersion ||
        !PsdScanDescriptor(s, result, PSD_SCAN_TOP, false, 0, nullptr) ||
        std::any_of(std::begin(result.color), std::end(result.color), [](double c) { return c < 0; })) {
        rec.unsupported = true;
        return;
    }
    std::copy(std::begin(result.color), std::end(result.color), rec.solidColor);
}

// "GdFl", "PtFl", "vstk": a whole descriptor read into the layer's fill settings; settings the
// renderers do not reproduce mark the layer unsupported.
void ReadFill(XReadStream& s, uint32_t key, PsdLayerRecord& rec)
{
    uint32_t version;
    PsdDescriptorItem root;
    int budget = kPsdDescriptorItemBudget;
    if (!PsdReadU32(s, &version) || version != kPsdDescriptorVersion || !PsdReadDescriptor(s, root, false, 0, budget) ||
        !PsdReadFillSettings(root, key, rec.fill)) {
        rec.unsupported = true;
        return;
    }
    rec.hasGradientFill |= key == PsdKey("GdFl");
    rec.hasPattern |= key == PsdKey("PtFl");
}

// "lfx2", "lfxs": the master switch and the solid-fill effect as the colour overlay; when any
// other effect is enabled the block is read again whole into the layer's effects (depth 8 only).
void ReadEffects(XReadStream& s, PsdLayerRecord& rec, int depth)
{
    uint32_t effectsVersion, version;
    PsdScanResult result;
    PsdEffectScan scan;
    if (!PsdReadU32(s, &effectsVersion) || effectsVersion != 0 || !PsdReadU32(s, &version) ||
        version != kPsdDescriptorVersion || !PsdScanDescriptor(s, result, PSD_SCAN_EFFECTS, false, 0, &scan)) {
        rec.unsupported = true;
        return;
    }
    if (!scan.masterSwitch)
        return;
    if (scan.otherEnabled) {
        rec.hasEffects = true;
        rec.effects.clear();
        if (depth != 8 || !PsdSeekTo(s, 0) || !PsdReadEffects(s, rec))
            rec.unsupported = true;
    }
    if (!scan.solidFillEnabled)
        return;
    const double* c = scan.solidFillColor;
    if (scan.solidFillBlendKey == 0 || !(scan.solidFillOpacity >= 0 && scan.solidFillOpacity <= 100) ||
        c[0] < 0 || c[1] < 0 || c[2] < 0) {
        rec.unsupported = true;
        return;
    }
    std::copy(c, c + 3, rec.colorOverlay.color);
    rec.colorOverlay.opacity = uint8_t(scan.solidFillOpacity * 255 / 100);
    rec.colorOverlay.blendMode = scan.solidFillBlendKey;
}

// A block of one byte of setting ("iOpa", "infx", "clbl"); false for an empty block.
bool ReadByte(XReadStream& s, uint64_t length, uint8_t* v)
{
    return length >= 1 && PsdReadU8(s, v);
}

// "brst": the channels excluded from blending, as bits.
bool ReadChannelRestrictions(XReadStream& s, uint64_t length, PsdLayerRecord& rec)
{
    if (length % 4 != 0 || length > kMaxChannelRestrictionBytes)
        return false;
    for (uint64_t i = 0; i < length / 4; ++i) {
        uint32_t channel;
        if (!PsdReadU32(s, &channel) || channel >= kRestrictableChannels)
            return false;
        rec.blendChannelMask |= 1u << channel;
    }
    return true;
}

// "thrs", "post": a level that must lie within lowest..highest.
bool ReadLevel(XReadStream& s, uint64_t length, uint16_t lowest, uint16_t highest, uint16_t* level)
{
    if (length < 2)
        return false;
    uint16_t v;
    if (!PsdReadU16(s, &v) || v < lowest || v > highest)
        return false;
    *level = v;
    return true;
}

// The settings of one non-structural block; false fails the record.
bool ReadSetting(XReadStream& s, uint32_t key, uint64_t length, PsdLayerRecord& rec, int depth)
{
    uint8_t byte;
    switch (key) {
    case PsdKey("SoCo"):
        ReadSolidColor(s, rec);
        return true;
    case PsdKey("GdFl"):
    case PsdKey("PtFl"):
    case PsdKey("vstk"):
        ReadFill(s, key, rec);
        return true;
    case PsdKey("TySh"):
        rec.isText = true;
        return true;
    case PsdKey("vmsk"):
    case PsdKey("vsms"):
        if (!PsdReadVectorMask(s, rec))
            rec.unsupported = true;
        return true;
    case PsdKey("thrs"):
        return ReadLevel(s, length, 1, 255, &rec.threshold);
    case PsdKey("post"):
        return ReadLevel(s, length, 2, 256, &rec.posterize);
    case PsdKey("nvrt"):
        rec.invert = true;
        return true;
    case kEffects:
    case kEffectsMulti:
        ReadEffects(s, rec, depth);
        return true;
    case PsdKey("iOpa"):
        return ReadByte(s, length, &rec.fillOpacity);
    case PsdKey("knko"):
        return length == 4 && PsdReadU8(s, &rec.knockout);
    case PsdKey("infx"):
        if (!ReadByte(s, length, &byte))
            return false;
        rec.blendInterior = byte != 0;
        return true;
    case PsdKey("clbl"):
        return ReadByte(s, length, &rec.blendClipped);
    case PsdKey("brst"):
        return ReadChannelRestrictions(s, length, rec);
    default:
        if (PsdIsAdjustmentKey(key)) {
            if (!PsdReadAdjustmentBlock(s, key, rec, depth))
                rec.unsupported = true;
            return true;
        }
        if (std::find(std::begin(kNotReproduced), std::end(kNotReproduced), key) != std::end(kNotReproduced))
            rec.unsupported = true;
        return true;
    }
}

}  // namespace

bool PsdIsWideLengthKey(uint32_t key)
{
    return std::find(std::begin(kWideLengthKeys), std::end(kWideLengthKeys), key) !=
           std::end(kWideLengthKeys);
}

bool PsdReadBlockHeader(XReadStream& s, bool psb, uint32_t* key, uint64_t* length)
{
    uint32_t signature;
    if (!PsdReadU32(s, &signature) || (signature != PsdKey("8BIM") && signature != PsdKey("8B64")) ||
        !PsdReadU32(s, key) || !PsdReadLength(s, psb && PsdIsWideLengthKey(*key), length))
        return false;
    return *length <= uint64_t(PsdBytesLeft(s));
}

bool PsdReadTaggedBlocks(XReadStream& s, PsdLayerRecord& rec, bool psb, int32_t maxExtent,
                         PsdArtboardInfo* artboard, bool readAll, int depth)
{
    bool oldEffects = false, newEffects = false;
    // A record already marked (by its mask parameters or blending ranges) keeps that reason.
    const bool markedBefore = rec.unsupported;
    while (PsdBytesLeft(s) >= 12) {
        uint32_t key;
        uint64_t length;
        if (!PsdReadBlockHeader(s, psb, &key, &length))
            return false;
        const int64_t start = s.GetPosition();
        const int64_t end = start + int64_t(length);
        if (IsStructural(key)) {
            XSubReadStream block;
            PsdOpenSubStream(block, s, int64_t(length));
            if (key == kSectionDivider || key == kNestedSectionDivider) {
                if (!ReadSectionDivider(block, length, rec))
                    return false;
            } else {
                rec.isArtboard = true;
                if (artboard && !ReadArtboard(block, artboard))
                    return false;
            }
        } else if (readAll && rec.visible) {
            oldEffects |= key == kOldEffects;
            newEffects |= key == kEffects || key == kEffectsMulti;
            XSubReadStream block;
            PsdOpenSubStream(block, s, int64_t(length));
            if (!ReadSetting(block, key, length, rec, depth))
                return false;
            if (rec.unsupported && !markedBefore && rec.unsupportedKey == 0)
                rec.unsupportedKey = key;
        }
        if (!PsdSeekTo(s, end) || ((length & 1) && !PsdSkip(s, 1)))
            return false;
    }
    if (oldEffects && !newEffects) {
        if (!rec.unsupported)
            rec.unsupportedKey = kOldEffects;
        rec.unsupported = true;
    }
    return true;
}
