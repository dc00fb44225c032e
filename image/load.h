// The image loading pipeline: a stream of image bytes becomes an XBitmap.
//
// OpenDecoder reads the first bytes, detects the type, creates the decoder and lets it read the
// header; DecodeImage chooses the size and depth of the result, allocates the target, lets the
// decoder fill it, converts the depth when the decoder cannot, and colour-manages untagged
// images; DecodeOpened sits between them and may swap in an image embedded in the EXIF data.
// Load and LoadFromMemory wrap the sequence. Every operation returns false on failure with the
// reason in the bitmap's error pair; after a failure the bitmap may hold allocated pixels and is
// to be treated as unusable.
//
// These are the bitmap's loading operations; they take the target bitmap as first argument.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "image/bitmap.h"
#include "image/loadinfo.h"

class XReadStream;

// Whether the pipeline has a decoder for the type: JPEG, PNG, JPEG XR, WebP, SVG, AVIF and PSD
// (the others are unsupported).
bool HasImageDecoder(XImageType type);
// A new decoder for the type; null when there is none or it cannot be made.
std::shared_ptr<XBitmapDecoder> CreateImageDecoder(XImageType type);

struct XBitmapLoader {
    // Remembers the stream position, OpenDecoder, then DecodeOpened at that position.
    static bool Load(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request);
    // The same over a memory block that the caller keeps (position 0).
    static bool LoadFromMemory(XBitmap* bitmap, const void* data, int64_t size,
                               XBitmapLoadInfo& request);
    // Destroys the bitmap, detects the type from up to 4352 bytes, creates the decoder into the
    // request and opens it. A request that already holds a decoder fails with
    // XBMP_ERR_INVALID_STATE.
    static bool OpenDecoder(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request);
    // Decodes the image embedded in the EXIF data when the request prefers it and one is
    // offered (falling back to the main image at position), else DecodeImage.
    static bool DecodeOpened(XBitmap* bitmap, XReadStream& stream, int64_t position,
                             XBitmapLoadInfo& request);
    // Chooses scale, size and depth, allocates the target and decodes into it.
    static bool DecodeImage(XBitmap* bitmap, XReadStream& stream, XBitmapLoadInfo& request);
};

// A whole load from bytes with the default request, SVG documents rendered at the given size.
bool LoadBitmapFromBuffer(const std::vector<uint8_t>& bytes, XBitmap* bitmap, int svgWidth,
                          int svgHeight);
