// ICC colour management: the built-in profiles, identity and real transforms, the
// sRGB-equivalence test and the request's ColorManage.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/buffer.h"
#include "image/icc.h"
#include "image/loadinfo.h"
#include "tests/image/codec_test_util.h"

namespace {

// The first call passes a null buffer so lcms2 only reports the needed size in n. The second call
// fills a buffer of exactly that size, so the result holds p's complete serialised bytes.
Bytes Save(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    Bytes b(n);
    cmsSaveProfileToMem(p, b.data(), &n);
    return b;
}

// lcms2's sRGB profile with one change made by edit.
template <class F>
bool EquivalentAfter(F edit)
{
    // Two separate handles: reference stays unedited for the comparison, and p is the one handed
    // to edit.
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    edit(p);
    // Saving and reopening means the comparison sees a profile parsed from bytes, as an embedded
    // profile would be, rather than the edited in-memory handle.
    Bytes saved = Save(p);
    cmsCloseProfile(p);
    cmsHPROFILE reopened = cmsOpenProfileFromMem(saved.data(), cmsUInt32Number(saved.size()));
    const bool result = IsSrgbEquivalentProfile(reopened, reference);
    cmsCloseProfile(reopened);
    cmsCloseProfile(reference);
    return result;
}

// Wraps the bytes in a shared XBuffer, in the form embeddedProfile takes. A failed Assign is
// recorded as a test failure, but the buffer is still returned.
std::shared_ptr<XBuffer> Buffer(const Bytes& b)
{
    auto x = std::make_shared<XBuffer>();
    EXPECT_TRUE(x->Assign(b.data(), int64_t(b.size())));
    return x;
}

// The sRGB encoding of a linear value in 0..1, as a byte.
int SrgbByte(double linear)
{
    // Piecewise sRGB curve: a linear segment up to 0.0031308 and a 1/2.4 power above it. For
    // example, 128/255 ≈ 0.502 gives 1.055·0.7504 − 0.055 ≈ 0.7367; times 255 that is ≈ 187.9,
    // which rounds to 188.
    const double v = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(v * 255));
}

}  // namespace

TEST(Icc, BuiltinProfilesAreWhatTheyClaim)
{
    const XIccProfileData srgb = BuiltinSrgbProfile();
    const XIccProfileData adobe = BuiltinAdobeRgbProfile();
    // Exact byte sizes pin the built-in profile blobs, so any change to their data fails here
    // first.
    EXPECT_EQ(srgb.size, 3144u);
    EXPECT_EQ(adobe.size, 560u);
    cmsHPROFILE reference = cmsCreate_sRGBProfile();
    cmsHPROFILE s = cmsOpenProfileFromMem(srgb.data, srgb.size);
    cmsHPROFILE a = cmsOpenProfileFromMem(adobe.data, adobe.size);
    ASSERT_TRUE(s && a);
    EXPECT_EQ(cmsGetEncodedICCversion(s), 0x02100000u);
    EXPECT_EQ(cmsGetDeviceClass(s), cmsSigDisplayClass);
    EXPECT_TRUE(IsSrgbEquivalentProfile(s, reference));
    // This profile is a well-formed matrix-shaper that is still not sRGB-equivalent, so it
    // exercises the rejection path without relying on broken input.
    EXPECT_FALSE(IsSrgbEquivalentProfile(a, reference));
    EXPECT_TRUE(cmsIsMatrixShaper(a));
    wchar_t name[64] = {};
    cmsGetProfileInfo(s, cmsInfoDescription, "en", "US", name, 64);
    EXPECT_STREQ(name, L"sRGB IEC61966-2.1");
    cmsCloseProfile(s);
    cmsCloseProfile(a);
    cmsCloseProfile(reference);
    // Null handles yield false rather than being dereferenced.
    EXPECT_FALSE(IsSrgbEquivalentProfile(nullptr, nullptr));
}

TEST(Icc, SrgbToSrgbOfOneFormatIsAnIdentity)
{
    const XIccProfileData srgb = BuiltinSrgbProfile();
    XIccTransform t;
    // The same profile with the same pixel format on both sides lets Create report an identity
    // instead of building a transform.
    ASSERT_TRUE(t.Create(srgb.data, srgb.size, TYPE_BGRA_8, srgb.data, srgb.size, TYPE_BGRA_8, false));
    EXPECT_TRUE(t.IsIdentity());
    // identityBytesPerPixel is the pixel size of the shared format: 4 for TYPE_BGRA_8.
    EXPECT_EQ(t.identityBytesPerPixel, 4);
    EXPECT_FALSE(t.HasTransform());
    uint8_t px[8] = {1, 2, 3, 4, 250, 251, 252, 0};
    // Two pixels in one row with an 8-byte stride. The identity leaves them untouched, including
    // the zero alpha of the second pixel.
    t.Apply(px, 2, 1, 8);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[4], 250);

    // lcms2's own sRGB against the built-in one: still an identity.
    Bytes lcms = LcmsSrgbProfile();
    // Create runs again on an object that already holds an identity and replaces that state. The
    // two profiles differ in bytes yet still count as identity, so byte-equal profiles are not
    // required. TYPE_RGB_16 gives 3 channels × 2 bytes = 6.
    ASSERT_TRUE(t.Create(lcms.data(), lcms.size(), TYPE_RGB_16, srgb.data, srgb.size, TYPE_RGB_16, false));
    EXPECT_EQ(t.identityBytesPerPixel, 6);

    // Different formats make a real transform.
    ASSERT_TRUE(t.Create(srgb.data, srgb.size, TYPE_BGR_8, srgb.data, srgb.size, TYPE_BGRA_8, false));
    EXPECT_FALSE(t.IsIdentity());
    EXPECT_TRUE(t.HasTransform());
    // Reset returns the object to the same empty state that failed Creates leave it in.
    t.Reset();
    EXPECT_TRUE(t.IsEmpty());
}

