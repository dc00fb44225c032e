// The colour-mode data section and the ink colours of duotone and multichannel documents.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/stream.h"

class XLibPsd;

// Offsets and sizes of the duotone description.
constexpr int kPsdDuotoneDataSize = 524;
constexpr int kPsdPaletteSize = 768;

// Reads the colour-mode data section: the palette of indexed documents, the inks of duotone
// ones; other modes skip it. Returns 0 or the code of the failure.
uint32_t PsdReadColorModeData(XLibPsd& d, XReadStream& s);
// Reads a duotone description (duotone true) or a multichannel display-information resource
// into the document's ink colours. 0, XBMP_ERR_UNSUPPORTED_FORMAT for data it refuses, or
// XBMP_ERR_CORRUPT when ink colours are already present.
uint32_t PsdReadInkColors(XLibPsd& d, const uint8_t* data, size_t length, bool duotone);
// A stored 16-bit colour component as linear light.
double PsdComponentToLinear(uint16_t v);
