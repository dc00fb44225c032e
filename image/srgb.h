// The sRGB transfer function, for code that mixes colours in linear light.
#pragma once

// A linear-light value in sRGB encoding, in single precision: 0 at or below 0 (and for NaN),
// 1 at or above 1, 12.92 v below 0.0031308, else 1.055 v^(1/2.4) - 0.055.
float LinearToSrgb(float v);
