#include "image/srgb.h"

#include <cmath>

namespace {

// Where the curve leaves its straight start.
constexpr float kLinearLimit = 0.0031308f;

}  // namespace

float LinearToSrgb(float v)
{
    if (!(v > 0))
        return 0;
    if (v >= 1)
        return 1;
    return v < kLinearLimit ? 12.92f * v : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}
