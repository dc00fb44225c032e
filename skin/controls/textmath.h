// Small arithmetic helpers of the text code: float results turned into pixel integers without
// overflow.
#pragma once
#include <cmath>
#include <cstdint>

// The largest pixel coordinate the text code produces from a float; larger values are clamped.
constexpr int XTEXT_MAX_COORD = 0x3FFFFFFF;

// Truncates toward zero, clamped to +-XTEXT_MAX_COORD; NaN gives 0.
inline int TruncToInt(double value) {
    if (!(value == value)) return 0;
    if (value > XTEXT_MAX_COORD) return XTEXT_MAX_COORD;
    if (value < -XTEXT_MAX_COORD) return -XTEXT_MAX_COORD;
    return int(value);
}

// Rounds up (ceil), clamped like TruncToInt.
inline int CeilToInt(double value) {
    if (!(value == value)) return 0;
    return TruncToInt(std::ceil(value));
}

// a + b clamped to the int range.
inline int AddClamped(int a, int b) {
    const int64_t sum = int64_t(a) + b;
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return int(sum);
}
