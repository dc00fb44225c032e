// Adjustment layers: the readers of their settings blocks, which fill the lookup tables and
// settings of a PsdLayerRecord, and the loops that apply them to the canvas beneath.
//
// Every reader works on a stream over exactly its block and answers true or false; false
// leaves the tables partly filled, and the caller marks the layer unsupported. Rounding is half
// away from zero throughout.
#pragma once
#include <cstdint>
#include <vector>

#include "common/stream.h"
#include "image/psd/psd_composite.h"
#include "image/psd/psd_layers.h"

// Entries of the 8-bit tables and of the real 16-bit table.
constexpr int kPsdLutSize = 256;
constexpr int kPsdTable16Size = 4097;
// A levels block: a version and 29 records of 10 bytes.
constexpr int64_t kPsdLevelsBlockBytes = 292;
// Points a curve may have.
constexpr int kPsdCurveMinPoints = 2, kPsdCurveMaxPoints = 256;
// The strongest vibrance reproduced, and the nodes per axis of its table.
constexpr int kPsdMaxVibrance = 25;
constexpr int kPsdVibranceNodes = 17;

// One levels record with its derived curve values.
struct PsdLevelsRecord {
    uint16_t inFloor = 0, inCeiling = 255, outFloor = 0, outCeiling = 255, gamma = 100;
    double l = 1, m = 1, a = 0, o = 0;
    // The record's curve at the input fraction u.
    double Curve(double u) const;
};

// A gradient stop: location 0..4096, midpoint 0..100, colour (or opacity in c[0]).
struct PsdGradientStop {
    uint32_t location = 0, midpoint = 50;
    double c[3] = {0, 0, 0};
};

// The readers of the adjustment blocks; depth is the document's bits per channel.
bool PsdReadLevels(XReadStream& s, PsdLayerRecord& rec, int depth);                // "levl"
bool PsdReadCurves(XReadStream& s, PsdLayerRecord& rec);                           // "curv"
bool PsdReadHueSaturation(XReadStream& s, PsdLayerRecord& rec);                    // "hue2"
bool PsdReadColorBalance(XReadStream& s, PsdLayerRecord& rec, int depth);          // "blnc"
bool PsdReadSelectiveColor(XReadStream& s, PsdLayerRecord& rec);                   // "selc"
bool PsdReadChannelMixer(XReadStream& s, PsdLayerRecord& rec);                     // "mixr"
bool PsdReadColorLookup(XReadStream& s, PsdLayerRecord& rec);                      // "clrL"
bool PsdReadBlackWhite(XReadStream& s, PsdLayerRecord& rec);                       // "blwh"
bool PsdReadVibrance(XReadStream& s, PsdLayerRecord& rec);                         // "vibA"
bool PsdReadExposure(XReadStream& s, PsdLayerRecord& rec, int depth);              // "expA"
bool PsdReadBrightnessContrast(XReadStream& s, PsdLayerRecord& rec, int depth);    // "brit"
bool PsdReadGradientMap(XReadStream& s, PsdLayerRecord& rec);                      // "grdm"
bool PsdReadPhotoFilter(XReadStream& s, PsdLayerRecord& rec);                      // "phfl"

// True for the keys of adjustment settings blocks ("levl", "curv", ... "CgEd").
bool PsdIsAdjustmentKey(uint32_t key);
// One adjustment block by its key: the readers above, depth 8 only for "selc", "clrL", "vibA"
// and "phfl"; "CgEd" is weighed against what "brit" left. False marks the layer unsupported.
bool PsdReadAdjustmentBlock(XReadStream& s, uint32_t key, PsdLayerRecord& rec, int depth);

// One levels record and its 8-bit table (256 entries).
bool PsdReadLevelsRecord(XReadStream& s, uint8_t* table, PsdLevelsRecord& out);
// One curve into component (0 composite, 1..3 red, green, blue) of a 256 x 4 table.
bool PsdReadCurve(XReadStream& s, std::vector<double>& table, int component);
// Colour stops (opacity false) or transparency stops; method "Perc" and "Lnr " convert colours.
bool PsdReadGradientStops(XReadStream& s, std::vector<PsdGradientStop>& stops, bool opacity, uint32_t method);
// The colour (or opacity) at position 0..4096 between the stops, eased by smoothness 0..0.5.
void PsdGradientMapColorAt(const std::vector<PsdGradientStop>& stops, double position, double smoothness,
                           double* out);
// sRGB to the perceptual interpolation space and back (the way back clamps to 0..1).
void PsdSrgbToLms(const double* rgb, double* lms);
void PsdLmsToSrgb(const double* lms, double* rgb);

// The adjusted colours of the canvas beneath the layer, mixed back by the layer's coverage,
// opacity, fill, blend-if and blend key; canvas alpha is never changed and pixels whose alpha
// is 0 are left alone. The raster covers the part of the canvas the layer touches.
void PsdApplyAdjustment(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView canvas,
                        int channels, int bytesPerSample);
void PsdApplyGradientMap(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView canvas,
                         int channels, int bytesPerSample);

// The 8-bit pixel operations (RGB documents): photo filter, selective colour, vibrance,
// hue/saturation, black and white, threshold and channel mixer, the first the record has.
void PsdAdjustPixel8(const PsdLayerRecord& rec, const int* in, int* out);
// Hue/saturation on R, G, B in 0..255; exact false is the 8-bit variant.
void PsdHueSaturation(const PsdLayerRecord& rec, const double* in, bool exact, double* out);
// Colour c moved to the 601 luma x (0..255).
void PsdSetLum601(double x, const double* c, bool exact, double* out);
// Vibrance of amount 0..25 from the 17 x 17 x 17 table of the strongest amount.
void PsdVibranceLut(int amount, const int* in, int* out);
// The table node for node indices (r, g, b): the strongest vibrance on the node colour.
uint32_t PsdVibranceNode(int r, int g, int b);
void PsdSelectiveColor(const PsdLayerRecord& rec, const int* in, int* out);
// Component k of a table of entries of four reals at x in 0..1, interpolated.
double PsdCurveLookup(const std::vector<double>& table, int component, double x);
