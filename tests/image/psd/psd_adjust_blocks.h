// Adjustment settings blocks as the tests write them: levels, curves, hue/saturation, gradient
// maps, black and white, colour lookups with profiles made by lcms2 at test time.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <lcms2.h>

#include "tests/image/psd/psd_test_util.h"

namespace adjblocks {

using psdw::Bytes;
using psdw::Out;

using psdw::Curves;
using psdw::HueSat;
using psdw::Levels;
using psdw::LevelsRecord;

inline Bytes I16s(std::initializer_list<int> values)
{
    Out o;
    for (int v : values)
        o.U16(uint32_t(uint16_t(v)));
    return o.b;
}

inline Bytes F32s(std::initializer_list<float> values)
{
    Out o;
    o.U16(1);
    for (float v : values)
        o.U32(FloatBits(v));
    return o.b;
}

// A gradient map: method, reverse, dither, colour stops {location, midpoint, space, c0..c2},
// transparency stops {location, midpoint, opacity}, interpolation amount and mode.
struct Stop {
    uint32_t location, midpoint, space, c0, c1, c2;
};
inline Bytes GradientMap(const char* method, const std::vector<Stop>& colours, uint32_t amount = 0, bool reverse = false,
                  uint8_t dither = 0, uint32_t mode = 0, const std::vector<std::array<uint32_t, 3>>& alphas = {
                                                                                            {0, 50, 255}, {4096, 50, 255}})
{
    Out o;
    o.U16(3).U8(reverse ? 1 : 0).U8(dither).Key(method).U32(0);
    o.U16(uint32_t(colours.size()));
    for (const Stop& s : colours)
        o.U32(s.location).U32(s.midpoint).U16(s.space).U16(s.c0).U16(s.c1).U16(s.c2).U16(0).U16(0);
    o.U16(uint32_t(alphas.size()));
    for (const auto& a : alphas)
        o.U32(a[0]).U32(a[1]).U16(a[2]);
    o.U16(2).U16(amount).U16(32).U16(mode).Zeros(24);
    return o.b;
}
inline const std::vector<Stop> kBlackToWhite = {{0, 50, 0, 0, 0, 0}, {4096, 50, 0, 65535, 65535, 65535}};

// A descriptor block of the given items (version 16 first).
inline Bytes Desc(const std::vector<Bytes>& items)
{
    return psdw::Descriptor("null", items);
}

inline Bytes BlackWhite(double reds, bool tint = false, bool missingBlue = false)
{
    std::vector<Bytes> items = {psdw::DescLong("Rd  ", int32_t(reds)), psdw::DescLong("Yllw", 60), psdw::DescLong("Grn ", 40),
                                psdw::DescLong("Cyn ", 60), psdw::DescLong("Mgnt", 80)};
    if (!missingBlue)
        items.push_back(psdw::DescLong("Bl  ", 20));
    if (tint) {
        items.push_back(psdw::DescBool("useTint", true));
        items.push_back(psdw::DescRgb("tintColor", 225, 211, 179));
    }
    return Desc(items);
}

// A device link from RGB to RGB that inverts every channel.
inline Bytes InvertingDeviceLink()
{
    const cmsUInt16Number values[2] = {65535, 0};
    cmsToneCurve* c = cmsBuildTabulatedToneCurve16(nullptr, 2, values);
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
    cmsFreeToneCurve(c);
    return SaveLcmsProfile(link);
}

inline Bytes InputProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cmsSigInputClass);
    return SaveLcmsProfile(p);
}

inline Bytes ColorLookup(const Bytes& profile, bool dither = false, const char* type = "deviceLinkProfile")
{
    Out o;
    o.U16(1).Raw(Desc({psdw::DescEnum("lookupType", "colorLookupType", type), psdw::DescBool("Dthr", dither),
                       psdw::DescTdta("profile", profile)}));
    return o.b;
}

}  // namespace adjblocks
