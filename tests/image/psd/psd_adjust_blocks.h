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

// A levels record: input floor, ceiling, output floor, ceiling, gamma x 100.
inline Out& LevelsRecord(Out& o, int inFloor, int inCeiling, int outFloor, int outCeiling, int gamma)
{
    return o.U16(uint32_t(inFloor)).U16(uint32_t(inCeiling)).U16(uint32_t(outFloor)).U16(uint32_t(outCeiling)).U16(
        uint32_t(gamma));
}

// A levels block: the composite and red records given, every other record the identity.
inline Bytes Levels(std::array<int, 5> composite, std::array<int, 5> red = {0, 255, 0, 255, 100}, size_t bytes = 292)
{
    Out o;
    o.U16(2);
    LevelsRecord(o, composite[0], composite[1], composite[2], composite[3], composite[4]);
    LevelsRecord(o, red[0], red[1], red[2], red[3], red[4]);
    while (o.b.size() < 2 + 29 * 10)
        LevelsRecord(o, 0, 255, 0, 255, 100);
    o.b.resize(bytes);
    return o.b;
}

// A curves block with one curve per set bit, each through the points (input, output).
inline Bytes Curves(uint32_t bits, const std::vector<std::pair<int, int>>& points, uint8_t kind = 0)
{
    Out o;
    o.U8(kind).U16(1).U32(bits);
    for (uint32_t b = bits; b != 0; b &= b - 1) {
        o.U16(uint32_t(points.size()));
        for (const auto& p : points)
            o.U16(uint32_t(p.second)).U16(uint32_t(p.first));
    }
    return o.b;
}

// Hue/saturation: colorize flag, colorize triple, master triple, and one per-range adjustment.
inline Bytes HueSat(bool colorize, std::array<int, 3> col, std::array<int, 3> master, int rangeValue = 0)
{
    Out o;
    o.U16(2).U8(colorize ? 1 : 0).U8(0);
    for (int v : col)
        o.U16(uint32_t(uint16_t(v)));
    for (int v : master)
        o.U16(uint32_t(uint16_t(v)));
    for (int i = 0; i < 6; ++i)
        o.Zeros(8).U16(uint32_t(uint16_t(i == 2 ? rangeValue : 0))).U16(0).U16(0);
    return o.b;
}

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

// An lcms2 profile saved to memory.
inline Bytes SaveProfile(cmsHPROFILE p)
{
    cmsUInt32Number n = 0;
    cmsSaveProfileToMem(p, nullptr, &n);
    Bytes b(n);
    cmsSaveProfileToMem(p, b.data(), &n);
    cmsCloseProfile(p);
    return b;
}

// A device link from RGB to RGB that inverts every channel.
inline Bytes InvertingDeviceLink()
{
    const cmsUInt16Number values[2] = {65535, 0};
    cmsToneCurve* c = cmsBuildTabulatedToneCurve16(nullptr, 2, values);
    cmsToneCurve* curves[3] = {c, c, c};
    cmsHPROFILE link = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
    cmsFreeToneCurve(c);
    return SaveProfile(link);
}

inline Bytes InputProfile()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetDeviceClass(p, cmsSigInputClass);
    return SaveProfile(p);
}

inline Bytes ColorLookup(const Bytes& profile, bool dither = false, const char* type = "deviceLinkProfile")
{
    Out o;
    o.U16(1).Raw(Desc({psdw::DescEnum("lookupType", "colorLookupType", type), psdw::DescBool("Dthr", dither),
                       psdw::DescTdta("profile", profile)}));
    return o.b;
}

}  // namespace adjblocks
