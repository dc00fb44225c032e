// ICC colour management over lcms2.
#include "image/icc.h"

#include <lcms2.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/buffer.h"
#include "image/loadinfo.h"

namespace {

// Tolerances of the sRGB-equivalence test.
constexpr double kColorantTolerance = 0.0002;
constexpr double kCurveTolerance = 0.00005;
// The tone curves are compared at k / kCurveSteps for k = 0 .. kCurveSteps.
constexpr int kCurveSteps = 1024;

// Any one of these tags makes IsSrgbEquivalentProfile reject the profile, because only the
// matrix-shaper colorants and tone curves are compared against the reference.
constexpr cmsTagSignature kLutTags[] = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigBToA0Tag, cmsSigBToA1Tag,
    cmsSigBToA2Tag, cmsSigDToB0Tag, cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag,
    cmsSigBToD0Tag, cmsSigBToD1Tag, cmsSigBToD2Tag, cmsSigBToD3Tag,
};

// True when both profiles hold the colorant tag and its X, Y and Z each differ by at most
// kColorantTolerance; a tag missing from either side counts as a mismatch.
bool SameColorant(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag)
{
    const auto* x = static_cast<const cmsCIEXYZ*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsCIEXYZ*>(cmsReadTag(b, tag));
    if (!x || !y)
        return false;
    return std::fabs(x->X - y->X) <= kColorantTolerance && std::fabs(x->Y - y->Y) <= kColorantTolerance &&
           std::fabs(x->Z - y->Z) <= kColorantTolerance;
}

// Samples both tone curves at 1025 evenly spaced inputs, k / 1024 for k = 0 .. 1024, and fails at
// the first point where the float outputs differ by more than kCurveTolerance. For example, k =
// 512 evaluates both curves at 0.5. A curve tag missing on either side also fails.
bool SameCurve(cmsHPROFILE a, cmsHPROFILE b, cmsTagSignature tag)
{
    const auto* x = static_cast<const cmsToneCurve*>(cmsReadTag(a, tag));
    const auto* y = static_cast<const cmsToneCurve*>(cmsReadTag(b, tag));
    if (!x || !y)
        return false;
    for (int k = 0; k <= kCurveSteps; ++k) {
        const cmsFloat32Number v = cmsFloat32Number(k) / kCurveSteps;
        if (std::fabs(double(cmsEvalToneCurveFloat(x, v)) - double(cmsEvalToneCurveFloat(y, v))) >
            kCurveTolerance)
            return false;
    }
    return true;
}

// A format whose pixels can be left as they are when both profiles are sRGB: 3-channel RGB,
// chunky, 8 or 16 bits, or floating point of 4 or 8 bytes.
bool IsPassThroughFormat(uint32_t f)
{
    // Only chunky 3-channel RGB qualifies; extra channels are not excluded here, and
    // BytesPerPixelOfFormat counts them.
    if (T_COLORSPACE(f) != PT_RGB || T_CHANNELS(f) != 3 || T_PLANAR(f))
        return false;
    const uint32_t bytes = T_BYTES(f);
    // In an lcms2 format word a byte count of 0 means 8-byte doubles, so a float format passes
    // with either 4 or 0.
    if (T_FLOAT(f))
        return bytes == 4 || bytes == 0;
    return bytes == 1 || bytes == 2;
}

}  // namespace

int32_t BytesPerPixelOfFormat(uint32_t format)
{
    // A planar format has no single pixel size, so it reports 0; Apply, ColorManage and the
    // identity test in Create all treat 0 as unusable.
    if (format == 0 || T_PLANAR(format))
        return 0;
    // For example, TYPE_BGRA_8 has 3 channels, 1 extra channel and 1 byte per sample, giving 4. A
    // double RGB format, whose bytes field is 0, gives 3 x 8 = 24.
    const uint32_t bytes = T_BYTES(format) == 0 ? 8 : T_BYTES(format);
    return int32_t((T_CHANNELS(format) + T_EXTRA(format)) * bytes);
}

