// Fill, stroke, effect and pattern settings: the descriptors of gradient and pattern fills,
// vector strokes and layer effects turned into plain records, and the document's patterns read
// into tiles. Every reader answers true or false; it accepts only settings the renderers
// reproduce.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/stream.h"
#include "image/psd/psd_descriptor.h"

struct PsdFileHeader;
struct PsdLayerRecord;

// Limits of the settings, with the values the readers accept.
constexpr double kPsdGradientLocationMax = 4096;
constexpr double kPsdScaleMin = 0.01, kPsdScaleMax = 100;
constexpr double kPsdGradientOffsetMax = 10;
constexpr double kPsdPatternPhaseMax = 300000;
constexpr double kPsdStrokeWidthMax = 10000;
constexpr double kPsdDashMax = 100000;
constexpr double kPsdEffectSizeMax = 256;
constexpr double kPsdEffectDistanceMax = 30000;
constexpr double kPsdBevelSizeMax = 64;
constexpr double kPsdBevelDepthMax = 10;
constexpr double kPsdFrameSizeMax = 8;
// The widest and tallest pattern tile.
constexpr int32_t kPsdPatternExtentMax = 30000;
// Channel entries of a pattern image: 3 to 56, plus two.
constexpr uint32_t kPsdPatternChannelsMin = 3, kPsdPatternChannelsMax = 56;

namespace PsdLayersPrivate {
// A decoded pattern: four planes (red, green, blue, transparency) of width x height bytes.
struct PatternTile {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> planes[4];
};
}  // namespace PsdLayersPrivate

struct PsdColorStop {
    int32_t location = 0;        // 0..4096
    double color[3] = {0, 0, 0};  // 0..255
    double midpoint = 0.5;        // 0..1
};
struct PsdTransparencyStop {
    double location = 0;   // 0..4096
    double opacity = 1;    // 0..1
    double midpoint = 0.5;
};

struct PsdFillSettings {
    std::vector<PsdColorStop> colorStops;
    std::vector<PsdTransparencyStop> transparencyStops;   // empty when every stop is opaque
    double angle = 0;              // degrees, 0..360
    uint32_t gradientType = 0;     // "Lnr ", "Rdl ", "Angl", "Rflc", "Dmnd"
    double gradientScale = 1;
    double smoothness = 1;
    bool linearInterpolation = false;
    bool perceptualInterpolation = false;
    double offsetX = 0, offsetY = 0;
    bool reverse = false;
    bool alignWithLayer = true;
    double patternScale = 1;
    double phaseX = 0, phaseY = 0;
    std::string patternId;
    std::shared_ptr<PsdLayersPrivate::PatternTile> patternTile;
    double strokeWidth = 0;
    double strokeAlignment = 0;   // 0 inside, 0.5 centre, 1 outside
    bool fillEnabled = true;
    double dashOffset = 0;
    double strokeColor[3] = {0, 0, 0};
    std::vector<double> dashes;
};

struct PsdEffectRecord {
    uint32_t kind = 0;   // "DrSh", "IrSh", "OrGl", "IrGl", "ebbl", "ChFX", "FrFX", "GrFl", "PtFl"
    double color[3] = {0, 0, 0};
    double opacity = 1;
    double size = 0;
    double distance = 0;
    double angle = 0;
    double highlightColor[3] = {0, 0, 0};
    double highlightOpacity = 0;
    double altitude = 30;
    double depth = 1;
    bool invert = false;
    PsdFillSettings fill;
};

// Reads "PtFl" (pattern fill), "vstk" (vector stroke) or, for any other key, a gradient.
bool PsdReadFillSettings(const PsdDescriptorItem& item, uint32_t key, PsdFillSettings& fill);
// The whole effects block behind its key (effects version, descriptor version, descriptor):
// appends the enabled effects to rec.effects; the first refused effect refuses the block.
bool PsdReadEffects(XReadStream& s, PsdLayerRecord& rec);
// One effect object.
bool PsdReadEffect(const PsdDescriptorItem& item, PsdLayerRecord& rec);
// True for a contour whose curve runs straight from (0, 0) to (255, 255).
bool PsdIsLinearContour(const PsdDescriptorItem& contour);
// Every pattern block of the section's tail, attached to the fills that name them. s is over the
// layer-and-mask section body; its position is restored on return. False for a malformed block
// or a visible fill whose pattern is missing.
bool PsdReadPatterns(XReadStream& s, const PsdFileHeader& h, std::vector<PsdLayerRecord>& records);
// One pattern record (behind its length).
bool PsdReadPattern(XReadStream& s, std::vector<PsdLayerRecord>& records);
