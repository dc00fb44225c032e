// Tagged blocks of a layer record: the block header and the structural keys (section
// dividers and artboards). Every other key is passed over.
#include <algorithm>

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
        }
        if (!PsdSeekTo(s, end) || ((length & 1) && !PsdSkip(s, 1)))
            return false;
    }
    if (oldEffects && !newEffects)
        rec.unsupported = true;
    return true;
}
