// The layer-and-mask section: the layer-info block, the layer count and the layer records,
// with the tagged blocks that carry a layer's structure.
//
// Section-level readers return 0 or a 0xBAD2xxxx code; the record readers answer true or false
// and leave the code to their caller. Content the reader cannot reproduce does not fail a
// record: it sets `unsupported`.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream.h"
#include "image/psd/psd_descriptor.h"
#include "image/psd/psd_fill.h"
#include "image/psd/psd_read.h"
#include "image/psd/psd_vector.h"

struct PsdFileHeader;

// The smallest number of bytes a layer record takes.
constexpr int64_t kPsdMinLayerRecordSize = 34;

struct PsdChannelInfo {
    int16_t id = 0;
    uint64_t length = 0;
};

// One blending range as stored: black low, black high, white low, white high.
struct PsdBlendRange {
    uint8_t blackLow = 0, blackHigh = 0, whiteLow = 255, whiteHigh = 255;
    bool IsDefault() const { return blackLow == 0 && blackHigh == 0 && whiteLow == 255 && whiteHigh == 255; }
};
struct PsdBlendRangePair {
    PsdBlendRange source, destination;
};

struct PsdColorOverlay {
    double color[3] = {0, 0, 0};
    uint8_t opacity = 0;
    uint32_t blendMode = 0;   // 0: none
};

// The artboard data the last record of a layer list delivers.
struct PsdArtboardInfo {
    PsdRect rect{-1, -1, -1, -1};
    int32_t backgroundType = 1;
    double color[3] = {-1, -1, -1};
};

// The in-memory record of one layer; created with these defaults before it is read. Settings
// of adjustment, fill and effect blocks join it as their readers arrive.
struct PsdLayerRecord {
    PsdRect bounds;
    std::vector<PsdChannelInfo> channels;
    uint32_t blendMode = 0;
    std::vector<PsdBlendRangePair> blendingRanges;
    bool hasBlendingRanges = false;
    uint8_t opacity = 255;
    uint8_t fillOpacity = 255;
    uint8_t knockout = 0;
    uint32_t blendChannelMask = 0;
    bool visible = true;
    bool clipped = false;
    uint8_t blendClipped = 1;
    double solidColor[3] = {-1, -1, -1};
    std::vector<int32_t> hueSaturation;
    int32_t vibrance[2] = {0, 0};
    std::vector<double> photoFilter;
    std::vector<double> selectiveColor;
    bool selectiveRelative = true;
    std::vector<int32_t> blackWhite;
    double blackWhiteTint[3] = {-1, -1, -1};
    bool invert = false;
    uint16_t threshold = 0;
    std::vector<uint8_t> rgbLut;
    std::vector<int32_t> channelMixer;
    uint16_t posterize = 0;
    std::vector<double> curvesTable;      // 256 x (composite, red, green, blue)
    std::vector<double> rgbTable16;       // 16-bit documents: 4097 x (red, green, blue), 0..1
    std::vector<uint8_t> gradientMapLut;  // 256 x (red, green, blue, alpha)
    std::vector<double> gradientMapTable; // 256 x (red, green, blue, alpha), 0..1
    std::shared_ptr<void> colorLookup;    // an 8-bit RGB-to-RGB colour transform, deleted with its last user
    bool hasColorLookup = false;
    bool blendInterior = false;
    PsdColorOverlay colorOverlay;
    bool identityAdjustment = false;
    bool isText = false;
    bool isArtboard = false;
    bool unsupported = false;
    uint32_t unsupportedKey = 0;   // the block that set unsupported; 0 when the record itself did
    bool hasEffects = false;       // an effect other than the solid fill is enabled
    int32_t headerIndex = -1;      // group end markers: the index of their group's header
    uint32_t sectionType = 0;   // 0 layer, 1 open folder, 2 closed folder, 3 group end
    PsdRect maskBounds;
    uint8_t maskDensity = 255;
    double maskFeather = 0;
    uint8_t maskDefaultColor = 255;
    uint8_t maskFlags = 2;
    bool hasGradientMap = false;
    bool hasGradientFill = false;
    bool hasPattern = false;
    PsdFillSettings fill;                  // gradient or pattern fill, vector stroke
    std::vector<PsdEffectRecord> effects;  // the enabled effects other than the solid fill
    PsdVectorMask vectorMask;              // "vmsk", "vsms"
};

// Locates the layer-info block of the section body: the stream ends on the layer count.
// XBMP_ERR_CORRUPT for a structure that runs past its container, XBMP_ERR_UNSUPPORTED_FORMAT
// when there is no layer-info block.
uint32_t PsdReadLayerSectionHeader(XReadStream& s, const PsdFileHeader& h, uint64_t* length);
// The layer count (its magnitude). XBMP_ERR_UNSUPPORTED_FORMAT for 0, XBMP_ERR_CORRUPT for a
// short read or fewer than 34 bytes per layer left.
uint32_t PsdReadLayerCount(XReadStream& s, int* count);
// One layer record and its extra data. artboard: only for the last record of the list.
// readAll false reads only the structural blocks.
bool PsdReadLayerRecord(XReadStream& s, PsdLayerRecord& rec, const PsdFileHeader& h,
                        PsdArtboardInfo* artboard, bool readAll);
// The mask parameters inside the layer mask data, s standing behind the mask flags and ending
// with the mask data: the real-mask part first when flags bit 3 is set and s holds it, then the
// parameter flags and the densities and feathers they announce.
bool PsdReadMaskParameters(XReadStream& s, PsdLayerRecord& rec, int32_t maxExtent);

// A tagged block's header: "8BIM" or "8B64", the key and the length (8 bytes in PSB for the
// keys with wide lengths); false unless the length fits in the stream.
bool PsdReadBlockHeader(XReadStream& s, bool psb, uint32_t* key, uint64_t* length);
// True for the keys whose length is 8 bytes in PSB.
bool PsdIsWideLengthKey(uint32_t key);
// The tagged blocks behind a layer's name, while at least 12 bytes remain.
bool PsdReadTaggedBlocks(XReadStream& s, PsdLayerRecord& rec, bool psb, int32_t maxExtent,
                         PsdArtboardInfo* artboard, bool readAll, int depth);

bool PsdIsKnownBlendMode(uint32_t key);
bool PsdIsNonSeparableBlendMode(uint32_t key);
bool PsdIsBlendModeSupported(uint32_t key, int depth);
bool PsdLayerHasAdjustment(const PsdLayerRecord& rec);
// The largest layer or mask extent of a document.
int32_t PsdMaxExtent(const PsdFileHeader& h);
