// The pixel work of the JPEG XR adapter, free of the codec library: half-float and fixed-point
// samples, sRGB encoding, the sink's row conversions into the caller's depth, and the tone
// mapping of HDR (scRGB, 1.0 = 80 cd/m2) pixels to a peak luminance.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/hdr_transform.h"   // FloatToHalf, HalfToFloat

// The pixel layouts the adapter asks the codec to decode to.
enum class JxrFormat {
    Bgr24,          // B, G, R bytes
    Bgra32,         // B, G, R, A bytes
    Gray8,          // one byte
    RgbFixed48,     // R, G, B signed 16-bit, 13 fraction bits
    RgbaFloat128,   // R, G, B, A floats
    Rgb101010,      // 32-bit words: R bits 20-29, G 10-19, B 0-9
    RgbaHalf64,     // R, G, B, A IEEE halves
};

// Bytes per pixel of a layout.
int JxrFormatBytes(JxrFormat f);


// A linear value to an sRGB byte: 0 for v <= 0 or NaN, 255 for v >= 1, the linear segment up
// to 0.0031308, else the power curve (the power in double precision), rounded half up.
uint8_t SrgbEncodeByte(float v);
// An sRGB value in [0, 1] to linear (clamped outside).
float SrgbDecode(float t);

// Rows of n RGBA halves to n RGBA floats.
void JxrHalfToFloatRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                        int n, int rows);
// Rows of n fixed-point RGB samples (value / 8192) to sRGB bytes B, G, R (and alpha 255 when
// dstBytes is 4).
void JxrFixedToSrgbRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                        int n, int rows, int dstBytes);

// The sink's conversion of `rows` decoded rows of n pixels of `format` into the caller's rows:
// `depth` is the request's bitsPerPixel (0 when it names none), dstBytes the caller's bytes per
// pixel. False when the pair cannot be written (nothing is written then).
bool JxrWriteRows(JxrFormat format, int depth, const uint8_t* src, size_t srcStride, int rows,
                  int n, uint8_t* dst, size_t dstStride, int dstBytes);

// The largest component of a linear BT.709 colour converted to BT.2020.
double Bt2020MaxComponent(double r, double g, double b);

// A gain curve in log2 space from input 1..a onto output c..b: seven cubic segments.
struct ToneCurve {
    struct Segment {
        double u0, u1, p0, p1, p2, p3;
    };
    Segment segments[7];
    double log2c = 0, a = 1, b = 1;

    static ToneCurve Build(double a, double b, double c);
    // log2 of the gain at x.
    double Evaluate(double x) const;
};

// Tone-maps width x height RGBA pixels in place, halves (depth 64) or floats (depth 128), so
// that the brightest BT.2020 component fits peak cd/m2. Nothing changes unless 0 < peak <=
// 10000, the arguments describe a buffer and the image is brighter than the peak. Alpha is
// never touched.
void ToneMapHdrRows(int width, int height, uint8_t* pixels, int stride, int depth, float peak);