TEST(Icc, CreateRefusesMissingAndBrokenProfiles)
{
    const XIccProfileData srgb = BuiltinSrgbProfile();
    const Bytes junk(200, 0x41);
    XIccTransform t;
    // Each call fails: a zero size, null data with a non-zero size, unparsable bytes on either
    // side, and a size of 2^32, which does not fit the 32-bit length lcms2 accepts.
    EXPECT_FALSE(t.Create(srgb.data, 0, TYPE_BGR_8, srgb.data, srgb.size, TYPE_BGR_8, false));
    EXPECT_FALSE(t.Create(nullptr, 10, TYPE_BGR_8, srgb.data, srgb.size, TYPE_BGR_8, false));
    EXPECT_FALSE(t.Create(junk.data(), junk.size(), TYPE_BGR_8, srgb.data, srgb.size, TYPE_BGR_8, false));
    EXPECT_FALSE(t.Create(srgb.data, srgb.size, TYPE_BGR_8, junk.data(), junk.size(), TYPE_BGR_8, false));
    EXPECT_FALSE(t.Create(srgb.data, 0x100000000ull, TYPE_BGR_8, srgb.data, srgb.size, TYPE_BGR_8, false));
    // Even after five failures in a row, the object is still empty.
    EXPECT_TRUE(t.IsEmpty());
}

TEST(Icc, SrgbEquivalenceRejectsOtherProfiles)
{
    // An unedited round trip must stay equivalent, so every false result below comes from its edit
    // alone.
    EXPECT_TRUE(EquivalentAfter([](cmsHPROFILE) {}));
    // The abstract and link device classes are rejected, while the input class is accepted like
    // display.
    EXPECT_FALSE(EquivalentAfter([](cmsHPROFILE p) { cmsSetDeviceClass(p, cmsSigAbstractClass); }));
    EXPECT_FALSE(EquivalentAfter([](cmsHPROFILE p) { cmsSetDeviceClass(p, cmsSigLinkClass); }));
    EXPECT_TRUE(EquivalentAfter([](cmsHPROFILE p) { cmsSetDeviceClass(p, cmsSigInputClass); }));
    // Adding an AToB0 tag is rejected, even when it holds an empty 3-in 3-out pipeline.
    EXPECT_FALSE(EquivalentAfter([](cmsHPROFILE p) {
        cmsPipeline* lut = cmsPipelineAlloc(nullptr, 3, 3);
        cmsWriteTag(p, cmsSigAToB0Tag, lut);
        cmsPipelineFree(lut);
    }));
    // Builds an edit that moves the red colorant's X by dx. Since 0.0003 is rejected and 0.0001
    // accepted, the colorant tolerance lies between those two values.
    auto shiftRed = [](double dx) {
        return [dx](cmsHPROFILE p) {
            cmsCIEXYZ red = *static_cast<cmsCIEXYZ*>(cmsReadTag(p, cmsSigRedColorantTag));
            red.X += dx;
            cmsWriteTag(p, cmsSigRedColorantTag, &red);
        };
    };
    EXPECT_FALSE(EquivalentAfter(shiftRed(0.0003)));
    EXPECT_TRUE(EquivalentAfter(shiftRed(0.0001)));
    // A pure 2.2 gamma on green alone is enough for rejection, so each channel's curve is checked.
    EXPECT_FALSE(EquivalentAfter([](cmsHPROFILE p) {
        cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
        cmsWriteTag(p, cmsSigGreenTRCTag, g);
        cmsFreeToneCurve(g);
    }));
}

TEST(Icc, BytesPerPixelOfFormats)
{
    // The size is channels × bytes per sample: 3·1, 4·1, 4·1 for reversed CMYK, 3·2, 4·4 for float
    // and 3·8 for double. The planar format and format 0 give 0, since they have no interleaved
    // pixel size.
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_BGR_8), 3);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_BGRA_8), 4);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_CMYK_8_REV), 4);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_RGB_16), 6);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_RGBA_FLT), 16);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_RGB_DBL), 24);
    EXPECT_EQ(BytesPerPixelOfFormat(TYPE_RGB_8_PLANAR), 0);
    EXPECT_EQ(BytesPerPixelOfFormat(0), 0);
}

