// What the skin takes from the image library to decode its images, in one place: a whole
// load, the two halves of a load (to render a vector image at a chosen size), rendering a
// vector document kept in memory, and the shared streams and byte vectors the file manager
// hands out. The reduced build decodes through a decoder its host installs (PNG only there).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream.h"
#include "image/bitmap.h"
#include "image/loadinfo.h"

// The options of a fresh skin image load: 32 bits per pixel, everything else at its default.
SkinImageRequest MakeSkinImageRequest();

// A whole load of the image at the stream's position into bitmap with the request's options.
bool DecodeSkinImage(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap);
// A load of a vector image rendered at the size that fit(width, height) gives for the
// document's own size: opens the decoder, asks fit, then decodes at that size.
bool DecodeSkinImageFitted(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap,
                           SIZE (*fit)(int width, int height, void* context), void* context);
// Renders a whole image held in memory (a vector document at width x height) into bitmap.
bool DecodeVectorImage(const std::vector<uint8_t>& bytes, XBitmap* bitmap, int width, int height);

// A shared reader of a caller's block, which must outlive it.
std::shared_ptr<XMemoryReadStream> MakeSharedMemoryStream(const void* data, int64_t size);
// A new shared empty byte vector.
std::shared_ptr<std::vector<uint8_t>> MakeSharedByteVector();

#if TOVIK_REDUCED
// The decoder of the reduced build: a whole load of the stream into bitmap. Installed by the
// host; without one every decode fails.
using XSkinReducedDecoder = bool (*)(XReadStream& stream, XBitmap* bitmap);
void SetSkinReducedDecoder(XSkinReducedDecoder decoder);
#endif
