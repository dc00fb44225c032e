// The decode side of the reader: the fast merged route, the merged-image plane readers, the
// conversion of document planes to the caller's pixels, the layer survey and the layer route.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream.h"
#include "image/loadinfo.h"
#include "image/xlibpsd.h"

// At most this many planes of a document are read.
constexpr int kPsdMaxPlanes = 7;
// The 1/8 preview's reduction.
constexpr int kPsdPreviewScale = 8;
// Progress is reported every this many rows.
constexpr int kPsdProgressRows = 16;

// One document plane: samples at the document depth, big-endian, rows packed.
using PsdPlane = std::unique_ptr<uint8_t[]>;

// What Decode hands down the layer and merged routes.
struct PsdRenderRequest {
    int planeCount = 0;
    uint8_t* pixels = nullptr;
    int stride = 0;
    bool preview = false;                   // the 1/8 preview
    std::shared_ptr<XRowBuffers> cmyk;      // the request's CMYK converter
};

// The compositor's result: one plane per colour channel and an alpha plane, at the document
// depth, covering the document or the artboard.
struct PsdCanvas {
    std::vector<std::vector<uint8_t>> planes;
};

// Calls the request's progress callback, if any, with (row, rows); false when it cancels.
bool PsdReportProgress(XLibPsd& d, int row, int rows);

// Fast merged route: the merged image of an RGB document straight to the requested size.
bool PsdDecodeMerged(XLibPsd& d, XReadStream& s, XBitmapLoadInfo& r, uint8_t* pixels, int stride,
                     int bytesPerPixel);
// The merged image into planes; the stream stands just after the compression word.
bool PsdReadRawPlanes(XLibPsd& d, const PsdRenderRequest& q, XReadStream& s, std::vector<PsdPlane>& planes,
                      int64_t fullPlaneSize);
bool PsdReadRlePlanes(XLibPsd& d, const PsdRenderRequest& q, XReadStream& s, std::vector<PsdPlane>& planes);
// One output row of the 1/8 preview from 8 buffered source rows (rows, each rowBytes apart).
void PsdDownscale8x8(const uint8_t* rows, int64_t rowBytes, int64_t srcWidth, int bytesPerSample,
                     uint8_t* out, int64_t outWidth);
// Document planes to the caller's pixels by colour mode.
bool PsdConvertToOutput(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r,
                        const std::vector<const uint8_t*>& planes, int bytesPerPixel);
// The merged route: planes allocated, read and converted.
bool PsdReadMergedPlanes(XLibPsd& d, PsdRenderRequest& q, XBitmapLoadInfo& r, XReadStream& s,
                         int compression, int bytesPerPixel);

// Lab (L 0..100, a and b -128..127) to sRGB bytes.
void LabToRgb(int L, int a, int b, uint8_t* R, uint8_t* G, uint8_t* B);
// A linear-light value (clamped to 0..1) as an 8-bit sRGB code.
uint8_t LinearToSrgb8(double v);
// The tint curve of duotone and multichannel inks: 256 values rising from 0 to 65535.
const uint16_t* PsdTintCurve();

// The layer survey of an RGB document: true with the artboard when all layers sit in one
// top-level group that is an artboard inside the canvas.
bool PsdScanLayers(XReadStream& s, const PsdFileHeader& h, PsdArtboard* out);
// Composites the layers into canvas; 0 or the code of the refusal (XBMP_ERR_UNSUPPORTED_FORMAT
// for what cannot be reproduced, XBMP_ERR_CORRUPT for data that do not fit,
// XBMP_ERR_CANCELLED, XBMP_ERR_TOO_LARGE). refusal, when given, receives the layer and the
// words of a refusal. The stream stands at the start of the layer-and-mask section.
uint32_t PsdCompositeLayers(XReadStream& s, const PsdFileHeader& h, XBitmapLoadInfo& r,
                            const PsdArtboard& artboard, PsdCanvas& canvas, PsdRefusal* refusal = nullptr);