// The checks run from cheapest to costliest (header fields, device class, LUT tags, colorants,
// curves) and return false at the first failure.
bool IsSrgbEquivalentProfile(XIccProfileHandle profile, XIccProfileHandle reference)
{
    if (!profile || !reference)
        return false;
    // XIccProfileHandle is a plain void*, the same type as cmsHPROFILE, so no cast is needed.
    cmsHPROFILE p = profile;
    if (cmsGetColorSpace(p) != cmsSigRgbData || cmsGetPCS(p) != cmsSigXYZData ||
        !cmsIsMatrixShaper(p))
        return false;
    const cmsProfileClassSignature cls = cmsGetDeviceClass(p);
    if (cls != cmsSigDisplayClass && cls != cmsSigOutputClass && cls != cmsSigInputClass &&
        cls != cmsSigColorSpaceClass)
        return false;
    for (cmsTagSignature t : kLutTags)
        if (cmsIsTag(p, t))
            return false;
    for (cmsTagSignature t : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag})
        if (!SameColorant(p, reference, t))
            return false;
    for (cmsTagSignature t : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag})
        if (!SameCurve(p, reference, t))
            return false;
    return true;
}

void XIccTransform::Reset()
{
    if (transform)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
    transform = nullptr;
    identityBytesPerPixel = 0;
}

// Reset runs first, so a failed Create always leaves an empty holder and never keeps the previous
// transform.
bool XIccTransform::Create(const void* source, uint64_t sourceSize, uint32_t inputFormat,
                           const void* destination, uint64_t destinationSize,
                           uint32_t outputFormat, bool relative)
{
    Reset();
    // Both sizes are checked against the 32-bit limit before they are narrowed to cmsUInt32Number
    // below.
    if (!source || !destination || sourceSize == 0 || destinationSize == 0 ||
        sourceSize > XICC_MAX_PROFILE_SIZE || destinationSize > XICC_MAX_PROFILE_SIZE)
        return false;
    cmsHPROFILE src = cmsOpenProfileFromMem(source, cmsUInt32Number(sourceSize));
    if (!src)
        return false;
    cmsHPROFILE dst = cmsOpenProfileFromMem(destination, cmsUInt32Number(destinationSize));
    if (!dst) {
        cmsCloseProfile(src);
        return false;
    }
    // The identity shortcut needs the input and output formats to be equal, because copying a
    // pixel cannot change its layout. Both profiles are measured against a freshly built lcms2
    // sRGB profile, which is closed right after.
    if (inputFormat == outputFormat && IsPassThroughFormat(inputFormat)) {
        if (cmsHPROFILE srgb = cmsCreate_sRGBProfile()) {
            if (IsSrgbEquivalentProfile(src, srgb) && IsSrgbEquivalentProfile(dst, srgb))
                identityBytesPerPixel = BytesPerPixelOfFormat(inputFormat);
            cmsCloseProfile(srgb);
        }
    }
    // With an identity, no lcms2 transform is built. Otherwise ok depends on whether
    // cmsCreateTransformTHR succeeds.
    bool ok = identityBytesPerPixel != 0;
    if (!ok) {
        cmsUInt32Number intent = INTENT_PERCEPTUAL, flags = 0;
        // Relative mode also turns off lcms2's pipeline optimisation; perceptual mode runs with no
        // flags.
        if (relative) {
            intent = INTENT_RELATIVE_COLORIMETRIC;
            flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE;
        }
        // Alpha is copied through only when both formats have the same non-zero count of extra
        // channels.
        if (T_EXTRA(inputFormat) > 0 && T_EXTRA(inputFormat) == T_EXTRA(outputFormat))
            flags |= cmsFLAGS_COPY_ALPHA;
        // The transform is built in the source profile's context, which for cmsOpenProfileFromMem
        // is lcms2's global one.
        transform = cmsCreateTransformTHR(cmsGetProfileContextID(src), src, inputFormat, dst,
                                          outputFormat, intent, flags);
        ok = transform != nullptr;
    }
    // Both profiles are closed whether or not a transform was made; an lcms2 transform does not
    // need its profiles once created.
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
    return ok;
}

void XIccTransform::Apply(uint8_t* pixels, int width, int rows, int stride) const
{
    // An identity returns here before any lcms2 call, so the pixels stay as they are.
    if (!pixels || IsIdentity() || !transform)
        return;
    auto t = static_cast<cmsHTRANSFORM>(transform);
    const int32_t in = BytesPerPixelOfFormat(cmsGetTransformInputFormat(t));
    const int32_t out = BytesPerPixelOfFormat(cmsGetTransformOutputFormat(t));
    // In-place conversion needs equal pixel sizes in and out. A mismatch sets bpp to 0, and the
    // geometry test then rejects the call. For example, width 10 with bpp 3 needs a stride of at
    // least 30.
    const int32_t bpp = in == out ? in : 0;
    if (width < 1 || rows < 1 || stride < 1 || bpp < 1 || int64_t(stride) < int64_t(width) * bpp)
        return;
    for (int r = 0; r < rows; ++r) {
        // The 64-bit product keeps large row offsets from overflowing int.
        uint8_t* row = pixels + int64_t(r) * stride;
        cmsDoTransform(t, row, row, cmsUInt32Number(width));
    }
}

