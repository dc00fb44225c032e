// The loops of the layer compositor that walk rasters and canvases pixel by pixel: canvas
// start-up, a layer's coverage, blend-if weights, a raster over a canvas in its two forms, the
// colour overlay on a raster, and the steps a closing group takes (mask baking, pass-through
// cross-fade, group content recovery), with the mask feather.
//
// Planes hold big-endian samples of 1, 2 or 4 bytes at the document depth, rows packed over
// their rectangle; a pixel (x, y) of a rectangle (top, left, bottom, right) is sample
// (y - top) x (right - left) + (x - left). Colour planes come first, the alpha plane last.
// Samples are stored through PsdStoreSample: 8- and 16-bit stores saturate, floats do not.
#pragma once
#include <cstdint>
#include <vector>

#include "image/psd/psd_layers.h"
#include "image/psd/psd_read.h"

using PsdPlaneSet = std::vector<std::vector<uint8_t>>;

// One layer as the compositor consumes it: colour planes 0 to N-1 and the alpha plane N over
// bounds (an empty plane is absent; an absent alpha plane is opaque), and the user mask over
// maskBounds (empty when none).
struct PsdLayerRaster {
    PsdRect bounds;
    PsdRect maskBounds;
    PsdPlaneSet planes;
    std::vector<uint8_t> mask;
};

// Planes covering a rectangle: a canvas, a saved backdrop, or a raster playing the canvas.
struct PsdPlaneView {
    PsdRect rect;
    PsdPlaneSet* planes = nullptr;
};

// Resizes the plane to bytes and fills each sample with v.
void PsdFillPlane(std::vector<uint8_t>& plane, int64_t bytes, int bytesPerSample, double v);
// channels + 1 planes of planeBytes each: colour planes white (1.0) when white8 is set, else 0,
// alpha 0; an artboard background of type 2 starts every plane at 1.0, type 4 the colour
// planes at the artboard colour and alpha at 1.0, type 3 or another type everything at 0.
void PsdInitCanvas(PsdPlaneSet& canvas, int64_t planeBytes, int channels, int bytesPerSample,
                   const PsdArtboardInfo* artboard, bool white8);

// Transparency times the layer-mask factor at pixel (x, y), whose sample index in the raster is
// pixel; alpha may be null (opaque).
double PsdLayerCoverage(const PsdLayerRecord& rec, const PsdLayerRaster& raster, const uint8_t* alpha,
                        int64_t pixel, int32_t x, int32_t y, int bytesPerSample);
// One blend-if range (black low, black high, white low, white high) at value v.
double PsdBlendIfRangeWeight(const PsdBlendRange& range, double v, int bytesPerSample);
// The product of the record's range weights for the source and destination colours.
double PsdBlendIfWeight(const PsdLayerRecord& rec, const double* src, const double* dst, int channels,
                        int bytesPerSample);
// One pixel of a fill-sensitive mode: s the layer colours, g the backdrop colours with alpha
// backdropAlpha; out receives the colours and *outAlpha the alpha (left alone when opaque is
// set, the backdrop of a clipped layer).
void PsdBlendFillPixel(const PsdLayerRecord& rec, const double* s, const double* g, double backdropAlpha,
                       double coverage, bool opaque, int channels, int bytesPerSample, double* out,
                       double* outAlpha);

// The raster over the canvas (a clipped layer's canvas is its base's raster).
void PsdCompositeRaster(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView canvas,
                        int channels, int bytesPerSample);
// The fill-first blend: a clipped layer into its base (the canvas), or the base over the canvas
// into its own raster; savedAlpha, when given, is the base's own alpha (weighed by blend-if).
void PsdCompositeRasterFillFirst(const PsdLayerRecord& rec, PsdLayerRaster& raster, PsdPlaneView canvas,
                                 int channels, int bytesPerSample, std::vector<uint8_t>* savedAlpha);
// The record's colour overlay applied to the raster's colours; group marks a group's copy.
void PsdApplyColorOverlay(const PsdLayerRecord& rec, PsdLayerRaster& raster, int channels, int bytesPerSample,
                          bool group);
// A group's overlay with fill below 255 over its backdrop (covering the raster's bounds).
void PsdApplyColorOverlayFill(const PsdLayerRecord& rec, PsdLayerRaster& raster, const PsdPlaneSet& backdrop,
                              int channels, int bytesPerSample);
// The raster's coverage written as its mask over rect (which holds the raster's bounds); the
// record's mask becomes enabled, not inverted, default 0, density 255.
void PsdBakeMask(PsdLayerRecord& rec, PsdLayerRaster& raster, const PsdRect& rect, int bytesPerSample);
// A pass-through group's content (raster) cross-faded into the target by its mask and opacity.
void PsdCrossfadeRaster(const PsdLayerRecord& rec, const PsdLayerRaster& raster, PsdPlaneView target,
                        int channels, int bytesPerSample);
// A pass-through group's colours rebuilt from its content alone (content), over backdrop.
void PsdMergeGroupContent(PsdLayerRaster& raster, const PsdPlaneSet& backdrop, const PsdPlaneSet& content,
                          int channels, int bytesPerSample);

// The feathered mask over out: the record's feather on the samples of mask (over maskRect),
// positions outside reading as the default colour. mask and *maskRect are replaced.
void PsdFeatherMask(const PsdLayerRecord& rec, const PsdRect& out, std::vector<uint8_t>& mask, PsdRect* maskRect,
                    int bytesPerSample);