TEST(Icc, ColorManageModes)
{
    // Two BGR pixels. reset restores them before each case, so every block starts from the same
    // bytes.
    const uint8_t original[6] = {10, 128, 250, 60, 70, 80};
    uint8_t px[6];
    auto reset = [&] { memcpy(px, original, 6); };

    {   // Mode 1, untagged: nothing to do.
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        reset();
        // The arguments are width 2, height 1, stride 6, then the input and output formats. With
        // no embedded profile, mode 1 succeeds without touching the pixels or setting
        // colorManaged.
        EXPECT_TRUE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_EQ(memcmp(px, original, 6), 0);
        EXPECT_FALSE(r.colorManaged);
    }
    {   // Mode 2 with an empty target, untagged: the same.
        XBitmapLoadInfo r;
        r.colorManagement = 2;
        reset();
        EXPECT_TRUE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_EQ(memcmp(px, original, 6), 0);
    }
    {   // Off.
        // colorManagement is left at its default, which counts as off: even an embedded linear
        // profile changes nothing.
        XBitmapLoadInfo r;
        r.embeddedProfile = Buffer(GammaRgbProfile(1.0));
        reset();
        EXPECT_TRUE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_EQ(memcmp(px, original, 6), 0);
    }
    {   // Mode 1 with an sRGB-equivalent embedded profile: managed, pixels untouched.
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.embeddedProfile = Buffer(LcmsSrgbProfile());
        reset();
        EXPECT_TRUE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_TRUE(r.colorManaged);
        EXPECT_EQ(memcmp(px, original, 6), 0);
        // colorManaged is one-shot. Once it is set, a second call refuses rather than converting
        // pixels that were already converted.
        EXPECT_FALSE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8)) << "never twice";
    }
    {   // Mode 1 with a linear profile: linear 128/255 becomes its sRGB encoding.
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        // A gamma of 1.0 means the stored values are linear light.
        r.embeddedProfile = Buffer(GammaRgbProfile(1.0));
        uint8_t grey[4] = {128, 128, 128, 77};
        ASSERT_TRUE(r.ColorManage(grey, 1, 1, 4, TYPE_BGRA_8, TYPE_BGRA_8));
        EXPECT_TRUE(r.colorManaged);
        // The expected value is the sRGB encoding of 128/255, i.e. 188, with one step of slack for
        // lcms2 rounding.
        EXPECT_NEAR(grey[0], SrgbByte(128 / 255.0), 1);
        EXPECT_NEAR(grey[1], SrgbByte(128 / 255.0), 1);
        EXPECT_EQ(grey[3], 77) << "alpha is copied";
        // The refused second call must also leave the converted pixel byte-for-byte as it was.
        const uint8_t before[4] = {grey[0], grey[1], grey[2], grey[3]};
        EXPECT_FALSE(r.ColorManage(grey, 1, 1, 4, TYPE_BGRA_8, TYPE_BGRA_8));
        EXPECT_EQ(memcmp(grey, before, 4), 0);
    }
    {   // Mode 2: untagged pixels count as sRGB and go to the target (linear here).
        XBitmapLoadInfo r;
        r.colorManagement = 2;
        // The target is given as raw bytes, unlike embeddedProfile, which is a shared buffer.
        r.targetProfile = GammaRgbProfile(1.0);
        // 188 is the sRGB encoding of about 128/255 linear, so converting to the linear target
        // should give back roughly 128, within 2.
        uint8_t grey[3] = {188, 188, 188};
        ASSERT_TRUE(r.ColorManage(grey, 1, 1, 3, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_NEAR(grey[0], 128, 2);
    }
    {   // Bad geometry or formats.
        XBitmapLoadInfo r;
        r.colorManagement = 1;
        r.embeddedProfile = Buffer(GammaRgbProfile(1.0));
        // Width 3 of 3-byte pixels needs 9 bytes per row, which is more than the stride of 6. In
        // the next call, BGR_8 has 3 bytes per pixel and BGRA_8 has 4, so the in-place conversion
        // is refused.
        EXPECT_FALSE(r.ColorManage(px, 3, 1, 6, TYPE_BGR_8, TYPE_BGR_8)) << "stride too small";
        EXPECT_FALSE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGRA_8)) << "sizes differ";
        EXPECT_FALSE(r.ColorManage(nullptr, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8));
        EXPECT_FALSE(r.ColorManage(px, 2, 0, 6, TYPE_BGR_8, TYPE_BGR_8));
        // None of these failures sets colorManaged.
        EXPECT_FALSE(r.colorManaged);
        // Replacing embeddedProfile on the same request takes effect on the next call.
        r.embeddedProfile = Buffer(Bytes(100, 7));
        EXPECT_FALSE(r.ColorManage(px, 2, 1, 6, TYPE_BGR_8, TYPE_BGR_8)) << "not a profile";
    }
}
