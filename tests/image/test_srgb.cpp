// The sRGB transfer function: its clamps, the straight start and the curve.
#include "image/srgb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(LinearToSrgb, ClampsTheStraightStartAndTheCurve)
{
    struct Case {
        float v;
        float want;
    } cases[] = {
        {-1.0f, 0.0f},
        {0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {-std::numeric_limits<float>::infinity(), 0.0f},
        {1.0f, 1.0f},
        {2.0f, 1.0f},
        {std::numeric_limits<float>::infinity(), 1.0f},
        {0.001f, 0.01292f},                  // the straight start
        {0.0031307f, 12.92f * 0.0031307f},   // its last stretch
        {0.0031308f, 0.0404499f},            // where the curve takes over: no step
        {0.5f, 0.7353570f},
        {0.2140411f, 0.5f},
        {0.9f, 0.9546872f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LinearToSrgb(c.v), c.want, 3e-7f) << c.v;
}

// Every 8-bit code goes back to itself through the decoding and this encoding.
TEST(LinearToSrgb, RoundTripsEveryCode)
{
    for (int code = 0; code < 256; ++code) {
        const float v = code / 255.0f;
        const float linear = v < 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        EXPECT_EQ(std::lround(LinearToSrgb(linear) * 255.0f), code);
    }
}
