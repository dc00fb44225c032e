// JPEG XR decoded by the codec library called directly (its own memory stream, its format
// converter, one copy into a plain buffer), for the codec benchmark. Kept apart from
// <windows.h>, which the library's headers cannot share a translation unit with.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes the file into B, G, R, A bytes (half: R, G, B, A halves); false on any failure.
bool JxrDecodeDirect(const uint8_t* data, size_t size, bool half);
