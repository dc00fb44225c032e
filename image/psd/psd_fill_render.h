// Fill rendering: gradients of five kinds, repeating patterns and solid colours painted into a
// layer raster over the layer's shape.
#pragma once
#include <cstdint>
#include <vector>

#include "image/psd/psd_fill.h"
#include "image/psd/psd_layers.h"

// The largest coverage work (points of the shape x rows of its coverage rectangle) one fill
// may take; computed in 64 bits, since points (up to 262144) x rows (up to 300000) pass 2^32.
constexpr int64_t kPsdCoverageBudget = 100000000;

// f x 0.5 / m up to the midpoint m, then (f - m) x 0.5 / (1 - m) + 0.5.
double PsdMidpointRemap(double f, double m);
// True when points x rows stays within kPsdCoverageBudget.
bool PsdCoverageWithinBudget(int64_t points, int64_t rows);
// The colour (0..255, three values) of the gradient at t (clamped to 0..1).
void PsdGradientColorAt(const PsdFillSettings& f, double t, double* out);
// The pattern's colour (0..255) and alpha (0..255) at a document position; needs a tile.
void PsdSamplePattern(const PsdFillSettings& f, double x, double y, double* color, double* alpha);
// Paints the layer's gradient, pattern or solid colour over rect into planes (N colour planes,
// alpha last) at bps bytes per sample; every plane is sized to rect and cleared first. The shape
// is the layer's vector mask (the whole document without one), with the vector stroke drawn
// over the fill. False when the shape cannot be rendered: a stroke on an inverted or
// multi-subpath mask, a path of fewer than 3 points, a degenerate offset, a plane beyond the
// memory budget, a coverage beyond its budget.
bool PsdRenderFill(const PsdLayerRecord& rec, const PsdFileHeader& h, const PsdRect& rect,
                   std::vector<std::vector<uint8_t>>& planes, int bps);
