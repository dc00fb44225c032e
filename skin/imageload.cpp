/*
 * Decodes the skin's images through the image library, or, in the reduced build, through a decoder
 * the host installs, where the fitted and vector loads always fail. A fitted load first opens the
 * decoder so that the image's own size is known. It then asks the callback for a size and decodes
 * at that size.
 */
#include "skin/imageload.h"

#if !TOVIK_REDUCED
#include "image/load.h"
#endif

SkinImageRequest MakeSkinImageRequest() {
    SkinImageRequest request;
    request.bitsPerPixel = 32;
    return request;
}

std::shared_ptr<XMemoryReadStream> MakeSharedMemoryStream(const void* data, int64_t size) {
    auto stream = std::make_shared<XMemoryReadStream>();
    stream->Attach(data, size);
    return stream;
}

std::shared_ptr<std::vector<uint8_t>> MakeSharedByteVector() {
    return std::make_shared<std::vector<uint8_t>>();
}

#if !TOVIK_REDUCED

bool DecodeSkinImage(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap) {
    XBitmapLoadInfo info;
    // Copies the request into the load info's SkinImageRequest part, leaving its other fields at
    // their defaults.
    static_cast<SkinImageRequest&>(info) = request;
    return XBitmapLoader::Load(bitmap, stream, info);
}

bool DecodeSkinImageFitted(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap,
                           SIZE (*fit)(int width, int height, void* context), void* context) {
    XBitmapLoadInfo info;
    static_cast<SkinImageRequest&>(info) = request;
    if (!XBitmapLoader::OpenDecoder(bitmap, stream, info)) return false;
    // After OpenDecoder, info holds the document's own size; fit(100, 50) returning {200, 100}
    // renders at 200x100.
    const SIZE size = fit(info.width, info.height, context);
    // Both the vector size and the output bitmap size take the fitted size.
    info.svgWidth = size.cx;
    info.svgHeight = size.cy;
    info.width = size.cx;
    info.height = size.cy;
    return XBitmapLoader::DecodeImage(bitmap, stream, info);
}

bool DecodeVectorImage(const std::vector<uint8_t>& bytes, XBitmap* bitmap, int width, int height) {
    return LoadBitmapFromBuffer(bytes, bitmap, width, height);
}

#else

namespace {
XSkinReducedDecoder g_reducedDecoder = nullptr;
}

void SetSkinReducedDecoder(XSkinReducedDecoder decoder) { g_reducedDecoder = decoder; }

bool DecodeSkinImage(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap) {
    // Without an installed decoder every load fails, and this build ignores the request's options.
    return g_reducedDecoder && g_reducedDecoder(stream, bitmap);
}

bool DecodeSkinImageFitted(XReadStream& stream, const SkinImageRequest& request, XBitmap* bitmap,
                           SIZE (*fit)(int width, int height, void* context), void* context) {
    return false;
}

bool DecodeVectorImage(const std::vector<uint8_t>& bytes, XBitmap* bitmap, int width, int height) {
    return false;
}

#endif
