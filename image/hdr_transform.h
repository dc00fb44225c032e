// Conversion of Y'CbCr (or R'G'B') samples described by H.273 code points (colour primaries,
// transfer characteristics, matrix coefficients, range) to linear light in BT.709 primaries,
// with tone mapping of PQ and HLG content for a destination of limited brightness. Used for
// 10/12-bit and HDR images and for half and float output.
//
// The steps of one pixel, each documented where it is computed:
//   1. samples to non-linear R'G'B' (range and matrix);
//   2. R'G'B' to linear light (transfer), in cd/m2: SDR curves scale 1.0 to the SDR white,
//      PQ is absolute, HLG goes through its OOTF for a 1000 cd/m2 display;
//   3. source primaries to BT.709 through XYZ (with a Bradford adaptation of the white point);
//   4. tone mapping of PQ and HLG content above the destination's maximum (the BT.2390 EETF on
//      the largest channel, which keeps the hue);
//   5. cd/m2 to the destination's unit: 80 cd/m2 (scRGB) or the SDR white (linear HDR).
// All arithmetic is in double; inputs out of range give finite results, never NaN or infinity.
#pragma once
#include <cstdint>
#include <vector>

// H.273 code points used by name.
enum XH273 : int {
    XH273_PRIMARIES_BT709 = 1,
    XH273_PRIMARIES_BT2020 = 9,
    XH273_PRIMARIES_P3_D65 = 12,
    XH273_TRANSFER_BT709 = 1,
    XH273_TRANSFER_LINEAR = 8,
    XH273_TRANSFER_SRGB = 13,
    XH273_TRANSFER_PQ = 16,
    XH273_TRANSFER_HLG = 18,
    XH273_MATRIX_IDENTITY = 0,
    XH273_MATRIX_BT709 = 1,
    XH273_MATRIX_BT601 = 6,
    XH273_MATRIX_BT2020_NCL = 9,
};

// A source colour space: three H.273 codes and the range.
struct XColorSpace {
    int primaries = XH273_PRIMARIES_BT709;
    int transfer = XH273_TRANSFER_SRGB;
    int matrix = XH273_MATRIX_BT601;
    bool fullRange = true;
};

// The colour space of an image's H.273 codes: 2 (unspecified) becomes BT.709 primaries, the
// sRGB transfer and the BT.601 matrix. When a code is not valid (primaries outside 1..22, 3 and
// 13..21; transfer outside 1..18 and 3; matrix outside 0..11 and 3), a fixed colour space is
// used instead: full range gives {BT.709, sRGB, BT.601, full}, limited range
// {BT.709, BT.709, BT.709, limited}.
XColorSpace XColorSpaceFromCicp(int primaries, int transfer, int matrix, bool fullRange);

enum class XHdrDestination {
    SCRGB_LINEAR_80_NITS,   // linear BT.709, 1.0 = 80 cd/m2
    LINEAR_HDR,             // linear BT.709, 1.0 = the SDR white
};

// Fixed when the transform is made.
struct XHdrTransformOptions {
    int sourceBitDepth = 8;           // 8, 10 or 12: the depth of the sample codes
    bool toneMapPqAndHlg = false;     // compress PQ and HLG content to the destination maximum
};

// Per conversion, as the request asks.
struct XHdrRuntimeOptions {
    double sdrWhiteNits = 203;                   // cd/m2 of the SDR white
    double dstMaxLuminanceRelative = 1.0;        // destination maximum / SDR white
    uint32_t maxContentLightLevel = 0;           // source metadata (CTA-861.3); 0: none
    uint32_t maxFrameAverageLightLevel = 0;
};

// What a load request's HDR options make of the transform for an output of bytesPerPixel.
struct XHdrOutputSetup {
    XHdrDestination destination;
    XHdrTransformOptions options;
    XHdrRuntimeOptions runtime;
};
// 4 bytes: linear HDR, PQ and HLG tone-mapped to the SDR white. 8 and 16 bytes: scRGB, tone-
// mapped to peakNits only when it is in (0, 10000]. The SDR white is sdrWhiteNits when at
// least 1, else 203. The content light levels are used only when the peak is.
XHdrOutputSetup HdrOutputSetup(int bytesPerPixel, int sourceDepth, int32_t sdrWhiteNits, float peakNits,
                               uint32_t maxContentLightLevel, uint32_t maxFrameAverageLightLevel);

// The SDR white used when a request gives none (BT.2408's HDR reference white).
constexpr double XHDR_DEFAULT_SDR_WHITE = 203;
// cd/m2 of 1.0 in scRGB.
constexpr double XHDR_SCRGB_UNIT = 80;
// Peak of the display the HLG OOTF is evaluated for.
constexpr double XHDR_HLG_DISPLAY_PEAK = 1000;
// PQ's absolute peak.
constexpr double XHDR_PQ_PEAK = 10000;

class XHdrTransform {
public:
    XHdrTransform(const XColorSpace& source, XHdrDestination destination,
                  const XHdrTransformOptions& options, const XHdrRuntimeOptions& runtime);

    // One pixel: y, u, v are the sample codes divided by 2^depth - 1 (R', G', B' in the order
    // G, B, R for the identity matrix, as H.273 stores them). Writes linear R, G, B.
    void Transform(float y, float u, float v, float rgb[3]) const;
    // A monochrome pixel (no chroma): the same steps with neutral chroma; one value for R, G, B.
    float TransformGray(float y) const;

    // True when PQ or HLG content is tone-mapped (the option is on and the source is PQ or
    // HLG): its maximum (maxCLL, else 10000 cd/m2 for PQ and 1000 for HLG) is brought to the
    // destination's, and content that already fits is only kept below its maximum.
    bool ToneMaps() const { return toneMap; }
    // The largest value any output can take when tone mapping is on, in destination units.
    double DestinationMax() const { return dstMaxNits / unitNits; }

private:
    // Step 2's curve of the source transfer (tabulated for signals in [0, 1]).
    double Linear(double e) const;
    double ToneMapNits(double nits) const;

    static constexpr int kCurveTableSteps = 16384;

    XColorSpace src;
    std::vector<double> curveTable;   // kCurveTableSteps + 1 samples; empty: always computed
    double sampleMax;          // 2^depth - 1
    double lumaOffset, lumaScale, chromaOffset, chromaScale;   // codes to Y' and Cb/Cr
    double kr, kb;             // luma coefficients of the matrix
    double toBt709[9];         // linear source primaries to linear BT.709
    bool identityPrimaries;
    double sdrWhite;
    double unitNits;           // cd/m2 of an output of 1.0
    bool toneMap = false;
    double dstMaxNits;
    double srcMaxNitsValue = XHDR_PQ_PEAK;
    double pqSrcMax, pqDstMax; // PQ codes of the source and destination maxima
};

// IEEE half of a float, rounding to nearest even (overflow gives infinity, NaN stays NaN).
uint16_t FloatToHalf(float value);
// The float of a half.
float HalfToFloat(uint16_t half);
