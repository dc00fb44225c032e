// Per-pixel kernels shared by the compositing loops of the image library (internal header).
// They are written without branches so that GCC vectorises the loops that call them.
#pragma once
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// A 32-bit pixel in memory that may be unaligned and may alias bytes.
typedef uint32_t XPixel32 __attribute__((may_alias, aligned(1)));

inline uint32_t LoadPixel32(const uint8_t* p) { return *reinterpret_cast<const XPixel32*>(p); }
inline void StorePixel32(uint8_t* p, uint32_t v) { *reinterpret_cast<XPixel32*>(p) = v; }

// Exact n / d for 0 <= n <= 65280 and 1 <= d <= 511 when the quotient is at most 256: single
// precision division is correctly rounded and the quotient's distance to the next integer (at
// least 1/511) is far above its rounding error (at most 2^-16), so truncation gives the integer
// quotient. Vector units divide floats, not integers.
inline int DivSmall(int n, int d)
{
    return int(float(n) / float(d));
}

// "Over" weight of a source of effective alpha e (0..255) onto a destination of alpha da:
// w = (e * 256) / (e + (((256 - e) * da) >> 8)), with w = 0 when e = 0. When the destination
// is opaque the weight is e itself, except that with opaqueCopy a source of alpha 255 keeps
// w = 256 (an exact copy).
template <bool opaqueCopy>
inline int OverWeight(int e, int da)
{
    const int den = e + (((256 - e) * da) >> 8);
    const int q = DivSmall(e * 256, den | (den == 0));   // den = 0 only when e = da = 0; q = 0
    const int useE = opaqueCopy ? ((da == 255) & (e != 255)) : (da == 255);
    const int mask = -useE;
    return (q & ~mask) | (e & mask);
}

// Channel c of a destination pixel moved towards t by weight w (0..256): (d * 256 + w * (t - d)) >> 8.
inline uint32_t MixChannel(uint32_t d, uint32_t t, int w)
{
    return uint32_t((int(d) * (256 - w) + int(t) * w) >> 8);
}

// Composites source pixel s with effective alpha e (0..255) over destination pixel d: colours
// by the over weight, alpha da + (((256 - da) * e) >> 8). e = 0 leaves d; a transparent
// destination takes the source colour with alpha e.
template <bool opaqueCopy>
inline uint32_t OverPixel(uint32_t s, uint32_t d, int e)
{
    const int da = int(d >> 24);
    const int w = OverWeight<opaqueCopy>(e, da);
    const uint32_t b = MixChannel(d & 0xFF, s & 0xFF, w);
    const uint32_t g = MixChannel((d >> 8) & 0xFF, (s >> 8) & 0xFF, w);
    const uint32_t r = MixChannel((d >> 16) & 0xFF, (s >> 16) & 0xFF, w);
    const uint32_t a = uint32_t(da + (((256 - da) * e) >> 8));
    return b | (g << 8) | (r << 16) | (a << 24);
}

// How a row's effective source alpha e comes from the source alpha a and an opacity o.
enum class XEffectiveAlpha {
    Plain,        // e = a
    Opacity256,   // e = (o * a) >> 8
    Opacity255,   // e = (o * a) / 255
};

template <XEffectiveAlpha kind>
inline int EffectiveAlpha(int a, int o)
{
    if constexpr (kind == XEffectiveAlpha::Plain)
        return a;
    else if constexpr (kind == XEffectiveAlpha::Opacity256)
        return (o * a) >> 8;
    else
        return o * a / 255;
}