void XIccTransform::Convert(const void* in, void* out, int count) const
{
    if (!in || !out || count < 1)
        return;
    // A real transform is used even when in equals out. The identity copy is skipped in that case,
    // as there is nothing to move.
    if (transform)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), in, out, cmsUInt32Number(count));
    else if (identityBytesPerPixel && in != out)
        memmove(out, in, size_t(count) * size_t(identityBytesPerPixel));
}

bool XBitmapLoadInfo::ColorManage(uint8_t* pixels, int w, int rows, int stride,
                                  uint32_t inputFormat, uint32_t outputFormat)
{
    // A request is colour-managed at most once: a second call returns false and leaves the pixels
    // alone.
    if (colorManaged)
        return false;
    // A colorManagement of 0 returns true without touching the pixels and without setting
    // colorManaged.
    if (colorManagement == 0)
        return true;
    const bool tagged = embeddedProfile && embeddedProfile->size > 0;
    // An untagged image is converted only when colorManagement is 2 and a target profile is set;
    // otherwise it returns true unchanged. The source profile is the embedded one when the image
    // is tagged, else the built-in sRGB. The destination is the target profile under
    // colorManagement 2, else sRGB.
    if (!tagged && !(colorManagement == 2 && !targetProfile.empty()))
        return true;
    const int32_t bpp = BytesPerPixelOfFormat(inputFormat);
    if (bpp != BytesPerPixelOfFormat(outputFormat) || bpp <= 0 || !pixels || w <= 0 || rows <= 0 ||
        stride <= 0 || int64_t(stride) < int64_t(w) * bpp)
        return false;
    const XIccProfileData srgb = BuiltinSrgbProfile();
    const void* src = srgb.data;
    uint64_t srcSize = srgb.size;
    if (tagged) {
        src = embeddedProfile->data;
        srcSize = uint64_t(embeddedProfile->size);
    }
    const void* dst = srgb.data;
    uint64_t dstSize = srgb.size;
    if (colorManagement == 2 && !targetProfile.empty()) {
        dst = targetProfile.data();
        dstSize = targetProfile.size();
    }
    // The request uses relative=false, so the conversion is perceptual. When the holder comes out
    // as an identity, the row loop is skipped, yet colorManaged still becomes true.
    XIccTransform holder;
    if (!holder.Create(src, srcSize, inputFormat, dst, dstSize, outputFormat, false))
        return false;
    if (holder.HasTransform()) {
        auto t = static_cast<cmsHTRANSFORM>(holder.transform);
        for (int r = 0; r < rows; ++r) {
            uint8_t* row = pixels + int64_t(r) * stride;
            cmsDoTransform(t, row, row, cmsUInt32Number(w));
        }
    }
    colorManaged = true;
    return true;
}

// The CMYK converter record lives here, beside the transform it owns.
XRowBuffers::XRowBuffers() = default;

XRowBuffers::~XRowBuffers()
{
    Free();
}

// Reserve only grows. A request within capacity keeps both buffers and their contents. A larger
// one frees both and allocates two new ones of n x 4 bytes each, so earlier contents are lost. A
// failed allocation leaves both pointers null and capacity 0.
bool XRowBuffers::Reserve(int n)
{
    if (n <= 0)
        return false;
    if (capacity >= n)
        return true;
    Free();
    const size_t bytes = size_t(n) * 4;
    rowA = static_cast<uint8_t*>(malloc(bytes));
    rowB = static_cast<uint8_t*>(malloc(bytes));
    if (!rowA || !rowB) {
        Free();
        return false;
    }
    capacity = n;
    return true;
}

// free does nothing on null, so Free can run on buffers that were never allocated or were already
// freed; the destructor relies on this.
void XRowBuffers::Free()
{
    free(rowA);
    free(rowB);
    rowA = rowB = nullptr;
    capacity = 0;
}
