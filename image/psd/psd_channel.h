// Channel image data: one compressed plane of big-endian samples (raw, PackBits, deflate,
// deflate with prediction), cut to the rectangle the caller wants.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/stream.h"
#include "image/psd/psd_read.h"

enum PsdCompression : int {
    PSD_COMPRESSION_RAW = 0,
    PSD_COMPRESSION_RLE = 1,
    PSD_COMPRESSION_ZIP = 2,
    PSD_COMPRESSION_ZIP_PREDICTION = 3,
};
// Input buffer of the inflater.
constexpr int kPsdInflateBufferSize = 16384;

// Decodes one plane: src is the channel's rectangle, dst the part wanted (inside src);
// compression -1 reads the u16 compression word first. out receives the dst rows tightly
// packed, samples big-endian. 0 on success with the stream behind the channel's data, else
// XBMP_ERR_CORRUPT (data past the stream or its row, bad counts, inflate trouble),
// XBMP_ERR_DECODE (packed data ending inside a packet), XBMP_ERR_UNSUPPORTED_FORMAT
// (compression above 3) or XBMP_ERR_TOO_LARGE (an output beyond the memory budget).
uint32_t PsdReadChannelData(XReadStream& s, bool psb, int bytesPerSample, const PsdRect& src,
                            const PsdRect& dst, std::vector<uint8_t>& out, int compression);
// Reverses the prediction of one inflated row in place; scratch is a row of the same size
// (4-byte samples end up in scratch, and the two are swapped).
void PsdUndoPrediction(std::vector<uint8_t>& row, std::vector<uint8_t>& scratch, int bytesPerSample);
// Unpacks one PackBits row of n bytes into exactly rowLength bytes: 0, XBMP_ERR_CORRUPT for a
// row that overfills or ends short, XBMP_ERR_DECODE for a packet that needs bytes beyond n.
uint32_t PsdUnpackBits(const uint8_t* src, size_t n, uint8_t* dst, size_t rowLength);
