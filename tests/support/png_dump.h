// Writes pixels to a PNG file so that a failed pixel comparison can be looked at.
#pragma once
#include <cstdint>
#include <string>

// pixels: rows of bytes in blue, green, red (and alpha) order, as bitmaps hold them;
// bitsPerPixel 24 or 32; stride in bytes, negative for bottom-up rows (pixels then points at
// the first row in memory, which is the bottom row of the picture). False on any failure.
bool WritePng(const std::wstring& path, const void* pixels, int width, int height, int stride,
              int bitsPerPixel);

// Where failing tests put their pictures: the folder in TOVIK_TEST_ARTIFACTS, else the
// current directory, joined with name.
std::wstring TestArtifactPath(const wchar_t* name);
