// The per-pixel mathematics of the layer compositor: samples as reals, the blend formulas keyed
// by the document's four-character blend keys, the non-separable modes on RGB triples, the
// perceptual mix of text layers and the split of two alpha contributions.
//
// Values are reals in 0..1 unless stated. The selector is the document's bytes per sample
// (1, 2 or 4): the formulas have an integer variant quantised to 1/255, used when the selector
// is not 2, and an exact variant. Round means half away from zero throughout.
#pragma once
#include <cstdint>
#include <cstring>

#include "image/psd/psd_read.h"

// A sample as a real: 8-bit / 255, 16-bit big-endian / 65535, 32-bit big-endian float as is.
inline double PsdFetchSample(const uint8_t* p, int bps)
{
    if (bps == 1)
        return p[0] / 255.0;
    if (bps == 2)
        return PsdLoadU16(p) / 65535.0;
    const uint32_t bits = PsdLoadU32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Stores a real: 8-bit round(255 v) and 16-bit round(65535 v) big-endian, both saturated to
// their range (a NaN stores 0); 32-bit as a big-endian float, unclamped.
inline void PsdStoreSample(uint8_t* p, int bps, double v)
{
    if (bps == 4) {
        const float f = float(v);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        p[0] = uint8_t(bits >> 24);
        p[1] = uint8_t(bits >> 16);
        p[2] = uint8_t(bits >> 8);
        p[3] = uint8_t(bits);
        return;
    }
    const double top = bps == 1 ? 255.0 : 65535.0;
    const double x = v * top;
    uint32_t n = 0;
    if (x >= top) {
        n = uint32_t(top);
    } else if (x > 0) {   // halves away from zero; x is positive here
        n = uint32_t(x);
        n += x - n >= 0.5 ? 1 : 0;
    }
    if (bps == 1) {
        p[0] = uint8_t(n);
    } else {
        p[0] = uint8_t(n >> 8);
        p[1] = uint8_t(n);
    }
}
// round(255 v) / 255: the 1/255 quantisation of the integer formulas.
double PsdRound255(double v);

// The blend keys whose formulas take the fill opacity inside ("lbrn", "idiv", "div ", "vLit",
// "lLit", "hMix"); withLinearDodge adds "lddg", which colour overlays and adjustments treat so.
bool PsdIsFillSensitiveKey(uint32_t key, bool withLinearDodge);

// Separable modes; any key without a formula returns the source.
double PsdBlendSeparable(uint32_t key, double s, double b, int selector);
// The fill-sensitive modes with the fill byte applied inside the formula.
double PsdBlendFillSensitive(uint32_t key, double s, double b, uint8_t fill, int selector);
// The non-separable modes on RGB triples ("colr", "hue ", "sat ", "lum ", "dkCl", "lgCl"); out
// may alias neither input.
void PsdBlendNonSeparable(uint32_t key, const double* src, const double* dst, int selector, double* out);
// Moves c (whose luminosity is current) to the target luminosity and pulls it back into 0..1.
void PsdSetLum(double* c, double target, double current);
// The text layers' mix of b towards s by w, through a perceptual curve of linear light.
double PsdBlendPerceptual(double s, double b, double w);

// Two alpha contributions a and c: their sum and a's share of it.
struct PsdAlphaShare {
    double alpha = 0;
    double share = 0;
};
PsdAlphaShare PsdAlphaSplit(double a, double c, int selector);

// Reads the R, G, B samples of a raster (planes ra, offset ro) and of a canvas (planes ca,
// offset co), and blends them non-separably.
void PsdFetchRgbPair(uint32_t key, const uint8_t* const* ra, int64_t ro, const uint8_t* const* ca, int64_t co,
                     int bytesPerSample, double* out);
