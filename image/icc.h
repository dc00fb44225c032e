// ICC colour management over lcms2: a holder of one transform between two profiles given as
// bytes, which leaves the pixels alone when both profiles are equivalent to sRGB; the
// sRGB-equivalence test; the two profiles built into the program. The load request's
// ColorManage (image/loadinfo.h) is defined here too.
//
// Pixel formats are lcms2 format words (TYPE_BGR_8, TYPE_BGRA_8 ...). Everything runs on the
// decoding thread; lcms2 is used through its global context.
#pragma once
#include <cstddef>
#include <cstdint>

// lcms2's profile handle, without its header.
using XIccProfileHandle = void*;

// A profile built into the program: its bytes and their count.
struct XIccProfileData {
    const uint8_t* data;
    uint32_t size;
};
// The ICC version 2.1 display profile "sRGB IEC61966-2.1" (3,144 bytes): the source of untagged
// images and the default destination.
XIccProfileData BuiltinSrgbProfile();
// An Adobe RGB (1998) matrix-shaper display profile, version 2.1 (560 bytes).
XIccProfileData BuiltinAdobeRgbProfile();

// The largest profile Create accepts, in bytes.
constexpr uint64_t XICC_MAX_PROFILE_SIZE = 0xFFFFFFFFu;

class XIccTransform {
public:
    XIccTransform() = default;
    ~XIccTransform() { Reset(); }
    XIccTransform(const XIccTransform&) = delete;
    XIccTransform& operator=(const XIccTransform&) = delete;

    // Deletes the held transform and clears both fields.
    void Reset();
    // Makes a transform from the source profile to the destination profile for the two pixel
    // formats; an identity (nothing held, identityBytesPerPixel set) when both profiles are
    // sRGB-equivalent and the formats are one and the same 3-channel RGB format. relative:
    // relative colorimetric with black-point compensation, else perceptual. False when a
    // profile is missing, empty, too large or unreadable, or no transform can be made.
    bool Create(const void* source, uint64_t sourceSize, uint32_t inputFormat,
                const void* destination, uint64_t destinationSize, uint32_t outputFormat,
                bool relative);
    // Converts rows in place: width pixels in each of rows rows, stride bytes apart. Nothing
    // for an identity, an empty holder or a bad geometry.
    void Apply(uint8_t* pixels, int width, int rows, int stride) const;
    // Converts count pixels from in to out (which may not overlap unless equal). An identity
    // copies identityBytesPerPixel bytes per pixel; an empty holder does nothing.
    void Convert(const void* in, void* out, int count) const;

    bool IsEmpty() const { return !transform && !identityBytesPerPixel; }
    bool IsIdentity() const { return identityBytesPerPixel != 0; }
    bool HasTransform() const { return transform != nullptr; }

    void* transform = nullptr;            // the lcms2 transform handle
    int32_t identityBytesPerPixel = 0;    // non-zero: a pass-through of that many bytes
};

// True when profile is an RGB matrix-shaper display, output, input or colour-space profile
// without LUT tags whose colorants (within 0.0002) and tone curves (within 0.00005 at 1025
// points) equal those of reference, which is lcms2's own sRGB profile.
bool IsSrgbEquivalentProfile(XIccProfileHandle profile, XIccProfileHandle reference);
// Bytes per pixel of an lcms2 format word: (channels + extra channels) x bytes per sample
// (0 counts as 8); 0 for a zero or planar format.
int32_t BytesPerPixelOfFormat(uint32_t format);
