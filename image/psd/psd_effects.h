// Layer effects: one effect (drop or inner shadow, outer or inner glow, inner bevel, satin,
// inside stroke, gradient or pattern overlay) drawn together with its plain, hard-edged layer
// onto the canvas of an 8-bit RGB document. The colour overlay is not drawn here: the
// compositor applies it from the layer record.
//
// Every working buffer is canvas-sized (a byte or a double per pixel, a plane per colour); its
// size is computed in 64 bits and taken from the composite's memory budget before anything is
// allocated.
#pragma once
#include <cstdint>
#include <vector>

#include "image/psd/psd_tree.h"

// The stroke widths the dilation table covers, and the farthest horizontal distance it reads.
constexpr int kPsdStrokeSizeMax = 8;
constexpr int kPsdStrokeReachMax = 9;
// Squared distances of a line or grid without any target.
constexpr double kPsdDistanceFar = 1e12;

// True when the layer's single effect can be drawn: depth 8 and RGB, exactly one effect, full
// opacity and fill, blend key "norm", no colour overlay, no blend-if, the user mask disabled, a
// plain layer (no divider, not clipped, no text, adjustment, gradient map or fill) and bounds
// inside rect.
bool PsdCanRenderEffects(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect);

// Composites the layer (its raster) and its effect onto the canvas in their order. 0 when
// drawn; XBMP_ERR_UNSUPPORTED_FORMAT when the layer does not qualify, has an alpha sample other
// than 0 or 255, or its overlay's fill cannot be rendered; XBMP_ERR_TOO_LARGE when the working
// buffers do not fit the budget. On an error nothing has been drawn.
uint32_t PsdApplyLayerEffects(const PsdLayerRecord& rec, const PsdLayerRaster& raster, const PsdFileHeader& h,
                              PsdPlaneView canvas, PsdBudget* budget);

// Exact squared Euclidean distances (w x h, rows packed) from every pixel to the nearest target:
// with outer set the pixels whose mask is not 0, else the pixels whose mask is 0 and the ring of
// one pixel around the mask. kPsdDistanceFar where there is no target. The caller has checked
// the size: (w + 2) x (h + 2) doubles.
std::vector<double> PsdDistanceMap(const uint8_t* mask, int64_t w, int64_t h, bool outer);

// One running-mean pass of length n over every row (alongRows) or column of a w x h grid in
// place: forward windows cover j to j + n - 1, backward ones j - n + 1 to j; samples beyond the
// line count as 0.
void PsdBoxPass(double* grid, int64_t w, int64_t h, int64_t n, bool alongRows, bool forward);

// The inner smooth bevel of the mask (w x h) into the effect planes (red, green, blue, alpha,
// each w x h): shadow or highlight colour and alpha where the mask is not 0. The caller has
// checked the size: (w + 2s + 4) x (h + 2s + 4) doubles for the bevel size s.
void PsdRenderBevel(const PsdEffectRecord& e, const uint8_t* mask, int64_t w, int64_t h, PsdPlaneSet& effect);

// The inside stroke's coverage (0..255 per pixel) for a stroke of n pixels (1..8) over the mask.
std::vector<uint8_t> PsdDilateMask(const uint8_t* mask, int64_t w, int64_t h, int n);