// OverPixel over a row of n pixels, with opacity o (0..255) where the kind uses one.
//
// Four pixels at a time go through SSE2 (the x86-64 baseline) by hand: the compiler's own
// vectorisation of OverPixel widens every product to 32 bits, which SSE2 can only emulate, and
// came out at half the speed. Here channel products use 16-bit lanes (each product and the sum
// d * (256 - w) + s * w stay below 65536), the weights' divisions are single-precision divisions
// (exact, see DivSmall), and the results equal OverPixel's for every input; the tail of the row
// uses OverPixel itself.
template <bool opaqueCopy, XEffectiveAlpha kind>
inline void OverRow(const uint8_t* __restrict s, uint8_t* __restrict d, int n, int o)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
    const __m128i c255 = _mm_set1_epi32(255), c256 = _mm_set1_epi32(256);
    const __m128i c256w = _mm_set1_epi16(256), colourMask = _mm_set1_epi32(0x00FFFFFF);
    const __m128i opacity = _mm_set1_epi32(o);
    for (; x + 4 <= n; x += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * int64_t(x)));
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * int64_t(x)));
        // Alphas sit in the low 16 bits of 32-bit lanes, so 16-bit products of two values
        // up to 256 are exact 32-bit products.
        __m128i e = _mm_srli_epi32(sp, 24);
        if constexpr (kind == XEffectiveAlpha::Opacity256) {
            e = _mm_srli_epi32(_mm_mullo_epi16(e, opacity), 8);
        } else if constexpr (kind == XEffectiveAlpha::Opacity255) {
            // p / 255 = (p + 1 + (p >> 8)) >> 8 for every p up to 65535.
            const __m128i p = _mm_mullo_epi16(e, opacity);
            e = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(p, one), _mm_srli_epi32(p, 8)), 8);
        }
        // Whole groups of transparent (and, with opaqueCopy, opaque) source pixels, common in
        // pictures, need no arithmetic: e = 0 leaves the destination, e = 255 copies.
        const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(e, zero));
        if (transparent == 0xFFFF)
            continue;
        if constexpr (opaqueCopy) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(e, c255)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * int64_t(x)), sp);
                continue;
            }
        }
        const __m128i da = _mm_srli_epi32(dp, 24);
        __m128i den = _mm_add_epi32(e, _mm_srli_epi32(_mm_mullo_epi16(_mm_sub_epi32(c256, e), da), 8));
        den = _mm_or_si128(den, _mm_and_si128(_mm_cmpeq_epi32(den, zero), one));
        __m128i w = _mm_cvttps_epi32(
            _mm_div_ps(_mm_cvtepi32_ps(_mm_slli_epi32(e, 8)), _mm_cvtepi32_ps(den)));
        __m128i useE = _mm_cmpeq_epi32(da, c255);
        if constexpr (opaqueCopy)
            useE = _mm_andnot_si128(_mm_cmpeq_epi32(e, c255), useE);
        w = _mm_or_si128(_mm_and_si128(useE, e), _mm_andnot_si128(useE, w));
        const __m128i alpha =
            _mm_add_epi32(da, _mm_srli_epi32(_mm_mullo_epi16(_mm_sub_epi32(c256, da), e), 8));
        // Weights per channel: pixels 0-1 and 2-3, four 16-bit lanes each.
        const __m128i w16 = _mm_packs_epi32(w, w);
        const __m128i wPairs = _mm_unpacklo_epi16(w16, w16);
        const __m128i wLo = _mm_unpacklo_epi32(wPairs, wPairs), wHi = _mm_unpackhi_epi32(wPairs, wPairs);
        const __m128i iLo = _mm_sub_epi16(c256w, wLo), iHi = _mm_sub_epi16(c256w, wHi);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dp, zero), iLo),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(sp, zero), wLo)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dp, zero), iHi),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(sp, zero), wHi)), 8);
        const __m128i out = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), colourMask),
                                         _mm_slli_epi32(alpha, 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * int64_t(x)), out);
    }
#endif
    for (; x < n; ++x) {
        const uint32_t sp = LoadPixel32(s + 4 * int64_t(x));
        const uint32_t dp = LoadPixel32(d + 4 * int64_t(x));
        StorePixel32(d + 4 * int64_t(x),
                     OverPixel<opaqueCopy>(sp, dp, EffectiveAlpha<kind>(int(sp >> 24), o)));
    }
}

#ifdef __SSE2__
// The box blur's rounding, nearest(acc) = trunc(double(float(acc) * scale) + 0.5), for four
// sums at once. Each sum is at least 0 and below 2^31 and each product at most 256 (a window's
// sum times one over the window's length), so trunc(p + 0.5), computed exactly in double
// precision, is p rounded to the nearest integer with halves rounded up. The vector unit rounds
// halves to even instead; it differs only where p = k + 0.5, where the rounded value minus p is
// -0.5 exactly (the difference of two floats at most 0.5 apart, both below 2^24, is exact), and
// those lanes get one more.
inline __m128i NearestOfSums4(__m128i acc, __m128 scale)
{
    const __m128 p = _mm_mul_ps(_mm_cvtepi32_ps(acc), scale);
    const __m128i r = _mm_cvtps_epi32(p);
    const __m128 below = _mm_cmpeq_ps(_mm_sub_ps(_mm_cvtepi32_ps(r), p), _mm_set1_ps(-0.5f));
    return _mm_sub_epi32(r, _mm_castps_si128(below));
}
#endif
